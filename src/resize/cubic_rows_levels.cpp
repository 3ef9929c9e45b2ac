// Row passes of the cubic resize: the horizontal pass filters one source row
// into a row of floats (four taps per pixel and channel, four weights per
// pixel), the vertical pass combines four such rows into one destination row.
// Level 0 sums left to right; levels 1 to 3 sum blocks of four C1 pixels in
// pairs and the rest of a row evenly and oddly, and three- and four-channel
// pixels middle taps first; level 4 fuses products into the sums of the C1
// tail, of the multi-channel pixels and of the vertical blocks. The
// fixed-point passes (Q14 weights, rows of 1/64 units) are integer-exact:
// levels 0 and 1 run them one pixel at a time and keep the low 16 bits of
// a horizontal result, levels 2 to 4 multiply and add 16-bit pairs in 128-
// or (level 4) 256-bit registers and saturate the horizontal results.
#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

#if QX_LEVEL >= 1
#include <tmmintrin.h>
#endif
#if QX_LEVEL >= 2
#include <smmintrin.h>
#endif
#if QX_LEVEL >= 3
#include <immintrin.h>
#endif

#include "address.h"
#include "cubic_internal.h"
#include "cubic_levels.h"
#include "level.h"
#include "platform.h"

QX_LEVEL_BEGIN

namespace {

// ---- loads that never reach past the taps ---------------------------------------


#if QX_LEVEL >= 1

inline void storeRow(float* p, __m128 v) {
#if QX_LEVEL == 1
    _mm_store_ps(p, v);
#else
    _mm_storeu_ps(p, v);
#endif
}
// The rows begin on 16-byte boundaries: levels 1 and 2 read them with
// aligned loads, which the SSE encodings fold into the multiplies.
inline __m128 loadRow(const float* p) {
#if QX_LEVEL <= 2
    return _mm_load_ps(p);
#else
    return _mm_loadu_ps(p);
#endif
}

template <int K>
inline __m128 lane(__m128 v) {
    return _mm_shuffle_ps(v, v, K * 0x55);
}

// The four products of one C1 pixel: taps in lanes, times its weight record.
inline __m128 products8u(const uint8_t* taps, const float* w) {
    return _mm_mul_ps(widenBytes(_mm_cvtsi32_si128(static_cast<int>(load4Bytes(taps)))), _mm_load_ps(w));
}
inline __m128 products16u(const uint16_t* taps, const float* w) {
    return _mm_mul_ps(widenWords(load8Bytes(taps)), _mm_load_ps(w));
}

// Four C1 pixels summed in pairs, (p0 + p1) + (p2 + p3) in each lane.
inline __m128 pairSums(__m128 a, __m128 b, __m128 c, __m128 d) {
    return _mm_hadd_ps(_mm_hadd_ps(a, b), _mm_hadd_ps(c, d));
}

#endif  // QX_LEVEL >= 1

// The sum of one C1 pixel outside the blocks of four.
inline float tailSum(const float* t, const float* w) {
    float p[4];
    for (int k = 0; k < 4; ++k) p[k] = t[k] * w[k];
#if QX_LEVEL == 0
    return sumLeftToRight(p);
#elif QX_LEVEL <= 3
    return sumEvenOdd(p);
#else
    return fusedMulAdd(t[0], w[0], p[2]) + fusedMulAdd(t[1], w[1], p[3]);
#endif
}

#if QX_LEVEL >= 3

// The taps of two C1 pixels as eight floats, pixel a in the low half.
inline __m256 pairTaps8u(const uint8_t* a, const uint8_t* b) {
    const __m128i v = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(load4Bytes(a))),
                                         _mm_cvtsi32_si128(static_cast<int>(load4Bytes(b))));
#if QX_LEVEL == 4
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(v));
#else
    return _mm256_cvtepi32_ps(
        _mm256_insertf128_si256(_mm256_castsi128_si256(_mm_cvtepu8_epi32(v)), _mm_cvtepu8_epi32(_mm_srli_si128(v, 4)), 1));
#endif
}
inline __m256 pairTaps16u(const uint16_t* a, const uint16_t* b) {
    const __m128i v = _mm_unpacklo_epi64(load8Bytes(a), load8Bytes(b));
#if QX_LEVEL == 4
    return _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(v));
#else
    return _mm256_cvtepi32_ps(_mm256_insertf128_si256(_mm256_castsi128_si256(_mm_cvtepu16_epi32(v)),
                                                      _mm_cvtepu16_epi32(_mm_srli_si128(v, 8)), 1));
#endif
}

// Eight C1 pixels, each (p0 + p1) + (p2 + p3): the products of pixel pairs
// (0, 1), (2, 3), (4, 5), (6, 7) share registers, two horizontal-add rounds
// leave the sums of pixels 0 2 4 6 | 1 3 5 7, and an interleave orders them.
template <typename T>
inline void blockOf8(const T* src, const int32_t* offsets, uint32_t i, const float* weights, float* out) {
    __m256 p[4];
    QX_UNROLL for (int k = 0; k < 4; ++k) {
        const T* a = elementAt(src, entryAt(offsets, i + 2 * k)) - 1;
        const T* b = elementAt(src, entryAt(offsets, i + 2 * k + 1)) - 1;
        __m256 taps;
        if constexpr (sizeof(T) == 1)
            taps = pairTaps8u(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b));
        else
            taps = pairTaps16u(reinterpret_cast<const uint16_t*>(a), reinterpret_cast<const uint16_t*>(b));
        p[k] = _mm256_mul_ps(taps, _mm256_loadu_ps(weights + 4 * (i + 2 * k)));
    }
    const __m256 s = _mm256_hadd_ps(_mm256_hadd_ps(p[0], p[1]), _mm256_hadd_ps(p[2], p[3]));
    const __m128 even = _mm256_castps256_ps128(s), odd = _mm256_extractf128_ps(s, 1);
    _mm_storeu_ps(out + i, _mm_unpacklo_ps(even, odd));
    _mm_storeu_ps(out + i + 4, _mm_unpackhi_ps(even, odd));
}

#endif  // QX_LEVEL >= 3

template <typename T>
void horizontalC1(const T* src, uint32_t width, const int32_t* offsets, const float* weights, float* out) {
    uint32_t i = 0;
#if QX_LEVEL >= 1
    const uint32_t blocks = width & ~3u;
#if QX_LEVEL >= 3
    for (; i + 8 <= blocks; i += 8) blockOf8(src, offsets, i, weights, out);
#endif
    for (; i < blocks; i += 4) {
        const float* w = weights + 4 * i;
        // Unrolled, as the vertical pass's quarters are: as a loop, the
        // four products went through the stack.
        __m128 p[4];
        QX_UNROLL for (int k = 0; k < 4; ++k) {
            const T* taps = elementAt(src, entryAt(offsets, i + k)) - 1;
            if constexpr (sizeof(T) == 1)
                p[k] = products8u(reinterpret_cast<const uint8_t*>(taps), w + 4 * k);
            else
                p[k] = products16u(reinterpret_cast<const uint16_t*>(taps), w + 4 * k);
        }
        storeRow(out + i, pairSums(p[0], p[1], p[2], p[3]));
    }
#endif
    auto pixel = [&](uint32_t j) {
        const T* s = elementAt(src, entryAt(offsets, j)) - 1;
        const float t[4] = {static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2]),
                            static_cast<float>(s[3])};
        out[j] = tailSum(t, weights + 4 * j);
    };
#if QX_LEVEL == 0
    // Four pixels a pass: a loop of one or two is short enough to run
    // slower from the start of a cache line, where the library's loops
    // begin.
    for (; i + 4 <= width; i += 4) {
        pixel(i);
        pixel(i + 1);
        pixel(i + 2);
        pixel(i + 3);
    }
#endif
    for (; i < width; ++i) pixel(i);
}

#if QX_LEVEL >= 1

// The taps of one multi-channel pixel: tap k of channel c in lane c of t[k].
template <typename T, int CH>
inline void pixelTaps(const T* s, __m128 t[4]) {
    if constexpr (sizeof(T) == 1 && CH == 3) {
        // Twelve bytes, read as eight and the four ending at the last tap.
        const __m128i v = _mm_unpacklo_epi64(load8Bytes(s), _mm_cvtsi32_si128(static_cast<int>(load4Bytes(s + 8))));
        t[0] = widenBytes(v);
        t[1] = widenBytes(_mm_srli_si128(v, 3));
        t[2] = widenBytes(_mm_srli_si128(v, 6));
        t[3] = widenBytes(_mm_srli_si128(v, 9));
    } else if constexpr (sizeof(T) == 1) {
        __m128i v;
        memcpy(&v, s, 16);
        t[0] = widenBytes(v);
        t[1] = widenBytes(_mm_srli_si128(v, 4));
        t[2] = widenBytes(_mm_srli_si128(v, 8));
        t[3] = widenBytes(_mm_srli_si128(v, 12));
    } else {
        // Twelve samples, read as eight and the four ending at the last tap.
        __m128i a;
        memcpy(&a, s, 16);
        const __m128i b = load8Bytes(s + 8);
        t[0] = widenWords(a);
        t[1] = widenWords(_mm_srli_si128(a, 6));
        t[2] = widenWords(_mm_alignr_epi8(b, a, 12));
        t[3] = widenWords(_mm_srli_si128(b, 2));
    }
}

// Stores the CH floats of a pixel; all but the last pixel of a row may write
// a fourth lane that the next pixel overwrites.
template <int CH>
inline void storePixel(float* p, __m128 v, bool last) {
    if (CH == 4 || !last) {
        _mm_storeu_ps(p, v);
    } else {
        _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
        _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
    }
}

#endif  // QX_LEVEL >= 1

#if QX_LEVEL >= 3

// Eight bytes, or eight 16-bit samples, as eight floats.
inline __m256 widen8Bytes(__m128i v) {
#if QX_LEVEL == 4
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(v));
#else
    return _mm256_cvtepi32_ps(
        _mm256_insertf128_si256(_mm256_castsi128_si256(_mm_cvtepu8_epi32(v)), _mm_cvtepu8_epi32(_mm_srli_si128(v, 4)), 1));
#endif
}
inline __m256 widen8Words(__m128i v) {
#if QX_LEVEL == 4
    return _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(v));
#else
    return _mm256_cvtepi32_ps(_mm256_insertf128_si256(_mm256_castsi128_si256(_mm_cvtepu16_epi32(v)),
                                                      _mm_cvtepu16_epi32(_mm_srli_si128(v, 8)), 1));
#endif
}

// The taps of one 8-bit pixel, tap k in bytes 4k .. 4k + 3 (three channels
// padded with a zero).
template <int CH>
inline __m128i spreadTaps8u(const uint8_t* s) {
    if constexpr (CH == 4) {
        __m128i v;
        memcpy(&v, s, 16);
        return v;
    } else {
        const __m128i v = _mm_unpacklo_epi64(load8Bytes(s), _mm_cvtsi32_si128(static_cast<int>(load4Bytes(s + 8))));
        return _mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
    }
}
// The taps of one 16-bit three-channel pixel: taps 0 and 1, taps 2 and 3,
// four 16-bit lanes per tap.
inline void spreadTaps16u(const uint16_t* s, __m128i& t01, __m128i& t23) {
    __m128i a;
    memcpy(&a, s, 16);
    const __m128i b = load8Bytes(s + 8);
    const __m128i spread = _mm_setr_epi8(0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 8, 9, 10, 11, -1, -1);
    t01 = _mm_shuffle_epi8(a, spread);
    t23 = _mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread);
}

// Two multi-channel pixels i and i + 1 in one pass of 256-bit registers,
// pixel i in the low half; the same sums as one pixel at a time. Last: the
// pair ends the row.
template <typename T, int CH>
inline void pixelPair(const T* src, const int32_t* offsets, uint32_t i, bool last, const float* weights,
                      float* out) {
    const T* a = elementAt(src, entryAt(offsets, i)) - CH;
    const T* b = elementAt(src, entryAt(offsets, i + 1)) - CH;
    __m256 t[4];
    if constexpr (sizeof(T) == 1) {
        const __m128i va = spreadTaps8u<CH>(reinterpret_cast<const uint8_t*>(a));
        const __m128i vb = spreadTaps8u<CH>(reinterpret_cast<const uint8_t*>(b));
        const __m128i lo = _mm_unpacklo_epi32(va, vb), hi = _mm_unpackhi_epi32(va, vb);
        t[0] = widen8Bytes(lo);
        t[1] = widen8Bytes(_mm_srli_si128(lo, 8));
        t[2] = widen8Bytes(hi);
        t[3] = widen8Bytes(_mm_srli_si128(hi, 8));
    } else {
        __m128i a01, a23, b01, b23;
        spreadTaps16u(reinterpret_cast<const uint16_t*>(a), a01, a23);
        spreadTaps16u(reinterpret_cast<const uint16_t*>(b), b01, b23);
        t[0] = widen8Words(_mm_unpacklo_epi64(a01, b01));
        t[1] = widen8Words(_mm_unpackhi_epi64(a01, b01));
        t[2] = widen8Words(_mm_unpacklo_epi64(a23, b23));
        t[3] = widen8Words(_mm_unpackhi_epi64(a23, b23));
    }
    const __m256 rec = _mm256_loadu_ps(weights + 4 * i);
    const __m256 w0 = _mm256_permute_ps(rec, 0x00), w1 = _mm256_permute_ps(rec, 0x55);
    const __m256 w2 = _mm256_permute_ps(rec, 0xAA), w3 = _mm256_permute_ps(rec, 0xFF);
    const __m256 p2 = _mm256_mul_ps(t[2], w2), p3 = _mm256_mul_ps(t[3], w3);
#if QX_LEVEL == 4
    const __m256 sum = _mm256_add_ps(_mm256_fmadd_ps(t[0], w0, p3), _mm256_fmadd_ps(t[1], w1, p2));
#else
    const __m256 p0 = _mm256_mul_ps(t[0], w0), p1 = _mm256_mul_ps(t[1], w1);
    const __m256 sum = _mm256_add_ps(_mm256_add_ps(p1, p2), _mm256_add_ps(p0, p3));
#endif
    float* o = out + CH * i;
    if constexpr (CH == 4) {
        _mm256_storeu_ps(o, sum);
    } else {
        _mm_storeu_ps(o, _mm256_castps256_ps128(sum));
        storePixel<3>(o + 3, _mm256_extractf128_ps(sum, 1), last);
    }
}

#endif  // QX_LEVEL >= 3

template <typename T, int CH>
void horizontalMulti(const T* src, uint32_t width, const int32_t* offsets, const float* weights, float* out) {
#if QX_LEVEL == 0
    for (uint32_t i = 0; i < width; ++i) {
        const float* w = weights + 4 * i;
        for (int c = 0; c < CH; ++c) {
            const T* s = elementAt(src, entryAt(offsets, i)) + c;
            float p[4];
            for (int k = 0; k < 4; ++k) p[k] = static_cast<float>(s[(k - 1) * CH]) * w[k];
            out[CH * i + c] = sumLeftToRight(p);
        }
    }
#else
    // The three-channel pixel or pair that ends the row is stored in part,
    // so it is taken out of the loops: a pass stores whole vectors without
    // a test of its own.
    uint32_t i = 0;
#if QX_LEVEL >= 3
    for (; i + 2 < width; i += 2) pixelPair<T, CH>(src, offsets, i, false, weights, out);
    if (i + 2 == width) {
        pixelPair<T, CH>(src, offsets, i, true, weights, out);
        i += 2;
    }
#endif
    auto pixel = [&](uint32_t j, bool last) {
        const __m128 rec = _mm_load_ps(weights + 4 * j);
        const __m128 w[4] = {lane<0>(rec), lane<1>(rec), lane<2>(rec), lane<3>(rec)};
        __m128 t[4];
        pixelTaps<T, CH>(elementAt(src, entryAt(offsets, j)) - CH, t);
        const __m128 p0 = _mm_mul_ps(t[0], w[0]);
        const __m128 p2 = _mm_mul_ps(t[2], w[2]), p3 = _mm_mul_ps(t[3], w[3]);
        __m128 sum;
#if QX_LEVEL <= 3
        const __m128 p1 = _mm_mul_ps(t[1], w[1]);
        sum = _mm_add_ps(_mm_add_ps(p1, p2), _mm_add_ps(p0, p3));
#else
        if (!last || (width & 1u) == 0) {
            // Pixels in pairs from the first.
            sum = _mm_add_ps(_mm_fmadd_ps(t[0], w[0], p3), _mm_fmadd_ps(t[1], w[1], p2));
        } else if (CH == 3) {
            sum = _mm_fmadd_ps(t[1], w[1], _mm_fmadd_ps(t[3], w[3], _mm_fmadd_ps(t[0], w[0], p2)));
        } else {
            sum = _mm_add_ps(_mm_fmadd_ps(t[1], w[1], p2), _mm_fmadd_ps(t[3], w[3], p0));
        }
#endif
        storePixel<CH>(out + CH * j, sum, last);
    };
    if constexpr (CH == 4) {
        for (; i < width; ++i) pixel(i, i + 1 == width);
    } else {
        for (; i + 1 < width; ++i) pixel(i, false);
        if (i < width) pixel(i, true);
    }
#endif
}

// ---- vertical passes ---------------------------------------------------------------

// The scalar sum of element i: left to right at level 0, in pairs above.
inline float verticalScalar(uint32_t i, const float* w, const float* r0, const float* r1, const float* r2,
                            const float* r3) {
    const float q[4] = {r0[i] * w[0], r1[i] * w[1], r2[i] * w[2], r3[i] * w[3]};
#if QX_LEVEL == 0
    return sumLeftToRight(q);
#else
    return sumPairs(q);
#endif
}

#if QX_LEVEL >= 1

struct VerticalWeights {
    __m128 w0, w1, w2, w3;
    explicit VerticalWeights(const float* w)
        : w0(_mm_set1_ps(w[0])), w1(_mm_set1_ps(w[1])), w2(_mm_set1_ps(w[2])), w3(_mm_set1_ps(w[3])) {}
};

// Four sums of the level's block order: (q0 + q1) + (q2 + q3), or at level 4
// fma(r0, w0, q1) + fma(r2, w2, q3).
inline __m128 verticalBlock(const VerticalWeights& w, const float* r0, const float* r1, const float* r2,
                            const float* r3) {
    const __m128 q1 = _mm_mul_ps(loadRow(r1), w.w1), q3 = _mm_mul_ps(loadRow(r3), w.w3);
#if QX_LEVEL == 4
    return _mm_add_ps(_mm_fmadd_ps(loadRow(r0), w.w0, q1), _mm_fmadd_ps(loadRow(r2), w.w2, q3));
#else
    const __m128 q0 = _mm_mul_ps(loadRow(r0), w.w0), q2 = _mm_mul_ps(loadRow(r2), w.w2);
    return _mm_add_ps(_mm_add_ps(q0, q1), _mm_add_ps(q2, q3));
#endif
}

#if QX_LEVEL >= 3
struct VerticalWeights8 {
    __m256 w0, w1, w2, w3;
    explicit VerticalWeights8(const float* w)
        : w0(_mm256_set1_ps(w[0])), w1(_mm256_set1_ps(w[1])), w2(_mm256_set1_ps(w[2])), w3(_mm256_set1_ps(w[3])) {}
};
// Eight sums of the level's block order: in pairs at level 3, fused at level 4.
inline __m256 verticalBlock8(const VerticalWeights8& w, const float* r0, const float* r1, const float* r2,
                             const float* r3) {
    const __m256 q1 = _mm256_mul_ps(_mm256_loadu_ps(r1), w.w1), q3 = _mm256_mul_ps(_mm256_loadu_ps(r3), w.w3);
#if QX_LEVEL == 4
    return _mm256_add_ps(_mm256_fmadd_ps(_mm256_loadu_ps(r0), w.w0, q1), _mm256_fmadd_ps(_mm256_loadu_ps(r2), w.w2, q3));
#else
    const __m256 q0 = _mm256_mul_ps(_mm256_loadu_ps(r0), w.w0), q2 = _mm256_mul_ps(_mm256_loadu_ps(r2), w.w2);
    return _mm256_add_ps(_mm256_add_ps(q0, q1), _mm256_add_ps(q2, q3));
#endif
}
#endif

#endif  // QX_LEVEL >= 1

// Sums brought below the top sample before conversion where they may pass
// the 32-bit range (Wide), and also above 0 where Low asks (level 1's biased
// 16-bit clamp); where they cannot, the conversion and the clamps after it
// give the same samples without that step.
template <bool Wide, bool Low = false, class V>
inline V bounded(V v, float top) {
    if constexpr (!Wide)
        return v;
    else if constexpr (Low)
        return clampSumBoth(v, top);
    else
        return clampSum(v, top);
}

template <bool Wide>
void verticalFloat8u(uint8_t* dst, uint32_t count, const float* weight, const float* r0, const float* r1,
                     const float* r2, const float* r3) {
    uint32_t i = 0;
#if QX_LEVEL >= 1
    const VerticalWeights w(weight);
    const uint32_t blocks = count & ~3u;
#if QX_LEVEL >= 3
    const VerticalWeights8 w8(weight);
    for (; i + 16 <= blocks; i += 16) {
        const __m256i a =
            _mm256_cvtps_epi32(bounded<Wide>(verticalBlock8(w8, r0 + i, r1 + i, r2 + i, r3 + i), top8u));
        const __m256i b = _mm256_cvtps_epi32(
            bounded<Wide>(verticalBlock8(w8, r0 + i + 8, r1 + i + 8, r2 + i + 8, r3 + i + 8), top8u));
        const __m128i wa = _mm_packs_epi32(_mm256_castsi256_si128(a), _mm256_extractf128_si256(a, 1));
        const __m128i wb = _mm_packs_epi32(_mm256_castsi256_si128(b), _mm256_extractf128_si256(b, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(wa, wb));
    }
#endif
    for (; i + 16 <= blocks; i += 16) {
        // Unrolled: as a loop, the four quarters went through the stack and
        // back, each pass of the block loop.
        __m128i n[4];
        QX_UNROLL for (int k = 0; k < 4; ++k)
            n[k] = _mm_cvtps_epi32(bounded<Wide>(
                verticalBlock(w, r0 + i + 4 * k, r1 + i + 4 * k, r2 + i + 4 * k, r3 + i + 4 * k), top8u));
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(n[0], n[1]), _mm_packs_epi32(n[2], n[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), bytes);
    }
    for (; i < blocks; i += 4) {
        const __m128i n = _mm_cvtps_epi32(bounded<Wide>(verticalBlock(w, r0 + i, r1 + i, r2 + i, r3 + i), top8u));
        const __m128i words = _mm_packs_epi32(n, n);
        const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
        memcpy(dst + i, &v, 4);
    }
#endif
    for (; i < count; ++i)
        dst[i] = clampTo8u(roundToInt(bounded<Wide>(verticalScalar(i, weight, r0, r1, r2, r3), top8u)));
}

#if QX_LEVEL >= 1
// Four converted sums as 16-bit samples in the low half, clamped as the
// level does.
inline __m128i to16u(__m128i n) {
#if QX_LEVEL == 1
    const __m128i biased = _mm_sub_epi32(n, _mm_set1_epi32(32768));
    const __m128i s = _mm_packs_epi32(biased, biased);
    return _mm_add_epi16(s, _mm_set1_epi16(static_cast<short>(0x8000)));
#else
    return _mm_packus_epi32(n, n);
#endif
}
#endif


#if QX_LEVEL == 1
// Level 1's pass of two four-sample blocks over sums that need no bounds
// (vertical16u<false>), written out so that its loop starts 32 bytes into a
// 64-byte line: on the line, where the build starts every loop, the 16-bit
// three-channel cubic resize of 640 x 480 to 1920 x 1080 took 2.83 ms a
// frame, 32 or 48 bytes in 2.75, 16 bytes in 2.78. Each block is
// verticalBlock's (q0 + q1) + (q2 + q3) on aligned row loads and to16u's
// biased pack, so the samples are the C++ loop's. n is a positive multiple
// of 8.
inline void placedVertical16u(const VerticalWeights& w, uint16_t* dst, const float* r0, const float* r1,
                              const float* r2, const float* r3, uint32_t n) {
    const __m128i bias32 = _mm_set1_epi32(-32768);
    const __m128i bias16 = _mm_set1_epi16(static_cast<short>(0x8000));
    const float* end = r0 + n;
    // Rows 1 to 3 as byte distances from row 0, so that one pointer walks.
    const ptrdiff_t d1 = reinterpret_cast<const char*>(r1) - reinterpret_cast<const char*>(r0);
    const ptrdiff_t d2 = reinterpret_cast<const char*>(r2) - reinterpret_cast<const char*>(r0);
    const ptrdiff_t d3 = reinterpret_cast<const char*>(r3) - reinterpret_cast<const char*>(r0);
#define QX_VERTICAL16U_BLOCK(at, out)                   \
    "movaps " at "(%[p]), %%xmm0\n\t"                   \
    "movaps " at "(%[p],%[d1],1), %%xmm6\n\t"           \
    "mulps %[w0], %%xmm0\n\t"                           \
    "mulps %[w1], %%xmm6\n\t"                           \
    "addps %%xmm6, %%xmm0\n\t"                          \
    "movaps " at "(%[p],%[d2],1), %%xmm6\n\t"           \
    "movaps " at "(%[p],%[d3],1), %%xmm7\n\t"           \
    "mulps %[w2], %%xmm6\n\t"                           \
    "mulps %[w3], %%xmm7\n\t"                           \
    "addps %%xmm7, %%xmm6\n\t"                          \
    "addps %%xmm6, %%xmm0\n\t"                          \
    "cvtps2dq %%xmm0, %%xmm0\n\t"                       \
    "paddd %[b32], %%xmm0\n\t"                          \
    "packssdw %%xmm0, %%xmm0\n\t"                       \
    "paddw %[b16], %%xmm0\n\t"                          \
    "movq %%xmm0, " out "(%[o])\n\t"
    __asm__ volatile(
        "jmp 1f\n\t"
        ".p2align 6\n\t"
        ".skip 32, 0x90\n"
        "1:\n\t" QX_VERTICAL16U_BLOCK("0", "0") QX_VERTICAL16U_BLOCK("16", "8")
        "add $32, %[p]\n\t"
        "add $16, %[o]\n\t"
        "cmp %[end], %[p]\n\t"
        "jne 1b\n"
        : [p] "+r"(r0), [o] "+r"(dst)
        : [d1] "r"(d1), [d2] "r"(d2), [d3] "r"(d3), [end] "rm"(end), [w0] "x"(w.w0), [w1] "x"(w.w1),
          [w2] "x"(w.w2), [w3] "x"(w.w3), [b32] "x"(bias32), [b16] "m"(bias16)
        : "xmm0", "xmm6", "xmm7", "memory", "cc");
#undef QX_VERTICAL16U_BLOCK
}
#endif

template <bool Wide>
void vertical16u(uint16_t* dst, uint32_t count, const float* weight, const float* r0, const float* r1,
                 const float* r2, const float* r3) {
    uint32_t i = 0;
#if QX_LEVEL >= 1
    const uint32_t blocks = count & ~3u;
#if QX_LEVEL >= 3
    const VerticalWeights8 w8(weight);
    auto block8 = [&](uint32_t j) {
        const __m256i n =
            _mm256_cvtps_epi32(bounded<Wide>(verticalBlock8(w8, r0 + j, r1 + j, r2 + j, r3 + j), top16u));
        const __m128i packed = _mm_packus_epi32(_mm256_castsi256_si128(n), _mm256_extractf128_si256(n, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), packed);
    };
    // Two blocks a pass here and below: a loop of one block is short enough
    // to run slower from the start of a cache line, where the library's
    // loops begin.
    for (; i + 16 <= blocks; i += 16) {
        block8(i);
        block8(i + 8);
    }
    for (; i + 8 <= blocks; i += 8) block8(i);
#endif
    const VerticalWeights w(weight);
    auto block4 = [&](uint32_t j) {
#if QX_LEVEL == 1
        const __m128i n =
            _mm_cvtps_epi32(bounded<Wide, true>(verticalBlock(w, r0 + j, r1 + j, r2 + j, r3 + j), top16u));
#else
        const __m128i n = _mm_cvtps_epi32(bounded<Wide>(verticalBlock(w, r0 + j, r1 + j, r2 + j, r3 + j), top16u));
#endif
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + j), to16u(n));
    };
#if QX_LEVEL == 1
    if constexpr (!Wide) {
        if (blocks >= 8) {
            placedVertical16u(w, dst, r0, r1, r2, r3, blocks & ~7u);
            i = blocks & ~7u;
        }
    }
#endif
#if QX_LEVEL <= 2
    for (; i + 8 <= blocks; i += 8) {
        block4(i);
        block4(i + 4);
    }
#endif
    for (; i < blocks; i += 4) block4(i);
#endif
    auto element = [&](uint32_t j) {
        dst[j] = clampTo16u(roundToInt(bounded<Wide>(verticalScalar(j, weight, r0, r1, r2, r3), top16u)));
    };
#if QX_LEVEL == 0
    // Two elements a pass, as the blocks above.
    for (; i + 2 <= count; i += 2) {
        element(i);
        element(i + 1);
    }
#endif
    for (; i < count; ++i) element(i);
}

// ---- fixed-point passes --------------------------------------------------------------

// The horizontal result of a Q14 sum: (s + 128) >> 8 kept in its low 16 bits,
// or saturated to the signed 16-bit range.
inline int16_t fixedResult(int32_t s, bool saturate) {
    const int32_t r = static_cast<int32_t>(static_cast<uint32_t>(s) + 128u) >> 8;
    if (!saturate) return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(r)));
    return static_cast<int16_t>(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
}

// One pixel of CH channels, one at a time.
template <int CH>
inline void fixedPixel(const uint8_t* src, const int32_t* offsets, const int16_t* weights, uint32_t i, bool saturate,
                       int16_t* out) {
    const int16_t* w = weights + 4 * i;
    for (int c = 0; c < CH; ++c) {
        const uint8_t* s = elementAt(src, entryAt(offsets, i)) + c;
        int32_t sum = 0;
        for (int k = 0; k < 4; ++k) sum += static_cast<int32_t>(w[k]) * s[(k - 1) * CH];
        out[CH * i + c] = fixedResult(sum, saturate);
    }
}

// The vertical sum of element i, wrapping in 32 bits like the multiply-adds
// of 16-bit pairs beyond the weight limit.
inline uint8_t fixedVerticalAt(const int16_t* w, const int16_t* r0, const int16_t* r1, const int16_t* r2,
                               const int16_t* r3, uint32_t i) {
    uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(w[0]) * r0[i]);
    v += static_cast<uint32_t>(static_cast<int32_t>(w[1]) * r1[i]);
    v += static_cast<uint32_t>(static_cast<int32_t>(w[2]) * r2[i]);
    v += static_cast<uint32_t>(static_cast<int32_t>(w[3]) * r3[i]);
    return clampTo8u(static_cast<int32_t>(v + (1u << 19)) >> 20);
}

#if QX_LEVEL >= 2

// Sums of products of 16-bit pairs, (s + 128) >> 8 in each 32-bit lane.
inline __m128i fixedRound8(__m128i s) { return _mm_srai_epi32(_mm_add_epi32(s, _mm_set1_epi32(128)), 8); }

// A weight record (four 16-bit weights) in both halves.
inline __m128i recordTwice(const int16_t* w) {
    const __m128i r = load8Bytes(w);
    return _mm_unpacklo_epi64(r, r);
}
inline __m128i recordPair(const int16_t* a, const int16_t* b) { return _mm_unpacklo_epi64(load8Bytes(a), load8Bytes(b)); }

// Four C1 pixels: the four taps of each widened to 16 bits, multiplied and
// added in pairs with its record, the pair sums added, rounded and
// saturated.
inline __m128i fixedC1Block4(const uint8_t* src, const int32_t* offsets, const int16_t* w, uint32_t i) {
    const __m128i taps = _mm_setr_epi32(static_cast<int>(load4Bytes(elementAt(src, entryAt(offsets, i)) - 1)),
                                        static_cast<int>(load4Bytes(elementAt(src, entryAt(offsets, i + 1)) - 1)),
                                        static_cast<int>(load4Bytes(elementAt(src, entryAt(offsets, i + 2)) - 1)),
                                        static_cast<int>(load4Bytes(elementAt(src, entryAt(offsets, i + 3)) - 1)));
    const __m128i w01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 4 * i));
    const __m128i w23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 4 * i + 8));
    const __m128i m01 = _mm_madd_epi16(_mm_cvtepu8_epi16(taps), w01);
    const __m128i m23 = _mm_madd_epi16(_mm_cvtepu8_epi16(_mm_srli_si128(taps, 8)), w23);
    return fixedRound8(_mm_hadd_epi32(m01, m23));
}

// The twelve taps of a C3 pixel (bytes -3 .. +8 around its offset), read
// exactly. Channel c's tap k is byte 3k + c.
inline __m128i fixedC3Taps(const uint8_t* src, const int32_t* offsets, uint32_t i) {
    const uint8_t* s = elementAt(src, entryAt(offsets, i)) - 3;
    return _mm_unpacklo_epi64(load8Bytes(s), _mm_cvtsi32_si128(static_cast<int>(load4Bytes(s + 8))));
}

// Four C3 pixels p, q, r, t as six vectors of 16-bit taps, each holding the
// taps of two channels, and the records that go with them: the multiply-adds
// of a pair of vectors and one horizontal add give four sums in pixel order.
inline void fixedC3Pieces(__m128i xp, __m128i xq, __m128i xr, __m128i xt, const int16_t* w, __m128i taps[6],
                          __m128i records[6]) {
    const __m128i c01 = _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 1, -1, 4, -1, 7, -1, 10, -1);
    const __m128i c12 = _mm_setr_epi8(1, -1, 4, -1, 7, -1, 10, -1, 2, -1, 5, -1, 8, -1, 11, -1);
    const __m128i c0 = _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i c2 = _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    auto mixed = [&](__m128i a, __m128i b) { return _mm_unpacklo_epi64(_mm_shuffle_epi8(a, c2), _mm_shuffle_epi8(b, c0)); };
    taps[0] = _mm_shuffle_epi8(xp, c01);
    taps[1] = mixed(xp, xq);
    taps[2] = _mm_shuffle_epi8(xq, c12);
    taps[3] = _mm_shuffle_epi8(xr, c01);
    taps[4] = mixed(xr, xt);
    taps[5] = _mm_shuffle_epi8(xt, c12);
    records[0] = recordTwice(w);
    records[1] = recordPair(w, w + 4);
    records[2] = recordTwice(w + 4);
    records[3] = recordTwice(w + 8);
    records[4] = recordPair(w + 8, w + 12);
    records[5] = recordTwice(w + 12);
}
inline void fixedC3Pieces(const uint8_t* src, const int32_t* offsets, const int16_t* w, uint32_t i, __m128i taps[6],
                          __m128i records[6]) {
    fixedC3Pieces(fixedC3Taps(src, offsets, i), fixedC3Taps(src, offsets, i + 1), fixedC3Taps(src, offsets, i + 2),
                  fixedC3Taps(src, offsets, i + 3), w + 4 * i, taps, records);
}

// The sixteen taps of a C4 pixel (bytes -4 .. +11), read exactly; channels
// 0 and 1, then 2 and 3, gathered as 16-bit taps.
inline __m128i fixedC4Taps(const uint8_t* src, const int32_t* offsets, uint32_t i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(elementAt(src, entryAt(offsets, i)) - 4));
}
inline __m128i fixedC4Pixel(__m128i x, const int16_t* w) {
    const __m128i c01 = _mm_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1);
    const __m128i c23 = _mm_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, 3, -1, 7, -1, 11, -1, 15, -1);
    const __m128i r = recordTwice(w);
    return fixedRound8(_mm_hadd_epi32(_mm_madd_epi16(_mm_shuffle_epi8(x, c01), r),
                                      _mm_madd_epi16(_mm_shuffle_epi8(x, c23), r)));
}

inline void store8Bytes(void* p, __m128i v) { _mm_storel_epi64(static_cast<__m128i*>(p), v); }

#endif  // QX_LEVEL >= 2

#if QX_LEVEL == 4
inline __m256i fixedRound8x8(__m256i s) {
    return _mm256_srai_epi32(_mm256_add_epi32(s, _mm256_set1_epi32(128)), 8);
}
inline __m256i twoLanes(__m128i lo, __m128i hi) { return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1); }
#endif

// Levels 0 and 1 keep the low 16 bits; the vector levels saturate, except
// in the last width mod 4 pixels of one channel.
void horizontalFixedC1(const uint8_t* src, uint32_t width, const int32_t* offsets, const int16_t* w, int16_t* out) {
    uint32_t i = 0;
#if QX_LEVEL == 4
    for (; i + 8 <= width; i += 8) {
        const __m128i t0 = _mm_setr_epi32(static_cast<int>(load4Bytes(elementAt(src, entryAt(offsets, i)) - 1)),
                                          static_cast<int>(load4Bytes(elementAt(src, entryAt(offsets, i + 1)) - 1)),
                                          static_cast<int>(load4Bytes(elementAt(src, entryAt(offsets, i + 2)) - 1)),
                                          static_cast<int>(load4Bytes(elementAt(src, entryAt(offsets, i + 3)) - 1)));
        const __m128i t1 = _mm_setr_epi32(static_cast<int>(load4Bytes(elementAt(src, entryAt(offsets, i + 4)) - 1)),
                                          static_cast<int>(load4Bytes(elementAt(src, entryAt(offsets, i + 5)) - 1)),
                                          static_cast<int>(load4Bytes(elementAt(src, entryAt(offsets, i + 6)) - 1)),
                                          static_cast<int>(load4Bytes(elementAt(src, entryAt(offsets, i + 7)) - 1)));
        const __m256i m0 = _mm256_madd_epi16(_mm256_cvtepu8_epi16(t0),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 4 * i)));
        const __m256i m1 = _mm256_madd_epi16(_mm256_cvtepu8_epi16(t1),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 4 * i + 16)));
        // Pixels 0 1 4 5 | 2 3 6 7.
        const __m256i s = fixedRound8x8(_mm256_hadd_epi32(m0, m1));
        const __m128i lo = _mm256_castsi256_si128(s), hi = _mm256_extracti128_si256(s, 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packs_epi32(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi)));
    }
#endif
#if QX_LEVEL >= 2
    for (; i + 4 <= width; i += 4) {
        const __m128i s = fixedC1Block4(src, offsets, w, i);
        store8Bytes(out + i, _mm_packs_epi32(s, s));
    }
#endif
    for (; i < width; ++i) fixedPixel<1>(src, offsets, w, i, false, out);
}

void horizontalFixedC3(const uint8_t* src, uint32_t width, const int32_t* offsets, const int16_t* w, int16_t* out) {
    uint32_t i = 0;
#if QX_LEVEL == 4
    for (; i + 8 <= width; i += 8) {
        // Pixels i .. i + 3 in the low lanes, i + 4 .. i + 7 in the high ones.
        __m128i ta[6], ra[6], tb[6], rb[6];
        fixedC3Pieces(src, offsets, w, i, ta, ra);
        fixedC3Pieces(src, offsets, w, i + 4, tb, rb);
        __m256i m[6];
        for (int k = 0; k < 6; ++k) m[k] = _mm256_madd_epi16(twoLanes(ta[k], tb[k]), twoLanes(ra[k], rb[k]));
        const __m256i o0 = fixedRound8x8(_mm256_hadd_epi32(m[0], m[1]));
        const __m256i o1 = fixedRound8x8(_mm256_hadd_epi32(m[2], m[3]));
        const __m256i o2 = fixedRound8x8(_mm256_hadd_epi32(m[4], m[5]));
        const __m256i first = _mm256_packs_epi32(o0, o1);
        const __m256i last = _mm256_packs_epi32(o2, o2);
        int16_t* o = out + 3 * i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(first));
        store8Bytes(o + 8, _mm256_castsi256_si128(last));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm256_extracti128_si256(first, 1));
        store8Bytes(o + 20, _mm256_extracti128_si256(last, 1));
    }
#endif
#if QX_LEVEL >= 2
    for (; i + 4 <= width; i += 4) {
        __m128i t[6], r[6];
        fixedC3Pieces(src, offsets, w, i, t, r);
        const __m128i o0 = fixedRound8(_mm_hadd_epi32(_mm_madd_epi16(t[0], r[0]), _mm_madd_epi16(t[1], r[1])));
        const __m128i o1 = fixedRound8(_mm_hadd_epi32(_mm_madd_epi16(t[2], r[2]), _mm_madd_epi16(t[3], r[3])));
        const __m128i o2 = fixedRound8(_mm_hadd_epi32(_mm_madd_epi16(t[4], r[4]), _mm_madd_epi16(t[5], r[5])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i), _mm_packs_epi32(o0, o1));
        store8Bytes(out + 3 * i + 8, _mm_packs_epi32(o2, o2));
    }
#endif
    for (; i < width; ++i) fixedPixel<3>(src, offsets, w, i, QX_LEVEL >= 2, out);
}

void horizontalFixedC4(const uint8_t* src, uint32_t width, const int32_t* offsets, const int16_t* w, int16_t* out) {
    uint32_t i = 0;
#if QX_LEVEL == 4
    const __m256i c01 = _mm256_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1, 0, -1, 4, -1, 8,
                                         -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1);
    const __m256i c23 = _mm256_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, 3, -1, 7, -1, 11, -1, 15, -1, 2, -1, 6, -1,
                                         10, -1, 14, -1, 3, -1, 7, -1, 11, -1, 15, -1);
    // Two pixels, a in the low lanes and b in the high ones.
    auto two = [&](uint32_t a, uint32_t b) {
        const __m256i x = twoLanes(fixedC4Taps(src, offsets, a), fixedC4Taps(src, offsets, b));
        const __m256i r = twoLanes(recordTwice(w + 4 * a), recordTwice(w + 4 * b));
        return fixedRound8x8(_mm256_hadd_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(x, c01), r),
                                               _mm256_madd_epi16(_mm256_shuffle_epi8(x, c23), r)));
    };
    for (; i + 4 <= width; i += 4)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), _mm256_packs_epi32(two(i, i + 2), two(i + 1, i + 3)));
#endif
#if QX_LEVEL >= 2
    for (; i + 2 <= width; i += 2)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i),
                         _mm_packs_epi32(fixedC4Pixel(fixedC4Taps(src, offsets, i), w + 4 * i),
                                         fixedC4Pixel(fixedC4Taps(src, offsets, i + 1), w + 4 * i + 4)));
#endif
    for (; i < width; ++i) fixedPixel<4>(src, offsets, w, i, QX_LEVEL >= 2, out);
}

// The vector levels multiply and add 16-bit pairs (row 0 with row 1, row 2
// with row 3) and clamp by saturating to 16 and then 8 bits; levels 0 and
// 1 run four elements per step.
void verticalFixed8u(uint8_t* dst, uint32_t count, const int16_t* w, const int16_t* r0, const int16_t* r1,
                     const int16_t* r2, const int16_t* r3) {
    uint32_t i = 0;
#if QX_LEVEL >= 2
    const int32_t w01 = static_cast<int32_t>(static_cast<uint16_t>(w[0]) | (static_cast<uint32_t>(static_cast<uint16_t>(w[1])) << 16));
    const int32_t w23 = static_cast<int32_t>(static_cast<uint16_t>(w[2]) | (static_cast<uint32_t>(static_cast<uint16_t>(w[3])) << 16));
#endif
#if QX_LEVEL == 4
    {
        const __m256i a = _mm256_set1_epi32(w01), b = _mm256_set1_epi32(w23), half = _mm256_set1_epi32(1 << 19);
        auto load = [](const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
        for (; i + 16 <= count; i += 16) {
            const __m256i x0 = load(r0 + i), x1 = load(r1 + i), x2 = load(r2 + i), x3 = load(r3 + i);
            const __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(x0, x1), a),
                                                _mm256_madd_epi16(_mm256_unpacklo_epi16(x2, x3), b));
            const __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(x0, x1), a),
                                                _mm256_madd_epi16(_mm256_unpackhi_epi16(x2, x3), b));
            const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lo, half), 20),
                                                     _mm256_srai_epi32(_mm256_add_epi32(hi, half), 20));
            const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm256_castsi256_si128(bytes));
        }
    }
#endif
#if QX_LEVEL >= 2
    {
        const __m128i a = _mm_set1_epi32(w01), b = _mm_set1_epi32(w23), half = _mm_set1_epi32(1 << 19);
        auto load = [](const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        for (; i + 8 <= count; i += 8) {
            const __m128i x0 = load(r0 + i), x1 = load(r1 + i), x2 = load(r2 + i), x3 = load(r3 + i);
            const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x0, x1), a),
                                             _mm_madd_epi16(_mm_unpacklo_epi16(x2, x3), b));
            const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x0, x1), a),
                                             _mm_madd_epi16(_mm_unpackhi_epi16(x2, x3), b));
            const __m128i words = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, half), 20),
                                                  _mm_srai_epi32(_mm_add_epi32(hi, half), 20));
            store8Bytes(dst + i, _mm_packus_epi16(words, words));
        }
    }
#else
    for (; i + 4 <= count; i += 4) {
        const uint8_t v0 = fixedVerticalAt(w, r0, r1, r2, r3, i), v1 = fixedVerticalAt(w, r0, r1, r2, r3, i + 1);
        const uint8_t v2 = fixedVerticalAt(w, r0, r1, r2, r3, i + 2), v3 = fixedVerticalAt(w, r0, r1, r2, r3, i + 3);
        dst[i] = v0;
        dst[i + 1] = v1;
        dst[i + 2] = v2;
        dst[i + 3] = v3;
    }
#endif
    for (; i < count; ++i) dst[i] = fixedVerticalAt(w, r0, r1, r2, r3, i);
}

}  // namespace

void cubicHorizontalFloat8u(const uint8_t* src, uint32_t width, const int32_t* offsets, const float* weights,
                            float* out) {
    horizontalC1<uint8_t>(src, width, offsets, weights, out);
}
void cubicHorizontalFloat8uC3(const uint8_t* src, uint32_t width, const int32_t* offsets, const float* weights,
                              float* out) {
    horizontalMulti<uint8_t, 3>(src, width, offsets, weights, out);
}
// The 8-bit four-channel pixel loops are not aligned at all (alignment 1),
// instead of starting on the library's 64-byte loop boundary: on it they ran
// up to 1.15 times slower at levels 1 and 2 (the 8-bit one- and three-
// channel loops are as fast or faster on the boundary and keep it). These
// loops are longer than a 64-byte line wherever they start; the compiler's
// default 16-byte alignment gave the same times as no alignment. The 16-bit
// three-channel pixel loop is the same at levels 0 to 2 (up to 1.08 on the
// boundary); at levels 3 and 4 its pair loop keeps the boundary.
QX_UNALIGNED_LOOPS_BEGIN
void cubicHorizontalFloat8uC4(const uint8_t* src, uint32_t width, const int32_t* offsets, const float* weights,
                              float* out) {
    horizontalMulti<uint8_t, 4>(src, width, offsets, weights, out);
}
QX_UNALIGNED_LOOPS_END
void cubicVerticalFloat8u(uint8_t* dst, uint32_t count, const float* weight, const float* r0, const float* r1,
                          const float* r2, const float* r3) {
    verticalFloat8u<true>(dst, count, weight, r0, r1, r2, r3);
}
void cubicVerticalFloat8uInRange(uint8_t* dst, uint32_t count, const float* weight, const float* r0,
                                 const float* r1, const float* r2, const float* r3) {
    verticalFloat8u<false>(dst, count, weight, r0, r1, r2, r3);
}
void cubicHorizontal16u(const uint16_t* src, uint32_t width, const int32_t* offsets, const float* weights,
                        float* out) {
    horizontalC1<uint16_t>(src, width, offsets, weights, out);
}
#if QX_LEVEL <= 2
QX_UNALIGNED_LOOPS_BEGIN
#endif
void cubicHorizontal16uC3(const uint16_t* src, uint32_t width, const int32_t* offsets, const float* weights,
                          float* out) {
    horizontalMulti<uint16_t, 3>(src, width, offsets, weights, out);
}
#if QX_LEVEL <= 2
QX_UNALIGNED_LOOPS_END
#endif
void cubicVertical16u(uint16_t* dst, uint32_t count, const float* weight, const float* r0, const float* r1,
                      const float* r2, const float* r3) {
    vertical16u<true>(dst, count, weight, r0, r1, r2, r3);
}
void cubicVertical16uInRange(uint16_t* dst, uint32_t count, const float* weight, const float* r0, const float* r1,
                             const float* r2, const float* r3) {
    vertical16u<false>(dst, count, weight, r0, r1, r2, r3);
}
void cubicHorizontalFixed8u(const uint8_t* src, uint32_t width, const int32_t* offsets, const int16_t* weights,
                            int16_t* out) {
    horizontalFixedC1(src, width, offsets, weights, out);
}
void cubicHorizontalFixed8uC3(const uint8_t* src, uint32_t width, const int32_t* offsets, const int16_t* weights,
                              int16_t* out) {
    horizontalFixedC3(src, width, offsets, weights, out);
}
void cubicHorizontalFixed8uC4(const uint8_t* src, uint32_t width, const int32_t* offsets, const int16_t* weights,
                              int16_t* out) {
    horizontalFixedC4(src, width, offsets, weights, out);
}
void cubicVerticalFixed8u(uint8_t* dst, uint32_t count, const int16_t* weight, const int16_t* r0,
                          const int16_t* r1, const int16_t* r2, const int16_t* r3) {
    verticalFixed8u(dst, count, weight, r0, r1, r2, r3);
}

QX_LEVEL_END
