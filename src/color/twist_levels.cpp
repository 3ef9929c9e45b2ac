// Color twist: a 3x4 single-precision matrix applied to every pixel.
//
// The three output channels of a pixel are lanes 0 to 2 of one four-lane
// step: (m[c][3] + x0 m[c][0]) + (x2 m[c][2] + x1 m[c][1]), rounded to single
// precision after every operation, never fused. The result is clamped above
// (NaN becomes the maximum), then below (-0 becomes 0), and converted in
// round-to-nearest-even, which the call forces for its duration. A caller in
// another rounding mode gets its whole MXCSR back afterwards. Blocks of
// pixels compute the very same per-lane operations, one pixel per lane.
#include <xmmintrin.h>

#include "color_simd.h"
#include "core.h"
#include "lane_loads.h"
#include "qxImageProcessing.h"

QX_LEVEL_BEGIN
namespace {
using namespace color;

// Clamp bounds of this level's kernels, as four-lane vectors.
struct TwistConstants {
    alignas(16) float max8[4];
    alignas(16) float max16[4];
};
alignas(16) const TwistConstants colorTwistConstants = {{255.0f, 255.0f, 255.0f, 255.0f},
                                                        {65535.0f, 65535.0f, 65535.0f, 65535.0f}};

// Column j of the matrix: {m[0][j], m[1][j], m[2][j], 0}, copied bit for bit.
struct TwistColumns {
    __m128 c[4];
};

inline TwistColumns twistColumns(const float* m) {
    TwistColumns t;
    for (int j = 0; j < 4; ++j) {
        uint32_t bits[4] = {0, 0, 0, 0};
        memcpy(&bits[0], m + j, 4);
        memcpy(&bits[1], m + 4 + j, 4);
        memcpy(&bits[2], m + 8 + j, 4);
        t.c[j] = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bits)));
    }
    return t;
}

template <class T>
inline float sampleAt(const uint8_t* p) {
    if (sizeof(T) == 1) return static_cast<float>(*p);
    return static_cast<float>(loadU16(p));
}

// Where the three samples of a pixel lie, in bytes from the pixel's address.
struct SampleOffsets {
    intptr_t o[3];
};

// One row of width pixels, pixelBytes apart. Source and destination may be
// the same row: a pixel's samples are read before its outputs are stored.
template <class T>
void twistRow(const uint8_t* src, uint8_t* dst, int32_t width, int32_t pixelBytes, const SampleOffsets& so,
              const SampleOffsets& dO, const TwistColumns& t) {
    const __m128 maxv = _mm_load_ps(sizeof(T) == 1 ? colorTwistConstants.max8 : colorTwistConstants.max16);
    const __m128 zero = _mm_setzero_ps();
    for (int32_t x = 0; x < width; ++x, src += pixelBytes, dst += pixelBytes) {
        const __m128 x0 = _mm_set1_ps(sampleAt<T>(addBytes(src, uintptr_t(so.o[0]))));
        const __m128 x1 = _mm_set1_ps(sampleAt<T>(addBytes(src, uintptr_t(so.o[1]))));
        const __m128 x2 = _mm_set1_ps(sampleAt<T>(addBytes(src, uintptr_t(so.o[2]))));
        const __m128 a = _mm_add_ps(t.c[3], _mm_mul_ps(x0, t.c[0]));
        const __m128 b = _mm_add_ps(_mm_mul_ps(x2, t.c[2]), _mm_mul_ps(x1, t.c[1]));
        __m128 v = _mm_add_ps(a, b);
        v = _mm_min_ps(v, maxv);  // v < max ? v : max, so NaN gives max
        v = _mm_max_ps(v, zero);  // v > 0 ? v : 0
        const __m128i q = _mm_cvtps_epi32(v);
        if (sizeof(T) == 1) {
            const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, q), q));
            *addBytes(dst, uintptr_t(dO.o[0])) = static_cast<uint8_t>(packed);
            *addBytes(dst, uintptr_t(dO.o[1])) = static_cast<uint8_t>(packed >> 8);
            *addBytes(dst, uintptr_t(dO.o[2])) = static_cast<uint8_t>(packed >> 16);
        } else {
            storeU16(addBytes(dst, uintptr_t(dO.o[0])), static_cast<uint32_t>(_mm_extract_epi16(q, 0)));
            storeU16(addBytes(dst, uintptr_t(dO.o[1])), static_cast<uint32_t>(_mm_extract_epi16(q, 2)));
            storeU16(addBytes(dst, uintptr_t(dO.o[2])), static_cast<uint32_t>(_mm_extract_epi16(q, 4)));
        }
    }
}

// ---- blocks of pixels ---------------------------------------------------------------
//
// Wider steps compute the same per-lane operations with the roles turned
// around: each lane is one pixel and each vector one output channel, so
// every sample sees exactly the arithmetic of the one-pixel step.

struct TwistWeights {
    __m128 w[3][4];  // m[c][k] in every lane
#if QX_LEVEL >= 4
    __m256 w8[3][4];
#endif
};

inline TwistWeights twistWeights(const float* m) {
    TwistWeights t;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 4; ++k) {
            uint32_t bits;
            memcpy(&bits, m + 4 * c + k, 4);
            t.w[c][k] = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(bits)));
#if QX_LEVEL >= 4
            t.w8[c][k] = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(bits)));
#endif
        }
    return t;
}

// One output channel per vector, one pixel per lane: the operations of the
// one-pixel step in the same order, for 128-bit and 256-bit vectors alike.
inline __m128 vmul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
inline __m128 vadd(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
// The upper clamp leaves no NaN, so the VEX levels do the lower clamp on
// the bits: a float that is not NaN is below +0 exactly when its bits are a
// negative integer, so the signed integer maximum with 0 is the maximum with
// 0.0, -0 included. It raises no flag (the floating-point maximum could only
// raise the denormal flag the minimum has already raised) and keeps the
// floating-point adder, which the additions and conversions load, free.
// Level 2 does so in the three-channel runs alone: with the two-operand SSE
// forms the integer maximum ran the planar rows a tenth slower than level 1,
// and the floating-point one the runs 2-3 % slower than the integer one.
template <bool onBits = (QX_LEVEL >= 3)>
inline __m128i vclampRound(__m128 v, __m128 maxv) {
    static_assert(!onBits || QX_LEVEL >= 2, "the integer maximum needs SSE4.1");
    v = _mm_min_ps(v, maxv);
#if QX_LEVEL >= 2
    if constexpr (onBits) return _mm_cvtps_epi32(_mm_castsi128_ps(_mm_max_epi32(_mm_castps_si128(v), _mm_setzero_si128())));
#endif
    v = _mm_max_ps(v, _mm_setzero_ps());
    return _mm_cvtps_epi32(v);
}
#if QX_LEVEL >= 4
inline __m256 vmul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
inline __m256 vadd(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
// 256-bit vectors serve level 4 alone, which clamps on the bits everywhere.
template <bool onBits = true>
inline __m256i vclampRound(__m256 v, __m256 maxv) {
    static_assert(onBits, "level 4 clamps on the bits");
    v = _mm256_min_ps(v, maxv);
    return _mm256_cvtps_epi32(_mm256_castsi256_ps(_mm256_max_epi32(_mm256_castps_si256(v), _mm256_setzero_si256())));
}
#endif
template <bool onBits = (QX_LEVEL >= 3), class F>
inline auto channelLanes(const F (&w)[4], F x0, F x1, F x2, F maxv) {
    const F a = vadd(w[3], vmul(x0, w[0]));
    const F b = vadd(vmul(x2, w[2]), vmul(x1, w[1]));
    return vclampRound<onBits>(vadd(a, b), maxv);
}
inline __m128i twistLanes(const TwistWeights& t, int c, __m128 x0, __m128 x1, __m128 x2, __m128 maxv) {
    return channelLanes(t.w[c], x0, x1, x2, maxv);
}

// 16 pixels of 8-bit channels c0, c1, c2 to the three output channels. The
// bytes and words are widened by unpacks with a zero the compiler cannot see
// through, as in twist8x16u below: at level 2 it turned the low halves into
// PMOVZXBW and PMOVZXWD, and the three-plane blocks ran 1.05-1.07 times
// slower than level 1's. The zero is opaque at level 3 too, where VPMOVZX
// ran those blocks 1.08-1.12 times slower than level 2's. Level 4 keeps the
// plain zero: with the opaque one in these blocks (its 16-pixel tail), the
// 256-bit blocks of the same function ran 1.04-1.11 times slower.
__attribute__((always_inline)) inline void twist16x8u(const TwistWeights& t, __m128i& c0, __m128i& c1, __m128i& c2) {
    const __m128 maxv = _mm_load_ps(colorTwistConstants.max8);
    const __m128i z = opaqueZero<(QX_LEVEL <= 3)>();
    __m128i out[3][4];
    const __m128i w0[2] = {_mm_unpacklo_epi8(c0, z), _mm_unpackhi_epi8(c0, z)};
    const __m128i w1[2] = {_mm_unpacklo_epi8(c1, z), _mm_unpackhi_epi8(c1, z)};
    const __m128i w2[2] = {_mm_unpacklo_epi8(c2, z), _mm_unpackhi_epi8(c2, z)};
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
        auto f = [&](const __m128i* w) {
            const __m128i h = w[q >> 1];
            return _mm_cvtepi32_ps((q & 1) ? _mm_unpackhi_epi16(h, z) : _mm_unpacklo_epi16(h, z));
        };
        const __m128 x0 = f(w0), x1 = f(w1), x2 = f(w2);
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) out[c][q] = twistLanes(t, c, x0, x1, x2, maxv);
    }
    __m128i* dst[3] = {&c0, &c1, &c2};
    for (int c = 0; c < 3; ++c)
        *dst[c] = _mm_packus_epi16(_mm_packs_epi32(out[c][0], out[c][1]), _mm_packs_epi32(out[c][2], out[c][3]));
}

// 8 pixels of 16-bit channels to the three output channels. The words are
// widened by unpacks with a zero the compiler cannot see through: at level
// 2 it would turn the low halves into PMOVZXWD, and with the one register
// that frees spent elsewhere it stored a channel to the stack to widen it
// from there, which ran the level's blocks 4 to 8 % slower than level 1's.
inline void twist8x16u(const TwistWeights& t, __m128i& c0, __m128i& c1, __m128i& c2) {
    const __m128 maxv = _mm_load_ps(colorTwistConstants.max16);
    const __m128i z = opaqueZero();
    auto widen = [z](__m128i w, int h) {
        return _mm_cvtepi32_ps(h ? _mm_unpackhi_epi16(w, z) : _mm_unpacklo_epi16(w, z));
    };
    __m128i out[3][2];
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        const __m128 x0 = widen(c0, h), x1 = widen(c1, h), x2 = widen(c2, h);
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) out[c][h] = twistLanes(t, c, x0, x1, x2, maxv);
    }
    c0 = packU32ToU16(out[0][0], out[0][1]);
    c1 = packU32ToU16(out[1][0], out[1][1]);
    c2 = packU32ToU16(out[2][0], out[2][1]);
}

#if QX_LEVEL >= 4
// Eight pixels per 256-bit step: the same lane operations as above.
inline __m256i twistLanes8(const TwistWeights& t, int c, __m256 x0, __m256 x1, __m256 x2, __m256 maxv) {
    return channelLanes(t.w8[c], x0, x1, x2, maxv);
}

// 32 pixels of 8-bit channels (32 bytes each, in pixel order).
__attribute__((always_inline)) inline void twist32x8u(const TwistWeights& t, __m256i& c0, __m256i& c1, __m256i& c2) {
    const __m256 maxv = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(colorTwistConstants.max8));
    __m128i in[3][4];
    const __m256i* src[3] = {&c0, &c1, &c2};
    for (int k = 0; k < 3; ++k) {
        const __m128i lo = _mm256_castsi256_si128(*src[k]), hi = _mm256_extracti128_si256(*src[k], 1);
        in[k][0] = lo;
        in[k][1] = _mm_srli_si128(lo, 8);
        in[k][2] = hi;
        in[k][3] = _mm_srli_si128(hi, 8);
    }
    __m256i out[3][4];
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
        const __m256 x0 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(in[0][q]));
        const __m256 x1 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(in[1][q]));
        const __m256 x2 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(in[2][q]));
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) out[c][q] = twistLanes8(t, c, x0, x1, x2, maxv);
    }
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    __m256i* dst[3] = {&c0, &c1, &c2};
    for (int c = 0; c < 3; ++c) {
        const __m256i q = _mm256_packus_epi16(_mm256_packs_epi32(out[c][0], out[c][1]),
                                              _mm256_packs_epi32(out[c][2], out[c][3]));
        *dst[c] = _mm256_permutevar8x32_epi32(q, order);
    }
}

// 16 pixels of 16-bit channels, as two vectors of 8 words per channel.
__attribute__((always_inline)) inline void twist16x16u(const TwistWeights& t, __m128i* c) {
    const __m256 maxv = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(colorTwistConstants.max16));
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        const __m256 x0 = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(c[h]));
        const __m256 x1 = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(c[2 + h]));
        const __m256 x2 = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(c[4 + h]));
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            const __m256i v = twistLanes8(t, k, x0, x1, x2, maxv);
            c[2 * k + h] = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        }
    }
}
#endif

#if QX_LEVEL >= 1
// ---- three-byte pixels, eight per step -----------------------------------------------
//
// A step takes the 24 bytes of 8 pixels as two overlapping 16-byte runs,
// bytes 0 to 15 and 8 to 23: pixels 0 to 3 start at byte 0 of the first run,
// pixels 4 to 7 at byte 4 of the second. Byte shuffles move each sample
// straight into a 32-bit lane for the conversion to float and move the packed
// results back to the places the samples came from, so a step reads and
// writes exactly its 24 bytes. At level 4 the two runs are the two halves of
// one 256-bit vector; below, they are two 128-bit steps.
struct RunMasks {
    ByteMask in[2][3];  // [run][channel]: sample of pixel j to byte 0 of lane j
    ByteMask out[2];    // [run]: packed channel bytes back to pixel order
};
// The results of the second run go back to byte 4 of a 128-bit vector, or,
// at level 4, to byte 0 of the upper half, from where one dword permute
// joins them to the first run's.
constexpr int outAt = QX_LEVEL >= 4 ? 0 : 4;
constexpr RunMasks runMasks() {
    RunMasks m{};
    for (int h = 0; h < 2; ++h) {
        for (int i = 0; i < 16; ++i) {
            m.out[h].b[i] = -128;
            for (int k = 0; k < 3; ++k) m.in[h][k].b[i] = -128;
        }
        for (int j = 0; j < 4; ++j)
            for (int c = 0; c < 3; ++c) {
                m.in[h][c].b[4 * j] = static_cast<int8_t>(4 * h + 3 * j + c);
                // After the packs, channel c of pixel j is byte 4c + j.
                m.out[h].b[outAt * h + 3 * j + c] = static_cast<int8_t>(4 * c + j);
            }
    }
    return m;
}
alignas(16) constexpr RunMasks kRun = runMasks();

inline __m128 toFloat(__m128i v) { return _mm_cvtepi32_ps(v); }
inline __m128i shuffleBytes(__m128i v, __m128i m) { return _mm_shuffle_epi8(v, m); }
inline __m128i packPixels(__m128i r, __m128i g, __m128i b) {
    return _mm_packus_epi16(_mm_packs_epi32(r, g), _mm_packs_epi32(b, b));
}
#if QX_LEVEL >= 4
inline __m256 toFloat(__m256i v) { return _mm256_cvtepi32_ps(v); }
inline __m256i shuffleBytes(__m256i v, __m256i m) { return _mm256_shuffle_epi8(v, m); }
inline __m256i packPixels(__m256i r, __m256i g, __m256i b) {
    return _mm256_packus_epi16(_mm256_packs_epi32(r, g), _mm256_packs_epi32(b, b));
}
#endif

// Four pixels per 128-bit lane of run v, returned in their places of the run.
template <class I, class F>
inline I twistRun(I v, const I (&in)[3], I out, const F (&w)[3][4], F maxv) {
    const F x0 = toFloat(shuffleBytes(v, in[0]));
    const F x1 = toFloat(shuffleBytes(v, in[1]));
    const F x2 = toFloat(shuffleBytes(v, in[2]));
    const auto r = channelLanes<(QX_LEVEL >= 2)>(w[0], x0, x1, x2, maxv);
    const auto g = channelLanes<(QX_LEVEL >= 2)>(w[1], x0, x1, x2, maxv);
    const auto b = channelLanes<(QX_LEVEL >= 2)>(w[2], x0, x1, x2, maxv);
    return shuffleBytes(packPixels(r, g, b), out);
}

// The results of the two runs, each holding its pixels in its own bytes and
// zeros elsewhere, stored as bytes 0 to 7 and 8 to 23 of the step.
inline void storeRuns(uint8_t* d, __m128i first, __m128i second) {
    storel(d, first);
    storeu(d + 8, _mm_or_si128(second, _mm_srli_si128(first, 8)));
}

#if QX_LEVEL >= 4
// The two runs of the step at s as the halves of one vector.
inline __m256i loadRuns(const uint8_t* s) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(loadu(s)), loadu(s + 8), 1);
}
// Bytes 0 to 11 of both halves as bytes 0 to 23.
inline void store24(uint8_t* d, __m256i r) {
    const __m256i v = _mm256_permutevar8x32_epi32(r, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
    storeu(d, _mm256_castsi256_si128(v));
    storel(d + 16, _mm256_extracti128_si256(v, 1));
}
#endif

void rowC3(const uint8_t* src, uint8_t* dst, int32_t width, const TwistColumns& cols, const TwistWeights& t) {
    int32_t x = 0;
#if QX_LEVEL >= 4
    auto mask2 = [](const ByteMask& lo, const ByteMask& hi) {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(maskOf(lo)), maskOf(hi), 1);
    };
    const __m256i in[3] = {mask2(kRun.in[0][0], kRun.in[1][0]), mask2(kRun.in[0][1], kRun.in[1][1]),
                           mask2(kRun.in[0][2], kRun.in[1][2])};
    const __m256i out = mask2(kRun.out[0], kRun.out[1]);
    const __m256 maxv = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(colorTwistConstants.max8));
    // Two steps per iteration, both loaded before either is stored.
    for (; x + 16 <= width; x += 16) {
        const __m256i v = loadRuns(elementAt(src, x, 3)), v2 = loadRuns(elementAt(src, x, 3) + 24);
        store24(elementAt(dst, x, 3), twistRun(v, in, out, t.w8, maxv));
        store24(elementAt(dst, x, 3) + 24, twistRun(v2, in, out, t.w8, maxv));
    }
    if (x + 8 <= width) {
        store24(elementAt(dst, x, 3), twistRun(loadRuns(elementAt(src, x, 3)), in, out, t.w8, maxv));
        x += 8;
    }
#else
    auto mask = [](const ByteMask& m) { return maskOf(m); };
    const __m128i in0[3] = {mask(kRun.in[0][0]), mask(kRun.in[0][1]), mask(kRun.in[0][2])};
    const __m128i in1[3] = {mask(kRun.in[1][0]), mask(kRun.in[1][1]), mask(kRun.in[1][2])};
    const __m128 maxv = _mm_load_ps(colorTwistConstants.max8);
    for (; x + 8 <= width; x += 8) {
        const uint8_t* s = elementAt(src, x, 3);
        const __m128i first = twistRun(loadu(s), in0, mask(kRun.out[0]), t.w, maxv);
        const __m128i second = twistRun(loadu(s + 8), in1, mask(kRun.out[1]), t.w, maxv);
        storeRuns(elementAt(dst, x, 3), first, second);
    }
#endif
    const SampleOffsets o = {{0, 1, 2}};
    twistRow<uint8_t>(elementAt(src, x, 3), elementAt(dst, x, 3), width - x, 3, o, o, cols);
}
#else
void rowC3(const uint8_t* src, uint8_t* dst, int32_t width, const TwistColumns& cols, const TwistWeights& t) {
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i c0, c1, c2;
        load3x16(elementAt(src, x, 3), c0, c1, c2);
        twist16x8u(t, c0, c1, c2);
        store3x16(elementAt(dst, x, 3), c0, c1, c2);
    }
    const SampleOffsets o = {{0, 1, 2}};
    twistRow<uint8_t>(elementAt(src, x, 3), elementAt(dst, x, 3), width - x, 3, o, o, cols);
}
#endif

// Bytes 0 to 2 of the pixel at p as the low three bytes of a 32-bit value;
// byte 3 is not read.
inline uint32_t colourBytes(const uint8_t* p) { return loadU16(p) | static_cast<uint32_t>(p[2]) << 16; }

// The low three bytes of lane 0 of v to bytes 0 to 2 at p.
inline void storeColour(uint8_t* p, __m128i v) {
    const uint32_t w = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
    storeU16(p, w);
    p[2] = static_cast<uint8_t>(w >> 16);
}

// AC4: four pixels per vector; only bytes 0 to 2 of each pixel are read and
// stored, so a thread may write the fourth bytes meanwhile.
void rowAC4(const uint8_t* src, uint8_t* dst, int32_t width, const TwistColumns& cols, const TwistWeights& t) {
    const __m128 maxv = _mm_load_ps(colorTwistConstants.max8);
    const __m128i m = _mm_set1_epi32(0xFF);
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const uint8_t* s = elementAt(src, x, 4);
        // Joined in registers: built through memory, the vector would be
        // read back before the narrow stores that made it could forward.
        auto pixel = [s](int k) { return _mm_cvtsi32_si128(static_cast<int>(colourBytes(s + 4 * k))); };
        const __m128i v =
            _mm_unpacklo_epi64(_mm_unpacklo_epi32(pixel(0), pixel(1)), _mm_unpacklo_epi32(pixel(2), pixel(3)));
        const __m128 x0 = _mm_cvtepi32_ps(_mm_and_si128(v, m));
        const __m128 x1 = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(v, 8), m));
        const __m128 x2 = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(v, 16), m));
        const __m128i r = twistLanes(t, 0, x0, x1, x2, maxv), g = twistLanes(t, 1, x0, x1, x2, maxv),
                      b = twistLanes(t, 2, x0, x1, x2, maxv);
        const __m128i q = _mm_or_si128(_mm_or_si128(r, _mm_slli_epi32(g, 8)), _mm_slli_epi32(b, 16));
        // Bytes 0 and 1 of each pixel as one word, byte 2 alone.
        uint8_t* d = elementAt(dst, x, 4);
        storeColour(d, q);
        storeColour(d + 4, _mm_srli_si128(q, 4));
        storeColour(d + 8, _mm_srli_si128(q, 8));
        storeColour(d + 12, _mm_srli_si128(q, 12));
    }
    const SampleOffsets o = {{0, 1, 2}};
    twistRow<uint8_t>(elementAt(src, x, 4), elementAt(dst, x, 4), width - x, 4, o, o, cols);
}

// Planes reached through offsets from plane 0. Blocks only when the three
// rows are apart by at least the width, so that no block reads a sample an
// earlier pixel of the same block wrote.
void rowP3(uint8_t* p0, int32_t width, const SampleOffsets& o, const TwistColumns& cols, const TwistWeights& t) {
    auto apart = [width](intptr_t d) { return int64_t(d) >= width || -int64_t(d) >= width; };
    int32_t x = 0;
    if (apart(o.o[1]) && apart(o.o[2]) && apart(static_cast<intptr_t>(uintptr_t(o.o[2]) - uintptr_t(o.o[1])))) {
#if QX_LEVEL >= 4
        for (; x + 32 <= width; x += 32) {
            uint8_t* p = p0 + x;
            auto ld = [](const uint8_t* q) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)); };
            __m256i c0 = ld(p), c1 = ld(addBytes(p, uintptr_t(o.o[1]))), c2 = ld(addBytes(p, uintptr_t(o.o[2])));
            twist32x8u(t, c0, c1, c2);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), c0);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(addBytes(p, uintptr_t(o.o[1]))), c1);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(addBytes(p, uintptr_t(o.o[2]))), c2);
        }
#endif
        for (; x + 16 <= width; x += 16) {
            uint8_t* p = p0 + x;
            __m128i c0 = loadu(p), c1 = loadu(addBytes(p, uintptr_t(o.o[1]))), c2 = loadu(addBytes(p, uintptr_t(o.o[2])));
            twist16x8u(t, c0, c1, c2);
            storeu(p, c0);
            storeu(addBytes(p, uintptr_t(o.o[1])), c1);
            storeu(addBytes(p, uintptr_t(o.o[2])), c2);
        }
    }
    twistRow<uint8_t>(p0 + x, p0 + x, width - x, 1, o, o, cols);
}

void row16(const uint8_t* src, uint8_t* dst, int32_t width, const TwistColumns& cols, const TwistWeights& t) {
    int32_t x = 0;
#if QX_LEVEL >= 4
    for (; x + 16 <= width; x += 16) {
        __m128i c[6];
        load3x8w(elementAt(src, x, 6), c[0], c[2], c[4]);
        load3x8w(elementAt(src, x, 6) + 48, c[1], c[3], c[5]);
        twist16x16u(t, c);
        store3x8w(elementAt(dst, x, 6), c[0], c[2], c[4]);
        store3x8w(elementAt(dst, x, 6) + 48, c[1], c[3], c[5]);
    }
#endif
    for (; x + 8 <= width; x += 8) {
        __m128i c0, c1, c2;
        load3x8w(elementAt(src, x, 6), c0, c1, c2);
        twist8x16u(t, c0, c1, c2);
        store3x8w(elementAt(dst, x, 6), c0, c1, c2);
    }
    const SampleOffsets o = {{0, 2, 4}};
    twistRow<uint16_t>(elementAt(src, x, 6), elementAt(dst, x, 6), width - x, 6, o, o, cols);
}

// Rows after the checks: forces round-to-nearest, restores the caller's
// register when its rounding mode was another one.
template <class RowFn>
void twistImage(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RegionSize roi, const float* m,
                RowFn row) {
    const TwistColumns cols = twistColumns(m);
    const TwistWeights t = twistWeights(m);
    const uint32_t saved = qx::setSseRounding(0);
    for (int32_t y = 0; y < roi.height; ++y) row(rowAt(src, srcStep, y), rowAt(dst, dstStep, y), roi.width, cols, t);
#if QX_LEVEL >= 3
    // The compiler leaves this out on some paths; the caller's SSE code would
    // pay for dirty upper halves.
    _mm256_zeroupper();
#endif
    if (saved & 0x6000u) qx::loadMxcsr(saved);
}

inline ResultCode checkInPlace(const void* p, RegionSize roi, int32_t step, const float* m) {
    if (!p || !m) return resultNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    if (step <= 0) return resultBadStep;
    return resultOk;
}

}  // namespace

ResultCode QXIP_CALL zebiColorTwist32f_8u_C3IR(uint8_t* pSrcDst, int32_t step, RegionSize roi, const float* pTwist) {
    const ResultCode rc = checkInPlace(pSrcDst, roi, step, pTwist);
    if (rc != resultOk) return rc;
    twistImage(pSrcDst, step, pSrcDst, step, roi, pTwist, rowC3);
    return resultOk;
}

ResultCode QXIP_CALL zebiColorTwist32f_8u_AC4IR(uint8_t* pSrcDst, int32_t step, RegionSize roi, const float* pTwist) {
    const ResultCode rc = checkInPlace(pSrcDst, roi, step, pTwist);
    if (rc != resultOk) return rc;
    twistImage(pSrcDst, step, pSrcDst, step, roi, pTwist, rowAC4);
    return resultOk;
}

ResultCode QXIP_CALL zebiColorTwist32f_8u_IP3R(uint8_t* const* pSrcDst, int32_t step, RegionSize roi,
                                               const float* pTwist) {
    if (!pSrcDst || !pTwist) return resultNullPointer;
    if (!pSrcDst[0] || !pSrcDst[1] || !pSrcDst[2]) return resultNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    if (step <= 0) return resultBadStep;
    // Planes 1 and 2 are reached from plane 0 through 32-bit address offsets.
    const uintptr_t base = reinterpret_cast<uintptr_t>(pSrcDst[0]);
    const SampleOffsets o = {{0, static_cast<intptr_t>(reinterpret_cast<uintptr_t>(pSrcDst[1]) - base),
                              static_cast<intptr_t>(reinterpret_cast<uintptr_t>(pSrcDst[2]) - base)}};
    twistImage(pSrcDst[0], step, pSrcDst[0], step, roi, pTwist,
               [&o](const uint8_t*, uint8_t* d, int32_t w, const TwistColumns& c, const TwistWeights& t) {
                   rowP3(d, w, o, c, t);
               });
    return resultOk;
}

ResultCode QXIP_CALL zebiColorTwist32f_16u_C3IR(uint16_t* pSrcDst, int32_t step, RegionSize roi, const float* pTwist) {
    const ResultCode rc = checkInPlace(pSrcDst, roi, step, pTwist);
    if (rc != resultOk) return rc;
    uint8_t* p = reinterpret_cast<uint8_t*>(pSrcDst);
    twistImage(p, step, p, step, roi, pTwist, row16);
    return resultOk;
}

ResultCode QXIP_CALL zebiColorTwist32f_16u_C3R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep,
                                               RegionSize roi, const float* pTwist) {
    if (!pSrc || !pDst || !pTwist) return resultNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    if (srcStep <= 0 || dstStep <= 0) return resultBadStep;
    twistImage(reinterpret_cast<const uint8_t*>(pSrc), srcStep, reinterpret_cast<uint8_t*>(pDst), dstStep, roi, pTwist,
               row16);
    return resultOk;
}

QX_LEVEL_END
