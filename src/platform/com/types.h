// The integer and handle types the plug-in interfaces are written in, with the widths
// the Windows ABI gives them (LONG and ULONG are 32 bits on 64-bit Windows too).
#pragma once

#include <cstdint>

namespace kvx::platform {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using INT = int;
using UINT = std::uint32_t;
using BOOL = std::int32_t;
using ULONG_PTR = std::uintptr_t;
using WCHAR = char16_t;
using HANDLE = void*;
using PVOID = void*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

}  // namespace kvx::platform
