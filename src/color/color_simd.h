// Vector and scalar helpers of the color conversions, compiled into every
// processor level. Levels 0 to 2 get legacy SSE encodings, levels 3 and 4
// the VEX forms of the same 128-bit operations.
#ifndef QX_COLOR_SIMD_H
#define QX_COLOR_SIMD_H

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "address.h"
#include "level.h"
#include "qxImageProcessing.h"

#if QX_LEVEL >= 1
#include <tmmintrin.h>
#endif
#if QX_LEVEL >= 2
#include <smmintrin.h>
#endif
#if QX_LEVEL >= 3
#include <immintrin.h>
#endif

QX_LEVEL_BEGIN
namespace color {

inline int32_t sat8(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// 16-bit samples of rows whose step may be odd: no alignment assumed.
inline uint32_t loadU16(const void* p) {
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}
inline void storeU16(void* p, uint32_t v) {
    const uint16_t s = static_cast<uint16_t>(v);
    memcpy(p, &s, sizeof s);
}

inline __m128i loadu(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline __m128i loadl(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
inline void storeu(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline void storel(void* p, __m128i v) { _mm_storel_epi64(static_cast<__m128i*>(p), v); }

// Bytes widened to 16-bit lanes, optionally placed in the high byte.
inline __m128i lo16(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i hi16(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
inline __m128i lo16x256(__m128i v) { return _mm_unpacklo_epi8(_mm_setzero_si128(), v); }
inline __m128i hi16x256(__m128i v) { return _mm_unpackhi_epi8(_mm_setzero_si128(), v); }

#if QX_LEVEL >= 1
struct ByteMask {
    int8_t b[16];
};
// Shuffle masks of three-channel pixels with elements of e bytes (1 or 2).
// Gathering: element j of the result is element j of channel c, taken from
// input vector v. Scattering: element j of output vector v is taken from the
// channel-c vector, where it is channel c's. Other elements are zeroed.
constexpr ByteMask channelMask(int c, int v, int e, bool scatter) {
    ByteMask m{};
    const int n = 16 / e;
    for (int j = 0; j < n; ++j) {
        const int g = scatter ? n * v + j : 3 * j + c - n * v;
        const bool take = scatter ? g % 3 == c : (g >= 0 && g < n);
        const int from = scatter ? g / 3 : g;
        for (int k = 0; k < e; ++k) m.b[e * j + k] = static_cast<int8_t>(take ? e * from + k : -128);
    }
    return m;
}
constexpr ByteMask gatherMask(int c, int v, int e) { return channelMask(c, v, e, false); }
constexpr ByteMask scatterMask(int c, int v, int e) { return channelMask(c, v, e, true); }
// [channel][vector] for bytes and for 16-bit words.
#define QX_COLOR_MASKS(fn, e)                                                                \
    {{fn(0, 0, e), fn(0, 1, e), fn(0, 2, e)},                                                \
     {fn(1, 0, e), fn(1, 1, e), fn(1, 2, e)},                                                \
     {fn(2, 0, e), fn(2, 1, e), fn(2, 2, e)}}
alignas(16) constexpr ByteMask kGather[3][3] = QX_COLOR_MASKS(gatherMask, 1);
alignas(16) constexpr ByteMask kScatter[3][3] = QX_COLOR_MASKS(scatterMask, 1);
alignas(16) constexpr ByteMask kGatherW[3][3] = QX_COLOR_MASKS(gatherMask, 2);
alignas(16) constexpr ByteMask kScatterW[3][3] = QX_COLOR_MASKS(scatterMask, 2);
#undef QX_COLOR_MASKS
inline __m128i maskOf(const ByteMask& m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m.b)); }
// One output vector from three inputs through the masks of one row of a table.
inline __m128i shuffle3(__m128i t0, __m128i t1, __m128i t2, const ByteMask& m0, const ByteMask& m1,
                        const ByteMask& m2) {
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(t0, maskOf(m0)), _mm_shuffle_epi8(t1, maskOf(m1))),
                        _mm_shuffle_epi8(t2, maskOf(m2)));
}
#else
// One riffle of 48 bytes: t[2m] = s[m], t[2m + 1] = s[24 + m]. Four riffles
// move byte 3p + c to 16c + p, which separates three-byte pixels.
inline void riffle(__m128i& a, __m128i& b, __m128i& c) {
    const __m128i x = _mm_unpacklo_epi8(a, _mm_unpackhi_epi64(b, b));
    const __m128i y = _mm_unpacklo_epi8(_mm_unpackhi_epi64(a, a), c);
    const __m128i z = _mm_unpacklo_epi8(b, _mm_unpackhi_epi64(c, c));
    a = x;
    b = y;
    c = z;
}
// The inverse: even bytes first, then odd bytes.
inline void unriffle(__m128i& a, __m128i& b, __m128i& c) {
    const __m128i lo = _mm_set1_epi16(0x00FF);
    const __m128i ea = _mm_and_si128(a, lo), eb = _mm_and_si128(b, lo), ec = _mm_and_si128(c, lo);
    const __m128i oa = _mm_srli_epi16(a, 8), ob = _mm_srli_epi16(b, 8), oc = _mm_srli_epi16(c, 8);
    a = _mm_packus_epi16(ea, eb);
    b = _mm_packus_epi16(ec, oa);
    c = _mm_packus_epi16(ob, oc);
}
#endif

// Separates 16 three-byte pixels held in t0, t1, t2 into their channels
// (inverse: false), or interleaves three channel vectors into 16 pixels.
template <bool inverse>
inline void permute3(__m128i t0, __m128i t1, __m128i t2, __m128i& o0, __m128i& o1, __m128i& o2) {
#if QX_LEVEL >= 1
    const auto& m = inverse ? kScatter : kGather;
    // Gathering reads mask [channel][input]; scattering [channel][output].
    auto at = [&](int out, int in) -> const ByteMask& { return inverse ? m[in][out] : m[out][in]; };
    o0 = shuffle3(t0, t1, t2, at(0, 0), at(0, 1), at(0, 2));
    o1 = shuffle3(t0, t1, t2, at(1, 0), at(1, 1), at(1, 2));
    o2 = shuffle3(t0, t1, t2, at(2, 0), at(2, 1), at(2, 2));
#else
    for (int k = 0; k < 4; ++k) {
        if (inverse)
            unriffle(t0, t1, t2);
        else
            riffle(t0, t1, t2);
    }
    o0 = t0;
    o1 = t1;
    o2 = t2;
#endif
}
inline void deinterleave3(__m128i t0, __m128i t1, __m128i t2, __m128i& c0, __m128i& c1, __m128i& c2) {
    permute3<false>(t0, t1, t2, c0, c1, c2);
}
inline void interleave3(__m128i c0, __m128i c1, __m128i c2, __m128i& t0, __m128i& t1, __m128i& t2) {
    permute3<true>(c0, c1, c2, t0, t1, t2);
}

// The checks and the row loop of the conversions from one image to another:
// null pointers first, then the size; steps are used as given.
using RowFn = void (*)(const uint8_t*, uint8_t*, int32_t);
template <RowFn row>
inline ResultCode convertRows(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, RegionSize roi) {
    if (!pSrc || !pDst) return resultNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    const uint8_t* s = static_cast<const uint8_t*>(pSrc);
    uint8_t* d = static_cast<uint8_t*>(pDst);
    for (int32_t y = 0; y < roi.height; ++y) row(rowAt(s, srcStep, y), rowAt(d, dstStep, y), roi.width);
    return resultOk;
}

// 16 three-byte pixels from memory (48 bytes) and back.
inline void load3x16(const uint8_t* p, __m128i& c0, __m128i& c1, __m128i& c2) {
    deinterleave3(loadu(p), loadu(p + 16), loadu(p + 32), c0, c1, c2);
}
inline void store3x16(uint8_t* p, __m128i c0, __m128i c1, __m128i c2) {
    __m128i t0, t1, t2;
    interleave3(c0, c1, c2, t0, t1, t2);
    storeu(p, t0);
    storeu(p + 16, t1);
    storeu(p + 32, t2);
}
// 8 three-byte pixels (24 bytes): the channels land in lanes 0 to 7.
inline void load3x8(const uint8_t* p, __m128i& c0, __m128i& c1, __m128i& c2) {
    deinterleave3(loadu(p), loadl(p + 16), _mm_setzero_si128(), c0, c1, c2);
}
inline void store3x8(uint8_t* p, __m128i c0, __m128i c1, __m128i c2) {
    __m128i t0, t1, t2;
    interleave3(c0, c1, c2, t0, t1, t2);
    storeu(p, t0);
    storel(p + 16, t1);
}


// ---- three-channel 16-bit pixels ---------------------------------------------

// 8 pixels of three 16-bit samples (48 bytes, any alignment) to three
// vectors of 8 words, and back.
inline void load3x8w(const uint8_t* p, __m128i& c0, __m128i& c1, __m128i& c2) {
#if QX_LEVEL >= 1
    const __m128i t0 = loadu(p), t1 = loadu(p + 16), t2 = loadu(p + 32);
    c0 = shuffle3(t0, t1, t2, kGatherW[0][0], kGatherW[0][1], kGatherW[0][2]);
    c1 = shuffle3(t0, t1, t2, kGatherW[1][0], kGatherW[1][1], kGatherW[1][2]);
    c2 = shuffle3(t0, t1, t2, kGatherW[2][0], kGatherW[2][1], kGatherW[2][2]);
#else
    alignas(16) uint16_t w[3][8];
    for (int j = 0; j < 8; ++j)
        for (int c = 0; c < 3; ++c) w[c][j] = static_cast<uint16_t>(loadU16(p + 6 * j + 2 * c));
    c0 = _mm_load_si128(reinterpret_cast<const __m128i*>(w[0]));
    c1 = _mm_load_si128(reinterpret_cast<const __m128i*>(w[1]));
    c2 = _mm_load_si128(reinterpret_cast<const __m128i*>(w[2]));
#endif
}
inline void store3x8w(uint8_t* p, __m128i c0, __m128i c1, __m128i c2) {
#if QX_LEVEL >= 1
    // Unrolled: as a loop of three passes, the stores' own loop branch and
    // counter sit in the middle of the caller's pixel loop.
#pragma GCC unroll 3
    for (int v = 0; v < 3; ++v) storeu(p + 16 * v, shuffle3(c0, c1, c2, kScatterW[0][v], kScatterW[1][v], kScatterW[2][v]));
#else
    alignas(16) uint16_t w[3][8];
    _mm_store_si128(reinterpret_cast<__m128i*>(w[0]), c0);
    _mm_store_si128(reinterpret_cast<__m128i*>(w[1]), c1);
    _mm_store_si128(reinterpret_cast<__m128i*>(w[2]), c2);
    for (int j = 0; j < 8; ++j)
        for (int c = 0; c < 3; ++c) storeU16(p + 6 * j + 2 * c, w[c][j]);
#endif
}

// Unsigned 32-bit lanes 0..65535 (after clamping) of a and b to 8 words.
inline __m128i packU32ToU16(__m128i a, __m128i b) {
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i p = _mm_packs_epi32(_mm_sub_epi32(a, bias), _mm_sub_epi32(b, bias));
    return _mm_xor_si128(p, _mm_set1_epi16(static_cast<short>(0x8000)));
}

// Words or bytes widened to 32-bit float lanes.
inline __m128 wordsLoF(__m128i w) { return _mm_cvtepi32_ps(_mm_unpacklo_epi16(w, _mm_setzero_si128())); }
inline __m128 wordsHiF(__m128i w) { return _mm_cvtepi32_ps(_mm_unpackhi_epi16(w, _mm_setzero_si128())); }

#if QX_LEVEL >= 4
// ---- 256-bit forms: two 16-pixel halves, one per 128-bit lane --------------------

inline __m256i load2x16(const uint8_t* lo, const uint8_t* hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(loadu(lo)), loadu(hi), 1);
}
// The masks repeated in both lanes, so that shuffles can take them straight
// from memory.
struct ByteMask2 {
    int8_t b[32];
};
constexpr ByteMask2 twice(const ByteMask& m) {
    ByteMask2 r{};
    for (int i = 0; i < 32; ++i) r.b[i] = m.b[i % 16];
    return r;
}
#define QX_COLOR_TWICE(t)                                            \
    {{twice(t[0][0]), twice(t[0][1]), twice(t[0][2])},               \
     {twice(t[1][0]), twice(t[1][1]), twice(t[1][2])},               \
     {twice(t[2][0]), twice(t[2][1]), twice(t[2][2])}}
alignas(32) constexpr ByteMask2 kGather2[3][3] = QX_COLOR_TWICE(kGather);
alignas(32) constexpr ByteMask2 kScatter2[3][3] = QX_COLOR_TWICE(kScatter);
alignas(32) constexpr ByteMask2 kGatherW2[3][3] = QX_COLOR_TWICE(kGatherW);
#undef QX_COLOR_TWICE
inline __m256i maskOf256(const ByteMask2& m) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(m.b)); }

// 96 bytes of three-channel pixels separated by the masks m, lane 0 from the
// first 48 bytes and lane 1 from the next 48.
inline void gather3x2(const uint8_t* p, const ByteMask2 (&m)[3][3], __m256i& c0, __m256i& c1, __m256i& c2) {
    const __m256i t0 = load2x16(p, p + 48), t1 = load2x16(p + 16, p + 64), t2 = load2x16(p + 32, p + 80);
    // Written out per channel: as a loop the channels went through memory.
    auto channel = [&](int c) {
        return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(t0, maskOf256(m[c][0])),
                                               _mm256_shuffle_epi8(t1, maskOf256(m[c][1]))),
                               _mm256_shuffle_epi8(t2, maskOf256(m[c][2])));
    };
    c0 = channel(0);
    c1 = channel(1);
    c2 = channel(2);
}
// 32 three-byte pixels: lane 0 holds pixels 0 to 15, lane 1 pixels 16 to 31.
inline void load3x32(const uint8_t* p, __m256i& c0, __m256i& c1, __m256i& c2) { gather3x2(p, kGather2, c0, c1, c2); }
// 16 pixels of three 16-bit samples: lane 0 holds pixels 0 to 7, lane 1 8 to 15.
inline void load3x16w(const uint8_t* p, __m256i& c0, __m256i& c1, __m256i& c2) { gather3x2(p, kGatherW2, c0, c1, c2); }

inline void store3x32(uint8_t* p, __m256i c0, __m256i c1, __m256i c2) {
    for (int v = 0; v < 3; ++v) {
        const __m256i o = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(c0, maskOf256(kScatter2[0][v])),
                                                          _mm256_shuffle_epi8(c1, maskOf256(kScatter2[1][v]))),
                                          _mm256_shuffle_epi8(c2, maskOf256(kScatter2[2][v])));
        storeu(p + 16 * v, _mm256_castsi256_si128(o));
        storeu(p + 48 + 16 * v, _mm256_extracti128_si256(o, 1));
    }
}
#endif

// ---- one block arithmetic for 128-bit and 256-bit vectors ------------------------
//
// The row kernels are written once over a vector type V. Only operations that
// work within 128-bit lanes are used, and a 256-bit vector holds two 16-pixel
// blocks (one per lane), so both widths compute exactly the same lanes.

namespace vec {
inline __m128i add16(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
inline __m128i sub16(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
inline __m128i addsU16(__m128i a, __m128i b) { return _mm_adds_epu16(a, b); }
inline __m128i addsS16(__m128i a, __m128i b) { return _mm_adds_epi16(a, b); }
inline __m128i subsS16(__m128i a, __m128i b) { return _mm_subs_epi16(a, b); }
inline __m128i mulhiU16(__m128i a, __m128i b) { return _mm_mulhi_epu16(a, b); }
inline __m128i mulhiS16(__m128i a, __m128i b) { return _mm_mulhi_epi16(a, b); }
inline __m128i srli16(__m128i a, int n) { return _mm_srli_epi16(a, n); }
inline __m128i srai16(__m128i a, int n) { return _mm_srai_epi16(a, n); }
inline __m128i slli16(__m128i a, int n) { return _mm_slli_epi16(a, n); }
inline __m128i packus16(__m128i a, __m128i b) { return _mm_packus_epi16(a, b); }
inline __m128i packs32(__m128i a, __m128i b) { return _mm_packs_epi32(a, b); }
inline __m128i unpacklo8(__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); }
inline __m128i unpackhi8(__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); }
inline __m128i unpacklo16(__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }
inline __m128i unpackhi16(__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }
inline __m128i madd16(__m128i a, __m128i b) { return _mm_madd_epi16(a, b); }
inline __m128i add32(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
inline __m128i srai32(__m128i a, int n) { return _mm_srai_epi32(a, n); }
inline __m128i and_(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
inline __m128i bsrli8(__m128i a) { return _mm_srli_si128(a, 8); }
template <class V>
V splat16(short v);
template <>
inline __m128i splat16<__m128i>(short v) {
    return _mm_set1_epi16(v);
}
template <class V>
V splat32(int v);
template <>
inline __m128i splat32<__m128i>(int v) {
    return _mm_set1_epi32(v);
}
template <class V>
V zero();
template <>
inline __m128i zero<__m128i>() {
    return _mm_setzero_si128();
}

#if QX_LEVEL >= 4
inline __m256i add16(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
inline __m256i sub16(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
inline __m256i addsU16(__m256i a, __m256i b) { return _mm256_adds_epu16(a, b); }
inline __m256i addsS16(__m256i a, __m256i b) { return _mm256_adds_epi16(a, b); }
inline __m256i subsS16(__m256i a, __m256i b) { return _mm256_subs_epi16(a, b); }
inline __m256i mulhiU16(__m256i a, __m256i b) { return _mm256_mulhi_epu16(a, b); }
inline __m256i mulhiS16(__m256i a, __m256i b) { return _mm256_mulhi_epi16(a, b); }
inline __m256i srli16(__m256i a, int n) { return _mm256_srli_epi16(a, n); }
inline __m256i srai16(__m256i a, int n) { return _mm256_srai_epi16(a, n); }
inline __m256i slli16(__m256i a, int n) { return _mm256_slli_epi16(a, n); }
inline __m256i packus16(__m256i a, __m256i b) { return _mm256_packus_epi16(a, b); }
inline __m256i packs32(__m256i a, __m256i b) { return _mm256_packs_epi32(a, b); }
inline __m256i unpacklo8(__m256i a, __m256i b) { return _mm256_unpacklo_epi8(a, b); }
inline __m256i unpackhi8(__m256i a, __m256i b) { return _mm256_unpackhi_epi8(a, b); }
inline __m256i unpacklo16(__m256i a, __m256i b) { return _mm256_unpacklo_epi16(a, b); }
inline __m256i unpackhi16(__m256i a, __m256i b) { return _mm256_unpackhi_epi16(a, b); }
inline __m256i madd16(__m256i a, __m256i b) { return _mm256_madd_epi16(a, b); }
inline __m256i add32(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
inline __m256i srai32(__m256i a, int n) { return _mm256_srai_epi32(a, n); }
inline __m256i and_(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
inline __m256i bsrli8(__m256i a) { return _mm256_srli_si256(a, 8); }
template <>
inline __m256i splat16<__m256i>(short v) {
    return _mm256_set1_epi16(v);
}
template <>
inline __m256i splat32<__m256i>(int v) {
    return _mm256_set1_epi32(v);
}
template <>
inline __m256i zero<__m256i>() {
    return _mm256_setzero_si256();
}
#endif

// Pixels per vector of bytes: 16 per 128-bit lane.
template <class V>
constexpr int32_t pixelsOf() {
    return static_cast<int32_t>(sizeof(V));
}

// Interleaved three-byte pixels.
inline void load3(const uint8_t* p, __m128i& a, __m128i& b, __m128i& c) { load3x16(p, a, b, c); }
inline void store3(uint8_t* p, __m128i a, __m128i b, __m128i c) { store3x16(p, a, b, c); }
// Byte runs: lane k holds bytes k * laneStride onward.
template <class V>
V loadRun(const uint8_t* p, ptrdiff_t lane);
template <class V>
V loadHalfRun(const uint8_t* p, ptrdiff_t lane);
template <>
inline __m128i loadRun<__m128i>(const uint8_t* p, ptrdiff_t) {
    return loadu(p);
}
template <>
inline __m128i loadHalfRun<__m128i>(const uint8_t* p, ptrdiff_t) {
    return loadl(p);
}
inline void storeRun(uint8_t* p, ptrdiff_t, __m128i v) { storeu(p, v); }
inline void storeHalfRun(uint8_t* p, ptrdiff_t, __m128i v) { storel(p, v); }
#if QX_LEVEL >= 4
inline void load3(const uint8_t* p, __m256i& a, __m256i& b, __m256i& c) { load3x32(p, a, b, c); }
inline void store3(uint8_t* p, __m256i a, __m256i b, __m256i c) { store3x32(p, a, b, c); }
template <>
inline __m256i loadRun<__m256i>(const uint8_t* p, ptrdiff_t lane) {
    return load2x16(p, p + lane);
}
template <>
inline __m256i loadHalfRun<__m256i>(const uint8_t* p, ptrdiff_t lane) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(loadl(p)), loadl(p + lane), 1);
}
inline void storeRun(uint8_t* p, ptrdiff_t lane, __m256i v) {
    storeu(p, _mm256_castsi256_si128(v));
    storeu(p + lane, _mm256_extracti128_si256(v, 1));
}
inline void storeHalfRun(uint8_t* p, ptrdiff_t lane, __m256i v) {
    storel(p, _mm256_castsi256_si128(v));
    storel(p + lane, _mm256_extracti128_si256(v, 1));
}
#endif
}  // namespace vec

// The widest vector of the level for the integer row kernels.
#if QX_LEVEL >= 4
using WideV = __m256i;
#else
using WideV = __m128i;
#endif

}  // namespace color
QX_LEVEL_END

#endif
