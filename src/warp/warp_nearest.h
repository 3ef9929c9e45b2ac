// Internal routines of the nearest warp that the tests reach directly, one
// copy per processor level.
#ifndef QX_WARP_WARP_NEAREST_H
#define QX_WARP_WARP_NEAREST_H

#include <stdint.h>

#include "warp_plan.h"

namespace qx {

// The smooth-edge routines of one level, for the library's own tests.
struct WarpNearestCores {
    void (*warpSmoothEdgeBlend)(uintptr_t dstOrigin, int32_t dstStep, int32_t pixelFormat, int32_t outerX,
                                int32_t outerY, int32_t innerX, int32_t innerY, double outerWeight,
                                double innerWeight);
    void (*warpSmoothEdge)(uintptr_t dstOrigin, int32_t dstStep, int32_t pixelFormat, const CornerQuad* quad,
                           int32_t tileX0, int32_t tileY0, int32_t tileX1, int32_t tileY1, int32_t orientation,
                           const WarpPlan* plan);
};

#define QX_WARP_NEAREST_DECLARE_LEVEL(ns)                                                                          \
    namespace ns {                                                                                                 \
    /* Blends pixel (outerX, outerY) with pixel (innerX, innerY) by the two weights, every sample. */              \
    void warpSmoothEdgeBlend(uintptr_t dstOrigin, int32_t dstStep, int32_t pixelFormat, int32_t outerX,           \
                             int32_t outerY, int32_t innerX, int32_t innerY, double outerWeight,                  \
                             double innerWeight);                                                                  \
    /* Blends the background into the slanted edges of the plan's quadrangle inside a tile. */                     \
    void warpSmoothEdge(uintptr_t dstOrigin, int32_t dstStep, int32_t pixelFormat, const CornerQuad* quad,        \
                        int32_t tileX0, int32_t tileY0, int32_t tileX1, int32_t tileY1, int32_t orientation,      \
                        const WarpPlan* plan);                                                                     \
    extern const WarpNearestCores warpNearestCores;                                                                \
    }

QX_WARP_NEAREST_DECLARE_LEVEL(sse2)
QX_WARP_NEAREST_DECLARE_LEVEL(ssse3)
QX_WARP_NEAREST_DECLARE_LEVEL(sse42)
QX_WARP_NEAREST_DECLARE_LEVEL(avx)
QX_WARP_NEAREST_DECLARE_LEVEL(avx2)

#undef QX_WARP_NEAREST_DECLARE_LEVEL

}  // namespace qx

#endif
