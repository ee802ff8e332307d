// The monitor window drawn by the Qt renderer offscreen, as the operator sees it when a job
// stops with a feed jam, into a PNG kept in the build folder.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <set>
#include <string>

#include "monitor_fixture.h"
#include "platform/ui/qt/qt_desktop.h"
#include "platform/ui/qt/qt_ui.h"

namespace kvx::monitor {
namespace {

std::size_t coloursIn(const QImage& image, int left, int top, int right, int bottom) {
    std::set<QRgb> colours;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

std::size_t redPixelsIn(const QImage& image, int left, int top, int right, int bottom) {
    std::size_t count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90) ++count;
        }
    }
    return count;
}

class MonitorScreenshotTest : public testing::MonitorTest {};

TEST_F(MonitorScreenshotTest, JamMessageDrawnWithItsButtons) {
    platform::ui::Resources resources = makeMonitorResources(usbProfile());
    platform::ui::qt::QtOptions options;
    options.offscreen = true;
    options.programName = "RAD520ER_PSM";
    platform::ui::qt::QtUi ui(resources, options);
    platform::ui::qt::QtDesktop desktop(ui);

    writeShared(state::drvspa::kSection, state::drvspa::kPrinting, "1");
    writeShared(state::jobinfo::kSection, state::jobinfo::kCopies, "2");
    writeShared(state::jobinfo::kSection, state::jobinfo::kPaperSize, "0");
    setStatus({{3019, "Status", "FeedJam"}});
    MonitorServices services;
    services.profile = &usbProfile();
    services.desktop = &desktop;
    services.link = &link;
    services.findPrinter = [this] { return link.find(0); };
    services.clock = &clock;
    services.today = [this] { return today; };
    services.starter = &starter;
    services.canceller = &canceller;
    services.settings = defaultSettings();
    services.environment = platform::kEnvironmentX86;
    StatusMonitor monitor(services);
    ASSERT_TRUE(monitor.start("RAD520ER_PSM.EXE"));
    ASSERT_EQ(monitor.window()->shownCode(), 3019);
    monitor.window()->onPollTimer();  // fills the job information as the timer does
    EXPECT_TRUE(desktop.placement(*monitor.dialog()).visible);

    const std::string path = std::string(KVX_MONITOR_ARTIFACT_DIR) + "/monitor_dialog_140_jam.png";
    ASSERT_TRUE(ui.grabPng(*monitor.dialog(), path));
    monitor.finish();

    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    // 260 x 168 dialog units of 宋体 9 pt (6 x 12 pixels a character): 390 x 252 pixels.
    EXPECT_EQ(image.width(), 390);
    EXPECT_EQ(image.height(), 252);
    // The message text (38, 21, 215, 56 units: x 57..380, y 32..116) is drawn in red.
    EXPECT_GT(redPixelsIn(image, 57, 32, 380, 116), 100u);
    // The title above it is not red.
    EXPECT_EQ(redPixelsIn(image, 57, 11, 380, 29), 0u);
    // "继续打印&t" (7, 148, 58, 14: x 10..98, y 222..243) and "取消打印&l" (131, 148: x 196..284)
    // are drawn; "继续打印&R" (69, 148: x 103..191) and "关闭&C" (195, 148: x 292..380) are not.
    EXPECT_GT(coloursIn(image, 10, 222, 98, 243), 3u);
    EXPECT_GT(coloursIn(image, 196, 222, 284, 243), 3u);
    EXPECT_EQ(coloursIn(image, 103, 222, 191, 243), 1u);
    EXPECT_EQ(coloursIn(image, 293, 222, 380, 243), 1u);
    // The error picture (7, 7, 24, 24: x 10..46, y 10..46) is drawn.
    EXPECT_GT(coloursIn(image, 10, 10, 46, 46), 3u);
    EXPECT_EQ(ui.resolvedFamily({"宋体", 9}), "WenQuanYi Micro Hei");
}

}  // namespace
}  // namespace kvx::monitor
