// The status monitor program as a person meets it on an installed machine: started from the
// program folder on an X display with a notification area, ended through its tray menu's
// 退出 with the mouse and keyboard, or ended by SIGTERM or SIGINT as a logout ends it. Every
// way out must end the program normally and leave `StmInUse` at 0 and no tray button.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "e2e/desktop_session.h"
#include "e2e/installed_machine.h"
#include "platform/process/child_process.h"
#include "platform/ui/notification_area.h"

namespace kvx::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::size_t trayButtons() {
    auto toolbar = platform::ui::TrayToolbar::find();
    return toolbar ? toolbar->buttonCount() : 0;
}

std::unique_ptr<platform::ChildProcess> startMonitor(const InstalledMachine& m) {
    std::string error;
    auto monitor = platform::ChildProcess::start({m.statusMonitor().string(), "--root", m.dir().string()}, &error);
    EXPECT_TRUE(monitor) << error;
    return monitor;
}

// Running and in the notification area: the flag written at start and the tray button.
bool monitorUp(const InstalledMachine& m) {
    return waitFor([&] { return m.monitorFlag("StmInUse") == "1" && trayButtons() == 1; }, 60s);
}

TEST(MonitorProgramE2E, TheTrayMenusExitEndsTheMonitorAndClearsItsFlag) {
    InstalledMachine m;
    ASSERT_EQ(m.installation().status, 0) << m.installation().out << m.installation().err;
    std::string error;
    auto display = XDisplay::start(&error);
    ASSERT_TRUE(display) << error;
    const auto desktop = display->enter();

    auto monitor = startMonitor(m);
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(monitorUp(m)) << monitor->errorOutput();
    std::optional<std::pair<int, int>> icon;
    ASSERT_TRUE(waitFor([&] { return (icon = display->trayIconCentre()).has_value(); }, 30s))
        << "the monitor's icon never reached the notification area\n" << monitor->errorOutput();

    // A right click on the icon opens its menu (打开, 退出); the second entry is chosen.
    ASSERT_TRUE(display->xdotool({"mousemove", std::to_string(icon->first), std::to_string(icon->second), "click", "3"}));
    std::this_thread::sleep_for(2s);  // the menu comes up
    const fs::path picture = fs::path(KVX_TEST_OUTPUT_DIR) / "monitor_tray_menu.png";
    // The bottom right corner, where the panel and the menu are.
    EXPECT_TRUE(display->screenshot(picture, "320x240+960+784")) << picture;
    ASSERT_TRUE(display->xdotool({"key", "Down", "Down", "Return"}));

    const std::optional<int> status = waitEnded(*monitor, 30s);
    ASSERT_TRUE(status) << "the monitor did not end after 退出\n" << monitor->errorOutput();
    EXPECT_EQ(*status, 0) << monitor->errorOutput();
    EXPECT_EQ(m.monitorFlag("StmInUse"), "0");
    EXPECT_EQ(m.monitorFlag("PgmCode"), "0");
    EXPECT_EQ(trayButtons(), 0u);
}

struct StopCase {
    const char* name;
    int signal;
};

class MonitorStopSignal : public ::testing::TestWithParam<StopCase> {};

TEST_P(MonitorStopSignal, EndsTheMonitorAsItsExitDoes) {
    InstalledMachine m;
    ASSERT_EQ(m.installation().status, 0) << m.installation().out << m.installation().err;
    ScopedEnvironment offscreen({{"QT_QPA_PLATFORM", "offscreen"}});
    auto monitor = startMonitor(m);
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(monitorUp(m)) << monitor->errorOutput();

    ASSERT_EQ(::kill(monitor->pid(), GetParam().signal), 0);
    const std::optional<int> status = waitEnded(*monitor, 30s);
    ASSERT_TRUE(status) << "the monitor did not end on " << GetParam().name << "\n" << monitor->errorOutput();
    EXPECT_EQ(*status, 0) << monitor->errorOutput();
    EXPECT_EQ(m.monitorFlag("StmInUse"), "0");
    EXPECT_EQ(m.monitorFlag("PgmCode"), "0");
    EXPECT_EQ(trayButtons(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Signals, MonitorStopSignal,
                         ::testing::Values(StopCase{"SIGTERM", SIGTERM}, StopCase{"SIGINT", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvx::e2e
