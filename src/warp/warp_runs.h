// The runs of the nearest warp's border kernels, one copy per processor
// level: the guards a run applies to its source indices, the test that a
// run's sequence stays inside the source, and the runs and row parts the
// kernels hand their rows to. Each run over a span decides by itself, from
// its own start, length and row values, whether it may go without bounds
// tests.
//
// Everything here has internal linkage: each translation unit that includes
// it (the kernels, and the seam through which the library's tests reach
// the runs) compiles its own copy, so the seam does not change how the
// kernels are compiled.
#ifndef QX_WARP_WARP_RUNS_H
#define QX_WARP_WARP_RUNS_H

#include <emmintrin.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#if QX_LEVEL >= 2
#include <immintrin.h>
#endif

#include "address.h"
#include "level.h"
#include "warp_plan.h"

QX_LEVEL_BEGIN

namespace {

inline int32_t truncIndex(double v) { return _mm_cvttsd_si32(_mm_set_sd(v)); }
// v, or limit where v is above it; a NaN stays NaN (and converts to INT32_MIN).
// Written as the comparison MINSD makes (limit when limit < v, else v), which
// the compiler emits as MINSD without first zeroing the upper lanes.
inline double atMost(double v, double limit) { return limit < v ? limit : v; }
inline int32_t maxI(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t minI(int32_t a, int32_t b) { return a < b ? a : b; }

// ---- coordinate sequences -------------------------------------------------------------------

// How a run treats a source index: as it is (the run was shown to stay
// inside the source, see runInside), clamped into the source on each axis
// (the clamped runs, and the replicate and constant kinds' runs that may
// leave the source), or by leaving the destination pixel as it was where
// the index lies outside the source (the transparent kernel's runs that
// may leave it).
enum RunGuard { guardNone, guardClamp, guardSkip };

// Where one kernel row writes: the source, the row's place of absolute
// column 0 and the clamp limits.
template <int PX>
struct RowTarget {
    uintptr_t src;
    int32_t srcStep;
    uintptr_t dstRow;
    int32_t maxX, maxY;

    // Copies the source pixel of the biased position (vx, vy) to column x.
    // A clamped position is brought down to the last column and row before
    // it is converted: past 2^31 the conversion gives INT32_MIN, which would
    // clamp to the first. limX and limY are maxX and maxY as doubles, which
    // the caller converts once per run (the pixel copies write through
    // pointers the compiler must assume may reach this target, so it would
    // reload and convert them at every pixel).
    template <RunGuard G>
    inline void put(int32_t x, double vx, double vy, double limX, double limY) const {
        if (G == guardClamp) {
            vx = atMost(vx, limX);
            vy = atMost(vy, limY);
        }
        int32_t sx = truncIndex(vx), sy = truncIndex(vy);
        if (G == guardClamp) {
            // Brought down to the limit first, an index only needs its lower
            // bound (a NaN converts to INT32_MIN, which comes up to 0).
            sx = sx < 0 ? 0 : sx;
            sy = sy < 0 ? 0 : sy;
        }
        if (G == guardSkip && !(inside(sx, maxX) && inside(sy, maxY))) return;
        copyIndex(x, sx, sy);
    }

    static inline bool inside(int32_t i, int32_t limit) { return static_cast<uint32_t>(i) <= static_cast<uint32_t>(limit); }

    // Copies source pixel (sx, sy) to column x. The low bits of the byte
    // offsets are what reaches the address, so they are formed in the
    // pointer's width.
    inline void copyIndex(int32_t x, int32_t sx, int32_t sy) const {
        const uintptr_t s = src + byteSpan(sy, srcStep) + byteSpan(sx, PX);
        memcpy(reinterpret_cast<void*>(dstRow + byteSpan(x, PX)), reinterpret_cast<const void*>(s), PX);
    }
};

// Whether every column u0 .. u1 (u0 <= u1) of a coordinate sequence that
// starts at column `from` (from <= u0) of the row whose column-0 values are
// (xr, yr) converts to a source pixel inside 0 .. maxX, 0 .. maxY, at every
// level. A column's value comes from at most (u1 - from) + 8 rounded
// operations (the start's product and sums, the additions that lead to the
// column, the half), each on a value no larger than
// m = |r| + |k| (|from| + (u1 - from) + 2) + 1, so in any rounding mode it
// lies within (u1 - from + 8) 2^-51 m of the exact r + column k + 0.5; that
// exact value runs monotonically from column u0 to u1, so the two ends bound
// it. The test allows (u1 - from + 16) 2^-50 m, which also covers its own
// rounding, and an index is inside where the biased value lies in
// (-1, limit + 1), that is the unbiased r + column k in (-1.5, limit + 0.5).
// A NaN or an infinity anywhere fails the test.
inline bool runInside(double xr, double yr, const double* c, int32_t from, int32_t u0, int32_t u1, int32_t maxX,
                      int32_t maxY) {
    const __m128d r = _mm_setr_pd(xr, yr), k = _mm_setr_pd(c[0], c[3]);
    const __m128d a = _mm_add_pd(r, _mm_mul_pd(_mm_set1_pd(static_cast<double>(u0)), k));
    const __m128d b = _mm_add_pd(r, _mm_mul_pd(_mm_set1_pd(static_cast<double>(u1)), k));
    const double length = static_cast<double>(u1) - static_cast<double>(from);
    const double reach = fabs(static_cast<double>(from)) + length + 2.0;
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d m = _mm_add_pd(_mm_add_pd(_mm_andnot_pd(sign, r), _mm_mul_pd(_mm_andnot_pd(sign, k), _mm_set1_pd(reach))),
                                 _mm_set1_pd(1.0));
    const __m128d err = _mm_mul_pd(m, _mm_set1_pd((length + 16.0) * 0x1p-50));
    const __m128d lo = _mm_sub_pd(_mm_min_pd(a, b), err), hi = _mm_add_pd(_mm_max_pd(a, b), err);
    const __m128d ok = _mm_and_pd(_mm_cmpgt_pd(lo, _mm_set1_pd(-1.5)),
                                  _mm_cmplt_pd(hi, _mm_setr_pd(maxX + 0.5, maxY + 0.5)));
    return _mm_movemask_pd(ok) == 3;
}

#if QX_LEVEL >= 2
// The vector levels' pixel copies of one row. The source offsets of four
// pixels are formed in one vector from their (y, x) index pairs, with the
// wrapping 32-bit arithmetic of the scalar offsets (y * step + x * pixel
// bytes): two multiplies and a pairwise add where the scalar form takes
// four extracts and two multiplies per pair. The source address is added in
// the load itself, which keeps a vector register free for the chains. With
// guardSkip, a pixel whose index pair lies outside the source is not copied.
template <int PX, RunGuard G>
struct PairCopier {
    uintptr_t src, dstRow;
    __m128i mul, limit;

    explicit PairCopier(const RowTarget<PX>& t)
        : src(t.src),
          dstRow(t.dstRow),
          mul(_mm_setr_epi32(t.srcStep, PX, t.srcStep, PX)),
          limit(_mm_setr_epi32(t.maxY, t.maxX, t.maxY, t.maxX)) {}

    // Source offsets: lanes 0-1 from the pairs (y, x) of a, 2-3 from b.
    inline __m128i offsets(__m128i a, __m128i b) const {
        return _mm_hadd_epi32(_mm_mullo_epi32(a, mul), _mm_mullo_epi32(b, mul));
    }

    // Bit 0 set when the pair (y, x) in lanes 0-1 lies inside the source,
    // bit 1 for lanes 2-3; both set without guardSkip.
    inline int insidePairs(__m128i yx) const {
        if (G != guardSkip) return 3;
        const __m128i in = _mm_max_epi32(_mm_min_epi32(yx, limit), _mm_setzero_si128());
        const int lanes = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(in, yx)));
        return ((lanes & 3) == 3 ? 1 : 0) | ((lanes & 12) == 12 ? 2 : 0);
    }

    inline void copy(int32_t x, int32_t offset) const {
        memcpy(reinterpret_cast<void*>(dstRow + byteSpan(x, PX)),
               reinterpret_cast<const void*>(src + static_cast<uint32_t>(offset)), PX);
    }

    // Copies the pixels of the index pairs (y, x) in lanes 0-1 and, when
    // `two`, 2-3 to columns x and x + 1.
    inline void copyPair(int32_t x, __m128i yx, bool two) const {
        const __m128i off = offsets(yx, yx);
        const int in = insidePairs(yx);
        if (in & 1) copy(x, _mm_cvtsi128_si32(off));
        if (two && (in & 2)) copy(x + 1, _mm_extract_epi32(off, 1));
    }

    // Copies the four pixels of the index pairs in a and b to columns x .. x + 3.
    inline void copyQuad(int32_t x, __m128i a, __m128i b) const {
        const __m128i off = offsets(a, b);
        const int in = insidePairs(a) | insidePairs(b) << 2;
        if (in & 1) copy(x, _mm_cvtsi128_si32(off));
        if (in & 2) copy(x + 1, _mm_extract_epi32(off, 1));
        if (in & 4) copy(x + 2, _mm_extract_epi32(off, 2));
        if (in & 8) copy(x + 3, _mm_extract_epi32(off, 3));
    }
};
#endif

#if QX_LEVEL <= 1
// The steps of one sequence from column s through e; columns u0..u1
// guarded by Inner, the rest clamped. Reached through sequenceRun only.
// The columns before u0, those of u0..u1 and those after it run in loops of
// their own, the position carried on from one to the next, so that no
// column tests which part it lies in. The target and both steps are read
// into locals first: the pixel copies store through byte pointers that the
// compiler must assume may reach them, so it reloaded each of them at every
// column (the loops ran 1.2 times slower).
template <int PX, RunGuard Inner>
void sequenceSteps(const RowTarget<PX>& target, int32_t s, int32_t e, int32_t u0, int32_t u1, double xr, double yr,
                   const double* c) {
    const RowTarget<PX> t = target;
    const double kx = c[0], ky = c[3];
    double x = static_cast<double>(s) * kx + xr;
    double y = static_cast<double>(s) * ky + yr;
    const double limX = t.maxX, limY = t.maxY;
    int32_t col = s;
    if (u0 <= u1) {
        for (; col <= e && col < u0; ++col) {
            t.template put<guardClamp>(col, x + 0.5, y + 0.5, limX, limY);
            x = x + kx;
            y = y + ky;
        }
        for (; col <= e && col <= u1; ++col) {
            t.template put<Inner>(col, x + 0.5, y + 0.5, limX, limY);
            x = x + kx;
            y = y + ky;
        }
    }
    for (; col <= e; ++col) {
        t.template put<guardClamp>(col, x + 0.5, y + 0.5, limX, limY);
        x = x + kx;
        y = y + ky;
    }
}

// One sequence from column s through e of the row whose column-0 values
// are (xr, yr), the columns u0..u1 being the part of a span (none where
// u0 > u1). The sequence itself decides how that part goes: without bounds
// tests where runInside shows, for this start column, these columns and
// these row values, that it stays inside the source; else guarded by
// Outside (a clamped part clamped like the rest of the row). The other
// columns are clamped. Columns of u0..u1 outside s..e are not walked; the
// test then covers them too, which only makes it stricter.
template <int PX, RunGuard Outside>
inline void sequenceRun(const RowTarget<PX>& t, int32_t s, int32_t e, int32_t u0, int32_t u1, double xr, double yr,
                        const double* c) {
    static_assert(Outside != guardNone, "a run that may leave the source names its guard");
    if (u0 <= u1 && !runInside(xr, yr, c, s, u0, u1, t.maxX, t.maxY)) {
        if (Outside == guardSkip) {
            sequenceSteps<PX, guardSkip>(t, s, e, u0, u1, xr, yr, c);
            return;
        }
        u0 = 1, u1 = 0;
    }
    sequenceSteps<PX, guardNone>(t, s, e, u0, u1, xr, yr, c);
}
#else
// Biased start value of a run at column s. Level 4 fuses the product into the
// sum, except for the replicate kernel's runs that begin at the tile's first
// column.
inline double runStart(int32_t s, double k, double r, bool plainStart) {
#if QX_LEVEL == 4
    if (!plainStart) return fma(static_cast<double>(s), k, r) + 0.5;
#endif
    (void)plainStart;
    return (r + static_cast<double>(s) * k) + 0.5;
}

// Two interleaved chains stepping 2k (the clamped runs of levels 2 to 4,
// the unclamped runs of level 2), one pixel's (y, x) per 128-bit vector,
// the four indices of a pair clamped together.
template <int PX, RunGuard G>
void vectorPairs(const RowTarget<PX>& target, int32_t s, int32_t n, double ex, double ey, const double* c) {
    constexpr bool Clamp = G == guardClamp;
    const PairCopier<PX, G> t(target);
    const __m128d k = _mm_setr_pd(c[3], c[0]);
    const __m128d k2 = _mm_add_pd(k, k);
    __m128d e = _mm_setr_pd(ey, ex);
    __m128d o = _mm_add_pd(e, k);
    const __m128i zero = _mm_setzero_si128();
    // Clamped positions come down to the last column and row before they
    // are converted (past 2^31 the conversion gives INT32_MIN); MINPD with
    // the position second keeps a NaN, which converts to INT32_MIN and
    // clamps to 0, and below 0 the converted index clamps.
    const __m128d limit = _mm_setr_pd(target.maxY, target.maxX);
    const auto index = [&](__m128d v) { return _mm_cvttpd_epi32(Clamp ? _mm_min_pd(limit, v) : v); };
    int32_t col = s;
    while (n >= 4) {
        __m128i a = _mm_unpacklo_epi64(index(e), index(o));
        e = _mm_add_pd(e, k2);
        o = _mm_add_pd(o, k2);
        __m128i b = _mm_unpacklo_epi64(index(e), index(o));
        e = _mm_add_pd(e, k2);
        o = _mm_add_pd(o, k2);
        if (Clamp) {
            a = _mm_max_epi32(a, zero);
            b = _mm_max_epi32(b, zero);
        }
        t.copyQuad(col, a, b);
        col += 4;
        n -= 4;
    }
    if (n >= 2) {
        __m128i yx = _mm_unpacklo_epi64(index(e), index(o));
        if (Clamp) yx = _mm_max_epi32(yx, zero);
        t.copyPair(col, yx, true);
        e = _mm_add_pd(e, k2);
        col += 2;
        n -= 2;
    }
    if (n == 1) {
        __m128i yx = index(e);
        if (Clamp) yx = _mm_max_epi32(yx, zero);
        t.copyPair(col, yx, false);
    }
}

#if QX_LEVEL >= 3
// The (y, x, y, x) indices of two biased positions, as the 256-bit runs
// convert them; with guardClamp, each brought into the source as the
// clamped pairs are (down to the last row and column before the conversion,
// up to 0 after it, a NaN to 0).
template <RunGuard G>
struct IndexClamp {
    static constexpr bool Clamp = G == guardClamp;
    __m256d limit;
    template <int PX>
    explicit IndexClamp(const RowTarget<PX>& t) : limit(_mm256_setr_pd(t.maxY, t.maxX, t.maxY, t.maxX)) {}
    inline __m128i operator()(__m256d v) const {
        if (!Clamp) return _mm256_cvttpd_epi32(v);
        return _mm_max_epi32(_mm256_cvttpd_epi32(_mm256_min_pd(limit, v)), _mm_setzero_si128());
    }
};
#endif

#if QX_LEVEL == 3
// The steps of the unclamped run of level 3: four chains stepping 4k, the second column from
// its own product, a three-column tail from the first chain. The (y, x)
// values of two pixels share one 256-bit vector.
template <int PX, RunGuard G>
void unclampedSteps(const RowTarget<PX>& target, int32_t s, int32_t n, double xr, double yr, const double* c) {
    const PairCopier<PX, G> t(target);
    const __m256d k = _mm256_setr_pd(c[3], c[0], c[3], c[0]);
    const __m256d k2 = _mm256_add_pd(k, k), k4 = _mm256_add_pd(k2, k2);
    const double s0 = s, s1 = static_cast<double>(s) + 1.0;
    const __m256d products = _mm256_mul_pd(_mm256_setr_pd(s0, s0, s1, s1), k);
    __m256d a = _mm256_add_pd(_mm256_add_pd(_mm256_setr_pd(yr, xr, yr, xr), products), _mm256_set1_pd(0.5));
    __m256d b = _mm256_add_pd(a, k2);
    const IndexClamp<G> index(target);
    int32_t col = s;
    while (n >= 4) {
        t.copyQuad(col, index(a), index(b));
        a = _mm256_add_pd(a, k4);
        b = _mm256_add_pd(b, k4);
        col += 4;
        n -= 4;
    }
    if (n >= 1) t.copyPair(col, index(a), n >= 2);
    if (n == 3) t.copyPair(col + 2, index(_mm256_add_pd(a, k2)), false);
}
#elif QX_LEVEL == 4
// The steps of the unclamped run of level 4: eight chains stepping 8k from two fused starts,
// then the tail rule. The (y, x) values of two pixels share one 256-bit
// vector; the lanes follow the scalar operations one for one.
template <int PX, RunGuard G>
void unclampedSteps(const RowTarget<PX>& target, int32_t s, int32_t n, double xr, double yr, const double* c) {
    const PairCopier<PX, G> t(target);
    const __m256d k = _mm256_setr_pd(c[3], c[0], c[3], c[0]);
    const __m256d k2 = _mm256_add_pd(k, k), k4 = _mm256_add_pd(k2, k2), k8 = _mm256_add_pd(k4, k4);
    const double s0 = s, s1 = static_cast<double>(s) + 1.0;
    const __m256d cols = _mm256_setr_pd(s0, s0, s1, s1);
    const __m256d half = _mm256_set1_pd(0.5);
    __m256d v01 = _mm256_add_pd(_mm256_fmadd_pd(cols, k, _mm256_setr_pd(yr, xr, yr, xr)), half);
    __m256d v23 = _mm256_add_pd(v01, k2);
    __m256d v45 = _mm256_add_pd(v01, k4);
    __m256d v67 = _mm256_add_pd(v23, k4);
    const IndexClamp<G> index(target);
    int32_t col = s;
    if (PX == 6) {
        // Six-byte pixels go four per pass: the front pair of chains takes the
        // columns and moves behind the back pair with 8k added, so each chain
        // still gains 8k per group of eight and every column its value. A pass
        // over eight of these pixels (sixteen loads, sixteen stores) ran up to
        // 1.9 times slower than level 3's pass over four while other cores
        // loaded the shared cache; this loop keeps level 3's speed.
        for (int32_t quads = (n >> 3) * 2; quads > 0; --quads) {
            t.copyQuad(col, index(v01), index(v23));
            const __m256d next01 = _mm256_add_pd(v01, k8), next23 = _mm256_add_pd(v23, k8);
            v01 = v45, v23 = v67, v45 = next01, v67 = next23;
            col += 4;
        }
        n &= 7;
    }
    while (n >= 8) {
        t.copyQuad(col, index(v01), index(v23));
        t.copyQuad(col + 4, index(v45), index(v67));
        v01 = _mm256_add_pd(v01, k8);
        v23 = _mm256_add_pd(v23, k8);
        v45 = _mm256_add_pd(v45, k8);
        v67 = _mm256_add_pd(v67, k8);
        col += 8;
        n -= 8;
    }
    __m256d tail = v01;
    if (n >= 4) {
        t.copyQuad(col, index(v01), index(v23));
        tail = _mm256_add_pd(v01, k4);
        col += 4;
        n -= 4;
    }
    if (n >= 2) {
        t.copyPair(col, index(tail), true);
        tail = _mm256_add_pd(tail, k2);
        col += 2;
        n -= 2;
    }
    if (n == 1) t.copyPair(col, index(tail), false);
}

#else
template <int PX, RunGuard G>
void unclampedSteps(const RowTarget<PX>& t, int32_t s, int32_t n, double xr, double yr, const double* c) {
    vectorPairs<PX, G>(t, s, n, runStart(s, c[0], xr, true), runStart(s, c[3], yr, true), c);
}
#endif

// The unclamped run of n columns (n >= 1) from column s of the row whose
// column-0 values are (xr, yr), over a span of the plan. The run itself
// decides how it goes: without bounds tests where runInside shows, for this
// start column, length and these row values, that its sequence stays inside
// the source; else the same sequence with each index guarded by Outside,
// which changes no pixel whose index lies inside. The steps are reached
// through here only.
template <int PX, RunGuard Outside>
inline void unclampedRun(const RowTarget<PX>& t, int32_t s, int32_t n, double xr, double yr, const double* c) {
    static_assert(Outside != guardNone, "a run that may leave the source names its guard");
    if (runInside(xr, yr, c, s, s, s + n - 1, t.maxX, t.maxY))
        unclampedSteps<PX, guardNone>(t, s, n, xr, yr, c);
    else
        unclampedSteps<PX, Outside>(t, s, n, xr, yr, c);
}

template <int PX>
inline void clampedRun(const RowTarget<PX>& t, int32_t s, int32_t e, double xr, double yr, const double* c,
                       bool plainStart) {
    if (s > e) return;
    vectorPairs<PX, guardClamp>(t, s, e - s + 1, runStart(s, c[0], xr, plainStart), runStart(s, c[3], yr, plainStart),
                                c);
}

// A row part from a to e with the unclamped run starting at m and ending at
// m1: clamped left run, unclamped run, clamped right run, each with its own
// sequence (the middle one clamped too where it may leave the source).
template <int PX>
void splitRow(const RowTarget<PX>& t, int32_t a, int32_t m, int32_t m1, int32_t e, double xr, double yr,
              const double* c, bool replicate) {
    clampedRun<PX>(t, a, m - 1, xr, yr, c, replicate);
    const int32_t n = m1 - m + 1 > 0 ? m1 - m + 1 : 0;
    if (n > 0) unclampedRun<PX, guardClamp>(t, m, n, xr, yr, c);
    clampedRun<PX>(t, m + n, e, xr, yr, c, false);
}
#endif

// The run over the columns s .. e (s <= e) of a span, at every level: the
// run that checks itself, with the guard Outside where it may leave the
// source.
template <int PX, RunGuard Outside>
inline void spanRun(const RowTarget<PX>& t, int32_t s, int32_t e, double xr, double yr, const double* c) {
#if QX_LEVEL <= 1
    sequenceRun<PX, Outside>(t, s, e, s, e, xr, yr, c);
#else
    unclampedRun<PX, Outside>(t, s, e - s + 1, xr, yr, c);
#endif
}

// One row part, columns a .. e, of the replicate and constant kernels: the
// columns of the row's inner span (where `inner`: span, else none) as a run
// over a span, the others clamped. `replicate` gives the runs that begin at
// column a the replicate kernel's start.
template <int PX>
inline void clampedRow(const RowTarget<PX>& t, int32_t a, int32_t e, bool inner, const RowSpan* span, double xr,
                       double yr, const double* c, bool replicate) {
#if QX_LEVEL <= 1
    (void)replicate;
    int32_t u0 = 1, u1 = 0;
    if (inner) u0 = maxI(span->first, a), u1 = minI(span->last, e);
    sequenceRun<PX, guardClamp>(t, a, e, u0, u1, xr, yr, c);
#else
    if (inner) {
        const RowSpan is = *span;
        const int32_t lastC = minI(is.last, e);
        const int32_t l = is.first > lastC ? e + 1 : maxI(is.first, a);
        splitRow<PX>(t, a, l, lastC, e, xr, yr, c, replicate);
    } else {
        clampedRun<PX>(t, a, e, xr, yr, c, replicate);
    }
#endif
}

}  // namespace

QX_LEVEL_END

#endif
