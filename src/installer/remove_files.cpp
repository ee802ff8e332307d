// RemoveDriverFiles: what an installation of a build left in the system dir, the driver
// dir and its version folders, the program folder, and the machine's copies of our INFs.
#include <cctype>

#include "installer/print_driver.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"

namespace kvx::installer {

namespace {

using platform::joinWindowsPath;

// Every deletion first makes the file deletable; nothing is reported.
void deleteAnyway(const std::string& folder, std::string_view name) {
    const std::string path = joinWindowsPath(folder, name);
    platform::setFileAttributes(path, platform::FILE_ATTRIBUTE_NORMAL);
    platform::deleteFile(path);
}

// Compares byte by byte in ASCII case; a length difference fails at once, so "Duorexa " does not
// equal "Duorexa".
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The files of the driver's version folders ("3" and the earlier release's).
std::vector<std::string> versionFolderFiles(const DriverFileNames& f, bool network) {
    // The network build adds its extra dependent file just before the UI plugin; otherwise both
    // builds get the same list.
    std::vector<std::string> names = {f.stdNamesGpd, f.p6DispGpd,  f.pcl5eRes,  f.unidrv,     f.unidrvHelp,
                                      f.unidrvUi,    f.unidrvRes,  f.renderPlugin, f.driverGpd, f.driverIni,
                                      f.sharedState, f.messageFile};
    if (network) names.push_back(f.extraDependent);
    names.push_back(f.uiPlugin);
    return names;
}

}  // namespace

// PrepareFiles runs first so that `files` holds this build's names. Its result is ignored: those
// names are set even when the driver dir cannot be read, and GetDirectories below then returns
// that error.
std::uint32_t CPrintDriver::RemoveDriverFiles(int build) {
    PrepareFiles(build);
    const bool network = build == kNetworkBuild;
    const DriverFileNames& f = files;

    // The system-dir files are deleted before the driver dir is looked up, so they go even when
    // GetDirectories fails.
    const std::string system = platform::knownFolderPath(platform::KnownFolder::System32);
    deleteAnyway(system, f.languageMonitor);
    deleteAnyway(system, f.vendorDll);

    std::string source, driverDir;
    // A driver-dir failure returns its code, which skips the program folder and the INF clean-up
    // too.
    if (const std::uint32_t code = GetDirectories(source, driverDir); code != 0) return code;
    std::vector<std::string> inDriverDir;
    if (!network) {
        // The USB list holds the same files as the network one below, in another order and without
        // extraDependent.
        inDriverDir = {f.stdNamesGpd, f.unidrv,      f.unidrvHelp,  f.unidrvUi,       f.unidrvRes,    f.p6DispGpd,
                       f.pcl5eRes,    f.vendorDll,   f.renderPlugin, f.driverGpd,     f.driverIni,    f.sharedState,
                       f.messageFile, f.languageMonitor, f.statusMonitor, f.uiPlugin, f.auditLogger,
                       std::string(kDocuments[0]), f.auditDatabase, std::string(kDocuments[1]),
                       std::string(kDocuments[2]), std::string(kAddressTool)};
    } else {
        inDriverDir = {f.stdNamesGpd, f.p6DispGpd,   f.pcl5eRes,    f.unidrv,         f.unidrvHelp,    f.unidrvUi,
                       f.unidrvRes,   f.vendorDll,   f.renderPlugin, f.driverGpd,     f.driverIni,     f.sharedState,
                       f.messageFile, f.extraDependent, f.languageMonitor, f.statusMonitor, f.uiPlugin,
                       f.auditLogger, f.auditDatabase, std::string(kDocuments[0]), std::string(kDocuments[1]),
                       std::string(kDocuments[2]), std::string(kAddressTool)};
    }
    for (const std::string& name : inDriverDir) deleteAnyway(driverDir, name);
    // The same names are deleted from both the "3" folder and the earlier release's folder, and
    // the list is rebuilt for each loop.
    for (const std::string& name : versionFolderFiles(f, network)) deleteAnyway(joinWindowsPath(driverDir, "3"), name);
    for (const std::string& name : versionFolderFiles(f, network)) {
        deleteAnyway(joinWindowsPath(driverDir, kEarlierReleaseFolder), name);
    }

    const std::string program = programFolder();
    std::vector<std::string> inProgramFolder = {f.statusMonitor, f.vendorDll, f.driverIni, f.sharedState, f.messageFile};
    if (network) inProgramFolder.push_back(f.extraDependent);
    for (const std::string* name : {&f.auditLogger, &f.auditDatabase, &f.p6DispGpd, &f.pcl5eRes}) {
        inProgramFolder.push_back(*name);
    }
    // Unlike in the driver dir, each file's existence is checked first, so only present files get
    // their attributes reset.
    for (const std::string& name : inProgramFolder) {
        if (platform::fileExists(joinWindowsPath(program, name))) deleteAnyway(program, name);
    }

    const std::string windows = platform::knownFolderPath(platform::KnownFolder::Windows);
    // The network build stops here with 0; only the USB build scans the INF folder.
    if (network) return 0;
    const std::string infFolder = joinWindowsPath(windows, "INF");
    // Probes OEM0.INF through OEM999.INF; a missing number does not stop the scan, and numbers
    // above 999 are never looked at.
    for (int n = 0; n <= 999; ++n) {
        const std::string inf = joinWindowsPath(infFolder, "OEM" + std::to_string(n) + ".INF");
        if (!platform::fileExists(inf)) continue;
        // "Nothing" is returned when the key is absent, so it matches neither wanted string; each
        // read is bounded to 260 characters.
        const std::string scan = platform::profile::readText(inf, "Strings", "OEM_SCAN", "Nothing", 260);
        const std::string print = platform::profile::readText(inf, "Strings", "OEM_PRINT", "Nothing", 260);
        // Either key is enough: OEM_PRINT=duorexa in OEM12.INF deletes OEM12.INF and OEM12.PNF,
        // because the comparison ignores case.
        if (equalsIgnoringCase(scan, "VARQ KVX520DL SCAN") || equalsIgnoringCase(print, "Duorexa")) {
            deleteAnyway(infFolder, "OEM" + std::to_string(n) + ".INF");
            deleteAnyway(infFolder, "OEM" + std::to_string(n) + ".PNF");
        }
    }
    return 0;
}

}  // namespace kvx::installer
