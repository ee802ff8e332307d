#include <algorithm>
#include <cmath>

#include "render/separation/separation.h"

namespace kvx::render {

namespace {

constexpr double kNeutralExponent = 1.0;

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

double contrastExponent(std::u16string_view text) {
    // Whole numbers are offered only as "1", "2" and "3" (and their ".0" forms).
    if (text.size() == 1 && text[0] >= u'1' && text[0] <= u'3') {
        return static_cast<double>(text[0] - u'0');
    }
    if (text.size() != 3 || text[1] != u'.' || !isDigit(text[0]) || !isDigit(text[2])) {
        return kNeutralExponent;
    }
    const int units = text[0] - u'0';
    const int tenths = text[2] - u'0';
    if (units > 3 || (units == 3 && tenths != 0)) return kNeutralExponent;
    // Dividing the exact integer gives the same double as the decimal literal would.
    return static_cast<double>(units * 10 + tenths) / 10.0;
}

ContrastCurve::ContrastCurve(double exponent) : exponent_(exponent) {
    for (int v = 0; v < 256; ++v) {
        double curved = 255.0 * std::pow(static_cast<double>(v) / 255.0, exponent);
        // Only exponents outside the offered range can leave 0..255 (or give NaN).
        if (!(curved >= 0.0)) curved = 0.0;
        curved = std::min(curved, 255.0);
        table_[v] = static_cast<std::uint8_t>(std::trunc(curved));
    }
}

}  // namespace kvx::render
