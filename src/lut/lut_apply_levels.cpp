// The in-place lookups: argument checks, the plan's tag, and one kernel call
// for the whole region. 16-bit step plans map regions of at most 4096 pixels
// by a binary search over the levels and values the plan keeps, without
// reading the table; for levels out of order that search can give other
// samples than the table does.
#include <string.h>

#include "address.h"
#include "level.h"
#include "lut_levels.h"
#include "lut_seams.h"

QX_LEVEL_BEGIN

namespace {

constexpr int64_t smallRegionPixels = 4096;

// 0 when the arguments pass and the plan carries one of the three tags of
// the export's sample width and layout.
ResultCode checkApply(const void* pImage, int32_t step, RegionSize size, const LutPlan* pPlan, bool wide,
                      int32_t layout) {
    if (pImage == nullptr || pPlan == nullptr) return resultNullPointer;
    if (step <= 0) return resultBadStep;
    if (size.width <= 0 || size.height <= 0) return resultBadSize;
    const int32_t tag = planTag(pPlan);
    for (int32_t mode = 0; mode < 3; ++mode)
        if (tag == lutTag(mode, wide, layout)) return resultOk;
    return resultBadArgument;
}

// The sample x through channel j's saved levels: unchanged below the first
// level and from the last on, else the value of the level the search lands
// on, clamped to 0 .. 65535.
inline uint16_t searchSample(uint16_t x, const int32_t* L, const int32_t* V, int32_t n) {
    const int32_t v = x;
    if (v < L[0] || v >= L[n - 1]) return x;
    int32_t base = 0, count = n - 1;
    while (count > 1) {
        const int32_t half = count / 2;
        if (v >= L[base + half]) {
            base += half;
            count -= half;
        } else {
            count = half;
        }
    }
    const int32_t r = V[base];
    return static_cast<uint16_t>(r >= 65535 ? 65535 : r < 0 ? 0 : r);
}

// A pixel's samples are all read and searched before any is written, so
// the searches of a pixel overlap instead of each waiting on the store
// before it; a sample is read before it is written either way. Samples are
// read and written one at a time (rows and samples may sit at odd
// addresses), never through a copy of the pixel in memory, whose narrow
// stores a wider reload could not take from.
template <int32_t Channels>
void searchRegion(uint16_t* p, int32_t step, RegionSize size, const LutPlan* plan) {
    const int32_t* levels[Channels];
    const int32_t* values[Channels];
    int32_t counts[Channels];
    for (int32_t j = 0; j < Channels; ++j) {
        levels[j] = planSavedLevels(plan, j);
        values[j] = planSavedValues(plan, j);
        counts[j] = planSavedCount(plan, j);
    }
    for (int32_t y = 0; y < size.height; ++y) {
        uint8_t* s = rowAt(reinterpret_cast<uint8_t*>(p), step, y);
        for (int32_t x = 0; x < size.width; ++x, s += 2 * Channels) {
            uint16_t v[Channels];
#pragma GCC unroll 3
            for (int32_t j = 0; j < Channels; ++j) memcpy(&v[j], s + 2 * j, 2);
#pragma GCC unroll 3
            for (int32_t j = 0; j < Channels; ++j) v[j] = searchSample(v[j], levels[j], values[j], counts[j]);
#pragma GCC unroll 3
            for (int32_t j = 0; j < Channels; ++j) memcpy(s + 2 * j, &v[j], 2);
        }
    }
}

ResultCode apply16(uint16_t* p, int32_t step, RegionSize size, const LutPlan* plan, int32_t layout,
                   LutKernelSet::InPlace16u kernel) {
    const ResultCode r = checkApply(p, step, size, plan, true, layout);
    if (r != resultOk) return r;
    if (planTag(plan) == lutTag(0, true, layout) &&
        static_cast<int64_t>(size.width) * size.height <= smallRegionPixels) {
        if (layout == layoutC1)
            searchRegion<1>(p, step, size, plan);
        else
            searchRegion<3>(p, step, size, plan);
        return resultOk;
    }
    kernel(p, step, size.width, size.height, planTables(plan));
    return resultOk;
}

}  // namespace

ResultCode QXIP_CALL zebiLUT_8u_C1IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, const LutPlan* pPlan) {
    const ResultCode r = checkApply(pSrcDst, srcDstStep, roiSize, pPlan, false, layoutC1);
    if (r != resultOk) return r;
    lutKernels.lookup8uC1InPlace(pSrcDst, srcDstStep, roiSize.width, roiSize.height, planTables(pPlan));
    return resultOk;
}

ResultCode QXIP_CALL zebiLUT_8u_C3IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, const LutPlan* pPlan) {
    const ResultCode r = checkApply(pSrcDst, srcDstStep, roiSize, pPlan, false, layoutC3);
    if (r != resultOk) return r;
    lutKernels.lookup8uC3InPlace(pSrcDst, srcDstStep, roiSize.width, roiSize.height, planTables(pPlan));
    return resultOk;
}

// The two-buffer AC4 kernel with the image as source and destination.
ResultCode QXIP_CALL zebiLUT_8u_AC4IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                      const LutPlan* pPlan) {
    const ResultCode r = checkApply(pSrcDst, srcDstStep, roiSize, pPlan, false, layoutAC4);
    if (r != resultOk) return r;
    lutKernels.lookup8uAC4(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roiSize.width, roiSize.height, planTables(pPlan));
    return resultOk;
}

ResultCode QXIP_CALL zebiLUT_16u_C1IR(uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                      const LutPlan* pPlan) {
    return apply16(pSrcDst, srcDstStep, roiSize, pPlan, layoutC1, lutKernels.lookup16uC1InPlace);
}

ResultCode QXIP_CALL zebiLUT_16u_C3IR(uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                      const LutPlan* pPlan) {
    return apply16(pSrcDst, srcDstStep, roiSize, pPlan, layoutC3, lutKernels.lookup16uC3InPlace);
}

QX_LEVEL_END
