// 16-bit AHD demosaicing, SSE2 level: the chain in scalar 32-bit integer
// code. Images below 6 pixels wide or high are refused.
#include <stdint.h>

#include "demosaic/ahd16_chain.h"
#include "level.h"

QX_LEVEL_BEGIN

ResultCode QXIP_CALL zebiDemosaicAHD_16u_C1C3R(const uint16_t* pSrc, RegionRect srcRoi, RegionSize srcSize,
                                               int32_t srcStep, uint16_t* pDst, int32_t dstStep, int32_t grid,
                                               uint16_t* pBuffer, int32_t bufferStep) {
    return ahd16k::Chain<ahd16k::ScalarSteps>::demosaicAHD16uEntry(6, pSrc, srcRoi, srcSize, srcStep, pDst, dstStep,
                                                                    grid, pBuffer, bufferStep);
}

QX_LEVEL_END
