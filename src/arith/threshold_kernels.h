// The threshold kernel sets and drivers, reachable by level for the level
// code that runs them and for the library's own tests.
//
// Two kernel sets exist per processor level: the 16u set (levels 0 to 4; the
// level-4 copy has no one-channel min/max or threshold-to-value member) and
// the 8u, 16s and 32f set (levels 0 to 3 only). Every kernel takes source
// pointer, source step in bytes, destination pointer, destination step in
// bytes, width in pixels, height in rows, then its own values; it tests
// nothing (width and height at least 1, valid rows) and returns nothing.
// Source and destination are the same buffer with the same step, or
// separate buffers. C3 rows apply channel j mod 3 to sample j; AC4 kernels
// process three samples of each pixel and leave the destination's fourth as
// it was.
//
//   min/max         greater-than form (op != 0): min(x, t); less-than: max(x, t)
//   to value        greater-than side: x > t gives v; less-than: x < t gives v
//   two-sided       x > Th gives Vh, x < Tl gives Vl, both gives Vh | Vl
//
// Integer thresholds and values passed by value use their low 8 or 16 bits.
// A nonzero nonTemporal lets the block loop stream when both rows are
// 16-byte aligned; it never changes a sample.
#ifndef QX_ARITH_THRESHOLD_KERNELS_H
#define QX_ARITH_THRESHOLD_KERNELS_H

#include <stdint.h>

#include "qxImageProcessing.h"

namespace qx {

template <class T>
struct ThresholdScalar { using type = uint32_t; };
template <>
struct ThresholdScalar<float> { using type = float; };

// Members common to both sets, for sample type T.
template <class T>
struct ThresholdKernelsOf {
    using S = typename ThresholdScalar<T>::type;
    // min/max
    void (*minMaxC1)(const T*, int32_t, T*, int32_t, int32_t, int32_t, S t, int32_t op);
    void (*minMaxC3)(const T*, int32_t, T*, int32_t, int32_t, int32_t, const T* t3, int32_t op);
    void (*minMaxAC4)(const T*, int32_t, T*, int32_t, int32_t, int32_t, const T* t3, int32_t op);
    // 32f only, levels 1 to 3: AC4 that never touches the fourth sample
    void (*minMaxAC4SkipAlpha)(const T*, int32_t, T*, int32_t, int32_t, int32_t, const T* t3, int32_t op);
    // threshold to value
    void (*toValueC1)(const T*, int32_t, T*, int32_t, int32_t, int32_t, S t, S v, int32_t op);
    void (*toValueC3)(const T*, int32_t, T*, int32_t, int32_t, int32_t, const T* t3, const T* v3, int32_t op);
    void (*toValueAC4)(const T*, int32_t, T*, int32_t, int32_t, int32_t, const T* t3, const T* v3, int32_t op);
    void (*toValueGTC4)(const T*, int32_t, T*, int32_t, int32_t, int32_t, const T* t4, const T* v4);
    void (*toValueLTC4)(const T*, int32_t, T*, int32_t, int32_t, int32_t, const T* t4, const T* v4);
    // two-sided: upper threshold, upper value, lower threshold, lower value
    void (*twoSidedC1)(const T*, int32_t, T*, int32_t, int32_t, int32_t, S th, S vh, S tl, S vl);
    void (*twoSidedC3)(const T*, int32_t, T*, int32_t, int32_t, int32_t, const T* th, const T* vh, const T* tl,
                       const T* vl);
    void (*twoSidedAC4)(const T*, int32_t, T*, int32_t, int32_t, int32_t, const T* th, const T* vh, const T* tl,
                        const T* vl);
};

// The 16u set: its C1, C3 and C4 members take a trailing non-temporal flag.
struct ThresholdKernels16u {
    using T = uint16_t;
    void (*minMaxC1)(const T*, int32_t, T*, int32_t, int32_t, int32_t, uint32_t t, int32_t op, int32_t nonTemporal);
    void (*minMaxC3)(const T*, int32_t, T*, int32_t, int32_t, int32_t, const T* t3, int32_t op, int32_t nonTemporal);
    void (*minMaxAC4)(const T*, int32_t, T*, int32_t, int32_t, int32_t, const T* t3, int32_t op);
    void (*toValueC1)(const T*, int32_t, T*, int32_t, int32_t, int32_t, uint32_t t, uint32_t v, int32_t op,
                      int32_t nonTemporal);
    void (*toValueC3)(const T*, int32_t, T*, int32_t, int32_t, int32_t, const T* t3, const T* v3, int32_t op,
                      int32_t nonTemporal);
    void (*toValueAC4)(const T*, int32_t, T*, int32_t, int32_t, int32_t, const T* t3, const T* v3, int32_t op);
    void (*toValueGTC4)(const T*, int32_t, T*, int32_t, int32_t, int32_t, const T* t4, const T* v4,
                        int32_t nonTemporal);
    void (*toValueLTC4)(const T*, int32_t, T*, int32_t, int32_t, int32_t, const T* t4, const T* v4,
                        int32_t nonTemporal);
    void (*twoSidedC1)(const T*, int32_t, T*, int32_t, int32_t, int32_t, uint32_t th, uint32_t vh, uint32_t tl,
                       uint32_t vl, int32_t nonTemporal);
    void (*twoSidedC3)(const T*, int32_t, T*, int32_t, int32_t, int32_t, const T* th, const T* vh, const T* tl,
                       const T* vl, int32_t nonTemporal);
    void (*twoSidedAC4)(const T*, int32_t, T*, int32_t, int32_t, int32_t, const T* th, const T* vh, const T* tl,
                        const T* vl);
};

// The 8u, 16s and 32f set (levels 0 to 3).
struct ThresholdKernelsNarrow {
    ThresholdKernelsOf<uint8_t> u8;
    ThresholdKernelsOf<int16_t> s16;
    ThresholdKernelsOf<float> f32;
};

// ThresholdSide of the drivers and generic kernels.
enum { thresholdSideLess = 0, thresholdSideGreater = 4 };

#define QX_THRESHOLD_LEVEL_DECLS                                                                             \
    const ThresholdKernels16u& thresholdKernels16u();                                                         \
    /* null at level 4 */                                                                                    \
    const ThresholdKernelsNarrow* thresholdKernelsNarrow();                                                   \
    ResultCode threshold16uC3Driver(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep,   \
                                    int32_t width, int32_t height, const uint16_t* thresholds, int32_t side); \
    ResultCode thresholdGT16uC3Wrapper(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, \
                                       int32_t width, int32_t height, const uint16_t* thresholds);

namespace sse2 { QX_THRESHOLD_LEVEL_DECLS }
namespace ssse3 { QX_THRESHOLD_LEVEL_DECLS }
namespace sse42 { QX_THRESHOLD_LEVEL_DECLS }
namespace avx { QX_THRESHOLD_LEVEL_DECLS }
namespace avx2 {
QX_THRESHOLD_LEVEL_DECLS
// The level-4 one-channel kernels of the exports: the tests of the drivers
// (-8, -6, -16, then -14 for a side other than 0 or 4), 256-bit vectors.
ResultCode threshold16uC1Generic(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep,
                                 int32_t width, int32_t height, uint16_t threshold, int32_t side);
ResultCode threshold8uC1Generic(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, int32_t width,
                                int32_t height, uint8_t threshold, int32_t side);
}
#undef QX_THRESHOLD_LEVEL_DECLS

}  // namespace qx

#endif
