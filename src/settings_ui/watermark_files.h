// The watermark bitmap files: the watermark text drawn once per paper size into a 1-bit
// bitmap of the whole page, in the program folder, for the render plug-in to merge into
// pages. Also the tone curve that lightens the watermark colour by its intensity.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/oemdev_layout.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/text.h"

namespace kvx::settings_ui {

struct WatermarkSheet {
    const char* fileName;
    int width;
    int height;
    int anchorX;  // the text's top centre on the canvas, y from the top
    int anchorY;
};
// In the order the files are written.
extern const std::array<WatermarkSheet, 8> kWatermarkSheets;

// Threshold for row r mod 4, column c mod 4 of the file image.
extern const std::uint8_t kWatermarkDither[4][4];

inline constexpr std::size_t kWatermarkHeaderSize = 62;

// The tone curve for brightness step `a` and contrast step `b`.
std::array<std::uint8_t, 256> toneCurve(int a, int b);
// The colour drawn for `color` at `intensity`: lightened by the curve below 100.
platform::gdi::COLORREF watermarkInk(platform::gdi::COLORREF color, int intensity);

// The logical font of the files for the record's text settings.
platform::gdi::LogFont watermarkFileFont(const OverlaySettings& watermark);
// The record's text and face name, up to their terminating NUL.
std::u16string watermarkText(const OverlaySettings& watermark);
std::u16string watermarkFaceName(const OverlaySettings& watermark);

// The canvas of one sheet: white, with the text drawn at the sheet's anchor.
platform::gdi::Dib24 drawWatermarkCanvas(const OverlaySettings& watermark, const WatermarkSheet& sheet);
// The file's pixel rows (in file order) for a canvas: turned by 180 degrees, dithered to 1 bit.
std::vector<std::uint8_t> watermarkPixels(const platform::gdi::Dib24& canvas);
// The same pixels as watermarkPixels(drawWatermarkCanvas(watermark, sheet)), drawn with
// `font` (watermarkFileFont of the record) on a canvas that holds only what the text reaches:
// a page of white costs nothing to draw or to dither.
std::vector<std::uint8_t> watermarkFilePixels(const OverlaySettings& watermark, const platform::gdi::Font& font,
                                              const WatermarkSheet& sheet);
// Header, colour table and pixels of a file of `width` x `height`.
std::vector<std::uint8_t> watermarkFileBytes(int width, int height, std::span<const std::uint8_t> pixels);

// Writes `bytes` as the file at `windowsPath` so that a reader sees the old file or the new
// one, never a part: written beside it under another name, then renamed over it.
bool replaceFile(std::string_view windowsPath, std::span<const std::uint8_t> bytes);

// Writes all eight files of the program folder in order; a file that cannot be written is
// skipped. The number written.
int WriteWaterMarkFiles(const OverlaySettings& watermark);

}  // namespace kvx::settings_ui
