// Argument checks and region split of the 8-bit AHD demosaicing.
#include "demosaic/ahd8_split.h"

namespace qx {
namespace demosaic8 {

using ahdsplit::phaseAt;

ResultCode checkAhd8Arguments(const void* pSrc, const void* pDst, RegionSize image, int32_t grid) {
    if (pSrc == nullptr) return resultNullPointer;
    if (pDst == nullptr) return resultNullPointer;
    if (image.width < 5) return resultBadSize;
    if (image.height < 5) return resultBadSize;
    if (grid < 0 || grid > 3) return resultBadArgument;
    return resultOk;
}

namespace {

inline int32_t min32(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t max32(int32_t a, int32_t b) { return a > b ? a : b; }

}  // namespace

bool splitAhd8Region(RegionRect roi, RegionSize image, int32_t grid, AhdSplit* out, AhdEmptyInterior rule) {
    const int32_t W = image.width, H = image.height;
    const int32_t p0 = ahdsplit::phaseOfGrid(grid);

    RegionRect region;
    if (!ahdsplit::clipRegion(roi, image, &region)) return false;
    const int32_t x = region.x, y = region.y, w = region.width, h = region.height;
    out->x = x;
    out->y = y;
    out->width = w;
    out->height = h;

    // The interior keeps five source pixels on every side ...
    int32_t ix = max32(x, 5), iy = max32(y, 5);
    int32_t iw = max32(min32(W - 5, x + w) - ix, 0);
    int32_t ih = max32(min32(H - 5, y + h) - iy, 0);

    // ... starts on an R pixel and has an even size.
    int32_t p = phaseAt(p0, ix, iy);
    if (p == phaseBGGR || p == phaseGRBG) {
        ix += 1;
        iw -= 1;
        p ^= 3;
    }
    iw &= ~1;
    if (p == phaseGBRG) {
        iy += 1;
        ih -= 1;
    }
    ih &= ~1;

    // An empty interior collapses to a point inside the region, so the bands
    // around it still cover the region exactly.
    if (iw < 0) {
        if (rule == emptyInteriorMovesBack) ix += iw;
        iw = 0;
    }
    if (ih < 0) {
        if (rule == emptyInteriorMovesBack) iy += ih;
        ih = 0;
    }
    ix = min32(max32(ix, x), x + w);
    iy = min32(max32(iy, y), y + h);

    out->hasInterior = iw > 0 && ih > 0;
    out->interior = AhdSegment{ix, iy, iw, ih, phaseRGGB};

    out->bandCount = ahdsplit::borderBands(region, RegionRect{ix, iy, iw, ih}, p0, out->bands);
    return true;
}

}  // namespace demosaic8
}  // namespace qx
