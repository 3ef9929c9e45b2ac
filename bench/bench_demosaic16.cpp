// 16-bit AHD demosaicing of a 1920x1080 RGGB frame of uniform random samples,
// every level in one run; items are output pixels. For comparison, LibRaw's
// 16-bit AHD on the same frame size: /work/shared/perf/peers.md.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "bench_support.h"
#include "qxImageProcessing.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

struct Frame {
    std::vector<uint16_t> src, dst, work;
    Frame() : src(size_t(kWidth) * kHeight), dst(size_t(kWidth) * kHeight * 3), work(size_t(30) * (kWidth + 6)) {
        uint64_t s = 0x1234567887654321ull;
        for (auto& v : src) {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            v = static_cast<uint16_t>(s >> 24);
        }
    }
};

void demosaicFrame(benchmark::State& state, int level) {
    static Frame frame;
    const auto fn = qx::tables::zebiDemosaicAHD_16u_C1C3R.level(level);
    for (auto _ : state) {
        const ResultCode rc = fn(frame.src.data(), RegionRect{0, 0, kWidth, kHeight}, RegionSize{kWidth, kHeight},
                                 kWidth * 2, frame.dst.data(), kWidth * 6, 1, frame.work.data(), (kWidth + 6) * 2);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

const int registered = [] {
    qxbench::registerPerLevel("DemosaicAHD_16u_C1C3R/1920x1080", demosaicFrame);
    return 0;
}();

}  // namespace
