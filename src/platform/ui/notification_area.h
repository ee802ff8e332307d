// The machine's notification area: the toolbar of tray buttons that programs add through
// their desktop (desktop.h), shared by every process of one machine root.
//
// A desktop adds a button when its program adds a tray icon and takes it away when the
// program removes the icon. A program that is ended abruptly leaves its button behind, as
// the platform's notification area does until something repaints or deletes it; another
// process finds the toolbar (`TrayToolbar`), reads every button's text and owner, and
// deletes buttons.
//
// Each button is one file in <root>/.kvx/notification_area, named by the time it was added,
// the owner's process id and the icon id, holding the button text in UTF-8; adding and
// deleting are single file operations, so any number of processes can share it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::platform::ui {

// Adds the button of this process's icon `iconId` (replacing an earlier one of the same
// icon) at the end of the toolbar. False when the machine's notification area cannot be
// written.
bool addTrayButton(int iconId, std::string_view text);
// Takes this process's button of icon `iconId` away, when there is one.
void removeTrayButton(int iconId);

struct TrayButton {
    int ownerPid = 0;  // the process that added the icon
    int iconId = 0;
    std::u16string text;
};

// The toolbar as another process sees it: a view read when it is found and each time it
// is repainted, with buttons in the order they were added and indexes as the toolbar's
// messages use them (TB_BUTTONCOUNT, TB_GETBUTTON, TB_DELETEBUTTON).
class TrayToolbar {
public:
    // Finds the toolbar of the current machine root; nullopt when the machine has no
    // notification area yet (no program ever added a button).
    static std::optional<TrayToolbar> find();

    // Reads the buttons again.
    void repaint();
    std::size_t buttonCount() const { return buttons_.size(); }
    // The button at `index`; nullopt past the end.
    std::optional<TrayButton> button(std::size_t index) const;
    // The button's text as a reader of the owner's memory gets it: at most `maxBytes`
    // bytes of UTF-16 (whole code units).
    std::u16string readText(std::size_t index, std::size_t maxBytes) const;
    // Deletes the button at `index`; the buttons after it move one place up. False when
    // there is no such button or it is gone already.
    bool deleteButton(std::size_t index);

private:
    struct Entry {
        std::string file;
        TrayButton button;
    };
    TrayToolbar() = default;
    std::vector<Entry> buttons_;
};

}  // namespace kvx::platform::ui
