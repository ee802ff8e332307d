// Page end of the banded path: the plane bitmaps collected band by band are read back,
// finished, coded and sent as one page object.
#include <algorithm>
#include <filesystem>
#include <new>
#include <vector>

#include "platform/base/trace.h"
#include "platform/fs/paths.h"
#include "render/coding/plane_bitmap_file.h"
#include "render/coding/plane_coding.h"
#include "render/separation/darkening.h"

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

// Pixel j takes pixel width - 1 - j; the padding bits of each row stay blank. Each row is
// mirrored where it lies, through a copy of that one row.
void mirrorRows(PlaneRaster& raster) {
    if (!hasBits(raster)) return;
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
        detail::mirrorRow(original.data(), row, raster.width, raster.stride, 0);
    }
}

void apply(const std::function<void(PlaneRaster&)>& step, PlaneRaster& raster) {
    if (step && hasBits(raster)) step(raster);
}

// Codes the plane through its coded file and reads it back. A plane that cannot be coded
// or read is replaced by a blank one, so the page object stays whole and no stale or
// uncoded data reaches the printer; the page then counts as failed.
std::vector<std::uint8_t> codePlane(const std::string& codedFile, PlaneRaster& raster,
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

bool imageManageMonochrome(PageStreamWriter& writer, const BuildProfile& profile, const BandedPageEnd& page,
                           PlaneSize size, std::uint16_t& pageNumber) {
    auto raster = readPlaneBitmap(profile, PlaneColour::Black, size.height);
    if (!raster) {
        kTrace.verbose("(ImageManage) CreatFile Error \r\n");
        return false;
    }
    apply(page.finishing.watermark, *raster);
    apply(page.finishing.zoom, *raster);

    bool failed = false;
    std::string codedFile = codedPlanePath(profile, PlaneColour::Black);
    std::vector<std::uint8_t> black = codePlane(codedFile, *raster, page.readBack, failed);
    removeFile(codedFile);
    raster.reset();
    writer.blackData(black);
    removeFile(planeBitmapPath(profile, PlaneColour::Black));

    writer.endOfPlane();
    writer.redData(cannedRedPlaneForBandedWidth(size.width));
    writer.endOfPage();
    finishPageObject(writer, pageNumber, page.origin.twoSided);
    return !failed;
}

// Reads a colour page's plane and brings it to the printer's orientation.
std::optional<PlaneRaster> colourPlane(const BuildProfile& profile, PlaneColour plane, const BandedPageEnd& page,
                                       PlaneSize size) {
    auto raster = readPlaneBitmap(profile, plane, size.height);
    if (!raster) return std::nullopt;
    if (page.turnPage) apply(page.finishing.turn180, *raster);
    mirrorRows(*raster);
    if (plane == PlaneColour::Black) apply(page.finishing.watermark, *raster);
    apply(page.finishing.zoom, *raster);
    return raster;
}

bool imageManageColour(PageStreamWriter& writer, const BuildProfile& profile, const BandedPageEnd& page,
                       PlaneSize size, std::uint16_t& pageNumber) {
    bool failed = false;
    for (PlaneColour plane : {PlaneColour::Black, PlaneColour::Red}) {
        auto raster = colourPlane(profile, plane, page, size);
        if (!raster) {
            kTrace.verbose("(ImageManage) CreatFile Error \r\n");
            return false;
        }
        std::vector<std::uint8_t> coded = codePlane(codedPlanePath(profile, plane), *raster, page.readBack, failed);
        raster.reset();
        if (plane == PlaneColour::Black) {
            writer.blackData(coded);
            writer.endOfPlane();
        } else {
            writer.redData(coded);
        }
    }
    writer.endOfPage();
    finishPageObject(writer, pageNumber, page.origin.twoSided);
    return !failed;
}

}  // namespace

bool ImageManage(PageStreamWriter& writer, const BuildProfile& profile, const BandedPageEnd& page,
                 std::uint16_t& pageNumber) {
    PlaneSize size = bandedPageSize(page.lastBand);
    writer.offsets(page.origin.topMargin, page.origin.leftMargin);
    writer.size(size.width, size.height);
    if (page.lastBand.colour) return imageManageColour(writer, profile, page, size, pageNumber);
    return imageManageMonochrome(writer, profile, page, size, pageNumber);
}

}  // namespace kvx::render
