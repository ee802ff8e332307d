// The removal of one build, piece by piece, on a private machine: printers found by driver
// name with their jobs cancelled, the running status monitor ended, its tray buttons
// deleted, device keys that belong to the system opened and deleted, the network port
// deleted, and the status lines of the removal in their order.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/build_profile.h"
#include "installer/print_driver.h"
#include "installer/remove_sequence.h"
#include "installer/usb_ids.h"
#include "platform/base/codepage.h"
#include "platform/base/security.h"
#include "platform/devices/plug_and_play.h"
#include "platform/fs/paths.h"
#include "platform/process/child_process.h"
#include "platform/process/process_snapshot.h"
#include "platform/process/services.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "platform/ui/message_pump.h"
#include "platform/ui/notification_area.h"
#include "support/temp_machine_root.h"

namespace kvx::installer {
namespace {

namespace fs = std::filesystem;
namespace registry = platform::registry;
namespace security = platform::security;
namespace spooler = platform::spooler;
using namespace std::chrono_literals;

// The machine-wide start-up key where each build registers its status monitor under its own value
// name.
constexpr std::string_view kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Gives each test a fresh machine root and session, with a real message pump and a driver object
// prepared for the USB build. Members initialise in declaration order: clock_ must come before
// waits_, which is built from it, and session before driver, which is bound to it.
class Removal : public ::testing::Test {
protected:
    Removal() : waits_(clock_) {
        session.progress = &view;
        // Unlike the install fixture, waits here really pump messages.
        session.pumpMessages = [](int ms) { platform::ui::pumpMessages(static_cast<std::uint32_t>(ms)); };
        session.currentDirectory = "D:\\";
        // The driver is prepared for the USB build. The network-only test at the bottom of the
        // file calls PrepareFiles(kNetworkBuild) itself.
        driver.PrepareFiles(kUsbBuild);
    }

    // A driver of `name` with its files in the x64 driver folder, as the installer leaves it.
    void addDriver(const std::string& name, const std::string& monitor) {
        const std::string folder = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
        // The three file names are shared by every driver this helper adds, which is how one test
        // makes two drivers list the same files.
        for (const char* file : {"P_UNIDRV.DLL", "P_DRV.GPD", "P_UNIDRVUI.DLL"}) root.writeHostFile(folder + file, "x");
        spooler::DriverInfo3 record;
        record.name = name;
        record.environment = platform::kEnvironmentX64;
        record.driverPath = folder + "P_UNIDRV.DLL";
        record.dataFile = folder + "P_DRV.GPD";
        record.configFile = folder + "P_UNIDRVUI.DLL";
        record.monitorName = monitor;
        // A failed ASSERT here returns only from this helper. The test goes on unless it checks
        // for fatal failures.
        ASSERT_TRUE(spooler::addPrinterDriverEx(record)) << name;
    }

    void addPrinter(const std::string& name, const std::string& driverName, const std::string& port) {
        // A file port is created only if a port of that name is missing, so several printers can
        // share one port such as USB001.
        if (!spooler::findPort(port)) {
            spooler::PortInfo info;
            info.name = port;
            info.kind = spooler::PortKind::File;
            info.file = "C:\\out-" + port + ".prn";
            ASSERT_TRUE(spooler::addPort(info));
        }
        spooler::PrinterInfo2 info;
        info.printerName = name;
        info.driverName = driverName;
        info.portName = port;
        ASSERT_NE(spooler::addPrinter(info), nullptr) << name;
    }

    std::uint32_t queueJob(const std::string& printer, const std::string& document) {
        auto handle = spooler::openPrinter(printer);
        EXPECT_TRUE(handle);
        // The job id is returned, or 0 when no job was started. EXPECT is used because ASSERT
        // cannot be used in a function that returns a value.
        auto job = spooler::startDocPrinter(handle->handle(), document, "alice");
        EXPECT_TRUE(job);
        return job.value_or(0);
    }

    std::vector<std::string> printerNames() {
        std::vector<std::string> names;
        for (const auto& printer : spooler::enumPrinters()) names.push_back(printer.printerName);
        return names;
    }

    std::vector<std::string> statusLines() const {
        std::vector<std::string> lines;
        for (const auto& entry : view.entries) {
            // Empty status texts are dropped, so only the stage messages are compared, in the
            // order they were shown.
            if (entry.element == RecordingProgressView::Element::Status && !entry.text.empty()) lines.push_back(entry.text);
        }
        return lines;
    }

    std::vector<std::string> progressSteps() const {
        std::vector<std::string> steps;
        for (const auto& entry : view.entries) {
            if (entry.element == RecordingProgressView::Element::Progress) steps.push_back(entry.text);
        }
        return steps;
    }

    test::TempMachineRoot root;
    platform::ui::ManualClock clock_;
    platform::ui::ScopedWaitClock waits_;
    RecordingProgressView view;
    InstallerSession session;
    CPrintDriver driver{session};
};

// The renamed printer is still removed because printers are matched by driver name. Both of its
// jobs are cancelled, while the other driver's printer and its job stay.
TEST_F(Removal, PrintersAreFoundByDriverNameAndTheirQueuedJobsCancelled) {
    addDriver("Duorexa", "");
    addDriver("Other Printer", "");
    addPrinter("Duorexa", "Duorexa", "USB001");
    addPrinter("Office upstairs", "Duorexa", "USB001");  // renamed by the user
    addPrinter("Other", "Other Printer", "FILE1");
    const std::uint32_t ours1 = queueJob("Office upstairs", "a.pdf");
    const std::uint32_t ours2 = queueJob("Office upstairs", "b.pdf");
    const std::uint32_t theirs = queueJob("Other", "c.pdf");

    EXPECT_EQ(driver.DisconnectLocal(), 0u);
    EXPECT_EQ(printerNames(), (std::vector<std::string>{"Other"}));
    EXPECT_FALSE(spooler::findJob(ours1));
    EXPECT_FALSE(spooler::findJob(ours2));
    EXPECT_TRUE(spooler::findJob(theirs));
}

// With the spooler stopped, removal returns RPC_S_SERVER_UNAVAILABLE. The Run value is still
// there, so the removal stopped before the monitor stage.
TEST_F(Removal, APrinterListingTheSpoolerRefusesStopsTheRemovalBeforeItsMonitorGoes) {
    namespace services = platform::services;
    addDriver("Duorexa Net", "");
    addPrinter("Duorexa Net", "Duorexa Net", "FILE2");
    const std::string monitor = "C:\\Program Files (x86)\\VARQ\\KVX520DL\\DAD520UDE_RAD.EXE";
    ASSERT_TRUE(registry::writeString(registry::Hive::LocalMachine, kRunKey, "DAD520IRORizezevAdara", monitor));
    auto manager = services::ServiceManager::open(services::SC_MANAGER_ALL_ACCESS);
    ASSERT_TRUE(manager);
    auto spoolerService = manager->openService("Spooler", services::SERVICE_ALL_ACCESS);
    ASSERT_TRUE(spoolerService);
    services::ServiceStatus status;
    ASSERT_TRUE(spoolerService->control(services::SERVICE_CONTROL_STOP, &status));

    EXPECT_EQ(RemovePrintDriver(driver, kNetworkBuild), services::RPC_S_SERVER_UNAVAILABLE);
    EXPECT_EQ(registry::readString(registry::Hive::LocalMachine, kRunKey, "DAD520IRORizezevAdara", 260), monitor);
    // The spooler is restarted before printers are listed, and the network printer turns out to
    // have survived.
    ASSERT_TRUE(spoolerService->start());
    EXPECT_EQ(printerNames(), (std::vector<std::string>{"Duorexa Net"}));
}

// DisconnectNetwork removes only the printer of the "Duorexa Net" driver and reports one progress
// step, 66.
TEST_F(Removal, TheNetworkBuildTakesOnlyItsOwnPrinters) {
    addDriver("Duorexa", "");
    addDriver("Duorexa Net", "");
    addPrinter("Duorexa", "Duorexa", "USB001");
    addPrinter("Duorexa Net", "Duorexa Net", "FILE2");
    EXPECT_EQ(driver.DisconnectNetwork(), 0u);
    EXPECT_EQ(printerNames(), (std::vector<std::string>{"Duorexa"}));
    EXPECT_EQ(progressSteps(), (std::vector<std::string>{"66"}));
}

TEST_F(Removal, AllTrayButtonsOfTheBuildsMonitorGoAndOthersStay) {
    struct Button {
        int id;
        std::string text;
        bool staysAfterUsbRemoval;
    };
    // Only the USB monitor's buttons go. That means an exact "Duorexa" text with the suffix, or a
    // text that begins with the monitor's full path. The trailing-space text, the network build's
    // text, the lower-case name and the empty text stay.
    const Button buttons[] = {
        {1, "Duorexa状态监视", false},
        {2, "Duorexa状态监视", false},  // right after a deleted one: must not be skipped
        {3, "Duorexa Net状态监视", true},
        {4, "C:\\Program Files (x86)\\VARQ\\KVX520DL\\RAD520ER_PSM.EXE - 就绪", false},
        {5, "rad520er_psm.exe", true},  // the name compares with case
        {6, "Duorexa状态监视 ", true},   // not the same text
        {7, "", true},
    };
    for (const Button& button : buttons) ASSERT_TRUE(platform::ui::addTrayButton(button.id, button.text));

    addDriver("Duorexa", "");
    EXPECT_EQ(driver.RemoveLocal(), 0u);

    std::vector<int> left;
    auto toolbar = platform::ui::TrayToolbar::find();
    ASSERT_TRUE(toolbar);
    // Collects the icon ids left, in toolbar order, to compare with the staying rows in table
    // order.
    for (std::size_t i = 0; i < toolbar->buttonCount(); ++i) left.push_back(toolbar->button(i)->iconId);
    std::vector<int> expected;
    for (const Button& button : buttons) {
        if (button.staysAfterUsbRemoval) expected.push_back(button.id);
    }
    EXPECT_EQ(left, expected);
}

// Keys as Plug and Play writes them: owned by the system, so that only a DACL granting
// everyone lets the installer delete them.
void writeSystemKey(const std::string& path, std::string_view valueName = {}, std::string_view value = {}) {
    // The key is created while acting as system, which makes the system its owner, and the scope
    // ends when this helper returns.
    security::ActAsSystem system;
    auto key = registry::Key::create(registry::Hive::LocalMachine, path, security::KEY_ALL_ACCESS);
    ASSERT_TRUE(key) << path;
    // An empty value name creates the key only, without a value.
    if (!valueName.empty()) {
        ASSERT_EQ(key->setString(valueName, value), registry::ERROR_SUCCESS);
    }
}

// Two device instances point through their Driver values to printer-class instances 0003 and 0004,
// and both of those are deleted. Instance 0001 is referenced by neither and stays. Interface keys
// of the printer go whatever their case, and the other device's key stays.
TEST_F(Removal, DeviceTracesOwnedByTheSystemAreOpenedAndDeleted) {
    const std::string device = "SYSTEM\\CurrentControlSet\\Enum\\USB\\" + printerInterfaceId(driver.usbVendorId, driver.usbProductId);
    const std::string classes(platform::devices::kDeviceClassesKey);
    const std::string printerClass = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E979-E325-11CE-BFC1-08002BE10318}";
    writeSystemKey(device + "\\SIM.ONE", "Driver", "{4D36E979-E325-11CE-BFC1-08002BE10318}\\0003");
    writeSystemKey(device + "\\SIM.TWO", "Driver", "{4D36E979-E325-11CE-BFC1-08002BE10318}\\0004");
    writeSystemKey(printerClass + "\\0003\\Settings", "x", "1");
    writeSystemKey(printerClass + "\\0004", "x", "1");
    writeSystemKey(printerClass + "\\0001", "x", "someone else's printer");
    // Interface keys: two of the printer (name compared in upper case), one of another device.
    const std::string ours = printerInterfaceId(driver.usbVendorId, driver.usbProductId);
    writeSystemKey(classes + "\\##?#USB#" + ours + "#SIM.ONE#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\\#\\Control", "x", "1");
    writeSystemKey(classes + "\\##?#usb#" + lowerCase(ours) + "#sim.two#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", "x", "1");
    writeSystemKey(classes + "\\##?#USB#VID_1111&PID_2222&MI_00#X#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", "x", "1");

    // Without the grants the keys refuse to go.
    EXPECT_NE(registry::deleteTree(registry::Hive::LocalMachine, device), registry::ERROR_SUCCESS);

    addDriver("Duorexa", "");
    EXPECT_EQ(driver.RemoveLocal(), 0u);

    EXPECT_FALSE(registry::keyExists(registry::Hive::LocalMachine, device));
    EXPECT_FALSE(registry::keyExists(registry::Hive::LocalMachine, printerClass + "\\0003"));
    EXPECT_FALSE(registry::keyExists(registry::Hive::LocalMachine, printerClass + "\\0004"));
    EXPECT_TRUE(registry::keyExists(registry::Hive::LocalMachine, printerClass + "\\0001"));
    auto interfaces = registry::Key::open(registry::Hive::LocalMachine, classes, security::KEY_READ);
    ASSERT_TRUE(interfaces);
    std::vector<std::string> left;
    std::string name;
    // Enumeration runs until a call fails, which collects every remaining subkey name.
    for (std::uint32_t i = 0; interfaces->enumSubkey(i, &name) == registry::ERROR_SUCCESS; ++i) left.push_back(name);
    EXPECT_EQ(left, (std::vector<std::string>{"##?#USB#VID_1111&PID_2222&MI_00#X#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"}));
}

// Removing the USB build takes its driver, its language monitor and its Run value. The network
// build's driver, monitor and Run value are all left as they were.
TEST_F(Removal, DriverMonitorAndStartUpEntryGoTheOtherBuildsStay) {
    ASSERT_TRUE(spooler::addMonitor({"KVX520DL Language Monitor", platform::kEnvironmentX64, "KVX520DL_PLM.DLL"}));
    ASSERT_TRUE(spooler::addMonitor({"KVX520DL MONITOR Language Monitor", platform::kEnvironmentX64, "ROV520EVU_PLM.DLL"}));
    addDriver("Duorexa", "KVX520DL Language Monitor");
    addDriver("Duorexa Net", "KVX520DL MONITOR Language Monitor");
    ASSERT_TRUE(registry::writeString(registry::Hive::LocalMachine, kRunKey, "RIR520EZEzazuruDuruv", "C:\\a.exe"));
    ASSERT_TRUE(registry::writeString(registry::Hive::LocalMachine, kRunKey, "DAD520IRORizezevAdara", "C:\\b.exe"));

    EXPECT_EQ(driver.RemoveLocal(), 0u);

    std::vector<std::string> drivers, monitors;
    for (const auto& d : spooler::enumPrinterDrivers(platform::kEnvironmentX64)) drivers.push_back(d.name);
    for (const auto& m : spooler::enumMonitors()) monitors.push_back(m.name);
    EXPECT_EQ(drivers, (std::vector<std::string>{"Duorexa Net"}));
    EXPECT_EQ(monitors, (std::vector<std::string>{"KVX520DL MONITOR Language Monitor"}));
    EXPECT_FALSE(registry::readString(registry::Hive::LocalMachine, kRunKey, "RIR520EZEzazuruDuruv", 260));
    EXPECT_EQ(registry::readString(registry::Hive::LocalMachine, kRunKey, "DAD520IRORizezevAdara", 260), "C:\\b.exe");
}

TEST_F(Removal, TheDriversFilesGoWithItUnlessAnotherDriverListsThem) {
    const std::string folder = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
    // Both passes share one fixture. The shared pass deletes Other Printer at its end, so the
    // second pass starts with no drivers registered, and addDriver rewrites the files that the
    // first pass kept.
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "another driver lists the same files" : "the driver's own files");
        addDriver("Duorexa", "");
        if (shared) addDriver("Other Printer", "");
        EXPECT_EQ(driver.RemoveLocal(), 0u);
        for (const char* file : {"P_UNIDRV.DLL", "P_DRV.GPD", "P_UNIDRVUI.DLL"}) {
            EXPECT_EQ(fs::exists(root.host(folder + file)), shared) << file;
        }
        if (shared) {
            ASSERT_TRUE(spooler::deletePrinterDriver(platform::kEnvironmentX64, "Other Printer"));
        }
    }
}

// A system-owned Settings subkey sits under the network driver's registry key. RemoveNetwork still
// returns non-zero because the printer keeps using the driver. Even so, the whole key is deleted
// and the printer remains.
TEST_F(Removal, ANetworkDriverThePrinterStillHoldsFailsAfterItsKeyWasDeletedByForce) {
    ASSERT_TRUE(spooler::addMonitor({"KVX520DL MONITOR Language Monitor", platform::kEnvironmentX64, "ROV520EVU_PLM.DLL"}));
    addDriver("Duorexa Net", "KVX520DL MONITOR Language Monitor");
    addPrinter("Duorexa Net", "Duorexa Net", "FILE2");
    const std::string key = "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\Duorexa Net";
    writeSystemKey(key + "\\Settings", "x", "1");
    // The driver object is switched to the network build's files before RemoveNetwork.
    driver.PrepareFiles(kNetworkBuild);

    EXPECT_NE(driver.RemoveNetwork(), 0u);
    EXPECT_FALSE(registry::keyExists(registry::Hive::LocalMachine, key));
    EXPECT_EQ(printerNames(), (std::vector<std::string>{"Duorexa Net"}));
}

TEST_F(Removal, TheRunningStatusMonitorOfTheBuildIsEndedByItsExecutableName) {
    // Stand-ins with the installed names: "sleep" copied under them.
    const fs::path folder = root.host("C:\\Program Files (x86)\\VARQ\\KVX520DL");
    fs::create_directories(folder);
    fs::copy_file("/bin/sleep", folder / "RAD520ER_PSM.EXE");
    fs::copy_file("/bin/sleep", folder / "rad520er_psm.exe.bak");
    fs::copy_file("/bin/sleep", folder / "DAD520UDE_RAD.EXE");
    std::string error;
    // Three copies of a sleeping program run under different names. Each sleeps 60 s, so each is
    // still running when the removal looks for it.
    auto usbMonitor = platform::ChildProcess::start({(folder / "RAD520ER_PSM.EXE").string(), "60"}, &error);
    auto lowerCase = platform::ChildProcess::start({(folder / "rad520er_psm.exe.bak").string(), "60"}, &error);
    auto netMonitor = platform::ChildProcess::start({(folder / "DAD520UDE_RAD.EXE").string(), "60"}, &error);
    ASSERT_TRUE(usbMonitor && lowerCase && netMonitor) << error;
    auto running = [] {
        std::vector<std::string> names;
        for (const auto& p : platform::snapshotProcesses()) names.push_back(p.exeFile);
        std::sort(names.begin(), names.end());
        return names;
    };
    // Polls for up to 100 × 20 ms = 2 s until all three processes appear in the snapshot.
    for (int i = 0; i < 100 && running().size() < 3; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(running(), (std::vector<std::string>{"DAD520UDE_RAD.EXE", "RAD520ER_PSM.EXE", "rad520er_psm.exe.bak"}));

    addDriver("Duorexa", "");
    EXPECT_EQ(driver.RemoveLocal(), 0u);
    // Only the process whose executable name matches exactly, case included, is ended. The
    // lower-case copy with its longer name and the network build's monitor keep running.
    EXPECT_EQ(running(), (std::vector<std::string>{"DAD520UDE_RAD.EXE", "rad520er_psm.exe.bak"}));
    // wait() on the ended process returns -1.
    EXPECT_EQ(usbMonitor->wait(), -1);
}

TEST_F(Removal, TheNetworkPortIsDeletedAndForgotten) {
    driver.portName = "10.1.2.3";
    auto xcv = spooler::openPrinter(",XcvMonitor Local Port");
    ASSERT_TRUE(xcv);
    std::vector<std::uint8_t> input;
    // The port name is passed as UTF-16LE bytes. Each ASCII character becomes its code followed by
    // 0, and the two zero bytes that follow end the string.
    for (char16_t c : std::u16string(u"10.1.2.3")) input.insert(input.end(), {static_cast<std::uint8_t>(c), 0});
    input.insert(input.end(), {0, 0});
    platform::DWORD status = 1;
    ASSERT_TRUE(spooler::xcvData(xcv->handle(), u"AddPort", input, &status));
    ASSERT_TRUE(spooler::findPort("10.1.2.3"));
    platform::profile::writeWinIniText("VOZODA_DAD520AVA", "PrintPortInUse", "10.1.2.3");

    EXPECT_EQ(driver.DeleteNetworkPort(), 0u);
    EXPECT_FALSE(spooler::findPort("10.1.2.3"));
    // win.ini as another program reads it.
    const std::string winIni = root.readHostFile(platform::winIniPath());
    // The raw file must still hold the key with an empty value followed by CRLF, rather than
    // having the key removed.
    EXPECT_NE(winIni.find("PrintPortInUse=\r\n"), std::string::npos) << winIni;
}

TEST_F(Removal, TheRemovalOfABuildShowsItsStagesInOrder) {
    struct Case {
        int build;
        std::string monitor;
        std::string product;
        std::string port;
        std::vector<std::string> status;
        std::vector<std::string> progress;
    };
    // The USB build shows four stages and progress 33, 66 and 100. The network build shows the
    // same stages, with a leading 66 from DisconnectNetwork as in the network-only test.
    const Case cases[] = {
        {kUsbBuild, "KVX520DL Language Monitor", "Duorexa", "USB001",
         {"正在卸载本地打印机设备...", "正在重新启动打印服务...", "正在删除本地打印驱动...", "正在删除本地打印相关文件..."},
         {"33", "66", "100"}},
        {kNetworkBuild, "KVX520DL MONITOR Language Monitor", "Duorexa Net", "FILE2",
         {"正在卸载网络打印机设备...", "正在重新启动打印服务...", "正在删除网络打印驱动...", "正在删除网络打印相关文件..."},
         {"66", "33", "66", "100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        // Both cases share one fixture. Clearing the entries keeps the second case's lines
        // separate, and the first removal has already emptied the printers and monitors.
        view.entries.clear();
        ASSERT_TRUE(spooler::addMonitor({c.monitor, platform::kEnvironmentX64, "X_PLM.DLL"}));
        addDriver(c.product, c.monitor);
        addPrinter(c.product, c.product, c.port);
        EXPECT_EQ(RemovePrintDriver(driver, c.build), 0u);
        EXPECT_EQ(statusLines(), c.status);
        EXPECT_EQ(progressSteps(), c.progress);
        EXPECT_EQ(view.status, "");
        EXPECT_TRUE(printerNames().empty());
        // The case's language monitor is removed along with its driver.
        EXPECT_TRUE(spooler::enumMonitors().empty());
    }
}

// With no network build installed, removal fails at the driver stage and shows only three stages.
// The port stage never runs, so win.ini keeps the port name.
TEST_F(Removal, ANetworkBuildThatIsNotInstalledFailsAtItsDriverStageAndKeepsThePort) {
    platform::profile::writeWinIniText("VOZODA_DAD520AVA", "PrintPortInUse", "10.9.9.9");
    EXPECT_NE(RemovePrintDriver(driver, kNetworkBuild), 0u);
    EXPECT_EQ(statusLines(), (std::vector<std::string>{"正在卸载网络打印机设备...", "正在重新启动打印服务...", "正在删除网络打印驱动..."}));
    // The port stage is not reached.
    EXPECT_EQ(platform::profile::readWinIniText("VOZODA_DAD520AVA", "PrintPortInUse", "", 32), "10.9.9.9");
}

}  // namespace
}  // namespace kvx::installer
