/*
 * qxImageProcessing: image-processing primitives for 32-bit x86.
 *
 * Every function uses the standard 32-bit Windows calling convention (the
 * callee removes its arguments) and may be called with a 4-byte aligned stack.
 * Functions that report a status return a ResultCode: 0 success, a negative
 * value is an error with nothing written, a positive value is a warning.
 */
#ifndef QX_IMAGE_PROCESSING_H
#define QX_IMAGE_PROCESSING_H

#include <stdint.h>

#if defined(_WIN32)
#  define QXIP_CALL __stdcall
#  if defined(QXIP_BUILD)
#    define QXIP_API __declspec(dllexport)
#  elif defined(QXIP_STATIC)
#    define QXIP_API
#  else
#    define QXIP_API __declspec(dllimport)
#  endif
#else
#  if defined(__i386__)
#    define QXIP_CALL __attribute__((stdcall))
#  else
#    define QXIP_CALL
#  endif
#  if defined(QXIP_BUILD)
#    define QXIP_API __attribute__((visibility("default")))
#  else
#    define QXIP_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Result codes                                                              */
/* ------------------------------------------------------------------------ */

typedef int32_t ResultCode;

enum {
    resultOk = 0,
    resultNothingToDo = 1,
    resultForeignVendor = 20,
    resultNoOverlap = 30,
    resultCpuUnsupported = 36,
    resultCacheUnknown = 37,
    resultAntialiasingIgnored = 46,
    resultTileClipped = 48,
    resultFeaturesDropped = 49,
    resultFeatureGap = 51,
    resultBadArgument = -5,
    resultBadSize = -6,
    resultNullPointer = -8,
    resultOutOfRange = -11,
    resultBadPlan = -13,
    resultUnsupportedMode = -14,
    resultBadStep = -16,
    resultBadFlip = -22,
    resultBadInterpolation = -23,
    resultBadMaskSize = -33,
    resultBadLayout = -47,
    resultBadChannelCount = -53,
    resultDegenerateTransform = -56,
    resultBadSampleType = -59,
    resultBadChannelIndex = -60,
    resultTooFewLevels = -106,
    resultBadBorder = -225,
    resultOddOffset = -227,
    resultBadDirection = -231,
    resultSizeTooLarge = -232
};

/* ------------------------------------------------------------------------ */
/* Shared argument types                                                     */
/* ------------------------------------------------------------------------ */

typedef struct RegionSize { int32_t width; int32_t height; } RegionSize;
typedef struct RegionRect { int32_t x; int32_t y; int32_t width; int32_t height; } RegionRect;
typedef struct PixelOffset { int32_t x; int32_t y; } PixelOffset;

/* Sample type codes of plan, size and buffer-size functions. */
typedef int32_t SampleType;
enum { sampleU8 = 1, sampleU16 = 5, sampleS16 = 7, sampleF32 = 13, sample64 = 19 };

/* Channel layout codes of the lookup-table functions. */
typedef int32_t ChannelLayout;
enum { layoutC1 = 1, layoutC3 = 3, layoutC4 = 4, layoutAC4 = 9 };

/* Border argument: a kind in the low four bits and "readable in memory" flags. */
typedef int32_t BorderMode;
enum {
    borderKindReplicate = 1,
    borderKindConstant = 6,
    borderKindTransparent = 7,
    borderInMemoryAbove = 0x10,
    borderInMemoryBelow = 0x20,
    borderInMemoryLeft = 0x40,
    borderInMemoryRight = 0x80,
    borderInMemory = 0xF0
};

/* Interpolation kinds. */
typedef int32_t ResampleKind;
enum { resampleNearest = 1, resampleLinear = 2, resampleCubic = 6 };

/* Processor features: bit k stands for feature k (see zebGetCpuFeatures). */
typedef uint64_t FeatureMask;
enum {
    featureMmx = 0, featureSse = 1, featureSse2 = 2, featureSse3 = 3, featureSsse3 = 4,
    featureMovbe = 5, featureSse41 = 6, featureSse42 = 7, featureAvx = 8, featureOsYmm = 9,
    featureAes = 10, featurePclmulqdq = 11, featureRdrand = 13, featureF16c = 14,
    featureAvx2 = 15, featureAdx = 16, featureRdseed = 17, featurePrefetchw = 18,
    featureSha = 19, featureAvx512F = 20, featureAvx512Cd = 21, featureAvx512Er = 22,
    featureAvx512Pf = 23, featureAvx512Bw = 24, featureAvx512Dq = 25, featureAvx512Vl = 26,
    featureAvx512Vbmi = 27, featureMpx = 28, featureAvx5124Fmaps = 29,
    featureAvx5124Vnniw = 30, featureFamilyB1 = 31, featureAvx512Ifma = 32, featureOsZmm = 33
};

/* Processor levels: the implementation every dispatched function runs. */
typedef int32_t ProcessorLevel;
enum { levelSse2 = 0, levelSsse3 = 1, levelSse42 = 2, levelAvx = 3, levelAvx2 = 4 };

/*
 * The tag that makes zebGetCpuFeatures run the CPUID leaf and sub-leaf the
 * caller puts in pRegs[0] and pRegs[2]: store these eight ASCII bytes in the
 * FeatureMask buffer before the call.
 */
#define QXIP_IDENTIFICATION_TAG "CPUIDREQ"

/* ------------------------------------------------------------------------ */
/* Library services                                                          */
/* ------------------------------------------------------------------------ */

/* Writes the detected feature mask; with pRegs, also a CPUID answer (leaf 1,
 * or the caller's leaf when the mask buffer holds QXIP_IDENTIFICATION_TAG).
 * Returns 36 when the processor has no identification. */
QXIP_API ResultCode QXIP_CALL zebGetCpuFeatures(FeatureMask* pFeatures, uint32_t* pRegs);

/* 64-byte aligned memory. */
QXIP_API void* QXIP_CALL zebMalloc(int32_t length);
QXIP_API void QXIP_CALL zebFree(void* p);
QXIP_API uint8_t* QXIP_CALL zebsMalloc_8u(int32_t length);
QXIP_API void QXIP_CALL zebsFree(void* p);

/* Images whose rows all start on 64-byte boundaries; the step is written to *pStep. */
QXIP_API uint8_t* QXIP_CALL zebiMalloc_8u_C1(int32_t width, int32_t height, int32_t* pStep);
QXIP_API uint8_t* QXIP_CALL zebiMalloc_8u_C3(int32_t width, int32_t height, int32_t* pStep);
QXIP_API uint8_t* QXIP_CALL zebiMalloc_8u_C4(int32_t width, int32_t height, int32_t* pStep);
QXIP_API uint16_t* QXIP_CALL zebiMalloc_16u_C1(int32_t width, int32_t height, int32_t* pStep);
QXIP_API uint16_t* QXIP_CALL zebiMalloc_16u_C3(int32_t width, int32_t height, int32_t* pStep);
QXIP_API void QXIP_CALL zebiFree(void* p);

/* ------------------------------------------------------------------------ */
/* Copies, fills, channel reorder, mirror and depth conversion               */
/* ------------------------------------------------------------------------ */
/* @copy-begin */
/* Region copies: width x pixel size bytes of each row are copied; steps are
 * in bytes and used unchanged (zero and negative allowed). Returns -8 for a
 * null pointer (source first), -6 for a width or height of zero or less. */
QXIP_API ResultCode QXIP_CALL zebiCopy_8u_C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                              int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                              int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_16u_C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst,
                                               int32_t dstStep, RegionSize roiSize);

/* Region fills: the value into every pixel, or into one channel (CR forms,
 * pDst at that channel's sample of the first pixel). Returns -8 for a null
 * destination (then a null value array), -6 for a width or height of zero
 * or less. */
QXIP_API ResultCode QXIP_CALL zebiSet_8u_C1R(uint8_t value, uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiSet_8u_C4R(const uint8_t value[4], uint8_t* pDst, int32_t dstStep,
                                             RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiSet_8u_C3CR(uint8_t value, uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiSet_8u_C4CR(uint8_t value, uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiSet_16u_C3CR(uint16_t value, uint16_t* pDst, int32_t dstStep,
                                               RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiSet_16u_C1R(uint16_t value, uint16_t* pDst, int32_t dstStep, RegionSize roiSize);
/* @copy-end */

/* ------------------------------------------------------------------------ */
/* Channel copies, planar split and merge, mirror, swap, depth conversion    */
/* ------------------------------------------------------------------------ */
/* @channels-begin */
/* One channel of a multi-channel image: the multi-channel pointer points at
 * that channel's sample of the region's first pixel. */
QXIP_API ResultCode QXIP_CALL zebiCopy_8u_C1C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_8u_C1C4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_8u_C3C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_8u_C4C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_8u_C3CR(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
/* Channels 0 to 2 of four-channel pixels; the destination's fourth byte keeps its value. */
QXIP_API ResultCode QXIP_CALL zebiCopy_8u_AC4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_8u_AC4C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_8u_C3AC4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_16u_C1C3R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_16u_C1C4R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_16u_C3C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_16u_C4C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_16u_C3CR(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, RegionSize roiSize);

/* Interleaved pixels to planes and back; one row step serves every plane. */
QXIP_API ResultCode QXIP_CALL zebiCopy_16s_C3P3R(const int16_t* pSrc, int32_t srcStep, int16_t* const pDst[3], int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_16u_C3P3R(const uint16_t* pSrc, int32_t srcStep, uint16_t* const pDst[3], int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_16s_P3C3R(const int16_t* const pSrc[3], int32_t srcStep, int16_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_16u_P3C3R(const uint16_t* const pSrc[3], int32_t srcStep, uint16_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_8u_C3P3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* const pDst[3], int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_8u_C4P4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* const pDst[4], int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_8u_P3C3R(const uint8_t* const pSrc[3], int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_8u_P4C4R(const uint8_t* const pSrc[4], int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roiSize);

/* Mirror axis. */
typedef int32_t FlipMode;
enum { flipTopBottom = 0, flipLeftRight = 1, flipBoth = 2 };

QXIP_API ResultCode QXIP_CALL zebiMirror_8u_C1IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, FlipMode flip);
QXIP_API ResultCode QXIP_CALL zebiMirror_8u_C3IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, FlipMode flip);
QXIP_API ResultCode QXIP_CALL zebiMirror_8u_AC4IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, FlipMode flip);
QXIP_API ResultCode QXIP_CALL zebiMirror_8u_C4IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, FlipMode flip);
QXIP_API ResultCode QXIP_CALL zebiMirror_16u_C1IR(uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, FlipMode flip);
QXIP_API ResultCode QXIP_CALL zebiMirror_16u_C3IR(uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, FlipMode flip);
QXIP_API ResultCode QXIP_CALL zebiMirror_16u_C4IR(uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, FlipMode flip);

/* Destination channel k of every pixel receives source channel dstOrder[k]. */
QXIP_API ResultCode QXIP_CALL zebiSwapChannels_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roiSize, const int32_t dstOrder[3]);
QXIP_API ResultCode QXIP_CALL zebiSwapChannels_8u_C3IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, const int32_t dstOrder[3]);
QXIP_API ResultCode QXIP_CALL zebiSwapChannels_8u_AC4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roiSize, const int32_t dstOrder[3]);
QXIP_API ResultCode QXIP_CALL zebiSwapChannels_8u_C4IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, const int32_t dstOrder[4]);
QXIP_API ResultCode QXIP_CALL zebiSwapChannels_16u_C3R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, RegionSize roiSize, const int32_t dstOrder[3]);

/* Sample depth conversion: 8u to 16u, 16u to 8u with saturation, 16u to 32s. */
QXIP_API ResultCode QXIP_CALL zebiConvert_8u16u_C1R(const uint8_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiConvert_16u8u_C1R(const uint16_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiConvert_16u32s_C1R(const uint16_t* pSrc, int32_t srcStep, int32_t* pDst, int32_t dstStep, RegionSize roiSize);
/* @channels-end */

/* ------------------------------------------------------------------------ */
/* Color models                                                              */
/* ------------------------------------------------------------------------ */
/* @color-begin */
/*
 * Conversions between RGB, YUV, YCbCr 4:2:2 and gray. Each conversion uses
 * fixed integer rules, one for the vector blocks of a row and one for the
 * pixels left at its end, so a value may differ by one with its column.
 * Planar images are an array of three plane pointers (and, where stated, an
 * array of three row steps) in channel order; the arrays are only read.
 * 4:2:2 two-channel rows hold Y0, U, Y1, V for each pair of pixels.
 */
QXIP_API ResultCode QXIP_CALL zebiRGBToYUV_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                 int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiRGBToYUV422_8u_C3C2R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                      int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiRGBToYUV422_8u_C3P3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* const* pDst,
                                                      const int32_t* pDstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiRGBToYUV422_8u_P3R(const uint8_t* const* pSrc, int32_t srcStep,
                                                    uint8_t* const* pDst, const int32_t* pDstStep,
                                                    RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiYCbCr422_8u_C2P3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* const* pDst,
                                                   const int32_t* pDstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiYCbCr422_8u_P3C2R(const uint8_t* const* pSrc, const int32_t* pSrcStep,
                                                   uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiYUVToRGB_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                 int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiYUV422ToRGB_8u_C2C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                      int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiYUV422ToRGB_8u_P3C3R(const uint8_t* const* pSrc, const int32_t* pSrcStep,
                                                      uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
/* Writes R, G, B, 0 into every four-byte destination pixel. */
QXIP_API ResultCode QXIP_CALL zebiYUV422ToRGB_8u_P3AC4R(const uint8_t* const* pSrc, const int32_t* pSrcStep,
                                                       uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
/* One destination step serves the three R, G, B planes. */
QXIP_API ResultCode QXIP_CALL zebiYUV422ToRGB_8u_P3R(const uint8_t* const* pSrc, const int32_t* pSrcStep,
                                                    uint8_t* const* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiRGBToGray_8u_C3C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                    int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiRGBToGray_8u_AC4C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                     int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiRGBToGray_16u_C3C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst,
                                                     int32_t dstStep, RegionSize roiSize);

/* BT.709 transfer characteristic (forward) and its inverse, in place, by table. */
QXIP_API ResultCode QXIP_CALL zebiGammaFwd_8u_C3IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiGammaFwd_8u_AC4IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize);
/* One step serves the three planes; the planes are corrected one after another. */
QXIP_API ResultCode QXIP_CALL zebiGammaFwd_8u_IP3R(uint8_t* const* pSrcDst, int32_t srcDstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiGammaFwd_16u_C3IR(uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiGammaInv_8u_C3IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize);

/*
 * Color twist: pTwist points to 12 floats, a 3x4 matrix in row-major order;
 * output channel c = m[c][0]*x0 + m[c][1]*x1 + m[c][2]*x2 + m[c][3], clamped
 * and rounded to nearest (ties to even) whatever the caller's rounding mode.
 */
QXIP_API ResultCode QXIP_CALL zebiColorTwist32f_8u_C3IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                                       const float* pTwist);
QXIP_API ResultCode QXIP_CALL zebiColorTwist32f_8u_AC4IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                                        const float* pTwist);
QXIP_API ResultCode QXIP_CALL zebiColorTwist32f_8u_IP3R(uint8_t* const* pSrcDst, int32_t srcDstStep,
                                                       RegionSize roiSize, const float* pTwist);
QXIP_API ResultCode QXIP_CALL zebiColorTwist32f_16u_C3IR(uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                                        const float* pTwist);
QXIP_API ResultCode QXIP_CALL zebiColorTwist32f_16u_C3R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst,
                                                       int32_t dstStep, RegionSize roiSize, const float* pTwist);
/* @color-end */

/* ------------------------------------------------------------------------ */
/* Demosaicing                                                               */
/* ------------------------------------------------------------------------ */
/* @demosaic8-begin */
/*
 * AHD demosaicing of an 8-bit Bayer mosaic into interleaved R, G, B.
 * grid is the arrangement of the 2x2 block at pixel (0,0) of the whole image:
 * 0 BGGR, 1 RGGB, 2 GBRG, 3 GRBG.
 * pSrc is pixel (0,0) of the whole srcSize image; srcRoi is clipped to the
 * image (a negative x or y becomes 0) and pDst receives its first clipped
 * pixel. pBuffer holds 30 rows, row k at k * bufferStep bytes, each row at
 * least (clipped width + 8) bytes; its size is the caller's to get right.
 * Returns -8 for a null pSrc, pDst or pBuffer, -6 for an image smaller than
 * 5x5, -5 for a grid outside 0..3, else 0 (also for an empty region).
 */
QXIP_API ResultCode QXIP_CALL zebiDemosaicAHD_8u_C1C3R(const uint8_t* pSrc, RegionRect srcRoi, RegionSize srcSize,
                                                       int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                                       int32_t grid, uint8_t* pBuffer, int32_t bufferStep);
/* @demosaic8-end */
/* @demosaic16-begin */
/*
 * AHD demosaicing of a 16-bit Bayer mosaic into interleaved R, G, B.
 * grid is the arrangement of the 2x2 block at pixel (0,0) of the whole image:
 * 0 BGGR, 1 RGGB, 2 GBRG, 3 GRBG.
 * pSrc is pixel (0,0) of the whole srcSize image; srcRoi is clipped to the
 * image and pDst receives its first clipped pixel. pBuffer holds 30 rows,
 * row k at k * (bufferStep rounded down to even) bytes, each row at least
 * (clipped width + 6) samples; its size is the caller's to get right.
 * Returns -8 for a null pSrc, pDst or pBuffer, -6 for an image smaller than
 * 6x6, -5 for a grid outside 0..3, else 0 (also for an empty region).
 */
QXIP_API ResultCode QXIP_CALL zebiDemosaicAHD_16u_C1C3R(const uint16_t* pSrc, RegionRect srcRoi, RegionSize srcSize,
                                                        int32_t srcStep, uint16_t* pDst, int32_t dstStep,
                                                        int32_t grid, uint16_t* pBuffer, int32_t bufferStep);
/* @demosaic16-end */

/* ------------------------------------------------------------------------ */
/* Resizing                                                                  */
/* ------------------------------------------------------------------------ */
/* @resize-begin */
/*
 * Resize plans. A plan and the cubic init buffer are sized with
 * zebiResizeGetSize_*, built by an Init function and then only read; the plan
 * begins at the caller's pointer rounded up to a multiple of 64 and must not
 * be moved once built. Pass the same (unrounded) pointer to every function.
 */
QXIP_API ResultCode QXIP_CALL zebiResizeGetSize_8u(RegionSize srcSize, RegionSize dstSize, ResampleKind kind,
                                                   int32_t antialiasing, int32_t* pPlanSize, int32_t* pInitSize);
QXIP_API ResultCode QXIP_CALL zebiResizeGetSize_16u(RegionSize srcSize, RegionSize dstSize, ResampleKind kind,
                                                    int32_t antialiasing, int32_t* pPlanSize, int32_t* pInitSize);
/* Work-buffer size for one destination tile (48: the tile exceeds the plan's destination). */
QXIP_API ResultCode QXIP_CALL zebiResizeGetBufferSize_8u(const uint8_t* pPlan, RegionSize tileSize,
                                                         int32_t channels, int32_t* pBufferSize);
QXIP_API ResultCode QXIP_CALL zebiResizeGetBufferSize_16u(const uint8_t* pPlan, RegionSize tileSize,
                                                          int32_t channels, int32_t* pBufferSize);
QXIP_API ResultCode QXIP_CALL zebiResizeNearestInit_8u(RegionSize srcSize, RegionSize dstSize, uint8_t* pPlan);
QXIP_API ResultCode QXIP_CALL zebiResizeNearestInit_16u(RegionSize srcSize, RegionSize dstSize, uint8_t* pPlan);
/* 8u: 16-bit fixed-point weights; 16u: float fractions. */
QXIP_API ResultCode QXIP_CALL zebiResizeLinearInit_8u(RegionSize srcSize, RegionSize dstSize, uint8_t* pPlan);
QXIP_API ResultCode QXIP_CALL zebiResizeLinearInit_16u(RegionSize srcSize, RegionSize dstSize, uint8_t* pPlan);
/* Two-parameter cubic (B, C); pInitBuffer is scratch used only during the call. */
QXIP_API ResultCode QXIP_CALL zebiResizeCubicInit_8u(RegionSize srcSize, RegionSize dstSize, float cubicB,
                                                     float cubicC, uint8_t* pPlan, uint8_t* pInitBuffer);
QXIP_API ResultCode QXIP_CALL zebiResizeCubicInit_16u(RegionSize srcSize, RegionSize dstSize, float cubicB,
                                                      float cubicC, uint8_t* pPlan, uint8_t* pInitBuffer);
/*
 * Nearest-neighbour resize of one destination tile at dstOffset. pSrc addresses
 * the tile's source origin, source pixel (floor(x * (sw / dw)), floor(y * (sh / dh)))
 * evaluated in double precision with the lengths divided by their greatest
 * common divisor. Returns 48 when the tile is wider or higher than the plan's
 * destination; the work buffer is used from pBuffer itself (not rounded up).
 */
QXIP_API ResultCode QXIP_CALL zebiResizeNearest_8u_C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                       int32_t dstStep, PixelOffset dstOffset, RegionSize dstSize,
                                                       const uint8_t* pPlan, uint8_t* pBuffer);
QXIP_API ResultCode QXIP_CALL zebiResizeNearest_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                       int32_t dstStep, PixelOffset dstOffset, RegionSize dstSize,
                                                       const uint8_t* pPlan, uint8_t* pBuffer);
QXIP_API ResultCode QXIP_CALL zebiResizeNearest_8u_C4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                       int32_t dstStep, PixelOffset dstOffset, RegionSize dstSize,
                                                       const uint8_t* pPlan, uint8_t* pBuffer);
QXIP_API ResultCode QXIP_CALL zebiResizeNearest_16u_C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst,
                                                        int32_t dstStep, PixelOffset dstOffset, RegionSize dstSize,
                                                        const uint8_t* pPlan, uint8_t* pBuffer);
QXIP_API ResultCode QXIP_CALL zebiResizeNearest_16u_C3R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst,
                                                        int32_t dstStep, PixelOffset dstOffset, RegionSize dstSize,
                                                        const uint8_t* pPlan, uint8_t* pBuffer);
/* @resize-end */

/* ------------------------------------------------------------------------ */
/* Linear resize                                                            */
/* ------------------------------------------------------------------------ */
/* @resize-linear-begin */
/* @resize-linear-end */

/* ------------------------------------------------------------------------ */
/* Cubic resize                                                             */
/* ------------------------------------------------------------------------ */
/* @resize-cubic-begin */
/* @resize-cubic-end */

/* ------------------------------------------------------------------------ */
/* YUV 4:2:2 resize                                                         */
/* ------------------------------------------------------------------------ */
/* @resize-yuv422-begin */
/* @resize-yuv422-end */

/* ------------------------------------------------------------------------ */
/* Add and subtract with a scale factor                                     */
/* ------------------------------------------------------------------------ */
/* @arith-addsub-begin */
/* @arith-addsub-end */

/* ------------------------------------------------------------------------ */
/* Multiply by a constant, AND with a constant, shifts                      */
/* ------------------------------------------------------------------------ */
/* @arith-mul-begin */
/* @arith-mul-end */

/* ------------------------------------------------------------------------ */
/* Threshold and mean                                                       */
/* ------------------------------------------------------------------------ */
/* @threshold-mean-begin */
/* @threshold-mean-end */

/* ------------------------------------------------------------------------ */
/* Lookup tables                                                            */
/* ------------------------------------------------------------------------ */
/* @lut-begin */
/* @lut-end */

/* ------------------------------------------------------------------------ */
/* Affine geometry and warp plans                                           */
/* ------------------------------------------------------------------------ */
/* @warp-plan-begin */
/*
 * Affine geometry and warp plans. A matrix {c00, c01, c02; c10, c11, c12} maps
 * (x, y) to (c00*x + c01*y + c02, c10*x + c11*y + c12); angles are in degrees.
 * A plan is sized with zebiWarpAffineGetSize, built once by
 * zebiWarpAffineNearestInit at the caller's pointer (it holds addresses inside
 * itself: never move or copy it) and then only read by the warp functions.
 * direction 0: the matrix maps source to destination; 1: destination to source.
 */
QXIP_API ResultCode QXIP_CALL zebiGetRotateTransform(double angle, double xShift, double yShift,
                                                     double coeffs[2][3]);
QXIP_API ResultCode QXIP_CALL zebiGetRotateShift(double xCenter, double yCenter, double angle, double* pxShift,
                                                 double* pyShift);
/* Box of the mapped corner pixel centres: bound[0] = {min x, min y}, bound[1] = {max x, max y}.
 * Also written when the result is -56 (degenerate or not convex). */
QXIP_API ResultCode QXIP_CALL zebiGetAffineBound(RegionRect srcRoi, double bound[2][2], const double coeffs[2][3]);
QXIP_API ResultCode QXIP_CALL zebiWarpAffineGetSize(RegionSize srcSize, RegionSize dstSize, SampleType sampleType,
                                                    const double coeffs[2][3], ResampleKind interpolation,
                                                    int32_t direction, BorderMode borderMode, int32_t* pPlanSize,
                                                    int32_t* pInitSize);
QXIP_API ResultCode QXIP_CALL zebiWarpAffineNearestInit(RegionSize srcSize, RegionSize dstSize,
                                                        SampleType sampleType, const double coeffs[2][3],
                                                        int32_t direction, int32_t channels, BorderMode borderMode,
                                                        const double* pBorderValue, int32_t smoothEdge,
                                                        uint8_t* pPlan);
QXIP_API ResultCode QXIP_CALL zebiWarpGetBufferSize(const uint8_t* pPlan, RegionSize dstSize, int32_t* pBufferSize);
/* @warp-plan-end */

/* ------------------------------------------------------------------------ */
/* Nearest-neighbour affine warp                                            */
/* ------------------------------------------------------------------------ */
/* @warp-nearest-begin */
/*
 * Nearest-neighbour warp of one destination tile through a plan built by
 * zebiWarpAffineNearestInit: pSrc is pixel (0, 0) of the whole source, pDst
 * the tile's first pixel, dstOffset its place in the plan's destination.
 * pBuffer is the work buffer zebiWarpGetBufferSize sized (must not be null).
 * Returns 48 when the tile reached past the destination and was clipped.
 */
QXIP_API ResultCode QXIP_CALL zebiWarpAffineNearest_8u_C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                           int32_t dstStep, PixelOffset dstOffset,
                                                           RegionSize tileSize, const uint8_t* pPlan,
                                                           uint8_t* pBuffer);
QXIP_API ResultCode QXIP_CALL zebiWarpAffineNearest_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                           int32_t dstStep, PixelOffset dstOffset,
                                                           RegionSize tileSize, const uint8_t* pPlan,
                                                           uint8_t* pBuffer);
QXIP_API ResultCode QXIP_CALL zebiWarpAffineNearest_8u_C4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                           int32_t dstStep, PixelOffset dstOffset,
                                                           RegionSize tileSize, const uint8_t* pPlan,
                                                           uint8_t* pBuffer);
QXIP_API ResultCode QXIP_CALL zebiWarpAffineNearest_16u_C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst,
                                                            int32_t dstStep, PixelOffset dstOffset,
                                                            RegionSize tileSize, const uint8_t* pPlan,
                                                            uint8_t* pBuffer);
QXIP_API ResultCode QXIP_CALL zebiWarpAffineNearest_16u_C3R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst,
                                                            int32_t dstStep, PixelOffset dstOffset,
                                                            RegionSize tileSize, const uint8_t* pPlan,
                                                            uint8_t* pBuffer);
/* @warp-nearest-end */

/* ------------------------------------------------------------------------ */
/* Sharpening filter                                                        */
/* ------------------------------------------------------------------------ */
/* @filter-begin */
/* @filter-end */

#ifdef __cplusplus
}
#endif

#endif /* QX_IMAGE_PROCESSING_H */
