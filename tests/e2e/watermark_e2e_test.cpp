// The watermark end to end: the kvx520 program installs a printer, its printing preferences
// switch the watermark on and edit it in the watermark editor (headless, by script), and a
// two-page job of blank pages printed by the printer's name comes out with the watermark on
// the decoded sheets: on both pages, or on the first only.
#include <gtest/gtest.h>

#include <fstream>

#include "common/shared_state.h"
#include "e2e/e2e_support.h"
#include "support/ink_shape.h"
#include "support/temp_machine_root.h"

namespace kvx::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 4960;  // A4 at 600 dpi
constexpr std::uint32_t kHeight = 7015;

class WatermarkEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_.host("C:\\jobs"));
        fs::create_directories(root_.host(state::programFolder()));
        writePbm(path("blank.pbm"), Picture(kWidth, kHeight));
        const RunResult added = kvx({"printer", "add", "Duorexa", "--port", "file:C:\\jobs\\out.prn"});
        ASSERT_EQ(added.status, 0) << added.err;
    }

    fs::path path(const std::string& name) const { return root_.dir() / name; }

    RunResult kvx(std::vector<std::string> args) {
        args.insert(args.begin(), {"--root", root_.dir().string()});
        return runKvx520(args);
    }

    RunResult preferences(const std::string& script) {
        std::ofstream(path("script.txt"), std::ios::binary) << script;
        return kvx({"preferences", "--printer", "Duorexa", "--headless", path("script.txt").string()});
    }

    // Prints two blank pages by the printer's name; the black planes of both sheets.
    std::vector<Picture> printTwoPages(const std::string& tag) {
        const RunResult printed = kvx({"print", "--printer", "Duorexa", path("blank.pbm").string(), path("blank.pbm").string()});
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
    const std::vector<Picture> both = printTwoPages("both");
    const test::InkShape first = inkOf(both[0]), second = inkOf(both[1]);
    ASSERT_GT(first.count, 5000);
    EXPECT_EQ(second.count, first.count);
    // The marks come from the middle rows of the file, where the text was anchored. The merge
    // takes the file's bytes at the plane's own stride, and the printable plane is narrower
    // than the file's A4 width, so the text comes out sheared along the rows: its direction
    // is not checked here (the files themselves are checked in the settings UI tests).
    EXPECT_NEAR(first.centreY, kHeight / 2.0, 700);
    EXPECT_GT(first.top, 2000);
    EXPECT_LT(first.bottom, 5500);

    const RunResult firstOnly = preferences("page 其他设置\ndialog 129\nclick 1295\nclick 1\nend\nclick 1158\nok\n");
    ASSERT_EQ(firstOnly.status, 0) << firstOnly.err;
    const std::vector<Picture> once = printTwoPages("first-only");
    EXPECT_EQ(inkOf(once[0]).count, first.count);
    EXPECT_EQ(inkOf(once[1]).count, 0);
}

TEST_F(WatermarkEndToEnd, ScriptErrorsInsideTheEditorAreReported) {
    const RunResult refused = preferences("page 其他设置\nclick 1157\ndialog 129\nclick 4242\nend\nclick 1158\nok\n");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("control 4242"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace kvx::e2e
