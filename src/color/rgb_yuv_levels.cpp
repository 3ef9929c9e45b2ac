// RGB to YUV: per pixel (C3), 4:2:2 two-channel (C2) and 4:2:2 planar.
//
// Each row is split into 16-pixel vector blocks and a scalar remainder, and
// the two use different fixed-point rules; the split depends only on the
// column and the width, so results are identical at every level. The one
// exception is the interleaved-to-planar 4:2:2 conversion, which at levels 1
// to 4 switches to an aligned kernel with rules of its own when every
// pointer and step of the call is a multiple of 16.
#include "color_simd.h"
#include "qxImageProcessing.h"

QX_LEVEL_BEGIN
namespace {
using namespace color;

// ---- per-pixel YUV ------------------------------------------------------------

// Block rule: 16-bit multiply-high terms, luma in Q16, chroma in Q15.
template <class V>
inline void rgbToYuvBlock(const uint8_t* s, uint8_t* d) {
    using namespace vec;
    V r, g, b;
    load3(s, r, g, b);
    const V z = zero<V>(), c128 = splat16<V>(128);
    V yv[2], uv[2], vv[2];
    for (int h = 0; h < 2; ++h) {
        const V R = h ? unpackhi8(z, r) : unpacklo8(z, r);
        const V G = h ? unpackhi8(z, g) : unpacklo8(z, g);
        const V B = h ? unpackhi8(z, b) : unpacklo8(z, b);
        V y = addsU16(mulhiU16(R, splat16<V>(19595)), mulhiU16(G, splat16<V>(static_cast<short>(38469))));
        yv[h] = srli16(addsU16(y, mulhiU16(B, splat16<V>(7471))), 8);
        const V R7 = srli16(R, 1), G7 = srli16(G, 1), B7 = srli16(B, 1);
        V u = addsS16(mulhiS16(R7, splat16<V>(-4816)), mulhiS16(G7, splat16<V>(-9469)));
        uv[h] = add16(srai16(addsS16(u, mulhiS16(B7, splat16<V>(14286))), 6), c128);
        V v = addsS16(mulhiS16(R7, splat16<V>(20152)), mulhiS16(G7, splat16<V>(-16875)));
        vv[h] = add16(srai16(addsS16(v, mulhiS16(B7, splat16<V>(-3276))), 6), c128);
    }
    store3(d, packus16(yv[0], yv[1]), packus16(uv[0], uv[1]), packus16(vv[0], vv[1]));
}

// Tail rule: 16.16 luma truncated, differences rounded with halves down.
inline void rgbToYuvPixel(const uint8_t* s, uint8_t* d) {
    const int32_t R = s[0], G = s[1], B = s[2];
    const int32_t q = 19595 * R + 38470 * G + 7471 * B;
    const int32_t u = ((((B << 16) - q + 32767) >> 16) * 32244) >> 16;
    const int32_t v = ((((R << 16) - q + 32767) >> 16) * 57475) >> 16;
    d[0] = static_cast<uint8_t>(q >> 16);
    d[1] = static_cast<uint8_t>(u + 128);
    d[2] = static_cast<uint8_t>(sat8(v + 128));
}

void rgbToYuvC3Row(const uint8_t* s, uint8_t* d, int32_t width) {
    const int32_t n = width & ~15;
    int32_t x = 0;
    for (; x + vec::pixelsOf<WideV>() <= n; x += vec::pixelsOf<WideV>()) rgbToYuvBlock<WideV>(elementAt(s, x, 3), elementAt(d, x, 3));
    for (; x < n; x += 16) rgbToYuvBlock<__m128i>(elementAt(s, x, 3), elementAt(d, x, 3));
    for (; x < width; ++x) rgbToYuvPixel(elementAt(s, x, 3), elementAt(d, x, 3));
}

// ---- 4:2:2 from sums of pairs -----------------------------------------------

// Sums of adjacent 16-bit lanes of lo and hi (eight pairs), as 16-bit lanes.
template <class V>
inline V pairSums(V lo, V hi) {
    const V ones = vec::splat16<V>(1);
    return vec::packs32(vec::madd16(lo, ones), vec::madd16(hi, ones));
}

// Luma in half units of 8 pixels: (9798 R + 19235 G) >> 14 plus (3736 B) >> 14.
template <class V>
inline V halfLuma8(V R, V G, V B) {
    using namespace vec;
    const V wRG = splat32<V>(19235 << 16 | 9798), wB = splat32<V>(3736), z = zero<V>();
    const V lo = add32(srai32(madd16(unpacklo16(R, G), wRG), 14), srai32(madd16(unpacklo16(B, z), wB), 14));
    const V hi = add32(srai32(madd16(unpackhi16(R, G), wRG), 14), srai32(madd16(unpackhi16(B, z), wB), 14));
    return packs32(lo, hi);
}

// The pair chroma of 16 pixels from per-pixel luma h (two vectors) and the
// channel samples: U = (16121 (B0 + B1 - s)) >> 16, V = (28737 (R0 + R1 - s))
// >> 16, plus 128, with s = (h0 + h1 + sBias) >> 1; saturated bytes, U in
// bytes 0 to 7 and V in bytes 8 to 15 of each lane.
template <int sBias, class V>
inline V pairChroma(const V* h, const V* R, const V* B) {
    using namespace vec;
    const V s = srli16(add16(pairSums(h[0], h[1]), splat16<V>(sBias)), 1);
    const V dB = sub16(pairSums(B[0], B[1]), s);
    const V dR = sub16(pairSums(R[0], R[1]), s);
    const V c128 = splat16<V>(128);
    return packus16(add16(mulhiS16(dB, splat16<V>(16121)), c128), add16(mulhiS16(dR, splat16<V>(28737)), c128));
}

// The half-unit block of 16 pixels per lane, shared by the two-channel and
// planar conversions: Y = (h + yBias) >> 1 per pixel.
template <int yBias, int sBias, class V>
inline void halfUnitBlock(const uint8_t* src, V& yOut, V& uvOut) {
    using namespace vec;
    V r, g, b;
    load3(src, r, g, b);
    const V z = zero<V>();
    const V R[2] = {unpacklo8(r, z), unpackhi8(r, z)}, G[2] = {unpacklo8(g, z), unpackhi8(g, z)},
            B[2] = {unpacklo8(b, z), unpackhi8(b, z)};
    V h[2], y[2];
    for (int k = 0; k < 2; ++k) {
        h[k] = halfLuma8(R[k], G[k], B[k]);
        y[k] = srli16(add16(h[k], splat16<V>(yBias)), 1);
    }
    yOut = packus16(y[0], y[1]);
    uvOut = pairChroma<sBias>(h, R, B);
}

// Two-channel pair rule: rounded luma, halves of the differences upward.
inline void yuv422PairC2(const uint8_t* s, uint8_t* d) {
    const int32_t d0 = 19595 * s[0] + 38470 * s[1] + 7471 * s[2];
    const int32_t d1 = 19595 * s[3] + 38470 * s[4] + 7471 * s[5];
    const int32_t e = d0 + d1;
    const int32_t u = ((((s[2] + s[5]) << 16) - e + 32768) >> 16) * 32244 >> 17;
    const int32_t v = ((((s[0] + s[3]) << 16) - e + 32768) >> 16) * 57475 >> 17;
    d[0] = static_cast<uint8_t>((d0 + 32768) >> 16);
    d[1] = static_cast<uint8_t>(u + 128);
    d[2] = static_cast<uint8_t>((d1 + 32768) >> 16);
    d[3] = static_cast<uint8_t>(sat8(v + 128));
}

template <class V>
inline void c2Blocks(const uint8_t* s, uint8_t* d, int32_t& x, int32_t n) {
    using namespace vec;
    for (; x + pixelsOf<V>() <= n; x += pixelsOf<V>()) {
        V y, uv;
        halfUnitBlock<1, 2>(elementAt(s, x, 3), y, uv);
        const V c = unpacklo8(uv, bsrli8(uv));
        storeRun(elementAt(d, x, 2), 32, unpacklo8(y, c));
        storeRun(elementAt(d, x, 2) + 16, 32, unpackhi8(y, c));
    }
}

void rgbToYuv422C3C2Row(const uint8_t* s, uint8_t* d, int32_t width) {
    const int32_t n = width & ~15, m = width & ~1;
    int32_t x = 0;
    c2Blocks<WideV>(s, d, x, n);
    c2Blocks<__m128i>(s, d, x, n);
    for (; x < m; x += 2) yuv422PairC2(elementAt(s, x, 3), elementAt(d, x, 2));
    if (x < width) {
        // The last pixel of an odd width: its own Y and U, no V.
        const uint8_t* p = elementAt(s, x, 3);
        const int32_t q = 19595 * p[0] + 38470 * p[1] + 7471 * p[2];
        elementAt(d, x, 2)[0] = static_cast<uint8_t>((q + 32768) >> 16);
        elementAt(d, x, 2)[1] = static_cast<uint8_t>(((((p[2] << 16) - q + 32768) >> 16) * 32244 >> 16) + 128);
    }
}

// ---- 4:2:2 planar: scalar rules -----------------------------------------------

struct PlanarOut {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
};

// 16-bit fraction rule of a pair: truncated luma, summed differences rounded up.
inline void pairFraction16(int32_t R0, int32_t G0, int32_t B0, int32_t R1, int32_t G1, int32_t B1, const PlanarOut& o,
                           int32_t x) {
    const int32_t q0 = 19595 * R0 + 38470 * G0 + 7471 * B0;
    const int32_t q1 = 19595 * R1 + 38470 * G1 + 7471 * B1;
    const int32_t Q = q0 + q1;
    const int32_t dR = (((R0 + R1) << 16) - Q + 65535) >> 16;
    const int32_t dB = (((B0 + B1) << 16) - Q + 65535) >> 16;
    o.y[x] = static_cast<uint8_t>(q0 >> 16);
    o.y[x + 1] = static_cast<uint8_t>(q1 >> 16);
    o.u[x >> 1] = static_cast<uint8_t>(((32244 * dB) >> 17) + 128);
    o.v[x >> 1] = static_cast<uint8_t>(sat8(((57475 * dR) >> 17) + 128));
}

// Half-unit rule of a pair (the pair rule of the aligned kernel).
inline void pairHalfUnit(const uint8_t* p, const PlanarOut& o, int32_t x) {
    const int32_t h0 = ((9798 * p[0] + 19235 * p[1]) >> 14) + ((3736 * p[2]) >> 14);
    const int32_t h1 = ((9798 * p[3] + 19235 * p[4]) >> 14) + ((3736 * p[5]) >> 14);
    const int32_t s = (h0 + h1) >> 1;
    o.y[x] = static_cast<uint8_t>(h0 >> 1);
    o.y[x + 1] = static_cast<uint8_t>(h1 >> 1);
    o.u[x >> 1] = static_cast<uint8_t>(sat8(((16121 * (p[2] + p[5] - s)) >> 16) + 128));
    o.v[x >> 1] = static_cast<uint8_t>(sat8(((28737 * (p[0] + p[3] - s)) >> 16) + 128));
}

// The last pixel of an odd width, in Q15. roundB and roundR are the rounding
// constants of B - Y and R - Y (both 0 for the planar-source conversion).
inline void singleQ15(int32_t R, int32_t G, int32_t B, int32_t roundB, int32_t roundR, const PlanarOut& o, int32_t x) {
    const int32_t q = 9798 * R + 19235 * G + 3736 * B;
    const int32_t dB = ((B << 15) - q + roundB) >> 15;
    const int32_t dR = ((R << 15) - q + roundR) >> 15;
    o.y[x] = static_cast<uint8_t>(q >> 15);
    o.u[x >> 1] = static_cast<uint8_t>(((16121 * dB) >> 15) + 128);
    o.v[x >> 1] = static_cast<uint8_t>(sat8(((28737 * dR) >> 15) + 128));
}

template <class V>
inline void storePlanar(const PlanarOut& o, int32_t x, V y, V uv) {
    vec::storeRun(o.y + x, 16, y);
    vec::storeHalfRun(o.u + (x >> 1), 8, uv);
    vec::storeHalfRun(o.v + (x >> 1), 8, vec::bsrli8(uv));
}

template <class V>
inline void planarBlocks(const uint8_t* s, const PlanarOut& o, int32_t& x, int32_t n) {
    for (; x + vec::pixelsOf<V>() <= n; x += vec::pixelsOf<V>()) {
        V y, uv;
        halfUnitBlock<0, 0>(elementAt(s, x, 3), y, uv);
        storePlanar(o, x, y, uv);
    }
}

void rgbToYuv422C3P3Row(const uint8_t* s, const PlanarOut& o, int32_t width) {
    const int32_t n = width & ~15, m = width & ~1;
    int32_t x = 0;
    planarBlocks<WideV>(s, o, x, n);
    planarBlocks<__m128i>(s, o, x, n);
    for (; x < m; x += 2) {
        const uint8_t* p = elementAt(s, x, 3);
        pairFraction16(p[0], p[1], p[2], p[3], p[4], p[5], o, x);
    }
    if (x < width) {
        const uint8_t* p = elementAt(s, x, 3);
        singleQ15(p[0], p[1], p[2], 16383, 32767, o, x);
    }
}

#if QX_LEVEL >= 1
// The aligned kernel: 1/64-unit luma from rounding multiplies, pair sums by
// horizontal adds. Source and Y rows are 16-byte aligned.
void rgbToYuv422C3P3RowAligned(const uint8_t* s, const PlanarOut& o, int32_t width) {
    const int32_t n = width & ~15, m = width & ~1;
    int32_t x = 0;
    for (; x < n; x += 16) {
        const __m128i* p = reinterpret_cast<const __m128i*>(elementAt(s, x, 3));
        __m128i r, g, b;
        deinterleave3(_mm_load_si128(p), _mm_load_si128(p + 1), _mm_load_si128(p + 2), r, g, b);
        __m128i R[2] = {lo16(r), hi16(r)}, G[2] = {lo16(g), hi16(g)}, B[2] = {lo16(b), hi16(b)};
        __m128i a[2], y[2];
        for (int k = 0; k < 2; ++k) {
            a[k] = _mm_add_epi16(_mm_add_epi16(_mm_mulhrs_epi16(_mm_slli_epi16(R[k], 7), _mm_set1_epi16(4899)),
                                               _mm_mulhrs_epi16(_mm_slli_epi16(G[k], 7), _mm_set1_epi16(9617))),
                                 _mm_mulhrs_epi16(_mm_slli_epi16(B[k], 7), _mm_set1_epi16(1868)));
            y[k] = _mm_srli_epi16(a[k], 6);
        }
        const __m128i sum = _mm_hadd_epi16(a[0], a[1]);
        const __m128i dR = _mm_sub_epi16(_mm_slli_epi16(_mm_hadd_epi16(R[0], R[1]), 6), sum);
        const __m128i dB = _mm_sub_epi16(_mm_slli_epi16(_mm_hadd_epi16(B[0], B[1]), 6), sum);
        const __m128i c128 = _mm_set1_epi16(128);
        const __m128i u = _mm_add_epi16(_mm_srai_epi16(_mm_mulhrs_epi16(dB, _mm_set1_epi16(8061)), 6), c128);
        const __m128i v = _mm_add_epi16(_mm_srai_epi16(_mm_mulhrs_epi16(dR, _mm_set1_epi16(14369)), 6), c128);
        _mm_store_si128(reinterpret_cast<__m128i*>(o.y + x), _mm_packus_epi16(y[0], y[1]));
        const __m128i uv = _mm_packus_epi16(u, v);
        storel(o.u + (x >> 1), uv);
        storel(o.v + (x >> 1), _mm_srli_si128(uv, 8));
    }
    for (; x < m; x += 2) pairHalfUnit(elementAt(s, x, 3), o, x);
    if (x < width) {
        const uint8_t* p = elementAt(s, x, 3);
        singleQ15(p[0], p[1], p[2], 16383, 32767, o, x);
    }
}
#endif

// Planar source: samples widened to ten bits (257 x / 64) before weighting.
template <class V>
inline void widenedBlocks(const uint8_t* r, const uint8_t* g, const uint8_t* b, const PlanarOut& o, int32_t& x,
                          int32_t n) {
    using namespace vec;
    for (; x + pixelsOf<V>() <= n; x += pixelsOf<V>()) {
        const V rv = loadRun<V>(r + x, 16), gv = loadRun<V>(g + x, 16), bv = loadRun<V>(b + x, 16);
        const V R[2] = {srli16(unpacklo8(rv, rv), 6), srli16(unpackhi8(rv, rv), 6)};
        const V G[2] = {srli16(unpacklo8(gv, gv), 6), srli16(unpackhi8(gv, gv), 6)};
        const V B[2] = {srli16(unpacklo8(bv, bv), 6), srli16(unpackhi8(bv, bv), 6)};
        V h[2], y[2];
        for (int k = 0; k < 2; ++k) {
            h[k] = add16(add16(mulhiU16(R[k], splat16<V>(9798)), mulhiU16(G[k], splat16<V>(19235))),
                         mulhiU16(B[k], splat16<V>(3736)));
            y[k] = srli16(h[k], 1);
        }
        // t = h0 + h1 (no halving), and the chroma terms take one more halving.
        const V t = pairSums(h[0], h[1]);
        const V dB = sub16(srli16(pairSums(B[0], B[1]), 1), t);
        const V dR = sub16(srli16(pairSums(R[0], R[1]), 1), t);
        const V c128 = splat16<V>(128);
        const V u = add16(srai16(mulhiS16(dB, splat16<V>(16121)), 1), c128);
        const V v = add16(srai16(mulhiS16(dR, splat16<V>(28737)), 1), c128);
        storePlanar(o, x, packus16(y[0], y[1]), packus16(u, v));
    }
}

void rgbToYuv422P3Row(const uint8_t* r, const uint8_t* g, const uint8_t* b, const PlanarOut& o, int32_t width) {
    const int32_t n = width & ~15, m = width & ~1;
    int32_t x = 0;
    widenedBlocks<WideV>(r, g, b, o, x, n);
    widenedBlocks<__m128i>(r, g, b, o, x, n);
    for (; x < m; x += 2) pairFraction16(r[x], g[x], b[x], r[x + 1], g[x + 1], b[x + 1], o, x);
    if (x < width) singleQ15(r[x], g[x], b[x], 0, 0, o, x);
}

inline bool multipleOf16(uintptr_t v) { return (v & 15u) == 0; }

}  // namespace

// ---- level implementations ------------------------------------------------------

ResultCode QXIP_CALL zebiRGBToYUV_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                         RegionSize roi) {
    return convertRows<rgbToYuvC3Row>(pSrc, srcStep, pDst, dstStep, roi);
}

ResultCode QXIP_CALL zebiRGBToYUV422_8u_C3C2R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                              RegionSize roi) {
    return convertRows<rgbToYuv422C3C2Row>(pSrc, srcStep, pDst, dstStep, roi);
}

ResultCode QXIP_CALL zebiRGBToYUV422_8u_C3P3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* const* pDst,
                                              const int32_t* pDstStep, RegionSize roi) {
    if (!pSrc || !pDst || !pDstStep) return resultNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    uint8_t* const py = pDst[0];
    uint8_t* const pu = pDst[1];
    uint8_t* const pv = pDst[2];
    if (!py || !pu || !pv) return resultNullPointer;
    const int32_t sy = pDstStep[0], su = pDstStep[1], sv = pDstStep[2];
#if QX_LEVEL >= 1
    const bool aligned = multipleOf16(reinterpret_cast<uintptr_t>(pSrc) | reinterpret_cast<uintptr_t>(py) |
                                      reinterpret_cast<uintptr_t>(pu) | reinterpret_cast<uintptr_t>(pv) |
                                      static_cast<uint32_t>(srcStep) | static_cast<uint32_t>(sy) |
                                      static_cast<uint32_t>(su) | static_cast<uint32_t>(sv));
#else
    const bool aligned = false;
#endif
    for (int32_t y = 0; y < roi.height; ++y) {
        const PlanarOut o = {rowAt(py, sy, y), rowAt(pu, su, y), rowAt(pv, sv, y)};
#if QX_LEVEL >= 1
        if (aligned) {
            rgbToYuv422C3P3RowAligned(rowAt(pSrc, srcStep, y), o, roi.width);
            continue;
        }
#endif
        rgbToYuv422C3P3Row(rowAt(pSrc, srcStep, y), o, roi.width);
    }
    (void)aligned;
    return resultOk;
}

ResultCode QXIP_CALL zebiRGBToYUV422_8u_P3R(const uint8_t* const* pSrc, int32_t srcStep, uint8_t* const* pDst,
                                            const int32_t* pDstStep, RegionSize roi) {
    if (!pSrc || !pDst || !pDstStep) return resultNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    const uint8_t* const pr = pSrc[0];
    const uint8_t* const pg = pSrc[1];
    const uint8_t* const pb = pSrc[2];
    if (!pr || !pg || !pb) return resultNullPointer;
    uint8_t* const py = pDst[0];
    uint8_t* const pu = pDst[1];
    uint8_t* const pv = pDst[2];
    if (!py || !pu || !pv) return resultNullPointer;
    const int32_t sy = pDstStep[0], su = pDstStep[1], sv = pDstStep[2];
    for (int32_t y = 0; y < roi.height; ++y) {
        const PlanarOut o = {rowAt(py, sy, y), rowAt(pu, su, y), rowAt(pv, sv, y)};
        rgbToYuv422P3Row(rowAt(pr, srcStep, y), rowAt(pg, srcStep, y), rowAt(pb, srcStep, y), o, roi.width);
    }
    return resultOk;
}

QX_LEVEL_END
