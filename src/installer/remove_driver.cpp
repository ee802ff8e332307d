// RemoveLocal and RemoveNetwork: the build's driver, language monitor, running status
// monitor and its tray button, start-up entry, shortcuts and (USB build) the device's
// registry traces. Single failures do not stop the removal; each failing step leaves its
// code as the running result, and a later step that succeeds as a whole may clear it.
#include <algorithm>

#include "installer/print_driver.h"
#include "installer/usb_ids.h"
#include "platform/base/codepage.h"
#include "platform/base/last_error.h"
#include "platform/devices/plug_and_play.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/paths.h"
#include "platform/process/process_snapshot.h"
#include "platform/registry/registry.h"
#include "platform/ui/notification_area.h"

namespace kvx::installer {

namespace registry = platform::registry;
namespace security = platform::security;
namespace spooler = platform::spooler;
using platform::lastErrorOr;

namespace {

constexpr std::string_view kSpooler = "Spooler";
constexpr std::string_view kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr std::string_view kEnumUsbKey = "SYSTEM\\CurrentControlSet\\Enum\\USB\\";
constexpr std::string_view kControlClassKey = "SYSTEM\\CurrentControlSet\\Control\\Class\\";
// What the toolbar's text read copies at most.
constexpr std::size_t kButtonTextBytes = 255;

// The driver's key in the spooler's part of the registry: the x64 environment on 64-bit
// kinds, the x86 one on all others.
std::string driverRegistryKey(WindowsKind kind, std::string_view productName) {
    const bool x64 = kind == 8 || kind == 9 || kind == 11 || kind == 12;
    return std::string("SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\") +
           (x64 ? "Windows x64" : "Windows NT x86") + "\\Drivers\\Version-3\\" + std::string(productName);
}

bool samePath(std::string_view a, std::string_view b) { return lowerCase(std::string(a)) == lowerCase(std::string(b)); }

// The files the spooler keeps for a driver: its driver, data, configuration and help files
// and the dependent files, which lie in the driver file's folder.
std::vector<std::string> filesOfDriver(const spooler::DriverInfo3& driver) {
    std::vector<std::string> files;
    for (const std::string* path : {&driver.driverPath, &driver.dataFile, &driver.configFile, &driver.helpFile}) {
        if (!path->empty()) files.push_back(*path);
    }
    const std::size_t slash = driver.driverPath.find_last_of('\\');
    const std::string folder = slash == std::string::npos ? std::string() : driver.driverPath.substr(0, slash);
    for (const std::string& dependent : driver.dependentFiles) {
        files.push_back(dependent.find('\\') == std::string::npos && !folder.empty()
                            ? platform::joinWindowsPath(folder, dependent)
                            : dependent);
    }
    return files;
}

// After the driver is gone: its files that no other installed driver lists, deleted from
// the spooler's version folder of its environment (what the spooler's "delete unused
// files" does). The build's own file removal covers the 32-bit driver folder only, which
// on 64-bit Windows is not where the spooler keeps the driver.
void deleteUnusedDriverFiles(const std::vector<std::string>& files) {
    std::vector<std::string> stillUsed;
    for (const char* environment : {platform::kEnvironmentX64, platform::kEnvironmentX86}) {
        for (const spooler::DriverInfo3& other : spooler::enumPrinterDrivers(environment)) {
            for (std::string& file : filesOfDriver(other)) stillUsed.push_back(std::move(file));
        }
    }
    for (const std::string& file : files) {
        const bool used = std::any_of(stillUsed.begin(), stillUsed.end(), [&](const std::string& u) { return samePath(u, file); });
        if (used) continue;
        platform::setFileAttributes(file, platform::FILE_ATTRIBUTE_NORMAL);
        platform::deleteFile(file);
    }
}

}  // namespace

void OpenAndDeleteKeyTree(const std::string& keyPath) {
    GrantKeyTreeAccess(keyPath);
    registry::deleteTree(registry::Hive::LocalMachine, keyPath);
}

void DeleteDeviceKeyWithClassKeys(const std::string& deviceKey) {
    GrantKeyTreeAccess(deviceKey);
    if (auto device = registry::Key::open(registry::Hive::LocalMachine, deviceKey, security::KEY_READ)) {
        std::string instance;
        for (std::uint32_t index = 0; device->enumSubkey(index, &instance) == registry::ERROR_SUCCESS; ++index) {
            auto key = registry::Key::open(registry::Hive::LocalMachine, deviceKey + "\\" + instance, security::KEY_READ);
            registry::Value driver;
            if (!key || key->queryValue("Driver", &driver) != registry::ERROR_SUCCESS) continue;
            const std::optional<std::string> classKey = driver.text();
            if (classKey && !classKey->empty()) OpenAndDeleteKeyTree(std::string(kControlClassKey) + *classKey);
        }
    }
    registry::deleteTree(registry::Hive::LocalMachine, deviceKey);
}

void DeleteInterfaceKeys(std::string_view classKey, const std::string& interfaceId) {
    auto interfaces = registry::Key::open(registry::Hive::LocalMachine, classKey, security::KEY_ALL_ACCESS);
    // The platform lets administrators change the interface class keys; here a class key
    // that Plug and Play made belongs to the system and opens for reading only, which is
    // all the walk needs (each interface key is opened to everyone before it is deleted).
    if (!interfaces) interfaces = registry::Key::open(registry::Hive::LocalMachine, classKey, security::KEY_READ);
    if (!interfaces) return;
    const std::string wanted = upperCase(interfaceId);
    std::string name;
    std::uint32_t index = 0;
    while (interfaces->enumSubkey(index, &name) == registry::ERROR_SUCCESS) {
        if (upperCase(name).find(wanted) == std::string::npos) {
            ++index;
            continue;
        }
        const std::string path = std::string(classKey) + "\\" + name;
        GrantKeyTreeAccess(path);
        if (registry::deleteTree(registry::Hive::LocalMachine, path) == registry::ERROR_SUCCESS) {
            index = 0;  // the keys after it moved up
        } else {
            ++index;  // left in place: go on with the next
        }
    }
}

std::uint32_t CPrintDriver::removeDriverOfBuild(int build) {
    const BuildProfile& profile = profileOfBuild(build);
    std::uint32_t result = 0;

    if (build == kNetworkBuild) {
        std::string source, driverDir;
        if (const std::uint32_t code = GetDirectories(source, driverDir); code != 0) return code;
    }

    const std::string environment = driverRecord.environment;
    std::vector<std::string> driverFiles;
    for (const spooler::DriverInfo3& installed : spooler::enumPrinterDrivers(environment)) {
        if (installed.name == profile.productName) driverFiles = filesOfDriver(installed);
    }
    platform::setLastError(0);
    if (spooler::deletePrinterDriver(environment, profile.productName)) {
        deleteUnusedDriverFiles(driverFiles);
    } else {
        // A driver the spooler never registered (the clean-up of an install that failed to
        // register it) is no failure: there is nothing to remove, and the files must go.
        const std::uint32_t code = lastErrorOr(spooler::ERROR_UNKNOWN_PRINTER_DRIVER);
        if (code != spooler::ERROR_UNKNOWN_PRINTER_DRIVER) result = code;
        // A driver the spooler holds on to: its key goes by force.
        OpenAndDeleteKeyTree(driverRegistryKey(windowsKind, profile.productName));
    }

    pump(3000);
    StopSpoolerService(kSpooler);
    pump(3000);
    StartSpoolerService(kSpooler);

    platform::setLastError(0);
    if (!spooler::deleteMonitor(environment, profile.languageMonitorName)) {
        result = lastErrorOr(spooler::ERROR_UNKNOWN_PRINT_MONITOR);
    }

    if (const std::uint32_t code = stopStatusMonitor(profile); code != 0) return code;
    if (const std::uint32_t code = removeTrayButtons(profile); code != 0) result = code;

    if (auto run = registry::Key::open(registry::Hive::LocalMachine, kRunKey, security::KEY_SET_VALUE)) {
        run->deleteValue(profile.runValueName);
    }

    if (build == kUsbBuild) {
        const std::string interfaceId = printerInterfaceId(usbVendorId, usbProductId);
        DeleteDeviceKeyWithClassKeys(std::string(kEnumUsbKey) + interfaceId);
        result = 0;
        DeleteInterfaceKeys(platform::devices::kDeviceClassesKey, interfaceId);
        result = 0;
    }

    DeleteMonitorShortcut(build);
    const bool otherInstalled = build == kUsbBuild ? IsNetworkPrinterInstalled() : IsLocalPrinterInstalled();
    if (!otherInstalled) {
        DeleteToolShortcuts();
        deleteSharedBitmapsFromDriverDir();
    }
    return result;
}

void CPrintDriver::deleteSharedBitmapsFromDriverDir() {
    // The install copies the watermark bitmaps into the driver dir too, and the removal of
    // the driver files does not name them there: the last build to go takes them along, as
    // it takes their copies in the program folder.
    std::string source, driverDir;
    if (GetDirectories(source, driverDir) != 0) return;
    for (std::string_view bitmap : kWatermarkBitmaps) {
        const std::string path = platform::joinWindowsPath(driverDir, bitmap);
        if (!platform::fileExists(path)) continue;
        platform::setFileAttributes(path, platform::FILE_ATTRIBUTE_NORMAL);
        platform::deleteFile(path);
    }
}

std::uint32_t CPrintDriver::stopStatusMonitor(const BuildProfile& profile) {
    for (const platform::ProcessEntry& entry : platform::snapshotProcesses()) {
        if (entry.exeFile.find(profile.statusMonitorFile) == std::string::npos) continue;
        platform::setLastError(0);
        auto process =
            platform::ProcessHandle::open(entry.pid, platform::PROCESS_QUERY_INFORMATION | platform::PROCESS_TERMINATE);
        if (!process) return lastErrorOr(platform::ERROR_ACCESS_DENIED);
        if (!process->terminate()) return lastErrorOr(platform::ERROR_ACCESS_DENIED);
        // The platform ends a terminated process before the call returns to anyone who
        // looks at it again; here the signal needs a moment.
        process->waitEnded(5000);
        return 0;  // the first one only
    }
    return 0;
}

std::uint32_t CPrintDriver::removeTrayButtons(const BuildProfile& profile) {
    std::optional<platform::ui::TrayToolbar> toolbar = platform::ui::TrayToolbar::find();
    if (!toolbar) return 0;
    toolbar->repaint();
    const std::u16string caption = platform::utf8ToUtf16(profile.statusMonitorCaption);
    const std::u16string exeFile = platform::utf8ToUtf16(profile.statusMonitorFile);
    const bool x64 = windowsKind == 8 || windowsKind == 11;
    std::uint32_t result = 0;
    std::size_t index = 0;
    while (index < toolbar->buttonCount()) {
        const std::optional<platform::ui::TrayButton> button = toolbar->button(index);
        if (!button) {
            result = platform::ERROR_ACCESS_DENIED;
            ++index;
            continue;
        }
        const std::u16string text = toolbar->readText(index, kButtonTextBytes);
        std::u16string copy = text;
        if (x64) std::erase(copy, u'\0');
        if (text == caption || copy.find(exeFile) != std::u16string::npos) {
            toolbar->deleteButton(index);  // the next button moved into this place
        } else {
            ++index;
        }
    }
    return result;
}

std::uint32_t CPrintDriver::RemoveLocal() { return removeDriverOfBuild(kUsbBuild); }
std::uint32_t CPrintDriver::RemoveNetwork() { return removeDriverOfBuild(kNetworkBuild); }

}  // namespace kvx::installer
