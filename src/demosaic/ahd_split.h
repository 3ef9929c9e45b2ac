// Bayer phases and border bands of the AHD region split, shared by the 8-bit
// and 16-bit splits. Level-independent integer logic (baseline code only:
// level code reads the splits' results, not these helpers).
#ifndef QX_DEMOSAIC_AHD_SPLIT_H
#define QX_DEMOSAIC_AHD_SPLIT_H

#include <stdint.h>

#include "qxImageProcessing.h"

namespace qx {
namespace ahdsplit {

// Colour arrangement seen from one pixel as the top-left of a 2x2 cell:
// 0 RGGB, 1 GBRG, 2 BGGR, 3 GRBG. One column right XORs it with 3, one row
// down with 1.
enum BayerPhase : int32_t { phaseRGGB = 0, phaseGBRG = 1, phaseBGGR = 2, phaseGRBG = 3 };

// Phase of pixel (x, y) given the phase p0 of pixel (0, 0).
int32_t phaseAt(int32_t p0, int32_t x, int32_t y);

// Phase of pixel (0, 0) for a grid code (0 BGGR, 1 RGGB, 2 GBRG, 3 GRBG), or
// -1 for any other code.
int32_t phaseOfGrid(int32_t grid);

// Clips roi to an image of the given size: an origin left of or above the
// image moves onto it without shortening the region, then the region is cut
// at the right and bottom edges. Returns false when nothing is left.
bool clipRegion(const RegionRect& roi, const RegionSize& image, RegionRect* out);

// One rectangle produced by one kernel call, in whole-image coordinates.
struct Segment {
    int32_t x, y, width, height;
    int32_t phase;  // phase of the top-left pixel
};

// The border bands around the interior rectangle inside the clipped region,
// in the order top, bottom, left, right, each with the phase of its top-left
// pixel: only the non-empty ones, stored from bands[0]. Returns their count.
// The interior must lie within the region (it may be empty, at any point of
// it), so that the interior and the bands cover the region exactly.
int32_t borderBands(const RegionRect& region, const RegionRect& interior, int32_t p0, Segment bands[4]);

}  // namespace ahdsplit
}  // namespace qx

#endif
