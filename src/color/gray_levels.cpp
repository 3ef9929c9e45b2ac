// RGB to gray with the luma weights 0.299, 0.587 and 0.114.
//
// 8-bit: the vector blocks weigh each sample with a 16-bit multiply-high and
// round once at the end; the pixels left at the end of a row use one exact
// 32-bit sum. The block rule can give one less than the tail rule, so the
// result depends on the column: levels 0 to 3 take blocks of 4 pixels (C3)
// or 8 pixels (AC4), level 4 blocks of 16 pixels for both layouts.
//
// 16-bit: single precision, (R wR + G wG) + B wB rounded after each step at
// levels 0 to 3; level 4 fuses both additions with their multiplies.
// Every level advances rows by the byte step as given, odd steps included.
#include "color_simd.h"
#include "qxImageProcessing.h"

#if QX_LEVEL >= 4
#include <immintrin.h>
#endif

QX_LEVEL_BEGIN
namespace {
using namespace color;

constexpr int32_t wR = 9798, wG = 19235, wB = 3736;

#if QX_LEVEL >= 4
constexpr int32_t kC3Block = 16, kAC4Block = 16;
#else
constexpr int32_t kC3Block = 4, kAC4Block = 8;
#endif

inline uint8_t grayBlockRule(int32_t R, int32_t G, int32_t B) {
    return static_cast<uint8_t>((((R * wR) >> 8) + ((G * wG) >> 8) + ((B * wB) >> 8) + 64) >> 7);
}
inline uint8_t grayTailRule(int32_t R, int32_t G, int32_t B) {
    return static_cast<uint8_t>((R * wR + G * wG + B * wB + 16384) >> 15);
}

// Block rule on 8 pixels whose samples sit in the high bytes of 16-bit lanes.
inline __m128i grayLanes(__m128i R, __m128i G, __m128i B) {
    const __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epu16(R, _mm_set1_epi16(wR)),
                                                  _mm_mulhi_epu16(G, _mm_set1_epi16(wG))),
                                    _mm_mulhi_epu16(B, _mm_set1_epi16(wB)));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_set1_epi16(64)), 7);
}

inline __m128i grayBlock16(__m128i r, __m128i g, __m128i b) {
    return _mm_packus_epi16(grayLanes(lo16x256(r), lo16x256(g), lo16x256(b)),
                            grayLanes(hi16x256(r), hi16x256(g), hi16x256(b)));
}

// Channel c of four AC4 pixels, in the high bytes of the 16-bit lanes of the
// low (a) and high (b) halves.
inline __m128i ac4Channel(__m128i a, __m128i b, int c) {
    const __m128i m = _mm_set1_epi32(0xFF);
    const __m128i ca = _mm_and_si128(_mm_srli_epi32(a, 8 * c), m);
    const __m128i cb = _mm_and_si128(_mm_srli_epi32(b, 8 * c), m);
    return _mm_slli_epi16(_mm_packs_epi32(ca, cb), 8);
}

inline __m128i grayAC4x8(const uint8_t* s) {
    const __m128i a = loadu(s), b = loadu(s + 16);
    return grayLanes(ac4Channel(a, b, 0), ac4Channel(a, b, 1), ac4Channel(a, b, 2));
}

#if QX_LEVEL >= 4
// 32 pixels: the block rule on 256-bit lanes.
inline __m256i grayLanes256(__m256i R, __m256i G, __m256i B) {
    const __m256i t = _mm256_add_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(R, _mm256_set1_epi16(wR)),
                                                        _mm256_mulhi_epu16(G, _mm256_set1_epi16(wG))),
                                       _mm256_mulhi_epu16(B, _mm256_set1_epi16(wB)));
    // (t + 64) >> 7 as a rounding multiply-high by 256: t is at most 32703.
    return _mm256_mulhrs_epi16(t, _mm256_set1_epi16(256));
}
// The channel bytes are weighed where they lie: even pixels moved to the high
// byte of their 16-bit lane, odd pixels masked in place. Both results fit a
// byte, so the odd ones shifted back up join the even ones in pixel order.
inline void grayBlock32(const uint8_t* s, uint8_t* d) {
    __m256i r, g, b;
    load3x32(s, r, g, b);
    const __m256i odd = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const __m256i ye = grayLanes256(_mm256_slli_epi16(r, 8), _mm256_slli_epi16(g, 8), _mm256_slli_epi16(b, 8));
    const __m256i yo =
        grayLanes256(_mm256_and_si256(r, odd), _mm256_and_si256(g, odd), _mm256_and_si256(b, odd));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_or_si256(ye, _mm256_slli_epi16(yo, 8)));
}
#endif

void grayC3Row(const uint8_t* s, uint8_t* d, int32_t width) {
    const int32_t n = width - width % kC3Block;
    int32_t x = 0;
#if QX_LEVEL >= 4
    for (; x + 32 <= n; x += 32) grayBlock32(elementAt(s, x, 3), d + x);
#endif
    for (; x + 16 <= n; x += 16) {
        __m128i r, g, b;
        load3x16(elementAt(s, x, 3), r, g, b);
        storeu(d + x, grayBlock16(r, g, b));
    }
    if (x + 8 <= n) {
        __m128i r, g, b;
        load3x8(elementAt(s, x, 3), r, g, b);
        storel(d + x, _mm_packus_epi16(grayLanes(lo16x256(r), lo16x256(g), lo16x256(b)), _mm_setzero_si128()));
        x += 8;
    }
    for (; x < n; ++x) {
        const uint8_t* p = elementAt(s, x, 3);
        d[x] = grayBlockRule(p[0], p[1], p[2]);
    }
    for (; x < width; ++x) {
        const uint8_t* p = elementAt(s, x, 3);
        d[x] = grayTailRule(p[0], p[1], p[2]);
    }
}

#if QX_LEVEL >= 4
// Channel c of 8 AC4 pixels per vector, as a pair of vectors in the high
// bytes of 16-bit lanes (pixel order within lanes is restored after packing).
inline __m256i ac4Channel256(__m256i a, __m256i b, int c) {
    const __m256i m = _mm256_set1_epi32(0xFF);
    return _mm256_slli_epi16(_mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(a, 8 * c), m),
                                                _mm256_and_si256(_mm256_srli_epi32(b, 8 * c), m)),
                             8);
}
inline __m256i grayAC4x16(const uint8_t* s) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
    return grayLanes256(ac4Channel256(a, b, 0), ac4Channel256(a, b, 1), ac4Channel256(a, b, 2));
}
#endif

void grayAC4Row(const uint8_t* s, uint8_t* d, int32_t width) {
    const int32_t n = width - width % kAC4Block;
    int32_t x = 0;
#if QX_LEVEL >= 4
    // Packing in lanes leaves groups of four pixels in the order 0 2 4 6 1 3 5 7.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (; x + 32 <= n; x += 32) {
        const __m256i y = _mm256_packus_epi16(grayAC4x16(elementAt(s, x, 4)), grayAC4x16(elementAt(s, x, 4) + 64));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_permutevar8x32_epi32(y, order));
    }
#endif
    for (; x + 16 <= n; x += 16)
        storeu(d + x, _mm_packus_epi16(grayAC4x8(elementAt(s, x, 4)), grayAC4x8(elementAt(s, x, 4) + 32)));
    if (x + 8 <= n) {
        storel(d + x, _mm_packus_epi16(grayAC4x8(elementAt(s, x, 4)), _mm_setzero_si128()));
        x += 8;
    }
    for (; x < width; ++x) {
        const uint8_t* p = elementAt(s, x, 4);
        d[x] = grayTailRule(p[0], p[1], p[2]);
    }
}

// ---- 16-bit ---------------------------------------------------------------------------

// Converted in the caller's rounding mode, saturated to 0..65535.
inline uint32_t toU16(__m128 y) {
    const int32_t v = _mm_cvtss_si32(y);
    return static_cast<uint32_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
}

inline uint32_t gray16Pixel(const uint8_t* p) {
    const __m128 R = _mm_set_ss(static_cast<float>(loadU16(p)));
    const __m128 G = _mm_set_ss(static_cast<float>(loadU16(p + 2)));
    const __m128 B = _mm_set_ss(static_cast<float>(loadU16(p + 4)));
    const __m128 fR = _mm_set_ss(0.299f), fG = _mm_set_ss(0.587f), fB = _mm_set_ss(0.114f);
#if QX_LEVEL >= 4
    const __m128 a = _mm_fmadd_ss(R, fR, _mm_mul_ss(G, fG));
    return toU16(_mm_fmadd_ss(B, fB, a));
#else
    const __m128 t = _mm_add_ss(_mm_mul_ss(R, fR), _mm_mul_ss(G, fG));
    return toU16(_mm_add_ss(t, _mm_mul_ss(B, fB)));
#endif
}

// Weighted sums of 8 pixels held as words.
inline __m128i gray16x8(__m128i r, __m128i g, __m128i b) {
    __m128i y[2];
    for (int h = 0; h < 2; ++h) {
        const __m128 R = h ? wordsHiF(r) : wordsLoF(r), G = h ? wordsHiF(g) : wordsLoF(g), B = h ? wordsHiF(b) : wordsLoF(b);
#if QX_LEVEL >= 4
        const __m128 a = _mm_fmadd_ps(R, _mm_set1_ps(0.299f), _mm_mul_ps(G, _mm_set1_ps(0.587f)));
        y[h] = _mm_cvtps_epi32(_mm_fmadd_ps(B, _mm_set1_ps(0.114f), a));
#else
        const __m128 t = _mm_add_ps(_mm_mul_ps(R, _mm_set1_ps(0.299f)), _mm_mul_ps(G, _mm_set1_ps(0.587f)));
        y[h] = _mm_cvtps_epi32(_mm_add_ps(t, _mm_mul_ps(B, _mm_set1_ps(0.114f))));
#endif
    }
    return packU32ToU16(y[0], y[1]);
}

#if QX_LEVEL == 3
// The three channels of 8 pixels (48 bytes) as words: two word blends put
// each channel's samples in one register, one byte shuffle puts them in
// order. Three masks stay in registers across the row, where nine shuffles
// with nine masks left the AVX loop spilling to the stack.
inline void load3x8wBlend(const uint8_t* p, __m128i& r, __m128i& g, __m128i& b) {
    const __m128i t0 = loadu(p), t1 = loadu(p + 16), t2 = loadu(p + 32);
    const __m128i orderR = _mm_setr_epi8(0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15, 4, 5, 10, 11);
    const __m128i orderG = _mm_setr_epi8(2, 3, 8, 9, 14, 15, 4, 5, 10, 11, 0, 1, 6, 7, 12, 13);
    const __m128i orderB = _mm_setr_epi8(4, 5, 10, 11, 0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15);
    r = _mm_shuffle_epi8(_mm_blend_epi16(_mm_blend_epi16(t0, t1, 0x92), t2, 0x24), orderR);
    g = _mm_shuffle_epi8(_mm_blend_epi16(_mm_blend_epi16(t0, t1, 0x24), t2, 0x49), orderG);
    b = _mm_shuffle_epi8(_mm_blend_epi16(_mm_blend_epi16(t0, t1, 0x49), t2, 0x92), orderB);
}
#endif

void gray16Row(const uint8_t* s, uint8_t* d, int32_t width) {
    int32_t x = 0;
#if QX_LEVEL >= 4
    // Blocks of 16 pixels, fused as above.
    const __m256i z = _mm256_setzero_si256();
    for (; x + 16 <= width; x += 16) {
        __m256i r, g, b;
        load3x16w(elementAt(s, x, 6), r, g, b);
        __m256i y[2];
        for (int h = 0; h < 2; ++h) {
            const __m256 R = _mm256_cvtepi32_ps(h ? _mm256_unpackhi_epi16(r, z) : _mm256_unpacklo_epi16(r, z));
            const __m256 G = _mm256_cvtepi32_ps(h ? _mm256_unpackhi_epi16(g, z) : _mm256_unpacklo_epi16(g, z));
            const __m256 B = _mm256_cvtepi32_ps(h ? _mm256_unpackhi_epi16(b, z) : _mm256_unpacklo_epi16(b, z));
            const __m256 a = _mm256_fmadd_ps(R, _mm256_set1_ps(0.299f), _mm256_mul_ps(G, _mm256_set1_ps(0.587f)));
            y[h] = _mm256_cvtps_epi32(_mm256_fmadd_ps(B, _mm256_set1_ps(0.114f), a));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(elementAt(d, x, 2)), _mm256_packus_epi32(y[0], y[1]));
    }
#endif
    for (; x + 8 <= width; x += 8) {
        __m128i r, g, b;
#if QX_LEVEL == 3
        load3x8wBlend(elementAt(s, x, 6), r, g, b);
#else
        load3x8w(elementAt(s, x, 6), r, g, b);
#endif
        storeu(elementAt(d, x, 2), gray16x8(r, g, b));
    }
    for (; x < width; ++x) storeU16(elementAt(d, x, 2), gray16Pixel(elementAt(s, x, 6)));
}

}  // namespace

ResultCode QXIP_CALL zebiRGBToGray_8u_C3C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                            RegionSize roi) {
    return convertRows<grayC3Row>(pSrc, srcStep, pDst, dstStep, roi);
}

ResultCode QXIP_CALL zebiRGBToGray_8u_AC4C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                             RegionSize roi) {
    return convertRows<grayAC4Row>(pSrc, srcStep, pDst, dstStep, roi);
}

ResultCode QXIP_CALL zebiRGBToGray_16u_C3C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep,
                                             RegionSize roi) {
    return convertRows<gray16Row>(reinterpret_cast<const uint8_t*>(pSrc), srcStep, reinterpret_cast<uint8_t*>(pDst),
                             dstStep, roi);
}

QX_LEVEL_END
