// Bitwise AND of 16-bit images with a constant, and the bitwise-logic kernel
// set of levels 0 to 3 (AND, OR and XOR of 8u, 16u and 32s samples with a
// constant in C1, C3, C4 and AC4 layouts, and of two images byte-wise and in
// AC4). Rows go first to last, each in 16-byte units after a head that
// aligns the destination; AC4 forms store every fourth sample back with the
// value it had. Level 4 has no logic set: its AND kernel works in 32-byte
// units and joins rows that lie back to back.
#include <stddef.h>

#include <type_traits>

#include "arith_kernel_sets.h"
#include "qxImageProcessing.h"
#include "arith_rows.h"

QX_LEVEL_BEGIN

using namespace arith;

namespace {

struct AndOp {
    template <class X>
    typename X::V apply(typename X::V a, typename X::V b) const { return X::and_(a, b); }
};
struct OrOp {
    template <class X>
    typename X::V apply(typename X::V a, typename X::V b) const { return X::or_(a, b); }
};
struct XorOp {
    template <class X>
    typename X::V apply(typename X::V a, typename X::V b) const { return X::xor_(a, b); }
};

// The fourth sample of every 4-channel pixel of 16-bit and 32-bit samples
// (the 8-bit table is kAlphaBytes), as 48-byte windows.
alignas(16) const uint8_t kKeep16[48] = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF,
                                         0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF,
                                         0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
alignas(16) const uint8_t kKeep32[48] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};

inline const uint8_t* keepTable(int sampleBytes) {
    return sampleBytes == 1 ? kAlphaBytes : sampleBytes == 2 ? kKeep16 : kKeep32;
}

// Rows of at least 79 bytes: head to a 16-byte boundary, 64-byte blocks.
const RowPlan kLogicPlan = {79, 64, 64, false, true};

// The constant of one pixel (SB x CH bytes) applied to every row.
template <class Op, int SB, int CH, bool AC4>
void constRows(const uint8_t* pixel, const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, int32_t width,
               int32_t height) {
    const size_t px = SB * CH;
    alignas(16) uint8_t pat[96];
    for (size_t i = 0; i < sizeof pat; ++i) pat[i] = pixel[i % px];
    const typename std::conditional<CH == 3, Pattern48, Pattern16>::type c = {pat};
    const size_t n = static_cast<size_t>(static_cast<uint32_t>(width)) * px;
    const uint8_t* s = static_cast<const uint8_t*>(pSrc);
    uint8_t* d = static_cast<uint8_t*>(pDst);
    for (int32_t y = height; y > 0; --y) {
        walkRow<AC4>(Op{}, s, c, d, n, kLogicPlan, 1, keepTable(SB));
        s = rowAt(s, srcStep, 1);
        d = rowAt(d, dstStep, 1);
    }
}

template <class Op, int SB>
void logicC1(uint32_t value, const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, int32_t width,
             int32_t height) {
    uint8_t pixel[4];
    memcpy(pixel, &value, 4);  // little-endian: the low SB bytes
    constRows<Op, SB, 1, false>(pixel, pSrc, srcStep, pDst, dstStep, width, height);
}

template <class Op, int SB, int CH, bool AC4>
void logicCn(const void* pValues, const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, int32_t width,
             int32_t height) {
    uint8_t pixel[4 * SB] = {};
    memcpy(pixel, pValues, static_cast<size_t>(SB * (AC4 ? 3 : CH)));
    constRows<Op, SB, CH, AC4>(pixel, pSrc, srcStep, pDst, dstStep, width, height);
}

template <class Op, int SB, bool AC4>
void logicTwo(const void* pSrc1, int32_t src1Step, const void* pSrc2, int32_t src2Step, void* pDst, int32_t dstStep,
              int32_t width, int32_t height) {
    const size_t n = static_cast<size_t>(static_cast<uint32_t>(width)) * (AC4 ? 4 * SB : 1);
    const uint8_t* a = static_cast<const uint8_t*>(pSrc1);
    const uint8_t* b = static_cast<const uint8_t*>(pSrc2);
    uint8_t* d = static_cast<uint8_t*>(pDst);
    for (int32_t y = height; y > 0; --y) {
        walkRow<AC4>(Op{}, a, RowBytes{b}, d, n, kLogicPlan, 1, keepTable(SB));
        a = rowAt(a, src1Step, 1);
        b = rowAt(b, src2Step, 1);
        d = rowAt(d, dstStep, 1);
    }
}

#if QX_LEVEL <= 3

const arithkernels::LogicKernels kLogicKernels = {
    {{logicC1<AndOp, 1>, logicC1<AndOp, 2>, logicC1<AndOp, 4>},
     {logicC1<OrOp, 1>, logicC1<OrOp, 2>, logicC1<OrOp, 4>},
     {logicC1<XorOp, 1>, logicC1<XorOp, 2>, logicC1<XorOp, 4>}},
    {{logicCn<AndOp, 1, 3, false>, logicCn<AndOp, 2, 3, false>, logicCn<AndOp, 4, 3, false>},
     {logicCn<OrOp, 1, 3, false>, logicCn<OrOp, 2, 3, false>, logicCn<OrOp, 4, 3, false>},
     {logicCn<XorOp, 1, 3, false>, logicCn<XorOp, 2, 3, false>, logicCn<XorOp, 4, 3, false>}},
    {{logicCn<AndOp, 1, 4, false>, logicCn<AndOp, 2, 4, false>, logicCn<AndOp, 4, 4, false>},
     {logicCn<OrOp, 1, 4, false>, logicCn<OrOp, 2, 4, false>, logicCn<OrOp, 4, 4, false>},
     {logicCn<XorOp, 1, 4, false>, logicCn<XorOp, 2, 4, false>, logicCn<XorOp, 4, 4, false>}},
    {{logicCn<AndOp, 1, 4, true>, logicCn<AndOp, 2, 4, true>, logicCn<AndOp, 4, 4, true>},
     {logicCn<OrOp, 1, 4, true>, logicCn<OrOp, 2, 4, true>, logicCn<OrOp, 4, 4, true>},
     {logicCn<XorOp, 1, 4, true>, logicCn<XorOp, 2, 4, true>, logicCn<XorOp, 4, 4, true>}},
    {logicTwo<AndOp, 1, false>, logicTwo<OrOp, 1, false>, logicTwo<XorOp, 1, false>},
    {{logicTwo<AndOp, 1, true>, logicTwo<AndOp, 2, true>, logicTwo<AndOp, 4, true>},
     {logicTwo<OrOp, 1, true>, logicTwo<OrOp, 2, true>, logicTwo<OrOp, 4, true>},
     {logicTwo<XorOp, 1, true>, logicTwo<XorOp, 2, true>, logicTwo<XorOp, 4, true>}},
};

#else

// Level 4: 32-byte units after a head that brings the destination to a
// 32-byte boundary; rows back to back in both images (steps of exactly the
// row, width and height such that width | height <= 32768) are one row.
void andC16uC1KernelAvx2(uint32_t value, const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep,
                         int32_t width, int32_t height) {
    uint8_t pixel[2];
    memcpy(pixel, &value, 2);
    alignas(16) uint8_t pat[48];
    for (size_t i = 0; i < sizeof pat; ++i) pat[i] = pixel[i % 2];
    const Pattern16 c = {pat};
    const RowPlan plan = {0, 32, 32, true, false};
    // Twice the width in 64 bits: widths from 2^30 pass the int range.
    if (srcStep == 2 * int64_t(width) && dstStep == srcStep &&
        (static_cast<uint32_t>(width) | static_cast<uint32_t>(height)) <= 32768) {
        width *= height;
        height = 1;
    }
    const uint8_t* s = reinterpret_cast<const uint8_t*>(pSrc);
    uint8_t* d = reinterpret_cast<uint8_t*>(pDst);
    const size_t n = 2 * static_cast<size_t>(static_cast<uint32_t>(width));
    for (int32_t y = height; y > 0; --y) {
        walkRow<false>(AndOp{}, s, c, d, n, plan, 1);
        s = rowAt(s, srcStep, 1);
        d = rowAt(d, dstStep, 1);
    }
}

#endif

}  // namespace

#if QX_LEVEL <= 3
const arithkernels::LogicKernels* logicKernels() { return &kLogicKernels; }
#else
const arithkernels::LogicKernels* logicKernels() { return nullptr; }
#endif

ResultCode QXIP_CALL zebiAndC_16u_C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t value, uint16_t* pDst,
                                      int32_t dstStep, RegionSize roiSize) {
    if (!pSrc || !pDst) return resultNullPointer;
    if (srcStep <= 0 || dstStep <= 0) return resultBadStep;
    if (roiSize.width <= 0 || roiSize.height <= 0) return resultBadSize;
#if QX_LEVEL <= 3
    kLogicKernels.c1[arithkernels::logicAnd][arithkernels::logic16u](value, pSrc, srcStep, pDst, dstStep,
                                                                      roiSize.width, roiSize.height);
#else
    andC16uC1KernelAvx2(value, pSrc, srcStep, pDst, dstStep, roiSize.width, roiSize.height);
#endif
    return resultOk;
}

ResultCode QXIP_CALL zebiAndC_16u_C1IR(uint16_t value, uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize) {
    return QX_NS::zebiAndC_16u_C1R(pSrcDst, srcDstStep, value, pSrcDst, srcDstStep, roiSize);
}

QX_LEVEL_END
