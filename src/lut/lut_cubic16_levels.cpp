// 16-bit cubic tables: per interval a cubic through four neighbouring level
// points, one half added, clamped to 0 .. 65535 as a double, then truncated
// (not a number gives 0). A channel set with fewer than four levels in any
// channel is built linearly throughout, under the cubic tag.
//
// Levels 0 and 1 evaluate every entry in the reference form, level 2 pairs
// and level 3 groups of four in the grouped form, level 4 the fused form
// with fused coefficients; entries whose exact value is an integer or close
// to one can therefore differ by one between levels. A window with a level
// far outside the table takes the Lagrange form, the same at every level.
#include "level.h"
#include "lut_levels.h"
#include "lut_seams.h"

QX_LEVEL_BEGIN

namespace {
#if QX_LEVEL == 2
constexpr int32_t cubicGroup16 = 2;
#elif QX_LEVEL == 3
constexpr int32_t cubicGroup16 = 4;
#else
constexpr int32_t cubicGroup16 = 1;
#endif
}  // namespace

void lutCubicFill16u(const int32_t* values, const int32_t* levels, int32_t n, uint16_t* table) {
    cubicFill<uint16_t, 65535, cubicGroup16, false>(values, levels, n, table);
}

ResultCode lutBuild16uCubic(ChannelLayout layout, const int32_t* const* pValues, const int32_t* const* pLevels,
                            RegionSize size, const int32_t* pLevelCounts, LutPlan* pPlan) {
    return lutBuildInterpolated<uint16_t, LutFill16>(2, layout, pValues, pLevels, size, pLevelCounts, pPlan, lutCubicFill16u, lutLinearFill16u);
}

QX_LEVEL_END
