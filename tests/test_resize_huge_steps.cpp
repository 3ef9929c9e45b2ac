// Resizes of images whose six rows lie 450,000,000 bytes apart (steps of
// +-450,000,000, source and destination alike): every family at every level
// gives the bytes of the same image stored compactly, and the sanitizer
// build sees no overflow in forming the row addresses (row 5 lies 2.25e9
// bytes from row 0). And tiles of one source row of 2.4e9 bytes, whose
// columns lie past 2^31 samples. The rows live in one sparse reservation
// whose middle maps one shared megabyte again and again; the rows are placed
// so that no two of them share bytes. Native Linux runs only.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <algorithm>
#include <vector>

#include "huge_region.h"
#include "qxtest.h"
#include "test_resize_util.h"
#include "testing.h"

namespace {

namespace tables = qx::tables;
using resizetest::Memory;

#if !defined(_WIN32)
constexpr int32_t kStep = 450000000;
constexpr int kRows = 6;
constexpr size_t kSourceAt = 0, kDestinationAt = 80000;  // within a row's megabyte

struct Family {
    const char* name;
    int kind;     // resampleNearest, resampleLinear, resampleCubic; 100 + kind for 4:2:2
    int sampleBytes;
    int channels;
};

const Family families[] = {
    {"nearest 8u C1", resampleNearest, 1, 1},  {"nearest 8u C3", resampleNearest, 1, 3},
    {"nearest 8u C4", resampleNearest, 1, 4},  {"nearest 16u C1", resampleNearest, 2, 1},
    {"nearest 16u C3", resampleNearest, 2, 3}, {"linear 8u C1", resampleLinear, 1, 1},
    {"linear 8u C3", resampleLinear, 1, 3},    {"linear 8u C4", resampleLinear, 1, 4},
    {"linear 16u C1", resampleLinear, 2, 1},   {"linear 16u C3", resampleLinear, 2, 3},
    {"cubic 8u C1", resampleCubic, 1, 1},      {"cubic 8u C3", resampleCubic, 1, 3},
    {"cubic 8u C4", resampleCubic, 1, 4},      {"cubic 16u C1", resampleCubic, 2, 1},
    {"cubic 16u C3", resampleCubic, 2, 3},     {"4:2:2 nearest", 100 + resampleNearest, 1, 2},
    {"4:2:2 linear", 100 + resampleLinear, 1, 2},
};

// A plan (and work buffer) of one family for src -> dst.
struct FamilyPlan {
    std::vector<uint8_t> plan, buffer;
    FamilyPlan(const Family& f, int level, RegionSize src, RegionSize dst) {
        int32_t planSize = 0, initSize = 0, bufferSize = 0;
        if (f.kind > 100) {
            EXPECT_EQ(resultOk, qxtest::impl(tables::zebiResizeYUV422GetSize, level)(src, dst, f.kind - 100, 0,
                                                                                     &planSize, &initSize));
            plan.resize(static_cast<size_t>(planSize));
            if (f.kind == 100 + resampleNearest)
                EXPECT_EQ(resultOk, qxtest::impl(tables::zebiResizeYUV422NearestInit, level)(src, dst, plan.data()));
            else
                EXPECT_EQ(resultOk, qxtest::impl(tables::zebiResizeYUV422LinearInit, level)(src, dst, plan.data()));
            EXPECT_EQ(resultOk, qxtest::impl(tables::zebiResizeYUV422GetBufSize, level)(plan.data(), dst, &bufferSize));
        } else {
            EXPECT_EQ(resultOk,
                      qxtest::impl(tables::zebiResizeGetSize_8u, level)(src, dst, f.kind, 0, &planSize, &initSize));
            plan.resize(static_cast<size_t>(planSize));
            std::vector<uint8_t> init(static_cast<size_t>(initSize));
            if (f.kind == resampleNearest)
                EXPECT_EQ(resultOk, qxtest::impl(tables::zebiResizeNearestInit_8u, level)(src, dst, plan.data()));
            else if (f.kind == resampleLinear)
                EXPECT_EQ(resultOk, qxtest::impl(tables::zebiResizeLinearInit_16u, level)(src, dst, plan.data()));
            else
                EXPECT_EQ(resultOk, qxtest::impl(tables::zebiResizeCubicInit_8u, level)(src, dst, 0.0f, 0.5f,
                                                                                        plan.data(), init.data()));
            EXPECT_EQ(resultOk, qxtest::impl(tables::zebiResizeGetBufferSize_8u, level)(plan.data(), dst, f.channels,
                                                                                        &bufferSize));
        }
        buffer.resize(static_cast<size_t>(bufferSize));
    }
};

ResultCode run(const Family& f, int level, const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, RegionSize dst,
               FamilyPlan& p) {
    const PixelOffset o{0, 0};
    const uint8_t* plan = p.plan.data();
    uint8_t* buf = p.buffer.data();
    const int b = borderKindReplicate;
    if (f.kind == 100 + resampleNearest)
        return qxtest::impl(tables::zebiResizeYUV422Nearest_8u_C2R, level)(s, ss, d, ds, o, dst, plan, buf);
    if (f.kind == 100 + resampleLinear)
        return qxtest::impl(tables::zebiResizeYUV422Linear_8u_C2R, level)(s, ss, d, ds, o, dst, b, nullptr, plan, buf);
    return resizetest::resizeTile(f.kind, f.sampleBytes, f.channels, level, s, ss, d, ds, o, dst, b, plan, buf);
}
#endif

TEST(ResizeHugeSteps, RowsFarApartGiveTheBytesOfACompactImage) {
#if defined(_WIN32)
    GTEST_SKIP() << "needs memory-mapped aliases";
#else
    if (qxtest::emulated()) GTEST_SKIP() << "sparse gigabytes are not worth emulating";
    qxtest::HugeRegion region(static_cast<size_t>(kRows - 1) * kStep + (2u << 20), false);
    if (!region.ok()) GTEST_SKIP() << "no address range of 2.25 GB";
    // Row r of either image at byte r * kStep (+ its place in the megabyte);
    // its bytes within the megabyte it maps never meet another row's.
    auto rowOffset = [](int r, size_t at) { return static_cast<size_t>(r) * kStep + at; };
    const RegionSize src{26, kRows}, dst{38, kRows};
    qxtest::Random rng(450);
    qxtest::forEachLevel([&](int level) {
        for (const Family& f : families) {
            SCOPED_TRACE(f.name);
            const int32_t srcRow = src.width * f.channels * f.sampleBytes;
            const int32_t dstRow = dst.width * f.channels * f.sampleBytes;
            std::vector<uint8_t> compact(static_cast<size_t>(srcRow) * kRows);
            rng.fill(compact.data(), compact.size());
            FamilyPlan plan(f, level, src, dst);
            std::vector<uint8_t> expect(static_cast<size_t>(dstRow) * kRows, 0);
            ASSERT_EQ(resultOk, run(f, level, compact.data(), srcRow, expect.data(), dstRow, dst, plan));
            for (int sign : {1, -1}) {
                SCOPED_TRACE(sign > 0 ? "rows downwards" : "rows upwards");
                // With a negative step row 0 lies highest in memory.
                auto place = [&](int r) { return sign > 0 ? r : kRows - 1 - r; };
                for (int r = 0; r < kRows; ++r) {
                    memcpy(region.at(rowOffset(place(r), kSourceAt)), compact.data() + r * srcRow,
                           static_cast<size_t>(srcRow));
                    memset(region.at(rowOffset(place(r), kDestinationAt)), 0xEE, static_cast<size_t>(dstRow) + 16);
                }
                ASSERT_EQ(resultOk, run(f, level, region.at(rowOffset(place(0), kSourceAt)), sign * kStep,
                                        region.at(rowOffset(place(0), kDestinationAt)), sign * kStep, dst, plan));
                for (int r = 0; r < kRows; ++r) {
                    const uint8_t* got = region.at(rowOffset(place(r), kDestinationAt));
                    EXPECT_EQ(0, memcmp(got, expect.data() + r * dstRow, static_cast<size_t>(dstRow))) << "row " << r;
                    for (int k = 0; k < 16; ++k) EXPECT_EQ(0xEE, got[dstRow + k]) << "past row " << r;
                }
            }
        }
    });
#endif
}

// One 8u C3 source row of 716,000,000 pixels (2.148e9 bytes) resized to
// 3580 by the nearest resize (each destination pixel a copy of the source
// pixel its index names, read back from the reservation), the fixed-point
// linear resize (the same bytes at every level) and the cubic resize (a flat
// source gives its value), some destination pixels as tiles of their own:
// the last ones take source columns past 715,827,882, whose first sample
// lies past 2^31.
TEST(ResizeHugeSteps, ColumnsPastTwoToTheThirtyOneSamples) {
#if defined(_WIN32)
    GTEST_SKIP() << "needs memory-mapped aliases";
#else
    if (qxtest::emulated()) GTEST_SKIP() << "sparse gigabytes are not worth emulating";
    const int32_t width = 716000000, dstWidth = 3580;
    const size_t rowBytes = size_t(3) * width;
    qxtest::HugeRegion region(rowBytes + (1u << 20), false);
    if (!region.ok()) GTEST_SKIP() << "no address range of 2.15 GB";
    const RegionSize src{width, 1}, dst{dstWidth, 1};
    const int32_t columns[] = {0, 1, 1790, 3577, 3578, 3579};
    for (int m = 0; m < 3; ++m)
        for (size_t i = 0; i < qxtest::HugeRegion::kChunk; ++i) region.megabyte(m)[i] = static_cast<uint8_t>(i * 7 + 3);
    auto origin = [&](int32_t x) { return static_cast<int32_t>(floor(static_cast<double>(x) * (width / dstWidth))); };
    const Family nearest = {"nearest", resampleNearest, 1, 3};
    std::vector<uint8_t> linearAtZero;
    qxtest::forEachLevel([&](int level) {
        FamilyPlan plan(nearest, level, src, dst);
        const qx::ResizePlan& header = *reinterpret_cast<const qx::ResizePlan*>(
            (reinterpret_cast<uintptr_t>(plan.plan.data()) + 63) & ~uintptr_t(63));
        EXPECT_GT(3.0 * header.xAxis.indexTable[dstWidth - 1], 2147483648.0);
        for (int32_t x : columns) {
            uint8_t out[3] = {0, 0, 0};
            const size_t at = size_t(3) * static_cast<uint32_t>(origin(x));
            ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeNearest_8u_C3R, level)(
                                    region.at(at), 0, out, 3, PixelOffset{x, 0}, RegionSize{1, 1}, plan.plan.data(),
                                    plan.buffer.data()));
            const uint8_t* expect = region.at(size_t(3) * static_cast<uint32_t>(header.xAxis.indexTable[x]));
            EXPECT_EQ(0, memcmp(expect, out, 3)) << "column " << x;
        }
        // Linear through a fixed-point plan: one answer at every level.
        int32_t planSize = 0, initSize = 0, bufferSize = 0;
        // Two rows, both the same row in memory (step 0).
        const RegionSize src2{width, 2};
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeGetSize_8u, level)(src2, dst, resampleLinear, 0, &planSize,
                                                                              &initSize));
        std::vector<uint8_t> linearPlan(static_cast<size_t>(planSize));
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeLinearInit_8u, level)(src2, dst, linearPlan.data()));
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeGetBufferSize_8u, level)(linearPlan.data(), dst, 3,
                                                                                    &bufferSize));
        std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
        std::vector<uint8_t> linear(3 * 6, 0);
        for (int n = 0; n < 6; ++n)
            ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeLinear_8u_C3R, level)(
                                    region.at(size_t(3) * static_cast<uint32_t>(origin(columns[n]))), 0,
                                    &linear[3 * n], 3, PixelOffset{columns[n], 0}, RegionSize{1, 1},
                                    borderKindReplicate, nullptr,
                                    linearPlan.data(), buffer.data()));
        if (level == 0) linearAtZero = linear;
        EXPECT_EQ(linearAtZero, linear);
        // The whole row as one tile, whose own source span passes 2^31 bytes:
        // its pixels at the tested columns are the single-pixel tiles' ones.
        std::vector<uint8_t> whole(size_t(3) * dstWidth + 16, 0);
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeLinear_8u_C3R, level)(
                                region.data(), 0, whole.data(), 3 * dstWidth, PixelOffset{0, 0}, dst,
                                borderKindReplicate, nullptr, linearPlan.data(), buffer.data()));
        for (int n = 0; n < 6; ++n)
            EXPECT_EQ(0, memcmp(&whole[size_t(3) * columns[n]], &linear[3 * n], 3)) << "column " << columns[n];
        for (int i = 3 * dstWidth; i < 3 * dstWidth + 16; ++i) ASSERT_EQ(0, whole[size_t(i)]);
    });
    // Cubic on a flat row: every sample keeps its value.
    for (int m = 0; m < 3; ++m) memset(region.megabyte(m), 0x5D, qxtest::HugeRegion::kChunk);
    qxtest::forEachLevel([&](int level) {
        const Family cubic = {"cubic", resampleCubic, 1, 3};
        FamilyPlan plan(cubic, level, RegionSize{width, 4}, RegionSize{dstWidth, 1});
        for (int32_t x : columns) {
            uint8_t out[3] = {0, 0, 0};
            ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeCubic_8u_C3R, level)(
                                    region.at(size_t(3) * static_cast<uint32_t>(origin(x))), 0, out, 3,
                                    PixelOffset{x, 0}, RegionSize{1, 1}, borderKindReplicate, nullptr,
                                    plan.plan.data(), plan.buffer.data()));
            for (int k = 0; k < 3; ++k) EXPECT_EQ(0x5D, out[k]) << "column " << x;
        }
        // The whole row as one tile: its own source span passes 2^31 bytes.
        std::vector<uint8_t> row(size_t(3) * dstWidth + 16, 0);
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeCubic_8u_C3R, level)(
                                region.data(), 0, row.data(), 3 * dstWidth, PixelOffset{0, 0}, dst,
                                borderKindReplicate, nullptr, plan.plan.data(), plan.buffer.data()));
        for (int i = 0; i < 3 * dstWidth; ++i) ASSERT_EQ(0x5D, row[size_t(i)]) << "cubic sample " << i;
        for (int i = 3 * dstWidth; i < 3 * dstWidth + 16; ++i) ASSERT_EQ(0, row[size_t(i)]);
        const Family near1 = {"nearest", resampleNearest, 1, 3};
        FamilyPlan nearPlan(near1, level, src, dst);
        std::fill(row.begin(), row.end(), 0);
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeNearest_8u_C3R, level)(
                                region.data(), 0, row.data(), 3 * dstWidth, PixelOffset{0, 0}, dst,
                                nearPlan.plan.data(), nearPlan.buffer.data()));
        for (int i = 0; i < 3 * dstWidth; ++i) ASSERT_EQ(0x5D, row[size_t(i)]) << "nearest sample " << i;
        for (int i = 3 * dstWidth; i < 3 * dstWidth + 16; ++i) ASSERT_EQ(0, row[size_t(i)]);
    });
#endif
}

}  // namespace
