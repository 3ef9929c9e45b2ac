// Fixed-point linear kernels of 8-bit plans with 16-bit weights (16384 for
// 1.0, weights from 0 to 16384 inclusive). The horizontal pass stores each
// interpolated sample times 64, rounded half up: (a * w0 + b * w1 + 128) >> 8;
// the vertical pass rounds half up again: ((16384 - wy) * U + wy * L +
// 2^19) >> 20. The border kernels round once at 14 bits, a remainder of
// exactly 8191 going up on odd values: (S + 8192 + ((S >> 14) & 1)) >> 14.
// Every level computes these integers exactly and writes the same bytes.
//
// The row stores hold each horizontal value plus 32, the vertical pass's
// half: (a * w0 + b * w1 + 128 + 32 * 256) >> 8 is that value plus 32
// exactly, and with U + 32 and L + 32 the vertical sum above already holds
// its 2^19, so neither pass spends an addition on it.
#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>

#if QX_LEVEL >= 1
#include <tmmintrin.h>
#endif
#if QX_LEVEL == 4
#include <immintrin.h>
#endif

#include "blocks.h"
#include "lane_loads.h"
#include "level.h"
#include "platform.h"
#include "linear_kernels.h"

QX_LEVEL_BEGIN

namespace {

using linear::load16;
using linear::load32;

// The rounding of a stored horizontal value, with the vertical half.
constexpr int32_t storedRounding = 128 + (32 << 8);

inline int16_t horizontalValue(uint32_t a, uint32_t b, int32_t w0, int32_t w1) {
    return static_cast<int16_t>((static_cast<int32_t>(a) * w0 + static_cast<int32_t>(b) * w1 + storedRounding) >> 8);
}
inline int16_t horizontalValue(uint32_t a, uint32_t b, const int16_t* pair) {
    return horizontalValue(a, b, pair[0], pair[1]);
}

#if QX_LEVEL == 0
// The stored values of one pixel of CH channels whose taps start at p: its
// weight pair read first, since the stores to out could alias it, and its
// channels unrolled.
template <int CH>
inline void pixelValues(const uint8_t* p, const int16_t* pair, int16_t* o) {
    const int32_t w0 = pair[0], w1 = pair[1];
#pragma GCC unroll 4
    for (int k = 0; k < CH; ++k) o[k] = horizontalValue(p[k], p[k + CH], w0, w1);
}
#endif

inline uint8_t verticalValue(int32_t u, int32_t l, int32_t wy) {
    const int32_t v = ((16384 - wy) * u + wy * l) >> 20;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

#if QX_LEVEL != 4
inline uint8_t borderRound(int32_t s) { return static_cast<uint8_t>((s + 8192 + ((s >> 14) & 1)) >> 14); }

struct Q14Math {
    using YW = int16_t;
    using XW = int16_t;
    static uint8_t horizontal(uint8_t a, uint8_t b, const int16_t* pairs, int32_t column) {
        return borderRound(a * pairs[2 * column] + b * pairs[2 * column + 1]);
    }
    static uint8_t vertical(uint8_t a, uint8_t b, const int16_t* wy, int32_t row) {
        return borderRound(a * 16384 + (b - a) * wy[row]);
    }
};
#endif

#if QX_LEVEL >= 1
// Stored values of two vectors of four sums, as eight 16-bit values.
inline __m128i roundStored(__m128i s0, __m128i s1) {
    const __m128i half = _mm_set1_epi32(storedRounding);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(s0, half), 8), _mm_srai_epi32(_mm_add_epi32(s1, half), 8));
}

// Six tap bytes of a three-channel column in the low eight bytes.
inline __m128i pixelPair3(const uint8_t* p) {
    return _mm_insert_epi16(loadLow32(p), static_cast<int>(load16(p + 4)), 2);
}
#endif

// ---- horizontal passes --------------------------------------------------------------

// The one-channel block loops are not aligned at all (alignment 1), instead
// of starting on the library's 64-byte loop boundary: on it the 8-bit
// one-channel resizes ran 1.05 to 1.07 times slower at levels 3 and 4 than
// unaligned, and about the same at levels 0 to 2.
QX_UNALIGNED_LOOPS_BEGIN
void horizontalC1(const uint8_t* s, uint32_t n, const int32_t* xl, const int16_t* wx, int16_t* out) {
    uint32_t j = 0;
#if QX_LEVEL >= 1
    const __m128i zero = opaqueZero();
    auto block4 = [&](uint32_t at, __m128i pairs) {
        return _mm_madd_epi16(pairs, _mm_loadu_si128(reinterpret_cast<const __m128i*>(wx + 2 * at)));
    };
    for (; j + 8 <= n; j += 8) {
        const __m128i v = _mm_setr_epi16(
            static_cast<short>(load16(elementAt(s, xl[j]))), static_cast<short>(load16(elementAt(s, xl[j + 1]))),
            static_cast<short>(load16(elementAt(s, xl[j + 2]))), static_cast<short>(load16(elementAt(s, xl[j + 3]))),
            static_cast<short>(load16(elementAt(s, xl[j + 4]))), static_cast<short>(load16(elementAt(s, xl[j + 5]))),
            static_cast<short>(load16(elementAt(s, xl[j + 6]))), static_cast<short>(load16(elementAt(s, xl[j + 7]))));
        const __m128i s0 = block4(j, widenLowBytes(v, zero));
        const __m128i s1 = block4(j + 4, _mm_unpackhi_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), roundStored(s0, s1));
    }
    for (; j + 4 <= n; j += 4) {
        const __m128i v = _mm_setr_epi16(static_cast<short>(load16(elementAt(s, xl[j]))), static_cast<short>(load16(elementAt(s, xl[j + 1]))),
                                         static_cast<short>(load16(elementAt(s, xl[j + 2]))),
                                         static_cast<short>(load16(elementAt(s, xl[j + 3]))), 0, 0, 0, 0);
        const __m128i s0 = block4(j, widenLowBytes(v, zero));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), roundStored(s0, s0));
    }
#else
    for (; j + 2 <= n; j += 2) {
        const uint8_t* p0 = elementAt(s, xl[j]);
        const uint8_t* p1 = elementAt(s, xl[j + 1]);
        out[j] = horizontalValue(p0[0], p0[1], wx + 2 * j);
        out[j + 1] = horizontalValue(p1[0], p1[1], wx + 2 * j + 2);
    }
#endif
    for (; j < n; ++j) out[j] = horizontalValue(*elementAt(s, xl[j]), elementAt(s, xl[j])[1], wx + 2 * j);
}
QX_UNALIGNED_LOOPS_END

void horizontalC3(const uint8_t* s, uint32_t n, const int32_t* xl, const int16_t* wx, int16_t* out) {
    uint32_t j = 0;
#if QX_LEVEL >= 1
    // Pixels p0 p1 in one vector, p2 p3 in another (eight bytes each, six
    // used); the shuffles build the (left, right) pairs of twelve samples.
    const __m128i m0 = _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, 8, -1, 11, -1);
    const __m128i m1 = _mm_setr_epi8(1, -1, 4, -1, 2, -1, 5, -1, 8, -1, 11, -1, 9, -1, 12, -1);
    const __m128i m2 = _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, 9, -1, 12, -1, 10, -1, 13, -1);
#if QX_LEVEL == 4
    // Eight pixels a step: the same shuffles in both halves, pixels 0-3 in
    // the low half and 4-7 in the high half.
    const __m256i n0 = _mm256_broadcastsi128_si256(m0);
    const __m256i n1 = _mm256_broadcastsi128_si256(m1);
    const __m256i n2 = _mm256_broadcastsi128_si256(m2);
    const __m256i half = _mm256_set1_epi32(storedRounding);
    auto pairOf = [&](uint32_t at) {
        return _mm_unpacklo_epi64(pixelPair3(elementAt(s, xl[at])), pixelPair3(elementAt(s, xl[at + 1])));
    };
    auto rounded = [&](__m256i v) { return _mm256_srai_epi32(_mm256_add_epi32(v, half), 8); };
    for (; j + 8 <= n; j += 8) {
        const __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(pairOf(j)), pairOf(j + 4), 1);
        const __m256i b = _mm256_inserti128_si256(_mm256_castsi128_si256(pairOf(j + 2)), pairOf(j + 6), 1);
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wx + 2 * j));
        const __m256i s0 =
            _mm256_madd_epi16(_mm256_shuffle_epi8(a, n0), _mm256_shuffle_epi32(w, _MM_SHUFFLE(1, 0, 0, 0)));
        const __m256i s1 = _mm256_madd_epi16(_mm256_shuffle_epi8(_mm256_alignr_epi8(b, a, 8), n1),
                                             _mm256_shuffle_epi32(w, _MM_SHUFFLE(2, 2, 1, 1)));
        const __m256i s2 =
            _mm256_madd_epi16(_mm256_shuffle_epi8(b, n2), _mm256_shuffle_epi32(w, _MM_SHUFFLE(3, 3, 3, 2)));
        const __m256i first = _mm256_packs_epi32(rounded(s0), rounded(s1));
        const __m256i last = _mm256_packs_epi32(rounded(s2), rounded(s2));
        int16_t* o = out + 3 * j;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(first));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 8), _mm256_castsi256_si128(last));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm256_extracti128_si256(first, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 20), _mm256_extracti128_si256(last, 1));
    }
#endif
    auto block4 = [&](uint32_t at) {
        const __m128i a = _mm_unpacklo_epi64(pixelPair3(elementAt(s, xl[at])), pixelPair3(elementAt(s, xl[at + 1])));
        const __m128i b = _mm_unpacklo_epi64(pixelPair3(elementAt(s, xl[at + 2])), pixelPair3(elementAt(s, xl[at + 3])));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wx + 2 * at));
        const __m128i s0 = _mm_madd_epi16(_mm_shuffle_epi8(a, m0), _mm_shuffle_epi32(w, _MM_SHUFFLE(1, 0, 0, 0)));
        const __m128i s1 = _mm_madd_epi16(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 8), m1),
                                          _mm_shuffle_epi32(w, _MM_SHUFFLE(2, 2, 1, 1)));
        const __m128i s2 = _mm_madd_epi16(_mm_shuffle_epi8(b, m2), _mm_shuffle_epi32(w, _MM_SHUFFLE(3, 3, 3, 2)));
        int16_t* o = out + 3 * at;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), roundStored(s0, s1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 8), roundStored(s2, s2));
    };
#if QX_LEVEL == 1 || QX_LEVEL == 2
    // Three steps a pass at levels 1 and 2: a loop of one step ran up to
    // 1.07 times slower from the start of a cache line, where the library's
    // loops begin, and on 1920 x 1080 to 1280 x 720 a loop of two up to 1.05
    // times as slow as three at level 1, one 1.05-1.09 times at level 2
    // (level 3 runs one step as fast).
    j = pairedBlocks<4, 0, 3>(j, n, block4);
#else
    for (; j + 4 <= n; j += 4) block4(j);
#endif
#endif
    for (; j < n; ++j) {
        const uint8_t* p = elementAt(s, xl[j]);
#if QX_LEVEL == 0
        // Every pixel of level 0 runs here.
        pixelValues<3>(p, wx + 2 * j, out + 3 * j);
#else
        for (int k = 0; k < 3; ++k) out[3 * j + k] = horizontalValue(p[k], p[k + 3], wx + 2 * j);
#endif
    }
}

#if QX_LEVEL == 4
// Level 4 keeps whole blocks of eight four-channel pixels in lane order:
// pixels 0, 1, 4, 5 in the first 32 bytes and 2, 3, 6, 7 in the next, so that
// the vertical pass packs a block into its 32 destination bytes without
// crossing 128-bit lanes. Pixels past the last whole block stay in order.

// One block of eight pixels. The tap bytes of pixels j + k and j + k + 4
// come in by two eight-byte broadcasts and a blend (no shuffle unit), and
// the weight pairs of those pixels sit at the same place of the two lanes of
// one load.
inline void blockC4(const uint8_t* s, const int32_t* xl, const int16_t* wx, int16_t* o) {
    const __m256i taps = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1));
    const __m256i half = _mm256_set1_epi32(storedRounding);
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wx));
    auto tapsOf = [&](int32_t at) {
        return _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(elementAt(s, at))));
    };
    auto sums = [&](int k, __m256i pair) {
        const __m256i v = _mm256_blend_epi32(tapsOf(xl[k]), tapsOf(xl[k + 4]), 0xF0);
        return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, taps), pair), half), 8);
    };
    const __m256i first =
        _mm256_packs_epi32(sums(0, _mm256_shuffle_epi32(w, 0x00)), sums(1, _mm256_shuffle_epi32(w, 0x55)));
    const __m256i second =
        _mm256_packs_epi32(sums(2, _mm256_shuffle_epi32(w, 0xAA)), sums(3, _mm256_shuffle_epi32(w, 0xFF)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), first);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 16), second);
}
#endif

void horizontalC4(const uint8_t* s, uint32_t n, const int32_t* xl, const int16_t* wx, int16_t* out) {
    uint32_t j = 0;
#if QX_LEVEL >= 1
    const __m128i lowPixel = _mm_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m128i highPixel = _mm_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
#if QX_LEVEL == 4
    for (; j + 8 <= n; j += 8) blockC4(s, xl + j, wx + 2 * j, out + 4 * j);
    // Four pixels: pixels j, j + 1 in the low half, j + 2, j + 3 in the high
    // half; the weight pairs spread to match.
    const __m256i low8 = _mm256_broadcastsi128_si256(lowPixel);
    const __m256i high8 = _mm256_broadcastsi128_si256(highPixel);
    const __m256i pickLow = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
    const __m256i pickHigh = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    const __m256i half = _mm256_set1_epi32(storedRounding);
    for (; j + 4 <= n; j += 4) {
        const __m128i v01 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(elementAt(s, xl[j]))),
                                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(elementAt(s, xl[j + 1]))));
        const __m128i v23 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(elementAt(s, xl[j + 2]))),
                                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(elementAt(s, xl[j + 3]))));
        const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(v01), v23, 1);
        const __m256i w = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(wx + 2 * j)));
        const __m256i s0 = _mm256_madd_epi16(_mm256_shuffle_epi8(v, low8), _mm256_permutevar8x32_epi32(w, pickLow));
        const __m256i s1 = _mm256_madd_epi16(_mm256_shuffle_epi8(v, high8), _mm256_permutevar8x32_epi32(w, pickHigh));
        const __m256i r = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(s0, half), 8),
                                             _mm256_srai_epi32(_mm256_add_epi32(s1, half), 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * j), r);
    }
#endif
    auto pair = [&](uint32_t at) {
        const __m128i v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(elementAt(s, xl[at]))),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(elementAt(s, xl[at + 1]))));
        const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(wx + 2 * at));
        const __m128i s0 = _mm_madd_epi16(_mm_shuffle_epi8(v, lowPixel), _mm_shuffle_epi32(w, 0x00));
        const __m128i s1 = _mm_madd_epi16(_mm_shuffle_epi8(v, highPixel), _mm_shuffle_epi32(w, 0x55));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * at), roundStored(s0, s1));
    };
#if QX_LEVEL <= 3
    // Two pairs a pass: the loop of one pair (23 instructions, 96 bytes)
    // starts on the library's 64-byte loop boundary, where it took 1.06 to
    // 1.09 times as long as this loop does.
    for (; j + 4 <= n; j += 4) {
        pair(j);
        pair(j + 2);
    }
#endif
    for (; j + 2 <= n; j += 2) pair(j);
#endif
    for (; j < n; ++j) {
        const uint8_t* p = elementAt(s, xl[j]);
#if QX_LEVEL == 0
        // Every pixel of level 0 runs here.
        pixelValues<4>(p, wx + 2 * j, out + 4 * j);
#else
        for (int k = 0; k < 4; ++k) out[4 * j + k] = horizontalValue(p[k], p[k + 4], wx + 2 * j);
#endif
    }
}

// ---- vertical pass ------------------------------------------------------------------

// Four results of (upper, lower) pairs times (16384 - wy, wy).
inline __m128i verticalSums(__m128i pairs, __m128i weights) {
    return _mm_srai_epi32(_mm_madd_epi16(pairs, weights), 20);
}

// LaneBlocks (level 4): the stores hold whole 32-sample blocks in lane
// order (see blockC4), packed without a lane-crossing permute.
template <bool LaneBlocks>
void verticalQ14(uint8_t* d, uint32_t n, int32_t wy, const int16_t* u, const int16_t* l) {
    uint32_t t = 0;
    const int32_t pair = (wy << 16) | (16384 - wy);
    const __m128i weights = _mm_set1_epi32(pair);
    auto eight = [&](uint32_t at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l + at));
        return _mm_packs_epi32(verticalSums(_mm_unpacklo_epi16(a, b), weights),
                               verticalSums(_mm_unpackhi_epi16(a, b), weights));
    };
#if QX_LEVEL == 4
    // The same value in 16-bit lanes: with D = L - U, (16384 U + wy D +
    // 2^19) >> 20 equals (U + 32 + floor(wy D / 2^14)) >> 6 (U + 32 is the
    // stored upper value), and the floor is the high half of (2 (U - L))
    // (-2 wy): both factors fit in 16 bits for every weight up to 16384.
    const __m256i factor = _mm256_set1_epi16(static_cast<short>(-2 * wy));
    auto sixteen = [&](uint32_t at) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l + at));
        const __m256i d2 = _mm256_slli_epi16(_mm256_sub_epi16(a, b), 1);
        return _mm256_srai_epi16(_mm256_add_epi16(a, _mm256_mulhi_epi16(d2, factor)), 6);
    };
    auto store32 = [&](uint32_t at) {
        const __m256i bytes = _mm256_packus_epi16(sixteen(at), sixteen(at + 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + at),
                            LaneBlocks ? bytes : _mm256_permute4x64_epi64(bytes, 0xD8));
    };
    // 64 bytes a pass: a loop of 32 is short enough to run slower from the
    // start of a cache line, where the library's loops begin.
    for (; t + 64 <= n; t += 64) {
        store32(t);
        store32(t + 32);
    }
    for (; t + 32 <= n; t += 32) store32(t);
#endif
    for (; t + 16 <= n; t += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + t), _mm_packus_epi16(eight(t), eight(t + 8)));
    for (; t + 8 <= n; t += 8) {
        const __m128i w = eight(t);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + t), _mm_packus_epi16(w, w));
    }
    for (; t < n; ++t) d[t] = verticalValue(u[t], l[t], wy);
}

template <int CH>
void innerQ14(QX_LINEAR_INNER_ARGS(uint8_t, int16_t, int16_t, int16_t)) {
    const uint32_t n = static_cast<uint32_t>(w);
#if QX_LEVEL == 4
    constexpr bool laneBlocks = CH == 4;
#else
    constexpr bool laneBlocks = false;
#endif
    linear::innerWalk(
        src, dst, srcStride, dstStride, h, yList, store1, store2,
        [&](const uint8_t* row, int16_t* out) {
            if constexpr (CH == 1)
                horizontalC1(row, n, xList, xWeights, out);
            else if constexpr (CH == 3)
                horizontalC3(row, n, xList, xWeights, out);
            else
                horizontalC4(row, n, xList, xWeights, out);
        },
        [&](uint8_t* d, int32_t i, const int16_t* upper, const int16_t* lower) {
            verticalQ14<laneBlocks>(d, CH * n, static_cast<uint16_t>(yWeights[i]), upper, lower);
        });
}

}  // namespace

#if QX_LEVEL != 4
void linearBorderQ14C1(QX_LINEAR_BORDER_ARGS(uint8_t, int16_t, int16_t)) {
    linear::borderFrame<1, uint8_t, Q14Math>(src, dst, srcStride, dstStride, origin, srcY0, srcW, srcH, x, y, w, h,
                                             yList, xList, yWeights, xWeights, top, bottom, left, right);
}
void linearBorderQ14C3(QX_LINEAR_BORDER_ARGS(uint8_t, int16_t, int16_t)) {
    linear::borderFrame<3, uint8_t, Q14Math>(src, dst, srcStride, dstStride, origin, srcY0, srcW, srcH, x, y, w, h,
                                             yList, xList, yWeights, xWeights, top, bottom, left, right);
}
void linearBorderQ14C4(QX_LINEAR_BORDER_ARGS(uint8_t, int16_t, int16_t)) {
    linear::borderFrame<4, uint8_t, Q14Math>(src, dst, srcStride, dstStride, origin, srcY0, srcW, srcH, x, y, w, h,
                                             yList, xList, yWeights, xWeights, top, bottom, left, right);
}
#endif

void linearInnerQ14C1(QX_LINEAR_INNER_ARGS(uint8_t, int16_t, int16_t, int16_t)) {
    innerQ14<1>(src, dst, srcStride, dstStride, w, h, yList, xList, yWeights, xWeights, store1, store2);
}
void linearInnerQ14C3(QX_LINEAR_INNER_ARGS(uint8_t, int16_t, int16_t, int16_t)) {
    innerQ14<3>(src, dst, srcStride, dstStride, w, h, yList, xList, yWeights, xWeights, store1, store2);
}
void linearInnerQ14C4(QX_LINEAR_INNER_ARGS(uint8_t, int16_t, int16_t, int16_t)) {
    innerQ14<4>(src, dst, srcStride, dstStride, w, h, yList, xList, yWeights, xWeights, store1, store2);
}

QX_LEVEL_END
