/*
 * qxImageProcessing: image-processing primitives for 32-bit x86.
 *
 * Conventions every function shares:
 *
 * - Calls: the standard 32-bit Windows calling convention (the callee removes
 *   its arguments); every function may be called with a 4-byte aligned stack
 *   and from several threads at once on different outputs (the library keeps
 *   no state between calls; plans are only read once built).
 * - Images: a pointer to the first pixel of the region, a row step and a
 *   region size. Every step is in bytes, whatever the sample size, including
 *   the steps of work buffers: row y starts at (uint8_t*)p + y * step, at
 *   every processor level, also for an odd step of a 16-bit image wherever
 *   one is accepted (samples need no 2-byte alignment). Widths and heights
 *   are in pixels. Steps may be negative (rows upwards in memory) or zero
 *   (every row the same), except in these functions, which return -16
 *   (resultBadStep) at the place their section gives in the check order:
 *     a zero step: the channel swaps zebiSwapChannels_* (negative accepted);
 *     a step of 0 or less: zebiConvert_8u16u_C1R and zebiConvert_16u8u_C1R
 *       (both steps), gamma, color twist (every step it takes), the lookups,
 *       the thresholds, AND with a constant, the shifts, and the sharpening
 *       filter's source step when border pixels are copied;
 *     a step that is not a multiple of 2: the 16-bit resize and warp.
 *   Every other function uses any step as given (zebiConvert_16u32s_C1R,
 *   the copies, fills, mirror and the color conversions included).
 *   Interleaved layouts: C1, C3, C4 hold 1, 3, 4 samples per pixel; AC4 holds
 *   4, of which only the first 3 are processed and the destination's fourth
 *   is left as it was; C2 is the 4:2:2 layout Y0, U, Y1, V per pixel pair;
 *   P3/P4 are arrays of plane pointers.
 * - Checks, then writes: every function checks its arguments in a fixed
 *   order and returns the first failing check's code with nothing written;
 *   only when all checks pass does it write, and then only inside the region
 *   it was given, the plan or size outputs it was given, and its work buffer.
 *   (zebiGetAffineBound still writes the box when it reports -56; the
 *   lookup-table builders store the plan's tables pointer before their last
 *   checks, see the lookup-table section; zebiWarpAffineNearestInit, when it
 *   refuses a matrix that folds the image with -56, has already cleared the
 *   plan's 312-byte header, and writes nothing past it.)
 * - Results (ResultCode): 0 success; negative: an error, nothing written.
 *   Positive results are warnings, and what was done depends on the family
 *   (README.md has a table of every family's results in check order):
 *   1 nothing to do: a zero-size tile, or a zero width or height given to a
 *     resize or 4:2:2 resize size, buffer-size or Init function, which then
 *     writes nothing (no size, no plan; zebiWarpGetBufferSize stores 0):
 *     test r != 0, not r < 0, before using its outputs (the warp size and
 *     Init functions refuse a zero size with -6);
 *   48 a tile larger than the destination: the resize functions and their
 *     buffer-size functions return it only for a tile wider or higher than
 *     the whole destination (a tile that fits but overhangs the edge from
 *     its offset is clipped and returns 0); the warp functions return it for
 *     every clipped tile; the 4:2:2 functions also for an odd width;
 *   46 antialiasing ignored (sizes stored); 30 the warped source misses the
 *     destination (the warp plan is complete, the warp writes nothing);
 *   36 from zebGetCpuFeatures: the processor has no identification and
 *     nothing was written.
 * - Results of floating-point arithmetic are converted in the caller's
 *   current rounding mode (round to nearest, ties to even, unless the host
 *   changed it) and saturated to the sample range.
 * - Plans (resize, warp, lookup tables): ask the size, allocate it (any
 *   address, odd ones included), build the plan with an Init
 *   function, then pass the same pointer to every later call; a plan must
 *   not be moved once built.
 *   How plans are checked: the resize and warp functions refuse memory
 *   without their plan's tag with -13, and a plan of another kind with -13
 *   too: the resize functions after their offset test (another
 *   interpolation, or a fixed-point linear plan given to a 16u function),
 *   the warp functions right after their zero-size test (another sample
 *   type or channel count); zebiResizeGetBufferSize_* checks the tag only.
 *   zebiWarpGetBufferSize refuses only two tags of plan kinds this library
 *   never builds: it sizes any other memory from the words where a warp
 *   plan keeps its fields (128 for every plan Init builds). The lookups
 *   refuse a plan whose tag is not one of the three (step, linear, cubic)
 *   of their own sample width and layout with -5.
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
/* Region copies: width x pixel size bytes of each row are copied, bit for
 * bit; steps are in bytes and used unchanged (zero and negative allowed: a
 * zero destination step leaves the last source row). A row may be longer
 * than 2^31 - 1 bytes (a three-byte or 16-bit row); it is copied whole.
 * Results, in check order: -8 null source, then null destination; -6 width,
 * then height, of zero or less; 0. */
QXIP_API ResultCode QXIP_CALL zebiCopy_8u_C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                              int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                              int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiCopy_16u_C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst,
                                               int32_t dstStep, RegionSize roiSize);

/* Region fills: the value into every pixel, or into one channel (CR forms,
 * pDst at that channel's sample of the first pixel; the other channels are
 * neither read nor written). Steps are used unchanged. Rows longer than
 * 2^31 - 1 bytes are filled whole.
 * Results, in check order: -8 null destination, then (C4R) null value array;
 * -6 width, then height, of zero or less; 0. */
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
 * that channel's sample of the region's first pixel, and only that channel's
 * samples are read or written. Steps are used unchanged (any value).
 * Results of every channel copy, in check order: -8 null source, then null
 * destination; -6 width, then height, of zero or less; 0. */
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

/* Interleaved pixels to planes and back; one row step serves every plane.
 * Steps are used unchanged (any value); the pointer array is only read.
 * Results, in check order: -8 null first argument (the interleaved image of
 * a split, the plane array of a merge), then null third argument, then null
 * plane pointer 0, 1, 2 (and 3); -6 width, then height, of zero or less; 0. */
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

/* Mirror in place about the horizontal axis, the vertical axis or both. The
 * step is used unchanged (negative allowed; rows must not overlap). AC4: the
 * fourth byte of every pixel stays where it is.
 * Results, in check order: -8 null image; -6 width, then height, of zero or
 * less; -22 flip not 0, 1 or 2; 0. */

QXIP_API ResultCode QXIP_CALL zebiMirror_8u_C1IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, FlipMode flip);
QXIP_API ResultCode QXIP_CALL zebiMirror_8u_C3IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, FlipMode flip);
QXIP_API ResultCode QXIP_CALL zebiMirror_8u_AC4IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, FlipMode flip);
QXIP_API ResultCode QXIP_CALL zebiMirror_8u_C4IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, FlipMode flip);
QXIP_API ResultCode QXIP_CALL zebiMirror_16u_C1IR(uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, FlipMode flip);
QXIP_API ResultCode QXIP_CALL zebiMirror_16u_C3IR(uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, FlipMode flip);
QXIP_API ResultCode QXIP_CALL zebiMirror_16u_C4IR(uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, FlipMode flip);

/* Destination channel k of every pixel receives source channel dstOrder[k]
 * (entries 0..2, 0..3 for C4IR, compared unsigned: a negative entry is
 * refused; repeats allowed). A zero step is refused with -16, a negative one
 * accepted. Results, in check order:
 *   C3R: -8 null source, destination or dstOrder; -6 width, then height, of
 *     zero or less; -16 zero source, then destination step; -60 an entry
 *     out of range; 0.
 *   C3IR: -8 null image; -16 zero step; -6; -8 null dstOrder; -60; 0.
 *   AC4R, 16u_C3R: -8 null source, then destination; -16 zero source, then
 *     destination step; -6; -8 null dstOrder; -60; 0.
 *   C4IR: -8 null image or dstOrder; -16 zero step; -6; -60; 0. */
QXIP_API ResultCode QXIP_CALL zebiSwapChannels_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roiSize, const int32_t dstOrder[3]);
QXIP_API ResultCode QXIP_CALL zebiSwapChannels_8u_C3IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, const int32_t dstOrder[3]);
QXIP_API ResultCode QXIP_CALL zebiSwapChannels_8u_AC4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roiSize, const int32_t dstOrder[3]);
QXIP_API ResultCode QXIP_CALL zebiSwapChannels_8u_C4IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize, const int32_t dstOrder[4]);
QXIP_API ResultCode QXIP_CALL zebiSwapChannels_16u_C3R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, RegionSize roiSize, const int32_t dstOrder[3]);

/* Sample depth conversion: 8u to 16u and 16u to 32s zero-extend (the value
 * is kept), 16u to 8u clamps (every value above 255 becomes 255).
 * Results, in check order: -8 null source, then null destination; -6 width,
 * then height, of zero or less; 8u16u and 16u8u only: -16 source step, then
 * destination step, of zero or less; 0. zebiConvert_16u32s_C1R takes any
 * step, zero and negative included. */
QXIP_API ResultCode QXIP_CALL zebiConvert_8u16u_C1R(const uint8_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiConvert_16u8u_C1R(const uint16_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiConvert_16u32s_C1R(const uint16_t* pSrc, int32_t srcStep, int32_t* pDst, int32_t dstStep, RegionSize roiSize);
/* @channels-end */

/* ------------------------------------------------------------------------ */
/* Color models                                                              */
/* ------------------------------------------------------------------------ */
/* @color-begin */
/*
 * Conversions between RGB, YUV, YCbCr 4:2:2 and gray, all on full-range
 * 8-bit samples (0..255, chroma centred on 128, results saturated to 0..255),
 * after the model
 *   Y = 0.299 R + 0.587 G + 0.114 B
 *   U = 0.492 (B - Y) + 128        V = 0.877 (R - Y) + 128
 *   R = Y + 1.140 (V - 128)        B = Y + 2.032 (U - 128)
 *   G = Y - 0.394 (U - 128) - 0.581 (V - 128)
 * approximated by the integer rules below, which give every byte exactly.
 * Each export uses one rule for the vector blocks of a row and others for
 * the pixels left at its end, so a value may differ by one (a few rules
 * two) with its column and the width, never with the row. Every processor
 * level gives the same bytes except in three cases, each with its rules
 * below: zebiRGBToYUV422_8u_C3P3R on an image whose source and plane
 * pointers and steps all are multiples of 16 (level 0 keeps the general
 * rules, levels 1 to 4 take the aligned ones); zebiRGBToGray_8u_C3C1R and
 * _AC4C1R, whose block columns end at another column at level 4 than at
 * levels 0 to 3 (a column in between can be one less by the block rule than
 * by the tail rule); and zebiRGBToGray_16u_C3C1R, whose level 4 fuses its
 * multiply-adds (a result can be one more or one less). Most rules floor, so
 * a result can sit one below the model's value rounded to nearest: white is
 * Y, U, V = 254, 127, 127 by the block rule of zebiRGBToYUV_8u_C3R and 255,
 * 128, 128 by its tail rule.
 * Notation (C: + and - bind before >>): a >> k is floor(a / 2^k), also for
 * negative a; every sum and product is exact in 32 bits; sat() saturates to
 * 0..255; u = U - 128, v = V - 128; x is the column, w the width and
 * n16 = w - w % 16. In a pair (columns 2k, 2k + 1) R0, G0, B0 belong to the
 * left pixel and R1, G1, B1 to the right one; per-pixel values take the same
 * index; U and V belong to the pair.
 *
 * zebiRGBToYUV_8u_C3R: x < n16 the block rule, other columns the tail rule.
 *   block: Y = (19595 R >> 8) + (38469 G >> 8) + (7471 B >> 8) >> 8
 *          U = sat(((-4816 R >> 9) + (-9469 G >> 9) + (14286 B >> 9) >> 6) + 128)
 *          V = sat(((20152 R >> 9) + (-16875 G >> 9) + (-3276 B >> 9) >> 6) + 128)
 *   tail:  d = 19595 R + 38470 G + 7471 B; Y = d >> 16;
 *          U = sat(((65536 B - d + 32767 >> 16) * 32244 >> 16) + 128)
 *          V = sat(((65536 R - d + 32767 >> 16) * 57475 >> 16) + 128)
 * zebiRGBToYUV422_8u_C3C2R: the pairs below n16 the block rule, the further
 * pairs the pair rule, the last pixel of an odd width the single rule.
 *   block: S = (9798 R + 19235 G >> 14) + (3736 B >> 14) per pixel;
 *          Y = S + 1 >> 1; m = S0 + S1 + 2 >> 1;
 *          U = sat(((B0 + B1 - m) * 16121 >> 16) + 128)
 *          V = sat(((R0 + R1 - m) * 28737 >> 16) + 128)
 *   pair:  d = 19595 R + 38470 G + 7471 B per pixel; Y = d + 32768 >> 16;
 *          e = d0 + d1;
 *          U = sat(((65536 (B0 + B1) - e + 32768 >> 16) * 32244 >> 17) + 128)
 *          V = sat(((65536 (R0 + R1) - e + 32768 >> 16) * 57475 >> 17) + 128)
 *   single: Y as the pair rule; U = sat(((65536 B - d + 32768 >> 16) * 32244 >> 16) + 128)
 * zebiRGBToYUV422_8u_C3P3R and _P3R: the pairs below n16 the block rule, the
 * further pairs the pair rule, the last pixel of an odd width the single
 * rule (its U and V at index (w - 1) / 2), by path:
 *   C3P3R at level 0, and at levels 1 to 4 unless every pointer and step
 *     is a multiple of 16: half-unit, fraction, rounded difference;
 *   C3P3R at levels 1 to 4 when the source pointer, the three plane
 *     pointers, the source step and the three steps all are multiples of
 *     16: 64th-unit, half-unit, rounded difference;
 *   P3R at every level: widened, fraction, truncated difference.
 *   half-unit: h = (9798 R + 19235 G >> 14) + (3736 B >> 14); Y = h >> 1;
 *          s = h0 + h1 >> 1; U = sat((16121 (B0 + B1 - s) >> 16) + 128);
 *          V = sat((28737 (R0 + R1 - s) >> 16) + 128)
 *   fraction: q = 19595 R + 38470 G + 7471 B; Y = q >> 16; Q = q0 + q1;
 *          dB = 65536 (B0 + B1) - Q + 65535 >> 16, dR alike with R0 + R1;
 *          U = sat((32244 dB >> 17) + 128); V = sat((57475 dR >> 17) + 128)
 *   64th-unit: a = (4899 R + 128 >> 8) + (9617 G + 128 >> 8) + (1868 B + 128 >> 8);
 *          Y = a >> 6; s = a0 + a1; dB = 64 (B0 + B1) - s, dR alike;
 *          U = sat((8061 dB + 16384 >> 21) + 128); V = sat((14369 dR + 16384 >> 21) + 128)
 *   widened: r = 257 R >> 6, g = 257 G >> 6, b = 257 B >> 6;
 *          h = (9798 r >> 16) + (19235 g >> 16) + (3736 b >> 16); Y = h >> 1;
 *          t = h0 + h1; dB = (b0 + b1 >> 1) - t, dR alike with r;
 *          U = sat((16121 dB >> 17) + 128); V = sat((28737 dR >> 17) + 128)
 *   rounded difference: q = 9798 R + 19235 G + 3736 B; Y = q >> 15;
 *          dB = 32768 B - q + 16383 >> 15; dR = 32768 R - q + 32767 >> 15;
 *          U = sat((16121 dB >> 15) + 128); V = sat((28737 dR >> 15) + 128)
 *   truncated difference: the same without + 16383 and + 32767.
 * YUV to RGB: zebiYUVToRGB_8u_C3R: x < w - w % 8 split, other columns mixed.
 *   zebiYUV422ToRGB_8u_C2C3R: x < n16 halved, other columns rounded (the
 *   last pixel of an odd width with its own U and the preceding pair's V);
 *   a width of 1: floored, with u standing for v. zebiYUV422ToRGB_8u_P3C3R:
 *   x < n16 halved, others floored. _P3AC4R: x < w - w % 4 rounded 13-bit,
 *   others floored. _P3R: x < n16 halved, the further pairs floored, the
 *   last pixel of an odd width floored 13-bit.
 *   split:   R = sat(Y + (9339 v >> 13)); B = sat(Y + (16646 u >> 13));
 *            G = sat(Y + (-3228 u >> 13) + (-4760 v >> 13))
 *   halved:  R = sat(2 Y + (9338 v >> 12) >> 1); B = sat(2 Y + (16645 u >> 12) >> 1);
 *            G = sat(2 Y + (-4759 v >> 12) + (-3227 u >> 12) >> 1)
 *   rounded 13-bit: R = sat(16 Y + (9338 v >> 9) + 8 >> 4);
 *            G = sat(16 Y - (3227 u >> 9) - (4759 v >> 9) + 8 >> 4);
 *            B = sat(16 Y + (16646 u >> 9) + 8 >> 4)
 *   floored 13-bit: R = sat(8192 Y + 9338 v >> 13);
 *            G = sat(8192 Y - 3227 u - 4759 v >> 13); B = sat(8192 Y + 16645 u >> 13)
 *   floored: R = sat(65536 Y + 74711 v >> 16); B = sat(65536 Y + 133169 u >> 16);
 *            G = sat(65536 Y - 25821 u - 38076 v >> 16)
 *   rounded: the floored rule with + 32768 before each shift; mixed: with
 *            + 32768 in R and B only.
 * 4:2:2 layouts: C2 holds Y0, U, Y1, V per pair, and for an odd width the
 * last pixel's Y and U only (no V). The planar U and V rows of the YUV
 * conversions hold (w + 1) / 2 samples; pixel x takes chroma sample x / 2.
 * The YCbCr 4:2:2 split and merge move whole pairs only (w / 2 Cb and Cr
 * samples a row): the last column of an odd width is neither read nor
 * written.
 * Planar images are an array of three plane pointers (and, where stated, an
 * array of three row steps) in channel order; the arrays are only read.
 * Gray, 8-bit: block rule (9798 R >> 8) + (19235 G >> 8) + (3736 B >> 8) + 64 >> 7,
 * tail rule 9798 R + 19235 G + 3736 B + 16384 >> 15 (the block rule gives
 * the same or one less). Block columns: levels 0 to 3 x < w - w % 4 (C3) and
 * x < w - w % 8 (AC4), level 4 x < n16 for both. Gray, 16-bit: single
 * precision, (R * 0.299f + G * 0.587f) + B * 0.114f rounded to float after
 * each operation at levels 0 to 3; level 4 fuses both multiply-adds,
 * fmaf(B, 0.114f, fmaf(R, 0.299f, G * 0.587f)), and can give one more or
 * one less. The sum is converted in the caller's rounding mode and saturated
 * to 0..65535; rows advance by the byte steps at every level, odd included.
 * Steps of the conversions are used as given (zero and negative allowed).
 * Results, in check order (-6: width, then height, of zero or less):
 *   RGBToYUV_8u_C3R, RGBToYUV422_8u_C3C2R, YUVToRGB_8u_C3R,
 *   YUV422ToRGB_8u_C2C3R, RGBToGray_*: -8 null source, then destination;
 *     -6; 0.
 *   RGBToYUV422_8u_C3P3R: -8 null source, plane array, step array; -6;
 *     -8 null Y, U or V plane; 0. RGBToYUV422_8u_P3R: -8 null source plane
 *     array, destination plane array, step array; -6; -8 null R, G or B
 *     plane, then Y, U or V plane; 0.
 *   YUV422ToRGB_8u_P3C3R, _P3AC4R, _P3R: -8 null plane array, step array,
 *     destination (P3R: its plane array); -6; -8 null Y, U or V plane, then
 *     (P3R) R, G or B plane; 0.
 *   YCbCr422_8u_C2P3R: -8 null source, plane array, step array, then a null
 *     plane; _P3C2R: -8 null plane array, step array, destination, then a
 *     null plane; both then -6 for a width below 2 or a height of zero or
 *     less; 0.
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

/*
 * BT.709 transfer characteristic (forward) and its inverse, in place, by
 * table: sample x becomes entry x, which is M g(x / M) evaluated in double
 * precision, rounded to float, then to the nearest integer with ties to even
 * (M = 255 for 8-bit, 65535 for 16-bit samples), with
 *   forward g(v) = 4.5 v for v < 0.018, else 1.099 v^0.45 - 0.099;
 *   inverse g(v) = v / 4.5 for v < 0.081, else ((v + 0.099) / 1.099)^(1 / 0.45).
 * (8-bit forward: 1 gives 4, 3 gives 14; inverse: 3 gives 1.) The tables do
 * not depend on the caller's rounding mode; every level gives the same bytes.
 * AC4: the fourth byte of every pixel is neither read nor written.
 * Results, in check order: -8 null image (IP3R: null plane array, then a
 * null plane); -6 width, then height, below 1; -16 step below 1 (an odd step
 * of the 16-bit form is accepted); 0.
 */
QXIP_API ResultCode QXIP_CALL zebiGammaFwd_8u_C3IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiGammaFwd_8u_AC4IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize);
/* One step serves the three planes; the planes are corrected one after another. */
QXIP_API ResultCode QXIP_CALL zebiGammaFwd_8u_IP3R(uint8_t* const* pSrcDst, int32_t srcDstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiGammaFwd_16u_C3IR(uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiGammaInv_8u_C3IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize);

/*
 * Color twist: pTwist points to 12 floats, a 3x4 matrix m in row-major order
 * (m[c][k] at index 4 c + k, read before any pixel is written). Output
 * channel c of a pixel with samples x0, x1, x2 is computed in single
 * precision, every product and sum rounded to float, never fused, in this
 * order:
 *   t = (m[c][3] + x0 * m[c][0]) + (x2 * m[c][2] + x1 * m[c][1]);
 * then t = t < MAX ? t : MAX (a NaN gives MAX), t = t > 0 ? t : 0, and t is
 * rounded to the nearest integer, ties to even (MAX = 255 or 65535). The
 * call forces round to nearest for its arithmetic whatever the caller's mode
 * and gives a caller in another mode its whole MXCSR back afterwards. Every
 * level gives the same bytes. AC4: the fourth sample is neither read nor
 * written.
 * Results, in check order: -8 null image (C3R: source, destination) or null
 * matrix (IP3R: null plane array or matrix, then a null plane); -6 width,
 * then height, of zero or less; -16 step (C3R: source, then destination
 * step) of zero or less; 0.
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
 * pBuffer may be at any address, with any bufferStep.
 * Any image size up to 2^31 - 1 in either direction and any step (of either
 * sign, row products past 2^31 bytes included) work: the reads that pass an
 * image edge are mirrored back, also at the edges of the largest images.
 * Returns -8 for a null pSrc, then pDst; -6 for an image narrower or lower
 * than 5 pixels; -5 for a grid outside 0..3; then, only when the clipped
 * region has pixels to write, -8 for a null pBuffer; else 0 (also for an
 * empty region, whatever pBuffer). Every processor level checks alike.
 * A region is not a crop of a whole-image call: it is cut into an interior
 * rectangle (starting on a red pixel, at least five pixels inside the image)
 * and up to four border bands (top, bottom, left, right) that see the image
 * mirrored at its edges, and the horizontal/vertical decision starts afresh
 * at the left edge of every band and of the interior; so pixels near the
 * region's own edges, its first columns above all, can differ from the same
 * pixels of a larger region. Where the bytes must not depend on how a frame
 * is cut, demosaic it as one region.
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
 * pBuffer must be at an even address (its rows are written as 16-bit
 * samples); any even address works, with any bufferStep.
 * Destination row r of the region is at r * dstStep bytes at every
 * processor level, odd steps included; source rows are srcStep bytes apart.
 * As for the 8-bit function, any image size up to 2^31 - 1 and any step
 * work, the edge mirroring of the largest images included.
 * Checks, in order: -8 for a null pSrc, then pDst; -6 for an image
 * narrower or lower than 5 pixels; -5 for a grid outside 0..3; -6 for an
 * image of exactly 5 columns or rows; then, only when the clipped region
 * has pixels to write, -8 for a null pBuffer; else 0 (also for an empty
 * region, whatever pBuffer). Level 0 (SSE2) refuses 5 columns or rows
 * together with the smaller sizes, before the grid; levels 1 to 4 after
 * it. So a 5 x 5 image gives -6 with a valid grid at every level, and with
 * grid 4 gives -6 at level 0 but -5 at levels 1 to 4; a 4 x 4 image gives
 * -6 and a 6 x 6 image with grid 4 gives -5 at every level.
 * As with the 8-bit function, a region is cut into an interior rectangle
 * and border bands with rules of their own, so it is not a crop of a larger
 * region's result.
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
 * Resize plans. zebiResizeGetSize_* gives the plan size (and, for cubic
 * plans, the size of the scratch buffer Init needs); allocate that many bytes
 * at any address: the plan begins at the pointer rounded up to a multiple of
 * 64, and the reported size already includes those 64 bytes. An Init function
 * builds the plan, which is then only read and must not be moved. Pass the
 * same (unrounded) pointer to every function. Sizes are computed in 64 bits;
 * a size of 2^31 - 1 bytes or more is refused with -232.
 *
 * The tile road: a destination image of the plan's size may be produced in
 * one call or in tiles (for threads, say), each call with its own work
 * buffer of zebiResizeGetBufferSize_* bytes for its tile size. A tile at
 * destination offset (dx, dy) passes
 *   pSrc = the source pixel (ox, oy) of the tile's origin,
 *   pDst = the destination pixel (dx, dy),
 * and the resize functions read source pixels relative to pSrc. The origin
 * is exactly what the library evaluates, in IEEE double precision:
 *   g = gcd(sw, dw);  q = (double)(sw / g) / (double)(dw / g);
 *   ox = (int32_t)floor((double)dx * q)
 * (one division, then one product, each rounded to double; oy likewise
 * from dy, sh, dh). Evaluate it with SSE2 double arithmetic (GCC and Clang
 * on 32-bit x86: -msse2 -mfpmath=sse), not in the x87 unit's extended
 * precision: where dx * sw / dw is a whole number the rounded product can
 * lie just below it, and the library then uses one less (1920 -> 704 at
 * dx = 11, to nearest: q is 30/11 rounded down, ox = 29, not 30; x87 gives
 * 30).
 * The library rounds that division and that product in the caller's
 * current rounding mode (MXCSR), so compute the origin in the rounding mode
 * the resize call runs in: with round-down or toward zero in force, 64 -> 40
 * at dx = 10 gives 15 (q lies just below 1.6), to nearest or up 16; a host
 * that computes its origins to nearest and resizes in round-down passes the
 * wrong pixels (8u nearest or linear 64 -> 40 in tiles of 10 columns: 120
 * of the 160 bytes of a 4-row image differ from one call).
 * examples/tile_origin.h holds this helper. Passing another pixel is not
 * refused: the call returns 0 and reads the wrong part of the image.
 * A tile that overhangs the destination's right or bottom edge is clipped
 * to it; only a tile wider or higher than the whole destination returns 48.
 *
 * Buffers: plans, cubic init buffers and work buffers may start at any
 * address (odd ones included); every function reads and writes them as
 * unaligned memory. Each is used at the pointer itself or at the pointer
 * rounded up to 64 as its function says, within the size reported for it.
 *
 * Tiles and processor levels: the nearest resize and the 8-bit linear
 * resize through a zebiResizeLinearInit_8u plan (fixed point) give the same
 * bytes for every tile split and processor level. So does the 16-bit linear
 * resize of an exact 2:1 plan (each sample the mean of its 2x2 block,
 * rounded to nearest with ties to even) in the default rounding mode:
 * levels 1 to 4 form that mean in integers and ignore the caller's rounding
 * mode, while level 0 interpolates exactly in single precision and converts
 * the exact mean (a whole number n plus 0, 1/4, 1/2 or 3/4) in the caller's
 * mode. Under another rounding mode level 0 therefore gives one less than
 * levels 1 to 4 in round-down and toward zero at every n + 3/4 and at every
 * n + 1/2 with n odd (the block {1, 1; 2, 2}, mean 1.5: 1 at level 0, 2 at
 * levels 1 to 4), and one more in round-up at every n + 1/4 and at every
 * n + 1/2 with n even; at all other means the levels agree. The
 * single-precision paths do not always: the 16-bit linear resize and the
 * 8-bit linear resize through a zebiResizeLinearInit_16u plan are the same
 * at levels 0 to 3 for every split, while level 4 fuses multiply-adds and
 * can give a sample one apart (from the other levels, and between tile
 * splits) where the interpolated value lies within 0.01 (16u) or a few
 * ten-thousandths (8u) of a half; the cubic resize (8u and 16u) groups its
 * sums by level and differently in its border and inner kernels, so a
 * sample whose exact sum lies near a rounding boundary can come out one
 * apart between levels, tile splits or border modes.
 *
 * Sample positions (linear and cubic): destination pixel i of an axis sits
 * at source coordinate x = (i + 0.5) * q - 0.5 (pixel centres aligned,
 * q = srcLen / dstLen as above, each operation rounded to double); the
 * taps are floor(x) and floor(x) + 1 (linear) or floor(x) - 1 .. floor(x)
 * + 2 (cubic), weighted by the fraction x - floor(x). Taps outside the
 * image are replicated edge pixels unless the border's in-memory flag for
 * that side says the pixels beyond the edge are readable (one row or
 * column for linear, two for cubic). The nearest resize uses its own rule
 * (below).
 *
 * Rounding of the linear resize: a zebiResizeLinearInit_8u plan (16-bit
 * fixed-point weights, multiples of 1/16384) rounds halves up: a sample
 * whose interpolated value is exactly 10.5 becomes 11 (inner pixels round
 * twice, half up each time: to 1/64 of a level after the horizontal pass,
 * then to a whole level; pixels along the image's edges round once). A
 * zebiResizeLinearInit_16u plan (float fractions; 8u and 16u functions
 * alike) converts each sample in the caller's rounding mode, ties to even
 * unless the host changed it: the same 10.5 becomes 10. The two plans can
 * therefore give a sample one apart.
 *
 * dstSize, in every resize function, is the size of the tile being written
 * (the plan holds the whole destination's); dstOffset places the tile.
 */
/*
 * Plan size for kind 1, 2 or 6 (8 and 16 are sized too, but no Init builds
 * them). pInitSize receives the scratch size zebiResizeCubicInit_* needs (64
 * for the other kinds). Returns -8 for a null pointer, 1 for a zero width or
 * height (nothing stored), -6 for a negative size, -23 for an unknown kind,
 * -14 for kind 0, -6 for a source below the kind's minimum (linear 2 x 2,
 * cubic 4 x 4), -232 for a size of 2^31 - 1 or more, else 0 with both sizes
 * stored. antialiasing: no Init builds antialiased plans, so pass 0; a
 * nonzero flag makes the linear and cubic sizes larger (those of plans no
 * function builds), and with the nearest kind it is ignored with 46 (the
 * sizes are stored). The _16u function returns exactly the same.
 */
QXIP_API ResultCode QXIP_CALL zebiResizeGetSize_8u(RegionSize srcSize, RegionSize dstSize, ResampleKind kind,
                                                   int32_t antialiasing, int32_t* pPlanSize, int32_t* pInitSize);
QXIP_API ResultCode QXIP_CALL zebiResizeGetSize_16u(RegionSize srcSize, RegionSize dstSize, ResampleKind kind,
                                                    int32_t antialiasing, int32_t* pPlanSize, int32_t* pInitSize);
/*
 * Work-buffer size for one destination tile of channels 1, 3 or 4. Returns -8
 * for a null pointer, 1 for a zero width or height (nothing stored), -13 for
 * memory without a resize plan's tag, -53, -6 for a negative size, -14 or
 * -232 with 0 stored, 48 with the size stored when the tile is wider or
 * higher than the plan's destination, else 0.
 */
QXIP_API ResultCode QXIP_CALL zebiResizeGetBufferSize_8u(const uint8_t* pPlan, RegionSize tileSize,
                                                         int32_t channels, int32_t* pBufferSize);
QXIP_API ResultCode QXIP_CALL zebiResizeGetBufferSize_16u(const uint8_t* pPlan, RegionSize tileSize,
                                                          int32_t channels, int32_t* pBufferSize);
QXIP_API ResultCode QXIP_CALL zebiResizeNearestInit_8u(RegionSize srcSize, RegionSize dstSize, uint8_t* pPlan);
QXIP_API ResultCode QXIP_CALL zebiResizeNearestInit_16u(RegionSize srcSize, RegionSize dstSize, uint8_t* pPlan);
/*
 * Plan builders. Each returns -8 for a null plan (cubic: or init buffer), 1
 * for a zero width or height with nothing written (test r != 0, not r < 0),
 * -6 for a negative size or a source below the minimum (linear 2 x 2, cubic
 * 4 x 4; nearest: any), else 0. A nearest plan serves both sample types.
 * Linear: _8u builds 16-bit fixed-point weights (exact across tiles and
 * levels; the 16u resize functions refuse it with -13); _16u builds float
 * fractions, which the 8u and 16u linear functions both accept.
 */
QXIP_API ResultCode QXIP_CALL zebiResizeLinearInit_8u(RegionSize srcSize, RegionSize dstSize, uint8_t* pPlan);
QXIP_API ResultCode QXIP_CALL zebiResizeLinearInit_16u(RegionSize srcSize, RegionSize dstSize, uint8_t* pPlan);
/*
 * Cubic plans: the two-parameter cubic family of Mitchell and Netravali, with
 * weight k(d) for a tap at distance d:
 *   d < 1:      (1 - B/3) + (2B + C - 3) d^2 + (2 - 1.5B - C) d^3
 *   1 <= d < 2: (4B/3 + 4C) - (2B + 8C) d + (B + 5C) d^2 - (B/6 + C) d^3
 * (0 beyond). B = 0, C = 0.5 is Catmull-Rom (interpolating, sharp);
 * B = 1, C = 0 the cubic B-spline (smooth, blurs); B = 1/3, C = 1/3
 * Mitchell-Netravali. Any B and C are accepted. Either builder's plan serves
 * the cubic functions of both sample types. pInitBuffer (pInitSize bytes of
 * zebiResizeGetSize_*) is scratch used only during the call, from the pointer
 * itself at any address; the plan begins at pPlan rounded up to 64.
 */
QXIP_API ResultCode QXIP_CALL zebiResizeCubicInit_8u(RegionSize srcSize, RegionSize dstSize, float cubicB,
                                                     float cubicC, uint8_t* pPlan, uint8_t* pInitBuffer);
QXIP_API ResultCode QXIP_CALL zebiResizeCubicInit_16u(RegionSize srcSize, RegionSize dstSize, float cubicB,
                                                      float cubicC, uint8_t* pPlan, uint8_t* pInitBuffer);
/*
 * Nearest-neighbour resize of one destination tile of dstSize pixels at
 * dstOffset (see the tile road above for pSrc). Destination column i (of the
 * whole destination) takes source column trunc((i + 0.5) * (sw / dw) - 1e-10):
 * the source pixel under the destination pixel's centre, a centre exactly on a
 * boundary going to the lower pixel; rows alike. The work buffer is used from
 * pBuffer itself (not rounded up), at any address. Takes a nearest plan (either Init). Returns
 * -8 for a null pSrc, pDst, pPlan or pBuffer, 1 for a zero-size tile, -13 for
 * memory without a plan's tag, -6 for a negative size, -16 (16u) for an odd
 * step, -11 for an offset outside the destination, -14 for an antialiased
 * plan, -13 for a linear or cubic plan, 48 for a tile wider or higher than the
 * whole destination (written clipped), else 0 (an overhanging tile is clipped
 * too).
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
/*
 * Linear resize of one destination tile of dstSize pixels at dstOffset
 * through a plan of zebiResizeLinearInit_8u (16-bit fixed-point weights,
 * halves rounded up) or zebiResizeLinearInit_16u (float fractions, rounded
 * in the caller's mode: ties to even); the 16u functions take only the
 * latter. Sample positions, rounding and tile exactness: see the resize
 * plans above.
 * pSrc addresses the tile's source origin (the tile road above: the exact
 * double expression, evaluated with SSE2). border is 0xF0 (every side
 * readable one pixel beyond the image) or 1 (replicate) with any of the flags
 * 0x10 above, 0x20 below, 0x40 left, 0x80 right; the constant kind is
 * refused, and pBorderValue is never read (null is fine).
 * The work buffer (any address) is used from pBuffer rounded up to a
 * multiple of 64.
 * Returns -225 for another border, -8 for a null pSrc, pDst, pPlan or
 * pBuffer, 1 for an empty tile, -13 for memory without a plan's tag, -6 for
 * a negative size, -16 (16u) for an odd step, -11 for an offset outside the
 * destination, -14 for an antialiased plan, -13 for a plan that is not
 * linear (16u: or a fixed-point plan), 48 when the tile is wider or higher
 * than the whole destination (the clipped tile is written), else 0 (a tile
 * that only overhangs the edge is clipped and returns 0).
 */
QXIP_API ResultCode QXIP_CALL zebiResizeLinear_8u_C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                      int32_t dstStep, PixelOffset dstOffset, RegionSize dstSize,
                                                      BorderMode border, const void* pBorderValue,
                                                      const uint8_t* pPlan, uint8_t* pBuffer);
QXIP_API ResultCode QXIP_CALL zebiResizeLinear_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                      int32_t dstStep, PixelOffset dstOffset, RegionSize dstSize,
                                                      BorderMode border, const void* pBorderValue,
                                                      const uint8_t* pPlan, uint8_t* pBuffer);
QXIP_API ResultCode QXIP_CALL zebiResizeLinear_8u_C4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                      int32_t dstStep, PixelOffset dstOffset, RegionSize dstSize,
                                                      BorderMode border, const void* pBorderValue,
                                                      const uint8_t* pPlan, uint8_t* pBuffer);
QXIP_API ResultCode QXIP_CALL zebiResizeLinear_16u_C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst,
                                                       int32_t dstStep, PixelOffset dstOffset, RegionSize dstSize,
                                                       BorderMode border, const void* pBorderValue,
                                                       const uint8_t* pPlan, uint8_t* pBuffer);
QXIP_API ResultCode QXIP_CALL zebiResizeLinear_16u_C3R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst,
                                                       int32_t dstStep, PixelOffset dstOffset, RegionSize dstSize,
                                                       BorderMode border, const void* pBorderValue,
                                                       const uint8_t* pPlan, uint8_t* pBuffer);
/* @resize-linear-end */

/* ------------------------------------------------------------------------ */
/* Cubic resize                                                             */
/* ------------------------------------------------------------------------ */
/* @resize-cubic-begin */
/*
 * Cubic resize of one destination tile of dstSize pixels at dstOffset through
 * a plan of zebiResizeCubicInit_8u or _16u (either serves every sample type):
 * four taps per axis at the positions the resize plans section gives, computed
 * in single precision (a sample can be one apart between levels and tile
 * splits, see there). pSrc addresses the tile's source origin, as for the
 * nearest resize; the whole source image must be readable around it, and two
 * rows or columns more beyond each edge whose in-memory flag border sets.
 * border: 0xF0, or borderKindReplicate (1) with any of the in-memory flags;
 * pBorderValue is not read. The work buffer (zebiResizeGetBufferSize_*) is
 * used from pBuffer itself, at any address.
 * Each sum is brought into the sample range before its conversion: a sum
 * above the range gives the top sample (255 or 65535) and one below it 0,
 * also past the 32-bit range (huge B or C: an exact 2.2e9 gives 255); a sum
 * that is not a number (B or C not a number) gives 0, at every level.
 * That holds for every B and C below 1e16 in magnitude, where no product or
 * partial sum can overflow single precision (an axis's four weights add up
 * in magnitude to at most 1 + 2|B|/3 + |C|/2). From 1e16 on, or with an
 * infinite B or C, a sum can overflow on the way: its sample is then 0 or
 * the top sample (an infinite sum by its sign, one that is not a number 0),
 * which need not be the end that the exact sum's sign gives and can differ
 * between levels. A sum's rounding grows with its terms (up to about 1e-6
 * of the sum of their magnitudes): with B or C far from 0 .. 1 a sum whose
 * terms cancel (a flat area) can come out more than one apart between
 * levels and tile splits, up to the whole range.
 * Results as for the linear resize (without its
 * fixed-point test): -225, -8, 1, -13, -6, -16 (16u), -11, -14, -13 for a plan
 * that is not cubic, 48 when the tile is wider or higher than the whole
 * destination, else 0.
 */
QXIP_API ResultCode QXIP_CALL zebiResizeCubic_8u_C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                     int32_t dstStep, PixelOffset dstOffset, RegionSize dstSize,
                                                     BorderMode border, const uint8_t* pBorderValue,
                                                     const uint8_t* pPlan, uint8_t* pBuffer);
QXIP_API ResultCode QXIP_CALL zebiResizeCubic_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                     int32_t dstStep, PixelOffset dstOffset, RegionSize dstSize,
                                                     BorderMode border, const uint8_t* pBorderValue,
                                                     const uint8_t* pPlan, uint8_t* pBuffer);
QXIP_API ResultCode QXIP_CALL zebiResizeCubic_8u_C4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                     int32_t dstStep, PixelOffset dstOffset, RegionSize dstSize,
                                                     BorderMode border, const uint8_t* pBorderValue,
                                                     const uint8_t* pPlan, uint8_t* pBuffer);
QXIP_API ResultCode QXIP_CALL zebiResizeCubic_16u_C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst,
                                                      int32_t dstStep, PixelOffset dstOffset, RegionSize dstSize,
                                                      BorderMode border, const uint16_t* pBorderValue,
                                                      const uint8_t* pPlan, uint8_t* pBuffer);
QXIP_API ResultCode QXIP_CALL zebiResizeCubic_16u_C3R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst,
                                                      int32_t dstStep, PixelOffset dstOffset, RegionSize dstSize,
                                                      BorderMode border, const uint16_t* pBorderValue,
                                                      const uint8_t* pPlan, uint8_t* pBuffer);
/* @resize-cubic-end */

/* ------------------------------------------------------------------------ */
/* YUV 4:2:2 resize                                                         */
/* ------------------------------------------------------------------------ */
/* @resize-yuv422-begin */
/*
 * Resize of packed 4:2:2 images (C2: every pixel pair is Y0, U, Y1, V) with a
 * plan of their own. Size the plan with zebiResizeYUV422GetSize, build it with
 * one of the two Init functions, size the work buffer of a destination tile
 * with zebiResizeYUV422GetBufSize and call the resize once per tile. The plan
 * begins at the caller's pointer rounded up to a multiple of 64 (the size
 * zebiResizeYUV422GetSize reports includes those 64 bytes) and must not be
 * moved once built; the work buffer is used from pBuffer itself. Both may
 * start at any address (odd ones included).
 * Odd widths are accepted with warning 48: the last destination column then
 * belongs to no complete pair and is never written.
 * Samples: with q = sw / dw and r = sh / dh in double precision, the nearest
 * resize gives destination column j the luma of source column
 * trunc((j + 0.5) q - 1e-10) and destination pair k the U and V of source
 * pair trunc((k + 0.5) q - 1e-10) (pair k takes the position of column k;
 * the last complete pair where that is the half pair of an odd source
 * width), all from source row trunc((i + 0.5) r - 1e-10). The linear resize
 * places column j at x = (j + 0.5) q - 0.5 and row i at y = (i + 0.5) r - 0.5
 * (source columns and rows). These positions are the plan's:
 * zebiResizeYUV422LinearInit computes them once, in the rounding mode in
 * force when it runs (q and r, the product and the difference each rounded
 * in that mode; at level 4 one fused multiply-subtract), with the index
 * floor(x) and the fraction x - floor(x) formed in double and rounded to a
 * float in that mode; the resize takes the plan's indices and fractions as
 * they are, whatever the mode of its own call. Luma interpolates between
 * columns floor(x) and floor(x) + 1, U and V of pair k between source pairs
 * floor(x_k) and floor(x_k) + 1 with x_k the position of column k, each by
 * its fraction, then between rows floor(y) and floor(y) + 1: a + (b - a) t
 * in single precision, horizontally first. The interpolation itself, not
 * only its conversion, runs in the rounding mode of the resize call: every
 * difference, product and sum of luma and chroma alike is rounded in that
 * mode, and the result is converted in it (ties to even by default) and
 * clamped to 0..255. Replicated edges clamp the taps (rows and columns
 * along an edge interpolate along the other axis only), and take one step
 * in another order: with L and H the numbers of destination columns whose
 * position lies below 0 and at or beyond the last source column, the luma
 * of a pixel pair that lies wholly within the first 2L or the last 2H
 * columns (for even widths, the pairs whose chroma taps reach past the
 * first or last source pair, so that their chroma is the edge pair's) is,
 * on rows and in columns whose position lies inside,
 * C + ((c - C) + (d - c) f) g with C = a + (b - a) f, a and b its taps on
 * row floor(y), c and d those on the row below. Planned to nearest,
 * 10 x 15 to 34 x 16 resized toward zero with 94, 127 and 102, 159 in
 * columns 0, 1 of rows 11 and 12 gives luma 116 in row 12, column 3 at
 * levels 0 to 3, where a + (b - a) t row by row gives 115. Level 4 fuses each multiply-add (one
 * rounding) and its positions, so a sample can be one apart from levels 0
 * to 3, which agree. Tiles at even offsets give the bytes of one call at every level,
 * for both resizes and both borders, odd widths included (the last column
 * of an odd destination width is never written).
 */
QXIP_API ResultCode QXIP_CALL zebiResizeYUV422GetSize(RegionSize srcSize, RegionSize dstSize, ResampleKind kind,
                                                      int32_t antialiasing, int32_t* pPlanSize,
                                                      int32_t* pInitSize);
/* Work-buffer size for one destination tile, clipped first to the plan's
 * destination (as the resize clips it): 48 with that size stored for an odd
 * width or a tile wider or higher than the destination ({INT32_MAX,
 * INT32_MAX} included), else 0 with the size stored. */
QXIP_API ResultCode QXIP_CALL zebiResizeYUV422GetBufSize(const uint8_t* pPlan, RegionSize tileSize,
                                                         int32_t* pBufferSize);
QXIP_API ResultCode QXIP_CALL zebiResizeYUV422NearestInit(RegionSize srcSize, RegionSize dstSize, uint8_t* pPlan);
/* Needs a source of at least 4 x 2 pixels. The positions and fractions are
 * computed here, in the rounding mode in force (see above). */
QXIP_API ResultCode QXIP_CALL zebiResizeYUV422LinearInit(RegionSize srcSize, RegionSize dstSize, uint8_t* pPlan);
/*
 * Resize of the destination tile of dstSize pixels (the tile's own size,
 * not the plan's destination) at dstOffset (x even). pSrc addresses the
 * tile's source anchor: column tileSourceOrigin(x, sw, dw) & ~1 and row
 * tileSourceOrigin(y, sh, dh), the origin of the resize tile road above
 * (the same double expression, evaluated with SSE2 in the rounding mode of
 * the resize call); the whole source image
 * must be addressable from it. The nearest resize takes a nearest plan
 * only; the linear resize a linear plan only. Returns 1 for a zero-size
 * tile, -6 for a width below 2 or a negative height, -8 for a null pointer,
 * -13 for another plan, -11 for an offset outside the destination, -227 for
 * an odd x offset (the linear resize then tests its border: -225), 48 for
 * an odd width or a tile larger than the whole destination, else 0.
 */
QXIP_API ResultCode QXIP_CALL zebiResizeYUV422Nearest_8u_C2R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                             int32_t dstStep, PixelOffset dstOffset,
                                                             RegionSize dstSize, const uint8_t* pPlan,
                                                             uint8_t* pBuffer);
/*
 * border: borderKindReplicate (edge samples repeated) or borderInMemory (the
 * row above and below and the pixel pair left and right of the image are
 * read from memory). pBorderValue is not used.
 */
QXIP_API ResultCode QXIP_CALL zebiResizeYUV422Linear_8u_C2R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                            int32_t dstStep, PixelOffset dstOffset,
                                                            RegionSize dstSize, BorderMode border,
                                                            const uint8_t* pBorderValue, const uint8_t* pPlan,
                                                            uint8_t* pBuffer);
/* @resize-yuv422-end */

/* ------------------------------------------------------------------------ */
/* Add and subtract with a scale factor                                     */
/* ------------------------------------------------------------------------ */
/* @arith-addsub-begin */
/*
 * In-place add and subtract with a power-of-two scale factor: the exact sum
 * (or difference, the constant or source taken from the image) is divided by
 * 2^scaleFactor with rounding to nearest, ties to even (scaleFactor > 0), or
 * multiplied by 2^-scaleFactor (scaleFactor < 0), then saturated to the
 * sample range. Every scale factor is accepted. -8 for a null pointer, -6 for
 * a width or height of 0 or less; nothing is written on failure. Widths are
 * in pixels, steps in bytes (any value, zero and negative included). The AC4
 * forms leave the fourth sample of every pixel as it was.
 */
QXIP_API ResultCode QXIP_CALL zebiAddC_8u_C1IRSfs(uint8_t value, uint8_t* pSrcDst, int32_t srcDstStep,
                                                  RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiAddC_8u_C3IRSfs(const uint8_t value[3], uint8_t* pSrcDst, int32_t srcDstStep,
                                                  RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiAddC_8u_C4IRSfs(const uint8_t value[4], uint8_t* pSrcDst, int32_t srcDstStep,
                                                  RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiAddC_8u_AC4IRSfs(const uint8_t value[3], uint8_t* pSrcDst, int32_t srcDstStep,
                                                   RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiSubC_8u_C1IRSfs(uint8_t value, uint8_t* pSrcDst, int32_t srcDstStep,
                                                  RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiSubC_8u_C3IRSfs(const uint8_t value[3], uint8_t* pSrcDst, int32_t srcDstStep,
                                                  RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiSubC_8u_C4IRSfs(const uint8_t value[4], uint8_t* pSrcDst, int32_t srcDstStep,
                                                  RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiSubC_8u_AC4IRSfs(const uint8_t value[3], uint8_t* pSrcDst, int32_t srcDstStep,
                                                   RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiAddC_16u_C1IRSfs(uint16_t value, uint16_t* pSrcDst, int32_t srcDstStep,
                                                   RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiAddC_16u_C3IRSfs(const uint16_t value[3], uint16_t* pSrcDst, int32_t srcDstStep,
                                                   RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiAddC_16u_C4IRSfs(const uint16_t value[4], uint16_t* pSrcDst, int32_t srcDstStep,
                                                   RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiSubC_16u_C1IRSfs(uint16_t value, uint16_t* pSrcDst, int32_t srcDstStep,
                                                   RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiSubC_16u_C3IRSfs(const uint16_t value[3], uint16_t* pSrcDst, int32_t srcDstStep,
                                                   RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiSubC_16u_C4IRSfs(const uint16_t value[4], uint16_t* pSrcDst, int32_t srcDstStep,
                                                   RegionSize roiSize, int32_t scaleFactor);
/* pSrcDst = pSrcDst + pSrc (Add) or pSrcDst - pSrc (Sub), scaled and saturated. */
QXIP_API ResultCode QXIP_CALL zebiAdd_8u_C1IRSfs(const uint8_t* pSrc, int32_t srcStep, uint8_t* pSrcDst,
                                                 int32_t srcDstStep, RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiSub_8u_C1IRSfs(const uint8_t* pSrc, int32_t srcStep, uint8_t* pSrcDst,
                                                 int32_t srcDstStep, RegionSize roiSize, int32_t scaleFactor);
/* @arith-addsub-end */

/* ------------------------------------------------------------------------ */
/* Multiply by a constant, AND with a constant, shifts                      */
/* ------------------------------------------------------------------------ */
/* @arith-mul-begin */
/*
 * In-place multiply by a constant (one per channel) with a power-of-two
 * scale factor: the exact product is divided by 2^scaleFactor with rounding
 * to nearest, ties to even, or multiplied by 2^-scaleFactor, then saturated.
 * Every scale factor is accepted. -8 for a null pointer, -6 for a width or
 * height of 0 or less; steps of any value. The AC4 form leaves the fourth
 * byte of every pixel as it was.
 */
QXIP_API ResultCode QXIP_CALL zebiMulC_8u_C1IRSfs(uint8_t value, uint8_t* pSrcDst, int32_t srcDstStep,
                                                  RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiMulC_8u_C3IRSfs(const uint8_t value[3], uint8_t* pSrcDst, int32_t srcDstStep,
                                                  RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiMulC_8u_C4IRSfs(const uint8_t value[4], uint8_t* pSrcDst, int32_t srcDstStep,
                                                  RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiMulC_8u_AC4IRSfs(const uint8_t value[3], uint8_t* pSrcDst, int32_t srcDstStep,
                                                   RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiMulC_16u_C1IRSfs(uint16_t value, uint16_t* pSrcDst, int32_t srcDstStep,
                                                   RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiMulC_16u_C3IRSfs(const uint16_t value[3], uint16_t* pSrcDst, int32_t srcDstStep,
                                                   RegionSize roiSize, int32_t scaleFactor);
QXIP_API ResultCode QXIP_CALL zebiMulC_16u_C4IRSfs(const uint16_t value[4], uint16_t* pSrcDst, int32_t srcDstStep,
                                                   RegionSize roiSize, int32_t scaleFactor);
/*
 * AND with a 16-bit constant, and shifts by a constant count (unsigned; a
 * count of 0 copies, a count at or above the sample width gives 0). -8 for a
 * null pointer (or count array), -16 for a step of 0 or less, -6 for a width
 * or height of 0 or less. The C3 shifts take one count per channel.
 */
QXIP_API ResultCode QXIP_CALL zebiAndC_16u_C1IR(uint16_t value, uint16_t* pSrcDst, int32_t srcDstStep,
                                                RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiAndC_16u_C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t value, uint16_t* pDst,
                                               int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiLShiftC_16u_C1IR(uint32_t value, uint16_t* pSrcDst, int32_t srcDstStep,
                                                   RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiLShiftC_16u_C1R(const uint16_t* pSrc, int32_t srcStep, uint32_t value,
                                                  uint16_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiLShiftC_16u_C3IR(const uint32_t value[3], uint16_t* pSrcDst, int32_t srcDstStep,
                                                   RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiLShiftC_32s_C1IR(uint32_t value, int32_t* pSrcDst, int32_t srcDstStep,
                                                   RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiRShiftC_16u_C1IR(uint32_t value, uint16_t* pSrcDst, int32_t srcDstStep,
                                                   RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiRShiftC_16u_C1R(const uint16_t* pSrc, int32_t srcStep, uint32_t value,
                                                  uint16_t* pDst, int32_t dstStep, RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiRShiftC_16u_C3IR(const uint32_t value[3], uint16_t* pSrcDst, int32_t srcDstStep,
                                                   RegionSize roiSize);
QXIP_API ResultCode QXIP_CALL zebiRShiftC_8u_C1IR(uint32_t value, uint8_t* pSrcDst, int32_t srcDstStep,
                                                  RegionSize roiSize);
/* @arith-mul-end */

/* ------------------------------------------------------------------------ */
/* Threshold and mean                                                       */
/* ------------------------------------------------------------------------ */
/* @threshold-mean-begin */
/* In-place threshold from above: every sample greater than the threshold
 * becomes the threshold, every other sample stays. The C3 form reads three
 * thresholds, channel 0 first. Returns -8 for a null image, -6 for a width or
 * height of zero or less, -16 for a step of zero or less, then (C3) -8 for a
 * null thresholds pointer. Row r is at r * step bytes at every processor
 * level, odd steps of 16-bit images included. */
QXIP_API ResultCode QXIP_CALL zebiThreshold_GT_8u_C1IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                                       uint8_t threshold);
QXIP_API ResultCode QXIP_CALL zebiThreshold_GT_16u_C1IR(uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                                        uint16_t threshold);
QXIP_API ResultCode QXIP_CALL zebiThreshold_GT_16u_C3IR(uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                                        const uint16_t threshold[3]);

/* Mean of every sample of a one-channel region, written to *pMean. The sum is
 * exact; the mean is one division by width x height. The step is not tested:
 * zero, negative and overlapping rows are read as given, row r at r * step
 * bytes at every processor level, odd steps of 16-bit images included.
 * Returns -8 for a null pMean, then a null source; -6 for a width or height
 * of zero or less. */
QXIP_API ResultCode QXIP_CALL zebiMean_8u_C1R(const uint8_t* pSrc, int32_t srcStep, RegionSize roiSize,
                                              double* pMean);
QXIP_API ResultCode QXIP_CALL zebiMean_16u_C1R(const uint16_t* pSrc, int32_t srcStep, RegionSize roiSize,
                                               double* pMean);
/* @threshold-mean-end */

/* ------------------------------------------------------------------------ */
/* Lookup tables                                                            */
/* ------------------------------------------------------------------------ */
/* @lut-begin */
/*
 * Lookup-table plans. zebiLUT_GetSize reports the plan size for a mode, a
 * sample type, a channel layout and the level count of each used channel;
 * zebiLUT_Init_8u and zebiLUT_Init_16u build the plan in the caller's memory,
 * at the pointer itself, which needs no alignment (odd addresses work: the
 * tables are aligned inside the reported size); it holds pointers into
 * itself: never move or copy a built plan. The
 * in-place lookups then map every sample of channel j through table j.
 *
 * Each channel is described by n >= 2 levels L[0..n-1] and values
 * V[0..n-1] (any signed 32-bit numbers, in any order). Inputs below L[0] and
 * from L[n-1] on keep their value: the last level itself maps to itself, so
 * to map the whole range give a last level of the top of the range plus one
 * (256 for 8-bit tables, 65536 for 16-bit ones); V[n-1] is only the end
 * point of the last line or curve. Interval k is [L[k], L[k+1]):
 *   step:   every input takes V[k] (V[n-1] is never used);
 *   linear: the line through (L[k], V[k]) and (L[k+1], V[k+1]);
 *   cubic:  the cubic through four consecutive level points (Lagrange
 *           interpolation): the interval's two and one neighbour on each
 *           side, the first interval points 0..3, the last n-4..n-1; a cubic
 *           can overshoot between levels. With fewer than four levels in any
 *           channel every channel is built linearly (the tag stays cubic).
 * Interpolated values get one half added, are truncated and clamped to the
 * sample range (halves round up); single entries at exact halves can differ
 * by one between processor levels (8u and 16u linear at level 4, cubic
 * tables at some levels), and cubic entries of windows whose values lie far
 * outside the sample range by more (bounded below).
 * Where an interval meets the ends of the table (M the top entry, 255 or
 * 65535): in step mode both ends are clamped to 0 .. M + 1 and the entries
 * between take V[k], clamped, so an interval that starts above M writes
 * nothing and entry M keeps the value of the interval that holds it
 * (levels {0, 100, 300, 400}, values {0, 50, 77, 99}: entry 255 is 50; 16u
 * levels {0, 100, 65580, 65680}: entry 65535 is 50). In linear and cubic
 * mode the start is clamped to 0 .. M and the end to 0 .. M + 1, and an
 * interval left with one entry takes V[k] itself, clamped, instead of its
 * line or curve: one level wide (L[k+1] = L[k] + 1); from below 0 to 1,
 * which gives entry 0 the value V[k] (levels {-10, 1, 100, 256} with values
 * {0, 200, 50, 256}: entry 0 is 0, where the line through (-10, 0) and
 * (1, 200) gives 182), as step mode does; or starting at or above M and
 * ending above its start, which writes entry M (the levels above give 77
 * at entry 255 and 65535; of several such intervals the last decides).
 * Any other interval that starts below 0 follows its own line or curve
 * from entry 0 on.
 *
 * The arithmetic, in IEEE double precision in the current rounding mode
 * (round to nearest unless the host changed it), never in fast-math forms;
 * every difference of levels or values, and x - L, is formed exactly in 64
 * bits before it becomes a double:
 *   linear: u = (V[k+1] - V[k]) / (L[k+1] - L[k]); the half goes into the
 *           intercept first, P = (V[k] + 0.5) - L[k] * u, and entry x is
 *           x * u + P, truncated toward zero to int32 (a value outside
 *           int32 gives INT32_MIN), then the integer is clamped to the
 *           sample range. Level 4 computes P = fma(-L[k], u, V[k] + 0.5)
 *           and fma(x, u, P), one rounding each.
 *   cubic:  the window's origin is its second level O with value Q; the
 *           coefficients A1, A2, A3 of Q + A1 z + A2 z^2 + A3 z^3 in
 *           z = x - O solve the window's three other points by Cramer's
 *           rule; H = Q + 0.5, z2 = z * z, and entry x is, at levels 0 and
 *           1 (16u) or 1 (8u), (A3 z2 + A1) z + (A2 z2 + H); for the pairs
 *           (16u level 2; 8u levels 0 and 2) and groups of four (level 3)
 *           counted from the interval's first entry, ((H + A1 z) + (A3 z)
 *           z2) + A2 z2, the remaining entries in the first form; at level 4
 *           fma(fma(fma(A3, z, A2), z, A1), z, H) with coefficients from
 *           fused forms. A window whose four levels are distinct and one of
 *           them lies outside -(M + 1) .. 2 (M + 1) (M the top entry, 255
 *           or 65535) is evaluated instead in Lagrange form, the same at
 *           every level: with p_i = x - L_i and w_i = V_i divided by the
 *           product, left to right, of L_i - L_j over the other three levels
 *           in window order, y = ((w0 (p1 p2 p3) + w1 (p0 p2 p3)) + (w2 (p0
 *           p1 p3) + w3 (p0 p1 p2))) + 0.5, each product of three left to
 *           right; such a window far from the table (levels near INT32_MIN
 *           or INT32_MAX) keeps the exact cubic within a few roundings of
 *           its terms, where the monomial form about a distant origin would
 *           lose every digit. Windows inside that range give the tables of
 *           the monomial forms above. The cubic's double is then clamped to
 *           the sample range (not a number gives 0) and truncated.
 *           How far apart the levels' monomial forms can be: with values
 *           far outside the sample range the cubic's terms about its origin
 *           can be far larger than its entries and cancel. For a window of
 *           four distinct levels, with Q its origin's value, E the sum of
 *           |V_i - Q| over its three other values, W the largest distance
 *           between two of its levels and P the product of the six
 *           distances between them, an entry of any level lies within
 *           1 + 2^-45 (E + |Q| + M + 1) W^6 / P of level 0's, and one of
 *           levels 1 to 3 (level 0's coefficients, another evaluation form)
 *           within 1 + 2^-47 (E + |Q| + 1) W^6 / P, in round to nearest (a
 *           bound to first order on the roundings of Cramer's rule and of
 *           each evaluation form, whose terms add up in magnitude to at
 *           most 6 E W^6 / P; the determinant's rounding only scales the
 *           cubic about Q). 16u levels
 *           {-2670439, -11, -5, 22910, 22911, 65540, 697971} with values
 *           {48426, -744500773, 24713, 4221, 55922, 539, 17093}: the
 *           interval from -5 takes the window -11 .. 22911, whose terms add
 *           up to 1.1e13, and entry 22901 is 26215 at levels 0 to 3 and
 *           26212 at level 4 (the bound is 1856). A Lagrange window gives
 *           the same entries at every level.
 *
 * Levels out of order: a pair with L[k+1] <= L[k]
 * writes nothing, a later interval overwrites an earlier one where they
 * overlap, and the identity from L[n-1] on overwrites everything at or above
 * L[n-1]. (A 16-bit step plan maps regions of at most 4096 pixels by a binary
 * search over its copy of the levels instead of the table, which gives other
 * samples for levels out of order.) An 8-bit cubic window with two equal
 * levels gives 0 over its interval.
 *
 * A build refused by its first checks (mode, size, null arguments) writes
 * nothing. A later refusal (layout, a channel's arrays or count) has stored
 * the plan's tables pointer and, in 16-bit step builds, what the channels
 * before the failing one write (C3: the copies of their levels and values;
 * C4: their tables). When that left every byte of the plan but the tag as
 * it was, as a rebuild at the same address usually does, the earlier plan
 * keeps its tag and gives the same results; when it changed anything, every
 * lookup refuses the plan (-5) until a build succeeds. (A 16-bit step C3
 * plan keeps its tables after the copies, so such a refusal always moves
 * its tables pointer.)
 */
typedef int32_t LutMode;
enum { lutModeStep = 1, lutModeLinear = 2, lutModeCubic = 6 };
typedef struct LutPlan LutPlan;

/* Plan size for sample types 1, 5, 7, 13 and layouts 1, 3, 4, 9 (C1, C3, C4,
 * AC4); only the used channels' counts are read. size must be positive and
 * does not enter the result. Returns -23 for another mode, -8, -6, -106 for a
 * used count below 2, -47, -59, -232 when the size would exceed 2^31 - 1
 * bytes (only the plans that grow by 8 bytes or more per level get there:
 * 16-bit step C1 and C3, and every 32-bit float plan; 16-bit step C1 from
 * 268,419,049 levels on), else 0 with the size stored; nothing is stored on
 * any failure. */
QXIP_API ResultCode QXIP_CALL zebiLUT_GetSize(LutMode mode, SampleType sampleType, ChannelLayout layout,
                                              RegionSize size, const int32_t* pLevelCounts, int32_t* pSize);
/* pValues[j], pLevels[j] and pLevelCounts[j] describe channel j (entries of
 * unused channels are not read). size is only checked (both > 0): the plan
 * does not depend on it, any region can use the plan. Returns -23 for another
 * mode, -6, -8 for a null array or plan, -47 for another layout, -8 for a
 * used channel's null values or levels, -106 for a used count below 2,
 * else 0. The 16-bit step build checks and copies one channel after another
 * (-8 or -106 per channel in turn). */
QXIP_API ResultCode QXIP_CALL zebiLUT_Init_8u(LutMode mode, ChannelLayout layout, RegionSize size,
                                              const int32_t* const* pValues, const int32_t* const* pLevels,
                                              const int32_t* pLevelCounts, LutPlan* pPlan);
QXIP_API ResultCode QXIP_CALL zebiLUT_Init_16u(LutMode mode, ChannelLayout layout, RegionSize size,
                                               const int32_t* const* pValues, const int32_t* const* pLevels,
                                               const int32_t* pLevelCounts, LutPlan* pPlan);
/* In-place lookups; each accepts the plans of its own sample width and layout
 * (AC4 keeps the fourth sample; no lookup takes C4 plans or 16-bit AC4 plans).
 * Returns -8 for a null image or plan, -16 for a step of 0 or less, -6 for a
 * width or height of 0 or less, -5 for a plan of another width or layout (or
 * one a failed build changed), else 0. */
QXIP_API ResultCode QXIP_CALL zebiLUT_8u_C1IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                              const LutPlan* pPlan);
QXIP_API ResultCode QXIP_CALL zebiLUT_8u_C3IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                              const LutPlan* pPlan);
QXIP_API ResultCode QXIP_CALL zebiLUT_8u_AC4IR(uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                               const LutPlan* pPlan);
QXIP_API ResultCode QXIP_CALL zebiLUT_16u_C1IR(uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                               const LutPlan* pPlan);
QXIP_API ResultCode QXIP_CALL zebiLUT_16u_C3IR(uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                               const LutPlan* pPlan);
/* @lut-end */

/* ------------------------------------------------------------------------ */
/* Affine geometry and warp plans                                           */
/* ------------------------------------------------------------------------ */
/* @warp-plan-begin */
/*
 * Affine geometry and warp plans. A matrix {c00, c01, c02; c10, c11, c12} maps
 * (x, y) to (c00*x + c01*y + c02, c10*x + c11*y + c12); angles are in degrees.
 * A plan is sized with zebiWarpAffineGetSize, built once by
 * zebiWarpAffineNearestInit at the caller's pointer itself, at any address
 * (odd ones included; no alignment is needed), and then only read by the
 * warp functions; it holds addresses inside itself: never move or copy it.
 * direction 0: the matrix maps source to destination; 1: destination to source.
 * Coordinates are those of pixel centres, x to the right and y downwards:
 * pixel (x, y) is the unit square centred on (x, y), so a W x H image covers
 * -0.5 .. W - 0.5 by -0.5 .. H - 0.5 and its centre is ((W - 1) / 2,
 * (H - 1) / 2). To turn an image about its middle, pass that point to
 * zebiGetRotateShift; (W / 2, H / 2) is half a pixel off on each axis.
 * Coverage: a destination pixel is covered when its centre lies inside or on
 * the edge of the quadrangle that the source-to-destination matrix makes of
 * the source's corner pixel centres (0, 0), (W - 1, 0), (W - 1, H - 1) and
 * (0, H - 1). The band between those centres and the source's outer edge,
 * half a source pixel wide, is not covered: the transparent border leaves
 * the destination pixels whose centres fall in it untouched.
 * Refused matrices (-56): a matrix is singular when |c00 c11 - c01 c10| is
 * at most 1e-10 of |c00 c11| (or, when |c00 c11| <= 1e-200, when
 * |c01 c10| <= 1e-10), the products as they come out rounded, or when a
 * coefficient is infinite or NaN. Every exactly singular matrix whose
 * products do not overflow is refused so (they come out equal); one whose
 * products overflow (coefficients from about 1e154) passes this test and
 * meets the fold test below. Both plan
 * functions also refuse, alike, a matrix whose inverse, mapped corners or
 * quadrangle clipped to the destination leave the range of doubles
 * (coefficients near the largest double: {1e200, 1e200, 0; -1e200, 1e200, 0}
 * on a 6 x 5 source, whose clipped outline overflows to infinity and NaN);
 * Init writes nothing for these (unless the corners also fold the image,
 * below). A matrix
 * that passes these tests folds the image when, after rounding, the mapped
 * corner pixel centres make no convex quadrangle (three of them on a line,
 * or turns of both signs), or, for the constant border, the mapped corners
 * of the source grown by half a pixel, (-0.5, -0.5) to (W - 0.5, H - 0.5),
 * make none. The turns are judged as zebiGetAffineBound judges them
 * (below), on the corners as they come out rounded. An exactly singular
 * matrix with overflowing products therefore folds with direction 1 (its
 * determinant comes out not a number, and its inverse is taken as zero as
 * below), and with direction 0 where its corners come out exact, as for
 * the rank-one matrices of small integers times one power of two described
 * there; otherwise it can pass and give a plan: {1e160, 2e160, -1e162;
 * 3e160, 6e160, 1e162} with direction 0 on a 6 x 5 source and a 30 x 20
 * destination gives 0 with the replicate and constant kinds and 30 with
 * the transparent kind and 0xF0, at every level.
 * With direction 1 a matrix whose determinant is below 2^-52 folds: its
 * inverse is taken as zero and the source collapses to a point
 * ({1e-9, 0, 0; 0, 1e-9, 0} gives -56 with direction 1, and with
 * direction 0 a plan that shrinks the source to a point).
 */
/* The rotation matrix [[cos a, sin a, xShift], [-sin a, cos a, yShift]]: a
 * positive angle turns the picture counter-clockwise as seen on the screen
 * (90 degrees sends (1, 0) to (0, -1)). Returns -11 for an infinite or NaN
 * angle, -8 for a null coeffs, else 0. zebiGetRotateShift gives the shifts
 * that keep (xCenter, yCenter) in place (-8 for a null pointer).
 * Both reduce the angle by whole turns counted in 32 bits, so 0, 90, 180 and
 * 270 degrees plus any turn count up to 2^31 - 1 reduce exactly; from
 * 2^31 turns (about 7.7e11 degrees) on the count converts to -2^31 and the
 * angle is no longer reduced: 2^31 x 360 degrees gives sin a = -1.05e-6
 * (c00 = 0.99999999999944666) instead of the identity. */
QXIP_API ResultCode QXIP_CALL zebiGetRotateTransform(double angle, double xShift, double yShift,
                                                     double coeffs[2][3]);
QXIP_API ResultCode QXIP_CALL zebiGetRotateShift(double xCenter, double yCenter, double angle, double* pxShift,
                                                 double* pyShift);
/* Box of the mapped corner pixel centres: bound[0] = {min x, min y}, bound[1] = {max x, max y}.
 * The corners are the images of (x0, y0), (x1, y0), (x1, y1) and (x0, y1),
 * in this order, with x0 = x, y0 = y, x1 = x + width - 1, y1 = y + height - 1
 * (the last two formed in 64 bits); the order decides where a NaN lands in
 * the box (below). Returns -8 for a null bound or coeffs, -6 for a negative
 * x or y or a width or height below 1 (the box is left as it was), -56 when
 * the corners make no convex quadrangle: a corner turn (the cross product of
 * the edges into and out of a corner) exactly zero, or turns of both signs;
 * the box is also written then. Else 0.
 * A width or height of 1 passes the -6 test and gives -56 at every level
 * for any matrix whose corners are finite: two pairs of corners coincide,
 * so a turn is exactly zero (the box is that of the mapped segment or point).
 * Turns whose products overflow the range of doubles (finite coefficients
 * from about 1e154 on) are evaluated again on the corners scaled by a power
 * of two, which keeps the sign of every turn of the rounded corners
 * ({1e300, 2e300, 0; 2e300, 4e300, 0} and {5e307, -5e307, 0; -5e307, 5e307,
 * 0} on (0, 0, 3, 3) give -56 at every level; turned and scaled matrices
 * take the sign of their determinant, 0).
 * Singular matrices: the turns are those of the corners as they come out
 * rounded. -56 is sure where the corners, their differences and the turn
 * products all come out exact, so that every turn is exactly zero: a
 * rank-one matrix whose entries and offsets are integers below 2^10 in
 * magnitude times one power of two from 2^-511 to 2^998, on a region whose
 * last column and row are below 2^13, gives -56 at every level. Corners
 * that round off their line can make turns of one sign, and the matrix is
 * then called convex: {0.1, 0.2, 0; 0.3, 0.6, 0} on (1, 1, 3, 3),
 * {3.7, 7.4, 0; 1.1, 2.2, 0} on (5, 7, 40, 30) and {0.68637671571828918,
 * -0.20941243965186085, 0; 2.0591301471548675, -0.62823731895558255, 0} on
 * (0, 0, 4, 6) give 0 at every level, as do many random exactly singular
 * matrices.
 * Level 4 fuses one product into each corner and each turn, so where a turn
 * lies within rounding of zero its status can differ from levels 0 to 3:
 * {1.7e300, 3.4e300, 0; 1.1e300, 2.2e300, 0} on (5, 7, 40, 30) gives -56
 * at levels 0 to 3 and 0 at level 4.
 * An infinite or NaN coefficient gives 0 at every level (the corners are then
 * infinite or NaN, and every corner turn NaN, which the convexity test
 * neither calls zero nor mixed) and a box
 * of the mapped coordinates, infinities and NaNs as they come: each extreme
 * is taken over the pairs (P0, P1) and (P2, P3), then over the two results,
 * as a < b ? a : b (a > b ? a : b for the largest), so a NaN in the second
 * place of a pair survives ({NaN, 0, 0; 0, 1, 0} on (0, 0, 10, 5) gives
 * {NaN, 0}, {NaN, 4}; {1, 0, 0; 0, 1, -inf} gives {0, -inf}, {9, -inf}).
 * Coefficients near the largest double can overflow the two products of one
 * coordinate with opposite signs: levels 0 to 3 add the two infinities to
 * NaN, level 4, which fuses one product into the sum, gives an infinity
 * ({1e308, -1e308, 0; 0, 1, 0} on (2, 2, 3, 3): both x bounds NaN at levels
 * 0 to 3, -inf at level 4, the result 0 at every level, as for any corner
 * that is not finite). */
QXIP_API ResultCode QXIP_CALL zebiGetAffineBound(RegionRect srcRoi, double bound[2][2], const double coeffs[2][3]);
/*
 * Plan size of a warp. Pass interpolation 1: the nearest plan is the only one
 * an Init builds (2 and 6 are sized too). pInitSize receives the size of an
 * initialisation buffer for linear and cubic plans of scaling matrices, which
 * no function of this library takes: 64 otherwise, and zebiWarpAffineNearestInit
 * needs none. Returns -8 for a null pointer, -225 for a bad border, -8 for a
 * null coeffs, -6 for a size below 1, -232 for a size above 33554431, -59,
 * -23, -231, -56 for a singular matrix, -6 for a source 1 wide or high (a
 * source needs 2 x 2 pixels), -56 for a matrix that folds the image (both
 * described above), -232 for a size of 2^31 - 1 or more, 30 when the warped
 * source misses the destination and the border writes only covered pixels,
 * else 0; the sizes are stored with 0 and 30.
 */
QXIP_API ResultCode QXIP_CALL zebiWarpAffineGetSize(RegionSize srcSize, RegionSize dstSize, SampleType sampleType,
                                                    const double coeffs[2][3], ResampleKind interpolation,
                                                    int32_t direction, BorderMode borderMode, int32_t* pPlanSize,
                                                    int32_t* pInitSize);
/*
 * Builds a nearest-neighbour warp plan. sampleType 1 or 5 (the warp functions
 * take those; 7, 13, 19 are accepted and stored), channels 1, 3 or 4.
 * borderMode: a kind with any of the in-memory flags, or exactly 0xF0:
 *   borderKindTransparent (7) and 0xF0 write only the destination pixels the
 *     warped source covers and leave every other pixel as the caller had it,
 *     those in the half-pixel band along the warped image's edges included
 *     (see Coverage above);
 *   borderKindReplicate (1) writes every pixel, the uncovered ones with the
 *     nearest edge pixel of the source;
 *   borderKindConstant (6) writes every pixel: those within half a source
 *     pixel outside the warped source's edge pixels with the nearest edge
 *     pixel, the rest with the constant;
 *   with all four in-memory flags set every kind writes only the covered
 *     pixels (0xF6 first fills the tile with the constant).
 * pBorderValue: channels doubles (1, 3 or 4), read only for the constant
 * kind, where it must not be null; the warp rounds each to the nearest
 * sample in the current rounding mode and saturates it. The rounding goes
 * through a 32-bit integer: a value that rounds beyond the int32 range, an
 * infinity or a NaN gives INT32_MIN and so 0 (+inf, 1e300 and 3e9 give 0 for
 * 8-bit and 16-bit samples; 2147483647 gives 255 or 65535; -3e9 gives 0).
 * smoothEdge: nonzero blends, along the slanted edges of the warped image,
 * each uncovered pixel next to the edge with the covered one by where the
 * edge crosses between their centres (softening the stair steps of nearest
 * sampling); only the transparent kind and 0xF0 take it (replicate and
 * constant give -14 for any nonzero value). 0 turns it off.
 * Returns -225 for a bad border, -8 for a null plan or coeffs, -6 for a size
 * below 1, -59, -231, -56 for a singular matrix, -8 for a null pBorderValue
 * with the constant kind, -53, -14 (smoothEdge), -6 for a source 1 wide or
 * high, -232 for a size above 33554431, -56 for a matrix that folds the
 * image (see above), 30 when the warped source misses the destination (a
 * complete plan: every warp call then returns 30 and writes nothing), else
 * 0. zebiWarpAffineGetSize (interpolation 1) refuses a folding matrix alike.
 * Level 4 forms the corners and their turns with fused multiply-adds, so it
 * can accept a quadrangle whose corner lies within rounding of a line and
 * that levels 0 to 3 call folded: {1, 0, 0; 1e200, 1, 0} with direction 0
 * on a 6 x 2 source gives -56 at levels 0 to 3 with every border, and a plan
 * at level 4 with the transparent, replicate and 0xF0 kinds (the constant
 * kind's grown quadrangle still folds there: -56).
 * The one refusal that writes: -56 for a folded matrix comes after Init has
 * set the plan's first 312 bytes to zero (its tag included, so every warp
 * call refuses that memory with -13). Both quadrangles are tested before any
 * span is written, so no refused Init, at any level and border, writes a
 * byte past those 312. Every other negative result, -56 for a singular or
 * overflowing matrix included, writes nothing.
 */
QXIP_API ResultCode QXIP_CALL zebiWarpAffineNearestInit(RegionSize srcSize, RegionSize dstSize,
                                                        SampleType sampleType, const double coeffs[2][3],
                                                        int32_t direction, int32_t channels, BorderMode borderMode,
                                                        const double* pBorderValue, int32_t smoothEdge,
                                                        uint8_t* pPlan);
/* Work-buffer size for a tile: 128 for every plan zebiWarpAffineNearestInit
 * builds. It checks no plan kind of its own: only the tags 0x4B617395 and
 * 0x4B617397 (plans this library never builds) give -13, and any other memory
 * is sized from the words where a warp plan keeps its fields. Returns -8 for a
 * null pBufferSize or plan, -13, -6 for a negative size, 1 for a zero width or
 * height (0 stored), -232, 48 with the size stored when the tile is wider or
 * higher than the plan's destination, else 0. */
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
 * pBuffer is the work buffer zebiWarpGetBufferSize sized (must not be null;
 * it is neither read nor written, so any address works).
 * Each destination pixel (x, y) maps through the plan's destination-to-source
 * matrix to a source position (X, Y), summed along each row (one addition per
 * column from the start of the row's run, one per row from the tile's first
 * covered row), and takes source pixel (trunc(X + 0.5), trunc(Y + 0.5)): a
 * position exactly at a half rounds up (2.5 takes pixel 3, -0.5 pixel 0); one
 * within rounding of a half can go either way, and the processor levels form
 * their sums in their own orders. Tiles join seamlessly: a translation plan
 * (the identity with whole shifts) gives every pixel the same whatever the
 * tiling; other plans do too, except for such near-half pixels, since each
 * tile starts its sums at its own first row and column.
 * With the replicate border, a position beyond an edge takes that edge's
 * pixel however far beyond it lies (past 2^31 pixels included). A
 * translation plan copies each covered row whole, a row of more than 2^30
 * bytes in pieces of 2^30 bytes from its start. The smooth-edge pass blends
 * only pixels of the tile and skips the edges of an outline that are not
 * finite. Every border kind reads only the source's pixels, for every plan
 * Init accepts, at every level and tiling: a covered pixel whose position,
 * as the level's sums give it, lies outside the source (the rounding of a
 * steep, tiny or nearly singular matrix, or of sums down a tall or across a
 * wide tile, can put one there) is treated as the kind treats its other
 * outside pixels: left as it was with the transparent kind and 0xF0, given
 * the pixel nearest its position inside the source with the replicate and
 * constant kinds. Pixels whose positions lie inside are not affected.
 * Returns -13 for memory without a warp plan's tag, -8 for a null pSrc,
 * pDst, pPlan or pBuffer, 1 for a zero-size tile, -13 for a plan of another
 * sample type or channel count, -6 for a negative size, -16 (16u) for an odd
 * step, -11 for an offset outside the destination, the plan's 30 (nothing
 * written), 48 when the tile reached past the destination in either
 * direction and was clipped (overhang or oversize alike), else 0.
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
/*
 * 3x3 sharpening (centre 16, neighbours -1, divided by 8 with ties to even,
 * clamped to 0..255) of an 8-bit region with border handling.
 * border: borderKindReplicate or borderKindConstant, with any of the
 * borderInMemory* flags for the sides whose neighbours are readable in
 * memory, or exactly borderInMemory. The C1 constant is value; the AC4
 * constant is value[0..2] (read only for a constant border that is not all
 * in memory), and the fourth byte of every destination pixel is kept.
 * pBuffer: at least the size zebiFilterSharpenBorderGetBufferSize reports for
 * the same region and channel count (4 for AC4), at any address (it is used
 * from pBuffer rounded up to a multiple of 32, which the size allows for).
 * Steps may be of any size (rows 2^31 bytes and more from the first work),
 * and of either sign where no border pixel is copied.
 * Returns -8 for a null pSrc, pDst or pBuffer (AC4: or a needed value), -6
 * for a width or height <= 0, -33 for a mask other than 33, -225 for a bad
 * border, -16 when border pixels must be copied and srcStep <= 0, else 0.
 */
QXIP_API ResultCode QXIP_CALL zebiFilterSharpenBorder_8u_C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                             int32_t dstStep, RegionSize roiSize, int32_t maskSize,
                                                             BorderMode border, uint8_t value, uint8_t* pBuffer);
QXIP_API ResultCode QXIP_CALL zebiFilterSharpenBorder_8u_AC4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                              int32_t dstStep, RegionSize roiSize, int32_t maskSize,
                                                              BorderMode border, const uint8_t value[3],
                                                              uint8_t* pBuffer);
/*
 * Work-buffer size of the sharpening functions: maskSize 33; sample types 1,
 * 7 or 13 (both equal); channels 1, 3 or 4. Returns -33, -8, -6, -59, -53 in
 * that order, -232 when the size exceeds 2^31 - 1 bytes, else 0.
 */
QXIP_API ResultCode QXIP_CALL zebiFilterSharpenBorderGetBufferSize(RegionSize roiSize, int32_t maskSize,
                                                                   SampleType srcType, SampleType dstType,
                                                                   int32_t channels, int32_t* pBufferSize);
/* @filter-end */

#ifdef __cplusplus
}
#endif

#endif /* QX_IMAGE_PROCESSING_H */
