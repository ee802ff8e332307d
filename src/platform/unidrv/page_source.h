// Pages as the Unidrv host renders them: a source of rows that the host reads band by
// band, so that a large page is never held whole while banding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/base/page_memory.h"

#include "platform/gdi/surface.h"

namespace kvx::platform::unidrv {

class PageSource {
public:
    virtual ~PageSource() = default;

    virtual LONG width() const = 0;
    virtual LONG height() const = 0;
    // BMF_1BPP (first pixel in the most significant bit, bit 1 white) or BMF_24BPP (red,
    // green, blue bytes per pixel, the order the render plug-in's separation reads).
    virtual ULONG format() const = 0;

    // Writes rows firstRow … firstRow + rowCount - 1 (all inside the page) to `rows`, one
    // row every `stride` bytes, each dibStride(width, bpp) bytes long in the page's format.
    virtual void readRows(LONG firstRow, LONG rowCount, std::uint8_t* rows, std::size_t stride) = 0;
};

// A page held in memory in DIB row layout (tests and small pages).
class MemoryPageSource final : public PageSource {
public:
    MemoryPageSource(LONG width, LONG height, ULONG format);

    LONG width() const override { return width_; }
    LONG height() const override { return height_; }
    ULONG format() const override { return format_; }
    void readRows(LONG firstRow, LONG rowCount, std::uint8_t* rows, std::size_t stride) override;

    std::size_t stride() const { return stride_; }
    std::uint8_t* row(LONG y) { return pixels_.data() + static_cast<std::size_t>(y) * stride_; }
    const std::uint8_t* row(LONG y) const { return pixels_.data() + static_cast<std::size_t>(y) * stride_; }

private:
    LONG width_;
    LONG height_;
    ULONG format_;
    std::size_t stride_;
    PageBytes pixels_;
};

// A page whose rows are computed on demand by `fill(y, row)`, each handed over blank; holds
// nothing.
class GeneratedPageSource final : public PageSource {
public:
    using RowFill = std::function<void(LONG y, std::uint8_t* row)>;
    GeneratedPageSource(LONG width, LONG height, ULONG format, RowFill fill);

    LONG width() const override { return width_; }
    LONG height() const override { return height_; }
    ULONG format() const override { return format_; }
    void readRows(LONG firstRow, LONG rowCount, std::uint8_t* rows, std::size_t stride) override;

private:
    LONG width_;
    LONG height_;
    ULONG format_;
    RowFill fill_;
};

unsigned bitsPerPixel(ULONG format);

}  // namespace kvx::platform::unidrv
