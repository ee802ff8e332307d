// `kvx520 print` in a hostile world: odd output targets, odd band sizes, interrupted and
// timed-out jobs, broken PDF pages, out-of-range options, file names that look like options.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "e2e/e2e_support.h"
#include "platform/net/tcp.h"
#include "printer_sim/printer_sim.h"
#include "support/temp_machine_root.h"

namespace kvx::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A6 at 600 dpi: the paper is 2480 x 3496 pixels, the printable area 2464 x 3488.
constexpr std::uint32_t kA6Width = 2480;
constexpr std::uint32_t kA6Height = 3496;

// Marks all over the page, so that a cut, a turn or a lost band shows: a frame near the
// paper's edges, a diagonal staircase and, on colour pages, red bars at the top and bottom.
Picture markedPage(bool withRed) {
    Picture page(kA6Width, kA6Height);
    page.fill(40, 40, kA6Width - 80, 20, 1);
    page.fill(40, kA6Height - 60, kA6Width - 80, 20, 1);
    page.fill(40, 40, 20, kA6Height - 80, 1);
    page.fill(kA6Width - 60, 40, 20, kA6Height - 80, 1);
    for (std::uint32_t k = 0; k < 30; ++k) page.fill(100 + 70 * k, 100 + 110 * k, 35, 35, 1);
    if (withRed) {
        page.fill(300, 80, 900, 150, 2);
        page.fill(1200, kA6Height - 400, 900, 200, 2);
    }
    return page;
}

// A PDF of A6 pages with the given content streams, its cross-reference table correct.
std::string pdfWithPages(const std::vector<std::string>& contents) {
    std::vector<std::string> objects;
    std::string kids;
    for (std::size_t i = 0; i < contents.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
    for (std::size_t i = 0; i < contents.size(); ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 298 420] /Contents " +
                          std::to_string(4 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(contents[i].size()) + " >>\nstream\n" + contents[i] +
                          "\nendstream");
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// The PIDs whose parent is `parent`, read from /proc as ps would.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
            children.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return children;
}

// Whether `pid` still runs (a zombie or a vanished process does not).
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

// kvx520 started in the background with its own temporary folder, so that the test can
// signal it and look at what it leaves.
class BackgroundKvx520 {
public:
    BackgroundKvx520(const std::vector<std::string>& args, const fs::path& tmp, const fs::path& errFile) {
        std::vector<std::string> argv = {KVX520_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = fork();
        if (pid_ == 0) {
            setenv("TMPDIR", tmp.c_str(), 1);
            const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) dup2(err, 2);
            std::vector<char*> raw;
            for (auto& a : argv) raw.push_back(a.data());
            raw.push_back(nullptr);
            execv(raw[0], raw.data());
            _exit(127);
        }
    }
    ~BackgroundKvx520() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // The raw wait status once it has ended within `limit`, else nullopt.
    std::optional<int> waitFor(std::chrono::milliseconds limit) {
        waitUntil(
            [&] {
                int raw = 0;
                if (waitpid(pid_, &raw, WNOHANG) == pid_) status_ = raw;
                return status_.has_value();
            },
            limit);
        return status_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class HostilePrint : public ::testing::Test {
protected:
    fs::path path(const std::string& name) const { return root_.dir() / name; }

    RunResult print(std::vector<std::string> args) {
        args.insert(args.begin(), {"--root", root_.dir().string(), "print"});
        return runKvx520(args);
    }
    RunResult decode(const fs::path& stream, const fs::path& out) {
        return runKvx520({"--root", root_.dir().string(), "decode", stream.string(), "--out", out.string()});
    }
    // The files whose names end in `suffix` in `folder`.
    static std::vector<fs::path> leftovers(const fs::path& folder, const std::string& suffix) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    test::TempMachineRoot root_;
};

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Every kind of `-o` target gets the same job stream a new file gets, and stays what it was.
TEST_F(HostilePrint, OutputTargetsAreWrittenThroughFollowedOrReplacedKeepingWhatTheyAre) {
    writePbm(path("page.pbm"), markedPage(false));
    const std::vector<std::string> job = {"--paper", "A6", path("page.pbm").string()};
    auto printTo = [&](const fs::path& out) {
        std::vector<std::string> args = {"-o", out.string()};
        args.insert(args.end(), job.begin(), job.end());
        return print(args);
    };
    const RunResult reference = printTo(path("reference.prn"));
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::string expected = readFile(path("reference.prn"));
    ASSERT_GT(expected.size(), 500u);

    {
        SCOPED_TRACE("an existing file: owner and mode kept");
        const fs::path out = path("kept.prn");
        std::ofstream(out) << "old contents";
        ASSERT_EQ(chmod(out.c_str(), 0640), 0);
        const bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(chown(out.c_str(), 1234, 4321), 0);
        }
        struct stat before {};
        ASSERT_EQ(stat(out.c_str(), &before), 0);
        const RunResult printed = printTo(out);
        ASSERT_EQ(printed.status, 0) << printed.err;
        struct stat after {};
        ASSERT_EQ(lstat(out.c_str(), &after), 0);
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        if (root) {
            EXPECT_EQ(after.st_uid, 1234u);
        }
        EXPECT_TRUE(readFile(out) == expected);
    }
    {
        SCOPED_TRACE("a symbolic link, relative, through a second link: the final target gets the job");
        fs::create_directories(path("jobs"));
        std::ofstream(path("jobs") / "target.prn") << "old contents";
        fs::create_symlink("jobs/target.prn", path("hop.prn"));
        fs::create_symlink("hop.prn", path("link.prn"));
        const RunResult printed = printTo(path("link.prn"));
        ASSERT_EQ(printed.status, 0) << printed.err;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path("link.prn"))));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path("hop.prn"))));
        EXPECT_EQ(fs::read_symlink(path("link.prn")), "hop.prn");
        EXPECT_TRUE(readFile(path("jobs") / "target.prn") == expected);
        EXPECT_TRUE(leftovers(path("jobs"), ".part").empty());
        EXPECT_TRUE(leftovers(root_.dir(), ".part").empty());
    }
    {
        SCOPED_TRACE("a link to a name not yet taken: the file is made there");
        fs::create_symlink("jobs/new.prn", path("dangling.prn"));
        const RunResult printed = printTo(path("dangling.prn"));
        ASSERT_EQ(printed.status, 0) << printed.err;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path("dangling.prn"))));
        EXPECT_TRUE(readFile(path("jobs") / "new.prn") == expected);
    }
    {
        SCOPED_TRACE("a FIFO with a reader waiting: the reader gets the job, the FIFO stays");
        const fs::path fifo = path("job.fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        auto reader = std::async(std::launch::async, [&] { return readFile(fifo); });
        const RunResult printed = printTo(fifo);
        ASSERT_EQ(reader.wait_for(30s), std::future_status::ready);
        ASSERT_EQ(printed.status, 0) << printed.err;
        EXPECT_TRUE(reader.get() == expected);
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    }
    {
        SCOPED_TRACE("/dev/null: written, still the device");
        const RunResult printed = printTo("/dev/null");
        EXPECT_EQ(printed.status, 0) << printed.err;
        EXPECT_TRUE(fs::is_character_file(fs::symlink_status("/dev/null")));
    }
    {
        SCOPED_TRACE("/dev/full: the write fails and says why; still the device");
        const RunResult printed = printTo("/dev/full");
        EXPECT_EQ(printed.status, 1);
        EXPECT_EQ(firstLine(printed.err), "kvx520 print: /dev/full: cannot be written (No space left on device)");
        EXPECT_TRUE(fs::is_character_file(fs::symlink_status("/dev/full")));
    }
}

// Outputs refused before anything is rendered: the input renders forever, so a job that
// started rendering would run into its time-out instead of being refused at once.
TEST_F(HostilePrint, AFolderOrAnInputAsOutputIsRefusedBeforeRendering) {
    std::ofstream(path("loop.ps")) << "%!PS\n{ 1 pop } loop\n";
    fs::create_directories(path("folder"));
    fs::create_symlink("loop.ps", path("to-input.ps"));
    fs::create_hard_link(path("loop.ps"), path("hard-link.ps"));
    fs::create_symlink("folder", path("to-folder"));
    const std::string input = path("loop.ps").string();
    struct Case {
        const char* name;
        fs::path output;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a folder", path("folder"), path("folder").string() + ": is a folder; -o takes a file name"},
        {"a link to a folder", path("to-folder"), path("to-folder").string() + ": is a folder; -o takes a file name"},
        {"the input", path("loop.ps"), path("loop.ps").string() + ": is also an input of the job (" + input + ")"},
        {"a link to the input", path("to-input.ps"),
         path("to-input.ps").string() + ": is also an input of the job (" + input + ")"},
        {"a hard link to the input", path("hard-link.ps"),
         path("hard-link.ps").string() + ": is also an input of the job (" + input + ")"},
        {"a file in a folder that does not exist", path("nowhere") / "out.prn",
         (path("nowhere") / "out.prn").string() + ": the folder " + path("nowhere").string() + " does not exist"},
    };
    const std::string before = readFile(path("loop.ps"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const RunResult printed = print({"--timeout", "60", "-o", c.output.string(), input});
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
        EXPECT_EQ(printed.status, 1);
        EXPECT_EQ(firstLine(printed.err).rfind("kvx520 print: " + c.message, 0), 0u) << printed.err;
        EXPECT_EQ(readFile(path("loop.ps")), before);
        EXPECT_TRUE(leftovers(root_.dir(), ".part").empty());
    }
    EXPECT_TRUE(fs::is_directory(path("folder")));
}

// Whatever the band height, the printer gets the same planes: bands shorter than, as tall
// as, and taller than the page's width and height, colour and monochrome (monochrome with
// light brightness: line darkening looks at the rows above within a band, by design).
TEST_F(HostilePrint, AnyBandHeightGivesTheSamePlanes) {
    writePbm(path("mono.pbm"), markedPage(false));
    writePpm(path("colour.ppm"), markedPage(true));
    struct Job {
        const char* name;
        std::vector<std::string> options;
        std::string defaultBand;  // the band the other sizes are compared with
    };
    const std::vector<Job> jobs = {
        {"colour", {"--color", path("colour.ppm").string()}, "512"},
        {"mono", {"--brightness", "light", path("mono.pbm").string()}, "512"},
    };
    // The A6 printable area is 2464 wide and 3488 tall.
    const std::vector<std::string> bands = {"333", "2463", "2464", "3488", "4724", "20000"};
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.name);
        auto planesAt = [&](const std::string& band) {
            const std::string stem = std::string(job.name) + "-" + band;
            std::vector<std::string> args = {"--paper", "A6", "--band-lines", band, "-o", path(stem + ".prn").string()};
            args.insert(args.end(), job.options.begin(), job.options.end());
            const RunResult printed = print(args);
            EXPECT_EQ(printed.status, 0) << printed.err;
            const RunResult decoded = decode(path(stem + ".prn"), path(stem));
            EXPECT_EQ(decoded.status, 0) << decoded.err << decoded.out;
            EXPECT_FALSE(fs::exists(path(stem) / (stem + "-p002-black.pbm"))) << decoded.out;
            return std::pair{readFile(path(stem) / (stem + "-p001-black.pbm")),
                             readFile(path(stem) / (stem + "-p001-red.pbm"))};
        };
        const auto expected = planesAt(job.defaultBand);
        ASSERT_FALSE(expected.first.empty());
        const auto page = readPbm(path(std::string(job.name) + "-" + job.defaultBand) /
                                  (std::string(job.name) + "-" + job.defaultBand + "-p001-black.pbm"));
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->width, 2464u);  // upright: not a page turned by a band taller than wide
        EXPECT_EQ(page->height, 3488u);
        for (const auto& band : bands) {
            SCOPED_TRACE("band of " + band + " lines");
            const auto planes = planesAt(band);
            EXPECT_TRUE(planes.first == expected.first) << "the black plane differs";
            EXPECT_TRUE(planes.second == expected.second) << "the red plane differs";
        }
    }
}

TEST_F(HostilePrint, OutOfRangeValuesAreRefusedWithTheirRange) {
    writePbm(path("page.pbm"), markedPage(false));
    const std::string out = path("out.prn").string();
    const std::string page = path("page.pbm").string();
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"--contrast", "abc"}, "--contrast takes 0.0 to 3.0 in steps of 0.1"},
        {{"--contrast", "-5"}, "--contrast takes 0.0 to 3.0 in steps of 0.1"},
        {{"--contrast", "99"}, "--contrast takes 0.0 to 3.0 in steps of 0.1"},
        {{"--contrast", "nan"}, "--contrast takes 0.0 to 3.0 in steps of 0.1"},
        {{"--contrast", "3.1"}, "--contrast takes 0.0 to 3.0 in steps of 0.1"},
        {{"--contrast", "1.25"}, "--contrast takes 0.0 to 3.0 in steps of 0.1"},
        {{"--contrast", ""}, "--contrast takes 0.0 to 3.0 in steps of 0.1"},
        {{"--band-lines", "0"}, "--band-lines takes 1 to 20000 lines"},
        {{"--band-lines", "20001"}, "--band-lines takes 1 to 20000 lines"},
        {{"--band-lines", "100000"}, "--band-lines takes 1 to 20000 lines"},
        {{"--band-lines", "-3"}, "--band-lines takes 1 to 20000 lines"},
        {{"--timeout", "0"}, "--timeout takes 1 to 86400 seconds"},
        {{"--timeout", "soon"}, "--timeout takes 1 to 86400 seconds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--paper", "A6", "-o", out, page});
        const RunResult printed = print(args);
        EXPECT_EQ(printed.status, 2);
        EXPECT_EQ(firstLine(printed.err), std::string("kvx520 print: ") + c.message);
        EXPECT_FALSE(fs::exists(out));
    }
    // Jobs queued for an installed printer are not rendered here: no time limit to keep.
    const RunResult queued = print({"--printer", "Duorexa", "--timeout", "5", page});
    EXPECT_EQ(queued.status, 2);
    EXPECT_EQ(firstLine(queued.err), "kvx520 print: --timeout is for jobs sent with -o or --port");
    // The help gives the same ranges.
    const RunResult help = print({"--help"});
    EXPECT_NE(help.out.find("0.0 to 3.0 in steps of 0.1"), std::string::npos);
    EXPECT_NE(help.out.find("1 to 20000"), std::string::npos);
}

TEST_F(HostilePrint, FileNamesAfterTwoDashesAreInputsEvenWhenTheyLookLikeOptions) {
    writePbm(path("-page.pbm"), markedPage(false));
    const fs::path out = path("out.prn");
    // Relative to the root, as a user in that folder would type it.
    const fs::path previous = fs::current_path();
    fs::current_path(root_.dir());
    const RunResult refused = print({"--paper", "A6", "-o", out.string(), "-page.pbm"});
    const RunResult printed = print({"--paper", "A6", "-o", out.string(), "--", "-page.pbm"});
    fs::current_path(previous);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("unknown option '-page.pbm'"), std::string::npos) << refused.err;
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_GT(fs::file_size(out), 500u);
}

TEST_F(HostilePrint, APdfWithABrokenSecondPageFailsNamingThePage) {
    const std::string good = "0 0 0 rg 50 50 100 100 re f";
    const std::string broken = "0 0 0 rg 50 50 100 re f";  // a rectangle short of an operand
    std::ofstream(path("broken.pdf"), std::ios::binary) << pdfWithPages({good, broken, good});
    std::ofstream(path("whole.pdf"), std::ios::binary) << pdfWithPages({good, good, good});
    const RunResult whole = print({"--paper", "A6", "-o", path("whole.prn").string(), path("whole.pdf").string()});
    ASSERT_EQ(whole.status, 0) << whole.err;  // the fixture is sound but for its broken page
    const RunResult printed = print({"--paper", "A6", "-o", path("out.prn").string(), path("broken.pdf").string()});
    EXPECT_EQ(printed.status, 1);
    EXPECT_EQ(firstLine(printed.err).rfind("kvx520 print: " + path("broken.pdf").string() +
                                               ": Ghostscript could not render page 2 (Error: /stackunderflow",
                                           0),
              0u)
        << printed.err;
    EXPECT_FALSE(fs::exists(path("out.prn")));
    EXPECT_TRUE(leftovers(root_.dir(), ".part").empty());
}

// A job stopped while Ghostscript renders a page that never ends: the renderer is gone
// right after, and nothing half-written is left. Each case signals a job of its own.
TEST_F(HostilePrint, AStoppedJobTakesItsRendererAndItsPartialFilesWithIt) {
    std::ofstream(path("loop.ps")) << "%!PS\n{ 1 pop } loop\n";
    struct Case {
        const char* name;
        int signal;             // sent once Ghostscript runs; 0: none, the time-out ends the job
        bool partialRemoved;    // SIGKILL cannot be caught: only the renderer is sure to go
    };
    const std::vector<Case> cases = {
        {"SIGINT", SIGINT, true},
        {"SIGTERM", SIGTERM, true},
        {"SIGHUP", SIGHUP, true},
        {"SIGKILL", SIGKILL, false},
        {"--timeout", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = path(std::string("job-") + c.name);
        const fs::path tmp = folder / "tmp";
        fs::create_directories(tmp);
        std::vector<std::string> args = {"--root", root_.dir().string(), "print", "-o", (folder / "out.prn").string()};
        if (c.signal == 0) args.insert(args.end(), {"--timeout", "3"});
        args.push_back(path("loop.ps").string());
        BackgroundKvx520 job(args, tmp, folder / "err.txt");
        ASSERT_GT(job.pid(), 0);
        std::vector<pid_t> renderers;
        ASSERT_TRUE(waitUntil([&] { return !(renderers = childrenOf(job.pid())).empty(); }, 30s))
            << "Ghostscript never started";
        EXPECT_FALSE(leftovers(folder, ".part").empty()) << "the job was not spooled beside its output";
        if (c.signal != 0) {
            std::this_thread::sleep_for(300ms);
            ASSERT_EQ(kill(job.pid(), c.signal), 0);
        }
        const auto status = job.waitFor(60s);
        ASSERT_TRUE(status.has_value()) << "kvx520 did not end";
        const std::string err = readFile(folder / "err.txt");
        if (c.signal != 0) {
            ASSERT_TRUE(WIFSIGNALED(*status)) << err;
            EXPECT_EQ(WTERMSIG(*status), c.signal);  // the shell shows 128 + the signal: 130, 143
        } else {
            ASSERT_TRUE(WIFEXITED(*status));
            EXPECT_EQ(WEXITSTATUS(*status), 1);
            EXPECT_NE(err.find("rendering took longer than 3 s (--timeout); the job was stopped"), std::string::npos)
                << err;
        }
        for (pid_t renderer : renderers) {
            EXPECT_TRUE(waitUntil([&] { return !running(renderer); }, 5s)) << "Ghostscript " << renderer << " runs on";
        }
        if (c.partialRemoved) {
            EXPECT_TRUE(leftovers(folder, ".part").empty());
            EXPECT_TRUE(fs::is_empty(tmp));
        }
        EXPECT_FALSE(fs::exists(folder / "out.prn"));
    }
}

// Stopped while it sends to a printer that takes nothing: it still ends by the signal,
// soon, and the spooled job in the temporary folder goes.
TEST_F(HostilePrint, AJobStoppedWhileSendingRemovesItsSpool) {
    writePpm(path("colour.ppm"), markedPage(true));
    auto listener = platform::net::TcpListener::listenLoopback(0);
    ASSERT_NE(listener, nullptr);
    const fs::path tmp = path("tmp");
    fs::create_directories(tmp);
    BackgroundKvx520 job({"--root", root_.dir().string(), "print", "--paper", "A6", "--color", "--port",
                          "tcp:127.0.0.1:" + std::to_string(listener->port()), path("colour.ppm").string()},
                         tmp, path("err.txt"));
    std::unique_ptr<platform::net::TcpStream> connection;  // accepted, never read
    ASSERT_TRUE(waitUntil([&] { return (connection = listener->accept()) != nullptr; }, 60s)) << readFile(path("err.txt"));
    EXPECT_EQ(leftovers(tmp, ".spool").size(), 1u);
    std::this_thread::sleep_for(500ms);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(job.pid(), SIGTERM), 0);
    const auto status = job.waitFor(30s);
    ASSERT_TRUE(status.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 15s);  // well within the printer's 30 s
    ASSERT_TRUE(WIFSIGNALED(*status)) << readFile(path("err.txt"));
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);
    EXPECT_TRUE(fs::is_empty(tmp));
}

// A USB printer that is connected but takes nothing: the job fails saying so once the
// printer has taken no byte for the stall time. The page is noise, so that its coded job
// is larger than what the device's connection holds unread.
TEST_F(HostilePrint, AUsbPrinterThatStopsReadingIsNamed) {
    Picture noise(kA6Width, kA6Height);
    std::uint32_t state = 12345;
    for (auto& pixel : noise.pixels) {
        state = state * 1103515245u + 12345u;
        pixel = (state >> 16) & 1;
    }
    writePbm(path("noise.pbm"), noise);
    printer_sim::PrinterSim sim;  // attached, never pumped: nothing reads the write pipe
    ASSERT_TRUE(sim.attachUsb("e2e-printer", {"USB\\VID_4B56&PID_0520&REV_0001&MI_00"}));
    const RunResult printed = print({"--paper", "A6", "--brightness", "light", "-o", path("noise.prn").string(),
                                     path("noise.pbm").string()});
    ASSERT_EQ(printed.status, 0) << printed.err;
    ASSERT_GT(fs::file_size(path("noise.prn")), 1000000u);
    const auto start = std::chrono::steady_clock::now();
    const RunResult stalled =
        print({"--paper", "A6", "--brightness", "light", "--port", "usb", path("noise.pbm").string()});
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_EQ(stalled.status, 1);
    EXPECT_EQ(firstLine(stalled.err), "kvx520 print: the USB printer stopped reading the job (nothing taken for 30 s)");
}

// A page noisy all over: its planes code to about their raw size, so no working file of it
// is small.
Picture noisyPage(bool withRed) {
    Picture page(kA6Width, kA6Height);
    std::uint32_t state = 12345;
    for (auto& pixel : page.pixels) {
        state = state * 1103515245u + 12345u;
        const std::uint32_t pick = (state >> 16) % 4;
        pixel = pick == 0 ? 1 : (withRed && pick == 1 ? 2 : 0);
    }
    return page;
}

// The page's working files go to the Windows temporary folder: when the system refuses to
// write one (here: past the file size the process may write), the failed page says which
// file, in which folder, and the system's error, on every page path.
TEST_F(HostilePrint, APageWhosePlaneFilesCannotBeWrittenNamesTheFolderAndTheCause) {
    writePbm(path("mono.pbm"), noisyPage(false));
    writePpm(path("colour.ppm"), noisyPage(true));
    const fs::path temp = root_.host("C:\\Windows\\Temp");
    struct Job {
        const char* name;
        std::vector<std::string> options;
        const char* step;
    };
    const std::vector<Job> jobs = {
        {"whole monochrome page", {path("mono.pbm").string()}, "SendPage"},
        {"banded monochrome page", {"--band-lines", "512", path("mono.pbm").string()}, "NextBand"},
        {"colour page", {"--color", path("colour.ppm").string()}, "NextBand"},
    };
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.name);
        // Files of this process stop at 200 kB (blocks of 512 bytes), far below a plane of
        // the page; the signal the limit raises is ignored, so the write fails instead.
        std::vector<std::string> argv = {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 400; exec \"$0\" \"$@\"",
                                         KVX520_PROGRAM, "--root", root_.dir().string(), "print", "--paper", "A6",
                                         "-o", path("out.prn").string()};
        argv.insert(argv.end(), job.options.begin(), job.options.end());
        const RunResult printed = runProgram(argv);
        EXPECT_EQ(printed.status, 1) << printed.err;
        EXPECT_NE(printed.err.find(": page 1: " + std::string(job.step) + " failed: cannot write "), std::string::npos)
            << printed.err;
        EXPECT_NE(printed.err.find(" in the folder C:\\Windows\\Temp (" + temp.string() + "): File too large"),
                  std::string::npos)
            << printed.err;
        // Nothing of the page is left in the shared folder.
        EXPECT_TRUE(leftovers(temp, ".bmp").empty());
        EXPECT_TRUE(leftovers(temp, ".jbg").empty());
    }
}

}  // namespace
}  // namespace kvx::e2e
