// Split and merge kernels that exist once per processor level in
// qx::<level> beside the exports, reachable by the library's tests: the
// channel-to-plane and merge kernels of levels 0 and 1 (some of which no
// export selects), and the level-4 partial-vector moves and exact-count
// tail routines. The 128- and 256-bit partial moves are reached through
// wrappers that take the vector as 16 or 32 bytes of memory.
#ifndef QX_COPY_LAYOUT_PLANAR_KERNELS_H
#define QX_COPY_LAYOUT_PLANAR_KERNELS_H

#include <stdint.h>

namespace qx {

// A member a level does not have is null. Kernels test nothing: valid
// pointers and counts as stated.
struct PlanarKernelSet {
    // dst[i] = src[N * i] for 0 <= i < n, n >= 1, with ordinary stores, or
    // non-temporal ones ending with a store fence (levels 0 and 1).
    void (*channelToPlane16C3)(const uint16_t* src, uint16_t* dst, int32_t n);
    void (*channelToPlane16C3Nt)(const uint16_t* src, uint16_t* dst, int32_t n);
    void (*channelToPlane16C4)(const uint16_t* src, uint16_t* dst, int32_t n);
    void (*channelToPlane16C4Nt)(const uint16_t* src, uint16_t* dst, int32_t n);
    void (*channelToPlane32C3)(const uint32_t* src, uint32_t* dst, int32_t n);
    void (*channelToPlane32C3Nt)(const uint32_t* src, uint32_t* dst, int32_t n);
    void (*channelToPlane32C4)(const uint32_t* src, uint32_t* dst, int32_t n);
    void (*channelToPlane32C4Nt)(const uint32_t* src, uint32_t* dst, int32_t n);
    void (*channelToPlane8C3)(const uint8_t* src, uint8_t* dst, int32_t n);
    void (*channelToPlane8C4)(const uint8_t* src, uint8_t* dst, int32_t n);

    // Whole-region merges of N planes (one shared step) into N-sample pixels,
    // non-temporal when nt is set: 16-bit three planes (level 0) and four
    // planes (level 0), 32-bit three and four planes (levels 0 and 1), 8-bit
    // three planes in the level-0 form (levels 0 and 1).
    void (*mergeP3C3Image16)(const uint16_t* const* planes, int32_t srcStep, uint16_t* dst, int32_t dstStep,
                             int32_t width, int32_t height, bool nt);
    void (*mergeP4C4Image16)(const uint16_t* const* planes, int32_t srcStep, uint16_t* dst, int32_t dstStep,
                             int32_t width, int32_t height, bool nt);
    void (*mergeP3C3Image32)(const uint32_t* const* planes, int32_t srcStep, uint32_t* dst, int32_t dstStep,
                             int32_t width, int32_t height, bool nt);
    void (*mergeP4C4Image32)(const uint32_t* const* planes, int32_t srcStep, uint32_t* dst, int32_t dstStep,
                             int32_t width, int32_t height, bool nt);
    void (*mergeP3C3Image8)(const uint8_t* const* planes, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                            int32_t width, int32_t height, bool nt);

    // Level 4. loadPartial: lanes of the loaded vector into out (16 or 32
    // bytes); storePartial: the vector held in v stored to p.
    void (*loadPartial128)(const uint8_t* p, int32_t n, uint8_t* out);
    void (*storePartial128)(uint8_t* p, const uint8_t* v, int32_t n);
    void (*loadPartial256)(const uint8_t* p, int32_t n, uint8_t* out);
    void (*storePartial256)(uint8_t* p, const uint8_t* v, int32_t n);
    // 1 <= n <= 32 pixels split; 0 <= n <= 63 (8-bit) or 31 (16-bit) merged.
    void (*splitC3P3Partial8)(const uint8_t* src, uint8_t* d0, uint8_t* d1, uint8_t* d2, int32_t n);
    void (*splitC4P4Partial8)(const uint8_t* src, uint8_t* d0, uint8_t* d1, uint8_t* d2, uint8_t* d3, int32_t n);
    void (*mergeP3C3Partial8)(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, uint8_t* dst, int32_t n);
    void (*mergeP3C3Partial16)(const uint16_t* s0, const uint16_t* s1, const uint16_t* s2, uint16_t* dst, int32_t n);
};

#define QX_PLANAR_KERNELS_LEVEL(ns) \
    namespace ns {                  \
    extern const PlanarKernelSet planarKernels; \
    }
QX_PLANAR_KERNELS_LEVEL(sse2)
QX_PLANAR_KERNELS_LEVEL(ssse3)
QX_PLANAR_KERNELS_LEVEL(sse42)
QX_PLANAR_KERNELS_LEVEL(avx)
QX_PLANAR_KERNELS_LEVEL(avx2)
#undef QX_PLANAR_KERNELS_LEVEL

}  // namespace qx

#endif
