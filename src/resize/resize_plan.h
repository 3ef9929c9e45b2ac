// The resize plan record shared by every resize function: a 168-byte header
// and, behind it, the per-axis tables. The plan starts at the caller's pointer
// rounded up to a multiple of 64. Types and constants only, so this header may
// be included by baseline and level code alike.
#ifndef QX_RESIZE_RESIZE_PLAN_H
#define QX_RESIZE_RESIZE_PLAN_H

#include <stddef.h>
#include <stdint.h>

#include "qxImageProcessing.h"

namespace qx {

constexpr uint32_t resizePlanTag = 0x4B617389u;
constexpr int32_t resizePlanHeaderBytes = 168;

// One axis of a plan (rows: yAxis, columns: xAxis).
struct ResizeAxis {
    int32_t srcLen;
    int32_t dstLen;         // entries per table of this axis
    int32_t srcReduced;     // srcLen / gcd(srcLen, dstLen), read as unsigned
    int32_t dstReduced;     // dstLen / gcd
    int32_t* indexTable;    // one source index per destination position
    float* floatWeights;    // linear: fraction per position; cubic: four weights
    double* doubleWeights;  // linear plans of sample type 19 only
    int16_t* q14Weights;    // 16384 = 1.0; one per row, a pair per column
    int32_t reserved;
    int32_t lowCount;   // leading positions whose taps reach before pixel 0
    int32_t highCount;  // trailing positions whose taps reach past the last pixel
};

struct ResizePlan {
    uint32_t tag;
    int32_t weightType;  // SampleType of the weight tables: 7, 13 or 19
    int32_t kind;        // ResampleKind: 1, 2 or 6
    int32_t radiusX;
    int32_t radiusY;
    int32_t antialias;
    int32_t borderWidth[4];
    ResizeAxis yAxis;
    ResizeAxis xAxis;
    int32_t weightFormat;  // 1: q14Weights, 2: floating-point tables or none
    int32_t srcWidth;
    int32_t srcHeight;
    int32_t dstWidth;
    int32_t dstHeight;
    int32_t sampleType;
    float cubicB;
    float cubicC;
    uint8_t* initBuffer;
    int32_t reserved;
};

// The layout is a contract with every reader of a plan: pointer words are
// 32 bits wide on the library's targets.
static_assert(sizeof(void*) == 4, "the resize plan layout has 32-bit pointer words");
static_assert(sizeof(ResizeAxis) == 44, "ResizeAxis is eleven words");
static_assert(offsetof(ResizePlan, yAxis) == 40 && offsetof(ResizePlan, xAxis) == 84, "axis offsets");
static_assert(offsetof(ResizePlan, weightFormat) == 128 && offsetof(ResizePlan, sampleType) == 148, "offsets");
static_assert(offsetof(ResizePlan, initBuffer) == 160, "initBuffer offset");
static_assert(sizeof(ResizePlan) == resizePlanHeaderBytes, "header size");

}  // namespace qx

#endif
