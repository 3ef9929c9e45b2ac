// Small load and store helpers shared by the region copies and fills of one
// processor level. Everything here is inline and lives in the level's
// namespace, so each level keeps its own instructions.
#ifndef QX_COPY_REGION_SIMD_H
#define QX_COPY_REGION_SIMD_H

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "level.h"
#include "strips.h"

QX_LEVEL_BEGIN
namespace region {

// Moves of 1, 2, 4 and 8 bytes at any address (single moves after inlining).
template <int N>
inline void move(const uint8_t* s, uint8_t* d) {
    uint8_t t[N];
    memcpy(t, s, N);
    memcpy(d, t, N);
}

inline __m128i loadu(const uint8_t* s) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)); }
inline __m128i loada(const uint8_t* s) { return _mm_load_si128(reinterpret_cast<const __m128i*>(s)); }
// A 16-byte load made of two 8-byte halves.
inline __m128i loadHalves(const uint8_t* s) {
    const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
    const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 8));
    return _mm_unpacklo_epi64(lo, hi);
}
// A 16-byte load made of four 4-byte chunks.
inline __m128i loadQuarters(const uint8_t* s) {
    int32_t w[4];
    memcpy(w, s, 16);
    return _mm_set_epi32(w[3], w[2], w[1], w[0]);
}
inline void storeu(uint8_t* d, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v); }
inline void storea(uint8_t* d, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(d), v); }
inline void stream(uint8_t* d, __m128i v) { _mm_stream_si128(reinterpret_cast<__m128i*>(d), v); }

#if QX_LEVEL >= 3
inline __m256i loadu32(const uint8_t* s) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)); }
inline __m256i loada32(const uint8_t* s) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(s)); }
inline void storeu32(uint8_t* d, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v); }
inline void storea32(uint8_t* d, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(d), v); }
inline void stream32(uint8_t* d, __m256i v) { _mm256_stream_si256(reinterpret_cast<__m256i*>(d), v); }
#endif

inline uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Loads and stores as function objects for the block loops below.
struct LoadA {
    __m128i operator()(const uint8_t* s) const { return loada(s); }
};
struct LoadU {
    __m128i operator()(const uint8_t* s) const { return loadu(s); }
};
struct LoadHalves {
    __m128i operator()(const uint8_t* s) const { return loadHalves(s); }
};
struct LoadQuarters {
    __m128i operator()(const uint8_t* s) const { return loadQuarters(s); }
};
struct StoreA {
    void operator()(uint8_t* d, __m128i v) const { storea(d, v); }
};
struct StoreU {
    void operator()(uint8_t* d, __m128i v) const { storeu(d, v); }
};
struct Stream {
    void operator()(uint8_t* d, __m128i v) const { stream(d, v); }
};

// Block-byte blocks of 16-byte vectors while at least Block bytes remain
// (in strips: a run of a few kilobytes is over a hundred blocks); advances
// the pointers and the count.
template <int Block, class Load, class Store>
inline void copyBlocks(const uint8_t*& s, uint8_t*& d, int32_t& n, Load load, Store store) {
    if (n < Block) return;
    const int32_t blocks = n / Block;
    inStripsOf(static_cast<size_t>(blocks), [&](size_t passes) QX_STRIP_BODY {
        const uint8_t* const stop = s + passes * Block;
        do {
            // Unrolled: one branch per block, and a loop body whose speed
            // does not hang on where the code happens to land.
#pragma GCC unroll 16
            for (int i = 0; i < Block; i += 16) store(d + i, load(s + i));
            s += Block;
            d += Block;
        } while (s != stop);
    });
    n -= blocks * Block;
}

// One chunk per set bit of n (below 2 * MaxChunk), largest first from the
// start: 16-byte vectors (32-byte ones from level 3 on) for the large
// chunks, then 8, 4, 2 and 1 bytes.
template <int MaxChunk>
inline void copyByBits(const uint8_t* s, uint8_t* d, int32_t n) {
#pragma GCC unroll 4
    for (int32_t chunk = MaxChunk; chunk >= 16; chunk >>= 1) {
        if (n & chunk) {
#if QX_LEVEL >= 3
            if (chunk >= 32) {
#pragma GCC unroll 8
                for (int32_t i = 0; i < chunk; i += 32) storeu32(d + i, loadu32(s + i));
            } else
#endif
            {
#pragma GCC unroll 8
                for (int32_t i = 0; i < chunk; i += 16) storeu(d + i, loadu(s + i));
            }
            s += chunk;
            d += chunk;
        }
    }
    if (n & 8) {
        move<8>(s, d);
        s += 8;
        d += 8;
    }
    if (n & 4) {
        move<4>(s, d);
        s += 4;
        d += 4;
    }
    if (n & 2) {
        move<2>(s, d);
        s += 2;
        d += 2;
    }
    if (n & 1) *d = *s;
}

// Stores one Elem-byte element at d from e: 1 byte, 2 + 1 (3-byte), 2, 4,
// 4 + 2 (6-byte), 8, 8 + 4 (12-byte) or one 16-byte vector.
template <int Elem>
inline void storeElement(uint8_t* d, const uint8_t* e) {
    if constexpr (Elem == 3) {
        move<2>(e, d);
        d[2] = e[2];
    } else if constexpr (Elem == 6) {
        move<4>(e, d);
        move<2>(e + 4, d + 4);
    } else if constexpr (Elem == 12) {
        move<8>(e, d);
        move<4>(e + 8, d + 8);
    } else if constexpr (Elem == 16) {
        storeu(d, loadu(e));
    } else if constexpr (Elem == 1) {
        *d = *e;
    } else {
        move<Elem>(e, d);
    }
}

// The number of significant bits of x (0 for 0).
inline int32_t bitLength(uint32_t x) { return x == 0 ? 0 : 32 - __builtin_clz(x); }

}  // namespace region
QX_LEVEL_END

#endif
