// Internal routines of the nearest warp that the tests reach directly, one
// copy per processor level.
#ifndef QX_WARP_WARP_NEAREST_H
#define QX_WARP_WARP_NEAREST_H

#include <stdint.h>

#include "warp_plan.h"

namespace qx {

// The smooth-edge routines of one level, for the library's own tests.
struct WarpNearestCores {
    void (*warpSmoothEdgeBlend)(uintptr_t dstOrigin, int32_t dstStep, int32_t pixelFormat, int32_t outerX,
                                int32_t outerY, int32_t innerX, int32_t innerY, double outerWeight,
                                double innerWeight);
    void (*warpSmoothEdge)(uintptr_t dstOrigin, int32_t dstStep, int32_t pixelFormat, const CornerQuad* quad,
                           int32_t tileX0, int32_t tileY0, int32_t tileX1, int32_t tileY1, int32_t orientation,
                           const WarpPlan* plan);
};

// The turn copies' layouts, in the order of the tables of WarpTurnCopies.
enum WarpTurnLayout { turn16uC1, turn16uC3, turn8uC1, turn8uC3, turn8uC4, turnLayoutCount };

// The border kernels' runs and rows of one layout, for the library's own
// tests. `kind` is the border kind whose guard applies: 7 (transparent)
// leaves a pixel whose index lies outside the source as it was, 1
// (replicate) and 6 (constant) clamp it. The row has its column-0 source
// values at (xr, yr), its column 0 at dstRow, and the source its last
// column and row at maxX, maxY.
//
// The run over a span of n columns from column s, as the kernels walk it:
// each run decides by itself whether it may go without bounds tests.
typedef void (*WarpSpanRunFn)(int32_t kind, uintptr_t src, int32_t srcStep, uintptr_t dstRow, int32_t maxX,
                              int32_t maxY, int32_t s, int32_t n, double xr, double yr, const double* c);
// One kernel row: for kind 7 the run of span's columns within first .. last;
// for kinds 1 and 6 the row part first .. last, the columns of `span` (none
// where it is null) as a run over a span, the other columns clamped.
typedef void (*WarpKernelRowFn)(int32_t kind, uintptr_t src, int32_t srcStep, uintptr_t dstRow, int32_t maxX,
                                int32_t maxY, int32_t first, int32_t last, const RowSpan* span, double xr, double yr,
                                const double* c);

// How a quarter-turn strip copies one of its rows.
enum WarpTurnRowMethod { turnRowPairs = 0, turnRowUnrolled = 1, turnRowVector = 2 };

typedef ResultCode (*WarpShiftCopyRowsFn)(uintptr_t src, int32_t srcStep, uintptr_t dst, int32_t dstStep,
                                          int32_t rowBytes, int32_t rows);
// The copy of one row, or of one piece of a row of more than 2^30 bytes.
typedef ResultCode (*WarpRowPieceCopyFn)(const void* src, void* dst, int32_t bytes);
// The shift copy's rows and pieces, each handed to `copy` in place of the
// byte copy it makes.
typedef ResultCode (*WarpShiftCopyRowsThroughFn)(WarpRowPieceCopyFn copy, uintptr_t src, int32_t srcStep,
                                                 uintptr_t dst, int32_t dstStep, int32_t rowBytes, int32_t rows);
typedef void (*WarpHalfTurnFn)(uintptr_t src, uintptr_t dst, int32_t rows, int32_t cols, int32_t srcStep,
                               int32_t dstStep);
typedef void (*WarpQuarterTurnFn)(uintptr_t src, uintptr_t dst, int32_t rows, int32_t cols, int32_t srcStepPerColumn,
                                  int32_t dstStep, int32_t srcPixelsPerRow);
typedef int32_t (*WarpTurnRowMethodFn)(uintptr_t rowSrc, uintptr_t rowDst, int32_t cols, int32_t srcStepPerColumn);
typedef void (*WarpTurnRowGroupsFn)(uintptr_t rowDst, int32_t cols, int32_t* first, int32_t* end);
typedef bool (*WarpTurnStripApartFn)(uintptr_t src, uintptr_t dst, int32_t rows, int32_t cols,
                                     int32_t srcStepPerColumn, int32_t dstStep, int32_t srcPixelsPerRow);

// The translation and turn copies that one level's tile engines call (a
// level may call another level's form), for the library's own tests.
struct WarpTurnCopies {
    WarpShiftCopyRowsFn shiftCopyRows;
    WarpShiftCopyRowsThroughFn shiftCopyRowsThrough;  // shiftCopyRows with its row copy replaced
    WarpHalfTurnFn halfTurn[turnLayoutCount];
    WarpQuarterTurnFn quarterTurn[turnLayoutCount];
    WarpQuarterTurnFn quarterTurnRows[turnLayoutCount];  // one strip of quarterTurn
    WarpTurnRowMethodFn rowMethod[turnLayoutCount];      // the method quarterTurnRows takes for a row
    WarpTurnRowGroupsFn rowGroups[turnLayoutCount];      // the columns that method copies in whole groups
    WarpTurnStripApartFn stripApart[turnLayoutCount];    // whether every row of a strip takes the grouped method
};

// The runs and rows of one level's border kernels, in the order of the
// turn layouts, for the library's own tests.
struct WarpKernelRuns {
    WarpSpanRunFn spanRun[turnLayoutCount];
    WarpKernelRowFn row[turnLayoutCount];
};

#define QX_WARP_NEAREST_DECLARE_LEVEL(ns)                                                                          \
    namespace ns {                                                                                                 \
    /* Blends pixel (outerX, outerY) with pixel (innerX, innerY) by the two weights, every sample. */              \
    void warpSmoothEdgeBlend(uintptr_t dstOrigin, int32_t dstStep, int32_t pixelFormat, int32_t outerX,           \
                             int32_t outerY, int32_t innerX, int32_t innerY, double outerWeight,                  \
                             double innerWeight);                                                                  \
    /* Blends the background into the slanted edges of the plan's quadrangle inside a tile. */                     \
    void warpSmoothEdge(uintptr_t dstOrigin, int32_t dstStep, int32_t pixelFormat, const CornerQuad* quad,        \
                        int32_t tileX0, int32_t tileY0, int32_t tileX1, int32_t tileY1, int32_t orientation,      \
                        const WarpPlan* plan);                                                                     \
    extern const WarpNearestCores warpNearestCores;                                                                \
    /* Translation and turn copies; PX is the pixel size, which names the layout. */                              \
    ResultCode warpShiftCopyRows(uintptr_t src, int32_t srcStep, uintptr_t dst, int32_t dstStep, int32_t rowBytes, \
                                 int32_t rows);                                                                    \
    ResultCode warpShiftCopyRowsThrough(WarpRowPieceCopyFn copy, uintptr_t src, int32_t srcStep, uintptr_t dst,   \
                                        int32_t dstStep, int32_t rowBytes, int32_t rows);                         \
    template <int PX>                                                                                              \
    void warpHalfTurn(uintptr_t src, uintptr_t dst, int32_t rows, int32_t cols, int32_t srcStep, int32_t dstStep); \
    template <int PX>                                                                                              \
    void warpQuarterTurn(uintptr_t src, uintptr_t dst, int32_t rows, int32_t cols, int32_t srcStepPerColumn,      \
                         int32_t dstStep, int32_t srcPixelsPerRow);                                                \
    template <int PX>                                                                                              \
    void warpQuarterTurnRows(uintptr_t src, uintptr_t dst, int32_t rows, int32_t cols, int32_t srcStepPerColumn,  \
                             int32_t dstStep, int32_t srcPixelsPerRow);                                            \
    template <int PX>                                                                                              \
    int32_t warpQuarterTurnRowMethod(uintptr_t rowSrc, uintptr_t rowDst, int32_t cols, int32_t srcStepPerColumn); \
    template <int PX>                                                                                              \
    void warpQuarterTurnRowGroups(uintptr_t rowDst, int32_t cols, int32_t* first, int32_t* end);                  \
    template <int PX>                                                                                              \
    bool warpQuarterTurnStripApart(uintptr_t src, uintptr_t dst, int32_t rows, int32_t cols,                      \
                                   int32_t srcStepPerColumn, int32_t dstStep, int32_t srcPixelsPerRow);           \
    extern const WarpTurnCopies warpTurnCopies;                                                                    \
    extern const WarpKernelRuns warpKernelRuns;                                                                    \
    }

QX_WARP_NEAREST_DECLARE_LEVEL(sse2)
QX_WARP_NEAREST_DECLARE_LEVEL(ssse3)
QX_WARP_NEAREST_DECLARE_LEVEL(sse42)
QX_WARP_NEAREST_DECLARE_LEVEL(avx)
QX_WARP_NEAREST_DECLARE_LEVEL(avx2)

#undef QX_WARP_NEAREST_DECLARE_LEVEL

}  // namespace qx

#endif
