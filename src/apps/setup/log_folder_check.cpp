/*
 * Prepares a print-log folder for the audit database. It trims trailing separators, then walks up
 * from the folder to the nearest existing ancestor and notes each missing level. Those levels are
 * created from the outermost in. A probe file then tests whether the folder takes writes. A file
 * met anywhere on that path stops the walk.
 */
#include "apps/setup/log_folder_check.h"

#include <unistd.h>

#include <fstream>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/paths.h"

namespace kvx::setup {

namespace {

// "C:\a\b\" -> "C:\a\b"; a drive root keeps its backslash.
std::string withoutTrailingSeparator(std::string path) {
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

// "C:\a\b" gives "C:\a". "C:\a" gives "C:\", keeping the drive root's backslash. A path without a
// separator gives an empty string, which ends the walk above.
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return {};
    if (slash == 2 && path.size() > 1 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, slash);
}

}  // namespace

std::optional<std::string> makeLogFolderUsable(const std::string& folder) {
    const std::string wanted = withoutTrailingSeparator(folder);
    if (platform::fileExists(wanted)) return wanted + " is a file, not a folder";
    std::vector<std::string> missing;
    // The walk stops at an existing folder, at an empty parent, or at a root whose parent is
    // itself ("C:\" gives "C:\"), so it always ends.
    for (std::string path = wanted; !path.empty() && !platform::directoryExists(path); path = parentOf(path)) {
        if (platform::fileExists(path)) return path + " is a file, not a folder";
        missing.push_back(path);
        if (parentOf(path) == path) break;
    }
    // Creation runs in reverse order, parents before children. The first failure ends the loop,
    // and its error number is reported.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!platform::createDirectory(*it)) {
            return "the folder " + *it + " cannot be made (error " + std::to_string(platform::lastError()) + ")";
        }
    }
    // A file made and deleted again tells whether the audit database can be placed there.
    const auto probe = platform::hostPath(wanted) / (".kvx520-probe-" + std::to_string(::getpid()));
    bool written = false;
    {
        std::ofstream out(probe);
        written = static_cast<bool>(out);
    }
    std::error_code ignored;
    // The probe is removed whether or not the open succeeded. Its result is ignored, since only
    // the write test matters.
    std::filesystem::remove(probe, ignored);
    if (!written) return "the folder " + wanted + " cannot be written (access denied)";
    return std::nullopt;
}

}  // namespace kvx::setup
