// The other-options page (dialog 113) on the document sheet, driven headless.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ui/help.h"
#include "ui_plugin_fixture.h"

namespace kvx::test {
namespace {

using namespace platform;

// Index 1 of the document sheet is the other-options dialog.
constexpr int kPage = 1;

// Keeps the host and sheet as members, so the dialog pointer returned by openPage stays valid for
// the whole test.
class OtherOptions : public UiPluginTest {
protected:
    // Opens the document sheet on the defaults changed by `edit`, with the page in front.
    ui::Dialog* openPage(const std::function<void(OEMDEV&)>& edit = {}, Build build = Build::Usb) {
        host_ = makeHost(build);
        auto devmode = host_->defaultDevMode();
        // The edit works on a copy of the private record, which sits right after DEVMODEW, and is
        // written back before the sheet opens.
        if (edit) {
            OEMDEV record{};
            std::memcpy(&record, devmode.data() + sizeof(DEVMODEW), sizeof record);
            edit(record);
            std::memcpy(devmode.data() + sizeof(DEVMODEW), &record, sizeof record);
        }
        sheet_ = host_->openDocumentSheet(devmode, ui);
        sheet_->sheet().open(kPage);
        return sheet_->sheet().dialog(kPage);
    }
    // Views the sheet's live private block, so changes the page makes show here at once.
    OEMDEV& record() { return *reinterpret_cast<OEMDEV*>(sheet_->privateBlock().data()); }

    std::unique_ptr<unidrv::UnidrvUiHost> host_;
    std::unique_ptr<unidrv::UiSheet> sheet_;
};

TEST_F(OtherOptions, ShowsTheRecordAndEnablesByItsSwitches) {
    ui::Dialog* page = openPage([](OEMDEV& r) {
        r.ZoomOptions = 1;
        r.ZoomRatio = 70;
        r.ZoomLocation = 1;
        r.ChangeStyle = 1;
        r.ContrastOn = 0;
        r.WaterMark.printing = 1;
    });
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->caption(), "其他选项");
    EXPECT_EQ(page->checked(1133), ui::BST_CHECKED);
    EXPECT_EQ(page->text(1137), "70");
    EXPECT_EQ(page->checked(1143), ui::BST_CHECKED);
    EXPECT_EQ(page->checked(1142), ui::BST_UNCHECKED);
    EXPECT_EQ(page->checked(1558), ui::BST_CHECKED);
    EXPECT_EQ(page->checked(1157), ui::BST_CHECKED);
    EXPECT_EQ(page->checked(1160), ui::BST_CHECKED);
    EXPECT_EQ(page->text(1556), "1.0");
    EXPECT_TRUE(page->isEnabled(1137));
    EXPECT_TRUE(page->isEnabled(1158));
    // With contrast off, the value box is disabled even though it still shows "1.0".
    EXPECT_FALSE(page->isEnabled(1556));
    EXPECT_EQ(page->control(1137)->layout.textLimit, 3);
}

// With zoom off at initialisation, the ratio is forced to 100 in both the box and the record, and
// the ratio and location controls are disabled.
TEST_F(OtherOptions, ZoomOffResetsTheRatioTo100) {
    ui::Dialog* page = openPage([](OEMDEV& r) { r.ZoomRatio = 80; });
    EXPECT_EQ(page->text(1137), "100");
    EXPECT_EQ(record().ZoomRatio, 100);
    EXPECT_FALSE(page->isEnabled(1137));
    EXPECT_FALSE(page->isEnabled(1142));
}

// The record holds the typed ratio clamped to 50–200, while the box keeps the typed text; "abc"
// and "7x" leave the previous stored value of 50 and 75 in place.
TEST_F(OtherOptions, RatioBoxClampsWhatItStoresAndIgnoresLetters) {
    ui::Dialog* page = openPage([](OEMDEV& r) { r.ZoomOptions = 1; });
    struct Case {
        const char* typed;
        int stored;
    } cases[] = {{"250", 200}, {"30", 50}, {"abc", 50}, {"75", 75}, {"7x", 75}};
    for (const auto& c : cases) {
        ASSERT_TRUE(page->type(1137, c.typed));
        EXPECT_EQ(record().ZoomRatio, c.stored) << c.typed;
        EXPECT_EQ(page->text(1137), c.typed);
    }
}

// Turning the watermark on clears the letterhead, enables controls 1158 and 1160, enables Apply
// and redraws the page.
TEST_F(OtherOptions, WatermarkSwitchClearsTheLetterhead) {
    ui::Dialog* page = openPage([](OEMDEV& r) { r.LetterHead.printing = 1; });
    ASSERT_FALSE(page->isEnabled(1158));
    ASSERT_TRUE(page->click(1157));
    EXPECT_EQ(record().WaterMark.printing, 1);
    EXPECT_EQ(record().LetterHead.printing, 0);
    EXPECT_TRUE(page->isEnabled(1158));
    EXPECT_TRUE(page->isEnabled(1160));
    EXPECT_TRUE(sheet_->sheet().applyEnabled());
    EXPECT_GE(ui.redraws(*page, 0), 1);
}

// Typed contrast text is cut to nine characters: "0123456789AB" is stored as "012345678".
TEST_F(OtherOptions, ContrastTextIsCutToTheField) {
    ui::Dialog* page = openPage();
    ASSERT_TRUE(page->click(1553));
    EXPECT_EQ(record().ContrastOn, 1);
    EXPECT_TRUE(page->isEnabled(1556));
    ASSERT_TRUE(page->type(1556, "0123456789AB"));
    EXPECT_EQ(std::u16string(record().ContrastValue), u"012345678");
}

// Zoom on sets the page's changed flag; button 1158 then shows one warning, and the editor's
// result, which is not OK here, overwrites that flag with false.
TEST_F(OtherOptions, EditorButtonWarnsThenLeavesTheChangedFlagToTheEditor) {
    ui::Dialog* page = openPage([](OEMDEV& r) { r.WaterMark.printing = 1; });
    ASSERT_TRUE(page->click(1133));
    ASSERT_TRUE(settings_ui::uiState().otherOptionsChanged);
    ASSERT_TRUE(page->click(1158));
    ASSERT_EQ(ui.messageBoxes().shown().size(), 1u);
    EXPECT_EQ(ui.messageBoxes().shown()[0].text, "请注意:1200dpi 下无法使用明水印！");
    EXPECT_EQ(ui.messageBoxes().shown()[0].caption, "提醒");
    EXPECT_EQ(ui.messageBoxes().shown()[0].icon, ui::MessageBoxIcon::Warning);
    // No editor came back with OK: its result replaces the page's changed flag.
    EXPECT_FALSE(settings_ui::uiState().otherOptionsChanged);
    EXPECT_EQ(page->checked(1157), ui::BST_CHECKED);
}

TEST_F(OtherOptions, ActivationCopiesTheRecordIntoThePublicMode) {
    ui::Dialog* page = openPage([](OEMDEV& r) {
        r.Copies = 4;
        r.PrintQuality = 300;
        r.YResolution = 300;
    });
    ASSERT_NE(page, nullptr);
    // The sheet took the record over from the public mode at initialisation; what the
    // record holds after that reaches the public mode when the page is shown again.
    record().Copies = 6;
    sheet_->sheet().activate(0);
    sheet_->sheet().activate(kPage);
    EXPECT_EQ(sheet_->publicDevMode().dmCopies, record().Copies);
    EXPECT_EQ(sheet_->publicDevMode().dmPrintQuality, record().PrintQuality);
}

// F1 on a control sends HELP_WM_HELP with the page's map of control and help identifiers in pairs,
// ending in two zeros.
TEST_F(OtherOptions, F1AsksTheHelpWithTheControlMap) {
    ui::Dialog* page = openPage();
    ui::helpRequests().clear();
    ASSERT_TRUE(page->askHelp(1133));
    ASSERT_EQ(ui::helpRequests().size(), 1u);
    EXPECT_EQ(ui::helpRequests()[0].command, ui::HELP_WM_HELP);
    EXPECT_EQ(ui::helpRequests()[0].file, u"C:\\Windows\\System32\\R7UZO0DE.HLP");
    EXPECT_EQ(ui::helpRequests()[0].data, (std::vector<DWORD>{1111, 1021, 1112, 1021, 1113, 1021, 0, 0}));
}

// The two builds place the document-type group and its two buttons differently, while control 1131
// and the page size stay the same.
TEST_F(OtherOptions, EachBuildPlacesTheDocumentTypeGroupItsOwnWay) {
    struct Case {
        Build build;
        ui::DialogRect group, ordinary, scanned;
    } cases[] = {
        {Build::Usb, {22, 4, 165, 29}, {35, 18, 51, 9}, {105, 18, 46, 9}},
        {Build::Network, {19, 4, 152, 27}, {40, 15, 50, 12}, {104, 12, 60, 17}},
    };
    for (const auto& c : cases) {
        // Clears process-wide state so that the second build starts from the same state as the
        // first.
        settings_ui::resetProcessState();
        ui::Dialog* page = openPage({}, c.build);
        ASSERT_NE(page, nullptr);
        auto rect = [&](int id) { return page->control(id)->layout.rect; };
        auto same = [](ui::DialogRect a, ui::DialogRect b) {
            return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
        };
        EXPECT_TRUE(same(rect(1559), c.group));
        EXPECT_TRUE(same(rect(1557), c.ordinary));
        EXPECT_TRUE(same(rect(1558), c.scanned));
        EXPECT_TRUE(same(rect(1131), {238, 12, 90, 110}));
        EXPECT_EQ(page->layout().width, 350);
        EXPECT_EQ(page->layout().height, 265);
    }
}

}  // namespace
}  // namespace kvx::test
