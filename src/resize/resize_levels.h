// Inline helpers of the resize level code. Level code only: everything here
// lives in the namespace of the level being compiled.
#ifndef QX_RESIZE_RESIZE_LEVELS_H
#define QX_RESIZE_RESIZE_LEVELS_H

#include <stdint.h>

#include "level.h"
#include "qxImageProcessing.h"
#include "resize_plan.h"

QX_LEVEL_BEGIN

// A plan begins at the caller's pointer rounded up to a multiple of 64.
inline ResizePlan* resizePlanAt(const void* p) {
    const uintptr_t a = (reinterpret_cast<uintptr_t>(p) + 63u) & ~uintptr_t(63);
    return reinterpret_cast<ResizePlan*>(a);
}

// The sample offset of `pixels` pixels of `channels` samples, wrapped to 32
// bits (formed in unsigned arithmetic, so that a column of a row past 2^31
// samples does not overflow); added to a row pointer it gives the column.
inline int32_t sampleOffset(int32_t pixels, int32_t channels) {
    return static_cast<int32_t>(static_cast<uint32_t>(pixels) * static_cast<uint32_t>(channels));
}

// Reduced lengths are unsigned 32-bit values.
inline double reducedScale(const ResizeAxis& axis) {
    return static_cast<double>(static_cast<uint32_t>(axis.srcReduced)) /
           static_cast<double>(static_cast<uint32_t>(axis.dstReduced));
}

// The checks every tile resize makes after its own first ones, in their
// order: null pointers, an empty tile (1), the plan's tag, a negative size,
// a 16-bit step that is not even, the tile's offset, antialiasing and the
// plan's kind. Returns 0 when the tile is to be computed.
template <class T>
ResultCode checkResizeTile(const T* pSrc, int32_t srcStep, const T* pDst, int32_t dstStep, PixelOffset offset,
                           RegionSize size, const uint8_t* pPlan, const uint8_t* pBuffer, int32_t kind) {
    if (pSrc == nullptr || pDst == nullptr || pPlan == nullptr || pBuffer == nullptr) return resultNullPointer;
    if (size.width == 0 || size.height == 0) return resultNothingToDo;
    const ResizePlan* p = resizePlanAt(pPlan);
    if (p->tag != resizePlanTag) return resultBadPlan;
    if (size.width < 0 || size.height < 0) return resultBadSize;
    if (sizeof(T) == 2 && ((srcStep | dstStep) & 1) != 0) return resultBadStep;
    if (offset.x < 0 || offset.y < 0 || offset.x >= p->xAxis.dstLen || offset.y >= p->yAxis.dstLen)
        return resultOutOfRange;
    if (p->antialias != 0) return resultUnsupportedMode;
    if (p->kind != kind) return resultBadPlan;
    return resultOk;
}

QX_LEVEL_END

#endif
