// The nearest warp reads only its source's pixels, for every plan Init
// accepts, at every level, with every border kind and the smooth edge: the
// source lies against an inaccessible page on one side and marker bytes on
// the other (and in the padding of every row), so that a read beside it
// either faults or brings a marker byte into the destination. Plans whose
// rounding lets a covered pixel's computed position leave the source (row
// starts that drift over many rows, outlines of ill-conditioned or tiny
// matrices, column sequences that drift across wide tiles) must treat that
// pixel as an outside pixel of their border kind: left as it was
// (transparent), clamped to the edge (replicate) or clamped or the border
// value (constant). Every written pixel must be a whole source pixel or the
// border value, and nothing outside the tile may change.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "concurrent_bytes.h"
#include "fuzz_support.h"
#include "test_warp_support.h"

namespace {

using warptest::WarpLayout;
namespace tables = qx::tables;

// Byte values no source byte takes: beside the source, the destination's
// canary and the constant border value.
constexpr uint8_t kOutside = 0xEE, kCanary = 0x5A, kBorder = 0x5B;

bool isMarker(uint8_t b) { return b == kOutside || b == kCanary || b == kBorder; }

// A source image of random bytes that are no markers, with kOutside in the
// padding of every row (two pixels) and in `margin` bytes on one side, and
// an inaccessible page on the other: right after the last pixel of the last
// row (pageAfter) or right before the first pixel of row 0.
struct FencedSource {
    int px;
    int32_t step;
    std::unique_ptr<fuzz::GuardedBlock> block;
    uint8_t* origin;

    FencedSource(const WarpLayout& l, RegionSize size, bool pageAfter, size_t margin, qxtest::Random& rng)
        : px(l.px()), step(size.width * l.px() + 2 * l.px()) {
        const size_t rowBytes = size_t(size.width) * px;
        const size_t image = size_t(step) * size_t(size.height - 1) + rowBytes;
        block.reset(new fuzz::GuardedBlock(image + margin, pageAfter, 0));
        memset(block->data(), kOutside, image + margin);
        origin = block->data() + (pageAfter ? margin : 0);
        for (int32_t y = 0; y < size.height; ++y)
            for (size_t i = 0; i < rowBytes; ++i) {
                uint8_t b;
                do b = static_cast<uint8_t>(rng.next() >> 24);
                while (isMarker(b));
                origin[size_t(y) * step + i] = b;
            }
    }
};

// The plan of one level in memory of the size that level's size query gives;
// empty where the query or Init refuses the arguments.
std::vector<double> planOf(int level, const WarpLayout& l, RegionSize src, RegionSize dst, const double c[2][3],
                           int direction, int32_t border, int32_t smooth) {
    int32_t size = 0, init = 0;
    if (qxtest::impl(tables::zebiWarpAffineGetSize, level)(src, dst, l.sampleType(), c, 1, direction, border, &size,
                                                           &init) < 0)
        return {};
    std::vector<double> plan(size_t(size) / sizeof(double) + 1, 0.0);
    const double v = l.sampleBytes == 1 ? kBorder : kBorder * 257;  // kBorder in every byte
    const double value[4] = {v, v, v, v};
    if (qxtest::impl(tables::zebiWarpAffineNearestInit, level)(src, dst, l.sampleType(), c, direction, l.channels,
                                                               border, value, smooth,
                                                               reinterpret_cast<uint8_t*>(plan.data())) < 0)
        return {};
    return plan;
}

// One warp of a tile into a destination of canaries with a pixel of them on
// every side and a few more bytes at the end of every row; "" when every
// tile pixel is what the border kind allows and nothing else changed, else
// what went wrong.
std::string warpAndJudge(int level, const WarpLayout& l, const FencedSource& src, const std::vector<double>& plan,
                         PixelOffset at, RegionSize tile, int32_t border, bool smooth) {
    const int px = l.px();
    const int32_t step = (tile.width + 2) * px + 2 * l.sampleBytes + (l.sampleBytes == 1 ? 1 : 0);
    std::vector<uint8_t> dst(size_t(step) * size_t(tile.height + 2), kCanary);
    uint8_t* first = dst.data() + step + px;
    const ResultCode r = warptest::warpTile(level, l, src.origin, src.step, first, step, at, tile, plan.data());
    if (r < 0) return "result " + std::to_string(r);
    const int kind = border & 0xF;
    const bool leaves = (border & 0xF0) == 0xF0 || kind == 7;
    for (int32_t y = 0; y < tile.height + 2; ++y)
        for (int32_t b = 0; b < step; ++b) {
            const size_t i = size_t(y) * step + size_t(b);
            const int32_t x = b / px - 1;
            const bool inTile = y >= 1 && y <= tile.height && b >= px && x < tile.width;
            if (!inTile) {
                if (dst[i] != kCanary)
                    return "byte " + std::to_string(b) + " of row " + std::to_string(y - 1) + " outside the tile changed";
                continue;
            }
            if (smooth || b % px != px - 1) continue;  // judged once per pixel, at its last byte
            const uint8_t* p = &dst[i + 1 - size_t(px)];
            int canaries = 0, borders = 0, outside = 0, markers = 0;
            for (int k = 0; k < px; ++k) {
                canaries += p[k] == kCanary;
                borders += p[k] == kBorder;
                outside += p[k] == kOutside;
                markers += isMarker(p[k]);
            }
            if (outside == 0) {
                if (canaries == px && (leaves || r == resultNoOverlap)) continue;
                if (borders == px && kind == 6) continue;
                if (markers == 0) continue;
            }
            return "pixel (" + std::to_string(at.x + x) + ", " + std::to_string(at.y + y - 1) + ")" +
                   (outside ? " holds a byte from beside the source"
                    : canaries == px ? " was not written"
                                     : " holds no source pixel");
        }
    return "";
}

struct Reproducer {
    const char* name;
    double c[2][3];
    int direction;
    RegionSize src, dst;
    PixelOffset at;
    RegionSize tile;
};

std::string describe(const double c[2][3], int direction) {
    char text[240];
    snprintf(text, sizeof text, "{%.17g, %.17g, %.17g; %.17g, %.17g, %.17g} direction %d", c[0][0], c[0][1], c[0][2],
             c[1][0], c[1][1], c[1][2], direction);
    return text;
}

// The border modes and smooth-edge flags every plan is warped with.
struct Mode {
    int32_t border, smooth;
};
const std::vector<Mode> allModes = {{7, 0}, {6, 0}, {1, 0}, {0xF0, 0}, {0x16, 0}, {7, 1}, {0xF0, 1}};

// Warps one plan at one level in every mode, layout and source placement;
// counts the plans Init accepted.
void expectReadsOnlyTheSource(int level, const std::vector<WarpLayout>& layouts, const std::vector<Mode>& modes,
                              const double c[2][3], int direction, RegionSize srcSize, RegionSize dstSize,
                              PixelOffset at, RegionSize tile, const std::string& name, int* accepted) {
    for (const WarpLayout& l : layouts)
        for (const Mode& m : modes) {
            const std::vector<double> plan = planOf(level, l, srcSize, dstSize, c, direction, m.border, m.smooth);
            if (plan.empty()) continue;
            ++*accepted;
            for (bool pageAfter : {true, false}) {
                qxtest::Random rng(uint32_t(srcSize.width * 31 + srcSize.height));
                const FencedSource src(l, srcSize, pageAfter, m.smooth ? 0 : 256, rng);
                const std::string fault = warpAndJudge(level, l, src, plan, at, tile, m.border, m.smooth != 0);
                if (!fault.empty()) {
                    ADD_FAILURE() << name << " " << describe(c, direction) << ", " << l.name << ", border "
                                  << m.border << (m.smooth ? " smooth" : "") << ", source " << srcSize.width << " x "
                                  << srcSize.height << (pageAfter ? " (page after)" : " (page before)") << ", tile ("
                                  << at.x << ", " << at.y << ") " << tile.width << " x " << tile.height << ": "
                                  << fault;
                    return;
                }
            }
        }
}

// The three ways in which positions computed within rounding of the outline
// used to reach beside the source: row starts that drift down a tall tile
// (the additions of c01 to a value as large as c00 x), the outline's
// rounding amplified by a tiny or nearly dependent coefficient (through the
// forward matrix, 1e15 and more), and the column sequence of levels 0 and 1
// that drifts across a wide tile from its first column.
TEST(WarpReads, ReproducersReadOnlyTheSource) {
    const double c1[2][3] = {{1048576, 0.0019540786743164062, -35183919103986.25}, {0, 1, 0}};
    const double c2[2][3] = {{-1e-14, 0, 4}, {-50, -1.15, 90900}};
    const double c2b[2][3] = {{-1e-14, 0, 4}, {-50, -1.15, 91000}};
    const double c3[2][3] = {{-0.32516325234161136, -0.62764480942816658, 4549077.6508540446},
                             {-0.87361454172708453, -1.6862902813880449, 12221952.974105632}};
    const double c4[2][3] = {{1048575.8722774917, 0, -180243900974.31714}, {0, 1, 0}};
    // c2 given the other way: its inverse, formed as Init forms it, with direction 0.
    double c2inv[2][3];
    {
        const double* m = &c2[0][0];
        const double d = m[0] * m[4] - m[1] * m[3];
        c2inv[0][0] = m[4] / d, c2inv[0][1] = -m[1] / d, c2inv[0][2] = (m[1] * m[5] - m[4] * m[2]) / d;
        c2inv[1][0] = -m[3] / d, c2inv[1][1] = m[0] / d, c2inv[1][2] = (m[3] * m[2] - m[0] * m[5]) / d;
    }
    // The tiny coefficient's reads left the source in rows 2 to 30 of the
    // whole destination as one tile: its first 64 rows as a tile start their
    // sequences at the same row.
    const RegionSize band = {2403, 64};
    const Reproducer cases[] = {
        {"row starts drift", {}, 1, {16, 616}, {33554431, 616}, {33553998, 0}, {5, 616}},
        {"tiny coefficient", {}, 1, {10, 16}, {2403, 2070}, {0, 0}, band},
        {"tiny coefficient, offset 91000", {}, 1, {10, 16}, {2403, 2070}, {0, 0}, band},
        {"tiny coefficient as its inverse", {}, 0, {10, 16}, {2403, 2070}, {0, 0}, band},
        {"nearly dependent rows", {}, 1, {23, 21}, {33554355, 1354}, {13987549, 1273}, {46, 22}},
        {"column sequence drifts", {}, 1, {16, 2}, {171897, 2}, {0, 1}, {171897, 1}},
    };
    const double (*matrices[])[3] = {c1, c2, c2b, c2inv, c3, c4};
    int accepted = 0;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        Reproducer r = cases[i];
        memcpy(r.c, matrices[i], sizeof r.c);
        // The wide tiles in the layouts of the smallest and the largest
        // pixel (in the first alone under an emulated processor).
        std::vector<WarpLayout> layouts = warptest::warpLayouts();
        if (r.tile.width * int64_t(r.tile.height) > 100000)
            layouts = qxtest::emulated() ? std::vector<WarpLayout>{layouts[0]}
                                         : std::vector<WarpLayout>{layouts[0], layouts[4]};
        qxtest::forEachLevel([&](int level) {
            expectReadsOnlyTheSource(level, layouts, allModes, r.c, r.direction, r.src, r.dst, r.at, r.tile, r.name,
                                     &accepted);
        });
    }
    EXPECT_GT(accepted, 0);
}

// The transparent kind leaves a covered pixel whose position drifted out of
// the source as it was, without rewriting it: a thread that writes those
// pixels (and every other pixel the warp leaves) while the warp runs over
// and over loses none of its writes. The drifting row starts of the first
// reproducer put such pixels in the covered spans of the tile's last rows.
TEST(WarpReads, LeftPixelsAreNotRewritten) {
    const double c[2][3] = {{1048576, 0.0019540786743164062, -35183919103986.25}, {0, 1, 0}};
    const RegionSize srcSize = {16, 616}, dstSize = {33554431, 616}, tile = {5, 616};
    const PixelOffset at = {33553998, 0};
    const WarpLayout& l = warptest::warpLayouts()[2];  // 8u C4
    int levelsWithLeftCovered = 0;
    qxtest::forEachLevel([&](int level) {
        const std::vector<double> plan = planOf(level, l, srcSize, dstSize, c, 1, 7, 0);
        ASSERT_FALSE(plan.empty());
        const qx::WarpPlan& h = *reinterpret_cast<const qx::WarpPlan*>(plan.data());
        qxtest::Random rng(3);
        const FencedSource src(l, srcSize, true, 256, rng);
        const int32_t step = tile.width * 4;
        std::vector<uint8_t> dst(size_t(step) * tile.height, kCanary);
        ASSERT_EQ(warptest::warpTile(level, l, src.origin, src.step, dst.data(), step, at, tile, plan.data()), resultOk);
        std::vector<uint8_t*> left;
        int leftCovered = 0;
        for (int32_t y = 0; y < tile.height; ++y)
            for (int32_t x = 0; x < tile.width; ++x) {
                uint8_t* p = &dst[size_t(y) * step + size_t(x) * 4];
                if (p[0] != kCanary || p[1] != kCanary || p[2] != kCanary || p[3] != kCanary) continue;
                for (int k = 0; k < 4; ++k) left.push_back(p + k);
                const int32_t row = at.y + y, column = at.x + x;
                if (row >= h.innerFirstRow && row <= h.innerLastRow) {
                    const qx::RowSpan& span = h.innerSpans[row - h.innerFirstRow];
                    leftCovered += column >= span.first && column <= span.last;
                }
            }
        if (leftCovered == 0) return;
        ++levelsWithLeftCovered;
        const qxtest::ConcurrentWriteResult r = qxtest::writeUntouchedBytesDuring(left, [&] {
            warptest::warpTile(level, l, src.origin, src.step, dst.data(), step, at, tile, plan.data());
        }, qxtest::emulated() ? 20 : 200, qxtest::emulated() ? 200 : 2000);
        EXPECT_EQ(r.lostWrites, 0u) << leftCovered << " covered pixels left";
    });
    EXPECT_GT(levelsWithLeftCovered, 0);
}

// A random plan of the sweep: one destination pixel of the tile mapped onto
// or near an edge of the source, through a rotation and scale, a matrix of
// nearly dependent rows, one with a tiny coefficient, a steep one whose row
// starts drift down a tall tile far to the right of a wide destination, a
// steep one across a wide one-row tile, or random coefficients.
struct RandomPlan {
    double c[2][3];
    int direction;
    RegionSize src, dst;
    PixelOffset at;
    RegionSize tile;
};

double uniform(qxtest::Random& rng, double lo, double hi) { return lo + (hi - lo) * (rng.next() / 4294967296.0); }
double signOf(qxtest::Random& rng) { return (rng.next() & 1) ? 1.0 : -1.0; }
double powerOfTen(qxtest::Random& rng, double lo, double hi) { return pow(10.0, uniform(rng, lo, hi)); }

// A coordinate on or near an edge of n pixels: the centre of the first or
// last pixel, the outline grown by half a pixel, or just inside or outside
// either, or anywhere.
double nearEdge(qxtest::Random& rng, int n) {
    const double tiny = powerOfTen(rng, -12, -2) * signOf(rng);
    switch (rng.uniform(0, 6)) {
        case 0: return 0;
        case 1: return n - 1;
        case 2: return -0.5 + tiny;
        case 3: return n - 0.5 + tiny;
        case 4: return tiny;
        case 5: return n - 1 + tiny;
        default: return uniform(rng, -1, n);
    }
}

RandomPlan randomPlan(qxtest::Random& rng) {
    RandomPlan p;
    p.src = {rng.uniform(2, 40), rng.uniform(2, 40)};
    p.direction = rng.uniform(0, 1);
    const int kinds[] = {0, 1, 1, 2, 2, 2, 3, 3, 4, 5};
    const int kind = kinds[rng.uniform(0, 9)];
    double a, b, d, e;  // the linear part: {a, b; d, e}
    if (kind == 0) {
        const double t = uniform(rng, 0, 6.283185307179586);
        const double s1 = pow(2.0, uniform(rng, -4, 4)), s2 = pow(2.0, uniform(rng, -4, 4));
        a = s1 * cos(t), b = -s2 * sin(t), d = s1 * sin(t), e = s2 * cos(t);
    } else if (kind == 1) {
        // The second row a multiple of the first, turned by a small angle.
        a = powerOfTen(rng, -2, 2) * signOf(rng), b = powerOfTen(rng, -2, 2) * signOf(rng);
        const double t = powerOfTen(rng, -2, 2) * signOf(rng), eps = powerOfTen(rng, -10, -7) * signOf(rng);
        d = t * a - eps * b, e = t * b + eps * a;
    } else if (kind == 2) {
        // One row of a tiny and a plain coefficient, the other row large.
        do {
            a = powerOfTen(rng, -15.5, -12.5) * signOf(rng), b = rng.uniform(0, 1) ? 0 : powerOfTen(rng, -16, -13);
            d = powerOfTen(rng, 0, 2) * signOf(rng), e = powerOfTen(rng, -1, 1) * signOf(rng);
        } while (fabs(a * e) < 4e-16);
        if (rng.uniform(0, 1)) std::swap(a, d), std::swap(b, e);
    } else if (kind == 3 || kind == 4) {
        // Given as the destination-to-source matrix, mostly within a factor
        // of two of 2^20, where the roundings of the sums reach a pixel.
        p.direction = 1;
        a = pow(2.0, rng.uniform(0, 4) ? uniform(rng, 19, 20.5) : uniform(rng, 10, 19)) * signOf(rng);
        b = kind == 3 ? uniform(rng, 0, 0.01) * signOf(rng) : 0;
        d = rng.uniform(0, 1) ? 0 : uniform(rng, -0.01, 0.01);
        e = signOf(rng);
    } else {
        a = powerOfTen(rng, -3, 3) * signOf(rng), b = powerOfTen(rng, -3, 3) * signOf(rng);
        d = powerOfTen(rng, -3, 3) * signOf(rng), e = powerOfTen(rng, -3, 3) * signOf(rng);
    }
    // The destination and the tile: far to the right and tall for the
    // drifting rows, one wide row for the drifting columns, else anywhere.
    if (kind == 3) {
        p.tile = {rng.uniform(1, 8), rng.uniform(400, 1500)};
        p.dst = {rng.uniform(1 << 24, 33554431), rng.uniform(p.tile.height, 4000)};
    } else if (kind == 4) {
        p.tile = {rng.uniform(2000, 20000), 1};
        p.dst = {rng.uniform(p.tile.width, 250000), rng.uniform(1, 50)};
    } else {
        p.tile = {rng.uniform(1, 70), rng.uniform(1, 70)};
        if (rng.uniform(0, 4) == 0) p.tile.height = rng.uniform(200, 700), p.tile.width = rng.uniform(1, 10);
        const bool far = rng.uniform(0, kind == 1 ? 1 : 3) == 0;
        p.dst = {rng.uniform(p.tile.width, far ? 33554431 : 3000), rng.uniform(p.tile.height, 3000)};
    }
    p.at = {rng.uniform(0, p.dst.width - p.tile.width), rng.uniform(0, p.dst.height - p.tile.height)};
    // One pixel of the tile (for the drifting rows one of its last rows)
    // onto a point near an edge of the source.
    const double px = p.at.x + rng.uniform(0, p.tile.width - 1);
    const double py = p.at.y + (kind == 3 ? p.tile.height - 1 - rng.uniform(0, 9) : rng.uniform(0, p.tile.height - 1));
    const double sx = nearEdge(rng, p.src.width), sy = nearEdge(rng, p.src.height);
    p.c[0][0] = a, p.c[0][1] = b, p.c[1][0] = d, p.c[1][1] = e;
    if (p.direction == 1) {
        p.c[0][2] = sx - (a * px + b * py), p.c[1][2] = sy - (d * px + e * py);
    } else {
        p.c[0][2] = px - (a * sx + b * sy), p.c[1][2] = py - (d * sx + e * sy);
    }
    return p;
}

// A sweep of random plans that put covered pixels at the source's edges,
// each through every level in one layout and three of the modes.
TEST(WarpReads, RandomPlansReadOnlyTheSource) {
    const int count = qxtest::emulated() ? 50 : 500;
    qxtest::Random rng(46);
    int accepted = 0;
    for (int i = 0; i < count; ++i) {
        const RandomPlan p = randomPlan(rng);
        const WarpLayout& l = warptest::warpLayouts()[size_t(rng.uniform(0, 4))];
        std::vector<Mode> modes = allModes;
        for (size_t k = 0; k < 3; ++k) std::swap(modes[k], modes[k + size_t(rng.uniform(0, int(modes.size() - 1 - k)))]);
        modes.resize(3);
        qxtest::forEachLevel([&](int level) {
            expectReadsOnlyTheSource(level, {l}, modes, p.c, p.direction, p.src, p.dst, p.at, p.tile,
                                     "random plan " + std::to_string(i), &accepted);
        });
    }
    EXPECT_GT(accepted, count);
}

}  // namespace

namespace {

// ---- the runs over spans guard themselves --------------------------------------------------

// A source of random pixels that are no markers, with kOutside in the eight
// rows above and below it and in the sixteen pixels left and right of every
// row, so that a read beside it brings a marker into the destination.
struct MarkedSource {
    int px;
    int32_t step;
    std::vector<uint8_t> bytes;
    uint8_t* origin;

    MarkedSource(int pixelBytes, RegionSize size, qxtest::Random& rng)
        : px(pixelBytes), step((size.width + 32) * pixelBytes), bytes(size_t(step) * size_t(size.height + 16), kOutside) {
        origin = bytes.data() + size_t(step) * 8 + size_t(16 * px);
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t i = 0; i < size.width * px; ++i) {
                uint8_t b;
                do b = static_cast<uint8_t>(rng.next() >> 24);
                while (isMarker(b));
                origin[size_t(y) * step + size_t(i)] = b;
            }
    }
    const uint8_t* pixel(int32_t x, int32_t y) const { return origin + y * step + x * px; }
};

// The size of the marked sources.
constexpr RegionSize kMarkedSize = {12, 9};

// Runs body(level, layout, source) at every level for every layout, on a
// marked source of kMarkedSize drawn from `seed`.
template <class Body>
void forEachMarkedSource(uint32_t seed, Body body) {
    qxtest::forEachLevel([&](int level) {
        for (const WarpLayout& l : warptest::warpLayouts()) {
            qxtest::Random rng(uint32_t(l.px()) * seed + uint32_t(level));
            const MarkedSource src(l.px(), kMarkedSize, rng);
            body(level, l, src);
        }
    });
}

// A run of n columns from column s whose source position at column x is
// (xr + x kx, yr + x ky), every value exact, so that every level's sequence
// gives the same indices.
struct RunCase {
    const char* name;
    int32_t s, n;
    double xr, kx, yr, ky;
};

// What one destination column of a kernel's run must hold: the source
// pixel of its index where that lies inside the source, else (the index
// outside) the pixel as it was for the transparent kind and the index
// clamped into the source for the others.
const uint8_t* expectedPixel(const MarkedSource& src, int32_t kind, const RunCase& r, int32_t x) {
    const RegionSize size = kMarkedSize;
    int32_t sx = int32_t(r.xr + x * r.kx + 0.5), sy = int32_t(r.yr + x * r.ky + 0.5);
    const bool inside = sx >= 0 && sx < size.width && sy >= 0 && sy < size.height;
    if (!inside && kind == 7) return nullptr;
    sx = std::min(std::max(sx, 0), size.width - 1);
    sy = std::min(std::max(sy, 0), size.height - 1);
    return src.pixel(sx, sy);
}

// "" when columns first .. last of a destination row (a pixel of canaries
// on either side) hold what the run asks for in columns a .. b and their
// canaries elsewhere; else the first column that does not.
std::string judgeRow(const std::vector<uint8_t>& dst, int px, const MarkedSource& src, int32_t kind, const RunCase& r,
                     int32_t a, int32_t b, int32_t first, int32_t last) {
    for (int32_t x = -1; x <= last + 1; ++x) {
        const uint8_t* got = &dst[size_t((x + 1) * px)];
        const bool written = x >= first && x <= last && x >= a && x <= b;
        const uint8_t* want = written ? expectedPixel(src, kind, r, x) : nullptr;
        const bool ok = want ? memcmp(got, want, size_t(px)) == 0
                             : std::all_of(got, got + px, [](uint8_t v) { return v == kCanary; });
        if (!ok) {
            const bool marker = std::any_of(got, got + px, [](uint8_t v) { return v == kOutside; });
            return "column " + std::to_string(x) + (marker ? " holds a byte from beside the source" : " is wrong");
        }
    }
    return "";
}

const RunCase kRunCases[] = {
    {"inside, the source's whole row", 3, 12, -3, 1, 2, 0},
    {"last column one past the source", 3, 13, -3, 1, 2, 0},
    {"first column one before it", 5, 9, -7, 1, 4, 0},
    {"long run, last columns past it", 0, 40, 2.125, 0.25, 8.125, 0},
    {"the row below the source", 1, 12, -1, 1, 8.75, 0},
    {"down past the last row", 0, 17, 1.125, 0.5, 5.125, 0.25},
    {"up past the first row", 2, 12, 0.125, 0.75, 4.25, -0.5},
    {"one column, one past the corner", 20, 1, -8, 1, 8.25, 0},
    {"steep, past the last column", 4, 9, -4.25, 1.5, 3.375, 0},
};

// The cases above and, for every run length of 1 to 17 (every tail of
// every level's steps), a run whose last column lies one past the source.
std::vector<RunCase> runCases() {
    std::vector<RunCase> cases(std::begin(kRunCases), std::end(kRunCases));
    for (int32_t n = 1; n <= 17; ++n) cases.push_back({"length n, last column past the source", 2, n, 12.0 - (n + 1), 1, 3, 0});
    return cases;
}

// Each level's run over a span, called directly with starts and lengths
// whose ends lie outside the source, guards itself: it reads nothing beside
// the source and treats the pixels whose index lies outside as outside
// pixels of the border kind. A caller that cuts its runs otherwise than the
// kernels do today reaches the same check.
TEST(WarpReads, RunsOverSpansGuardThemselves) {
    forEachMarkedSource(7, [](int level, const WarpLayout& l, const MarkedSource& src) {
        const int px = l.px();
        const qx::WarpSpanRunFn run = warptest::kernelRuns(level).spanRun[warptest::seamLayout(l)];
        for (int32_t kind : {7, 1, 6})
            for (const RunCase& r : runCases()) {
                const double c[6] = {r.kx, 0, 0, r.ky, 0, 0};
                const int32_t last = r.s + r.n - 1;
                std::vector<uint8_t> dst(size_t((last + 3) * px), kCanary);
                run(kind, reinterpret_cast<uintptr_t>(src.origin), src.step, reinterpret_cast<uintptr_t>(dst.data() + px),
                    kMarkedSize.width - 1, kMarkedSize.height - 1, r.s, r.n, r.xr, r.yr, c);
                EXPECT_EQ(judgeRow(dst, px, src, kind, r, r.s, last, 0, last), "")
                    << "level " << level << ", " << l.name << ", kind " << kind << ": " << r.name << " (" << r.s
                    << ", " << r.n << ")";
            }
    });
}

// The kernels' rows, handed spans whose columns leave the source (as a span
// table that claims too much would give them), guard those columns the
// same way: the replicate and constant rows clamp every column of the row
// part, the transparent row leaves the columns whose index lies outside.
TEST(WarpReads, KernelRowsGuardSpansThatLeaveTheSource) {
    forEachMarkedSource(11, [](int level, const WarpLayout& l, const MarkedSource& src) {
        const int px = l.px();
        const qx::WarpKernelRowFn row = warptest::kernelRuns(level).row[warptest::seamLayout(l)];
        for (int32_t kind : {7, 1, 6})
            for (const RunCase& r : runCases())
                for (int cut = 0; cut < 3; ++cut) {
                    // The row part reaches past the span on both sides, cuts
                    // it on the left, or holds no span at all.
                    const double c[6] = {r.kx, 0, 0, r.ky, 0, 0};
                    const qx::RowSpan span = {r.s, r.s + r.n - 1};
                    const int32_t first = cut == 1 ? r.s + r.n / 2 : std::max(0, r.s - 3);
                    const int32_t last = span.last + 2;
                    std::vector<uint8_t> dst(size_t((last + 3) * px), kCanary);
                    row(kind, reinterpret_cast<uintptr_t>(src.origin), src.step,
                        reinterpret_cast<uintptr_t>(dst.data() + px), kMarkedSize.width - 1, kMarkedSize.height - 1,
                        first, last, cut == 2 ? nullptr : &span, r.xr, r.yr, c);
                    // The transparent row writes the span's columns only.
                    const bool transparent = kind == 7;
                    const int32_t a = transparent ? span.first : first;
                    const int32_t b = transparent ? (cut == 2 ? first - 1 : span.last) : last;
                    EXPECT_EQ(judgeRow(dst, px, src, kind, r, a, b, first, last), "")
                        << "level " << level << ", " << l.name << ", kind " << kind << ": " << r.name << " (" << r.s
                        << ", " << r.n << "), row part " << first << " .. " << last
                        << (cut == 2 ? " without a span" : "");
                }
    });
}

}  // namespace
