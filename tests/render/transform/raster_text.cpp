/*
 * Builds and reads small page rasters for tests. filledRaster allocates from the heap allocator,
 * throws when allocation fails, and is where the other builders start. rasterFromBits and bitsOf
 * convert between rasters and per-row '0'/'1' strings, row builds one expected row's text, and
 * randomRaster fills every byte from a seeded generator.
 */
#include "render/transform/raster_text.h"

#include <random>
#include <stdexcept>

namespace kvx::test {

using render::PageRaster;

render::PageRaster filledRaster(int width, int height, std::uint8_t fill) {
    auto raster = PageRaster::allocate(render::heapAllocator(), width, height, fill);
    if (!raster) {
        throw std::runtime_error("cannot allocate a test raster");
    }
    return std::move(*raster);
}

render::PageRaster rasterFromBits(const std::vector<std::string>& rows, int padBit) {
    const int width = rows.empty() ? 0 : static_cast<int>(rows.front().size());
    // Padding bits keep this fill byte, because only the first width pixels are set below; padBit
    // 1 gives 0xFF.
    PageRaster raster = filledRaster(width, static_cast<int>(rows.size()), padBit ? 0xFF : 0x00);
    auto view = raster.view();
    for (int r = 0; r < view.height; ++r) {
        const std::string& text = rows[static_cast<std::size_t>(r)];
        // Every row must match the first row's length, or this throws.
        if (static_cast<int>(text.size()) != width) {
            throw std::invalid_argument("rows of unequal length");
        }
        for (int x = 0; x < width; ++x) {
            render::setPixel(view.row(r), x, text[static_cast<std::size_t>(x)] == '1');
        }
    }
    return raster;
}

std::vector<std::string> bitsOf(render::ConstRasterView raster, bool withPadding) {
    std::vector<std::string> out;
    for (int r = 0; r < raster.height; ++r) {
        std::string text;
        // Walks all stride*8 bits and puts '|' before bit width; a 4-byte stride with width 3
        // gives 3 pixels, '|', then 29 padding bits.
        for (int x = 0; x < raster.stride * 8; ++x) {
            if (x == raster.width) {
                if (!withPadding) {
                    break;
                }
                text += '|';
            }
            text += render::pixelAt(raster.row(r), x) ? '1' : '0';
        }
        out.push_back(text);
    }
    return out;
}

std::string row(const std::string& pixels, int width, int padBit) {
    const int stride = render::rasterStride(width);
    std::string text = pixels;
    text += '|';
    // Padding length is stride*8 - width; width 10 with a 4-byte stride gives 22.
    text.append(static_cast<std::size_t>(stride * 8 - width), padBit ? '1' : '0');
    return text;
}

std::string picture(const std::vector<std::string>& rows) {
    std::string text;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        text += "  row " + std::to_string(r) + ": " + rows[r] + "\n";
    }
    return text;
}

render::PageRaster randomRaster(int width, int height, unsigned seed) {
    PageRaster raster = filledRaster(width, height, 0);
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    auto view = raster.view();
    // byteSize spans whole rows, so the padding bits are random too.
    for (std::size_t i = 0; i < view.byteSize(); ++i) {
        view.data[i] = static_cast<std::uint8_t>(byte(gen));
    }
    return raster;
}

}  // namespace kvx::test
