// The sharpening exports, the work-buffer size, and the tiled border filter
// under them: kernel selection from the level's table of 48 row kernels, the
// in-memory path, and the border tiling that filters the strips along the
// unreadable sides from small bordered tiles in the work buffer and the
// interior straight from the source.
#include <emmintrin.h>
#if QX_LEVEL >= 1
#include <mmintrin.h>
#endif
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "address.h"
#include "filter/filter_levels.h"

QX_LEVEL_BEGIN

void endSimdRows() {
    _mm_sfence();
#if QX_LEVEL >= 1
    _mm_empty();
#endif
}

const filter::RowKernel filterRowKernelTable[filter::kRowKernelCount] = {
    laplaceRowPass8uC1,      laplaceRowPass8uC3,      laplaceRowPass8uAC4,      laplaceRowPass8uC4,
    laplace5x5RowPass8uC1,   laplace5x5RowPass8uC3,   laplace5x5RowPass8uAC4,   laplace5x5RowPass8uC4,
    laplaceRowPass16sC1,     laplaceRowPass16sC3,     laplaceRowPass16sAC4,     laplaceRowPass16sC4,
    laplace5x5RowPass16sC1,  laplace5x5RowPass16sC3,  laplace5x5RowPass16sAC4,  laplace5x5RowPass16sC4,
    laplaceRowPass32fC1,     laplaceRowPass32fC3,     laplaceRowPass32fAC4,     laplaceRowPass32fC4,
    laplace5x5RowPass32fC1,  laplace5x5RowPass32fC3,  laplace5x5RowPass32fAC4,  laplace5x5RowPass32fC4,
    sharpenRowPass8uC1,      sharpenRowPass8uC3,      sharpenRowPass8uAC4,      sharpenRowPass8uC4,
    sharpen5x5RowPass8uC1,   sharpen5x5RowPass8uC3,   sharpen5x5RowPass8uAC4,   sharpen5x5RowPass8uC4,
    sharpenRowPass16sC1,     sharpenRowPass16sC3,     sharpenRowPass16sAC4,     sharpenRowPass16sC4,
    sharpen5x5RowPass16sC1,  sharpen5x5RowPass16sC3,  sharpen5x5RowPass16sAC4,  sharpen5x5RowPass16sC4,
    sharpenRowPass32fC1,     sharpenRowPass32fC3,     sharpenRowPass32fAC4,     sharpenRowPass32fC4,
    sharpen5x5RowPass32fC1,  sharpen5x5RowPass32fC3,  sharpen5x5RowPass32fAC4,  sharpen5x5RowPass32fC4,
};

namespace {

// The copy routines' layout for a table layout index: AC4 pixels are copied
// as four-channel pixels.
inline int32_t layoutClassOf(int32_t layoutIndex) { return layoutIndex == 0 ? 0 : (layoutIndex == 1 ? 1 : 2); }

// Builds one bordered tile with the copy routine of the sample width,
// layout and border kind; the constant is read from pValue for every tile.
struct TileCopier {
    int32_t typeGroup;    // 0 8u, 1 16s, 2 32f
    int32_t layoutClass;  // 0 C1, 1 C3, 2 C4 and AC4
    bool replicate;
    const void* pValue;

    ResultCode operator()(const void* src, int32_t srcStep, int32_t srcWidth, int32_t srcHeight, void* tile,
                          int32_t tileStep, int32_t tileWidth, int32_t tileHeight, int32_t top, int32_t left) const {
        if (replicate) {
            static const filter::CopyReplicate copies[3][3] = {
                {copyReplicateBorder8uC1, copyReplicateBorder8uC3, copyReplicateBorder8uC4},
                {copyReplicateBorder16C1, copyReplicateBorder16C3, copyReplicateBorder16C4},
                {copyReplicateBorder32C1, copyReplicateBorder32C3, copyReplicateBorder32C4}};
            return copies[typeGroup][layoutClass](src, srcStep, srcWidth, srcHeight, tile, tileStep, tileWidth,
                                                  tileHeight, top, left);
        }
#define QX_ARGS src, srcStep, srcWidth, srcHeight, tile, tileStep, tileWidth, tileHeight, top, left
        switch (typeGroup * 3 + layoutClass) {
            case 0: return copyConstBorder8uC1(QX_ARGS, *static_cast<const uint8_t*>(pValue));
            case 1: return copyConstBorder8uC3(QX_ARGS, static_cast<const uint8_t*>(pValue));
            case 2: return copyConstBorder8uC4(QX_ARGS, static_cast<const uint8_t*>(pValue));
            case 3: return copyConstBorder16C1(QX_ARGS, loadAt<int16_t>(pValue, 0));
            case 4: return copyConstBorder16C3(QX_ARGS, static_cast<const int16_t*>(pValue));
            case 5: return copyConstBorder16C4(QX_ARGS, static_cast<const int16_t*>(pValue));
            case 6: return copyConstBorder32C1(QX_ARGS, loadAt<uint32_t>(pValue, 0));
            case 7: return copyConstBorder32C3(QX_ARGS, static_cast<const uint32_t*>(pValue));
            default: return copyConstBorder32C4(QX_ARGS, static_cast<const uint32_t*>(pValue));
        }
#undef QX_ARGS
    }
};

}  // namespace

ResultCode filterBorderTiled(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, int32_t width,
                             int32_t height, int32_t maskSize, int32_t border, const void* pValue, void* pBuffer,
                             int32_t sampleType, int32_t layout, int32_t filterKind) {
    const int32_t k = maskSize == filter::mask5x5 ? 5 : 3;
    const int32_t r = k / 2;
    const int32_t typeGroup = sampleType == sampleS16 ? 1 : (sampleType == sampleF32 ? 2 : 0);
    const int32_t layoutIndex = layout == layoutC3 ? 1 : (layout == layoutAC4 ? 2 : (layout == layoutC4 ? 3 : 0));
    const int32_t ch = layout == layoutC3 ? 3 : ((layout == layoutC4 || layout == layoutAC4) ? 4 : 1);
    const int32_t t = ch << typeGroup;
    const int32_t word = typeGroup == 0 ? 2 : 4;
    // Kinds other than the two the table holds never arrive from the
    // exports; they select the Laplacian-type kernels rather than read
    // past the table.
    const int32_t kind = filterKind == filter::filterSharpen ? 1 : 0;
    const filter::RowKernel kernel = filterRowKernelTable[24 * kind + 8 * typeGroup + (k == 5 ? 4 : 0) + layoutIndex];
    uint8_t* work = static_cast<uint8_t*>(pBuffer) + ((0u - reinterpret_cast<uintptr_t>(pBuffer)) & 31u);

    // In-memory path: every neighbour is readable, the kernel runs on the source.
    if ((border & 0xF0) == 0xF0) {
        kernel(pSrc, srcStep, pDst, dstStep, width, height, work);
        return resultOk;
    }
    // Every tile is copied with the caller's source step, which the copy
    // routines refuse when it is not positive. Refuse it here, before any
    // tile or destination pixel is written, with the copies' own code.
    if (srcStep <= 0) return resultBadStep;

    int32_t columnBytes;
    if (k == 3)
        columnBytes = align32(ch * word * (width + 2));
    else if (kind == filter::filterSharpen)
        columnBytes = align32(ch * word * (width + 4));
    else
        columnBytes = 12 * align32(ch * word * width);
    uint8_t* tile = work + columnBytes;

    const bool T = (border & borderInMemoryAbove) != 0, B = (border & borderInMemoryBelow) != 0;
    const bool L = (border & borderInMemoryLeft) != 0, R = (border & borderInMemoryRight) != 0;
    const TileCopier copy{typeGroup, layoutClassOf(layoutIndex), (border & 0xF) == borderKindReplicate, pValue};
    const uint8_t* src = static_cast<const uint8_t*>(pSrc);
    uint8_t* dst = static_cast<uint8_t*>(pDst);

    const int32_t wideW = width + 2 * r;  // a horizontal tile's width
    const int32_t wideStep = wideW * t;
    const ptrdiff_t wideOrigin = static_cast<ptrdiff_t>(t) * (r * wideW + r);
    const int32_t extraLeft = L ? r : 0, extraRight = R ? r : 0;

    if (width <= k || height <= k) {
        // Small region: one tile holds the region and all its margins.
        const uint8_t* s = elementAt(rowAt(src, srcStep, T ? -r : 0), -extraLeft, t);
        copy(s, srcStep, width + extraLeft + extraRight, height + (T ? r : 0) + (B ? r : 0), tile, wideStep, wideW,
             height + 2 * r, T ? 0 : r, L ? 0 : r);
        kernel(tile + wideOrigin, wideStep, pDst, dstStep, width, height, work);
        return resultOk;
    }

    const uint8_t* pS = src;
    uint8_t* pD = dst;
    int32_t wc = width, hc = height;
    if (!T) {  // top strip: r destination rows from the first 2r source rows
        copy(elementAt(pS, -extraLeft, t), srcStep, width + extraLeft + extraRight, 2 * r, tile, wideStep, wideW,
             3 * r, r, L ? 0 : r);
        kernel(tile + wideOrigin, wideStep, pD, dstStep, width, r, work);
        pS = rowAt(pS, srcStep, r);
        pD = rowAt(pD, dstStep, r);
        hc -= r;
    }
    if (!B) {  // bottom strip: the last r rows from the last 2r of what remains
        copy(elementAt(rowAt(pS, srcStep, hc - 2 * r), -extraLeft, t), srcStep, width + extraLeft + extraRight, 2 * r,
             tile, wideStep, wideW, 3 * r, 0, L ? 0 : r);
        hc -= r;
        kernel(tile + wideOrigin, wideStep, rowAt(pD, dstStep, hc), dstStep, width, r, work);
    }
    const int32_t tallStep = 3 * r * t;  // a vertical tile's step
    const ptrdiff_t tallOrigin = static_cast<ptrdiff_t>(t) * (r * 3 * r + r);
    if (!L) {  // left strip: r columns of the remaining rows
        copy(rowAt(pS, srcStep, -r), srcStep, 2 * r, hc + 2 * r, tile, tallStep, 3 * r, hc + 2 * r, 0, r);
        kernel(tile + tallOrigin, tallStep, pD, dstStep, r, hc, work);
        pS = elementAt(pS, r, t);
        pD = elementAt(pD, r, t);
        wc -= r;
    }
    if (!R) {  // right strip: the last r columns of the remaining rows
        copy(elementAt(rowAt(pS, srcStep, -r), wc - 2 * r, t), srcStep, 2 * r, hc + 2 * r, tile, tallStep, 3 * r,
             hc + 2 * r, 0, 0);
        wc -= r;
        kernel(tile + tallOrigin, tallStep, elementAt(pD, wc, t), dstStep, r, hc, work);
    }
    kernel(pS, srcStep, pD, dstStep, wc, hc, work);  // the interior, from the source
    return resultOk;
}

#if QX_LEVEL <= 2
ResultCode filterBorderBufferSize(int32_t width, int32_t height, int32_t maskSize, int32_t srcType, int32_t dstType,
                                  int32_t channels, int32_t* pBufferSize) {
    if (pBufferSize == nullptr) return resultNullPointer;
    if (width <= 0 || height <= 0) return resultBadSize;
    if (maskSize != filter::mask3x3 && maskSize != filter::mask5x5) return resultBadMaskSize;
    if (srcType != sampleU8 && srcType != sampleS16 && srcType != sampleF32) return resultBadSampleType;
    if (dstType != srcType) return resultBadSampleType;
    if (channels != 1 && channels != 3 && channels != 4) return resultBadChannelCount;
    // In 64 bits: a huge region must not wrap into a small size.
    auto align = [](int64_t x) { return (x + 31) & ~int64_t(31); };
    const int64_t k = maskSize == filter::mask5x5 ? 5 : 3;
    const int64_t w = width, h = height;
    const int64_t tilePixels =
        (k < w && k < h) ? ((w > h ? w : h) + k - 1) * (k == 3 ? 3 : 6) : (w + k - 1) * (h + k - 1);
    const int64_t elem = srcType == sampleU8 ? 1 : (srcType == sampleS16 ? 2 : 4);
    const int64_t word = srcType == sampleU8 ? 2 : 4;
    const int64_t tileBytes = align(tilePixels * elem * channels);
    const int64_t columnBytes = k == 3 ? align(channels * word * (w + 2)) : 12 * align(channels * word * w);
    const int64_t total = tileBytes + columnBytes + 32;
    if (total > INT32_MAX) return resultSizeTooLarge;
    *pBufferSize = static_cast<int32_t>(total);
    return resultOk;
}

ResultCode QXIP_CALL sharpenBorderBufferSizeEntry(RegionSize roiSize, int32_t maskSize, SampleType srcType,
                                                  SampleType dstType, int32_t channels, int32_t* pBufferSize) {
    if (maskSize != filter::mask3x3) return resultBadMaskSize;
    return filterBorderBufferSize(roiSize.width, roiSize.height, filter::mask3x3, srcType, dstType, channels,
                                  pBufferSize);
}
#endif

namespace {
// The checks shared by both filter entries, in their order, up to the border.
inline ResultCode entryChecks(const void* pSrc, const void* pDst, const void* pBuffer, RegionSize roi,
                              int32_t maskSize, int32_t border) {
    if (pSrc == nullptr || pDst == nullptr || pBuffer == nullptr) return resultNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    if (maskSize != filter::mask3x3) return resultBadMaskSize;
    if (static_cast<uint32_t>(border) > 255u) return resultBadBorder;
    const int32_t kind = border & 0xF;
    if (border != borderInMemory && kind != borderKindReplicate && kind != borderKindConstant) return resultBadBorder;
    return resultOk;
}
}  // namespace

ResultCode QXIP_CALL sharpenBorder8uC1Entry(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                            RegionSize roiSize, int32_t maskSize, int32_t border, uint8_t value,
                                            uint8_t* pBuffer) {
    const ResultCode r = entryChecks(pSrc, pDst, pBuffer, roiSize, maskSize, border);
    if (r != resultOk) return r;
    return filterBorderTiled(pSrc, srcStep, pDst, dstStep, roiSize.width, roiSize.height, maskSize, border, &value,
                             pBuffer, sampleU8, layoutC1, filter::filterSharpen);
}

ResultCode QXIP_CALL sharpenBorder8uAC4Entry(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                             RegionSize roiSize, int32_t maskSize, int32_t border,
                                             const uint8_t* pValue, uint8_t* pBuffer) {
    const ResultCode r = entryChecks(pSrc, pDst, pBuffer, roiSize, maskSize, border);
    if (r != resultOk) return r;
    uint8_t pixel[4] = {0, 0, 0, 0};
    if ((border & 0xF) == borderKindConstant && (border & 0xF0) != 0xF0) {
        if (pValue == nullptr) return resultNullPointer;
        memcpy(pixel, pValue, 3);
    }
    return filterBorderTiled(pSrc, srcStep, pDst, dstStep, roiSize.width, roiSize.height, maskSize, border, pixel,
                             pBuffer, sampleU8, layoutAC4, filter::filterSharpen);
}

const filter::FilterLevel filterLevelRoutines = {
    copyConstBorder8uC1,
    copyConstBorder8uC3,
    copyConstBorder8uC4,
    copyConstBorder16C1,
    copyConstBorder16C3,
    copyConstBorder16C4,
    copyConstBorder32C1,
    copyConstBorder32C3,
    copyConstBorder32C4,
    {{copyReplicateBorder8uC1, copyReplicateBorder8uC3, copyReplicateBorder8uC4},
     {copyReplicateBorder16C1, copyReplicateBorder16C3, copyReplicateBorder16C4},
     {copyReplicateBorder32C1, copyReplicateBorder32C3, copyReplicateBorder32C4}},
    {{replicateBorderInPlace8uC1, replicateBorderInPlace8uC3, replicateBorderInPlace8uC4},
     {replicateBorderInPlace16C1, replicateBorderInPlace16C3, replicateBorderInPlace16C4},
     {replicateBorderInPlace32C1, replicateBorderInPlace32C3, replicateBorderInPlace32C4}},
    filterBorderTiled,
    filterRowKernelTable,
    endSimdRows,
};

QX_LEVEL_END
