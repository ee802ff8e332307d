// Page rasters that own their block, and the allocator the page path takes its blocks from.
// The views and the stride rule are the raster toolkit's (render/raster/raster.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/base/page_memory.h"
#include "render/raster/raster.h"

namespace kvx::render {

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
