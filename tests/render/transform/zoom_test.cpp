// The page scalers on rasters small enough to work out by hand. Bit strings list pixels from the
// row start; the text after '|' is the row's padding.
#include <gtest/gtest.h>

#include "platform/base/trace.h"
#include "render/transform/raster_passes.h"
#include "render/transform/raster_text.h"

namespace kvx::render {
namespace {

using test::bitsOf;
using test::filledRaster;
using test::picture;
using test::rasterFromBits;

void expectRows(ConstRasterView actual, const std::vector<std::string>& expected) {
    const auto got = bitsOf(actual, false);
    EXPECT_EQ(got, expected) << "got:\n" << picture(got) << "expected:\n" << picture(expected);
}

const std::string kBlank32(32, '1');

TEST(ZoomingPage, HundredPercentShiftsOnePixelAndOneRow) {
    PageRaster src = rasterFromBits({"1011001001110001",  //
                                     "0000111100001111",  //
                                     "1100110011001100",  //
                                     "0101010101010101"});
    PageRaster dst = filledRaster(16, 4, 0x00);
    EXPECT_EQ(Zooming_Page(src.view(), dst.view(), 16, 4, 100, 100, false, false, 1), 1);
    // Output pixel 0 and row 0 repeat the first source pixel and row; the last source pixel
    // and row are not shown.
    expectRows(dst.view(), {"1101100100111000",  //
                            "1101100100111000",  //
                            "0000011110000111",  //
                            "1110011001100110"});
}

TEST(ZoomingPage, HalfAndsMergedPixelsAndRows) {
    // 50 %: output pixel 0 is source pixel 0, then pixels (1,2), (3,4) … are ANDed; rows alike.
    PageRaster src = rasterFromBits({"1110111011011111",  //
                                     "1111111101111111",  //
                                     "1111111111111110",  //
                                     "0000000000000000"});
    PageRaster dst = filledRaster(8, 2, 0x00);  // stride 4 bytes
    Zooming_Page(src.view(), dst.view(), 8, 2, 50, 50, /*centred=*/true, /*wholeRow=*/false, 1);
    // row 0 <- source row 0: s0, s1&s2, s3&s4, s5&s6, s7&s8, s9&s10, s11&s12, s13&s14
    //        = 1, 1, 0, 1, 0, 0, 1, 1 (s15 is not shown)
    // row 1 <- source rows 1 AND 2: 1, 1, 1, 1, 0 (s8 of row 1), 1, 1, 1
    // Bytes 1 to 3 are past the zoomed width and the row is not whole: left as they were (0).
    const auto got = bitsOf(dst.view());
    EXPECT_EQ(got[0], "11010011|" + std::string(24, '0'));
    EXPECT_EQ(got[1], "11110111|" + std::string(24, '0'));
}

TEST(ZoomingPage, WholeRowFlagBlanksTheRestOfTheRow) {
    PageRaster src = rasterFromBits({"1110111011011111", "1111111101111111", "1111111111111110", "0000000000000000"});
    PageRaster dst = filledRaster(8, 2, 0x00);
    Zooming_Page(src.view(), dst.view(), 8, 2, 50, 50, true, /*wholeRow=*/true, 1);
    const auto got = bitsOf(dst.view());
    EXPECT_EQ(got[0], "11010011|" + std::string(24, '1'));
    EXPECT_EQ(got[1], "11110111|" + std::string(24, '1'));
}

TEST(ZoomingPage, ReducedAndNotCentredSitsAtTheRowEnds) {
    PageRaster src = rasterFromBits({"1110111011011111", "1111111101111111", "1111111111111110", "0000000000000000"});
    PageRaster dst = filledRaster(32, 3, 0x00);
    Zooming_Page(src.view(), dst.view(), 8, 2, 50, 50, /*centred=*/false, false, 1);
    // Blank value 1 and not centred: the two rows sit on the high rows (top of the page); row
    // 0 is blank. The zoomed byte is moved to the row's last byte, blank before it.
    const auto got = bitsOf(dst.view(), false);
    EXPECT_EQ(got[0], kBlank32);
    EXPECT_EQ(got[1], std::string(24, '1') + "11010011");
    EXPECT_EQ(got[2], std::string(24, '1') + "11110111");
}

TEST(ZoomingPage, ReducedCentred) {
    PageRaster src = rasterFromBits({"1110111011011111", "1111111101111111", "1111111111111110", "0000000000000000"});
    PageRaster dst = filledRaster(32, 8, 0x00);
    Zooming_Page(src.view(), dst.view(), 8, 2, 50, 50, true, true, 1);
    // bx = ((32 - 8) / 2) / 8 = 1 byte, by = (8 - 2) / 2 = 3 rows.
    std::vector<std::string> expected(8, kBlank32);
    expected[3] = "11111111" "11010011" "1111111111111111";
    expected[4] = "11111111" "11110111" "1111111111111111";
    expectRows(dst.view(), expected);
}

TEST(ZoomingPage, BandRasterNotCentredStartsAtRowZero) {
    // Blank value 0 (toner = 1): placed against row 0, blank rows after it, bytes at the row ends.
    PageRaster src = rasterFromBits({"1001100000000000", "0110000000000111", "0111111111111111", "1111111111111111"}, 0);
    PageRaster dst = filledRaster(32, 4, 0xFF);
    Zooming_Page(src.view(), dst.view(), 8, 2, 50, 50, false, false, 0);
    // AND keeps toner only where every merged pixel has it.
    const std::string zero24(24, '0');
    expectRows(dst.view(), {zero24 + "10100000", zero24 + "01000001", std::string(32, '0'), std::string(32, '0')});
}

TEST(ZoomingPage, DoubleRepeatsPixelsAndRows) {
    PageRaster src = rasterFromBits({"01101001",  //
                                     "10010110"});
    PageRaster dst = filledRaster(16, 4, 0x00);
    Zooming_Page(src.view(), dst.view(), 16, 4, 200, 200, false, false, 1);
    // Pixels: s0 s0 s0 s1 s1 s2 s2 s3 s3 s4 s4 s5 s5 s6 s6 s7; rows: r0 r0 r0 r1.
    expectRows(dst.view(), {"0001111001100001", "0001111001100001", "0001111001100001", "1110000110011110"});
}

TEST(ZoomingPage, SourceEndingInsideAByteFillsItBlank) {
    PageRaster src = rasterFromBits({"00000000", "00000000"});
    PageRaster dst = filledRaster(32, 8, 0x00);
    platform::TraceCapture traces;
    Zooming_Page(src.view(), dst.view(), 24, 8, 200, 200, false, false, 1);
    // 17 pixels per row before the source runs out: byte 2 keeps one pixel, the rest of it blank;
    // byte 3 lies past the zoomed width and stays as it was. Five rows before the rows run out
    // (r0 r0 r0 r1 r1), then blank rows. Placed from row 0 (zh = dh).
    const std::string scaled = std::string(17, '0') + std::string(7, '1') + "00000000";
    expectRows(dst.view(), {scaled, scaled, scaled, scaled, scaled, kBlank32, kBlank32, kBlank32});
    EXPECT_TRUE(traces.contains("OEMUNI:  (Zooming_Page) sy(2) >= sh(2) ... break \r\n")) << traces.text();
}

TEST(ZoomingPage, ZeroFilledDestinationRowsAllWritten) {
    // Not centred, reduced: every row is either blank or scaled and right-aligned, whole.
    PageRaster src = test::randomRaster(40, 20, 5);
    PageRaster dst = filledRaster(40, 30, 0x00);
    Zooming_Page(src.view(), dst.view(), 24, 16, 60, 60, false, false, 1);
    const auto v = dst.view();
    for (int r = 0; r < 14; ++r) {  // below the zoomed rows: blank
        for (int k = 0; k < v.stride; ++k) {
            ASSERT_EQ(v.row(r)[k], 0xFF) << r << "," << k;
        }
    }
    for (int r = 14; r < 30; ++r) {  // zoomed rows: blank before the last three bytes
        for (int k = 0; k < v.stride - 3; ++k) {
            ASSERT_EQ(v.row(r)[k], 0xFF) << r << "," << k;
        }
    }
}

TEST(ZoomingPage, ReductionAndsEverySourcePixelItCovers) {
    // At 50 % every source pixel falls on exactly one output pixel (pixel 0 and row 0 alone); a
    // single toner pixel must therefore show at the output pixel that covers it.
    struct Case {
        int x, y;    // toner pixel in the source
        int ox, oy;  // where it must show (output row before placement)
    };
    for (const Case c : {Case{0, 0, 0, 0}, Case{1, 0, 1, 0}, Case{2, 0, 1, 0}, Case{3, 3, 2, 2},
                         Case{15, 4, 8, 2}, Case{14, 5, 7, 3}}) {
        PageRaster src = filledRaster(16, 6, 0xFF);
        setPixel(src.view().row(c.y), c.x, 0);
        PageRaster dst = filledRaster(16, 4, 0x00);
        Zooming_Page(src.view(), dst.view(), 16, 4, 50, 50, true, true, 1);
        int toner = 0;
        for (int r = 0; r < 4; ++r) {
            for (int x = 0; x < 16; ++x) {
                if (!pixelAt(dst.view().row(r), x)) {
                    ++toner;
                    EXPECT_EQ(x, c.ox) << "source " << c.x << "," << c.y;
                    EXPECT_EQ(r, c.oy) << "source " << c.x << "," << c.y;
                }
            }
        }
        EXPECT_EQ(toner, 1) << "source " << c.x << "," << c.y;
    }
}

TEST(ZoomingPage100, CopiesRowsAndBlanksTheRest) {
    PageRaster src = rasterFromBits({std::string(40, '0'), std::string(40, '0'), std::string(20, '0') + std::string(20, '1')},
                                    /*padBit=*/0);
    PageRaster wider = filledRaster(96, 5, 0x00);  // stride 12 > 8
    Zooming_Page_100(src.view(), wider.view());
    const auto got = bitsOf(wider.view(), false);
    // 8 bytes of each source row (padding included: 0 here), 0xFF after; rows 3 and 4 blank.
    EXPECT_EQ(got[0], std::string(64, '0') + std::string(32, '1'));
    EXPECT_EQ(got[2], std::string(20, '0') + std::string(20, '1') + std::string(24, '0') + std::string(32, '1'));
    EXPECT_EQ(got[3], std::string(96, '1'));
    EXPECT_EQ(got[4], std::string(96, '1'));

    platform::TraceCapture traces;
    PageRaster narrow = filledRaster(16, 2, 0x00);  // stride 4 < 8, fewer rows
    Zooming_Page_100(src.view(), narrow.view());
    expectRows(narrow.view(), {std::string(16, '0'), std::string(16, '0')});
    EXPECT_TRUE(traces.contains("OEMUNI:  (Zooming_Page_100) cy >= dh ~~~ 2 >= 2 \r\n")) << traces.text();
}

}  // namespace
}  // namespace kvx::render
