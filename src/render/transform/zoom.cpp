// Whole-percentage page scaling: a digital differential analyser per axis with integer
// accumulators (no division in the loops). Source pixels and rows that fall on one output pixel
// are combined by AND; a source pixel that covers several output pixels is repeated. Both
// accumulators start at the ratio rather than at zero, so at 100 % the first pixel and row are
// output twice and the image moves by one pixel and one row. That shift is part of how zoomed
// pages are placed, so it is kept.
//
// AND commutes with the horizontal mapping, so rows that merge into one output row are ANDed
// first, a byte at a time, and scaled once.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/base/trace.h"
#include "render/transform/raster_passes.h"
#include "render/transform/zoom_internal.h"
#include "render/transform/zoom_row.h"

namespace kvx::render {

namespace {

constexpr platform::Tracer kTrace("OEMUNI:  ");

void fillRows(RasterView dst, int from, int to, std::uint8_t blank) {
    for (int r = std::max(from, 0); r < std::min(to, dst.height); ++r) {
        std::memset(dst.row(r), blank, static_cast<std::size_t>(dst.stride));
    }
}

// The horizontal scaling of one call: planned when its memory can be had, else row by row.
class RowScaler {
public:
    RowScaler(int sw, int zw, int xz, bool planned) : sw_(sw), zw_(zw), xz_(xz) {
        if (!planned) {
            return;
        }
        plan_ = zoom::RowPlan::make(sw, zw, xz);
        try {
            merged_.resize(static_cast<std::size_t>((sw + 7) / 8));
        } catch (const std::bad_alloc&) {
            plan_.reset();
        }
    }

    // Scales the AND of source rows first … last - 1 into the target row.
    void scaleRows(ConstRasterView src, int first, int last, zoom::RowTarget t) {
        if (!plan_) {
            t.andInto = false;
            zoom::scaleRowDirect(src.row(first), sw_, zw_, xz_, t);
            t.andInto = true;
            for (int r = first + 1; r < last; ++r) {
                zoom::scaleRowDirect(src.row(r), sw_, zw_, xz_, t);
            }
            return;
        }
        if (last - first == 1) {
            plan_->scale(src.row(first), t);
            return;
        }
        std::memcpy(merged_.data(), src.row(first), merged_.size());
        for (int r = first + 1; r < last; ++r) {
            const std::uint8_t* row = src.row(r);
            for (std::size_t k = 0; k < merged_.size(); ++k) {
                merged_[k] &= row[k];
            }
        }
        plan_->scale(merged_.data(), t);
    }

private:
    int sw_, zw_, xz_;
    std::optional<zoom::RowPlan> plan_;
    std::vector<std::uint8_t> merged_;
};

}  // namespace

namespace zoom {

int zoomPage(ConstRasterView src, RasterView dst, int zw, int zh, int xz, int yz, bool centred, bool wholeRow,
             int blankBit, bool planned) {
    const std::uint8_t blank = blankByte(blankBit);
    zw = std::max(zw, 0) & ~7;
    zh = std::max(zh, 0);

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
    if (src.width > 0 && src.height > 0 && xz > 0 && yz > 0 && zw > 0) {
        RowScaler scaler(src.width, zw, xz, planned);
        RowTarget target;
        target.stride = dst.stride;
        target.firstByte = bx;
        target.zoomedEnd = bx + zw / 8;
        target.limit = std::min((dst.width + 7) / 8, dst.stride);
        target.wholeRow = wholeRow;
        target.blank = blank;
        // An enlarged source row gives several identical output rows: the repeats are copies of
        // the row just made (the bytes this call writes, nothing else).
        const int written = wholeRow ? dst.stride : std::min(target.zoomedEnd, dst.stride);
        const bool copyRepeats = planned && target.zoomedEnd <= target.limit;
        const std::uint8_t* previous = nullptr;
        int previousSource = -1;
        int sy = 0;
        int b = yz;
        int rowLimit = 100;
        for (int o = 0; o < zh && by + o < dst.height; ++o) {
            target.row = dst.row(by + o);
            const int first = sy;
            if (yz < 100) {
                std::memset(target.row, blank, static_cast<std::size_t>(bx));
                while (b < rowLimit) {
                    ++sy;
                    b += yz;
                    if (sy >= src.height || b >= rowLimit) {
                        break;
                    }
                }
                scaler.scaleRows(src, first, std::min(sy, src.height), target);
            } else {
                if (copyRepeats && first == previousSource) {
                    std::memcpy(target.row, previous, static_cast<std::size_t>(written));
                } else {
                    std::memset(target.row, blank, static_cast<std::size_t>(bx));
                    scaler.scaleRows(src, first, first + 1, target);
                }
                previous = target.row;
                previousSource = first;
                if (b < rowLimit) {
                    ++sy;
                    b += yz;
                }
            }
            lastWritten = by + o;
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

}  // namespace zoom

int Zooming_Page(ConstRasterView src, RasterView dst, int zw, int zh, int xz, int yz, bool centred,
                 bool wholeRow, int blankBit) {
    return zoom::zoomPage(src, dst, zw, zh, xz, yz, centred, wholeRow, blankBit, true);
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
