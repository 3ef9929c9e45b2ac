// Inline helpers of the lookup-table level code: tags, the checks the
// builders share, and the table fills (runs of one value, identity runs, the
// linear line and the cubic polynomial). Level code only: everything here
// lives in the namespace of the level being compiled.
//
// Differences of levels and values are formed exactly in 64 bits before they
// become doubles, so neighbours more than 2^31 apart still give the line or
// cubic through their points.
#ifndef QX_LUT_LUT_LEVELS_H
#define QX_LUT_LUT_LEVELS_H

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#if QX_LEVEL >= 2
#include <smmintrin.h>
#endif
#if QX_LEVEL >= 3
#include <immintrin.h>
#endif

#include "fused.h"
#include "level.h"
#include "lut_plan.h"
#include "qxImageProcessing.h"

QX_LEVEL_BEGIN

// ---- tags and plan header ------------------------------------------------------

// Mode index 0 step, 1 linear, 2 cubic; -1 for any other mode.
inline int32_t lutModeIndex(int32_t mode) {
    return mode == lutModeStep ? 0 : mode == lutModeLinear ? 1 : mode == lutModeCubic ? 2 : -1;
}
// Layout index C1 0, C3 1, C4 2, AC4 3.
inline int32_t lutLayoutIndex(int32_t layout) {
    return layout == layoutC1 ? 0 : layout == layoutC3 ? 1 : layout == layoutC4 ? 2 : 3;
}
// Channels with a table: 1, 3, 4 or 3; 0 for any other layout.
inline int32_t lutUsedChannels(int32_t layout) {
    return layout == layoutC1 ? 1 : layout == layoutC3 || layout == layoutAC4 ? 3 : layout == layoutC4 ? 4 : 0;
}
inline int32_t lutTag(int32_t modeIndex, bool wide, int32_t layout) {
    return lutTagBase + 0x10 * modeIndex + (wide ? 4 : 0) + lutLayoutIndex(layout);
}

// Header fields, read and written byte-safely: a plan may begin at any
// address, odd ones included.
template <class T>
inline T planField(const LutPlan* plan, size_t offset) {
    T v;
    memcpy(&v, reinterpret_cast<const uint8_t*>(plan) + offset, sizeof(T));
    return v;
}
template <class T>
inline void setPlanField(LutPlan* plan, size_t offset, T v) {
    memcpy(reinterpret_cast<uint8_t*>(plan) + offset, &v, sizeof(T));
}
inline int32_t planTag(const LutPlan* p) { return planField<int32_t>(p, offsetof(LutPlan, tag)); }
inline void setPlanTag(LutPlan* p, int32_t tag) { setPlanField(p, offsetof(LutPlan, tag), tag); }
inline uint8_t* planTables(const LutPlan* p) { return planField<uint8_t*>(p, offsetof(LutPlan, tables)); }
inline void setPlanTables(LutPlan* p, uint8_t* t) { setPlanField(p, offsetof(LutPlan, tables), t); }
inline int32_t* planSavedValues(const LutPlan* p, int32_t j) {
    return planField<int32_t*>(p, offsetof(LutPlan, savedValues) + sizeof(int32_t*) * static_cast<size_t>(j));
}
inline int32_t* planSavedLevels(const LutPlan* p, int32_t j) {
    return planField<int32_t*>(p, offsetof(LutPlan, savedLevels) + sizeof(int32_t*) * static_cast<size_t>(j));
}
inline int32_t planSavedCount(const LutPlan* p, int32_t j) {
    return planField<int32_t>(p, offsetof(LutPlan, savedCounts) + 4 * static_cast<size_t>(j));
}
inline void setPlanSavedCount(LutPlan* p, int32_t j, int32_t count) {
    setPlanField(p, offsetof(LutPlan, savedCounts) + 4 * static_cast<size_t>(j), count);
}

// The first 64-byte aligned address at or after plan + 120.
inline uint8_t* lutRegionStart(LutPlan* plan) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(plan) + lutHeaderBytes;
    return reinterpret_cast<uint8_t*>((a + 63u) & ~uintptr_t(63));
}

// Writes a build makes before its last check. A failed build must leave
// either the earlier plan exactly as it was, tag included, or a plan every
// lookup refuses: so each such write compares first, and only a write that
// changes the plan marks it unbuilt (the tag is written again only on
// success). A write of what the plan already holds changes nothing.
inline void lutMarkUnbuilt(LutPlan* plan) { setPlanTag(plan, lutTagUnbuilt); }

template <class T>
inline void storeEarlyField(LutPlan* plan, size_t offset, T v) {
    if (planField<T>(plan, offset) == v) return;
    lutMarkUnbuilt(plan);
    setPlanField(plan, offset, v);
}
inline void storeEarlyBytes(LutPlan* plan, void* dst, const void* src, size_t bytes) {
    if (memcmp(dst, src, bytes) == 0) return;
    lutMarkUnbuilt(plan);
    memcpy(dst, src, bytes);
}
inline void storeEarlySaved(LutPlan* p, int32_t j, int32_t* values, int32_t* levels, int32_t count) {
    storeEarlyField(p, offsetof(LutPlan, savedValues) + sizeof(int32_t*) * static_cast<size_t>(j), values);
    storeEarlyField(p, offsetof(LutPlan, savedLevels) + sizeof(int32_t*) * static_cast<size_t>(j), levels);
    storeEarlyField(p, offsetof(LutPlan, savedCounts) + 4 * static_cast<size_t>(j), count);
}

// The first write of every build: the tables pointer, the region start.
// On a plan built before at the same address it is usually the pointer the
// plan holds already.
inline uint8_t* lutStoreRegionStart(LutPlan* plan) {
    uint8_t* start = lutRegionStart(plan);
    storeEarlyField(plan, offsetof(LutPlan, tables), start);
    return start;
}

inline int32_t clampInt(int64_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : static_cast<int32_t>(v);
}

// The checks of the linear and cubic builders and of the 8-bit step build,
// in their order: size, the four pointers, then (after the tables pointer
// is stored) the layout, every used values pointer, every used levels
// pointer, every used count. On success *channels is the used channel count.
inline ResultCode lutCheckBuild(ChannelLayout layout, RegionSize size, const int32_t* const* pValues,
                                const int32_t* const* pLevels, const int32_t* pLevelCounts, LutPlan* pPlan,
                                int32_t* channels) {
    if (size.width <= 0 || size.height <= 0) return resultBadSize;
    if (pValues == nullptr || pLevels == nullptr || pLevelCounts == nullptr || pPlan == nullptr)
        return resultNullPointer;
    lutStoreRegionStart(pPlan);
    const int32_t m = lutUsedChannels(layout);
    if (m == 0) return resultBadLayout;
    for (int32_t j = 0; j < m; ++j)
        if (pValues[j] == nullptr) return resultNullPointer;
    for (int32_t j = 0; j < m; ++j)
        if (pLevels[j] == nullptr) return resultNullPointer;
    for (int32_t j = 0; j < m; ++j)
        if (pLevelCounts[j] < 2) return resultTooFewLevels;
    *channels = m;
    return resultOk;
}

// ---- runs of one value and identity runs -------------------------------------------

// Levels 0 to 3 store 16 bytes at a time (levels 0 and 1 aligned, 2 and 3
// unaligned), level 4 32 bytes; the first vector store is aligned at every
// level, the bytes before it and after the last one are stored singly.
constexpr int32_t lutVectorBytes = QX_LEVEL == 4 ? 32 : 16;

#if QX_LEVEL == 4
using LutVector = __m256i;
inline void lutStore(void* p, LutVector v) { _mm256_store_si256(static_cast<__m256i*>(p), v); }
inline LutVector lutLoad(const void* p) { return _mm256_load_si256(static_cast<const __m256i*>(p)); }
inline LutVector lutAdd(LutVector a, LutVector b, int sampleBytes) {
    return sampleBytes == 1 ? _mm256_add_epi8(a, b) : _mm256_add_epi16(a, b);
}
#else
using LutVector = __m128i;
inline void lutStore(void* p, LutVector v) {
#if QX_LEVEL <= 1
    _mm_store_si128(static_cast<__m128i*>(p), v);
#else
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
#endif
}
inline LutVector lutLoad(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
inline LutVector lutAdd(LutVector a, LutVector b, int sampleBytes) {
    return sampleBytes == 1 ? _mm_add_epi8(a, b) : _mm_add_epi16(a, b);
}
#endif

// Entries before the first vector-aligned one, or hi when the run is too
// short for one vector store.
template <class T>
inline int32_t lutVectorStart(const T* t, int32_t lo, int32_t hi) {
    constexpr int32_t per = lutVectorBytes / static_cast<int32_t>(sizeof(T));
    if (hi - lo < per) return hi;
    const uintptr_t mis = reinterpret_cast<uintptr_t>(t + lo) & (lutVectorBytes - 1);
    if (mis % sizeof(T) != 0) return hi;  // entries off their natural alignment: singly
    const int32_t head = mis == 0 ? 0 : static_cast<int32_t>((lutVectorBytes - mis) / sizeof(T));
    return lo + head;
}

// t[x] = v for lo <= x < hi.
template <class T>
inline void fillValueRun(T* t, int32_t lo, int32_t hi, T v) {
    constexpr int32_t per = lutVectorBytes / static_cast<int32_t>(sizeof(T));
    int32_t x = lo;
    const int32_t start = lutVectorStart(t, lo, hi);
    for (; x < start; ++x) t[x] = v;
    if (x + per <= hi) {
        alignas(32) T pattern[per];
        for (int32_t i = 0; i < per; ++i) pattern[i] = v;
        const LutVector vv = lutLoad(pattern);
        for (; x + per <= hi; x += per) lutStore(t + x, vv);
    }
    for (; x < hi; ++x) t[x] = v;
}

// t[x] = x for lo <= x < hi: the identity vector advances by one vector's
// entry count after every store.
template <class T>
inline void fillIdentityRun(T* t, int32_t lo, int32_t hi) {
    constexpr int32_t per = lutVectorBytes / static_cast<int32_t>(sizeof(T));
    int32_t x = lo;
    const int32_t start = lutVectorStart(t, lo, hi);
    for (; x < start; ++x) t[x] = static_cast<T>(x);
    if (x + per <= hi) {
        alignas(32) T pattern[per];
        alignas(32) T stride[per];
        for (int32_t i = 0; i < per; ++i) {
            pattern[i] = static_cast<T>(x + i);
            stride[i] = static_cast<T>(per);
        }
        LutVector vv = lutLoad(pattern);
        const LutVector step = lutLoad(stride);
        for (; x + per <= hi; x += per) {
            lutStore(t + x, vv);
            vv = lutAdd(vv, step, sizeof(T));
        }
    }
    for (; x < hi; ++x) t[x] = static_cast<T>(x);
}

// The identity below the first level, [0, prefixEnd), and from the last
// level on, [suffixStart, Max + 1), shared by every mode. Max is the largest
// entry (255 or 65535).
template <int32_t Max>
inline int32_t prefixEnd(int32_t firstLevel) {
    return firstLevel <= 0 ? 0 : firstLevel < Max + 1 ? firstLevel : Max + 1;
}
template <int32_t Max>
inline int32_t suffixStart(int32_t lastLevel) {
    return lastLevel > Max ? Max + 1 : lastLevel > 0 ? lastLevel : 0;
}
template <class T, int32_t Max>
inline void fillPrefix(T* t, int32_t firstLevel) {
    const int32_t end = prefixEnd<Max>(firstLevel);
    if (end > 0) fillIdentityRun(t, 0, end);
}
template <class T, int32_t Max>
inline void fillSuffix(T* t, int32_t lastLevel) {
    const int32_t start = suffixStart<Max>(lastLevel);
    if (start <= Max) fillIdentityRun(t, start, Max + 1);
}

// ---- step tables ---------------------------------------------------------------------

// Interval k of a step table: every input in [lo, hi) takes v (both ends
// clamped to the table; empty when lo >= hi, descending intervals too).
template <class T, int32_t Max>
struct StepRun {
    int32_t lo, hi;
    T v;
};
template <class T, int32_t Max>
inline StepRun<T, Max> stepRun(const int32_t* V, const int32_t* L, int32_t k) {
    return {clampInt(L[k], 0, Max + 1), clampInt(L[k + 1], 0, Max + 1), static_cast<T>(clampInt(V[k], 0, Max))};
}

// The prefix, the intervals in order, and the identity from the last level
// on, written last; a later run replaces an earlier one.
template <class T, int32_t Max>
inline void stepFill(const int32_t* V, const int32_t* L, int32_t n, T* t) {
    fillPrefix<T, Max>(t, L[0]);
    for (int32_t k = 0; k + 1 < n; ++k) {
        const StepRun<T, Max> r = stepRun<T, Max>(V, L, k);
        if (r.lo < r.hi) fillValueRun(t, r.lo, r.hi, r.v);
    }
    fillSuffix<T, Max>(t, L[n - 1]);
}

// Whether stepFill would change any entry of t, without writing: every
// entry is compared with what its last writer gives it, the runs taken from
// the last (the suffix, the intervals backwards, the prefix) and a bitmap
// marking the entries already decided. Every entry has a writer.
template <class T, int32_t Max>
inline bool stepFillChanges(const int32_t* V, const int32_t* L, int32_t n, const T* t) {
    uint32_t decided[(Max + 1) / 32] = {};
    bool changed = false;
    auto compare = [&](int32_t lo, int32_t hi, bool identity, T v) {
        for (int32_t x = lo; x < hi && !changed; ++x) {
            const uint32_t bit = 1u << (x & 31);
            if (decided[x >> 5] & bit) continue;
            decided[x >> 5] |= bit;
            changed = t[x] != (identity ? static_cast<T>(x) : v);
        }
    };
    compare(suffixStart<Max>(L[n - 1]), Max + 1, true, 0);
    for (int32_t k = n - 2; k >= 0 && !changed; --k) {
        const StepRun<T, Max> r = stepRun<T, Max>(V, L, k);
        compare(r.lo, r.hi, false, r.v);
    }
    compare(0, prefixEnd<Max>(L[0]), true, 0);
    return changed;
}

// ---- floating-point helpers ------------------------------------------------------------

// Truncation toward zero to int32; a result that does not fit gives the
// most negative integer (the processor's conversion).
inline int32_t truncate32(double r) { return _mm_cvttsd_si32(_mm_set_sd(r)); }

// Exact difference of two 32-bit integers as a double.
inline double exactDifference(int32_t a, int32_t b) {
    return static_cast<double>(static_cast<int64_t>(a) - static_cast<int64_t>(b));
}

// ---- linear tables ----------------------------------------------------------------

// One entry of the line: x u + P (one rounding at level 4, two elsewhere),
// truncated to int32, then clamped.
template <int32_t Max>
inline int32_t lineEntry(int32_t x, double u, double P) {
#if QX_LEVEL == 4
    const double r = fma(static_cast<double>(x), u, P);
#else
    const double r = static_cast<double>(x) * u + P;
#endif
    return clampInt(truncate32(r), 0, Max);
}

#if QX_LEVEL != 1
// The truncated values of the line at x .. x + 7, as two vectors of four.
inline void lineGroup8(int32_t x, double u, double P, __m128i* lo4, __m128i* hi4) {
#if QX_LEVEL >= 3
    const __m256d uu = _mm256_set1_pd(u), pp = _mm256_set1_pd(P);
    const __m256d x0 = _mm256_set_pd(x + 3, x + 2, x + 1, x);
    const __m256d x1 = _mm256_add_pd(x0, _mm256_set1_pd(4.0));
#if QX_LEVEL == 4
    *lo4 = _mm256_cvttpd_epi32(_mm256_fmadd_pd(x0, uu, pp));
    *hi4 = _mm256_cvttpd_epi32(_mm256_fmadd_pd(x1, uu, pp));
#else
    *lo4 = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(x0, uu), pp));
    *hi4 = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(x1, uu), pp));
#endif
#else
    const __m128d uu = _mm_set1_pd(u), pp = _mm_set1_pd(P), two = _mm_set1_pd(2.0);
    __m128d xs = _mm_set_pd(x + 1, x);
    __m128i q[4];
    for (int i = 0; i < 4; ++i) {
        q[i] = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(xs, uu), pp));
        xs = _mm_add_pd(xs, two);
    }
    *lo4 = _mm_unpacklo_epi64(q[0], q[1]);
    *hi4 = _mm_unpacklo_epi64(q[2], q[3]);
#endif
}

// Eight int32 to eight entries 0 .. 65535 (negative, and the most negative
// integer of an overflowed conversion, give 0).
inline __m128i packClamp16(__m128i a, __m128i b) {
#if QX_LEVEL >= 2
    return _mm_packus_epi32(a, b);
#else
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi32(65535), bias = _mm_set1_epi32(32768);
    a = _mm_and_si128(a, _mm_cmpgt_epi32(a, zero));
    b = _mm_and_si128(b, _mm_cmpgt_epi32(b, zero));
    const __m128i ga = _mm_cmpgt_epi32(a, top), gb = _mm_cmpgt_epi32(b, top);
    a = _mm_or_si128(_mm_andnot_si128(ga, a), _mm_and_si128(ga, top));
    b = _mm_or_si128(_mm_andnot_si128(gb, b), _mm_and_si128(gb, top));
    const __m128i p = _mm_packs_epi32(_mm_sub_epi32(a, bias), _mm_sub_epi32(b, bias));
    return _mm_xor_si128(p, _mm_set1_epi16(static_cast<short>(0x8000)));
#endif
}
#endif

// Entries lo .. hi - 1 of the line x u + P. Level 1 computes them one by
// one; the other levels eight (16-bit) or sixteen (8-bit) per vector step
// from the first aligned entry, which gives the same entries.
template <class T, int32_t Max>
inline void lineRun(T* t, int32_t lo, int32_t hi, double u, double P) {
    int32_t x = lo;
#if QX_LEVEL != 1
    constexpr int32_t per = sizeof(T) == 1 ? 16 : 8;
    int32_t start = hi - lo >= per ? lutVectorStart(t, lo, hi) : hi;
#if QX_LEVEL == 4
    if (sizeof(T) == 1 || hi - lo < 425) start = hi - lo >= per ? lo : hi;  // unaligned stores from the start
#endif
    for (; x < start; ++x) t[x] = static_cast<T>(lineEntry<Max>(x, u, P));
    for (; x + per <= hi; x += per) {
        __m128i a, b;
        lineGroup8(x, u, P, &a, &b);
        if (sizeof(T) == 2) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t + x), packClamp16(a, b));
        } else {
            __m128i c, d;
            lineGroup8(x + 8, u, P, &c, &d);
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t + x), bytes);
        }
    }
#endif
    for (; x < hi; ++x) t[x] = static_cast<T>(lineEntry<Max>(x, u, P));
}

// The walk the linear and cubic tables share: identity prefix; the
// intervals in order, descending and empty ones skipped, the start clamped
// to Max and the end to Max + 1, a one-entry interval taking V[k] itself
// (clamped) and any other nonempty one filled by fill(k, lo, hi); identity
// suffix, written last.
template <class T, int32_t Max, class Fill>
inline void intervalFill(const int32_t* V, const int32_t* L, int32_t n, T* t, Fill fill) {
    fillPrefix<T, Max>(t, L[0]);
    for (int32_t k = 0; k + 1 < n; ++k) {
        if (L[k + 1] <= L[k]) continue;
        const int32_t lo = clampInt(L[k], 0, Max);
        const int32_t hi = clampInt(L[k + 1], 0, Max + 1);
        if (hi - lo == 1) {
            t[lo] = static_cast<T>(clampInt(V[k], 0, Max));
            continue;
        }
        if (lo >= hi) continue;
        fill(k, lo, hi);
    }
    fillSuffix<T, Max>(t, L[n - 1]);
}

// A linear table: between L[k] and L[k + 1] the line through their points.
template <class T, int32_t Max>
inline void linearFill(const int32_t* V, const int32_t* L, int32_t n, T* t) {
    intervalFill<T, Max>(V, L, n, t, [&](int32_t k, int32_t lo, int32_t hi) {
        const double u = exactDifference(V[k + 1], V[k]) / exactDifference(L[k + 1], L[k]);
#if QX_LEVEL == 4
        const double P = fma(-static_cast<double>(L[k]), u, static_cast<double>(V[k]) + 0.5);
#else
        const double P = (static_cast<double>(V[k]) + 0.5) - static_cast<double>(L[k]) * u;
#endif
        lineRun<T, Max>(t, lo, hi, u, P);
    });
}

// ---- cubic tables -----------------------------------------------------------------

// The cubic c1 X + c2 X^2 + c3 X^3 through the window's other three points
// (a, ya), (b, yb), (d, yd), offsets from the window's second point, by
// Cramer's rule; det is the system's determinant (0 for repeated levels).
struct CubicFit {
    double c1, c2, c3, det;
};

inline CubicFit cubicFit(double a, double b, double d, double ya, double yb, double yd) {
    CubicFit f;
    const double a2 = a * a, b2 = b * b, d2 = d * d;
#if QX_LEVEL == 4
    const double a3 = a * a2, b3 = b * b2, d3 = d * d2;
    const double P = -(fma(a2, b, -a3) * b2);
    const double Q = -(fma(d2, a, -d3) * a2);
    const double R = fma(d2, b, -d3) * b2;
    f.det = fma(P, d, fma(b, Q, a * R));
    const double inv = 1.0 / f.det;
    f.c1 = fma(inv, fma(ya, R, P * yd), (yb * inv) * Q);
    f.c2 = fma(yb, fma(a3, d, -(a * d3)), fma(fma(-a3, b, a * b3), yd, fma(-b3, d, b * d3) * ya)) * inv;
    f.c3 = fma(fma(a2, b, -(a * b2)), yd, fma(fma(-a2, d, a * d2), yb, fma(b2, d, -(b * d2)) * ya)) * inv;
#else
    const double a3 = a2 * a, b3 = b2 * b, d3 = d2 * d;
    const double P = b2 * a3 - a2 * b3;
    const double Q = a2 * d3 - d2 * a3;
    const double R = d2 * b3 - b2 * d3;
    f.det = P * d + (Q * b + R * a);
    const double inv = 1.0 / f.det;
    f.c1 = (P * yd + (Q * yb + R * ya)) * inv;
    f.c2 = ((a3 * d - a * d3) * yb + ((b3 * a - a3 * b) * yd + (b * d3 - d * b3) * ya)) * inv;
    f.c3 = ((a2 * b - b2 * a) * yd + ((d2 * a - a2 * d) * yb + (b2 * d - d2 * b) * ya)) * inv;
#endif
    return f;
}

// A double to an entry: below 0 or not a number 0, above Max Max, else
// truncated.
template <int32_t Max>
inline int32_t cubicEntry(double y) {
    if (!(y >= 0.0)) return 0;
    if (y > static_cast<double>(Max)) return Max;
    return static_cast<int32_t>(y);
}

// The reference form (c3 X^2 + c1) X + (c2 X^2 + M); at level 4 the fused
// form ((c3 X + c2) X + c1) X + M with one rounding per step.
inline double cubicSingle(const CubicFit& f, double M, double X) {
#if QX_LEVEL == 4
    return fma(fma(fma(f.c3, X, f.c2), X, f.c1), X, M);
#else
    const double X2 = X * X;
    return (f.c3 * X2 + f.c1) * X + (f.c2 * X2 + M);
#endif
}

// Entries lo .. hi - 1 of a window's cubic, X = x - origin. Group is the
// number of entries the level evaluates per vector in the grouped form
// ((c1 X + M) + (c3 X) X^2) + c2 X^2 (2 or 4), counted from lo; the rest,
// and every entry when Group is 1, take the reference form. Level 4 takes
// the fused form throughout, four entries per vector.
template <class T, int32_t Max, int32_t Group>
inline void cubicRun(T* t, int32_t lo, int32_t hi, int32_t origin, const CubicFit& f, double M) {
    int32_t x = lo;
    const double X0 = exactDifference(lo, origin);
#if QX_LEVEL == 4
    {
        const __m256d c1 = _mm256_set1_pd(f.c1), c2 = _mm256_set1_pd(f.c2), c3 = _mm256_set1_pd(f.c3);
        const __m256d mm = _mm256_set1_pd(M), zero = _mm256_setzero_pd(), top = _mm256_set1_pd(Max);
        __m256d X = _mm256_add_pd(_mm256_set1_pd(X0), _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
        const __m256d four = _mm256_set1_pd(4.0);
        for (; x + 4 <= hi; x += 4) {
            __m256d y = _mm256_fmadd_pd(_mm256_fmadd_pd(_mm256_fmadd_pd(c3, X, c2), X, c1), X, mm);
            y = _mm256_min_pd(_mm256_max_pd(y, zero), top);
            alignas(16) int32_t e[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(e), _mm256_cvttpd_epi32(y));
            for (int i = 0; i < 4; ++i) t[x + i] = static_cast<T>(e[i]);
            X = _mm256_add_pd(X, four);
        }
    }
#elif QX_LEVEL == 3
    if (Group == 4) {
        const __m256d c1 = _mm256_set1_pd(f.c1), c2 = _mm256_set1_pd(f.c2), c3 = _mm256_set1_pd(f.c3);
        const __m256d mm = _mm256_set1_pd(M), zero = _mm256_setzero_pd(), top = _mm256_set1_pd(Max);
        __m256d X = _mm256_add_pd(_mm256_set1_pd(X0), _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
        const __m256d four = _mm256_set1_pd(4.0);
        for (; x + 4 <= hi; x += 4) {
            const __m256d X2 = _mm256_mul_pd(X, X);
            __m256d y = _mm256_add_pd(_mm256_mul_pd(c1, X), mm);
            y = _mm256_add_pd(y, _mm256_mul_pd(_mm256_mul_pd(c3, X), X2));
            y = _mm256_add_pd(y, _mm256_mul_pd(c2, X2));
            y = _mm256_min_pd(_mm256_max_pd(y, zero), top);
            alignas(16) int32_t e[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(e), _mm256_cvttpd_epi32(y));
            for (int i = 0; i < 4; ++i) t[x + i] = static_cast<T>(e[i]);
            X = _mm256_add_pd(X, four);
        }
    }
#endif
#if QX_LEVEL != 4
    if (Group == 2) {
        const __m128d c1 = _mm_set1_pd(f.c1), c2 = _mm_set1_pd(f.c2), c3 = _mm_set1_pd(f.c3);
        const __m128d mm = _mm_set1_pd(M), zero = _mm_setzero_pd(), top = _mm_set1_pd(Max);
        __m128d X = _mm_add_pd(_mm_set1_pd(X0), _mm_set_pd(1.0, 0.0));
        const __m128d two = _mm_set1_pd(2.0);
        for (; x + 2 <= hi; x += 2) {
            const __m128d X2 = _mm_mul_pd(X, X);
            __m128d y = _mm_add_pd(_mm_mul_pd(c1, X), mm);
            y = _mm_add_pd(y, _mm_mul_pd(_mm_mul_pd(c3, X), X2));
            y = _mm_add_pd(y, _mm_mul_pd(c2, X2));
            y = _mm_min_pd(_mm_max_pd(y, zero), top);
            const __m128i e = _mm_cvttpd_epi32(y);
            t[x] = static_cast<T>(_mm_cvtsi128_si32(e));
            t[x + 1] = static_cast<T>(_mm_cvtsi128_si32(_mm_srli_si128(e, 4)));
            X = _mm_add_pd(X, two);
        }
    }
#endif
    for (; x < hi; ++x) t[x] = static_cast<T>(cubicEntry<Max>(cubicSingle(f, M, exactDifference(x, origin))));
}

// Whether a window's cubic is evaluated in Lagrange form: when its four
// levels are distinct and one of them lies outside -(Max + 1) .. 2 (Max + 1).
// The monomial coefficients about the window's origin lose every digit once
// the origin lies far from the interval compared with the interval's width
// (two levels near INT32_MIN and two in the table: the table's entries are
// a small difference of terms near 2^93); the Lagrange form keeps each term
// within a few roundings of its exact value. Windows inside that range, and
// windows with a repeated level, keep the monomial form.
template <int32_t Max>
inline bool cubicFarWindow(const int32_t* L) {
    bool far = false;
    for (int32_t i = 0; i < 4; ++i) {
        far = far || L[i] < -(Max + 1) || L[i] > 2 * (Max + 1);
        for (int32_t j = i + 1; j < 4; ++j)
            if (L[i] == L[j]) return false;
    }
    return far;
}

// Entries lo .. hi - 1 of the cubic through the window's four points in
// Lagrange form, plus one half:
//   y = ((w0 p1 p2 p3 + w1 p0 p2 p3) + (w2 p0 p1 p3 + w3 p0 p1 p2)) + 0.5,
// p_i = x - L_i and w_i = V_i / ((L_i - L_a)(L_i - L_b)(L_i - L_c)) over the
// other three levels in window order, every difference exact, each product
// of three taken left to right. Plain double operations at every level, one
// entry at a time, so every level gives the same entries.
template <class T, int32_t Max>
inline void lagrangeRun(T* t, int32_t lo, int32_t hi, const int32_t* V, const int32_t* L) {
    double w[4];
    for (int32_t i = 0; i < 4; ++i) {
        double den = 1.0;
        for (int32_t j = 0; j < 4; ++j)
            if (j != i) den = den * exactDifference(L[i], L[j]);
        w[i] = static_cast<double>(V[i]) / den;
    }
    for (int32_t x = lo; x < hi; ++x) {
        const double p0 = exactDifference(x, L[0]), p1 = exactDifference(x, L[1]);
        const double p2 = exactDifference(x, L[2]), p3 = exactDifference(x, L[3]);
        const double y = ((w[0] * (p1 * p2 * p3) + w[1] * (p0 * p2 * p3)) +
                          (w[2] * (p0 * p1 * p3) + w[3] * (p0 * p1 * p2))) +
                         0.5;
        t[x] = static_cast<T>(cubicEntry<Max>(y));
    }
}

// A cubic table from n >= 4 levels. Interval k is fitted through the four
// points from u = clamp(k - 1, 0, n - 4), with the origin at point u + 1.
// ZeroWhenSingular: a window with two equal levels gives entries of 0
// (8-bit tables); otherwise its entries follow the IEEE rules of the
// conversion (16-bit tables). A window far from the table (cubicFarWindow)
// is evaluated in Lagrange form instead.
template <class T, int32_t Max, int32_t Group, bool ZeroWhenSingular>
inline void cubicFill(const int32_t* V, const int32_t* L, int32_t n, T* t) {
    intervalFill<T, Max>(V, L, n, t, [&](int32_t k, int32_t lo, int32_t hi) {
        int32_t u = k - 1 < 0 ? 0 : k - 1;
        if (u > n - 4) u = n - 4;
        if (cubicFarWindow<Max>(L + u)) {
            lagrangeRun<T, Max>(t, lo, hi, V + u, L + u);
            return;
        }
        const int32_t origin = L[u + 1];
        const int32_t originValue = V[u + 1];
        const CubicFit f = cubicFit(exactDifference(L[u], origin), exactDifference(L[u + 2], origin),
                                    exactDifference(L[u + 3], origin), exactDifference(V[u], originValue),
                                    exactDifference(V[u + 2], originValue), exactDifference(V[u + 3], originValue));
        const double M = static_cast<double>(originValue) + 0.5;
        if (ZeroWhenSingular && f.det == 0.0)
            fillValueRun(t, lo, hi, static_cast<T>(0));
        else
            cubicRun<T, Max, Group>(t, lo, hi, origin, f, M);
    });
}

// ---- the linear and cubic builders ---------------------------------------------------

using LutFill8 = void (*)(const int32_t*, const int32_t*, int32_t, uint8_t*);
using LutFill16 = void (*)(const int32_t*, const int32_t*, int32_t, uint16_t*);

// The checks, then the tables of the used channels in channel order, then
// the tag of the mode. The cubic mode (modeIndex 2) first records every
// used channel's level count and fills every channel linearly when any of
// them has fewer than four levels; the tag stays the cubic one.
template <class T, class Fill>
inline ResultCode lutBuildInterpolated(int32_t modeIndex, ChannelLayout layout, const int32_t* const* pValues,
                                       const int32_t* const* pLevels, RegionSize size,
                                       const int32_t* pLevelCounts, LutPlan* pPlan, Fill cubicFill,
                                       Fill linearFill) {
    int32_t channels = 0;
    const ResultCode r = lutCheckBuild(layout, size, pValues, pLevels, pLevelCounts, pPlan, &channels);
    if (r != resultOk) return r;
    bool cubic = modeIndex == 2;
    if (cubic) {
        for (int32_t j = 0; j < channels; ++j) {
            setPlanSavedCount(pPlan, j, pLevelCounts[j]);
            cubic = cubic && pLevelCounts[j] >= 4;
        }
    }
    constexpr int32_t tableBytes = sizeof(T) == 1 ? lutTable8Bytes : lutTable16Bytes;
    for (int32_t j = 0; j < channels; ++j) {
        T* t = reinterpret_cast<T*>(planTables(pPlan) + tableBytes * j);
        (cubic ? cubicFill : linearFill)(pValues[j], pLevels[j], pLevelCounts[j], t);
    }
    setPlanTag(pPlan, lutTag(modeIndex, sizeof(T) == 2, layout));
    return resultOk;
}

QX_LEVEL_END

#endif
