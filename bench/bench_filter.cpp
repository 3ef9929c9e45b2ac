// 3x3 sharpening of 1920x1080 images, C1 and AC4, with all four sides in
// memory (no copies) and with a replicated border on every side (the four
// border strips built in the work buffer). Items are pixels.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "qxImageProcessing.h"

namespace {

void bench(benchmark::State& state, int level, int channels, int32_t border) {
    const int w = 1920, h = 1080;
    const int32_t step = ((w + 2) * channels + 63) & ~63;
    std::vector<uint8_t> src(static_cast<size_t>(step) * (h + 2) + 64), dst(static_cast<size_t>(step) * h + 64);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 131 + (i >> 7) * 7);
    const uint8_t* s = src.data() + step + channels;  // pixel (0, 0), one readable pixel around
    int32_t size = 0;
    zebiFilterSharpenBorderGetBufferSize(RegionSize{w, h}, 33, 1, 1, channels, &size);
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    const uint8_t value[3] = {0, 0, 0};
    namespace t = qx::tables;
    for (auto _ : state) {
        const ResultCode r =
            channels == 1
                ? t::zebiFilterSharpenBorder_8u_C1R.level(level)(s, step, dst.data(), step, RegionSize{w, h}, 33,
                                                                 border, 0, buffer.data())
                : t::zebiFilterSharpenBorder_8u_AC4R.level(level)(s, step, dst.data(), step, RegionSize{w, h}, 33,
                                                                  border, value, buffer.data());
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}

const bool registered = [] {
    for (int ch : {1, 4})
        for (int32_t border : {borderInMemory, borderKindReplicate}) {
            const std::string name = std::string("FilterSharpenBorder_8u_") + (ch == 1 ? "C1R" : "AC4R") + "/" +
                                     (border == borderInMemory ? "in_memory" : "replicate");
            qxbench::registerPerLevel(name, [ch, border](benchmark::State& st, int level) { bench(st, level, ch, border); });
        }
    return true;
}();

}  // namespace
