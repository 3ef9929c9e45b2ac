// The kernels of the 8-bit AHD demosaicing of every processor level, for
// code outside the level translation units (the tests reach the interior
// kernel, the band kernels, the band dispatcher and the driver of each level
// here; the export reaches them only through its entry). Same arguments as
// ahd8.h.
#ifndef QX_DEMOSAIC_AHD8_KERNELS_H
#define QX_DEMOSAIC_AHD8_KERNELS_H

#include <stdint.h>

#include "qxImageProcessing.h"

#define QX_AHD8_KERNEL_DECLS                                                                                      \
    void demosaicAHD8uInterior(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t ix, int32_t iy,      \
                               int32_t iw, int32_t ih, int32_t dstStep, uint8_t* pWork, int32_t workStep);       \
    template <int Phase>                                                                                          \
    void demosaicAHD8uBand(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t x, int32_t y, int32_t w, \
                           int32_t h, int32_t dstStep, uint8_t* pWork, int32_t workStep, int32_t lastX,          \
                           int32_t lastY);                                                                        \
    void demosaicAHD8uBandDispatch(const uint8_t* pSrc, int32_t srcStep, int32_t x, int32_t y, int32_t w,        \
                                   int32_t h, uint8_t* pDst, int32_t dstStep, uint8_t* pWork, int32_t workStep,  \
                                   int32_t phase, int32_t lastX, int32_t lastY);                                 \
    ResultCode demosaicAHD8uDriver(const uint8_t* pSrc, RegionRect srcRoi, RegionSize srcSize, int32_t srcStep,  \
                                   uint8_t* pDst, int32_t dstStep, int32_t grid, uint8_t* pBuffer,               \
                                   int32_t bufferStep);

namespace qx {
namespace sse2 { QX_AHD8_KERNEL_DECLS }
namespace ssse3 { QX_AHD8_KERNEL_DECLS }
namespace sse42 { QX_AHD8_KERNEL_DECLS }
namespace avx { QX_AHD8_KERNEL_DECLS }
namespace avx2 { QX_AHD8_KERNEL_DECLS }
}  // namespace qx

#undef QX_AHD8_KERNEL_DECLS

#endif
