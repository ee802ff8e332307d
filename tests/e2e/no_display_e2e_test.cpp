// The programs that show windows, started on an installed machine where there is no
// display (no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM): the status monitor as the
// installer and a logon start it, the installer wizard without arguments, and the printing
// preferences without a script. Each says so in one line and ends with exit code 1, where Qt
// would abort the process; the monitor leaves its flag at 0, and its modes without a window
// still run.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/desktop_session.h"
#include "e2e/installed_machine.h"
#include "test_medium.h"

namespace kvx::e2e {
namespace {

struct NoDisplayCase {
    const char* name;
    std::vector<std::string> (*argv)(const InstalledMachine&);
    const char* line;  // the whole message
};

const NoDisplayCase kCases[] = {
    {"StatusMonitor",
     [](const InstalledMachine& m) { return std::vector<std::string>{m.statusMonitor().string()}; },
     "RAD520ER_PSM: no display (DISPLAY and WAYLAND_DISPLAY are not set) to show the status monitor on\n"},
    {"SetupWizard",
     [](const InstalledMachine&) {
         return std::vector<std::string>{KVX_SETUP_PROGRAM, "--medium", testMedium("desktop-e2e-medium").string()};
     },
     "KVX520DLSetup: no display (DISPLAY and WAYLAND_DISPLAY are not set) to show the wizard on; use --headless "
     "SCRIPT\n"},
    {"PrintingPreferences",
     [](const InstalledMachine&) { return std::vector<std::string>{KVX520_PROGRAM, "preferences", "--printer", "Duorexa"}; },
     "kvx520 preferences: no display (DISPLAY and WAYLAND_DISPLAY are not set) to show the sheet on; use --headless "
     "SCRIPT\n"},
};

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplay, TheProgramSaysSoInOneLineAndFails) {
    InstalledMachine m;
    ASSERT_EQ(m.installation().status, 0) << m.installation().out << m.installation().err;
    ScopedEnvironment nowhere({{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"QT_QPA_PLATFORM", nullptr}});
    const RunResult run = runProgram(GetParam().argv(m));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // Sanitizer reports and Qt's own warnings would come on further lines.
    EXPECT_EQ(run.err, GetParam().line);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(m.monitorFlag("StmInUse"), "1");
}

INSTANTIATE_TEST_SUITE_P(Programs, NoDisplay, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NoDisplayMonitor, ItsModesWithoutAWindowStillRun) {
    InstalledMachine m;
    ASSERT_EQ(m.installation().status, 0) << m.installation().out << m.installation().err;
    ScopedEnvironment nowhere({{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"QT_QPA_PLATFORM", nullptr}});
    ASSERT_EQ(m.sharedState("DRVGET", "FWVersion"), "(missing)");
    // The refresh sequence needs no window: it asks the printer for its version and
    // parameters, stores them and ends.
    const RunResult refresh = runProgram({m.statusMonitor().string(), "DRV"});
    EXPECT_EQ(refresh.status, 0) << refresh.err;
    EXPECT_NE(m.sharedState("DRVGET", "FWVersion"), "(missing)");
    EXPECT_EQ(m.monitorFlag("Connect"), "1");
    EXPECT_EQ(m.monitorFlag("StmInUse"), "0");
}

}  // namespace
}  // namespace kvx::e2e
