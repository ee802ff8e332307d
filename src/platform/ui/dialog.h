// The dialog runtime: a dialog made from a numbered template, the state of its controls,
// and the procedure that gives it behaviour.
//
// A program writes a DialogProcedure per dialog. The procedure receives what a dialog
// procedure of the platform receives (message.h) and acts through the calls of Dialog:
// check, enable, show, set and read texts, numbers, lists and IP addresses, end the dialog,
// open a nested modal dialog, show a message box, start and stop timers, redraw.
//
// The Dialog holds the truth about every control. A Host shows it: the headless host
// (headless.h) lets a test drive a dialog as a person would and read every control; the Qt
// renderer (qt/qt_ui.h) draws it for a person. Both feed what a person does back through
// the same calls (click, type, choose, ...), so a procedure cannot tell them apart.
//
// Property sheets (property_sheet.h) hold dialogs as pages: a page also hears PageNotify
// and tells its sheet of changes through sheetChanged(); a wizard page reaches its sheet
// through sheet() to set the wizard's buttons, and answers a notification through
// setNotifyResult(), as a page procedure of the platform sets its message result.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/bitmaps.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/font_dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"

namespace kvx::platform::ui {

class Dialog;
class PropertySheet;

class DialogProcedure {
public:
    virtual ~DialogProcedure() = default;
    // True when the message was handled; false leaves it to the default handling
    // (IDOK and IDCANCEL end the dialog, closing the window is IDCANCEL).
    virtual bool onMessage(Dialog& dialog, const Message& message) = 0;
};

// A procedure from a function, for small dialogs.
class ProcedureFunction final : public DialogProcedure {
public:
    using Function = std::function<bool(Dialog&, const Message&)>;
    explicit ProcedureFunction(Function function) : function_(std::move(function)) {}
    bool onMessage(Dialog& dialog, const Message& message) override { return function_(dialog, message); }

private:
    Function function_;
};

// A dialog that only needs the default handling (an about box).
class DefaultProcedure final : public DialogProcedure {
public:
    bool onMessage(Dialog&, const Message&) override { return false; }
};

using IpAddress = std::array<std::uint8_t, 4>;
// The four fields of an IP-address control; a field a person left empty is std::nullopt.
using IpFields = std::array<std::optional<std::uint8_t>, 4>;

// A control's own font, as a procedure makes one for it: the dialog's face unless named.
struct ControlFont {
    int pixelHeight = 0;
    bool bold = false;
    std::string face;  // empty: the desktop's default face
};

struct ControlState {
    ControlTemplate layout;
    std::string text;
    bool enabled = true;
    bool visible = true;
    int check = BST_UNCHECKED;
    std::vector<std::string> items;  // list boxes and drop-down lists
    int selection = -1;
    IpFields address{};
    int rangeMin = 0;  // progress bars and scroll bars
    int rangeMax = 100;
    int position = 0;
    // What the procedure paints the control with (the platform's colour messages and
    // WM_SETFONT): nullopt keeps the desktop's look. A transparent text shows what lies
    // beneath it.
    std::optional<gdi::COLORREF> textColor;
    std::optional<gdi::COLORREF> backgroundColor;
    bool transparent = false;
    std::optional<ControlFont> font;
};

enum class ChangeKind { Control, Caption, Timers, Redraw, SystemMenu, Ended };

struct Change {
    ChangeKind kind;
    int id = 0;  // the control, for Control and Redraw (0: the whole dialog)
};

// What shows dialogs.
class Host {
public:
    virtual ~Host() = default;
    virtual const Resources& resources() const = 0;
    // Creates dialog `templateId`, initialises it and runs it until it ends; its result,
    // or -1 when there is no such template.
    virtual int runModal(int templateId, DialogProcedure& procedure, Dialog* owner) = 0;
    // The same with a template of another module's resources (a plug-in library's own
    // dialogs, shown over a page the host made from that library).
    virtual int runModal(const Resources& module, int templateId, DialogProcedure& procedure, Dialog* owner) = 0;
    // The same with a template of the caller's own resources (a plug-in's, over a host's page).
    virtual int runModal(const DialogTemplate& layout, DialogProcedure& procedure, Dialog* owner) = 0;
    virtual int messageBox(Dialog* owner, const MessageBoxRequest& request) = 0;
    // A dialog's state changed; the host redraws what it shows.
    virtual void changed(Dialog& dialog, const Change& change) = 0;
    // The system font dialog over `owner` (font_dialog.h): the choice, or std::nullopt when
    // it was cancelled.
    virtual std::optional<FontDialogAnswer> chooseFont(Dialog* owner, const FontDialogRequest& request);
};

// The message boxes of `host`, owned by `owner`, for components that are handed a
// MessageBoxFn (message_box.h) rather than a dialog.
MessageBoxFn messageBoxesOf(Host& host, Dialog* owner = nullptr);

class Dialog {
public:
    using Millis = std::chrono::milliseconds;

    Dialog(const DialogTemplate& layout, DialogProcedure& procedure, Host& host, Dialog* owner = nullptr);
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    const DialogTemplate& layout() const { return layout_; }
    int templateId() const { return layout_.id; }
    Dialog* owner() const { return owner_; }
    Host& host() const { return host_; }

    // Sends InitDialog. Hosts call it once, before showing the dialog.
    void initialize();
    // Gives `message` to the procedure, then applies the default handling when it was not
    // handled. True when the procedure handled it.
    bool send(const Message& message);

    // ---- Calls for procedures ----

    const std::string& caption() const { return caption_; }
    void setCaption(std::string_view caption);

    // Text of a control. Setting the text of an edit box notifies EN_CHANGE, as the
    // platform does; an IP-address control takes and gives "a.b.c.d" (empty fields as 0).
    void setText(int id, std::string_view text);
    std::string text(int id) const;
    void setInt(int id, int value);
    // The control's text as a decimal integer; std::nullopt when it is not one.
    std::optional<int> getInt(int id) const;

    void check(int id, int state);
    int checked(int id) const;
    void enable(int id, bool enabled);
    bool isEnabled(int id) const;
    void show(int id, bool visible);
    bool isVisible(int id) const;

    void clearList(int id);
    // Appends an item; its index, or -1 when `id` is not a list.
    int addItem(int id, std::string_view text);
    void select(int id, int index);  // -1: no selection
    int selection(int id) const;
    std::vector<std::string> items(int id) const;

    void setAddress(int id, const IpAddress& address);
    void clearAddress(int id);
    // The address with empty fields as 0.
    IpAddress address(int id) const;
    IpFields addressFields(int id) const;
    bool addressBlank(int id) const;

    // How a control is painted: text colour, background (nullopt with `transparent`: none),
    // and its own font.
    void setTextColor(int id, gdi::COLORREF color);
    void setTextBackground(int id, std::optional<gdi::COLORREF> color, bool transparent);
    void setControlFont(int id, const ControlFont& font);
    // The background of the dialog itself (nullopt: the desktop's).
    void setBackground(std::optional<gdi::COLORREF> color);
    std::optional<gdi::COLORREF> background() const { return background_; }

    // Pictures: shows image `imageId` of the program's resources.
    void setImage(int id, int imageId);
    int image(int id) const;

    void setRange(int id, int minimum, int maximum);
    void setPosition(int id, int position);
    int position(int id) const;

    // Ends the dialog with `result`; the host closes it once the current message is done.
    void end(int result);
    bool ended() const { return ended_; }
    int result() const { return result_; }

    // Runs dialog `templateId` modally over this one: its result, -1 without such a template.
    int runModal(int templateId, DialogProcedure& procedure);
    // The same with template `templateId` of `module`.
    int runModal(const Resources& module, int templateId, DialogProcedure& procedure);
    int runModal(const DialogTemplate& layout, DialogProcedure& procedure);
    int messageBox(std::string_view text, std::string_view caption, MessageBoxIcon icon = MessageBoxIcon::None,
                   MessageBoxButtons buttons = MessageBoxButtons::Ok);
    // The system font dialog over this one.
    std::optional<FontDialogAnswer> chooseFont(const FontDialogRequest& request) { return host_.chooseFont(this, request); }
    // A string of the program's string table ("" when it has none of that number).
    std::string loadString(int id) const;

    // Starts (or restarts) timer `timerId`; the procedure hears Timer every `interval`.
    void setTimer(int timerId, Millis interval);
    void killTimer(int timerId);
    const std::map<int, Millis>& timers() const { return timers_; }

    void redraw(int id = 0);

    // The most characters a person can type into edit box `id` (0: no limit).
    void limitText(int id, int limit);

    // A value the procedure keeps with the window, and the value the window was created
    // with (a property-sheet page's creation record).
    void setUserData(std::intptr_t value) { userData_ = value; }
    std::intptr_t userData() const { return userData_; }
    void setCreationParameter(std::intptr_t value) { creationParameter_ = value; }
    std::intptr_t creationParameter() const { return creationParameter_; }

    // Pages: tells the sheet that the page holds changes (the sheet enables Apply).
    void sheetChanged();
    void setSheetLink(std::function<void()> onChanged) { sheetLink_ = std::move(onChanged); }
    // Pages: the sheet that holds this page (nullptr for a dialog of its own).
    PropertySheet* sheet() const { return sheet_; }
    void setSheet(PropertySheet* sheet) { sheet_ = sheet; }
    // Pages: the answer to the notification being handled (the platform's message
    // result): -1 keeps a wizard on its page or refuses an activation, a template number
    // moves the wizard to that page, nonzero after PSN_WIZFINISH keeps the wizard open.
    // The sheet clears it before every notification.
    void setNotifyResult(std::intptr_t result) { notifyResult_ = result; }
    std::intptr_t notifyResult() const { return notifyResult_; }

    // Entries a procedure adds to the window's system menu (the platform's menu under the
    // title-bar icon); choosing one sends SysCommand with its command.
    void appendSystemMenu(int command, std::string_view text);
    const std::vector<MenuItem>& systemMenu() const { return systemMenu_; }

    // ---- What a person does (hosts and tests) ----
    // Each returns false, and sends nothing, when a person could not do it: no such
    // control, a hidden or disabled one, one of another kind, or a dialog already ended.

    // Buttons, check boxes, radio buttons: checks as the control does, then BN_CLICKED.
    bool click(int id);
    // Edit boxes: replaces the text, cut to the control's limit, then EN_CHANGE.
    bool type(int id, std::string_view text);
    // IP-address controls: the fields as typed, then EN_CHANGE.
    bool typeAddress(int id, const IpFields& fields);
    // Lists: selects item `index`, then CBN_SELCHANGE / LBN_SELCHANGE.
    bool choose(int id, int index);
    // Scroll bars: moves the thumb as `code` says, then Scroll.
    bool scroll(int id, int code, int thumbPosition = 0);
    bool chooseSystemMenu(int command);
    bool askHelp(int id);
    void close();
    // Timers and painting, delivered by the host.
    void deliverTimer(int timerId);
    void paintItem(int id);

    // Owner-drawn controls: while the procedure hears DrawItem for `id`, the bitmap it paints
    // (white, of the control's size in pixels); nullptr otherwise.
    gdi::Dib24* itemCanvas(int id);
    // The control's last painting, for hosts and tests; nullptr before the first.
    const gdi::Dib24* itemPicture(int id) const;

    // ---- Reading the state (hosts and tests) ----
    const std::vector<ControlState>& controls() const { return controls_; }
    // The first control with `id`, or nullptr.
    const ControlState* control(int id) const;

private:
    ControlState* find(int id);
    ControlState* findUsable(int id);
    void notify(ChangeKind kind, int id = 0);
    bool defaultHandling(const Message& message);

    const DialogTemplate& layout_;
    DialogProcedure& procedure_;
    Host& host_;
    Dialog* owner_;
    std::string caption_;
    std::vector<ControlState> controls_;
    std::map<int, Millis> timers_;
    std::vector<MenuItem> systemMenu_;
    bool ended_ = false;
    int result_ = 0;
    std::intptr_t userData_ = 0;
    std::intptr_t creationParameter_ = 0;
    std::function<void()> sheetLink_;
    PropertySheet* sheet_ = nullptr;
    std::optional<gdi::COLORREF> background_;
    std::intptr_t notifyResult_ = 0;
    std::map<int, std::unique_ptr<gdi::Dib24>> pictures_;
    int painting_ = 0;  // the owner-drawn control being painted
};

}  // namespace kvx::platform::ui
