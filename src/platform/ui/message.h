// What a dialog procedure receives: the messages a dialog procedure of the platform
// receives, with the platform's numbers for commands and notification codes so that a
// procedure reads like its description.
#pragma once

namespace kvx::platform::ui {

enum class MessageKind {
    InitDialog,  // once, after the controls exist and before the dialog is shown
    Command,     // id: control; code: notification (BN_CLICKED, EN_CHANGE, ...)
    SysCommand,  // id: system-menu command
    Timer,       // id: timer
    Scroll,      // id: scroll bar; code: SB_*; position: the thumb position for SB_THUMB*
    DrawItem,    // id: owner-drawn control to paint
    Help,        // id: control the help was asked on
    Close,       // the person closes the window
    PageNotify,  // code: PageNotification; property-sheet pages only
};

struct Message {
    MessageKind kind = MessageKind::Command;
    int id = 0;
    int code = 0;
    int position = 0;

    static Message init() { return {MessageKind::InitDialog, 0, 0, 0}; }
    static Message command(int id, int code) { return {MessageKind::Command, id, code, 0}; }
    static Message sysCommand(int command) { return {MessageKind::SysCommand, command, 0, 0}; }
    static Message timer(int id) { return {MessageKind::Timer, id, 0, 0}; }
    static Message scroll(int id, int code, int position) { return {MessageKind::Scroll, id, code, position}; }
    static Message drawItem(int id) { return {MessageKind::DrawItem, id, 0, 0}; }
    static Message help(int id) { return {MessageKind::Help, id, 0, 0}; }
    static Message close() { return {MessageKind::Close, 0, 0, 0}; }
    static Message pageNotify(int code) { return {MessageKind::PageNotify, 0, code, 0}; }
};

// Notification codes of commands.
inline constexpr int BN_CLICKED = 0;
inline constexpr int BN_DOUBLECLICKED = 5;
inline constexpr int EN_SETFOCUS = 0x0100;
inline constexpr int EN_KILLFOCUS = 0x0200;
inline constexpr int EN_CHANGE = 0x0300;
inline constexpr int CBN_SELCHANGE = 1;
inline constexpr int LBN_SELCHANGE = 1;
inline constexpr int LBN_DBLCLK = 2;

// Scroll codes.
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_PAGEUP = 2;
inline constexpr int SB_PAGEDOWN = 3;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_ENDSCROLL = 8;

// System commands.
inline constexpr int SC_CLOSE = 0xF060;

// Check states.
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
inline constexpr int BST_INDETERMINATE = 2;

// Notifications a property-sheet page receives (through MessageKind::PageNotify). Sheets
// and wizards are not built yet; pages will be ordinary dialogs that also hear these.
enum PageNotification : int {
    PSN_SETACTIVE = -200,
    PSN_KILLACTIVE = -201,
    PSN_APPLY = -202,
    PSN_RESET = -203,
    PSN_WIZBACK = -206,
    PSN_WIZNEXT = -207,
    PSN_WIZFINISH = -208,
};

}  // namespace kvx::platform::ui
