// Linear 4:2:2 resize: a tiny enlargement worked by hand in both border
// modes, identity and constant images, rounding of ties and the level-4
// fused steps, every level against a reference model on awkward sizes, the
// check order and border codes with nothing written, clipping and tiles,
// odd widths with the source against inaccessible pages, odd source widths
// at every level against level 0, and the rounding modes: the plan's
// positions in Init's, the resize in its caller's.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "qxtest.h"
#include "test_resize_yuv422_support.h"

using namespace yuvtest;

namespace {

// A source of w x h pixels inside readable surroundings: one row above and
// below, two pixels (one pair) left and right. at(x, y) addresses pixel x of
// row y, for x in -2 .. w + 1 and y in -1 .. h.
struct Surrounded {
    int32_t w, h, step;
    std::vector<uint8_t> bytes;
    Surrounded(int32_t width, int32_t height, int pad = 0)
        : w(width), h(height), step(2 * (width + 4) + pad), bytes(static_cast<size_t>(step * (height + 2))) {}
    uint8_t* origin() { return bytes.data() + step + 4; }
    uint8_t* at(int32_t x, int32_t y) { return origin() + static_cast<ptrdiff_t>(y) * step + 2 * x; }
    // Luma, U and V of every pixel from functions of the column (pair) and row.
    template <class Y, class U, class V>
    void fill(Y luma, U u, V v) {
        for (int32_t y = -1; y <= h; ++y)
            for (int32_t x = -2; x < w + 2; ++x) {
                const int32_t q = (x + 2) / 2 - 1;  // pair of x, rounded down
                at(x, y)[0] = static_cast<uint8_t>(luma(x, y));
                at(x, y)[1] = static_cast<uint8_t>((x & 1) == 0 ? u(q, y) : v(q, y));
            }
    }
};

std::vector<uint8_t> rowBytes(const uint8_t* p, int n) { return std::vector<uint8_t>(p, p + n); }

// Source 4 x 2 to 8 x 4: rows at -0.25, 0.25, 0.75, 1.25, columns at -0.25,
// 0.25, ..., 3.25, pairs at -0.25, 0.25, 0.75, 1.25. On a source whose
// samples are linear in the position (luma 100 + 24x + 16y, U 100 + 40q +
// 16y, V 180 - 40q - 16y, continued into the surroundings) every result is
// exact: replication evaluates the function at positions clamped into the
// image, the border in memory at the positions themselves.
TEST(ResizeYuv422Linear, EnlargementWorkedByHand) {
    const int lumaOut[8] = {-6, 6, 18, 30, 42, 54, 66, 78};
    const int chromaOut[4] = {-10, 10, 30, 50};
    const int rowOut[4] = {-4, 4, 12, 20};
    const int lumaRep[8] = {0, 6, 18, 30, 42, 54, 66, 72};
    const int chromaRep[4] = {0, 10, 30, 40};
    const int rowRep[4] = {0, 4, 12, 16};
    qxtest::forEachLevel([&](int level) {
        Plan pl(level, resampleLinear, sz(4, 2), sz(8, 4));
        for (int32_t border : {borderKindReplicate, borderInMemory}) {
            SCOPED_TRACE("border " + std::to_string(border));
            const bool inMemory = border == borderInMemory;
            Surrounded src(4, 2);
            src.fill([&](int x, int y) { return 100 + 24 * x + 16 * y; }, [&](int q, int y) { return 100 + 40 * q + 16 * y; },
                     [&](int q, int y) { return 180 - 40 * q - 16 * y; });
            if (!inMemory) {
                // Replication never looks outside the image.
                for (int32_t y = -1; y <= 2; ++y)
                    for (int32_t x = -2; x < 6; ++x)
                        if (y < 0 || y > 1 || x < 0 || x > 3) src.at(x, y)[0] = src.at(x, y)[1] = 255;
            }
            qxtest::GuardedImage dst(16, 4, 19);
            ASSERT_EQ(resultOk, linear(level, src.origin(), src.step, dst.data(), dst.step(), PixelOffset{0, 0}, sz(8, 4),
                                       border, pl.plan, pl.buffer));
            EXPECT_TRUE(dst.intact()) << dst.firstDamage();
            for (int y = 0; y < 4; ++y) {
                const int ry = inMemory ? rowOut[y] : rowRep[y];
                std::vector<uint8_t> want;
                for (int k = 0; k < 4; ++k) {
                    const int* lx = inMemory ? lumaOut : lumaRep;
                    const int cx = inMemory ? chromaOut[k] : chromaRep[k];
                    want.push_back(static_cast<uint8_t>(100 + lx[2 * k] + ry));
                    want.push_back(static_cast<uint8_t>(100 + cx + ry));
                    want.push_back(static_cast<uint8_t>(100 + lx[2 * k + 1] + ry));
                    want.push_back(static_cast<uint8_t>(180 - cx - ry));
                }
                EXPECT_EQ(want, rowBytes(dst.row(y), 16)) << "row " << y;
            }
        }
    });
}

TEST(ResizeYuv422Linear, IdentityConstantsAndTies) {
    qxtest::Random rng(21);
    qxtest::forEachLevel([&](int level) {
        {
            // Equal sizes with replication copy the source.
            Plan pl(level, resampleLinear, sz(18, 5), sz(18, 5));
            qxtest::GuardedImage src(36, 5, 41, 1);
            src.randomize(rng);
            qxtest::GuardedImage dst(36, 5, 37, 2);
            ASSERT_EQ(resultOk, linear(level, src.data(), src.step(), dst.data(), dst.step(), PixelOffset{0, 0},
                                       sz(18, 5), borderKindReplicate, pl.plan, pl.buffer));
            EXPECT_EQ(src.pixels(), dst.pixels());
        }
        {
            // A constant image (and surroundings) stays constant in both modes.
            Plan pl(level, resampleLinear, sz(10, 7), sz(27, 3));
            for (int32_t border : {borderKindReplicate, borderInMemory}) {
                Surrounded src(10, 7);
                memset(src.bytes.data(), 77, src.bytes.size());
                qxtest::GuardedImage dst(52, 3, 60);
                ASSERT_EQ(resultTileClipped, linear(level, src.origin(), src.step, dst.data(), dst.step(),
                                                    PixelOffset{0, 0}, sz(27, 3), border, pl.plan, pl.buffer));
                EXPECT_EQ(std::vector<uint8_t>(52 * 3, 77), dst.pixels()) << border;
                EXPECT_TRUE(dst.intact());
            }
        }
        {
            // 0 and 255 halfway: 127.5 rounds to the even 128.
            Plan pl(level, resampleLinear, sz(4, 2), sz(2, 2));
            ASSERT_EQ(0.5f, pl.header().lumaFraction[0]);
            const uint8_t row[8] = {0, 0, 255, 0, 0, 255, 255, 255};  // Y0 U0 Y1 V0 Y2 U1 Y3 V1
            uint8_t src[16];
            memcpy(src, row, 8);
            memcpy(src + 8, row, 8);
            uint8_t dst[8] = {1, 1, 1, 1, 1, 1, 1, 1};
            ASSERT_EQ(resultOk, linear(level, src, 8, dst, 4, PixelOffset{0, 0}, sz(2, 2), borderKindReplicate, pl.plan,
                                       pl.buffer));
            EXPECT_EQ(std::vector<uint8_t>(8, 128), rowBytes(dst, 8));
        }
    });
}

// A product that the separate multiply rounds up onto a tie (2 after ties
// to even) while the fused step keeps it below (1): level 4 fuses the
// horizontal step, the other levels do not.
TEST(ResizeYuv422Linear, LevelFourFusesTheMultiplyAdds) {
    float t;
    const uint32_t bits = 0x3c842107u;
    memcpy(&t, &bits, 4);
    ASSERT_EQ(2, outByte(lerpAt(0, 1.0f, 32.0f, t)));
    ASSERT_EQ(1, outByte(lerpAt(4, 1.0f, 32.0f, t)));
    qxtest::forEachLevel([&](int level) {
        // Equal sizes: indices are the columns and rows themselves, the
        // vertical step has weight 0; every fraction is set to t.
        Plan pl(level, resampleLinear, sz(8, 2), sz(8, 2));
        Yuv422ResizePlan& p = const_cast<Yuv422ResizePlan&>(pl.header());
        for (int j = 0; j < 8; ++j) p.lumaFraction[j] = t;
        for (int k = 0; k < 4; ++k) p.chromaFraction[k] = t;
        Surrounded src(8, 2);
        // Luma and chroma samples alternate 1 and 32 along the row.
        src.fill([](int x, int) { return (x & 1) ? 32 : 1; }, [](int q, int) { return (q & 1) ? 32 : 1; },
                 [](int q, int) { return (q & 1) ? 32 : 1; });
        uint8_t dst[16];
        ASSERT_EQ(resultOk, linear(level, src.origin(), src.step, dst, 16, PixelOffset{0, 0}, sz(8, 1), borderInMemory,
                                   pl.plan, pl.buffer));
        const uint8_t up = level == 4 ? 1 : 2;  // from 1 toward 32
        const uint8_t down = outByte(lerpAt(level, 32.0f, 1.0f, t));
        // Pair k: Y0 from an even column (up), Y1 from an odd one (down),
        // chroma up from even pairs and down from odd ones.
        const uint8_t want[16] = {up, up, down, up, up, down, down, down, up, up, down, up, up, down, down, down};
        EXPECT_EQ(rowBytes(want, 16), rowBytes(dst, 16));
        EXPECT_EQ(rowBytes(linearReference(level, pl, src.origin(), src.step, true).data(), 16), rowBytes(dst, 16));
    });
}

// The luma of a chroma border pair whose own taps are inside (columns 1 and
// 6 of 4 -> 8, in pairs 0 and 3) interpolates row R first and then steps
// vertically in the border order; the interior order gives another byte for
// these samples and fractions (found by search, per rounding rule).
TEST(ResizeYuv422Linear, BorderPairLumaKeepsItsOwnOrder) {
    struct Sample {
        int a, b, c, d;
        float f, g;
        int own, inner;
    };
    const Sample unfused = {162, 215, 43, 177, 0x1.67ef9ep-1f, 0x1.16872cp-1f, 166, 165};
    const Sample fused = {40, 180, 212, 22, 0x1.ccccccp-1f, 0x1.872b02p-1f, 71, 70};
    qxtest::forEachLevel([&](int level) {
        const Sample& s = level == 4 ? fused : unfused;
        const int lv = level == 4 ? 4 : 0;
        const float rowR = lerpAt(lv, float(s.a), float(s.b), s.f);
        ASSERT_EQ(s.own, outByte(fmaOr(lv, rowR, fmaOr(lv, float(s.c) - rowR, s.f, float(s.d - s.c)), s.g)));
        ASSERT_EQ(s.inner, outByte(lerpAt(lv, rowR, lerpAt(lv, float(s.c), float(s.d), s.f), s.g)));
        Plan pl(level, resampleLinear, sz(4, 2), sz(8, 4));
        Yuv422ResizePlan& p = const_cast<Yuv422ResizePlan&>(pl.header());
        p.lumaFraction[1] = p.lumaFraction[6] = s.f;
        p.rowFraction[1] = s.g;
        uint8_t src[16];
        memset(src, 9, sizeof src);
        // Columns 0, 1 (taps of column 1) and 2, 3 (taps of column 6) hold
        // a, b on row 0 and c, d on row 1.
        for (int x : {0, 4}) {
            src[x] = static_cast<uint8_t>(s.a);
            src[x + 2] = static_cast<uint8_t>(s.b);
            src[8 + x] = static_cast<uint8_t>(s.c);
            src[8 + x + 2] = static_cast<uint8_t>(s.d);
        }
        uint8_t dst[16 * 4];
        ASSERT_EQ(resultOk, linear(level, src, 8, dst, 16, PixelOffset{0, 0}, sz(8, 4), borderKindReplicate, pl.plan,
                                   pl.buffer));
        EXPECT_EQ(s.own, dst[16 + 2]) << "column 1";
        EXPECT_EQ(s.own, dst[16 + 12]) << "column 6";
        EXPECT_EQ(rowBytes(linearReference(level, pl, src, 8, false).data(), 64), rowBytes(dst, 64));
    });
}

// ---- every level against the reference ---------------------------------------------------

TEST(ResizeYuv422Linear, EveryLevelFollowsTheReferenceOnAwkwardImages) {
    struct Shape {
        RegionSize src, dst;
        int pad, misalign;
    };
    std::vector<Shape> shapes;
    const int32_t srcWidths[] = {4, 5, 15, 16, 17, 63, 64, 65};
    const int32_t dstWidths[] = {2, 3, 15, 16, 17, 64, 65, 130};
    int n = 0;
    for (int32_t sw : srcWidths)
        for (int32_t dw : dstWidths) {
            ++n;
            shapes.push_back({{sw, 2 + n % 5}, {dw, 1 + (n * 7) % 11}, n % 3, n % 4});
        }
    if (!qxtest::emulated()) shapes.push_back({{640, 480}, {1920 / 3, 1080 / 3}, 0, 0});
    qxtest::Random rng(99);
    qxtest::forEachLevel([&](int level) {
        for (const Shape& s : shapes) {
            SCOPED_TRACE(std::to_string(s.src.width) + "x" + std::to_string(s.src.height) + " -> " +
                         std::to_string(s.dst.width) + "x" + std::to_string(s.dst.height));
            Plan pl(level, resampleLinear, s.src, s.dst);
            Surrounded src(s.src.width, s.src.height, s.pad);
            rng.fill(src.bytes.data(), src.bytes.size());
            const int32_t pairs = s.dst.width / 2;
            for (int32_t border : {borderKindReplicate, borderInMemory}) {
                // Some destinations walk upward (negative step).
                const int32_t dstStep = 2 * s.dst.width + s.pad + 1;
                qxtest::GuardedImage dst(4 * pairs, s.dst.height, s.misalign == 1 && s.pad == 1 ? -dstStep : dstStep,
                                         s.misalign);
                const ResultCode expect = (s.dst.width & 1) != 0 ? resultTileClipped : resultOk;
                ASSERT_EQ(expect, linear(level, src.origin(), src.step, dst.data(), dst.step(), PixelOffset{0, 0},
                                         s.dst, border, pl.plan, pl.buffer));
                EXPECT_EQ(linearReference(level, pl, src.origin(), src.step, border == borderInMemory), dst.pixels())
                    << "border " << border;
                EXPECT_TRUE(dst.intact()) << dst.firstDamage();
            }
        }
    });
}

// Levels 0 to 3 round every step alike and give the same bytes.
TEST(ResizeYuv422Linear, LevelsZeroToThreeAgree) {
    qxtest::Random rng(4);
    const RegionSize sizes[][2] = {{{4, 2}, {66, 9}}, {{37, 11}, {18, 30}}, {{64, 17}, {63, 4}}, {{6, 3}, {10, 5}}};
    for (const auto& s : sizes) {
        Surrounded src(s[0].width, s[0].height);
        rng.fill(src.bytes.data(), src.bytes.size());
        for (int32_t border : {borderKindReplicate, borderInMemory}) {
            std::vector<uint8_t> base;
            for (int level = 0; level <= 3 && level <= qxtest::machineLevel(); ++level) {
                Plan pl(level, resampleLinear, s[0], s[1]);
                std::vector<uint8_t> dst(static_cast<size_t>(2 * s[1].width * s[1].height), 0);
                linear(level, src.origin(), src.step, dst.data(), 2 * s[1].width, PixelOffset{0, 0}, s[1], border,
                       pl.plan, pl.buffer);
                if (level == 0)
                    base = dst;
                else
                    EXPECT_EQ(base, dst) << "level " << level << " border " << border << " " << s[1].width;
            }
        }
    }
}

// ---- the caller's rounding mode -----------------------------------------------------------

using qxtest::RoundingMode;

// The plan's positions and fractions are Init's: computed when it runs, in
// the rounding mode in force then (fused at level 4). Every operation of
// the resize, the interpolation as well as the conversion, rounds in the
// mode of its own call. For each pair of modes, at every level and for
// both borders, the plan holds the tables of the builder's rule evaluated
// in Init's mode, and the bytes are those of the reference with those
// tables and everything else in the call's mode; tables computed in the
// call's mode give other bytes, and so does interpolating in round-to-
// nearest and converting alone in the call's mode (the interior formula
// with the border in memory, sample by sample).
//
// One of those bytes, worked through: 10 x 15 to 34 x 16 planned to nearest
// and resized toward zero with replicated edges. Row 12 lies at 11.21875
// (g = 0.21875), column 3 at 0.529... (f the float nearest 9/17, just above
// it) on the source columns 0 and 1, which hold 94, 127 on row 11 and 102,
// 159 on row 12; its pair is a chroma border pair (the positions of
// destination columns 0 and 1 lie below 0, and pair 1 holds columns 2 and
// 3), so its luma takes the border order C + ((c - C) + f (d - c)) g
// with C = a + (b - a) f. The exact blend is 116 and a hair (f is a hair
// above 9/17): the border order keeps 116 at levels 0 to 3, while
// a + (b - a) t row by row, toward zero, gives 115.
TEST(ResizeYuv422Linear, PlanPositionsFollowInitsModeAndTheResizeTheCallersMode) {
    const unsigned modes[] = {_MM_ROUND_NEAREST, _MM_ROUND_DOWN, _MM_ROUND_UP, _MM_ROUND_TOWARD_ZERO};
    struct Shape {
        RegionSize src, dst;
    };
    const Shape shapes[] = {{sz(10, 7), sz(26, 17)}, {sz(10, 15), sz(34, 16)}};
    qxtest::Random rng(47);
    qxtest::forEachLevel([&](int level) {
        size_t callModeTablesApart = 0;
        for (const Shape& s : shapes) {
            const int32_t w = s.dst.width, h = s.dst.height, rowBytes = 2 * w;
            Surrounded src(s.src.width, s.src.height);
            rng.fill(src.bytes.data(), src.bytes.size());
            const bool example = s.src.height == 15;
            if (example) {
                src.at(0, 11)[0] = 94;
                src.at(1, 11)[0] = 127;
                src.at(0, 12)[0] = 102;
                src.at(1, 12)[0] = 159;
            }
            for (unsigned initMode : modes) {
                Plan pl(level, resampleLinear, s.src, s.dst);
                LinearTables planned;
                {
                    RoundingMode m(initMode);
                    ASSERT_EQ(resultOk, init(level, resampleLinear, s.src, s.dst, pl.plan));
                    planned = linearTables(level, s.src, s.dst);
                }
                const Yuv422ResizePlan& p = pl.header();
                ASSERT_TRUE(tablesOf(pl) == planned) << "tables of Init in mode " << initMode;
                for (unsigned mode : modes) {
                    SCOPED_TRACE(std::to_string(s.src.width) + "x" + std::to_string(s.src.height) + " init mode " +
                                 std::to_string(initMode) + " call mode " + std::to_string(mode));
                    std::vector<uint8_t> inMemory;
                    for (int32_t border : {borderKindReplicate, borderInMemory}) {
                        const bool mem = border == borderInMemory;
                        std::vector<uint8_t> dst(static_cast<size_t>(rowBytes * h), 0), want, callTables;
                        {
                            RoundingMode m(mode);
                            ASSERT_EQ(resultOk, linear(level, src.origin(), src.step, dst.data(), rowBytes,
                                                       PixelOffset{0, 0}, s.dst, border, pl.plan, pl.buffer));
                            want = linearReference(level, planned, src.origin(), src.step, mem);
                            callTables =
                                linearReference(level, linearTables(level, s.src, s.dst), src.origin(), src.step, mem);
                        }
                        EXPECT_EQ(want, dst) << "border " << border;
                        for (size_t i = 0; i < dst.size(); ++i) callModeTablesApart += callTables[i] != dst[i];
                        if (mem) inMemory = dst;
                        if (example && level <= 3 && initMode == _MM_ROUND_NEAREST && mode == _MM_ROUND_TOWARD_ZERO &&
                            !mem) {
                            ASSERT_EQ(2u, p.columnLowCount);
                            ASSERT_EQ(11, p.rowIndex[12]);
                            ASSERT_EQ(0.21875f, p.rowFraction[12]);
                            ASSERT_EQ(0, p.lumaOffset[3]);
                            const float f = p.lumaFraction[3];
                            ASSERT_GT(double(f), 9.0 / 17);
                            ASSERT_LT(double(f), 9.0 / 17 + 1e-7);
                            RoundingMode m(mode);
                            const volatile float rowByRow =
                                lerpAt(0, lerpAt(0, 94.0f, 127.0f, f), lerpAt(0, 102.0f, 159.0f, f), 0.21875f);
                            EXPECT_EQ(115, outByte(rowByRow));
                            EXPECT_EQ(116, dst[12 * rowBytes + 2 * 3]);
                        }
                    }
                    if (mode == _MM_ROUND_NEAREST) continue;
                    // Byte `at` of a source row r, as a float.
                    auto sample = [&](int32_t r, int32_t at) -> float { return src.origin()[r * src.step + at]; };
                    size_t apart = 0;
                    for (int32_t y = 0; y < h; ++y) {
                        const int32_t r = p.rowIndex[y];
                        for (int32_t j = 0; j < w; ++j) {
                            // Luma of column j; U (even j) or V (odd j) of pair j / 2.
                            const int32_t l = p.lumaOffset[j], c = p.chromaOffset[j / 2] + ((j & 1) ? 3 : 1);
                            const float f = p.lumaFraction[j], fc = p.chromaFraction[j / 2];
                            for (int kind = 0; kind < 2; ++kind) {
                                const int32_t a = kind == 0 ? l : c, b = kind == 0 ? l + 2 : c + 4;
                                const float t = kind == 0 ? f : fc;
                                volatile float v = lerpAt(level, lerpAt(level, sample(r, a), sample(r, b), t),
                                                          lerpAt(level, sample(r + 1, a), sample(r + 1, b), t),
                                                          p.rowFraction[y]);
                                uint8_t converted;
                                {
                                    RoundingMode m(mode);
                                    converted = outByte(v);
                                }
                                // Luma is byte 2j of the row, chroma byte 4 (j / 2) + 1 or + 3.
                                const size_t at = static_cast<size_t>(y * rowBytes) +
                                                  (kind == 0 ? static_cast<size_t>(2 * j)
                                                             : static_cast<size_t>(4 * (j / 2) + ((j & 1) ? 3 : 1)));
                                apart += converted != inMemory[at];
                            }
                        }
                    }
                    EXPECT_LT(0u, apart) << "interpolated to nearest, converted in the call's mode";
                }
            }
        }
        EXPECT_LT(0u, callModeTablesApart) << "tables computed in the call's mode";
    });
}

// ---- checks ------------------------------------------------------------------------------

TEST(ResizeYuv422Linear, ChecksInOrderWithNothingWritten) {
    qxtest::forEachLevel([&](int level) {
        Plan pl(level, resampleLinear, sz(8, 6), sz(16, 12));
        Plan nearestPlan(level, resampleNearest, sz(8, 6), sz(16, 12));
        std::vector<uint8_t> src(16 * 6, 7);
        qxtest::GuardedImage dst(32, 12, 40);
        const std::vector<uint8_t> before = dst.snapshot();
        const std::vector<uint8_t> buffer = pl.bufferBytes;
        struct Case {
            const char* what;
            bool nullSrc, nullDst, nullPlan, nullBuffer, nearestPlan;
            PixelOffset at;
            RegionSize size;
            int32_t border;
            ResultCode result;
        };
        const Case cases[] = {
            {"zero width before pointers", true, true, true, true, false, {0, 0}, {0, 4}, 0, resultNothingToDo},
            {"zero height", false, false, false, false, false, {0, 0}, {4, 0}, 1, resultNothingToDo},
            {"one pixel wide", true, false, false, false, false, {0, 0}, {1, 4}, 1, resultBadSize},
            {"negative height", false, false, false, false, false, {0, 0}, {4, -1}, 1, resultBadSize},
            {"null source", true, false, false, false, false, {0, 0}, {4, 4}, 0, resultNullPointer},
            {"null destination", false, true, false, false, false, {0, 0}, {4, 4}, 1, resultNullPointer},
            {"null plan", false, false, true, false, false, {0, 0}, {4, 4}, 1, resultNullPointer},
            {"null buffer", false, false, false, true, false, {0, 0}, {4, 4}, 1, resultNullPointer},
            {"nearest plan", false, false, false, false, true, {-2, 0}, {4, 4}, 0, resultBadPlan},
            {"x0 negative", false, false, false, false, false, {-2, 0}, {4, 4}, 0, resultOutOfRange},
            {"ranges before parity", false, false, false, false, false, {3, -1}, {4, 4}, 1, resultOutOfRange},
            {"x0 at the width", false, false, false, false, false, {16, 0}, {4, 4}, 1, resultOutOfRange},
            {"y0 at the height", false, false, false, false, false, {0, 12}, {4, 4}, 1, resultOutOfRange},
            {"parity before the border", false, false, false, false, false, {3, 0}, {4, 4}, 0, resultOddOffset},
            {"border 0", false, false, false, false, false, {0, 0}, {4, 4}, 0, resultBadBorder},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const uint8_t* plan = c.nullPlan ? nullptr : (c.nearestPlan ? nearestPlan.plan : pl.plan);
            EXPECT_EQ(c.result, linear(level, c.nullSrc ? nullptr : src.data(), 16, c.nullDst ? nullptr : dst.data(),
                                       dst.step(), c.at, c.size, c.border, plan, c.nullBuffer ? nullptr : pl.buffer));
            EXPECT_TRUE(before == dst.snapshot());
            EXPECT_TRUE(buffer == pl.bufferBytes);
        }
        Yuv422ResizePlan& p = const_cast<Yuv422ResizePlan&>(pl.header());
        p.tag = 0;
        EXPECT_EQ(resultBadPlan, linear(level, src.data(), 16, dst.data(), dst.step(), PixelOffset{0, 0}, sz(4, 4), 1,
                                        pl.plan, pl.buffer));
        EXPECT_TRUE(before == dst.snapshot());
    });
}

// Only replication alone and all four in-memory flags are taken; a negative
// value is judged by its low byte.
TEST(ResizeYuv422Linear, BorderCodes) {
    struct Case {
        int32_t border;
        ResultCode result;
    };
    const Case cases[] = {{0, resultBadBorder},     {2, resultBadBorder},     {6, resultBadBorder},
                          {7, resultBadBorder},     {0x10, resultBadBorder},  {0x11, resultBadBorder},
                          {0x70, resultBadBorder},  {0xF1, resultBadBorder},  {0x1F0, resultBadBorder},
                          {0x101, resultBadBorder}, {1, resultOk},            {0xF0, resultOk},
                          {-16, resultOk},          {-255, resultOk},         {-15, resultBadBorder}};
    qxtest::forEachLevel([&](int level) {
        Plan pl(level, resampleLinear, sz(8, 4), sz(8, 4));
        Surrounded src(8, 4);
        memset(src.bytes.data(), 50, src.bytes.size());
        for (const Case& c : cases) {
            uint8_t dst[16 * 4];
            memset(dst, 3, sizeof dst);
            EXPECT_EQ(c.result, linear(level, src.origin(), src.step, dst, 16, PixelOffset{0, 0}, sz(8, 4), c.border,
                                       pl.plan, pl.buffer))
                << c.border;
            EXPECT_EQ(c.result == resultOk ? 50 : 3, dst[63]) << c.border;
        }
    });
}

// ---- clipping and tiles --------------------------------------------------------------------

TEST(ResizeYuv422Linear, OddTileWidthsLeaveTheLastColumn) {
    qxtest::Random rng(8);
    qxtest::forEachLevel([&](int level) {
        Plan pl(level, resampleLinear, sz(6, 4), sz(10, 6));
        Surrounded src(6, 4);
        rng.fill(src.bytes.data(), src.bytes.size());
        const std::vector<uint8_t> whole = linearReference(level, pl, src.origin(), src.step, false);
        qxtest::GuardedImage dst(12, 6, 20);
        EXPECT_EQ(resultTileClipped, linear(level, src.origin(), src.step, dst.data(), dst.step(), PixelOffset{0, 0},
                                            sz(7, 6), borderKindReplicate, pl.plan, pl.buffer));
        EXPECT_TRUE(dst.intact()) << dst.firstDamage();
        for (int y = 0; y < 6; ++y) EXPECT_EQ(0, memcmp(&whole[static_cast<size_t>(20 * y)], dst.row(y), 12)) << y;
        // Taller than the plan: clipped, 48; inside it: 0.
        qxtest::GuardedImage low(8, 2, 8);
        EXPECT_EQ(resultTileClipped, linear(level, src.origin() + pl.anchor(6, 4, src.step), src.step, low.data(),
                                            low.step(), PixelOffset{6, 4}, sz(4, 7), borderKindReplicate, pl.plan,
                                            pl.buffer));
        EXPECT_EQ(resultOk, linear(level, src.origin() + pl.anchor(6, 4, src.step), src.step, low.data(), low.step(),
                                   PixelOffset{6, 4}, sz(8, 2), borderKindReplicate, pl.plan, pl.buffer));
        EXPECT_TRUE(low.intact());
        for (int y = 0; y < 2; ++y) EXPECT_EQ(0, memcmp(&whole[static_cast<size_t>(20 * (4 + y) + 12)], low.row(y), 8));
    });
}

// Every border region is fixed by absolute rows and columns (an odd width's
// chroma border pairs by the pairs' own positions), so tiles at even offsets
// assemble the destination of one call at every level, odd source and
// destination widths included.
TEST(ResizeYuv422Linear, TilesMatchOneCall) {
    struct Case {
        RegionSize src, dst, tile;
    };
    const Case cases[] = {{{4, 2}, {8, 4}, {2, 1}},      {{12, 6}, {30, 17}, {4, 5}}, {{36, 20}, {14, 8}, {6, 3}},
                          {{20, 9}, {64, 21}, {18, 8}}, {{8, 8}, {8, 8}, {2, 3}},
                          {{13, 7}, {28, 9}, {6, 4}},   {{41, 11}, {18, 5}, {4, 2}}, {{9, 5}, {30, 6}, {8, 5}},
                          {{13, 7}, {27, 9}, {6, 4}},   {{40, 11}, {17, 5}, {4, 2}}, {{9, 5}, {31, 6}, {8, 5}}};
    qxtest::Random rng(13);
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.dst.width) + "x" + std::to_string(c.dst.height));
            Plan pl(level, resampleLinear, c.src, c.dst, 8);
            Surrounded src(c.src.width, c.src.height, 2);
            rng.fill(src.bytes.data(), src.bytes.size());
            for (int32_t border : {borderKindReplicate, borderInMemory}) {
                const int32_t bytes = 2 * c.dst.width;
                qxtest::GuardedImage one(bytes, c.dst.height, bytes + 4), tiled(bytes, c.dst.height, bytes + 4);
                // An odd width's last column belongs to no pair: neither writes it.
                const int32_t written = 2 * (c.dst.width & ~1);
                ASSERT_EQ(c.dst.width % 2 == 1 ? resultTileClipped : resultOk,
                          linear(level, src.origin(), src.step, one.data(), one.step(), PixelOffset{0, 0}, c.dst,
                                 border, pl.plan, pl.buffer));
                for (int32_t y = 0; y < c.dst.height; y += c.tile.height)
                    for (int32_t x = 0; x < c.dst.width; x += c.tile.width) {
                        const ResultCode r = linear(level, src.origin() + pl.anchor(x, y, src.step), src.step,
                                                    tiled.row(y) + 2 * x, tiled.step(), PixelOffset{x, y}, c.tile,
                                                    border, pl.plan, pl.buffer);
                        EXPECT_EQ(resultOk, r);
                    }
                for (int32_t y = 0; y < c.dst.height; ++y)
                    EXPECT_EQ(0, memcmp(one.row(y), tiled.row(y), static_cast<size_t>(written)))
                        << "border " << border << " row " << y;
                EXPECT_TRUE(tiled.intact());
            }
        }
    });
}

// ---- reads stay inside the source ------------------------------------------------------------

// Replication reads nothing outside the image for odd widths too: chroma
// taps stop at the last complete pair (an odd source width ends in a half
// pair), and an odd destination width counts its chroma border pairs from
// the pairs' own positions. The source lies against an inaccessible page,
// after its last byte or before its first.
TEST(ResizeYuv422Linear, OddWidthsReadOnlyTheImage) {
    struct Case {
        RegionSize src, dst;
    };
    const Case cases[] = {
        {{5, 2}, {4, 2}},    // pair 1 would read the half pair
        {{5, 2}, {12, 3}},   // enlarged: the last-pair clamp names whole pairs
        {{17, 3}, {40, 5}},  {{7, 2}, {3, 2}},   {{65, 4}, {64, 3}},
        {{4, 2}, {9, 3}},    // the last pair of 9 lies beyond the last source pair
        {{4, 2}, {17, 2}},   {{16, 3}, {33, 7}}, {{6, 2}, {11, 4}},
    };
    qxtest::Random rng(17);
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.src.width) + " -> " + std::to_string(c.dst.width));
            Plan pl(level, resampleLinear, c.src, c.dst);
            const int32_t step = 2 * c.src.width;
            const size_t n = static_cast<size_t>(step * c.src.height);
            for (bool upper : {true, false}) {
                FencedSource src(n, upper);
                rng.fill(src.data(), n);
                qxtest::GuardedImage dst(4 * (c.dst.width / 2), c.dst.height, 2 * c.dst.width);
                EXPECT_EQ((c.dst.width & 1) != 0 ? resultTileClipped : resultOk,
                          linear(level, src.data(), step, dst.data(), dst.step(), PixelOffset{0, 0}, c.dst,
                                 borderKindReplicate, pl.plan, pl.buffer));
                EXPECT_EQ(linearReference(level, pl, src.data(), step, false), dst.pixels());
                EXPECT_TRUE(dst.intact());
            }
        }
    });
}


// ---- odd source widths ---------------------------------------------------------------------

// Source images that provoke the rounding of every step: random bytes,
// steps of 0 and 255 at every phase, two values, and samples whose blends
// land on halves.
void fillAdversarial(int pattern, qxtest::Random& rng, std::vector<uint8_t>& bytes, int32_t step) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int32_t x = static_cast<int32_t>(i % static_cast<size_t>(step)), y = static_cast<int32_t>(i / step);
        uint8_t v = 0;
        switch (pattern) {
            case 0: v = static_cast<uint8_t>(rng.next() >> 24); break;
            case 1: v = ((x / 2 + y) % 3) == 0 ? 255 : 0; break;
            case 2: v = (rng.next() & 1) ? 183 : 184; break;
            default: v = static_cast<uint8_t>((x & 1) ? 1 + 2 * (rng.next() % 128) : 2 * (rng.next() % 128)); break;
        }
        bytes[i] = v;
    }
}

// A linear plan needs four source columns: widths 1 and 3 are refused alike
// at every level, before anything is written.
TEST(ResizeYuv422Linear, OddSourceWidthsBelowFourAreRefused) {
    qxtest::forEachLevel([&](int level) {
        for (int32_t w : {1, 3}) {
            int32_t planSize = -1, initSize = -1;
            EXPECT_EQ(resultBadSize, getSize(level, sz(w, 8), sz(20, 8), resampleLinear, 0, &planSize, &initSize)) << w;
            EXPECT_EQ(-1, planSize);
            std::vector<uint8_t> plan(4096, 0x5A);
            EXPECT_EQ(resultBadSize, init(level, resampleLinear, sz(w, 8), sz(20, 8), plan.data())) << w;
            EXPECT_EQ(std::vector<uint8_t>(4096, 0x5A), plan);
        }
    });
}

// Odd source widths, enlarged and reduced in each axis, in both border
// modes: levels 1 to 3 give level 0's bytes; level 4 follows the fused
// model and stays within one of level 0; tiles at even offsets give the
// bytes of one call at every level; nothing outside the tile is written.
TEST(ResizeYuv422Linear, OddSourceWidthsAgreeWithLevelZero) {
    struct Shape {
        RegionSize src, dst;
    };
    std::vector<Shape> shapes;
    const int32_t widths[] = {5, 7, 9, 15, 17, 33, 65};
    for (int32_t w : widths) {
        const int32_t h = 2 + w % 7;
        shapes.push_back({sz(w, h), sz(2 * w + 1, 3 * h)});        // both enlarged, odd destination
        shapes.push_back({sz(w, h), sz(3 * w + 3, h > 2 ? h - 1 : 2)});  // wider, lower
        shapes.push_back({sz(w, 3 * h), sz(w > 5 ? w - 3 : 2, 4 * h)});  // narrower, taller
        shapes.push_back({sz(w, 3 * h), sz(w / 2 + 1, h)});        // both reduced
    }
    const int32_t borders[] = {borderKindReplicate, borderInMemory, -16};
    qxtest::Random rng(29);
    for (const Shape& s : shapes) {
        const int32_t pairs = s.dst.width / 2;
        const int32_t rowBytes = 4 * pairs;
        Surrounded src(s.src.width, s.src.height, 3);
        for (int pattern = 0; pattern < 4; ++pattern) {
            fillAdversarial(pattern, rng, src.bytes, src.step);
            for (int32_t border : borders) {
                SCOPED_TRACE(std::to_string(s.src.width) + "x" + std::to_string(s.src.height) + " -> " +
                             std::to_string(s.dst.width) + "x" + std::to_string(s.dst.height) + " pattern " +
                             std::to_string(pattern) + " border " + std::to_string(border));
                const bool inMemory = border != borderKindReplicate;
                std::vector<uint8_t> base;
                qxtest::forEachLevel([&](int level) {
                    Plan pl(level, resampleLinear, s.src, s.dst);
                    qxtest::GuardedImage one(rowBytes, s.dst.height, rowBytes + 5, level);
                    const ResultCode whole = linear(level, src.origin(), src.step, one.data(), one.step(),
                                                    PixelOffset{0, 0}, s.dst, border, pl.plan, pl.buffer);
                    ASSERT_EQ((s.dst.width & 1) != 0 ? resultTileClipped : resultOk, whole);
                    EXPECT_TRUE(one.intact()) << one.firstDamage();
                    const std::vector<uint8_t> got = one.pixels();
                    EXPECT_EQ(linearReference(level, pl, src.origin(), src.step, inMemory), got);
                    if (level == 0) base = got;
                    if (level >= 1 && level <= 3) {
                        EXPECT_EQ(base, got);
                    } else if (level == 4) {
                        for (size_t i = 0; i < got.size(); ++i)
                            ASSERT_LE(abs(int(got[i]) - int(base[i])), 1) << "byte " << i;
                    }
                    // Tiles of 4 x 3 (and the clipped ones at the edges).
                    qxtest::GuardedImage tiled(rowBytes, s.dst.height, rowBytes + 5);
                    for (int32_t y = 0; y < s.dst.height; y += 3)
                        for (int32_t x = 0; x < 2 * pairs; x += 4) {
                            const int32_t tw = x + 4 <= 2 * pairs ? 4 : 2;
                            const ResultCode r = linear(level, src.origin() + pl.anchor(x, y, src.step), src.step,
                                                        tiled.row(y) + 2 * x, tiled.step(), PixelOffset{x, y},
                                                        sz(tw, 3), border, pl.plan, pl.buffer);
                            ASSERT_TRUE(r == resultOk || r == resultTileClipped) << r;
                        }
                    EXPECT_EQ(got, tiled.pixels()) << "tiles";
                    EXPECT_TRUE(tiled.intact()) << tiled.firstDamage();
                });
            }
        }
    }
}

// Source 5 x 8 to 59 x 20, luma of pair 23's Y1 (row 13, byte 94): columns
// 3 and 4 of rows 4 and 5 hold 0, 145 and 197, 194, the fractions are
// f = 0.52542371 and g = 0.9 in single precision. The exact blend is
// 183.4999995; the three roundings of levels 0 to 3 carry it up to 184, the
// single roundings of level 4's fused steps keep 183, in both border modes
// (the same interior formula writes the byte).
TEST(ResizeYuv422Linear, OddSourceWidthNearTieAtLevelFour) {
    Surrounded src(5, 8);
    memset(src.bytes.data(), 100, src.bytes.size());
    src.at(3, 4)[0] = 0;
    src.at(4, 4)[0] = 145;
    src.at(3, 5)[0] = 197;
    src.at(4, 5)[0] = 194;
    qxtest::forEachLevel([&](int level) {
        Plan pl(level, resampleLinear, sz(5, 8), sz(59, 20));
        ASSERT_EQ(6, pl.header().lumaOffset[47]);
        ASSERT_EQ(4, pl.header().rowIndex[13]);
        const float f = pl.header().lumaFraction[47], g = pl.header().rowFraction[13];
        const double exact = 145.0 * f + ((197.0 - 3.0 * f) - 145.0 * f) * g;
        ASSERT_GT(exact, 183.49999);
        ASSERT_LT(exact, 183.5);
        for (int32_t border : {borderKindReplicate, borderInMemory}) {
            std::vector<uint8_t> dst(118 * 20, 0);
            ASSERT_EQ(resultTileClipped, linear(level, src.origin(), src.step, dst.data(), 118, PixelOffset{0, 0}, sz(59, 20),
                                                border, pl.plan, pl.buffer));
            EXPECT_EQ(level == 4 ? 183 : 184, dst[13 * 118 + 94]) << "border " << border;
        }
    });
}

}  // namespace
