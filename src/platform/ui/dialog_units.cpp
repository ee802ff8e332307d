/*
 * Maps rectangles given in dialog units to pixels through fixed base units, looked up by exact
 * face and point size with one fallback pair for any other font. Each edge of a rectangle is
 * scaled on its own with half-away-from-zero rounding, and the width and height come from the
 * rounded edges, so rectangles that share an edge in dialog units also share it in pixels. The
 * client area and the font's pixel height use the same rounding.
 */
#include "platform/ui/dialog_units.h"

#include <array>

namespace kvx::platform::ui {

namespace {

struct KnownFont {
    std::string_view face;
    int pointSize;
    BaseUnits units;
};

// Lookup is by exact, case-sensitive face and point size, and the first match wins.
constexpr std::array<KnownFont, 6> kKnownFonts{{
    {"宋体", 9, {6, 12}},
    {"SimSun", 9, {6, 12}},
    {"宋体", 10, {7, 13}},
    {"SimSun", 10, {7, 13}},
    {"MS Shell Dlg", 8, {6, 13}},
    {"MS Sans Serif", 8, {6, 13}},
}};

constexpr BaseUnits kFallback{6, 13};

// Rounds value * numerator / denominator to the nearest integer, halves away from zero.
int scaleRounded(int value, int numerator, int denominator) {
    // The product is taken in 64 bits, so a large coordinate times the numerator cannot overflow
    // int before the division.
    long long product = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    // Negative values round symmetrically: with a denominator of 4, 42 gives (42+2)/4 = 11 and -42
    // gives -11.
    long long result = product >= 0 ? (product + half) / denominator : -((-product + half) / denominator);
    return static_cast<int>(result);
}

}  // namespace

BaseUnits baseUnitsFor(const FontSpec& font) {
    for (const auto& known : kKnownFonts) {
        if (known.face == font.face && known.pointSize == font.pointSize) return known.units;
    }
    return kFallback;
}

// 8 pt gives (768+36)/72 = 11 pixels.
int fontPixelHeight(const FontSpec& font) { return scaleRounded(font.pointSize, 96, 72); }

PixelRect toPixels(const DialogRect& rect, BaseUnits units) {
    // With units {6, 13} and x 7, width 98: left is 42/4 rounded to 11, right is 630/4 rounded to
    // 158, so the width is 147.
    int left = scaleRounded(rect.x, units.x, 4);
    int top = scaleRounded(rect.y, units.y, 8);
    int right = scaleRounded(rect.x + rect.width, units.x, 4);
    int bottom = scaleRounded(rect.y + rect.height, units.y, 8);
    return {left, top, right - left, bottom - top};
}

PixelRect clientPixels(const DialogTemplate& dialog) {
    return toPixels({0, 0, dialog.width, dialog.height}, baseUnitsFor(dialog.font));
}

}  // namespace kvx::platform::ui
