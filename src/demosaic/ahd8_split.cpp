// Argument checks and region split of the 8-bit AHD demosaicing.
#include "demosaic/ahd8_split.h"

namespace qx {
namespace demosaic8 {

int32_t ahd8PhaseAt(int32_t p0, int32_t px, int32_t py) {
    return p0 ^ ((px & 1) ? 3 : 0) ^ ((py & 1) ? 1 : 0);
}

int32_t ahd8PhaseOfGrid(int32_t grid) {
    static const int32_t phaseOfGrid[4] = {phaseBGGR, phaseRGGB, phaseGBRG, phaseGRBG};
    return phaseOfGrid[grid & 3];
}

ResultCode checkAhd8Arguments(const void* pSrc, const void* pDst, const void* pBuffer, RegionSize image,
                              int32_t grid) {
    if (pSrc == nullptr) return resultNullPointer;
    if (pDst == nullptr) return resultNullPointer;
    // Every kernel keeps its work rows in the caller's buffer, so a missing
    // one is refused rather than written through.
    if (pBuffer == nullptr) return resultNullPointer;
    if (image.width < 5) return resultBadSize;
    if (image.height < 5) return resultBadSize;
    if (grid < 0 || grid > 3) return resultBadArgument;
    return resultOk;
}

namespace {

inline int32_t min32(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t max32(int32_t a, int32_t b) { return a > b ? a : b; }

}  // namespace

bool splitAhd8Region(RegionRect roi, RegionSize image, int32_t grid, AhdSplit* out) {
    const int32_t W = image.width, H = image.height;
    const int32_t p0 = ahd8PhaseOfGrid(grid);

    // Clip: a negative origin moves to 0 without shortening the region.
    const int32_t x = max32(roi.x, 0), y = max32(roi.y, 0);
    const int32_t w = min32(roi.width, W - x), h = min32(roi.height, H - y);
    if (w <= 0 || h <= 0) return false;
    out->x = x;
    out->y = y;
    out->width = w;
    out->height = h;

    // The interior keeps five source pixels on every side ...
    int32_t ix = max32(x, 5), iy = max32(y, 5);
    int32_t iw = max32(min32(W - 5, x + w) - ix, 0);
    int32_t ih = max32(min32(H - 5, y + h) - iy, 0);

    // ... starts on an R pixel and has an even size.
    int32_t p = ahd8PhaseAt(p0, ix, iy);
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
        ix += iw;
        iw = 0;
    }
    if (ih < 0) {
        iy += ih;
        ih = 0;
    }
    ix = min32(max32(ix, x), x + w);
    iy = min32(max32(iy, y), y + h);

    out->hasInterior = iw > 0 && ih > 0;
    out->interior = AhdSegment{ix, iy, iw, ih, phaseRGGB};

    const AhdSegment candidates[4] = {
        {x, y, w, iy - y, 0},                       // top
        {x, iy + ih, w, y + h - iy - ih, 0},        // bottom
        {x, iy, ix - x, ih, 0},                     // left
        {ix + iw, iy, x + w - ix - iw, ih, 0},      // right
    };
    out->bandCount = 0;
    for (const AhdSegment& b : candidates) {
        if (b.width > 0 && b.height > 0) {
            AhdSegment& dst = out->bands[out->bandCount++];
            dst = b;
            dst.phase = ahd8PhaseAt(p0, b.x, b.y);
        }
    }
    return true;
}

}  // namespace demosaic8
}  // namespace qx
