// Colour and monochrome pages banded by the Unidrv host through the render plug-in: every
// band separated into the plane files, the page coded and sent at its last band, and the
// page stream decoded again to check what the printer would print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/oemdev_layout.h"
#include "pagestream/page_stream_reader.h"
#include "platform/unidrv/host.h"
#include "render/plugin.h"
#include "render/separation/reference_screens.h"
#include "support/inproc_plugin.h"
#include "support/temp_machine_root.h"

namespace kvx::render {
namespace {

using namespace platform;
using namespace platform::unidrv;

constexpr LONG kWidth = 4960;  // A4 at 600 dpi

class BandedPageTest : public ::testing::Test {
protected:
    std::unique_ptr<UnidrvHost> host(bool colour) {
        HostOptions o;
        o.clsid = CLSID_OEMRENDER;
        o.sink = [this](std::span<const std::uint8_t> bytes) {
            spooled_.insert(spooled_.end(), bytes.begin(), bytes.end());
            return bytes.size();
        };
        std::string error;
        auto h = UnidrvHost::create(kvx::test::usbRenderServer(), o, &error);
        EXPECT_NE(h, nullptr) << error;
        if (h) h->publicDevMode().dmColor = colour ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
        return h;
    }

    OEMDEV& settingsOf(UnidrvHost& h) { return *reinterpret_cast<OEMDEV*>(h.privateBlock().data()); }

    pagestream::Page onlyPage() {
        pagestream::ReaderOptions options;
        options.skipUnknownItems = true;
        const auto read = pagestream::readPageStream(spooled_, options);
        EXPECT_TRUE(read.ok()) << (read.error ? read.error->describe() : "");
        EXPECT_EQ(read.pages.size(), 1u);
        return read.pages.empty() ? pagestream::Page{} : read.pages.front();
    }

    kvx::test::TempMachineRoot root_;
    std::vector<std::uint8_t> spooled_;
};

TEST_F(BandedPageTest, ColourPagePrintsTheScreensSeamlesslyAcrossBands) {
    // Grey on the left, mid red on the right, for 700 rows over bands of 256: the screens
    // must run on across the band boundaries at rows 256 and 512.
    const LONG rows = 700, split = 2480;
    // The plug-in reads each pixel's bytes as red, green, blue.
    GeneratedPageSource page(kWidth, rows, BMF_24BPP, [&](LONG, std::uint8_t* row) {
        for (LONG x = 0; x < kWidth; ++x) {
            std::uint8_t* p = row + 3 * x;
            if (x < split) {
                p[0] = p[1] = p[2] = 128;
            } else {
                p[0] = 200;
                p[1] = p[2] = 0;
            }
        }
    });
    auto h = host(true);
    ASSERT_NE(h, nullptr);
    std::string error;
    ASSERT_TRUE(h->enable(&error)) << error;
    ASSERT_TRUE(h->startDoc());
    PageOptions bands;
    bands.path = PagePath::Bands;
    bands.bandSize = 256;
    ASSERT_TRUE(h->printPage(page, bands, &error)) << error;
    ASSERT_TRUE(h->endDoc());
    h->disable();
    h->release();

    const pagestream::Page p = onlyPage();
    ASSERT_TRUE(p.black.has_value());
    ASSERT_TRUE(p.red.has_value());
    const auto& black = p.black->image;
    const auto& red = p.red->image;
    ASSERT_EQ(black.width, static_cast<std::uint32_t>(kWidth));
    ASSERT_GE(black.height, static_cast<std::uint32_t>(rows));
    ASSERT_EQ(red.width, black.width);
    ASSERT_EQ(red.height, black.height);

    // The page end mirrors every row: printed pixel j is page pixel kWidth - 1 - j. Below the
    // rendered rows the planes are blank: every dot is counted in the rows checked.
    std::size_t blackDots = 0, redDots = 0;
    for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(rows); ++y) {
        for (LONG j = 0; j < kWidth; ++j) {
            const LONG x = kWidth - 1 - j;
            const bool wantBlack = x < split && 128 <= test::kRefL0[y % 12][x % 16];
            const bool wantRed = x >= split && 200 >= test::kRefC[y % 12][x % 16];
            const bool gotBlack = black.pixel(static_cast<std::uint32_t>(j), y);
            const bool gotRed = red.pixel(static_cast<std::uint32_t>(j), y);
            if (gotBlack != wantBlack || gotRed != wantRed) {
                FAIL() << "pixel " << j << "," << y << ": black " << gotBlack << " red " << gotRed;
            }
            blackDots += gotBlack;
            redDots += gotRed;
        }
    }
    EXPECT_EQ(black.countSetPixels(), blackDots);
    EXPECT_EQ(red.countSetPixels(), redDots);
}

TEST_F(BandedPageTest, MonochromePageIsDarkenedBandByBand) {
    // One black pixel per band near the top of each band; normal darkening widens it to the
    // right in plane order and down within its band.
    const LONG rows = 300;
    GeneratedPageSource page(kWidth, rows, BMF_1BPP, [&](LONG y, std::uint8_t* row) {
        std::fill(row, row + (kWidth + 31) / 32 * 4, 0xFF);
        if (y == 10 || y == 110) row[100] = 0x7F;  // page pixel 800 black
    });
    auto h = host(false);
    ASSERT_NE(h, nullptr);
    std::string error;
    ASSERT_TRUE(h->enable(&error)) << error;
    settingsOf(*h).Brightness = 1;
    ASSERT_TRUE(h->startDoc());
    PageOptions bands;
    bands.path = PagePath::Bands;
    bands.bandSize = 100;
    ASSERT_TRUE(h->printPage(page, bands, &error)) << error;
    ASSERT_TRUE(h->endDoc());
    h->disable();
    h->release();

    const pagestream::Page p = onlyPage();
    ASSERT_TRUE(p.black.has_value());
    const auto& black = p.black->image;
    ASSERT_EQ(black.width, static_cast<std::uint32_t>(kWidth));
    ASSERT_GE(black.height, static_cast<std::uint32_t>(rows));
    // Mirrored: page pixel 800 is plane pixel 4159, widened to 4160, and the pixel below.
    EXPECT_EQ(black.countSetPixels(), 6u);
    for (std::uint32_t y : {10u, 110u}) {
        EXPECT_TRUE(black.pixel(4159, y));
        EXPECT_TRUE(black.pixel(4160, y));
        EXPECT_TRUE(black.pixel(4159, y + 1));
    }
}

}  // namespace
}  // namespace kvx::render
