// Pixel arithmetic per level on 1920x1080 images (packed rows, 64-byte
// aligned), beside memcpy of the same bytes as the in-place bound. Items are
// pixels, so items_per_second reads as pixels per second.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "bench_support.h"
#include "qxImageProcessing.h"

namespace {

namespace tables = qx::tables;

// Times arithmetic with constants, image addition, masking and shifts at each level, with plain
// memcpy of 1 to 4 bytes per pixel as the yardstick. The initializer of registered runs during
// static initialization and hands one small lambda per case to registerOp, which allocates and
// fills a source and a destination buffer and then calls the lambda once per timed iteration.
// In-place cases are given only the destination, so whatever one call leaves there is the input of
// the next call.
const int kW = 1920, kH = 1080;

struct Buffer {
    uint8_t* data;
    size_t bytes;
    explicit Buffer(size_t n) : bytes(n) {
        // aligned_alloc wants a size that is a multiple of the alignment, so n is rounded up to a
        // multiple of 64: 100 becomes 128, while 1920 * 1080 = 2073600 is already 64 * 32400 and
        // stays as it is.
        data = static_cast<uint8_t*>(aligned_alloc(64, (n + 63) & ~size_t(63)));
        // Because 37 is odd, i * 37 + 11 modulo 256 takes each byte value once in 256 bytes: 11,
        // 48, 85 and so on, with byte 7 wrapping from 270 to 14. Writing the whole buffer here
        // also touches its pages before the timed loop starts.
        for (size_t i = 0; i < n; ++i) data[i] = uint8_t(i * 37 + 11);
    }
    ~Buffer() { free(data); }
    // The destructor frees a raw pointer, so a copied Buffer would free the same block twice.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
};

// Registers name/L<level>; call(level, src, dst, rowBytes) runs one frame.
template <class Call>
void registerOp(const char* name, int pixelBytes, Call call) {
    // The inner lambda runs long after registerOp has returned, so it captures pixelBytes and call
    // by value.
    qxbench::registerPerLevel(std::string(name) + "/1920x1080", [=](benchmark::State& state, int level) {
        // 1920 is 30 * 64, so packed rows of whole-byte pixels all start on a 64-byte boundary;
        // three-byte pixels give a step of 5760.
        const int rowBytes = kW * pixelBytes;
        Buffer src(size_t(rowBytes) * kH), dst(size_t(rowBytes) * kH);
        for (auto _ : state) {
            benchmark::DoNotOptimize(call(level, src.data, dst.data, rowBytes));
            benchmark::ClobberMemory();
        }
        // The product needs 64 bits: a frame has 2073600 pixels, so 2000 iterations already exceed
        // a 32-bit int.
        state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
    });
}

void registerMemcpy(int pixelBytes) {
    // memcpy does not depend on the level, so it is registered once per pixel size, under a name
    // such as memcpy/1920x1080x3B, and not through registerPerLevel.
    benchmark::RegisterBenchmark(("memcpy/1920x1080x" + std::to_string(pixelBytes) + "B").c_str(),
                                 [=](benchmark::State& state) {
                                     const size_t n = size_t(kW) * kH * pixelBytes;
                                     Buffer src(n), dst(n);
                                     for (auto _ : state) {
                                         memcpy(dst.data, src.data, n);
                                         benchmark::ClobberMemory();
                                     }
                                     state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
                                 });
}

const RegionSize kRoi = {kW, kH};

// The int carries no information; it exists so that its initializer runs and registers the cases.
const int registered = [] {
    for (int b : {1, 2, 3, 4}) registerMemcpy(b);
    // Static storage lets the captureless lambdas below name these arrays and keeps them alive
    // until the benchmarks run.
    static const uint8_t c3[3] = {37, 11, 73}, c4[4] = {37, 11, 73, 5}, m3[3] = {3, 3, 3};
    registerOp("zebiAddC_8u_C1IRSfs_sf0", 1, [](int l, uint8_t*, uint8_t* d, int s) {
        // The level lookup is part of the call, so it is repeated and timed with each frame. The
        // last argument matches the sf suffix of the registered name.
        return tables::zebiAddC_8u_C1IRSfs.level(l)(37, d, s, kRoi, 0);
    });
    registerOp("zebiAddC_8u_C1IRSfs_sf1", 1, [](int l, uint8_t*, uint8_t* d, int s) {
        return tables::zebiAddC_8u_C1IRSfs.level(l)(37, d, s, kRoi, 1);
    });
    registerOp("zebiSubC_8u_C1IRSfs_sf0", 1, [](int l, uint8_t*, uint8_t* d, int s) {
        return tables::zebiSubC_8u_C1IRSfs.level(l)(37, d, s, kRoi, 0);
    });
    registerOp("zebiAddC_8u_C3IRSfs_sf0", 3, [](int l, uint8_t*, uint8_t* d, int s) {
        return tables::zebiAddC_8u_C3IRSfs.level(l)(c3, d, s, kRoi, 0);
    });
    registerOp("zebiSubC_8u_C3IRSfs_sf0", 3, [](int l, uint8_t*, uint8_t* d, int s) {
        return tables::zebiSubC_8u_C3IRSfs.level(l)(c3, d, s, kRoi, 0);
    });
    registerOp("zebiAddC_8u_C4IRSfs_sf0", 4, [](int l, uint8_t*, uint8_t* d, int s) {
        return tables::zebiAddC_8u_C4IRSfs.level(l)(c4, d, s, kRoi, 0);
    });
    registerOp("zebiSubC_8u_C4IRSfs_sf0", 4, [](int l, uint8_t*, uint8_t* d, int s) {
        return tables::zebiSubC_8u_C4IRSfs.level(l)(c4, d, s, kRoi, 0);
    });
    registerOp("zebiAddC_8u_AC4IRSfs_sf2", 4, [](int l, uint8_t*, uint8_t* d, int s) {
        return tables::zebiAddC_8u_AC4IRSfs.level(l)(c3, d, s, kRoi, 2);
    });
    registerOp("zebiAddC_16u_C1IRSfs_sf0", 2, [](int l, uint8_t*, uint8_t* d, int s) {
        // The step stays in bytes after the cast: 1920 two-byte samples make s = 3840.
        return tables::zebiAddC_16u_C1IRSfs.level(l)(1234, reinterpret_cast<uint16_t*>(d), s, kRoi, 0);
    });
    registerOp("zebiSubC_16u_C1IRSfs_sf0", 2, [](int l, uint8_t*, uint8_t* d, int s) {
        return tables::zebiSubC_16u_C1IRSfs.level(l)(1234, reinterpret_cast<uint16_t*>(d), s, kRoi, 0);
    });
    registerOp("zebiAddC_16u_C1IRSfs_sf3", 2, [](int l, uint8_t*, uint8_t* d, int s) {
        return tables::zebiAddC_16u_C1IRSfs.level(l)(1234, reinterpret_cast<uint16_t*>(d), s, kRoi, 3);
    });
    registerOp("zebiAdd_8u_C1IRSfs_sf0", 1, [](int l, uint8_t* a, uint8_t* d, int s) {
        // This case reads the source buffer as well, and both images share the packed step s.
        return tables::zebiAdd_8u_C1IRSfs.level(l)(a, s, d, s, kRoi, 0);
    });
    registerOp("zebiMulC_8u_C1IRSfs_sf1", 1, [](int l, uint8_t*, uint8_t* d, int s) {
        return tables::zebiMulC_8u_C1IRSfs.level(l)(3, d, s, kRoi, 1);
    });
    registerOp("zebiMulC_8u_C3IRSfs_sf1", 3, [](int l, uint8_t*, uint8_t* d, int s) {
        return tables::zebiMulC_8u_C3IRSfs.level(l)(m3, d, s, kRoi, 1);
    });
    registerOp("zebiMulC_8u_C4IRSfs_sf0", 4, [](int l, uint8_t*, uint8_t* d, int s) {
        return tables::zebiMulC_8u_C4IRSfs.level(l)(c4, d, s, kRoi, 0);
    });
    registerOp("zebiMulC_16u_C1IRSfs_sf1", 2, [](int l, uint8_t*, uint8_t* d, int s) {
        return tables::zebiMulC_16u_C1IRSfs.level(l)(3, reinterpret_cast<uint16_t*>(d), s, kRoi, 1);
    });
    registerOp("zebiAndC_16u_C1R", 2, [](int l, uint8_t* a, uint8_t* d, int s) {
        // Source and destination are separate here, each followed by its own step, with the
        // constant between them.
        return tables::zebiAndC_16u_C1R.level(l)(reinterpret_cast<uint16_t*>(a), s, 0x0FF0,
                                                 reinterpret_cast<uint16_t*>(d), s, kRoi);
    });
    registerOp("zebiLShiftC_16u_C1R", 2, [](int l, uint8_t* a, uint8_t* d, int s) {
        return tables::zebiLShiftC_16u_C1R.level(l)(reinterpret_cast<uint16_t*>(a), s, 4,
                                                    reinterpret_cast<uint16_t*>(d), s, kRoi);
    });
    registerOp("zebiRShiftC_16u_C1R", 2, [](int l, uint8_t* a, uint8_t* d, int s) {
        return tables::zebiRShiftC_16u_C1R.level(l)(reinterpret_cast<uint16_t*>(a), s, 4,
                                                    reinterpret_cast<uint16_t*>(d), s, kRoi);
    });
    registerOp("zebiRShiftC_8u_C1IR", 1, [](int l, uint8_t*, uint8_t* d, int s) {
        return tables::zebiRShiftC_8u_C1IR.level(l)(3, d, s, kRoi);
    });
    registerOp("zebiLShiftC_32s_C1IR", 4, [](int l, uint8_t*, uint8_t* d, int s) {
        return tables::zebiLShiftC_32s_C1IR.level(l)(3, reinterpret_cast<int32_t*>(d), s, kRoi);
    });
    return 0;
}();

}  // namespace
