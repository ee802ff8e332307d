// Printing end to end: the kvx520 program prints through the real render plug-in
// libraries, and the printer side decodes what arrives into sheets.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e/e2e_support.h"
#include "pagestream/page_stream_reader.h"
#include "platform/net/tcp.h"
#include "platform/process/child_process.h"
#include "printer_sim/job_decoder.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/sim_thread.h"
#include "support/temp_machine_root.h"

namespace kvx::e2e {
namespace {

namespace fs = std::filesystem;

// A6 at 600 dpi: the paper is 2480 x 3496 pixels.
constexpr std::uint32_t kA6Width = 2480;
constexpr std::uint32_t kA6Height = 3496;

// A test page whose shape shows any turn or mirroring: an L, a square off its corner and a
// staircase, all well inside the printable area.
Picture knownPage(bool withRed) {
    Picture page(kA6Width, kA6Height);
    page.fill(400, 500, 60, 500, 1);    // the L's upright
    page.fill(400, 940, 300, 60, 1);    // its foot, to the right
    page.fill(800, 500, 90, 90, 1);     // a square at the upper right
    // Ten 20 × 20 squares, each 20 dots right of and below the last, cover (500, 1100) to (699,
    // 1299).
    for (std::uint32_t k = 0; k < 10; ++k) page.fill(500 + 20 * k, 1100 + 20 * k, 20, 20, 1);  // a staircase
    if (withRed) {
        // Value 2 marks red pixels; expectPlaneShows compares value 2 with the red plane and value
        // 1 with the black plane.
        page.fill(1200, 600, 400, 120, 2);  // a red bar
        page.fill(1200, 800, 60, 300, 2);   // and a red post under its left end
    }
    return page;
}

std::string describeDifference(const Cut& expected, const Cut& actual) {
    // Sizes are compared first, because the pixel loop indexes both cut-outs with the expected
    // dimensions.
    if (expected.width != actual.width || expected.height != actual.height) {
        return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + " instead of " +
               std::to_string(expected.width) + "x" + std::to_string(expected.height);
    }
    std::size_t differing = 0;
    std::string first;
    for (std::uint32_t y = 0; y < expected.height; ++y) {
        for (std::uint32_t x = 0; x < expected.width; ++x) {
            if (expected.rows[y][x] == actual.rows[y][x]) continue;
            // Every differing pixel is counted, but only the first one in row order is named.
            if (differing++ == 0) first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    }
    // A match gives an empty string, so EXPECT_EQ against "" prints the description only when the
    // pictures differ.
    return differing == 0 ? std::string() : std::to_string(differing) + " pixels differ, " + first;
}

// The toner of a plane file must be exactly the pixels of `value` in the page, wherever
// the printer placed them on the sheet.
void expectPlaneShows(const fs::path& planeFile, const Picture& page, std::uint8_t value) {
    SCOPED_TRACE(planeFile.string());
    auto plane = readPbm(planeFile);
    ASSERT_TRUE(plane.has_value());
    // Page pixels of `value` are cut out, but plane pixels of 1, because a plane file holds only
    // toner or no toner.
    auto expected = cutOut(page, value);
    auto actual = cutOut(*plane, 1);
    ASSERT_TRUE(expected.has_value());
    // An empty cut-out of the plane means the sheet has no toner at all.
    ASSERT_TRUE(actual.has_value()) << "the plane has no toner";
    EXPECT_EQ(describeDifference(*expected, *actual), "");
}

class PrintEndToEnd : public ::testing::Test {
protected:
    fs::path path(const std::string& name) const { return root_.dir() / name; }

    RunResult print(std::vector<std::string> args) {
        // "--root" has to come before the "print" subcommand, so it is inserted at the front with
        // it.
        args.insert(args.begin(), {"--root", root_.dir().string(), "print"});
        return runKvx520(args);
    }
    RunResult decode(const fs::path& stream, const fs::path& out) {
        return runKvx520({"--root", root_.dir().string(), "decode", stream.string(), "--out", out.string()});
    }

    test::TempMachineRoot root_;
};

// Without a newline, find returns npos and substr keeps the whole text.
std::string oneLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST_F(PrintEndToEnd, KnownMonochromePageGivesItsExpectedSheetOnBothPagePaths) {
    const Picture page = knownPage(false);
    writePbm(path("page.pbm"), page);
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        const char* red;  // a monochrome page's red plane: the canned blank one only for the standard widths
    };
    const std::vector<Case> cases = {
        {"whole", {}, "red blank (monochrome page)"},         // the A6 page of the paper table: 2464 wide
        {"banded", {"--band-lines", "256"}, "red none"},      // the band width, 2272: not a standard width
        // A raster of exactly the printable area (the paper less 5 mm a side) is taken as it is.
        {"printable", {"--band-lines", "256", "--printable-raster"}, "red none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path stream = path(std::string(c.name) + ".prn");
        std::vector<std::string> extra = c.extra;
        fs::path input = path("page.pbm");
        // std::erase removes the marker so it never reaches the program; a count above 0 picks out
        // the printable case.
        if (std::erase(extra, "--printable-raster") > 0) {
            // 5 mm at 600 dpi is about 118 dots, so the raster is 2244 × 3260, the paper less 118
            // dots on each side.
            Picture printable(kA6Width - 2 * 118, kA6Height - 2 * 118);
            for (std::uint32_t y = 0; y < printable.height; ++y) {
                // Each printable pixel takes the page pixel 118 dots right and down, so the shapes
                // keep their place relative to the paper.
                for (std::uint32_t x = 0; x < printable.width; ++x) printable.fill(x, y, 1, 1, page.at(x + 118, y + 118));
            }
            input = path("printable.pbm");
            writePbm(input, printable);
        }
        // Light brightness is used because it adds no darkening (grow 0 in the brightness test),
        // so the plane must equal the page exactly.
        std::vector<std::string> args = {"--paper", "A6", "--brightness", "light", "-o", stream.string(), input.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const RunResult printed = print(args);
        ASSERT_EQ(printed.status, 0) << printed.err;
        const fs::path out = path(std::string(c.name) + "-out");
        const RunResult decoded = decode(stream, out);
        ASSERT_EQ(decoded.status, 0) << decoded.err << decoded.out;
        const std::string stem = stream.stem().string();
        ASSERT_TRUE(fs::exists(out / (stem + "-p001-black.pbm"))) << decoded.out;
        // The page must give one sheet, not two.
        EXPECT_FALSE(fs::exists(out / (stem + "-p002-black.pbm"))) << decoded.out;
        expectPlaneShows(out / (stem + "-p001-black.pbm"), page, 1);
        // The decoder's report line for the red plane differs with the page path, as the cases'
        // red strings give.
        EXPECT_NE(decoded.out.find(c.red), std::string::npos) << decoded.out;
        EXPECT_TRUE(fs::exists(out / (stem + "-p001-sheet.png")));
    }
}

TEST_F(PrintEndToEnd, KnownTwoColourPageGivesItsRedAndBlackPlanes) {
    const Picture page = knownPage(true);
    writePpm(path("page.ppm"), page);
    const RunResult printed =
        print({"--color", "--paper", "A6", "-o", path("colour.prn").string(), path("page.ppm").string()});
    ASSERT_EQ(printed.status, 0) << printed.err;
    const RunResult decoded = decode(path("colour.prn"), path("out"));
    ASSERT_EQ(decoded.status, 0) << decoded.err << decoded.out;
    expectPlaneShows(path("out") / "colour-p001-black.pbm", page, 1);
    expectPlaneShows(path("out") / "colour-p001-red.pbm", page, 2);
}

TEST_F(PrintEndToEnd, BrightnessOptionReachesTheLineDarkeningOfMonochromeBands) {
    const Picture page = knownPage(false);
    writePbm(path("page.pbm"), page);
    const auto plain = cutOut(page, 1);
    ASSERT_TRUE(plain.has_value());
    // Normal darkening also blackens each black pixel's right neighbour and the one below;
    // dark reaches two pixels.
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {{"light", 0}, {"normal", 1}, {"dark", 2}};
    for (const auto& [brightness, grow] : cases) {
        SCOPED_TRACE(brightness);
        const fs::path stream = path(brightness + ".prn");
        // 512-line bands make this a banded monochrome job, the path the darkening is tested on.
        ASSERT_EQ(print({"--paper", "A6", "--band-lines", "512", "--brightness", brightness, "-o", stream.string(),
                         path("page.pbm").string()})
                      .status,
                  0);
        ASSERT_EQ(decode(stream, path(brightness)).status, 0);
        auto plane = readPbm(path(brightness) / (brightness + "-p001-black.pbm"));
        ASSERT_TRUE(plane.has_value());
        auto cut = cutOut(*plane, 1);
        ASSERT_TRUE(cut.has_value());
        EXPECT_EQ(cut->width, plain->width + grow);
        EXPECT_EQ(cut->height, plain->height + grow);
    }
}

// Prints the known page twice with `options` and reads the sheets back.
struct Sheets {
    // Stays −1 until a print has run.
    int status = -1;
    std::string err;
    std::vector<printer_sim::PageReport> pages;
};

TEST_F(PrintEndToEnd, PageFeaturesChosenOnTheCommandLineReachTheSheets) {
    const Picture page = knownPage(false);
    writePbm(path("page.pbm"), page);
    int run = 0;
    auto printTwice = [&](std::vector<std::string> options) {
        // Each call writes its own stream, run1.prn, run2.prn and so on, so the sheets of earlier
        // calls are not overwritten.
        const fs::path stream = path("run" + std::to_string(++run) + ".prn");
        std::vector<std::string> args = {"--paper", "A6", "--brightness", "light", "-o", stream.string()};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(path("page.pbm").string());
        // The same page is given twice, so even-page marking and per-page sheet counts can be
        // seen.
        args.push_back(path("page.pbm").string());
        Sheets sheets;
        const RunResult printed = print(args);
        sheets.status = printed.status;
        sheets.err = printed.err;
        // A failed print gives no pages; callers check status or page counts.
        if (printed.status != 0) return sheets;
        const std::string bytes = readFile(stream);
        // The stream is decoded in process into a runN folder, with "sheet" as the file prefix and
        // 1 as the job number.
        sheets.pages = printer_sim::decodeJob({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                              path("run" + std::to_string(run)), "sheet", 1)
                           .pages;
        return sheets;
    };
    const Sheets plain = printTwice({});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(plain.pages.size(), 2u);
    // Without duplex the second page is not marked even.
    EXPECT_FALSE(plain.pages[1].evenPage);

    // Posters: each page over two or four sheets.
    EXPECT_EQ(printTwice({"--poster", "2"}).pages.size(), 4u);
    EXPECT_EQ(printTwice({"--poster", "4"}).pages.size(), 8u);

    // Two-sided: the second page is marked as an even page.
    const Sheets duplex = printTwice({"--duplex", "long"});
    ASSERT_EQ(duplex.pages.size(), 2u);
    EXPECT_FALSE(duplex.pages[0].evenPage);
    EXPECT_TRUE(duplex.pages[1].evenPage);

    // Toner save and a zoom to half size both leave less toner on the sheet.
    for (const char* option : {"--toner-save", "--zoom"}) {
        SCOPED_TRACE(option);
        std::vector<std::string> args = {option};
        // Only --zoom takes a value; 50 makes the page half size.
        if (std::string(option) == "--zoom") args.push_back("50");
        const Sheets less = printTwice(args);
        ASSERT_EQ(less.pages.size(), 2u);
        // The sheet must still carry toner, or "less" would be met by a blank sheet.
        EXPECT_GT(less.pages[0].blackDots, 0u);
        EXPECT_LT(less.pages[0].blackDots, plain.pages[0].blackDots);
    }

    // Turned by 180 degrees: the sheet shows the page upside down.
    const Sheets turned = printTwice({"--rotate180"});
    ASSERT_EQ(turned.pages.size(), 2u);
    auto plane = readPbm(turned.pages[0].blackFile);
    ASSERT_TRUE(plane.has_value());
    Picture upsideDown(page.width, page.height);
    for (std::uint32_t y = 0; y < page.height; ++y) {
        for (std::uint32_t x = 0; x < page.width; ++x) {
            // Pixel (x, y) goes to (w − 1 − x, h − 1 − y), a turn by 180 degrees; an up-down or
            // left-right mirror alone would not match.
            upsideDown.fill(page.width - 1 - x, page.height - 1 - y, 1, 1, page.at(x, y));
        }
    }
    auto expected = cutOut(upsideDown, 1);
    auto actual = cutOut(*plane, 1);
    ASSERT_TRUE(expected && actual);
    EXPECT_EQ(describeDifference(*expected, *actual), "");
}

TEST_F(PrintEndToEnd, JobCommandsComeFromThePrinterDescriptionAndTheOptions) {
    writePbm(path("page.pbm"), knownPage(false));
    const RunResult printed = print({"--paper", "A6", "--copies", "2", "--duplex", "long", "--collate",
                                     "--band-lines", "512", "-o", path("job.prn").string(), path("page.pbm").string()});
    ASSERT_EQ(printed.status, 0) << printed.err;
    const std::string stream = readFile(path("job.prn"));
    const std::string start =
        "Event=StartOfJob;Resolution=600;MediaSize=A6;MediaType=Plain;Copies=2;Sides=TwoSidedLongEdge;Collate=On;";
    // The job header must match this exact prefix: resolution, paper, type, copies, sides and
    // collation in this order.
    EXPECT_EQ(stream.substr(0, start.size()), start);
    // On failure only the last 40 bytes of the stream are printed, or all of it when it is
    // shorter.
    EXPECT_TRUE(stream.ends_with(";Event=EndOfJob;")) << stream.substr(stream.size() > 40 ? stream.size() - 40 : 0);
}

TEST_F(PrintEndToEnd, NetworkBuildStreamCarriesItsPrefixes) {
    writePbm(path("page.pbm"), knownPage(false));
    for (const char* build : {"net", "usb"}) {
        SCOPED_TRACE(build);
        const bool net = std::string(build) == "net";
        const fs::path file = path(std::string(build) + ".prn");
        const RunResult printed = print({"--build", build, "--paper", "A6", "--band-lines", "512", "-o",
                                         file.string(), path("page.pbm").string()});
        ASSERT_EQ(printed.status, 0) << printed.err;
        const std::string stream = readFile(file);
        // Only the net build starts and ends with NET.-prefixed job events.
        EXPECT_EQ(stream.starts_with("NET.Event=StartOfJob;NET.Resolution=600;"), net);
        EXPECT_EQ(stream.ends_with("NET.Event=EndOfJob;"), net);
        pagestream::ReaderOptions options;
        // Unknown items are skipped and kept, not treated as errors, and pages are not decoded, so
        // only the items' texts are looked at.
        options.skipUnknownItems = true;
        options.decode = false;
        const auto read = pagestream::readPageStream(
            {reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()}, options);
        ASSERT_TRUE(read.ok()) << read.error->describe();
        ASSERT_EQ(read.pages.size(), 1u);
        EXPECT_EQ(read.pages[0].networkPrefix, net);
        for (const auto& item : read.pages[0].items) {
            // Only the compression item and the plane description go without the prefix.
            const bool unprefixed = item.text.starts_with("RasterObject.Compression") ||
                                    item.text.starts_with("RasterObject.Planes");
            // Under the net build every page item carries NET. except the compression and
            // plane-description items; the usb build has no prefixed item at all.
            EXPECT_EQ(item.text.starts_with("NET."), net && !unprefixed) << item.text;
        }
        // Skipped items follow the build's prefix without exception.
        for (const auto& item : read.skipped) EXPECT_EQ(item.text.starts_with("NET."), net) << item.text;
    }
}

TEST_F(PrintEndToEnd, PdfPrintedToAFileAndToThePrinterGivesTheSameSheets) {
    const fs::path pdf = fs::path(KVX_SAMPLES_DIR) / "letter.pdf";
    const RunResult toFile = print({"-o", path("letter.prn").string(), pdf.string()});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    const RunResult decoded = decode(path("letter.prn"), path("from-file"));
    ASSERT_EQ(decoded.status, 0) << decoded.err << decoded.out;

    printer_sim::PrinterSim sim;
    auto sink = std::make_shared<printer_sim::DecodingJobSink>(path("from-printer"));
    sim.setJobSink(sink);
    // Port 0 lets the system choose a free port, which listenTcp returns.
    const auto port = sim.listenTcp(0);
    ASSERT_TRUE(port.has_value());
    RunResult toPrinter;
    {
        printer_sim::SimThread pumping(sim);
        toPrinter = print({"--port", "tcp:127.0.0.1:" + std::to_string(*port), pdf.string()});
    }
    ASSERT_EQ(toPrinter.status, 0) << toPrinter.err;
    const auto reports = sink->reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].ok) << reports[0].error;
    // The printer received as many bytes as the file holds, so both paths sent the same stream.
    EXPECT_EQ(reports[0].bytes, fs::file_size(path("letter.prn")));
    ASSERT_EQ(reports[0].pages.size(), 1u);
    for (const char* plane : {"black.pbm", "red.pbm"}) {
        SCOPED_TRACE(plane);
        const std::string fromFile = readFile(path("from-file") / (std::string("letter-p001-") + plane));
        const std::string fromPrinter = readFile(path("from-printer") / (std::string("job-0001-p001-") + plane));
        ASSERT_FALSE(fromFile.empty());
        // The plane files are compared byte for byte, though the file and printer paths name them
        // differently.
        EXPECT_TRUE(fromFile == fromPrinter);
    }
    // A letter has black text on it.
    EXPECT_GT(reports[0].pages[0].blackDots, 10000u);
}

TEST_F(PrintEndToEnd, PrintingToTheUsbPrinterGivesTheSheetOfTheFile) {
    const Picture page = knownPage(false);
    writePbm(path("page.pbm"), page);
    const std::vector<std::string> options = {"--paper", "A6", "--band-lines", "512", "--brightness", "light"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = options;
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(path("page.pbm").string());
        return args;
    };
    // No printer of ours on the bus yet.
    const RunResult none = print(with({"--port", "usb"}));
    EXPECT_EQ(none.status, 1);
    // The vendor and product shown are those of the hardware id attached below.
    EXPECT_EQ(oneLine(none.err),
              "kvx520 print: no USB printer with vendor 4b56 and product 0520 is connected");

    ASSERT_EQ(print(with({"-o", path("file.prn").string()})).status, 0);
    printer_sim::PrinterSim sim;
    auto sink = std::make_shared<printer_sim::DecodingJobSink>(path("usb-out"));
    sim.setJobSink(sink);
    ASSERT_TRUE(sim.attachUsb("e2e-printer", {"USB\\VID_4B56&PID_0520&REV_0001&MI_00"}));
    RunResult printed;
    {
        printer_sim::SimThread pumping(sim);
        printed = print(with({"--port", "usb"}));
    }
    // Everything written is with the device by now; the printer takes in what it has not read yet.
    for (int i = 0; i < 1000 && sink->reports().empty(); ++i) sim.pump(printer_sim::Millis{0});
    ASSERT_EQ(printed.status, 0) << printed.err;
    const auto reports = sink->reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].ok) << reports[0].error;
    // The USB job is byte for byte the size of the same options printed to a file.
    EXPECT_EQ(reports[0].bytes, fs::file_size(path("file.prn")));
    ASSERT_EQ(reports[0].pages.size(), 1u);
    expectPlaneShows(reports[0].pages[0].blackFile, page, 1);
}

TEST_F(PrintEndToEnd, ThePrinterSimulatorProgramAnswersFromItsScriptAndPrintsJobs) {
    // The script sets the status reply and gives two answers to IdentifyFinger?; the test expects
    // both in one reply.
    std::ofstream(path("printer.script")) << "# a printer out of paper\nstatus 3078,Status,NoPaper\n"
                                             "answer IdentifyFinger? 6176,IdentifyFinger,Anna\n"
                                             "answer IdentifyFinger? 1,Second,Record\n";
    std::string error;
    auto sim = platform::ChildProcess::start({KVX520_PROGRAM, "--root", root_.dir().string(), "printer-sim", "--tcp",
                                              "0", "--out", path("sheets").string(), "--script",
                                              path("printer.script").string()},
                                             &error);
    ASSERT_NE(sim, nullptr) << error;
    // The first line says where it listens.
    std::string said;
    std::vector<std::uint8_t> byte(1);
    // The port is only known from the program's first line, read one byte at a time up to the
    // newline.
    while (said.find('\n') == std::string::npos) {
        auto n = sim->read(byte);
        ASSERT_TRUE(n && *n == 1) << said << sim->errorOutput();
        said.push_back(static_cast<char>(byte[0]));
    }
    const std::string prefix = "listening on 127.0.0.1:";
    ASSERT_TRUE(said.starts_with(prefix)) << said;
    // stoi stops at the newline, so only the port digits are parsed.
    const auto port = static_cast<std::uint16_t>(std::stoi(said.substr(prefix.size())));

    auto link = platform::net::TcpStream::connect("127.0.0.1", port, 5000);
    ASSERT_NE(link, nullptr);
    link->setTimeouts(5000, 5000);
    ASSERT_TRUE(link->send("Status?"));
    std::array<char, 256> reply{};
    auto n = link->receive(reply);
    ASSERT_TRUE(n.has_value());
    // Each answer comes back with a closing ';'.
    EXPECT_EQ(std::string(reply.data(), *n), "3078,Status,NoPaper;");
    // Asked with the NET. prefix, the question still matches the script's IdentifyFinger? answers,
    // and both come back joined.
    ASSERT_TRUE(link->send("NET.IdentifyFinger?"));
    n = link->receive(reply);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(std::string(reply.data(), *n), "6176,IdentifyFinger,Anna;1,Second,Record;");
    link->close();

    writePbm(path("page.pbm"), knownPage(false));
    const RunResult printed = print({"--paper", "A6", "--band-lines", "512", "--port",
                                     "tcp:127.0.0.1:" + std::to_string(port), path("page.pbm").string()});
    EXPECT_EQ(printed.status, 0) << printed.err;
    // The printer reports the job on its output once it has printed it.
    std::string report;
    // Reads until "sheet" appears or the output ends, whichever comes first.
    while (report.find("sheet") == std::string::npos) {
        auto got = sim->read(byte);
        if (!got || *got == 0) break;
        report.push_back(static_cast<char>(byte[0]));
    }
    EXPECT_NE(report.find("job 1: "), std::string::npos) << report;
    EXPECT_TRUE(fs::exists(path("sheets") / "job-0001-p001-sheet.png"));
    EXPECT_NE(readFile(path("sheets") / "jobs.log").find("job 1: "), std::string::npos);
}

TEST_F(PrintEndToEnd, BadInputsGiveOneLineNamingTheFileAndSendNothing) {
    struct Case {
        const char* name;
        const char* file;
        std::string content;  // "" with `create` false: the file is missing
        bool create;
        const char* reason;
    };
    // 100 × 100 at 13 bytes a row ((100 + 7) / 8) is a whole raster, but not an A6 page.
    const std::string wrongSize = "P4\n100 100\n" + std::string(13 * 100, '\0');
    const std::vector<Case> cases = {
        {"missing", "missing.pdf", "", false, "no such file"},
        {"empty", "empty.pdf", "", true, "empty"},
        {"other type", "notes.txt", "just some text\n", true, "not a PDF, PostScript, PBM (P4) or PPM (P6)"},
        {"wrong raster size", "small.pbm", wrongSize, true, "not a page of the job"},
        {"cut-short raster", "short.pbm", "P4\n2480 3496\n" + std::string(100, '\0'), true, "cut short"},
        {"broken pdf", "broken.pdf", "%PDF-1.4\nthis is no pdf at all\n", true, "Ghostscript"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = path(c.file);
        if (c.create) {
            std::ofstream(input, std::ios::binary) << c.content;
        }
        const fs::path out = path("out.prn");
        const RunResult printed = print({"--paper", "A6", "-o", out.string(), input.string()});
        EXPECT_EQ(printed.status, 1);
        // The first newline must be the last character, so the message is exactly one line.
        EXPECT_EQ(printed.err.find('\n'), printed.err.size() - 1) << printed.err;
        EXPECT_NE(printed.err.find(input.string()), std::string::npos) << printed.err;
        EXPECT_NE(printed.err.find(c.reason), std::string::npos) << printed.err;
        EXPECT_FALSE(fs::exists(out));
        // A failed job must not leave a half-written .part file behind.
        for (const auto& entry : fs::directory_iterator(root_.dir())) {
            EXPECT_NE(entry.path().extension(), ".part") << "a half-written output was left: " << entry.path();
        }
    }
}

TEST_F(PrintEndToEnd, UsageErrorsExitWithTwoAndWriteNothing) {
    writePbm(path("page.pbm"), knownPage(false));
    const std::string out = path("out.prn").string();
    const std::string page = path("page.pbm").string();
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"-o", out, "--port", "usb", page}, "give at most one output"},
        {{"--printer", "Duorexa", "-o", out, page}, "give at most one output"},
        {{"-o", out}, "no input files"},
        {{"--dpi", "400", "-o", out, page}, "--dpi takes 300, 600 or 1200"},
        {{"--port", "tcp:printer.example", page}, "dotted IPv4 address"},
        {{"--port", "tcp:127.0.0.1:70000", page}, "bad port"},
        {{"--paper", "A9", "-o", out, page}, "unknown paper 'A9'"},
        {{"--copies", "0", "-o", out, page}, "--copies takes 1 to 999"},
        {{"--band-lines", "64", "--no-banding", "-o", out, page}, "exclude each other"},
        {{"--frobnicate", "-o", out, page}, "unknown option '--frobnicate'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult printed = print(c.args);
        // Usage errors exit with 2, unlike input and printer failures, which exit with 1.
        EXPECT_EQ(printed.status, 2);
        EXPECT_NE(printed.err.find(c.message), std::string::npos) << printed.err;
        EXPECT_FALSE(fs::exists(out));
    }
    // Without an output the job is for the default printer, and this machine has none.
    const RunResult noPrinter = print({page});
    EXPECT_EQ(noPrinter.status, 1);
    EXPECT_NE(noPrinter.err.find("no printer named and no default printer set"), std::string::npos) << noPrinter.err;
    // Every option is documented with its default.
    const RunResult help = print({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--build", "--printer NAME", "-o FILE", "--port", "--color", "--dpi", "--paper", "--landscape",
                               "--copies", "--collate", "--duplex", "--toner-save", "--rotate180", "--brightness",
                               "--contrast", "--scanned", "--color-rule", "--zoom PERCENT", "--zoom-paper",
                               "--zoom-to", "--center", "--poster", "--watermark", "--band-lines", "--no-banding",
                               "--name"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
}

TEST_F(PrintEndToEnd, UnreadableInputIsRefused) {
    const fs::path input = path("locked.pbm");
    writePbm(input, knownPage(false));
    fs::permissions(input, fs::perms::none);
    // When the file is still readable, as for a superuser, the test cannot see the refusal and is
    // skipped.
    if (std::ifstream(input).good()) GTEST_SKIP() << "this user reads files whatever their permissions";
    const RunResult printed = print({"--paper", "A6", "-o", path("out.prn").string(), input.string()});
    EXPECT_EQ(printed.status, 1);
    EXPECT_EQ(oneLine(printed.err), "kvx520 print: " + input.string() + ": cannot be read (permission denied?)");
    EXPECT_FALSE(fs::exists(path("out.prn")));
}

TEST_F(PrintEndToEnd, ABadInputSendsNothingToThePrinter) {
    writePbm(path("good.pbm"), knownPage(false));
    std::ofstream(path("bad.txt")) << "not a document\n";
    printer_sim::PrinterSim sim;
    auto sink = std::make_shared<printer_sim::DecodingJobSink>(path("sheets"));
    sim.setJobSink(sink);
    const auto port = sim.listenTcp(0);
    ASSERT_TRUE(port.has_value());
    RunResult printed;
    {
        // The good page comes first, so this shows that nothing is sent before every input has
        // been read.
        printer_sim::SimThread pumping(sim);
        // The good page comes first: the job fails as a whole all the same.
        printed = print({"--paper", "A6", "--port", "tcp:127.0.0.1:" + std::to_string(*port),
                         path("good.pbm").string(), path("bad.txt").string()});
    }
    EXPECT_EQ(printed.status, 1);
    EXPECT_NE(printed.err.find("bad.txt"), std::string::npos);
    EXPECT_TRUE(sink->reports().empty());
    // Not even a command reached the printer.
    EXPECT_TRUE(sim.receivedCommands().empty());
}

TEST_F(PrintEndToEnd, APrinterThatClosesTheConnectionMidJobMakesPrintFail) {
    writePbm(path("page.pbm"), knownPage(false));
    auto listener = platform::net::TcpListener::listenLoopback(0);
    ASSERT_NE(listener, nullptr);
    // Both atomics are shared with the printer thread; `taken` counts what it received before the
    // drop.
    std::atomic<std::size_t> taken{0};
    std::atomic<bool> stop{false};
    std::thread printer([&] {
        // Takes the first 100 bytes of the job and drops the connection.
        while (!stop) {
            // Accept is polled every 5 ms until a connection arrives or `stop` is set, so the
            // thread also ends if print never connects.
            if (auto stream = listener->accept()) {
                stream->setTimeouts(5000, 5000);
                std::array<char, 100> bytes{};
                if (auto n = stream->receive(bytes)) taken += *n;
                stream->close();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const RunResult printed = print({"--paper", "A6", "--band-lines", "512", "--port",
                                     "tcp:127.0.0.1:" + std::to_string(listener->port()), path("page.pbm").string()});
    // `stop` is set only after print returns, so the thread can still take a late connection while
    // print runs.
    stop = true;
    printer.join();
    // Some bytes arrived, so the connection was dropped mid-job rather than refused.
    EXPECT_GT(taken.load(), 0u);
    EXPECT_EQ(printed.status, 1);
    EXPECT_NE(printed.err.find("dropped the connection"), std::string::npos) << printed.err;
}

TEST_F(PrintEndToEnd, APrinterThatRefusesTheConnectionMakesPrintFail) {
    writePbm(path("page.pbm"), knownPage(false));
    std::uint16_t port = 0;
    {
        auto listener = platform::net::TcpListener::listenLoopback(0);
        ASSERT_NE(listener, nullptr);
        // The port is read before the listener closes at the end of the block, which leaves a port
        // that no one listens on.
        port = listener->port();
    }  // closed again: nobody listens there now
    const RunResult printed = print({"--paper", "A6", "--port", "tcp:127.0.0.1:" + std::to_string(port),
                                     path("page.pbm").string()});
    EXPECT_EQ(printed.status, 1);
    EXPECT_EQ(oneLine(printed.err),
              "kvx520 print: printer 127.0.0.1:" + std::to_string(port) + " refused the connection or did not answer");
}

}  // namespace
}  // namespace kvx::e2e
