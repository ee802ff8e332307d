// One-bit page rasters: rows of ((width + 31) / 32) * 4 bytes, the first pixel of a row in the
// most significant bit. Which bit value means blank depends on the path (1 on the whole-page
// path, 0 on the band paths), so every pass that writes blank space is told the blank value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/base/page_memory.h"

namespace kvx::render {

// Bytes per row of a page raster `width` pixels wide (rows padded to 32 bits).
constexpr int rasterStride(int width) { return ((width + 31) / 32) * 4; }

// Byte value that fills a row with blank pixels of the given bit value (0 or 1).
constexpr std::uint8_t blankByte(int blankBit) { return blankBit ? 0xFF : 0x00; }

// A window onto raster rows owned elsewhere.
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

// Hands out blocks of the asked size with every byte set to `fill`, or nothing when memory runs
// out. The page path takes one so that tests can make any of its allocations fail.
using BlockAllocator = std::function<std::optional<platform::PageBytes>(std::size_t bytes, std::uint8_t fill)>;

// The ordinary heap: nothing when the block cannot be had.
BlockAllocator heapAllocator();

// A page raster that owns its block. The block may be larger than stride * height (a poster tile
// block also has to hold the page turned by a quarter).
class PageRaster {
public:
    // A raster of the given size filled with `fill`; nothing when the block cannot be allocated or
    // the size is not a sensible raster size.
    static std::optional<PageRaster> allocate(const BlockAllocator& alloc, int width, int height,
                                              std::uint8_t fill, std::size_t minBlockBytes = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    std::size_t byteSize() const { return static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_); }
    std::size_t blockSize() const { return block_.size(); }

    RasterView view() { return {block_.data(), width_, height_, stride_}; }
    ConstRasterView view() const { return {block_.data(), width_, height_, stride_}; }

    // Gives the block another shape (width, height, stride); false when it does not fit.
    bool reshape(int width, int height, int stride);

    std::uint8_t* data() { return block_.data(); }
    const std::uint8_t* data() const { return block_.data(); }

private:
    PageRaster(platform::PageBytes block, int width, int height, int stride)
        : block_(std::move(block)), width_(width), height_(height), stride_(stride) {}

    platform::PageBytes block_;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
};

}  // namespace kvx::render
