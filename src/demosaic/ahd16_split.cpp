// Region clipping and segmentation of the 16-bit AHD demosaicing.
#include "demosaic/ahd16_split.h"

namespace qx {
namespace ahd16 {

int32_t phaseOfGrid(int32_t grid) {
    switch (grid) {
        case 0: return phaseBGGR;
        case 1: return phaseRGGB;
        case 2: return phaseGBRG;
        case 3: return phaseGRBG;
        default: return -1;
    }
}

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
    // A region starting left of or above the image is moved onto it, keeping
    // its width and height; then it is cut at the right and bottom edges.
    const int32_t x = max32(roi.x, 0), y = max32(roi.y, 0);
    if (x >= W || y >= H) return false;
    const int32_t w = min32(roi.width, W - x), h = min32(roi.height, H - y);
    if (w <= 0 || h <= 0) return false;
    out->x = x;
    out->y = y;
    out->width = w;
    out->height = h;

    const int32_t ix = min32(firstRColumnFrom(p0, max32(x, 5)), x + w);
    const int32_t iy = min32(firstRRowFrom(p0, max32(y, 5)), y + h);
    const int32_t iw = max32(min32(x + w, W - 5) - ix, 0) & ~1;
    const int32_t ih = max32(min32(y + h, H - 5) - iy, 0) & ~1;
    out->hasInterior = iw > 0 && ih > 0;
    out->interior = Segment{ix, iy, iw, ih, phaseAt(p0, ix, iy)};

    const Segment candidates[4] = {
        {x, y, w, iy - y, 0},                         // top
        {x, iy + ih, w, y + h - iy - ih, 0},          // bottom
        {x, iy, ix - x, ih, 0},                       // left
        {ix + iw, iy, x + w - ix - iw, ih, 0},        // right
    };
    out->bandCount = 0;
    for (const Segment& s : candidates) {
        if (s.width > 0 && s.height > 0) {
            Segment b = s;
            b.phase = phaseAt(p0, b.x, b.y);
            out->bands[out->bandCount++] = b;
        }
    }
    return true;
}

}  // namespace ahd16
}  // namespace qx
