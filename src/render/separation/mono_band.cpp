// Monochrome variant of SaveColorBmp: one 1-bit band into black-plane rows.
#include <new>
#include <vector>

#include "render/raster/row_ops.h"
#include "render/separation/darkening.h"
#include "render/separation/plane_output.h"
#include "render/separation/separation.h"

namespace kvx::render {

namespace {

// Wide band: every row mirrored left to right (the plane rows run the other way round).
void arrangeWide(const MonoBand& band, std::uint8_t* work, std::size_t rowBytes) {
    for (std::int32_t y = 0; y < band.cy; ++y) {
        const std::size_t offset = static_cast<std::size_t>(y) * rowBytes;
        rows::mirror(band.pixels.data() + offset, work + offset,
                          static_cast<std::size_t>(band.cx), rowBytes, 1);
    }
}

// Tall band: work row j is band column j, pixel i of it band row i. The work plane starts
// white and only black band pixels are carried over.
void arrangeTall(const MonoBand& band, std::uint8_t* work, std::size_t workRowBytes) {
    const std::size_t bandRowBytes = rasterStride<std::size_t>(band.cx);
    const std::size_t usedBytes = (static_cast<std::size_t>(band.cx) + 7) / 8;
    for (std::int32_t i = 0; i < band.cy; ++i) {
        const std::uint8_t* src = band.pixels.data() + static_cast<std::size_t>(i) * bandRowBytes;
        const std::size_t targetByte = static_cast<std::size_t>(i) >> 3;
        const auto targetClear = static_cast<std::uint8_t>(~(0x80u >> (i & 7)));
        for (std::size_t byte = 0; byte < usedBytes; ++byte) {
            const unsigned value = src[byte];
            if (value == 0xFF) continue;
            for (unsigned bit = 0; bit < 8; ++bit) {
                const std::size_t j = byte * 8 + bit;
                if (j >= static_cast<std::size_t>(band.cx)) break;
                if ((value & (0x80u >> bit)) == 0) work[j * workRowBytes + targetByte] &= targetClear;
            }
        }
    }
}

}  // namespace

BandStatus SaveColorBmp(const MonoBand& band, int brightness, PlaneRowSink& black) {
    if (band.cx < 0 || band.cy < 0) return BandStatus::BadSurface;
    const PlaneGeometry geometry = planeGeometry(band.cx, band.cy);
    const std::size_t planeBytes = geometry.rowBytes * static_cast<std::size_t>(geometry.rows);

    BandStatus status = BandStatus::Appended;
    if (!detail::holdsRows(band.pixels.size(), rasterStride<std::size_t>(band.cx), band.cy)) {
        status = BandStatus::BadSurface;
    } else {
        try {
            std::vector<std::uint8_t> plane(planeBytes, 0xFF);
            if (geometry.wide) {
                arrangeWide(band, plane.data(), geometry.rowBytes);
            } else {
                arrangeTall(band, plane.data(), geometry.rowBytes);
            }
            const bool darken = brightness == 1 || brightness == 2;
            detail::Darkener darkener(darken ? brightness : 1, darken ? geometry.rowBytes : 0);
            for (std::int32_t r = 0; r < geometry.rows; ++r) {
                std::uint8_t* row = plane.data() + static_cast<std::size_t>(r) * geometry.rowBytes;
                if (darken) darkener.row(row, row);
                rows::invert(row, row, geometry.rowBytes);
                // Darkening spreads to the right, into the padding; that is off the page.
                rows::fillPadding(row, static_cast<std::size_t>(geometry.width),
                                    geometry.rowBytes, 0);
            }
            if (planeBytes > 0) black.appendRows(plane.data(), planeBytes);
            return status;
        } catch (const std::bad_alloc&) {
            status = BandStatus::OutOfMemory;
        }
    }
    detail::appendBlankRows(black, planeBytes);
    return status;
}

}  // namespace kvx::render
