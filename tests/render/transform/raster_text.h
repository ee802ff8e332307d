// Tiny page rasters written and read as text, one string of '0'/'1' per memory row, so a test
// can state a whole expected raster by hand and print a readable picture when it differs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/transform/page_raster.h"

namespace kvx::test {

// A raster whose pixels are the given rows (all of one length = the width); the padding bits of
// every row are `padBit`.
render::PageRaster rasterFromBits(const std::vector<std::string>& rows, int padBit = 1);

// A raster of the given size with every byte set to `fill`.
render::PageRaster filledRaster(int width, int height, std::uint8_t fill);

// Every row as text: the pixels, and with `withPadding` the padding bits after a '|'.
std::vector<std::string> bitsOf(render::ConstRasterView raster, bool withPadding = true);

// The row of `width` pixels followed by its padding bits, all given as one text.
std::string row(const std::string& pixels, int width, int padBit = 1);

// Multi-line picture for failure messages.
std::string picture(const std::vector<std::string>& rows);

// A raster of random bits (padding included), reproducible from `seed`.
render::PageRaster randomRaster(int width, int height, unsigned seed);

}  // namespace kvx::test
