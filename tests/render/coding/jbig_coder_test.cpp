// The JBIG coder and the read-back of coded files, checked with JBIG-KIT's decoder.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/trace.h"
#include "platform/fs/paths.h"
#include "render/coding/plane_test_support.h"
#include "support/temp_machine_root.h"

namespace kvx::test {
namespace {

// A 4960 x 7016 plane keeps its size in xd and yd, because 4960 is already a multiple of 32. The
// remaining fields are fixed coder settings.
TEST(JbigCoder, DefaultParametersInTheHeader) {
    auto plane = patternPlane(4960, 7016, 1);
    auto coded = render::codeJbig(plane.bits, plane.width, plane.height);
    ASSERT_TRUE(coded);
    auto h = pagestream::parseJbigHeader(*coded);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->dl, 0);
    EXPECT_EQ(h->d, 0);
    EXPECT_EQ(h->planes, 1);
    EXPECT_EQ(h->xd, 4960u);
    EXPECT_EQ(h->yd, 7016u);
    EXPECT_EQ(h->l0, 128u);
    EXPECT_EQ(h->mx, 8);
    EXPECT_EQ(h->my, 0);
    EXPECT_EQ(h->order, 3);
    EXPECT_EQ(h->options, 28);
}

TEST(JbigCoder, WidthRoundedUpTo32AndPlaneDecodesUnchanged) {
    struct Case {
        std::uint32_t width, height, codedWidth;
    };
    // The coded width is rounded up to the next multiple of 32: 4970 becomes 4992 (156 × 32), 33
    // becomes 64, and 1 becomes 32. The decoded plane must still match the original.
    for (Case c : {Case{4970, 64, 4992}, Case{1, 3, 32}, Case{32, 2, 32}, Case{33, 130, 64}}) {
        SCOPED_TRACE(c.width);
        auto plane = noisePlane(c.width, c.height, c.width);
        // The original is copied before coding, so the comparison uses the untouched input.
        auto original = plane;
        auto coded = render::codeJbig(plane.bits, c.width, c.height);
        ASSERT_TRUE(coded);
        EXPECT_EQ(pagestream::parseJbigHeader(*coded)->xd, c.codedWidth);
        auto decoded = pagestream::decodeJbig(*coded, 20000, 30000);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, c.codedWidth);
        // compareDecoded returns an empty text when the images match.
        EXPECT_EQ(compareDecoded(*decoded, original), "");
    }
}

TEST(JbigCoder, RefusesAnEmptyOrShortPlane) {
    // Eight bytes is one row of a 64-pixel-wide plane.
    std::vector<std::uint8_t> rows(8, 0);
    EXPECT_FALSE(render::codeJbig(rows, 0, 1));
    EXPECT_FALSE(render::codeJbig(rows, 64, 0));
    // Two rows of 64 pixels need 16 bytes, but only 8 are given.
    EXPECT_FALSE(render::codeJbig(rows, 64, 2));  // needs 16 bytes
}

TEST(JbigCoder, CodesIntoTheNamedFile) {
    TempMachineRoot root;
    auto plane = patternPlane(200, 90, 2);
    auto expected = plane;
    std::string path = platform::joinWindowsPath(platform::knownFolderPath(platform::KnownFolder::Temp), "x.jbg");
    // The coded file replaces these bytes rather than adding to them, so the read-back decodes
    // only the new plane.
    root.writeHostFile(path, "stale bytes that must go");
    ASSERT_EQ(render::codeJbigFile(path, plane.bits, 200, 90), render::CodeStatus::Ok);
    std::string file = root.readHostFile(path);
    auto decoded = pagestream::decodeJbig(asBytes(file), 20000, 30000);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(compareDecoded(*decoded, expected), "");
}

TEST(JbigCoder, FileThatCannotBeCreatedIsReported) {
    TempMachineRoot root;
    platform::TraceCapture traces;
    auto plane = patternPlane(64, 4, 2);
    std::string path = "C:\\no such folder\\x.jbg";
    EXPECT_EQ(render::codeJbigFile(path, plane.bits, 64, 4), render::CodeStatus::FileNotCreated);
    // The trace names the path that could not be created.
    EXPECT_TRUE(traces.contains("not found (C:\\no such folder\\x.jbg)")) << traces.text();
}

// The blank plane sent in place of one that failed has the encoder's stripe height and
// decodes to a blank image of the page's size.
TEST(JbigCoder, BlankPlaneMatchesEncoderLayoutAndDecodesBlank) {
    // The heights range from a single row to a full page.
    for (std::uint32_t height : {1u, 2u, 69u, 70u, 71u, 3488u, 4479u, 4480u, 7016u}) {
        SCOPED_TRACE(height);
        auto blank = render::blankJbigPlane(4970, height);
        std::vector<std::uint8_t> zeros(std::size_t{render::rasterStride(4970)} * height, 0);
        auto coded = render::codeJbig(zeros, 4970, height);
        ASSERT_TRUE(coded);
        // The first 20 bytes, the JBIG header, of the blank plane must equal the coder's header
        // for an all-zero plane of the same size.
        EXPECT_EQ(0, std::memcmp(blank.data(), coded->data(), 20)) << "headers differ";
        auto decoded = pagestream::decodeJbig(blank, 20000, 30000);
        ASSERT_TRUE(decoded);
        // The width is 4992 because 4970 is rounded up to a multiple of 32.
        EXPECT_EQ(decoded->width, 4992u);
        EXPECT_EQ(decoded->height, height);
        EXPECT_EQ(decoded->countSetPixels(), 0u);
    }
}

class ReadBack : public ::testing::Test {
protected:
    TempMachineRoot root;
    std::string path = platform::joinWindowsPath(platform::knownFolderPath(platform::KnownFolder::Temp), "r.jbg");
    // Records each requested wait instead of sleeping, so the tests run at once and can check the
    // delays.
    std::vector<std::chrono::milliseconds> sleeps;
    render::ReadBackPolicy policy() {
        render::ReadBackPolicy p;
        p.sleep = [this](std::chrono::milliseconds ms) { sleeps.push_back(ms); };
        return p;
    }
};

TEST_F(ReadBack, ReadsTheWholeFileAtOnce) {
    root.writeHostFile(path, std::string("\0\1\2coded", 8));
    auto bytes = render::readCodedFile(path, policy());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), std::string("\0\1\2coded", 8));
    EXPECT_TRUE(sleeps.empty());
}

// Three reads with two 3000 ms waits between them, then the call fails.
TEST_F(ReadBack, GivesUpAfterThreeAttemptsThreeSecondsApart) {
    EXPECT_FALSE(render::readCodedFile(path, policy()));
    EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(3000),
                                                             std::chrono::milliseconds(3000)}));
    root.writeHostFile(path, "");
    sleeps.clear();
    // A file that exists but is empty fails the same way, after the same two waits.
    EXPECT_FALSE(render::readCodedFile(path, policy())) << "an empty coded file is no plane";
    EXPECT_EQ(sleeps.size(), 2u);
}

TEST_F(ReadBack, SucceedsWhenTheFileBecomesReadableDuringTheWait) {
    auto p = policy();
    // The file appears during the first wait, so the second read succeeds and only one wait is
    // recorded.
    p.sleep = [&](std::chrono::milliseconds ms) {
        sleeps.push_back(ms);
        root.writeHostFile(path, "late");
    };
    auto bytes = render::readCodedFile(path, p);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "late");
    EXPECT_EQ(sleeps.size(), 1u);
}

}  // namespace
}  // namespace kvx::test
