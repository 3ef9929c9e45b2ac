// Cubic resize of one destination tile: the argument checks of the exports,
// the tile driver (clipping, source origin, index lists and row stores in the
// work buffer, the split into border bands and an inner block), the border
// kernels that replicate edge pixels pixel by pixel, and the inner kernels
// that filter each needed source row once into a ring of four row stores.
// The kernels' sums follow each level's own order; the driver is the same
// at every level.
#include <emmintrin.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include "core.h"
#include "address.h"
#include "cubic_internal.h"
#include "cubic_levels.h"
#include "level.h"
#include "resize_levels.h"
#include "resize_plan.h"

QX_LEVEL_BEGIN

namespace {

// ---- border kernels --------------------------------------------------------------

enum class Band { top, left, right, bottom };

// Orders of the tap-row sums and of the final sum of the border kernels.
enum class RowSum { outerFirst, leftToRight, pairs, fusedOuter, fusedInner };
enum class ColumnSum { leftToRight, pairs, fused };

template <typename T, int CH>
constexpr RowSum rowSumOf(Band band) {
#if QX_LEVEL <= 1
    return sizeof(T) == 1 && CH == 4 ? RowSum::leftToRight : RowSum::outerFirst;
#elif QX_LEVEL <= 3
    if (sizeof(T) == 2 && CH == 1) return RowSum::pairs;
    if (band != Band::right) return RowSum::pairs;
    return CH == 4 ? RowSum::leftToRight : RowSum::outerFirst;
#else
    (void)band;
    return CH == 4 ? RowSum::fusedInner : RowSum::fusedOuter;
#endif
}

template <typename T, int CH>
constexpr ColumnSum columnSumOf(Band band) {
#if QX_LEVEL <= 1
    (void)band;
    return ColumnSum::leftToRight;
#elif QX_LEVEL <= 3
    if (sizeof(T) == 2 && CH == 1) return ColumnSum::pairs;
    return band == Band::bottom ? ColumnSum::leftToRight : ColumnSum::pairs;
#else
    (void)band;
    return ColumnSum::fused;
#endif
}

// Tap-row sums, lane by lane, of the taps t[k] and the weights w[k].
template <RowSum O>
inline __m128 rowSums(const __m128* t, const __m128* w) {
    const __m128 p0 = _mm_mul_ps(t[0], w[0]), p2 = _mm_mul_ps(t[2], w[2]);
    if constexpr (O == RowSum::outerFirst || O == RowSum::leftToRight || O == RowSum::pairs) {
        const __m128 p1 = _mm_mul_ps(t[1], w[1]), p3 = _mm_mul_ps(t[3], w[3]);
        if constexpr (O == RowSum::outerFirst) return _mm_add_ps(_mm_add_ps(_mm_add_ps(p0, p3), p1), p2);
        if constexpr (O == RowSum::leftToRight) return _mm_add_ps(_mm_add_ps(_mm_add_ps(p0, p1), p2), p3);
        return _mm_add_ps(_mm_add_ps(p0, p1), _mm_add_ps(p2, p3));
    }
#if QX_LEVEL == 4
    if constexpr (O == RowSum::fusedOuter) {
        const __m128 p1 = _mm_mul_ps(t[1], w[1]);
        return _mm_add_ps(_mm_fmadd_ps(t[3], w[3], p1), _mm_fmadd_ps(t[0], w[0], p2));
    }
    const __m128 p3 = _mm_mul_ps(t[3], w[3]);
    return _mm_add_ps(_mm_fmadd_ps(t[1], w[1], p2), _mm_fmadd_ps(t[0], w[0], p3));
#else
    return p0;
#endif
}

// The final sums, lane by lane, of the tap-row sums h[r] and the weights w[r].
template <ColumnSum O>
inline __m128 columnSums(const __m128* h, const __m128* w) {
    const __m128 q1 = _mm_mul_ps(h[1], w[1]);
#if QX_LEVEL == 4
    if constexpr (O == ColumnSum::fused)
        return _mm_fmadd_ps(h[3], w[3], _mm_fmadd_ps(h[2], w[2], _mm_fmadd_ps(h[0], w[0], q1)));
#endif
    const __m128 q0 = _mm_mul_ps(h[0], w[0]), q2 = _mm_mul_ps(h[2], w[2]), q3 = _mm_mul_ps(h[3], w[3]);
    if constexpr (O == ColumnSum::leftToRight) return _mm_add_ps(_mm_add_ps(_mm_add_ps(q0, q1), q2), q3);
    return _mm_add_ps(_mm_add_ps(q0, q1), _mm_add_ps(q2, q3));
}

template <int K>
inline __m128 broadcast(__m128 v) {
    return _mm_shuffle_ps(v, v, K * 0x55);
}
inline void broadcastAll(__m128 v, __m128* out) {
    out[0] = broadcast<0>(v);
    out[1] = broadcast<1>(v);
    out[2] = broadcast<2>(v);
    out[3] = broadcast<3>(v);
}

// The CH samples of one pixel as floats, one channel per lane, reading
// exactly those samples.
template <typename T, int CH>
inline __m128 pixelFloats(const T* p) {
    if constexpr (sizeof(T) == 1 && CH == 4)
        return widenBytes(_mm_cvtsi32_si128(static_cast<int>(load4Bytes(p))));
    else if constexpr (sizeof(T) == 1)
        return widenBytes(_mm_cvtsi32_si128(static_cast<int>(load2Bytes(p) | (uint32_t(p[2]) << 16))));
    else
        return widenWords(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(load4Bytes(p))),
                                             _mm_cvtsi32_si128(p[2])));
}

// The four taps of one C1 row as floats, tap k in lane k.
template <typename T>
inline __m128 rowTaps(const T* s, const int32_t* cols) {
    const uint32_t c0 = static_cast<uint32_t>(cols[0]);
    if (static_cast<uint32_t>(cols[1]) == c0 + 1 && static_cast<uint32_t>(cols[2]) == c0 + 2 &&
        static_cast<uint32_t>(cols[3]) == c0 + 3) {
        if constexpr (sizeof(T) == 1)
            return widenBytes(_mm_cvtsi32_si128(static_cast<int>(load4Bytes(elementAt(s, cols[0])))));
        else
            return widenWords(load8Bytes(elementAt(s, cols[0])));
    }
    return _mm_setr_ps(static_cast<float>(*elementAt(s, cols[0])), static_cast<float>(*elementAt(s, cols[1])), static_cast<float>(*elementAt(s, cols[2])),
                       static_cast<float>(*elementAt(s, cols[3])));
}

// One border pixel from its four tap rows (offsets from src) and tap
// columns (sample offsets of channel 0).
template <typename T, int CH, RowSum RS, ColumnSum CS>
inline void borderPixel(const T* const* rows, const int32_t* cols, const float* wx, const float* wy, T* out) {
    __m128 wxs[4], wys[4];
    broadcastAll(_mm_load_ps(wx), wxs);
    broadcastAll(_mm_load_ps(wy), wys);
    if constexpr (CH == 1) {
        // Lanes are the four tap rows until the final sum.
        __m128 t[4] = {rowTaps(rows[0], cols), rowTaps(rows[1], cols), rowTaps(rows[2], cols), rowTaps(rows[3], cols)};
        _MM_TRANSPOSE4_PS(t[0], t[1], t[2], t[3]);
        __m128 h[4];
        broadcastAll(rowSums<RS>(t, wxs), h);
        const int32_t n = _mm_cvtss_si32(clampSum(columnSums<CS>(h, wys), sizeof(T) == 1 ? top8u : top16u));
        if constexpr (sizeof(T) == 1)
            out[0] = clampTo8u(n);
        else
            out[0] = clampTo16u(n);
    } else {
        // Lanes are the channels.
        __m128 h[4];
        for (int r = 0; r < 4; ++r) {
            const T* s = rows[r];
            const __m128 t[4] = {pixelFloats<T, CH>(elementAt(s, cols[0])), pixelFloats<T, CH>(elementAt(s, cols[1])),
                                 pixelFloats<T, CH>(elementAt(s, cols[2])), pixelFloats<T, CH>(elementAt(s, cols[3]))};
            h[r] = rowSums<RS>(t, wxs);
        }
        alignas(16) int32_t n[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(n),
                        _mm_cvtps_epi32(clampSum(columnSums<CS>(h, wys), sizeof(T) == 1 ? top8u : top16u)));
        for (int c = 0; c < CH; ++c) {
            if constexpr (sizeof(T) == 1)
                out[c] = clampTo8u(n[c]);
            else
                out[c] = clampTo16u(n[c]);
        }
    }
}

inline int32_t clampLow(int32_t v, bool on) { return on && v < 0 ? 0 : v; }
inline int32_t clampHigh(int32_t v, int32_t last, bool on) { return on && v > last ? last : v; }

// Everything a border band needs of its tile.
template <typename T>
struct BorderTile {
    const T* src;
    T* dst;
    int32_t srcStep, dstStep;  // in samples
    int32_t originOffset, originY, srcWidth, srcHeight;
    const int32_t* yList;
    const int32_t* xList;
    const float* yWeights;  // records of the tile's first row and column
    const float* xWeights;
    bool clampLeft, clampRight;  // in the top and bottom bands
};

// One band: rows [j0, j1) and columns [k0, k1) of the tile. Tap rows and
// columns outside the image are replaced by the edge row or column on the
// band's sides; the other taps are read as they stand.
template <typename T, int CH, Band B>
void borderBand(const BorderTile<T>& t, int32_t j0, int32_t j1, int32_t k0, int32_t k1) {
    constexpr RowSum rs = rowSumOf<T, CH>(B);
    constexpr ColumnSum cs = columnSumOf<T, CH>(B);
    const bool lowX = B == Band::left || ((B == Band::top || B == Band::bottom) && t.clampLeft);
    const bool highX = B == Band::right || ((B == Band::top || B == Band::bottom) && t.clampRight);
    // Tap columns are absolute sample columns moved right by two pixels, in
    // unsigned 32-bit arithmetic: no tap lies more than two pixels left of
    // the image or right of its last pixel, so for a row that fits in memory
    // every such column lies in 0 .. 2^32 - 1 exactly, although the row may
    // pass 2^31 samples and originOffset and the list entries are wrapped to
    // 32 bits. Only 32-bit operations run per pixel.
    const uint32_t bias = static_cast<uint32_t>(t.originOffset) + 2u * CH;
    const uint64_t lastWide = uint64_t(CH) * (static_cast<uint64_t>(static_cast<uint32_t>(t.srcWidth)) + 1u);
    const uint32_t firstColumn = 2u * CH;
    const uint32_t lastColumn = lastWide > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(lastWide);
    for (int32_t j = j0; j < j1; ++j) {
        const int32_t row = t.originY + entryAt(t.yList, j);
        const T* rows[4];
        for (int r = 0; r < 4; ++r) {
            int32_t tap = row - 1 + r;
            if (B == Band::top) tap = clampLow(tap, true);
            if (B == Band::bottom) tap = clampHigh(tap, t.srcHeight - 1, true);
            rows[r] = elementAt(t.src, tap - t.originY, t.srcStep);
        }
        const float* wy = t.yWeights + 4 * j;
        T* out = elementAt(t.dst, j, t.dstStep);
        for (int32_t k = k0; k < k1; ++k) {
            const uint32_t column = bias + static_cast<uint32_t>(entryAt(t.xList, k));
            int32_t cols[4];
            for (int c = 0; c < 4; ++c) {
                uint32_t tap = column + static_cast<uint32_t>(CH * (c - 1));
                if (lowX && tap < firstColumn) tap = firstColumn;
                if (highX && tap > lastColumn) tap = lastColumn;
                cols[c] = static_cast<int32_t>(tap - bias);
            }
            borderPixel<T, CH, rs, cs>(rows, cols, t.xWeights + 4 * k, wy, out + CH * k);
        }
    }
}

template <typename T, int CH>
void borderKernel(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t originOffset, int32_t originY,
                  int32_t srcWidth, int32_t srcHeight, int32_t x, int32_t y, int32_t width, int32_t height,
                  const int32_t* yList, const int32_t* xList, const float* yWeights, const float* xWeights,
                  int32_t top, int32_t bottom, int32_t left, int32_t right) {
    const BorderTile<T> t = {src,      dst,   srcStep, dstStep, originOffset, originY, srcWidth, srcHeight,
                             yList,    xList, yWeights + 4 * static_cast<ptrdiff_t>(y),
                             xWeights + 4 * static_cast<ptrdiff_t>(x), left != 0, right != 0};
    const int32_t middleEnd = height - bottom;
    if (top > 0) borderBand<T, CH, Band::top>(t, 0, top, 0, width);
    if (left > 0 && middleEnd > top) borderBand<T, CH, Band::left>(t, top, middleEnd, 0, left);
    if (right > 0 && middleEnd > top) borderBand<T, CH, Band::right>(t, top, middleEnd, width - right, width);
    if (bottom > 0) borderBand<T, CH, Band::bottom>(t, middleEnd, height, 0, width);
}

// ---- inner kernels ---------------------------------------------------------------------

// The largest magnitude among the weights of `records` four-weight records
// (16-byte aligned, as the plan's tables are), or not a number when one of
// them is not a number.
inline float largestWeight(const float* w, int32_t records) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 m = _mm_setzero_ps(), unordered = _mm_setzero_ps();
    for (int32_t i = 0; i < records; ++i) {
        const __m128 a = _mm_and_ps(_mm_load_ps(w + 4 * static_cast<ptrdiff_t>(i)), magnitude);
        m = _mm_max_ps(m, a);
        unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(a, a));
    }
    m = _mm_max_ps(m, _mm_movehl_ps(m, m));
    m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
    return _mm_movemask_ps(unordered) != 0 ? NAN : _mm_cvtss_f32(m);
}

// Whether no sum of a rectangle can come near the 32-bit range, so that its
// vertical passes may convert without first bringing the sums below the
// top sample: a tap row sum is at most 4 top Mx and a sum 16 top Mx My (Mx,
// My the largest weight magnitudes; roundings add less than 1e-6 of that).
// Weights that are not numbers or infinite answer no.
inline bool sumsStayInRange(const float* xWeights, int32_t width, const float* yWeights, int32_t height,
                            float top) {
    const double bound = 16.0 * top * static_cast<double>(largestWeight(xWeights, width)) *
                         static_cast<double>(largestWeight(yWeights, height));
    return bound < 2.1e9;
}

// The ring of four row stores over a rectangle whose taps are all readable:
// every source row the rectangle needs is filtered once, and each
// destination row is one vertical pass over the rows at its index - 1 .. + 2.
// A non-increasing row list (Reversible kernels only) is walked from its
// last row, so the indices still arrive in non-decreasing order.
template <typename T, int CH, bool Reversible, class Horizontal, class Vertical>
void ringTile(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t width, int32_t height,
              const int32_t* yList, const int32_t* xList, const float* yWeights, const float* xWeights,
              float* r0, float* r1, float* r2, float* r3, Horizontal horizontal, Vertical wideVertical,
              Vertical inRangeVertical) {
    const Vertical vertical =
        sumsStayInRange(xWeights, width, yWeights, height, sizeof(T) == 1 ? top8u : top16u) ? inRangeVertical
                                                                                             : wideVertical;
    const bool backwards = Reversible && height > 0 && entryAt(yList, height - 1) - entryAt(yList, 0) < 0;
    float* slot[4] = {r0, r1, r2, r3};
    auto filter = [&](int32_t row, float* into) {
        horizontal(elementAt(src, row, srcStep), static_cast<uint32_t>(width), xList, xWeights, into);
    };
    int32_t c = entryAt(yList, backwards ? height - 1 : 0) - 1;
    filter(c, slot[1]);
    filter(c + 1, slot[2]);
    filter(c + 2, slot[3]);
    for (int32_t n = 0; n < height; ++n) {
        const int32_t i = backwards ? height - 1 - n : n;
        const int32_t v = entryAt(yList, i);
        if (v > c) {
            filter(v + 2, slot[0]);
            if (v > c + 1) {
                filter(v + 1, slot[1]);
                float* filled = slot[1];
                slot[1] = slot[2];
                slot[2] = slot[3];
                slot[3] = filled;
            }
            if (v > c + 2) {
                filter(v, slot[1]);
                float* s = slot[1];
                slot[1] = slot[2];
                slot[2] = s;
            }
            if (v > c + 3) filter(v - 1, slot[1]);
            c = v;
            float* oldest = slot[0];
            slot[0] = slot[1];
            slot[1] = slot[2];
            slot[2] = slot[3];
            slot[3] = oldest;
        }
        vertical(elementAt(dst, i, dstStep), static_cast<uint32_t>(width * CH), yWeights + 4 * i,
                 slot[0], slot[1], slot[2], slot[3]);
    }
}

// ---- the tile driver -----------------------------------------------------------------------

inline bool borderAccepted(int32_t border) {
    return static_cast<uint32_t>(border) <= 255u && (border == borderInMemory || (border & 15) == borderKindReplicate);
}

inline uint8_t* up32(uint8_t* p) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 31u) & ~uintptr_t(31));
}

inline int32_t countInside(bool readable, int32_t count, int32_t before, int32_t limit) {
    if (readable || count <= before) return 0;
    const int32_t n = count - before;
    return n < limit ? n : limit;
}

template <typename T, int CH>
ResultCode tileDriver(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t x, int32_t y, int32_t width,
                      int32_t height, int32_t border, const uint8_t* plan, uint8_t* buffer,
                      CubicBorderKernel<T> borderFn, CubicInnerKernel<T> innerFn) {
    if (!borderAccepted(border)) return resultBadBorder;
    const ResizePlan* p = resizePlanAt(plan);
    const ResizeAxis& ax = p->xAxis;
    const ResizeAxis& ay = p->yAxis;
    const int32_t w = width < ax.dstLen - x ? width : ax.dstLen - x;
    const int32_t h = height < ay.dstLen - y ? height : ay.dstLen - y;
    const int32_t srcY0 = static_cast<int32_t>(floor64(static_cast<double>(y) * reducedScale(ay)));
    const int32_t srcX0 = static_cast<int32_t>(floor64(static_cast<double>(x) * reducedScale(ax)));

    int32_t* xList = reinterpret_cast<int32_t*>(buffer);
    int32_t* yList = xList + w;
    // Sample offsets from the tile's origin: the index difference first, so
    // that a column past 2^31 samples of a long row does not overflow.
    for (int32_t i = 0; i < w; ++i) setEntry(xList, i, sampleOffset(ax.indexTable[x + i] - srcX0, CH));
    for (int32_t j = 0; j < h; ++j) setEntry(yList, j, ay.indexTable[y + j] - srcY0);
    const int32_t sStep = sizeof(T) == 2 ? srcStep >> 1 : srcStep;
    const int32_t dStep = sizeof(T) == 2 ? dstStep >> 1 : dstStep;
    const float* wy = ay.floatWeights;
    const float* wx = ax.floatWeights;

    // The four row stores, for an inner call n pixels wide.
    float* rows[4];
    auto placeRows = [&](int32_t n) {
        uint8_t* at = up32(reinterpret_cast<uint8_t*>(yList + h));
        for (float*& r : rows) {
            r = reinterpret_cast<float*>(at);
            at = up32(at + 4 * CH * n);
        }
    };

    if ((border & borderInMemory) == borderInMemory) {
        placeRows(w);
        innerFn(src, dst, sStep, dStep, w, h, yList, xList, wy + 4 * y, wx + 4 * x, rows[0], rows[1], rows[2],
                rows[3]);
        return resultOk;
    }
    const int32_t top = countInside(border & borderInMemoryAbove, ay.lowCount, y, h);
    const int32_t left = countInside(border & borderInMemoryLeft, ax.lowCount, x, w);
    const int32_t bottom = countInside(border & borderInMemoryBelow, ay.highCount, ay.dstLen - y - h, h);
    const int32_t right = countInside(border & borderInMemoryRight, ax.highCount, ax.dstLen - x - w, w);
    borderFn(src, dst, sStep, dStep, sampleOffset(srcX0, CH), srcY0, ax.srcLen, ay.srcLen, x, y, w, h, yList, xList, wy, wx, top,
             bottom, left, right);
    const int32_t innerH = h - top - bottom;
    if (innerH <= 0) return resultOk;
    const int32_t innerW = w - left - right;
    if (innerW <= 0) return resultOk;
    placeRows(innerW);
    innerFn(src, elementAt(elementAt(dst, top, dStep), left, CH), sStep, dStep, innerW, innerH, yList + top,
            xList + left, wy + 4 * (y + top), wx + 4 * (x + left), rows[0], rows[1], rows[2], rows[3]);
    return resultOk;
}

// ---- the entry checks --------------------------------------------------------------------------

template <typename T>
ResultCode cubicEntry(const T* pSrc, int32_t srcStep, T* pDst, int32_t dstStep, PixelOffset offset,
                      RegionSize size, int32_t border, const void* pBorderValue, const uint8_t* pPlan,
                      uint8_t* pBuffer, CubicDriver<T> driver) {
    if (!borderAccepted(border)) return resultBadBorder;
    const ResultCode check = checkResizeTile(pSrc, srcStep, pDst, dstStep, offset, size, pPlan, pBuffer, resampleCubic);
    if (check != resultOk) return check;
    const ResultCode r = driver(pSrc, srcStep, pDst, dstStep, offset.x, offset.y, size.width, size.height, border,
                                pBorderValue, pPlan, pBuffer);
    const ResizePlan* p = resizePlanAt(pPlan);
    return size.width > p->xAxis.dstLen || size.height > p->yAxis.dstLen ? resultTileClipped : r;
}

}  // namespace

// ---- named kernels and drivers of this level ---------------------------------------------------

#define QX_CUBIC_BORDER_PARAMS(T)                                                                                  \
    const T *src, T *dst, int32_t srcStep, int32_t dstStep, int32_t originOffset, int32_t originY,                 \
        int32_t srcWidth, int32_t srcHeight, int32_t x, int32_t y, int32_t width, int32_t height,                  \
        const int32_t *yList, const int32_t *xList, const float *yWeights, const float *xWeights, int32_t top,     \
        int32_t bottom, int32_t left, int32_t right
#define QX_CUBIC_BORDER_ARGS                                                                                       \
    src, dst, srcStep, dstStep, originOffset, originY, srcWidth, srcHeight, x, y, width, height, yList, xList,     \
        yWeights, xWeights, top, bottom, left, right
#define QX_CUBIC_INNER_PARAMS(T)                                                                                   \
    const T *src, T *dst, int32_t srcStep, int32_t dstStep, int32_t width, int32_t height, const int32_t *yList,   \
        const int32_t *xList, const float *yWeights, const float *xWeights, float *r0, float *r1, float *r2,       \
        float *r3
#define QX_CUBIC_INNER_ARGS src, dst, srcStep, dstStep, width, height, yList, xList, yWeights, xWeights, r0, r1, r2, r3
#define QX_CUBIC_DRIVER_PARAMS(T)                                                                                  \
    const T *src, int32_t srcStep, T *dst, int32_t dstStep, int32_t x, int32_t y, int32_t width, int32_t height,   \
        int32_t border, const void *borderValue, const uint8_t *plan, uint8_t *buffer

void cubicBorderTile8u(QX_CUBIC_BORDER_PARAMS(uint8_t)) { borderKernel<uint8_t, 1>(QX_CUBIC_BORDER_ARGS); }
void cubicBorderTile8uC3(QX_CUBIC_BORDER_PARAMS(uint8_t)) { borderKernel<uint8_t, 3>(QX_CUBIC_BORDER_ARGS); }
void cubicBorderTile8uC4(QX_CUBIC_BORDER_PARAMS(uint8_t)) { borderKernel<uint8_t, 4>(QX_CUBIC_BORDER_ARGS); }
void cubicBorder16uC1(QX_CUBIC_BORDER_PARAMS(uint16_t)) { borderKernel<uint16_t, 1>(QX_CUBIC_BORDER_ARGS); }
void cubicBorder16uC3(QX_CUBIC_BORDER_PARAMS(uint16_t)) { borderKernel<uint16_t, 3>(QX_CUBIC_BORDER_ARGS); }

void cubicInnerTile8u(QX_CUBIC_INNER_PARAMS(uint8_t)) {
    ringTile<uint8_t, 1, true>(QX_CUBIC_INNER_ARGS, cubicHorizontalFloat8u, cubicVerticalFloat8u,
                               cubicVerticalFloat8uInRange);
}
void cubicInnerTile8uC3(QX_CUBIC_INNER_PARAMS(uint8_t)) {
    ringTile<uint8_t, 3, true>(QX_CUBIC_INNER_ARGS, cubicHorizontalFloat8uC3, cubicVerticalFloat8u,
                               cubicVerticalFloat8uInRange);
}
void cubicInnerTile8uC4(QX_CUBIC_INNER_PARAMS(uint8_t)) {
    ringTile<uint8_t, 4, true>(QX_CUBIC_INNER_ARGS, cubicHorizontalFloat8uC4, cubicVerticalFloat8u,
                               cubicVerticalFloat8uInRange);
}
void cubicInner16uC1(QX_CUBIC_INNER_PARAMS(uint16_t)) {
    ringTile<uint16_t, 1, false>(QX_CUBIC_INNER_ARGS, cubicHorizontal16u, cubicVertical16u,
                                 cubicVertical16uInRange);
}
void cubicInner16uC3(QX_CUBIC_INNER_PARAMS(uint16_t)) {
    ringTile<uint16_t, 3, false>(QX_CUBIC_INNER_ARGS, cubicHorizontal16uC3, cubicVertical16u,
                                 cubicVertical16uInRange);
}

ResultCode resizeCubic16uC1Driver(QX_CUBIC_DRIVER_PARAMS(uint16_t)) {
    return tileDriver<uint16_t, 1>(src, srcStep, dst, dstStep, x, y, width, height, border, plan, buffer,
                                   cubicBorder16uC1, cubicInner16uC1);
}
ResultCode resizeCubic16uC3Driver(QX_CUBIC_DRIVER_PARAMS(uint16_t)) {
    return tileDriver<uint16_t, 3>(src, srcStep, dst, dstStep, x, y, width, height, border, plan, buffer,
                                   cubicBorder16uC3, cubicInner16uC3);
}
template <int CH>
ResultCode cubicFloatDriver8u(QX_CUBIC_DRIVER_PARAMS(uint8_t)) {
    constexpr CubicBorderKernel<uint8_t> b = CH == 1 ? cubicBorderTile8u : CH == 3 ? cubicBorderTile8uC3 : cubicBorderTile8uC4;
    constexpr CubicInnerKernel<uint8_t> i = CH == 1 ? cubicInnerTile8u : CH == 3 ? cubicInnerTile8uC3 : cubicInnerTile8uC4;
    return tileDriver<uint8_t, CH>(src, srcStep, dst, dstStep, x, y, width, height, border, plan, buffer, b, i);
}
// Every cubic plan carries floating-point weights: the 8-bit drivers always
// take the single-precision path.
ResultCode resizeCubic8uC1Driver(QX_CUBIC_DRIVER_PARAMS(uint8_t)) {
    cubicFloatDriver8u<1>(src, srcStep, dst, dstStep, x, y, width, height, border, borderValue, plan, buffer);
    return resultOk;
}
ResultCode resizeCubic8uC3Driver(QX_CUBIC_DRIVER_PARAMS(uint8_t)) {
    cubicFloatDriver8u<3>(src, srcStep, dst, dstStep, x, y, width, height, border, borderValue, plan, buffer);
    return resultOk;
}
ResultCode resizeCubic8uC4Driver(QX_CUBIC_DRIVER_PARAMS(uint8_t)) {
    cubicFloatDriver8u<4>(src, srcStep, dst, dstStep, x, y, width, height, border, borderValue, plan, buffer);
    return resultOk;
}

const CubicKernels cubicKernels = {
    {cubicHorizontalFloat8u, cubicHorizontalFloat8uC3, cubicHorizontalFloat8uC4},
    cubicVerticalFloat8u,
    {cubicHorizontal16u, cubicHorizontal16uC3},
    cubicVertical16u,
    {cubicHorizontalFixed8u, cubicHorizontalFixed8uC3, cubicHorizontalFixed8uC4},
    cubicVerticalFixed8u,
    {cubicBorderTile8u, cubicBorderTile8uC3, cubicBorderTile8uC4},
    {cubicInnerTile8u, cubicInnerTile8uC3, cubicInnerTile8uC4},
    {cubicBorder16uC1, cubicBorder16uC3},
    {cubicInner16uC1, cubicInner16uC3},
    {resizeCubic8uC1Driver, resizeCubic8uC3Driver, resizeCubic8uC4Driver},
    {resizeCubic16uC1Driver, resizeCubic16uC3Driver},
};

// ---- exports ----------------------------------------------------------------------------------------

ResultCode QXIP_CALL zebiResizeCubic_8u_C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                            PixelOffset dstOffset, RegionSize dstSize, BorderMode border,
                                            const uint8_t* pBorderValue, const uint8_t* pPlan, uint8_t* pBuffer) {
    return cubicEntry<uint8_t>(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, border, pBorderValue, pPlan,
                               pBuffer, resizeCubic8uC1Driver);
}
ResultCode QXIP_CALL zebiResizeCubic_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                            PixelOffset dstOffset, RegionSize dstSize, BorderMode border,
                                            const uint8_t* pBorderValue, const uint8_t* pPlan, uint8_t* pBuffer) {
    return cubicEntry<uint8_t>(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, border, pBorderValue, pPlan,
                               pBuffer, resizeCubic8uC3Driver);
}
ResultCode QXIP_CALL zebiResizeCubic_8u_C4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                            PixelOffset dstOffset, RegionSize dstSize, BorderMode border,
                                            const uint8_t* pBorderValue, const uint8_t* pPlan, uint8_t* pBuffer) {
    return cubicEntry<uint8_t>(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, border, pBorderValue, pPlan,
                               pBuffer, resizeCubic8uC4Driver);
}
ResultCode QXIP_CALL zebiResizeCubic_16u_C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep,
                                             PixelOffset dstOffset, RegionSize dstSize, BorderMode border,
                                             const uint16_t* pBorderValue, const uint8_t* pPlan, uint8_t* pBuffer) {
    return cubicEntry<uint16_t>(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, border, pBorderValue, pPlan,
                                pBuffer, resizeCubic16uC1Driver);
}
ResultCode QXIP_CALL zebiResizeCubic_16u_C3R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep,
                                             PixelOffset dstOffset, RegionSize dstSize, BorderMode border,
                                             const uint16_t* pBorderValue, const uint8_t* pPlan, uint8_t* pBuffer) {
    return cubicEntry<uint16_t>(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, border, pBorderValue, pPlan,
                                pBuffer, resizeCubic16uC3Driver);
}

QX_LEVEL_END
