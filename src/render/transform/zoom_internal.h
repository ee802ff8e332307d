// The page scaler with its way of scaling rows chosen by the caller, so tests can hold the
// row-by-row way (used when the plan's memory cannot be had) to the planned one.
#pragma once

#include "render/transform/page_raster.h"

namespace kvx::render::zoom {

int zoomPage(ConstRasterView src, RasterView dst, int zw, int zh, int xz, int yz, bool centred, bool wholeRow,
             int blankBit, bool planned);

}  // namespace kvx::render::zoom
