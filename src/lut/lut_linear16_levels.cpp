// 16-bit linear tables: the line through neighbouring level points, one
// half added, truncated to int32, then clamped to 0 .. 65535. Level 4 fuses
// the intercept and every entry's multiply-add (single entries can differ
// by one from levels 0 to 3 at half-way points).
#include "level.h"
#include "lut_levels.h"
#include "lut_seams.h"

QX_LEVEL_BEGIN

void lutLinearFill16u(const int32_t* values, const int32_t* levels, int32_t n, uint16_t* table) {
    linearFill<uint16_t, 65535>(values, levels, n, table);
}

ResultCode lutBuild16uLinear(ChannelLayout layout, const int32_t* const* pValues, const int32_t* const* pLevels,
                             RegionSize size, const int32_t* pLevelCounts, LutPlan* pPlan) {
    return lutBuildInterpolated<uint16_t, LutFill16>(1, layout, pValues, pLevels, size, pLevelCounts, pPlan, lutLinearFill16u, lutLinearFill16u);
}

QX_LEVEL_END
