// The printer as the programs picture it (the installer's pages, the About page): a grey
// body with a sheet going in at the top and one coming out below carrying a black and a
// red bar, for the two toners.
#pragma once

#include "platform/gdi/bitmaps.h"

namespace kvx {

// Width and height of the picture at scale 1, in pixels.
inline constexpr int kPrinterPictureWidth = 36;
inline constexpr int kPrinterPictureHeight = 34;

// Fills the rectangle, clipped to the bitmap.
void fillRect(platform::gdi::Dib24& dib, int x, int y, int width, int height, platform::gdi::COLORREF color);

// Draws the printer with its top left corner at (x, y), `scale` pixels per picture pixel;
// it covers kPrinterPictureWidth x kPrinterPictureHeight times `scale`.
void drawPrinterPicture(platform::gdi::Dib24& dib, int x, int y, int scale);

}  // namespace kvx
