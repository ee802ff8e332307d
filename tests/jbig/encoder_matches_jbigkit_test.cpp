// The fast encoder against JBIG-KIT's encoder: the same bytes for every image, and bad
// input refused without reading past it.
#include <gtest/gtest.h>

#include <string>

#include "jbig/jbigkit_reference.h"
#include "jbig/test_images.h"
#include "support/hex_dump.h"

namespace kvx::test {
namespace {

// Makes a byte string for KVX_EXPECT_BYTES_EQ.
std::string asText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

void expectSameAsJbigKit(const TestImage& image) {
    const auto expected = jbigKitCode(image.view());
    const auto actual = fastCode(image.view());
    // fastCode returns an empty vector when encodeBilevel fails, so a non-empty result means the
    // encoder accepted the image.
    ASSERT_FALSE(actual.empty());
    // The sink path must produce the same bytes as the single-vector path, independently of the
    // comparison with JBIG-KIT.
    EXPECT_TRUE(fastCodeInParts(image.view()) == actual) << "coded in parts, the bytes differ";
    if (expected != actual) {
        // The first difference, and the bytes around it, rather than two whole images.
        std::size_t at = 0;
        while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
        // The window opens 32 bytes before the first difference (or at 0) and spans up to 96
        // bytes. A difference at byte 10 shows bytes 0 to 95.
        const std::size_t from = at > 32 ? at - 32 : 0;
        auto slice = [&](const std::vector<std::uint8_t>& v) {
            return std::string(v.begin() + static_cast<std::ptrdiff_t>(std::min(from, v.size())),
                               v.begin() + static_cast<std::ptrdiff_t>(std::min(from + 96, v.size())));
        };
        // Both sizes are printed, because an output that is only shorter or longer also shows up
        // as a difference at the shorter one's end.
        ADD_FAILURE() << "first difference at byte " << at << " of " << expected.size() << " (JBIG-KIT) / "
                      << actual.size() << " (fast), bytes from " << from << ":\nJBIG-KIT:\n"
                      << hexDump(slice(expected)) << "fast:\n"
                      << hexDump(slice(actual));
    }
}

// True when the coded image moves the adaptive pixel somewhere (an ATMOVE marker segment).
bool movesAdaptivePixel(const std::vector<std::uint8_t>& coded) {
    // The scan starts past the fixed-size header, so header bytes are not taken as a marker.
    for (std::size_t i = jbig::kHeaderSize; i + 1 < coded.size(); ++i) {
        if (coded[i] == 0xFF && coded[i + 1] == 0x06) return true;
        // Skipping the byte after 0xFF keeps a marker's second byte from starting a false match.
        // In FF 00 FF 06 the 00 is skipped, and the next step finds FF 06.
        if (coded[i] == 0xFF) ++i;  // a stuffed byte or another marker
    }
    return false;
}

TEST(BilevelEncoder, PlainImages) {
    struct Case {
        const char* name;
        std::uint32_t width, height;
        std::function<bool(std::uint32_t, std::uint32_t)> black;
    };
    // Widths include 4960 (a full 600 dpi page row) and 777 (not a multiple of 8). The last three
    // cases are one row, one column and one pixel.
    const Case cases[] = {
        {"all white", 4960, 300, [](auto, auto) { return false; }},
        {"all black", 4960, 300, [](auto, auto) { return true; }},
        {"checkerboard 1x1", 777, 200, [](auto x, auto y) { return (x + y) % 2 == 1; }},
        {"checkerboard 2x2", 640, 200, [](auto x, auto y) { return (x / 2 + y / 2) % 2 == 1; }},
        {"checkerboard 8x8", 1000, 333, [](auto x, auto y) { return (x / 8 + y / 8) % 2 == 1; }},
        {"checkerboard 64x64", 1000, 333, [](auto x, auto y) { return (x / 64 + y / 64) % 2 == 1; }},
        {"vertical lines", 500, 100, [](auto x, auto) { return x % 7 == 0; }},
        {"horizontal lines", 500, 300, [](auto, auto y) { return y % 9 < 2; }},
        {"black frame", 300, 300, [](auto x, auto y) { return x == 0 || y == 0 || x == 299 || y == 299; }},
        {"diagonal", 400, 400, [](auto x, auto y) { return x == y; }},
        {"one row", 4960, 1, [](auto x, auto) { return x % 13 < 5; }},
        {"one column", 1, 3000, [](auto, auto y) { return y % 11 < 4; }},
        {"one pixel", 1, 1, [](auto, auto) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage image(c.width, c.height);
        image.fill(c.black);
        expectSameAsJbigKit(image);
    }
}

TEST(BilevelEncoder, SingleDotAtEveryBitOfAWord) {
    for (std::uint32_t width : {64u, 128u, 200u}) {
        // Width 64 gives dots at x 0 to 63; widths 128 and 200 give x 0 to 127, so a dot falls on
        // every bit of the first two 64-bit words.
        for (std::uint32_t x = 0; x < 64 + (width > 64 ? 64 : 0); ++x) {
            SCOPED_TRACE("width " + std::to_string(width) + ", dot at " + std::to_string(x));
            TestImage image(width, 9);
            // The dot sits on the middle row of nine, with white rows above and below it.
            image.set(x, 4);
            expectSameAsJbigKit(image);
        }
    }
}

TEST(BilevelEncoder, RandomImagesOfSeveralDensities) {
    // Each density gets its own seed, so the images differ yet stay the same from run to run.
    std::uint32_t seed = 1;
    for (double density : {0.001, 0.02, 0.1, 0.3, 0.5, 0.8, 0.98}) {
        SCOPED_TRACE("density " + std::to_string(density));
        expectSameAsJbigKit(randomImage(1000, 400, density, seed++));
    }
}

// Sparse black in short runs: mostly white neighbourhoods with edges, as on a text page.
TEST(BilevelEncoder, SparseBlobs) {
    // Six seeded pages, each with 400 blobs of 1–40 by 1–16 pixels.
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        TestImage image(2500, 600);
        std::mt19937 random(seed);
        for (int blob = 0; blob < 400; ++blob) {
            const std::uint32_t x0 = random() % 2450, y0 = random() % 580;
            const std::uint32_t w = 1 + random() % 40, h = 1 + random() % 16;
            for (std::uint32_t y = y0; y < y0 + h && y < 600; ++y)
                for (std::uint32_t x = x0; x < x0 + w && x < 2500; ++x) image.set(x, y);
        }
        SCOPED_TRACE(seed);
        expectSameAsJbigKit(image);
    }
}

TEST(BilevelEncoder, EveryWidthFromOneTo130) {
    // Each width uses itself as the seed, so a failing width can be reproduced on its own.
    for (std::uint32_t width = 1; width <= 130; ++width) {
        SCOPED_TRACE("width " + std::to_string(width));
        expectSameAsJbigKit(randomImage(width, 75, 0.15, width));
    }
}

TEST(BilevelEncoder, WidthsAroundWordMultiples) {
    // Each multiple of 8, 16, 32, 64, 96, 128, 192, 256, 4960 and 4992 is tried together with its
    // neighbours on either side.
    for (std::uint32_t width : {7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 95u, 96u, 97u, 127u, 128u,
                                129u, 191u, 192u, 193u, 255u, 256u, 257u, 4959u, 4960u, 4961u, 4991u, 4992u, 4993u}) {
        SCOPED_TRACE("width " + std::to_string(width));
        expectSameAsJbigKit(randomImage(width, 140, 0.05, width));
    }
}

// Stripe heights: height / 35, at least 2 and at most 128; the last stripe may be short.
TEST(BilevelEncoder, HeightsAroundTheStripeHeight) {
    // By the rule above: heights 1 to 3 and 69 get stripes of 2 lines, 70 gets 2, 105 gets 3, 140
    // gets 4, and 4480 gets 128. 4609 / 35 = 131 is capped at 128, and 71 gives 35 full stripes of
    // 2 plus a last stripe of 1 line.
    for (std::uint32_t height : {1u, 2u, 3u, 69u, 70u, 71u, 104u, 105u, 106u, 139u, 140u, 141u, 4479u, 4480u, 4481u,
                                 4609u}) {
        SCOPED_TRACE("height " + std::to_string(height));
        expectSameAsJbigKit(randomImage(96, height, 0.1, height));
    }
}

// Rows in the caller's layout: a stride longer than the row, padding bits set, which must not
// be coded.
TEST(BilevelEncoder, RowsWithPaddingAndLongerStride) {
    for (std::uint32_t width : {1u, 5u, 33u, 100u, 4970u}) {
        SCOPED_TRACE(width);
        // The stride is the packed row length plus five bytes, so every row is followed by whole
        // bytes the encoder must skip.
        TestImage image = randomImage(width, 90, 0.2, width, (std::size_t{width} + 7) / 8 + 5);
        for (std::uint32_t y = 0; y < image.height; ++y) {
            for (std::size_t b = width / 8; b < image.stride; ++b) {
                auto& byte = image.bytes[image.stride * y + b];
                // In the byte holding the last pixels, only the bits past the width are set: width
                // 5 gives 0xFF >> 5 = 0x07, covering x 5 to 7. All later bytes become 0xA5. When
                // the width is a multiple of 8, that first byte is pure padding and also becomes
                // 0xA5.
                byte = static_cast<std::uint8_t>(b == width / 8 && width % 8 ? byte | (0xFFu >> (width % 8)) : 0xA5);
            }
        }
        expectSameAsJbigKit(image);
    }
}

// Lines repeated (typical prediction skips them) in runs that cross stripe boundaries.
TEST(BilevelEncoder, RepeatedLinesAcrossStripes) {
    TestImage image(333, 400);
    std::mt19937 random(7);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // About two rows in three copy the row above; of the rest, about three in four get fresh
        // noise at density 1/5, and the others are left as constructed.
        if (y > 0 && random() % 3 != 0) {
            for (std::size_t b = 0; b < image.stride; ++b)
                image.bytes[image.stride * y + b] = image.bytes[image.stride * (y - 1) + b];
        } else if (random() % 4 != 0) {
            for (std::uint32_t x = 0; x < image.width; ++x) image.set(x, y, random() % 5 == 0);
        }
    }
    expectSameAsJbigKit(image);
}

// Rows that repeat every `period` columns: the adaptive pixel moves there, and back or on to
// another column when the period changes from one stripe to the next.
TEST(BilevelEncoder, AdaptivePixelMoves) {
    struct Case {
        const char* name;
        std::uint32_t width;
        std::vector<unsigned> periods;  // per band of 200 lines; 0: plain noise
    };
    const Case cases[] = {
        {"period 3", 1200, {3}},
        {"period 8", 1200, {8}},
        {"periods 5 then 7", 1500, {5, 7}},
        {"period 4, noise, period 6", 1500, {4, 0, 6}},
        {"narrow rows, period 5", 100, {5, 5, 0, 0, 5}},
        {"periods 3 to 8", 3000, {3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each entry of periods covers a band of 200 lines, and y / 200 picks it.
        const auto height = static_cast<std::uint32_t>(200 * c.periods.size());
        TestImage image(c.width, height);
        std::mt19937 random(c.width);
        for (std::uint32_t y = 0; y < height; ++y) {
            const unsigned period = c.periods[y / 200];
            // The motif is drawn anew for every row, so rows repeat only along x. Period 0 draws a
            // motif as wide as the row, which is plain noise.
            std::vector<bool> motif(period == 0 ? c.width : period);
            for (std::size_t k = 0; k < motif.size(); ++k) motif[k] = random() % 2 == 0;
            for (std::uint32_t x = 0; x < c.width; ++x) image.set(x, y, motif[x % motif.size()]);
        }
        expectSameAsJbigKit(image);
        // Only the fast output is searched. It was just required to equal JBIG-KIT's, so the
        // marker must appear in both.
        EXPECT_TRUE(movesAdaptivePixel(fastCode(image.view())));
    }
}

// JBIG-KIT's decoder gives back the image's pixels (padding bits past the width as white).
TEST(BilevelEncoder, DecodesToTheImage) {
    std::vector<TestImage> images;
    // Width 4970 packs into 622 bytes per row, so a stride of 630 leaves 8 padding bytes per row.
    images.push_back(randomImage(4970, 150, 0.1, 11, 630));
    images.push_back(randomImage(13, 300, 0.5, 12));
    TestImage periodic(900, 400);
    // The pattern repeats every 6 columns, which gives the adaptive pixel somewhere to move.
    periodic.fill([](std::uint32_t x, std::uint32_t y) { return ((x % 6) * 7 + y * 3) % 5 < 2; });
    images.push_back(periodic);
    for (const TestImage& image : images) {
        SCOPED_TRACE(image.width);
        const auto coded = fastCode(image.view());
        ASSERT_FALSE(coded.empty());
        jbg_dec_state decoder;
        jbg_dec_init(&decoder);
        std::size_t used = 0;
        // The C decoder takes a non-const pointer, hence const_cast. The whole image is fed in one
        // call, so JBG_EOK is expected at once.
        const int result = jbg_dec_in(&decoder, const_cast<unsigned char*>(coded.data()), coded.size(), &used);
        ASSERT_EQ(result, JBG_EOK);
        ASSERT_EQ(jbg_dec_getwidth(&decoder), image.width);
        ASSERT_EQ(jbg_dec_getheight(&decoder), image.height);
        const unsigned char* pixels = jbg_dec_getimage(&decoder, 0);
        // The decoder returns rows packed to whole bytes, with no caller stride, and the most
        // significant bit first.
        const std::size_t rowBytes = (std::size_t{image.width} + 7) / 8;
        std::size_t wrong = 0;
        for (std::uint32_t y = 0; y < image.height; ++y)
            for (std::uint32_t x = 0; x < image.width; ++x)
                wrong += ((pixels[rowBytes * y + x / 8] >> (7 - x % 8)) & 1) != image.get(x, y);
        EXPECT_EQ(wrong, 0u);
        // Frees the decoder's buffers; it is skipped if an ASSERT above ends the test first.
        jbg_dec_free(&decoder);
    }
}

TEST(BilevelEncoder, ReusedStateCodesTheSame) {
    // A single encoder serves both images: coding the second must not be affected by anything left
    // over from the first.
    jbig::BilevelEncoder encoder;
    const TestImage first = randomImage(300, 200, 0.3, 1);
    const TestImage second = randomImage(129, 77, 0.05, 2);
    std::vector<std::uint8_t> out;
    // encodeBilevel appends to out, so the first image's bytes stay in front of the second's.
    ASSERT_EQ(jbig::encodeBilevel(encoder, first.view(), out), jbig::EncodeStatus::Ok);
    const std::size_t firstSize = out.size();
    ASSERT_EQ(jbig::encodeBilevel(encoder, second.view(), out), jbig::EncodeStatus::Ok);
    // Appended after what the vector held.
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(firstSize)),
              jbigKitCode(first.view()));
    KVX_EXPECT_BYTES_EQ(asText(std::vector<std::uint8_t>(out.begin() + static_cast<std::ptrdiff_t>(firstSize), out.end())),
                        asText(jbigKitCode(second.view())));
}

// Handed over part by part: the header, then one part per stripe, together JBIG-KIT's bytes.
TEST(BilevelEncoder, PartsToASink) {
    // 1000 / 35 = 28 lines per stripe, and ceil(1000 / 28) = 36 stripes, the last one holding 20
    // lines.
    const TestImage image = randomImage(700, 1000, 0.1, 3);  // stripes of 28 lines: 36 stripes
    std::vector<std::vector<std::uint8_t>> parts;
    const jbig::ChunkSink sink{[](const std::uint8_t* bytes, std::size_t size, void* target) {
                                   static_cast<std::vector<std::vector<std::uint8_t>>*>(target)->emplace_back(
                                       bytes, bytes + size);
                               },
                               &parts};
    jbig::BilevelEncoder encoder;
    ASSERT_EQ(jbig::encodeBilevel(encoder, image.view(), sink), jbig::EncodeStatus::Ok);
    // One part for the header plus one per stripe.
    ASSERT_EQ(parts.size(), 1u + 36u);
    EXPECT_EQ(parts[0].size(), jbig::kHeaderSize);
    std::vector<std::uint8_t> joined;
    for (const auto& part : parts) {
        // Each part must hold at least the two bytes of its end marker.
        ASSERT_GE(part.size(), 2u);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {  // each stripe ends with its end marker
        // Each stripe part ends with the marker bytes 0xFF 0x02.
        EXPECT_EQ(parts[i][parts[i].size() - 2], 0xFF);
        EXPECT_EQ(parts[i].back(), 0x02);
    }
    KVX_EXPECT_BYTES_EQ(asText(jbigKitCode(image.view())), asText(joined));

    // Refused sizes write nothing.
    parts.clear();
    // One row more than the bytes hold must be refused before anything is handed to the sink.
    EXPECT_EQ(jbig::encodeBilevel(encoder, {image.bytes, image.width, image.height + 1, image.stride}, sink),
              jbig::EncodeStatus::BadSize);
    EXPECT_TRUE(parts.empty());
}

TEST(BilevelEncoder, RefusesBadSizes) {
    // Sixty-four black bytes; each case exposes only the first available of them.
    const std::vector<std::uint8_t> bytes(64, 0xFF);
    struct Case {
        const char* name;
        std::size_t available;
        std::uint32_t width, height;
        std::size_t stride;
    };
    // "one byte short": four rows of 8 bytes need 3 * 8 + 8 = 32 bytes, and only 31 are given.
    // "last row short": width 60 still needs 8 bytes per row, and only 28 are given. "stride
    // overflowing": 3 rows at SIZE_MAX / 2 overflow the size calculation.
    const Case cases[] = {
        {"width 0", 64, 0, 4, 8},
        {"height 0", 64, 64, 0, 8},
        {"stride shorter than the row", 64, 65, 4, 8},
        {"one byte short", 31, 64, 4, 8},
        {"last row short of its width", 28, 60, 4, 8},
        {"stride overflowing", 64, 8, 3, SIZE_MAX / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jbig::BilevelEncoder encoder;
        // out already holds bytes, so the check below also shows that a refusal leaves earlier
        // contents untouched.
        std::vector<std::uint8_t> out{1, 2, 3};
        const jbig::BilevelImage image{std::span(bytes.data(), c.available), c.width, c.height, c.stride};
        EXPECT_EQ(jbig::encodeBilevel(encoder, image, out), jbig::EncodeStatus::BadSize);
        EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3}));
    }
    // The exact size is enough: the last row needs only its own bytes, not a whole stride.
    jbig::BilevelEncoder encoder;
    std::vector<std::uint8_t> out;
    // The last row needs only its own packed bytes: width 64 needs 8, so 3 * 8 + 8 = 32 bytes
    // suffice, and width 56 needs 7, so 31 suffice.
    EXPECT_EQ(jbig::encodeBilevel(encoder, {std::span(bytes.data(), 8 * 3 + 8), 64, 4, 8}, out),
              jbig::EncodeStatus::Ok);
    EXPECT_EQ(jbig::encodeBilevel(encoder, {std::span(bytes.data(), 8 * 3 + 7), 56, 4, 8}, out),
              jbig::EncodeStatus::Ok);
}

}  // namespace
}  // namespace kvx::test
