// The row pipeline of the 8-bit AHD demosaicing in vectors, for the levels
// with SSSE3 and up (the SSSE3 level builds the few SSE4.1 operations it
// uses, byte blends, zero extension and unsigned 16-bit minimum and maximum,
// from SSE2 ones with the same results): the same work rows and the same
// values as the reference pipeline of ahd8_walk.h, whose scalar stages finish
// every row the vectors leave (and take the columns of a band that its
// mirrored reads reach beyond the image). Segments read through the mirror
// rule keep the reference schedule; wide interiors of even height take the
// paired schedule (ahdVectorSegmentPaired: the hom of two rows per step, in
// one pass over both from level 3 on), which also runs on
// copies of source rows with mirrored columns (AhdMirroredRows) and with
// the tie state restarting inside a row, for a segment that stands for
// several side by side.
//
// The stack: a paired segment over mirrored rows keeps 8 rows of up to 2064
// bytes; the AVX2 level's hom step (ahd8_avx2.h) keeps about 26 KB more.
//
// Candidate stages keep one column per 16-bit lane (8 per 128-bit vector,
// 16 per 256-bit one); every intermediate lies within -1020 .. 1275, and the
// unsigned saturating pack of the store is the clamp to 0 .. 255. The
// decision carries its tie state through the lanes with a prefix scan.
//
// Memory: a chunk reads and writes only the columns its scalar counterpart
// reads and writes (candidate bytes 0 .. w + 5, hom bytes 0 .. w + 1, source
// columns x - 5 .. x + w + 4), so a vector level needs no more work buffer
// than the reference.
#ifndef QX_DEMOSAIC_AHD8_VECTOR_H
#define QX_DEMOSAIC_AHD8_VECTOR_H

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "demosaic/ahd8_walk.h"
#include "level.h"

#if QX_LEVEL < 1
#error "the vector pipeline needs SSSE3"
#endif

// Chunk bodies written once as lambdas, inlined like the loops they serve.
#define QX_AHD_INLINE_LAMBDA __attribute__((always_inline))

QX_LEVEL_BEGIN
namespace ahd8 {

// A 16-bit lane holding the signed bytes lo and hi.
constexpr int16_t ahdBytePair(int8_t lo, int8_t hi) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(hi) << 8 | static_cast<uint8_t>(lo)));
}

// b in the bytes where mask is all ones, a where it is zero (every mask
// byte is one or the other).
QX_AHD_INLINE __m128i ahdBlendBytes(__m128i a, __m128i b, __m128i mask) {
#if QX_LEVEL >= 2
    return _mm_blendv_epi8(a, b, mask);
#else
    return _mm_or_si128(_mm_andnot_si128(mask, a), _mm_and_si128(mask, b));
#endif
}

// 16-bit lanes in 128-bit vectors: eight columns per chunk.
struct AhdOps128 {
    using V = __m128i;
    static constexpr int32_t lanes = 8;
    static V load(const uint8_t* p) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
#if QX_LEVEL >= 2
        return _mm_cvtepu8_epi16(bytes);
#else
        return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
#endif
    }
    static void store(uint8_t* p, V v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v)); }
    static V add(V a, V b) { return _mm_add_epi16(a, b); }
    static V sub(V a, V b) { return _mm_sub_epi16(a, b); }
    static V shr1(V a) { return _mm_srai_epi16(a, 1); }
    static V shr2(V a) { return _mm_srai_epi16(a, 2); }
    static V min(V a, V b) { return _mm_min_epi16(a, b); }
    static V max(V a, V b) { return _mm_max_epi16(a, b); }
    // b in the lanes where mask is all ones, a elsewhere.
    static V select(V a, V b, V mask) { return ahdBlendBytes(a, b, mask); }
    // All ones in the lanes of the given index parity.
    static V parityMask(int32_t parity) {
        return parity ? _mm_set_epi16(-1, 0, -1, 0, -1, 0, -1, 0) : _mm_set_epi16(0, -1, 0, -1, 0, -1, 0, -1);
    }
    static V splat(int16_t k) { return _mm_set1_epi16(k); }
    static V shl7(V a) { return _mm_slli_epi16(a, 7); }
    // Bytes a[k], b[k] side by side in lane k.
    static V loadPairs(const uint8_t* a, const uint8_t* b) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
    }
    // ka * a[k] + kb * b[k] per lane of a loadPairs vector.
    static V pairSums(V pairs, int8_t ka, int8_t kb) {
        return _mm_maddubs_epi16(pairs, _mm_set1_epi16(ahdBytePair(ka, kb)));
    }
    static V mulv(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V shr8(V a) { return _mm_srai_epi16(a, 8); }
    static V shrLogical8(V a) { return _mm_srli_epi16(a, 8); }
    static V abs(V a) { return _mm_abs_epi16(a); }
#if QX_LEVEL >= 2
    static V minu(V a, V b) { return _mm_min_epu16(a, b); }
    static V maxu(V a, V b) { return _mm_max_epu16(a, b); }
#else
    // With d = max(a - b, 0) unsigned: min = a - d, max = b + d.
    static V minu(V a, V b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); }
    static V maxu(V a, V b) { return _mm_add_epi16(b, _mm_subs_epu16(a, b)); }
#endif
    static V equal(V a, V b) { return _mm_cmpeq_epi16(a, b); }
    static V greater(V a, V b) { return _mm_cmpgt_epi16(a, b); }
    static V andNot(V a, V b) { return _mm_andnot_si128(a, b); }
    // Lanes Shift .. 7 of lo, then lanes 0 .. Shift - 1 of hi.
    template <int Shift>
    static V lanesUp(V lo, V hi) {
        return _mm_alignr_epi8(hi, lo, 2 * Shift);
    }
    // The lanes as signed bytes.
    static void storeSigned(int8_t* p, V v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi16(v, v)); }
};

#if QX_LEVEL >= 4
// 16-bit lanes in 256-bit vectors: sixteen columns per chunk.
struct AhdOps256 {
    using V = __m256i;
    static constexpr int32_t lanes = 16;
    static V load(const uint8_t* p) {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static void store(uint8_t* p, V v) {
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
    }
    static V add(V a, V b) { return _mm256_add_epi16(a, b); }
    static V sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V shr1(V a) { return _mm256_srai_epi16(a, 1); }
    static V shr2(V a) { return _mm256_srai_epi16(a, 2); }
    static V min(V a, V b) { return _mm256_min_epi16(a, b); }
    static V max(V a, V b) { return _mm256_max_epi16(a, b); }
    static V select(V a, V b, V mask) { return _mm256_blendv_epi8(a, b, mask); }
    static V parityMask(int32_t parity) {
        const __m256i odd = _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
        return parity ? odd : _mm256_xor_si256(odd, _mm256_set1_epi32(-1));
    }
    static V splat(int16_t k) { return _mm256_set1_epi16(k); }
    static V shl7(V a) { return _mm256_slli_epi16(a, 7); }
    static V loadPairs(const uint8_t* a, const uint8_t* b) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi8(va, vb)), _mm_unpackhi_epi8(va, vb),
                                       1);
    }
    static V pairSums(V pairs, int8_t ka, int8_t kb) {
        return _mm256_maddubs_epi16(pairs, _mm256_set1_epi16(ahdBytePair(ka, kb)));
    }
    static V mulv(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V shr8(V a) { return _mm256_srai_epi16(a, 8); }
    static V shrLogical8(V a) { return _mm256_srli_epi16(a, 8); }
    static V abs(V a) { return _mm256_abs_epi16(a); }
    static V minu(V a, V b) { return _mm256_min_epu16(a, b); }
    static V maxu(V a, V b) { return _mm256_max_epu16(a, b); }
    static V equal(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
    static V greater(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
    static V andNot(V a, V b) { return _mm256_andnot_si256(a, b); }
    // Lanes Shift .. 15 of lo, then lanes 0 .. Shift - 1 of hi, across the
    // two 128-bit halves.
    template <int Shift>
    static V lanesUp(V lo, V hi) {
        return _mm256_alignr_epi8(_mm256_permute2x128_si256(lo, hi, 0x21), lo, 2 * Shift);
    }
    static void storeSigned(int8_t* p, V v) {
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(v, v), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
    }
};
#endif

// The green rule of ahd::greenAlong, lane by lane.
template <class Ops>
QX_AHD_INLINE typename Ops::V ahdGreenAlongV(typename Ops::V s, typename Ops::V g1, typename Ops::V g2,
                                             typename Ops::V s1, typename Ops::V s2) {
    const typename Ops::V t = Ops::add(Ops::shr1(Ops::add(g1, g2)), Ops::shr2(Ops::sub(Ops::sub(Ops::add(s, s), s1), s2)));
    return Ops::min(Ops::max(t, Ops::min(g1, g2)), Ops::max(g1, g2));
}

// Lanes of the sites of byte parity p in a chunk starting at byte at.
template <class Ops>
QX_AHD_INLINE typename Ops::V ahdSitesFrom(int32_t at, int32_t p) {
    return Ops::parityMask(p ^ (at & 1));
}

#if QX_LEVEL >= 4
// Step 1 (a) of a row read directly, 32 bytes per step from byte i on while
// i <= last, in 16-bit lanes that hold the byte pairs (i + 2k, i + 2k + 1):
// one byte of each pair is a G site, which keeps its sample, the other an R
// or B site, which takes the green along each direction (LowIsGreen: the G
// site comes first). r0 .. rp2 are the source rows rel - 2 .. rel + 2 from
// the byte 0 column. Reads row bytes i - 2 .. i + 33, writes bytes
// i .. i + 31 of both green rows. Returns the first byte not done.
// 32 bytes as sixteen 16-bit lanes of byte pairs, one G site and one R or
// B site each (LowIsGreen: the G site is the low byte), and the halves of
// the lanes.
template <bool LowIsGreen>
struct AhdBytePairs {
    QX_AHD_INLINE static __m256i at(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    QX_AHD_INLINE static __m256i low(__m256i v) { return _mm256_and_si256(v, _mm256_set1_epi16(0x00FF)); }
    QX_AHD_INLINE static __m256i high(__m256i v) { return _mm256_srli_epi16(v, 8); }
    QX_AHD_INLINE static __m256i greenHalf(__m256i v) { return LowIsGreen ? low(v) : high(v); }
    QX_AHD_INLINE static __m256i colourHalf(__m256i v) { return LowIsGreen ? high(v) : low(v); }
};

template <bool LowIsGreen>
QX_AHD_INLINE int32_t ahdGreenPairs32(const uint8_t* r0, const uint8_t* rm1, const uint8_t* rp1, const uint8_t* rm2,
                                      const uint8_t* rp2, uint8_t* gH, uint8_t* gV, int32_t i, int32_t last) {
    using Ops = AhdOps256;
    using P = AhdBytePairs<LowIsGreen>;
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    // A green in the low bytes or the high bytes of the lanes, with the
    // native greens of the row in the other half.
    const auto withGreens = [&](__m256i computed, __m256i row) QX_AHD_INLINE_LAMBDA {
        return LowIsGreen ? _mm256_or_si256(P::low(row), _mm256_slli_epi16(computed, 8))
                          : _mm256_or_si256(computed, _mm256_andnot_si256(lowBytes, row));
    };
    for (; i <= last; i += 32) {
        const __m256i C = P::at(r0 + i), Cl = P::at(r0 + i - 2), Cr = P::at(r0 + i + 2);
        const __m256i s = P::colourHalf(C);
        // Along the row: the greens next to each colour site lie in its own
        // pair and in the pair on its other side.
        const __m256i g1 = LowIsGreen ? P::low(C) : P::high(Cl);
        const __m256i g2 = LowIsGreen ? P::low(Cr) : P::high(C);
        const __m256i h = ahdGreenAlongV<Ops>(s, g1, g2, P::colourHalf(Cl), P::colourHalf(Cr));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(gH + i), withGreens(h, C));
        const __m256i v = ahdGreenAlongV<Ops>(s, P::colourHalf(P::at(rm1 + i)), P::colourHalf(P::at(rp1 + i)),
                                              P::colourHalf(P::at(rm2 + i)), P::colourHalf(P::at(rp2 + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(gV + i), withGreens(v, C));
    }
    return i;
}
#endif

// Step 1 (a) of ahdGreenRow in chunks, the last one ending at the row's end
// where its reads allow (its overlap with the chunk before rewrites equal
// bytes); the bytes of a band whose taps leave the image go to the scalar
// stage.
// Without Copies the row's samples stay out of its colour rows but for their
// two outer bytes (a colour step that reads them from the source fills the
// rest itself); the caller then guarantees a direct source and a row of at
// least one vector.
template <class Ops, bool Mirror, int Phase, bool Copies = true, class Source = AhdSource<Mirror>>
inline void ahdGreenRowV(const Source& src, const AhdWork& work, int32_t x, int32_t y, int32_t w,
                         int32_t rel, const int32_t* cols = nullptr) {
    // The scalar stage, through the segment's column map where there is one.
    const auto scalar = [&](int32_t from, int32_t to) {
        if constexpr (Mirror) {
            if (cols != nullptr) return ahdGreenRow<Mirror, Phase, true>(src, work, x, y, w, rel, from, to, cols);
        }
        ahdGreenRow<Mirror, Phase>(src, work, x, y, w, rel, from, to);
    };
    using V = typename Ops::V;
    constexpr int32_t L = Ops::lanes;
    const AhdRowLayout<Phase> lay(rel);
    const int32_t n = w + 6, x0 = x - 3;
    int32_t begin = 0, last = n - L;  // first byte of the first and of the last chunk
    if constexpr (Mirror) {
        const int32_t lowest = 2 - x0;  // first byte whose taps lie at column >= 0
        if (lowest > 0) begin = lowest;
        const int32_t highest = src.lastX - x0 - (L - 1) - 2;  // last chunk start inside the right edge
        if (highest < last) last = highest;
    }
    if (begin > last) {
        scalar(0, -1);
        return;
    }
    using Reach = ahd::AhdReach<Mirror>;
    const Reach py = static_cast<Reach>(y) + rel;
    const uint8_t* r0 = inOwnRegister(elementAt(src.row(py), x0));
    const uint8_t* rm1 = inOwnRegister(elementAt(src.row(py - 1), x0));
    const uint8_t* rp1 = inOwnRegister(elementAt(src.row(py + 1), x0));
    const uint8_t* rm2 = inOwnRegister(elementAt(src.row(py - 2), x0));
    const uint8_t* rp2 = inOwnRegister(elementAt(src.row(py + 2), x0));
    uint8_t* gV = work.green(rel, dirV);
    uint8_t* gH = work.green(rel, dirH);
    const int32_t own = lay.redRow ? colourRed : colourBlue;
    uint8_t* cV = work.colour(rel, own, dirV);
    uint8_t* cH = work.colour(rel, own, dirH);
    const auto chunk = [&](int32_t i, V greenSites) QX_AHD_INLINE_LAMBDA {
        const V s = Ops::load(r0 + i);
        const V h = ahdGreenAlongV<Ops>(s, Ops::load(r0 + i - 1), Ops::load(r0 + i + 1), Ops::load(r0 + i - 2),
                                        Ops::load(r0 + i + 2));
        const V v = ahdGreenAlongV<Ops>(s, Ops::load(rm1 + i), Ops::load(rp1 + i), Ops::load(rm2 + i),
                                        Ops::load(rp2 + i));
        Ops::store(gH + i, Ops::select(h, s, greenSites));
        Ops::store(gV + i, Ops::select(v, s, greenSites));
        if (Copies) {
            Ops::store(cH + i, s);
            Ops::store(cV + i, s);
        }
    };
    const V greenSites = ahdSitesFrom<Ops>(begin, lay.gParity);
    int32_t i = begin;
#if QX_LEVEL >= 4
    // Pairs of 32 bytes while their reads stay in the source window; the
    // chunks after them start at even bytes, as greenSites assumes.
    if constexpr (!Mirror && !Copies && Ops::lanes == 16) {
        i = lay.gParity == 0 ? ahdGreenPairs32<true>(r0, rm1, rp1, rm2, rp2, gH, gV, i, w - 26)
                             : ahdGreenPairs32<false>(r0, rm1, rp1, rm2, rp2, gH, gV, i, w - 26);
    }
#endif
    for (; i <= last; i += L) chunk(i, greenSites);
    if (i < n && i - L < last) {
        chunk(last, ahdSitesFrom<Ops>(last, lay.gParity));
        i = last + L;
    }
    if (!Copies) {
        // The colour step writes the own-colour rows at bytes 1 .. w + 4;
        // their outer bytes keep the row's samples, as the copies leave them.
        cH[0] = cV[0] = r0[0];
        cH[n - 1] = cV[n - 1] = r0[n - 1];
    }
    if (begin > 0) scalar(0, begin);
    if (i < n) scalar(i, n);
}

#if QX_LEVEL >= 4
// Step 1 (b) and (c) of a row whose samples come from the source, 32 bytes
// per step from byte i on while i <= last, in 16-bit lanes that hold the
// byte pairs (i + 2k, i + 2k + 1): one byte of each pair is a G site, the
// other an R or B site (LowIsGreen: the G site comes first), so one lane
// vector holds each kind of site and every value is computed once. The
// neighbours across a pair come from loads two bytes to the left or right.
// Reads bytes i - 2 .. i + 33 of the rows, writes bytes i .. i + 31 of the
// row's two colour rows. Returns the first byte not done.
template <bool LowIsGreen>
QX_AHD_INLINE int32_t ahdColourPairs32(const uint8_t* g, const uint8_t* gu, const uint8_t* gd, const uint8_t* up,
                                       const uint8_t* dn, const uint8_t* own, uint8_t* ownRow, uint8_t* otherRow,
                                       int32_t i, int32_t last) {
    using P = AhdBytePairs<LowIsGreen>;
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i interleave =
        _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6,
                         14, 7, 15);
    // Sample - green of the rows above plus below at the G sites of the
    // pairs starting at byte k.
    const auto across = [&](int32_t k) QX_AHD_INLINE_LAMBDA {
        return _mm256_add_epi16(_mm256_sub_epi16(P::greenHalf(P::at(up + k)), P::greenHalf(P::at(gu + k))),
                                _mm256_sub_epi16(P::greenHalf(P::at(dn + k)), P::greenHalf(P::at(gd + k))));
    };
    // The G sites' colour neighbours on the far side of their pair, and the
    // colour sites' G neighbours on the far side of theirs.
    constexpr int32_t farColour = LowIsGreen ? -2 : 2;
    constexpr int32_t farGreen = LowIsGreen ? 2 : -2;
    for (; i <= last; i += 32) {
        const __m256i G = P::at(g + i);
        const __m256i ownNow = P::at(own + i);
        const __m256i F = _mm256_sub_epi16(P::colourHalf(ownNow), P::colourHalf(G));
        const __m256i Ffar =
            _mm256_sub_epi16(P::colourHalf(P::at(own + i + farColour)), P::colourHalf(P::at(g + i + farColour)));
        const __m256i E = across(i), Efar = across(i + farGreen);
        const __m256i greenG = P::greenHalf(G);
        // Own colour at the G sites, clamped here; the native samples stay.
        const __m256i ownG = _mm256_min_epi16(
            _mm256_max_epi16(_mm256_add_epi16(greenG, _mm256_srai_epi16(_mm256_add_epi16(F, Ffar), 1)), zero),
            lowBytes);
        const __m256i ownOut = LowIsGreen ? _mm256_or_si256(ownG, _mm256_andnot_si256(lowBytes, ownNow))
                                          : _mm256_or_si256(_mm256_slli_epi16(ownG, 8), P::low(ownNow));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(ownRow + i), ownOut);
        // Other colour at the G sites (above and below) and at the colour
        // sites (diagonals), clamped by the unsigned pack.
        const __m256i atGreen = _mm256_add_epi16(greenG, _mm256_srai_epi16(E, 1));
        const __m256i atColour =
            _mm256_add_epi16(P::colourHalf(G), _mm256_srai_epi16(_mm256_add_epi16(E, Efar), 2));
        const __m256i packed = LowIsGreen ? _mm256_packus_epi16(atGreen, atColour)
                                          : _mm256_packus_epi16(atColour, atGreen);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(otherRow + i), _mm256_shuffle_epi8(packed, interleave));
    }
    return i;
}
#endif

// Step 1 (b) and (c) of ahdColourRow in chunks from byte 1, the last one
// ending at byte w + 4; rows narrower than a vector take the scalar stage.
// Given samples (the source rows rel - 1, rel and rel + 1, each from column
// x - 3, so that byte i lines up with the work rows' byte i), the samples
// come from the source rather than from the copies in the colour rows, and
// the row's own colour row is only written; the caller then guarantees a
// row of at least one vector.
template <class Ops, int Phase>
inline void ahdColourRowV(const AhdWork& work, int32_t w, int32_t rel, const uint8_t* const* samples = nullptr) {
    using V = typename Ops::V;
    constexpr int32_t L = Ops::lanes;
    const int32_t end = w + 5;
    if (end - 1 < L) {
        ahdColourRow<Phase>(work, w, rel);
        return;
    }
    const AhdRowLayout<Phase> lay(rel);
    for (int32_t d = 0; d < 2; ++d) {
        const AhdColourRows<Phase> rows(work, rel, d);
        const uint8_t *g = rows.g, *gu = rows.gu, *gd = rows.gd;
        const uint8_t* up = samples ? samples[0] : rows.up;
        const uint8_t* dn = samples ? samples[2] : rows.dn;
        uint8_t *ownRow = rows.ownRow, *otherRow = rows.otherRow;
        const uint8_t* ownIn = samples ? samples[1] : ownRow;
        // Each chunk's own-colour bytes are stored after the next chunk has
        // loaded its own: that load overlaps the store by one byte (a native
        // sample, which the store rewrites unchanged), and a load waiting on
        // a partly overlapping store would stall.
        V pending = V();
        int32_t pendingAt = -1;
        const auto chunk = [&](int32_t i, V greenSites) QX_AHD_INLINE_LAMBDA {
            const V G = Ops::load(g + i);
            const V Gl = Ops::load(g + i - 1), Gr = Ops::load(g + i + 1);
            const V ownNow = Ops::load(ownIn + i);
            const V ownLeft = Ops::load(ownIn + i - 1), ownRight = Ops::load(ownIn + i + 1);
            if (pendingAt >= 0) Ops::store(ownRow + pendingAt, pending);
            const V ownPair = Ops::shr1(Ops::add(Ops::sub(ownLeft, Gl), Ops::sub(ownRight, Gr)));
            pending = Ops::select(ownNow, Ops::add(G, ownPair), greenSites);
            pendingAt = i;
            const V dUp = Ops::sub(Ops::load(up + i), Ops::load(gu + i));
            const V dDn = Ops::sub(Ops::load(dn + i), Ops::load(gd + i));
            const V pair = Ops::add(G, Ops::shr1(Ops::add(dUp, dDn)));
            const V diag = Ops::add(Ops::add(Ops::sub(Ops::load(up + i - 1), Ops::load(gu + i - 1)),
                                             Ops::sub(Ops::load(up + i + 1), Ops::load(gu + i + 1))),
                                    Ops::add(Ops::sub(Ops::load(dn + i - 1), Ops::load(gd + i - 1)),
                                             Ops::sub(Ops::load(dn + i + 1), Ops::load(gd + i + 1))));
            Ops::store(otherRow + i, Ops::select(Ops::add(G, Ops::shr2(diag)), pair, greenSites));
        };
        const V greenSites = ahdSitesFrom<Ops>(1, lay.gParity);
        int32_t i = 1;
#if QX_LEVEL >= 4
        // Samples from the source: the first chunk, then pairs of 32 bytes
        // while their loads stay in the rows' bytes 0 .. w + 5. The chunks
        // start at odd bytes throughout, as greenSites assumes.
        if constexpr (Ops::lanes == 16) {
            if (samples != nullptr && 1 + L <= w - 28) {
                chunk(1, greenSites);
                Ops::store(ownRow + pendingAt, pending);
                pendingAt = -1;
                i = lay.gParity == 1
                        ? ahdColourPairs32<true>(g, gu, gd, up, dn, ownIn, ownRow, otherRow, 1 + L, w - 28)
                        : ahdColourPairs32<false>(g, gu, gd, up, dn, ownIn, ownRow, otherRow, 1 + L, w - 28);
            }
        }
#endif
        // While the loads of the chunk after stay in the row: the
        // differences sample - green of the chunk's left neighbours
        // (own colour, F) and of the rows above plus below (other colour,
        // E) are carried from the chunk before, and the centre and right
        // ones come by lane shifts. The own-colour bytes these loads read
        // at i + L - 1 on are samples no chunk rewrites, and no load
        // overlaps an earlier store, so the stores need not wait.
        if (i + 2 * L - 2 <= end) {
            const int32_t p = i - 1;
            V Fp = Ops::sub(Ops::load(ownIn + p), Ops::load(g + p));
            V Ep = Ops::add(Ops::sub(Ops::load(up + p), Ops::load(gu + p)),
                            Ops::sub(Ops::load(dn + p), Ops::load(gd + p)));
            for (; i + 2 * L - 2 <= end; i += L) {
                const int32_t n = i + L - 1;
                const V G = Ops::load(g + i);
                const V ownNow = Ops::load(ownIn + i);
                const V Fn = Ops::sub(Ops::load(ownIn + n), Ops::load(g + n));
                const V En = Ops::add(Ops::sub(Ops::load(up + n), Ops::load(gu + n)),
                                      Ops::sub(Ops::load(dn + n), Ops::load(gd + n)));
                const V ownPair = Ops::shr1(Ops::add(Fp, Ops::template lanesUp<2>(Fp, Fn)));
                Ops::store(ownRow + i, Ops::select(ownNow, Ops::add(G, ownPair), greenSites));
                const V pair = Ops::add(G, Ops::shr1(Ops::template lanesUp<1>(Ep, En)));
                const V diag = Ops::add(G, Ops::shr2(Ops::add(Ep, Ops::template lanesUp<2>(Ep, En))));
                Ops::store(otherRow + i, Ops::select(diag, pair, greenSites));
                Fp = Fn;
                Ep = En;
            }
        }
        for (; i + L <= end; i += L) chunk(i, greenSites);
        if (i < end) {
            // The pending bytes first; the last chunk overlaps them and
            // rewrites equal values.
            if (pendingAt >= 0) Ops::store(ownRow + pendingAt, pending);
            pendingAt = -1;
            chunk(end - L, ahdSitesFrom<Ops>(end - L, lay.gParity));
        }
        if (pendingAt >= 0) Ops::store(ownRow + pendingAt, pending);
    }
}

// Step 2 in chunks of one vector of 16-bit lanes. YUV as in ahdYuv8; the
// chroma distance is kept in unsigned 16-bit lanes (it never exceeds 57,248,
// so the wrapping products and sum are exact) and compared unsigned, the
// luma distance (0 .. 219) signed. The middle rows' YUV of candidate bytes
// j + 1 .. j + L (prev, kept from the chunk before) and j + L + 1 .. j + 2L
// (next, kept for the chunk after) give the left, centre and right
// neighbours by lane shifts, so each middle-row candidate is converted once.
template <class Ops>
struct AhdYuvV {
    typename Ops::V y, u, v;
};

// Every term comes from byte pairs multiplied and added with signed byte
// weights: (R, B) with the R and B weights (at most 28,560 in size: no
// saturation), and (G, 2) with the G weight and 64, which also adds the
// rounding 128 (Y's 129 G is 128 G by a shift plus G from the pair). Whole
// products keep the compiler from splitting constant multiplications into
// shifts and adds. Y's sum reaches 56,228 and wraps as a signed lane, which
// the logical shift reads unsigned; U's and V's stay within int16.
template <class Ops>
QX_AHD_INLINE AhdYuvV<Ops> ahdYuvV(const uint8_t* r, const uint8_t* g, const uint8_t* b) {
    using V = typename Ops::V;
    const V RB = Ops::loadPairs(r, b), G = Ops::load(g);
    const V G2 = Ops::add(G, Ops::splat(0x0200));
    const V y = Ops::add(Ops::add(Ops::pairSums(RB, 66, 25), Ops::pairSums(G2, 1, 64)), Ops::shl7(G));
    const V u = Ops::add(Ops::pairSums(RB, -38, 112), Ops::pairSums(G2, -74, 64));
    const V v = Ops::add(Ops::pairSums(RB, 112, -18), Ops::pairSums(G2, -94, 64));
    return AhdYuvV<Ops>{Ops::shrLogical8(y), Ops::shr8(u), Ops::shr8(v)};
}

template <class Ops, int Shift>
QX_AHD_INLINE AhdYuvV<Ops> ahdYuvUp(const AhdYuvV<Ops>& lo, const AhdYuvV<Ops>& hi) {
    return AhdYuvV<Ops>{Ops::template lanesUp<Shift>(lo.y, hi.y), Ops::template lanesUp<Shift>(lo.u, hi.u),
                        Ops::template lanesUp<Shift>(lo.v, hi.v)};
}

template <class Ops>
struct AhdDiffV {
    typename Ops::V luma, chroma;
};

template <class Ops>
QX_AHD_INLINE AhdDiffV<Ops> ahdDiffV(const AhdYuvV<Ops>& p, const AhdYuvV<Ops>& q) {
    using V = typename Ops::V;
    const V du = Ops::sub(p.u, q.u), dv = Ops::sub(p.v, q.v);
    return AhdDiffV<Ops>{Ops::abs(Ops::sub(p.y, q.y)), Ops::add(Ops::mulv(du, du), Ops::mulv(dv, dv))};
}

// The hom bytes of one chunk from its distances [direction][left, right,
// up, down].
template <class Ops>
QX_AHD_INLINE void ahdHomFromDiffs(const AhdDiffV<Ops> diff[2][4], int8_t* hom) {
    using V = typename Ops::V;
    const V leps = Ops::min(Ops::max(diff[dirH][0].luma, diff[dirH][1].luma),
                            Ops::max(diff[dirV][2].luma, diff[dirV][3].luma));
    const V abeps = Ops::minu(Ops::maxu(diff[dirH][0].chroma, diff[dirH][1].chroma),
                              Ops::maxu(diff[dirV][2].chroma, diff[dirV][3].chroma));
    // All ones where a neighbour lies within both thresholds; cntH - cntV is
    // the sum of the V masks minus the sum of the H masks.
    const auto within = [&](const AhdDiffV<Ops>& e) {
        return Ops::andNot(Ops::greater(e.luma, leps), Ops::equal(Ops::maxu(e.chroma, abeps), abeps));
    };
    V h = Ops::splat(0);
    for (int32_t k = 0; k < 4; ++k) h = Ops::add(Ops::sub(h, within(diff[dirH][k])), within(diff[dirV][k]));
    Ops::storeSigned(hom, h);
}

// Without Carried the middle row's three neighbours are converted from
// their own loads (bytes j + 1 .. j + L + 2), for the last chunk of a row.
template <class Ops, bool Carried>
QX_AHD_INLINE void ahdHomChunk(const uint8_t* const red[2][3], const uint8_t* const green[2][3],
                        const uint8_t* const blue[2][3], int32_t j, int8_t* hom, AhdYuvV<Ops> prev[2]) {
    constexpr int32_t L = Ops::lanes;
    const int32_t i = j + 2;
    AhdDiffV<Ops> diff[2][4];  // left, right, up, down
    for (int32_t d = 0; d < 2; ++d) {
        const auto middle = [&](int32_t at) {
            return ahdYuvV<Ops>(red[d][1] + at, green[d][1] + at, blue[d][1] + at);
        };
        AhdYuvV<Ops> c;
        if (Carried) {
            const AhdYuvV<Ops> next = middle(i + L - 1);
            c = ahdYuvUp<Ops, 1>(prev[d], next);
            diff[d][0] = ahdDiffV<Ops>(c, prev[d]);
            diff[d][1] = ahdDiffV<Ops>(c, ahdYuvUp<Ops, 2>(prev[d], next));
            prev[d] = next;
        } else {
            c = middle(i);
            diff[d][0] = ahdDiffV<Ops>(c, middle(i - 1));
            diff[d][1] = ahdDiffV<Ops>(c, middle(i + 1));
        }
        diff[d][2] = ahdDiffV<Ops>(c, ahdYuvV<Ops>(red[d][0] + i, green[d][0] + i, blue[d][0] + i));
        diff[d][3] = ahdDiffV<Ops>(c, ahdYuvV<Ops>(red[d][2] + i, green[d][2] + i, blue[d][2] + i));
    }
    ahdHomFromDiffs<Ops>(diff, hom + j);
}

// Step 2: hom of row rel in vector chunks, carrying the middle row's YUV
// while a chunk's conversions stay in the row's bytes 0 .. w + 5; rows
// narrower than a vector take the reference stage.
// The hom bytes j .. w + 1 of row rel, in chunks that load their neighbours,
// the last one ending at the row's end (its overlap with the chunk before
// rewrites equal bytes); rows narrower than a vector take the reference
// stage.
template <class Ops>
inline void ahdHomRowRestV(const AhdWork& work, int32_t w, int32_t rel, int32_t j) {
    constexpr int32_t L = Ops::lanes;
    const int32_t count = w + 2;
    if (count >= L && j < count) {
        const AhdHomInputs in(work, rel);
        int8_t* hom = work.hom(rel);
        for (; j + L <= count; j += L) ahdHomChunk<Ops, false>(in.red, in.green, in.blue, j, hom, nullptr);
        if (j < count) ahdHomChunk<Ops, false>(in.red, in.green, in.blue, count - L, hom, nullptr);
        return;
    }
    ahdHomRow(work, w, rel, j);
}

template <class Ops>
inline void ahdHomRowV(const AhdWork& work, int32_t w, int32_t rel) {
    constexpr int32_t L = Ops::lanes;
    const AhdHomInputs in(work, rel);
    const auto& red = in.red;
    const auto& green = in.green;
    const auto& blue = in.blue;
    int8_t* hom = work.hom(rel);
    int32_t j = 0;
    if (2 * L - 5 <= w) {
        AhdYuvV<Ops> prev[2];
        for (int32_t d = 0; d < 2; ++d) prev[d] = ahdYuvV<Ops>(red[d][1] + 1, green[d][1] + 1, blue[d][1] + 1);
        for (; j + 2 * L - 5 <= w; j += L) ahdHomChunk<Ops, true>(red, green, blue, j, hom, prev);
    }
    ahdHomRowRestV<Ops>(work, w, rel, j);
}

// Step 2 for the two rows rel and rel + 1 at once, from the candidate rows
// rel - 1 .. rel + 2: each row's YUV is converted once per chunk, the two
// middle rows' carried as in ahdHomRowV, and the distance between the two
// middle rows serves as the lower one's up and the upper one's down (both
// distances are symmetric).
template <class Ops>
inline void ahdHomRowPairV(const AhdWork& work, int32_t w, int32_t rel) {
    constexpr int32_t L = Ops::lanes;
    const uint8_t* red[2][4];
    const uint8_t* green[2][4];
    const uint8_t* blue[2][4];
    for (int32_t d = 0; d < 2; ++d)
        for (int32_t k = 0; k < 4; ++k) {
            red[d][k] = work.colour(rel - 1 + k, colourRed, d);
            green[d][k] = work.green(rel - 1 + k, d);
            blue[d][k] = work.colour(rel - 1 + k, colourBlue, d);
        }
    int8_t* homA = work.hom(rel);
    int8_t* homB = work.hom(rel + 1);
    const auto yuvAt = [&](int32_t d, int32_t k, int32_t at) QX_AHD_INLINE_LAMBDA {
        return ahdYuvV<Ops>(red[d][k] + at, green[d][k] + at, blue[d][k] + at);
    };
    int32_t j = 0;
    if (2 * L - 5 <= w) {
        AhdYuvV<Ops> prev[2][2];  // [direction][row rel, rel + 1]
        for (int32_t d = 0; d < 2; ++d)
            for (int32_t m = 0; m < 2; ++m) prev[d][m] = yuvAt(d, 1 + m, 1);
        for (; j + 2 * L - 5 <= w; j += L) {
            const int32_t i = j + 2;
            AhdDiffV<Ops> diffA[2][4], diffB[2][4];  // left, right, up, down
            for (int32_t d = 0; d < 2; ++d) {
                const AhdYuvV<Ops> nextA = yuvAt(d, 1, i + L - 1), nextB = yuvAt(d, 2, i + L - 1);
                const AhdYuvV<Ops> cA = ahdYuvUp<Ops, 1>(prev[d][0], nextA);
                const AhdYuvV<Ops> cB = ahdYuvUp<Ops, 1>(prev[d][1], nextB);
                diffA[d][0] = ahdDiffV<Ops>(cA, prev[d][0]);
                diffA[d][1] = ahdDiffV<Ops>(cA, ahdYuvUp<Ops, 2>(prev[d][0], nextA));
                diffA[d][2] = ahdDiffV<Ops>(cA, yuvAt(d, 0, i));
                diffA[d][3] = ahdDiffV<Ops>(cA, cB);
                diffB[d][0] = ahdDiffV<Ops>(cB, prev[d][1]);
                diffB[d][1] = ahdDiffV<Ops>(cB, ahdYuvUp<Ops, 2>(prev[d][1], nextB));
                diffB[d][2] = diffA[d][3];
                diffB[d][3] = ahdDiffV<Ops>(cB, yuvAt(d, 3, i));
                prev[d][0] = nextA;
                prev[d][1] = nextB;
            }
            ahdHomFromDiffs<Ops>(diffA, homA + j);
            ahdHomFromDiffs<Ops>(diffB, homB + j);
        }
    }
    ahdHomRowRestV<Ops>(work, w, rel, j);
    ahdHomRowRestV<Ops>(work, w, rel + 1, j);
}

// Steps 3 and 4 for eight pixels at a time. The 3x3 sums fit signed bytes
// (-36 .. 36). The tie rule (a sum of 0 keeps the direction of the pixel to
// its left) is a prefix scan over the lanes: a lane with a non-zero sum
// knows its direction, lane 0 takes the previous chunk's last direction if
// it does not, and three steps of shifting the known directions up by 1, 2
// and 4 lanes fill the rest.
// The byte operations of the scan, in 128-bit vectors and (at the AVX2
// level) per 128-bit half of 256-bit ones.
template <int Shift>
QX_AHD_INLINE __m128i ahdBytesUp(__m128i v) {
    return _mm_slli_si128(v, Shift);
}
QX_AHD_INLINE __m128i ahdOrBytes(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
#if QX_LEVEL >= 4
template <int Shift>
QX_AHD_INLINE __m256i ahdBytesUp(__m256i v) {
    return _mm256_slli_si256(v, Shift);
}
QX_AHD_INLINE __m256i ahdBlendBytes(__m256i a, __m256i b, __m256i mask) { return _mm256_blendv_epi8(a, b, mask); }
QX_AHD_INLINE __m256i ahdOrBytes(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
#endif

template <int Shift, class Vec>
QX_AHD_INLINE void ahdTieStep(Vec& vert, Vec& known) {
    const Vec vs = ahdBytesUp<Shift>(vert);
    const Vec ks = ahdBytesUp<Shift>(known);
    vert = ahdBlendBytes(vs, vert, known);
    known = ahdOrBytes(known, ks);
}

// Eight or sixteen bytes of a row, in the low lanes of a vector.
template <int N>
QX_AHD_INLINE __m128i ahdLoadBytes(const void* p) {
    return N == 16 ? _mm_loadu_si128(static_cast<const __m128i*>(p))
                   : _mm_loadl_epi64(static_cast<const __m128i*>(p));
}

// The candidate rows and hom rows of one output row.
struct AhdOutputRows {
    const int8_t* hom[3];
    const uint8_t* red[2];
    const uint8_t* green[2];
    const uint8_t* blue[2];
};

// Interleaves R, G, B bytes 0 .. 7 of three vectors into 24 bytes at out:
// byte k is R, G or B of pixel k / 3, R and G taken from the interleaved RG
// vector, B from the B vector.
QX_AHD_INLINE void ahdStoreRgb8(__m128i rg, __m128i b, uint8_t* out) {
    const __m128i rgLo = _mm_setr_epi8(0, 1, -1, 2, 3, -1, 4, 5, -1, 6, 7, -1, 8, 9, -1, 10);
    const __m128i bLo = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    const __m128i rgHi = _mm_setr_epi8(11, -1, 12, 13, -1, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i bHi = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_or_si128(_mm_shuffle_epi8(rg, rgLo), _mm_shuffle_epi8(b, bLo)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16),
                     _mm_or_si128(_mm_shuffle_epi8(rg, rgHi), _mm_shuffle_epi8(b, bHi)));
}

// Output pixels u .. u + N - 1 (N = 8 or 16) of a row; carry holds in every
// byte the direction of pixel u - 1 (all ones for V) and is updated.
// The column sums of the three hom rows at bytes u .. u + N - 1.
template <int N>
QX_AHD_INLINE __m128i ahdHomColumns(const AhdOutputRows& rows, int32_t u) {
    return _mm_add_epi8(_mm_add_epi8(ahdLoadBytes<N>(rows.hom[0] + u), ahdLoadBytes<N>(rows.hom[1] + u)),
                        ahdLoadBytes<N>(rows.hom[2] + u));
}

// The 3x3 sums of pixels u .. u + N - 1, from their own loads.
template <int N>
QX_AHD_INLINE __m128i ahdHomSums(const AhdOutputRows& rows, int32_t u) {
    return _mm_add_epi8(_mm_add_epi8(ahdHomColumns<N>(rows, u), ahdHomColumns<N>(rows, u + 1)),
                        ahdHomColumns<N>(rows, u + 2));
}

template <int N>
QX_AHD_INLINE void ahdOutputChunk(const AhdOutputRows& rows, int32_t u, uint8_t* out, __m128i& carry,
                                  __m128i sum) {
    const __m128i zero = _mm_setzero_si128();
    __m128i known = _mm_xor_si128(_mm_cmpeq_epi8(sum, zero), _mm_set1_epi8(-1));
    __m128i vert = _mm_cmpgt_epi8(zero, sum);
    const __m128i lane0 = _mm_cvtsi32_si128(0xFF);
    vert = _mm_or_si128(vert, _mm_and_si128(_mm_andnot_si128(known, carry), lane0));
    known = _mm_or_si128(known, lane0);
    ahdTieStep<1>(vert, known);
    ahdTieStep<2>(vert, known);
    ahdTieStep<4>(vert, known);
    if (N == 16) ahdTieStep<8>(vert, known);
    carry = _mm_shuffle_epi8(vert, _mm_set1_epi8(N - 1));
    const int32_t i = u + 3;
    const auto pick = [&](const uint8_t* const planes[2]) {
        return ahdBlendBytes(ahdLoadBytes<N>(planes[dirH] + i), ahdLoadBytes<N>(planes[dirV] + i), vert);
    };
    const __m128i R = pick(rows.red), G = pick(rows.green), B = pick(rows.blue);
    uint8_t* px = elementAt(out, u, 3);
    ahdStoreRgb8(_mm_unpacklo_epi8(R, G), B, px);
    if (N == 16) ahdStoreRgb8(_mm_unpackhi_epi8(R, G), _mm_srli_si128(B, 8), px + 24);
}

#if QX_LEVEL >= 4
// The column sums of the three hom rows at bytes u .. u + 31.
QX_AHD_INLINE __m256i ahdHomColumns32(const AhdOutputRows& rows, int32_t u) {
    const auto at = [&](int32_t k) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows.hom[k] + u)); };
    return _mm256_add_epi8(_mm256_add_epi8(at(0), at(1)), at(2));
}

// Interleaves the 32 R, G and B bytes of three vectors into 96 bytes at out.
// Within each 128-bit half (16 pixels, 48 bytes) a byte shuffle moves pixel
// k's R to byte 3k mod 16, its G to 3k + 1 mod 16 and its B to 3k + 2 mod 16
// (3 is prime to 16, so each is a permutation); then the 16 bytes at output
// bytes 16m .. 16m + 15 of the half take, at byte p, the plane of
// (16m + p) mod 3, and the halves' thirds are put in order.
QX_AHD_INLINE void ahdStoreRgb32(__m256i R, __m256i G, __m256i B, uint8_t* out) {
    const auto both = [](__m128i half) QX_AHD_INLINE_LAMBDA { return _mm256_broadcastsi128_si256(half); };
    const __m256i r = _mm256_shuffle_epi8(R, both(_mm_setr_epi8(0, 11, 6, 1, 12, 7, 2, 13, 8, 3, 14, 9, 4, 15, 10, 5)));
    const __m256i g = _mm256_shuffle_epi8(G, both(_mm_setr_epi8(5, 0, 11, 6, 1, 12, 7, 2, 13, 8, 3, 14, 9, 4, 15, 10)));
    const __m256i b = _mm256_shuffle_epi8(B, both(_mm_setr_epi8(10, 5, 0, 11, 6, 1, 12, 7, 2, 13, 8, 3, 14, 9, 4, 15)));
    // All ones at the bytes p with p mod 3 = 0, 1 and 2.
    const __m256i at0 = both(_mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1));
    const __m256i at1 = both(_mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0));
    const __m256i at2 = both(_mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0));
    // Third m: byte p belongs to plane (16m + p) mod 3 = (m + p) mod 3.
    const __m256i t0 = _mm256_blendv_epi8(_mm256_blendv_epi8(r, g, at1), b, at2);
    const __m256i t1 = _mm256_blendv_epi8(_mm256_blendv_epi8(r, g, at0), b, at1);
    const __m256i t2 = _mm256_blendv_epi8(_mm256_blendv_epi8(r, g, at2), b, at0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(t0, t1, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(t2, t0, 0x30));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), _mm256_permute2x128_si256(t1, t2, 0x31));
}

// Output pixels u .. u + 31 in 256-bit vectors, from their 3x3 sums. The
// prefix scan of the tie rule runs in each 128-bit half (byte shifts do not
// cross them); the lanes of the upper half that no known lane of their half
// precedes then take the direction of the lower half's last lane.
QX_AHD_INLINE void ahdOutputChunk32(const AhdOutputRows& rows, int32_t u, uint8_t* out, __m128i& carry,
                                    __m256i sum) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i known = _mm256_xor_si256(_mm256_cmpeq_epi8(sum, zero), _mm256_set1_epi8(-1));
    __m256i vert = _mm256_cmpgt_epi8(zero, sum);
    const __m256i lane0 = _mm256_setr_epi32(0xFF, 0, 0, 0, 0, 0, 0, 0);
    vert = _mm256_or_si256(
        vert, _mm256_and_si256(_mm256_andnot_si256(known, _mm256_inserti128_si256(zero, carry, 0)), lane0));
    known = _mm256_or_si256(known, lane0);
    ahdTieStep<1>(vert, known);
    ahdTieStep<2>(vert, known);
    ahdTieStep<4>(vert, known);
    ahdTieStep<8>(vert, known);
    const __m128i last = _mm_set1_epi8(15);
    const __m128i lowLast = _mm_shuffle_epi8(_mm256_castsi256_si128(vert), last);
    vert = _mm256_blendv_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lowLast), lowLast, 1), vert, known);
    carry = _mm_shuffle_epi8(_mm256_extracti128_si256(vert, 1), last);
    const int32_t i = u + 3;
    const auto pick = [&](const uint8_t* const planes[2]) {
        return _mm256_blendv_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(planes[dirH] + i)),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(planes[dirV] + i)), vert);
    };
    ahdStoreRgb32(pick(rows.red), pick(rows.green), pick(rows.blue), elementAt(out, u, 3));
}
#endif

// Output pixels from .. to - 1 of row rel, with the tie state starting at H
// at pixel from (the whole row by default): thirty-two pixels at a time, then
// sixteen, then eight, then the reference stage with the direction the
// vectors left.
inline void ahdOutputRowV(const AhdWork& work, int32_t w, int32_t rel, uint8_t* out, int32_t from = 0,
                          int32_t to = -1) {
    const AhdOutputRows rows{{work.hom(rel - 1), work.hom(rel), work.hom(rel + 1)},
                             {work.colour(rel, colourRed, dirV), work.colour(rel, colourRed, dirH)},
                             {work.green(rel, dirV), work.green(rel, dirH)},
                             {work.colour(rel, colourBlue, dirV), work.colour(rel, colourBlue, dirH)}};
    const int32_t end = to < 0 ? w : to;
    __m128i carry = _mm_setzero_si128();  // starts at H
    int32_t u = from;
#if QX_LEVEL >= 4
    // Thirty-two pixels at a time while the next chunk's column sums lie in
    // the hom rows, as below.
    if (u + 62 <= w && u + 32 <= end) {
        __m256i cols = ahdHomColumns32(rows, u);
        for (; u + 62 <= w && u + 32 <= end; u += 32) {
            const __m256i next = ahdHomColumns32(rows, u + 32);
            const __m256i across = _mm256_permute2x128_si256(cols, next, 0x21);
            const __m256i sum = _mm256_add_epi8(_mm256_add_epi8(cols, _mm256_alignr_epi8(across, cols, 1)),
                                                _mm256_alignr_epi8(across, cols, 2));
            ahdOutputChunk32(rows, u, out, carry, sum);
            cols = next;
        }
    }
#endif
    // While the column sums of the next sixteen bytes lie in the hom rows
    // (bytes 0 .. w + 1), each chunk's 3x3 sums come from its own column
    // sums and the next chunk's, shifted by one and two bytes.
    if (u + 30 <= w && u + 16 <= end) {
        __m128i cols = ahdHomColumns<16>(rows, u);
        for (; u + 30 <= w && u + 16 <= end; u += 16) {
            const __m128i next = ahdHomColumns<16>(rows, u + 16);
            const __m128i sum = _mm_add_epi8(_mm_add_epi8(cols, _mm_alignr_epi8(next, cols, 1)),
                                             _mm_alignr_epi8(next, cols, 2));
            ahdOutputChunk<16>(rows, u, out, carry, sum);
            cols = next;
        }
    }
    for (; u + 16 <= end; u += 16) ahdOutputChunk<16>(rows, u, out, carry, ahdHomSums<16>(rows, u));
    for (; u + 8 <= end; u += 8) ahdOutputChunk<8>(rows, u, out, carry, ahdHomSums<8>(rows, u));
    if (u < end) ahdOutputRow(work, w, rel, out, u, _mm_cvtsi128_si32(carry) ? -1 : ahd::tieStart, end);
}

// The pixels of a row where the tie state starts afresh (always pixel 0),
// for a segment that stands for several segments of the region split side
// by side.
struct AhdTieRestarts {
    int32_t at[3] = {0, 0, 0};
    int32_t count = 1;
};

inline void ahdOutputRowV(const AhdWork& work, int32_t w, int32_t rel, uint8_t* out, const AhdTieRestarts& restarts) {
    for (int32_t k = 0; k < restarts.count; ++k)
        ahdOutputRowV(work, w, rel, out, restarts.at[k], k + 1 < restarts.count ? restarts.at[k + 1] : w);
}

// Source rows read through copies of columns x - 5 .. x + w + 4 with the
// mirror rule applied at the image's left and right edges, so that the
// stages of the paired schedule read a segment that reaches those edges as
// they read a direct source (the rows themselves must lie in the image). A
// row is copied when the walk first needs it and kept while the walk reads
// it: the green step of row t reads rows t - 2 .. t + 2, the colour step
// before it rows t - 3 .. t - 1.
struct AhdMirroredRows {
    static constexpr int32_t maxWidth = 2048;
    static constexpr int32_t slots = 8;
    static constexpr int32_t pitch = maxWidth + 16;

    AhdMirroredRows(const AhdSource<true>& image, int32_t x, int32_t w, int32_t firstRow)
        : image(image), x(x), w(w), ready(firstRow - 1) {}

    // Column 0 of row py: the copy begins at column x - 5, and only columns
    // x - 5 .. x + w + 4 are read through the result.
    const uint8_t* row(int32_t py) const {
        return reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(copies[py & (slots - 1)]) -
                                                static_cast<uintptr_t>(static_cast<intptr_t>(x - 5)));
    }
    int32_t col(int32_t px) const { return px; }
    // Copies the rows up to py not yet copied.
    void need(int32_t py) const {
        for (; ready < py;) copy(++ready);
    }

private:
    void copy(int32_t py) const {
        uint8_t* d = copies[py & (slots - 1)];
        const uint8_t* s = image.row(py);
        // The columns in 64 bits: the last ones lie past 2^31 - 1 at the
        // right edge of an image that wide.
        const int64_t first = static_cast<int64_t>(x) - 5, last = static_cast<int64_t>(x) + w + 4;
        const int32_t lo = first < 0 ? 0 : static_cast<int32_t>(first);
        const int32_t hi = last > image.lastX ? image.lastX : static_cast<int32_t>(last);
        memcpy(d + (lo - first), elementAt(s, lo), static_cast<size_t>(hi - lo + 1));
        // The row after next is copied two rows of the walk later: asking
        // for it now hides the time its first read from memory takes.
        if (py <= image.lastY - 2) {
            const char* next = reinterpret_cast<const char*>(elementAt(image.row(py + 2), lo));
            for (int32_t k = 0; k <= hi - lo; k += 64) _mm_prefetch(next + k, _MM_HINT_T0);
        }
        for (int64_t c = first; c < lo; ++c) d[c - first] = ahdSample(s, image.col(c));
        for (int64_t c = static_cast<int64_t>(hi) + 1; c <= last; ++c) d[c - first] = ahdSample(s, image.col(c));
    }

    const AhdSource<true>& image;
    int32_t x, w;
    mutable int32_t ready;  // the last row copied
    alignas(32) mutable uint8_t copies[slots][pitch];
};

// The hom of two rows at a time as a step of the paired schedule. A level
// may bring a step of its own, which can keep state from one pair of rows to
// the next (it is made at the start of each segment).
template <class Ops>
struct AhdHomPairV {
    void operator()(const AhdWork& work, int32_t w, int32_t rel) { ahdHomRowPairV<Ops>(work, w, rel); }
};

// The same step as two single rows, each converting its own three candidate
// rows: more conversions, but no more vectors live at once than one row
// needs, for levels without the three-operand forms, where the pair's YUV
// and distances do not fit the eight registers.
template <class Ops>
struct AhdHomRowsV {
    void operator()(const AhdWork& work, int32_t w, int32_t rel) {
        ahdHomRowV<Ops>(work, w, rel);
        ahdHomRowV<Ops>(work, w, rel + 1);
    }
};

// The source is read directly or through a copy of its rows (Source, with
// the rows that the step at t reads made ready by need(y + t + 2)).
template <class Ops, int Phase, class HomPair, class Source = AhdSource<false>>
void ahdVectorSegmentPaired(const Source& src, uint8_t* pDst, int32_t dstStep, int32_t x, int32_t y,
                            int32_t w, int32_t h, const AhdWork& work,
                            const AhdTieRestarts& restarts = AhdTieRestarts()) {
    HomPair homPair;
    for (int32_t t = -3; t <= h + 2; ++t) {
        src.need(y + t + 2);
        ahdGreenRowV<Ops, false, Phase, false>(src, work, x, y, w, t);
        if (t - 1 >= -2) {
            const int32_t py = y + t - 1;
            const uint8_t* const samples[3] = {elementAt(src.row(py - 1), x - 3), elementAt(src.row(py), x - 3),
                                               elementAt(src.row(py + 1), x - 3)};
            ahdColourRowV<Ops, Phase>(work, w, t - 1, samples);
        }
        if (t >= 2 && (t & 1) == 0) {
            homPair(work, w, t - 3);
            if (t - 4 >= 0) ahdOutputRowV(work, w, t - 4, rowAt(pDst, dstStep, t - 4), restarts);
            if (t - 3 >= 0) ahdOutputRowV(work, w, t - 3, rowAt(pDst, dstStep, t - 3), restarts);
        }
    }
    // The last row has no colour step: its colour rows keep its samples, as
    // the reference schedule's copies leave them. Its slot held the colour
    // rows of output row h - 2, written out just above.
    const uint8_t* last = elementAt(src.row(y + h + 2), x - 3);
    const AhdRowLayout<Phase> lay(h + 2);
    const int32_t own = lay.redRow ? colourRed : colourBlue;
    memcpy(work.colour(h + 2, own, dirV), last, static_cast<size_t>(w + 6));
    memcpy(work.colour(h + 2, own, dirH), last, static_cast<size_t>(w + 6));
}

// The whole segment, in the order of ahdWalkSegment.
template <class Ops, bool Mirror, int Phase, class HomPair = AhdHomPairV<Ops>>
void ahdVectorSegment(const AhdSource<Mirror>& src, uint8_t* pDst, int32_t dstStep, int32_t x, int32_t y,
                      int32_t w, int32_t h, const AhdWork& work) {
    if constexpr (!Mirror) {
        if ((h & 1) == 0 && w >= 2 * Ops::lanes) {
            ahdVectorSegmentPaired<Ops, Phase, HomPair>(src, pDst, dstStep, x, y, w, h, work);
            return;
        }
    }
    // A narrow band's mirrored columns, worked out once rather than at every
    // tap of every row.
    constexpr int32_t mapLength = 64;
    int32_t map[mapLength];
    const int32_t* cols = nullptr;
    if (Mirror && w + 10 <= mapLength) {
        for (int32_t k = 0; k < w + 10; ++k) map[k] = src.col(static_cast<ahd::AhdReach<Mirror>>(x) - 5 + k);
        cols = map;
    }
    for (int32_t t = -3; t <= h + 2; ++t) {
        ahdGreenRowV<Ops, Mirror, Phase>(src, work, x, y, w, t, cols);
        if (t - 1 >= -2) ahdColourRowV<Ops, Phase>(work, w, t - 1);
        if (t - 2 >= -1) ahdHomRowV<Ops>(work, w, t - 2);
        // Without a destination the segment only leaves its work rows.
        if (t - 3 >= 0 && pDst != nullptr)
            ahdOutputRowV(work, w, t - 3, rowAt(pDst, dstStep, t - 3));
    }
}

}  // namespace ahd8
QX_LEVEL_END

#endif
