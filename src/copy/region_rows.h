// The ordinary row copy of levels 1 to 3, shared by their two-dimensional
// copy and the level-1 byte-run copy.
#ifndef QX_COPY_REGION_ROWS_H
#define QX_COPY_REGION_ROWS_H

#include "region_simd.h"

#if QX_LEVEL >= 1 && QX_LEVEL <= 3
QX_LEVEL_BEGIN
namespace region {

// A run of fewer than 16 bytes: 8, 4, 2 and 1 bytes by the count's bits.
inline void copyShort16(const uint8_t* s, uint8_t* d, int32_t n) { copyByBits<8>(s, d, n); }

// Brings the destination of a run of at least 16 bytes to a 16-byte boundary
// with 1-, 2-, 4- and 8-byte moves chosen by the destination's low bits.
inline void alignHead16(const uint8_t*& s, uint8_t*& d, int32_t& n) {
    if (addr(d) & 1) {
        *d++ = *s++;
        --n;
    }
    if (addr(d) & 2) {
        move<2>(s, d);
        s += 2;
        d += 2;
        n -= 2;
    }
    if (addr(d) & 4) {
        move<4>(s, d);
        s += 4;
        d += 4;
        n -= 4;
    }
    if (addr(d) & 8) {
        move<8>(s, d);
        s += 8;
        d += 8;
        n -= 8;
    }
}

// 128-byte blocks of aligned stores to a 16-byte aligned destination, then
// 64-, 32- and 16-byte chunks and the short tail.
// An unaligned source takes unaligned 16-byte loads, which on current
// processors are as fast as aligned ones and much faster than two halves.
inline void copyBlocks128(const uint8_t* s, uint8_t* d, int32_t n) {
    if ((addr(s) & 15) == 0)
        copyBlocks<128>(s, d, n, LoadA(), StoreA());
    else
        copyBlocks<128>(s, d, n, LoadU(), StoreA());
#pragma GCC unroll 3
    for (int32_t chunk = 64; chunk >= 16; chunk >>= 1) {
        if (n & chunk) {
#pragma GCC unroll 4
            for (int32_t i = 0; i < chunk; i += 16) storea(d + i, loadu(s + i));
            s += chunk;
            d += chunk;
        }
    }
    copyShort16(s, d, n & 15);
}

// Ordinary row copy: a chunked head to a 16-byte destination boundary,
// 128-byte blocks of aligned stores, then 64-, 32- and 16-byte chunks and the
// short tail.
inline void copyRowOrdinary(const uint8_t* s, uint8_t* d, int32_t n) {
    if (n < 16) {
        copyShort16(s, d, n);
        return;
    }
    alignHead16(s, d, n);
    copyBlocks128(s, d, n);
}

}  // namespace region
QX_LEVEL_END
#endif

#endif
