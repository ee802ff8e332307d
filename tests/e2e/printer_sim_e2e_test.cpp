// The printer simulator program under a client that floods it with queries and never reads
// the replies, while another client sends a long job: SIGINT or SIGTERM still ends it, and
// the other client is answered until then.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "e2e/e2e_support.h"
#include "platform/net/tcp.h"
#include "support/temp_machine_root.h"

extern char** environ;

namespace kvx::e2e {
namespace {

using namespace std::chrono_literals;

// The simulator program with its output in a file; killed if a check fails before it ends.
class SimProgram {
public:
    explicit SimProgram(const std::filesystem::path& dir) : log_(dir / "printer-sim.log") {
        std::ofstream(dir / "script") << "answer Big? 0,Big," << std::string(30000, 'x') << "\n";
        const std::vector<std::string> args = {KVX520_PROGRAM, "--root", dir.string(), "printer-sim", "--tcp", "0",
                                               "--out", (dir / "out").string(), "--script", (dir / "script").string()};
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~SimProgram() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }

    // The port from its first line, waiting for it to appear.
    std::optional<std::uint16_t> port() const {
        const std::string prefix = "listening on 127.0.0.1:";
        for (int i = 0; i < 3000; ++i) {
            const std::string said = readFile(log_);
            if (said.starts_with(prefix) && said.find('\n') != std::string::npos) {
                return static_cast<std::uint16_t>(std::stoi(said.substr(prefix.size())));
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    void signal(int number) const { ::kill(pid_, number); }

    // Its exit status once it has ended, looking for up to `patience` (a hang shows as
    // nullopt; a program that stops promptly ends long before).
    std::optional<int> exitWithin(std::chrono::seconds patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return status_;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

private:
    std::filesystem::path log_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

std::string blankPage() {
    // A blank 64 x 20000 plane in one stripe, as the canned blank planes are made.
    std::string jbig = {0, 0, 1, 0, 0, 0, 0, 64, 0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20, 8, 0, 3, 28};
    jbig += std::string("\xFF\x02", 2);
    const std::string data = "RasterObject.Data#" + std::to_string(jbig.size()) + "=" + jbig + ";";
    return "Origin.Top=+0;Origin.Left=+0;RasterObject.Width=64;RasterObject.Height=20000;" + data +
           "Event=EndofPlane;Event=EndOfPage;";
}

TEST(PrinterSimProgram, StopsOnASignalWhileAClientNeverReadsAndAJobPrints) {
    for (int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number == SIGTERM ? "SIGTERM" : "SIGINT");
        test::TempMachineRoot root;
        SimProgram sim(root.dir());
        ASSERT_TRUE(sim.started());
        const auto port = sim.port();
        ASSERT_TRUE(port) << readFile(root.dir() / "printer-sim.log");

        auto deaf = platform::net::TcpStream::connect("127.0.0.1", *port, 5000);
        ASSERT_NE(deaf, nullptr);
        deaf->setTimeouts(5000, 5000);
        std::string floods;
        for (int i = 0; i < 600; ++i) floods += "Big?";
        ASSERT_EQ(deaf->send(floods), floods.size());

        auto sender = platform::net::TcpStream::connect("127.0.0.1", *port, 5000);
        ASSERT_NE(sender, nullptr);
        sender->setTimeouts(5000, 5000);
        std::string job = "Event=StartOfJob;";
        for (int i = 0; i < 200; ++i) job += blankPage();
        ASSERT_EQ(sender->send(job), job.size());

        // Another client is answered while the flood and the job are under way.
        auto asker = platform::net::TcpStream::connect("127.0.0.1", *port, 5000);
        ASSERT_NE(asker, nullptr);
        asker->setTimeouts(10000, 10000);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(asker->send("Status?"));
            char reply[64];
            auto got = asker->receive(reply);
            ASSERT_TRUE(got && *got > 0);
            EXPECT_EQ(std::string(reply, *got), "2,Status,Printing;");
        }

        sim.signal(number);
        EXPECT_EQ(sim.exitWithin(std::chrono::seconds(30)), 0) << "still running 30 s after the signal";
    }
}

}  // namespace
}  // namespace kvx::e2e
