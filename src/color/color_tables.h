// Constant tables of the color conversions, shared by every processor level.
#ifndef QX_COLOR_TABLES_H
#define QX_COLOR_TABLES_H

#include <stdint.h>

namespace qx {

// BT.709 forward transfer curve for 8-bit and 16-bit samples, and its
// inverse for 8-bit samples.
extern const uint8_t gammaFwdTable8u[256];
extern const uint8_t gammaInvTable8u[256];
extern const uint16_t gammaFwdTable16u[65536];

}  // namespace qx

#endif
