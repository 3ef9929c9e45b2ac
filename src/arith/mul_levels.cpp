// Multiply by a constant with a power-of-two scale factor, 8-bit one, three,
// four and AC4 channels and 16-bit one, three and four channels, in place.
// The entries sort the scale factor into classes (0; -7 to -1; below -7;
// above the bound where every result rounds to 0; 1; otherwise scale down)
// and run one row kernel per row, first row first, or fill the region with 0.
// The 8-bit one-channel form sets nonzero samples to 255 below -7 with the
// row operation of the add and subtract functions.
#include <stddef.h>

#include "arith_internal.h"
#include "arith_rows.h"
#include "copy/region_services.h"

QX_LEVEL_BEGIN

using namespace arith;

namespace {

// Saturating and scale-up rows in 32-byte blocks from 47 bytes, the others
// in 16-byte blocks from 31; level 4 runs 64-byte blocks except for the
// scale-down class.
const RowPlan kMulSatPlan = {47, 32, 64, false, false};
const RowPlan kMulHalfPlan = {31, 16, 64, false, false};
const RowPlan kMulScalePlan = {31, 16, 32, false, false};
const RowPlan kMulUpPlan = {31, 16, 64, false, false};

// The scale-factor classes of the 8-bit multiplies, for rows whose operand
// comes from src (a constant or a pattern). The one- and three-channel forms
// have a halving row of their own for sf 1.
template <bool keepAlpha, bool halving, class Src>
void mulRows8(const Src& c, uint8_t* p, int32_t step, int32_t n, int32_t height, int32_t sf, const RowPlan& sat,
              const RowPlan& down, const RowPlan& up, const RowPlan& top) {
    if (sf == 0)
        eachRow<keepAlpha>(MulSat8{}, c, p, step, n, height, sat);
    else if (sf == 1 && halving)
        eachRow<keepAlpha>(MulHalf8{}, c, p, step, n, height, down);
    else if (sf > 0)
        eachRow<keepAlpha>(MulScaleDown8{static_cast<uint32_t>(sf)}, c, p, step, n, height, down);
    else if (sf >= -7)
        eachRow<keepAlpha>(MulScaleUp8{static_cast<uint32_t>(-sf)}, c, p, step, n, height, up);
    else
        eachRow<keepAlpha>(MulNonzeroToMax8{}, c, p, step, n, height, top);
}

}  // namespace

// ---- 8-bit ----------------------------------------------------------------------------

ResultCode QXIP_CALL zebiMulC_8u_C1IRSfs(uint8_t value, uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                         int32_t scaleFactor) {
    if (!pSrcDst) return resultNullPointer;
    if (roiSize.height <= 0 || roiSize.width <= 0) return resultBadSize;
    const int32_t sf = scaleFactor;
    if (value == 0 || sf > 16) return set8uC1Entry(0, pSrcDst, srcDstStep, roiSize);
    if (sf == 0 && value == 1) return resultOk;
    const ConstByte c = {value};
    if (sf < -7) {
        uint8_t* row = pSrcDst;
        for (int32_t y = 0; y < roiSize.height; ++y) nonzeroToMax8uRow(rowAt(row, srcDstStep, y), roiSize.width);
        return resultOk;
    }
    mulRows8<false, true>(c, pSrcDst, srcDstStep, roiSize.width, roiSize.height, sf, kMulSatPlan,
                    sf == 1 ? kMulHalfPlan : kMulScalePlan, kMulUpPlan, kMulSatPlan);
    return resultOk;
}

ResultCode QXIP_CALL zebiMulC_8u_C3IRSfs(const uint8_t* pValue, uint8_t* pSrcDst, int32_t srcDstStep,
                                         RegionSize roiSize, int32_t scaleFactor) {
    if (!pValue || !pSrcDst) return resultNullPointer;
    if (roiSize.height <= 0 || roiSize.width <= 0) return resultBadSize;
    alignas(16) uint8_t pat[111];
    patternOf(pat, sizeof pat, pValue, 3);
    if (scaleFactor > 16) {
        pat[0] = pat[1] = pat[2] = 0;
        return fill8uC3(pat, pSrcDst, srcDstStep, roiSize);
    }
    const RowPlan blocks = {63, 48, 32, false, false};
    mulRows8<false, true>(Pattern48{pat}, pSrcDst, srcDstStep,
                    static_cast<int32_t>(3u * static_cast<uint32_t>(roiSize.width)), roiSize.height, scaleFactor,
                    blocks, blocks, blocks, blocks);
    return resultOk;
}

ResultCode QXIP_CALL zebiMulC_8u_C4IRSfs(const uint8_t* pValue, uint8_t* pSrcDst, int32_t srcDstStep,
                                         RegionSize roiSize, int32_t scaleFactor) {
    if (!pValue || !pSrcDst) return resultNullPointer;
    if (roiSize.height <= 0 || roiSize.width <= 0) return resultBadSize;
    alignas(16) uint8_t pat[80];
    patternOf(pat, sizeof pat, pValue, 4);
    if (scaleFactor > 16) {
        const uint8_t zero[4] = {0, 0, 0, 0};
        return set8uC4Entry(zero, pSrcDst, srcDstStep, roiSize);
    }
    const RowPlan sat = {47, 32, 64, false, false}, down = {31, 16, 32, false, false}, top = {79, 64, 64, false, false};
    mulRows8<false, false>(Pattern16{pat}, pSrcDst, srcDstStep,
                    static_cast<int32_t>(4u * static_cast<uint32_t>(roiSize.width)), roiSize.height, scaleFactor, sat,
                    down, sat, top);
    return resultOk;
}

ResultCode QXIP_CALL zebiMulC_8u_AC4IRSfs(const uint8_t* pValue, uint8_t* pSrcDst, int32_t srcDstStep,
                                          RegionSize roiSize, int32_t scaleFactor) {
    if (!pValue || !pSrcDst) return resultNullPointer;
    if (roiSize.height <= 0 || roiSize.width <= 0) return resultBadSize;
    const int32_t n = static_cast<int32_t>(4u * static_cast<uint32_t>(roiSize.width));
    if (scaleFactor == 0) {
        // Alpha constant 1: the four-channel saturating rows store every
        // fourth byte with its own value.
        const uint8_t c[4] = {pValue[0], pValue[1], pValue[2], 1};
        alignas(16) uint8_t pat[80];
        patternOf(pat, sizeof pat, c, 4);
        eachRow<false>(MulSat8{}, Pattern16{pat}, pSrcDst, srcDstStep, n, roiSize.height,
                       RowPlan{47, 32, 64, false, false});
        return resultOk;
    }
    const uint8_t c[4] = {pValue[0], pValue[1], pValue[2], 0};
    alignas(16) uint8_t pat[48];
    patternOf(pat, sizeof pat, c, 4);
    if (scaleFactor > 16) {
        const uint8_t zero[3] = {0, 0, 0};
#if QX_LEVEL == 1 || QX_LEVEL == 2
        return fill8uAC4(zero, pSrcDst, srcDstStep, roiSize);
#else
        return sse2::fill8uAC4(zero, pSrcDst, srcDstStep, roiSize);
#endif
    }
    const RowPlan scale = {31, 16, 32, false, false}, top = {47, 32, 64, false, false};
    mulRows8<true, false>(Pattern16{pat}, pSrcDst, srcDstStep, n, roiSize.height, scaleFactor, scale, scale, scale,
                   top);
    return resultOk;
}

// ---- 16-bit ----------------------------------------------------------------------------

namespace {

// p = v * x scaled by 2^-sf (rounded to nearest, ties to even) and saturated
// to 0..65535, for every scale factor; the rounding sum is formed in 64 bits.
inline uint16_t mulSample16(uint64_t x, uint64_t v, int32_t sf) {
    const uint64_t p = x * v;
    uint64_t r;
    if (sf == 0)
        r = p;
    else if (sf > 0)
        r = sf >= 48 ? 0 : (p + (uint64_t(1) << (sf - 1)) - 1 + ((p >> sf) & 1)) >> sf;
    else if (sf >= -15)
        r = p << -sf;
    else
        r = p != 0 ? 65535 : 0;
    return static_cast<uint16_t>(r > 65535 ? 65535 : r);
}

#if QX_LEVEL == 4
// Eight samples at q scaled down by 2^sf, sf 17 to 32: the 32-bit products
// widened to 64-bit lanes for the rounding sum (results stay below 2^15).
inline void mulScaleDownLong8(uint8_t* q, uint32_t v, int32_t sf) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m256i p = _mm256_mullo_epi32(_mm256_cvtepu16_epi32(x), _mm256_set1_epi32(static_cast<int>(v)));
    const __m128i cnt = shiftCount(static_cast<uint32_t>(sf));
    const __m256i half1 = _mm256_set1_epi64x(static_cast<long long>((uint64_t(1) << (sf - 1)) - 1));
    const __m256i one = _mm256_set1_epi64x(1);
    const __m256i pick = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    __m128i halves[2];
    for (int h = 0; h < 2; ++h) {
        const __m256i w = _mm256_cvtepu32_epi64(h ? _mm256_extracti128_si256(p, 1) : _mm256_castsi256_si128(p));
        const __m256i odd = _mm256_and_si256(_mm256_srl_epi64(w, cnt), one);
        const __m256i r = _mm256_srl_epi64(_mm256_add_epi64(_mm256_add_epi64(w, half1), odd), cnt);
        halves[h] = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(r, pick));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_packus_epi32(halves[0], halves[1]));
}
#endif

// One row (or piece of a row) of w samples, fewer than 2^30, scaled down by
// 2^sf, sf 17 to 32. Level 4 takes vector steps of 8 samples; on rows of
// 212 samples or more it first aligns the row to 16 bytes (or, at an odd
// address, stays scalar).
inline void mulPieceLong(uint8_t* row, uint32_t w, uint16_t value, int32_t sf) {
    uint32_t i = 0;
#if QX_LEVEL == 4
    const uintptr_t a = reinterpret_cast<uintptr_t>(row);
    bool vector = w >= 8;
    if (w >= 212 && a % 16 != 0) {
        if (a % 2 != 0) {
            vector = false;
        } else {
            for (const uint32_t h = static_cast<uint32_t>((16 - a % 16) / 2); i < h; ++i) {
                uint16_t s;
                memcpy(&s, row + 2 * i, 2);
                s = mulSample16(s, value, sf);
                memcpy(row + 2 * i, &s, 2);
            }
        }
    }
    if (vector)
        for (; w - i >= 8; i += 8) mulScaleDownLong8(row + 2 * i, value, sf);
#endif
    for (; i < w; ++i) {
        uint16_t s;
        memcpy(&s, row + 2 * i, 2);
        s = mulSample16(s, value, sf);
        memcpy(row + 2 * i, &s, 2);
    }
}

// One row of w samples (rows of 2^31 bytes or more in pieces).
inline void mulRowLong(uint8_t* row, uint32_t w, uint16_t value, int32_t sf) {
    inLongPieces<kRowPiece, kRowUnit>(2 * uint64_t(w), [&](uintptr_t at, int32_t bytes) {
        mulPieceLong(addBytes(row, at), static_cast<uint32_t>(bytes) / 2, value, sf);
    });
}

}  // namespace

ResultCode QXIP_CALL zebiMulC_16u_C1IRSfs(uint16_t value, uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                          int32_t scaleFactor) {
    const int32_t sf = scaleFactor;
    // The fill tests the pointer and the size with the same codes.
    if (value == 0 || sf > 32) return fill16uC1(0, pSrcDst, srcDstStep, roiSize);
    if (!pSrcDst) return resultNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return resultBadSize;
    if (sf == 0 && value == 1) return resultOk;
    uint8_t* row = reinterpret_cast<uint8_t*>(pSrcDst);
    const size_t bytes = 2 * static_cast<size_t>(static_cast<uint32_t>(roiSize.width));
    if (sf <= 16) {
        for (int32_t y = 0; y < roiSize.height; ++y)
            walkRow16<Mul16>(sf, rowAt(row, srcDstStep, y), Const16{value}, bytes);
        return resultOk;
    }
    // 17 to 32: the rounding sum exceeds 32 bits.
    for (int32_t y = 0; y < roiSize.height; ++y)
        mulRowLong(rowAt(row, srcDstStep, y), static_cast<uint32_t>(roiSize.width), value, sf);
    return resultOk;
}

namespace {

template <int CH>
ResultCode mulC16uMulti(const uint16_t* pValue, uint16_t* p, int32_t step, RegionSize roi, int32_t sf) {
    if (!p || !pValue) return resultNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    if (allEqual<CH>(pValue)) {
        const RegionSize wide = {static_cast<int32_t>(static_cast<uint32_t>(CH) * static_cast<uint32_t>(roi.width)),
                                 roi.height};
        return QX_NS::zebiMulC_16u_C1IRSfs(pValue[0], p, step, wide, sf);
    }
    if (sf > 32) {
        const uint16_t zero[4] = {0, 0, 0, 0};
        return CH == 3 ? fill16uC3(zero, p, step, roi) : fill16uC4(zero, p, step, roi);
    }
    // The constants are read once, before any sample is written.
    uint64_t c[CH];
    for (int k = 0; k < CH; ++k) c[k] = pValue[k];
    eachSample16<CH>(p, step, roi.width, roi.height, [&](uint16_t s, int k) { return mulSample16(s, c[k], sf); });
    return resultOk;
}

}  // namespace

ResultCode QXIP_CALL zebiMulC_16u_C3IRSfs(const uint16_t* pValue, uint16_t* pSrcDst, int32_t srcDstStep,
                                          RegionSize roiSize, int32_t scaleFactor) {
    return mulC16uMulti<3>(pValue, pSrcDst, srcDstStep, roiSize, scaleFactor);
}
ResultCode QXIP_CALL zebiMulC_16u_C4IRSfs(const uint16_t* pValue, uint16_t* pSrcDst, int32_t srcDstStep,
                                          RegionSize roiSize, int32_t scaleFactor) {
    return mulC16uMulti<4>(pValue, pSrcDst, srcDstStep, roiSize, scaleFactor);
}

QX_LEVEL_END
