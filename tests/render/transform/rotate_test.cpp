// The turns and toner save on rasters small enough to check every bit by hand, plus larger random
// rasters checked pixel by pixel against the mapping each turn promises.
#include <gtest/gtest.h>

#include "render/transform/raster_passes.h"
#include "render/transform/raster_text.h"

namespace kvx::render {
namespace {

using test::bitsOf;
using test::filledRaster;
using test::picture;
using test::rasterFromBits;
using test::row;

void expectRows(ConstRasterView actual, const std::vector<std::string>& expected) {
    const auto got = bitsOf(actual);
    EXPECT_EQ(got, expected) << "got:\n" << picture(got) << "expected:\n" << picture(expected);
}

TEST(Rotate090, OneRowOfThreeBecomesColumnZero) {
    // A 1-row source of width 3 into a destination 32 columns wide and 3 rows high.
    PageRaster src = rasterFromBits({"010"}, 0);
    PageRaster dst = filledRaster(32, 3, 0x00);
    EXPECT_EQ(Rotate_090_do(src.view(), dst.view(), 0), 1);
    const std::string ones31(31, '1');
    expectRows(dst.view(), {"0" + ones31, "1" + ones31, "0" + ones31});
}

TEST(Rotate090, ExactFitMapsPixelsAndBlanksPadding) {
    // Source 3 x 2; pixel (i, y) lands at (H - 1 - y, i).
    PageRaster src = rasterFromBits({"011",   //
                                     "100"},
                                    0);
    PageRaster dst = filledRaster(2, 3, 0x00);
    Rotate_090_do(src.view(), dst.view(), 0);
    expectRows(dst.view(), {row("10", 2), row("01", 2), row("01", 2)});
}

TEST(Rotate090, LargerDestinationIsBlankPastTheImage) {
    PageRaster src = rasterFromBits({"0110",  //
                                     "0000"},
                                    0);
    PageRaster dst = filledRaster(5, 6, 0x00);
    Rotate_090_do(src.view(), dst.view(), 0);
    // Columns from H = 2 on and rows from W = 4 on are blank.
    expectRows(dst.view(), {row("00111", 5), row("01111", 5), row("01111", 5), row("00111", 5),
                            row("11111", 5), row("11111", 5)});
}

TEST(Rotate270, ExactFitMapsPixels) {
    // Source 3 x 2; pixel (i, y) lands at (y, W - 1 - i).
    PageRaster src = rasterFromBits({"011",   //
                                     "100"},
                                    0);
    PageRaster dst = filledRaster(2, 3, 0x00);
    EXPECT_EQ(Rotate_270_do(src.view(), dst.view(), 0), 1);
    expectRows(dst.view(), {row("10", 2), row("10", 2), row("01", 2)});
}

TEST(Rotate180, TenPixelsWide) {
    PageRaster src = rasterFromBits({"0111111111",  //
                                     "1111111111",  //
                                     "1100000000"},
                                    0);
    PageRaster dst = filledRaster(10, 3, 0x00);
    EXPECT_EQ(Rotate_180_do(src.view(), dst.view(), 0), 1);
    // Pixel 0 of the first row is pixel 9 of the last row; bits 10 … 31 of every row are 1.
    expectRows(dst.view(), {row("0000000011", 10), row("1111111111", 10), row("1111111110", 10)});
}

// Pixel-by-pixel check of a turn against its mapping on rasters that cross byte and 8-row block
// boundaries in every direction.
struct TurnCase {
    const char* name;
    int width, height;
};

class QuarterTurns : public ::testing::TestWithParam<TurnCase> {};

TEST_P(QuarterTurns, EveryPixelLandsWhereTheMappingSays) {
    const auto [name, w, h] = GetParam();
    PageRaster src = test::randomRaster(w, h, 7u + static_cast<unsigned>(w * 31 + h));
    const auto s = src.view();

    PageRaster d90 = filledRaster(h, w, 0x00);
    PageRaster d270 = filledRaster(h, w, 0x00);
    PageRaster d180 = filledRaster(w, h, 0x00);
    Rotate_090_do(s, d90.view(), 0);
    Rotate_270_do(s, d270.view(), 0);
    Rotate_180_do(s, d180.view(), 0);

    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int i = 0; i < w; ++i) {
            const int p = pixelAt(s.row(y), i);
            wrong += pixelAt(d90.view().row(i), h - 1 - y) != p;
            wrong += pixelAt(d270.view().row(w - 1 - i), y) != p;
            wrong += pixelAt(d180.view().row(h - 1 - y), w - 1 - i) != p;
        }
    }
    // Padding bits of every destination row are blank.
    for (PageRaster* d : {&d90, &d270, &d180}) {
        const auto v = d->view();
        for (int r = 0; r < v.height; ++r) {
            for (int x = v.width; x < v.stride * 8; ++x) {
                wrong += pixelAt(v.row(r), x) != 1;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << name;
}

INSTANTIATE_TEST_SUITE_P(Sizes, QuarterTurns,
                         ::testing::Values(TurnCase{"one pixel", 1, 1}, TurnCase{"seven by nine", 7, 9},
                                           TurnCase{"block multiples", 64, 32},
                                           TurnCase{"ragged", 37, 53}, TurnCase{"wide", 131, 17},
                                           TurnCase{"tall", 9, 70}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& c : n) {
                                 if (c == ' ') c = '_';
                             }
                             return n;
                         });

TEST(Rotate270, TallerDestinationPutsBlankRowsHighest) {
    PageRaster src = rasterFromBits({"01"}, 0);  // W = 2, H = 1
    PageRaster dst = filledRaster(1, 4, 0x00);
    Rotate_270_do(src.view(), dst.view(), 0);
    // (i, y) -> (y, W - 1 - i): row 0 <- pixel 1, row 1 <- pixel 0; rows 2 and 3 blank.
    expectRows(dst.view(), {row("1", 1), row("0", 1), row("1", 1), row("1", 1)});
}

TEST(ImageHead2back, OddHeightMirrorsMiddleRowAndKeepsPadding) {
    // Width 10, height 3; the padding bits differ per row so their keeping shows.
    PageRaster r = rasterFromBits({"1000000000",  //
                                   "1100000001",  //
                                   "0010110111"},
                                  0);
    auto v = r.view();
    setPixel(v.row(1), 10, 1);  // padding bit of the middle row
    setPixel(v.row(2), 31, 1);  // last padding bit of the top row
    ASSERT_TRUE(Image_head2back(v));
    const std::string pad0(22, '0');
    expectRows(v, {"1110110100|" + pad0,                    // old top row, mirrored
                   "1000000011|1" + std::string(21, '0'),   // middle row mirrored in place
                   "0000000001|" + std::string(21, '0') + "1"});
}

TEST(ImageHead2back, TwiceGivesTheRasterBackForBothPolarities) {
    for (std::uint8_t seed : {1, 2}) {
        PageRaster r = test::randomRaster(45, 12, seed);
        const auto before = bitsOf(r.view());
        ASSERT_TRUE(Image_head2back(r.view()));
        EXPECT_NE(bitsOf(r.view()), before);
        ASSERT_TRUE(Image_head2back(r.view()));
        EXPECT_EQ(bitsOf(r.view()), before);
    }
}

TEST(ImageHead2back, EvenHeightEveryPixelTurned) {
    PageRaster r = test::randomRaster(29, 6, 99);
    PageRaster copy = test::randomRaster(29, 6, 99);
    ASSERT_TRUE(Image_head2back(r.view()));
    int wrong = 0;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int expected = x < 29 ? pixelAt(copy.view().row(5 - y), 28 - x) : pixelAt(copy.view().row(y), x);
            wrong += pixelAt(r.view().row(y), x) != expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(TonerSave, AllTonerRasterKeepsAQuarter) {
    PageRaster r = filledRaster(40, 4, 0x00);  // stride 8: padding bytes too
    EXPECT_EQ(TonerSaveMode(75, r.view()), 1);
    const auto v = r.view();
    for (int y = 0; y < 4; ++y) {
        for (int k = 0; k < v.stride; ++k) {
            EXPECT_EQ(v.row(y)[k], y % 2 == 0 ? 0x55 : 0xFF) << "row " << y << " byte " << k;
        }
    }
}

TEST(TonerSave, ToneStaysOnlyOnEvenRowsAndColumns) {
    PageRaster r = rasterFromBits({"0011", "0000", "1010"}, 1);
    TonerSaveMode(75, r.view());
    expectRows(r.view(), {row("0111", 4), row("1111", 4), row("1111", 4)});
}

}  // namespace
}  // namespace kvx::render
