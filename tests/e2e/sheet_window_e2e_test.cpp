// What the sheets' windows show, end to end: the kvx520 program opens an installed printer's
// sheets, a headless script works them as a person would and has them drawn as the window
// draws them ("screenshot FILE"), and the test looks at the PNG files and at the settings
// stored: the About page's picture, the font dialog of the watermark editor and the face,
// size, style and colour chosen in it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "common/oemdev_layout.h"
#include "common/shared_state.h"
#include "e2e/e2e_support.h"
#include "platform/gdi/devmode.h"
#include "platform/spooler/spooler.h"
#include "support/temp_machine_root.h"

#include <QColor>
#include <QImage>

namespace kvx::e2e {
namespace {

namespace fs = std::filesystem;

fs::path screenshotDir() {
    fs::create_directories(KVX_SCREENSHOT_DIR);
    return KVX_SCREENSHOT_DIR;
}

class SheetWindowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_.host(state::programFolder()));
        const RunResult added = kvx({"printer", "add", "Duorexa", "--port", "file:C:\\jobs\\out.prn"});
        ASSERT_EQ(added.status, 0) << added.err;
    }

    RunResult kvx(std::vector<std::string> args) {
        args.insert(args.begin(), {"--root", root_.dir().string()});
        return runKvx520(args);
    }

    RunResult sheet(const std::string& command, const std::string& script) {
        const fs::path file = root_.dir() / "script.txt";
        std::ofstream(file, std::ios::binary) << script;
        return kvx({command, "--printer", "Duorexa", "--headless", file.string()});
    }

    OEMDEV storedRecord() {
        OEMDEV record{};
        auto printer = platform::spooler::openPrinter("Duorexa");
        EXPECT_TRUE(printer);
        if (!printer) return record;
        const auto stored = platform::spooler::getDefaultDevMode(printer->handle()).value_or(std::vector<std::uint8_t>{});
        EXPECT_EQ(stored.size(), sizeof(platform::DEVMODEW) + sizeof(OEMDEV));
        if (stored.size() == sizeof(platform::DEVMODEW) + sizeof(OEMDEV)) {
            std::memcpy(&record, stored.data() + sizeof(platform::DEVMODEW), sizeof record);
        }
        return record;
    }

    test::TempMachineRoot root_;
};

// Pixels of `image` that `match` accepts.
template <typename Match>
int countPixels(const QImage& image, Match match) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) count += match(image.pixelColor(x, y)) ? 1 : 0;
    }
    return count;
}

// The driver's picture is a printer on a blue tile: blue where the empty box was white.
TEST_F(SheetWindowEndToEnd, AboutPageShowsTheDriversPicture) {
    const fs::path about = screenshotDir() / "e2e_about_page.png";
    fs::remove(about);
    const RunResult shown = sheet("properties", "page 关于\nscreenshot " + about.string() + "\ncancel\n");
    ASSERT_EQ(shown.status, 0) << shown.err;
    const QImage image(QString::fromStdString(about.string()));
    ASSERT_FALSE(image.isNull()) << about;
    const int tile = countPixels(image, [](const QColor& c) {
        return c.blue() >= 0x40 && c.blue() > c.green() + 0x18 && c.green() > c.red() && c.red() < 0x30;
    });
    // The control is 30 x 30 dialog units (45 x 49 pixels); the tile fills most of it.
    EXPECT_GT(tile, 45 * 49 / 3) << about;
    const int redBar = countPixels(image, [](const QColor& c) { return c.red() > 0xB0 && c.green() < 0x50 && c.blue() < 0x50; });
    EXPECT_GT(redBar, 4) << about;
}

// The watermark editor's "&字体设置" opens our Chinese font dialog; what is picked in it is
// stored with the Windows face name unchanged, and OK without a change keeps "Arial".
TEST_F(SheetWindowEndToEnd, FontDialogChoosesFaceSizeStyleAndColour) {
    const fs::path dialog = screenshotDir() / "e2e_font_dialog.png";
    fs::remove(dialog);
    const RunResult unchanged = sheet("preferences",
                                      "page 其他设置\nclick 1157\n"
                                      "dialog 1543\nclick 1\nend\n"
                                      "dialog 129\nclick 1300\nclick 1\nend\n"
                                      "click 1158\nok\n");
    ASSERT_EQ(unchanged.status, 0) << unchanged.err;
    OEMDEV record = storedRecord();
    EXPECT_EQ(std::u16string(record.WaterMark.fontname), u"Arial");
    EXPECT_EQ(record.WaterMark.fontsize, 72);
    EXPECT_EQ(record.WaterMark.fontcolor, 0x808080u);

    const RunResult chosen = sheet("preferences",
                                   "page 其他设置\n"
                                   "dialog 1543\n"
                                   "type 1152 宋体\n"
                                   "select 1137 2\n"  // 粗体
                                   "type 1154 48\n"
                                   "click 1041\n"     // 下划线
                                   "select 1139 9\n"  // 红色
                                   "screenshot " + dialog.string() + "\n"
                                   "click 1\n"
                                   "end\n"
                                   "dialog 129\nclick 1300\nclick 1\nend\n"
                                   "click 1158\nok\n");
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    record = storedRecord();
    EXPECT_EQ(std::u16string(record.WaterMark.fontname), u"宋体");
    EXPECT_EQ(record.WaterMark.fontsize, 48);
    EXPECT_EQ(record.WaterMark.bold, 1);
    EXPECT_EQ(record.WaterMark.underline, 1);
    EXPECT_EQ(record.WaterMark.fontcolor, 0x0000FFu);  // red

    // The dialog as drawn: the sample in red, in its frame.
    const QImage image(QString::fromStdString(dialog.string()));
    ASSERT_FALSE(image.isNull()) << dialog;
    EXPECT_GT(image.width(), 400);
    const int red = countPixels(image, [](const QColor& c) { return c.red() > 0xC0 && c.green() < 0x60 && c.blue() < 0x60; });
    EXPECT_GT(red, 100) << dialog;

    // A face nobody has is refused: the dialog stays open and the box closes it as a person would.
    const RunResult unknown = sheet("preferences",
                                    "page 其他设置\n"
                                    "dialog 1543\ntype 1152 No Such Face\nclick 1\nend\n"
                                    "dialog 129\nclick 1300\nclick 1\nend\n"
                                    "click 1158\nok\n");
    ASSERT_EQ(unknown.status, 0) << unknown.err;
    EXPECT_EQ(std::u16string(storedRecord().WaterMark.fontname), u"宋体");
}

}  // namespace
}  // namespace kvx::e2e
