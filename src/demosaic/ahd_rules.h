// Per-pixel rules of the AHD demosaicing, for 8-bit and 16-bit samples: the
// one statement of its arithmetic. Every kernel of both sample types and of
// every level computes these values, and the vector kernels must match them
// bit for bit.
//
// All sums are signed 32-bit and every right shift is an arithmetic shift of
// a signed value (a floor). Sample values enter as int32_t; only the
// saturation of the colour candidates depends on the sample type.
//
// Distances are unsigned 32-bit for both sample types. The chroma distance
// is the one quantity that outgrows a signed 32-bit integer: between full
// green and full magenta it is 3,751,804,928 for 16-bit samples (57,248 for
// 8-bit ones), so it is computed and compared unsigned.
#ifndef QX_DEMOSAIC_AHD_RULES_H
#define QX_DEMOSAIC_AHD_RULES_H

#include <stdint.h>

#include <type_traits>

#include "level.h"

// For the small rules called from the innermost loops of the row passes,
// where the compiler's own heuristics sometimes give up on inlining.
#define QX_AHD_INLINE inline __attribute__((always_inline))

QX_LEVEL_BEGIN
namespace ahd {

// What the rules need to know of a sample type.
template <class Sample>
struct SampleTraits;
template <>
struct SampleTraits<uint8_t> {
    static constexpr int32_t maxValue = 255;
};
template <>
struct SampleTraits<uint16_t> {
    static constexpr int32_t maxValue = 65535;
};

// Distances between candidates, luma and chroma alike.
using Distance = uint32_t;

template <class Sample>
constexpr int32_t saturate(int32_t t) {
    return t < 0 ? 0 : (t > SampleTraits<Sample>::maxValue ? SampleTraits<Sample>::maxValue : t);
}

// Green at an R or B pixel along one direction: s the pixel's own sample,
// g1, g2 the greens next to it along the direction, s1, s2 the same-colour
// samples two pixels away on the same sides. The estimate is clamped
// between the two greens, which also keeps it within the sample range.
constexpr int32_t greenAlong(int32_t s, int32_t g1, int32_t g2, int32_t s1, int32_t s2) {
    const int32_t t = ((g1 + g2) >> 1) + ((2 * s - s1 - s2) >> 2);
    const int32_t lo = g1 < g2 ? g1 : g2;
    const int32_t hi = g1 < g2 ? g2 : g1;
    return t < lo ? lo : (t > hi ? hi : t);
}

// R or B at a G pixel with green g, from two opposite neighbours that carry
// that colour: their samples sa, sb and their green candidates ga, gb.
template <class Sample>
constexpr int32_t colourFromPair(int32_t g, int32_t sa, int32_t ga, int32_t sb, int32_t gb) {
    return saturate<Sample>(g + ((sa - ga + sb - gb) >> 1));
}

// B at an R pixel (or R at a B pixel) with green candidate g, where diffSum
// is the sum of (sample - green candidate) over the four diagonal neighbours.
template <class Sample>
constexpr int32_t colourFromDiagonals(int32_t g, int32_t diffSum) {
    return saturate<Sample>(g + (diffSum >> 2));
}

// Integer YUV of a candidate: BT.601 weights scaled by 256, without offsets,
// so U and V are signed. Exact in int32_t for 16-bit samples.
struct Yuv {
    int32_t y, u, v;
};

constexpr Yuv toYuv(int32_t r, int32_t g, int32_t b) {
    return Yuv{(66 * r + 129 * g + 25 * b + 128) >> 8, (-38 * r - 74 * g + 112 * b + 128) >> 8,
               (112 * r - 94 * g - 18 * b + 128) >> 8};
}

constexpr Distance absDiff(int32_t a, int32_t b) { return a > b ? Distance(a - b) : Distance(b - a); }

constexpr Distance lumaDistance(const Yuv& a, const Yuv& b) { return absDiff(a.y, b.y); }

// Squared chroma distance, exact in unsigned 32 bits. The differences lie
// within +-2^16, so squaring their unsigned images modulo 2^32 gives the
// true squares without taking absolute values first.
constexpr Distance chromaDistance(const Yuv& a, const Yuv& b) {
    const Distance du = Distance(a.u - b.u), dv = Distance(a.v - b.v);
    return du * du + dv * dv;
}

// The largest chroma distance, between full green and full magenta, stays
// exact: a wrapped sum would not give the true value.
static_assert(chromaDistance(toYuv(0, 65535, 0), toYuv(65535, 0, 65535)) == 3751804928u, "chroma distance wraps");

constexpr Distance maxDistance(Distance a, Distance b) { return a > b ? a : b; }
constexpr Distance minDistance(Distance a, Distance b) { return a < b ? a : b; }

// Homogeneity of one pixel, cntH - cntV in -4 .. 4, from the luma and chroma
// distances of its horizontal candidate to its four neighbours' horizontal
// candidates (lumaH, chromaH) and of its vertical candidate to theirs
// (lumaV, chromaV), neighbours in the order left, right, up, down. A
// neighbour counts when it lies within both thresholds, inclusive.
QX_AHD_INLINE int32_t homogeneity(const Distance lumaH[4], const Distance chromaH[4], const Distance lumaV[4],
                                  const Distance chromaV[4]) {
    const Distance leps = minDistance(maxDistance(lumaH[0], lumaH[1]), maxDistance(lumaV[2], lumaV[3]));
    const Distance abeps = minDistance(maxDistance(chromaH[0], chromaH[1]), maxDistance(chromaV[2], chromaV[3]));
    int32_t count = 0;
    for (int32_t k = 0; k < 4; ++k) {
        // Non-short-circuit tests: the outcome is data-dependent and a branch
        // per neighbour would mispredict on textured content.
        count += static_cast<int32_t>(lumaH[k] <= leps) & static_cast<int32_t>(chromaH[k] <= abeps);
        count -= static_cast<int32_t>(lumaV[k] <= leps) & static_cast<int32_t>(chromaV[k] <= abeps);
    }
    return count;
}

// The decision along a segment row: sum is the 3x3 sum of the homogeneity
// values around the pixel, state the last non-zero sum to its left. The
// state is tieStart (H) at the left edge of every segment row, so a band
// starts afresh even where it continues the pixels of another segment.
// Returns true for H.
constexpr int32_t tieStart = 1;
QX_AHD_INLINE bool chooseH(int32_t sum, int32_t& state) {
    state = sum != 0 ? sum : state;
    // The state is never zero, so its sign alone decides (a branch-free
    // select in the callers).
    return state >= 0;
}

// Reflection of a coordinate about the edge pixels 0 and last (last >= 1),
// repeated until it lies inside; it keeps the coordinate's parity and so the
// Bayer colour. Images of 6 pixels or more need one reflection at most for
// the five-pixel reach of the kernels; a 5-pixel image needs two.
// The coordinate comes in 64 bits: the reach beyond the last column or row
// of an image within five pixels of 2^31 - 1 wide or high does not fit in
// int32_t, and neither -t nor 2 * last - t can overflow in 64 bits. Callers
// form the reach in 64 bits too (AhdReach below).
constexpr int32_t mirrorIndex(int64_t t, int32_t last) {
    for (;;) {
        if (t < 0)
            t = -t;
        else if (t > last)
            t = 2 * static_cast<int64_t>(last) - t;
        else
            return static_cast<int32_t>(t);
    }
}

// A source coordinate some pixels away from one inside the image: in 64 bits
// where it is mirrored (it may lie past 2^31 - 1), in 32 bits where the
// caller reads the image directly (every position then lies in the image).
template <bool Mirror>
using AhdReach = typename std::conditional<Mirror, int64_t, int32_t>::type;

// Colour layout of a row from its phase at the segment's left column
// (0 RGGB, 1 GBRG, 2 BGGR, 3 GRBG): whether it holds R samples, and the
// parity of its R or B pixels in the work rows, whose byte or word 3 is the
// segment's left column (phases 0 and 2 start on an R or B pixel).
constexpr bool isRedRow(int32_t rowPhase) { return rowPhase == 0 || rowPhase == 3; }
constexpr int32_t colourSiteParity(int32_t rowPhase) { return (rowPhase == 0 || rowPhase == 2) ? 1 : 0; }

}  // namespace ahd
QX_LEVEL_END

#endif
