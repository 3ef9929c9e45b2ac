// The homogeneity of two rows at a time in the AVX2 level's own form, with
// the values of the reference stage (ahd8_walk.h) bit for bit.
//
// A row of hom values goes in chunks of 128 columns (the last one of a row
// up to 143). For each
// direction, the YUV of the two rows whose hom values are computed is
// converted once per chunk and kept in a fixed stack frame; then every
// distance the chunk needs is formed once per column or column gap and kept
// there too (the gap between two columns is the right distance of one and
// the left distance of the other, and the distance between the two rows is
// the lower one's up and the upper one's down, both being symmetric); the
// rows above and below only meet the chunk's rows at the same column, so
// their YUV goes straight into the distances. Last, the thresholds and the
// counts come from the kept distances. Every stage reads what an earlier
// stage stored, at fixed offsets from the frame, so few vectors are live at
// a time, which suits the eight vector registers of 32-bit code. The
// distances between the lower row of a pair and the row below it are the
// next pair's distances between its upper row and the row above, and are
// kept from one pair to the next for the first 2048 hom values of a row.
//
// Lanes are 16 bits, sixteen columns per vector, with YUV and distances as
// in ahd8_vector.h; luma is compared signed, and the chroma distances
// (below 2^16) are stored with their top bit flipped so that a signed
// compare orders them as unsigned values.
#ifndef QX_DEMOSAIC_AHD8_AVX2_H
#define QX_DEMOSAIC_AHD8_AVX2_H

#include <immintrin.h>
#include <stdint.h>

#include "demosaic/ahd8_vector.h"
#include "level.h"

#if QX_LEVEL < 4
#error "ahd8_avx2.h is the AVX2 level's code"
#endif

QX_LEVEL_BEGIN
namespace ahd8 {

// The hom step of the paired schedule, made at the start of a segment. It
// keeps the distances between the lower row of a pair and the row below
// it, which the next pair needs again as the distances between its upper
// row and the row above, for the first keptColumns hom values of a row.
struct AhdHomPair256 {
    using Ops = AhdOps256;
    using V = __m256i;
    using Yuv = AhdYuvV<Ops>;
    using Diff = AhdDiffV<Ops>;
    // Hom values per chunk (the last chunk of a row takes up to 15 more
    // rather than leave fewer than a vector), and the length of the
    // frame's rows (a chunk needs its count plus two).
    static constexpr int32_t chunk = 128;
    static constexpr int32_t span = chunk + 32;
    static constexpr int32_t keptColumns = 2048;

    struct alignas(32) YuvRow {
        int16_t y[span], u[span], v[span];
    };
    struct alignas(32) DiffRow {
        int16_t luma[span], chroma[span];
    };
    // Distances of one direction, entry j for hom value j (the stage that
    // forms those of a chunk of n values runs over n + 1 entries).
    struct alignas(32) KeptRow {
        int16_t luma[keptColumns + 16], chroma[keptColumns + 16];
    };
    // For a chunk of hom values k0 .. k0 + n - 1 of rows rel and rel + 1:
    struct Frame {
        // [direction][row rel, rel + 1]: entry t is candidate byte k0 + 1 + t.
        YuvRow mid[2][2];
        // [direction][row rel, rel + 1]: entry t between candidate bytes
        // k0 + 1 + t and k0 + 2 + t.
        DiffRow side[2][2];
        // [direction][rows rel - 1 and rel, rel and rel + 1, rel + 1 and
        // rel + 2]: entry t at candidate byte k0 + 2 + t.
        DiffRow vert[2][3];
    };

    KeptRow kept[2];  // [direction]: rows rel + 1 and rel + 2 of the last pair
    bool haveKept = false;

    QX_AHD_INLINE static V loadu(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    QX_AHD_INLINE static void store(int16_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    QX_AHD_INLINE static Yuv at(const YuvRow& r, int32_t t) { return Yuv{loadu(r.y + t), loadu(r.u + t), loadu(r.v + t)}; }
    QX_AHD_INLINE static void put(YuvRow& r, int32_t t, const Yuv& c) {
        store(r.y + t, c.y);
        store(r.u + t, c.u);
        store(r.v + t, c.v);
    }
    QX_AHD_INLINE static void put(DiffRow& r, int32_t t, const Diff& d) {
        store(r.luma + t, d.luma);
        store(r.chroma + t, d.chroma);
    }

    // The distances of ahdDiffV, the chroma one with its top bit flipped:
    // the signed order of the flipped values is the unsigned order of the
    // true ones, so that one signed compare tests a chroma threshold.
    QX_AHD_INLINE static Diff diff(const Yuv& p, const Yuv& q) {
        const Diff d = ahdDiffV<Ops>(p, q);
        return Diff{d.luma, _mm256_xor_si256(d.chroma, _mm256_set1_epi16(static_cast<int16_t>(0x8000)))};
    }

    // body(t) for t = 0, 16, ... with the last vector moved back to end at
    // count (count >= 16); its overlap recomputes equal values.
    template <class Body>
    QX_AHD_INLINE static void vectors(int32_t count, const Body& body) {
        for (int32_t t = 0; t < count - 16; t += 16) body(t);
        body(count - 16);
    }

    // The candidate rows of one direction: [k] is row rel - 1 + k.
    struct Planes {
        const uint8_t *red[4], *green[4], *blue[4];
    };

    // Hom values k0 .. k0 + n - 1 (16 <= n < chunk + 16) of both rows. With
    // Keep the distances to the row above come from kept (left there by the
    // last pair when fromKept, else formed there first) and those to the
    // row below are left there for the next pair, once row rel has read the
    // old ones; without, they stay in the frame.
    template <bool Keep>
    static void homChunk(const Planes in[2], int32_t k0, int32_t n, int8_t* homA, int8_t* homB, KeptRow* kept,
                         bool fromKept) {
        Frame f;
        const auto upLuma = [&](int32_t d) QX_AHD_INLINE_LAMBDA { return Keep ? kept[d].luma + k0 : f.vert[d][0].luma; };
        const auto upChroma = [&](int32_t d)
                                  QX_AHD_INLINE_LAMBDA { return Keep ? kept[d].chroma + k0 : f.vert[d][0].chroma; };
#pragma GCC unroll 2
        for (int32_t d = 0; d < 2; ++d) {
            const Planes& p = in[d];
#pragma GCC unroll 2
            for (int32_t m = 0; m < 2; ++m) {
                const uint8_t *r = p.red[1 + m] + k0 + 1, *g = p.green[1 + m] + k0 + 1, *b = p.blue[1 + m] + k0 + 1;
                YuvRow& row = f.mid[d][m];
                vectors(n + 2, [&](int32_t t) QX_AHD_INLINE_LAMBDA { put(row, t, ahdYuvV<Ops>(r + t, g + t, b + t)); });
            }
            const YuvRow &rowA = f.mid[d][0], &rowB = f.mid[d][1];
            DiffRow& sideA = f.side[d][0];
            // The row above meets row rel, the row below row rel + 1.
            if (Keep && fromKept) {
                vectors(n + 1, [&](int32_t t) QX_AHD_INLINE_LAMBDA {
                    put(sideA, t, diff(at(rowA, t), at(rowA, t + 1)));
                });
            } else {
                const uint8_t *r = p.red[0] + k0 + 2, *g = p.green[0] + k0 + 2, *b = p.blue[0] + k0 + 2;
                int16_t *upL = upLuma(d), *upC = upChroma(d);
                vectors(n + 1, [&](int32_t t) QX_AHD_INLINE_LAMBDA {
                    put(sideA, t, diff(at(rowA, t), at(rowA, t + 1)));
                    const Diff up = diff(at(rowA, t + 1), ahdYuvV<Ops>(r + t, g + t, b + t));
                    store(upL + t, up.luma);
                    store(upC + t, up.chroma);
                });
            }
            {
                const uint8_t *r = p.red[3] + k0 + 2, *g = p.green[3] + k0 + 2, *b = p.blue[3] + k0 + 2;
                DiffRow &side = f.side[d][1], &mid = f.vert[d][1], &down = f.vert[d][2];
                vectors(n + 1, [&](int32_t t) QX_AHD_INLINE_LAMBDA {
                    put(side, t, diff(at(rowB, t), at(rowB, t + 1)));
                    put(mid, t, diff(at(rowA, t + 1), at(rowB, t + 1)));
                    put(down, t, diff(at(rowB, t + 1), ahdYuvV<Ops>(r + t, g + t, b + t)));
                });
            }
        }
        // One row's hom values from the distances to its left and right
        // (side, entries t and t + 1), above (up) and below (down); with
        // Keep the lower row leaves its distances below in kept.
        const auto homRow = [&](int32_t m, int8_t* out, const int16_t* const upL[2], const int16_t* const upC[2])
                                QX_AHD_INLINE_LAMBDA {
            const DiffRow &hs = f.side[dirH][m], &vs = f.side[dirV][m];
            const DiffRow &hd = f.vert[dirH][m + 1], &vd = f.vert[dirV][m + 1];
            vectors(n, [&](int32_t t) QX_AHD_INLINE_LAMBDA {
                const V huL = loadu(upL[dirH] + t), huC = loadu(upC[dirH] + t);
                const V vuL = loadu(upL[dirV] + t), vuC = loadu(upC[dirV] + t);
                const V hdL = loadu(hd.luma + t), hdC = loadu(hd.chroma + t);
                const V vdL = loadu(vd.luma + t), vdC = loadu(vd.chroma + t);
                if (Keep && m == 1) {
                    store(kept[dirH].luma + k0 + t, hdL);
                    store(kept[dirH].chroma + k0 + t, hdC);
                    store(kept[dirV].luma + k0 + t, vdL);
                    store(kept[dirV].chroma + k0 + t, vdC);
                }
                const V leps = Ops::min(Ops::max(loadu(hs.luma + t), loadu(hs.luma + t + 1)), Ops::max(vuL, vdL));
                const V abeps =
                    Ops::min(Ops::max(loadu(hs.chroma + t), loadu(hs.chroma + t + 1)), Ops::max(vuC, vdC));
                // All ones where a neighbour lies beyond either threshold.
                const auto beyond = [&](V luma, V chroma) QX_AHD_INLINE_LAMBDA {
                    return _mm256_or_si256(Ops::greater(luma, leps), Ops::greater(chroma, abeps));
                };
                const auto side = [&](const DiffRow& e, int32_t k) QX_AHD_INLINE_LAMBDA {
                    return beyond(loadu(e.luma + k), loadu(e.chroma + k));
                };
                // The masks count -1 per neighbour beyond: with four
                // neighbours each, cntH - cntV is the number beyond for V
                // less that for H, the sum of the H masks less the V ones.
                const V outH = Ops::add(Ops::add(side(hs, t), side(hs, t + 1)),
                                        Ops::add(beyond(huL, huC), beyond(hdL, hdC)));
                const V outV = Ops::add(Ops::add(side(vs, t), side(vs, t + 1)),
                                        Ops::add(beyond(vuL, vuC), beyond(vdL, vdC)));
                Ops::storeSigned(out + t, Ops::sub(outH, outV));
            });
        };
        const int16_t* const upAL[2] = {upLuma(0), upLuma(1)};
        const int16_t* const upAC[2] = {upChroma(0), upChroma(1)};
        homRow(0, homA + k0, upAL, upAC);
        const int16_t* const upBL[2] = {f.vert[0][1].luma, f.vert[1][1].luma};
        const int16_t* const upBC[2] = {f.vert[0][1].chroma, f.vert[1][1].chroma};
        homRow(1, homB + k0, upBL, upBC);
    }

    // Hom bytes 0 .. w + 1 of rows rel and rel + 1 (w >= 14), the pairs of a
    // segment in order.
    void operator()(const AhdWork& work, int32_t w, int32_t rel) {
        Planes in[2];
        for (int32_t d = 0; d < 2; ++d)
            for (int32_t k = 0; k < 4; ++k) {
                in[d].red[k] = work.colour(rel - 1 + k, colourRed, d);
                in[d].green[k] = work.green(rel - 1 + k, d);
                in[d].blue[k] = work.colour(rel - 1 + k, colourBlue, d);
            }
        int8_t* homA = work.hom(rel);
        int8_t* homB = work.hom(rel + 1);
        const int32_t count = w + 2;
        // Chunks that do not overlap, so that each kept column is read
        // before it is rewritten.
        for (int32_t k0 = 0; k0 < count;) {
            const int32_t k1 = count - k0 < chunk + 16 ? count : k0 + chunk;
            if (k1 <= keptColumns)
                homChunk<true>(in, k0, k1 - k0, homA, homB, kept, haveKept);
            else
                homChunk<false>(in, k0, k1 - k0, homA, homB, nullptr, false);
            k0 = k1;
        }
        haveKept = true;
    }
};

}  // namespace ahd8
QX_LEVEL_END

#endif
