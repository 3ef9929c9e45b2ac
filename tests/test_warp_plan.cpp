// Rotation matrices and shifts, bounding boxes, warp plan sizes, the nearest
// warp plan and the work-buffer size, through every level's implementation.
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core.h"
#include "qxtest.h"
#include "warp/warp_axis.h"
#include "warp/warp_geometry.h"
#include "warp/warp_plan.h"

namespace {

namespace tables = qx::tables;
using qx::WarpPlan;
using qx::WarpTranslationRecord;

// Reads the eight bytes of the double as an integer. memcpy is the defined way to do this in C++.
// Comparing these patterns tells -0.0 from 0.0 and lets a NaN equal itself, neither of which
// EXPECT_EQ on doubles can do.
uint64_t bitsOf(double d) {
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
}

const qx::WarpGeometryCores& cores(int level) {
    // The order fixes what a level number means in this file: 0 is SSE2, 3 is AVX, 4 is AVX2.
    // Tests branch on level == 4 to expect fused arithmetic, so a reordering would make them
    // expect the wrong rounding. The index is not checked, so level must be 0 to 4.
    static const qx::WarpGeometryCores* all[5] = {&qx::sse2::warpGeometryCores, &qx::ssse3::warpGeometryCores,
                                                  &qx::sse42::warpGeometryCores, &qx::avx::warpGeometryCores,
                                                  &qx::avx2::warpGeometryCores};
    return *all[level];
}

// Row r sends (x, y) to c[r][0] * x + c[r][1] * y + c[r][2]. The struct makes the array copyable,
// so that matrices can be returned and kept in vectors. The member c is passed where a function
// takes double[2][3], and &c[0][0] where one takes six doubles in a row.
struct Matrix {
    double c[2][3];
};
Matrix mat(double c00, double c01, double c02, double c10, double c11, double c12) {
    return Matrix{{{c00, c01, c02}, {c10, c11, c12}}};
}
const Matrix identity = mat(1, 0, 0, 0, 1, 0);

// A matrix whose coefficients are, one in three, picked from `odd`, the
// others plain().
template <size_t n, class Plain>
Matrix mixedMatrix(qxtest::Random& rnd, const double (&odd)[n], Plain plain) {
    Matrix m;
    // One draw chooses the source, and an odd coefficient takes a second draw to pick its entry.
    // The callers' plain() may draw from the same generator too. A matrix therefore depends on
    // every draw before it, and an extra draw anywhere earlier changes the matrices that follow
    // under the same seed.
    for (auto& row : m.c)
        for (double& v : row) v = rnd.next() % 3 == 0 ? odd[rnd.next() % n] : plain();
    return m;
}

// ---- rotation ------------------------------------------------------------------------------------

void expectMatrix(const double (&got)[2][3], const Matrix& want) {
    // Compares bit patterns, so a result of -0.0 where the expected matrix holds 0 is a failure,
    // although the two compare equal as doubles.
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(bitsOf(got[r][k]), bitsOf(want.c[r][k])) << "c" << r << k;
}

// Multiples of 90 degrees must give exact zeros and ones. The formula for general angles could not
// do that, because the double nearest pi / 2 has a cosine of about 6e-17. Reduction is checked
// with whole turns added or removed: 450 - 360 and -630 + 720 are both 90 and expect the same
// matrix.
TEST(WarpRotate, ExactQuarterTurnsAndReduction) {
    const struct { double angle; Matrix want; } cases[] = {
        {90, mat(0, 1, 5, -1, 0, 7)},     {180, mat(-1, 0, 5, 0, -1, 7)},  {270, mat(0, -1, 5, 1, 0, 7)},
        {-90, mat(0, -1, 5, 1, 0, 7)},    {450, mat(0, 1, 5, -1, 0, 7)},   {-630, mat(0, 1, 5, -1, 0, 7)},
        {360, mat(1, 0, 5, 0, 1, 7)},     {-360, mat(1, 0, 5, 0, 1, 7)},   {-0.0, mat(1, 0, 5, 0, 1, 7)},
        {0, mat(1, 0, 5, 0, 1, 7)},       {720 + 180, mat(-1, 0, 5, 0, -1, 7)},
    };
    qxtest::forEachLevel([&](int level) {
        for (const auto& c : cases) {
            double m[2][3];
            // A failed ASSERT returns from the lambda it stands in, not from the whole test body.
            // Here it also keeps an unwritten matrix from being compared.
            ASSERT_EQ(qxtest::impl(tables::zebiGetRotateTransform, level)(c.angle, 5, 7, m), 0);
            // expectMatrix is a function, so its failures name a line inside it. The trace adds
            // the angle that was being tested.
            SCOPED_TRACE(c.angle);
            expectMatrix(m, c.want);
        }
    });
}

TEST(WarpRotate, GeneralAnglesUseTheLibraryCosineAndSine) {
    qxtest::forEachLevel([&](int level) {
        double m[2][3];
        ASSERT_EQ(qxtest::impl(tables::zebiGetRotateTransform, level)(30.0, 1.5, -2.5, m), 0);
        // The division has to come before the multiplication by pi. The next two checks demand
        // exact equality, and 30.0 * pi / 180.0 can round to a neighbouring double with another
        // cosine or sine.
        const double theta = (30.0 / 180.0) * 3.141592653589793;
        // The expected value comes from the level's own cosine and not from the C library, since
        // the two may differ in the last bit. The absolute value is checked separately below, with
        // a tolerance.
        EXPECT_EQ(m[0][0], cores(level).cos64(theta));
        EXPECT_EQ(m[0][1], cores(level).sin64(theta));
        EXPECT_EQ(bitsOf(m[1][0]), bitsOf(-m[0][1]));
        EXPECT_EQ(m[1][1], m[0][0]);
        // Doubles between 0.5 and 1 are about 1.1e-16 apart, so the tolerance of 2e-16 accepts the
        // nearest double and one step to either side, but not two.
        EXPECT_NEAR(m[0][0], 0.8660254037844387, 2e-16);
        EXPECT_NEAR(m[0][1], 0.5, 2e-16);
        EXPECT_EQ(m[0][2], 1.5);
        EXPECT_EQ(m[1][2], -2.5);
        // Just below zero reduces to 360, which is not an exact case.
        ASSERT_EQ(qxtest::impl(tables::zebiGetRotateTransform, level)(-1e-20, 0, 0, m), 0);
        // 360 - 1e-20 rounds to 360.0, so theta becomes the double nearest to 2 pi. Its sine is
        // about -2.45e-16 and not zero. Treating the reduced 360 like an angle of 0 would give
        // exactly 0 and fail the tolerance of 1e-30.
        EXPECT_NEAR(m[0][1], -2.4492935982947064e-16, 1e-30);
        EXPECT_EQ(m[0][0], 1.0);
        // An angle of 360 degrees less one unit: the matrix of the nearest double to 2 pi as well.
        ASSERT_EQ(qxtest::impl(tables::zebiGetRotateTransform, level)(nextafter(360.0, 0.0), 0, 0, m), 0);
        EXPECT_EQ(m[0][1], cores(level).sin64((nextafter(360.0, 0.0) / 180.0) * 3.141592653589793));
    });
}

TEST(WarpRotate, TransformChecks) {
    qxtest::forEachLevel([&](int level) {
        auto fn = qxtest::impl(tables::zebiGetRotateTransform, level);
        double m[2][3];
        // A known fill shows whether a refused call wrote anything. The loop at the end of the
        // lambda looks for the same byte pattern in the six doubles.
        memset(m, 0x5A, sizeof m);
        // The angle is judged before the pointer: a NaN angle with a null matrix reports the
        // angle, and the null pointer is reported once the angle is finite. Swapping the two
        // checks would change the first and third results.
        EXPECT_EQ(fn(NAN, 0, 0, nullptr), resultOutOfRange);
        EXPECT_EQ(fn(INFINITY, 0, 0, m), resultOutOfRange);
        EXPECT_EQ(fn(-INFINITY, 0, 0, nullptr), resultOutOfRange);
        EXPECT_EQ(fn(10, 0, 0, nullptr), resultNullPointer);
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(bitsOf(m[r][k]), 0x5A5A5A5A5A5A5A5AULL);
    });
}

TEST(WarpRotateShift, CentreStaysInPlace) {
    // The shift is xs = xc - xc * cos - yc * sin and ys = yc - yc * cos + xc * sin. For the centre
    // (10, 20) at 90 degrees, cos is 0 and sin is 1, which gives xs = 10 - 20 = -10 and ys = 20 +
    // 10 = 30. The row for -270 expects the same as the row for 90.
    const struct { double angle, xs, ys; } exact[] = {{90, -10, 30}, {180, 20, 40}, {270, 30, 10}, {0, 0, 0}, {-270, -10, 30}};
    qxtest::forEachLevel([&](int level) {
        auto shift = qxtest::impl(tables::zebiGetRotateShift, level);
        auto rot = qxtest::impl(tables::zebiGetRotateTransform, level);
        for (const auto& e : exact) {
            // Starting at 1 makes the row for 0 degrees meaningful: its expected shift of 0 can
            // then only come from a write by the call.
            double xs = 1, ys = 1;
            ASSERT_EQ(shift(10, 20, e.angle, &xs, &ys), 0);
            EXPECT_EQ(xs, e.xs) << e.angle;
            EXPECT_EQ(ys, e.ys) << e.angle;
        }
        double xs, ys;
        ASSERT_EQ(shift(7, 7, 90, &xs, &ys), 0);
        // The sign of zero is part of the expected result. The general formula would give (7 - 7 *
        // 0) - 7 * 1 = +0.0, while the exact quarter turn is expected to give -0.0, so the bits
        // are compared and not the values.
        EXPECT_EQ(bitsOf(xs), bitsOf(-0.0));
        // General angles: the shift formulas of the level, and the centre maps to itself.
        const double angles[] = {30, 17.25, -123.5, 359.9};
        for (double a : angles) {
            ASSERT_EQ(shift(959.5, 539.5, a, &xs, &ys), 0);
            double m[2][3];
            ASSERT_EQ(rot(a, xs, ys, m), 0);
            const double ca = m[0][0], sa = m[0][1], xc = 959.5, yc = 539.5;
            // Level 4 rounds once per fused step, the other levels round each product and each
            // difference. The nesting and the order of the terms matter because the comparison is
            // exact. The other branch must also be compiled without contraction into fused
            // operations, or its last bit may differ.
            if (level == 4) {
                EXPECT_EQ(xs, fma(-yc, sa, fma(-xc, ca, xc)));
                EXPECT_EQ(ys, fma(xc, sa, fma(-yc, ca, yc)));
            } else {
                EXPECT_EQ(xs, (xc - xc * ca) - yc * sa);
                EXPECT_EQ(ys, (yc - yc * ca) + xc * sa);
            }
            // Applies the matrix built from the shift to the centre itself. The terms are near
            // 1000, where rounding errors are around 1e-13, so 1e-9 leaves ample room and still
            // catches a wrong sign or a swapped term.
            EXPECT_NEAR(m[0][0] * xc + m[0][1] * yc + m[0][2], xc, 1e-9);
            EXPECT_NEAR(m[1][0] * xc + m[1][1] * yc + m[1][2], yc, 1e-9);
        }
    });
}

TEST(WarpRotateShift, ChecksAndNonFiniteAngles) {
    qxtest::forEachLevel([&](int level) {
        auto shift = qxtest::impl(tables::zebiGetRotateShift, level);
        // The values 3 and 4 stand in the outputs while one pointer at a time is null. Their
        // survival shows that the valid output is not written when the other one is refused.
        double xs = 3, ys = 4;
        EXPECT_EQ(shift(1, 2, 30, nullptr, &ys), resultNullPointer);
        EXPECT_EQ(shift(1, 2, 30, &xs, nullptr), resultNullPointer);
        EXPECT_EQ(xs, 3);
        EXPECT_EQ(ys, 4);
        // Unlike the matrix function, which refuses such angles, the shift function returns 0 here
        // and hands NaN to both outputs. A caller cannot rely on the result code to notice a
        // non-finite angle.
        EXPECT_EQ(shift(1, 2, NAN, &xs, &ys), 0);
        EXPECT_TRUE(isnan(xs) && isnan(ys));
        // Clears the NaN left by the previous call, so that the next check proves a fresh write.
        xs = ys = 0;
        EXPECT_EQ(shift(1, 2, INFINITY, &xs, &ys), 0);
        EXPECT_TRUE(isnan(xs) && isnan(ys));
    });
}

// ---- bounding box ------------------------------------------------------------------------------

TEST(WarpAffineBound, BoxesOfMappedRegions) {
    // The box is stored as least x, least y, greatest x, greatest y. The mapped corners are pixel
    // centres, so a width of 10 from 0 ends at 9. For the region {2, 3, 4, 5} with x scaled by 2
    // and shifted by 1, columns 2 to 5 become 5 to 11, and rows 3 to 7 under 3 y - 1 become 8 to
    // 20.
    const struct {
        RegionRect roi;
        Matrix m;
        ResultCode result;
        double box[4];
    } cases[] = {
        {{0, 0, 10, 5}, identity, 0, {0, 0, 9, 4}},
        {{0, 0, 10, 5}, mat(-1, 0, 0, 0, 1, 0), 0, {-9, 0, 0, 4}},
        {{0, 0, 4, 3}, mat(0, 1, 0, -1, 0, 0), 0, {0, -3, 2, 0}},
        {{2, 3, 4, 5}, mat(2, 0, 1, 0, 3, -1), 0, {5, 8, 11, 20}},
        {{0, 0, 1, 5}, identity, -56, {0, 0, 0, 4}},
        {{0, 0, 6, 1}, mat(2, 0, 0, 0, 2, 0), -56, {0, 0, 10, 0}},
        {{0, 0, 4, 4}, mat(1, 1, 0, 1, 1, 0), -56, {0, 0, 6, 6}},
        // Corners beyond the int32 range are formed in 64 bits.
        {{0x7FFFFFF0, 0x7FFFFFF0, 100, 64}, identity, 0, {2147483632.0, 2147483632.0, 2147483731.0, 2147483695.0}},
    };
    qxtest::forEachLevel([&](int level) {
        auto fn = qxtest::impl(tables::zebiGetAffineBound, level);
        for (const auto& c : cases) {
            // The fill of -1 shows that the box is written even when the result is -56. A
            // degenerate region still has a meaningful box: the row with all four coefficients 1
            // on 4 x 4 pixels expects 0 to 6 both ways.
            double b[2][2] = {{-1, -1}, {-1, -1}};
            EXPECT_EQ(fn(c.roi, b, c.m.c), c.result);
            EXPECT_EQ(b[0][0], c.box[0]);
            EXPECT_EQ(b[0][1], c.box[1]);
            EXPECT_EQ(b[1][0], c.box[2]);
            EXPECT_EQ(b[1][1], c.box[3]);
        }
        // A 30-degree rotation: the box of the four mapped corners.
        double m[2][3];
        qxtest::impl(tables::zebiGetRotateTransform, level)(30, 0, 0, m);
        double b[2][2];
        ASSERT_EQ(fn(RegionRect{0, 0, 1920, 1080}, b, m), 0);
        // The matrix is {c, s; -s, c}, so x grows with both coordinates and y falls with x. The
        // least x is at the origin, the greatest at (1919, 1079). The least y is at the top right
        // corner, -1919 s, and the greatest at the bottom left, 1079 c.
        const double c = m[0][0], s = m[0][1];
        EXPECT_NEAR(b[0][0], 0.0, 1e-9);
        EXPECT_NEAR(b[1][0], 1919 * c + 1079 * s, 1e-9);
        EXPECT_NEAR(b[0][1], -1919 * s, 1e-9);
        EXPECT_NEAR(b[1][1], 1079 * c, 1e-9);
    });
}

TEST(WarpAffineBound, ChecksLeaveTheBoxAlone) {
    qxtest::forEachLevel([&](int level) {
        auto fn = qxtest::impl(tables::zebiGetAffineBound, level);
        double b[2][2] = {{7, 7}, {7, 7}};
        // The two null checks come first, then the region. Origins below zero and sizes of zero or
        // less are refused with the same code, and the box must keep its 7s through every call.
        EXPECT_EQ(fn(RegionRect{0, 0, 4, 4}, nullptr, nullptr), resultNullPointer);
        EXPECT_EQ(fn(RegionRect{0, 0, 4, 4}, b, nullptr), resultNullPointer);
        EXPECT_EQ(fn(RegionRect{-1, 0, 4, 4}, b, identity.c), resultBadSize);
        EXPECT_EQ(fn(RegionRect{0, -1, 4, 4}, b, identity.c), resultBadSize);
        EXPECT_EQ(fn(RegionRect{0, 0, 0, 4}, b, identity.c), resultBadSize);
        EXPECT_EQ(fn(RegionRect{0, 0, 4, -3}, b, identity.c), resultBadSize);
        EXPECT_EQ(b[0][0], 7);
        EXPECT_EQ(b[1][1], 7);
    });
}

// The corner turns of a quadrangle as the level evaluates them without any
// rescaling: both products rounded and subtracted at levels 0 to 3, the first
// product fused into the subtraction at level 4.
void plainTurns(int level, const qx::CornerQuad& q, double* t) {
    const qx::RealPoint* p = q.p;
    for (int i = 0; i < 4; ++i) {
        // Corner i is b, with a before it and c after it, and the indices wrap round. The turn is
        // the cross product of the edge coming in and the edge going out. For the square (0,0),
        // (1,0), (1,1), (0,1) the turn at corner 1 is 1 * 1 - 0 * 0 = 1. Mirroring the square in x
        // makes it -1.
        const qx::RealPoint &a = p[(i + 3) % 4], &b = p[i], &c = p[(i + 1) % 4];
        const double ix = b.x - a.x, iy = b.y - a.y, ox = c.x - b.x, oy = c.y - b.y;
        t[i] = level == 4 ? fma(ix, oy, -(iy * ox)) : ix * oy - iy * ox;
    }
}
bool allFinite(const double* t, int n) {
    // Subtracting a value from itself gives 0 for finite numbers and NaN for infinities and NaN,
    // so one comparison rejects both. This needs strict floating-point rules: a compiler allowed
    // to fold t - t to 0 would make the test always pass.
    for (int i = 0; i < n; ++i)
        if (!(t[i] - t[i] == 0.0)) return false;
    return true;
}
// The corners zebiGetAffineBound maps for roi.
qx::CornerQuad boundCorners(int level, const Matrix& m, RegionRect roi) {
    qx::CornerQuad q;
    // Uses the level's own corner map, so that the corners carry the same rounding as those inside
    // the tested function. The far corner is the last pixel, x + width - 1, formed here in the
    // region's own integer type. Regions passed here must therefore stay inside its range.
    cores(level).affineMapRealCorners(&m.c[0][0], roi.x, roi.y, roi.x + roi.width - 1, roi.y + roi.height - 1, &q);
    return q;
}
bool plainTurnsOverflow(int level, const qx::CornerQuad& q) {
    // The answer is also true when a corner itself is infinite or NaN, because the turns formed
    // from it are then not finite. Callers that need to tell the two situations apart test the
    // corners separately.
    double t[4];
    plainTurns(level, q, t);
    return !allFinite(t, 4);
}
int32_t statusOf(const double* t) {
    // Zero is looked for before the signs are compared, so a shape with one zero turn and mixed
    // signs counts as degenerate. A NaN is neither zero nor greater than zero and thus acts like a
    // negative turn: four NaN turns give 0, the status of a mirrored convex shape.
    if (t[0] == 0.0 || t[1] == 0.0 || t[2] == 0.0 || t[3] == 0.0) return qx::quadDegenerate;
    const bool pos = t[3] > 0.0;
    if ((t[0] > 0.0) == pos && (t[1] > 0.0) == pos && (t[2] > 0.0) == pos) return pos ? 1 : 0;
    return qx::quadNotConvex;
}

// Matrices whose corner-turn products overflow: each turn takes the sign it
// has without the range limit, at every level.
// - Exactly singular ones are -56 at every scale (levels 0 to 3 called them
//   convex when inf - inf gave NaN): rank-one matrices of small integers
//   times 2^e, e up to 1020 (entries near 1e308), whose corners are all
//   exact and finite, have turns of exactly zero (-5).
// - Regular ones take the sign of their determinant, in the status and in
//   the orientation flag the plans take from the turn at P3: turned and
//   scaled by 2^e (e from 470 to 1015), mirrored or not.
// The box is the box of the corners in every case.
TEST(WarpAffineBound, OverflowingTurnsTakeTheirExactSigns) {
    constexpr int32_t anyFold = 99;  // -4 or -5: the entries are not exact
    struct Case { Matrix m; RegionRect roi; int32_t status; };
    // The status follows the sign of the determinant, even where its products overflow. {2, 1; 1,
    // 2} times 1e300 has 4 - 1 = 3, positive, so 1. Swapping its columns gives 1 - 4 = -3, so 0.
    // For the 1e200 rotation the two products add up, giving 1 although each of them is 1e400.
    std::vector<Case> cases = {
        {mat(1e300, 2e300, 0, 2e300, 4e300, 0), {0, 0, 3, 3}, anyFold},
        {mat(5e307, -5e307, 0, -5e307, 5e307, 0), {0, 0, 3, 3}, anyFold},
        {mat(2e300, 1e300, 0, 1e300, 2e300, 0), {0, 0, 3, 3}, 1},
        {mat(1e300, 2e300, 0, 2e300, 1e300, 0), {0, 0, 3, 3}, 0},
        {mat(1e200, 1e200, 0, -1e200, 1e200, 0), {0, 0, 6, 5}, 1},
    };
    const int ms[][2] = {{1, 2}, {3, -1}, {-2, 5}, {1, 0}, {0, 3}};
    const int ks[] = {1, -1, 2, 3, -4};
    // The sweep starts below the range limit and crosses it. At e = 480 a product of two
    // coefficients is near 2^960 and still finite, and from e = 512 on it reaches 2^1024, one past
    // what a double can hold.
    for (int e = 480; e <= 1020; e += 12)
        for (const auto& mn : ms)
            for (int k : ks) {
                // ldexp scales without rounding, so the entries are exact. The second row below is
                // k times the first, the offset included, so each corner has the form (X, k X) and
                // all four lie on one line. The offset 3 * 2^(e - 2) is the 3/4 unit counted in
                // the range test.
                const double a = ldexp(mn[0], e), b = ldexp(mn[1], e), t = ldexp(3, e - 2);
                const RegionRect roi = {e % 3, 1, 2 + e % 3, 3};
                // Every corner finite: |m| x1 + |n| y1 + 3/4 units of 2^e, |k| times that.
                const int x1 = roi.x + roi.width - 1, y1 = roi.y + roi.height - 1;
                // At e = 1020 one unit is about 1.12e307, so sums up to 15 units stay below
                // 1.7e308. For {1, 0} with k = 1, x1 = 1 and y1 = 3 the sum is 1.75 and the case
                // is kept. For {-2, 5} with k = -4 it is (2 + 15 + 0.75) * 4 = 71 and the case is
                // skipped.
                if (ldexp((abs(mn[0]) * x1 + abs(mn[1]) * y1 + 0.75) * abs(k), e) > 1.7e308) continue;
                cases.push_back({mat(a, b, t, k * a, k * b, k * t), roi, qx::quadDegenerate});
            }
    qxtest::Random rnd(47003);
    for (int i = 0; i < 300; ++i) {
        // The factor is pi / 18000, so the integer drawn is an angle in hundredths of a degree.
        // The scale is a pure power of two and adds no rounding of its own.
        const double a = rnd.uniform(0, 35999) * 0.00017453292519943295, s = ldexp(1.0, rnd.uniform(470, 1015));
        const double mirror = i % 2 ? -1.0 : 1.0;
        const double ca = cos(a) * s, sa = sin(a) * s;
        // The mirror factor multiplies the first column, so the determinant is mirror * (ca * ca +
        // sa * sa) and takes its sign from mirror. Odd i gives -1 and expects status 0. The
        // largest corner is about 25 times the scale, below 2^1020, so the corners stay finite
        // while the turns overflow.
        cases.push_back({mat(mirror * ca, sa, rnd.uniform(-9, 9) * s, -mirror * sa, ca, rnd.uniform(-9, 9) * s),
                         {rnd.uniform(0, 3), rnd.uniform(0, 3), rnd.uniform(2, 6), rnd.uniform(2, 6)},
                         i % 2 ? 0 : 1});
    }
    qxtest::forEachLevel([&](int level) {
        auto fn = qxtest::impl(tables::zebiGetAffineBound, level);
        int overflowing = 0;
        for (const Case& c : cases) {
            // The index is recovered from the address of the element for the failure messages.
            // This works only because c is a reference into cases; a copy would make the
            // subtraction meaningless.
            const size_t i = static_cast<size_t>(&c - &cases[0]);
            const qx::CornerQuad q = boundCorners(level, c.m, c.roi);
            // Counts the cases whose unscaled turns are not finite. Without the lower bound
            // checked after the loop, a change to the case list could leave the test passing
            // without reaching the overflow it is about.
            overflowing += plainTurnsOverflow(level, q);
            const int32_t status = cores(level).quadConvexity(&q);
            if (c.status == anyFold) {
                EXPECT_TRUE(status == qx::quadDegenerate || status == qx::quadNotConvex) << "case " << i;
            } else {
                EXPECT_EQ(status, c.status) << "case " << i;
            }
            if (c.status == 0 || c.status == 1) {
                // The orientation is compared only for convex shapes, where the four turns agree
                // and the one at P3 speaks for all of them.
                EXPECT_EQ(cores(level).quadOrientation(&q), c.status) << "case " << i;
            }
            double b[2][2];
            EXPECT_EQ(fn(c.roi, b, c.m.c), c.status == 0 || c.status == 1 ? resultOk : resultDegenerateTransform)
                << "case " << i;
            // The expected box is taken from the same corners through the level's own function, in
            // the order least x, least y, greatest x, greatest y. It must match to the bit for
            // refused cases as well as accepted ones.
            double want[4];
            cores(level).quadMinMax(&q, want);
            EXPECT_EQ(bitsOf(b[0][0]), bitsOf(want[0])) << "case " << i;
            EXPECT_EQ(bitsOf(b[0][1]), bitsOf(want[1])) << "case " << i;
            EXPECT_EQ(bitsOf(b[1][0]), bitsOf(want[2])) << "case " << i;
            EXPECT_EQ(bitsOf(b[1][1]), bitsOf(want[3])) << "case " << i;
        }
        EXPECT_GT(overflowing, 400);
    });
}

// Singular matrices: the turns are those of the corners as they come out
// rounded.
// - Where the corners, their differences and the turn products are all
//   exact, every turn of a singular matrix is exactly zero: random rank-one
//   matrices and offsets of integers below 2^10 times one power of two from
//   2^-511 to 2^998, on regions whose last column and row are below 2^13,
//   give -56 at every level, and their box is the box of the exact corners.
// - Corners that round off their line can make convex turns: the examples
//   below give 0 at every level, one gives 0 at level 4 only, and a good
//   share of random exactly singular matrices (rank-one products of
//   26-bit numbers) give 0.
// - A width or height of 1 makes two pairs of corners coincide: -56 at every
//   level for any matrix whose corners are finite, corners near the largest
//   double included.
TEST(WarpAffineBound, SingularMatricesFoldWhereTheirCornersComeOutExact) {
    qxtest::Random rnd(47005);
    struct Exact { Matrix m; RegionRect roi; double box[4]; };
    std::vector<Exact> exact;
    const int fixedScales[] = {-511, -400, -60, 0, 1, 300, 508, 511, 512, 600, 900, 998};
    for (int i = 0; i < 600; ++i) {
        // The first 240 cases take each of the 12 fixed scales 20 times, so that the ends of the
        // range are certain to be tested. The rest draw a scale. At -511 the turns are whole
        // multiples of 2^-1022 and lose nothing, and at 998 corners below 2^24 units stay below
        // 2^1022.
        const int e = i < 12 * 20 ? fixedScales[i / 20] : rnd.uniform(-511, 998);
        const int p = rnd.uniform(-31, 31), q = rnd.uniform(-31, 31), r = rnd.uniform(-31, 31), t = rnd.uniform(-31, 31);
        // The rows are r and t times the same pair (p, q), so the determinant p r q t - q r p t is
        // zero. Products of numbers up to 31 are at most 961. A corner is then at most 2 * 961 *
        // 8191 + 1023 = 15744125, which fits in 24 bits, so the corners and their differences are
        // exact in a double.
        const int n[6] = {p * r, q * r, rnd.uniform(-1023, 1023), p * t, q * t, rnd.uniform(-1023, 1023)};
        const int x0 = rnd.uniform(0, 8190), y0 = rnd.uniform(0, 8190);
        // The upper limits keep the last column and row at 8191 or below. Capping the origins at
        // 8190 leaves room for a size of 2, the smallest that does not make corners coincide.
        const RegionRect roi = {x0, y0, rnd.uniform(2, 8192 - x0), rnd.uniform(2, 8192 - y0)};
        const int64_t xs[4] = {x0, x0 + roi.width - 1, x0 + roi.width - 1, x0};
        const int64_t ys[4] = {y0, y0, y0 + roi.height - 1, y0 + roi.height - 1};
        double box[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (int k = 0; k < 4; ++k) {
            // The corner is summed in 64-bit integers and scaled once at the end, so the expected
            // box contains no rounding and can be compared with EXPECT_EQ.
            const double X = ldexp(static_cast<double>(n[0] * xs[k] + n[1] * ys[k] + n[2]), e);
            const double Y = ldexp(static_cast<double>(n[3] * xs[k] + n[4] * ys[k] + n[5]), e);
            box[0] = fmin(box[0], X), box[1] = fmin(box[1], Y), box[2] = fmax(box[2], X), box[3] = fmax(box[3], Y);
        }
        exact.push_back({mat(ldexp(n[0], e), ldexp(n[1], e), ldexp(n[2], e), ldexp(n[3], e), ldexp(n[4], e),
                             ldexp(n[5], e)),
                         roi, {box[0], box[1], box[2], box[3]}});
    }
    // Bit n of zeroLevels says that level n is expected to return 0 for the example. 0x1F names
    // all five levels and 0x10 names level 4 alone, where the fused corner map rounds differently.
    struct Rounded { Matrix m; RegionRect roi; unsigned zeroLevels; };
    const Rounded rounded[] = {
        {mat(0.1, 0.2, 0, 0.3, 0.6, 0), {1, 1, 3, 3}, 0x1F},
        {mat(3.7, 7.4, 0, 1.1, 2.2, 0), {5, 7, 40, 30}, 0x1F},
        {mat(0.68637671571828918, -0.20941243965186085, 0, 2.0591301471548675, -0.62823731895558255, 0),
         {0, 0, 4, 6}, 0x1F},
        {mat(1.7e300, 3.4e300, 0, 1.1e300, 2.2e300, 0), {5, 7, 40, 30}, 0x10},
    };
    // Rank-one products of 26-bit numbers, so that c00 c11 = c01 c10 exactly.
    auto part = [&] { return ldexp(static_cast<double>(rnd.next() >> 7) + 1.0, rnd.uniform(-28, -22)); };
    std::vector<Matrix> singular;
    for (int i = 0; i < 2000; ++i) {
        // The operands of a multiplication are evaluated in unspecified order, as are function
        // arguments, so compilers may hand out the random draws differently and build other
        // matrices. The checks on these matrices are lower bounds on counts and do not name single
        // cases.
        const double a = part() * (rnd.next() % 2 ? 1 : -1), b = part(), p = part(), q = part() * (rnd.next() % 2 ? 1 : -1);
        singular.push_back(mat(a * p, a * q, rnd.uniform(-9, 9), b * p, b * q, rnd.uniform(-9, 9)));
    }
    const double odd[] = {1e154, -1e160, 1e200, -1e300, 1e308, -1.7976931348623157e308, 1e-300, 2.5e-310, 0.0, 3.0};
    std::vector<Matrix> thin;
    // The ordinary coefficients lie between -32768 and 32768 in steps of 1/65536. Together with
    // the odd ones they give corners of very different sizes within one shape.
    for (int i = 0; i < 400; ++i)
        thin.push_back(mixedMatrix(rnd, odd, [&] { return (static_cast<double>(rnd.next()) - 2147483648.0) / 65536.0; }));
    qxtest::forEachLevel([&](int level) {
        auto fn = qxtest::impl(tables::zebiGetAffineBound, level);
        for (const Exact& c : exact) {
            const size_t i = static_cast<size_t>(&c - &exact[0]);
            double b[2][2];
            ASSERT_EQ(fn(c.roi, b, c.m.c), resultDegenerateTransform) << "case " << i;
            EXPECT_EQ(b[0][0], c.box[0]) << "case " << i;
            EXPECT_EQ(b[0][1], c.box[1]) << "case " << i;
            EXPECT_EQ(b[1][0], c.box[2]) << "case " << i;
            EXPECT_EQ(b[1][1], c.box[3]) << "case " << i;
        }
        for (const Rounded& c : rounded) {
            double b[2][2];
            EXPECT_EQ(fn(c.roi, b, c.m.c), (c.zeroLevels >> level) & 1 ? resultOk : resultDegenerateTransform)
                << "example " << &c - rounded;
        }
        int zeros = 0;
        for (size_t i = 0; i < singular.size(); ++i) {
            double b[2][2];
            // The moduli vary the region with the index: origins up to (6, 4), widths 2 to 41 and
            // heights 2 to 32. No side is 1, since that would fold the shape whatever the matrix
            // rounds to.
            const ResultCode r = fn(RegionRect{static_cast<int32_t>(i % 7), static_cast<int32_t>(i % 5),
                                               2 + static_cast<int32_t>(i % 40), 2 + static_cast<int32_t>(i % 31)},
                                    b, singular[i].c);
            ASSERT_TRUE(r == resultOk || r == resultDegenerateTransform);
            zeros += r == resultOk;
        }
        EXPECT_GT(zeros, 400);
        int huge = 0;
        for (size_t i = 0; i < thin.size(); ++i) {
            // Odd indices get a width of 1 and even ones a height of 1. With a width of 1, P0
            // equals P1 and P2 equals P3, so two opposite edges have no length. Every corner
            // touches one of them, and every turn has a zero factor in both products.
            const RegionRect roi = i % 2 ? RegionRect{static_cast<int32_t>(i % 9), 3, 1, 2 + static_cast<int32_t>(i % 50)}
                                         : RegionRect{2, static_cast<int32_t>(i % 11), 2 + static_cast<int32_t>(i % 60), 1};
            const qx::CornerQuad q = boundCorners(level, thin[i], roi);
            const double xy[8] = {q.p[0].x, q.p[0].y, q.p[1].x, q.p[1].y, q.p[2].x, q.p[2].y, q.p[3].x, q.p[3].y};
            // An infinite corner would make the difference of two equal corners NaN instead of
            // zero, so the argument for -56 does not hold and the case is left out. The count of
            // corners above 1e250 shows that enough large ones remain.
            if (!allFinite(xy, 8)) continue;
            bool big = false;
            for (double v : xy) big = big || fabs(v) > 1e250;
            huge += big;
            double b[2][2], want[4];
            EXPECT_EQ(fn(roi, b, thin[i].c), resultDegenerateTransform) << "matrix " << i;
            cores(level).quadMinMax(&q, want);
            EXPECT_EQ(bitsOf(b[0][0]), bitsOf(want[0])) << "matrix " << i;
            EXPECT_EQ(bitsOf(b[1][1]), bitsOf(want[3])) << "matrix " << i;
        }
        EXPECT_GT(huge, 20);
    });
}

// Wherever no turn overflows, the status is the one of the plain turns, bit
// for bit the test as it always was: random matrices mixing ordinary
// coefficients with huge, tiny and nearly dependent ones, and exact ties.
// Corners that are themselves infinite or NaN keep the plain status too.
TEST(WarpAffineBound, TurnsThatDoNotOverflowAreTestedAsBefore) {
    const double odd[] = {1e154, -1e154, 1e160, 1e200, -1e300, 1e308, 1.7976931348623157e308, 1e-300, 2.5e-310,
                          0.0, 1.0, -1.0, 3.0, 0.5, 1e-10, 1e10, 1e20, INFINITY, NAN};
    qxtest::Random rnd(47004);
    std::vector<Matrix> ms;
    for (int i = 0; i < 3000; ++i) {
        Matrix m = mixedMatrix(rnd, odd, [&] {
            // The divisor runs over powers of two up to 2^30, so ordinary coefficients range from
            // about 2^31 down to a few units and fractions.
            return (static_cast<double>(rnd.next()) - 2147483648.0) / (1 << rnd.uniform(0, 30));
        });
        // Every fourth matrix gets a second row that is k times the first, with k a small integer
        // times a power of two. The offsets are left alone. k may be 0, which clears the two
        // coefficients unless they were infinite or NaN.
        if (i % 4 == 0) {  // dependent rows
            const double k = ldexp(rnd.uniform(-5, 5), rnd.uniform(-3, 3));
            m.c[1][0] = m.c[0][0] * k;
            m.c[1][1] = m.c[0][1] * k;
        }
        ms.push_back(m);
    }
    qxtest::forEachLevel([&](int level) {
        int plain = 0, nonFiniteCorners = 0;
        for (size_t i = 0; i < ms.size(); ++i) {
            const RegionRect roi = {static_cast<int32_t>(i % 5), static_cast<int32_t>(i % 3), 1 + static_cast<int32_t>(i % 9),
                                    1 + static_cast<int32_t>(i % 7)};
            const qx::CornerQuad q = boundCorners(level, ms[i], roi);
            double t[4];
            plainTurns(level, q, t);
            const double xy[8] = {q.p[0].x, q.p[0].y, q.p[1].x, q.p[1].y, q.p[2].x, q.p[2].y, q.p[3].x, q.p[3].y};
            const bool cornersFinite = allFinite(xy, 8);
            // Finite corners whose turns overflow are skipped, because there the status may differ
            // from the plain turns; OverflowingTurnsTakeTheirExactSigns covers them. Infinite or
            // NaN corners are kept, and statusOf then decides with its rule that NaN acts like a
            // negative turn.
            if (allFinite(t, 4) || !cornersFinite) {
                plain += allFinite(t, 4);
                nonFiniteCorners += !cornersFinite;
                EXPECT_EQ(cores(level).quadConvexity(&q), statusOf(t)) << "matrix " << i;
            }
        }
        // Both kinds of input must really occur: ordinary shapes and shapes with non-finite
        // corners. These bounds would reveal a change to the coefficient list that removed one of
        // them.
        EXPECT_GT(plain, 2000);
        EXPECT_GT(nonFiniteCorners, 100);
    });
}

// ---- plan size ------------------------------------------------------------------------------------

struct SizeCase {
    const char* what;
    RegionSize src, dst;
    int32_t type;
    Matrix m;
    int32_t kind, direction, border;
    ResultCode result;
    int32_t plan, init;
};

TEST(WarpGetSize, SizesFromTheRules) {
    const RegionSize s4 = {4, 4}, d10 = {10, 10};
    // A plain shift needs the 312-byte header and a 64-byte record: 376. Otherwise a table of n
    // rows takes 8 n + 16 bytes. Scale 2 maps source rows 0 to 3 to 0 to 6, so n = 7 and the size
    // is 312 + 72 = 384. The half shift with constant border has two tables of 4 rows: 312 + 2 *
    // 48 = 408.
    const SizeCase cases[] = {
        {"identity nearest", s4, d10, 1, identity, 1, 0, 1, 0, 376, 64},
        {"identity cubic replicate", s4, d10, 1, identity, 6, 0, 1, 0, 2200, 320},
        {"identity cubic 3x3", {3, 3}, d10, 1, identity, 6, 0, 1, 0, 400, 64},
        {"half shift constant", s4, d10, 1, mat(1, 0, 0.5, 0, 1, 0), 1, 0, 6, 0, 408, 64},
        {"shift out transparent", s4, d10, 1, mat(1, 0, 20, 0, 1, 0), 1, 0, 7, 30, 376, 64},
        {"shift out replicate", s4, d10, 1, mat(1, 0, 20, 0, 1, 0), 1, 0, 1, 0, 376, 64},
        {"shift out constant", s4, d10, 1, mat(1, 0, 20, 0, 1, 0), 1, 0, 6, 0, 376, 64},
        {"shift out 0x17", s4, d10, 1, mat(1, 0, 20, 0, 1, 0), 1, 0, 0x17, 0, 376, 64},
        {"shift out 0xF0", s4, d10, 1, mat(1, 0, 20, 0, 1, 0), 1, 0, 0xF0, 0, 376, 64},
        {"shift out inverse", s4, d10, 1, mat(1, 0, -20, 0, 1, 0), 1, 1, 7, 30, 376, 64},
        {"far half shift 7", s4, d10, 1, mat(1, 0, 20.5, 0, 1, 0), 1, 0, 7, 30, 336, 64},
        {"far half shift 0x17", s4, d10, 1, mat(1, 0, 20.5, 0, 1, 0), 1, 0, 0x17, 30, 336, 64},
        {"far half shift 0xF0", s4, d10, 1, mat(1, 0, 20.5, 0, 1, 0), 1, 0, 0xF0, 30, 336, 64},
        {"far half shift 0x11", s4, d10, 1, mat(1, 0, 20.5, 0, 1, 0), 1, 0, 0x11, 30, 336, 64},
        {"far half shift 1", s4, d10, 1, mat(1, 0, 20.5, 0, 1, 0), 1, 0, 1, 0, 336, 64},
        {"far half shift 6", s4, d10, 1, mat(1, 0, 20.5, 0, 1, 0), 1, 0, 6, 0, 360, 64},
        {"far half shift 0x16", s4, d10, 1, mat(1, 0, 20.5, 0, 1, 0), 1, 0, 0x16, 30, 360, 64},
        {"scale 2 linear u16", s4, d10, 5, mat(2, 0, 0, 0, 2, 0), 2, 0, 7, 0, 1152, 64},
        {"scale 2 linear u8", s4, d10, 1, mat(2, 0, 0, 0, 2, 0), 2, 0, 7, 0, 384, 64},
        {"scale 2 linear u16 constant", s4, d10, 5, mat(2, 0, 0, 0, 2, 0), 2, 0, 6, 0, 1240, 64},
        {"scale 2 cubic constant", s4, d10, 1, mat(2, 0, 0, 0, 2, 0), 6, 0, 6, 0, 2240, 320},
        {"scale 2 cubic constant 64-bit", s4, d10, 19, mat(2, 0, 0, 0, 2, 0), 6, 0, 6, 0, 448, 64},
        {"scale 2 shifted cubic transparent", s4, d10, 1, mat(2, 0, 0.5, 0, 2, 0.5), 6, 0, 7, 0, 408, 64},
        {"inverse half scale", s4, d10, 13, mat(0.5, 0, 0, 0, 0.5, 0), 2, 1, 0xF0, 0, 1152, 64},
    };
    qxtest::forEachLevel([&](int level) {
        auto fn = qxtest::impl(tables::zebiWarpAffineGetSize, level);
        for (const auto& c : cases) {
            // Results such as 30 are positive and still come with sizes, so both outputs start at
            // -1 to show that each call writes them.
            int32_t plan = -1, init = -1;
            EXPECT_EQ(fn(c.src, c.dst, c.type, c.m.c, c.kind, c.direction, c.border, &plan, &init), c.result) << c.what;
            EXPECT_EQ(plan, c.plan) << c.what;
            EXPECT_EQ(init, c.init) << c.what;
        }
    });
}

TEST(WarpGetSize, ChecksInOrderWriteNothing) {
    const RegionSize s4 = {4, 4}, d10 = {10, 10};
    const Matrix sing = mat(1, 1, 0, 1, 1, 0);
    qxtest::forEachLevel([&](int level) {
        auto fn = qxtest::impl(tables::zebiWarpAffineGetSize, level);
        // Most calls below carry a second error that would be reported later, which pins down the
        // order of the checks: output pointers, border, matrix pointer, sizes of zero, sizes too
        // large, sample type, interpolation, direction, singular matrix, and last a source side of
        // 1. No refusal may touch the two 7s.
        int32_t plan = 7, init = 7;
        EXPECT_EQ(fn(s4, d10, 1, identity.c, 1, 0, 0x100, nullptr, &init), resultNullPointer);
        EXPECT_EQ(fn(s4, d10, 1, identity.c, 1, 0, 0x100, &plan, nullptr), resultNullPointer);
        EXPECT_EQ(fn(s4, d10, 1, identity.c, 1, 0, 0x100, &plan, &init), resultBadBorder);
        EXPECT_EQ(fn(s4, d10, 1, identity.c, 1, 0, -1, &plan, &init), resultBadBorder);
        EXPECT_EQ(fn(s4, d10, 1, identity.c, 1, 0, 0x10, &plan, &init), resultBadBorder);
        EXPECT_EQ(fn(s4, d10, 1, identity.c, 1, 0, 0x12, &plan, &init), resultBadBorder);
        EXPECT_EQ(fn(s4, d10, 1, nullptr, 1, 0, 1, &plan, &init), resultNullPointer);
        EXPECT_EQ(fn(RegionSize{0, 4}, RegionSize{0, 10}, 2, nullptr, 1, 0, 1, &plan, &init), resultNullPointer);
        EXPECT_EQ(fn(RegionSize{0, 4}, d10, 2, identity.c, 1, 0, 1, &plan, &init), resultBadSize);
        EXPECT_EQ(fn(s4, RegionSize{0, 10}, 2, identity.c, 1, 0, 1, &plan, &init), resultBadSize);
        // The limit is 2^25: 33554432 is refused and 33554431 is accepted further down. The sample
        // type 2 in this call is invalid as well, so the size must be judged first.
        EXPECT_EQ(fn(RegionSize{33554432, 4}, d10, 2, identity.c, 1, 0, 1, &plan, &init), resultSizeTooLarge);
        EXPECT_EQ(fn(s4, RegionSize{4, 33554432}, 2, identity.c, 1, 0, 1, &plan, &init), resultSizeTooLarge);
        EXPECT_EQ(fn(s4, d10, 2, identity.c, 3, 0, 1, &plan, &init), resultBadSampleType);
        EXPECT_EQ(fn(s4, d10, 1, identity.c, 3, 2, 1, &plan, &init), resultBadInterpolation);
        EXPECT_EQ(fn(s4, d10, 1, sing.c, 1, 2, 1, &plan, &init), resultBadDirection);
        EXPECT_EQ(fn(RegionSize{1, 5}, d10, 1, sing.c, 1, 0, 1, &plan, &init), resultDegenerateTransform);
        EXPECT_EQ(fn(RegionSize{1, 5}, d10, 1, identity.c, 1, 0, 1, &plan, &init), resultBadSize);
        EXPECT_EQ(fn(RegionSize{5, 1}, d10, 1, identity.c, 1, 0, 1, &plan, &init), resultBadSize);
        EXPECT_EQ(plan, 7);
        EXPECT_EQ(init, 7);
        EXPECT_EQ(fn(RegionSize{33554431, 4}, d10, 1, identity.c, 1, 0, 1, &plan, &init), 0);
        EXPECT_EQ(plan, 376);
        // A quarter turn has p = 0 and |q| = 1: not singular.
        EXPECT_EQ(fn(s4, d10, 1, mat(0, 1, 0, -1, 0, 3).c, 1, 0, 1, &plan, &init), 0);
    });
}

// ---- axis-aligned sizes of the linear and cubic kinds -------------------------------------------

const qx::WarpAxisCores& axisCores(int level) {
    static const qx::WarpAxisCores* all[5] = {&qx::sse2::warpAxisCores, &qx::ssse3::warpAxisCores,
                                              &qx::sse42::warpAxisCores, &qx::avx::warpAxisCores,
                                              &qx::avx2::warpAxisCores};
    return *all[level];
}

const double maxDouble = 1.7976931348623157e308;

TEST(WarpAxisSizes, ScaleThresholdsOfEachKindAndSampleType) {
    const double belowMax = nextafter(maxDouble, 0.0), twoThirds = 0.6666666666666666;
    // The rows expect nearest to pass only at the largest double, linear at any scale for types 5,
    // 7 and 13 and otherwise at the largest double, and cubic from two thirds upwards, except for
    // type 19, which again needs the largest double. Signs do not matter, and a shear of -0.0
    // counts as none.
    const struct { int32_t interpolation, type; double f00, f11, f01; int32_t want; } cases[] = {
        {1, 1, maxDouble, maxDouble, 0, 1},   {1, 19, -maxDouble, maxDouble, 0, 1}, {1, 5, belowMax, maxDouble, 0, 0},
        {1, 13, 1, 1, 0, 0},                  {2, 5, 1e-300, 1e-300, 0, 1},         {2, 7, -2, 3, -0.0, 1},
        {2, 13, 0.5, 0.5, 0, 1},              {2, 1, 1e300, 1e300, 0, 0},           {2, 19, belowMax, maxDouble, 0, 0},
        {2, 1, maxDouble, -maxDouble, 0, 1},  {2, 19, maxDouble, maxDouble, 0, 1},  {6, 1, twoThirds, 1, 0, 1},
        {6, 5, nextafter(twoThirds, 0.0), 1, 0, 0}, {6, 7, -twoThirds, -twoThirds, 0, 1}, {6, 13, 1, 1, 1e-300, 0},
        {6, 19, belowMax, belowMax, 0, 0},    {6, 19, maxDouble, maxDouble, 0, 1},  {2, 5, 0, 1, 0, 1},
    };
    qxtest::forEachLevel([&](int level) {
        const qx::WarpAxisCores& a = axisCores(level);
        for (const auto& c : cases) {
            // The six values are the matrix row by row, so f01 at index 1 and the zero at index 3
            // are the shears. The copy g below differs only at index 3, where 1e-300 must be
            // enough to refuse every row of the table.
            const double f[6] = {c.f00, c.f01, 0.5, 0.0, c.f11, 0.5};
            EXPECT_EQ(a.isAxisAlignedScale(c.type, f, c.interpolation), c.want)
                << c.interpolation << " type " << c.type << " " << c.f00 << " " << c.f11;
            // A tiny shear in the other row is not axis-aligned either.
            const double g[6] = {c.f00, c.f01, 0.5, 1e-300, c.f11, 0.5};
            EXPECT_EQ(a.isAxisAlignedScale(c.type, g, c.interpolation), 0);
        }
    });
}

TEST(WarpAxisSizes, BufferSizesOfEveryKindAndSampleType) {
    // Cover of columns 3 to 41 and rows 2 to 10: Wc 39, Hc 9, A = 64 + 32, S = 256 + 160.
    const int32_t cover[4] = {3, 2, 41, 10};
    // The cubic row of type 19 follows 4 A + 224 + 8 S for the extra bytes: 4 * 96 + 224 + 8 * 416
    // = 3936. Its init size is 8 A + 64 = 832. The one-pixel cover below uses the same two
    // formulas with A = 64 and S = 256.
    const struct { int32_t interpolation, type; int64_t extra, init; } rows[] = {
        {2, 1, 1024, 64}, {2, 5, 1024, 64}, {2, 7, 1024, 64}, {2, 13, 1024, 64},
        {6, 1, 2304, 448}, {6, 5, 2304, 448}, {6, 7, 2304, 448}, {6, 13, 2304, 448},
        {1, 1, 640, 64}, {1, 5, 640, 64}, {1, 7, 640, 64}, {1, 13, 640, 64},
        {1, 19, 608, 64}, {2, 19, 1376, 64}, {6, 19, 3936, 832},
    };
    qxtest::forEachLevel([&](int level) {
        for (const auto& r : rows) {
            int64_t extra = -1, init = -1;
            axisCores(level).warpAxisBufferSizes(cover, r.interpolation, r.type, &extra, &init);
            EXPECT_EQ(extra, r.extra) << r.interpolation << " type " << r.type;
            EXPECT_EQ(init, r.init) << r.interpolation << " type " << r.type;
        }
        // A one-pixel cover: A = 64, S = 128 + 128.
        const int32_t one[4] = {7, 7, 7, 7};
        int64_t extra = 0, init = 0;
        axisCores(level).warpAxisBufferSizes(one, 6, 19, &extra, &init);
        EXPECT_EQ(extra, 4 * 64 + 224 + 8 * 256);
        EXPECT_EQ(init, 8 * 64 + 64);
    });
}

// The rows that only a scale of the largest double reaches, through the whole
// path: the forward matrix scales by the largest double and shifts by
// (20.5, 0.5), the destination is 40 x 10.
TEST(WarpAxisSizes, TheLargestScaleReachesTheRowsOfEveryKind) {
    // The source of 2 x 2 pixels grown by half a pixel on each side, as least x, least y, greatest
    // x, greatest y: centres 0 to 1 become -0.5 to 1.5. Only the case with the constant border
    // passes it.
    const double outerNearest[4] = {-0.5, -0.5, 1.5, 1.5};
    const struct {
        const char* what;
        double f00, f11;
        RegionSize src;
        int32_t interpolation, type, border;
        const double* outer;
        int64_t plan, init;
    } cases[] = {
        // Columns 21 to 39, rows 1 to 9: A = 32 + 32.
        {"nearest 8u transparent", maxDouble, maxDouble, {2, 2}, 1, 1, 7, nullptr, 1000 + 512, 64},
        {"nearest 64-bit transparent", maxDouble, maxDouble, {2, 2}, 1, 19, 7, nullptr, 1000 + 480, 64},
        // The whole destination: A = 64 + 32.
        {"nearest 16u replicate", maxDouble, maxDouble, {2, 2}, 1, 5, 1, nullptr, 1000 + 640, 64},
        // Grown source from -M/2 to infinity: again the whole destination.
        {"nearest 32f constant", maxDouble, maxDouble, {2, 2}, 1, 13, 6, outerNearest, 1000 + 640, 64},
        {"linear 64-bit transparent", maxDouble, maxDouble, {3, 3}, 2, 19, 7, nullptr, 1000 + 992, 64},
        // Left and top in memory: no left or top margin; S = 192 + 160.
        {"cubic 64-bit 0x57", maxDouble, maxDouble, {4, 4}, 6, 19, 0x57, nullptr, 1000 + 3296, 576},
        // Mirrored: columns 0 to 20 and row 0 (f12 = 0.5 is the upper image): A = 32 + 32.
        {"nearest 8u mirrored", -maxDouble, -maxDouble, {2, 2}, 1, 1, 7, nullptr, 1000 + 512, 64},
        // With a left margin the first column that counts maps to the largest
        // double: the path ends with nothing added.
        {"cubic 64-bit transparent", maxDouble, maxDouble, {4, 4}, 6, 19, 7, nullptr, 1000, -1},
        // A scale below the largest double is not axis-aligned for these rows.
        {"nearest below the largest", nextafter(maxDouble, 0.0), maxDouble, {2, 2}, 1, 1, 7, nullptr, 1000, -1},
    };
    qxtest::forEachLevel([&](int level) {
        for (const auto& c : cases) {
            const double f[6] = {c.f00, 0.0, 20.5, 0.0, c.f11, 0.5};
            // The plan size is an accumulator: the call adds to the 1000 already there, which is
            // why the table writes its sums as 1000 + n. The init size is replaced instead, so -1
            // marks a path that ended without setting anything.
            int64_t plan = 1000, init = -1;
            axisCores(level).axisAlignedSizes(f, c.src, RegionSize{40, 10}, c.interpolation, c.type, c.border,
                                              c.outer, &plan, &init);
            EXPECT_EQ(plan, c.plan) << c.what;
            EXPECT_EQ(init, c.init) << c.what;
        }
    });
}

TEST(WarpAxisSizes, CoverRectanglesOfNegativeScales) {
    qxtest::forEachLevel([&](int level) {
        const qx::WarpAxisCores& a = axisCores(level);
        // This matrix sends x to 9 - x and leaves y alone. The grown source from -1 to 4 maps to
        // columns 5 to 10, clipped to 5 to 9, and rows 0 to 4. The plain source from 0 to 3 gives
        // columns 6 to 9. A negative scale swaps which source end gives the first column.
        const double f[6] = {-1, 0, 9, 0, 1, 0};
        const int32_t dst[4] = {0, 0, 9, 9};
        const double outer[4] = {-1, -1, 4, 4};
        int32_t out[4] = {-7, -7, -7, -7};
        ASSERT_EQ(a.warpAxisCoverRectConst(outer, dst, f, out), 1);
        EXPECT_EQ(out[0], 5);
        EXPECT_EQ(out[2], 9);
        EXPECT_EQ(out[1], 0);
        EXPECT_EQ(out[3], 4);
        ASSERT_EQ(a.warpAxisCoverRectInner(RegionSize{4, 4}, dst, f, out), 1);
        EXPECT_EQ(out[0], 6);
        EXPECT_EQ(out[2], 9);
        EXPECT_EQ(out[1], 0);
        EXPECT_EQ(out[3], 3);
        // Scale 2 shifted by a half: 2.5 to 2.5 holds no column.
        const double s[6] = {2, 0, 0.5, 0, 2, 0.5};
        // A fresh array is used because out already holds results. The -7s must still be there
        // when the function returns 0.
        int32_t keep[4] = {-7, -7, -7, -7};
        EXPECT_EQ(a.warpAxisCoverRect(RegionSize{4, 4}, RegionRect{0, 0, 10, 10}, s, 6, 7, keep), 0);
        EXPECT_EQ(keep[0], -7);
        EXPECT_EQ(keep[3], -7);
    });
}

// Images far beyond the destination, on either side or infinite, give empty
// rectangles: nothing is written and no bound wraps into the destination.
TEST(WarpAxisSizes, HugeCoordinatesGiveEmptyRectangles) {
    // The grown source of the constant border reaches back from -2 times the
    // scale; with the largest scale it still covers the destination.
    const struct { const char* what; double f00, f02, f11, f12; bool grownToo; } cases[] = {
        {"shift 1e300", 1, 1e300, 1, 0, true},          {"shift -1e300 mirrored", -1, -1e300, 1, 0, true},
        {"rows shifted 1e20", 1, 0, 1, 1e20, true},     {"rows below -1e20", 1, 0, -1, -1e20, true},
        {"shift 2^31", 1, 2147483648.0, 1, 0, true},    {"shift -2^31 - 2", 1, -2147483650.0, 1, 0, true},
        {"largest scale and shift", maxDouble, maxDouble, 1, 0, false},
        {"infinite images", maxDouble, 1e300, maxDouble, 1e300, false},
    };
    qxtest::forEachLevel([&](int level) {
        const qx::WarpAxisCores& a = axisCores(level);
        for (const auto& c : cases) {
            // The shifts test the step from double to int32. 2147483648.0 is one more than
            // INT32_MAX. With -2147483650.0 the source columns 0 to 3 land on -2147483650 to
            // -2147483647, so one end is outside the int32 range and the other inside. A
            // conversion without clamping could wrap one bound only.
            const double f[6] = {c.f00, 0, c.f02, 0, c.f11, c.f12};
            const int32_t dst[4] = {0, 0, 9, 9};
            const double outer[4] = {-2, -2, 5, 5};
            // The array is shared by the rectangle calls for this case, and the checks after them
            // look for the -7s. One write by any of these calls is enough to fail.
            int32_t out[4] = {-7, -7, -7, -7};
            for (int32_t border : {1, 6, 7, 0xF0, 0x57})
                EXPECT_EQ(a.warpAxisCoverRect(RegionSize{4, 4}, RegionRect{0, 0, 10, 10}, f, 6, border, out), 0)
                    << c.what;
            EXPECT_EQ(a.warpAxisCoverRect(RegionSize{4, 4}, RegionRect{0, 0, 10, 10}, f, 1, 7, out), 0) << c.what;
            EXPECT_EQ(a.warpAxisCoverRectInner(RegionSize{4, 4}, dst, f, out), 0) << c.what;
            if (c.grownToo) {
                EXPECT_EQ(a.warpAxisCoverRectConst(outer, dst, f, out), 0) << c.what;
            }
            EXPECT_EQ(out[0], -7);
            EXPECT_EQ(out[1], -7);
            EXPECT_EQ(out[2], -7);
            EXPECT_EQ(out[3], -7);
            // Set once, before the loops, because no combination may add to the size or set init.
            // A single addition would show up in its own check and in the later ones too.
            int64_t plan = 1000, init = -1;
            for (int32_t kind : {1, 2, 6})
                for (int32_t border : {1, 6, 7}) {
                    a.axisAlignedSizes(f, RegionSize{4, 4}, RegionSize{10, 10}, kind, 5, border, outer, &plan, &init);
                    EXPECT_EQ(plan, 1000) << c.what << " kind " << kind << " border " << border;
                    EXPECT_EQ(init, -1);
                }
        }
    });
}

// Through the size function: a cubic plan for a source shifted 1e300 columns
// to the right reserves no axis-aligned sizes.
TEST(WarpAxisSizes, FarShiftsAddNothingToThePlanSize) {
    qxtest::forEachLevel([&](int level) {
        auto fn = qxtest::impl(tables::zebiWarpAffineGetSize, level);
        const struct { Matrix m; int32_t border; ResultCode result; int32_t plan; } cases[] = {
            {mat(1, 0, 1e300, 0, 1, 0), 1, 0, 336},
            {mat(1, 0, 0, 0, 1, -1e300), 1, 0, 336},
            {mat(1, 0, 3e9, 0, 1, 0), 1, 0, 336},
        };
        for (const auto& c : cases) {
            int32_t plan = -1, init = -1;
            EXPECT_EQ(fn(RegionSize{4, 4}, RegionSize{10, 10}, 1, c.m.c, 6, 0, c.border, &plan, &init), c.result);
            // 3e9 is a whole number but lies past the int32 range, and it must give the same 336
            // bytes as 1e300. A rectangle added by mistake would make the size larger.
            EXPECT_EQ(plan, c.plan) << c.m.c[0][2] << " " << c.m.c[1][2] << " border " << c.border;
            EXPECT_EQ(init, 64);
        }
    });
}

// ---- refusal of non-finite matrices (both plan functions) -------------------------------------------

TEST(WarpPlanMatrices, NonFiniteCoefficientsInversesAndCornersAreRefused) {
    // Each row reaches infinity or NaN at a different stage. In the corner row, x = 3 of the
    // 4-pixel source gives 3e308. In the inverse row, the inverse of 0.5 x + 1e308 has the shift
    // -2e308. In the last row the coefficients are finite, but three times the largest double is
    // not.
    const struct { const char* what; Matrix m; int32_t direction; } cases[] = {
        {"NaN coefficient", mat(NAN, 0, 0, 0, 1, 0), 0},
        {"NaN shift", mat(1, 0, NAN, 0, 1, 0), 0},
        {"infinite coefficient", mat(1, 0, 0, 0, INFINITY, 0), 1},
        {"infinite shift", mat(2, 0, -INFINITY, 0, 1, 0), 1},
        {"corner products overflow", mat(1, 0, 0, 1e308, -1e308, 0), 0},
        {"inverse overflows", mat(0.5, 0, 1e308, 0, 0.5, 1e308), 1},
        {"scale at the largest double", mat(1.7976931348623157e308, 0, 0, 0, 1.7976931348623157e308, 0), 0},
    };
    const double value[4] = {1, 2, 3, 4};
    qxtest::forEachLevel([&](int level) {
        auto size = qxtest::impl(tables::zebiWarpAffineGetSize, level);
        auto init = qxtest::impl(tables::zebiWarpAffineNearestInit, level);
        for (const auto& c : cases) {
            for (int border : {1, 6, 7}) {
                int32_t p = 7, q = 7;
                EXPECT_EQ(size(RegionSize{4, 4}, RegionSize{10, 10}, 1, c.m.c, 1, c.direction, border, &p, &q),
                          resultDegenerateTransform) << c.what;
                EXPECT_EQ(p, 7);
                EXPECT_EQ(q, 7);
                // The plan must keep its fill from the first byte on. These matrices are refused
                // before the header is cleared, unlike a shape that folds, which leaves a header
                // of zeros.
                std::vector<uint8_t> plan(1024, 0xCD);
                EXPECT_EQ(init(RegionSize{4, 4}, RegionSize{10, 10}, 1, c.m.c, c.direction, 1, border, value, 0,
                               plan.data()),
                          resultDegenerateTransform) << c.what << " border " << border;
                for (uint8_t b : plan) ASSERT_EQ(b, 0xCD) << c.what;
            }
        }
    });
}

// ---- nearest plan -------------------------------------------------------------------------------

struct PlanBuffer {
    // Memory for one plan, filled with 0xCD so that writes can be seen. The 64 extra bytes lie
    // beyond the requested size and act as a guard zone that untouchedFrom also scans.
    std::vector<uint8_t> bytes;
    explicit PlanBuffer(size_t n = 4096) : bytes(n + 64, 0xCD) {}
    uint8_t* data() { return bytes.data(); }
    WarpPlan& plan() { return *reinterpret_cast<WarpPlan*>(bytes.data()); }
    // The translation record stands directly behind the 312-byte header. The view means something
    // only when the plan is a shift by whole pixels; in other plans the row tables start at this
    // byte.
    WarpTranslationRecord& record() { return *reinterpret_cast<WarpTranslationRecord*>(bytes.data() + 312); }
    // Bytes from `from` on still hold the fill.
    bool untouchedFrom(size_t from) const {
        for (size_t i = from; i < bytes.size(); ++i)
            if (bytes[i] != 0xCD) return false;
        return true;
    }
};

ResultCode buildPlan(int level, PlanBuffer& pb, RegionSize src, RegionSize dst, const Matrix& m, int direction,
                     int channels, int border, const double* value = nullptr, int smooth = 0, int type = 1) {
    // The plan function receives no buffer length, so the caller has to choose a PlanBuffer large
    // enough for the header and the tables. The default of 4096 bytes holds two tables of 8 bytes
    // per row for more than 200 destination rows.
    return qxtest::impl(tables::zebiWarpAffineNearestInit, level)(src, dst, type, m.c, direction, channels, border,
                                                                   value, smooth, pb.data());
}

TEST(WarpNearestInit, TranslationPlans) {
    qxtest::forEachLevel([&](int level) {
        for (int direction : {0, 1}) {
            PlanBuffer pb;
            // Direction 0 gives the map from source to destination and direction 1 its inverse.
            // Negating the shift for direction 1 describes the same movement, so both passes must
            // build the same record.
            const double sx = direction == 0 ? 3 : -3, sy = direction == 0 ? -2 : 2;
            ASSERT_EQ(buildPlan(level, pb, {8, 6}, {10, 10}, mat(1, 0, sx, 0, 1, sy), direction, 3, 1), 0);
            const WarpPlan& p = pb.plan();
            EXPECT_EQ(p.tag, qx::warpNearestTag);
            EXPECT_EQ(p.srcWidth, 8);
            EXPECT_EQ(p.srcHeight, 6);
            EXPECT_EQ(p.srcRect.width, 8);
            EXPECT_EQ(p.srcRect.height, 6);
            EXPECT_EQ(p.dstWidth, 10);
            EXPECT_EQ(p.direction, direction);
            EXPECT_EQ(p.interpolation, 1);
            EXPECT_EQ(p.channels, 3);
            EXPECT_EQ(p.borderMode, 1);
            // The inverse matrix in the header stays all zero for a whole-pixel shift, since the
            // record carries the shift. The bits are read through memcpy, so that a -0.0 would be
            // noticed.
            for (int i = 0; i < 6; ++i) {
                double d;
                memcpy(&d, pb.data() + offsetof(WarpPlan, dstToSrc) + 8 * i, sizeof d);
                EXPECT_EQ(bitsOf(d), 0u);
            }
            EXPECT_EQ(p.innerSpans, nullptr);
            EXPECT_EQ(p.outerSpans, nullptr);
            // The bitwise or is zero only if all four rows are zero, which tests them in one
            // check.
            EXPECT_EQ(p.innerFirstRow | p.innerLastRow | p.outerFirstRow | p.outerLastRow, 0);
            EXPECT_EQ(reinterpret_cast<uint8_t*>(p.translation), pb.data() + 312);
            const WarpTranslationRecord& r = pb.record();
            EXPECT_EQ(r.layoutCode, 360);
            EXPECT_EQ(r.shiftX, 3);
            EXPECT_EQ(r.shiftY, -2);
            EXPECT_EQ(r.srcOffsetX, -3);
            EXPECT_EQ(r.srcOffsetY, 2);
            // The rectangle is the shifted source clipped to the destination. Columns 0 + 3 to 7 +
            // 3 = 10 are cut to 3 to 9, and rows 0 - 2 to 5 - 2 are cut to 0 to 3.
            EXPECT_EQ(r.dstX0, 3);
            EXPECT_EQ(r.dstY0, 0);
            EXPECT_EQ(r.dstX1, 9);
            EXPECT_EQ(r.dstY1, 3);
            EXPECT_EQ(r.m00, 1);
            EXPECT_EQ(r.m11, 1);
            EXPECT_EQ(r.m01 | r.m10 | r.reserved, 0);
            EXPECT_EQ(r.srcMaxX, 7);
            EXPECT_EQ(r.srcMaxY, 5);
            EXPECT_TRUE(pb.untouchedFrom(376));
        }
    });
}

// Shifts at the ends of the int32 range: the record holds the exact covered
// rectangle (empty here) and offsets clamped to the int32 range, never
// wrapped: -(-2^31) is INT32_MAX, so a source position formed from it still
// lies past the source's right edge.
TEST(WarpNearestInit, TranslationRecordsOfShiftsNear2To31) {
    const double lo = -2147483648.0, hi = 2147483647.0;
    // With a width of 4 the last column lands at 3 + shift. For lo in direction 0 the rectangle
    // runs from 0 to 3 + INT32_MIN, which is empty. In direction 1 the shift would be +2^31, which
    // does not fit and is clamped to INT32_MAX. The height is 3, so dstY1 differs from x1 and is
    // not compared with it.
    const struct { double shift; int direction; int32_t shiftX, offsetX, x0, x1; } cases[] = {
        {lo, 0, INT32_MIN, INT32_MAX, 0, 3 + INT32_MIN},
        {lo, 1, INT32_MAX, -INT32_MAX, INT32_MAX, 9},
        {hi, 0, INT32_MAX, -INT32_MAX, INT32_MAX, 9},
        {hi, 1, -INT32_MAX, INT32_MAX, 0, 3 - INT32_MAX},
    };
    qxtest::forEachLevel([&](int level) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.shift << " direction " << c.direction);
            for (int border : {1, 6, 0x17}) {
                const double value[1] = {0};
                PlanBuffer pb;
                ASSERT_EQ(buildPlan(level, pb, {4, 3}, {10, 10}, mat(1, 0, c.shift, 0, 1, c.shift), c.direction, 1,
                                    border, value),
                          0);
                const WarpTranslationRecord& r = pb.record();
                EXPECT_EQ(r.shiftX, c.shiftX);
                EXPECT_EQ(r.shiftY, c.shiftX);
                EXPECT_EQ(r.srcOffsetX, c.offsetX);
                EXPECT_EQ(r.srcOffsetY, c.offsetX);
                EXPECT_EQ(r.dstX0, c.x0);
                EXPECT_EQ(r.dstX1, c.x1);
                EXPECT_EQ(r.dstY0, c.x0);
                EXPECT_GT(r.dstX0, r.dstX1);
                int32_t size = 0, init = 0;
                EXPECT_EQ(qxtest::impl(tables::zebiWarpAffineGetSize, level)(RegionSize{4, 3}, RegionSize{10, 10}, 1,
                                                                             mat(1, 0, c.shift, 0, 1, c.shift).c, 1,
                                                                             c.direction, border, &size, &init),
                          0);
                EXPECT_EQ(size, 376);
            }
        }
        // With the replicate border, a source far to the right of the
        // destination fills it with the source's last column.
        PlanBuffer pb;
        ASSERT_EQ(buildPlan(level, pb, {4, 3}, {6, 5}, mat(1, 0, lo, 0, 1, 0), 0, 1, 1), 0);
        uint8_t src[12], dst[30], work[128];
        // Each pixel holds 10 * row + column, so a copied value tells where it came from. Every
        // destination column maps far past source column 3 and is clamped to it. Rows 3 and 4 are
        // clamped to row 2, which gives 23.
        for (int i = 0; i < 12; ++i) src[i] = static_cast<uint8_t>(10 * (i / 4) + i % 4);
        memset(dst, 0xEE, sizeof dst);
        ASSERT_EQ(qxtest::impl(tables::zebiWarpAffineNearest_8u_C1R, level)(src, 4, dst, 6, PixelOffset{0, 0},
                                                                           RegionSize{6, 5}, pb.data(), work),
                  0);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) EXPECT_EQ(dst[6 * y + x], 10 * (y < 2 ? y : 2) + 3) << x << ", " << y;
    });
}

TEST(WarpNearestInit, ShiftsAndTransformsThatMissTheDestination) {
    const double value[1] = {9};
    // A shift of 20 is a whole number and gets a translation record, while 20.5 makes a plan with
    // row tables. recordZero is read only for the former: the transparent kind expects a record of
    // zeros with status 30, the other kinds a filled record with an empty rectangle.
    const struct { Matrix m; int border; ResultCode result; bool recordZero; } cases[] = {
        {mat(1, 0, 20, 0, 1, 0), 7, 30, true},
        {mat(1, 0, 20, 0, 1, 0), 0x17, 0, false},
        {mat(1, 0, 20, 0, 1, 0), 0xF0, 0, false},
        {mat(1, 0, 20, 0, 1, 0), 1, 0, false},
        {mat(1, 0, 20, 0, 1, 0), 6, 0, false},
        {mat(1, 0, 20.5, 0, 1, 0), 7, 30, false},
        {mat(1, 0, 20.5, 0, 1, 0), 0x17, 30, false},
        {mat(1, 0, 20.5, 0, 1, 0), 0xF0, 30, false},
        {mat(1, 0, 20.5, 0, 1, 0), 1, 0, false},
        {mat(1, 0, 20.5, 0, 1, 0), 6, 0, false},
    };
    qxtest::forEachLevel([&](int level) {
        for (const auto& c : cases) {
            PlanBuffer pb;
            EXPECT_EQ(buildPlan(level, pb, {4, 4}, {10, 10}, c.m, 0, 1, c.border, value), c.result) << c.border;
            EXPECT_EQ(pb.plan().status, c.result);
            EXPECT_EQ(pb.plan().tag, qx::warpNearestTag);
            if (c.m.c[0][2] == 20) {
                const WarpTranslationRecord& r = pb.record();
                if (c.recordZero) {
                    const uint8_t* b = pb.data() + 312;
                    for (int i = 0; i < 64; ++i) EXPECT_EQ(b[i], 0);
                } else {
                    EXPECT_EQ(r.layoutCode, 360);
                    EXPECT_GT(r.dstX0, r.dstX1);
                }
            } else {
                // First row -1 and last row -2 is the form of an empty cover. Last - first + 1 is
                // 0, so a loop over the rows does nothing and the table takes no space.
                EXPECT_EQ(pb.plan().innerFirstRow, -1);
                EXPECT_EQ(pb.plan().innerLastRow, -2);
            }
        }
    });
}

TEST(WarpNearestInit, GeneralPlanTablesAndBorders) {
    const double value[3] = {1.5, -2.0, 300.25};
    qxtest::forEachLevel([&](int level) {
        // Half-pixel shift down, constant kind.
        PlanBuffer pb;
        // Source rows 0 to 3 land on 0.5 to 3.5, so the inner rows are 1 to 3. Growing the source
        // by half a pixel gives 0 to 4. Three spans of 8 bytes put the outer table at 312 + 24 =
        // 336. Its five spans end at 376, which is the 312 + 8 * 8 checked last.
        ASSERT_EQ(buildPlan(level, pb, {4, 4}, {10, 10}, mat(1, 0, 0, 0, 1, 0.5), 0, 3, 6, value), 0);
        const WarpPlan& p = pb.plan();
        EXPECT_EQ(p.innerFirstRow, 1);
        EXPECT_EQ(p.innerLastRow, 3);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(p.innerSpans), pb.data() + 312);
        EXPECT_EQ(p.outerFirstRow, 0);
        EXPECT_EQ(p.outerLastRow, 4);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(p.outerSpans), pb.data() + 336);
        EXPECT_EQ(p.translation, nullptr);
        EXPECT_EQ(p.status, 0);
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(p.innerSpans[r].first, 0);
            EXPECT_EQ(p.innerSpans[r].last, 3);
        }
        for (int r = 0; r < 5; ++r) {
            EXPECT_EQ(p.outerSpans[r].first, 0);
            EXPECT_EQ(p.outerSpans[r].last, 3);
        }
        EXPECT_EQ(p.dstToSrc[5], -0.5);
        EXPECT_EQ(p.borderValue[0], 1.5);
        EXPECT_EQ(p.borderValue[1], -2.0);
        EXPECT_EQ(p.borderValue[2], 300.25);
        // Three channels were requested, so the fourth border value stays zero. The array passed
        // in has three entries, and reading a fourth would run past it.
        EXPECT_EQ(bitsOf(p.borderValue[3]), 0u);
        EXPECT_TRUE(pb.untouchedFrom(312 + 8 * 8));

        // Constant kind with an empty inner cover: both tables at byte 312.
        PlanBuffer pe;
        // Source columns 0 to 3 land on 9.3 to 12.3, and no whole column up to 9 lies in that
        // range. The grown source starts at 8.8 and reaches column 9, so the outer table has rows
        // while the inner one is empty. The empty table takes no bytes, so both pointers are
        // equal.
        ASSERT_EQ(buildPlan(level, pe, {4, 4}, {10, 10}, mat(1, 0, 9.3, 0, 1, 0), 0, 1, 6, value), 0);
        EXPECT_EQ(pe.plan().innerFirstRow, -1);
        EXPECT_EQ(pe.plan().innerLastRow, -2);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(pe.plan().innerSpans), pe.data() + 312);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(pe.plan().outerSpans), pe.data() + 312);
        EXPECT_EQ(pe.plan().outerFirstRow, 0);
        EXPECT_EQ(pe.plan().outerLastRow, 3);

        // Replicate kind: no outer table, no border values even with a pointer.
        PlanBuffer pr;
        ASSERT_EQ(buildPlan(level, pr, {4, 4}, {10, 10}, mat(1, 0, 0, 0, 1, 0.5), 0, 3, 1, value), 0);
        EXPECT_EQ(pr.plan().outerSpans, nullptr);
        EXPECT_EQ(pr.plan().outerFirstRow, 0);
        EXPECT_EQ(pr.plan().outerLastRow, 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(bitsOf(pr.plan().borderValue[i]), 0u);

        // A mirror: a general plan turning negatively; its own inverse.
        PlanBuffer pm;
        // The matrix sends x to 9 - x. The first corner goes to 9 and the second to 6, which
        // reverses the direction round the outline and makes edgeOrientation 0. Mirroring twice
        // restores x, so the inverse equals the matrix.
        ASSERT_EQ(buildPlan(level, pm, {4, 4}, {10, 10}, mat(-1, 0, 9, 0, 1, 0), 0, 1, 7, nullptr, 1), 0);
        EXPECT_EQ(pm.plan().translation, nullptr);
        EXPECT_EQ(pm.plan().edgeOrientation, 0);
        EXPECT_EQ(pm.plan().smoothEdge, 1);
        const double want[6] = {-1, 0, 9, 0, 1, 0};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(pm.plan().dstToSrc[i], want[i]);
        EXPECT_EQ(pm.plan().edgeQuad.p[0].x, 9);
        EXPECT_EQ(pm.plan().edgeQuad.p[1].x, 6);
        EXPECT_EQ(pm.plan().innerSpans[0].first, 6);
        EXPECT_EQ(pm.plan().innerSpans[0].last, 9);

        // A quarter turn: the exact inverse, rows 0 to 3, spans turning positively.
        PlanBuffer pq;
        ASSERT_EQ(buildPlan(level, pq, {4, 4}, {10, 10}, mat(0, 1, 0, -1, 0, 3), 0, 1, 7, nullptr, 1), 0);
        // The turn sends (x, y) to (y, 3 - x). Solving for the source gives x = 3 - Y and y = X,
        // which are the two rows here. The comparison is by value, so a -0.0 in place of a zero is
        // accepted.
        const double inverse[6] = {0, -1, 3, 1, 0, 0};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(pq.plan().dstToSrc[i], inverse[i]);
        EXPECT_EQ(pq.plan().innerFirstRow, 0);
        EXPECT_EQ(pq.plan().innerLastRow, 3);
        EXPECT_EQ(pq.plan().edgeOrientation, 1);
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(pq.plan().innerSpans[r].first, 0);
            EXPECT_EQ(pq.plan().innerSpans[r].last, 3);
        }
        EXPECT_EQ(pq.plan().edgeQuad.p[1].y, 0);
        EXPECT_EQ(pq.plan().edgeQuad.p[3].x, 3);

        // A non-integral shift is a general plan.
        PlanBuffer pg;
        // Source columns 0 to 3 land on 3.5 to 6.5, which cover the whole columns 4 to 6. The
        // fraction rules out a translation record.
        ASSERT_EQ(buildPlan(level, pg, {4, 4}, {10, 10}, mat(1, 0, 3.5, 0, 1, 0), 0, 1, 1), 0);
        EXPECT_EQ(pg.plan().translation, nullptr);
        EXPECT_EQ(pg.plan().innerFirstRow, 0);
        EXPECT_EQ(pg.plan().innerLastRow, 3);
        EXPECT_EQ(pg.plan().innerSpans[0].first, 4);
        EXPECT_EQ(pg.plan().innerSpans[0].last, 6);
    });
}

// The spans of a rotation cover exactly the destination pixels whose source
// point lies inside the source (pixels within rounding of the edge skipped).
TEST(WarpNearestInit, RotationSpansMatchTheMapping) {
    const int W = 61, H = 37, w = 70, h = 66;
    qxtest::forEachLevel([&](int level) {
        double m[2][3], xs, ys;
        qxtest::impl(tables::zebiGetRotateShift, level)(35, 30, 30, &xs, &ys);
        qxtest::impl(tables::zebiGetRotateTransform, level)(30, xs, ys, m);
        const double value[1] = {0};
        for (int direction : {0, 1}) {
            Matrix mm;
            if (direction == 0) {
                memcpy(mm.c, m, sizeof m);
            } else {
                // The inverse rotation, given as destination to source.
                const double c = m[0][0], s = m[0][1];
                // Inverts the rotation by hand: the transposed coefficients, and as shift minus
                // that transpose applied to the old shift. Given with direction 1, it describes
                // the same placement as the forward matrix with direction 0, so one mapping check
                // serves both passes.
                mm = mat(c, -s, 0, s, c, 0);
                mm.c[0][2] = -(c * m[0][2] - s * m[1][2]);
                mm.c[1][2] = -(s * m[0][2] + c * m[1][2]);
            }
            PlanBuffer pb(8192);
            ASSERT_EQ(buildPlan(level, pb, {W, H}, {w, h}, mm, direction, 1, 6, value), 0);
            const WarpPlan& p = pb.plan();
            ASSERT_LE(p.outerFirstRow, p.innerFirstRow);
            ASSERT_GE(p.outerLastRow, p.innerLastRow);
            // The outer table follows the inner one without a gap. The distance from byte 312 is
            // the inner row count plus the offset of the inner table itself, both in spans of 8
            // bytes.
            ASSERT_EQ(reinterpret_cast<uint8_t*>(p.outerSpans),
                      pb.data() + 312 + 8 * (p.innerLastRow - p.innerFirstRow + 1 +
                                             (p.innerSpans - reinterpret_cast<qx::RowSpan*>(pb.data() + 312))));
            int checked = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const double b[6] = {p.dstToSrc[0], p.dstToSrc[1], p.dstToSrc[2],
                                         p.dstToSrc[3], p.dstToSrc[4], p.dstToSrc[5]};
                    // Takes the destination pixel back to its source point with the matrix stored
                    // in the plan. The spans come from outline edges, so this is a second way to
                    // the same answer. Within 1e-6 of an edge the two may round differently, and
                    // those pixels are not compared.
                    const double u = b[0] * x + b[1] * y + b[2], v = b[3] * x + b[4] * y + b[5];
                    const bool innerEdge = fabs(u) < 1e-6 || fabs(u - (W - 1)) < 1e-6 || fabs(v) < 1e-6 ||
                                           fabs(v - (H - 1)) < 1e-6;
                    const bool outerEdge = fabs(u + 0.5) < 1e-6 || fabs(u - (W - 0.5)) < 1e-6 ||
                                           fabs(v + 0.5) < 1e-6 || fabs(v - (H - 0.5)) < 1e-6;
                    const bool inInner = u >= 0 && u <= W - 1 && v >= 0 && v <= H - 1;
                    const bool inOuter = u >= -0.5 && u <= W - 0.5 && v >= -0.5 && v <= H - 0.5;
                    // The row test has to stand first, because it guards the table index y -
                    // innerFirstRow. Spans are inclusive at both ends.
                    const bool spanInner = y >= p.innerFirstRow && y <= p.innerLastRow &&
                                           x >= p.innerSpans[y - p.innerFirstRow].first &&
                                           x <= p.innerSpans[y - p.innerFirstRow].last;
                    const bool spanOuter = y >= p.outerFirstRow && y <= p.outerLastRow &&
                                           x >= p.outerSpans[y - p.outerFirstRow].first &&
                                           x <= p.outerSpans[y - p.outerFirstRow].last;
                    if (!innerEdge) {
                        EXPECT_EQ(spanInner, inInner) << x << "," << y << " direction " << direction;
                    }
                    if (!outerEdge) {
                        EXPECT_EQ(spanOuter, inOuter) << x << "," << y << " direction " << direction;
                    }
                    checked += !innerEdge;
                }
            }
            // Fewer than 40 of the 70 * 66 = 4620 pixels may be skipped for lying near an inner
            // edge. Otherwise the tolerance would hide what the loop is meant to compare.
            EXPECT_GT(checked, w * h - 40);
        }
    });
}

TEST(WarpNearestInit, LevelsZeroToThreeBuildIdenticalPlans) {
    double m[2][3];
    // The matrix is computed once, at level 0, and given to every level. A matrix from each
    // level's own sine and cosine could already differ in the last bit and make the comparison of
    // bytes fail.
    qxtest::impl(tables::zebiGetRotateTransform, 0)(30, 20.25, -7.5, m);
    Matrix mm;
    memcpy(mm.c, m, sizeof m);
    const double value[4] = {1, 2, 3, 4};
    PlanBuffer ref(16384);
    ASSERT_EQ(buildPlan(0, ref, {100, 80}, {120, 130}, mm, 0, 4, 6, value, 0), 0);
    qxtest::forEachLevel([&](int level) {
        PlanBuffer pb(16384);
        ASSERT_EQ(buildPlan(level, pb, {100, 80}, {120, 130}, mm, 0, 4, 6, value, 0), 0);
        if (level <= 3) {
            // Pointers differ between buffers; compare header words and tables apart from them.
            EXPECT_EQ(memcmp(pb.data() + 4, ref.data() + 4, 208), 0);
            // Compares the tables and the untouched fill behind them, so a level that writes more
            // bytes than level 0 fails too. Level 4 rounds with fused steps and is held only to a
            // tolerance and the same first row.
            EXPECT_EQ(memcmp(pb.data() + 312, ref.data() + 312, 16384 - 312), 0);
        } else {
            EXPECT_NEAR(pb.plan().dstToSrc[2], ref.plan().dstToSrc[2], 1e-12);
            EXPECT_EQ(pb.plan().innerFirstRow, ref.plan().innerFirstRow);
        }
    });
}

TEST(WarpNearestInit, ChecksInOrderWriteNothing) {
    const Matrix sing = mat(1, 1, 0, 1, 1, 0);
    const double value[1] = {0};
    qxtest::forEachLevel([&](int level) {
        auto fn = qxtest::impl(tables::zebiWarpAffineNearestInit, level);
        PlanBuffer pb;
        // Each refused call violates a later rule as well wherever the order matters. The order
        // shown is border, pointers, sizes of zero or less, sample type, direction, singular
        // matrix, border values, channels, smooth edge with the replicate border, and then a
        // source side of 1.
        const RegionSize s = {4, 4}, d = {10, 10};
        EXPECT_EQ(fn(s, d, 1, identity.c, 0, 1, 0x1F0, value, 0, pb.data()), resultBadBorder);
        EXPECT_EQ(fn(s, d, 1, identity.c, 0, 1, -1, value, 0, nullptr), resultBadBorder);
        EXPECT_EQ(fn(s, d, 1, identity.c, 0, 1, 0x12, value, 0, pb.data()), resultBadBorder);
        EXPECT_EQ(fn(s, d, 2, identity.c, 0, 1, 1, value, 0, nullptr), resultNullPointer);
        EXPECT_EQ(fn(s, d, 2, nullptr, 0, 1, 1, value, 0, pb.data()), resultNullPointer);
        EXPECT_EQ(fn(RegionSize{0, 4}, d, 2, identity.c, 0, 1, 1, value, 0, pb.data()), resultBadSize);
        EXPECT_EQ(fn(s, RegionSize{10, -1}, 2, identity.c, 0, 1, 1, value, 0, pb.data()), resultBadSize);
        EXPECT_EQ(fn(s, d, 2, identity.c, 0, 1, 1, value, 0, pb.data()), resultBadSampleType);
        EXPECT_EQ(fn(s, d, 1, sing.c, 2, 1, 1, value, 0, pb.data()), resultBadDirection);
        EXPECT_EQ(fn(RegionSize{1, 5}, d, 1, sing.c, 0, 1, 0x16, nullptr, 0, pb.data()), resultDegenerateTransform);
        // The constant border needs its values, and 0x16 counts as constant since its low four
        // bits are 6. The same null pointer is accepted in other tests for borders 1 and 7.
        EXPECT_EQ(fn(RegionSize{1, 5}, d, 1, identity.c, 0, 1, 0x16, nullptr, 1, pb.data()), resultNullPointer);
        EXPECT_EQ(fn(RegionSize{1, 5}, d, 1, identity.c, 0, 2, 6, value, 1, pb.data()), resultBadChannelCount);
        EXPECT_EQ(fn(RegionSize{1, 5}, d, 1, identity.c, 0, 1, 1, value, 1, pb.data()), resultUnsupportedMode);
        EXPECT_EQ(fn(RegionSize{1, 5}, d, 1, identity.c, 0, 1, 7, value, 1, pb.data()), resultBadSize);
        EXPECT_EQ(fn(RegionSize{33554432, 5}, d, 1, identity.c, 0, 1, 7, value, 1, pb.data()), resultSizeTooLarge);
        EXPECT_EQ(fn(s, RegionSize{0x2000000, 1}, 1, identity.c, 0, 1, 7, value, 1, pb.data()), resultSizeTooLarge);
        // Checks the whole buffer after the refusals and before the first accepted call, which
        // will write to it.
        EXPECT_TRUE(pb.untouchedFrom(0));
        EXPECT_EQ(fn(s, RegionSize{0x1FFFFFF, 1}, 1, identity.c, 0, 1, 7, value, 0, pb.data()), 0);
        EXPECT_EQ(fn(s, d, 1, mat(0, 1, 0, -1, 0, 3).c, 0, 1, 1, value, 0, pb.data()), 0);
    });
}

TEST(WarpNearestInit, FailedQuadrangleTestLeavesAZeroHeader) {
    // Tiny coefficients pass the singularity test but have no inverse: the
    // forward matrix of direction 1 is zero and the quadrangle degenerates.
    qxtest::forEachLevel([&](int level) {
        PlanBuffer pb;
        // The determinant is 1e-18. The same matrix with direction 0 is accepted below, so it is
        // the corner test of the zero forward matrix that fails here, after the header has been
        // cleared.
        EXPECT_EQ(buildPlan(level, pb, {4, 4}, {10, 10}, mat(1e-9, 0, 0, 0, 1e-9, 0), 1, 1, 1),
                  resultDegenerateTransform);
        for (int i = 0; i < 312; ++i) ASSERT_EQ(pb.data()[i], 0) << i;
        EXPECT_TRUE(pb.untouchedFrom(312));
        // With direction 0 the plan is built with an all-zero destination-to-source matrix.
        PlanBuffer pz;
        EXPECT_EQ(buildPlan(level, pz, {4, 4}, {10, 10}, mat(1e-9, 0, 0, 0, 1e-9, 0), 0, 1, 1), 0);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(pz.plan().dstToSrc[i], 0.0);
    });
}

// Init refuses a folded quadrangle, inner or (constant border) outer, before
// it writes any span: a refusal leaves every byte from 312 on as it was, and
// the first 312 either all zero (the quadrangle tests come after the header
// is cleared) or, for every other refusal, as they were.
void expectOnlyTheHeaderWritten(const std::vector<uint8_t>& bytes, uint8_t fill, const char* what) {
    bool cleared = true, kept = true;
    // The two flags follow the two permitted states separately, so a mixture of zeros and fill
    // makes both false. The fill must not be 0, or the two states could not be told apart.
    for (size_t i = 0; i < 312; ++i) cleared = cleared && bytes[i] == 0, kept = kept && bytes[i] == fill;
    EXPECT_TRUE(cleared || kept) << what << ": header partly written";
    size_t changed = 0;
    for (size_t i = 312; i < bytes.size(); ++i) changed += bytes[i] != fill;
    EXPECT_EQ(changed, 0u) << what << ": bytes written past the header";
}

// The two examples where level 4 accepts the inner quadrangle (its fused
// corner map breaks a tie the other levels round to a degenerate edge) and
// the constant border's grown quadrangle folds; before, the inner pass had
// written 32,272 and 19,872 bytes of spans. The transparent, replicate and
// 0xF0 kinds take the plan at level 4 and refuse it at levels 0 to 3.
TEST(WarpNearestInit, ARefusedInitWritesOnlyItsHeader) {
    // written counts the header too: 32272 = 312 + 8 * 3995 for destination rows 5 to 3999, and
    // 19872 = 312 + 8 * 2445 for all 2445 rows. The size function adds 16 more, which is checked
    // where the plan is accepted. The third case has 0 and skips that check.
    const struct { Matrix m; RegionSize src, dst; size_t written; } cases[] = {
        {mat(2, 0, 10, 1e180, 3, 5), {6, 5}, {8000, 4000}, 32272},
        {mat(1, 1.3262473693532952e-315, -0.0, 1e300, 1.3262475019780323e-15, -0.0), {8, 6}, {1797, 2445}, 19872},
        {mat(1, 0, 0, 1e200, 1, 0), {6, 2}, {16, 16}, 0},
    };
    const double value[4] = {1, 2, 3, 4};
    const int borders[] = {1, 6, 7, 0x16, 0x17, 0x26, 0xF0, 0xF6};
    qxtest::forEachLevel([&](int level) {
        auto size = qxtest::impl(tables::zebiWarpAffineGetSize, level);
        auto init = qxtest::impl(tables::zebiWarpAffineNearestInit, level);
        for (const auto& c : cases) {
            for (int border : borders) {
                SCOPED_TRACE(::testing::Message() << "{" << c.m.c[0][0] << ", " << c.m.c[0][1] << ", " << c.m.c[0][2]
                                                  << "; " << c.m.c[1][0] << ", " << c.m.c[1][1] << "} border " << border);
                const bool constant = (border & 0xF) == 6;
                const ResultCode want = level == 4 && !constant ? resultOk : resultDegenerateTransform;
                int32_t ps = -1, is = -1;
                EXPECT_EQ(size(c.src, c.dst, 1, c.m.c, 1, 0, border, &ps, &is), want);
                // Large enough for the full inner table, so spans written ahead of a refusal would
                // land in this buffer and be counted.
                std::vector<uint8_t> bytes(c.written + 4096, 0x5A);
                const ResultCode r = init(c.src, c.dst, 1, c.m.c, 0, 1, border, value, 0, bytes.data());
                EXPECT_EQ(r, want);
                if (r < 0) {
                    expectOnlyTheHeaderWritten(bytes, 0x5A, "refused");
                    // Narrower than the helper: these cases fail in the corner tests, so the
                    // header must be zeros and may not simply have kept its fill.
                    for (int i = 0; i < 312; ++i) ASSERT_EQ(bytes[i], 0) << i;
                } else if (c.written) {
                    EXPECT_EQ(static_cast<size_t>(ps), c.written + 16);
                }
            }
        }
    });
}

// A sweep of refused Inits: matrices whose row coefficient is 2^48 to 2^57
// times the other one of its row, so that the corner map absorbs the smaller
// term in some corners (the source's pixel-centre corners and the corners of
// the grown source round differently), with an outer column of zero. Every
// refusal at every level and border leaves the memory past 312 bytes as it
// was; for the constant border a good share of them come after an inner
// quadrangle that passed.
TEST(WarpNearestInit, RefusalsInASweepWriteOnlyTheHeader) {
    qxtest::Random rnd(46002);
    struct Case { Matrix m; RegionSize src, dst; int direction; };
    std::vector<Case> cases;
    for (int i = 0; i < 800; ++i) {
        Case c;
        double v[6];
        for (double& x : v) x = (rnd.uniform(0, 2000) - 1000) / 256.0;
        v[1] = 0;
        // The coefficient is between 1 and 2 times 2^48 to 2^57 the size of its neighbour. A
        // double has 53 bits, so the smaller term is partly or wholly lost when the two products
        // are added.
        v[3] = v[4] * ldexp(1.0 + rnd.uniform(0, 1023) / 1024.0, rnd.uniform(48, 57));
        // Every second case swaps the two columns, so that the dominating term depends on y
        // instead of x.
        if (i % 2) std::swap(v[0], v[1]), std::swap(v[3], v[4]);
        c.src = {rnd.uniform(2, 11), rnd.uniform(2, 11)};
        c.dst = {rnd.uniform(1, 64), rnd.uniform(100, 300)};
        // The source's centre lands in the destination, so that the thin
        // outline crosses the destination's rows.
        const double cx = (c.src.width - 1) / 2.0, cy = (c.src.height - 1) / 2.0;
        // Solves centre -> destination centre for the shifts. For a width of 5 the pixel centres
        // run from 0 to 4, so the middle is 2.0, hence width - 1.
        v[2] = c.dst.width / 2.0 - (v[0] * cx + v[1] * cy);
        v[5] = c.dst.height / 2.0 - (v[3] * cx + v[4] * cy);
        c.m = mat(v[0], v[1], v[2], v[3], v[4], v[5]);
        c.direction = 0;
        cases.push_back(c);
    }
    const int borders[] = {1, 6, 7, 0x16, 0xF0};
    const double value[4] = {1, 2, 3, 4};
    qxtest::forEachLevel([&](int level) {
        auto init = qxtest::impl(tables::zebiWarpAffineNearestInit, level);
        std::vector<uint8_t> bytes(16 * 300 + 4096, 0x5A);
        int refused = 0, outerRefused = 0;
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            for (int border : borders) {
                const ResultCode r = init(c.src, c.dst, 1, c.m.c, c.direction, 1, border, value, 0, bytes.data());
                if (r >= 0) {
                    // A plan writes at most its header and two tables of
                    // one span per destination row.
                    std::fill(bytes.begin(), bytes.begin() + 312 + 16 * (c.dst.height + 1), 0x5A);
                    continue;
                }
                ++refused;
                SCOPED_TRACE(::testing::Message() << "case " << i << " border " << border);
                expectOnlyTheHeaderWritten(bytes, 0x5A, "refused");
                std::fill(bytes.begin(), bytes.begin() + 312, 0x5A);
                if ((border & 0xF) == 6) {
                    qx::CornerQuad q;
                    cores(level).affineMapCorners(&c.m.c[0][0], 0, 0, c.src.width - 1, c.src.height - 1, &q);
                    // Maps the ungrown source as the inner test does. If that shape is convex, the
                    // refusal must come from the grown outline of the constant border. Counting
                    // these proves that the sweep reaches the later of the two tests.
                    outerRefused += cores(level).quadConvexity(&q) >= 0;
                }
            }
        }
        EXPECT_GT(refused, 1000);
        EXPECT_GE(outerRefused, 8);
    });
}

// ---- work-buffer size -------------------------------------------------------------------------

TEST(WarpBufferSize, PlansOfThisLibraryNeed128Bytes) {
    qxtest::forEachLevel([&](int level) {
        PlanBuffer pb;
        // The destination is 200 x 100, which is what the tiles below are measured against. A tile
        // larger in either direction returns a positive warning and still the full size. An empty
        // tile writes 0, and the errors after it must leave the -1 in place.
        ASSERT_EQ(buildPlan(level, pb, {40, 30}, {200, 100}, mat(1, 0.2, 0, -0.2, 1, 3), 0, 1, 1), 0);
        auto fn = qxtest::impl(tables::zebiWarpGetBufferSize, level);
        int32_t size = -1;
        EXPECT_EQ(fn(pb.data(), RegionSize{100, 50}, &size), 0);
        EXPECT_EQ(size, 128);
        size = -1;
        EXPECT_EQ(fn(pb.data(), RegionSize{201, 50}, &size), resultTileClipped);
        EXPECT_EQ(size, 128);
        EXPECT_EQ(fn(pb.data(), RegionSize{100, 101}, &size), resultTileClipped);
        size = -1;
        EXPECT_EQ(fn(pb.data(), RegionSize{0, 50}, &size), resultNothingToDo);
        EXPECT_EQ(size, 0);
        size = -1;
        EXPECT_EQ(fn(pb.data(), RegionSize{-1, 50}, &size), resultBadSize);
        EXPECT_EQ(fn(pb.data(), RegionSize{5, -1}, &size), resultBadSize);
        EXPECT_EQ(fn(nullptr, RegionSize{5, 5}, &size), resultNullPointer);
        EXPECT_EQ(size, -1);
        EXPECT_EQ(fn(pb.data(), RegionSize{5, 5}, nullptr), resultNullPointer);
    });
}

TEST(WarpBufferSize, OtherPlanWordsAndVariants) {
    const int32_t variantOne[5] = {6784, 6784, 6848, 6912, 6912};
    qxtest::forEachLevel([&](int level) {
        auto fn = qxtest::impl(tables::zebiWarpGetBufferSize, level);
        WarpPlan p;
        // A plan of zeros has a destination of 0 x 0, so even a 3 x 3 tile is larger than it. The
        // result is the warning for clipped tiles with a size of 128, not an error.
        memset(&p, 0, sizeof p);
        int32_t size = -1;
        EXPECT_EQ(fn(reinterpret_cast<uint8_t*>(&p), RegionSize{3, 3}, &size), resultTileClipped);
        EXPECT_EQ(size, 128);
        for (int32_t tag : {0x4B617395, 0x4B617397}) {
            p.tag = tag;
            size = -1;
            EXPECT_EQ(fn(reinterpret_cast<uint8_t*>(&p), RegionSize{3, 3}, &size), resultBadPlan);
            EXPECT_EQ(size, -1);
        }
        // From here on the plan keeps this tag, and the remaining calls change single fields. Each
        // expected size therefore depends on the fields set so far, and the order of these blocks
        // matters.
        p.tag = 0x4B617396;
        p.dstWidth = 100;
        p.dstHeight = 100;
        p.planVariant = 2;
        EXPECT_EQ(fn(reinterpret_cast<uint8_t*>(&p), RegionSize{3, 3}, &size), resultBadPlan);
        EXPECT_EQ(size, -1);
        p.planVariant = 1;
        EXPECT_EQ(fn(reinterpret_cast<uint8_t*>(&p), RegionSize{50, 3}, &size), 0);
        EXPECT_EQ(size, variantOne[level]);
        EXPECT_EQ(fn(reinterpret_cast<uint8_t*>(&p), RegionSize{150, 3}, &size), resultTileClipped);
        // The tile is 150 wide but the plan only 100, and the size follows the clipped width: 8 *
        // 100 = 800. For the tile of width 50, 8 * 50 = 400 rounds up to 416, and 16 * 416 = 6656.
        // Subtracting that leaves the part that depends on the level, 128 at level 0.
        EXPECT_EQ(size, 16 * 800 + (variantOne[level] - 6656));
        // Wide tiles: the row term is formed in 64 bits and the size refused.
        p.dstWidth = 300000000;
        p.dstHeight = 10;
        size = -1;
        EXPECT_EQ(fn(reinterpret_cast<uint8_t*>(&p), RegionSize{300000000, 1}, &size), resultSizeTooLarge);
        EXPECT_EQ(size, -1);
        // With planVariant 0 and indexBuffers set, the size also depends on interpolation,
        // sampleType and channels. The second combination adds up to 64 + 32 + 1280 + 128 = 1504.
        p.planVariant = 0;
        p.indexBuffers = 1;
        p.interpolation = 2;
        p.sampleType = 1;
        p.channels = 3;
        EXPECT_EQ(fn(reinterpret_cast<uint8_t*>(&p), RegionSize{10, 10}, &size), 0);
        EXPECT_EQ(size, 512);
        p.interpolation = 6;
        p.sampleType = 19;
        p.channels = 4;
        EXPECT_EQ(fn(reinterpret_cast<uint8_t*>(&p), RegionSize{10, 7}, &size), 0);
        EXPECT_EQ(size, 64 + 32 + 4 * 320 + 128);
    });
}

// ---- matrices whose coverage overflows the double range --------------------------------------------

// Finite matrices whose mapped corners pass every test but whose clipped
// outline overflows (products and differences beyond the largest double give
// infinities, then NaN): both plan functions refuse them with -56 and return,
// Init writing nothing.
TEST(WarpPlanMatrices, OutlinesThatOverflowAreRefused) {
    // Borders and smooth values are listed per case because not every pair is valid or overflows.
    // The first case is tested only with constant borders, and the smooth edge only with borders
    // that do not clamp.
    const struct { const char* what; Matrix m; RegionSize src, dst; std::vector<int> borders; std::vector<int> smooth; } cases[] = {
        {"1e308 scale, constant border", mat(1e308, 3.315, 3.102, -307.42, -2.57, -1.262), {2, 65}, {263, 1}, {6, 0x16}, {0}},
        {"-1e300 scale", mat(-1e300, 1.396, 1173.06, 3531.63, 0.652, -97.91), {246, 26}, {224, 19},
         {1, 6, 7, 0x17, 0x26, 0xF0, 0xF1, 0xF6, 0xF7}, {0}},
        {"1e200 rotation", mat(1e200, 1e200, 0, -1e200, 1e200, 0), {6, 5}, {9, 7},
         {1, 6, 7, 0x17, 0x26, 0xF0, 0xF1, 0xF6, 0xF7}, {0}},
        {"1e200 rotation, smooth edge", mat(1e200, 1e200, 0, -1e200, 1e200, 0), {6, 5}, {9, 7}, {7, 0x17, 0xF0, 0xF7}, {1}},
    };
    const double value[4] = {1, 2, 3, 4};
    qxtest::forEachLevel([&](int level) {
        auto size = qxtest::impl(tables::zebiWarpAffineGetSize, level);
        auto init = qxtest::impl(tables::zebiWarpAffineNearestInit, level);
        for (const auto& c : cases) {
            for (int border : c.borders) {
                for (int smooth : c.smooth) {
                    SCOPED_TRACE(::testing::Message() << c.what << " border " << border << " smooth " << smooth);
                    int32_t p = 7, q = 7;
                    EXPECT_EQ(size(c.src, c.dst, 1, c.m.c, 1, 0, border, &p, &q), resultDegenerateTransform);
                    EXPECT_EQ(p, 7);
                    EXPECT_EQ(q, 7);
                    std::vector<uint8_t> plan(4096, 0xCD);
                    EXPECT_EQ(init(c.src, c.dst, 1, c.m.c, 0, 1, border, value, smooth, plan.data()),
                              resultDegenerateTransform);
                    for (uint8_t b : plan) ASSERT_EQ(b, 0xCD);
                }
            }
        }
        // A tenth of the -1e300 scale stays within range: no row of the
        // destination is covered, and the transparent kind says so.
        int32_t p = 0, q = 0;
        const Matrix near = mat(-1e299, 1.396, 1173.06, 3531.63, 0.652, -97.91);
        EXPECT_EQ(size({246, 26}, {224, 19}, 1, near.c, 1, 0, 7, &p, &q), resultNoOverlap);
        // Sized with exactly what the size function returned. A positive result still delivers a
        // size, and Init must be able to work within it.
        std::vector<uint8_t> plan(static_cast<size_t>(p), 0xCD);
        EXPECT_EQ(init({246, 26}, {224, 19}, 1, near.c, 0, 1, 7, value, 0, plan.data()), resultNoOverlap);
    });
}

// Exactly singular matrices and the plan functions. Products c00 c11 and
// c01 c10 that do not overflow (underflowing ones included) come out equal,
// and the singularity test refuses the matrix before anything is written.
// Products that overflow pass that test; with direction 1 the inverse is
// zero and the source collapses to a point (-56, the header cleared), with
// direction 0 the corners' turns decide as in zebiGetAffineBound: rank-one
// matrices of small integers times 2^e fold at every level, while
// {1e160, 2e160, -1e162; 3e160, 6e160, 1e162} on a 6 x 5 source gives a
// plan (0, or 30 where the border writes only covered pixels) at every
// level.
TEST(WarpPlanMatrices, ExactlySingularMatricesAtEveryScale) {
    qxtest::Random rnd(47006);
    struct Case { Matrix m; RegionSize src; bool productsOverflow; };
    std::vector<Case> cases;
    for (int i = 0; i < 160; ++i) {
        // The first 80 cases keep the products of two coefficients finite: at 2^250 they stay near
        // 2^520, and at 2^-600 both underflow to zero and are equal. From 2^520 on, each product
        // is at least 2^1040 and infinite.
        const int e = i < 80 ? rnd.uniform(-600, 250) : rnd.uniform(520, 990);
        // Setting the lowest bit makes every factor odd and so never zero. No coefficient
        // vanishes, and the size of the products depends on the exponent alone.
        const int p = rnd.uniform(-31, 31) | 1, q = rnd.uniform(-31, 31) | 1, r = rnd.uniform(-31, 31) | 1,
                  t = rnd.uniform(-31, 31) | 1;
        cases.push_back({mat(ldexp(p * r, e), ldexp(q * r, e), ldexp(rnd.uniform(-1023, 1023), e), ldexp(p * t, e),
                             ldexp(q * t, e), ldexp(rnd.uniform(-1023, 1023), e)),
                         {rnd.uniform(2, 70), rnd.uniform(2, 70)}, i >= 80});
    }
    const int borders[] = {1, 6, 7, 0x17, 0xF0, 0xF6};
    const double value[4] = {1, 2, 3, 4};
    const Matrix passes = mat(1e160, 2e160, -1e162, 3e160, 6e160, 1e162);
    qxtest::forEachLevel([&](int level) {
        auto size = qxtest::impl(tables::zebiWarpAffineGetSize, level);
        for (const Case& c : cases) {
            const size_t i = static_cast<size_t>(&c - &cases[0]);
            for (int direction : {0, 1})
                for (int border : borders) {
                    SCOPED_TRACE(::testing::Message() << "case " << i << " direction " << direction << " border " << border);
                    int32_t ps = 7, is = 7;
                    EXPECT_EQ(size(c.src, {40, 30}, 1, c.m.c, 1, direction, border, &ps, &is), resultDegenerateTransform);
                    PlanBuffer pb;
                    EXPECT_EQ(buildPlan(level, pb, c.src, {40, 30}, c.m, direction, 1, border, value), resultDegenerateTransform);
                    // Refused by the singularity test: nothing written; by
                    // the fold test: the header cleared, nothing past it.
                    EXPECT_TRUE(pb.untouchedFrom(c.productsOverflow ? 312 : 0));
                }
        }
        for (int border : {1, 6, 7, 0xF0}) {
            SCOPED_TRACE(::testing::Message() << "border " << border);
            const bool coveredOnly = border == 7 || border == 0xF0;
            int32_t ps = 0, is = 0;
            EXPECT_EQ(size({6, 5}, {30, 20}, 1, passes.c, 1, 0, border, &ps, &is), coveredOnly ? resultNoOverlap : resultOk);
            ASSERT_GT(ps, 0);
            // Uses the size just reported, even when the result was the warning about no overlap.
            // The guard bytes of PlanBuffer come on top of it.
            PlanBuffer pb(static_cast<size_t>(ps));
            EXPECT_EQ(buildPlan(level, pb, {6, 5}, {30, 20}, passes, 0, 1, border, value),
                      coveredOnly ? resultNoOverlap : resultOk);
            EXPECT_EQ(size({6, 5}, {30, 20}, 1, passes.c, 1, 1, border, &ps, &is), resultDegenerateTransform);
            PlanBuffer back;
            EXPECT_EQ(buildPlan(level, back, {6, 5}, {30, 20}, passes, 1, 1, border, value), resultDegenerateTransform);
        }
    });
}

// Coefficients near the largest double, mixed with ordinary ones: both plan
// functions return and agree on refusing; a plan they accept covers only
// destination pixels (rows and spans inside the destination), and a warp
// through it returns and writes only the destination.
TEST(WarpPlanMatrices, CoefficientsNearTheLargestDouble) {
    const double huge[] = {1e308, -1e308, 1.7976931348623157e308, -1.7976931348623157e308, 1e300, -1e300, 1e200,
                           -1e200, 1e154, -1e154, 1e-300, 2.5e-310};
    const double plain[] = {1.5, -0.75, 3.0, 0.0, 1.0, -2.0, 0.25, 4.5};
    const int borders[] = {1, 6, 7, 0x17, 0x26, 0xF0, 0xF6};
    const double value[4] = {9, 9, 9, 9};
    qxtest::Random rnd(4242);
    std::vector<Matrix> ms;
    for (int i = 0; i < 300; ++i) {
        ms.push_back(mixedMatrix(rnd, huge, [&] { return plain[rnd.next() % (sizeof plain / sizeof plain[0])]; }));
    }
    qxtest::forEachLevel([&](int level) {
        auto size = qxtest::impl(tables::zebiWarpAffineGetSize, level);
        auto warp = qxtest::impl(tables::zebiWarpAffineNearest_8u_C1R, level);
        int accepted = 0;
        for (size_t i = 0; i < ms.size(); ++i) {
            const Matrix& m = ms[i];
            const RegionSize src{6, 5}, dst{9, 7};
            // Border, direction and smooth edge are taken from the index at different rates: every
            // case, every 7 cases and every 14 cases. They therefore combine instead of moving
            // together. The smooth edge is limited to borders 7, 0x17 and 0xF0, since Init refuses
            // it for the replicate kind.
            const int border = borders[i % 7];
            const int direction = static_cast<int>(i / 7) & 1;
            const int smooth = (border == 7 || border == 0x17 || border == 0xF0) ? static_cast<int>(i / 14) & 1 : 0;
            SCOPED_TRACE(::testing::Message() << "matrix " << i << " {" << m.c[0][0] << ", " << m.c[0][1] << ", " << m.c[0][2] << "; " << m.c[1][0] << ", " << m.c[1][1] << ", " << m.c[1][2] << "} border " << border << " direction " << direction);
            int32_t p = 0, q = 0;
            const ResultCode rs = size(src, dst, 1, m.c, 1, direction, border, &p, &q);
            // When the size function refuses, there is no size to use. 512 bytes hold the 312-byte
            // header, which is as much as a refusing Init may write.
            PlanBuffer pb(rs >= 0 ? static_cast<size_t>(p) : 512);
            const ResultCode ri = buildPlan(level, pb, src, dst, m, direction, 1, border, value, smooth);
            EXPECT_EQ(rs == resultDegenerateTransform, ri == resultDegenerateTransform) << rs << " " << ri;
            if (ri < 0) continue;
            ++accepted;
            ASSERT_GE(rs, 0);
            const WarpPlan& plan = pb.plan();
            if (plan.translation == nullptr) {
                for (int pass = 0; pass < 2; ++pass) {
                    const int32_t first = pass ? plan.outerFirstRow : plan.innerFirstRow;
                    const int32_t last = pass ? plan.outerLastRow : plan.innerLastRow;
                    const qx::RowSpan* table = pass ? plan.outerSpans : plan.innerSpans;
                    // Borders other than constant have no outer table, and an empty cover has its
                    // first row after its last. Both mean that there is nothing to read.
                    if (table == nullptr || first > last) continue;
                    EXPECT_GE(first, 0);
                    EXPECT_LE(last, dst.height - 1);
                    // The extra bounds keep the loop inside the destination rows even when the two
                    // checks above have failed, so that a wrong row range is reported instead of
                    // being followed out of the table.
                    for (int32_t r = first; r <= last && r >= 0 && r < dst.height; ++r) {
                        qx::RowSpan sp;
                        memcpy(&sp, reinterpret_cast<const uint8_t*>(table) + 8 * (r - first), sizeof sp);
                        if (sp.first > sp.last) continue;
                        EXPECT_GE(sp.first, 0) << "row " << r;
                        EXPECT_LE(sp.last, dst.width - 1) << "row " << r;
                    }
                }
            }
            // The warp through the kinds that clamp source positions into the
            // source (replicate and constant, no in-memory flag).
            if (border != 1 && border != 6) continue;
            // The destination of 9 x 7 = 63 bytes sits between two guards of 8 bytes each. The
            // warp gets the address 8 bytes in, and the guards must still hold 1 afterwards, so a
            // write just before or after the image is noticed.
            std::vector<uint8_t> s(6 * 5, 77), d(9 * 7 + 16, 1), work(128);
            const ResultCode rw = warp(s.data(), 6, d.data() + 8, 9, PixelOffset{0, 0}, dst, pb.data(), work.data());
            EXPECT_GE(rw, 0);
            for (int k = 0; k < 8; ++k) EXPECT_EQ(d[k], 1);
            for (int k = 8 + 63; k < 8 + 63 + 8; ++k) EXPECT_EQ(d[k], 1);
        }
        // Most checks in this loop apply only to accepted plans. Without this bound the test would
        // pass even if every matrix were refused.
        EXPECT_GT(accepted, 50);
    });
}

}  // namespace

