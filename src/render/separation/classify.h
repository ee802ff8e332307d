// Per-pixel colour classification: which toner a pixel takes and how strongly.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kvx::render::classify {

enum class Toner : std::uint8_t {
    Black,  // screened into the black plane by its brightness
    Red,    // screened into the red plane by its chroma
};

struct PixelClass {
    Toner toner;
    std::uint8_t level;  // brightness Y for Black, chroma K for Red
};

inline std::uint8_t brightness(int r, int g, int b) {
    return static_cast<std::uint8_t>((76 * r + 150 * g + 30 * b) >> 8);
}

// Lightness and saturation on a 0..240 scale, from the dominant channel and the smaller of the
// other two. All divisions truncate, as the screens were tuned against.
inline bool saturatedEnough(int dominant, int low) {
    const int lightness = ((dominant + low) / 2) * 240 / 255;
    const int saturation = lightness <= 119 ? (dominant - low) * 240 / (dominant + low)
                                            : (dominant - low) * 240 / (510 - dominant - low);
    if (lightness >= 40 && lightness <= 200 && lightness + saturation >= 200) return true;
    return lightness >= 121 && saturation - 90 >= lightness - 120;
}

// Red-dominant hue: red above both others, and the hue not too far towards yellow (green the
// larger) or a little further towards magenta (blue the larger).
inline bool redHue(int r, int g, int b) {
    const int high = std::max(g, b);
    const int low = std::min(g, b);
    if (r <= high) return false;
    const int hue = (high - low) * 60 / (r - low);
    return (high == g && hue <= 30) || (high == b && hue <= 50);
}

inline PixelClass redDominant(int r, int g, int b) {
    if (redHue(r, g, b)) {
        const int low = std::min(g, b);
        if (saturatedEnough(r, low)) return {Toner::Red, static_cast<std::uint8_t>(r - low)};
    }
    return {Toner::Black, brightness(r, g, b)};
}

inline PixelClass greenDominant(int r, int g, int b) {
    const int high = std::max(r, b);
    const int low = std::min(r, b);
    if (g > high && (high - low) * 60 / (g - low) <= 50 && saturatedEnough(g, low)) {
        return {Toner::Red, static_cast<std::uint8_t>(g - low)};
    }
    return {Toner::Black, brightness(r, g, b)};
}

}  // namespace kvx::render::classify
