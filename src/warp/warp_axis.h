// The routines behind the extra plan and init-buffer sizes of axis-aligned
// linear and cubic warps, one copy per processor level, for the library's
// own tests. Level code calls the routines of its own namespace directly.
#ifndef QX_WARP_WARP_AXIS_H
#define QX_WARP_WARP_AXIS_H

#include <stdint.h>

#include "warp_plan.h"

namespace qx {

struct WarpAxisCores {
    // 1 when the forward matrix scales along the axes by enough for the kind.
    int32_t (*isAxisAlignedScale)(int32_t sampleType, const double* f, int32_t interpolation);
    // The destination rectangle (first column, first row, last column, last
    // row) that the scaled source reaches less its interpolation margins;
    // 0 with out untouched when it is empty.
    int32_t (*warpAxisCoverRect)(RegionSize src, RegionRect dst, const double* f, int32_t interpolation,
                                 int32_t borderMode, int32_t* out);
    // The cover of the constant border from the grown source rectangle.
    int32_t (*warpAxisCoverRectConst)(const double* outer, const int32_t* dst, const double* f, int32_t* out);
    // The cover of the other border modes from the source pixel centres.
    int32_t (*warpAxisCoverRectInner)(RegionSize src, const int32_t* dst, const double* f, int32_t* out);
    // The extra plan size and the init-buffer size of a cover rectangle.
    void (*warpAxisBufferSizes)(const int32_t* cover, int32_t interpolation, int32_t sampleType, int64_t* extra,
                                int64_t* init);
    // The whole path: adds the extra size to *plan and sets *init, or leaves
    // both alone where the path ends early.
    void (*axisAlignedSizes)(const double* f, RegionSize src, RegionSize dst, int32_t interpolation,
                             int32_t sampleType, int32_t borderMode, const double* outer, int64_t* plan,
                             int64_t* init);
};

namespace sse2 { extern const WarpAxisCores warpAxisCores; }
namespace ssse3 { extern const WarpAxisCores warpAxisCores; }
namespace sse42 { extern const WarpAxisCores warpAxisCores; }
namespace avx { extern const WarpAxisCores warpAxisCores; }
namespace avx2 { extern const WarpAxisCores warpAxisCores; }

}  // namespace qx

#endif
