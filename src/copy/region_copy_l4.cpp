// Level-4 two-dimensional byte copy: a driver over six 256-bit row kernels
// and copyBytesAvx2 for gap-free regions.
#include "address.h"
#include "core.h"
#include "region_services.h"
#include "region_simd.h"

QX_LEVEL_BEGIN

using namespace region;

namespace {

// Rows narrower than 512 bytes: one chunk per set bit of the width, largest
// first from the row start; the 256-byte chunk loads all eight vectors
// before storing any.
void copy2dNarrowL4(const uint8_t* s, int32_t srcStep, uint8_t* d, int32_t dstStep, int32_t w, int32_t h) {
    for (int32_t y = 0; y < h; ++y, s = rowAt(s, srcStep, 1), d = rowAt(d, dstStep, 1)) {
        const uint8_t* rs = s;
        uint8_t* rd = d;
        if (w & 256) {
            __m256i v[8];
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) v[i] = loadu32(rs + 32 * i);
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) storeu32(rd + 32 * i, v[i]);
            rs += 256;
            rd += 256;
        }
        copyByBits<128>(rs, rd, w & 255);
    }
}

// Destination, its step and the width multiples of 32 (of 64 for the
// destination and step when streaming): 64-byte blocks with aligned or
// non-temporal stores, then a last ordinary 32-byte chunk.
template <bool Streaming>
void copy2dAlignedRows(const uint8_t* s, int32_t srcStep, uint8_t* d, int32_t dstStep, int32_t w, int32_t h) {
    const int32_t blocks = w & ~63;
    for (int32_t y = 0; y < h; ++y, s = rowAt(s, srcStep, 1), d = rowAt(d, dstStep, 1)) {
        int32_t i = 0;
        for (; i < blocks; i += 64) {
            if (Streaming) {
                stream32(d + i, loadu32(s + i));
                stream32(d + i + 32, loadu32(s + i + 32));
            } else {
                storea32(d + i, loadu32(s + i));
                storea32(d + i + 32, loadu32(s + i + 32));
            }
        }
        if (w & 32) storea32(d + i, loadu32(s + i));
    }
}
void copy2dAlignedL4(const uint8_t* s, int32_t srcStep, uint8_t* d, int32_t dstStep, int32_t w, int32_t h) {
    copy2dAlignedRows<false>(s, srcStep, d, dstStep, w, h);
}
void copy2dStreamAlignedL4(const uint8_t* s, int32_t srcStep, uint8_t* d, int32_t dstStep, int32_t w,
                           int32_t h) {
    copy2dAlignedRows<true>(s, srcStep, d, dstStep, w, h);
}

// Any alignment, rows of at least 512 bytes: an unaligned first 64 bytes,
// aligned 64-byte blocks, and the row's last 64 bytes again, unaligned.
void copy2dUnalignedL4(const uint8_t* s, int32_t srcStep, uint8_t* d, int32_t dstStep, int32_t w, int32_t h) {
    for (int32_t y = 0; y < h; ++y, s = rowAt(s, srcStep, 1), d = rowAt(d, dstStep, 1)) {
        const uint8_t* rs = s;
        uint8_t* rd = d;
        int32_t n = w;
        if (addr(rd) & 63) {
            storeu32(rd, loadu32(rs));
            storeu32(rd + 32, loadu32(rs + 32));
            const int32_t k = 64 - static_cast<int32_t>(addr(rd) & 63);
            rs += k;
            rd += k;
            n -= k;
        }
        while (n >= 64) {
            storea32(rd, loadu32(rs));
            storea32(rd + 32, loadu32(rs + 32));
            rs += 64;
            rd += 64;
            n -= 64;
        }
        if (n > 0) {
            storeu32(d + w - 64, loadu32(s + w - 64));
            storeu32(d + w - 32, loadu32(s + w - 32));
        }
    }
}

// As copy2dAlignedL4 with the stores in backward order: rows from the last,
// each from its end, both halves of a block loaded before either is stored.
// Used when the destination lies a little after the source within a page,
// where forward stores would falsely alias the loads that follow them.
void copy2dAliasSafeL4(const uint8_t* s, int32_t step, uint8_t* d, int32_t w, int32_t h) {
    const int32_t head = w & 32;
    for (int32_t y = h - 1; y >= 0; --y) {
        const uint8_t* rs = rowAt(s, step, y);
        uint8_t* rd = rowAt(d, step, y);
        for (int32_t i = w - 64; i >= head; i -= 64) {
            const __m256i hi = loadu32(rs + i + 32);
            const __m256i lo = loadu32(rs + i);
            storea32(rd + i + 32, hi);
            storea32(rd + i, lo);
        }
        if (head) storea32(rd, loadu32(rs));
    }
}

// Streaming, any alignment: ordinary chunks to a 64-byte destination
// boundary, non-temporal 64-byte blocks, ordinary chunks for the rest.
void copy2dStreamUnalignedL4(const uint8_t* s, int32_t srcStep, uint8_t* d, int32_t dstStep, int32_t w,
                             int32_t h) {
    for (int32_t y = 0; y < h; ++y, s = rowAt(s, srcStep, 1), d = rowAt(d, dstStep, 1)) {
        const uint8_t* rs = s;
        uint8_t* rd = d;
        int32_t n = w;
        if (addr(rd) & 1) {
            *rd++ = *rs++;
            n -= 1;
        }
        if (addr(rd) & 2) {
            move<2>(rs, rd);
            rs += 2, rd += 2, n -= 2;
        }
        if (addr(rd) & 4) {
            move<4>(rs, rd);
            rs += 4, rd += 4, n -= 4;
        }
        if (addr(rd) & 8) {
            move<8>(rs, rd);
            rs += 8, rd += 8, n -= 8;
        }
        if (addr(rd) & 16) {
            storeu(rd, loadu(rs));
            rs += 16, rd += 16, n -= 16;
        }
        if (addr(rd) & 32) {
            storeu32(rd, loadu32(rs));
            rs += 32, rd += 32, n -= 32;
        }
        while (n >= 64) {
            stream32(rd, loadu32(rs));
            stream32(rd + 32, loadu32(rs + 32));
            rs += 64, rd += 64, n -= 64;
        }
        copyByBits<32>(rs, rd, n);
    }
}

bool multipleOf(uintptr_t v, uintptr_t m) { return (v & (m - 1)) == 0; }

void copyStreaming(const uint8_t* s, int32_t srcStep, uint8_t* d, int32_t dstStep, int32_t w, int32_t h) {
    if (multipleOf(addr(d), 64) && multipleOf(static_cast<uint32_t>(dstStep), 64) && multipleOf(w, 32))
        copy2dStreamAlignedL4(s, srcStep, d, dstStep, w, h);
    else
        copy2dStreamUnalignedL4(s, srcStep, d, dstStep, w, h);
    _mm_sfence();
}

}  // namespace

void copy2d8u(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, int32_t width, int32_t height) {
    const uint8_t* s = static_cast<const uint8_t*>(pSrc);
    uint8_t* d = static_cast<uint8_t*>(pDst);
    const int64_t total = int64_t(width) * height;
    if (total > 0x7FFFFFFF) {
        if (width < 512)
            copy2dNarrowL4(s, srcStep, d, dstStep, width, height);
        else
            copyStreaming(s, srcStep, d, dstStep, width, height);
    } else if (width == srcStep && width == dstStep) {
        copyBytesAvx2(s, d, static_cast<int32_t>(total));
    } else if (width < 512) {
        copy2dNarrowL4(s, srcStep, d, dstStep, width, height);
    } else {
        int32_t cache = 0;
        const bool streaming =
            total > 0x300000 && queryLargestCacheSize(&cache) == resultOk && total >= (cache >> 1);
        if (streaming) {
            copyStreaming(s, srcStep, d, dstStep, width, height);
        } else if (!multipleOf(addr(d), 32) || !multipleOf(static_cast<uint32_t>(dstStep), 32) ||
                   !multipleOf(width, 32)) {
            copy2dUnalignedL4(s, srcStep, d, dstStep, width, height);
        } else {
            const int32_t pageGap =
                static_cast<int32_t>(addr(d) & 0xFFF) - static_cast<int32_t>(addr(s) & 0xFFF);
            if (srcStep == dstStep && pageGap >= 0 && pageGap < 160)
                copy2dAliasSafeL4(s, srcStep, d, width, height);
            else
                copy2dAlignedL4(s, srcStep, d, dstStep, width, height);
        }
    }
    _mm256_zeroupper();
}

QX_LEVEL_END
