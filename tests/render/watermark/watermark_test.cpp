// The watermark merge: which file, which pages, and what the printer gets, decoded from the
// page stream of jobs driven through the Unidrv host.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render/accounting/accounting_host.h"
#include "render/job/page_job.h"
#include "common/shared_state.h"
#include "platform/base/trace.h"
#include "platform/fs/paths.h"
#include "render/watermark/watermark.h"

namespace kvx::render {
namespace {

using platform::unidrv::PagePath;
using test::AccountingHost;

// ---- The file and the condition ----

TEST(WatermarkTest, FileByPaperFormCode) {
    // Each case pairs a paper form code with the file name it must map to. Codes with no file of
    // their own (5, 8, 256 and 0 here) all come out as the A4 file, so the default covers unknown
    // codes and a zero code alike.
    const std::vector<std::pair<int, std::string_view>> cases{
        {9, "WaterMarkA4.bmp"},   {11, "WaterMarkA5.bmp"},  {13, "WaterMarkB5.bmp"},     {1, "WaterMarkLETTER.bmp"},
        {374, "WaterMark16K.bmp"}, {70, "WaterMarkA6.bmp"},  {377, "WaterMarkB6.bmp"},    {375, "WaterMark32K.bmp"},
        {5, "WaterMarkA4.bmp"},   {8, "WaterMarkA4.bmp"},   {256, "WaterMarkA4.bmp"},    {0, "WaterMarkA4.bmp"},
    };
    // The code is streamed after a failing expectation so that a mismatch shows which form
    // produced it.
    for (const auto& [code, name] : cases) EXPECT_EQ(watermarkFileName(code), name) << code;
    // The full path is the program folder plus the chosen file name; form 1 picks the LETTER file.
    EXPECT_EQ(watermarkPath(1), "C:\\Program Files (x86)\\VARQ\\KVX520DL\\WaterMarkLETTER.bmp");
}

// One row of the condition table: the three watermark setting bytes, the number of pages the
// document has finished before this one, and whether this page takes the watermark.
struct ConditionCase {
    int printing, placement, firstonly, pagesFinished;
    bool takes;
};

TEST(WatermarkTest, WhichPagesTakeIt) {
    // printing 0 or any nonzero placement turns the watermark off. firstonly 1 lets only the page
    // with no finished pages take it, so {1,0,1,1} is false for the second page. firstonly 2 does
    // not limit pages: {1,0,2,3} is still true. printing 2 acts like 1.
    const std::vector<ConditionCase> cases{
        {1, 0, 0, 0, true},  {1, 0, 0, 5, true},  {1, 0, 1, 0, true},  {1, 0, 1, 1, false}, {1, 0, 2, 3, true},
        {0, 0, 0, 0, false}, {1, 1, 0, 0, false}, {1, 2, 0, 0, false}, {2, 0, 0, 0, true},
    };
    for (const ConditionCase& c : cases) {
        OverlaySettings wm{};
        wm.printing = static_cast<std::uint8_t>(c.printing);
        wm.placement = static_cast<std::uint8_t>(c.placement);
        wm.firstonly = static_cast<std::uint8_t>(c.firstonly);
        const auto pages = static_cast<std::uint16_t>(c.pagesFinished);
        EXPECT_EQ(pageTakesWatermark(wm, pages), c.takes)
            << c.printing << c.placement << c.firstonly << " page " << c.pagesFinished;
        // The banded check agrees with the whole-page check at 600 dpi only; the two lines after
        // it show that 1200 and 300 dpi never take the watermark, whatever the settings are.
        EXPECT_EQ(bandedPageTakesWatermark(wm, 600, pages), c.takes);
        EXPECT_FALSE(bandedPageTakesWatermark(wm, 1200, pages));
        EXPECT_FALSE(bandedPageTakesWatermark(wm, 300, pages));
    }
    // Zeroed private settings with only printing switched on, so form, placement and firstonly are
    // all 0.
    OEMDEV settings{};
    settings.WaterMark.printing = 1;
    settings.PrintQuality = 1200;
    // At 1200 dpi the banded path yields no file, while the whole-page path still yields one.
    EXPECT_FALSE(bandedPageWatermark(decodeSettings(&settings, nullptr), 0));
    EXPECT_TRUE(wholePageWatermark(decodeSettings(&settings, nullptr), 0));  // the page path merges at any resolution
    settings.PrintQuality = 600;
    // With no devmode passed in, the banded path returns the A4 file, the same path that form 9
    // gives.
    EXPECT_EQ(bandedPageWatermark(decodeSettings(&settings, nullptr), 0), watermarkPath(9));
    // Without settings, no page takes a watermark.
    EXPECT_FALSE(wholePageWatermark(decodeSettings(nullptr, nullptr), 0));
}

// ---- The merge, byte by byte ----

std::string fileWithMarks(const std::vector<std::uint8_t>& marks) {
    // The merge skips the first 62 bytes of the file, so their content must not matter and the
    // marks start right after them.
    std::string bytes(62, '\x11');  // headers: never looked at
    bytes.append(marks.begin(), marks.end());
    return bytes;
}

// SetUp makes the program folder so that files can be written into it. path_ is the A4 file, and
// root_ gives each test its own machine root, which writeHostFile fills and host() maps paths
// into.
class MergeTest : public ::testing::Test {
protected:
    void SetUp() override { test::makeProgramFolder(); }
    std::string path_ = watermarkPath(9);
    test::TempMachineRoot root_;
};

TEST_F(MergeTest, AndNotOnThePagePathOrOnTheBandPaths) {
    // AndNot clears page bits wherever the file has a mark, because on the page surface bit 1 is
    // white. Worked: 0xFF & ~0x0F = 0xF0, 0xF0 & ~0x00 = 0xF0, 0x0F & ~0xFF = 0x00, 0xAA & ~0x55 =
    // 0xAA.
    root_.writeHostFile(path_, fileWithMarks({0x0F, 0x00, 0xFF, 0x55}));
    std::vector<std::uint8_t> page{0xFF, 0xF0, 0x0F, 0xAA};  // bit 1 white
    auto outcome = mergeWatermarkFile(path_, page, MergeRule::AndNot);
    EXPECT_TRUE(outcome.opened);
    EXPECT_EQ(outcome.bytesMerged, 4u);
    EXPECT_EQ(page, (std::vector<std::uint8_t>{0xF0, 0xF0, 0x00, 0xAA}));

    // Or is for planes where bit 1 is toner, so marks are set instead. Worked: 0x00|0x0F = 0x0F,
    // 0x0F|0xFF = 0xFF, 0xAA|0x55 = 0xFF.
    std::vector<std::uint8_t> plane{0x00, 0xF0, 0x0F, 0xAA};  // bit 1 toner
    mergeWatermarkFile(path_, plane, MergeRule::Or);
    EXPECT_EQ(plane, (std::vector<std::uint8_t>{0x0F, 0xF0, 0xFF, 0xFF}));
}

TEST_F(MergeTest, ZeroMarksChangeNothing) {
    root_.writeHostFile(path_, fileWithMarks(std::vector<std::uint8_t>(8, 0)));
    // A zero mark byte is neutral under both rules (x & ~0 and x | 0 both give x), yet each of the
    // 8 bytes still counts as merged.
    for (MergeRule rule : {MergeRule::AndNot, MergeRule::Or}) {
        std::vector<std::uint8_t> bytes{0x00, 0xFF, 0x5A, 0xA5, 0x01, 0x80, 0x7E, 0x33};
        const auto before = bytes;
        EXPECT_EQ(mergeWatermarkFile(path_, bytes, rule).bytesMerged, 8u);
        EXPECT_EQ(bytes, before);
    }
}

TEST_F(MergeTest, ShortFileMergesOnlyWhatItHolds) {
    // The file holds only 2 mark bytes against a 6-byte page, so only the first two page bytes are
    // cleared. The rest stay as they were and a trace records the shortfall.
    root_.writeHostFile(path_, fileWithMarks({0xFF, 0xFF}));
    std::vector<std::uint8_t> page(6, 0xFF);
    platform::TraceCapture traces;
    EXPECT_EQ(mergeWatermarkFile(path_, page, MergeRule::AndNot).bytesMerged, 2u);
    EXPECT_EQ(page, (std::vector<std::uint8_t>{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(traces.contains("holds 2 of 6 page bytes"));

    // 40 bytes do not even reach the 62 skipped bytes: the file opens, but nothing is merged.
    root_.writeHostFile(path_, std::string(40, '\xFF'));  // not even the headers
    std::vector<std::uint8_t> plane(4, 0x00);
    const auto outcome = mergeWatermarkFile(path_, plane, MergeRule::Or);
    EXPECT_TRUE(outcome.opened);
    EXPECT_EQ(outcome.bytesMerged, 0u);
    EXPECT_EQ(plane, std::vector<std::uint8_t>(4, 0x00));
}

// No file is written here, so the open fails, the page keeps its bytes, and the check after it
// shows the merge does not create the file on the way.
TEST_F(MergeTest, MissingFileIsNotCreated) {
    platform::TraceCapture traces;
    std::vector<std::uint8_t> page(4, 0xFF);
    const auto outcome = mergeWatermarkFile(path_, page, MergeRule::AndNot);
    EXPECT_FALSE(outcome.opened);
    EXPECT_EQ(page, std::vector<std::uint8_t>(4, 0xFF));
    EXPECT_FALSE(std::filesystem::exists(root_.host(path_)));
    // The trace text is matched exactly, including its spacing and the trailing CR LF.
    EXPECT_TRUE(traces.contains("OEMUNI:  (ImageManage) CreatFile Error \r\n"));
}

// ---- Through the host ----

// A watermark file for a raster of `stride` x `rows` bytes whose marks fill bytes 20..29 of
// rows 500..599: 8000 mark bits.
constexpr std::size_t kMarkBits = 8000;
// 100 rows (500..599) times 10 bytes (20..29) times 8 bits gives 8000 set bits for mark 0xFF.
// Callers must pass more than 599 rows and a stride of at least 30 so that every mark index falls
// inside the vector.
std::string markFile(std::size_t stride, std::size_t rows, std::uint8_t mark = 0xFF) {
    std::vector<std::uint8_t> pixels(stride * rows, 0);
    for (std::size_t r = 500; r < 600; ++r) {
        for (std::size_t b = 20; b < 30; ++b) pixels[r * stride + b] = mark;
    }
    return fileWithMarks(pixels);
}

// Rounds a row of `width` one-bit pixels up to a multiple of 32 bits and returns bytes. Worked:
// width 1000 gives (1031/32) = 32 words, which is 128 bytes.
std::size_t stride(std::uint32_t width) { return ((width + 31) / 32) * 4; }

std::vector<std::size_t> tonerPerPage(const std::vector<pagestream::Page>& pages) {
    std::vector<std::size_t> toner;
    // A page without a black plane reports 999999, a count that no expectation in this file uses,
    // so such a page always fails the comparison.
    for (const auto& p : pages) toner.push_back(p.black ? p.black->image.countSetPixels() : 999999);
    return toner;
}

struct WholePageJob {
    AccountingHost job;
    // Paper form and size go into the devmode, and 300 dpi goes into both the devmode and the
    // private settings, all before enable() sets up the host.
    WholePageJob(int form, int width, int length) {
        job.devmode().dmPaperSize = static_cast<std::int16_t>(form);
        job.devmode().dmPaperWidth = static_cast<std::int16_t>(width);
        job.devmode().dmPaperLength = static_cast<std::int16_t>(length);
        job.devmode().dmPrintQuality = 300;
        job.devmode().dmYResolution = 300;
        job.settings().PrintQuality = 300;
        job.settings().Brightness = 0;
        job.enable();
    }
    // A file for the page surface (the rendered page: bit 1 white, one byte per 8 pixels).
    void writeFile(std::string_view name) {
        // The raster size comes from the surface the host reported, so the file's rows line up
        // with the page's rows.
        const auto& gdi = job.host().gdiInfo();
        job.root().writeHostFile(state::programFolder() + "\\" + std::string(name),
                                 markFile(stride(gdi.ulHorzRes), gdi.ulVertRes));
    }
};

TEST(WatermarkHostTest, FirstPageOnlyWithFirstOnly) {
    // With firstonly 1, only the first of three pages carries the 8000 mark bits; with 0, every
    // page does.
    for (int firstonly : {1, 0}) {
        WholePageJob w(11, 1480, 2100);  // A5
        w.writeFile("WaterMarkA5.bmp");
        w.job.settings().WaterMark.printing = 1;
        w.job.settings().WaterMark.firstonly = static_cast<std::uint8_t>(firstonly);
        w.job.document(3);
        const std::vector<std::size_t> expected =
            firstonly == 1 ? std::vector<std::size_t>{kMarkBits, 0, 0}
                           : std::vector<std::size_t>{kMarkBits, kMarkBits, kMarkBits};
        EXPECT_EQ(tonerPerPage(w.job.pages()), expected) << "firstonly " << firstonly;
    }
}

TEST(WatermarkHostTest, FirstOnlyCountsPagesPerDocument) {
    // Two documents of two pages each: the first-only count restarts with each document, so pages
    // 1 and 3 take the watermark.
    WholePageJob w(11, 1480, 2100);
    w.writeFile("WaterMarkA5.bmp");
    w.job.settings().WaterMark.printing = 1;
    w.job.settings().WaterMark.firstonly = 1;
    w.job.document(2);
    w.job.document(2);
    EXPECT_EQ(tonerPerPage(w.job.pages()), (std::vector<std::size_t>{kMarkBits, 0, kMarkBits, 0}));
}

TEST(WatermarkHostTest, NoneWhenNotOverThePageOrOff) {
    // placement 1 with printing on, and printing 0, both leave every page without toner.
    for (const auto& [printing, placement] : {std::pair{1, 1}, std::pair{0, 0}}) {
        WholePageJob w(11, 1480, 2100);
        w.writeFile("WaterMarkA5.bmp");
        w.job.settings().WaterMark.printing = static_cast<std::uint8_t>(printing);
        w.job.settings().WaterMark.placement = static_cast<std::uint8_t>(placement);
        w.job.document(2);
        EXPECT_EQ(tonerPerPage(w.job.pages()), (std::vector<std::size_t>{0, 0})) << printing << placement;
    }
}

TEST(WatermarkHostTest, LegalTakesTheA4File) {
    // Legal (form 5) has no file of its own and takes the A4 file.
    WholePageJob legal(5, 2159, 3556);
    legal.writeFile("WaterMarkA4.bmp");
    legal.job.settings().WaterMark.printing = 1;
    legal.job.document(1);
    EXPECT_EQ(tonerPerPage(legal.job.pages()), std::vector<std::size_t>{kMarkBits});

    // Letter has a file of its own: the A4 file is not used for it, and without its own the
    // page goes out without a watermark.
    WholePageJob letter(1, 2159, 2794);
    // Only the A4 file is written, so the letter page finds no LETTER file. The open error is
    // traced, the page stays blank and the missing file is not created.
    letter.writeFile("WaterMarkA4.bmp");
    letter.job.settings().WaterMark.printing = 1;
    platform::TraceCapture traces;
    letter.job.document(1);
    EXPECT_EQ(tonerPerPage(letter.job.pages()), std::vector<std::size_t>{0});
    EXPECT_TRUE(traces.contains("(ImageManage) CreatFile Error"));
    EXPECT_FALSE(std::filesystem::exists(letter.job.root().host(watermarkPath(1))));
}

TEST(WatermarkHostTest, ZeroMarkBytesLeaveThePageAsItIs) {
    WholePageJob w(11, 1480, 2100);
    const auto& gdi = w.job.host().gdiInfo();
    // The file has the right size and rows, but all of its mark bytes are zero.
    w.job.root().writeHostFile(watermarkPath(11), markFile(stride(gdi.ulHorzRes), gdi.ulVertRes, 0x00));
    w.job.settings().WaterMark.printing = 1;
    w.job.document(1);
    const auto pages = w.job.pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(tonerPerPage(pages), std::vector<std::size_t>{0});
}

// Banded pages: A6 at 600 dpi (its own file); the plane is as wide as the page sent.
struct BandedJob {
    AccountingHost job;
    // A6 (form 70); when colour is asked for, dmColor is set to 2.
    explicit BandedJob(int dpi, bool colour = false) {
        job.devmode().dmPaperSize = 70;
        job.devmode().dmPaperWidth = 1050;
        job.devmode().dmPaperLength = 1480;
        job.devmode().dmPrintQuality = static_cast<std::int16_t>(dpi);
        job.devmode().dmYResolution = static_cast<std::int16_t>(dpi);
        if (colour) job.devmode().dmColor = 2;
        job.settings().PrintQuality = static_cast<std::int16_t>(dpi);
        job.settings().Brightness = 0;
        job.enable();
    }
};

// Width and height of the page a banded A6 job sends at `dpi`, from a job without watermark.
std::pair<std::uint32_t, std::uint32_t> bandedPageSize(int dpi, bool colour) {
    // A throwaway job without a watermark, used only to learn the size of the sent page. Anything
    // but exactly one page returns {0, 0}, which the caller's ASSERT_GT stops on.
    BandedJob probe(dpi, colour);
    probe.job.document(1, PagePath::Bands, colour);
    const auto pages = probe.job.pages();
    if (pages.size() != 1) return {0, 0};
    EXPECT_EQ(tonerPerPage(pages), std::vector<std::size_t>{0});
    return {pages[0].width, pages[0].height};
}

TEST(WatermarkHostTest, BandedPagesAt600Dpi) {
    for (bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour" : "monochrome");
        // The mark file is sized by the plane that is sent, not by the page surface, because the
        // banded merge works on that plane.
        const auto [width, height] = bandedPageSize(600, colour);
        ASSERT_GT(width, 0u);
        BandedJob w(600, colour);
        w.job.root().writeHostFile(watermarkPath(70), markFile(stride(width), height));
        w.job.settings().WaterMark.printing = 1;
        w.job.settings().WaterMark.firstonly = 1;
        w.job.document(2, PagePath::Bands, colour);
        const auto pages = w.job.pages();
        // firstonly is set, so only the first of the two pages carries the marks.
        EXPECT_EQ(tonerPerPage(pages), (std::vector<std::size_t>{kMarkBits, 0}));
        for (const auto& p : pages) {
            // The red plane never carries the watermark.
            if (p.red && !p.redCanned()) {
                EXPECT_EQ(p.red->image.countSetPixels(), 0u);
            }
        }
    }
}

TEST(WatermarkHostTest, At1200DpiOnlyTheUnbandedPageTakesIt) {
    for (PagePath path : {PagePath::Bands, PagePath::Whole}) {
        const bool banded = path == PagePath::Bands;
        SCOPED_TRACE(banded ? "banded" : "unbanded");
        BandedJob w(1200);
        // Large enough for either raster: the surface's and the sent plane's.
        w.job.root().writeHostFile(watermarkPath(70), markFile(stride(6000), 8000));
        w.job.settings().WaterMark.printing = 1;
        w.job.document(1, path);
        const auto pages = w.job.pages();
        ASSERT_EQ(pages.size(), 1u);
        if (banded) {
            EXPECT_EQ(tonerPerPage(pages), std::vector<std::size_t>{0});
        } else {
            // The file's rows are not the surface's here: only the count of mark bits is kept.
            EXPECT_EQ(tonerPerPage(pages), std::vector<std::size_t>{kMarkBits});
        }
    }
}

}  // namespace
}  // namespace kvx::render
