// The sharpening filter's internal interface, level by level: the
// copy-with-border routines that build bordered tiles, the tiled border
// filter driver, its work-buffer size and the table of row kernels. Level
// independent, so that the tests can reach every level's routines through
// filterLevel(level).
#ifndef QX_FILTER_FILTER_API_H
#define QX_FILTER_FILTER_API_H

#include <stdint.h>

#include "qxImageProcessing.h"

namespace qx {
namespace filter {

enum : int32_t { filterLaplacian = 0, filterSharpen = 1 };
enum : int32_t { mask3x3 = 33, mask5x5 = 55 };

// A row kernel filters the width x height rectangle at src into dst. The
// caller guarantees that the frame of one (3x3) or two (5x5) pixels around
// the rectangle is readable; work is the work buffer rounded up to 32 bytes.
using RowKernel = void (*)(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width,
                           int32_t height, void* work);
constexpr int kRowKernelCount = 48;

// Copy with border: (source, source step, source width, source height,
// destination, destination step, destination width, destination height,
// top margin, left margin[, value]). Widths in pixels, steps in bytes.
using CopyConst8uC1 = ResultCode (*)(const void*, int32_t, int32_t, int32_t, void*, int32_t, int32_t, int32_t,
                                     int32_t, int32_t, uint8_t);
using CopyConst16C1 = ResultCode (*)(const void*, int32_t, int32_t, int32_t, void*, int32_t, int32_t, int32_t,
                                     int32_t, int32_t, int16_t);
using CopyConst32C1 = ResultCode (*)(const void*, int32_t, int32_t, int32_t, void*, int32_t, int32_t, int32_t,
                                     int32_t, int32_t, uint32_t);
using CopyConst8uCn = ResultCode (*)(const void*, int32_t, int32_t, int32_t, void*, int32_t, int32_t, int32_t,
                                     int32_t, int32_t, const uint8_t*);
using CopyConst16Cn = ResultCode (*)(const void*, int32_t, int32_t, int32_t, void*, int32_t, int32_t, int32_t,
                                     int32_t, int32_t, const int16_t*);
using CopyConst32Cn = ResultCode (*)(const void*, int32_t, int32_t, int32_t, void*, int32_t, int32_t, int32_t,
                                     int32_t, int32_t, const uint32_t*);
using CopyReplicate = ResultCode (*)(const void*, int32_t, int32_t, int32_t, void*, int32_t, int32_t, int32_t,
                                     int32_t, int32_t);
// In place: (region's first pixel, step, region width, region height,
// buffer width, buffer height, top, left).
using ReplicateInPlace = ResultCode (*)(void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

using BorderTiled = ResultCode (*)(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, int32_t width,
                                   int32_t height, int32_t maskSize, int32_t border, const void* pValue,
                                   void* pBuffer, int32_t sampleType, int32_t layout, int32_t filterKind);
using BufferSize = ResultCode (*)(int32_t width, int32_t height, int32_t maskSize, int32_t srcType,
                                  int32_t dstType, int32_t channels, int32_t* pBufferSize);

// One level's routines. Index [w][l] of the replicate tables: sample width
// class (0 one byte, 1 two bytes, 2 four bytes), layout (0 C1, 1 C3, 2 C4).
struct FilterLevel {
    CopyConst8uC1 copyConstBorder8uC1;
    CopyConst8uCn copyConstBorder8uC3, copyConstBorder8uC4;
    CopyConst16C1 copyConstBorder16C1;
    CopyConst16Cn copyConstBorder16C3, copyConstBorder16C4;
    CopyConst32C1 copyConstBorder32C1;
    CopyConst32Cn copyConstBorder32C3, copyConstBorder32C4;
    CopyReplicate copyReplicateBorder[3][3];
    ReplicateInPlace replicateBorderInPlace[3][3];
    BorderTiled filterBorderTiled;
    const RowKernel* rowKernels;  // kRowKernelCount entries
    void (*endSimdRows)();
};

// The routines of a level (0 to 4).
const FilterLevel& filterLevel(int level);

// Index of a row kernel in the table (for the tests; level code computes
// it in place so that no inline function is shared between levels).
constexpr int rowKernelIndex(int filterKind, int typeGroup, bool mask5, int layoutIndex) {
    return 24 * filterKind + 8 * typeGroup + (mask5 ? 4 : 0) + layoutIndex;
}

}  // namespace filter

// The three copies of the work-buffer size routine (levels 0, 3 and 4 share
// the first).
namespace sse2 { ResultCode filterBorderBufferSize(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t*); }
namespace ssse3 { ResultCode filterBorderBufferSize(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t*); }
namespace sse42 { ResultCode filterBorderBufferSize(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t*); }

}  // namespace qx

#endif
