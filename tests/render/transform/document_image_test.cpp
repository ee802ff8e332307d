// The document image made from a rendered page, and the zoom step's decisions, on small papers.
#include <gtest/gtest.h>

#include "platform/base/trace.h"
#include "render/transform/page_path.h"
#include "render/transform/raster_passes.h"
#include "render/transform/raster_text.h"

namespace kvx::render {
namespace {

using test::filledRaster;

// A user-defined paper at 600 dpi: printable size (size - 10 mm) * 600 / 254 dots.
PageDeviceInfo userPaper(int width, int length, int orientation = 1) {
    PageDeviceInfo p;
    p.paperSize = 256;
    p.paperWidth = width;
    p.paperLength = length;
    p.orientation = orientation;
    return p;
}

// Every byte distinct and never 0xFF, so any misplaced or blank byte shows.
PageRaster patterned(int width, int height) {
    PageRaster r = filledRaster(width, height, 0);
    auto v = r.view();
    for (int y = 0; y < height; ++y) {
        for (int k = 0; k < v.stride; ++k) {
            v.row(y)[k] = static_cast<std::uint8_t>((y * 7 + k * 3) % 250);
        }
    }
    return r;
}

void expectBlankRow(ConstRasterView v, int r) {
    for (int k = 0; k < v.stride; ++k) {
        ASSERT_EQ(v.row(r)[k], 0xFF) << "row " << r << " byte " << k;
    }
}

TEST(LoadBitmapImage, SmallerPageIsPaddedAndRowsReversed) {
    const auto paper = userPaper(117, 110);  // 40 x 23 dots, stride 8
    PageRaster src = patterned(20, 10);      // stride 4
    auto doc = LoadBitmapImage(43, src.view(), paper, heapAllocator());
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->width(), 40);
    ASSERT_EQ(doc->height(), 23);
    ASSERT_EQ(doc->stride(), 8);
    const auto v = doc->view();
    // 13 blank rows: 7 at the high end (16 … 22), 6 at the low end (0 … 5).
    for (int r : {0, 5, 16, 22}) expectBlankRow(v, r);
    for (int i = 0; i < 10; ++i) {
        const std::uint8_t* row = v.row(15 - i);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(row[k], src.view().row(i)[k]) << i << "," << k;
        for (int k = 4; k < 8; ++k) EXPECT_EQ(row[k], 0xFF) << i << "," << k;
    }
}

TEST(LoadBitmapImage, LargerPageIsCroppedToItsMiddleInWholeBytes) {
    const auto paper = userPaper(117, 110);  // 40 x 23, stride 8
    PageRaster src = patterned(100, 30);     // stride 16
    auto doc = LoadBitmapImage(43, src.view(), paper, heapAllocator());
    ASSERT_TRUE(doc);
    const auto v = doc->view();
    // 7 rows too many: the first 4 are skipped, the last 3 dropped; bytes 4 … 11 of each row.
    for (int i = 0; i < 23; ++i) {
        for (int k = 0; k < 8; ++k) {
            ASSERT_EQ(v.row(22 - i)[k], src.view().row(4 + i)[4 + k]) << i << "," << k;
        }
    }
}

// Pixel of the document image expected for a landscape page: the rendered pixel or blank.
void expectLandscape(const PageRaster& doc, const PageRaster& src, int firstPixel, int rowsUsed, int pixelsUsed) {
    const auto v = doc.view();
    int wrong = 0;
    for (int r = 0; r < v.height; ++r) {
        for (int x = 0; x < v.stride * 8; ++x) {
            const int expected =
                (x < rowsUsed && r < pixelsUsed) ? pixelAt(src.view().row(x), firstPixel + r) : 1;
            wrong += pixelAt(v.row(r), x) != expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(LoadBitmapImage, WideLandscapePageIsCroppedAndStoodUpright) {
    const auto paper = userPaper(107, 110, 2);  // 16 x 23 dots
    PageRaster src = test::randomRaster(48, 8, 3);
    auto doc = LoadBitmapImage(43, src.view(), paper, heapAllocator());
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->width(), 16);
    ASSERT_EQ(doc->height(), 23);
    // Cropped to 23 pixels from byte (8 - 4) / 2 = 2: rendered pixel 16 + r of rendered row x
    // lands at column x of row r.
    expectLandscape(*doc, src, 16, 8, 23);
}

TEST(LoadBitmapImage, SmallLandscapePageLiesAgainstColumnAndRowZero) {
    const auto paper = userPaper(107, 110, 2);  // 16 x 23 dots
    PageRaster src = test::randomRaster(16, 8, 4);
    auto doc = LoadBitmapImage(43, src.view(), paper, heapAllocator());
    ASSERT_TRUE(doc);
    expectLandscape(*doc, src, 0, 8, 16);
}

TEST(LoadBitmapImage, NoMemoryGivesNoImage) {
    platform::TraceCapture traces;
    const BlockAllocator none = [](std::size_t, std::uint8_t) { return std::optional<platform::PageBytes>{}; };
    PageRaster src = patterned(20, 10);
    EXPECT_FALSE(LoadBitmapImage(43, src.view(), userPaper(117, 110), none));
    EXPECT_TRUE(traces.contains("OEMUNI:  hOne is NULL\r\n"));
}

TEST(LoadImageDst, SizeOfTheOutputPaper) {
    PageDeviceInfo a4;
    const auto g = LoadImageDst(a4, 0);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, 4960);
    EXPECT_EQ(g->height, 7008);
    EXPECT_EQ(g->stride, 620);
    EXPECT_EQ(g->byteSize(), 620u * 7008u);
}

struct RatioCase {
    int zoomRatio;
    int expected;
};

TEST(ZoomStep, RatioIsClampedToFiftyAndTwoHundred) {
    for (const RatioCase c : {RatioCase{30, 50}, RatioCase{250, 200}, RatioCase{50, 50}, RatioCase{200, 200},
                              RatioCase{120, 120}}) {
        PageRaster doc = filledRaster(64, 32, 0xFF);
        PageRaster out = filledRaster(64, 32, 0xFF);
        TransformSettings s;
        s.zoomOptions = 1;
        s.zoomTo = 1;
        s.zoomRatio = c.zoomRatio;
        const auto d = zoomStep(doc.view(), out.view(), PageGeometry{}, s, 1);
        EXPECT_EQ(d.ratio, c.expected) << c.zoomRatio;
        EXPECT_EQ(s.zoomRatio, c.zoomRatio) << "the setting itself is not clamped";
    }
}

TEST(ZoomStep, DoubleWithEqualPapersShowsTheUpperLeftQuarter) {
    // The document's upper half (high rows) and the first half of each row hold toner; the rest
    // is blank. At 200 % that quarter must fill the whole output.
    PageRaster doc = filledRaster(32, 16, 0xFF);
    for (int r = 8; r < 16; ++r) doc.view().row(r)[0] = doc.view().row(r)[1] = 0x00;
    PageRaster out = filledRaster(32, 16, 0xFF);
    TransformSettings s;
    s.zoomOptions = 1;
    s.zoomTo = 1;
    s.zoomRatio = 200;
    const auto d = zoomStep(doc.view(), out.view(), PageGeometry{}, s, 1);
    EXPECT_EQ(d.skippedRows, 8);
    EXPECT_FALSE(d.centred);
    for (int r = 0; r < 16; ++r) {
        for (int k = 0; k < 4; ++k) ASSERT_EQ(out.view().row(r)[k], 0x00) << r << "," << k;
    }
}

TEST(ZoomStep, ZoomOffCopiesAtHundredPercent) {
    PageRaster doc = patterned(64, 10);
    PageRaster out = filledRaster(64, 12, 0xFF);
    TransformSettings s;
    const auto d = zoomStep(doc.view(), out.view(), PageGeometry{}, s, 1);
    EXPECT_FALSE(d.zoomed);
    for (int r = 0; r < 10; ++r) {
        for (int k = 0; k < 8; ++k) ASSERT_EQ(out.view().row(r)[k], doc.view().row(r)[k]);
    }
    expectBlankRow(out.view(), 10);
    expectBlankRow(out.view(), 11);
}

TEST(ZoomStep, FitRatioReplacesHundredOnlyForAnotherPaper) {
    PageRaster doc = filledRaster(200, 100, 0xFF);
    PageRaster out = filledRaster(100, 80, 0xFF);
    TransformSettings s;
    s.zoomOptions = 1;
    // Same paper: ZoomRatio 100 stays, z = min(100, fit 50).
    auto d = zoomStep(doc.view(), out.view(), PageGeometry{0, 0, 0, 1}, s, 1);
    EXPECT_EQ(s.zoomRatio, 100);
    EXPECT_EQ(d.ratio, 50);
    // Another paper: the fit ratio min(100 * 100 / 200, 80 * 100 / 100) = 50 is stored.
    platform::TraceCapture traces;
    d = zoomStep(doc.view(), out.view(), PageGeometry{1, 0, 0, 1}, s, 1);
    EXPECT_EQ(s.zoomRatio, 50);
    EXPECT_TRUE(traces.contains("OEMUNI:  (ImageProcessing) changed ZoomRatio 100 -> 50 \r\n")) << traces.text();
}

TEST(ZoomBandRaster, ReducesInPlaceAgainstRowZero) {
    // Band rasters: 1 is toner, blank 0, top of the page at row 0.
    PageRaster plane = filledRaster(32, 16, 0xFF);
    TransformSettings s;
    s.zoomRatio = 50;
    ASSERT_TRUE(zoomBandRaster(plane.view(), s, heapAllocator()));
    // zw = 16 pixels (2 bytes) at the row ends, zh = 8 rows from row 0; the rest blank (0).
    for (int r = 0; r < 16; ++r) {
        const std::uint8_t* row = plane.view().row(r);
        const std::uint8_t content = r < 8 ? 0xFF : 0x00;
        EXPECT_EQ(row[0], 0x00) << r;
        EXPECT_EQ(row[1], 0x00) << r;
        EXPECT_EQ(row[2], content) << r;
        EXPECT_EQ(row[3], content) << r;
    }
}

TEST(ZoomBandRaster, EnlargingSkipsTheFirstRowsAsOnTheWholePagePath) {
    // 200 % on 16 rows: the first 16 - 16 * 100 / 200 = 8 rows are skipped. Toner only in rows 8
    // … 11 of the left half: the skipped rows' toner (rows 0 … 7) must not show.
    PageRaster plane = filledRaster(32, 16, 0x00);
    for (int r = 0; r < 8; ++r) plane.view().row(r)[2] = 0xFF;
    for (int r = 8; r < 12; ++r) plane.view().row(r)[0] = plane.view().row(r)[1] = 0xFF;
    TransformSettings s;
    s.zoomRatio = 200;
    s.zoomTo = 1;
    ASSERT_TRUE(zoomBandRaster(plane.view(), s, heapAllocator()));
    // Source rows 8,8,8,9,9,10,10,11,11 then 12 (blank): output rows 0 … 8 toner in full.
    for (int r = 0; r < 16; ++r) {
        const std::uint8_t expected = r <= 8 ? 0xFF : 0x00;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(plane.view().row(r)[k], expected) << r << "," << k;
    }
}

TEST(ZoomBandRaster, PageOf7016LinesAtDoubleStartsHalfWayIn) {
    // Only source row 3508 has toner (pixel 0): it is the first row the scaler reads, shown
    // three times at the top of the page.
    PageRaster plane = filledRaster(64, 7016, 0x00);
    plane.view().row(3507)[0] = 0xFF;
    plane.view().row(3508)[0] = 0x80;
    TransformSettings s;
    s.zoomRatio = 200;
    ASSERT_TRUE(zoomBandRaster(plane.view(), s, heapAllocator()));
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(plane.view().row(r)[0], r < 3 ? 0xE0 : 0x00) << r;
    }
}

TEST(ZoomBandRaster, NoMemoryLeavesTheRasterAlone) {
    PageRaster plane = patterned(32, 8);
    PageRaster before = patterned(32, 8);
    TransformSettings s;
    s.zoomRatio = 50;
    const BlockAllocator none = [](std::size_t, std::uint8_t) { return std::optional<platform::PageBytes>{}; };
    EXPECT_FALSE(zoomBandRaster(plane.view(), s, none));
    EXPECT_EQ(test::bitsOf(plane.view()), test::bitsOf(before.view()));
}

}  // namespace
}  // namespace kvx::render
