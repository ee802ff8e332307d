// The document image and the output image's size.
#include <algorithm>
#include <cstring>

#include "platform/base/trace.h"
#include "render/transform/paper_adapter.h"
#include "render/transform/page_path.h"
#include "render/transform/raster_passes.h"

namespace kvx::render {

namespace {

constexpr platform::Tracer kTrace("OEMUNI:  ");

// Copies the rendered rows into a blank target in whole bytes: the middle of a wider source row
// (an odd excess byte dropped at the row end) or a narrower row at the row start; the middle rows
// of a taller source, or all of a shorter one with the blank rows split around it. The first
// source row copied lands in the highest target row written.
void copyFitted(ConstRasterView src, RasterView target) {
    if (src.height <= 0 || src.stride <= 0) {
        return;
    }
    const int bytes = std::min(src.stride, target.stride);
    const int srcOffset = src.stride < target.stride ? 0 : (src.stride - target.stride) / 2;
    int skipped = 0;
    int rows = 0;
    int top = 0;
    if (src.height < target.height) {
        const int d = target.height - src.height;
        rows = src.height;
        top = target.height - (d - d / 2) - 1;
    } else {
        const int excess = src.height - target.height;
        skipped = excess - excess / 2;
        rows = target.height;
        top = target.height - 1;
    }
    for (int i = 0; i < rows; ++i) {
        std::memcpy(target.row(top - i), src.row(skipped + i) + srcOffset, static_cast<std::size_t>(bytes));
    }
}

}  // namespace

std::optional<PageRaster> LoadBitmapImage(int paperIndex, ConstRasterView rendered, const PageDeviceInfo& page,
                                          const BlockAllocator& alloc) {
    const auto size = printableSizeOf(paperIndex, page);
    std::optional<PageRaster> document;
    if (size) {
        document = PageRaster::allocate(alloc, size->width, size->height, 0xFF);
    }
    if (!document) {
        kTrace.verbose("hOne is NULL\r\n");
        return std::nullopt;
    }
    if (page.orientation != 2) {
        copyFitted(rendered, document->view());
        return document;
    }
    // Landscape: fit the page into a raster as wide as the paper is long, then stand it upright.
    const int wt = std::min(rendered.width, document->height());
    const int ht = std::min(rendered.height, document->width());
    if (wt <= 0 || ht <= 0) {
        return document;
    }
    auto turned = PageRaster::allocate(alloc, wt, ht, 0xFF);
    if (!turned) {
        kTrace.verbose("hOne is NULL\r\n");
        return std::nullopt;
    }
    copyFitted(rendered, turned->view());
    Rotate_090_do(turned->view(), document->view(), 0);
    return document;
}

std::optional<RasterGeometry> LoadImageDst(const PageDeviceInfo& page, int outputIndex) {
    const auto size = printableSizeOf(outputIndex, page);
    if (!size) {
        return std::nullopt;
    }
    return RasterGeometry{size->width, size->height, rasterStride(size->width)};
}

}  // namespace kvx::render
