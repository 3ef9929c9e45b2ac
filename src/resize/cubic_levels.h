// Scalar arithmetic of the cubic resize kernels: the single-precision
// products and sums in the orders the levels use, the fused form of level 4,
// and the conversion of a sum to a sample. Level code only: everything lives
// in the namespace of the level being compiled.
#ifndef QX_RESIZE_CUBIC_LEVELS_H
#define QX_RESIZE_CUBIC_LEVELS_H

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if QX_LEVEL == 4
#include <immintrin.h>
#endif

#include "level.h"

QX_LEVEL_BEGIN

#if QX_LEVEL == 4
// a * b + c rounded once.
inline float fusedMulAdd(float a, float b, float c) {
    return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(a), _mm_set_ss(b), _mm_set_ss(c)));
}
#endif

// Entry i of an index list. The lists live in the caller's work buffer from
// its very first byte, which need not be a multiple of 4.
inline int32_t entryAt(const int32_t* list, ptrdiff_t i) {
    int32_t v;
    memcpy(&v, reinterpret_cast<const uint8_t*>(list) + 4 * i, 4);
    return v;
}
inline void setEntry(int32_t* list, ptrdiff_t i, int32_t v) { memcpy(reinterpret_cast<uint8_t*>(list) + 4 * i, &v, 4); }

// The integer nearest to v in the current rounding mode; not a number and
// values outside the 32-bit range give the integer minimum.
inline int32_t roundToInt(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }

inline uint8_t clampTo8u(int32_t n) { return static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n); }
inline uint16_t clampTo16u(int32_t n) { return static_cast<uint16_t>(n < 0 ? 0 : n > 65535 ? 65535 : n); }
// The clamp of a bias by 32768, signed 16-bit saturation and the bias back:
// the plain clamp for every n from -2147450880 up; smaller n give 65535.
inline uint16_t clampTo16uBiased(int32_t n) {
    const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(n) - 32768u);
    const int32_t s = t < -32768 ? -32768 : t > 32767 ? 32767 : t;
    return static_cast<uint16_t>(s + 32768);
}

// Four-tap sums of the products p[0..3] (of taps t and weights w).
inline float sumLeftToRight(const float* p) { return ((p[0] + p[1]) + p[2]) + p[3]; }
inline float sumPairs(const float* p) { return (p[0] + p[1]) + (p[2] + p[3]); }
inline float sumEvenOdd(const float* p) { return (p[0] + p[2]) + (p[1] + p[3]); }
inline float sumMiddleOuter(const float* p) { return (p[1] + p[2]) + (p[0] + p[3]); }
inline float sumOuterFirst(const float* p) { return ((p[0] + p[3]) + p[1]) + p[2]; }

QX_LEVEL_END

#endif
