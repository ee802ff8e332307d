// Small bi-level images for the encoder's tests, built pixel by pixel.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "jbig/jbig_encoder.h"

namespace kvx::test {

// Packs one bit per pixel, most significant bit leftmost, with each row starting stride bytes
// after the last; bytes starts zeroed, so no pixel is black until set.
struct TestImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;
    std::vector<std::uint8_t> bytes;

    // A zero rowStride picks the tightest stride, the width rounded up to whole bytes: w = 10
    // gives (10 + 7) / 8 = 2. A larger stride leaves padding bytes at each row end that fill()
    // never writes.
    TestImage(std::uint32_t w, std::uint32_t h, std::size_t rowStride = 0)
        : width(w), height(h), stride(rowStride != 0 ? rowStride : (std::size_t{w} + 7) / 8),
          bytes(stride * h, 0) {}

    void set(std::uint32_t x, std::uint32_t y, bool black = true) {
        std::uint8_t& b = bytes[stride * y + x / 8];
        // Bit 7 holds the leftmost pixel of a byte: x = 10 lands in byte 1 of its row with mask
        // 0x80 >> 2 = 0x20.
        const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
        b = black ? static_cast<std::uint8_t>(b | bit) : static_cast<std::uint8_t>(b & ~bit);
    }
    bool get(std::uint32_t x, std::uint32_t y) const { return (bytes[stride * y + x / 8] >> (7 - x % 8)) & 1; }

    // Calls black once per pixel, row by row from the top and left to right within a row, so a
    // stateful callback sees a fixed order.
    void fill(const std::function<bool(std::uint32_t, std::uint32_t)>& black) {
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) set(x, y, black(x, y));
    }

    jbig::BilevelImage view() const { return {bytes, width, height, stride}; }
};

// Pixels black with probability `density`, from a fixed seed.
inline TestImage randomImage(std::uint32_t w, std::uint32_t h, double density, std::uint32_t seed,
                             std::size_t stride = 0) {
    TestImage image(w, h, stride);
    std::mt19937 random(seed);
    std::bernoulli_distribution black(density);
    // Each pixel draws once from a generator seeded with seed, in fill's fixed order, so the same
    // size, density and seed always give the same image.
    image.fill([&](std::uint32_t, std::uint32_t) { return black(random); });
    return image;
}

}  // namespace kvx::test
