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
#include "platform/base/os_version.h"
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
    // The setup program's path comes from the KVX_SETUP_PROGRAM definition, and "--medium" comes
    // before the command word so a test can point the installer at a changed copy of the medium.
    std::vector<std::string> argv = {KVX_SETUP_PROGRAM, "--medium", from.string(), "install"};
    // The arguments follow "install" unchanged: {"usb", "--log-folder", "C:\\PrintLog"} runs setup
    // --medium <dir> install usb --log-folder C:\PrintLog.
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
}

// A machine with no waits: the installer's 3, 5 and 7 second pauses take no time.
struct Machine {
    Machine() {
        // The scale is set before anything runs in this machine, and the overwrite flag 1 replaces
        // any value an earlier test left behind.
        setenv("KVX520_TIME_SCALE", "0", 1);
        // This file makes the log folder exist and gives the refusal cases a file to name as the
        // folder; readmeText later shows that it was not overwritten.
        root.writeHostFile("C:\\PrintLog\\readme.txt", "audit logs");
    }
    // The scale is unset so it does not reach tests that make no Machine.
    ~Machine() { unsetenv("KVX520_TIME_SCALE"); }

    // The key is read through the profile functions with "(missing)" as the default, so an absent
    // key shows up in a failed comparison; 260 is the buffer length.
    std::string text(const std::string& file, const char* section, const char* key) const {
        return platform::profile::readText(file, section, key, "(missing)", 260);
    }
    std::string winIni(const char* section, const char* key) const {
        return platform::profile::readWinIniText(section, key, "(missing)", 260);
    }
    // The value is read from the machine-wide Run key, where an installed build names its status
    // monitor program; it gives "(missing)" when the value is absent.
    std::string runValue(const char* name) const {
        return platform::registry::readString(platform::registry::Hive::LocalMachine,
                                              "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", name, 260)
            .value_or("(missing)");
    }
    std::string readmeText() const { return readFile(root.host("C:\\PrintLog\\readme.txt")); }
    // Each started monitor appends its own path as a line; only the file name is kept, so the
    // check does not depend on the folder it ran from. When the file does not exist the stream
    // fails at once and the list is empty.
    std::vector<std::string> monitorStarts() const {
        std::vector<std::string> lines;
        std::ifstream in(root.dir() / "monitor-starts.txt");
        for (std::string line; std::getline(in, line);) lines.push_back(fs::path(line).filename().string());
        return lines;
    }

    // Members are built before the constructor body runs, so the machine root exists when the
    // readme is written into it. It is destroyed only after the destructor body has run.
    test::TempMachineRoot root;
};

// The rows of a build's audit database in the log folder, read as another program reads them.
std::size_t auditRows(const std::string& database) {
    // The table is polled up to 200 times with 50 ms pauses, about 10 s in all, because the row
    // can appear after kvx520 has exited. The result is 0 if no row has arrived by then.
    for (int i = 0; i < 200; ++i) {
        // An empty result (the database cannot be read yet) and an empty table are both treated as
        // "not written yet".
        const auto rows = test::rawReadTable(platform::hostPath(database), "30497712", "PRINTDOC");
        if (rows && !rows->empty()) return rows->size();
        std::this_thread::sleep_for(50ms);
    }
    return 0;
}

// A page to print.
fs::path writePage(const Machine& m) {
    // At the 300 dpi that the tests print with, 2480 by 3508 pixels is an A4 page; the filled
    // block gives the decoder something other than a blank page.
    Picture picture(2480, 3508);
    picture.fill(300, 400, 1200, 200, 1);
    const fs::path file = m.root.dir() / "page.pbm";
    writePbm(file, picture);
    return file;
}

// A copy of the medium in `dir` made of links to its files, for a test to change a file of.
fs::path linkedMediumCopy(const fs::path& dir) {
    // The real medium is walked recursively. Folders are recreated and each file becomes a
    // symbolic link, so removing or replacing an entry changes only this copy.
    for (const auto& entry : fs::recursive_directory_iterator(medium())) {
        const fs::path target = dir / fs::relative(entry.path(), medium());
        if (entry.is_directory()) {
            fs::create_directories(target);
        } else {
            fs::create_directories(target.parent_path());
            fs::create_symlink(entry.path(), target);
        }
    }
    return dir;
}

// Replaces a file of a linked medium copy by a shell script.
void writeScript(const fs::path& file, const std::string& body) {
    // The link has to be removed first, or the stream would write through it into the shared
    // medium's file; once it is gone, a plain file is created in the copy.
    fs::remove(file);
    std::ofstream(file) << "#!/bin/sh\n" << body;
    // The owner's execute bit lets the installer run the script in place of the program it
    // replaces.
    fs::permissions(file, fs::perms::owner_all, fs::perm_options::add);
}

// The files in the program folder, by name.
std::vector<std::string> programFolderFiles(const Machine& m) {
    std::vector<std::string> names;
    // The error_code overload is used so that a missing program folder, as a cleaned-away build
    // leaves it, gives an empty list and does not throw.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m.root.host(kProgramFolder), ec)) {
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    return names;
}

// What an installed build must hold, whatever the route.
void expectInstalledBuild(const Machine& m, const std::string& printer, const std::string& port,
                          const char* stateFile, const char* database, const char* runValue, const char* monitor) {
    auto handle = spooler::openPrinter(printer);
    // A null handle means no queue of that name exists.
    ASSERT_NE(handle, nullptr) << printer;
    const auto info = spooler::getPrinter(handle->handle());
    ASSERT_TRUE(info);
    // Each build's driver is registered under the printer's own name.
    EXPECT_EQ(info->driverName, printer);
    EXPECT_EQ(info->portName, port);
    const auto driver = spooler::getPrinterDriver(handle->handle());
    ASSERT_TRUE(driver);
    // The driver must be registered for the x64 environment, and the file it names must exist on
    // the machine.
    EXPECT_EQ(driver->environment, "Windows x64");
    EXPECT_TRUE(fs::exists(platform::hostPath(driver->driverPath))) << driver->driverPath;
    bool monitorInstalled = false;
    // The driver's monitor must be among the installed monitors; |= keeps a match found anywhere
    // in the list.
    for (const auto& mon : spooler::enumMonitors()) monitorInstalled |= mon.name == driver->monitorName;
    EXPECT_TRUE(monitorInstalled) << driver->monitorName;
    EXPECT_TRUE(spooler::findPort(port)) << port;

    // The folder as the folder check leaves it on Windows 6.0 and later: lower-cased.
    const std::string databasePath = std::string("c:\\printlog\\") + database;
    EXPECT_TRUE(fs::exists(platform::hostPath(databasePath))) << databasePath;
    // The state file exists twice, in the 32-bit driver folder's "3" subfolder and in the program
    // folder, and both copies must name the same lower-cased path under the FAX section.
    EXPECT_EQ(m.text(std::string(kDriverDir32) + "\\3\\" + stateFile, "FAX", "PrintLog"), databasePath);
    EXPECT_EQ(m.text(std::string(kProgramFolder) + "\\" + stateFile, "FAX", "PrintLog"), databasePath);
    // The settings UI finds the database through the driver INI: the 32-bit programs' copy
    // and the registered driver's copy name the same database.
    const std::string driverIni = printer == "Duorexa" ? "VAR520AV_EDI.INI" : "VAD520ODA_VED.INI";
    // The INI file is chosen by printer name: the USB build's printer uses one name, and any other
    // name is taken to be the network build. Both the 32-bit and the x64 driver folders are
    // checked.
    for (const char* folder : {kDriverDir32, kDriverDir64}) {
        const std::string ini = std::string(folder) + "\\3\\" + driverIni;
        EXPECT_EQ(m.text(ini, "Fax", "PrintLog"), databasePath) << ini;
        EXPECT_EQ(m.text(ini, "OEMFiles", "OEMDriverFile1"), printer == "Duorexa" ? "VAR520AV_EDI.DLL" : "VAD520ODA_VED.DLL")
            << ini << ": the shipped keys stay";
    }
    // The Run value must be the full path of the monitor in the program folder, and that file must
    // exist.
    EXPECT_EQ(m.runValue(runValue), std::string(kProgramFolder) + "\\" + monitor);
    EXPECT_TRUE(fs::exists(platform::hostPath(std::string(kProgramFolder) + "\\" + monitor)));
}

TEST(InstallE2E, UsbBuildWithThePrinterPresentTakesThePlugAndPlayRoute) {
    ASSERT_FALSE(medium().empty()) << "the installation medium could not be made";
    Machine m;
    // The sink decodes each job the simulator receives and writes it under "printed"; its
    // reports() are how the test sees a job arrive.
    auto sink = std::make_shared<printer_sim::DecodingJobSink>(m.root.dir() / "printed");
    printer_sim::PrinterSim sim;
    sim.setJobSink(sink);
    // Attaching before the install makes the device present, so the installer can find it by the
    // hardware ID.
    ASSERT_TRUE(sim.attachUsb("install-e2e", {kPrinterHardwareId}));
    // The thread serves the simulator while it is in scope. It is declared after the simulator, so
    // it is destroyed first and stops before the simulator goes away.
    printer_sim::SimThread running(sim);

    const RunResult run = install({"usb", "--log-folder", "C:\\PrintLog"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("本地打印驱动安装成功!"), std::string::npos) << run.out;
    // The "usb:" line carries the build's result code, and 0 is success.
    EXPECT_NE(run.out.find("usb: 0"), std::string::npos) << run.out;

    // Plug and Play named the port after the device; the database lies in the chosen folder
    // (lower-cased, as the folder check leaves it on Windows 6.0 and later).
    const auto printers = spooler::enumPrinters();
    // Exactly one queue: the USB build adds only its own printer.
    ASSERT_EQ(printers.size(), 1u);
    const std::string port = printers[0].portName;
    // rfind with a starting position of 0 returns 0 only when the port name begins with "USB".
    EXPECT_EQ(port.rfind("USB", 0), 0u) << port;
    // Only the folder part is lower-cased; the database file name keeps its mixed case.
    EXPECT_EQ(m.text(std::string(kDriverDir32) + "\\3\\RAD520ER_SMD.DAT", "FAX", "PrintLog"),
              "c:\\printlog\\DOZ520UZ_ODa.MDB");
    expectInstalledBuild(m, "Duorexa", port, "RAD520ER_SMD.DAT", "DOZ520UZ_ODa.MDB", "RIR520EZEzazuruDuruv",
                         "RAD520ER_PSM.EXE");
    EXPECT_EQ(spooler::getDefaultPrinter(), "Duorexa");
    // These are the win.ini values the USB build leaves, compared as they were written.
    EXPECT_EQ(m.winIni("Q7Setup", "AUTOSELECT"), "0");
    EXPECT_EQ(m.winIni("Q7Setup", "STM"), "1");
    EXPECT_EQ(m.winIni("Q7Setup", "Driver"), "0");
    EXPECT_EQ(m.winIni("DRVSTM", "StmInUse"), "0");
    EXPECT_EQ(m.winIni("DRVSTM", "Connect"), "1");
    EXPECT_EQ(m.winIni("DRVSTM", "PgmCode"), "0");
    // Exactly one start, by the USB build's monitor, shows that the installer started it once.
    EXPECT_EQ(m.monitorStarts(), std::vector<std::string>{"RAD520ER_PSM.EXE"});

    // kvx520 finds the queue by name, and the 300 dpi matches the page's pixel size.
    const RunResult printed = runKvx520({"print", "--printer", "Duorexa", "--dpi", "300", writePage(m).string()});
    ASSERT_EQ(printed.status, 0) << printed.err;
    // The wait is up to 500 times 10 ms, about 5 s, because the job reaches the simulator
    // asynchronously after kvx520 returns.
    for (int i = 0; i < 500 && sink->reports().empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(sink->reports().size(), 1u);
    EXPECT_TRUE(sink->reports()[0].ok) << sink->reports()[0].describe();
    // One job gives one audit row in the database of the chosen folder.
    EXPECT_EQ(auditRows("C:\\PrintLog\\DOZ520UZ_ODa.MDB"), 1u);

    // Installing again over the first installation succeeds and keeps the audit rows.
    const RunResult again = install({"usb", "--log-folder", "C:\\PrintLog"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(auditRows("C:\\PrintLog\\DOZ520UZ_ODa.MDB"), 1u);
    // The second install reuses the queue; it does not add a second printer.
    EXPECT_EQ(spooler::enumPrinters().size(), 1u);
}

TEST(InstallE2E, UsbBuildWithoutThePrinterEndsWith61166) {
    ASSERT_FALSE(medium().empty());
    Machine m;
    // No simulator is attached here, so the device the USB build looks for is absent.
    const RunResult run = install({"usb", "--log-folder", "C:\\PrintLog"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("找不到指定设备!"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("usb: 61166"), std::string::npos) << run.out;
    // The failed attempt leaves no queue and starts no monitor.
    EXPECT_TRUE(spooler::enumPrinters().empty());
    EXPECT_TRUE(m.monitorStarts().empty());
}

TEST(InstallE2E, UsbBuildFallsBackToItsKnownPortWhenThePrinterIsUnplugged) {
    ASSERT_FALSE(medium().empty());
    Machine m;
    // The port is captured inside the scope, and the scope's end destroys the simulator, which
    // unplugs the device before the second install.
    std::string port;
    {
        // The printer was plugged in once: Windows gave it a port and kept it.
        printer_sim::PrinterSim sim;
        ASSERT_TRUE(sim.attachUsb("install-e2e", {kPrinterHardwareId}));
        printer_sim::SimThread running(sim);
        const RunResult first = install({"usb", "--log-folder", "C:\\PrintLog"});
        ASSERT_EQ(first.status, 0) << first.out << first.err;
        // at(0) throws if the first install left no queue, so the test fails instead of reading
        // past the end.
        port = spooler::enumPrinters().at(0).portName;
    }
    // Unplugged, the printer's queue is deleted by hand; the installer finds the port again
    // and adds the printer on it without Plug and Play.
    {
        auto printer = spooler::openPrinter("Duorexa");
        ASSERT_NE(printer, nullptr);
        // Only the queue is deleted; the port Windows gave the device remains for the installer to
        // find.
        ASSERT_TRUE(spooler::deletePrinter(printer->handle()));
    }
    const RunResult run = install({"usb", "--log-folder", "C:\\PrintLog"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The reinstalled printer must sit on the same port the first install got.
    expectInstalledBuild(m, "Duorexa", port, "RAD520ER_SMD.DAT", "DOZ520UZ_ODa.MDB", "RIR520EZEzazuruDuruv",
                         "RAD520ER_PSM.EXE");
}

TEST(InstallE2E, NetworkBuildWithAnAddressPrintsThroughTheNetworkPrinter) {
    ASSERT_FALSE(medium().empty());
    Machine m;
    auto sink = std::make_shared<printer_sim::DecodingJobSink>(m.root.dir() / "printed");
    printer_sim::PrinterSim sim;
    sim.setJobSink(sink);
    // listenTcp gives the simulator's loopback port number; the ASSERT stops the test if it could
    // not listen.
    auto tcp = sim.listenTcp();
    ASSERT_TRUE(tcp);
    printer_sim::SimThread running(sim);
    // The printer listens on loopback at a port of its own, which the machine's TCP/IP port
    // configuration names.
    auto ports = platform::registry::Key::create(
        platform::registry::Hive::LocalMachine,
        "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\127.0.0.1",
        platform::security::KEY_ALL_ACCESS);
    // An empty result means the registry key could not be created.
    ASSERT_TRUE(ports);
    ASSERT_EQ(ports->setDword("PortNumber", *tcp), 0);

    // The network build needs "--address"; the address becomes the port's name.
    const RunResult run = install({"net", "--log-folder", "C:\\PrintLog", "--address", "127.0.0.1"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("网络打印驱动安装成功!"), std::string::npos) << run.out;
    // The network build has its own state file, database, Run value and monitor, all distinct from
    // the USB build's.
    expectInstalledBuild(m, "Duorexa Net", "127.0.0.1", "REV520ARO_ZER.DAT", "RUV520EVU_VUv.MDB",
                         "DAD520IRORizezevAdara", "DAD520UDE_RAD.EXE");
    EXPECT_EQ(spooler::getDefaultPrinter(), "Duorexa Net");
    EXPECT_EQ(m.winIni("ZAD520IVIZiruv", "STM"), "1");
    EXPECT_EQ(m.winIni("VOZODA_DAD520AVA", "Connect"), "1");
    // The address in use is recorded in win.ini; the re-run test checks that it follows a change
    // of address.
    EXPECT_EQ(m.winIni("VOZODA_DAD520AVA", "PrintPortInUse"), "127.0.0.1");
    EXPECT_EQ(m.monitorStarts(), std::vector<std::string>{"DAD520UDE_RAD.EXE"});

    const RunResult printed = runKvx520({"print", "--printer", "Duorexa Net", "--dpi", "300", writePage(m).string()});
    ASSERT_EQ(printed.status, 0) << printed.err;
    for (int i = 0; i < 500 && sink->reports().empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(sink->reports().size(), 1u);
    EXPECT_TRUE(sink->reports()[0].ok) << sink->reports()[0].describe();
    EXPECT_EQ(auditRows("C:\\PrintLog\\RUV520EVU_VUv.MDB"), 1u);

    // A second install with the same address must also succeed.
    const RunResult again = install({"net", "--log-folder", "C:\\PrintLog", "--address", "127.0.0.1"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
}

TEST(InstallE2E, BothBuildsTogetherMakeTheUsbPrinterTheDefault) {
    ASSERT_FALSE(medium().empty());
    Machine m;
    printer_sim::PrinterSim sim;
    ASSERT_TRUE(sim.attachUsb("install-e2e", {kPrinterHardwareId}));
    printer_sim::SimThread running(sim);
    // With both builds requested and the USB device present, each build prints its own success
    // line.
    const RunResult run = install({"both", "--log-folder", "C:\\PrintLog", "--address", "127.0.0.1"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("本地打印驱动安装成功!"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("网络打印驱动安装成功!"), std::string::npos) << run.out;
    EXPECT_EQ(spooler::enumPrinters().size(), 2u);
    // Both printers are installed, but the USB build's printer ends as the default.
    EXPECT_EQ(spooler::getDefaultPrinter(), "Duorexa");
    // The monitors start in the order USB build, then network build; the extra parentheses keep
    // the braces' comma from splitting the macro argument.
    EXPECT_EQ(m.monitorStarts(), (std::vector<std::string>{"RAD520ER_PSM.EXE", "DAD520UDE_RAD.EXE"}));
}

TEST(InstallE2E, AMediumWithoutADriverFileFailsAndTheBuildIsCleanedAway) {
    ASSERT_FALSE(medium().empty());
    struct Case {
        const char* build;
        const char* missing;  // on the medium
        const char* result;
        const char* failedLine;
        const char* printer;
    };
    // The network build's Unidrv driver file, and the USB build's render plug-in (a
    // dependent file: a driver registered without it would fail every job).
    const Case cases[] = {
        {"net", "net/amd64/ROV520EVU_UNIDRV.DLL", "net: 2", "网络打印驱动安装失败!", "Duorexa Net"},
        {"usb", "pc/amd64/VAR520AV_EDI.DLL", "usb: 2", "本地打印驱动安装失败!", "Duorexa"},
    };
    // Each case gets a fresh Machine and simulator, so leftovers from one case cannot satisfy the
    // next case's checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        Machine m;
        printer_sim::PrinterSim sim;
        ASSERT_TRUE(sim.attachUsb("install-e2e", {kPrinterHardwareId}));
        printer_sim::SimThread running(sim);
        const fs::path broken = linkedMediumCopy(m.root.dir() / "broken-medium");
        // Removing the link drops the file from this copy only; the shared medium keeps it.
        fs::remove(broken / c.missing);
        // The same argument list serves both builds, with "--address" given in each case.
        const RunResult run = install({c.build, "--log-folder", "C:\\PrintLog", "--address", "127.0.0.1"}, broken);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find(c.failedLine), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.result), std::string::npos) << run.out;  // ERROR_FILE_NOT_FOUND
        std::size_t boxes = 0;
        // The search resumes one place past each match, so every occurrence on stderr is counted
        // once; exactly three are expected.
        for (std::size_t at = run.err.find("正在添加打印驱动!"); at != std::string::npos;
             at = run.err.find("正在添加打印驱动!", at + 1)) {
            ++boxes;
        }
        EXPECT_EQ(boxes, 3u) << run.err;
        // A false result means no queue of that name exists.
        EXPECT_FALSE(spooler::openPrinter(c.printer));
        // Cleaned away as the wizard's install run cleans a failed build.
        EXPECT_TRUE(spooler::enumMonitors().empty());
        EXPECT_TRUE(spooler::enumPrinterDrivers("Windows x64").empty());
        EXPECT_EQ(programFolderFiles(m), std::vector<std::string>{});
        EXPECT_EQ(m.runValue("RIR520EZEzazuruDuruv"), "(missing)");
        EXPECT_EQ(m.runValue("DAD520IRORizezevAdara"), "(missing)");
        EXPECT_FALSE(spooler::findPort("127.0.0.1"));
    }
}

TEST(InstallE2E, TheLogFolderIsMadeWhenMissingAndRefusedWhenItCannotHoldTheDatabase) {
    ASSERT_FALSE(medium().empty());
    struct Case {
        const char* folder;
        int status;
        const char* said;        // on stderr ("" for nothing)
        const char* database;    // where the audit database is then ("" for nowhere)
    };
    // A missing nested folder is created, and its path comes back lower-cased. A file, or a path
    // that runs through a file, is refused with status 1.
    const Case cases[] = {
        {"C:\\AuditLogs\\Net", 0, "", "c:\\auditlogs\\net\\RUV520EVU_VUv.MDB"},
        {"C:\\PrintLog\\readme.txt", 1, "is a file, not a folder", ""},
        {"C:\\PrintLog\\readme.txt\\Logs", 1, "is a file, not a folder", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        Machine m;
        const RunResult run = install({"net", "--log-folder", c.folder, "--address", "127.0.0.1"});
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        // find("") returns 0, so a case with nothing to say always passes this check.
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // An empty database string marks a refused case.
        if (*c.database != '\0') {
            EXPECT_TRUE(fs::exists(platform::hostPath(c.database))) << c.database;
            // The program folder's state file must name the database in the folder that was
            // created.
            EXPECT_EQ(m.text(std::string(kProgramFolder) + "\\REV520ARO_ZER.DAT", "FAX", "PrintLog"), c.database);
        } else {
            // Refused before anything was installed.
            EXPECT_TRUE(spooler::enumPrinters().empty());
            EXPECT_TRUE(spooler::enumMonitors().empty());
            EXPECT_FALSE(spooler::findPort("127.0.0.1"));
            // The file named as the log folder keeps its content, so the refusal touched nothing.
            EXPECT_EQ(m.readmeText(), "audit logs");
        }
    }
}

TEST(InstallE2E, LaterWindowsReleasesInstallWithTheNewestFamilysFolders) {
    ASSERT_FALSE(medium().empty());
    // Three releases, each installed in a fresh machine; the expected layout is the same as in the
    // other network tests.
    const platform::OsVersion releases[] = {{6, 3}, {10, 1}, {11, 0}};
    for (const platform::OsVersion& release : releases) {
        SCOPED_TRACE(std::to_string(release.major) + "." + std::to_string(release.minor));
        Machine m;
        // The reported Windows version and processor are written into the machine before the
        // installer runs, so the installer sees that release.
        ASSERT_TRUE(platform::writeOsVersion(release.major, release.minor, platform::Processor::X64));
        const RunResult run = install({"net", "--log-folder", "C:\\PrintLog", "--address", "127.0.0.1"});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        // "net: 0" is the network build's success code.
        EXPECT_NE(run.out.find("net: 0"), std::string::npos) << run.out;
        expectInstalledBuild(m, "Duorexa Net", "127.0.0.1", "REV520ARO_ZER.DAT", "RUV520EVU_VUv.MDB",
                             "DAD520IRORizezevAdara", "DAD520UDE_RAD.EXE");
    }
}

TEST(InstallE2E, AReRunWithANewAddressMovesThePrinterToItsNewPort) {
    ASSERT_FALSE(medium().empty());
    Machine m;
    const RunResult first = install({"net", "--log-folder", "C:\\PrintLog", "--address", "127.0.0.1"});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    {
        // A setting of the person's on the printer stays with it.
        auto printer = spooler::openPrinter("Duorexa Net");
        ASSERT_TRUE(printer);
        auto info = spooler::getPrinter(printer->handle());
        ASSERT_TRUE(info);
        info->comment = "second floor";
        // The comment is written through setPrinter so the test can check that the move keeps it.
        ASSERT_TRUE(spooler::setPrinter(printer->handle(), *info));
    }

    const RunResult moved = install({"net", "--log-folder", "C:\\PrintLog", "--address", "127.0.0.2"});
    EXPECT_EQ(moved.status, 0) << moved.out << moved.err;
    // The output must name the printer and both the old and the new address.
    EXPECT_NE(moved.out.find("打印机“Duorexa Net”的端口已由127.0.0.1改为127.0.0.2"), std::string::npos) << moved.out;
    const auto printers = spooler::enumPrinters();
    ASSERT_EQ(printers.size(), 1u);
    // The same single queue now sits on the new address port and keeps the comment.
    EXPECT_EQ(printers[0].portName, "127.0.0.2");
    EXPECT_EQ(printers[0].comment, "second floor");
    EXPECT_TRUE(spooler::findPort("127.0.0.2"));
    EXPECT_FALSE(spooler::findPort("127.0.0.1")) << "the old address port stayed";
    // The address recorded in win.ini follows the move.
    EXPECT_EQ(m.winIni("VOZODA_DAD520AVA", "PrintPortInUse"), "127.0.0.2");

    // The network build is removed from the unchanged medium.
    const RunResult removed = runProgram({KVX_SETUP_PROGRAM, "--medium", medium().string(), "remove", "net"});
    EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
    // rfind with position 0 finds a match only at the start, so no remaining port may begin with
    // "127.".
    for (const auto& port : spooler::enumPorts()) EXPECT_EQ(port.name.rfind("127.", 0), std::string::npos) << port.name;
}

TEST(InstallE2E, AForeignQueueOfTheNetworkPrintersNameIsRefusedAndLeftAlone) {
    ASSERT_FALSE(medium().empty());
    Machine m;
    // Someone's queue named "Duorexa Net", on a driver of its own and a file port.
    const std::string folder = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
    // The driver files are written first because the driver record added next names them.
    for (const char* file : {"OTHER.DLL", "OTHER.GPD", "OTHERUI.DLL"}) m.root.writeHostFile(folder + file, "x");
    spooler::DriverInfo3 driver;
    driver.name = "Other Printer";
    driver.environment = "Windows x64";
    driver.driverPath = folder + "OTHER.DLL";
    driver.dataFile = folder + "OTHER.GPD";
    driver.configFile = folder + "OTHERUI.DLL";
    ASSERT_TRUE(spooler::addPrinterDriver(driver));
    spooler::PortInfo port;
    port.name = "OTHER1";
    // The port writes to a file, so the foreign queue needs no device.
    port.file = "C:\\other.prn";
    ASSERT_TRUE(spooler::addPort(port));
    spooler::PrinterInfo2 record;
    record.printerName = "Duorexa Net";
    record.driverName = "Other Printer";
    record.portName = "OTHER1";
    record.comment = "someone else's";
    // The foreign queue takes the network printer's name, which the installer must meet and
    // refuse.
    ASSERT_TRUE(spooler::addPrinter(record));

    const RunResult run = install({"net", "--log-folder", "C:\\PrintLog", "--address", "127.0.0.1"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("net: 1802"), std::string::npos) << run.out;  // ERROR_PRINTER_ALREADY_EXISTS
    // The refusal is explained on stderr by naming the queue.
    EXPECT_NE(run.err.find("已有名为“Duorexa Net”的打印机，但它不使用本驱动"), std::string::npos) << run.err;
    const auto printers = spooler::enumPrinters();
    // The foreign queue keeps every field checked: its name, driver, port and comment.
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].printerName, "Duorexa Net");
    EXPECT_EQ(printers[0].driverName, "Other Printer");
    EXPECT_EQ(printers[0].portName, "OTHER1");
    EXPECT_EQ(printers[0].comment, "someone else's");
    // Nothing of ours stays behind.
    const auto drivers = spooler::enumPrinterDrivers("Windows x64");
    // The foreign driver is the only driver left, and the foreign port still exists.
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers[0].name, "Other Printer");
    EXPECT_TRUE(spooler::enumMonitors().empty());
    EXPECT_EQ(m.runValue("DAD520IRORizezevAdara"), "(missing)");
    EXPECT_FALSE(spooler::findPort("127.0.0.1"));
    EXPECT_TRUE(spooler::findPort("OTHER1"));
}

TEST(InstallE2E, TheStartedStatusMonitorDoesNotHoldTheInstallersOutput) {
    ASSERT_FALSE(medium().empty());
    Machine m;
    // A monitor that speaks on its standard streams: a console program reading the
    // installer's output (`| cat`) must neither see it nor wait for the monitor to end.
    const fs::path talking = linkedMediumCopy(m.root.dir() / "talking-medium");
    // The script appends its own path to the file that monitorStarts reads, then writes one line
    // to stdout and one to stderr.
    writeScript(talking / "net" / "DAD520UDE_RAD.EXE",
                "echo \"$0\" >> \"$KVX520_ROOT/monitor-starts.txt\"\necho monitor-output\necho monitor-errors >&2\n");
    const RunResult run = install({"net", "--log-folder", "C:\\PrintLog", "--address", "127.0.0.1"}, talking);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The monitor started once; the installer's output must not contain either of its lines.
    EXPECT_EQ(m.monitorStarts(), std::vector<std::string>{"DAD520UDE_RAD.EXE"});
    EXPECT_EQ(run.out.find("monitor-output"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("monitor-errors"), std::string::npos) << run.err;
}

// The words of a desktop entry's Exec line, unquoted by the freedesktop rules.
std::vector<std::string> execWords(const std::string& entry) {
    // Searching for "\nExec=" matches the key only at the start of a line.
    const std::size_t at = entry.find("\nExec=");
    // An entry with no Exec line gives no words.
    if (at == std::string::npos) return {};
    // at + 6 skips the six characters of "\nExec=". When no newline follows, find gives npos, the
    // length is then huge, and substr takes the rest of the text.
    const std::string line = entry.substr(at + 6, entry.find('\n', at + 6) - at - 6);
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes a backslash takes the next character literally; outside quotes a backslash
        // is kept as it is.
        if (quoted && c == '\\' && i + 1 < line.size()) {
            word += line[++i];
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no space after it, so it is added here.
    if (inWord) words.push_back(word);
    return words;
}

TEST(InstallE2E, TheStatusMonitorsDesktopEntryStartsItOnThisMachine) {
    ASSERT_FALSE(medium().empty());
    Machine m;
    const RunResult run = install({"net", "--log-folder", "C:\\PrintLog", "--address", "127.0.0.1"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    fs::path entry;
    // The whole machine is searched for the entry by its file name; if there are several matches,
    // the last one found is used.
    for (const auto& file : fs::recursive_directory_iterator(m.root.dir())) {
        if (file.path().filename() == "Duorexa Net状态监视.desktop") entry = file.path();
    }
    ASSERT_FALSE(entry.empty()) << "no desktop entry for the status monitor";
    const std::vector<std::string> words = execWords(readFile(entry));
    ASSERT_FALSE(words.empty()) << readFile(entry);

    // Started from a desktop whose own machine is elsewhere.
    ASSERT_NE(std::getenv("KVX520_ROOT"), nullptr);
    // The machine's own root is saved so it can be restored right after the entry's command has
    // run.
    const std::string machine = std::getenv("KVX520_ROOT");
    const fs::path elsewhere = m.root.dir() / "another-machine";
    fs::create_directories(elsewhere);
    // Pointing KVX520_ROOT at an empty folder checks that the Exec line itself leads to this
    // machine and does not depend on the environment it is started from.
    setenv("KVX520_ROOT", elsewhere.c_str(), 1);
    const RunResult started = runProgram(words);
    setenv("KVX520_ROOT", machine.c_str(), 1);
    EXPECT_EQ(started.status, 0) << started.err;
    // The second start is recorded in this machine's file, after the installer's own start, and
    // nothing is written in the other folder.
    EXPECT_EQ(m.monitorStarts(), (std::vector<std::string>{"DAD520UDE_RAD.EXE", "DAD520UDE_RAD.EXE"}));
    EXPECT_FALSE(fs::exists(elsewhere / "monitor-starts.txt"));
}

TEST(InstallE2E, AMachineThatCannotBeWrittenIsRefusedAsAccessDenied) {
    ASSERT_FALSE(medium().empty());
    // The test is skipped where a private mount namespace cannot be made.
    if (runProgram({"unshare", "-m", "true"}).status != 0) GTEST_SKIP() << "no private mount namespace here";
    Machine m;
    // The machine read-only in a mount namespace of the installer's own, which ends with it.
    auto readOnly = [&](const std::string& command) {
        // The machine's folder is bind-mounted onto itself and remounted read-only; shift drops
        // the folder argument and exec runs the rest as the installer. The "sh" that follows fills
        // $0.
        const std::string script = "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"";
        // The read-only mount exists only in unshare's namespace, so the install at the end still
        // sees a writable machine.
        std::vector<std::string> argv = {"unshare", "-m", "sh", "-c", script, "sh", m.root.dir().string(),
                                         KVX_SETUP_PROGRAM, "--medium", medium().string(), command};
        if (command == "install") argv.insert(argv.end(), {"net", "--log-folder", "C:\\PrintLog", "--address", "127.0.0.1"});
        if (command == "remove") argv.push_back("net");
        return runProgram(argv);
    };
    // Before any install (no drive leads to the medium yet), and after one.
    for (const char* command : {"install", "remove"}) {
        SCOPED_TRACE(command);
        const RunResult run = readOnly(command);
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_NE(run.err.find("cannot be written (access denied"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("no free drive letter"), std::string::npos) << run.err;
    }
    ASSERT_EQ(install({"net", "--log-folder", "C:\\PrintLog", "--address", "127.0.0.1"}).status, 0);
    for (const char* command : {"install", "remove"}) {
        SCOPED_TRACE(std::string(command) + " over an installation");
        const RunResult run = readOnly(command);
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_NE(run.err.find("cannot be written (access denied"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("net: 170"), std::string::npos) << run.out;
    }
    // The refused runs leave the earlier installation's printer in place.
    EXPECT_TRUE(spooler::openPrinter("Duorexa Net"));
}

}  // namespace
}  // namespace kvx::e2e
