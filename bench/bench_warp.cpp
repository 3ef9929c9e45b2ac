// Warp plans and the nearest-neighbour warp per level: the plan build of a
// 1920x1080 30-degree rotation, and the warp of a 1920x1080 frame rotated by
// 30 degrees about its centre or shifted by whole pixels, one call for the
// whole destination and 8 host threads on row bands. Items are destination
// pixels, so items/s reads as pixels per second.
#include <stdint.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>
#include <utility>

#include "bench_support.h"
#include "qxImageProcessing.h"
#include "warp/warp_plan.h"

namespace {

namespace t = qx::tables;

struct Layout {
    const char* name;
    int sampleBytes, channels;
};
const Layout layouts[] = {{"8u_C1R", 1, 1}, {"8u_C3R", 1, 3}, {"8u_C4R", 1, 4}, {"16u_C1R", 2, 1}, {"16u_C3R", 2, 3}};
const RegionSize frame = {1920, 1080};

ResultCode run(const Layout& l, int level, const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
               PixelOffset at, RegionSize size, const uint8_t* plan, uint8_t* buffer) {
    if (l.sampleBytes == 2) {
        const uint16_t* s = reinterpret_cast<const uint16_t*>(src);
        uint16_t* d = reinterpret_cast<uint16_t*>(dst);
        return l.channels == 1 ? t::zebiWarpAffineNearest_16u_C1R.level(level)(s, srcStep, d, dstStep, at, size, plan, buffer)
                               : t::zebiWarpAffineNearest_16u_C3R.level(level)(s, srcStep, d, dstStep, at, size, plan, buffer);
    }
    if (l.channels == 1) return t::zebiWarpAffineNearest_8u_C1R.level(level)(src, srcStep, dst, dstStep, at, size, plan, buffer);
    if (l.channels == 3) return t::zebiWarpAffineNearest_8u_C3R.level(level)(src, srcStep, dst, dstStep, at, size, plan, buffer);
    return t::zebiWarpAffineNearest_8u_C4R.level(level)(src, srcStep, dst, dstStep, at, size, plan, buffer);
}

void rotation(int level, double angle, double c[2][3]) {
    double xs = 0, ys = 0;
    t::zebiGetRotateShift.level(level)(959.5, 539.5, angle, &xs, &ys);
    t::zebiGetRotateTransform.level(level)(angle, xs, ys, c);
}

std::vector<uint8_t> makePlan(int level, const Layout& l, const double c[2][3], int border) {
    int32_t planSize = 0, initSize = 0;
    t::zebiWarpAffineGetSize.level(level)(frame, frame, l.sampleBytes == 2 ? 5 : 1, c, 1, 0, border, &planSize, &initSize);
    std::vector<uint8_t> plan(static_cast<size_t>(planSize));
    const double value[4] = {0, 0, 0, 0};
    t::zebiWarpAffineNearestInit.level(level)(frame, frame, l.sampleBytes == 2 ? 5 : 1, c, 0, l.channels, border, value,
                                              0, plan.data());
    return plan;
}

void benchInit(benchmark::State& state, int level) {
    double c[2][3];
    rotation(level, 30, c);
    const Layout& l = layouts[0];
    int32_t planSize = 0, initSize = 0;
    t::zebiWarpAffineGetSize.level(level)(frame, frame, 1, c, 1, 0, 6, &planSize, &initSize);
    std::vector<uint8_t> plan(static_cast<size_t>(planSize));
    const double value[1] = {0};
    for (auto _ : state) {
        const ResultCode r = t::zebiWarpAffineNearestInit.level(level)(frame, frame, 1, c, 0, l.channels, 6, value, 0,
                                                                       plan.data());
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
}

void benchWarp(benchmark::State& state, int level, Layout l, bool rotate, int border, int threads) {
    double c[2][3] = {{1, 0, 37}, {0, 1, -21}};
    if (rotate) rotation(level, 30, c);
    const std::vector<uint8_t> plan = makePlan(level, l, c, border);
    const int32_t px = l.sampleBytes * l.channels;
    const int32_t step = (frame.width * px + 63) & ~63;
    // One source and destination per pixel size, shared by every level,
    // border and transform, as for the turns below, so that the levels are
    // timed at the same addresses.
    static std::vector<std::pair<uint8_t*, uint8_t*>> images(7, {nullptr, nullptr});
    std::pair<uint8_t*, uint8_t*>& image = images[static_cast<size_t>(px)];
    if (!image.first) {
        image.first = static_cast<uint8_t*>(zebMalloc(step * frame.height));
        image.second = static_cast<uint8_t*>(zebMalloc(step * frame.height));
        for (int32_t i = 0; i < step * frame.height; ++i) image.first[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    const uint8_t* src = image.first;
    uint8_t* dst = image.second;
    memset(dst, 0, static_cast<size_t>(step) * frame.height);
    // threads 0: one call for the whole frame; otherwise that many host
    // threads, started once, take 40 row bands of 27 rows as they come free,
    // each thread with its own work buffer.
    const int bands = 40, band = frame.height / bands;
    std::vector<std::vector<uint8_t>> buffers(8);
    for (auto& b : buffers) {
        int32_t size = 0;
        t::zebiWarpGetBufferSize.level(level)(plan.data(), RegionSize{frame.width, threads == 0 ? frame.height : band}, &size);
        b.assign(static_cast<size_t>(size > 0 ? size : 128), 0);
    }
    const std::function<void(int, int)> task = [&](int b, int thread) {
        const int y = b * band;
        run(l, level, src, step, dst + static_cast<size_t>(y) * step, step, PixelOffset{0, y},
            RegionSize{frame.width, band}, plan.data(), buffers[static_cast<size_t>(thread)].data());
    };
    qxbench::TaskPool pool(threads > 0 ? threads : 1);
    for (auto _ : state) {
        if (threads == 0) {
            const ResultCode r = run(l, level, src, step, dst, step, PixelOffset{0, 0}, frame, plan.data(),
                                     buffers[0].data());
            benchmark::DoNotOptimize(r);
        } else {
            pool.round(bands, task);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(frame.width) * frame.height);
}

// A translation plan whose record carries a half or quarter turn of a square
// image about its middle: no plan the library builds carries one, so the
// record is written here, as the tile engine reads it.
std::vector<uint8_t> turnPlan(const Layout& l, int32_t side, int turn) {
    std::vector<uint8_t> bytes(qx::warpTranslationPlanBytes, 0);
    qx::WarpPlan& h = *reinterpret_cast<qx::WarpPlan*>(bytes.data());
    qx::WarpTranslationRecord& r = *reinterpret_cast<qx::WarpTranslationRecord*>(bytes.data() + qx::warpPlanHeaderBytes);
    h.tag = qx::warpNearestTag;
    h.srcWidth = h.srcHeight = h.dstWidth = h.dstHeight = side;
    h.sampleType = l.sampleBytes == 2 ? 5 : 1, h.interpolation = 1, h.channels = l.channels, h.borderMode = 7;
    h.translation = &r;
    r.dstX1 = r.dstY1 = side - 1;
    r.layoutCode = turn;
    r.m00 = r.m11 = 1;
    // 180: source (side-1-x, side-1-y); 90: (side-1-y, x); 270: (y, side-1-x).
    r.shiftX = turn == 90 ? 0 : side - 1;
    r.shiftY = turn == 270 ? 0 : side - 1;
    r.srcMaxX = r.srcMaxY = side - 1;
    return bytes;
}

// The turn copies through the tile engine: one call for a 1080 x 1080 image
// (rows of a power-of-two step would put the rows a strip reads into a few
// cache sets and time conflict misses instead of the copies).
void benchTurn(benchmark::State& state, int level, Layout l, int turn) {
    const int32_t side = 1080, px = l.sampleBytes * l.channels, step = (side * px + 63) & ~63;
    const std::vector<uint8_t> plan = turnPlan(l, side, turn);
    // One source and destination per pixel size, shared by every level and
    // turn, so that the levels are timed at the same addresses: the cache
    // sets and the distance of the source from the destination would move
    // the times more than the copies do.
    static std::vector<std::pair<uint8_t*, uint8_t*>> images(7, {nullptr, nullptr});
    std::pair<uint8_t*, uint8_t*>& image = images[static_cast<size_t>(px)];
    if (!image.first) {
        image.first = static_cast<uint8_t*>(zebMalloc(step * side));
        image.second = static_cast<uint8_t*>(zebMalloc(step * side));
        for (int32_t i = 0; i < step * side; ++i) image.first[i] = static_cast<uint8_t>(i * 131 + 7);
        memset(image.second, 0, static_cast<size_t>(step) * side);
    }
    const uint8_t* src = image.first;
    uint8_t* dst = image.second;
    uint8_t buffer[128];
    for (auto _ : state) {
        const ResultCode r = run(l, level, src, step, dst, step, PixelOffset{0, 0}, RegionSize{side, side},
                                 plan.data(), buffer);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}

int registerAll() {
    qxbench::registerPerLevel("warp_init_1920x1080_rot30", [](benchmark::State& s, int level) { benchInit(s, level); });
    for (const Layout& l : layouts) {
        for (int border : {6, 1}) {
            const std::string b = border == 6 ? "_const" : "_repl";
            qxbench::registerPerLevel(std::string("warp_nearest_") + l.name + b + "_rot30",
                                      [l, border](benchmark::State& s, int level) { benchWarp(s, level, l, true, border, 0); });
            qxbench::registerPerLevel(std::string("warp_nearest_") + l.name + b + "_shift",
                                      [l, border](benchmark::State& s, int level) { benchWarp(s, level, l, false, border, 0); });
        }
        for (int turn : {90, 180, 270})
            qxbench::registerPerLevel(std::string("warp_turn_") + l.name + "_" + std::to_string(turn) + "_1080",
                                      [l, turn](benchmark::State& s, int level) { benchTurn(s, level, l, turn); });
        // Wall-clock time for the threaded runs, and the one-band-per-call run
        // they are compared with.
        for (int level = 0; level <= qxbench::machineLevel(); ++level) {
            for (int threads : {1, 8}) {
                const std::string name = std::string("warp_nearest_") + l.name + "_const_rot30_bands_" +
                                         std::to_string(threads) + "threads/L" + std::to_string(level);
                qxbench::atLevel(level, [name, l, level, threads] {
                    benchmark::RegisterBenchmark(name.c_str(), [l, level, threads](benchmark::State& s) {
                        benchWarp(s, level, l, true, 6, threads);
                    })->UseRealTime();
                });
            }
        }
    }
    return 0;
}
const int registered = registerAll();

}  // namespace
