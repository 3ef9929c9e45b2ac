// Throughput of the 8-bit AHD demosaicing on a 1920x1080 RGGB frame, every
// level of the machine in one run: random samples (the peers' data rule) and
// a smooth gradient. Peer figure for the same frame: LibRaw's AHD
// (open_bayer + unpack + dcraw_process + copy_mem_image) about 10.7 Mpix/s
// on amd64 and 1.4 Mpix/s on i386 (shared/perf/peers.md).
#include <stdint.h>

#include <random>
#include <vector>

#include "bench_support.h"
#include "qxImageProcessing.h"

namespace {

const int kW = 1920, kH = 1080;

std::vector<uint8_t> makeFrame(bool random) {
    std::vector<uint8_t> f(static_cast<size_t>(kW) * kH);
    std::mt19937 rng(12345);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            f[static_cast<size_t>(y) * kW + x] =
                random ? static_cast<uint8_t>(rng() >> 24) : static_cast<uint8_t>((x / 8 + y / 5 + (x * y) / 4096) & 255);
    return f;
}

void run(benchmark::State& state, int level, bool random) {
    const std::vector<uint8_t> src = makeFrame(random);
    std::vector<uint8_t> dst(static_cast<size_t>(kW) * kH * 3);
    const int workStep = kW + 8;
    std::vector<uint8_t> work(static_cast<size_t>(workStep) * 30);
    const auto fn = qx::tables::zebiDemosaicAHD_8u_C1C3R.level(level);
    for (auto _ : state) {
        const ResultCode rc = fn(src.data(), RegionRect{0, 0, kW, kH}, RegionSize{kW, kH}, kW, dst.data(), 3 * kW,
                                 1, work.data(), workStep);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
    state.counters["Mpix/s"] =
        benchmark::Counter(static_cast<double>(kW) * kH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

const bool registered = [] {
    qxbench::registerPerLevel("demosaicAHD_8u_1920x1080_random",
                              [](benchmark::State& s, int level) { run(s, level, true); });
    qxbench::registerPerLevel("demosaicAHD_8u_1920x1080_smooth",
                              [](benchmark::State& s, int level) { run(s, level, false); });
    return true;
}();

}  // namespace
