// The page objects as the spooler receives them, read back through the page-stream reader.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "render/coding/plane_test_support.h"

namespace kvx::test {
namespace {

using render::PageStreamWriter;

// Deterministic filler where byte i is (i * 31 + seed) mod 256, so seed 7 gives 7, 38, 69, and so
// on; the same seed rebuilds the same bytes.
std::vector<std::uint8_t> bytesOf(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return v;
}

// A payload length and the byte counts, in order, of the writes the writer is expected to split it
// into; an empty list means no write at all.
struct BlockCase {
    std::size_t length;
    std::vector<std::uint32_t> counts;
};

// gtest finds this overload by argument-dependent lookup and uses it to name the parameter in
// failure output.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.length << " bytes"; }

class BlockSplit : public ::testing::TestWithParam<BlockCase> {};

// Each block is one write: header, payload, ';'. Arbitrary payload: the reader is told not
// to decode.
TEST_P(BlockSplit, BlocksOfAtMost32768BytesInOrder) {
    const BlockCase& c = GetParam();
    SpoolRecorder spool;
    // The writer is bound to the recorder's sink, so each write it makes lands as one string in
    // spool.writes.
    PageStreamWriter writer(usbProfile(), spool.sink());
    auto data = bytesOf(c.length, 7);
    // Only blackData is called, with no offsets or size items, so every recorded write must be a
    // data block.
    writer.blackData(data);

    // One write per expected block; for length 0 that means no write, and the loop below never
    // runs.
    ASSERT_EQ(spool.writes.size(), c.counts.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < c.counts.size(); ++i) {
        // The header carries the block's byte count in decimal: "RasterObject.Data#" is 18
        // characters, so a 32768-byte block has a 24-character header.
        std::string header = "RasterObject.Data#" + std::to_string(c.counts[i]) + "=";
        const std::string& w = spool.writes[i];
        // Header, payload and one ';': for length 32769 the second write is 20 + 1 + 1 = 22 bytes.
        ASSERT_EQ(w.size(), header.size() + c.counts[i] + 1);
        EXPECT_EQ(w.substr(0, header.size()), header);
        EXPECT_EQ(w.back(), ';');
        // at advances by each block's count, so block i is compared with the bytes that follow all
        // earlier blocks, which checks order as well as content.
        EXPECT_EQ(0, std::memcmp(w.data() + header.size(), data.data() + at, c.counts[i]));
        at += c.counts[i];
    }
}

// The cases sit around 32768: one under, exactly, one over, two full blocks plus one byte, a
// single byte and the empty payload.
INSTANTIATE_TEST_SUITE_P(Lengths, BlockSplit,
                         ::testing::Values(BlockCase{1, {1}}, BlockCase{32767, {32767}}, BlockCase{32768, {32768}},
                                           BlockCase{32769, {32768, 1}},
                                           BlockCase{65537, {32768, 32768, 1}}, BlockCase{0, {}}));

TEST(PageStream, ReaderReassemblesBlocksOfAPage) {
    // One length fits a single block and the other needs a full block plus one byte.
    for (std::size_t length : {std::size_t{32768}, std::size_t{32769}}) {
        SpoolRecorder spool;
        PageStreamWriter writer(usbProfile(), spool.sink());
        auto data = bytesOf(length, 3);
        // Offsets, size, data, end of plane and end of page are the full sequence after which the
        // reader closes one page with a black plane.
        writer.offsets(0, 0);
        writer.size(64, 64);
        writer.blackData(data);
        writer.endOfPlane();
        writer.endOfPage();
        pagestream::ReaderOptions options;
        options.decode = false;
        auto read = spool.read(options);
        // read.error is dereferenced only in the failure message, which gtest evaluates only when
        // ok() is false.
        ASSERT_TRUE(read.ok()) << read.error->describe();
        ASSERT_EQ(read.pages.size(), 1u);
        ASSERT_TRUE(read.pages[0].black);
        // jbig is the blocks' payloads joined in order, so it must equal the written data byte for
        // byte.
        EXPECT_EQ(read.pages[0].black->jbig, data);
        std::vector<std::uint32_t> counts;
        // The reader keeps each block's count, which must match the writer's split.
        for (const auto& b : read.pages[0].black->blocks) counts.push_back(b.count);
        std::vector<std::uint32_t> expected = {32768};
        if (length == 32769) expected.push_back(1);
        EXPECT_EQ(counts, expected);
    }
}

// Offsets as given to the writer, and the exact top and left items expected from them.
struct OffsetCase {
    std::int16_t top;
    std::int16_t left;
    const char* topItem;
    const char* leftItem;
};

void PrintTo(const OffsetCase& c, std::ostream* os) { *os << "top " << c.top << ", left " << c.left; }

class Offsets : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(Offsets, TenthsOfAMillimetreWithPlusWhenNotNegative) {
    const OffsetCase& c = GetParam();
    SpoolRecorder spool;
    PageStreamWriter writer(usbProfile(), spool.sink());
    writer.offsets(c.top, c.left);
    // offsets alone writes exactly two items, top first.
    ASSERT_EQ(spool.writes.size(), 2u);
    EXPECT_EQ(spool.writes[0], c.topItem);
    EXPECT_EQ(spool.writes[1], c.leftItem);
}

// Each value is multiplied by ten and printed with an explicit sign, so -3 becomes "-30" and 0
// becomes "+0"; the int16 limits give 327670 and -327680, which a 16-bit result could not hold.
INSTANTIATE_TEST_SUITE_P(Values, Offsets,
                         ::testing::Values(OffsetCase{0, 0, "Origin.Top=+0;", "Origin.Left=+0;"},
                                           OffsetCase{-3, 5, "Origin.Top=-30;", "Origin.Left=+50;"},
                                           OffsetCase{32767, -32768, "Origin.Top=+327670;", "Origin.Left=-327680;"}));

// A non-banded page, whole, with a small real JBIG plane.
std::vector<std::uint8_t> codedPlane(std::uint32_t width, std::uint32_t height) {
    // Seed 5 matches the patternPlane call the decoded page is compared with below.
    auto plane = patternPlane(width, height, 5);
    auto coded = render::codeJbig(plane.bits, width, height);
    // EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a function that
    // returns a value; on failure an empty plane is returned and the caller fails later.
    EXPECT_TRUE(coded);
    return coded.value_or(std::vector<std::uint8_t>{});
}

TEST(PageStream, NonBandedPageObjectInOrder) {
    SpoolRecorder spool;
    PageStreamWriter writer(usbProfile(), spool.sink());
    auto black = codedPlane(3000, 40);
    // pageNumber is passed by reference and counts pages sent; it is 1 after this single page.
    std::uint16_t pageNumber = 0;
    // Top 0 and left -3 come out as "+0" and "-30" in the items below.
    render::Send_JBIG_File(writer, {0, -3, false}, 3000, 40, black, pageNumber);

    std::vector<std::string> expected = {
        "Origin.Top=+0;", "Origin.Left=-30;", "RasterObject.Compression=JBIG;", "RasterObject.Width=3000;",
        "RasterObject.Height=40;", "RasterObject.Planes=000000,1P0000;RasterObject.BitsPerPixel=1;"};
    // Beyond the fixed items there must be at least one data block, the end of plane and the end
    // of page.
    ASSERT_GE(spool.writes.size(), expected.size() + 3);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(spool.writes[i], expected[i]) << i;
    // 3000 pixels is no paper's width: no red data, end of plane then end of page.
    EXPECT_EQ(spool.writes[spool.writes.size() - 2], "Event=EndofPlane;");
    // The two event items differ in case ("Endof" and "EndOf"), and each must match exactly.
    EXPECT_EQ(spool.writes.back(), "Event=EndOfPage;");
    EXPECT_EQ(pageNumber, 1);

    // Default reader options decode, so page.black->image holds the decoded JBIG plane.
    auto read = spool.read();
    ASSERT_TRUE(read.ok()) << read.error->describe();
    ASSERT_EQ(read.pages.size(), 1u);
    const auto& page = read.pages[0];
    EXPECT_EQ(page.originTop, 0);
    // The origin is read back in the written unit, -30, not the -3 given to the writer.
    EXPECT_EQ(page.originLeft, -30);
    EXPECT_TRUE(page.compressionItem);
    EXPECT_TRUE(page.planeDescriptionItem);
    EXPECT_FALSE(page.red);
    ASSERT_TRUE(page.black);
    // compareDecoded returns an empty string when the images match.
    EXPECT_EQ(compareDecoded(page.black->image, patternPlane(3000, 40, 5)), "");
}

// The canned planes as the table states them, checked through JBIG-KIT's decoder.
struct CannedCase {
    // Label for SCOPED_TRACE only.
    const char* paper;
    // Output width passed to Send_JBIG_File, which alone selects the canned red plane.
    std::uint32_t width;
    // Header fields expected of the canned plane. B6 is the only row where xd differs from the
    // width, and A6 and B6 are the only rows with l0 below 128.
    std::uint32_t xd, yd, l0;
    // Expected byte size of the canned plane; every size is far below one 32768-byte block.
    std::size_t bytes;
};

const CannedCase kCannedCases[] = {
    {"A4", 4960, 4960, 7008, 128, 130},   {"A5", 3488, 3488, 4960, 128, 98},
    {"B5", 4288, 4288, 6048, 128, 116},   {"Letter", 5088, 5088, 6592, 128, 124},
    {"16K", 4576, 4576, 6368, 128, 120},  {"A6", 2464, 2464, 3488, 99, 92},
    {"B6", 3008, 2816, 4062, 116, 92},    {"32K", 3168, 3168, 4576, 128, 92},
};

TEST(CannedRedPlane, ChosenByOutputWidthAndDecodesBlank) {
    for (const CannedCase& c : kCannedCases) {
        SCOPED_TRACE(c.paper);
        SpoolRecorder spool;
        PageStreamWriter writer(usbProfile(), spool.sink());
        // The black plane has only 16 rows, yet the red plane's yd is the paper's full height, so
        // yd does not follow the black plane.
        auto black = codedPlane(c.width, 16);
        std::uint16_t pageNumber = 0;
        render::Send_JBIG_File(writer, {}, c.width, 16, black, pageNumber);
        auto read = spool.read();
        ASSERT_TRUE(read.ok()) << read.error->describe();
        ASSERT_EQ(read.pages.size(), 1u);
        const auto& page = read.pages[0];
        ASSERT_TRUE(page.red);
        EXPECT_TRUE(page.redCanned());
        ASSERT_EQ(page.red->blocks.size(), 1u);
        EXPECT_EQ(page.red->jbig.size(), c.bytes);
        EXPECT_EQ(page.red->header.xd, c.xd);
        EXPECT_EQ(page.red->header.yd, c.yd);
        EXPECT_EQ(page.red->header.l0, c.l0);
        EXPECT_EQ(page.red->image.width, c.xd);
        EXPECT_EQ(page.red->image.height, c.yd);
        // The decoded canned plane has no set pixel.
        EXPECT_EQ(page.red->image.countSetPixels(), 0u);
    }
}

TEST(CannedRedPlane, A4HeaderBytes) {
    auto a4 = render::cannedRedPlaneForOutputWidth(4960);
    const std::uint8_t header[20] = {0, 0, 1, 0, 0x00, 0x00, 0x13, 0x60, 0x00, 0x00, 0x1B, 0x60,
                                     0, 0, 0, 128, 8, 0, 3, 28};
    // 20 header bytes plus 55 two-byte pairs make 130.
    ASSERT_EQ(a4.size(), 130u);
    EXPECT_EQ(0, std::memcmp(a4.data(), header, sizeof header));
    // Stepping by 2 from byte 20 over 110 bytes ends with the pair at 128 and 129, so a4[i + 1]
    // stays in range.
    for (std::size_t i = 20; i < a4.size(); i += 2) {
        EXPECT_EQ(a4[i], 0xFF);
        EXPECT_EQ(a4[i + 1], 0x02);
    }
}

TEST(CannedRedPlane, BandedWidthTableFirstMatchWins) {
    struct Case {
        std::uint32_t width;
        std::uint32_t xd;  // 0: none
    };
    // Long sides 7008, 6048, 6592 and 6368 reach the plane of their short side, while widths not
    // in the table (3000, 4992, 0) give an empty plane.
    const Case cases[] = {{4960, 4960}, {7008, 4960}, {3488, 3488}, {4288, 4288}, {6048, 4288},
                          {5088, 5088}, {6592, 5088}, {4576, 4576}, {6368, 4576}, {2464, 2464},
                          {3008, 2816}, {3168, 3168}, {3000, 0},    {4992, 0},    {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        auto plane = render::cannedRedPlaneForBandedWidth(c.width);
        if (c.xd == 0) {
            EXPECT_TRUE(plane.empty());
            continue;
        }
        // Only xd is checked; the header has to parse for that check to run.
        auto header = pagestream::parseJbigHeader(plane);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->xd, c.xd);
    }
    // Long sides select nothing for a page rendered whole.
    EXPECT_TRUE(render::cannedRedPlaneForOutputWidth(7008).empty());
}

TEST(PageStream, NetworkBuildPrefixesAllButTwoItems) {
    SpoolRecorder spool;
    PageStreamWriter writer(networkProfile(), spool.sink());
    auto black = codedPlane(4960, 8);
    std::uint16_t pageNumber = 1;
    // pageNumber 1 going in makes this the second page, so with two-sided set the EvenPage item
    // follows the end of page.
    render::Send_JBIG_File(writer, {2, -1, true}, 4960, 8, black, pageNumber);

    // Compression and the Planes/BitsPerPixel write are the only writes without the "NET." prefix.
    std::vector<std::string> expected = {
        "NET.Origin.Top=+20;", "NET.Origin.Left=-10;", "RasterObject.Compression=JBIG;",
        "NET.RasterObject.Width=4960;", "NET.RasterObject.Height=8;",
        "RasterObject.Planes=000000,1P0000;RasterObject.BitsPerPixel=1;"};
    // at() makes a short write list fail instead of reading past the end.
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(spool.writes.at(i), expected[i]) << i;
    // 22 is the length of "NET.RasterObject.Data#".
    EXPECT_EQ(spool.writes.at(6).substr(0, 22), "NET.RasterObject.Data#");
    std::size_t n = spool.writes.size();
    EXPECT_EQ(spool.writes.at(n - 4), "NET.Event=EndofPlane;");
    // 25 is the length of "NET.RasterObject.RedData#"; width 4960 selects a canned red plane,
    // whose data comes between end of plane and end of page.
    EXPECT_EQ(spool.writes.at(n - 3).substr(0, 25), "NET.RasterObject.RedData#");
    EXPECT_EQ(spool.writes.at(n - 2), "NET.Event=EndOfPage;");
    EXPECT_EQ(spool.writes.at(n - 1), "NET.Event=EvenPage;");

    auto read = spool.read();
    ASSERT_TRUE(read.ok()) << read.error->describe();
    ASSERT_EQ(read.pages.size(), 1u);
    EXPECT_TRUE(read.pages[0].networkPrefix);
    EXPECT_TRUE(read.pages[0].evenPage);
    EXPECT_TRUE(read.pages[0].redCanned());
}

TEST(PageStream, EvenPageItemFollowsEvenPagesOfTwoSidedJobsOnly) {
    for (bool twoSided : {true, false}) {
        SpoolRecorder spool;
        PageStreamWriter writer(usbProfile(), spool.sink());
        auto black = codedPlane(64, 8);
        std::uint16_t pageNumber = 0;
        // Five pages share one writer, one recorder and one pageNumber.
        for (int i = 0; i < 5; ++i) render::Send_JBIG_File(writer, {0, 0, twoSided}, 64, 8, black, pageNumber);
        EXPECT_EQ(pageNumber, 5);
        auto read = spool.read();
        ASSERT_TRUE(read.ok()) << read.error->describe();
        ASSERT_EQ(read.pages.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            // Only pages 2 and 4 carry the item, and only when two-sided.
            EXPECT_EQ(read.pages[i].evenPage, twoSided && (i + 1) % 2 == 0) << "page " << i + 1;
        }
    }
}

}  // namespace
}  // namespace kvx::test
