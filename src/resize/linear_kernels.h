// Kernels of the linear resize, one set per processor level: the border
// kernels (scalar, every frame pixel of a tile), the inner kernels (a
// horizontal pass per needed source row into a row store, a vertical pass
// per destination row) and the 2x2 mean of exact two-to-one 16-bit plans.
// Level code only: everything here lives in the namespace of the level being
// compiled.
#ifndef QX_RESIZE_LINEAR_KERNELS_H
#define QX_RESIZE_LINEAR_KERNELS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "address.h"
#include "level.h"

QX_LEVEL_BEGIN

// ---- kernel entry points -------------------------------------------------------
//
// Border kernels: (source at the tile's source origin, the tile's first
// destination pixel, source and destination strides in samples, channels *
// srcX0, srcY0, source width and height, tile offset x and y, tile width and
// height, row and column lists of the tile, the whole y and x weight tables,
// then the top, bottom, left and right frame counts). They write the frame:
// the first `top` and last `bottom` rows in full, and in the rows between
// the first `left` and last `right` columns.
//
// Inner kernels: (source at the tile's source origin, the rectangle's first
// destination pixel, strides, rectangle width and height, the lists and the
// weight tables advanced to the rectangle's first row and column, the two
// row stores). They write every pixel of the rectangle.

#define QX_LINEAR_BORDER_ARGS(T, YW, XW)                                                                    \
    const T *src, T *dst, int32_t srcStride, int32_t dstStride, int32_t origin, int32_t srcY0, int32_t srcW, \
        int32_t srcH, int32_t x, int32_t y, int32_t w, int32_t h, const int32_t *yList, const int32_t *xList, \
        const YW *yWeights, const XW *xWeights, int32_t top, int32_t bottom, int32_t left, int32_t right
#define QX_LINEAR_INNER_ARGS(T, YW, XW, S)                                                              \
    const T *src, T *dst, int32_t srcStride, int32_t dstStride, int32_t w, int32_t h, const int32_t *yList, \
        const int32_t *xList, const YW *yWeights, const XW *xWeights, S *store1, S *store2

void linearBorder16uC1(QX_LINEAR_BORDER_ARGS(uint16_t, float, float));
void linearBorder16uC3(QX_LINEAR_BORDER_ARGS(uint16_t, float, float));
void linearInner16uC1(QX_LINEAR_INNER_ARGS(uint16_t, float, float, float));
void linearInner16uC3(QX_LINEAR_INNER_ARGS(uint16_t, float, float, float));
// (source, source step in bytes, source samples per row = 2 * channels *
// width, destination, destination step in bytes, height).
void linearHalve16uC1(const uint16_t* src, int32_t srcStep, uint32_t rowSamples, uint16_t* dst, int32_t dstStep,
                      int32_t h);
void linearHalve16uC3(const uint16_t* src, int32_t srcStep, uint32_t rowSamples, uint16_t* dst, int32_t dstStep,
                      int32_t h);

void linearBorderFloat8uC1(QX_LINEAR_BORDER_ARGS(uint8_t, float, float));
void linearBorderFloat8uC3(QX_LINEAR_BORDER_ARGS(uint8_t, float, float));
void linearBorderFloat8uC4(QX_LINEAR_BORDER_ARGS(uint8_t, float, float));
void linearInnerFloat8uC1(QX_LINEAR_INNER_ARGS(uint8_t, float, float, float));
void linearInnerFloat8uC3(QX_LINEAR_INNER_ARGS(uint8_t, float, float, float));
void linearInnerFloat8uC4(QX_LINEAR_INNER_ARGS(uint8_t, float, float, float));

// Fixed-point weights: one per row, a pair (left, right) per column, 16384
// standing for 1.0. Levels 3 and 4 run the same border kernels (level 3's).
#if QX_LEVEL != 4
void linearBorderQ14C1(QX_LINEAR_BORDER_ARGS(uint8_t, int16_t, int16_t));
void linearBorderQ14C3(QX_LINEAR_BORDER_ARGS(uint8_t, int16_t, int16_t));
void linearBorderQ14C4(QX_LINEAR_BORDER_ARGS(uint8_t, int16_t, int16_t));
#else
}  // namespace QX_NS
namespace avx {
void linearBorderQ14C1(QX_LINEAR_BORDER_ARGS(uint8_t, int16_t, int16_t));
void linearBorderQ14C3(QX_LINEAR_BORDER_ARGS(uint8_t, int16_t, int16_t));
void linearBorderQ14C4(QX_LINEAR_BORDER_ARGS(uint8_t, int16_t, int16_t));
}  // namespace avx
namespace QX_NS {
#endif
void linearInnerQ14C1(QX_LINEAR_INNER_ARGS(uint8_t, int16_t, int16_t, int16_t));
void linearInnerQ14C3(QX_LINEAR_INNER_ARGS(uint8_t, int16_t, int16_t, int16_t));
void linearInnerQ14C4(QX_LINEAR_INNER_ARGS(uint8_t, int16_t, int16_t, int16_t));

// ---- helpers shared by the kernels ----------------------------------------------------

namespace linear {

inline uint32_t load16(const void* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
inline uint32_t load32(const void* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// The frame of a tile. Math gives horizontal(a, b, xWeights, column) and
// vertical(a, b, yWeights, row), each one interpolation of two samples and
// its conversion. Top and bottom rows interpolate along the first or last
// source row, their taps replaced by the edge column where a count says
// that side is replicated; the left and right columns interpolate along the
// first or last source column between the rows of their list entries.
template <int CH, class T, class Math>
void borderFrame(QX_LINEAR_BORDER_ARGS(T, typename Math::YW, typename Math::XW)) {
    auto rowAt = [&](int32_t r) { return elementAt(src, r, srcStride); };
    // Columns relative to the tile's origin, formed in 64 bits: a row may
    // pass 2^31 samples, and origin is the origin's column times CH wrapped
    // to 32 bits. An edge column is used only where a tap reaches it, and
    // then it lies within the tile's reach.
    const int64_t originColumn = static_cast<uint32_t>(origin);
    const int64_t firstColumnWide = -originColumn;
    const int64_t lastColumnWide = int64_t(CH) * (srcW - 1) - originColumn;
    const int32_t firstColumn = static_cast<int32_t>(firstColumnWide);
    const int32_t lastColumn = static_cast<int32_t>(lastColumnWide);
    auto edgeRow = [&](const T* s, T* d) {
        for (int32_t j = 0; j < w; ++j) {
            const int32_t e = xList[j];
            int32_t e0 = e, e1 = e + CH;
            if (left > 0 && e < firstColumnWide) {
                e0 = e1 = firstColumn;
            } else if (right > 0 && e > lastColumnWide - CH) {
                e0 = e1 = lastColumn;
            }
            for (int k = 0; k < CH; ++k) d[CH * j + k] = Math::horizontal(elementAt(s, e0)[k], elementAt(s, e1)[k], xWeights, x + j);
        }
    };
    for (int32_t i = 0; i < top; ++i) edgeRow(rowAt(-srcY0), elementAt(dst, i, dstStride));
    for (int32_t i = top; i < h - bottom; ++i) {
        if (left <= 0 && right <= 0) break;
        const T* s0 = rowAt(yList[i]);
        const T* s1 = rowAt(yList[i] + 1);
        T* d = elementAt(dst, i, dstStride);
        T v[CH];
        if (left > 0) {
            for (int k = 0; k < CH; ++k)
                v[k] = Math::vertical(s0[firstColumn + k], s1[firstColumn + k], yWeights, y + i);
            for (int32_t j = 0; j < left; ++j)
                for (int k = 0; k < CH; ++k) d[CH * j + k] = v[k];
        }
        if (right > 0) {
            for (int k = 0; k < CH; ++k)
                v[k] = Math::vertical(s0[lastColumn + k], s1[lastColumn + k], yWeights, y + i);
            for (int32_t j = w - right; j < w; ++j)
                for (int k = 0; k < CH; ++k) d[CH * j + k] = v[k];
        }
    }
    for (int32_t i = h - bottom; i < h; ++i)
        edgeRow(rowAt(srcH - srcY0 - 1), elementAt(dst, i, dstStride));
}

// The two-row window of an inner kernel. horizontal(row, store) filters one
// source row into a store; vertical(destination row, i, upper, lower) blends
// two stores into destination row i. A destination row on the same source
// pair as the row before filters nothing, a move by one row filters one
// (the old lower store becomes the upper one), a larger move filters two.
template <class T, class S, class H, class V>
void innerWalk(const T* src, T* dst, int32_t srcStride, int32_t dstStride, int32_t h, const int32_t* yList,
               S* store1, S* store2, H horizontal, V vertical) {
    auto rowAt = [&](int32_t r) { return elementAt(src, r, srcStride); };
    S* upper = store1;
    S* lower = store2;
    horizontal(rowAt(yList[0]), lower);
    int32_t m = yList[0] - 1;
    for (int32_t i = 0; i < h; ++i) {
        const int32_t r = yList[i];
        if (r > m) {
            horizontal(rowAt(r + 1), upper);
            S* t = upper;
            upper = lower;
            lower = t;
            if (r > m + 1) horizontal(rowAt(r), upper);
            m = r;
        }
        vertical(elementAt(dst, i, dstStride), i, upper, lower);
    }
}

}  // namespace linear

QX_LEVEL_END

#endif
