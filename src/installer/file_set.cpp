/*
 * Maps a build index to its profile and a profile to its file names and to the paths the medium
 * must hold. mediumFilesOfBuild reads every name through driverFileNames, so a new file needs a
 * field, a copy line there and a slot in one of the lists below.
 */
#include "installer/file_set.h"

#include "platform/fs/paths.h"

namespace kvx::installer {

// Only kNetworkBuild selects the network profile; every other value, kUsbBuild or not, gets the
// USB profile.
const BuildProfile& profileOfBuild(int build) { return build == kNetworkBuild ? networkProfile() : usbProfile(); }

// A field-for-field copy; extraDependent stays empty when the profile has no such file.
DriverFileNames driverFileNames(const BuildProfile& p) {
    DriverFileNames f;
    f.unidrv = p.unidrvFile;
    f.unidrvUi = p.unidrvUiFile;
    f.unidrvHelp = p.unidrvHelpFile;
    f.unidrvRes = p.unidrvResFile;
    f.renderPlugin = p.renderPluginFile;
    f.uiPlugin = p.uiPluginFile;
    f.languageMonitor = p.languageMonitorFile;
    f.vendorDll = p.vendorDllFile;
    f.stdNamesGpd = p.stdNamesGpdFile;
    f.p6DispGpd = p.p6DispGpdFile;
    f.pcl5eRes = p.pcl5eResFile;
    f.statusMonitor = p.statusMonitorFile;
    f.messageFile = p.messageResourceFile;
    f.driverIni = p.driverIniFile;
    f.driverGpd = p.driverGpdFile;
    f.sharedState = p.sharedStateFile;
    f.auditLogger = p.auditLoggerFile;
    f.auditDatabase = p.auditDatabaseFile;
    f.extraDependent = p.extraDependentFile;
    return f;
}

// The paths come in a fixed order: the eight binaries under build\processor, the ten data files
// under build, the optional extra file, then the common folder's three documents, its address tool
// and its eight bitmaps. For USB the fallback installer and the top-level INF follow, which gives
// 8+10+3+1+8+2 = 32 paths.
std::vector<std::string> mediumFilesOfBuild(const BuildProfile& profile, std::string_view processorFolder) {
    const DriverFileNames f = driverFileNames(profile);
    const std::string build(profile.mediumFolder);
    const std::string processor = platform::joinWindowsPath(build, processorFolder);
    std::vector<std::string> files;
    for (const std::string* name : {&f.unidrv, &f.unidrvUi, &f.unidrvHelp, &f.unidrvRes, &f.renderPlugin,
                                    &f.uiPlugin, &f.languageMonitor, &f.vendorDll}) {
        files.push_back(platform::joinWindowsPath(processor, *name));
    }
    for (const std::string* name : {&f.stdNamesGpd, &f.p6DispGpd, &f.pcl5eRes, &f.statusMonitor, &f.messageFile,
                                    &f.driverIni, &f.driverGpd, &f.sharedState, &f.auditLogger, &f.auditDatabase}) {
        files.push_back(platform::joinWindowsPath(build, *name));
    }
    if (!f.extraDependent.empty()) files.push_back(platform::joinWindowsPath(build, f.extraDependent));
    for (std::string_view name : kDocuments) files.push_back(platform::joinWindowsPath(kCommonFolder, name));
    files.push_back(platform::joinWindowsPath(kCommonFolder, kAddressTool));
    for (std::string_view name : kWatermarkBitmaps) files.push_back(platform::joinWindowsPath(kCommonFolder, name));
    if (profile.build == Build::Usb) {
        files.push_back(platform::joinWindowsPath(processor, kFallbackInstaller));
        files.push_back(std::string(kPrinterInf));
    }
    return files;
}

}  // namespace kvx::installer
