// In-place thresholds and means on 1920x1080 images with 64-byte aligned
// packed rows, at levels 0 and 4, beside a memcpy of the same bytes (the
// threshold reads and writes every byte once) and a plain SSE2 read of the
// same bytes (the mean reads every byte once).
#include <emmintrin.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "bench_support.h"
#include "qxImageProcessing.h"

namespace {

// Compares thresholds and means with two plain memory baselines over blocks of the same sizes.
// registerAtLevels wraps each library call in a benchmark body that creates its own Image, repeats
// the call on it and reports bytes per second. The memcpy and read baselines report in the same
// unit, so their rates can be set directly beside those of the library calls. The thresholds work
// in place without a refill, so from the second iteration on they read their own output.
const int kW = 1920, kH = 1080;

struct Image {
    size_t bytes;
    uint8_t* data;
    // aligned_alloc wants a size that is a multiple of the alignment. The sizes used here are:
    // 1920 * 1080 = 2073600 = 64 * 32400. As 1920 is itself 30 * 64, every packed row starts
    // aligned too. The i >> 9 term shifts the pattern by one every 512 bytes: byte 0 is 0 and byte
    // 512 is 1.
    explicit Image(size_t n) : bytes(n), data(static_cast<uint8_t*>(aligned_alloc(64, n))) {
        for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 37 + (i >> 9));
    }
    ~Image() { free(data); }
    // The destructor frees data, so a copy would free the same block twice.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

template <class Call>
void registerAtLevels(const std::string& name, size_t bytes, Call call) {
    for (int level : {0, 4}) {
        // A machine below level 4 gets the level 0 case alone.
        if (level > qxbench::machineLevel()) continue;
        qxbench::atLevel(level, [=] {
            benchmark::RegisterBenchmark((name + "/L" + std::to_string(level)).c_str(), [=](benchmark::State& state) {
                Image img(bytes);
                for (auto _ : state) {
                    benchmark::DoNotOptimize(call(level, img));
                    benchmark::ClobberMemory();
                }
                state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
            });
        });
    }
}

// Needs p aligned to 16 bytes for the aligned loads, and reads whole 32-byte steps only, so a
// shorter tail would be skipped. The sizes passed in are multiples of 32. The OR folds the loaded
// data into a result that the caller keeps alive.
uint32_t readAll(const uint8_t* p, size_t n) {
    __m128i a = _mm_setzero_si128(), b = a;
    for (size_t i = 0; i + 32 <= n; i += 32) {
        a = _mm_or_si128(a, _mm_load_si128(reinterpret_cast<const __m128i*>(p + i)));
        b = _mm_or_si128(b, _mm_load_si128(reinterpret_cast<const __m128i*>(p + i + 16)));
    }
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_or_si128(a, b)));
}

int registerAll() {
    namespace t = qx::tables;
    const RegionSize roi{kW, kH};
    registerAtLevels("threshold_gt_8u_C1IR/1920x1080", size_t(kW) * kH, [=](int level, Image& img) {
        return t::zebiThreshold_GT_8u_C1IR.level(level)(img.data, kW, roi, 128);
    });
    registerAtLevels("threshold_gt_16u_C1IR/1920x1080", size_t(kW) * kH * 2, [=](int level, Image& img) {
        return t::zebiThreshold_GT_16u_C1IR.level(level)(reinterpret_cast<uint16_t*>(img.data), kW * 2, roi, 32768);
    });
    registerAtLevels("threshold_gt_16u_C3IR/1920x1080", size_t(kW) * kH * 6, [=](int level, Image& img) {
        static const uint16_t t3[3] = {32768, 20000, 50000};
        return t::zebiThreshold_GT_16u_C3IR.level(level)(reinterpret_cast<uint16_t*>(img.data), kW * 6, roi, t3);
    });
    registerAtLevels("mean_8u_C1R/1920x1080", size_t(kW) * kH, [=](int level, Image& img) {
        double m;
        t::zebiMean_8u_C1R.level(level)(img.data, kW, roi, &m);
        return m;
    });
    registerAtLevels("mean_16u_C1R/1920x1080", size_t(kW) * kH * 2, [=](int level, Image& img) {
        double m;
        t::zebiMean_16u_C1R.level(level)(reinterpret_cast<const uint16_t*>(img.data), kW * 2, roi, &m);
        return m;
    });
    // These are the byte counts of the 8-bit C1, 16-bit C1 and 16-bit C3 images, so
    // threshold_gt_16u_C1IR belongs beside memcpy/4147200B.
    for (size_t bytes : {size_t(kW) * kH, size_t(kW) * kH * 2, size_t(kW) * kH * 6}) {
        const std::string size = std::to_string(bytes) + "B";
        benchmark::RegisterBenchmark(("memcpy/" + size).c_str(), [=](benchmark::State& state) {
            Image src(bytes), dst(bytes);
            for (auto _ : state) {
                memcpy(dst.data, src.data, bytes);
                benchmark::ClobberMemory();
            }
            state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
        });
        benchmark::RegisterBenchmark(("read/" + size).c_str(), [=](benchmark::State& state) {
            Image src(bytes);
            for (auto _ : state) benchmark::DoNotOptimize(readAll(src.data, bytes));
            state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
        });
    }
    return 0;
}

// The value only gives the initialiser something to store; its purpose is to run registerAll
// before main.
const int registered = registerAll();

}  // namespace
