// Nearest-neighbour resize of one destination tile of a 4:2:2 image: every
// destination pixel takes the luma of its nearest source column, every pair
// the U and V of its nearest source pair, both from the row's nearest source
// row. Destination bytes are copies of source bytes, and every level runs the
// same byte moves.
#include <stddef.h>
#include <stdint.h>

#include "address.h"
#include "core.h"
#include "level.h"
#include "yuv422_levels.h"
#include "yuv422_plan.h"

QX_LEVEL_BEGIN

namespace {

void nearestPairs(const Yuv422Tile& t, int32_t srcStep, uint8_t* dst, int32_t dstStep) {
    for (int32_t i = 0; i < t.height; ++i) {
        // Rows are addressed in the pointer's width, so any step (zero,
        // negative or huge) works alike.
        const uint8_t* s = rowAt(t.origin, srcStep, t.rows[i]);
        uint8_t* d = rowAt(dst, dstStep, i);
        for (int32_t k = 0; k < t.pairs; ++k) {
            const int32_t c = t.chroma[k];
            const uint8_t y0 = s[t.luma[2 * k]], u = s[c + 1], y1 = s[t.luma[2 * k + 1]], v = s[c + 3];
            d[4 * k] = y0;
            d[4 * k + 1] = u;
            d[4 * k + 2] = y1;
            d[4 * k + 3] = v;
        }
    }
}

}  // namespace

ResultCode QXIP_CALL zebiResizeYUV422Nearest_8u_C2R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                    int32_t dstStep, PixelOffset dstOffset, RegionSize dstSize,
                                                    const uint8_t* pPlan, uint8_t* pBuffer) {
    // A linear plan holds index -1 where an axis is enlarged, which would
    // address outside the image: only nearest plans are taken.
    const ResultCode checked = yuv422CheckTile(pSrc, pDst, dstOffset, dstSize, pPlan, pBuffer, resampleNearest);
    if (checked != resultOk) return checked;
    const Yuv422ResizePlan* p = yuv422PlanAt(pPlan);
    Yuv422Tile t;
    yuv422StartTile(t, p, pSrc, srcStep, dstOffset, dstSize, pBuffer);
    // With an odd source width the nearest pair can be the half pair at the
    // row's end, whose V byte lies past the row: such pairs take the last
    // complete pair instead.
    const int32_t lastPair = 4 * (p->srcWidth / 2 - 1);
    for (int32_t k = 0; k < t.pairs; ++k)
        if (t.chroma[k] > lastPair) t.chroma.set(k, lastPair);
    nearestPairs(t, srcStep, pDst, dstStep);
    return t.result;
}

QX_LEVEL_END
