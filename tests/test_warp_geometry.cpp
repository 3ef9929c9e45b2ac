// Geometry under the warp plans: the exact ceiling, the cosine and sine (table
// kernels and the large-argument reduction), the polygon clipper, the row-span
// walk and the coverage rows, at every level.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "core.h"
#include "qxtest.h"
#include "warp/warp_geometry.h"

namespace {

using qx::RealPoint;
using qx::RowSpan;
using qx::CornerQuad;

#include "test_warp_trig_values.h"

const qx::WarpGeometryCores& cores(int level) {
    static const qx::WarpGeometryCores* all[5] = {&qx::sse2::warpGeometryCores, &qx::ssse3::warpGeometryCores,
                                                  &qx::sse42::warpGeometryCores, &qx::avx::warpGeometryCores,
                                                  &qx::avx2::warpGeometryCores};
    return *all[level];
}

uint64_t bitsOf(double d) {
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
}
double fromBits(uint64_t b) {
    double d;
    memcpy(&d, &b, 8);
    return d;
}

// ---- ceiling ---------------------------------------------------------------------------

TEST(WarpCeil, ExactCeilingInEveryRoundingMode) {
    const double tiny = fromBits(1);
    const double p51 = 2251799813685248.0, p52 = 4503599627370496.0;
    const struct { double x, want; } cases[] = {
        {-0.5, -0.0}, {-0.0, -0.0}, {0.0, 0.0}, {tiny, 1.0}, {-tiny, -0.0}, {0.25, 1.0},
        {2.0, 2.0}, {nextafter(2.0, 3.0), 3.0}, {-2.5, -2.0}, {2.5, 3.0}, {-1.0, -1.0}, {-1.5, -1.0},
        {p51 + 0.5, p51 + 1.0}, {-(p51 + 0.5), -p51}, {p52 - 0.5, p52}, {p52 + 2.0, p52 + 2.0},
        {1e300, 1e300}, {-1e300, -1e300}, {INFINITY, INFINITY}, {-INFINITY, -INFINITY},
        {123456.000001, 123457.0}, {-123456.999999, -123456.0},
    };
    const uint32_t modes[] = {0x0000u, 0x2000u, 0x4000u, 0x6000u};
    qxtest::forEachLevel([&](int level) {
        for (uint32_t mode : modes) {
            const uint32_t saved = qx::setSseRounding(mode);
            for (const auto& c : cases) {
                const double got = cores(level).ceil64(c.x);
                EXPECT_EQ(bitsOf(got), bitsOf(c.want)) << "ceil(" << c.x << ") mode " << mode;
            }
            EXPECT_TRUE(isnan(cores(level).ceil64(NAN)));
            qx::loadMxcsr(saved);
        }
    });
}

// ---- cosine and sine ------------------------------------------------------------------------

bool faithful(double got, uint64_t nearestBits, int side) {
    const double nearest = fromBits(nearestBits);
    if (bitsOf(got) == nearestBits) return true;
    if (side == 0) return false;
    return got == nextafter(nearest, side > 0 ? INFINITY : -INFINITY);
}

TEST(WarpTrig, FaithfullyRoundedAgainstHighPrecisionValues) {
    qxtest::forEachLevel([&](int level) {
        int misses = 0;
        for (const auto& r : trigReferences) {
            const double x = fromBits(r.x);
            const double c = cores(level).cos64(x), s = cores(level).sin64(x);
            EXPECT_TRUE(faithful(c, r.cosine, r.cosSide)) << "cos(" << x << ") = " << c;
            EXPECT_TRUE(faithful(s, r.sine, r.sinSide)) << "sin(" << x << ") = " << s;
            misses += bitsOf(c) != r.cosine;
            misses += bitsOf(s) != r.sine;
        }
        // Mostly correctly rounded: only rare last-bit departures.
        EXPECT_LT(misses, 10);
    });
}

TEST(WarpTrig, KnownValuesAndSpecialArguments) {
    const struct { double x, c, s; } known[] = {
        {1.5707963267948966, 6.123233995736766e-17, 1.0},
        {0.7853981633974483, 0.7071067811865476, 0.7071067811865475},
        {90112.0, 0.12677866175130226, -0.9919310313346129},
        {2097152.0, 0.7815485687971482, 0.6238443993586297},
        {1073741824.0, 0.7867071229411882, -0.6173264150460421},
        {5.319372648326541e255, -4.687165924254628e-19, 1.0},
        {1.7976931348623157e308, -0.9999876894265599, 0.004961954789184062},
    };
    qxtest::forEachLevel([&](int level) {
        const auto& k = cores(level);
        for (const auto& v : known) {
            EXPECT_EQ(k.cos64(v.x), v.c) << "cos " << v.x;
            EXPECT_EQ(k.sin64(v.x), v.s) << "sin " << v.x;
        }
        EXPECT_EQ(k.sin64(3.141592653589793), 1.2246467991473532e-16);
        EXPECT_EQ(bitsOf(k.cos64(0.0)), bitsOf(1.0));
        EXPECT_EQ(bitsOf(k.cos64(-0.0)), bitsOf(1.0));
        EXPECT_EQ(bitsOf(k.sin64(0.0)), bitsOf(0.0));
        EXPECT_EQ(bitsOf(k.sin64(-0.0)), bitsOf(-0.0));
        const double sub = fromBits(12345);
        EXPECT_EQ(bitsOf(k.sin64(sub)), bitsOf(sub));
        EXPECT_EQ(k.cos64(sub), 1.0);
        EXPECT_EQ(k.sin64(1e-80), 1e-80);
        EXPECT_EQ(k.sin64(-1e-200), -1e-200);
        EXPECT_EQ(k.cos64(1e-80), 1.0);
        // A NaN comes back quietened with its sign and payload; infinities give the default NaN.
        const double nan = fromBits(0xFFF4000000000123ULL);
        EXPECT_EQ(bitsOf(k.cos64(nan)), 0xFFFC000000000123ULL);
        EXPECT_EQ(bitsOf(k.sin64(fromBits(0x7FF8000000000042ULL))), 0x7FF8000000000042ULL);
        EXPECT_EQ(bitsOf(k.cos64(INFINITY)), 0xFFF8000000000000ULL);
        EXPECT_EQ(bitsOf(k.sin64(-INFINITY)), 0xFFF8000000000000ULL);
    });
}

TEST(WarpTrig, SymmetricAndLevelsAgreeWhereTheyShareAKernel) {
    qxtest::Random rng(99);
    std::vector<double> xs;
    for (int i = 0; i < 4000; ++i) xs.push_back((rng.next() / 4294967296.0) * 6.283185307179586);
    for (int i = 0; i < 200; ++i) xs.push_back(90112.0 + rng.next() * 1000.0);
    for (int i = 0; i < 200; ++i) xs.push_back(ldexp(1.0 + rng.next() / 4294967296.0, 30 + i * 4));
    qxtest::forEachLevel([&](int level) {
        const auto& k = cores(level);
        const auto& base = cores(level >= 2 && level <= 3 ? 2 : 0);
        for (double x : xs) {
            ASSERT_EQ(bitsOf(k.cos64(-x)), bitsOf(k.cos64(x))) << x;
            ASSERT_EQ(bitsOf(k.sin64(-x)), bitsOf(-k.sin64(x))) << x;
            if (level != 4 || x >= 90112.0) {
                ASSERT_EQ(bitsOf(k.cos64(x)), bitsOf(base.cos64(x))) << x;
                ASSERT_EQ(bitsOf(k.sin64(x)), bitsOf(base.sin64(x))) << x;
            }
            if (x >= 90112.0) {
                ASSERT_EQ(bitsOf(k.cos64(x)), bitsOf(cores(0).cos64(x))) << x;
            }
        }
    });
}

TEST(WarpTrig, LevelFourDiffersOnlyInRareLastBits) {
    QX_REQUIRE_LEVEL(4);
    qxtest::Random rng(5);
    int differ = 0;
    const int n = qxtest::emulated() ? 4000 : 40000;
    for (int i = 0; i < n; ++i) {
        const double x = (rng.next() / 4294967296.0) * 6.283185307179586;
        const double a = cores(0).sin64(x), b = cores(4).sin64(x);
        if (a != b) {
            ++differ;
            EXPECT_TRUE(b == nextafter(a, INFINITY) || b == nextafter(a, -INFINITY)) << x;
        }
    }
    EXPECT_LT(differ, n / 50);
}

TEST(WarpTrig, LargeArgumentsRestoreTheX87ControlWord) {
    const uint32_t saved = qx::getX87Control();
    const uint32_t words[] = {0x027F, 0x037F, 0x0E7F, 0x0272};
    qxtest::forEachLevel([&](int level) {
        for (uint32_t w : words) {
            qx::setX87ControlBits(w, 0xFFFF);
            const double c = cores(level).cos64(1e22);
            const double s = cores(level).sin64(123456.0);
            EXPECT_EQ(qx::getX87Control() & 0xFFFF, w);
            qx::setX87ControlBits(saved, 0xFFFF);
            // The forced 64-bit precision gives the same result whatever precision
            // the host had; the host's x87 rounding direction is kept.
            if ((w & 0xC00u) == 0) {
                EXPECT_EQ(c, cores(level).cos64(1e22)) << std::hex << w;
                EXPECT_EQ(s, cores(level).sin64(123456.0)) << std::hex << w;
            }
        }
        double both[2] = {0, 0};
        cores(level).sinCos64Large(1e22, both, 3);
        EXPECT_NEAR(both[0], cores(level).cos64(1e22), 1e-15);
        EXPECT_NEAR(both[1], cores(level).sin64(1e22), 1e-15);
    });
}

// ---- clipper -----------------------------------------------------------------------------------

std::vector<RealPoint> clip(int level, std::vector<RealPoint> in, double x0, double y0, double x1, double y1,
                            bool* workTouched = nullptr) {
    RealPoint poly[9], work[9];
    for (auto& p : poly) p = {-777.0, -777.0};
    for (auto& p : work) p = {-777.0, -777.0};
    for (size_t i = 0; i < in.size(); ++i) poly[i] = in[i];
    int32_t n = static_cast<int32_t>(in.size());
    cores(level).clipPolygonToRect(poly, work, &n, x0, y0, x1, y1);
    if (workTouched) *workTouched = work[0].x != -777.0;
    return std::vector<RealPoint>(poly, poly + n);
}

void expectPoints(const std::vector<RealPoint>& got, const std::vector<RealPoint>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << "vertex " << i;
        EXPECT_EQ(got[i].y, want[i].y) << "vertex " << i;
    }
}

TEST(WarpClip, InsideOutsideAndContainingPolygons) {
    qxtest::forEachLevel([&](int level) {
        // Inside, touching sides, repeated vertex kept.
        const std::vector<RealPoint> inside = {{0, 0}, {10, 2}, {10, 2}, {3, 10}};
        bool touched = true;
        expectPoints(clip(level, inside, 0, 0, 10, 10, &touched), inside);
        EXPECT_FALSE(touched);
        // Beyond one side: nothing.
        EXPECT_TRUE(clip(level, {{11, 0}, {15, 0}, {15, 5}}, 0, 0, 10, 10, &touched).empty());
        EXPECT_FALSE(touched);
        // A diamond containing the rectangle gives exactly its corners.
        expectPoints(clip(level, {{5, -20}, {30, 5}, {5, 30}, {-20, 5}}, 0, 0, 10, 10),
                     {{10, 10}, {0, 10}, {0, 0}, {10, 0}});
        // One vertex on a side, the rest outside: that vertex alone.
        expectPoints(clip(level, {{3.5, 0}, {8, -4}, {1, -6}}, 0, 0, 10, 10), {{3.5, 0}});
        // Touching at a corner only.
        expectPoints(clip(level, {{10, 10}, {14, 12}, {12, 16}}, 0, 0, 10, 10), {{10, 10}});
        // An edge along the top side: adjacent duplicates merged, first and last kept.
        expectPoints(clip(level, {{-2, 0}, {12, 0}, {12, -5}, {-2, -5}}, 0, 0, 10, 10), {{0, 0}, {10, 0}, {0, 0}});
        expectPoints(clip(level, {{12, 0}, {12, -5}, {-2, -5}, {-2, 0}}, 0, 0, 10, 10), {{10, 0}, {0, 0}});
        // A segment across one side: intersection, inner end, intersection again.
        expectPoints(clip(level, {{15, 5}, {5, 5}}, 0, 0, 10, 10), {{10, 5}, {5, 5}, {10, 5}});
    });
}

TEST(WarpClip, SnapsNearSideVerticesAndMergesThem) {
    // After the bottom side is clipped, (1 + ulp, 8) lies between two vertices
    // on x = 1 at the height of one of them: it snaps onto the side and then
    // equals its neighbour, which is removed. Three units off, it stays.
    const double near1 = nextafter(1.0, 2.0);
    const double far1 = nextafter(nextafter(near1, 2.0), 2.0);
    qxtest::forEachLevel([&](int level) {
        expectPoints(clip(level, {{5, 12}, {5, 2}, {1, 2}, {near1, 8}, {1, 8}}, 1, 0, 10, 10),
                     {{5, 10}, {5, 2}, {1, 2}, {1, 8}, {3, 10}});
        expectPoints(clip(level, {{5, 12}, {5, 2}, {1, 2}, {far1, 8}, {1, 8}}, 1, 0, 10, 10),
                     {{5, 10}, {5, 2}, {1, 2}, {far1, 8}, {1, 8}, {3, 10}});
    });
}

// ---- row spans ------------------------------------------------------------------------------

std::vector<RowSpan> spans(int level, const std::vector<RealPoint>& poly, int flag, int rows) {
    std::vector<RowSpan> table(rows + 2, RowSpan{-99, -99});
    cores(level).fillRowSpans(poly.data(), static_cast<int32_t>(poly.size()), flag, table.data());
    return table;
}

TEST(WarpSpans, SquaresTrianglesPointsAndSegments) {
    qxtest::forEachLevel([&](int level) {
        auto sq = spans(level, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1, 11);
        for (int r = 0; r <= 10; ++r) {
            EXPECT_EQ(sq[r].first, 0);
            EXPECT_EQ(sq[r].last, 10);
        }
        EXPECT_EQ(sq[11].first, -99);
        auto inv = spans(level, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0, 11);
        for (int r = 0; r <= 10; ++r) {
            EXPECT_EQ(inv[r].first, 10);
            EXPECT_EQ(inv[r].last, 0);
        }
        auto tri = spans(level, {{2.3, 1.2}, {8.7, 4.5}, {1.1, 7.9}}, 1, 6);
        const RowSpan want[] = {{3, 3}, {2, 5}, {2, 7}, {2, 7}, {2, 5}, {2, 3}};
        for (int r = 0; r < 6; ++r) {
            EXPECT_EQ(tri[r].first, want[r].first) << "row " << r + 2;
            EXPECT_EQ(tri[r].last, want[r].last) << "row " << r + 2;
        }
        EXPECT_EQ(tri[6].first, -99);
        auto pt = spans(level, {{2.5, 3.0}}, 1, 1);
        EXPECT_EQ(pt[0].first, 2);
        EXPECT_EQ(pt[0].last, 2);
        auto seg = spans(level, {{2, 3}, {7, 3}}, 1, 1);
        EXPECT_EQ(seg[0].first, 2);
        EXPECT_EQ(seg[0].last, 7);
        EXPECT_EQ(seg[1].first, -99);
        // Tie at the top: lowest index; the horizontal step on the backward chain is skipped.
        auto tie = spans(level, {{10, 0}, {10, 10}, {0, 10}, {0, 0}}, 1, 11);
        for (int r = 0; r <= 10; ++r) {
            EXPECT_EQ(tie[r].first, 0);
            EXPECT_EQ(tie[r].last, 10);
        }
    });
}

TEST(WarpSpans, EndTolerance) {
    qxtest::forEachLevel([&](int level) {
        // Vertical edges at x = 3 + 5e-14 and 7 - 5e-14, then at 3.5 on both sides.
        auto a = spans(level, {{3 + 5e-14, 0}, {7 - 5e-14, 0}, {7 - 5e-14, 2}, {3 + 5e-14, 2}}, 1, 3);
        EXPECT_EQ(a[1].first, 3);
        EXPECT_EQ(a[1].last, 7);
        auto b = spans(level, {{3.5, 0}, {3.5, 0}, {3.5, 2}, {3.5, 2}}, 1, 3);
        EXPECT_EQ(b[1].first, 4);
        EXPECT_EQ(b[1].last, 3);
    });
}

TEST(WarpSpans, LevelFourRoundsTheRowEndOnce) {
    const std::vector<RealPoint> tri = {
        {0.05267196621949655, 4.065528859239813}, {80, 10}, {52.15367953549955, 30.00225591165131}};
    const auto ref = spans(0, tri, 1, 26);
    EXPECT_EQ(ref[13 - 5].first, 18);
    qxtest::forEachLevel([&](int level) {
        const auto got = spans(level, tri, 1, 26);
        for (int r = 5; r <= 30; ++r) {
            const int want = (level == 4 && r == 13) ? 19 : ref[r - 5].first;
            EXPECT_EQ(got[r - 5].first, want) << "row " << r;
            EXPECT_EQ(got[r - 5].last, ref[r - 5].last) << "row " << r;
        }
    });
}

// An edge that rises by a few subnormals has an infinite slope: its row end
// is taken between the edge's ends, not as infinity times zero (a NaN,
// which converted to the span INT32_MIN).
TEST(WarpSpans, EdgesOfInfiniteSlope) {
    qxtest::forEachLevel([&](int level) {
        const auto sq = spans(level, {{0, 0}, {10, 1e-310}, {10, 5}, {0, 5}}, 1, 6);
        EXPECT_EQ(sq[0].first, 0);
        EXPECT_EQ(sq[0].last, 0);
        for (int r = 1; r <= 5; ++r) {
            EXPECT_EQ(sq[r].first, 0) << "row " << r;
            EXPECT_EQ(sq[r].last, 10) << "row " << r;
        }
        // Rising through row 0 from just above it: the crossing lies half way.
        const auto mid = spans(level, {{0, -1e-310}, {10, 1e-310}, {10, 5}, {0, 5}}, 1, 6);
        EXPECT_EQ(mid[0].first, 0);
        EXPECT_EQ(mid[0].last, 5);
        EXPECT_EQ(mid[1].last, 10);
    });
}

// The walk ends on any outline, NaN coordinates included (no comparison
// advances a chain past a NaN); such spans have no meaning.
TEST(WarpSpans, TheWalkEndsOnNaN) {
    const double nan = NAN;
    const std::vector<std::vector<RealPoint>> polys = {
        {{nan, nan}, {nan, nan}, {nan, nan}, {nan, nan}},
        {{0, 0}, {nan, 3}, {5, nan}, {0, 4}},
        {{0, nan}, {10, 0}, {10, 5}, {0, 5}},
        {{1, 1}, {nan, nan}},
    };
    qxtest::forEachLevel([&](int level) {
        for (const auto& p : polys) {
            std::vector<RowSpan> table(64, RowSpan{-99, -99});
            cores(level).fillRowSpans(p.data(), static_cast<int32_t>(p.size()), 1, table.data() + 32);
        }
    });
}

// A range of rows that ends on the last int32 row: the walk fills both rows
// and stops there instead of stepping past INT32_MAX.
TEST(WarpSpans, RowsUpToTheLastInt32Row) {
    qxtest::forEachLevel([&](int level) {
        const auto top = spans(level, {{0, 2147483645.5}, {10, 2147483645.5}, {10, 2147483647.0}, {0, 2147483647.0}}, 1, 2);
        for (int r = 0; r < 2; ++r) {
            EXPECT_EQ(top[r].first, 0) << "row " << r;
            EXPECT_EQ(top[r].last, 10) << "row " << r;
        }
        EXPECT_EQ(top[2].first, -99);
    });
}

// Every row of a convex polygon whose vertices lie between rows is crossed by
// exactly one edge on each side: its span is the ceiling and floor (with the
// 1e-13 tolerance) of those two edges' x at the row, (y - S.y) * slope + S.x
// in the level's arithmetic. Random turned, scaled and sheared rectangles of
// up to a few hundred rows, mirrored ones (turning the other way, flag 0)
// included.
TEST(WarpSpans, EveryRowTakesTheEdgesThatCrossIt) {
    qxtest::Random rnd(8117);
    struct Poly { std::vector<RealPoint> v; int flag; };
    std::vector<Poly> polys;
    for (int i = 0; i < 60; ++i) {
        const double a = rnd.uniform(0, 35999) * 0.00017453292519943295, s = 0.5 + rnd.uniform(0, 250) / 100.0;
        const double w = rnd.uniform(2, 300) + 0.37, h = rnd.uniform(2, 300) + 0.61, sh = rnd.uniform(-50, 50) / 100.0;
        const double cx = rnd.uniform(-200, 200) + 0.13, cy = rnd.uniform(-200, 200) + 0.29;
        const double mx = i % 2 ? -1.0 : 1.0;  // a mirror reverses the orientation
        Poly p;
        const double xs[4] = {0, w, w, 0}, ys[4] = {0, 0, h, h};
        for (int k = 0; k < 4; ++k) {
            const double x = mx * (xs[k] + sh * ys[k]) * s, y = ys[k] * s;
            p.v.push_back({cos(a) * x - sin(a) * y + cx, sin(a) * x + cos(a) * y + cy});
        }
        const RealPoint e0 = {p.v[1].x - p.v[0].x, p.v[1].y - p.v[0].y}, e1 = {p.v[2].x - p.v[1].x, p.v[2].y - p.v[1].y};
        p.flag = e0.x * e1.y - e0.y * e1.x > 0 ? 1 : 0;
        polys.push_back(p);
    }
    qxtest::forEachLevel([&](int level) {
        for (size_t i = 0; i < polys.size(); ++i) {
            const std::vector<RealPoint>& v = polys[i].v;
            double top = v[0].y, bottom = v[0].y;
            for (const RealPoint& q : v) top = q.y < top ? q.y : top, bottom = q.y > bottom ? q.y : bottom;
            const int first = static_cast<int>(ceil(top)), last = static_cast<int>(floor(bottom));
            const auto got = spans(level, v, polys[i].flag, last - first + 1);
            for (int r = first; r <= last; ++r) {
                double ends[2];
                int found = 0;
                for (int k = 0; k < 4; ++k) {
                    const RealPoint& p0 = v[k];
                    const RealPoint& p1 = v[(k + 1) % 4];
                    const RealPoint& sv = p0.y < p1.y ? p0 : p1;  // the edge's upper end
                    const RealPoint& ev = p0.y < p1.y ? p1 : p0;
                    if (!(sv.y < r && r < ev.y)) continue;
                    const double slope = (ev.x - sv.x) / (ev.y - sv.y);
                    ends[found++] = level == 4 ? fma(r - sv.y, slope, sv.x) : (r - sv.y) * slope + sv.x;
                }
                ASSERT_EQ(found, 2) << "polygon " << i << " row " << r;
                const double left = ends[0] < ends[1] ? ends[0] : ends[1];
                const double right = ends[0] < ends[1] ? ends[1] : ends[0];
                int wantFirst = static_cast<int>(ceil(left)), wantLast = static_cast<int>(floor(right));
                if (1e-13 > (left + 1.0) - wantFirst) wantFirst -= 1;
                if (1e-13 > (1.0 - right) + wantLast) wantLast += 1;
                const RowSpan& sp = got[r - first];
                EXPECT_EQ(sp.first, wantFirst) << "polygon " << i << " row " << r;
                EXPECT_EQ(sp.last, wantLast) << "polygon " << i << " row " << r;
            }
            EXPECT_EQ(got[last - first + 1].first, -99) << "polygon " << i;
        }
    });
}

// ---- coverage rows ---------------------------------------------------------------------

CornerQuad quadOf(double x0, double y0, double x1, double y1) {
    return CornerQuad{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}

TEST(WarpCoverage, RowRangesAndTheirEdgeCases) {
    qxtest::forEachLevel([&](int level) {
        const auto& k = cores(level);
        int32_t first = 555, last = 555;
        RowSpan table[16];
        // Wholly outside: nothing stored.
        const CornerQuad away = quadOf(20, 20, 30, 30);
        EXPECT_EQ(k.warpRowRangeAndSpans(&away, 0, 0, 9, 9, 1, table, &first, &last), 0);
        EXPECT_EQ(first, 555);
        // A thin band between rows: rows stored, result 0, table untouched.
        table[0] = {-99, -99};
        const CornerQuad band = quadOf(1, 2.3, 5, 2.7);
        EXPECT_EQ(k.warpRowRangeAndSpans(&band, 0, 0, 9, 9, 1, table, &first, &last), 0);
        EXPECT_EQ(first, 3);
        EXPECT_EQ(last, 2);
        EXPECT_EQ(table[0].first, -99);
        const CornerQuad ends = quadOf(1, 2.0, 5, 5.0);
        EXPECT_EQ(k.warpRowRangeAndSpans(&ends, 0, 0, 9, 9, 1, nullptr, &first, &last), 1);
        EXPECT_EQ(first, 2);
        EXPECT_EQ(last, 5);
        const CornerQuad inner = quadOf(1, 2.3, 5, 4.7);
        EXPECT_EQ(k.warpRowRangeAndSpans(&inner, 0, 0, 9, 9, 1, nullptr, &first, &last), 1);
        EXPECT_EQ(first, 3);
        EXPECT_EQ(last, 4);
        const CornerQuad sliver = quadOf(6.2, 1, 6.8, 5);
        EXPECT_EQ(k.warpRowRangeAndSpans(&sliver, 0, 0, 9, 9, 1, nullptr, &first, &last), 0);
        // Touching the destination at one corner: one pixel.
        const CornerQuad corner = {{{9, 9}, {12, 9.5}, {13, 14}, {9.5, 12}}};
        EXPECT_EQ(k.warpRowRangeAndSpans(&corner, 0, 0, 9, 9, 1, table, &first, &last), 1);
        EXPECT_EQ(first, 9);
        EXPECT_EQ(last, 9);
        EXPECT_EQ(table[0].first, 9);
        EXPECT_EQ(table[0].last, 9);
        // Half-pixel shift of a 4x4 source: inner rows 1..3, outer rows 0..4.
        const double shift[6] = {1, 0, 0, 0, 1, 0.5};
        CornerQuad q;
        k.affineMapCorners(shift, 0, 0, 3, 3, &q);
        EXPECT_EQ(k.warpRowRangeAndSpans(&q, 0, 0, 9, 9, k.quadOrientation(&q), table, &first, &last), 1);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(last, 3);
        EXPECT_EQ(table[0].first, 0);
        EXPECT_EQ(table[0].last, 3);
        k.affineMapRealCorners(shift, -0.5, -0.5, 3.5, 3.5, &q);
        EXPECT_EQ(k.warpRowRangeAndSpans(&q, 0, 0, 9, 9, k.quadOrientation(&q), table, &first, &last), 1);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 4);
    });
}

// Coordinates near the largest double: the corners are finite but the
// clipper's intersections overflow. The routine reports it and writes
// neither the rows nor the table.
TEST(WarpCoverage, OutlinesThatOverflowAreReported) {
    const double big[6] = {1e200, 1e200, 0, -1e200, 1e200, 0};
    const double wide[6] = {1e308, 3.315, 3.102, -307.42, -2.57, -1.262};
    qxtest::forEachLevel([&](int level) {
        const auto& k = cores(level);
        RowSpan table[16];
        for (auto& t : table) t = {-99, -99};
        int32_t first = 555, last = 555;
        CornerQuad q;
        k.affineMapCorners(big, 0, 0, 5, 4, &q);
        EXPECT_EQ(k.warpRowRangeAndSpans(&q, 0, 0, 8, 6, k.quadOrientation(&q), table, &first, &last),
                  qx::coverageNotFinite);
        k.affineMapRealCorners(wide, -0.5, -0.5, 1.5, 64.5, &q);
        EXPECT_EQ(k.warpRowRangeAndSpans(&q, 0, 0, 262, 0, k.quadOrientation(&q), table, &first, &last),
                  qx::coverageNotFinite);
        EXPECT_EQ(first, 555);
        EXPECT_EQ(last, 555);
        for (const auto& t : table) EXPECT_EQ(t.first, -99);
    });
}

}  // namespace
