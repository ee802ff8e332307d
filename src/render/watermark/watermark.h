// The watermark merge: the settings UI leaves one 1-bit bitmap of the whole page per paper
// size in the program folder; pages that take the watermark get that file's marks merged
// into their black plane, byte for byte against the page raster (the file's rows are
// written with the raster's stride, row order and orientation). The file is only read.
//
// A missing file leaves the page without the watermark; a short file merges only the bytes
// it holds. The page itself always goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/oemdev_layout.h"

namespace kvx::render {

// Pixel data of a watermark file starts after the file header, the information header and
// the two-entry colour table.
inline constexpr std::size_t kWatermarkPixelOffset = 14 + 40 + 8;
static_assert(kWatermarkPixelOffset == 62);

// "WaterMarkA4.bmp" … by the public device mode's paper form code; A4 for any other code.
std::string_view watermarkFileName(int paperFormCode);
// The file's Windows path in the program folder.
std::string watermarkPath(int paperFormCode);

// Whether a page takes the watermark: it is printing, on the first page of the document or
// on every page (`firstonly` not 1), and placed over the page (`placement` 0).
bool pageTakesWatermark(const OverlaySettings& watermark, std::uint16_t pagesFinished);
// The band paths merge at 600 dpi only.
bool bandedPageTakesWatermark(const OverlaySettings& watermark, int printQuality, std::uint16_t pagesFinished);

enum class MergeRule {
    AndNot,  // the page path: bit 1 is white, so a mark clears it
    Or,      // the band paths: bit 1 is toner, so a mark sets it
};

struct MergeOutcome {
    bool opened = false;
    std::size_t bytesMerged = 0;  // page bytes that met a file byte
};

// Reads up to `pageBytes.size()` pixel bytes of the file at `windowsPath` and merges them
// into `pageBytes` by `rule`. Page bytes the file does not reach stay as they are.
MergeOutcome mergeWatermarkFile(std::string_view windowsPath, std::span<std::uint8_t> pageBytes, MergeRule rule);

}  // namespace kvx::render
