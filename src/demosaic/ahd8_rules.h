// Per-pixel rules of the 8-bit AHD demosaicing: the one statement of its
// arithmetic. Every kernel of every level computes these values, and the
// vector kernels must match them bit for bit. All shifts are arithmetic
// shifts of signed 32-bit values (they round toward minus infinity).
#ifndef QX_DEMOSAIC_AHD8_RULES_H
#define QX_DEMOSAIC_AHD8_RULES_H

#include <stdint.h>

#include "level.h"

QX_LEVEL_BEGIN
namespace ahd8 {

inline int32_t sat8(int32_t t) { return t < 0 ? 0 : (t > 255 ? 255 : t); }

// Green at an R or B pixel along one direction: g1, g2 the greens at
// distance 1, s the pixel's own sample, s1, s2 the same-colour samples at
// distance 2. The estimate is clamped between the two greens, which also
// keeps it within 0..255.
inline int32_t greenAlong(int32_t g1, int32_t g2, int32_t s, int32_t s1, int32_t s2) {
    const int32_t t = ((g1 + g2) >> 1) + ((2 * s - s1 - s2) >> 2);
    const int32_t lo = g1 < g2 ? g1 : g2;
    const int32_t hi = g1 < g2 ? g2 : g1;
    return t < lo ? lo : (t > hi ? hi : t);
}

// R or B at a G pixel from two neighbours of that colour: g is the pixel's
// green, sa/sb the neighbours' samples and ga/gb their green candidates.
inline int32_t colourFromPair(int32_t g, int32_t sa, int32_t ga, int32_t sb, int32_t gb) {
    return sat8(g + ((sa - ga + sb - gb) >> 1));
}

// B at an R pixel (or R at a B pixel) from the four diagonal neighbours:
// g is the pixel's green candidate, diffSum the sum of (sample - green
// candidate) over the diagonals.
inline int32_t colourFromDiagonals(int32_t g, int32_t diffSum) { return sat8(g + (diffSum >> 2)); }

// Integer YUV of a candidate, without offsets on U and V.
struct Yuv {
    int32_t y, u, v;
};

inline Yuv yuvOf(int32_t r, int32_t g, int32_t b) {
    return Yuv{(66 * r + 129 * g + 25 * b + 128) >> 8, (-38 * r - 74 * g + 112 * b + 128) >> 8,
               (112 * r - 94 * g - 18 * b + 128) >> 8};
}

inline int32_t lumaDiff(int32_t y0, int32_t y1) {
    const int32_t d = y0 - y1;
    return d < 0 ? -d : d;
}

inline int32_t chromaDiff(int32_t u0, int32_t v0, int32_t u1, int32_t v1) {
    const int32_t du = u0 - u1, dv = v0 - v1;
    return du * du + dv * dv;
}

inline int32_t max2(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t min2(int32_t a, int32_t b) { return a < b ? a : b; }

// Homogeneity of one pixel, cntH - cntV in -4..4, from the luma and chroma
// differences between each direction's candidate at the pixel and at its
// left, right, upper and lower neighbours (index 0..3 in that order). Both
// thresholds are inclusive.
inline int32_t homogeneity(const int32_t lumaH[4], const int32_t chromaH[4], const int32_t lumaV[4],
                           const int32_t chromaV[4]) {
    const int32_t leps = min2(max2(lumaH[0], lumaH[1]), max2(lumaV[2], lumaV[3]));
    const int32_t abeps = min2(max2(chromaH[0], chromaH[1]), max2(chromaV[2], chromaV[3]));
    int32_t cnt = 0;
    for (int32_t k = 0; k < 4; ++k) {
        // Non-short-circuit tests: the outcome is data-dependent and a branch
        // per neighbour would mispredict on textured content.
        cnt += static_cast<int32_t>((lumaH[k] <= leps) & (chromaH[k] <= abeps));
        cnt -= static_cast<int32_t>((lumaV[k] <= leps) & (chromaV[k] <= abeps));
    }
    return cnt;
}

// The decision along a row: sum is the 3x3 sum of hom; state is the last
// non-zero sum, +1 (H) at the left edge of every segment row.
// Returns true for H.
inline bool chooseH(int32_t sum, int32_t& state) {
    state = sum != 0 ? sum : state;
    return state > 0;
}

// Reflection of a coordinate about the edge pixels 0 and last (last >= 1),
// repeated until it lies inside; it keeps the coordinate's parity and so
// the Bayer colour. Images of 6 pixels or more need one reflection at most
// for the five-pixel reach of the kernels; a 5-pixel image needs two.
inline int32_t mirrorIndex(int32_t t, int32_t last) {
    for (;;) {
        if (t < 0) t = -t;
        else if (t > last) t = 2 * last - t;
        else return t;
    }
}

}  // namespace ahd8
QX_LEVEL_END

#endif
