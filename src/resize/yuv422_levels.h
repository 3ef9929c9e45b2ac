// Inline helpers of the 4:2:2 resize level code: the plan's address, the
// arithmetic steps that level 4 fuses, the tile checks and the per-tile lists
// both resizes build in the work buffer. Level code only: everything here
// lives in the namespace of the level being compiled.
#ifndef QX_RESIZE_YUV422_LEVELS_H
#define QX_RESIZE_YUV422_LEVELS_H

#include <emmintrin.h>
#include <stdint.h>

#if QX_LEVEL == 4
#include <immintrin.h>
#endif

#include "address.h"
#include "core.h"
#include "index_list.h"
#include "level.h"
#include "yuv422_plan.h"

QX_LEVEL_BEGIN

// A plan begins at the caller's pointer rounded up to a multiple of 64.
inline Yuv422ResizePlan* yuv422PlanAt(const void* p) {
    const uintptr_t a = (reinterpret_cast<uintptr_t>(p) + 63u) & ~uintptr_t(63);
    return reinterpret_cast<Yuv422ResizePlan*>(a);
}

// a * b - c in double: one rounding at level 4, two elsewhere.
inline double yuv422MulSub(double a, double b, double c) {
#if QX_LEVEL == 4
    return _mm_cvtsd_f64(_mm_fmsub_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c)));
#else
    return a * b - c;
#endif
}

// x + y * z in single precision: one rounding at level 4, two elsewhere.
inline float yuv422MulAdd(float x, float y, float z) {
#if QX_LEVEL == 4
    return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(y), _mm_set_ss(z), _mm_set_ss(x)));
#else
    return x + y * z;
#endif
}

// A float to a byte: converted in the current rounding mode, then clamped.
inline uint8_t yuv422Out(float v) {
    const int32_t i = _mm_cvtss_si32(_mm_set_ss(v));
    return static_cast<uint8_t>(i < 0 ? 0 : (i > 255 ? 255 : i));
}

// Interpolation between two samples: a + (b - a) * t.
inline float yuv422Lerp(float a, float b, float t) { return yuv422MulAdd(a, b - a, t); }

// A destination tile after the checks: its offset, its size clipped to the
// plan's destination with the width made even, and the lists it uses.
struct Yuv422Tile {
    int32_t x0, y0;
    int32_t width;   // even
    int32_t height;
    int32_t pairs;   // width / 2
    ResultCode result;  // 0, or 48 when the requested size was odd or too large
    // The lists start at the caller's work buffer itself, at any address.
    IndexList rows;    // height source rows
    IndexList luma;    // width luma offsets
    IndexList chroma;  // pairs chroma offsets
    const uint8_t* origin;  // the source image's first pixel
};

// The checks both resizes make, in their order, up to the tile offset's parity.
inline ResultCode yuv422CheckTile(const uint8_t* src, const uint8_t* dst, PixelOffset offset, RegionSize size,
                                  const uint8_t* planMemory, const uint8_t* buffer, int32_t kind) {
    if (size.width == 0 || size.height == 0) return resultNothingToDo;
    if (size.width <= 1 || size.height <= 0) return resultBadSize;
    if (src == nullptr || dst == nullptr || planMemory == nullptr || buffer == nullptr) return resultNullPointer;
    const Yuv422ResizePlan* p = yuv422PlanAt(planMemory);
    if (p->tag != yuv422ResizePlanTag || p->kind != kind) return resultBadPlan;
    if (offset.x < 0 || offset.y < 0 || offset.x >= p->dstWidth || offset.y >= p->dstHeight) return resultOutOfRange;
    if ((offset.x & 1) != 0) return resultOddOffset;
    return resultOk;
}

// Clips a checked tile, copies its slices of the plan's tables into the work
// buffer and finds the source image's origin from the tile's anchor. Returns
// the first byte of the buffer after the lists.
inline uint8_t* yuv422StartTile(Yuv422Tile& t, const Yuv422ResizePlan* p, const uint8_t* src, int32_t srcStep,
                                PixelOffset offset, RegionSize size, uint8_t* buffer) {
    t.x0 = offset.x;
    t.y0 = offset.y;
    const int32_t w = size.width > p->dstWidth - t.x0 ? p->dstWidth - t.x0 : size.width;
    t.height = size.height > p->dstHeight - t.y0 ? p->dstHeight - t.y0 : size.height;
    t.width = w & ~1;
    t.pairs = t.width / 2;
    t.result = ((size.width & 1) != 0 || size.width > p->dstWidth || size.height > p->dstHeight) ? resultTileClipped
                                                                                                  : resultOk;
    t.rows = IndexList(buffer);
    t.luma = t.rows + t.height;
    t.chroma = t.luma + t.width;
    const int32_t* rowIndex = p->rowIndex + t.y0;
    const int32_t* lumaOffset = p->lumaOffset + t.x0;
    const int32_t* chromaOffset = p->chromaOffset + t.x0 / 2;
    for (int32_t i = 0; i < t.height; ++i) t.rows.set(i, rowIndex[i]);
    for (int32_t j = 0; j < t.width; ++j) t.luma.set(j, lumaOffset[j]);
    for (int32_t k = 0; k < t.pairs; ++k) t.chroma.set(k, chromaOffset[k]);

    const double scaleY = static_cast<double>(p->srcHeightReduced) / static_cast<double>(p->dstHeightReduced);
    const double scaleX = static_cast<double>(p->srcWidthReduced) / static_cast<double>(p->dstWidthReduced);
    const int32_t sy0 = static_cast<int32_t>(floor64(scaleY * static_cast<double>(t.y0)));
    const int32_t sx0 = static_cast<int32_t>(floor64(static_cast<double>(t.x0) * scaleX)) & ~1;
    t.origin = addBytes(src, uintptr_t(0) - byteSpan(sy0, srcStep) - byteSpan(sx0, 2));
    return t.chroma.end(t.pairs);
}

QX_LEVEL_END

#endif
