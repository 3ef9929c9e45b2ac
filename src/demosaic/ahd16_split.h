// Region clipping and segmentation of the 16-bit AHD demosaicing. Shared,
// level-independent logic: every level's driver cuts a region the same way,
// so all levels agree on which kernel produces which pixel.
#ifndef QX_DEMOSAIC_AHD16_SPLIT_H
#define QX_DEMOSAIC_AHD16_SPLIT_H

#include <stdint.h>

#include "qxImageProcessing.h"

namespace qx {
namespace ahd16 {

// Colour arrangement seen from one pixel as the top-left of a 2x2 block:
// 0 RGGB, 1 GBRG, 2 BGGR, 3 GRBG. One column right is XOR 3, one row down XOR 1.
enum : int32_t { phaseRGGB = 0, phaseGBRG = 1, phaseBGGR = 2, phaseGRBG = 3 };

// Phase of pixel (0,0) for a grid code (0 BGGR, 1 RGGB, 2 GBRG, 3 GRBG), or -1.
int32_t phaseOfGrid(int32_t grid);

// Phase of pixel (x, y) given the phase of pixel (0,0).
inline int32_t phaseAt(int32_t p0, int32_t x, int32_t y) { return p0 ^ ((x & 1) ? 3 : 0) ^ ((y & 1) ? 1 : 0); }

struct Segment {
    int32_t x, y, width, height;  // whole-image coordinates
    int32_t phase;                // phase of the top-left pixel
};

struct RegionSplit {
    int32_t x, y, width, height;  // the clipped region; pDst belongs to (x, y)
    bool hasInterior;
    Segment interior;             // starts on an R site, even size, 5 pixels off every edge
    int32_t bandCount;
    Segment bands[4];             // top, bottom, left, right; only the non-empty ones
};

// Clips roi to an image of size (at least 6x6) and cuts it into an interior
// rectangle and up to four border bands. Returns false when the clipped
// region is empty. p0 is the phase of pixel (0,0).
bool splitRegion(RegionRect roi, RegionSize size, int32_t p0, RegionSplit* out);

}  // namespace ahd16
}  // namespace qx

#endif
