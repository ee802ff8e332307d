// The end of a banded page: the plane files collected band by band are read back, finished,
// coded and sent as one page object.
#include <algorithm>
#include <filesystem>
#include <new>
#include <vector>

#include "platform/base/trace.h"
#include "platform/fs/paths.h"
#include "render/coding/plane_bitmap_file.h"
#include "render/job/page_job.h"
#include "render/raster/row_ops.h"
#include "render/transform/page_path.h"
#include "render/transform/raster_passes.h"
#include "render/watermark/watermark.h"

namespace kvx::render {
namespace {

constexpr platform::Tracer kTrace("OEMUNI:  ");

void removeFile(const std::string& windowsPath) {
    std::error_code ignored;
    std::filesystem::remove(platform::hostPath(windowsPath), ignored);
}

bool hasBits(const PlaneRaster& raster) {
    return raster.bits.size() >= std::size_t{raster.stride} * raster.height && !raster.bits.empty();
}

TonerPlane viewOf(PlaneRaster& raster) {
    return TonerPlane(raster.bits.data(), static_cast<int>(raster.width), static_cast<int>(raster.height),
                      static_cast<int>(raster.stride));
}

// Pixel j takes pixel width - 1 - j; the padding bits of each row stay blank. Each row is
// mirrored where it lies, through a copy of that one row.
void mirrorRows(PlaneRaster& raster) {
    std::vector<std::uint8_t> original;
    try {
        original.resize(raster.stride);
    } catch (const std::bad_alloc&) {
        raster.bits.clear();  // an unmirrored plane would print wrong: it goes blank
        return;
    }
    for (std::uint32_t y = 0; y < raster.height; ++y) {
        std::uint8_t* row = &raster.bits[std::size_t{y} * raster.stride];
        std::copy_n(row, raster.stride, original.begin());
        rows::mirror(original.data(), row, raster.width, raster.stride, 0);
    }
}

void turnHalf(PlaneRaster& raster) {
    if (!Image_head2back(viewOf(raster))) kTrace.error("(ImageManage) plane not turned\r\n");
}

void zoom(const PageJob& job, PlaneRaster& raster) {
    if (!zoomBandRaster(viewOf(raster), job.settings.transforms, heapAllocator())) {
        kTrace.error("(ImageManage) plane not zoomed\r\n");
    }
}

void markBlack(const std::optional<std::string>& watermarkFile, PlaneRaster& raster) {
    if (!watermarkFile) return;
    kTrace.verbose("(Save_Bitmap2)wm.printing == 1\r\n");
    const std::size_t bytes = std::min(raster.bits.size(), std::size_t{raster.stride} * raster.height);
    mergeWatermarkFile(*watermarkFile, std::span<std::uint8_t>(raster.bits.data(), bytes), MergeRule::Or);
}

// Codes the plane through its coded file and reads it back. A plane that cannot be coded
// or read is replaced by a blank one, so the page object stays whole and no stale or
// uncoded data reaches the printer; the page then counts as failed.
std::vector<std::uint8_t> codePlaneFile(const std::string& codedFile, PlaneRaster& raster,
                                        const ReadBackPolicy& readBack, bool& failed) {
    removeFile(codedFile);  // never read back a previous page's plane
    if (raster.width != 0 && raster.height != 0 && !hasBits(raster)) {
        kTrace.error("(ImageManage) no memory for the plane, blank plane sent\r\n");
        failed = true;
        return blankJbigPlane(raster.width, raster.height);
    }
    if (raster.width == 0 || raster.height == 0) {
        // Nothing to code: the page's size was never known. An empty plane sends no block.
        kTrace.error("(ImageManage) page of %u x %u lines, no plane sent\r\n", raster.width, raster.height);
        failed = true;
        return {};
    }
    CodeStatus status = codeJbigFile(codedFile, raster.bits, raster.width, raster.height);
    if (status == CodeStatus::Ok) {
        if (auto coded = readCodedFile(codedFile, readBack)) return std::move(*coded);
        kTrace.error("(ImageManage) cannot read %s back, blank plane sent\r\n", codedFile.c_str());
    } else {
        kTrace.error("(ImageManage) JBIG coding of %s failed (%d), blank plane sent\r\n", codedFile.c_str(),
                     static_cast<int>(status));
    }
    failed = true;
    return blankJbigPlane(raster.width, raster.height);
}

// The monochrome page: its one plane, and the canned red plane of its paper.
bool monochromePage(PageJob& job, PageStreamWriter& writer, PlaneSize size, std::uint16_t& pageNumber,
                    const std::optional<std::string>& watermarkFile) {
    auto raster = readPlaneBitmap(job.profile, PlaneColour::Black, size.height);
    if (!raster) {
        kTrace.verbose("(ImageManage) CreatFile Error \r\n");
        return false;
    }
    if (hasBits(*raster)) markBlack(watermarkFile, *raster);
    if (hasBits(*raster) && job.settings.transforms.zoomOptions) zoom(job, *raster);

    bool failed = false;
    std::string codedFile = codedPlanePath(job.profile, PlaneColour::Black);
    std::vector<std::uint8_t> black = codePlaneFile(codedFile, *raster, job.readBack, failed);
    removeFile(codedFile);
    raster.reset();
    writer.blackData(black);
    removeFile(planeBitmapPath(job.profile, PlaneColour::Black));

    writer.endOfPlane();
    writer.redData(cannedRedPlaneForBandedWidth(size.width));
    writer.endOfPage();
    finishPageObject(writer, pageNumber, job.settings.origin.twoSided);
    return !failed;
}

// A colour page's plane, brought to the printer's orientation and finished.
std::optional<PlaneRaster> colourPlane(PageJob& job, PlaneColour plane, PlaneSize size, bool turn,
                                       const std::optional<std::string>& watermarkFile) {
    auto raster = readPlaneBitmap(job.profile, plane, size.height);
    if (!raster) return std::nullopt;
    if (turn && hasBits(*raster)) turnHalf(*raster);
    if (hasBits(*raster)) mirrorRows(*raster);
    if (plane == PlaneColour::Black && hasBits(*raster)) markBlack(watermarkFile, *raster);
    if (hasBits(*raster) && job.settings.transforms.zoomOptions) zoom(job, *raster);
    return raster;
}

bool colourPage(PageJob& job, PageStreamWriter& writer, PlaneSize size, std::uint16_t& pageNumber,
                const std::optional<std::string>& watermarkFile) {
    const bool turn = job.settings.turnsBackSide(pageNumber);
    bool failed = false;
    for (PlaneColour plane : {PlaneColour::Black, PlaneColour::Red}) {
        auto raster = colourPlane(job, plane, size, turn, watermarkFile);
        if (!raster) {
            kTrace.verbose("(ImageManage) CreatFile Error \r\n");
            return false;
        }
        std::vector<std::uint8_t> coded = codePlaneFile(codedPlanePath(job.profile, plane), *raster, job.readBack,
                                                        failed);
        raster.reset();
        if (plane == PlaneColour::Black) {
            writer.blackData(coded);
            writer.endOfPlane();
        } else {
            writer.redData(coded);
        }
    }
    writer.endOfPage();
    finishPageObject(writer, pageNumber, job.settings.origin.twoSided);
    return !failed;
}

}  // namespace

std::optional<std::string> bandedPageWatermark(const JobSettings& settings, std::uint16_t pagesFinished) {
    if (!settings.fromPrivateBlock ||
        !bandedPageTakesWatermark(settings.watermark, settings.printQuality, pagesFinished)) {
        return std::nullopt;
    }
    return watermarkPath(settings.paperForm);
}

bool ImageManage(PageJob& job, const BandGeometry& lastBand) {
    std::uint16_t pageNumber = job.state.sPageNum;
    const auto watermarkFile = bandedPageWatermark(job.settings, pageNumber);
    PageStreamWriter writer(job.profile, job.spool);
    const PlaneSize size = bandedPageSize(lastBand);
    writer.offsets(job.settings.origin.topMargin, job.settings.origin.leftMargin);
    writer.size(size.width, size.height);
    const bool ok = lastBand.colour ? colourPage(job, writer, size, pageNumber, watermarkFile)
                                    : monochromePage(job, writer, size, pageNumber, watermarkFile);
    job.state.sPageNum = pageNumber;
    return ok;
}

}  // namespace kvx::render
