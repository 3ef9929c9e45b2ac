// Row steps of the 16-bit AHD demosaicing that the AVX2 level runs in its
// own form (the other steps are those of ahd16_vector.h), with the values of
// the scalar steps of ahd16_pipeline.h bit for bit.
//
// Homogeneity: a chunk of up to 128 hom values of one or two rows at a
// time, eight per 256-bit vector in 32-bit lanes. The YUV of the rows whose
// hom values are computed is converted once per chunk and kept on the stack
// (their left and right neighbours need it at three column offsets); the
// rows above and below only meet the chunk's rows at the same column, so
// their YUV goes straight into the distances, which are kept per column.
// The chroma distance is formed as |p|^2 + |n|^2 - 2 p.n modulo 2^32 with
// every |.|^2 stored plus 2^30: each distance then carries 2^31 on top of
// its true value, which turns the unsigned order of the true values into
// the signed order of the stored ones (the true values lie below 2^32).
#ifndef QX_DEMOSAIC_AHD16_AVX2_H
#define QX_DEMOSAIC_AHD16_AVX2_H

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "demosaic/ahd16_vector.h"
#include "level.h"

#if QX_LEVEL < 4
#error "ahd16_avx2.h is the AVX2 level's code"
#endif

QX_LEVEL_BEGIN
namespace ahd16k {

struct Avx2Hom {
    // Hom values per chunk.
    static constexpr int32_t chunk = 128;

    // YUV of one candidate row, one direction, over chunk + 2 columns (the
    // chunk's pixels and one column on each side): Y less 28160 (only
    // differences of Y count); U and V as the low and high 16-bit halves of
    // one word; U^2 + V^2 + 2^30.
    struct alignas(32) YuvRow {
        int32_t y[chunk + 8], uv[chunk + 8], norm[chunk + 8];
    };
    // Distances (luma, and chroma plus 2^31) between pairs of candidates,
    // one pair per column of the chunk (or per column gap).
    struct alignas(32) DistRow {
        int32_t l[chunk + 8], a[chunk + 8];
    };
    struct Yv {
        __m256i y, uv, norm;
    };
    struct Dist {
        __m256i l, a;
    };

    static __m256i load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(int32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static __m256i widen(const uint16_t* p) {
        return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    // Two 16-bit coefficients in every 32-bit lane, for madd.
    static __m256i coeffs(int32_t low, int32_t high) {
        return _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (low & 0xFFFF)));
    }

    // YUV of eight candidates from their samples as madd pairs: rg holds
    // R and G, bk B and the constant 128, each sample offset by -32768
    // (signed 16-bit). The coefficients of U and V sum to 0, so the offset
    // drops out of them; that of Y, 220 * 32768, is a multiple of 256 and
    // lowers Y by 28160 exactly. The 128 with coefficient 1 is the rounding
    // term of all three.
    QX_AHD_INLINE static Yv yuvOfPairs(__m256i rg, __m256i bk) {
        const __m256i y = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(rg, coeffs(66, 129)), _mm256_madd_epi16(bk, coeffs(25, 1))), 8);
        const __m256i u = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(rg, coeffs(-38, -74)), _mm256_madd_epi16(bk, coeffs(112, 1))), 8);
        // (s >> 8) << 16 is s << 8 with its low 16 bits cleared: V lands in
        // the high half, and the blend replaces the low half by U.
        const __m256i v8 = _mm256_slli_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(rg, coeffs(112, -94)), _mm256_madd_epi16(bk, coeffs(-18, 1))), 8);
        const __m256i uv = _mm256_blend_epi16(u, v8, 0xAA);
        const __m256i norm = _mm256_add_epi32(_mm256_madd_epi16(uv, uv), _mm256_set1_epi32(1 << 30));
        return Yv{y, uv, norm};
    }
    // YUV of the eight candidates at r, g, b.
    QX_AHD_INLINE static Yv yuv8(const uint16_t* r, const uint16_t* g, const uint16_t* b) {
        const __m256i rg = _mm256_xor_si256(_mm256_or_si256(widen(r), _mm256_slli_epi32(widen(g), 16)),
                                            _mm256_set1_epi32(static_cast<int32_t>(0x80008000u)));
        const __m256i bk = _mm256_xor_si256(widen(b), _mm256_set1_epi32(0x00808000));
        return yuvOfPairs(rg, bk);
    }
    // YUV of the sixteen candidates at r, g, b: columns 0 .. 7 into lo,
    // 8 .. 15 into hi. The 64-bit quarters go in the order 0, 2, 1, 3, so
    // that the word interleaves of each 128-bit half pair columns 0 .. 7
    // and 8 .. 15 in order.
    QX_AHD_INLINE static void yuv16(const uint16_t* r, const uint16_t* g, const uint16_t* b, Yv& lo, Yv& hi) {
        const __m256i flip = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
        auto quarters = [&](const uint16_t* p) QX_AHD16_INLINE_LAMBDA {
            return _mm256_xor_si256(
                _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), 0xD8), flip);
        };
        const __m256i R = quarters(r), G = quarters(g), B = quarters(b);
        const __m256i k = _mm256_set1_epi16(128);
        lo = yuvOfPairs(_mm256_unpacklo_epi16(R, G), _mm256_unpacklo_epi16(B, k));
        hi = yuvOfPairs(_mm256_unpackhi_epi16(R, G), _mm256_unpackhi_epi16(B, k));
    }
    // The samples of one candidate row, one direction.
    struct Planes {
        const uint16_t *r, *g, *b;
    };
    static Planes planes(const CandidateRows& c, int dir) {
        return dir == 0 ? Planes{c.rH, c.gH, c.bH} : Planes{c.rV, c.gV, c.bV};
    }
    QX_AHD_INLINE static Yv at(const YuvRow& t, int32_t j) {
        return Yv{load(t.y + j), load(t.uv + j), load(t.norm + j)};
    }
    QX_AHD_INLINE static Dist dist(const Yv& p, const Yv& n) {
        const __m256i dot = _mm256_madd_epi16(p.uv, n.uv);
        return Dist{_mm256_abs_epi32(_mm256_sub_epi32(p.y, n.y)),
                    _mm256_sub_epi32(_mm256_add_epi32(p.norm, n.norm), _mm256_add_epi32(dot, dot))};
    }
    QX_AHD_INLINE static void put(DistRow& d, int32_t j, const Dist& v) {
        store(d.l + j, v.l);
        store(d.a + j, v.a);
    }
    // All ones where the neighbour's distances lie below both thresholds
    // plus one, that is within them.
    QX_AHD_INLINE static __m256i within(const DistRow& d, int32_t j, __m256i leps1, __m256i aeps1) {
        return _mm256_and_si256(_mm256_cmpgt_epi32(leps1, load(d.l + j)), _mm256_cmpgt_epi32(aeps1, load(d.a + j)));
    }
    static void storeHom(uint16_t* p, __m256i v) {
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(v, v), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
    }

    // Runs body(j) over j = 0, 8, ... with the last vector moved back to end
    // at count (count >= 8).
    template <class Body>
    QX_AHD_INLINE static void vectors(int32_t count, const Body& body) {
        for (int32_t j = 0;; j += 8) {
            if (j + 8 > count) j = count - 8;  // moves back over columns done
            body(j);
            if (j + 8 >= count) break;
        }
    }
    // The same in blocks of sixteen (body16) where count allows, else of
    // eight (body8); count >= 8.
    template <class Body16, class Body8>
    QX_AHD_INLINE static void blocks(int32_t count, const Body16& body16, const Body8& body8) {
        if (count < 16) return vectors(count, body8);
        for (int32_t j = 0;; j += 16) {
            if (j + 16 > count) j = count - 16;
            body16(j);
            if (j + 16 >= count) break;
        }
    }

    // Hom values k0 .. k0+n-1 (8 <= n <= chunk) of the candidate rows
    // c[1 .. RowsOut] (c[0] above, c[RowsOut + 1] below) into
    // homOut[0 .. RowsOut-1]. Hom value k belongs to buffer column k + 2.
    template <int RowsOut>
    static void homChunk(const CandidateRows* c, int32_t k0, int32_t n, uint16_t* const* homOut) {
        YuvRow t[RowsOut][2];           // [row][H, V]: columns k0 + 1 .. k0 + n + 2
        DistRow side[RowsOut][2];       // between columns j and j + 1 of t
        DistRow vert[RowsOut + 1][2];   // between rows q and q + 1 of c, per pixel
#pragma GCC unroll 2
        for (int q = 0; q < RowsOut; ++q)
#pragma GCC unroll 2
            for (int dir = 0; dir < 2; ++dir) {
                YuvRow& row = t[q][dir];
                const Planes p = planes(c[q + 1], dir);
                const int32_t i0 = k0 + 1;
                auto put3 = [&](int32_t j, const Yv& v) QX_AHD16_INLINE_LAMBDA {
                    store(row.y + j, v.y);
                    store(row.uv + j, v.uv);
                    store(row.norm + j, v.norm);
                };
                blocks(
                    n + 2,
                    [&](int32_t j) QX_AHD16_INLINE_LAMBDA {
                        Yv lo, hi;
                        yuv16(p.r + i0 + j, p.g + i0 + j, p.b + i0 + j, lo, hi);
                        put3(j, lo);
                        put3(j + 8, hi);
                    },
                    [&](int32_t j) QX_AHD16_INLINE_LAMBDA { put3(j, yuv8(p.r + i0 + j, p.g + i0 + j, p.b + i0 + j)); });
                DistRow& d = side[q][dir];
                vectors(n + 1, [&](int32_t j) QX_AHD16_INLINE_LAMBDA { put(d, j, dist(at(row, j), at(row, j + 1))); });
            }
        // The rows above and below: their YUV meets one row of t, column by
        // column, and is not kept.
        auto outer = [&](const CandidateRows& cr, int dir, const YuvRow& row, DistRow& d) QX_AHD16_INLINE_LAMBDA {
            const Planes p = planes(cr, dir);
            const int32_t i0 = k0 + 2;
            blocks(
                n,
                [&](int32_t j) QX_AHD16_INLINE_LAMBDA {
                    Yv lo, hi;
                    yuv16(p.r + i0 + j, p.g + i0 + j, p.b + i0 + j, lo, hi);
                    put(d, j, dist(lo, at(row, j + 1)));
                    put(d, j + 8, dist(hi, at(row, j + 9)));
                },
                [&](int32_t j) QX_AHD16_INLINE_LAMBDA {
                    put(d, j, dist(yuv8(p.r + i0 + j, p.g + i0 + j, p.b + i0 + j), at(row, j + 1)));
                });
        };
#pragma GCC unroll 2
        for (int dir = 0; dir < 2; ++dir) {
            outer(c[0], dir, t[0][dir], vert[0][dir]);
#pragma GCC unroll 2
            for (int q = 1; q < RowsOut; ++q)
                vectors(n, [&](int32_t j) QX_AHD16_INLINE_LAMBDA {
                    put(vert[q][dir], j, dist(at(t[q - 1][dir], j + 1), at(t[q][dir], j + 1)));
                });
            outer(c[RowsOut + 1], dir, t[RowsOut - 1][dir], vert[RowsOut][dir]);
        }
#pragma GCC unroll 2
        for (int q = 0; q < RowsOut; ++q) {
            const DistRow &hs = side[q][0], &vs = side[q][1];
            const DistRow &hu = vert[q][0], &hd = vert[q + 1][0], &vu = vert[q][1], &vd = vert[q + 1][1];
            uint16_t* const out = homOut[q] + k0;
            vectors(n, [&](int32_t j) QX_AHD16_INLINE_LAMBDA {
                const __m256i one = _mm256_set1_epi32(1);
                const __m256i leps1 = _mm256_add_epi32(
                    _mm256_min_epi32(_mm256_max_epi32(load(hs.l + j), load(hs.l + j + 1)),
                                     _mm256_max_epi32(load(vu.l + j), load(vd.l + j))),
                    one);
                const __m256i aeps1 = _mm256_add_epi32(
                    _mm256_min_epi32(_mm256_max_epi32(load(hs.a + j), load(hs.a + j + 1)),
                                     _mm256_max_epi32(load(vu.a + j), load(vd.a + j))),
                    one);
                const __m256i inH = _mm256_add_epi32(
                    _mm256_add_epi32(within(hs, j, leps1, aeps1), within(hs, j + 1, leps1, aeps1)),
                    _mm256_add_epi32(within(hu, j, leps1, aeps1), within(hd, j, leps1, aeps1)));
                const __m256i inV = _mm256_add_epi32(
                    _mm256_add_epi32(within(vs, j, leps1, aeps1), within(vs, j + 1, leps1, aeps1)),
                    _mm256_add_epi32(within(vu, j, leps1, aeps1), within(vd, j, leps1, aeps1)));
                // The masks count -1 per neighbour within: count_H - count_V.
                storeHom(out + j, _mm256_sub_epi32(inV, inH));
            });
        }
    }

    template <int RowsOut>
    static void homRows(const CandidateRows* c, int32_t count, uint16_t* const* homOut) {
        for (int32_t k0 = 0; k0 < count; k0 += chunk) {
            const int32_t k1 = k0 + chunk < count ? k0 + chunk : count;
            const int32_t start = k1 - k0 < 8 ? k1 - 8 : k0;  // count >= 8: start >= 0
            homChunk<RowsOut>(c, start, k1 - start, homOut);
        }
    }
};

// pshufb controls that put the words of one channel of eight pixels
// where the three output vectors of those pixels take them (word w of
// output vector t is channel (8t + w) mod 3 of pixel (8t + w) / 3;
// every w has one t for each channel), and the vpblendw masks that take
// channel 1 and channel 2 into output vector t.
struct Avx2InterleaveMasks {
    alignas(32) uint8_t spread[3][32];
    int blend1[3], blend2[3];
    constexpr Avx2InterleaveMasks() : spread(), blend1(), blend2() {
        for (int ch = 0; ch < 3; ++ch)
            for (int w = 0; w < 8; ++w)
                for (int t = 0; t < 3; ++t)
                    if ((8 * t + w) % 3 == ch) {
                        const int p = (8 * t + w) / 3;
                        for (int half = 0; half < 2; ++half) {
                            spread[ch][16 * half + 2 * w] = static_cast<uint8_t>(2 * p);
                            spread[ch][16 * half + 2 * w + 1] = static_cast<uint8_t>(2 * p + 1);
                        }
                    }
        for (int t = 0; t < 3; ++t)
            for (int w = 0; w < 8; ++w) {
                if ((8 * t + w) % 3 == 1) blend1[t] |= 1 << w;
                if ((8 * t + w) % 3 == 2) blend2[t] |= 1 << w;
            }
    }
};
constexpr Avx2InterleaveMasks avx2InterleaveMasks{};

// Columns i .. i+15 as eight 32-bit lanes of pairs (columns i + 2k and
// i + 2k + 1), from image rows (bytes) or buffer rows (samples), and the
// two halves of the lanes.
struct Avx2Pairs {
    static __m256i pairs(const uint8_t* row, int32_t i) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * static_cast<ptrdiff_t>(i)));
    }
    static __m256i pairs(const uint16_t* row, int32_t i) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
    }
    static __m256i lo(__m256i v) { return _mm256_and_si256(v, _mm256_set1_epi32(0xFFFF)); }
    static __m256i hi(__m256i v) { return _mm256_srli_epi32(v, 16); }

    // block(k) over the blocks of sixteen columns in [i, i1), i of parity
    // np and i1 - i >= 16, the last one moved back to the last start of
    // parity np at or before i1 - 16 (its overlap rewrites equal values);
    // returns where the blocks end.
    template <class Block>
    QX_AHD_INLINE static int32_t pairBlocks(int32_t i, int32_t i1, int32_t np, const Block& block) {
        for (; i + 16 <= i1; i += 16) block(i);
        if (i == i1) return i;
        const int32_t last = ((i1 - 16 - np) & ~1) + np;
        block(last);
        return last + 16;
    }
};

// The green step sixteen columns at a time, lanes as in VectorSteps: an R
// or B site in the low half, the G site (which keeps its sample) in the
// high half.
struct Avx2Green : Avx2Pairs {
    QX_AHD_INLINE static __m256i along(__m256i s, __m256i g1, __m256i g2, __m256i s1, __m256i s2) {
        const __m256i t = _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(g1, g2), 1),
                                           _mm256_srai_epi32(_mm256_sub_epi32(_mm256_add_epi32(s, s), _mm256_add_epi32(s1, s2)), 2));
        return _mm256_min_epi32(_mm256_max_epi32(t, _mm256_min_epi32(g1, g2)), _mm256_max_epi32(g1, g2));
    }
    // Columns i .. i+15 (i of parity np): reads columns i-2 .. i+16 of the
    // row itself and i .. i+15 of the rows above and below.
    QX_AHD_INLINE static void block(const uint8_t* const src[5], int32_t i, uint16_t* gV, uint16_t* gH) {
        const __m256i p = pairs(src[2], i), s = lo(p);
        const __m256i h = along(s, lo(pairs(src[2], i - 1)), hi(p), lo(pairs(src[2], i - 2)), hi(pairs(src[2], i + 1)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(gH + i), _mm256_blend_epi16(h, p, 0xAA));
        const __m256i v =
            along(s, lo(pairs(src[1], i)), lo(pairs(src[3], i)), lo(pairs(src[0], i)), lo(pairs(src[4], i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(gV + i), _mm256_blend_epi16(v, p, 0xAA));
    }
    // Buffer columns [i0, i1) of one row, as VectorSteps::greenSpan, the
    // last block moved back to end at i1 or i1 - 1 (its overlap rewrites
    // equal values) and a column left over after it alone.
    static void greenSpan(const uint8_t* const rows[5], int32_t c0, int32_t i0, int32_t i1, int32_t np,
                          uint16_t* gV, uint16_t* gH) {
        const uint8_t* src[5];
        const int32_t i = greenPairsStart(rows, c0, i0, i1, np, gV, gH, src);
        if (i + 16 > i1) return ahd16k::greenSpan<false>(rows, c0, i, i1, np, 0, gV, gH);
        const int32_t end = pairBlocks(i, i1, np, [&](int32_t k) QX_AHD16_INLINE_LAMBDA { block(src, k, gV, gH); });
        if (end < i1) ahd16k::greenSpan<false>(rows, c0, end, i1, np, 0, gV, gH);
    }
};

// The red-blue step sixteen columns at a time: eight lanes, each an R or B
// site (low half) and the G site to its right (high half), as in
// VectorSteps. The source parts of the sums are shared by both directions,
// and the unsigned saturating pack of the results is the clamp to
// 0 .. 65535 (the site's own sample passes it unchanged).
struct Avx2Colour : Avx2Pairs {
    // Lanes a0 b0 a1 b1 .. of the 32-bit lanes a and b, saturated to
    // 0 .. 65535: the pack gives a0-3 b0-3 | a4-7 b4-7, the shuffle pairs them.
    QX_AHD_INLINE static __m256i interleave(__m256i a, __m256i b) {
        const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3,
                                               10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
        return _mm256_shuffle_epi8(_mm256_packus_epi32(a, b), order);
    }
    static void put(uint16_t* row, int32_t i, __m256i v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), v);
    }

    // Columns i .. i+15 (i of parity np) in one direction, g its greens.
    // src: the image rows above, this and below, from buffer column 0.
    QX_AHD_INLINE static void block(const uint8_t* const src[3], int32_t i, const uint16_t* const g[3], uint16_t* own,
                                    uint16_t* other) {
        const __m256i sP = pairs(src[1], i);
        const __m256i s = lo(sP), green = hi(sP);
        // Samples less greens of the two neighbours above and below the G
        // site, of the four diagonal neighbours of the R or B site, and of
        // the G site's left and right neighbours.
        const __m256i col = _mm256_sub_epi32(_mm256_add_epi32(hi(pairs(src[0], i)), hi(pairs(src[2], i))),
                                             _mm256_add_epi32(hi(pairs(g[0], i)), hi(pairs(g[2], i))));
        const __m256i diag = _mm256_add_epi32(
            col, _mm256_sub_epi32(_mm256_add_epi32(lo(pairs(src[0], i - 1)), lo(pairs(src[2], i - 1))),
                                  _mm256_add_epi32(lo(pairs(g[0], i - 1)), lo(pairs(g[2], i - 1)))));
        const __m256i g1 = lo(pairs(g[1], i));
        const __m256i row = _mm256_sub_epi32(_mm256_add_epi32(s, hi(pairs(src[1], i + 1))),
                                             _mm256_add_epi32(g1, hi(pairs(g[1], i + 1))));
        put(own, i, interleave(s, _mm256_add_epi32(green, _mm256_srai_epi32(row, 1))));
        put(other, i, interleave(_mm256_add_epi32(g1, _mm256_srai_epi32(diag, 2)),
                                 _mm256_add_epi32(green, _mm256_srai_epi32(col, 1))));
    }
    // The blocks of one direction over [i, i1), i1 - i >= 16; returns where
    // they end.
    QX_AHD_INLINE static int32_t direction(const uint8_t* const src[3], int32_t i, int32_t i1, int32_t np,
                                           const uint16_t* const g[3], uint16_t* own, uint16_t* other) {
        return pairBlocks(i, i1, np, [&](int32_t k) QX_AHD16_INLINE_LAMBDA { block(src, k, g, own, other); });
    }

    // Buffer columns [i0, i1) of one row, as VectorSteps::colourSpan: the
    // blocks of sixteen from the first R or B site, the last one moved back
    // to end at i1 or i1 - 1 (its overlap rewrites equal values), the rest
    // one column at a time. A block reads columns i-1 .. i+16 of the row
    // itself, as the single columns do, and i-1 .. i+15 of the rows above
    // and below.
    static void colourSpan(const uint8_t* const rows[3], int32_t c0, int32_t i0, int32_t i1, int32_t np,
                           const uint16_t* const gV[3], const uint16_t* const gH[3], uint16_t* ownV, uint16_t* ownH,
                           uint16_t* otherV, uint16_t* otherH) {
        const uint8_t* src[3];
        const int32_t i = colourPairsStart(rows, c0, i0, i1, np, gV, gH, ownV, ownH, otherV, otherH, src);
        if (i + 16 > i1) return ahd16k::colourSpan<false>(rows, c0, i, i1, np, 0, gV, gH, ownV, ownH, otherV, otherH);
        // Each direction on its own, which keeps the vectors of a block
        // in registers. A column left over after the last block goes alone.
        direction(src, i, i1, np, gH, ownH, otherH);
        const int32_t end = direction(src, i, i1, np, gV, ownV, otherV);
        if (end < i1) ahd16k::colourSpan<false>(rows, c0, end, i1, np, 0, gV, gH, ownV, ownH, otherV, otherH);
    }
};

// Direction and output sixteen pixels at a time, in 16-bit lanes: the 3x3
// sums, the running value passed from lane to lane (within each 128-bit half
// by byte shifts, then from the low half to the high one), and the chosen
// candidates interleaved as R, G, B by word shuffles and blends.
struct Avx2Output {
    static __m256i words(const uint16_t* row, int32_t k) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + k));
    }
    // Lanes whose value is 0 take the value Words lanes to their left in the
    // same 128-bit half (0 below its first lane).
    template <int Words>
    QX_AHD_INLINE static __m256i fillFromLeft(__m256i x) {
        return _mm256_blendv_epi8(x, _mm256_slli_si256(x, 2 * Words), _mm256_cmpeq_epi16(x, _mm256_setzero_si256()));
    }

    template <int T>
    QX_AHD_INLINE static __m256i interleaved(__m256i r, __m256i g, __m256i b) {
        return _mm256_blend_epi16(_mm256_blend_epi16(r, g, avx2InterleaveMasks.blend1[T]), b, avx2InterleaveMasks.blend2[T]);
    }

    static void outputRow(const CandidateRows& c, const uint16_t* homUp, const uint16_t* homMid,
                          const uint16_t* homDown, int32_t w, uint8_t* out) {
        auto column = [&](int32_t k) QX_AHD16_INLINE_LAMBDA {
            return _mm256_add_epi16(_mm256_add_epi16(words(homUp, k), words(homMid, k)), words(homDown, k));
        };
        const __m256i zero = _mm256_setzero_si256();
        // Word 7 of each 128-bit half into all its words.
        const __m256i lastWord = _mm256_set1_epi16(0x0F0E);
        const __m256i spreadR = _mm256_load_si256(reinterpret_cast<const __m256i*>(avx2InterleaveMasks.spread[0]));
        const __m256i spreadG = _mm256_load_si256(reinterpret_cast<const __m256i*>(avx2InterleaveMasks.spread[1]));
        const __m256i spreadB = _mm256_load_si256(reinterpret_cast<const __m256i*>(avx2InterleaveMasks.spread[2]));
        // The running value, in all lanes.
        __m256i carry = _mm256_set1_epi16(static_cast<int16_t>(ahd::tieStart));
        int32_t j = 0;
        for (; j + 16 <= w; j += 16) {
            // Each lane: its own sum when not 0, else the last non-zero sum
            // to its left, else the carry. After the fills by one, two and
            // four lanes each half has looked at its own lanes; the lanes
            // still 0 take the carry in the low half, and in the high half
            // the low half's last value, itself the carry when 0.
            __m256i x = _mm256_add_epi16(_mm256_add_epi16(column(j), column(j + 1)), column(j + 2));
            x = fillFromLeft<1>(x);
            x = fillFromLeft<2>(x);
            x = fillFromLeft<4>(x);
            __m256i before = _mm256_permute2x128_si256(carry, _mm256_shuffle_epi8(x, lastWord), 0x20);
            before = _mm256_blendv_epi8(before, carry, _mm256_cmpeq_epi16(before, zero));
            x = _mm256_blendv_epi8(x, before, _mm256_cmpeq_epi16(x, zero));
            carry = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(x, lastWord), 0xFF);
            const __m256i vert = _mm256_cmpgt_epi16(zero, x);
            const int32_t i = j + 3;
            const __m256i r = _mm256_shuffle_epi8(_mm256_blendv_epi8(words(c.rH, i), words(c.rV, i), vert), spreadR);
            const __m256i g = _mm256_shuffle_epi8(_mm256_blendv_epi8(words(c.gH, i), words(c.gV, i), vert), spreadG);
            const __m256i b = _mm256_shuffle_epi8(_mm256_blendv_epi8(words(c.bH, i), words(c.bV, i), vert), spreadB);
            // Pixels 0 .. 7 in the low halves, 8 .. 15 in the high ones.
            const __m256i o0 = interleaved<0>(r, g, b), o1 = interleaved<1>(r, g, b), o2 = interleaved<2>(r, g, b);
            __m256i* const px = reinterpret_cast<__m256i*>(elementAt(out, j, 6));
            _mm256_storeu_si256(px, _mm256_permute2x128_si256(o0, o1, 0x20));
            _mm256_storeu_si256(px + 1, _mm256_permute2x128_si256(o2, o0, 0x30));
            _mm256_storeu_si256(px + 2, _mm256_permute2x128_si256(o1, o2, 0x31));
        }
        VectorSteps<8>::outputRowFrom(c, homUp, homMid, homDown, j, w, _mm256_castsi256_si128(carry), out);
    }
};

// The steps of the AVX2 level: those above, with the flags of VectorSteps<8>.
struct Avx2Steps : VectorSteps<8> {
    static void homRow(const CandidateRows c[3], int32_t count, uint16_t* hom) {
        if (count < 8) return ahd16k::homRow(c, count, hom);
        uint16_t* const out[1] = {hom};
        Avx2Hom::homRows<1>(c, count, out);
    }
    static void homRowPair(const CandidateRows c[4], int32_t count, uint16_t* homA, uint16_t* homB) {
        if (count < 8) return ahd16k::homRowPair(c, count, homA, homB);
        uint16_t* const out[2] = {homA, homB};
        Avx2Hom::homRows<2>(c, count, out);
    }
    static void greenSpan(const uint8_t* const rows[5], int32_t c0, int32_t i0, int32_t i1, int32_t np,
                          uint16_t* gV, uint16_t* gH) {
        Avx2Green::greenSpan(rows, c0, i0, i1, np, gV, gH);
    }
    static void colourSpan(const uint8_t* const rows[3], int32_t c0, int32_t i0, int32_t i1, int32_t np,
                           const uint16_t* const gV[3], const uint16_t* const gH[3], uint16_t* ownV, uint16_t* ownH,
                           uint16_t* otherV, uint16_t* otherH) {
        Avx2Colour::colourSpan(rows, c0, i0, i1, np, gV, gH, ownV, ownH, otherV, otherH);
    }
    static void outputRow(const CandidateRows& c, const uint16_t* homUp, const uint16_t* homMid,
                          const uint16_t* homDown, int32_t w, uint8_t* out) {
        Avx2Output::outputRow(c, homUp, homMid, homDown, w, out);
    }
};

}  // namespace ahd16k
QX_LEVEL_END

#endif
