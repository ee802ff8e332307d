// The document sheet in the window a person uses (the Qt renderer, offscreen): switching tabs
// leaves "应用(&A)" as it was; a change on a page turns it on.
#include <gtest/gtest.h>

// The fixture's headers name a member `emit`, which Qt's headers define away: they go first.
#include "ui_plugin_fixture.h"
#include "platform/ui/qt/qt_ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace kvx::test {
namespace {

class SheetWindow : public UiPluginTest {};

QPushButton* applyButton(QWidget* window) {
    for (auto* button : window->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("应用(&A)")) return button;
    }
    return nullptr;
}

TEST_F(SheetWindow, ApplyComesOnWithAChangeNotWithATabSwitch) {
    platform::ui::qt::QtUi qt(noResources, {.offscreen = true});
    auto host = makeHost(Build::Usb);
    auto sheet = host->openDocumentSheet(host->defaultDevMode(), qt);
    struct Seen {
        bool found = false;
        bool afterOpening = true, afterSwitching = true, afterSwitchingBack = true, afterChange = false;
    } seen;
    QTimer::singleShot(0, [&] {
        QWidget* window = QApplication::activeModalWidget();
        ASSERT_NE(window, nullptr);
        auto* tabs = window->findChild<QTabWidget*>();
        QPushButton* apply = applyButton(window);
        ASSERT_NE(tabs, nullptr);
        ASSERT_NE(apply, nullptr);
        seen.found = true;
        seen.afterOpening = apply->isEnabled();
        tabs->setCurrentIndex(1);  // as a click on the tab "其他设置" does
        seen.afterSwitching = apply->isEnabled();
        tabs->setCurrentIndex(0);
        tabs->setCurrentIndex(1);
        seen.afterSwitchingBack = apply->isEnabled();
        for (auto* box : tabs->currentWidget()->findChildren<QCheckBox*>()) {
            if (box->text() == QStringLiteral("缩放选项")) box->click();
        }
        seen.afterChange = apply->isEnabled();
        window->close();
    });
    qt.runSheet(sheet->sheet());
    ASSERT_TRUE(seen.found);
    EXPECT_FALSE(seen.afterOpening);
    EXPECT_FALSE(seen.afterSwitching);
    EXPECT_FALSE(seen.afterSwitchingBack);
    EXPECT_TRUE(seen.afterChange);
}

}  // namespace
}  // namespace kvx::test
