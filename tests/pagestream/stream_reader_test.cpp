// A page stream read as it arrives: whatever the pieces, the same pages, skipped commands
// and errors as the whole stream read at once; and a plane that runs on past any image of
// its size is refused while it comes in.
#include <gtest/gtest.h>

#include "render/coding/plane_test_support.h"

namespace kvx::test {
namespace {

// Block form key#N=payload;, with N the payload length in decimal.
std::string block(const std::string& key, const std::string& payload) {
    return key + "#" + std::to_string(payload.size()) + "=" + payload + ";";
}

// A seeded pattern plane coded with JBIG-KIT and returned as bytes; different seeds give different
// bits.
std::string coded(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    auto plane = patternPlane(width, height, seed);
    auto data = render::codeJbig(plane.bits, width, height);
    return std::string(data->begin(), data->end());
}

// One page in either build: net is "" or "NET." and goes before most items, but never before
// Compression, Planes or BitsPerPixel. The black plane is coded with seed and the red plane with
// seed + 1. EvenPage, when asked for, comes after the end of the page.
std::string page(const std::string& net, std::uint32_t seed, bool even) {
    return net + "Origin.Top=+0;" + net + "Origin.Left=-30;RasterObject.Compression=JBIG;" + net +
           "RasterObject.Width=64;" + net +
           "RasterObject.Height=40;RasterObject.Planes=000000,1P0000;RasterObject.BitsPerPixel=1;" +
           block(net + "RasterObject.Data", coded(64, 40, seed)) + net + "Event=EndofPlane;" +
           block(net + "RasterObject.RedData", coded(64, 40, seed + 1)) + net + "Event=EndOfPage;" +
           (even ? net + "Event=EvenPage;" : "");
}

// What a reading gave, in a form that compares whole.
struct Reading {
    std::vector<std::string> pages;  // offset, items and both planes' bits of each page
    std::vector<std::string> skipped;
    std::string error;
    // Defaulted equality compares pages, skipped items and the error text all at once.
    bool operator==(const Reading&) const = default;
};

// Offset, even mark, each item with its offset, then the raw bits of each plane that is present:
// equal strings mean equal pages.
std::string describe(const pagestream::Page& p) {
    std::string d = std::to_string(p.offset) + (p.evenPage ? " even" : "") + "\n";
    for (const auto& item : p.items) d += std::to_string(item.offset) + " " + item.text + "\n";
    for (const auto* plane : {&p.black, &p.red}) {
        if (*plane) d += std::string((*plane)->image.bits.begin(), (*plane)->image.bits.end()) + "\n";
    }
    return d;
}

// The stream read in one call and recorded in the same form as inPieces, so the two compare
// directly.
Reading whole(const std::string& stream, const pagestream::ReaderOptions& options) {
    Reading r;
    auto read = pagestream::readPageStream(asBytes(stream), options);
    for (const auto& p : read.pages) r.pages.push_back(describe(p));
    for (const auto& item : read.skipped) r.skipped.push_back(std::to_string(item.offset) + " " + item.text);
    if (read.error) r.error = read.error->describe();
    return r;
}

// Pieces pushed one by one; the pages are taken after each piece, or only once all have
// been pushed and the stream closed.
Reading inPieces(const std::string& stream, std::size_t piece, const pagestream::ReaderOptions& options,
                 bool readAsItComes = true) {
    Reading r;
    pagestream::PageStreamReader reader(options);
    // next() gives pages as they become complete; takeSkipped hands over the items skipped since
    // the previous call.
    auto take = [&] {
        while (auto p = reader.next()) r.pages.push_back(describe(*p));
        for (const auto& item : reader.takeSkipped()) r.skipped.push_back(std::to_string(item.offset) + " " + item.text);
    };
    // substr clamps the last piece to whatever remains, so it may be shorter than piece.
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        reader.push(asBytes(stream.substr(at, piece)));
        if (readAsItComes) take();
    }
    // close marks the end of the stream: only then can the last page, held back for a possible
    // EvenPage, come out, or an end-of-stream error be set.
    reader.close();
    take();
    if (reader.error()) r.error = reader.error()->describe();
    return r;
}

TEST(PageStreamPieces, GiveWhatTheWholeStreamGives) {
    const std::string usb = page("", 1, false) + page("", 3, true) + page("", 5, false);
    const std::string net = page("NET.", 7, false) + page("NET.", 9, true);
    struct Case {
        const char* name;
        std::string stream;
        bool skip;
    };
    const Case cases[] = {
        {"three pages", usb, false},
        {"network build", net, false},
        {"job commands around the pages", "Event=StartOfJob;Copies=1;" + usb + "Event=EndOfJob;", true},
        {"a page cut inside its red block", usb.substr(0, usb.size() - 40), false},
        {"an item cut short", page("", 1, false) + "Origin.Top=+0;Origin.Le", false},
        {"garbage after a page", page("", 1, true) + "\x01garbage", false},
        {"an unknown item inside a page", page("", 1, false) + "Origin.Top=+0;Colour=2;", true},
        {"a plane description cut", usb.substr(0, usb.find("BitsPerPixel") + 4), false},
    };
    for (const auto& c : cases) {
        pagestream::ReaderOptions options;
        options.skipUnknownItems = c.skip;
        const Reading all = whole(c.stream, options);
        // Pieces from 1 byte to 500, each with pages taken after every piece or only at the end,
        // must match the whole reading exactly.
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{33}, std::size_t{500}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            for (bool readAsItComes : {true, false}) {
                const Reading pieces = inPieces(c.stream, piece, options, readAsItComes);
                EXPECT_EQ(pieces.pages.size(), all.pages.size());
                EXPECT_EQ(pieces.error, all.error);
                EXPECT_TRUE(pieces == all);
            }
        }
    }
    // The cases above do what they say: valid ones read whole, broken ones fail.
    EXPECT_EQ(whole(usb, {}).pages.size(), 3u);
    EXPECT_EQ(whole(usb, {}).error, "");
    EXPECT_NE(whole(usb.substr(0, usb.size() - 40), {}).error.find("truncated"), std::string::npos);
}

TEST(PageStreamPieces, APageIsHandedOutOnceTheNextBegins) {
    const std::string first = page("", 1, true);
    pagestream::PageStreamReader reader;
    reader.push(asBytes(first));
    // An even-page item could still follow the first page's end.
    EXPECT_FALSE(reader.next());
    // Only when the second page's first items arrive can the reader hand out the first page with
    // its EvenPage mark.
    reader.push(asBytes(page("", 2, false)));
    auto p1 = reader.next();
    ASSERT_TRUE(p1);
    EXPECT_TRUE(p1->evenPage);
    EXPECT_EQ(compareDecoded(p1->black->image, patternPlane(64, 40, 1)), "");
    EXPECT_FALSE(reader.next());
    reader.close();
    auto p2 = reader.next();
    ASSERT_TRUE(p2);
    // Page offsets count from the start of the stream across pushes: the second page starts right
    // after the first.
    EXPECT_EQ(p2->offset, first.size());
    // The red plane of the seed 2 page is coded with seed 3.
    EXPECT_EQ(compareDecoded(p2->red->image, patternPlane(64, 40, 3)), "");
    EXPECT_FALSE(reader.next());
    EXPECT_FALSE(reader.error());
    // Once closed and drained, the reader holds no bytes.
    EXPECT_EQ(reader.buffered(), 0u);
}

TEST(PageStreamPieces, APlaneLongerThanItsImageCouldBeIsRefusedAsItComes) {
    // A 64 x 2 image's data followed by blocks of filler: no 64 x 2 image takes 64 KB.
    const std::string plane = coded(64, 2, 4);
    const std::string filler(32768, '\x55');
    const std::string head = "Origin.Top=+0;Origin.Left=+0;RasterObject.Width=64;RasterObject.Height=2;";
    // The coded plane padded with filler to exactly 32768 bytes, the largest count a block may
    // carry.
    const std::string first = plane + filler.substr(plane.size());
    pagestream::PageStreamReader reader;
    // Two full blocks, about 64 KB of plane data for a 64 × 2 image, give no page and no error
    // yet.
    reader.push(asBytes(head + block("RasterObject.Data", first) + block("RasterObject.Data", filler)));
    EXPECT_FALSE(reader.next());
    EXPECT_FALSE(reader.error()) << "two blocks are still within the bound";
    reader.push(asBytes(block("RasterObject.Data", filler)));
    EXPECT_FALSE(reader.next());
    ASSERT_TRUE(reader.error());
    EXPECT_NE(reader.error()->message.find("goes on past"), std::string::npos) << reader.error()->describe();
    // The offset falls inside the third block, at the bound's byte.
    const std::size_t thirdBlock = head.size() + 2 * block("RasterObject.Data", filler).size();
    EXPECT_GT(reader.error()->offset, thirdBlock);
    EXPECT_LT(reader.error()->offset, thirdBlock + block("RasterObject.Data", filler).size());
}

TEST(PageStreamPieces, AnImageTooLargeIsRefusedAtItsFirstBlock) {
    auto blank = render::blankJbigPlane(64, 100);
    pagestream::ReaderOptions options;
    options.maxHeight = 99;
    pagestream::PageStreamReader reader(options);
    // With Height 100 and maxHeight 99, the refusal comes with only the head and one data block
    // pushed, before any end-of-page event.
    const std::string head = "Origin.Top=+0;Origin.Left=+0;RasterObject.Width=64;RasterObject.Height=100;";
    reader.push(asBytes(head + block("RasterObject.Data", std::string(blank.begin(), blank.end()))));
    EXPECT_FALSE(reader.next());
    ASSERT_TRUE(reader.error()) << "refused before the end of the page";
    EXPECT_NE(reader.error()->message.find("out of range"), std::string::npos);
}

}  // namespace
}  // namespace kvx::test
