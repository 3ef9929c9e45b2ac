// Argument checks and region split of the 8-bit AHD demosaicing. Both are
// level-independent integer logic, shared by every level's entry: the split
// decides which kernel produces which pixel, and because the decision's tie
// state restarts at each segment's left edge it shapes the output.
#ifndef QX_DEMOSAIC_AHD8_SPLIT_H
#define QX_DEMOSAIC_AHD8_SPLIT_H

#include <stdint.h>

#include "demosaic/ahd_split.h"
#include "qxImageProcessing.h"

namespace qx {
namespace demosaic8 {

using ahdsplit::phaseBGGR;
using ahdsplit::phaseGBRG;
using ahdsplit::phaseGRBG;
using ahdsplit::phaseRGGB;

// Arrangement at pixel (0, 0) of the whole image, as the caller names it.
enum BayerGrid { gridBGGR = 0, gridRGGB = 1, gridGBRG = 2, gridGRBG = 3 };

// One rectangle produced by one kernel call, in absolute image coordinates,
// with the BayerPhase of (x, y).
using AhdSegment = ahdsplit::Segment;

struct AhdSplit {
    int32_t x, y, width, height;  // the clipped region
    bool hasInterior;
    AhdSegment interior;          // phase 0, even size, 5-pixel margin
    int32_t bandCount;            // non-empty bands, in the order top, bottom, left, right
    AhdSegment bands[4];
};

// The entry's checks, in order: null source, null destination (-8); image
// narrower or lower than 5 (-6); grid outside 0..3 (-5). A null work buffer
// is the driver's to refuse, once it knows the call has pixels to write.
ResultCode checkAhd8Arguments(const void* pSrc, const void* pDst, RegionSize image, int32_t grid);

// How an interior emptied by its alignment is placed. The SSE2 level moves
// an interior whose width went negative back by that amount before keeping
// it inside the region; the higher levels only count the negative size as 0
// and keep the origin at or before the region's end. The two differ only
// when the width goes negative while the height stays positive: the left
// and right bands then meet one column apart, and a pixel between those
// columns whose 3x3 sum is 0 can take the other candidate.
enum AhdEmptyInterior { emptyInteriorMovesBack = 0, emptyInteriorStays = 1 };

// Clips roi to the image and splits it. Returns false (and leaves *out
// undefined) when the clipped region is empty. grid must be 0..3.
bool splitAhd8Region(RegionRect roi, RegionSize image, int32_t grid, AhdSplit* out,
                     AhdEmptyInterior rule = emptyInteriorMovesBack);

}  // namespace demosaic8
}  // namespace qx

#endif
