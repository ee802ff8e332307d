// The hooks that carry a job: document start and end, page start, the unbanded page and
// the banded page.
#include <algorithm>
#include <cstring>

#include "render/hook_support.h"
#include "render/hooks.h"
#include "render/page_steps.h"
#include "render/render_state.h"
#include "render/render_trace.h"

namespace kvx::render {

namespace {

PageContext contextOf(PDEVOBJ pdevobj) {
    OEMPDEV* pdev = oemPdev(pdevobj);
    return PageContext{pdevobj, pdev, static_cast<OEMDEV*>(pdevobj->pOEMDM), pdevobj->pPublicDM,
                       pdev->profile != nullptr ? *pdev->profile : usbProfile()};
}

bool usable(PDEVOBJ pdevobj) { return pdevobj != nullptr && oemPdev(pdevobj) != nullptr; }

bool colourJob(const PageContext& context) {
    return context.publicDm != nullptr && context.publicDm->dmColor == DMCOLOR_COLOR;
}

// Blanks the page as a 1-bit page: ((cx + 31) / 32) × 4 bytes for each of cy rows, never
// past the buffer.
void clearPageRows(SURFOBJ* surface) {
    kTrace.verbose("--- Clear Image Buffer --- StartDoc ---\r\n");
    if (surface != nullptr && surface->pvBits != nullptr && surface->sizlBitmap.cx > 0 && surface->sizlBitmap.cy > 0) {
        const std::size_t stride = dibStride(static_cast<std::size_t>(surface->sizlBitmap.cx), 1);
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
    if (context.settings != nullptr) {
        context.settings->Reserved24 = 0;
        context.settings->Reserved20 = 0;
        context.settings->Reserved32 = ~std::uint64_t{0};
    }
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

BOOL OEMSendPage(SURFOBJ* surface) {
    kTrace.verbose("OEMSendPage() entry.\r\n");
    PDEVOBJ pdevobj = pdevOf(surface);
    if (!usable(pdevobj)) return FALSE;
    const PageContext context = contextOf(pdevobj);
    // A banded page is sent by its last band; a late SendPage must not send it again.
    if (context.pdev->Banding) return TRUE;
    pageSteps().sendWholePage(context, surface);
    clearPageRows(surface);
    return TRUE;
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
    renderState().screenPhases.fill(0);
    pageSteps().startBandedPage(context, surface, colourJob(context));
    auto unidrv = unidrvFunction<PFN_DrvStartBanding>(pdevobj, UD_DrvStartBanding);
    const BOOL result = unidrv != nullptr ? unidrv(surface, firstBand) : FALSE;
    clearBand(surface);
    return result;
}

BOOL OEMNextBand(SURFOBJ* surface, POINTL* nextBand) {
    kTrace.verbose("OEMNextBand() entry.\r\n");
    PDEVOBJ pdevobj = pdevOf(surface);
    if (!usable(pdevobj)) return FALSE;
    const PageContext context = contextOf(pdevobj);
    const bool colour = colourJob(context);
    const bool scanned = context.settings != nullptr && context.settings->ChangeStyle != 0;
    pageSteps().addBand(context, surface, colour, scanned);
    auto unidrv = unidrvFunction<PFN_DrvNextBand>(pdevobj, UD_DrvNextBand);
    const BOOL result = unidrv != nullptr ? unidrv(surface, nextBand) : FALSE;
    clearBand(surface);
    if (result && nextBand != nullptr && nextBand->x == -1 && nextBand->y == -1) {
        pageSteps().finishBandedPage(context, colour);
        endBandedPage(*context.pdev);
    }
    return result;
}

BOOL OEMEndDoc(SURFOBJ* surface, FLONG flags) {
    kTrace.verbose("OEMEndDoc() entry.\r\n");
    PDEVOBJ pdevobj = pdevOf(surface);
    if (!usable(pdevobj)) return FALSE;
    pageSteps().endDocument(contextOf(pdevobj));
    auto& state = renderState();
    state.sPageNum = 0;
    state.pdevReset = true;
    auto unidrv = unidrvFunction<PFN_DrvEndDoc>(pdevobj, UD_DrvEndDoc);
    return unidrv != nullptr ? unidrv(surface, flags) : FALSE;
}

}  // namespace kvx::render
