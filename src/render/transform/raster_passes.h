// Bit-level passes over finished page rasters: quarter and half turns into a second raster, the
// in-place half turn of duplex back sides, toner thinning and the two page scalers.
//
// Directions are in memory terms: column x from the start of a row, row r from the start of the
// block. The turns write blank as 1 bits and are meant for rasters whose blank value is 1.
#pragma once

#include "render/transform/page_raster.h"

namespace kvx::render {

// Source pixel (i, y) lands at destination (c - 1 - y, i), c = min(src.height, dst.width).
// Every destination bit is written; columns from c on and rows from min(src.width, dst.height)
// on are blank. The only placement is 0. Returns 1.
int Rotate_090_do(ConstRasterView src, RasterView dst, int placement = 0);

// Source pixel (i, y) lands at destination (y, src.width - 1 - i). Columns from src.height on are
// blank, and so are the rows from src.width on when the destination is taller. Returns 1.
int Rotate_270_do(ConstRasterView src, RasterView dst, int placement = 0);

// Source pixel (i, y) lands at destination (W - 1 - i, H - 1 - y); each destination row's padding
// bits are blank. Returns 1.
int Rotate_180_do(ConstRasterView src, RasterView dst, int placement = 0);

// Turns the raster by 180 degrees in place, pixels 0 … width - 1 of each row; the padding bits of
// every row keep their values and no blank is written, so either polarity works. False (raster
// untouched) only when the scratch rows cannot be had.
bool Image_head2back(RasterView raster);

// Thins the toner (0 bits) to at most a quarter: only pixels on even rows and even columns keep
// their toner. Every byte of every row is treated, padding included. `level` is 75, the only
// level the printer offers. Returns 1.
int TonerSaveMode(int level, RasterView raster);

// Scales `src` by whole percentages into `dst` (see zoom.cpp for the rules). `zw` x `zh` is the
// zoomed size; `xz`, `yz` the ratios in percent. With `centred` the image sits in the middle of
// the destination, otherwise against the top of the page. `wholeRow` blanks every row up to
// the stride. `blankBit` is the raster's blank value (1 on the whole-page path, 0 on the band
// paths). Source and destination must not overlap. Returns 1.
int Zooming_Page(ConstRasterView src, RasterView dst, int zw, int zh, int xz, int yz, bool centred,
                 bool wholeRow, int blankBit);

// Copies a page raster row by row into another of another size, blank (0xFF) where the source
// does not reach, dropping what does not fit. Returns 1.
int Zooming_Page_100(ConstRasterView src, RasterView dst);

}  // namespace kvx::render
