// The desktop of a person: the main window is a Qt window, the notification-area icon is a
// QSystemTrayIcon, and run() is Qt's event loop.
#pragma once

#include <memory>

#include "platform/ui/desktop.h"
#include "platform/ui/qt/qt_ui.h"

namespace kvx::platform::ui::qt {

class QtDesktop final : public Desktop {
public:
    explicit QtDesktop(QtUi& ui);
    ~QtDesktop() override;

    Host& host() override { return ui_; }
    Dialog* openMainWindow(int templateId, DialogProcedure& procedure) override;
    void showWindow(Dialog& window, bool visible) override;
    void moveWindow(Dialog& window, int x, int y) override;
    void setTopmost(Dialog& window, bool topmost) override;
    WindowPlacement placement(const Dialog& window) const override;
    ScreenMetrics screen() const override;
    bool addTrayIcon(const TrayIcon& icon, TrayHandler handler) override;
    void removeTrayIcon(int id) override;
    int trackPopupMenu(const MenuTemplate& menu) override;
    int run() override;
    void quit(int code) override;

private:
    struct Impl;
    QtUi& ui_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kvx::platform::ui::qt
