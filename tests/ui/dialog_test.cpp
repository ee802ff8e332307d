// The state of controls and what a person can do to them.
#include <gtest/gtest.h>

#include "ui/ui_fixture.h"

namespace kvx::platform::ui::testing {
namespace {

using DialogState = SampleDialogTest;

TEST_F(DialogState, StartsFromTheTemplate) {
    EXPECT_EQ(dialog->caption(), "样例");
    EXPECT_EQ(dialog->text(kButton), "按钮");
    EXPECT_TRUE(dialog->isVisible(kButton));
    EXPECT_TRUE(dialog->isEnabled(kButton));
    EXPECT_FALSE(dialog->isVisible(kHiddenButton));
    EXPECT_TRUE(dialog->isEnabled(kHiddenButton));
    EXPECT_TRUE(dialog->isVisible(kDisabledButton));
    EXPECT_FALSE(dialog->isEnabled(kDisabledButton));
    EXPECT_EQ(dialog->text(kAddress), "10.0.0.1");
    EXPECT_EQ(dialog->address(kAddress), (IpAddress{10, 0, 0, 1}));
    // Building the dialog sends exactly one message, InitDialog. The later counts in these tests
    // start from that.
    ASSERT_EQ(procedure.heard.size(), 1u);
    EXPECT_EQ(procedure.heard[0].kind, MessageKind::InitDialog);
}

TEST_F(DialogState, APersonCannotUseHiddenOrDisabledControls) {
    // Hidden controls, disabled controls, an id that no control has, and a label all refuse a
    // click without sending any Command.
    EXPECT_FALSE(dialog->click(kHiddenButton));
    EXPECT_FALSE(dialog->click(kDisabledButton));
    EXPECT_FALSE(dialog->click(999));
    EXPECT_FALSE(dialog->click(kLabel));  // a label is no button
    EXPECT_EQ(procedure.count(MessageKind::Command), 0);

    dialog->enable(kDisabledButton, true);
    EXPECT_TRUE(dialog->click(kDisabledButton));
    EXPECT_EQ(procedure.count(MessageKind::Command, kDisabledButton, BN_CLICKED), 1);

    dialog->show(kButton, false);
    EXPECT_FALSE(dialog->click(kButton));
    dialog->enable(kName, false);
    // A disabled edit refuses typing and keeps its empty text.
    EXPECT_FALSE(dialog->type(kName, "x"));
    EXPECT_EQ(dialog->text(kName), "");
}

TEST_F(DialogState, CheckBoxTogglesAndReportsTheClick) {
    EXPECT_EQ(dialog->checked(kCheck), BST_UNCHECKED);
    // Each click flips the check and sends BN_CLICKED, so two clicks give two messages.
    dialog->click(kCheck);
    EXPECT_EQ(dialog->checked(kCheck), BST_CHECKED);
    dialog->click(kCheck);
    EXPECT_EQ(dialog->checked(kCheck), BST_UNCHECKED);
    EXPECT_EQ(procedure.count(MessageKind::Command, kCheck, BN_CLICKED), 2);
    // Only check() sets the indeterminate state; clicking toggles between checked and unchecked.
    dialog->check(kCheck, BST_INDETERMINATE);
    EXPECT_EQ(dialog->checked(kCheck), BST_INDETERMINATE);
}

TEST_F(DialogState, RadioButtonsExcludeEachOtherWithinTheirGroupOnly) {
    dialog->click(kRadioA1);
    dialog->click(kRadioB2);
    EXPECT_EQ(dialog->checked(kRadioA1), BST_CHECKED);
    EXPECT_EQ(dialog->checked(kRadioB2), BST_CHECKED);
    dialog->click(kRadioA2);
    // A1 and A2 form one group and B1 and B2 another. Choosing A2 clears A1 and leaves B2 alone.
    EXPECT_EQ(dialog->checked(kRadioA1), BST_UNCHECKED);
    EXPECT_EQ(dialog->checked(kRadioA2), BST_CHECKED);
    EXPECT_EQ(dialog->checked(kRadioB2), BST_CHECKED);  // the other group is untouched
    dialog->click(kRadioB1);
    EXPECT_EQ(dialog->checked(kRadioB1), BST_CHECKED);
    EXPECT_EQ(dialog->checked(kRadioB2), BST_UNCHECKED);
    EXPECT_EQ(dialog->checked(kRadioA2), BST_CHECKED);
}

TEST_F(DialogState, TypingIsCutToTheLimitInCharacters) {
    // Five characters typed, four kept: the limit counts characters, and four of these take twelve
    // bytes in UTF-8. One EN_CHANGE follows.
    EXPECT_TRUE(dialog->type(kName, "打印机设备"));
    EXPECT_EQ(dialog->text(kName), "打印机设");  // four characters, twelve bytes
    EXPECT_EQ(procedure.count(MessageKind::Command, kName, EN_CHANGE), 1);
    dialog->type(kSecret, "secret-words");
    EXPECT_EQ(dialog->text(kSecret), "secret-words");
    // A procedure may set any text; the limit holds against typing only.
    dialog->setText(kName, "abcdefgh");
    EXPECT_EQ(dialog->text(kName), "abcdefgh");
}

TEST_F(DialogState, SettingAnEditTextNotifiesAChangeButALabelDoesNot) {
    dialog->setText(kName, "ab");
    dialog->setText(kLabel, "新标签");
    EXPECT_EQ(procedure.count(MessageKind::Command, kName, EN_CHANGE), 1);
    EXPECT_EQ(procedure.count(MessageKind::Command, kLabel), 0);
    EXPECT_EQ(dialog->text(kLabel), "新标签");
}

TEST_F(DialogState, NumbersReadOnlyWhenTheWholeTextIsOne) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    // Spaces around the number and a minus sign are accepted. A stray letter before or after the
    // number, or no text at all, gives nullopt.
    for (const Case& c : {Case{"42", 42}, Case{" 17 ", 17}, Case{"-7", -7}, Case{"4x", std::nullopt},
                          Case{"", std::nullopt}, Case{"x4", std::nullopt}}) {
        dialog->setText(kLabel, c.text);
        EXPECT_EQ(dialog->getInt(kLabel), c.value) << "text '" << c.text << "'";
    }
    dialog->setInt(kLabel, -1234);
    EXPECT_EQ(dialog->text(kLabel), "-1234");
}

TEST_F(DialogState, ListsFillSelectAndReportTheirOwnCodes) {
    EXPECT_EQ(dialog->addItem(kList, "甲"), 0);
    EXPECT_EQ(dialog->addItem(kList, "乙"), 1);
    EXPECT_EQ(dialog->addItem(kCombo, "A4"), 0);
    // addItem returns the new item's index, or -1 for a control that is not a list.
    EXPECT_EQ(dialog->addItem(kLabel, "no list"), -1);
    EXPECT_EQ(dialog->selection(kList), -1);

    EXPECT_TRUE(dialog->choose(kList, 1));
    EXPECT_TRUE(dialog->choose(kCombo, 0));
    // Index 2 is past the two items, so choose fails. Each choose that succeeds sends its
    // control's own code: LBN_SELCHANGE for the list, CBN_SELCHANGE for the combo box.
    EXPECT_FALSE(dialog->choose(kList, 2));
    EXPECT_EQ(dialog->selection(kList), 1);
    EXPECT_EQ(procedure.count(MessageKind::Command, kList, LBN_SELCHANGE), 1);
    EXPECT_EQ(procedure.count(MessageKind::Command, kCombo, CBN_SELCHANGE), 1);
    EXPECT_EQ(dialog->items(kList), (std::vector<std::string>{"甲", "乙"}));

    // An index out of range clears the selection: it falls from 1 to -1.
    dialog->select(kList, 5);
    EXPECT_EQ(dialog->selection(kList), -1);
    dialog->select(kList, 0);
    // Clearing the items also resets the selection to -1.
    dialog->clearList(kList);
    EXPECT_TRUE(dialog->items(kList).empty());
    EXPECT_EQ(dialog->selection(kList), -1);
}

TEST_F(DialogState, IpAddressFieldsBlankAndPartial) {
    dialog->clearAddress(kAddress);
    EXPECT_TRUE(dialog->addressBlank(kAddress));
    EXPECT_EQ(dialog->text(kAddress), "0.0.0.0");

    dialog->setAddress(kAddress, {192, 168, 1, 20});
    EXPECT_FALSE(dialog->addressBlank(kAddress));
    EXPECT_EQ(dialog->text(kAddress), "192.168.1.20");

    // Missing fields read as 0, giving 172.0.5.0. A partly filled address is not blank, and the
    // whole entry sends one EN_CHANGE.
    EXPECT_TRUE(dialog->typeAddress(kAddress, {std::uint8_t{172}, std::nullopt, std::uint8_t{5}, std::nullopt}));
    EXPECT_EQ(dialog->address(kAddress), (IpAddress{172, 0, 5, 0}));
    EXPECT_FALSE(dialog->addressBlank(kAddress));
    EXPECT_EQ(procedure.count(MessageKind::Command, kAddress, EN_CHANGE), 1);

    // Text that is not a dotted address fills only the fields it can.
    dialog->setText(kAddress, "300.2.x");
    IpFields fields = dialog->addressFields(kAddress);
    EXPECT_FALSE(fields[0].has_value());
    EXPECT_EQ(fields[1], std::uint8_t{2});
    EXPECT_FALSE(fields[2].has_value());
    EXPECT_FALSE(fields[3].has_value());
}

TEST_F(DialogState, ScrollBarMovesWithItsThumbOnlyAndProceduresStepIt) {
    dialog->setRange(kSpin, 0, 10);
    // The dialog does not move the bar on SB_LINEDOWN; this procedure steps it by one. Only a
    // thumb position moves the bar by itself.
    procedure.handler = [](Dialog& d, const Message& m) {
        if (m.kind != MessageKind::Scroll) return false;
        if (m.code == SB_LINEDOWN) d.setPosition(m.id, d.position(m.id) + 1);
        return true;
    };
    EXPECT_TRUE(dialog->scroll(kSpin, SB_LINEDOWN));
    EXPECT_TRUE(dialog->scroll(kSpin, SB_LINEDOWN));
    EXPECT_EQ(dialog->position(kSpin), 2);
    EXPECT_TRUE(dialog->scroll(kSpin, SB_THUMBPOSITION, 25));
    // Three Scroll messages are counted: two line-downs and one thumb move. A progress bar is not
    // a scroll bar, so it refuses to scroll.
    EXPECT_EQ(dialog->position(kSpin), 10);  // clamped to the range
    EXPECT_EQ(procedure.count(MessageKind::Scroll, kSpin), 3);
    EXPECT_FALSE(dialog->scroll(kProgress, SB_LINEDOWN));

    dialog->setRange(kProgress, 0, 200);
    dialog->setPosition(kProgress, 150);
    EXPECT_EQ(dialog->position(kProgress), 150);
    // Narrowing the range pulls the position of 150 down to the new maximum, 100.
    dialog->setRange(kProgress, 0, 100);
    EXPECT_EQ(dialog->position(kProgress), 100);
}

TEST_F(DialogState, OwnerDrawnButtonsHearDrawItemAndClicks) {
    dialog->paintItem(kOwnerDrawn);
    // Only owner-drawn controls receive DrawItem, so the total stays at one.
    dialog->paintItem(kButton);  // not owner-drawn: nothing to paint
    EXPECT_TRUE(dialog->click(kOwnerDrawn));
    EXPECT_EQ(procedure.count(MessageKind::DrawItem, kOwnerDrawn), 1);
    EXPECT_EQ(procedure.count(MessageKind::DrawItem), 1);
    EXPECT_EQ(procedure.count(MessageKind::Command, kOwnerDrawn, BN_CLICKED), 1);
}

TEST_F(DialogState, HelpReachesTheProcedureWithItsControl) {
    // The Help message carries the id of the control that asked.
    EXPECT_TRUE(dialog->askHelp(kName));
    EXPECT_EQ(procedure.count(MessageKind::Help, kName), 1);
}

}  // namespace
}  // namespace kvx::platform::ui::testing
