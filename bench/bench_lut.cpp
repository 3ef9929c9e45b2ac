// In-place lookups per export and level on 1920x1080: the 8-bit C1, C3 and
// AC4 lookups and the 16-bit C1 and C3 lookups (linear plans, so the 16-bit
// ones take the table path), and the 16-bit step plans' small-image path on
// a 64x64 region. Items are pixels, so items/s reads as pixels per second.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "qxImageProcessing.h"

namespace {

// Times one prebuilt lookup plan applied again and again to one image, at a chosen processor
// level. The initialiser at the end registers the cases before main runs. Each registered body
// hands its case to bench, which builds the plan and the image untimed and then calls run in the
// timed loop, where sample width and layout select the export. The image is changed in place and
// not refilled, so each pass looks up the output of the pass before it.
struct Case {
    const char* name;
    bool wide;
    int32_t layout;
    int samples;
    int32_t mode;
    RegionSize size;
};

// A wide case must be C1 or C3, because every other layout falls through to the C3 call. For 8-bit
// samples the fall-through is AC4.
ResultCode run(const Case& c, int level, void* image, int32_t step, const LutPlan* plan) {
    namespace t = qx::tables;
    if (c.wide) {
        uint16_t* p = static_cast<uint16_t*>(image);
        return c.layout == layoutC1 ? t::zebiLUT_16u_C1IR.level(level)(p, step, c.size, plan)
                                    : t::zebiLUT_16u_C3IR.level(level)(p, step, c.size, plan);
    }
    uint8_t* p = static_cast<uint8_t*>(image);
    if (c.layout == layoutC1) return t::zebiLUT_8u_C1IR.level(level)(p, step, c.size, plan);
    if (c.layout == layoutC3) return t::zebiLUT_8u_C3IR.level(level)(p, step, c.size, plan);
    return t::zebiLUT_8u_AC4IR.level(level)(p, step, c.size, plan);
}

void bench(benchmark::State& state, int level, Case c) {
    // A gamma-like curve: eight ascending levels per channel.
    const int top = c.wide ? 65536 : 256;
    std::vector<int32_t> levels, values;
    // Nine points bound eight equal segments, and the last level lies one past the largest sample.
    // With 8 bits, i = 4 gives level 128 and value 255 * 16 / 64 = 63, and i = 8 gives 256 and
    // 255.
    for (int i = 0; i <= 8; ++i) {
        levels.push_back(i * top / 8);
        values.push_back(static_cast<int32_t>((top - 1) * (i * i) / 64));
    }
    const int32_t* v[4] = {values.data(), values.data(), values.data(), values.data()};
    const int32_t* l[4] = {levels.data(), levels.data(), levels.data(), levels.data()};
    int32_t counts[4] = {9, 9, 9, 9};
    int32_t planSize = 0;
    zebiLUT_GetSize(c.mode, c.wide ? sampleU16 : sampleU8, c.layout, c.size, counts, &planSize);
    LutPlan* plan = static_cast<LutPlan*>(zebMalloc(planSize));
    const ResultCode built = (c.wide ? zebiLUT_Init_16u : zebiLUT_Init_8u)(c.mode, c.layout, c.size, v, l, counts, plan);
    const int32_t rowBytes = c.size.width * c.samples * (c.wide ? 2 : 1);
    const int32_t step = (rowBytes + 63) & ~63;
    uint8_t* image = static_cast<uint8_t*>(zebMalloc(step * c.size.height));
    for (int32_t i = 0; i < step * c.size.height; ++i) image[i] = static_cast<uint8_t>(i * 131 + 7);
    // An error set before the loop makes it run no iterations, so a plan that failed to build is
    // not applied, while both blocks are still freed below.
    if (built != resultOk) state.SkipWithError("plan not built");
    for (auto _ : state) {
        const ResultCode r = run(c, level, image, step, plan);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(c.size.width) * c.size.height);
    zebFree(image);
    zebFree(plan);
}

const bool registered = [] {
    const RegionSize hd{1920, 1080};
    const Case cases[] = {
        {"8u_C1IR", false, layoutC1, 1, lutModeLinear, hd},   {"8u_C3IR", false, layoutC3, 3, lutModeLinear, hd},
        {"8u_AC4IR", false, layoutAC4, 4, lutModeLinear, hd}, {"16u_C1IR", true, layoutC1, 1, lutModeLinear, hd},
        {"16u_C3IR", true, layoutC3, 3, lutModeLinear, hd},
        {"16u_C1IR_step_64x64", true, layoutC1, 1, lutModeStep, {64, 64}},
        {"16u_C3IR_step_64x64", true, layoutC3, 3, lutModeStep, {64, 64}},
    };
    // The case is captured by value because the body runs from main, long after this local array
    // is gone.
    for (const Case& c : cases)
        qxbench::registerPerLevel(std::string("LUT_") + c.name, [c](benchmark::State& st, int level) { bench(st, level, c); });
    return true;
}();

}  // namespace
