/*
 * Allocates page rasters through a replaceable allocator. `heapAllocator` turns allocation
 * exceptions into an empty result. `allocate` checks the size, takes the stride from
 * `rasterStride`, grows the block to `minBlockBytes` and rejects anything over 1 GiB. `reshape`
 * gives an existing block a new shape without allocating.
 */
#include "render/transform/page_raster.h"

#include <limits>
#include <new>
#include <stdexcept>

namespace kvx::render {

namespace {

// No page of any paper at any resolution the printer takes comes near this; a larger request
// means a broken size, which must fail the page instead of exhausting memory.
constexpr std::size_t kLargestBlock = std::size_t{1} << 30;

}  // namespace

BlockAllocator heapAllocator() {
    return [](std::size_t bytes, std::uint8_t fill) -> std::optional<platform::PageBytes> {
        try {
            return platform::filledPageBytes(bytes, fill);
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        } catch (const std::length_error&) {
            return std::nullopt;
        }
    };
}

std::optional<PageRaster> PageRaster::allocate(const BlockAllocator& alloc, int width, int height,
                                               std::uint8_t fill, std::size_t minBlockBytes) {
    // This keeps width + 31 inside `int` when the width is rounded up to a stride.
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() - 31) {
        return std::nullopt;
    }
    const int stride = rasterStride(width);
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    // A poster tile block asks for the larger of its own bytes and the bytes of the quarter-turned
    // page.
    const std::size_t blockBytes = bytes > minBlockBytes ? bytes : minBlockBytes;
    if (blockBytes > kLargestBlock) {
        return std::nullopt;
    }
    auto block = alloc(blockBytes, fill);
    // A block shorter than the request counts as a failed allocation.
    if (!block || block->size() < blockBytes) {
        return std::nullopt;
    }
    return PageRaster(std::move(*block), width, height, stride);
}

bool PageRaster::reshape(int width, int height, int stride) {
    // The stride must cover the width's bits: width 10 needs a stride of at least 2.
    if (width <= 0 || height <= 0 || stride < (width + 7) / 8) {
        return false;
    }
    // A block made larger by `minBlockBytes` can take any shape that fits inside it.
    if (static_cast<std::size_t>(stride) * static_cast<std::size_t>(height) > block_.size()) {
        return false;
    }
    width_ = width;
    height_ = height;
    stride_ = stride;
    return true;
}

}  // namespace kvx::render
