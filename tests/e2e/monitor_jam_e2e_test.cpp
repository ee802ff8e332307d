// A job printed by printer name stops with a feed jam on page 2; the status monitor of the
// USB build, running headless in its normal mode, pops up with the jam's message and the
// operator's click answers it through the printer and the shared state file. The sheets the
// printer printed, the hand-shake keys and the audit database are the checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "auditlog/raw_sqlcipher.h"
#include "common/settings.h"
#include "common/shared_state.h"
#include "monitor/app/cmonitor_dlg.h"
#include "monitor/app/monitor_resources.h"
#include "monitor/status_monitor.h"
#include "monitor/vorn_usb.h"
#include "platform/fs/paths.h"
#include "platform/process/program_run.h"
#include "platform/profile/profile.h"
#include "platform/spooler/spooler.h"
#include "platform/ui/headless_desktop.h"
#include "printer_sim/job_decoder.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/sim_thread.h"
#include "spooler_path/despool.h"
#include "spooler_path/driver_setup.h"
#include "support/temp_machine_root.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
namespace dm = state::drvmsg;
namespace ui = platform::ui;
using namespace std::chrono_literals;

constexpr std::uint32_t kWidth = 2480;  // A4 at 300 dpi
constexpr std::uint32_t kHeight = 3508;
// Each bar row has 800 black dots, so a page with `rows` bar rows carries 800 × rows dots; barsOf
// divides by 100 × kBarWidth to get the row count back in hundreds.
constexpr std::uint32_t kBarWidth = 800;

// A page with one black bar of `rows` rows: its dot count tells the pages apart.
void writePage(const fs::path& file, std::uint32_t rows) {
    std::ofstream out(file, std::ios::binary);
    out << "P4\n" << kWidth << " " << kHeight << "\n";
    // Bytes per PBM row, rounded up to whole bytes; 2480 is a multiple of 8, so every row is
    // exactly 310 bytes with no padding bits.
    const std::uint32_t stride = (kWidth + 7) / 8;
    std::string row(stride, '\0');
    std::string bar(stride, '\0');
    // PBM P4 packs the leftmost pixel into the byte's high bit and a set bit is black; x = 200
    // sets byte 25's 0x80 bit, and the loop ends at x = 999.
    for (std::uint32_t x = 200; x < 200 + kBarWidth; ++x) bar[x / 8] = static_cast<char>(bar[x / 8] | (0x80 >> (x % 8)));
    // Rows 300 to 300 + rows − 1 get the bar and every other row is white; page 3's 300 rows end
    // at row 599, well inside the 3508 rows.
    for (std::uint32_t y = 0; y < kHeight; ++y) out << (y >= 300 && y < 300 + rows ? bar : row);
}

// An absent key comes back as "<missing>", not as an empty string, so a test that expects "0" or
// "1" fails with a readable value.
std::string shared(std::string_view section, std::string_view key) {
    return platform::profile::readText(state::sharedStatePath(usbProfile()), section, key, "<missing>", 64);
}

// Reports every program start as kStarted without running anything, so the monitor can launch
// programs during the test without spawning processes.
class NoStarter final : public platform::shell::ProgramStarter {
public:
    unsigned winExec(std::string_view, int) override { return platform::shell::kStarted; }
};

class MonitorJamE2e : public ::testing::Test {
protected:
    void SetUp() override {
        const Settings settings = defaultSettings();
        // The sink is set before the USB device attaches, so every job the simulator receives is
        // decoded into sheets under "printed".
        sink = std::make_shared<printer_sim::DecodingJobSink>(root.dir() / "printed");
        sim.setJobSink(sink);
        // The hardware id is built from the settings' vendor and product ids, the same pair
        // CVornUsb is given in printWithJam.
        ASSERT_TRUE(sim.attachUsb("duorexa", {"USB\\VID_" + settings.usbVendorId + "&PID_" + settings.usbProductId +
                                              "&REV_0001&MI_00"}));
        std::string error;
        ASSERT_TRUE(spooler_path::installDriver(usbProfile(), KVX_USB_RENDER_PLUGIN,
                                                fs::path(KVX_GPD_DIR) / usbProfile().driverGpdFile, &error))
            << error;
        // The spooler port USB001 is bound to the simulator's device path, so printing by printer
        // name reaches the simulator.
        platform::spooler::PortInfo port;
        port.name = "USB001";
        port.kind = platform::spooler::PortKind::Usb;
        port.device = sim.usbDevicePath();
        ASSERT_TRUE(spooler_path::installPrinter(usbProfile(), "Duorexa", port, &error)) << error;
        // Page n gets a bar of 100 × n rows, so the pages are told apart as 100, 200 and 300.
        for (std::uint32_t page = 1; page <= 3; ++page) writePage(input(page), 100 * page);
        database = installAuditLog();
        const std::string messages = state::messageResourcePath(usbProfile(), platform::kEnvironmentX86);
        fs::create_directories(platform::hostPath(messages).parent_path());
        // The monitor's message resource is copied to the x86 environment's path;
        // overwrite_existing keeps the copy from failing if a file is already there.
        fs::copy_file(fs::path(KVX_DATA_DIR) / "messages" / std::string(usbProfile().messageResourceFile),
                      platform::hostPath(messages), fs::copy_options::overwrite_existing);
        // Records USB001, the port the printer was installed on, under the drvspa section's port
        // key of the shared state file.
        platform::profile::writeText(state::sharedStatePath(usbProfile()), state::drvspa::kSection,
                                     state::drvspa::kZPort, "USB001");
    }

    fs::path input(std::uint32_t page) const { return root.dir() / ("page" + std::to_string(page) + ".pbm"); }

    // The audit logger and an empty audit database, as the installer leaves them.
    std::string installAuditLog() {
        const fs::path logger =
            platform::hostPath(platform::joinWindowsPath(state::programFolder(), usbProfile().auditLoggerFile));
        fs::create_directories(logger.parent_path());
        // The logger in the program folder is a symlink to the built logger, not a copy.
        fs::create_symlink(KVX_USB_LOGGER, logger);
        const std::string file = "D:\\PrintLog\\" + std::string(usbProfile().auditDatabaseFile);
        fs::create_directories(platform::hostPath(file).parent_path());
        platform::runProgramAndWait({KVX_MAKE_AUDITDB, platform::hostPath(file).string()});
        const std::string locator = state::driverSharedStatePath(usbProfile(), platform::kEnvironmentX86);
        fs::create_directories(platform::hostPath(locator).parent_path());
        // The locator file keeps the database's Windows-style path, not its host path.
        platform::profile::writeText(locator, state::fax::kSection, state::fax::kPrintLog, file);
        return file;
    }

    spooler_path::PrinterJobRequest request() const {
        spooler_path::PrinterJobRequest job;
        job.printerName = "Duorexa";
        // The inputs are added in page order 1, 2, 3, so the expected bars read {100, 200, 300}.
        for (std::uint32_t page = 1; page <= 3; ++page) job.inputs.push_back(input(page));
        job.options.dpi = 300;
        job.user = "tester";
        job.timings.statusPoll = 50ms;
        job.timings.answerPoll = 10ms;
        job.timings.reply = 2000ms;
        job.timings.operatorWait = 60s;
        job.timings.jobEnd = 30s;
        job.timings.queueWait = 60s;
        return job;
    }

    static std::vector<std::uint32_t> barsOf(const printer_sim::JobReport& report) {
        std::vector<std::uint32_t> bars;
        for (const auto& page : report.pages) {
            // Rounds to the nearest 100 rows: page 2's 160000 dots give (160000 + 40000) / 80000 =
            // 2, so 200. A few dots gained or lost in rendering do not change the result, and a
            // blank page gives 0.
            bars.push_back(static_cast<std::uint32_t>((page.blackDots + 50 * kBarWidth) / (100 * kBarWidth) * 100));
        }
        return bars;
    }

    struct Outcome {
        spooler_path::PrinterJobResult result;
        std::vector<std::uint32_t> bars;
        bool printerJobOk = false;
        std::string msgResult;
        std::string auditResult;
        std::size_t commandsToPrinter = 0;
    };

    // Prints the three pages with a jam on page 2 while the monitor watches; once the
    // monitor shows the jam, `button` is clicked.
    Outcome printWithJam(int button) {
        Outcome outcome;
        // The printer stops on page 2 with code 3019. The stop must be queued before printing
        // starts, and the popup loop waits for that same code.
        sim.update([](printer_sim::SimState& s) { s.jobStops.push_back({2, 3019}); });
        // These counts are taken before the job, so only this job's reports and commands are
        // checked afterwards.
        const std::size_t jobsBefore = sink->reports().size();
        const std::size_t commandsBefore = sim.receivedCommands().size();

        platform::ui::Resources resources = monitor::makeMonitorResources(usbProfile());
        ui::HeadlessDesktop desktop(resources);
        const Settings settings = defaultSettings();
        platform::devices::DeviceSources sources;
        sources.real = false;
        monitor::CVornUsb link(settings.usbVendorId, settings.usbProductId, platform::systemClock(), sources);
        NoStarter starter;
        monitor::SpoolerJobCanceller canceller;
        monitor::MonitorServices services;
        services.profile = &usbProfile();
        services.desktop = &desktop;
        services.link = &link;
        services.findPrinter = [&link] { return link.find(0); };
        services.clock = &platform::systemClock();
        services.today = [] { return monitor::LocalDate{2026, 12, 16}; };
        services.starter = &starter;
        services.canceller = &canceller;
        services.settings = settings;
        services.environment = platform::kEnvironmentX86;
        monitor::StatusMonitor statusMonitor(services);
        EXPECT_TRUE(statusMonitor.start("RAD520ER_PSM.EXE"));
        // Without a dialog the outcome stays empty, and the tests' expectations on it fail rather
        // than crash.
        if (!statusMonitor.dialog()) return outcome;
        monitor::CMonitorDlg& window = *statusMonitor.window();
        ui::Dialog& dialog = *statusMonitor.dialog();

        // Printing runs on its own thread, so this thread is free to drive the monitor's timer.
        auto printing = std::async(std::launch::async, [this] { return spooler_path::printThroughSpooler(request()); });
        // The monitor's timer, three seconds of its time for every 50 ms of ours.
        bool poppedUp = false;
        // At most 600 rounds of 50 ms, about 30 s of real time; each round moves the monitor's
        // time on by 3 s. The loop ends as soon as code 3019 is shown in a visible dialog.
        for (int i = 0; i < 600 && !poppedUp; ++i) {
            std::this_thread::sleep_for(50ms);
            desktop.advance(3000ms);
            poppedUp = window.shownCode() == 3019 && desktop.placement(dialog).visible;
        }
        EXPECT_TRUE(poppedUp) << "the monitor never showed the jam";
        if (poppedUp) {
            EXPECT_EQ(dialog.text(monitor::IDC_STATUS_TITLE), "进纸卡纸");
            EXPECT_TRUE(desktop.placement(dialog).topmost);
            EXPECT_EQ(dialog.image(monitor::IDC_PICTURE), monitor::IDB_ERROR);
            EXPECT_TRUE(dialog.isVisible(monitor::IDC_CONTINUE));
            EXPECT_TRUE(dialog.isVisible(monitor::IDC_CANCEL_JOB));
            EXPECT_TRUE(dialog.click(button));
            // MsgResult is read right after the click, while the job is still running.
            outcome.msgResult = shared(dm::kSection, dm::kMsgResult);
        }
        // The monitor goes on polling while the job finishes.
        while (printing.wait_for(50ms) != std::future_status::ready) desktop.advance(3000ms);
        outcome.result = printing.get();
        // The monitor is finished only after the print call has returned, so it polls through the
        // whole job.
        statusMonitor.finish();

        // The sink's report can come after printThroughSpooler returns, so this waits up to 1000 ×
        // 10 ms for one more report than before.
        for (int i = 0; i < 1000 && sink->reports().size() <= jobsBefore; ++i) std::this_thread::sleep_for(10ms);
        if (sink->reports().size() > jobsBefore) {
            outcome.bars = barsOf(sink->reports().back());
            outcome.printerJobOk = sink->reports().back().ok;
        }
        const auto commands = sim.receivedCommands();
        outcome.commandsToPrinter = commands.size() - commandsBefore;
        // Only the commands this job sent are kept, for count().
        lastCommands.assign(commands.begin() + static_cast<std::ptrdiff_t>(commandsBefore), commands.end());
        const auto rows = test::rawReadTable(platform::hostPath(database), "30497712", "PRINTDOC");
        // The newest PRINTDOC row's seventh column is taken as the result; an SQL NULL there reads
        // as "<null>".
        if (rows && !rows->empty()) outcome.auditResult = rows->back().at(6).value_or("<null>");
        return outcome;
    }

    std::size_t count(std::string_view command) const {
        // Counts exact matches only, so a command with extra text around it is not counted.
        return static_cast<std::size_t>(std::count(lastCommands.begin(), lastCommands.end(), command));
    }

    // Declared first, so it is destroyed last: the simulator and the sink go before the machine
    // root they write into.
    test::TempMachineRoot root;
    std::shared_ptr<printer_sim::DecodingJobSink> sink;
    printer_sim::PrinterSim sim;
    std::string database;
    std::vector<std::string> lastCommands;
};

TEST_F(MonitorJamE2e, ContinueRetriesThePageAndEveryPagePrintsOnce) {
    printer_sim::SimThread running(sim);
    Outcome outcome = printWithJam(monitor::IDC_CONTINUE);
    EXPECT_EQ(outcome.msgResult, "0");
    EXPECT_GE(count("RetryCurrentPage?"), 1u);
    EXPECT_EQ(count("CancelJob?"), 0u);
    ASSERT_TRUE(outcome.result.ok) << outcome.result.error;
    EXPECT_TRUE(outcome.printerJobOk);
    // Page 2 is retried and not printed twice: each bar appears once, in order.
    EXPECT_EQ(outcome.bars, (std::vector<std::uint32_t>{100, 200, 300}));
    EXPECT_EQ(outcome.auditResult, "成功");
    EXPECT_EQ(shared(dm::kSection, dm::kPrintCancel), "0");
}

TEST_F(MonitorJamE2e, CancelEndsTheJobCancelled) {
    printer_sim::SimThread running(sim);
    Outcome outcome = printWithJam(monitor::IDC_CANCEL_JOB);
    // The spooler path is still sending, so the monitor leaves the command to it ("4").
    EXPECT_EQ(outcome.msgResult, "4");
    EXPECT_GE(count("CancelJob?"), 1u);
    EXPECT_EQ(count("RetryCurrentPage?"), 0u);
    EXPECT_FALSE(outcome.result.ok);
    EXPECT_TRUE(outcome.result.cancelled) << outcome.result.error;
    // Only page 1 was printed before the jam; the cancel drops pages 2 and 3.
    EXPECT_EQ(outcome.bars, std::vector<std::uint32_t>{100});
    EXPECT_EQ(outcome.auditResult, "停止");
    EXPECT_EQ(shared(dm::kSection, dm::kPrintCancel), "1");
}

}  // namespace
}  // namespace kvx
