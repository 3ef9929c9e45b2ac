// The table-lookup kernels: every sample is replaced by the entry of its
// channel's table at the sample's value (16s samples index entry x + 32768).
// Each level has its own copy of the same code: scalar table reads, the
// looked-up entries of a group assembled in a register and written with one
// 4-, 8- or 16-byte store, so every destination byte is written once. The
// two-buffer members store their groups non-temporally and end with a store
// fence; the in-place and AC4 members use ordinary stores only.
#include <emmintrin.h>
#include <string.h>

#include "address.h"
#include "level.h"
#include "platform.h"
#include "lut_seams.h"

QX_LEVEL_BEGIN

namespace {

// ---- stores -------------------------------------------------------------------

template <class T>
inline T load(const void* p) {
    T v;
    memcpy(&v, p, sizeof(T));
    return v;
}
template <class T>
inline void store(void* p, T v) {
    memcpy(p, &v, sizeof(T));
}

// A 4-byte group store (non-temporal when Stream).
template <bool Stream>
inline void store4(void* p, uint32_t v) {
    if (Stream)
        _mm_stream_si32(static_cast<int*>(p), static_cast<int>(v));
    else
        store<uint32_t>(p, v);
}
// An 8-byte group store, low word first.
template <bool Stream>
inline void store8(void* p, uint32_t lo, uint32_t hi) {
    if (Stream) {
        _mm_stream_si32(static_cast<int*>(p), static_cast<int>(lo));
        _mm_stream_si32(static_cast<int*>(p) + 1, static_cast<int>(hi));
    } else {
        store<uint64_t>(p, static_cast<uint64_t>(hi) << 32 | lo);
    }
}
// A 16-byte aligned group store.
template <bool Stream>
inline void store16(void* p, __m128i v) {
    if (Stream)
        _mm_stream_si128(static_cast<__m128i*>(p), v);
    else
        _mm_store_si128(static_cast<__m128i*>(p), v);
}

template <bool Stream>
inline void finish() {
    if (Stream) _mm_sfence();
}

// The row routines, and the row loops around them, are inlined wherever they
// are called: inlined into an in-place kernel, a routine sees its source and
// destination as one pointer and keeps its loads and stores in the registers
// that this frees.
#define QX_LUT_INLINE inline __attribute__((always_inline))

// A row routine: one row of `width` pixels from s to d through the tables.
using RowRoutine = void (*)(const uint8_t* s, uint8_t* d, int32_t width, const uint8_t* tables);
// A row loop: `height` rows of `width` pixels.
using RowLoop = void (*)(const uint8_t* s, int32_t srcStep, uint8_t* d, int32_t dstStep, int32_t width,
                         int32_t height, const uint8_t* tables);

// Rows of 2^31 bytes or more, whose byte offsets no int32_t holds: each row
// in pieces of 2^27 pixels and a last piece of the rest, every piece a
// one-row image of its own to the row loop. The pieces are multiples of 64
// bytes, so each starts at the row start's alignment and takes the same
// path; a row routine that works right to left does so within each piece.
template <int32_t PixelBytes>
QX_NOINLINE void eachLongRow(const uint8_t* s, int32_t srcStep, uint8_t* d, int32_t dstStep, int32_t width,
                             int32_t height, const uint8_t* tables, RowLoop rows) {
    const uint64_t rowBytes = byteCount(width, PixelBytes);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* sr = rowAt(s, srcStep, y);
        uint8_t* dr = rowAt(d, dstStep, y);
        inLongPieces<(PixelBytes << 27), PixelBytes>(rowBytes, [&](uintptr_t at, int32_t bytes) {
            rows(addBytes(sr, at), 0, addBytes(dr, at), 0, bytes / PixelBytes, 1, tables);
        });
    }
}

// Rows top to bottom through the row routine. Rows shorter than 2^31 bytes
// (every row but the longest) are one run each, which the row routines index
// plainly: no offset within such a row overflows. The row pointers move by
// their steps from one row of the image to the next and never past the last
// row, where a step of hundreds of millions of bytes could leave the address
// space; plain pointers keep the row routines' loops in indexed addressing.
template <int32_t PixelBytes, RowRoutine Row>
QX_LUT_INLINE void eachRow(const uint8_t* s, int32_t srcStep, uint8_t* d, int32_t dstStep, int32_t width,
                           int32_t height, const uint8_t* tables) {
    if (byteCount(width, PixelBytes) > 0x7FFFFFFF) {
        eachLongRow<PixelBytes>(s, srcStep, d, dstStep, width, height, tables, eachRow<PixelBytes, Row>);
        return;
    }
    for (int32_t y = 0;;) {
        Row(s, d, width, tables);
        if (++y == height) break;
        s += srcStep;
        d += dstStep;
    }
}

// ---- 8-bit samples -------------------------------------------------------------------

// Four looked-up bytes of one table, lowest address first.
inline uint32_t gather4(const uint8_t* s, const uint8_t* t) {
    return static_cast<uint32_t>(t[s[0]]) | static_cast<uint32_t>(t[s[1]]) << 8 |
           static_cast<uint32_t>(t[s[2]]) << 16 | static_cast<uint32_t>(t[s[3]]) << 24;
}
// Four looked-up bytes, sample i through table ti.
inline uint32_t gather4(const uint8_t* s, const uint8_t* t0, const uint8_t* t1, const uint8_t* t2,
                        const uint8_t* t3) {
    return static_cast<uint32_t>(t0[s[0]]) | static_cast<uint32_t>(t1[s[1]]) << 8 |
           static_cast<uint32_t>(t2[s[2]]) << 16 | static_cast<uint32_t>(t3[s[3]]) << 24;
}

// C1, left to right: groups of 8, one group of 4, then single samples.
template <bool Stream>
QX_LUT_INLINE void row8uC1(const uint8_t* s, uint8_t* d, int32_t width, const uint8_t* t) {
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) store8<Stream>(d + x, gather4(s + x, t), gather4(s + x + 4, t));
    if (width - x >= 4) {
        store4<Stream>(d + x, gather4(s + x, t));
        x += 4;
    }
    for (; x < width; ++x) d[x] = t[s[x]];
}

// C3: groups of 8 pixels as three 8-byte stores, then single pixels. A
// streaming destination row that does not start on 8 bytes goes pixel by pixel.
template <bool Stream>
QX_LUT_INLINE void row8uC3(const uint8_t* s, uint8_t* d, int32_t width, const uint8_t* t) {
    int32_t x = 0;
    if (!Stream || (reinterpret_cast<uintptr_t>(d) & 7) == 0) {
        const uint8_t *t0 = t, *t1 = t + 256, *t2 = t + 512;
        for (; x + 8 <= width; x += 8) {
            // Byte b of the 24 uses table b % 3.
            const uint8_t* sp = s + 3 * x;
            uint8_t* dp = d + 3 * x;
            store8<Stream>(dp, gather4(sp, t0, t1, t2, t0), gather4(sp + 4, t1, t2, t0, t1));
            store8<Stream>(dp + 8, gather4(sp + 8, t2, t0, t1, t2), gather4(sp + 12, t0, t1, t2, t0));
            store8<Stream>(dp + 16, gather4(sp + 16, t1, t2, t0, t1), gather4(sp + 20, t2, t0, t1, t2));
        }
    }
    for (; x < width; ++x) {
        const uint8_t* sp = s + 3 * x;
        uint8_t* dp = d + 3 * x;
        const uint8_t a = t[sp[0]], b = t[256 + sp[1]], c = t[512 + sp[2]];
        dp[0] = a;
        dp[1] = b;
        dp[2] = c;
    }
}

// C4, right to left: pairs of pixels from the row end as one 8-byte store,
// then the first pixel (odd widths) as one 4-byte store.
template <bool Stream>
QX_LUT_INLINE void row8uC4(const uint8_t* s, uint8_t* d, int32_t width, const uint8_t* t) {
    int32_t x = width;
    while (x >= 2) {
        x -= 2;
        store8<Stream>(d + 4 * x, gather4(s + 4 * x, t, t + 256, t + 512, t + 768),
                       gather4(s + 4 * x + 4, t, t + 256, t + 512, t + 768));
    }
    if (x == 1) store4<Stream>(d, gather4(s, t, t + 256, t + 512, t + 768));
}

// AC4, right to left pixel by pixel: three byte stores; the fourth byte is
// neither read nor written.
QX_LUT_INLINE void row8uAC4(const uint8_t* s, uint8_t* d, int32_t width, const uint8_t* t) {
    for (int32_t x = width - 1; x >= 0; --x) {
        const uint8_t* sp = s + 4 * x;
        uint8_t* dp = d + 4 * x;
        const uint8_t a = t[sp[0]], b = t[256 + sp[1]], c = t[512 + sp[2]];
        dp[0] = a;
        dp[1] = b;
        dp[2] = c;
    }
}

// A two-buffer 8-bit kernel from its row routine.
template <bool Stream, int32_t PixelBytes, RowRoutine Row>
void lookup8u(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, int32_t width, int32_t height,
              const uint8_t* tables) {
    eachRow<PixelBytes, Row>(pSrc, srcStep, pDst, dstStep, width, height, tables);
    finish<Stream>();
}

template <void (*Kernel)(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t, const uint8_t*)>
void inPlace8(uint8_t* p, int32_t step, int32_t width, int32_t height, const uint8_t* tables) {
    Kernel(p, step, p, step, width, height, tables);
}

// ---- 16-bit samples ------------------------------------------------------------------

// Entry of channel j for the sample at p: unsigned samples index their
// value, signed ones their value + 32768.
template <class S>
inline uint16_t entry16(const uint8_t* p, const uint8_t* tables, int32_t j) {
    const uint16_t raw = load<uint16_t>(p);
    const uint16_t index = sizeof(S) == 2 && static_cast<S>(-1) < 0 ? static_cast<uint16_t>(raw ^ 0x8000u) : raw;
    return load<uint16_t>(tables + lutTable16Bytes * j + 2 * index);
}

// C1: an odd destination goes right to left in pairs from the row end,
// then the first sample of an odd width; otherwise single samples up to a
// 16-byte boundary (when the row reaches it), groups of 8 as aligned 16-byte
// stores, then single samples.
template <class S, bool Stream>
QX_LUT_INLINE void row16C1(const uint8_t* s, uint8_t* d, int32_t width, const uint8_t* t) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(d);
    if (a & 1) {
        int32_t x = width;
        while (x >= 2) {
            x -= 2;
            const uint16_t e0 = entry16<S>(s + 2 * x, t, 0), e1 = entry16<S>(s + 2 * x + 2, t, 0);
            store<uint16_t>(d + 2 * x, e0);
            store<uint16_t>(d + 2 * x + 2, e1);
        }
        if (x == 1) store<uint16_t>(d, entry16<S>(s, t, 0));
        return;
    }
    const int32_t head = static_cast<int32_t>(((16u - (a & 15u)) & 15u) / 2u);
    int32_t x = 0;
    if (head <= width) {
        for (; x < head; ++x) store<uint16_t>(d + 2 * x, entry16<S>(s + 2 * x, t, 0));
        for (; x + 8 <= width; x += 8) {
            alignas(16) uint16_t e[8];
            for (int32_t i = 0; i < 8; ++i) e[i] = entry16<S>(s + 2 * (x + i), t, 0);
            store16<Stream>(d + 2 * x, _mm_load_si128(reinterpret_cast<const __m128i*>(e)));
        }
    }
    for (; x < width; ++x) store<uint16_t>(d + 2 * x, entry16<S>(s + 2 * x, t, 0));
}

template <class S>
inline void pixel16(const uint8_t* s, uint8_t* d, const uint8_t* t, int32_t channels) {
    uint16_t e[4];
    for (int32_t j = 0; j < channels; ++j) e[j] = entry16<S>(s + 2 * j, t, j);
    for (int32_t j = 0; j < channels; ++j) store<uint16_t>(d + 2 * j, e[j]);
}

// C3: an odd destination goes right to left pixel by pixel; otherwise pairs
// of pixels (12 bytes) as one 8-byte and one 4-byte store, then the last
// pixel of an odd width as three 2-byte stores.
template <class S, bool Stream>
QX_LUT_INLINE void row16C3(const uint8_t* s, uint8_t* d, int32_t width, const uint8_t* t) {
    if (reinterpret_cast<uintptr_t>(d) & 1) {
        for (int32_t x = width - 1; x >= 0; --x) pixel16<S>(s + 6 * x, d + 6 * x, t, 3);
        return;
    }
    int32_t x = 0;
    for (; x + 2 <= width; x += 2) {
        // Samples 0 .. 5 of the pair use channels 0, 1, 2, 0, 1, 2.
        const uint8_t* sp = s + 6 * x;
        const uint32_t e0 = entry16<S>(sp, t, 0), e1 = entry16<S>(sp + 2, t, 1), e2 = entry16<S>(sp + 4, t, 2);
        const uint32_t e3 = entry16<S>(sp + 6, t, 0), e4 = entry16<S>(sp + 8, t, 1), e5 = entry16<S>(sp + 10, t, 2);
        store8<Stream>(d + 6 * x, e0 | e1 << 16, e2 | e3 << 16);
        store4<Stream>(d + 6 * x + 8, e4 | e5 << 16);
    }
    if (x < width) pixel16<S>(s + 6 * x, d + 6 * x, t, 3);
}

// C4: a destination off 8 bytes goes right to left pixel by pixel; one off
// 16 bytes maps its first pixel alone; then pairs of pixels as aligned
// 16-byte stores and the last pixel when one remains.
template <class S, bool Stream>
QX_LUT_INLINE void row16C4(const uint8_t* s, uint8_t* d, int32_t width, const uint8_t* t) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(d);
    if (a & 7) {
        for (int32_t x = width - 1; x >= 0; --x) pixel16<S>(s + 8 * x, d + 8 * x, t, 4);
        return;
    }
    int32_t x = 0;
    if (a & 15) {
        pixel16<S>(s, d, t, 4);
        x = 1;
    }
    for (; x + 2 <= width; x += 2) {
        alignas(16) uint16_t e[8];
        for (int32_t i = 0; i < 8; ++i) e[i] = entry16<S>(s + 8 * x + 2 * i, t, i & 3);
        store16<Stream>(d + 8 * x, _mm_load_si128(reinterpret_cast<const __m128i*>(e)));
    }
    if (x < width) pixel16<S>(s + 8 * x, d + 8 * x, t, 4);
}

// AC4, left to right: per pixel of a pair one 4-byte store of samples 0 and
// 1 and one 2-byte store of sample 2; the last pixel of an odd width as three
// 2-byte stores. The fourth sample is neither read nor written.
template <class S>
QX_LUT_INLINE void row16AC4(const uint8_t* s, uint8_t* d, int32_t width, const uint8_t* t) {
    int32_t x = 0;
    for (; x + 2 <= width; x += 2) {
        for (int32_t p = 0; p < 2; ++p) {
            const uint8_t* sp = s + 8 * (x + p);
            uint8_t* dp = d + 8 * (x + p);
            const uint32_t e0 = entry16<S>(sp, t, 0), e1 = entry16<S>(sp + 2, t, 1);
            const uint16_t e2 = entry16<S>(sp + 4, t, 2);
            store<uint32_t>(dp, e0 | e1 << 16);
            store<uint16_t>(dp + 4, e2);
        }
    }
    if (x < width) pixel16<S>(s + 8 * x, d + 8 * x, t, 3);
}

// The row routine and pixel size of a 16-bit layout (9: AC4).
template <class S, bool Stream, int Layout>
constexpr RowRoutine row16 = Layout == 1   ? row16C1<S, Stream>
                             : Layout == 3 ? row16C3<S, Stream>
                             : Layout == 4 ? row16C4<S, Stream>
                                           : row16AC4<S>;
template <int Layout>
constexpr int32_t pixelBytes16 = Layout == 1 ? 2 : Layout == 3 ? 6 : 8;

template <class S, bool Stream, int Layout>
void lookup16(const S* pSrc, int32_t srcStep, S* pDst, int32_t dstStep, int32_t width, int32_t height,
              const uint8_t* tables) {
    eachRow<pixelBytes16<Layout>, row16<S, Stream, Layout>>(reinterpret_cast<const uint8_t*>(pSrc), srcStep,
                                                          reinterpret_cast<uint8_t*>(pDst), dstStep, width, height,
                                                          tables);
    finish<Stream>();
}

template <class S, int Layout>
void lookup16InPlace(S* p, int32_t step, int32_t width, int32_t height, const uint8_t* tables) {
    lookup16<S, false, Layout>(p, step, p, step, width, height, tables);
}

#undef QX_LUT_INLINE

}  // namespace

const LutKernelSet lutKernels = {
    lookup8u<true, 1, row8uC1<true>>,
    lookup8u<true, 3, row8uC3<true>>,
    lookup8u<true, 4, row8uC4<true>>,
    lookup8u<false, 4, row8uAC4>,
    lookup16<int16_t, true, 1>,
    lookup16<int16_t, true, 3>,
    lookup16<int16_t, true, 4>,
    lookup16<int16_t, false, 9>,
    inPlace8<lookup8u<false, 1, row8uC1<false>>>,
    inPlace8<lookup8u<false, 3, row8uC3<false>>>,
    inPlace8<lookup8u<false, 4, row8uC4<false>>>,
    lookup16InPlace<int16_t, 1>,
    lookup16InPlace<int16_t, 3>,
    lookup16InPlace<int16_t, 4>,
    lookup16<uint16_t, true, 1>,
    lookup16<uint16_t, true, 3>,
    lookup16<uint16_t, true, 4>,
    lookup16<uint16_t, false, 9>,
    lookup16InPlace<uint16_t, 1>,
    lookup16InPlace<uint16_t, 3>,
    lookup16InPlace<uint16_t, 4>,
};

QX_LEVEL_END
