/*
 * Checks how dialog units become pixels. The base units come from the dialog's font. Each edge of
 * a rectangle is rounded on its own, so a width is the difference of two rounded edges, not a
 * rounded width. A parameterised suite covers several fonts, including an alias and an unknown
 * face that falls back. Single tests then cover a whole client area, adjacent controls and the
 * font's pixel height.
 */
#include <gtest/gtest.h>

#include "platform/ui/dialog_units.h"

namespace kvx::platform::ui {
namespace {

struct UnitCase {
    const char* name;
    FontSpec font;
    DialogRect rect;
    // Width and height are the rounded right and bottom edges minus the rounded left and top
    // edges. For example, 597 - 18 = 579 and 33 - 13 = 20 for SongTi10.
    PixelRect expected;  // worked out by hand: edges at round(x * bx / 4) and round(y * by / 8)
};

class DialogUnitsTest : public ::testing::TestWithParam<UnitCase> {};

TEST_P(DialogUnitsTest, MapsEdgesToRoundedPixels) {
    const UnitCase& c = GetParam();
    PixelRect got = toPixels(c.rect, baseUnitsFor(c.font));
    EXPECT_EQ(got.x, c.expected.x);
    EXPECT_EQ(got.y, c.expected.y);
    EXPECT_EQ(got.width, c.expected.width);
    EXPECT_EQ(got.height, c.expected.height);
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, DialogUnitsTest,
    ::testing::Values(
        // 宋体 10: 7 x 13. 10*7/4 = 17.5 -> 18; 341*7/4 = 596.75 -> 597; 8*13/8 = 13; 20*13/8 = 32.5 -> 33.
        UnitCase{"SongTi10", {"宋体", 10}, {10, 8, 331, 12}, {18, 13, 579, 20}},
        // 宋体 9: 6 x 12. 11*6/4 = 16.5 -> 17; 32*6/4 = 48; 17*12/8 = 25.5 -> 26; 38*12/8 = 57.
        UnitCase{"SongTi9", {"宋体", 9}, {11, 17, 21, 21}, {17, 26, 31, 31}},
        UnitCase{"SimSunAlias", {"SimSun", 9}, {11, 17, 21, 21}, {17, 26, 31, 31}},
        // MS Shell Dlg 8: 6 x 13. 7*6/4 = 10.5 -> 11; 57*6/4 = 85.5 -> 86; 7*13/8 = 11.375 -> 11; 21*13/8 = 34.125 -> 34.
        UnitCase{"ShellDlg8", {"MS Shell Dlg", 8}, {7, 7, 50, 14}, {11, 11, 75, 23}},
        // An unknown font takes the units of MS Shell Dlg 8.
        UnitCase{"Unknown", {"Comic Sans MS", 12}, {7, 7, 50, 14}, {11, 11, 75, 23}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DialogUnits, ClientAreaOfTheDeclaredSize) {
    DialogTemplate dialog;
    dialog.font = {"宋体", 10};
    dialog.width = 351;
    dialog.height = 213;
    PixelRect client = clientPixels(dialog);
    // 351*7/4 = 614.25 -> 614; 213*13/8 = 346.125 -> 346.
    EXPECT_EQ(client.width, 614);
    EXPECT_EQ(client.height, 346);
}

TEST(DialogUnits, NeighbouringControlsShareAnEdge) {
    BaseUnits units = baseUnitsFor({"宋体", 10});
    // The left control spans units 5 to 8, which round to pixels 9 and 14, giving width 5. The
    // right control starts at 8*7/4 = 14, so rounding each edge leaves no gap or overlap between
    // them.
    PixelRect left = toPixels({5, 0, 3, 10}, units);
    PixelRect right = toPixels({8, 0, 3, 10}, units);
    EXPECT_EQ(left.x + left.width, right.x);
}

TEST(DialogUnits, FontPixelHeightAt96Dpi) {
    // Points are scaled by 96/72 and rounded to the nearest pixel, so 9 points gives exactly 12.
    EXPECT_EQ(fontPixelHeight({"宋体", 9}), 12);
    EXPECT_EQ(fontPixelHeight({"宋体", 10}), 13);  // 13.33
    EXPECT_EQ(fontPixelHeight({"MS Shell Dlg", 8}), 11);  // 10.67
}

}  // namespace
}  // namespace kvx::platform::ui
