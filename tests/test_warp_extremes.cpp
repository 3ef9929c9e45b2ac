// The nearest warp at the ends of the coordinate range, at every level: the
// replicate border for source positions far beyond each edge (past 2^31,
// where a conversion to int32 no longer gives the position), and the
// smooth-edge pass on plans whose outline holds infinities, NaNs or
// coordinates near the int32 limits, which must end and write only pixels
// of the tile.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "test_warp_support.h"

namespace {

using qx::CornerQuad;
using qx::RealPoint;
using qx::WarpPlan;
using warptest::WarpLayout;

namespace tables = qx::tables;

struct Matrix {
    double c[2][3];
    int direction;
};

std::string describe(const Matrix& m) {
    std::string s = "{";
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 3; ++k) s += std::to_string(m.c[r][k]) + (k < 2 ? ", " : r == 0 ? "; " : "}");
    return s + " direction " + std::to_string(m.direction);
}

// The source pixel index of a biased position v + 0.5 in a row or column
// of n pixels, clamped into it; -1 where the position lies so close to a
// pixel boundary that the levels' sums may fall on either side.
int64_t clampedIndex(long double v, int n) {
    const long double b = v + 0.5L;
    if (b >= n) return n - 1;
    if (b < 1) return 0;
    const long double f = floorl(b);
    if (b - f < 1e-6L || f + 1 - b < 1e-6L) return -1;
    return static_cast<int64_t>(f);
}

// A 4 x 3 source of distinct bytes in a layout, and the steps of it and of
// a 9 x 7 destination.
struct SmallImages {
    int px;
    int32_t srcStep, dstStep;
    std::vector<uint8_t> src;
    explicit SmallImages(const WarpLayout& l)
        : px(l.px()), srcStep(4 * px + 2 * l.sampleBytes), dstStep(9 * px + 4), src(size_t(srcStep) * 3) {
        for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + 1);
    }
    // A replicate-border plan from the 4 x 3 source to the 9 x 7 destination.
    static ResultCode replicatePlan(const WarpLayout& l, const double m[2][3], int direction,
                                    warptest::PlanBuffer& plan) {
        const double zeros[4] = {0, 0, 0, 0};
        return qxtest::impl(tables::zebiWarpAffineNearestInit, 0)({4, 3}, {9, 7}, l.sampleType(), m, direction,
                                                                   l.channels, 1, zeros, 0, plan.data());
    }
};

// Replicate border far beyond every edge: each destination pixel takes the
// source pixel nearest its position, the edge one where the position lies
// outside, at every level, in one tile and in a tile inside it. The source
// is 4 x 3; positions past 2^31 (or below -2^31) must clamp to the edge
// they lie beyond, not to the other.
TEST(WarpExtremes, ReplicateBorderFarBeyondEachEdge) {
    const double t31 = 2147483648.0;
    const Matrix cases[] = {
        {{{1, 0, -t31 + 0.25}, {0, 1, 0.5}}, 0},  // source x = x + 2^31 - 0.25: the last column
        {{{1, 0, t31 + 0.25}, {0, 1, 0.5}}, 0},   // the first column
        {{{1, 0, 0.5}, {0, 1, -t31}}, 0},         // the last row
        {{{1, 0, 0.5}, {0, 1, t31}}, 0},          // the first row
        {{{1, 0, -3e9}, {0, 1, 0.5}}, 1},         // the first column
        {{{1, 0, -3e9}, {0, 1, 0.5}}, 0},         // the last column
        {{{1, 0, 0.25}, {0, 1, 3e9}}, 1},         // the last row
        {{{1, 0, 0.25}, {0, 1, -3e9}}, 1},        // the first row
        {{{1e10, 3e9, 0}, {-3e9, 1e10, 0}}, 1},   // far beyond two edges at once, pixel (0, 0) inside
        {{{1e10, 3e9, 0}, {-3e9, 1e10, 0}}, 0},   // the inverse: all but pixel (0, 0) near the origin
        {{{1, 0, t31 - 0.25}, {0, 1, 0.25}}, 1},  // just past 2^31 once biased
        {{{1, 0, t31 - 2.75}, {0, 1, 0.25}}, 1},  // just below 2^31
        {{{-1, 0, 1e15}, {0, -1, -1e15}}, 1},     // a half turn far away
        {{{0.5, 0.25, 5e9}, {-0.25, 0.5, -5e9}}, 0},
        {{{3e9, 0, 0}, {0, -3e9, 1}}, 1},         // every step of a row jumps past 2^31
    };
    const RegionSize srcSize = {4, 3}, dstSize = {9, 7};
    for (const WarpLayout& l : warptest::warpLayouts()) {
        const SmallImages images(l);
        const int px = images.px;
        const int32_t srcStep = images.srcStep, dstStep = images.dstStep;
        const std::vector<uint8_t>& src = images.src;
        for (const Matrix& m : cases) {
            warptest::PlanBuffer plan;
            ASSERT_EQ(SmallImages::replicatePlan(l, m.c, m.direction, plan), resultOk) << l.name << " " << describe(m);
            double c[6];
            memcpy(c, plan.data() + offsetof(WarpPlan, dstToSrc), sizeof c);
            qx::WarpTranslationRecord* record;
            memcpy(&record, plan.data() + offsetof(WarpPlan, translation), sizeof record);
            // The pixel each destination pixel takes (-1: either of two).
            std::vector<int64_t> want(size_t(dstSize.width) * dstSize.height);
            for (int y = 0; y < dstSize.height; ++y)
                for (int x = 0; x < dstSize.width; ++x) {
                    ASSERT_EQ(record, nullptr) << "every case is a general plan";
                    const long double X = (long double)c[0] * x + (long double)c[1] * y + c[2];
                    const long double Y = (long double)c[3] * x + (long double)c[4] * y + c[5];
                    const int64_t sx = clampedIndex(X, srcSize.width), sy = clampedIndex(Y, srcSize.height);
                    want[size_t(y * dstSize.width + x)] = sx < 0 || sy < 0 ? -1 : sy * srcSize.width + sx;
                }
            struct Tile {
                PixelOffset at;
                RegionSize size;
            } tiles[] = {{{0, 0}, dstSize}, {{2, 1}, {5, 4}}, {{8, 6}, {1, 1}}};
            qxtest::forEachLevel([&](int level) {
                for (const Tile& t : tiles) {
                    std::vector<uint8_t> dst(size_t(dstStep) * dstSize.height, 0xA5);
                    const std::vector<uint8_t> before = dst;
                    uint8_t* tile = dst.data() + size_t(t.at.y) * dstStep + size_t(t.at.x) * px;
                    ASSERT_EQ(warptest::warpTile(level, l, src.data(), srcStep, tile, dstStep, t.at, t.size,
                                                 plan.data()),
                              resultOk);
                    for (int y = 0; y < dstSize.height; ++y)
                        for (int x = 0; x < dstSize.width; ++x) {
                            const uint8_t* got = dst.data() + size_t(y) * dstStep + size_t(x) * px;
                            const bool inTile = x >= t.at.x && x < t.at.x + t.size.width && y >= t.at.y &&
                                                y < t.at.y + t.size.height;
                            const int64_t s = want[size_t(y * dstSize.width + x)];
                            const uint8_t* expect =
                                !inTile ? &before[size_t(y) * dstStep + size_t(x) * px]
                                        : s < 0 ? nullptr
                                                : &src[size_t(s / srcSize.width) * srcStep +
                                                       size_t(s % srcSize.width) * px];
                            if (expect && memcmp(got, expect, size_t(px)) != 0) {
                                FAIL() << "level " << level << " " << l.name << " " << describe(m) << " tile at "
                                       << t.at.x << "," << t.at.y << ": pixel " << x << "," << y
                                       << " should be source pixel " << s % srcSize.width << ","
                                       << s / srcSize.width;
                            }
                        }
                }
            });
        }
    }
}

// A translation record whose source offsets lie at the ends of the int32
// range (a shift of about 2^31 saturated there): the replicate border of a
// tile that misses the covered rectangle maps one pixel through the
// record's integer matrix, and every column of it lies beyond the same
// edge, so the tile takes that edge's pixels.
TEST(WarpExtremes, ReplicateBorderThroughAnIntegerMatrixAtTheEndsOfTheRange) {
    const RegionSize srcSize = {4, 3}, dstSize = {9, 7};
    struct Case {
        int32_t offsetX, offsetY;
        int wantX, wantY;
    } cases[] = {
        {INT32_MAX, 1, 3, -1}, {INT32_MIN, 1, 0, -1}, {0, INT32_MAX, -1, 2}, {1, INT32_MIN, -1, 0},
        {INT32_MAX - 4, INT32_MIN + 4, 3, 0},
    };
    const double identity[2][3] = {{1, 0, 0}, {0, 1, 0}};
    for (const WarpLayout& l : warptest::warpLayouts()) {
        const SmallImages images(l);
        for (const Case& c : cases) {
            warptest::PlanBuffer plan;
            ASSERT_EQ(SmallImages::replicatePlan(l, identity, 0, plan), resultOk);
            qx::WarpTranslationRecord* at;
            memcpy(&at, plan.data() + offsetof(WarpPlan, translation), sizeof at);
            ASSERT_NE(at, nullptr);
            qx::WarpTranslationRecord r;
            memcpy(&r, at, sizeof r);
            // Nothing covered: the tile's first pixel is mapped, the rest replicates it.
            r.dstX0 = 1, r.dstX1 = 0, r.dstY0 = 1, r.dstY1 = 0;
            r.srcOffsetX = c.offsetX, r.srcOffsetY = c.offsetY;
            memcpy(at, &r, sizeof r);
            qxtest::forEachLevel([&](int level) {
                for (PixelOffset t : {PixelOffset{0, 0}, PixelOffset{5, 3}}) {
                    std::vector<uint8_t> dst(size_t(images.dstStep) * dstSize.height, 0xA5);
                    uint8_t* tile = dst.data() + size_t(t.y) * images.dstStep + size_t(t.x) * images.px;
                    ASSERT_EQ(warptest::warpTile(level, l, images.src.data(), images.srcStep, tile, images.dstStep, t,
                                                 {dstSize.width - t.x, dstSize.height - t.y}, plan.data()),
                              resultOk);
                    // The mapped pixel is the tile's first: x = t.x, y = t.y.
                    auto clamp = [](int64_t v, int last) { return v < 0 ? 0 : v > last ? last : int(v); };
                    const int sx = c.wantX >= 0 ? c.wantX : clamp(int64_t(t.x) + c.offsetX, srcSize.width - 1);
                    const int sy = c.wantY >= 0 ? c.wantY : clamp(int64_t(t.y) + c.offsetY, srcSize.height - 1);
                    const uint8_t* want = &images.src[size_t(sy) * images.srcStep + size_t(sx) * images.px];
                    for (int y = t.y; y < dstSize.height; ++y)
                        for (int x = t.x; x < dstSize.width; ++x)
                            ASSERT_EQ(memcmp(dst.data() + size_t(y) * images.dstStep + size_t(x) * images.px, want, size_t(images.px)), 0)
                                << "level " << level << " " << l.name << " offsets " << c.offsetX << ","
                                << c.offsetY << " tile at " << t.x << "," << t.y << ": pixel " << x << "," << y;
                }
            });
        }
    }
}

// ---- the smooth-edge pass on plans it was never meant to see -----------------------------------------

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Outlines of hand-made or damaged plans: infinities, NaNs, products that
// overflow, corners near the int32 limits and far beyond them.
std::vector<CornerQuad> hostileQuads() {
    auto q = [](double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
        CornerQuad c;
        const RealPoint p[4] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
        memcpy(c.p, p, sizeof p);
        return c;
    };
    const double lo = -2147483648.0, hi = 2147483647.0;
    return {
        q(kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN),
        q(1.5, 0.5, kNaN, 3.5, 6.5, 4.5, 0.5, 6.5),
        q(kInf, 1, 5, kInf, -kInf, 3, 2, -kInf),
        q(-kInf, -kInf, kInf, -kInf, kInf, kInf, -kInf, kInf),
        q(1e308, 1e308, -1e308, 1e308, -1e308, -1e308, 1e308, -1e308),
        q(1e200, -1e200, 1e200, 1e200, -1e200, 1e200, -1e200, -1e200),
        q(3.3, 1e300, 1e300, 3.3, 4.4, -1e300, -1e300, 4.4),
        q(lo, lo, 5.5, lo, 5.5, 5.5, lo, 5.5),
        q(lo, 2.5, hi, 3.5, hi, hi, lo, 4.5),
        q(lo + 0.5, lo + 0.25, hi - 0.5, lo + 0.75, hi - 0.25, hi - 0.5, lo + 0.25, hi - 0.75),
        q(-3e9, 1.7, 3e9, 2.9, 3e9, 5e9, -3e9, 4.1),
        q(2.2, -5e12, 7.7, 3e12, 2.6, 5e12, -0.4, -3e12),
        q(1.5, 1.25, 7.25, 1.5, 6.5, 5.75, 1.25, 5.5),  // an ordinary slanted outline, as a reference
    };
}

// A plan header with outer spans that cover every pixel of a 9 x 7
// destination in rows 1 to 5 and columns 2 to 6.
void coverageOf(warptest::PlanBuffer& plan) {
    WarpPlan& h = plan.header();
    h.outerFirstRow = 1, h.outerLastRow = 5;
    h.innerFirstRow = 1, h.innerLastRow = 5;
    for (int r = 0; r < 5; ++r) *plan.spans(size_t(r)) = {2, 6};
    h.outerSpans = plan.spans(0);
    h.innerSpans = plan.spans(0);
}

// The pass itself, on every hostile outline, in a tile of a 9 x 7
// destination with guard rows: it returns, and writes only pixels of the
// tile.
TEST(WarpExtremes, SmoothEdgePassEndsOnHostileOutlines) {
    const int w = 9, h = 7;
    struct Tile {
        int x0, y0, x1, y1;
    } tiles[] = {{0, 0, 8, 6}, {2, 1, 6, 4}, {0, 3, 8, 3}};
    for (const WarpLayout& l : warptest::warpLayouts()) {
        const int px = l.px(), step = w * px + 5;
        warptest::PlanBuffer plan;
        coverageOf(plan);
        for (const CornerQuad& quad : hostileQuads())
            for (const Tile& t : tiles)
                for (int32_t orientation : {0, 1})
                    qxtest::forEachLevel([&](int level) {
                        std::vector<uint8_t> img(size_t(step) * (h + 4));
                        qxtest::Random rng(uint32_t(level + 7 * orientation));
                        rng.fill(img.data(), img.size());
                        const std::vector<uint8_t> before = img;
                        const uintptr_t origin = reinterpret_cast<uintptr_t>(img.data()) + 2u * step;
                        warptest::nearestSeams(level).warpSmoothEdge(origin, step, l.passFormat(), &quad, t.x0, t.y0,
                                                                     t.x1, t.y1, orientation, &plan.header());
                        for (size_t i = 0; i < img.size(); ++i) {
                            const int64_t off = int64_t(i) - 2 * step;
                            const int64_t y = off >= 0 ? off / step : -1, x = off >= 0 ? (off % step) / px : -1;
                            const bool inTile = off >= 0 && (off % step) < w * px && x >= t.x0 && x <= t.x1 &&
                                                y >= t.y0 && y <= t.y1;
                            if (!inTile && img[i] != before[i]) {
                                FAIL() << "level " << level << " " << l.name << " quad " << quad.p[0].x << ","
                                       << quad.p[0].y << " ... tile " << t.x0 << "," << t.y0 << "-" << t.x1 << ","
                                       << t.y1 << ": byte " << i << " outside the tile changed";
                            }
                        }
                    });
    }
}

// The warp exports on smooth-edge plans whose outline was replaced by a
// hostile one (as a matrix whose corners overflow leaves it): every call
// returns, with the driver's result, and writes only its tile.
TEST(WarpExtremes, WarpsWithTheSmoothEdgeOnHostilePlansEnd) {
    const RegionSize srcSize = {6, 5}, dstSize = {9, 7};
    const double zeros[4] = {0, 0, 0, 0};
    const double rotation[2][3] = {{0.8, -0.6, 3.1}, {0.6, 0.8, -1.7}};
    for (const WarpLayout& l : warptest::warpLayouts()) {
        const int px = l.px();
        const int32_t srcStep = srcSize.width * px, dstStep = dstSize.width * px + 2;
        std::vector<uint8_t> src(size_t(srcStep) * srcSize.height);
        qxtest::Random rng(5);
        rng.fill(src.data(), src.size());
        for (int32_t border : {7, 0xF0, 1, 6}) {
            struct Built {
                warptest::PlanBuffer plan;
                ResultCode status;
            };
            std::vector<Built*> plans;
            // The rotation's plan with each hostile outline in its place.
            for (const CornerQuad& quad : hostileQuads()) {
                Built* b = new Built;
                b->status = qxtest::impl(tables::zebiWarpAffineNearestInit, 0)(
                    srcSize, dstSize, l.sampleType(), rotation, 0, l.channels, border, zeros, 1, b->plan.data());
                memcpy(b->plan.data() + offsetof(WarpPlan, edgeQuad), &quad, sizeof quad);
                plans.push_back(b);
            }
            for (Built* p : plans) {
                if (p->status < 0) continue;  // refused: no plan to warp with
                qxtest::forEachLevel([&](int level) {
                    for (PixelOffset at : {PixelOffset{0, 0}, PixelOffset{3, 2}}) {
                        const RegionSize size = {dstSize.width - at.x, dstSize.height - at.y};
                        std::vector<uint8_t> dst(size_t(dstStep) * (dstSize.height + 2), 0x5A);
                        uint8_t* tile = dst.data() + size_t(at.y + 1) * dstStep + size_t(at.x) * px;
                        const ResultCode got =
                            warptest::warpTile(level, l, src.data(), srcStep, tile, dstStep, at, size, p->plan.data());
                        EXPECT_EQ(got, p->status == 30 ? ResultCode(30) : resultOk) << l.name << " level " << level;
                        for (int y = -1; y <= dstSize.height; ++y)
                            for (int x = 0; x < dstStep; ++x) {
                                const bool inTile = y >= at.y && y < dstSize.height && x >= at.x * px &&
                                                    x < dstSize.width * px;
                                if (!inTile && dst[size_t(y + 1) * dstStep + size_t(x)] != 0x5A) {
                                    FAIL() << l.name << " level " << level << " border " << border
                                           << ": a byte outside the tile changed at row " << y << ", byte " << x;
                                }
                            }
                    }
                });
            }
            for (Built* p : plans) delete p;
        }
    }
}


// Matrices so steep that a destination pixel spans far more than the whole
// source (scales near 1e200): a covered pixel, admitted within rounding of
// the outline, can map far outside the source, and every border kind must
// still read only the source. The source lies against an inaccessible page
// on one side and then the other; each pixel the warp writes must be a
// source pixel, and nothing outside the tile changes.
TEST(WarpExtremes, SteepMatricesReadOnlyTheSource) {
    const RegionSize srcSize = {6, 5}, dstSize = {9, 7};
    const double zeros[4] = {0, 0, 0, 0};
    const Matrix cases[] = {
        {{{-2, 0.25, 1}, {-1e200, 0.25, 3}}, 1},
        {{{-2, 0.25, 1}, {-1e200, 0.25, 3}}, 0},
        {{{1e-200, 0.25, 1}, {-2, 1e-200, 3}}, 1},
        {{{3e7, 0.25, 1}, {-2, 4e7, 3}}, 0},
        {{{2e6, -1e6, -5e6}, {1e6, 2e6, -4e6}}, 0},
        {{{1e150, 1e150, 0}, {-1e150, 1e150, 3}}, 0},
        {{{1e-150, 1e-150, 1}, {-1e-150, 1e-150, 2}}, 1},
    };
    int warped = 0;
    for (const WarpLayout& l : warptest::warpLayouts()) {
        const int px = l.px();
        const int32_t srcStep = srcSize.width * px, dstStep = dstSize.width * px + 2;
        const size_t srcBytes = size_t(srcStep) * srcSize.height;
        for (bool atEnd : {true, false}) {
            fuzz::GuardedBlock block(srcBytes, atEnd, 0);
            qxtest::Random rng(11);
            rng.fill(block.data(), srcBytes);
            for (const Matrix& m : cases)
                for (int32_t border : {7, 0xF0, 1, 6}) {
                    warptest::PlanBuffer plan;
                    const ResultCode built = qxtest::impl(tables::zebiWarpAffineNearestInit, 0)(
                        srcSize, dstSize, l.sampleType(), m.c, m.direction, l.channels, border, zeros, 0,
                        plan.data());
                    if (built != resultOk) continue;
                    ++warped;
                    qxtest::forEachLevel([&](int level) {
                        std::vector<uint8_t> dst(size_t(dstStep) * dstSize.height, 0x5A);
                        ASSERT_GE(warptest::warpTile(level, l, block.data(), srcStep, dst.data(), dstStep, {0, 0},
                                                     dstSize, plan.data()),
                                  0);
                        for (int y = 0; y < dstSize.height; ++y) {
                            const uint8_t* row = dst.data() + size_t(y) * dstStep;
                            for (int x = 0; x < dstSize.width; ++x) {
                                const uint8_t* got = row + size_t(x) * px;
                                bool fromSource = border == 6 && std::all_of(got, got + px, [](uint8_t b) {
                                    return b == 0;
                                });
                                for (size_t o = 0; !fromSource && o + px <= srcBytes; o += size_t(px))
                                    fromSource = memcmp(got, block.data() + o, size_t(px)) == 0;
                                if (!fromSource && !std::all_of(got, got + px, [](uint8_t b) { return b == 0x5A; }))
                                    FAIL() << l.name << " level " << level << " border " << border << " "
                                           << describe(m) << ": pixel " << x << "," << y
                                           << " is no source pixel";
                            }
                            EXPECT_EQ(row[dstSize.width * px], 0x5A);
                            EXPECT_EQ(row[dstSize.width * px + 1], 0x5A);
                        }
                    });
                }
        }
    }
    EXPECT_GT(warped, 0) << "no case built a plan";
}

}  // namespace
