// The thread's last error, set by routines that fail with E_FAIL and read by their callers.
#pragma once

#include <cstdint>

namespace kvx::platform {

inline constexpr std::uint32_t ERROR_SUCCESS_CODE = 0;
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_NOT_SUPPORTED = 50;
inline constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183;

void setLastError(std::uint32_t code);
std::uint32_t lastError();

// The last error, or `fallback` where the failing routine set none: a failure never reads as 0.
inline std::uint32_t lastErrorOr(std::uint32_t fallback) {
    const std::uint32_t code = lastError();
    return code != 0 ? code : fallback;
}

}  // namespace kvx::platform
