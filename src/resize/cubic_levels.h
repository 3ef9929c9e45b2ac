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

#if QX_LEVEL >= 1
#include <tmmintrin.h>
#endif
#if QX_LEVEL >= 2
#include <smmintrin.h>
#endif
#if QX_LEVEL >= 3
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

// Loads that read exactly the bytes asked for, at any address.
inline uint32_t load4Bytes(const void* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline uint32_t load2Bytes(const void* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
inline __m128i load8Bytes(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }

// Bytes 0..3 of v as four floats.
inline __m128 widenBytes(__m128i v) {
#if QX_LEVEL >= 2
    return _mm_cvtepi32_ps(_mm_cvtepu8_epi32(v));
#elif QX_LEVEL == 1
    const __m128i spread = _mm_setr_epi8(0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3, -1, -1, -1);
    return _mm_cvtepi32_ps(_mm_shuffle_epi8(v, spread));
#else
    const __m128i z = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(v, z), z));
#endif
}
// 16-bit lanes 0..3 of v as four floats.
inline __m128 widenWords(__m128i v) {
#if QX_LEVEL >= 2
    return _mm_cvtepi32_ps(_mm_cvtepu16_epi32(v));
#else
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
#endif
}

// The integer nearest to v in the current rounding mode; not a number and
// values outside the 32-bit range give the integer minimum.
inline int32_t roundToInt(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }

// A sum brought below top + 1 before its conversion, so that a sum beyond
// the 32-bit range (huge B or C) saturates as its value says instead of
// converting to the integer minimum. The minimum returns its second operand,
// the sum, where that is not a number, which then converts to the integer
// minimum like a sum below the range: every clamp after the conversion
// gives 0 for both (level 1's biased 16-bit vectors take clampSumBoth).
// Sums inside the range convert and clamp as without it.
inline __m128 clampSum(__m128 v, float top) { return _mm_min_ps(_mm_set1_ps(top), v); }
inline float clampSum(float v, float top) { return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(top), _mm_set_ss(v))); }
#if QX_LEVEL >= 3
inline __m256 clampSum(__m256 v, float top) { return _mm256_min_ps(_mm256_set1_ps(top), v); }
#endif
// The sum brought into 0 .. top, not a number giving 0 (the maximum returns
// its second operand, 0, for it).
inline __m128 clampSumBoth(__m128 v, float top) { return _mm_max_ps(clampSum(v, top), _mm_setzero_ps()); }
constexpr float top8u = 255.0f;
constexpr float top16u = 65535.0f;


inline uint8_t clampTo8u(int32_t n) { return static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n); }
inline uint16_t clampTo16u(int32_t n) { return static_cast<uint16_t>(n < 0 ? 0 : n > 65535 ? 65535 : n); }
// Four-tap sums of the products p[0..3] (of taps t and weights w).
inline float sumLeftToRight(const float* p) { return ((p[0] + p[1]) + p[2]) + p[3]; }
inline float sumPairs(const float* p) { return (p[0] + p[1]) + (p[2] + p[3]); }
inline float sumEvenOdd(const float* p) { return (p[0] + p[2]) + (p[1] + p[3]); }
inline float sumMiddleOuter(const float* p) { return (p[1] + p[2]) + (p[0] + p[3]); }

QX_LEVEL_END

#endif
