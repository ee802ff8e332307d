/*
 * Builds the Windows paths of the shared files and the numbered key names. It also wraps the
 * profile readers and secret helpers around the message resource file in the driver folder. Paths
 * start either from the 32-bit Program Files folder or from the spooler's driver directory of an
 * environment. Reading a password can also rewrite its stored key.
 */
#include "common/shared_state.h"

#include <cstdio>

#include "common/secrets.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"

namespace kvx::state {

namespace {

using platform::joinWindowsPath;

// Passes on the empty result of driverFolder instead of joining a name to it, so an unknown
// environment yields an empty path.
std::string inDriverFolder(std::string_view environment, std::string_view name) {
    const std::string folder = driverFolder(environment);
    if (folder.empty()) return {};
    return joinWindowsPath(folder, name);
}

// 32 bytes hold every format used here. The longest, "iv%03ds" with a negative int, is 14
// characters plus the terminator, and snprintf truncates rather than overruns.
std::string formatNumbered(const char* format, int number) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, number);
    return buffer;
}

}  // namespace

std::string programFolder() {
    // Uses the 32-bit Program Files folder whatever the process's bitness, so 32-bit and 64-bit
    // components resolve the same folder.
    return joinWindowsPath(joinWindowsPath(platform::knownFolderPath(platform::KnownFolder::ProgramFilesX86),
                                           kVendorFolder),
                           kProductFolder);
}

std::string driverFolder(std::string_view environment) {
    const std::string directory = platform::printerDriverDirectory(environment);
    if (directory.empty()) return {};
    return joinWindowsPath(directory, kDriverVersionFolder);
}

std::string sharedStatePath(const BuildProfile& profile) {
    return joinWindowsPath(programFolder(), profile.sharedStateFile);
}

std::string driverSharedStatePath(const BuildProfile& profile, std::string_view environment) {
    return inDriverFolder(environment, profile.sharedStateFile);
}

std::string messageResourcePath(const BuildProfile& profile, std::string_view environment) {
    return inDriverFolder(environment, profile.messageResourceFile);
}

std::string programMessageResourcePath(const BuildProfile& profile) {
    return joinWindowsPath(programFolder(), profile.messageResourceFile);
}

std::string driverIniPath(const BuildProfile& profile, std::string_view environment) {
    return inDriverFolder(environment, profile.driverIniFile);
}

std::string auditDatabasePath(const BuildProfile& profile, std::string_view logFolder) {
    // Only the length is tested, so any three-character folder takes the name directly ("E:\" +
    // name). "D:\Logs" gets a backslash first ("D:\Logs\" + name).
    if (logFolder.size() == 3) return std::string(logFolder) + std::string(profile.auditDatabaseFile);
    return std::string(logFolder) + "\\" + std::string(profile.auditDatabaseFile);
}

std::string drvcmd::cmdKey(int index) { return formatNumbered("Cmd%d", index); }

// Ids below 180 take the T prefix and all others take I. For example, 7 gives "T007" and 180 gives
// "I180". %03d sets a minimum width, so 1234 gives "I1234".
std::string dlg_msg::key(int id) { return formatNumbered(id < 180 ? "T%03d" : "I%03d", id); }

std::string item::key(int id) { return formatNumbered("iv%03d", id); }

std::string item::shortKey(int id) { return formatNumbered("iv%03ds", id); }

std::string fw_msg::lineKey(std::string_view messageKey, int line) {
    // Appends "i" and the line number to the key, so "V_READY" with 1 gives "V_READYi1", the same
    // text as kReadyLine.
    return std::string(messageKey) + formatNumbered("i%d", line);
}

std::string fw_msg::captionKey(std::string_view messageKey) { return std::string(messageKey) + "c2"; }

std::string printerName(const BuildProfile& profile, std::string_view environment) {
    return platform::profile::readText(messageResourcePath(profile, environment), common_section::kSection,
                                       common_section::kPrinterName, profile.productName,
                                       common_section::kPrinterNameCapacity);
}

std::u16string userDefinedSizeName(const BuildProfile& profile, std::string_view environment) {
    return platform::profile::readTextW(messageResourcePath(profile, environment), u"SETDRV", u"PAPER_USERDEFINED",
                                        u"User Defined Size", setdrv::kPaperUserDefinedCapacity);
}

std::string helpFileName(const BuildProfile& profile, std::string_view environment) {
    return platform::profile::readText(messageResourcePath(profile, environment), filename::kSection,
                                       filename::kHelpFile, filename::kHelpFileDefault, 260);
}

std::string suppliesWebAddress(const BuildProfile& profile, std::string_view environment,
                               const Settings& settings) {
    // A [WEBSITE] current value in the resource file takes precedence. The supplies address from
    // the settings file applies only when that key or file is missing.
    return platform::profile::readText(messageResourcePath(profile, environment), website::kSection,
                                       website::kCurrent, settings.suppliesWebAddress, website::kCurrentCapacity);
}

std::optional<std::string> databasePassword(const BuildProfile& profile, std::string_view environment,
                                            const Settings& settings) {
    // This read may write: a clear-text value is replaced in the file by its protected form before
    // the value is returned.
    return readProtectedSecret(messageResourcePath(profile, environment), setdrv::kSection,
                               setdrv::kDatabasePassword, settings.initialDatabasePassword);
}

bool storeDatabasePassword(const BuildProfile& profile, std::string_view environment, std::string_view password) {
    return storeProtectedSecret(messageResourcePath(profile, environment), setdrv::kSection,
                                setdrv::kDatabasePassword, password);
}

bool verifyAdministratorPassword(const BuildProfile& profile, std::string_view environment,
                                 std::string_view candidate, const Settings& settings) {
    // Like databasePassword, a verification can rewrite the key, replacing a clear-text password
    // with its digest.
    return verifyStoredPassword(messageResourcePath(profile, environment), setdrv::kSection,
                                setdrv::kAdministratorPassword, candidate, settings.initialAdministratorPassword);
}

bool storeAdministratorPassword(const BuildProfile& profile, std::string_view environment,
                                std::string_view password) {
    return storePasswordDigest(messageResourcePath(profile, environment), setdrv::kSection,
                               setdrv::kAdministratorPassword, password);
}

}  // namespace kvx::state
