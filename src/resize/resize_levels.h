// Inline helpers of the resize level code. Level code only: everything here
// lives in the namespace of the level being compiled.
#ifndef QX_RESIZE_RESIZE_LEVELS_H
#define QX_RESIZE_RESIZE_LEVELS_H

#include <stdint.h>

#include "level.h"
#include "resize_plan.h"

QX_LEVEL_BEGIN

// A plan begins at the caller's pointer rounded up to a multiple of 64.
inline ResizePlan* resizePlanAt(const void* p) {
    const uintptr_t a = (reinterpret_cast<uintptr_t>(p) + 63u) & ~uintptr_t(63);
    return reinterpret_cast<ResizePlan*>(a);
}

// Reduced lengths are unsigned 32-bit values.
inline double reducedScale(const ResizeAxis& axis) {
    return static_cast<double>(static_cast<uint32_t>(axis.srcReduced)) /
           static_cast<double>(static_cast<uint32_t>(axis.dstReduced));
}

QX_LEVEL_END

#endif
