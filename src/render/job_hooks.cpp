// The hooks that carry a job: document start and end, page start, the unbanded page and
// the banded page.
#include <algorithm>
#include <cstring>

#include "platform/unidrv/oem_uni.h"
#include "render/coding/plane_coding.h"
#include "render/hook_support.h"
#include "render/hooks.h"
#include "render/job/job_settings.h"
#include "render/job/page_steps.h"
#include "render/job/process_state.h"
#include "render/raster/raster.h"
#include "render/render_trace.h"

namespace kvx::render {

using namespace kvx::platform;  // the DDI's own type names read best unqualified here

namespace {

PageContext contextOf(PDEVOBJ pdevobj) {
    OEMPDEV* pdev = oemPdev(pdevobj);
    return PageContext{pdevobj, pdev, static_cast<OEMDEV*>(pdevobj->pOEMDM), pdevobj->pPublicDM,
                       pdev->profile != nullptr ? *pdev->profile : usbProfile()};
}

bool usable(PDEVOBJ pdevobj) { return pdevobj != nullptr && oemPdev(pdevobj) != nullptr; }

JobSettings settingsOf(const PageContext& context) { return decodeSettings(context.settings, context.publicDm); }

// Blanks the page as a 1-bit page: ((cx + 31) / 32) × 4 bytes for each of cy rows, never
// past the buffer.
void clearPageRows(SURFOBJ* surface) {
    kTrace.verbose("--- Clear Image Buffer --- StartDoc ---\r\n");
    if (surface != nullptr && surface->pvBits != nullptr && surface->sizlBitmap.cx > 0 && surface->sizlBitmap.cy > 0) {
        const std::size_t stride = rasterStride(static_cast<std::size_t>(surface->sizlBitmap.cx));
        const std::size_t total = std::min<std::size_t>(stride * static_cast<std::size_t>(surface->sizlBitmap.cy),
                                                        surface->cjBits);
        auto* bytes = static_cast<std::uint8_t*>(surface->pvBits);
        for (std::size_t offset = 0; offset < total; offset += stride) {
            std::memset(bytes + offset, 0xFF, std::min(stride, total - offset));
        }
    }
    kTrace.verbose("--- Clear Image Buffer over\r\n");
}

// Blanks a band surface, whatever its format.
void clearBand(SURFOBJ* surface) {
    if (surface != nullptr && surface->pvBits != nullptr) std::memset(surface->pvBits, 0xFF, surface->cjBits);
}

void endBandedPage(OEMPDEV& pdev) {
    pdev.pageWork.reset();
    pdev.Banding = 0;
    pdev.TextBandCopy.reset();
    pdev.TextDrawn = 0;
}

}  // namespace

BOOL OEMStartDoc(SURFOBJ* surface, WCHAR* documentName, DWORD jobId) {
    kTrace.verbose("OEMStartDoc() entry.\r\n");
    PDEVOBJ pdevobj = pdevOf(surface);
    if (!usable(pdevobj)) return FALSE;
    const PageContext context = contextOf(pdevobj);
    writeBack(context.settings, SettingsWriteBack::atDocumentStart());
    pageSteps().startDocument(context, documentName);
    clearPageRows(surface);
    auto unidrv = unidrvFunction<PFN_DrvStartDoc>(pdevobj, UD_DrvStartDoc);
    return unidrv != nullptr ? unidrv(surface, documentName, jobId) : FALSE;
}

BOOL OEMStartPage(SURFOBJ* surface) {
    kTrace.verbose("OEMStartPage() entry.\r\n");
    PDEVOBJ pdevobj = pdevOf(surface);
    if (!usable(pdevobj)) return FALSE;
    const PageContext context = contextOf(pdevobj);
    pageSteps().startPage(context, surface);
    context.pdev->Banding = 0;
    auto unidrv = unidrvFunction<PFN_DrvStartPage>(pdevobj, UD_DrvStartPage);
    return unidrv != nullptr ? unidrv(surface) : FALSE;
}

namespace {

// A page step that fails tells the host why when a working file was the cause.
BOOL failedPageStep(const OEMPDEV& pdev) {
    const std::string trouble = takePageFileTrouble();
    if (!trouble.empty() && pdev.pageTrouble != nullptr) pdev.pageTrouble->ReportPageTrouble(trouble.c_str());
    return FALSE;
}

}  // namespace

BOOL OEMSendPage(SURFOBJ* surface) {
    kTrace.verbose("OEMSendPage() entry.\r\n");
    PDEVOBJ pdevobj = pdevOf(surface);
    if (!usable(pdevobj)) return FALSE;
    const PageContext context = contextOf(pdevobj);
    // A banded page is sent by its last band; a late SendPage must not send it again.
    if (context.pdev->Banding) return TRUE;
    takePageFileTrouble();  // an earlier page's is not this one's
    const bool sent = pageSteps().sendWholePage(context, surface);
    clearPageRows(surface);
    return sent ? TRUE : failedPageStep(*context.pdev);
}

BOOL OEMStartBanding(SURFOBJ* surface, POINTL* firstBand) {
    kTrace.verbose("OEMStartBanding() entry.\r\n");
    PDEVOBJ pdevobj = pdevOf(surface);
    if (!usable(pdevobj)) return FALSE;
    const PageContext context = contextOf(pdevobj);
    OEMPDEV& pdev = *context.pdev;
    pdev.TextBandCopy = platform::zeroedPageBlock(kTextBandCopySize);
    pdev.TextDrawn = 0;
    pdev.Banding = 1;
    processState().screenPhases.fill(0);
    takePageFileTrouble();  // an earlier page's is not this one's
    const bool opened = pageSteps().startBandedPage(context, surface, settingsOf(context).colour);
    auto unidrv = unidrvFunction<PFN_DrvStartBanding>(pdevobj, UD_DrvStartBanding);
    const BOOL result = unidrv != nullptr ? unidrv(surface, firstBand) : FALSE;
    clearBand(surface);
    return opened ? result : failedPageStep(pdev);
}

BOOL OEMNextBand(SURFOBJ* surface, POINTL* nextBand) {
    kTrace.verbose("OEMNextBand() entry.\r\n");
    PDEVOBJ pdevobj = pdevOf(surface);
    if (!usable(pdevobj)) return FALSE;
    const PageContext context = contextOf(pdevobj);
    const JobSettings settings = settingsOf(context);
    const bool colour = settings.colour;
    const bool scanned = settings.scanned;
    // A band whose rows the plane files did not take fails the page; Unidrv then ends the job.
    if (!pageSteps().addBand(context, surface, colour, scanned)) {
        clearBand(surface);
        endBandedPage(*context.pdev);
        return failedPageStep(*context.pdev);
    }
    auto unidrv = unidrvFunction<PFN_DrvNextBand>(pdevobj, UD_DrvNextBand);
    const BOOL result = unidrv != nullptr ? unidrv(surface, nextBand) : FALSE;
    clearBand(surface);
    if (result && nextBand != nullptr && nextBand->x == -1 && nextBand->y == -1) {
        const bool sent = pageSteps().finishBandedPage(context, colour);
        endBandedPage(*context.pdev);
        return sent ? result : failedPageStep(*context.pdev);
    }
    return result;
}

BOOL OEMEndDoc(SURFOBJ* surface, FLONG flags) {
    kTrace.verbose("OEMEndDoc() entry.\r\n");
    PDEVOBJ pdevobj = pdevOf(surface);
    if (!usable(pdevobj)) return FALSE;
    const PageContext context = contextOf(pdevobj);
    context.pdev->pageWork.reset();  // a page left unfinished lets its files go
    pageSteps().endDocument(context, (flags & ED_ABORTDOC) != 0);
    auto& state = processState();
    state.sPageNum = 0;
    state.pdevReset = true;
    auto unidrv = unidrvFunction<PFN_DrvEndDoc>(pdevobj, UD_DrvEndDoc);
    return unidrv != nullptr ? unidrv(surface, flags) : FALSE;
}

}  // namespace kvx::render
