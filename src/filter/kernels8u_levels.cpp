// Row kernels for unsigned 8-bit samples: 3x3 sharpening and Laplacian-type
// filters over a row of three-row column sums, the 5x5 sharpening filter
// over a sliding row of five-row column sums, and the separable 5x5
// Laplacian-type filter over a ring of twelve tap rows. All arithmetic is
// exact in 16-bit lanes, so every level gives the same bytes; levels 0 to 3
// sum the three rows of the 3x3 kernels 16 positions at a time, level 4
// sums them and runs the output passes 32 bytes at a time in 256-bit
// registers.
#include <emmintrin.h>
#include <xmmintrin.h>
#if QX_LEVEL == 4
#include <immintrin.h>
#endif
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "filter/filter_levels.h"
#include "filter/row_loops.h"

QX_LEVEL_BEGIN

namespace {

inline __m128i load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store16(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline __m128i loadSums(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Entry j of the column-sum row: the sum of byte j of the three rows at
// top, top + step and top + 2 * step. Reads exactly count bytes of each row.
#if QX_LEVEL <= 3
// Sixteen positions per step in 128-bit vectors, then single positions; levels
// 1 to 3 also prefetch the row below the lower row (the next destination
// row's new row).
void columnSum3Rows8u(const uint8_t* top, uint16_t* sums, int32_t count, int32_t step) {
    const uint8_t* mid = rowAt(top, step, 1);
    const uint8_t* bot = rowAt(mid, step, 1);
    const __m128i z = _mm_setzero_si128();
    int32_t j = 0;
#if QX_LEVEL == 0
    // Two steps a pass first: a loop of one is short enough to run slower
    // from the start of a cache line, where the library's loops begin.
    auto block16 = [&](int32_t at) {
        const __m128i a = load16(top + at), b = load16(mid + at), c = load16(bot + at);
        store16(sums + at, _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z)),
                                         _mm_unpacklo_epi8(c, z)));
        store16(sums + at + 8, _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z)),
                                             _mm_unpackhi_epi8(c, z)));
    };
    for (; j + 32 <= count; j += 32) {
        block16(j);
        block16(j + 16);
    }
#endif
    for (; j + 16 <= count; j += 16) {
#if QX_LEVEL >= 1
        if ((j & 63) == 0) _mm_prefetch(reinterpret_cast<const char*>(addBytes(bot, byteSpan(1, step) + static_cast<uintptr_t>(j))), _MM_HINT_T0);
#endif
        const __m128i a = load16(top + j), b = load16(mid + j), c = load16(bot + j);
        const __m128i lo =
            _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z)), _mm_unpacklo_epi8(c, z));
        const __m128i hi =
            _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z)), _mm_unpackhi_epi8(c, z));
        store16(sums + j, lo);
        store16(sums + j + 8, hi);
    }
    for (; j < count; ++j) sums[j] = static_cast<uint16_t>(top[j] + mid[j] + bot[j]);
}
#elif QX_LEVEL == 4
// Thirty-two positions per step in 256-bit vectors, then sixteen, then
// single positions, prefetching the row below the lower row (the next
// destination row's new row). Reads exactly count bytes of each row.
void columnSum3Rows8u(const uint8_t* top, uint16_t* sums, int32_t count, int32_t step) {
    const uint8_t* mid = rowAt(top, step, 1);
    const uint8_t* bot = rowAt(mid, step, 1);
    auto sum16 = [&](int32_t j) {
        return _mm256_add_epi16(_mm256_add_epi16(_mm256_cvtepu8_epi16(load16(top + j)),
                                                 _mm256_cvtepu8_epi16(load16(mid + j))),
                                _mm256_cvtepu8_epi16(load16(bot + j)));
    };
    int32_t j = 0;
    for (; j + 32 <= count; j += 32) {
        _mm_prefetch(reinterpret_cast<const char*>(addBytes(bot, byteSpan(1, step) + static_cast<uintptr_t>(j))), _MM_HINT_T0);
        const __m256i lo = sum16(j), hi = sum16(j + 16);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + j), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + j + 16), hi);
    }
    if (j + 16 <= count) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + j), sum16(j));
        j += 16;
    }
    for (; j < count; ++j) sums[j] = static_cast<uint16_t>(top[j] + mid[j] + bot[j]);
}
#endif

// Five rows, step bytes apart.
void columnSum5Rows8u(const uint8_t* top, uint16_t* sums, int32_t count, int32_t step) {
    const __m128i z = _mm_setzero_si128();
    const uint8_t* r1 = rowAt(top, step, 1);
    const uint8_t* r2 = rowAt(r1, step, 1);
    const uint8_t* r3 = rowAt(r2, step, 1);
    const uint8_t* r4 = rowAt(r3, step, 1);
    int32_t j = 0;
    for (; j + 16 <= count; j += 16) {
        const __m128i a = load16(top + j), b = load16(r1 + j), c = load16(r2 + j), d = load16(r3 + j),
                      e = load16(r4 + j);
        __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z));
        lo = _mm_add_epi16(lo, _mm_add_epi16(_mm_unpacklo_epi8(c, z), _mm_unpacklo_epi8(d, z)));
        lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(e, z));
        __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z));
        hi = _mm_add_epi16(hi, _mm_add_epi16(_mm_unpackhi_epi8(c, z), _mm_unpackhi_epi8(d, z)));
        hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(e, z));
        store16(sums + j, lo);
        store16(sums + j + 8, hi);
    }
    for (; j < count; ++j) sums[j] = static_cast<uint16_t>(top[j] + r1[j] + r2[j] + r3[j] + r4[j]);
}

// Moves five-row sums down one row: the row at top leaves, the row five
// steps below it enters.
void columnSum5RowsSlide8u(const uint8_t* top, uint16_t* sums, int32_t count, int32_t step) {
    const uint8_t* enter = rowAt(top, step, 5);
    const __m128i z = _mm_setzero_si128();
    int32_t j = 0;
    for (; j + 16 <= count; j += 16) {
        const __m128i out = load16(top + j), in = load16(enter + j);
        __m128i lo = loadSums(sums + j), hi = loadSums(sums + j + 8);
        lo = _mm_add_epi16(_mm_sub_epi16(lo, _mm_unpacklo_epi8(out, z)), _mm_unpacklo_epi8(in, z));
        hi = _mm_add_epi16(_mm_sub_epi16(hi, _mm_unpackhi_epi8(out, z)), _mm_unpackhi_epi8(in, z));
        store16(sums + j, lo);
        store16(sums + j + 8, hi);
    }
    for (; j < count; ++j) sums[j] = static_cast<uint16_t>(sums[j] - top[j] + enter[j]);
}

// 16-bit lane operations of one vector width: 128-bit at every level, and
// 256-bit at level 4.
struct Lanes128 {
    typedef __m128i V;
    static V sums(const uint16_t* p) { return loadSums(p); }
    static V set(int16_t v) { return _mm_set1_epi16(v); }
    static V mul(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V add(V a, V b) { return _mm_add_epi16(a, b); }
    static V subSat(V a, V b) { return _mm_subs_epu16(a, b); }
    static V and_(V a, V b) { return _mm_and_si128(a, b); }
    static V eq(V a, V b) { return _mm_cmpeq_epi16(a, b); }
    static V shr3(V a) { return _mm_srli_epi16(a, 3); }
};
#if QX_LEVEL == 4
struct Lanes256 {
    typedef __m256i V;
    static V sums(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static V set(int16_t v) { return _mm256_set1_epi16(v); }
    static V mul(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V add(V a, V b) { return _mm256_add_epi16(a, b); }
    static V subSat(V a, V b) { return _mm256_subs_epu16(a, b); }
    static V and_(V a, V b) { return _mm256_and_si256(a, b); }
    static V eq(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
    static V shr3(V a) { return _mm256_srli_epi16(a, 3); }
};
#endif

// The output formulas. vec() works on the 16-bit lanes of one vector: c the
// centre bytes widened, s the column-sum row at the lanes' first entry
// (pixel -r of the same channel); scalar() on one byte.
template <int CH>
struct Sharpen3 {  // centre 16, neighbours -1, divided by 8, ties to even
    template <class L>
    static typename L::V vec(typename L::V c, const uint16_t* s) {
        typename L::V v = L::mul(c, L::set(17));
        v = L::subSat(v, L::sums(s));
        v = L::subSat(v, L::sums(s + CH));
        v = L::subSat(v, L::sums(s + 2 * CH));
        const typename L::V q = L::shr3(L::add(v, L::set(4)));
        const typename L::V tie = L::eq(L::and_(v, L::set(15)), L::set(4));
        return L::add(q, tie);
    }
    static uint8_t scalar(int c, const uint16_t* s) {
        int v = 17 * c - (s[0] + s[CH] + s[2 * CH]);
        if (v < 0) v = 0;
        int q = (v + 4) >> 3;
        if ((v & 15) == 4) --q;
        return static_cast<uint8_t>(q > 255 ? 255 : q);
    }
};
template <int CH>
struct Laplace3 {  // centre 8, neighbours -1
    template <class L>
    static typename L::V vec(typename L::V c, const uint16_t* s) {
        typename L::V v = L::mul(c, L::set(9));
        v = L::subSat(v, L::sums(s));
        v = L::subSat(v, L::sums(s + CH));
        return L::subSat(v, L::sums(s + 2 * CH));
    }
    static uint8_t scalar(int c, const uint16_t* s) {
        const int v = 9 * c - (s[0] + s[CH] + s[2 * CH]);
        return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
};
template <int CH>
struct Sharpen5 {  // centre 24, the other 24 coefficients -1
    template <class L>
    static typename L::V vec(typename L::V c, const uint16_t* s) {
        const typename L::V sum =
            L::add(L::add(L::add(L::sums(s), L::sums(s + CH)), L::add(L::sums(s + 2 * CH), L::sums(s + 3 * CH))),
                   L::sums(s + 4 * CH));
        return L::subSat(L::mul(c, L::set(25)), sum);
    }
    static uint8_t scalar(int c, const uint16_t* s) {
        const int v = 25 * c - (s[0] + s[CH] + s[2 * CH] + s[3 * CH] + s[4 * CH]);
        return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
};

// Writes count bytes of one destination row from the centre row and the
// column sums; AC4 keeps the fourth byte of every destination pixel.
template <class Op, bool AC4>
void outputRow8u(const uint8_t* centre, const uint16_t* sums, uint8_t* dst, int32_t count) {
    const __m128i z = _mm_setzero_si128();
    const __m128i keep = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int32_t k = 0;
#if QX_LEVEL == 4
    // Thirty-two bytes per step; the pack works within 128-bit halves, so
    // the quarters are put back in order before the store.
    const __m256i keep256 = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    for (; k + 32 <= count; k += 32) {
        const __m256i lo = Op::template vec<Lanes256>(_mm256_cvtepu8_epi16(load16(centre + k)), sums + k);
        const __m256i hi = Op::template vec<Lanes256>(_mm256_cvtepu8_epi16(load16(centre + k + 16)), sums + k + 16);
        __m256i r = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
        __m256i* out = reinterpret_cast<__m256i*>(dst + k);
        if (AC4) r = _mm256_blendv_epi8(r, _mm256_loadu_si256(out), keep256);
        _mm256_storeu_si256(out, r);
    }
#endif
    for (; k + 16 <= count; k += 16) {
        const __m128i c = load16(centre + k);
        const __m128i lo = Op::template vec<Lanes128>(_mm_unpacklo_epi8(c, z), sums + k);
        const __m128i hi = Op::template vec<Lanes128>(_mm_unpackhi_epi8(c, z), sums + k + 8);
        __m128i r = _mm_packus_epi16(lo, hi);
        if (AC4) r = _mm_or_si128(_mm_andnot_si128(keep, r), _mm_and_si128(keep, load16(dst + k)));
        store16(dst + k, r);
    }
    for (; k < count; ++k) {
        if (AC4 && (k & 3) == 3) continue;
        dst[k] = Op::scalar(centre[k], sums + k);
    }
}

// 3x3 row kernel: per row, the column sums of rows y-1..y+1 from pixel -1 to
// pixel width, then the output pass.
template <int CH, bool AC4, template <int> class Op>
void rowPass3x3(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width, int32_t height,
                void* work) {
    uint16_t* sums = static_cast<uint16_t*>(work);
    threeRowLoop(
        src, srcStep, dst, dstStep, height, CH,
        [&](const uint8_t* top, int32_t step) { columnSum3Rows8u(top, sums, CH * (width + 2), step); },
        [&](const uint8_t* centre, uint8_t* d) { outputRow8u<Op<CH>, AC4>(centre, sums, d, CH * width); });
}

// 5x5 sharpening: the five-row sums are built once and slid down a row
// after every destination row but the last.
template <int CH, bool AC4>
void rowPass5x5Sharpen(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width, int32_t height,
                       void* work) {
    uint16_t* sums = static_cast<uint16_t*>(work);
    const int32_t n = CH * (width + 4);
    slidingLoop(
        src, srcStep, dst, dstStep, height, 2 * CH,
        [&](const uint8_t* top, int32_t step) { columnSum5Rows8u(top, sums, n, step); },
        [&](const uint8_t* top, int32_t step) { columnSum5RowsSlide8u(top, sums, n, step); },
        [&](const uint8_t* centre, uint8_t* d) { outputRow8u<Sharpen5<CH>, AC4>(centre, sums, d, CH * width); });
}

// 5x5 Laplacian-type taps of one source row (row points at pixel -2):
// outer (-1 -3 -4 -3 -1), middle (-3 0 6 0 -3), centre (-4 6 20 6 -4).
template <int CH>
void laplace5x5RowTaps8u(const uint8_t* row, int16_t* h1, int16_t* h2, int16_t* h3, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        const int sm2 = row[k], sm1 = row[k + CH], s0 = row[k + 2 * CH], sp1 = row[k + 3 * CH],
                  sp2 = row[k + 4 * CH];
        const int g = -(sm2 + sp2), q = sm1 + sp1;
        h1[k] = static_cast<int16_t>(g - 3 * q - 4 * s0);
        h2[k] = static_cast<int16_t>(3 * g + 6 * s0);
        h3[k] = static_cast<int16_t>(4 * g + 6 * q + 20 * s0);
    }
}

template <bool AC4>
void laplace5x5Combine8u(const int16_t* a, const int16_t* b, const int16_t* c, const int16_t* d, const int16_t* e,
                         uint8_t* dst, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        if (AC4 && (k & 3) == 3) continue;
        const int v = a[k] + b[k] + c[k] + d[k] + e[k];
        dst[k] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

template <int CH, bool AC4>
void rowPass5x5Laplace(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width, int32_t height,
                       void* work) {
    const int32_t n = CH * width;
    tapRingLoop<int16_t>(
        src, srcStep, dst, dstStep, height, 2 * CH, work, align32(2 * n),
        [&](const uint8_t* row, int16_t* h1, int16_t* h2, int16_t* h3) { laplace5x5RowTaps8u<CH>(row, h1, h2, h3, n); },
        [&](const int16_t* a, const int16_t* b, const int16_t* c, const int16_t* d, const int16_t* e, uint8_t* out) {
            laplace5x5Combine8u<AC4>(a, b, c, d, e, out, n);
        });
}

}  // namespace

QX_FILTER_KERNEL(sharpenRowPass8uC1, rowPass3x3, 1, false, Sharpen3)
QX_FILTER_KERNEL(sharpenRowPass8uC3, rowPass3x3, 3, false, Sharpen3)
QX_FILTER_KERNEL(sharpenRowPass8uAC4, rowPass3x3, 4, true, Sharpen3)
QX_FILTER_KERNEL(sharpenRowPass8uC4, rowPass3x3, 4, false, Sharpen3)
QX_FILTER_KERNEL(laplaceRowPass8uC1, rowPass3x3, 1, false, Laplace3)
QX_FILTER_KERNEL(laplaceRowPass8uC3, rowPass3x3, 3, false, Laplace3)
QX_FILTER_KERNEL(laplaceRowPass8uAC4, rowPass3x3, 4, true, Laplace3)
QX_FILTER_KERNEL(laplaceRowPass8uC4, rowPass3x3, 4, false, Laplace3)
QX_FILTER_KERNEL(sharpen5x5RowPass8uC1, rowPass5x5Sharpen, 1, false)
QX_FILTER_KERNEL(sharpen5x5RowPass8uC3, rowPass5x5Sharpen, 3, false)
QX_FILTER_KERNEL(sharpen5x5RowPass8uAC4, rowPass5x5Sharpen, 4, true)
QX_FILTER_KERNEL(sharpen5x5RowPass8uC4, rowPass5x5Sharpen, 4, false)
QX_FILTER_KERNEL(laplace5x5RowPass8uC1, rowPass5x5Laplace, 1, false)
QX_FILTER_KERNEL(laplace5x5RowPass8uC3, rowPass5x5Laplace, 3, false)
QX_FILTER_KERNEL(laplace5x5RowPass8uAC4, rowPass5x5Laplace, 4, true)
QX_FILTER_KERNEL(laplace5x5RowPass8uC4, rowPass5x5Laplace, 4, false)

QX_LEVEL_END
