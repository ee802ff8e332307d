// The transforms of one whole-page-path page, in order: document image, output image, zoom,
// toner save, half turn, then the page or its poster tiles to the sink.
#include <algorithm>
#include <cstring>

#include "platform/base/trace.h"
#include "render/transform/page_path.h"
#include "render/transform/raster_passes.h"

namespace kvx::render {

namespace {

constexpr platform::Tracer kTrace("OEMUNI:  ");

// Cuts the finished page into `count` tiles and sends each as a page of its own. The tile raster
// also holds the page turned by a quarter for two tiles, so it is sized for both shapes.
bool sendPosterTiles(RasterView finished, const PageDeviceInfo& page, bool centred, int count, const PageSink& sink,
                     const BlockAllocator& alloc, ImageProcessingResult& result) {
    const int w = finished.width;
    const int h = finished.height;
    const int turnedStride = rasterStride(h);
    const std::size_t turnedBytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(turnedStride);
    auto block = PageRaster::allocate(alloc, w, h, 0x00, std::max(finished.byteSize(), turnedBytes));
    if (!block) {
        kTrace.error("(ImageProcessing) poster tile raster is NULL\r\n");
        return false;
    }
    ConstRasterView source = finished;
    RasterView tiles = block->view();
    if (count == 2) {
        // The page lies across two sheets: turn it by a quarter into the tile block and cut the
        // tiles from that; the finished page's own block then receives the tiles.
        const RasterView turned{block->data(), h, w, turnedStride};
        if (page.orientation == 2) {
            Rotate_090_do(finished, turned, 0);
        } else {
            Rotate_270_do(finished, turned, 0);
        }
        source = turned;
        tiles = finished;
    }
    for (int t = 1; t <= count; ++t) {
        if (!PosterImage(page.orientation, source, tiles, t, centred, count)) {
            return false;
        }
        if (!sink(tiles, false)) {
            return false;
        }
        ++result.pagesSent;
    }
    kTrace.verbose("(ImageProcessing) Free hTwo \r\n");
    return true;
}

}  // namespace

ImageProcessingResult ImageProcessing(ConstRasterView rendered, const PageDeviceInfo& page,
                                      TransformSettings& settings, const PageGeometry& geometry,
                                      const PageSink& sink, const BlockAllocator& alloc) {
    ImageProcessingResult result;
    auto document = LoadBitmapImage(geometry.paperIndex, rendered, page, alloc);
    if (!document) {
        kTrace.verbose("(ImageProcessing) src is NULL\r\n");
        return result;
    }
    const auto dstGeometry = LoadImageDst(page, geometry.outputIndex);
    const int count = posterCount(settings.poster);
    std::optional<PageRaster> output;
    ZoomDecision zoom;
    if (dstGeometry && !settings.zoomOptions && dstGeometry->width == document->width() &&
        dstGeometry->height == document->height()) {
        // Without zoom the output paper is the document's: the copy at 100 % would reproduce the
        // document image byte for byte, so the document image becomes the output image.
        output = std::move(document);
    } else {
        if (dstGeometry) {
            output = PageRaster::allocate(alloc, dstGeometry->width, dstGeometry->height, 0xFF);
        }
        if (!output) {
            kTrace.verbose("(ImageProcessing) hDst is NULL\r\n");
            kTrace.verbose("(ImageProcessing) dst is NULL\r\n");
            return result;
        }
        zoom = zoomStep(document->view(), output->view(), geometry, settings, count);
    }
    // The document image is not needed past the zoom; releasing it now keeps the page's peak
    // memory at two page images.
    document.reset();
    kTrace.verbose("(ImageProcessing) Free hOne \r\n");
    result.outputWidth = output->stride() * 8;
    result.outputHeight = output->height();

    if (settings.tonerSave) {
        TonerSaveMode(75, output->view());
    }

    std::optional<PageRaster> work;
    if (settings.rotate180) {
        work = PageRaster::allocate(alloc, output->width(), output->height(), 0x00);
        if (!work) {
            kTrace.error("(ImageProcessing) hTwo is NULL\r\n");
            return result;
        }
        Rotate_180_do(output->view(), work->view(), 0);
    }
    PageRaster& finished = work ? *work : *output;

    if (count > 1) {
        result.ok = sendPosterTiles(finished.view(), page, zoom.centred, count, sink, alloc, result);
    } else {
        result.ok = sink(finished.view(), true);
        result.pagesSent = result.ok ? 1 : 0;
    }
    if (work) {
        kTrace.verbose("(ImageProcessing) Free hTwo \r\n");
    }
    kTrace.verbose("(ImageProcessing) Free hDst \r\n");
    return result;
}

}  // namespace kvx::render
