// Nearest-neighbour resize of one destination tile: argument checks, the
// per-tile column and row lists in the caller's work buffer, and the row
// kernels. Levels 0 and 1 copy pixel by pixel; levels 2 to 4 assemble blocks
// of pixels in vector registers from single-pixel loads and write them with
// wide stores; level 4 gathers four-channel pixels with AVX2 and
// streams large four-channel tiles past the cache. Every level writes the
// same pixels.
#include <emmintrin.h>
#include <stddef.h>
#include <string.h>

#include <type_traits>
#include <utility>

#if QX_LEVEL >= 2
#include <smmintrin.h>
#endif
#if QX_LEVEL == 4
#include <immintrin.h>
#endif

#include "address.h"
#include "core.h"
#include "index_list.h"
#include "lane_loads.h"
#include "level.h"
#include "resize_internal.h"
#include "resize_levels.h"

QX_LEVEL_BEGIN

namespace {

// Calls row(sourceRow, destinationRow) for every tile row. Steps are in
// samples; rows are addressed in the pointer's width, so a zero, negative or
// huge step works like any other.
template <typename T, class RowFn>
inline void forEachRow(const T* src, int32_t srcStep, T* dst, int32_t dstStep, uint32_t h, IndexList rows,
                       RowFn row) {
    for (uint32_t j = 0; j < h; ++j)
        row(elementAt(src, rows[j], srcStep), elementAt(dst, static_cast<int32_t>(j), dstStep));
}

// The first sample of the source pixel at column offset `offset` (in
// samples; past 2^31 bytes it is the offset wrapped to 32 bits).
template <typename T>
inline const T* pixelAt(const T* s, int32_t offset) {
    return elementAt(s, offset);
}

// Pixels from..w-1 of a row, one pixel (all its samples) at a time; one
// channel goes two pixels per step.
template <typename T, int CH>
inline void copyPixels(const T* s, IndexList cols, T* d, uint32_t from, uint32_t w) {
    uint32_t i = from;
    if constexpr (CH == 1) {
        for (; i + 2 <= w; i += 2) {
            const T a = *pixelAt(s, cols[i]), b = *pixelAt(s, cols[i + 1]);
            d[i] = a;
            d[i + 1] = b;
        }
        if (i < w) d[i] = *pixelAt(s, cols[i]);
    } else if constexpr (CH == 4 && sizeof(T) == 1) {
        for (; i < w; ++i) memcpy(d + 4 * i, pixelAt(s, cols[i]), 4);
    } else {
        static_assert(CH == 3, "three-channel pixels");
        // The first two samples of a pixel as one value, in a general
        // register: left to itself the compiler moves a 16-bit pair through
        // MOVD xmm, m32 (see lane_loads.h).
        using Pair = std::conditional_t<sizeof(T) == 1, uint16_t, uint32_t>;
        for (; i < w; ++i) {
            // The pixel's samples first, then the stores: a store could
            // otherwise make every load wait for it, and the compiler would
            // read the column offset again for each sample.
            const T* p = pixelAt(s, cols[i]);
            Pair ab;
            memcpy(&ab, p, sizeof ab);
            const T c = p[2];
            ab = inOwnRegister(ab);
            T* q = d + 3 * i;
            memcpy(q, &ab, sizeof ab);
            q[2] = c;
        }
    }
}

template <typename T, int CH>
void scalarRows(const T* src, int32_t srcStep, T* dst, int32_t dstStep, uint32_t w, uint32_t h,
                IndexList rows, IndexList cols) {
    forEachRow(src, srcStep, dst, dstStep, h, rows,
               [&](const T* s, T* d) { copyPixels<T, CH>(s, cols, d, 0, w); });
}

#if QX_LEVEL >= 2

// ---- block kernels -----------------------------------------------------------
//
// A block of B pixels is B * CH samples in destination order. Sample n comes
// from the pixel at column offset cols[n / CH], channel n % CH; it is read
// alone (or, for 8u four-channel pixels, as the whole four-byte pixel), so no
// load reaches past a pixel.

template <typename T, int CH, int N>
inline uint32_t sampleOf(const T* s, IndexList cols) {
    return pixelAt(s, cols[N / CH])[N % CH];
}

// The 16-bit lane K of the block: one 16-bit sample or two 8-bit samples.
template <typename T, int CH, int K>
inline int wordOf(const T* s, IndexList cols) {
    if constexpr (sizeof(T) == 2)
        return static_cast<int>(sampleOf<T, CH, K>(s, cols));
    else
        return static_cast<int>(sampleOf<T, CH, 2 * K>(s, cols) | (sampleOf<T, CH, 2 * K + 1>(s, cols) << 8));
}

template <typename T>
inline uint32_t load16(const T* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
template <typename T>
inline int load32(const T* p) {
    int v;
    memcpy(&v, p, 4);
    return v;
}

// Whether the 32-bit lane K of the block is four bytes of one pixel, read
// with one load from laneAt: a whole 8u four-channel pixel, or two adjacent
// samples of a 16u three-channel pixel (two pixels a, b fill three lanes:
// a0 a1 | a2 b0 | b1 b2).
template <typename T, int CH, int K>
constexpr bool laneIsLoad = (sizeof(T) == 1 && CH == 4) || (sizeof(T) == 2 && CH == 3 && K % 3 != 1);
template <typename T, int CH, int K>
inline const T* laneAt(const T* s, IndexList cols) {
    if constexpr (sizeof(T) == 1)
        return pixelAt(s, cols[K]);
    else if constexpr (K % 3 == 0)
        return pixelAt(s, cols[2 * (K / 3)]);
    else
        return pixelAt(s, cols[2 * (K / 3) + 1]) + 1;
}

// The 32-bit lane K of the block. Three-channel pixels are read as pairs of
// adjacent samples of one pixel where a lane allows it.
template <typename T, int CH, int K>
inline int dwordOf(const T* s, IndexList cols) {
    if constexpr (laneIsLoad<T, CH, K>) {
        return load32(laneAt<T, CH, K>(s, cols));
    } else if constexpr (sizeof(T) == 2 && CH == 3) {
        const T* a = pixelAt(s, cols[2 * (K / 3)]);
        const T* b = pixelAt(s, cols[2 * (K / 3) + 1]);
        return static_cast<int>(a[2] | (static_cast<uint32_t>(b[0]) << 16));
    } else if constexpr (sizeof(T) == 1 && CH == 3) {
        // Four pixels a, b, c, d fill three lanes: a0 a1 a2 b0 | b1 b2 c0 c1 | c2 d0 d1 d2.
        const T* a = pixelAt(s, cols[4 * (K / 3)]);
        const T* b = pixelAt(s, cols[4 * (K / 3) + 1]);
        const T* c = pixelAt(s, cols[4 * (K / 3) + 2]);
        const T* d = pixelAt(s, cols[4 * (K / 3) + 3]);
        if constexpr (K % 3 == 0) return static_cast<int>(load16(a) | (uint32_t(a[2]) << 16) | (uint32_t(b[0]) << 24));
        if constexpr (K % 3 == 1) return static_cast<int>(load16(b + 1) | (load16(c) << 16));
        return static_cast<int>(c[2] | (load16(d) << 8) | (uint32_t(d[2]) << 24));
    } else if constexpr (sizeof(T) == 1) {
        return static_cast<int>(sampleOf<T, CH, 4 * K>(s, cols) | (sampleOf<T, CH, 4 * K + 1>(s, cols) << 8) |
                                (sampleOf<T, CH, 4 * K + 2>(s, cols) << 16) |
                                (sampleOf<T, CH, 4 * K + 3>(s, cols) << 24));
    } else {
        return static_cast<int>(sampleOf<T, CH, 2 * K>(s, cols) | (sampleOf<T, CH, 2 * K + 1>(s, cols) << 16));
    }
}

enum LaneWidth { lanes16, lanes32 };

// The 16 bytes of vector V of a block. Always inlined: a call per block
// would cost more than the block's loads.
template <typename T, int CH, LaneWidth LW, int V>
inline __attribute__((always_inline)) __m128i blockVector(const T* s, IndexList cols) {
    if constexpr (LW == lanes16) {
        constexpr int k = 8 * V;
        __m128i v = _mm_cvtsi32_si128(wordOf<T, CH, k>(s, cols));
        v = _mm_insert_epi16(v, wordOf<T, CH, k + 1>(s, cols), 1);
        v = _mm_insert_epi16(v, wordOf<T, CH, k + 2>(s, cols), 2);
        v = _mm_insert_epi16(v, wordOf<T, CH, k + 3>(s, cols), 3);
        v = _mm_insert_epi16(v, wordOf<T, CH, k + 4>(s, cols), 4);
        v = _mm_insert_epi16(v, wordOf<T, CH, k + 5>(s, cols), 5);
        v = _mm_insert_epi16(v, wordOf<T, CH, k + 6>(s, cols), 6);
        v = _mm_insert_epi16(v, wordOf<T, CH, k + 7>(s, cols), 7);
        return v;
    } else {
        constexpr int k = 4 * V;
        // A lane that is one load comes in with loadLow32 (see lane_loads.h).
        __m128i v;
        if constexpr (laneIsLoad<T, CH, k>)
            v = loadLow32(laneAt<T, CH, k>(s, cols));
        else
            v = _mm_cvtsi32_si128(dwordOf<T, CH, k>(s, cols));
        v = _mm_insert_epi32(v, dwordOf<T, CH, k + 1>(s, cols), 1);
        v = _mm_insert_epi32(v, dwordOf<T, CH, k + 2>(s, cols), 2);
        v = _mm_insert_epi32(v, dwordOf<T, CH, k + 3>(s, cols), 3);
        return v;
    }
}

template <typename T, int CH, LaneWidth LW, int... V>
inline void storeBlock(const T* s, IndexList cols, T* d, std::integer_sequence<int, V...>) {
    (_mm_storeu_si128(reinterpret_cast<__m128i*>(reinterpret_cast<uint8_t*>(d) + 16 * V),
                      blockVector<T, CH, LW, V>(s, cols)),
     ...);
}

// Blocks of B pixels from pixel `from` while whole blocks remain; returns the
// first pixel not written.
template <typename T, int CH, int B, LaneWidth LW>
inline uint32_t copyBlocks(const T* s, IndexList cols, T* d, uint32_t from, uint32_t w) {
    constexpr int vectors = B * CH * static_cast<int>(sizeof(T)) / 16;
    static_assert(vectors * 16 == B * CH * static_cast<int>(sizeof(T)), "a block is whole vectors");
    // 8-bit three-channel pixels at level 2 step an index to the row's end:
    // walked by pointer their blocks took 1.02 to 1.04 times as long there.
    // At levels 3 and 4 the walk below took 0.99 of the index's time.
    if constexpr (sizeof(T) == 1 && CH == 3 && QX_LEVEL == 2) {
        uint32_t i = from;
        for (; w - i >= static_cast<uint32_t>(B); i += B)
            storeBlock<T, CH, LW>(s, cols + i, d + CH * i, std::make_integer_sequence<int, vectors>{});
        return i;
    }
    // Other layouts walk the column list and the destination by pointer with
    // a count of blocks: with an index and the row's end the loop needs one
    // general register more than the seven that 32-bit code has free, and
    // reads the end from the stack every block.
    const uint32_t blocks = (w - from) / static_cast<uint32_t>(B);
    IndexList c = cols + from;
    T* o = d + CH * from;
    for (uint32_t k = blocks; k != 0; --k) {
        storeBlock<T, CH, LW>(s, c, o, std::make_integer_sequence<int, vectors>{});
        c = c + B;
        o += CH * B;
    }
    return from + blocks * static_cast<uint32_t>(B);
}

template <typename T, int CH, int B, LaneWidth LW>
void blockRows(const T* src, int32_t srcStep, T* dst, int32_t dstStep, uint32_t w, uint32_t h,
               IndexList rows, IndexList cols) {
    forEachRow(src, srcStep, dst, dstStep, h, rows, [&](const T* s, T* d) {
        const uint32_t i = copyBlocks<T, CH, B, LW>(s, cols, d, 0, w);
        copyPixels<T, CH>(s, cols, d, i, w);
    });
}

#endif  // QX_LEVEL >= 2

#if QX_LEVEL == 4

// 8u one channel: 32-pixel blocks (two 16-pixel halves joined into one
// 256-bit store) for rows of at least 256 pixels, then 16-pixel blocks. The
// bytes are combined into 32-bit lanes in general registers, which keeps the
// shuffle port less busy than 16-bit inserts.
void rows8uC1Wide(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, uint32_t w, uint32_t h,
                  IndexList rows, IndexList cols) {
    forEachRow(src, srcStep, dst, dstStep, h, rows, [&](const uint8_t* s, uint8_t* d) {
        uint32_t i = 0;
        if (w >= 256) {
            // Walked by pointer with a count, as in copyBlocks.
            IndexList c = cols;
            uint8_t* o = d;
            for (uint32_t k = w / 32; k != 0; --k) {
                const __m128i lo = blockVector<uint8_t, 1, lanes32, 0>(s, c);
                const __m128i hi = blockVector<uint8_t, 1, lanes32, 0>(s, c + 16);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o),
                                    _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1));
                c = c + 32;
                o += 32;
            }
            i = w & ~31u;
        }
        i = copyBlocks<uint8_t, 1, 16, lanes32>(s, cols, d, i, w);
        copyPixels<uint8_t, 1>(s, cols, d, i, w);
    });
}

// One gather of the eight four-byte pixels at s + offsets. The index is
// pinned to ymm5: qemu's decoder takes a VSIB index in register 4 for "no
// index", which would load the first pixel eight times.
inline __m256i gather8(const uint8_t* s, IndexList offsets) {
    register __m256i index asm("xmm5") = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets.bytes()));
    __m256i mask = _mm256_set1_epi32(-1);
    __m256i out = _mm256_setzero_si256();
    __asm__("vpgatherdd %t[mask], (%[base], %t[index], 1), %t[out]"
            : [out] "+x"(out), [mask] "+x"(mask)
            : [base] "r"(s), [index] "x"(index)
            : "memory");
    return out;
}

// Four gathers of eight four-byte pixels: 32 pixels, 128 bytes.
template <bool Stream>
inline void gather32(const uint8_t* s, IndexList cols, uint8_t* d) {
    __m256i px[4];
    for (int k = 0; k < 4; ++k) px[k] = gather8(s, cols + 8 * k);
    for (int k = 0; k < 4; ++k) {
        __m256i* out = reinterpret_cast<__m256i*>(d + 32 * k);
        if (Stream)
            _mm256_stream_si256(out, px[k]);
        else
            _mm256_storeu_si256(out, px[k]);
    }
}

// Whether a 8u four-channel tile streams its stores: its estimated traffic
// reaches the largest cache and every destination row can be brought to a
// cache-line boundary with whole-pixel copies.
bool streamTile(const uint8_t* dst, int32_t dstStep, uint32_t w, uint32_t h, IndexList rows,
                IndexList cols, int32_t* lineSize) {
    int32_t cacheSize = 0;
    const ResultCode status = queryLargestCacheSize(&cacheSize);
    int32_t line = 0;
    queryCacheLineSize(&line);
    *lineSize = line;
    const uint32_t spanX = static_cast<uint32_t>(cols[w - 1]) - static_cast<uint32_t>(cols[0]) + 1u;
    const uint32_t spanY = static_cast<uint32_t>(rows[h - 1]) - static_cast<uint32_t>(rows[0]) + 1u;
    const uint32_t traffic = 4u * (w * h + spanX * spanY);
    return status == resultOk && traffic >= static_cast<uint32_t>(cacheSize) &&
           (reinterpret_cast<uintptr_t>(dst) & 3u) == 0 && (dstStep & 3) == 0 && line > 0 && line % 32 == 0;
}

void rows8uC4Gather(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, uint32_t w, uint32_t h,
                    IndexList rows, IndexList cols) {
    const FeatureMask needed = (FeatureMask(1) << featureAvx2) | (FeatureMask(1) << featureMpx);
    if (!featuresEnabled(needed)) {
        blockRows<uint8_t, 4, 4, lanes32>(src, srcStep, dst, dstStep, w, h, rows, cols);
        return;
    }
    int32_t line = 0;
    if (!streamTile(dst, dstStep, w, h, rows, cols, &line)) {
        forEachRow(src, srcStep, dst, dstStep, h, rows, [&](const uint8_t* s, uint8_t* d) {
            uint32_t i = 0;
            for (; w - i >= 32; i += 32) gather32<false>(s, cols + i, d + 4 * i);
            i = copyBlocks<uint8_t, 4, 4, lanes32>(s, cols, d, i, w);
            copyPixels<uint8_t, 4>(s, cols, d, i, w);
        });
        return;
    }
    const uint32_t lineBytes = static_cast<uint32_t>(line);
    forEachRow(src, srcStep, dst, dstStep, h, rows, [&](const uint8_t* s, uint8_t* d) {
        const uint32_t misalign = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d) % lineBytes);
        uint32_t head = 0;
        if (misalign != 0) {
            head = (lineBytes - misalign) / 4;
            if (head > w) head = w;
        }
        copyPixels<uint8_t, 4>(s, cols, d, 0, head);
        uint32_t i = head;
        const uint32_t streamed = head + 32 * ((w - head) / 32);
        for (; i < streamed; i += 32) gather32<true>(s, cols + i, d + 4 * i);
        i = copyBlocks<uint8_t, 4, 4, lanes32>(s, cols, d, i, w);
        copyPixels<uint8_t, 4>(s, cols, d, i, w);
    });
    _mm_sfence();
}

#endif  // QX_LEVEL == 4

// The row kernel of each layout at this level.
template <typename T, int CH>
void nearestRows(const T* src, int32_t srcStep, T* dst, int32_t dstStep, uint32_t w, uint32_t h,
                 IndexList rows, IndexList cols) {
#if QX_LEVEL <= 1
    // Levels 0 and 1 copy with the scalar kernel.
    scalarRows<T, CH>(src, srcStep, dst, dstStep, w, h, rows, cols);
#else
    if constexpr (sizeof(T) == 2 && CH == 1) {
#if QX_LEVEL == 2
        // Blocks of 16 pixels, two samples per 32-bit lane insert, two
        // stores; levels 3 and 4 insert single samples into blocks of 8.
        blockRows<T, 1, 16, lanes32>(src, srcStep, dst, dstStep, w, h, rows, cols);
#else
        blockRows<T, 1, 8, lanes16>(src, srcStep, dst, dstStep, w, h, rows, cols);
#endif
    } else if constexpr (sizeof(T) == 2) {
        blockRows<T, 3, 8, lanes32>(src, srcStep, dst, dstStep, w, h, rows, cols);
    } else if constexpr (CH == 1) {
#if QX_LEVEL == 4
        rows8uC1Wide(src, srcStep, dst, dstStep, w, h, rows, cols);
#else
        blockRows<T, 1, 16, lanes16>(src, srcStep, dst, dstStep, w, h, rows, cols);
#endif
    } else if constexpr (CH == 3) {
        blockRows<T, 3, 16, lanes32>(src, srcStep, dst, dstStep, w, h, rows, cols);
    } else {
#if QX_LEVEL == 4
        rows8uC4Gather(src, srcStep, dst, dstStep, w, h, rows, cols);
#else
        blockRows<T, 4, 4, lanes32>(src, srcStep, dst, dstStep, w, h, rows, cols);
#endif
    }
#endif
}

// Clips the tile, finds the source origin of its offset, builds the column
// offsets and row indices in the work buffer and runs the row kernel.
template <typename T, int CH>
void nearestDriver(const T* pSrc, int32_t srcStep, T* pDst, int32_t dstStep, int32_t x, int32_t y, int32_t width,
                   int32_t height, const ResizePlan* p, uint8_t* buffer) {
    const int32_t w = width < p->xAxis.dstLen - x ? width : p->xAxis.dstLen - x;
    const int32_t h = height < p->yAxis.dstLen - y ? height : p->yAxis.dstLen - y;
    const int32_t originY = static_cast<int32_t>(floor64(static_cast<double>(y) * reducedScale(p->yAxis)));
    const int32_t originX = static_cast<int32_t>(floor64(static_cast<double>(x) * reducedScale(p->xAxis)));
    // The lists start at the caller's pointer itself, at any address.
    const IndexList cols(buffer);
    const IndexList rows = cols + w;
    const int32_t* xIndex = p->xAxis.indexTable + x;
    const int32_t* yIndex = p->yAxis.indexTable + y;
    // Sample offsets past 2^31 (a row of more than 2^31 bytes) are kept
    // wrapped to 32 bits; pixelAt adds them in the pointer's width.
    for (int32_t i = 0; i < w; ++i)
        cols.set(i, sampleOffset(xIndex[i] - originX, CH));
    for (int32_t j = 0; j < h; ++j) rows.set(j, yIndex[j] - originY);
    constexpr int32_t bytes = static_cast<int32_t>(sizeof(T));
    nearestRows<T, CH>(pSrc, srcStep / bytes, pDst, dstStep / bytes, static_cast<uint32_t>(w),
                       static_cast<uint32_t>(h), rows, cols);
}

template <typename T, int CH>
ResultCode nearestEntry(const T* pSrc, int32_t srcStep, T* pDst, int32_t dstStep, PixelOffset offset,
                        RegionSize size, const uint8_t* plan, uint8_t* buffer) {
    const ResultCode check = checkResizeTile(pSrc, srcStep, pDst, dstStep, offset, size, plan, buffer, resampleNearest);
    if (check != resultOk) return check;
    const ResizePlan* p = resizePlanAt(plan);
    nearestDriver<T, CH>(pSrc, srcStep, pDst, dstStep, offset.x, offset.y, size.width, size.height, p, buffer);
    return size.width > p->xAxis.dstLen || size.height > p->yAxis.dstLen ? resultTileClipped : resultOk;
}

}  // namespace

ResultCode QXIP_CALL zebiResizeNearest_8u_C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                              PixelOffset dstOffset, RegionSize dstSize, const uint8_t* pPlan,
                                              uint8_t* pBuffer) {
    return nearestEntry<uint8_t, 1>(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, pPlan, pBuffer);
}

ResultCode QXIP_CALL zebiResizeNearest_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                              PixelOffset dstOffset, RegionSize dstSize, const uint8_t* pPlan,
                                              uint8_t* pBuffer) {
    return nearestEntry<uint8_t, 3>(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, pPlan, pBuffer);
}

ResultCode QXIP_CALL zebiResizeNearest_8u_C4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                              PixelOffset dstOffset, RegionSize dstSize, const uint8_t* pPlan,
                                              uint8_t* pBuffer) {
    return nearestEntry<uint8_t, 4>(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, pPlan, pBuffer);
}

ResultCode QXIP_CALL zebiResizeNearest_16u_C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst,
                                               int32_t dstStep, PixelOffset dstOffset, RegionSize dstSize,
                                               const uint8_t* pPlan, uint8_t* pBuffer) {
    return nearestEntry<uint16_t, 1>(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, pPlan, pBuffer);
}

ResultCode QXIP_CALL zebiResizeNearest_16u_C3R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst,
                                               int32_t dstStep, PixelOffset dstOffset, RegionSize dstSize,
                                               const uint8_t* pPlan, uint8_t* pBuffer) {
    return nearestEntry<uint16_t, 3>(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, pPlan, pBuffer);
}

QX_LEVEL_END
