// Single-precision linear kernels: the 16-bit kernels, the 8-bit kernels of
// plans with float fractions, and the 2x2 mean of exact two-to-one 16-bit
// plans.
//
// One interpolation of a first value a and a second value b by a fraction f
// is d = b - a, p = d * f, a + p, each rounded to float in the current
// rounding mode. Levels 0 to 3 round every step; level 4 rounds a + d * f
// once (fused) in every border pixel, in every vector block of the passes
// and in the scalar ends of the three- and four-channel horizontal passes,
// so that the last n mod 4 positions of the one-channel horizontal pass and
// of the vertical pass are the only separately rounded ones there. Results
// are converted in the current rounding mode and saturated.
#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#if QX_LEVEL >= 1
#include <tmmintrin.h>
#endif
#if QX_LEVEL >= 2
#include <smmintrin.h>
#endif
#if QX_LEVEL == 4
#include <immintrin.h>
#endif

#include "address.h"
#include "lane_loads.h"
#include "level.h"
#include "platform.h"
#include "linear_kernels.h"

QX_LEVEL_BEGIN

namespace {

using linear::load16;
using linear::load32;

// ---- scalar steps ----------------------------------------------------------------

inline float lerpSeparate(float a, float b, float f) {
    const float d = b - a;
    const float p = d * f;
    return a + p;
}

// The interpolation of the border kernels and the fused places: one
// rounding of a + d * f at level 4.
inline float lerpFused(float a, float b, float f) {
#if QX_LEVEL == 4
    const float d = b - a;
    return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(d), _mm_set_ss(f), _mm_set_ss(a)));
#else
    return lerpSeparate(a, b, f);
#endif
}

// The values of one pixel of CH channels whose taps start at p. The fraction
// comes in as a value, read before any store (each float store to o could
// otherwise change it), and the channels are unrolled: a loop of CH steps
// per pixel costs a taken branch per sample.
template <typename T, int CH>
inline void pixelValues(const T* p, float f, float* o) {
#pragma GCC unroll 4
    for (int k = 0; k < CH; ++k) o[k] = lerpFused(p[k], p[k + CH], f);
}

inline int32_t toInt(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }

template <class T>
inline T toSample(float v) {
    const int32_t i = toInt(v);
    constexpr int32_t top = sizeof(T) == 1 ? 255 : 65535;
    return static_cast<T>(i < 0 ? 0 : (i > top ? top : i));
}

// ---- vector steps ----------------------------------------------------------------

inline __m128 lerp4(__m128 a, __m128 b, __m128 f) {
#if QX_LEVEL == 4
    return _mm_fmadd_ps(_mm_sub_ps(b, a), f, a);
#else
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), f));
#endif
}

#if QX_LEVEL == 4
inline __m256 lerp8(__m256 a, __m256 b, __m256 f) { return _mm256_fmadd_ps(_mm256_sub_ps(b, a), f, a); }
#endif

// Four pixels of three lanes each (lane 3 unused) as three full vectors.
inline void joinThree(__m128 x0, __m128 x1, __m128 x2, __m128 x3, __m128* o) {
    const __m128 t0 = _mm_shuffle_ps(x1, x0, _MM_SHUFFLE(2, 2, 0, 0));
    o[0] = _mm_shuffle_ps(x0, t0, _MM_SHUFFLE(0, 2, 1, 0));
    o[1] = _mm_shuffle_ps(x1, x2, _MM_SHUFFLE(1, 0, 2, 1));
    const __m128 t2 = _mm_shuffle_ps(x2, x3, _MM_SHUFFLE(0, 0, 2, 2));
    o[2] = _mm_shuffle_ps(t2, x3, _MM_SHUFFLE(2, 1, 2, 0));
}

// The two taps of a one-channel column as one 32-bit lane: low part the
// left tap, high part the right one.
template <class T>
inline uint32_t tapPair(const T* p) {
    return sizeof(T) == 1 ? load16(p) : load32(p);
}
template <class T>
inline __m128i leftOf(__m128i pairs) {
    return _mm_and_si128(pairs, _mm_set1_epi32(sizeof(T) == 1 ? 0xFF : 0xFFFF));
}
template <class T>
inline __m128i rightOf(__m128i pairs) {
    return _mm_srli_epi32(pairs, 8 * sizeof(T));
}

// The six samples of a three-channel tap pair as 16-bit lanes 0..5, lanes
// 6 and 7 zero; no byte outside the two taps is read. zero is the caller's,
// made once outside its loop (see lane_loads.h).
template <class T>
inline __m128i pixelPairWords(const T* p, __m128i zero) {
    if constexpr (sizeof(T) == 1) {
        const __m128i v = _mm_insert_epi16(loadLow32(p), static_cast<int>(load16(p + 4)), 2);
        return widenLowBytes(v, zero);
    } else {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), loadLow32(p + 4));
    }
}

// ---- horizontal passes ---------------------------------------------------------------

// The tap pairs of four one-channel columns, one per 32-bit lane, each
// moved into a register of its own and the four interleaved: built from
// scalars, the compiler may join the pairs in memory first and reload them
// as one vector, which stalls on every block. Four-byte pairs come in with
// loadLow32, not with a 32-bit integer load (see lane_loads.h).
template <class T>
inline __m128i tapPair4Lane(const T* p) {
    if constexpr (sizeof(T) == 1)
        return _mm_cvtsi32_si128(static_cast<int>(tapPair(p)));
    else
        return loadLow32(p);
}
template <class T>
inline __m128i tapPairs4(const T* s, const int32_t* xl) {
    auto pair = [&](int q) { return tapPair4Lane(elementAt(s, xl[q])); };
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(pair(0), pair(1)), _mm_unpacklo_epi32(pair(2), pair(3)));
}

template <class T>
inline void horizontalC1Block4(const T* s, const int32_t* xl, const float* fx, float* out) {
    const __m128i v = tapPairs4(s, xl);
    const __m128 a = _mm_cvtepi32_ps(leftOf<T>(v));
    const __m128 b = _mm_cvtepi32_ps(rightOf<T>(v));
    _mm_storeu_ps(out, lerp4(a, b, _mm_loadu_ps(fx)));
}

template <class T>
void horizontalC1(const T* s, uint32_t n, const int32_t* xl, const float* fx, float* out) {
    uint32_t j = 0;
#if QX_LEVEL == 4
    for (; j + 8 <= n; j += 8) {
        const __m256i v = _mm256_setr_epi32(
            static_cast<int>(tapPair(elementAt(s, xl[j]))), static_cast<int>(tapPair(elementAt(s, xl[j + 1]))),
            static_cast<int>(tapPair(elementAt(s, xl[j + 2]))), static_cast<int>(tapPair(elementAt(s, xl[j + 3]))),
            static_cast<int>(tapPair(elementAt(s, xl[j + 4]))), static_cast<int>(tapPair(elementAt(s, xl[j + 5]))),
            static_cast<int>(tapPair(elementAt(s, xl[j + 6]))), static_cast<int>(tapPair(elementAt(s, xl[j + 7]))));
        const __m256 a = _mm256_cvtepi32_ps(_mm256_and_si256(v, _mm256_set1_epi32(sizeof(T) == 1 ? 0xFF : 0xFFFF)));
        const __m256 b = _mm256_cvtepi32_ps(_mm256_srli_epi32(v, 8 * sizeof(T)));
        _mm256_storeu_ps(out + j, lerp8(a, b, _mm256_loadu_ps(fx + j)));
    }
#endif
#if QX_LEVEL >= 1
    for (; j + 4 <= n; j += 4) horizontalC1Block4(s, xl + j, fx + j, out + j);
#endif
    auto pixel = [&](uint32_t k) { out[k] = lerpSeparate(*elementAt(s, xl[k]), elementAt(s, xl[k])[1], fx[k]); };
#if QX_LEVEL == 0
    // Four pixels a pass: a loop of two was short enough to run slower from
    // the start of a cache line, where the library's loops begin.
    for (; j + 4 <= n; j += 4) {
        pixel(j);
        pixel(j + 1);
        pixel(j + 2);
        pixel(j + 3);
    }
#endif
    for (; j < n; ++j) pixel(j);
}

template <class T>
void horizontalC3(const T* s, uint32_t n, const int32_t* xl, const float* fx, float* out) {
    uint32_t j = 0;
#if QX_LEVEL >= 1
    const __m128i zero = opaqueZero();
    for (; j + 4 <= n; j += 4) {
        __m128 a[4], b[4];
        for (int q = 0; q < 4; ++q) {
            const __m128i words = pixelPairWords(elementAt(s, xl[j + q]), zero);
            a[q] = _mm_cvtepi32_ps(widenLowWords(words, zero));
            b[q] = _mm_cvtepi32_ps(widenLowWords(_mm_srli_si128(words, 6), zero));
        }
        __m128 av[3], bv[3];
        joinThree(a[0], a[1], a[2], a[3], av);
        joinThree(b[0], b[1], b[2], b[3], bv);
        const __m128 f = _mm_loadu_ps(fx + j);
        const __m128 f0 = _mm_shuffle_ps(f, f, _MM_SHUFFLE(1, 0, 0, 0));
        const __m128 f1 = _mm_shuffle_ps(f, f, _MM_SHUFFLE(2, 2, 1, 1));
        const __m128 f2 = _mm_shuffle_ps(f, f, _MM_SHUFFLE(3, 3, 3, 2));
        float* o = out + 3 * j;
        _mm_storeu_ps(o, lerp4(av[0], bv[0], f0));
        _mm_storeu_ps(o + 4, lerp4(av[1], bv[1], f1));
        _mm_storeu_ps(o + 8, lerp4(av[2], bv[2], f2));
    }
#endif
    for (; j < n; ++j) {
        pixelValues<T, 3>(elementAt(s, xl[j]), fx[j], out + 3 * j);
    }
}

// The four-channel pixel loops are not aligned at all (alignment 1), instead
// of starting on the library's 64-byte loop boundary: on it these resizes ran
// 1.05 to 1.25 times slower at levels 1 to 4 than unaligned, although the
// level-4 loop (59 bytes) then fits one 64-byte line; unaligned they take
// 0.83 to 0.93 of the time they took on the boundary.
QX_UNALIGNED_LOOPS_BEGIN
void horizontalC4(const uint8_t* s, uint32_t n, const int32_t* xl, const float* fx, float* out) {
    uint32_t j = 0;
#if QX_LEVEL >= 1
    const __m128i zero = opaqueZero();
    for (; j < n; ++j) {
        const __m128i words = widenLowBytes(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(elementAt(s, xl[j]))), zero);
        const __m128 a = _mm_cvtepi32_ps(widenLowWords(words, zero));
        const __m128 b = _mm_cvtepi32_ps(_mm_unpackhi_epi16(words, zero));
        _mm_storeu_ps(out + 4 * j, lerp4(a, b, _mm_set1_ps(fx[j])));
    }
#endif
    for (; j < n; ++j) {
        pixelValues<uint8_t, 4>(elementAt(s, xl[j]), fx[j], out + 4 * j);
    }
}
QX_UNALIGNED_LOOPS_END

// ---- vertical passes -----------------------------------------------------------------

inline __m128i convert4(const float* u, const float* l, __m128 f) {
    return _mm_cvtps_epi32(lerp4(_mm_loadu_ps(u), _mm_loadu_ps(l), f));
}

// Eight converted values as unsigned 16-bit samples, saturated.
inline __m128i packUnsigned16(__m128i lo, __m128i hi) {
#if QX_LEVEL >= 2
    return _mm_packus_epi32(lo, hi);
#else
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i p = _mm_packs_epi32(_mm_sub_epi32(lo, bias), _mm_sub_epi32(hi, bias));
    return _mm_xor_si128(p, _mm_set1_epi16(static_cast<short>(0x8000)));
#endif
}

void vertical8u(uint8_t* d, uint32_t n, float fy, const float* u, const float* l) {
    uint32_t t = 0;
    const __m128 f = _mm_set1_ps(fy);
#if QX_LEVEL == 4
    const __m256 f8 = _mm256_set1_ps(fy);
    auto convert8 = [&](uint32_t at) {
        return _mm256_cvtps_epi32(lerp8(_mm256_loadu_ps(u + at), _mm256_loadu_ps(l + at), f8));
    };
    for (; t + 32 <= n; t += 32) {
        const __m256i p01 = _mm256_packs_epi32(convert8(t), convert8(t + 8));
        const __m256i p23 = _mm256_packs_epi32(convert8(t + 16), convert8(t + 24));
        const __m256i bytes = _mm256_packus_epi16(p01, p23);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + t),
                            _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
    }
    for (; t + 8 <= n; t += 8) {
        const __m256i v = convert8(t);
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + t), _mm_packus_epi16(words, words));
    }
#else
    for (; t + 16 <= n; t += 16) {
        const __m128i w0 = _mm_packs_epi32(convert4(u + t, l + t, f), convert4(u + t + 4, l + t + 4, f));
        const __m128i w1 = _mm_packs_epi32(convert4(u + t + 8, l + t + 8, f), convert4(u + t + 12, l + t + 12, f));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + t), _mm_packus_epi16(w0, w1));
    }
#endif
    for (; t + 4 <= n; t += 4) {
        const __m128i v = convert4(u + t, l + t, f);
        const __m128i words = _mm_packs_epi32(v, v);
        const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        memcpy(d + t, &bytes, 4);
    }
    for (; t < n; ++t) d[t] = toSample<uint8_t>(lerpSeparate(u[t], l[t], fy));
}

void vertical16u(uint16_t* d, uint32_t n, float fy, const float* u, const float* l) {
    uint32_t t = 0;
    const __m128 f = _mm_set1_ps(fy);
#if QX_LEVEL == 4
    const __m256 f8 = _mm256_set1_ps(fy);
    auto convert8 = [&](uint32_t at) {
        return _mm256_cvtps_epi32(lerp8(_mm256_loadu_ps(u + at), _mm256_loadu_ps(l + at), f8));
    };
    for (; t + 16 <= n; t += 16) {
        const __m256i p = _mm256_packus_epi32(convert8(t), convert8(t + 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + t), _mm256_permute4x64_epi64(p, 0xD8));
    }
    for (; t + 8 <= n; t += 8) {
        const __m256i v = convert8(t);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + t),
                         _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
    }
#else
    auto store8 = [&](uint32_t at) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at),
                         packUnsigned16(convert4(u + at, l + at, f), convert4(u + at + 4, l + at + 4, f)));
    };
    // Sixteen elements a pass: a loop of eight is short enough to run slower
    // from the start of a cache line, where the library's loops begin.
    for (; t + 16 <= n; t += 16) {
        store8(t);
        store8(t + 8);
    }
    for (; t + 8 <= n; t += 8) store8(t);
#endif
    for (; t + 4 <= n; t += 4) {
        const __m128i v = convert4(u + t, l + t, f);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + t), packUnsigned16(v, v));
    }
    for (; t < n; ++t) d[t] = toSample<uint16_t>(lerpSeparate(u[t], l[t], fy));
}

template <class T>
inline void verticalPass(T* d, uint32_t n, float fy, const float* u, const float* l) {
    if constexpr (sizeof(T) == 1)
        vertical8u(d, n, fy, u, l);
    else
        vertical16u(d, n, fy, u, l);
}

// ---- kernels ---------------------------------------------------------------------------

template <class T>
struct FloatMath {
    using YW = float;
    using XW = float;
    static T horizontal(T a, T b, const float* fx, int32_t column) {
        return toSample<T>(lerpFused(a, b, fx[column]));
    }
    static T vertical(T a, T b, const float* fy, int32_t row) { return toSample<T>(lerpFused(a, b, fy[row])); }
};

template <int CH, class T>
void innerFloat(QX_LINEAR_INNER_ARGS(T, float, float, float)) {
    const uint32_t n = static_cast<uint32_t>(w);
    linear::innerWalk(
        src, dst, srcStride, dstStride, h, yList, store1, store2,
        [&](const T* row, float* out) {
            if constexpr (CH == 1)
                horizontalC1(row, n, xList, xWeights, out);
            else if constexpr (CH == 3)
                horizontalC3(row, n, xList, xWeights, out);
            else
                horizontalC4(row, n, xList, xWeights, out);
        },
        [&](T* d, int32_t i, const float* upper, const float* lower) {
            verticalPass(d, CH * n, yWeights[i], upper, lower);
        });
}

#if QX_LEVEL >= 1
// The rounded mean of four samples, ties to even: (s + 1 + ((s >> 2) & 1)) >> 2.
inline __m128i roundedQuarter(__m128i s) {
    const __m128i odd = _mm_and_si128(_mm_srli_epi32(s, 2), _mm_set1_epi32(1));
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(s, _mm_set1_epi32(1)), odd), 2);
}
inline uint16_t roundedQuarter(uint32_t s) { return static_cast<uint16_t>((s + 1 + ((s >> 2) & 1)) >> 2); }

// Sums of the adjacent sample pairs of eight samples of each row.
inline __m128i pairSums(const uint16_t* r0, const uint16_t* r1) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1));
    const __m128i low = _mm_set1_epi32(0xFFFF);
    return _mm_add_epi32(_mm_add_epi32(_mm_and_si128(a, low), _mm_srli_epi32(a, 16)),
                         _mm_add_epi32(_mm_and_si128(b, low), _mm_srli_epi32(b, 16)));
}
#endif

}  // namespace

// ---- entry points of the kernels ---------------------------------------------------------

void linearBorder16uC1(QX_LINEAR_BORDER_ARGS(uint16_t, float, float)) {
    linear::borderFrame<1, uint16_t, FloatMath<uint16_t>>(src, dst, srcStride, dstStride, origin, srcY0, srcW, srcH,
                                                          x, y, w, h, yList, xList, yWeights, xWeights, top,
                                                          bottom, left, right);
}
void linearBorder16uC3(QX_LINEAR_BORDER_ARGS(uint16_t, float, float)) {
    linear::borderFrame<3, uint16_t, FloatMath<uint16_t>>(src, dst, srcStride, dstStride, origin, srcY0, srcW, srcH,
                                                          x, y, w, h, yList, xList, yWeights, xWeights, top,
                                                          bottom, left, right);
}
void linearBorderFloat8uC1(QX_LINEAR_BORDER_ARGS(uint8_t, float, float)) {
    linear::borderFrame<1, uint8_t, FloatMath<uint8_t>>(src, dst, srcStride, dstStride, origin, srcY0, srcW, srcH,
                                                        x, y, w, h, yList, xList, yWeights, xWeights, top, bottom,
                                                        left, right);
}
void linearBorderFloat8uC3(QX_LINEAR_BORDER_ARGS(uint8_t, float, float)) {
    linear::borderFrame<3, uint8_t, FloatMath<uint8_t>>(src, dst, srcStride, dstStride, origin, srcY0, srcW, srcH,
                                                        x, y, w, h, yList, xList, yWeights, xWeights, top, bottom,
                                                        left, right);
}
void linearBorderFloat8uC4(QX_LINEAR_BORDER_ARGS(uint8_t, float, float)) {
    linear::borderFrame<4, uint8_t, FloatMath<uint8_t>>(src, dst, srcStride, dstStride, origin, srcY0, srcW, srcH,
                                                        x, y, w, h, yList, xList, yWeights, xWeights, top, bottom,
                                                        left, right);
}

void linearInner16uC1(QX_LINEAR_INNER_ARGS(uint16_t, float, float, float)) {
    innerFloat<1, uint16_t>(src, dst, srcStride, dstStride, w, h, yList, xList, yWeights, xWeights, store1, store2);
}
void linearInner16uC3(QX_LINEAR_INNER_ARGS(uint16_t, float, float, float)) {
    innerFloat<3, uint16_t>(src, dst, srcStride, dstStride, w, h, yList, xList, yWeights, xWeights, store1, store2);
}
void linearInnerFloat8uC1(QX_LINEAR_INNER_ARGS(uint8_t, float, float, float)) {
    innerFloat<1, uint8_t>(src, dst, srcStride, dstStride, w, h, yList, xList, yWeights, xWeights, store1, store2);
}
void linearInnerFloat8uC3(QX_LINEAR_INNER_ARGS(uint8_t, float, float, float)) {
    innerFloat<3, uint8_t>(src, dst, srcStride, dstStride, w, h, yList, xList, yWeights, xWeights, store1, store2);
}
void linearInnerFloat8uC4(QX_LINEAR_INNER_ARGS(uint8_t, float, float, float)) {
    innerFloat<4, uint8_t>(src, dst, srcStride, dstStride, w, h, yList, xList, yWeights, xWeights, store1, store2);
}

// The 2x2 mean exists from level 1 on; level 0 runs such plans through the
// general kernels.
#if QX_LEVEL >= 1
void linearHalve16uC1(const uint16_t* src, int32_t srcStep, uint32_t rowSamples, uint16_t* dst, int32_t dstStep,
                      int32_t h) {
    const uint32_t width = rowSamples / 2;
    for (int32_t i = 0; i < h; ++i) {
        const uint16_t* r0 = rowAt(src, srcStep, 2 * i);
        const uint16_t* r1 = rowAt(r0, srcStep, 1);
        uint16_t* d = rowAt(dst, dstStep, i);
        uint32_t x = 0;
        for (; x + 8 <= width; x += 8) {
            const __m128i lo = roundedQuarter(pairSums(r0 + 2 * x, r1 + 2 * x));
            const __m128i hi = roundedQuarter(pairSums(r0 + 2 * x + 8, r1 + 2 * x + 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), packUnsigned16(lo, hi));
        }
        for (; x < width; ++x)
            d[x] = roundedQuarter(static_cast<uint32_t>(r0[2 * x]) + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1]);
    }
}

void linearHalve16uC3(const uint16_t* src, int32_t srcStep, uint32_t rowSamples, uint16_t* dst, int32_t dstStep,
                      int32_t h) {
    const uint32_t width = rowSamples / 6;
    const __m128i zero = opaqueZero();
    for (int32_t i = 0; i < h; ++i) {
        const uint16_t* r0 = rowAt(src, srcStep, 2 * i);
        const uint16_t* r1 = rowAt(r0, srcStep, 1);
        uint16_t* d = rowAt(dst, dstStep, i);
        uint32_t x = 0;
        for (; x + 4 <= width; x += 4) {
            __m128 sums[4];
            for (int q = 0; q < 4; ++q) {
                const __m128i w0 = pixelPairWords(r0 + 6 * (x + q), zero);
                const __m128i w1 = pixelPairWords(r1 + 6 * (x + q), zero);
                const __m128i s = _mm_add_epi32(
                    _mm_add_epi32(widenLowWords(w0, zero), widenLowWords(_mm_srli_si128(w0, 6), zero)),
                    _mm_add_epi32(widenLowWords(w1, zero), widenLowWords(_mm_srli_si128(w1, 6), zero)));
                sums[q] = _mm_castsi128_ps(s);
            }
            __m128 joined[3];
            joinThree(sums[0], sums[1], sums[2], sums[3], joined);
            const __m128i m0 = roundedQuarter(_mm_castps_si128(joined[0]));
            const __m128i m1 = roundedQuarter(_mm_castps_si128(joined[1]));
            const __m128i m2 = roundedQuarter(_mm_castps_si128(joined[2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * x), packUnsigned16(m0, m1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 3 * x + 8), packUnsigned16(m2, m2));
        }
        for (; x < width; ++x)
            for (int k = 0; k < 3; ++k)
                d[3 * x + k] = roundedQuarter(static_cast<uint32_t>(r0[6 * x + k]) + r0[6 * x + 3 + k] +
                                              r1[6 * x + k] + r1[6 * x + 3 + k]);
    }
}
#endif

QX_LEVEL_END
