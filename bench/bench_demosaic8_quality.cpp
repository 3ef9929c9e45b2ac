// Colour fidelity of the 8-bit AHD demosaicing on real photographs: each
// photograph (binary PPM, in the folder named by QX_PHOTO_DIR) is mosaicked
// as RGGB, demosaicked, and compared with the original. Reports the colour
// PSNR over all pixels (CPSNR) and per channel as counters; the timing is
// that of one whole-image call. Skipped when the folder is not set.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "qxImageProcessing.h"

namespace {

struct Photo {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
};

bool readPpm(const std::string& path, Photo& p) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    int maxval = 0;
    const bool ok = fscanf(f, "P6 %d %d %d", &p.w, &p.h, &maxval) == 3 && maxval == 255 && fgetc(f) != EOF;
    if (ok) {
        p.rgb.resize(static_cast<size_t>(p.w) * p.h * 3);
        const size_t got = fread(p.rgb.data(), 1, p.rgb.size(), f);
        fclose(f);
        return got == p.rgb.size();
    }
    fclose(f);
    return false;
}

double psnr(double sse, double count) { return sse == 0 ? 99.0 : 10.0 * log10(255.0 * 255.0 * count / sse); }

void measure(benchmark::State& state, int level, const std::string& name) {
    const char* dir = getenv("QX_PHOTO_DIR");
    Photo p;
    if (!dir || !readPpm(std::string(dir) + "/" + name + ".ppm", p)) {
        state.SkipWithError("set QX_PHOTO_DIR to a folder holding the photographs as binary PPM");
        for (auto _ : state) {
        }
        return;
    }
    // RGGB: R at (0, 0), B at (1, 1).
    std::vector<uint8_t> mosaic(static_cast<size_t>(p.w) * p.h);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const int c = (y & 1) + (x & 1);  // 0 R, 1 G, 2 B
            mosaic[static_cast<size_t>(y) * p.w + x] = p.rgb[(static_cast<size_t>(y) * p.w + x) * 3 + c];
        }
    std::vector<uint8_t> out(p.rgb.size());
    std::vector<uint8_t> work(static_cast<size_t>(p.w + 8) * 30);
    const auto fn = qx::tables::zebiDemosaicAHD_8u_C1C3R.level(level);
    for (auto _ : state) {
        const ResultCode rc = fn(mosaic.data(), RegionRect{0, 0, p.w, p.h}, RegionSize{p.w, p.h}, p.w, out.data(),
                                 3 * p.w, 1, work.data(), p.w + 8);
        if (rc != resultOk) state.SkipWithError("demosaicing failed");
        benchmark::ClobberMemory();
    }
    double sse[3] = {0, 0, 0};
    for (size_t i = 0; i < out.size(); ++i) {
        const double d = static_cast<double>(out[i]) - p.rgb[i];
        sse[i % 3] += d * d;
    }
    const double n = static_cast<double>(p.w) * p.h;
    state.counters["CPSNR_dB"] = psnr(sse[0] + sse[1] + sse[2], 3 * n);
    state.counters["R_dB"] = psnr(sse[0], n);
    state.counters["G_dB"] = psnr(sse[1], n);
    state.counters["B_dB"] = psnr(sse[2], n);
    state.counters["Mpix/s"] = benchmark::Counter(n * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

const bool registered = [] {
    for (const char* name : {"astronaut", "chelsea", "coffee", "motorcycle_left"}) {
        const std::string n = name;
        qxbench::registerPerLevel("demosaicAHD_8u_quality_" + n,
                                  [n](benchmark::State& s, int level) { measure(s, level, n); });
    }
    return true;
}();

}  // namespace
