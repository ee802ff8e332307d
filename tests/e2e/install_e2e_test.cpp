// The installer program end to end: KVX520DLSetup installs from the installation medium
// into a private machine, with the printer simulator as the printer (a USB device of the
// machine or a TCP printer on loopback); then kvx520 prints by printer name and the audit
// row appears in the database of the chosen log folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "test_medium.h"
#include "auditlog/raw_sqlcipher.h"
#include "e2e/e2e_support.h"
#include "platform/fs/paths.h"
#include "platform/process/child_process.h"
#include "platform/process/program_run.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "printer_sim/job_decoder.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/sim_thread.h"
#include "support/temp_machine_root.h"

namespace kvx::e2e {
namespace {

namespace fs = std::filesystem;
namespace spooler = platform::spooler;
using namespace std::chrono_literals;

constexpr const char* kProgramFolder = "C:\\Program Files (x86)\\VARQ\\KVX520DL";
constexpr const char* kDriverDir32 = "C:\\Windows\\System32\\spool\\drivers\\W32X86";
constexpr const char* kDriverDir64 = "C:\\Windows\\System32\\spool\\drivers\\x64";
constexpr const char* kPrinterHardwareId = "USB\\VID_4b56&PID_0520&REV_0001&MI_00";

const fs::path& medium() { return testMedium("install-e2e-medium"); }

// KVX520DLSetup install with `args` after the command word, from `from` (the medium).
RunResult install(const std::vector<std::string>& args, const fs::path& from = medium()) {
    std::vector<std::string> argv = {KVX_SETUP_PROGRAM, "--medium", from.string(), "install"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
}

// A machine with no waits: the installer's 3, 5 and 7 second pauses take no time.
struct Machine {
    Machine() {
        setenv("KVX520_TIME_SCALE", "0", 1);
        root.writeHostFile("C:\\PrintLog\\readme.txt", "audit logs");
    }
    ~Machine() { unsetenv("KVX520_TIME_SCALE"); }

    std::string text(const std::string& file, const char* section, const char* key) const {
        return platform::profile::readText(file, section, key, "(missing)", 260);
    }
    std::string winIni(const char* section, const char* key) const {
        return platform::profile::readWinIniText(section, key, "(missing)", 260);
    }
    std::string runValue(const char* name) const {
        return platform::registry::readString(platform::registry::Hive::LocalMachine,
                                              "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", name, 260)
            .value_or("(missing)");
    }
    std::vector<std::string> monitorStarts() const {
        std::vector<std::string> lines;
        std::ifstream in(root.dir() / "monitor-starts.txt");
        for (std::string line; std::getline(in, line);) lines.push_back(fs::path(line).filename().string());
        return lines;
    }

    test::TempMachineRoot root;
};

// The rows of a build's audit database in the log folder, read as another program reads them.
std::size_t auditRows(const std::string& database) {
    for (int i = 0; i < 200; ++i) {
        const auto rows = test::rawReadTable(platform::hostPath(database), "30497712", "PRINTDOC");
        if (rows && !rows->empty()) return rows->size();
        std::this_thread::sleep_for(50ms);
    }
    return 0;
}

// A page to print.
fs::path writePage(const Machine& m) {
    Picture picture(2480, 3508);
    picture.fill(300, 400, 1200, 200, 1);
    const fs::path file = m.root.dir() / "page.pbm";
    writePbm(file, picture);
    return file;
}

// What an installed build must hold, whatever the route.
void expectInstalledBuild(const Machine& m, const std::string& printer, const std::string& port,
                          const char* stateFile, const char* database, const char* runValue, const char* monitor) {
    auto handle = spooler::openPrinter(printer);
    ASSERT_NE(handle, nullptr) << printer;
    const auto info = spooler::getPrinter(handle->handle());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->driverName, printer);
    EXPECT_EQ(info->portName, port);
    const auto driver = spooler::getPrinterDriver(handle->handle());
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->environment, "Windows x64");
    EXPECT_TRUE(fs::exists(platform::hostPath(driver->driverPath))) << driver->driverPath;
    bool monitorInstalled = false;
    for (const auto& mon : spooler::enumMonitors()) monitorInstalled |= mon.name == driver->monitorName;
    EXPECT_TRUE(monitorInstalled) << driver->monitorName;
    EXPECT_TRUE(spooler::findPort(port)) << port;

    // The folder as the folder check leaves it on Windows 6.0 and later: lower-cased.
    const std::string databasePath = std::string("c:\\printlog\\") + database;
    EXPECT_TRUE(fs::exists(platform::hostPath(databasePath))) << databasePath;
    EXPECT_EQ(m.text(std::string(kDriverDir32) + "\\3\\" + stateFile, "FAX", "PrintLog"), databasePath);
    EXPECT_EQ(m.text(std::string(kProgramFolder) + "\\" + stateFile, "FAX", "PrintLog"), databasePath);
    // The settings UI finds the database through the driver INI: the 32-bit programs' copy
    // and the registered driver's copy name the same database.
    const std::string driverIni = printer == "Duorexa" ? "VAR520AV_EDI.INI" : "VAD520ODA_VED.INI";
    for (const char* folder : {kDriverDir32, kDriverDir64}) {
        const std::string ini = std::string(folder) + "\\3\\" + driverIni;
        EXPECT_EQ(m.text(ini, "Fax", "PrintLog"), databasePath) << ini;
        EXPECT_EQ(m.text(ini, "OEMFiles", "OEMDriverFile1"), printer == "Duorexa" ? "VAR520AV_EDI.DLL" : "VAD520ODA_VED.DLL")
            << ini << ": the shipped keys stay";
    }
    EXPECT_EQ(m.runValue(runValue), std::string(kProgramFolder) + "\\" + monitor);
    EXPECT_TRUE(fs::exists(platform::hostPath(std::string(kProgramFolder) + "\\" + monitor)));
}

TEST(InstallE2E, UsbBuildWithThePrinterPresentTakesThePlugAndPlayRoute) {
    ASSERT_FALSE(medium().empty()) << "the installation medium could not be made";
    Machine m;
    auto sink = std::make_shared<printer_sim::DecodingJobSink>(m.root.dir() / "printed");
    printer_sim::PrinterSim sim;
    sim.setJobSink(sink);
    ASSERT_TRUE(sim.attachUsb("install-e2e", {kPrinterHardwareId}));
    printer_sim::SimThread running(sim);

    const RunResult run = install({"usb", "--log-folder", "C:\\PrintLog"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("本地打印驱动安装成功!"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("usb: 0"), std::string::npos) << run.out;

    // Plug and Play named the port after the device; the database lies in the chosen folder
    // (lower-cased, as the folder check leaves it on Windows 6.0 and later).
    const auto printers = spooler::enumPrinters();
    ASSERT_EQ(printers.size(), 1u);
    const std::string port = printers[0].portName;
    EXPECT_EQ(port.rfind("USB", 0), 0u) << port;
    EXPECT_EQ(m.text(std::string(kDriverDir32) + "\\3\\RAD520ER_SMD.DAT", "FAX", "PrintLog"),
              "c:\\printlog\\DOZ520UZ_ODa.MDB");
    expectInstalledBuild(m, "Duorexa", port, "RAD520ER_SMD.DAT", "DOZ520UZ_ODa.MDB", "RIR520EZEzazuruDuruv",
                         "RAD520ER_PSM.EXE");
    EXPECT_EQ(spooler::getDefaultPrinter(), "Duorexa");
    EXPECT_EQ(m.winIni("Q7Setup", "AUTOSELECT"), "0");
    EXPECT_EQ(m.winIni("Q7Setup", "STM"), "1");
    EXPECT_EQ(m.winIni("Q7Setup", "Driver"), "0");
    EXPECT_EQ(m.winIni("DRVSTM", "StmInUse"), "0");
    EXPECT_EQ(m.winIni("DRVSTM", "Connect"), "1");
    EXPECT_EQ(m.winIni("DRVSTM", "PgmCode"), "0");
    EXPECT_EQ(m.monitorStarts(), std::vector<std::string>{"RAD520ER_PSM.EXE"});

    const RunResult printed = runKvx520({"print", "--printer", "Duorexa", "--dpi", "300", writePage(m).string()});
    ASSERT_EQ(printed.status, 0) << printed.err;
    for (int i = 0; i < 500 && sink->reports().empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(sink->reports().size(), 1u);
    EXPECT_TRUE(sink->reports()[0].ok) << sink->reports()[0].describe();
    EXPECT_EQ(auditRows("C:\\PrintLog\\DOZ520UZ_ODa.MDB"), 1u);

    // Installing again over the first installation succeeds and keeps the audit rows.
    const RunResult again = install({"usb", "--log-folder", "C:\\PrintLog"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(auditRows("C:\\PrintLog\\DOZ520UZ_ODa.MDB"), 1u);
    EXPECT_EQ(spooler::enumPrinters().size(), 1u);
}

TEST(InstallE2E, UsbBuildWithoutThePrinterEndsWith61166) {
    ASSERT_FALSE(medium().empty());
    Machine m;
    const RunResult run = install({"usb", "--log-folder", "C:\\PrintLog"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("找不到指定设备!"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("usb: 61166"), std::string::npos) << run.out;
    EXPECT_TRUE(spooler::enumPrinters().empty());
    EXPECT_TRUE(m.monitorStarts().empty());
}

TEST(InstallE2E, UsbBuildFallsBackToItsKnownPortWhenThePrinterIsUnplugged) {
    ASSERT_FALSE(medium().empty());
    Machine m;
    std::string port;
    {
        // The printer was plugged in once: Windows gave it a port and kept it.
        printer_sim::PrinterSim sim;
        ASSERT_TRUE(sim.attachUsb("install-e2e", {kPrinterHardwareId}));
        printer_sim::SimThread running(sim);
        const RunResult first = install({"usb", "--log-folder", "C:\\PrintLog"});
        ASSERT_EQ(first.status, 0) << first.out << first.err;
        port = spooler::enumPrinters().at(0).portName;
    }
    // Unplugged, the printer's queue is deleted by hand; the installer finds the port again
    // and adds the printer on it without Plug and Play.
    {
        auto printer = spooler::openPrinter("Duorexa");
        ASSERT_NE(printer, nullptr);
        ASSERT_TRUE(spooler::deletePrinter(printer->handle()));
    }
    const RunResult run = install({"usb", "--log-folder", "C:\\PrintLog"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    expectInstalledBuild(m, "Duorexa", port, "RAD520ER_SMD.DAT", "DOZ520UZ_ODa.MDB", "RIR520EZEzazuruDuruv",
                         "RAD520ER_PSM.EXE");
}

TEST(InstallE2E, NetworkBuildWithAnAddressPrintsThroughTheNetworkPrinter) {
    ASSERT_FALSE(medium().empty());
    Machine m;
    auto sink = std::make_shared<printer_sim::DecodingJobSink>(m.root.dir() / "printed");
    printer_sim::PrinterSim sim;
    sim.setJobSink(sink);
    auto tcp = sim.listenTcp();
    ASSERT_TRUE(tcp);
    printer_sim::SimThread running(sim);
    // The printer listens on loopback at a port of its own, which the machine's TCP/IP port
    // configuration names.
    auto ports = platform::registry::Key::create(
        platform::registry::Hive::LocalMachine,
        "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\127.0.0.1",
        platform::security::KEY_ALL_ACCESS);
    ASSERT_TRUE(ports);
    ASSERT_EQ(ports->setDword("PortNumber", *tcp), 0);

    const RunResult run = install({"net", "--log-folder", "C:\\PrintLog", "--address", "127.0.0.1"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("网络打印驱动安装成功!"), std::string::npos) << run.out;
    expectInstalledBuild(m, "Duorexa Net", "127.0.0.1", "REV520ARO_ZER.DAT", "RUV520EVU_VUv.MDB",
                         "DAD520IRORizezevAdara", "DAD520UDE_RAD.EXE");
    EXPECT_EQ(spooler::getDefaultPrinter(), "Duorexa Net");
    EXPECT_EQ(m.winIni("ZAD520IVIZiruv", "STM"), "1");
    EXPECT_EQ(m.winIni("VOZODA_DAD520AVA", "Connect"), "1");
    EXPECT_EQ(m.winIni("VOZODA_DAD520AVA", "PrintPortInUse"), "127.0.0.1");
    EXPECT_EQ(m.monitorStarts(), std::vector<std::string>{"DAD520UDE_RAD.EXE"});

    const RunResult printed = runKvx520({"print", "--printer", "Duorexa Net", "--dpi", "300", writePage(m).string()});
    ASSERT_EQ(printed.status, 0) << printed.err;
    for (int i = 0; i < 500 && sink->reports().empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(sink->reports().size(), 1u);
    EXPECT_TRUE(sink->reports()[0].ok) << sink->reports()[0].describe();
    EXPECT_EQ(auditRows("C:\\PrintLog\\RUV520EVU_VUv.MDB"), 1u);

    const RunResult again = install({"net", "--log-folder", "C:\\PrintLog", "--address", "127.0.0.1"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
}

TEST(InstallE2E, BothBuildsTogetherMakeTheUsbPrinterTheDefault) {
    ASSERT_FALSE(medium().empty());
    Machine m;
    printer_sim::PrinterSim sim;
    ASSERT_TRUE(sim.attachUsb("install-e2e", {kPrinterHardwareId}));
    printer_sim::SimThread running(sim);
    const RunResult run = install({"both", "--log-folder", "C:\\PrintLog", "--address", "127.0.0.1"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("本地打印驱动安装成功!"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("网络打印驱动安装成功!"), std::string::npos) << run.out;
    EXPECT_EQ(spooler::enumPrinters().size(), 2u);
    EXPECT_EQ(spooler::getDefaultPrinter(), "Duorexa");
    EXPECT_EQ(m.monitorStarts(), (std::vector<std::string>{"RAD520ER_PSM.EXE", "DAD520UDE_RAD.EXE"}));
}

TEST(InstallE2E, AMediumWithoutTheDriverFileFailsWithItsErrorCode) {
    ASSERT_FALSE(medium().empty());
    Machine m;
    // A copy of the medium (as links) that lacks the network build's Unidrv driver file.
    const fs::path broken = m.root.dir() / "broken-medium";
    for (const auto& entry : fs::recursive_directory_iterator(medium())) {
        const fs::path target = broken / fs::relative(entry.path(), medium());
        if (entry.is_directory()) {
            fs::create_directories(target);
        } else {
            fs::create_directories(target.parent_path());
            fs::create_symlink(entry.path(), target);
        }
    }
    fs::remove(broken / "net" / "amd64" / "ROV520EVU_UNIDRV.DLL");
    const RunResult run = install({"net", "--log-folder", "C:\\PrintLog", "--address", "127.0.0.1"}, broken);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("网络打印驱动安装失败!"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("net: 2"), std::string::npos) << run.out;  // ERROR_FILE_NOT_FOUND
    std::size_t boxes = 0;
    for (std::size_t at = run.err.find("正在添加打印驱动!"); at != std::string::npos;
         at = run.err.find("正在添加打印驱动!", at + 1)) {
        ++boxes;
    }
    EXPECT_EQ(boxes, 3u) << run.err;
    EXPECT_FALSE(spooler::openPrinter("Duorexa Net"));
}

}  // namespace
}  // namespace kvx::e2e
