/*
 * CScanDriver installs and removes the driver of the printer's scanner interface through SetupAPI.
 * PrepareFiles runs at the start of each public step. It reloads the USB ids from the settings and
 * resolves the scanner INF and the fallback program under the source directory. It then rebuilds
 * deviceInfoSet, the object-held set of present devices, together with the INF's driver list and
 * the last entry's hardware id. The install step and the presence check walk deviceInfoSet and
 * compare each device's first hardware id, lower-cased, with the scanner interface id. Removal
 * deletes the composite device and the registry keys the interfaces leave.
 */
#include "installer/scan_driver.h"

#include "common/settings.h"
#include "installer/print_driver.h"
#include "installer/usb_ids.h"
#include "installer/windows_kind.h"
#include "platform/base/last_error.h"
#include "platform/devices/plug_and_play.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/paths.h"

namespace kvx::installer {

namespace setupapi = platform::setupapi;
using platform::joinWindowsPath;

namespace {

// This is the prefix of the USB device keys the removal deletes; an interface or device id is
// appended to it.
constexpr std::string_view kEnumUsbKey = "SYSTEM\\CurrentControlSet\\Enum\\USB\\";

// It accepts exactly three characters with a colon second and a slash or backslash third, such as
// "D:\". It does not check that the first character is a letter.
bool isDriveRoot(std::string_view path) {
    return path.size() == 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

}  // namespace

std::string scannerHardwareId(std::string_view vendorId, std::string_view productId) {
    // Building on printerHardwareId keeps the result lower case, which the device scans compare
    // against after lowerCase.
    return printerHardwareId(vendorId, productId) + "&mi_01";
}

std::string scannerInterfaceId(std::string_view vendorId, std::string_view productId) {
    // It has no rev part, unlike the hardware id, because it is matched against key names.
    return "VID_" + upperCase(std::string(vendorId)) + "&PID_" + upperCase(std::string(productId)) + "&MI_01";
}

std::uint32_t CScanDriver::GetDirectories(std::string& source, std::string& target) {
    source = session_.currentDirectory;
    // A drive root such as "D:\" is cut to "D:" before the joins in PrepareFiles. This always
    // returns 0.
    if (isDriveRoot(source)) source.resize(2);
    target = platform::knownFolderPath(platform::KnownFolder::Windows);
    return 0;
}

int CScanDriver::PrepareFiles(int) {
    std::string source, windows;
    // On failure it returns 0 before deviceInfoSet is touched, so any set from an earlier call
    // stays.
    if (GetDirectories(source, windows) != 0) return 0;
    // The ids are reread from the settings on every call, so each step uses the current values.
    const Settings settings = loadSettings();
    usbVendorId = settings.usbVendorId;
    usbProductId = settings.usbProductId;
    infPath = joinWindowsPath(source, kScannerInf);
    // The path is source\<USB profile's medium folder>\amd64\ScanInstall.exe, whatever build is
    // passed; the argument is ignored.
    fallbackInstallerPath =
        joinWindowsPath(joinWindowsPath(joinWindowsPath(source, usbProfile().mediumFolder), "amd64"),
                        kScannerFallbackInstaller);
    // The old set is released first, so after any later failure deviceInfoSet is empty, and
    // callers test it for null.
    deviceInfoSet.reset();
    if (!setupapi::getInfClass(infPath, &setupClassGuid, &setupClassName)) return 0;
    // With DIGCF_ALLCLASSES the class GUID is not a filter. The set holds every present device of
    // the current hardware profile, and the scans pick the scanner by hardware id.
    deviceInfoSet = setupapi::DeviceInfoSet::getClassDevs(
        setupClassGuid, setupapi::DIGCF_PRESENT | setupapi::DIGCF_ALLCLASSES | setupapi::DIGCF_PROFILE);
    if (!deviceInfoSet) return 0;

    deviceInfoSet->getDeviceInstallParams(nullptr, &deviceInstallParams);
    // DI_ENUMSINGLEINF with driverPath builds the list from this one INF only.
    // DI_FLAGSEX_ALLOWEXCLUDEDDRVS keeps entries the INF marks as excluded.
    deviceInstallParams.flags |= setupapi::DI_ENUMSINGLEINF;
    deviceInstallParams.flagsEx |= setupapi::DI_FLAGSEX_ALLOWEXCLUDEDDRVS;
    deviceInstallParams.driverPath = infPath;
    deviceInfoSet->setDeviceInstallParams(nullptr, deviceInstallParams);
    deviceInfoSet->buildDriverInfoList(nullptr, setupapi::SPDIT_CLASSDRIVER);
    driverInfos.clear();
    setupapi::DriverInfoData info;
    // Each readable detail overwrites lastDriverHardwareId, so the last entry wins. If no detail
    // can be read, the value from an earlier call stays.
    for (std::uint32_t index = 0; deviceInfoSet->enumDriverInfo(nullptr, setupapi::SPDIT_CLASSDRIVER, index, &info);
         ++index) {
        driverInfos.push_back(info);
        setupapi::DriverInfoDetail detail;
        if (deviceInfoSet->getDriverInfoDetail(nullptr, info, &detail, 1024)) lastDriverHardwareId = detail.hardwareId;
    }
    // Only the set's driver list is destroyed; deviceInfoSet and the copies in driverInfos stay.
    deviceInfoSet->destroyDriverInfoList(nullptr, setupapi::SPDIT_CLASSDRIVER);
    return 1;
}

bool CScanDriver::IsScannerInterfacePresent() {
    PrepareFiles(kUsbBuild);
    if (!deviceInfoSet) return false;
    pump(500);
    const std::string wanted = scannerHardwareId(usbVendorId, usbProductId);
    setupapi::DeviceInfoData device;
    for (std::uint32_t index = 0; deviceInfoSet->enumDeviceInfo(index, &device); ++index) {
        const std::optional<std::string> first = firstHardwareId(*deviceInfoSet, device);
        // Only the device's first hardware id is compared, after lower-casing.
        if (first && lowerCase(*first) == wanted) return true;
    }
    return false;
}

std::uint32_t CScanDriver::InstallLocal() {
    status("正在安装打印配套软件...");
    fromLine("");
    toLine("");
    progress(60);
    pump(500);
    PrepareFiles(kUsbBuild);
    progress(80);
    pump(500);
    // No device set means no scanner interface can be found; the result is the same as when no
    // device matches.
    if (!deviceInfoSet) return kResultNoUsbPort;

    const std::string wanted = scannerHardwareId(usbVendorId, usbProductId);
    setupapi::DeviceInfoData device;
    for (std::uint32_t index = 0; deviceInfoSet->enumDeviceInfo(index, &device); ++index) {
        const std::optional<std::string> first = firstHardwareId(*deviceInfoSet, device);
        if (!first || lowerCase(*first) != wanted) continue;

        std::vector<std::uint8_t> description;
        deviceInfoSet->getDeviceRegistryProperty(device, setupapi::SPDRP_DEVICEDESC, &description, 1024);
        std::uint32_t nodeStatus = 0, problem = 0;
        // A problem code of 0 means the device node reports no problem. Its driver is then taken
        // as working, and result stays 0 without installing.
        platform::devices::getDevNodeStatus(&nodeStatus, &problem, device.devInst);
        std::uint32_t result = 0;
        if (problem == 0) {
            // Its driver works already.
        } else if (!platform::fileExists(infPath)) {
            result = platform::ERROR_FILE_NOT_FOUND;
        } else {
            bool reboot = false;
            // The INF is forced onto every device matching the INF's last hardware id. If that
            // fails, the fallback program's result from the session's runAndWait is returned;
            // without runAndWait the result is ERROR_FILE_NOT_FOUND.
            if (!setupapi::updateDriverForPlugAndPlayDevices(lastDriverHardwareId, infPath,
                                                             setupapi::INSTALLFLAG_FORCE, &reboot)) {
                result = session_.runAndWait ? session_.runAndWait(fallbackInstallerPath) : platform::ERROR_FILE_NOT_FOUND;
            }
        }
        // Only the first matching device is handled, and the set is released before returning.
        deviceInfoSet.reset();
        return result;
    }
    return kResultNoUsbPort;
}

std::uint32_t CScanDriver::InstallScanner(int) {
    // The Windows check comes before any device work.
    if (CheckWindowsVersion() != 0) return kResultWindowsNotAccepted;
    const std::uint32_t result = InstallLocal();
    if (result != 0) return result;
    progress(100);
    pump(500);
    std::string source, windows;
    if (const std::uint32_t code = GetDirectories(source, windows); code != 0) return code;
    clearLines();
    return 0;
}

std::uint32_t CScanDriver::RemoveLocal() {
    status("正在卸载打印配套软件...");
    progress(5);
    pump(500);
    PrepareFiles(kUsbBuild);
    if (deviceInfoSet) {
        // It removes the first present device whose first hardware id is the composite printer id,
        // with no interface suffix; the scan stops there.
        const std::string composite = printerHardwareId(usbVendorId, usbProductId);
        setupapi::DeviceInfoData device;
        for (std::uint32_t index = 0; deviceInfoSet->enumDeviceInfo(index, &device); ++index) {
            const std::optional<std::string> first = firstHardwareId(*deviceInfoSet, device);
            if (first && lowerCase(*first) == composite) {
                deviceInfoSet->removeDevice(device);
                break;
            }
        }
    }

    // The registry deletions run even when no device set could be built, and RemoveLocal always
    // returns 0.
    const std::string scannerInterface = scannerInterfaceId(usbVendorId, usbProductId);
    DeleteDeviceKeyWithClassKeys(std::string(kEnumUsbKey) + scannerInterface);
    DeleteInterfaceKeys(kStillImageClassKey, scannerInterface);
    // While the printer queue is there, its interface's traces stay with it.
    if (!platform::spooler::openPrinter(usbProfile().productName)) {
        DeleteDeviceKeyWithClassKeys(std::string(kEnumUsbKey) + printerInterfaceId(usbVendorId, usbProductId));
    }
    // Here the ids are used as stored in the settings, not case-converted, between "Vid_" and
    // "Pid_".
    OpenAndDeleteKeyTree(std::string(kEnumUsbKey) + "Vid_" + usbVendorId + "&Pid_" + usbProductId);
    OpenAndDeleteKeyTree(std::string(kUsbPrintDeviceKey));
    return 0;
}

std::uint32_t CScanDriver::RemoveScanner(int) {
    // RemoveLocal's result is not checked; the return value comes from GetDirectories alone.
    RemoveLocal();
    progress(100);
    pump(500);
    std::string source, windows;
    const std::uint32_t code = GetDirectories(source, windows);
    clearLines();
    return code;
}

std::uint32_t CScanDriver::ConnectLocal() { return platform::ERROR_NOT_SUPPORTED; }
std::uint32_t CScanDriver::DisconnectLocal() { return platform::ERROR_NOT_SUPPORTED; }
std::uint32_t CScanDriver::InstallNetwork() { return platform::ERROR_NOT_SUPPORTED; }
std::uint32_t CScanDriver::RemoveNetwork() { return platform::ERROR_NOT_SUPPORTED; }
std::uint32_t CScanDriver::ConnectNetwork() { return platform::ERROR_NOT_SUPPORTED; }
std::uint32_t CScanDriver::DisconnectNetwork() { return platform::ERROR_NOT_SUPPORTED; }
std::uint32_t CScanDriver::CopyFiles(int) { return platform::ERROR_NOT_SUPPORTED; }

}  // namespace kvx::installer
