// Cubic resize (B = 0, C = 0.5, replicated borders) per layout and level: 1920x1080 -> 1280x720 and
// 640x480 -> 1920x1080, one call for the whole destination. Items are
// destination pixels, so items/s reads as pixels per second.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "qxImageProcessing.h"

namespace {

// Times a cubic resize of a synthetic image for each pair of sample layout and shape. bench
// prepares the plan, work buffer and images once, outside the timing, and the loop then repeats a
// single run call that writes the whole destination from offset (0, 0). run selects the export
// from sample size and channel count. Plan and source stay the same between iterations, so each
// one does the same work.
struct Layout {
    const char* name;
    int sampleBytes, channels;
};

struct Shape {
    const char* name;
    RegionSize src, dst;
};

ResultCode run(const Layout& l, int level, const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
               RegionSize size, const uint8_t* plan, uint8_t* buffer) {
    namespace t = qx::tables;
    const PixelOffset at{0, 0};
    // Only the pointer type changes for 16-bit samples. The steps stay in bytes, as bench derives
    // them from sampleBytes.
    if (l.sampleBytes == 2) {
        const uint16_t* s = reinterpret_cast<const uint16_t*>(src);
        uint16_t* d = reinterpret_cast<uint16_t*>(dst);
        return l.channels == 1 ? t::zebiResizeCubic_16u_C1R.level(level)(s, srcStep, d, dstStep, at, size, 0x01, nullptr, plan, buffer)
                               : t::zebiResizeCubic_16u_C3R.level(level)(s, srcStep, d, dstStep, at, size, 0x01, nullptr, plan, buffer);
    }
    if (l.channels == 1) return t::zebiResizeCubic_8u_C1R.level(level)(src, srcStep, dst, dstStep, at, size, 0x01, nullptr, plan, buffer);
    if (l.channels == 3) return t::zebiResizeCubic_8u_C3R.level(level)(src, srcStep, dst, dstStep, at, size, 0x01, nullptr, plan, buffer);
    return t::zebiResizeCubic_8u_C4R.level(level)(src, srcStep, dst, dstStep, at, size, 0x01, nullptr, plan, buffer);
}

void bench(benchmark::State& state, int level, Layout l, Shape sh) {
    int32_t planSize = 0, initSize = 0, bufferSize = 0;
    // The order matters: this call gives the sizes of plan and init, the init call fills the plan,
    // and the buffer size is then read from the filled plan. The 16-bit layouts go through the
    // same three calls.
    zebiResizeGetSize_8u(sh.src, sh.dst, resampleCubic, 0, &planSize, &initSize);
    std::vector<uint8_t> plan(static_cast<size_t>(planSize)), init(static_cast<size_t>(initSize));
    zebiResizeCubicInit_8u(sh.src, sh.dst, 0.0f, 0.5f, plan.data(), init.data());
    zebiResizeGetBufferSize_8u(plan.data(), sh.dst, l.channels, &bufferSize);
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
    const int32_t pixelBytes = l.sampleBytes * l.channels;
    const int32_t srcStep = (sh.src.width * pixelBytes + 63) & ~63, dstStep = (sh.dst.width * pixelBytes + 63) & ~63;
    uint8_t* src = static_cast<uint8_t*>(zebMalloc(srcStep * sh.src.height));
    uint8_t* dst = static_cast<uint8_t*>(zebMalloc(dstStep * sh.dst.height));
    // 131 is odd, so any 256 consecutive bytes hold each value once. The largest image, 11520 *
    // 1080 bytes, keeps i * 131 below 2^31.
    for (int32_t i = 0; i < srcStep * sh.src.height; ++i) src[i] = static_cast<uint8_t>(i * 131 + 7);
    // Writing the destination once here keeps first-touch page faults on it out of the timed loop.
    memset(dst, 0, static_cast<size_t>(dstStep) * sh.dst.height);
    for (auto _ : state) {
        const ResultCode r = run(l, level, src, srcStep, dst, dstStep, sh.dst, plan.data(), buffer.data());
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(sh.dst.width) * sh.dst.height);
    zebFree(src);
    zebFree(dst);
}

const bool registered = [] {
    const Layout layouts[] = {{"8u_C1", 1, 1}, {"8u_C3", 1, 3}, {"8u_C4", 1, 4}, {"16u_C1", 2, 1}, {"16u_C3", 2, 3}};
    const Shape shapes[] = {{"down", {1920, 1080}, {1280, 720}}, {"up", {640, 480}, {1920, 1080}}};
    // Five layouts and two shapes give ten names, each repeated per level. Layout and shape are
    // copied into the body, which outlives these arrays.
    for (const Layout& l : layouts)
        for (const Shape& s : shapes)
            qxbench::registerPerLevel(std::string("ResizeCubic_") + l.name + "/" + s.name,
                                      [l, s](benchmark::State& st, int level) { bench(st, level, l, s); });
    return true;
}();

}  // namespace
