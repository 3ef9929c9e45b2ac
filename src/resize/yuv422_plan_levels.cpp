// Plans of the 4:2:2 resize: plan and work-buffer sizes and the nearest and
// linear plan builders. The nearest builder computes its tables several
// positions per vector (two doubles at levels 0 and 2, four at levels 3 and
// 4, scalar pairs at level 1); the linear builder is scalar. Level 4 forms
// every position with one fused multiply-subtract, so an index can differ
// from the other levels where a position lies within a rounding step of an
// integer.
#include <emmintrin.h>
#include <stdint.h>

#if QX_LEVEL >= 3
#include <immintrin.h>
#endif

#include "core.h"
#include "level.h"
#include "yuv422_levels.h"
#include "yuv422_plan.h"

QX_LEVEL_BEGIN

namespace {

// Sizes of 0x7FFFFFBF bytes or more are refused: with the 64 bytes of slack
// they would not fit a signed 32-bit size.
constexpr int64_t sizeLimit = 0x7FFFFFBF;
constexpr int64_t slack = 64;

int64_t align32(int64_t n) { return (n + 31) & ~int64_t(31); }

uint32_t gcd32(uint32_t a, uint32_t b) {
    while (b != 0) {
        const uint32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

bool anyZero(RegionSize a, RegionSize b) { return a.width == 0 || a.height == 0 || b.width == 0 || b.height == 0; }

// Pairs need two pixels per row; rows need one.
bool badLengths(RegionSize a, RegionSize b) { return a.width <= 1 || a.height <= 0 || b.width <= 1 || b.height <= 0; }

ResultCode oddWidthWarning(RegionSize src, RegionSize dst) {
    return ((src.width | dst.width) & 1) != 0 ? resultTileClipped : resultOk;
}

// ---- nearest tables ---------------------------------------------------------------

constexpr double nearestBias = 1e-10;

// The source index under destination position i; a centre exactly on a
// boundary goes to the lower pixel. Positions are positive, so truncation is
// the floor.
inline int32_t nearestIndex(int32_t i, double ratio) {
    return static_cast<int32_t>(yuv422MulSub(static_cast<double>(i) + 0.5, ratio, nearestBias));
}

// out[i] = nearest index of position i, shifted left by `shift`, for
// i = 0 .. count - 1.
void nearestTable(int32_t* out, int32_t count, double ratio, int shift) {
    int32_t i = 0;
#if QX_LEVEL == 1
    for (; i + 2 <= count; i += 2) {
        const int32_t a = nearestIndex(i, ratio), b = nearestIndex(i + 1, ratio);
        out[i] = a << shift;
        out[i + 1] = b << shift;
    }
#else
    // Up to the first 16-byte boundary of the table, then aligned stores.
    for (; i < count && (reinterpret_cast<uintptr_t>(out + i) & 15u) != 0; ++i)
        out[i] = nearestIndex(i, ratio) << shift;
    const __m128i shiftCount = _mm_cvtsi32_si128(shift);
#if QX_LEVEL >= 3
    // Four doubles per operation, eight entries per step.
    const __m256d r = _mm256_set1_pd(ratio);
    const __m256d bias = _mm256_set1_pd(nearestBias);
    const __m256d four = _mm256_set1_pd(4.0);
    __m256d c = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(i)), _mm256_setr_pd(0.5, 1.5, 2.5, 3.5));
    for (; i + 8 <= count; i += 8) {
        const __m256d c1 = _mm256_add_pd(c, four);
#if QX_LEVEL == 4
        const __m128i a = _mm256_cvttpd_epi32(_mm256_fmsub_pd(c, r, bias));
        const __m128i b = _mm256_cvttpd_epi32(_mm256_fmsub_pd(c1, r, bias));
#else
        const __m128i a = _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_mul_pd(c, r), bias));
        const __m128i b = _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_mul_pd(c1, r), bias));
#endif
        _mm_store_si128(reinterpret_cast<__m128i*>(out + i), _mm_sll_epi32(a, shiftCount));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_sll_epi32(b, shiftCount));
        c = _mm256_add_pd(c1, four);
    }
#else
    // Two doubles per operation, eight entries per step.
    const __m128d r = _mm_set1_pd(ratio);
    const __m128d bias = _mm_set1_pd(nearestBias);
    const __m128d two = _mm_set1_pd(2.0);
    __m128d c = _mm_add_pd(_mm_set1_pd(static_cast<double>(i)), _mm_setr_pd(0.5, 1.5));
    for (; i + 8 <= count; i += 8) {
        __m128i q[4];
        for (int k = 0; k < 4; ++k) {
            q[k] = _mm_cvttpd_epi32(_mm_sub_pd(_mm_mul_pd(c, r), bias));
            c = _mm_add_pd(c, two);
        }
        const __m128i lo = _mm_unpacklo_epi64(q[0], q[1]);
        const __m128i hi = _mm_unpacklo_epi64(q[2], q[3]);
        _mm_store_si128(reinterpret_cast<__m128i*>(out + i), _mm_sll_epi32(lo, shiftCount));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_sll_epi32(hi, shiftCount));
    }
#endif
#endif
    for (; i < count; ++i) out[i] = nearestIndex(i, ratio) << shift;
}

// ---- header -----------------------------------------------------------------------

// Writes the size words of both axes and the table pointers every plan has;
// returns the first byte after the three integer tables.
uint8_t* writeAxes(Yuv422ResizePlan* p, RegionSize src, RegionSize dst) {
    const uint32_t gy = gcd32(static_cast<uint32_t>(src.height), static_cast<uint32_t>(dst.height));
    p->srcHeight = src.height;
    p->dstHeight = dst.height;
    p->srcHeightReduced = static_cast<uint32_t>(src.height) / gy;
    p->dstHeightReduced = static_cast<uint32_t>(dst.height) / gy;
    const uint32_t gx = gcd32(static_cast<uint32_t>(src.width), static_cast<uint32_t>(dst.width));
    p->srcWidth = src.width;
    p->dstWidth = dst.width;
    p->srcWidthReduced = static_cast<uint32_t>(src.width) / gx;
    p->dstWidthReduced = static_cast<uint32_t>(dst.width) / gx;
    int32_t* tables = reinterpret_cast<int32_t*>(p + 1);
    p->rowIndex = tables;
    p->lumaOffset = p->rowIndex + dst.height;
    p->chromaOffset = p->lumaOffset + dst.width;
    return reinterpret_cast<uint8_t*>(p->chromaOffset + dst.width / 2);
}

void setConstants(Yuv422ResizePlan* p, int32_t a, int32_t b, int32_t c, int32_t d) {
    p->constants[2] = a;
    p->constants[3] = b;
    p->constants[4] = c;
    p->constants[5] = d;
}

}  // namespace

// ---- sizes ------------------------------------------------------------------------

ResultCode QXIP_CALL zebiResizeYUV422GetSize(RegionSize srcSize, RegionSize dstSize, ResampleKind kind,
                                             int32_t antialiasing, int32_t* pPlanSize, int32_t* pInitSize) {
    if (pPlanSize == nullptr || pInitSize == nullptr) return resultNullPointer;
    if (anyZero(srcSize, dstSize)) return resultNothingToDo;
    if (badLengths(srcSize, dstSize)) return resultBadSize;
    if (kind != 0 && kind != resampleNearest && kind != resampleLinear && kind != 6 && kind != 8 && kind != 16)
        return resultBadInterpolation;
    if (kind != resampleNearest && kind != resampleLinear) return resultUnsupportedMode;
    if (kind == resampleLinear) {
        if (antialiasing != 0) return resultUnsupportedMode;
        if (srcSize.width < 4 || srcSize.height < 2) return resultBadSize;
    }
    const int64_t aw = align32(dstSize.width);
    const int64_t words = aw + align32(dstSize.height) + aw / 2;
    const int64_t size = (kind == resampleLinear ? 8 : 4) * words + yuv422PlanHeaderReserve;
    if (size >= sizeLimit) return resultSizeTooLarge;
    *pPlanSize = static_cast<int32_t>(size + slack);
    *pInitSize = 64;
    if (oddWidthWarning(srcSize, dstSize) != resultOk) return resultTileClipped;
    return antialiasing != 0 ? resultAntialiasingIgnored : resultOk;
}

ResultCode QXIP_CALL zebiResizeYUV422GetBufSize(const uint8_t* pPlan, RegionSize tileSize, int32_t* pBufferSize) {
    if (pPlan == nullptr || pBufferSize == nullptr) return resultNullPointer;
    if (tileSize.width == 0 || tileSize.height == 0) return resultNothingToDo;
    const Yuv422ResizePlan* p = yuv422PlanAt(pPlan);
    if (p->tag != yuv422ResizePlanTag) return resultBadPlan;
    if (tileSize.width <= 1 || tileSize.height <= 0) return resultBadSize;
    if (p->kind == 0 || p->kind == 6 || p->kind == 8 || p->kind == 16) return resultUnsupportedMode;
    // The tile clipped to the plan's destination first, as the resize clips
    // it: an oversize tile needs no more than the whole destination.
    const int64_t w = tileSize.width < p->dstWidth ? tileSize.width : p->dstWidth;
    const int64_t h = tileSize.height < p->dstHeight ? tileSize.height : p->dstHeight;
    // The row, luma and chroma lists ...
    int64_t size = 4 * (align32(w) + align32(h) + align32(w / 2));
    // ... and the six float rows of the linear resize, each 32-byte aligned.
    if (p->kind == resampleLinear) size += 4 * align32(2 * w + 32) + 8 * align32(2 * (w / 2) + 32);
    if (size >= sizeLimit) return resultSizeTooLarge;
    *pBufferSize = static_cast<int32_t>(size + slack);
    return ((tileSize.width & 1) != 0 || tileSize.width > p->dstWidth || tileSize.height > p->dstHeight)
               ? resultTileClipped
               : resultOk;
}

// ---- builders ---------------------------------------------------------------------

ResultCode QXIP_CALL zebiResizeYUV422NearestInit(RegionSize srcSize, RegionSize dstSize, uint8_t* pPlan) {
    if (pPlan == nullptr) return resultNullPointer;
    if (anyZero(srcSize, dstSize)) return resultNothingToDo;
    if (badLengths(srcSize, dstSize)) return resultBadSize;
    Yuv422ResizePlan* p = yuv422PlanAt(pPlan);
    p->tag = yuv422ResizePlanTag;
    p->kind = resampleNearest;
    p->constants[0] = 0;
    p->constants[1] = 0;
    writeAxes(p, srcSize, dstSize);
    const double ratioY = static_cast<double>(srcSize.height) / static_cast<double>(dstSize.height);
    const double ratioX = static_cast<double>(srcSize.width) / static_cast<double>(dstSize.width);
    nearestTable(p->rowIndex, dstSize.height, ratioY, 0);
    nearestTable(p->lumaOffset, dstSize.width, ratioX, 1);
    // Pair j takes the position of column j: in pair units its centre
    // (j + 0.5) maps to (j + 0.5) * ratio.
    nearestTable(p->chromaOffset, dstSize.width / 2, ratioX, 2);
    setConstants(p, 0, 0, 0, 0);
    return oddWidthWarning(srcSize, dstSize);
}

ResultCode QXIP_CALL zebiResizeYUV422LinearInit(RegionSize srcSize, RegionSize dstSize, uint8_t* pPlan) {
    if (pPlan == nullptr) return resultNullPointer;
    if (anyZero(srcSize, dstSize)) return resultNothingToDo;
    if (badLengths(srcSize, dstSize) || srcSize.width < 4 || srcSize.height < 2) return resultBadSize;
    Yuv422ResizePlan* p = yuv422PlanAt(pPlan);
    p->tag = yuv422ResizePlanTag;
    p->kind = resampleLinear;
    p->constants[0] = 1;
    p->constants[1] = 0;
    float* fractions = reinterpret_cast<float*>(writeAxes(p, srcSize, dstSize));
    p->rowFraction = fractions;
    p->lumaFraction = p->rowFraction + dstSize.height;
    p->chromaFraction = p->lumaFraction + dstSize.width;
    p->rowLowCount = p->rowHighCount = 0;
    p->columnLowCount = p->columnHighCount = 0;

    // The centre of destination position i in source coordinates.
    struct Position {
        int32_t index;
        float fraction;
        double at;
    };
    auto position = [](int32_t i, double ratio) {
        const double x = yuv422MulSub(static_cast<double>(i) + 0.5, ratio, 0.5);
        const double k = floor64(x);
        return Position{static_cast<int32_t>(k), static_cast<float>(x - k), x};
    };

    const double ratioY = static_cast<double>(srcSize.height) / static_cast<double>(dstSize.height);
    const double lastRow = static_cast<double>(srcSize.height - 1);
    for (int32_t i = 0; i < dstSize.height; ++i) {
        const Position q = position(i, ratioY);
        p->rowIndex[i] = q.index;
        p->rowFraction[i] = q.fraction;
        if (q.at < 0.0) ++p->rowLowCount;
        if (q.at >= lastRow) ++p->rowHighCount;
    }
    // Pair j shares the position of column j. No column of the first half
    // reaches the last source column and none of the second half lies
    // below 0, so each half counts one border.
    const double ratioX = static_cast<double>(srcSize.width) / static_cast<double>(dstSize.width);
    const double lastColumn = static_cast<double>(srcSize.width - 1);
    const int32_t half = dstSize.width / 2;
    for (int32_t j = 0; j < half; ++j) {
        const Position q = position(j, ratioX);
        p->lumaOffset[j] = 2 * q.index;
        p->lumaFraction[j] = q.fraction;
        p->chromaOffset[j] = 4 * q.index;
        p->chromaFraction[j] = q.fraction;
        if (q.at < 0.0) ++p->columnLowCount;
    }
    for (int32_t j = half; j < dstSize.width; ++j) {
        const Position q = position(j, ratioX);
        p->lumaOffset[j] = 2 * q.index;
        p->lumaFraction[j] = q.fraction;
        if (q.at >= lastColumn) ++p->columnHighCount;
    }
    setConstants(p, 2, 1, 2, 1);
    return oddWidthWarning(srcSize, dstSize);
}

QX_LEVEL_END
