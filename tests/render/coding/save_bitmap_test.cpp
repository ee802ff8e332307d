// Pages rendered without banding: the surface raster (bit 1 white, bottom row first) coded
// through its "%d.jbg" file and sent; checked by decoding what the spooler received.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs/paths.h"
#include "render/coding/plane_test_support.h"
#include "support/temp_machine_root.h"

namespace kvx::test {
namespace {

// The surface form of a plane: rows bottom first, bits inverted.
std::vector<std::uint8_t> surfaceOf(const render::PlaneRaster& plane) {
    std::vector<std::uint8_t> surface(plane.bits.size());
    for (std::uint32_t r = 0; r < plane.height; ++r) {
        for (std::uint32_t i = 0; i < plane.stride; ++i) {
            surface[std::size_t{r} * plane.stride + i] =
                static_cast<std::uint8_t>(~plane.bits[std::size_t{plane.height - 1 - r} * plane.stride + i]);
        }
    }
    return surface;
}

TEST(CodedPageFile, NamedAfterTheLow32BitsOfTheBufferAddressAsSigned) {
    auto at = [](std::uintptr_t a) { return reinterpret_cast<const void*>(a); };
    EXPECT_EQ(render::codedPagePath(at(0x1234)), "C:\\Windows\\Temp\\4660.jbg");
    EXPECT_EQ(render::codedPagePath(at(0x80000001)), "C:\\Windows\\Temp\\-2147483647.jbg");
    if constexpr (sizeof(std::uintptr_t) == 8) {
        EXPECT_EQ(render::codedPagePath(at(std::uintptr_t{0x7F00FFFFFFFF})), "C:\\Windows\\Temp\\-1.jbg");
    }
}

// The coded page is the printed page: its file is gone once the page has been read back.
TEST(SaveBitmap, PageDecodesAsRenderedAndItsFileIsRemoved) {
    TempMachineRoot root;
    auto plane = patternPlane(4960, 300, 8);
    auto surface = surfaceOf(plane);
    auto coded = render::SaveBitmap(surface.data(), 4960, 300, plane.stride, surface);
    ASSERT_TRUE(coded);
    EXPECT_FALSE(std::filesystem::exists(root.host(render::codedPagePath(surface.data()))));

    SpoolRecorder spool;
    render::PageStreamWriter writer(usbProfile(), spool.sink());
    std::uint16_t pageNumber = 0;
    render::Send_JBIG_File(writer, {0, 0, false}, plane.stride * 8, 300, *coded, pageNumber);
    auto read = spool.read();
    ASSERT_TRUE(read.ok()) << read.error->describe();
    const auto& page = read.pages.at(0);
    EXPECT_EQ(page.width, 4960u);
    EXPECT_EQ(compareDecoded(page.black->image, plane), "");
    EXPECT_TRUE(page.redCanned());
}

TEST(SaveBitmap, WiderStrideThanTheWidthNeeds) {
    TempMachineRoot root;
    auto plane = patternPlane(100, 20, 9);       // 16-byte rows
    render::PlaneRaster wide = plane;            // the same page in 32-byte rows
    wide.stride = 32;
    wide.bits.assign(std::size_t{32} * 20, 0);
    for (std::uint32_t y = 0; y < 20; ++y) {
        std::copy_n(&plane.bits[std::size_t{y} * 16], 16, &wide.bits[std::size_t{y} * 32]);
    }
    auto surface = surfaceOf(wide);
    auto coded = render::SaveBitmap(surface.data(), 100, 20, 32, surface);
    ASSERT_TRUE(coded);
    auto decoded = pagestream::decodeJbig(*coded, 20000, 30000);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 128u);
    EXPECT_EQ(compareDecoded(*decoded, plane), "");
}

TEST(SaveBitmap, SpentRasterIsCodedWhereItLiesAsTheKeptOneIsCoded) {
    TempMachineRoot root;
    struct Case {
        std::uint32_t width, height, stride;
    };
    // Even and odd heights (the middle row of an odd page is only inverted), one row, and rows
    // wider than the coder's, which are copied as for a kept raster.
    for (const Case c : {Case{4960, 300, 620}, Case{3008, 41, 376}, Case{96, 1, 12}, Case{100, 20, 32}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", stride " << c.stride);
        auto plane = patternPlane(c.width, c.height, c.height);
        render::PlaneRaster laidOut = plane;
        laidOut.stride = c.stride;
        laidOut.bits.assign(std::size_t{c.stride} * c.height, 0);
        for (std::uint32_t y = 0; y < c.height; ++y) {
            std::copy_n(&plane.bits[std::size_t{y} * plane.stride], plane.stride, &laidOut.bits[std::size_t{y} * c.stride]);
        }
        auto surface = surfaceOf(laidOut);
        auto kept = render::SaveBitmap(surface.data(), c.width, c.height, c.stride, surface);
        auto spent = render::SaveSpentBitmap(surface.data(), c.width, c.height, c.stride, surface);
        ASSERT_TRUE(kept && spent);
        EXPECT_EQ(*spent, *kept);
        auto decoded = pagestream::decodeJbig(*spent, 20000, 30000);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(compareDecoded(*decoded, plane), "");
    }
}

TEST(SaveBitmap, RefusesARasterSmallerThanItsSize) {
    TempMachineRoot root;
    std::vector<std::uint8_t> surface(10, 0xFF);
    EXPECT_FALSE(render::SaveBitmap(surface.data(), 64, 8, 8, surface));
    EXPECT_FALSE(render::SaveBitmap(surface.data(), 64, 1, 4, surface)) << "stride below the width";
}

}  // namespace
}  // namespace kvx::test
