// The desktop without a screen, for tests: the window's placement is a record, the
// notification-area icons are a list a test reads and clicks, menu choices come from a
// script, and time moves only when the test moves it (HeadlessUi::advance).
#pragma once

#include <deque>
#include <map>
#include <optional>

#include "platform/ui/desktop.h"
#include "platform/ui/headless.h"

namespace kvx::platform::ui {

class HeadlessDesktop final : public Desktop {
public:
    using Millis = HeadlessUi::Millis;

    explicit HeadlessDesktop(const Resources& resources, ScreenMetrics screen = {1280, 1024, 40});

    HeadlessUi& ui() { return ui_; }

    // ---- What a test does ----
    // Sends mouse message `mouseMessage` from icon `id`; false when there is no such icon.
    bool clickTray(int id, int mouseMessage);
    // The command the next menu is answered with (0: the menu is dismissed).
    void answerMenu(int command) { menuAnswers_.push_back(command); }
    const std::vector<int>& menusShown() const { return menusShown_; }
    std::optional<TrayIcon> trayIcon(int id) const;
    // Moves time on, firing timers (HeadlessUi::advance).
    void advance(Millis elapsed) { ui_.advance(elapsed); }
    bool quitPosted() const { return quitCode_.has_value(); }
    // How many times the window was shown from hidden.
    int timesShown(const Dialog& window) const;

    // ---- Desktop ----
    Host& host() override { return ui_; }
    Dialog* openMainWindow(int templateId, DialogProcedure& procedure) override;
    void showWindow(Dialog& window, bool visible) override;
    void moveWindow(Dialog& window, int x, int y) override;
    void setTopmost(Dialog& window, bool topmost) override;
    WindowPlacement placement(const Dialog& window) const override;
    ScreenMetrics screen() const override { return screen_; }
    bool addTrayIcon(const TrayIcon& icon, TrayHandler handler) override;
    void removeTrayIcon(int id) override;
    int trackPopupMenu(const MenuTemplate& menu) override;
    // Headless there is nobody to wait for: returns the quit code when quit was posted,
    // else 0 at once.
    int run() override { return quitCode_.value_or(0); }
    void quit(int code) override { quitCode_ = code; }

private:
    HeadlessUi ui_;
    ScreenMetrics screen_;
    std::map<const Dialog*, WindowPlacement> windows_;
    std::map<const Dialog*, int> shown_;
    std::map<int, std::pair<TrayIcon, TrayHandler>> icons_;
    std::deque<int> menuAnswers_;
    std::vector<int> menusShown_;
    std::optional<int> quitCode_;
};

}  // namespace kvx::platform::ui
