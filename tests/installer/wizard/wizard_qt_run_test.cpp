// The installer wizard shown by the Qt renderer (offscreen) and worked through its widgets
// as a person would: the message box answered, the network build ticked, the address typed
// into the address dialog's fields, the run waited for, Finish pressed. What the wizard
// asked of the installer and the result lines prove the window drives the same pages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "installer/wizard/install_sheet.h"
#include "installer/wizard/recording_backend.h"
#include "installer/wizard/wizard_resources.h"
#include "platform/ui/qt/qt_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace kvx::installer::wizard::testing {
namespace {

namespace ui = platform::ui;

template <typename Widget>
Widget* findByText(QWidget* top, const QString& text) {
    for (Widget* widget : top->findChildren<Widget*>()) {
        if (widget->text() == text && widget->isVisible()) return widget;
    }
    return nullptr;
}

// Clicks once the person's timer has returned: a click that opens a modal window runs its
// own event loop, in which the timer must fire again.
void clickLater(QAbstractButton* button) {
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}

void typeInto(QLineEdit* field, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
    }
}

TEST(WizardQtRun, APersonInstallsTheNetworkBuildThroughTheWindow) {
    ui::qt::QtUi qt(wizardResources(), {.offscreen = true, .programName = "KVX520DLSetup"});
    RecordingBackend backend;
    InstallSheet wizard(qt, backend);
    std::vector<RunLines> done;
    wizard.onRunDone([&](const RunLines& lines) { done.push_back(lines); });

    // What the person does next, step by step, as the windows come up.
    std::vector<std::string> boxes;
    int step = 0;
    int ticks = 0;
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        if (++ticks > 400) {  // 20 s: the wizard did not get there
            ADD_FAILURE() << "stuck at step " << step;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible()) dialog->done(0);
            }
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
            clickLater(box->defaultButton());
            return;
        }
        if (modal != nullptr && modal->windowTitle() == QStringLiteral("设置网络打印机")) {
            const auto fields = modal->findChildren<QLineEdit*>();
            if (fields.size() != 4) return;
            const QString address[] = {"192", "168", "5", "9"};
            for (int i = 0; i < 4; ++i) typeInto(fields[i], address[i]);
            clickLater(findByText<QPushButton>(modal, QStringLiteral("确定")));
            return;
        }
        if (modal == nullptr) return;
        auto press = [&](const char* text) {
            if (QPushButton* button = findByText<QPushButton>(modal, QString::fromUtf8(text)); button && button->isEnabled()) {
                clickLater(button);
                ++step;
            }
        };
        switch (step) {
            case 0: press("下一步(&N) >"); break;  // page 1
            case 1:                                 // page 3
                if (QCheckBox* box = findByText<QCheckBox>(modal, QStringLiteral("安装网络打印驱动"))) {
                    clickLater(box);
                    ++step;
                }
                break;
            case 2: press("下一步(&N) >"); break;  // to page 4: the run starts at its timer
            case 3: press("下一步(&N) >"); break;  // enabled once the run is done
            case 4:                                 // page 5: keep the machine running
                if (QCheckBox* box = findByText<QCheckBox>(modal, QStringLiteral("立即重新启动计算机"))) {
                    clickLater(box);
                    ++step;
                }
                break;
            case 5: press("完成"); break;
            default: break;
        }
    });
    person.start(50);
    const int result = qt.runSheet(wizard.sheet());
    person.stop();

    EXPECT_EQ(result, 1);
    EXPECT_EQ(step, 6);
    EXPECT_EQ(boxes, std::vector<std::string>{"安全通知: 为确保您的打印机可正常安装，请关闭杀毒软件。"});
    EXPECT_EQ(backend.ports, std::vector<std::string>{"192.168.5.9"});
    EXPECT_TRUE(backend.called("install net"));
    EXPECT_FALSE(backend.called("install usb"));
    EXPECT_FALSE(backend.called("restart"));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].from, "网络打印驱动安装成功!");
}

}  // namespace
}  // namespace kvx::installer::wizard::testing
