// Channel-copy kernels that exist once per processor level in qx::<level>
// beside the exports, reachable by the library's tests: the 16-bit forms of
// the four-to-three and three-to-four channel copies, which no export
// selects, and the level-4 four-to-three copy with its exact-count piece.
#ifndef QX_COPY_LAYOUT_CHANNELS_KERNELS_H
#define QX_COPY_LAYOUT_CHANNELS_KERNELS_H

#include <stdint.h>

namespace qx {

// A member a level does not have is null. Kernels test nothing: valid
// pointers, width >= 1 and height >= 1.
struct ChannelKernelSet {
    using Copy8 = void (*)(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, int32_t width,
                           int32_t height);
    using Copy16 = void (*)(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, int32_t width,
                            int32_t height);
    // Samples 0 to 2 of four-sample pixels into three-sample pixels (levels 1 to 3).
    Copy16 copyAC4C3Kernel16u;
    // Three-sample pixels into samples 0 to 2 of four-sample pixels; sample 3
    // keeps its value (levels 1 to 4).
    Copy16 copyC3AC4Kernel16u;
    // The level-4 8-bit four-to-three copy and its piece of fewer than 32
    // pixels, which reads and writes exactly the bytes of those pixels.
    Copy8 copyAC4C3L4;
    void (*copyAC4C3Piece)(const uint8_t* src, uint8_t* dst, int32_t count);
};

#define QX_CHANNEL_KERNELS_LEVEL(ns) \
    namespace ns {                   \
    extern const ChannelKernelSet channelKernels; \
    }
QX_CHANNEL_KERNELS_LEVEL(sse2)
QX_CHANNEL_KERNELS_LEVEL(ssse3)
QX_CHANNEL_KERNELS_LEVEL(sse42)
QX_CHANNEL_KERNELS_LEVEL(avx)
QX_CHANNEL_KERNELS_LEVEL(avx2)
#undef QX_CHANNEL_KERNELS_LEVEL

}  // namespace qx

#endif
