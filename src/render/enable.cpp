// Creating and releasing the plug-in's state of a page device.
#include <new>

#include "common/oemdev_layout.h"
#include "render/oem_pdev.h"
#include "render/ioem_uni.h"
#include "render/job/job_settings.h"
#include "render/job/process_state.h"
#include "render/render_trace.h"

namespace kvx::render {

using namespace platform;

namespace {

// Sets up and tears down the plug-in's state for one page device. enablePdev allocates an OEMPDEV,
// records the build profile, and fills every hook slot with Unidrv's matching function from the
// table Unidrv passes. It then writes paper size and device resolution back into the device's
// settings, and Unidrv keeps the returned pointer. disablePdev takes that pointer back from the
// device object and deletes it. A pending process-wide reset flag sets the page number to 0 when
// the next device is enabled.
PFN findUnidrvFunction(const DRVENABLEDATA* functions, ULONG index) {
    if (functions == nullptr || functions->pdrvfn == nullptr) return nullptr;
    for (ULONG i = 0; i < functions->c; ++i) {
        if (functions->pdrvfn[i].iFunc == index) return functions->pdrvfn[i].pfn;
    }
    return nullptr;
}

}  // namespace

PDEVOEM enablePdev(PDEVOBJ pdevobj, const GDIINFO* gdiInfo, const DRVENABLEDATA* unidrvFunctions,
                   const BuildProfile& profile) {
    std::unique_ptr<OEMPDEV> pdev;
    try {
        pdev = std::make_unique<OEMPDEV>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }

    auto& state = processState();
    // exchange reads and clears the flag in one step, so only one enable resets the page number
    // each time the flag is set.
    if (state.pdevReset.exchange(false)) state.sPageNum = 0;

    pdev->TextBandCopy.reset();
    pdev->TextDrawn = 0;
    pdev->profile = &profile;
    for (std::size_t slot = 0; slot < kHookCount; ++slot) {
        // A slot stays null when Unidrv lists no function for its index; passThrough then returns
        // 0.
        pdev->pfnUnidrv[slot] = findUnidrvFunction(unidrvFunctions, kHookIndexes[slot]);
    }

    auto* settings = pdevobj != nullptr ? static_cast<OEMDEV*>(pdevobj->pOEMDM) : nullptr;
    const DEVMODEW* publicDm = pdevobj != nullptr ? pdevobj->pPublicDM : nullptr;
    if (publicDm != nullptr) {
        kTrace.verbose("-->Orient:%d, Copies:%d, Collate:%d \r\n", publicDm->dmOrientation, publicDm->dmCopies,
                       publicDm->dmCollate);
        kTrace.verbose("-->Tray:%d, Size:%d (%4dx%4dmm) \r\n", publicDm->dmDefaultSource, publicDm->dmPaperSize,
                       publicDm->dmPaperWidth / 10, publicDm->dmPaperLength / 10);
        writeBack(settings, SettingsWriteBack::paperSize(publicDm));
    }

    if (gdiInfo == nullptr) {
        kTrace.verbose("pGdiInfo is NULL\r\n");
        // Without GDI information, the resolution written back is 0 × 0 and the device is still
        // returned.
        writeBack(settings, SettingsWriteBack::deviceResolution(0, 0));
        return pdev.release();
    }
    kTrace.verbose("-->ulHorzSize=%u, ulVertSize=%u, ulLogPixelsX=%u, ulLogPixelsY=%u\r\n", gdiInfo->ulHorzSize,
                   gdiInfo->ulVertSize, gdiInfo->ulLogPixelsX, gdiInfo->ulLogPixelsY);
    kTrace.verbose("-->szlPhysSize=%dx%d, ptlPhysOffset=%d,%d\r\n", gdiInfo->szlPhysSize.cx, gdiInfo->szlPhysSize.cy,
                   gdiInfo->ptlPhysOffset.x, gdiInfo->ptlPhysOffset.y);
    writeBack(settings, SettingsWriteBack::deviceResolution(gdiInfo->ulHorzRes, gdiInfo->ulVertRes));
    kTrace.verbose("-->ulHorzRes=%d, ulVertRes=%d (pOemDM)\r\n", static_cast<int>(gdiInfo->ulHorzRes),
                   static_cast<int>(gdiInfo->ulVertRes));
    // Unidrv keeps the pointer in the device object and hands it back to DisablePDEV.
    return pdev.release();
}

void disablePdev(PDEVOBJ pdevobj) {
    if (pdevobj == nullptr) return;
    // The pointer is owned again here, so the state is deleted when the function ends, and the
    // device object no longer points at it.
    std::unique_ptr<OEMPDEV> pdev(oemPdev(pdevobj));
    pdevobj->pdevOEM = nullptr;
}

}  // namespace kvx::render
