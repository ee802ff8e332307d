// Property sheets in wizard mode: which buttons move the wizard, where the page's answer
// sends it, pages that refuse their activation, Finish that a page holds back, and a
// Cancel that a page disabled or hid.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/ui/property_sheet.h"
#include "ui/ui_fixture.h"

namespace kvx::platform::ui::testing {
namespace {

// A wizard page: offers `buttons` when activated, answers each notification from `answers`
// (0 when absent) and records what it hears.
class WizardPage final : public DialogProcedure {
public:
    WizardPage(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    unsigned buttons = PSWIZB_BACK | PSWIZB_NEXT;
    std::map<int, std::intptr_t> answers;

    bool onMessage(Dialog& dialog, const Message& message) override {
        if (message.kind != MessageKind::PageNotify) return false;
        log_.push_back(name_ + ":" + codeName(message.code));
        // Buttons are pushed to the sheet only on PSN_SETACTIVE, so a change to `buttons` after a
        // page is active takes effect only when that page is activated again.
        if (message.code == PSN_SETACTIVE && dialog.sheet()) dialog.sheet()->setWizardButtons(buttons);
        // A code with no entry in `answers` leaves the notify result untouched, while a present
        // entry is set even when it is 0.
        if (auto answer = answers.find(message.code); answer != answers.end()) dialog.setNotifyResult(answer->second);
        return true;
    }

private:
    static std::string codeName(int code) {
        switch (code) {
            case PSN_SETACTIVE: return "set";
            case PSN_KILLACTIVE: return "kill";
            case PSN_WIZBACK: return "back";
            case PSN_WIZNEXT: return "next";
            case PSN_WIZFINISH: return "finish";
            case PSN_RESET: return "reset";
            // Codes not named above are logged by their number, so an unexpected notification
            // still shows up in a log comparison.
            default: return std::to_string(code);
        }
    }
    std::string name_;
    std::vector<std::string>& log_;
};

// Three pages on distinct templates, so that an answer can name a page by its template.
Resources wizardResources() {
    // Starts from the sample resources and adds templates 401, 402 and 403, each holding one push
    // button.
    Resources resources = sampleResources();
    for (int id : {401, 402, 403}) {
        DialogTemplate page;
        page.id = id;
        page.font = {"宋体", 9};
        page.width = 100;
        page.height = 60;
        page.controls = {make(kButton, ControlKind::PushButton, "按钮")};
        resources.addDialog(page);
    }
    return resources;
}

class WizardSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        sheet.setWizardMode(true);
        sheet.addDialogPage(401, "一", first, 0);
        sheet.addDialogPage(402, "二", second, 0);
        sheet.addDialogPage(403, "三", third, 0);
        // Adding a page sends it nothing, since every log starts with "1:set" from open(), so
        // buttons set here still reach page 1's first activation.
        first.buttons = PSWIZB_NEXT;
        third.buttons = PSWIZB_BACK | PSWIZB_FINISH;
    }
    // Members initialize in declaration order: `ui` needs `resources`, `sheet` needs `ui`, and the
    // pages bind to `log`, so this order must be kept.
    Resources resources = wizardResources();
    HeadlessUi ui{resources};
    PropertySheet sheet{ui, "向导"};
    std::vector<std::string> log;
    WizardPage first{"1", log};
    WizardPage second{"2", log};
    WizardPage third{"3", log};
};

TEST_F(WizardSheetTest, NextAndBackMoveOnePageWithTheNotificationsInOrder) {
    sheet.open();
    ASSERT_TRUE(sheet.next());
    EXPECT_EQ(sheet.active(), 1);
    ASSERT_TRUE(sheet.back());
    EXPECT_EQ(sheet.active(), 0);
    // next() asks page 1 with PSN_WIZNEXT, then deactivates it before page 2 is activated, and
    // back() follows the same pattern from page 2.
    EXPECT_EQ(log, (std::vector<std::string>{"1:set", "1:next", "1:kill", "2:set", "2:back", "2:kill", "1:set"}));
}

TEST_F(WizardSheetTest, OnlyTheOfferedButtonsWork) {
    sheet.open();
    EXPECT_FALSE(sheet.back()) << "page 1 offers Next only";
    EXPECT_FALSE(sheet.finish());
    ASSERT_TRUE(sheet.next());
    ASSERT_TRUE(sheet.next());
    EXPECT_EQ(sheet.wizardButtons(), PSWIZB_BACK | PSWIZB_FINISH);
    // Page 3 offers Back and Finish but not Next, so next() is refused even though the page is
    // active.
    EXPECT_FALSE(sheet.next()) << "Finish stands in the place of Next";
    second.buttons = 0;
    // Going back reactivates page 2, which now offers no buttons, so both moves below fail and
    // index 1 remains active.
    ASSERT_TRUE(sheet.back());
    EXPECT_FALSE(sheet.next());
    EXPECT_FALSE(sheet.back());
    EXPECT_EQ(sheet.active(), 1);
}

TEST_F(WizardSheetTest, ThePageAnswerDecidesWhereNextGoes) {
    struct Case {
        std::intptr_t answer;
        int expected;
        bool moved;
    };
    // With answer 0, Next goes to the following page (index 1). With -1, it stays at 0. With 403,
    // it jumps to template 403's page (index 2). With 999, no page has that template, so it stays
    // at 0.
    for (const Case& c : {Case{0, 1, true}, Case{-1, 0, false}, Case{403, 2, true}, Case{999, 0, false}}) {
        SCOPED_TRACE(c.answer);
        std::vector<std::string> caseLog;
        WizardPage a{"1", caseLog}, b{"2", caseLog}, d{"3", caseLog};
        a.buttons = PSWIZB_NEXT;
        a.answers[PSN_WIZNEXT] = c.answer;
        // Each case builds a fresh sheet, so the dialog(1) check sees no page created by an
        // earlier case.
        PropertySheet wizard{ui, "向导"};
        wizard.setWizardMode(true);
        wizard.addDialogPage(401, "一", a, 0);
        wizard.addDialogPage(402, "二", b, 0);
        wizard.addDialogPage(403, "三", d, 0);
        wizard.open();
        EXPECT_EQ(wizard.next(), c.moved);
        EXPECT_EQ(wizard.active(), c.expected);
        if (!c.moved) {
            EXPECT_EQ(wizard.dialog(1), nullptr) << "a page not reached is not created";
        }
    }
}

TEST_F(WizardSheetTest, APageThatRefusesActivationIsPassedInTheDirectionOfTheMove) {
    // Page 2 answers -1 to activation. Moving forward, it is skipped to page 3. Moving back from
    // 3, it is skipped again to page 1, though it still hears "2:set" both times.
    second.answers[PSN_SETACTIVE] = -1;
    sheet.open();
    ASSERT_TRUE(sheet.next());
    EXPECT_EQ(sheet.active(), 2);
    ASSERT_TRUE(sheet.back());
    EXPECT_EQ(sheet.active(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"1:set", "1:next", "1:kill", "2:set", "3:set", "3:back", "3:kill",
                                             "2:set", "1:set"}));
}

TEST_F(WizardSheetTest, FinishClosesUnlessThePageHoldsItBack) {
    sheet.open();
    sheet.next();
    sheet.next();
    // A nonzero answer to PSN_WIZFINISH keeps the sheet open. Clearing it lets the next finish()
    // close the sheet with result 1.
    third.answers[PSN_WIZFINISH] = 1;
    EXPECT_FALSE(sheet.finish());
    EXPECT_FALSE(sheet.closed());
    third.answers.clear();
    EXPECT_TRUE(sheet.finish());
    ASSERT_TRUE(sheet.closed());
    EXPECT_EQ(sheet.result(), 1);
    // Once the sheet has closed, the wizard buttons no longer move it.
    EXPECT_FALSE(sheet.back());
}

TEST_F(WizardSheetTest, CancelWorksOnlyWhileEnabledAndShown) {
    sheet.open();
    sheet.enableCancel(false);
    // A disabled or hidden Cancel is refused. Only when it is both enabled and shown does cancel()
    // close the sheet with result 0.
    EXPECT_FALSE(sheet.cancel());
    sheet.enableCancel(true);
    sheet.showCancel(false);
    EXPECT_FALSE(sheet.cancel());
    EXPECT_FALSE(sheet.closed());
    sheet.showCancel(true);
    EXPECT_TRUE(sheet.cancel());
    EXPECT_EQ(sheet.result(), 0);
    // Cancel sends PSN_RESET to the active page, which is still page 1.
    EXPECT_EQ(log.back(), "1:reset");
}

TEST_F(WizardSheetTest, PagesReachTheirSheetAndRenderersHearButtonChanges) {
    int heard = 0;
    // The listener counts button-state changes. Page 1's setWizardButtons during open() accounts
    // for at least one call.
    sheet.onWizardButtons([&] { ++heard; });
    sheet.open();
    ASSERT_NE(sheet.dialog(0), nullptr);
    EXPECT_EQ(sheet.dialog(0)->sheet(), &sheet);
    EXPECT_GT(heard, 0);
    const int before = heard;
    sheet.showHelp(false);
    sheet.setFinishText("完成");
    // Hiding Help and changing the Finish text each notify the listener exactly once.
    EXPECT_EQ(heard, before + 2);
    EXPECT_FALSE(sheet.helpVisible());
    EXPECT_EQ(sheet.finishText(), "完成");
}

}  // namespace
}  // namespace kvx::platform::ui::testing
