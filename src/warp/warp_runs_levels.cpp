// The border kernels' runs and row parts at each processor level, reached
// directly by the library's own tests. This unit compiles its own copy of
// the runs, apart from the kernels' unit, so that reaching them from here
// leaves the kernels' code as it is.
#include "level.h"
#include "warp_nearest.h"
#include "warp_runs.h"

QX_LEVEL_BEGIN

namespace {

// The runs and rows of the border kernels, with the guard of the border
// kind: transparent (7) leaves, the others clamp.
template <int PX>
void kernelSpanRun(int32_t kind, uintptr_t src, int32_t srcStep, uintptr_t dstRow, int32_t maxX, int32_t maxY,
                   int32_t s, int32_t n, double xr, double yr, const double* c) {
    const RowTarget<PX> t = {src, srcStep, dstRow, maxX, maxY};
    if (kind == 7)
        spanRun<PX, guardSkip>(t, s, s + n - 1, xr, yr, c);
    else
        spanRun<PX, guardClamp>(t, s, s + n - 1, xr, yr, c);
}

template <int PX>
void kernelRow(int32_t kind, uintptr_t src, int32_t srcStep, uintptr_t dstRow, int32_t maxX, int32_t maxY,
               int32_t first, int32_t last, const RowSpan* span, double xr, double yr, const double* c) {
    const RowTarget<PX> t = {src, srcStep, dstRow, maxX, maxY};
    if (kind != 7) {
        clampedRow<PX>(t, first, last, span != nullptr, span, xr, yr, c, kind == 1);
        return;
    }
    const int32_t a = span ? maxI(span->first, first) : 1, b = span ? minI(span->last, last) : 0;
    if (a <= b) spanRun<PX, guardSkip>(t, a, b, xr, yr, c);
}

}  // namespace

static_assert(turn16uC1 == 0 && turn16uC3 == 1 && turn8uC1 == 2 && turn8uC3 == 3 && turn8uC4 == 4,
              "the tables below follow the turn layouts");
const WarpKernelRuns warpKernelRuns = {
    {&kernelSpanRun<2>, &kernelSpanRun<6>, &kernelSpanRun<1>, &kernelSpanRun<3>, &kernelSpanRun<4>},
    {&kernelRow<2>, &kernelRow<6>, &kernelRow<1>, &kernelRow<3>, &kernelRow<4>},
};

QX_LEVEL_END
