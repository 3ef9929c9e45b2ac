// Internal routines of the lookup tables that exist once per processor level
// in qx::<level> and are called across files of that level (and by the
// library's tests). Level code calls the ones of its own level.
#ifndef QX_LUT_LUT_SEAMS_H
#define QX_LUT_LUT_SEAMS_H

#include <stdint.h>

#include "lut_plan.h"
#include "qxImageProcessing.h"

namespace qx {

// The table-lookup kernel set. Kernels test nothing: width >= 1, height >= 1,
// valid pointers, and tables holding every entry a sample can index (16s
// samples index entry x + 32768). Two-buffer members read each position
// before writing it, so source = destination (equal steps) maps in place.
struct LutKernelSet {
    using Copy8 = void (*)(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, int32_t width,
                           int32_t height, const uint8_t* tables);
    using Copy16s = void (*)(const int16_t* pSrc, int32_t srcStep, int16_t* pDst, int32_t dstStep, int32_t width,
                             int32_t height, const uint8_t* tables);
    using Copy16u = void (*)(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep,
                             int32_t width, int32_t height, const uint8_t* tables);
    using InPlace8 = void (*)(uint8_t* pImage, int32_t step, int32_t width, int32_t height, const uint8_t* tables);
    using InPlace16s = void (*)(int16_t* pImage, int32_t step, int32_t width, int32_t height,
                                const uint8_t* tables);
    using InPlace16u = void (*)(uint16_t* pImage, int32_t step, int32_t width, int32_t height,
                                const uint8_t* tables);
    Copy8 lookup8uC1, lookup8uC3, lookup8uC4, lookup8uAC4;
    Copy16s lookup16sC1, lookup16sC3, lookup16sC4, lookup16sAC4;
    InPlace8 lookup8uC1InPlace, lookup8uC3InPlace, lookup8uC4InPlace;
    InPlace16s lookup16sC1InPlace, lookup16sC3InPlace, lookup16sC4InPlace;
    Copy16u lookup16uC1, lookup16uC3, lookup16uC4, lookup16uAC4;
    InPlace16u lookup16uC1InPlace, lookup16uC3InPlace, lookup16uC4InPlace;
};

#define QX_LUT_DECLARE_LEVEL(ns)                                                                              \
    namespace ns {                                                                                            \
    extern const LutKernelSet lutKernels;                                                                     \
    /* Builders of the linear and cubic modes: the export's arguments less the mode. */                     \
    ResultCode lutBuild8uLinear(ChannelLayout layout, const int32_t* const* pValues,                        \
                                const int32_t* const* pLevels, RegionSize size, const int32_t* pLevelCounts, \
                                LutPlan* pPlan);                                                              \
    ResultCode lutBuild8uCubic(ChannelLayout layout, const int32_t* const* pValues,                         \
                               const int32_t* const* pLevels, RegionSize size, const int32_t* pLevelCounts,  \
                               LutPlan* pPlan);                                                               \
    ResultCode lutBuild16uLinear(ChannelLayout layout, const int32_t* const* pValues,                       \
                                 const int32_t* const* pLevels, RegionSize size, const int32_t* pLevelCounts, \
                                 LutPlan* pPlan);                                                             \
    ResultCode lutBuild16uCubic(ChannelLayout layout, const int32_t* const* pValues,                        \
                                const int32_t* const* pLevels, RegionSize size, const int32_t* pLevelCounts, \
                                LutPlan* pPlan);                                                              \
    /* One channel's table from n >= 2 (linear) or n >= 4 (cubic) levels. */                                 \
    void lutLinearFill8u(const int32_t* values, const int32_t* levels, int32_t n, uint8_t* table);          \
    void lutLinearFill16u(const int32_t* values, const int32_t* levels, int32_t n, uint16_t* table);        \
    void lutCubicFill8u(const int32_t* values, const int32_t* levels, int32_t n, uint8_t* table);           \
    void lutCubicFill16u(const int32_t* values, const int32_t* levels, int32_t n, uint16_t* table);         \
    }

QX_LUT_DECLARE_LEVEL(sse2)
QX_LUT_DECLARE_LEVEL(ssse3)
QX_LUT_DECLARE_LEVEL(sse42)
QX_LUT_DECLARE_LEVEL(avx)
QX_LUT_DECLARE_LEVEL(avx2)
#undef QX_LUT_DECLARE_LEVEL

}  // namespace qx

#endif
