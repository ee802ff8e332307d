/*
 * Implements the two page sources and the format-to-depth mapping they share. The memory source
 * copies rows out of a buffer that starts all 0xFF, which is white in both formats. The generated
 * source blanks each requested row and lets its callback draw into it.
 */
#include "platform/unidrv/page_source.h"

#include <cassert>
#include <cstring>

namespace kvx::platform::unidrv {

// Any format other than BMF_24BPP counts as 1 bit, so only the constructors' asserts keep other
// formats out.
unsigned bitsPerPixel(ULONG format) { return format == BMF_24BPP ? 24 : 1; }

MemoryPageSource::MemoryPageSource(LONG width, LONG height, ULONG format)
    : width_(width),
      height_(height),
      format_(format),
      stride_(dibStride(static_cast<std::size_t>(width), bitsPerPixel(format))),
      pixels_(filledPageBytes(stride_ * static_cast<std::size_t>(height), 0xFF)) {
    assert(format == BMF_1BPP || format == BMF_24BPP);
}

void MemoryPageSource::readRows(LONG firstRow, LONG rowCount, std::uint8_t* rows, std::size_t stride) {
    assert(firstRow >= 0 && rowCount >= 0 && firstRow + rowCount <= height_);
    // Copies stride_ bytes of each stored row, padding included, into slots `stride` apart, so the
    // caller's stride must be at least this page's.
    for (LONG i = 0; i < rowCount; ++i) std::memcpy(rows + static_cast<std::size_t>(i) * stride, row(firstRow + i), stride_);
}

GeneratedPageSource::GeneratedPageSource(LONG width, LONG height, ULONG format, RowFill fill)
    : width_(width), height_(height), format_(format), fill_(std::move(fill)) {
    assert(format == BMF_1BPP || format == BMF_24BPP);
}

void GeneratedPageSource::readRows(LONG firstRow, LONG rowCount, std::uint8_t* rows, std::size_t stride) {
    assert(firstRow >= 0 && rowCount >= 0 && firstRow + rowCount <= height_);
    // Each row starts blank, so that a generator may set only the pixels it draws.
    const std::size_t rowBytes = dibStride(static_cast<std::size_t>(width_), bitsPerPixel(format_));
    for (LONG i = 0; i < rowCount; ++i) {
        std::uint8_t* row = rows + static_cast<std::size_t>(i) * stride;
        // Only the row's own bytes are blanked; any bytes between rowBytes and the caller's stride
        // keep whatever was there.
        std::memset(row, 0xFF, rowBytes);
        fill_(firstRow + i, row);
    }
}

}  // namespace kvx::platform::unidrv
