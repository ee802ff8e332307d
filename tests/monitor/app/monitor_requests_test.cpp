/*
 * Checks how the USB monitor serves requests and how the network build avoids them. Numbered
 * commands in the shared file's command section are sent in mailbox mode, with MaxCount, Result
 * and Run keys. Request flags in the monitor's settings section are served by the polling timer in
 * a fixed order and then cleared. The mode comes from the command line. The network build ends
 * every request mode at once and only shows the spooler path's codes. Each test reads what the
 * simulated printer received and what the monitor wrote back.
 */
#include <gtest/gtest.h>

#include "monitor/app/mailbox.h"
#include "monitor_fixture.h"

namespace kvx::monitor {
namespace {

using testing::MonitorTest;
using printer_sim::Action;
namespace dc = state::drvcmd;
namespace dm = state::drvmsg;

class MonitorRequestsTest : public MonitorTest {
protected:
    // Writes MaxCount, by default the number of commands, then the commands under keys numbered
    // from 1; a given maxCount may differ from the list to test a count that disagrees with it.
    void mailbox(std::vector<std::string> commands, std::optional<std::string> maxCount = std::nullopt) {
        writeShared(dc::kSection, dc::kMaxCount, maxCount.value_or(std::to_string(commands.size())));
        for (std::size_t i = 0; i < commands.size(); ++i) writeShared(dc::kSection, dc::cmdKey(int(i) + 1), commands[i]);
    }
    // Drops the status polls so only the commands the requests caused remain.
    std::vector<std::string> sentExceptPolls() {
        std::vector<std::string> sent;
        for (auto& command : newCommands()) {
            if (command != "Status?") sent.push_back(command);
        }
        return sent;
    }
    // Counts the message boxes shown on the current desktop so far.
    std::size_t boxes() { return desktop().ui().messageBoxes().shown().size(); }
};

TEST_F(MonitorRequestsTest, MailboxModeWithTheSecondCommandRefused) {
    mailbox({"SleepMode=15", "TEST.Fan", "FeedOffset=-3"});
    // The first command is taken; the second is refused three times; the third is taken.
    sim.script(Action::answer());
    // The first scripted answer takes SleepMode; the three refusals all fall on TEST.Fan, which is
    // sent three times and then given up before FeedOffset is sent.
    for (int i = 0; i < 3; ++i) sim.script(Action::rawReply("0,Status,Refused;"));
    // Mailbox mode runs without a window, so start returns false.
    EXPECT_FALSE(start("RAD520ER_PSM.EXE cmd"));
    EXPECT_EQ(monitor().mode(), MonitorMode::Mailbox);
    EXPECT_EQ(sentExceptPolls(), (std::vector<std::string>{"SleepMode=15;", "TEST.Fan;", "TEST.Fan;", "TEST.Fan;",
                                                            "FeedOffset=-3;"}));
    // The refused command brings one error box, Result 1 and Run cleared to 0.
    ASSERT_EQ(boxes(), 1u);
    EXPECT_EQ(desktop().ui().messageBoxes().shown()[0].caption, "错误！");
    EXPECT_EQ(shared(dc::kSection, dc::kResult), "1");
    EXPECT_EQ(shared(dc::kSection, dc::kRun), "0");
    monitor().finish();
    // Finishing clears the in-use flag in the settings section.
    EXPECT_EQ(winIni("StmInUse"), "0");
}

TEST_F(MonitorRequestsTest, MailboxEdgeCases) {
    // Per case: the commands written, the MaxCount override (an empty one means no MaxCount key,
    // with only Cmd1 written), the commands expected on the wire with their appended semicolon,
    // and the Result expected. An empty command is skipped and gives Result 1 unless it is the
    // last one. A count past the written keys sends the missing key's value 0. Only ten commands
    // are sent when MaxCount says 12.
    struct Case {
        const char* name;
        std::vector<std::string> commands;
        std::optional<std::string> maxCount;
        std::vector<std::string> sent;
        const char* result;
    } cases[] = {
        {"nothing", {}, std::nullopt, {}, "0"},
        {"missing MaxCount", {"SleepMode=15"}, "", {}, "0"},
        {"empty command", {"", "SleepMode=30"}, std::nullopt, {"SleepMode=30;"}, "1"},
        {"empty last command", {"SleepMode=30", ""}, std::nullopt, {"SleepMode=30;"}, "0"},
        // The printer does not take "0;" (no reply: the link counts as lost after it).
        {"missing key reads 0", {"SleepMode=30"}, "2", {"SleepMode=30;", "0;"}, "0"},
        {"more than ten", {"A=1", "A=2", "A=3", "A=4", "A=5", "A=6", "A=7", "A=8", "A=9", "A=10", "A=11"}, "12",
         {"A=1;", "A=2;", "A=3;", "A=4;", "A=5;", "A=6;", "A=7;", "A=8;", "A=9;", "A=10;"}, "1"},
    };
    // One monitor serves all cases; each case removes the shared file and calls workOffMailbox
    // directly with the monitor's protocol.
    ASSERT_TRUE(start());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(root.host(state::sharedStatePath(usbProfile())));
        if (c.maxCount && c.maxCount->empty()) {
            writeShared(dc::kSection, "Cmd1", c.commands[0]);
        } else {
            mailbox(c.commands, c.maxCount);
        }
        // Requires the link to find the printer before each case, then drops the traffic seen so
        // far.
        ASSERT_EQ(link.find(0), 1);
        newCommands();
        // workOffMailbox returns the same number it writes as Result.
        EXPECT_EQ(workOffMailbox(state::sharedStatePath(usbProfile()), monitor().protocol()), std::stoi(c.result));
        EXPECT_EQ(sentExceptPolls(), c.sent);
        EXPECT_EQ(shared(dc::kSection, dc::kResult), c.result);
        EXPECT_EQ(shared(dc::kSection, dc::kRun), "0");
    }
}

TEST_F(MonitorRequestsTest, RequestFlagsRunInOrderAndAreCleared) {
    ASSERT_TRUE(start());
    mailbox({"SleepMode=60"});
    const std::string section(usbProfile().monitorSection);
    // All three flags are raised at once, and a single tick must serve them in order and clear
    // each.
    for (auto flag : {"DrvInit", "DrvCmd", "DrvDrv"}) platform::profile::writeWinIniText(section, flag, "1");
    newCommands();
    tick();
    std::vector<std::string> sent = sentExceptPolls();
    auto at = [&](std::string_view command) {
        return std::find(sent.begin(), sent.end(), command) - sent.begin();
    };
    // The initialisation's OS version command was sent and comes before the mailbox command.
    ASSERT_LT(at("OSVersion=Windows98;"), static_cast<std::ptrdiff_t>(sent.size()));
    EXPECT_LT(at("OSVersion=Windows98;"), at("SleepMode=60;"));
    // The refresh sequence asks for the version again after the mailbox.
    auto lastVersion = std::find(sent.rbegin(), sent.rend(), "Version?");
    // The search runs from the end, so the version request found is the last one; rend() minus it
    // minus 1 turns the reverse iterator into a forward index.
    ASSERT_NE(lastVersion, sent.rend());
    EXPECT_GT(sent.rend() - lastVersion - 1, at("SleepMode=60;"));
    for (auto flag : {"DrvInit", "DrvCmd", "DrvDrv"}) EXPECT_EQ(winIni(flag), "0") << flag;
}

TEST_F(MonitorRequestsTest, FlagsWaitWhileTheSpoolerPathSends) {
    ASSERT_TRUE(start());
    // While the spooler path is sending, a tick sends nothing, not even the status poll, leaves
    // DrvCmd raised and shows the spooler's code.
    writeShared(dm::kSection, dm::kMsgSending, "1");
    writeShared(dm::kSection, dm::kMsgCode, "1001");
    platform::profile::writeWinIniText(usbProfile().monitorSection, "DrvCmd", "1");
    newCommands();
    tick();
    EXPECT_TRUE(newCommands().empty());  // not even a poll
    EXPECT_EQ(winIni("DrvCmd"), "1");
    EXPECT_EQ(procedure().shownCode(), 1001);
}

TEST_F(MonitorRequestsTest, InitialisationModeIgnoresCase) {
    // The mode letters in lower case still select initialisation, which needs no window.
    EXPECT_FALSE(start("RAD520ER_PSM.EXE ini"));
    EXPECT_EQ(monitor().mode(), MonitorMode::Initialise);
    std::vector<std::string> sent = newCommands();
    EXPECT_EQ(sent.front(), "OSVersion=Windows98;");
    EXPECT_TRUE(received(sent, "Features?"));
    // The firmware version read from the simulated printer is stored in the DRVGET section.
    EXPECT_EQ(shared("DRVGET", "FWVersion"), "1.00");
}

TEST_F(MonitorRequestsTest, ModeIsTheThreeLettersAfterTheLastBlank) {
    struct Case {
        const char* line;
        MonitorMode mode;
    } cases[] = {{"RAD520ER_PSM.EXE", MonitorMode::Normal},        {"x STM", MonitorMode::Normal},
                 {"x ALE", MonitorMode::Alert},                    {" ini", MonitorMode::Initialise},
                 {"x CmD", MonitorMode::Mailbox},                  {"x drv", MonitorMode::Refresh},
                 {"x JBG", MonitorMode::Nothing},                  {"x INI ALE", MonitorMode::Alert},
                 {"x initialise", MonitorMode::Initialise},        {"x IN", MonitorMode::Normal},
                 {"x ", MonitorMode::Normal}};
    // Only the three letters after the last blank count, in any case: "INI ALE" is Alert,
    // "initialise" reads as INI, while "IN", nothing, or "STM" give Normal.
    for (const auto& c : cases) EXPECT_EQ(modeFromCommandLine(c.line), c.mode) << c.line;
}

TEST_F(MonitorRequestsTest, NetworkBuildEndsRequestModesAtOnce) {
    // The three request modes and JBG make the network build return false at once: the printer
    // gets nothing and Run is never written.
    for (const char* line : {"DAD520UDE_RAD.EXE INI", "DAD520UDE_RAD.EXE CMD", "DAD520UDE_RAD.EXE DRV", "x JBG"}) {
        SCOPED_TRACE(line);
        mailbox({"SleepMode=15"});
        EXPECT_FALSE(start(line, networkProfile()));
        EXPECT_TRUE(sim.receivedCommands().empty());
        EXPECT_EQ(shared(dc::kSection, dc::kRun), "<missing>");
        monitor().finish();
    }
}

TEST_F(MonitorRequestsTest, NetworkBuildShowsTheSpoolerPathsCode) {
    // Connect 0 in the network build's section makes it show 5001 at start.
    platform::profile::writeWinIniText(networkProfile().monitorSection, "Connect", "0");
    ASSERT_TRUE(start("DAD520UDE_RAD.EXE", networkProfile()));
    EXPECT_EQ(window().caption(), "Duorexa Net状态监视");
    EXPECT_EQ(procedure().shownCode(), 5001);
    platform::profile::writeWinIniText(networkProfile().monitorSection, "Connect", "1");
    // A spooler code of 0 is shown and then rewritten to 1 in the shared file.
    writeShared(dm::kSection, dm::kMsgCode, "0");
    tick();
    EXPECT_EQ(procedure().shownCode(), 0);
    EXPECT_EQ(msg(dm::kMsgCode), "1");
    writeShared(dm::kSection, dm::kMsgCode, "4");
    tick();
    EXPECT_EQ(procedure().shownCode(), 4);
    // Code 4 also cancels the printing job once, through the canceller under the profile's driver
    // name.
    EXPECT_EQ(canceller.calls, std::vector<std::string>{"Duorexa Net"});
    // The network build never talks to the USB printer and leaves the request flags alone.
    platform::profile::writeWinIniText(networkProfile().monitorSection, "DrvCmd", "1");
    tick();
    EXPECT_TRUE(sim.receivedCommands().empty());
    EXPECT_EQ(winIni("DrvCmd"), "1");
    // The network build never writes StmInUse.
    EXPECT_EQ(winIni("StmInUse"), "<missing>");
}

TEST_F(MonitorRequestsTest, NetworkBuildWarnErrSkipsToTheNextPage) {
    // useBuild points shared() and writeShared() at the network build's file before any start.
    useBuild(networkProfile());
    platform::profile::writeWinIniText(networkProfile().monitorSection, "Connect", "1");
    // With WarnErr switched off the spooler's 2010 is passed over: while printing the code shown
    // is 1001 and the window stays hidden.
    writeShared(state::drvdrv::kSection, state::drvdrv::kWarnErr, "0");
    writeShared(state::drvspa::kSection, state::drvspa::kPrinting, "1");
    writeShared(dm::kSection, dm::kMsgCode, "2010");
    ASSERT_TRUE(start("DAD520UDE_RAD.EXE", networkProfile()));
    EXPECT_EQ(procedure().shownCode(), 1001);
    EXPECT_FALSE(desktop().placement(window()).visible);
}

}  // namespace
}  // namespace kvx::monitor
