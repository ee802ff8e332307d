// What a printed sheet looks like: the decoded planes of a page turned the way the printer
// lays them on paper (each line is drawn from its last pixel to its first, so the sheet is
// the coded plane mirrored left to right), written as PBM planes and a composite PNG with
// red toner over white and black toner on top.
#pragma once

#include <filesystem>

#include "pagestream/page_stream_reader.h"

namespace kvx::printer_sim {

// The plane as it lands on the sheet: every row mirrored left to right.
pagestream::Bitmap sheetPlane(const pagestream::Bitmap& coded);

// A binary PBM (P4): 1 is toner, as in the bitmap. false when it cannot be written.
bool writePbm(const std::filesystem::path& file, const pagestream::Bitmap& plane);

// A PNG of the sheet: white paper, red where `red` has toner, black where `black` has toner
// (black wins). The sheet has the size of `black`, or of `red` when there is no black plane.
bool writeSheetPng(const std::filesystem::path& file, const pagestream::Bitmap* black, const pagestream::Bitmap* red);

}  // namespace kvx::printer_sim
