// Each channel of the simulator on its own, with real sockets on loopback and the
// simulator pumped by the test: queries are answered while a long job prints, a job is the
// job of the connection that sends it, and a client that never reads its replies is
// dropped without holding up the others.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/net/tcp.h"
#include "printer_sim/job_decoder.h"
#include "printer_sim/job_fixtures.h"
#include "printer_sim/printer_sim.h"
#include "support/temp_machine_root.h"

namespace kvx::printer_sim {
namespace {

using testing::blankPage;
using testing::job;
using testing::patternDots;
using testing::patternPage;

// Each test gets a simulator listening on a loopback port chosen by the system and decoding jobs
// into files under a temporary root. The simulator works only when the test calls pump, so the
// test decides when reading, answering and printing happen.
class Loopback : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink writes printed sheets under out(), which sheetsPrinted counts, and keeps one
        // report for each finished or dropped job.
        sink = std::make_shared<DecodingJobSink>(out());
        sim.setJobSink(sink);
        auto listening = sim.listenTcp(0);
        ASSERT_TRUE(listening);
        port = *listening;
    }

    std::filesystem::path out() const { return root.dir() / "printed"; }

    void pump() {
        // No test here ever moves now, so every pump is given the same time.
        sim.pump(now);
        ++pumps;
    }

    std::unique_ptr<platform::net::TcpStream> connect() {
        auto stream = platform::net::TcpStream::connect("127.0.0.1", port, 5000);
        EXPECT_NE(stream, nullptr);
        if (stream) stream->setTimeouts(5000, 5000);
        // Pumps up to 1000 times until the simulator has taken in the new connection, so no test
        // starts before it is accepted.
        const std::size_t before = sim.tcpConnections();
        for (int i = 0; i < 1000 && sim.tcpConnections() == before; ++i) pump();
        return stream;
    }

    // Sends all of `bytes`, letting the simulator take them in whenever the socket is full.
    void sendAll(platform::net::TcpStream& stream, std::string_view bytes) {
        while (!bytes.empty()) {
            auto sent = stream.sendAvailable(bytes);
            ASSERT_TRUE(sent);
            bytes.remove_prefix(*sent);
            // sendAvailable takes 0 bytes when the socket is full. A pump then lets the simulator
            // read and make room.
            if (*sent == 0) pump();
        }
    }

    template <typename Done>
    bool pumpUntil(Done done, int limit = 5000) {
        // done is checked before each pump and once more after the last, so a condition met by the
        // final pump still counts.
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            pump();
        }
        return done();
    }

    std::size_t sheetsPrinted() const {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(out())) {
            count += entry.path().string().ends_with("-sheet.png") ? 1 : 0;
        }
        return count;
    }

    // Stops at length bytes, at a close, or at a failed read. A shorter result then fails the
    // string comparison that follows.
    static std::string receive(platform::net::TcpStream& stream, std::size_t length) {
        std::string text;
        char buffer[256];
        while (text.size() < length) {
            auto got = stream.receive(buffer);
            if (!got || *got == 0) break;
            text.append(buffer, *got);
        }
        return text;
    }

    test::TempMachineRoot root;
    PrinterSim sim;
    std::shared_ptr<DecodingJobSink> sink;
    std::uint16_t port = 0;
    Millis now{0};
    int pumps = 0;
};

TEST_F(Loopback, AStatusQueryIsAnsweredWhileAHundredPageJobPrints) {
    auto sender = connect();
    auto asker = connect();
    // 100 blank 256×256 pages, all sent before the query.
    const std::string hundred = job(std::vector<std::string>(100, blankPage(256, 256)));
    sendAll(*sender, hundred);
    // 7 is the length of "Status?". The reply "2,Status,Printing;" has 18 characters.
    ASSERT_EQ(asker->send("Status?"), 7u);
    ASSERT_TRUE(pumpUntil([&] { return !sim.receivedCommands().empty(); }));
    // The answer went out in the round that read the query, ahead of the printing.
    EXPECT_EQ(receive(*asker, 18), "2,Status,Printing;");
    // The job is not reported yet and fewer than 100 sheets exist, so the answer came while
    // printing was still going on.
    EXPECT_TRUE(sink->reports().empty());
    EXPECT_LT(sheetsPrinted(), 100u);

    ASSERT_TRUE(pumpUntil([&] { return sink->reports().size() == 1; }));
    const JobReport report = sink->reports()[0];
    EXPECT_TRUE(report.ok) << report.error;
    EXPECT_EQ(report.pages.size(), 100u);
    EXPECT_EQ(report.bytes, hundred.size());
    EXPECT_EQ(sheetsPrinted(), 100u);
    EXPECT_EQ(asker->send("Status?"), 7u);
    pump();
    // With the job done, the same query returns code 0 and Ready, 15 characters.
    EXPECT_EQ(receive(*asker, 15), "0,Status,Ready;");
}

TEST_F(Loopback, AHalfSentJobDoesNotTouchAnotherConnectionsJobAndIsDroppedWhenItsClientGoes) {
    auto half = connect();
    auto whole = connect();
    const std::string second = patternPage(96, 50, 2);
    // A start of job, one whole page and half of a second page, with no end of job.
    sendAll(*half, "Event=StartOfJob;" + patternPage(96, 50, 1) + second.substr(0, second.size() / 2));
    const std::string valid = job({patternPage(80, 40, 3), patternPage(80, 40, 5)});
    sendAll(*whole, valid);

    ASSERT_TRUE(pumpUntil([&] { return sink->reports().size() == 1; }));
    const JobReport printed = sink->reports()[0];
    EXPECT_TRUE(printed.ok) << printed.error;
    // The whole job's report counts only its own bytes, and its pages carry seeds 3 and 5, with
    // red planes of seeds 103 and 105. Nothing of the half job is mixed in.
    EXPECT_EQ(printed.bytes, valid.size());
    ASSERT_EQ(printed.pages.size(), 2u);
    EXPECT_EQ(printed.pages[0].blackDots, patternDots(80, 40, 3));
    EXPECT_EQ(printed.pages[0].redDots, patternDots(80, 40, 103));
    EXPECT_EQ(printed.pages[1].blackDots, patternDots(80, 40, 5));
    EXPECT_EQ(printed.pages[1].redDots, patternDots(80, 40, 105));
    EXPECT_EQ(sim.jobsInProgress(), 1u) << "the half job waits for the rest";
    EXPECT_GT(sim.bufferedBytes(), 0u);

    // Closing the half sender's stream makes the simulator end that job as a failed one.
    half.reset();
    ASSERT_TRUE(pumpUntil([&] { return sink->reports().size() == 2; }));
    const JobReport dropped = sink->reports()[1];
    EXPECT_FALSE(dropped.ok);
    EXPECT_EQ(dropped.error, "the connection closed before the end of the job");
    ASSERT_EQ(dropped.pages.size(), 1u) << "the page that came whole was printed";
    EXPECT_EQ(dropped.pages[0].blackDots, patternDots(96, 50, 1));
    // Nothing of the dropped job is held any more.
    EXPECT_EQ(sim.jobsInProgress(), 0u);
    EXPECT_EQ(sim.bufferedBytes(), 0u);
    // Only the whole sender's connection remains.
    EXPECT_EQ(sim.tcpConnections(), 1u);
}

TEST_F(Loopback, TwoJobsSentInAlternatingPiecesBothPrint) {
    struct Sender {
        std::unique_ptr<platform::net::TcpStream> stream;
        std::string job;
        std::vector<std::uint32_t> seeds;
    };
    Sender senders[] = {{connect(), job({patternPage(64, 30, 7), patternPage(64, 30, 9)}), {7, 9}},
                        {connect(), job({patternPage(64, 30, 11)}), {11}}};
    // The same two connections send both rounds: pieces of 97 bytes, then of 1000 bytes, one piece
    // from each in turn with a pump after each. The simulator therefore reads both jobs
    // interleaved.
    for (std::size_t piece : {std::size_t{97}, std::size_t{1000}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        const std::size_t before = sink->reports().size();
        for (std::size_t at = 0; at < std::max(senders[0].job.size(), senders[1].job.size()); at += piece) {
            for (auto& s : senders) {
                if (at < s.job.size()) sendAll(*s.stream, std::string_view(s.job).substr(at, piece));
                pump();
            }
        }
        ASSERT_TRUE(pumpUntil([&] { return sink->reports().size() == before + 2; }));
        for (const auto& report : sink->reports()) {
            if (report.job <= static_cast<int>(before)) continue;
            EXPECT_TRUE(report.ok) << report.error;
            // Jobs are numbered as they start: the first connection's job starts first.
            const Sender& s = senders[(report.job - 1) % 2];
            EXPECT_EQ(report.bytes, s.job.size());
            ASSERT_EQ(report.pages.size(), s.seeds.size());
            for (std::size_t i = 0; i < s.seeds.size(); ++i) {
                EXPECT_EQ(report.pages[i].blackDots, patternDots(64, 30, s.seeds[i]));
                EXPECT_EQ(report.pages[i].redDots, patternDots(64, 30, s.seeds[i] + 100));
            }
        }
    }
}

TEST_F(Loopback, AHostThatEndsItsSendingHasItsJobPrintedAndIsThenLetGo) {
    // As the print command does: the whole job, the end of sending, then a wait for the
    // printer to close its side once it has read the job.
    auto sender = connect();
    const std::string sent = job({patternPage(64, 30, 21), patternPage(64, 30, 23)}) + "Status?";
    sendAll(*sender, sent);
    // Ends only the sending side, so the reply can still be read.
    ASSERT_TRUE(sender->shutdownSend());
    // The simulator closes the connection itself once it has read the sender's data to its end.
    ASSERT_TRUE(pumpUntil([&] { return sim.tcpConnections() == 0; }));
    EXPECT_EQ(receive(*sender, 64), "2,Status,Printing;") << "the query after the job, then the close";
    // The report may come after the close, so printing goes on without the client.
    ASSERT_TRUE(pumpUntil([&] { return sink->reports().size() == 1; }));
    EXPECT_TRUE(sink->reports()[0].ok) << sink->reports()[0].error;
    EXPECT_EQ(sink->reports()[0].pages.size(), 2u);
}

TEST_F(Loopback, AJobSentFasterThanItPrintsIsHeldInBoundedBuffers) {
    auto sender = connect();
    std::vector<std::string> pages;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) pages.push_back(testing::noisePage(320, 320, seed));
    const std::string big = job(pages);
    // More than four times both limits together, so the job can never be held all at once.
    ASSERT_GT(big.size(), 4 * (PrinterSim::kInputLimit + PrinterSim::kJobBacklogLimit));
    std::string_view rest = big;
    std::size_t mostHeld = 0;
    // Each round sends what the socket takes and pumps, for up to 20000 rounds or until the job is
    // reported. mostHeld records the most the simulator held after any pump.
    for (int i = 0; i < 20000 && sink->reports().empty(); ++i) {
        if (!rest.empty()) {
            auto sent = sender->sendAvailable(rest);
            ASSERT_TRUE(sent);
            rest.remove_prefix(*sent);
        }
        pump();
        mostHeld = std::max(mostHeld, sim.bufferedBytes());
    }
    ASSERT_EQ(sink->reports().size(), 1u);
    EXPECT_TRUE(sink->reports()[0].ok) << sink->reports()[0].error;
    EXPECT_EQ(sink->reports()[0].pages.size(), pages.size());
    // The input not handled yet, the job's bytes not printed yet, and one piece on its way.
    EXPECT_LE(mostHeld, PrinterSim::kInputLimit + PrinterSim::kJobBacklogLimit + 64 * 1024);
    EXPECT_GT(mostHeld, PrinterSim::kJobBacklogLimit / 2) << "the job came faster than it printed";
}

TEST_F(Loopback, AClientThatNeverReadsIsDroppedAndTheOthersAreServed) {
    // Each "Big?" query is answered with a reply of 30000 x's.
    sim.update([](SimState& s) { s.queries["Big?"] = {{0, "Big", std::string(30000, 'x')}}; });
    auto deaf = connect();
    auto asker = connect();
    std::string floods;
    for (int i = 0; i < 600; ++i) floods += "Big?";  // 18 MB of replies
    sendAll(*deaf, floods);
    int answered = 0;
    // Each round the other client must get its full status answer at once, until the simulator
    // drops the client that never reads, within at most 2000 rounds.
    for (int round = 0; round < 2000 && sim.tcpConnections() == 2; ++round) {
        ASSERT_EQ(asker->send("Status?"), 7u);
        pump();
        ASSERT_EQ(receive(*asker, 15), "0,Status,Ready;") << "round " << round;
        ++answered;
    }
    EXPECT_EQ(sim.tcpConnections(), 1u) << "the client that does not read is still served after " << answered;
    EXPECT_GT(answered, 0);
    // Dropping the client also freed everything queued for it.
    EXPECT_EQ(sim.bufferedBytes(), 0u);
    // The dropped client finds its connection closed once it reads what reached it.
    std::string rest;
    char buffer[65536];
    for (;;) {
        auto got = deaf->receive(buffer);
        if (!got || *got == 0) break;
        rest.append(buffer, *got);
    }
    // Less than all 600 replies reached the dropped client: the rest went with its connection.
    EXPECT_LT(rest.size(), floods.size() / 4 * 30009);
}

}  // namespace
}  // namespace kvx::printer_sim
