// Mean of a one-channel region at one level: the entries, the sum drivers
// and the 8-bit and 16-bit sum kernels beneath them. The sum is exact (and
// arrives as an exact double below 2^53); the mean is one division by the
// 64-bit pixel count.
#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#if QX_LEVEL == 4
#include <immintrin.h>
#endif

#include "arith/mean_kernels.h"
#include "arith/threshold_mean_access.h"
#include "level.h"

QX_LEVEL_BEGIN

namespace {

inline uint64_t lanes64(__m128i v) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_cvtsi128_si32(v))) |
           (static_cast<uint64_t>(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 4)))) << 32);
}

#if QX_LEVEL == 4
inline uint32_t bytesSum(const uint8_t* p, uint32_t n) {
    uint32_t s = 0;
    for (uint32_t i = 0; i < n; ++i) s += p[i];
    return s;
}
#endif

}  // namespace

#if QX_LEVEL <= 3

// Rows: a head of single bytes up to a 16-byte boundary (only when the row
// reaches past it), aligned 16-byte blocks summed by SAD into two 64-bit
// lanes (two blocks a pass), and a tail of single bytes.
void sum8uRegion(const uint8_t* pSrc, int32_t step, int32_t width, int32_t height, double* pSum) {
    uint64_t scalar = 0;
    __m128i lanes = _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* p = rowAt(pSrc, step, r);
        uint32_t n = static_cast<uint32_t>(width);
        const uint32_t mis = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) & 15);
        if (mis != 0 && n > 16 - mis) {
            const uint32_t h = 16 - mis;
            uint32_t s = 0;
            for (uint32_t i = 0; i < h; ++i) s += p[i];
            scalar += s;
            p += h;
            n -= h;
        }
        // Two blocks a pass into two accumulators, so that the adds of
        // consecutive blocks do not wait on one chain.
        __m128i odd = _mm_setzero_si128();
        for (; n >= 32; n -= 32, p += 32) {
            const __m128i* q = reinterpret_cast<const __m128i*>(p);
            lanes = _mm_add_epi64(lanes, _mm_sad_epu8(_mm_load_si128(q), zero));
            odd = _mm_add_epi64(odd, _mm_sad_epu8(_mm_load_si128(q + 1), zero));
        }
        if (n >= 16) {
            lanes = _mm_add_epi64(lanes, _mm_sad_epu8(_mm_load_si128(reinterpret_cast<const __m128i*>(p)), zero));
            n -= 16;
            p += 16;
        }
        lanes = _mm_add_epi64(lanes, odd);
        uint32_t s = 0;
        while (n != 0) s += p[--n];
        scalar += s;
    }
    const uint64_t total = scalar + lanes64(lanes) + lanes64(_mm_srli_si128(lanes, 8));
    *pSum = static_cast<double>(total);
}

// Samples below 23 directly; longer runs in 16-sample blocks of 32-bit
// lanes (after single samples up to a 16-byte boundary when the pointer is
// even, unaligned when it is odd), then a group of 8 and single samples.
void sum16uChunk(const uint16_t* p, int32_t count, uint32_t* pSum) {
    uint32_t n = static_cast<uint32_t>(count);
    uint32_t s = 0;
    if (n < 23) {
        for (uint32_t i = 0; i < n; ++i) s += sampleAt(p + i);
        *pSum = s;
        return;
    }
    const bool odd = (reinterpret_cast<uintptr_t>(p) & 1) != 0;
    if (!odd)
        while ((reinterpret_cast<uintptr_t>(p) & 15) != 0) {
            s += *p++;
            --n;
        }
    // Samples biased by -2^15 and added in pairs by the signed multiply-add:
    // each 32-bit lane then falls 2^16 short per vector, which is added back
    // at the end (the sums are modulo 2^32 and the chunk's sum is below 2^31).
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000)), ones = _mm_set1_epi16(1);
    auto pairs = [&](__m128i v) { return _mm_madd_epi16(_mm_xor_si128(v, bias), ones); };
    uint32_t vectors = n / 16 * 2 + (n % 16 >= 8 ? 1 : 0);
    __m128i acc = _mm_setzero_si128(), acc1 = acc;
    // Each half of a block into its own accumulator, so that the adds of
    // consecutive blocks do not wait on one chain; one loop per kind of load.
    auto blocks = [&](auto load) {
        for (; n >= 16; n -= 16, p += 16) {
            acc = _mm_add_epi32(acc, pairs(load(p)));
            acc1 = _mm_add_epi32(acc1, pairs(load(p + 8)));
        }
    };
    if (odd)
        blocks([](const uint16_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); });
    else
        blocks([](const uint16_t* q) { return _mm_load_si128(reinterpret_cast<const __m128i*>(q)); });
    acc = _mm_add_epi32(acc, acc1);
    if (n >= 8) {
        acc = _mm_add_epi32(acc, pairs(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
        p += 8;
        n -= 8;
    }
    s += vectors << 18;
    for (; n != 0; --n) s += sampleAt(p++);
    acc = _mm_add_epi32(acc, _mm_srli_si128(acc, 8));
    acc = _mm_add_epi32(acc, _mm_srli_si128(acc, 4));
    *pSum = s + static_cast<uint32_t>(_mm_cvtsi128_si32(acc));
}

#else

// One run when the height is 1 or the rows lie back to back in a small
// region, else one run per row. A run is a head up to a 32-byte boundary,
// aligned 32-byte blocks summed by SAD into four 64-bit lanes, and a tail;
// head and tail sums go into the lanes before the next run.
void sum8uRegion(const uint8_t* pSrc, int32_t step, int32_t width, int32_t height, double* pSum) {
    const bool oneRun = height == 1 || (step == width && (width | height) <= 32768);
    const int32_t runs = oneRun ? 1 : height;
    const uint32_t length = oneRun ? static_cast<uint32_t>(width) * static_cast<uint32_t>(height)
                                   : static_cast<uint32_t>(width);
    __m256i lanes = _mm256_setzero_si256();
    const __m256i zero = _mm256_setzero_si256();
    for (int32_t r = 0; r < runs; ++r) {
        const uint8_t* p = rowAt(pSrc, step, r);
        uint32_t n = length;
        const uint32_t mis = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) & 31);
        uint32_t edge = 0;
        if (mis != 0) {
            const uint32_t h = n < 32 - mis ? n : 32 - mis;
            edge = bytesSum(p, h);
            p += h;
            n -= h;
        }
        for (; n >= 32; n -= 32, p += 32)
            lanes = _mm256_add_epi64(
                lanes, _mm256_sad_epu8(_mm256_load_si256(reinterpret_cast<const __m256i*>(p)), zero));
        const uint32_t tail = bytesSum(p, n);
        lanes = _mm256_add_epi64(lanes, _mm256_set_epi64x(0, 0, 0, static_cast<int64_t>(edge)));
        lanes = _mm256_add_epi64(lanes, _mm256_set_epi64x(0, 0, 0, static_cast<int64_t>(tail)));
    }
    const __m128i two = _mm_add_epi64(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
    const uint64_t total = lanes64(two) + lanes64(_mm_srli_si128(two, 8));
    // Two exact conversions and one rounding addition.
    *pSum = static_cast<double>(static_cast<int64_t>(total >> 31)) * 2147483648.0 +
            static_cast<double>(static_cast<int32_t>(total & 0x7FFFFFFFu));
}

// Tiles of e rows by f samples (at most 32768 samples, so each tile's
// 32-bit sum is exact), band by band and left to right; each tile sum is
// added into a double. Rows advance by the step as given.
void sum16uRegion(const uint16_t* pSrc, int32_t step, int32_t width, int32_t height, double* pSum) {
    const int32_t byWidth = 32768 / width;
    const int32_t e = height < (byWidth > 1 ? byWidth : 1) ? height : (byWidth > 1 ? byWidth : 1);
    const int32_t byRows = 32768 / e;
    const int32_t f = width < (byRows > 1 ? byRows : 1) ? width : (byRows > 1 ? byRows : 1);
    double total = 0.0;
    for (int32_t band = 0; band < height; band += e) {
        const int32_t rows = height - band < e ? height - band : e;
        for (int32_t col = 0; col < width; col += f) {
            const uint32_t cols = static_cast<uint32_t>(width - col < f ? width - col : f);
            __m256i acc = _mm256_setzero_si256();
            uint32_t single = 0;
            for (int32_t r = 0; r < rows; ++r) {
                const uint16_t* p = elementAt(rowAt(pSrc, step, band + r), col);
                uint32_t n = cols;
                for (; n >= 32; n -= 32, p += 32) {
                    const __m128i* q = reinterpret_cast<const __m128i*>(p);
                    acc = _mm256_add_epi32(acc, _mm256_cvtepu16_epi32(_mm_loadu_si128(q)));
                    acc = _mm256_add_epi32(acc, _mm256_cvtepu16_epi32(_mm_loadu_si128(q + 1)));
                    acc = _mm256_add_epi32(acc, _mm256_cvtepu16_epi32(_mm_loadu_si128(q + 2)));
                    acc = _mm256_add_epi32(acc, _mm256_cvtepu16_epi32(_mm_loadu_si128(q + 3)));
                }
                if (n >= 16) {
                    const __m128i* q = reinterpret_cast<const __m128i*>(p);
                    acc = _mm256_add_epi32(acc, _mm256_cvtepu16_epi32(_mm_loadu_si128(q)));
                    acc = _mm256_add_epi32(acc, _mm256_cvtepu16_epi32(_mm_loadu_si128(q + 1)));
                    p += 16;
                    n -= 16;
                }
                const uint32_t pairs = n / 2;
                if (pairs != 0) {
                    // Whole pairs only; lanes past the row are not read.
                    const __m256i v = loadLeadingDwords(p, pairs);
                    acc = _mm256_add_epi32(acc, _mm256_and_si256(v, _mm256_set1_epi32(0xFFFF)));
                    acc = _mm256_add_epi32(acc, _mm256_srli_epi32(v, 16));
                    p += 2 * pairs;
                }
                if (n & 1) single += sampleAt(p);
            }
            __m128i s = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
            s = _mm_add_epi32(s, _mm_srli_si128(s, 8));
            s = _mm_add_epi32(s, _mm_srli_si128(s, 4));
            const uint32_t tile = static_cast<uint32_t>(_mm_cvtsi128_si32(s)) + single;
            total += static_cast<double>(static_cast<int32_t>(tile));
        }
    }
    *pSum = total;
}

#endif

ResultCode sum8uC1Driver(const uint8_t* pSrc, int32_t step, int32_t width, int32_t height, double* pSum) {
    if (pSrc == nullptr || pSum == nullptr) return resultNullPointer;
    if (width <= 0 || height <= 0) return resultBadSize;
    // Rows back to back are one row (a region that lies in memory always
    // fits a 32-bit width).
    const int64_t all = static_cast<int64_t>(width) * height;
    if (step == width && all <= 0x7FFFFFFF)
        sum8uRegion(pSrc, step, static_cast<int32_t>(all), 1, pSum);
    else
        sum8uRegion(pSrc, step, width, height, pSum);
    return resultOk;
}

ResultCode sum16uC1Driver(const uint16_t* pSrc, int32_t step, int32_t width, int32_t height, double* pSum) {
    if (pSrc == nullptr || pSum == nullptr) return resultNullPointer;
    if (width <= 0 || height <= 0) return resultBadSize;
#if QX_LEVEL <= 3
    // 32768-sample chunks: a chunk sum stays below 2^31. Chunk starts are
    // formed in the pointer's width (a row may pass 2^31 bytes).
    uint64_t total = 0;
    for (int32_t r = 0; r < height; ++r) {
        const uint16_t* row = rowAt(pSrc, step, r);
        int32_t done = 0;
        for (; width - done >= 32768; done += 32768) {
            uint32_t s;
            sum16uChunk(elementAt(row, done), 32768, &s);
            total += s;
        }
        uint32_t s;
        sum16uChunk(elementAt(row, done), width - done, &s);
        total += s;
    }
    *pSum = static_cast<double>(total);
#else
    sum16uRegion(pSrc, step, width, height, pSum);
#endif
    return resultOk;
}

namespace {

template <class T, ResultCode (*Driver)(const T*, int32_t, int32_t, int32_t, double*)>
inline ResultCode meanOf(const T* pSrc, int32_t step, RegionSize roi, double* pMean) {
    if (pMean == nullptr) return resultNullPointer;
    double sum = 0.0;
    const ResultCode rc = Driver(pSrc, step, roi.width, roi.height, &sum);
    if (rc != resultOk) return rc;
    *pMean = sum / static_cast<double>(static_cast<int64_t>(roi.width) * roi.height);
    return resultOk;
}

}  // namespace

ResultCode QXIP_CALL mean8uEntry(const uint8_t* pSrc, int32_t step, RegionSize roi, double* pMean) {
    return meanOf<uint8_t, sum8uC1Driver>(pSrc, step, roi, pMean);
}

ResultCode QXIP_CALL mean16uEntry(const uint16_t* pSrc, int32_t step, RegionSize roi, double* pMean) {
    return meanOf<uint16_t, sum16uC1Driver>(pSrc, step, roi, pMean);
}

QX_LEVEL_END
