// Paper geometry of a page: paper indexes, forced reduction, the user-defined size re-mapping,
// the alternating half turn at 2 and 6 pages per sheet, and printable sizes.
#include <gtest/gtest.h>

#include "render/transform/page_geometry.h"
#include "render/transform/paper_adapter.h"

namespace kvx::render {
namespace {

// Widths and lengths are in tenths of a millimetre (A4 is 2100 x 2970) and orientation defaults to
// 1; every other field keeps PageDeviceInfo's default.
PageDeviceInfo pageOf(int form, int width, int length, int orientation = 1) {
    PageDeviceInfo p;
    p.paperSize = form;
    p.paperWidth = width;
    p.paperLength = length;
    p.orientation = orientation;
    return p;
}

TEST(PageGeometry, A4StaysA4WithoutZoom) {
    TransformSettings s;
    // With default settings A4 (form 9) is index 0 for both paper and output, and zoom stays off.
    const auto g = settlePageGeometry(pageOf(9, 2100, 2970), s);
    EXPECT_EQ(g.paperIndex, 0);
    EXPECT_EQ(g.outputIndex, 0);
    EXPECT_EQ(s.zoomOptions, 0);
}

TEST(PageGeometry, LargePapersAreReducedToA4) {
    struct Case {
        const char* name;
        int form, width, length, paperIndex;
    };
    // Each large form keeps its own paper index, but output is always A4 (index 0).
    for (const Case c : {Case{"A3", 8, 2970, 4200, 1}, Case{"B4", 12, 2570, 3640, 3},
                         Case{"B 11X17", 362, 2794, 4318, 10}, Case{"A3F", 365, 3112, 4572, 23},
                         Case{"A3 Wide", 363, 3280, 4530, 24}}) {
        TransformSettings s;
        s.zoomPaperSize = 11;  // A5 would be the zoom paper, were zoom chosen
        // Output stays A4 even though a zoom paper is set, because the forced reduction does not
        // use zoomPaperSize.
        const auto g = settlePageGeometry(pageOf(c.form, c.width, c.length), s);
        EXPECT_EQ(g.paperIndex, c.paperIndex) << c.name;
        EXPECT_EQ(g.outputIndex, 0) << c.name;
        EXPECT_EQ(s.zoomOptions, 1) << c.name << ": stored for the rest of the job";
    }
}

TEST(PageGeometry, ChosenZoomUsesTheZoomPaper) {
    TransformSettings s;
    s.zoomOptions = 1;
    s.zoomPaperSize = 11;  // A5
    // With zoom chosen, the output follows zoomPaperSize (11 gives index 2) while the paper index
    // stays A4's 0.
    const auto g = settlePageGeometry(pageOf(9, 2100, 2970), s);
    EXPECT_EQ(g.paperIndex, 0);
    EXPECT_EQ(g.outputIndex, 2);
}

TEST(PageGeometry, UserDefinedSizesOfKnownPapers) {
    struct Case {
        int width, length, paperIndex;
    };
    // Form 256 is the user-defined size (index 43); a size that is a known paper becomes it.
    for (const Case c : {Case{1950, 2700, 13}, Case{1949, 2699, 13}, Case{1760, 2501, 22}, Case{2032, 2667, 8},
                         Case{2159, 3302, 9}, Case{2099, 3299, 12}, Case{1350, 1950, 16}, Case{2000, 2000, 43}}) {
        TransformSettings s;
        // Sizes one unit under a known paper on each side still match it (1949 x 2699 gives 13),
        // while 2000 x 2000 matches nothing and stays 43.
        const auto g = settlePageGeometry(pageOf(256, c.width, c.length), s);
        EXPECT_EQ(g.paperIndex, c.paperIndex) << c.width << " x " << c.length;
        EXPECT_EQ(g.outputIndex, c.paperIndex) << c.width << " x " << c.length;
        EXPECT_EQ(s.zoomOptions, 0);
    }
}

TEST(PageGeometry, SixteenKTakesItsPrintableSizeFromTheTable) {
    TransformSettings s;
    const auto page = pageOf(256, 1950, 2700);
    const auto g = settlePageGeometry(page, s);
    ASSERT_EQ(g.paperIndex, 13);
    // Index 13 takes 4576 x 6368 from the table; the (size - 10 mm) formula would give 4370 for
    // the width.
    const auto size = printableSizeOf(g.paperIndex, page);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 9152 / 2);
    EXPECT_EQ(size->height, 12736 / 2);
}

TEST(PageGeometry, PapersBeyondTheLargestUnreducedSizeForceZoomToA4) {
    // One unit over 2160 x 3556 on either side keeps index 43 but forces zoom onto A4, while 2160
    // x 3556 itself stays unreduced.
    for (const auto& [w, l] : {std::pair{2161, 2970}, std::pair{2100, 3557}}) {
        TransformSettings s;
        const auto g = settlePageGeometry(pageOf(256, w, l), s);
        EXPECT_EQ(g.paperIndex, 43);
        EXPECT_EQ(g.outputIndex, 0);
        EXPECT_EQ(s.zoomOptions, 1);
    }
    TransformSettings s;
    const auto g = settlePageGeometry(pageOf(256, 2160, 3556), s);
    EXPECT_EQ(g.outputIndex, 43);
    EXPECT_EQ(s.zoomOptions, 0);
}

TEST(PageGeometry, UnknownFormOfLength2413IsEnvelope10) {
    for (int width : {1048, 900, 2000}) {
        TransformSettings s;
        // Form 999 with length 2413 maps to index 18 whatever the width.
        const auto g = settlePageGeometry(pageOf(999, width, 2413), s);
        EXPECT_EQ(g.paperIndex, 18) << width;
    }
}

TEST(PageGeometry, UserDefinedPrintableSizeIsComputedFromThePage) {
    const auto page = pageOf(256, 2000, 2000);
    const auto size = printableSizeOf(43, page);
    ASSERT_TRUE(size);
    // 1900 * 600 / 254 = 4488.18, truncated by integer division.
    EXPECT_EQ(size->width, (2000 - 100) * 600 / 254);  // 4488
    EXPECT_EQ(size->height, 4488);
    // Width 100 leaves nothing once the 10 mm margin is taken.
    EXPECT_FALSE(printableSizeOf(43, pageOf(256, 100, 2000))) << "a paper with nothing printable";
    auto bad = page;
    bad.xDpi = 0;
    // A zero horizontal dpi gives no size, even for a table paper.
    EXPECT_FALSE(printableSizeOf(0, bad));
}

TEST(PageGeometry, A4AtEachResolution) {
    auto page = pageOf(9, 2100, 2970);
    // A4 scales linearly with dpi: halved at 300, doubled at 1200.
    for (const auto& [dpi, w, h] : {std::tuple{600, 4960, 7008}, std::tuple{300, 2480, 3504}, std::tuple{1200, 9920, 14016}}) {
        page.xDpi = page.yDpi = dpi;
        const auto size = printableSizeOf(0, page);
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, w);
        EXPECT_EQ(size->height, h);
    }
}

TEST(PageGeometry, LayoutIsNeverComposed) {
    TransformSettings s;
    s.printLayout = 1;
    s.nupPages = 2;  // 4 pages per sheet
    const auto g = settlePageGeometry(pageOf(9, 2100, 2970), s);
    EXPECT_EQ(g.layoutFlag, 0);
    EXPECT_EQ(g.pagesPerSheet, 1);
}

// Which of six pages are turned when the page path reads `rotate180` after the geometry step.
std::string turnedPages(int nupIndex, int orientation, int storedRotate) {
    // s carries over between calls, so each page's half-turn flag starts from the one left by the
    // page before it.
    TransformSettings s;
    s.nupPages = nupIndex;
    s.rotate180 = storedRotate;
    std::string pattern;
    for (int page = 1; page <= 6; ++page) {
        // The returned geometry is discarded; only s.rotate180 is read.
        settlePageGeometry(pageOf(9, 2100, 2970, orientation), s);
        pattern += s.rotate180 ? 'T' : '-';
    }
    return pattern;
}

TEST(PageGeometry, HalfTurnAlternatesAtTwoAndSixPagesPerSheet) {
    // At nupIndex 1 and 3 the flag flips on every page, starting from the stored value; 4 per
    // sheet, 1 per sheet and landscape keep it unchanged.
    EXPECT_EQ(turnedPages(1, 1, 1), "-T-T-T") << "2 per sheet, stored on";
    EXPECT_EQ(turnedPages(3, 1, 1), "-T-T-T") << "6 per sheet, stored on";
    EXPECT_EQ(turnedPages(1, 1, 0), "T-T-T-") << "2 per sheet, stored off";
    EXPECT_EQ(turnedPages(2, 1, 1), "TTTTTT") << "4 per sheet";
    EXPECT_EQ(turnedPages(0, 1, 0), "------") << "1 per sheet";
    EXPECT_EQ(turnedPages(1, 2, 1), "TTTTTT") << "landscape";
}

TEST(PageSettings, PosterCounts) {
    // Only 1 and 2 give more than one tile (2 and 4); 3 and negative values give 1.
    EXPECT_EQ(posterCount(0), 1);
    EXPECT_EQ(posterCount(1), 2);
    EXPECT_EQ(posterCount(2), 4);
    EXPECT_EQ(posterCount(3), 1);
    EXPECT_EQ(posterCount(-1), 1);
}

TEST(PageSettings, DuplexBackSides) {
    TransformSettings s;
    // With dSided 1 and dsEdge 0, the odd 0-based page indexes are back sides; dsEdge 1 or dSided
    // 0 gives none.
    s.dSided = 1;
    EXPECT_FALSE(isDuplexBackSide(s, 0)) << "first page";
    EXPECT_TRUE(isDuplexBackSide(s, 1)) << "second page";
    EXPECT_FALSE(isDuplexBackSide(s, 2));
    EXPECT_TRUE(isDuplexBackSide(s, 3));
    s.dsEdge = 1;
    EXPECT_FALSE(isDuplexBackSide(s, 1)) << "other binding edge";
    s.dsEdge = 0;
    s.dSided = 0;
    EXPECT_FALSE(isDuplexBackSide(s, 1)) << "one-sided";
}

}  // namespace
}  // namespace kvx::render
