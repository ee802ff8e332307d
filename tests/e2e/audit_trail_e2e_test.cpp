// Every printed job leaves its audit row or a trace of where it waits, end to end: a machine
// installed from the medium by KVX520DLSetup, the simulator as its USB printer, kvx520 printing
// by printer name through the installed driver and the installed audit logger. The database is
// read as another program reads it, with its password; the record is read from the shared
// state file; the trace is the printing process's standard error (KVX520_TRACE=1).
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "auditlog/raw_sqlcipher.h"
#include "e2e/e2e_support.h"
#include "platform/fs/paths.h"
#include "platform/process/program_run.h"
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

constexpr const char* kPassword = "30497712";  // the installation's initial database password
constexpr const char* kPrinterHardwareId = "USB\\VID_4b56&PID_0520&REV_0001&MI_00";
constexpr const char* kStateFile = "C:\\Program Files (x86)\\VARQ\\KVX520DL\\RAD520ER_SMD.DAT";
constexpr const char* kLocator = "C:\\Windows\\System32\\spool\\drivers\\W32X86\\3\\RAD520ER_SMD.DAT";
constexpr const char* kProgramFolderPending = "C:\\Program Files (x86)\\VARQ\\KVX520DL\\DOZ520UZ_ODa.MDB.pending";
constexpr const char* kDatabaseName = "DOZ520UZ_ODa.MDB";

const fs::path& medium() { return testMedium("audit-trail-e2e-medium"); }

// A machine with the USB build installed from the medium into "C:\PrintLog", its printer the
// simulator; prints trace to their standard error.
class AuditTrail : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(medium().empty()) << "the installation medium could not be made";
        setenv("KVX520_TIME_SCALE", "0", 1);
        setenv("KVX520_TRACE", "1", 1);
        sink = std::make_shared<printer_sim::DecodingJobSink>(root.dir() / "printed");
        sim.setJobSink(sink);
        auto tcp = sim.listenTcp();
        ASSERT_TRUE(tcp);
        // The network printer listens on loopback at a port of its own, which the machine's
        // TCP/IP port configuration names.
        auto ports = platform::registry::Key::create(
            platform::registry::Hive::LocalMachine,
            "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\127.0.0.1",
            platform::security::KEY_ALL_ACCESS);
        ASSERT_TRUE(ports);
        ASSERT_EQ(ports->setDword("PortNumber", *tcp), 0);
        ASSERT_TRUE(sim.attachUsb("audit-trail-e2e", {kPrinterHardwareId}));
        running = std::make_unique<printer_sim::SimThread>(sim);
        root.writeHostFile("C:\\PrintLog\\readme.txt", "audit logs");
        const RunResult installed = runProgram({KVX_SETUP_PROGRAM, "--medium", medium().string(), "install", "both",
                                                "--log-folder", "C:\\PrintLog", "--address", "127.0.0.1"});
        ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
        database = platform::profile::readText(kLocator, "Fax", "PrintLog", "", 260);
        ASSERT_FALSE(database.empty());
        ASSERT_TRUE(fs::exists(platform::hostPath(database))) << database;
        Picture picture(1240, 1748);
        picture.fill(200, 300, 600, 80, 1);
        writePbm(page(), picture);
    }
    void TearDown() override {
        running.reset();
        unsetenv("KVX520_TRACE");
        unsetenv("KVX520_TIME_SCALE");
    }

    fs::path page() const { return root.dir() / "page.pbm"; }

    RunResult print(const std::string& document, const std::string& printer = "Duorexa") {
        return runKvx520({"print", "--printer", printer, "--dpi", "300", "--paper", "A6", "--name", document,
                          page().string()});
    }

    std::string logResult() const { return platform::profile::readText(kStateFile, "PRINT", "LogResult", "", 1024); }

    // The document names of the database's rows, in the order they were added; "<unreadable>"
    // when the database does not open with its password.
    std::vector<std::string> loggedDocuments(const std::string& file) const {
        auto rows = test::rawReadTable(platform::hostPath(file), kPassword, "PRINTDOC");
        if (!rows) return {"<unreadable>"};
        std::vector<std::string> names;
        for (const auto& row : *rows) names.push_back(row.size() > 2 ? row[2].value_or("<null>") : "<none>");
        return names;
    }

    std::vector<std::string> pendingLines() const {
        std::vector<std::string> lines;
        std::ifstream in(platform::hostPath(kProgramFolderPending));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Files whose name ends in ".pending" in a folder.
    static std::vector<std::string> pendingFilesIn(const fs::path& folder) {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            if (entry.path().extension() == ".pending") found.push_back(entry.path().filename().string());
        }
        return found;
    }

    test::TempMachineRoot root;
    printer_sim::PrinterSim sim;
    std::shared_ptr<printer_sim::DecodingJobSink> sink;
    std::unique_ptr<printer_sim::SimThread> running;
    std::string database;
};

// What a kept row leaves: the print succeeded, the trace and the record say where the row
// waits and why, and the program folder's pending file holds it sealed.
void expectKept(const RunResult& printed, const std::string& recorded, const std::string& why) {
    EXPECT_EQ(printed.status, 0) << printed.err;
    const std::string kept = std::string("kept in ") + kProgramFolderPending + ": ";
    EXPECT_EQ(recorded.rfind(kept, 0), 0u) << recorded;
    EXPECT_NE(recorded.find(why), std::string::npos) << recorded;
    EXPECT_NE(printed.err.find("ERROR AUDITLOG:  the job's row was " + kept), std::string::npos) << printed.err;
    EXPECT_NE(printed.err.find(why), std::string::npos) << printed.err;
}

// The print-log folder on a full disk: every row waits in the program folder (the folder
// keeps no empty pending file), and once there is room the next job adds them all in order.
TEST_F(AuditTrail, RowsOfAPrintLogFolderOnAFullDiskWaitAndGoInWhenThereIsRoom) {
    const fs::path folder = platform::hostPath(database).parent_path();
    const fs::path saved = root.dir() / "database-copy";
    fs::copy_file(platform::hostPath(database), saved);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0) {
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (it needs root): " << std::strerror(errno);
    }
    struct Unmount {
        fs::path folder;
        ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
    } unmount{folder};
    fs::copy_file(saved, platform::hostPath(database));
    {
        // Fills the disk to its last byte.
        std::ofstream filler(folder / "filler.bin", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) {
        }
    }

    const std::vector<std::string> documents = {"full-1.pdf", "full-2.pdf", "full-3.pdf"};
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        const RunResult printed = print(document);
        expectKept(printed, logResult(), "the database " + database + " cannot be written");
        EXPECT_EQ(pendingFilesIn(folder), std::vector<std::string>{}) << "a pending file on the full disk";
    }
    EXPECT_EQ(pendingLines().size(), documents.size());
    EXPECT_EQ(loggedDocuments(database), std::vector<std::string>{});

    fs::remove(folder / "filler.bin");
    const RunResult printed = print("room-again.pdf");
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(logResult(), "added, after 3 pending rows");
    EXPECT_EQ(loggedDocuments(database),
              (std::vector<std::string>{"full-1.pdf", "full-2.pdf", "full-3.pdf", "room-again.pdf"}));
    EXPECT_FALSE(fs::exists(platform::hostPath(kProgramFolderPending)));
    EXPECT_EQ(pendingFilesIn(folder), std::vector<std::string>{});
}

// A database path that names a database never made, and a damaged state file in the driver
// folder: the row waits in the program folder, and once the database can be reached the next
// job adds it before its own.
TEST_F(AuditTrail, RowsWithoutAReachableDatabaseWaitInTheProgramFolderUntilItIsThere) {
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        std::string why;
        std::function<std::string()> mend;  // gives the database the rows then go to
    };
    const std::string locatorBytes = root.readHostFile(kLocator);
    const std::string neverMade = std::string("C:\\AuditLogs\\") + kDatabaseName;
    const std::vector<Case> cases = {
        {"a database that was never made",
         [&] { ASSERT_TRUE(platform::profile::writeText(kLocator, "Fax", "PrintLog", neverMade)); },
         "the database " + neverMade + " cannot be opened (not found); " + neverMade + ".pending cannot be written",
         [&] {
             fs::create_directories(platform::hostPath("C:\\AuditLogs"));
             const auto made = platform::runProgramAndWait({KVX_MAKE_AUDITDB, platform::hostPath(neverMade).string()});
             EXPECT_EQ(made.exitStatus, 0);
             return neverMade;
         }},
        {"a damaged state file in the driver folder",
         [&] {
             static const char damaged[] = "\x00\xff\xfe[F\x01x]\r\n\x00PrintLog\x00=\xff\r\n";
             root.writeHostFile(kLocator, std::string(damaged, sizeof damaged - 1));
         },
         std::string("no database path in ") + kLocator + " [Fax] PrintLog",
         [&] {
             root.writeHostFile(kLocator, locatorBytes);
             return database;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakIt();
        const std::string document = std::string("waiting (") + c.name + ").pdf";
        const RunResult printed = print(document);
        expectKept(printed, logResult(), c.why);
        EXPECT_EQ(pendingLines().size(), 1u);

        const std::string reachable = c.mend();
        const std::vector<std::string> before = loggedDocuments(reachable);
        const RunResult next = print("next.pdf");
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(logResult(), "added, after 1 pending row");
        std::vector<std::string> expected = before;
        expected.push_back(document);
        expected.push_back("next.pdf");
        EXPECT_EQ(loggedDocuments(reachable), expected);
        EXPECT_FALSE(fs::exists(platform::hostPath(kProgramFolderPending)));
    }
}

// A printer whose connection drops in the middle of a job: the job fails, and its row says the
// job was stopped, never "成功". The USB printer drops its pipes at the status query after the
// page; the network printer takes the whole job and then drops every connection (the job's, at
// the query the spooler path sends behind the job, and those of its status queries).
TEST_F(AuditTrail, AJobWhosePrinterDropsTheConnectionIsNotRecordedAsASuccess) {
    struct Case {
        const char* printer;
        const char* locator;
        int answered;  // commands answered before the drops begin
        int drops;
    };
    const std::vector<Case> cases = {
        {"Duorexa", kLocator, 1, 1},
        {"Duorexa Net", "C:\\Windows\\System32\\spool\\drivers\\W32X86\\3\\REV520ARO_ZER.DAT", 2, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        const std::string file = platform::profile::readText(c.locator, "Fax", "PrintLog", "", 260);
        ASSERT_FALSE(file.empty());
        const std::size_t before = loggedDocuments(file).size();
        for (int i = 0; i < c.answered; ++i) sim.script(printer_sim::Action::answer());
        for (int i = 0; i < c.drops; ++i) sim.script(printer_sim::Action::drop());
        const std::string document = std::string("dropped by ") + c.printer + ".pdf";
        const RunResult printed = print(document, c.printer);
        EXPECT_EQ(printed.status, 1) << printed.err;
        auto rows = test::rawReadTable(platform::hostPath(file), kPassword, "PRINTDOC");
        ASSERT_TRUE(rows.has_value());
        ASSERT_EQ(rows->size(), before + 1) << "one row for the job";
        const auto& row = rows->back();
        ASSERT_EQ(row.size(), 7u);
        EXPECT_EQ(row[2].value_or("<null>"), document);
        EXPECT_EQ(row[6].value_or("<null>"), "停止");
    }
}

}  // namespace
}  // namespace kvx::e2e
