// The banded page's bands on their way into the page's plane files: the document's contrast
// exponent, and each band separated with the screens running on from the band before.
#pragma once

#include "platform/gdi/surface.h"
#include "render/job/page_job.h"
#include "render/separation/separation.h"

namespace kvx::render {

// StartDoc: the document's contrast exponent from `ContrastValue`.
void startSeparationDocument(ProcessState& state, const JobSettings& settings);

// NextBand: separates one rendered band (24 bits per pixel for colour jobs, 1 bit otherwise)
// into the plane files and advances the screen phases. `text` is the band's text snapshot
// (colour bands only); the caller clears its drawn flag afterwards. A band of the wrong format
// is appended as blank rows, so later bands stay in place. False when a plane file did not
// take the band's rows: the page has lost content and must fail.
bool separateBand(PageJob& job, const platform::SURFOBJ& band, const TextSnapshot& text);

}  // namespace kvx::render
