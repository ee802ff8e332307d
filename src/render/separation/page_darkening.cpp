// Darkening of a page rendered without banding, in place, with its rows mirrored.
#include <algorithm>
#include <new>
#include <vector>

#include "render/separation/darkening.h"
#include "render/separation/plane_output.h"
#include "render/separation/separation.h"

namespace kvx::render {

bool darkenPage(const MonoPage& page, int brightness) {
    if (page.cx < 0 || page.cy < 0) return false;
    const std::size_t rowBytes = monoRowBytes(page.cx);
    if (!detail::holdsRows(page.pixels.size(), rowBytes, page.cy)) return false;

    const bool darken = brightness == 1 || brightness == 2;
    try {
        detail::Darkener darkener(darken ? brightness : 1, darken ? rowBytes : 0);
        std::vector<std::uint8_t> darkened(rowBytes);
        for (std::int32_t y = 0; y < page.cy; ++y) {
            std::uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * rowBytes;
            if (darken) {
                darkener.row(row, darkened.data());
                // A byte that darkening would turn entirely black keeps its own pixels.
                for (std::size_t i = 0; i < rowBytes; ++i) {
                    if (darkened[i] == 0) darkened[i] = row[i];
                }
            } else {
                std::copy(row, row + rowBytes, darkened.begin());
            }
            detail::mirrorRow(darkened.data(), row, static_cast<std::size_t>(page.cx), rowBytes, 1);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace kvx::render
