#include "platform/ui/qt/qt_desktop.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWidget>
#include <map>

#include "platform/ui/notification_area.h"

namespace kvx::platform::ui::qt {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void addItems(QMenu& menu, const std::vector<MenuItem>& items, int& chosen) {
    for (const auto& item : items) {
        if (item.text.empty()) {
            menu.addSeparator();
        } else if (!item.popup.empty()) {
            addItems(*menu.addMenu(qs(item.text)), item.popup, chosen);
        } else {
            int command = item.command;
            menu.addAction(qs(item.text), [&chosen, command] { chosen = command; });
        }
    }
}

}  // namespace

struct QtDesktop::Impl {
    std::map<int, QSystemTrayIcon*> icons;  // owned by the application object
};

QtDesktop::QtDesktop(QtUi& ui) : ui_(ui), impl_(std::make_unique<Impl>()) {
    QApplication::setQuitOnLastWindowClosed(false);
    ui_.setEndedHandler([](Dialog&) { QApplication::exit(0); });
}

QtDesktop::~QtDesktop() { ui_.setEndedHandler({}); }

Dialog* QtDesktop::openMainWindow(int templateId, DialogProcedure& procedure) {
    return ui_.openModeless(templateId, procedure);
}

void QtDesktop::showWindow(Dialog& window, bool visible) {
    if (QWidget* widget = ui_.windowOf(window)) {
        if (visible) {
            widget->show();
            widget->raise();
            widget->activateWindow();
        } else {
            widget->hide();
        }
    }
}

void QtDesktop::moveWindow(Dialog& window, int x, int y) {
    if (QWidget* widget = ui_.windowOf(window)) widget->move(x, y);
}

void QtDesktop::setTopmost(Dialog& window, bool topmost) {
    QWidget* widget = ui_.windowOf(window);
    if (!widget || widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == topmost) return;
    bool visible = widget->isVisible();
    widget->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    // Changing a window's flags hides it.
    if (visible) widget->show();
}

WindowPlacement QtDesktop::placement(const Dialog& window) const {
    WindowPlacement place;
    if (QWidget* widget = ui_.windowOf(window)) {
        place.visible = widget->isVisible();
        place.topmost = widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        place.x = widget->x();
        place.y = widget->y();
    }
    return place;
}

ScreenMetrics QtDesktop::screen() const {
    ScreenMetrics metrics;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect whole = screen->geometry();
        QRect work = screen->availableGeometry();
        metrics.width = whole.width();
        metrics.height = whole.height();
        metrics.taskbarBelowWorkArea = std::max(0, whole.bottom() - work.bottom());
    }
    return metrics;
}

bool QtDesktop::addTrayIcon(const TrayIcon& icon, TrayHandler handler) {
    // The machine root's notification area holds the button whether or not the host
    // desktop shows a tray, so that other programs of the machine see it (the removal).
    addTrayButton(icon.id, icon.tip);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    // Its parent is the application, which deletes it when the program ends before a
    // deferred deletion (removeTrayIcon) has run.
    auto* tray = new QSystemTrayIcon(QCoreApplication::instance());
    tray->setIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    tray->setToolTip(qs(icon.tip));
    QObject::connect(tray, &QSystemTrayIcon::activated, [handler](QSystemTrayIcon::ActivationReason reason) {
        // A single click opens the window too: many desktops never report a double click.
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) handler(WM_LBUTTONDBLCLK);
        if (reason == QSystemTrayIcon::Context) handler(WM_RBUTTONUP);
    });
    tray->show();
    if (auto earlier = impl_->icons.find(icon.id); earlier != impl_->icons.end()) earlier->second->deleteLater();
    impl_->icons[icon.id] = tray;
    return true;
}

void QtDesktop::removeTrayIcon(int id) {
    removeTrayButton(id);
    auto found = impl_->icons.find(id);
    if (found == impl_->icons.end()) return;
    QSystemTrayIcon* tray = found->second;
    impl_->icons.erase(found);
    // The removal may come from inside the icon's own click (its menu's exit command), and
    // hiding the icon deletes the window that is still handling that click: both wait until
    // Qt is back in its event loop (or the application goes, taking its children).
    tray->deleteLater();
}

int QtDesktop::trackPopupMenu(const MenuTemplate& menu) {
    QMenu popup;
    int chosen = 0;
    addItems(popup, menu.items, chosen);
    popup.exec(QCursor::pos());
    return chosen;
}

int QtDesktop::run() { return QApplication::exec(); }

void QtDesktop::quit(int code) { QApplication::exit(code); }

}  // namespace kvx::platform::ui::qt
