/*
 * Keeps a test's view of the desktop. Window placements and show counts are held in maps keyed by
 * dialog, tray icons with their handlers by icon id, and popup menus are answered from a queue.
 * Main windows are opened, and owned, by the headless host; everything else is a record a test
 * reads back.
 */
#include "platform/ui/headless_desktop.h"

namespace kvx::platform::ui {

HeadlessDesktop::HeadlessDesktop(const Resources& resources, ScreenMetrics screen) : ui_(resources), screen_(screen) {}

bool HeadlessDesktop::clickTray(int id, int mouseMessage) {
    auto it = icons_.find(id);
    if (it == icons_.end()) return false;
    // The handler may remove the icon; call a copy.
    TrayHandler handler = it->second.second;
    handler(mouseMessage);
    // The result is true whenever the icon existed, whatever the handler did.
    return true;
}

std::optional<TrayIcon> HeadlessDesktop::trayIcon(int id) const {
    auto it = icons_.find(id);
    if (it == icons_.end()) return std::nullopt;
    return it->second.first;
}

int HeadlessDesktop::timesShown(const Dialog& window) const {
    auto it = shown_.find(&window);
    return it == shown_.end() ? 0 : it->second;
}

Dialog* HeadlessDesktop::openMainWindow(int templateId, DialogProcedure& procedure) {
    Dialog* window = ui_.open(templateId, procedure);
    // try_emplace gives a new window a default placement without overwriting an existing one.
    if (window) windows_.try_emplace(window);
    return window;
}

void HeadlessDesktop::showWindow(Dialog& window, bool visible) {
    WindowPlacement& place = windows_[&window];
    // Only a change from hidden to visible counts; showing a visible window again does not.
    if (visible && !place.visible) ++shown_[&window];
    place.visible = visible;
}

void HeadlessDesktop::moveWindow(Dialog& window, int x, int y) {
    windows_[&window].x = x;
    windows_[&window].y = y;
}

void HeadlessDesktop::setTopmost(Dialog& window, bool topmost) { windows_[&window].topmost = topmost; }

WindowPlacement HeadlessDesktop::placement(const Dialog& window) const {
    auto it = windows_.find(&window);
    // A window that was never placed reads as a default WindowPlacement.
    return it == windows_.end() ? WindowPlacement{} : it->second;
}

bool HeadlessDesktop::addTrayIcon(const TrayIcon& icon, TrayHandler handler) {
    // Adding an existing id replaces its icon and handler; the call always reports success.
    icons_.insert_or_assign(icon.id, std::make_pair(icon, std::move(handler)));
    return true;
}

void HeadlessDesktop::removeTrayIcon(int id) { icons_.erase(id); }

int HeadlessDesktop::trackPopupMenu(const MenuTemplate& menu) {
    menusShown_.push_back(menu.id);
    // Every menu is recorded; with no queued answer it reads as dismissed, and each queued answer
    // is used once, in the order given.
    if (menuAnswers_.empty()) return 0;
    int command = menuAnswers_.front();
    menuAnswers_.pop_front();
    return command;
}

}  // namespace kvx::platform::ui
