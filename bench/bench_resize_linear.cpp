// Linear resize per export and level: 1920x1080 -> 1280x720 and 640x480 ->
// 1920x1080 in one call for the whole destination (8-bit exports with both
// plan kinds: fixed-point weights and float fractions), and a tiled
// 1920x1080 -> 3840x2160 run on 1 and 8 host threads, each thread with its
// own work buffer. Items are destination pixels, so items/s reads as pixels
// per second.
#include <stdint.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "qxImageProcessing.h"

namespace {

// Measures linear resizing in two ways over the same Images setup, which owns the plan, the source
// and the destination. bench makes one call for the whole destination on the calling thread.
// benchTiled cuts the destination into bands that a thread pool shares, with the plan and source
// only read and each thread writing through its own work buffer. Both go through run, which
// selects the export from sample size and channel count and takes the destination offset and tile
// size from its caller. The initialiser at the end registers both families before main starts.
struct Layout {
    const char* name;
    int sampleBytes, channels;
};

struct Shape {
    const char* name;
    RegionSize src, dst;
};

ResultCode run(const Layout& l, int level, const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
               PixelOffset at, RegionSize size, const uint8_t* plan, uint8_t* buffer) {
    namespace t = qx::tables;
    if (l.sampleBytes == 2) {
        const uint16_t* s = reinterpret_cast<const uint16_t*>(src);
        uint16_t* d = reinterpret_cast<uint16_t*>(dst);
        return l.channels == 1
                   ? t::zebiResizeLinear_16u_C1R.level(level)(s, srcStep, d, dstStep, at, size, 1, nullptr, plan, buffer)
                   : t::zebiResizeLinear_16u_C3R.level(level)(s, srcStep, d, dstStep, at, size, 1, nullptr, plan, buffer);
    }
    if (l.channels == 1)
        return t::zebiResizeLinear_8u_C1R.level(level)(src, srcStep, dst, dstStep, at, size, 1, nullptr, plan, buffer);
    if (l.channels == 3)
        return t::zebiResizeLinear_8u_C3R.level(level)(src, srcStep, dst, dstStep, at, size, 1, nullptr, plan, buffer);
    return t::zebiResizeLinear_8u_C4R.level(level)(src, srcStep, dst, dstStep, at, size, 1, nullptr, plan, buffer);
}

struct Images {
    std::vector<uint8_t> plan;
    uint8_t *src, *dst;
    int32_t srcStep, dstStep;
    // The plan kind has to suit the export that will read it: the registrations below ask for
    // fixedPoint with 8-bit layouts only, and 16-bit layouts get the plan of the 16u init. The
    // size query is the same for both kinds and must come first, since it sizes the plan that the
    // init fills.
    Images(const Layout& l, const Shape& sh, bool fixedPoint) {
        int32_t planSize = 0, initSize = 0;
        zebiResizeGetSize_8u(sh.src, sh.dst, resampleLinear, 0, &planSize, &initSize);
        plan.resize(static_cast<size_t>(planSize));
        if (fixedPoint)
            zebiResizeLinearInit_8u(sh.src, sh.dst, plan.data());
        else
            zebiResizeLinearInit_16u(sh.src, sh.dst, plan.data());
        const int32_t pixelBytes = l.sampleBytes * l.channels;
        // Rows are rounded up to a multiple of 64 bytes: a row of 100 bytes would take (100 + 63)
        // & ~63 = 128.
        srcStep = (sh.src.width * pixelBytes + 63) & ~63;
        dstStep = (sh.dst.width * pixelBytes + 63) & ~63;
        src = static_cast<uint8_t*>(zebMalloc(srcStep * sh.src.height));
        dst = static_cast<uint8_t*>(zebMalloc(dstStep * sh.dst.height));
        for (int32_t i = 0; i < srcStep * sh.src.height; ++i) src[i] = static_cast<uint8_t>(i * 131 + 7);
        memset(dst, 0, static_cast<size_t>(dstStep) * sh.dst.height);
    }
    // Images is the sole owner of these two blocks. Both benchmarks keep it as one local object
    // and hand out plain pointers, which must not be used after it goes out of scope.
    ~Images() {
        zebFree(src);
        zebFree(dst);
    }
    // Reads the size from the plan, so it works only once the constructor has filled that plan.
    // The tile is the largest area one call will write with this buffer: the whole destination in
    // bench, one band in benchTiled.
    std::vector<uint8_t> buffer(RegionSize tile, int channels) {
        int32_t size = 0;
        zebiResizeGetBufferSize_8u(plan.data(), tile, channels, &size);
        return std::vector<uint8_t>(static_cast<size_t>(size));
    }
};

void bench(benchmark::State& state, int level, Layout l, Shape sh, bool fixedPoint) {
    Images im(l, sh, fixedPoint);
    std::vector<uint8_t> buffer = im.buffer(sh.dst, l.channels);
    for (auto _ : state) {
        const ResultCode r = run(l, level, im.src, im.srcStep, im.dst, im.dstStep, PixelOffset{0, 0}, sh.dst,
                                 im.plan.data(), buffer.data());
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(sh.dst.width) * sh.dst.height);
}

// Bands of 90 rows (24 in all) handed out to `threads` host threads started
// once, each thread with its own work buffer.
void benchTiled(benchmark::State& state, int level, Layout l, int threads) {
    const Shape sh{"tiled", {1920, 1080}, {3840, 2160}};
    Images im(l, sh, true);
    const RegionSize tile{sh.dst.width, 90};
    std::vector<std::vector<uint8_t>> buffers;
    // One buffer per thread is enough, not one per band, because a thread finishes a band before
    // it takes the next.
    for (int t = 0; t < threads; ++t) buffers.push_back(im.buffer(tile, l.channels));
    const uint8_t* planBytes = im.plan.data();
    const std::function<void(int, int)> band = [&](int b, int t) {
        // Bands do not overlap, so threads write separate rows without locking. As the band height
        // is even, y / 2 is exact: band 5 starts at destination row 450 and source row 225. The
        // source pointer is moved to the band's origin, while the offset passed along still gives
        // the band's place in the whole destination.
        const int32_t y = b * tile.height;
        // 1080 / 2160 reduces to 1 / 2: the band's source origin is row y / 2.
        run(l, level, im.src + static_cast<ptrdiff_t>(y / 2) * im.srcStep, im.srcStep,
            im.dst + static_cast<ptrdiff_t>(y) * im.dstStep, im.dstStep, PixelOffset{0, y}, tile, planBytes,
            buffers[static_cast<size_t>(t)].data());
    };
    // Declared after the images, buffers and band, so it is destroyed first and joins its threads
    // while everything they use still exists.
    qxbench::TaskPool pool(threads);
    for (auto _ : state) {
        pool.round(sh.dst.height / tile.height, band);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(sh.dst.width) * sh.dst.height);
}

const bool registered = [] {
    const Layout layouts[] = {{"8u_C1", 1, 1}, {"8u_C3", 1, 3}, {"8u_C4", 1, 4}, {"16u_C1", 2, 1}, {"16u_C3", 2, 3}};
    const Shape shapes[] = {{"down", {1920, 1080}, {1280, 720}}, {"up", {640, 480}, {1920, 1080}}};
    for (const Layout& l : layouts)
        for (const Shape& s : shapes)
            for (int fixedPoint = 0; fixedPoint < (l.sampleBytes == 1 ? 2 : 1); ++fixedPoint) {
                // Only 8-bit cases come with two plan kinds and need a suffix to keep their names
                // apart, as in ResizeLinear_8u_C3_q14/up/L0.
                const std::string plan = l.sampleBytes == 2 ? "" : (fixedPoint ? "_q14" : "_float");
                qxbench::registerPerLevel(std::string("ResizeLinear_") + l.name + plan + "/" + s.name,
                                          [l, s, fixedPoint](benchmark::State& st, int level) {
                                              bench(st, level, l, s, fixedPoint != 0);
                                          });
            }
    // Wall-clock time: the work of the other threads counts.
    for (const Layout& l : {layouts[0], layouts[1]})
        for (int threads : {1, 8})
            for (int level = 0; level <= qxbench::machineLevel(); ++level) {
                const std::string name = std::string("ResizeLinearTiled_") + l.name + "_q14/threads" +
                                         std::to_string(threads) + "/L" + std::to_string(level);
                // Everything is captured by value: for levels 3 and 4 this runs from main, after
                // the loop variables are gone.
                qxbench::atLevel(level, [name, l, threads, level] {
                    benchmark::RegisterBenchmark(name.c_str(), [l, threads, level](benchmark::State& st) {
                        benchTiled(st, level, l, threads);
                    })->UseRealTime();
                });
            }
    return true;
}();

}  // namespace
