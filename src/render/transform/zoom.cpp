// Whole-percentage page scaling: a digital differential analyser per axis with integer
// accumulators (no division in the loops). Source pixels and rows that fall on one output pixel
// are combined by AND; a source pixel that covers several output pixels is repeated. Both
// accumulators start at the ratio rather than at zero, so at 100 % the first pixel and row are
// output twice and the image moves by one pixel and one row. That shift is part of how zoomed
// pages are placed, so it is kept.
#include <algorithm>
#include <cstring>

#include "platform/base/trace.h"
#include "render/transform/raster_passes.h"

namespace kvx::render {

namespace {

constexpr platform::Tracer kTrace("OEMUNI:  ");

struct RowTarget {
    std::uint8_t* row;
    int stride;
    int firstByte;     // bx: where the zoomed pixels start
    int zoomedEnd;     // first byte after the zoomed width
    int limit;         // e: a byte cut short by the end of the source is stored only below it
    bool wholeRow;
    std::uint8_t blank;
    bool andInto;      // combine into what the row holds instead of replacing it
};

void store(const RowTarget& t, int pos, std::uint8_t value) {
    if (pos >= t.stride) {
        return;
    }
    if (t.andInto) {
        t.row[pos] &= value;
    } else {
        t.row[pos] = value;
    }
}

// Scales one source row horizontally into the row from byte firstByte on.
void scaleRow(const std::uint8_t* in, int sw, int zw, int xz, const RowTarget& t) {
    int k = 0;
    int a = xz;
    int limit = 100;
    int pos = t.firstByte;
    unsigned acc = 0;
    int nbits = 0;
    for (int l = 0; l < zw; ++l) {
        unsigned bit = static_cast<unsigned>(pixelAt(in, k));
        if (xz < 100) {
            while (a < limit) {
                ++k;
                a += xz;
                if (k >= sw || a >= limit) {
                    break;
                }
                bit &= static_cast<unsigned>(pixelAt(in, k));
            }
        } else if (a < limit) {
            ++k;
            a += xz;
        }
        limit += 100;
        acc = (acc << 1) | bit;
        if (++nbits == 8) {
            store(t, pos++, static_cast<std::uint8_t>(acc));
            acc = 0;
            nbits = 0;
        }
        if (k >= sw) {
            break;
        }
    }
    if (nbits > 0) {
        // The source ran out inside this byte: the rest of its pixels are blank.
        if (pos < t.limit) {
            const auto pixels = static_cast<std::uint8_t>(acc << (8 - nbits));
            const auto rest = static_cast<std::uint8_t>(0xFFu >> nbits);
            store(t, pos, static_cast<std::uint8_t>(pixels | (t.blank & rest)));
        }
        ++pos;
    }
    const int end = t.wholeRow ? t.stride : std::min(t.zoomedEnd, t.stride);
    for (; pos < end; ++pos) {
        store(t, pos, t.blank);
    }
}

void fillRows(RasterView dst, int from, int to, std::uint8_t blank) {
    for (int r = std::max(from, 0); r < std::min(to, dst.height); ++r) {
        std::memset(dst.row(r), blank, static_cast<std::size_t>(dst.stride));
    }
}

}  // namespace

int Zooming_Page(ConstRasterView src, RasterView dst, int zw, int zh, int xz, int yz, bool centred,
                 bool wholeRow, int blankBit) {
    const std::uint8_t blank = blankByte(blankBit);
    zw = std::max(zw, 0) & ~7;
    zh = std::max(zh, 0);
    const int limit = std::min((dst.width + 7) / 8, dst.stride);

    int bx = 0;
    int by = 0;
    if (centred) {
        bx = std::max(((dst.width - zw) / 2) / 8, 0);
        by = std::max((dst.height - zh) / 2, 0);
    } else if (zh < dst.height && blankBit == 1) {
        // Rows run bottom-up on the whole-page path: its top of page is the high rows.
        by = dst.height - zh;
    }
    bx = std::min(bx, dst.stride);

    fillRows(dst, 0, by, blank);

    int lastWritten = by - 1;
    if (src.width > 0 && src.height > 0 && xz > 0 && yz > 0) {
        RowTarget target{nullptr, dst.stride, bx, bx + zw / 8, limit, wholeRow, blank, false};
        int sy = 0;
        int b = yz;
        int rowLimit = 100;
        for (int o = 0; o < zh && by + o < dst.height; ++o) {
            target.row = dst.row(by + o);
            target.andInto = false;
            std::memset(target.row, blank, static_cast<std::size_t>(bx));
            scaleRow(src.row(sy), src.width, zw, xz, target);
            lastWritten = by + o;
            if (yz < 100) {
                target.andInto = true;
                while (b < rowLimit) {
                    ++sy;
                    b += yz;
                    if (sy >= src.height || b >= rowLimit) {
                        break;
                    }
                    scaleRow(src.row(sy), src.width, zw, xz, target);
                }
            } else if (b < rowLimit) {
                ++sy;
                b += yz;
            }
            rowLimit += 100;
            if (sy >= src.height) {
                kTrace.verbose("(Zooming_Page) sy(%d) >= sh(%d) ... break \r\n", sy, src.height);
                break;
            }
        }
    }
    fillRows(dst, lastWritten + 1, dst.height, blank);

    if (yz < 100 && !centred) {
        // Reduced pages that are not centred sit at the row ends.
        const int moved = std::min(zw / 8, dst.stride);
        const auto gap = static_cast<std::size_t>(dst.stride - moved);
        for (int r = 0; r < dst.height; ++r) {
            std::uint8_t* row = dst.row(r);
            std::memmove(row + gap, row, static_cast<std::size_t>(moved));
            std::memset(row, blank, gap);
        }
    }
    return 1;
}

int Zooming_Page_100(ConstRasterView src, RasterView dst) {
    const int rows = std::min(src.height, dst.height);
    const int bytes = std::min(src.stride, dst.stride);
    for (int r = 0; r < rows; ++r) {
        std::uint8_t* out = dst.row(r);
        std::memcpy(out, src.row(r), static_cast<std::size_t>(bytes));
        std::memset(out + bytes, 0xFF, static_cast<std::size_t>(dst.stride - bytes));
    }
    fillRows(dst, rows, dst.height, 0xFF);
    if (src.height > dst.height) {
        kTrace.verbose("(Zooming_Page_100) cy >= dh ~~~ %d >= %d \r\n", dst.height, dst.height);
    }
    return 1;
}

}  // namespace kvx::render
