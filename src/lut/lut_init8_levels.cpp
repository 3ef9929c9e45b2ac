// The 8-bit plan builder: the mode dispatch and the step tables. The linear
// and cubic builders make their own checks (lut_linear8, lut_cubic8).
#include "level.h"
#include "lut_levels.h"
#include "lut_seams.h"

QX_LEVEL_BEGIN

ResultCode QXIP_CALL zebiLUT_Init_8u(LutMode mode, ChannelLayout layout, RegionSize size,
                                     const int32_t* const* pValues, const int32_t* const* pLevels,
                                     const int32_t* pLevelCounts, LutPlan* pPlan) {
    if (mode == lutModeLinear) return lutBuild8uLinear(layout, pValues, pLevels, size, pLevelCounts, pPlan);
    if (mode == lutModeCubic) return lutBuild8uCubic(layout, pValues, pLevels, size, pLevelCounts, pPlan);
    if (mode != lutModeStep) return resultBadInterpolation;
    int32_t channels = 0;
    const ResultCode r = lutCheckBuild(layout, size, pValues, pLevels, pLevelCounts, pPlan, &channels);
    if (r != resultOk) return r;
    for (int32_t j = 0; j < channels; ++j)
        stepFill<uint8_t, 255>(pValues[j], pLevels[j], pLevelCounts[j], planTables(pPlan) + lutTable8Bytes * j);
    setPlanTag(pPlan, lutTag(0, false, layout));
    return resultOk;
}

QX_LEVEL_END
