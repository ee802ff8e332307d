// Quarter and half turns into a second raster. The quarter turns work on 8 x 8 pixel blocks:
// eight source bytes gathered, transposed as one 64-bit word and stored as eight destination
// bytes, so every destination byte is written once and whole.
#include <algorithm>
#include <cstring>

#include "render/raster/bits.h"
#include "render/transform/raster_passes.h"

namespace kvx::render {

namespace {

std::uint64_t pack(const std::uint8_t (&a)[8]) {
    std::uint64_t x = 0;
    for (int k = 0; k < 8; ++k) {
        x = (x << 8) | a[k];
    }
    return x;
}

// Stores the transposed block into destination rows firstRow … firstRow + 7 (those that exist).
void storeBlock(RasterView dst, int firstRow, int lastRowExclusive, int byteIndex, std::uint64_t block) {
    for (int r = 0; r < 8; ++r) {
        const int row = firstRow + r;
        if (row >= lastRowExclusive) {
            break;
        }
        dst.row(row)[byteIndex] = static_cast<std::uint8_t>(block >> (56 - 8 * r));
    }
}

void blankRows(RasterView dst, int from) {
    for (int r = std::max(from, 0); r < dst.height; ++r) {
        std::memset(dst.row(r), 0xFF, static_cast<std::size_t>(dst.stride));
    }
}

}  // namespace

int Rotate_090_do(ConstRasterView src, RasterView dst, [[maybe_unused]] int placement) {
    const int c = std::min(src.height, dst.width);  // source rows that become columns
    const int n = std::min(src.width, dst.height);  // pixels carried from each source row
    for (int firstRow = 0; firstRow < n; firstRow += 8) {
        const int srcByte = firstRow >> 3;
        for (int q = 0; q < dst.stride; ++q) {
            std::uint8_t gathered[8];
            for (int k = 0; k < 8; ++k) {
                const int x = 8 * q + k;
                gathered[k] = x < c ? src.row(c - 1 - x)[srcByte] : std::uint8_t{0xFF};
            }
            storeBlock(dst, firstRow, n, q, bits::transpose8(pack(gathered)));
        }
    }
    blankRows(dst, n);
    return 1;
}

int Rotate_270_do(ConstRasterView src, RasterView dst, [[maybe_unused]] int placement) {
    const int c = std::min(src.height, dst.width);
    const int n = std::min(src.width, dst.height);
    for (int firstRow = 0; firstRow < n; firstRow += 8) {
        // Destination rows firstRow … firstRow + 7 take source pixels W - 1 - firstRow downwards:
        // one eight-pixel fetch per source row, reversed.
        const int start = src.width - 8 - firstRow;
        for (int q = 0; q < dst.stride; ++q) {
            std::uint8_t gathered[8];
            for (int k = 0; k < 8; ++k) {
                const int x = 8 * q + k;
                gathered[k] = x < c ? bits::reverse(bits::fetch8(src.row(x), start)) : std::uint8_t{0xFF};
            }
            storeBlock(dst, firstRow, n, q, bits::transpose8(pack(gathered)));
        }
    }
    blankRows(dst, n);
    return 1;
}

int Rotate_180_do(ConstRasterView src, RasterView dst, [[maybe_unused]] int placement) {
    for (int r = 0; r < dst.height; ++r) {
        const int y = src.height - 1 - r;
        std::uint8_t* out = dst.row(r);
        if (y < 0) {
            std::memset(out, 0xFF, static_cast<std::size_t>(dst.stride));
            continue;
        }
        const std::uint8_t* in = src.row(y);
        // Destination byte k holds source pixels W - 1 - 8k downwards; pixels before the source
        // row start read as 1, which is exactly the blank padding of the destination row.
        for (int k = 0; k < dst.stride; ++k) {
            out[k] = bits::reverse(bits::fetch8(in, src.width - 8 - 8 * k));
        }
    }
    return 1;
}

}  // namespace kvx::render
