// Windows paths inside, host paths at the boundary.
//
// System code builds and stores Windows paths ("C:\Program Files (x86)\VARQ\KVX520DL\x.DAT").
// `hostPath` maps one to the host: drive C: is <root>/drive_c, another drive letter X: is
// <root>/drive_x; backslashes and slashes both separate components; each component is
// matched without regard to letter case when the exact name is absent, since Windows file
// names are case-insensitive. A relative path is taken against C:\; \\server\share\x
// maps to <root>/unc/server/share/x; "\\?\" and "\\.\" prefixes are dropped. Trailing dots
// and blanks of a component do not count, as on the platform. ".." never climbs above the
// drive root (it stops there), and the path ends at a NUL: no input reaches a host file
// outside the machine root.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kvx::platform {

std::filesystem::path hostPath(std::string_view windowsPath);

// Joins Windows path pieces with exactly one backslash between them.
std::string joinWindowsPath(std::string_view left, std::string_view right);

// Folders the platform knows. Values are Windows paths.
enum class KnownFolder {
    Windows,           // C:\Windows
    System32,          // C:\Windows\System32
    Temp,              // C:\Windows\Temp (the temporary folder of the spooler's processes)
    Inf,               // C:\Windows\INF
    ProgramFiles,      // C:\Program Files
    ProgramFilesX86,   // C:\Program Files (x86)
    StartMenuPrograms, // C:\ProgramData\Microsoft\Windows\Start Menu\Programs
};
std::string knownFolderPath(KnownFolder folder);

// The spooler's printer-driver directory for an environment ("Windows x64",
// "Windows NT x86"); empty for an unknown environment. The driver files live in its "3".
std::string printerDriverDirectory(std::string_view environment);

inline constexpr const char* kEnvironmentX64 = "Windows x64";
inline constexpr const char* kEnvironmentX86 = "Windows NT x86";

// The per-user win.ini.
std::string winIniPath();

}  // namespace kvx::platform
