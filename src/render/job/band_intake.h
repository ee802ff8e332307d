// The separation's part in the banded page path: what StartDoc and NextBand hand to it, taken
// from the job's surfaces and settings, with the rows going to the page's plane files.
#pragma once

#include "render/page_steps.h"

namespace kvx::render {

// StartDoc: the document's contrast exponent from `ContrastValue`.
void startSeparationDocument(const PageContext& context);

// NextBand: separates one rendered band (24 bits per pixel for colour jobs, 1 bit otherwise)
// into the plane files and advances the screen phases; the band's text snapshot is used up.
// A band of the wrong format is appended as blank rows, so later bands stay in place.
void separateBand(const PageContext& context, platform::SURFOBJ* band, bool colour, bool scanned);

}  // namespace kvx::render
