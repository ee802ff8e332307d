// Property sheets: pages created when first shown, the order of the page notifications on
// tab switches, Apply, OK and Cancel, and Apply enabled only by a page's change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/property_sheet.h"
#include "ui/ui_fixture.h"

namespace kvx::platform::ui::testing {
namespace {

// A tree page that records what it hears.
class RecordingTree final : public TreePage {
public:
    // Holds the notification codes in the order notify delivered them.
    std::vector<int> heard;
    std::string title() const override { return "树"; }
    std::vector<TreeRow> rows() const override { return {}; }
    // Picking a row reports a change to the sheet, which enables Apply and calls any onChanged
    // callback.
    bool choose(int, int) override {
        sheetChanged();
        return true;
    }
    bool setNumber(int, int) override { return false; }
    bool checkExtended(int, bool) override { return false; }
    void notify(int code) override { heard.push_back(code); }
};

// Keeps only the PageNotify codes that a dialog page's recorder heard, dropping InitDialog and the
// other messages.
std::vector<int> notifications(const Recorder& recorder) {
    std::vector<int> codes;
    for (const auto& m : recorder.heard) {
        if (m.kind == MessageKind::PageNotify) codes.push_back(m.code);
    }
    return codes;
}

class PropertySheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Pages are indexed in the order they are added: the tree is 0, first is 1 with creation
        // parameter 42, and second is 2.
        sheet.addTreePage(tree);
        sheet.addDialogPage(kSample, "页一", first, 42);
        sheet.addDialogPage(kSample, "页二", second, 0);
    }
    // The order of these members matters: ui is built from resources and sheet from ui, so they
    // must be declared in this order.
    Resources resources = sampleResources();
    HeadlessUi ui{resources};
    PropertySheet sheet{ui, "表"};
    RecordingTree tree;
    Recorder first;
    Recorder second;
};

TEST_F(PropertySheetTest, PagesAreCreatedWhenFirstShown) {
    sheet.open();
    EXPECT_EQ(sheet.active(), 0);
    EXPECT_EQ(tree.heard, std::vector<int>{PSN_SETACTIVE});
    EXPECT_EQ(sheet.dialog(1), nullptr);
    EXPECT_TRUE(first.heard.empty());
    ASSERT_TRUE(sheet.activate(1));
    ASSERT_NE(sheet.dialog(1), nullptr);
    // A dialog page is created only on its first activation. It receives InitDialog before
    // PSN_SETACTIVE, and the page it replaces hears PSN_KILLACTIVE.
    EXPECT_EQ(sheet.dialog(1)->creationParameter(), 42);
    EXPECT_EQ(first.heard.front().kind, MessageKind::InitDialog);
    EXPECT_EQ(notifications(first), std::vector<int>{PSN_SETACTIVE});
    EXPECT_EQ(tree.heard, (std::vector<int>{PSN_SETACTIVE, PSN_KILLACTIVE}));
    EXPECT_EQ(sheet.find("页二"), 2);
    EXPECT_FALSE(sheet.activate(3));
}

TEST_F(PropertySheetTest, OkKillsTheCurrentPageThenAppliesEveryCreatedPage) {
    sheet.open(1);
    sheet.ok();
    // ok sends PSN_KILLACTIVE to the active page, then PSN_APPLY to each created page, and closes
    // the sheet with result 1. A closed sheet refuses activate.
    EXPECT_EQ(notifications(first), (std::vector<int>{PSN_SETACTIVE, PSN_KILLACTIVE, PSN_APPLY}));
    EXPECT_EQ(tree.heard, std::vector<int>{PSN_APPLY});  // never shown, but a tree exists from the start
    EXPECT_TRUE(second.heard.empty());                    // never created: hears nothing
    EXPECT_EQ(sheet.result(), 1);
    EXPECT_FALSE(sheet.activate(0));
}

TEST_F(PropertySheetTest, CancelResetsTheCreatedPages) {
    sheet.open(2);
    sheet.cancel();
    // cancel sends PSN_RESET only to created pages and leaves the result at 0.
    EXPECT_EQ(notifications(second), (std::vector<int>{PSN_SETACTIVE, PSN_RESET}));
    EXPECT_TRUE(first.heard.empty());
    EXPECT_EQ(sheet.result(), 0);
}

TEST_F(PropertySheetTest, ApplyNeedsAChangeAndKeepsTheSheetOpen) {
    sheet.open();
    // apply does nothing and returns false until some page reports a change.
    EXPECT_FALSE(sheet.apply());
    int told = 0;
    sheet.onChanged([&] { ++told; });
    tree.choose(0, 0);
    EXPECT_EQ(told, 1);
    ASSERT_TRUE(sheet.applyEnabled());
    ASSERT_TRUE(sheet.apply());
    // apply takes the active tree page through KILLACTIVE, APPLY and SETACTIVE again. It then
    // disables Apply and leaves the sheet open.
    EXPECT_EQ(tree.heard, (std::vector<int>{PSN_SETACTIVE, PSN_KILLACTIVE, PSN_APPLY, PSN_SETACTIVE}));
    EXPECT_FALSE(sheet.applyEnabled());
    EXPECT_FALSE(sheet.closed());
    sheet.activate(1);
    // A dialog page reports a change through its own dialog's sheetChanged.
    sheet.dialog(1)->sheetChanged();
    EXPECT_TRUE(sheet.applyEnabled());
}

}  // namespace
}  // namespace kvx::platform::ui::testing
