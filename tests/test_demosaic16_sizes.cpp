// 16-bit AHD demosaicing on the smallest frames, at every level: which
// result each combination of frame size, grid, null pointers and region
// gives, in the order of the checks. Every level refuses a frame with a side
// of 4 or 5 pixels with -6; the levels above 0 test the grid between the two
// (a side below 5, then the grid, then a side of exactly 5), level 0 tests
// the size first. A refused call leaves its guard-filled destination and
// work buffer exactly as they were.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qxtest.h"

namespace {

using qxtest::GuardedImage;
using qxtest::Random;

using DemosaicFn = decltype(&::zebiDemosaicAHD_16u_C1C3R);
DemosaicFn levelFn(int level) { return qxtest::impl(qx::tables::zebiDemosaicAHD_16u_C1C3R, level); }

enum Missing { noneMissing = 0, srcMissing = 1, dstMissing = 2, bufMissing = 4 };

struct Case {
    int W, H;
    RegionRect roi;
    std::vector<int> grids;
    int missing;           // Missing flags: the pointers passed as null
    ResultCode level0;     // the result at level 0
    ResultCode above;      // the result at levels 1 to 4
};

const std::vector<int> validGrids = {0, 1, 2, 3};
const RegionRect whole{0, 0, 100, 100};  // clipped to the frame

const Case cases[] = {
    // The pointers come first, whatever the size and the grid.
    {4, 4, whole, {7}, srcMissing, resultNullPointer, resultNullPointer},
    {4, 4, whole, {1}, srcMissing | dstMissing | bufMissing, resultNullPointer, resultNullPointer},
    {5, 5, whole, {4}, dstMissing, resultNullPointer, resultNullPointer},
    {5, 9, whole, {1}, dstMissing | bufMissing, resultNullPointer, resultNullPointer},
    {6, 6, whole, {-1}, srcMissing, resultNullPointer, resultNullPointer},
    // A side below 5: -6 before the grid at every level.
    {4, 4, whole, validGrids, noneMissing, resultBadSize, resultBadSize},
    {4, 4, whole, {-1, 4}, noneMissing, resultBadSize, resultBadSize},
    {4, 9, whole, {4}, noneMissing, resultBadSize, resultBadSize},
    {9, 4, whole, {-1}, noneMissing, resultBadSize, resultBadSize},
    {4, 4, whole, {1}, bufMissing, resultBadSize, resultBadSize},
    // A side of exactly 5 with a good grid: -6 at every level, whatever the
    // region (also an empty one) and the work buffer.
    {5, 5, whole, validGrids, noneMissing, resultBadSize, resultBadSize},
    {5, 9, whole, validGrids, noneMissing, resultBadSize, resultBadSize},
    {9, 5, whole, validGrids, noneMissing, resultBadSize, resultBadSize},
    {5, 6, whole, {1}, noneMissing, resultBadSize, resultBadSize},
    {6, 5, whole, {2}, noneMissing, resultBadSize, resultBadSize},
    {5, 5, {1, 1, 2, 2}, validGrids, noneMissing, resultBadSize, resultBadSize},
    {5, 9, {0, 0, 0, 3}, {0}, noneMissing, resultBadSize, resultBadSize},
    {9, 5, {20, 0, 3, 3}, {3}, noneMissing, resultBadSize, resultBadSize},
    {5, 5, whole, {1}, bufMissing, resultBadSize, resultBadSize},
    {9, 5, {0, 0, 0, 0}, {2}, bufMissing, resultBadSize, resultBadSize},
    // A side of exactly 5 with a bad grid: level 0 refuses the size first,
    // the levels above it the grid.
    {5, 5, whole, {-1, 4, 7}, noneMissing, resultBadSize, resultBadArgument},
    {5, 9, whole, {4}, noneMissing, resultBadSize, resultBadArgument},
    {9, 5, whole, {-1}, noneMissing, resultBadSize, resultBadArgument},
    {5, 5, whole, {4}, bufMissing, resultBadSize, resultBadArgument},
    // 6 pixels and more: demosaiced, a bad grid -5, a missing work buffer -8
    // only when there are pixels to write.
    {6, 6, whole, validGrids, noneMissing, resultOk, resultOk},
    {9, 9, whole, validGrids, noneMissing, resultOk, resultOk},
    {6, 9, {1, 2, 4, 6}, {2}, noneMissing, resultOk, resultOk},
    {6, 6, whole, {-1, 4}, noneMissing, resultBadArgument, resultBadArgument},
    {6, 6, whole, {4}, bufMissing, resultBadArgument, resultBadArgument},
    {6, 6, whole, validGrids, bufMissing, resultNullPointer, resultNullPointer},
    {6, 6, {0, 0, 0, 6}, {1}, bufMissing, resultOk, resultOk},
    {6, 6, {6, 0, 2, 2}, {0}, noneMissing, resultOk, resultOk},
};

// The region as the export clips it.
void clipped(RegionRect roi, int W, int H, int* w, int* h) {
    const int x = std::max(roi.x, 0), y = std::max(roi.y, 0);
    *w = std::max(std::min(roi.width, W - x), 0);
    *h = std::max(std::min(roi.height, H - y), 0);
}

struct Outcome {
    ResultCode rc = 0;
    bool dstUnchanged = false, bufUnchanged = false;  // every byte, guards included
    std::string damage;                               // a byte written outside the region or the work rows
    std::vector<uint8_t> pixels;
};

// One call at one level. The source holds exactly the frame; the
// destination exactly the clipped region (one pixel when it is empty), the
// work buffer exactly 30 rows of its width + 6 samples, both filled and
// inside guard bytes.
Outcome call(int level, const std::vector<uint16_t>& px, const Case& c, int grid) {
    int w, h;
    clipped(c.roi, c.W, c.H, &w, &h);
    w = std::max(w, 1);
    h = std::max(h, 1);
    GuardedImage src(2 * c.W, c.H, 2 * c.W + 2);
    for (int y = 0; y < c.H; ++y) memcpy(src.row(y), &px[static_cast<size_t>(y) * c.W], static_cast<size_t>(2 * c.W));
    GuardedImage dst(6 * w, h, 6 * w + 4, 2), buf(2 * (w + 6), 30, 2 * (w + 6), 6);
    dst.fillRegion(0x3C);
    buf.fillRegion(0xC3);
    const std::vector<uint8_t> dstBefore = dst.snapshot(), bufBefore = buf.snapshot();
    Outcome o;
    o.rc = levelFn(level)((c.missing & srcMissing) ? nullptr : reinterpret_cast<const uint16_t*>(src.data()), c.roi,
                          RegionSize{c.W, c.H}, src.step(),
                          (c.missing & dstMissing) ? nullptr : reinterpret_cast<uint16_t*>(dst.data()), dst.step(),
                          grid, (c.missing & bufMissing) ? nullptr : reinterpret_cast<uint16_t*>(buf.data()),
                          buf.step());
    o.dstUnchanged = dst.snapshot() == dstBefore;
    o.bufUnchanged = buf.snapshot() == bufBefore;
    o.damage = dst.firstDamage() + buf.firstDamage() + src.firstDamage();
    o.pixels = dst.pixels();
    return o;
}

std::string describe(const Case& c, int grid) {
    std::string s = std::to_string(c.W) + "x" + std::to_string(c.H) + " region (" + std::to_string(c.roi.x) + "," +
                    std::to_string(c.roi.y) + "," + std::to_string(c.roi.width) + "," +
                    std::to_string(c.roi.height) + ") grid " + std::to_string(grid);
    if (c.missing & srcMissing) s += " null source";
    if (c.missing & dstMissing) s += " null destination";
    if (c.missing & bufMissing) s += " null work buffer";
    return s;
}

TEST(Demosaic16Sizes, EveryLevelGivesTheCodeOfItsCheckOrder) {
    Random rng(5);
    for (const Case& c : cases) {
        std::vector<uint16_t> px(static_cast<size_t>(c.W) * c.H);
        for (uint16_t& v : px) v = static_cast<uint16_t>(rng.next());
        for (int grid : c.grids) {
            SCOPED_TRACE(describe(c, grid));
            const Outcome ref = call(0, px, c, grid);
            qxtest::forEachLevel([&](int level) {
                const Outcome o = level == 0 ? ref : call(level, px, c, grid);
                const ResultCode want = level == 0 ? c.level0 : c.above;
                EXPECT_EQ(want, o.rc);
                EXPECT_EQ("", o.damage);
                int w, h;
                clipped(c.roi, c.W, c.H, &w, &h);
                if (want != resultOk || w == 0 || h == 0) {
                    // Refused, or nothing to write: not one byte changes.
                    EXPECT_TRUE(o.dstUnchanged) << "destination written";
                    EXPECT_TRUE(o.bufUnchanged) << "work buffer written";
                    return;
                }
                EXPECT_FALSE(o.dstUnchanged);
                EXPECT_TRUE(o.pixels == ref.pixels) << "pixels differ from level 0";
            });
        }
    }
}

// The export reaches the level this processor runs, with that level's code.
TEST(Demosaic16Sizes, ExportGivesTheCodeOfTheMachineLevel) {
    std::vector<uint16_t> px(9 * 9, 4321), dst(9 * 9 * 3, 7), work(30 * 15, 9);
    const std::vector<uint16_t> dstBefore = dst, workBefore = work;
    const bool above = qxtest::machineLevel() > 0;
    struct Sized {
        int W, H, grid;
        ResultCode want;
    };
    const Sized sized[] = {
        {5, 5, 1, resultBadSize},
        {5, 9, 0, resultBadSize},
        {9, 5, 3, resultBadSize},
        {5, 5, 4, above ? resultBadArgument : resultBadSize},
        {4, 4, 4, resultBadSize},
        {6, 6, 4, resultBadArgument},
    };
    for (const Sized& s : sized) {
        SCOPED_TRACE(std::to_string(s.W) + "x" + std::to_string(s.H) + " grid " + std::to_string(s.grid));
        EXPECT_EQ(s.want, zebiDemosaicAHD_16u_C1C3R(px.data(), RegionRect{0, 0, s.W, s.H}, RegionSize{s.W, s.H},
                                                     2 * s.W, dst.data(), 6 * 9, s.grid, work.data(), 2 * 15));
        EXPECT_TRUE(dst == dstBefore);
        EXPECT_TRUE(work == workBefore);
    }
    EXPECT_EQ(resultOk, zebiDemosaicAHD_16u_C1C3R(px.data(), RegionRect{0, 0, 9, 9}, RegionSize{9, 9}, 2 * 9,
                                                   dst.data(), 6 * 9, 2, work.data(), 2 * 15));
    EXPECT_FALSE(dst == dstBefore);
}

}  // namespace
