// The warp plan record read by the nearest-neighbour warp functions: a
// 312-byte header and, behind it, either the span tables of a general plan or
// the translation record of an integer shift. The layout is a binary format
// shared by the plan builder and the warp kernels: offsets are fixed. Types
// and constants only, so this header may be included by baseline and level
// code alike.
#ifndef QX_WARP_WARP_PLAN_H
#define QX_WARP_WARP_PLAN_H

#include <stddef.h>
#include <stdint.h>

#include "qxImageProcessing.h"

namespace qx {

constexpr int32_t warpNearestTag = 0x4B617394;
// First words of plan kinds this library never builds; the buffer-size query
// refuses them.
constexpr int32_t warpForeignTagA = 0x4B617395;
constexpr int32_t warpForeignTagB = 0x4B617397;

constexpr int32_t warpPlanHeaderBytes = 312;
constexpr int32_t warpTranslationPlanBytes = 376;
constexpr int32_t warpTranslationLayoutUnturned = 360;

// Dimensions above this are refused by the plan functions.
constexpr int32_t warpMaxDimension = 0x1FFFFFF;

// A warp plan begins at the caller's pointer itself, whatever its alignment,
// and its span tables and translation record follow it at fixed offsets. The
// plan's types are therefore byte-aligned, so that every field is read and
// written as the possibly unaligned memory it is (the layout has no padding,
// so packing changes no offset).
#define QX_WARP_PLAN_TYPE __attribute__((packed))

struct QX_WARP_PLAN_TYPE RealPoint {
    double x, y;
};

// Inclusive range of covered columns of one row; first > last covers nothing.
struct QX_WARP_PLAN_TYPE RowSpan {
    int32_t first, last;
};

// Images of the rectangle corners (x0, y0), (x1, y0), (x1, y1), (x0, y1).
struct QX_WARP_PLAN_TYPE CornerQuad {
    RealPoint p[4];
};

struct QX_WARP_PLAN_TYPE WarpTranslationRecord {
    int32_t dstX0, dstY0, dstX1, dstY1;  // covered destination rectangle, inclusive
    int32_t reserved;
    int32_t layoutCode;                  // 360 unturned; 90, 180, 270 quarter and half turns
    int32_t m00, m01, m10, m11;          // integer destination-to-source matrix
    int32_t shiftX, shiftY;              // destination = source + shift
    int32_t srcOffsetX, srcOffsetY;
    int32_t srcMaxX, srcMaxY;
};

struct QX_WARP_PLAN_TYPE WarpPlan {
    int32_t tag;
    int32_t srcWidth, srcHeight;
    RegionRect srcRect;
    int32_t dstWidth, dstHeight;
    int32_t direction;
    int32_t planVariant;
    int32_t sampleType;
    int32_t interpolation;
    int32_t reserved52;
    double dstToSrc[6];  // c00, c01, c02, c10, c11, c12: destination to source
    uint8_t reserved104[24];
    int32_t outerFirstRow, outerLastRow;
    int32_t innerFirstRow, innerLastRow;
    int32_t smoothEdge;
    int32_t reserved148;
    double reserved152, reserved160;
    int32_t borderMode;
    int32_t reserved172;
    double borderValue[4];
    int32_t channels;
    RowSpan* outerSpans;
    RowSpan* innerSpans;
    int32_t status;
    int32_t indexBuffers;
    int32_t reserved228;
    WarpTranslationRecord* translation;
    int32_t reserved236;
    CornerQuad edgeQuad;
    int32_t edgeOrientation;
    int32_t reserved308;
};

#if defined(__i386__)
static_assert(sizeof(WarpPlan) == warpPlanHeaderBytes, "warp plan header is 312 bytes");
static_assert(offsetof(WarpPlan, dstToSrc) == 56, "plan layout");
static_assert(offsetof(WarpPlan, outerFirstRow) == 128, "plan layout");
static_assert(offsetof(WarpPlan, smoothEdge) == 144, "plan layout");
static_assert(offsetof(WarpPlan, reserved152) == 152, "plan layout");
static_assert(offsetof(WarpPlan, borderMode) == 168, "plan layout");
static_assert(offsetof(WarpPlan, borderValue) == 176, "plan layout");
static_assert(offsetof(WarpPlan, channels) == 208, "plan layout");
static_assert(offsetof(WarpPlan, outerSpans) == 212, "plan layout");
static_assert(offsetof(WarpPlan, innerSpans) == 216, "plan layout");
static_assert(offsetof(WarpPlan, status) == 220, "plan layout");
static_assert(offsetof(WarpPlan, indexBuffers) == 224, "plan layout");
static_assert(offsetof(WarpPlan, translation) == 232, "plan layout");
static_assert(offsetof(WarpPlan, edgeQuad) == 240, "plan layout");
static_assert(offsetof(WarpPlan, edgeOrientation) == 304, "plan layout");
#endif
static_assert(sizeof(WarpTranslationRecord) == 64, "translation record is 64 bytes");
static_assert(sizeof(RowSpan) == 8 && sizeof(RealPoint) == 16 && sizeof(CornerQuad) == 64, "plan element sizes");

}  // namespace qx

#endif
