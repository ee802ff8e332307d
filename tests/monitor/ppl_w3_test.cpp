/*
 * Tests CPPL_W3, which sends keyword commands over a DeviceLink, parses the printer's replies into
 * the shared-state profile and acts on status codes. ProtocolTest runs it against the simulated
 * printer from sim_fixture: the sim answers each query with scripted records, and the test reads
 * back the drvget section, holding the stored value, and the drvset section, holding the value
 * turned into an index or flag. Message boxes are scripted and cancel requests are recorded. The
 * network build is checked with RecordingLink, and the final test checks the spooler canceller
 * itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/build_profile.h"
#include "common/shared_state.h"
#include "monitor/keywords.h"
#include "monitor/parameter_replies.h"
#include "monitor/ppl_w3.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"
#include "platform/spooler/jobs_queue.h"
#include "platform/ui/message_box.h"
#include "sim_fixture.h"

namespace kvx::monitor {
namespace {

using namespace std::chrono_literals;
using printer_sim::Action;
using printer_sim::Record;
namespace profile = platform::profile;

// Records each driver name it is asked to cancel and always reports success.
class NullCanceller final : public PrintingJobCanceller {
public:
    bool cancelPrintingJob(std::string_view driverName) override {
        calls.emplace_back(driverName);
        return true;
    }
    std::vector<std::string> calls;
};

class ProtocolTest : public testing::SimulatedUsbTest {
protected:
    void SetUp() override {
        SimulatedUsbTest::SetUp();
        // The installer leaves the program folder; profile writes do not create folders.
        std::filesystem::create_directories(root.host(state::programFolder()));
        // The link must find the simulated printer before any protocol call; find returns 1 on
        // success.
        ASSERT_EQ(link.find(0), 1);
    }

    // Reads what the protocol stored in the drvget section; "<missing>" makes an absent key show
    // in a failed expectation, and 64 caps the length read.
    std::string get(std::string_view key) {
        return profile::readText(files.sharedState, state::drvget::kSection, key, "<missing>", 64);
    }
    // The same for the drvset section, where the protocol writes the converted form.
    std::string set(std::string_view key) {
        return profile::readText(files.sharedState, state::drvset::kSection, key, "<missing>", 64);
    }
    // Replaces the sim's reply to Features? with these records, each a code, a name and a value.
    void answerFeatures(std::vector<Record> records) {
        sim.update([&](printer_sim::SimState& s) { s.queries["Features?"] = records; });
    }

    ProtocolFiles files{state::sharedStatePath(usbProfile()), state::messageResourcePath(usbProfile(), platform::kEnvironmentX86)};
    platform::ui::ScriptedMessageBoxes boxes;
    NullCanceller canceller;
    // Declared after files, boxes and canceller, so the objects it refers to are constructed
    // before it.
    CPPL_W3 protocol{usbProfile(), link, files, clock, boxes.fn(), canceller};
};

TEST_F(ProtocolTest, SleepModeMinutesBecomeAnIndex) {
    struct Case {
        const char* value;
        const char* stored;
        const char* index;
    } cases[] = {{"15", "15", "2"},   {"45", "45", "1"},   {"0", "0", "0"},     {"Off", "Off", "0"},
                 {"off", "off", "0"}, {"30", "30", "3"},   {"60", "60", "4"},   {"120", "120", "5"},
                 {"180", "180", "6"}, {"240", "240", "7"}, {"Time=240", "240", "7"}, {"5", "5", "1"}};
    // Worked from the rows: 0 and Off in either case give 0, 45 gives 1, 15 gives 2, and 30 to 240
    // give 3 to 7; a Time= prefix is dropped before storing, and an unlisted 5 gives 1, like 45.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        answerFeatures({{200, "SleepMode", c.value}});
        ASSERT_EQ(protocol.readParameters(kw::kFeatures), 1);
        EXPECT_EQ(get("SleepMode"), c.stored);
        EXPECT_EQ(set("SleepMode"), c.index);
    }
}

TEST_F(ProtocolTest, SettingsInIndexAndFlagForm) {
    // Letter and Stop become flag 1, while auto and continue become 0; offsets stay signed
    // numbers, and an Offset= prefix is removed.
    answerFeatures({{201, "CassettePaper", "Letter"}, {202, "TonerOutError", "Stop"}, {203, "FeedOffset", "-3"},
                    {204, "ScanOffset", "Offset=7"}});
    ASSERT_EQ(protocol.readParameters(kw::kFeatures), 1);
    EXPECT_EQ(get("CassettePaper"), "Letter");
    EXPECT_EQ(set("CassettePaper"), "1");
    EXPECT_EQ(get("TonerOutError"), "Stop");
    EXPECT_EQ(set("TonerOutError"), "1");
    EXPECT_EQ(get("FeedOffset"), "-3");
    EXPECT_EQ(set("FeedOffset"), "-3");
    EXPECT_EQ(get("ScanOffset"), "7");
    EXPECT_EQ(set("ScanOffset"), "7");

    answerFeatures({{201, "CassettePaper", "auto"}, {202, "TonerOutError", "continue"}, {203, "FeedOffset", "3"}});
    ASSERT_EQ(protocol.readParameters(kw::kFeatures), 1);
    EXPECT_EQ(set("CassettePaper"), "0");
    EXPECT_EQ(set("TonerOutError"), "0");
    EXPECT_EQ(get("FeedOffset"), "3");
    EXPECT_EQ(set("FeedOffset"), "3");

    // Neither letter: the stored choice stays.
    answerFeatures({{201, "CassettePaper", "Manual"}});
    ASSERT_EQ(protocol.readParameters(kw::kFeatures), 1);
    EXPECT_EQ(get("CassettePaper"), "Manual");
    EXPECT_EQ(set("CassettePaper"), "0");
}

TEST_F(ProtocolTest, CountersAndFigures) {
    // Level= is stripped from the toner and drum values, which the protocol also keeps for
    // tonerFigure and drumFigure; CommMode is stored as 1 for HighSpeed and 0 for FullSpeed, and
    // a=b=PRN-1 keeps only the text after the last equals sign.
    answerFeatures({{300, "TonerRemain", "Level=80"}, {500, "OPCRemain", "Level=35"}, {701, "CommMode", "HighSpeed"},
                    {400, "TotalPages", "1234"}, {602, "HostName", "a=b=PRN-1"}});
    ASSERT_EQ(protocol.readParameters(kw::kFeatures), 1);
    EXPECT_EQ(get("TonerRemain"), "80");
    EXPECT_EQ(get("OPCRemain"), "35");
    EXPECT_EQ(protocol.tonerFigure(), 80);
    EXPECT_EQ(protocol.drumFigure(), 35);
    EXPECT_EQ(get("CommMode"), "1");
    EXPECT_EQ(get("TotalPages"), "1234");
    EXPECT_EQ(get("HostName"), "PRN-1");
    answerFeatures({{701, "CommMode", "FullSpeed"}});
    ASSERT_EQ(protocol.readParameters(kw::kFeatures), 1);
    EXPECT_EQ(get("CommMode"), "0");
}

TEST_F(ProtocolTest, UnknownParameterCodeDrainsThePipe) {
    // The printer says more than the reply: a message of its own follows it.
    answerFeatures({{200, "SleepMode", "60"}, {999, "Unknown", "x"}, {201, "CassettePaper", "Auto"}});
    sim.script(printer_sim::Action::answerThen("0,Stale,Left;"));
    ASSERT_EQ(protocol.readParameters(kw::kFeatures), 1);
    // Meeting code 999 makes the protocol drain the pipe, so the stale message is gone.
    EXPECT_EQ(sim.unreadUsbMessages(), 0u);
    // The records after the unknown one are still stored.
    EXPECT_EQ(set("SleepMode"), "4");
    EXPECT_EQ(set("CassettePaper"), "0");
    // And the next exchange reads its own reply, not the stale text.
    ASSERT_EQ(protocol.readVersion(), 1);
    EXPECT_EQ(get("FWVersion"), "1.00");

    // Known codes only: the pipe is left alone.
    answerFeatures({{200, "SleepMode", "30"}, {201, "CassettePaper", "Letter"}});
    sim.script(printer_sim::Action::answerThen("0,Stale,Left;"));
    ASSERT_EQ(protocol.readParameters(kw::kFeatures), 1);
    // With no unknown code nothing is drained, so the stale message stays unread.
    EXPECT_EQ(sim.unreadUsbMessages(), 1u);
}

TEST_F(ProtocolTest, VersionReply) {
    // FWVersion keeps the text after the last equals sign, and OPLVersion is cut to three
    // characters, so 1.07c becomes 1.0; values without an equals sign or shorter than that are
    // stored as they are.
    sim.update([](printer_sim::SimState& s) { s.version = {0, "Main=FW=2.31", "OPL=1.07c"}; });
    ASSERT_EQ(protocol.readVersion(), 1);
    EXPECT_EQ(get("FWVersion"), "2.31");
    EXPECT_EQ(get("OPLVersion"), "1.0");
    sim.update([](printer_sim::SimState& s) { s.version = {0, "V9", "AB"}; });
    ASSERT_EQ(protocol.readVersion(), 1);
    EXPECT_EQ(get("FWVersion"), "V9");
    EXPECT_EQ(get("OPLVersion"), "AB");
}

TEST_F(ProtocolTest, HardErrorLosesThePrinterUntilTheNextFind) {
    // 3030 in the status reply counts as a hard error: pollStatus returns 0 and the link is marked
    // lost, although a reply arrived.
    sim.update([](printer_sim::SimState& s) { s.status = {{2, "Status", "Printing"}, {3030, "Status", "NoCartridge"}}; });
    EXPECT_EQ(protocol.pollStatus(), 0);
    EXPECT_FALSE(link.connected());
    std::size_t sent = sim.receivedCommands().size();
    EXPECT_EQ(protocol.readVersion(), 0);
    EXPECT_EQ(protocol.pollStatus(), 0);
    // Pumping lets any queued command reach the sim; the count must stay the same.
    sim.pump(clock.now());
    EXPECT_EQ(sim.receivedCommands().size(), sent) << "nothing goes out while the printer is lost";

    sim.update([](printer_sim::SimState& s) { s.status = {{3, "Status", "Ready"}}; });
    // A new find reconnects, and the ready status then polls as success.
    ASSERT_EQ(link.find(0), 1);
    EXPECT_EQ(protocol.pollStatus(), 1);
    EXPECT_TRUE(link.connected());
}

TEST_F(ProtocolTest, WaitForPrinterStopsAt1001) {
    sim.update([](printer_sim::SimState& s) { s.status = {{3, "Status", "Ready"}, {1001, "Status", "Printing"}}; });
    // The first status record is 3, so a single Status? is enough to succeed.
    EXPECT_EQ(protocol.waitForPrinter(1, false), 1);
    EXPECT_EQ(sim.receivedCommands().size(), 1u);

    // 1001 first: busy, asked again every second without using up the cycle, until the
    // owner cancels.
    sim.update([](printer_sim::SimState& s) { s.status = {{1001, "Status", "Printing"}, {3, "Status", "Ready"}}; });
    int checks = 0;
    // The check runs once per retry and first returns true on its fifth call, so four more Status?
    // commands go out, one second apart.
    protocol.setCancelCheck([&] { return ++checks > 4; });
    auto start = clock.now();
    EXPECT_EQ(protocol.waitForPrinter(1, false), 0);
    EXPECT_EQ(sim.receivedCommands().size(), 1u + 4u);
    EXPECT_GE(clock.now() - start, 4 * 1000ms);

    // Accept-any takes the busy reply.
    protocol.setCancelCheck(nullptr);
    // With accept-any set, a reply that starts with 1001 counts as an answer.
    EXPECT_EQ(protocol.waitForPrinter(1, true), 1);
}

TEST_F(ProtocolTest, WaitForPrinterUsesUpCyclesWhenSilent) {
    // Each cycle makes three attempts, so two cycles use up all six silent replies and the wait
    // fails.
    for (int i = 0; i < 6; ++i) sim.script(Action::silence());
    EXPECT_EQ(protocol.waitForPrinter(2, true), 0);
    EXPECT_EQ(sim.receivedCommands().size(), 6u);  // two cycles of three attempts
}

TEST_F(ProtocolTest, PollStatusCancelsThePrintingJobOnCode4) {
    sim.update([](printer_sim::SimState& s) { s.status = {{4, "Status", "Cancelling"}}; });
    // Code 4 makes pollStatus cancel the printing job by the build's product name, and the poll
    // itself still succeeds.
    EXPECT_EQ(protocol.pollStatus(), 1);
    EXPECT_EQ(canceller.calls, std::vector<std::string>{std::string(usbProfile().productName)});
    sim.update([](printer_sim::SimState& s) { s.status = {{2, "Status", "Printing"}}; });
    // A later status without code 4 does not cancel again.
    EXPECT_EQ(protocol.pollStatus(), 1);
    EXPECT_EQ(canceller.calls.size(), 1u);
}

TEST_F(ProtocolTest, InitialisationSequenceInOrder) {
    // The command order is fixed; the values stored from the sim's default replies are checked
    // afterwards.
    ASSERT_EQ(protocol.initialisationSequence(), 1);
    EXPECT_EQ(sim.receivedCommands(),
              (std::vector<std::string>{"OSVersion=Windows98;", "Version?", "Features?", "SER.Features?", "CSICValues?",
                                        "OPCValues?", "USBInfo?", "Status?"}));
    EXPECT_EQ(get("ModelID"), "KVX520");
    EXPECT_EQ(get("TotalPages"), "1234");
    EXPECT_EQ(set("SleepMode"), "2");
}

TEST_F(ProtocolTest, RefreshStopsAtTheFirstFailure) {
    // With CSICValues? never answered, refresh tries it three times and stops before OPCValues?.
    sim.update([](printer_sim::SimState& s) { s.queries.erase("CSICValues?"); });  // never answered
    EXPECT_EQ(protocol.refreshSequence(), 0);
    auto sent = sim.receivedCommands();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "CSICValues?");
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "CSICValues?"), 3);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "OPCValues?"), 0);
}

TEST_F(ProtocolTest, MailboxCommandAccepted) {
    // The command goes out with a trailing semicolon; an acceptance changes the sim's setting and
    // shows no box.
    EXPECT_EQ(protocol.runMailboxCommand("SleepMode=30"), 1);
    EXPECT_EQ(sim.receivedCommands(), std::vector<std::string>{"SleepMode=30;"});
    EXPECT_EQ(sim.state().settings.at("SleepMode"), "30");
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(ProtocolTest, MailboxCommandOnALostPrinterIsNotTakenForAccepted) {
    ASSERT_EQ(protocol.runMailboxCommand("SleepMode=30"), 1);  // leaves an acceptance in the list
    // On a lost link the next command fails without being sent, one error box appears, and the
    // earlier acceptance is not reused.
    link.markLost();
    EXPECT_EQ(protocol.runMailboxCommand("SleepMode=60"), 0);
    EXPECT_EQ(boxes.shown().size(), 1u);
    sim.pump(clock.now());
    EXPECT_EQ(sim.receivedCommands(), std::vector<std::string>{"SleepMode=30;"});
    // A wait on the lost link fails as well.
    EXPECT_EQ(protocol.waitForPrinter(3, true), 0);
}

TEST_F(ProtocolTest, MailboxCommandRefusedShowsTheGeneralError) {
    // The caption comes from V_GENERAL_ERROR and the text from the numbered lines joined with
    // newlines; reading stops at the first missing number, so i4 after a missing i3 is not shown.
    root.writeHostFile(files.messageResource, "[FW_MSG]\r\nV_GENERAL_ERROR=Write failed\r\nV_GENERAL_ERRORi1=Line one\r\n"
                                              "V_GENERAL_ERRORi2=Line two\r\nV_GENERAL_ERRORi4=Not reached\r\n");
    // 22 is a refusal; three refusals use up the attempts, so the command fails with one error
    // box.
    for (int i = 0; i < 3; ++i) sim.script(Action::rawReply("22,SleepMode,Refused;"));
    EXPECT_EQ(protocol.runMailboxCommand("SleepMode=30"), 0);
    EXPECT_EQ(sim.receivedCommands().size(), 3u);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "Write failed");
    EXPECT_EQ(boxes.shown()[0].text, "Line one\nLine two\n");
    EXPECT_EQ(boxes.shown()[0].icon, platform::ui::MessageBoxIcon::Error);
    EXPECT_TRUE(link.connected()) << "a refusal is an answer";
}

TEST_F(ProtocolTest, MailboxGeneralErrorDefaultsWithoutTexts) {
    // Two refusals followed by an acceptance (21) still succeed on the third attempt, with no box.
    sim.script(Action::rawReply("22,X,No;"));
    sim.script(Action::rawReply("22,X,No;"));
    sim.script(Action::rawReply("21,X,Yes;"));
    EXPECT_EQ(protocol.runMailboxCommand("Collate=On"), 1);
    EXPECT_TRUE(boxes.shown().empty());

    // With no message resource written, the box falls back to fixed texts.
    for (int i = 0; i < 3; ++i) sim.script(Action::rawReply("22,X,No;"));
    EXPECT_EQ(protocol.runMailboxCommand("Collate=On"), 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "ERROR!");
    EXPECT_EQ(boxes.shown()[0].text, "Flash Writing Error");
}

// Records every command; answers each with an acceptance and a ready status.
class RecordingLink final : public DeviceLink {
public:
    // Every exchange parses the same acceptance and ready-status reply into reply_, so polls and
    // waits succeed on the first try.
    int exchange(std::string_view command, int) override {
        sent.emplace_back(command);
        parseReply("20,Ok,Ok;3,Status,Ready;", reply_);
        return 1;
    }
    // A post is recorded but parses no reply.
    int post(std::string_view command, int) override {
        sent.emplace_back(command);
        return 1;
    }
    const ReplyList& replies() const override { return reply_; }
    bool connected() const override { return true; }
    void markLost() override {}
    void drainPending() override {}
    std::vector<std::string> sent;

private:
    ReplyList reply_;
};

TEST(NetworkBuild, EveryCommandStartsWithNet) {
    test::TempMachineRoot root;
    std::filesystem::create_directories(root.host(state::programFolder()));
    printer_sim::SteppedClock clock;
    RecordingLink link;
    NullCanceller canceller;
    platform::ui::ScriptedMessageBoxes boxes;
    CPPL_W3 protocol(networkProfile(), link, {state::sharedStatePath(networkProfile()), ""}, clock, boxes.fn(), canceller);
    protocol.initialisationSequence();
    protocol.pollStatus();
    protocol.waitForPrinter(1, false);
    for (auto command : {JobCommand::CancelJob, JobCommand::MismatchPageAdd, JobCommand::MismatchPageDelete,
                         JobCommand::ContinuePrint, JobCommand::RetryCurrentPage, JobCommand::GoNextPage}) {
        protocol.jobCommand(command);
    }
    protocol.runMailboxCommand("StartFinger=On");
    // Initialisation: announce, version, five queries, one status; then poll, wait, six job
    // commands and the mailbox command.
    ASSERT_EQ(link.sent.size(), 8u + 1u + 1u + 6u + 1u);
    for (const auto& command : link.sent) EXPECT_TRUE(command.starts_with("NET.")) << command;
    EXPECT_EQ(link.sent.front(), "NET.OSVersion=Windows98;");
    EXPECT_EQ(link.sent.back(), "NET.StartFinger=On;");
    EXPECT_EQ(std::count(link.sent.begin(), link.sent.end(), "NET.GoNextPage?"), 1);
}

TEST(NetworkBuild, TheMonitorLinkDoesNothingAndSucceeds) {
    // Every call reports success, but no reply is parsed, so the reply list stays empty.
    NetworkMonitorLink link;
    EXPECT_EQ(link.exchange("NET.Status?", 3), 1);
    EXPECT_EQ(link.replies().count, 0);
    EXPECT_EQ(link.post("NET.OSVersion=Windows98;", 3), 1);
    EXPECT_TRUE(link.connected());
}

TEST(SpoolerCancel, CancelsTheFirstPrintingJobOfTheBuildsPrinter) {
    test::TempMachineRoot root;
    namespace spooler = platform::spooler;
    // Two printers on different drivers; only the one whose driver is the build's product name is
    // searched.
    ASSERT_TRUE(spooler::addLocalPrinter({"Office", "Other Driver", "USB002"}));
    ASSERT_TRUE(spooler::addLocalPrinter({"Duorexa Printer", std::string(usbProfile().productName), "USB001"}));
    auto other = spooler::addJob("Office", "other.pdf", spooler::JOB_STATUS_PRINTING);
    auto spooling = spooler::addJob("Duorexa Printer", "a.pdf", spooler::JOB_STATUS_SPOOLING);
    auto printing = spooler::addJob("Duorexa Printer", "b.pdf", spooler::JOB_STATUS_PRINTING);
    // This job has both the printing and the paused bits set.
    auto next = spooler::addJob("Duorexa Printer", "c.pdf", spooler::JOB_STATUS_PRINTING | spooler::JOB_STATUS_PAUSED);
    ASSERT_TRUE(other && spooling && printing && next);

    SpoolerJobCanceller canceller;
    EXPECT_TRUE(canceller.cancelPrintingJob(usbProfile().productName));
    auto jobs = spooler::enumJobs("Duorexa Printer");
    ASSERT_TRUE(jobs);
    std::vector<std::uint32_t> left;
    for (const auto& job : *jobs) left.push_back(job.jobId);
    // Only the first job with the printing status on the matching printer is removed; the spooling
    // job and the later printing-and-paused job stay, and the other printer's job is untouched.
    EXPECT_EQ(left, (std::vector<std::uint32_t>{*spooling, *next}));
    EXPECT_EQ(spooler::enumJobs("Office")->size(), 1u);

    // A driver name with no printer gives false.
    EXPECT_FALSE(canceller.cancelPrintingJob("No Such Driver"));
}

}  // namespace
}  // namespace kvx::monitor
