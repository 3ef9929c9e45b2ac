// Contracts the header states for users and no other test pins as a user
// meets them: the warp's pixel-centre convention (the image centre is
// ((W - 1) / 2, (H - 1) / 2)), its half-up rounding of a source coordinate
// at exactly a half, the half-pixel band the transparent border leaves
// untouched, what a folded matrix is, the tiling exception of general
// plans; the halves of the linear resize (fixed point up, float plans to
// even); warp and lookup-table plans at odd addresses.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "core.h"
#include "qxtest.h"

namespace {

namespace tables = qx::tables;

// ---- warp helpers ---------------------------------------------------------------------------

struct Matrix {
    double c[2][3];
};

// The forward matrix of a turn by `angle` degrees about (cx, cy), made the
// way a user makes it.
Matrix turnAbout(int level, double cx, double cy, double angle) {
    double xs = 0, ys = 0;
    EXPECT_EQ(0, qxtest::impl(tables::zebiGetRotateShift, level)(cx, cy, angle, &xs, &ys));
    Matrix m;
    EXPECT_EQ(0, qxtest::impl(tables::zebiGetRotateTransform, level)(angle, xs, ys, m.c));
    return m;
}

// Plan memory `offset` bytes past an 8-byte boundary.
struct PlanBytes {
    std::vector<uint8_t> bytes;
    int offset;
    explicit PlanBytes(int off = 0) : bytes(4096 + 16, 0), offset(off) {}
    uint8_t* get() {
        const uintptr_t base = (reinterpret_cast<uintptr_t>(bytes.data()) + 7) & ~uintptr_t(7);
        return reinterpret_cast<uint8_t*>(base + static_cast<uintptr_t>(offset));
    }
};

ResultCode buildWarp(int level, PlanBytes& p, RegionSize src, RegionSize dst, const Matrix& m, int direction,
                     int channels, int border, const double* value) {
    int32_t size = 0, init = 0;
    const ResultCode s = qxtest::impl(tables::zebiWarpAffineGetSize, level)(src, dst, sampleU8, m.c, resampleNearest,
                                                                            direction, border, &size, &init);
    EXPECT_GE(s, 0);
    EXPECT_LE(size, 4096);
    return qxtest::impl(tables::zebiWarpAffineNearestInit, level)(src, dst, sampleU8, m.c, direction, channels,
                                                                   border, value, 0, p.get());
}

// An 8-bit one-channel image, pixel (x, y) at y * step + x.
struct Gray {
    int w, h, step;
    std::vector<uint8_t> px;
    Gray(int w_, int h_, uint8_t fill) : w(w_), h(h_), step(w_ + 3), px(static_cast<size_t>(step) * h_, fill) {}
    uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * step + x]; }
};

Gray numbered(int w, int h) {
    Gray g(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) g.at(x, y) = static_cast<uint8_t>(10 * y + x + 1);
    return g;
}

ResultCode warp8(int level, Gray& src, Gray& dst, PixelOffset off, RegionSize tile, const uint8_t* plan) {
    uint8_t buffer[128];
    return qxtest::impl(tables::zebiWarpAffineNearest_8u_C1R, level)(
        src.px.data(), src.step, &dst.at(off.x, off.y), dst.step, off, tile, plan, buffer);
}

// ---- warp geometry ---------------------------------------------------------------------------

// A quarter turn of a 4 x 3 image about its centre (1.5, 1): the forward
// matrix is x' = y + 0.5, y' = 2.5 - x, so the source's pixel centres land
// on x' 0.5 .. 2.5, y' -0.5 .. 2.5 and every destination centre maps back
// to a source position at exactly a half in both coordinates
// (X = 2.5 - y', Y = x' - 0.5). Halves round up. The source's own area,
// grown by half a pixel, lands on x' 0 .. 3: destination columns 0 and 3
// lie in that band, outside the quadrangle of the source's corner pixel
// centres, and column 4 lies beyond it.
TEST(WarpContracts, QuarterTurnAboutTheCentreRoundsHalvesUpAndLeavesTheBand) {
    const RegionSize src = {4, 3}, dst = {5, 3};
    qxtest::forEachLevel([&](int level) {
        const Matrix m = turnAbout(level, (src.width - 1) / 2.0, (src.height - 1) / 2.0, 90);
        EXPECT_EQ(m.c[0][2], 0.5);
        EXPECT_EQ(m.c[1][2], 2.5);
        Gray s = numbered(src.width, src.height);
        // Covered pixels, columns 1 and 2: (x', y') takes source (3 - y', x').
        const int covered[3][2][2] = {{{3, 1}, {3, 2}}, {{2, 1}, {2, 2}}, {{1, 1}, {1, 2}}};
        const double value[1] = {200};
        for (const int border : {borderKindTransparent, borderKindReplicate, borderKindConstant}) {
            SCOPED_TRACE("level " + std::to_string(level) + " border " + std::to_string(border));
            PlanBytes p;
            ASSERT_EQ(0, buildWarp(level, p, src, dst, m, 0, 1, border, value));
            Gray d(dst.width, dst.height, 0xEE);
            ASSERT_EQ(0, warp8(level, s, d, PixelOffset{0, 0}, dst, p.get()));
            for (int y = 0; y < 3; ++y)
                for (int x = 1; x <= 2; ++x)
                    EXPECT_EQ(s.at(covered[y][x - 1][0], covered[y][x - 1][1]), d.at(x, y)) << x << "," << y;
            for (int y = 0; y < 3; ++y) {
                // The band: untouched by the transparent kind; the nearest
                // edge pixel for the other two, source column 3 - y (a half
                // up from 2.5 - y), row 0 on the left (trunc(-0.5 + 0.5)),
                // row 2 on the right (3 clamped).
                if (border == borderKindTransparent) {
                    EXPECT_EQ(0xEE, d.at(0, y));
                    EXPECT_EQ(0xEE, d.at(3, y));
                    EXPECT_EQ(0xEE, d.at(4, y));
                } else {
                    EXPECT_EQ(s.at(3 - y, 0), d.at(0, y)) << y;
                    EXPECT_EQ(s.at(3 - y, 2), d.at(3, y)) << y;
                    EXPECT_EQ(border == borderKindConstant ? 200 : s.at(3 - y, 2), d.at(4, y)) << y;
                }
                EXPECT_EQ(0xEE, d.at(5, y));  // row padding
            }
        }
    });
}

// A half turn about ((W - 1) / 2, (H - 1) / 2) maps pixel centres onto
// pixel centres: every destination pixel, the edges included, is covered
// and takes the source pixel mirrored in both axes. The centre (W / 2,
// H / 2) would move the picture by one pixel.
TEST(WarpContracts, HalfTurnAboutTheCentreMirrorsEveryPixel) {
    qxtest::forEachLevel([&](int level) {
        for (const RegionSize size : {RegionSize{5, 4}, RegionSize{6, 3}, RegionSize{17, 9}}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
            const Matrix m = turnAbout(level, (size.width - 1) / 2.0, (size.height - 1) / 2.0, 180);
            PlanBytes p;
            ASSERT_EQ(0, buildWarp(level, p, size, size, m, 0, 1, borderKindTransparent, nullptr));
            Gray s = numbered(size.width, size.height), d(size.width, size.height, 0);
            ASSERT_EQ(0, warp8(level, s, d, PixelOffset{0, 0}, size, p.get()));
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                    ASSERT_EQ(s.at(size.width - 1 - x, size.height - 1 - y), d.at(x, y)) << x << "," << y;
            const Matrix off = turnAbout(level, size.width / 2.0, size.height / 2.0, 180);
            PlanBytes q;
            ASSERT_EQ(0, buildWarp(level, q, size, size, off, 0, 1, borderKindTransparent, nullptr));
            Gray e(size.width, size.height, 0);
            ASSERT_EQ(0, warp8(level, s, e, PixelOffset{0, 0}, size, q.get()));
            EXPECT_EQ(0, e.at(0, 0));  // nothing lands on the first pixel
            EXPECT_EQ(s.at(size.width - 1, size.height - 1), e.at(1, 1));
        }
    });
}

// A matrix that passes the singularity test and still folds the image:
// with direction 1, a determinant below 2^-52 gives no usable inverse and
// the source collapses to a point. Both the size query and the builder
// refuse it; the same matrix as a forward matrix (direction 0) is a plan.
TEST(WarpContracts, FoldedMatricesAreRefusedBySizeAndBuild) {
    const double tiny = 1e-9;
    const Matrix fold = {{{tiny, 0, 0}, {0, tiny, 0}}};
    const RegionSize src = {4, 4}, dst = {10, 10};
    qxtest::forEachLevel([&](int level) {
        int32_t size = -1, init = -1;
        EXPECT_EQ(resultDegenerateTransform, qxtest::impl(tables::zebiWarpAffineGetSize, level)(
                                                 src, dst, sampleU8, fold.c, resampleNearest, 1,
                                                 borderKindReplicate, &size, &init));
        EXPECT_EQ(-1, size);
        PlanBytes p;
        EXPECT_EQ(resultDegenerateTransform,
                  qxtest::impl(tables::zebiWarpAffineNearestInit, level)(src, dst, sampleU8, fold.c, 1, 1,
                                                                          borderKindReplicate, nullptr, 0, p.get()));
        EXPECT_EQ(0, buildWarp(level, p, src, dst, fold, 0, 1, borderKindReplicate, nullptr));
    });
}

// General plans: each tile starts its coordinate sequences at its own first
// row, so a pixel whose source position lies within rounding of a half can
// differ between tilings. X = x + 0.15 y at row 10 is 1.5 from the row's
// own product (source column 2) but just below 1.5 after ten additions of
// 0.15 (source column 1).
TEST(WarpContracts, GeneralPlanTilesCanDifferAtHalves) {
    const Matrix shear = {{{1, 0.15, 0}, {0, 1, 0}}};
    const RegionSize size = {8, 12};
    double sum = 0;
    for (int r = 0; r < 10; ++r) sum += 0.15;
    ASSERT_LT(sum, 1.5);
    qxtest::forEachLevel([&](int level) {
        PlanBytes p;
        ASSERT_EQ(0, buildWarp(level, p, size, size, shear, 1, 1, borderKindTransparent, nullptr));
        Gray s = numbered(size.width, size.height), whole(size.width, size.height, 0), tiled = whole;
        ASSERT_EQ(0, warp8(level, s, whole, PixelOffset{0, 0}, size, p.get()));
        EXPECT_EQ(s.at(1, 10), whole.at(0, 10));
        ASSERT_EQ(0, warp8(level, s, tiled, PixelOffset{0, 0}, RegionSize{8, 10}, p.get()));
        ASSERT_EQ(0, warp8(level, s, tiled, PixelOffset{0, 10}, RegionSize{8, 2}, p.get()));
        EXPECT_EQ(s.at(2, 10), tiled.at(0, 10));
    });
}

// A folded matrix is the one refusal of Init that writes: the plan's 312-byte
// header is zero afterwards (so a warp refuses the memory with -13), and
// nothing lies beyond the header that the size query did not count.
TEST(WarpContracts, AFoldedMatrixLeavesAClearedHeader) {
    const Matrix fold = {{{1e-9, 0, 0}, {0, 1e-9, 0}}};
    const RegionSize src = {4, 4}, dst = {10, 10};
    const double value[1] = {5};
    qxtest::forEachLevel([&](int level) {
        for (const int border : {borderKindConstant, borderKindReplicate, borderKindTransparent}) {
            PlanBytes p;
            memset(p.bytes.data(), 0xA5, p.bytes.size());
            ASSERT_EQ(resultDegenerateTransform,
                      qxtest::impl(tables::zebiWarpAffineNearestInit, level)(src, dst, sampleU8, fold.c, 1, 1, border,
                                                                              value, 0, p.get()));
            for (int i = 0; i < 312; ++i) ASSERT_EQ(p.get()[i], 0) << i;
            EXPECT_EQ(p.get()[312], 0xA5);
            Gray s = numbered(4, 4), d(10, 10, 3);
            EXPECT_EQ(resultBadPlan, warp8(level, s, d, PixelOffset{0, 0}, dst, p.get()));
        }
    });
}

// Constant border values go through a 32-bit integer before they saturate:
// anything that rounds beyond the int32 range, an infinity or a NaN gives 0.
TEST(WarpContracts, ConstantBorderValuesBeyondTheSampleRange) {
    const struct { double value; int want8, want16; } cases[] = {
        {INFINITY, 0, 0},      {-INFINITY, 0, 0},        {1e300, 0, 0},          {3e9, 0, 0},
        {-3e9, 0, 0},          {NAN, 0, 0},              {2147483648.0, 0, 0},   {2147483647.0, 255, 65535},
        {1e9, 255, 65535},     {70000, 255, 65535},      {255.5, 255, 256},      {-1, 0, 0},
    };
    const Matrix away = {{{1, 0, 100.5}, {0, 1, 0}}};  // no pixel of the source reaches the destination
    const RegionSize src = {4, 4}, dst = {6, 3};
    qxtest::forEachLevel([&](int level) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.value);
            PlanBytes p8, p16;
            ASSERT_EQ(0, buildWarp(level, p8, src, dst, away, 0, 1, borderKindConstant, &c.value));
            Gray s = numbered(4, 4), d(dst.width, dst.height, 3);
            ASSERT_EQ(0, warp8(level, s, d, PixelOffset{0, 0}, dst, p8.get()));
            for (int y = 0; y < dst.height; ++y)
                for (int x = 0; x < dst.width; ++x) EXPECT_EQ(d.at(x, y), c.want8);
            ASSERT_EQ(0, qxtest::impl(tables::zebiWarpAffineNearestInit, level)(src, dst, sampleU16, away.c, 0, 1,
                                                                                  borderKindConstant, &c.value, 0,
                                                                                  p16.get()));
            std::vector<uint16_t> s16(16, 1000), d16(dst.width * dst.height, 3);
            uint8_t work[128];
            ASSERT_EQ(0, qxtest::impl(tables::zebiWarpAffineNearest_16u_C1R, level)(
                             s16.data(), 8, d16.data(), 2 * dst.width, PixelOffset{0, 0}, dst, p16.get(), work));
            for (uint16_t v : d16) EXPECT_EQ(v, c.want16);
        }
    });
}

// The angle is reduced by whole turns counted in 32 bits: 2^31 - 1 turns
// still reduce to the exact identity, 2^31 turns do not reduce at all.
TEST(WarpContracts, TheTurnCountHolds32Bits) {
    qxtest::forEachLevel([&](int level) {
        auto rotate = qxtest::impl(tables::zebiGetRotateTransform, level);
        double m[2][3];
        ASSERT_EQ(0, rotate(2147483647.0 * 360.0, 0, 0, m));
        EXPECT_EQ(m[0][0], 1.0);
        EXPECT_EQ(m[0][1], 0.0);
        ASSERT_EQ(0, rotate(2147483647.0 * 360.0 + 90.0, 0, 0, m));
        EXPECT_EQ(m[0][0], 0.0);
        EXPECT_EQ(m[0][1], 1.0);
        ASSERT_EQ(0, rotate(2147483648.0 * 360.0, 0, 0, m));
        EXPECT_NEAR(m[0][1], -1.0519635902975986e-06, 1e-18);
        EXPECT_EQ(m[1][0], -m[0][1]);
        EXPECT_NEAR(m[0][0], 0.99999999999944666, 1e-16);
    });
}

// zebiGetAffineBound takes no exception for infinite or NaN coefficients: the
// result is 0 and the box holds what the corners map to, as the pairwise
// extremes pick it; near the largest double level 4's fused sums give an
// infinity where the other levels add two infinities to NaN.
TEST(WarpContracts, AffineBoundsOfNonFiniteAndHugeCoefficients) {
    const double inf = INFINITY, nan = NAN;
    struct Case { Matrix m; RegionRect roi; double box[4]; double box4[4]; };
    const Case cases[] = {
        {{{{nan, 0, 0}, {0, 1, 0}}}, {0, 0, 10, 5}, {nan, 0, nan, 4}, {nan, 0, nan, 4}},
        {{{{1, 0, nan}, {0, 1, 0}}}, {0, 0, 10, 5}, {nan, 0, nan, 4}, {nan, 0, nan, 4}},
        {{{{1, 0, 0}, {0, 1, -inf}}}, {0, 0, 10, 5}, {0, -inf, 9, -inf}, {0, -inf, 9, -inf}},
        {{{{1, inf, 0}, {0, 1, 0}}}, {0, 0, 10, 5}, {inf, 0, inf, 4}, {inf, 0, inf, 4}},
        {{{{inf, 0, 0}, {0, 1, 0}}}, {0, 0, 10, 5}, {nan, 0, nan, 4}, {nan, 0, nan, 4}},
        {{{{1e308, -1e308, 0}, {0, 1, 0}}}, {2, 2, 3, 3}, {nan, 2, nan, 4}, {-inf, 2, -inf, 4}},
    };
    qxtest::forEachLevel([&](int level) {
        for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
            const Case& c = cases[i];
            double b[2][2] = {{7, 7}, {7, 7}};
            EXPECT_EQ(0, qxtest::impl(tables::zebiGetAffineBound, level)(c.roi, b, c.m.c)) << "case " << i;
            const double* want = level == 4 ? c.box4 : c.box;
            const double got[4] = {b[0][0], b[0][1], b[1][0], b[1][1]};
            for (int k = 0; k < 4; ++k) {
                if (isnan(want[k]))
                    EXPECT_TRUE(isnan(got[k])) << "case " << i << " bound " << k << ": " << got[k];
                else
                    EXPECT_EQ(got[k], want[k]) << "case " << i << " bound " << k;
            }
        }
    });
}

// ---- plans at odd addresses ---------------------------------------------------------------------

// Warp plans begin at the caller's pointer itself, at any address: a plan
// at every offset past an 8-byte boundary gives the pixels of an aligned one
// (under the sanitizer, a field read as aligned memory would stop the test).
TEST(WarpContracts, PlansAtAnyAddressWarpAlike) {
    const Matrix turn = {{{0.8, 0.6, -3}, {-0.6, 0.8, 9}}};
    const Matrix shift = {{{1, 0, 4}, {0, 1, -2}}};  // a translation plan, with its record
    const RegionSize src = {23, 17}, dst = {29, 21};
    const double value[1] = {77};
    qxtest::forEachLevel([&](int level) {
        Gray s = numbered(src.width, src.height);
        for (const int border : {borderKindTransparent, borderKindConstant}) {
            for (const Matrix* m : {&turn, &shift}) {
                PlanBytes aligned(0);
                ASSERT_EQ(0, buildWarp(level, aligned, src, dst, *m, 1, 1, border, value));
                Gray want(dst.width, dst.height, 3);
                ASSERT_EQ(0, warp8(level, s, want, PixelOffset{0, 0}, dst, aligned.get()));
                for (const int offset : {1, 2, 3, 4, 5, 6, 7, 12}) {
                    PlanBytes p(offset);
                    ASSERT_EQ(0, buildWarp(level, p, src, dst, *m, 1, 1, border, value));
                    Gray got(dst.width, dst.height, 3);
                    ASSERT_EQ(0, warp8(level, s, got, PixelOffset{0, 0}, dst, p.get()));
                    EXPECT_EQ(want.px, got.px) << "level " << level << " border " << border << " offset " << offset
                        << (m == &shift ? " translation" : "");
                    int32_t bytes = 0;
                    EXPECT_EQ(0, qxtest::impl(tables::zebiWarpGetBufferSize, level)(p.get(), dst, &bytes));
                    EXPECT_EQ(128, bytes);
                }
            }
        }
    });
}

// Lookup-table plans begin at the caller's pointer and align their tables
// inside the reported size: built and used at odd addresses they map like
// plans at aligned ones.
TEST(LutContracts, PlansAtOddAddressesMapAlike) {
    const int32_t levels[4] = {0, 100, 200, 256}, values[4] = {50, 90, 30, 255};
    const int32_t* pl[3] = {levels, levels, levels};
    const int32_t* pv[3] = {values, values, values};
    const int32_t counts[3] = {4, 4, 4};
    const int32_t levels16[3] = {0, 30000, 65536}, values16[3] = {1000, 60000, 7};
    const int32_t* ql[3] = {levels16, levels16, levels16};
    const int32_t* qv[3] = {values16, values16, values16};
    const int32_t counts16[3] = {3, 3, 3};
    qxtest::forEachLevel([&](int level) {
        for (const LutMode mode : {lutModeStep, lutModeLinear, lutModeCubic}) {
            int32_t size8 = 0, size16 = 0;
            ASSERT_EQ(0, qxtest::impl(tables::zebiLUT_GetSize, level)(mode, sampleU8, layoutC3, RegionSize{1, 1},
                                                                       counts, &size8));
            ASSERT_EQ(0, qxtest::impl(tables::zebiLUT_GetSize, level)(mode, sampleU16, layoutC1, RegionSize{1, 1},
                                                                       counts16, &size16));
            std::vector<uint8_t> want8, got8;
            std::vector<uint16_t> want16, got16;
            for (const int offset : {0, 1, 3, 7}) {
                SCOPED_TRACE("level " + std::to_string(level) + " mode " + std::to_string(mode) + " offset " +
                             std::to_string(offset));
                std::vector<uint8_t> m8(static_cast<size_t>(size8) + 72), m16(static_cast<size_t>(size16) + 72);
                auto at = [offset](std::vector<uint8_t>& v) {
                    const uintptr_t base = (reinterpret_cast<uintptr_t>(v.data()) + 63) & ~uintptr_t(63);
                    return reinterpret_cast<LutPlan*>(base + static_cast<uintptr_t>(offset));
                };
                LutPlan* p8 = at(m8);
                LutPlan* p16 = at(m16);
                ASSERT_EQ(0, qxtest::impl(tables::zebiLUT_Init_8u, level)(mode, layoutC3, RegionSize{1, 1}, pv, pl,
                                                                           counts, p8));
                ASSERT_EQ(0, qxtest::impl(tables::zebiLUT_Init_16u, level)(mode, layoutC1, RegionSize{1, 1}, qv, ql,
                                                                            counts16, p16));
                // 8u C3: every byte value in each channel, 256 pixels.
                std::vector<uint8_t> img(3 * 256);
                for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i * 7 + i / 3);
                ASSERT_EQ(0, qxtest::impl(tables::zebiLUT_8u_C3IR, level)(img.data(), 3 * 64, RegionSize{64, 4}, p8));
                // 16u C1 over 4096 and more pixels (the table path) and over a few (the search).
                std::vector<uint16_t> wide(8192);
                for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<uint16_t>(i * 8 + 3);
                ASSERT_EQ(0, qxtest::impl(tables::zebiLUT_16u_C1IR, level)(wide.data(), 2 * 1024,
                                                                            RegionSize{1024, 8}, p16));
                ASSERT_EQ(0, qxtest::impl(tables::zebiLUT_16u_C1IR, level)(wide.data() + 40, 20,
                                                                            RegionSize{10, 3}, p16));
                if (offset == 0) {
                    want8 = img;
                    want16 = wide;
                } else {
                    EXPECT_EQ(want8, img);
                    EXPECT_EQ(want16, wide);
                }
            }
        }
    });
}

// ---- halves of the linear resize ----------------------------------------------------------------

// 2 -> 4 columns: destination column 1 sits at source x = 0.25, a quarter
// of the way from 10 to 12: exactly 10.5. The fixed-point plan of
// zebiResizeLinearInit_8u rounds it up (11); the float plan of
// zebiResizeLinearInit_16u converts it in the caller's mode, ties to even
// (10), for 8-bit and 16-bit samples alike. Column 2 (11.5) is 12 either way.
TEST(ResizeContracts, LinearHalvesFixedPointUpFloatToEven) {
    const RegionSize src = {2, 2}, dst = {4, 4};
    qxtest::forEachLevel([&](int level) {
        for (const bool fixed : {true, false}) {
            SCOPED_TRACE(std::string("level ") + std::to_string(level) + (fixed ? " fixed" : " float"));
            int32_t planSize = 0, initSize = 0, bufferSize = 0;
            ASSERT_EQ(0, qxtest::impl(tables::zebiResizeGetSize_8u, level)(src, dst, resampleLinear, 0, &planSize,
                                                                            &initSize));
            std::vector<uint8_t> plan(static_cast<size_t>(planSize));
            const auto init = fixed ? tables::zebiResizeLinearInit_8u : tables::zebiResizeLinearInit_16u;
            ASSERT_EQ(0, qxtest::impl(init, level)(src, dst, plan.data()));
            ASSERT_EQ(0, qxtest::impl(tables::zebiResizeGetBufferSize_8u, level)(plan.data(), dst, 1, &bufferSize));
            std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
            const uint8_t s8[2][2] = {{10, 12}, {10, 12}};
            uint8_t d8[4][4];
            ASSERT_EQ(0, qxtest::impl(tables::zebiResizeLinear_8u_C1R, level)(
                             &s8[0][0], 2, &d8[0][0], 4, PixelOffset{0, 0}, dst, borderKindReplicate, nullptr,
                             plan.data(), buffer.data()));
            for (int y = 0; y < 4; ++y) {
                EXPECT_EQ(10, d8[y][0]);
                EXPECT_EQ(fixed ? 11 : 10, d8[y][1]) << y;
                EXPECT_EQ(12, d8[y][2]);
                EXPECT_EQ(12, d8[y][3]);
            }
            if (fixed) continue;
            const uint16_t s16[2][2] = {{10, 12}, {10, 12}};
            uint16_t d16[4][4];
            ASSERT_EQ(0, qxtest::impl(tables::zebiResizeGetBufferSize_16u, level)(plan.data(), dst, 1, &bufferSize));
            std::vector<uint8_t> buffer16(static_cast<size_t>(bufferSize));
            ASSERT_EQ(0, qxtest::impl(tables::zebiResizeLinear_16u_C1R, level)(
                             &s16[0][0], 4, &d16[0][0], 8, PixelOffset{0, 0}, dst, borderKindReplicate, nullptr,
                             plan.data(), buffer16.data()));
            for (int y = 0; y < 4; ++y) {
                EXPECT_EQ(10, d16[y][1]) << y;
                EXPECT_EQ(12, d16[y][2]) << y;
            }
        }
    });
}

}  // namespace
