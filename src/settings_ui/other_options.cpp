// The other-options page (dialog 113): document type, zoom, contrast and watermark, all
// edited in place in the sheet's private record.
#include <algorithm>
#include <charconv>

#include "common/oemdev.h"
#include "platform/base/codepage.h"
#include "platform/ui/message.h"
#include "settings_ui/pages.h"
#include "settings_ui/ui_state.h"

namespace kvx::settings_ui {

using namespace platform;
using ui::BST_CHECKED;
using ui::BST_UNCHECKED;

namespace {

// Control identifiers of the other-options dialog. They must match the dialog resource for
// page.check, enable and text to reach the right controls.
enum Control : int {
    kPicture = 1131,
    kZoomCheck = 1133,
    kZoomRatioLabel = 1136,
    kZoomRatioBox = 1137,
    kPercentLabel = 1139,
    kLocationLabel = 1140,
    kUpperLeft = 1142,
    kCentre = 1143,
    kWaterMarkCheck = 1157,
    kWaterMarkEdit = 1158,
    kWaterMarkTypeLabel = 1159,
    kVisibleWaterMark = 1160,
    kContrastCheck = 1553,
    kContrastBox = 1556,
    kOrdinary = 1557,
    kScanned = 1558,
};

// A typed zoom ratio is clamped into 50 to 200 before it is written to the record.
constexpr int kRatioMinimum = 50;
constexpr int kRatioMaximum = 200;

// Only the zoom check itself stays enabled; its ratio box, labels and location radios follow its
// state.
void enableZoom(ui::Dialog& page, bool on) {
    for (int id : {kZoomRatioLabel, kZoomRatioBox, kPercentLabel, kLocationLabel, kUpperLeft, kCentre}) page.enable(id, on);
}

void enableWaterMark(ui::Dialog& page, bool on) {
    for (int id : {kWaterMarkEdit, kWaterMarkTypeLabel, kVisibleWaterMark}) page.enable(id, on);
}

// Maps a flag to a button state, so any nonzero field shows as checked.
int checkOf(bool on) { return on ? BST_CHECKED : BST_UNCHECKED; }

// Returns null when no block or no record was kept at WM_INITDIALOG, and callers must stop on
// null.
OEMDEV* recordOf(HWND window) {
    OEMUIPSPARAM* param = sheetParamOf(window);
    return param != nullptr ? static_cast<OEMDEV*>(param->pOEMDM) : nullptr;
}

// The box as an unsigned number, as the platform reads one: digits only, blanks around them.
std::optional<unsigned> readUnsigned(const std::string& text) {
    // Only spaces are trimmed; tabs and signs make from_chars fail. For example, " 120 " gives
    // 120, while "12a" stops early at the letter and gives nothing, as do "" and a number too
    // large for unsigned.
    std::string_view digits = text;
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
    unsigned value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || digits.empty() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// The boxes filled at initialisation notify EN_CHANGE as typing does; those notifications
// are the page showing the record, not a person changing it, and must not enable Apply.
bool initialising = false;

// Resets the page's changed flag, keeps the sheet block and fills the controls from the record. If
// the public mode or the record is missing, it returns with the controls left as the dialog
// resource made them.
void initialise(HWND window, LPARAM lParam) {
    kTrace.verbose("OtherOptionsDlgProc - WM_INITDIALOG() \r\n");
    ui::Dialog& page = *dialogOf(window);
    // A new page starts with nothing changed.
    uiState().otherOptionsChanged = false;
    OEMUIPSPARAM* param = keepSheetParam(window, lParam);
    if (param == nullptr || param->pPublicDM == nullptr) {
        kTrace.verbose("lpdm = NULL A\r\n");
        return;
    }
    auto* dev = static_cast<OEMDEV*>(param->pOEMDM);
    if (dev == nullptr) {
        kTrace.verbose("lpmy = NULL A\r\n");
        return;
    }
    // Runs before any help request the page may make.
    setHelpFilePath();
    page.check(kZoomCheck, checkOf(dev->ZoomOptions != 0));
    // Three digits are enough for the largest allowed ratio, 200.
    page.limitText(kZoomRatioBox, 3);
    // With zoom off the record is rewritten to 100, so a later enable starts from 100 percent.
    if (dev->ZoomOptions == 0 && dev->ZoomRatio != 100) dev->ZoomRatio = 100;
    // Set before the first setText so that the EN_CHANGE notifications it causes are ignored by
    // command.
    initialising = true;
    // The cast shows the field as an unsigned 16-bit number.
    page.setText(kZoomRatioBox, std::to_string(static_cast<std::uint16_t>(dev->ZoomRatio)));
    // Any nonzero location shows as centre.
    page.check(dev->ZoomLocation == 0 ? kUpperLeft : kCentre, BST_CHECKED);
    page.check(kWaterMarkCheck, checkOf(dev->WaterMark.printing != 0));
    page.check(kContrastCheck, checkOf(dev->ContrastOn != 0));
    // A nonzero placement leaves the visible-watermark radio unchecked.
    if (dev->WaterMark.placement == 0) page.check(kVisibleWaterMark, BST_CHECKED);
    page.check(dev->ChangeStyle == 0 ? kOrdinary : kScanned, BST_CHECKED);
    // The view reads ContrastValue up to its first null.
    page.setText(kContrastBox, utf16ToUtf8(std::u16string_view(dev->ContrastValue)));
    // Cleared only after the last box is filled, so both setText calls are covered.
    initialising = false;
    // Enabling comes after filling, so it reflects the record as possibly corrected above.
    enableZoom(page, dev->ZoomOptions != 0);
    enableWaterMark(page, dev->WaterMark.printing != 0);
    page.enable(kContrastBox, dev->ContrastOn != 0);
}

// The warning before the editor, then the editor itself.
int openWaterMarkEditor(ui::Dialog& page) {
    page.host().messageBox(nullptr, {"提醒", "请注意:1200dpi 下无法使用明水印！", ui::MessageBoxIcon::Warning,
                                     ui::MessageBoxButtons::Ok});
    return runWaterMarkEditor(page);
}

// Returns false for controls or notification codes it does not handle, so the dialog procedure
// reports them as unhandled.
bool command(HWND window, int id, int code) {
    ui::Dialog& page = *dialogOf(window);
    OEMDEV* dev = recordOf(window);
    if (dev == nullptr) return false;
    // Notifications caused by initialise's own setText calls end here before touching the record.
    if (initialising) return true;
    // A reference to the shared flag: once set, every later handled command calls sheetChanged
    // again until the next initialise resets it.
    bool& changed = uiState().otherOptionsChanged;
    bool redraw = false;
    switch (id) {
        case kZoomCheck:
            if (code != ui::BN_CLICKED) return false;
            // Toggles the record rather than reading the button, then pushes the new state back to
            // the check.
            dev->ZoomOptions = dev->ZoomOptions == 0 ? 1 : 0;
            page.check(kZoomCheck, checkOf(dev->ZoomOptions != 0));
            enableZoom(page, dev->ZoomOptions != 0);
            changed = true;
            redraw = true;
            break;
        case kZoomRatioBox:
            // Every notification from the box reparses it, and text that is not a number leaves
            // the record alone. Typing "120" passes "1" and then "12", each stored as 50, then
            // stores 120; "250" stores 200. The box text itself is not rewritten.
            if (auto number = readUnsigned(page.text(kZoomRatioBox))) {
                const auto clamped = static_cast<std::int16_t>(std::clamp<unsigned>(*number, kRatioMinimum, kRatioMaximum));
                if (dev->ZoomRatio != clamped) {
                    dev->ZoomRatio = clamped;
                    changed = true;
                }
            }
            break;
        case kUpperLeft:
        case kCentre: {
            // Both radios share this case, and both are re-checked explicitly so exactly one
            // shows.
            const std::int16_t location = id == kUpperLeft ? 0 : 1;
            if (dev->ZoomLocation != location) {
                dev->ZoomLocation = location;
                changed = true;
            }
            page.check(kUpperLeft, checkOf(location == 0));
            page.check(kCentre, checkOf(location == 1));
            break;
        }
        case kContrastCheck:
            if (code != ui::BN_CLICKED) return false;
            dev->ContrastOn = dev->ContrastOn == 0 ? 1 : 0;
            page.check(kContrastCheck, checkOf(dev->ContrastOn != 0));
            page.enable(kContrastBox, dev->ContrastOn != 0);
            changed = true;
            break;
        case kContrastBox: {
            // Converted to UTF-16 because ContrastValue holds UTF-16 characters.
            const std::u16string text = utf8ToUtf16(page.text(kContrastBox));
            // At most one less than the array's length is kept, leaving room for the terminator.
            const std::size_t kept = std::min(text.size(), std::size(dev->ContrastValue) - 1);
            // Zero-filling first removes any longer earlier text and guarantees termination. This
            // case never sets changed.
            std::fill(std::begin(dev->ContrastValue), std::end(dev->ContrastValue), u'\0');
            std::copy_n(text.begin(), kept, dev->ContrastValue);
            break;
        }
        case kOrdinary:
        case kScanned: {
            const std::int16_t style = id == kOrdinary ? 0 : 1;
            if (dev->ChangeStyle != style) {
                dev->ChangeStyle = style;
                changed = true;
            }
            page.check(kOrdinary, checkOf(style == 0));
            page.check(kScanned, checkOf(style == 1));
            break;
        }
        case kWaterMarkCheck:
            if (code != ui::BN_CLICKED) return false;
            dev->WaterMark.printing = dev->WaterMark.printing == 0 ? 1 : 0;
            page.check(kWaterMarkCheck, checkOf(dev->WaterMark.printing != 0));
            enableWaterMark(page, dev->WaterMark.printing != 0);
            // Watermark and letterhead exclude each other.
            dev->LetterHead.printing = 0;
            changed = true;
            redraw = true;
            break;
        case kVisibleWaterMark:
            if (dev->WaterMark.placement != 0) {
                dev->WaterMark.placement = 0;
                changed = true;
            }
            // Re-checked even when nothing changed, since this is the only placement the page
            // offers.
            page.check(kVisibleWaterMark, BST_CHECKED);
            break;
        case kWaterMarkEdit:
            // Assigns rather than sets the flag, so the editor's result replaces any earlier
            // changed state: Cancel leaves it false.
            changed = openWaterMarkEditor(page) == 1;
            if (changed) redraw = true;
            // The editor may have altered printing, so the check and the enabling are refreshed
            // from the record.
            page.check(kWaterMarkCheck, checkOf(dev->WaterMark.printing != 0));
            enableWaterMark(page, dev->WaterMark.printing != 0);
            break;
        default: return false;
    }
    // Redraw comes before sheetChanged, and both happen only after the record is updated.
    if (redraw) page.redraw();
    if (changed) page.sheetChanged();
    return true;
}

}  // namespace

INT_PTR OtherOptionsDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: initialise(window, lParam); return TRUE;
        case WM_COMMAND: return command(window, LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
        // false: at activation this page copies the record into the public mode.
        case WM_NOTIFY: return commonNotify(window, lParam, false);
        case WM_HELP: {
            const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
            // Without a HELPINFO the help is asked about control 0.
            helpOnControl(info != nullptr ? info->iCtrlId : 0);
            return TRUE;
        }
        default: return FALSE;
    }
}

}  // namespace kvx::settings_ui
