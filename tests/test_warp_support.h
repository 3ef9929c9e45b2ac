// Small helpers of the nearest-warp test programs that check the border
// kernels and the smooth-edge pass against scalar models: the five layouts,
// one level's warp export of a layout, a plan buffer and the per-level seams.
#ifndef QX_TESTS_TEST_WARP_SUPPORT_H
#define QX_TESTS_TEST_WARP_SUPPORT_H

#include <stdint.h>
#include <string.h>

#include <vector>

#include "qxtest.h"
#include "warp/warp_geometry.h"
#include "warp/warp_nearest.h"
#include "warp/warp_plan.h"

namespace warptest {

// A pixel layout of the warp exports: samples of 1 or 2 bytes.
struct WarpLayout {
    const char* name;
    int channels, sampleBytes;
    int px() const { return channels * sampleBytes; }
    int32_t sampleType() const { return sampleBytes == 1 ? 1 : 5; }
    // The code the tile engine hands the smooth-edge pass.
    int32_t passFormat() const { return (sampleBytes == 2 ? 16 : 0) | (channels == 1 ? 0 : channels == 3 ? 1 : 4); }
};
inline const std::vector<WarpLayout>& warpLayouts() {
    static const std::vector<WarpLayout> all = {
        {"8u C1", 1, 1}, {"8u C3", 3, 1}, {"8u C4", 4, 1}, {"16u C1", 1, 2}, {"16u C3", 3, 2}};
    return all;
}

// One level's warp export of a layout, called on untyped pixels.
inline ResultCode warpTile(int level, const WarpLayout& l, const void* src, int32_t srcStep, void* dst,
                           int32_t dstStep, PixelOffset offset, RegionSize size, const void* plan) {
    uint8_t buffer[128];
    const uint8_t* p = static_cast<const uint8_t*>(plan);
    namespace t = qx::tables;
    if (l.sampleBytes == 2) {
        const uint16_t* s = static_cast<const uint16_t*>(src);
        uint16_t* d = static_cast<uint16_t*>(dst);
        return l.channels == 1 ? qxtest::impl(t::zebiWarpAffineNearest_16u_C1R, level)(s, srcStep, d, dstStep,
                                                                                        offset, size, p, buffer)
                               : qxtest::impl(t::zebiWarpAffineNearest_16u_C3R, level)(s, srcStep, d, dstStep,
                                                                                        offset, size, p, buffer);
    }
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* d = static_cast<uint8_t*>(dst);
    if (l.channels == 1)
        return qxtest::impl(t::zebiWarpAffineNearest_8u_C1R, level)(s, srcStep, d, dstStep, offset, size, p, buffer);
    if (l.channels == 3)
        return qxtest::impl(t::zebiWarpAffineNearest_8u_C3R, level)(s, srcStep, d, dstStep, offset, size, p, buffer);
    return qxtest::impl(t::zebiWarpAffineNearest_8u_C4R, level)(s, srcStep, d, dstStep, offset, size, p, buffer);
}

// Room for a plan header and its span tables, 8-byte aligned.
struct PlanBuffer {
    std::vector<double> words;
    PlanBuffer() : words(1 << 14, 0.0) {}
    uint8_t* data() { return reinterpret_cast<uint8_t*>(words.data()); }
    qx::WarpPlan& header() { return *reinterpret_cast<qx::WarpPlan*>(data()); }
    // Span table storage behind the header.
    qx::RowSpan* spans(size_t entryOffset) {
        return reinterpret_cast<qx::RowSpan*>(data() + qx::warpPlanHeaderBytes) + entryOffset;
    }
};

inline const qx::WarpNearestCores& nearestSeams(int level) {
    static const qx::WarpNearestCores* all[5] = {&qx::sse2::warpNearestCores, &qx::ssse3::warpNearestCores,
                                                 &qx::sse42::warpNearestCores, &qx::avx::warpNearestCores,
                                                 &qx::avx2::warpNearestCores};
    return *all[level];
}

// The translation and turn copies of one level.
inline const qx::WarpTurnCopies& turnCopies(int level) {
    static const qx::WarpTurnCopies* all[5] = {&qx::sse2::warpTurnCopies, &qx::ssse3::warpTurnCopies,
                                               &qx::sse42::warpTurnCopies, &qx::avx::warpTurnCopies,
                                               &qx::avx2::warpTurnCopies};
    return *all[level];
}

// The border kernels' runs and rows of one level.
inline const qx::WarpKernelRuns& kernelRuns(int level) {
    static const qx::WarpKernelRuns* all[5] = {&qx::sse2::warpKernelRuns, &qx::ssse3::warpKernelRuns,
                                               &qx::sse42::warpKernelRuns, &qx::avx::warpKernelRuns,
                                               &qx::avx2::warpKernelRuns};
    return *all[level];
}

// The index of a layout in the tables of the per-level seams (WarpTurnLayout).
inline int seamLayout(const WarpLayout& l) {
    if (l.sampleBytes == 2) return l.channels == 1 ? qx::turn16uC1 : qx::turn16uC3;
    return l.channels == 1 ? qx::turn8uC1 : l.channels == 3 ? qx::turn8uC3 : qx::turn8uC4;
}

inline const qx::WarpGeometryCores& geometrySeams(int level) {
    static const qx::WarpGeometryCores* all[5] = {&qx::sse2::warpGeometryCores, &qx::ssse3::warpGeometryCores,
                                                  &qx::sse42::warpGeometryCores, &qx::avx::warpGeometryCores,
                                                  &qx::avx2::warpGeometryCores};
    return *all[level];
}

}  // namespace warptest

#endif
