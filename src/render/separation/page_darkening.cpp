// Darkening of a page rendered without banding, in place, with its rows mirrored.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "render/raster/row_ops.h"
#include "render/separation/darkening.h"
#include "render/separation/plane_output.h"
#include "render/separation/separation.h"

namespace kvx::render {
namespace {

// A byte that darkening would turn entirely black keeps its own pixels; eight bytes at a time.
void keepWhollyBlackenedBytes(const std::uint8_t* row, std::uint8_t* darkened, std::size_t bytes) {
    // The byte test is branch-free: each byte is handled separately, so the word's byte order does
    // not matter.
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t out;
        std::uint64_t in;
        std::memcpy(&out, darkened + i, sizeof out);
        std::memcpy(&in, row + i, sizeof in);
        // Adding 0x7F to a byte's low seven bits sets its top bit unless those bits are zero.
        // ORing in `out` covers a byte that is just 0x80. No addition carries into the next byte.
        const std::uint64_t nonZero = (((out & kLow7) + kLow7) | out) & kHigh;  // top bit of each non-zero byte
        // A zero byte gives 0x80, which shifts down to 0x01 and multiplies to 0xFF. A non-zero
        // byte gives 0x00.
        const std::uint64_t zeroBytes = ((nonZero ^ kHigh) >> 7) * 0xFF;
        // `out` is zero in those bytes, so they take the original byte unchanged.
        out |= in & zeroBytes;
        std::memcpy(darkened + i, &out, sizeof out);
    }
    // Tail bytes of a row that is not a whole number of 8-byte words.
    for (; i < bytes; ++i) {
        if (darkened[i] == 0) darkened[i] = row[i];
    }
}

}  // namespace

bool darkenPage(const MonoPage& page, int brightness) {
    if (page.cx < 0 || page.cy < 0) return false;
    // Pixel rows are stepped by the raster stride.
    const std::size_t rowBytes = rasterStride<std::size_t>(page.cx);
    // The size check comes before any write, so a short buffer leaves the page untouched.
    if (!detail::holdsRows(page.pixels.size(), rowBytes, page.cy)) return false;

    const bool darken = brightness == 1 || brightness == 2;
    try {
        // Without darkening, the Darkener gets empty row buffers and is never called. Both
        // allocations happen before the first row changes, so bad_alloc also leaves the page as it
        // was.
        detail::Darkener darkener(darken ? brightness : 1, darken ? rowBytes : 0);
        std::vector<std::uint8_t> darkened(rowBytes);
        for (std::int32_t y = 0; y < page.cy; ++y) {
            std::uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * rowBytes;
            if (darken) {
                // The output goes to a separate buffer because the mirror below reads it while
                // writing back into `row`. The Darkener itself remembers the undarkened rows
                // above.
                darkener.row(row, darkened.data());
                keepWhollyBlackenedBytes(row, darkened.data(), rowBytes);
            } else {
                std::copy(row, row + rowBytes, darkened.begin());
            }
            // Fill 1 keeps the bits beyond cx white.
            rows::mirror(darkened.data(), row, static_cast<std::size_t>(page.cx), rowBytes, 1);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace kvx::render
