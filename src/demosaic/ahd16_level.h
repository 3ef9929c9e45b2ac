// The export and the out-of-line kernels of the 16-bit AHD demosaicing at
// one level, from the chain of ahd16_chain.h. A level translation unit
// defines LevelChain (the chain with its row steps) and levelSizeCheckedFirst
// (the side below which its entry refuses an image before the grid check),
// then includes this file once.
#ifndef QX_DEMOSAIC_AHD16_LEVEL_H
#define QX_DEMOSAIC_AHD16_LEVEL_H

#include "demosaic/ahd16_kernels.h"

// Each function here hands its arguments on to the static member of the same name, or the entry,
// in LevelChain, so all pixel work stays in the chain and this layer only gives the level linkable
// symbols. Only the export runs the entry's checks. Code that calls the driver or a kernel
// directly must itself ensure non-null image pointers and a large enough image.
QX_LEVEL_BEGIN

void demosaicAHD16uInterior(const uint16_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t ix, int32_t iy, int32_t iw,
                            int32_t ih, int32_t dstStep, uint16_t* pBuffer, int32_t bufferStep) {
    // pDst is the output of pixel (ix, iy), not of the image origin. Greens begin three columns
    // left of ix and read two more: with ix = 6 the leftmost column read is 1, with ix = 4 it
    // would be -1.
    LevelChain::demosaicAHD16uInterior(pSrc, srcStep, pDst, ix, iy, iw, ih, dstStep, pBuffer, bufferStep);
}

template <int32_t Phase>
void demosaicAHD16uBand(const uint16_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t x, int32_t y, int32_t width,
                        int32_t height, int32_t dstStep, uint16_t* pBuffer, int32_t bufferStep, int32_t lastColumn,
                        int32_t lastRow) {
    LevelChain::template demosaicAHD16uBand<Phase>(pSrc, srcStep, pDst, x, y, width, height, dstStep, pBuffer,
                                                   bufferStep, lastColumn, lastRow);
}
// ahd16_kernels.h only declares the template, so callers in other translation units link against
// these four instantiations, one for each phase the dispatch accepts.
template void demosaicAHD16uBand<0>(const uint16_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    uint16_t*, int32_t, int32_t, int32_t);
template void demosaicAHD16uBand<1>(const uint16_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    uint16_t*, int32_t, int32_t, int32_t);
template void demosaicAHD16uBand<2>(const uint16_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    uint16_t*, int32_t, int32_t, int32_t);
template void demosaicAHD16uBand<3>(const uint16_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    uint16_t*, int32_t, int32_t, int32_t);

// pDst follows the geometry here but precedes it in the band kernels. A phase outside 0 to 3
// returns with nothing written.
void demosaicAHD16uBandDispatch(const uint16_t* pSrc, int32_t srcStep, int32_t x, int32_t y, int32_t width,
                                int32_t height, uint8_t* pDst, int32_t dstStep, uint16_t* pBuffer, int32_t bufferStep,
                                int32_t phase, int32_t lastColumn, int32_t lastRow) {
    LevelChain::demosaicAHD16uBandDispatch(pSrc, srcStep, x, y, width, height, pDst, dstStep, pBuffer, bufferStep,
                                           phase, lastColumn, lastRow);
}

// A region that leaves nothing to write gives resultOk even with a null pBuffer, since the split
// comes before the buffer check.
ResultCode demosaicAHD16uDriver(const uint16_t* pSrc, RegionRect srcRoi, RegionSize srcSize, int32_t srcStep,
                                uint16_t* pDst, int32_t dstStep, int32_t grid, uint16_t* pBuffer,
                                int32_t bufferStep) {
    return LevelChain::demosaicAHD16uDriver(pSrc, srcRoi, srcSize, srcStep, pDst, dstStep, grid, pBuffer,
                                            bufferStep);
}

ResultCode QXIP_CALL zebiDemosaicAHD_16u_C1C3R(const uint16_t* pSrc, RegionRect srcRoi, RegionSize srcSize,
                                               int32_t srcStep, uint16_t* pDst, int32_t dstStep, int32_t grid,
                                               uint16_t* pBuffer, int32_t bufferStep) {
    // levelSizeCheckedFirst changes only which error wins: a 5x5 image with grid 7 gives
    // resultBadSize when it is 6 and resultBadArgument when it is 5.
    return LevelChain::demosaicAHD16uEntry(levelSizeCheckedFirst, pSrc, srcRoi, srcSize, srcStep, pDst, dstStep, grid,
                                           pBuffer, bufferStep);
}

QX_LEVEL_END

#endif
