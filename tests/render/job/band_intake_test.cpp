// The separation in the page path: bands from surfaces and settings into the page's plane
// files, read back from disk as the page end would.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/build_profile.h"
#include "render/coding/plane_coding.h"
#include "render/oem_pdev.h"
#include "render/job/job_settings.h"
#include "render/job/process_state.h"
#include "render/job/band_intake.h"
#include "render/separation/memory_sink.h"
#include "render/separation/reference_screens.h"
#include "support/temp_machine_root.h"

namespace kvx::render {
namespace {

using test::bitAt;

// The plane files' header length; planeRows skips this many bytes, which cover the file header,
// the 40-byte info header and the two palette entries, to reach the first row.
constexpr std::size_t kHeaderBytes = 62;

// Reads four bytes at `at` as a little-endian value, lowest byte first; bytes 40 00 00 00 give 64.
// Each byte goes through unsigned char so bytes of 0x80 and above don't sign-extend. The caller
// must ensure that at + 3 lies inside the string.
std::uint32_t le32(const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

class BandStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from zeroed private settings and sets only the fields it checks.
        std::memset(&settings_, 0, sizeof settings_);
    }

    // NextBand of a colour or monochrome job, the band's text snapshot handed on as the hooks
    // hand it.
    void separate(const platform::SURFOBJ& band, bool colour, bool scanned = false, TextSnapshot text = {}) {
        platform::DEVMODEW dm{};
        dm.dmColor = colour ? platform::DMCOLOR_COLOR : platform::DMCOLOR_MONOCHROME;
        // A new PageJob is built for every band from the current settings_, so a change between
        // calls takes effect on the next band. state_ is shared by every band, so what it keeps,
        // such as the screen phases, runs on across bands.
        settings_.ChangeStyle = scanned ? 1 : 0;
        PageJob job(profile_, decodeSettings(&settings_, &dm), &settings_, state_, {});
        separateBand(job, band, text);
    }

    void startDocument() { startSeparationDocument(state_, decodeSettings(&settings_, nullptr)); }

    // Starts a page as StartBanding would: fresh plane files for bands of cx x cy.
    void startPage(bool colour, std::int32_t cx, std::int32_t cy, std::uint32_t pageLines) {
        // The band width doubles as the page width, at 600 dpi, with pageLines rows in all.
        BandGeometry first{colour, static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy), 600,
                           static_cast<std::uint32_t>(cx), pageLines};
        ASSERT_TRUE(createPlaneBitmaps(profile_, first));
    }

    // The rows of a plane file after its header, as a reader of the file sees them.
    std::vector<std::uint8_t> planeRows(PlaneColour plane, std::uint32_t expectWidth) {
        const std::string file = root_.readHostFile(planeBitmapPath(profile_, plane));
        EXPECT_GE(file.size(), kHeaderBytes);
        // Returns nothing on a short file, after the failure is recorded, so bitAt never reads
        // past the data.
        if (file.size() < kHeaderBytes) return {};
        EXPECT_EQ(file.substr(0, 2), "BM");
        // Offset 18 holds the bitmap width, which must equal the band width passed to startPage.
        EXPECT_EQ(le32(file, 18), expectWidth);
        return std::vector<std::uint8_t>(file.begin() + kHeaderBytes, file.end());
    }

    // The surface points into `bits`, so the vector must outlive it. cjBits is the whole buffer,
    // which the scanned test uses to size its text span.
    static platform::SURFOBJ surfaceOf(std::vector<std::uint8_t>& bits, std::int32_t cx, std::int32_t cy,
                                       platform::ULONG format) {
        platform::SURFOBJ s{};
        s.sizlBitmap.cx = cx;
        s.sizlBitmap.cy = cy;
        s.cjBits = static_cast<platform::ULONG>(bits.size());
        s.pvBits = bits.data();
        s.pvScan0 = bits.data();
        s.iBitmapFormat = format;
        return s;
    }

    static std::vector<std::uint8_t> colourBand(std::int32_t cx, std::int32_t cy, std::uint8_t r, std::uint8_t g,
                                                std::uint8_t b) {
        // Rows are padded to four bytes: 64 pixels give 192 bytes, and 5 pixels give 15 bytes,
        // rounded up to 16.
        const std::size_t rowBytes = (static_cast<std::size_t>(cx) * 3 + 3) / 4 * 4;
        std::vector<std::uint8_t> bits(rowBytes * cy, 0);
        for (std::int32_t y = 0; y < cy; ++y) {
            for (std::int32_t x = 0; x < cx; ++x) {
                std::uint8_t* p = bits.data() + y * rowBytes + x * 3;
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
        }
        return bits;
    }

    kvx::test::TempMachineRoot root_;
    const BuildProfile& profile_ = usbProfile();
    OEMDEV settings_;
    ProcessState state_;
};

TEST_F(BandStepTest, ColourBandsLandInBothPlaneFilesWithContinuousScreens) {
    const std::int32_t cx = 64, cy = 20;
    startPage(true, cx, cy, 40);
    auto grey = colourBand(cx, cy, 128, 128, 128);
    auto red = colourBand(cx, cy, 200, 0, 0);
    auto s1 = surfaceOf(grey, cx, cy, platform::BMF_24BPP);
    auto s2 = surfaceOf(red, cx, cy, platform::BMF_24BPP);
    separate(s1, true);
    separate(s2, true);

    const auto black = planeRows(PlaneColour::Black, cx);
    const auto redPlane = planeRows(PlaneColour::Red, cx);
    // 64 pixels at 1 bit make 8 bytes per row, across 40 rows from two bands of 20.
    ASSERT_EQ(black.size(), 8u * 40);
    ASSERT_EQ(redPlane.size(), 8u * 40);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < cx; ++x) {
            // Row 20 starts the red band at screen row 20 % 12 = 8, not at 0, so a screen
            // restarted at each band would fail here.
            const bool wantBlack = y < 20 && 128 <= test::kRefL0[y % 12][x % 16];
            const bool wantRed = y >= 20 && 200 >= test::kRefC[y % 12][x % 16];
            ASSERT_EQ(bitAt(black, 8, y, x), wantBlack) << x << "," << y;
            ASSERT_EQ(bitAt(redPlane, 8, y, x), wantRed) << x << "," << y;
        }
    }
    // The phases state_ holds once both bands are separated.
    EXPECT_EQ(state_.screenPhases, (std::array<std::uint32_t, 4>{16, 16, 8, 8}));
}

TEST_F(BandStepTest, ScannedDocumentsUseTheirOwnScreenAndTheBandsTextSnapshot) {
    const std::int32_t cx = 48, cy = 12;
    startPage(true, cx, cy, 24);
    const std::vector<std::uint8_t> textCopy(kTextBandCopySize, 0x00);  // black text everywhere
    auto red = colourBand(cx, cy, 255, 0, 0);
    auto grey = colourBand(cx, cy, 128, 128, 128);
    auto s1 = surfaceOf(red, cx, cy, platform::BMF_24BPP);
    auto s2 = surfaceOf(grey, cx, cy, platform::BMF_24BPP);
    // The span covers the first cjBits bytes of the copy, 144 × 12 = 1728, so kTextBandCopySize
    // must be at least that. Its flag is true for this band and false for the next.
    separate(s1, true, true, TextSnapshot{std::span<const std::uint8_t>(textCopy.data(), s1.cjBits), true});
    separate(s2, true, true, TextSnapshot{std::span<const std::uint8_t>(textCopy.data(), s2.cjBits), false});

    const auto black = planeRows(PlaneColour::Black, cx);
    // 48 pixels make 6 bytes, padded to 8 per row.
    ASSERT_EQ(black.size(), 8u * 24);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < cx; ++x) {
            // First band: red over black text keeps the text (brightness 0: everywhere).
            const bool want = y < 12 ? true : 128 <= test::kRefL1[y % 12][x % 16];
            ASSERT_EQ(bitAt(black, 8, y, x), want) << x << "," << y;
        }
    }
}

TEST_F(BandStepTest, DocumentContrastAppliesWhenSwitchedOn) {
    std::u16string text = u"2.5";
    // The digits are copied without a terminator; the zeroed settings from SetUp end the string.
    std::copy(text.begin(), text.end(), settings_.ContrastValue);
    startDocument();
    EXPECT_EQ(state_.contrastExponent, 2.5);

    const std::int32_t cx = 32, cy = 12;
    for (const bool on : {false, true}) {
        settings_.ContrastOn = on ? 1 : 0;
        // Fresh plane files on each pass, so the second pass reads only its own band: 4 bytes per
        // row for 32 pixels, over 12 rows.
        startPage(true, cx, cy, 12);
        auto grey = colourBand(cx, cy, 128, 128, 128);
        auto s = surfaceOf(grey, cx, cy, platform::BMF_24BPP);
        separate(s, true);
        const auto black = planeRows(PlaneColour::Black, cx);
        ASSERT_EQ(black.size(), 4u * 12);
        // With contrast on, grey 128 is taken as level 45 under the exponent 2.5.
        const int level = on ? 45 : 128;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < cx; ++x)
                ASSERT_EQ(bitAt(black, 4, y, x), level <= test::kRefL0[y % 12][x % 16])
                    << "contrast " << on << " at " << x << "," << y;
        // Resets the phases so the second pass starts the screen at row 0, as the comparison with
        // kRefL0 assumes.
        state_.screenPhases.fill(0);
    }

    // Clears the old digits before the non-numeric text, which falls back to exponent 1.0.
    std::memset(settings_.ContrastValue, 0, sizeof settings_.ContrastValue);
    text = u"abc";
    std::copy(text.begin(), text.end(), settings_.ContrastValue);
    startDocument();
    EXPECT_EQ(state_.contrastExponent, 1.0);
}

TEST_F(BandStepTest, MonochromeBandsAreMirroredIntoTheBlackPlane) {
    const std::int32_t cx = 40, cy = 2;
    startPage(false, cx, cy, 2);
    settings_.Brightness = 0;
    // 40 pixels make 5 bytes, padded to 8 per row. A source bit of 1 is white, and a plane bit of
    // 1 is toner.
    std::vector<std::uint8_t> band(8 * cy, 0xFF);
    band[0] = 0x7F;       // pixel 0 of row 0 black
    band[8 + 4] = 0xFE;   // pixel 39 of row 1 black
    auto s = surfaceOf(band, cx, cy, platform::BMF_1BPP);
    separate(s, false);
    const auto black = planeRows(PlaneColour::Black, cx);
    ASSERT_EQ(black.size(), 16u);
    // Each row is mirrored. Source pixel 0 becomes plane pixel 39 (byte 4, 0x01), and source pixel
    // 39 of row 1 becomes plane pixel 0 (byte 8, 0x80). Brightness 0 adds no darkening.
    EXPECT_EQ(black, (std::vector<std::uint8_t>{0, 0, 0, 0, 0x01, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(BandStepTest, BandOfTheWrongFormatKeepsLaterBandsInPlace) {
    const std::int32_t cx = 32, cy = 4;
    startPage(true, cx, cy, 8);
    std::vector<std::uint8_t> mono(4 * cy, 0x00);
    auto wrong = surfaceOf(mono, cx, cy, platform::BMF_1BPP);
    auto black = colourBand(cx, cy, 0, 0, 0);
    auto right = surfaceOf(black, cx, cy, platform::BMF_24BPP);
    // A 1-bit band in a colour job still takes up its four rows.
    separate(wrong, true);
    separate(right, true);
    const auto plane = planeRows(PlaneColour::Black, cx);
    std::vector<std::uint8_t> want(4 * 8, 0x00);
    // Rows 0 to 3 stay blank from the wrong band, and the black band fills rows 4 to 7 at 4 bytes
    // each.
    std::fill(want.begin() + 16, want.end(), 0xFF);
    EXPECT_EQ(plane, want);
}

}  // namespace
}  // namespace kvx::render
