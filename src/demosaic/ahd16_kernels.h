// The kernels and the driver of the 16-bit AHD demosaicing of every
// processor level, for code outside the level translation units (the tests
// reach each level's interior kernel, band kernels, band dispatch and driver
// here; the export reaches them only through its entry). Arguments as in
// ahd16_chain.h.
#ifndef QX_DEMOSAIC_AHD16_KERNELS_H
#define QX_DEMOSAIC_AHD16_KERNELS_H

#include <stdint.h>

#include "qxImageProcessing.h"

#define QX_AHD16_KERNEL_DECLS                                                                                        \
    void demosaicAHD16uInterior(const uint16_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t ix, int32_t iy,       \
                                int32_t iw, int32_t ih, int32_t dstStep, uint16_t* pBuffer, int32_t bufferStep);    \
    template <int32_t Phase>                                                                                         \
    void demosaicAHD16uBand(const uint16_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t x, int32_t y,             \
                            int32_t width, int32_t height, int32_t dstStep, uint16_t* pBuffer, int32_t bufferStep,  \
                            int32_t lastColumn, int32_t lastRow);                                                    \
    void demosaicAHD16uBandDispatch(const uint16_t* pSrc, int32_t srcStep, int32_t x, int32_t y, int32_t width,     \
                                    int32_t height, uint8_t* pDst, int32_t dstStep, uint16_t* pBuffer,              \
                                    int32_t bufferStep, int32_t phase, int32_t lastColumn, int32_t lastRow);         \
    ResultCode demosaicAHD16uDriver(const uint16_t* pSrc, RegionRect srcRoi, RegionSize srcSize, int32_t srcStep,  \
                                    uint16_t* pDst, int32_t dstStep, int32_t grid, uint16_t* pBuffer,               \
                                    int32_t bufferStep);

namespace qx {
namespace sse2 { QX_AHD16_KERNEL_DECLS }
namespace ssse3 { QX_AHD16_KERNEL_DECLS }
namespace sse42 { QX_AHD16_KERNEL_DECLS }
namespace avx { QX_AHD16_KERNEL_DECLS }
namespace avx2 { QX_AHD16_KERNEL_DECLS }
}  // namespace qx

#undef QX_AHD16_KERNEL_DECLS

#endif
