// Color conversions, gamma and color twist on a 1920x1080 frame, per level.
// Reported as pixels per second (items_per_second).
#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include "bench_support.h"
#include "qxImageProcessing.h"

namespace {

// Times color conversions between packed and planar layouts, gamma and color twist at each level.
// Static initialization of registered registers the cases; each one, when run, builds its Frame or
// Planar images, looks up the function for its level with at, and only then enters the timed loop,
// so neither allocation nor lookup is measured. After the loop done or doneSmall turns the
// iteration count into pixels, and the choice must match the region passed to the function.
// In-place cases feed each iteration the output of the one before.
constexpr int kW = 1920, kH = 1080;

// A frame of random bytes with rows padded by 64 bytes.
struct Frame {
    std::vector<uint8_t> buf;
    int step;
    // The 64 bytes beyond the last row leave room for data() to move the start forward by up to 63
    // bytes. buf is declared before step and so is initialized first, which is why its size is
    // computed from rowBytes and not from step. A 5760-byte row gives a step of 5824.
    Frame(int rowBytes, int height) : buf(static_cast<size_t>(rowBytes + 64) * height + 64), step(rowBytes + 64) {
        // A fixed seed gives each frame the same byte sequence in each run, so results can be
        // compared between levels and between runs.
        std::mt19937 rng(7);
        for (auto& b : buf) b = static_cast<uint8_t>(rng() >> 24);
    }
    // Rounds the start of the vector up to a 64-byte boundary: an address that is 16 past one gets
    // 48 added, and the outer % 64 turns the 64 of an already aligned address into 0. Later rows
    // stay aligned only if step is a multiple of 64 too.
    uint8_t* data() { return buf.data() + (64 - (reinterpret_cast<uintptr_t>(buf.data()) & 63)) % 64; }
};

void done(benchmark::State& s) { s.SetItemsProcessed(static_cast<int64_t>(s.iterations()) * kW * kH); }

// Fn is deduced from the table, so the result keeps the exact function pointer type and a call
// with wrong arguments does not compile.
template <class Fn>
Fn at(const qx::DispatchTable<Fn>& t, int level) {
    return t.level(level);
}

const RegionSize kRoi = {kW, kH};

// A frame small enough for the level-2 cache, for the cases named /480x270.
const RegionSize kSmall = {480, 270};
// Counts 480 * 270 = 129600 pixels per iteration, for the loops that pass kSmall as their region.
void doneSmall(benchmark::State& s) {
    s.SetItemsProcessed(static_cast<int64_t>(s.iterations()) * kSmall.width * kSmall.height);
}

// Serves the conversions that share the signature of zebiRGBToYUV_8u_C3R; a table of another type
// is rejected at compile time. srcBpp and dstBpp are bytes per pixel, since they are multiplied by
// kW to get row bytes. The table is captured by reference, so it must outlive the registration, as
// the namespace-scope tables passed here do.
void twoPointer(const char* name, const qx::DispatchTable<decltype(&zebiRGBToYUV_8u_C3R)>& t, int srcBpp, int dstBpp) {
    qxbench::registerPerLevel(name, [&t, srcBpp, dstBpp](benchmark::State& s, int level) {
        Frame src(srcBpp * kW, kH), dst(dstBpp * kW, kH);
        auto fn = at(t, level);
        for (auto _ : s) fn(src.data(), src.step, dst.data(), dst.step, kRoi);
        done(s);
    });
}

// Three planes plus the pointer and step arrays that the planar functions take. The first plane
// has its own width, while the other two share w1, which is kW / 2 where chroma is halved
// horizontally. p points into the vectors of this same object, so a copied Planar would still
// refer to the planes of the original; build it in place.
struct Planar {
    Frame a, b, c;
    uint8_t* p[3];
    int32_t s[3];
    Planar(int w0, int w1, int h) : a(w0, h), b(w1, h), c(w1, h) {
        p[0] = a.data();
        p[1] = b.data();
        p[2] = c.data();
        s[0] = a.step;
        s[1] = b.step;
        s[2] = c.step;
    }
};

const int registered = [] {
    twoPointer("RGBToYUV_8u_C3R", qx::tables::zebiRGBToYUV_8u_C3R, 3, 3);
    twoPointer("RGBToYUV422_8u_C3C2R", qx::tables::zebiRGBToYUV422_8u_C3C2R, 3, 2);
    twoPointer("YUVToRGB_8u_C3R", qx::tables::zebiYUVToRGB_8u_C3R, 3, 3);
    twoPointer("YUV422ToRGB_8u_C2C3R", qx::tables::zebiYUV422ToRGB_8u_C2C3R, 2, 3);
    twoPointer("RGBToGray_8u_C3C1R", qx::tables::zebiRGBToGray_8u_C3C1R, 3, 1);
    twoPointer("RGBToGray_8u_AC4C1R", qx::tables::zebiRGBToGray_8u_AC4C1R, 4, 1);

    // small is captured by value because the loop variable is gone by the time the benchmark runs.
    for (int small = 0; small < 2; ++small)
        qxbench::registerPerLevel(small ? "RGBToGray_16u_C3C1R/480x270" : "RGBToGray_16u_C3C1R",
                                  [small](benchmark::State& s, int level) {
                                      const RegionSize roi = small ? kSmall : kRoi;
                                      // Three 16-bit samples take 6 bytes per source pixel and the
                                      // single gray sample takes 2.
                                      Frame src(6 * roi.width, roi.height), dst(2 * roi.width, roi.height);
                                      auto fn = at(qx::tables::zebiRGBToGray_16u_C3C1R, level);
                                      for (auto _ : s)
                                          fn(reinterpret_cast<const uint16_t*>(src.data()), src.step,
                                             reinterpret_cast<uint16_t*>(dst.data()), dst.step, roi);
                                      if (small)
                                          doneSmall(s);
                                      else
                                          done(s);
                                  });
    qxbench::registerPerLevel("RGBToGray_8u_C3C1R/480x270", [](benchmark::State& s, int level) {
        Frame src(3 * kSmall.width, kSmall.height), dst(kSmall.width, kSmall.height);
        auto fn = at(qx::tables::zebiRGBToGray_8u_C3C1R, level);
        for (auto _ : s) fn(src.data(), src.step, dst.data(), dst.step, kSmall);
        doneSmall(s);
    });
    // With aligned set, the Y step is 1920 + 64 = 1984 = 31 * 64 and each row starts on a
    // boundary. Otherwise it is 1985, so row 1 starts one byte past a boundary, row 2 two bytes,
    // and only one row in 64 is aligned. The chroma step is 1024 in both cases.
    for (int aligned = 0; aligned < 2; ++aligned)
        qxbench::registerPerLevel(aligned ? "RGBToYUV422_8u_C3P3R/aligned" : "RGBToYUV422_8u_C3P3R",
                                  [aligned](benchmark::State& s, int level) {
                                      Frame src(3 * kW, kH);
                                      // Unaligned: Y rows one byte longer, so their step is odd
                                      // and the frame still holds every row.
                                      Planar d(aligned ? kW : kW + 1, kW / 2, kH);
                                      auto fn = at(qx::tables::zebiRGBToYUV422_8u_C3P3R, level);
                                      for (auto _ : s) fn(src.data(), src.step, d.p, d.s, kRoi);
                                      done(s);
                                  });
    qxbench::registerPerLevel("RGBToYUV422_8u_P3R", [](benchmark::State& s, int level) {
        Planar src(kW, kW, kH), d(kW, kW / 2, kH);
        // The pointers are copied into an array of const pointers because a uint8_t** does not
        // convert implicitly to const uint8_t**.
        const uint8_t* in[3] = {src.p[0], src.p[1], src.p[2]};
        auto fn = at(qx::tables::zebiRGBToYUV422_8u_P3R, level);
        // One source step is enough, as the three source planes are equally wide; the destination
        // needs the array d.s because its chroma rows are narrower.
        for (auto _ : s) fn(in, src.s[0], d.p, d.s, kRoi);
        done(s);
    });
    qxbench::registerPerLevel("YCbCr422_8u_C2P3R", [](benchmark::State& s, int level) {
        Frame src(2 * kW, kH);
        Planar d(kW, kW / 2, kH);
        auto fn = at(qx::tables::zebiYCbCr422_8u_C2P3R, level);
        for (auto _ : s) fn(src.data(), src.step, d.p, d.s, kRoi);
        done(s);
    });
    qxbench::registerPerLevel("YCbCr422_8u_P3C2R", [](benchmark::State& s, int level) {
        Planar src(kW, kW / 2, kH);
        Frame dst(2 * kW, kH);
        const uint8_t* in[3] = {src.p[0], src.p[1], src.p[2]};
        auto fn = at(qx::tables::zebiYCbCr422_8u_P3C2R, level);
        // Here the source planes differ in width, so their steps of 1984 and 1024 bytes go in as
        // an array.
        for (auto _ : s) fn(in, src.s, dst.data(), dst.step, kRoi);
        done(s);
    });
    using PlanarToRgb = decltype(&zebiYUV422ToRGB_8u_P3C3R);
    const std::pair<const char*, const qx::DispatchTable<PlanarToRgb>*> planarToRgb[] = {
        {"YUV422ToRGB_8u_P3C3R", &qx::tables::zebiYUV422ToRGB_8u_P3C3R},
        {"YUV422ToRGB_8u_P3AC4R", &qx::tables::zebiYUV422ToRGB_8u_P3AC4R}};
    for (const auto& e : planarToRgb)
        qxbench::registerPerLevel(e.first, [t = e.second](benchmark::State& s, int level) {
            Planar src(kW, kW / 2, kH);
            // Sized for the four-byte layout; the three-byte case uses the same 7744-byte step and
            // leaves the end of each row untouched.
            Frame dst(4 * kW, kH);
            const uint8_t* in[3] = {src.p[0], src.p[1], src.p[2]};
            auto fn = at(*t, level);
            for (auto _ : s) fn(in, src.s, dst.data(), dst.step, kRoi);
            done(s);
        });
    qxbench::registerPerLevel("YUV422ToRGB_8u_P3R", [](benchmark::State& s, int level) {
        // The output planes are all full width, so the call can pass d.s[0] for the three of them.
        Planar src(kW, kW / 2, kH), d(kW, kW, kH);
        const uint8_t* in[3] = {src.p[0], src.p[1], src.p[2]};
        auto fn = at(qx::tables::zebiYUV422ToRGB_8u_P3R, level);
        for (auto _ : s) fn(in, src.s, d.p, d.s[0], kRoi);
        done(s);
    });

    using Gamma8 = decltype(&zebiGammaFwd_8u_C3IR);
    const std::pair<const char*, const qx::DispatchTable<Gamma8>*> gamma8[] = {
        {"GammaFwd_8u_C3IR", &qx::tables::zebiGammaFwd_8u_C3IR},
        {"GammaInv_8u_C3IR", &qx::tables::zebiGammaInv_8u_C3IR},
        {"GammaFwd_8u_AC4IR", &qx::tables::zebiGammaFwd_8u_AC4IR}};
    for (const auto& e : gamma8)
        qxbench::registerPerLevel(e.first, [t = e.second](benchmark::State& s, int level) {
            // Four bytes per pixel also hold the C3 cases, which need only 5760 of the 7680 row
            // bytes.
            Frame img(4 * kW, kH);
            auto fn = at(*t, level);
            for (auto _ : s) fn(img.data(), img.step, kRoi);
            done(s);
        });
    qxbench::registerPerLevel("GammaFwd_8u_IP3R", [](benchmark::State& s, int level) {
        Planar img(kW, kW, kH);
        auto fn = at(qx::tables::zebiGammaFwd_8u_IP3R, level);
        for (auto _ : s) fn(img.p, img.s[0], kRoi);
        done(s);
    });
    qxbench::registerPerLevel("GammaFwd_16u_C3IR", [](benchmark::State& s, int level) {
        Frame img(6 * kW, kH);
        auto fn = at(qx::tables::zebiGammaFwd_16u_C3IR, level);
        for (auto _ : s) fn(reinterpret_cast<uint16_t*>(img.data()), img.step, kRoi);
        done(s);
    });

    // Static, so the lambdas can use it without a capture after this initializer has returned.
    // Taken in rows of four, the first three entries of each row add up to 1, as in 0.9 + 0.05 +
    // 0.05.
    static const float kTwist[12] = {0.9f, 0.05f, 0.05f, 3.0f, 0.1f, 0.8f, 0.1f, -2.0f, 0.2f, 0.1f, 0.7f, 1.5f};
    using Twist8 = decltype(&zebiColorTwist32f_8u_C3IR);
    const std::pair<const char*, const qx::DispatchTable<Twist8>*> twist8[] = {
        {"ColorTwist32f_8u_C3IR", &qx::tables::zebiColorTwist32f_8u_C3IR},
        {"ColorTwist32f_8u_AC4IR", &qx::tables::zebiColorTwist32f_8u_AC4IR}};
    for (const auto& e : twist8)
        qxbench::registerPerLevel(e.first, [t = e.second](benchmark::State& s, int level) {
            Frame img(4 * kW, kH);
            auto fn = at(*t, level);
            for (auto _ : s) fn(img.data(), img.step, kRoi, kTwist);
            done(s);
        });
    // The same work on a frame that stays in the level-2 cache: the speed of
    // the arithmetic without the memory traffic of a full frame.
    qxbench::registerPerLevel("ColorTwist32f_8u_C3IR/480x270", [](benchmark::State& s, int level) {
        Frame img(3 * kSmall.width, kSmall.height);
        auto fn = at(qx::tables::zebiColorTwist32f_8u_C3IR, level);
        for (auto _ : s) fn(img.data(), img.step, kSmall, kTwist);
        doneSmall(s);
    });
    qxbench::registerPerLevel("ColorTwist32f_8u_IP3R", [](benchmark::State& s, int level) {
        Planar img(kW, kW, kH);
        auto fn = at(qx::tables::zebiColorTwist32f_8u_IP3R, level);
        for (auto _ : s) fn(img.p, img.s[0], kRoi, kTwist);
        done(s);
    });
    qxbench::registerPerLevel("ColorTwist32f_16u_C3IR", [](benchmark::State& s, int level) {
        Frame img(6 * kW, kH);
        auto fn = at(qx::tables::zebiColorTwist32f_16u_C3IR, level);
        for (auto _ : s) fn(reinterpret_cast<uint16_t*>(img.data()), img.step, kRoi, kTwist);
        done(s);
    });
    qxbench::registerPerLevel("ColorTwist32f_16u_C3R", [](benchmark::State& s, int level) {
        // With a separate destination the input is the same in each iteration, unlike the in-place
        // case above, which transforms its own output again.
        Frame src(6 * kW, kH), dst(6 * kW, kH);
        auto fn = at(qx::tables::zebiColorTwist32f_16u_C3R, level);
        for (auto _ : s)
            fn(reinterpret_cast<const uint16_t*>(src.data()), src.step, reinterpret_cast<uint16_t*>(dst.data()),
               dst.step, kRoi, kTwist);
        done(s);
    });
    return 0;
}();

}  // namespace
