// The tool's dialogs as a person first sees them, and the about box.
#include <gtest/gtest.h>

#include "ipset/ipset_fixture.h"

namespace kvx::ipset::testing {
namespace {

using platform::ui::ControlKind;

// Checks the template as declared (caption, font, size in dialog units) and then the opened dialog
// control by control: kind, text, enabled and visible state, followed by the group boxes in order.
TEST_F(IpSetTest, MainDialogAsDeclared) {
    const auto* layout = resources.dialog(IDD_NETPANEL_DIALOG);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->caption, "Duorexa Net参数设置(KVX520DL)");
    EXPECT_EQ(layout->font.face, "宋体");
    EXPECT_EQ(layout->font.pointSize, 10);
    EXPECT_EQ(layout->width, 351);
    EXPECT_EQ(layout->height, 213);

    // No printer is attached or listened for here, so the table below describes the dialog before
    // any search.
    openDialog();
    struct Expected {
        int id;
        ControlKind kind;
        const char* text;
        bool enabled;
        bool visible;
    };
    const Expected table[] = {
        {IDC_MESSAGE, ControlKind::StaticText, "欢迎使用Duorexa NetKVX520DL", true, true},
        {IDC_FIND, ControlKind::PushButton, "查找设备", true, true},
        {IDC_CURRENT_ADDRESS, ControlKind::StaticText, "当前IP地址：", false, true},
        {IDC_CURRENT_MASK, ControlKind::StaticText, "当前子网掩码：", false, true},
        {IDC_CURRENT_GATEWAY, ControlKind::StaticText, "当前默认网关：", false, true},
        {IDC_LABEL_ADDRESS, ControlKind::StaticText, "IP地址：", false, true},
        {IDC_LABEL_MASK, ControlKind::StaticText, "子网掩码：", false, true},
        {IDC_LABEL_GATEWAY, ControlKind::StaticText, "默认网关：", false, true},
        {IDC_NEW_ADDRESS, ControlKind::IpAddress, "0.0.0.0", false, true},
        {IDC_NEW_MASK, ControlKind::IpAddress, "0.0.0.0", false, true},
        {IDC_NEW_GATEWAY, ControlKind::IpAddress, "0.0.0.0", false, true},
        {IDC_SAVE, ControlKind::PushButton, "保存网络参数设置", false, true},
        {IDC_DRIVER_ADDRESS, ControlKind::IpAddress, "0.0.0.0", true, true},
        {IDC_DRIVER_LABEL, ControlKind::StaticText, "IP地址", true, true},
        {IDC_QUERY_LOCAL, ControlKind::PushButton, "查询本地IP", true, false},
        {platform::ui::IDOK, ControlKind::DefaultButton, "确定", true, false},
        {platform::ui::IDCANCEL, ControlKind::PushButton, "关闭", true, true},
    };
    for (const auto& e : table) {
        const auto* control = dialog->control(e.id);
        // ASSERT_NE stops the test at the first missing id, because the checks after it
        // dereference the control.
        ASSERT_NE(control, nullptr) << e.id;
        EXPECT_EQ(control->layout.kind, e.kind) << e.id;
        EXPECT_EQ(dialog->text(e.id), e.text) << e.id;
        EXPECT_EQ(dialog->isEnabled(e.id), e.enabled) << e.id;
        EXPECT_EQ(dialog->isVisible(e.id), e.visible) << e.id;
    }
    std::vector<std::string> groups;
    // Group boxes are gathered from the live controls in their order, so the expected list checks
    // order as well as captions.
    for (const auto& control : dialog->controls()) {
        if (control.layout.kind == ControlKind::GroupBox) groups.push_back(control.text);
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"查找设备", "本地驱动IP"}));
}

// Works on the template alone, in dialog units: each rectangle must start at 0 or more and end at
// or before the dialog's width and height, so a control touching the edge still passes.
TEST_F(IpSetTest, EveryControlLiesInsideTheDialog) {
    const auto* layout = resources.dialog(IDD_NETPANEL_DIALOG);
    for (const auto& control : layout->controls) {
        EXPECT_GE(control.rect.x, 0) << control.id;
        EXPECT_GE(control.rect.y, 0) << control.id;
        EXPECT_LE(control.rect.x + control.rect.width, layout->width) << control.id;
        EXPECT_LE(control.rect.y + control.rect.height, layout->height) << control.id;
    }
}

// Pressing Close ends the dialog at once, and the result it hands back is IDCANCEL, the same value
// the Qt run test expects when the dialog is closed.
TEST_F(IpSetTest, CloseEndsTheProgram) {
    openDialog();
    ASSERT_TRUE(dialog->click(platform::ui::IDCANCEL));
    EXPECT_TRUE(dialog->ended());
    EXPECT_EQ(dialog->result(), platform::ui::IDCANCEL);
}

TEST_F(IpSetTest, AboutBoxFromTheSystemMenu) {
    openDialog();
    // The system menu carries exactly one added entry, the about command.
    ASSERT_EQ(dialog->systemMenu().size(), 1u);
    EXPECT_EQ(dialog->systemMenu()[0].command, IDM_ABOUTBOX);
    EXPECT_EQ(dialog->systemMenu()[0].text, "关于 Duorexa Net参数设置(&A)...");

    // A person reads it and presses its "确定".
    ui.onModal(IDD_ABOUTBOX, [](platform::ui::Dialog& about) {
        EXPECT_EQ(about.text(platform::ui::IDOK), "确定");
        EXPECT_TRUE(about.click(platform::ui::IDOK));
    });
    ASSERT_TRUE(dialog->chooseSystemMenu(IDM_ABOUTBOX));
    // Any command of the entry's range opens it too.
    dialog->send(platform::ui::Message::sysCommand(IDM_ABOUTBOX | 0xF));
    // With the menu choice and the low-bits variant of the command each opening the box, the
    // expected count of two requires 0x20 to open nothing.
    dialog->send(platform::ui::Message::sysCommand(0x20));

    ASSERT_EQ(ui.modalsShown().size(), 2u);
    // Only the first box shown is inspected; its recorded IDOK comes from the handler's click.
    const auto& about = ui.modalsShown()[0];
    EXPECT_EQ(about.templateId, IDD_ABOUTBOX);
    EXPECT_EQ(about.caption, "关于 Duorexa Net网络参数设置");
    std::vector<std::string> texts;
    bool hasIcon = false;
    for (const auto& control : about.controls) {
        if (control.layout.kind == ControlKind::StaticText) texts.push_back(control.text);
        // hasIcon is overwritten for each picture control, so only the last picture in the
        // template decides it.
        if (control.layout.kind == ControlKind::Picture) hasIcon = control.layout.imageId == IDR_MAINFRAME;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Duorexa Net参数设置，1.0.1"}));
    EXPECT_TRUE(hasIcon);
    EXPECT_EQ(about.result, platform::ui::IDOK);
    // Closing the about box must not end the main dialog.
    EXPECT_FALSE(dialog->ended());
}

}  // namespace
}  // namespace kvx::ipset::testing
