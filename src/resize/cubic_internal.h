// Internal kernels of the cubic resize, one copy per processor level: the
// row passes, the border and interior tile kernels and the tile drivers.
// The exports of a level call only the kernels of their own level; the tests
// reach every level's kernels through cubicKernels.
#ifndef QX_RESIZE_CUBIC_INTERNAL_H
#define QX_RESIZE_CUBIC_INTERNAL_H

#include <stdint.h>

#include "qxImageProcessing.h"

namespace qx {

// Horizontal row pass: filters one source row into channels x width floats.
// weights holds four floats (taps at index -1, 0, +1, +2) per output pixel.
using CubicHorizontal8u = void (*)(const uint8_t* src, uint32_t width, const int32_t* offsets, const float* weights,
                                   float* out);
using CubicHorizontal16u = void (*)(const uint16_t* src, uint32_t width, const int32_t* offsets,
                                    const float* weights, float* out);
// Vertical row pass: combines four filtered rows (source rows -1 .. +2) into
// count samples of one destination row.
using CubicVertical8u = void (*)(uint8_t* dst, uint32_t count, const float* weight, const float* r0,
                                 const float* r1, const float* r2, const float* r3);
using CubicVertical16u = void (*)(uint16_t* dst, uint32_t count, const float* weight, const float* r0,
                                  const float* r1, const float* r2, const float* r3);
// Fixed-point row passes: Q14 weights (four int16 per record), intermediate
// rows of int16 in units of 1/64.
using CubicHorizontalFixed8u = void (*)(const uint8_t* src, uint32_t width, const int32_t* offsets,
                                        const int16_t* weights, int16_t* out);
using CubicVerticalFixed8u = void (*)(uint8_t* dst, uint32_t count, const int16_t* weight, const int16_t* r0,
                                      const int16_t* r1, const int16_t* r2, const int16_t* r3);

// Border kernel: the replicated border bands of one tile.
template <typename T>
using CubicBorderKernel = void (*)(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t originOffset,
                                   int32_t originY, int32_t srcWidth, int32_t srcHeight, int32_t x, int32_t y,
                                   int32_t width, int32_t height, const int32_t* yList, const int32_t* xList,
                                   const float* yWeights, const float* xWeights, int32_t top, int32_t bottom,
                                   int32_t left, int32_t right);
// Interior kernel: a rectangle whose taps are all readable, through four
// filtered rows kept as a ring.
template <typename T>
using CubicInnerKernel = void (*)(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t width,
                                  int32_t height, const int32_t* yList, const int32_t* xList, const float* yWeights,
                                  const float* xWeights, float* r0, float* r1, float* r2, float* r3);
// Tile driver: the export's arguments after its checks.
template <typename T>
using CubicDriver = ResultCode (*)(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t x, int32_t y,
                                   int32_t width, int32_t height, int32_t border, const void* borderValue,
                                   const uint8_t* plan, uint8_t* buffer);

// Index 0, 1, 2 of the 8-bit arrays: one, three and four channels; of the
// 16-bit arrays: one and three channels.
struct CubicKernels {
    CubicHorizontal8u horizontalFloat8u[3];
    CubicVertical8u verticalFloat8u;
    CubicHorizontal16u horizontal16u[2];
    CubicVertical16u vertical16u;
    CubicHorizontalFixed8u horizontalFixed8u[3];
    CubicVerticalFixed8u verticalFixed8u;
    CubicBorderKernel<uint8_t> border8u[3];
    CubicInnerKernel<uint8_t> inner8u[3];
    CubicBorderKernel<uint16_t> border16u[2];
    CubicInnerKernel<uint16_t> inner16u[2];
    CubicDriver<uint8_t> driver8u[3];
    CubicDriver<uint16_t> driver16u[2];
};

#define QX_CUBIC_DECLARE_LEVEL(ns)                                                                         \
    namespace ns {                                                                                         \
    void cubicHorizontalFloat8u(const uint8_t*, uint32_t, const int32_t*, const float*, float*);           \
    void cubicHorizontalFloat8uC3(const uint8_t*, uint32_t, const int32_t*, const float*, float*);         \
    void cubicHorizontalFloat8uC4(const uint8_t*, uint32_t, const int32_t*, const float*, float*);         \
    void cubicVerticalFloat8u(uint8_t*, uint32_t, const float*, const float*, const float*, const float*,  \
                              const float*);                                                               \
    void cubicHorizontal16u(const uint16_t*, uint32_t, const int32_t*, const float*, float*);              \
    void cubicHorizontal16uC3(const uint16_t*, uint32_t, const int32_t*, const float*, float*);            \
    void cubicVertical16u(uint16_t*, uint32_t, const float*, const float*, const float*, const float*,     \
                          const float*);                                                                   \
    /* the same, for rows whose sums cannot pass the 32-bit range */                                       \
    void cubicVerticalFloat8uInRange(uint8_t*, uint32_t, const float*, const float*, const float*,         \
                                     const float*, const float*);                                          \
    void cubicVertical16uInRange(uint16_t*, uint32_t, const float*, const float*, const float*,            \
                                 const float*, const float*);                                              \
    void cubicHorizontalFixed8u(const uint8_t*, uint32_t, const int32_t*, const int16_t*, int16_t*);       \
    void cubicHorizontalFixed8uC3(const uint8_t*, uint32_t, const int32_t*, const int16_t*, int16_t*);     \
    void cubicHorizontalFixed8uC4(const uint8_t*, uint32_t, const int32_t*, const int16_t*, int16_t*);     \
    void cubicVerticalFixed8u(uint8_t*, uint32_t, const int16_t*, const int16_t*, const int16_t*,          \
                              const int16_t*, const int16_t*);                                             \
    extern const CubicKernels cubicKernels;                                                                \
    }

QX_CUBIC_DECLARE_LEVEL(sse2)
QX_CUBIC_DECLARE_LEVEL(ssse3)
QX_CUBIC_DECLARE_LEVEL(sse42)
QX_CUBIC_DECLARE_LEVEL(avx)
QX_CUBIC_DECLARE_LEVEL(avx2)

#undef QX_CUBIC_DECLARE_LEVEL

}  // namespace qx

#endif
