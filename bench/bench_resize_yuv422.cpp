// 4:2:2 resize per kind and level: a 1920x1080 YUYV frame to 1280x720 and to
// 3840x2160, one call for the whole destination, linear with replicated and
// with in-memory borders. Items are destination pixels, so items/s reads as
// pixels per second.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "qxImageProcessing.h"

namespace {

// Times nearest and linear resizing of packed 4:2:2 frames, where a pixel takes two bytes and a
// pair of pixels four. bench builds the plan with the init of the level under test, sizes the work
// buffer from it, and surrounds the source with spare bytes before the timed loop starts. The same
// padded source serves every mode, so cases differ only in kind, border, shape and level.
struct Shape {
    const char* name;
    RegionSize src, dst;
};

struct Mode {
    const char* name;
    int32_t kind, border;
};

void bench(benchmark::State& state, int level, Mode m, Shape sh) {
    namespace t = qx::tables;
    int32_t planSize = 0, initSize = 0, bufferSize = 0;
    zebiResizeYUV422GetSize(sh.src, sh.dst, m.kind, 0, &planSize, &initSize);
    std::vector<uint8_t> plan(static_cast<size_t>(planSize));
    if (m.kind == resampleLinear)
        t::zebiResizeYUV422LinearInit.level(level)(sh.src, sh.dst, plan.data());
    else
        t::zebiResizeYUV422NearestInit.level(level)(sh.src, sh.dst, plan.data());
    // The buffer size is read from the plan, so one of the two inits above must have run first.
    zebiResizeYUV422GetBufSize(plan.data(), sh.dst, &bufferSize);
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
    // One row and one pair of readable surroundings for the in-memory border.
    const int32_t srcStep = (2 * sh.src.width + 8 + 63) & ~63, dstStep = (2 * sh.dst.width + 63) & ~63;
    // Two extra rows give one above and one below the image. For a width of 1920 the step is (3840
    // + 8 + 63) & ~63 = 3904, which holds a 4-byte pair on each side of the 3840 image bytes.
    const int32_t srcBytes = srcStep * (sh.src.height + 2);
    uint8_t* srcMem = static_cast<uint8_t*>(zebMalloc(srcBytes));
    uint8_t* dst = static_cast<uint8_t*>(zebMalloc(dstStep * sh.dst.height));
    for (int32_t i = 0; i < srcBytes; ++i) srcMem[i] = static_cast<uint8_t>(i * 131 + 7);
    // Pixel (0, 0) sits one row down and one pair in. The block must be freed through srcMem, as
    // src points inside it.
    const uint8_t* src = srcMem + srcStep + 4;
    memset(dst, 0, static_cast<size_t>(dstStep) * sh.dst.height);
    const PixelOffset at{0, 0};
    for (auto _ : state) {
        const ResultCode r =
            m.kind == resampleLinear
                ? t::zebiResizeYUV422Linear_8u_C2R.level(level)(src, srcStep, dst, dstStep, at, sh.dst, m.border,
                                                                nullptr, plan.data(), buffer.data())
                : t::zebiResizeYUV422Nearest_8u_C2R.level(level)(src, srcStep, dst, dstStep, at, sh.dst, plan.data(),
                                                                 buffer.data());
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(sh.dst.width) * sh.dst.height);
    zebFree(srcMem);
    zebFree(dst);
}

const bool registered = [] {
    // The border of the nearest mode is a placeholder, since bench passes a border to the linear
    // export only.
    const Mode modes[] = {{"Nearest", resampleNearest, 0},
                          {"Linear_replicate", resampleLinear, borderKindReplicate},
                          {"Linear_inmemory", resampleLinear, borderInMemory}};
    const Shape shapes[] = {{"down", {1920, 1080}, {1280, 720}}, {"up", {1920, 1080}, {3840, 2160}}};
    for (const Mode& m : modes)
        for (const Shape& s : shapes)
            qxbench::registerPerLevel(std::string("ResizeYUV422_") + m.name + "/" + s.name,
                                      [m, s](benchmark::State& st, int level) { bench(st, level, m, s); });
    return true;
}();

}  // namespace
