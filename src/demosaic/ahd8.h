// Internal services of the 8-bit AHD demosaicing at each processor level:
// the kernels and the driver, for the level implementations that replace the
// interior kernel with vector code and keep the rest.
#ifndef QX_DEMOSAIC_AHD8_H
#define QX_DEMOSAIC_AHD8_H

#include <stdint.h>

#include "level.h"
#include "qxImageProcessing.h"

QX_LEVEL_BEGIN

// Interior rectangle (ix, iy, iw, ih): phase RGGB at its top-left pixel, even
// width and height, five source pixels beyond it on every side; pSrc is
// pixel (0, 0) of the image, pDst the destination pixel of (ix, iy).
void demosaicAHD8uInterior(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t ix, int32_t iy, int32_t iw,
                           int32_t ih, int32_t dstStep, uint8_t* pWork, int32_t workStep);

// Border band (x, y, w, h) inside the image, source mirrored at its edges;
// lastX and lastY are the image's last column and row. One kernel per
// BayerPhase of (x, y): 0 RGGB, 1 GBRG, 2 BGGR, 3 GRBG.
template <int Phase>
void demosaicAHD8uBand(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t x, int32_t y, int32_t w,
                       int32_t h, int32_t dstStep, uint8_t* pWork, int32_t workStep, int32_t lastX, int32_t lastY);
using AhdBandKernel = decltype(&demosaicAHD8uBand<0>);
constexpr AhdBandKernel demosaicAHD8uBandRGGB = &demosaicAHD8uBand<0>;
constexpr AhdBandKernel demosaicAHD8uBandGBRG = &demosaicAHD8uBand<1>;
constexpr AhdBandKernel demosaicAHD8uBandBGGR = &demosaicAHD8uBand<2>;
constexpr AhdBandKernel demosaicAHD8uBandGRBG = &demosaicAHD8uBand<3>;

// Calls the band kernel of the band's phase (0 RGGB, 1 GBRG, 2 BGGR, 3 GRBG);
// any other phase calls nothing.
void demosaicAHD8uBandDispatch(const uint8_t* pSrc, int32_t srcStep, int32_t x, int32_t y, int32_t w, int32_t h,
                               uint8_t* pDst, int32_t dstStep, uint8_t* pWork, int32_t workStep, int32_t phase,
                               int32_t lastX, int32_t lastY);

// Clips the region, splits it and runs the kernels of this level; the
// arguments are those of the export, already checked. Returns 0.
ResultCode demosaicAHD8uDriver(const uint8_t* pSrc, RegionRect srcRoi, RegionSize srcSize, int32_t srcStep,
                               uint8_t* pDst, int32_t dstStep, int32_t grid, uint8_t* pBuffer, int32_t bufferStep);

ResultCode QXIP_CALL zebiDemosaicAHD_8u_C1C3R(const uint8_t* pSrc, RegionRect srcRoi, RegionSize srcSize,
                                              int32_t srcStep, uint8_t* pDst, int32_t dstStep, int32_t grid,
                                              uint8_t* pBuffer, int32_t bufferStep);

QX_LEVEL_END

#endif
