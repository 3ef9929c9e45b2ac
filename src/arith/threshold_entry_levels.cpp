// Threshold exports of one level: the in-place entries, the three-channel
// wrapper and driver with their non-temporal decision, and at level 4 the
// one-channel generic kernels with 256-bit vectors.
#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#if QX_LEVEL == 4
#include <immintrin.h>
#endif

#include "arith/threshold_kernels.h"
#include "core.h"
#include "arith/threshold_mean_access.h"
#include "level.h"

// Limits unsigned samples to a threshold: the greater side lowers larger samples to it, the less
// side raises smaller ones to it. The in-place entries pass one buffer as both source and
// destination. Three-channel calls go through the wrapper to the driver, which checks arguments,
// decides on streaming and calls the level's kernel set. One-channel calls use that kernel set up
// to level 3; at level 4 they reach templates that split each row into head, blocks and tail.
// Nothing here keeps state between calls.
QX_LEVEL_BEGIN

namespace {

// Multiplies as unsigned because signed overflow is undefined in C++; the product wraps modulo
// 2^32 instead.
inline int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Streaming pays only for regions above 256 KiB that also exceed half the
// largest cache, and only with separate buffers.
int32_t streamThreeChannel(const void* src, const void* dst, int32_t width, int32_t height) {
    // Six bytes a pixel: three 16-bit samples. For example, 300 x 200 gives 360000, above 0x40000
    // (262144), so the cache is queried; with a 1 MiB cache, half is 524288 and the result is
    // still 0.
    const int32_t size = wrapMul(6, wrapMul(width, height));
    if (size <= 0x40000) return 0;
    int32_t cache = 0;
    if (queryLargestCacheSize(&cache) != resultOk) return 0;
    return size > (cache >> 1) && src != dst ? 1 : 0;
}

#if QX_LEVEL == 4

// min(x, t) or max(x, t) on one 32-byte vector.
template <class T, bool Greater>
inline __m256i clamp256(__m256i x, __m256i t) {
    // The comparisons must be unsigned: a signed minimum would take samples with the top bit set
    // for negative ones.
    if (sizeof(T) == 2) return Greater ? _mm256_min_epu16(x, t) : _mm256_max_epu16(x, t);
    return Greater ? _mm256_min_epu8(x, t) : _mm256_max_epu8(x, t);
}

template <class T, bool Greater>
inline T clamp1(T x, T t) {
    return Greater ? (x < t ? x : t) : (x > t ? x : t);
}

// n samples at a head or tail: a full vector when more than 32 bytes are
// left, a masked vector over the remaining whole 4-byte units (lanes beyond
// them are neither read nor written), then single samples.
template <class T, bool Greater>
inline void clampPart(const T*& s, T*& d, uint32_t n, __m256i tv, T t) {
    // Callers pass at most 64 bytes, so after the optional full vector no more than 32 remain and
    // dwords cannot exceed 8. With 63 8-bit samples, one vector takes 32, seven dwords take 28 and
    // the loop takes 3. Fewer than 8 samples go straight to the loop.
    constexpr uint32_t perVector = 32 / sizeof(T);
    if (n >= 8) {
        if (n * sizeof(T) > 32) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), clamp256<T, Greater>(x, tv));
            s += perVector;
            d += perVector;
            n -= perVector;
        }
        const uint32_t dwords = static_cast<uint32_t>(n * sizeof(T) / 4);
        if (dwords != 0) {
            const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
            // Lane i is selected when i < dwords: for 3, lanes 0 to 2 are all ones and the store
            // leaves the other five untouched. This keeps bytes past the row's end unchanged.
            const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int32_t>(dwords)), lanes);
            const __m256i x = loadLeadingDwords(s, dwords);
            _mm256_maskstore_epi32(reinterpret_cast<int*>(d), mask, clamp256<T, Greater>(x, tv));
            const uint32_t k = dwords * 4 / sizeof(T);
            s += k;
            d += k;
            n -= k;
        }
    }
    // At most 3 bytes are left after the masked step, or up to 7 samples when the vector path was
    // skipped. The memcpy store also suits a 16-bit destination at an odd address.
    for (; n != 0; --n, ++s, ++d) {
        const T y = clamp1<T, Greater>(sampleAt(s), t);
        memcpy(d, &y, sizeof y);
    }
}

// Both loads of a block come before its stores, and each part reads its samples before writing
// them, so s may equal d.
template <class T, bool Greater>
void clampRun(const T* s, T* d, uint32_t n, T t) {
    const __m256i tv = sizeof(T) == 2 ? _mm256_set1_epi16(static_cast<int16_t>(t))
                                      : _mm256_set1_epi8(static_cast<int8_t>(t));
    const uint32_t a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d) & 31);
    // Samples up to the next 32-byte boundary of the destination. A 16-bit destination 6 bytes
    // past one gives a / 2 = 3 and a head of 13 samples, 26 bytes; an 8-bit one 5 bytes past needs
    // 27.
    uint32_t head = sizeof(T) == 2 ? (a / 2 == 0 ? 0 : 16 - a / 2) : (a == 0 ? 0 : 32 - a);
    if (head > n) head = n;
    clampPart<T, Greater>(s, d, head, tv, t);
    // clampPart moves s and d through references but takes its count by value, so the head has to
    // be subtracted here.
    n -= head;
    constexpr uint32_t perBlock = 64 / sizeof(T);
    // Tested after the head, since whole 16-bit samples can't bring an odd address to a boundary;
    // an aligned store there would fault.
    const bool aligned = (reinterpret_cast<uintptr_t>(d) & 31) == 0;
    for (; n >= perBlock; n -= perBlock, s += perBlock, d += perBlock) {
        const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + perBlock / 2));
        const __m256i y0 = clamp256<T, Greater>(x0, tv), y1 = clamp256<T, Greater>(x1, tv);
        if (aligned) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(d), y0);
            _mm256_store_si256(reinterpret_cast<__m256i*>(d + perBlock / 2), y1);
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), y0);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + perBlock / 2), y1);
        }
    }
    clampPart<T, Greater>(s, d, n, tv, t);
}

// Rows advance by the byte steps as given, odd steps of 16-bit images
// included. Rows that lie back to back are one run.
template <class T>
ResultCode genericOneChannel(const T* pSrc, int32_t srcStep, T* pDst, int32_t dstStep, int32_t width,
                             int32_t height, T t, int32_t side) {
    if (pSrc == nullptr || pDst == nullptr) return resultNullPointer;
    if (width <= 0 || height <= 0) return resultBadSize;
    if (srcStep <= 0 || dstStep <= 0) return resultBadStep;
    if (side != thresholdSideGreater && side != thresholdSideLess) return resultUnsupportedMode;
    const int64_t rowBytes = static_cast<int64_t>(width) * static_cast<int64_t>(sizeof(T));
    const int64_t all = static_cast<int64_t>(width) * height;
    // Both steps must equal the row size, so no padding is overwritten. A 100 x 50 16-bit image
    // with steps of 200 becomes one run of 5000 samples, with one head and tail instead of 50. The
    // limit keeps the joined count within 32 bits.
    const bool contiguous = rowBytes == srcStep && rowBytes == dstStep && all < 0x7FFFFFFF;
    const int32_t rows = contiguous ? 1 : height;
    const uint32_t n = contiguous ? static_cast<uint32_t>(all) : static_cast<uint32_t>(width);
    for (int32_t r = 0; r < rows; ++r) {
        const T* s = rowAt(pSrc, srcStep, r);
        T* d = rowAt(pDst, dstStep, r);
        // The side is tested once a row and becomes a template argument, keeping the choice out of
        // the sample loops.
        if (side == thresholdSideGreater)
            clampRun<T, true>(s, d, n, t);
        else
            clampRun<T, false>(s, d, n, t);
    }
    return resultOk;
}

#endif

}  // namespace

#if QX_LEVEL == 4
ResultCode threshold16uC1Generic(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep,
                                 int32_t width, int32_t height, uint16_t threshold, int32_t side) {
    return genericOneChannel<uint16_t>(pSrc, srcStep, pDst, dstStep, width, height, threshold, side);
}
ResultCode threshold8uC1Generic(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, int32_t width,
                                int32_t height, uint8_t threshold, int32_t side) {
    return genericOneChannel<uint8_t>(pSrc, srcStep, pDst, dstStep, width, height, threshold, side);
}
#endif

ResultCode threshold16uC3Driver(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep,
                                int32_t width, int32_t height, const uint16_t* thresholds, int32_t side) {
    if (pSrc == nullptr || pDst == nullptr) return resultNullPointer;
    if (width <= 0 || height <= 0) return resultBadSize;
    if (srcStep <= 0 || dstStep <= 0) return resultBadStep;
    // Tested after sizes and steps, so a null threshold array together with a zero width reports
    // resultBadSize.
    if (thresholds == nullptr) return resultNullPointer;
    if (side != thresholdSideGreater && side != thresholdSideLess) return resultUnsupportedMode;
    const int32_t stream = streamThreeChannel(pSrc, pDst, width, height);
    thresholdKernels16u().minMaxC3(pSrc, srcStep, pDst, dstStep, width, height, thresholds,
                                   side == thresholdSideGreater ? 1 : 0, stream);
    return resultOk;
}

ResultCode thresholdGT16uC3Wrapper(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep,
                                   int32_t width, int32_t height, const uint16_t* thresholds) {
    return threshold16uC3Driver(pSrc, srcStep, pDst, dstStep, width, height, thresholds, thresholdSideGreater);
}

// Source and destination are the same pointer, so the driver's streaming decision is 0 whatever
// the region's size.
ResultCode QXIP_CALL thresholdGT16uC3InPlaceEntry(uint16_t* pSrcDst, int32_t step, RegionSize roi,
                                                  const uint16_t threshold[3]) {
    return thresholdGT16uC3Wrapper(pSrcDst, step, pSrcDst, step, roi.width, roi.height, threshold);
}

ResultCode QXIP_CALL thresholdGT16uC1InPlaceEntry(uint16_t* pSrcDst, int32_t step, RegionSize roi,
                                                  uint16_t threshold) {
#if QX_LEVEL == 4
    return threshold16uC1Generic(pSrcDst, step, pSrcDst, step, roi.width, roi.height, threshold,
                                 thresholdSideGreater);
#else
    // These checks run in the same order as the level 4 template's, so a bad call gets the same
    // result code at each level.
    if (pSrcDst == nullptr) return resultNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    if (step <= 0) return resultBadStep;
    thresholdKernels16u().minMaxC1(pSrcDst, step, pSrcDst, step, roi.width, roi.height, threshold, 1, 0);
    return resultOk;
#endif
}

ResultCode QXIP_CALL thresholdGT8uC1InPlaceEntry(uint8_t* pSrcDst, int32_t step, RegionSize roi,
                                                 uint8_t threshold) {
#if QX_LEVEL == 4
    return threshold8uC1Generic(pSrcDst, step, pSrcDst, step, roi.width, roi.height, threshold,
                                thresholdSideGreater);
#else
    if (pSrcDst == nullptr) return resultNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    if (step <= 0) return resultBadStep;
    thresholdKernelsNarrow()->u8.minMaxC1(pSrcDst, step, pSrcDst, step, roi.width, roi.height, threshold, 1);
    return resultOk;
#endif
}

QX_LEVEL_END
