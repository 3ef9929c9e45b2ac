// Add and subtract with a power-of-two scale factor, 8-bit samples: a
// constant on one, three, four and AC4 channels, and a second image on one
// channel, in place. Each entry tests its arguments, then chooses from the
// scale factor (and, for one channel, the constant) between leaving the image
// as it is, a fill of the whole region, and one row kernel per row.
#include <stddef.h>

#include "arith_internal.h"
#include "arith_rows.h"
#include "copy/region_services.h"
#include "platform.h"

// Adds or subtracts 8-bit samples in place and scales by 2^-scaleFactor. An exported function
// validates its arguments, then picks a kernel object and a RowPlan, and eachRow or walkRow
// applies them row by row. One-channel constants travel as a ConstByte and a second image as
// RowBytes, while multi-channel constants are first repeated into a stack pattern so that the same
// kernels can run over interleaved bytes. Scale factors beyond the useful range collapse to 0 or
// 255, which is why the branches test the limits before building a scaling kernel. The plans are
// constant tables, and no state is kept between calls.
QX_LEVEL_BEGIN

using namespace arith;

namespace {

// Row plans: saturating and scale-up forms in 32-byte blocks from 47 bytes,
// scale-down and halving forms in 16-byte blocks from 31, the forms that set
// 0 or 255 in 64-byte blocks from 79. The halving addition aligns its
// destination to 32 bytes at level 4.
const RowPlan kSatPlan = {47, 32, 64, false, false};
const RowPlan kScalePlan = {31, 16, 32, false, false};
// Same numbers as kScalePlan; the fourth field alone differs, for the destination alignment of the
// halving addition.
const RowPlan kHalfPlan = {31, 16, 32, true, false};
const RowPlan kMaxPlan = {79, 64, 64, false, false};

// One-channel constant form: a pixel is one byte, so roi.width serves directly as the row length
// in bytes. The false template argument is the one scaledRows turns on for AC4.
template <class Op>
void constRows(const Op& op, uint8_t k, uint8_t* p, int32_t step, RegionSize roi, const RowPlan& plan) {
    eachRow<false>(op, ConstByte{k}, p, step, roi.width, roi.height, plan);
}

// Row walk over a second image: source and destination rows advance by their
// own steps.
template <class Op>
void imageRows(const Op& op, const uint8_t* s, int32_t srcStep, uint8_t* d, int32_t dstStep, RegionSize roi,
               const RowPlan& plan) {
    // The pointers are local copies that move on after each row, so a row is reached by adding a
    // step to the previous one rather than by multiplying. The destination row is passed both as
    // an operand and as the output.
    for (int32_t y = roi.height; y > 0; --y) {
        walkRow<false>(op, d, RowBytes{s}, d, static_cast<size_t>(static_cast<uint32_t>(roi.width)), plan);
        s = rowAt(s, srcStep, 1);
        d = rowAt(d, dstStep, 1);
    }
}

}  // namespace

// Row step for scale factors of -8 and below when the constant is 0: the sample itself is scaled
// by at least 256, so 0 stays 0 and 1 already saturates to 255. The length test comes first
// because a negative length cast to size_t would become a huge count.
void nonzeroToMax8uRow(uint8_t* row, int32_t length) {
    if (length <= 0) return;
    walkRow<false>(NonzeroToMax8{}, row, ConstByte{0}, row, static_cast<size_t>(length), kMaxPlan);
}

// ---- one channel, constant ------------------------------------------------------------

ResultCode QXIP_CALL zebiAddC_8u_C1IRSfs(uint8_t value, uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                         int32_t scaleFactor) {
    if (!pSrcDst) return resultNullPointer;
    // The pointer is tested before the size, so a null pointer with an empty region reports the
    // null pointer.
    if (roiSize.height <= 0 || roiSize.width <= 0) return resultBadSize;
    const int32_t sf = scaleFactor;
    if (sf == 0) {
        // Adding 0 without scaling changes nothing, so the image is not touched. This comes after
        // the argument tests, so bad arguments are still reported.
        if (value == 0) return resultOk;
        constRows(AddSat8{}, value, pSrcDst, srcDstStep, roiSize, kSatPlan);
    } else if (sf > 0) {
        // The largest sum is 255 + 255 = 510, and 510 / 1024 is below one half, so from 10 up the
        // result is 0 everywhere. At 9, 510 / 512 still rounds to 1, so that factor needs the
        // kernel.
        if (sf >= 10) return set8uC1Entry(0, pSrcDst, srcDstStep, roiSize);
        // Halving has its own kernel and plan. Its largest result is 510 / 2 = 255, which fits a
        // byte.
        if (sf == 1)
            constRows(AddHalf8{}, value, pSrcDst, srcDstStep, roiSize, kHalfPlan);
        else
            constRows(AddScaleDown8{static_cast<uint32_t>(sf)}, value, pSrcDst, srcDstStep, roiSize, kScalePlan);
    } else if (sf >= -7) {
        // The kernel takes the shift as a positive count: -3 becomes 3, a multiplication by 8. At
        // the limit of 7, a sum of 1 gives 128 and a sum of 2 gives 256, which saturates.
        constRows(AddScaleUp8{static_cast<uint32_t>(-sf)}, value, pSrcDst, srcDstStep, roiSize, kSatPlan);
    } else {
        // From -8 down the multiplier is at least 256. With a nonzero constant the sum is at least
        // 1 for any sample, so the whole region becomes 255; with 0 the result depends on the
        // sample and the rows must be read.
        if (value != 0) return set8uC1Entry(255, pSrcDst, srcDstStep, roiSize);
        uint8_t* row = pSrcDst;
        for (int32_t y = 0; y < roiSize.height; ++y) nonzeroToMax8uRow(rowAt(row, srcDstStep, y), roiSize.width);
    }
    return resultOk;
}

ResultCode QXIP_CALL zebiSubC_8u_C1IRSfs(uint8_t value, uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize,
                                         int32_t scaleFactor) {
    if (!pSrcDst) return resultNullPointer;
    if (roiSize.height <= 0 || roiSize.width <= 0) return resultBadSize;
    const int32_t sf = scaleFactor;
    if (sf == 0) {
        if (value == 0) return resultOk;
        constRows(SubSat8{}, value, pSrcDst, srcDstStep, roiSize, kSatPlan);
    } else if (sf > 0) {
        // A clamped difference is at most 255, one bit less than a sum, so the zero fill starts
        // one factor earlier than in the addition: 255 / 512 rounds to 0, while 255 / 256 at
        // factor 8 can still give 1.
        if (sf >= 9) return set8uC1Entry(0, pSrcDst, srcDstStep, roiSize);
        constRows(SubScaleDown8{static_cast<uint32_t>(sf)}, value, pSrcDst, srcDstStep, roiSize, kScalePlan);
    } else if (sf >= -7) {
        constRows(SubScaleUp8{static_cast<uint32_t>(-sf)}, value, pSrcDst, srcDstStep, roiSize, kSatPlan);
    } else if (value == 0) {
        // With constant 0 the difference is the sample itself, so this case shares the row
        // function of the addition.
        uint8_t* row = pSrcDst;
        for (int32_t y = 0; y < roiSize.height; ++y) nonzeroToMax8uRow(rowAt(row, srcDstStep, y), roiSize.width);
    } else {
        // A nonzero constant does not permit a fill here, as it does in the addition. With
        // constant 10, sample 10 gives 0, while sample 11 gives 1 * 256 and saturates to 255.
        constRows(SubGreaterToMax8{}, value, pSrcDst, srcDstStep, roiSize, kMaxPlan);
    }
    return resultOk;
}

// ---- one channel, second image -------------------------------------------------------

ResultCode QXIP_CALL zebiAdd_8u_C1IRSfs(const uint8_t* pSrc, int32_t srcStep, uint8_t* pSrcDst, int32_t srcDstStep,
                                        RegionSize roiSize, int32_t scaleFactor) {
    // Both pointers are required even for scale factors whose result is a zero fill that does not
    // read the source.
    if (!pSrc || !pSrcDst) return resultNullPointer;
    if (roiSize.height <= 0 || roiSize.width <= 0) return resultBadSize;
    const int32_t sf = scaleFactor;
    if (sf >= 10) return set8uC1Entry(0, pSrcDst, srcDstStep, roiSize);
    // There is no early return for factor 0, since the second operand varies by sample. The plan
    // is chosen per call: scaling up uses kScalePlan here but kSatPlan in the constant form.
    if (sf == 0)
        imageRows(AddSat8{}, pSrc, srcStep, pSrcDst, srcDstStep, roiSize, kSatPlan);
    else if (sf == 1)
        imageRows(AddHalf8{}, pSrc, srcStep, pSrcDst, srcDstStep, roiSize, kHalfPlan);
    else if (sf > 0)
        imageRows(AddScaleDown8{static_cast<uint32_t>(sf)}, pSrc, srcStep, pSrcDst, srcDstStep, roiSize,
                  kScalePlan);
    else if (sf >= -7)
        imageRows(AddScaleUp8{static_cast<uint32_t>(-sf)}, pSrc, srcStep, pSrcDst, srcDstStep, roiSize, kScalePlan);
    else
        imageRows(AddNonzeroToMax8{}, pSrc, srcStep, pSrcDst, srcDstStep, roiSize, kMaxPlan);
    return resultOk;
}

ResultCode QXIP_CALL zebiSub_8u_C1IRSfs(const uint8_t* pSrc, int32_t srcStep, uint8_t* pSrcDst, int32_t srcDstStep,
                                        RegionSize roiSize, int32_t scaleFactor) {
    if (!pSrc || !pSrcDst) return resultNullPointer;
    if (roiSize.height <= 0 || roiSize.width <= 0) return resultBadSize;
    const int32_t sf = scaleFactor;
    // The same limit as for a constant: the largest difference, 255, divided by 512 rounds to 0.
    if (sf >= 9) return set8uC1Entry(0, pSrcDst, srcDstStep, roiSize);
    if (sf == 0)
        imageRows(SubSat8{}, pSrc, srcStep, pSrcDst, srcDstStep, roiSize, kSatPlan);
    else if (sf > 0)
        imageRows(SubScaleDown8{static_cast<uint32_t>(sf)}, pSrc, srcStep, pSrcDst, srcDstStep, roiSize, kScalePlan);
    else if (sf >= -7)
        imageRows(SubScaleUp8{static_cast<uint32_t>(-sf)}, pSrc, srcStep, pSrcDst, srcDstStep, roiSize, kSatPlan);
    else
        imageRows(SubGreaterToMax8{}, pSrc, srcStep, pSrcDst, srcDstStep, roiSize, kSatPlan);
    return resultOk;
}

// ---- three channels ------------------------------------------------------------------
//
// The 111-byte pattern holds 37 copies of the three constants; a window at
// the row offset modulo 48 (16 whole pixels) is in phase with every unit.

namespace {

// Treats a three-channel row as 3 * width independent bytes and lets the repeated pattern supply
// the right constant for each. The size and pointer tests must precede patternOf, which is handed
// pValue.
template <bool subtract>
ResultCode addSubC8uC3(const uint8_t* pValue, uint8_t* p, int32_t step, RegionSize roi, int32_t sf) {
    if (!pValue || !p) return resultNullPointer;
    if (roi.height <= 0 || roi.width <= 0) return resultBadSize;
    // A window offset of at most 47 leaves at least 64 of the 111 bytes. The 48-byte block below
    // is a multiple of both 3 and 16, so stepping by a block keeps the channel phase.
    alignas(16) uint8_t pat[111];
    patternOf(pat, sizeof pat, pValue, 3);
    const Pattern48 c = {pat};
    // eachRow is given bytes, not pixels: a width of 5 gives 15.
    const int32_t n = static_cast<int32_t>(3u * static_cast<uint32_t>(roi.width));
    const RowPlan blocks = {63, 48, 32, false, false};
    // Limits match the one-channel functions: subtraction is all zero from 9, addition from 10.
    if (sf > (subtract ? 8 : 9)) {
        // The pattern is not needed on this path, so its first three bytes are reused as the zero
        // pixel for the fill.
        pat[0] = pat[1] = pat[2] = 0;
        return fill8uC3(pat, p, step, roi);
    }
    if (sf == 0) {
        if (subtract)
            eachRow<false>(SubSat8{}, c, p, step, n, roi.height, blocks);
        else
            eachRow<false>(AddSat8{}, c, p, step, n, roi.height, blocks);
    } else if (sf > 0) {
        const uint32_t f = static_cast<uint32_t>(sf);
        if (subtract)
            eachRow<false>(SubScaleDown8{f}, c, p, step, n, roi.height, blocks);
        else if (f == 1)
            eachRow<false>(AddHalf8{}, c, p, step, n, roi.height, blocks);
        else
            eachRow<false>(AddScaleDown8{f}, c, p, step, n, roi.height, blocks);
    } else if (sf >= -7) {
        const uint32_t s = static_cast<uint32_t>(-sf);
        if (subtract)
            eachRow<false>(SubScaleUp8{s}, c, p, step, n, roi.height, blocks);
        else
            eachRow<false>(AddScaleUp8{s}, c, p, step, n, roi.height, blocks);
    } else if (subtract) {
        eachRow<false>(SubGreaterToMax8{}, c, p, step, n, roi.height, blocks);
    } else {
        // No fill is possible from one test, because the constants may differ. With {0, 5, 0} the
        // middle channel becomes 255 everywhere, while the outer two become 255 just where their
        // sample is nonzero.
        eachRow<false>(AddNonzeroToMax8{}, c, p, step, n, roi.height, blocks);
    }
    return resultOk;
}

// ---- four channels and AC4 -------------------------------------------------------------
//
// The four-channel pattern repeats every 4 bytes, so a window at the row
// offset modulo 16 fits every unit. AC4 combines every fourth byte with a
// neutral constant and keeps the old byte there.

const RowPlan kC4SatPlan = {79, 64, 64, false, false};
const RowPlan kC4ScalePlan = {47, 32, 32, false, false};
const RowPlan kC4MaxPlan = {79, 64, 64, false, false};
// The AC4 plans use smaller blocks than their C4 counterparts, at most 32 bytes, which the 48-byte
// pattern in addSubC8uAC4 relies on.
const RowPlan kAC4ScalePlan = {31, 16, 32, false, false};
const RowPlan kAC4MaxPlan = {47, 32, 64, false, false};

// Shared scaling step for C4 and AC4. Callers must handle factor 0 and the all-zero factors first:
// 0 would fall into the scale-up branch with a shift of 0. The ac4 flag selects both the plans and
// the eachRow variant that keeps the fourth byte. Factor 1 goes through AddScaleDown8 here,
// without a separate halving kernel.
template <bool subtract, bool ac4>
void scaledRows(const Pattern16& c, uint8_t* p, int32_t step, int32_t n, int32_t height, int32_t sf) {
    const RowPlan& scale = ac4 ? kAC4ScalePlan : kC4ScalePlan;
    const RowPlan& top = ac4 ? kAC4MaxPlan : kC4MaxPlan;
    if (sf > 0) {
        const uint32_t f = static_cast<uint32_t>(sf);
        if (subtract)
            eachRow<ac4>(SubScaleDown8{f}, c, p, step, n, height, scale);
        else
            eachRow<ac4>(AddScaleDown8{f}, c, p, step, n, height, scale);
    } else if (sf >= -7) {
        const uint32_t s = static_cast<uint32_t>(-sf);
        if (subtract)
            eachRow<ac4>(SubScaleUp8{s}, c, p, step, n, height, scale);
        else
            eachRow<ac4>(AddScaleUp8{s}, c, p, step, n, height, scale);
    } else if (subtract) {
        eachRow<ac4>(SubGreaterToMax8{}, c, p, step, n, height, top);
    } else {
        eachRow<ac4>(AddNonzeroToMax8{}, c, p, step, n, height, top);
    }
}

// Handles factor 0 for both C4 and AC4. It writes all four bytes of a pixel, so an AC4 caller must
// supply 0 as the fourth constant.
template <bool subtract>
void satRows(const Pattern16& c, uint8_t* p, int32_t step, int32_t n, int32_t height) {
    if (subtract)
        eachRow<false>(SubSat8{}, c, p, step, n, height, kC4SatPlan);
    else
        eachRow<false>(AddSat8{}, c, p, step, n, height, kC4SatPlan);
}

template <bool subtract>
ResultCode addSubC8uC4(const uint8_t* pValue, uint8_t* p, int32_t step, RegionSize roi, int32_t sf) {
    if (!pValue || !p) return resultNullPointer;
    if (roi.height <= 0 || roi.width <= 0) return resultBadSize;
    // A window offset of at most 15 leaves at least 65 bytes, enough for the 64-byte blocks of the
    // C4 plans.
    alignas(16) uint8_t pat[80];
    patternOf(pat, sizeof pat, pValue, 4);
    const Pattern16 c = {pat};
    const int32_t n = static_cast<int32_t>(4u * static_cast<uint32_t>(roi.width));
    // Factor 0 has to leave here, before scaledRows, which has no unscaled branch.
    if (sf == 0) {
        satRows<subtract>(c, p, step, n, roi.height);
        return resultOk;
    }
    if (sf > (subtract ? 8 : 9)) {
        const uint8_t zero[4] = {0, 0, 0, 0};
        return set8uC4Entry(zero, p, step, roi);
    }
    scaledRows<subtract, false>(c, p, step, n, roi.height, sf);
    return resultOk;
}

// The scaled four-channel loops, which keep every fourth byte, are not
// aligned at all (alignment 1), here and in the two exports that inline
// them: their loop of one 16-byte unit (about 37 instructions) ran up to
// 1.27 times slower from the library's 64-byte loop boundary.
QX_UNALIGNED_LOOPS_BEGIN
template <bool subtract>
ResultCode addSubC8uAC4(const uint8_t* pValue, uint8_t* p, int32_t step, RegionSize roi, int32_t sf) {
    if (!pValue || !p) return resultNullPointer;
    if (roi.height <= 0 || roi.width <= 0) return resultBadSize;
    const int32_t n = static_cast<int32_t>(4u * static_cast<uint32_t>(roi.width));
    // Three constants are read from pValue; a fourth entry is not needed. The added 0 makes the
    // saturating result for the fourth byte equal to the old byte: 200 + 0 and 200 - 0 are both
    // 200.
    const uint8_t c3[4] = {pValue[0], pValue[1], pValue[2], 0};
    if (sf == 0) {
        // Alpha constant 0: the saturating four-channel kernel rewrites every
        // fourth byte with its own value.
        alignas(16) uint8_t pat[80];
        patternOf(pat, sizeof pat, c3, 4);
        satRows<subtract>(Pattern16{pat}, p, step, n, roi.height);
        return resultOk;
    }
    // Scaling would alter the fourth byte even with constant 0, for example 200 halved to 100, so
    // this path depends on eachRow<true> to keep it. The 255 therefore does not reach the image.
    const uint8_t c4[4] = {pValue[0], pValue[1], pValue[2], 255};
    // Smaller than the saturating pattern: an offset of at most 15 leaves 33 bytes, which covers
    // the 32-byte blocks of kAC4MaxPlan. A wider AC4 plan would need a longer pattern.
    alignas(16) uint8_t pat[48];
    patternOf(pat, sizeof pat, c4, 4);
    if (sf > (subtract ? 8 : 9)) {
        const uint8_t zero[3] = {0, 0, 0};
#if QX_LEVEL == 1 || QX_LEVEL == 2
        return fill8uAC4(zero, p, step, roi);
#else
        // Levels other than 1 and 2 borrow the fill from the sse2 namespace instead of calling one
        // by its unqualified name.
        return sse2::fill8uAC4(zero, p, step, roi);
#endif
    }
    scaledRows<subtract, true>(Pattern16{pat}, p, step, n, roi.height, sf);
    return resultOk;
}
QX_UNALIGNED_LOOPS_END

}  // namespace

// The multi-channel exports just fix the operation and channel layout; argument tests and result
// codes come from the helper.
ResultCode QXIP_CALL zebiAddC_8u_C3IRSfs(const uint8_t* pValue, uint8_t* pSrcDst, int32_t srcDstStep,
                                         RegionSize roiSize, int32_t scaleFactor) {
    return addSubC8uC3<false>(pValue, pSrcDst, srcDstStep, roiSize, scaleFactor);
}
ResultCode QXIP_CALL zebiSubC_8u_C3IRSfs(const uint8_t* pValue, uint8_t* pSrcDst, int32_t srcDstStep,
                                         RegionSize roiSize, int32_t scaleFactor) {
    return addSubC8uC3<true>(pValue, pSrcDst, srcDstStep, roiSize, scaleFactor);
}
// pValue must hold four constants here, the fourth being applied like the others.
ResultCode QXIP_CALL zebiAddC_8u_C4IRSfs(const uint8_t* pValue, uint8_t* pSrcDst, int32_t srcDstStep,
                                         RegionSize roiSize, int32_t scaleFactor) {
    return addSubC8uC4<false>(pValue, pSrcDst, srcDstStep, roiSize, scaleFactor);
}
ResultCode QXIP_CALL zebiSubC_8u_C4IRSfs(const uint8_t* pValue, uint8_t* pSrcDst, int32_t srcDstStep,
                                         RegionSize roiSize, int32_t scaleFactor) {
    return addSubC8uC4<true>(pValue, pSrcDst, srcDstStep, roiSize, scaleFactor);
}
QX_UNALIGNED_LOOPS_BEGIN
ResultCode QXIP_CALL zebiAddC_8u_AC4IRSfs(const uint8_t* pValue, uint8_t* pSrcDst, int32_t srcDstStep,
                                          RegionSize roiSize, int32_t scaleFactor) {
    return addSubC8uAC4<false>(pValue, pSrcDst, srcDstStep, roiSize, scaleFactor);
}
ResultCode QXIP_CALL zebiSubC_8u_AC4IRSfs(const uint8_t* pValue, uint8_t* pSrcDst, int32_t srcDstStep,
                                          RegionSize roiSize, int32_t scaleFactor) {
    return addSubC8uAC4<true>(pValue, pSrcDst, srcDstStep, roiSize, scaleFactor);
}
QX_UNALIGNED_LOOPS_END

QX_LEVEL_END
