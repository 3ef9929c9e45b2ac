// Sample depth conversion of one-channel images: 8u to 16u, 16u to 8u with
// saturation, 16u to 32s. Gap-free rows are joined into one run. Large
// conversions may write with non-temporal stores; the choice is made once per
// call and never changes a destination byte.
#include "layout_common.h"

QX_LEVEL_BEGIN
namespace {
using namespace layout;

// ---- conversions of one sample and of one block -----------------------------------

inline uint16_t convert1(uint8_t s, uint16_t*) { return s; }
inline uint8_t convert1(uint16_t s, uint8_t*) { return static_cast<uint8_t>(s > 255 ? 255 : s); }
inline int32_t convert1(uint16_t s, int32_t*) { return s; }

template <bool Stream>
inline void put16(void* p, __m128i v) {
    if (Stream)
        store16nt(p, v);
    else
        store16(p, v);
}

// 16 samples per block, written as 16-byte vectors (every block of the
// destination is 16-byte aligned when streaming).
template <bool Stream>
inline void block16(const uint8_t* s, uint16_t* d) {
    const __m128i v = load16(s), z = _mm_setzero_si128();
    put16<Stream>(d, _mm_unpacklo_epi8(v, z));
    put16<Stream>(d + 8, _mm_unpackhi_epi8(v, z));
}

inline __m128i saturate255(__m128i v) {
#if QX_LEVEL >= 2
    return _mm_min_epu16(v, _mm_set1_epi16(255));
#else
    return _mm_subs_epu16(v, _mm_subs_epu16(v, _mm_set1_epi16(255)));
#endif
}

template <bool Stream>
inline void block16(const uint16_t* s, uint8_t* d) {
    put16<Stream>(d, _mm_packus_epi16(saturate255(load16(s)), saturate255(load16(s + 8))));
}

template <bool Stream>
inline void block16(const uint16_t* s, int32_t* d) {
    const __m128i a = load16(s), b = load16(s + 8), z = _mm_setzero_si128();
    put16<Stream>(d, _mm_unpacklo_epi16(a, z));
    put16<Stream>(d + 4, _mm_unpackhi_epi16(a, z));
    put16<Stream>(d + 8, _mm_unpacklo_epi16(b, z));
    put16<Stream>(d + 12, _mm_unpackhi_epi16(b, z));
}

#if QX_LEVEL >= 4
// 32 samples per block with 32-byte vectors at level 4.
template <bool Stream>
inline void put32(void* p, __m256i v) {
    if (Stream)
        _mm256_stream_si256(static_cast<__m256i*>(p), v);
    else
        _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}
template <bool Stream>
inline void block32(const uint8_t* s, uint16_t* d) {
    put32<Stream>(d, _mm256_cvtepu8_epi16(load16(s)));
    put32<Stream>(d + 16, _mm256_cvtepu8_epi16(load16(s + 16)));
}
template <bool Stream>
inline void block32(const uint16_t* s, uint8_t* d) {
    const __m256i lim = _mm256_set1_epi16(255);
    const __m256i a = _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), lim);
    const __m256i b = _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16)), lim);
    put32<Stream>(d, _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), _MM_SHUFFLE(3, 1, 2, 0)));
}
template <bool Stream>
inline void block32(const uint16_t* s, int32_t* d) {
    put32<Stream>(d, _mm256_cvtepu16_epi32(load16(s)));
    put32<Stream>(d + 8, _mm256_cvtepu16_epi32(load16(s + 8)));
    put32<Stream>(d + 16, _mm256_cvtepu16_epi32(load16(s + 16)));
    put32<Stream>(d + 24, _mm256_cvtepu16_epi32(load16(s + 24)));
}
#endif

// Vector blocks from sample i on while they fit; returns the next sample.
template <bool Stream, class S, class D>
inline int32_t blocks(const S* s, D* d, int32_t i, int32_t n) {
#if QX_LEVEL >= 4
    for (; i + 32 <= n; i += 32) block32<Stream>(s + i, d + i);
    for (; i + 16 <= n; i += 16) block16<Stream>(s + i, d + i);
    return i;
#else
    // The narrowing conversion four blocks a pass: its loop of two (about 16
    // instructions) ran up to 1.1 times slower from the start of a cache
    // line, where the library's loops begin. The widening ones keep two,
    // which they run as fast.
    constexpr int32_t per = sizeof(S) > sizeof(D) ? 4 : 2;
    return pairedBlocks<16, 0, per>(i, n, [&](int32_t at) { block16<Stream>(s + at, d + at); });
#endif
}

// One row of n samples. With `align` > 0 the row streams: single samples
// until the destination is aligned to `align` bytes (a row that never gets
// there is converted sample by sample), then non-temporal blocks.
template <class S, class D>
void convertRow(const S* s, D* d, int32_t n, int32_t align) {
    int32_t i = 0;
    if (align > 0) {
        for (; i < n && addr(d + i) % uint32_t(align) != 0; ++i) storeAs(d + i, convert1(loadAs(s + i), d));
        // Streaming blocks of 32 bytes keep 32-byte alignment only where the
        // destination reached it; otherwise 16-byte streams are used.
        if (i < n) {
#if QX_LEVEL >= 4
            if (addr(d + i) % 32 == 0)
                i = blocks<true>(s, d, i, n);
            else
#endif
                for (; i + 16 <= n; i += 16) block16<true>(s + i, d + i);
        }
    } else {
        i = blocks<false>(s, d, i, n);
    }
    for (; i < n; ++i) storeAs(d + i, convert1(loadAs(s + i), d));
}

// The streaming decision of the fixed-threshold rule: traffic above the
// threshold, a successful cache query and traffic at least the cache size.
inline bool streamsAbove(int64_t traffic, int64_t threshold) {
    if (traffic <= threshold) return false;
    const int32_t size = largestCacheOrNone();
    return size >= 0 && traffic >= size;
}

template <class S, class D>
void convertImage(const S* pSrc, int32_t srcStep, D* pDst, int32_t dstStep, int32_t w, int32_t h, int32_t align) {
    bool streamed = align > 0;
    // The alignment unit must hold whole samples of the destination.
    if (streamed && align % 16 != 0) align = 16;
    for (int32_t y = 0; y < h; ++y) {
        convertRow(pSrc, pDst, w, align);
        pSrc = rowAt(pSrc, srcStep, 1);
        pDst = rowAt(pDst, dstStep, 1);
    }
    if (streamed) _mm_sfence();
}

// Width and height become one run when the rows lie back to back.
template <class S, class D>
inline void joinRows(int32_t srcStep, int32_t dstStep, int32_t& w, int32_t& h) {
    if (srcStep == int32_t(sizeof(S)) * w && dstStep == int32_t(sizeof(D)) * w && int64_t(w) * h <= 0x7FFFFFFF) {
        w *= h;
        h = 1;
    }
}

// Checks (pointers, sizes, then steps where the form tests them), joins
// gap-free rows, asks the level's streaming rule for the alignment unit of
// non-temporal stores (0: ordinary stores) and converts.
template <class S, class D, class Rule>
ResultCode convertEntry(const S* pSrc, int32_t srcStep, D* pDst, int32_t dstStep, RegionSize roi, bool steps, Rule rule) {
    if (pSrc == nullptr || pDst == nullptr) return resultNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    if (steps && (srcStep <= 0 || dstStep <= 0)) return resultBadStep;
    int32_t w = roi.width, h = roi.height;
    joinRows<S, D>(srcStep, dstStep, w, h);
    convertImage(pSrc, srcStep, pDst, dstStep, w, h, rule(pDst, dstStep, w, h));
    return resultOk;
}

#if QX_LEVEL == 2 || QX_LEVEL == 3
// Levels 2 and 3 widen by the region rule: rows of at least 64 samples with an
// even destination and step may stream, aligned to the cache line, when the
// traffic reaches the largest cache. A line size of 0 (a cache known only from
// its descriptor byte) gives no alignment unit, and the rows are then written
// with ordinary stores.
int32_t widenStreamAlignment(const uint16_t* pDst, int32_t dstStep, int32_t n, int32_t h) {
    if (n < 64 || addr(pDst) % 2 != 0 || dstStep % 2 != 0) return 0;
    int32_t size = 0, line = 0;
    const ResultCode r = queryLargestCacheSize(&size);
    queryCacheLineSize(&line);
    if (line <= 0) return 0;
    if (r == resultOk && n >= int64_t(2) * line && int64_t(3) * n * h >= size) return line;
    return 0;
}
#endif

}  // namespace

ResultCode QXIP_CALL zebiConvert_8u16u_C1R(const uint8_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, RegionSize roi) {
    return convertEntry(pSrc, srcStep, pDst, dstStep, roi, true, [](const uint16_t* d, int32_t ds, int32_t w, int32_t h) {
#if QX_LEVEL == 2 || QX_LEVEL == 3
        return widenStreamAlignment(d, ds, w, h);
#elif QX_LEVEL == 4
        return streamsAbove(int64_t(3) * w * h, 0x100000) ? 32 : 0;
#else
        return streamsAbove(int64_t(3) * w * h, 0x80000) ? 16 : 0;
#endif
    });
}

ResultCode QXIP_CALL zebiConvert_16u8u_C1R(const uint16_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roi) {
    return convertEntry(pSrc, srcStep, pDst, dstStep, roi, true, [](const uint8_t*, int32_t, int32_t w, int32_t h) {
#if QX_LEVEL == 1
        return streamsAbove(int64_t(3) * w * h, 0x80000) ? 16 : 0;
#elif QX_LEVEL == 2 || QX_LEVEL == 3
        return streamsAbove(int64_t(3) * w * h, 0x100000) ? 16 : 0;
#else
        return 0;
#endif
    });
}

ResultCode QXIP_CALL zebiConvert_16u32s_C1R(const uint16_t* pSrc, int32_t srcStep, int32_t* pDst, int32_t dstStep, RegionSize roi) {
    return convertEntry(pSrc, srcStep, pDst, dstStep, roi, false, [](const int32_t*, int32_t, int32_t w, int32_t h) {
#if QX_LEVEL == 4
        return streamsAbove(int64_t(6) * w * h, 0x100000) ? 32 : 0;
#else
        return 0;
#endif
    });
}

QX_LEVEL_END
