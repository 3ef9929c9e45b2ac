// Byte-run copies: copyBytesChecked at every level over the level's own
// copy (copyBytesKernel at levels 0 to 2, copyBytesSmall with string moves at
// level 3, copyBytesSmall with copyBytesAvx2 at level 4).
#include "core.h"
#include "region_rows.h"
#include "region_services.h"
#include "region_simd.h"

QX_LEVEL_BEGIN

using namespace region;

namespace {

// Reads one byte of every `stride` of a run before it is streamed, so the
// chunk is in the cache when the copy loads it.
inline void touchForward(const uint8_t* s, int32_t n, int32_t stride) {
    uint32_t sink = 0;
    for (int32_t i = 0; i < n; i += stride) sink += *reinterpret_cast<const volatile uint8_t*>(s + i);
    (void)sink;
}
inline void touchBackward(const uint8_t* s, int32_t n, int32_t stride) {
    uint32_t sink = 0;
    for (int32_t i = n - 1; i >= 0; i -= stride) sink += *reinterpret_cast<const volatile uint8_t*>(s + i);
    (void)sink;
}

#if QX_LEVEL == 0 || QX_LEVEL == 2
// The streaming copy of levels 0 and 2: 256 KiB chunks touched every
// `stride` bytes and copied with non-temporal 16-byte stores, the rest
// likewise, then a fence. The destination is 16-byte aligned; returns the
// count of bytes (0 to 15) left for the caller.
int32_t copyStreamingTouched(const uint8_t*& s, uint8_t*& d, int32_t n, int32_t stride) {
    while (n >= 0x40000) {
        touchForward(s, 0x40000, stride);
#pragma GCC unroll 4
        for (int32_t i = 0; i < 0x40000; i += 16) stream(d + i, loadu(s + i));
        s += 0x40000;
        d += 0x40000;
        n -= 0x40000;
    }
    touchBackward(s, n, stride);
    copyBlocks<16>(s, d, n, LoadU(), Stream());
    _mm_sfence();
    return n;
}

bool streamByEstimate(int32_t n, int32_t threshold, bool strictlyAbove) {
    if (strictlyAbove ? n <= threshold : n < threshold) return false;
    const uint32_t estimate = leaf2CacheEstimate();
    return estimate != 0 && static_cast<uint32_t>(n) >= estimate / 2;
}
#endif

#if QX_LEVEL == 0
// Fewer than 64 bytes: 1 to 3 singly from the last, else 4-byte chunks: the
// last four first, then downwards at 4-aligned destinations, then the first
// four when a gap is left at the start.
void copyShort64(const uint8_t* s, uint8_t* d, int32_t n) {
    if (n < 4) {
        for (int32_t i = n - 1; i >= 0; --i) d[i] = s[i];
        return;
    }
    int32_t i = n - 4;
    move<4>(s + i, d + i);
    i -= static_cast<int32_t>(addr(d + i) & 3);
    if (i == n - 4) i -= 4;
    for (; i >= 0; i -= 4) move<4>(s + i, d + i);
    if (i > -4) move<4>(s, d);
}

void* copyBytesKernel(const void* pSrc, void* pDst, int32_t length) {
    const uint8_t* s = static_cast<const uint8_t*>(pSrc);
    uint8_t* d = static_cast<uint8_t*>(pDst);
    int32_t n = length;
    if (n < 64) {
        copyShort64(s, d, n);
        return pDst;
    }
    bool headed = false;
    if (addr(d) & 15) {
        storeu(d, loadu(s));
        const int32_t k = 16 - static_cast<int32_t>(addr(d) & 15);
        s += k, d += k, n -= k;
        headed = true;
        if (n < 64) {
            copyShort64(s, d, n);
            return pDst;
        }
    }
    const bool asked = n > 0x20000;
    if (streamByEstimate(n, 0x20000, true)) {
        n = copyStreamingTouched(s, d, n, 32);
        if (n > 0) copyShort64(s, d, n);
        return pDst;
    }
    if ((!headed || asked) && (addr(s) & 15) == 0) {
        copyBlocks<64>(s, d, n, LoadA(), StoreA());
        copyBlocks<16>(s, d, n, LoadA(), StoreA());
    } else if ((addr(s) & 7) == 4) {
        copyBlocks<64>(s, d, n, LoadQuarters(), StoreA());
    } else {
        copyBlocks<64>(s, d, n, LoadHalves(), StoreA());
    }
    if (n > 0) copyShort64(s, d, n);
    return pDst;
}
#endif

#if QX_LEVEL == 1
void* copyBytesKernel(const void* pSrc, void* pDst, int32_t length) {
    const uint8_t* s = static_cast<const uint8_t*>(pSrc);
    uint8_t* d = static_cast<uint8_t*>(pDst);
    int32_t n = length;
    if (n < 16) {
        copyShort16(s, d, n);
        return pDst;
    }
    alignHead16(s, d, n);
    if (n >= 128 && n > 0x20000) {
        const uint32_t estimate = leaf2CacheEstimate();
        if (estimate != 0 && static_cast<uint32_t>(n) > estimate / 2) {
            copyBlocks<16>(s, d, n, LoadHalves(), Stream());
            _mm_sfence();
            copyShort16(s, d, n);
            return pDst;
        }
    }
    copyBlocks128(s, d, n);
    return pDst;
}
#endif

#if QX_LEVEL == 2
// Fewer than 64 bytes: 32, 16, 8 (as 8-byte moves) and 4 bytes by the
// count's bits, then 1 to 3 singly from the last.
void copyShortL2(const uint8_t* s, uint8_t* d, int32_t n) {
#pragma GCC unroll 3
    for (int32_t chunk = 32; chunk >= 8; chunk >>= 1) {
        if (n & chunk) {
#pragma GCC unroll 4
            for (int32_t i = 0; i < chunk; i += 8) move<8>(s + i, d + i);
            s += chunk, d += chunk;
        }
    }
    if (n & 4) {
        move<4>(s, d);
        s += 4, d += 4;
    }
    for (int32_t i = (n & 3) - 1; i >= 0; --i) d[i] = s[i];
}

// 64-byte blocks of unaligned loads and aligned stores, then the short copy.
void copyUnalignedSource(const uint8_t* s, uint8_t* d, int32_t n) {
    copyBlocks<64>(s, d, n, LoadU(), StoreA());
    copyShortL2(s, d, n);
}

// Source Shift bytes past a 16-byte boundary, destination aligned: 16 bytes
// unaligned, then 64-byte blocks built from five aligned loads realigned by
// a byte shift, while the fifth load stays inside the run; the rest as for
// any other source. Every load lies inside the run.
template <int Shift>
void copyRealigned(const uint8_t* s, uint8_t* d, int32_t n) {
    storeu(d, loadu(s));
    s += 16, d += 16, n -= 16;
    const uint8_t* base = s - Shift;
    if (n >= 80 - Shift) {
        // Blocks while n >= 80 - Shift, in strips.
        const int32_t blocks = (n - (80 - Shift)) / 64 + 1;
        __m128i a0 = loada(base);
        inStripsOf(static_cast<size_t>(blocks), [&](size_t passes) QX_STRIP_BODY {
            const uint8_t* const stop = base + passes * 64;
            do {
                const __m128i a1 = loada(base + 16), a2 = loada(base + 32), a3 = loada(base + 48),
                              a4 = loada(base + 64);
                storea(d, _mm_alignr_epi8(a1, a0, Shift));
                storea(d + 16, _mm_alignr_epi8(a2, a1, Shift));
                storea(d + 32, _mm_alignr_epi8(a3, a2, Shift));
                storea(d + 48, _mm_alignr_epi8(a4, a3, Shift));
                a0 = a4;
                base += 64, d += 64;
            } while (base != stop);
        });
        s += blocks * 64, n -= blocks * 64;
    }
    copyUnalignedSource(s, d, n);
}

// Both 16-byte aligned: forwards when the source lies 1 to 160 bytes after
// the destination within the page (or just across its boundary), else
// backwards from the run's end.
void copyBothAligned(const uint8_t* s, uint8_t* d, int32_t n) {
    const int32_t gap = static_cast<int32_t>(addr(s) & 0xFFF) - static_cast<int32_t>(addr(d) & 0xFFF);
    if ((gap >= 1 && gap <= 160) || gap < -3936) {
        copyBlocks<64>(s, d, n, LoadA(), StoreA());
        copyByBits<32>(s, d, n);
        return;
    }
    if (n & 1) {
        n -= 1;
        d[n] = s[n];
    }
    if (n & 2) {
        n -= 2;
        move<2>(s + n, d + n);
    }
    if (n & 4) {
        n -= 4;
        move<4>(s + n, d + n);
    }
    if (n & 8) {
        n -= 8;
        move<8>(s + n, d + n);
    }
    if (n & 16) {
        n -= 16;
        storea(d + n, loada(s + n));
    }
    if (n & 32) {
        n -= 32;
        storea(d + n + 16, loada(s + n + 16));
        storea(d + n, loada(s + n));
    }
    // n is now a multiple of 64: blocks from the end, in strips.
    inStripsOf(static_cast<size_t>(n / 64), [&](size_t passes) QX_STRIP_BODY {
        const int32_t stop = n - static_cast<int32_t>(passes) * 64;
        do {
            n -= 64;
            const __m128i v3 = loada(s + n + 48), v2 = loada(s + n + 32), v1 = loada(s + n + 16),
                          v0 = loada(s + n);
            storea(d + n + 48, v3);
            storea(d + n + 32, v2);
            storea(d + n + 16, v1);
            storea(d + n, v0);
        } while (n != stop);
    });
}

void* copyBytesKernel(const void* pSrc, void* pDst, int32_t length) {
    const uint8_t* s = static_cast<const uint8_t*>(pSrc);
    uint8_t* d = static_cast<uint8_t*>(pDst);
    int32_t n = length;
    if (n < 64) {
        copyShortL2(s, d, n);
        return pDst;
    }
    if (addr(d) & 15) {
        storeu(d, loadu(s));
        const int32_t k = 16 - static_cast<int32_t>(addr(d) & 15);
        s += k, d += k, n -= k;
        if (n < 64) {
            copyShortL2(s, d, n);
            return pDst;
        }
        // A destination aligned only by the head, with the source then
        // aligned too, is never streamed.
        if ((addr(s) & 15) == 0) {
            copyBothAligned(s, d, n);
            return pDst;
        }
    }
    if (streamByEstimate(n, 0x100000, false)) {
        n = copyStreamingTouched(s, d, n, 64);
        if (n > 0) copyShortL2(s, d, n);
        return pDst;
    }
    // A source 4, 8 or 12 bytes past a 16-byte boundary is realigned by
    // byte shifts, any other one read with unaligned loads; on this level's
    // rows of a whole-pixel warp of four-byte pixels the two forms took the
    // same time.
    switch (addr(s) & 15) {
        case 0: copyBothAligned(s, d, n); break;
        case 4: copyRealigned<4>(s, d, n); break;
        case 8: copyRealigned<8>(s, d, n); break;
        case 12: copyRealigned<12>(s, d, n); break;
        default: copyUnalignedSource(s, d, n); break;
    }
    return pDst;
}
#endif

#if QX_LEVEL >= 3
// Long runs (16 KiB or more) to a 32-byte aligned destination: an unaligned
// last 64 bytes when the count is not a multiple of 64, then 64-byte groups
// of 16-byte stores from the end towards the start.
template <bool AlignedSource>
inline void copyLongBackward(const uint8_t* s, uint8_t* d, int32_t n) {
    if (n & 63) {
        storeu32(d + n - 32, loadu32(s + n - 32));
        storeu32(d + n - 64, loadu32(s + n - 64));
        n &= ~63;
    }
    while (n > 0) {
        n -= 64;
#pragma GCC unroll 4
        for (int i = 48; i >= 0; i -= 16) storea(d + n + i, AlignedSource ? loada(s + n + i) : loadu(s + n + i));
    }
}
#endif

}  // namespace

#if QX_LEVEL >= 3
void* copyBytesSmall(const void* pSrc, void* pDst, int32_t length) {
    const uint8_t* s = static_cast<const uint8_t*>(pSrc);
    uint8_t* d = static_cast<uint8_t*>(pDst);
    int32_t n = length;
    if (n < 256) {
        copyByBits<128>(s, d, n);
    } else {
        if (addr(d) & 31) {
            storeu32(d, loadu32(s));
            const int32_t k = 32 - static_cast<int32_t>(addr(d) & 31);
            s += k, d += k, n -= k;
        }
        if (n >= 0x4000) {
            if ((addr(s) & 31) == 0)
                copyLongBackward<true>(s, d, n);
            else
                copyLongBackward<false>(s, d, n);
        } else if ((addr(s) & 31) == 0) {
            while (n >= 256) {
#pragma GCC unroll 8
                for (int i = 224; i >= 0; i -= 32) storea32(d + i, loada32(s + i));
                s += 256, d += 256, n -= 256;
            }
            copyByBits<128>(s, d, n);
        } else if (addr(s) & 15) {
            copyBlocks<64>(s, d, n, LoadU(), StoreA());
            copyByBits<128>(s, d, n);
        } else {
            while (n >= 256) {
#pragma GCC unroll 8
                for (int i = 0; i < 256; i += 32) storea32(d + i, loadu32(s + i));
                s += 256, d += 256, n -= 256;
            }
            copyByBits<128>(s, d, n);
        }
    }
    _mm256_zeroupper();
    return pDst;
}

namespace {
// String-move copy of a run of at least 3 bytes. The direction flag is
// cleared for the moves and the caller's flags are restored afterwards.
void copyBytesForward(const void* pSrc, void* pDst, int32_t length) {
    const void* s = pSrc;
    void* d = pDst;
    uint32_t n = static_cast<uint32_t>(length);
    const uintptr_t differ = addr(s) ^ addr(d);
    if (differ & 1) {
        __asm__ __volatile__("pushfl\n\tcld\n\trep movsb\n\tpopfl" : "+S"(s), "+D"(d), "+c"(n) : : "memory", "cc");
    } else if (differ & 2) {
        // Bit 0: one leading byte; bit 1: one trailing byte.
        const uint32_t lead = addr(d) & 1;
        uint32_t words = (n - lead) >> 1;
        const uint32_t plan = lead | (((n - lead) & 1) << 1);
        __asm__ __volatile__(
            "pushfl\n\tcld\n\t"
            "testl $1, %3\n\tjz 1f\n\tmovsb\n"
            "1:\n\trep movsw\n\t"
            "testl $2, %3\n\tjz 2f\n\tmovsb\n"
            "2:\n\tpopfl"
            : "+S"(s), "+D"(d), "+c"(words)
            : "r"(plan)
            : "memory", "cc");
    } else {
        // Bits 0 and 1: the destination's low bits at entry, one byte and
        // then two; bits 2 and 3: two and one trailing bytes.
        const uint32_t lead = addr(d) & 3;
        const uint32_t rest = n - (lead & 1) - (lead & 2);
        uint32_t dwords = rest >> 2;
        const uint32_t plan = lead | ((rest & 2) << 1) | ((rest & 1) << 3);
        __asm__ __volatile__(
            "pushfl\n\tcld\n\t"
            "testl $1, %3\n\tjz 1f\n\tmovsb\n"
            "1:\n\ttestl $2, %3\n\tjz 2f\n\tmovsw\n"
            "2:\n\trep movsl\n\t"
            "testl $4, %3\n\tjz 3f\n\tmovsw\n"
            "3:\n\ttestl $8, %3\n\tjz 4f\n\tmovsb\n"
            "4:\n\tpopfl"
            : "+S"(s), "+D"(d), "+c"(dwords)
            : "r"(plan)
            : "memory", "cc");
    }
}
}  // namespace
#endif

#if QX_LEVEL == 4
namespace {
// 64-byte blocks with non-temporal stores to a 32-byte aligned destination;
// the caller fences.
void copyBlocksStreamL4(const uint8_t* s, uint8_t* d, int32_t n) {
    for (int32_t i = 0; i < n; i += 64) {
        stream32(d + i, loadu32(s + i));
        stream32(d + i + 32, loadu32(s + i + 32));
    }
}
// 64-byte blocks from the end towards the start; destination + n is a
// multiple of 32.
void copyBlocksBackwardL4(const uint8_t* s, uint8_t* d, int32_t n) {
    for (int32_t i = n - 64; i >= 0; i -= 64) {
        const __m256i hi = loadu32(s + i + 32);
        const __m256i lo = loadu32(s + i);
        storea32(d + i + 32, hi);
        storea32(d + i, lo);
    }
}
}  // namespace

void* copyBytesAvx2(const void* pSrc, void* pDst, int32_t length) {
    const uint8_t* s = static_cast<const uint8_t*>(pSrc);
    uint8_t* d = static_cast<uint8_t*>(pDst);
    int32_t n = length;
    if (n < 0x8000) return copyBytesSmall(s, d, n);
    int32_t cache = 0;
    if (n > 0x400000 && queryLargestCacheSize(&cache) == resultOk && n >= (cache >> 1)) {
        if (addr(d) & 63) {
            const int32_t k = 64 - static_cast<int32_t>(addr(d) & 63);
            copyBytesSmall(s, d, k);
            s += k, d += k, n -= k;
        }
        copyBlocksStreamL4(s, d, n & ~63);
        if (n & 63) copyBytesSmall(s + (n & ~63), d + (n & ~63), n & 63);
        _mm_sfence();
    } else {
        const uint32_t gap = static_cast<uint32_t>(addr(d) & 0xFFF) - static_cast<uint32_t>(addr(s) & 0xFFF);
        if (gap >= 160) {
            copyBytesForward(s, d, n);
        } else {
            // The destination lies 0 to 159 bytes after the source within the
            // page: backwards, so loads never wait on the stores just issued.
            const int32_t e = static_cast<int32_t>(addr(d + n) & 63);
            if (e) {
                n -= e;
                copyBytesSmall(s + n, d + n, e);
            }
            copyBlocksBackwardL4(s + (n & 63), d + (n & 63), n & ~63);
            if (n & 63) copyBytesSmall(s, d, n & 63);
        }
    }
    _mm256_zeroupper();
    return pDst;
}
#endif

ResultCode copyBytesChecked(const void* pSrc, void* pDst, int32_t length) {
    if (pSrc == nullptr || pDst == nullptr) return resultNullPointer;
    if (length <= 0) return resultBadSize;
#if QX_LEVEL <= 2
    copyBytesKernel(pSrc, pDst, length);
#elif QX_LEVEL == 3
    if (length < 0x8000)
        copyBytesSmall(pSrc, pDst, length);
    else
        copyBytesForward(pSrc, pDst, length);
#else
    if (length < 0x8000)
        copyBytesSmall(pSrc, pDst, length);
    else
        copyBytesAvx2(pSrc, pDst, length);
#endif
    return resultOk;
}

QX_LEVEL_END
