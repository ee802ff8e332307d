// The steps of this build: each call decodes the job's settings once into a page job and
// runs the journey of what Unidrv handed on.
#include "render/job/page_steps.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "render/accounting/accounting.h"
#include "render/job/band_intake.h"
#include "render/job/page_job.h"
#include "render/job/process_state.h"
#include "render/oem_pdev.h"
#include "render/render_trace.h"

namespace kvx::render {
namespace {

// Each item of a page object goes to the spooler through Unidrv's first helper procedure.
SpoolSink spoolOf(platform::PDEVOBJ pdevobj) {
    return [pdevobj](const void* data, std::uint32_t size) -> std::uint32_t {
        if (pdevobj->pDrvProcs == nullptr || pdevobj->pDrvProcs->DrvWriteSpoolBuf == nullptr) return 0;
        return pdevobj->pDrvProcs->DrvWriteSpoolBuf(pdevobj, const_cast<void*>(data), size);
    };
}

PageJob pageJobOf(const PageContext& context) {
    return PageJob(context.profile, decodeSettings(context.settings, context.publicDm), context.settings,
                   processState(), spoolOf(context.pdevobj));
}

BandGeometry bandGeometry(const JobSettings& settings, const platform::SURFOBJ& band, bool colour) {
    BandGeometry geometry;
    geometry.colour = colour;
    geometry.cx = static_cast<std::uint32_t>(std::max<platform::LONG>(band.sizlBitmap.cx, 0));
    geometry.cy = static_cast<std::uint32_t>(std::max<platform::LONG>(band.sizlBitmap.cy, 0));
    if (settings.fromPrivateBlock) {
        geometry.printQuality = settings.printQuality;
        geometry.horzRes = settings.horzRes;
        geometry.vertRes = settings.vertRes;
    }
    return geometry;
}

// The banded page's plane files and their lock, from StartBanding to the page's end. A page
// that never reaches its end (a failed band, a job ended early) takes its files with it,
// while it still holds the lock on them.
struct PlaneFilesWork final : PageWork {
    explicit PlaneFilesWork(const BuildProfile& buildProfile) : profile(buildProfile) {}
    ~PlaneFilesWork() override {
        if (planes.lock) removePageFiles(profile);
    }
    const BuildProfile& profile;
    BandedPlanes planes;
};

class BuiltSteps final : public PageSteps {
public:
    void startDocument(const PageContext& context, const platform::WCHAR* documentName) override {
        startSeparationDocument(processState(), decodeSettings(context.settings, context.publicDm));
        context.pdev->recordedDocumentName =
            recordDocumentName(context.profile, documentName, processState().documentNameToggle);
    }
    void startPage(const PageContext& context, platform::SURFOBJ*) override {
        SetCurrentPage(context.profile, context.publicDm, context.settings);
        // A banded page that never reached its last band lets the plane files go.
        context.pdev->pageWork.reset();
    }
    bool sendWholePage(const PageContext& context, platform::SURFOBJ* surface) override {
        PageJob job = pageJobOf(context);
        return render::sendWholePage(job, *surface);
    }
    bool startBandedPage(const PageContext& context, platform::SURFOBJ* firstBand, bool colour) override {
        context.pdev->pageWork.reset();  // before waiting for the lock, never while holding it
        auto work = std::make_unique<PlaneFilesWork>(context.profile);
        const JobSettings settings = decodeSettings(context.settings, context.publicDm);
        work->planes = startBandedPlanes(context.profile, bandGeometry(settings, *firstBand, colour));
        const bool created = work->planes.created;
        if (!created) kTrace.error("(StartBanding) the plane files cannot be made, page failed\r\n");
        context.pdev->pageWork = std::move(work);
        return created;
    }
    bool addBand(const PageContext& context, platform::SURFOBJ* band, bool, bool) override {
        if (band == nullptr) return true;
        PageJob job = pageJobOf(context);
        TextSnapshot text;
        if (job.settings.colour && context.pdev->TextBandCopy) {
            text.pixels = std::span<const std::uint8_t>(context.pdev->TextBandCopy.get(),
                                                        std::min<std::size_t>(band->cjBits, kTextBandCopySize));
            text.drawn = context.pdev->TextDrawn != 0;
        }
        const bool stored = separateBand(job, *band, text);
        if (job.settings.colour) context.pdev->TextDrawn = 0;
        if (!stored) kTrace.error("(NextBand) band rows not written to the plane files, page failed\r\n");
        return stored;
    }
    // Codes and sends a banded page from its plane files, then lets the files go. The band
    // surface of the last band is the one StartBanding saw: Unidrv bands a page with one surface.
    bool finishBandedPage(const PageContext& context, bool colour) override {
        auto* work = dynamic_cast<PlaneFilesWork*>(context.pdev->pageWork.get());
        if (work == nullptr) return true;  // no StartBanding for this page
        BandGeometry lastBand = work->planes.band;
        lastBand.colour = colour;
        PageJob job = pageJobOf(context);
        const bool sent = ImageManage(job, lastBand);
        context.pdev->pageWork.reset();
        return sent;
    }
    void endDocument(const PageContext& context, bool aborted) override {
        JobRecordOptions options;
        options.aborted = aborted;
        options.documentName = std::exchange(context.pdev->recordedDocumentName, std::nullopt);
        recordJobAtDocumentEnd(context.profile, processState().sPageNum,
                               jobCopies(context.publicDm, context.settings), options);
    }
};

BuiltSteps builtSteps;
PageSteps* currentSteps = &builtSteps;

}  // namespace

PageSteps& pageSteps() { return *currentSteps; }

ScopedPageSteps::ScopedPageSteps(PageSteps& steps) : previous_(currentSteps) { currentSteps = &steps; }

ScopedPageSteps::~ScopedPageSteps() { currentSteps = previous_; }

}  // namespace kvx::render
