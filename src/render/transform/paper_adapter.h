// The few paper-table questions the page transforms ask, in one place.
#pragma once

#include <optional>

#include "render/transform/page_settings.h"

namespace kvx::render {

inline constexpr int kUserDefinedPaper = 43;
inline constexpr int kA4Paper = 0;

struct DotSize {
    int width;   // dots
    int height;  // dots
};

// Paper index of a form code; a code the table lacks is matched by the page's own paper size
// (0.1 mm), and 43 (user-defined) when nothing matches.
int paperIndexForForm(int formCode, const PageDeviceInfo& page);

// A3, B4, B 11X17, A3F, A3 Wide: pages on them are always reduced.
bool isLargePaperIndex(int index);

// Printable size of a paper index at the page's resolution; the user-defined size and the user
// forms take the page's own paper size less 5 mm a side. Nothing when that size is empty (an
// unusable resolution or a paper under 10 mm).
std::optional<DotSize> printableSizeOf(int index, const PageDeviceInfo& page);

}  // namespace kvx::render
