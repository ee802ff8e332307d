// The system font dialog: what a dialog asks it (the font to start from, the colour, the
// flags) and what a person chose.
#pragma once

#include "platform/gdi/text.h"

namespace kvx::platform::ui {

inline constexpr unsigned CF_SCREENFONTS = 0x00000001;
inline constexpr unsigned CF_INITTOLOGFONTSTRUCT = 0x00000040;
inline constexpr unsigned CF_EFFECTS = 0x00000100;

struct FontDialogRequest {
    unsigned structSize = 104;
    unsigned flags = 0;
    gdi::LogFont logFont;
    gdi::COLORREF color = gdi::kBlack;
};

struct FontDialogAnswer {
    gdi::LogFont logFont;
    int pointSizeTenths = 0;
    gdi::COLORREF color = gdi::kBlack;
};

}  // namespace kvx::platform::ui
