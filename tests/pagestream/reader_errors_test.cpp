// Malformed page streams: each gives an error naming the byte offset where reading stopped.
#include <gtest/gtest.h>

#include "render/coding/plane_test_support.h"

namespace kvx::test {
namespace {

// Header items in the order the reader requires: the origin, then Width before Height, for a 64 ×
// 2 image.
std::string header() { return "Origin.Top=+0;Origin.Left=+0;RasterObject.Width=64;RasterObject.Height=2;"; }

// A tiny valid black plane, coded by JBIG-KIT.
std::string tinyPlane() {
    // The same seed 9 pattern is compared against the decoded page in ValidPageReads, so the two
    // must stay in step.
    auto plane = patternPlane(64, 2, 9);
    auto coded = render::codeJbig(plane.bits, 64, 2);
    return std::string(coded->begin(), coded->end());
}

// Block form key#N=payload;, where N is the payload length in decimal; the cases below show that N
// must be 1 to 32768, with no leading zero.
std::string block(const std::string& key, const std::string& payload) {
    return key + "#" + std::to_string(payload.size()) + "=" + payload + ";";
}

// The smallest complete page: the header, one black data block, then the end-of-plane and
// end-of-page events.
std::string validPage() {
    return header() + block("RasterObject.Data", tinyPlane()) + "Event=EndofPlane;Event=EndOfPage;";
}

struct ErrorCase {
    const char* name;
    std::string stream;
    std::size_t offset;
    const char* messagePart;
};

TEST(PageStreamReader, ValidPageReads) {
    auto read = pagestream::readPageStream(asBytes(validPage()));
    ASSERT_TRUE(read.ok()) << read.error->describe();
    ASSERT_EQ(read.pages.size(), 1u);
    EXPECT_EQ(compareDecoded(read.pages[0].black->image, patternPlane(64, 2, 9)), "");
}

TEST(PageStreamReader, MalformedStreamsNameTheOffset) {
    const std::string h = header();
    const std::string plane = tinyPlane();
    std::string corrupt = plane;
    corrupt[0] = 1;  // lowest resolution layer above the highest: the decoder refuses the header
    std::string truncatedPlane = plane.substr(0, plane.size() - 2);
    // Offset of the first item after the header; the expected offsets below are counted from it.
    const std::size_t blockAt = h.size();
    const std::string dataKey = "RasterObject.Data#";

    // Worked offsets: a block error points just after '#', at the count. A truncated block points
    // at the end of the data, 4 bytes for "100=" plus 3 payload bytes. "bad JBIG" points 20 bytes
    // into the payload, at the end of the JBIG header. "height before width" points at 29, the
    // length of the two origin items. "prefixed compression" points at 37, the length of the two
    // prefixed origin items.
    const ErrorCase cases[] = {
        {"truncated block", h + dataKey + "100=abc", blockAt + dataKey.size() + 4 + 3, "truncated"},
        {"count zero", h + dataKey + "0=;", blockAt + dataKey.size(), "bad block count"},
        {"count above 32768", h + dataKey + "32769=x;", blockAt + dataKey.size(), "bad block count"},
        {"count not a number", h + dataKey + "x=;", blockAt + dataKey.size(), "bad block count"},
        {"count with leading zero", h + dataKey + "01=x;", blockAt + dataKey.size(), "bad block count"},
        {"block not closed", h + dataKey + "2=ab!", blockAt + dataKey.size() + 2 + 2, "not closed"},
        {"unknown item", h + "RasterObject.Colour=2;", blockAt, "unknown item"},
        {"unknown event", h + "Event=EndOfJob;", blockAt, "unknown event"},
        {"bad JBIG", h + block("RasterObject.Data", corrupt) + "Event=EndofPlane;Event=EndOfPage;",
         blockAt + dataKey.size() + std::to_string(corrupt.size()).size() + 1 + 20, "does not decode"},
        {"JBIG cut short", h + block("RasterObject.Data", truncatedPlane) + "Event=EndofPlane;Event=EndOfPage;",
         blockAt + dataKey.size() + std::to_string(truncatedPlane.size()).size() + 1 + truncatedPlane.size(),
         "ends before the image is complete"},
        {"stream ends inside a page", h, h.size(), "stream ends inside the page"},
        {"item without ';'", "Origin.Top=+0", 13, "truncated"},
        {"unsigned offset", "Origin.Top=0;", 0, "not a signed number"},
        {"page before the end of the last", h + "Origin.Top=+0;", blockAt, "before the end of the page"},
        {"height before width", "Origin.Top=+0;Origin.Left=+0;RasterObject.Height=2;", 29, "out of order"},
        {"short block before another", h + dataKey + "1=a;" + dataKey + "1=b;", blockAt + dataKey.size() + 4,
         "follows a short block"},
        {"prefixed compression", "NET.Origin.Top=+0;NET.Origin.Left=+0;NET.RasterObject.Compression=JBIG;", 37,
         "never carries NET."},
        {"mixed builds", "NET.Origin.Top=+0;Origin.Left=+0;", 18, "without the NET. prefix"},
        {"binary garbage", std::string("\x01\x02\x03", 3), 0, "malformed item"},
        {"plane description cut", h + "RasterObject.Planes=000000,1P0000;RasterObject.Bits", blockAt + 34,
         "BitsPerPixel"},
    };
    // Each error carries its offset both as a field and in describe() as "byte offset N". No page
    // is returned, because each of these errors falls within the first page.
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = pagestream::readPageStream(asBytes(c.stream));
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error->offset, c.offset) << read.error->describe();
        EXPECT_NE(read.error->message.find(c.messagePart), std::string::npos) << read.error->describe();
        EXPECT_NE(read.error->describe().find("byte offset " + std::to_string(c.offset)), std::string::npos);
        EXPECT_TRUE(read.pages.empty());
    }
}

TEST(PageStreamReader, PagesBeforeAnErrorAreKept) {
    // Two valid pages, then a third that breaks: the pages read before the error are still
    // returned.
    std::string stream = validPage() + validPage() + "Origin.Top=+0;garbage";
    auto read = pagestream::readPageStream(asBytes(stream));
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.pages.size(), 2u);
}

TEST(PageStreamReader, SkipsPrinterCommandsBetweenPagesWhenAsked) {
    std::string stream = "Job.Start=1;" + validPage() + "Job.End=1;";
    // Without the option, an item outside the page grammar ends the read with an error.
    EXPECT_FALSE(pagestream::readPageStream(asBytes(stream)).ok());
    pagestream::ReaderOptions options;
    options.skipUnknownItems = true;
    auto read = pagestream::readPageStream(asBytes(stream), options);
    ASSERT_TRUE(read.ok()) << read.error->describe();
    EXPECT_EQ(read.pages.size(), 1u);
    // With skipUnknownItems each such item is kept with its text, in stream order: the second is
    // the trailing Job.End.
    ASSERT_EQ(read.skipped.size(), 2u);
    EXPECT_EQ(read.skipped[1].text, "Job.End=1;");
}

TEST(PageStreamReader, RefusesImagesLargerThanAllowed) {
    // The coded plane is 100 rows high, one more than maxHeight allows, although the header item
    // says 2.
    auto blank = render::blankJbigPlane(64, 100);
    std::string stream = header() + block("RasterObject.Data", std::string(blank.begin(), blank.end())) +
                         "Event=EndofPlane;Event=EndOfPage;";
    pagestream::ReaderOptions options;
    options.maxHeight = 99;
    auto read = pagestream::readPageStream(asBytes(stream), options);
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error->message.find("out of range"), std::string::npos) << read.error->describe();
}

}  // namespace
}  // namespace kvx::test
