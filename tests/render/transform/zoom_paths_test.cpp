// The scaler has two ways of scaling rows: from a per-call plan (the normal way) and row by row
// (when the plan's memory cannot be had). Hand-worked cases in zoom_test.cpp pin the first down;
// here the second must give the same bytes, on random rasters over a table of ratios that
// enlarge, reduce, merge long runs, and run out of source pixels and rows.
#include <gtest/gtest.h>

#include <cstring>

#include "render/transform/zoom_internal.h"
#include "render/transform/raster_text.h"

namespace kvx::render {
namespace {

struct Case {
    int sw, sh, dw, dh, zw, zh, xz, yz;
};

TEST(ZoomPaths, PlannedAndRowByRowAgree) {
    const Case cases[] = {
        {100, 60, 100, 60, 96, 60, 100, 100},   // 100 %: the one-pixel shift
        {64, 40, 128, 80, 128, 80, 200, 200},   // 200 %
        {300, 90, 160, 50, 152, 48, 50, 50},    // 50 %
        {300, 90, 220, 70, 216, 66, 72, 72},    // 72 %
        {97, 33, 200, 80, 200, 80, 141, 141},   // poster ratio, source runs out
        {130, 41, 140, 45, 136, 45, 99, 101},
        {130, 41, 140, 60, 136, 56, 101, 99},
        {333, 100, 100, 40, 96, 24, 20, 20},    // runs longer than a 32-pixel window can hold
        {40, 30, 200, 100, 200, 100, 250, 67},  // ratios outside the page clamp (poster tiles)
        {45, 13, 64, 30, 48, 30, 151, 150},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        for (int flags = 0; flags < 8; ++flags) {
            const bool centred = flags & 1;
            const bool wholeRow = flags & 2;
            const int blank = (flags & 4) ? 1 : 0;
            PageRaster src = test::randomRaster(c.sw, c.sh, seed++);
            PageRaster planned = test::randomRaster(c.dw, c.dh, seed);
            PageRaster direct = test::randomRaster(c.dw, c.dh, seed++);
            zoom::zoomPage(src.view(), planned.view(), c.zw, c.zh, c.xz, c.yz, centred, wholeRow, blank, true);
            zoom::zoomPage(src.view(), direct.view(), c.zw, c.zh, c.xz, c.yz, centred, wholeRow, blank, false);
            ASSERT_EQ(std::memcmp(planned.view().data, direct.view().data, planned.view().byteSize()), 0)
                << "sw " << c.sw << " xz " << c.xz << " yz " << c.yz << " flags " << flags << "\nplanned:\n"
                << test::picture(test::bitsOf(planned.view())) << "row by row:\n"
                << test::picture(test::bitsOf(direct.view()));
        }
    }
}

}  // namespace
}  // namespace kvx::render
