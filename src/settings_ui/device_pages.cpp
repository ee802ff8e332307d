// The device sheet's pages: the device functions page (fingerprint printing and the
// printer's registered fingerprints, behind the administrator password) and the About page.
#include <cstdint>
#include <optional>

#include "common/shared_state.h"
#include "platform/base/codepage.h"
#include "platform/profile/profile.h"
#include "platform/spooler/spooler.h"
#include "platform/ui/message.h"
#include "settings_ui/pages.h"
#include "settings_ui/passwords.h"
#include "settings_ui/settings_ui.h"
#include "settings_ui/ui_state.h"

namespace kvx::settings_ui {

using namespace platform;
using ui::BST_CHECKED;
using ui::BST_UNCHECKED;

namespace {

// Dialog control identifiers on the device functions page; kAdministrator opens the login and the
// rest stay disabled until it succeeds.
enum Control : int {
    kRegister = 1520,
    kIdentify = 1521,
    kDelete = 1522,
    kSave = 1523,
    kNameBox = 1526,
    kNameList = 1527,
    kDeleteSingle = 1528,
    kDeleteAll = 1529,
    kRefresh = 1538,
    kChangePassword = 1539,
    kSwitchOn = 1542,
    kSwitchOff = 1543,
    kAdministrator = 1126,
};

// What the administrator password unlocks.
constexpr int kLockedControls[] = {kNameBox, kDeleteAll, kDeleteSingle, kNameList, kRegister, kIdentify,
                                   kDelete,  kChangePassword, kRefresh, kSwitchOn, kSwitchOff, kSave};

// The size includes the terminator, so the edit box is limited to 29 characters and pasted names
// are cut to 29 UTF-16 units.
constexpr std::size_t kNameBoxCapacity = 30;   // 29 characters
// Measured in UTF-16 units after the cut to 29, so a 35-unit name is cut to 29 and then rejected
// as too long.
constexpr std::size_t kMostNameCharacters = 20;
// Passed as the buffer size for the MsgData read, so a longer reply is cut.
constexpr std::size_t kMsgDataCapacity = 3000;  // 2999 characters

// The one open page of the process.
struct DevicePageState {
    // Kept by initialise; sendDeviceCommand sends with a null printer handle while it is null.
    OEMUIPSPARAM* param = nullptr;
    // The switch value last read from or written to the profile and sent to the printer.
    std::int16_t storedSwitch = 0;
    // The radio button choice, which save compares with storedSwitch.
    std::int16_t chosenSwitch = 0;
    // Set by a switch click and cleared by save; while set, every handled command marks the sheet
    // changed.
    bool switchChanged = false;
};

// A function-local static, so a second page opened in the same process shares and resets this
// state.
DevicePageState& pageState() {
    static DevicePageState state;
    return state;
}

const std::string& stateFile() { return uiState().stateFile; }

int readDrvMsg(std::string_view key) { return profile::readInt(stateFile(), state::drvmsg::kSection, key, 0); }
void writeDrvMsg(std::string_view key, std::string_view value) {
    profile::writeText(stateFile(), state::drvmsg::kSection, key, value);
}

// Hands `command` (the build's prefix added) to the printer's spooler path as a printer data
// name; the status value it leaves in the 4-byte buffer, 0 when it left none.
std::uint32_t sendDeviceCommand(std::string_view command) {
    const std::string text = std::string(buildProfile().commandPrefix) + std::string(command);
    // The buffer starts zeroed, so a call that writes nothing yields 0.
    std::uint8_t buffer[4] = {0, 0, 0, 0};
    DWORD needed = 0;
    HANDLE printer = pageState().param != nullptr ? pageState().param->hPrinter : nullptr;
    spooler::getPrinterData(printer, text, nullptr, buffer, &needed);
    kTrace.verbose("device command %s\r\n", text.c_str());
    // Bytes are read little-endian: {2, 1, 0, 0} gives 0x0102, which is 258.
    return static_cast<std::uint32_t>(buffer[0]) | static_cast<std::uint32_t>(buffer[1]) << 8 |
           static_cast<std::uint32_t>(buffer[2]) << 16 | static_cast<std::uint32_t>(buffer[3]) << 24;
}

void fillList(ui::Dialog& page, std::string_view reply) {
    // The list is cleared first, so a reply with no names leaves it empty.
    page.clearList(kNameList);
    for (const std::string& name : parseFingerNames(reply)) page.addItem(kNameList, name);
}

std::string readMsgData() {
    return profile::readText(stateFile(), state::drvmsg::kSection, state::drvmsg::kMsgData, "", kMsgDataCapacity);
}

// msgSending is the only hand-shake with the status monitor: while another component holds
// it, the exchange is dropped. `before` runs inside the guard, ahead of the command.
template <typename Before>
std::optional<std::uint32_t> guardedExchange(std::string_view command, Before before) {
    // The exchange is skipped, and nullopt returned, when msgSending is already nonzero; no
    // command is sent.
    if (readDrvMsg(state::drvmsg::kMsgSending) != 0) return std::nullopt;
    writeDrvMsg(state::drvmsg::kMsgSending, "1");
    before();
    const std::uint32_t answer = sendDeviceCommand(command);
    // msgSending is cleared before msgCode is written, so the code lands after the guard is
    // released.
    writeDrvMsg(state::drvmsg::kMsgSending, "0");
    writeDrvMsg(state::drvmsg::kMsgCode, std::to_string(answer));
    return answer;
}

std::optional<std::uint32_t> guardedExchange(std::string_view command) {
    return guardedExchange(command, [] {});
}

void refresh(ui::Dialog& page) {
    // Same guard as guardedExchange, but msgCode is reset to 0 and the answer only decides whether
    // the list is reloaded from MsgData.
    if (readDrvMsg(state::drvmsg::kMsgSending) != 0) return;
    writeDrvMsg(state::drvmsg::kMsgSending, "1");
    const std::uint32_t answer = sendDeviceCommand("FingerName?");
    writeDrvMsg(state::drvmsg::kMsgSending, "0");
    writeDrvMsg(state::drvmsg::kMsgCode, "0");
    if (answer == static_cast<std::uint32_t>(state::drvmsg::kReplyInMsgData)) fillList(page, readMsgData());
}

std::string_view switchCommand(std::int16_t on) { return on != 0 ? "StartFinger=On;" : "StartFinger=Off;"; }

void initialise(HWND window, LPARAM lParam) {
    kTrace.verbose("PaperQualityDlgProc - WM_INITDIALOG() \r\n");
    initialisePaths();
    ui::Dialog& page = *dialogOf(window);
    // The state is reset on every page creation, so a pending switch change from an earlier page
    // is dropped.
    pageState() = DevicePageState{};
    pageState().param = keepSheetParam(window, lParam);
    setHelpFilePath();
    // Every locked control starts disabled; login is the only place that enables them.
    for (int id : kLockedControls) page.enable(id, false);
    page.limitText(kNameBox, static_cast<int>(kNameBoxCapacity - 1));
}

void login(ui::Dialog& page) {
    // Any result other than 1 leaves the page locked.
    if (runAdministratorLogin(page) != 1) return;
    for (int id : kLockedControls) page.enable(id, true);
    // The login button is disabled once used, so it cannot be run again on this page.
    page.enable(kAdministrator, false);
    // Single deletion starts selected, which matches the name list being enabled by default.
    page.check(kDeleteSingle, BST_CHECKED);
    page.check(kDeleteAll, BST_UNCHECKED);

    DevicePageState& s = pageState();
    const int stored = profile::readInt(stateFile(), state::jobinfo::kSection, state::jobinfo::kFingerSwitch,
                                        state::jobinfo::kFingerSwitchDefault);
    // Both copies start equal, so save sends nothing until a radio click picks the other value.
    s.storedSwitch = s.chosenSwitch = static_cast<std::int16_t>(stored);
    kTrace.verbose("PaperQualityDlgProc - FingerSwitch %d \r\n", stored);
    page.check(kSwitchOn, stored != 0 ? BST_CHECKED : BST_UNCHECKED);
    page.check(kSwitchOff, stored != 0 ? BST_UNCHECKED : BST_CHECKED);

    // Sending the stored switch value doubles as the name query: when the reply says the names are
    // in MsgData, the list is filled under the guard.
    const std::uint32_t answer = sendDeviceCommand(switchCommand(s.storedSwitch));
    if (readDrvMsg(state::drvmsg::kMsgSending) == 0) {
        writeDrvMsg(state::drvmsg::kMsgSending, "1");
        if (answer == static_cast<std::uint32_t>(state::drvmsg::kReplyInMsgData)) fillList(page, readMsgData());
        writeDrvMsg(state::drvmsg::kMsgSending, "0");
        writeDrvMsg(state::drvmsg::kMsgCode, "0");
    }
}

void save() {
    DevicePageState& s = pageState();
    // Nothing is sent or written unless a switch radio was clicked since the last save.
    if (!s.switchChanged) return;
    s.switchChanged = false;
    // The command goes out only on a real change, but the profile is rewritten whenever the flag
    // was set.
    if (s.chosenSwitch != s.storedSwitch) {
        s.storedSwitch = s.chosenSwitch;
        sendDeviceCommand(switchCommand(s.storedSwitch));
    }
    profile::writeText(stateFile(), state::jobinfo::kSection, state::jobinfo::kFingerSwitch,
                       s.storedSwitch != 0 ? "1" : "0");
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII A to Z are folded; other bytes, including each byte of multibyte UTF-8, must
        // match exactly, so "Ann" equals "ANN".
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

void registerFingerprint(ui::Dialog& page) {
    // The list is reloaded first so that the duplicate check below sees the printer's current
    // names.
    refresh(page);
    std::u16string name = utf8ToUtf16(page.text(kNameBox));
    if (name.size() > kNameBoxCapacity - 1) name.resize(kNameBoxCapacity - 1);
    const std::string text = utf16ToUtf8(name);
    // These characters are refused because parseFingerNames treats "-" and ";" as name separators
    // in the printer's reply.
    for (const char* forbidden : {"-", ";"}) {
        if (text.find(forbidden) != std::string::npos) {
            page.messageBox(std::string("姓名中不能含有\"") + forbidden + "\"!!", "姓名填写错误",
                            ui::MessageBoxIcon::Warning);
            return;
        }
    }
    // The checks run in this order: separators, then empty, then length, then duplicates. Each
    // failure shows a warning and stops.
    if (name.empty()) {
        page.messageBox("指纹姓名不能为空!!", "请填写姓名", ui::MessageBoxIcon::Warning);
        return;
    }
    if (name.size() > kMostNameCharacters) {
        page.messageBox("指纹姓名过长!!", "请重新填写姓名", ui::MessageBoxIcon::Warning);
        return;
    }
    for (const std::string& listed : page.items(kNameList)) {
        if (equalsIgnoringCase(listed, text)) {
            page.messageBox("该姓名已注册!!", "请重新填写姓名", ui::MessageBoxIcon::Warning);
            return;
        }
    }
    // The name is written to the finger section inside the guard, so it is in place before
    // RegisterFinger is sent.
    guardedExchange("RegisterFinger", [&] {
        profile::writeText(stateFile(), state::finger::kSection, state::finger::kRegisterFinger, text);
    });
}

void deleteFingerprints(ui::Dialog& page) {
    const bool single = page.checked(kDeleteSingle) == BST_CHECKED;
    const bool all = page.checked(kDeleteAll) == BST_CHECKED;
    // Only one of the two radios may be checked; with both or neither, nothing is deleted and the
    // list is only refreshed.
    if (single && !all) {
        if (readDrvMsg(state::drvmsg::kMsgSending) == 0) {
            writeDrvMsg(state::drvmsg::kMsgSending, "1");
            std::uint32_t result = 0;
            const int chosen = page.selection(kNameList);
            const std::vector<std::string> names = page.items(kNameList);
            // With no valid selection a warning is shown and result stays 0, which is still
            // written as msgCode.
            if (chosen < 0 || chosen >= static_cast<int>(names.size())) {
                page.host().messageBox(nullptr, {"未选择要删除的指纹", "请选择需要删除的指纹",
                                                 ui::MessageBoxIcon::Warning, ui::MessageBoxButtons::Ok});
            } else {
                // The chosen name goes to the profile before the command, because the command
                // carries no name itself.
                profile::writeText(stateFile(), state::finger::kSection, state::finger::kDeleteSingleFinger,
                                   names[static_cast<std::size_t>(chosen)]);
                result = sendDeviceCommand("DeleteSingleFinger");
            }
            writeDrvMsg(state::drvmsg::kMsgSending, "0");
            writeDrvMsg(state::drvmsg::kMsgCode, std::to_string(result));
        }
    } else if (all && !single) {
        if (readDrvMsg(state::drvmsg::kMsgSending) == 0) guardedExchange("DeleteAllFinger?");
    }
    // Runs after either branch, so the list shows what the printer still holds.
    refresh(page);
}

bool command(HWND window, int id, int code) {
    ui::Dialog& page = *dialogOf(window);
    DevicePageState& s = pageState();
    switch (id) {
        case kAdministrator: login(page); break;
        case kSwitchOn:
        case kSwitchOff:
            // Only clicks count; other notifications from the radios are reported as unhandled.
            if (code != ui::BN_CLICKED) return false;
            s.chosenSwitch = id == kSwitchOn ? 1 : 0;
            s.switchChanged = true;
            break;
        case kSave: save(); break;
        case kRefresh: refresh(page); break;
        case kRegister: registerFingerprint(page); break;
        case kIdentify: guardedExchange("IdentifyFinger?"); break;
        case kDelete: deleteFingerprints(page); break;
        case kDeleteSingle:
        case kDeleteAll:
            if (code != ui::BN_CLICKED) return false;
            // The name list is usable only for single deletion.
            page.enable(kNameList, id == kDeleteSingle);
            break;
        case kChangePassword: runChangePassword(page); break;
        default: return false;
    }
    // Only the finger switch marks the sheet changed; the device commands act at once.
    if (s.switchChanged) page.sheetChanged();
    return true;
}

}  // namespace

std::vector<std::string> parseFingerNames(std::string_view reply) {
    std::vector<std::string> names;
    std::u16string entry;
    const std::u16string text = utf8ToUtf16(reply);
    // Empty entries are skipped and long ones cut to 255 UTF-16 units.
    auto add = [&] {
        if (entry.empty()) return;
        if (entry.size() > 255) entry.resize(255);
        names.push_back(utf16ToUtf8(entry));
    };
    for (char16_t c : text) {
        // A comma discards what was gathered so far, so text ahead of a comma never becomes a
        // name.
        if (c == u',') {
            entry.clear();
        } else if (c == u'-') {
            add();
            entry.clear();
        } else if (c == u';') {
            add();
            // Parsing stops at the first ";"; without one, the last entry is dropped. For example,
            // "3,Ann-Bob;" gives Ann and Bob, because the comma discards "3".
            break;
        } else {
            entry += c;
        }
    }
    return names;
}

INT_PTR PaperQualityDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: initialise(window, lParam); return TRUE;
        // TRUE is returned whether command handled the control or not.
        case WM_COMMAND: command(window, LOWORD(wParam), HIWORD(wParam)); return TRUE;
        case WM_NOTIFY: commonNotify(window, lParam, true); return TRUE;
        case WM_HELP: {
            const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
            // A missing HELPINFO asks help for control 0.
            helpOnControl(info != nullptr ? info->iCtrlId : 0);
            return TRUE;
        }
        // The context menu is swallowed, so no default menu appears.
        case WM_CONTEXTMENU: return TRUE;
        default: return FALSE;
    }
}

namespace {

// The About page's picture: bitmap 328 of the library stretched over the whole control,
// or the dark-grey stock brush where the library has none.
void drawDriverPicture(ui::Dialog& page) {
    gdi::Dib24* canvas = page.itemCanvas(kDriverPictureControl);
    if (canvas == nullptr) return;
    const gdi::Dib24* bitmap = uiResources(buildProfile()).bitmap(kDriverPictureBitmap);
    if (bitmap == nullptr || bitmap->width() <= 0 || bitmap->height() <= 0) {
        canvas->fill(gdi::rgb(0x40, 0x40, 0x40));
        return;
    }
    for (int y = 0; y < canvas->height(); ++y) {
        // Nearest-neighbour scaling in integer arithmetic: with a canvas 200 wide and a bitmap 100
        // wide, canvas x 150 reads bitmap x 75.
        const int sourceY = y * bitmap->height() / canvas->height();
        for (int x = 0; x < canvas->width(); ++x) {
            canvas->setPixel(x, y, bitmap->pixel(x * bitmap->width() / canvas->width(), sourceY));
        }
    }
}

}  // namespace

INT_PTR VersionDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            kTrace.verbose("VersionDlgProc\r\n");
            keepSheetParam(window, lParam);
            return TRUE;
        case WM_DRAWITEM:
            // Only the picture control is drawn; other owner-drawn items still get TRUE.
            if (static_cast<int>(wParam) == kDriverPictureControl) drawDriverPicture(*dialogOf(window));
            return TRUE;
        case WM_NOTIFY: commonNotify(window, lParam, true); return TRUE;
        case WM_HELP: {
            const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
            helpOnControl(info != nullptr ? info->iCtrlId : 0);
            return TRUE;
        }
        case WM_CONTEXTMENU: return TRUE;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            // Only OK and Cancel count as handled.
            return id == ui::IDOK || id == ui::IDCANCEL ? TRUE : FALSE;
        }
        default: return FALSE;
    }
}

}  // namespace kvx::settings_ui
