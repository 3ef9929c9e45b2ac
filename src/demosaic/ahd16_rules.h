// The AHD per-pixel rules of ahd_rules.h bound to 16-bit samples, and the
// unaligned 16-bit access of the 16-bit kernels.
#ifndef QX_DEMOSAIC_AHD16_RULES_H
#define QX_DEMOSAIC_AHD16_RULES_H

#include <stdint.h>
#include <string.h>

#include "demosaic/ahd_rules.h"
#include "level.h"

QX_LEVEL_BEGIN
namespace ahd16k {

using ahd::chromaDistance;
using ahd::Distance;
using ahd::greenAlong;
using ahd::homogeneity;
using ahd::lumaDistance;
using ahd::toYuv;
using ahd::Yuv;

inline int32_t colourFromPair(int32_t g, int32_t sa, int32_t ga, int32_t sb, int32_t gb) {
    return ahd::colourFromPair<uint16_t>(g, sa, ga, sb, gb);
}
inline int32_t colourFromDiagonals(int32_t g, int32_t diffSum) {
    return ahd::colourFromDiagonals<uint16_t>(g, diffSum);
}

// Unaligned 16-bit access: rows of the caller's images may start at any byte.
inline int32_t load16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
inline void store16(uint8_t* p, int32_t v) {
    const uint16_t s = static_cast<uint16_t>(v);
    memcpy(p, &s, 2);
}

}  // namespace ahd16k
QX_LEVEL_END

#endif
