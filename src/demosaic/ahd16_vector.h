// Vector row steps of the 16-bit AHD demosaicing, with the values of the
// scalar steps of ahd16_pipeline.h bit for bit. N is 4 (128-bit vectors) or
// 8 (256-bit vectors) 32-bit lanes:
//   green and red-blue steps  2N columns per pass, a lane holding an R or B
//                             site and the G site beside it
//   homogeneity step          N pixels per pass, YUV and distances of a
//                             chunk of up to 128 columns in the kernel's frame
//   direction and output      8 pixels per pass in 16-bit lanes
//
// Every lane computes the per-pixel rule of ahd_rules.h in signed 32-bit
// integers: the sums cannot wrap (they stay within +-2^18), shifts are
// arithmetic, and the chroma distance is formed and compared as an unsigned
// 32-bit value, exact as in the scalar code.
//
// Reads and writes stay where the scalar steps go: the same work-buffer
// samples, and source samples of the rows and columns that the segment's
// five-pixel reach covers. A span shorter than a vector, and the columns
// after the last whole vector where a vector cannot be moved back over
// columns already done, run the scalar steps.
#ifndef QX_DEMOSAIC_AHD16_VECTOR_H
#define QX_DEMOSAIC_AHD16_VECTOR_H

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "demosaic/ahd16_pipeline.h"
#include "level.h"

QX_LEVEL_BEGIN
namespace ahd16k {

// Loads and stores of N 16-bit samples to and from 32-bit lanes.
template <int N>
struct Lanes;

template <>
struct Lanes<4> {
    typedef int32_t VI __attribute__((vector_size(16)));
    static VI loadU(const void* p) {
        return (VI)_mm_unpacklo_epi16(_mm_loadl_epi64((const __m128i*)p), _mm_setzero_si128());
    }
    // The low 16 bits of every lane.
    static void store(void* p, VI v) {
        const __m128i t = _mm_srai_epi32(_mm_slli_epi32((__m128i)v, 16), 16);
        _mm_storel_epi64((__m128i*)p, _mm_packs_epi32(t, t));
    }
    // Sums of the products of the signed 16-bit halves of every lane.
    static VI madd(VI a, VI b) { return (VI)_mm_madd_epi16((__m128i)a, (__m128i)b); }
};

#if defined(__AVX2__)
template <>
struct Lanes<8> {
    typedef int32_t VI __attribute__((vector_size(32)));
    static VI loadU(const void* p) { return (VI)_mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i*)p)); }
    static void store(void* p, VI v) {
        const __m256i t = _mm256_srai_epi32(_mm256_slli_epi32((__m256i)v, 16), 16);
        const __m256i packed = _mm256_packs_epi32(t, t);  // lanes 0-3, 0-3, 4-7, 4-7
        _mm_storeu_si128((__m128i*)p, _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08)));
    }
    static VI madd(VI a, VI b) { return (VI)_mm256_madd_epi16((__m256i)a, (__m256i)b); }
};
#endif

template <int N>
struct VectorSteps {
    // A region that has a band across its full width at least two rows
    // high runs as one segment (see Chain::demosaicAHD16uDriver).
    static constexpr bool mergesRegion = true;
    using L = Lanes<N>;
    typedef typename L::VI VI;
    typedef uint32_t VU __attribute__((vector_size(4 * N)));

    // ---- lane helpers ------------------------------------------------------

    static VI splat(int32_t v) {
        VI r = {};
        return r + v;
    }
    static VI minI(VI a, VI b) { return a < b ? a : b; }
    static VI maxI(VI a, VI b) { return a < b ? b : a; }
    static VU minU(VU a, VU b) { return a < b ? a : b; }
    static VU maxU(VU a, VU b) { return a < b ? b : a; }
    static VI sat16(VI v) { return minI(maxI(v, splat(0)), splat(65535)); }
    static VI word(const uint16_t* row, int32_t i) { return L::loadU(row + i); }

    // N 32-bit words of a row of 16-bit samples from sample i on: lane k
    // holds samples i + 2k (low half) and i + 2k + 1 (high half).
    static VI pairs(const void* row, int32_t i) {
        VI v;
        memcpy(&v, static_cast<const uint8_t*>(row) + 2 * static_cast<ptrdiff_t>(i), sizeof(VI));
        return v;
    }
    static VI lo(VI v) { return v & 0xFFFF; }
    static VI hi(VI v) { return (VI)((VU)v >> 16); }
    // v in the high halves of the lanes (shifted as unsigned: v may be negative).
    static VI toHigh(VI v) { return (VI)((VU)v << 16); }

    // ---- green step ----------------------------------------------------------

    static VI along(VI s, VI g1, VI g2, VI s1, VI s2) {
        const VI t = ((g1 + g2) >> 1) + ((s + s - s1 - s2) >> 2);
        return minI(maxI(t, minI(g1, g2)), maxI(g1, g2));
    }

    // Columns in pairs as in the red-blue step below: the R or B site in the
    // low half of a lane, the G site (which keeps its sample) in the high
    // half. A pass reads columns i-2 .. i+2N of the row itself, as the scalar
    // step does, and columns i .. i+2N-1 of the rows above and below.
    static void greenSpan(const uint8_t* const rows[5], int32_t c0, int32_t i0, int32_t i1, int32_t np,
                          uint16_t* gV, uint16_t* gH) {
        const uint8_t* src[5];
        int32_t i = greenPairsStart(rows, c0, i0, i1, np, gV, gH, src);
        const VI high = splat(static_cast<int32_t>(0xFFFF0000u));
        for (; i + 2 * N <= i1; i += 2 * N) {
            const VI p = pairs(src[2], i), s = lo(p);
            const VI h = along(s, lo(pairs(src[2], i - 1)), hi(p), lo(pairs(src[2], i - 2)), hi(pairs(src[2], i + 1)));
            const VI v =
                along(s, lo(pairs(src[1], i)), lo(pairs(src[3], i)), lo(pairs(src[0], i)), lo(pairs(src[4], i)));
            const VI gSample = p & high;
            const VI wordsH = h | gSample, wordsV = v | gSample;
            memcpy(gH + i, &wordsH, sizeof(VI));
            memcpy(gV + i, &wordsV, sizeof(VI));
        }
        ahd16k::greenSpan<false>(rows, c0, i, i1, np, 0, gV, gH);
    }

    // ---- red-blue step -------------------------------------------------------

    // Columns go in pairs, an R or B site (low half of a lane) and the G site
    // to its right (high half): 2N columns per pass, each lane computing the
    // rule of its own kind of site only. M, P and Q are the pairs from one
    // column left, the site itself and one column right, so a pass reads the
    // columns i-1 .. i+2N, as the scalar step does for its sites.
    static void colourSpan(const uint8_t* const rows[3], int32_t c0, int32_t i0, int32_t i1, int32_t np,
                           const uint16_t* const gV[3], const uint16_t* const gH[3], uint16_t* ownV, uint16_t* ownH,
                           uint16_t* otherV, uint16_t* otherH) {
        const uint8_t* src[3];
        int32_t i = colourPairsStart(rows, c0, i0, i1, np, gV, gH, ownV, ownH, otherV, otherH, src);
        for (; i + 2 * N <= i1; i += 2 * N) {
            const VI uM = pairs(src[0], i - 1), uP = pairs(src[0], i);
            const VI dM = pairs(src[2], i - 1), dP = pairs(src[2], i);
            const VI sP = pairs(src[1], i), sQ = pairs(src[1], i + 1);
            // Source samples at the R or B site (i), the G site (i + 1) and around.
            const VI uL = lo(uM), uR = hi(uP), dL = lo(dM), dR = hi(dP);  // rows above and below at i -+ 1
            const VI s = lo(sP), green = hi(sP), sNext = hi(sQ);           // own row at i, i + 1, i + 2
            VI own[2], other[2];
            const uint16_t* const* const greens[2] = {gH, gV};
            for (int dir = 0; dir < 2; ++dir) {
                const uint16_t* const* g = greens[dir];
                const VI g0M = pairs(g[0], i - 1), g0P = pairs(g[0], i);
                const VI g2M = pairs(g[2], i - 1), g2P = pairs(g[2], i);
                const VI g1P = pairs(g[1], i), g1Q = pairs(g[1], i + 1);
                const VI g0L = lo(g0M), g0R = hi(g0P), g2L = lo(g2M), g2R = hi(g2P);
                const VI g1 = lo(g1P), g1Next = hi(g1Q);
                // The R or B site: the other colour from the four diagonals.
                const VI diag = sat16(g1 + ((uL - g0L + uR - g0R + dL - g2L + dR - g2R) >> 2));
                // The G site: the row's colour from its left and right
                // neighbours (sites i and i + 2), the other from above and below.
                const VI rowPair = sat16(green + ((s - g1 + sNext - g1Next) >> 1));
                const VI colPair = sat16(green + ((uR - g0R + dR - g2R) >> 1));
                own[dir] = s | toHigh(rowPair);
                other[dir] = diag | toHigh(colPair);
            }
            memcpy(ownH + i, &own[0], sizeof(VI));
            memcpy(ownV + i, &own[1], sizeof(VI));
            memcpy(otherH + i, &other[0], sizeof(VI));
            memcpy(otherV + i, &other[1], sizeof(VI));
        }
        ahd16k::colourSpan<false>(rows, c0, i, i1, np, 0, gV, gH, ownV, ownH, otherV, otherH);
    }

    // ---- homogeneity step ----------------------------------------------------

    // Columns of YUV per chunk of hom values.
    static constexpr int32_t chunk = 128;

    // YUV of one candidate row, one direction, over chunk + 2 columns: Y; U
    // and V (each -28672 .. 28672) as the low and high 16-bit halves of one
    // word; and U^2 + V^2.
    struct YuvRow {
        int32_t y[chunk + 2], uv[chunk + 2], norm[chunk + 2];
    };
    struct Yv {
        VI y, uv, norm;
    };
    QX_AHD_INLINE static Yv yuvAt(const YuvRow& t, int32_t j) {
        Yv r;
        memcpy(&r.y, t.y + j, sizeof(VI));
        memcpy(&r.uv, t.uv + j, sizeof(VI));
        memcpy(&r.norm, t.norm + j, sizeof(VI));
        return r;
    }
    // Two 16-bit coefficients in one lane, for madd.
    static VI pair(int32_t low, int32_t high) {
        return splat(static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (low & 0xFFFF)));
    }

    // YUV of buffer columns i0 .. i0+m-1 (m >= N) of one direction's
    // candidates. The samples enter madd offset by -32768 (so that they are
    // signed 16-bit); adding back 32768 times the coefficient sum makes every
    // sum exactly that of the scalar rule.
    static void yuvSpan(const uint16_t* r, const uint16_t* g, const uint16_t* b, int32_t i0, int32_t m, YuvRow& t) {
        const VI flip = splat(static_cast<int32_t>(0x80008000u));
        for (int32_t j = 0;; j += N) {
            if (j + N > m) j = m - N;  // the last vector moves back over columns done
            const VI R = word(r, i0 + j), G = word(g, i0 + j), B = word(b, i0 + j);
            const VI pRG = (R | toHigh(G)) ^ flip, pB = B ^ 0x8000;
            const VI y = (L::madd(pRG, pair(66, 129)) + L::madd(pB, pair(25, 0)) + (220 * 32768 + 128)) >> 8;
            const VI u = (L::madd(pRG, pair(-38, -74)) + L::madd(pB, pair(112, 0)) + 128) >> 8;
            const VI v = (L::madd(pRG, pair(112, -94)) + L::madd(pB, pair(-18, 0)) + 128) >> 8;
            const VI uv = lo(u) | toHigh(v);
            const VI norm = L::madd(uv, uv);
            memcpy(t.y + j, &y, sizeof(VI));
            memcpy(t.uv + j, &uv, sizeof(VI));
            memcpy(t.norm + j, &norm, sizeof(VI));
            if (j + N >= m) break;
        }
    }

    struct Dist {
        VI l;
        VU a;
    };
    // The chroma distance as |p|^2 + |n|^2 - 2 p.n in unsigned 32-bit
    // arithmetic: exact, since the true value is below 2^32.
    QX_AHD_INLINE static Dist dist(const Yv& p, const Yv& n) {
        const VI dy = p.y - n.y;
        const VU dot = (VU)L::madd(p.uv, n.uv);
        return Dist{dy < 0 ? -dy : dy, (VU)p.norm + (VU)n.norm - (dot + dot)};
    }
    // Whether a neighbour lies within both thresholds: all ones (-1) if so.
    QX_AHD_INLINE static VI within(const Dist& d, VI leps, VU aeps) { return (d.l <= leps) & (d.a <= aeps); }
    // hom = count_H - count_V from the distances of the H candidates (h*) and
    // of the V candidates (v*) to the left, right, upper and lower neighbours.
    QX_AHD_INLINE static VI hom(const Dist& hl, const Dist& hr, const Dist& hu, const Dist& hd, const Dist& vl,
                                const Dist& vr, const Dist& vu, const Dist& vd) {
        const VI leps = minI(maxI(hl.l, hr.l), maxI(vu.l, vd.l));
        const VU aeps = minU(maxU(hl.a, hr.a), maxU(vu.a, vd.a));
        const VI countH = within(hl, leps, aeps) + within(hr, leps, aeps) + within(hu, leps, aeps) +
                          within(hd, leps, aeps);
        const VI countV = within(vl, leps, aeps) + within(vr, leps, aeps) + within(vu, leps, aeps) +
                          within(vd, leps, aeps);
        return countV - countH;
    }

    // Hom values k0 .. k1-1 (k1 - k0 >= N) of the candidate rows c[1 .. rowsOut]
    // (c[0] above, c[rowsOut + 1] below), into homOut[0 .. rowsOut-1].
    template <int RowsOut>
    static void homChunk(const CandidateRows* c, int32_t k0, int32_t k1, uint16_t* const* homOut) {
        constexpr int Rows = RowsOut + 2;
        YuvRow t[Rows][2];  // [row][H, V]
        const int32_t base = k0 + 1, m = k1 - k0 + 2;
        for (int q = 0; q < Rows; ++q) {
            yuvSpan(c[q].rH, c[q].gH, c[q].bH, base, m, t[q][0]);
            yuvSpan(c[q].rV, c[q].gV, c[q].bV, base, m, t[q][1]);
        }
        for (int32_t k = k0;; k += N) {
            if (k + N > k1) k = k1 - N;
            const int32_t j = k + 2 - base;  // YUV column of the pixel
            // The distance between two neighbouring rows serves both.
            Dist between[2][Rows - 1];  // [H, V][rows q, q + 1]
            for (int dir = 0; dir < 2; ++dir)
                for (int q = 0; q + 1 < Rows; ++q)
                    between[dir][q] = dist(yuvAt(t[q][dir], j), yuvAt(t[q + 1][dir], j));
            for (int q = 1; q <= RowsOut; ++q) {
                const Yv h = yuvAt(t[q][0], j), v = yuvAt(t[q][1], j);
                const Dist hl = dist(h, yuvAt(t[q][0], j - 1)), hr = dist(h, yuvAt(t[q][0], j + 1));
                const Dist vl = dist(v, yuvAt(t[q][1], j - 1)), vr = dist(v, yuvAt(t[q][1], j + 1));
                L::store(homOut[q - 1] + k, hom(hl, hr, between[0][q - 1], between[0][q], vl, vr, between[1][q - 1],
                                                between[1][q]));
            }
            if (k + N >= k1) break;
        }
    }

    template <int RowsOut>
    static void homRows(const CandidateRows* c, int32_t count, uint16_t* const* homOut) {
        for (int32_t k0 = 0; k0 < count; k0 += chunk) {
            int32_t k1 = k0 + chunk < count ? k0 + chunk : count;
            const int32_t start = k1 - k0 < N ? k1 - N : k0;  // count >= N: start >= 0
            homChunk<RowsOut>(c, start, k1, homOut);
        }
    }

    static void homRow(const CandidateRows c[3], int32_t count, uint16_t* hom) {
        if (count < N) return ahd16k::homRow(c, count, hom);
        uint16_t* const out[1] = {hom};
        homRows<1>(c, count, out);
    }
    static void homRowPair(const CandidateRows c[4], int32_t count, uint16_t* homA, uint16_t* homB) {
        if (count < N) return ahd16k::homRowPair(c, count, homA, homB);
        uint16_t* const out[2] = {homA, homB};
        homRows<2>(c, count, out);
    }

    // ---- direction and output steps ------------------------------------------
    //
    // Eight pixels per pass in 16-bit lanes at every level: the 3x3 sums
    // (-36 .. 36) and the running value fit, and the running value passes
    // from lane to lane by byte alignment.

    static __m128i homWords(const uint16_t* row, int32_t k) { return _mm_loadu_si128((const __m128i*)(row + k)); }
    template <int Bytes>
    static __m128i fillZeros(__m128i x, __m128i carry) {
        // Lanes whose value is 0 take the value Bytes / 2 lanes to their left
        // (carry's value below lane 0; with 16 bytes, carry's value itself).
        const __m128i zero = _mm_cmpeq_epi16(x, _mm_setzero_si128());
        const __m128i left = _mm_alignr_epi8(x, carry, 16 - Bytes);
#if QX_LEVEL >= 2
        return _mm_blendv_epi8(x, left, zero);
#else
        return _mm_or_si128(_mm_andnot_si128(zero, x), _mm_and_si128(zero, left));
#endif
    }
    static __m128i pick(const uint16_t* h, const uint16_t* v, int32_t i, __m128i vert) {
        return _mm_or_si128(_mm_andnot_si128(vert, homWords(h, i)), _mm_and_si128(vert, homWords(v, i)));
    }
    // pshufb controls that interleave eight R, G and B words into the three
    // output vectors: masks.m[t][ch] places channel ch into output vector t.
    struct InterleaveMasks {
        alignas(16) uint8_t m[3][3][16];
        constexpr InterleaveMasks() : m() {
            for (int t = 0; t < 3; ++t)
                for (int ch = 0; ch < 3; ++ch)
                    for (int b = 0; b < 16; ++b) {
                        const int o = 8 * t + b / 2;
                        m[t][ch][b] = o % 3 == ch ? static_cast<uint8_t>(2 * (o / 3) + (b & 1)) : 0x80;
                    }
        }
    };

    // Pixels j0 .. w-1 of a segment row, the running value of pixel j0 - 1
    // in every lane of carry (ahd::tieStart at the row's first pixel).
    static void outputRowFrom(const CandidateRows& c, const uint16_t* homUp, const uint16_t* homMid,
                              const uint16_t* homDown, int32_t j0, int32_t w, __m128i carry, uint8_t* out) {
        static constexpr InterleaveMasks masks{};
        auto column = [&](int32_t k) {
            return _mm_add_epi16(_mm_add_epi16(homWords(homUp, k), homWords(homMid, k)), homWords(homDown, k));
        };
        // The running value stays in a vector (all lanes equal) from one
        // pass to the next.
        const __m128i* const m = reinterpret_cast<const __m128i*>(masks.m);
        int32_t j = j0;
        for (; j + 8 <= w; j += 8) {
            // The running value of every lane: its own sum when not 0, else
            // the last non-zero sum to its left (the carry for none). After
            // the fills by one, two and four lanes, lane k has looked at
            // lanes 0 .. k, and the carry has reached lanes 0 .. 6 only; a
            // lane still 0 has nothing but zeros down to lane 0 and takes the
            // carry (lane 7 of eight zero sums would otherwise keep 0, read
            // as H, and pass 0 on to the next pass).
            __m128i x = _mm_add_epi16(_mm_add_epi16(column(j), column(j + 1)), column(j + 2));
            x = fillZeros<2>(x, carry);
            x = fillZeros<4>(x, carry);
            x = fillZeros<8>(x, carry);
            x = fillZeros<16>(x, carry);
            carry = _mm_shuffle_epi32(_mm_shufflehi_epi16(x, 0xFF), 0xFF);
            const __m128i vert = _mm_cmplt_epi16(x, _mm_setzero_si128());
            const int32_t i = j + 3;
            const __m128i r = pick(c.rH, c.rV, i, vert), g = pick(c.gH, c.gV, i, vert), b = pick(c.bH, c.bV, i, vert);
            uint8_t* const px = elementAt(out, j, 6);
            for (int t = 0; t < 3; ++t) {
                const __m128i o = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r, _mm_load_si128(m + 3 * t)),
                                                            _mm_shuffle_epi8(g, _mm_load_si128(m + 3 * t + 1))),
                                               _mm_shuffle_epi8(b, _mm_load_si128(m + 3 * t + 2)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(px + 16 * t), o);
            }
        }
        const int32_t state = static_cast<int16_t>(_mm_cvtsi128_si32(carry));
        // The rest of the row one pixel at a time, the state carried on.
        ahd16k::outputRowFrom(c, homUp, homMid, homDown, j, w, state, out);
    }
    static void outputRow(const CandidateRows& c, const uint16_t* homUp, const uint16_t* homMid,
                          const uint16_t* homDown, int32_t w, uint8_t* out) {
        outputRowFrom(c, homUp, homMid, homDown, 0, w, _mm_set1_epi16(static_cast<int16_t>(ahd::tieStart)), out);
    }
};


}  // namespace ahd16k
QX_LEVEL_END

#endif
