// Printing preferences end to end: the kvx520 program installs a printer, opens its
// printing preferences with a script of clicks and typing, stores them as the printer's
// default settings, and prints by the printer's name; the printer side's sheets show the
// turn, the zoom and the darkening that were chosen.
#include <gtest/gtest.h>

#include <cstring>
#include <cmath>
#include <fstream>

#include "common/oemdev_layout.h"
#include "e2e/e2e_support.h"
#include "platform/gdi/devmode.h"
#include "platform/spooler/spooler.h"
#include "support/temp_machine_root.h"

namespace kvx::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 4960;   // A4 at 600 dpi
constexpr std::uint32_t kHeight = 7015;

// A solid block near the top left corner and thin lines in the middle of the page.
Picture testPage() {
    Picture page(kWidth, kHeight);
    page.fill(200, 200, 800, 400, 1);
    for (std::uint32_t y = 3000; y < 3400; y += 8) page.fill(2000, y, 1000, 1, 1);
    return page;
}

struct Extent {
    std::uint32_t x0 = ~0u, y0 = ~0u, x1 = 0, y1 = 0;
    std::size_t dots = 0;
};

// Black dots inside [x, x + w) x [y, y + h) of a plane and the box they fill.
Extent extentIn(const Picture& plane, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    Extent e;
    for (std::uint32_t row = y; row < std::min(y + h, plane.height); ++row) {
        for (std::uint32_t col = x; col < std::min(x + w, plane.width); ++col) {
            if (plane.at(col, row) == 0) continue;
            ++e.dots;
            e.x0 = std::min(e.x0, col);
            e.y0 = std::min(e.y0, row);
            e.x1 = std::max(e.x1, col + 1);
            e.y1 = std::max(e.y1, row + 1);
        }
    }
    return e;
}

class PreferencesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_.host("C:\\jobs"));
        writePbm(path("page.pbm"), testPage());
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

    std::vector<std::uint8_t> storedDevMode() {
        auto printer = platform::spooler::openPrinter("Duorexa");
        EXPECT_TRUE(printer);
        if (!printer) return {};
        return platform::spooler::getDefaultDevMode(printer->handle()).value_or(std::vector<std::uint8_t>{});
    }

    // Prints the test page by the printer's name and reads back the black plane of its sheet.
    Picture printedPlane(const std::string& tag) {
        const RunResult printed = kvx({"print", "--printer", "Duorexa", path("page.pbm").string()});
        EXPECT_EQ(printed.status, 0) << printed.err;
        const fs::path out = path("decoded-" + tag);
        const RunResult decoded = kvx({"decode", root_.host("C:\\jobs\\out.prn").string(), "--out", out.string()});
        EXPECT_EQ(decoded.status, 0) << decoded.err;
        auto plane = readPbm(out / "out-p001-black.pbm");
        EXPECT_TRUE(plane.has_value());
        return plane ? *plane : Picture(1, 1);
    }

    test::TempMachineRoot root_;
};

TEST_F(PreferencesEndToEnd, ChosenSettingsAreStoredAndPrintedByPrinterName) {
    const RunResult chosen = preferences(
        "# the tree\n"
        "choose 明亮度 = Dark\n"
        "choose 旋转180度 = On\n"
        "# the other-options page\n"
        "page 其他设置\n"
        "click 1558\n"
        "click 1133\n"
        "type 1137 80\n"
        "click 1143\n"
        "click 1553\n"
        "type 1556 2.5\n"
        "ok\n");
    ASSERT_EQ(chosen.status, 0) << chosen.err;

    const auto stored = storedDevMode();
    ASSERT_EQ(stored.size(), sizeof(platform::DEVMODEW) + sizeof(OEMDEV));
    OEMDEV record;
    std::memcpy(&record, stored.data() + sizeof(platform::DEVMODEW), sizeof record);
    EXPECT_EQ(record.Brightness, 2);
    EXPECT_EQ(record.Rotate180, 1);
    EXPECT_EQ(record.ChangeStyle, 1);
    EXPECT_EQ(record.ZoomOptions, 1);
    EXPECT_EQ(record.ZoomRatio, 80);
    EXPECT_EQ(record.ZoomLocation, 1);
    EXPECT_EQ(record.ContrastOn, 1);
    EXPECT_EQ(std::u16string(record.ContrastValue), u"2.5");

    const Picture dark = printedPlane("dark");
    // Turned: nothing is left in the top left quarter, where the block was drawn; it is in
    // the bottom right quarter, zoomed to 80 %.
    EXPECT_EQ(extentIn(dark, 0, 0, kWidth / 2, kHeight / 2).dots, 0u);
    const Extent block = extentIn(dark, kWidth / 2, kHeight * 3 / 4, kWidth / 2, kHeight / 4);
    ASSERT_GT(block.dots, 0u);
    EXPECT_NEAR(block.x1 - block.x0, 640.0, 12.0);
    EXPECT_NEAR(block.y1 - block.y0, 320.0, 12.0);
    const Extent lines = extentIn(dark, 0, kHeight / 3, kWidth, kHeight / 3);
    ASSERT_GT(lines.dots, 0u);
    EXPECT_NEAR(lines.x1 - lines.x0, 800.0, 12.0);

    // The same settings with the light level: the same places, less toner.
    const RunResult lighter = preferences("choose 明亮度 = Light\nok\n");
    ASSERT_EQ(lighter.status, 0) << lighter.err;
    const Picture light = printedPlane("light");
    const Extent lightBlock = extentIn(light, kWidth / 2, kHeight * 3 / 4, kWidth / 2, kHeight / 4);
    EXPECT_NEAR(lightBlock.x0, block.x0, 4.0);
    EXPECT_NEAR(lightBlock.y0, block.y0, 4.0);
    const Extent lightLines = extentIn(light, 0, kHeight / 3, kWidth, kHeight / 3);
    EXPECT_GT(lines.dots, lightLines.dots);
    EXPECT_GT(block.dots, lightBlock.dots);

    // Upper left instead of centred: the zoomed page moves by half of what it leaves free,
    // a tenth of the printable width (4724 dots at 600 dpi).
    const RunResult upperLeft = preferences("page 其他设置\nclick 1142\nok\n");
    ASSERT_EQ(upperLeft.status, 0) << upperLeft.err;
    const Picture moved = printedPlane("upper-left");
    const Extent movedLines = extentIn(moved, 0, kHeight / 3, kWidth, kHeight / 3);
    ASSERT_GT(movedLines.dots, 0u);
    EXPECT_NEAR(std::abs(static_cast<double>(movedLines.x0) - lightLines.x0), 472.0, 60.0);
}

TEST_F(PreferencesEndToEnd, CancelStoresNothing) {
    ASSERT_EQ(preferences("choose 旋转180度 = On\nok\n").status, 0);
    const auto before = storedDevMode();
    ASSERT_FALSE(before.empty());
    const RunResult cancelled = preferences("choose 旋转180度 = Off\nchoose 明亮度 = Light\ncancel\n");
    EXPECT_EQ(cancelled.status, 0) << cancelled.err;
    EXPECT_EQ(storedDevMode(), before);
    // A script that fails half way stores nothing either.
    const RunResult failed = preferences("choose 旋转180度 = Off\nchoose 明亮度 = Darkest\nok\n");
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("line 2: item '明亮度' has no value 'Darkest'"), std::string::npos) << failed.err;
    EXPECT_EQ(storedDevMode(), before);
}

// A script that is not a script file is refused before the sheet opens, with its name and
// why, and nothing is stored: a folder, a device that never ends, a file past the limits.
TEST_F(PreferencesEndToEnd, AScriptThatIsNoScriptFileIsRefusedNamingWhy) {
    ASSERT_EQ(preferences("choose 旋转180度 = On\nok\n").status, 0);
    const auto before = storedDevMode();
    ASSERT_FALSE(before.empty());
    fs::create_directories(path("scripts"));
    std::ofstream(path("long-line.txt"), std::ios::binary) << "choose 旋转180度 = Off\n# " << std::string(5000, 'x')
                                                            << "\nok\n";
    {
        std::ofstream large(path("large.txt"), std::ios::binary);
        large << "choose 旋转180度 = Off\n";
        for (int i = 0; i < 40000; ++i) large << "# a comment line of a script that has grown too large\n";
        large << "ok\n";
    }
    struct Case {
        std::string script;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {path("scripts").string(), "is a folder, not a script file"},
        {"/dev/zero", "line 1 is longer than 4096 bytes"},
        {path("long-line.txt").string(), "line 2 is longer than 4096 bytes"},
        {path("large.txt").string(), "is larger than 1048576 bytes"},
        {path("missing.txt").string(), "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const RunResult refused = kvx({"preferences", "--printer", "Duorexa", "--headless", c.script});
        EXPECT_EQ(refused.status, 1) << refused.err;
        EXPECT_NE(refused.err.find("kvx520 preferences: cannot read the script " + c.script + ": " + c.reason),
                  std::string::npos)
            << refused.err;
        EXPECT_EQ(refused.err.find("cancelled"), std::string::npos) << refused.err;
        EXPECT_EQ(storedDevMode(), before);
    }
}

TEST_F(PreferencesEndToEnd, PropertiesOpenTheDeviceSheet) {
    const RunResult shown = kvx({"properties", "--printer", "Duorexa", "--headless", "/dev/null"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(storedDevMode().empty());  // the script ended without OK
    std::ofstream(path("about.txt")) << "page 关于\nok\n";
    const RunResult ok = kvx({"properties", "--printer", "Duorexa", "--headless", path("about.txt").string()});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_FALSE(storedDevMode().empty());
    const RunResult unknown = kvx({"preferences", "--printer", "Nobody", "--headless", "/dev/null"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("no printer named 'Nobody' is installed"), std::string::npos);
}

// Apply comes on with a change a person makes, and only then: bringing tabs to the front (which
// creates and fills their pages) changes nothing.
TEST_F(PreferencesEndToEnd, ApplyWaitsForARealChange) {
    struct Case {
        const char* command;
        const char* script;
        bool applies;
    };
    const Case cases[] = {
        {"preferences", "page 其他设置\npage 0\npage 其他设置\napply\n", false},
        {"preferences", "page 其他设置\npage 0\napply\n", false},
        {"properties", "page 关于\npage 0\npage 关于\napply\n", false},
        {"preferences", "page 其他设置\nclick 1133\npage 0\napply\n", true},
        {"preferences", "page 其他设置\nclick 1133\ntype 1137 90\napply\n", true},
        {"preferences", "choose 明亮度 = Dark\npage 其他设置\napply\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Cancelled: every case starts from the same stored settings.
        std::ofstream(path("apply.txt"), std::ios::binary) << c.script << "cancel\n";
        const RunResult run = kvx({c.command, "--printer", "Duorexa", "--headless", path("apply.txt").string()});
        if (c.applies) {
            EXPECT_EQ(run.status, 0) << run.err;
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find("Apply is not enabled"), std::string::npos) << run.err;
        }
    }
}

}  // namespace
}  // namespace kvx::e2e
