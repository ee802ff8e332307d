// Same page, same place: a paper-sized raster with registration marks printed through the
// colour banded path, the monochrome whole-page path and the monochrome banded path of both
// builds. Every decoded sheet must show the marks at the same places, and there where the
// printer description's offset of the printable area on the paper puts them. The pages are
// printed light (no darkening), so the marks keep their exact shape.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/temp_machine_root.h"

namespace kvx::e2e {
namespace {

namespace fs = std::filesystem;

struct Paper {
    const char* name;
    int width, length;          // 0.1 mm
    int originX, originY;       // the description's printable origin, 1200 dpi dots
    int printWidth, printHeight;  // the paper table's printable size, 1200 dpi dots
};
constexpr Paper kPapers[] = {
    {"A4", 2100, 2970, 0, 4, 9920, 14016},
    {"A5", 1480, 2100, 8, 0, 6976, 9920},
    {"B5", 1820, 2570, 8, 20, 8576, 12096},
    {"Letter", 2159, 2794, 12, 8, 10176, 13184},
};

struct Mark {
    std::uint32_t x, y, size;  // a square on the paper
};

// Marks inside the printable area: the four corners, the centre, and single dots on both
// sides of byte boundaries.
std::vector<Mark> marksFor(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) {
    std::vector<Mark> marks = {
        {x0 + 20, y0 + 20, 6}, {x0 + w - 26, y0 + 20, 6}, {x0 + 20, y0 + h - 26, 6}, {x0 + w - 26, y0 + h - 26, 6},
        {x0 + w / 2, y0 + h / 2, 10},
    };
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::uint32_t byteEdge = (x0 + 200 + 64 * k) / 8 * 8;
        marks.push_back({byteEdge - 1, y0 + 100 + 40 * k, 1});  // last pixel of a byte
        marks.push_back({byteEdge, y0 + 120 + 40 * k, 1});      // first pixel of the next
    }
    return marks;
}

class Registration : public ::testing::Test {
protected:
    fs::path path(const std::string& name) const { return root_.dir() / name; }
    test::TempMachineRoot root_;
};

TEST_F(Registration, MarksLandWhereThePaperOffsetPutsThemOnEveryPath) {
    struct PathCase {
        const char* name;
        std::vector<std::string> options;
        bool colour;
    };
    const PathCase paths[] = {
        {"colour-banded", {"--color"}, true},
        {"mono-whole", {"--mono"}, false},
        {"mono-banded", {"--mono", "--band-lines", "512"}, false},
    };
    for (const Paper& paper : kPapers) {
        for (const int dpi : {300, 600}) {
            const int step = 1200 / dpi;
            const auto width = static_cast<std::uint32_t>(paper.width * dpi / 254);
            const auto height = static_cast<std::uint32_t>(paper.length * dpi / 254);
            const auto offX = static_cast<std::uint32_t>(paper.originX / step);
            const auto offY = static_cast<std::uint32_t>(paper.originY / step);
            const auto printWidth = static_cast<std::uint32_t>(paper.printWidth / step);
            const auto marks = marksFor(offX, offY, printWidth, static_cast<std::uint32_t>(paper.printHeight / step));
            // The printer lays each line from the last pixel of its coded width (whole 32-bit
            // words): a printable width that is not whole words starts that many pixels in.
            const std::uint32_t pad = (printWidth + 31) / 32 * 32 - printWidth;
            Picture page(width, height);
            for (const Mark& m : marks) page.fill(m.x, m.y, m.size, m.size, 1);
            const std::string stem = std::string(paper.name) + "-" + std::to_string(dpi);
            writePbm(path(stem + ".pbm"), page);
            writePpm(path(stem + ".ppm"), page);
            for (const char* build : {"usb", "net"}) {
                for (const PathCase& p : paths) {
                    SCOPED_TRACE(stem + " " + build + " " + p.name);
                    const std::string name = stem + "-" + build + "-" + p.name;
                    std::vector<std::string> args = {"--root", root_.dir().string(), "print", "--build", build,
                                                     "--paper", paper.name, "--dpi", std::to_string(dpi),
                                                     "--brightness", "light", "-o", path(name + ".prn").string()};
                    args.insert(args.end(), p.options.begin(), p.options.end());
                    args.push_back(path(stem + (p.colour ? ".ppm" : ".pbm")).string());
                    const RunResult printed = runKvx520(args);
                    ASSERT_EQ(printed.status, 0) << printed.err;
                    const RunResult decoded = runKvx520({"--root", root_.dir().string(), "decode",
                                                         path(name + ".prn").string(), "--out",
                                                         path(name).string()});
                    ASSERT_EQ(decoded.status, 0) << decoded.err << decoded.out;
                    const auto sheet = readPbm(path(name) / (name + "-p001-black.pbm"));
                    ASSERT_TRUE(sheet.has_value());
                    // Every mark pixel black at its place on the sheet, and nothing else.
                    std::size_t markPixels = 0;
                    for (const Mark& m : marks) {
                        for (std::uint32_t y = m.y; y < m.y + m.size; ++y) {
                            for (std::uint32_t x = m.x; x < m.x + m.size; ++x) {
                                ++markPixels;
                                const std::uint32_t sx = x - offX + pad;
                                const std::uint32_t sy = y - offY;
                                ASSERT_TRUE(sx < sheet->width && sy < sheet->height && sheet->at(sx, sy) == 1)
                                    << "paper pixel (" << x << ", " << y << ") not at sheet (" << sx << ", " << sy
                                    << "); sheet " << sheet->width << "x" << sheet->height;
                            }
                        }
                    }
                    std::size_t black = 0;
                    for (const auto v : sheet->pixels) black += v == 1 ? 1 : 0;
                    EXPECT_EQ(black, markPixels);
                }
            }
        }
    }
}

}  // namespace
}  // namespace kvx::e2e
