// Nearest 4:2:2 resize: tiny images worked by hand, every level against the
// table rule on awkward sizes, steps and addresses, the check order with
// nothing written, clipping, tiles against one call, and the cases that must
// not read outside the source: linear plans and the half pair at the end of
// an odd-width row.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "qxtest.h"
#include "test_resize_yuv422_support.h"

using namespace yuvtest;

namespace {

// A source of h rows of w pixels: luma 10 + column + 40 row, U 100 + pair +
// 10 row, V 200 + pair + 10 row; odd widths end in a half pair (Y, U).
std::vector<uint8_t> labelled(int32_t w, int32_t h) {
    std::vector<uint8_t> s(static_cast<size_t>(2 * w * h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t c = 0; c < w; ++c) {
            uint8_t* px = &s[static_cast<size_t>(2 * (y * w + c))];
            px[0] = static_cast<uint8_t>(10 + c + 40 * y);
            px[1] = static_cast<uint8_t>((c % 2 == 0 ? 100 : 200) + c / 2 + 10 * y);
        }
    return s;
}

// Destination bytes from labels: per pair {luma column, pair, luma column}
// on one source row.
std::vector<uint8_t> fromLabels(const std::vector<std::vector<int>>& pairs, int row) {
    std::vector<uint8_t> out;
    for (const auto& p : pairs) {
        out.push_back(static_cast<uint8_t>(10 + p[0] + 40 * row));
        out.push_back(static_cast<uint8_t>(100 + p[1] + 10 * row));
        out.push_back(static_cast<uint8_t>(10 + p[2] + 40 * row));
        out.push_back(static_cast<uint8_t>(200 + p[1] + 10 * row));
    }
    return out;
}

TEST(ResizeYuv422Nearest, TinyImagesWorkedByHand) {
    struct Case {
        int32_t srcW, dstW;
        std::vector<std::vector<int>> pairs;  // {Y0 column, chroma pair, Y1 column}
    };
    const Case cases[] = {
        {4, 8, {{0, 0, 0}, {1, 0, 1}, {2, 1, 2}, {3, 1, 3}}},
        // pair 1 takes the chroma of source pair 2, not of the pair of its luma
        {8, 4, {{0, 0, 2}, {4, 2, 6}}},
        {2, 4, {{0, 0, 0}, {1, 0, 1}}},
        {4, 2, {{0, 0, 2}}},
        // 2.5 * 0.6 and 7.5 * 0.6 lie on boundaries: the lower column wins
        {6, 10, {{0, 0, 0}, {1, 0, 2}, {2, 1, 3}, {3, 2, 4}, {5, 2, 5}}},
        // the half pair (pair 2 of 5 pixels) gives way to the last complete pair
        {5, 6, {{0, 0, 1}, {2, 1, 2}, {3, 1, 4}}},
        // an odd destination: three pairs, the seventh column unwritten
        {4, 7, {{0, 0, 0}, {1, 0, 1}, {2, 1, 3}}},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.srcW) + " -> " + std::to_string(c.dstW));
            Plan pl(level, resampleNearest, sz(c.srcW, 1), sz(c.dstW, 1));
            const std::vector<uint8_t> src = labelled(c.srcW, 1);
            qxtest::GuardedImage dst(4 * (c.dstW / 2), 1, 2 * c.dstW + 4);
            EXPECT_EQ(resultOk, nearest(level, src.data(), 2 * c.srcW, dst.data(), dst.step(), PixelOffset{0, 0},
                                        sz(c.dstW & ~1, 1), pl.plan, pl.buffer));
            EXPECT_EQ(fromLabels(c.pairs, 0), dst.pixels());
            EXPECT_TRUE(dst.intact()) << dst.firstDamage();
        }
        // Rows: 3 rows to 5 at positions 0.3, 0.9, 1.5, 2.1, 2.7.
        Plan pl(level, resampleNearest, sz(4, 3), sz(4, 5));
        const std::vector<uint8_t> src = labelled(4, 3);
        qxtest::GuardedImage dst(8, 5, 9);
        ASSERT_EQ(resultOk, nearest(level, src.data(), 8, dst.data(), dst.step(), PixelOffset{0, 0}, sz(4, 5),
                                    pl.plan, pl.buffer));
        const int rows[5] = {0, 0, 1, 2, 2};
        for (int y = 0; y < 5; ++y) {
            const std::vector<uint8_t> want = fromLabels({{0, 0, 1}, {2, 1, 3}}, rows[y]);
            EXPECT_EQ(0, memcmp(want.data(), dst.row(y), 8)) << "row " << y;
        }
        EXPECT_TRUE(dst.intact());
    });
}

// ---- every level on awkward sizes -------------------------------------------------------

TEST(ResizeYuv422Nearest, EveryLevelFollowsTheTablesOnAwkwardImages) {
    struct Shape {
        RegionSize src, dst;
        int srcPad, dstPad, misalign;
        bool flipped;  // negative source step
    };
    std::vector<Shape> shapes;
    const int32_t srcWidths[] = {2, 3, 15, 16, 17, 63, 64, 65};
    const int32_t dstWidths[] = {2, 5, 16, 17, 63, 64, 65, 130};
    int n = 0;
    for (int32_t sw : srcWidths)
        for (int32_t dw : dstWidths) {
            ++n;
            shapes.push_back({{sw, 1 + n % 5}, {dw, 1 + (n * 7) % 9}, n % 3, (n * 5) % 7, n % 4, n % 6 == 0});
        }
    shapes.push_back({{640, 480}, {1920 / 4, 1080 / 4}, 0, 0, 0, false});
    qxtest::Random rng(7);
    qxtest::forEachLevel([&](int level) {
        for (const Shape& s : shapes) {
            SCOPED_TRACE(std::to_string(s.src.width) + "x" + std::to_string(s.src.height) + " -> " +
                         std::to_string(s.dst.width) + "x" + std::to_string(s.dst.height));
            Plan pl(level, resampleNearest, s.src, s.dst);
            const int32_t srcStep = 2 * s.src.width + s.srcPad;
            qxtest::GuardedImage src(2 * s.src.width, s.src.height, s.flipped ? -srcStep : srcStep, s.misalign);
            src.randomize(rng);
            const int32_t pairs = s.dst.width / 2;
            qxtest::GuardedImage dst(4 * pairs, s.dst.height, 2 * s.dst.width + s.dstPad, 3 - s.misalign);
            const ResultCode expect = (s.dst.width & 1) != 0 ? resultTileClipped : resultOk;
            ASSERT_EQ(expect, nearest(level, src.data(), src.step(), dst.data(), dst.step(), PixelOffset{0, 0},
                                      s.dst, pl.plan, pl.buffer));
            EXPECT_EQ(nearestReference(pl, src.data(), src.step()), dst.pixels());
            // The last column of an odd destination lies outside the region.
            EXPECT_TRUE(dst.intact()) << dst.firstDamage();
            EXPECT_TRUE(src.intact());
        }
    });
}

// ---- checks ----------------------------------------------------------------------------

TEST(ResizeYuv422Nearest, ChecksInOrderWithNothingWritten) {
    qxtest::forEachLevel([&](int level) {
        Plan pl(level, resampleNearest, sz(8, 6), sz(16, 12));
        Plan foreign(level, resampleLinear, sz(8, 6), sz(4, 3));
        std::vector<uint8_t> src(16 * 6, 7);
        qxtest::GuardedImage dst(32, 12, 40);
        const std::vector<uint8_t> before = dst.snapshot();
        const std::vector<uint8_t> buffer = pl.bufferBytes;
        struct Case {
            const char* what;
            bool nullSrc, nullDst, nullPlan, nullBuffer, linearPlan;
            PixelOffset at;
            RegionSize size;
            ResultCode result;
        };
        const Case cases[] = {
            {"zero width before pointers", true, true, true, true, false, {0, 0}, {0, 4}, resultNothingToDo},
            {"zero height", false, false, false, false, false, {0, 0}, {4, 0}, resultNothingToDo},
            {"one pixel wide", true, false, false, false, false, {0, 0}, {1, 4}, resultBadSize},
            {"negative height", false, false, false, false, false, {0, 0}, {4, -1}, resultBadSize},
            {"null source", true, false, false, false, false, {0, 0}, {4, 4}, resultNullPointer},
            {"null destination", false, true, false, false, false, {0, 0}, {4, 4}, resultNullPointer},
            {"null plan", false, false, true, false, false, {0, 0}, {4, 4}, resultNullPointer},
            {"null buffer", false, false, false, true, false, {0, 0}, {4, 4}, resultNullPointer},
            {"linear plan before the ranges", false, false, false, false, true, {-2, 0}, {4, 4}, resultBadPlan},
            {"x0 negative", false, false, false, false, false, {-2, 0}, {4, 4}, resultOutOfRange},
            {"ranges before parity", false, false, false, false, false, {3, -1}, {4, 4}, resultOutOfRange},
            {"x0 at the width", false, false, false, false, false, {16, 0}, {4, 4}, resultOutOfRange},
            {"y0 at the height", false, false, false, false, false, {0, 12}, {4, 4}, resultOutOfRange},
            {"odd x0", false, false, false, false, false, {3, 0}, {4, 4}, resultOddOffset},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const uint8_t* plan = c.nullPlan ? nullptr : (c.linearPlan ? foreign.plan : pl.plan);
            EXPECT_EQ(c.result, nearest(level, c.nullSrc ? nullptr : src.data(), 16, c.nullDst ? nullptr : dst.data(),
                                        dst.step(), c.at, c.size, plan, c.nullBuffer ? nullptr : pl.buffer));
            EXPECT_TRUE(before == dst.snapshot());
            EXPECT_TRUE(buffer == pl.bufferBytes);
        }
        // A plan whose tag was overwritten.
        Yuv422ResizePlan& p = const_cast<Yuv422ResizePlan&>(pl.header());
        p.tag = 0x4B617389u;
        EXPECT_EQ(resultBadPlan, nearest(level, src.data(), 16, dst.data(), dst.step(), PixelOffset{0, 0}, sz(4, 4),
                                         pl.plan, pl.buffer));
        EXPECT_TRUE(before == dst.snapshot());
    });
}

// ---- clipping ---------------------------------------------------------------------------

TEST(ResizeYuv422Nearest, TilesAreClippedToThePlan) {
    struct Case {
        PixelOffset at;
        RegionSize size;
        ResultCode result;
        int32_t columns, rows;  // written
    };
    // A destination of 12 x 6.
    const Case cases[] = {
        {{8, 0}, {8, 6}, resultOk, 4, 6},
        {{0, 0}, {14, 6}, resultTileClipped, 12, 6},
        {{0, 0}, {5, 3}, resultTileClipped, 4, 3},
        {{10, 4}, {2, 7}, resultTileClipped, 2, 2},
        {{0, 0}, {12, 6}, resultOk, 12, 6},
    };
    qxtest::Random rng(3);
    qxtest::forEachLevel([&](int level) {
        Plan pl(level, resampleNearest, sz(10, 5), sz(12, 6));
        qxtest::GuardedImage src(20, 5, 20);
        src.randomize(rng);
        const std::vector<uint8_t> whole = nearestReference(pl, src.data(), 20);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
            qxtest::GuardedImage dst(2 * c.columns, c.rows, 30);
            EXPECT_EQ(c.result, nearest(level, src.data() + pl.anchor(c.at.x, c.at.y, 20), 20, dst.data(), dst.step(),
                                        c.at, c.size, pl.plan, pl.buffer));
            EXPECT_TRUE(dst.intact()) << dst.firstDamage();
            for (int32_t y = 0; y < c.rows; ++y)
                EXPECT_EQ(0, memcmp(&whole[static_cast<size_t>(24 * (c.at.y + y) + 2 * c.at.x)], dst.row(y),
                                    static_cast<size_t>(2 * c.columns)))
                    << "row " << y;
        }
    });
}

// Tiles at even offsets, each given the source at its anchor, assemble the
// destination of one call.
TEST(ResizeYuv422Nearest, TilesMatchOneCall) {
    struct Case {
        RegionSize src, dst, tile;
    };
    const Case cases[] = {
        {{37, 23}, {50, 41}, {8, 5}}, {{64, 48}, {22, 18}, {6, 7}}, {{17, 9}, {33, 20}, {10, 3}}, {{100, 3}, {30, 9}, {4, 4}}};
    qxtest::Random rng(11);
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            Plan pl(level, resampleNearest, c.src, c.dst, 4);
            const int32_t srcStep = 2 * c.src.width + 3;
            qxtest::GuardedImage src(2 * c.src.width, c.src.height, srcStep);
            src.randomize(rng);
            const int32_t rowBytes = 4 * (c.dst.width / 2);
            qxtest::GuardedImage one(rowBytes, c.dst.height, 2 * c.dst.width + 2), tiled(rowBytes, c.dst.height,
                                                                                          2 * c.dst.width + 2);
            nearest(level, src.data(), srcStep, one.data(), one.step(), PixelOffset{0, 0}, c.dst, pl.plan, pl.buffer);
            for (int32_t y = 0; y < c.dst.height; y += c.tile.height)
                for (int32_t x = 0; x < c.dst.width; x += c.tile.width) {
                    const ResultCode r = nearest(level, src.data() + pl.anchor(x, y, srcStep), srcStep,
                                                 tiled.row(y) + 2 * x, tiled.step(), PixelOffset{x, y}, c.tile,
                                                 pl.plan, pl.buffer);
                    EXPECT_TRUE(r == resultOk || r == resultTileClipped) << r;
                }
            EXPECT_EQ(one.pixels(), tiled.pixels()) << c.dst.width;
            EXPECT_TRUE(tiled.intact()) << tiled.firstDamage();
        }
    });
}

// ---- reads stay inside the source ----------------------------------------------------------

// A linear plan of an enlarged image holds index -1 on both axes (the row
// above, the column left of the image); the nearest resize refuses it before
// reading anything, even with the source against an inaccessible page.
TEST(ResizeYuv422Nearest, RefusesLinearPlansThatIndexBeforeTheImage) {
    qxtest::forEachLevel([&](int level) {
        Plan pl(level, resampleLinear, sz(4, 2), sz(8, 4));
        ASSERT_EQ(-1, pl.header().rowIndex[0]);
        FencedSource src(16, false);
        memset(src.data(), 9, 16);
        qxtest::GuardedImage dst(16, 4, 16);
        const std::vector<uint8_t> before = dst.snapshot();
        EXPECT_EQ(resultBadPlan, nearest(level, src.data(), 8, dst.data(), dst.step(), PixelOffset{0, 0}, sz(8, 4),
                                         pl.plan, pl.buffer));
        EXPECT_TRUE(before == dst.snapshot());
    });
}

// An odd source width ends each row in a half pair whose V byte would lie
// past the row; with the source ending at an inaccessible page, pairs that
// land on it take the last complete pair.
TEST(ResizeYuv422Nearest, HalfPairOfAnOddSourceWidthIsNeverRead) {
    struct Case {
        RegionSize src, dst;
    };
    const Case cases[] = {{{5, 1}, {6, 1}}, {{5, 2}, {10, 3}}, {{3, 1}, {8, 1}}, {{17, 3}, {40, 4}}, {{63, 2}, {64, 2}}};
    qxtest::Random rng(5);
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.src.width) + " -> " + std::to_string(c.dst.width));
            Plan pl(level, resampleNearest, c.src, c.dst);
            const int32_t step = 2 * c.src.width;
            const int32_t lastPair = c.src.width / 2 - 1;
            bool reachesHalfPair = false;
            for (int32_t k = 0; k < c.dst.width / 2; ++k) reachesHalfPair |= pl.header().chromaOffset[k] > 4 * lastPair;
            EXPECT_TRUE(reachesHalfPair) << "the case must name the half pair";
            FencedSource src(static_cast<size_t>(step * c.src.height), true);
            rng.fill(src.data(), static_cast<size_t>(step * c.src.height));
            qxtest::GuardedImage dst(4 * (c.dst.width / 2), c.dst.height, 2 * c.dst.width);
            EXPECT_EQ(resultOk, nearest(level, src.data(), step, dst.data(), dst.step(), PixelOffset{0, 0}, c.dst,
                                        pl.plan, pl.buffer));
            EXPECT_EQ(nearestReference(pl, src.data(), step), dst.pixels());
        }
    });
}

}  // namespace
