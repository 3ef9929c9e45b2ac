// Vector vocabulary of the pixel arithmetic: one struct per register width
// with the lane operations the row kernels need. Included only from the
// per-level sources, so every function lives in the level's namespace and is
// compiled with that level's instruction set (VEX encodings at levels 3
// and 4, SSE4.1 packing from level 2).
#ifndef QX_ARITH_VEC_H
#define QX_ARITH_VEC_H

#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

#if QX_LEVEL >= 1
#include <pmmintrin.h>
#endif
#if QX_LEVEL >= 2
#include <smmintrin.h>
#endif
#if QX_LEVEL == 4
#include <immintrin.h>
#endif

#include "level.h"

QX_LEVEL_BEGIN
namespace arith {

// Shift counts travel in the low 64 bits of a 128-bit register, as the
// variable-count shift instructions take them; counts at or above the lane
// width give 0 (logical) or the sign (arithmetic).
inline __m128i shiftCount(uint32_t n) { return _mm_cvtsi32_si128(static_cast<int>(n)); }

struct X128 {
    typedef __m128i V;
    enum { N = 16 };
    // Plain unaligned loads at every level: LDDQU gives the same bytes but
    // cannot be folded into the operation that uses it, and on current
    // cores it made the 16-bit rows of levels 1 to 3 half again as slow.
    static V load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void store(void* p, V v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    static V zero() { return _mm_setzero_si128(); }
    static V ones() { return _mm_set1_epi32(-1); }
    static V set8(uint8_t x) { return _mm_set1_epi8(static_cast<char>(x)); }
    static V set16(uint16_t x) { return _mm_set1_epi16(static_cast<short>(x)); }
    static V set32(uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
    static V and_(V a, V b) { return _mm_and_si128(a, b); }
    static V or_(V a, V b) { return _mm_or_si128(a, b); }
    static V xor_(V a, V b) { return _mm_xor_si128(a, b); }
    static V not_(V a) { return _mm_xor_si128(a, ones()); }
    static V adds8(V a, V b) { return _mm_adds_epu8(a, b); }
    static V subs8(V a, V b) { return _mm_subs_epu8(a, b); }
    static V add8(V a, V b) { return _mm_add_epi8(a, b); }
    static V avg8(V a, V b) { return _mm_avg_epu8(a, b); }
    static V avg16(V a, V b) { return _mm_avg_epu16(a, b); }
    static V sub8(V a, V b) { return _mm_sub_epi8(a, b); }
    static V max8(V a, V b) { return _mm_max_epu8(a, b); }
#if QX_LEVEL >= 2
    static V max16(V a, V b) { return _mm_max_epu16(a, b); }
#endif
    static V adds16(V a, V b) { return _mm_adds_epu16(a, b); }
    static V subs16(V a, V b) { return _mm_subs_epu16(a, b); }
    static V eq8(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    static V eq16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
    static V eq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
    static V gt16s(V a, V b) { return _mm_cmpgt_epi16(a, b); }
    static V add16(V a, V b) { return _mm_add_epi16(a, b); }
    static V sub16(V a, V b) { return _mm_sub_epi16(a, b); }
    static V add32(V a, V b) { return _mm_add_epi32(a, b); }
    static V sub32(V a, V b) { return _mm_sub_epi32(a, b); }
    static V mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V mulhi16(V a, V b) { return _mm_mulhi_epu16(a, b); }
    static V min16s(V a, V b) { return _mm_min_epi16(a, b); }
    static V lo8(V a) { return _mm_unpacklo_epi8(a, zero()); }
    static V hi8(V a) { return _mm_unpackhi_epi8(a, zero()); }
    static V lo16(V a) { return _mm_unpacklo_epi16(a, zero()); }
    static V hi16(V a) { return _mm_unpackhi_epi16(a, zero()); }
    static V zip16lo(V a, V b) { return _mm_unpacklo_epi16(a, b); }
    static V zip16hi(V a, V b) { return _mm_unpackhi_epi16(a, b); }
    static V packus16(V a, V b) { return _mm_packus_epi16(a, b); }
    // Narrows non-negative 32-bit lanes to 16 bits, saturating at 65535.
    static V packus32(V a, V b) {
#if QX_LEVEL >= 2
        return _mm_packus_epi32(a, b);
#else
        const V bias = _mm_set1_epi32(32768);
        return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(a, bias), _mm_sub_epi32(b, bias)), set16(0x8000));
#endif
    }
#if QX_LEVEL == 4
    // Bytes of b where m is set, of a elsewhere (m 0 or 255 per byte).
    static V select8(V a, V b, V m) { return _mm_blendv_epi8(a, b, m); }
#endif
    static V sll16(V a, __m128i n) { return _mm_sll_epi16(a, n); }
    static V srl16(V a, __m128i n) { return _mm_srl_epi16(a, n); }
    static V sra16(V a, __m128i n) { return _mm_sra_epi16(a, n); }
    static V sll32(V a, __m128i n) { return _mm_sll_epi32(a, n); }
    static V srl32(V a, __m128i n) { return _mm_srl_epi32(a, n); }
    static V sra32(V a, __m128i n) { return _mm_sra_epi32(a, n); }
};

#if QX_LEVEL == 4
struct X256 {
    typedef __m256i V;
    enum { N = 32 };
    static V load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    static void store(void* p, V v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    static V zero() { return _mm256_setzero_si256(); }
    static V ones() { return _mm256_set1_epi32(-1); }
    static V set8(uint8_t x) { return _mm256_set1_epi8(static_cast<char>(x)); }
    static V set16(uint16_t x) { return _mm256_set1_epi16(static_cast<short>(x)); }
    static V set32(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
    static V and_(V a, V b) { return _mm256_and_si256(a, b); }
    static V or_(V a, V b) { return _mm256_or_si256(a, b); }
    static V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
    static V not_(V a) { return _mm256_xor_si256(a, ones()); }
    static V adds8(V a, V b) { return _mm256_adds_epu8(a, b); }
    static V subs8(V a, V b) { return _mm256_subs_epu8(a, b); }
    static V add8(V a, V b) { return _mm256_add_epi8(a, b); }
    static V avg8(V a, V b) { return _mm256_avg_epu8(a, b); }
    static V avg16(V a, V b) { return _mm256_avg_epu16(a, b); }
    static V sub8(V a, V b) { return _mm256_sub_epi8(a, b); }
    static V max8(V a, V b) { return _mm256_max_epu8(a, b); }
    static V max16(V a, V b) { return _mm256_max_epu16(a, b); }
    static V adds16(V a, V b) { return _mm256_adds_epu16(a, b); }
    static V subs16(V a, V b) { return _mm256_subs_epu16(a, b); }
    static V eq8(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
    static V eq16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
    static V eq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
    static V gt16s(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
    static V add16(V a, V b) { return _mm256_add_epi16(a, b); }
    static V sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V add32(V a, V b) { return _mm256_add_epi32(a, b); }
    static V sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
    static V mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V mulhi16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    static V min16s(V a, V b) { return _mm256_min_epi16(a, b); }
    // Widening and narrowing work within each 128-bit half, so a widen
    // followed by a pack restores the original order.
    static V lo8(V a) { return _mm256_unpacklo_epi8(a, zero()); }
    static V hi8(V a) { return _mm256_unpackhi_epi8(a, zero()); }
    static V lo16(V a) { return _mm256_unpacklo_epi16(a, zero()); }
    static V hi16(V a) { return _mm256_unpackhi_epi16(a, zero()); }
    static V zip16lo(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    static V zip16hi(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
    static V packus16(V a, V b) { return _mm256_packus_epi16(a, b); }
    static V packus32(V a, V b) { return _mm256_packus_epi32(a, b); }
    static V select8(V a, V b, V m) { return _mm256_blendv_epi8(a, b, m); }
    static V sll16(V a, __m128i n) { return _mm256_sll_epi16(a, n); }
    static V srl16(V a, __m128i n) { return _mm256_srl_epi16(a, n); }
    static V sra16(V a, __m128i n) { return _mm256_sra_epi16(a, n); }
    static V sll32(V a, __m128i n) { return _mm256_sll_epi32(a, n); }
    static V srl32(V a, __m128i n) { return _mm256_srl_epi32(a, n); }
    static V sra32(V a, __m128i n) { return _mm256_sra_epi32(a, n); }
};
// The widest vector of the level.
typedef X256 XWide;
#else
typedef X128 XWide;
#endif

// ---- shared lane arithmetic ---------------------------------------------------
//
// Division by 2^sf rounded to nearest, ties to even, of non-negative lanes:
// (v + 2^(sf-1) - 1 + ((v >> sf) & 1)) >> sf. half1 holds 2^(sf-1) - 1 in
// every lane, cnt the count sf. The 16-bit form serves sums and differences
// of bytes (below 1024 after the additions), the 32-bit form sums and
// products of 16-bit samples (below 2^32).
template <class X>
inline typename X::V roundShift16(typename X::V v, typename X::V half1, __m128i cnt) {
#if QX_LEVEL == 4
    // Level 4 tests bit sf in place (its weight 2^sf = 2 * half1 + 2) and
    // adds the tie bit by subtracting the all-ones compare mask, which keeps
    // the shift units free for the one shift that divides.
    const typename X::V bit = X::add16(X::add16(half1, half1), X::set16(2));
    const typename X::V odd = X::eq16(X::and_(v, bit), bit);
    return X::srl16(X::sub16(X::add16(v, half1), odd), cnt);
#else
    const typename X::V odd = X::and_(X::srl16(v, cnt), X::set16(1));
    return X::srl16(X::add16(X::add16(v, half1), odd), cnt);
#endif
}
template <class X>
inline typename X::V roundShift32(typename X::V v, typename X::V half1, __m128i cnt) {
#if QX_LEVEL == 4
    const typename X::V bit = X::add32(X::add32(half1, half1), X::set32(2));
    const typename X::V odd = X::eq32(X::and_(v, bit), bit);
    return X::srl32(X::sub32(X::add32(v, half1), odd), cnt);
#else
    const typename X::V odd = X::and_(X::srl32(v, cnt), X::set32(1));
    return X::srl32(X::add32(X::add32(v, half1), odd), cnt);
#endif
}

#if QX_LEVEL == 4
// Division of the sum t = x + c of unsigned lanes by 2^sf rounded to nearest,
// ties to even, in lanes of the samples' own width (8 or 16 bits, B the
// width), with a single shift. h = t >> 1 is the rounded-up average less the
// low bit b of x ^ c, and b = t & 1. For sf 1 the result is h + (h & b). For
// sf 2 and up it is hq + 1 or hq, hq = h >> (sf - 1), by whether the
// remainder of h plus (b | the low bit of hq) exceeds 2^(sf-2); that sum stays
// within the lane because h is all ones only when b and that bit are 0.
template <class X, int B>
struct HalvedSum {
    typedef typename X::V V;
    static V and1(V v) { return B == 8 ? X::and_(v, X::set8(1)) : X::and_(v, X::set16(1)); }
    static V avg(V a, V b) { return B == 8 ? X::avg8(a, b) : X::avg16(a, b); }
    static V sub(V a, V b) { return B == 8 ? X::sub8(a, b) : X::sub16(a, b); }
    static V add(V a, V b) { return B == 8 ? X::add8(a, b) : X::add16(a, b); }
    static V set(uint32_t k) { return B == 8 ? X::set8(static_cast<uint8_t>(k)) : X::set16(static_cast<uint16_t>(k)); }
    static V apply(V x, V c, uint32_t sf) {
        const V b = and1(X::xor_(x, c));
        const V h = sub(avg(x, c), b);
        if (sf == 1) return add(h, X::and_(h, b));
        V hq = X::srl16(h, shiftCount(sf - 1));
        if (B == 8) hq = X::and_(hq, set(0xFFu >> (sf - 1)));
        const V s = add(X::and_(h, set((1u << (sf - 1)) - 1)), X::or_(b, and1(hq)));
        const V thr = set((1u << (sf - 2)) + 1);
        const V up = B == 8 ? X::eq8(X::max8(s, thr), s) : X::eq16(X::max16(s, thr), s);
        return sub(hq, up);
    }
};
#endif

// 255 (or 65535) in every lane that is not 0.
template <class X>
inline typename X::V nonzero8(typename X::V v) { return X::not_(X::eq8(v, X::zero())); }
template <class X>
inline typename X::V nonzero16(typename X::V v) { return X::not_(X::eq16(v, X::zero())); }

// min(v << k, 65535) for 16-bit lanes v and 1 <= k <= 15.
template <class X>
inline typename X::V shiftUpSat16(typename X::V v, uint32_t k) {
    const typename X::V lost = X::srl16(v, shiftCount(16 - k));
    return X::or_(X::sll16(v, shiftCount(k)), nonzero16<X>(lost));
}

}  // namespace arith
QX_LEVEL_END

#endif
