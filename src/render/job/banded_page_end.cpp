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

// Codes the plane through its coded file and reads it back. nullopt when the plane cannot
// be coded or read back: the page has lost its content and fails (nothing of it is sent
// from here on). An empty result is a page of no lines, which sends no block.
std::optional<std::vector<std::uint8_t>> codePlaneFile(const std::string& codedFile, PlaneRaster& raster,
                                                       const ReadBackPolicy& readBack, bool& failed) {
    removeFile(codedFile);  // never read back a previous page's plane
    if (raster.width != 0 && raster.height != 0 && !hasBits(raster)) {
        kTrace.error("(ImageManage) no memory for the plane, page failed\r\n");
        return std::nullopt;
    }
    if (raster.width == 0 || raster.height == 0) {
        // Nothing to code: the page's size was never known. An empty plane sends no block.
        kTrace.error("(ImageManage) page of %u x %u lines, no plane sent\r\n", raster.width, raster.height);
        failed = true;
        return std::vector<std::uint8_t>{};
    }
    CodeStatus status = codeJbigFile(codedFile, raster.bits, raster.width, raster.height);
    if (status == CodeStatus::Ok) {
        auto coded = readCodedFile(codedFile, readBack);
        removeFile(codedFile);
        if (coded) return coded;
        kTrace.error("(ImageManage) cannot read %s back, page failed\r\n", codedFile.c_str());
    } else {
        kTrace.error("(ImageManage) JBIG coding of %s failed (%d), page failed\r\n", codedFile.c_str(),
                     static_cast<int>(status));
    }
    removeFile(codedFile);
    return std::nullopt;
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
    auto black = codePlaneFile(codedPlanePath(job.profile, PlaneColour::Black), *raster, job.readBack, failed);
    raster.reset();
    if (!black) return false;
    writer.blackData(*black);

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
        auto coded = codePlaneFile(codedPlanePath(job.profile, plane), *raster, job.readBack, failed);
        raster.reset();
        if (!coded) return false;
        if (plane == PlaneColour::Black) {
            writer.blackData(*coded);
            writer.endOfPlane();
        } else {
            writer.redData(*coded);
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
    // The page's files go with the page, sent or failed.
    removePageFiles(job.profile);
    job.state.sPageNum = pageNumber;
    return ok;
}

}  // namespace kvx::render
