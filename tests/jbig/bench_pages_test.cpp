// The fast encoder against JBIG-KIT on the shared benchmark pages as the plug-in codes them:
// the monochrome text, mixed and blank pages, and the black and red planes separated from
// the colour page, 4960 x 7016 pixels at 600 dpi.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "bench_pages.h"
#include "jbig/jbigkit_reference.h"
#include "render/separation/separation.h"
#include "support/hex_dump.h"

namespace kvx::test {
namespace {

constexpr std::uint32_t kWidth = 4960;
constexpr std::uint32_t kHeight = 7016;
// Row bytes rounded up to whole 32-bit words: (4960 + 31) / 32 = 155 words, or 620 bytes. That is
// exactly 4960 / 8, so these rows carry no padding.
constexpr std::size_t kStride = ((kWidth + 31) / 32) * 4;

struct Plane {
    std::vector<std::uint8_t> bits;
    // The width handed to the encoder is kStride * 8, which equals kWidth only because kStride has
    // no padding at this width.
    jbig::BilevelImage view() const { return {bits, kStride * 8, kHeight, kStride}; }
};

// The page rendered by Ghostscript, or a skip when Ghostscript cannot render it here.
std::optional<bench::PnmImage> renderedPage(const std::string& name, bench::PageDevice device) {
    // renderPage and readPnm report failure by throwing std::runtime_error; any other exception
    // still fails the test.
    try {
        return bench::readPnm(bench::renderPage(name, kWidth, kHeight, device));
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

Plane monochromePlane(const bench::PnmImage& image) {
    Plane plane;
    // The plane is zero-filled first, so any bytes of a row past the image's rowBytes stay zero.
    plane.bits.assign(kStride * kHeight, 0);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        // Rows are copied one at a time because the PNM row length and the plane stride need not
        // match.
        std::copy_n(image.row(static_cast<int>(y)), image.rowBytes, plane.bits.data() + kStride * y);
    }
    return plane;
}

class VectorSink : public render::PlaneRowSink {
public:
    // Appends each band's rows in call order, so the vector ends up holding the plane from top to
    // bottom. Returning true lets the separation go on.
    bool appendRows(const std::uint8_t* rows, std::size_t bytes) override {
        bits.insert(bits.end(), rows, rows + bytes);
        return true;
    }
    std::vector<std::uint8_t> bits;
};

// The colour page separated band by band, as the banded path does.
std::pair<Plane, Plane> colourPlanes(const bench::PnmImage& image) {
    // The colour page is repacked at the row length the separation reads; each row's first
    // rowBytes come from the PNM.
    const std::size_t colourStride = render::colorRowBytes(kWidth);
    std::vector<std::uint8_t> page(colourStride * kHeight);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        std::copy_n(image.row(static_cast<int>(y)), image.rowBytes, page.data() + colourStride * y);
    }
    VectorSink black, red;
    // Declared once, outside the loop, so whatever SaveColorBmp keeps in it carries over from one
    // band to the next.
    render::ScreenPhases phases;
    constexpr std::int32_t kBandRows = 512;
    // 7016 rows make 13 bands of 512 rows and a last band of 7016 - 6656 = 360 rows.
    for (std::int32_t top = 0; top < static_cast<std::int32_t>(kHeight); top += kBandRows) {
        const std::int32_t rows = std::min(kBandRows, static_cast<std::int32_t>(kHeight) - top);
        const std::span<const std::uint8_t> band(page.data() + colourStride * static_cast<std::size_t>(top),
                                                 colourStride * static_cast<std::size_t>(rows));
        // Each call separates one band and appends its rows to the black and red sinks.
        render::SaveColorBmp(render::ColorBand{band, static_cast<std::int32_t>(kWidth), rows},
                             render::ColorSeparation{}, render::TextSnapshot{band, false}, phases, black, red);
    }
    return {Plane{std::move(black.bits)}, Plane{std::move(red.bits)}};
}

void expectSameBytes(const Plane& plane) {
    // The sinks must have gathered exactly one whole page before the bytes are compared.
    ASSERT_EQ(plane.bits.size(), kStride * kHeight);
    const auto expected = jbigKitCode(plane.view());
    const auto actual = fastCode(plane.view());
    // The sink path must join up to the same bytes as the single-buffer path.
    EXPECT_TRUE(fastCodeInParts(plane.view()) == actual) << "coded in parts, the bytes differ";
    if (expected == actual) return;
    // The scan stops at the first unequal byte, or at the end of the shorter output.
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    // The window starts 32 bytes before the difference, or at zero near the start: a difference at
    // byte 100 shows bytes 68 to 163.
    const std::size_t from = at > 32 ? at - 32 : 0;
    auto slice = [&](const std::vector<std::uint8_t>& v) {
        // Both ends are clamped to each vector's size, so a shorter output yields a shorter slice.
        return std::string(v.begin() + static_cast<std::ptrdiff_t>(std::min(from, v.size())),
                           v.begin() + static_cast<std::ptrdiff_t>(std::min(from + 96, v.size())));
    };
    ADD_FAILURE() << "first difference at byte " << at << ":\nJBIG-KIT:\n"
                  << hexDump(slice(expected)) << "fast:\n"
                  << hexDump(slice(actual));
}

TEST(BilevelEncoderBenchPages, MonochromePages) {
    // All three pages share one test. GTEST_SKIP returns from the whole test, so a page that
    // cannot be rendered also skips the pages after it.
    for (const char* name : {"text", "mixed", "blank"}) {
        SCOPED_TRACE(name);
        auto image = renderedPage(name, bench::PageDevice::Pbm);
        if (!image) GTEST_SKIP() << "Ghostscript could not render " << name;
        // P4 is binary PBM, one bit per pixel, which the row copy in monochromePlane relies on.
        ASSERT_EQ(image->magic, "P4");
        expectSameBytes(monochromePlane(*image));
    }
}

TEST(BilevelEncoderBenchPages, ColourPagePlanes) {
    auto image = renderedPage("color", bench::PageDevice::Ppm);
    if (!image) GTEST_SKIP() << "Ghostscript could not render the colour page";
    // P6 is binary PPM, three bytes per pixel.
    ASSERT_EQ(image->magic, "P6");
    auto [black, red] = colourPlanes(*image);
    {
        SCOPED_TRACE("black plane");
        expectSameBytes(black);
    }
    {
        SCOPED_TRACE("red plane");
        expectSameBytes(red);
    }
    // Both planes carry toner somewhere: the comparison covered real content.
    auto inked = [](const Plane& p) { return std::any_of(p.bits.begin(), p.bits.end(), [](auto b) { return b != 0; }); };
    EXPECT_TRUE(inked(black));
    EXPECT_TRUE(inked(red));
}

}  // namespace
}  // namespace kvx::test
