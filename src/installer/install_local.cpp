// The USB build's install: files, monitor and driver (InstallLocal), the Plug and Play
// install on the present printer (ConnectLocal) and its fallback (AddLocalPrinter).
#include "installer/print_driver.h"
#include "installer/usb_ids.h"
#include "platform/base/last_error.h"
#include "platform/devices/plug_and_play.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"

namespace kvx::installer {

namespace spooler = platform::spooler;
using platform::lastErrorOr;
namespace setupapi = platform::setupapi;

namespace {

// Each spooler registration below is tried up to this many times, with a message box after every
// failed try, the last one included.
constexpr int kAttempts = 3;
constexpr std::string_view kCaption = "提示!";

// Writes AUTOSELECT in the USB profile's setup section of win.ini. Both connect paths set it to 1
// first and back to 0 only on success.
void setAutoSelect(std::string_view value) {
    platform::profile::writeWinIniText(usbProfile().setupSection, "AUTOSELECT", value);
}

}  // namespace

std::uint32_t CPrintDriver::RegisterMonitorAndDriver() {
    std::uint32_t result = 0;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (spooler::addMonitor(monitorRecord)) {
            result = 0;
            break;
        }
        result = lastErrorOr(platform::ERROR_NOT_SUPPORTED);
        // A monitor that is already installed counts as success and ends the tries.
        if (result == spooler::ERROR_PRINT_MONITOR_ALREADY_INSTALLED) {
            result = 0;
            break;
        }
        messageBox("正在添加monitor!", kCaption);
    }
    // When every monitor try fails, the driver is never added and the monitor's error is returned.
    if (result != 0) return result;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (spooler::addPrinterDriver(driverRecord)) return 0;
        result = lastErrorOr(platform::ERROR_NOT_SUPPORTED);
        messageBox("正在添加打印驱动!", kCaption);
    }
    return result;
}

std::uint32_t CPrintDriver::AddPrinterWithRetries() {
    spooler::PrinterInfo2 record;
    record.printerName = printerName;
    record.driverName = driverName;
    record.comment = printerName;
    record.portName = portName;
    record.printProcessor = "winprint";
    std::uint32_t result = 0;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (auto printer = spooler::addPrinter(record)) return 0;  // the handle closes here
        result = lastErrorOr(platform::ERROR_NOT_SUPPORTED);
        // An existing printer of this name ends the tries. takeOverExistingPrinter keeps it if it
        // uses our driver and moves it to portName; otherwise it reports the printer and returns
        // ERROR_PRINTER_ALREADY_EXISTS.
        if (result == spooler::ERROR_PRINTER_ALREADY_EXISTS) return takeOverExistingPrinter();
        messageBox("正在添加打印机设备!", kCaption);
    }
    return result;
}

// Progress runs from 0 to 70 around the file work, and only RegisterMonitorAndDriver's result is
// returned.
std::uint32_t CPrintDriver::InstallLocal() {
    progress(0);
    status("正在准备安装本地打印驱动...");
    PrepareFiles(kUsbBuild);
    RemoveDriverFiles(kUsbBuild);
    CopyFiles(kUsbBuild);
    progress(70);
    PrepareFiles(kUsbBuild);
    status("正在安装本地打印驱动...");
    fromLine("");
    toLine("");
    return RegisterMonitorAndDriver();
}

std::uint32_t CPrintDriver::ConnectLocal() {
    progress(80);
    setAutoSelect("1");
    std::string source, driverDir;
    // Every failure here returns kResultPlugAndPlayFailed, and the install sequence answers that
    // with AddLocalPrinter.
    if (GetDirectories(source, driverDir) != 0) return kResultPlugAndPlayFailed;
    infPath = platform::joinWindowsPath(source, kPrinterInf);
    if (!setupapi::getInfClass(infPath, &setupClassGuid, &setupClassName)) return kResultPlugAndPlayFailed;
    deviceInfoSet = setupapi::DeviceInfoSet::getClassDevs(
        setupClassGuid, setupapi::DIGCF_PRESENT | setupapi::DIGCF_ALLCLASSES | setupapi::DIGCF_PROFILE);
    if (!deviceInfoSet) return kResultPlugAndPlayFailed;

    if (!deviceInfoSet->getDeviceInstallParams(nullptr, &deviceInstallParams)) return kResultPlugAndPlayFailed;
    // DI_ENUMSINGLEINF together with driverPath limits the driver list to this one INF;
    // ALLOWEXCLUDEDDRVS also keeps models the INF excludes from selection.
    deviceInstallParams.flags |= setupapi::DI_ENUMSINGLEINF;
    deviceInstallParams.flagsEx |= setupapi::DI_FLAGSEX_ALLOWEXCLUDEDDRVS;
    deviceInstallParams.driverPath = infPath;
    if (!deviceInfoSet->setDeviceInstallParams(nullptr, deviceInstallParams)) return kResultPlugAndPlayFailed;
    if (!deviceInfoSet->buildDriverInfoList(nullptr, setupapi::SPDIT_CLASSDRIVER)) return kResultPlugAndPlayFailed;

    // The hardware id of the INF's last model is the one installed.
    std::string modelHardwareId;
    driverInfos.clear();
    setupapi::DriverInfoData info;
    for (std::uint32_t index = 0;
         deviceInfoSet->enumDriverInfo(nullptr, setupapi::SPDIT_CLASSDRIVER, index, &info); ++index) {
        driverInfos.push_back(info);
        setupapi::DriverInfoDetail detail;
        if (!deviceInfoSet->getDriverInfoDetail(nullptr, info, &detail, 1024)) {
            deviceInfoSet.reset();
            return kResultPlugAndPlayFailed;
        }
        modelHardwareId = detail.hardwareId;
    }
    pump(100);
    deviceInfoSet->destroyDriverInfoList(nullptr, setupapi::SPDIT_CLASSDRIVER);

    // Only the device side is lowercased before the comparison, so printerHardwareId must yield
    // lowercase for any device to match.
    const std::string wanted = printerHardwareId(usbVendorId, usbProductId);
    setupapi::DeviceInfoData device;
    for (std::uint32_t index = 0; deviceInfoSet->enumDeviceInfo(index, &device); ++index) {
        const std::optional<std::string> first = firstHardwareId(*deviceInfoSet, device);
        if (!first || lowerCase(*first) != wanted) continue;

        std::vector<std::uint8_t> description;
        deviceInfoSet->getDeviceRegistryProperty(device, setupapi::SPDRP_DEVICEDESC, &description, 1024);
        std::uint32_t nodeStatus = 0, problem = 0;
        platform::devices::getDevNodeStatus(&nodeStatus, &problem, device.devInst);
        // A missing INF ends here with ERROR_FILE_NOT_FOUND, which the sequence also answers with
        // AddLocalPrinter.
        if (!platform::fileExists(infPath)) {
            deviceInfoSet.reset();
            return platform::ERROR_FILE_NOT_FOUND;
        }
        bool reboot = false;
        // INSTALLFLAG_FORCE installs the INF's driver even when the device already has one. If the
        // update fails, the session's runner starts the fallback installer; without a runner the
        // result is ERROR_FILE_NOT_FOUND.
        if (!setupapi::updateDriverForPlugAndPlayDevices(modelHardwareId, infPath, setupapi::INSTALLFLAG_FORCE,
                                                         &reboot)) {
            const std::uint32_t fallback =
                session_.runAndWait ? session_.runAndWait(fallbackInstallerPath) : platform::ERROR_FILE_NOT_FOUND;
            if (fallback != 0) {
                deviceInfoSet.reset();
                return fallback;
            }
        }
        // Only the first matching device is handled. If none matches, nothing is installed and the
        // check below decides the result.
        break;
    }
    deviceInfoSet.reset();

    // Success is judged by the installed printer, not by the update call. FinishInstall then sets
    // the default printer after starting the status monitor.
    if (!IsLocalPrinterInstalled()) return kResultPlugAndPlayFailed;
    setAutoSelect("0");
    return FinishInstall(kUsbBuild, 0, true);
}

// Adds the printer on the USB port directly and makes it the default before FinishInstall; at that
// point added is 0, which FinishInstall returns.
std::uint32_t CPrintDriver::AddLocalPrinter() {
    progress(80);
    setAutoSelect("1");
    PrepareFiles(kUsbBuild);
    const std::uint32_t added = AddPrinterWithRetries();
    if (added != 0) return added;
    spooler::setDefaultPrinter(printerName);
    setAutoSelect("0");
    return FinishInstall(kUsbBuild, added);
}

}  // namespace kvx::installer
