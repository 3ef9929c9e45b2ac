// Region copies and fills per level on 1920x1080 and 64x64 images with
// 64-byte aligned rows, beside memcpy and memset over the same bytes (one
// call for packed rows, as every image here is).
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "bench_support.h"
#include "qxImageProcessing.h"

namespace {

// Times region copies and fills at each level against memcpy and memset on images of the same
// size. Image owns an aligned block whose row step is rounded up to 64 bytes; it cannot be copied,
// since its destructor frees the block. registerCopy and registerFill register, for each entry of
// kSizes, one benchmark per level and one library baseline that walks the same rows through
// forEachRun. All of them report through setBytes with the same bytes per iteration, so the rates
// compare directly.
struct Image {
    int width, height, step;
    uint8_t* data;
    Image(int w, int h, int pixelBytes) : width(w), height(h) {
        // Rounds the row up to a multiple of 64: 100 bytes would give 128, while 64 pixels of 3
        // bytes give 192, which is already a multiple.
        step = (w * pixelBytes + 63) & ~63;
        // The size is a multiple of 64 because step is, as aligned_alloc requires.
        data = static_cast<uint8_t*>(aligned_alloc(64, size_t(step) * h));
        // Filling the block also touches its pages, so the first timed iteration does not pay for
        // mapping them.
        memset(data, 0x5A, size_t(step) * h);
    }
    ~Image() { free(data); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

// Both widths are multiples of 64, so with whole-byte pixels the step equals the row size and
// forEachRun takes its single-run path.
const int kSizes[2][2] = {{1920, 1080}, {64, 64}};

// The runs a plain memcpy or memset needs for the image's rows: one when
// the rows are packed, else one per row.
template <class Fn>
void forEachRun(const Image& img, int rowBytes, Fn fn) {
    if (img.step == rowBytes) {
        // The size_t cast comes before the multiplication, so the total is not computed in int. A
        // 64x64 image of three-byte pixels is one run of 192 * 64 = 12288 bytes.
        fn(0, size_t(rowBytes) * img.height);
        return;
    }
    for (int y = 0; y < img.height; ++y) fn(size_t(y) * img.step, size_t(rowBytes));
}

// A copy counts its bytes once, not as read plus written, so rates here are on a different basis
// from those in bench_copy_layout.cpp.
void setBytes(benchmark::State& state, int64_t bytesPerIteration) {
    state.SetBytesProcessed(state.iterations() * bytesPerIteration);
}

template <class Call>
void registerCopy(const char* name, int pixelBytes, Call call) {
    for (const auto& sz : kSizes) {
        // Plain ints are taken from the table entry so that the lambdas below can hold them by
        // value.
        const int w = sz[0], h = sz[1];
        const std::string label = std::string(name) + "/" + std::to_string(w) + "x" + std::to_string(h);
        qxbench::registerPerLevel(label, [=](benchmark::State& state, int level) {
            Image src(w, h, pixelBytes), dst(w, h, pixelBytes);
            for (auto _ : state) {
                benchmark::DoNotOptimize(call(level, src, dst));
                benchmark::ClobberMemory();
            }
            setBytes(state, int64_t(w) * pixelBytes * h);
        });
        // The baseline is labelled by row bytes, not pixels, as in memcpy/5760Bx1080 for 1920
        // pixels of 3 bytes.
        benchmark::RegisterBenchmark((std::string("memcpy/") + std::to_string(w * pixelBytes) + "Bx" +
                                      std::to_string(h)).c_str(),
                                     [=](benchmark::State& state) {
                                         Image src(w, h, pixelBytes), dst(w, h, pixelBytes);
                                         for (auto _ : state) {
                                             forEachRun(dst, w * pixelBytes, [&](size_t offset, size_t n) {
                                                 memcpy(dst.data + offset, src.data + offset, n);
                                             });
                                             benchmark::ClobberMemory();
                                         }
                                         setBytes(state, int64_t(w) * pixelBytes * h);
                                     });
    }
}

// Same scheme as registerCopy with a destination only; its baseline is memset.
template <class Call>
void registerFill(const char* name, int pixelBytes, Call call) {
    for (const auto& sz : kSizes) {
        const int w = sz[0], h = sz[1];
        const std::string label = std::string(name) + "/" + std::to_string(w) + "x" + std::to_string(h);
        qxbench::registerPerLevel(label, [=](benchmark::State& state, int level) {
            Image dst(w, h, pixelBytes);
            for (auto _ : state) {
                benchmark::DoNotOptimize(call(level, dst));
                benchmark::ClobberMemory();
            }
            setBytes(state, int64_t(w) * pixelBytes * h);
        });
        benchmark::RegisterBenchmark((std::string("memset/") + std::to_string(w * pixelBytes) + "Bx" +
                                      std::to_string(h)).c_str(),
                                     [=](benchmark::State& state) {
                                         Image dst(w, h, pixelBytes);
                                         for (auto _ : state) {
                                             forEachRun(dst, w * pixelBytes, [&](size_t offset, size_t n) {
                                                 memset(dst.data + offset, 7, n);
                                             });
                                             benchmark::ClobberMemory();
                                         }
                                         setBytes(state, int64_t(w) * pixelBytes * h);
                                     });
    }
}

// Four different bytes make a pattern that a single memset cannot write, so this fill is compared
// with a simpler operation.
const uint8_t kValue[4] = {1, 2, 3, 4};

const int registered = [] {
    registerCopy("zebiCopy_8u_C1R", 1, [](int l, Image& s, Image& d) {
        // The level lookup sits inside the callable, so it is timed along with each copy.
        return qx::tables::zebiCopy_8u_C1R.level(l)(s.data, s.step, d.data, d.step, {s.width, s.height});
    });
    registerCopy("zebiCopy_8u_C3R", 3, [](int l, Image& s, Image& d) {
        return qx::tables::zebiCopy_8u_C3R.level(l)(s.data, s.step, d.data, d.step, {s.width, s.height});
    });
    registerCopy("zebiCopy_16u_C1R", 2, [](int l, Image& s, Image& d) {
        return qx::tables::zebiCopy_16u_C1R.level(l)(reinterpret_cast<uint16_t*>(s.data), s.step,
                                                      reinterpret_cast<uint16_t*>(d.data), d.step, {s.width, s.height});
    });
    registerFill("zebiSet_8u_C1R", 1, [](int l, Image& d) {
        return qx::tables::zebiSet_8u_C1R.level(l)(7, d.data, d.step, {d.width, d.height});
    });
    registerFill("zebiSet_8u_C4R", 4, [](int l, Image& d) {
        return qx::tables::zebiSet_8u_C4R.level(l)(kValue, d.data, d.step, {d.width, d.height});
    });
    registerFill("zebiSet_16u_C1R", 2, [](int l, Image& d) {
        // 777 is 3 * 256 + 9, so its two bytes differ and the fill cannot be reduced to repeating
        // one byte.
        return qx::tables::zebiSet_16u_C1R.level(l)(777, reinterpret_cast<uint16_t*>(d.data), d.step,
                                                     {d.width, d.height});
    });
    // The channel fills write one sample per pixel; memset rows of the whole
    // pixels are the comparison.
    registerFill("zebiSet_8u_C3CR", 3, [](int l, Image& d) {
        // Starting at data + 1 selects the second channel, at bytes 1, 4, 7 and so on. The
        // reported rate still counts all 3 bytes of each pixel.
        return qx::tables::zebiSet_8u_C3CR.level(l)(7, d.data + 1, d.step, {d.width, d.height});
    });
    registerFill("zebiSet_8u_C4CR", 4, [](int l, Image& d) {
        // An offset of 3 selects the fourth channel; the last sample of a row is then byte 4 *
        // width - 1, still inside the row.
        return qx::tables::zebiSet_8u_C4CR.level(l)(7, d.data + 3, d.step, {d.width, d.height});
    });
    registerFill("zebiSet_16u_C3CR", 6, [](int l, Image& d) {
        // The offset is added in bytes before the cast, so + 2 is the second 16-bit sample of the
        // 6-byte pixel and the pointer stays aligned for uint16_t.
        return qx::tables::zebiSet_16u_C3CR.level(l)(777, reinterpret_cast<uint16_t*>(d.data + 2), d.step,
                                                      {d.width, d.height});
    });
    return 0;
}();

}  // namespace
