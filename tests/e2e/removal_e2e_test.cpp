// The removal end to end: KVX520DLSetup installs from the medium into a private machine
// with the printer simulator attached, then `KVX520DLSetup remove` takes it away again.
// The machine after both equals the machine before, file tree, registry, win.ini, spooler,
// services, running programs and notification area, except for what stays by design.
// Also: a job in the queue, a build that is not installed, and the real status monitor
// started by a logon, ended by the removal with its tray button.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "test_medium.h"
#include "e2e/e2e_support.h"
#include "platform/devices/plug_and_play.h"
#include "platform/fs/paths.h"
#include "platform/process/child_process.h"
#include "platform/process/process_snapshot.h"
#include "platform/process/program_run.h"
#include "platform/process/restart.h"
#include "platform/process/services.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "platform/ui/notification_area.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/sim_thread.h"
#include "support/temp_machine_root.h"

namespace kvx::e2e {
namespace {

namespace fs = std::filesystem;
namespace registry = platform::registry;
namespace spooler = platform::spooler;
using namespace std::chrono_literals;

// Hardware ID the simulator is attached with in Machine, so the printer is already known to Plug
// and Play before any build is installed.
constexpr const char* kPrinterHardwareId = "USB\\VID_4b56&PID_0520&REV_0001&MI_00";
// Windows-style path of the program folder; the tests map it into the host file tree through
// root.host before checking for files in it.
constexpr const char* kProgramFolder = "C:\\Program Files (x86)\\VARQ\\KVX520DL";

// Path of the installation medium that testMedium provides under this name; every test asserts it
// is non-empty before going on, since an empty path means the medium could not be made.
const fs::path& medium() { return testMedium("removal-e2e-medium"); }

// The medium and the command always come first and the command's own arguments after, so "install"
// and "remove" calls differ only in what follows.
RunResult setup(const std::string& command, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {KVX_SETUP_PROGRAM, "--medium", medium().string(), command};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
}

// Installs both builds with C:\PrintLog as the log folder (Machine has already put a file there)
// and the network build's address set to the local host.
RunResult installBoth() {
    return setup("install", {"both", "--log-folder", "C:\\PrintLog", "--address", "127.0.0.1"});
}

// A machine whose waits take no time, with the printer simulator plugged in over USB.
struct Machine {
    // Order matters: the environment is set before any program is spawned, the simulator is
    // attached before its thread starts, and the rescan runs last so it sees the attached printer.
    Machine() {
        // Spawned programs inherit this value, so it must be set before the first run; the
        // destructor unsets it so later tests see the usual timing.
        setenv("KVX520_TIME_SCALE", "0", 1);
        // Puts the log folder and a file in it on the machine before the install, so every
        // before-state already contains them.
        root.writeHostFile("C:\\PrintLog\\readme.txt", "audit logs");
        sim.attachUsb("removal-e2e", {kPrinterHardwareId});
        running = std::make_unique<printer_sim::SimThread>(sim);
        // Plug and Play has seen the printer before anything is installed.
        platform::devices::plugAndPlayRescan();
    }
    ~Machine() {
        // Programs a logon started from the machine end with it, even when a test failed
        // before the removal ended them.
        for (const auto& process : platform::snapshotProcesses()) {
            // rfind(prefix, 0) == 0 is a starts-with test: only processes whose executable lies
            // under this test's machine root are ended, and anything outside it is left alone.
            if (process.exePath.rfind(root.dir().string(), 0) != 0) continue;
            // Processes that cannot be opened for termination are skipped; each one that can is
            // ended and waited for up to 5000 ms.
            if (auto handle = platform::ProcessHandle::open(process.pid, platform::PROCESS_TERMINATE)) {
                handle->terminate();
                handle->waitEnded(5000);
            }
        }
        // Stops the simulator thread before the environment is restored; after this body the
        // members are destroyed in reverse order, sim and then root.
        running.reset();
        unsetenv("KVX520_TIME_SCALE");
    }

    // Declared in this order so the root exists before the simulator is attached to it, and the
    // thread, declared last, is the first member created to serve sim.
    test::TempMachineRoot root;
    printer_sim::PrinterSim sim;
    std::unique_ptr<printer_sim::SimThread> running;
};

// ---- The machine's state as "kind:name" -> value, each part read as another program of
// the machine reads it. ----

using State = std::map<std::string, std::string>;

// Two lowercase hex digits per byte, high nibble first: bytes {0x0A, 0xFF} become "0aff", and no
// bytes give an empty string.
std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Depth-first walk: the key itself is recorded with an empty value so an empty key still counts as
// present, each value as "type:hex", then every subkey recursively; a key that cannot be opened
// adds nothing.
void addRegistry(State& state, registry::Hive hive, const std::string& hiveName, const std::string& path) {
    auto key = registry::Key::open(hive, path, platform::security::KEY_READ);
    if (!key) return;
    state["reg:" + hiveName + "\\" + path] = "";
    registry::Value value;
    // Enumeration stops at the first index that does not return ERROR_SUCCESS, whatever the code,
    // so a failing read ends the list rather than the test.
    for (std::uint32_t i = 0; key->enumValue(i, &value) == registry::ERROR_SUCCESS; ++i) {
        state["reg:" + hiveName + "\\" + path + " :: " + value.name] = std::to_string(value.type) + ":" + hexOf(value.data);
    }
    std::string name;
    for (std::uint32_t i = 0; key->enumSubkey(i, &name) == registry::ERROR_SUCCESS; ++i) {
        // An empty path stands for the hive root, so its children are just their names and keys
        // read "HKLM\SOFTWARE" with a single separator.
        addRegistry(state, hive, hiveName, path.empty() ? name : path + "\\" + name);
    }
}

State machineState(const test::TempMachineRoot& root) {
    State state;
    // These files lie in the tree but are compared through their parsed form below, so they are
    // not also compared as raw bytes.
    const std::set<fs::path> readElsewhere = {
        root.host(registry::hivePath(registry::Hive::LocalMachine)),
        root.host(registry::hivePath(registry::Hive::CurrentUser)),
        root.host(platform::winIniPath()),
    };
    // Traversal order does not matter, since the map keeps its keys sorted.
    for (auto it = fs::recursive_directory_iterator(root.dir()); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), root.dir());
        // The stand-ins' own stores are read through their interfaces below; mapped drives
        // lead to the medium.
        if (relative.begin()->string() == ".kvx" || it->is_symlink()) {
            // Keeps the iterator from descending into the .kvx folder or a linked directory, so
            // nothing inside them is recorded.
            it.disable_recursion_pending();
            continue;
        }
        // The set holds full host paths from root.host, compared with the iterator's full path, so
        // both must be spelled the same way to match.
        if (readElsewhere.contains(it->path())) continue;
        if (it->is_directory()) {
            state["dir:" + relative.string()] = "";
        } else {
            // The whole content is the value, so any changed byte shows as a changed file.
            state["file:" + relative.string()] = readFile(it->path());
        }
    }
    for (const auto& [hive, name] : {std::pair{registry::Hive::LocalMachine, "HKLM"}, {registry::Hive::CurrentUser, "HKCU"}}) {
        // Both hives are read from their root, which also records keys with nothing in them.
        addRegistry(state, hive, name, "");
    }
    // win.ini line by line, as a plain reader of INI files takes it.
    std::istringstream winIni(readFile(root.host(platform::winIniPath())));
    std::string section;
    for (std::string line; std::getline(winIni, line);) {
        // Lines ending in CRLF lose the '\r', so the value matches whichever line ending the file
        // uses.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("[") && line.find(']') != std::string::npos) {
            // Entries before any section header go under "[]"; a repeated key in one section keeps
            // only its last value.
            section = line.substr(1, line.find(']') - 1);
        } else if (const std::size_t eq = line.find('='); eq != std::string::npos) {
            // The name is the text before the first '=', so a value that itself contains '=' is
            // kept whole, as in "a=b=c" giving name "a" and value "b=c".
            state["win.ini:[" + section + "] " + line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    for (const auto& printer : spooler::enumPrinters()) {
        // The value joins driver and port, so moving a printer to another port shows as a change.
        state["printer:" + printer.printerName] = printer.driverName + " on " + printer.portName;
    }
    for (const char* environment : {platform::kEnvironmentX64, platform::kEnvironmentX86}) {
        // A driver present in both environments gets one key, and the value is the last
        // environment enumerated.
        for (const auto& driver : spooler::enumPrinterDrivers(environment)) state["driver:" + driver.name] = environment;
    }
    for (const auto& monitor : spooler::enumMonitors()) state["monitor:" + monitor.name] = monitor.dllName;
    for (const auto& port : spooler::enumPorts()) state["port:" + port.name] = port.device + port.address + port.file;
    // "(none)" stands for no default printer, so gaining or losing a default shows as a change.
    state["default printer"] = spooler::getDefaultPrinter().value_or("(none)");
    if (auto manager = platform::services::ServiceManager::open(platform::services::SC_MANAGER_CONNECT)) {
        if (auto service = manager->openService("Spooler", platform::services::SERVICE_QUERY_STATUS |
                                                               platform::services::SERVICE_QUERY_CONFIG)) {
            platform::services::ServiceStatus status;
            platform::services::ServiceConfig config;
            service->queryStatus(&status);
            service->queryConfig(&config);
            // The state and start type as numbers; a stopped or restarted spooler shows here.
            state["service:Spooler"] = "state " + std::to_string(status.currentState) + ", start " +
                                       std::to_string(config.startType);
        }
    }
    // Keyed by executable name alone: two processes of one program make one entry, so only whether
    // a program runs is compared, not how many.
    for (const auto& process : platform::snapshotProcesses()) state["process:" + process.exeFile] = "running";
    if (auto toolbar = platform::ui::TrayToolbar::find()) {
        for (std::size_t i = 0; i < toolbar->buttonCount(); ++i) {
            // Buttons are keyed by position with their icon id as value, so a leftover button
            // shows as a new or changed position.
            state["tray button:" + std::to_string(i)] = std::to_string(toolbar->button(i)->iconId);
        }
    }
    return state;
}

// What stays after a removal by design, each with its reason.
struct Kept {
    // Matched with regex_match, so the pattern must cover the whole "kind:name" key, not just part
    // of it.
    std::regex what;
    const char* why;
};

const std::vector<Kept>& keptByDesign() {
    // Built once on first use and shared by every comparison; a key is excused if any pattern
    // matches it.
    static const std::vector<Kept> kept = {
        {std::regex("(file|dir):drive_c/PrintLog/.*"), "the audit databases in the print-log folder"},
        {std::regex("dir:drive_c/Program Files \\(x86\\)/VARQ(/KVX520DL)?"), "the program folder itself"},
        {std::regex("win\\.ini:\\[(Q7Setup|DRVSTM|ZAD520IVIZiruv|VOZODA_DAD520AVA)\\] .*"),
         "the start-up flags the install wrote in win.ini"},
        {std::regex("file:drive_c/Windows/System32/spool/drivers/W32X86/OEMF\\.ini"),
         "the network removal clears [Fax] NetFax in the driver folder's OEMF.ini"},
        {std::regex("file:drive_c/.*kvx520\\.ini"), "the maker's settings, brought by the first install"},
        {std::regex("file:monitor-starts\\.txt"), "this test's record of monitor starts"},
        {std::regex("service:Spooler"), "the spooler is left running with automatic start"},
        {std::regex("dir:drive_c/ProgramData(/VARQ)?"), "the folder of the maker's settings"},
        {std::regex("port:USB\\d\\d\\d"),
         "the USB port of the attached printer (the platform's USB monitor has it from the printer's arrival; "
         "the spooler here makes it with the first printer on it)"},
        {std::regex("reg:HKLM\\\\(SOFTWARE(\\\\Microsoft(\\\\Windows(\\\\CurrentVersion(\\\\Run)?)?)?)?|"
                    "SYSTEM\\\\CurrentControlSet\\\\Control\\\\Class(\\\\\\{4D36E979-E325-11CE-BFC1-08002BE10318\\})?)"),
         "empty keys every Windows machine has (a fresh machine root starts without them)"},
    };
    // Adding an entry here excuses every matching difference in all tests, in either direction.
    return kept;
}

// The differences no design reason explains, one line each.
std::vector<std::string> unexplainedDifferences(const State& before, const State& after) {
    // Each line starts with gone, changed or new, padded so the keys line up in the failure
    // message.
    std::vector<std::string> lines;
    auto explained = [](const std::string& key) {
        return std::any_of(keptByDesign().begin(), keptByDesign().end(),
                           [&](const Kept& k) { return std::regex_match(key, k.what); });
    };
    auto shorten = [](const std::string& value) {
        // Values over 60 characters are cut to 60 plus "..." and control characters become '.', so
        // binary file content prints on one line.
        std::string text = value.size() > 60 ? value.substr(0, 60) + "..." : value;
        for (char& c : text) {
            if (static_cast<unsigned char>(c) < 0x20) c = '.';
        }
        return text;
    };
    // Keys only before are reported gone, keys in both with different values changed; excused keys
    // are dropped in both cases.
    for (const auto& [key, value] : before) {
        auto found = after.find(key);
        if (found == after.end()) {
            if (!explained(key)) lines.push_back("gone:    " + key);
        } else if (found->second != value && !explained(key)) {
            lines.push_back("changed: " + key + " (" + shorten(value) + " -> " + shorten(found->second) + ")");
        }
    }
    // Second pass: keys found only after are reported new with their shortened value.
    for (const auto& [key, value] : after) {
        if (!before.contains(key) && !explained(key)) lines.push_back("new:     " + key + " = " + shorten(value));
    }
    return lines;
}

// Each line indented by two spaces and ended with a newline, for appending to an assertion
// message.
std::string join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "  " + line + "\n";
    return text;
}

// Snapshots the machine before the install, between, and after the removal; the between check
// proves the comparison notices an installation, the last one that nothing unexcused is left.
TEST(RemovalE2E, InstallThenRemovalOfBothBuildsLeavesTheMachineAsItWas) {
    ASSERT_FALSE(medium().empty()) << "the installation medium could not be made";
    Machine m;
    const State before = machineState(m.root);

    const RunResult installed = installBoth();
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    // One printer per build; the messages carry the setup output in case either is missing.
    ASSERT_EQ(spooler::enumPrinters().size(), 2u) << installed.out << installed.err;
    const State between = machineState(m.root);
    // The comparison sees an installation: it is not blind.
    EXPECT_GT(unexplainedDifferences(before, between).size(), 20u) << join(unexplainedDifferences(before, between));

    const RunResult removed = setup("remove", {"both"});
    EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
    // The setup output must carry each build's success message and a result of 0 for each build.
    EXPECT_NE(removed.out.find("本地打印驱动卸载成功!"), std::string::npos) << removed.out;
    EXPECT_NE(removed.out.find("网络打印驱动卸载成功!"), std::string::npos) << removed.out;
    EXPECT_NE(removed.out.find("usb: 0"), std::string::npos) << removed.out;
    EXPECT_NE(removed.out.find("net: 0"), std::string::npos) << removed.out;

    // The removal took the device node away; Plug and Play finds the printer again when it
    // next looks, as it does when the printer is next plugged in.
    platform::devices::plugAndPlayRescan();
    // Measured after the rescan, so the printer's device traces are as they were before the
    // install.
    const std::vector<std::string> left = unexplainedDifferences(before, machineState(m.root));
    EXPECT_TRUE(left.empty()) << "the machine differs from before the install in " << left.size()
                              << " places:\n" << join(left);
    // What stays by design is really there.
    EXPECT_TRUE(fs::exists(m.root.host("C:\\PrintLog\\DOZ520UZ_ODa.MDB")));
    // These databases fall under the PrintLog pattern, which would hide their absence, so their
    // presence is checked directly.
    EXPECT_TRUE(fs::exists(m.root.host("C:\\PrintLog\\RUV520EVU_VUv.MDB")));
}

// Files used by both builds survive removing the first build and go with the second.
TEST(RemovalE2E, TheSharedToolsStayUntilTheLastBuildGoes) {
    ASSERT_FALSE(medium().empty());
    Machine m;
    const RunResult installed = installBoth();
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    const std::string folder(kProgramFolder);
    const std::vector<std::string> shared = {
        folder + "\\RAD520ER_IP_Set.exe", folder + "\\WaterMarkA4.bmp", folder + "\\RAD520ER_使用说明书.pdf",
        "C:\\Windows\\System32\\spool\\drivers\\W32X86\\WaterMarkA4.bmp"};
    for (const std::string& file : shared) ASSERT_TRUE(fs::exists(m.root.host(file))) << file;

    const RunResult usbRemoved = setup("remove", {"usb"});
    ASSERT_EQ(usbRemoved.status, 0) << usbRemoved.out << usbRemoved.err;
    for (const std::string& file : shared) EXPECT_TRUE(fs::exists(m.root.host(file))) << file << " went with the USB build";
    // Removing the USB build leaves the network printer in place.
    EXPECT_TRUE(spooler::openPrinter("Duorexa Net"));

    const RunResult networkRemoved = setup("remove", {"net"});
    ASSERT_EQ(networkRemoved.status, 0) << networkRemoved.out << networkRemoved.err;
    // With the last build gone, every shared file must be gone as well.
    for (const std::string& file : shared) EXPECT_FALSE(fs::exists(m.root.host(file))) << file << " stayed";
}

TEST(RemovalE2E, QueuedJobsAreCancelledWithTheirPrinter) {
    ASSERT_FALSE(medium().empty());
    Machine m;
    const RunResult installed = setup("install", {"usb", "--log-folder", "C:\\PrintLog"});
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    std::vector<std::uint32_t> jobs;
    {
        // The printer handle lives only in this block, so it is closed before the removal runs.
        auto printer = spooler::openPrinter("Duorexa");
        ASSERT_TRUE(printer);
        for (const char* document : {"report.pdf", "letter.pdf"}) {
            // Each started document stays queued; its id is kept to look it up after the removal.
            auto job = spooler::startDocPrinter(printer->handle(), document, "alice");
            ASSERT_TRUE(job);
            jobs.push_back(*job);
        }
        // Both documents must be queued before the removal, so their absence afterwards is the
        // removal's doing.
        ASSERT_EQ(spooler::enumJobs(printer->handle())->size(), 2u);
    }

    const RunResult removed = setup("remove", {"usb"});
    EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
    EXPECT_NE(removed.out.find("本地打印驱动卸载成功!"), std::string::npos) << removed.out;
    for (std::uint32_t job : jobs) EXPECT_FALSE(spooler::findJob(job)) << "job " << job << " is still queued";
    EXPECT_TRUE(spooler::enumPrinters().empty());
    // The status monitor's program file goes with the USB build.
    EXPECT_FALSE(fs::exists(m.root.host(std::string(kProgramFolder) + "\\RAD520ER_PSM.EXE")));
}

// Each case gets a fresh Machine and its own before-state, so the two removals cannot affect each
// other.
TEST(RemovalE2E, RemovingABuildThatIsNotInstalled) {
    ASSERT_FALSE(medium().empty());
    struct Case {
        const char* build;
        int status;
        std::vector<std::string> lines;
    };
    // The USB build's removal clears its running code with the device traces it deletes, so
    // nothing to remove is a success; the network build reports its missing monitor.
    const Case cases[] = {
        {"usb", 0, {"本地打印驱动卸载成功!", "usb: 0"}},
        {"net", 1, {"网络打印驱动卸载失败!", "net: 3000"}},
    };
    // One failing case does not stop the other, since the checks inside use EXPECT.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build);
        Machine m;
        const State before = machineState(m.root);
        const RunResult removed = setup("remove", {c.build});
        EXPECT_EQ(removed.status, c.status) << removed.out << removed.err;
        for (const std::string& line : c.lines) EXPECT_NE(removed.out.find(line), std::string::npos) << removed.out;
        // Rescans as the first test does before comparing, so device traces match the
        // before-state.
        platform::devices::plugAndPlayRescan();
        const std::vector<std::string> left = unexplainedDifferences(before, machineState(m.root));
        EXPECT_TRUE(left.empty()) << join(left);
    }
}

// Install, removal, install again on one machine with the simulator attached the whole time.
TEST(RemovalE2E, TheUsbBuildInstallsAgainAfterItsRemovalWithThePrinterStillPlugged) {
    ASSERT_FALSE(medium().empty());
    Machine m;
    const RunResult first = setup("install", {"usb", "--log-folder", "C:\\PrintLog"});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const RunResult removed = setup("remove", {"usb"});
    ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
    // The removal deleted the device's keys; the install rescans as the wizard's device
    // check does, and Plug and Play finds the printer again.
    const RunResult again = setup("install", {"usb", "--log-folder", "C:\\PrintLog"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("usb: 0"), std::string::npos) << again.out;
    const auto printers = spooler::enumPrinters();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].driverName, "Duorexa");
    // A port name starting with "USB" shows the reinstalled printer sits on the attached device's
    // port.
    EXPECT_EQ(printers[0].portName.rfind("USB", 0), 0u) << printers[0].portName;
}

// Stops the spooler as a kill during the installer's last spooler restart leaves it.
void stopSpooler() {
    namespace services = platform::services;
    // An ASSERT in this void helper ends only the helper, and the calling test then goes on.
    auto manager = services::ServiceManager::open(services::SC_MANAGER_ALL_ACCESS);
    ASSERT_TRUE(manager);
    auto spoolerService = manager->openService("Spooler", services::SERVICE_ALL_ACCESS);
    ASSERT_TRUE(spoolerService);
    services::ServiceStatus status;
    // The stop control must succeed, and the service must then report not running.
    ASSERT_TRUE(spoolerService->control(services::SERVICE_CONTROL_STOP, &status));
    ASSERT_FALSE(services::serviceIsRunning("Spooler"));
}

// The spooler is stopped before each of the install and the removal, and both must still succeed
// and leave nothing unexcused.
TEST(RemovalE2E, AStoppedSpoolerIsStartedBeforeAnInstallAndBeforeARemoval) {
    ASSERT_FALSE(medium().empty());
    Machine m;
    const State before = machineState(m.root);
    stopSpooler();
    const RunResult installed = setup("install", {"net", "--log-folder", "C:\\PrintLog", "--address", "127.0.0.1"});
    EXPECT_EQ(installed.status, 0) << installed.out << installed.err;
    EXPECT_TRUE(spooler::openPrinter("Duorexa Net"));

    stopSpooler();
    const RunResult removed = setup("remove", {"net"});
    EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
    EXPECT_NE(removed.out.find("net: 0"), std::string::npos) << removed.out;
    EXPECT_TRUE(spooler::enumPrinters().empty());
    // The network build's start-up entry is gone from the machine-wide Run key after the removal.
    EXPECT_FALSE(registry::readString(registry::Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                                      "DAD520IRORizezevAdara", 260));
    const std::vector<std::string> left = unexplainedDifferences(before, machineState(m.root));
    EXPECT_TRUE(left.empty()) << join(left);
}

#ifdef KVX_USB_STATUS_MONITOR
// The tray buttons of the machine that belong to a process, by owner.
std::vector<int> buttonOwners() {
    // Owner process ids of every tray button, in button order; an empty list when no tray toolbar
    // is found.
    std::vector<int> owners;
    if (auto toolbar = platform::ui::TrayToolbar::find()) {
        for (std::size_t i = 0; i < toolbar->buttonCount(); ++i) owners.push_back(toolbar->button(i)->ownerPid);
    }
    return owners;
}

// Up to 400 tries 50 ms apart, about 20 s: returns the pid of the first running status monitor
// that owns a tray button, or nullopt.
std::optional<int> waitForMonitorWithButton() {
    for (int i = 0; i < 400; ++i) {
        for (const auto& process : platform::snapshotProcesses()) {
            if (process.exeFile != "RAD520ER_PSM.EXE") continue;
            const std::vector<int> owners = buttonOwners();
            if (std::find(owners.begin(), owners.end(), process.pid) != owners.end()) return process.pid;
        }
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

TEST(RemovalE2E, TheStatusMonitorALogonStartedIsEndedWithItsTrayButton) {
    ASSERT_FALSE(medium().empty());
    Machine m;
    // Lets the real monitor run without a display; unset at the end only if the test gets that
    // far.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const RunResult installed = setup("install", {"usb", "--log-folder", "C:\\PrintLog"});
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    // The real status monitor in place of the medium's script.
    const fs::path monitor = m.root.host(std::string(kProgramFolder) + "\\RAD520ER_PSM.EXE");
    // Overwrites the installed monitor file so the logon starts the real program.
    fs::copy_file(KVX_USB_STATUS_MONITOR, monitor, fs::copy_options::overwrite_existing);

    const RunResult logon = runKvx520({"logon"});
    ASSERT_EQ(logon.status, 0) << logon.out << logon.err;
    EXPECT_NE(logon.out.find("RIR520EZEzazuruDuruv: started"), std::string::npos) << logon.out;
    const std::optional<int> first = waitForMonitorWithButton();
    ASSERT_TRUE(first) << "the logon did not start the monitor; its log:\n"
                       << readFile(m.root.dir() / ".kvx" / "logon.log");

    // A restart asked for: the next logon ends the running monitor, empties the tray and
    // starts the monitor anew.
    ASSERT_TRUE(platform::adjustTokenPrivilege(platform::SE_SHUTDOWN_NAME, true));
    // Asks for a forced reboot; the next logon acts on it as a restart.
    ASSERT_TRUE(platform::exitWindowsEx(platform::EWX_REBOOT | platform::EWX_FORCE,
                                        platform::SHTDN_REASON_MAJOR_HARDWARE));
    const RunResult afterRestart = runKvx520({"logon"});
    ASSERT_EQ(afterRestart.status, 0) << afterRestart.out << afterRestart.err;
    EXPECT_NE(afterRestart.out.find("restart ended RAD520ER_PSM.EXE"), std::string::npos) << afterRestart.out;
    // The logon consumed the pending restart.
    EXPECT_FALSE(platform::pendingRestart());
    const std::optional<int> second = waitForMonitorWithButton();
    ASSERT_TRUE(second);
    // A new pid shows the monitor was ended and started anew, not left running.
    EXPECT_NE(*second, *first);
    // Exactly one button, owned by the new monitor.
    EXPECT_EQ(buttonOwners(), std::vector<int>{*second}) << "the first monitor's button survived the restart";

    const RunResult removed = setup("remove", {"usb"});
    EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
    // No status monitor process may remain after the removal.
    for (const auto& process : platform::snapshotProcesses()) EXPECT_NE(process.exeFile, "RAD520ER_PSM.EXE");
    // Its tray button went with it.
    EXPECT_TRUE(buttonOwners().empty());
    EXPECT_FALSE(registry::readString(registry::Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                                      "RIR520EZEzazuruDuruv", 260));
    unsetenv("QT_QPA_PLATFORM");
}
#endif

}  // namespace
}  // namespace kvx::e2e
