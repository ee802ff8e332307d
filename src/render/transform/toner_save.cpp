// Toner save: a fixed thinning pattern applied a byte at a time.
#include <cstring>

#include "render/transform/raster_passes.h"

namespace kvx::render {

int TonerSaveMode([[maybe_unused]] int level, RasterView raster) {
    // NOT((NOT b) AND mask): toner stays only under the mask's 1 bits; 0xAA keeps the even
    // pixel positions of even rows, odd rows lose all their toner.
    for (int r = 0; r < raster.height; ++r) {
        std::uint8_t* row = raster.row(r);
        if (r & 1) {
            std::memset(row, 0xFF, static_cast<std::size_t>(raster.stride));
            continue;
        }
        for (int k = 0; k < raster.stride; ++k) {
            row[k] = static_cast<std::uint8_t>(row[k] | 0x55);
        }
    }
    return 1;
}

}  // namespace kvx::render
