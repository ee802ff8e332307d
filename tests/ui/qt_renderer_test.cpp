// The Qt renderer, offscreen: what a person does to widgets reaches the dialog, what a
// procedure does shows on the widgets, and timers run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "platform/ui/qt/qt_ui.h"
#include "ui/ui_fixture.h"

namespace kvx::platform::ui::testing {
namespace {

using std::chrono::milliseconds;

class QtRenderer : public ::testing::Test {
protected:
    // Builds an offscreen QtUi, so no display is needed.
    QtRenderer() {
        qt::QtOptions options;
        options.offscreen = true;
        ui = std::make_unique<qt::QtUi>(resources, options);
        // A test that goes wrong must not leave a window waiting for a person.
        watchdog.setSingleShot(true);
        // If a test hangs, the timeout reports a failure and ends every open dialog with -2.
        // runModal then returns and the suite goes on.
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            ADD_FAILURE() << "a dialog was still open after 10 s";
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QDialog*>(window)) dialog->done(-2);
            }
        });
        // Fires once after 10 s. Destroying the QTimer member with the fixture stops it, so it
        // fires only in a test that overruns.
        watchdog.start(10000);
    }

    // Runs `step` with the shown dialog window once its event loop runs.
    static void whenShown(std::function<void(QWidget*)> step) {
        // The zero-timeout call is queued now but runs only once an event loop spins. That happens
        // inside the runModal or chooseFont call that follows, when the dialog is the active modal
        // widget.
        QTimer::singleShot(0, [step] {
            QWidget* window = QApplication::activeModalWidget();
            ASSERT_NE(window, nullptr);
            step(window);
        });
    }

    template <typename W>
    static W* widgetWithText(QWidget* window, const QString& text) {
        // Returns the first child of type W whose text matches exactly, or nullptr if none does.
        for (W* widget : window->findChildren<W*>()) {
            if (widget->text() == text) return widget;
        }
        return nullptr;
    }

    Resources resources = sampleResources();
    std::unique_ptr<qt::QtUi> ui;
    QTimer watchdog;
    Recorder procedure;
};

TEST_F(QtRenderer, TimersRunUntilTheProcedureEndsTheDialog) {
    int ticks = 0;
    procedure.handler = [&](Dialog& d, const Message& m) {
        // The timer is started from InitDialog, so it exists before the modal loop begins.
        if (m.kind == MessageKind::InitDialog) d.setTimer(5, milliseconds(1));
        // Ending on the third tick must also stop the timer: ticks stays at 3 and runModal returns
        // the end value 77.
        if (m.kind == MessageKind::Timer && ++ticks == 3) d.end(77);
        return true;
    };
    EXPECT_EQ(ui->runModal(kSample, procedure, nullptr), 77);
    EXPECT_EQ(ticks, 3);
}

TEST_F(QtRenderer, ClicksAndTypingReachTheDialogAndItsChangesReachTheWidgets) {
    std::string typed;
    bool labelFollowed = false;
    procedure.handler = [&](Dialog& d, const Message& m) {
        if (m.kind == MessageKind::Command && m.id == kCheck) {
            d.setText(kLabel, d.checked(kCheck) == BST_CHECKED ? "已选" : "未选");
            d.enable(kButton, false);
        }
        if (m.kind == MessageKind::Command && m.id == kName && m.code == EN_CHANGE) typed = d.text(kName);
        // Returning false leaves every message to the defaults, so Escape still ends the dialog
        // with IDCANCEL.
        return false;
    };
    whenShown([&](QWidget* window) {
        auto* check = widgetWithText<QCheckBox>(window, QStringLiteral("选项"));
        auto* button = widgetWithText<QPushButton>(window, QStringLiteral("按钮"));
        ASSERT_NE(check, nullptr);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isEnabled());
        check->click();
        EXPECT_TRUE(check->isChecked());
        // The procedure's enable and setText calls run during click, so the widgets show their
        // effects as soon as click returns.
        EXPECT_FALSE(button->isEnabled());
        labelFollowed = widgetWithText<QLabel>(window, QStringLiteral("已选")) != nullptr;

        QLineEdit* name = nullptr;
        for (auto* edit : window->findChildren<QLineEdit*>()) {
            // kName is the only edit with a text limit of 4, so the widget is found through the
            // limit taken from the template.
            if (edit->maxLength() == 4) name = edit;
        }
        ASSERT_NE(name, nullptr);
        name->setFocus();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        // The key press changes the edit's text, which reaches the procedure as EN_CHANGE for
        // kName.
        QApplication::sendEvent(name, &key);

        // Escape is the platform's cancel.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(window, &escape);
    });

    EXPECT_EQ(ui->runModal(kSample, procedure, nullptr), IDCANCEL);
    EXPECT_TRUE(labelFollowed);
    EXPECT_EQ(typed, "a");
    // There is exactly one BN_CLICKED for the check box: the procedure's own setText and enable
    // calls add no command for it.
    EXPECT_EQ(procedure.count(MessageKind::Command, kCheck, BN_CLICKED), 1);
}

TEST_F(QtRenderer, ClosingTheWindowAsksTheProcedure) {
    int refusals = 0;
    procedure.handler = [&](Dialog&, const Message& m) {
        // The first close is refused, as a procedure with unsaved changes would.
        return m.kind == MessageKind::Command && m.id == IDCANCEL && refusals++ == 0;
    };
    whenShown([](QWidget* window) {
        window->close();
        // A refused close leaves the window shown.
        EXPECT_TRUE(window->isVisible());
        window->close();
    });
    EXPECT_EQ(ui->runModal(kSample, procedure, nullptr), IDCANCEL);
    EXPECT_EQ(refusals, 2);
}

// A button's "&" is drawn as the platform draws it: the letter after it underlined, no "&".
// The button "继续打印&t" differs from "继续打印t" only by a short line under the "t".
TEST_F(QtRenderer, ButtonMnemonicIsTheUnderlinedLetter) {
    // Adds a one-button template under the given id. The two templates differ only in the button
    // text.
    auto add = [&](int id, const char* text) {
        DialogTemplate dialog;
        dialog.id = id;
        dialog.caption = "mnemonic";
        dialog.font = {"宋体", 9};
        dialog.width = 80;
        dialog.height = 30;
        ControlTemplate button;
        button.id = 1424;
        button.kind = ControlKind::PushButton;
        button.text = text;
        button.rect = {7, 8, 58, 14};
        dialog.controls = {button};
        resources.addDialog(dialog);
    };
    add(9001, "继续打印&t");
    add(9002, "继续打印t");
    DefaultProcedure none;
    const std::string withMnemonic = std::string(KVX_TEST_OUTPUT_DIR) + "/button_mnemonic.png";
    const std::string plain = std::string(KVX_TEST_OUTPUT_DIR) + "/button_plain.png";
    ASSERT_TRUE(ui->renderPng(9001, none, withMnemonic));
    ASSERT_TRUE(ui->renderPng(9002, none, plain));
    const QImage a(QString::fromStdString(withMnemonic)), b(QString::fromStdString(plain));
    ASSERT_EQ(a.size(), b.size());
    // Compares the two renders pixel by pixel. It counts the pixels that differ, how many of those
    // are darker in the mnemonic image, and the bounding box of all of them.
    int differing = 0, darker = 0, top = a.height(), bottom = -1, left = a.width(), right = -1;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y)) continue;
            ++differing;
            darker += qGray(a.pixel(x, y)) < qGray(b.pixel(x, y)) ? 1 : 0;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    ASSERT_GT(differing, 0) << "the mnemonic letter is not underlined";
    EXPECT_EQ(darker, differing) << "something other than a line was added";
    // A bottom - top of at most 1 allows a line one or two rows thick.
    EXPECT_LE(bottom - top, 1) << "rows " << top << " to " << bottom << ": more than an underline differs";
    // A width of 4 to 12 pixels fits under a single letter at 宋体 9.
    EXPECT_GE(right - left + 1, 4);
    EXPECT_LE(right - left + 1, 12) << "the line is longer than one letter";
}

// The font dialog a person sees is ours, in Chinese, with a colour choice; it gives back the
// Windows face name it was opened with when the person changes nothing but the colour and
// the style, and the face picked from its list otherwise.
TEST_F(QtRenderer, FontDialogIsChineseWithColoursAndKeepsTheWindowsFaceName) {
    FontDialogRequest request;
    // CF_INITTOLOGFONTSTRUCT makes the dialog start from logFont. CF_EFFECTS adds the strikeout,
    // underline and colour controls checked below.
    request.flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
    request.logFont.faceName = u"Arial";
    request.logFont.height = 96;  // 72 points
    // 0x808080 is the gray that the colour box is expected to show as selected.
    request.color = 0x808080;
    const std::string shot = std::string(KVX_TEST_OUTPUT_DIR) + "/font_dialog_qt.png";
    whenShown([&](QWidget* window) {
        EXPECT_EQ(window->windowTitle(), QStringLiteral("字体"));
        for (const char* text : {"删除线", "下划线", "确定", "取消"}) {
            bool found = false;
            for (auto* button : window->findChildren<QAbstractButton*>()) found |= button->text() == QString::fromUtf8(text);
            EXPECT_TRUE(found) << text;
        }
        auto* colours = window->findChild<QComboBox*>();
        ASSERT_NE(colours, nullptr);
        EXPECT_EQ(colours->currentText(), QStringLiteral("灰色"));
        // The person picks red and bold, as with the mouse.
        colours->setCurrentIndex(9);
        // setCurrentIndex alone does not emit activated, which Qt emits only for user interaction.
        // The test therefore emits it as a click would.
        emit colours->activated(9);
        QListWidget* styles = nullptr;
        for (auto* list : window->findChildren<QListWidget*>()) {
            // The style list is the one with four entries; row 2 gives bold, as the answer's
            // weight shows.
            if (list->count() == 4) styles = list;
        }
        ASSERT_NE(styles, nullptr);
        styles->setCurrentRow(2);
        window->grab().save(QString::fromStdString(shot));
        widgetWithText<QPushButton>(window, QStringLiteral("确定"))->click();
    });
    Dialog* noOwner = nullptr;
    // chooseFont runs its own modal loop, so the step queued by whenShown runs inside it.
    const std::optional<FontDialogAnswer> answer = ui->chooseFont(noOwner, request);
    ASSERT_TRUE(answer.has_value());
    // The face was not changed, so the requested name comes back as Arial. The 720 tenths are the
    // 72 points given by height 96.
    EXPECT_EQ(answer->logFont.faceName, u"Arial");
    EXPECT_EQ(answer->pointSizeTenths, 720);
    EXPECT_EQ(answer->logFont.weight, gdi::FW_BOLD);
    EXPECT_EQ(answer->color, gdi::rgb(0xFF, 0, 0));
    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());

    // A Chinese face picked from the list comes back by its Windows name.
    whenShown([&](QWidget* window) {
        QListWidget* faces = nullptr;
        for (auto* list : window->findChildren<QListWidget*>()) {
            if (!list->findItems(QStringLiteral("宋体"), Qt::MatchExactly).isEmpty()) faces = list;
        }
        ASSERT_NE(faces, nullptr);
        faces->setCurrentItem(faces->findItems(QStringLiteral("宋体"), Qt::MatchExactly).front());
        widgetWithText<QPushButton>(window, QStringLiteral("确定"))->click();
    });
    const std::optional<FontDialogAnswer> chinese = ui->chooseFont(noOwner, request);
    ASSERT_TRUE(chinese.has_value());
    EXPECT_EQ(chinese->logFont.faceName, u"宋体");
    // The colour was not touched in this run, so the request's gray comes back unchanged.
    EXPECT_EQ(chinese->color, 0x808080u);
}

}  // namespace
}  // namespace kvx::platform::ui::testing
