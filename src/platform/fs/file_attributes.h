// File attributes the components set and clear (read-only before rewriting a shared file,
// hidden and system on installed files).
//
// Read-only of a file is the host's write permission: set clears every write bit, clear
// gives the owner write permission back, so host tools see the same thing. Hidden and
// system (and read-only of a folder, which the platform does not enforce) are kept by the
// layer in a small store in the machine root, <root>/.kvx/attributes, one line per path
// holding attributes: the hexadecimal attribute bits, a tab, and the Windows path in its
// canonical, lower-cased form, so that every spelling of a path finds its entry. A file
// with none of these attributes reports FILE_ATTRIBUTE_NORMAL; a folder reports
// FILE_ATTRIBUTE_DIRECTORY plus its kept attributes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kvx::platform {

inline constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr std::uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr std::uint32_t FILE_ATTRIBUTE_SYSTEM = 0x04;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

// std::nullopt when the file does not exist.
std::optional<std::uint32_t> getFileAttributes(std::string_view windowsPath);
// Replaces the file's read-only, hidden and system attributes with those in `attributes`
// (FILE_ATTRIBUTE_NORMAL clears them all; other bits are ignored). False, with the last
// error set, when the file does not exist or cannot be changed.
bool setFileAttributes(std::string_view windowsPath, std::uint32_t attributes);

// Drops what the layer keeps for a path; whoever deletes a file through the layer calls it,
// so that a new file of the same name starts without attributes.
void forgetFileAttributes(std::string_view windowsPath);

}  // namespace kvx::platform
