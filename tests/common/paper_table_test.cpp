/*
 * Checks the paper table through free functions. paperRow reads one row by index, and
 * paperIndexByFormCode finds the first row with a given form code. ChangedPaperSize and
 * paperIndexOf fall back to matching by width and length, and printableSize scales a row's
 * printable area to a page's resolution. setUserFormSlot changes table state that later
 * ChangedPaperSize calls see, so the user-form test sets slot 3 back before it ends.
 */
#include <gtest/gtest.h>

#include "common/paper_table.h"
#include "platform/base/trace.h"

namespace kvx {
namespace {

// The prefix given here is what the trace capture in the size-match test expects at the start of
// the no-match line.
constexpr platform::Tracer kTracer("OEMUNI:  ");

TEST(PaperTable, RowsHoldTheFormCodesSizesAndPrintableSizes) {
    struct Row {
        int index, code, width, length, printableWidth, printableHeight;
    };
    // Rows 43 to 45 share form code 256 and have zero printable sizes, unlike the named rows
    // before them.
    const Row rows[] = {
        {0, 9, 2100, 2970, 9920, 14016},     {1, 8, 2970, 4200, 13552, 19360}, {5, 1, 2159, 2794, 10176, 13184},
        {9, 358, 2159, 3302, 10010, 15316},  {15, 377, 1280, 1820, 6016, 8576}, {17, 37, 984, 1905, 4460, 8716},
        {24, 363, 3280, 4530, 15016, 20920}, {43, 256, 2100, 2970, 0, 0},      {44, 256, 980, 1480, 0, 0},
        {45, 256, 2160, 3556, 0, 0},
    };
    for (const auto& r : rows) {
        // Tags any failure with the row index, because every row otherwise reports the same source
        // location.
        SCOPED_TRACE(r.index);
        const PaperRow row = paperRow(r.index);
        EXPECT_EQ(row.formCode, r.code);
        EXPECT_EQ(row.width, r.width);
        EXPECT_EQ(row.length, r.length);
        EXPECT_EQ(row.printableWidth, r.printableWidth);
        EXPECT_EQ(row.printableHeight, r.printableHeight);
    }
}

TEST(PaperTable, LookupByFormCodeTakesTheFirstMatch) {
    EXPECT_EQ(paperIndexByFormCode(9), 0);
    // Form code 377 is held by more than one row, and the lookup returns index 15, the earlier
    // one.
    EXPECT_EQ(paperIndexByFormCode(377), 15);  // B6 before Free2
    EXPECT_EQ(paperIndexByFormCode(376), 25);  // Free1
    EXPECT_EQ(paperIndexByFormCode(393), 42);  // Free18
    EXPECT_EQ(paperIndexByFormCode(256), 43);
    EXPECT_EQ(paperIndexByFormCode(70), 14);
    // A code that no row holds gives an empty optional, not an index.
    EXPECT_FALSE(paperIndexByFormCode(4).has_value());
}

TEST(PaperTable, SizeMatchWhenTheFormCodeIsUnknown) {
    struct Case {
        int width, length, index;
    };
    // Near sizes still match: 1949x2699 and 1950x2700 both give 13. A length of 2413 gives 18
    // whether the width is 1 or 5000.
    const Case cases[] = {
        {1397, 2159, 6},  {2032, 2667, 8},  {2159, 3302, 9},  {2099, 3299, 12}, {1949, 2699, 13},
        {1950, 2700, 13}, {1350, 1950, 16}, {1760, 2501, 22}, {1759, 2500, 22}, {1, 2413, 18},
        {5000, 2413, 18}, {1099, 2199, 19}, {7, 2289, 20},    {7, 1619, 21},    {1759, 2499, 22},
        {2794, 4318, 10}, {3279, 4529, 24}, {3280, 4530, 24}, {3111, 4572, 23}, {3112, 4572, 23},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChangedPaperSize(c.width, c.length, kTracer), c.index) << c.width << "x" << c.length;
    }
    platform::TraceCapture traces;
    // A size that matches nothing gives index 43 and writes exactly one trace line with the
    // tracer's prefix.
    EXPECT_EQ(ChangedPaperSize(1234, 5678, kTracer), 43);
    EXPECT_EQ(traces.text(), "OEMUNI:  no match ... V_USE \r\n");
    // A form code that a row holds wins over the size. Code 999 matches no row, so the size picks
    // 18, while code 1 is row 5's code and gives 5 whatever the size.
    EXPECT_EQ(paperIndexOf(999, 1000, 2413, kTracer), 18);
    EXPECT_EQ(paperIndexOf(1, 1000, 2413, kTracer), 5);
}

TEST(PaperTable, UserFormSlotsMatchBySizeAfterEnumeration) {
    // With slot 3 set to 1234x2345, that size resolves to index 28, whose form code is 379.
    setUserFormSlot(3, 1234, 2345);
    EXPECT_EQ(ChangedPaperSize(1234, 2345, kTracer), 28);
    EXPECT_EQ(paperRow(28).formCode, 379);
    // Puts slot 3 back to 2100x2970, because the slot outlives this test.
    setUserFormSlot(3, 2100, 2970);
}

TEST(PaperTable, LargePapers) {
    for (int index = 0; index < kPaperIndexCount; ++index) {
        // Exactly these five indices count as large; every other index must not.
        const bool large = index == 1 || index == 3 || index == 10 || index == 23 || index == 24;
        EXPECT_EQ(isLargePaper(index), large) << index;
    }
}

TEST(PaperTable, PrintableSizeAtThePagesResolution) {
    // The numbers fit stored printable sizes kept at 1200 per inch and scaled by resolution/1200.
    // For example, 9920 * 600 / 1200 = 4960, 9920 * 300 / 1200 = 2480 and 14016 * 1200 / 1200 =
    // 14016.
    const auto a4 = printableSize(0, 600, 600, 2100, 2970);
    EXPECT_EQ(a4.width, 4960);
    EXPECT_EQ(a4.height, 7008);
    const auto a4Mixed = printableSize(0, 300, 1200, 2100, 2970);
    EXPECT_EQ(a4Mixed.width, 2480);
    EXPECT_EQ(a4Mixed.height, 14016);
    // User-defined and user forms: the page's own size less 5 mm a side.
    const auto user = printableSize(43, 600, 600, 1950, 2700);
    // Sizes are in tenths of a millimetre, and 254 tenths make an inch. So 1950 less 100 is 1850,
    // times 600 / 254 = 4370 after integer division.
    EXPECT_EQ(user.width, (1950 - 100) * 600 / 254);
    EXPECT_EQ(user.height, (2700 - 100) * 600 / 254);
    // Index 30 takes the page's own width, 2000 less 100 = 1900, rather than a stored printable
    // size.
    const auto form = printableSize(30, 600, 600, 2000, 3000);
    EXPECT_EQ(form.width, 1900 * 600 / 254);
    // A zero resolution gives zero width rather than failing.
    EXPECT_EQ(printableSize(0, 0, 600, 2100, 2970).width, 0);
}

}  // namespace
}  // namespace kvx
