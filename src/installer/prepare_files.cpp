// PrepareFiles and GetDirectories: the names, folders and records of a build.
#include "common/settings.h"
#include "installer/print_driver.h"
#include "platform/base/last_error.h"
#include "platform/fs/paths.h"

namespace kvx::installer {

namespace spooler = platform::spooler;

namespace {

// The installer is a 32-bit program: the spooler's default environment for it, and so the
// driver dir it is given, is the x86 one on every Windows.
constexpr const char* kInstallerEnvironment = platform::kEnvironmentX86;

// True only for the three-character form such as "C:\" or "C:/"; "C:" and "C:\x" do not match.
bool isDriveRoot(std::string_view path) {
    return path.size() == 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

}  // namespace

std::uint32_t CPrintDriver::GetDirectories(std::string& source, std::string& target) {
    source = session_.currentDirectory;
    // A drive-root current directory is cut to its drive letter and colon, so "D:\" becomes "D:";
    // any other folder is kept as it is.
    if (isDriveRoot(source)) source.resize(2);
    const std::optional<std::string> driverDir = spooler::getPrinterDriverDirectory(kInstallerEnvironment);
    if (!driverDir) {
        // The spooler query's last error is passed on; when that error is zero,
        // ERROR_PATH_NOT_FOUND is returned instead, so callers testing for nonzero still see the
        // failure.
        const std::uint32_t code = platform::lastError();
        return code != 0 ? code : platform::ERROR_PATH_NOT_FOUND;
    }
    target = *driverDir;
    return 0;
}

// Returns 1, or 0 when the driver dir cannot be read. In that case the names, folders and port set
// above are already changed, while driverRecord, monitorRecord and fallbackInstallerPath keep
// their earlier values.
int CPrintDriver::PrepareFiles(int build) {
    const BuildProfile& profile = profileOfBuild(build);
    const Settings settings = loadSettings();
    usbVendorId = settings.usbVendorId;
    usbProductId = settings.usbProductId;
    printerName = std::string(profile.productName);
    driverName = std::string(profile.productName);
    files = driverFileNames(profile);
    windowsKind = windowsKindOf(platform::windowsVersion(), platform::nativeProcessor());
    processorFolder = platform::joinWindowsPath(profile.mediumFolder, processorFolderOf(windowsKind));
    // Only the network build takes its port here, from the session's address; the USB build's
    // portName is set by FindUsbPrinterPort.
    if (build == kNetworkBuild) portName = session_.networkAddress;

    std::string source, driverDir;
    if (GetDirectories(source, driverDir) != 0) return 0;
    auto inDriverDir = [&](const std::string& name) { return platform::joinWindowsPath(driverDir, name); };

    spooler::DriverInfo3 record;
    record.version = 3;
    record.name = driverName;
    record.environment = std::string(environmentOf(windowsKind));
    record.driverPath = inDriverDir(files.unidrv);
    record.dataFile = inDriverDir(files.driverGpd);
    record.configFile = inDriverDir(files.unidrvUi);
    record.helpFile = inDriverDir(files.unidrvHelp);
    // Dependent files are bare names in a fixed order: four shared files, then the network build's
    // extra file, then the message file, both plugins and the driver INI.
    record.dependentFiles = {files.unidrvRes, files.pcl5eRes, files.stdNamesGpd, files.p6DispGpd};
    if (build == kNetworkBuild) record.dependentFiles.push_back(files.extraDependent);
    for (const std::string* name : {&files.messageFile, &files.renderPlugin, &files.uiPlugin, &files.driverIni}) {
        record.dependentFiles.push_back(*name);
    }
    record.monitorName = std::string(profile.languageMonitorName);
    record.defaultDataType.clear();
    driverRecord = std::move(record);

    monitorRecord = spooler::MonitorInfo2{std::string(profile.languageMonitorName),
                                          std::string(environmentOf(windowsKind)), files.languageMonitor};
    fallbackInstallerPath =
        platform::joinWindowsPath(platform::joinWindowsPath(source, processorFolder), kFallbackInstaller);
    return 1;
}

}  // namespace kvx::installer
