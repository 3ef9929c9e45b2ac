// Linear resize of one destination tile: the argument checks of the five
// exports, and the tile driver that narrows the tile to the plan's
// destination, finds the tile's source origin, writes the relative column and
// row lists into the work buffer, splits the tile into the frame whose taps
// leave the source on a replicated side and the inner rectangle, and runs
// the border and inner kernels of this level. 8-bit plans with fixed-point
// weights take the fixed-point kernels, any other 8-bit plan the
// single-precision ones; exact two-to-one 16-bit plans take the 2x2 mean
// from level 1 on.
#include <stddef.h>
#include <stdint.h>

#include "core.h"
#include "address.h"
#include "level.h"
#include "linear_kernels.h"
#include "resize_levels.h"
#include "resize_plan.h"

// Each export hands its arguments to one shared entry, which runs the checks, calls the driver for
// its sample type and channel count, and then reports an oversized tile. The 8-bit drivers choose
// between two path types by the plan's weight format; a path type supplies the sample, weight and
// store types, the weight tables, the step conversion and the kernels, so one tile driver serves
// them all. That driver reads the plan and uses the caller's buffer as scratch for its lists and
// two row stores, so calls that run at the same time need separate buffers. Checks must come
// first, because the driver indexes the plan's tables without testing ranges.
QX_LEVEL_BEGIN

namespace {

// The 17 accepted border values: 0xF0, and the replicate kind with any of
// the four in-memory flags.
inline bool borderAccepted(int32_t border) {
    // The cast turns a negative border into a value far above 255, so the one comparison below
    // refuses both ends.
    const uint32_t b = static_cast<uint32_t>(border);
    if (b > 255u) return false;
    return b == static_cast<uint32_t>(borderInMemory) || (b & 0xFu) == static_cast<uint32_t>(borderKindReplicate);
}

// Rounds a pointer up to a multiple of to, which must be a power of two for the mask to work. An
// address ending in 0x05 moves to 0x40 for 64, and an aligned one stays put, so each use can take
// up to to - 1 bytes of the buffer.
inline uint8_t* roundUp(uint8_t* p, uintptr_t to) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + (to - 1)) & ~(to - 1));
}

// What differs between the three paths of the driver.
template <class Sample, int Channels, class YWeight, class XWeight, class Store, int XPerColumn>
struct PathTraits {
    using T = Sample;
    using YW = YWeight;
    using XW = XWeight;
    using S = Store;
    static constexpr int ch = Channels;
    // Weight table entries per destination column: one for the float tables, two for the
    // fixed-point (left, right) pairs. The driver multiplies column numbers by it before advancing
    // the table pointer; row tables have one entry per row on every path.
    static constexpr int xPerColumn = XPerColumn;
};

// Kernels exist for one and three channels here, and a CH other than 1 selects the three-channel
// ones.
template <int CH>
struct Path16u : PathTraits<uint16_t, CH, float, float, float, 1> {
    static const float* yTable(const ResizePlan* p) { return p->yAxis.floatWeights; }
    static const float* xTable(const ResizePlan* p) { return p->xAxis.floatWeights; }
    // Kernels count strides in 16-bit samples while callers give bytes: a step of 1920 becomes a
    // stride of 960.
    static int32_t stride(int32_t step) { return step >> 1; }
    static void border(QX_LINEAR_BORDER_ARGS(uint16_t, float, float)) {
        (CH == 1 ? linearBorder16uC1 : linearBorder16uC3)(src, dst, srcStride, dstStride, origin, srcY0, srcW, srcH,
                                                          x, y, w, h, yList, xList, yWeights, xWeights, top, bottom,
                                                          left, right);
    }
    static void inner(QX_LINEAR_INNER_ARGS(uint16_t, float, float, float)) {
        (CH == 1 ? linearInner16uC1 : linearInner16uC3)(src, dst, srcStride, dstStride, w, h, yList, xList, yWeights,
                                                        xWeights, store1, store2);
    }
};

// Bytes and samples coincide for 8-bit data, so the step passes through unchanged; a CH other than
// 1 or 3 falls to the four-channel kernels.
template <int CH>
struct PathFloat8u : PathTraits<uint8_t, CH, float, float, float, 1> {
    static const float* yTable(const ResizePlan* p) { return p->yAxis.floatWeights; }
    static const float* xTable(const ResizePlan* p) { return p->xAxis.floatWeights; }
    static int32_t stride(int32_t step) { return step; }
    static void border(QX_LINEAR_BORDER_ARGS(uint8_t, float, float)) {
        (CH == 1 ? linearBorderFloat8uC1 : CH == 3 ? linearBorderFloat8uC3 : linearBorderFloat8uC4)(
            src, dst, srcStride, dstStride, origin, srcY0, srcW, srcH, x, y, w, h, yList, xList, yWeights, xWeights,
            top, bottom, left, right);
    }
    static void inner(QX_LINEAR_INNER_ARGS(uint8_t, float, float, float)) {
        (CH == 1 ? linearInnerFloat8uC1 : CH == 3 ? linearInnerFloat8uC3 : linearInnerFloat8uC4)(
            src, dst, srcStride, dstStride, w, h, yList, xList, yWeights, xWeights, store1, store2);
    }
};

// Same shape as the float path, but with 16-bit integer weights and stores, and pairs in the
// column table.
template <int CH>
struct PathQ14 : PathTraits<uint8_t, CH, int16_t, int16_t, int16_t, 2> {
    static const int16_t* yTable(const ResizePlan* p) { return p->yAxis.q14Weights; }
    static const int16_t* xTable(const ResizePlan* p) { return p->xAxis.q14Weights; }
    static int32_t stride(int32_t step) { return step; }
    static void border(QX_LINEAR_BORDER_ARGS(uint8_t, int16_t, int16_t)) {
#if QX_LEVEL == 4
        // Levels 3 and 4 share the fixed-point border kernels.
        namespace kernels = ::qx::avx;
#else
        namespace kernels = ::qx::QX_NS;
#endif
        (CH == 1 ? kernels::linearBorderQ14C1 : CH == 3 ? kernels::linearBorderQ14C3 : kernels::linearBorderQ14C4)(
            src, dst, srcStride, dstStride, origin, srcY0, srcW, srcH, x, y, w, h, yList, xList, yWeights, xWeights,
            top, bottom, left, right);
    }
    static void inner(QX_LINEAR_INNER_ARGS(uint8_t, int16_t, int16_t, int16_t)) {
        (CH == 1 ? linearInnerQ14C1 : CH == 3 ? linearInnerQ14C3 : linearInnerQ14C4)(
            src, dst, srcStride, dstStride, w, h, yList, xList, yWeights, xWeights, store1, store2);
    }
};

// The tile driver of one path. The arguments are the export's, checked by
// the entry; the border test is repeated here.
template <class Path>
ResultCode linearDriver(const typename Path::T* pSrc, int32_t srcStep, typename Path::T* pDst, int32_t dstStep,
                        int32_t x, int32_t y, int32_t width, int32_t height, int32_t border, const void* pBorderValue,
                        const uint8_t* pPlan, uint8_t* pBuffer) {
    (void)pBorderValue;
    using T = typename Path::T;
    using S = typename Path::S;
    constexpr int32_t ch = Path::ch;
    if (!borderAccepted(border)) return resultBadBorder;
    const ResizePlan* p = resizePlanAt(pPlan);
    const ResizeAxis& ax = p->xAxis;
    const ResizeAxis& ay = p->yAxis;
    // Comparing the remaining length with width avoids forming x + width, which could overflow.
    // With dstLen 100, x 90 and width 20, w becomes 10.
    const int32_t w = ax.dstLen - x < width ? ax.dstLen - x : width;
    const int32_t h = ay.dstLen - y < height ? ay.dstLen - y : height;

    // The tile's source origin: the product rounds in the caller's mode.
    const double ratioY = reducedScale(ay);
    const double ratioX = reducedScale(ax);
    // At a ratio of 1.5, row 5 maps to 7.5 and so to source row 7. pSrc is taken to point at the
    // pixel (srcX0, srcY0), which is why the lists below hold differences from it.
    const int32_t srcY0 = static_cast<int32_t>(floor64(static_cast<double>(y) * ratioY));
    const int32_t srcX0 = static_cast<int32_t>(floor64(static_cast<double>(x) * ratioX));

    // The branch has to be discarded at compile time for 8-bit samples, since the halving kernels
    // accept only uint16_t pointers.
    if constexpr (sizeof(T) == 2) {
#if QX_LEVEL >= 1
        // Each destination pixel averages source columns 2x and 2x + 1 and the matching two rows,
        // so no tap leaves the source and the border kind plays no part. The kernels take steps in
        // bytes, and this path returns before the work buffer is touched. A three-channel tile 100
        // pixels wide passes 600 samples per source row.
        if (ratioX == 2.0 && ratioY == 2.0) {
            (ch == 1 ? linearHalve16uC1 : linearHalve16uC3)(pSrc, srcStep, static_cast<uint32_t>(2 * ch * w), pDst,
                                                            dstStep, h);
            return resultOk;
        }
#endif
    }

    // Buffer layout, in order: w column offsets from a 64-byte boundary, h row offsets directly
    // after them, then the two row stores, each from a 32-byte boundary. The caller's buffer must
    // also cover the bytes lost to rounding.
    int32_t* xList = reinterpret_cast<int32_t*>(roundUp(pBuffer, 64));
    int32_t* yList = xList + w;
    // Sample offsets from the tile's origin: the index difference first, so
    // that a column past 2^31 samples of a long row does not overflow.
    for (int32_t i = 0; i < w; ++i) xList[i] = sampleOffset(ax.indexTable[x + i] - srcX0, ch);
    // Row entries stay in whole rows, without the channel factor, because the kernels multiply
    // them by the stride.
    for (int32_t j = 0; j < h; ++j) yList[j] = ay.indexTable[y + j] - srcY0;
    const int32_t ss = Path::stride(srcStep);
    const int32_t ds = Path::stride(dstStep);
    S* store1 = reinterpret_cast<S*>(roundUp(reinterpret_cast<uint8_t*>(yList + h), 32));
    // The second store starts after the samples of the columns actually filtered, so its place
    // depends on the rectangle's width. Ten four-channel pixels of 16-bit values fill 80 bytes,
    // which puts it 96 bytes after the first.
    auto secondStore = [&](int32_t columns) {
        return reinterpret_cast<S*>(roundUp(reinterpret_cast<uint8_t*>(store1 + ch * columns), 32));
    };
    // These point at the start of the whole tables. The border kernels take them so and add x and
    // y themselves, while the inner kernels need them advanced to their first row and column;
    // mixing the two would apply the offset twice or not at all.
    const typename Path::YW* yw = Path::yTable(p);
    const typename Path::XW* xw = Path::xTable(p);

    // True for the plain in-memory border and for replicate with all four flags. Pixels beyond
    // every side are then readable, so the inner kernel covers the whole tile and no frame is
    // needed.
    if ((border & 0xF0) == 0xF0) {
        Path::inner(pSrc, pDst, ss, ds, w, h, yList, xList, yw + y, xw + Path::xPerColumn * x, store1,
                    secondStore(w));
        return resultOk;
    }

    auto positive = [](int32_t v) { return v > 0 ? v : 0; };
    // The low counts are destination rows or columns at the start of the image whose taps need
    // replication; those before the tile are subtracted. With lowCount 2 and y 1, top is 1, and
    // from y 2 on it is 0. A flag for a side makes its count 0, so the taps there read real
    // neighbouring pixels.
    int32_t top = (border & borderInMemoryAbove) ? 0 : positive(ay.lowCount - y);
    int32_t left = (border & borderInMemoryLeft) ? 0 : positive(ax.lowCount - x);
    // dstLen - y - h is the number of rows below the tile. With highCount 2 and one row left
    // below, only the tile's last row belongs to the frame.
    int32_t bottom = (border & borderInMemoryBelow) ? 0 : positive(ay.highCount - (ay.dstLen - y - h));
    int32_t right = (border & borderInMemoryRight) ? 0 : positive(ax.highCount - (ax.dstLen - x - w));
    // A tile smaller than the frame must not make the border kernel write outside it. Each count
    // is limited on its own, so top and bottom, or left and right, may still overlap.
    if (top > h) top = h;
    if (bottom > h) bottom = h;
    if (left > w) left = w;
    if (right > w) right = w;

    // Called even when all four counts are 0, in which case it writes nothing. The column origin
    // may wrap at 32 bits; borderFrame reads it back as unsigned.
    Path::border(pSrc, pDst, ss, ds, sampleOffset(srcX0, ch), srcY0, ax.srcLen, ay.srcLen, x, y, w, h, yList, xList, yw, xw, top,
                 bottom, left, right);
    const int32_t rw = w - left - right;
    const int32_t rh = h - top - bottom;
    // Overlapping counts make a size negative: one row counted as both top and bottom gives rh =
    // -1. The test is required, since innerWalk reads yList[0] before its loop and the fixed-point
    // kernels convert the width to unsigned.
    if (rw > 0 && rh > 0) {
        // Destination, lists and weights all advance by top and left, but pSrc does not, because
        // the list entries remain relative to the tile's origin.
        Path::inner(pSrc, elementAt(elementAt(pDst, top, ds), left, ch), ss, ds, rw, rh, yList + top,
                    xList + left, yw + y + top, xw + Path::xPerColumn * (x + left), store1, secondStore(rw));
    }
    return resultOk;
}

// The 8-bit drivers: fixed-point weights (format 1) here, anything else on
// the single-precision path.
template <int CH>
ResultCode linearFloatDriver8u(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, int32_t x,
                               int32_t y, int32_t width, int32_t height, int32_t border, const void* pBorderValue,
                               const uint8_t* pPlan, uint8_t* pBuffer) {
    return linearDriver<PathFloat8u<CH>>(pSrc, srcStep, pDst, dstStep, x, y, width, height, border, pBorderValue,
                                         pPlan, pBuffer);
}

template <int CH>
ResultCode resizeLinear8uDriver(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, int32_t x,
                                int32_t y, int32_t width, int32_t height, int32_t border, const void* pBorderValue,
                                const uint8_t* pPlan, uint8_t* pBuffer) {
    // The format decides which weight table is valid to read, so the path is chosen before the
    // driver touches either one.
    if (resizePlanAt(pPlan)->weightFormat != 1)
        return linearFloatDriver8u<CH>(pSrc, srcStep, pDst, dstStep, x, y, width, height, border, pBorderValue, pPlan,
                                       pBuffer);
    return linearDriver<PathQ14<CH>>(pSrc, srcStep, pDst, dstStep, x, y, width, height, border, pBorderValue, pPlan,
                                     pBuffer);
}

// No format test is needed here: checkLinear has already refused 16-bit plans whose format is not
// 2.
template <int CH>
ResultCode resizeLinear16uDriver(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, int32_t x,
                                 int32_t y, int32_t width, int32_t height, int32_t border, const void* pBorderValue,
                                 const uint8_t* pPlan, uint8_t* pBuffer) {
    return linearDriver<Path16u<CH>>(pSrc, srcStep, pDst, dstStep, x, y, width, height, border, pBorderValue, pPlan,
                                     pBuffer);
}

// The checks of every linear export, in their order; nothing is written on
// a refusal. Returns 0 when the tile is to be computed.
template <class T>
ResultCode checkLinear(const T* pSrc, int32_t srcStep, const T* pDst, int32_t dstStep, PixelOffset offset,
                       RegionSize size, int32_t border, const uint8_t* pPlan, const uint8_t* pBuffer) {
    // Tested first, so a bad border is reported even when other arguments are wrong too.
    if (!borderAccepted(border)) return resultBadBorder;
    const ResultCode check = checkResizeTile(pSrc, srcStep, pDst, dstStep, offset, size, pPlan, pBuffer, resampleLinear);
    if (check != resultOk) return check;
    // Reads the plan, so it has to follow checkResizeTile. The 16-bit path uses the float weights
    // unconditionally, whereas 8-bit plans of another format are sorted out by their driver.
    if (sizeof(T) == 2 && resizePlanAt(pPlan)->weightFormat != 2) return resultBadPlan;
    return resultOk;
}

template <class T, class Driver>
ResultCode linearEntry(const T* pSrc, int32_t srcStep, T* pDst, int32_t dstStep, PixelOffset offset, RegionSize size,
                       int32_t border, const void* pBorderValue, const uint8_t* pPlan, uint8_t* pBuffer,
                       Driver driver) {
    const ResultCode check = checkLinear(pSrc, srcStep, pDst, dstStep, offset, size, border, pPlan, pBuffer);
    if (check != resultOk) return check;
    const ResultCode r = driver(pSrc, srcStep, pDst, dstStep, offset.x, offset.y, size.width, size.height, border,
                                pBorderValue, pPlan, pBuffer);
    const ResizePlan* p = resizePlanAt(pPlan);
    // The comparison is with the whole destination length, without the offset: a width of 120 for
    // a destination of 100 returns resultTileClipped. The narrowed tile has been computed by then,
    // so this result does not mean that the output is missing.
    return size.width > p->xAxis.dstLen || size.height > p->yAxis.dstLen ? resultTileClipped : r;
}

}  // namespace

// As in the other exports, steps are in bytes and pBorderValue has no effect on the result.
ResultCode QXIP_CALL zebiResizeLinear_8u_C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                             PixelOffset dstOffset, RegionSize dstSize, BorderMode border,
                                             const void* pBorderValue, const uint8_t* pPlan, uint8_t* pBuffer) {
    return linearEntry(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, border, pBorderValue, pPlan, pBuffer,
                       resizeLinear8uDriver<1>);
}

ResultCode QXIP_CALL zebiResizeLinear_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                             PixelOffset dstOffset, RegionSize dstSize, BorderMode border,
                                             const void* pBorderValue, const uint8_t* pPlan, uint8_t* pBuffer) {
    return linearEntry(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, border, pBorderValue, pPlan, pBuffer,
                       resizeLinear8uDriver<3>);
}

ResultCode QXIP_CALL zebiResizeLinear_8u_C4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                             PixelOffset dstOffset, RegionSize dstSize, BorderMode border,
                                             const void* pBorderValue, const uint8_t* pPlan, uint8_t* pBuffer) {
    return linearEntry(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, border, pBorderValue, pPlan, pBuffer,
                       resizeLinear8uDriver<4>);
}

// The pointers are to 16-bit samples but the steps remain in bytes; Path16u::stride halves them
// for the general kernels.
ResultCode QXIP_CALL zebiResizeLinear_16u_C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep,
                                              PixelOffset dstOffset, RegionSize dstSize, BorderMode border,
                                              const void* pBorderValue, const uint8_t* pPlan, uint8_t* pBuffer) {
    return linearEntry(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, border, pBorderValue, pPlan, pBuffer,
                       resizeLinear16uDriver<1>);
}

ResultCode QXIP_CALL zebiResizeLinear_16u_C3R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep,
                                              PixelOffset dstOffset, RegionSize dstSize, BorderMode border,
                                              const void* pBorderValue, const uint8_t* pPlan, uint8_t* pBuffer) {
    return linearEntry(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, border, pBorderValue, pPlan, pBuffer,
                       resizeLinear16uDriver<3>);
}

QX_LEVEL_END
