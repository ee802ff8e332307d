// Printing through an installed printer: the job is queued, rendered through the printer's
// driver and carried by the spooler path to the printer simulator, which prints it. The
// sheets the simulator decoded, the shared state file and the queue are the checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "auditlog/raw_sqlcipher.h"
#include "common/shared_state.h"
#include "platform/fs/paths.h"
#include "platform/process/program_run.h"
#include "platform/profile/profile.h"
#include "platform/spooler/spooler.h"
#include "printer_sim/job_decoder.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/sim_thread.h"
#include "spooler_path/despool.h"
#include "spooler_path/driver_setup.h"
#include "spooler_path/language_monitor.h"
#include "support/temp_machine_root.h"

namespace kvx::spooler_path {
namespace {

namespace fs = std::filesystem;
namespace spooler = platform::spooler;
namespace drvmsg = state::drvmsg;
using namespace std::chrono_literals;

// The page is 2480 by 3508 dots. writePage packs each row into (2480 + 7) / 8 = 310 bytes.
constexpr std::uint32_t kWidth = 2480;   // A4 at 300 dpi
constexpr std::uint32_t kHeight = 3508;
// Each row of the bar is this many black dots, so a bar of r rows gives r * 800 dots, and barsOf
// divides by 800 to count the rows again.
constexpr std::uint32_t kBarWidth = 800;

// A page with one black bar of `rows` rows: its dot count tells the pages apart.
void writePage(const fs::path& file, std::uint32_t rows) {
    // Writes a binary PBM (P4) file: a text header with the width and height, then every row
    // packed one bit per dot with the first dot in the top bit, where 1 is black.
    std::ofstream out(file, std::ios::binary);
    out << "P4\n" << kWidth << " " << kHeight << "\n";
    // Rounds up so that a width that is not a multiple of 8 still has room for its last dots; 2480
    // gives exactly 310.
    const std::uint32_t stride = (kWidth + 7) / 8;
    std::string row(stride, '\0');
    std::string bar(stride, '\0');
    // Sets dots 200 to 999. x / 8 picks the byte and 0x80 >> (x % 8) picks the bit from the left,
    // so x = 200 sets bit 0x80 of byte 25.
    for (std::uint32_t x = 200; x < 200 + kBarWidth; ++x) bar[x / 8] = static_cast<char>(bar[x / 8] | (0x80 >> (x % 8)));
    // Rows 300 to 300 + rows - 1 carry the bar and every other row is white. Page 6 in SetUp has
    // 600 rows, which ends at row 899, well inside 3508.
    for (std::uint32_t y = 0; y < kHeight; ++y) out << (y >= 300 && y < 300 + rows ? bar : row);
}

std::string state(std::string_view section, std::string_view key) {
    // A missing key reads as "<missing>", not as an empty string, so a state that was never
    // written matches neither "0" nor "1".
    return platform::profile::readText(state::sharedStatePath(usbProfile()), section, key, "<missing>", 64);
}
void writeState(std::string_view key, std::string_view value) {
    // Writes only into the drvmsg section. The tests use it to answer the printer's prompts in
    // place of the status monitor.
    platform::profile::writeText(state::sharedStatePath(usbProfile()), drvmsg::kSection, key, value);
}

class PrintByName : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink decodes each job the simulator prints into this folder. Its reports are what
        // barsOf and waitForJobs read.
        outDir = root.dir() / "printed";
        sink = std::make_shared<printer_sim::DecodingJobSink>(outDir);
        sim.setJobSink(sink);
        // The simulator must listen first so that its TCP port number is known when the printer's
        // port is set up below.
        auto tcp = sim.listenTcp();
        ASSERT_TRUE(tcp);
        tcpPort = *tcp;
        std::string error;
        ASSERT_TRUE(installDriver(usbProfile(), KVX_USB_RENDER_PLUGIN,
                                  fs::path(KVX_GPD_DIR) / usbProfile().driverGpdFile, &error))
            << error;
        spooler::PortInfo port;
        // The port is named after its address. The vanishing-printer test adds the port number to
        // the name so that its own port does not take the same name.
        port.name = "127.0.0.1";
        port.kind = spooler::PortKind::Tcp;
        port.address = "127.0.0.1";
        port.tcpPort = tcpPort;
        ASSERT_TRUE(installPrinter(usbProfile(), "Office", port, &error)) << error;
        // Page k has a bar of 100 * k rows, so page 1 gives 100 and page 6 gives 600. The expected
        // bar lists name the input pages this way.
        for (std::uint32_t page = 1; page <= 6; ++page) writePage(input(page), 100 * page);
    }

    fs::path input(std::uint32_t page) const { return root.dir() / ("page" + std::to_string(page) + ".pbm"); }

    PrinterJobRequest request(std::vector<std::uint32_t> pages, std::string printer = "Office") const {
        PrinterJobRequest job;
        job.printerName = std::move(printer);
        for (auto page : pages) job.inputs.push_back(input(page));
        job.options.dpi = 300;
        job.user = "tester";
        job.timings.statusPoll = 50ms;
        job.timings.answerPoll = 10ms;
        job.timings.reply = 2000ms;
        job.timings.operatorWait = 30s;
        job.timings.jobEnd = 30s;
        job.timings.queueWait = 60s;
        return job;
    }

    // The bar rows of each page the printer printed, from its dot count (to the nearest
    // hundred: the line darkening of monochrome pages adds a few dots at the bar's edges).
    static std::vector<std::uint32_t> barsOf(const printer_sim::JobReport& report) {
        std::vector<std::uint32_t> bars;
        for (const auto& page : report.pages) {
            // Rounds the dot count to the nearest hundred rows. For page 2 with 300 extra edge
            // dots: (160300 + 40000) / 80000 = 2 in integer division, and 2 * 100 gives 200. The
            // result is wrong only if the extra dots reach half a hundred rows (40000).
            bars.push_back(static_cast<std::uint32_t>((page.blackDots + 50 * kBarWidth) / (100 * kBarWidth) * 100));
        }
        return bars;
    }

    std::vector<printer_sim::JobReport> waitForJobs(std::size_t count) const {
        // Polls for up to 1000 * 10 ms, about 10 s. It returns whatever reports exist, even too
        // few, so each caller checks the count itself.
        for (int i = 0; i < 1000 && sink->reports().size() < count; ++i) std::this_thread::sleep_for(10ms);
        return sink->reports();
    }

    // Declared first, so the machine root exists before the sink and the simulator are built and
    // is removed only after they are destroyed.
    test::TempMachineRoot root;
    fs::path outDir;
    std::shared_ptr<printer_sim::DecodingJobSink> sink;
    printer_sim::PrinterSim sim;
    std::uint16_t tcpPort = 0;
};

TEST_F(PrintByName, TheJobPrintsWholeThroughThePrintersDriverAndLeavesTheQueue) {
    // The simulator thread lives for the whole test body and serves every job sent in it.
    printer_sim::SimThread running(sim);
    // Watch the hand-shake from outside while the job runs, as the status monitor would.
    std::atomic<bool> done{false};
    std::atomic<bool> sawPrinting{false};
    std::atomic<bool> sawSending{false};
    std::atomic<bool> sawQueued{false};
    // Polls every 2 ms so that it catches the flags and the queue entry, which exist only while
    // the job runs. After the job all of them must be back to "0" or empty.
    std::thread watcher([&] {
        while (!done) {
            if (state(state::drvspa::kSection, state::drvspa::kPrinting) == "1") sawPrinting = true;
            if (state(drvmsg::kSection, drvmsg::kMsgSending) == "1") sawSending = true;
            auto handle = spooler::openPrinter("Office");
            // The queue is read only when the printer opens; a job seen there even once proves the
            // job went through the spooler's queue.
            if (handle && !spooler::enumJobs(handle->handle())->empty()) sawQueued = true;
            std::this_thread::sleep_for(2ms);
        }
    });
    const PrinterJobResult result = printThroughSpooler(request({1, 2, 3}));
    // The watcher is stopped and joined before any ASSERT. An ASSERT that fails returns early, and
    // leaving a std::thread still joinable would end the process.
    done = true;
    watcher.join();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.pages, 3);

    const auto jobs = waitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].ok) << jobs[0].describe();
    // Pages 1, 2 and 3 must arrive whole and in order as bars of 100, 200 and 300.
    EXPECT_EQ(barsOf(jobs[0]), (std::vector<std::uint32_t>{100, 200, 300})) << jobs[0].describe();
    EXPECT_TRUE(sawPrinting);
    EXPECT_TRUE(sawSending);
    EXPECT_TRUE(sawQueued);
    EXPECT_EQ(state(state::drvspa::kSection, state::drvspa::kPrinting), "0");
    EXPECT_EQ(state(drvmsg::kSection, drvmsg::kMsgSending), "0");
    EXPECT_EQ(state(drvmsg::kSection, drvmsg::kPrintCancel), "0");
    EXPECT_EQ(state(drvmsg::kSection, drvmsg::kMsgCode), "0");  // the printer's last word: ready
    auto handle = spooler::openPrinter("Office");
    EXPECT_TRUE(spooler::enumJobs(handle->handle())->empty());
}

TEST_F(PrintByName, TheDefaultPrinterTakesAJobWithoutAPrinterName) {
    printer_sim::SimThread running(sim);
    // No default printer is set yet, so a job with no printer name must fail.
    EXPECT_FALSE(printThroughSpooler(request({1}, "")).ok);
    // Given in lower case, yet the job reports "Office". The lookup ignores case and reports the
    // installed name.
    ASSERT_TRUE(spooler::setDefaultPrinter("office"));
    const auto result = printThroughSpooler(request({2}, ""));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.printerName, "Office");
    EXPECT_EQ(barsOf(waitForJobs(1).at(0)), std::vector<std::uint32_t>{200});
    // An unknown name fails with this exact message and does not fall back to the default printer.
    const auto unknown = printThroughSpooler(request({1}, "Nowhere"));
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.error, "no printer named 'Nowhere' is installed");
}

TEST_F(PrintByName, AUsbPortCarriesTheJobAndItsStatusQueriesOnOnePipe) {
    // The stop is queued before the simulator thread starts, so it is in place for the job's page
    // 2 with code 3078.
    ASSERT_TRUE(sim.attachUsb("desk", {"USB\\VID_1A2B&PID_3C4D&REV_0100&MI_00"}));
    sim.update([](printer_sim::SimState& s) { s.jobStops.push_back({2, 3078}); });
    printer_sim::SimThread running(sim);
    // The operator puts paper in and presses continue.
    std::atomic<bool> done{false};
    // Plays the operator: each time a prompt shows kMsgRun as "1", it writes the answer "0" and
    // only then clears kMsgRun, the same order the jam test answers in.
    std::thread monitor([&] {
        while (!done) {
            if (state(drvmsg::kSection, drvmsg::kMsgRun) == "1") {
                writeState(drvmsg::kMsgResult, "0");
                writeState(drvmsg::kMsgRun, "0");
            }
            std::this_thread::sleep_for(5ms);
        }
    });
    spooler::PortInfo port;
    port.name = "USB001";
    port.kind = spooler::PortKind::Usb;
    port.device = sim.usbDevicePath();
    std::string error;
    ASSERT_TRUE(installPrinter(usbProfile(), "Desk", port, &error)) << error;
    // Pages 3 then 1 are sent, so the expected bars 300 and 100 also check the order.
    const auto result = printThroughSpooler(request({3, 1}, "Desk"));
    done = true;
    monitor.join();
    ASSERT_TRUE(result.ok) << result.error;
    const auto jobs = waitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].ok) << jobs[0].describe();
    EXPECT_EQ(barsOf(jobs[0]), (std::vector<std::uint32_t>{300, 100}));
    const auto commands = sim.receivedCommands();
    // Exactly one retry query reached the simulator over this USB port, so the status query and
    // the job shared the port.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "RetryCurrentPage?"), 1);
    EXPECT_EQ(state(state::drvspa::kSection, state::drvspa::kPrinting), "0");
}

TEST_F(PrintByName, TwoJobsForOnePrinterPrintInTheOrderTheyWereQueued) {
    printer_sim::SimThread running(sim);
    std::promise<void> firstQueued;
    auto first = std::async(std::launch::async, [&] {
        // The callback runs when the job is queued. Only after that is the second job started, so
        // it is surely queued behind the first.
        return printThroughSpooler(request({1, 2, 3}), [&](std::uint32_t) { firstQueued.set_value(); });
    });
    firstQueued.get_future().wait();
    auto second = std::async(std::launch::async, [&] { return printThroughSpooler(request({6})); });
    const auto a = first.get();
    const auto b = second.get();
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_TRUE(b.ok) << b.error;
    // Job ids follow queue order.
    EXPECT_LT(a.jobId, b.jobId);
    const auto jobs = waitForJobs(2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(barsOf(jobs[0]), (std::vector<std::uint32_t>{100, 200, 300}));
    EXPECT_EQ(barsOf(jobs[1]), std::vector<std::uint32_t>{600});
}

TEST_F(PrintByName, ACancelFromAnotherProcessStopsTheJobAtAPageEndWithAnEndOfJob) {
    printer_sim::SimThread running(sim);
    std::atomic<std::uint32_t> id{0};
    // Enough pages that the cancel, a program of its own that can take seconds to start on a
    // busy machine, lands while pages are still to come.
    constexpr std::uint32_t kPages = 40;
    std::vector<std::uint32_t> pages;
    // Cycles through the six inputs, so page 7 uses input 1 and page 40 uses input 4.
    for (std::uint32_t page = 1; page <= kPages; ++page) pages.push_back(1 + (page - 1) % 6);
    auto printing = std::async(std::launch::async, [&] {
        return printThroughSpooler(request(pages), [&](std::uint32_t job) { id = job; });
    });
    // Once the first page has gone out, cancel it the way a user would.
    bool started = false;
    // Id 0 means the job is not queued yet. Polls for up to 3000 * 5 ms, about 15 s, for a spooler
    // record that shows at least one page printed.
    for (int i = 0; i < 3000 && !started; ++i) {
        auto job = id ? spooler::findJob(id) : std::nullopt;
        started = job && job->pagesPrinted >= 1;
        if (!started) std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(started);
    // The cancel runs as a separate program given the job id, as a user would run it.
    const auto cancelled = platform::runProgramAndWait({KVX520_PROGRAM, "cancel", std::to_string(id.load())});
    EXPECT_EQ(cancelled.exitStatus, 0) << cancelled.error;
    const auto result = printing.get();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.cancelled) << result.error;
    EXPECT_GE(result.pages, 1);
    EXPECT_LT(result.pages, static_cast<int>(kPages));

    // The printer got a complete job of the pages sent before the cancel.
    const auto jobs = waitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].ok) << jobs[0].describe();
    // The printer's report must have as many pages as the job says it sent, and the first must be
    // input 1.
    ASSERT_EQ(jobs[0].pages.size(), static_cast<std::size_t>(result.pages));
    EXPECT_EQ(barsOf(jobs[0]).front(), 100u);
    // The cancel leaves kPrintCancel at "1" after the job, and the job is gone from the queue.
    EXPECT_EQ(state(drvmsg::kSection, drvmsg::kPrintCancel), "1");
    EXPECT_FALSE(spooler::findJob(id));
}

// The audit logger and an empty audit database, installed as the installer leaves them.
std::string installAuditLog() {
    // The logger goes where the program folder maps on the host, as a symlink to the built logger.
    const fs::path logger =
        platform::hostPath(platform::joinWindowsPath(state::programFolder(), usbProfile().auditLoggerFile));
    fs::create_directories(logger.parent_path());
    fs::create_symlink(KVX_USB_LOGGER, logger);
    // A Windows path; hostPath maps it into the temporary machine root both here and when the tool
    // creates the empty database.
    const std::string database = "D:\\PrintLog\\" + std::string(usbProfile().auditDatabaseFile);
    fs::create_directories(platform::hostPath(database).parent_path());
    platform::runProgramAndWait({KVX_MAKE_AUDITDB, platform::hostPath(database).string()});
    // The x86 driver's shared state file records where the database is, under the fax section's
    // print-log key.
    const std::string locator = state::driverSharedStatePath(usbProfile(), platform::kEnvironmentX86);
    fs::create_directories(platform::hostPath(locator).parent_path());
    platform::profile::writeText(locator, state::fax::kSection, state::fax::kPrintLog, database);
    return database;
}

TEST_F(PrintByName, AJamIsAnsweredThroughTheSharedStateFileAsTheMonitorWould) {
    struct Case {
        const char* what;
        const char* result;  // msgResult the operator's button writes
        bool printed;
        std::vector<std::uint32_t> bars;
        const char* auditResult;
    };
    // Retry (result "0") prints all three pages. Cancel (result "68") ends the job after page 1
    // and counts as cancelled. Each case also expects its own result text in the audit row.
    const Case cases[] = {
        {"retry", "0", true, {100, 200, 300}, "成功"},
        {"cancel", "68", false, {100}, "停止"},
    };
    const std::string database = installAuditLog();
    // The sink and the database build up over the cases, so each case expects one more report and
    // one more row than the case before.
    std::size_t jobsBefore = 0;
    std::size_t rowsBefore = 0;
    printer_sim::SimThread running(sim);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh stop at page 2 with code 3019 is queued for each case, because each case's job
        // is expected to halt there.
        sim.update([](printer_sim::SimState& s) { s.jobStops.push_back({2, 3019}); });
        auto printing = std::async(std::launch::async, [&] { return printThroughSpooler(request({1, 2, 3})); });
        // The monitor: sees the prompt, shows code 3019, answers.
        bool prompted = false;
        for (int i = 0; i < 3000 && !prompted; ++i) {
            // The prompt counts only once kMsgRun is "1" and the code shown is "3019"; the job
            // stays halted with kMsgSending at "1" and a user-intervention status in the queue.
            prompted = state(drvmsg::kSection, drvmsg::kMsgRun) == "1" && state(drvmsg::kSection, drvmsg::kMsgCode) == "3019";
            if (!prompted) std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(prompted);
        EXPECT_EQ(state(drvmsg::kSection, drvmsg::kMsgSending), "1");
        auto queued = spooler::enumJobs(spooler::openPrinter("Office")->handle());
        ASSERT_EQ(queued->size(), 1u);
        EXPECT_NE((*queued)[0].status & spooler::JOB_STATUS_USER_INTERVENTION, 0u);
        // The answer is written before kMsgRun is cleared, and only then is the code set to
        // "1001".
        writeState(drvmsg::kMsgResult, c.result);
        writeState(drvmsg::kMsgRun, "0");
        writeState(drvmsg::kMsgCode, "1001");

        const auto result = printing.get();
        EXPECT_EQ(result.ok, c.printed) << result.error;
        EXPECT_EQ(result.cancelled, !c.printed);
        const auto jobs = waitForJobs(jobsBefore + 1);
        ASSERT_EQ(jobs.size(), jobsBefore + 1);
        EXPECT_TRUE(jobs.back().ok) << jobs.back().describe();
        EXPECT_EQ(barsOf(jobs.back()), c.bars) << jobs.back().describe();
        EXPECT_EQ(state(drvmsg::kSection, drvmsg::kPrintCancel), c.printed ? "0" : "1");
        jobsBefore = jobs.size();

        const auto rows = test::rawReadTable(platform::hostPath(database), "30497712", "PRINTDOC");
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), rowsBefore + 1);
        // Column 6 of the newest row must hold the result text this case expects.
        EXPECT_EQ(rows->back().at(6), c.auditResult);
        rowsBefore = rows->size();
    }
}

TEST_F(PrintByName, APrinterThatVanishesMidJobFailsTheJobAndLeavesItQueued) {
    auto vanishing = std::make_unique<printer_sim::PrinterSim>();
    // A simulator of its own, stopped at page 2, so it can be switched off mid-job without
    // touching the fixture's simulator.
    vanishing->update([](printer_sim::SimState& s) { s.jobStops.push_back({2, 3019}); });
    auto port = vanishing->listenTcp();
    ASSERT_TRUE(port);
    spooler::PortInfo info;
    info.name = "127.0.0.1:" + std::to_string(*port);
    info.kind = spooler::PortKind::Tcp;
    info.address = "127.0.0.1";
    info.tcpPort = *port;
    std::string error;
    ASSERT_TRUE(installPrinter(usbProfile(), "Shaky", info, &error)) << error;
    // Held in a unique_ptr so that it can be stopped while the job is halted.
    auto running = std::make_unique<printer_sim::SimThread>(*vanishing);

    std::atomic<std::uint32_t> id{0};
    auto printing = std::async(std::launch::async, [&] {
        return printThroughSpooler(request({1, 2, 3}, "Shaky"), [&](std::uint32_t job) { id = job; });
    });
    // Stopped at page 2, then switched off.
    for (int i = 0; i < 3000 && state(drvmsg::kSection, drvmsg::kMsgRun) != "1"; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(state(drvmsg::kSection, drvmsg::kMsgRun), "1");
    // The thread that drives the simulator is removed before the simulator itself.
    running.reset();
    vanishing.reset();
    // If the job has not finished within 20 s, the test fails here and does not wait any longer.
    ASSERT_EQ(printing.wait_for(20s), std::future_status::ready) << "the job must not hang";
    const auto result = printing.get();
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.cancelled);
    EXPECT_NE(result.error.find("printer"), std::string::npos) << result.error;
    auto job = spooler::findJob(id);
    ASSERT_TRUE(job);
    // The job stays queued, marked as an error, with the same text as the returned error. The
    // shared flags go back to "0".
    EXPECT_NE(job->status & spooler::JOB_STATUS_ERROR, 0u);
    EXPECT_EQ(job->statusText, result.error);
    EXPECT_EQ(state(state::drvspa::kSection, state::drvspa::kPrinting), "0");
    EXPECT_EQ(state(drvmsg::kSection, drvmsg::kMsgRun), "0");
}

}  // namespace
}  // namespace kvx::spooler_path
