// Region clipping and segmentation of the 16-bit AHD demosaicing.
#include "demosaic/ahd16_split.h"

namespace qx {
namespace ahd16 {

namespace {

int32_t max32(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t min32(int32_t a, int32_t b) { return a < b ? a : b; }

// A column holds R sites when its pixels have phase 0 or 1, a row when its
// pixels have phase 0 or 3; so the next R column (row) is this one or the next.
int32_t firstRColumnFrom(int32_t p0, int32_t x) {
    const int32_t p = phaseAt(p0, x, 0);
    return (p == phaseRGGB || p == phaseGBRG) ? x : x + 1;
}
int32_t firstRRowFrom(int32_t p0, int32_t y) {
    const int32_t p = phaseAt(p0, 0, y);
    return (p == phaseRGGB || p == phaseGRBG) ? y : y + 1;
}

}  // namespace

bool splitRegion(RegionRect roi, RegionSize size, int32_t p0, RegionSplit* out) {
    const int32_t W = size.width, H = size.height;
    RegionRect region;
    if (!ahdsplit::clipRegion(roi, size, &region)) return false;
    const int32_t x = region.x, y = region.y, w = region.width, h = region.height;
    out->x = x;
    out->y = y;
    out->width = w;
    out->height = h;
    out->phase = phaseAt(p0, x, y);

    const int32_t ix = min32(firstRColumnFrom(p0, max32(x, 5)), x + w);
    const int32_t iy = min32(firstRRowFrom(p0, max32(y, 5)), y + h);
    const int32_t iw = max32(min32(x + w, W - 5) - ix, 0) & ~1;
    const int32_t ih = max32(min32(y + h, H - 5) - iy, 0) & ~1;
    out->hasInterior = iw > 0 && ih > 0;
    out->interior = Segment{ix, iy, iw, ih, phaseAt(p0, ix, iy)};

    out->bandCount = ahdsplit::borderBands(region, RegionRect{ix, iy, iw, ih}, p0, out->bands);
    return true;
}

}  // namespace ahd16
}  // namespace qx
