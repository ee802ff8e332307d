// File attributes the components set and clear (read-only before rewriting a shared file,
// hidden and system on installed files). Read-only is the host's write permission; hidden
// and system are kept by the layer beside the machine root.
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
bool setFileAttributes(std::string_view windowsPath, std::uint32_t attributes);

}  // namespace kvx::platform
