// Multiply-add of the warp level code: one rounding at level 4, where the
// geometry fuses products into sums, two roundings elsewhere. Level code only.
#ifndef QX_WARP_WARP_FMA_H
#define QX_WARP_WARP_FMA_H

#include <emmintrin.h>

#include "level.h"

#if QX_LEVEL == 4
#include <immintrin.h>
#endif

QX_LEVEL_BEGIN

// a * b + c.
inline double mulAdd(double a, double b, double c) {
#if QX_LEVEL == 4
    return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c)));
#else
    return a * b + c;
#endif
}

#if QX_LEVEL == 4
// a * b + c rounded once.
inline double fused(double a, double b, double c) {
    return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c)));
}
#endif

QX_LEVEL_END

#endif
