// What the page transforms read from a job's settings, as plain values. The page path copies
// them in from the job's device modes and copies the three that the transforms change
// (`zoomOptions`, `zoomRatio`, `rotate180`) back into the page device's private settings, where
// the new values hold for the rest of the job.
#pragma once

namespace kvx::render {

// From the public device mode.
struct PageDeviceInfo {
    int paperSize = 9;       // dmPaperSize: Windows form code
    int paperWidth = 2100;   // dmPaperWidth, 0.1 mm
    int paperLength = 2970;  // dmPaperLength, 0.1 mm
    int orientation = 1;     // dmOrientation: 1 portrait, 2 landscape
    int xDpi = 600;          // dmPrintQuality
    int yDpi = 600;          // dmYResolution
};

// From the private settings block.
struct TransformSettings {
    int zoomOptions = 0;
    int zoomPaperSize = 9;  // form code of the zoom output paper
    int zoomTo = 0;
    int zoomRatio = 100;    // percent
    int zoomLocation = 0;   // 0 upper left, otherwise centred
    int nupPages = 0;       // index 0 … 5 = 1, 2, 4, 6, 9, 16 pages per sheet
    int printLayout = 0;
    int poster = 0;         // 0 one sheet, 1 two sheets, 2 four sheets
    int rotate180 = 0;
    int tonerSave = 0;
    int dSided = 0;
    int dsEdge = 0;
};

// Pages per sheet of a `NupPages` index; 1 for an index outside 0 … 5.
int pagesPerSheet(int nupIndex);

// Sheets per page: 1, 2 or 4 for `Poster` 0, 1, 2; any other value prints a normal page.
int posterCount(int poster);

// True for the pages of a duplex job whose back side is turned by 180 degrees: two-sided with
// binding edge 0, and an odd count of pages already finished (the 2nd, 4th, … page).
bool isDuplexBackSide(const TransformSettings& settings, int pagesFinished);

}  // namespace kvx::render
