// Poster tiles: one page enlarged over two or four sheets.
#include "platform/base/trace.h"
#include "render/transform/page_path.h"
#include "render/transform/raster_passes.h"

namespace kvx::render {

namespace {

constexpr platform::Tracer kTrace("OEMUNI:  ");

// `Columns` and `Rows` name the half of the source a tile takes along each axis; `All` keeps every
// row.
enum class Columns { Left, Right };
enum class Rows { Lower, Upper, All };

struct Part {
    Columns columns;
    Rows rows;
};

// Which part of the page tile `tile` shows. Tile 1 is the sheet the printer receives first.
Part partOf(int count, int tile, bool portrait) {
    if (count == 4) {
        static constexpr Part kPortrait[] = {{Columns::Left, Rows::Upper},
                                             {Columns::Right, Rows::Upper},
                                             {Columns::Left, Rows::Lower},
                                             {Columns::Right, Rows::Lower}};
        static constexpr Part kOther[] = {{Columns::Right, Rows::Upper},
                                          {Columns::Right, Rows::Lower},
                                          {Columns::Left, Rows::Upper},
                                          {Columns::Left, Rows::Lower}};
        return (portrait ? kPortrait : kOther)[tile - 1];
    }
    // With two tiles, a portrait page sends its right half first; any other orientation sends the
    // left half first.
    const bool right = portrait ? tile == 1 : tile == 2;
    return {right ? Columns::Right : Columns::Left, Rows::All};
}

}  // namespace

int PosterImage(int orientation, ConstRasterView source, RasterView tileRaster, int tile, bool centred, int count) {
    if ((count != 2 && count != 4) || tile < 1 || tile > count) {
        kTrace.verbose("(PosterImage) not defined poster page \r\n");
        return 0;
    }
    const int sw = source.width;
    const int sh = source.height;
    // The left part is half the width rounded up to whole bytes. For sw 4961: 2480 / 2 rounds to
    // 310 bytes, so the left part is 2480 pixels wide and the right part 2481.
    const int halfBytes = (sw / 2 + 7) / 8;  // tb
    if (count == 2) {
        kTrace.verbose("(PosterImage) ...half pos (%d,%d,%d) \r\n", sw / 2, sh, halfBytes);
    }
    const Part part = partOf(count, tile, orientation == 1);

    int firstByte = 0;
    int pw = halfBytes * 8;
    if (part.columns == Columns::Right) {
        pw = sw - halfBytes * 8;
        // With four tiles the right part is taken so that it ends at the row's last byte.
        firstByte = count == 2 ? halfBytes : source.stride - (pw + 7) / 8;
    }
    int firstRow = 0;
    int ph = sh;
    if (part.rows == Rows::Lower) {
        // `Lower` takes rows 0 … sh/2 - 1 and `Upper` takes the rest, so an odd height gives the
        // extra row to `Upper`: with sh 7 that is 3 rows and 4 rows.
        ph = sh / 2;
    } else if (part.rows == Rows::Upper) {
        firstRow = sh / 2;
        ph = sh - sh / 2;
    }
    // An empty part fails the same way as an undefined tile.
    if (pw <= 0 || ph <= 0) {
        return 0;
    }
    // Integer percent per axis: a tile 4961 wide over a 2480-pixel part gives 200.
    const int xz = tileRaster.width * 100 / pw;
    const int yz = tileRaster.height * 100 / ph;
    kTrace.verbose("(PosterImage) ...src pos (%d,%d,%d) zoom(%d,%d) \r\n", pw, ph, (pw + 7) / 8, xz, yz);

    // The view keeps the source stride, so each of its rows is a full source row offset by
    // `firstByte`.
    const ConstRasterView partView(source.row(firstRow) + firstByte, pw, ph, source.stride);
    Zooming_Page(partView, tileRaster, tileRaster.width, tileRaster.height, xz, yz, centred, true, 1);
    return 1;
}

}  // namespace kvx::render
