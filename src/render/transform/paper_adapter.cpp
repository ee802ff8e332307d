/*
 * Thin wrappers over the paper table; `printableSizeOf` adds resolution and emptiness checks.
 */
#include "render/transform/paper_adapter.h"

#include "common/paper_table.h"
#include "platform/base/trace.h"

namespace kvx::render {

namespace {
constexpr platform::Tracer kTrace("OEMUNI:  ");
}

int paperIndexForForm(int formCode, const PageDeviceInfo& page) {
    return paperIndexOf(formCode, page.paperWidth, page.paperLength, kTrace);
}

bool isLargePaperIndex(int index) { return isLargePaper(index); }

std::optional<DotSize> printableSizeOf(int index, const PageDeviceInfo& page) {
    // A resolution outside 1 … 1200 dpi, or an index outside the table, is rejected before the
    // table is asked.
    if (index < 0 || index >= kPaperIndexCount || page.xDpi <= 0 || page.yDpi <= 0 || page.xDpi > 1200 ||
        page.yDpi > 1200) {
        return std::nullopt;
    }
    const auto size = printableSize(index, page.xDpi, page.yDpi, page.paperWidth, page.paperLength);
    if (size.width <= 0 || size.height <= 0) {
        return std::nullopt;
    }
    return DotSize{size.width, size.height};
}

}  // namespace kvx::render
