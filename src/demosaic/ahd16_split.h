// Region clipping and segmentation of the 16-bit AHD demosaicing. Shared,
// level-independent logic: every level's driver cuts a region the same way,
// so all levels agree on which kernel produces which pixel.
#ifndef QX_DEMOSAIC_AHD16_SPLIT_H
#define QX_DEMOSAIC_AHD16_SPLIT_H

#include <stdint.h>

#include "demosaic/ahd_split.h"
#include "qxImageProcessing.h"

namespace qx {
namespace ahd16 {

using ahdsplit::phaseAt;
using ahdsplit::phaseBGGR;
using ahdsplit::phaseGBRG;
using ahdsplit::phaseGRBG;
using ahdsplit::phaseOfGrid;
using ahdsplit::phaseRGGB;
using ahdsplit::Segment;

struct RegionSplit {
    int32_t x, y, width, height;  // the clipped region; pDst belongs to (x, y)
    int32_t phase;                // phase of the region's top-left pixel
    bool hasInterior;
    Segment interior;             // starts on an R site, even size, 5 pixels off every edge
    int32_t bandCount;
    Segment bands[4];             // top, bottom, left, right; only the non-empty ones
};

// Clips roi to an image of size (at least 5x5) and cuts it into an interior
// rectangle and up to four border bands. Returns false when the clipped
// region is empty. p0 is the phase of pixel (0,0).
bool splitRegion(RegionRect roi, RegionSize size, int32_t p0, RegionSplit* out);

}  // namespace ahd16
}  // namespace qx

#endif
