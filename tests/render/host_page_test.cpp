// A page printed through the Unidrv host and the render plug-in, band by band or whole, read
// back from what reached the spooler and decoded.
#include <gtest/gtest.h>

#include <cstring>

#include "common/oemdev_layout.h"
#include "platform/unidrv/host.h"
#include "render/plugin.h"
#include "render/coding/plane_test_support.h"
#include "support/inproc_plugin.h"
#include "support/temp_machine_root.h"

namespace kvx::test {
namespace {

using namespace platform;
using namespace platform::unidrv;

class HostPage : public ::testing::Test {
protected:
    TempMachineRoot root;
    std::string spooled;
    std::unique_ptr<UnidrvHost> host;

    void SetUp() override {
        HostOptions o;
        o.clsid = render::CLSID_OEMRENDER;
        o.sink = [this](std::span<const std::uint8_t> bytes) {
            spooled.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            return bytes.size();
        };
        std::string error;
        host = UnidrvHost::create(kvx::test::usbRenderServer(), std::move(o),
                                  &error);
        ASSERT_NE(host, nullptr) << error;
        ASSERT_TRUE(host->enable(&error)) << error;
        settings().Brightness = 0;  // no darkening: the plane is the page as rendered
    }
    OEMDEV& settings() { return *reinterpret_cast<OEMDEV*>(host->privateBlock().data()); }

    pagestream::ReadResult print(const render::PlaneRaster& plane, PageOptions options) {
        // The surface form: a bit 1 is white.
        GeneratedPageSource page(static_cast<LONG>(plane.width), static_cast<LONG>(plane.height), BMF_1BPP,
                                 [&plane](LONG y, std::uint8_t* row) {
                                     for (std::uint32_t i = 0; i < plane.stride; ++i) {
                                         row[i] = static_cast<std::uint8_t>(~plane.bits[std::size_t(y) * plane.stride + i]);
                                     }
                                 });
        std::string error;
        EXPECT_TRUE(host->startDoc());
        EXPECT_TRUE(host->printPage(page, options, &error)) << error;
        EXPECT_TRUE(host->endDoc());
        pagestream::ReaderOptions reader;
        reader.skipUnknownItems = true;
        return pagestream::readPageStream(asBytes(spooled), reader);
    }
};

// Monochrome bands reach the plane file with each row mirrored, which the printer undoes.
TEST_F(HostPage, BandedMonochromePageArrivesMirrored) {
    const std::uint32_t width = host->gdiInfo().ulHorzRes;
    const std::uint32_t height = host->gdiInfo().ulVertRes;
    auto plane = patternPlane(width, height, 17);
    PageOptions bands;
    bands.path = PagePath::Bands;
    bands.shape = BandShape::Wide;
    bands.bandSize = 512;
    auto read = print(plane, bands);
    ASSERT_TRUE(read.ok()) << read.error->describe();
    ASSERT_EQ(read.pages.size(), 1u);
    const auto& page = read.pages[0];
    EXPECT_EQ(page.width, width);
    EXPECT_EQ(page.height, height);
    ASSERT_TRUE(page.black);
    EXPECT_EQ(compareDecoded(page.black->image, mirrored(plane)), "");
    EXPECT_EQ(page.red.has_value(), !render::cannedRedPlaneForBandedWidth(width).empty());
    EXPECT_FALSE(std::filesystem::exists(root.host("C:\\Windows\\Temp\\TempRedelseFile.bmp")));
}

// A page rendered whole is placed on the output paper by the page transforms (at its left
// edge, at the rows they choose); it arrives whole, mirrored like the bands, and nothing else
// is on the page.
TEST_F(HostPage, WholeMonochromePageArrivesMirrored) {
    const std::uint32_t width = host->gdiInfo().ulHorzRes;
    const std::uint32_t height = host->gdiInfo().ulVertRes;
    auto plane = patternPlane(width, height, 19);
    auto read = print(plane, PageOptions{});
    ASSERT_TRUE(read.ok()) << read.error->describe();
    ASSERT_EQ(read.pages.size(), 1u);
    const auto& page = read.pages[0];
    EXPECT_TRUE(page.compressionItem);
    EXPECT_TRUE(page.planeDescriptionItem);
    ASSERT_TRUE(page.black);
    const auto& image = page.black->image;
    EXPECT_EQ(page.width, image.width);
    EXPECT_EQ(page.height, image.height);
    ASSERT_GE(image.width, width);
    ASSERT_GE(image.height, height);

    // The rows of the mirrored page, looked for at every row the page could start at.
    auto expected = mirrored(plane);
    auto matchesAt = [&](std::uint32_t dy) {
        for (std::uint32_t y = 0; y < height; ++y) {
            if (std::memcmp(&image.bits[std::size_t{y + dy} * image.stride], &expected.bits[std::size_t{y} * expected.stride],
                            expected.stride) != 0) {
                return false;
            }
        }
        return true;
    };
    bool found = false;
    for (std::uint32_t dy = 0; dy <= image.height - height && !found; ++dy) found = matchesAt(dy);
    EXPECT_TRUE(found) << "the page's rows are not on the output page in order";
    std::size_t planePixels = 0;
    for (std::uint8_t b : plane.bits) planePixels += static_cast<std::size_t>(__builtin_popcount(b));
    EXPECT_EQ(image.countSetPixels(), planePixels);
    EXPECT_TRUE(page.redCanned());
}

}  // namespace
}  // namespace kvx::test
