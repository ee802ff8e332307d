// Banded pages: plane bitmaps written at StartBanding and per band, and the page end that
// codes and sends them; checked by decoding the stream that reached the spooler.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/trace.h"
#include "common/shared_state.h"
#include "render/coding/plane_test_support.h"
#include "render/job/page_job.h"
#include "support/temp_machine_root.h"

namespace kvx::test {
namespace {

using render::BandGeometry;
using render::PlaneColour;

std::uint32_t le32(const std::string& s, std::size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) | std::uint32_t(std::uint8_t(s[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 16 | std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}
std::uint32_t le16(const std::string& s, std::size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) | std::uint32_t(std::uint8_t(s[at + 1])) << 8;
}

// Appends a plane to its bitmap in bands of `bandRows` rows, as the band separation does.
void appendInBands(const BuildProfile& profile, PlaneColour colour, const render::PlaneRaster& plane,
                   std::uint32_t bandRows) {
    for (std::uint32_t y = 0; y < plane.height; y += bandRows) {
        std::uint32_t rows = std::min(bandRows, plane.height - y);
        auto from = plane.bits.begin() + std::ptrdiff_t{y} * plane.stride;
        std::vector<std::uint8_t> band(from, from + std::ptrdiff_t{rows} * plane.stride);
        ASSERT_TRUE(render::appendPlaneRows(profile, colour, band));
    }
}

class BandedPage : public ::testing::Test {
protected:
    TempMachineRoot root;
    SpoolRecorder spool;
    std::uint16_t pageNumber = 0;

    // The page end of a job with these private settings (none: null) after `pageNumber` pages.
    bool imageManage(const BuildProfile& profile, const BandGeometry& lastBand, OEMDEV* settings = nullptr) {
        render::ProcessState state;
        state.sPageNum = pageNumber;
        render::PageJob job(profile, render::decodeSettings(settings, nullptr), settings, state, spool.sink());
        const bool ok = render::ImageManage(job, lastBand);
        pageNumber = state.sPageNum;
        return ok;
    }

    bool exists(const std::string& windowsPath) const { return std::filesystem::exists(root.host(windowsPath)); }
};

TEST_F(BandedPage, MonochromeA4PageAt600Dpi) {
    BandGeometry band{false, 4960, 100, 600, 4960, 7016};
    ASSERT_TRUE(render::createPlaneBitmaps(usbProfile(), band));

    std::string bmpPath = render::planeBitmapPath(usbProfile(), PlaneColour::Black);
    EXPECT_EQ(bmpPath, "C:\\Windows\\Temp\\TempRedelseFile.bmp");
    std::string bmp = root.readHostFile(bmpPath);
    ASSERT_EQ(bmp.size(), 62u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le32(bmp, 2), 155u * 64u * 7016u + 62u);
    EXPECT_EQ(le32(bmp, 6), 0u);
    EXPECT_EQ(le32(bmp, 10), 62u);
    EXPECT_EQ(le32(bmp, 14), 40u);
    EXPECT_EQ(le32(bmp, 18), 4960u);
    EXPECT_EQ(le32(bmp, 22), 7016u);
    EXPECT_EQ(le16(bmp, 26), 1u);
    EXPECT_EQ(le16(bmp, 28), 1u);
    for (std::size_t at : {30u, 34u, 38u, 42u}) EXPECT_EQ(le32(bmp, at), 0u) << at;
    EXPECT_EQ(le32(bmp, 46), 2u);
    EXPECT_EQ(le32(bmp, 50), 2u);
    EXPECT_EQ(le32(bmp, 54), 0x00FFFFFFu);
    EXPECT_EQ(le32(bmp, 58), 0u);
    EXPECT_FALSE(exists(render::planeBitmapPath(usbProfile(), PlaneColour::Red)));

    auto plane = patternPlane(4960, 7016, 11);
    appendInBands(usbProfile(), PlaneColour::Black, plane, 100);

    OEMDEV settings{};
    settings.TopMargin = 1;
    settings.LeftMargin = 2;
    EXPECT_TRUE(imageManage(usbProfile(), band, &settings));
    EXPECT_EQ(pageNumber, 1);

    auto read = spool.read();
    ASSERT_TRUE(read.ok()) << read.error->describe();
    ASSERT_EQ(read.pages.size(), 1u);
    const auto& page = read.pages[0];
    EXPECT_EQ(page.originTop, 10);
    EXPECT_EQ(page.originLeft, 20);
    EXPECT_FALSE(page.compressionItem);
    EXPECT_FALSE(page.planeDescriptionItem);
    EXPECT_EQ(page.width, 4960u);
    EXPECT_EQ(page.height, 7016u);
    ASSERT_TRUE(page.black);
    EXPECT_EQ(page.black->header.xd, 4960u);
    EXPECT_EQ(page.black->header.yd, 7016u);
    EXPECT_GT(page.black->blocks.size(), 1u);
    EXPECT_EQ(compareDecoded(page.black->image, plane), "");
    EXPECT_TRUE(page.redCanned());
    EXPECT_EQ(page.red->header.yd, 7008u);

    EXPECT_FALSE(exists("C:\\Windows\\Temp\\RedelseFile001.jbg"));
    EXPECT_FALSE(exists(bmpPath));
}

TEST_F(BandedPage, BitmapHeaderAndPageSizes) {
    struct Case {
        BandGeometry band;
        std::uint32_t headerWidth, headerHeight, pageWidth, pageHeight;
    };
    const Case cases[] = {
        {{false, 4960, 100, 600, 4960, 7016}, 4960, 7016, 4960, 7016},     // wide band
        {{false, 100, 4960, 600, 4960, 7016}, 4960, 4960, 4960, 4960},     // tall band: across is ulHorzRes
        {{false, 9920, 50, 1200, 9920, 14032}, 9920, 150, 9920, 14032},    // monochrome 1200 dpi: 3 bands
        {{false, 60, 9920, 1200, 9920, 14032}, 9920, 180, 9920, 9920},
        {{true, 4960, 64, 600, 4960, 7016}, 4960, 7016, 4960, 7016},
        {{true, 9920, 64, 1200, 9920, 14032}, 9920, 14032, 9920, 14032},
        {{true, 2480, 64, 300, 2480, 3508}, 2480, 3508, 2480, 3508},       // other resolutions: the page's lines
        {{false, 2480, 64, 300, 2480, 3508}, 2480, 3508, 2480, 3508},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.band.cx << "x" << c.band.cy << " @" << c.band.printQuality);
        auto header = render::planeBitmapHeaderSize(c.band);
        EXPECT_EQ(header.width, c.headerWidth);
        EXPECT_EQ(header.height, c.headerHeight);
        auto page = render::bandedPageSize(c.band);
        EXPECT_EQ(page.width, c.pageWidth);
        EXPECT_EQ(page.height, c.pageHeight);
    }
}

// At 1200 dpi the header can announce more rows than the page has: the page end codes the
// page's own height and reads no further.
TEST_F(BandedPage, MonochromeHeaderTallerThanThePage) {
    BandGeometry band{false, 256, 40, 1200, 256, 100};  // header height 120, page height 100
    ASSERT_TRUE(render::createPlaneBitmaps(usbProfile(), band));
    auto plane = patternPlane(256, 120, 4);
    appendInBands(usbProfile(), PlaneColour::Black, plane, 40);
    EXPECT_TRUE(imageManage(usbProfile(), band));
    auto read = spool.read();
    ASSERT_TRUE(read.ok()) << read.error->describe();
    auto expected = plane;
    expected.height = 100;
    expected.bits.resize(std::size_t{expected.stride} * 100);
    EXPECT_EQ(read.pages.at(0).black->header.yd, 100u);
    EXPECT_EQ(compareDecoded(read.pages.at(0).black->image, expected), "");
}

TEST_F(BandedPage, ColourPageIsMirroredThenWatermarkedAndItsFilesAreRemoved) {
    const BuildProfile& profile = networkProfile();
    BandGeometry band{true, 300, 16, 600, 300, 64};
    ASSERT_TRUE(render::createPlaneBitmaps(profile, band));
    EXPECT_TRUE(exists("C:\\Windows\\Temp\\NicTempRedelseFile.bmp"));
    EXPECT_TRUE(exists("C:\\Windows\\Temp\\NicTempRedFile.bmp"));
    EXPECT_EQ(le32(root.readHostFile("C:\\Windows\\Temp\\NicTempRedFile.bmp"), 46), 0u) << "colours used";

    auto black = patternPlane(300, 64, 21);
    auto red = patternPlane(300, 64, 22);
    appendInBands(profile, PlaneColour::Black, black, 16);
    appendInBands(profile, PlaneColour::Red, red, 16);

    // Two-sided, bound on the short edge (no turn), the watermark on: its file marks the top
    // left pixel, merged after the mirroring.
    OEMDEV settings{};
    settings.DSided = 1;
    settings.ds_edge = 1;
    settings.PrintQuality = 600;
    settings.PaperSize = 9;
    settings.WaterMark.printing = 1;
    root.writeHostFile(state::programFolder() + "\\WaterMarkA4.bmp", std::string(62, '\0') + "\x80");
    pageNumber = 1;
    EXPECT_TRUE(imageManage(profile, band, &settings));
    auto read = spool.read();
    ASSERT_TRUE(read.ok()) << read.error->describe();
    const auto& page = read.pages.at(0);
    EXPECT_TRUE(page.networkPrefix);
    EXPECT_TRUE(page.evenPage);
    auto expectedBlack = mirrored(black);
    expectedBlack.bits[0] |= 0x80;
    EXPECT_EQ(compareDecoded(page.black->image, expectedBlack), "");
    ASSERT_TRUE(page.red);
    EXPECT_FALSE(page.redCanned());
    EXPECT_EQ(compareDecoded(page.red->image, mirrored(red)), "");

    // The page is sent: none of its four files is left behind.
    for (const char* name : {"NicTempRedelseFile.bmp", "NicTempRedFile.bmp", "NicRedelseFile001.jbg", "RedFile001.jbg"}) {
        EXPECT_FALSE(exists(std::string("C:\\Windows\\Temp\\") + name)) << name;
    }
}

TEST_F(BandedPage, BackSideOfALongEdgeJobTurnsBothPlanesBeforeMirroring) {
    BandGeometry band{true, 64, 8, 600, 64, 8};
    ASSERT_TRUE(render::createPlaneBitmaps(usbProfile(), band));
    auto black = patternPlane(64, 8, 31);
    appendInBands(usbProfile(), PlaneColour::Black, black, 8);
    appendInBands(usbProfile(), PlaneColour::Red, black, 8);
    // Two-sided, bound on the long edge: the second page is a back side, turned by 180 degrees
    // and then mirrored, which together flip it top to bottom.
    OEMDEV settings{};
    settings.DSided = 1;
    settings.ds_edge = 0;
    pageNumber = 1;
    EXPECT_TRUE(imageManage(usbProfile(), band, &settings));
    auto flipped = black;
    for (std::uint32_t y = 0; y < black.height; ++y) {
        std::copy_n(&black.bits[std::size_t{black.height - 1 - y} * black.stride], black.stride,
                    &flipped.bits[std::size_t{y} * black.stride]);
    }
    auto read = spool.read();
    ASSERT_TRUE(read.ok()) << read.error->describe();
    EXPECT_EQ(compareDecoded(read.pages.at(0).black->image, flipped), "");
    EXPECT_EQ(compareDecoded(read.pages.at(0).red->image, flipped), "");
}

TEST_F(BandedPage, MissingBitmapEndsThePageAfterItsSize) {
    platform::TraceCapture traces;
    EXPECT_FALSE(imageManage(usbProfile(), BandGeometry{false, 64, 8, 600, 64, 8}));
    EXPECT_TRUE(traces.contains("OEMUNI:  (ImageManage) CreatFile Error \r\n")) << traces.text();
    EXPECT_EQ(spool.writes, (std::vector<std::string>{"Origin.Top=+0;", "Origin.Left=+0;", "RasterObject.Width=64;",
                                                      "RasterObject.Height=8;"}));
    EXPECT_EQ(pageNumber, 0);
}

// A plane whose coded file cannot be written loses the page's content: the page object ends
// where it stands (no blank or stale plane is sent), the page does not count and fails, and
// its files are gone.
TEST_F(BandedPage, UncodablePlaneFailsThePage) {
    struct Case {
        const char* name;
        bool colour;
        const char* blockedFile;  // a folder stands where this coded file would go
        std::vector<std::string> expectedWrites;
    };
    const std::vector<std::string> head = {"Origin.Top=+0;", "Origin.Left=+0;", "RasterObject.Width=64;",
                                           "RasterObject.Height=16;"};
    const std::vector<Case> cases = {
        {"monochrome black plane", false, "RedelseFile001.jbg", head},
        {"colour black plane", true, "RedelseFile001.jbg", head},
        {"colour red plane", true, "RedFile001.jbg", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spool.writes.clear();
        pageNumber = 0;
        BandGeometry band{c.colour, 64, 8, 600, 64, 16};
        ASSERT_TRUE(render::createPlaneBitmaps(usbProfile(), band));
        auto plane = patternPlane(64, 16, 3);
        appendInBands(usbProfile(), PlaneColour::Black, plane, 8);
        if (c.colour) appendInBands(usbProfile(), PlaneColour::Red, plane, 8);
        const std::string blocked = std::string("C:\\Windows\\Temp\\") + c.blockedFile;
        std::filesystem::create_directories(root.host(blocked + "\\x"));
        platform::TraceCapture traces;
        EXPECT_FALSE(imageManage(usbProfile(), band));
        EXPECT_TRUE(traces.contains("not found (" + blocked + ")")) << traces.text();
        EXPECT_EQ(pageNumber, 0);
        std::vector<std::string> writes = spool.writes;
        if (c.expectedWrites.empty()) {
            // The black plane went out before the red one failed; nothing follows it.
            ASSERT_FALSE(writes.empty());
            EXPECT_EQ(writes.back(), "Event=EndofPlane;");
        } else {
            EXPECT_EQ(writes, c.expectedWrites);
        }
        for (PlaneColour colour : {PlaneColour::Black, PlaneColour::Red}) {
            EXPECT_FALSE(exists(render::planeBitmapPath(usbProfile(), colour)));
        }
        std::filesystem::remove_all(root.host(blocked));
    }
}

// Without the printable size the page has no lines: its object stays whole, with no block.
TEST_F(BandedPage, PageOfUnknownHeightSendsNoPlane) {
    BandGeometry band{false, 64, 8, 600, 0, 0};
    ASSERT_TRUE(render::createPlaneBitmaps(usbProfile(), band));
    EXPECT_FALSE(imageManage(usbProfile(), band));
    auto read = spool.read();
    ASSERT_TRUE(read.ok()) << read.error->describe();
    ASSERT_EQ(read.pages.size(), 1u);
    EXPECT_EQ(read.pages[0].height, 0u);
    EXPECT_FALSE(read.pages[0].black);
}

}  // namespace
}  // namespace kvx::test
