// Device bitmaps that text and fills are drawn into: a 24-bit device-independent section
// (blue, green, red bytes; rows stored bottom row first, as the platform's bottom-up sections)
// and a 1-bit bitmap whose bit 1 is ink. Both are addressed with y from the top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/surface.h"

namespace kvx::platform::gdi {

using COLORREF = std::uint32_t;  // 0x00BBGGRR
constexpr COLORREF rgb(unsigned r, unsigned g, unsigned b) { return (b << 16) | (g << 8) | r; }
constexpr unsigned redOf(COLORREF c) { return c & 0xFF; }
constexpr unsigned greenOf(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr unsigned blueOf(COLORREF c) { return (c >> 16) & 0xFF; }
inline constexpr COLORREF kWhite = 0x00FFFFFF;
inline constexpr COLORREF kBlack = 0x00000000;

// One channel of a pixel `under` covered by `over` to `coverage` / 255, rounded.
constexpr std::uint8_t blendChannel(unsigned under, unsigned over, unsigned coverage) {
    return static_cast<std::uint8_t>((under * (255 - coverage) + over * coverage + 127) / 255);
}

// What the text and shape drawing writes into: horizontal runs of one coverage (0..255).
class DrawTarget {
public:
    virtual ~DrawTarget() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Pixels x .. x + length - 1 of row y (already clipped), covered by `coverage` / 255.
    virtual void blendRun(int x, int y, int length, std::uint8_t coverage, COLORREF color) = 0;
};

class Dib24 final : public DrawTarget {
public:
    Dib24(int width, int height);
    int width() const override { return width_; }
    int height() const override { return height_; }
    std::size_t stride() const { return dibStride(static_cast<std::size_t>(width_), 24); }
    void fill(COLORREF color);
    COLORREF pixel(int x, int y) const;
    void setPixel(int x, int y, COLORREF color);
    void blendRun(int x, int y, int length, std::uint8_t coverage, COLORREF color) override;
    // The section's bytes, bottom row first.
    const std::vector<std::uint8_t>& bits() const { return bits_; }
    const std::uint8_t* row(int y) const { return bits_.data() + rowOffset(y); }

private:
    std::size_t rowOffset(int y) const { return static_cast<std::size_t>(height_ - 1 - y) * stride(); }
    int width_;
    int height_;
    std::vector<std::uint8_t> bits_;
};

// Ink where the coverage is at least half; the colour does not matter.
class MonoBitmap final : public DrawTarget {
public:
    MonoBitmap(int width, int height);
    int width() const override { return width_; }
    int height() const override { return height_; }
    std::size_t stride() const { return dibStride(static_cast<std::size_t>(width_), 1); }
    bool ink(int x, int y) const;
    void blendRun(int x, int y, int length, std::uint8_t coverage, COLORREF color) override;
    // Rows top first, first pixel in the most significant bit.
    const std::vector<std::uint8_t>& bits() const { return bits_; }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> bits_;
};

}  // namespace kvx::platform::gdi
