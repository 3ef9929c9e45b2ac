// Per-pixel rules of the 16-bit AHD demosaicing: green interpolation along
// a direction, red/blue from colour differences, integer YUV and the chroma
// distance. Every level's kernels build on these, and the scalar forms here
// are the reference the vector kernels are checked against.
//
// All sums are signed 32-bit; right shifts are arithmetic (floor). The one
// quantity that does not fit a signed 32-bit integer is the chroma distance,
// which reaches 3,751,804,928 between (0, 65535, 0) and (65535, 0, 65535):
// it is computed and compared unsigned.
#ifndef QX_DEMOSAIC_AHD16_RULES_H
#define QX_DEMOSAIC_AHD16_RULES_H

#include <stdint.h>
#include <string.h>

#include "level.h"

QX_LEVEL_BEGIN
namespace ahd16k {

inline int32_t sat16(int32_t v) { return v < 0 ? 0 : (v > 65535 ? 65535 : v); }

// Green at an R or B site with sample s, from the greens g1, g2 next to it
// along a direction and the samples s1, s2 two pixels away on the same
// sides; the result never leaves the range of g1 and g2.
inline int32_t greenAlong(int32_t s, int32_t g1, int32_t g2, int32_t s1, int32_t s2) {
    const int32_t t = ((g1 + g2) >> 1) + ((2 * s - s1 - s2) >> 2);
    const int32_t lo = g1 < g2 ? g1 : g2;
    const int32_t hi = g1 < g2 ? g2 : g1;
    return t < lo ? lo : (t > hi ? hi : t);
}

// Red or blue at a G site with green g, from two opposite neighbours that
// carry that colour: samples sa, sb and their greens ga, gb.
inline int32_t colourFromPair(int32_t g, int32_t sa, int32_t ga, int32_t sb, int32_t gb) {
    return sat16(g + ((sa - ga + sb - gb) >> 1));
}

// Red (blue) at a B (R) site with green g, where diff is the sum of
// sample minus green over its four diagonal neighbours.
inline int32_t colourFromDiagonals(int32_t g, int32_t diff) { return sat16(g + (diff >> 2)); }

struct Yuv {
    int32_t y, u, v;
};

// BT.601 weights scaled by 256, without offsets: U and V are signed.
inline Yuv toYuv(int32_t r, int32_t g, int32_t b) {
    Yuv o;
    o.y = (66 * r + 129 * g + 25 * b + 128) >> 8;
    o.u = (-38 * r - 74 * g + 112 * b + 128) >> 8;
    o.v = (112 * r - 94 * g - 18 * b + 128) >> 8;
    return o;
}

inline uint32_t absDiff(int32_t a, int32_t b) { return a > b ? uint32_t(a - b) : uint32_t(b - a); }

inline uint32_t lumaDistance(const Yuv& a, const Yuv& b) { return absDiff(a.y, b.y); }

// Squared chroma distance, exact in unsigned 32 bits (at most 3,751,804,928).
inline uint32_t chromaDistance(const Yuv& a, const Yuv& b) {
    const uint32_t du = absDiff(a.u, b.u), dv = absDiff(a.v, b.v);
    return du * du + dv * dv;
}

inline uint32_t max32u(uint32_t a, uint32_t b) { return a > b ? a : b; }
inline uint32_t min32u(uint32_t a, uint32_t b) { return a < b ? a : b; }

#define QX_AHD16_INLINE inline __attribute__((always_inline))

// Homogeneity of one pixel from the luma and chroma distances of its
// horizontal candidate to its four neighbours' horizontal candidates (lh, ah)
// and of its vertical candidate to theirs (lv, av), neighbours in the order
// left, right, up, down: the number of neighbours within both thresholds
// for H, minus that number for V. A result in -4 .. 4.
QX_AHD16_INLINE int32_t homogeneity(const uint32_t lh[4], const uint32_t ah[4], const uint32_t lv[4],
                                    const uint32_t av[4]) {
    const uint32_t leps = min32u(max32u(lh[0], lh[1]), max32u(lv[2], lv[3]));
    const uint32_t aeps = min32u(max32u(ah[0], ah[1]), max32u(av[2], av[3]));
    int32_t count = 0;
    for (int k = 0; k < 4; ++k) {
        count += static_cast<int32_t>(lh[k] <= leps) & static_cast<int32_t>(ah[k] <= aeps);
        count -= static_cast<int32_t>(lv[k] <= leps) & static_cast<int32_t>(av[k] <= aeps);
    }
    return count;
}

// Unaligned 16-bit access: rows of the caller's images may start at any byte.
inline int32_t load16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
inline void store16(uint8_t* p, int32_t v) {
    const uint16_t s = static_cast<uint16_t>(v);
    memcpy(p, &s, 2);
}

}  // namespace ahd16k
QX_LEVEL_END

#endif
