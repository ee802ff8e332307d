// Row mirroring against a pixel-by-pixel reference, for widths that exercise every byte and
// bit offset and rows long enough for the word-at-a-time middle.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "render/raster/row_ops.h"

namespace kvx::render {
namespace {

int bit(const std::vector<std::uint8_t>& row, std::size_t x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

TEST(MirrorRow, MatchesPixelByPixelReversalWithPaddingFilled) {
    std::mt19937 random(520);
    for (std::size_t width = 1; width <= 200; ++width) {
        for (std::size_t rowBytes : {(width + 31) / 32 * 4, (width + 31) / 32 * 4 + 8}) {
            for (int fill : {0, 1}) {
                std::vector<std::uint8_t> src(rowBytes);
                for (auto& b : src) b = static_cast<std::uint8_t>(random());
                std::vector<std::uint8_t> dst(rowBytes, static_cast<std::uint8_t>(fill ? 0x00 : 0xFF));
                rows::mirror(src.data(), dst.data(), width, rowBytes, fill);
                for (std::size_t x = 0; x < rowBytes * 8; ++x) {
                    const int expected = x < width ? bit(src, width - 1 - x) : fill;
                    ASSERT_EQ(bit(dst, x), expected) << "width " << width << ", row of " << rowBytes
                                                     << " bytes, pixel " << x << ", fill " << fill;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kvx::render
