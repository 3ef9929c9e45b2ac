// The routines of every level, for the library's own tests.
#include "filter/filter_api.h"

namespace qx {
#define QX_FILTER_LEVEL_ROUTINES(ns) \
    namespace ns { extern const filter::FilterLevel filterLevelRoutines; }
QX_FILTER_LEVEL_ROUTINES(sse2)
QX_FILTER_LEVEL_ROUTINES(ssse3)
QX_FILTER_LEVEL_ROUTINES(sse42)
QX_FILTER_LEVEL_ROUTINES(avx)
QX_FILTER_LEVEL_ROUTINES(avx2)
#undef QX_FILTER_LEVEL_ROUTINES

namespace filter {
const FilterLevel& filterLevel(int level) {
    switch (level) {
        case 0: return sse2::filterLevelRoutines;
        case 1: return ssse3::filterLevelRoutines;
        case 2: return sse42::filterLevelRoutines;
        case 3: return avx::filterLevelRoutines;
        default: return avx2::filterLevelRoutines;
    }
}
}  // namespace filter
}  // namespace qx
