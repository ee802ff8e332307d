// Bitmap surfaces as the display-driver interface hands them to a printer driver.
#pragma once

#include <cstddef>

#include "platform/com/types.h"

namespace kvx::platform {

using DHPDEV = void*;
using DHSURF = void*;
using HSURF = void*;
using HDEV = void*;

struct POINTL {
    LONG x;
    LONG y;
};
struct SIZEL {
    LONG cx;
    LONG cy;
};
struct RECTL {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct SURFOBJ {
    DHSURF dhsurf;
    HSURF hsurf;
    DHPDEV dhpdev;  // for a printer driver's surface: the PDEVOBJ of the job
    HDEV hdev;
    SIZEL sizlBitmap;  // cx, cy in pixels
    ULONG cjBits;      // byte size of the pixel buffer
    PVOID pvBits;      // the pixel buffer
    PVOID pvScan0;     // the first scan line
    LONG lDelta;       // bytes from one scan line to the next
    ULONG iUniq;
    ULONG iBitmapFormat;
    USHORT iType;
    USHORT fjBitmap;
};
static_assert(offsetof(SURFOBJ, sizlBitmap) == 32);
static_assert(offsetof(SURFOBJ, cjBits) == 40);
static_assert(offsetof(SURFOBJ, pvBits) == 48);

inline constexpr ULONG BMF_1BPP = 1;
inline constexpr ULONG BMF_4BPP = 2;
inline constexpr ULONG BMF_8BPP = 3;
inline constexpr ULONG BMF_16BPP = 4;
inline constexpr ULONG BMF_24BPP = 5;
inline constexpr ULONG BMF_32BPP = 6;

inline constexpr USHORT STYPE_BITMAP = 0;
inline constexpr USHORT STYPE_DEVICE = 1;
inline constexpr USHORT STYPE_DEVBITMAP = 3;

inline constexpr USHORT BMF_TOPDOWN = 0x0001;

// Bytes per scan line of a DIB: rows are padded to a multiple of 32 bits.
constexpr std::size_t dibStride(std::size_t width, unsigned bitsPerPixel) {
    return ((width * bitsPerPixel + 31) / 32) * 4;
}

}  // namespace kvx::platform
