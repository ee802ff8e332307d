/*
 * Turns the private settings' index values into counts and picks duplex back sides. Values out of
 * range give 1.
 */
#include "render/transform/page_settings.h"

namespace kvx::render {

int pagesPerSheet(int nupIndex) {
    constexpr int kPages[] = {1, 2, 4, 6, 9, 16};
    return nupIndex >= 0 && nupIndex < 6 ? kPages[nupIndex] : 1;
}

int posterCount(int poster) {
    switch (poster) {
        case 1:
            return 2;
        case 2:
            return 4;
        default:
            return 1;
    }
}

bool isDuplexBackSide(const TransformSettings& settings, int pagesFinished) {
    // `& 1` is nonzero for 1, 3, 5 … pages finished.
    return settings.dSided != 0 && settings.dsEdge == 0 && (pagesFinished & 1) != 0;
}

}  // namespace kvx::render
