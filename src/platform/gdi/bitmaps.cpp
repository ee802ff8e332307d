/*
 * Implements the two draw targets. Dib24 stores rows bottom-up, so every pixel access goes through
 * rowOffset, which flips y; each pixel is stored as blue, green, red bytes. MonoBitmap stores rows
 * top-down and sets a bit wherever a run's coverage is at least 128 of 255, ignoring the colour.
 * Neither target checks coordinates; as DrawTarget requires, callers pass runs that are already
 * clipped.
 */
#include "platform/gdi/bitmaps.h"

#include <algorithm>

namespace kvx::platform::gdi {

// Negative sizes clamp to 0 and give an empty buffer. The bytes start at zero, so a new section is
// black.
Dib24::Dib24(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), bits_(stride() * static_cast<std::size_t>(height_), 0) {}

void Dib24::fill(COLORREF color) {
    // White and black have all three channels equal, so a byte fill is enough; any other colour is
    // written pixel by pixel.
    if (color == kWhite || color == kBlack) {
        std::fill(bits_.begin(), bits_.end(), color == kWhite ? 0xFF : 0x00);
        return;
    }
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) setPixel(x, y, color);
}

COLORREF Dib24::pixel(int x, int y) const {
    const std::uint8_t* p = bits_.data() + rowOffset(y) + static_cast<std::size_t>(x) * 3;
    // The stored bytes B, G, R are turned back into 0x00BBGGRR.
    return rgb(p[2], p[1], p[0]);
}

void Dib24::setPixel(int x, int y, COLORREF color) {
    std::uint8_t* p = bits_.data() + rowOffset(y) + static_cast<std::size_t>(x) * 3;
    p[0] = static_cast<std::uint8_t>(blueOf(color));
    p[1] = static_cast<std::uint8_t>(greenOf(color));
    p[2] = static_cast<std::uint8_t>(redOf(color));
}

// Each channel is mixed separately. Black at coverage 128 over white gives (255*127 + 127) / 255 =
// 127.
void Dib24::blendRun(int x, int y, int length, std::uint8_t coverage, COLORREF color) {
    std::uint8_t* p = bits_.data() + rowOffset(y) + static_cast<std::size_t>(x) * 3;
    for (int i = 0; i < length; ++i, p += 3) {
        p[0] = blendChannel(p[0], blueOf(color), coverage);
        p[1] = blendChannel(p[1], greenOf(color), coverage);
        p[2] = blendChannel(p[2], redOf(color), coverage);
    }
}

// A zero bit is no ink, so a new bitmap is blank.
MonoBitmap::MonoBitmap(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), bits_(stride() * static_cast<std::size_t>(height_), 0) {}

bool MonoBitmap::ink(int x, int y) const {
    // Pixel x sits in byte x / 8 under bit 7 - x % 8, so x = 10 is byte 1, mask 0x20.
    return (bits_[static_cast<std::size_t>(y) * stride() + static_cast<std::size_t>(x) / 8] >> (7 - x % 8)) & 1;
}

void MonoBitmap::blendRun(int x, int y, int length, std::uint8_t coverage, COLORREF) {
    // Bits are only set and never cleared, so a weak run leaves existing ink alone.
    if (coverage < 128) return;
    std::uint8_t* row = bits_.data() + static_cast<std::size_t>(y) * stride();
    // For example, x = 6 with length 4 sets pixels 6 to 9, spanning bytes 0 and 1.
    for (int i = x; i < x + length; ++i) row[i / 8] = static_cast<std::uint8_t>(row[i / 8] | (0x80 >> (i % 8)));
}

}  // namespace kvx::platform::gdi
