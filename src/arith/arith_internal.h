// Routines of the pixel arithmetic that one family calls in another's
// translation unit. Each exists once per processor level in qx::<level>.
#ifndef QX_ARITH_INTERNAL_H
#define QX_ARITH_INTERNAL_H

#include <stdint.h>

#include "level.h"
#include "qxImageProcessing.h"

QX_LEVEL_BEGIN

// Sets every nonzero byte of a row of length bytes to 255; zero bytes stay 0.
// The add, subtract and one-channel multiply functions use it where a scale
// factor makes every nonzero result saturate.
void nonzeroToMax8uRow(uint8_t* row, int32_t length);

// Copy and fill of a 32-bit one-channel region (width in samples, steps in
// bytes, not tested): -8 for a null pointer, -6 for a width or height of 0 or
// less, else 0. Regions of 2 GiB or more are written whole.
ResultCode copy32sC1(const int32_t* pSrc, int32_t srcStep, int32_t* pDst, int32_t dstStep, int32_t width,
                     int32_t height);
ResultCode fill32sC1(int32_t value, int32_t* pDst, int32_t dstStep, int32_t width, int32_t height);

QX_LEVEL_END

namespace qx {
namespace sse2 {
// The level-0 fill of channels 0 to 2 of four-channel pixels, which levels 3
// and 4 call as well.
ResultCode QXIP_CALL fill8uAC4(const uint8_t value[3], uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
}  // namespace sse2
}  // namespace qx

#endif
