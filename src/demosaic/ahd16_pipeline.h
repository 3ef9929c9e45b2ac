// Row pipeline of the 16-bit AHD demosaicing for one segment (the interior
// rectangle or a border band), through the caller's 30-row work buffer.
//
// Work buffer rows (16-bit words, row k at k * (bufferStep & ~1) bytes);
// sample i of a row is image column x0 - 3 + i, except in hom rows, where
// it is column x0 - 1 + i:
//   0..9     greens of relative row r in slot s = (r + 3) mod 5:
//            row 2s vertical, row 2s + 1 horizontal
//   10+5j    R vertical    colour candidates of relative row r
//   11+5j    R horizontal  with (r + 2) mod 4 = j
//   12+5j    B vertical
//   13+5j    B horizontal
//   14+5j    hom values of relative row r - 1
//
// Relative rows r = -3 .. h+2 get greens, -2 .. h+1 colour candidates,
// -1 .. h hom values and 0 .. h-1 output. The rows go in pairs: greens of
// r and r+1, colours of r-1 and r, hom values of r-2 and r-1 in one pass
// (the two hom rows share the YUV of their candidate rows and the distances
// between them), then output of r-3 and r-2. A slot is overwritten only
// after the last step that reads it. Every buffer sample is written before
// it is read, so nothing carries over from one segment or call to the next.
#ifndef QX_DEMOSAIC_AHD16_PIPELINE_H
#define QX_DEMOSAIC_AHD16_PIPELINE_H

#include <stddef.h>
#include <stdint.h>

#include "address.h"
#include "demosaic/ahd16_rules.h"
#include "level.h"

// Site kernels are small lambdas called from three places of a row loop;
// they must be inlined into it.
#define QX_AHD16_INLINE_LAMBDA __attribute__((always_inline))

QX_LEVEL_BEGIN
namespace ahd16k {

using ahd::colourSiteParity;
using ahd::isRedRow;
using ahd::mirrorIndex;

// Samples of a few image rows, columns reflected about the image edges or
// not. Reflected columns come in 64 bits (Column): the reach past the last
// column of an image 2^31 - 1 pixels wide does not fit in int32_t.
template <bool MirrorColumns>
struct RowReader {
    using Column = ahd::AhdReach<MirrorColumns>;
    const uint8_t* const* rows;
    int32_t lastColumn;
    QX_AHD_INLINE int32_t operator()(int k, Column c) const {
        if constexpr (MirrorColumns)
            return load16(elementAt(rows[k], mirrorIndex(c, lastColumn), 2));
        else
            return load16(elementAt(rows[k], c, 2));
    }
};

// Runs site(i) over buffer columns [i0, i1), colourSite at the columns of
// parity np (R or B sites) and gSite at the others, two columns per pass.
template <class ColourSite, class GSite>
QX_AHD_INLINE void forSites(int32_t i0, int32_t i1, int32_t np, const ColourSite& colourSite, const GSite& gSite) {
    int32_t i = i0;
    if (i < i1 && (i & 1) != np) gSite(i++);
    for (; i + 1 < i1; i += 2) {
        colourSite(i);
        gSite(i + 1);
    }
    if (i < i1) colourSite(i);
}

// Greens of buffer columns [i0, i1) of one row. rows[0..4] are the image
// rows y-2 .. y+2, c0 the image column of buffer column 0, np the parity of
// the buffer columns holding R or B sites.
template <bool MirrorColumns>
inline void greenSpan(const uint8_t* const rows[5], int32_t c0, int32_t i0, int32_t i1, int32_t np, int32_t lastColumn,
                      uint16_t* gV, uint16_t* gH) {
    const RowReader<MirrorColumns> at{rows, lastColumn};
    using Column = typename RowReader<MirrorColumns>::Column;
    forSites(
        i0, i1, np,
        [&](int32_t i) QX_AHD16_INLINE_LAMBDA {
            const Column c = static_cast<Column>(c0) + i;
            const int32_t s = at(2, c);
            gH[i] = static_cast<uint16_t>(greenAlong(s, at(2, c - 1), at(2, c + 1), at(2, c - 2), at(2, c + 2)));
            gV[i] = static_cast<uint16_t>(greenAlong(s, at(1, c), at(3, c), at(0, c), at(4, c)));
        },
        [&](int32_t i) QX_AHD16_INLINE_LAMBDA {
            const uint16_t s = static_cast<uint16_t>(at(2, static_cast<Column>(c0) + i));
            gV[i] = s;
            gH[i] = s;
        });
}

// Colour candidates of buffer columns [i0, i1) of one row. rows[0..2] are
// the image rows above, this and below; g*[0..2] their greens; own* the
// row's own colour (R in a row with R sites), other* the other colour.
template <bool MirrorColumns>
inline void colourSpan(const uint8_t* const rows[3], int32_t c0, int32_t i0, int32_t i1, int32_t np,
                       int32_t lastColumn, const uint16_t* const gV[3], const uint16_t* const gH[3], uint16_t* ownV,
                       uint16_t* ownH, uint16_t* otherV, uint16_t* otherH) {
    const RowReader<MirrorColumns> at{rows, lastColumn};
    using Column = typename RowReader<MirrorColumns>::Column;
    forSites(
        i0, i1, np,
        [&](int32_t i) QX_AHD16_INLINE_LAMBDA {
            // An R or B site: its own sample, and the other colour from the
            // four diagonal neighbours.
            const Column c = static_cast<Column>(c0) + i;
            const uint16_t s = static_cast<uint16_t>(at(1, c));
            ownV[i] = s;
            ownH[i] = s;
            const int32_t uL = at(0, c - 1), uR = at(0, c + 1), dL = at(2, c - 1), dR = at(2, c + 1);
            const int32_t dh = uL - gH[0][i - 1] + uR - gH[0][i + 1] + dL - gH[2][i - 1] + dR - gH[2][i + 1];
            const int32_t dv = uL - gV[0][i - 1] + uR - gV[0][i + 1] + dL - gV[2][i - 1] + dR - gV[2][i + 1];
            otherH[i] = static_cast<uint16_t>(colourFromDiagonals(gH[1][i], dh));
            otherV[i] = static_cast<uint16_t>(colourFromDiagonals(gV[1][i], dv));
        },
        [&](int32_t i) QX_AHD16_INLINE_LAMBDA {
            // A G site: the row's colour from the left and right neighbours,
            // the other colour from the neighbours above and below.
            const Column c = static_cast<Column>(c0) + i;
            const int32_t g = gV[1][i];
            const int32_t sl = at(1, c - 1), sr = at(1, c + 1);
            ownH[i] = static_cast<uint16_t>(colourFromPair(g, sl, gH[1][i - 1], sr, gH[1][i + 1]));
            ownV[i] = static_cast<uint16_t>(colourFromPair(g, sl, gV[1][i - 1], sr, gV[1][i + 1]));
            const int32_t su = at(0, c), sd = at(2, c);
            otherH[i] = static_cast<uint16_t>(colourFromPair(g, su, gH[0][i], sd, gH[2][i]));
            otherV[i] = static_cast<uint16_t>(colourFromPair(g, su, gV[0][i], sd, gV[2][i]));
        });
}

// Vector green steps take the columns in pairs from an R or B site: the
// first column of [i0, i1) goes alone when it is a G site. Returns the
// first column left; src gets the rows from buffer column 0 (image column c0).
inline int32_t greenPairsStart(const uint8_t* const rows[5], int32_t c0, int32_t i0, int32_t i1, int32_t np,
                               uint16_t* gV, uint16_t* gH, const uint8_t* src[5]) {
    for (int k = 0; k < 5; ++k) src[k] = elementAt(rows[k], c0, 2);
    if (i0 < i1 && (i0 & 1) != np) {
        greenSpan<false>(rows, c0, i0, i0 + 1, np, 0, gV, gH);
        return i0 + 1;
    }
    return i0;
}

// Vector red-blue steps take the columns in pairs from an R or B site: the
// first column of [i0, i1) goes alone when it is a G site. Returns the
// first column left; src gets the rows from buffer column 0 (image column c0).
inline int32_t colourPairsStart(const uint8_t* const rows[3], int32_t c0, int32_t i0, int32_t i1, int32_t np,
                                const uint16_t* const gV[3], const uint16_t* const gH[3], uint16_t* ownV,
                                uint16_t* ownH, uint16_t* otherV, uint16_t* otherH, const uint8_t* src[3]) {
    for (int k = 0; k < 3; ++k) src[k] = elementAt(rows[k], c0, 2);
    if (i0 < i1 && (i0 & 1) != np) {
        colourSpan<false>(rows, c0, i0, i0 + 1, np, 0, gV, gH, ownV, ownH, otherV, otherH);
        return i0 + 1;
    }
    return i0;
}

// The image as it is: for the interior, whose reads stay inside the image.
// Steps supplies the row steps over spans whose reads stay in the image and
// the hom and output rows (the scalar ones, or a level's vector ones).
template <class StepSet>
struct DirectSourceOf {
    using Steps = StepSet;
    // Rows y - 2 .. y + 2 of a segment row y lie in the image.
    using Reach = int32_t;
    const uint8_t* base;
    int32_t step;

    const uint8_t* row(int32_t y) const { return rowAt(base, step, y); }

    void greenRow(int32_t y, int32_t c0, int32_t n, int32_t np, uint16_t* gV, uint16_t* gH) const {
        const uint8_t* const rows[5] = {row(y - 2), row(y - 1), row(y), row(y + 1), row(y + 2)};
        Steps::greenSpan(rows, c0, 0, n, np, gV, gH);
    }
    void colourRow(int32_t y, int32_t c0, int32_t i0, int32_t i1, int32_t np, const uint16_t* const gV[3],
                   const uint16_t* const gH[3], uint16_t* ownV, uint16_t* ownH, uint16_t* otherV,
                   uint16_t* otherH) const {
        const uint8_t* const rows[3] = {row(y - 1), row(y), row(y + 1)};
        Steps::colourSpan(rows, c0, i0, i1, np, gV, gH, ownV, ownH, otherV, otherH);
    }
};

// The image extended by reflection about its edges: for the border bands.
// Only the columns whose reads come near an edge pay for the reflection.
template <class StepSet>
struct MirrorSourceOf {
    using Steps = StepSet;
    // Rows and columns reflected at the edges come in 64 bits: the reach
    // past the last row or column of an image 2^31 - 1 pixels high or wide
    // does not fit in int32_t.
    using Reach = int64_t;
    const uint8_t* base;
    int32_t step;
    int32_t lastColumn, lastRow;

    const uint8_t* row(int64_t y) const { return rowAt(base, step, mirrorIndex(y, lastRow)); }

    // Splits buffer columns [i0, i1) at a and b so that the columns in
    // [a, b) read c - reach .. c + reach inside the image.
    void inside(int32_t c0, int32_t i0, int32_t i1, int32_t reach, int32_t* a, int32_t* b) const {
        int64_t lo = static_cast<int64_t>(reach) - c0, hi = static_cast<int64_t>(lastColumn) - reach + 1 - c0;
        lo = lo < i0 ? i0 : (lo > i1 ? i1 : lo);
        hi = hi < lo ? lo : (hi > i1 ? i1 : hi);
        *a = static_cast<int32_t>(lo);
        *b = static_cast<int32_t>(hi);
    }
    void greenRow(int64_t y, int32_t c0, int32_t n, int32_t np, uint16_t* gV, uint16_t* gH) const {
        const uint8_t* const rows[5] = {row(y - 2), row(y - 1), row(y), row(y + 1), row(y + 2)};
        int32_t a, b;
        inside(c0, 0, n, 2, &a, &b);
        greenSpan<true>(rows, c0, 0, a, np, lastColumn, gV, gH);
        Steps::greenSpan(rows, c0, a, b, np, gV, gH);
        greenSpan<true>(rows, c0, b, n, np, lastColumn, gV, gH);
    }
    void colourRow(int64_t y, int32_t c0, int32_t i0, int32_t i1, int32_t np, const uint16_t* const gV[3],
                   const uint16_t* const gH[3], uint16_t* ownV, uint16_t* ownH, uint16_t* otherV,
                   uint16_t* otherH) const {
        const uint8_t* const rows[3] = {row(y - 1), row(y), row(y + 1)};
        int32_t a, b;
        inside(c0, i0, i1, 1, &a, &b);
        colourSpan<true>(rows, c0, i0, a, np, lastColumn, gV, gH, ownV, ownH, otherV, otherH);
        Steps::colourSpan(rows, c0, a, b, np, gV, gH, ownV, ownH, otherV, otherH);
        colourSpan<true>(rows, c0, b, i1, np, lastColumn, gV, gH, ownV, ownH, otherV, otherH);
    }
};

// Candidate rows of one relative row.
struct CandidateRows {
    const uint16_t *rV, *rH, *gV, *gH, *bV, *bH;
    // The same rows from sample k on.
    CandidateRows from(int32_t k) const { return CandidateRows{rV + k, rH + k, gV + k, gH + k, bV + k, bH + k}; }
    Yuv yuvV(int32_t i) const { return toYuv(rV[i], gV[i], bV[i]); }
    Yuv yuvH(int32_t i) const { return toYuv(rH[i], gH[i], bH[i]); }
};

// Luma and chroma distances of one pair of candidates, both directions.
struct Distances {
    Distance lh, ah, lv, av;
};
QX_AHD_INLINE Distances distances(const Yuv& h0, const Yuv& h1, const Yuv& v0, const Yuv& v1) {
    return Distances{lumaDistance(h0, h1), chromaDistance(h0, h1), lumaDistance(v0, v1), chromaDistance(v0, v1)};
}

// The hom value of a pixel from the distances to its left, right, upper and
// lower neighbours.
QX_AHD_INLINE uint16_t homWord(const Distances& l, const Distances& r, const Distances& u, const Distances& d) {
    const Distance lh[4] = {l.lh, r.lh, u.lh, d.lh}, ah[4] = {l.ah, r.ah, u.ah, d.ah};
    const Distance lv[4] = {l.lv, r.lv, u.lv, d.lv}, av[4] = {l.av, r.av, u.av, d.av};
    return static_cast<uint16_t>(static_cast<int16_t>(homogeneity(lh, ah, lv, av)));
}

// Hom values of buffer columns 2 .. count+1 of the candidate row c[1],
// stored at hom[0 .. count-1]; c[0] and c[2] are the rows above and below.
// YUV is computed as the row is walked; the distance between two horizontal
// neighbours serves both of them.
inline void homRow(const CandidateRows c[3], int32_t count, uint16_t* hom) {
    Yuv hc = c[1].yuvH(2), vc = c[1].yuvV(2);
    Distances left = distances(hc, c[1].yuvH(1), vc, c[1].yuvV(1));
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = k + 2;
        const Yuv hr = c[1].yuvH(i + 1), vr = c[1].yuvV(i + 1);
        const Distances right = distances(hc, hr, vc, vr);
        const Distances up = distances(hc, c[0].yuvH(i), vc, c[0].yuvV(i));
        const Distances down = distances(hc, c[2].yuvH(i), vc, c[2].yuvV(i));
        hom[k] = homWord(left, right, up, down);
        left = right;
        hc = hr;
        vc = vr;
    }
}

// Hom values of two consecutive rows c[1] and c[2] at once (c[0] above,
// c[3] below): the distance between the two rows serves both.
inline void homRowPair(const CandidateRows c[4], int32_t count, uint16_t* homA, uint16_t* homB) {
    Yuv ha = c[1].yuvH(2), va = c[1].yuvV(2), hb = c[2].yuvH(2), vb = c[2].yuvV(2);
    Distances leftA = distances(ha, c[1].yuvH(1), va, c[1].yuvV(1));
    Distances leftB = distances(hb, c[2].yuvH(1), vb, c[2].yuvV(1));
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = k + 2;
        const Yuv har = c[1].yuvH(i + 1), var = c[1].yuvV(i + 1);
        const Yuv hbr = c[2].yuvH(i + 1), vbr = c[2].yuvV(i + 1);
        const Distances rightA = distances(ha, har, va, var);
        const Distances rightB = distances(hb, hbr, vb, vbr);
        const Distances between = distances(ha, hb, va, vb);
        const Distances upA = distances(ha, c[0].yuvH(i), va, c[0].yuvV(i));
        const Distances downB = distances(hb, c[3].yuvH(i), vb, c[3].yuvV(i));
        homA[k] = homWord(leftA, rightA, upA, between);
        homB[k] = homWord(leftB, rightB, between, downB);
        leftA = rightA;
        leftB = rightB;
        ha = har;
        va = var;
        hb = hbr;
        vb = vbr;
    }
}

// Hom values come back as the signed low byte of their word.
inline int32_t homAt(const uint16_t* row, int32_t k) { return static_cast<int8_t>(static_cast<uint8_t>(row[k])); }

// Direction and output of pixels j0 .. w-1 of one segment row of w pixels,
// by the decision rule on the 3x3 hom sums; state is the running value left
// by pixel j0 - 1 (tieStart at the row's first pixel).
inline void outputRowFrom(const CandidateRows& c, const uint16_t* homUp, const uint16_t* homMid,
                          const uint16_t* homDown, int32_t j0, int32_t w, int32_t state, uint8_t* out) {
    int32_t left = homAt(homUp, j0) + homAt(homMid, j0) + homAt(homDown, j0);
    int32_t mid = homAt(homUp, j0 + 1) + homAt(homMid, j0 + 1) + homAt(homDown, j0 + 1);
    uint8_t* px = elementAt(out, j0, 6);
    for (int32_t j = j0; j < w; ++j, px += 6) {
        const int32_t right = homAt(homUp, j + 2) + homAt(homMid, j + 2) + homAt(homDown, j + 2);
        const int32_t i = j + 3;
        // All ones when V is chosen: random data makes a branch unpredictable.
        const int32_t v = ahd::chooseH(left + mid + right, state) ? 0 : -1;
        store16(px, (c.rH[i] & ~v) | (c.rV[i] & v));
        store16(px + 2, (c.gH[i] & ~v) | (c.gV[i] & v));
        store16(px + 4, (c.bH[i] & ~v) | (c.bV[i] & v));
        left = mid;
        mid = right;
    }
}

inline void outputRow(const CandidateRows& c, const uint16_t* homUp, const uint16_t* homMid, const uint16_t* homDown,
                      int32_t w, uint8_t* out) {
    outputRowFrom(c, homUp, homMid, homDown, 0, w, ahd::tieStart, out);
}

// The rows of the work buffer, their addresses formed once (row 29 may lie
// 2^31 bytes or more from row 0).
class WorkRows {
public:
    WorkRows(uint16_t* buffer, int32_t bufferStep) {
        uint8_t* const base = reinterpret_cast<uint8_t*>(buffer);
        for (int32_t k = 0; k < 30; ++k) rows_[k] = reinterpret_cast<uint16_t*>(rowAt(base, bufferStep & ~1, k));
    }
    uint16_t* row(int32_t k) const { return rows_[k]; }
    // Green slot of relative row r (r >= -3).
    uint16_t* greenV(int32_t r) const { return row(2 * ((r + 3) % 5)); }
    uint16_t* greenH(int32_t r) const { return row(2 * ((r + 3) % 5) + 1); }
    // Block of relative row r (r >= -3).
    static int32_t block(int32_t r) { return (r + 6) & 3; }
    uint16_t* redV(int32_t r) const { return row(10 + 5 * block(r)); }
    uint16_t* redH(int32_t r) const { return row(11 + 5 * block(r)); }
    uint16_t* blueV(int32_t r) const { return row(12 + 5 * block(r)); }
    uint16_t* blueH(int32_t r) const { return row(13 + 5 * block(r)); }
    // Hom values of relative row r (r >= -1) share the block of row r + 1.
    uint16_t* hom(int32_t r) const { return row(14 + 5 * block(r + 1)); }
    CandidateRows candidates(int32_t r) const {
        return CandidateRows{redV(r), redH(r), greenV(r), greenH(r), blueV(r), blueH(r)};
    }

private:
    uint16_t* rows_[30];
};

// The scalar row steps: the reference that every vector step set matches.
// The reference level demosaics every segment of a region on its own
// (mergesRegion false).
struct ScalarSteps {
    static constexpr bool mergesRegion = false;
    static void greenSpan(const uint8_t* const rows[5], int32_t c0, int32_t i0, int32_t i1, int32_t np,
                          uint16_t* gV, uint16_t* gH) {
        ahd16k::greenSpan<false>(rows, c0, i0, i1, np, 0, gV, gH);
    }
    static void colourSpan(const uint8_t* const rows[3], int32_t c0, int32_t i0, int32_t i1, int32_t np,
                           const uint16_t* const gV[3], const uint16_t* const gH[3], uint16_t* ownV, uint16_t* ownH,
                           uint16_t* otherV, uint16_t* otherH) {
        ahd16k::colourSpan<false>(rows, c0, i0, i1, np, 0, gV, gH, ownV, ownH, otherV, otherH);
    }
    static void homRow(const CandidateRows c[3], int32_t count, uint16_t* hom) { ahd16k::homRow(c, count, hom); }
    static void homRowPair(const CandidateRows c[4], int32_t count, uint16_t* homA, uint16_t* homB) {
        ahd16k::homRowPair(c, count, homA, homB);
    }
    static void outputRow(const CandidateRows& c, const uint16_t* homUp, const uint16_t* homMid,
                          const uint16_t* homDown, int32_t w, uint8_t* out) {
        ahd16k::outputRow(c, homUp, homMid, homDown, w, out);
    }
};

using DirectSource = DirectSourceOf<ScalarSteps>;
using MirrorSource = MirrorSourceOf<ScalarSteps>;

// Where the direction step restarts along the output rows of a segment:
// at the segment's left column, and in the relative rows [splitTop,
// splitBottom) also at the relative columns cut1 and cut2 (0 <= cut1 <=
// cut2 <= w). A region demosaiced in one pass gives each of the segments
// that the split cuts it into its own runs: every value before the
// direction step belongs to the pixel alone, only the running value of the
// direction step depends on where a segment row starts.
struct OutputRuns {
    int32_t splitTop = 0, splitBottom = 0, cut1 = 0, cut2 = 0;
};

// Demosaics the segment (x0, y0, w, h) whose top-left pixel has the given
// phase into dst (the segment's top-left pixel, rows dstStep bytes apart).
template <class Source>
inline void runSegment(const Source& src, int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t phase, uint8_t* dst,
                       int32_t dstStep, uint16_t* buffer, int32_t bufferStep, const OutputRuns& runs = OutputRuns()) {
    using Steps = typename Source::Steps;
    using Reach = typename Source::Reach;
    const WorkRows wr(buffer, bufferStep);
    auto greens = [&](int32_t r) {
        if (r > h + 2) return;
        src.greenRow(static_cast<Reach>(y0) + r, x0 - 3, w + 6, colourSiteParity(phase ^ (r & 1)), wr.greenV(r), wr.greenH(r));
    };
    auto colours = [&](int32_t q) {
        if (q < -2 || q > h + 1) return;
        const int32_t qPhase = phase ^ (q & 1);
        const uint16_t* const gV[3] = {wr.greenV(q - 1), wr.greenV(q), wr.greenV(q + 1)};
        const uint16_t* const gH[3] = {wr.greenH(q - 1), wr.greenH(q), wr.greenH(q + 1)};
        if (isRedRow(qPhase))
            src.colourRow(static_cast<Reach>(y0) + q, x0 - 3, 1, w + 5, colourSiteParity(qPhase), gV, gH, wr.redV(q),
                          wr.redH(q),
                          wr.blueV(q), wr.blueH(q));
        else
            src.colourRow(static_cast<Reach>(y0) + q, x0 - 3, 1, w + 5, colourSiteParity(qPhase), gV, gH, wr.blueV(q),
                          wr.blueH(q),
                          wr.redV(q), wr.redH(q));
    };
    // Pixels [a, b) of output row q, the running value restarting at a.
    auto outputRun = [&](int32_t q, int32_t a, int32_t b) {
        if (a >= b) return;
        Steps::outputRow(wr.candidates(q).from(a), wr.hom(q - 1) + a, wr.hom(q) + a, wr.hom(q + 1) + a, b - a,
                         elementAt(rowAt(dst, dstStep, q), a, 6));
    };
    auto output = [&](int32_t q) {
        if (q < 0 || q >= h) return;
        if (q < runs.splitTop || q >= runs.splitBottom) return outputRun(q, 0, w);
        outputRun(q, 0, runs.cut1);
        outputRun(q, runs.cut1, runs.cut2);
        outputRun(q, runs.cut2, w);
    };
    for (int32_t r = -3; r <= h + 2; r += 2) {
        greens(r);
        greens(r + 1);
        colours(r - 1);
        colours(r);
        // Hom rows p and p + 1 (p = r - 2 runs -1, 1, 3, ...); the last one
        // alone when the count h + 2 is odd.
        const int32_t p = r - 2;
        if (p >= -1 && p <= h) {
            if (p + 1 <= h) {
                const CandidateRows c[4] = {wr.candidates(p - 1), wr.candidates(p), wr.candidates(p + 1),
                                            wr.candidates(p + 2)};
                Steps::homRowPair(c, w + 2, wr.hom(p), wr.hom(p + 1));
            } else {
                const CandidateRows c[3] = {wr.candidates(p - 1), wr.candidates(p), wr.candidates(p + 1)};
                Steps::homRow(c, w + 2, wr.hom(p));
            }
        }
        output(r - 3);
        output(r - 2);
    }
}

}  // namespace ahd16k
QX_LEVEL_END

#endif
