// Which paper a page is made for: the document's paper index, the output paper index, and the
// settings that decision changes for the rest of the job.
#pragma once

#include "render/transform/page_settings.h"

namespace kvx::render {

struct PageGeometry {
    int paperIndex = 0;     // the document's paper
    int outputIndex = 0;    // the paper the output is made for
    int layoutFlag = 0;     // pages-per-sheet layout: the plug-in composes none
    int pagesPerSheet = 1;
};

// Settles one page's geometry (called once per page). Re-maps a user-defined paper whose size is
// a known paper, turns the stored `rotate180` over for portrait pages at 2 and 6 pages per sheet,
// and forces zoom to A4 for large papers and for papers beyond 216.0 x 355.6 mm. Writes
// `zoomOptions` and `rotate180` into `settings`.
PageGeometry GetCurrentPage(const PageDeviceInfo& page, TransformSettings& settings, PageGeometry in);

// The whole geometry step of the whole-page path: paper indexes from `paperSize` and
// `zoomPaperSize`, large papers forced to zoom to A4, `GetCurrentPage`, and both indexes lowered
// to 43 when above.
PageGeometry settlePageGeometry(const PageDeviceInfo& page, TransformSettings& settings);

}  // namespace kvx::render
