// 8-bit cubic tables: per interval a cubic through four neighbouring level
// points, one half added, truncated and clamped to 0 .. 255; a window with
// two equal levels gives 0. A channel set with fewer than four levels in
// any channel is built linearly throughout, under the cubic tag.
//
// Levels 0 and 2 evaluate pairs of entries in the grouped form, level 3
// groups of four, level 1 every entry in the reference form, level 4 the
// fused form; entries whose exact value is a half-way point can therefore
// differ by one between levels. A window with a level far outside the
// table takes the Lagrange form, the same at every level.
#include "level.h"
#include "lut_levels.h"
#include "lut_seams.h"

QX_LEVEL_BEGIN

namespace {
#if QX_LEVEL == 0 || QX_LEVEL == 2
constexpr int32_t cubicGroup8 = 2;
#elif QX_LEVEL == 3
constexpr int32_t cubicGroup8 = 4;
#else
constexpr int32_t cubicGroup8 = 1;
#endif
}  // namespace

void lutCubicFill8u(const int32_t* values, const int32_t* levels, int32_t n, uint8_t* table) {
    cubicFill<uint8_t, 255, cubicGroup8, true>(values, levels, n, table);
}

ResultCode lutBuild8uCubic(ChannelLayout layout, const int32_t* const* pValues, const int32_t* const* pLevels,
                           RegionSize size, const int32_t* pLevelCounts, LutPlan* pPlan) {
    return lutBuildInterpolated<uint8_t, LutFill8>(2, layout, pValues, pLevels, size, pLevelCounts, pPlan, lutCubicFill8u, lutLinearFill8u);
}

QX_LEVEL_END
