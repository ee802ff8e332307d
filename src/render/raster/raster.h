// One-bit rasters as every part of the page path sees them: rows of whole 32-bit words, the
// first pixel of a row in the most significant bit. What a 1 bit means is part of the type:
// Unidrv's surfaces and the whole page hold 1 for white, the toner planes (band files, coder
// input) hold 1 for toner. Passes that work on either take the untyped `RasterView` and are
// told the blank bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvx::render {

// Bytes per row of a one-bit raster `width` pixels wide: whole 32-bit words. The one stride
// rule of Unidrv's 1-bit surfaces, the band files, the page rasters and the coder.
template <class Int>
constexpr Int rasterStride(Int width) {
    return static_cast<Int>((width + 31) / 32 * 4);
}
static_assert(rasterStride(1) == 4 && rasterStride(32) == 4 && rasterStride(33) == 8);

enum class Polarity {
    WhiteIsOne,  // Unidrv's 1-bit surfaces and the whole-page path
    TonerIsOne,  // the toner planes: band plane files, coder input, the page stream
};

// Byte value that fills a row with blank pixels of the given bit value (0 or 1).
constexpr std::uint8_t blankByte(int blankBit) { return blankBit ? 0xFF : 0x00; }
constexpr int blankBit(Polarity polarity) { return polarity == Polarity::WhiteIsOne ? 1 : 0; }

// A window onto raster rows owned elsewhere, of either polarity.
struct RasterView {
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;

    std::uint8_t* row(int r) const { return data + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride); }
    std::size_t byteSize() const { return static_cast<std::size_t>(stride) * static_cast<std::size_t>(height); }
};

struct ConstRasterView {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;

    ConstRasterView() = default;
    ConstRasterView(const std::uint8_t* d, int w, int h, int s) : data(d), width(w), height(h), stride(s) {}
    ConstRasterView(const RasterView& v) : data(v.data), width(v.width), height(v.height), stride(v.stride) {}  // NOLINT

    const std::uint8_t* row(int r) const { return data + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride); }
    std::size_t byteSize() const { return static_cast<std::size_t>(stride) * static_cast<std::size_t>(height); }
};

// A raster view whose type says what a 1 bit means.
template <Polarity P>
struct BitRaster : RasterView {
    static constexpr Polarity polarity = P;
    static constexpr int blank = blankBit(P);

    BitRaster() = default;
    BitRaster(std::uint8_t* d, int w, int h, int s) : RasterView{d, w, h, s} {}
    // Rows of the stride rule.
    static BitRaster packed(std::uint8_t* d, int w, int h) { return BitRaster(d, w, h, rasterStride(w)); }
    // Naming the polarity of a view that came untyped.
    static BitRaster of(const RasterView& v) { return BitRaster(v.data, v.width, v.height, v.stride); }
};

using WhitePage = BitRaster<Polarity::WhiteIsOne>;   // 1 = white: Unidrv's surfaces, the whole page
using TonerPlane = BitRaster<Polarity::TonerIsOne>;  // 1 = toner: what the coder takes

// Reads pixel x of a row (1 or 0).
inline int pixelAt(const std::uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Writes pixel x of a row.
inline void setPixel(std::uint8_t* row, int x, int bit) {
    const auto mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
    if (bit) {
        row[x >> 3] |= mask;
    } else {
        row[x >> 3] &= static_cast<std::uint8_t>(~mask);
    }
}

}  // namespace kvx::render
