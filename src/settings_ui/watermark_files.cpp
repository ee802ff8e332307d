/*
 * Renders the watermark text once per paper sheet and stores each result as a 1-bit bottom-up BMP
 * in the program folder. WriteWaterMarkFiles builds one font, then for each entry of
 * kWatermarkSheets draws the text on a sparse TiledCanvas, dithers the touched pixels through
 * kWatermarkDither into packed rows, wraps them in a 62-byte header and swaps the file in with
 * replaceFile. The ink comes from watermarkInk, which lightens the colour through toneCurve as
 * intensity drops below 100. drawWatermarkCanvas with watermarkPixels gives the same rows from a
 * full 24-bit canvas.
 */
#include "settings_ui/watermark_files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/shared_state.h"
#include "platform/fs/paths.h"
#include "settings_ui/ui_state.h"

namespace kvx::settings_ui {

using namespace platform::gdi;

// Each entry gives the file name, the page size in pixels and the top-centre anchor of the text;
// WriteWaterMarkFiles writes them in this order.
const std::array<WatermarkSheet, 8> kWatermarkSheets{{
    {"WaterMarkA4.bmp", 4960, 7072, 2386, 3436},
    {"WaterMarkB5.bmp", 4288, 6136, 2000, 2800},
    {"WaterMark16K.bmp", 4576, 6384, 2200, 3000},
    {"WaterMarkA5.bmp", 3488, 4960, 1600, 2266},
    {"WaterMark32K.bmp", 3168, 4576, 1480, 2180},
    {"WaterMarkA6.bmp", 2464, 3488, 1200, 1700},
    {"WaterMarkB6.bmp", 3008, 4288, 1400, 2000},
    {"WaterMarkLETTER.bmp", 5088, 6592, 2500, 3300},
}};

// Indexed [file row % 4][file column % 4]; a pixel turns black when its luminance is at or below
// its cell.
const std::uint8_t kWatermarkDither[4][4] = {
    {56, 168, 104, 40},
    {120, 200, 248, 184},
    {152, 216, 232, 136},
    {8, 72, 88, 24},
};

// Matches a straight staircase (source, 256 per level) against one whose step widths run linearly
// from low to mid over levels 0 to 127 and from mid to high over 128 to 255. Since low + 2*mid +
// high is always 1024, both end near 65536. With a = b = 0 every width is 256 and the curve is the
// identity.
std::array<std::uint8_t, 256> toneCurve(int a, int b) {
    std::array<std::int32_t, 256> source{};
    for (int i = 0; i < 256; ++i) source[i] = 256 * (i + 1);
    const std::int32_t t = a * 640000 / 100000;
    const std::int32_t u = b * 1280000 / 100000;
    // Example a = 0, b = 50: u = 640, so low = -384, mid = 256, high = 896; target stays below
    // zero up to level 127, and every lower level maps to 127 or higher, which lightens the ink.
    const std::int32_t low = 256 + t - u, mid = 256 - t, high = 256 + t + u;

    std::array<std::int32_t, 256> target{};
    std::int32_t running = 0;
    const std::int32_t slope1 = (mid - low) * 100 / 128, half1 = slope1 / 2;
    // running accumulates the widths in hundredths; half1 makes each step use its midpoint width,
    // slope1 * (i + 0.5).
    for (int i = 0; i < 128; ++i) target[i] = running += slope1 * i + half1 + low * 100;
    const std::int32_t slope2 = (high - mid) * 100 / 128, half2 = slope2 / 2;
    for (int i = 128; i < 256; ++i) target[i] = running += slope2 * (i - 128) + half2 + mid * 100;
    // Truncates toward zero, which also applies to the negative tops a large b produces.
    for (std::int32_t& d : target) d /= 100;

    std::array<std::uint8_t, 256> curve{};
    int carried = 0;
    // Lower half: the first step top above source[j], or the one below when nearer, ties going to
    // the upper one; with no match, carried keeps the previous level.
    for (int j = 0; j < 128; ++j) {
        for (int k = 0; k < 256; ++k) {
            if (source[j] < target[k]) {
                carried = (k == 0 || target[k] - source[j] <= source[j] - target[k - 1]) ? k : k - 1;
                break;
            }
        }
        curve[j] = static_cast<std::uint8_t>(carried);
    }
    // Upper half mirrors this from the top: the last top below source[j], or the one above when
    // nearer, ties going to the lower one.
    for (int j = 128; j < 256; ++j) {
        for (int k = 255; k >= 0; --k) {
            if (target[k] < source[j]) {
                carried = (k == 255 || source[j] - target[k] <= target[k + 1] - source[j]) ? k : k + 1;
                break;
            }
        }
        curve[j] = static_cast<std::uint8_t>(carried);
    }
    return curve;
}

// Intensity 100 or more keeps the colour; below it, contrast step 100 - intensity lightens each
// channel, so intensity 0 uses b = 100.
COLORREF watermarkInk(COLORREF color, int intensity) {
    if (intensity >= 100) return color;
    const std::array<std::uint8_t, 256> curve = toneCurve(0, 100 - intensity);
    return rgb(curve[redOf(color)], curve[greenOf(color)], curve[blueOf(color)]);
}

namespace {
template <std::size_t N>
std::u16string upToNul(const char16_t (&field)[N], std::size_t most = N) {
    // Stops at the first NUL within min(most, N) units, or at that limit when there is none.
    const char16_t* end = std::find(field, field + std::min(most, N), u'\0');
    return std::u16string(field, end);
}
}  // namespace

std::u16string watermarkText(const OverlaySettings& watermark) { return upToNul(watermark.text); }
std::u16string watermarkFaceName(const OverlaySettings& watermark) { return upToNul(watermark.fontname, 31); }

LogFont watermarkFileFont(const OverlaySettings& watermark) {
    LogFont font;
    // fontsize 40 gives 40 * 5 / 2 + 210 = 310 high and, from the next line, 155 wide.
    font.height = ((watermark.fontsize * 5) >> 1) + 210;
    font.width = font.height / 2;
    // Escapement is in tenths of a degree, so angle 45 gives 450.
    font.escapement = watermark.angle * 10;
    font.orientation = 0;
    font.weight = watermark.bold != 0 ? FW_BOLD : FW_NORMAL;
    font.italic = watermark.italic != 0;
    font.underline = watermark.underline != 0;
    font.strikeout = watermark.strikeout != 0;
    font.charSet = 1;  // DEFAULT_CHARSET
    font.faceName = watermarkFaceName(watermark);
    return font;
}

Dib24 drawWatermarkCanvas(const OverlaySettings& watermark, const WatermarkSheet& sheet) {
    Dib24 canvas(sheet.width, sheet.height);
    canvas.fill(kWhite);
    const Font font(watermarkFileFont(watermark));
    // Opaque mode paints the text cell white, the same as the page, so the cell leaves no mark.
    const TextStyle style{watermarkInk(watermark.fontcolor, watermark.intensity), kWhite, BackgroundMode::Opaque,
                          TA_CENTER | TA_TOP};
    font.draw(canvas, sheet.anchorX, sheet.anchorY, watermarkText(watermark), style);
    return canvas;
}

std::vector<std::uint8_t> watermarkPixels(const Dib24& canvas) {
    const int width = canvas.width(), height = canvas.height();
    // Padding bits past the width stay 0.
    const std::size_t stride = platform::dibStride(static_cast<std::size_t>(width), 1);
    std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(height), 0);
    const std::size_t canvasRowBytes = static_cast<std::size_t>(width) * 3;
    const std::vector<std::uint8_t> whiteRow(canvasRowBytes, 0xFF);
    // Stored row s holds file-image row y = H - 1 - s, which is canvas row s read right to left.
    for (int stored = 0; stored < height; ++stored) {
        const std::uint8_t* source = canvas.row(stored);
        // A white row only ever gives white bits.
        if (std::memcmp(source, whiteRow.data(), canvasRowBytes) == 0) continue;
        // The threshold row follows the file-image row, so both pixel functions dither each pixel
        // alike.
        const std::uint8_t* thresholds = kWatermarkDither[(height - 1 - stored) % 4];
        std::uint8_t* out = pixels.data() + static_cast<std::size_t>(stored) * stride;
        for (int x = 0; x < width; ++x) {
            // File column x reads canvas column width - 1 - x, mirroring the row.
            const std::uint8_t* bgr = source + static_cast<std::size_t>(width - 1 - x) * 3;
            // The weights sum to 1024, so pure white gives 255 and pure black 0.
            const unsigned luminance = (306u * bgr[2] + 601u * bgr[1] + 117u * bgr[0]) >> 10;
            // A set bit selects colour-table entry 1; the leftmost pixel of a byte is its high
            // bit.
            if (luminance <= thresholds[x % 4]) out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
        }
    }
    return pixels;
}

namespace {

// A white canvas of a whole sheet that keeps only the squares the drawing reaches: a page of
// white costs nothing to hold, to draw or to dither. Pixels blend as on the section.
class TiledCanvas final : public DrawTarget {
public:
    // A touched tile holds 64 * 64 * 3 = 12288 bytes.
    static constexpr int kSide = 64;

    // All tiles start empty; the A4 sheet, 4960 x 7072, gives 78 columns by 111 rows, 8658 slots.
    TiledCanvas(int width, int height)
        : width_(width), height_(height), across_((width + kSide - 1) / kSide),
          tiles_(static_cast<std::size_t>(across_) * static_cast<std::size_t>((height + kSide - 1) / kSide)) {}

    int width() const override { return width_; }
    int height() const override { return height_; }

    // Splits the run at tile edges: x = 60, length 10 blends 4 pixels in tile column 0, then 6 in
    // column 1, all on row y, bytes blue-green-red.
    void blendRun(int x, int y, int length, std::uint8_t coverage, COLORREF color) override {
        while (length > 0) {
            const int inTile = std::min(length, kSide - x % kSide);
            std::uint8_t* p = tile(x / kSide, y / kSide) + (static_cast<std::size_t>(y % kSide) * kSide + x % kSide) * 3;
            for (int i = 0; i < inTile; ++i, p += 3) {
                p[0] = blendChannel(p[0], blueOf(color), coverage);
                p[1] = blendChannel(p[1], greenOf(color), coverage);
                p[2] = blendChannel(p[2], redOf(color), coverage);
            }
            x += inTile;
            length -= inTile;
        }
    }

    // Calls `visit`(x, y, blue-green-red bytes) for every pixel of the squares drawn into.
    template <typename Visit>
    void forEachDrawnPixel(Visit visit) const {
        for (std::size_t index = 0; index < tiles_.size(); ++index) {
            if (tiles_[index].empty()) continue;
            const int left = static_cast<int>(index % static_cast<std::size_t>(across_)) * kSide;
            const int top = static_cast<int>(index / static_cast<std::size_t>(across_)) * kSide;
            // Edge tiles are clipped at width_ and height_, so pixels past the sheet are never
            // visited.
            for (int row = 0; row < kSide && top + row < height_; ++row) {
                const std::uint8_t* bgr = tiles_[index].data() + static_cast<std::size_t>(row) * kSide * 3;
                for (int column = 0; column < kSide && left + column < width_; ++column, bgr += 3) visit(left + column, top + row, bgr);
            }
        }
    }

private:
    // Allocates a tile as white on first touch; since it is assigned only while empty, later calls
    // return the same buffer.
    std::uint8_t* tile(int column, int row) {
        std::vector<std::uint8_t>& square = tiles_[static_cast<std::size_t>(row) * static_cast<std::size_t>(across_) + static_cast<std::size_t>(column)];
        if (square.empty()) square.assign(static_cast<std::size_t>(kSide) * kSide * 3, 0xFF);
        return square.data();
    }

    int width_;
    int height_;
    int across_;
    // One vector per tile, row-major; an empty vector is an untouched white tile.
    std::vector<std::vector<std::uint8_t>> tiles_;
};

}  // namespace

std::vector<std::uint8_t> watermarkFilePixels(const OverlaySettings& watermark, const Font& font,
                                              const WatermarkSheet& sheet) {
    const int width = sheet.width, height = sheet.height;
    const std::size_t stride = platform::dibStride(static_cast<std::size_t>(width), 1);
    std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(height), 0);
    TiledCanvas canvas(width, height);
    const TextStyle style{watermarkInk(watermark.fontcolor, watermark.intensity), kWhite, BackgroundMode::Opaque,
                          TA_CENTER | TA_TOP};
    font.draw(canvas, sheet.anchorX, sheet.anchorY, watermarkText(watermark), style);

    // Canvas row r is stored row r of the file (the file turns the canvas by 180 degrees and
    // stores its rows bottom first); canvas column c is file column width - 1 - c. White
    // always dithers to 0, so only the squares drawn into are looked at.
    canvas.forEachDrawnPixel([&](int column, int row, const std::uint8_t* bgr) {
        // The AND of the three bytes is 0xFF only for pure white, which never sets a bit.
        if ((bgr[0] & bgr[1] & bgr[2]) == 0xFF) return;
        const int x = width - 1 - column;
        const unsigned luminance = (306u * bgr[2] + 601u * bgr[1] + 117u * bgr[0]) >> 10;
        // Same threshold row as watermarkPixels, where stored row s uses height - 1 - s.
        if (luminance <= kWatermarkDither[(height - 1 - row) % 4][x % 4]) {
            std::uint8_t& out = pixels[static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(x / 8)];
            out = static_cast<std::uint8_t>(out | (0x80 >> (x % 8)));
        }
    });
    return pixels;
}

namespace {
// Writes the low `size` bytes of value, least significant first, as BMP fields are stored.
void putLe(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
}  // namespace

std::vector<std::uint8_t> watermarkFileBytes(int width, int height, std::span<const std::uint8_t> pixels) {
    // Sized once for header and rows: growing a 62-byte vector by the rows trips GCC 12's
    // array-bounds check in optimised builds.
    std::vector<std::uint8_t> bytes(kWatermarkHeaderSize + pixels.size(), 0);
    // File signature, then total size at offset 2 and pixel offset at 10.
    putLe(bytes, 0, 0x4D42, 2);
    putLe(bytes, 2, static_cast<std::uint32_t>(kWatermarkHeaderSize + pixels.size()), 4);
    putLe(bytes, 10, kWatermarkHeaderSize, 4);
    // A 40-byte info header; the positive height makes rows bottom-up.
    putLe(bytes, 14, 40, 4);
    putLe(bytes, 18, static_cast<std::uint32_t>(width), 4);
    putLe(bytes, 22, static_cast<std::uint32_t>(height), 4);
    // One plane, 1 bit per pixel.
    putLe(bytes, 26, 1, 2);
    putLe(bytes, 28, 1, 2);
    // Compression, image size, resolutions and colour counts stay 0.
    putLe(bytes, 54, 0x00FFFFFF, 4);
    putLe(bytes, 58, 0x00000000, 4);
    // The caller must pass height rows of the 1-bit stride, or the stored size disagrees with the
    // rows.
    std::copy(pixels.begin(), pixels.end(), bytes.begin() + kWatermarkHeaderSize);
    return bytes;
}

bool replaceFile(std::string_view windowsPath, std::span<const std::uint8_t> bytes) {
    // Bytes go to target plus ".new" first, so a failed write leaves the old file untouched.
    const std::filesystem::path target = platform::hostPath(windowsPath);
    std::filesystem::path aside = target;
    aside += ".new";
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        // A failed write or flush drops the partial file; the removal's own error is ignored.
        if (!out) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(aside, ignored);
            return false;
        }
    }
    std::error_code error;
    // rename replaces an existing file at target in one step.
    std::filesystem::rename(aside, target, error);
    if (error) {
        // Reuses error for the cleanup; its outcome does not change the false result.
        std::filesystem::remove(aside, error);
        return false;
    }
    return true;
}

int WriteWaterMarkFiles(const OverlaySettings& watermark) {
    int written = 0;
    // Without the program folder no file can be written: spare the drawing.
    std::error_code error;
    // With an error code, is_directory reports false instead of throwing when the folder cannot be
    // checked.
    if (!std::filesystem::is_directory(platform::hostPath(state::programFolder()), error)) {
        kTrace.error("watermark files: no program folder\r\n");
        return written;
    }
    // Built once and shared by all eight sheets.
    const Font font(watermarkFileFont(watermark));
    for (const WatermarkSheet& sheet : kWatermarkSheets) {
        const std::vector<std::uint8_t> bytes =
            watermarkFileBytes(sheet.width, sheet.height, watermarkFilePixels(watermark, font, sheet));
        const std::string path = platform::joinWindowsPath(state::programFolder(), sheet.fileName);
        // A failed sheet is logged and the loop goes on, so the result ranges from 0 to 8.
        if (replaceFile(path, bytes)) ++written;
        else kTrace.error("watermark file %s not written\r\n", sheet.fileName);
    }
    return written;
}

}  // namespace kvx::settings_ui
