// The in-place half turn of duplex back sides. Rows are mirrored and swapped in pairs through two
// scratch rows, which gives the same raster as mirroring into a full-page copy without holding a
// second page in memory.
#include <cstring>
#include <optional>
#include <vector>

#include "render/raster/bits.h"
#include "render/transform/raster_passes.h"

namespace kvx::render {

namespace {

// Writes pixels 0 … width - 1 of `out` as the mirror of `in`; the padding bits of `out` keep their
// values.
void mirrorInto(const std::uint8_t* in, std::uint8_t* out, int width) {
    const int fullBytes = width >> 3;
    for (int k = 0; k < fullBytes; ++k) {
        out[k] = bits::reverse(bits::fetch8(in, width - 8 - 8 * k));
    }
    const int rest = width & 7;
    if (rest != 0) {
        const std::uint8_t mirrored = bits::reverse(bits::fetch8(in, width - 8 - 8 * fullBytes));
        const auto keep = static_cast<std::uint8_t>(0xFFu >> rest);  // the padding bits
        out[fullBytes] = static_cast<std::uint8_t>((mirrored & ~keep) | (out[fullBytes] & keep));
    }
}

}  // namespace

bool Image_head2back(RasterView raster) {
    if (raster.width <= 0 || raster.height <= 0) {
        return true;
    }
    std::vector<std::uint8_t> scratch;
    try {
        scratch.assign(2 * static_cast<std::size_t>(raster.stride), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::uint8_t* low = scratch.data();
    std::uint8_t* high = scratch.data() + raster.stride;
    const auto stride = static_cast<std::size_t>(raster.stride);
    for (int j = 0; j < (raster.height + 1) / 2; ++j) {
        const int k = raster.height - 1 - j;
        std::memcpy(low, raster.row(j), stride);
        std::memcpy(high, raster.row(k), stride);
        mirrorInto(high, raster.row(j), raster.width);
        if (k != j) {
            mirrorInto(low, raster.row(k), raster.width);
        }
    }
    return true;
}

}  // namespace kvx::render
