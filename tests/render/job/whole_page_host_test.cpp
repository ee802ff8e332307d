// Jobs of unbanded pages driven through the Unidrv host and the render plug-in, the spooled
// stream read back and decoded with the page-stream reader: what a job's settings make of its
// pages, as the printer would print them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/oemdev_layout.h"
#include "pagestream/page_stream_reader.h"
#include "platform/unidrv/host.h"
#include "render/plugin.h"
#include "support/inproc_plugin.h"
#include "support/temp_machine_root.h"

namespace kvx::render {
namespace {

using namespace platform;
using namespace platform::unidrv;

// A4 at 300 dpi: 2480 x 3508 pixels rendered, 2480 x 3504 printable, sent 2496 wide.
constexpr LONG kPageW = 2480;
constexpr LONG kPageH = 3508;
constexpr std::uint32_t kSentW = 2496;
constexpr std::uint32_t kSentH = 3504;

class HostPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostOptions options;
        options.clsid = CLSID_OEMRENDER;
        options.sink = [this](std::span<const std::uint8_t> bytes) {
            spooled_.insert(spooled_.end(), bytes.begin(), bytes.end());
            return bytes.size();
        };
        std::string error;
        host_ = UnidrvHost::create(kvx::test::usbRenderServer(), options, &error);
        ASSERT_NE(host_, nullptr) << error;
        host_->publicDevMode().dmPrintQuality = 300;
        host_->publicDevMode().dmYResolution = 300;
        settings().Brightness = 0;  // no line darkening: the toner keeps its exact shape
    }

    OEMDEV& settings() { return *reinterpret_cast<OEMDEV*>(host_->privateBlock().data()); }

    // Prints `count` unbanded pages, each with toner in its top-left corner (80 x 100 pixels).
    std::vector<pagestream::Page> print(int count) {
        std::string error;
        EXPECT_TRUE(host_->enable(&error)) << error;
        EXPECT_TRUE(host_->startDoc());
        for (int i = 0; i < count; ++i) {
            MemoryPageSource page(kPageW, kPageH, BMF_1BPP);
            for (LONG y = 0; y < 100; ++y) std::memset(page.row(y), 0x00, 10);
            EXPECT_TRUE(host_->printPage(page, PageOptions{}, &error)) << error;
        }
        EXPECT_TRUE(host_->endDoc());
        pagestream::ReaderOptions options;
        options.skipUnknownItems = true;
        auto read = pagestream::readPageStream(spooled_, options);
        EXPECT_TRUE(read.ok()) << (read.error ? read.error->describe() : "");
        return read.pages;
    }

    test::TempMachineRoot root_;
    std::vector<std::uint8_t> spooled_;
    std::unique_ptr<UnidrvHost> host_;
};

// Where the corner's toner is on a decoded page: 'U' upright (mirrored rows put it at the row
// ends, top rows), 'T' turned by 180 degrees (row starts, bottom rows), '?' anything else.
char cornerOf(const pagestream::Page& page) {
    const auto& image = page.black->image;
    const std::size_t toner = image.countSetPixels();
    auto block = [&](std::uint32_t x0, std::uint32_t y0) {
        std::size_t n = 0;
        for (std::uint32_t y = y0; y < y0 + 98; ++y) {
            for (std::uint32_t x = x0; x < x0 + 80; ++x) n += image.pixel(x, y);
        }
        return n;
    };
    // 100 rendered rows less the 2 rows cropped off the top (3508 rows onto 3504).
    const std::size_t full = 80u * 98u;
    if (toner == full && block(2400, 0) == full) return 'U';
    if (toner == full && block(0, kSentH - 98) == full) return 'T';
    return '?';
}

std::string corners(const std::vector<pagestream::Page>& pages) {
    std::string s;
    for (const auto& p : pages) s += p.black ? cornerOf(p) : '-';
    return s;
}

TEST_F(HostPageTest, PlainPagesAreSentUpright) {
    const auto pages = print(2);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].width, kSentW);
    EXPECT_EQ(pages[0].height, kSentH);
    EXPECT_EQ(corners(pages), "UU");
}

TEST_F(HostPageTest, HalfTurnAlternatesAtTwoPagesPerSheet) {
    settings().Rotate180 = 1;
    settings().NupPages = 1;
    EXPECT_EQ(corners(print(4)), "UTUT");
}

TEST_F(HostPageTest, HalfTurnAlternatesAtSixPagesPerSheet) {
    settings().Rotate180 = 1;
    settings().NupPages = 3;
    EXPECT_EQ(corners(print(3)), "UTU");
}

TEST_F(HostPageTest, EveryPageTurnedAtFourPagesPerSheet) {
    settings().Rotate180 = 1;
    settings().NupPages = 2;
    EXPECT_EQ(corners(print(3)), "TTT");
}

TEST_F(HostPageTest, DuplexTurnsTheSecondPage) {
    settings().DSided = 1;
    const auto pages = print(3);
    // The back side is turned before darkening and mirroring: mirrored, it is the bottom-left
    // corner, as a turned page is.
    EXPECT_EQ(corners(pages), "UTU");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_FALSE(pages[0].evenPage);
    EXPECT_TRUE(pages[1].evenPage);
}

TEST_F(HostPageTest, FourPosterTilesArePagesOfTheirOwn) {
    settings().Poster = 2;
    const auto pages = print(2);
    ASSERT_EQ(pages.size(), 8u) << "four tiles per page";
    for (const auto& p : pages) {
        EXPECT_EQ(p.width, kSentW);
        EXPECT_EQ(p.height, kSentH);
    }
    // The corner (mirrored to the row ends) lies in the upper half's right part: tile 2. That
    // part is the last 155 bytes of each row (pixels 1256 … 2495), so the corner is its pixels
    // 1144 … 1223, and its 98 rows are part rows 1654 … 1751. At 200 % output pixel l shows part
    // pixel (l - 1) / 2: pixels 2289 … 2448 (160) and rows 3309 … 3503 (195, the tile's top).
    for (int t = 0; t < 8; ++t) {
        const std::size_t toner = pages[static_cast<std::size_t>(t)].black->image.countSetPixels();
        if (t % 4 == 1) {
            EXPECT_EQ(toner, 160u * 195u) << "tile " << t + 1;
        } else {
            EXPECT_EQ(toner, 0u) << "tile " << t + 1;
        }
    }
}

TEST_F(HostPageTest, PosterThreeIsANormalPage) {
    settings().Poster = 3;
    EXPECT_EQ(corners(print(1)), "U");
}

}  // namespace
}  // namespace kvx::render
