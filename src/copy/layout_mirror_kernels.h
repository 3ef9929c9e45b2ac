// Members of each level's four-channel mirror kernel set that no export
// selects, reachable by level for the library's own tests. The kernels test
// nothing; counts are element or pixel counts, 0 does nothing.
//
//   copyReversed4/8/16 (src, dst, count, nonTemporal): element k of the
//     destination run is element count-1-k of the source run (4-, 8- and
//     16-byte elements; the runs do not overlap). A nonzero nonTemporal
//     writes the destination's aligned blocks with non-temporal stores and
//     ends with a store fence. Levels 0, 2 and 3 hold the 4-byte copy;
//     levels 0, 2, 3 and 4 the 8- and 16-byte copies; level 1 none (null).
//   reverseInPlace16 (p, count): the count 16-byte elements at p reversed.
//   copyAC4_8u / copyAC4_16u (src, dst, pixels): samples 0 to 2 of every
//     four-sample pixel copied forward; the destination's fourth sample is
//     neither read nor written.
#ifndef QX_COPY_LAYOUT_MIRROR_KERNELS_H
#define QX_COPY_LAYOUT_MIRROR_KERNELS_H

#include <stdint.h>

namespace qx {

struct MirrorC4ExtraKernels {
    void (*copyReversed4)(const void* src, void* dst, int32_t count, int32_t nonTemporal);
    void (*copyReversed8)(const void* src, void* dst, int32_t count, int32_t nonTemporal);
    void (*copyReversed16)(const void* src, void* dst, int32_t count, int32_t nonTemporal);
    void (*reverseInPlace16)(void* p, int32_t count);
    void (*copyAC4_8u)(const uint8_t* src, uint8_t* dst, int32_t pixels);
    void (*copyAC4_16u)(const uint16_t* src, uint16_t* dst, int32_t pixels);
};

#define QX_MIRROR_EXTRA_DECLS const MirrorC4ExtraKernels& mirrorC4ExtraKernels();
namespace sse2 { QX_MIRROR_EXTRA_DECLS }
namespace ssse3 { QX_MIRROR_EXTRA_DECLS }
namespace sse42 { QX_MIRROR_EXTRA_DECLS }
namespace avx { QX_MIRROR_EXTRA_DECLS }
namespace avx2 { QX_MIRROR_EXTRA_DECLS }
#undef QX_MIRROR_EXTRA_DECLS

}  // namespace qx

#endif
