// The network printer's address dialog on the Qt renderer (offscreen), typed into as a
// person types into the Windows IP-address control: key by key into whichever field has
// the focus, then 确定. What the dialog hands the installer, or the error box, shows
// whether the control moved between its fields as that control does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "installer/wizard/ip_address_dlg.h"
#include "installer/wizard/wizard_ids.h"
#include "installer/wizard/wizard_resources.h"
#include "platform/ui/qt/qt_ui.h"

namespace kvx::installer::wizard::testing {
namespace {

namespace ui = platform::ui;
using Address = std::array<std::uint8_t, 4>;

// A key a person presses: text for a printable key, or a named key.
struct Key {
    Qt::Key key;
    QString text;
};

std::vector<Key> keysOf(const std::string& typed) {
    std::vector<Key> keys;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        if (c == '<') {  // "<bs>", "<left>", "<right>", "<paste>"
            const std::size_t close = typed.find('>', i);
            const std::string name = typed.substr(i + 1, close - i - 1);
            i = close;
            if (name == "bs") keys.push_back({Qt::Key_Backspace, {}});
            if (name == "left") keys.push_back({Qt::Key_Left, {}});
            if (name == "right") keys.push_back({Qt::Key_Right, {}});
            if (name == "paste") keys.push_back({Qt::Key_V, {}});
            continue;
        }
        keys.push_back({c == '.' ? Qt::Key_Period : static_cast<Qt::Key>(Qt::Key_0 + (c - '0')), QString(QChar(c))});
    }
    return keys;
}

struct Outcome {
    std::optional<Address> address;  // what OK handed over
    std::string box;                 // the message box shown instead, if any
    std::string shown;               // the four fields as the window showed them before OK
};

// Opens the dialog, types `typed` into whichever field has the focus, presses 确定 and
// answers a message box if one comes.
Outcome typeIntoAddressDialog(const std::string& typed, const QString& clipboard = {}) {
    ui::qt::QtUi qt(wizardResources(), {.offscreen = true, .programName = "KVX520DLSetup"});
    Outcome outcome;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        ADD_FAILURE() << "the dialog was still open after 10 s";
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) dialog->done(-2);
        }
    });
    watchdog.start(10000);
    if (!clipboard.isEmpty()) QApplication::clipboard()->setText(clipboard);

    bool typedIn = false;
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            outcome.box = box->windowTitle().toStdString() + ": " + box->text().toStdString();
            box->done(QMessageBox::Ok);
            // The dialog stays; the person gives up on it.
            QTimer::singleShot(0, [] {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->done(-1);
            });
            return;
        }
        if (modal == nullptr || typedIn) return;
        typedIn = true;
        // The person clicks into the control's first field, and types from there on.
        const auto fields = modal->findChildren<QLineEdit*>();
        ASSERT_EQ(fields.size(), 4);
        QTest::mouseClick(fields[0], Qt::LeftButton);
        for (const Key& key : keysOf(typed)) {
            QWidget* focused = modal->focusWidget();
            ASSERT_NE(focused, nullptr);
            const Qt::KeyboardModifiers modifiers = key.key == Qt::Key_V ? Qt::ControlModifier : Qt::NoModifier;
            QTest::keyClick(focused, key.key, modifiers);
        }
        for (int i = 0; i < fields.size(); ++i) {
            outcome.shown += (i ? "." : "") + fields[i]->text().toStdString();
        }
        for (QPushButton* button : modal->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("确定")) {
                QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
            }
        }
    });
    person.start(20);
    Address address{};
    IpAddressDlg procedure(address);
    if (qt.runModal(IDD_IPADDRESS, procedure, nullptr) == ui::IDOK) outcome.address = address;
    return outcome;
}

struct TypingCase {
    const char* name;
    std::string typed;
    std::string shown;
    std::optional<Address> address;
};

class AddressTyping : public ::testing::TestWithParam<TypingCase> {};

TEST_P(AddressTyping, TheControlMovesBetweenItsFieldsAsAPersonTypes) {
    const TypingCase& c = GetParam();
    const Outcome outcome = typeIntoAddressDialog(c.typed);
    EXPECT_EQ(outcome.shown, c.shown) << "typed " << c.typed;
    EXPECT_EQ(outcome.address, c.address) << "typed " << c.typed << "; box: " << outcome.box;
    EXPECT_EQ(outcome.box.empty(), c.address.has_value()) << outcome.box;
    if (!c.address) {
        EXPECT_EQ(outcome.box, "警告: IP输入错误，请重新输入！");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressTyping,
    ::testing::Values(
        TypingCase{"DotsMoveOn", "127.0.0.1", "127.0.0.1", Address{127, 0, 0, 1}},
        TypingCase{"ThreeDigitsMoveOn", "1921680059", "192.168.5.9", Address{192, 168, 5, 9}},
        // After a full field has moved on, the dot the person types next is not a second move.
        TypingCase{"ADotAfterAFullFieldIsNotASecondMove", "192.168.1.20", "192.168.1.20", Address{192, 168, 1, 20}},
        TypingCase{"LeadingZerosAreTheNumber", "10.0.0.01", "10.0.0.01", Address{10, 0, 0, 1}},
        TypingCase{"BackspaceInAnEmptyFieldGoesBack", "10.1<bs><bs>2.3.4.5", "102.3.4.5", Address{102, 3, 4, 5}},
        TypingCase{"LeftAndRightCrossFields", "1.2<left><left>9<right>3.4.5", "19.32.4.5", Address{19, 32, 4, 5}},
        TypingCase{"ADigitThatPassesTheFieldOver255IsNotTaken", "256.1.1.1", "25.1.1.1", Address{25, 1, 1, 1}},
        TypingCase{"ThreeFieldsAreNotAnAddress", "10.0.1", "10.0.1.", std::nullopt},
        TypingCase{"ExtraDotsInAnEmptyFieldAreIgnored", "10..0...1", "10.0.1.", std::nullopt}),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

TEST(AddressPaste, AWholeAddressPastedFillsTheFourFields) {
    const Outcome outcome = typeIntoAddressDialog("<paste>", QStringLiteral("172.16.254.3"));
    EXPECT_EQ(outcome.shown, "172.16.254.3");
    EXPECT_EQ(outcome.address, (Address{172, 16, 254, 3})) << outcome.box;
}

TEST(AddressPaste, AnAddressWithLeadingZerosIsNotPastedAsOne) {
    const Outcome outcome = typeIntoAddressDialog("<paste>", QStringLiteral("127.0.0.01"));
    EXPECT_EQ(outcome.shown, "...");
    EXPECT_FALSE(outcome.address.has_value());
    EXPECT_EQ(outcome.box, "警告: IP输入错误，请重新输入！");
}

}  // namespace
}  // namespace kvx::installer::wizard::testing
