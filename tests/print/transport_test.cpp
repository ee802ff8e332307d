// The transports of `kvx520 print`: the one write loop they share, and delivery to a file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

#include "platform/net/tcp.h"
#include "print/transport.h"
#include "support/temp_machine_root.h"

namespace kvx::print {
namespace {

// A spooled job held in memory, handed out in chunks of `chunk` bytes.
class MemoryJob final : public SpooledJob {
public:
    // Holds the job's bytes in memory and hands them out in chunks. The path names a spool file
    // the test writes itself with the same bytes, which the file transport moves into place.
    MemoryJob(std::filesystem::path path, std::string bytes, std::size_t chunk)
        : path_(std::move(path)), bytes_(std::move(bytes)), chunk_(chunk) {}
    const std::filesystem::path& path() const override { return path_; }
    std::uint64_t size() const override { return bytes_.size(); }
    // Stops at the first chunk that send refuses and returns false, leaving the error untouched.
    // With 10 bytes and a chunk of 3 it sends 3, 3, 3, 1. The chunk must be positive, or at never
    // advances.
    bool forEachChunk(const std::function<bool(std::span<const char>)>& send, std::string*) override {
        for (std::size_t at = 0; at < bytes_.size(); at += chunk_) {
            if (!send({bytes_.data() + at, std::min(chunk_, bytes_.size() - at)})) return false;
        }
        return true;
    }

private:
    std::filesystem::path path_;
    std::string bytes_;
    std::size_t chunk_;
};

// writeAll calls back with the rest until every byte is taken. At 3 bytes a call, ten bytes take
// four calls: 3, 3, 3 and 1.
TEST(WriteAll, GoesOnAfterPartialWritesUntilEveryByteIsTaken) {
    std::string taken;
    const bool ok = writeAll("0123456789", [&](std::string_view rest) -> std::optional<std::size_t> {
        const std::size_t n = std::min<std::size_t>(3, rest.size());  // a peer that takes 3 at a time
        taken.append(rest.substr(0, n));
        return n;
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(taken, "0123456789");
}

TEST(WriteAll, StopsWhenThePeerStopsTakingData) {
    // A failed write (no value) and a write of zero bytes both end the loop. The first call takes
    // 2 bytes, the second returns the stop value, and writeAll returns false without a third call.
    for (const std::optional<std::size_t> stop : {std::optional<std::size_t>{}, std::optional<std::size_t>{0}}) {
        int calls = 0;
        const bool ok = writeAll("abcdef", [&](std::string_view) -> std::optional<std::size_t> {
            return ++calls == 1 ? std::optional<std::size_t>{2} : stop;
        });
        EXPECT_FALSE(ok);
        EXPECT_EQ(calls, 2);
    }
}

// The file transport spools into the output's own folder under a hidden ".part" name. After
// delivery the spool file is gone and the output holds its bytes.
TEST(FileTransport, SpoolsNextToTheOutputAndRenamesItIntoPlace) {
    test::TempMachineRoot root;
    const auto out = root.dir() / "jobs" / "out.prn";
    std::filesystem::create_directories(out.parent_path());
    auto transport = fileTransport(out);
    EXPECT_EQ(transport->spoolFolder(), out.parent_path());
    const auto spool = out.parent_path() / ".out.prn.part";
    // Written with the same bytes as the in-memory job, so the output reads "the job" whichever of
    // the two delivery uses.
    std::ofstream(spool, std::ios::binary) << "the job";
    MemoryJob job(spool, "the job", 3);
    std::string error;
    ASSERT_TRUE(transport->deliver(job, {}, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(spool));
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the job");
}

TEST(FileTransport, AnOutputThatCannotBeWrittenIsReportedByName) {
    test::TempMachineRoot root;
    const auto out = root.dir() / "missing-folder" / "out.prn";
    const auto spool = root.dir() / "spool.part";
    std::ofstream(spool, std::ios::binary) << "x";
    MemoryJob job(spool, "x", 1);
    std::string error;
    EXPECT_FALSE(fileTransport(out)->deliver(job, {}, &error));
    // The folder does not exist, so the output cannot be created. The message must begin with the
    // output path and ": cannot be written (", with a reason after it that is not checked.
    // rfind(…, 0) == 0 is a prefix test.
    EXPECT_EQ(error.rfind(out.string() + ": cannot be written (", 0), 0u) << error;
}

TEST(TcpTransport, APrinterThatRefusesIsNamed) {
    // Port 1 on the loopback interface: nothing listens there.
    MemoryJob job("unused", "x", 1);
    std::string error;
    EXPECT_FALSE(tcpTransport("127.0.0.1", 1)->deliver(job, {}, &error));
    // One message covers both a refusal and no answer, and it names host and port as given.
    EXPECT_EQ(error, "printer 127.0.0.1:1 refused the connection or did not answer");
}

TEST(FileTarget, LinksAreFollowedToWhatTheyFinallyName) {
    test::TempMachineRoot root;
    namespace fs = std::filesystem;
    const fs::path dir = root.dir();
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "sub" / "file.prn") << "x";
    // Relative to the link's own folder: "relative" lives in dir, so it names dir/sub/file.prn.
    fs::create_symlink("sub/file.prn", dir / "relative");
    fs::create_symlink(dir / "relative", dir / "absolute-to-link");
    // Dangling, and resolved against sub, so its final path is dir/sub/missing.prn and its kind is
    // Missing.
    fs::create_symlink("missing.prn", dir / "sub" / "dangling");
    // loop-a and loop-b name each other, so following them never reaches a file. The result is
    // Unusable with the problem text checked below.
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    fs::create_symlink("sub", dir / "folder-link");
    // A FIFO, like /dev/null below, is neither a regular file nor a folder. Both are expected as
    // WriteThrough with their own path.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    using Kind = FileTarget::Kind;
    struct Case {
        fs::path given;
        Kind kind;
        fs::path final;  // empty: not checked
    };
    const Case cases[] = {
        {dir / "new.prn", Kind::Missing, dir / "new.prn"},
        {dir / "sub" / "file.prn", Kind::Regular, dir / "sub" / "file.prn"},
        {dir / "relative", Kind::Regular, dir / "sub" / "file.prn"},
        {dir / "absolute-to-link", Kind::Regular, dir / "sub" / "file.prn"},
        {dir / "sub" / "dangling", Kind::Missing, dir / "sub" / "missing.prn"},
        {dir / "loop-a", Kind::Unusable, {}},
        {dir / "folder-link", Kind::Folder, {}},
        {dir / "sub", Kind::Folder, {}},
        {dir / "fifo", Kind::WriteThrough, dir / "fifo"},
        {"/dev/null", Kind::WriteThrough, "/dev/null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.string());
        const FileTarget target = resolveFileTarget(c.given);
        EXPECT_EQ(static_cast<int>(target.kind), static_cast<int>(c.kind)) << target.problem;
        if (!c.final.empty()) {
            // Both sides go through weakly_canonical, so links inside the temporary root's own
            // path, or a final path that does not exist yet, still compare equal.
            EXPECT_EQ(fs::weakly_canonical(target.path), fs::weakly_canonical(c.final));
        }
    }
    EXPECT_EQ(resolveFileTarget(dir / "loop-a").problem, "too many symbolic links");
}

TEST(FileTransport, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
    test::TempMachineRoot root;
    struct Case {
        const char* name;
        bool existing;
        unsigned mode;      // of the existing file
        unsigned expected;  // after the job
    };
    // The umask is 027 for the whole test and restored at the end. A new file gets 0666 & ~027 =
    // 0640.
    const mode_t mask = ::umask(027);
    const Case cases[] = {
        {"private", true, 0600, 0600},
        {"group-readable", true, 0640, 0640},
        {"executable and sticky", true, 01755, 01755},
        {"new", false, 0, 0640},  // 0666 under the umask 027
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = root.dir() / (std::string(c.name) + ".prn");
        if (c.existing) {
            std::ofstream(out) << "old";
            ASSERT_EQ(::chmod(out.c_str(), c.mode), 0);
        }
        auto transport = fileTransport(out);
        // spoolName gives a name inside spoolFolder, and the test writes the job there itself
        // before delivery.
        const auto spool = transport->spoolFolder() / transport->spoolName("test");
        std::ofstream(spool, std::ios::binary) << "the job";
        // The spool is 0600 in every case. Any other mode on the output must therefore come from
        // the old file or from the umask.
        ASSERT_EQ(::chmod(spool.c_str(), 0600), 0);
        MemoryJob job(spool, "the job", 3);
        std::string error;
        ASSERT_TRUE(transport->deliver(job, {}, &error)) << error;
        struct stat info {};
        ASSERT_EQ(::stat(out.c_str(), &info), 0);
        // 07777 keeps the permission, set-id and sticky bits and drops the file-type bits. So
        // 01755 checks that the sticky bit survives.
        EXPECT_EQ(info.st_mode & 07777, c.expected);
        EXPECT_FALSE(std::filesystem::exists(spool));
    }
    ::umask(mask);
}

// Printers that accept the job and never read it: one gets a job larger than every
// buffer on the way (the sending stalls), one a job that fits in them (the wait for the end
// of the job stalls). Both fail saying the printer stopped reading, after the stall time.
TEST(TcpTransport, APrinterThatStopsReadingIsNamedAfterTheStallTime) {
    // Each case runs in its own std::async task, so the cases, each lasting at least the stall
    // time, wait side by side. 64u << 20 is 64 MiB.
    struct Case {
        const char* name;
        std::size_t bytes;
    };
    const Case cases[] = {{"large job", 64u << 20}, {"small job", 2000}};
    std::vector<std::future<void>> runs;
    for (const auto& c : cases) {
        runs.push_back(std::async(std::launch::async, [c] {
            SCOPED_TRACE(c.name);
            auto listener = platform::net::TcpListener::listenLoopback(0);
            ASSERT_NE(listener, nullptr);
            std::unique_ptr<platform::net::TcpStream> accepted;
            std::atomic<bool> done{false};
            // The fake printer accepts one connection and then only sleeps, never reading, until
            // done is set.
            std::thread printer([&] {
                while (!done && !(accepted = listener->accept())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            });
            MemoryJob job("unused", std::string(c.bytes, 'j'), 64 * 1024);
            std::string error;
            const auto start = std::chrono::steady_clock::now();
            const bool ok = tcpTransport("127.0.0.1", listener->port())->deliver(job, {}, &error);
            const auto took = std::chrono::steady_clock::now() - start;
            // Set only after deliver has returned, so the connection stays open and unread for the
            // whole stall.
            done = true;
            printer.join();
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, "printer 127.0.0.1:" + std::to_string(listener->port()) +
                                 " stopped reading the job (nothing taken for " +
                                 std::to_string(kPrinterStallSeconds) + " s)");
            EXPECT_GE(took, std::chrono::seconds(kPrinterStallSeconds));
            // The failure must come no sooner than the stall time and less than 20 s after it.
            EXPECT_LT(took, std::chrono::seconds(kPrinterStallSeconds + 20));
        }));
    }
    // A printer that pauses for less than the stall time, twice, taking the job in between
    // and at the end: paused longer than the stall time in all, and still a printed job.
    runs.push_back(std::async(std::launch::async, [] {
        SCOPED_TRACE("a printer that pauses");
        auto listener = platform::net::TcpListener::listenLoopback(0);
        ASSERT_NE(listener, nullptr);
        const std::size_t size = 64u << 20;
        std::size_t taken = 0;
        // This printer sleeps two thirds of the stall time, reads the first 1 MiB (1u << 20),
        // sleeps again, and then reads to the end. Each pause is under the limit, but together
        // they exceed it.
        std::thread printer([&] {
            std::unique_ptr<platform::net::TcpStream> stream;
            while (!(stream = listener->accept())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            stream->setTimeouts(5000, 5000);
            std::vector<char> buffer(64 * 1024);
            const auto pause = std::chrono::seconds(kPrinterStallSeconds * 2 / 3);
            std::this_thread::sleep_for(pause);
            while (taken < (1u << 20)) {
                auto n = stream->receive(buffer);
                if (!n || *n == 0) return;
                taken += *n;
            }
            std::this_thread::sleep_for(pause);
            for (;;) {
                auto n = stream->receive(buffer);
                if (!n || *n == 0) break;
                taken += *n;
            }
            stream->close();  // all read: the printer ends the job
        });
        MemoryJob job("unused", std::string(size, 'j'), 64 * 1024);
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = tcpTransport("127.0.0.1", listener->port())->deliver(job, {}, &error);
        const auto took = std::chrono::steady_clock::now() - start;
        // taken is written by the printer thread and read only after join, which orders the two.
        printer.join();
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(taken, size);
        // More than the stall time overall, so the limit is what may pass without progress, not
        // the length of the whole delivery.
        EXPECT_GT(took, std::chrono::seconds(kPrinterStallSeconds));
    }));
    // get() waits for each case and rethrows whatever ended its task.
    for (auto& run : runs) run.get();
}

}  // namespace
}  // namespace kvx::print
