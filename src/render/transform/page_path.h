// The whole-page path of one page: the document image from the rendered page, the output image
// for the output paper, the zoom into it, toner save, the half turn and poster tiles. Each
// finished page or tile goes to a sink that codes and sends it.
#pragma once

#include <functional>
#include <optional>

#include "render/transform/page_geometry.h"
#include "render/transform/page_raster.h"
#include "render/transform/page_settings.h"

namespace kvx::render {

// Size of a page raster made for a paper.
struct RasterGeometry {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::size_t byteSize() const { return static_cast<std::size_t>(stride) * static_cast<std::size_t>(height); }
};

// The document image: the rendered page (rows of blank value 1, stride from its width) cropped
// or padded to the printable size of `paperIndex` in whole bytes, centred, rows reversed, and for
// landscape pages (orientation 2) turned upright with `Rotate_090_do`. Nothing when a raster
// cannot be allocated or the paper has no usable printable size.
std::optional<PageRaster> LoadBitmapImage(int paperIndex, ConstRasterView rendered, const PageDeviceInfo& page,
                                          const BlockAllocator& alloc);

// Size of the output image for `outputIndex`; allocates nothing. Nothing when the paper has no
// usable printable size.
std::optional<RasterGeometry> LoadImageDst(const PageDeviceInfo& page, int outputIndex);

// What the zoom step decided.
struct ZoomDecision {
    bool zoomed = false;  // false: copied at 100 % without scaling
    int ratio = 100;      // z, after clamping
    bool centred = false;
    int zoomedWidth = 0;
    int zoomedHeight = 0;
    int skippedRows = 0;  // lowest document rows left out to keep the top of the page
};

// Scales the document image into the output image (filled blank beforehand). May store the fit
// ratio into `settings.zoomRatio`. `posterCount` above 1 makes every output row whole.
ZoomDecision zoomStep(ConstRasterView document, RasterView output, const PageGeometry& geometry,
                      TransformSettings& settings, int posterCount);

// In-place zoom of a band-path raster (the monochrome page or one colour plane: rows top-down,
// blank value 0) by the job's `ZoomRatio`. False, with the raster untouched, when the scratch
// copy cannot be allocated.
bool zoomBandRaster(RasterView raster, const TransformSettings& settings, const BlockAllocator& alloc);

// Writes poster tile `tile` (1 … count) of `source` into `tileRaster`. Returns 1, or 0 when the
// count is neither 2 nor 4.
int PosterImage(int orientation, ConstRasterView source, RasterView tileRaster, int tile, bool centred, int count);

// Codes and sends one finished page or poster tile; false when that failed. `spent`: nothing
// reads the page after the sink, which may then use its block as it likes.
using PageSink = std::function<bool(RasterView page, bool spent)>;

struct ImageProcessingResult {
    bool ok = false;
    int outputWidth = 0;   // output stride x 8
    int outputHeight = 0;
    int pagesSent = 0;     // pages handed to the sink that it accepted
};

// The page transforms of the whole-page path, from the rendered surface (after darkening and the
// watermark) to the sink. When any image cannot be allocated the page fails: nothing more is sent
// for it and the result says so; the job goes on with the next page.
ImageProcessingResult ImageProcessing(ConstRasterView rendered, const PageDeviceInfo& page,
                                      TransformSettings& settings, const PageGeometry& geometry,
                                      const PageSink& sink, const BlockAllocator& alloc);

}  // namespace kvx::render
