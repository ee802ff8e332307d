// The page transforms joined to the rest of the render plug-in: SendPage's work for a page that
// Unidrv rendered without banding, and the finishing steps the band paths apply at page end.
#pragma once

#include <cstdint>
#include <functional>

#include "common/build_profile.h"
#include "common/oemdev_layout.h"
#include "platform/gdi/devmode.h"
#include "platform/gdi/surface.h"
#include "render/coding/plane_coding.h"
#include "render/transform/page_raster.h"
#include "render/transform/page_settings.h"

namespace kvx::render {

struct WholePageJob {
    explicit WholePageJob(const BuildProfile& buildProfile) : profile(buildProfile) {}

    const BuildProfile& profile;
    OEMDEV* settings = nullptr;                    // the page device's copy; may be null
    const platform::DEVMODEW* publicDm = nullptr;  // may be null
    SpoolSink spool;
    // The watermark of the page (after the darkening); empty: no watermark step.
    std::function<void(RasterView page)> watermark;
    BlockAllocator alloc = heapAllocator();
};

// A page rendered without banding, from the surface to the spooler: the duplex back-side turn,
// darkening and mirroring, the watermark, the page geometry, zoom, toner save, the half turn and
// poster tiles, each page or tile coded and sent as a page object (`pageNumber` advances per
// object sent). The settings the transforms change (`ZoomOptions`, `ZoomRatio`, `Rotate180`)
// are written back into `job.settings`. When the page cannot be made (a surface that is not a
// 1-bit bitmap, or no memory for its images) it is sent blank, one blank page per sheet it
// would have filled, so the job keeps its page count and duplex sides; false then.
bool processWholePage(const WholePageJob& job, platform::SURFOBJ& surface, std::uint16_t& pageNumber);

// The transforms' settings from the job's device modes.
PageDeviceInfo pageDeviceOf(const OEMDEV* settings, const platform::DEVMODEW* publicDm);
TransformSettings transformSettingsOf(const OEMDEV* settings);

// Finishing of a band-path plane at page end: the half turn of duplex back sides and, with
// `ZoomOptions`, the zoom (blank value 0). Watermark is left empty.
PlaneFinishing bandFinishing(const OEMDEV* settings);

}  // namespace kvx::render
