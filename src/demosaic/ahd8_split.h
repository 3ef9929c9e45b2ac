// Argument checks and region split of the 8-bit AHD demosaicing. Both are
// level-independent integer logic, shared by every level's entry: the split
// decides which kernel produces which pixel, and because the decision's tie
// state restarts at each segment's left edge it shapes the output.
#ifndef QX_DEMOSAIC_AHD8_SPLIT_H
#define QX_DEMOSAIC_AHD8_SPLIT_H

#include <stdint.h>

#include "qxImageProcessing.h"

namespace qx {
namespace demosaic8 {

// Cell at a rectangle's top-left pixel. One column right XORs it with 3,
// one row down with 1.
enum BayerPhase { phaseRGGB = 0, phaseGBRG = 1, phaseBGGR = 2, phaseGRBG = 3 };

// Arrangement at pixel (0, 0) of the whole image, as the caller names it.
enum BayerGrid { gridBGGR = 0, gridRGGB = 1, gridGBRG = 2, gridGRBG = 3 };

// The phase of absolute pixel (px, py) when pixel (0, 0) has phase p0.
int32_t ahd8PhaseAt(int32_t p0, int32_t px, int32_t py);

// The phase of pixel (0, 0) for a grid code 0..3.
int32_t ahd8PhaseOfGrid(int32_t grid);

// One rectangle produced by one kernel call, in absolute image coordinates.
struct AhdSegment {
    int32_t x, y, width, height;
    int32_t phase;  // BayerPhase of (x, y)
};

struct AhdSplit {
    int32_t x, y, width, height;  // the clipped region
    bool hasInterior;
    AhdSegment interior;          // phase 0, even size, 5-pixel margin
    int32_t bandCount;            // non-empty bands, in the order top, bottom, left, right
    AhdSegment bands[4];
};

// The argument checks, in order: null source, null destination, null work
// buffer (-8); image narrower or lower than 5 (-6); grid outside 0..3 (-5).
ResultCode checkAhd8Arguments(const void* pSrc, const void* pDst, const void* pBuffer, RegionSize image,
                              int32_t grid);

// Clips roi to the image and splits it. Returns false (and leaves *out
// undefined) when the clipped region is empty. grid must be 0..3.
bool splitAhd8Region(RegionRect roi, RegionSize image, int32_t grid, AhdSplit* out);

}  // namespace demosaic8
}  // namespace qx

#endif
