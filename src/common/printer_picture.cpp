/*
 * Paints the printer picture into a 24-bit bitmap as a sequence of filled rectangles, each later
 * one drawn over the earlier ones. fillRect clips every rectangle to the bitmap, so the picture
 * may lie partly outside it. drawPrinterPicture multiplies every picture coordinate by scale.
 */
#include "common/printer_picture.h"

#include <algorithm>

namespace kvx {

using platform::gdi::COLORREF;
using platform::gdi::rgb;

void fillRect(platform::gdi::Dib24& dib, int x, int y, int width, int height, COLORREF color) {
    // Rows and columns are clamped to the bitmap; a zero or negative width or height draws
    // nothing.
    for (int row = std::max(0, y); row < std::min(dib.height(), y + height); ++row) {
        for (int col = std::max(0, x); col < std::min(dib.width(), x + width); ++col) dib.setPixel(col, row, color);
    }
}

void drawPrinterPicture(platform::gdi::Dib24& dib, int x, int y, int scale) {
    const COLORREF body = rgb(0xD8, 0xDC, 0xE2);
    const COLORREF edge = rgb(0x5A, 0x64, 0x72);
    const COLORREF paper = rgb(0xFF, 0xFF, 0xFF);
    const int w = kPrinterPictureWidth * scale;
    const int h = 18 * scale;
    // Each part is an edge-coloured rectangle followed by a fill one pixel smaller. The one-pixel
    // insets do not scale, so the outline stays one pixel at any scale. The body drawn next covers
    // the lower part of the incoming sheet.
    fillRect(dib, x + 4 * scale, y, w - 8 * scale, 10 * scale, edge);  // sheet in
    fillRect(dib, x + 4 * scale + 1, y + 1, w - 8 * scale - 2, 10 * scale, paper);
    fillRect(dib, x, y + 8 * scale, w, h, edge);  // body outline
    fillRect(dib, x + scale / 2 + 1, y + 8 * scale + scale / 2 + 1, w - scale - 2, h - scale - 2, body);
    fillRect(dib, x + 26 * scale, y + 12 * scale, 4 * scale, 2 * scale, rgb(0x2E, 0xB8, 0x4E));  // power light
    fillRect(dib, x + 5 * scale, y + 22 * scale, w - 10 * scale, 12 * scale, edge);             // sheet out
    fillRect(dib, x + 5 * scale + 1, y + 22 * scale, w - 10 * scale - 2, 12 * scale - 1, paper);
    fillRect(dib, x + 8 * scale, y + 25 * scale, 14 * scale, 2 * scale, rgb(0x10, 0x10, 0x10));
    fillRect(dib, x + 8 * scale, y + 29 * scale, 10 * scale, 2 * scale, rgb(0xD0, 0x20, 0x20));
}

}  // namespace kvx
