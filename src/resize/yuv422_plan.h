// The plan of the 4:2:2 resize: a header of 26 words and, packed behind it,
// the per-row and per-column tables. The plan starts at the caller's pointer
// rounded up to a multiple of 64. Types and constants only, so this header may
// be included by baseline and level code alike.
#ifndef QX_RESIZE_YUV422_PLAN_H
#define QX_RESIZE_YUV422_PLAN_H

#include <stddef.h>
#include <stdint.h>

#include "qxImageProcessing.h"

namespace qx {

constexpr uint32_t yuv422ResizePlanTag = 0x4B61738Bu;
// Bytes the size function reserves for the header (it uses 104).
constexpr int32_t yuv422PlanHeaderReserve = 168;

struct Yuv422ResizePlan {
    uint32_t tag;
    int32_t kind;          // ResampleKind: 1 nearest, 2 linear
    int32_t constants[6];  // 0 0 0 0 0 0 (nearest) or 1 0 2 1 2 1 (linear); never read
    int32_t srcHeight;
    int32_t dstHeight;
    uint32_t srcHeightReduced;  // srcHeight / gcd(srcHeight, dstHeight)
    uint32_t dstHeightReduced;
    int32_t* rowIndex;       // dstHeight source rows
    float* rowFraction;      // linear plans only
    uint32_t rowLowCount;    // linear: rows whose position is below 0
    uint32_t rowHighCount;   // linear: rows whose position is at least srcHeight - 1
    int32_t srcWidth;
    int32_t dstWidth;
    uint32_t srcWidthReduced;
    uint32_t dstWidthReduced;
    int32_t* lumaOffset;     // dstWidth byte offsets 2 * column of the luma samples
    int32_t* chromaOffset;   // dstWidth / 2 byte offsets 4 * pair of the source pairs
    float* lumaFraction;     // linear plans only
    float* chromaFraction;   // linear plans only
    uint32_t columnLowCount;   // linear: columns whose position is below 0
    uint32_t columnHighCount;  // linear: columns whose position is at least srcWidth - 1
};

// The layout is a contract with every reader of a plan: pointer words are
// 32 bits wide on the library's targets, and the tables follow word 26.
static_assert(sizeof(void*) == 4, "the 4:2:2 plan layout has 32-bit pointer words");
static_assert(offsetof(Yuv422ResizePlan, srcHeight) == 32 && offsetof(Yuv422ResizePlan, rowIndex) == 48,
              "row words");
static_assert(offsetof(Yuv422ResizePlan, srcWidth) == 64 && offsetof(Yuv422ResizePlan, lumaOffset) == 80,
              "column words");
static_assert(sizeof(Yuv422ResizePlan) == 104, "26 header words");

}  // namespace qx

#endif
