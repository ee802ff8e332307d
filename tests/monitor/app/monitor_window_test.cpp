/*
 * Checks the USB build's status window on the headless desktop. It covers the tray start and the
 * flags the monitor announces, where each status pops up, which buttons it offers, and the command
 * and result each answer sends. It also checks how close, Enter and Escape hide or end the window.
 * Further tests cover a missing printer, a silent or nonsensical printer, a garbage shared file, a
 * missing message file, repeated unchanged statuses, job information, the tray menu, a second
 * copy, a missing display, alert mode, a changed poll period and a parallel port. Statuses come
 * from the simulated printer's reply or from the shared file's message code.
 */
#include <gtest/gtest.h>

#include "monitor/app/monitor_resources.h"
#include "monitor/status_table.h"
#include "monitor_fixture.h"

namespace kvx::monitor {
namespace {

using testing::MonitorTest;
using printer_sim::Action;
namespace ui = platform::ui;
namespace dm = state::drvmsg;

// Screen size and taskbar height the expected placement is computed from; they must match the
// headless desktop.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr int kTaskbar = 40;

class MonitorWindowTest : public MonitorTest {
protected:
    // Sets or clears the spooler section's Printing flag.
    void printing(bool on) { writeShared(state::drvspa::kSection, state::drvspa::kPrinting, on ? "1" : "0"); }
    ui::WindowPlacement placement() { return desktop().placement(window()); }
    bool visible(int id) { return window().isVisible(id); }
};

TEST_F(MonitorWindowTest, StartsInTheTrayAndAnnouncesItself) {
    ASSERT_TRUE(start());
    auto icon = desktop().trayIcon(IDI_TRAY);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->tip, "Duorexa状态监视");
    EXPECT_EQ(window().caption(), "Duorexa状态监视");
    // Starting announces itself: in-use and connected flags, MsgWorking 1, MsgCmd 52, and
    // PortInUse back at 0 after the first poll.
    EXPECT_EQ(winIni("StmInUse"), "1");
    EXPECT_EQ(winIni("Connect"), "1");
    EXPECT_EQ(msg(dm::kMsgWorking), "1");
    EXPECT_EQ(msg(dm::kMsgCmd), "52");
    EXPECT_EQ(msg(dm::kPortInUse), "0");  // the first poll is done
    EXPECT_FALSE(placement().visible);
    // Timer 101 polls every 3000 ms, the period tick() advances by; timer 102 runs every second.
    EXPECT_EQ(window().timers().at(101), std::chrono::milliseconds(3000));
    EXPECT_EQ(window().timers().at(102), std::chrono::milliseconds(1000));
    EXPECT_EQ(procedure().shownCode(), 0);
    EXPECT_EQ(window().text(IDC_STATUS_TITLE), "就绪");
}

TEST_F(MonitorWindowTest, JamWhilePrintingPopsUpBottomRightWithItsButtons) {
    ASSERT_TRUE(start());
    printing(true);
    setStatus({{3019, "Status", "FeedJam"}});
    tick();
    EXPECT_EQ(procedure().shownCode(), 3019);
    ui::WindowPlacement place = placement();
    // Dialog 140 is 260 x 168 dialog units of 宋体 9 pt (6 x 12 pixel base units).
    const int clientWidth = 390, clientHeight = 252;
    // Dialog units become pixels with 6 x 12 base units: 260 x 6 / 4 = 390 wide and 168 x 12 / 8 =
    // 252 high.
    EXPECT_TRUE(place.visible);
    EXPECT_TRUE(place.topmost);
    // The right edge is flush with the screen; the bottom sits above the taskbar and 30 more
    // pixels.
    EXPECT_EQ(place.x, kScreenWidth - clientWidth);
    EXPECT_EQ(place.y, kScreenHeight - clientHeight - kTaskbar - 30);
    EXPECT_EQ(window().text(IDC_STATUS_TITLE), "进纸卡纸");
    EXPECT_EQ(window().text(IDC_STATUS_TEXT), "进纸时发生卡纸。\n请取出卡住的纸张，然后按“继续打印”重新打印此页。\n");
    EXPECT_EQ(window().image(IDC_PICTURE), IDB_ERROR);
    // A jam offers continue and cancel, while the retry and close buttons stay hidden.
    EXPECT_TRUE(visible(IDC_CONTINUE));
    EXPECT_FALSE(visible(IDC_CONTINUE_RETRY));
    EXPECT_TRUE(visible(IDC_CANCEL_JOB));
    EXPECT_FALSE(visible(IDC_CLOSE));

    // The same jam on the next polls does not pop the window up again once closed.
    desktop().showWindow(window(), false);
    // Hidden by hand, the window stays hidden while the same jam is polled again.
    tick();
    EXPECT_FALSE(placement().visible);
}

// One button answer: the status code, whether it comes from the spooler's message code or from the
// printer's reply, whether the spooler is still sending, the button pressed, the job command
// expected on the wire, and the Result written to the shared file.
struct AnswerCase {
    const char* name;
    int code;
    bool fromSpooler;  // msgCode rather than the printer's reply
    bool sending;
    int button;
    const char* command;  // "" for none
    const char* result;
};

class MonitorAnswerTest : public MonitorWindowTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(MonitorAnswerTest, ButtonSendsItsCommandAndWritesItsResult) {
    const AnswerCase& c = GetParam();
    ASSERT_TRUE(start());
    printing(true);
    // MsgRun 1 marks an answer as awaited; the click must clear it to 0.
    writeShared(dm::kSection, dm::kMsgRun, "1");
    if (c.fromSpooler) {
        writeShared(dm::kSection, dm::kMsgCode, std::to_string(c.code));
    } else {
        setStatus({{c.code, "Status", "x"}});
    }
    if (c.sending) writeShared(dm::kSection, dm::kMsgSending, "1");
    tick();
    ASSERT_EQ(procedure().shownCode(), c.code);
    newCommands();
    // The printer reports printing before the click, so the message code written afterwards reads
    // 1001.
    setStatus({{1001, "Status", "Printing"}});
    ASSERT_TRUE(window().click(c.button)) << "button not visible";
    std::vector<std::string> sent = newCommands();
    const std::vector<std::string> jobCommands{"MismatchPageAdd?", "MismatchPageDelete?", "ContinuePrint?",
                                                "RetryCurrentPage?", "CancelJob?"};
    // Exactly the expected job command is sent, and none of the others.
    for (const auto& command : jobCommands) {
        EXPECT_EQ(received(sent, command), command == c.command) << command;
    }
    EXPECT_EQ(msg(dm::kMsgResult), c.result);
    EXPECT_EQ(msg(dm::kMsgRun), "0");
    EXPECT_EQ(msg(dm::kMsgCode), "1001");
}

// Two answers send no command: continue on memory full writes Result 2, and cancelling while the
// spooler is sending writes 4.
INSTANTIATE_TEST_SUITE_P(
    Answers, MonitorAnswerTest,
    ::testing::Values(AnswerCase{"MismatchContinue", 2008, true, false, IDC_CONTINUE, "MismatchPageAdd?", "1"},
                      AnswerCase{"MismatchCancel", 2008, true, false, IDC_CANCEL_JOB, "MismatchPageDelete?", "8"},
                      AnswerCase{"NonGenuineContinue", 3076, true, false, IDC_CONTINUE, "ContinuePrint?", "1"},
                      AnswerCase{"CassetteEmptyRetry", 3078, false, false, IDC_CONTINUE_RETRY, "RetryCurrentPage?", "0"},
                      AnswerCase{"FeedJamRetry", 3019, false, false, IDC_CONTINUE, "RetryCurrentPage?", "0"},
                      AnswerCase{"FeedJamCancel", 3019, false, false, IDC_CANCEL_JOB, "CancelJob?", "68"},
                      AnswerCase{"MemoryFullContinue", 6338, true, false, IDC_CONTINUE_RETRY, "", "2"},
                      AnswerCase{"CancelWhileSending", 3038, true, true, IDC_CANCEL_JOB, "", "4"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorWindowTest, ContinueOnTonerOutSendsNothing) {
    // 3009 has no continue button, so the handler is reached as a command.
    ASSERT_TRUE(start());
    printing(true);
    setStatus({{3009, "Status", "TonerOut"}});
    tick();
    ASSERT_EQ(procedure().shownCode(), 3009);
    newCommands();
    window().send(ui::Message::command(IDC_CONTINUE, ui::BN_CLICKED));
    std::vector<std::string> sent = newCommands();
    // Only status polls go out, and Result is 0.
    EXPECT_TRUE(std::all_of(sent.begin(), sent.end(), [](const std::string& c) { return c == "Status?"; }));
    EXPECT_EQ(msg(dm::kMsgResult), "0");
}

TEST_F(MonitorWindowTest, ClosingAfterAnAnswerKeepsTheAnswer) {
    ASSERT_TRUE(start());
    printing(true);
    writeShared(dm::kSection, dm::kMsgCode, "2008");
    tick();
    ASSERT_TRUE(window().click(IDC_CONTINUE));
    EXPECT_EQ(msg(dm::kMsgResult), "1");
    // Closing after an answer keeps Result 1, hides the window and clears MsgWorking, but the
    // window does not end.
    window().close();
    EXPECT_EQ(msg(dm::kMsgResult), "1");
    EXPECT_EQ(msg(dm::kMsgWorking), "0");
    EXPECT_FALSE(placement().visible);
    EXPECT_FALSE(window().ended());
}

TEST_F(MonitorWindowTest, ClosingWithoutAnswerWritesZero) {
    ASSERT_TRUE(start());
    printing(true);
    // A stale Result of 68 is overwritten with 0 when the window is closed unanswered.
    writeShared(dm::kSection, dm::kMsgResult, "68");
    writeShared(dm::kSection, dm::kMsgRun, "1");
    setStatus({{3004, "Status", "CoverOpen"}});
    tick();
    ASSERT_TRUE(window().click(IDC_CLOSE));
    EXPECT_EQ(msg(dm::kMsgResult), "0");
    EXPECT_EQ(msg(dm::kMsgRun), "0");
}

TEST_F(MonitorWindowTest, EscapeOnMismatchDeletesThePageAndEndsTheWindow) {
    ASSERT_TRUE(start());
    printing(true);
    writeShared(dm::kSection, dm::kMsgCode, "3026");
    tick();
    newCommands();
    // Escape on 3026 sends the page-delete command, writes Result 8 and ends the window.
    window().send(ui::Message::command(ui::IDCANCEL, ui::BN_CLICKED));
    EXPECT_TRUE(received(newCommands(), "MismatchPageDelete?"));
    EXPECT_EQ(msg(dm::kMsgResult), "8");
    EXPECT_TRUE(window().ended());
}

TEST_F(MonitorWindowTest, EnterClosesLikeTheCloseBoxAndEndsTheWindow) {
    writeShared(state::drvdrv::kSection, state::drvdrv::kTonerLow, "2");
    setStatus({{2006, "Status", "TonerLow"}});
    ASSERT_TRUE(start());
    ASSERT_EQ(procedure().shownCode(), 2006);
    writeShared(dm::kSection, dm::kMsgRun, "1");
    // Enter acts like the close box: Result 0, Run and Working cleared, today's toner notice
    // marked seen, and the window hidden and ended.
    window().send(ui::Message::command(ui::IDOK, ui::BN_CLICKED));
    EXPECT_EQ(msg(dm::kMsgResult), "0");
    EXPECT_EQ(msg(dm::kMsgRun), "0");
    EXPECT_EQ(msg(dm::kMsgWorking), "0");
    EXPECT_EQ(shared(state::drvset::kSection, state::drvset::kTonerLow), "1");
    EXPECT_FALSE(placement().visible);
    EXPECT_TRUE(window().ended());
}

TEST_F(MonitorWindowTest, NoPrinterShowsCommunicationErrorUnlessSwitchedOff) {
    sim.detachUsb();
    ASSERT_TRUE(start("RAD520ER_PSM.EXE CMD"));  // without a printer every mode is the window
    EXPECT_EQ(monitor().mode(), MonitorMode::Normal);
    // Without a printer Connect is 0 and 5001 pops up with the error picture.
    EXPECT_EQ(winIni("Connect"), "0");
    EXPECT_EQ(procedure().shownCode(), 5001);
    EXPECT_TRUE(placement().visible);
    EXPECT_EQ(window().image(IDC_PICTURE), IDB_ERROR);

    // Switched off: ready instead, and no pop-up.
    desktop().showWindow(window(), false);
    // CommErr 0 turns the communication error into ready (1) without a pop-up; while printing the
    // same state shows 1001.
    writeShared(state::drvdrv::kSection, state::drvdrv::kCommErr, "0");
    tick();
    EXPECT_EQ(procedure().shownCode(), 1);
    EXPECT_FALSE(placement().visible);
    printing(true);
    tick();
    EXPECT_EQ(procedure().shownCode(), 1001);

    // The printer comes back: found again by the next poll.
    ASSERT_TRUE(sim.attachUsb("duorexa", {testing::kFullId}));
    printing(false);
    tick();
    EXPECT_EQ(procedure().shownCode(), 0);
}

TEST_F(MonitorWindowTest, PrinterGoingSilentMidUpdateIsACommunicationError) {
    ASSERT_TRUE(start());
    // A printer that stops answering during a poll gives 5001, and PortInUse is still released to
    // 0.
    sim.script(Action::silence());
    tick();
    EXPECT_EQ(procedure().shownCode(), 5001);
    EXPECT_TRUE(placement().visible);
    EXPECT_EQ(msg(dm::kPortInUse), "0");
}

TEST_F(MonitorWindowTest, NonsenseRepliesAreShownAsTheUnknownStatus) {
    ASSERT_TRUE(start());
    sim.script(Action::rawReply("\x01\xff garbage without any structure"));
    tick();
    // Whatever the reply held, the row shown is one of the table's.
    const std::size_t row = statusRowIndex(procedure().shownCode());
    EXPECT_LT(row, kStatusRowCount);
    EXPECT_FALSE(window().ended());
    sim.script(Action::rawReply("7777,Status,What;"));
    tick();
    // A code outside the table picks no entry: the previous row stays.
    EXPECT_EQ(statusRowIndex(procedure().shownCode()), row);
    // A proper ready reply afterwards is shown normally.
    setStatus({{0, "Status", "Ready"}});
    tick();
    EXPECT_EQ(procedure().shownCode(), 0);
}

TEST_F(MonitorWindowTest, GarbageSharedStateFileReadsAsDefaults) {
    std::string garbage;
    // Fills 4096 bytes with (i * 7919) % 256, so i = 1 gives 239; the text is no valid settings
    // file.
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 256);
    root.writeHostFile(state::sharedStatePath(usbProfile()), garbage);
    ASSERT_TRUE(start());
    EXPECT_EQ(procedure().shownCode(), 0);
    tick();
    EXPECT_EQ(procedure().shownCode(), 0);
    // Job values missing from the file give 600x600 dpi.
    EXPECT_EQ(window().text(IDC_QUALITY), "600x600 dpi");
    // Its own writes still land as whole values another process can read.
    EXPECT_EQ(msg(dm::kMsgWorking), "1");
    EXPECT_EQ(msg(dm::kPortInUse), "0");
}

TEST_F(MonitorWindowTest, MissingMessageFileGivesEmptyTexts) {
    std::filesystem::remove(root.host(state::messageResourcePath(usbProfile(), platform::kEnvironmentX86)));
    ASSERT_TRUE(start());
    printing(true);
    setStatus({{3019, "Status", "FeedJam"}});
    tick();
    EXPECT_EQ(procedure().shownCode(), 3019);
    // Without the message file the title and text are empty, but the window still pops up.
    EXPECT_EQ(window().text(IDC_STATUS_TITLE), "");
    EXPECT_EQ(window().text(IDC_STATUS_TEXT), "");
    EXPECT_TRUE(placement().visible);
}

TEST_F(MonitorWindowTest, UnchangedReadyHidesTheWindowAndWritesTheReadyLine) {
    std::filesystem::remove(root.host(state::messageResourcePath(usbProfile(), platform::kEnvironmentX86)));
    setStatus({{1, "Status", "Ready"}});
    ASSERT_TRUE(start());
    desktop().showWindow(window(), true);
    tick();
    EXPECT_FALSE(placement().visible);
    // With ready unchanged the window hides and the monitor writes the ready line back into the
    // message file removed before start.
    EXPECT_EQ(platform::profile::readText(state::messageResourcePath(usbProfile(), platform::kEnvironmentX86), "FW_MSG",
                                          "V_READYi1", "", 64),
              "打印机就绪");
}

TEST_F(MonitorWindowTest, ClosingTwiceWhilePrintingSkipsTenUnchangedRedraws) {
    const std::string messages = state::messageResourcePath(usbProfile(), platform::kEnvironmentX86);
    printing(true);
    setStatus({{1001, "Status", "Printing"}});
    ASSERT_TRUE(start());
    tick();
    ASSERT_EQ(window().text(IDC_STATUS_TITLE), "正在打印");
    // Unchanged while printing, the message is shown again at every poll ...
    platform::profile::writeText(messages, "FW_MSG", "V_PRINTING", "A");
    tick();
    EXPECT_EQ(window().text(IDC_STATUS_TITLE), "A");
    // ... until the operator has closed the window twice: then nine polls keep what is shown
    // and the tenth shows it again.
    window().close();
    // The second close turns on the skip: polls 1 to 9 keep "A" and poll 10 shows "B".
    window().close();
    platform::profile::writeText(messages, "FW_MSG", "V_PRINTING", "B");
    for (int poll = 1; poll <= 9; ++poll) {
        tick();
        EXPECT_EQ(window().text(IDC_STATUS_TITLE), "A") << "poll " << poll;
    }
    tick();
    EXPECT_EQ(window().text(IDC_STATUS_TITLE), "B");
}

TEST_F(MonitorWindowTest, JobInformationIsShown) {
    namespace ji = state::jobinfo;
    // X resolution 1 with Y 600 shows as 1200x600 dpi; paper size 14 shows A6 and paper type 1
    // shows Thick.
    writeShared(ji::kSection, ji::kXResolution, "1");
    writeShared(ji::kSection, ji::kYResolution, "600");
    writeShared(ji::kSection, ji::kCopies, "3");
    writeShared(ji::kSection, ji::kCollate, "1");
    writeShared(ji::kSection, ji::kPaperSize, "14");
    writeShared(ji::kSection, ji::kPaperType, "1");
    ASSERT_TRUE(start());
    tick();
    EXPECT_EQ(window().text(IDC_QUALITY), "1200x600 dpi");
    EXPECT_EQ(window().text(IDC_COPIES), "3");
    EXPECT_TRUE(visible(IDC_COLLATED));
    EXPECT_EQ(window().text(IDC_PAPER_SIZE), "A6");
    EXPECT_EQ(window().text(IDC_PAPER_SOURCE), "自动");
    EXPECT_EQ(window().text(IDC_PAPER_TYPE), "Thick");
}

TEST_F(MonitorWindowTest, TrayOpensTheWindowAndItsMenuEndsTheProgram) {
    ASSERT_TRUE(start());
    // A left double click opens the window; a right click opens the tray menu, whose answer is set
    // beforehand with answerMenu.
    ASSERT_TRUE(desktop().clickTray(IDI_TRAY, ui::WM_LBUTTONDBLCLK));
    EXPECT_TRUE(placement().visible);
    desktop().showWindow(window(), false);
    desktop().answerMenu(ID_TRAY_OPEN);
    ASSERT_TRUE(desktop().clickTray(IDI_TRAY, ui::WM_RBUTTONUP));
    EXPECT_TRUE(placement().visible);
    desktop().answerMenu(ID_TRAY_EXIT);
    ASSERT_TRUE(desktop().clickTray(IDI_TRAY, ui::WM_RBUTTONUP));
    // Exit from the menu posts quit, removes the icon and stops all timers; finishing then clears
    // StmInUse and PgmCode.
    EXPECT_EQ(desktop().menusShown(), (std::vector<int>{IDR_TRAY_MENU, IDR_TRAY_MENU}));
    EXPECT_TRUE(desktop().quitPosted());
    EXPECT_FALSE(desktop().trayIcon(IDI_TRAY).has_value());
    EXPECT_TRUE(window().timers().empty());
    monitor().finish();
    EXPECT_EQ(winIni("StmInUse"), "0");
    EXPECT_EQ(winIni("PgmCode"), "0");
}

TEST_F(MonitorWindowTest, SecondMonitorEndsSilently) {
    ASSERT_TRUE(start());
    StatusMonitor& first = monitor();
    // A start while the first monitor runs ends at once as a second instance, and finishing it
    // leaves the first one's flag and window alone.
    EXPECT_FALSE(start());
    EXPECT_TRUE(monitor().secondInstance());
    monitor().finish();
    // The first one's flags and window are untouched.
    EXPECT_EQ(winIni("StmInUse"), "1");
    EXPECT_FALSE(first.dialog()->ended());
}

TEST_F(MonitorWindowTest, WithoutADisplayOnlyTheModesWithoutAWindowRun) {
    // The flag applies to the next start only; refresh mode needs no window, so it runs.
    windowsSeen = false;
    EXPECT_FALSE(start("RAD520ER_PSM.EXE DRV"));
    EXPECT_EQ(monitor().mode(), MonitorMode::Refresh);
    EXPECT_FALSE(monitor().endedWithoutDisplay());
    monitor().finish();

    sim.detachUsb();
    // Without a printer the mode becomes the window, which cannot run without a display: there is
    // no dialog, and finishing clears StmInUse.
    EXPECT_FALSE(start("RAD520ER_PSM.EXE DRV"));  // without a printer the mode becomes the window
    EXPECT_TRUE(monitor().endedWithoutDisplay());
    EXPECT_EQ(monitor().dialog(), nullptr);
    monitor().finish();
    EXPECT_EQ(winIni("StmInUse"), "0");
    // The monitor started later on a display is not taken for a second copy.
    windowsSeen = true;
    // The later start with a display runs as the only copy.
    EXPECT_TRUE(start());
    EXPECT_FALSE(monitor().secondInstance());
}

TEST_F(MonitorWindowTest, AlertModeEndsOnceThePrinterIsReady) {
    setStatus({{3004, "Status", "CoverOpen"}});
    // Alert mode shows the current status at once and ends, with its timers stopped, when a poll
    // reads ready.
    ASSERT_TRUE(start("RAD520ER_PSM.EXE ALE"));
    EXPECT_EQ(monitor().mode(), MonitorMode::Alert);
    EXPECT_TRUE(placement().visible);
    EXPECT_EQ(procedure().shownCode(), 3004);
    tick();
    EXPECT_FALSE(window().ended());
    setStatus({{1, "Status", "Ready"}});
    tick();
    EXPECT_TRUE(window().ended());
    EXPECT_TRUE(window().timers().empty());
}

TEST_F(MonitorWindowTest, MonitorTimeChangeRestartsTheTimerAtThreeSeconds) {
    ASSERT_TRUE(start());
    // Monitor time 10 in the driver section still leaves timer 101 at 3000 ms, and the next tick
    // polls.
    writeShared(state::drvdrv::kSection, state::drvdrv::kMonitorTime, "10");
    tick();
    EXPECT_EQ(window().timers().at(101), std::chrono::milliseconds(3000));
    const std::size_t before = sim.receivedCommands().size();
    tick();
    EXPECT_GT(sim.receivedCommands().size(), before);
}

TEST_F(MonitorWindowTest, ParallelPortShowsDifferentDevice) {
    // A ZPort naming a parallel port shows 5003, leaves Connect at 0 and sends no command.
    writeShared(state::drvspa::kSection, state::drvspa::kZPort, "LPT1:");
    ASSERT_TRUE(start());
    EXPECT_EQ(winIni("Connect"), "0");
    EXPECT_EQ(procedure().shownCode(), 5003);
    EXPECT_TRUE(sim.receivedCommands().empty());
}

}  // namespace
}  // namespace kvx::monitor
