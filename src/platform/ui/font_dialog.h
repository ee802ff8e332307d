// The system font dialog: what a dialog asks it (the font to start from, the colour, the
// flags) and what a person chose.
//
// The dialog itself is ours, the same on every host: a Chinese dialog of the platform's
// layout (face, style and size lists, the strikeout and underline effects, the colour and a
// sample drawn with the chosen font). Faces are listed by their Windows names ("Arial",
// "宋体") and the answer carries the name that was picked, unchanged; the text drawing
// finds the installed face that stands in for it.
#pragma once

#include <optional>

#include "platform/gdi/text.h"
#include "platform/ui/dialog_template.h"

namespace kvx::platform::ui {

class Dialog;
class Host;

inline constexpr unsigned CF_SCREENFONTS = 0x00000001;
inline constexpr unsigned CF_INITTOLOGFONTSTRUCT = 0x00000040;
inline constexpr unsigned CF_EFFECTS = 0x00000100;

struct FontDialogRequest {
    unsigned structSize = 104;
    unsigned flags = 0;
    gdi::LogFont logFont;  // a height in pixels of a 96-dpi screen
    gdi::COLORREF color = gdi::kBlack;
};

struct FontDialogAnswer {
    gdi::LogFont logFont;
    int pointSizeTenths = 0;
    gdi::COLORREF color = gdi::kBlack;
};

// The dialog's template number and controls, numbered as the platform's font dialog numbers
// them (the face, style and size boxes are an edit box over a list each).
inline constexpr int kFontDialog = 1543;
enum FontDialogControl : int {
    kFontFaceList = 1136,
    kFontStyleList = 1137,
    kFontSizeList = 1138,
    kFontColorList = 1139,
    kFontFaceBox = 1152,
    kFontSizeBox = 1154,
    kFontStrikeout = 1040,
    kFontUnderline = 1041,
    kFontSample = 1092,
};

// The style list, in order: regular, italic, bold, bold italic.
inline constexpr const char* kFontStyles[] = {"常规", "斜体", "粗体", "粗斜体"};

struct FontColor {
    const char* name;
    gdi::COLORREF color;
};
// The colour list, in the platform's order.
extern const FontColor kFontColors[16];

const DialogTemplate& fontDialogTemplate();

// Runs the font dialog modally over `owner` on `host`: the choice, or std::nullopt when it
// was cancelled or closed.
std::optional<FontDialogAnswer> runFontDialog(Host& host, Dialog* owner, const FontDialogRequest& request);

}  // namespace kvx::platform::ui
