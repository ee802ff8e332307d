// Small 1-bit rasters written as pictures: '#' black (or toner), '.' white (or blank).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/separation/memory_sink.h"

namespace kvx::render::test {

inline std::size_t monoStride(std::size_t width) { return (width + 31) / 32 * 4; }

// A surface raster (a bit 1 is white); padding bits white.
inline std::vector<std::uint8_t> surfaceFrom(const std::vector<std::string>& rows) {
    const std::size_t width = rows.empty() ? 0 : rows[0].size();
    std::vector<std::uint8_t> raster(monoStride(width) * rows.size(), 0xFF);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            if (rows[y][x] == '#') setBit(raster, monoStride(width), y, x, false);
        }
    }
    return raster;
}

// A plane raster (a bit 1 is toner); padding bits blank.
inline std::vector<std::uint8_t> planeFrom(const std::vector<std::string>& rows) {
    const std::size_t width = rows.empty() ? 0 : rows[0].size();
    std::vector<std::uint8_t> raster(monoStride(width) * rows.size(), 0x00);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            if (rows[y][x] == '#') setBit(raster, monoStride(width), y, x, true);
        }
    }
    return raster;
}

}  // namespace kvx::render::test
