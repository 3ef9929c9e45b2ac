// Internal services of the resize plans, one copy per processor level. The
// linear and cubic resize functions of a level call the plan helpers of
// their own level; the tests reach every level through resizeCores.
#ifndef QX_RESIZE_RESIZE_INTERNAL_H
#define QX_RESIZE_RESIZE_INTERNAL_H

#include <stdint.h>

#include "qxImageProcessing.h"
#include "resize_plan.h"

namespace qx {

// The level services as a table, so that a caller can pick a level at run
// time (the tests do).
struct ResizeCores {
    // Both sizes come back through the pointers, as the return value carries the status. Tile code
    // rounds the plan pointer up to 64, so plan memory needs slack: an address ending in 0x08
    // moves on by 56 bytes, and the worst case is 63.
    ResultCode (*getSize)(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t sampleType,
                          int32_t kind, int32_t antialias, int32_t* planSize, int32_t* initSize);
    // The nearest resize fills its work buffer with one 32-bit column offset per clipped column,
    // then one row index per clipped row: a 100 by 50 tile uses 600 bytes.
    ResultCode (*getBufferSize)(const uint8_t* plan, int32_t tileW, int32_t tileH, int32_t channels,
                                int32_t* bufferSize);
    // Shares its signature with the two linear inits below, so swapping them in a positional
    // initialiser still compiles. Nearest tiles rebase the plan's index tables to the tile's
    // origin: with srcReduced 3 and dstReduced 2, offset 5 gives floor(7.5) = 7, and table entry 8
    // becomes column 1.
    ResultCode (*nearestInit)(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t sampleType,
                              uint32_t tag, uint8_t* plan);
    ResultCode (*linearInit8u)(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t sampleType,
                               uint32_t tag, uint8_t* plan);
    ResultCode (*linearInit16u)(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t sampleType,
                                uint32_t tag, uint8_t* plan);
    void (*axisFractions)(ResizeAxis* axis, float* table, int32_t radius);
    // Q14 represents one as 16384, so an int16_t spans -2 to just under 2.
    void (*axisQ14)(ResizeAxis* axis, int16_t* table, int32_t radius, int32_t pairs);
    void (*axisDoubleFractions)(ResizeAxis* axis, double* table, int32_t radius);
    // Takes b and c at run time; the three variants below have no such parameters, so the caller
    // must pick the one that fits its pair.
    void (*cubicWeightsGeneral)(const float* fractions, float b, float c, int32_t count, float* weights);
    void (*cubicWeightsB05C03)(const float* fractions, int32_t count, float* weights);
    void (*cubicWeightsB1C0)(const float* fractions, int32_t count, float* weights);
    void (*cubicWeightsB0C05)(const float* fractions, int32_t count, float* weights);
};

// Signatures must match the ResizeCores members they are stored in. The cubic init has no table
// entry and is called by its qualified name. The extern matters: a namespace-scope const otherwise
// has internal linkage, so the defining source must see this declaration. Keep line comments out
// of the body, as the continuations would extend them over the lines that follow.
#define QX_RESIZE_DECLARE_LEVEL(ns)                                                                              \
    namespace ns {                                                                                               \
    ResultCode resizeGetSizeCore(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t sampleType,     \
                                 int32_t kind, int32_t antialias, int32_t* planSize, int32_t* initSize);        \
    ResultCode resizeGetBufferSizeCore(const uint8_t* plan, int32_t tileW, int32_t tileH, int32_t channels,      \
                                       int32_t* bufferSize);                                                     \
    ResultCode resizeNearestInitCore(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t sampleType, \
                                     uint32_t tag, uint8_t* plan);                                               \
    ResultCode resizeLinearInitCore8u(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,                    \
                                      int32_t sampleType, uint32_t tag, uint8_t* plan);                          \
    ResultCode resizeLinearInitCore16u(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,                   \
                                       int32_t sampleType, uint32_t tag, uint8_t* plan);                         \
    ResultCode resizeCubicInitCore(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t sampleType,   \
                                   uint32_t tag, float b, float c, uint8_t* plan, uint8_t* initBuffer);          \
    void resizeAxisFractions(ResizeAxis* axis, float* table, int32_t radius);                                    \
    void resizeAxisQ14(ResizeAxis* axis, int16_t* table, int32_t radius, int32_t pairs);                         \
    void resizeAxisDoubleFractions(ResizeAxis* axis, double* table, int32_t radius);                             \
    extern const ResizeCores resizeCores;                                                                        \
    }

// These only declare; using a level whose definitions are not linked in fails at link time.
QX_RESIZE_DECLARE_LEVEL(sse2)
QX_RESIZE_DECLARE_LEVEL(ssse3)
QX_RESIZE_DECLARE_LEVEL(sse42)
QX_RESIZE_DECLARE_LEVEL(avx)
QX_RESIZE_DECLARE_LEVEL(avx2)

#undef QX_RESIZE_DECLARE_LEVEL

}  // namespace qx

#endif
