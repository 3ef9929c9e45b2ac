// The row pipeline of the 8-bit AHD demosaicing, shared by the interior
// kernel (direct source reads, phase RGGB) and the band kernels (source reads
// mirrored at the image edges, any phase). Every value follows the rules of
// ahd_rules.h; the homogeneity pass takes eight pixels at a time in SSE2
// lanes with the same integer results. It is the reference that the vector
// interiors of higher levels must reproduce.
//
// Work rows (30 rows of the caller's buffer, byte i of a green or colour row
// is column x - 3 + i, byte i of a hom row column x - 1 + i; rel = py - y):
//   2j, 2j+1        V and H green of the row with (rel + 3) mod 5 = j
//   10+5k .. 13+5k  V red, H red, V blue, H blue of the row with (rel + 2) mod 4 = k
//   14+5k           hom of the row with (rel + 3) mod 4 = k
// A segment of width w uses bytes 0 .. w + 5 of each row and nothing else.
#ifndef QX_DEMOSAIC_AHD8_WALK_H
#define QX_DEMOSAIC_AHD8_WALK_H

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "address.h"
#include "demosaic/ahd_rules.h"
#include "level.h"

QX_LEVEL_BEGIN
namespace ahd8 {

enum { dirV = 0, dirH = 1 };
enum { colourRed = 0, colourBlue = 1 };

// Source samples, either read directly (the caller guarantees every position
// lies in the image) or through the mirror rule at the image edges, whose
// positions come in 64 bits (Reach): five pixels past the last column or row
// of an image 2^31 - 1 pixels wide or high.
template <bool Mirror>
struct AhdSource {
    using Reach = ahd::AhdReach<Mirror>;
    const uint8_t* base;
    int32_t step;
    int32_t lastX, lastY;

    const uint8_t* row(Reach py) const {
        if constexpr (Mirror)
            return rowAt(base, step, ahd::mirrorIndex(py, lastY));
        else
            return rowAt(base, step, py);
    }
    int32_t col(Reach px) const {
        if constexpr (Mirror)
            return ahd::mirrorIndex(px, lastX);
        else
            return px;
    }
    // Every row is there to read.
    void need(int32_t) const {}
};

// Sample c of a source row (the row may lie 2^31 bytes or more from the
// image's first row, the sample 2^31 - 1 bytes into it).
QX_AHD_INLINE uint8_t ahdSample(const uint8_t* row, int32_t c) { return *elementAt(row, c); }

// The 30 work rows, their addresses formed once (row 29 may lie 2^31 bytes
// or more from row 0).
struct AhdWork {
    uint8_t* base;
    int32_t step;
    uint8_t* rows[30];

    AhdWork(uint8_t* base_, int32_t step_) : base(base_), step(step_) {
        for (int32_t k = 0; k < 30; ++k) rows[k] = rowAt(base, step, k);
    }
    uint8_t* row(int32_t k) const { return rows[k]; }
    uint8_t* green(int32_t rel, int32_t dir) const { return row(2 * ((rel + 3) % 5) + dir); }
    uint8_t* colour(int32_t rel, int32_t colour, int32_t dir) const {
        return row(10 + 5 * ((rel + 6) % 4) + 2 * colour + dir);
    }
    int8_t* hom(int32_t rel) const { return reinterpret_cast<int8_t*>(row(14 + 5 * ((rel + 3) % 4))); }
};

// Colour layout of the segment row rel for a segment whose top-left pixel
// has phase Phase: whether the row holds R samples, and the byte parity of
// its G pixels in the work rows (byte i is column offset i - 3).
template <int Phase>
struct AhdRowLayout {
    bool redRow;
    int32_t gParity;
    explicit AhdRowLayout(int32_t rel) {
        const int32_t rp = Phase ^ (rel & 1);
        redRow = ahd::isRedRow(rp);
        gParity = ahd::colourSiteParity(rp) ^ 1;
    }
};

// First index at or after from with the given parity.
inline int32_t ahdFirstOfParity(int32_t from, int32_t parity) { return from + ((from ^ parity) & 1); }

// Step 1 (a): the V and H greens of row rel at bytes from .. to - 1 (the
// whole row is 0 .. w + 5), and the row's samples copied into both of its
// own-colour rows. With Mapped, cols[i + 2] is the source column of byte i
// (i = -2 .. w + 7), worked out once for the segment.
template <bool Mirror, int Phase, bool Mapped = false, class Source = AhdSource<Mirror>>
inline void ahdGreenRow(const Source& src, const AhdWork& work, int32_t x, int32_t y, int32_t w,
                        int32_t rel, int32_t from = 0, int32_t to = -1, const int32_t* cols = nullptr) {
    const AhdRowLayout<Phase> lay(rel);
    using Reach = ahd::AhdReach<Mirror>;
    const Reach py = static_cast<Reach>(y) + rel;
    const uint8_t* r0 = src.row(py);
    const uint8_t* rm1 = src.row(py - 1);
    const uint8_t* rp1 = src.row(py + 1);
    const uint8_t* rm2 = src.row(py - 2);
    const uint8_t* rp2 = src.row(py + 2);
    uint8_t* gV = work.green(rel, dirV);
    uint8_t* gH = work.green(rel, dirH);
    const int32_t own = lay.redRow ? colourRed : colourBlue;
    uint8_t* cV = work.colour(rel, own, dirV);
    uint8_t* cH = work.colour(rel, own, dirH);
    const int32_t n = to < 0 ? w + 6 : to;
    const int32_t x0 = x - 3;

    const auto col = [&](int32_t i) { return Mapped ? cols[i + 2] : src.col(static_cast<Reach>(x0) + i); };
    for (int32_t i = ahdFirstOfParity(from, lay.gParity); i < n; i += 2) {
        const uint8_t s = ahdSample(r0, col(i));
        gV[i] = gH[i] = s;
        cV[i] = cH[i] = s;
    }
    for (int32_t i = ahdFirstOfParity(from, lay.gParity ^ 1); i < n; i += 2) {
        const int32_t c = col(i);
        const int32_t s = ahdSample(r0, c);
        gH[i] = static_cast<uint8_t>(ahd::greenAlong(s, ahdSample(r0, col(i - 1)), ahdSample(r0, col(i + 1)),
                                                     ahdSample(r0, col(i - 2)), ahdSample(r0, col(i + 2))));
        gV[i] = static_cast<uint8_t>(
            ahd::greenAlong(s, ahdSample(rm1, c), ahdSample(rp1, c), ahdSample(rm2, c), ahdSample(rp2, c)));
        cV[i] = cH[i] = static_cast<uint8_t>(s);
    }
}

// Step 1 (b) and (c): the missing colours of row rel at bytes from .. w + 4
// (the whole row from 1), from the greens of rows rel - 1 .. rel + 1 and the
// samples of the rows above and below, which hold the other colour.
// The rows that the colours of row rel in direction d read and write. The
// rows above and below hold samples of this row's other colour at this
// row's G columns and at its diagonals.
template <int Phase>
struct AhdColourRows {
    const uint8_t *g, *gu, *gd;
    uint8_t *ownRow, *otherRow;
    const uint8_t *up, *dn;
    AhdColourRows(const AhdWork& work, int32_t rel, int32_t d) {
        const int32_t own = AhdRowLayout<Phase>(rel).redRow ? colourRed : colourBlue;
        g = work.green(rel, d);
        gu = work.green(rel - 1, d);
        gd = work.green(rel + 1, d);
        ownRow = work.colour(rel, own, d);
        otherRow = work.colour(rel, own ^ 1, d);
        up = work.colour(rel - 1, own ^ 1, d);
        dn = work.colour(rel + 1, own ^ 1, d);
    }
};

template <int Phase>
inline void ahdColourRow(const AhdWork& work, int32_t w, int32_t rel, int32_t from = 1) {
    const AhdRowLayout<Phase> lay(rel);
    const int32_t last = w + 4;
    for (int32_t d = 0; d < 2; ++d) {
        const AhdColourRows<Phase> rows(work, rel, d);
        const uint8_t *g = rows.g, *gu = rows.gu, *gd = rows.gd, *up = rows.up, *dn = rows.dn;
        uint8_t *ownRow = rows.ownRow, *otherRow = rows.otherRow;
        const int32_t firstG = ahdFirstOfParity(from, lay.gParity);
        for (int32_t i = firstG; i <= last; i += 2) {
            const int32_t G = g[i];
            ownRow[i] = static_cast<uint8_t>(
                ahd::colourFromPair<uint8_t>(G, ownRow[i - 1], g[i - 1], ownRow[i + 1], g[i + 1]));
            otherRow[i] = static_cast<uint8_t>(ahd::colourFromPair<uint8_t>(G, up[i], gu[i], dn[i], gd[i]));
        }
        for (int32_t i = ahdFirstOfParity(from, lay.gParity ^ 1); i <= last; i += 2) {
            const int32_t diff = up[i - 1] - gu[i - 1] + up[i + 1] - gu[i + 1] + dn[i - 1] - gd[i - 1] +
                                 dn[i + 1] - gd[i + 1];
            otherRow[i] = static_cast<uint8_t>(ahd::colourFromDiagonals<uint8_t>(g[i], diff));
        }
    }
}

// Step 2 for eight hom bytes j .. j + 7 at once, in 16-bit lanes: the same
// integer YUV (Y's sum stays below 2^16 and is shifted logically, U's and V's
// stay within int16 and are shifted arithmetically), the same differences
// (chroma as 32-bit sums of squares) and the same inclusive thresholds as
// the scalar rules. 8-bit chroma distances stay below 2^17, so the signed
// 32-bit compares order them as the unsigned rule does. Reads candidate
// bytes j + 1 .. j + 10.
struct AhdYuv8 {
    __m128i y, u, v;
};

inline __m128i ahdLoad8(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

inline AhdYuv8 ahdYuv8(const uint8_t* r, const uint8_t* g, const uint8_t* b) {
    const __m128i R = ahdLoad8(r), G = ahdLoad8(g), B = ahdLoad8(b);
    const __m128i half = _mm_set1_epi16(128);
    const __m128i y = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(R, _mm_set1_epi16(66)),
                                                  _mm_mullo_epi16(G, _mm_set1_epi16(129))),
                                    _mm_add_epi16(_mm_mullo_epi16(B, _mm_set1_epi16(25)), half));
    const __m128i u = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(R, _mm_set1_epi16(-38)),
                                                  _mm_mullo_epi16(G, _mm_set1_epi16(-74))),
                                    _mm_add_epi16(_mm_mullo_epi16(B, _mm_set1_epi16(112)), half));
    const __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(R, _mm_set1_epi16(112)),
                                                  _mm_mullo_epi16(G, _mm_set1_epi16(-94))),
                                    _mm_add_epi16(_mm_mullo_epi16(B, _mm_set1_epi16(-18)), half));
    return AhdYuv8{_mm_srli_epi16(y, 8), _mm_srai_epi16(u, 8), _mm_srai_epi16(v, 8)};
}

struct AhdDiff8 {
    __m128i luma;          // 8 x int16
    __m128i chromaLo, chromaHi;  // 4 + 4 x int32
};

inline AhdDiff8 ahdDiff8(const AhdYuv8& p, const AhdYuv8& q) {
    const __m128i dy = _mm_sub_epi16(p.y, q.y);
    const __m128i du = _mm_sub_epi16(p.u, q.u), dv = _mm_sub_epi16(p.v, q.v);
    const __m128i lo = _mm_unpacklo_epi16(du, dv), hi = _mm_unpackhi_epi16(du, dv);
    return AhdDiff8{_mm_max_epi16(dy, _mm_sub_epi16(_mm_setzero_si128(), dy)), _mm_madd_epi16(lo, lo),
                    _mm_madd_epi16(hi, hi)};
}

inline __m128i ahdMax32(__m128i a, __m128i b) {
    const __m128i gt = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(gt, a), _mm_andnot_si128(gt, b));
}

inline __m128i ahdMin32(__m128i a, __m128i b) {
    const __m128i gt = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(gt, b), _mm_andnot_si128(gt, a));
}

// All ones in the lanes where the difference is within both thresholds.
inline __m128i ahdWithin8(const AhdDiff8& d, __m128i leps, __m128i abepsLo, __m128i abepsHi) {
    const __m128i lumaOver = _mm_cmpgt_epi16(d.luma, leps);
    const __m128i chromaOver =
        _mm_packs_epi32(_mm_cmpgt_epi32(d.chromaLo, abepsLo), _mm_cmpgt_epi32(d.chromaHi, abepsHi));
    return _mm_andnot_si128(_mm_or_si128(lumaOver, chromaOver), _mm_set1_epi16(-1));
}

inline void ahdHom8(const uint8_t* const red[2][3], const uint8_t* const green[2][3], const uint8_t* const blue[2][3],
                    int32_t j, int8_t* hom) {
    const int32_t i = j + 2;
    AhdDiff8 diff[2][4];  // left, right, up, down
    for (int32_t d = 0; d < 2; ++d) {
        const AhdYuv8 c = ahdYuv8(red[d][1] + i, green[d][1] + i, blue[d][1] + i);
        diff[d][0] = ahdDiff8(c, ahdYuv8(red[d][1] + i - 1, green[d][1] + i - 1, blue[d][1] + i - 1));
        diff[d][1] = ahdDiff8(c, ahdYuv8(red[d][1] + i + 1, green[d][1] + i + 1, blue[d][1] + i + 1));
        diff[d][2] = ahdDiff8(c, ahdYuv8(red[d][0] + i, green[d][0] + i, blue[d][0] + i));
        diff[d][3] = ahdDiff8(c, ahdYuv8(red[d][2] + i, green[d][2] + i, blue[d][2] + i));
    }
    const __m128i leps = _mm_min_epi16(_mm_max_epi16(diff[dirH][0].luma, diff[dirH][1].luma),
                                       _mm_max_epi16(diff[dirV][2].luma, diff[dirV][3].luma));
    const __m128i abepsLo = ahdMin32(ahdMax32(diff[dirH][0].chromaLo, diff[dirH][1].chromaLo),
                                     ahdMax32(diff[dirV][2].chromaLo, diff[dirV][3].chromaLo));
    const __m128i abepsHi = ahdMin32(ahdMax32(diff[dirH][0].chromaHi, diff[dirH][1].chromaHi),
                                     ahdMax32(diff[dirV][2].chromaHi, diff[dirV][3].chromaHi));
    // Masks are -1 where counted: cntH - cntV = sum(V masks) - sum(H masks).
    __m128i h = _mm_setzero_si128();
    for (int32_t k = 0; k < 4; ++k) {
        h = _mm_sub_epi16(h, ahdWithin8(diff[dirH][k], leps, abepsLo, abepsHi));
        h = _mm_add_epi16(h, ahdWithin8(diff[dirV][k], leps, abepsLo, abepsHi));
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(hom + j), _mm_packs_epi16(h, h));
}

// The candidate rows that the hom of row rel reads: [direction][k] of the
// row rel - 1 + k.
struct AhdHomInputs {
    const uint8_t* red[2][3];
    const uint8_t* green[2][3];
    const uint8_t* blue[2][3];
    AhdHomInputs(const AhdWork& work, int32_t rel) {
        for (int32_t d = 0; d < 2; ++d)
            for (int32_t k = 0; k < 3; ++k) {
                red[d][k] = work.colour(rel - 1 + k, colourRed, d);
                green[d][k] = work.green(rel - 1 + k, d);
                blue[d][k] = work.colour(rel - 1 + k, colourBlue, d);
            }
    }
};

// Step 2: hom of row rel at hom bytes from .. w + 1 (candidate bytes 2 .. w + 3
// for the whole row, from 0), eight at a time and the rest by the scalar
// rules.
inline void ahdHomRow(const AhdWork& work, int32_t w, int32_t rel, int32_t from = 0) {
    const AhdHomInputs in(work, rel);
    const auto& red = in.red;
    const auto& green = in.green;
    const auto& blue = in.blue;
    int8_t* hom = work.hom(rel);
    const int32_t count = w + 2;
    int32_t j = from;
    for (; j + 8 <= count; j += 8) ahdHom8(red, green, blue, j, hom);
    for (; j < count; ++j) {
        const int32_t i = j + 2;
        ahd::Distance luma[2][4], chroma[2][4];
        for (int32_t d = 0; d < 2; ++d) {
            const ahd::Yuv c = ahd::toYuv(red[d][1][i], green[d][1][i], blue[d][1][i]);
            const ahd::Yuv q[4] = {ahd::toYuv(red[d][1][i - 1], green[d][1][i - 1], blue[d][1][i - 1]),
                                   ahd::toYuv(red[d][1][i + 1], green[d][1][i + 1], blue[d][1][i + 1]),
                                   ahd::toYuv(red[d][0][i], green[d][0][i], blue[d][0][i]),
                                   ahd::toYuv(red[d][2][i], green[d][2][i], blue[d][2][i])};
            for (int32_t k = 0; k < 4; ++k) {
                luma[d][k] = ahd::lumaDistance(c, q[k]);
                chroma[d][k] = ahd::chromaDistance(c, q[k]);
            }
        }
        hom[j] = static_cast<int8_t>(ahd::homogeneity(luma[dirH], chroma[dirH], luma[dirV], chroma[dirV]));
    }
}

// Steps 3 and 4: output row rel, deciding each pixel from the 3x3 sum of hom
// with the tie state starting at H at the segment's left edge. A row may be
// finished from pixel from on (up to pixel to - 1, the whole row when to is
// negative), with the state its pixel from - 1 left.
inline void ahdOutputRow(const AhdWork& work, int32_t w, int32_t rel, uint8_t* out, int32_t from = 0,
                         int32_t state = ahd::tieStart, int32_t to = -1) {
    const int8_t* h0 = work.hom(rel - 1);
    const int8_t* h1 = work.hom(rel);
    const int8_t* h2 = work.hom(rel + 1);
    const uint8_t* red[2] = {work.colour(rel, colourRed, dirV), work.colour(rel, colourRed, dirH)};
    const uint8_t* green[2] = {work.green(rel, dirV), work.green(rel, dirH)};
    const uint8_t* blue[2] = {work.colour(rel, colourBlue, dirV), work.colour(rel, colourBlue, dirH)};
    int32_t a = h0[from] + h1[from] + h2[from];
    int32_t b = h0[from + 1] + h1[from + 1] + h2[from + 1];
    const int32_t end = to < 0 ? w : to;
    uint8_t* px = inOwnRegister(elementAt(out, from, 3));
    for (int32_t u = from; u < end; ++u, px += 3) {
        const int32_t c = h0[u + 2] + h1[u + 2] + h2[u + 2];
        const int32_t d = ahd::chooseH(a + b + c, state) ? dirH : dirV;
        a = b;
        b = c;
        const int32_t i = u + 3;
        px[0] = red[d][i];
        px[1] = green[d][i];
        px[2] = blue[d][i];
    }
}

// The whole segment (x, y, w, h): a pipeline down the rows, each quantity
// computed once and after everything it needs, every ring row overwritten
// only when no later quantity reads it.
template <bool Mirror, int Phase>
void ahdWalkSegment(const AhdSource<Mirror>& src, uint8_t* pDst, int32_t dstStep, int32_t x, int32_t y, int32_t w,
                    int32_t h, const AhdWork& work) {
    for (int32_t t = -3; t <= h + 2; ++t) {
        ahdGreenRow<Mirror, Phase>(src, work, x, y, w, t);
        if (t - 1 >= -2) ahdColourRow<Phase>(work, w, t - 1);
        if (t - 2 >= -1) ahdHomRow(work, w, t - 2);
        if (t - 3 >= 0) ahdOutputRow(work, w, t - 3, rowAt(pDst, dstStep, t - 3));
    }
}

}  // namespace ahd8
QX_LEVEL_END

#endif
