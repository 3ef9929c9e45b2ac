// YUV to RGB: per pixel (C3), 4:2:2 two-channel (C2) and 4:2:2 planar to
// interleaved RGB, RGB with a zero fourth byte, or RGB planes.
//
// The vector blocks compute in signed 16-bit lanes with one multiply-high
// per chroma term (Q13 coefficients), the scalar remainder in 16.16 fixed
// point, so a value may differ by one with its column. Every level follows
// the same partition and gives the same bytes.
#include "color_simd.h"
#include "lane_loads.h"
#include "qxImageProcessing.h"

QX_LEVEL_BEGIN
namespace {
using namespace color;

// ---- vector rules on 16-bit lanes ------------------------------------------------

// The per-pixel rule, Y + floor(c V' / 8192) with each term floored on its
// own, on 16-bit lanes.
template <class V>
inline void q13SplitLanes(V Y, V U, V V_, V& R, V& G, V& B) {
    using namespace vec;
    const V c128 = splat16<V>(128);
    U = slli16(sub16(U, c128), 3);
    V_ = slli16(sub16(V_, c128), 3);
    R = addsS16(Y, mulhiS16(V_, splat16<V>(9339)));
    G = addsS16(addsS16(Y, mulhiS16(U, splat16<V>(-3228))), mulhiS16(V_, splat16<V>(-4760)));
    B = addsS16(Y, mulhiS16(U, splat16<V>(16646)));
}

// The zero of a block loop, made once before the loop: a 128-bit zero that
// the compiler cannot rebuild with a zero idiom inside it (see lane_loads.h).
template <class V>
inline V loopZero() {
    if constexpr (sizeof(V) == 16)
        return opaqueZero();
    else
        return vec::zero<V>();
}

// The low bytes of each 128-bit lane zero-extended to 16 bits: 128-bit
// vectors through widenLowBytes, PMOVZX from level 2 on, which leaves the
// zero register to the high halves alone.
inline __m128i lowBytesWidened(__m128i a, __m128i z) { return widenLowBytes(a, z); }
#if QX_LEVEL >= 4
inline __m256i lowBytesWidened(__m256i a, __m256i z) { return vec::unpacklo8(a, z); }
#endif

// 16 pixels per lane given as Y, U and V bytes per pixel, to saturated R, G,
// B bytes by the Split rule; z is zero.
template <class V>
inline void q13SplitBlock(V y, V u, V v, V z, V& r, V& g, V& b) {
    using namespace vec;
    V R0, G0, B0, R1, G1, B1;
    q13SplitLanes(lowBytesWidened(y, z), lowBytesWidened(u, z), lowBytesWidened(v, z), R0, G0, B0);
    q13SplitLanes(unpackhi8(y, z), unpackhi8(u, z), unpackhi8(v, z), R1, G1, B1);
    r = packus16(R0, R1);
    g = packus16(G0, G1);
    b = packus16(B0, B1);
}

// The two 4:2:2 block rules.
enum class Q13 {
    Halved,   // at double scale: (2 Y + floor(c V' / 4096) ...) >> 1
    Rounded,  // at 16x scale: (16 Y + floor(c V' / 512) ... + 8) >> 4
};

// 16 pixels per lane of 4:2:2 picture: Y bytes per pixel, and the 8 U and
// 8 V samples of the lane's pixel pairs as 16-bit lanes (for a block of 8
// pixels, the low 4 of each). Each chroma term is formed once per pair, then
// repeated for both pixels of the pair; the sums never leave the signed
// 16-bit range, so adding the two green terms first gives the same lanes as
// adding them to Y one after the other.
template <Q13 rule, class V>
inline void q13Block422(V y, V U, V V_, V z, V& r, V& g, V& b) {
    using namespace vec;
    const V c128 = splat16<V>(128);
    U = sub16(U, c128);
    V_ = sub16(V_, c128);
    V tR, tG, tB;
    if (rule == Q13::Halved) {
        U = slli16(U, 4);
        V_ = slli16(V_, 4);
        tR = mulhiS16(V_, splat16<V>(9338));
        tG = addsS16(mulhiS16(V_, splat16<V>(-4759)), mulhiS16(U, splat16<V>(-3227)));
        tB = mulhiS16(U, splat16<V>(16645));
    } else {
        U = slli16(U, 7);
        V_ = slli16(V_, 7);
        tR = mulhiS16(V_, splat16<V>(9338));
        tG = addsS16(mulhiS16(U, splat16<V>(3227)), mulhiS16(V_, splat16<V>(4759)));
        tB = mulhiS16(U, splat16<V>(16646));
    }
    V R[2], G[2], B[2];
    for (int h = 0; h < 2; ++h) {
        const V Y = h ? unpackhi8(y, z) : lowBytesWidened(y, z);
        const V dR = h ? unpackhi16(tR, tR) : unpacklo16(tR, tR);
        const V dG = h ? unpackhi16(tG, tG) : unpacklo16(tG, tG);
        const V dB = h ? unpackhi16(tB, tB) : unpacklo16(tB, tB);
        if (rule == Q13::Halved) {
            const V Y2 = add16(Y, Y);
            R[h] = srai16(addsS16(Y2, dR), 1);
            G[h] = srai16(addsS16(Y2, dG), 1);
            B[h] = srai16(addsS16(Y2, dB), 1);
        } else {
            const V Y16 = add16(slli16(Y, 4), splat16<V>(8));
            R[h] = srai16(addsS16(Y16, dR), 4);
            G[h] = srai16(subsS16(Y16, dG), 4);
            B[h] = srai16(addsS16(Y16, dB), 4);
        }
    }
    r = packus16(R[0], R[1]);
    g = packus16(G[0], G[1]);
    b = packus16(B[0], B[1]);
}

// ---- scalar rules ------------------------------------------------------------------

// 16.16 fixed point; each channel has its own rounding term (0 or 32768).
template <int32_t rR, int32_t rG, int32_t rB>
inline void q16Pixel(int32_t Y, int32_t U, int32_t V, uint8_t* rgb) {
    const int32_t u = U - 128, v = V - 128, y = Y << 16;
    rgb[0] = static_cast<uint8_t>(sat8((y + 74711 * v + rR) >> 16));
    rgb[1] = static_cast<uint8_t>(sat8((y - 25821 * u - 38076 * v + rG) >> 16));
    rgb[2] = static_cast<uint8_t>(sat8((y + 133169 * u + rB) >> 16));
}
inline void q16Mixed(int32_t Y, int32_t U, int32_t V, uint8_t* rgb) { q16Pixel<32768, 0, 32768>(Y, U, V, rgb); }
inline void q16Rounded(int32_t Y, int32_t U, int32_t V, uint8_t* rgb) { q16Pixel<32768, 32768, 32768>(Y, U, V, rgb); }
inline void q16Floor(int32_t Y, int32_t U, int32_t V, uint8_t* rgb) { q16Pixel<0, 0, 0>(Y, U, V, rgb); }

// Q13 with one floor of the whole sum.
inline void q13Floor(int32_t Y, int32_t U, int32_t V, uint8_t* rgb) {
    const int32_t u = U - 128, v = V - 128, y = Y << 13;
    rgb[0] = static_cast<uint8_t>(sat8((y + 9338 * v) >> 13));
    rgb[1] = static_cast<uint8_t>(sat8((y - 3227 * u - 4759 * v) >> 13));
    rgb[2] = static_cast<uint8_t>(sat8((y + 16645 * u) >> 13));
}

// The rounded Q13 rule of one pixel, as the vector lanes compute it.
inline void q13RoundedPixel(int32_t Y, int32_t U, int32_t V, uint8_t* rgb) {
    const int32_t u = U - 128, v = V - 128, y = (Y << 4) + 8;
    rgb[0] = static_cast<uint8_t>(sat8((y + ((9338 * v) >> 9)) >> 4));
    rgb[1] = static_cast<uint8_t>(sat8((y - (((3227 * u) >> 9) + ((4759 * v) >> 9))) >> 4));
    rgb[2] = static_cast<uint8_t>(sat8((y + ((16646 * u) >> 9)) >> 4));
}

// ---- per-pixel YUV ---------------------------------------------------------------------

template <class V>
inline void c3Blocks(const uint8_t* s, uint8_t* d, int32_t& x, int32_t n) {
    const V z = loopZero<V>();
    for (; x + vec::pixelsOf<V>() <= n; x += vec::pixelsOf<V>()) {
        V y, u, v, r, g, b;
        vec::load3(elementAt(s, x, 3), y, u, v);
        q13SplitBlock(y, u, v, z, r, g, b);
        vec::store3(elementAt(d, x, 3), r, g, b);
    }
}

void yuvToRgbC3Row(const uint8_t* s, uint8_t* d, int32_t width) {
    const int32_t n = width & ~7;
    int32_t x = 0;
    c3Blocks<WideV>(s, d, x, n);
    c3Blocks<__m128i>(s, d, x, n);
    if (x < n) {
        __m128i y, u, v, r, g, b;
        load3x8(elementAt(s, x, 3), y, u, v);
        q13SplitBlock(y, u, v, _mm_setzero_si128(), r, g, b);
        store3x8(elementAt(d, x, 3), r, g, b);
        x += 8;
    }
    for (; x < width; ++x) {
        const uint8_t* p = elementAt(s, x, 3);
        q16Mixed(p[0], p[1], p[2], elementAt(d, x, 3));
    }
}

// ---- 4:2:2 two-channel -------------------------------------------------------------

template <class V>
inline void c2c3Blocks(const uint8_t* s, uint8_t* d, int32_t& x, int32_t n) {
    using namespace vec;
    const V lo = splat16<V>(0x00FF);
    const V z = loopZero<V>();
    for (; x + pixelsOf<V>() <= n; x += pixelsOf<V>()) {
        const V s0 = loadRun<V>(elementAt(s, x, 2), 32), s1 = loadRun<V>(elementAt(s, x, 2) + 16, 32);
        const V y = packus16(and_(s0, lo), and_(s1, lo));
        const V c = packus16(srli16(s0, 8), srli16(s1, 8));
        V r, g, b;
        q13Block422<Q13::Halved>(y, and_(c, lo), srli16(c, 8), z, r, g, b);
        store3(elementAt(d, x, 3), r, g, b);
    }
}

void yuv422ToRgbC2C3Row(const uint8_t* s, uint8_t* d, int32_t width) {
    const int32_t n = width & ~15, m = width & ~1;
    int32_t x = 0;
    c2c3Blocks<WideV>(s, d, x, n);
    c2c3Blocks<__m128i>(s, d, x, n);
    for (; x < m; x += 2) {
        const uint8_t* p = elementAt(s, x, 2);
        q16Rounded(p[0], p[1], p[3], elementAt(d, x, 3));
        q16Rounded(p[2], p[1], p[3], elementAt(d, x, 3) + 3);
    }
    // Odd width: the last pixel has its own U; V is the preceding pair's.
    if (x < width) {
        const uint8_t* p = elementAt(s, x, 2);
        q16Rounded(p[0], p[1], p[-1], elementAt(d, x, 3));
    }
}

// Rows of width 1 hold half a pair: U stands in for V.
void yuv422ToRgbC2C3Rows(const uint8_t* s, uint8_t* d, int32_t width) {
    if (width == 1)
        q16Floor(s[0], s[1], s[1], d);
    else
        yuv422ToRgbC2C3Row(s, d, width);
}

// ---- 4:2:2 planar --------------------------------------------------------------------

struct PlanarIn {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
};

// 16 pixels of planar 4:2:2 starting at even column x, with per-pixel chroma.
template <Q13 rule, class V>
inline void planarBlock(const PlanarIn& in, int32_t x, V z, V& r, V& g, V& b) {
    const V u = vec::loadHalfRun<V>(in.u + (x >> 1), 8), v = vec::loadHalfRun<V>(in.v + (x >> 1), 8);
    q13Block422<rule>(vec::loadRun<V>(in.y + x, 16), lowBytesWidened(u, z), lowBytesWidened(v, z), z, r, g, b);
}

// R, G, B, 0 for the 8 pixels in lanes 0 to 7 (half = 0) or 8 to 15 (half = 1); z is zero.
inline void rgb0Half(__m128i r, __m128i g, __m128i b, __m128i z, int half, __m128i& q0, __m128i& q1) {
    const __m128i rg = half ? _mm_unpackhi_epi8(r, g) : _mm_unpacklo_epi8(r, g);
    const __m128i b0 = half ? _mm_unpackhi_epi8(b, z) : _mm_unpacklo_epi8(b, z);
    q0 = _mm_unpacklo_epi16(rg, b0);
    q1 = _mm_unpackhi_epi16(rg, b0);
}

// How the blocks store their 16-byte vectors: with aligned or unaligned
// store instructions, or as two 8-byte halves, the form levels 0 and 1 use
// on rows off the 16-byte grid (unaligned 16-byte stores are slow on the
// older processors those levels serve).
enum class Store16 { aligned, unaligned, halves };
template <Store16 S>
inline void put16(uint8_t* p, __m128i v) {
    if constexpr (S == Store16::aligned) {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
    } else if constexpr (S == Store16::unaligned) {
        storeu(p, v);
    } else {
        storel(p, v);
        // MOVHPS, which stores at any address; _mm_storeh_pd stores a double
        // through a double pointer, which must be aligned as a double.
        _mm_storeh_pi(reinterpret_cast<__m64*>(p + 8), _mm_castsi128_ps(v));
    }
}

// The vector part of a row, x from 0 to n (a multiple of 4): blocks of 16
// pixels, then one of 8; the store form is chosen once per row.
template <Store16 S>
inline void p3ac4Blocks(const PlanarIn& in, uint8_t* d, int32_t& x, int32_t n, __m128i z) {
    for (; x + 16 <= n; x += 16) {
        __m128i r, g, b, q0, q1, q2, q3;
        planarBlock<Q13::Rounded>(in, x, z, r, g, b);
        rgb0Half(r, g, b, z, 0, q0, q1);
        rgb0Half(r, g, b, z, 1, q2, q3);
        uint8_t* o = elementAt(d, x, 4);
        put16<S>(o, q0);
        put16<S>(o + 16, q1);
        put16<S>(o + 32, q2);
        put16<S>(o + 48, q3);
    }
    if (x + 8 <= n) {
        const __m128i u = _mm_cvtsi32_si128(static_cast<int>(loadU16(in.u + (x >> 1)) | loadU16(in.u + (x >> 1) + 2) << 16));
        const __m128i v = _mm_cvtsi32_si128(static_cast<int>(loadU16(in.v + (x >> 1)) | loadU16(in.v + (x >> 1) + 2) << 16));
        __m128i r, g, b, q0, q1;
        q13Block422<Q13::Rounded>(loadl(in.y + x), lowBytesWidened(u, z), lowBytesWidened(v, z), z, r, g, b);
        rgb0Half(r, g, b, z, 0, q0, q1);
        uint8_t* o = elementAt(d, x, 4);
        put16<S>(o, q0);
        put16<S>(o + 16, q1);
        x += 8;
    }
}

void yuv422ToRgbP3AC4Row(const PlanarIn& in, uint8_t* d, int32_t width) {
    const int32_t n = width & ~3;
    int32_t x = 0;
    const __m128i z = loopZero<__m128i>();
#if QX_LEVEL >= 2
    p3ac4Blocks<Store16::unaligned>(in, d, x, n, z);
#else
    if ((reinterpret_cast<uintptr_t>(d) & 15u) == 0)
        p3ac4Blocks<Store16::aligned>(in, d, x, n, z);
    else
        p3ac4Blocks<Store16::halves>(in, d, x, n, z);
#endif
    for (; x < n; ++x) {
        q13RoundedPixel(in.y[x], in.u[x >> 1], in.v[x >> 1], elementAt(d, x, 4));
        elementAt(d, x, 4)[3] = 0;
    }
    for (; x < width; ++x) {
        q16Floor(in.y[x], in.u[x >> 1], in.v[x >> 1], elementAt(d, x, 4));
        elementAt(d, x, 4)[3] = 0;
    }
}

template <class V>
inline void p3c3Blocks(const PlanarIn& in, uint8_t* d, int32_t& x, int32_t n) {
    const V z = loopZero<V>();
    for (; x + vec::pixelsOf<V>() <= n; x += vec::pixelsOf<V>()) {
        V r, g, b;
        planarBlock<Q13::Halved>(in, x, z, r, g, b);
        vec::store3(elementAt(d, x, 3), r, g, b);
    }
}

void yuv422ToRgbP3C3Row(const PlanarIn& in, uint8_t* d, int32_t width) {
    const int32_t n = width & ~15;
    int32_t x = 0;
    p3c3Blocks<WideV>(in, d, x, n);
    p3c3Blocks<__m128i>(in, d, x, n);
    for (; x < width; ++x) q16Floor(in.y[x], in.u[x >> 1], in.v[x >> 1], elementAt(d, x, 3));
}

template <class V>
inline void p3Blocks(const PlanarIn& in, uint8_t* dr, uint8_t* dg, uint8_t* db, int32_t& x, int32_t n) {
    const V z = loopZero<V>();
    for (; x + vec::pixelsOf<V>() <= n; x += vec::pixelsOf<V>()) {
        V r, g, b;
        planarBlock<Q13::Halved>(in, x, z, r, g, b);
        vec::storeRun(dr + x, 16, r);
        vec::storeRun(dg + x, 16, g);
        vec::storeRun(db + x, 16, b);
    }
}

void yuv422ToRgbP3Row(const PlanarIn& in, uint8_t* dr, uint8_t* dg, uint8_t* db, int32_t width) {
    const int32_t n = width & ~15, m = width & ~1;
    int32_t x = 0;
    p3Blocks<WideV>(in, dr, dg, db, x, n);
    p3Blocks<__m128i>(in, dr, dg, db, x, n);
    uint8_t tmp[3];
    for (; x < m; ++x) {
        q16Floor(in.y[x], in.u[x >> 1], in.v[x >> 1], tmp);
        dr[x] = tmp[0];
        dg[x] = tmp[1];
        db[x] = tmp[2];
    }
    if (x < width) {
        q13Floor(in.y[x], in.u[x >> 1], in.v[x >> 1], tmp);
        dr[x] = tmp[0];
        dg[x] = tmp[1];
        db[x] = tmp[2];
    }
}

// Source planes, checked and read the same way by the three planar exports.
inline ResultCode planarSource(const uint8_t* const* pSrc, PlanarIn& in) {
    in.y = pSrc[0];
    in.u = pSrc[1];
    in.v = pSrc[2];
    return in.y && in.u && in.v ? resultOk : resultNullPointer;
}

inline PlanarIn planarRow(const PlanarIn& in, const int32_t* steps, int32_t y) {
    return PlanarIn{rowAt(in.y, steps[0], y), rowAt(in.u, steps[1], y), rowAt(in.v, steps[2], y)};
}

template <void (*row)(const PlanarIn&, uint8_t*, int32_t)>
ResultCode planarToInterleaved(const uint8_t* const* pSrc, const int32_t* pSrcStep, uint8_t* pDst, int32_t dstStep,
                               RegionSize roi) {
    if (!pSrc || !pSrcStep || !pDst) return resultNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    PlanarIn in;
    if (planarSource(pSrc, in) != resultOk) return resultNullPointer;
    for (int32_t y = 0; y < roi.height; ++y) row(planarRow(in, pSrcStep, y), rowAt(pDst, dstStep, y), roi.width);
    return resultOk;
}

}  // namespace

// ---- level implementations ----------------------------------------------------------

ResultCode QXIP_CALL zebiYUVToRGB_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                         RegionSize roi) {
    return convertRows<yuvToRgbC3Row>(pSrc, srcStep, pDst, dstStep, roi);
}

ResultCode QXIP_CALL zebiYUV422ToRGB_8u_C2C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                              RegionSize roi) {
    return convertRows<yuv422ToRgbC2C3Rows>(pSrc, srcStep, pDst, dstStep, roi);
}

ResultCode QXIP_CALL zebiYUV422ToRGB_8u_P3C3R(const uint8_t* const* pSrc, const int32_t* pSrcStep, uint8_t* pDst,
                                              int32_t dstStep, RegionSize roi) {
    return planarToInterleaved<yuv422ToRgbP3C3Row>(pSrc, pSrcStep, pDst, dstStep, roi);
}

ResultCode QXIP_CALL zebiYUV422ToRGB_8u_P3AC4R(const uint8_t* const* pSrc, const int32_t* pSrcStep, uint8_t* pDst,
                                               int32_t dstStep, RegionSize roi) {
    return planarToInterleaved<yuv422ToRgbP3AC4Row>(pSrc, pSrcStep, pDst, dstStep, roi);
}

ResultCode QXIP_CALL zebiYUV422ToRGB_8u_P3R(const uint8_t* const* pSrc, const int32_t* pSrcStep, uint8_t* const* pDst,
                                            int32_t dstStep, RegionSize roi) {
    if (!pSrc || !pSrcStep || !pDst) return resultNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    PlanarIn in;
    if (planarSource(pSrc, in) != resultOk) return resultNullPointer;
    uint8_t* const pr = pDst[0];
    uint8_t* const pg = pDst[1];
    uint8_t* const pb = pDst[2];
    if (!pr || !pg || !pb) return resultNullPointer;
    for (int32_t y = 0; y < roi.height; ++y)
        yuv422ToRgbP3Row(planarRow(in, pSrcStep, y), rowAt(pr, dstStep, y), rowAt(pg, dstStep, y),
                         rowAt(pb, dstStep, y), roi.width);
    return resultOk;
}

QX_LEVEL_END
