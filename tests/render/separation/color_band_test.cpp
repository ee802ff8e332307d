// Colour bands: classification of known colours, the screens they land on, and how the
// screens run on from band to band.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/separation/separation.h"
#include "render/separation/memory_sink.h"
#include "render/separation/reference_screens.h"

namespace kvx::render {
namespace {

using test::bitAt;
using test::MemorySink;
using test::picture;
using test::setBit;

// One source pixel as makeBand stores it: r at byte 0, g at byte 1, b at byte 2 of the pixel's
// three bytes.
struct Rgb {
    std::uint8_t r, g, b;
};

// Which plane a pixel is expected to take toner on; None means neither plane gets a bit.
enum class Kind { None, Black, Red };

// What a pixel is expected to become: no toner, or screened by brightness (black) or chroma
// (red) at `level`.
struct Expect {
    Kind kind;
    int level;
};

// Source rows hold three bytes per pixel, rounded up to a multiple of four; for cx = 45 that is
// (135 + 3) / 4 * 4 = 136 bytes, one byte of padding.
std::size_t srcRowBytes(int cx) { return (static_cast<std::size_t>(cx) * 3 + 3) / 4 * 4; }
// Plane rows hold one bit per pixel, rounded up to whole 32-bit words: 45 pixels give 8 bytes, 29
// give 4, 4000 give 500 and 4970 give 624, as the planeGeometry test expects.
std::size_t planeRowBytes(int w) { return (static_cast<std::size_t>(w) + 31) / 32 * 4; }

// A band whose row padding holds zeros (black if anyone took it for pixels).
std::vector<std::uint8_t> makeBand(int cx, int cy, const std::function<Rgb(int x, int y)>& at) {
    // Zero-filling the whole band is what leaves the padding bytes at zero; the loop below writes
    // only the cx * 3 pixel bytes of each row.
    std::vector<std::uint8_t> band(srcRowBytes(cx) * static_cast<std::size_t>(cy), 0x00);
    for (int y = 0; y < cy; ++y) {
        for (int x = 0; x < cx; ++x) {
            const Rgb c = at(x, y);
            // Rows are stepped by srcRowBytes, not by cx * 3, so each row starts after the
            // previous row's padding.
            std::uint8_t* p = band.data() + static_cast<std::size_t>(y) * srcRowBytes(cx) + x * 3;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
    return band;
}

std::vector<std::uint8_t> uniformBand(int cx, int cy, Rgb c) {
    return makeBand(cx, cy, [c](int, int) { return c; });
}

// Picks the 12 x 16 brightness threshold table: kRefL1 for scanned separation, kRefL0 otherwise.
const std::uint8_t (&brightScreen(bool scanned))[12][16] {
    return scanned ? test::kRefL1 : test::kRefL0;
}

// A black bit prints where the level is at or below the cell's threshold, so darker levels print
// more; level 0 passes every uint8 threshold and prints everywhere, while level 255 prints only in
// cells whose threshold is 255.
bool blackExpected(Expect e, bool scanned, int row, int col) {
    return e.kind == Kind::Black && e.level <= brightScreen(scanned)[row % 12][col % 16];
}
// The opposite sense to black: a red bit prints where the level reaches the cell's threshold, so
// stronger chroma prints more, and 255 passes every cell.
bool redExpected(Expect e, int row, int col) {
    return e.kind == Kind::Red && e.level >= test::kRefC[row % 12][col % 16];
}

// Expected black and red plane bytes, laid out as the sinks receive them.
struct Planes {
    std::vector<std::uint8_t> black, red;
};

// Expected planes of one wide band; `rowPhase` is the screen row of the band's first row.
Planes expectWide(int cx, int cy, int rowPhase, bool scanned,
                  const std::function<Expect(int x, int y)>& expect) {
    // A wide band's plane rows are the band's rows, each cx pixels wide, so there are cy plane
    // rows.
    const std::size_t rb = planeRowBytes(cx);
    Planes p{std::vector<std::uint8_t>(rb * cy, 0), std::vector<std::uint8_t>(rb * cy, 0)};
    for (int y = 0; y < cy; ++y) {
        for (int x = 0; x < cx; ++x) {
            const Expect e = expect(x, y);
            // Only the screen row carries a phase in a wide band; the screen column is the pixel
            // column itself, starting at 0 for every band.
            setBit(p.black, rb, y, x, blackExpected(e, scanned, rowPhase + y, x));
            setBit(p.red, rb, y, x, redExpected(e, rowPhase + y, x));
        }
    }
    return p;
}

// Expected planes of one tall band: plane row x is band column x, bit cy - 1 - y is pixel y;
// `columnPhase` is the screen column of the band's first column.
Planes expectTall(int cx, int cy, int columnPhase, bool scanned,
                  const std::function<Expect(int x, int y)>& expect) {
    // A tall band is stored turned: cx plane rows, each cy pixels wide, padded to whole words.
    const std::size_t rb = planeRowBytes(cy);
    Planes p{std::vector<std::uint8_t>(rb * cx, 0), std::vector<std::uint8_t>(rb * cx, 0)};
    for (int y = 0; y < cy; ++y) {
        for (int x = 0; x < cx; ++x) {
            const Expect e = expect(x, y);
            // The roles swap for tall bands: the screen row is the pixel row from 0, the screen
            // column runs on from columnPhase, and the pixel lands at the reversed bit position cy
            // - 1 - y.
            setBit(p.black, rb, x, cy - 1 - y, blackExpected(e, scanned, y, columnPhase + x));
            setBit(p.red, rb, x, cy - 1 - y, redExpected(e, y, columnPhase + x));
        }
    }
    return p;
}

// Keeps the sinks and the screen phases between calls, so consecutive band() calls append to the
// same planes and continue the screens, as a page's bands do; `last` holds the status of the
// latest band.
struct BandRun {
    MemorySink black, red;
    ScreenPhases phases;
    BandStatus last = BandStatus::Appended;

    void band(const std::vector<std::uint8_t>& pixels, int cx, int cy, const ColorSeparation& s,
              TextSnapshot text = {}) {
        // Each call appends this band's rows to both sinks and moves the phases on; the tests
        // across band boundaries read the phases back from here.
        last = SaveColorBmp(ColorBand{pixels, cx, cy}, s, text, phases, black, red);
    }
};

void expectPlanesEqual(const Planes& want, const MemorySink& black, const MemorySink& red,
                       std::size_t rowBytes, std::size_t width) {
    // The row count comes from the expected plane; the pictures of what was received use that
    // plane's own size, so a short or overlong plane still prints in full.
    const std::size_t rows = want.black.size() / rowBytes;
    EXPECT_EQ(black.bytes(), want.black)
        << "black plane\ngot:\n" << picture(black.bytes(), rowBytes, black.bytes().size() / rowBytes, width)
        << "want:\n" << picture(want.black, rowBytes, rows, width);
    EXPECT_EQ(red.bytes(), want.red)
        << "red plane\ngot:\n" << picture(red.bytes(), rowBytes, red.bytes().size() / rowBytes, width)
        << "want:\n" << picture(want.red, rowBytes, rows, width);
}

// --- Known colours ---------------------------------------------------------------------------

struct PatchCase {
    const char* name;
    Rgb rgb;
    bool greenDominant;
    // Levels in the tables below follow a visible pattern for red: in every red case the level is
    // the largest channel minus the smallest, for example 150 - 30 = 120 for deep_red.
    Expect expect;  // worked out by hand from the colour rules
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const PatchCase& c) { return os << c.name; }

// Each parameter pairs a patch with the scanned flag, which switches the black screen between the
// two brightness tables.
class UniformPatchTest : public ::testing::TestWithParam<std::tuple<PatchCase, bool>> {};

TEST_P(UniformPatchTest, WideBandCarriesTheScreenOfItsClass) {
    const auto& [c, scanned] = GetParam();
    // 45 columns span five full groups of eight plus five pixels, and 45 * 3 bytes need one byte
    // of row padding.
    const int cx = 45, cy = 14;  // five whole groups of eight and a tail
    BandRun run;
    // Black starts on screen row 5 and red on row 9, so a mix-up of the two phases shows in the
    // planes; the expected loop below adds the same offsets.
    run.phases.Pl = 5;
    run.phases.Pc = 9;
    // The separation fields in order are scanned, greenDominant and the contrast curve, with no
    // curve here.
    run.band(uniformBand(cx, cy, c.rgb), cx, cy, ColorSeparation{scanned, c.greenDominant, nullptr});
    ASSERT_EQ(run.last, BandStatus::Appended);

    // 45 pixels take 8 bytes per plane row, with 19 padding bits that must stay clear.
    const std::size_t rb = planeRowBytes(cx);
    Planes want{std::vector<std::uint8_t>(rb * cy, 0), std::vector<std::uint8_t>(rb * cy, 0)};
    for (int y = 0; y < cy; ++y) {
        for (int x = 0; x < cx; ++x) {
            setBit(want.black, rb, y, x, blackExpected(c.expect, scanned, 5 + y, x));
            setBit(want.red, rb, y, x, redExpected(c.expect, 9 + y, x));
        }
    }
    expectPlanesEqual(want, run.black, run.red, rb, cx);
}

// Tall bands take their column phases: black begins at screen column 6 and red at 13, while both
// screens start at row 0.
TEST_P(UniformPatchTest, TallBandCarriesTheScreenOfItsClass) {
    const auto& [c, scanned] = GetParam();
    const int cx = 11, cy = 29;
    BandRun run;
    run.phases.Ql = 6;
    run.phases.Qc = 13;
    run.band(uniformBand(cx, cy, c.rgb), cx, cy, ColorSeparation{scanned, c.greenDominant, nullptr});
    ASSERT_EQ(run.last, BandStatus::Appended);

    // The plane is 11 rows of 29 bits, 4 bytes each.
    const std::size_t rb = planeRowBytes(cy);
    Planes want{std::vector<std::uint8_t>(rb * cx, 0), std::vector<std::uint8_t>(rb * cx, 0)};
    for (int y = 0; y < cy; ++y) {
        for (int x = 0; x < cx; ++x) {
            setBit(want.black, rb, x, cy - 1 - y, blackExpected(c.expect, scanned, y, 6 + x));
            setBit(want.red, rb, x, cy - 1 - y, redExpected(c.expect, y, 13 + x));
        }
    }
    expectPlanesEqual(want, run.black, run.red, rb, cy);
}

// Pairs such as orange / just_too_yellow, magenta_edge / too_magenta and dark_red_edge /
// dark_red_enough sit on either side of a hue or lightness limit, so moving a limit by one changes
// their outcome.
const PatchCase kRedDominantCases[] = {
    {"white", {255, 255, 255}, false, {Kind::None, 0}},
    {"pure_red", {255, 0, 0}, false, {Kind::Red, 255}},
    {"orange", {255, 128, 0}, false, {Kind::Red, 255}},             // hue 30: still red
    {"yellow_orange", {255, 140, 0}, false, {Kind::Black, 157}},    // hue 32: not red
    {"magenta_red", {255, 0, 200}, false, {Kind::Red, 255}},        // hue 47 towards blue
    {"just_too_yellow", {255, 132, 0}, false, {Kind::Black, 153}},  // hue 31
    {"magenta_edge", {255, 0, 213}, false, {Kind::Red, 255}},       // hue 50
    {"too_magenta", {255, 0, 220}, false, {Kind::Black, 101}},      // hue 51
    {"black", {0, 0, 0}, false, {Kind::Black, 0}},
    {"grey", {128, 128, 128}, false, {Kind::Black, 128}},
    {"almost_white", {254, 255, 255}, false, {Kind::Black, 254}},
    {"mid_red", {200, 0, 0}, false, {Kind::Red, 200}},
    {"deep_red", {150, 30, 30}, false, {Kind::Red, 120}},
    {"pale_red", {255, 200, 200}, false, {Kind::Red, 55}},          // light but saturated
    {"light_red", {255, 100, 100}, false, {Kind::Red, 155}},
    {"too_dark_red", {60, 0, 0}, false, {Kind::Black, 17}},         // lightness below 40
    {"dark_red_edge", {84, 0, 0}, false, {Kind::Black, 24}},        // lightness 39
    {"dark_red_enough", {86, 0, 0}, false, {Kind::Red, 86}},        // lightness 40
    {"light_dull_red", {240, 188, 188}, false, {Kind::Black, 203}}, // lightness 201, saturation 152
    {"light_side_red", {171, 86, 86}, false, {Kind::Red, 85}},      // lightness 120, saturation 80
    {"dull_red", {100, 60, 60}, false, {Kind::Black, 71}},          // too little saturation
    {"greyish_red", {150, 140, 140}, false, {Kind::Black, 142}},
    {"green_in_red_mode", {0, 255, 0}, false, {Kind::Black, 149}},
    {"yellow_green_in_red_mode", {160, 200, 0}, false, {Kind::Black, 164}},
    {"orange_yellow_in_red_mode", {200, 160, 0}, false, {Kind::Black, 153}},
};

// With greenDominant set, green takes red's place: green hues go to the red plane, and pure red
// screens on the black plane.
const PatchCase kGreenDominantCases[] = {
    {"green", {0, 255, 0}, true, {Kind::Red, 255}},
    {"red_in_green_mode", {255, 0, 0}, true, {Kind::Black, 75}},
    {"yellow_green", {160, 200, 0}, true, {Kind::Red, 200}},        // hue 48 towards red
    {"blue_green", {0, 200, 160}, true, {Kind::Red, 200}},          // hue 48 towards blue
    {"too_blue_green", {0, 200, 170}, true, {Kind::Black, 137}},    // hue 51
    {"yellow_green_edge", {200, 240, 0}, true, {Kind::Red, 240}},   // hue 50
    {"orange_yellow_in_green_mode", {200, 160, 0}, true, {Kind::Black, 153}},
    {"white_in_green_mode", {255, 255, 255}, true, {Kind::None, 0}},
    {"black_in_green_mode", {0, 0, 0}, true, {Kind::Black, 0}},
};

// Combine runs every case twice, once ordinary and once scanned, and the name generator adds the
// mode to the case name.
INSTANTIATE_TEST_SUITE_P(RedDominant, UniformPatchTest,
                         ::testing::Combine(::testing::ValuesIn(kRedDominantCases),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_scanned" : "_ordinary");
                         });

INSTANTIATE_TEST_SUITE_P(GreenDominant, UniformPatchTest,
                         ::testing::Combine(::testing::ValuesIn(kGreenDominantCases),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_scanned" : "_ordinary");
                         });

// cx = 64 fills whole 32-bit words, so a full plane is all 0xFF bytes with no padding bits to
// leave out.
TEST(ColorBandTest, ScreensTakeFullStrengthEverywhereAndWhiteNowhere) {
    // Independent of the tables: full chroma passes every colour threshold, black every
    // brightness threshold, and white takes no toner at all.
    const int cx = 64, cy = 24;
    // Each entry is a colour, whether the black plane must be full, and whether the red plane must
    // be full.
    for (const auto& [rgb, blackFull, redFull] :
         {std::tuple{Rgb{255, 0, 0}, false, true}, std::tuple{Rgb{0, 0, 0}, true, false},
          std::tuple{Rgb{255, 255, 255}, false, false}}) {
        BandRun run;
        run.band(uniformBand(cx, cy, rgb), cx, cy, {});
        const std::size_t bytes = planeRowBytes(cx) * cy;
        EXPECT_EQ(run.black.bytes(), std::vector<std::uint8_t>(bytes, blackFull ? 0xFF : 0x00));
        EXPECT_EQ(run.red.bytes(), std::vector<std::uint8_t>(bytes, redFull ? 0xFF : 0x00));
    }
}

// 16 x 12 is exactly one period of the screen, with both phases at 0.
TEST(ColorBandTest, GreyPatchMatchesHandCountedDots) {
    // Grey 128 prints where the ordinary screen's threshold is at least 128: 108 of its 192
    // cells, counted row by row from the screen.
    const int cx = 16, cy = 12;
    BandRun run;
    run.band(uniformBand(cx, cy, {128, 128, 128}), cx, cy, {});
    // The counts repeat every three rows and add up to 27 per three rows, 4 * 27 = 108.
    const int perRow[12] = {10, 9, 8, 10, 9, 8, 10, 9, 8, 10, 9, 8};
    for (int y = 0; y < cy; ++y) {
        int dots = 0;
        // Row bytes are 4 because 16 pixels fit in one 32-bit word.
        for (int x = 0; x < cx; ++x) dots += bitAt(run.black.bytes(), 4, y, x);
        EXPECT_EQ(dots, perRow[y]) << "row " << y;
    }
}

// --- Pixel by pixel --------------------------------------------------------------------------

struct PaletteEntry {
    Rgb rgb;
    Expect expect;
};

// White is listed twice, so on average one draw in six comes out white and some groups of eight
// are entirely white.
const PaletteEntry kPalette[] = {
    {{255, 255, 255}, {Kind::None, 0}},   {{255, 255, 255}, {Kind::None, 0}},
    {{255, 0, 0}, {Kind::Red, 255}},      {{200, 0, 0}, {Kind::Red, 200}},
    {{150, 30, 30}, {Kind::Red, 120}},    {{255, 200, 200}, {Kind::Red, 55}},
    {{0, 0, 0}, {Kind::Black, 0}},        {{128, 128, 128}, {Kind::Black, 128}},
    {{255, 140, 0}, {Kind::Black, 157}},  {{100, 60, 60}, {Kind::Black, 71}},
    {{254, 255, 255}, {Kind::Black, 254}}, {{60, 0, 0}, {Kind::Black, 17}},
};
// Twelve entries; paletteIndexes draws its indexes modulo this count.
constexpr int kPaletteSize = sizeof kPalette / sizeof kPalette[0];

// Pixels drawn from the palette in runs of 1 to 12, so that groups of eight are sometimes
// uniform, sometimes mixed and sometimes white.
std::vector<int> paletteIndexes(int count, std::uint32_t seed) {
    std::vector<int> out;
    while (static_cast<int>(out.size()) < count) {
        // A linear congruential step: the same seed always produces the same band, so a failure
        // repeats exactly.
        seed = seed * 1664525u + 1013904223u;
        // The palette index comes from bits 8 and up and the run length from bits 20 and up, so
        // the two values are not tied to the same low bits.
        const int index = static_cast<int>((seed >> 8) % kPaletteSize);
        const int run = 1 + static_cast<int>((seed >> 20) % 12);
        // The last run is cut short at `count`, so the result always has exactly `count` entries.
        for (int i = 0; i < run && static_cast<int>(out.size()) < count; ++i) out.push_back(index);
    }
    return out;
}

// Each mode gets its own seed, so the scanned pass also sees a different pixel pattern.
TEST(ColorBandTest, MixedWideBandMatchesPixelByPixel) {
    for (const bool scanned : {false, true}) {
        const int cx = 77, cy = 19;
        const std::vector<int> idx = paletteIndexes(cx * cy, scanned ? 7u : 3u);
        auto at = [&](int x, int y) { return idx[static_cast<std::size_t>(y) * cx + x]; };
        BandRun run;
        // Distinct black and red row phases (7 and 2) mean one expectWide call can't produce both
        // planes.
        run.phases.Pl = 7;
        run.phases.Pc = 2;
        run.band(makeBand(cx, cy, [&](int x, int y) { return kPalette[at(x, y)].rgb; }), cx, cy,
                 ColorSeparation{scanned, false, nullptr});
        // Row phases differ per screen: compare each plane with its own phase.
        const Planes wantBlack = expectWide(cx, cy, 7, scanned, [&](int x, int y) {
            const Expect e = kPalette[at(x, y)].expect;
            return e.kind == Kind::Black ? e : Expect{Kind::None, 0};
        });
        const Planes wantRed = expectWide(cx, cy, 2, scanned, [&](int x, int y) {
            const Expect e = kPalette[at(x, y)].expect;
            return e.kind == Kind::Red ? e : Expect{Kind::None, 0};
        });
        expectPlanesEqual(Planes{wantBlack.black, wantRed.red}, run.black, run.red,
                          planeRowBytes(cx), cx);
    }
}

// With Ql and Qc equal, a single expectTall call gives both planes.
TEST(ColorBandTest, MixedTallBandMatchesPixelByPixel) {
    const int cx = 21, cy = 70;
    const std::vector<int> idx = paletteIndexes(cx * cy, 11u);
    auto at = [&](int x, int y) { return idx[static_cast<std::size_t>(y) * cx + x]; };
    BandRun run;
    run.phases.Ql = 3;
    run.phases.Qc = 3;
    run.band(makeBand(cx, cy, [&](int x, int y) { return kPalette[at(x, y)].rgb; }), cx, cy, {});
    const Planes want =
        expectTall(cx, cy, 3, false, [&](int x, int y) { return kPalette[at(x, y)].expect; });
    expectPlanesEqual(want, run.black, run.red, planeRowBytes(cy), cy);
}

// --- Screen phases across bands ------------------------------------------------------------

TEST(ColorBandTest, WideBandsContinueTheScreensAcrossBandBoundaries) {
    // Grey goes to the black plane, mid red to the red plane: each half of the band tests one
    // screen. The bands have different heights; the planes of the page must tile the screens
    // seamlessly from the page's first row.
    const int cx = 40;
    // 65 rows in all, with heights below, at and above the 12-row period.
    const int heights[] = {5, 7, 13, 1, 12, 3, 24};
    auto colour = [](int x, int) { return x < 20 ? Rgb{128, 128, 128} : Rgb{200, 0, 0}; };
    auto expect = [](int x, int) {
        return x < 20 ? Expect{Kind::Black, 128} : Expect{Kind::Red, 200};
    };
    BandRun run;
    int total = 0;
    for (int h : heights) {
        run.band(makeBand(cx, h, colour), cx, h, {});
        ASSERT_EQ(run.last, BandStatus::Appended);
        total += h;
    }
    const Planes want = expectWide(cx, total, 0, false, expect);
    expectPlanesEqual(want, run.black, run.red, planeRowBytes(cx), cx);
    // The expected sums add each band's height modulo 12 for Pl and modulo 16 for Ql without
    // reducing the total: 17 mod 12 = 5 = 65 mod 12, and 49 mod 16 = 1 = 65 mod 16.
    EXPECT_EQ(run.phases.Pl, 5u + 7 + 1 + 1 + 0 + 3 + 0);
    EXPECT_EQ(run.phases.Pc, run.phases.Pl);
    EXPECT_EQ(run.phases.Ql, 5u + 7 + 13 + 1 + 12 + 3 + 8);
    EXPECT_EQ(run.phases.Qc, run.phases.Ql);

    // The next page starts its screens afresh.
    run.phases.reset();
    // Fresh sinks together with reset phases: the second page's planes must match screens starting
    // from row 0 again.
    MemorySink black2, red2;
    SaveColorBmp(ColorBand{makeBand(cx, 9, colour), cx, 9}, {}, {}, run.phases, black2, red2);
    expectPlanesEqual(expectWide(cx, 9, 0, false, expect), black2, red2, planeRowBytes(cx), cx);
}

TEST(ColorBandTest, TallBandsContinueTheScreensAcrossBandBoundaries) {
    const int cy = 50;
    // 97 columns in all; because tall bands turn, the page's plane rows continue with each band's
    // column count.
    const int widths[] = {3, 7, 13, 1, 17, 16, 40};
    auto colour = [](int, int y) { return y < 25 ? Rgb{128, 128, 128} : Rgb{200, 0, 0}; };
    BandRun run;
    int total = 0;
    for (int w : widths) {
        run.band(makeBand(w, cy, colour), w, cy, {});
        ASSERT_EQ(run.last, BandStatus::Appended);
        total += w;
    }
    // Plane row r is page column r; the screen column runs on with it.
    const Planes want = expectTall(total, cy, 0, false, [](int, int y) {
        return y < 25 ? Expect{Kind::Black, 128} : Expect{Kind::Red, 200};
    });
    expectPlanesEqual(want, run.black, run.red, planeRowBytes(cy), cy);
}

TEST(ColorBandTest, TallPageReadsUprightAfterThePageEndMirror) {
    // The page end mirrors every plane row; a tall band's rows then show the band's rows in
    // their own order: printed row r, pixel j is band column r, band row j.
    const int cy = 36, cx = 20;
    BandRun run;
    run.band(uniformBand(cx, cy, {128, 128, 128}), cx, cy, {});
    const std::size_t rb = planeRowBytes(cy);
    for (int r = 0; r < cx; ++r) {
        for (int j = 0; j < cy; ++j) {
            // Reading bit cy - 1 - j undoes the reversal that tall bands store, which is what the
            // page-end mirror does.
            const bool printed = bitAt(run.black.bytes(), rb, r, cy - 1 - j);  // after mirroring
            // Pixel j of printed row r uses screen row j and column r, which is the unscanned
            // black rule for level 128.
            EXPECT_EQ(printed, 128 <= test::kRefL0[j % 12][r % 16]) << r << "," << j;
        }
    }
}

// --- Contrast --------------------------------------------------------------------------------

TEST(ColorBandTest, ContrastCurveChangesTheScreenedLevels) {
    struct Case {
        std::u16string text;
        Rgb rgb;
        Expect expect;
    };
    const Case cases[] = {
        {u"2.5", {128, 128, 128}, {Kind::Black, 45}},  // 255 * (128/255)^2.5 = 45.5
        {u"2.5", {200, 0, 0}, {Kind::Red, 138}},       // 255 * (200/255)^2.5 = 138.9
        {u"abc", {128, 128, 128}, {Kind::Black, 128}},
        {u"abc", {200, 0, 0}, {Kind::Red, 200}},
        // Exponent 0 lifts every non-white value to 255: grey prints only under the
        // thresholds of 255; white is recognised before the curve and stays blank.
        {u"0.0", {128, 128, 128}, {Kind::Black, 255}},
        {u"0.0", {255, 255, 255}, {Kind::None, 0}},
    };
    for (const Case& c : cases) {
        // The curve is built from the exponent parsed from the text; the "abc" cases expect the
        // same levels as with no curve at all.
        const ContrastCurve curve(contrastExponent(c.text));
        const int cx = 33, cy = 12;
        BandRun run;
        run.band(uniformBand(cx, cy, c.rgb), cx, cy, ColorSeparation{false, false, &curve});
        // The u16 text is narrowed one code unit at a time, which is enough for these ASCII
        // strings.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        expectPlanesEqual(expectWide(cx, cy, 0, false, [&](int, int) { return c.expect; }),
                          run.black, run.red, planeRowBytes(cx), cx);
    }
}

// --- Text snapshot ---------------------------------------------------------------------------

TEST(ColorBandTest, TextUnderRedKeepsItsBlack) {
    struct Case {
        const char* name;
        Rgb snapshot;
        bool drawn;
        bool greenDominant;
        // When drawn is false, or in green mode, extraBlack is None: the snapshot adds nothing.
        Expect extraBlack;  // black added under the red pixels
    };
    const Case cases[] = {
        {"black_text", {0, 0, 0}, true, false, {Kind::Black, 0}},
        {"grey_text", {128, 128, 128}, true, false, {Kind::Black, 128}},
        {"red_text", {255, 0, 0}, true, false, {Kind::None, 0}},
        {"no_text_drawn", {0, 0, 0}, false, false, {Kind::None, 0}},
        {"white_under_red", {255, 255, 255}, true, false, {Kind::None, 0}},
        {"green_mode_ignores_text", {0, 0, 0}, true, true, {Kind::None, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool wide : {true, false}) {
            const int cx = wide ? 37 : 9, cy = wide ? 9 : 37;
            // Left part red (the pixel that is red now), right part black: the snapshot only
            // matters under red pixels.
            const Rgb red = c.greenDominant ? Rgb{0, 255, 0} : Rgb{255, 0, 0};
            // The first 20 columns of a wide band, or the first 20 rows of a tall band, are red;
            // the rest are black.
            auto split = [&](int x, int y) { return (wide ? x : y) < 20; };
            const auto band = makeBand(cx, cy, [&](int x, int y) {
                return split(x, y) ? red : Rgb{0, 0, 0};
            });
            const auto snapshot = uniformBand(cx, cy, c.snapshot);
            BandRun run;
            run.band(band, cx, cy, ColorSeparation{false, c.greenDominant, nullptr},
                     TextSnapshot{snapshot, c.drawn});
            auto expectRed = [&](int x, int y) {
                return split(x, y) ? Expect{Kind::Red, 255} : Expect{Kind::None, 0};
            };
            // The black part prints everywhere at level 0; the red part gets black only according
            // to the snapshot's case.
            auto expectBlack = [&](int x, int y) {
                return split(x, y) ? c.extraBlack : Expect{Kind::Black, 0};
            };
            const Planes r = wide ? expectWide(cx, cy, 0, false, expectRed)
                                  : expectTall(cx, cy, 0, false, expectRed);
            const Planes b = wide ? expectWide(cx, cy, 0, false, expectBlack)
                                  : expectTall(cx, cy, 0, false, expectBlack);
            const int w = wide ? cx : cy;
            // Both planes' rows are as wide as the band's long side, whichever way the band lies.
            expectPlanesEqual(Planes{b.black, r.red}, run.black, run.red, planeRowBytes(w), w);
        }
    }
}

TEST(ColorBandTest, SnapshotShorterThanTheBandCoversOnlyItsOwnPixels) {
    const int cx = 24, cy = 6;
    const auto band = uniformBand(cx, cy, {255, 0, 0});
    auto snapshot = uniformBand(cx, cy, {0, 0, 0});
    // srcRowBytes(24) is 72, so the snapshot keeps 2 * 72 + 15 = 159 bytes: rows 0 and 1 and the
    // first five pixels of row 2.
    snapshot.resize(srcRowBytes(cx) * 2 + 3 * 5);  // two rows and five pixels
    BandRun run;
    run.band(band, cx, cy, {}, TextSnapshot{snapshot, true});
    const std::size_t rb = planeRowBytes(cx);
    for (int y = 0; y < cy; ++y) {
        for (int x = 0; x < cx; ++x) {
            const bool covered = y < 2 || (y == 2 && x < 5);
            // The band is pure red and the snapshot is black, so black appears exactly where
            // snapshot bytes exist and nowhere past them.
            EXPECT_EQ(bitAt(run.black.bytes(), rb, y, x), covered) << x << "," << y;
        }
    }
}

// --- Output and failures ---------------------------------------------------------------------

TEST(ColorBandTest, WhiteBandAppendsAllZeroRowsToBothPlanes) {
    // A very wide band, a small wide band and a tall band, so both layouts are covered.
    for (const auto& [cx, cy] : {std::pair{4960, 3}, std::pair{70, 5}, std::pair{3, 70}}) {
        BandRun run;
        run.band(uniformBand(cx, cy, {255, 255, 255}), cx, cy, {});
        // The long side sets the plane width and the short side the number of plane rows.
        const int w = cy < cx ? cx : cy, rows = cy < cx ? cy : cx;
        const std::vector<std::uint8_t> zeros(planeRowBytes(w) * rows, 0);
        EXPECT_EQ(run.black.bytes(), zeros);
        EXPECT_EQ(run.red.bytes(), zeros);
        // A white band is still appended, in a single write to each sink.
        EXPECT_EQ(run.black.calls, 1);
        EXPECT_EQ(run.red.calls, 1);
    }
}

TEST(ColorBandTest, SquareBandIsTall) {
    // Equal sides count as tall: wide holds only when cx is greater than cy, as 9 x 8 shows.
    const PlaneGeometry g = planeGeometry(8, 8);
    EXPECT_FALSE(g.wide);
    EXPECT_EQ(planeGeometry(9, 8).wide, true);
    // A tall band's plane width is cy (4000 pixels, 500 bytes) and it has cx rows (100).
    const PlaneGeometry t = planeGeometry(100, 4000);
    EXPECT_EQ(t.width, 4000);
    EXPECT_EQ(t.rows, 100);
    EXPECT_EQ(t.rowBytes, 500u);
    const PlaneGeometry w = planeGeometry(4970, 96);
    EXPECT_EQ(w.width, 4970);
    EXPECT_EQ(w.rows, 96);
    EXPECT_EQ(w.rowBytes, 624u);
}

TEST(ColorBandTest, UnwritablePlaneLosesOnlyItsOwnRows) {
    const int cx = 64, cy = 12;
    BandRun run;
    // The red sink refuses its writes; the band's status and the black plane must not depend on
    // it.
    run.red.refuse = true;
    run.band(uniformBand(cx, cy, {0, 0, 0}), cx, cy, {});
    EXPECT_EQ(run.last, BandStatus::Appended);
    EXPECT_EQ(run.black.bytes(), std::vector<std::uint8_t>(planeRowBytes(cx) * cy, 0xFF));
    EXPECT_TRUE(run.red.bytes().empty());
    // Phases advance even though the red plane received nothing: 12 rows leave Pl at 12 mod 12 = 0
    // and Ql at 12.
    EXPECT_EQ(run.phases.Pl, 0u);  // 12 rows: a whole screen period
    EXPECT_EQ(run.phases.Ql, 12u);
}

TEST(ColorBandTest, TooSmallBufferGivesBlankRowsAndKeepsThePhases) {
    const int cx = 40, cy = 10;
    auto band = uniformBand(cx, cy, {0, 0, 0});
    // One byte short of cx * 3 padded rows, so the buffer can't hold the band it claims to be.
    band.pop_back();
    BandRun run;
    run.band(band, cx, cy, {});
    EXPECT_EQ(run.last, BandStatus::BadSurface);
    // A bad surface still appends full-size rows, all zero, to both planes, so the page keeps its
    // height.
    EXPECT_EQ(run.black.bytes(), std::vector<std::uint8_t>(planeRowBytes(cx) * cy, 0));
    EXPECT_EQ(run.red.bytes(), std::vector<std::uint8_t>(planeRowBytes(cx) * cy, 0));
    // The phases still move on by the band's 10 rows, keeping later bands aligned to the screen.
    EXPECT_EQ(run.phases.Pl, 10u);
}

TEST(ColorBandTest, NegativeSizeAppendsNothing) {
    BandRun run;
    const std::vector<std::uint8_t> none;
    // A negative width appends nothing and returns BadSurface, while a 0 x 0 band returns Appended
    // and also writes no bytes.
    run.band(none, -1, 5, {});
    EXPECT_EQ(run.last, BandStatus::BadSurface);
    EXPECT_EQ(run.black.calls + run.red.calls, 0);
    run.band(none, 0, 0, {});
    EXPECT_EQ(run.last, BandStatus::Appended);
    EXPECT_TRUE(run.black.bytes().empty());
}

}  // namespace
}  // namespace kvx::render
