// The watermark end to end: the kvx520 program installs a printer, its printing preferences
// switch the watermark on and edit it in the watermark editor (headless, by script), and a
// two-page job of blank pages printed by the printer's name comes out with the watermark on
// the decoded sheets, turned as edited, in the middle of A4, A5 and Letter sheets: on both
// pages, or on the first only.
#include <gtest/gtest.h>

#include <fstream>

#include "common/shared_state.h"
#include "e2e/e2e_support.h"
#include "support/ink_shape.h"
#include "support/temp_machine_root.h"

namespace kvx::e2e {
namespace {

namespace fs = std::filesystem;

// Blank pages of each paper's printable size at 600 dpi.
struct Paper {
    const char* name;
    std::uint32_t width, height;
};
constexpr Paper kA4{"A4", 4960, 7008};
constexpr Paper kPapers[] = {kA4, {"A5", 3488, 4960}, {"Letter", 5088, 6592}};

class WatermarkEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_.host("C:\\jobs"));
        fs::create_directories(root_.host(state::programFolder()));
        for (const Paper& paper : kPapers) writePbm(path(blankName(paper)), Picture(paper.width, paper.height));
        const RunResult added = kvx({"printer", "add", "Duorexa", "--port", "file:C:\\jobs\\out.prn"});
        ASSERT_EQ(added.status, 0) << added.err;
    }

    fs::path path(const std::string& name) const { return root_.dir() / name; }
    static std::string blankName(const Paper& paper) { return std::string("blank-") + paper.name + ".pbm"; }

    RunResult kvx(std::vector<std::string> args) {
        args.insert(args.begin(), {"--root", root_.dir().string()});
        return runKvx520(args);
    }

    RunResult preferences(const std::string& script) {
        std::ofstream(path("script.txt"), std::ios::binary) << script;
        return kvx({"preferences", "--printer", "Duorexa", "--headless", path("script.txt").string()});
    }

    // Prints two blank pages by the printer's name; the black planes of both sheets.
    std::vector<Picture> printTwoPages(const Paper& paper, const std::string& tag) {
        const std::string blank = path(blankName(paper)).string();
        const RunResult printed = kvx({"print", "--printer", "Duorexa", "--paper", paper.name, blank, blank});
        EXPECT_EQ(printed.status, 0) << printed.err;
        const fs::path out = path("decoded-" + tag);
        const RunResult decoded = kvx({"decode", root_.host("C:\\jobs\\out.prn").string(), "--out", out.string()});
        EXPECT_EQ(decoded.status, 0) << decoded.err;
        std::vector<Picture> planes;
        for (const char* page : {"out-p001-black.pbm", "out-p002-black.pbm"}) {
            auto plane = readPbm(out / page);
            EXPECT_TRUE(plane.has_value()) << page;
            planes.push_back(plane ? *plane : Picture(1, 1));
        }
        return planes;
    }

    static test::InkShape inkOf(const Picture& plane) {
        return test::measureInk(static_cast<int>(plane.width), static_cast<int>(plane.height),
                                [&](int x, int y) { return plane.at(x, y) != 0 ? 1.0 : 0.0; });
    }

    test::TempMachineRoot root_;
};

const char* kEdit =
    "page 其他设置\n"
    "click 1157\n"
    "dialog 129\n"
    "type 1297 机密 Draft\n"
    "type 1302 96\n"
    "type 1324 30\n"
    "click 1312\n"
    "%s"
    "click 1\n"
    "end\n"
    "click 1158\n"
    "ok\n";

std::string editScript(bool firstOnly) {
    char script[512];
    std::snprintf(script, sizeof script, kEdit, firstOnly ? "click 1295\n" : "");
    return script;
}

TEST_F(WatermarkEndToEnd, EveryPageOrTheFirstOnlyCarriesTheEditedWatermark) {
    const RunResult edited = preferences(editScript(false));
    ASSERT_EQ(edited.status, 0) << edited.err;
    std::size_t inkOnA4 = 0;
    for (const Paper& paper : kPapers) {
        SCOPED_TRACE(paper.name);
        const std::vector<Picture> both = printTwoPages(paper, std::string("both-") + paper.name);
        ASSERT_EQ(both[0].width, paper.width);
        ASSERT_EQ(both[0].height, paper.height);
        const test::InkShape first = inkOf(both[0]), second = inkOf(both[1]);
        ASSERT_GT(first.count, 5000);
        EXPECT_EQ(second.count, first.count);
        // One line of text, rising by the edited 30 degrees, about the middle of the sheet.
        EXPECT_NEAR(first.axisDegrees, 30, 4);
        EXPECT_GT(first.elongation, 3);
        EXPECT_NEAR(first.centreX, paper.width / 2.0, paper.width * 0.1);
        EXPECT_NEAR(first.centreY, paper.height / 2.0, paper.height * 0.1);
        if (&paper == &kPapers[0]) inkOnA4 = static_cast<std::size_t>(first.count);
    }

    const RunResult firstOnly = preferences("page 其他设置\ndialog 129\nclick 1295\nclick 1\nend\nclick 1158\nok\n");
    ASSERT_EQ(firstOnly.status, 0) << firstOnly.err;
    const std::vector<Picture> once = printTwoPages(kA4, "first-only");
    EXPECT_EQ(static_cast<std::size_t>(inkOf(once[0]).count), inkOnA4);
    EXPECT_EQ(inkOf(once[1]).count, 0);
}

TEST_F(WatermarkEndToEnd, ScriptErrorsInsideTheEditorAreReported) {
    const RunResult refused = preferences("page 其他设置\nclick 1157\ndialog 129\nclick 4242\nend\nclick 1158\nok\n");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("control 4242"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace kvx::e2e
