/*
 * Builds the logger's row from the [PRINT] section of the build's shared state file and names the
 * two pending files. Texts are read as they stand, while counts are read as integers and turned
 * back into decimal text, so every row is seven strings in column order. The pending paths are
 * plain string joins with ".pending" added at the end.
 */
#include <cstdio>

#include "auditlog/audit_logger.h"
#include "common/shared_state.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"

namespace kvx::auditlog {

namespace {

// Every text of the record is read into a buffer of this many characters.
constexpr std::size_t kValueCapacity = 260;

// Sixteen characters hold any 32-bit int in decimal with its sign and terminator, so snprintf
// never cuts the value.
std::string formatCount(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

}  // namespace

Row readJobRecord(const BuildProfile& profile) {
    namespace print = state::print;
    const std::string file = state::sharedStatePath(profile);
    // A missing text key gives an empty string.
    auto text = [&](std::string_view key) {
        return platform::profile::readText(file, print::kSection, key, "", kValueCapacity);
    };
    // A missing count gives 0, stored as "0"; a stored page count of 12 becomes "12".
    auto count = [&](std::string_view key) {
        return formatCount(platform::profile::readInt(file, print::kSection, key, 0));
    };
    return Row{
        text(print::kUserName),    text(print::kComputerName), text(print::kDocumentName),
        text(print::kPrintTime),   count(print::kPageNum),     count(print::kCopies),
        text(print::kPrintResult),
    };
}

std::string pendingPathFor(std::string_view databasePath) { return std::string(databasePath) + ".pending"; }

std::string programFolderPendingPath(const BuildProfile& profile) {
    // Only the database's file name is taken from the profile, so this path does not depend on
    // where the database itself lies.
    return pendingPathFor(platform::joinWindowsPath(state::programFolder(), profile.auditDatabaseFile));
}

}  // namespace kvx::auditlog
