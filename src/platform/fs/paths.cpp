/*
 * Maps Windows paths to host paths under the machine root, and builds the fixed Windows paths of
 * the known folders, the spooler's driver directories and win.ini. hostPath splits the path with
 * parseWindowsPath and then walks its components down from the root's top folder. For each
 * component it takes the exact name when it exists on disk, and otherwise the case-insensitive
 * match that findIgnoringCase picks. Once a component is missing, the rest are appended as given.
 * The other functions only build Windows path strings and never touch the disk.
 */
#include "platform/fs/paths.h"

#include <optional>

#include "platform/fs/machine_root.h"
#include "platform/fs/windows_path.h"

namespace kvx::platform {

namespace fs = std::filesystem;

namespace {

// Because symlink_status looks at a link itself, a dangling link counts as present; a lookup that
// fails with an error counts as absent.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// The entry of `dir` whose name equals `name` without regard to case; when several do
// (names that differ only in case, made on the host), the first in byte order, so every
// process picks the same one.
std::optional<std::string> findIgnoringCase(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    // A `dir` that cannot be read or is not a directory gives no match.
    if (ec) return std::nullopt;
    std::optional<std::string> best;
    for (const fs::directory_entry& entry : it) {
        std::string candidate = entry.path().filename().string();
        if (!detail::equalsIgnoringAsciiCase(candidate, name)) continue;
        // Keeps the smallest name in byte order, so "Data" wins over "data" because 'D' (0x44)
        // sorts before 'd' (0x64).
        if (!best || candidate < *best) best = std::move(candidate);
    }
    return best;
}

}  // namespace

fs::path hostPath(std::string_view windowsPath) {
    detail::ParsedWindowsPath parsed = detail::parseWindowsPath(windowsPath);
    // For example, "C:\Program Files\x" starts at <root>/drive_c and then appends "Program Files"
    // and "x".
    fs::path host = machineRoot() / parsed.top;
    // When the top folder itself is absent, no directory is searched and every component keeps its
    // given case.
    bool stillOnDisk = present(host);
    for (const std::string& component : parsed.components) {
        // The exact name is tried first, so a directory scan happens only when the case differs.
        // With <root>/drive_c/windows on disk, "C:\WINDOWS\win.ini" finds no "WINDOWS",
        // findIgnoringCase returns "windows", and win.ini is then looked for inside that folder.
        if (stillOnDisk && !present(host / component)) {
            if (auto match = findIgnoringCase(host, component)) {
                host /= *match;
                continue;
            }
            // Nothing below a missing folder can exist; the rest keeps the given case.
            stillOnDisk = false;
        }
        host /= component;
    }
    return host;
}

// Separators are trimmed only at the seam. ("C:\a\", "b") gives "C:\a\b", while ("", "\x") gives
// "x", because an empty left returns the trimmed right as it is.
std::string joinWindowsPath(std::string_view left, std::string_view right) {
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    while (!left.empty() && separator(left.back())) left.remove_suffix(1);
    while (!right.empty() && separator(right.front())) right.remove_prefix(1);
    if (left.empty()) return std::string(right);
    std::string joined(left);
    joined += '\\';
    joined += right;
    return joined;
}

std::string knownFolderPath(KnownFolder folder) {
    switch (folder) {
        case KnownFolder::Windows: return "C:\\Windows";
        case KnownFolder::System32: return "C:\\Windows\\System32";
        case KnownFolder::Temp: return "C:\\Windows\\Temp";
        case KnownFolder::Inf: return "C:\\Windows\\INF";
        case KnownFolder::ProgramFiles: return "C:\\Program Files";
        case KnownFolder::ProgramFilesX86: return "C:\\Program Files (x86)";
        case KnownFolder::StartMenuPrograms: return "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
    }
    // Reached only for a value outside the enumerators; callers then get an empty string.
    return {};
}

// The environment name is compared ignoring ASCII case, so "windows x64" gives
// "C:\Windows\System32\spool\drivers\x64".
std::string printerDriverDirectory(std::string_view environment) {
    std::string drivers = knownFolderPath(KnownFolder::System32) + "\\spool\\drivers\\";
    if (detail::equalsIgnoringAsciiCase(environment, kEnvironmentX64)) return drivers + "x64";
    if (detail::equalsIgnoringAsciiCase(environment, kEnvironmentX86)) return drivers + "W32X86";
    return {};
}

std::string winIniPath() { return knownFolderPath(KnownFolder::Windows) + "\\win.ini"; }

}  // namespace kvx::platform
