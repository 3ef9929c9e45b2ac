// The 16-bit plan builder: the mode dispatch and the step tables, with the
// copies of levels and values that C1 and C3 step plans keep for the
// small-image path of the lookups. The linear and cubic builders make their
// own checks (lut_linear16, lut_cubic16).
#include <string.h>

#include "level.h"
#include "lut_levels.h"
#include "lut_seams.h"

QX_LEVEL_BEGIN

namespace {

inline uint16_t* table16(uint8_t* tables, int32_t j) {
    return reinterpret_cast<uint16_t*>(tables + lutTable16Bytes * j);
}

// Records channel j's copies at cursor: its values, then its levels.
// Returns the byte after them. In C3 builds these come before the later
// channels' tests, so they are early writes.
uint8_t* saveChannel(LutPlan* plan, int32_t j, uint8_t* cursor, const int32_t* values, const int32_t* levels,
                     int32_t n) {
    int32_t* v = reinterpret_cast<int32_t*>(cursor);
    int32_t* l = v + n;
    storeEarlySaved(plan, j, v, l, n);
    storeEarlyBytes(plan, v, values, 4 * static_cast<size_t>(n));
    storeEarlyBytes(plan, l, levels, 4 * static_cast<size_t>(n));
    return reinterpret_cast<uint8_t*>(l + n);
}

// Channel j's own tests: its two arrays, then its level count.
inline ResultCode checkChannel(const int32_t* const* pValues, const int32_t* const* pLevels,
                               const int32_t* pLevelCounts, int32_t j) {
    if (pValues[j] == nullptr || pLevels[j] == nullptr) return resultNullPointer;
    if (pLevelCounts[j] < 2) return resultTooFewLevels;
    return resultOk;
}

ResultCode stepBuild16u(ChannelLayout layout, RegionSize size, const int32_t* const* pValues,
                        const int32_t* const* pLevels, const int32_t* pLevelCounts, LutPlan* pPlan) {
    if (size.width <= 0 || size.height <= 0) return resultBadSize;
    if (pValues == nullptr || pLevels == nullptr || pLevelCounts == nullptr || pPlan == nullptr)
        return resultNullPointer;
    uint8_t* start = lutStoreRegionStart(pPlan);
    const int32_t channels = lutUsedChannels(layout);
    if (channels == 0) return resultBadLayout;
    if (layout == layoutC1) {
        const ResultCode r = checkChannel(pValues, pLevels, pLevelCounts, 0);
        if (r != resultOk) return r;
        stepFill<uint16_t, 65535>(pValues[0], pLevels[0], pLevelCounts[0], table16(start, 0));
        saveChannel(pPlan, 0, start + lutTable16Bytes, pValues[0], pLevels[0], pLevelCounts[0]);
    } else if (layout == layoutC4) {
        // Each channel's table is complete before a later channel's test
        // fails. The tests run first, so that a build bound to fail knows it
        // and marks the plan unbuilt only when one of those tables changes.
        int32_t passed = 0;
        ResultCode r = resultOk;
        while (passed < 4 && (r = checkChannel(pValues, pLevels, pLevelCounts, passed)) == resultOk) ++passed;
        for (int32_t j = 0; j < passed; ++j) {
            uint16_t* t = table16(start, j);
            if (r != resultOk && stepFillChanges<uint16_t, 65535>(pValues[j], pLevels[j], pLevelCounts[j], t))
                lutMarkUnbuilt(pPlan);
            stepFill<uint16_t, 65535>(pValues[j], pLevels[j], pLevelCounts[j], t);
        }
        if (r != resultOk) return r;
    } else {
        // C3 keeps the copies at the start of the region, channel after
        // channel, each before the next channel's tests, and its tables
        // follow at the next multiple of 64; AC4 keeps none.
        uint8_t* cursor = start;
        for (int32_t j = 0; j < 3; ++j) {
            const ResultCode r = checkChannel(pValues, pLevels, pLevelCounts, j);
            if (r != resultOk) return r;
            if (layout == layoutC3) cursor = saveChannel(pPlan, j, cursor, pValues[j], pLevels[j], pLevelCounts[j]);
        }
        uint8_t* tables = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(cursor) + 63u) & ~uintptr_t(63));
        setPlanTables(pPlan, tables);
        for (int32_t j = 0; j < 3; ++j)
            stepFill<uint16_t, 65535>(pValues[j], pLevels[j], pLevelCounts[j], table16(tables, j));
    }
    setPlanTag(pPlan, lutTag(0, true, layout));
    return resultOk;
}

}  // namespace

ResultCode QXIP_CALL zebiLUT_Init_16u(LutMode mode, ChannelLayout layout, RegionSize size,
                                      const int32_t* const* pValues, const int32_t* const* pLevels,
                                      const int32_t* pLevelCounts, LutPlan* pPlan) {
    if (mode == lutModeLinear) return lutBuild16uLinear(layout, pValues, pLevels, size, pLevelCounts, pPlan);
    if (mode == lutModeCubic) return lutBuild16uCubic(layout, pValues, pLevels, size, pLevelCounts, pPlan);
    if (mode != lutModeStep) return resultBadInterpolation;
    return stepBuild16u(layout, size, pValues, pLevels, pLevelCounts, pPlan);
}

QX_LEVEL_END
