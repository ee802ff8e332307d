// Ending dialogs, nested dialogs, message boxes, timers and failures, headless.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/base/trace.h"
#include "ui/ui_fixture.h"

namespace kvx::platform::ui::testing {
namespace {

using Headless = SampleDialogTest;
using std::chrono::milliseconds;

TEST_F(Headless, OkAndCancelEndTheDialogUnlessTheProcedureTakesThem) {
    // Returning true for the Cancel command marks it handled, which stops the default that would
    // end the dialog. OK is left unhandled, so it ends the dialog with IDOK.
    procedure.handler = [](Dialog&, const Message& m) { return m.kind == MessageKind::Command && m.id == IDCANCEL; };
    EXPECT_TRUE(dialog->click(IDCANCEL));
    EXPECT_FALSE(dialog->ended());  // handled, so no default
    EXPECT_TRUE(dialog->click(IDOK));
    EXPECT_TRUE(dialog->ended());
    EXPECT_EQ(dialog->result(), IDOK);
    // Nothing reaches an ended dialog.
    EXPECT_FALSE(dialog->click(kButton));
    EXPECT_FALSE(dialog->type(kName, "x"));
}

TEST_F(Headless, ClosingTheWindowIsCancel) {
    // With no handler set, the procedure handles nothing. Closing sends Close and then a Cancel
    // button click, each once, and the default for Cancel ends the dialog.
    dialog->close();
    EXPECT_TRUE(dialog->ended());
    EXPECT_EQ(dialog->result(), IDCANCEL);
    EXPECT_EQ(procedure.count(MessageKind::Close), 1);
    EXPECT_EQ(procedure.count(MessageKind::Command, IDCANCEL, BN_CLICKED), 1);
}

TEST_F(Headless, SystemMenuCarriesTheProceduresEntries) {
    EXPECT_FALSE(dialog->chooseSystemMenu(0x10));  // not on the menu yet
    dialog->appendSystemMenu(0x10, dialog->loadString(7));
    ASSERT_EQ(dialog->systemMenu().size(), 1u);
    EXPECT_EQ(dialog->systemMenu()[0].text, "字符串");
    // String ids missing from the resources load as an empty string. sampleResources defines only
    // id 7.
    EXPECT_EQ(dialog->loadString(8), "");
    EXPECT_TRUE(dialog->chooseSystemMenu(0x10));
    EXPECT_EQ(procedure.count(MessageKind::SysCommand, 0x10), 1);
    EXPECT_FALSE(dialog->ended());
    // SC_CLOSE is accepted without being appended to the menu. It ends the dialog the way closing
    // the window does, with IDCANCEL.
    EXPECT_TRUE(dialog->chooseSystemMenu(SC_CLOSE));
    EXPECT_TRUE(dialog->ended());
    EXPECT_EQ(dialog->result(), IDCANCEL);
}

TEST_F(Headless, EndingWithAnyResult) {
    procedure.handler = [](Dialog& d, const Message& m) {
        // end can be called from inside the procedure with any value; the handler still returns
        // true.
        if (m.kind == MessageKind::Command && m.id == kButton) d.end(42);
        return true;
    };
    dialog->click(kButton);
    EXPECT_TRUE(dialog->ended());
    EXPECT_EQ(dialog->result(), 42);
}

TEST_F(Headless, NestedModalDialogRunsItsScriptAndReturnsItsResult) {
    int nestedResult = 0;
    DefaultProcedure nested;
    procedure.handler = [&](Dialog& d, const Message& m) {
        // runModal returns only after the scripted nested dialog has ended, and its return value
        // is the nested result.
        if (m.kind == MessageKind::Command && m.id == kButton) nestedResult = d.runModal(kNested, nested);
        return true;
    };
    Dialog* seen = nullptr;
    // The script registered for kNested runs against the nested dialog while it is shown. That
    // dialog's owner is the dialog that called runModal.
    ui.onModal(kNested, [&](Dialog& d) {
        seen = &d;
        EXPECT_EQ(d.owner(), dialog);
        d.click(IDOK);
    });
    dialog->click(kButton);
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(nestedResult, IDOK);
    // Each modal shown is recorded with its template id, caption, control texts and final result,
    // while the outer dialog keeps running.
    ASSERT_EQ(ui.modalsShown().size(), 1u);
    EXPECT_EQ(ui.modalsShown()[0].templateId, kNested);
    EXPECT_EQ(ui.modalsShown()[0].caption, "内层");
    EXPECT_EQ(ui.modalsShown()[0].controls[0].text, "内层文字");
    EXPECT_EQ(ui.modalsShown()[0].result, IDOK);
    EXPECT_FALSE(dialog->ended());
}

TEST_F(Headless, NestedDialogWithoutScriptIsClosedAndMissingTemplatesFail) {
    DefaultProcedure nested;
    int results[2] = {0, 0};
    procedure.handler = [&](Dialog& d, const Message& m) {
        if (m.kind != MessageKind::Command || m.id != kButton) return false;
        results[0] = d.runModal(kNested, nested);
        // Template 999 is not in the resources, so runModal returns -1 and shows nothing. That is
        // why only the kNested run is recorded.
        results[1] = d.runModal(999, nested);
        return true;
    };
    dialog->click(kButton);
    // No script is registered for kNested here, so the headless host closes the nested dialog and
    // it returns IDCANCEL.
    EXPECT_EQ(results[0], IDCANCEL);
    EXPECT_EQ(results[1], -1);
    EXPECT_EQ(ui.modalsShown().size(), 1u);
}

TEST_F(Headless, MessageBoxesAreAnsweredFromTheScriptAndRecorded) {
    std::vector<int> answers;
    procedure.handler = [&](Dialog& d, const Message& m) {
        if (m.kind != MessageKind::Command || m.id != kButton) return false;
        answers.push_back(d.messageBox("继续吗？", "询问", MessageBoxIcon::Question, MessageBoxButtons::YesNo));
        answers.push_back(d.messageBox("完成", "提示"));
        answers.push_back(d.messageBox("重试？", "错误", MessageBoxIcon::Error, MessageBoxButtons::RetryCancel));
        return true;
    };
    // Only the next box is scripted; the first messageBox call uses up the queued answer.
    ui.messageBoxes().answerNext(IDNO);
    dialog->click(kButton);
    // Unscripted boxes take their first button.
    EXPECT_EQ(answers, (std::vector<int>{IDNO, IDOK, IDRETRY}));
    const auto& shown = ui.messageBoxes().shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "继续吗？");
    EXPECT_EQ(shown[0].caption, "询问");
    EXPECT_EQ(shown[0].icon, MessageBoxIcon::Question);
    EXPECT_EQ(shown[0].buttons, MessageBoxButtons::YesNo);
    EXPECT_EQ(shown[1].caption, "提示");
    // A messageBox call given only text and caption defaults to no icon.
    EXPECT_EQ(shown[1].icon, MessageBoxIcon::None);
    EXPECT_EQ(shown[2].buttons, MessageBoxButtons::RetryCancel);
}

TEST_F(Headless, ComponentsHandedAMessageBoxFunctionShowTheirBoxesThroughTheHost) {
    // The returned function sends requests to this host's message-box recorder on behalf of the
    // dialog. Scripted answers and the list of shown boxes are therefore shared with messageBox.
    MessageBoxFn show = messageBoxesOf(ui, dialog);
    ui.messageBoxes().answerNext(IDCANCEL);
    MessageBoxRequest request;
    request.caption = "状态";
    request.text = "卡纸";
    request.buttons = MessageBoxButtons::OkCancel;
    EXPECT_EQ(show(request), IDCANCEL);
    ASSERT_EQ(ui.messageBoxes().shown().size(), 1u);
    EXPECT_EQ(ui.messageBoxes().shown()[0].text, "卡纸");
}

TEST_F(Headless, TimersFireInTimeOrderUntilKilled) {
    std::vector<std::pair<int, long long>> fired;
    procedure.handler = [&](Dialog& d, const Message& m) {
        if (m.kind != MessageKind::Timer) return false;
        fired.emplace_back(m.id, ui.now().count());
        // Timer 2 is killed at its second firing, at 500 ms. At that point fired holds at least 6
        // entries, whichever 500 ms timer came first, while at 250 ms it held only 3.
        if (m.id == 2 && fired.size() >= 4) d.killTimer(2);
        return true;
    };
    dialog->setTimer(1, milliseconds(100));
    dialog->setTimer(2, milliseconds(250));
    ui.advance(milliseconds(99));
    EXPECT_TRUE(fired.empty());
    ui.advance(milliseconds(501));  // to 600
    std::vector<std::pair<int, long long>> expected{{1, 100}, {1, 200}, {2, 250}, {1, 300}, {1, 400},
                                                    {2, 500}, {1, 500}, {1, 600}};
    // Timers due at the same moment may come in either order.
    ASSERT_EQ(fired.size(), expected.size());
    // Sorting by time, then by descending id, always puts the 500 ms pair in the order {2,500}
    // then {1,500}, as in expected.
    std::sort(fired.begin(), fired.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first > b.first; });
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(dialog->timers().count(2), 0u);  // killed at its second firing

    fired.clear();
    // Once both timers are killed, advancing time delivers nothing.
    dialog->killTimer(1);
    ui.advance(milliseconds(1000));
    EXPECT_TRUE(fired.empty());
}

TEST_F(Headless, AnEndedDialogHasNoTimers) {
    dialog->setTimer(1, milliseconds(10));
    // Ending the dialog drops its timers, so no Timer message reaches the procedure afterwards.
    dialog->end(IDOK);
    ui.advance(milliseconds(100));
    EXPECT_EQ(procedure.count(MessageKind::Timer), 0);
    EXPECT_TRUE(dialog->timers().empty());
}

TEST_F(Headless, AFailingProcedureDoesNotUnwindIntoTheHost) {
    std::string traced;
    // setTraceSink returns the sink it replaces. That sink is restored right after the click, so
    // later tests keep the normal trace output.
    TraceSink previous = setTraceSink([&](std::string_view message) { traced += message; });
    procedure.handler = [](Dialog&, const Message& m) -> bool {
        if (m.kind == MessageKind::Command) throw std::runtime_error("broken handler");
        return false;
    };
    // The dialog catches the exception and writes its message to the trace sink.
    EXPECT_NO_THROW(dialog->click(IDOK));
    setTraceSink(previous);
    // The failure counts as handled: the dialog does not end on a half-done command.
    EXPECT_FALSE(dialog->ended());
    EXPECT_NE(traced.find("broken handler"), std::string::npos);
}

TEST_F(Headless, RedrawsAndCaptionChangesReachTheHost) {
    dialog->redraw(kLabel);
    dialog->redraw(kLabel);
    dialog->redraw();
    // Repeated redraws of one control are each counted. A redraw with no id is counted under id 0.
    EXPECT_EQ(ui.redraws(*dialog, kLabel), 2);
    EXPECT_EQ(ui.redraws(*dialog, 0), 1);
    dialog->setCaption("新标题");
    EXPECT_EQ(dialog->caption(), "新标题");
}

TEST(HeadlessOpen, UnknownTemplateOpensNothing) {
    Resources resources = sampleResources();
    HeadlessUi ui(resources);
    DefaultProcedure procedure;
    // An unknown template gives nullptr from open and -1 from runModal, the same failure value
    // that the nested runModal returns.
    EXPECT_EQ(ui.open(12345, procedure), nullptr);
    EXPECT_EQ(ui.runModal(12345, procedure, nullptr), -1);
}

}  // namespace
}  // namespace kvx::platform::ui::testing
