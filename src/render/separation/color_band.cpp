// Colour variant of SaveColorBmp: one 24-bit band into black and red plane rows.
//
// Most of a page is white or filled with one colour, so the loops look at eight pixels at a
// time: eight white pixels leave the plane byte blank, eight equal pixels are classified once
// and screened with one mask look-up; only mixed groups are classified pixel by pixel.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "render/separation/classify.h"
#include "render/separation/plane_output.h"
#include "render/separation/screens.h"
#include "render/separation/separation.h"

namespace kvx::render {

namespace {

using classify::PixelClass;
using classify::Toner;

constexpr std::size_t kGroupBytes = 24;  // eight pixels of three bytes
constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool groupIsWhite(const std::uint8_t* p) {
    return (load64(p) & load64(p + 8) & load64(p + 16)) == kAllOnes;
}

// Byte i equals byte i + 3 for every i < 21: the eight pixels are one colour.
bool groupIsUniform(const std::uint8_t* p) {
    return load64(p) == load64(p + 3) && load64(p + 8) == load64(p + 11) &&
           load64(p + 13) == load64(p + 16);
}

bool isWhite(const std::uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

// Classifies pixels through the document's contrast curve, remembering the last colour:
// neighbouring pixels are mostly equal.
class Classifier {
public:
    explicit Classifier(const ColorSeparation& settings)
        : greenDominant_(settings.greenDominant), curve_(settings.contrast) {}

    // Inlined: a call per pixel costs as much as the classification itself.
    [[gnu::always_inline]] PixelClass operator()(const std::uint8_t* p) {
        const std::uint32_t key = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        if (key != lastKey_) {
            int r = p[0], g = p[1], b = p[2];
            if (curve_) {
                r = (*curve_)(p[0]);
                g = (*curve_)(p[1]);
                b = (*curve_)(p[2]);
            }
            last_ = greenDominant_ ? classify::greenDominant(r, g, b)
                                   : classify::redDominant(r, g, b);
            lastKey_ = key;
        }
        return last_;
    }

private:
    bool greenDominant_;
    const ContrastCurve* curve_;
    std::uint32_t lastKey_ = 0xFFFFFFFFu;  // no colour has this key
    PixelClass last_{Toner::Black, 0};
};

// Text drawn black and then painted over in red keeps its black: where the band's text
// snapshot shows a non-red pixel under a red one, the snapshot pixel is screened into the
// black plane as well. Pixels the snapshot shows white carry no text and add nothing.
class TextCheck {
public:
    TextCheck(const ColorSeparation& settings, const TextSnapshot& text)
        : active_(text.drawn && !settings.greenDominant && !text.pixels.empty()),
          snapshot_(text.pixels),
          curve_(settings.contrast) {}

    bool active() const { return active_; }

    // Whether the snapshot shows exactly the band's `bytes` at `offset`: then every red pixel
    // there is red in the snapshot too and adds no black.
    bool unchanged(std::size_t offset, const std::uint8_t* bytes, std::size_t count) const {
        return offset <= snapshot_.size() && snapshot_.size() - offset >= count &&
               std::memcmp(snapshot_.data() + offset, bytes, count) == 0;
    }

    // `offset`: the pixel's byte offset in the band.
    bool addsBlack(std::size_t offset, std::uint8_t threshold) const {
        if (offset > snapshot_.size() || snapshot_.size() - offset < 3) return false;
        const std::uint8_t* s = snapshot_.data() + offset;
        if (isWhite(s)) return false;
        int r = s[0], g = s[1], b = s[2];
        if (curve_) {
            r = (*curve_)(s[0]);
            g = (*curve_)(s[1]);
            b = (*curve_)(s[2]);
        }
        if (classify::redHue(r, g, b)) return false;
        return classify::brightness(r, g, b) <= threshold;
    }

private:
    bool active_;
    std::span<const std::uint8_t> snapshot_;
    const ContrastCurve* curve_;
};

struct Planes {
    std::uint8_t* black;
    std::uint8_t* red;
    std::size_t rowBytes;
};

// Wide band: plane row y is band row y, bit x is pixel x.
void separateWide(const ColorBand& band, const ColorSeparation& settings, const TextCheck& text,
                  const ScreenPhases& phases, const Planes& planes) {
    const screens::Matrix& bright = settings.scannedDocument ? screens::kL1 : screens::kL0;
    const screens::RowMasks& brightMasks = screens::brightnessMasks(settings.scannedDocument);
    const screens::RowMasks& colourMasks = screens::colourMasks();
    const std::size_t srcRowBytes = colorRowBytes(band.cx);
    const std::int32_t groups = band.cx / 8;
    Classifier classify(settings);

    for (std::int32_t y = 0; y < band.cy; ++y) {
        const std::uint32_t rowL = static_cast<std::uint32_t>(phases.Pl + static_cast<std::uint32_t>(y)) % 12;
        const std::uint32_t rowC = static_cast<std::uint32_t>(phases.Pc + static_cast<std::uint32_t>(y)) % 12;
        const std::size_t rowOffset = static_cast<std::size_t>(y) * srcRowBytes;
        const std::uint8_t* src = band.pixels.data() + rowOffset;
        std::uint8_t* black = planes.black + static_cast<std::size_t>(y) * planes.rowBytes;
        std::uint8_t* red = planes.red + static_cast<std::size_t>(y) * planes.rowBytes;

        // One pixel at column x; returns its black and red bits in `blackByte`/`redByte`.
        auto screenPixel = [&](std::int32_t x, std::uint8_t& blackByte, std::uint8_t& redByte)
                               __attribute__((always_inline)) {
            const std::uint8_t* p = src + static_cast<std::size_t>(x) * 3;
            if (isWhite(p)) return;
            const PixelClass c = classify(p);
            const int col = x & 15;
            const std::uint8_t bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
            if (c.toner == Toner::Black) {
                if (c.level <= bright[rowL][col]) blackByte |= bit;
                return;
            }
            if (c.level >= screens::kC[rowC][col]) redByte |= bit;
            if (text.active() &&
                text.addsBlack(rowOffset + static_cast<std::size_t>(x) * 3, bright[rowL][col])) {
                blackByte |= bit;
            }
        };

        for (std::int32_t g = 0; g < groups; ++g) {
            const std::uint8_t* p = src + static_cast<std::size_t>(g) * kGroupBytes;
            if (groupIsWhite(p)) continue;
            const unsigned shift = (g & 1) ? 0 : 8;  // which half of the 16 screen columns
            if (groupIsUniform(p)) {
                const PixelClass c = classify(p);
                if (c.toner == Toner::Black) {
                    black[g] = static_cast<std::uint8_t>(brightMasks[rowL][c.level] >> shift);
                    continue;
                }
                if (!text.active() ||
                    text.unchanged(rowOffset + static_cast<std::size_t>(g) * kGroupBytes, p, kGroupBytes)) {
                    red[g] = static_cast<std::uint8_t>(colourMasks[rowC][c.level] >> shift);
                    continue;
                }
            }
            std::uint8_t blackByte = 0, redByte = 0;
            for (std::int32_t x = g * 8; x < g * 8 + 8; ++x) screenPixel(x, blackByte, redByte);
            black[g] = blackByte;
            red[g] = redByte;
        }
        if (groups * 8 < band.cx) {
            std::uint8_t blackByte = 0, redByte = 0;
            for (std::int32_t x = groups * 8; x < band.cx; ++x) screenPixel(x, blackByte, redByte);
            black[groups] = blackByte;
            red[groups] = redByte;
        }
    }
}

// Tall band: plane row x is band column x, and band row y lands on bit cy - 1 - y. The band
// rows whose bits share a plane byte are taken together, so each plane byte is written once.
void separateTall(const ColorBand& band, const ColorSeparation& settings, const TextCheck& text,
                  const ScreenPhases& phases, const Planes& planes) {
    const screens::Matrix& bright = settings.scannedDocument ? screens::kL1 : screens::kL0;
    const std::size_t srcRowBytes = colorRowBytes(band.cx);
    const std::uint8_t* pixels = band.pixels.data();
    Classifier classify(settings);
    if (band.cy <= 0) return;

    for (std::int32_t planeByte = (band.cy - 1) / 8; planeByte >= 0; --planeByte) {
        // Band rows yFirst..yLast land on bits 8 * planeByte + 7 .. 8 * planeByte.
        const std::int32_t yLast = band.cy - 1 - planeByte * 8;
        const std::int32_t yFirst = std::max(0, yLast - 7);
        std::int32_t x = 0;
        while (x < band.cx) {
            if ((x & 7) == 0 && band.cx - x >= 8) {
                bool white = true;
                for (std::int32_t y = yFirst; y <= yLast && white; ++y) {
                    white = groupIsWhite(pixels + static_cast<std::size_t>(y) * srcRowBytes +
                                         static_cast<std::size_t>(x) * 3);
                }
                if (white) {
                    x += 8;
                    continue;
                }
            }
            const std::uint32_t colL = (phases.Ql + static_cast<std::uint32_t>(x)) % 16;
            const std::uint32_t colC = (phases.Qc + static_cast<std::uint32_t>(x)) % 16;
            std::uint32_t blackByte = 0, redByte = 0;
            for (std::int32_t y = yFirst; y <= yLast; ++y) {
                const std::size_t offset = static_cast<std::size_t>(y) * srcRowBytes + static_cast<std::size_t>(x) * 3;
                const std::uint8_t* p = pixels + offset;
                if (isWhite(p)) continue;
                const PixelClass c = classify(p);
                const std::uint32_t bit = 0x80u >> ((band.cy - 1 - y) & 7);
                const std::uint8_t thresholdL = bright[y % 12][colL];
                if (c.toner == Toner::Black) {
                    if (c.level <= thresholdL) blackByte |= bit;
                    continue;
                }
                if (c.level >= screens::kC[y % 12][colC]) redByte |= bit;
                if (text.active() && text.addsBlack(offset, thresholdL)) blackByte |= bit;
            }
            const std::size_t at = static_cast<std::size_t>(x) * planes.rowBytes + static_cast<std::size_t>(planeByte);
            planes.black[at] = static_cast<std::uint8_t>(blackByte);
            planes.red[at] = static_cast<std::uint8_t>(redByte);
            ++x;
        }
    }
}

void advance(ScreenPhases& phases, const PlaneGeometry& geometry) {
    const auto n = static_cast<std::uint32_t>(geometry.rows);
    phases.Pl += n % 12;
    phases.Pc += n % 12;
    phases.Ql += n % 16;
    phases.Qc += n % 16;
}

}  // namespace

BandStatus SaveColorBmp(const ColorBand& band, const ColorSeparation& settings,
                        const TextSnapshot& text, ScreenPhases& phases,
                        PlaneRowSink& black, PlaneRowSink& red) {
    if (band.cx < 0 || band.cy < 0) return BandStatus::BadSurface;
    const PlaneGeometry geometry = planeGeometry(band.cx, band.cy);
    const std::size_t planeBytes = geometry.rowBytes * static_cast<std::size_t>(geometry.rows);

    BandStatus status = BandStatus::Appended;
    if (!detail::holdsRows(band.pixels.size(), colorRowBytes(band.cx), band.cy)) {
        status = BandStatus::BadSurface;
    } else {
        try {
            std::vector<std::uint8_t> blackPlane(planeBytes, 0);
            std::vector<std::uint8_t> redPlane(planeBytes, 0);
            const Planes planes{blackPlane.data(), redPlane.data(), geometry.rowBytes};
            const TextCheck textCheck(settings, text);
            if (geometry.wide) {
                separateWide(band, settings, textCheck, phases, planes);
            } else {
                separateTall(band, settings, textCheck, phases, planes);
            }
            if (planeBytes > 0) {
                red.appendRows(redPlane.data(), planeBytes);
                black.appendRows(blackPlane.data(), planeBytes);
            }
            advance(phases, geometry);
            return status;
        } catch (const std::bad_alloc&) {
            status = BandStatus::OutOfMemory;
        }
    }
    detail::appendBlankRows(red, planeBytes);
    detail::appendBlankRows(black, planeBytes);
    advance(phases, geometry);
    return status;
}

}  // namespace kvx::render
