// The steps of this build. Coding and sending, separation, the page transforms and job
// accounting join here as they are built; until a step exists the page sends nothing, so
// no uncoded pixels ever reach the spooler.
#include "render/page_steps.h"

#include "render/separation/band_step.h"

#include <algorithm>
#include <memory>

#include "render/accounting/accounting.h"
#include "render/coding/plane_coding.h"
#include "render/oem_pdev.h"
#include "render/render_state.h"
#include "render/transform/whole_page_step.h"
#include "render/watermark/watermark.h"

namespace kvx::render {
namespace {

// Each item of a page object goes to the spooler through Unidrv's first helper procedure.
SpoolSink spoolOf(platform::PDEVOBJ pdevobj) {
    return [pdevobj](const void* data, std::uint32_t size) -> std::uint32_t {
        if (pdevobj->pDrvProcs == nullptr || pdevobj->pDrvProcs->DrvWriteSpoolBuf == nullptr) return 0;
        return pdevobj->pDrvProcs->DrvWriteSpoolBuf(pdevobj, const_cast<void*>(data), size);
    };
}

BandGeometry bandGeometry(const PageContext& context, const platform::SURFOBJ& band, bool colour) {
    BandGeometry geometry;
    geometry.colour = colour;
    geometry.cx = static_cast<std::uint32_t>(std::max<platform::LONG>(band.sizlBitmap.cx, 0));
    geometry.cy = static_cast<std::uint32_t>(std::max<platform::LONG>(band.sizlBitmap.cy, 0));
    if (context.settings != nullptr) {
        geometry.printQuality = context.settings->PrintQuality;
        geometry.horzRes = context.settings->ulHorzRes;
        geometry.vertRes = context.settings->ulVertRes;
    }
    return geometry;
}

PageOrigin originOf(const PageContext& context) {
    if (context.settings == nullptr) return {};
    return {context.settings->TopMargin, context.settings->LeftMargin, context.settings->DSided != 0};
}

// The banded page's plane files and their lock, from StartBanding to the page's end.
struct PlaneFilesWork final : PageWork {
    BandedPlanes planes;
};

// Codes and sends a banded page from its plane files, then lets the files go. The band
// surface of the last band is the one StartBanding saw: Unidrv bands a page with one surface.
void finishBanded(const PageContext& context, bool colour) {
    OEMPDEV& pdev = *context.pdev;
    auto* work = dynamic_cast<PlaneFilesWork*>(pdev.pageWork.get());
    if (work == nullptr) return;  // no StartBanding for this page
    BandedPageEnd end;
    end.origin = originOf(context);
    end.lastBand = work->planes.band;
    end.lastBand.colour = colour;
    std::uint16_t pageNumber = renderState().sPageNum;
    end.turnPage = context.settings != nullptr && context.settings->DSided != 0 && context.settings->ds_edge == 0 &&
                   pageNumber % 2 == 1;
    end.finishing = bandFinishing(context.settings);
    end.finishing.watermark = bandWatermark(context.settings, context.publicDm, colour, pageNumber);
    PageStreamWriter writer(context.profile, spoolOf(context.pdevobj));
    ImageManage(writer, context.profile, end, pageNumber);
    renderState().sPageNum = pageNumber;
    pdev.pageWork.reset();
}

class BuiltSteps final : public PageSteps {
public:
    void startDocument(const PageContext& context, const platform::WCHAR* documentName) override {
        startSeparationDocument(context);
        recordDocumentName(context.profile, documentName, renderState().documentNameToggle);
    }
    void startPage(const PageContext& context, platform::SURFOBJ*) override {
        SetCurrentPage(context.profile, context.publicDm, context.settings);
        // A banded page that never reached its last band lets the plane files go.
        context.pdev->pageWork.reset();
    }
    void sendWholePage(const PageContext& context, platform::SURFOBJ* surface) override {
        WholePageJob job(context.profile);
        job.settings = context.settings;
        job.publicDm = context.publicDm;
        job.spool = spoolOf(context.pdevobj);
        std::uint16_t pageNumber = renderState().sPageNum;
        job.watermark = pageWatermark(context.settings, context.publicDm, pageNumber);
        processWholePage(job, *surface, pageNumber);
        renderState().sPageNum = pageNumber;
    }
    void startBandedPage(const PageContext& context, platform::SURFOBJ* firstBand, bool colour) override {
        context.pdev->pageWork.reset();  // before waiting for the lock, never while holding it
        auto work = std::make_unique<PlaneFilesWork>();
        work->planes = startBandedPlanes(context.profile, bandGeometry(context, *firstBand, colour));
        context.pdev->pageWork = std::move(work);
    }
    void addBand(const PageContext& context, platform::SURFOBJ* band, bool colour, bool scanned) override {
        separateBand(context, band, colour, scanned);
    }
    void finishBandedPage(const PageContext& context, bool colour) override { finishBanded(context, colour); }
    void endDocument(const PageContext& context) override {
        recordJobAtDocumentEnd(context.profile, renderState().sPageNum, jobCopies(context.publicDm, context.settings));
    }
};

BuiltSteps builtSteps;
PageSteps* currentSteps = &builtSteps;

}  // namespace

PageSteps& pageSteps() { return *currentSteps; }

ScopedPageSteps::ScopedPageSteps(PageSteps& steps) : previous_(currentSteps) { currentSteps = &steps; }

ScopedPageSteps::~ScopedPageSteps() { currentSteps = previous_; }

}  // namespace kvx::render
