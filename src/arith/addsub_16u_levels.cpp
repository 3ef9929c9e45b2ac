// Add and subtract a constant with a power-of-two scale factor, 16-bit
// samples, in place. One channel runs a vector row kernel per row (or a
// fill, for scale factors that make every result the same); three and four
// channels go to the one-channel path when their constants are equal and
// otherwise run scalar loops over the pixels.
#include <stddef.h>

#include "arith_rows.h"
#include "copy/region_services.h"

QX_LEVEL_BEGIN

using namespace arith;

namespace {

// The exact sum (or the difference clamped at 0) scaled by 2^-sf with
// rounding to nearest, ties to even, and saturated to 0..65535.
template <bool subtract>
inline uint16_t addSubSample16(uint32_t x, uint32_t c, int32_t sf) {
    const uint32_t v = subtract ? (x > c ? x - c : 0) : x + c;
    uint32_t r;
    if (sf == 0)
        r = v;
    else if (sf > 0)
        r = (v + (1u << (sf - 1)) - 1 + ((v >> sf) & 1)) >> sf;
    else if (sf >= -15)
        return static_cast<uint16_t>((static_cast<uint64_t>(v) << -sf) > 65535 ? 65535 : v << -sf);
    else
        r = v != 0 ? 65535 : 0;
    return static_cast<uint16_t>(r > 65535 ? 65535 : r);
}

template <bool subtract>
struct Sum16 {
    template <Class16 K>
    using Op = AddSub16<subtract, K>;
};

template <bool subtract>
void rows16(uint16_t c, uint16_t* p, int32_t step, RegionSize roi, int32_t sf) {
    uint8_t* row = reinterpret_cast<uint8_t*>(p);
    const size_t bytes = 2 * static_cast<size_t>(static_cast<uint32_t>(roi.width));
    for (int32_t y = 0; y < roi.height; ++y) walkRow16<Sum16<subtract>::template Op>(sf, rowAt(row, step, y), Const16{c}, bytes);
}

template <bool subtract, int CH>
ResultCode addSubC16uMulti(const uint16_t* pValue, uint16_t* p, int32_t step, RegionSize roi, int32_t sf);

}  // namespace

ResultCode QXIP_CALL zebiAddC_16u_C1IRSfs(uint16_t value, uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                          int32_t scaleFactor) {
    // The fills test the pointer and the size with the same codes.
    if (scaleFactor > 17) return fill16uC1(0, pSrcDst, srcDstStep, roiSize);
    if (scaleFactor < -15 && value != 0) return fill16uC1(65535, pSrcDst, srcDstStep, roiSize);
    if (!pSrcDst) return resultNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return resultBadSize;
    if (scaleFactor == 0 && value == 0) return resultOk;
    rows16<false>(value, pSrcDst, srcDstStep, roiSize, scaleFactor);
    return resultOk;
}

ResultCode QXIP_CALL zebiSubC_16u_C1IRSfs(uint16_t value, uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                          int32_t scaleFactor) {
    if (scaleFactor > 16) return fill16uC1(0, pSrcDst, srcDstStep, roiSize);
    if (!pSrcDst) return resultNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return resultBadSize;
    if (scaleFactor == 0 && value == 0) return resultOk;
    rows16<true>(value, pSrcDst, srcDstStep, roiSize, scaleFactor);
    return resultOk;
}

namespace {

template <bool subtract, int CH>
ResultCode addSubC16uMulti(const uint16_t* pValue, uint16_t* p, int32_t step, RegionSize roi, int32_t sf) {
    if (!p || !pValue) return resultNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    if (allEqual<CH>(pValue)) {
        const RegionSize wide = {static_cast<int32_t>(static_cast<uint32_t>(CH) * static_cast<uint32_t>(roi.width)),
                                 roi.height};
        return subtract ? QX_NS::zebiSubC_16u_C1IRSfs(pValue[0], p, step, wide, sf)
                        : QX_NS::zebiAddC_16u_C1IRSfs(pValue[0], p, step, wide, sf);
    }
    if (sf > (subtract ? 16 : 17)) {
        const uint16_t zero[4] = {0, 0, 0, 0};
        return CH == 3 ? fill16uC3(zero, p, step, roi) : fill16uC4(zero, p, step, roi);
    }
    // The constants are read once, before any sample is written.
    uint32_t c[CH];
    for (int k = 0; k < CH; ++k) c[k] = pValue[k];
    eachSample16<CH>(p, step, roi.width, roi.height,
                     [&](uint16_t s, int k) { return addSubSample16<subtract>(s, c[k], sf); });
    return resultOk;
}

}  // namespace

ResultCode QXIP_CALL zebiAddC_16u_C3IRSfs(const uint16_t* pValue, uint16_t* pSrcDst, int32_t srcDstStep,
                                          RegionSize roiSize, int32_t scaleFactor) {
    return addSubC16uMulti<false, 3>(pValue, pSrcDst, srcDstStep, roiSize, scaleFactor);
}
ResultCode QXIP_CALL zebiAddC_16u_C4IRSfs(const uint16_t* pValue, uint16_t* pSrcDst, int32_t srcDstStep,
                                          RegionSize roiSize, int32_t scaleFactor) {
    return addSubC16uMulti<false, 4>(pValue, pSrcDst, srcDstStep, roiSize, scaleFactor);
}
ResultCode QXIP_CALL zebiSubC_16u_C3IRSfs(const uint16_t* pValue, uint16_t* pSrcDst, int32_t srcDstStep,
                                          RegionSize roiSize, int32_t scaleFactor) {
    return addSubC16uMulti<true, 3>(pValue, pSrcDst, srcDstStep, roiSize, scaleFactor);
}
ResultCode QXIP_CALL zebiSubC_16u_C4IRSfs(const uint16_t* pValue, uint16_t* pSrcDst, int32_t srcDstStep,
                                          RegionSize roiSize, int32_t scaleFactor) {
    return addSubC16uMulti<true, 4>(pValue, pSrcDst, srcDstStep, roiSize, scaleFactor);
}

QX_LEVEL_END
