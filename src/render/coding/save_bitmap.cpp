// Coding of a page rendered without banding.
#include "platform/base/trace.h"
#include "render/coding/plane_coding.h"

namespace kvx::render {
namespace {

constexpr platform::Tracer kTrace("OEMUNI:  ");

}  // namespace

std::optional<std::vector<std::uint8_t>> SaveBitmap(const void* surfaceBits, std::uint32_t width,
                                                    std::uint32_t height, std::uint32_t stride,
                                                    std::span<std::uint8_t> raster,
                                                    const ReadBackPolicy& readBack) {
    std::size_t rasterBytes = std::size_t{stride} * height;
    std::uint32_t codedStride = planeStride(width);
    if (width == 0 || height == 0 || raster.size() < rasterBytes || codedStride > stride) {
        kTrace.error("(SaveBitmap) bad page size %u x %u, stride %u\r\n", width, height, stride);
        return std::nullopt;
    }
    for (std::size_t i = 0; i < rasterBytes; ++i) raster[i] = static_cast<std::uint8_t>(~raster[i]);

    // The surface holds the page bottom row first.
    std::vector<std::uint8_t> rows(std::size_t{codedStride} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* from = &raster[std::size_t{height - 1 - y} * stride];
        std::copy(from, from + codedStride, &rows[std::size_t{y} * codedStride]);
    }

    std::string codedFile = codedPagePath(surfaceBits);
    auto lock = PlaneFileLock::acquire();
    if (!lock) {
        kTrace.error("(SaveBitmap) temporary files busy, page not coded\r\n");
        return std::nullopt;
    }
    CodeStatus status = codeJbigFile(codedFile, rows, width, height);
    if (status != CodeStatus::Ok) {
        kTrace.error("(SaveBitmap) JBIG coding of %s failed (%d)\r\n", codedFile.c_str(), static_cast<int>(status));
        return std::nullopt;
    }
    auto coded = readCodedFile(codedFile, readBack);
    if (!coded) kTrace.error("(SaveBitmap) cannot read %s back\r\n", codedFile.c_str());
    return coded;
}

}  // namespace kvx::render
