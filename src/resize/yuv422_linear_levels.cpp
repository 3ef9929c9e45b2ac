// Linear resize of one destination tile of a 4:2:2 image: luma interpolated
// between neighbouring source columns, U and V between neighbouring source
// pairs, all three between two source rows, in single precision.
//
// With the border in memory, the interior pass covers the whole tile and reads
// the row above and below and the pixel pair left and right of the image.
// With replication, the border passes write the rows and columns whose taps
// cross an edge (taps clamped into the image) and the interior pass does the
// rest. Level 0 is scalar; levels 1 to 4 gather the taps of four pairs with
// byte shuffles and write four pairs per vector step; level 4 fuses every
// multiply-add, so a byte can differ by one from the other levels where a
// value lies within a rounding step of a half.
#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if QX_LEVEL >= 1
#include <tmmintrin.h>
#endif
#if QX_LEVEL == 4
#include <immintrin.h>
#endif

#include "address.h"
#include "core.h"
#include "level.h"
#include "yuv422_levels.h"
#include "yuv422_plan.h"

QX_LEVEL_BEGIN

namespace {

// One horizontally interpolated source row: Y0 and Y1 of pair k at entries
// 2k and 2k + 1 of luma, its U and V at entry k of u and v.
struct RowSet {
    float* luma;
    float* u;
    float* v;
};

// The interior pass over a block of pairs and rows, every list and fraction
// table advanced to the block's first row and pair.
struct InnerBlock {
    const uint8_t* origin;
    int32_t srcStep;
    uint8_t* dst;
    int32_t dstStep;
    int32_t pairs, rows;
    IndexList rowList;
    IndexList luma;
    IndexList chroma;
    const float* g;
    const float* f;
    const float* fc;
};

inline float sampleAt(const uint8_t* p) { return static_cast<float>(*p); }

// H of pair k of source row s into a row set.
inline void horizontalPair(const uint8_t* s, const InnerBlock& b, int32_t k, const RowSet& out) {
    const int32_t l0 = b.luma[2 * k], l1 = b.luma[2 * k + 1], c = b.chroma[k];
    out.luma[2 * k] = yuv422Lerp(sampleAt(elementAt(s, l0)), sampleAt(elementAt(s, l0) + 2), b.f[2 * k]);
    out.luma[2 * k + 1] = yuv422Lerp(sampleAt(elementAt(s, l1)), sampleAt(elementAt(s, l1) + 2), b.f[2 * k + 1]);
    out.u[k] = yuv422Lerp(sampleAt(elementAt(s, c) + 1), sampleAt(elementAt(s, c) + 5), b.fc[k]);
    out.v[k] = yuv422Lerp(sampleAt(elementAt(s, c) + 3), sampleAt(elementAt(s, c) + 7), b.fc[k]);
}

inline void verticalPair(const RowSet& up, const RowSet& lo, float g, int32_t k, uint8_t* d) {
    d[4 * k] = yuv422Out(yuv422Lerp(up.luma[2 * k], lo.luma[2 * k], g));
    d[4 * k + 1] = yuv422Out(yuv422Lerp(up.u[k], lo.u[k], g));
    d[4 * k + 2] = yuv422Out(yuv422Lerp(up.luma[2 * k + 1], lo.luma[2 * k + 1], g));
    d[4 * k + 3] = yuv422Out(yuv422Lerp(up.v[k], lo.v[k], g));
}

#if QX_LEVEL >= 1

inline int32_t load32(const uint8_t* p) {
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline __m128i load64(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// a + (b - a) * t on four lanes.
inline __m128 lerp4(__m128 a, __m128 b, __m128 t) {
#if QX_LEVEL == 4
    return _mm_fmadd_ps(_mm_sub_ps(b, a), t, a);
#else
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t));
#endif
}

// Four luma columns: the dword at each tap holds the first tap in byte 0 and
// the second in byte 2.
inline __m128 lumaColumns4(const uint8_t* s, IndexList luma, const float* f) {
    const __m128i taps = _mm_setr_epi32(load32(elementAt(s, luma[0])), load32(elementAt(s, luma[1])), load32(elementAt(s, luma[2])),
                                        load32(elementAt(s, luma[3])));
    const __m128i first = _mm_setr_epi8(0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1);
    const __m128i second = _mm_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1);
    const __m128 a = _mm_cvtepi32_ps(_mm_shuffle_epi8(taps, first));
    const __m128 b = _mm_cvtepi32_ps(_mm_shuffle_epi8(taps, second));
    return lerp4(a, b, _mm_loadu_ps(f));
}

// yuv422LinearRowPass: the horizontal pass of source row s into a row set,
// four pairs per step. Each pair's eight bytes (pair and next pair) are
// loaded once and their U and V taps picked out with byte shuffles.
void yuv422LinearRowPass(const uint8_t* s, const InnerBlock& b, const RowSet& out) {
    const __m128i pickU = _mm_setr_epi8(1, -1, -1, -1, 9, -1, -1, -1, 5, -1, -1, -1, 13, -1, -1, -1);
    const __m128i pickV = _mm_setr_epi8(3, -1, -1, -1, 11, -1, -1, -1, 7, -1, -1, -1, 15, -1, -1, -1);
    int32_t k = 0;
    for (; k + 4 <= b.pairs; k += 4) {
        _mm_storeu_ps(out.luma + 2 * k, lumaColumns4(s, b.luma + 2 * k, b.f + 2 * k));
        _mm_storeu_ps(out.luma + 2 * k + 4, lumaColumns4(s, b.luma + 2 * k + 4, b.f + 2 * k + 4));
        const IndexList c = b.chroma + k;
        const __m128i p01 = _mm_unpacklo_epi64(load64(elementAt(s, c[0])), load64(elementAt(s, c[1])));
        const __m128i p23 = _mm_unpacklo_epi64(load64(elementAt(s, c[2])), load64(elementAt(s, c[3])));
        // {first tap of pairs k, k+1, second tap of pairs k, k+1} per vector.
        const __m128i u01 = _mm_shuffle_epi8(p01, pickU), u23 = _mm_shuffle_epi8(p23, pickU);
        const __m128i v01 = _mm_shuffle_epi8(p01, pickV), v23 = _mm_shuffle_epi8(p23, pickV);
        const __m128 t = _mm_loadu_ps(b.fc + k);
        _mm_storeu_ps(out.u + k, lerp4(_mm_cvtepi32_ps(_mm_unpacklo_epi64(u01, u23)),
                                       _mm_cvtepi32_ps(_mm_unpackhi_epi64(u01, u23)), t));
        _mm_storeu_ps(out.v + k, lerp4(_mm_cvtepi32_ps(_mm_unpacklo_epi64(v01, v23)),
                                       _mm_cvtepi32_ps(_mm_unpackhi_epi64(v01, v23)), t));
    }
    for (; k < b.pairs; ++k) horizontalPair(s, b, k, out);
}

// Vertical pass of one destination row, four pairs (16 bytes) per step; the
// saturating packs clamp like the scalar conversion.
void verticalRow(const RowSet& up, const RowSet& lo, float gs, int32_t pairs, uint8_t* d) {
    const __m128 g = _mm_set1_ps(gs);
    int32_t k = 0;
    for (; k + 4 <= pairs; k += 4) {
        const __m128i y0 = _mm_cvtps_epi32(lerp4(_mm_loadu_ps(up.luma + 2 * k), _mm_loadu_ps(lo.luma + 2 * k), g));
        const __m128i y1 =
            _mm_cvtps_epi32(lerp4(_mm_loadu_ps(up.luma + 2 * k + 4), _mm_loadu_ps(lo.luma + 2 * k + 4), g));
        const __m128i u = _mm_cvtps_epi32(lerp4(_mm_loadu_ps(up.u + k), _mm_loadu_ps(lo.u + k), g));
        const __m128i v = _mm_cvtps_epi32(lerp4(_mm_loadu_ps(up.v + k), _mm_loadu_ps(lo.v + k), g));
        const __m128i y16 = _mm_packs_epi32(y0, y1);
        const __m128i uv16 = _mm_packs_epi32(_mm_unpacklo_epi32(u, v), _mm_unpackhi_epi32(u, v));
        const __m128i bytes = _mm_packus_epi16(_mm_unpacklo_epi16(y16, uv16), _mm_unpackhi_epi16(y16, uv16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * k), bytes);
    }
    for (; k < pairs; ++k) verticalPair(up, lo, gs, k, d);
}

#else

// Two pairs a pass: from the start of a cache line, where the library's
// loops begin, the loop of one pair (about 55 instructions) ran 1.1 times
// slower.
void yuv422LinearRowPass(const uint8_t* s, const InnerBlock& b, const RowSet& out) {
    int32_t k = 0;
    for (; k + 2 <= b.pairs; k += 2) {
        horizontalPair(s, b, k, out);
        horizontalPair(s, b, k + 1, out);
    }
    if (k < b.pairs) horizontalPair(s, b, k, out);
}

void verticalRow(const RowSet& up, const RowSet& lo, float g, int32_t pairs, uint8_t* d) {
    for (int32_t k = 0; k < pairs; ++k) verticalPair(up, lo, g, k, d);
}

#endif

// yuv422LinearInner: each source row is interpolated horizontally once while
// the destination rows advance; when the source row moves on by one only
// the new lower row is computed.
void yuv422LinearInner(const InnerBlock& b, const RowSet& setA, const RowSet& setB) {
    const RowSet* sets[2] = {&setA, &setB};
    auto sourceRow = [&](int32_t r) { return rowAt(b.origin, b.srcStep, r); };
    int held = 1;  // the set holding row e + 1
    int32_t e = b.rowList[0] - 1;
    yuv422LinearRowPass(sourceRow(b.rowList[0]), b, *sets[1]);
    int upper = 1;
    for (int32_t i = 0; i < b.rows; ++i) {
        const int32_t r = b.rowList[i];
        if (r > e) {
            upper = held;
            const int lower = 1 - upper;
            yuv422LinearRowPass(sourceRow(r + 1), b, *sets[lower]);
            if (r > e + 1) yuv422LinearRowPass(sourceRow(r), b, *sets[upper]);
            e = r;
            held = lower;
        }
        verticalRow(*sets[upper], *sets[1 - upper], b.g[i], b.pairs, rowAt(b.dst, b.dstStep, i));
    }
}

// ---- replication ------------------------------------------------------------------

// Rows and columns of a tile whose taps cross an edge of the image.
struct BorderCounts {
    int32_t top, bottom;    // rows
    int32_t left, right;    // luma columns whose position lies outside the first or last column
    int32_t left2, right2;  // luma columns of the pairs of the plan's chroma border counts
    int32_t leftPairs, rightPairs;  // pairs whose chroma taps cross an edge
};

struct Frame {
    const uint8_t* origin;
    int32_t srcStep;
    uint8_t* dst;
    int32_t dstStep;
    const Yuv422Tile* tile;
    const float* g;   // row fractions of the tile
    const float* f;   // luma fractions of the tile
    const float* fc;  // chroma fractions of the tile
    int32_t lastLuma;  // byte offset of the last column's luma
    int32_t lastPair;  // byte offset of the last complete pair
    int32_t lastRow;
    const uint8_t* row(int32_t r) const { return rowAt(origin, srcStep, r); }
    uint8_t* out(int32_t i) const { return rowAt(dst, dstStep, i); }
};

// Calls body(d, r0, r1, g) for the tile rows between the top and bottom
// border rows: the destination row, source rows R and R + 1 and the row's
// fraction.
template <class Body>
inline void forMiddleRows(const Frame& fr, const BorderCounts& n, Body body) {
    const Yuv422Tile& t = *fr.tile;
    for (int32_t i = n.top; i < t.height - n.bottom; ++i) {
        const uint8_t* r0 = fr.row(t.rows[i]);
        body(fr.out(i), r0, rowAt(r0, fr.srcStep, 1), fr.g[i]);
    }
}

// The byte offsets of both taps of a column (next = 2) or a pair (next = 4)
// whose first tap is at offset, clamped to the first and the last one.
inline void clampedTaps(int32_t offset, int32_t last, int32_t next, int32_t& a, int32_t& b) {
    if (offset < 0)
        a = b = 0;
    else if (offset >= last)
        a = b = last;
    else
        a = offset, b = offset + next;
}

// yuv422LinearLumaBorder: the luma bytes of the border rows and columns.
void yuv422LinearLumaBorder(const Frame& fr, const BorderCounts& n) {
    const Yuv422Tile& t = *fr.tile;
    const int32_t wE = t.width;
    auto edgeRow = [&](int32_t i, const uint8_t* s) {
        uint8_t* d = fr.out(i);
        for (int32_t j = 0; j < wE; ++j) {
            int32_t a, b;
            clampedTaps(t.luma[j], fr.lastLuma, 2, a, b);
            d[2 * j] = yuv422Out(yuv422Lerp(sampleAt(s + a), sampleAt(s + b), fr.f[j]));
        }
    };
    for (int32_t i = 0; i < n.top; ++i) edgeRow(i, fr.row(0));
    forMiddleRows(fr, n, [&](uint8_t* d, const uint8_t* r0, const uint8_t* r1, float g) {
        for (int32_t j = 0; j < n.left; ++j) d[2 * j] = yuv422Out(yuv422Lerp(sampleAt(r0), sampleAt(r1), g));
        // Columns of the chroma border pairs whose own taps are inside: the
        // row-R interpolation C, then the vertical step in this order.
        auto inside = [&](int32_t from, int32_t to) {
            for (int32_t j = from; j < to; ++j) {
                const int32_t l = t.luma[j];
                const float fj = fr.f[j];
                const float a = sampleAt(r0 + l), b = sampleAt(r0 + l + 2);
                const float c = sampleAt(r1 + l), e = sampleAt(r1 + l + 2);
                const float rowR = yuv422Lerp(a, b, fj);
                d[2 * j] = yuv422Out(yuv422MulAdd(rowR, yuv422MulAdd(c - rowR, fj, e - c), g));
            }
        };
        inside(n.left, n.left2);
        inside(wE - n.right2, wE - n.right);
        const uint8_t* l0 = r0 + fr.lastLuma;
        const uint8_t* l1 = r1 + fr.lastLuma;
        for (int32_t j = wE - n.right; j < wE; ++j) d[2 * j] = yuv422Out(yuv422Lerp(sampleAt(l0), sampleAt(l1), g));
    });
    for (int32_t i = t.height - n.bottom; i < t.height; ++i) edgeRow(i, fr.row(fr.lastRow));
}

// yuv422LinearChromaBorder: the U and V bytes of the border rows and pairs.
void yuv422LinearChromaBorder(const Frame& fr, const BorderCounts& n) {
    const Yuv422Tile& t = *fr.tile;
    auto edgeRow = [&](int32_t i, const uint8_t* s) {
        uint8_t* d = fr.out(i);
        for (int32_t k = 0; k < t.pairs; ++k) {
            int32_t a, b;
            clampedTaps(t.chroma[k], fr.lastPair, 4, a, b);
            d[4 * k + 1] = yuv422Out(yuv422Lerp(sampleAt(s + a + 1), sampleAt(s + b + 1), fr.fc[k]));
            d[4 * k + 3] = yuv422Out(yuv422Lerp(sampleAt(s + a + 3), sampleAt(s + b + 3), fr.fc[k]));
        }
    };
    for (int32_t i = 0; i < n.top; ++i) edgeRow(i, fr.row(0));
    forMiddleRows(fr, n, [&](uint8_t* d, const uint8_t* r0, const uint8_t* r1, float g) {
        auto pairs = [&](int32_t from, int32_t to, int32_t at) {
            const uint8_t u = yuv422Out(yuv422Lerp(sampleAt(r0 + at + 1), sampleAt(r1 + at + 1), g));
            const uint8_t v = yuv422Out(yuv422Lerp(sampleAt(r0 + at + 3), sampleAt(r1 + at + 3), g));
            for (int32_t k = from; k < to; ++k) {
                d[4 * k + 1] = u;
                d[4 * k + 3] = v;
            }
        };
        pairs(0, n.leftPairs, 0);
        pairs(t.pairs - n.rightPairs, t.pairs, fr.lastPair);
    });
    for (int32_t i = t.height - n.bottom; i < t.height; ++i) edgeRow(i, fr.row(fr.lastRow));
}

// The luma of the pairs that are chroma border pairs only because their
// chroma taps cross the end of the row: the interior formula, for the
// columns whose own taps are inside (the others keep the luma border's).
void innerLumaOfPairs(const Frame& fr, const BorderCounts& n, int32_t fromPair, int32_t toPair) {
    const Yuv422Tile& t = *fr.tile;
    const int32_t from = 2 * fromPair > n.left ? 2 * fromPair : n.left;
    const int32_t to = 2 * toPair < t.width - n.right ? 2 * toPair : t.width - n.right;
    forMiddleRows(fr, n, [&](uint8_t* d, const uint8_t* r0, const uint8_t* r1, float g) {
        for (int32_t j = from; j < to; ++j) {
            const int32_t l = t.luma[j];
            const float h0 = yuv422Lerp(sampleAt(r0 + l), sampleAt(r0 + l + 2), fr.f[j]);
            const float h1 = yuv422Lerp(sampleAt(r1 + l), sampleAt(r1 + l + 2), fr.f[j]);
            d[2 * j] = yuv422Out(yuv422Lerp(h0, h1, g));
        }
    });
}

inline int32_t clampCount(int32_t v, int32_t most) { return v < 0 ? 0 : (v > most ? most : v); }

BorderCounts borderCounts(const Yuv422ResizePlan* p, const Yuv422Tile& t, int32_t lastPair) {
    BorderCounts n;
    const int32_t below = p->dstHeight - t.y0 - t.height;
    const int32_t beyond = p->dstWidth - t.x0 - t.width;
    const int32_t colLow = static_cast<int32_t>(p->columnLowCount);
    const int32_t colHigh = static_cast<int32_t>(p->columnHighCount);
    n.top = clampCount(static_cast<int32_t>(p->rowLowCount) - t.y0, t.height);
    n.bottom = clampCount(static_cast<int32_t>(p->rowHighCount) - below, t.height);
    n.left = clampCount(colLow - t.x0, t.width);
    n.right = clampCount(colHigh - beyond, t.width);
    n.left2 = clampCount(2 * colLow - t.x0, t.width);
    n.right2 = clampCount(2 * colHigh - beyond, t.width);
    // The plan's counts give the chroma border pairs only for even widths;
    // the chroma offsets themselves tell which pairs would read outside the
    // complete pairs of a row, and those join the border pairs.
    int32_t low = 0, high = 0;
    while (low < t.pairs && t.chroma[low] < 0) ++low;
    while (high < t.pairs - low && t.chroma[t.pairs - 1 - high] >= lastPair) ++high;
    n.leftPairs = n.left2 / 2 > low ? n.left2 / 2 : low;
    n.rightPairs = n.right2 / 2 > high ? n.right2 / 2 : high;
    if (n.rightPairs > t.pairs - n.leftPairs) n.rightPairs = t.pairs - n.leftPairs;
    return n;
}

InnerBlock innerBlock(const Frame& fr, int32_t firstRow, int32_t rows, int32_t firstPair, int32_t pairs) {
    const Yuv422Tile& t = *fr.tile;
    InnerBlock b;
    b.origin = fr.origin;
    b.srcStep = fr.srcStep;
    b.dst = fr.out(firstRow) + 4 * firstPair;
    b.dstStep = fr.dstStep;
    b.pairs = pairs;
    b.rows = rows;
    b.rowList = t.rows + firstRow;
    b.luma = t.luma + 2 * firstPair;
    b.chroma = t.chroma + firstPair;
    b.g = fr.g + firstRow;
    b.f = fr.f + 2 * firstPair;
    b.fc = fr.fc + firstPair;
    return b;
}

inline float* floatRow(uint8_t*& at, int32_t count) {
    float* r = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(at) + 31u) & ~uintptr_t(31));
    at = reinterpret_cast<uint8_t*>(r + count);
    return r;
}

}  // namespace

ResultCode QXIP_CALL zebiResizeYUV422Linear_8u_C2R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                   int32_t dstStep, PixelOffset dstOffset, RegionSize dstSize,
                                                   BorderMode border, const uint8_t* pBorderValue,
                                                   const uint8_t* pPlan, uint8_t* pBuffer) {
    const ResultCode checked = yuv422CheckTile(pSrc, pDst, dstOffset, dstSize, pPlan, pBuffer, resampleLinear);
    if (checked != resultOk) return checked;
    const int32_t mode = border & 0xFF;
    if (border > 255 || (mode != borderInMemory && mode != borderKindReplicate)) return resultBadBorder;

    const Yuv422ResizePlan* p = yuv422PlanAt(pPlan);
    Yuv422Tile t;
    uint8_t* rowsAt = yuv422StartTile(t, p, pSrc, srcStep, dstOffset, dstSize, pBuffer);
    RowSet setA, setB;
    setA.luma = floatRow(rowsAt, t.width);
    setB.luma = floatRow(rowsAt, t.width);
    setA.u = floatRow(rowsAt, t.pairs);
    setB.u = floatRow(rowsAt, t.pairs);
    setA.v = floatRow(rowsAt, t.pairs);
    setB.v = floatRow(rowsAt, t.pairs);

    Frame fr;
    fr.origin = t.origin;
    fr.srcStep = srcStep;
    fr.dst = pDst;
    fr.dstStep = dstStep;
    fr.tile = &t;
    fr.g = p->rowFraction + t.y0;
    fr.f = p->lumaFraction + t.x0;
    fr.fc = p->chromaFraction + t.x0 / 2;
    fr.lastLuma = 2 * (p->srcWidth - 1);
    fr.lastPair = 4 * (p->srcWidth / 2 - 1);
    fr.lastRow = p->srcHeight - 1;

    if (mode == borderInMemory) {
        if (t.pairs > 0) yuv422LinearInner(innerBlock(fr, 0, t.height, 0, t.pairs), setA, setB);
        return t.result;
    }

    const BorderCounts n = borderCounts(p, t, fr.lastPair);
    yuv422LinearLumaBorder(fr, n);
    yuv422LinearChromaBorder(fr, n);
    const int32_t rows = t.height - n.top - n.bottom;
    const int32_t pairs = t.pairs - n.leftPairs - n.rightPairs;
    if (rows > 0 && pairs > 0) yuv422LinearInner(innerBlock(fr, n.top, rows, n.leftPairs, pairs), setA, setB);
    if (rows > 0) {
        innerLumaOfPairs(fr, n, n.left2 / 2, n.leftPairs);
        innerLumaOfPairs(fr, n, t.pairs - n.rightPairs, t.pairs - n.right2 / 2);
    }
    return t.result;
}

QX_LEVEL_END
