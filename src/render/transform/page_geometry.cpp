/*
 * Settles which paper a page is drawn for and which paper it is output on. `settlePageGeometry`
 * turns the document and zoom form codes into paper indexes and forces zoom to A4 for large
 * papers. It then calls `GetCurrentPage`, which re-maps user-defined sizes, flips `rotate180`,
 * resets the layout to one page per sheet and forces zoom for oversize papers. Both functions
 * write `zoomOptions` and `rotate180` into the caller's settings, so later pages of the job see
 * the changed values.
 */
#include "render/transform/page_geometry.h"

#include <algorithm>

#include "render/transform/paper_adapter.h"

namespace kvx::render {

namespace {

// Largest paper the printer takes without reducing, 0.1 mm.
constexpr int kMaxUnreducedWidth = 2160;
constexpr int kMaxUnreducedLength = 3556;

// A user-defined paper whose size is one of these is printed as that paper.
int remapUserDefined(int width, int length) {
    // Sizes must match exactly in 0.1 mm; where two pairs are listed, either one is accepted.
    auto is = [&](int w, int l) { return width == w && length == l; };
    if (is(1760, 2501)) return 22;
    if (is(2032, 2667)) return 8;
    if (is(2159, 3302)) return 9;
    if (is(2099, 3299)) return 12;
    if (is(1949, 2699) || is(1950, 2700)) return 13;
    if (is(1350, 1950)) return 16;
    if (is(2794, 4318)) return 10;
    if (is(3279, 4529) || is(3280, 4530)) return 24;
    if (is(3111, 4572) || is(3112, 4572)) return 23;
    // Any other size stays user-defined, so its printable size comes from the page's own paper
    // size.
    return kUserDefinedPaper;
}

}  // namespace

PageGeometry GetCurrentPage(const PageDeviceInfo& page, TransformSettings& settings, PageGeometry in) {
    PageGeometry g = in;
    if (g.paperIndex == kUserDefinedPaper) {
        g.paperIndex = remapUserDefined(page.paperWidth, page.paperLength);
    }
    // Reads the incoming `pagesPerSheet` before it is reset below. The flip happens on every call,
    // so calling this twice for one page would undo it; for example 0 becomes 1 on one page and 0
    // again on the next.
    if (page.orientation == 1 && (g.pagesPerSheet == 2 || g.pagesPerSheet == 6)) {
        // Stored inverted, so the turn alternates from page to page.
        settings.rotate180 = settings.rotate180 ? 0 : 1;
    }
    g.layoutFlag = 0;
    g.pagesPerSheet = 1;
    // A zoom the user already chose keeps its output paper. A paper of width 2970, which exceeds
    // 2160, forces zoom to A4.
    if (!settings.zoomOptions) {
        if (isLargePaperIndex(g.paperIndex) || page.paperWidth > kMaxUnreducedWidth ||
            page.paperLength > kMaxUnreducedLength) {
            settings.zoomOptions = 1;
            g.outputIndex = kA4Paper;
        }
    }
    // Without zoom the output paper is the document's, which later lets the page path reuse the
    // document image.
    if (!settings.zoomOptions) {
        g.outputIndex = g.paperIndex;
    }
    return g;
}

PageGeometry settlePageGeometry(const PageDeviceInfo& page, TransformSettings& settings) {
    PageGeometry g;
    g.paperIndex = paperIndexForForm(page.paperSize, page);
    g.outputIndex = paperIndexForForm(settings.zoomPaperSize, page);
    g.layoutFlag = settings.printLayout;
    g.pagesPerSheet = pagesPerSheet(settings.nupPages);
    // This is checked again inside `GetCurrentPage` because the user-defined re-map can yield a
    // different index.
    if (!settings.zoomOptions && isLargePaperIndex(g.paperIndex)) {
        settings.zoomOptions = 1;
        g.outputIndex = kA4Paper;
    }
    g = GetCurrentPage(page, settings, g);
    // Any index above 43 is treated as the user-defined paper.
    g.paperIndex = std::min(g.paperIndex, kUserDefinedPaper);
    g.outputIndex = std::min(g.outputIndex, kUserDefinedPaper);
    return g;
}

}  // namespace kvx::render
