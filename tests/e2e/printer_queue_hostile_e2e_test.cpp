// The queue of installed printers in a hostile world: `kvx520 print --printer` stopped by a
// signal or killed outright mid-job, printer names that look like paths, a damaged store or
// a stopped spooler, a job counter that lags behind the queue, document names that hold line
// breaks. Every check goes through the kvx520 program on a machine root, against the printer
// simulator, whose decoded jobs, the queue listing and the shared state file (read as the
// status monitor reads it) are the evidence.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "common/build_profile.h"
#include "common/shared_state.h"
#include "e2e/e2e_support.h"
#include "platform/process/services.h"
#include "platform/profile/profile.h"
#include "printer_sim/job_decoder.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/sim_thread.h"
#include "support/temp_machine_root.h"

namespace kvx::e2e {
namespace {

namespace fs = std::filesystem;
namespace drvmsg = state::drvmsg;
namespace drvspa = state::drvspa;
using namespace std::chrono_literals;

constexpr std::uint32_t kWidth = 2480;  // A4 at 300 dpi
constexpr std::uint32_t kHeight = 3508;
constexpr std::uint32_t kBarWidth = 800;

std::vector<std::vector<std::string>> queueLines(const std::string& listing) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t')) fields.push_back(field);
        lines.push_back(std::move(fields));
    }
    return lines;
}

// The USB build's shared state file, read the way the status monitor reads it.
std::string stateValue(std::string_view section, std::string_view key) {
    return platform::profile::readText(state::sharedStatePath(usbProfile()), section, key, "<missing>", 64);
}

std::string lastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    const auto at = trimmed.rfind('\n');
    return at == std::string::npos ? trimmed : trimmed.substr(at + 1);
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

fs::path spoolerFolder(const test::TempMachineRoot& root) { return root.dir() / ".kvx" / "spooler"; }

std::vector<std::string> filesEndingIn(const fs::path& folder, const std::string& suffix) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

// A machine root with the simulator listening on TCP and plugged in as a USB printer, the
// printer "Office" on one of them, and pages with one bar each (the bar's rows tell them
// apart in the printed job).
class QueueFixture {
public:
    enum class Port { Tcp, Usb };

    explicit QueueFixture(Port port) {
        sink_ = std::make_shared<printer_sim::DecodingJobSink>(root_.dir() / "printed");
        sim_.setJobSink(sink_);
        tcpPort_ = sim_.listenTcp().value_or(0);
        usb_ = sim_.attachUsb("desk", {"USB\\VID_1A2B&PID_3C4D&REV_0100&MI_00"});
        portText_ = port == Port::Tcp ? "tcp:127.0.0.1:" + std::to_string(tcpPort_) : "usb:" + sim_.usbDevicePath();
    }

    bool ready() const { return tcpPort_ != 0 && usb_; }
    const std::string& portText() const { return portText_; }
    printer_sim::PrinterSim& sim() { return sim_; }
    const test::TempMachineRoot& root() const { return root_; }

    std::string page(std::uint32_t rows) {
        const fs::path file = root_.dir() / ("bar" + std::to_string(rows) + ".pbm");
        if (!fs::exists(file)) {
            Picture picture(kWidth, kHeight);
            picture.fill(200, 300, kBarWidth, rows, 1);
            writePbm(file, picture);
        }
        return file.string();
    }

    std::vector<printer_sim::JobReport> reports(std::size_t atLeast) const {
        waitUntil([&] { return sink_->reports().size() >= atLeast; }, 30s);
        return sink_->reports();
    }

    static std::vector<std::uint32_t> barsOf(const printer_sim::JobReport& report) {
        std::vector<std::uint32_t> bars;
        for (const auto& page : report.pages) {
            bars.push_back(static_cast<std::uint32_t>((page.blackDots + 50 * kBarWidth) / (100 * kBarWidth) * 100));
        }
        return bars;
    }

private:
    test::TempMachineRoot root_;
    std::shared_ptr<printer_sim::DecodingJobSink> sink_;
    printer_sim::PrinterSim sim_;
    std::uint16_t tcpPort_ = 0;
    bool usb_ = false;
    std::string portText_;
};

const char* nameOf(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "SIGKILL";
    }
}

// A stop signal while pages are being sent does what a cancel does: the printer gets the
// pages sent with a proper end of job, the next job is a job of its own, the hand-shake is
// cleared, the job leaves the queue, and the command says so in one line before it ends by
// the signal.
TEST(InterruptedPrinterJob, AStopSignalEndsTheJobOnThePrinterAsACancelDoes) {
    struct Case {
        int signal;
        QueueFixture::Port port;
    };
    const std::vector<Case> cases = {
        {SIGINT, QueueFixture::Port::Tcp},  {SIGTERM, QueueFixture::Port::Tcp}, {SIGHUP, QueueFixture::Port::Tcp},
        {SIGINT, QueueFixture::Port::Usb},  {SIGTERM, QueueFixture::Port::Usb}, {SIGHUP, QueueFixture::Port::Usb},
    };
    constexpr int kPages = 12;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.signal)) + (c.port == QueueFixture::Port::Tcp ? " on TCP" : " on USB"));
        QueueFixture f(c.port);
        ASSERT_TRUE(f.ready());
        printer_sim::SimThread running(f.sim());
        const RunResult added = runKvx520({"printer", "add", "Office", "--port", f.portText()});
        ASSERT_EQ(added.status, 0) << added.err;

        std::vector<std::string> args = {"print", "--printer", "Office", "--dpi", "300"};
        for (int page = 1; page <= kPages; ++page) args.push_back(f.page(100 * (1 + (page - 1) % 4)));
        const fs::path errors = f.root().dir() / "print-err.txt";
        RunningKvx520 printing(args, errors);
        // Once the printer has a page, the user stops the command.
        std::vector<std::string> line;
        ASSERT_TRUE(waitUntil(
            [&] {
                auto lines = queueLines(runKvx520({"queue"}).out);
                line = lines.empty() ? std::vector<std::string>{} : lines.front();
                return line.size() >= 4 && line[3] != "0";
            },
            120s))
            << readFile(errors);
        ASSERT_EQ(kill(printing.pid(), c.signal), 0);
        const auto status = printing.waitFor(60s);
        ASSERT_TRUE(status.has_value()) << "kvx520 print did not end";
        const std::string err = readFile(errors);
        ASSERT_TRUE(WIFSIGNALED(*status)) << err;
        EXPECT_EQ(WTERMSIG(*status), c.signal);

        const std::string said = lastLine(err);
        const std::string expectedStart = "kvx520 print: stopped by " + std::string(nameOf(c.signal)) +
                                          "; job 1 was cancelled after ";
        ASSERT_EQ(said.rfind(expectedStart, 0), 0u) << err;
        const int sent = std::stoi(said.substr(expectedStart.size()));
        EXPECT_GE(sent, 1);
        EXPECT_LT(sent, kPages);
        EXPECT_EQ(said, expectedStart + std::to_string(sent) + (sent == 1 ? " page" : " pages"));

        // The queue and the hand-shake, as another process sees them.
        EXPECT_EQ(runKvx520({"queue"}).out, "");
        EXPECT_EQ(stateValue(drvspa::kSection, drvspa::kPrinting), "0");
        EXPECT_EQ(stateValue(drvmsg::kSection, drvmsg::kMsgSending), "0");
        EXPECT_EQ(stateValue(drvmsg::kSection, drvmsg::kPrintCancel), "1");

        // The printer printed the pages sent as one whole job; the next job is a job of its own.
        const RunResult next = runKvx520({"print", "--printer", "Office", "--dpi", "300", f.page(700)});
        ASSERT_EQ(next.status, 0) << next.err;
        const auto jobs = f.reports(2);
        ASSERT_EQ(jobs.size(), 2u);
        EXPECT_TRUE(jobs[0].ok) << jobs[0].describe();
        EXPECT_EQ(jobs[0].pages.size(), static_cast<std::size_t>(sent)) << jobs[0].describe();
        EXPECT_TRUE(jobs[1].ok) << jobs[1].describe();
        EXPECT_EQ(QueueFixture::barsOf(jobs[1]), std::vector<std::uint32_t>{700}) << jobs[1].describe();
        EXPECT_TRUE(filesEndingIn(spoolerFolder(f.root()) / "jobs", ".claim").empty());
    }
}

// A job whose process is killed outright (nothing of it can run) while the printer holds
// it at a paper jam: the next user of the queue finds it, ends it on the printer and clears
// the hand-shake; the next job prints as a job of its own.
TEST(InterruptedPrinterJob, AKilledJobIsEndedByTheNextUserOfTheQueue) {
    for (auto port : {QueueFixture::Port::Usb, QueueFixture::Port::Tcp}) {
        SCOPED_TRACE(port == QueueFixture::Port::Tcp ? "TCP" : "USB");
        QueueFixture f(port);
        ASSERT_TRUE(f.ready());
        f.sim().update([](printer_sim::SimState& s) { s.jobStops.push_back({2, 3019}); });
        printer_sim::SimThread running(f.sim());
        ASSERT_EQ(runKvx520({"printer", "add", "Office", "--port", f.portText()}).status, 0);

        const fs::path errors = f.root().dir() / "print-err.txt";
        RunningKvx520 printing({"print", "--printer", "Office", "--dpi", "300", "--name", "report", f.page(100),
                                f.page(200), f.page(300)},
                               errors);
        ASSERT_TRUE(waitUntil(
            [&] {
                auto lines = queueLines(runKvx520({"queue"}).out);
                return !lines.empty() && lines[0].size() > 2 && lines[0][2] == "stopped";
            },
            120s))
            << readFile(errors);
        ASSERT_EQ(kill(printing.pid(), SIGKILL), 0);
        ASSERT_TRUE(printing.waitFor(30s).has_value());
        // Nothing of the dead process cleaned up.
        EXPECT_EQ(stateValue(drvspa::kSection, drvspa::kPrinting), "1");
        EXPECT_EQ(stateValue(drvmsg::kSection, drvmsg::kMsgRun), "1");

        const auto lines = queueLines(runKvx520({"queue"}).out);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], (std::vector<std::string>{"1", "Office", "failed", "2", lines[0][4], "report",
                                                      "the process printing it ended before the job did (after 2 pages)"}));
        EXPECT_EQ(stateValue(drvspa::kSection, drvspa::kPrinting), "0");
        EXPECT_EQ(stateValue(drvmsg::kSection, drvmsg::kMsgSending), "0");
        EXPECT_EQ(stateValue(drvmsg::kSection, drvmsg::kMsgRun), "0");
        const auto commands = f.sim().receivedCommands();
        EXPECT_NE(std::find(commands.begin(), commands.end(), "CancelJob?"), commands.end());

        const RunResult next = runKvx520({"print", "--printer", "Office", "--dpi", "300", f.page(700)});
        ASSERT_EQ(next.status, 0) << next.err;
        const auto jobs = f.reports(2);
        ASSERT_EQ(jobs.size(), 2u);
        // The page before the jam was printed. On USB the job got its end; a TCP printer saw
        // the dead process's connection close, which is all it can see.
        EXPECT_EQ(jobs[0].error, port == QueueFixture::Port::Usb ? "" : "the connection closed before the end of the job")
            << jobs[0].describe();
        EXPECT_EQ(QueueFixture::barsOf(jobs[0]), std::vector<std::uint32_t>{100}) << jobs[0].describe();
        EXPECT_TRUE(jobs[1].ok) << jobs[1].describe();
        EXPECT_EQ(QueueFixture::barsOf(jobs[1]), std::vector<std::uint32_t>{700}) << jobs[1].describe();
        // The failed job stays until it is cancelled, as failed jobs do.
        EXPECT_EQ(runKvx520({"cancel", "1"}).status, 0);
        EXPECT_EQ(runKvx520({"queue"}).out, "");
        EXPECT_TRUE(filesEndingIn(spoolerFolder(f.root()) / "jobs", ".claim").empty());
    }
}

TEST(PrinterNames, NamesThePlatformRefusesAreRefusedAndNoNameIsUsedAsAPath) {
    test::TempMachineRoot root;
    struct Refused {
        std::string name;
        std::string shown;
    };
    const std::vector<Refused> refused = {
        {"back\\slash", "back\\\\slash"}, {"com,ma", "com,ma"},       {"!bang", "!bang"},
        {std::string(221, 'x'), std::string(221, 'x')},                {"tab\tname", "tab\\tname"},
        {"line\nfeed", "line\\nfeed"},    {"bell\x07", "bell\\x07"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.shown);
        const RunResult added = runKvx520({"printer", "add", r.name, "--port", "file:C:\\refused.prn"});
        EXPECT_EQ(added.status, 2);
        EXPECT_EQ(added.err.rfind("kvx520 printer: '" + r.shown + "' is not a printer name", 0), 0u) << added.err;
    }
    EXPECT_EQ(runKvx520({"printer", "list"}).out, "");

    // Names the platform takes, however much they look like paths, and a name of 220
    // characters (330 bytes): each is a queue of its own that prints.
    const fs::path outside = root.dir().parent_path();
    const std::string stem = root.dir().filename().string();
    const std::string absolute = (outside / (stem + "-abs") / "x").string();
    std::string longName(110, 'x');
    for (int i = 0; i < 110; ++i) longName += "\xc3\xa9";
    const std::vector<std::string> taken = {"Office.turn/x", "Office", "../../../../" + stem + "-rel", absolute, "Bang!",
                                            longName};
    Picture picture(kWidth, kHeight);
    picture.fill(200, 300, kBarWidth, 100, 1);
    const fs::path page = root.dir() / "page.pbm";
    writePbm(page, picture);
    int n = 0;
    for (const auto& name : taken) {
        SCOPED_TRACE(name);
        const std::string file = "C:\\out" + std::to_string(++n) + ".prn";
        const RunResult added = runKvx520({"printer", "add", name, "--port", "file:" + file});
        ASSERT_EQ(added.status, 0) << added.err;
        // A printer's turn is not blocked by another whose name begins with its name.
        const fs::path errors = root.dir() / "print-err.txt";
        RunningKvx520 printing({"print", "--printer", name, "--dpi", "300", page.string()}, errors);
        const auto status = printing.waitFor(180s);
        ASSERT_TRUE(status.has_value()) << "the job waits for a turn it never gets";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << readFile(errors);
        const std::string job = readFile(root.host(file));
        EXPECT_EQ(job.rfind("Event=StartOfJob;", 0), 0u);
        EXPECT_TRUE(job.ends_with("Event=EndOfJob;")) << job.size() << " bytes";
    }
    EXPECT_EQ(queueLines(runKvx520({"printer", "list"}).out).size(), taken.size());
    EXPECT_FALSE(fs::exists(outside / (stem + "-rel.turn")));
    EXPECT_FALSE(fs::exists(outside / (stem + "-abs")));
    for (const auto& entry : fs::recursive_directory_iterator(spoolerFolder(root) / "printers")) {
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        EXPECT_EQ(entry.path().filename().string().size(), 32u + 5u) << entry.path();
    }
}

// A store that cannot be read whole, and a stopped spooler: every command says so and fails,
// nothing is written over the store, and the last good store is there to recover from.
TEST(DamagedSpooler, CommandsSayWhatIsWrongAndNeverWriteOverTheStore) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& store)> damage;
        std::string says;  // in every failing command's message
    };
    const std::vector<Case> cases = {
        {"random bytes",
         [](const fs::path& store) {
             std::string noise;
             std::uint32_t state = 7;
             for (int i = 0; i < 3000; ++i) noise += static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
             std::ofstream(store, std::ios::binary | std::ios::trunc) << noise;
         },
         "does not begin with"},
        {"empty", [](const fs::path& store) { std::ofstream(store, std::ios::trunc); }, "is empty"},
        {"a folder",
         [](const fs::path& store) {
             fs::remove(store);
             fs::create_directory(store);
         },
         "is not a file"},
        {"cut in the middle of a line",
         [](const fs::path& store) {
             const std::string text = readFile(store);
             std::ofstream(store, std::ios::binary | std::ios::trunc) << text.substr(0, text.find("printer\tA") + 5);
         },
         "is cut short"},
        {"cut at a line's end",
         [](const fs::path& store) {
             const std::string text = readFile(store);
             std::ofstream(store, std::ios::binary | std::ios::trunc) << text.substr(0, text.find("printer\tB"));
         },
         "is cut short"},
        {"the Spooler service stopped",
         [](const fs::path&) {
             namespace services = platform::services;
             auto manager = services::ServiceManager::open(services::SC_MANAGER_ALL_ACCESS);
             auto service = manager ? manager->openService(services::kSpoolerService, services::SERVICE_ALL_ACCESS)
                                    : nullptr;
             services::ServiceStatus status{};
             ASSERT_TRUE(service && service->control(services::SERVICE_CONTROL_STOP, &status));
         },
         "the Spooler service is not running"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempMachineRoot root;
        const fs::path store = spoolerFolder(root) / "store.txt";
        const fs::path backup = spoolerFolder(root) / "store.txt.bak";
        Picture picture(kWidth, kHeight);
        const fs::path page = root.dir() / "page.pbm";
        writePbm(page, picture);
        ASSERT_EQ(runKvx520({"printer", "add", "A", "--port", "file:C:\\a.prn"}).status, 0);
        ASSERT_EQ(runKvx520({"printer", "add", "B", "--port", "file:C:\\b.prn"}).status, 0);
        const RunResult good = runKvx520({"printer", "list"});
        ASSERT_EQ(queueLines(good.out).size(), 2u);
        // One more change: the store before it is the backup.
        ASSERT_EQ(runKvx520({"printer", "default", "B"}).status, 0);
        const std::string backupBefore = readFile(backup);
        ASSERT_NE(backupBefore.find("printer\tB"), std::string::npos);

        c.damage(store);
        const std::string damaged = fs::is_regular_file(store) ? readFile(store) : "";
        const std::vector<std::vector<std::string>> commands = {
            {"printer", "list"},
            {"queue"},
            {"print", "--printer", "A", "--dpi", "300", page.string()},
            {"printer", "add", "C", "--port", "file:C:\\c.prn"},
            {"printer", "delete", "A"},
        };
        for (const auto& command : commands) {
            SCOPED_TRACE(command[0] + (command.size() > 1 ? " " + command[1] : ""));
            const RunResult run = runKvx520(command);
            EXPECT_EQ(run.status, 1) << run.out << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            if (c.says != "the Spooler service is not running") {
                EXPECT_NE(run.err.find(backup.string()), std::string::npos) << run.err;
            }
            if (fs::is_regular_file(store)) {
                EXPECT_TRUE(readFile(store) == damaged) << "the store was written over";
            }
            EXPECT_TRUE(readFile(backup) == backupBefore) << "the backup was written over";
        }
        if (c.says == "the Spooler service is not running") continue;

        // Recovery as docs/spooler.md tells it: the backup put back in the store's place.
        fs::remove_all(store);
        fs::copy_file(backup, store);
        const RunResult recovered = runKvx520({"printer", "list"});
        EXPECT_EQ(recovered.status, 0) << recovered.err;
        EXPECT_EQ(recovered.out, good.out);
    }
}

// Job numbers stay unique when the store's counter lags behind the queue, no claim file is
// left behind, and a document name cannot forge a line of the queue's listing.
TEST(QueueListing, JobNumbersStayUniqueAndNamesCannotForgeLines) {
    test::TempMachineRoot root;
    // A printer nobody answers for: its jobs fail at once and stay in the queue.
    ASSERT_EQ(runKvx520({"printer", "add", "Nowhere", "--port", "tcp:127.0.0.1:1"}).status, 0);
    Picture picture(kWidth, kHeight);
    const fs::path page = root.dir() / "page.pbm";
    writePbm(page, picture);
    const std::string forged = "report\n2\tNowhere\tprinting\t0\tmallory\tforged";
    EXPECT_EQ(runKvx520({"print", "--printer", "Nowhere", "--name", forged, "--dpi", "300", page.string()}).status, 1);

    // The counter put back, as a store restored by hand may have it.
    const fs::path store = spoolerFolder(root) / "store.txt";
    std::string text = readFile(store);
    const auto at = text.find("\nnext\t2\n");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 8, "\nnext\t1\n");
    std::ofstream(store, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(runKvx520({"print", "--printer", "Nowhere", "--name", "tab\there", "--dpi", "300", page.string()}).status,
              1);

    const RunResult listed = runKvx520({"queue"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto lines = queueLines(listed.out);
    ASSERT_EQ(lines.size(), 2u) << listed.out;
    ASSERT_EQ(lines[0].size(), 7u) << listed.out;
    ASSERT_EQ(lines[1].size(), 7u) << listed.out;
    EXPECT_EQ(lines[0][0], "1");
    EXPECT_EQ(lines[0][2], "failed");
    EXPECT_EQ(lines[0][5], "report\\n2\\tNowhere\\tprinting\\t0\\tmallory\\tforged");
    EXPECT_EQ(lines[1][0], "2");
    EXPECT_EQ(lines[1][5], "tab\\there");
    EXPECT_TRUE(filesEndingIn(spoolerFolder(root) / "jobs", ".claim").empty());
    // Cancelling one leaves the other.
    EXPECT_EQ(runKvx520({"cancel", "2"}).status, 0);
    const auto left = queueLines(runKvx520({"queue"}).out);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0][0], "1");
}

}  // namespace
}  // namespace kvx::e2e
