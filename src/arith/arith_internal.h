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

QX_LEVEL_END

namespace qx {
namespace sse2 {
// The level-0 fill of channels 0 to 2 of four-channel pixels, which levels 3
// and 4 call as well.
ResultCode QXIP_CALL fill8uAC4(const uint8_t value[3], uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
}  // namespace sse2
}  // namespace qx

#endif
