// AHD demosaicing of 8-bit Bayer frames: the level entry, the driver that
// splits the clipped region into an interior rectangle and up to four border
// bands, the interior kernel and the four band kernels.
//
// The interior starts on an R pixel, has an even size and a five-pixel
// margin, so its kernel reads the source directly. The bands read a
// mirror-extended source and may start on any phase; one kernel per phase
// keeps the colour layout a compile-time constant.
//
// The SSE2 level runs the reference row pipeline; from SSSE3 on the same
// pipeline runs its stages in vectors (128-bit up to the AVX level, 256-bit
// at the AVX2 level) with the same bytes. The AVX2 level also runs the left
// and right bands with the interior between them as one segment where the
// work rows still end as the split leaves them (mergedSideBands).
#include "demosaic/ahd8.h"

#include "demosaic/ahd8_split.h"
#include "demosaic/ahd8_walk.h"
#if QX_LEVEL >= 1
#include "demosaic/ahd8_vector.h"
#endif
#if QX_LEVEL >= 4
#include "demosaic/ahd8_avx2.h"
#endif

QX_LEVEL_BEGIN

namespace plan = ::qx::demosaic8;

namespace {

#if QX_LEVEL >= 4
using LevelOps = ahd8::AhdOps256;
#elif QX_LEVEL >= 1
using LevelOps = ahd8::AhdOps128;
#endif

template <bool Mirror, int Phase>
inline void runSegment(const ahd8::AhdSource<Mirror>& src, uint8_t* pDst, int32_t dstStep, int32_t x, int32_t y,
                       int32_t w, int32_t h, const ahd8::AhdWork& work) {
#if QX_LEVEL >= 4
    // Narrow segments (the left and right bands) fill 128-bit vectors better.
    if (w < 26)
        ahd8::ahdVectorSegment<ahd8::AhdOps128, Mirror, Phase>(src, pDst, dstStep, x, y, w, h, work);
    else
        ahd8::ahdVectorSegment<LevelOps, Mirror, Phase, ahd8::AhdHomPair256>(src, pDst, dstStep, x, y, w, h, work);
#elif QX_LEVEL >= 3
    ahd8::ahdVectorSegment<LevelOps, Mirror, Phase>(src, pDst, dstStep, x, y, w, h, work);
#elif QX_LEVEL >= 1
    // Hom rows one at a time: 2-3 % less time than the pairs in SSE
    // encodings, which spill the pair's state.
    ahd8::ahdVectorSegment<LevelOps, Mirror, Phase, ahd8::AhdHomRowsV<LevelOps>>(src, pDst, dstStep, x, y, w, h, work);
#else
    ahd8::ahdWalkSegment<Mirror, Phase>(src, pDst, dstStep, x, y, w, h, work);
#endif
}

#if QX_LEVEL >= 4
// The left and right bands and the interior between them as one segment of
// the paired schedule over the region's full width, its source rows copied
// with mirrored columns; the tie state starts afresh where each of the three
// segments starts, so every pixel is what its own segment gives (candidates
// and hom values depend on the mirror-extended source alone, not on the
// segment). The bands keep their place in the work rows: a full-width band
// of two rows or more that starts an even number of rows from the
// interior writes over afterwards every work byte that the segment writes
// (its rows 0 .. w + 5, the colour rows of the other colour than their
// row's own at 1 .. w + 4: the same colour rows as the segment's, since
// the rows of a ring place keep their parity), and the last rows of each
// side band then run again without output (a band's work rows end up
// holding its last rows, in ring places that repeat every 20 rows), so the
// work rows end as the split leaves them. Returns false, with nothing done,
// where this does not apply.
bool mergedSideBands(const uint8_t* pSrc, int32_t srcStep, const plan::AhdSplit& split, int32_t lastX,
                     int32_t lastY, uint8_t* pDst, int32_t dstStep, const ahd8::AhdWork& work) {
    using Rows = ahd8::AhdMirroredRows;
    if (!split.hasInterior || split.width < 2 * LevelOps::lanes || split.width > Rows::maxWidth) return false;
    const plan::AhdSegment& in = split.interior;
    bool sides = false, coveringBand = false;
    for (int32_t k = 0; k < split.bandCount; ++k) {
        const plan::AhdSegment& b = split.bands[k];
        if (b.y == in.y)
            sides = true;
        else if (b.height >= 2 && ((b.y - in.y) & 1) == 0)
            coveringBand = true;
    }
    if (!sides || !coveringBand) return false;

    ahd8::AhdTieRestarts restarts;
    if (in.x > split.x) restarts.at[restarts.count++] = in.x - split.x;
    if (in.x + in.width < split.x + split.width) restarts.at[restarts.count++] = in.x + in.width - split.x;
    const ahd8::AhdSource<true> image{pSrc, srcStep, lastX, lastY};
    const Rows rows(image, split.x, split.width, in.y - 5);
    uint8_t* out = rowAt(pDst, dstStep, in.y - split.y);
    if ((in.x - split.x) & 1)
        ahd8::ahdVectorSegmentPaired<LevelOps, plan::phaseGRBG, ahd8::AhdHomPair256>(
            rows, out, dstStep, split.x, in.y, split.width, in.height, work, restarts);
    else
        ahd8::ahdVectorSegmentPaired<LevelOps, plan::phaseRGGB, ahd8::AhdHomPair256>(
            rows, out, dstStep, split.x, in.y, split.width, in.height, work, restarts);
    for (int32_t k = 0; k < split.bandCount; ++k) {
        const plan::AhdSegment& b = split.bands[k];
        if (b.y != in.y) {
            demosaicAHD8uBandDispatch(pSrc, srcStep, b.x, b.y, b.width, b.height,
                                      elementAt(rowAt(pDst, dstStep, b.y - split.y), b.x - split.x, 3), dstStep,
                                      work.base, work.step, b.phase, lastX, lastY);
        } else {
            const int32_t skip = b.height >= 28 ? 20 * ((b.height - 8) / 20) : 0;
            demosaicAHD8uBandDispatch(pSrc, srcStep, b.x, b.y + skip, b.width, b.height - skip, nullptr, dstStep,
                                      work.base, work.step, b.phase, lastX, lastY);
        }
    }
    return true;
}
#endif

}  // namespace

void demosaicAHD8uInterior(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t ix, int32_t iy, int32_t iw,
                           int32_t ih, int32_t dstStep, uint8_t* pWork, int32_t workStep) {
    const ahd8::AhdSource<false> src{pSrc, srcStep, 0, 0};
    const ahd8::AhdWork work{pWork, workStep};
    runSegment<false, plan::phaseRGGB>(src, pDst, dstStep, ix, iy, iw, ih, work);
}

template <int Phase>
void demosaicAHD8uBand(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t x, int32_t y, int32_t w,
                       int32_t h, int32_t dstStep, uint8_t* pWork, int32_t workStep, int32_t lastX, int32_t lastY) {
    const ahd8::AhdSource<true> src{pSrc, srcStep, lastX, lastY};
    const ahd8::AhdWork work{pWork, workStep};
    runSegment<true, Phase>(src, pDst, dstStep, x, y, w, h, work);
}

template void demosaicAHD8uBand<plan::phaseRGGB>(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t,
                                                 int32_t, int32_t, uint8_t*, int32_t, int32_t, int32_t);
template void demosaicAHD8uBand<plan::phaseGBRG>(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t,
                                                 int32_t, int32_t, uint8_t*, int32_t, int32_t, int32_t);
template void demosaicAHD8uBand<plan::phaseBGGR>(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t,
                                                 int32_t, int32_t, uint8_t*, int32_t, int32_t, int32_t);
template void demosaicAHD8uBand<plan::phaseGRBG>(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t,
                                                 int32_t, int32_t, uint8_t*, int32_t, int32_t, int32_t);

void demosaicAHD8uBandDispatch(const uint8_t* pSrc, int32_t srcStep, int32_t x, int32_t y, int32_t w, int32_t h,
                               uint8_t* pDst, int32_t dstStep, uint8_t* pWork, int32_t workStep, int32_t phase,
                               int32_t lastX, int32_t lastY) {
    static const AhdBandKernel kernels[4] = {demosaicAHD8uBandRGGB, demosaicAHD8uBandGBRG, demosaicAHD8uBandBGGR,
                                             demosaicAHD8uBandGRBG};
    if (phase < 0 || phase > 3) return;
    kernels[phase](pSrc, srcStep, pDst, x, y, w, h, dstStep, pWork, workStep, lastX, lastY);
}

ResultCode demosaicAHD8uDriver(const uint8_t* pSrc, RegionRect srcRoi, RegionSize srcSize, int32_t srcStep,
                               uint8_t* pDst, int32_t dstStep, int32_t grid, uint8_t* pBuffer, int32_t bufferStep) {
    // The SSE2 level places an interior emptied by its alignment as it
    // always has; the higher levels keep it where the region ends.
    constexpr plan::AhdEmptyInterior emptyRule =
        QX_LEVEL == 0 ? plan::emptyInteriorMovesBack : plan::emptyInteriorStays;
    if (grid < 0 || grid > 3) return resultBadArgument;
    plan::AhdSplit split;
    if (!plan::splitAhd8Region(srcRoi, srcSize, grid, &split, emptyRule)) return resultOk;
    // Every kernel keeps its work rows in the caller's buffer: a call with
    // pixels to write refuses a missing one rather than write through it. A
    // call that has nothing to write, or that a check above refuses, gives
    // its own result whatever the buffer.
    if (pBuffer == nullptr) return resultNullPointer;

#if QX_LEVEL >= 4
    if (mergedSideBands(pSrc, srcStep, split, srcSize.width - 1, srcSize.height - 1, pDst, dstStep,
                        ahd8::AhdWork{pBuffer, bufferStep}))
        return resultOk;
#endif
    const auto dstAt = [&](int32_t px, int32_t py) {
        return elementAt(rowAt(pDst, dstStep, py - split.y), px - split.x, 3);
    };
    if (split.hasInterior) {
        const plan::AhdSegment& s = split.interior;
        demosaicAHD8uInterior(pSrc, srcStep, dstAt(s.x, s.y), s.x, s.y, s.width, s.height, dstStep, pBuffer,
                              bufferStep);
    }
    for (int32_t k = 0; k < split.bandCount; ++k) {
        const plan::AhdSegment& b = split.bands[k];
        demosaicAHD8uBandDispatch(pSrc, srcStep, b.x, b.y, b.width, b.height, dstAt(b.x, b.y), dstStep, pBuffer,
                                  bufferStep, b.phase, srcSize.width - 1, srcSize.height - 1);
    }
    return resultOk;
}

ResultCode QXIP_CALL zebiDemosaicAHD_8u_C1C3R(const uint8_t* pSrc, RegionRect srcRoi, RegionSize srcSize,
                                              int32_t srcStep, uint8_t* pDst, int32_t dstStep, int32_t grid,
                                              uint8_t* pBuffer, int32_t bufferStep) {
    const ResultCode rc = plan::checkAhd8Arguments(pSrc, pDst, srcSize, grid);
    if (rc != resultOk) return rc;
    return demosaicAHD8uDriver(pSrc, srcRoi, srcSize, srcStep, pDst, dstStep, grid, pBuffer, bufferStep);
}

QX_LEVEL_END
