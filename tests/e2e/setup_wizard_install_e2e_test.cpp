// The installer wizard end to end: KVX520DLSetup without a command, driven by --headless
// scripts on a private machine with the printer simulator as the USB printer. A whole
// install of both builds by the wizard's pages (add, both builds, the address, the log
// folder), then a whole removal by the pages that ends with the restart.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "e2e_support.h"
#include "test_medium.h"
#include "platform/fs/paths.h"
#include "platform/process/child_process.h"
#include "platform/process/program_run.h"
#include "platform/process/restart.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/sim_thread.h"
#include "support/temp_machine_root.h"

namespace kvx::e2e {
namespace {

namespace fs = std::filesystem;
namespace spooler = platform::spooler;
namespace registry = platform::registry;
using namespace std::chrono_literals;

// The hardware id the simulated USB printer announces.
constexpr const char* kPrinterHardwareId = "USB\\VID_4b56&PID_0520&REV_0001&MI_00";
// The machine-wide Run key: the install must add two values under it, and the removal must take
// them away.
constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Both tests share this medium; an empty path means it could not be made.
const fs::path& medium() { return testMedium("wizard-e2e-medium"); }

class WizardInstallE2e : public ::testing::Test {
protected:
    // The browse step is pointed at C:\PrintLog, and writing a file there makes that folder exist
    // on the private machine.
    void SetUp() override {
        ::setenv("KVX520_TIME_SCALE", "0", 1);
        ::setenv("KVX520_BROWSE_FOLDER", "C:\\PrintLog", 1);
        root.writeHostFile("C:\\PrintLog\\readme.txt", "audit logs");
    }
    // The variables are unset so that later tests in the same process do not inherit them.
    void TearDown() override {
        ::unsetenv("KVX520_TIME_SCALE");
        ::unsetenv("KVX520_BROWSE_FOLDER");
    }

    RunResult wizard(const std::string& script) {
        const fs::path file = root.dir() / "wizard-script.txt";
        // Both runs of a test use the same script file, so trunc drops the earlier script.
        std::ofstream(file, std::ios::trunc) << script;
        return runProgram({KVX520DLSETUP_PROGRAM, "--root", root.dir().string(), "--medium", medium().string(),
                           "--headless", file.string()});
    }

    // Reads one value under the Run key, at most 260 characters; nullopt means the value is
    // absent.
    std::optional<std::string> runValue(const char* name) {
        return registry::readString(registry::Hive::LocalMachine, kRunKey, name, 260);
    }

    // The text must be followed by a newline, which pins its end to a line's end; the line's start
    // is not pinned.
    static bool has(const RunResult& output, const std::string& line) {
        return output.out.find(line + "\n") != std::string::npos;
    }

    test::TempMachineRoot root;
};

TEST_F(WizardInstallE2e, AWholeInstallOfBothBuildsThenAWholeRemovalByThePages) {
    ASSERT_FALSE(medium().empty()) << "the installation medium could not be made";
    // The simulator stays attached as the USB printer, and its thread runs until the end of the
    // test.
    printer_sim::PrinterSim sim;
    ASSERT_TRUE(sim.attachUsb("wizard-e2e", {kPrinterHardwareId}));
    printer_sim::SimThread running(sim);

    // Neither build is installed: page 1 leads to the driver selection in add mode.
    const RunResult install = wizard(
        "address 127.0.0.1\n"
        "next\npage 108\n"
        "click 1025\nclick 1026\n"
        "next\npage 110\n"
        "wait 500\n"
        "next\npage 111\n"
        "click 1034\n"
        "finish\n");
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    EXPECT_TRUE(has(install, "dialog 135")) << install.out;
    EXPECT_TRUE(has(install, "result status: 本地打印驱动安装成功!")) << install.out;
    EXPECT_TRUE(has(install, "result from: 网络打印驱动安装成功!")) << install.out;
    // These two result lines are expected with empty values.
    EXPECT_TRUE(has(install, "result top: ")) << install.out;
    EXPECT_TRUE(has(install, "result to: ")) << install.out;

    std::vector<std::string> printers;
    // Each printer is kept as "name @ port" so a failure prints the whole list.
    for (const auto& printer : spooler::enumPrinters()) printers.push_back(printer.printerName + " @ " + printer.portName);
    ASSERT_EQ(printers.size(), 2u) << ::testing::PrintToString(printers);
    EXPECT_EQ(spooler::getDefaultPrinter(), "Duorexa") << "both builds: the network printer does not become default";
    {
        auto net = spooler::openPrinter("Duorexa Net");
        ASSERT_NE(net, nullptr);
        // The network printer's port is the address the script typed, 127.0.0.1.
        EXPECT_EQ(spooler::getPrinter(net->handle())->portName, "127.0.0.1");
    }
    EXPECT_TRUE(runValue("RIR520EZEzazuruDuruv").has_value());
    EXPECT_TRUE(runValue("DAD520IRORizezevAdara").has_value());
    // The install script clicked 1034 on page 111 before Finish, and nothing is pending.
    EXPECT_FALSE(platform::pendingRestart()) << "the restart box was cleared";

    // Both builds are installed now: page 1 leads to the driver selection in remove mode.
    const RunResult removal = wizard(
        "next\npage 108\n"
        "click 1025\nclick 1026\n"
        "next\npage 110\n"
        "wait 500\n"
        "next\npage 111\n"
        "finish\n");
    // This script has no click 1034, so the box stays ticked and Finish records the restart
    // checked below.
    ASSERT_EQ(removal.status, 0) << removal.out << removal.err;
    EXPECT_TRUE(has(removal, "result status: 本地打印驱动卸载成功!")) << removal.out;
    EXPECT_TRUE(has(removal, "result from: 网络打印驱动卸载成功!")) << removal.out;
    EXPECT_TRUE(spooler::enumPrinters().empty());
    EXPECT_FALSE(runValue("RIR520EZEzazuruDuruv").has_value());
    EXPECT_FALSE(runValue("DAD520IRORizezevAdara").has_value());
    const auto restart = platform::pendingRestart();
    ASSERT_TRUE(restart) << "Finish with the box ticked asks for the restart";
    // A forced reboot, with a hardware reason.
    EXPECT_EQ(restart->flags, platform::EWX_FORCE | platform::EWX_REBOOT);
    EXPECT_EQ(restart->reason, platform::SHTDN_REASON_MAJOR_HARDWARE);
}

TEST_F(WizardInstallE2e, WithoutTheUsbPrinterTheDeviceCheckKeepsThePageAndNothingIsInstalled) {
    ASSERT_FALSE(medium().empty());
    // Without the simulator attached, the second Next meets the failed device check; the run ends
    // with status 1.
    const RunResult run = wizard("next\nclick 1025\nnext\n");
    EXPECT_EQ(run.status, 1) << "the script's Next did not move the wizard";
    EXPECT_TRUE(has(run, "message Duorexa驱动安装: 未找到Duorexa！请确认打印机通电且USB线正确连接后，重新安装驱动软件，"
                         "并关闭系统弹出的找到新的硬件向导。"))
        << run.out;
    // The wizard never reaches the progress page, so no printer is added.
    EXPECT_FALSE(has(run, "page 110")) << run.out;
    EXPECT_TRUE(spooler::enumPrinters().empty());
}

}  // namespace
}  // namespace kvx::e2e
