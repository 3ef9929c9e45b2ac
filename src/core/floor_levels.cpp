// floor64 at each processor level. Levels 0 and 1 test the exponent and
// round with the 1.5 * 2^52 trick; levels 2 to 4 use the SSE4.1 round
// instruction toward negative infinity. Both give identical results in every
// rounding mode.
#include <emmintrin.h>
#include <string.h>

#include "core.h"
#include "level.h"

#if QX_LEVEL >= 2
#include <smmintrin.h>
#endif

QX_LEVEL_BEGIN

double floor64(double x) {
#if QX_LEVEL >= 2
    const __m128d v = _mm_set_sd(x);
    return _mm_cvtsd_f64(_mm_round_sd(v, v, _MM_FROUND_TO_NEG_INF));
#else
    uint64_t bits;
    memcpy(&bits, &x, sizeof bits);
    const uint32_t e = static_cast<uint32_t>(bits >> 48) & 0x7FF0u;
    if (e > 0x4320u) {
        // Adding zero quiets a signalling NaN; large values are integers.
        if (e >= 0x7FF0u) return x + 0.0;
        return x;
    }
    if (e == 0x4320u) return (bits & 1u) ? x - 0.5 : x;
    if (e < 0x3FF0u) {
        if (x == 0.0) return x;  // keeps the sign of zero
        return 0.0 <= x ? 0.0 : -1.0;
    }
    const double shifted = x + 6755399441055744.0;
    const double r = shifted - 6755399441055744.0;
    return x < r ? r - 1.0 : r;
#endif
}

QX_LEVEL_END
