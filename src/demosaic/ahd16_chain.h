// The call chain of the 16-bit AHD demosaicing at one processor level: the
// entry's checks, the driver that clips the region and cuts it into an
// interior rectangle and up to four border bands, the interior kernel, the
// band dispatch and the four band kernels. A level picks its row steps
// (Steps, see ahd16_pipeline.h) and its smallest accepted image; the rest is
// the same at every level, so every level cuts a region the same way and
// gives the same pixels.
#ifndef QX_DEMOSAIC_AHD16_CHAIN_H
#define QX_DEMOSAIC_AHD16_CHAIN_H

#include <stddef.h>
#include <stdint.h>

#include "demosaic/ahd16_pipeline.h"
#include "demosaic/ahd16_split.h"
#include "level.h"
#include "qxImageProcessing.h"

QX_LEVEL_BEGIN
namespace ahd16k {

template <class Steps>
struct Chain {
    // The interior rectangle: starts on an R site, even width and height, at
    // least five pixels inside every image edge, so it reads the source as is.
    static void demosaicAHD16uInterior(const uint16_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t ix, int32_t iy,
                                       int32_t iw, int32_t ih, int32_t dstStep, uint16_t* pBuffer,
                                       int32_t bufferStep) {
        const DirectSourceOf<Steps> src{reinterpret_cast<const uint8_t*>(pSrc), srcStep};
        runSegment(src, ix, iy, iw, ih, ::qx::ahd16::phaseRGGB, pDst, dstStep, pBuffer, bufferStep);
    }

    // Border bands: any size from 1x1, any starting site, source reads
    // reflected about the image edges (repeatedly, so that even a kernel
    // called on a 5-pixel image reads inside it; the entry refuses such an
    // image). One kernel per colour arrangement of the band's top-left pixel.
    // Every band kernel takes the same argument order.
    template <int32_t Phase>
    static void demosaicAHD16uBand(const uint16_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t x, int32_t y,
                                   int32_t width, int32_t height, int32_t dstStep, uint16_t* pBuffer,
                                   int32_t bufferStep, int32_t lastColumn, int32_t lastRow) {
        const MirrorSourceOf<Steps> src{reinterpret_cast<const uint8_t*>(pSrc), srcStep, lastColumn, lastRow};
        runSegment(src, x, y, width, height, Phase, pDst, dstStep, pBuffer, bufferStep);
    }

    static void demosaicAHD16uBandDispatch(const uint16_t* pSrc, int32_t srcStep, int32_t x, int32_t y, int32_t width,
                                           int32_t height, uint8_t* pDst, int32_t dstStep, uint16_t* pBuffer,
                                           int32_t bufferStep, int32_t phase, int32_t lastColumn, int32_t lastRow) {
        using Kernel = void (*)(const uint16_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                uint16_t*, int32_t, int32_t, int32_t);
        namespace ahd16 = ::qx::ahd16;
        // Indexed by phase: RGGB, GBRG, BGGR, GRBG.
        static const Kernel kernels[4] = {demosaicAHD16uBand<ahd16::phaseRGGB>, demosaicAHD16uBand<ahd16::phaseGBRG>,
                                          demosaicAHD16uBand<ahd16::phaseBGGR>, demosaicAHD16uBand<ahd16::phaseGRBG>};
        if (phase < 0 || phase > 3) return;
        kernels[phase](pSrc, srcStep, pDst, x, y, width, height, dstStep, pBuffer, bufferStep, lastColumn, lastRow);
    }

    static ResultCode demosaicAHD16uDriver(const uint16_t* pSrc, RegionRect srcRoi, RegionSize srcSize,
                                           int32_t srcStep, uint16_t* pDst, int32_t dstStep, int32_t grid,
                                           uint16_t* pBuffer, int32_t bufferStep) {
        namespace ahd16 = ::qx::ahd16;
        const int32_t p0 = ahd16::phaseOfGrid(grid);
        if (p0 < 0) return resultBadArgument;
        ahd16::RegionSplit split;
        if (!ahd16::splitRegion(srcRoi, srcSize, p0, &split)) return resultOk;
        // Every kernel keeps its work rows in the caller's buffer: a call with
        // pixels to write refuses a missing one rather than write through it.
        // A call that has nothing to write, or that a check before this one
        // refuses, gives its own result whatever the buffer.
        if (pBuffer == nullptr) return resultNullPointer;

        // Every segment row lands at (its row in the region) * dstStep, odd
        // steps included, which is also how the kernels advance.
        uint8_t* const dst = reinterpret_cast<uint8_t*>(pDst);
        auto dstOf = [&](const ahd16::Segment& s) {
            return elementAt(rowAt(dst, dstStep, s.y - split.y), s.x - split.x, 6);
        };
        // A region with a band across its full width at least two rows high
        // (or a region one row high) may run as one segment through the
        // reflected source, the direction step restarting where the split
        // starts a segment row: the same pixels, without the first and last
        // rows of each band, and with the narrow side bands in the vector
        // steps of the interior. Its work rows are those that band uses, so
        // the samples of the work buffer written are the same.
        const ahd16::Segment& in = split.interior;
        const int32_t topRows = in.y - split.y, bottomRows = split.y + split.height - in.y - in.height;
        if (Steps::mergesRegion && (topRows >= 2 || bottomRows >= 2 || split.height == 1)) {
            const MirrorSourceOf<Steps> src{reinterpret_cast<const uint8_t*>(pSrc), srcStep, srcSize.width - 1,
                                            srcSize.height - 1};
            OutputRuns runs;
            runs.splitTop = topRows;
            runs.splitBottom = topRows + in.height;
            runs.cut1 = in.x - split.x;
            runs.cut2 = in.x + in.width - split.x;
            runSegment(src, split.x, split.y, split.width, split.height, split.phase, dst, dstStep, pBuffer,
                       bufferStep, runs);
            return resultOk;
        }
        if (split.hasInterior) {
            const ahd16::Segment& s = split.interior;
            demosaicAHD16uInterior(pSrc, srcStep, dstOf(s), s.x, s.y, s.width, s.height, dstStep, pBuffer,
                                   bufferStep);
        }
        for (int32_t k = 0; k < split.bandCount; ++k) {
            const ahd16::Segment& b = split.bands[k];
            demosaicAHD16uBandDispatch(pSrc, srcStep, b.x, b.y, b.width, b.height, dstOf(b), dstStep, pBuffer,
                                       bufferStep, b.phase, srcSize.width - 1, srcSize.height - 1);
        }
        return resultOk;
    }

    // The smallest width and height any level demosaics: the bands read five
    // pixels beyond an image edge, reflected once about the edge pixel, which
    // stays inside the image only from 6 pixels on.
    static constexpr int32_t smallestImage = 6;

    // The entry's checks, in order, then the driver. sizeCheckedFirst is the
    // side below which the level refuses an image before it looks at the
    // grid: 6 at the SSE2 level, 5 above it, where an image of exactly 5
    // columns or rows is refused only after the grid check. Every level thus
    // refuses the same images with -6, a bad grid on a 5-pixel image giving
    // -5 above the SSE2 level and -6 at it.
    static ResultCode demosaicAHD16uEntry(int32_t sizeCheckedFirst, const uint16_t* pSrc, RegionRect srcRoi,
                                          RegionSize srcSize, int32_t srcStep, uint16_t* pDst, int32_t dstStep,
                                          int32_t grid, uint16_t* pBuffer, int32_t bufferStep) {
        if (pSrc == nullptr || pDst == nullptr) return resultNullPointer;
        if (srcSize.width < sizeCheckedFirst || srcSize.height < sizeCheckedFirst) return resultBadSize;
        if (grid < 0 || grid > 3) return resultBadArgument;
        if (srcSize.width < smallestImage || srcSize.height < smallestImage) return resultBadSize;
        return demosaicAHD16uDriver(pSrc, srcRoi, srcSize, srcStep, pDst, dstStep, grid, pBuffer, bufferStep);
    }
};

}  // namespace ahd16k
QX_LEVEL_END

#endif
