// SendPage's page work end to end: a 1-bit surface and the job's settings in, the page stream
// out, read back and decoded with the page-stream reader (JBIG-KIT's decoder), so each check is
// on what the printer would print.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "pagestream/page_stream_reader.h"
#include "platform/base/trace.h"
#include "render/coding/plane_test_support.h"
#include "render/job/page_job.h"
#include "render/transform/page_path.h"
#include "render/transform/raster_passes.h"
#include "support/temp_machine_root.h"

namespace kvx::render {
namespace {

// A4 at 300 dpi: the printable area is 2480 x 3504 dots; rows of 312 bytes, so the page is
// announced and coded 2496 pixels wide.
constexpr int kW = 2480;
constexpr int kH = 3504;
constexpr int kStride = rasterStride(kW);
constexpr std::uint32_t kSentWidth = kStride * 8;

struct Job {
    test::TempMachineRoot root;
    OEMDEV settings{};
    platform::DEVMODEW dm{};
    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> pixels;
    platform::SURFOBJ surface{};

    Job() {
        settings.ZoomPaperSize = 9;
        settings.ZoomRatio = 100;
        dm.dmPaperSize = 9;
        dm.dmPaperWidth = 2100;
        dm.dmPaperLength = 2970;
        dm.dmOrientation = 1;
        dm.dmPrintQuality = 300;
        dm.dmYResolution = 300;
        pixels.assign(static_cast<std::size_t>(kStride) * kH, 0xFF);
        surface.sizlBitmap = {kW, kH};
        surface.cjBits = static_cast<platform::ULONG>(pixels.size());
        surface.pvBits = pixels.data();
        surface.pvScan0 = pixels.data();
        surface.lDelta = kStride;
        surface.iBitmapFormat = platform::BMF_1BPP;
        surface.iType = platform::STYPE_BITMAP;
    }

    // Toner in the rendered page (rows top-down) at bytes [k0, k1) of rows [r0, r1).
    void toner(int k0, int k1, int r0, int r1) {
        for (int r = r0; r < r1; ++r) std::memset(&pixels[static_cast<std::size_t>(r) * kStride + k0], 0x00, k1 - k0);
    }

    bool send(std::uint16_t& pageNumber, BlockAllocator alloc = heapAllocator()) {
        ProcessState state;
        state.sPageNum = pageNumber;
        PageJob job(usbProfile(), decodeSettings(&settings, &dm), &settings, state,
                    [this](const void* data, std::uint32_t size) {
                        const auto* b = static_cast<const std::uint8_t*>(data);
                        stream.insert(stream.end(), b, b + size);
                        return size;
                    });
        job.alloc = std::move(alloc);
        const bool ok = sendWholePage(job, surface);
        pageNumber = state.sPageNum;
        return ok;
    }

    std::vector<pagestream::Page> pages() const {
        auto read = pagestream::readPageStream(stream);
        EXPECT_TRUE(read.ok()) << (read.error ? read.error->describe() : "");
        return read.pages;
    }
};

// Toner pixels of a decoded plane inside and outside a rectangle of whole bytes.
struct Count {
    std::size_t inside = 0, outside = 0;
};
Count tonerIn(const pagestream::Bitmap& b, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1) {
    Count c;
    for (std::uint32_t y = 0; y < b.height; ++y) {
        for (std::uint32_t x = 0; x < b.width; ++x) {
            if (!b.pixel(x, y)) continue;
            (x >= x0 && x < x1 && y >= y0 && y < y1 ? c.inside : c.outside)++;
        }
    }
    return c;
}

TEST(WholePage, PageIsMirroredAndSentTopFirst) {
    Job job;
    job.toner(0, 10, 0, 50);  // top-left corner of the rendered page: 80 x 50 pixels
    std::uint16_t pageNumber = 0;
    ASSERT_TRUE(job.send(pageNumber));
    EXPECT_EQ(pageNumber, 1);
    const auto pages = job.pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width, kSentWidth);
    EXPECT_EQ(pages[0].height, static_cast<std::uint32_t>(kH));
    ASSERT_TRUE(pages[0].black);
    const auto& image = pages[0].black->image;
    // Rows are mirrored left to right on the way: the corner is at the row ends, still on top.
    const Count c = tonerIn(image, kW - 80, kW, 0, 50);
    EXPECT_EQ(c.inside, 80u * 50u);
    EXPECT_EQ(c.outside, 0u);
}

TEST(WholePage, DuplexBackSideIsTurned) {
    Job job;
    job.settings.DSided = 1;
    job.toner(0, 10, 0, 50);
    std::uint16_t pageNumber = 1;  // the second page of the job
    ASSERT_TRUE(job.send(pageNumber));
    const auto pages = job.pages();
    ASSERT_EQ(pages.size(), 1u);
    // Turned by 180 degrees, then mirrored: the corner ends at the bottom left.
    const Count c = tonerIn(pages[0].black->image, 0, 80, kH - 50, kH);
    EXPECT_EQ(c.inside, 80u * 50u);
    EXPECT_EQ(c.outside, 0u);
}

TEST(WholePage, TwoPosterTilesAreTwoPages) {
    Job job;
    job.settings.Poster = 1;
    job.toner(0, kStride, 0, kH / 2);  // the top half
    std::uint16_t pageNumber = 0;
    ASSERT_TRUE(job.send(pageNumber));
    EXPECT_EQ(pageNumber, 2);
    const auto pages = job.pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_GT(pages[0].black->image.countSetPixels(), std::size_t{kW} * kH * 9 / 10) << "tile 1: the top half";
    EXPECT_EQ(pages[1].black->image.countSetPixels(), 0u);
}

TEST(WholePage, ZoomSettingsChangedForTheJobAreWrittenBack) {
    Job job;
    job.dm.dmPaperSize = 8;  // A3, rendered on an A3 surface at 300 dpi
    job.dm.dmPaperWidth = 2970;
    job.dm.dmPaperLength = 4200;
    job.pixels.assign(static_cast<std::size_t>(rasterStride(3508)) * 4961, 0x00);
    job.surface.sizlBitmap = {3508, 4961};
    job.surface.cjBits = static_cast<platform::ULONG>(job.pixels.size());
    job.surface.pvBits = job.pixels.data();
    job.settings.NupPages = 1;  // 2 pages per sheet: Rotate180 turns over
    std::uint16_t pageNumber = 0;
    ASSERT_TRUE(job.send(pageNumber));
    EXPECT_EQ(job.settings.ZoomOptions, 1);
    EXPECT_EQ(job.settings.ZoomRatio, 72) << "min(2480 * 100 / 3388, 3504 * 100 / 4840)";
    EXPECT_EQ(job.settings.Rotate180, 1);
    const auto pages = job.pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width, kSentWidth) << "sent on A4";
}

TEST(WholePage, SurfaceThatIsNoBitmapGivesABlankPage) {
    Job job;
    job.surface.iType = 1;
    platform::TraceCapture traces;
    std::uint16_t pageNumber = 0;
    EXPECT_FALSE(job.send(pageNumber));
    EXPECT_TRUE(traces.contains("OEMUNI:  pso->iType != STYPE_BITMAP")) << traces.text();
    EXPECT_TRUE(traces.contains("OEMUNI:  (ImageProcessing) src is NULL\r\n"));
    EXPECT_EQ(pageNumber, 1);
    const auto pages = job.pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width, kSentWidth);
    EXPECT_EQ(pages[0].black->image.countSetPixels(), 0u);
}

TEST(WholePage, NoMemoryForThePosterSendsEveryTileBlank) {
    Job job;
    job.settings.Poster = 2;
    job.toner(0, kStride, 0, kH);
    int calls = 0;
    const BlockAllocator failSecond = [&calls](std::size_t bytes, std::uint8_t fill) -> std::optional<platform::PageBytes> {
        if (++calls >= 2) return std::nullopt;  // the document image only
        return platform::PageBytes(bytes, fill);
    };
    std::uint16_t pageNumber = 0;
    EXPECT_FALSE(job.send(pageNumber, failSecond));
    EXPECT_EQ(pageNumber, 4);
    const auto pages = job.pages();
    ASSERT_EQ(pages.size(), 4u);
    for (const auto& p : pages) EXPECT_EQ(p.black->image.countSetPixels(), 0u);
}

// The band paths' page end zooms and turns toner planes (blank 0) with the same passes.
TEST(BandPlaneFinishing, ZoomPutsTheHalfAgainstRowZero) {
    TransformSettings settings;
    settings.zoomOptions = 1;
    settings.zoomRatio = 50;
    // A full-toner plane (1 = toner) at 50 %: the zoomed half sits against row 0 and the row ends.
    PlaneRaster plane{64, 16, 8, platform::PageBytes(8 * 16, 0xFF)};
    ASSERT_TRUE(zoomBandRaster(TonerPlane(plane.bits.data(), 64, 16, 8), settings, heapAllocator()));
    for (std::uint32_t r = 0; r < 16; ++r) {
        for (std::uint32_t k = 0; k < 8; ++k) {
            EXPECT_EQ(plane.bits[r * 8 + k], (r < 8 && k >= 4) ? 0xFF : 0x00) << r << "," << k;
        }
    }
}

TEST(BandPlaneFinishing, TurnsAPlane) {
    PlaneRaster plane{16, 2, 4, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
    ASSERT_TRUE(Image_head2back(TonerPlane(plane.bits.data(), 16, 2, 4)));
    EXPECT_EQ(plane.bits, (platform::PageBytes{0, 0, 0, 0, 0x00, 0x01, 0, 0}));
}

// The page path's page of a toner plane: rows bottom-up, a bit 1 white.
std::vector<std::uint8_t> surfaceOf(const PlaneRaster& plane) {
    std::vector<std::uint8_t> surface(plane.bits.size());
    for (std::uint32_t r = 0; r < plane.height; ++r) {
        for (std::uint32_t i = 0; i < plane.stride; ++i) {
            surface[std::size_t{r} * plane.stride + i] =
                static_cast<std::uint8_t>(~plane.bits[std::size_t{plane.height - 1 - r} * plane.stride + i]);
        }
    }
    return surface;
}

TEST(WholePage, CodedAndSentAsOnePageObject) {
    test::TempMachineRoot root;
    auto plane = test::patternPlane(3008, 40, 12);
    auto surface = surfaceOf(plane);
    auto before = surface;
    test::SpoolRecorder spool;
    PageStreamWriter writer(usbProfile(), spool.sink());
    std::uint16_t pageNumber = 3;
    const RasterView raster{surface.data(), 3008, 40, static_cast<int>(plane.stride)};
    EXPECT_TRUE(codeAndSendWholePage(writer, {0, 0, true}, surface.data(), raster, pageNumber));
    EXPECT_EQ(surface, before) << "the rendered page is left as it was";
    EXPECT_EQ(pageNumber, 4);
    auto read = spool.read();
    ASSERT_TRUE(read.ok()) << read.error->describe();
    const auto& page = read.pages.at(0);
    EXPECT_EQ(test::compareDecoded(page.black->image, plane), "");
    EXPECT_TRUE(page.redCanned());
    EXPECT_EQ(page.red->header.xd, 2816u) << "B6's plane as it stands";
    EXPECT_TRUE(page.evenPage);
}

// A page that cannot be coded has lost its content: nothing of it is sent, it does not count.
TEST(WholePage, PageThatCannotBeCodedSendsNothing) {
    test::TempMachineRoot root;
    std::vector<std::uint8_t> surface(64, 0x00);  // all toner, but too small for 64 x 16
    test::SpoolRecorder spool;
    PageStreamWriter writer(usbProfile(), spool.sink());
    std::uint16_t pageNumber = 0;
    // A view the surface's bytes cannot fill: SaveBitmap refuses it.
    EXPECT_FALSE(codeAndSendWholePage(writer, {}, surface.data(), RasterView{surface.data(), 64, 16, 4},
                                              pageNumber));
    EXPECT_TRUE(spool.writes.empty());
    EXPECT_EQ(pageNumber, 0);
}

// The coded page's file cannot be made (the Temp folder is a file): the page is not sent and
// the whole-page journey fails, for each poster tile as for a plain page.
TEST(WholePage, PageWhoseCodedFileCannotBeMadeFailsAndSendsNothing) {
    for (int poster : {0, 2}) {
        SCOPED_TRACE(poster);
        Job job;
        job.settings.Poster = static_cast<std::uint16_t>(poster);
        job.toner(0, kStride, 0, kH);
        const auto temp = job.root.host("C:\\Windows\\Temp");
        std::filesystem::remove_all(temp);
        std::ofstream(temp) << "not a folder";
        std::uint16_t pageNumber = 0;
        EXPECT_FALSE(job.send(pageNumber));
        EXPECT_EQ(pageNumber, 0);
        EXPECT_TRUE(job.stream.empty()) << job.stream.size() << " bytes sent";
        std::filesystem::remove(temp);
        std::filesystem::create_directories(temp);
    }
}

}  // namespace
}  // namespace kvx::render
