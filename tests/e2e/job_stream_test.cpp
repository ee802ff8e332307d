// The printer side's reading of a job: where a job ends, and the sheet files it writes.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "e2e/e2e_support.h"
#include "printer_sim/job_decoder.h"
#include "printer_sim/sheets.h"
#include "support/temp_machine_root.h"

namespace kvx::printer_sim {
namespace {

// Frames a length-prefixed block: block("K", "ab") gives "K#2=ab;". The count lets the payload
// hold ';', '#' and '=' without ending the block.
std::string block(const std::string& key, const std::string& payload) {
    return key + "#" + std::to_string(payload.size()) + "=" + payload + ";";
}

TEST(JobEndScanner, EndsAfterTheEndOfJobCommandNeverInsideABlock) {
    // The payload holds the end command's text, and a ';' and '#' of its own.
    const std::string trap = "Event=EndOfJob;#;=";
    const std::string job = "Event=StartOfJob;Copies=1;Origin.Top=+0;" + block("RasterObject.Data", trap) +
                            "Event=EndofPlane;" + block("NET.RasterObject.RedData", trap + trap) +
                            "Event=EndOfPage;Event=EndOfJob;";
    const std::string after = "Status?";
    // Whole, and fed a byte at a time as a slow link delivers it.
    {
        JobEndScanner scanner;
        // scan returns the offset just past the final end command, so the trailing "Status?" is
        // not counted.
        EXPECT_EQ(scanner.scan(job + after), job.size());
    }
    JobEndScanner scanner;
    std::optional<std::size_t> end;
    std::size_t fed = 0;
    // The same scanner is given each growing prefix. fed is incremented after the call that finds
    // the end, so fed equals the number of bytes fed at that point. Checking it against job.size()
    // shows the end is reported as soon as the final ';' arrives.
    for (; fed < job.size() + after.size() && !end; ++fed) end = scanner.scan(std::string_view(job + after).substr(0, fed + 1));
    EXPECT_EQ(end, job.size());
    EXPECT_EQ(fed, job.size());
    EXPECT_FALSE(scanner.malformed());
}

TEST(JobEndScanner, NetworkEndCommandEndsTheJob) {
    JobEndScanner scanner;
    const std::string job = "NET.Event=StartOfJob;NET.Event=EndOfPage;NET.Event=EndOfJob;";
    EXPECT_EQ(scanner.scan(job + "NET.Status?"), job.size());
}

TEST(JobEndScanner, ALostStreamEndsAtTheNextEndCommand) {
    JobEndScanner scanner;
    // The block claims 4 bytes but is followed by something other than ';'.
    const std::string job = "Event=StartOfJob;RasterObject.Data#4=abcdXYZ;Event=EndOfJob;";
    EXPECT_EQ(scanner.scan(job), job.size());
    EXPECT_TRUE(scanner.malformed());
}

TEST(DecodingJobSink, AMalformedJobGivesAnErrorRecordAndTheNextJobPrints) {
    test::TempMachineRoot root;
    DecodingJobSink sink(root.dir() / "out");
    // Each job as the simulator hands it on: its bytes, its end, then printing until done.
    auto print = [&](const std::string& bytes) {
        auto job = sink.openJob();
        job->write(bytes);
        job->end();
        // A job is given at most 100 printSome calls, so a stuck job fails the EXPECT below
        // instead of hanging the test.
        for (int i = 0; i < 100 && !job->done(); ++i) job->printSome();
        EXPECT_TRUE(job->done());
    };
    // The block is framed correctly, but the sink still reports an error for this job, with a byte
    // offset in the message.
    const std::string bad = "Event=StartOfJob;RasterObject.Data#4=abcd;Event=EndofPlane;Event=EndOfPage;Event=EndOfJob;";
    print(bad);
    const std::string empty = "Event=StartOfJob;Event=EndOfJob;";
    // A second job after the failed one shows that the sink still takes jobs after an error.
    print(empty);
    const auto reports = sink.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[0].ok);
    EXPECT_NE(reports[0].error.find("byte offset"), std::string::npos) << reports[0].error;
    EXPECT_TRUE(reports[1].ok) << reports[1].error;
    EXPECT_EQ(reports[1].commands, (std::vector<std::string>{"Event=StartOfJob;", "Event=EndOfJob;"}));
    const std::string log = e2e::readFile(root.dir() / "out" / "jobs.log");
    EXPECT_NE(log.find("job 1: " + std::to_string(bad.size()) + " bytes, 0 pages, error: byte offset"), std::string::npos)
        << log;
    // 32 is 17 bytes for "Event=StartOfJob;" plus 15 for "Event=EndOfJob;".
    EXPECT_NE(log.find("job 2: 32 bytes, 0 pages\n"), std::string::npos) << log;
}

TEST(DecodingJobSink, AJobCutOffByTheHostIsRecordedAsIncomplete) {
    test::TempMachineRoot root;
    DecodingJobSink sink(root.dir() / "out");
    auto job = sink.openJob();
    job->write("Event=StartOfJob;Copies=1;");
    // The job is abandoned without end(), as when the host closes the connection partway through a
    // job.
    job->abandon();
    // Calls printSome until it returns false.
    while (job->printSome()) {
    }
    EXPECT_TRUE(job->done());
    const auto reports = sink.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].ok);
    EXPECT_EQ(reports[0].error, "the connection closed before the end of the job");
}

// Builds a one-bit-per-pixel bitmap. Bits are packed from the high bit of each byte and each row
// is padded to whole bytes: width 10 gives a stride of 2, and x = 9 sets 0x40 in the second byte.
pagestream::Bitmap bitmap(std::uint32_t width, std::uint32_t height, const std::vector<std::string>& rows) {
    pagestream::Bitmap b;
    b.width = width;
    b.height = height;
    b.stride = (width + 7) / 8;
    b.bits.assign(std::size_t{b.stride} * height, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            if (rows[y][x] == '#') b.bits[y * b.stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return b;
}

TEST(Sheets, ThePlaneIsMirroredOntoTheSheet) {
    // Row order is kept, but column x moves to width-1-x: the two left pixels of row 0 end up on
    // the right.
    const auto coded = bitmap(10, 2, {"##........", ".........#"});
    const auto sheet = sheetPlane(coded);
    const auto expected = bitmap(10, 2, {"........##", "#........."});
    EXPECT_EQ(sheet.bits, expected.bits);
}

// PNG stores its integers big-endian.
std::uint32_t be32(const std::string& s, std::size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint8_t(s[at + 3]);
}

TEST(Sheets, ThePngShowsBlackOverRedOverWhite) {
    test::TempMachineRoot root;
    const auto black = bitmap(5, 2, {"#...#", "....."});
    const auto red = bitmap(5, 2, {"##...", "...##"});
    const auto file = root.dir() / "sheet.png";
    ASSERT_TRUE(writeSheetPng(file, &black, &red));
    const std::string png = e2e::readFile(file);
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Walk the chunks, checking each one's CRC, and collect the palette and the image data.
    std::string palette, data, header;
    // Each chunk has a 4-byte length, a 4-byte type, the body and a 4-byte CRC over the type and
    // body, so the next chunk starts 12 + length bytes further on.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = be32(png, at);
        const std::string type = png.substr(at + 4, 4);
        const std::string body = png.substr(at + 8, length);
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4);
        EXPECT_EQ(be32(png, at + 8 + length), crc) << type;
        if (type == "IHDR") header = body;
        if (type == "PLTE") palette = body;
        if (type == "IDAT") data += body;
        at += 12 + length;
    }
    ASSERT_EQ(header.size(), 13u);
    EXPECT_EQ(be32(header, 0), 5u);
    EXPECT_EQ(be32(header, 4), 2u);
    EXPECT_EQ(header[8], 2);  // two bits a pixel
    EXPECT_EQ(header[9], 3);  // indexed
    // Each row has one filter byte plus two bits for each of its 5 pixels, 10 bits rounded up to 2
    // bytes, so 3 bytes per row and 6 for both rows.
    std::string raw(2 * (1 + 2), '\0');
    uLongf rawSize = raw.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(data.data()),
                         data.size()),
              Z_OK);
    ASSERT_EQ(rawSize, raw.size());
    auto colour = [&](std::uint32_t x, std::uint32_t y) {
        // y * 3 skips earlier rows and +1 skips the filter byte. Four pixels fit in each byte with
        // the leftmost in the top bits: x = 4 reads byte 2 shifted right by 6.
        const auto byte = std::uint8_t(raw[y * 3 + 1 + x / 4]);
        const unsigned index = (byte >> (6 - 2 * (x % 4))) & 3;
        return palette.substr(index * 3, 3);
    };
    const std::string white("\xFF\xFF\xFF", 3), blackInk("\x00\x00\x00", 3);
    // Row 0: black (over red), red, white, white, black; row 1: white ×3, red, red.
    EXPECT_EQ(colour(0, 0), blackInk);
    // Red is palette index 1. Its exact RGB is not checked, only that it is neither white nor
    // black.
    EXPECT_EQ(colour(1, 0), palette.substr(3, 3));
    EXPECT_NE(colour(1, 0), white);
    EXPECT_NE(colour(1, 0), blackInk);
    EXPECT_EQ(colour(2, 0), white);
    EXPECT_EQ(colour(4, 0), blackInk);
    EXPECT_EQ(colour(0, 1), white);
    EXPECT_EQ(colour(3, 1), colour(1, 0));
    EXPECT_EQ(colour(4, 1), colour(1, 0));
    // raw[0] and raw[3] are the filter bytes of rows 0 and 1.
    EXPECT_EQ(raw[0], 0);  // no filter
    EXPECT_EQ(raw[3], 0);
}

}  // namespace
}  // namespace kvx::printer_sim
