// The watermark bitmap files: tone curve, font, dithering to 1 bit against a per-pixel
// reference, the eight files of the program folder read back as another program would, and
// the replacement that never shows a reader half a file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

#include "common/oemdev.h"
#include "common/shared_state.h"
#include "platform/fs/paths.h"
#include "settings_ui/watermark_files.h"
#include "support/hex_dump.h"
#include "support/ink_shape.h"
#include "support/temp_machine_root.h"

namespace kvx::settings_ui {
namespace {

using namespace platform::gdi;

void setText(char16_t* field, std::size_t capacity, std::u16string_view text) {
    std::fill(field, field + capacity, u'\0');
    std::copy_n(text.begin(), std::min(text.size(), capacity - 1), field);
}

OverlaySettings defaultWatermark() {
    OverlaySettings w{};
    w.intensity = 50;
    setText(w.text, std::size(w.text), u"Confidential");
    setText(w.fontname, std::size(w.fontname), u"Arial");
    w.fontsize = 72;
    w.fontcolor = 0x808080;
    w.angle = 55;
    return w;
}

OverlaySettings editedWatermark() {
    OverlaySettings w = defaultWatermark();
    setText(w.text, std::size(w.text), u"机密 Draft");
    w.fontsize = 96;
    w.angle = 30;
    w.bold = 1;
    return w;
}

TEST(ToneCurve, MatchesTheReferencePoints) {
    struct Point {
        int intensity, index, value;
    };
    const Point points[] = {{50, 0, 153}, {50, 64, 188}, {50, 128, 214}, {50, 192, 236}, {50, 255, 255},
                            {0, 0, 204},  {0, 128, 232}, {99, 0, 0},     {99, 128, 131}};
    for (const Point& p : points) {
        EXPECT_EQ(toneCurve(0, 100 - p.intensity)[p.index], p.value) << "intensity " << p.intensity << " C[" << p.index << "]";
    }
}

TEST(ToneCurve, LightensTheInkBelowFullIntensity) {
    EXPECT_EQ(watermarkInk(0x808080, 50), 0xD6D6D6u);
    EXPECT_EQ(watermarkInk(0x000000, 0), 0xCCCCCCu);
    EXPECT_EQ(watermarkInk(0x123456, 100), 0x123456u);
    // Each channel goes through the curve on its own.
    const auto curve = toneCurve(0, 70);
    EXPECT_EQ(watermarkInk(rgb(10, 100, 200), 30), rgb(curve[10], curve[100], curve[200]));
}

TEST(WatermarkFont, FollowsTheRecord) {
    OverlaySettings w = defaultWatermark();
    LogFont font = watermarkFileFont(w);
    EXPECT_EQ(font.height, 390);
    EXPECT_EQ(font.width, 195);
    EXPECT_EQ(font.escapement, 550);
    EXPECT_EQ(font.weight, FW_NORMAL);
    EXPECT_EQ(font.faceName, u"Arial");
    w.fontsize = 5;
    w.bold = w.italic = w.underline = w.strikeout = 1;
    w.angle = 359;
    font = watermarkFileFont(w);
    EXPECT_EQ(font.height, 222);
    EXPECT_EQ(font.width, 111);
    EXPECT_EQ(font.escapement, 3590);
    EXPECT_EQ(font.weight, FW_BOLD);
    EXPECT_TRUE(font.italic && font.underline && font.strikeout);
}

// Straight from the rule: file row y (0 = top of the file image) and column x take the canvas
// pixel at (W-1-x, H-1-y); rows are stored bottom row first.
std::vector<std::uint8_t> referencePixels(const Dib24& canvas) {
    const int w = canvas.width(), h = canvas.height();
    const std::size_t stride = ((w + 31) / 32) * 4;
    std::vector<std::uint8_t> out(stride * h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const COLORREF c = canvas.pixel(w - 1 - x, h - 1 - y);
            const int luminance = (306 * int(redOf(c)) + 601 * int(greenOf(c)) + 117 * int(blueOf(c))) >> 10;
            const bool black = !(luminance > kWatermarkDither[y % 4][x % 4]);
            const int storedRow = h - 1 - y;
            if (black) out[storedRow * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return out;
}

TEST(WatermarkPixels, AgreeWithThePerPixelRuleOnRandomAndPlainCanvases) {
    std::mt19937 random(520);
    for (auto [w, h] : {std::pair{32, 8}, {64, 5}, {37, 13}, {96, 4}}) {
        Dib24 canvas(w, h);
        canvas.fill(kWhite);
        for (int y = 0; y < h; ++y) {
            if (y == 1) continue;  // one white row among the others
            for (int x = 0; x < w; ++x) canvas.setPixel(x, y, random() & 0xFFFFFF);
        }
        EXPECT_EQ(watermarkPixels(canvas), referencePixels(canvas)) << w << "x" << h;
    }
    Dib24 white(64, 8), black(64, 8);
    white.fill(kWhite);
    black.fill(kBlack);
    const auto whiteBits = watermarkPixels(white), blackBits = watermarkPixels(black);
    EXPECT_TRUE(std::all_of(whiteBits.begin(), whiteBits.end(), [](auto b) { return b == 0x00; }));
    EXPECT_TRUE(std::all_of(blackBits.begin(), blackBits.end(), [](auto b) { return b == 0xFF; }));
}

// The files are drawn on a canvas that keeps only what the text reaches; what comes out is the
// whole-page canvas of the definition, bit for bit, whatever the text's turn, style and size
// (a size that runs off the sheet included).
TEST(WatermarkPixels, TheTextRegionGivesTheWholePageBits) {
    struct Case {
        const char* name;
        std::u16string_view text;
        int size, angle;
        bool bold, italic, underline, strikeout;
        int intensity;
    };
    const Case cases[] = {
        {"default", u"Confidential", 72, 55, false, false, false, false, 50},
        {"flat", u"Confidential", 72, 0, false, false, false, false, 50},
        {"upside down, every style", u"Draft", 40, 180, true, true, true, true, 100},
        {"steep Chinese", u"机密 Draft", 96, 270, true, false, false, false, 80},
        {"smallest, almost flat", u"A", 5, 359, false, true, false, false, 0},
        {"off the sheet", u"机密文件机密文件机密文件 Confidential", 150, 30, false, false, true, false, 50},
    };
    // The smaller sheets keep the whole-page canvases quick; the anchors differ on each.
    const WatermarkSheet& a6 = kWatermarkSheets[5];
    const WatermarkSheet& b6 = kWatermarkSheets[6];
    for (const Case& c : cases) {
        OverlaySettings w = defaultWatermark();
        setText(w.text, std::size(w.text), c.text);
        w.fontsize = static_cast<std::int16_t>(c.size);
        w.angle = static_cast<std::int16_t>(c.angle);
        w.bold = c.bold;
        w.italic = c.italic;
        w.underline = c.underline;
        w.strikeout = c.strikeout;
        w.intensity = static_cast<std::int16_t>(c.intensity);
        const Font font(watermarkFileFont(w));
        for (const WatermarkSheet* sheet : {&a6, &b6}) {
            SCOPED_TRACE(std::string(c.name) + " on " + sheet->fileName);
            const std::vector<std::uint8_t> whole = watermarkPixels(drawWatermarkCanvas(w, *sheet));
            const std::vector<std::uint8_t> region = watermarkFilePixels(w, font, *sheet);
            ASSERT_EQ(region.size(), whole.size());
            EXPECT_GT(std::count_if(whole.begin(), whole.end(), [](auto b) { return b != 0; }), 10);
            const auto differ = std::mismatch(whole.begin(), whole.end(), region.begin());
            EXPECT_TRUE(differ.first == whole.end()) << "first difference at byte " << (differ.first - whole.begin());
        }
    }
}

// A file read back as another program reads it: header fields by offset, pixels as stored.
struct ReadBack {
    std::string bytes;
    std::uint32_t le(std::size_t offset, int size) const {
        std::uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[offset + i]);
        return v;
    }
    // Whether the canvas pixel (cx, cy) (before the 180-degree turn) came out black.
    bool canvasInk(int width, int height, int cx, int cy) const {
        const std::size_t stride = width / 8;
        const int x = width - 1 - cx, storedRow = cy;  // file-image row H-1-cy is stored at cy
        (void)height;
        return (static_cast<unsigned char>(bytes[62 + storedRow * stride + x / 8]) >> (7 - x % 8)) & 1;
    }
};

std::string expectedHeader(const WatermarkSheet& sheet) {
    std::string h(62, '\0');
    auto put = [&](std::size_t at, std::uint32_t v, int size) {
        for (int i = 0; i < size; ++i) h[at + i] = static_cast<char>(v >> (8 * i));
    };
    const std::uint32_t image = sheet.width / 8 * sheet.height;
    put(0, 0x4D42, 2);
    put(2, 62 + image, 4);
    put(10, 62, 4);
    put(14, 40, 4);
    put(18, sheet.width, 4);
    put(22, sheet.height, 4);
    put(26, 1, 2);
    put(28, 1, 2);
    put(54, 0x00FFFFFF, 4);
    return h;
}

class WatermarkFiles : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(root.host(state::programFolder())); }
    std::string path(const WatermarkSheet& sheet) const {
        return platform::joinWindowsPath(state::programFolder(), sheet.fileName);
    }
    test::TempMachineRoot root;
};

TEST_F(WatermarkFiles, EditedTextGivesEightFilesWithTheTextTurnedAroundEachAnchor) {
    const OverlaySettings w = editedWatermark();
    ASSERT_EQ(WriteWaterMarkFiles(w), 8);
    const double angle = 30 * std::numbers::pi / 180;
    for (const WatermarkSheet& sheet : kWatermarkSheets) {
        SCOPED_TRACE(sheet.fileName);
        const ReadBack file{root.readHostFile(path(sheet))};
        ASSERT_EQ(file.bytes.size(), 62u + sheet.width / 8 * sheet.height);
        EXPECT_EQ(file.bytes.substr(0, 62), expectedHeader(sheet)) << test::hexDump(file.bytes.substr(0, 62));
        EXPECT_FALSE(std::filesystem::exists(root.host(path(sheet) + ".new")));

        // Only the region around the anchor is searched; the rest of the page must be blank.
        const int reach = 1400;
        const int left = std::max(0, sheet.anchorX - reach), top = std::max(0, sheet.anchorY - reach);
        const int right = std::min(sheet.width, sheet.anchorX + reach), bottom = std::min(sheet.height, sheet.anchorY + reach);
        const test::InkShape ink = test::measureInk(right - left, bottom - top, [&](int x, int y) {
            return file.canvasInk(sheet.width, sheet.height, left + x, top + y) ? 1.0 : 0.0;
        });
        ASSERT_GT(ink.count, 10000);
        EXPECT_NEAR(ink.axisDegrees, 30, 2.5);
        EXPECT_GT(ink.elongation, 3);
        // Along the baseline the ink is centred on the anchor; across it, it hangs below the
        // anchor (the anchor is the top of the text's cell) by less than the cell's height.
        const double dx = left + ink.centreX - sheet.anchorX, dy = top + ink.centreY - sheet.anchorY;
        const double along = dx * std::cos(angle) - dy * std::sin(angle);
        const double below = dx * std::sin(angle) + dy * std::cos(angle);
        EXPECT_LT(std::abs(along), 120) << along;
        EXPECT_GT(below, 60) << below;
        EXPECT_LT(below, 450) << below;
        std::size_t allInk = 0;
        for (std::size_t i = 62; i < file.bytes.size(); ++i) allInk += std::popcount(static_cast<unsigned char>(file.bytes[i]));
        EXPECT_EQ(static_cast<double>(allInk), ink.count) << "ink outside the text's region";
    }
}

TEST_F(WatermarkFiles, IntensityZeroAndFullGiveTheLightestAndTheDarkestInk) {
    const WatermarkSheet& a6 = kWatermarkSheets[5];
    OverlaySettings w = editedWatermark();
    w.fontcolor = 0x000000;
    w.intensity = 100;
    const std::vector<std::uint8_t> full = watermarkPixels(drawWatermarkCanvas(w, a6));
    w.intensity = 0;
    const std::vector<std::uint8_t> faint = watermarkPixels(drawWatermarkCanvas(w, a6));
    std::size_t fullInk = 0, faintInk = 0;
    const std::size_t stride = a6.width / 8;
    for (std::size_t i = 0; i < full.size(); ++i) {
        fullInk += std::popcount(full[i]);
        faintInk += std::popcount(faint[i]);
        // Black lightened to 0xCCCCCC (luminance 204) is dark enough only for thresholds of
        // 216, 232 and 248; every faint mark must also be a full mark.
        for (int bit = 0; bit < 8; ++bit) {
            if (!((faint[i] >> (7 - bit)) & 1)) continue;
            const int x = static_cast<int>(i % stride) * 8 + bit;
            const int y = a6.height - 1 - static_cast<int>(i / stride);
            EXPECT_GE(kWatermarkDither[y % 4][x % 4], 204) << x << "," << y;
            EXPECT_TRUE((full[i] >> (7 - bit)) & 1);
        }
    }
    ASSERT_GT(fullInk, 20000u);
    EXPECT_GT(double(faintInk) / fullInk, 0.12);
    EXPECT_LE(double(faintInk) / fullInk, 3.0 / 16 + 0.005);
}

TEST_F(WatermarkFiles, EmptyTextGivesWhiteFilesAndAMissingFolderIsSkipped) {
    OverlaySettings w = defaultWatermark();
    w.text[0] = u'\0';
    ASSERT_EQ(WriteWaterMarkFiles(w), 8);
    const std::string bytes = root.readHostFile(path(kWatermarkSheets[0]));
    ASSERT_EQ(bytes.size(), 62u + 4960 / 8 * 7072);
    EXPECT_EQ(bytes.find_first_not_of('\0', 62), std::string::npos);

    std::filesystem::remove_all(root.host(state::programFolder()));
    EXPECT_EQ(WriteWaterMarkFiles(w), 0);
    EXPECT_FALSE(std::filesystem::exists(root.host(state::programFolder())));
}

TEST_F(WatermarkFiles, AReaderSeesTheOldFileOrTheNewOneNeverAPart) {
    const std::string target = path(kWatermarkSheets[0]);
    root.writeHostFile(target, std::string(5000, 'o'));
    std::ifstream reader(root.host(target), std::ios::binary);  // opened before the rewrite
    const std::vector<std::uint8_t> fresh(7000, 'n');
    ASSERT_TRUE(replaceFile(target, fresh));
    const std::string seen{std::istreambuf_iterator<char>(reader), {}};
    EXPECT_EQ(seen, std::string(5000, 'o'));
    EXPECT_EQ(root.readHostFile(target), std::string(7000, 'n'));
    EXPECT_FALSE(std::filesystem::exists(root.host(target + ".new")));
    EXPECT_FALSE(replaceFile("C:\\No Such Folder\\WaterMarkA4.bmp", fresh));
}

}  // namespace
}  // namespace kvx::settings_ui
