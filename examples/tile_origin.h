// Where the source of a resize tile starts, as the resize functions compute
// it: a host that resizes in tiles passes, as pSrc of the tile at
// destination offset (dx, dy), the source pixel
//   (tileSourceOrigin(dx, srcWidth, dstWidth), tileSourceOrigin(dy, srcHeight, dstHeight)).
//
// The value is floor(d * q) with q = (srcLen / g) / (dstLen / g), g the
// greatest common divisor of the two lengths: one division of the reduced
// lengths and then one product, each rounded to double precision. It is not
// always the exact floor(d * srcLen / dstLen): 1920 -> 704 at d = 11 gives
// 29 to nearest, where the exact value is 30, because q is rounded down and the
// product lands just below 30.
//
// The library rounds the division and the product in the caller's current
// SSE rounding mode (MXCSR), so call this helper in the rounding mode the
// resize call runs in: with round-down or toward zero in force, 64 -> 40 at
// d = 10 gives 15 (8 / 5 rounded down, times 10, lies below 16), to nearest
// or up 16; an origin computed in another mode than the resize's can name
// another pixel, and the tile then reads the wrong part of the image.
//
// The arithmetic must be IEEE double precision, as SSE2 does it. The x87
// unit that 32-bit x86 compilers use by default keeps extended precision
// and gives 30 there; so this header refuses to compile without SSE2
// double arithmetic (GCC and Clang: -msse2 -mfpmath=sse; MSVC: /arch:SSE2,
// the default of current versions).
#ifndef QX_EXAMPLES_TILE_ORIGIN_H
#define QX_EXAMPLES_TILE_ORIGIN_H

#include <math.h>
#include <stdint.h>

#if defined(__GNUC__) && defined(__i386__) && !defined(__SSE2_MATH__)
#error "tile origins need SSE2 double arithmetic: compile with -msse2 -mfpmath=sse"
#endif
#if defined(_MSC_VER) && defined(_M_IX86) && (!defined(_M_IX86_FP) || _M_IX86_FP < 2)
#error "tile origins need SSE2 double arithmetic: compile with /arch:SSE2"
#endif

// Greatest common divisor of two positive lengths.
inline int32_t tileOriginGcd(int32_t a, int32_t b) {
    while (b != 0) {
        const int32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// The first source column (row) of a tile at destination column (row) d of
// an axis resized from srcLen to dstLen pixels, 0 <= d < dstLen.
inline int32_t tileSourceOrigin(int32_t d, int32_t srcLen, int32_t dstLen) {
    const int32_t g = tileOriginGcd(srcLen, dstLen);
    const double q = double(srcLen / g) / double(dstLen / g);
    const double p = double(d) * q;
    return static_cast<int32_t>(floor(p));
}

#endif
