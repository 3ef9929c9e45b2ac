// Linear resize pixels: values worked out by hand from the interpolation
// rules, every level against the reference model on tiny and random images
// and tilings, the exact two-to-one 16-bit reduction, and the rounding mode.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "core.h"
#include "qxtest.h"
#include "test_resize_linear_support.h"

using namespace lineartest;

namespace {

const int borders[] = {0x01, 0x11, 0x21, 0x41, 0x81, 0x31, 0xC1, 0xF1, 0xF0};

// Resizes the whole destination in one call at `level` and compares it with
// the model.
void checkWhole(const Layout& l, int level, LinearPlan& lp, Source& s, int border, qxtest::Random& rng) {
    const int pixelBytes = l.sampleBytes * l.channels;
    const int rowBytes = lp.dst.width * pixelBytes;
    const int extra = l.sampleBytes == 2 ? 2 * rng.uniform(0, 3) : rng.uniform(0, 5);
    const int step = rng.uniform(0, 3) == 0 ? -(rowBytes + extra) : rowBytes + extra;
    qxtest::GuardedImage out(rowBytes, lp.dst.height, step, rng.uniform(0, 15) & ~(l.sampleBytes - 1));
    ASSERT_EQ(resultOk, resize(l, level, s.pixel(0, 0), s.step, out.data(), out.step(), PixelOffset{0, 0}, lp.dst,
                               border, lp.plan.get(), lp.buffer.get()));
    EXPECT_TRUE(out.intact()) << out.firstDamage();
    EXPECT_TRUE(lp.buffer.guardsIntact()) << "written outside the work buffer";
    EXPECT_TRUE(sameSamples(modelTile(lp.header(), s, level, border, 0, 0, lp.dst.width, lp.dst.height),
                            samplesOf(out, l), lp.dst.width * l.channels));
}

// ---- values worked out by hand -----------------------------------------------------

// Fixed-point plan 3 -> 5 (weights 13107, 6553, 0, 9830, 3276 per axis) on
// a source whose rows are all 0 100 200: the vertical blend changes nothing
// and the columns are (a * w0 + b * w1) / 16384 with the path's roundings.
TEST(ResizeLinearValues, FixedPointByHand) {
    qxtest::forEachLevel([&](int level) {
        LinearPlan lp(sz(3, 3), sz(5, 5), true, 1, level);
        const uint8_t src[3][3] = {{0, 100, 200}, {0, 100, 200}, {0, 100, 200}};
        uint8_t out[5][5];
        ASSERT_EQ(resultOk, resize(layouts[0], level, src, 3, out, 5, PixelOffset{0, 0}, sz(5, 5), 1,
                                   lp.plan.get(), lp.buffer.get()));
        // Column 0: replicated edge, 0. Column 1 (inner): (100 * 6553 + 128) >> 8 = 2560,
        // then (2560 * 16384 + 2^19) >> 20 = 40. Column 2: 100 exactly. Column 3:
        // (100 * 6554 + 200 * 9830 + 128) >> 8 = 10240 -> 160. Column 4: the right
        // frame column, 200. Rows 0 and 4 are frame rows: once-rounded at 14 bits,
        // (100 * 6553 + 8192 + 0) >> 14 = 40, 655400 + 1966000 -> 160.
        const uint8_t expect[5] = {0, 40, 100, 160, 200};
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(expect[x], out[y][x]) << x << "," << y;
    });
}

// 2 -> 3 (indices -1 0 1, fractions 5/6 1/2 1/6, one frame pixel on each
// side) and 3 -> 2 (indices 0 1, fractions 1/4 3/4, no frame), worked by
// hand; every step is exact, so every path and level gives these samples.
TEST(ResizeLinearValues, SmallImagesByHand) {
    struct Case {
        RegionSize src, dst;
        std::vector<int> in, out8, out16;  // 16 bits: the image times 200
    };
    const Case cases[] = {
        // The frame interpolates along the edges, the centre is the mean of
        // four, 137.5: 138 in 8 bits (half up, and to even), 27500 in 16.
        {{2, 2},
         {3, 3},
         {0, 100, 200, 250},
         {0, 50, 100, 100, 138, 175, 200, 225, 250},
         {0, 10000, 20000, 20000, 27500, 35000, 40000, 45000, 50000}},
        // Rows 10 70 | 110 170 | 210 251.25, then 1/4 and 3/4 down: the last
        // is 230.9375 (46187.5 in 16 bits, to even).
        {{3, 3}, {2, 2}, {0, 40, 80, 100, 140, 180, 200, 240, 255}, {35, 95, 185, 231}, {7000, 19000, 37000, 46188}},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts)
            for (int q14 = 0; q14 < (l.sampleBytes == 1 ? 2 : 1); ++q14)
                for (const Case& c : cases) {
                    SCOPED_TRACE(std::string(l.name) + (q14 ? " fixed " : " float ") + std::to_string(c.src.width));
                    LinearPlan lp(c.src, c.dst, q14 != 0, l.channels, level);
                    const int scale = l.sampleBytes == 2 ? 200 : 1;
                    qxtest::Random rng(1);
                    Source s(l, c.src.width, c.src.height, 0, false, rng);
                    for (int y = 0; y < c.src.height; ++y)
                        for (int x = 0; x < c.src.width; ++x)
                            for (int k = 0; k < l.channels; ++k)
                                s.setSample(y, x, k, scale * c.in[static_cast<size_t>(y * c.src.width + x)]);
                    const int rowBytes = c.dst.width * l.channels * l.sampleBytes;
                    qxtest::GuardedImage out(rowBytes, c.dst.height, rowBytes);
                    ASSERT_EQ(resultOk, resize(l, level, s.pixel(0, 0), s.step, out.data(), out.step(),
                                               PixelOffset{0, 0}, c.dst, 1, lp.plan.get(), lp.buffer.get()));
                    const std::vector<int> got = samplesOf(out, l);
                    const std::vector<int>& expect = scale == 1 ? c.out8 : c.out16;
                    for (size_t i = 0; i < got.size(); ++i)
                        EXPECT_EQ(expect[i / static_cast<size_t>(l.channels)], got[i]) << i;
                }
    });
}

// The two roundings of the inner path and the single odd-aware rounding of
// the frame, on a plan whose weights the test sets: edge-column taps 1 and 2
// with wy = 8191 give 2 in the frame (S = 16384 + 8191, k odd) but 1 through
// the inner path; top-row taps 0 and 1 with w1 = 8148 give 0 in the frame
// and 1 through the inner path (stored (8148 + 128) >> 8 = 32, a half).
TEST(ResizeLinearValues, FixedPointRoundingsDiffer) {
    qxtest::forEachLevel([&](int level) {
        // 2 -> 4 on both axes: indices -1 0 0 1, low and high count 1.
        LinearPlan lp(sz(2, 2), sz(4, 4), true, 1, level);
        qx::ResizePlan& p = lp.plan.plan();
        ASSERT_EQ(1, p.xAxis.lowCount);
        ASSERT_EQ(1, p.yAxis.highCount);
        p.yAxis.q14Weights[1] = 8191;
        p.yAxis.q14Weights[2] = 8191;
        p.xAxis.q14Weights[2] = 16384 - 8148;
        p.xAxis.q14Weights[3] = 8148;
        {
            const uint8_t src[2][2] = {{1, 1}, {2, 2}};
            uint8_t out[4][4];
            ASSERT_EQ(resultOk, resize(layouts[0], level, src, 2, out, 4, PixelOffset{0, 0}, sz(4, 4), 1,
                                       lp.plan.get(), lp.buffer.get()));
            EXPECT_EQ(2, out[1][0]);  // left frame column
            EXPECT_EQ(2, out[2][3]);  // right frame column
            EXPECT_EQ(1, out[1][1]);  // inner: (64 * 8193 + 128 * 8191 + 2^19) >> 20 = 1
            EXPECT_EQ(1, out[2][2]);
        }
        {
            const uint8_t src[2][2] = {{0, 1}, {0, 1}};
            uint8_t out[4][4];
            ASSERT_EQ(resultOk, resize(layouts[0], level, src, 2, out, 4, PixelOffset{0, 0}, sz(4, 4), 1,
                                       lp.plan.get(), lp.buffer.get()));
            EXPECT_EQ(0, out[0][1]);  // top frame row
            EXPECT_EQ(0, out[3][1]);  // bottom frame row
            EXPECT_EQ(1, out[1][1]);  // inner: stored 32, (32 * 16384 + 2^19) >> 20 = 1
        }
    });
}

// Border rounding of single values: (S + 8192 + ((S >> 14) & 1)) >> 14 on a
// frame column between source rows a and b with the weight wy.
TEST(ResizeLinearValues, FrameRoundingTable) {
    struct Case {
        int a, b, wy, expect;
    };
    // S = 16384 a + (b - a) wy.
    const Case cases[] = {
        {1, 2, 8191, 2},   // 16384 + 8191, odd k goes up
        {0, 1, 8192, 1},   // 8192
        {0, 1, 8191, 0},   // 8191, even k stays
        {1, 2, 8192, 2},   // 16384 + 8192
        {2, 3, 8191, 2},   // 2 * 16384 + 8191
        {255, 255, 16384, 255},
        {0, 255, 16384, 255},  // the whole weight on the lower row
    };
    qxtest::forEachLevel([&](int level) {
        LinearPlan lp(sz(2, 2), sz(4, 4), true, 1, level);
        for (const Case& c : cases) {
            lp.plan.plan().yAxis.q14Weights[1] = static_cast<int16_t>(c.wy);
            const uint8_t src[2][2] = {{static_cast<uint8_t>(c.a), static_cast<uint8_t>(c.a)},
                                       {static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.b)}};
            uint8_t out[4][4];
            ASSERT_EQ(resultOk, resize(layouts[0], level, src, 2, out, 4, PixelOffset{0, 0}, sz(4, 4), 1,
                                       lp.plan.get(), lp.buffer.get()));
            EXPECT_EQ(c.expect, out[1][0]) << c.a << " " << c.b << " " << c.wy;
        }
    });
}

// Weights run from 0 to 16384 inclusive: a column pair (0, 16384) and a row
// weight 16384 give the second taps exactly on every path and level.
TEST(ResizeLinearValues, FullWeightOnTheSecondTap) {
    qxtest::Random rng(61);
    qxtest::forEachLevel([&](int level) {
        for (int li = 0; li < 3; ++li) {
            const Layout& l = layouts[li];
            SCOPED_TRACE(l.name);
            // 5 -> 41 columns, 4 -> 9 rows, every weight moved onto the second tap.
            LinearPlan lp(sz(5, 4), sz(41, 9), true, l.channels, level);
            qx::ResizePlan& p = lp.plan.plan();
            for (int x = 0; x < 41; ++x) {
                p.xAxis.q14Weights[2 * x] = 0;
                p.xAxis.q14Weights[2 * x + 1] = 16384;
            }
            for (int y = 0; y < 9; ++y) p.yAxis.q14Weights[y] = 16384;
            Source s(l, 5, 4, 3, false, rng);
            for (int border : {0xF0, 0x01}) {
                const int rowBytes = 41 * l.channels;
                qxtest::GuardedImage out(rowBytes, 9, rowBytes + 1);
                ASSERT_EQ(resultOk, resize(l, level, s.pixel(0, 0), s.step, out.data(), out.step(), PixelOffset{0, 0},
                                           sz(41, 9), border, lp.plan.get(), lp.buffer.get()));
                EXPECT_TRUE(out.intact());
                const Counts n = tileCounts(p, border, 0, 0, 41, 9);
                for (int y = n.top; y < 9 - n.bottom; ++y)
                    for (int x = n.left; x < 41 - n.right; ++x)
                        for (int k = 0; k < l.channels; ++k)
                            ASSERT_EQ(s.sample(p.yAxis.indexTable[y] + 1, p.xAxis.indexTable[x] + 1, k),
                                      out.row(y)[x * l.channels + k])
                                << x << "," << y << " border " << border;
                EXPECT_TRUE(sameSamples(modelTile(p, s, level, border, 0, 0, 41, 9), samplesOf(out, l), rowBytes));
            }
        }
    });
}

// A top-row sample between 120 and 0 at the fraction 43/80: 55.5 exactly
// with separate roundings (ties to even: 56), just below it when fused.
TEST(ResizeLinearValues, FusedTieAtLevel4) {
    qxtest::forEachLevel([&](int level) {
        for (int li : {0, 3}) {
            const Layout& l = layouts[li];
            SCOPED_TRACE(l.name);
            LinearPlan lp(sz(2, 2), sz(4, 4), false, 1, level);
            lp.plan.plan().xAxis.floatWeights[1] = 43.0f / 80.0f;
            const uint16_t src16[2][2] = {{120, 0}, {120, 0}};
            const uint8_t src8[2][2] = {{120, 0}, {120, 0}};
            uint16_t out16[4][4];
            uint8_t out8[4][4];
            const bool wide = l.sampleBytes == 2;
            ASSERT_EQ(resultOk, resize(l, level, wide ? static_cast<const void*>(src16) : src8, 2 * l.sampleBytes,
                                       wide ? static_cast<void*>(out16) : out8, 4 * l.sampleBytes,
                                       PixelOffset{0, 0}, sz(4, 4), 1, lp.plan.get(), lp.buffer.get()));
            const int got = wide ? out16[0][1] : out8[0][1];
            EXPECT_EQ(level == 4 ? 55 : 56, got);
        }
    });
}

// The same tie in the passes of the inner kernel, on a plan whose every
// index is 0 and whose fractions are 43/80 on one axis and 0 on the other:
// at level 4 the one-channel horizontal pass and the vertical pass round
// their last n mod 4 positions separately (56), everything else fused (55).
TEST(ResizeLinearValues, FusedPlacesAtLevel4) {
    const int widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 17};
    const float tie = 43.0f / 80.0f;
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts)
            for (int w : widths)
                for (int vertical = 0; vertical < 2; ++vertical) {
                    SCOPED_TRACE(std::string(l.name) + " width " + std::to_string(w) +
                                 (vertical ? " vertical" : " horizontal"));
                    LinearPlan lp(sz(2, 2), sz(w, 3), false, l.channels, level);
                    qx::ResizePlan& p = lp.plan.plan();
                    for (int x = 0; x < w; ++x) {
                        p.xAxis.indexTable[x] = 0;
                        p.xAxis.floatWeights[x] = vertical ? 0.0f : tie;
                    }
                    for (int y = 0; y < 3; ++y) {
                        p.yAxis.indexTable[y] = 0;
                        p.yAxis.floatWeights[y] = vertical ? tie : 0.0f;
                    }
                    // Horizontal: columns 120 then 0 in both rows; vertical: row 120 above row 0.
                    uint16_t src[2][8];
                    for (int r = 0; r < 2; ++r)
                        for (int c = 0; c < 2; ++c)
                            for (int k = 0; k < l.channels; ++k)
                                src[r][c * l.channels + k] = (vertical ? r : c) == 0 ? 120 : 0;
                    uint8_t src8[2][8];
                    for (int r = 0; r < 2; ++r)
                        for (int i = 0; i < 8; ++i) src8[r][i] = static_cast<uint8_t>(src[r][i]);
                    const bool wide = l.sampleBytes == 2;
                    const int rowBytes = w * l.channels * l.sampleBytes;
                    qxtest::GuardedImage out(rowBytes, 3, rowBytes);
                    ASSERT_EQ(resultOk,
                              resize(l, level, wide ? static_cast<const void*>(src) : src8, wide ? 16 : 8,
                                     out.data(), out.step(), PixelOffset{0, 0}, sz(w, 3), 0xF0, lp.plan.get(),
                                     lp.buffer.get()));
                    const std::vector<int> got = samplesOf(out, l);
                    const int n = w * l.channels;
                    for (int y = 0; y < 3; ++y)
                        for (int t = 0; t < n; ++t) {
                            const int j = t / l.channels;
                            bool fused = level == 4;
                            if (vertical) fused = fused && t < n - n % 4;
                            if (!vertical && l.channels == 1) fused = fused && j < w - w % 4;
                            EXPECT_EQ(fused ? 55 : 56, got[static_cast<size_t>(y * n + t)]) << "sample " << t;
                        }
                }
    });
}

// Which kernel writes which pixel: with every column weight pair (8236,
// 8148) between taps 0 and 1, the frame's single rounding gives 0 and the
// inner path's two roundings give 1, so the bytes map the split. 2 -> 8 on
// both axes: indices -1 -1 0 0 0 0 1 1, two low and two high positions.
TEST(ResizeLinearValues, FrameAndInnerSplit) {
    qxtest::Random rng(9);
    qxtest::forEachLevel([&](int level) {
        for (int li = 0; li < 3; ++li) {
            const Layout& l = layouts[li];
            LinearPlan lp(sz(2, 2), sz(8, 8), true, l.channels, level);
            qx::ResizePlan& p = lp.plan.plan();
            for (int i = 0; i < 8; ++i) {
                p.xAxis.q14Weights[2 * i] = 16384 - 8148;
                p.xAxis.q14Weights[2 * i + 1] = 8148;
                p.yAxis.q14Weights[i] = 0;
            }
            Source s(l, 2, 2, 0, false, rng);
            for (int r = -1; r <= 2; ++r)
                for (int c = -1; c <= 2; ++c)
                    for (int k = 0; k < l.channels; ++k) s.setSample(r, c, k, c <= 0 ? 0 : 1);
            // With border 1 the 8x8 tile has counts 2 2 2 2: row 2 reads
            // 0 0 (left frame) 1 1 1 1 (inner) 1 1 (right frame, column 1);
            // row 0 reads 0 0 0 0 0 0 1 1 (top frame).
            {
                qxtest::GuardedImage out(8 * l.channels, 8, 8 * l.channels);
                ASSERT_EQ(resultOk, resize(l, level, s.pixel(0, 0), s.step, out.data(), out.step(), PixelOffset{0, 0},
                                           sz(8, 8), 1, lp.plan.get(), lp.buffer.get()));
                const int row0[8] = {0, 0, 0, 0, 0, 0, 1, 1}, row2[8] = {0, 0, 1, 1, 1, 1, 1, 1};
                for (int x = 0; x < 8; ++x) {
                    EXPECT_EQ(row0[x], out.row(0)[x * l.channels]) << x;
                    EXPECT_EQ(row2[x], out.row(2)[x * l.channels]) << x;
                }
            }
            // The tiles of the edge cases and every border value, against the model.
            const int tiles[][4] = {{0, 0, 8, 8}, {0, 0, 1, 1}, {5, 5, 3, 3}, {2, 2, 4, 4}, {1, 6, 7, 2}, {6, 0, 2, 8}};
            for (const auto& t : tiles)
                for (int border = 0; border < 17; ++border) {
                    const int b = border == 16 ? 0xF0 : (border << 4) | 1;
                    SCOPED_TRACE(std::string(l.name) + " tile " + std::to_string(t[0]) + "," + std::to_string(t[1]) +
                                 " border " + std::to_string(b));
                    qxtest::GuardedImage out(t[2] * l.channels, t[3], t[2] * l.channels);
                    ASSERT_EQ(resultOk, resize(l, level, s.pixel(lp.originY(t[1]), lp.originX(t[0])), s.step,
                                               out.data(), out.step(), PixelOffset{t[0], t[1]}, sz(t[2], t[3]), b,
                                               lp.plan.get(), lp.buffer.get()));
                    EXPECT_TRUE(sameSamples(modelTile(p, s, level, b, t[0], t[1], t[2], t[3]), samplesOf(out, l),
                                            t[2] * l.channels));
                }
        }
    });
}

// ---- tiny images against the model ------------------------------------------------------

TEST(ResizeLinearModel, TinyImages) {
    const RegionSize shapes[][2] = {
        {{2, 2}, {3, 3}}, {{3, 3}, {2, 2}}, {{4, 4}, {8, 8}}, {{7, 7}, {7, 7}}, {{2, 2}, {1, 1}},
        {{2, 5}, {1, 9}}, {{6, 2}, {13, 1}}, {{2, 2}, {8, 8}}, {{3, 2}, {5, 3}}, {{9, 4}, {2, 11}},
    };
    qxtest::Random rng(1);
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts)
            for (int q14 = 0; q14 < (l.sampleBytes == 1 ? 2 : 1); ++q14)
                for (const auto& shape : shapes) {
                    SCOPED_TRACE(std::string(l.name) + (q14 ? " fixed " : " float ") + std::to_string(shape[0].width) +
                                 "x" + std::to_string(shape[0].height) + " to " + std::to_string(shape[1].width) +
                                 "x" + std::to_string(shape[1].height));
                    LinearPlan lp(shape[0], shape[1], q14 != 0, l.channels, level);
                    Source s(l, shape[0].width, shape[0].height, l.sampleBytes == 2 ? 4 : 3, false, rng);
                    for (int border : borders) {
                        SCOPED_TRACE("border " + std::to_string(border));
                        checkWhole(l, level, lp, s, border, rng);
                    }
                }
    });
}

// Equal sizes copy the source, and a constant source stays constant.
TEST(ResizeLinearModel, CopiesAndConstants) {
    qxtest::Random rng(2);
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts)
            for (int q14 = 0; q14 < (l.sampleBytes == 1 ? 2 : 1); ++q14) {
                SCOPED_TRACE(std::string(l.name) + (q14 ? " fixed" : " float"));
                const int pixelBytes = l.sampleBytes * l.channels;
                {
                    LinearPlan lp(sz(19, 7), sz(19, 7), q14 != 0, l.channels, level);
                    Source s(l, 19, 7, 2, false, rng);
                    qxtest::GuardedImage out(19 * pixelBytes, 7, 19 * pixelBytes);
                    ASSERT_EQ(resultOk, resize(l, level, s.pixel(0, 0), s.step, out.data(), out.step(),
                                               PixelOffset{0, 0}, sz(19, 7), 1, lp.plan.get(), lp.buffer.get()));
                    for (int y = 0; y < 7; ++y) EXPECT_EQ(0, memcmp(s.pixel(y, 0), out.row(y), 19 * pixelBytes)) << y;
                }
                for (int value : {0, 77, l.sampleBytes == 1 ? 255 : 65535}) {
                    LinearPlan lp(sz(5, 6), sz(37, 3), q14 != 0, l.channels, level);
                    Source s(l, 5, 6, 0, false, rng);
                    for (int r = -1; r <= 6; ++r)
                        for (int c = -1; c <= 5; ++c)
                            for (int k = 0; k < l.channels; ++k) s.setSample(r, c, k, value);
                    qxtest::GuardedImage out(37 * pixelBytes, 3, 37 * pixelBytes);
                    for (int border : {0x01, 0xF0}) {
                        ASSERT_EQ(resultOk, resize(l, level, s.pixel(0, 0), s.step, out.data(), out.step(),
                                                   PixelOffset{0, 0}, sz(37, 3), border, lp.plan.get(),
                                                   lp.buffer.get()));
                        for (int v : samplesOf(out, l)) ASSERT_EQ(value, v);
                    }
                }
            }
    });
}

// Awkward widths around every block size, odd and negative steps, unaligned
// destinations: every level against the model.
TEST(ResizeLinearModel, AwkwardWidthsAndSteps) {
    const int widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65};
    qxtest::Random rng(3);
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts)
            for (int q14 = 0; q14 < (l.sampleBytes == 1 ? 2 : 1); ++q14)
                for (int w : widths) {
                    const int srcW = 2 + rng.uniform(0, 2 * w + 3);
                    const RegionSize src = sz(srcW, rng.uniform(2, 6)), dst = sz(w, rng.uniform(1, 5));
                    SCOPED_TRACE(std::string(l.name) + (q14 ? " fixed " : " float ") + std::to_string(src.width) +
                                 "x" + std::to_string(src.height) + " to " + std::to_string(dst.width) + "x" +
                                 std::to_string(dst.height));
                    LinearPlan lp(src, dst, q14 != 0, l.channels, level, rng.uniform(0, 63), rng.uniform(0, 63));
                    const int extra = l.sampleBytes == 2 ? 2 * rng.uniform(0, 4) : rng.uniform(0, 9);
                    Source s(l, src.width, src.height, extra, rng.uniform(0, 2) == 0, rng);
                    checkWhole(l, level, lp, s, borders[rng.uniform(0, 8)], rng);
                }
    });
}

// Random plans cut into random tiles (each with its own source origin):
// every tile as the model says for that tile.
TEST(ResizeLinearModel, RandomTilings) {
    qxtest::Random rng(4);
    const int rounds = qxtest::emulated() ? 3 : 8;
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts)
            for (int q14 = 0; q14 < (l.sampleBytes == 1 ? 2 : 1); ++q14)
                for (int round = 0; round < rounds; ++round) {
                    const RegionSize src = sz(rng.uniform(2, 60), rng.uniform(2, 40));
                    const RegionSize dst = sz(rng.uniform(1, 90), rng.uniform(1, 50));
                    const int border = borders[rng.uniform(0, 8)];
                    SCOPED_TRACE(std::string(l.name) + (q14 ? " fixed " : " float ") + std::to_string(src.width) +
                                 "x" + std::to_string(src.height) + " to " + std::to_string(dst.width) + "x" +
                                 std::to_string(dst.height) + " border " + std::to_string(border));
                    LinearPlan lp(src, dst, q14 != 0, l.channels, level);
                    Source s(l, src.width, src.height, l.sampleBytes == 2 ? 2 : 1, round % 2 == 1, rng);
                    const int pixelBytes = l.sampleBytes * l.channels;
                    for (int y = 0; y < dst.height;) {
                        const int th = rng.uniform(1, 20);
                        for (int x = 0; x < dst.width;) {
                            const int tw = rng.uniform(1, 40);
                            const int cw = tw < dst.width - x ? tw : dst.width - x;
                            const int chh = th < dst.height - y ? th : dst.height - y;
                            qxtest::GuardedImage out(cw * pixelBytes, chh, cw * pixelBytes + l.sampleBytes);
                            const ResultCode expect = tw > dst.width || th > dst.height ? resultTileClipped : resultOk;
                            ASSERT_EQ(expect, resize(l, level, s.pixel(lp.originY(y), lp.originX(x)), s.step,
                                                     out.data(), out.step(), PixelOffset{x, y}, sz(tw, th), border,
                                                     lp.plan.get(), lp.buffer.get()));
                            EXPECT_TRUE(out.intact()) << out.firstDamage();
                            EXPECT_TRUE(lp.buffer.guardsIntact()) << "written outside the work buffer";
                            ASSERT_TRUE(sameSamples(modelTile(lp.header(), s, level, border, x, y, tw, th),
                                                    samplesOf(out, l), cw * l.channels))
                                << "tile " << x << "," << y << " " << tw << "x" << th;
                            x += tw;
                        }
                        y += th;
                    }
                }
    });
}

// Levels 0 to 3 write the same pixels on the single-precision paths, and
// every level the same on the fixed-point path.
TEST(ResizeLinearModel, LevelsAgree) {
    qxtest::Random rng(5);
    const int maxLevel = qxtest::machineLevel();
    for (const Layout& l : layouts)
        for (int q14 = 0; q14 < (l.sampleBytes == 1 ? 2 : 1); ++q14) {
            SCOPED_TRACE(std::string(l.name) + (q14 ? " fixed" : " float"));
            const RegionSize src = sz(41, 17), dst = sz(67, 29);
            Source s(l, src.width, src.height, 2 * l.sampleBytes, false, rng);
            const int rowBytes = dst.width * l.sampleBytes * l.channels;
            std::vector<uint8_t> first;
            for (int level = 0; level <= maxLevel; ++level) {
                LinearPlan lp(src, dst, q14 != 0, l.channels, 0);
                qxtest::GuardedImage out(rowBytes, dst.height, rowBytes);
                ASSERT_EQ(resultOk, resize(l, level, s.pixel(0, 0), s.step, out.data(), out.step(), PixelOffset{0, 0},
                                           dst, 0x01, lp.plan.get(), lp.buffer.get()));
                if (level == 0) {
                    first = out.pixels();
                } else if (level < 4 || q14) {
                    EXPECT_EQ(first, out.pixels()) << "level " << level;
                }
            }
        }
}

// ---- exact two-to-one 16-bit reduction ----------------------------------------------------

TEST(ResizeLinearHalve, BlockSumsRoundToEven) {
    // Block sums 2, 3, 6, 10, 14 and 4 * 65535.
    const uint16_t blocks[][4] = {{0, 1, 1, 0}, {1, 1, 1, 0}, {1, 2, 1, 2}, {2, 3, 2, 3}, {3, 4, 3, 4},
                                  {65535, 65535, 65535, 65535}};
    const int expect[] = {0, 1, 2, 2, 4, 65535};
    qxtest::forEachLevel([&](int level) {
        LinearPlan lp(sz(12, 2), sz(6, 1), false, 1, level);
        uint16_t src[2][12];
        for (int b = 0; b < 6; ++b) {
            src[0][2 * b] = blocks[b][0];
            src[0][2 * b + 1] = blocks[b][1];
            src[1][2 * b] = blocks[b][2];
            src[1][2 * b + 1] = blocks[b][3];
        }
        uint16_t out[6];
        ASSERT_EQ(resultOk, resize(layouts[3], level, src, 24, out, 12, PixelOffset{0, 0}, sz(6, 1), 0xF0,
                                   lp.plan.get(), lp.buffer.get()));
        for (int b = 0; b < 6; ++b) EXPECT_EQ(expect[b], out[b]) << b;
    });
}

// The 2x2 mean at levels 1 to 4 gives the general route's pixels (level 0)
// for every width around its blocks, tile and border value, and leaves the
// work buffer as it was.
TEST(ResizeLinearHalve, MatchesTheGeneralRoute) {
    qxtest::Random rng(6);
    qxtest::forEachLevel([&](int level) {
        for (int li : {3, 4}) {
            const Layout& l = layouts[li];
            for (int w : {1, 2, 4, 5, 7, 8, 9, 16, 17, 33}) {
                SCOPED_TRACE(std::string(l.name) + " width " + std::to_string(w));
                const RegionSize src = sz(2 * w, 6), dst = sz(w, 3);
                LinearPlan lp(src, dst, false, l.channels, level);
                Source s(l, src.width, src.height, 2, w % 2 == 1, rng);
                for (int border : {0x01, 0x31, 0xF0}) {
                    const int rowBytes = w * 2 * l.channels;
                    qxtest::GuardedImage out(rowBytes, 3, rowBytes + 2), general(rowBytes, 3, rowBytes);
                    lp.buffer.markPristine();
                    ASSERT_EQ(resultOk, resize(l, level, s.pixel(0, 0), s.step, out.data(), out.step(),
                                               PixelOffset{0, 0}, dst, border, lp.plan.get(), lp.buffer.get()));
                    if (level >= 1) {
                        EXPECT_TRUE(lp.buffer.untouched());
                    }
                    ASSERT_EQ(resultOk, resize(l, 0, s.pixel(0, 0), s.step, general.data(), general.step(),
                                               PixelOffset{0, 0}, dst, border, lp.plan.get(), lp.buffer.get()));
                    EXPECT_TRUE(out.intact());
                    EXPECT_EQ(general.pixels(), out.pixels());
                    // A tile at an offset reads from its own origin (2x, 2y).
                    if (w > 2) {
                        qxtest::GuardedImage tile(2 * l.channels * 2, 2, 2 * l.channels * 2);
                        ASSERT_EQ(resultOk, resize(l, level, s.pixel(2, 2), s.step, tile.data(), tile.step(),
                                                   PixelOffset{1, 1}, sz(2, 2), border, lp.plan.get(),
                                                   lp.buffer.get()));
                        EXPECT_TRUE(sameSamples(modelTile(lp.header(), s, level, border, 1, 1, 2, 2),
                                                samplesOf(tile, l), 2 * l.channels));
                    }
                }
            }
        }
    });
}

// In the caller's default rounding mode an exact 2:1 plan gives the same
// bytes at every level (level 0 through the general kernels, whose float
// sums of halves and quarters are exact, levels 1 to 4 through the 2x2 mean)
// and for every tile split: the rounded mean of each 2x2 block, ties to
// even. Random, flat, two-valued and all-tie images, both 16-bit layouts,
// odd widths, negative steps, whole calls and tilings.
TEST(ResizeLinearHalve, EveryLevelAndTilingInTheDefaultMode) {
    qxtest::Random rng(61);
    enum Fill { random, flat, twoValued, ties };
    for (int li : {3, 4}) {
        const Layout& l = layouts[li];
        for (int w : {1, 3, 8, 13, 31}) {
            for (Fill fill : {random, flat, twoValued, ties}) {
                SCOPED_TRACE(std::string(l.name) + " width " + std::to_string(w) + " fill " + std::to_string(fill));
                const int h = 5;
                const RegionSize src = sz(2 * w, 2 * h), dst = sz(w, h);
                Source s(l, src.width, src.height, 6, w % 2 == 1, rng);
                for (int r = 0; r < src.height; ++r)
                    for (int c = 0; c < src.width; ++c)
                        for (int k = 0; k < l.channels; ++k) {
                            int v = static_cast<int>(rng.next() & 0xFFFF);
                            if (fill == flat) v = 40961;
                            if (fill == twoValued) v = (rng.next() & 1) ? 65535 : 0;
                            s.setSample(r, c, k, v);
                        }
                if (fill == ties) {
                    // Every block a, b over b, a with a odd and b even: block
                    // sums of 4n + 2, so every mean is a tie.
                    for (int r = 0; r < src.height; r += 2)
                        for (int c = 0; c < src.width; c += 2)
                            for (int k = 0; k < l.channels; ++k) {
                                const int a = s.sample(r, c, k) | 1, b = s.sample(r, c + 1, k) & ~1;
                                s.setSample(r, c, k, a);
                                s.setSample(r, c + 1, k, b);
                                s.setSample(r + 1, c, k, b);
                                s.setSample(r + 1, c + 1, k, a);
                            }
                }
                std::vector<int> expect;
                for (int r = 0; r < h; ++r)
                    for (int c = 0; c < w; ++c)
                        for (int k = 0; k < l.channels; ++k) {
                            const int sum = s.sample(2 * r, 2 * c, k) + s.sample(2 * r, 2 * c + 1, k) +
                                            s.sample(2 * r + 1, 2 * c, k) + s.sample(2 * r + 1, 2 * c + 1, k);
                            if (fill == ties) {
                                ASSERT_EQ(2, sum % 4);
                            }
                            expect.push_back((sum + 1 + ((sum >> 2) & 1)) >> 2);
                        }
                qxtest::forEachLevel([&](int level) {
                    LinearPlan lp(src, dst, false, l.channels, level);
                    const int rowBytes = w * l.channels * 2;
                    for (int border : {0x01, 0xF0}) {
                        qxtest::GuardedImage whole(rowBytes, h, rowBytes + 2);
                        ASSERT_EQ(resultOk, resize(l, level, s.pixel(0, 0), s.step, whole.data(), whole.step(),
                                                   PixelOffset{0, 0}, dst, border, lp.plan.get(), lp.buffer.get()));
                        EXPECT_TRUE(whole.intact());
                        EXPECT_TRUE(sameSamples(expect, samplesOf(whole, l), w * l.channels));
                        // Tiles of random sizes covering the destination.
                        qxtest::GuardedImage tiled(rowBytes, h, rowBytes + 2);
                        for (int y = 0; y < h;) {
                            const int th = 1 + static_cast<int>(rng.next() % 3);
                            for (int x = 0; x < w;) {
                                const int tw = 1 + static_cast<int>(rng.next() % 5);
                                uint8_t* d = tiled.data() + y * tiled.step() + x * l.channels * 2;
                                const ResultCode r = resize(l, level, s.pixel(2 * y, 2 * x), s.step, d, tiled.step(),
                                                            PixelOffset{x, y}, sz(tw, th), border, lp.plan.get(),
                                                            lp.buffer.get());
                                ASSERT_TRUE(r == resultOk || r == resultTileClipped) << r;
                                x += tw;
                            }
                            y += th;
                        }
                        EXPECT_TRUE(tiled.intact());
                        EXPECT_EQ(whole.pixels(), tiled.pixels());
                    }
                });
            }
        }
    }
}

// A plan that halves only one axis takes the general route at every level.
TEST(ResizeLinearHalve, OneAxisOnly) {
    qxtest::Random rng(7);
    qxtest::forEachLevel([&](int level) {
        LinearPlan lp(sz(20, 7), sz(10, 9), false, 3, level);
        Source s(layouts[4], 20, 7, 0, false, rng);
        checkWhole(layouts[4], level, lp, s, 0x01, rng);
    });
}

// ---- rounding mode -----------------------------------------------------------------------

class RoundingMode {
public:
    explicit RoundingMode(uint32_t bits) : saved_(qx::getMxcsr()) { qx::setMxcsrBits(bits, 0x6000u); }
    ~RoundingMode() { qx::loadMxcsr(saved_); }

private:
    uint32_t saved_;
};

// The tile origin is floor(y * (1 / 3)) with the product rounded in the
// caller's mode: 3 times the double below 1/3 lies halfway below 1.0, so
// the origin row is 1 to nearest and 0 rounding down. The tile reads from
// the origin its caller computed the same way.
TEST(ResizeLinearRounding, TileOriginInTheCallersMode) {
    qxtest::Random rng(10);
    qxtest::forEachLevel([&](int level) {
        for (int li : {0, 3}) {
            const Layout& l = layouts[li];
            LinearPlan lp(sz(2, 2), sz(6, 6), li == 0, 1, level);
            Source s(l, 2, 2, 0, false, rng);
            const int nearest = lp.originY(3);
            EXPECT_EQ(1, nearest);
            for (uint32_t mode : {0x0000u, 0x2000u}) {
                RoundingMode m(mode);
                const int oy = lp.originY(3), ox = lp.originX(3);
                if (mode == 0x2000u) {
                    EXPECT_EQ(0, oy);
                }
                qxtest::GuardedImage out(3 * l.sampleBytes, 3, 3 * l.sampleBytes);
                ASSERT_EQ(resultOk, resize(l, level, s.pixel(oy, ox), s.step, out.data(), out.step(),
                                           PixelOffset{3, 3}, sz(3, 3), 0xF0, lp.plan.get(), lp.buffer.get()));
                EXPECT_TRUE(sameSamples(modelTile(lp.header(), s, level, 0xF0, 3, 3, 3, 3), samplesOf(out, l), 3))
                    << "mode " << mode;
            }
        }
    });
}

// The single-precision paths follow the caller's rounding mode (the model
// runs in the same mode), the fixed-point path and the 2x2 mean ignore it.
TEST(ResizeLinearRounding, FollowsTheCallersMode) {
    qxtest::Random rng(8);
    for (uint32_t mode : {0x2000u, 0x4000u, 0x6000u}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        qxtest::forEachLevel([&](int level) {
            for (const Layout& l : layouts) {
                SCOPED_TRACE(l.name);
                LinearPlan lp(sz(9, 8), sz(21, 4), false, l.channels, level);
                Source s(l, 9, 8, 0, false, rng);
                RoundingMode m(mode);
                checkWhole(l, level, lp, s, 0x01, rng);
            }
            // Fixed point: the same bytes as in the default mode.
            for (int li = 0; li < 3; ++li) {
                const Layout& l = layouts[li];
                LinearPlan lp(sz(9, 8), sz(21, 4), true, l.channels, level);
                Source s(l, 9, 8, 0, false, rng);
                const int rowBytes = 21 * l.channels;
                qxtest::GuardedImage a(rowBytes, 4, rowBytes), b(rowBytes, 4, rowBytes);
                ASSERT_EQ(resultOk, resize(l, level, s.pixel(0, 0), s.step, a.data(), a.step(), PixelOffset{0, 0},
                                           sz(21, 4), 1, lp.plan.get(), lp.buffer.get()));
                {
                    RoundingMode m(mode);
                    ASSERT_EQ(resultOk, resize(l, level, s.pixel(0, 0), s.step, b.data(), b.step(),
                                               PixelOffset{0, 0}, sz(21, 4), 1, lp.plan.get(), lp.buffer.get()));
                }
                EXPECT_EQ(a.pixels(), b.pixels());
            }
            // 2:1 16-bit: level 0 rounds the quarter in the caller's mode,
            // the 2x2 mean of levels 1 to 4 always to nearest even.
            LinearPlan lp(sz(8, 2), sz(4, 1), false, 1, level);
            const uint16_t src[2][8] = {{0, 1, 1, 1, 1, 1, 2, 1}, {0, 0, 1, 0, 0, 1, 2, 2}};
            uint16_t out[4];
            {
                RoundingMode m(mode);
                ASSERT_EQ(resultOk, resize(layouts[3], level, src, 16, out, 8, PixelOffset{0, 0}, sz(4, 1), 0xF0,
                                           lp.plan.get(), lp.buffer.get()));
            }
            // Sums 1, 3, 3, 7: quarters 0.25, 0.75, 0.75, 1.75.
            const int nearest[4] = {0, 1, 1, 2};
            const int down[4] = {0, 0, 0, 1}, up[4] = {1, 1, 1, 2};
            const int* expect = level >= 1 || mode == 0 ? nearest : (mode == 0x4000u ? up : down);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(expect[i], out[i]) << i;
        });
    }
}

// The exact 2:1 16-bit reduction under every rounding mode: levels 1 to 4
// give each block's mean rounded to nearest, ties to even, in every mode;
// level 0 converts the exact mean in the caller's mode. So round-down and
// toward-zero (the same for these positive means) give level 0 one less at
// every mean three quarters off a whole number and at every half mean whose
// whole part is odd (1.5 gives 1 at level 0, 2 at levels 1 to 4); round-up
// gives it one more at every mean a quarter above a whole number and at
// every half mean whose whole part is even. Blocks of sums 0 .. 15 (row 0
// holds the lower samples: sum 6 is {1, 1; 2, 2}) and five near the top of
// the range, in one channel and in three.
TEST(ResizeLinearRounding, HalvingAtLevelZeroConvertsInTheCallersMode) {
    std::vector<int> sums;
    for (int s = 0; s < 16; ++s) sums.push_back(s);
    for (int s : {4 * 65534, 4 * 65534 + 1, 4 * 65534 + 2, 4 * 65534 + 3, 4 * 65533 + 2}) sums.push_back(s);
    const int n = static_cast<int>(sums.size());
    const struct {
        uint32_t bits;
        const char* name;
    } modes[] = {{0x0000u, "nearest"}, {0x2000u, "down"}, {0x4000u, "up"}, {0x6000u, "toward zero"}};
    auto nearestEven = [](int s) { return (s + 1 + ((s >> 2) & 1)) >> 2; };
    for (int li : {3, 4}) {
        const Layout& l = layouts[li];
        SCOPED_TRACE(l.name);
        const int ch = l.channels;
        // Channel k of destination sample i takes block sum number (i + 7 k) mod n.
        std::vector<uint16_t> src(static_cast<size_t>(2 * 2 * n * ch));
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < ch; ++k) {
                const int s = sums[static_cast<size_t>((i + 7 * k) % n)], q = s / 4, r = s % 4;
                uint16_t* top = &src[static_cast<size_t>((2 * i) * ch + k)];
                uint16_t* bottom = top + 2 * n * ch;
                top[0] = static_cast<uint16_t>(q + (r > 2));
                top[ch] = static_cast<uint16_t>(q);
                bottom[0] = static_cast<uint16_t>(q + (r > 0));
                bottom[ch] = static_cast<uint16_t>(q + (r > 1));
            }
        qxtest::forEachLevel([&](int level) {
            LinearPlan lp(sz(2 * n, 2), sz(n, 1), false, ch, level);
            for (const auto& m : modes) {
                SCOPED_TRACE(m.name);
                std::vector<uint16_t> out(static_cast<size_t>(n * ch), 0xBEEF);
                {
                    RoundingMode mode(m.bits);
                    ASSERT_EQ(resultOk, resize(l, level, src.data(), 4 * n * ch, out.data(), 2 * n * ch,
                                               PixelOffset{0, 0}, sz(n, 1), 1, lp.plan.get(), lp.buffer.get()));
                }
                int apart = 0;
                for (int i = 0; i < n; ++i)
                    for (int k = 0; k < ch; ++k) {
                        const int s = sums[static_cast<size_t>((i + 7 * k) % n)];
                        int expect = nearestEven(s);
                        if (level == 0 && m.bits == 0x4000u) expect = (s + 3) / 4;
                        if (level == 0 && (m.bits == 0x2000u || m.bits == 0x6000u)) expect = s / 4;
                        apart += expect != nearestEven(s);
                        EXPECT_EQ(expect, out[static_cast<size_t>(i * ch + k)]) << "sum " << s;
                    }
                // Down and toward zero: sums 3, 6, 7, 11, 14, 15 and, near the
                // top, 65534.75 and 65533.5; up: sums 1, 2, 5, 9, 10, 13 and
                // 65534.25 and 65534.5.
                EXPECT_EQ(level == 0 && m.bits != 0 ? 8 * ch : 0, apart);
            }
        });
    }
}

}  // namespace
