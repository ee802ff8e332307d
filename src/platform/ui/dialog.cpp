/*
 * Implements the Dialog runtime: each control's state is copied from the template once, at
 * construction, and afterwards changes only through Dialog's calls. The setters a procedure uses
 * change that state and report every change to the Host through notify. Some also send the
 * notification the platform would send, such as EN_CHANGE after setText on an edit box. The calls
 * standing for a person's actions first pass findUsable, change the state, and only then send the
 * command message, so the procedure reads the new state. send always offers a message to the
 * procedure first and applies the default handling only when the procedure leaves it unhandled.
 */
#include "platform/ui/dialog.h"

#include "platform/ui/dialog_units.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "platform/base/trace.h"
#include "platform/net/ipv4_address.h"

namespace kvx::platform::ui {

namespace {

// The kinds that click() and check() accept.
bool isButton(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::DefaultButton ||
           kind == ControlKind::OwnerDrawButton || kind == ControlKind::CheckBox || kind == ControlKind::RadioButton;
}

// The kinds that clearList, addItem, select and choose accept.
bool isList(ControlKind kind) { return kind == ControlKind::ListBox || kind == ControlKind::DropDownList; }

// setRange and setPosition accept both kinds, but scroll() accepts only SpinScrollBar.
bool hasRange(ControlKind kind) { return kind == ControlKind::ProgressBar || kind == ControlKind::SpinScrollBar; }

// The first `limit` characters of UTF-8 `text`.
std::string_view cutToCharacters(std::string_view text, int limit) {
    // A limit of zero or below means no limit, matching limitText's 0.
    if (limit <= 0) return text;
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx; every other byte starts a character.
        bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        // The cut falls where character number limit+1 begins. For "héllo" with limit 2, the
        // starts are at bytes 0, 1 and 3, and the third start gives substr(0, 3), which is "hé".
        if (startsCharacter && count++ == limit) return text.substr(0, i);
    }
    return text;
}

// Splits at dots into at most four fields, each parsed by net::parseIpv4Field. With fewer dots the
// remaining fields stay std::nullopt, so "10.0.1" leaves the fourth field empty. Anything after a
// fourth dot is ignored, so "1.2.3.4.5" gives 1, 2, 3, 4.
IpFields parseAddress(std::string_view text) {
    IpFields fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto dot = text.find('.');
        fields[i] = net::parseIpv4Field(text.substr(0, dot));
        // Without this break, remove_prefix(npos + 1) would be reached; the loop stops at the last
        // piece instead.
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return fields;
}

std::string formatAddress(const IpFields& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) text += '.';
        text += std::to_string(fields[i].value_or(0));
    }
    return text;
}

}  // namespace

MessageBoxFn messageBoxesOf(Host& host, Dialog* owner) {
    // host is captured by reference, so the returned function must not outlive it; only the owner
    // pointer is copied.
    return [&host, owner](const MessageBoxRequest& request) { return host.messageBox(owner, request); };
}

Dialog::Dialog(const DialogTemplate& layout, DialogProcedure& procedure, Host& host, Dialog* owner)
    : layout_(layout), procedure_(procedure), host_(host), owner_(owner), caption_(layout.caption) {
    // find() and click() hand out pointers into controls_; the vector is only filled here, so
    // those pointers stay valid for the dialog's life.
    controls_.reserve(layout.controls.size());
    for (const auto& control : layout.controls) {
        ControlState state;
        state.layout = control;
        // The template's style bits set the starting visibility and enabled state.
        state.visible = (control.style & kHidden) == 0;
        state.enabled = (control.style & kDisabled) == 0;
        // An IP-address control keeps its template text only as parsed fields; its text member
        // stays empty.
        if (control.kind == ControlKind::IpAddress) {
            state.address = parseAddress(control.text);
        } else {
            state.text = control.text;
        }
        controls_.push_back(std::move(state));
    }
}

void Dialog::initialize() { send(Message::init()); }

bool Dialog::send(const Message& message) {
    bool handled = false;
    // A procedure's failure must not unwind through the host's event loop.
    try {
        handled = procedure_.onMessage(*this, message);
    } catch (const std::exception& error) {
        tracef(kTraceLevelError, "ERROR UI:  dialog %d: %s\n", layout_.id, error.what());
        // Reports the message as handled, so the default handling is skipped after a failure.
        return true;
    }
    // The default handling's own result is not passed on; callers learn only whether the procedure
    // handled the message.
    if (!handled) defaultHandling(message);
    return handled;
}

bool Dialog::defaultHandling(const Message& message) {
    switch (message.kind) {
        case MessageKind::Command:
            if (message.code != BN_CLICKED) return false;
            // Ending with the button's id makes IDOK or IDCANCEL the dialog's result.
            if (message.id == IDOK || message.id == IDCANCEL) {
                end(message.id);
                return true;
            }
            return false;
        // Close is turned into a click of IDCANCEL through send, so the procedure still gets a
        // chance to refuse it. An unhandled SC_CLOSE thus becomes Close, then IDCANCEL, and
        // finally end(IDCANCEL).
        case MessageKind::Close: send(Message::command(IDCANCEL, BN_CLICKED)); return true;
        case MessageKind::SysCommand:
            // The platform keeps the low four bits of a system command for its own use, so they
            // are masked off before the comparison.
            if ((message.id & 0xFFF0) == SC_CLOSE) {
                send(Message::close());
                return true;
            }
            return false;
        default: return false;
    }
}

// ---- Procedures' calls ----

void Dialog::limitText(int id, int limit) {
    ControlState* control = find(id);
    if (!control || control->layout.kind != ControlKind::Edit) return;
    // The limit is kept in the control's own copy of the layout, and only type() reads it; setText
    // is not cut.
    control->layout.textLimit = limit;
}

void Dialog::sheetChanged() {
    if (sheetLink_) sheetLink_();
}

void Dialog::setCaption(std::string_view caption) {
    caption_ = caption;
    notify(ChangeKind::Caption);
}

void Dialog::setText(int id, std::string_view text) {
    ControlState* control = find(id);
    if (!control) return;
    if (control->layout.kind == ControlKind::IpAddress) {
        control->address = parseAddress(text);
        notify(ChangeKind::Control, id);
        return;
    }
    control->text = text;
    notify(ChangeKind::Control, id);
    // EN_CHANGE is sent after the new text is stored and reported, so a procedure reading the text
    // sees the new value.
    if (control->layout.kind == ControlKind::Edit) send(Message::command(id, EN_CHANGE));
}

std::string Dialog::text(int id) const {
    const ControlState* state = control(id);
    if (!state) return {};
    if (state->layout.kind == ControlKind::IpAddress) return formatAddress(state->address);
    return state->text;
}

void Dialog::setInt(int id, int value) { setText(id, std::to_string(value)); }

std::optional<int> Dialog::getInt(int id) const {
    std::string value = text(id);
    // Only spaces are trimmed. "  42 " gives 42, while "4x", "" and "+5" give nullopt because
    // from_chars must consume all of the text. A value out of int range also gives nullopt.
    std::string_view digits = value;
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
    int number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return number;
}

void Dialog::check(int id, int state) {
    ControlState* control = find(id);
    if (!control || !isButton(control->layout.kind)) return;
    // The state is stored as given, without checking it against the check-box states.
    control->check = state;
    notify(ChangeKind::Control, id);
}

int Dialog::checked(int id) const {
    const ControlState* state = control(id);
    return state ? state->check : BST_UNCHECKED;
}

void Dialog::enable(int id, bool enabled) {
    ControlState* control = find(id);
    if (!control) return;
    control->enabled = enabled;
    notify(ChangeKind::Control, id);
}

bool Dialog::isEnabled(int id) const {
    const ControlState* state = control(id);
    return state && state->enabled;
}

void Dialog::show(int id, bool visible) {
    ControlState* control = find(id);
    if (!control) return;
    control->visible = visible;
    notify(ChangeKind::Control, id);
}

void Dialog::setTextColor(int id, gdi::COLORREF color) {
    ControlState* control = find(id);
    if (!control) return;
    control->textColor = color;
    notify(ChangeKind::Control, id);
}

void Dialog::setTextBackground(int id, std::optional<gdi::COLORREF> color, bool transparent) {
    ControlState* control = find(id);
    if (!control) return;
    control->backgroundColor = color;
    control->transparent = transparent;
    notify(ChangeKind::Control, id);
}

void Dialog::setControlFont(int id, const ControlFont& font) {
    ControlState* control = find(id);
    if (!control) return;
    control->font = font;
    notify(ChangeKind::Control, id);
}

void Dialog::setBackground(std::optional<gdi::COLORREF> color) {
    background_ = color;
    notify(ChangeKind::Redraw, 0);
}

void Dialog::setImage(int id, int imageId) {
    ControlState* control = find(id);
    if (!control || control->layout.kind != ControlKind::Picture) return;
    control->layout.imageId = imageId;
    notify(ChangeKind::Control, id);
}

int Dialog::image(int id) const {
    const ControlState* state = control(id);
    return state ? state->layout.imageId : 0;
}

bool Dialog::isVisible(int id) const {
    const ControlState* state = control(id);
    return state && state->visible;
}

void Dialog::clearList(int id) {
    ControlState* control = find(id);
    if (!control || !isList(control->layout.kind)) return;
    control->items.clear();
    // Clearing the items also drops the selection, so selection() cannot point past the end.
    control->selection = -1;
    notify(ChangeKind::Control, id);
}

int Dialog::addItem(int id, std::string_view text) {
    ControlState* control = find(id);
    if (!control || !isList(control->layout.kind)) return -1;
    control->items.emplace_back(text);
    notify(ChangeKind::Control, id);
    // The new item is the last one, so its index is size - 1.
    return static_cast<int>(control->items.size()) - 1;
}

void Dialog::select(int id, int index) {
    ControlState* control = find(id);
    if (!control || !isList(control->layout.kind)) return;
    bool valid = index >= 0 && index < static_cast<int>(control->items.size());
    // An out-of-range index clears the selection here, whereas choose() refuses such an index.
    control->selection = valid ? index : -1;
    notify(ChangeKind::Control, id);
}

int Dialog::selection(int id) const {
    const ControlState* state = control(id);
    return state ? state->selection : -1;
}

std::vector<std::string> Dialog::items(int id) const {
    const ControlState* state = control(id);
    return state ? state->items : std::vector<std::string>{};
}

void Dialog::setAddress(int id, const IpAddress& address) {
    ControlState* control = find(id);
    if (!control || control->layout.kind != ControlKind::IpAddress) return;
    // Copying each byte fills every optional field, so afterwards addressBlank is false.
    for (std::size_t i = 0; i < address.size(); ++i) control->address[i] = address[i];
    notify(ChangeKind::Control, id);
}

void Dialog::clearAddress(int id) {
    ControlState* control = find(id);
    if (!control || control->layout.kind != ControlKind::IpAddress) return;
    control->address = IpFields{};
    notify(ChangeKind::Control, id);
}

IpAddress Dialog::address(int id) const {
    IpAddress address{};
    IpFields fields = addressFields(id);
    for (std::size_t i = 0; i < fields.size(); ++i) address[i] = fields[i].value_or(0);
    return address;
}

IpFields Dialog::addressFields(int id) const {
    const ControlState* state = control(id);
    return state ? state->address : IpFields{};
}

bool Dialog::addressBlank(int id) const {
    IpFields fields = addressFields(id);
    // Blank only when all four fields are empty; an unknown id also counts as blank.
    return std::none_of(fields.begin(), fields.end(), [](const auto& field) { return field.has_value(); });
}

void Dialog::setRange(int id, int minimum, int maximum) {
    ControlState* control = find(id);
    if (!control || !hasRange(control->layout.kind)) return;
    control->rangeMin = minimum;
    control->rangeMax = maximum;
    // Taking max(minimum, maximum) as the upper bound keeps std::clamp's bounds in order. A
    // reversed range (10, 5) pins a position of 50 to 10.
    control->position = std::clamp(control->position, minimum, std::max(minimum, maximum));
    notify(ChangeKind::Control, id);
}

void Dialog::setPosition(int id, int position) {
    ControlState* control = find(id);
    if (!control || !hasRange(control->layout.kind)) return;
    control->position = std::clamp(position, control->rangeMin, std::max(control->rangeMin, control->rangeMax));
    notify(ChangeKind::Control, id);
}

int Dialog::position(int id) const {
    const ControlState* state = control(id);
    return state ? state->position : 0;
}

void Dialog::end(int result) {
    // Only the first end() counts and its result wins. Dropping the timers makes deliverTimer
    // ignore later timer ids.
    if (ended_) return;
    ended_ = true;
    result_ = result;
    timers_.clear();
    notify(ChangeKind::Ended);
}

int Dialog::runModal(int templateId, DialogProcedure& procedure) { return host_.runModal(templateId, procedure, this); }
int Dialog::runModal(const DialogTemplate& layout, DialogProcedure& procedure) {
    return host_.runModal(layout, procedure, this);
}

int Dialog::runModal(const Resources& module, int templateId, DialogProcedure& procedure) {
    return host_.runModal(module, templateId, procedure, this);
}

int Dialog::messageBox(std::string_view text, std::string_view caption, MessageBoxIcon icon,
                       MessageBoxButtons buttons) {
    MessageBoxRequest request;
    request.caption = caption;
    request.text = text;
    request.icon = icon;
    request.buttons = buttons;
    return host_.messageBox(this, request);
}

std::string Dialog::loadString(int id) const { return host_.resources().string(id).value_or(""); }

void Dialog::setTimer(int timerId, Millis interval) {
    if (ended_) return;
    // Calling again for a running timer replaces its interval.
    timers_[timerId] = interval;
    notify(ChangeKind::Timers, timerId);
}

void Dialog::killTimer(int timerId) {
    // The host is told only when a timer was actually removed.
    if (timers_.erase(timerId) > 0) notify(ChangeKind::Timers, timerId);
}

void Dialog::redraw(int id) { notify(ChangeKind::Redraw, id); }

void Dialog::appendSystemMenu(int command, std::string_view text) {
    systemMenu_.push_back(MenuItem{command, std::string(text), {}});
    notify(ChangeKind::SystemMenu);
}

// ---- A person's actions ----

bool Dialog::click(int id) {
    ControlState* control = findUsable(id);
    if (!control || !isButton(control->layout.kind)) return false;
    if (control->layout.kind == ControlKind::CheckBox) {
        // Toggles between checked and unchecked; any other state set through check() becomes
        // checked.
        control->check = control->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        notify(ChangeKind::Control, id);
    } else if (control->layout.kind == ControlKind::RadioButton) {
        // The radio buttons of one group run from a kGroupStart control to the next one.
        auto self = static_cast<std::size_t>(control - controls_.data());
        std::size_t first = self;
        while (first > 0 && (controls_[first].layout.style & kGroupStart) == 0) --first;
        for (std::size_t i = first; i < controls_.size(); ++i) {
            // Stops at the next group start after the clicked control. With radios A (group
            // start), B and C (group start), clicking B checks B, unchecks A, and leaves C alone.
            if (i > self && (controls_[i].layout.style & kGroupStart) != 0) break;
            if (controls_[i].layout.kind != ControlKind::RadioButton) continue;
            int state = i == self ? BST_CHECKED : BST_UNCHECKED;
            // Only radios whose state actually changes are reported to the host.
            if (controls_[i].check == state) continue;
            controls_[i].check = state;
            notify(ChangeKind::Control, controls_[i].layout.id);
        }
    }
    // BN_CLICKED follows the state change for every button kind, so the procedure reads the new
    // check.
    send(Message::command(id, BN_CLICKED));
    return true;
}

bool Dialog::type(int id, std::string_view text) {
    ControlState* control = findUsable(id);
    if (!control || control->layout.kind != ControlKind::Edit) return false;
    control->text = cutToCharacters(text, control->layout.textLimit);
    notify(ChangeKind::Control, id);
    send(Message::command(id, EN_CHANGE));
    return true;
}

bool Dialog::typeAddress(int id, const IpFields& fields) {
    ControlState* control = findUsable(id);
    if (!control || control->layout.kind != ControlKind::IpAddress) return false;
    control->address = fields;
    notify(ChangeKind::Control, id);
    send(Message::command(id, EN_CHANGE));
    return true;
}

bool Dialog::choose(int id, int index) {
    ControlState* control = findUsable(id);
    if (!control || !isList(control->layout.kind)) return false;
    // Unlike select(), an out-of-range index is refused and nothing is sent.
    if (index < 0 || index >= static_cast<int>(control->items.size())) return false;
    control->selection = index;
    notify(ChangeKind::Control, id);
    send(Message::command(id, control->layout.kind == ControlKind::ListBox ? LBN_SELCHANGE : CBN_SELCHANGE));
    return true;
}

bool Dialog::scroll(int id, int code, int thumbPosition) {
    ControlState* control = findUsable(id);
    if (!control || control->layout.kind != ControlKind::SpinScrollBar) return false;
    // The platform leaves moving the thumb to the procedure, except for the thumb itself.
    if (code == SB_THUMBPOSITION || code == SB_THUMBTRACK) {
        control->position = std::clamp(thumbPosition, control->rangeMin, std::max(control->rangeMin, control->rangeMax));
        notify(ChangeKind::Control, id);
    }
    // The procedure gets the thumb position as given, not the clamped one.
    send(Message::scroll(id, code, thumbPosition));
    return true;
}

bool Dialog::chooseSystemMenu(int command) {
    if (ended_) return false;
    // SC_CLOSE, with any low bits, is always known; other commands only once appendSystemMenu has
    // added them.
    bool known = (command & 0xFFF0) == SC_CLOSE ||
                 std::any_of(systemMenu_.begin(), systemMenu_.end(),
                             [command](const MenuItem& item) { return item.command == command; });
    if (!known) return false;
    send(Message::sysCommand(command));
    return true;
}

bool Dialog::askHelp(int id) {
    if (ended_) return false;
    send(Message::help(id));
    return true;
}

void Dialog::close() {
    if (!ended_) send(Message::close());
}

void Dialog::deliverTimer(int timerId) {
    // A timer that was killed or never set is ignored even if the host still delivers it.
    if (!ended_ && timers_.count(timerId) > 0) send(Message::timer(timerId));
}

void Dialog::paintItem(int id) {
    const ControlState* state = control(id);
    if (ended_ || !state || state->layout.kind != ControlKind::OwnerDrawButton) return;
    // The template's rectangle is in dialog units and is converted with the base units of the
    // dialog's font.
    const PixelRect pixels = toPixels(state->layout.rect, baseUnitsFor(layout_.font));
    auto canvas = std::make_unique<gdi::Dib24>(pixels.width, pixels.height);
    canvas->fill(gdi::kWhite);
    // Each painting replaces the previous picture; a procedure that paints nothing leaves a white
    // one.
    pictures_[id] = std::move(canvas);
    // itemCanvas gives a bitmap only while DrawItem is being sent for this id; painting_ is reset
    // afterwards.
    painting_ = id;
    send(Message::drawItem(id));
    painting_ = 0;
}

gdi::Dib24* Dialog::itemCanvas(int id) {
    if (id != painting_) return nullptr;
    auto it = pictures_.find(id);
    return it == pictures_.end() ? nullptr : it->second.get();
}

const gdi::Dib24* Dialog::itemPicture(int id) const {
    auto it = pictures_.find(id);
    return it == pictures_.end() ? nullptr : it->second.get();
}

// ---- State ----

const ControlState* Dialog::control(int id) const {
    // A linear search; when several controls share an id, the first one wins.
    auto it = std::find_if(controls_.begin(), controls_.end(), [id](const ControlState& c) { return c.layout.id == id; });
    return it == controls_.end() ? nullptr : &*it;
}

ControlState* Dialog::find(int id) {
    auto it = std::find_if(controls_.begin(), controls_.end(), [id](const ControlState& c) { return c.layout.id == id; });
    return it == controls_.end() ? nullptr : &*it;
}

ControlState* Dialog::findUsable(int id) {
    ControlState* control = find(id);
    // An ended dialog, or a hidden or disabled control, refuses every person's action.
    if (ended_ || !control || !control->visible || !control->enabled) return nullptr;
    return control;
}

// Every change reaches the host at once, before the calling method returns.
void Dialog::notify(ChangeKind kind, int id) { host_.changed(*this, Change{kind, id}); }

}  // namespace kvx::platform::ui
