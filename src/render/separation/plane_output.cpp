/*
 * Provides blank-row output for bands that fail, the buffer-size check and the wide or tall plane
 * layout of a band.
 */
#include "render/separation/plane_output.h"

#include <algorithm>
#include <array>

namespace kvx::render {

namespace detail {

// Writes in chunks of 4096 zero bytes; for example, 10000 bytes go out as 4096, 4096 and 1808. It
// keeps writing after a failed chunk and returns false if any chunk failed.
bool appendBlankRows(PlaneRowSink& sink, std::size_t bytes) {
    static constexpr std::array<std::uint8_t, 4096> kBlank{};
    bool stored = true;
    while (bytes > 0) {
        const std::size_t chunk = std::min(bytes, kBlank.size());
        stored = sink.appendRows(kBlank.data(), chunk) && stored;
        bytes -= chunk;
    }
    return stored;
}

bool holdsRows(std::size_t bufferBytes, std::size_t rowBytes, std::int32_t rows) {
    // Dividing rather than multiplying avoids overflow. No rows always fits.
    return rows <= 0 || bufferBytes / static_cast<std::size_t>(rows) >= rowBytes;
}

}  // namespace detail

PlaneGeometry planeGeometry(std::int32_t cx, std::int32_t cy) {
    // A square band counts as tall. For example, cx 100 and cy 40 give a wide band with 40 rows of
    // 100 pixels.
    const bool wide = cy < cx;
    const std::int32_t width = wide ? cx : cy;
    return PlaneGeometry{wide, width, wide ? cy : cx, rasterStride<std::size_t>(width)};
}

}  // namespace kvx::render
