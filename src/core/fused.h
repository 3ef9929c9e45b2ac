// Multiply-adds of the level code: mulAdd rounds once at level 4, where
// the level's arithmetic fuses the product into the sum, and twice
// elsewhere; fma, at level 4 only, is the fused form itself. Level code only.
#ifndef QX_CORE_FUSED_H
#define QX_CORE_FUSED_H

#include <emmintrin.h>

#include "level.h"

#if QX_LEVEL == 4
#include <immintrin.h>
#endif

QX_LEVEL_BEGIN

#if QX_LEVEL == 4
// a * b + c rounded once.
inline double fma(double a, double b, double c) {
    return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c)));
}
#endif

// a * b + c: one rounding at level 4, two elsewhere.
inline double mulAdd(double a, double b, double c) {
#if QX_LEVEL == 4
    return fma(a, b, c);
#else
    return a * b + c;
#endif
}

QX_LEVEL_END

#endif
