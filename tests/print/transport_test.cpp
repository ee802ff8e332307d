// The transports of `kvx520 print`: the one write loop they share, and delivery to a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "print/transport.h"
#include "support/temp_machine_root.h"

namespace kvx::print {
namespace {

// A spooled job held in memory, handed out in chunks of `chunk` bytes.
class MemoryJob final : public SpooledJob {
public:
    MemoryJob(std::filesystem::path path, std::string bytes, std::size_t chunk)
        : path_(std::move(path)), bytes_(std::move(bytes)), chunk_(chunk) {}
    const std::filesystem::path& path() const override { return path_; }
    std::uint64_t size() const override { return bytes_.size(); }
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
    for (const std::optional<std::size_t> stop : {std::optional<std::size_t>{}, std::optional<std::size_t>{0}}) {
        int calls = 0;
        const bool ok = writeAll("abcdef", [&](std::string_view) -> std::optional<std::size_t> {
            return ++calls == 1 ? std::optional<std::size_t>{2} : stop;
        });
        EXPECT_FALSE(ok);
        EXPECT_EQ(calls, 2);
    }
}

TEST(FileTransport, SpoolsNextToTheOutputAndRenamesItIntoPlace) {
    test::TempMachineRoot root;
    const auto out = root.dir() / "jobs" / "out.prn";
    std::filesystem::create_directories(out.parent_path());
    auto transport = fileTransport(out);
    EXPECT_EQ(transport->spoolFolder(), out.parent_path());
    const auto spool = out.parent_path() / ".out.prn.part";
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
    EXPECT_EQ(error.rfind(out.string() + ": cannot be written (", 0), 0u) << error;
}

TEST(TcpTransport, APrinterThatRefusesIsNamed) {
    // Port 1 on the loopback interface: nothing listens there.
    MemoryJob job("unused", "x", 1);
    std::string error;
    EXPECT_FALSE(tcpTransport("127.0.0.1", 1)->deliver(job, {}, &error));
    EXPECT_EQ(error, "printer 127.0.0.1:1 refused the connection or did not answer");
}

}  // namespace
}  // namespace kvx::print
