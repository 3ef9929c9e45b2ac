// 8-bit linear tables: the line through neighbouring level points, one half
// added, truncated, clamped to 0 .. 255. Level 4 fuses the intercept and
// every entry's multiply-add, so single entries can differ by one from the
// other levels where the exact value is a half-way point.
#include "level.h"
#include "lut_levels.h"
#include "lut_seams.h"

QX_LEVEL_BEGIN

void lutLinearFill8u(const int32_t* values, const int32_t* levels, int32_t n, uint8_t* table) {
    linearFill<uint8_t, 255>(values, levels, n, table);
}

ResultCode lutBuild8uLinear(ChannelLayout layout, const int32_t* const* pValues, const int32_t* const* pLevels,
                            RegionSize size, const int32_t* pLevelCounts, LutPlan* pPlan) {
    return lutBuildInterpolated<uint8_t, LutFill8>(1, layout, pValues, pLevels, size, pLevelCounts, pPlan, lutLinearFill8u, lutLinearFill8u);
}

QX_LEVEL_END
