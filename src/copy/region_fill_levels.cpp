// Region fills and internal constant fills. Levels 0 to 3 drive the pattern
// row kernels below; level 4 hands regions to its own fills
// (region_fill_l4.cpp). The channel fills and fill8uAC4 store single
// samples at every level.
#include "address.h"
#include "core.h"
#include "region_fill.h"
#include "region_kernels.h"
#include "region_services.h"
#include "region_simd.h"

QX_LEVEL_BEGIN

using namespace region;

namespace {

// The pattern row kernel. Elements of Elem bytes; the pattern buffer holds
// the element repeated from channel 0. One vector per 64-byte block, or
// three vectors per 48-byte block for 3-, 6- and 12-byte elements (48 bytes
// is a whole number of each). When the destination is realigned by the
// head, the pattern moves by the same amount so every later byte stays in
// phase with its position in the row.
template <int Elem>
void fillPatternRow(const uint8_t* pattern, void* pDst, int32_t n, int32_t nonTemporal) {
    constexpr bool three = Elem == 3 || Elem == 6 || Elem == 12;
    constexpr int32_t block = three ? 48 : 64;
    uint8_t* d = static_cast<uint8_t*>(pDst);
    const uint8_t* p = pattern;
    __m128i v0 = Elem == 1 ? loada(p) : loadu(p);
    __m128i v1 = three ? loadu(p + 16) : v0;
    __m128i v2 = three ? loadu(p + 32) : v0;
    if (n >= block) {
        if (addr(d) & 15) {
            storeu(d, v0);
            const int32_t k = 16 - static_cast<int32_t>(addr(d) & 15);
            d += k;
            n -= k;
            if (Elem != 1) {
                p += k;
                v0 = loadu(p);
                if (three) {
                    v1 = loadu(p + 16);
                    v2 = loadu(p + 32);
                }
            }
        }
        if (nonTemporal) {
            for (; n >= block; n -= block, d += block) {
                stream(d, v0);
                stream(d + 16, three ? v1 : v0);
                stream(d + 32, three ? v2 : v0);
                if (!three) stream(d + 48, v0);
            }
            _mm_sfence();
        } else {
            for (; n >= block; n -= block, d += block) {
                storea(d, v0);
                storea(d + 16, three ? v1 : v0);
                storea(d + 32, three ? v2 : v0);
                if (!three) storea(d + 48, v0);
            }
        }
    }
    // Fewer than one block left: whole vectors in phase, in order.
    if (three || Elem == 1) {
        if (n >= 16) {
            storeu(d, v0);
            d += 16, n -= 16;
            if (n >= 16) {
                storeu(d, three ? v1 : v0);
                d += 16, n -= 16;
                if (!three && n >= 16) {
                    storeu(d, v0);
                    d += 16, n -= 16;
                }
            }
        }
    } else if (n >= 16) {
        storeu(d, v0);
        d += 16, n -= 16;
        for (int i = 0; i < 2 && n > 16; ++i) {
            storeu(d, v0);
            d += 16, n -= 16;
        }
    }
    // At most 16 bytes are missing.
    if (Elem == 1) {
        for (int32_t i = 0; i < n; ++i) d[i] = pattern[0];
    } else {
        // Whole elements backwards from the row's end: they are in phase with
        // the row start, and the first one may overlap bytes that already
        // hold the same values.
        uint8_t* end = d + n;
        for (int32_t covered = 0; covered < n; covered += Elem) {
            end -= Elem;
            storeElement<Elem>(end, pattern);
        }
    }
}

}  // namespace

#if QX_LEVEL <= 3

namespace {

// Whether a fill of total bytes is written with non-temporal stores: above
// 0x80000 bytes and not below the largest cache.
bool fillStreams(int64_t total) {
    if (total <= 0x80000) return false;
    int32_t cache = 0;
    return queryLargestCacheSize(&cache) == resultOk && total >= cache;
}

// Builds the pattern buffer (the element repeated over `bytes` bytes) and
// runs the row kernel once per row, or once for a packed region whose
// length fits a signed 32-bit count.
template <int Elem>
void fillRegion(const uint8_t* element, uint8_t* d, int32_t step, int32_t width, int32_t height,
                int32_t patternBytes) {
    alignas(16) uint8_t pattern[80];
    for (int32_t i = 0; i < patternBytes; ++i) pattern[i] = element[i % Elem];
    const int64_t rowBytes = int64_t(width) * Elem;
    const int64_t total = rowBytes * height;
    const int32_t nonTemporal = fillStreams(total) ? 1 : 0;
    if (rowBytes == step && total <= 0x7FFFFFFF) {
        fillPatternRow<Elem>(pattern, d, static_cast<int32_t>(total), nonTemporal);
        return;
    }
    if (rowBytes <= 0x7FFFFFFF) {
        for (int32_t y = 0; y < height; ++y, d = rowAt(d, step, 1))
            fillPatternRow<Elem>(pattern, d, static_cast<int32_t>(rowBytes), nonTemporal);
        return;
    }
    // Rows longer than 2^31 - 1 bytes: pieces of whole elements, each
    // starting in phase with the row, the last one holding the rest.
    constexpr int32_t kPiece = 0x40000000 / Elem * Elem;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = rowAt(d, step, y);
        inLongPieces<kPiece, Elem>(uint64_t(rowBytes), [&](uintptr_t at, int32_t piece) {
            fillPatternRow<Elem>(pattern, addBytes(row, at), piece, nonTemporal);
        });
    }
}

}  // namespace

void fillPattern8u(const uint8_t* pattern, void* pDst, int32_t lengthBytes, int32_t nonTemporal) {
    fillPatternRow<1>(pattern, pDst, lengthBytes, nonTemporal);
}
void fillPattern32(const uint8_t* pattern, void* pDst, int32_t lengthBytes, int32_t nonTemporal) {
    fillPatternRow<4>(pattern, pDst, lengthBytes, nonTemporal);
}
void fillPattern16u(const uint8_t* pattern, void* pDst, int32_t lengthBytes, int32_t nonTemporal) {
    fillPatternRow<2>(pattern, pDst, lengthBytes, nonTemporal);
}
void fill16uC4Row(const uint8_t* pattern, void* pDst, int32_t lengthBytes, int32_t nonTemporal) {
    fillPatternRow<8>(pattern, pDst, lengthBytes, nonTemporal);
}
void fillPattern8uC3(const uint8_t* pattern, void* pDst, int32_t lengthBytes, int32_t nonTemporal) {
    fillPatternRow<3>(pattern, pDst, lengthBytes, nonTemporal);
}
void fillPattern16uC3(const uint8_t* pattern, void* pDst, int32_t lengthBytes, int32_t nonTemporal) {
    fillPatternRow<6>(pattern, pDst, lengthBytes, nonTemporal);
}
void fillPattern32C3(const uint8_t* pattern, void* pDst, int32_t lengthBytes, int32_t nonTemporal) {
    fillPatternRow<12>(pattern, pDst, lengthBytes, nonTemporal);
}

#endif  // QX_LEVEL <= 3

void fillPattern32C4(const uint8_t* pattern, void* pDst, int32_t lengthBytes, int32_t nonTemporal) {
    fillPatternRow<16>(pattern, pDst, lengthBytes, nonTemporal);
}

// ---- entry points -------------------------------------------------------------------

namespace {

// Runs the level's fill of Elem-byte pixels; value points at the pixel's
// bytes. Levels 0 to 3 pass the pattern kernels a buffer of the pixel
// repeated (16 bytes for 1-byte pixels, 63 for 3-byte, 72 for 6-byte,
// 32 for the others).
template <int Elem>
void fillPixels(const void* value, uint8_t* d, int32_t step, int32_t width, int32_t height) {
#if QX_LEVEL == 4
    if constexpr (Elem == 1) {
        fill8uAvx2(*static_cast<const uint8_t*>(value), d, step, width, height);
    } else if constexpr (Elem == 4) {
        fill32Avx2(static_cast<const uint32_t*>(value), d, step, width, height);
    } else if constexpr (Elem == 2) {
        uint16_t v;
        memcpy(&v, value, 2);
        fill16uC1Avx2(v, reinterpret_cast<uint16_t*>(d), step, width, height);
    } else if constexpr (Elem == 6) {
        fill16uC3Avx2(static_cast<const uint16_t*>(value), reinterpret_cast<uint16_t*>(d), step, width, height);
    } else if constexpr (Elem == 8) {
        fill16uC4Avx2(static_cast<const uint16_t*>(value), reinterpret_cast<uint16_t*>(d), step, width, height);
    } else {
        fill8uC3Avx2(static_cast<const uint8_t*>(value), d, step, width, height);
    }
#else
    constexpr int32_t patternBytes = Elem == 1 ? 16 : Elem == 3 ? 63 : Elem == 6 ? 72 : 32;
    uint8_t element[Elem];
    memcpy(element, value, Elem);
    fillRegion<Elem>(element, d, step, width, height, patternBytes);
#endif
}

// The checks of every pixel fill: -8 for a null destination, then a null
// value array; -6 for a width, then a height, of zero or less.
template <int Elem>
ResultCode checkedFill(const void* value, void* pDst, int32_t dstStep, RegionSize roiSize) {
    if (pDst == nullptr || value == nullptr) return resultNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return resultBadSize;
    fillPixels<Elem>(value, static_cast<uint8_t*>(pDst), dstStep, roiSize.width, roiSize.height);
    return resultOk;
}

}  // namespace

ResultCode QXIP_CALL set8uC1Entry(uint8_t value, uint8_t* pDst, int32_t dstStep, RegionSize roiSize) {
    return checkedFill<1>(&value, pDst, dstStep, roiSize);
}
ResultCode QXIP_CALL set8uC4Entry(const uint8_t value[4], uint8_t* pDst, int32_t dstStep, RegionSize roiSize) {
    return checkedFill<4>(value, pDst, dstStep, roiSize);
}
ResultCode QXIP_CALL fill16uC1(uint16_t value, uint16_t* pDst, int32_t dstStep, RegionSize roiSize) {
    return checkedFill<2>(&value, pDst, dstStep, roiSize);
}
ResultCode QXIP_CALL set16uC1Entry(uint16_t value, uint16_t* pDst, int32_t dstStep, RegionSize roiSize) {
    return fill16uC1(value, pDst, dstStep, roiSize);
}
ResultCode QXIP_CALL fill16uC3(const uint16_t value[3], uint16_t* pDst, int32_t dstStep, RegionSize roiSize) {
    return checkedFill<6>(value, pDst, dstStep, roiSize);
}
ResultCode QXIP_CALL fill16uC4(const uint16_t value[4], uint16_t* pDst, int32_t dstStep, RegionSize roiSize) {
    return checkedFill<8>(value, pDst, dstStep, roiSize);
}
ResultCode QXIP_CALL fill8uC3(const uint8_t value[3], uint8_t* pDst, int32_t dstStep, RegionSize roiSize) {
    return checkedFill<3>(value, pDst, dstStep, roiSize);
}

// ---- single-sample fills ------------------------------------------------------------------

namespace {

// Stores value at every Stride-th sample of each row; nothing else is read
// or written. Levels 0 to 2 store two pixels per step, levels 3 and 4 rows
// of 32 or more pixels in groups of 32.
template <class T, int Stride>
void fillSamples(T value, T* pDst, int32_t step, int32_t width, int32_t height) {
    // Samples are stored bytewise-safe: 16-bit channels may sit at odd addresses.
    const auto put = [value](uint8_t* p) { memcpy(p, &value, sizeof(T)); };
    constexpr int32_t pixel = Stride * static_cast<int32_t>(sizeof(T));
    uint8_t* row = reinterpret_cast<uint8_t*>(pDst);
    for (int32_t y = 0; y < height; ++y, row = rowAt(row, step, 1)) {
        uint8_t* p = row;
        int32_t i = 0;
#if QX_LEVEL <= 2
        // Unrolled so that the loop branch is amortised over several pairs and
        // the speed does not hang on where the short loop body lands.
#pragma GCC unroll 4
        for (; i + 2 <= width; i += 2, p += 2 * pixel) {
            put(p);
            put(p + pixel);
        }
#else
        for (; i + 32 <= width; i += 32, p += 32 * pixel) {
#pragma GCC unroll 32
            for (int k = 0; k < 32; ++k) put(p + k * pixel);
        }
#endif
        for (; i < width; ++i, p += pixel) put(p);
    }
}

template <class T, int Stride>
ResultCode setChannel(T value, T* pDst, int32_t dstStep, RegionSize roiSize) {
    if (pDst == nullptr) return resultNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return resultBadSize;
    fillSamples<T, Stride>(value, pDst, dstStep, roiSize.width, roiSize.height);
    return resultOk;
}

}  // namespace

ResultCode QXIP_CALL zebiSet_8u_C3CR(uint8_t value, uint8_t* pDst, int32_t dstStep, RegionSize roiSize) {
    return setChannel<uint8_t, 3>(value, pDst, dstStep, roiSize);
}
ResultCode QXIP_CALL zebiSet_8u_C4CR(uint8_t value, uint8_t* pDst, int32_t dstStep, RegionSize roiSize) {
    return setChannel<uint8_t, 4>(value, pDst, dstStep, roiSize);
}
ResultCode QXIP_CALL zebiSet_16u_C3CR(uint16_t value, uint16_t* pDst, int32_t dstStep, RegionSize roiSize) {
    return setChannel<uint16_t, 3>(value, pDst, dstStep, roiSize);
}

ResultCode QXIP_CALL fill8uAC4(const uint8_t value[3], uint8_t* pDst, int32_t dstStep, RegionSize roiSize) {
    if (pDst == nullptr || value == nullptr) return resultNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return resultBadSize;
    const uint8_t v0 = value[0], v1 = value[1], v2 = value[2];
    uint8_t* row = pDst;
    for (int32_t y = 0; y < roiSize.height; ++y, row = rowAt(row, dstStep, 1)) {
        uint8_t* p = row;
        int32_t j = 0;
        for (; j + 2 <= roiSize.width; j += 2, p += 8) {
            p[0] = v0, p[1] = v1, p[2] = v2;
            p[4] = v0, p[5] = v1, p[6] = v2;
        }
        if (j < roiSize.width) p[0] = v0, p[1] = v1, p[2] = v2;
    }
    return resultOk;
}

QX_LEVEL_END
