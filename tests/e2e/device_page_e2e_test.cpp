// The printer properties' device functions page on a machine installed from the medium:
// KVX520DLSetup installs a build with the printer simulator as the printer, then
// `kvx520 properties --headless` logs in through the administrator dialog and presses the
// page's buttons. The simulator sees each command arrive (with the network build's prefix),
// the name list shows the printer's names, and the password change re-keys the audit
// database that the installer made.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "auditlog/raw_sqlcipher.h"
#include "e2e/e2e_support.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "printer_sim/job_decoder.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/sim_thread.h"
#include "support/temp_machine_root.h"
#include "test_medium.h"

namespace kvx::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPrinterHardwareId = "USB\\VID_4b56&PID_0520&REV_0001&MI_00";
constexpr const char* kUsbStateFile = "C:\\Program Files (x86)\\VARQ\\KVX520DL\\RAD520ER_SMD.DAT";
constexpr const char* kUsbDatabase = "C:\\PrintLog\\DOZ520UZ_ODa.MDB";
constexpr const char* kInitialDatabasePassword = "30497712";

// The administrator dialog answered with the initial password, then the page unlocked.
constexpr const char* kLogin =
    "page 指纹识别\n"
    "dialog 840\n"
    "type 1530 0000\n"
    "click 1531\n"
    "end\n"
    "click 1126\n";

const fs::path& medium() { return testMedium("device-page-e2e-medium"); }

fs::path screenshotFile(const std::string& name) {
    fs::create_directories(KVX_SCREENSHOT_DIR);
    return fs::path(KVX_SCREENSHOT_DIR) / name;
}

// A machine without the installer's waits, with the printer simulator as its printer.
class DevicePageEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(medium().empty()) << "the installation medium could not be made";
        setenv("KVX520_TIME_SCALE", "0", 1);
        root_.writeHostFile("C:\\PrintLog\\readme.txt", "audit logs");
        sim_.setJobSink(sink_);
    }
    void TearDown() override { unsetenv("KVX520_TIME_SCALE"); }

    void installUsb() {
        ASSERT_TRUE(sim_.attachUsb("device-page-e2e", {kPrinterHardwareId}));
        running_ = std::make_unique<printer_sim::SimThread>(sim_);
        const RunResult run = runProgram({KVX_SETUP_PROGRAM, "--medium", medium().string(), "install", "usb",
                                          "--log-folder", "C:\\PrintLog"});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
    }

    void installNetwork() {
        auto tcp = sim_.listenTcp();
        ASSERT_TRUE(tcp);
        running_ = std::make_unique<printer_sim::SimThread>(sim_);
        auto ports = platform::registry::Key::create(
            platform::registry::Hive::LocalMachine,
            "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\127.0.0.1",
            platform::security::KEY_ALL_ACCESS);
        ASSERT_TRUE(ports);
        ASSERT_EQ(ports->setDword("PortNumber", *tcp), 0);
        const RunResult run = runProgram({KVX_SETUP_PROGRAM, "--medium", medium().string(), "install", "net",
                                          "--log-folder", "C:\\PrintLog", "--address", "127.0.0.1"});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
    }

    RunResult properties(const std::string& printer, const std::string& script) {
        const fs::path file = root_.dir() / "script.txt";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << script;
        return runKvx520({"properties", "--printer", printer, "--headless", file.string()});
    }

    // The device commands the printer received, in order (status queries left out).
    std::vector<std::string> deviceCommands() const {
        std::vector<std::string> commands = sim_.receivedCommands();
        std::erase_if(commands, [](const std::string& c) { return c.ends_with("Status?"); });
        return commands;
    }

    std::string stateText(const char* section, const char* key) const {
        return platform::profile::readText(kUsbStateFile, section, key, "(missing)", 3000);
    }

    test::TempMachineRoot root_;
    std::shared_ptr<printer_sim::DecodingJobSink> sink_ =
        std::make_shared<printer_sim::DecodingJobSink>(root_.dir() / "printed");
    printer_sim::PrinterSim sim_;
    std::unique_ptr<printer_sim::SimThread> running_;
};

TEST_F(DevicePageEndToEnd, UsbBuildCommandsReachThePrinterAndFillTheNameList) {
    sim_.update([](printer_sim::SimState& s) { s.fingerprintNames = {"张三", "Anna"}; });
    installUsb();
    const std::string shot = screenshotFile("device_functions_names_usb.png").string();
    const RunResult run = properties("Duorexa", std::string(kLogin) +
                                                    "click 1538\n"
                                                    "show 1527\n"
                                                    "click 1521\n"
                                                    "type 1526 Carl\n"
                                                    "click 1520\n"
                                                    "click 1538\n"
                                                    "show 1527\n"
                                                    "select 1527 2\n"
                                                    "click 1522\n"
                                                    "show 1527\n"
                                                    "click 1542\n"
                                                    "click 1523\n"
                                                    "select 1527 0\n"
                                                    "screenshot " + shot + "\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(deviceCommands(),
              (std::vector<std::string>{"StartFinger=Off;", "FingerName?", "IdentifyFinger?", "FingerName?",
                                        "RegisterFinger", "FingerName?", "DeleteSingleFinger", "FingerName?",
                                        "StartFinger=On;"}));
    // The list as the printer names them: at the start, after the registration (the
    // simulator names a new fingerprint "Finger<n>") and after the deletion of that one.
    EXPECT_EQ(run.out, "1527: 张三 | Anna\n1527: 张三 | Anna | Finger3\n1527: 张三 | Anna\n");
    // What the page left for the printer and the monitor, read as another program reads it.
    EXPECT_EQ(stateText("FINGER", "RegisterFinger"), "Carl");
    EXPECT_EQ(stateText("FINGER", "DeleteSingleFinger"), "Finger3");
    EXPECT_EQ(stateText("JobInfo", "fingerswitch"), "1");
    EXPECT_EQ(stateText("DRVMSG", "msgSending"), "0");
    EXPECT_EQ(stateText("DRVMSG", "msgData"), "1,张三-2,Anna;");
    EXPECT_TRUE(fs::exists(shot)) << run.err;
}

TEST_F(DevicePageEndToEnd, IdentifyLeavesThePrintersAnswerForTheMonitor) {
    sim_.update([](printer_sim::SimState& s) { s.fingerprintNames = {"Anna"}; });
    installUsb();
    const RunResult run = properties("Duorexa", std::string(kLogin) + "click 1521\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(deviceCommands(), (std::vector<std::string>{"StartFinger=Off;", "IdentifyFinger?"}));
    EXPECT_EQ(stateText("DRVMSG", "msgCode"), "6176");
}

TEST_F(DevicePageEndToEnd, NetworkBuildSendsItsCommandsWithItsPrefix) {
    installNetwork();
    const std::string shot = screenshotFile("device_functions_saved_net.png").string();
    const RunResult run = properties("Duorexa Net", std::string(kLogin) +
                                                        "click 1542\n"
                                                        "click 1523\n"
                                                        "screenshot " + shot + "\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(deviceCommands(), (std::vector<std::string>{"NET.StartFinger=Off;", "NET.StartFinger=On;"}));
    EXPECT_EQ(platform::profile::readText("C:\\Program Files (x86)\\VARQ\\KVX520DL\\REV520ARO_ZER.DAT", "JobInfo",
                                          "fingerswitch", "(missing)", 8),
              "1");
    // The rows the network build hides cannot be pressed.
    const RunResult hidden = properties("Duorexa Net", std::string(kLogin) + "click 1521\n");
    EXPECT_EQ(hidden.status, 1);
    // The second login sends the stored switch, and nothing else reaches the printer.
    EXPECT_EQ(deviceCommands(), (std::vector<std::string>{"NET.StartFinger=Off;", "NET.StartFinger=On;",
                                                          "NET.StartFinger=On;"}));
    EXPECT_TRUE(fs::exists(shot)) << run.err;
}

TEST_F(DevicePageEndToEnd, PasswordChangeReKeysTheInstalledAuditDatabase) {
    installUsb();
    const fs::path database = platform::hostPath(kUsbDatabase);
    ASSERT_TRUE(test::rawReadTable(database, kInitialDatabasePassword, "PRINTDOC")) << "installed database";
    const RunResult run = properties("Duorexa", std::string(kLogin) +
                                                    "dialog 841\n"
                                                    "type 1533 0000\n"
                                                    "type 1534 Kestrel-52\n"
                                                    "type 1535 KESTREL-52\n"
                                                    "click 1536\n"
                                                    "end\n"
                                                    "click 1539\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("message box 修改密码: 密码修改成功"), std::string::npos) << run.err;
    // Another program opens the database with the new password only.
    EXPECT_TRUE(test::rawReadTable(database, "Kestrel-52", "PRINTDOC"));
    EXPECT_FALSE(test::rawReadTable(database, kInitialDatabasePassword, "PRINTDOC"));

    // The new password opens the page (letter case aside), the old one no longer does.
    const RunResult oldOne = properties("Duorexa", std::string(kLogin) + "click 1521\n");
    EXPECT_EQ(oldOne.status, 1) << oldOne.err;
    EXPECT_NE(oldOne.err.find("message box 密码错误: 密码错误，请重新输入"), std::string::npos) << oldOne.err;
    const RunResult newOne = properties("Duorexa",
                                        "dialog 840\ntype 1530 kestrel-52\nclick 1531\nend\nclick 1126\nclick 1521\n");
    EXPECT_EQ(newOne.status, 0) << newOne.err;

    // The audit logger the installer put in place keeps writing: a printed page is a row
    // under the new password.
    Picture page(2480, 3508);
    page.fill(300, 400, 1200, 200, 1);
    writePbm(root_.dir() / "page.pbm", page);
    const RunResult printed =
        runKvx520({"print", "--printer", "Duorexa", "--dpi", "300", (root_.dir() / "page.pbm").string()});
    ASSERT_EQ(printed.status, 0) << printed.err;
    std::size_t rows = 0;
    for (int i = 0; i < 200 && rows == 0; ++i) {
        if (auto read = test::rawReadTable(database, "Kestrel-52", "PRINTDOC")) rows = read->size();
        if (rows == 0) std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(rows, 1u);
}

}  // namespace
}  // namespace kvx::e2e
