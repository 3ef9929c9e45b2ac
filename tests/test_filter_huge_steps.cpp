// Sharpening and its border copies on images whose rows lie hundreds of
// megabytes apart, at every level: source and destination rows with steps
// of +-450,000,000 bytes (six rows), +-170,000,000 bytes (fourteen rows)
// and 5,500,000 bytes (402 rows), so that the products row x step pass 2^31. Every call must give the bytes
// of the same call on the image stored compactly and write nothing else of
// the destination rows; the sanitizer build fails on any signed overflow in
// the addressing. Covered: both sharpening exports with every kind of
// border (in memory, replicated, constant, and mixtures), the tiled filter
// with the 5x5 kernels of every sample type (the sliding and tap-ring row
// loops), and the copies with a constant or replicated border, into a
// separate destination and in place.
// Only the pages that hold rows are mapped, at fixed addresses: native Linux
// only, as the other tests of rows 2^31 bytes apart.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "qxtest.h"
#include "test_filter_huge_layout.h"
#include "test_filter_support.h"

namespace {

#if !defined(_WIN32)
using hugelayout::Layout;
using hugelayout::SparseRows;
using qxtest::Random;

struct Geometry {
    int32_t rows, srcStep, dstStep;
};

// Source rows (rows of rowBytes, the first and last a frame of `frame`
// rows) and destination rows (dstRows of dstBytes, each followed by 64 guard
// bytes) placed in one range, with their compact twins.
struct Placed {
    Layout layout;
    int64_t src = -1, dst = -1;
    int32_t rows, rowBytes, dstRows, dstBytes;
    Geometry g;
    std::vector<uint8_t> image, guard;

    Placed(const Geometry& geometry, int32_t rowBytes_, int32_t dstRows_, int32_t dstBytes_, uint32_t seed)
        : rows(geometry.rows), rowBytes(rowBytes_), dstRows(dstRows_), dstBytes(dstBytes_), g(geometry) {
        src = layout.place(rows, g.srcStep, rowBytes, 1);
        dst = layout.place(dstRows, g.dstStep, dstBytes + 64, 4);
        Random rng(seed);
        image.resize(size_t(rows) * rowBytes);
        rng.fill(image.data(), image.size());
        guard.resize(size_t(dstRows) * (dstBytes + 64));
        rng.fill(guard.data(), guard.size());
    }
    uint8_t* srcRow(const SparseRows& region, int32_t r) const {
        return region.at(size_t(src + int64_t(r) * g.srcStep));
    }
    uint8_t* dstRow(const SparseRows& region, int32_t r) const {
        return region.at(size_t(dst + int64_t(r) * g.dstStep));
    }
    void reset(const SparseRows& region) const {
        hugelayout::scatter(region, src, g.srcStep, rows, rowBytes, image.data());
        hugelayout::scatter(region, dst, g.dstStep, dstRows, dstBytes + 64, guard.data());
    }
    // The destination rows against want (dstRows x dstBytes, compact): the
    // first `bytes` of each row as want, the rest as the guard left them.
    void expectRows(const SparseRows& region, const std::vector<uint8_t>& want, int32_t bytes) const {
        const std::vector<uint8_t> got = hugelayout::gather(region, dst, g.dstStep, dstRows, dstBytes + 64);
        for (int32_t y = 0; y < dstRows; ++y) {
            const uint8_t* row = &got[size_t(y) * (dstBytes + 64)];
            const uint8_t* before = &guard[size_t(y) * (dstBytes + 64)];
            ASSERT_EQ(0, memcmp(row, &want[size_t(y) * dstBytes], size_t(bytes))) << "row " << y;
            ASSERT_EQ(0, memcmp(row + bytes, before + bytes, size_t(dstBytes + 64 - bytes))) << "guard of row " << y;
        }
    }
};

// The address range for a placement, or null where it cannot be had.
std::unique_ptr<SparseRows> rangeFor(const Placed& p) {
    if (p.src < 0 || p.dst < 0) return nullptr;
    std::unique_ptr<SparseRows> region(new SparseRows(p.layout));
    if (!region->ok()) return nullptr;
    return region;
}

// Byte `bytes` of row r of an image with rows `step` bytes apart, formed as
// an integer: the product may pass 2^31.
template <class T>
T* byteOfRow(T* base, int32_t step, int32_t r, int32_t bytes) {
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(base) + uintptr_t(intptr_t(step)) * uint32_t(r) +
                                uint32_t(bytes));
}

// The sharpening exports: the region is the frame's inner rows and columns.
void checkSharpen(const Geometry& g) {
    const int32_t w = 40;
    for (const int ch : {1, 4}) {
        const int32_t rowBytes = (w + 2) * ch, h = g.rows - 2;
        Placed p(g, rowBytes, h, w * ch, 4350 + g.rows + ch);
        const std::unique_ptr<SparseRows> region = rangeFor(p);
        if (!region) GTEST_SKIP() << "no address range of " << p.layout.extent() << " bytes available";
        int32_t bufferSize = 0;
        ASSERT_EQ(resultOk, zebiFilterSharpenBorderGetBufferSize(RegionSize{w, h}, 33, sampleU8, sampleU8, ch,
                                                                 &bufferSize));
        std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
        const uint8_t value[3] = {17, 99, 250};
        // Copied borders need a positive source step.
        const int borders[] = {borderInMemory, borderKindReplicate, borderKindConstant,
                               borderKindReplicate | borderInMemoryAbove | borderInMemoryLeft,
                               borderKindConstant | borderInMemoryBelow | borderInMemoryRight};
        qxtest::forEachLevel([&](int level) {
            for (const int border : borders) {
                if (border != borderInMemory && g.srcStep < 0) continue;
                SCOPED_TRACE("channels " + std::to_string(ch) + " steps " + std::to_string(g.srcStep) + " / " +
                             std::to_string(g.dstStep) + " border " + std::to_string(border));
                std::vector<uint8_t> want(size_t(h) * w * ch);
                for (int32_t y = 0; y < h; ++y)  // AC4 keeps the destination's fourth bytes
                    memcpy(&want[size_t(y) * w * ch], &p.guard[size_t(y) * (w * ch + 64)], size_t(w * ch));
                const uint8_t* compact = &p.image[size_t(rowBytes) + ch];
                p.reset(*region);
                const uint8_t* far = p.srcRow(*region, 1) + ch;
                uint8_t* out = p.dstRow(*region, 0);
                ResultCode a, b;
                if (ch == 1) {
                    const auto fn = qxtest::impl(qx::tables::zebiFilterSharpenBorder_8u_C1R, level);
                    a = fn(compact, rowBytes, want.data(), w, RegionSize{w, h}, 33, BorderMode(border), value[0],
                           buffer.data());
                    b = fn(far, g.srcStep, out, g.dstStep, RegionSize{w, h}, 33, BorderMode(border), value[0],
                           buffer.data());
                } else {
                    const auto fn = qxtest::impl(qx::tables::zebiFilterSharpenBorder_8u_AC4R, level);
                    a = fn(compact, rowBytes, want.data(), w * ch, RegionSize{w, h}, 33, BorderMode(border), value,
                           buffer.data());
                    b = fn(far, g.srcStep, out, g.dstStep, RegionSize{w, h}, 33, BorderMode(border), value,
                           buffer.data());
                }
                ASSERT_EQ(resultOk, a);
                ASSERT_EQ(resultOk, b);
                p.expectRows(*region, want, w * ch);
            }
        });
    }
}

// The 5x5 kernels of the tiled filter on a source read in memory (the
// sliding five-row sums of the sharpening, the tap ring of the Laplacian),
// for 8-bit, 16-bit and float samples in one channel.
void checkFiveByFive(const Geometry& g) {
    const int32_t w = 24;
    struct Type {
        int32_t sampleType, bytes;
    };
    for (const Type t : {Type{sampleU8, 1}, Type{sampleS16, 2}, Type{sampleF32, 4}}) {
        const int32_t rowBytes = (w + 4) * t.bytes, h = g.rows - 4;
        Placed p(g, rowBytes, h, w * t.bytes, 4360 + g.rows + t.bytes);
        if (t.sampleType == sampleF32) {
            // Finite floats only: every sample a small integer.
            for (size_t i = 0; i + 4 <= p.image.size(); i += 4) {
                const float f = float(p.image[i] % 97) - 40.0f;
                memcpy(&p.image[i], &f, 4);
            }
        }
        const std::unique_ptr<SparseRows> region = rangeFor(p);
        if (!region) GTEST_SKIP() << "no address range of " << p.layout.extent() << " bytes available";
        std::vector<uint8_t> buffer(1 << 20);
        qxtest::forEachLevel([&](int level) {
            const auto tiled = qx::filter::filterLevel(level).filterBorderTiled;
            for (const int kind : {int(qx::filter::filterSharpen), int(qx::filter::filterLaplacian)}) {
                SCOPED_TRACE("type " + std::to_string(t.sampleType) + " kind " + std::to_string(kind) + " steps " +
                             std::to_string(g.srcStep) + " / " + std::to_string(g.dstStep));
                std::vector<uint8_t> want(size_t(h) * w * t.bytes);
                p.reset(*region);
                ASSERT_EQ(resultOk, tiled(&p.image[size_t(2 * rowBytes + 2 * t.bytes)], rowBytes, want.data(),
                                          w * t.bytes, w, h, qx::filter::mask5x5, borderInMemory, nullptr,
                                          buffer.data(), t.sampleType, layoutC1, kind));
                ASSERT_EQ(resultOk, tiled(p.srcRow(*region, 2) + 2 * t.bytes, g.srcStep, p.dstRow(*region, 0),
                                          g.dstStep, w, h, qx::filter::mask5x5, borderInMemory, nullptr,
                                          buffer.data(), t.sampleType, layoutC1, kind));
                p.expectRows(*region, want, w * t.bytes);
            }
        });
    }
}

// The border copies: a region of rows - 1 source rows into rows destination
// rows (one margin row above, margin columns on both sides), positive steps
// as the copies require; and replication in place in those rows.
void checkBorderCopies(const Geometry& g) {
    const int32_t srcW = 20, left = 3, right = 2, dstW = srcW + left + right;
    struct Layout3 {
        int sampleBytes, channels, widthClass, layoutClass;
    };
    const Layout3 layouts[] = {{1, 1, 0, 0}, {1, 3, 0, 1}, {1, 4, 0, 2}, {2, 1, 1, 0}, {2, 3, 1, 1},
                               {2, 4, 1, 2}, {4, 1, 2, 0}, {4, 3, 2, 1}, {4, 4, 2, 2}};
    for (const Layout3& l : layouts) {
        const int32_t px = l.sampleBytes * l.channels, srcRows = g.rows - 1;
        Placed p(g, srcW * px, g.rows, dstW * px, 4370 + px + g.rows);
        const std::unique_ptr<SparseRows> region = rangeFor(p);
        if (!region) GTEST_SKIP() << "no address range of " << p.layout.extent() << " bytes available";
        const uint8_t value[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        qxtest::forEachLevel([&](int level) {
            const qx::filter::FilterLevel& f = qx::filter::filterLevel(level);
            SCOPED_TRACE("pixel " + std::to_string(l.sampleBytes) + " x " + std::to_string(l.channels) + " step " +
                         std::to_string(g.srcStep));
            for (int kind = 0; kind < 3; ++kind) {
                std::vector<uint8_t> want(size_t(g.rows) * dstW * px, 0);
                const auto copy = [&](const void* s, int32_t sStep, void* d, int32_t dStep) -> ResultCode {
                    if (kind == 1)
                        return f.copyReplicateBorder[l.widthClass][l.layoutClass](s, sStep, srcW, srcRows, d, dStep,
                                                                                  dstW, g.rows, 1, left);
                    if (kind == 2) {
                        // In place: the region's rows already sit in the buffer.
                        for (int32_t y = 0; y < srcRows; ++y)
                            memcpy(byteOfRow(static_cast<uint8_t*>(d), dStep, y + 1, left * px),
                                   byteOfRow(static_cast<const uint8_t*>(s), sStep, y, 0), size_t(srcW * px));
                        return f.replicateBorderInPlace[l.widthClass][l.layoutClass](
                            byteOfRow(static_cast<uint8_t*>(d), dStep, 1, left * px), dStep, srcW, srcRows, dstW,
                            g.rows, 1, left);
                    }
#define QX_ARGS s, sStep, srcW, srcRows, d, dStep, dstW, g.rows, 1, left
                    int16_t v16;
                    uint32_t v32;
                    memcpy(&v16, value, 2);
                    memcpy(&v32, value, 4);
                    switch (l.widthClass * 3 + l.layoutClass) {
                        case 0: return f.copyConstBorder8uC1(QX_ARGS, value[0]);
                        case 1: return f.copyConstBorder8uC3(QX_ARGS, value);
                        case 2: return f.copyConstBorder8uC4(QX_ARGS, value);
                        case 3: return f.copyConstBorder16C1(QX_ARGS, v16);
                        case 4: return f.copyConstBorder16C3(QX_ARGS, reinterpret_cast<const int16_t*>(value));
                        case 5: return f.copyConstBorder16C4(QX_ARGS, reinterpret_cast<const int16_t*>(value));
                        case 6: return f.copyConstBorder32C1(QX_ARGS, v32);
                        case 7: return f.copyConstBorder32C3(QX_ARGS, reinterpret_cast<const uint32_t*>(value));
                        default: return f.copyConstBorder32C4(QX_ARGS, reinterpret_cast<const uint32_t*>(value));
                    }
#undef QX_ARGS
                };
                SCOPED_TRACE("kind " + std::to_string(kind));
                ASSERT_EQ(resultOk, copy(p.image.data(), srcW * px, want.data(), dstW * px));
                p.reset(*region);
                ASSERT_EQ(resultOk, copy(p.srcRow(*region, 0), g.srcStep, p.dstRow(*region, 0), g.dstStep));
                p.expectRows(*region, want, dstW * px);
            }
        });
    }
}

#endif

const int32_t kFar = 450000000, kNear = 170000000, kTall = 5500000;

TEST(FilterHugeSteps, SharpeningExports) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    // The tall ones: the strip below a region of 400 rows lies past 2^31
    // bytes from its first row.
    for (const Geometry& g : {Geometry{6, kFar, -kFar}, Geometry{6, -kFar, kFar}, Geometry{14, kNear, kNear},
                              Geometry{14, -kNear, -kNear}, Geometry{402, kTall, kTall}, Geometry{402, -kTall, kTall}})
        checkSharpen(g);
#endif
}

TEST(FilterHugeSteps, FiveByFiveRowLoops) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    for (const Geometry& g : {Geometry{6, kFar, -kFar}, Geometry{14, -kNear, kNear}}) checkFiveByFive(g);
#endif
}

TEST(FilterHugeSteps, BorderCopies) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    for (const Geometry& g : {Geometry{6, kFar, kFar - 4096}, Geometry{14, kNear, kNear}, Geometry{402, kTall, kTall}})
        checkBorderCopies(g);
#endif
}

}  // namespace
