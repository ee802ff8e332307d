// Scripted job errors of the printer simulator: the printer stops at a page, reports the
// code, and acts on the job command it is sent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/net/tcp.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/sim_thread.h"

namespace kvx::printer_sim {
namespace {

using namespace std::chrono_literals;

std::string page(int n) { return "Page=" + std::to_string(n) + ";Event=EndOfPage;"; }
const std::string kStart = "Event=StartOfJob;";
const std::string kEnd = "Event=EndOfJob;";

// One command on a connection of its own; the reply text.
std::string ask(std::uint16_t port, const std::string& command) {
    auto stream = platform::net::TcpStream::connect("127.0.0.1", port, 2000);
    if (!stream) return "no connection";
    stream->setTimeouts(2000, 2000);
    stream->send(command);
    char buffer[256];
    auto got = stream->receive(buffer);
    return got ? std::string(buffer, *got) : "no reply";
}

template <typename Predicate>
bool waitFor(Predicate done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(JobStops, TheStoppedJobWaitsForItsCommandAndActsOnIt) {
    struct Case {
        const char* command;
        std::string printed;  // what reached the printing side
    };
    const Case cases[] = {
        {"RetryCurrentPage?", kStart + page(1) + page(2) + page(3) + kEnd},
        {"ContinuePrint?", kStart + page(1) + page(2) + page(3) + kEnd},
        {"MismatchPageDelete?", kStart + page(1) + page(3) + kEnd},
        {"CancelJob?", kStart + page(1) + kEnd},
    };
    // The job comes whole, or in pieces of 5 bytes that cut its items and pages anywhere.
    for (std::size_t piece : {std::size_t{0}, std::size_t{5}})
    for (const auto& c : cases) {
        SCOPED_TRACE(piece == 0 ? "whole" : "in pieces");
        auto collector = std::make_shared<RawJobCollector>();
        PrinterSim sim;
        sim.setJobSink(collector);
        sim.update([](SimState& s) { s.jobStops.push_back({2, 3019}); });
        auto port = sim.listenTcp();
        ASSERT_TRUE(port);
        SimThread thread(sim);

        auto data = platform::net::TcpStream::connect("127.0.0.1", *port, 2000);
        ASSERT_TRUE(data);
        data->setTimeouts(2000, 2000);
        const std::string sent = kStart + page(1) + page(2) + page(3) + kEnd;
        for (std::size_t at = 0; at < sent.size(); at += piece == 0 ? sent.size() : piece) {
            data->send(std::string_view(sent).substr(at, piece == 0 ? sent.size() : piece));
            if (piece != 0) std::this_thread::sleep_for(1ms);
        }
        data->send("Status?");
        EXPECT_TRUE(waitFor([&] { return ask(*port, "Status?") == "3019,Status,Stopped;"; })) << c.command;
        // Nothing beyond the page before the stop has been printed, and the job is not over.
        EXPECT_TRUE(collector->finishedJobs().empty()) << c.command;
        EXPECT_EQ(collector->currentJob(), kStart + page(1)) << c.command;

        EXPECT_EQ(ask(*port, c.command), "20," + std::string(c.command).substr(0, std::strlen(c.command) - 1) + ",OK;");
        ASSERT_TRUE(waitFor([&] { return collector->finishedJobs().size() == 1; })) << c.command;
        EXPECT_EQ(collector->finishedJobs()[0], c.printed) << c.command;
        // The query sent after the job is answered once the job is over.
        char buffer[64];
        auto got = data->receive(buffer);
        ASSERT_TRUE(got) << c.command;
        EXPECT_EQ(std::string(buffer, *got), "0,Status,Ready;") << c.command;
        EXPECT_EQ(ask(*port, "Status?"), "0,Status,Ready;") << c.command;
    }
}

TEST(JobStops, AStopIsUsedOnceAndACommandWithoutAStopChangesNothing) {
    auto collector = std::make_shared<RawJobCollector>();
    PrinterSim sim;
    sim.setJobSink(collector);
    sim.update([](SimState& s) { s.jobStops.push_back({3, 3078}); });
    auto port = sim.listenTcp();
    ASSERT_TRUE(port);
    SimThread thread(sim);
    {
        // A two-page job never reaches page 3: it prints whole and the stop waits.
        auto data = platform::net::TcpStream::connect("127.0.0.1", *port, 2000);
        data->send(kStart + page(1) + page(2) + kEnd);
        ASSERT_TRUE(waitFor([&] { return collector->finishedJobs().size() == 1; }));
    }
    EXPECT_EQ(ask(*port, "RetryCurrentPage?"), "20,RetryCurrentPage,OK;");
    auto data = platform::net::TcpStream::connect("127.0.0.1", *port, 2000);
    data->send(kStart + page(1) + page(2) + page(3) + kEnd);
    EXPECT_TRUE(waitFor([&] { return ask(*port, "NET.Status?") == "3078,Status,Stopped;"; }));
    ask(*port, "GoNextPage?");
    ASSERT_TRUE(waitFor([&] { return collector->finishedJobs().size() == 2; }));
    EXPECT_EQ(collector->finishedJobs()[1], kStart + page(1) + page(2) + page(3) + kEnd);
    EXPECT_TRUE(sim.state().jobStops.empty());
}

}  // namespace
}  // namespace kvx::printer_sim
