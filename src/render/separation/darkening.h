// Line darkening of 1-bit rasters (a bit 1 is white), shared by the band and page paths.
//
// Each black pixel also blackens its right neighbour and the pixel below (normal), or its two
// right neighbours and the pixels below and two below (dark). A carry mask takes the spread
// over byte boundaries; the rows above are remembered as they were before darkening.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/raster/bits.h"

namespace kvx::render::detail {


class Darkener {
public:
    // `level` 1 (normal) or 2 (dark); `rowBytes` bytes per row.
    Darkener(int level, std::size_t rowBytes)
        : level_(level), up1_(rowBytes, 0xFF), up2_(rowBytes, 0xFF) {}

    // Computes the darkened bytes of the next row (still 1 = white) into `out`, which may
    // be `in` itself. Eight bytes go at a time as one big-endian word, so that a shift of the
    // word is the spread along the row with the byte boundaries' carry built in.
    void row(const std::uint8_t* in, std::uint8_t* out) {
        const std::size_t n = up1_.size();
        std::uint64_t previous = ~std::uint64_t{0};  // left of the row: white
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const std::uint64_t b = bits::loadBigEndian64(in + i);
            const std::uint64_t a1 = bits::loadBigEndian64(up1_.data() + i);
            std::uint64_t o = b & ((b >> 1) | (previous << 63)) & a1;
            if (level_ != 1) {
                // The row above spreads right only within its own bytes.
                const std::uint64_t a2 = bits::loadBigEndian64(up2_.data() + i);
                o = o & ((b >> 2) | (previous << 62)) & a2 & ((a1 >> 1) | 0x8080808080808080ull);
                bits::storeBigEndian64(up2_.data() + i, a1);
            }
            bits::storeBigEndian64(up1_.data() + i, b);
            bits::storeBigEndian64(out + i, o);
            previous = b;
        }
        // The last bytes of a row that is not a whole number of words.
        const std::uint32_t last = static_cast<std::uint32_t>(previous & 0xFF);
        std::uint32_t carry = 0xFF;
        if (level_ == 1) {
            if (i > 0) carry = (last & 1) ? 0xFF : 0x7F;
            for (; i < n; ++i) {
                const std::uint32_t b = in[i];
                out[i] = static_cast<std::uint8_t>(b & carry & ((b >> 1) | 0x80) & up1_[i]);
                up1_[i] = static_cast<std::uint8_t>(b);
                carry = (b & 1) ? 0xFF : 0x7F;
            }
            return;
        }
        if (i > 0) carry = twoPixelCarry(last);
        for (; i < n; ++i) {
            const std::uint32_t b = in[i];
            const std::uint32_t a1 = up1_[i];
            out[i] = static_cast<std::uint8_t>(b & carry & ((b >> 1) | 0x80) & ((b >> 2) | 0xC0) &
                                               up2_[i] & a1 & ((a1 >> 1) | 0x80));
            up2_[i] = static_cast<std::uint8_t>(a1);
            up1_[i] = static_cast<std::uint8_t>(b);
            carry = twoPixelCarry(b);
        }
    }

private:
    static std::uint32_t twoPixelCarry(std::uint32_t b) {
        const std::uint32_t lastTwo = b & 3;
        return lastTwo == 3 ? 0xFF : lastTwo == 1 ? 0x7F : 0x3F;
    }
    int level_;
    std::vector<std::uint8_t> up1_;
    std::vector<std::uint8_t> up2_;
};

}  // namespace kvx::render::detail
