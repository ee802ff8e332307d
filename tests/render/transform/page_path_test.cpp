// The whole-page path from a rendered page to the pages handed to the sink, at the printer's
// real page sizes (A4 and A3 at 600 dpi).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/trace.h"
#include "render/transform/page_path.h"
#include "render/transform/raster_passes.h"
#include "render/transform/raster_text.h"

namespace kvx::render {
namespace {

using test::filledRaster;

constexpr int kA4W = 4960;
constexpr int kA4H = 7008;
constexpr int kA4Stride = 620;

struct SentPage {
    int width, height, stride;
    std::vector<std::uint8_t> bytes;
    const std::uint8_t* row(int r) const { return bytes.data() + static_cast<std::size_t>(r) * stride; }
};

struct Capture {
    std::vector<SentPage> pages;
    PageSink sink() {
        return [this](RasterView p, bool) {
            pages.push_back({p.width, p.height, p.stride, std::vector<std::uint8_t>(p.data, p.data + p.byteSize())});
            return true;
        };
    }
};

// A rendered page (rows top-down, blank 1) with toner in the rectangle [x0, x1) x [y0, y1),
// x0 and x1 whole bytes.
PageRaster renderedWithToner(int width, int height, int x0, int x1, int y0, int y1) {
    PageRaster r = filledRaster(width, height, 0xFF);
    for (int y = y0; y < y1; ++y) {
        std::memset(r.view().row(y) + x0 / 8, 0x00, static_cast<std::size_t>((x1 - x0) / 8));
    }
    return r;
}

PageDeviceInfo a4Page() { return PageDeviceInfo{}; }

ImageProcessingResult run(ConstRasterView rendered, const PageDeviceInfo& page, TransformSettings& s, Capture& c,
                          const BlockAllocator& alloc = heapAllocator()) {
    const PageGeometry g = settlePageGeometry(page, s);
    return ImageProcessing(rendered, page, s, g, c.sink(), alloc);
}

// Counts the bytes of rows [r0, r1), bytes [k0, k1) of a page that differ from `value`.
int bytesOtherThan(const SentPage& p, int r0, int r1, int k0, int k1, std::uint8_t value) {
    int n = 0;
    for (int r = r0; r < r1; ++r) {
        for (int k = k0; k < k1; ++k) n += p.row(r)[k] != value;
    }
    return n;
}

TEST(ImageProcessing, DefaultSettingsSendThePageRowsReversed) {
    PageRaster rendered = test::randomRaster(kA4W, kA4H, 11);
    TransformSettings s;
    Capture c;
    const auto result = run(rendered.view(), a4Page(), s, c);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.outputWidth, kA4W);
    EXPECT_EQ(result.outputHeight, kA4H);
    EXPECT_EQ(result.pagesSent, 1);
    ASSERT_EQ(c.pages.size(), 1u);
    const SentPage& p = c.pages[0];
    ASSERT_EQ(p.stride, kA4Stride);
    // Memory row 0 of the sent page is the last line the printer receives.
    for (int r = 0; r < kA4H; ++r) {
        ASSERT_EQ(std::memcmp(p.row(r), rendered.view().row(kA4H - 1 - r), kA4Stride), 0) << "row " << r;
    }
}

TEST(ImageProcessing, TonerSaveThinsTheOutput) {
    PageRaster rendered = filledRaster(kA4W, kA4H, 0x00);
    TransformSettings s;
    s.tonerSave = 1;
    Capture c;
    ASSERT_TRUE(run(rendered.view(), a4Page(), s, c).ok);
    const SentPage& p = c.pages.at(0);
    EXPECT_EQ(bytesOtherThan(p, 0, 1, 0, kA4Stride, 0x55), 0);
    EXPECT_EQ(bytesOtherThan(p, 1, 2, 0, kA4Stride, 0xFF), 0);
    EXPECT_EQ(bytesOtherThan(p, 7006, 7007, 0, kA4Stride, 0x55), 0);
    EXPECT_EQ(bytesOtherThan(p, 7007, 7008, 0, kA4Stride, 0xFF), 0);
}

TEST(ImageProcessing, HalfTurnMovesTheTopLeftCornerToTheBottomRight) {
    // Toner in the top-left corner of the rendered page (rows 0 … 99, bytes 0 … 9). In the sent
    // page the top is the high rows; turned, the corner is at the low rows and the last bytes.
    PageRaster rendered = renderedWithToner(kA4W, kA4H, 0, 80, 0, 100);
    TransformSettings s;
    s.rotate180 = 1;
    Capture c;
    ASSERT_TRUE(run(rendered.view(), a4Page(), s, c).ok);
    const SentPage& p = c.pages.at(0);
    EXPECT_EQ(bytesOtherThan(p, 0, 100, kA4Stride - 10, kA4Stride, 0x00), 0);
    EXPECT_EQ(bytesOtherThan(p, 0, 100, 0, kA4Stride - 10, 0xFF), 0);
    EXPECT_EQ(bytesOtherThan(p, 100, kA4H, 0, kA4Stride, 0xFF), 0);
}

// An A3 page (6776 x 9680 at 600 dpi) with zoom off is reduced onto A4 by the fit ratio 72:
// zw = 6776 * 72 / 100 = 4878 -> 4872 (609 bytes), zh = 6969 -> 6976 rows. At 72 % the
// source rows run out after output row o once ceil(100 (o + 1) / 72) - 1 >= 9680, so 6970
// rows hold the page.
TEST(ImageProcessing, A3IsReducedToA4AtTheFitRatioAgainstTheTopAndTheRowEnds) {
    PageRaster rendered = filledRaster(6776, 9680, 0x00);
    PageDeviceInfo a3;
    a3.paperSize = 8;
    a3.paperWidth = 2970;
    a3.paperLength = 4200;
    TransformSettings s;
    Capture c;
    platform::TraceCapture traces;
    const auto result = run(rendered.view(), a3, s, c);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(s.zoomOptions, 1);
    EXPECT_EQ(s.zoomRatio, 72);
    EXPECT_TRUE(traces.contains("OEMUNI:  (ImageProcessing) changed ZoomRatio 100 -> 72 \r\n"));
    EXPECT_EQ(result.outputWidth, kA4W);
    EXPECT_EQ(result.outputHeight, kA4H);
    const SentPage& p = c.pages.at(0);
    const int by = kA4H - 6976;  // 32 blank rows at the bottom
    EXPECT_EQ(bytesOtherThan(p, 0, by, 0, kA4Stride, 0xFF), 0);
    EXPECT_EQ(bytesOtherThan(p, by, by + 6970, 0, 11, 0xFF), 0);
    EXPECT_EQ(bytesOtherThan(p, by, by + 6970, 11, kA4Stride, 0x00), 0);
    EXPECT_EQ(bytesOtherThan(p, by + 6970, kA4H, 0, kA4Stride, 0xFF), 0);
}

TEST(ImageProcessing, A3ReducedAndCentred) {
    PageRaster rendered = filledRaster(6776, 9680, 0x00);
    PageDeviceInfo a3;
    a3.paperSize = 8;
    a3.paperWidth = 2970;
    a3.paperLength = 4200;
    TransformSettings s;
    s.zoomLocation = 1;
    Capture c;
    ASSERT_TRUE(run(rendered.view(), a3, s, c).ok);
    const SentPage& p = c.pages.at(0);
    // bx = ((4960 - 4872) / 2) / 8 = 5 bytes, by = (7008 - 6976) / 2 = 16 rows.
    EXPECT_EQ(bytesOtherThan(p, 0, 16, 0, kA4Stride, 0xFF), 0);
    EXPECT_EQ(bytesOtherThan(p, 16, 16 + 6970, 0, 5, 0xFF), 0);
    EXPECT_EQ(bytesOtherThan(p, 16, 16 + 6970, 5, 5 + 609, 0x00), 0);
    EXPECT_EQ(bytesOtherThan(p, 16, 16 + 6970, 5 + 609, kA4Stride, 0xFF), 0);
    EXPECT_EQ(bytesOtherThan(p, 16 + 6970, kA4H, 0, kA4Stride, 0xFF), 0);
}

TEST(ImageProcessing, FourPosterTilesOfAnA4Page) {
    // Toner in the top-left quarter of the rendered page: pixels 0 … 2479, rows 0 … 3503.
    PageRaster rendered = renderedWithToner(kA4W, kA4H, 0, 2480, 0, 3504);
    TransformSettings s;
    s.poster = 2;
    Capture c;
    platform::TraceCapture traces;
    const auto result = run(rendered.view(), a4Page(), s, c);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.pagesSent, 4);
    ASSERT_EQ(c.pages.size(), 4u);
    // tb = (2480 + 7) / 8 = 310; both parts 2480 pixels, both halves 3504 rows; 200 % each way.
    EXPECT_TRUE(traces.contains("OEMUNI:  (PosterImage) ...src pos (2480,3504,310) zoom(200,200) \r\n"))
        << traces.text();
    for (const SentPage& p : c.pages) {
        EXPECT_EQ(p.width, kA4W);
        EXPECT_EQ(p.height, kA4H);
    }
    // Portrait tile 1 is the upper half's left part: that quarter fills the whole tile.
    EXPECT_EQ(bytesOtherThan(c.pages[0], 0, kA4H, 0, kA4Stride, 0x00), 0);
    for (int t = 1; t < 4; ++t) EXPECT_EQ(bytesOtherThan(c.pages[t], 0, kA4H, 0, kA4Stride, 0xFF), 0) << t;
}

TEST(ImageProcessing, FourTilesAreCutFromTheTurnedPage) {
    // Toner in the lower-right quarter; after the half turn it is tile 1.
    PageRaster rendered = renderedWithToner(kA4W, kA4H, 2480, 4960, 3504, 7008);
    TransformSettings s;
    s.poster = 2;
    s.rotate180 = 1;
    Capture c;
    ASSERT_TRUE(run(rendered.view(), a4Page(), s, c).ok);
    ASSERT_EQ(c.pages.size(), 4u);
    EXPECT_EQ(bytesOtherThan(c.pages[0], 0, kA4H, 0, kA4Stride, 0x00), 0);
    for (int t = 1; t < 4; ++t) EXPECT_EQ(bytesOtherThan(c.pages[t], 0, kA4H, 0, kA4Stride, 0xFF), 0) << t;
}

// Two tiles: the page is turned to 7008 x 4960 (stride 876) and halved: tb = 438, both parts
// 3504 x 4960, xz = 4960 * 100 / 3504 = 141, yz = 7008 * 100 / 4960 = 141. At 141 % a row of
// 3504 pixels gives 4941 output pixels (the row ends after pixel l once 100 (l + 1) > 3504 *
// 141) and 4960 rows give 6994 output rows; the rest of each tile is blank.
TEST(ImageProcessing, TwoPosterTilesOfAPortraitA4Page) {
    // Toner in the top half of the rendered page; turned a quarter clockwise it is the right part.
    PageRaster rendered = renderedWithToner(kA4W, kA4H, 0, kA4W, 0, 3504);
    TransformSettings s;
    s.poster = 1;
    Capture c;
    platform::TraceCapture traces;
    const auto result = run(rendered.view(), a4Page(), s, c);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.pagesSent, 2);
    ASSERT_EQ(c.pages.size(), 2u);
    EXPECT_TRUE(traces.contains("OEMUNI:  (PosterImage) ...half pos (3504,4960,438) \r\n")) << traces.text();
    EXPECT_TRUE(traces.contains("OEMUNI:  (PosterImage) ...src pos (3504,4960,438) zoom(141,141) \r\n"));
    const SentPage& tile1 = c.pages[0];  // the right part
    ASSERT_EQ(tile1.stride, kA4Stride);
    EXPECT_EQ(bytesOtherThan(tile1, 0, 6994, 0, 617, 0x00), 0);
    EXPECT_EQ(bytesOtherThan(tile1, 0, 6994, 617, 618, 0x07), 0);  // pixels 4936 … 4940, then blank
    EXPECT_EQ(bytesOtherThan(tile1, 0, 6994, 618, kA4Stride, 0xFF), 0);
    EXPECT_EQ(bytesOtherThan(tile1, 6994, kA4H, 0, kA4Stride, 0xFF), 0);
    EXPECT_EQ(bytesOtherThan(c.pages[1], 0, kA4H, 0, kA4Stride, 0xFF), 0);
}

TEST(ImageProcessing, TwoPosterTilesOfALandscapePage) {
    // Landscape A4: the rendered page is 7008 x 4960 with toner in its left half. Stood upright
    // with the quarter turn (rendered pixel column i becomes document row i) and turned back the
    // same way for the tiles, the toner is in the right part, which is tile 2 for landscape.
    PageRaster rendered = renderedWithToner(kA4H, kA4W, 0, 3504, 0, kA4W);
    PageDeviceInfo page = a4Page();
    page.orientation = 2;
    TransformSettings s;
    s.poster = 1;
    Capture c;
    ASSERT_TRUE(run(rendered.view(), page, s, c).ok);
    ASSERT_EQ(c.pages.size(), 2u);
    EXPECT_EQ(bytesOtherThan(c.pages[0], 0, kA4H, 0, kA4Stride, 0xFF), 0);
    EXPECT_EQ(bytesOtherThan(c.pages[1], 0, 6994, 0, 617, 0x00), 0);
    EXPECT_EQ(bytesOtherThan(c.pages[1], 0, 6994, 617, 618, 0x07), 0);
    EXPECT_EQ(bytesOtherThan(c.pages[1], 6994, kA4H, 0, kA4Stride, 0xFF), 0);
}

TEST(ImageProcessing, PosterThreeGivesANormalPage) {
    PageRaster rendered = renderedWithToner(kA4W, kA4H, 0, 2480, 0, 3504);
    TransformSettings s;
    s.poster = 3;
    Capture c;
    const auto result = run(rendered.view(), a4Page(), s, c);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.pagesSent, 1);
    ASSERT_EQ(c.pages.size(), 1u);
    EXPECT_EQ(bytesOtherThan(c.pages[0], kA4H - 3504, kA4H, 0, 310, 0x00), 0);
    EXPECT_EQ(bytesOtherThan(c.pages[0], 0, kA4H - 3504, 0, kA4Stride, 0xFF), 0);
}

// Fails the n-th allocation (counting from 1) and every one after it.
BlockAllocator failingFrom(int n, int& calls) {
    return [n, &calls](std::size_t bytes, std::uint8_t fill) -> std::optional<platform::PageBytes> {
        if (++calls >= n) return std::nullopt;
        return platform::PageBytes(bytes, fill);
    };
}

TEST(ImageProcessing, PageFailsCleanlyWhenAnImageCannotBeAllocated) {
    struct Case {
        const char* name;
        int poster, rotate, orientation, zoom, allocations;
    };
    // allocations: how many blocks the page takes (document image, [turned landscape page],
    // [output image: only with zoom], [work image], [tile raster]).
    for (const Case k : {Case{"plain", 0, 0, 1, 0, 1}, Case{"zoomed", 0, 0, 1, 1, 2},
                         Case{"landscape", 0, 0, 2, 1, 3}, Case{"turned", 0, 1, 1, 0, 2},
                         Case{"poster", 2, 1, 1, 1, 4}, Case{"two tiles", 1, 0, 1, 0, 2}}) {
        // A small user-defined paper keeps the table quick: 1000 x 1500 (0.1 mm) at 300 dpi.
        PageDeviceInfo page;
        page.paperSize = 256;
        page.paperWidth = 1000;
        page.paperLength = 1500;
        page.xDpi = page.yDpi = 300;
        page.orientation = k.orientation;
        PageRaster rendered = filledRaster(k.orientation == 2 ? 1600 : 1000, k.orientation == 2 ? 1000 : 1600, 0x00);
        for (int failAt = 1; failAt <= k.allocations; ++failAt) {
            TransformSettings s;
            s.poster = k.poster;
            s.rotate180 = k.rotate;
            s.zoomOptions = k.zoom;
            Capture c;
            int calls = 0;
            const auto result = run(rendered.view(), page, s, c, failingFrom(failAt, calls));
            EXPECT_FALSE(result.ok) << k.name << ", allocation " << failAt;
            EXPECT_EQ(result.pagesSent, 0) << k.name << ", allocation " << failAt;
            EXPECT_TRUE(c.pages.empty()) << k.name << ", allocation " << failAt;
        }
        TransformSettings s;
        s.poster = k.poster;
        s.rotate180 = k.rotate;
        s.zoomOptions = k.zoom;
        Capture c;
        int calls = 0;
        EXPECT_TRUE(run(rendered.view(), page, s, c, failingFrom(k.allocations + 1, calls)).ok) << k.name;
        EXPECT_EQ(calls, k.allocations) << k.name;
    }
}

TEST(ImageProcessing, NoDocumentImageTracesAndSendsNothing) {
    PageRaster rendered = filledRaster(kA4W, kA4H, 0x00);
    TransformSettings s;
    Capture c;
    int calls = 0;
    platform::TraceCapture traces;
    EXPECT_FALSE(run(rendered.view(), a4Page(), s, c, failingFrom(1, calls)).ok);
    EXPECT_TRUE(traces.contains("OEMUNI:  hOne is NULL\r\n"));
    EXPECT_TRUE(traces.contains("OEMUNI:  (ImageProcessing) src is NULL\r\n"));
    traces.clear();
    calls = 0;
    s.zoomOptions = 1;  // with zoom the output image is a block of its own
    EXPECT_FALSE(run(rendered.view(), a4Page(), s, c, failingFrom(2, calls)).ok);
    EXPECT_TRUE(traces.contains("OEMUNI:  (ImageProcessing) hDst is NULL\r\n"));
    EXPECT_TRUE(traces.contains("OEMUNI:  (ImageProcessing) dst is NULL\r\n"));
}

TEST(ImageProcessing, SinkFailureStopsThePosterAndIsReported) {
    PageRaster rendered = filledRaster(kA4W, kA4H, 0xFF);
    TransformSettings s;
    s.poster = 2;
    int accepted = 0;
    const PageSink sink = [&accepted](RasterView, bool) { return ++accepted < 2; };
    const PageGeometry g = settlePageGeometry(a4Page(), s);
    const auto result = ImageProcessing(rendered.view(), a4Page(), s, g, sink, heapAllocator());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.pagesSent, 1);
    EXPECT_EQ(accepted, 2) << "no tile after the failed one";
}

}  // namespace
}  // namespace kvx::render
