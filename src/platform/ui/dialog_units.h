// Dialog units to pixels. Every surface maps a template through fixed base units per
// declared font, so a dialog has the same pixel layout on every machine whatever fonts it
// has installed; the renderer only substitutes the faces.
//
// Base units (average character width and height in pixels at 96 dpi):
//   "宋体" / "SimSun" 9 pt   6 x 12      "宋体" / "SimSun" 10 pt   7 x 13
//   "MS Shell Dlg" 8 pt       6 x 13      (also "MS Sans Serif" 8 pt)
// Any other font takes the units of "MS Shell Dlg" 8 pt.
#pragma once

#include "platform/ui/dialog_template.h"

namespace kvx::platform::ui {

struct BaseUnits {
    int x = 0;
    int y = 0;
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

BaseUnits baseUnitsFor(const FontSpec& font);

// The font's pixel height at 96 dpi (point size * 96 / 72, rounded).
int fontPixelHeight(const FontSpec& font);

// Edges map separately, each rounded to the nearest pixel, so neighbouring controls
// meet without gaps.
PixelRect toPixels(const DialogRect& rect, BaseUnits units);

// The client area of a dialog in pixels.
PixelRect clientPixels(const DialogTemplate& dialog);

}  // namespace kvx::platform::ui
