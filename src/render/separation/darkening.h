// Line darkening of 1-bit rasters (a bit 1 is white), shared by the band and page paths.
//
// Each black pixel also blackens its right neighbour and the pixel below (normal), or its two
// right neighbours and the pixels below and two below (dark). A carry mask takes the spread
// over byte boundaries; the rows above are remembered as they were before darkening.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvx::render::detail {

class Darkener {
public:
    // `level` 1 (normal) or 2 (dark); `rowBytes` bytes per row.
    Darkener(int level, std::size_t rowBytes)
        : level_(level), up1_(rowBytes, 0xFF), up2_(rowBytes, 0xFF) {}

    // Computes the darkened bytes of the next row (still 1 = white) into `out`, which may
    // be `in` itself.
    void row(const std::uint8_t* in, std::uint8_t* out) {
        std::uint32_t carry = 0xFF;
        const std::size_t n = up1_.size();
        if (level_ == 1) {
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t b = in[i];
                out[i] = static_cast<std::uint8_t>(b & carry & ((b >> 1) | 0x80) & up1_[i]);
                up1_[i] = static_cast<std::uint8_t>(b);
                carry = (b & 1) ? 0xFF : 0x7F;
            }
            return;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t b = in[i];
            const std::uint32_t a1 = up1_[i];
            out[i] = static_cast<std::uint8_t>(b & carry & ((b >> 1) | 0x80) & ((b >> 2) | 0xC0) &
                                               up2_[i] & a1 & ((a1 >> 1) | 0x80));
            up2_[i] = static_cast<std::uint8_t>(a1);
            up1_[i] = static_cast<std::uint8_t>(b);
            const std::uint32_t lastTwo = b & 3;
            carry = lastTwo == 3 ? 0xFF : lastTwo == 1 ? 0x7F : 0x3F;
        }
    }

private:
    int level_;
    std::vector<std::uint8_t> up1_;
    std::vector<std::uint8_t> up2_;
};

// Writes the first `width` pixels of `src` into `dst` in reverse order (pixel i of dst is
// pixel width - 1 - i of src); the remaining bits of the `rowBytes`-byte row are set to
// `fill` (0 or 1). `dst` must not overlap `src`.
void mirrorRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t width,
               std::size_t rowBytes, int fill);

// Sets the bits of a `rowBytes`-byte row from pixel `width` on to `fill` (0 or 1).
void fillPadding(std::uint8_t* row, std::size_t width, std::size_t rowBytes, int fill);

}  // namespace kvx::render::detail
