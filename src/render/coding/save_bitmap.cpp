// Coding of a page rendered without banding.
#include <cstring>
#include <memory>
#include <new>

#include "platform/base/trace.h"
#include "platform/fs/paths.h"
#include "platform/fs/private_file.h"
#include "render/coding/plane_coding.h"
#include "render/raster/row_ops.h"

namespace kvx::render {
namespace {

constexpr platform::Tracer kTrace("OEMUNI:  ");

// Codes the coder's rows (top row first, a bit 1 toner) through the coded file named after the
// surface and reads the coded page back.
std::optional<std::vector<std::uint8_t>> codeRows(const void* surfaceBits, std::uint32_t width, std::uint32_t height,
                                                  std::span<std::uint8_t> rows, const ReadBackPolicy& readBack) {
    std::string codedFile = codedPagePath(surfaceBits);
    auto lock = PlaneFileLock::acquire();
    if (!lock) {
        kTrace.error("(SaveBitmap) temporary files busy, page not coded\r\n");
        return std::nullopt;
    }
    // The coded page is the printed page: it goes once it has been read back, or failed.
    struct RemovedAtEnd {
        std::filesystem::path file;
        ~RemovedAtEnd() { platform::removeWorkingFile(file); }
    } removed{platform::hostPath(codedFile)};
    CodeStatus status = codeJbigFile(codedFile, rows, width, height);
    if (status != CodeStatus::Ok) {
        kTrace.error("(SaveBitmap) JBIG coding of %s failed (%d)\r\n", codedFile.c_str(), static_cast<int>(status));
        return std::nullopt;
    }
    auto coded = readCodedFile(codedFile, readBack);
    if (!coded) kTrace.error("(SaveBitmap) cannot read %s back\r\n", codedFile.c_str());
    return coded;
}

bool sizesFit(std::uint32_t width, std::uint32_t height, std::uint32_t stride, std::size_t rasterBytes) {
    if (width == 0 || height == 0 || rasterBytes < std::size_t{stride} * height || rasterStride(width) > stride) {
        kTrace.error("(SaveBitmap) bad page size %u x %u, stride %u\r\n", width, height, stride);
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> SaveBitmap(const void* surfaceBits, std::uint32_t width,
                                                    std::uint32_t height, std::uint32_t stride,
                                                    std::span<const std::uint8_t> raster,
                                                    const ReadBackPolicy& readBack) {
    if (!sizesFit(width, height, stride, raster.size())) return std::nullopt;
    // The raster holds the page bottom row first, a bit 1 white; the coder wants the top
    // row first and a bit 1 toner. Every byte of the coder's rows is written below, so the
    // block is taken without a fill of its own.
    const std::uint32_t codedStride = rasterStride(width);
    const std::size_t rowsBytes = std::size_t{codedStride} * height;
    platform::UnsetPageBytes rows;
    try {
        rows.resize(rowsBytes);
    } catch (const std::bad_alloc&) {
        kTrace.error("(SaveBitmap) no memory for a %u x %u page\r\n", width, height);
        return std::nullopt;
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* from = &raster[std::size_t{height - 1 - y} * stride];
        std::uint8_t* to = &rows[std::size_t{y} * codedStride];
        rows::invert(from, to, codedStride);
    }
    return codeRows(surfaceBits, width, height, std::span<std::uint8_t>(rows.data(), rowsBytes), readBack);
}

std::optional<std::vector<std::uint8_t>> SaveSpentBitmap(const void* surfaceBits, std::uint32_t width,
                                                         std::uint32_t height, std::uint32_t stride,
                                                         std::span<std::uint8_t> raster,
                                                         const ReadBackPolicy& readBack) {
    if (!sizesFit(width, height, stride, raster.size())) return std::nullopt;
    if (rasterStride(width) != stride) {
        return SaveBitmap(surfaceBits, width, height, stride, std::span<const std::uint8_t>(raster), readBack);
    }
    // Rows as long as the coder's: turn the raster into the coder's rows where it lies.
    for (std::uint32_t y = 0; y < height / 2; ++y) {
        rows::swapInverted(&raster[std::size_t{y} * stride], &raster[std::size_t{height - 1 - y} * stride], stride);
    }
    if (height % 2 != 0) {
        std::uint8_t* middle = &raster[std::size_t{height / 2} * stride];
        rows::invert(middle, middle, stride);
    }
    return codeRows(surfaceBits, width, height, raster.first(std::size_t{stride} * height), readBack);
}

}  // namespace kvx::render
