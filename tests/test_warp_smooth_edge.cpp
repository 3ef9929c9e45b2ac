// The smooth-edge pass of the nearest warp, pixel for pixel against a scalar
// model of its rule: the walk of each slanted edge of the clipped quadrangle
// by rows (steep) or by columns (shallow, 45 degrees included), the crossing
// of each walked row or column (at level 4 one fused multiply-add), the skip
// where the edge passes exactly through a pixel centre, the inner and outer
// pixel and their coverage, the two pairs of records that keep an outer pixel
// at a corner from being blended by the second edge, and the blend itself.
// The pass runs under the warp exports on plans the library builds, at many
// slopes and tilings, and directly on hand-made quadrangles and span tables.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "test_copy_layout_support.h"
#include "test_warp_support.h"

namespace {

using qx::CornerQuad;
using qx::RealPoint;
using qx::RowSpan;
using qx::WarpPlan;
using warptest::WarpLayout;

// ---- the model ------------------------------------------------------------------------------------

// Interleaved 8-bit or 16-bit pixels of the whole destination, with two
// guard rows above and below and padding at the end of every row; all of
// these bytes are compared.
struct Pixels {
    int w, h, channels, sampleBytes, step;
    std::vector<uint8_t> bytes;
    Pixels(int w_, int h_, int channels_, int sampleBytes_)
        : w(w_), h(h_), channels(channels_), sampleBytes(sampleBytes_), step(w_ * channels_ * sampleBytes_ + 6),
          bytes(static_cast<size_t>(step) * (h_ + 4)) {}
    int px() const { return channels * sampleBytes; }
    uint8_t* at(int x, int y) {
        return bytes.data() + static_cast<size_t>(y + 2) * step + static_cast<size_t>(x) * px();
    }
    uintptr_t origin() { return reinterpret_cast<uintptr_t>(at(0, 0)); }
    int sample(int x, int y, int ch) {
        const uint8_t* p = at(x, y) + ch * sampleBytes;
        return sampleBytes == 1 ? p[0] : p[0] | (p[1] << 8);
    }
    void setSample(int x, int y, int ch, int v) {
        uint8_t* p = at(x, y) + ch * sampleBytes;
        p[0] = static_cast<uint8_t>(v);
        if (sampleBytes == 2) p[1] = static_cast<uint8_t>(v >> 8);
    }
};

// The table the pass consults: the outer spans when the plan has them, else
// the inner spans, else none.
struct Coverage {
    const RowSpan* table = nullptr;
    int first = 0, last = -1;
    explicit Coverage(const WarpPlan& p) {
        if (p.outerSpans)
            table = p.outerSpans, first = p.outerFirstRow, last = p.outerLastRow;
        else if (p.innerSpans)
            table = p.innerSpans, first = p.innerFirstRow, last = p.innerLastRow;
    }
    bool covers(int x, int y) const {
        if (!table || y < first || y > last) return false;
        return table[y - first].first <= x && x <= table[y - first].last;
    }
};

// The outer pixel takes its own value weighted by ow plus the inner pixel's
// weighted by iw, rounded half up; level 4 fuses both products.
void blendModel(int level, Pixels& img, int ox, int oy, int ix, int iy, double ow, double iw) {
    for (int ch = 0; ch < img.channels; ++ch) {
        const double old = img.sample(ox, oy, ch), v = img.sample(ix, iy, ch);
        double sum;
        if (level == 4) {
            sum = std::fma(v, iw, std::fma(old, ow, 0.5));
        } else {
            const double a = old * ow, b = v * iw;
            sum = (a + b) + 0.5;
        }
        img.setSample(ox, oy, ch, static_cast<int>(std::trunc(sum)));
    }
}

struct Spot {
    int x, y;
    bool operator==(const Spot& o) const { return x == o.x && y == o.y; }
};

struct PassCounts {
    int blended = 0, centres = 0, recordSkips = 0;
};

// The pass over the tile x0..x1, y0..y1 of img, as one level does it.
PassCounts passModel(int level, Pixels& img, const CornerQuad& quad, int orientation, const WarpPlan& plan, int x0,
                     int y0, int x1, int y1) {
    PassCounts counts;
    RealPoint poly[qx::clipBufferVertices], work[qx::clipBufferVertices];
    for (int i = 0; i < 4; ++i) poly[i] = quad.p[i];
    int32_t n = 4;
    // Every level's clipper gives the same polygon; a level this processor
    // cannot run is modelled with the clipper of level 0.
    const int clipLevel = level <= qxtest::machineLevel() ? level : 0;
    warptest::geometrySeams(clipLevel).clipPolygonToRect(poly, work, &n, x0, y0, x1, y1);
    if (n < 3) return counts;
    const Coverage cov(plan);
    // The outer pixels recorded at the first and the last walked row or
    // column, now and as they stood when the edge being walked began.
    struct Records {
        Spot first{-1000, -1000}, last{-1000, -1000};
    } now, before;
    for (int i = 0; i < n; ++i) {
        const RealPoint S = poly[i], E = poly[(i + 1) % n];
        const double dx = E.x - S.x, dy = E.y - S.y;
        if (std::fabs(dy) <= 1e-10 || std::fabs(dx) <= 1e-10) continue;  // axis-parallel
        before = now;
        // A steep edge is walked by rows (y), a shallow one, 45 degrees
        // included, by columns (x); the other coordinate is crossed.
        const bool byRows = std::fabs(dy) > std::fabs(dx);
        const double walkS = byRows ? S.y : S.x, walkE = byRows ? E.y : E.x, crossS = byRows ? S.x : S.y;
        const double walkDelta = byRows ? dy : dx, crossDelta = byRows ? dx : dy;
        const int from = static_cast<int>(std::ceil(std::min(walkS, walkE)));
        const int to = static_cast<int>(std::floor(std::max(walkS, walkE)));
        const double slope = crossDelta / walkDelta;
        // The covered side lies towards the lower crossed coordinate when the
        // orientation flag and the direction of the walk agree (rows), or
        // disagree (columns).
        const bool forward = walkDelta > 0;
        const bool innerBelow = byRows ? (orientation != 0) == forward : (orientation != 0) != forward;
        const int lowLimit = byRows ? x0 : y0, highLimit = byRows ? x1 : y1;
        for (int w = from; w <= to; ++w) {
            const double d = static_cast<double>(w) - walkS;
            double m;
            if (level == 4) {
                m = std::fma(d, slope, crossS);
            } else {
                const double product = d * slope;
                m = product + crossS;
            }
            const int below = static_cast<int>(std::floor(m)), above = static_cast<int>(std::ceil(m));
            const int innerAt = innerBelow ? below : above, outerAt = innerBelow ? above : below;
            if (m == innerAt) {
                ++counts.centres;  // through a pixel centre
                continue;
            }
            if (std::min(innerAt, outerAt) < lowLimit || std::max(innerAt, outerAt) > highLimit) continue;
            const Spot in = byRows ? Spot{innerAt, w} : Spot{w, innerAt};
            const Spot out = byRows ? Spot{outerAt, w} : Spot{w, outerAt};
            if (!cov.covers(in.x, in.y) || cov.covers(out.x, out.y)) continue;
            const bool end = w == from || w == to;
            if (w == from) now.first = out;
            if (w == to) now.last = out;
            if (end && (out == before.first || out == before.last)) {
                ++counts.recordSkips;
                continue;
            }
            blendModel(level, img, out.x, out.y, in.x, in.y, std::fabs(m - outerAt), std::fabs(m - innerAt));
            ++counts.blended;
        }
    }
    return counts;
}

// The first differing pixel of two images of the same size, as text, or "".
std::string firstDifference(Pixels& got, Pixels& want) {
    for (int y = 0; y < got.h; ++y)
        for (int x = 0; x < got.w; ++x)
            if (memcmp(got.at(x, y), want.at(x, y), static_cast<size_t>(got.px())) != 0)
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       std::to_string(got.sample(x, y, 0)) + ", the model gives " + std::to_string(want.sample(x, y, 0));
    return got.bytes == want.bytes ? "" : "bytes outside the pixels changed";
}

// ---- plans the library builds, through the warp exports -------------------------------------------

struct PlanCase {
    std::string name;
    double m[2][3];
    int direction;  // 0: the matrix maps source to destination
};

// Rotations by angles around the source centre and matrices whose edges have
// exact slopes: 45 degrees with and without pixel centres on the edges,
// slopes of 1/2 and 2 through centres on every other row or column, shears,
// mirrors (orientation 0) and decimal offsets.
std::vector<PlanCase> planCases() {
    std::vector<PlanCase> out = {
        {"45 degrees off the centres", {{1, -1, 30.25}, {1, 1, 2}}, 0},
        {"45 degrees through the centres", {{1, -1, 30}, {1, 1, 2}}, 0},
        {"45 degrees mirrored", {{-1, 1, 33.5}, {1, 1, 2.75}}, 0},
        {"slope 1/2 through centres", {{1, 0.5, 5}, {0, 1, 3}}, 0},
        {"slope 2 through centres", {{1, 0, 4}, {0.5, 1, 2}}, 0},
        {"shear of tenths", {{1, 0.3, 2.1}, {0.1, 1, 4.3}}, 0},
        {"mirrored shear", {{-1, 0.4, 40.2}, {0.2, 1, 1.7}}, 0},
        {"scaled and turned", {{1.3, -0.45, 17.3}, {0.35, 1.1, 0.6}}, 0},
        {"destination to source", {{0.8, 0.3, -6.5}, {-0.25, 0.9, 4.2}}, 1},
        // Corners on whole rows or columns where two steep or two shallow edges meet.
        {"steep edges meeting", {{0.25, -0.5, 24}, {1, 1, 2}}, 0},
        {"shallow edges meeting", {{1, 1, 3}, {0.25, -0.5, 20}}, 0},
        {"steep edges meeting off the centres", {{0.25, -0.5, 24.5}, {1, 1, 2}}, 0},
    };
    static const double angles[] = {1, 10, 26.565, 30, 44.9, 45, 45.1, 60, 80, 89.5, 100, 135, 170, 225, 300, 315};
    for (double a : angles) {
        PlanCase c{"rotation by " + std::to_string(a), {{0, 0, 0}, {0, 0, 0}}, 0};
        double xs, ys;
        qxtest::impl(qx::tables::zebiGetRotateShift, 0)(14.5, 10.5, a, &xs, &ys);
        qxtest::impl(qx::tables::zebiGetRotateTransform, 0)(a, xs + 17.3, ys + 16.1, c.m);
        out.push_back(c);
    }
    return out;
}

struct Tiling {
    int w, h;
};
const Tiling tilings[] = {{64, 56}, {17, 13}, {8, 8}, {5, 56}, {64, 3}, {23, 31}};

constexpr int srcW = 30, srcH = 22, dstW = 64, dstH = 56;

// Warps the destination tile by tile.
void warpTiles(int level, const WarpLayout& l, Pixels& src, Pixels& dst, const uint8_t* plan, const Tiling& t) {
    for (int y = 0; y < dstH; y += t.h)
        for (int x = 0; x < dstW; x += t.w)
            warptest::warpTile(level, l, src.at(0, 0), src.step, dst.at(x, y), dst.step, PixelOffset{x, y},
                               RegionSize{t.w, t.h}, plan);
}

TEST(WarpSmoothEdge, PassUnderTheExportsFollowsTheModelPixelForPixel) {
    const std::vector<PlanCase> cases = planCases();
    qxtest::forEachLevel([&](int level) {
        PassCounts total;
        for (size_t ci = 0; ci < cases.size(); ++ci) {
            const PlanCase& c = cases[ci];
            const std::string& name = c.name;
            for (const WarpLayout& l : warptest::warpLayouts()) {
                for (int mode : {7, 0x17, 0xF0}) {
                    warptest::PlanBuffer plan;
                    const ResultCode init = qxtest::impl(qx::tables::zebiWarpAffineNearestInit, level)(
                        RegionSize{srcW, srcH}, RegionSize{dstW, dstH}, l.sampleType(), c.m, c.direction, l.channels,
                        mode, nullptr, 1, plan.data());
                    ASSERT_EQ(init, 0) << name;
                    Pixels src(srcW, srcH, l.channels, l.sampleBytes), start(dstW, dstH, l.channels, l.sampleBytes);
                    qxtest::Random rng(static_cast<uint32_t>(ci * 7 + level));
                    rng.fill(src.bytes.data(), src.bytes.size());
                    rng.fill(start.bytes.data(), start.bytes.size());
                    for (const Tiling& t : tilings) {
                        // The warp without the pass, then the model's pass over each tile.
                        Pixels want = start, got = start;
                        WarpPlan& h = plan.header();
                        h.smoothEdge = 0;
                        warpTiles(level, l, src, want, plan.data(), t);
                        h.smoothEdge = 1;
                        for (int y = 0; y < dstH; y += t.h)
                            for (int x = 0; x < dstW; x += t.w) {
                                const PassCounts n = passModel(level, want, h.edgeQuad, h.edgeOrientation, h, x, y,
                                                               std::min(x + t.w, dstW) - 1, std::min(y + t.h, dstH) - 1);
                                total.blended += n.blended, total.centres += n.centres;
                                total.recordSkips += n.recordSkips;
                            }
                        warpTiles(level, l, src, got, plan.data(), t);
                        const std::string d = firstDifference(got, want);
                        ASSERT_EQ(d, "") << name << ", " << l.name << ", border " << mode << ", tiles " << t.w << "x"
                                         << t.h;
                    }
                }
            }
        }
        // The cases reach every branch of the rule.
        EXPECT_GT(total.blended, 10000);
        EXPECT_GT(total.centres, 100);
        EXPECT_GT(total.recordSkips, 20);
    });
}

// ---- hand-made quadrangles, through the pass itself ---------------------------------------------

constexpr int imgW = 48, imgH = 40;

// A parallelogram P0, P0 + u, P0 + u + v, P0 + v and the span table of the
// pixel centres inside it, one entry per image row.
struct HandQuad {
    CornerQuad quad;
    int orientation;
    std::vector<RowSpan> spans;
};

HandQuad handQuad(RealPoint p0, RealPoint u, RealPoint v) {
    HandQuad q;
    q.quad.p[0] = p0;
    q.quad.p[1] = {p0.x + u.x, p0.y + u.y};
    q.quad.p[2] = {p0.x + u.x + v.x, p0.y + u.y + v.y};
    q.quad.p[3] = {p0.x + v.x, p0.y + v.y};
    const RealPoint* P = q.quad.p;
    q.orientation = (P[3].x - P[2].x) * (P[0].y - P[3].y) - (P[0].x - P[3].x) * (P[3].y - P[2].y) > 0 ? 1 : 0;
    for (int y = 0; y < imgH; ++y) {
        RowSpan s{0, -1};
        bool any = false;
        for (int x = 0; x < imgW; ++x) {
            bool inside = true;
            for (int i = 0; i < 4; ++i) {
                const RealPoint a = P[i], b = P[(i + 1) % 4];
                const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
                inside = inside && (q.orientation ? cross >= 0 : cross <= 0);
            }
            if (inside) {
                if (!any) s.first = x;
                s.last = x, any = true;
            }
        }
        q.spans.push_back(s);
    }
    return q;
}

// Quadrangles with one-decimal corners, whose crossings fall on or within
// rounding of pixel centres, exact 45-degree and exact-slope edges through
// centres, and both orientations.
std::vector<HandQuad> handQuads() {
    std::vector<HandQuad> out = {
        handQuad({20, 2}, {16, 16}, {-14, 14}),           // 45 degrees, corners on centres
        handQuad({20.5, 2.25}, {16, 16}, {-14, 14}),      // 45 degrees off the centres
        handQuad({20.5, 2.25}, {-14, 14}, {16, 16}),      // the same, turning the other way
        handQuad({4, 3}, {30, 15}, {-2, 20}),             // slopes 1/2 and 1/10 through centres
        handQuad({10, 1}, {6, 30}, {25, 5}),              // slopes 1/5 and 5
        handQuad({3.5, 6.5}, {40, 1}, {1, 30}),           // nearly axis-parallel
        handQuad({2.3, 1.7}, {3.0, 30.0}, {30.0, 3.0}),   // slopes of a tenth
        handQuad({40.1, 3.3}, {-30.0, 9.0}, {-6.0, 27.0}),
        handQuad({10.5, 2}, {4, 20}, {-6, 15}),           // steep edges meeting on whole rows
        handQuad({2, 10.5}, {20, 4}, {15, -6}),           // shallow edges meeting on whole columns
        handQuad({30.3, 1}, {-7, 21}, {8.5, 16}),
        // Corners on the image's sides where the fused crossing of the edge
        // falls just outside the tile: the pair is not blended although its
        // inner pixel is covered and its outer one is not.
        handQuad({30, 5}, {7, -5}, {-2.5, 19.0 / 3.0}),
        handQuad({9, 25}, {-9, 10}, {8, -2}),
        handQuad({8, 23}, {-8, -11}, {5, -2.0 / 3.0}),
        handQuad({9, 25}, {-9, -10}, {5, -5.0 / 3.0}),
        handQuad({4, 9}, {-4, 5}, {0.5, 8.0 / 3.0}),
    };
    qxtest::Random rng(77);
    while (out.size() < 60) {
        const RealPoint p0 = {rng.uniform(50, 250) / 10.0, rng.uniform(10, 120) / 10.0};
        const RealPoint u = {rng.uniform(-150, 200) / 10.0, rng.uniform(0, 150) / 10.0};
        const RealPoint v = {rng.uniform(-200, 150) / 10.0, rng.uniform(50, 250) / 10.0};
        const double x[4] = {p0.x, p0.x + u.x, p0.x + u.x + v.x, p0.x + v.x};
        const double y[4] = {p0.y, p0.y + u.y, p0.y + u.y + v.y, p0.y + v.y};
        const double cross = u.x * v.y - u.y * v.x;
        if (std::fabs(cross) < 40 || *std::min_element(x, x + 4) < 0 || *std::max_element(x, x + 4) > imgW - 1 ||
            *std::max_element(y, y + 4) > imgH - 1)
            continue;
        out.push_back(handQuad(p0, u, v));
    }
    return out;
}

struct Rect {
    int x0, y0, x1, y1;
};
const Rect handTiles[] = {{0, 0, imgW - 1, imgH - 1}, {5, 4, 30, 25}, {0, 0, 20, imgH - 1},
                          {17, 9, imgW - 1, 33}, {10, 10, 12, 11}, {24, 0, 24, imgH - 1}};

// Plans holding the quadrangle's spans as the inner table; with `outer` the
// same spans as the outer table over an inner table one pixel narrower,
// which the pass must not consult; with neither no table at all.
enum class Tables { inner, outer, none };

void handPlan(warptest::PlanBuffer& plan, const HandQuad& q, Tables tables) {
    std::fill(plan.words.begin(), plan.words.end(), 0.0);
    WarpPlan& h = plan.header();
    h.edgeQuad = q.quad;
    h.edgeOrientation = q.orientation;
    if (tables == Tables::none) return;
    RowSpan* a = plan.spans(0);
    RowSpan* b = plan.spans(q.spans.size());
    for (size_t i = 0; i < q.spans.size(); ++i) {
        a[i] = q.spans[i];
        b[i] = RowSpan{q.spans[i].first + 1, q.spans[i].last - 1};
    }
    if (tables == Tables::inner) {
        h.innerSpans = a, h.innerFirstRow = 0, h.innerLastRow = imgH - 1;
    } else {
        h.outerSpans = a, h.outerFirstRow = 0, h.outerLastRow = imgH - 1;
        h.innerSpans = b, h.innerFirstRow = 0, h.innerLastRow = imgH - 1;
    }
}

TEST(WarpSmoothEdge, PassOnHandMadeQuadranglesFollowsTheModelPixelForPixel) {
    const std::vector<HandQuad> quads = handQuads();
    qxtest::forEachLevel([&](int level) {
        const qx::WarpNearestCores& seams = warptest::nearestSeams(level);
        PassCounts total;
        for (size_t qi = 0; qi < quads.size(); ++qi) {
            const HandQuad& q = quads[qi];
            for (const WarpLayout& l : warptest::warpLayouts())
                for (Tables tables : {Tables::inner, Tables::outer, Tables::none})
                    for (const Rect& r : handTiles) {
                        warptest::PlanBuffer plan;
                        handPlan(plan, q, tables);
                        Pixels got(imgW, imgH, l.channels, l.sampleBytes);
                        qxtest::Random rng(static_cast<uint32_t>(qi * 3 + level));
                        rng.fill(got.bytes.data(), got.bytes.size());
                        Pixels want = got;
                        const PassCounts n =
                            passModel(level, want, q.quad, q.orientation, plan.header(), r.x0, r.y0, r.x1, r.y1);
                        total.blended += n.blended, total.centres += n.centres, total.recordSkips += n.recordSkips;
                        if (tables == Tables::none) {
                            EXPECT_EQ(n.blended, 0);
                        }
                        seams.warpSmoothEdge(got.origin(), got.step, l.passFormat(), &q.quad, r.x0, r.y0, r.x1, r.y1,
                                             q.orientation, &plan.header());
                        const std::string d = firstDifference(got, want);
                        ASSERT_EQ(d, "") << "quadrangle " << qi << ", " << l.name << ", tables "
                                         << static_cast<int>(tables) << ", tile " << r.x0 << "," << r.y0 << " to "
                                         << r.x1 << "," << r.y1;
                    }
        }
        EXPECT_GT(total.blended, 5000);
        EXPECT_GT(total.centres, 100);
        EXPECT_GT(total.recordSkips, 20);
    });
}

// The pass reaches no pixel outside its tile, not even one it would write
// back unchanged: at level 4 the crossing of an edge that ends on the
// image's first row can fall just above it, next to a covered pixel. The
// image starts at an inaccessible page.
TEST(WarpSmoothEdge, PassReachesNoPixelAboveTheFirstRow) {
    const HandQuad quads[] = {handQuad({30, 5}, {7, -5}, {-2.5, 19.0 / 3.0}), handQuad({20.5, 2.25}, {16, 16}, {-14, 14})};
    qxtest::forEachLevel([&](int level) {
        for (const HandQuad& q : quads)
            for (const WarpLayout& l : warptest::warpLayouts()) {
                warptest::PlanBuffer plan;
                handPlan(plan, q, Tables::inner);
                Pixels want(imgW, imgH, l.channels, l.sampleBytes);
                qxtest::Random rng(static_cast<uint32_t>(level + 40));
                rng.fill(want.bytes.data(), want.bytes.size());
                Pixels got = want;
                const size_t n = static_cast<size_t>(want.step) * imgH;
                layouttest::FencedBytes fenced(n);
                memcpy(fenced.atStart(), got.at(0, 0), n);
                passModel(level, want, q.quad, q.orientation, plan.header(), 0, 0, imgW - 1, imgH - 1);
                warptest::nearestSeams(level).warpSmoothEdge(reinterpret_cast<uintptr_t>(fenced.atStart()), want.step,
                                                             l.passFormat(), &q.quad, 0, 0, imgW - 1, imgH - 1,
                                                             q.orientation, &plan.header());
                memcpy(got.at(0, 0), fenced.atStart(), n);
                ASSERT_EQ(firstDifference(got, want), "") << l.name;
            }
    });
}

// The cases can tell the level-4 crossing and blend from the others: the
// fused model and the two-rounding model disagree on some pixels, so a level
// using the other's arithmetic would be seen.
TEST(WarpSmoothEdge, FusedAndRoundedModelsDifferOnTheCases) {
    const std::vector<HandQuad> quads = handQuads();
    int differing = 0, centresDiffer = 0;
    for (const HandQuad& q : quads) {
        warptest::PlanBuffer plan;
        handPlan(plan, q, Tables::inner);
        for (const Rect& r : handTiles) {
            Pixels a(imgW, imgH, 1, 2);
            qxtest::Random rng(5);
            rng.fill(a.bytes.data(), a.bytes.size());
            Pixels b = a;
            const PassCounts na = passModel(0, a, q.quad, q.orientation, plan.header(), r.x0, r.y0, r.x1, r.y1);
            const PassCounts nb = passModel(4, b, q.quad, q.orientation, plan.header(), r.x0, r.y0, r.x1, r.y1);
            centresDiffer += na.centres != nb.centres;
            for (int y = 0; y < imgH; ++y)
                for (int x = 0; x < imgW; ++x) differing += a.sample(x, y, 0) != b.sample(x, y, 0);
        }
    }
    EXPECT_GT(differing, 0);
    EXPECT_GT(centresDiffer, 0);
}

}  // namespace
