// The shared benchmark pages, rendered once by Ghostscript into the build folder, and the raw
// PBM/PPM files it writes read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvx::bench {

enum class PageDevice { Pbm, Ppm };  // pbmraw (P4, bit 1 black) or ppmraw (P6, 8 bits a sample)

// Renders `name`.ps (after common.ps) at 600 dpi onto a width x height sheet, unless an earlier
// run already did; returns the file. Throws std::runtime_error when Ghostscript fails.
std::filesystem::path renderPage(const std::string& name, int width, int height, PageDevice device);

// A raw PNM (P4, P5 or P6): the rows as the file holds them, rowBytes each, no padding.
struct PnmImage {
    std::string magic;
    int width = 0;
    int height = 0;
    int maxval = 1;
    std::size_t rowBytes = 0;
    std::vector<std::uint8_t> rows;
    const std::uint8_t* row(int y) const { return rows.data() + static_cast<std::size_t>(y) * rowBytes; }
};

// Throws std::runtime_error for anything but a whole raw PNM file.
PnmImage readPnm(const std::filesystem::path& path);

}  // namespace kvx::bench
