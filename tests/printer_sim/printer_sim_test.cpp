/*
 * Tests the printer simulator's command handling, first by calling splitCommands and answerCommand
 * directly on a SimState, then by driving a whole PrinterSim over a loopback TCP port, a simulated
 * USB link and a real-time SimThread. Job bytes from Event=StartOfJob; to Event=EndOfJob; go to
 * the job sink. Commands outside a job are recorded in receivedCommands and answered from the
 * state. Tests without a SimThread advance the simulator with pump themselves, while tests holding
 * one call no pump. A scripted Action::drop changes how the next exchange ends.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "monitor/vorn_usb.h"
#include "platform/net/tcp.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/responder.h"
#include "printer_sim/sim_thread.h"
#include "monitor/sim_fixture.h"
#include "support/temp_machine_root.h"

namespace kvx::printer_sim {
namespace {

using namespace std::chrono_literals;

TEST(Responder, SplitsCommandsAfterQuestionMarksAndSemicolons) {
    // A command ends just after its '?' or ';', and a trailing piece with neither, like
    // RegisterFinger, is still returned as the last command.
    EXPECT_EQ(splitCommands("Status?SleepMode=15;RegisterFinger"),
              (std::vector<std::string>{"Status?", "SleepMode=15;", "RegisterFinger"}));
    EXPECT_EQ(splitCommands("NET.Version?"), std::vector<std::string>{"NET.Version?"});
    // Empty input gives no commands at all, not one empty command.
    EXPECT_TRUE(splitCommands("").empty());
}

TEST(Responder, AnswersFromTheState) {
    SimState state = defaultState();
    // Every status entry is answered as code,name,value; and the entries are joined in the order
    // they are stored.
    state.status = {{1001, "Status", "Printing"}, {3, "Status", "Ready"}};
    EXPECT_EQ(answerCommand(state, "Status?"), "1001,Status,Printing;3,Status,Ready;");
    // The NET. prefix gets the same answer as the bare query.
    EXPECT_EQ(answerCommand(state, "NET.Status?"), "1001,Status,Printing;3,Status,Ready;");
    EXPECT_EQ(answerCommand(state, "Version?"), "0,FW=1.00,OPL=1.00;");
    EXPECT_EQ(answerCommand(state, "OPCValues?"), "500,OPCRemain,Level=90;501,OPCPartNumber,KR-520D;");
    // A setting answers 20,<name>,OK; and stores its value as text, so 15 minutes becomes the
    // string "30" here only after this call.
    EXPECT_EQ(answerCommand(state, "SleepMode=30;"), "20,SleepMode,OK;");
    EXPECT_EQ(state.settings.at("SleepMode"), "30");
    EXPECT_EQ(answerCommand(state, "CancelJob?"), "20,CancelJob,OK;");
    // An unknown query yields no reply text, which is not the same as an empty reply.
    EXPECT_EQ(answerCommand(state, "NoSuchQuery?"), std::nullopt);
}

TEST(Responder, FingerprintNames) {
    // A default-constructed state has no names, answered as a count of 0 and nothing after the
    // comma.
    SimState state;
    EXPECT_EQ(answerCommand(state, "FingerName?"), "0,;");
    state.fingerprintNames = {"Anna", "Ben"};
    // Names are numbered from 1 and joined with '-'.
    EXPECT_EQ(answerCommand(state, "FingerName?"), "1,Anna-2,Ben;");
    EXPECT_EQ(answerCommand(state, "DeleteAllFinger?"), "6179,DeleteAllFinger,OK;");
    EXPECT_TRUE(state.fingerprintNames.empty());
    // After DeleteAllFinger empties the list, IdentifyFinger reports Empty.
    EXPECT_EQ(answerCommand(state, "IdentifyFinger?"), "6019,IdentifyFinger,Empty;");
}

TEST(RawJobs, KeepsEachJobAndAnswersWhatFollows) {
    auto sink = std::make_shared<RawJobCollector>();
    PrinterSim sim;
    sim.setJobSink(sink);
    // Port 0 lets the system pick a free port, and the chosen one is returned for the client.
    auto port = sim.listenTcp(0);
    ASSERT_TRUE(port);
    auto stream = platform::net::TcpStream::connect("127.0.0.1", *port, 5000);
    ASSERT_NE(stream, nullptr);
    stream->setTimeouts(5000, 5000);
    // The end command split over two pieces, the second with a query after it, then a
    // job and a query in one piece.
    const std::string pieces[] = {"Event=StartOfJob;RasterObject.Data#2=\x01\x02;", "Event=EndOf", "Job;Status?",
                                  "Event=StartOfJob;Event=EndOfJob;Version?"};
    for (const auto& piece : pieces) {
        ASSERT_EQ(stream->send(piece), piece.size());
        // No SimThread runs here, so fifty pumps per piece let the simulator read and handle each
        // piece before the next one is sent.
        for (int i = 0; i < 50; ++i) sim.pump(Millis{0});
    }
    ASSERT_EQ(sink->finishedJobs().size(), 2u);
    // The split end command still closes the first job, and its binary data reaches the sink byte
    // for byte.
    EXPECT_EQ(sink->finishedJobs()[0], std::string("Event=StartOfJob;RasterObject.Data#2=\x01\x02;" "Event=EndOfJob;"));
    EXPECT_EQ(sink->finishedJobs()[1], "Event=StartOfJob;Event=EndOfJob;");
    // Only commands outside jobs are recorded, so job items are absent from this list.
    EXPECT_EQ(sim.receivedCommands(), (std::vector<std::string>{"Status?", "Version?"}));
    std::string replies;
    char buffer[64];
    // 34 is the two replies together, "0,Status,Ready;" (15) and "0,FW=1.00,OPL=1.00;" (19), which
    // may arrive in several receives.
    while (replies.size() < 34) {
        auto got = stream->receive(buffer);
        ASSERT_TRUE(got && *got > 0);
        replies.append(buffer, *got);
    }
    EXPECT_EQ(replies, "0,Status,Ready;0,FW=1.00,OPL=1.00;");
}

class SimUsb : public monitor::testing::SimulatedUsbTest {};

TEST_F(SimUsb, JobBytesGoToTheSinkAndCommandsAfterThemAreAnswered) {
    auto jobs = std::make_shared<RawJobCollector>();
    sim.setJobSink(jobs);
    ASSERT_EQ(link.find(0), 1);
    // The length 41 keeps the zero byte in the string, and the '?' inside the job data must not
    // count as a command.
    std::string job = std::string("Event=StartOfJob;RasterObject.Data#3=\x00\xff?;", 41) + "Event=EndOfJob;";
    ASSERT_EQ(link.post(job, 1), 1);
    ASSERT_EQ(link.exchange("Status?", 1), 1);
    ASSERT_EQ(jobs->finishedJobs().size(), 1u);
    EXPECT_EQ(jobs->finishedJobs()[0], job);
    // Only the query after the job was recorded, even though the job data held a '?'.
    EXPECT_EQ(sim.receivedCommands(), std::vector<std::string>{"Status?"});
    EXPECT_EQ(link.replies().entries[0].valueText(), "Ready");
}

TEST_F(SimUsb, DroppedConnectionLosesTheReply) {
    ASSERT_EQ(link.find(0), 1);
    // The scripted drop ends the next exchange without a reply, so it reports 0.
    sim.script(Action::drop());
    EXPECT_EQ(link.exchange("Status?", 1), 0);
    // The device is still there: the next exchange reconnects.
    EXPECT_EQ(link.exchange("Status?", 1), 1);
}

TEST(SimRealTime, ExchangeOverUsbWithTheSystemClock) {
    test::TempMachineRoot root;
    PrinterSim sim;
    // The simulator appears as a USB device with the fixture's id, so CVornUsb below finds it
    // through the simulated-only lookup.
    ASSERT_TRUE(sim.attachUsb("desk", {monitor::testing::kFullId}));
    SimThread running(sim);
    monitor::CVornUsb link(monitor::testing::kVendor, monitor::testing::kProduct, platform::systemClock(),
                           monitor::testing::simulatedOnly());
    ASSERT_EQ(link.find(0), 1);
    ASSERT_EQ(link.exchange("Version?", 1), 1);
    ASSERT_EQ(link.replies().count, 1);
    EXPECT_EQ(link.replies().entries[0].nameText(), "FW=1.00");
}

TEST(SimTcp, AnswersOnALoopbackPort) {
    PrinterSim sim;
    auto port = sim.listenTcp(0);
    ASSERT_TRUE(port);
    SimThread running(sim);
    auto stream = platform::net::TcpStream::connect("127.0.0.1", *port, 5000);
    ASSERT_NE(stream, nullptr);
    stream->setTimeouts(5000, 5000);
    // 12 is the length of "NET.Version?".
    ASSERT_EQ(stream->send("NET.Version?"), 12u);
    char buffer[20];
    auto got = stream->receive(buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(buffer, *got), "0,FW=1.00,OPL=1.00;");
    stream.reset();
    EXPECT_EQ(sim.receivedCommands(), std::vector<std::string>{"NET.Version?"});
}

TEST(SimTcp, DropClosesTheConnection) {
    PrinterSim sim;
    auto port = sim.listenTcp(0);
    ASSERT_TRUE(port);
    // The drop is scripted before the thread starts, so it applies to this first command.
    sim.script(Action::drop());
    SimThread running(sim);
    auto stream = platform::net::TcpStream::connect("127.0.0.1", *port, 5000);
    ASSERT_NE(stream, nullptr);
    stream->setTimeouts(5000, 5000);
    ASSERT_TRUE(stream->send("NET.Status?"));
    char buffer[20];
    auto got = stream->receive(buffer);
    ASSERT_TRUE(got);
    // A receive of zero bytes means the simulator closed the connection.
    EXPECT_EQ(*got, 0u) << "closed without a reply";
}

}  // namespace
}  // namespace kvx::printer_sim
