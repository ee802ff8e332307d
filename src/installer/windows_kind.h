// The one-byte classification of the Windows version and processor that decides the
// medium's processor folder, the spooler environment of the driver and whether the
// installer runs at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/base/os_version.h"

namespace kvx::installer {

// 0 unknown, 1 = 4.0, 2 = 4.10, 3 = 4.90, 4 = 5.0, 5 = 5.2 x86 (or version unreadable),
// 6 = 5.1, 7/8/9 = 6.0 on x86/x64/IA-64, 10/11/12 = 6.1 and later (6.x, 10.x, 11.x, ...) on
// x86/x64/IA-64 (11 and 12 also 5.2 on x64 and IA-64).
using WindowsKind = std::uint8_t;

inline constexpr std::uint32_t kResultWindowsNotAccepted = 65535;  // 0xFFFF

// The table, applied to a version (nullopt: the version call failed) and a processor.
WindowsKind windowsKindOf(std::optional<platform::OsVersion> version, platform::Processor processor);

// ClassifyWindows: as the table, except that every 5.2 system is 5 and that `current` is
// kept when the version cannot be read or a 6.x or later system has a processor outside
// the three known ones.
WindowsKind ClassifyWindows(WindowsKind current, std::optional<platform::OsVersion> version,
                            platform::Processor processor);
// The same for this machine.
WindowsKind ClassifyWindows(WindowsKind current);

// CheckWindowsVersion: 0 for major versions 5, 6 and 10 or later, else 65535. An unreadable
// version is refused.
std::uint32_t CheckWindowsVersion(std::optional<platform::OsVersion> version);
std::uint32_t CheckWindowsVersion();

// The medium's processor folder ("amd64", "ia64", "i386") and the spooler environment
// ("Windows x64", "Windows IA64", "Windows NT x86") of a kind; empty for kind 0.
std::string_view processorFolderOf(WindowsKind kind);
std::string_view environmentOf(WindowsKind kind);
// Kinds 8, 9, 11 and 12: 64-bit Windows.
bool is64BitKind(WindowsKind kind);

}  // namespace kvx::installer
