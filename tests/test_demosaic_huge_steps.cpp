// AHD demosaicing of both sample types on images whose rows lie hundreds of
// megabytes apart, at every level: source and destination rows with steps
// of +-450,000,000 bytes (six rows) and +-170,000,000 bytes (fourteen rows,
// enough for an interior), and work rows 75,499,520 bytes apart, so
// that the products row x step of the source and destination rows and 29 x
// the work step pass 2^31. Every call must give the bytes of the same call
// on the image stored compactly, and write nothing else of the destination
// rows. The sanitizer build fails on any signed overflow in the addressing.
// Only the pages that hold rows are mapped, at fixed addresses: native Linux
// only, as the other tests of rows 2^31 bytes apart.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "qxtest.h"
#include "test_demosaic_exports.h"
#include "test_filter_huge_layout.h"

namespace {

#if !defined(_WIN32)
using hugelayout::Layout;
using hugelayout::SparseRows;
using qxtest::Random;

using demosaictest::Ahd;

struct Geometry {
    int32_t rows, srcStep, dstStep;
};

// The work step: 72 MiB and 2048 bytes, so that the 30 work rows take
// stretches of the repeated megabyte 2048 bytes apart.
constexpr int32_t kWorkStep = 72 * (1 << 20) + 2048;
constexpr int32_t kWidth = 48;

template <class T>
void checkHugeSteps(const Geometry& g) {
    const int32_t bpp = sizeof(T);
    const int32_t srcRow = kWidth * bpp, dstRow = 3 * kWidth * bpp;
    Layout layout;
    const int64_t src = layout.place(g.rows, g.srcStep, srcRow, 1 * bpp);
    const int64_t dst = layout.place(g.rows, g.dstStep, dstRow + 64, 3 * bpp);
    const int64_t work = layout.place(30, kWorkStep, (kWidth + 8) * bpp, 2 * bpp);
    ASSERT_GE(src, 0);
    ASSERT_GE(dst, 0);
    ASSERT_GE(work, 0);
    ASSERT_GT(int64_t(g.rows - 1) * (g.srcStep < 0 ? -int64_t(g.srcStep) : g.srcStep), int64_t(INT32_MAX));
    ASSERT_GT(int64_t(29) * kWorkStep, int64_t(INT32_MAX));
    SparseRows region(layout);
    if (!region.ok()) GTEST_SKIP() << "no address range of " << layout.extent() << " bytes available";

    Random rng(4340 + g.rows + bpp);
    std::vector<uint8_t> image(size_t(srcRow) * g.rows);
    rng.fill(image.data(), image.size());
    hugelayout::scatter(region, src, g.srcStep, g.rows, srcRow, image.data());
    // Each destination row is followed by 64 guard bytes.
    std::vector<uint8_t> guard(size_t(dstRow + 64) * g.rows);
    rng.fill(guard.data(), guard.size());

    const RegionRect regions[] = {{0, 0, kWidth, g.rows}, {3, 1, kWidth - 7, g.rows - 2}, {kWidth - 1, g.rows - 1, 1, 1}};
    qxtest::forEachLevel([&](int level) {
        const auto fn = Ahd<T>::at(level);
        for (const RegionRect& r : regions)
            for (int grid = 0; grid < 4; ++grid) {
                SCOPED_TRACE("steps " + std::to_string(g.srcStep) + " / " + std::to_string(g.dstStep) + " region " +
                             std::to_string(r.x) + "," + std::to_string(r.y) + " grid " + std::to_string(grid));
                std::vector<uint8_t> want(size_t(dstRow) * g.rows, 0);
                std::vector<T> compactWork(size_t(kWidth + 8) * 30);
                ASSERT_EQ(resultOk, fn(reinterpret_cast<const T*>(image.data()), r, RegionSize{kWidth, g.rows}, srcRow,
                                       reinterpret_cast<T*>(want.data()), dstRow, grid, compactWork.data(),
                                       (kWidth + 8) * bpp));
                hugelayout::scatter(region, dst, g.dstStep, g.rows, dstRow + 64, guard.data());
                ASSERT_EQ(resultOk, fn(reinterpret_cast<const T*>(region.at(size_t(src))), r,
                                       RegionSize{kWidth, g.rows}, g.srcStep,
                                       reinterpret_cast<T*>(region.at(size_t(dst))), g.dstStep, grid,
                                       reinterpret_cast<T*>(region.at(size_t(work))), kWorkStep));
                const std::vector<uint8_t> got = hugelayout::gather(region, dst, g.dstStep, g.rows, dstRow + 64);
                // Region row k is destination row k; the rest of every row
                // and the rows below the region keep their guard bytes.
                for (int32_t y = 0; y < g.rows; ++y) {
                    const uint8_t* row = &got[size_t(y) * (dstRow + 64)];
                    const uint8_t* before = &guard[size_t(y) * (dstRow + 64)];
                    const int32_t written = y < r.height ? r.width * 3 * bpp : 0;
                    ASSERT_EQ(0, memcmp(row, &want[size_t(y) * dstRow], size_t(written))) << "row " << y;
                    ASSERT_EQ(0, memcmp(row + written, before + written, size_t(dstRow + 64 - written)))
                        << "guard bytes of row " << y;
                }
            }
    });
}

#endif

// Six rows 450,000,000 bytes apart, source and destination of opposite
// signs; fourteen rows 170,000,000 bytes apart, both of one sign.
#if !defined(_WIN32)
const int32_t kFar = 450000000, kNear = 170000000;
const Geometry kGeometries[] = {{6, kFar, -kFar}, {6, -kFar, kFar}, {14, kNear, kNear}, {14, -kNear, -kNear}};
#endif

TEST(DemosaicHugeSteps, Samples8Bit) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    for (const Geometry& g : kGeometries) checkHugeSteps<uint8_t>(g);
#endif
}

TEST(DemosaicHugeSteps, Samples16Bit) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    for (const Geometry& g : kGeometries) checkHugeSteps<uint16_t>(g);
#endif
}

}  // namespace
