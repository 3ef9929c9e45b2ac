// Copy with border: a region copied into a larger buffer whose margins get a
// constant pixel or the nearest region pixel, for samples of 1, 2 and 4
// bytes in one, three and four channels, and the in-place form of
// replication. Samples move as raw bits. Every routine writes only the first
// dstWidth pixels of a destination row (in place, only the margins) and
// reads only the srcWidth pixels of a source row.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if QX_LEVEL == 4
#include <immintrin.h>
#endif

#include "copy/region_services.h"
#include "core.h"
#include "address.h"
#include "filter/filter_levels.h"

QX_LEVEL_BEGIN

namespace {

// The level's row copy: copyRow8u without streaming at levels 0 to 3, the
// 32-byte byte copy at level 4 (which wants at least one byte).
inline void copyRowBytes(const void* src, void* dst, int32_t length) {
#if QX_LEVEL == 4
    if (length > 0) copyBytesSmall(src, dst, length);
#else
    copyRow8u(src, dst, length, 0);
#endif
}

// The size tests shared by every routine of the family. The two sums are
// formed in 64 bits, so a margin near the top of the int32 range cannot wrap
// into an accepted size.
inline bool sizesValid(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight, int32_t top,
                       int32_t left) {
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0 || top < 0 || left < 0) return false;
    if (static_cast<int64_t>(dstWidth) < static_cast<int64_t>(srcWidth) + left) return false;
    if (static_cast<int64_t>(dstHeight) < static_cast<int64_t>(srcHeight) + top) return false;
    return true;
}

// count copies of the P-byte pixel at px, from d upwards. The run is doubled
// from what is already written, so long runs cost a few wide copies.
template <int P>
inline void repeatPixel(uint8_t* d, const uint8_t* px, int32_t count) {
    if (count <= 0) return;
    if (P == 1) {
        memset(d, px[0], static_cast<size_t>(count));
        return;
    }
    const size_t total = static_cast<size_t>(count) * P;
    memcpy(d, px, P);
    size_t done = P;
    while (done < total) {
        const size_t n = done < total - done ? done : total - done;
        memcpy(d + done, d, n);
        done += n;
    }
}

// Row r of an image of untyped rows (the shared helper's argument order).
inline uint8_t* rowOf(void* base, int32_t step, int32_t r) { return rowAt(static_cast<uint8_t*>(base), step, r); }
inline const uint8_t* rowOf(const void* base, int32_t step, int32_t r) {
    return rowAt(static_cast<const uint8_t*>(base), step, r);
}

// The constant margins: the top rows, then every region row (left margin,
// the region's pixels, right margin), then the bottom rows.
template <int P>
void constBorderRows(const void* pSrc, int32_t srcStep, int32_t srcWidth, int32_t srcHeight, void* pDst,
                     int32_t dstStep, int32_t dstWidth, int32_t dstHeight, int32_t top, int32_t left,
                     const uint8_t* px, bool blocksDone) {
    const int32_t right = dstWidth - left - srcWidth;
    if (!blocksDone)
        for (int32_t r = 0; r < top; ++r) repeatPixel<P>(rowOf(pDst, dstStep, r), px, dstWidth);
    for (int32_t y = 0; y < srcHeight; ++y) {
        uint8_t* d = rowOf(pDst, dstStep, top + y);
        repeatPixel<P>(d, px, left);
        copyRowBytes(rowOf(pSrc, srcStep, y), elementAt(d, left, P), srcWidth * P);
        repeatPixel<P>(elementAt(d, left + srcWidth, P), px, right);
    }
    if (!blocksDone)
        for (int32_t r = top + srcHeight; r < dstHeight; ++r) repeatPixel<P>(rowOf(pDst, dstStep, r), px, dstWidth);
}

// The entry checks of the constant variants, in their order.
inline ResultCode constChecks(const void* pSrc, int32_t srcStep, int32_t srcWidth, int32_t srcHeight,
                              const void* pDst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight, int32_t top,
                              int32_t left, bool valuePointerNull) {
    if (pSrc == nullptr || pDst == nullptr) return resultNullPointer;
    if (srcStep <= 0 || dstStep <= 0) return resultBadStep;
    if (!sizesValid(srcWidth, srcHeight, dstWidth, dstHeight, top, left)) return resultBadSize;
    if (valuePointerNull) return resultNullPointer;
    return resultOk;
}

// Replication into a separate destination: each region row with its side
// margins from the source row, then the bottom margin rows copied from the
// last region row, then the top margin rows from the first.
template <int P>
void replicateBorderRows(const void* pSrc, int32_t srcStep, int32_t srcWidth, int32_t srcHeight, void* pDst,
                         int32_t dstStep, int32_t dstWidth, int32_t dstHeight, int32_t top, int32_t left) {
    const int32_t right = dstWidth - left - srcWidth;
    const int32_t rowBytes = dstWidth * P;
    for (int32_t y = 0; y < srcHeight; ++y) {
        const uint8_t* s = rowOf(pSrc, srcStep, y);
        uint8_t* d = rowOf(pDst, dstStep, top + y);
        repeatPixel<P>(d, s, left);
        copyRowBytes(s, elementAt(d, left, P), srcWidth * P);
        repeatPixel<P>(elementAt(d, left + srcWidth, P), elementAt(s, srcWidth - 1, P),
                       right);
    }
    const uint8_t* last = rowOf(pDst, dstStep, top + srcHeight - 1);
    for (int32_t r = top + srcHeight; r < dstHeight; ++r) copyRowBytes(last, rowOf(pDst, dstStep, r), rowBytes);
    const uint8_t* first = rowOf(pDst, dstStep, top);
    for (int32_t r = 0; r < top; ++r) copyRowBytes(first, rowOf(pDst, dstStep, r), rowBytes);
}

#if QX_LEVEL >= 1
// One-byte replication of levels 1 to 4: one pass over the destination rows,
// each built from its source row, so no destination row is read back.
void replicateBorderKernel8uC1(const void* pSrc, int32_t srcStep, int32_t srcWidth, int32_t srcHeight, void* pDst,
                               int32_t dstStep, int32_t dstWidth, int32_t dstHeight, int32_t top, int32_t left) {
    const int32_t right = dstWidth - left - srcWidth;
    for (int32_t r = 0; r < dstHeight; ++r) {
        int32_t y = r - top;
        y = y < 0 ? 0 : (y >= srcHeight ? srcHeight - 1 : y);
        const uint8_t* s = rowOf(pSrc, srcStep, y);
        uint8_t* d = rowOf(pDst, dstStep, r);
        if (left > 0) memset(d, s[0], static_cast<size_t>(left));
        memcpy(d + left, s, static_cast<size_t>(srcWidth));
        if (right > 0) memset(d + left + srcWidth, s[srcWidth - 1], static_cast<size_t>(right));
    }
}
#endif

// In-place replication: the region already sits in the buffer at P; only
// the margins are written.
template <int P>
ResultCode replicateInPlace(void* p, int32_t dstStep, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                            int32_t dstHeight, int32_t top, int32_t left) {
    if (p == nullptr) return resultNullPointer;
    if (dstStep <= 0) return resultBadStep;
    if (!sizesValid(srcWidth, srcHeight, dstWidth, dstHeight, top, left)) return resultBadSize;
    uint8_t* origin = elementAt(rowOf(p, dstStep, -top), -left, P);
    const int32_t right = dstWidth - left - srcWidth;
    for (int32_t y = 0; y < srcHeight; ++y) {
        uint8_t* row = rowOf(origin, dstStep, top + y);
        const uint8_t* firstPixel = elementAt(row, left, P);
        const uint8_t* lastPixel = elementAt(row, left + srcWidth - 1, P);
        uint8_t first[P], last[P];
        memcpy(first, firstPixel, P);
        memcpy(last, lastPixel, P);
        repeatPixel<P>(row, first, left);
        repeatPixel<P>(elementAt(row, left + srcWidth, P), last, right);
    }
    const int32_t rowBytes = dstWidth * P;
    const uint8_t* firstRow = rowOf(origin, dstStep, top);
    for (int32_t r = 0; r < top; ++r) copyRowBytes(firstRow, rowOf(origin, dstStep, r), rowBytes);
    const uint8_t* lastRow = rowOf(origin, dstStep, top + srcHeight - 1);
    for (int32_t r = top + srcHeight; r < dstHeight; ++r) copyRowBytes(lastRow, rowOf(origin, dstStep, r), rowBytes);
    return resultOk;
}

// The entry of a replicate variant: equal pointers select the in-place form.
template <int P>
ResultCode replicateEntry(const void* pSrc, int32_t srcStep, int32_t srcWidth, int32_t srcHeight, void* pDst,
                          int32_t dstStep, int32_t dstWidth, int32_t dstHeight, int32_t top, int32_t left) {
    if (pSrc == pDst) return replicateInPlace<P>(pDst, dstStep, srcWidth, srcHeight, dstWidth, dstHeight, top, left);
    if (pSrc == nullptr || pDst == nullptr) return resultNullPointer;
    if (srcStep <= 0 || dstStep <= 0) return resultBadStep;
    if (!sizesValid(srcWidth, srcHeight, dstWidth, dstHeight, top, left)) return resultBadSize;
#if QX_LEVEL >= 1
    if (P == 1) {
        replicateBorderKernel8uC1(pSrc, srcStep, srcWidth, srcHeight, pDst, dstStep, dstWidth, dstHeight, top, left);
        return resultOk;
    }
#endif
    replicateBorderRows<P>(pSrc, srcStep, srcWidth, srcHeight, pDst, dstStep, dstWidth, dstHeight, top, left);
    return resultOk;
}

template <int P, class V>
inline void pixelOf(uint8_t (&px)[P], const V* values) {
    memcpy(px, values, P);
}

}  // namespace

#if QX_LEVEL == 4
void fill32sC3Avx2(const uint32_t* value, void* pDst, int32_t dstStep, int32_t width, int32_t height) {
    uint8_t* base = static_cast<uint8_t*>(pDst);
    // Twelve pixels of the pattern, enough for a 32-byte load at any phase.
    uint32_t pattern[36];
    for (int i = 0; i < 36; ++i) pattern[i] = value[i % 3];
    if ((reinterpret_cast<uintptr_t>(base) & 3) != 0 || (dstStep & 3) != 0) {
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* d = rowOf(base, dstStep, y);
            int32_t x = 0;
            for (; x < width; ++x) memcpy(elementAt(d, x, 12), pattern, 12);
        }
        return;
    }
    uint64_t samplesPerRow = static_cast<uint64_t>(width) * 3;
    uint64_t rows = static_cast<uint64_t>(height);
    if (static_cast<int64_t>(width) * 12 == dstStep) {
        samplesPerRow *= rows;
        rows = 1;
    }
    auto bitLength = [](uint64_t v) {
        int n = 0;
        while (v != 0) {
            ++n;
            v >>= 1;
        }
        return n;
    };
    bool streaming;
    if (bitLength(samplesPerRow) + bitLength(rows) >= 32) {
        streaming = true;
    } else {
        const uint64_t count = samplesPerRow * rows;
        if (count <= 0x180000u) {
            streaming = false;
        } else {
            int32_t cache = 0;
            streaming = queryLargestCacheSize(&cache) == resultOk && count >= static_cast<uint64_t>(cache >> 2);
        }
    }
    for (uint64_t y = 0; y < rows; ++y) {
        uint8_t* d = rowAt(base, dstStep, static_cast<int32_t>(y));
        uint64_t left = samplesPerRow;
        uint32_t phase = 0;  // sample index modulo 3 of the next store
        // Samples up to the next 64-byte boundary, one by one.
        uint64_t head = ((64 - (reinterpret_cast<uintptr_t>(d) & 63)) & 63) / 4;
        if (head > left) head = left;
        for (uint64_t i = 0; i < head; ++i) {
            memcpy(d, &value[phase], 4);
            d += 4;
            phase = phase == 2 ? 0 : phase + 1;
        }
        left -= head;
        // 32-byte aligned stores of eight samples; the phase advances by 8 mod 3.
        while (left >= 8) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pattern + phase));
            if (streaming)
                _mm256_stream_si256(reinterpret_cast<__m256i*>(d), v);
            else
                _mm256_store_si256(reinterpret_cast<__m256i*>(d), v);
            d += 32;
            left -= 8;
            phase = (phase + 2) % 3;
        }
        for (; left > 0; --left) {
            memcpy(d, &value[phase], 4);
            d += 4;
            phase = phase == 2 ? 0 : phase + 1;
        }
    }
    if (streaming) _mm_sfence();
}

ResultCode fill32sC3L4(const uint32_t* value, void* pDst, int32_t dstStep, int32_t width, int32_t height) {
    if (pDst == nullptr || value == nullptr) return resultNullPointer;
    if (width <= 0 || height <= 0) return resultBadSize;
    fill32sC3Avx2(value, pDst, dstStep, width, height);
    return resultOk;
}
#endif

#define QX_FILTER_CONST_CN(name, P, V)                                                                         \
    ResultCode name(const void* pSrc, int32_t srcStep, int32_t srcWidth, int32_t srcHeight, void* pDst,        \
                    int32_t dstStep, int32_t dstWidth, int32_t dstHeight, int32_t top, int32_t left,           \
                    const V* value) {                                                                          \
        const ResultCode r = constChecks(pSrc, srcStep, srcWidth, srcHeight, pDst, dstStep, dstWidth,          \
                                         dstHeight, top, left, value == nullptr);                              \
        if (r != resultOk) return r;                                                                           \
        uint8_t px[P];                                                                                         \
        pixelOf<P>(px, value);                                                                                 \
        constBorderRows<P>(pSrc, srcStep, srcWidth, srcHeight, pDst, dstStep, dstWidth, dstHeight, top, left,  \
                           px, constBlocks##P(value, pDst, dstStep, dstWidth, dstHeight, top, srcHeight));     \
        return resultOk;                                                                                       \
    }

namespace {
// The top and bottom margin blocks written by a level's own fills (level 4,
// 16-bit three- and four-channel and 32-bit three-channel pixels); true when
// they were, false when the per-row routine writes them.
#if QX_LEVEL == 4
inline bool constBlocks6(const int16_t* value, void* pDst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,
                         int32_t top, int32_t srcHeight) {
    uint16_t v[3];
    memcpy(v, value, sizeof v);
    // A zero-height block is refused by the fill and writes nothing.
    fill16uC3(v, static_cast<uint16_t*>(pDst), dstStep, RegionSize{dstWidth, top});
    fill16uC3(v, reinterpret_cast<uint16_t*>(rowOf(pDst, dstStep, top + srcHeight)), dstStep,
              RegionSize{dstWidth, dstHeight - top - srcHeight});
    return true;
}
inline bool constBlocks8(const int16_t* value, void* pDst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,
                         int32_t top, int32_t srcHeight) {
    uint16_t v[4];
    memcpy(v, value, sizeof v);
    fill16uC4(v, static_cast<uint16_t*>(pDst), dstStep, RegionSize{dstWidth, top});
    fill16uC4(v, reinterpret_cast<uint16_t*>(rowOf(pDst, dstStep, top + srcHeight)), dstStep,
              RegionSize{dstWidth, dstHeight - top - srcHeight});
    return true;
}
inline bool constBlocks12(const uint32_t* value, void* pDst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,
                          int32_t top, int32_t srcHeight) {
    fill32sC3L4(value, pDst, dstStep, dstWidth, top);
    fill32sC3L4(value, rowOf(pDst, dstStep, top + srcHeight), dstStep, dstWidth, dstHeight - top - srcHeight);
    return true;
}
#else
template <class V>
inline bool constBlocks6(const V*, void*, int32_t, int32_t, int32_t, int32_t, int32_t) { return false; }
template <class V>
inline bool constBlocks8(const V*, void*, int32_t, int32_t, int32_t, int32_t, int32_t) { return false; }
template <class V>
inline bool constBlocks12(const V*, void*, int32_t, int32_t, int32_t, int32_t, int32_t) { return false; }
#endif
template <class V>
inline bool constBlocks3(const V*, void*, int32_t, int32_t, int32_t, int32_t, int32_t) { return false; }
template <class V>
inline bool constBlocks4(const V*, void*, int32_t, int32_t, int32_t, int32_t, int32_t) { return false; }
template <class V>
inline bool constBlocks16(const V*, void*, int32_t, int32_t, int32_t, int32_t, int32_t) { return false; }
}  // namespace

QX_FILTER_CONST_CN(copyConstBorder8uC3, 3, uint8_t)
QX_FILTER_CONST_CN(copyConstBorder8uC4, 4, uint8_t)
QX_FILTER_CONST_CN(copyConstBorder16C3, 6, int16_t)
QX_FILTER_CONST_CN(copyConstBorder16C4, 8, int16_t)
QX_FILTER_CONST_CN(copyConstBorder32C3, 12, uint32_t)
QX_FILTER_CONST_CN(copyConstBorder32C4, 16, uint32_t)
#undef QX_FILTER_CONST_CN

namespace {
// The one-channel constant variants take their sample by value.
template <int P, class V>
inline ResultCode constBorderC1(const void* pSrc, int32_t srcStep, int32_t srcWidth, int32_t srcHeight, void* pDst,
                                int32_t dstStep, int32_t dstWidth, int32_t dstHeight, int32_t top, int32_t left,
                                V value) {
    const ResultCode r =
        constChecks(pSrc, srcStep, srcWidth, srcHeight, pDst, dstStep, dstWidth, dstHeight, top, left, false);
    if (r != resultOk) return r;
    uint8_t px[P];
    memcpy(px, &value, P);
    constBorderRows<P>(pSrc, srcStep, srcWidth, srcHeight, pDst, dstStep, dstWidth, dstHeight, top, left, px, false);
    return resultOk;
}
}  // namespace

ResultCode copyConstBorder8uC1(const void* pSrc, int32_t srcStep, int32_t srcWidth, int32_t srcHeight, void* pDst,
                               int32_t dstStep, int32_t dstWidth, int32_t dstHeight, int32_t top, int32_t left,
                               uint8_t value) {
    return constBorderC1<1>(pSrc, srcStep, srcWidth, srcHeight, pDst, dstStep, dstWidth, dstHeight, top, left, value);
}

ResultCode copyConstBorder16C1(const void* pSrc, int32_t srcStep, int32_t srcWidth, int32_t srcHeight, void* pDst,
                               int32_t dstStep, int32_t dstWidth, int32_t dstHeight, int32_t top, int32_t left,
                               int16_t value) {
    return constBorderC1<2>(pSrc, srcStep, srcWidth, srcHeight, pDst, dstStep, dstWidth, dstHeight, top, left, value);
}

ResultCode copyConstBorder32C1(const void* pSrc, int32_t srcStep, int32_t srcWidth, int32_t srcHeight, void* pDst,
                               int32_t dstStep, int32_t dstWidth, int32_t dstHeight, int32_t top, int32_t left,
                               uint32_t value) {
    return constBorderC1<4>(pSrc, srcStep, srcWidth, srcHeight, pDst, dstStep, dstWidth, dstHeight, top, left, value);
}

#define QX_FILTER_REPLICATE(suffix, P)                                                                          \
    ResultCode copyReplicateBorder##suffix(const void* pSrc, int32_t srcStep, int32_t srcWidth, int32_t srcHeight, \
                                           void* pDst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,   \
                                           int32_t top, int32_t left) {                                        \
        return replicateEntry<P>(pSrc, srcStep, srcWidth, srcHeight, pDst, dstStep, dstWidth, dstHeight, top,   \
                                 left);                                                                        \
    }                                                                                                           \
    ResultCode replicateBorderInPlace##suffix(void* p, int32_t dstStep, int32_t srcWidth, int32_t srcHeight,    \
                                              int32_t dstWidth, int32_t dstHeight, int32_t top, int32_t left) { \
        return replicateInPlace<P>(p, dstStep, srcWidth, srcHeight, dstWidth, dstHeight, top, left);           \
    }
QX_FILTER_REPLICATE(8uC1, 1)
QX_FILTER_REPLICATE(8uC3, 3)
QX_FILTER_REPLICATE(8uC4, 4)
QX_FILTER_REPLICATE(16C1, 2)
QX_FILTER_REPLICATE(16C3, 6)
QX_FILTER_REPLICATE(16C4, 8)
QX_FILTER_REPLICATE(32C1, 4)
QX_FILTER_REPLICATE(32C3, 12)
QX_FILTER_REPLICATE(32C4, 16)
#undef QX_FILTER_REPLICATE

QX_LEVEL_END
