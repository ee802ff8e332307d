// Two-colour separation and halftoning of rendered pages.
//
// Colour bands (24 bits per pixel) are split into a black and a red toner plane with fixed
// 12 x 16 threshold screens; monochrome bands (1 bit per pixel) are re-arranged into the
// black plane and optionally darkened; pages rendered without banding are darkened in place.
//
// Everything here is pure: it reads the pixel buffers it is given and hands finished plane
// rows to a sink. It knows nothing of PDEVs, surfaces or files, so the page path decides where
// the rows go (the temporary plane files) and where the per-page state lives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "render/raster/raster.h"

namespace kvx::render {

// Receives the rows of one toner plane (a bit 1 is toner, rows padded to 32-bit multiples).
// The page path implements it over the temporary plane file of the page being banded.
class PlaneRowSink {
public:
    virtual ~PlaneRowSink() = default;

    // Appends `bytes` bytes to the plane. One band arrives in one call, except that a band
    // whose buffers could not be allocated arrives as blank rows in several calls; the sink
    // only ever appends. Returns false when the bytes could not be stored: that band's rows
    // are lost, and the page job fails the page.
    virtual bool appendRows(const std::uint8_t* rows, std::size_t bytes) = 0;
};

// ---------------------------------------------------------------------------------------------
// Contrast

// The contrast exponent of a document from the `ContrastValue` text (UTF-16, up to its
// terminator). Only the texts the settings dialog offers are understood ("0.0" to "3.0" in
// steps of 0.1, and "1", "2", "3"); anything else means 1.0.
double contrastExponent(std::u16string_view contrastValue);

// The contrast curve of one document: v -> trunc(255 * (v / 255)^exponent), tabulated once
// so the pixel loops stay in integers.
class ContrastCurve {
public:
    explicit ContrastCurve(double exponent);

    double exponent() const { return exponent_; }
    std::uint8_t operator()(std::uint8_t v) const { return table_[v]; }
    const std::array<std::uint8_t, 256>& table() const { return table_; }

private:
    double exponent_;
    std::array<std::uint8_t, 256> table_{};
};

// ---------------------------------------------------------------------------------------------
// Band geometry

// A band is wide when it is wider than tall. A wide band's plane rows are the band's rows; a
// tall band's plane rows are its columns (the plane is the band turned).
struct PlaneGeometry {
    bool wide;
    std::int32_t width;        // pixels per plane row
    std::int32_t rows;         // plane rows the band produces
    std::size_t rowBytes;      // bytes per plane row: width rounded up to 32 bits
};

PlaneGeometry planeGeometry(std::int32_t cx, std::int32_t cy);

// Bytes per row of a 24-bit band surface of `width` pixels.
constexpr std::size_t colorRowBytes(std::int32_t width) {
    return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
}

enum class BandStatus {
    Appended,      // both planes (or the black plane) received the band's rows
    BadSurface,    // negative size: nothing appended; pixel buffer too small: blank rows appended
    OutOfMemory,   // work buffers unavailable: the band was appended as blank rows
};

// ---------------------------------------------------------------------------------------------
// Colour bands

// Row and column phases of the brightness (l) and colour (c) screens. They restart at 0 when
// banding of a page starts and run on from band to band, so the screens are seamless across
// band boundaries.
struct ScreenPhases {
    std::uint32_t Pl = 0;
    std::uint32_t Pc = 0;
    std::uint32_t Ql = 0;
    std::uint32_t Qc = 0;

    void reset() { *this = ScreenPhases{}; }
};

// One 24-bit band: bytes red, green, blue per pixel, rows of colorRowBytes(cx) bytes.
struct ColorBand {
    std::span<const std::uint8_t> pixels;
    std::int32_t cx = 0;
    std::int32_t cy = 0;
};

struct ColorSeparation {
    bool scannedDocument = false;             // `ChangeStyle` non-zero: the scanned brightness screen
    bool greenDominant = false;               // `ColorMode` non-zero: green, not red, goes to the red toner
    const ContrastCurve* contrast = nullptr;  // the document's curve when `ContrastOn`, else null
};

// Copy of the band taken after the last text output into it (`TextBandCopy`, `TextDrawn`).
// Pixels beyond the copy (it is limited in size) are treated as having no text snapshot.
struct TextSnapshot {
    std::span<const std::uint8_t> pixels;
    bool drawn = false;
};

// Separates one colour band and appends its black rows to `black` and its red rows to `red`,
// then advances the screen phases. The caller clears its `TextDrawn` flag afterwards: the
// snapshot belongs to this band only.
BandStatus SaveColorBmp(const ColorBand& band, const ColorSeparation& settings,
                        const TextSnapshot& text, ScreenPhases& phases,
                        PlaneRowSink& black, PlaneRowSink& red);

// ---------------------------------------------------------------------------------------------
// Monochrome bands and pages

// One 1-bit band or page: first pixel in the most significant bit, rows of rasterStride(cx)
// bytes, a bit 1 is white.
struct MonoBand {
    std::span<const std::uint8_t> pixels;
    std::int32_t cx = 0;
    std::int32_t cy = 0;
};

struct MonoPage {
    std::span<std::uint8_t> pixels;
    std::int32_t cx = 0;
    std::int32_t cy = 0;
};

// Re-arranges one monochrome band into black-plane rows (wide bands mirrored left to right,
// tall bands turned), darkens thin lines per `brightness` (0 light, 1 normal, 2 dark; other
// values as 0) and appends the rows (a bit 1 is toner) to `black`. Bits beyond the plane's
// width carry no toner. A tall band's rows are padded to 32 bits like every plane row, so the
// plane file stays consistent with a header of width cy whatever the band's height.
BandStatus SaveColorBmp(const MonoBand& band, int brightness, PlaneRowSink& black);

// The darkening of a page rendered without banding: darkens thin lines per `brightness`
// (1 normal, 2 dark; 0 and other values do not darken), then mirrors every row left to
// right. The page keeps its polarity (a bit 1 is white); bits beyond cx are left white.
// Returns false, changing nothing, when the buffer is too small for the page.
bool darkenPage(const MonoPage& page, int brightness);

}  // namespace kvx::render
