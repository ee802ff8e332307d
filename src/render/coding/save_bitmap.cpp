// Coding of a page rendered without banding.
#include <cstring>
#include <memory>
#include <new>

#include "platform/base/trace.h"
#include "render/coding/plane_coding.h"

namespace kvx::render {
namespace {

constexpr platform::Tracer kTrace("OEMUNI:  ");

// `to` = NOT `from`, eight bytes at a time (rows are whole multiples of four bytes).
void invertRow(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, from + i, sizeof word);
        word = ~word;
        std::memcpy(to + i, &word, sizeof word);
    }
    for (; i < bytes; ++i) to[i] = static_cast<std::uint8_t>(~from[i]);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> SaveBitmap(const void* surfaceBits, std::uint32_t width,
                                                    std::uint32_t height, std::uint32_t stride,
                                                    std::span<const std::uint8_t> raster,
                                                    const ReadBackPolicy& readBack) {
    std::size_t rasterBytes = std::size_t{stride} * height;
    std::uint32_t codedStride = planeStride(width);
    if (width == 0 || height == 0 || raster.size() < rasterBytes || codedStride > stride) {
        kTrace.error("(SaveBitmap) bad page size %u x %u, stride %u\r\n", width, height, stride);
        return std::nullopt;
    }
    // The surface holds the page bottom row first, a bit 1 white; the coder wants the top
    // row first and a bit 1 toner. Every byte of the coder's rows is written below, so the
    // block is taken without a fill of its own.
    const std::size_t rowsBytes = std::size_t{codedStride} * height;
    std::unique_ptr<std::uint8_t[]> rows;
    try {
        rows = std::make_unique_for_overwrite<std::uint8_t[]>(rowsBytes);
    } catch (const std::bad_alloc&) {
        kTrace.error("(SaveBitmap) no memory for a %u x %u page\r\n", width, height);
        return std::nullopt;
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* from = &raster[std::size_t{height - 1 - y} * stride];
        std::uint8_t* to = &rows[std::size_t{y} * codedStride];
        invertRow(from, to, codedStride);
    }

    std::string codedFile = codedPagePath(surfaceBits);
    auto lock = PlaneFileLock::acquire();
    if (!lock) {
        kTrace.error("(SaveBitmap) temporary files busy, page not coded\r\n");
        return std::nullopt;
    }
    CodeStatus status = codeJbigFile(codedFile, std::span<std::uint8_t>(rows.get(), rowsBytes), width, height);
    if (status != CodeStatus::Ok) {
        kTrace.error("(SaveBitmap) JBIG coding of %s failed (%d)\r\n", codedFile.c_str(), static_cast<int>(status));
        return std::nullopt;
    }
    auto coded = readCodedFile(codedFile, readBack);
    if (!coded) kTrace.error("(SaveBitmap) cannot read %s back\r\n", codedFile.c_str());
    return coded;
}

bool codeAndSendWholePage(PageStreamWriter& writer, const PageOrigin& origin, const void* surfaceBits,
                          std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                          std::span<const std::uint8_t> raster, std::uint16_t& pageNumber) {
    auto coded = SaveBitmap(surfaceBits, width, height, stride, raster);
    std::uint32_t outputWidth = stride * 8;
    if (!coded) {
        kTrace.error("(SaveBitmap) page not coded, blank page sent\r\n");
        Send_JBIG_File(writer, origin, outputWidth, height, blankJbigPlane(outputWidth, height), pageNumber);
        return false;
    }
    Send_JBIG_File(writer, origin, outputWidth, height, *coded, pageNumber);
    return true;
}

}  // namespace kvx::render
