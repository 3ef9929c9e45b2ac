// Helpers shared by the channel-copy, split/merge, mirror, swap and depth
// conversion code of one processor level: the vector headers the level may
// use, row pieces and row loops, and store fences. Rows and pixels are
// addressed with address.h (rowAt, elementAt) in the pointer's width: row
// loops step once past their last row, and with a step far beyond the
// image (allowed for a single row) that address may lie outside every
// object, where pointer arithmetic would be undefined.
#ifndef QX_COPY_LAYOUT_COMMON_H
#define QX_COPY_LAYOUT_COMMON_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <type_traits>

#include <immintrin.h>

#include "address.h"
#include "blocks.h"
#include "core.h"
#include "level.h"
#include "qxImageProcessing.h"

QX_LEVEL_BEGIN
namespace layout {

inline uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Sample access at any byte address: images need no alignment.
template <class T>
inline T loadAs(const T* p) {
    T v;
    memcpy(&v, p, sizeof(T));
    return v;
}
template <class T>
inline void storeAs(T* p, T v) {
    memcpy(p, &v, sizeof(T));
}

// Unaligned 16-byte access.
inline __m128i load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store16(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline __m128i load8(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
inline void store8(void* p, __m128i v) { _mm_storel_epi64(static_cast<__m128i*>(p), v); }
inline void store16nt(void* p, __m128i v) { _mm_stream_si128(static_cast<__m128i*>(p), v); }
// A 16-byte store, non-temporal when nt is set (p then 16-byte aligned).
inline void store16maybeNt(void* p, __m128i v, bool nt) {
    if (nt)
        store16nt(p, v);
    else
        store16(p, v);
}

// Pixels of `pixelBytes` bytes to convert singly until p is aligned to
// `unit` bytes (at most n), or -1 when no whole number of pixels gets there.
inline int32_t alignmentHead(const void* p, int32_t pixelBytes, int32_t unit, int32_t n) {
    for (int32_t k = 0; k < unit; ++k)
        if ((reinterpret_cast<uintptr_t>(p) + uintptr_t(k) * uintptr_t(pixelBytes)) % uintptr_t(unit) == 0)
            return k < n ? k : n;
    return -1;
}

// Bit length of a positive number: the position of its highest set bit plus one.
inline int32_t bitLength(int32_t v) { return v <= 0 ? 0 : 32 - __builtin_clz(static_cast<uint32_t>(v)); }

// The largest cache in bytes when the query succeeds, else -1.
inline int32_t largestCacheOrNone() {
    int32_t size = 0;
    return queryLargestCacheSize(&size) == resultOk ? size : -1;
}

// A row kernel applied row by row, the two row pointers walking on by their
// steps (a row's address formed from its index costs the row loop
// registers), or once when the region is one run.
template <class S, class D, class Row>
inline void eachRow(const S* pSrc, int32_t srcStep, D* pDst, int32_t dstStep, int32_t w, int32_t h, bool joined,
                    Row row) {
    if (joined) {
        row(pSrc, pDst, w * h);
        return;
    }
    for (int32_t y = h; y > 0; --y) {
        row(pSrc, pDst, w);
        pSrc = rowAt(pSrc, srcStep, 1);
        pDst = rowAt(pDst, dstStep, 1);
    }
}

// fn(s, d, count) over the pixels of one row of n pixels of PX bytes, in
// pieces of 2^28 pixels while more remain, so that a kernel that counts the
// piece's bytes in 32 bits gets fewer than 2^31; a row of at most 2^28
// pixels is one call. Every row longer than a piece is cut (Longest = the
// piece): the calls the layout copies have always made, so their stores
// and streaming choices stay as they were.
template <int32_t PX, class S, class D, class Fn>
inline void inPixelPieces(S* s, D* d, int32_t n, Fn fn) {
    constexpr int32_t piece = PX << 28;
    inLongPieces<piece, PX, piece>(byteCount(n, PX), [&](uintptr_t at, int32_t bytes) {
        fn(addBytes(s, at), addBytes(d, at), bytes / PX);
    });
}

#if QX_LEVEL >= 1
// A byte permutation of a group of NI 16-byte vectors into NO 16-byte
// vectors: output byte o (0 <= o < 16*NO) is input byte map(o), or 0 where
// map gives a negative index. Built once per call; applied with byte
// shuffles, per 128-bit lane at level 4 (each lane one group).
template <int NI, int NO>
struct ShuffleMap {
    __m128i mask[NO][NI];
#if QX_LEVEL >= 4
    __m256i wide[NO][NI];
#endif

    template <class Map>
    explicit ShuffleMap(Map map) {
        for (int o = 0; o < NO; ++o)
            for (int i = 0; i < NI; ++i) {
                alignas(16) int8_t m[16];
                for (int l = 0; l < 16; ++l) {
                    const int src = map(16 * o + l) - 16 * i;
                    m[l] = static_cast<int8_t>(src >= 0 && src < 16 ? src : -1);
                }
                mask[o][i] = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
#if QX_LEVEL >= 4
                wide[o][i] = _mm256_broadcastsi128_si256(mask[o][i]);
#endif
            }
    }

    // Output vector o alone, so that a caller can store each output as soon
    // as it is formed and keep few vectors live.
    __m128i output(const __m128i* in, int o) const {
        __m128i v = _mm_shuffle_epi8(in[0], mask[o][0]);
        QX_UNROLL for (int i = 1; i < NI; ++i) v = _mm_or_si128(v, _mm_shuffle_epi8(in[i], mask[o][i]));
        return v;
    }
    void apply(const __m128i* in, __m128i* out) const {
        QX_UNROLL for (int o = 0; o < NO; ++o) out[o] = output(in, o);
    }
#if QX_LEVEL >= 4
    void apply(const __m256i* in, __m256i* out) const {
        QX_UNROLL for (int o = 0; o < NO; ++o) {
            __m256i v = _mm256_shuffle_epi8(in[0], wide[o][0]);
            QX_UNROLL for (int i = 1; i < NI; ++i) v = _mm256_or_si256(v, _mm256_shuffle_epi8(in[i], wide[o][i]));
            out[o] = v;
        }
    }
#endif
};
#endif

#if QX_LEVEL >= 4
// Two 16-byte pieces as the low and the high lane of one vector.
inline __m256i load2x16(const void* lo, const void* hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load16(lo)), load16(hi), 1);
}
inline void store2x16(void* lo, void* hi, __m256i v) {
    store16(lo, _mm256_castsi256_si128(v));
    store16(hi, _mm256_extracti128_si256(v, 1));
}
inline __m256i load32(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void store32(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// Two groups of three 16-byte vectors held lane-wise (vector q: group 0's
// vector q in the low lane, group 1's in the high lane) and 96 bytes of
// memory holding group 0 then group 1. Memory moves as three whole 32-byte
// pieces in address order, so each store fills its half of a line at once.
// The same regrouping of three 32-byte pieces already in registers.
inline void lanes3x32(__m256i a, __m256i b, __m256i c, __m256i* v) {
    v[0] = _mm256_permute2x128_si256(a, b, 0x30);
    v[1] = _mm256_permute2x128_si256(a, c, 0x21);
    v[2] = _mm256_permute2x128_si256(b, c, 0x30);
}
inline void load3x32Lanes(const uint8_t* p, __m256i* v) { lanes3x32(load32(p), load32(p + 32), load32(p + 64), v); }
inline void store32maybeNt(void* p, __m256i v, bool nt) {
    if (nt)
        _mm256_stream_si256(static_cast<__m256i*>(p), v);
    else
        store32(p, v);
}
// nt: non-temporal stores (p then 32-byte aligned).
inline void store3x32Lanes(uint8_t* p, const __m256i* v, bool nt = false) {
    store32maybeNt(p, _mm256_permute2x128_si256(v[0], v[1], 0x20), nt);
    store32maybeNt(p + 32, _mm256_permute2x128_si256(v[2], v[0], 0x30), nt);
    store32maybeNt(p + 64, _mm256_permute2x128_si256(v[1], v[2], 0x31), nt);
}
#endif

}  // namespace layout
QX_LEVEL_END

#endif
