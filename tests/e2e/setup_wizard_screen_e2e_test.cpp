// KVX520DLSetup with its wizard on a real screen: an X server of the test's own (Xvfb), the
// program started as a person starts it, and worked from outside with the keyboard and the
// mouse (xdotool): the welcome page, both builds ticked, the print-log folder picked in the
// folder chooser, the printer's address typed into the address control key by key, and
// Finish. The machine afterwards holds both printers, the network one on the typed address,
// and the log folder the person chose; a screenshot of every step is kept as PNG.
//
// Skipped, with the reason, where Xvfb, xdotool or ImageMagick's import is missing
// (scripts/setup installs them).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "installer/get_path_dialog.h"
#include "installer/wizard/wizard_ids.h"
#include "installer/wizard/wizard_resources.h"
#include "platform/process/child_process.h"
#include "platform/process/restart.h"
#include "platform/profile/profile.h"
#include "platform/spooler/spooler.h"
#include "platform/ui/dialog_units.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/sim_thread.h"
#include "support/temp_machine_root.h"
#include "e2e_support.h"
#include "test_medium.h"

namespace kvx::e2e {
namespace {

namespace fs = std::filesystem;
namespace spooler = platform::spooler;
using namespace std::chrono_literals;

constexpr const char* kPrinterHardwareId = "USB\\VID_4b56&PID_0520&REV_0001&MI_00";
namespace ui = platform::ui;

// Where the wizard's window shows its pages: inside the frame of the sheet.
constexpr ui::PixelRect kPageInSheet{11, 11, 0, 0};
// Finish on the last page: the sheet's last button (Cancel is hidden there), by its middle.
constexpr ui::PixelRect kFinishFromBottomRight{57, 23, 0, 0};
constexpr const char* kStateFileUsb = "C:\\Program Files (x86)\\VARQ\\KVX520DL\\RAD520ER_SMD.DAT";
constexpr const char* kStateFileNet = "C:\\Program Files (x86)\\VARQ\\KVX520DL\\REV520ARO_ZER.DAT";

std::optional<fs::path> programInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// An X server of this test's own, on the first display number nobody uses.
class XServer {
public:
    bool start(std::string* error) {
        for (int number = 60; number < 160; ++number) {
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
                fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
                continue;
            }
            display_ = ":" + std::to_string(number);
            server_ = platform::ChildProcess::start(
                {"Xvfb", display_, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {.dieWithParent = true}, error);
            if (!server_) return false;
            for (int i = 0; i < 100; ++i) {
                if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) return true;
                std::this_thread::sleep_for(50ms);
            }
            *error = "Xvfb did not open " + display_;
            return false;
        }
        *error = "no free display number";
        return false;
    }
    const std::string& display() const { return display_; }

    // Stopped as a signal asks it to, so that it takes its lock file and socket away.
    ~XServer() {
        if (!server_) return;
        ::kill(server_->pid(), SIGTERM);
        server_->wait();
    }

private:
    std::string display_;
    std::unique_ptr<platform::ChildProcess> server_;
};

class WizardOnScreenE2e : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import"}) {
            if (!programInPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
        }
        std::string error;
        ASSERT_TRUE(x.start(&error)) << error;
        ::setenv("DISPLAY", x.display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::setenv("KVX520_TIME_SCALE", "0", 1);
        ::unsetenv("KVX520_BROWSE_FOLDER");
        shots = fs::path(KVX_TEST_OUTPUT_DIR) / "wizard-on-screen";
        fs::remove_all(shots);
        fs::create_directories(shots);
        // On a real display Qt loads the system's D-Bus library, which keeps a buffer past
        // the program's end; a sanitizer build would count it against the installer.
        const fs::path suppressions = shots / "lsan.supp";
        std::ofstream(suppressions) << "leak:libdbus-1.so\n";
        ::setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("KVX520_TIME_SCALE");
        ::unsetenv("QT_QPA_PLATFORM");
        ::unsetenv("LSAN_OPTIONS");
    }

    RunResult xdo(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProgram(argv);
    }

    // The visible top-level window whose title is `title` (other than `besides`), waited
    // for up to 60 s (a loaded machine starts a sanitizer build slowly).
    std::optional<std::string> window(const std::string& title, const std::string& besides = {}) {
        for (int i = 0; i < 600; ++i) {
            const RunResult found = xdo({"search", "--onlyvisible", "--name", "^" + title + "$"});
            std::stringstream ids(found.out);
            for (std::string id; ids >> id;) {
                if (id != besides) return id;
            }
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }

    // A click on the middle of control `id` of `layout`, shown in `window` with its client
    // area at `origin`.
    void click(const std::string& window, const ui::DialogTemplate& layout, int id, ui::PixelRect origin) {
        for (const auto& control : layout.controls) {
            if (control.id != id) continue;
            const ui::PixelRect place = ui::toPixels(control.rect, ui::baseUnitsFor(layout.font));
            const int x = origin.x + place.x + std::min(place.width / 2, 40);
            const int y = origin.y + place.y + place.height / 2;
            xdo({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y)});
            xdo({"click", "1"});
            std::this_thread::sleep_for(400ms);
            return;
        }
        ADD_FAILURE() << "no control " << id << " in dialog " << layout.id;
    }

    // A click at `offset` left of and above the bottom right corner of `window`.
    void clickFromBottomRight(const std::string& window, ui::PixelRect offset) {
        const RunResult geometry = xdo({"getwindowgeometry", "--shell", window});
        int width = 0;
        int height = 0;
        std::stringstream lines(geometry.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
            if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
        }
        ASSERT_GT(width, offset.x) << geometry.out << geometry.err;
        ASSERT_GT(height, offset.y) << geometry.out << geometry.err;
        xdo({"mousemove", "--sync", "--window", window, std::to_string(width - offset.x), std::to_string(height - offset.y)});
        xdo({"click", "1"});
        std::this_thread::sleep_for(400ms);
    }

    // Whether `window` went away within 20 s.
    bool gone(const std::string& window) {
        for (int i = 0; i < 200; ++i) {
            if (xdo({"getwindowname", window}).status != 0) return true;
            const RunResult visible = xdo({"search", "--onlyvisible", "--name", "."});
            if (visible.out.find(window) == std::string::npos) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // The print-log folder dialog titled `title`: 浏览 opens the folder chooser, where the
    // person types the folder's name and presses Enter; then OK.
    void chooseLogFolder(const std::string& title, const std::string& shotPrefix) {
        const auto dialog = window(title);
        ASSERT_TRUE(dialog) << "the print-log folder dialog " << title << " did not come up";
        shot(shotPrefix + "-log-folder");
        const ui::DialogTemplate getPath = installer::getPathDialogTemplate();
        click(*dialog, getPath, installer::IDC_BROWSE, {});
        const auto chooser = window(title, *dialog);
        ASSERT_TRUE(chooser) << "浏览 opened no folder chooser";
        type(*chooser, "PrintLog");
        shot(shotPrefix + "-folder-chooser");
        keys(*chooser, {"Return"});
        ASSERT_TRUE(gone(*chooser)) << "the folder chooser did not take the folder";
        shot(shotPrefix + "-folder-chosen");
        click(*dialog, getPath, ui::IDOK, {});
        ASSERT_TRUE(gone(*dialog)) << "OK of the print-log folder dialog did not close it";
    }

    // Gives `window` the keyboard and types `keys` (xdotool key names) into it.
    void keys(const std::string& window, const std::vector<std::string>& names) {
        xdo({"windowfocus", "--sync", window});
        std::this_thread::sleep_for(200ms);
        std::vector<std::string> args = {"key", "--delay", "80"};
        args.insert(args.end(), names.begin(), names.end());
        xdo(args);
        std::this_thread::sleep_for(300ms);
    }

    void type(const std::string& window, const std::string& text) {
        xdo({"windowfocus", "--sync", window});
        std::this_thread::sleep_for(200ms);
        xdo({"type", "--delay", "120", text});
        std::this_thread::sleep_for(300ms);
    }

    // The whole screen as it is now, into `name`.png.
    void shot(const std::string& name) {
        std::this_thread::sleep_for(300ms);
        const RunResult taken = runProgram({"import", "-display", x.display(), "-window", "root", (shots / (name + ".png")).string()});
        EXPECT_EQ(taken.status, 0) << taken.err;
    }

    XServer x;
    fs::path shots;
    test::TempMachineRoot root;
};

TEST_F(WizardOnScreenE2e, APersonInstallsBothBuildsChoosingTheFolderAndTypingTheAddress) {
    ASSERT_FALSE(testMedium("wizard-screen-medium").empty());
    root.writeHostFile("C:\\PrintLog\\readme.txt", "audit logs");
    printer_sim::PrinterSim sim;
    ASSERT_TRUE(sim.attachUsb("wizard-screen", {kPrinterHardwareId}));
    printer_sim::SimThread running(sim);

    std::string error;
    auto setup = platform::ChildProcess::start({KVX520DLSETUP_PROGRAM, "--root", root.dir().string(), "--medium",
                                                testMedium("wizard-screen-medium").string()},
                                               {.dieWithParent = true}, &error);
    ASSERT_TRUE(setup) << error;

    // Page 1, and the anti-virus notice its Next shows.
    const auto wizard = window("Duorexa驱动安装程序");
    ASSERT_TRUE(wizard) << "the wizard did not come up";
    shot("1-welcome");
    keys(*wizard, {"alt+n"});
    const auto notice = window("安全通知");
    ASSERT_TRUE(notice) << "no anti-virus notice after Next";
    shot("2-notice");
    keys(*notice, {"Return"});

    // Page 3: both builds ticked with the mouse, then Next.
    const ui::DialogTemplate* selection = installer::wizard::wizardResources().dialog(installer::wizard::IDD_SELECT);
    ASSERT_NE(selection, nullptr);
    click(*wizard, *selection, installer::wizard::IDC_LOCAL_PRINT, kPageInSheet);
    click(*wizard, *selection, installer::wizard::IDC_NETWORK_PRINT, kPageInSheet);
    shot("3-both-builds");
    keys(*wizard, {"alt+n"});

    // The run asks for the USB build's print-log folder.
    chooseLogFolder("设置本地打印日志保存路径", "4-usb");
    ASSERT_FALSE(HasFatalFailure());
    // The address dialog: the address typed key by key, as a person types it, then Enter.
    const auto address = window("设置网络打印机");
    ASSERT_TRUE(address) << "the address dialog did not come up";
    type(*address, "127.0.0.1");
    shot("7-address-typed");
    keys(*address, {"Return"});
    ASSERT_TRUE(gone(*address)) << "the address was not taken";
    // The network build's own print-log folder.
    chooseLogFolder("设置网络打印日志保存路径", "8-net");
    ASSERT_FALSE(HasFatalFailure());

    // Page 4 ends with both builds installed; Next leads to page 5, where the restart box
    // is cleared and Finish pressed.
    for (int i = 0; i < 300 && spooler::enumPrinters().size() < 2; ++i) std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(1s);
    shot("9-installed");
    keys(*wizard, {"alt+n"});
    const ui::DialogTemplate* finish = installer::wizard::wizardResources().dialog(installer::wizard::IDD_FINISH);
    ASSERT_NE(finish, nullptr);
    click(*wizard, *finish, installer::wizard::IDC_RESTART, kPageInSheet);
    shot("10-finish");
    clickFromBottomRight(*wizard, kFinishFromBottomRight);
    ASSERT_TRUE(gone(*wizard)) << "Finish did not close the wizard";
    EXPECT_EQ(setup->wait(), 0) << setup->errorOutput();

    // What the machine holds now, read as the spooler and the printer's programs read it.
    auto net = spooler::openPrinter("Duorexa Net");
    ASSERT_NE(net, nullptr) << "the network build is not installed";
    EXPECT_EQ(spooler::getPrinter(net->handle())->portName, "127.0.0.1");
    EXPECT_NE(spooler::openPrinter("Duorexa"), nullptr) << "the USB build is not installed";
    EXPECT_EQ(platform::profile::readText(kStateFileUsb, "FAX", "PrintLog", "(missing)", 260),
              "c:\\printlog\\DOZ520UZ_ODa.MDB");
    EXPECT_EQ(platform::profile::readText(kStateFileNet, "FAX", "PrintLog", "(missing)", 260),
              "c:\\printlog\\RUV520EVU_VUv.MDB");
    EXPECT_TRUE(fs::exists(root.host("C:\\PrintLog\\DOZ520UZ_ODa.MDB")));
    EXPECT_TRUE(fs::exists(root.host("C:\\PrintLog\\RUV520EVU_VUv.MDB")));
    EXPECT_FALSE(platform::pendingRestart()) << "the restart box was cleared";
}

}  // namespace
}  // namespace kvx::e2e
