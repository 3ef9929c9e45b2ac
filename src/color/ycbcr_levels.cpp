// YCbCr 4:2:2: split of two-channel rows (Y0, Cb, Y1, Cr) into three planes
// and the merge back. Samples are moved unchanged, whole pairs only: the last
// column of an odd width is neither read nor written.
#include "color_simd.h"
#include "platform.h"
#include "qxImageProcessing.h"

// The split's loop of 32-pixel blocks (152 bytes, 38 instructions at levels
// 0 to 2) is not aligned at those levels: on the library's 64-byte loop
// boundary it ran 1.15 times slower there than where the compiler places it
// unaligned. At levels 3 and 4 (132 bytes) the boundary is 2 to 5 % faster
// and stays. The exports the split is inlined into take the same options,
// which inlining needs. The merge's loops keep the boundary, so the file's
// code starts on a 64-byte boundary in every link and the split's loops
// keep their places within their lines.
#if QX_LEVEL <= 2
#define SPLIT_LOOPS_BEGIN QX_UNALIGNED_LOOPS_BEGIN
#define SPLIT_LOOPS_END QX_UNALIGNED_LOOPS_END
#else
#define SPLIT_LOOPS_BEGIN
#define SPLIT_LOOPS_END
#endif

QX_LEVEL_BEGIN
namespace {
using namespace color;

inline void store32(uint8_t* p, __m128i v) {
    const int32_t w = _mm_cvtsi128_si32(v);
    memcpy(p, &w, sizeof w);
}
inline __m128i load32(const uint8_t* p) {
    int32_t w;
    memcpy(&w, p, sizeof w);
    return _mm_cvtsi32_si128(w);
}

// Even bytes and odd bytes of a and b, each as 16 bytes.
inline __m128i evenBytes(__m128i a, __m128i b) {
    const __m128i lo = _mm_set1_epi16(0x00FF);
    return _mm_packus_epi16(_mm_and_si128(a, lo), _mm_and_si128(b, lo));
}
inline __m128i oddBytes(__m128i a, __m128i b) { return _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)); }

// Splits one row of w2 (even) pixels. With aligned set, the source and Y rows
// start on 16-byte boundaries and w2 is a multiple of 16.
SPLIT_LOOPS_BEGIN
template <bool aligned>
void splitRow(const uint8_t* s, uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t w2) {
    auto load = [](const uint8_t* p) {
        return aligned ? _mm_load_si128(reinterpret_cast<const __m128i*>(p)) : loadu(p);
    };
    auto storeY = [](uint8_t* p, __m128i v) {
        if (aligned)
            _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
        else
            storeu(p, v);
    };
    int32_t x = 0;
    for (; x + 32 <= w2; x += 32) {
        const uint8_t* p = elementAt(s, x, 2);
        const __m128i s0 = load(p), s1 = load(p + 16), s2 = load(p + 32), s3 = load(p + 48);
        storeY(y + x, evenBytes(s0, s1));
        storeY(y + x + 16, evenBytes(s2, s3));
        const __m128i c0 = oddBytes(s0, s1), c1 = oddBytes(s2, s3);
        storeu(cb + (x >> 1), evenBytes(c0, c1));
        storeu(cr + (x >> 1), oddBytes(c0, c1));
    }
    if (x + 16 <= w2) {
        const uint8_t* p = elementAt(s, x, 2);
        const __m128i s0 = load(p), s1 = load(p + 16);
        storeY(y + x, evenBytes(s0, s1));
        const __m128i c = oddBytes(s0, s1);
        const __m128i z = _mm_setzero_si128();
        storel(cb + (x >> 1), evenBytes(c, z));
        storel(cr + (x >> 1), oddBytes(c, z));
        x += 16;
    }
    if (x + 8 <= w2) {
        const __m128i s0 = loadu(elementAt(s, x, 2)), z = _mm_setzero_si128();
        storel(y + x, evenBytes(s0, z));
        const __m128i c = oddBytes(s0, z);
        store32(cb + (x >> 1), evenBytes(c, z));
        store32(cr + (x >> 1), oddBytes(c, z));
        x += 8;
    }
    for (; x < w2; x += 2) {
        const uint8_t* p = elementAt(s, x, 2);
        y[x] = p[0];
        cb[x >> 1] = p[1];
        y[x + 1] = p[2];
        cr[x >> 1] = p[3];
    }
}
SPLIT_LOOPS_END

// Merges one row of w2 (even) pixels. The 16-pixel blocks run two a pass:
// the loop of one block (about 50 bytes, 14 instructions) starts on the
// library's 64-byte loop boundary, where current AMD cores run it about 1.4
// times slower than when it starts 16 bytes or more into the line; the loop
// of two blocks is faster than the one-block loop wherever either starts.
void mergeRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* d, int32_t w2) {
    auto block16 = [&](int32_t at) {
        const __m128i yv = loadu(y + at);
        const __m128i c = _mm_unpacklo_epi8(loadl(cb + (at >> 1)), loadl(cr + (at >> 1)));
        storeu(elementAt(d, at, 2), _mm_unpacklo_epi8(yv, c));
        storeu(elementAt(d, at, 2) + 16, _mm_unpackhi_epi8(yv, c));
    };
    int32_t x = 0;
    for (; x + 32 <= w2; x += 32) {
        block16(x);
        block16(x + 16);
    }
    if (x + 16 <= w2) {
        block16(x);
        x += 16;
    }
    if (x + 8 <= w2) {
        const __m128i c = _mm_unpacklo_epi8(load32(cb + (x >> 1)), load32(cr + (x >> 1)));
        storeu(elementAt(d, x, 2), _mm_unpacklo_epi8(loadl(y + x), c));
        x += 8;
    }
    for (; x < w2; x += 2) {
        uint8_t* p = elementAt(d, x, 2);
        p[0] = y[x];
        p[1] = cb[x >> 1];
        p[2] = y[x + 1];
        p[3] = cr[x >> 1];
    }
}

void mergeImage(const uint8_t* const* pSrc, const int32_t* pSrcStep, uint8_t* pDst, int32_t dstStep, int32_t w2, int32_t height) {
    for (int32_t i = 0; i < height; ++i)
        mergeRow(rowAt(pSrc[0], pSrcStep[0], i), rowAt(pSrc[1], pSrcStep[1], i), rowAt(pSrc[2], pSrcStep[2], i),
                 rowAt(pDst, dstStep, i), w2);
}
SPLIT_LOOPS_BEGIN
template <bool aligned>
void splitImage(const uint8_t* pSrc, int32_t srcStep, uint8_t* const* pDst, const int32_t* pDstStep, int32_t w2,
                int32_t height) {
    for (int32_t i = 0; i < height; ++i)
        splitRow<aligned>(rowAt(pSrc, srcStep, i), rowAt(pDst[0], pDstStep[0], i), rowAt(pDst[1], pDstStep[1], i),
                          rowAt(pDst[2], pDstStep[2], i), w2);
}

}  // namespace

ResultCode QXIP_CALL zebiYCbCr422_8u_C2P3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* const* pDst,
                                           const int32_t* pDstStep, RegionSize roi) {
    if (!pSrc || !pDst || !pDstStep) return resultNullPointer;
    if (!pDst[0] || !pDst[1] || !pDst[2]) return resultNullPointer;
    if (roi.width < 2 || roi.height <= 0) return resultBadSize;
    const int32_t w2 = roi.width & ~1;
    const uint32_t bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pSrc) | reinterpret_cast<uintptr_t>(pDst[0])) |
                          static_cast<uint32_t>(srcStep) | static_cast<uint32_t>(pDstStep[0]) | static_cast<uint32_t>(w2);
    if ((bits & 15u) == 0)
        splitImage<true>(pSrc, srcStep, pDst, pDstStep, w2, roi.height);
    else
        splitImage<false>(pSrc, srcStep, pDst, pDstStep, w2, roi.height);
    return resultOk;
}
SPLIT_LOOPS_END

ResultCode QXIP_CALL zebiYCbCr422_8u_P3C2R(const uint8_t* const* pSrc, const int32_t* pSrcStep, uint8_t* pDst,
                                           int32_t dstStep, RegionSize roi) {
    if (!pSrc || !pSrcStep || !pDst) return resultNullPointer;
    if (!pSrc[0] || !pSrc[1] || !pSrc[2]) return resultNullPointer;
    if (roi.width < 2 || roi.height <= 0) return resultBadSize;
    mergeImage(pSrc, pSrcStep, pDst, dstStep, roi.width & ~1, roi.height);
    return resultOk;
}

QX_LEVEL_END
