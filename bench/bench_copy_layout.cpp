// Channel copies, planar split and merge, mirror, channel swap and depth
// conversion on a 1920x1080 frame, per processor level.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "bench_support.h"
#include "qxImageProcessing.h"

namespace {

// Times copies and conversions that rearrange channels or change sample width, at each level.
// Cases are registered while registered is initialized, through the two macros for plain
// source-to-destination functions, through the split, merge and mirror templates, or written out
// where none of these fits. Each case allocates its frames, picks the function for its level and
// passes a closure to run, which times it and reports bytes per second. The byte counts include
// both the bytes read and the bytes written.
constexpr int W = 1920, H = 1080;

// A frame of `bytes` bytes per pixel, rows 64-byte aligned.
struct Frame {
    std::vector<uint8_t> mem;
    // Points into mem, so mem must not be resized after construction. Moving a Frame keeps p valid
    // because the vector hands over its storage; a copy would still point at the original's
    // pixels.
    uint8_t* p;
    int step;
    // Rows are packed, and since 1920 is 30 * 64 the step is a multiple of 64 for each pixel size,
    // which keeps all rows aligned once p is.
    explicit Frame(int bytesPerPixel) : step(W * bytesPerPixel) {
        // The extra 64 bytes cover the shift of up to 63 bytes applied to p on the next line, so
        // the last row still fits.
        mem.resize(size_t(step) * H + 64);
        p = mem.data() + (64 - reinterpret_cast<uintptr_t>(mem.data()) % 64) % 64;
        for (size_t i = 0; i < mem.size(); ++i) mem[i] = uint8_t(i * 7 + 3);
    }
};

// The body's result code goes through DoNotOptimize and memory is clobbered after each call, so
// the compiler can neither drop the call nor assume that the pixels it wrote are unused.
template <class Run>
void run(benchmark::State& st, size_t bytesMoved, Run body) {
    for (auto _ : st) {
        benchmark::DoNotOptimize(body());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(bytesMoved));
}

// Source and destination frames of the given pixel sizes.
#define QX_BENCH_COPY(name, srcPx, dstPx, srcT, dstT)                                                         \
    qxbench::registerPerLevel(#name, [](benchmark::State& st, int level) {                                  \
        Frame s(srcPx), d(dstPx);                                                                             \
        auto fn = qx::tables::name.level(level);                                                              \
        run(st, size_t(W) * H * (srcPx + dstPx), [&] {                                                        \
            return fn(reinterpret_cast<const srcT*>(s.p), s.step, reinterpret_cast<dstT*>(d.p), d.step, {W, H}); \
        });                                                                                                   \
    })

// The same with the destination one byte past its 64-byte boundary (the
// colour copies into four-byte pixels then move three bytes per pixel).
#define QX_BENCH_COPY_DST1(name, srcPx, dstPx)                                                              \
    qxbench::registerPerLevel(#name "_dst1", [](benchmark::State& st, int level) {                          \
        Frame s(srcPx), d(dstPx);                                                                             \
        auto fn = qx::tables::name.level(level);                                                              \
        run(st, size_t(W) * H * (srcPx + dstPx), [&] { return fn(s.p, s.step, d.p + 1, d.step, {W, H - 1}); }); \
    })

// N has to be 3: the planes array has three initializers, so a smaller N is an error, and a larger
// one would need a default constructor that Frame does not have. T is named by the caller, because
// it cannot be deduced from the arguments, while Fn is deduced from the table pointer.
template <int N, class T, class Fn>
void registerSplit(const char* name, Fn table) {
    qxbench::registerPerLevel(name, [table](benchmark::State& st, int level) {
        Frame s(N * int(sizeof(T)));
        Frame planes[N] = {Frame(sizeof(T)), Frame(sizeof(T)), Frame(sizeof(T))};
        T* ptr[4];
        for (int k = 0; k < N; ++k) ptr[k] = reinterpret_cast<T*>(planes[k].p);
        auto fn = table->level(level);
        // Each pixel is read as N samples and written as N samples, hence the factor 2 * N. For
        // three uint16_t channels that is 12 bytes per pixel, or 24883200 per iteration.
        // planes[0].step serves all the planes because they have the same pixel size.
        run(st, size_t(W) * H * 2 * N * sizeof(T),
            [&] { return fn(reinterpret_cast<const T*>(s.p), s.step, ptr, planes[0].step, {W, H}); });
    });
}

// The reverse of registerSplit, with the same limit on N and the same byte count; the planes are
// the source here, so their pointers are const.
template <int N, class T, class Fn>
void registerMerge(const char* name, Fn table) {
    qxbench::registerPerLevel(name, [table](benchmark::State& st, int level) {
        Frame d(N * int(sizeof(T)));
        Frame planes[N] = {Frame(sizeof(T)), Frame(sizeof(T)), Frame(sizeof(T))};
        const T* ptr[4];
        for (int k = 0; k < N; ++k) ptr[k] = reinterpret_cast<const T*>(planes[k].p);
        auto fn = table->level(level);
        run(st, size_t(W) * H * 2 * N * sizeof(T),
            [&] { return fn(ptr, planes[0].step, reinterpret_cast<T*>(d.p), d.step, {W, H}); });
    });
}

template <class T, class Fn>
void registerMirror(const char* name, int px, Fn table) {
    // Registers one benchmark per flip mode, with the numeric value of the mode in the label. px
    // is the size of a whole pixel in bytes, while T is only the sample type that the function
    // expects.
    for (int flip : {flipTopBottom, flipLeftRight, flipBoth})
        qxbench::registerPerLevel(std::string(name) + "/flip" + std::to_string(flip), [table, px, flip](benchmark::State& st, int level) {
            Frame f(px);
            auto fn = table->level(level);
            // The mirror works in place, so the same frame is counted once as read and once as
            // written.
            run(st, size_t(W) * H * 2 * px, [&] { return fn(reinterpret_cast<T*>(f.p), f.step, {W, H}, flip); });
        });
}

// Exchanges channels 0 and 2 and leaves 1 and 3 alone. The order is its own inverse, so it means
// the same whether an entry names the source or the destination channel. Its first three entries
// are also a complete order for three-channel pixels.
const int32_t kBgr[4] = {2, 1, 0, 3};

const bool registered = [] {
    // The two numbers are bytes per pixel, not channels: they size the frames and their sum gives
    // the bytes moved, here 1 + 3 = 4 per pixel.
    QX_BENCH_COPY(zebiCopy_8u_C1C3R, 1, 3, uint8_t, uint8_t);
    QX_BENCH_COPY(zebiCopy_8u_C1C4R, 1, 4, uint8_t, uint8_t);
    QX_BENCH_COPY(zebiCopy_8u_C3C1R, 3, 1, uint8_t, uint8_t);
    QX_BENCH_COPY(zebiCopy_8u_C4C1R, 4, 1, uint8_t, uint8_t);
    QX_BENCH_COPY(zebiCopy_8u_C3CR, 3, 3, uint8_t, uint8_t);
    QX_BENCH_COPY(zebiCopy_8u_AC4R, 4, 4, uint8_t, uint8_t);
    QX_BENCH_COPY(zebiCopy_8u_AC4C3R, 4, 3, uint8_t, uint8_t);
    QX_BENCH_COPY(zebiCopy_8u_C3AC4R, 3, 4, uint8_t, uint8_t);
    // The step is a multiple of 64, so moving the start by one byte leaves each destination row
    // one byte past a boundary, not just the first. One row fewer is processed, which keeps the
    // shifted output within the frame's own H rows.
    QX_BENCH_COPY_DST1(zebiCopy_8u_AC4R, 4, 4);
    QX_BENCH_COPY_DST1(zebiCopy_8u_C3AC4R, 3, 4);
    // Sizes double for 16-bit samples: one sample is 2 bytes and three are 6.
    QX_BENCH_COPY(zebiCopy_16u_C1C3R, 2, 6, uint16_t, uint16_t);
    QX_BENCH_COPY(zebiCopy_16u_C1C4R, 2, 8, uint16_t, uint16_t);
    QX_BENCH_COPY(zebiCopy_16u_C3C1R, 6, 2, uint16_t, uint16_t);
    QX_BENCH_COPY(zebiCopy_16u_C4C1R, 8, 2, uint16_t, uint16_t);
    QX_BENCH_COPY(zebiCopy_16u_C3CR, 6, 6, uint16_t, uint16_t);
    QX_BENCH_COPY(zebiConvert_8u16u_C1R, 1, 2, uint8_t, uint16_t);
    QX_BENCH_COPY(zebiConvert_16u8u_C1R, 2, 1, uint16_t, uint8_t);
    QX_BENCH_COPY(zebiConvert_16u32s_C1R, 2, 4, uint16_t, int32_t);
    registerSplit<3, int16_t>("zebiCopy_16s_C3P3R", &qx::tables::zebiCopy_16s_C3P3R);
    registerSplit<3, uint16_t>("zebiCopy_16u_C3P3R", &qx::tables::zebiCopy_16u_C3P3R);
    registerSplit<3, uint8_t>("zebiCopy_8u_C3P3R", &qx::tables::zebiCopy_8u_C3P3R);
    registerMerge<3, int16_t>("zebiCopy_16s_P3C3R", &qx::tables::zebiCopy_16s_P3C3R);
    registerMerge<3, uint16_t>("zebiCopy_16u_P3C3R", &qx::tables::zebiCopy_16u_P3C3R);
    registerMerge<3, uint8_t>("zebiCopy_8u_P3C3R", &qx::tables::zebiCopy_8u_P3C3R);
    // Four planes do not fit registerSplit, so this case builds its frames by hand. It counts 4
    // bytes read and 4 written per pixel.
    qxbench::registerPerLevel("zebiCopy_8u_C4P4R", [](benchmark::State& st, int level) {
        Frame s(4), a(1), b(1), c(1), e(1);
        uint8_t* ptr[4] = {a.p, b.p, c.p, e.p};
        auto fn = qx::tables::zebiCopy_8u_C4P4R.level(level);
        run(st, size_t(W) * H * 8, [&] { return fn(s.p, s.step, ptr, a.step, {W, H}); });
    });
    qxbench::registerPerLevel("zebiCopy_8u_P4C4R", [](benchmark::State& st, int level) {
        Frame d(4), a(1), b(1), c(1), e(1);
        const uint8_t* ptr[4] = {a.p, b.p, c.p, e.p};
        auto fn = qx::tables::zebiCopy_8u_P4C4R.level(level);
        run(st, size_t(W) * H * 8, [&] { return fn(ptr, a.step, d.p, d.step, {W, H}); });
    });
    registerMirror<uint8_t>("zebiMirror_8u_C1IR", 1, &qx::tables::zebiMirror_8u_C1IR);
    registerMirror<uint8_t>("zebiMirror_8u_C3IR", 3, &qx::tables::zebiMirror_8u_C3IR);
    registerMirror<uint8_t>("zebiMirror_8u_AC4IR", 4, &qx::tables::zebiMirror_8u_AC4IR);
    registerMirror<uint8_t>("zebiMirror_8u_C4IR", 4, &qx::tables::zebiMirror_8u_C4IR);
    registerMirror<uint16_t>("zebiMirror_16u_C1IR", 2, &qx::tables::zebiMirror_16u_C1IR);
    registerMirror<uint16_t>("zebiMirror_16u_C3IR", 6, &qx::tables::zebiMirror_16u_C3IR);
    registerMirror<uint16_t>("zebiMirror_16u_C4IR", 8, &qx::tables::zebiMirror_16u_C4IR);
    qxbench::registerPerLevel("zebiSwapChannels_8u_C3R", [](benchmark::State& st, int level) {
        Frame s(3), d(3);
        auto fn = qx::tables::zebiSwapChannels_8u_C3R.level(level);
        run(st, size_t(W) * H * 6, [&] { return fn(s.p, s.step, d.p, d.step, {W, H}, kBgr); });
    });
    // Only one frame exists, yet 6 bytes per pixel are counted, 3 read and 3 written, so the
    // figure compares directly with the out-of-place case above.
    qxbench::registerPerLevel("zebiSwapChannels_8u_C3IR", [](benchmark::State& st, int level) {
        Frame s(3);
        auto fn = qx::tables::zebiSwapChannels_8u_C3IR.level(level);
        run(st, size_t(W) * H * 6, [&] { return fn(s.p, s.step, {W, H}, kBgr); });
    });
    qxbench::registerPerLevel("zebiSwapChannels_8u_AC4R", [](benchmark::State& st, int level) {
        Frame s(4), d(4);
        auto fn = qx::tables::zebiSwapChannels_8u_AC4R.level(level);
        run(st, size_t(W) * H * 8, [&] { return fn(s.p, s.step, d.p, d.step, {W, H}, kBgr); });
    });
    qxbench::registerPerLevel("zebiSwapChannels_8u_C4IR", [](benchmark::State& st, int level) {
        Frame s(4);
        auto fn = qx::tables::zebiSwapChannels_8u_C4IR.level(level);
        run(st, size_t(W) * H * 8, [&] { return fn(s.p, s.step, {W, H}, kBgr); });
    });
    qxbench::registerPerLevel("zebiSwapChannels_16u_C3R", [](benchmark::State& st, int level) {
        Frame s(6), d(6);
        auto fn = qx::tables::zebiSwapChannels_16u_C3R.level(level);
        // Two frames of 6 bytes per pixel make 12 bytes moved.
        run(st, size_t(W) * H * 12, [&] {
            return fn(reinterpret_cast<const uint16_t*>(s.p), s.step, reinterpret_cast<uint16_t*>(d.p), d.step, {W, H}, kBgr);
        });
    });
    return true;
}();

}  // namespace
