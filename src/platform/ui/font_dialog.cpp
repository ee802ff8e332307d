/*
 * Builds the layout of a font chooser and runs it modally, with FontChooser as the dialog
 * procedure. At InitDialog the chooser fills the face, style, size and colour lists from the
 * request and keeps faces_ and colors_ parallel to the face and colour list items. After that, the
 * typed boxes and their lists follow each other on every change, and the sample box is redrawn
 * from what the controls currently say. On OK the face and size are checked, the answer is stored
 * and the dialog ends with IDOK; runFontDialog returns that answer only for an IDOK ending.
 */
#include "platform/ui/font_dialog.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/base/codepage.h"
#include "platform/ui/dialog.h"

namespace kvx::platform::ui {

// The order is the order of the colour list, and colors_ mirrors it, so a list index is also an
// index into this table.
const FontColor kFontColors[16] = {
    {"黑色", gdi::rgb(0x00, 0x00, 0x00)},   {"褐红色", gdi::rgb(0x80, 0x00, 0x00)}, {"绿色", gdi::rgb(0x00, 0x80, 0x00)},
    {"橄榄色", gdi::rgb(0x80, 0x80, 0x00)}, {"藏青色", gdi::rgb(0x00, 0x00, 0x80)}, {"紫色", gdi::rgb(0x80, 0x00, 0x80)},
    {"深青色", gdi::rgb(0x00, 0x80, 0x80)}, {"灰色", gdi::rgb(0x80, 0x80, 0x80)},   {"银色", gdi::rgb(0xC0, 0xC0, 0xC0)},
    {"红色", gdi::rgb(0xFF, 0x00, 0x00)},   {"酸橙色", gdi::rgb(0x00, 0xFF, 0x00)}, {"黄色", gdi::rgb(0xFF, 0xFF, 0x00)},
    {"蓝色", gdi::rgb(0x00, 0x00, 0xFF)},   {"紫红色", gdi::rgb(0xFF, 0x00, 0xFF)}, {"水绿色", gdi::rgb(0x00, 0xFF, 0xFF)},
    {"白色", gdi::rgb(0xFF, 0xFF, 0xFF)},
};

namespace {

// Pixel heights and tenths of a point convert at this resolution: 16 pixels is 16*720/96 = 120
// tenths, that is 12 pt.
constexpr int kScreenDpi = 96;
// The preset sizes shown in the size list; a typed size need not be one of them.
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// The platform accepts sizes from 1 to 1638 points.
constexpr int kLargestSizeTenths = 16380;
constexpr char kSampleText[] = "AaBbYyZz 中文字体";

// A style index is (bold ? kBold : kRegular) plus 1 for italic, so italic sits one above each
// upright style and any index from kBold up is bold.
enum StyleIndex { kRegular, kItalic, kBold, kBoldItalic };

// Fills only id, kind, text, rect and style; textLimit and imageId keep their defaults.
ControlTemplate control(int id, ControlKind kind, std::string text, DialogRect rect, unsigned style = 0) {
    ControlTemplate c;
    c.id = id;
    c.kind = kind;
    c.text = std::move(text);
    c.rect = rect;
    c.style = style;
    return c;
}

// The dialog font is one with known base units (6 x 13), so the pixel layout is fixed.
DialogTemplate makeTemplate() {
    DialogTemplate d;
    d.id = kFontDialog;
    d.caption = "字体";
    d.font = {"MS Shell Dlg", 8};
    d.width = 291;
    d.height = 190;
    using K = ControlKind;
    // Vector order is the tab and drawing order, so each label sits just before the box or list it
    // names.
    d.controls = {
        control(kStaticId, K::StaticText, "字体:", {7, 7, 98, 9}),
        control(kFontFaceBox, K::Edit, "", {7, 17, 98, 12}, kGroupStart),
        control(kFontFaceList, K::ListBox, "", {7, 30, 98, 76}),
        control(kStaticId, K::StaticText, "字形:", {110, 7, 74, 9}),
        control(kFontStyleList, K::ListBox, "", {110, 17, 74, 89}),
        control(kStaticId, K::StaticText, "大小:", {189, 7, 36, 9}),
        control(kFontSizeBox, K::Edit, "", {189, 17, 36, 12}),
        control(kFontSizeList, K::ListBox, "", {189, 30, 36, 76}),
        control(IDOK, K::DefaultButton, "确定", {232, 17, 52, 14}),
        control(IDCANCEL, K::PushButton, "取消", {232, 34, 52, 14}),
        control(kStaticId, K::GroupBox, "效果", {7, 112, 98, 72}),
        control(kFontStrikeout, K::CheckBox, "删除线", {13, 124, 80, 10}),
        control(kFontUnderline, K::CheckBox, "下划线", {13, 138, 80, 10}),
        control(kStaticId, K::StaticText, "颜色:", {13, 153, 80, 9}),
        control(kFontColorList, K::DropDownList, "", {13, 163, 85, 100}),
        control(kStaticId, K::GroupBox, "示例", {110, 112, 174, 72}),
        control(kFontSample, K::OwnerDrawButton, "", {116, 124, 162, 54}),
    };
    return d;
}

// Works byte by byte, so matching is case-insensitive for ASCII letters only.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Only spaces are stripped, not tabs or other white space.
std::string trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

// 105 tenths gives "10.5" and 120 gives "12".
std::string sizeText(int tenths) {
    char text[16];
    if (tenths % 10 == 0) std::snprintf(text, sizeof text, "%d", tenths / 10);
    else std::snprintf(text, sizeof text, "%d.%d", tenths / 10, tenths % 10);
    return text;
}

// "10" or "10.5" as tenths of a point; nullopt for anything else.
std::optional<int> parseSize(const std::string& typed) {
    // " 10.5 " trims to "10.5": the whole part 10 and the single tenth digit 5 give 105.
    const std::string text = trimmed(typed);
    const auto dot = text.find('.');
    int whole = 0;
    const std::string wholePart = text.substr(0, dot);
    // The end check rejects a whole part with trailing characters, such as "10a"; an empty whole
    // part, as in ".5", is rejected as well.
    auto [end, error] = std::from_chars(wholePart.data(), wholePart.data() + wholePart.size(), whole);
    if (wholePart.empty() || error != std::errc() || end != wholePart.data() + wholePart.size()) return std::nullopt;
    int tenth = 0;
    if (dot != std::string::npos) {
        const std::string fraction = text.substr(dot + 1);
        // Exactly one digit after the dot is accepted, so "10." and "10.55" both fail.
        if (fraction.size() != 1 || fraction[0] < '0' || fraction[0] > '9') return std::nullopt;
        tenth = fraction[0] - '0';
    }
    // A whole part above 1638 fails, which also keeps whole * 10 within int.
    if (whole > kLargestSizeTenths / 10) return std::nullopt;
    return whole * 10 + tenth;
}

class FontChooser final : public DialogProcedure {
public:
    explicit FontChooser(const FontDialogRequest& request) : request_(request) {}

    const std::optional<FontDialogAnswer>& answer() const { return answer_; }

    // DrawItem counts as handled for any control, but only the sample box is painted.
    bool onMessage(Dialog& dialog, const Message& message) override {
        switch (message.kind) {
            case MessageKind::InitDialog: initialise(dialog); return true;
            case MessageKind::Command: return command(dialog, message.id, message.code);
            case MessageKind::DrawItem:
                if (message.id == kFontSample) drawSample(dialog);
                return true;
            default: return false;
        }
    }

private:
    void initialise(Dialog& dialog) {
        const gdi::LogFont& font = request_.logFont;
        // A requested face that is not installed is appended to faces_ and the list, so it can
        // still be chosen.
        faces_ = gdi::windowsFaceNames();
        const std::u16string& asked = font.faceName;
        if (!asked.empty() && std::find(faces_.begin(), faces_.end(), asked) == faces_.end()) faces_.push_back(asked);
        for (const auto& face : faces_) dialog.addItem(kFontFaceList, utf16ToUtf8(face));
        dialog.setText(kFontFaceBox, utf16ToUtf8(asked));

        for (const char* style : kFontStyles) dialog.addItem(kFontStyleList, style);
        // A weight of 600 or more counts as bold: weight 700 with italic gives kBold + 1, which is
        // kBoldItalic.
        initialStyle_ = (font.weight >= 600 ? kBold : kRegular) + (font.italic ? 1 : 0);
        dialog.select(kFontStyleList, initialStyle_);

        for (int size : kSizes) dialog.addItem(kFontSizeList, std::to_string(size));
        // The sign of the record's height is dropped; a height of -13 gives lround(97.5) = 98
        // tenths, shown as "9.8", and a height of 0 shows 12 pt.
        const int pixels = std::abs(font.height);
        const int tenths = pixels > 0 ? static_cast<int>(std::lround(pixels * 720.0 / kScreenDpi)) : 120;
        dialog.setText(kFontSizeBox, sizeText(tenths));

        dialog.check(kFontStrikeout, font.strikeout ? BST_CHECKED : BST_UNCHECKED);
        dialog.check(kFontUnderline, font.underline ? BST_CHECKED : BST_UNCHECKED);

        colors_.clear();
        for (const FontColor& color : kFontColors) {
            dialog.addItem(kFontColorList, color.name);
            colors_.push_back(color.color);
        }
        // colors_ now holds the 16 table colours, plus the request's colour when it is not among
        // them.
        auto known = std::find(colors_.begin(), colors_.end(), request_.color);
        if (known == colors_.end()) {
            // A colour of the record that the list does not hold stays choosable as it is.
            dialog.addItem(kFontColorList, "自定义");
            colors_.push_back(request_.color);
            known = colors_.end() - 1;
        }
        dialog.select(kFontColorList, static_cast<int>(known - colors_.begin()));
    }

    // Each edit box and its list follow each other: typing selects the matching item or clears the
    // selection, and picking an item copies its text into the box.
    bool command(Dialog& dialog, int id, int code) {
        switch (id) {
            case kFontFaceBox:
                if (code == EN_CHANGE) {
                    selectMatching(dialog, kFontFaceList, dialog.text(kFontFaceBox));
                    dialog.redraw(kFontSample);
                }
                return true;
            case kFontFaceList:
                // A selection of -1 means no item is selected and would be an invalid index.
                if (code == LBN_SELCHANGE && dialog.selection(kFontFaceList) >= 0) {
                    dialog.setText(kFontFaceBox, dialog.items(kFontFaceList)[static_cast<std::size_t>(dialog.selection(kFontFaceList))]);
                }
                return true;
            case kFontSizeBox:
                if (code == EN_CHANGE) {
                    selectMatching(dialog, kFontSizeList, dialog.text(kFontSizeBox));
                    dialog.redraw(kFontSample);
                }
                return true;
            case kFontSizeList:
                if (code == LBN_SELCHANGE && dialog.selection(kFontSizeList) >= 0) {
                    dialog.setText(kFontSizeBox, dialog.items(kFontSizeList)[static_cast<std::size_t>(dialog.selection(kFontSizeList))]);
                }
                return true;
            case kFontStyleList:
            case kFontColorList:
            case kFontStrikeout:
            case kFontUnderline: dialog.redraw(kFontSample); return true;
            case IDOK: confirm(dialog); return true;
            case IDCANCEL: dialog.end(IDCANCEL); return true;
            default: return false;
        }
    }

    // The match is exact after trimming and lowering, so "  arial" selects "Arial" but "Ari"
    // selects nothing; with no match the selection is cleared to -1.
    static void selectMatching(Dialog& dialog, int list, const std::string& typed) {
        const std::string wanted = lowered(trimmed(typed));
        const std::vector<std::string> items = dialog.items(list);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (lowered(items[i]) == wanted) {
                dialog.select(list, static_cast<int>(i));
                return;
            }
        }
        dialog.select(list, -1);
    }

    // The face as chosen: a listed face in its own spelling; nullopt for a name nobody has.
    std::optional<std::u16string> chosenFace(const Dialog& dialog) const {
        // The face comes from the list selection, not from the box text, so a typed name counts
        // only once it matches a listed face.
        const int listed = dialog.selection(kFontFaceList);
        if (listed >= 0 && listed < static_cast<int>(faces_.size())) return faces_[static_cast<std::size_t>(listed)];
        return std::nullopt;
    }

    // What the controls say now, as the answer would carry it; nullopt while a box holds
    // something that is no face or no size.
    std::optional<FontDialogAnswer> current(const Dialog& dialog) const {
        const std::optional<std::u16string> face = chosenFace(dialog);
        const std::optional<int> tenths = parseSize(dialog.text(kFontSizeBox));
        // Sizes below 10 tenths (1 pt), including negative ones that parse, are rejected.
        if (!face || !tenths || *tenths < 10) return std::nullopt;
        FontDialogAnswer answer;
        answer.logFont = request_.logFont;
        answer.logFont.faceName = *face;
        const int style = dialog.selection(kFontStyleList);
        // An untouched style keeps the weight asked with (a semibold face stays semibold).
        if (style >= 0 && style != initialStyle_) {
            answer.logFont.weight = style >= kBold ? gdi::FW_BOLD : gdi::FW_NORMAL;
            answer.logFont.italic = style == kItalic || style == kBoldItalic;
        }
        answer.logFont.strikeout = dialog.checked(kFontStrikeout) == BST_CHECKED;
        answer.logFont.underline = dialog.checked(kFontUnderline) == BST_CHECKED;
        answer.pointSizeTenths = *tenths;
        // A negative height asks for the character height: 120 tenths gives -(120*96/720) = -16
        // pixels.
        answer.logFont.height = -static_cast<int>(std::lround(*tenths * kScreenDpi / 720.0));
        const int color = dialog.selection(kFontColorList);
        // With no colour selected, the request's colour is kept.
        answer.color = color >= 0 && color < static_cast<int>(colors_.size()) ? colors_[static_cast<std::size_t>(color)]
                                                                            : request_.color;
        return answer;
    }

    void confirm(Dialog& dialog) {
        // Face first, then size: each failure warns and leaves the dialog open, and answer_ stays
        // unset.
        if (!chosenFace(dialog)) {
            dialog.messageBox("没有该名称的字体。\n请从字体列表中选择一种字体。", "字体", MessageBoxIcon::Warning);
            return;
        }
        const std::optional<int> tenths = parseSize(dialog.text(kFontSizeBox));
        if (!tenths || *tenths < 10) {
            dialog.messageBox("大小必须介于 1 和 1638 磅之间。", "字体", MessageBoxIcon::Warning);
            return;
        }
        // Both checks have passed here, so current() yields an answer.
        answer_ = current(dialog);
        dialog.end(IDOK);
    }

    void drawSample(Dialog& dialog) {
        gdi::Dib24* canvas = dialog.itemCanvas(kFontSample);
        // Without a canvas for the sample there is nothing to paint.
        if (canvas == nullptr) return;
        canvas->fill(gdi::rgb(0xFF, 0xFF, 0xFF));
        if (const std::optional<FontDialogAnswer> shown = current(dialog)) {
            gdi::LogFont font = shown->logFont;
            // As large as asked, as far as the sample's box holds the whole text.
            font.height = std::max(-(canvas->height() - 6), font.height);
            font.escapement = 0;
            font.width = 0;
            const gdi::TextStyle style{shown->color, gdi::kWhite, gdi::BackgroundMode::Transparent,
                                       gdi::TA_CENTER | gdi::TA_BASELINE};
            const std::u16string sample = utf8ToUtf16(kSampleText);
            const int room = canvas->width() - 8;
            if (const int wide = gdi::Font(font).measure(sample).width; wide > room) {
                // The height shrinks in proportion to the overflow: a height of -40 with text 400
                // wide and 154 of room gives -15 after truncation, and std::min keeps it at least
                // 1 pixel tall.
                font.height = std::min(-1, static_cast<int>(static_cast<long long>(font.height) * room / wide));
            }
            const gdi::Font drawn(font);
            const gdi::TextMetrics metrics = drawn.metrics();
            // Puts the middle of the ascent-to-descent span on the canvas centre: height 87,
            // ascent 13 and descent 3 give baseline 43 + 5 = 48.
            const int baseline = canvas->height() / 2 + (metrics.ascent - metrics.descent) / 2;
            drawn.draw(*canvas, canvas->width() / 2, baseline, sample, style);
        }
        // The sample's sunken frame.
        for (int x = 0; x < canvas->width(); ++x) {
            canvas->setPixel(x, 0, gdi::rgb(0x80, 0x80, 0x80));
            canvas->setPixel(x, canvas->height() - 1, gdi::rgb(0xE0, 0xE0, 0xE0));
        }
        for (int y = 0; y < canvas->height(); ++y) {
            canvas->setPixel(0, y, gdi::rgb(0x80, 0x80, 0x80));
            canvas->setPixel(canvas->width() - 1, y, gdi::rgb(0xE0, 0xE0, 0xE0));
        }
    }

    // A copy of the request, used both to fill the controls and as the base of every answer.
    FontDialogRequest request_;
    std::vector<std::u16string> faces_;
    std::vector<gdi::COLORREF> colors_;
    // The style index shown at initialisation; current() changes weight and italic only when the
    // selection differs from it.
    int initialStyle_ = kRegular;
    std::optional<FontDialogAnswer> answer_;
};

}  // namespace

const DialogTemplate& fontDialogTemplate() {
    // Built once, on first use, and shared by every run.
    static const DialogTemplate layout = makeTemplate();
    return layout;
}

std::optional<FontDialogAnswer> runFontDialog(Host& host, Dialog* owner, const FontDialogRequest& request) {
    FontChooser chooser(request);
    // confirm() ends with IDOK only after storing the answer, so any other ending returns nothing.
    if (host.runModal(fontDialogTemplate(), chooser, owner) != IDOK) return std::nullopt;
    return chooser.answer();
}

std::optional<FontDialogAnswer> Host::chooseFont(Dialog* owner, const FontDialogRequest& request) {
    return runFontDialog(*this, owner, request);
}

}  // namespace kvx::platform::ui
