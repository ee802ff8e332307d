// Deciding the ratio and placement of a page's zoom, for both page paths.
#include <algorithm>
#include <cstring>

#include "platform/base/trace.h"
#include "render/transform/page_path.h"
#include "render/transform/raster_passes.h"

namespace kvx::render {

namespace {

constexpr platform::Tracer kTrace("OEMUNI:  ");
constexpr int kMinRatio = 50;
constexpr int kMaxRatio = 200;

int roundUpTo8(int v) { return (v + 7) & ~7; }

}  // namespace

ZoomDecision zoomStep(ConstRasterView document, RasterView output, const PageGeometry& geometry,
                      TransformSettings& settings, int posterCount) {
    ZoomDecision d;
    if (!settings.zoomOptions) {
        Zooming_Page_100(document, output);
        return d;
    }
    const int w1 = document.width;
    const int h1 = document.height;
    if (w1 <= 0 || h1 <= 0) {
        Zooming_Page_100(document, output);
        return d;
    }
    const int fit = std::min(output.width * 100 / w1, output.height * 100 / h1);
    if (settings.zoomRatio == 100 && geometry.outputIndex != geometry.paperIndex) {
        kTrace.verbose("(ImageProcessing) changed ZoomRatio %d -> %d \r\n", settings.zoomRatio, fit);
        settings.zoomRatio = fit;
    }
    int z = settings.zoomRatio;
    if (settings.zoomTo == 0) {
        z = std::min(z, fit);
        d.centred = settings.zoomLocation != 0;
    }
    z = std::clamp(z, kMinRatio, kMaxRatio);

    d.zoomed = true;
    d.ratio = z;
    d.zoomedWidth = std::min(w1 * z / 100, output.width);
    d.zoomedHeight = roundUpTo8(h1 * z / 100);
    if (d.zoomedHeight > output.height) {
        d.zoomedHeight = output.height;
        if (z > 100) {
            // Memory row 0 is the bottom of the page here: leaving out the lowest rows keeps the top.
            d.skippedRows = h1 - h1 * 100 / z;
        }
    }
    const ConstRasterView source(document.row(d.skippedRows), w1, h1 - d.skippedRows, document.stride);
    Zooming_Page(source, output, d.zoomedWidth, d.zoomedHeight, z, z, d.centred, posterCount > 1, 1);
    return d;
}

bool zoomBandRaster(RasterView raster, const TransformSettings& settings, const BlockAllocator& alloc) {
    if (raster.width <= 0 || raster.height <= 0) {
        return true;
    }
    // Output rows would overwrite source rows the scaler still has to read: it works from a copy.
    auto copy = alloc(raster.byteSize(), 0x00);
    if (!copy || copy->size() < raster.byteSize()) {
        return false;
    }
    std::memcpy(copy->data(), raster.data, raster.byteSize());

    const int z = std::clamp(settings.zoomRatio, kMinRatio, kMaxRatio);
    const int zw = std::min(raster.width * z / 100, raster.width);
    int zh = roundUpTo8(raster.height * z / 100);
    int skipped = 0;
    if (zh > raster.height) {
        // The same row skip as on the whole-page path. Band rasters run top-down, so the rows
        // skipped here are the top of the page: an enlarged band page shows its lower part.
        zh = raster.height;
        skipped = raster.height - raster.height * 100 / z;
    }
    const ConstRasterView source(copy->data() + static_cast<std::size_t>(skipped) * static_cast<std::size_t>(raster.stride),
                                 raster.width, raster.height - skipped, raster.stride);
    const bool centred = settings.zoomTo == 0 && settings.zoomLocation != 0;
    Zooming_Page(source, raster, zw, zh, z, z, centred, false, 0);
    return true;
}

}  // namespace kvx::render
