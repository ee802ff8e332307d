// The watermark editor (dialog 129): every control edits the `WaterMark` record of the
// sheet's private block in place, the preview follows each change, and OK draws the eight
// watermark files. Cancel ends the dialog without undoing anything.
#include <algorithm>
#include <charconv>
#include <optional>

#include "common/oemdev.h"
#include "platform/base/codepage.h"
#include "platform/profile/profile.h"
#include "platform/ui/message.h"
#include "settings_ui/pages.h"
#include "settings_ui/settings_ui.h"
#include "settings_ui/ui_state.h"
#include "settings_ui/watermark_files.h"

namespace kvx::settings_ui {

using namespace platform;
using ui::BST_CHECKED;
using ui::BST_UNCHECKED;

namespace {

// The ranges kTextLabel..kSizeSpin, kStyleGroup..kItalic and kAngleLabel..kDegreeLabel are walked
// as contiguous ids by showTextMode(). Each spin id is its box id plus one.
enum Control : int {
    kTypeLabel = 1291,
    kTextType = 1292,
    kPreview = 1294,
    kFirstPageOnly = 1295,
    kTextLabel = 1296,
    kTextBox = 1297,
    kFaceLabel = 1298,
    kFaceName = 1299,
    kFontButton = 1300,
    kSizeLabel = 1301,
    kSizeBox = 1302,
    kSizeSpin = 1303,
    kIntensityBox = 1308,
    kIntensitySpin = 1309,
    kStyleGroup = 1310,
    kUnderline = 1311,
    kBold = 1312,
    kItalic = 1313,
    kAngleLabel = 1323,
    kAngleBox = 1324,
    kAngleSpin = 1325,
    kDegreeLabel = 1326,
    kRestore = 1336,
};

// Text longer than 20 characters is refused, and at most 119 characters of the box are considered.
constexpr int kTextMost = 20;       // characters a watermark text may have
constexpr int kTextBoxRead = 119;   // characters read from the box
// Converts the record's point size into the font dialog's height.
constexpr int kLogPixelsY = 96;     // the screen's resolution

// Both ends are inclusive.
struct Range {
    int minimum;
    int maximum;
};
constexpr Range kSizeRange{5, 150};
constexpr Range kIntensityRange{0, 100};
constexpr Range kAngleRange{0, 359};

int checkOf(bool on) { return on ? BST_CHECKED : BST_UNCHECKED; }

template <std::size_t N>
void putText(char16_t (&field)[N], std::u16string_view text) {
    // The field is zero-filled first, so it is always terminated. Text longer than N - 1 units is
    // cut off.
    std::fill(std::begin(field), std::end(field), u'\0');
    std::copy_n(text.begin(), std::min(text.size(), N - 1), field);
}

// The box as the platform reads an unsigned number: leading blanks, then digits only; 0
// when it is not one.
unsigned readUnsigned(const std::string& text) {
    std::string_view digits = text;
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    unsigned value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // For example, "  42" gives 42, while "42a", "", "-5" and a number too large for unsigned all
    // give 0.
    if (error != std::errc() || end != digits.data() + digits.size()) return 0;
    return value;
}

void showTextMode(ui::Dialog& dialog, bool visible) {
    // Intensity controls 1307 to 1309 fall outside these ranges and stay visible in every mode.
    for (int id = kTextLabel; id <= kSizeSpin; ++id) dialog.show(id, visible);
    for (int id = kStyleGroup; id <= kItalic; ++id) dialog.show(id, visible);
    for (int id = kAngleLabel; id <= kDegreeLabel; ++id) dialog.show(id, visible);
}

// Only printing and outline survive. Every other field, including type, firstonly and the offsets,
// takes its value-initialised state before the defaults below are set.
void restoreDefaults(OverlaySettings& w) {
    const std::uint8_t printing = w.printing;
    const std::uint8_t outline = w.outline;
    w = OverlaySettings{};
    w.printing = printing;
    w.outline = outline;
    w.intensity = 50;
    putText(w.text, u"Confidential");
    putText(w.fontname, u"Arial");
    w.fontsize = 72;
    w.fontcolor = kOverlayColors[kWaterMarkDefaultColor].color;
    w.angle = 55;
}

// One editor object serves one modal run. Its only state is the sheet parameter, and every change
// goes straight into the OEMDEV record.
class WaterMarkEditor final : public ui::DialogProcedure {
public:
    explicit WaterMarkEditor(OEMUIPSPARAM* param) : param_(param) {}

    bool onMessage(ui::Dialog& dialog, const ui::Message& message) override {
        switch (message.kind) {
            case ui::MessageKind::InitDialog: initialise(dialog); return true;
            case ui::MessageKind::Command: return command(dialog, message.id, message.code);
            case ui::MessageKind::Scroll: return scroll(dialog, message.id, message.code);
            case ui::MessageKind::DrawItem:
                if (message.id == kPreview) drawPreview(dialog);
                return true;
            case ui::MessageKind::Close: dialog.end(0); return true;
            default: return false;
        }
    }

private:
    // Returns null unless the parameter, the public DEVMODE and the private block are all present,
    // even though only the private block is used.
    OverlaySettings* record() const {
        if (param_ == nullptr || param_->pPublicDM == nullptr || param_->pOEMDM == nullptr) return nullptr;
        return &static_cast<OEMDEV*>(param_->pOEMDM)->WaterMark;
    }

    void fill(ui::Dialog& dialog, const OverlaySettings& w) {
        // The text type is always shown checked, whatever the record's type.
        dialog.check(kTextType, BST_CHECKED);
        dialog.check(kFirstPageOnly, checkOf(w.firstonly != 0));
        dialog.setText(kTextBox, utf16ToUtf8(watermarkText(w)));
        dialog.setText(kFaceName, utf16ToUtf8(watermarkFaceName(w)));
        dialog.setText(kSizeBox, std::to_string(w.fontsize));
        dialog.setText(kIntensityBox, std::to_string(w.intensity));
        dialog.setText(kAngleBox, std::to_string(w.angle));
        dialog.check(kUnderline, checkOf(w.underline != 0));
        dialog.check(kBold, checkOf(w.bold != 0));
        dialog.check(kItalic, checkOf(w.italic != 0));
    }

    void initialise(ui::Dialog& dialog) {
        // A missing block leaves every control blank and skips the text-mode setup.
        if (param_ == nullptr || param_->pPublicDM == nullptr) {
            kTrace.verbose("lpdm = NULL A\r\n");
            return;
        }
        if (param_->pOEMDM == nullptr) {
            kTrace.verbose("lpmy = NULL A\r\n");
            return;
        }
        OverlaySettings& w = *record();
        // Three characters cap typed values at 999 before any clamping.
        for (int id : {kSizeBox, kIntensityBox, kAngleBox}) dialog.limitText(id, 3);
        fill(dialog, w);
        // A bitmap watermark keeps the text controls out of sight until "文本" is chosen.
        showTextMode(dialog, w.type == 0);
    }

    bool command(ui::Dialog& dialog, int id, int code) {
        OverlaySettings* w = record();
        // Without a record, only Cancel is handled, and it ends the dialog with 0.
        if (w == nullptr) {
            if (id == ui::IDCANCEL) dialog.end(0);
            return id == ui::IDCANCEL;
        }
        switch (id) {
            case kTextType:
                // Choosing text only acts when the record was not already text. It switches the
                // type, shows the text controls and redraws.
                if (w->type != 0) {
                    w->type = 0;
                    showTextMode(dialog, true);
                    dialog.redraw();
                }
                return true;
            case kFirstPageOnly:
                w->firstonly = w->firstonly == 0 ? 1 : 0;
                dialog.check(kFirstPageOnly, checkOf(w->firstonly != 0));
                return true;
            case kTextBox: {
                std::u16string typed = utf8ToUtf16(dialog.text(kTextBox));
                // For example, typing a 25-character text is over the 20-character limit, so the
                // box is put back to the stored text. A 12-character text is stored and redrawn
                // only when it differs from the record.
                if (typed.size() > kTextBoxRead) typed.resize(kTextBoxRead);
                if (typed.size() <= kTextMost) {
                    if (typed != watermarkText(*w)) {
                        putText(w->text, typed);
                        dialog.redraw();
                    }
                } else {
                    dialog.setText(kTextBox, utf16ToUtf8(watermarkText(*w)));
                }
                return true;
            }
            case kFontButton:
                // The box's size, clamped to 5..150, is stored before the font dialog opens, so
                // the dialog starts from it. An empty box gives 0, which becomes 5.
                w->fontsize = static_cast<std::int16_t>(std::clamp<unsigned>(readUnsigned(dialog.text(kSizeBox)),
                                                                             kSizeRange.minimum, kSizeRange.maximum));
                chooseFont(dialog, *w);
                dialog.setText(kFaceName, utf16ToUtf8(watermarkFaceName(*w)));
                dialog.setText(kSizeBox, std::to_string(w->fontsize));
                dialog.check(kUnderline, checkOf(w->underline != 0));
                dialog.check(kBold, checkOf(w->bold != 0));
                dialog.check(kItalic, checkOf(w->italic != 0));
                return true;
            case kSizeBox:
            case kIntensityBox:
            case kAngleBox: {
                // Only change notifications count. For example, an angle typed as 400 stores 359
                // in the record, while the box keeps showing 400.
                if (code != ui::EN_CHANGE) return true;
                const Range range = rangeOf(id);
                const int value = static_cast<int>(std::clamp<unsigned>(readUnsigned(dialog.text(id)), range.minimum, range.maximum));
                fieldOf(*w, id) = static_cast<std::int16_t>(value);
                dialog.redraw();
                return true;
            }
            case kUnderline:
            case kBold:
            case kItalic: {
                // Each click flips the flag and syncs the check mark itself.
                std::uint8_t& flag = id == kUnderline ? w->underline : id == kBold ? w->bold : w->italic;
                flag = flag == 0 ? 1 : 0;
                dialog.check(id, checkOf(flag != 0));
                dialog.redraw();
                return true;
            }
            case kRestore:
                restoreDefaults(*w);
                fill(dialog, *w);
                showTextMode(dialog, true);
                dialog.redraw();
                return true;
            // OK may leave the dialog open; see confirm().
            case ui::IDOK: confirm(dialog, *w); return true;
            case ui::IDCANCEL: dialog.end(0); return true;
            default: return false;
        }
    }

    static Range rangeOf(int id) {
        return id == kSizeBox || id == kSizeSpin           ? kSizeRange
               : id == kIntensityBox || id == kIntensitySpin ? kIntensityRange
                                                             : kAngleRange;
    }
    static std::int16_t& fieldOf(OverlaySettings& w, int id) {
        return id == kSizeBox || id == kSizeSpin           ? w.fontsize
               : id == kIntensityBox || id == kIntensitySpin ? w.intensity
                                                             : w.angle;
    }

    bool scroll(ui::Dialog& dialog, int id, int code) {
        OverlaySettings* w = record();
        // Any other scroll bar, or no record, reports the message as unhandled.
        if (w == nullptr || (id != kSizeSpin && id != kIntensitySpin && id != kAngleSpin)) return false;
        int step = 0;
        switch (code) {
            case ui::SB_LINEUP: step = 1; break;
            case ui::SB_LINEDOWN: step = -1; break;
            case ui::SB_PAGEUP: step = 10; break;
            case ui::SB_PAGEDOWN: step = -10; break;
            default: return true;  // end of scroll and the thumb do nothing
        }
        const Range range = rangeOf(id);
        std::int16_t& field = fieldOf(*w, id);
        int value = field + step;
        // Values wrap to the opposite end rather than stopping. For example, size 150 plus 1 gives
        // 5, intensity 5 minus 10 gives 100, and angle 355 plus 10 gives 0.
        if (value > range.maximum) value = range.minimum;
        else if (value < range.minimum) value = range.maximum;
        // Nothing is written when the value does not move.
        if (value != field) {
            field = static_cast<std::int16_t>(value);
            // The box's change notification stores it again and redraws.
            dialog.setText(id - 1, std::to_string(value));
        }
        return true;
    }

    void chooseFont(ui::Dialog& dialog, OverlaySettings& w) {
        ui::FontDialogRequest request;
        request.structSize = 104;
        request.flags = ui::CF_SCREENFONTS | ui::CF_INITTOLOGFONTSTRUCT | ui::CF_EFFECTS;
        request.color = w.fontcolor;
        gdi::LogFont& font = request.logFont;
        // The font made from "Arial" at the record's size, read back, then given the record's face and style.
        font.height = (w.fontsize * kLogPixelsY + 36) / 72;
        font.weight = w.bold != 0 ? gdi::FW_BOLD : gdi::FW_NORMAL;
        font.italic = w.italic != 0;
        font.underline = w.underline != 0;
        font.strikeout = w.strikeout != 0;
        font.charSet = 0;
        font.faceName = watermarkFaceName(w);
        const std::optional<ui::FontDialogAnswer> answer = dialog.chooseFont(request);
        // A cancelled font dialog leaves the record untouched.
        if (!answer) return;
        // The answer is in tenths, so 725 becomes 72. This size is not clamped to kSizeRange.
        w.fontsize = static_cast<std::int16_t>(answer->pointSizeTenths / 10);
        w.fontcolor = answer->color;
        if (answer->logFont.weight == gdi::FW_BOLD) w.bold = 1;
        w.italic = answer->logFont.italic ? 1 : 0;
        w.underline = answer->logFont.underline ? 1 : 0;
        w.strikeout = answer->logFont.strikeout ? 1 : 0;
        // The face name is cut to 31 units before being stored.
        putText(w.fontname, std::u16string_view(answer->logFont.faceName).substr(0, 31));
    }

    void confirm(ui::Dialog& dialog, OverlaySettings& w) {
        bool empty = false;
        // For a text watermark, the files are written before the emptiness check, so they are
        // written even when the text is empty.
        if (w.type == 0) {
            WriteWaterMarkFiles(w);
            empty = w.text[0] == u'\0';
        } else {
            empty = w.file[0] == u'\0';
        }
        // When nothing is chosen and the user answers No, the dialog stays open. Yes clears
        // printing and still closes with 1.
        if (empty) {
            if (askCancelWatermark(dialog) != ui::IDYES) return;
            w.printing = 0;
        }
        dialog.end(1);
    }

    // Message 605: caption and two lines from the message file, Yes and No, no owner.
    static int askCancelWatermark(ui::Dialog& dialog) {
        // Keys T605, I606 and I607 are read from [DLG_MSG], each with an English fallback.
        const std::string file = messageFilePath();
        auto text = [&](std::u16string_view key, std::u16string_view fallback, std::size_t capacity) {
            return utf16ToUtf8(profile::readTextW(file, u"DLG_MSG", key, fallback, capacity));
        };
        const std::string caption = text(u"T605", u"ERROR!", 32);
        const std::string lines = text(u"I606", u"You did not select the text or the file for a watermark.", 256) + "\n" +
                                  text(u"I607", u"Do you cancel a watermark function?", 256) + "\n";
        return dialog.host().messageBox(nullptr, {caption, lines, ui::MessageBoxIcon::Warning, ui::MessageBoxButtons::YesNo});
    }

    void drawPreview(ui::Dialog& dialog) {
        gdi::Dib24* canvas = dialog.itemCanvas(kPreview);
        OverlaySettings* w = record();
        if (canvas == nullptr) return;
        canvas->fill(gdi::kWhite);
        if (w != nullptr) {
            // For example, size 72 gives base 7, so the preview font is 15 high and 7 wide. Sizes
            // up to 9 use base 1, giving 9 by 5. The escapement is the angle in tenths of a
            // degree.
            const int base = w->fontsize > 9 ? w->fontsize / 10 : 1;
            gdi::LogFont font;
            font.height = base + 8;
            font.width = (base > 1 ? base / 2 : 1) + 4;
            font.escapement = w->angle * 10;
            font.weight = w->bold != 0 ? gdi::FW_BOLD : gdi::FW_NORMAL;
            font.italic = w->italic != 0;
            font.underline = w->underline != 0;
            font.strikeout = w->strikeout != 0;
            font.faceName = watermarkFaceName(*w);
            const gdi::TextStyle style{watermarkInk(w->fontcolor, w->intensity), gdi::kWhite,
                                       gdi::BackgroundMode::Transparent, gdi::TA_CENTER | gdi::TA_TOP};
            // The window's own rectangle grown by one on each side.
            const int left = -1, top = -1, right = canvas->width() + 1, bottom = canvas->height() + 1;
            // The centre of the grown rectangle is -1 + (width + 2) / 2, which is 55 for a width
            // of 110. xoffset moves the text right, and yoffset moves it up.
            gdi::Font(font).draw(*canvas, left + (right - left) / 2 + w->xoffset, top + (bottom - top) / 2 - w->yoffset,
                                 watermarkText(*w), style);
        }
        // The frame is drawn after the text, so the text never covers the border.
        frame(*canvas);
    }

    static void frame(gdi::Dib24& canvas) {
        for (int x = 0; x < canvas.width(); ++x) {
            canvas.setPixel(x, 0, gdi::kBlack);
            canvas.setPixel(x, canvas.height() - 1, gdi::kBlack);
        }
        for (int y = 0; y < canvas.height(); ++y) {
            canvas.setPixel(0, y, gdi::kBlack);
            canvas.setPixel(canvas.width() - 1, y, gdi::kBlack);
        }
    }

    OEMUIPSPARAM* param_;
};

}  // namespace

int runWaterMarkEditor(ui::Dialog& page) {
    const ui::DialogTemplate* layout = uiResources(buildProfile()).dialog(kWaterMarkEditorDialog);
    if (layout == nullptr) return 0;
    WaterMarkEditor editor(sheetParamOf(windowOf(page)));
    // Returns 1 only when the dialog ended with 1 through OK. A missing template or any other
    // ending gives 0.
    return page.runModal(*layout, editor) == 1 ? 1 : 0;
}

std::unique_ptr<ui::DialogProcedure> makeWaterMarkEditor(OEMUIPSPARAM* param) {
    return std::make_unique<WaterMarkEditor>(param);
}

}  // namespace kvx::settings_ui
