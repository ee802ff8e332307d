// What a program that lives in the notification area needs beyond dialogs: a main window
// that it shows, hides and places itself, the notification-area icon with its menu, and a
// message loop that runs until the program quits.
//
// The headless desktop (headless_desktop.h) is driven by tests: a test clicks the icon,
// picks menu commands from a script, moves time to fire timers and reads where the window
// is. The Qt desktop (qt/qt_desktop.h) puts the icon in the desktop's system tray.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/dialog.h"

namespace kvx::platform::ui {

// Mouse messages of a notification-area icon, numbered as the platform numbers them.
inline constexpr int WM_LBUTTONDBLCLK = 0x0203;  // 515
inline constexpr int WM_RBUTTONUP = 0x0205;      // 517
inline constexpr int WM_USER = 0x0400;

struct TrayIcon {
    int id = 0;
    int imageId = 0;  // the program's image (Resources::image)
    std::string tip;  // UTF-8
};

// Pixels of the screen: its size and the height of the taskbar strip below the work area.
struct ScreenMetrics {
    int width = 0;
    int height = 0;
    int taskbarBelowWorkArea = 0;
};

struct WindowPlacement {
    bool visible = false;
    bool topmost = false;
    int x = 0;
    int y = 0;
};

class Desktop {
public:
    using TrayHandler = std::function<void(int mouseMessage)>;

    virtual ~Desktop() = default;

    virtual Host& host() = 0;

    // Creates the main window from dialog `templateId`, initialises it and leaves it
    // hidden; nullptr without such a template. It lives as long as the desktop.
    virtual Dialog* openMainWindow(int templateId, DialogProcedure& procedure) = 0;
    virtual void showWindow(Dialog& window, bool visible) = 0;
    // Top-left corner in screen pixels.
    virtual void moveWindow(Dialog& window, int x, int y) = 0;
    virtual void setTopmost(Dialog& window, bool topmost) = 0;
    virtual WindowPlacement placement(const Dialog& window) const = 0;
    virtual ScreenMetrics screen() const = 0;

    // The icon and what its mouse messages do; false when there is no notification area.
    virtual bool addTrayIcon(const TrayIcon& icon, TrayHandler handler) = 0;
    virtual void removeTrayIcon(int id) = 0;
    // Shows menu `menu` at the cursor and waits for a choice: its command, 0 for none.
    virtual int trackPopupMenu(const MenuTemplate& menu) = 0;

    // Runs until quit() or until the main window ends; the quit code.
    virtual int run() = 0;
    virtual void quit(int code) = 0;
};

}  // namespace kvx::platform::ui
