// Region byte copies of levels 0 to 3 and the export entry points of all
// levels. Level 0 copies row by row with copyRow8u; levels 1 to 3 hand the
// region to their two-dimensional copy; level 4's copy2d8u is in
// region_copy_l4.cpp.
#include "address.h"
#include "core.h"
#include "region_services.h"
#include "region_rows.h"
#include "region_simd.h"

QX_LEVEL_BEGIN

using namespace region;

// ---- row copy of levels 0 to 3 -----------------------------------------------------

void copyRow8u(const void* pSrc, void* pDst, int32_t length, int32_t streaming) {
    const uint8_t* s = static_cast<const uint8_t*>(pSrc);
    uint8_t* d = static_cast<uint8_t*>(pDst);
    int32_t n = length;
    if (n >= 64) {
        // One unaligned vector brings the destination to a 16-byte boundary;
        // the bytes it overlaps are rewritten with the same values.
        if (addr(d) & 15) {
            storeu(d, loadu(s));
            const int32_t k = 16 - static_cast<int32_t>(addr(d) & 15);
            s += k;
            d += k;
            n -= k;
        }
        if (streaming)
            copyBlocks<64>(s, d, n, LoadHalves(), Stream());
        else if ((addr(s) & 15) == 0)
            copyBlocks<64>(s, d, n, LoadA(), StoreA());
        else if ((addr(s) & 7) == 4)
            copyBlocks<64>(s, d, n, LoadQuarters(), StoreA());
        else
            copyBlocks<64>(s, d, n, LoadHalves(), StoreA());
    }
    while (n >= 8) {
        move<8>(s, d);
        s += 8;
        d += 8;
        n -= 8;
    }
    copyByBits<4>(s, d, n);
    if (streaming) _mm_sfence();
}

#if QX_LEVEL == 0

namespace {

// Copies rowBytes of each row; joins a packed region into one run when
// joinable says the joined length is safe for this export.
void copyRegionL0(const uint8_t* s, int32_t srcStep, uint8_t* d, int32_t dstStep, int32_t rowBytes,
                  int32_t height, bool joinable) {
    // Streaming is decided from the region before joining, on the 32-bit product.
    const int32_t total = static_cast<int32_t>(static_cast<uint32_t>(rowBytes) * static_cast<uint32_t>(height));
    const int32_t streaming = total > 0x100000 ? 1 : 0;
    if (joinable && srcStep == dstStep && rowBytes == srcStep) {
        rowBytes = total;
        height = 1;
    }
    for (int32_t y = 0; y < height; ++y) {
        copyRow8u(s, d, rowBytes, streaming);
        s = rowAt(s, srcStep, 1);
        d = rowAt(d, dstStep, 1);
    }
}

}  // namespace

#endif

namespace {
// Rows longer than 2^31 - 1 bytes (three-byte and 16-bit pixels), which no
// 32-bit byte count holds: each row in pieces of 2^30 bytes and a last
// piece of the rest, never joined, streaming.
void copyLongRows(const uint8_t* s, int32_t srcStep, uint8_t* d, int32_t dstStep, uint64_t rowLength,
                  int32_t height) {
    constexpr int32_t kPiece = 0x40000000;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* rs = rowAt(s, srcStep, y);
        uint8_t* rd = rowAt(d, dstStep, y);
        inLongPieces<kPiece>(rowLength, [&](uintptr_t at, int32_t piece) {
#if QX_LEVEL == 0
            copyRow8u(addBytes(rs, at), addBytes(rd, at), piece, 1);
#else
            copy2d8u(addBytes(rs, at), 0, addBytes(rd, at), 0, piece, 1);
#endif
        });
    }
}

// The checks and the level's copy of a region of pixelBytes-byte pixels.
ResultCode copyRegion(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, RegionSize roiSize,
                      uint32_t pixelBytes) {
    if (pSrc == nullptr || pDst == nullptr) return resultNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return resultBadSize;
    const uint64_t rowLength = byteCount(roiSize.width, static_cast<int32_t>(pixelBytes));
    if (rowLength > 0x7FFFFFFF) {
        copyLongRows(static_cast<const uint8_t*>(pSrc), srcStep, static_cast<uint8_t*>(pDst), dstStep, rowLength,
                     roiSize.height);
        return resultOk;
    }
    const int32_t rowBytes = static_cast<int32_t>(rowLength);
#if QX_LEVEL == 0
    // 8u C1 joins only below 32768 in both sizes; the others whenever the
    // joined length fits a signed 32-bit count.
    const bool joinable = pixelBytes == 1 ? roiSize.width < 0x8000 && roiSize.height < 0x8000
                                          : int64_t(roiSize.width) * pixelBytes * roiSize.height <= 0x7FFFFFFF;
    copyRegionL0(static_cast<const uint8_t*>(pSrc), srcStep, static_cast<uint8_t*>(pDst), dstStep, rowBytes,
                 roiSize.height, joinable);
#else
    copy2d8u(pSrc, srcStep, pDst, dstStep, rowBytes, roiSize.height);
#endif
    return resultOk;
}
}  // namespace

ResultCode QXIP_CALL copy8uC1Entry(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                   RegionSize roiSize) {
    return copyRegion(pSrc, srcStep, pDst, dstStep, roiSize, 1);
}
ResultCode QXIP_CALL zebiCopy_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                     RegionSize roiSize) {
    return copyRegion(pSrc, srcStep, pDst, dstStep, roiSize, 3);
}
ResultCode QXIP_CALL copyRows16u(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep,
                                 RegionSize roiSize) {
    return copyRegion(pSrc, srcStep, pDst, dstStep, roiSize, 2);
}

#if QX_LEVEL >= 1 && QX_LEVEL <= 3

namespace {

// Streaming row copy: single bytes to a 64-byte destination boundary,
// 64-byte blocks with non-temporal stores, the rest singly. The caller fences.
void copyRowStreaming(const uint8_t* s, uint8_t* d, int32_t n) {
    while (n > 0 && (addr(d) & 63)) {
        *d++ = *s++;
        --n;
    }
    copyBlocks<64>(s, d, n, LoadU(), Stream());
    while (n > 0) {
        *d++ = *s++;
        --n;
    }
}

}  // namespace

void copy2d8u(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, int32_t width, int32_t height) {
    const uint8_t* s = static_cast<const uint8_t*>(pSrc);
    uint8_t* d = static_cast<uint8_t*>(pDst);
    const int64_t exact = int64_t(width) * height;
    bool streaming;
    if (exact > 0x7FFFFFFF) {
        // Too large to join: row by row, streaming.
        streaming = true;
    } else {
        const int32_t total = static_cast<int32_t>(exact);
        if (width == srcStep && width == dstStep) {
            width = total;
            height = 1;
        }
        streaming = false;
        if (width >= 64 && total > 0x20000) {
            const uint32_t estimate = leaf2CacheEstimate();
            streaming = estimate != 0 && static_cast<uint32_t>(total) > estimate / 2;
        }
    }
    if (streaming) {
        for (int32_t y = 0; y < height; ++y) {
            copyRowStreaming(s, d, width);
            s = rowAt(s, srcStep, 1);
            d = rowAt(d, dstStep, 1);
        }
        _mm_sfence();
    } else {
        for (int32_t y = 0; y < height; ++y) {
            copyRowOrdinary(s, d, width);
            s = rowAt(s, srcStep, 1);
            d = rowAt(d, dstStep, 1);
        }
    }
}

#endif

QX_LEVEL_END
