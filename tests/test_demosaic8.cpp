// Tests of the 8-bit AHD demosaicing: argument checks, clipping and the
// region split, values worked out from the interpolation rules, the
// decision and its tie state, and whole-frame agreement with a direct model
// of the algorithm on the mirror-extended image, with guard bytes around the
// destination and around exactly the work rows a call may use.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demosaic/ahd8_kernels.h"
#include "demosaic/ahd8_split.h"
#include "qxtest.h"

namespace {

using qx::demosaic8::AhdSegment;
using qx::demosaic8::AhdSplit;
using qx::demosaic8::splitAhd8Region;
using qxtest::GuardedImage;
using qxtest::Random;

std::string firstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& expect, int w);

using DemosaicFn = decltype(&zebiDemosaicAHD_8u_C1C3R);
DemosaicFn demosaicAt(int level) { return qxtest::impl(qx::tables::zebiDemosaicAHD_8u_C1C3R, level); }

enum { gridBGGR = 0, gridRGGB = 1, gridGBRG = 2, gridGRBG = 3 };
const int kGrids[4] = {gridBGGR, gridRGGB, gridGBRG, gridGRBG};

// Colour ('R', 'G' or 'B') of pixel (x, y) of the whole image, straight from
// the grid's 2x2 cell at (0, 0). Works for positions outside the image too.
char colourOf(int grid, int x, int y) {
    static const char* const cells[4] = {"BGGR", "RGGB", "GBRG", "GRBG"};
    return cells[grid][2 * (y & 1) + (x & 1)];
}

// Reflection about the edge pixels, repeated until inside.
int reflect(int t, int last) {
    while (t < 0 || t > last) t = t < 0 ? -t : 2 * last - t;
    return t;
}

int sat(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// A source image in a buffer that ends exactly at its last pixel, with row
// padding filled with noise: a read outside the image either trips the
// sanitizer or changes the output when the padding changes.
struct Mosaic {
    int W, H, step;
    std::vector<uint8_t> buf;

    Mosaic(int w, int h, int pad = 3) : W(w), H(h), step(w + pad), buf(static_cast<size_t>((h - 1) * (w + pad) + w)) {}
    uint8_t& at(int x, int y) { return buf[static_cast<size_t>(y * step + x)]; }
    uint8_t at(int x, int y) const { return buf[static_cast<size_t>(y * step + x)]; }
    // Mirror-extended sample.
    int ext(int x, int y) const { return at(reflect(x, W - 1), reflect(y, H - 1)); }
    const uint8_t* data() const { return buf.data(); }
    void scramblePadding(Random& rng) {
        for (int y = 0; y + 1 < H; ++y)
            for (int x = W; x < step; ++x) buf[static_cast<size_t>(y * step + x)] = static_cast<uint8_t>(rng.next());
    }
};

// The colour image every sample of which is one colour's own value.
Mosaic uniformColour(int W, int H, int grid, int r, int g, int b) {
    Mosaic m(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const char c = colourOf(grid, x, y);
            m.at(x, y) = static_cast<uint8_t>(c == 'R' ? r : (c == 'G' ? g : b));
        }
    return m;
}

// Smooth content with noise and flat patches: enough ties (3x3 sums of 0)
// that the tie state matters, enough structure that both directions win.
Mosaic textured(int W, int H, Random& rng) {
    Mosaic m(W, H);
    const int fx = rng.uniform(1, 9), fy = rng.uniform(1, 9), noise = rng.uniform(0, 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int v = ((x * fx + y * fy) * 7) % 256;
            if (((x / 4) + (y / 3)) % 3 == 0) v = 120;  // flat patches
            if (noise) v += rng.uniform(-8 * noise, 8 * noise);
            if (rng.uniform(0, 30) == 0) v = rng.uniform(0, 255);
            m.at(x, y) = static_cast<uint8_t>(sat(v));
        }
    Random padRng(rng.next());
    m.scramblePadding(padRng);
    return m;
}

Mosaic noise(int W, int H, Random& rng) {
    Mosaic m(W, H);
    rng.fill(m.buf.data(), m.buf.size());
    return m;
}

struct Rgb {
    int r, g, b;
};

// The four steps of the algorithm, computed directly on the mirror-extended
// image: no ring of rows, no phases, no segments except for the tie state.
class AhdModel {
public:
    AhdModel(const Mosaic& m, int grid) : m_(m), grid_(grid) {
        for (int d = 0; d < 2; ++d) {
            green_[d].assign(static_cast<size_t>((m.W + 6) * (m.H + 6)), 0);
            cand_[d].assign(static_cast<size_t>((m.W + 4) * (m.H + 4)), Rgb{0, 0, 0});
            for (int y = -3; y <= m.H + 2; ++y)
                for (int x = -3; x <= m.W + 2; ++x) green_[d][gi(x, y)] = greenOf(d, x, y);
            for (int y = -2; y <= m.H + 1; ++y)
                for (int x = -2; x <= m.W + 1; ++x) cand_[d][ci(x, y)] = candidateOf(d, x, y);
        }
        hom_.assign(static_cast<size_t>((m.W + 2) * (m.H + 2)), 0);
        for (int y = -1; y <= m.H; ++y)
            for (int x = -1; x <= m.W; ++x) hom_[hi(x, y)] = homOf(x, y);
    }

    Rgb candidate(int d, int x, int y) const { return cand_[d][ci(x, y)]; }
    int hom(int x, int y) const { return hom_[hi(x, y)]; }

    // Output of one segment row from column x0 to x1 - 1, tie state from H.
    void renderRow(int y, int x0, int x1, std::vector<Rgb>& row) const {
        int last = 1;
        for (int x = x0; x < x1; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) sum += hom(x + dx, y + dy);
            if (sum != 0) last = sum;
            row[static_cast<size_t>(x)] = candidate(last > 0 ? kH : kV, x, y);
        }
    }

    // Expected R, G, B bytes of the clipped region, segments as given.
    std::vector<uint8_t> render(const AhdSplit& s) const {
        std::vector<Rgb> plane(static_cast<size_t>(m_.W * m_.H), Rgb{-1, -1, -1});
        std::vector<const AhdSegment*> segs;
        if (s.hasInterior) segs.push_back(&s.interior);
        for (int k = 0; k < s.bandCount; ++k) segs.push_back(&s.bands[k]);
        std::vector<Rgb> row(static_cast<size_t>(m_.W));
        for (const AhdSegment* g : segs)
            for (int y = g->y; y < g->y + g->height; ++y) {
                renderRow(y, g->x, g->x + g->width, row);
                for (int x = g->x; x < g->x + g->width; ++x)
                    plane[static_cast<size_t>(y * m_.W + x)] = row[static_cast<size_t>(x)];
            }
        std::vector<uint8_t> out;
        for (int y = s.y; y < s.y + s.height; ++y)
            for (int x = s.x; x < s.x + s.width; ++x) {
                const Rgb p = plane[static_cast<size_t>(y * m_.W + x)];
                out.push_back(static_cast<uint8_t>(p.r));
                out.push_back(static_cast<uint8_t>(p.g));
                out.push_back(static_cast<uint8_t>(p.b));
            }
        return out;
    }

    static const int kV = 0, kH = 1;

private:
    size_t gi(int x, int y) const { return static_cast<size_t>((y + 3) * (m_.W + 6) + x + 3); }
    size_t ci(int x, int y) const { return static_cast<size_t>((y + 2) * (m_.W + 4) + x + 2); }
    size_t hi(int x, int y) const { return static_cast<size_t>((y + 1) * (m_.W + 2) + x + 1); }
    int S(int x, int y) const { return m_.ext(x, y); }
    int G(int d, int x, int y) const { return green_[d][gi(x, y)]; }

    int greenOf(int d, int x, int y) const {
        if (colourOf(grid_, x, y) == 'G') return S(x, y);
        const int dx = d == kH ? 1 : 0, dy = d == kH ? 0 : 1;
        const int g1 = S(x - dx, y - dy), g2 = S(x + dx, y + dy);
        const int s1 = S(x - 2 * dx, y - 2 * dy), s2 = S(x + 2 * dx, y + 2 * dy);
        const int t = ((g1 + g2) >> 1) + ((2 * S(x, y) - s1 - s2) >> 2);
        return std::min(std::max(t, std::min(g1, g2)), std::max(g1, g2));
    }

    Rgb candidateOf(int d, int x, int y) const {
        const char c = colourOf(grid_, x, y);
        const int g = G(d, x, y);
        if (c == 'G') {
            const int horiz = sat(g + ((S(x - 1, y) - G(d, x - 1, y) + S(x + 1, y) - G(d, x + 1, y)) >> 1));
            const int vert = sat(g + ((S(x, y - 1) - G(d, x, y - 1) + S(x, y + 1) - G(d, x, y + 1)) >> 1));
            return colourOf(grid_, x - 1, y) == 'R' ? Rgb{horiz, g, vert} : Rgb{vert, g, horiz};
        }
        int diff = 0;
        for (int dy = -1; dy <= 1; dy += 2)
            for (int dx = -1; dx <= 1; dx += 2) diff += S(x + dx, y + dy) - G(d, x + dx, y + dy);
        const int other = sat(g + (diff >> 2));
        return c == 'R' ? Rgb{S(x, y), g, other} : Rgb{other, g, S(x, y)};
    }

    struct Yuv {
        int y, u, v;
    };
    static Yuv yuv(Rgb p) {
        return Yuv{(66 * p.r + 129 * p.g + 25 * p.b + 128) >> 8, (-38 * p.r - 74 * p.g + 112 * p.b + 128) >> 8,
                   (112 * p.r - 94 * p.g - 18 * p.b + 128) >> 8};
    }

    int homOf(int x, int y) const {
        static const int nx[4] = {-1, 1, 0, 0}, ny[4] = {0, 0, -1, 1};  // left, right, up, down
        int ld[2][4], ab[2][4];
        for (int d = 0; d < 2; ++d) {
            const Yuv p = yuv(candidate(d, x, y));
            for (int k = 0; k < 4; ++k) {
                const Yuv q = yuv(candidate(d, x + nx[k], y + ny[k]));
                ld[d][k] = std::abs(p.y - q.y);
                ab[d][k] = (p.u - q.u) * (p.u - q.u) + (p.v - q.v) * (p.v - q.v);
            }
        }
        const int leps = std::min(std::max(ld[kH][0], ld[kH][1]), std::max(ld[kV][2], ld[kV][3]));
        const int abeps = std::min(std::max(ab[kH][0], ab[kH][1]), std::max(ab[kV][2], ab[kV][3]));
        int cnt[2] = {0, 0};
        for (int d = 0; d < 2; ++d)
            for (int k = 0; k < 4; ++k) cnt[d] += (ld[d][k] <= leps && ab[d][k] <= abeps) ? 1 : 0;
        return cnt[kH] - cnt[kV];
    }

    const Mosaic& m_;
    int grid_;
    std::vector<int> green_[2];
    std::vector<Rgb> cand_[2];
    std::vector<int> hom_;
};

// Bytes per work row that the call may use: s + 6 for a segment of even
// width s, s + 8 for an odd one at levels 0 to 2, s + 6 for any segment at
// levels 3 and 4, the widest segment deciding.
int allowedWorkBytes(const AhdSplit& s, int level = 0) {
    int most = 0;
    auto take = [&](const AhdSegment& g) {
        most = std::max(most, g.width + ((g.width & 1) && level < 3 ? 8 : 6));
    };
    if (s.hasInterior) take(s.interior);
    for (int k = 0; k < s.bandCount; ++k) take(s.bands[k]);
    return most;
}

// The split a level makes: the SSE2 level moves an interior emptied by its
// alignment back, the higher levels keep it at the region's end.
AhdSplit splitOf(RegionRect roi, int W, int H, int grid, int level = 0) {
    AhdSplit s{};
    const qx::demosaic8::AhdEmptyInterior rule =
        level == 0 ? qx::demosaic8::emptyInteriorMovesBack : qx::demosaic8::emptyInteriorStays;
    if (!splitAhd8Region(roi, RegionSize{W, H}, grid, &s, rule)) s.width = s.height = 0;
    return s;
}

struct Layout {
    int dstPad = 5;          // bytes of padding after each destination row
    int dstMisalign = 1;     // offset of the destination from a 64-byte boundary
    bool negativeDst = false;
    int workPad = 7;         // bytes after the allowed bytes of each work row (0: rows back to back)
};

struct Result {
    ResultCode rc;
    std::vector<uint8_t> pixels;
    std::string dstDamage, workDamage;
};

// Runs one level on a region, with guards around the destination and
// around exactly the allowed bytes of the 30 work rows (filled with noise).
Result runAhd(int level, const Mosaic& m, RegionRect roi, int grid, const Layout& lay = Layout(),
              uint32_t seed = 99) {
    const AhdSplit s = splitOf(roi, m.W, m.H, grid, level);
    const int w = std::max(s.width, 1), h = std::max(s.height, 1);
    const int rowBytes = 3 * w;
    const int dstStep = (rowBytes + lay.dstPad) * (lay.negativeDst ? -1 : 1);
    GuardedImage dst(rowBytes, h, dstStep, lay.dstMisalign);
    const int workBytes = s.width > 0 ? allowedWorkBytes(s, level) : 8;
    GuardedImage work(workBytes, 30, workBytes + lay.workPad, 3);
    Random rng(seed);
    dst.randomize(rng);
    work.randomize(rng);
    const std::vector<uint8_t> before = dst.pixels();
    Result r;
    r.rc = demosaicAt(level)(m.data(), roi, RegionSize{m.W, m.H}, m.step, dst.data(), dst.step(), grid, work.data(),
                             work.step());
    r.pixels = dst.pixels();
    r.dstDamage = dst.firstDamage();
    r.workDamage = work.firstDamage();
    if (s.width == 0 && r.pixels != before) r.dstDamage = "pixels written for an empty region";
    return r;
}

RegionRect wholeImage(const Mosaic& m) { return RegionRect{0, 0, m.W, m.H}; }

// ---------------------------------------------------------------------------
// Argument checks

TEST(Demosaic8Checks, ReportTheFirstFailingCheckAndWriteNothing) {
    Mosaic m(8, 8);
    struct Case {
        const char* what;
        bool nullSrc, nullDst, nullWork;
        int W, H, grid;
        ResultCode expect;
    };
    const Case cases[] = {
        {"null source before size and grid", true, false, false, 3, 2, 9, resultNullPointer},
        {"null destination before size and grid", false, true, false, 4, 4, -1, resultNullPointer},
        // A null work buffer never changes what the checks decide.
        {"width 4 with a null work buffer", false, false, true, 4, 8, 4, resultBadSize},
        {"height 4 with a null work buffer", false, false, true, 8, 4, 0, resultBadSize},
        {"grid 4 with a null work buffer", false, false, true, 8, 8, 4, resultBadArgument},
        {"null work buffer for a call with pixels to write", false, false, true, 5, 5, 0, resultNullPointer},
        {"width 4 before the grid", false, false, false, 4, 8, 7, resultBadSize},
        {"height 4 before the grid", false, false, false, 8, 4, -3, resultBadSize},
        {"negative width", false, false, false, -8, 8, 1, resultBadSize},
        {"grid 4", false, false, false, 8, 8, 4, resultBadArgument},
        {"grid -1", false, false, false, 8, 8, -1, resultBadArgument},
        {"5x5 passes every check", false, false, false, 5, 5, 0, resultOk},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            GuardedImage dst(3 * 8, 8, 3 * 8 + 4);
            GuardedImage work(16, 30, 16);
            dst.fillRegion(0x5A);
            work.fillRegion(0x3C);
            const std::vector<uint8_t> dstBefore = dst.pixels(), workBefore = work.pixels();
            const ResultCode rc = demosaicAt(level)(c.nullSrc ? nullptr : m.data(), RegionRect{0, 0, 8, 8},
                                                    RegionSize{c.W, c.H}, m.step, c.nullDst ? nullptr : dst.data(),
                                                    dst.step(), c.grid, c.nullWork ? nullptr : work.data(), 16);
            EXPECT_EQ(rc, c.expect) << c.what;
            if (c.expect != resultOk) {
                EXPECT_EQ(dst.pixels(), dstBefore) << c.what;
                EXPECT_EQ(work.pixels(), workBefore) << c.what;
            }
            EXPECT_TRUE(dst.intact()) << c.what << ": " << dst.firstDamage();
        }
    });
}

TEST(Demosaic8Checks, EmptyOrOutsideRegionsReturnOkAndWriteNothing) {
    Random rng(5);
    const Mosaic m = textured(20, 16, rng);
    const RegionRect regions[] = {
        {0, 0, 0, 5}, {0, 0, 5, 0}, {3, 3, -2, 4}, {3, 3, 4, -1}, {20, 0, 4, 4},
        {0, 16, 4, 4}, {25, 30, 4, 4}, {19, 15, 0, 0}, {-30, -30, -1, 5},
    };
    qxtest::forEachLevel([&](int level) {
        for (const RegionRect& roi : regions) {
            const Result r = runAhd(level, m, roi, gridRGGB);
            EXPECT_EQ(r.rc, resultOk) << roi.x << "," << roi.y << " " << roi.width << "x" << roi.height;
            EXPECT_EQ(r.dstDamage, "") << roi.x << "," << roi.y << " " << roi.width << "x" << roi.height;
            EXPECT_EQ(r.workDamage, "");
        }
    });
}

TEST(Demosaic8Checks, NegativeOriginMovesToZeroWithoutShortening) {
    // (-3, -2, 8, 6) is produced as (0, 0, 8, 6): the width and height are not
    // reduced by the columns and rows outside the image.
    Random rng(6);
    const Mosaic m = textured(20, 16, rng);
    const AhdSplit s = splitOf(RegionRect{-3, -2, 8, 6}, 20, 16, gridGBRG);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(s.width, 8);
    EXPECT_EQ(s.height, 6);
    qxtest::forEachLevel([&](int level) {
        const Result shifted = runAhd(level, m, RegionRect{-3, -2, 8, 6}, gridGBRG);
        const Result plain = runAhd(level, m, RegionRect{0, 0, 8, 6}, gridGBRG);
        EXPECT_EQ(shifted.rc, resultOk);
        EXPECT_EQ(shifted.dstDamage, "");
        EXPECT_EQ(shifted.pixels, plain.pixels);
    });
}

// ---------------------------------------------------------------------------
// Region split

std::string describe(const AhdSegment& g) {
    return "(" + std::to_string(g.x) + "," + std::to_string(g.y) + "," + std::to_string(g.width) + "," +
           std::to_string(g.height) + " phase " + std::to_string(g.phase) + ")";
}

TEST(Demosaic8Split, WorkedExamples) {
    struct Case {
        RegionRect roi;
        int W, H, grid;
        RegionRect clipped;
        bool interior;
        AhdSegment expectInterior;
        std::vector<AhdSegment> bands;
    };
    const Case cases[] = {
        // 20x16 RGGB, whole image: the interior moves right and down onto R.
        {{0, 0, 20, 16}, 20, 16, gridRGGB, {0, 0, 20, 16}, true, {6, 6, 8, 4, 0},
         {{0, 0, 20, 6, 0}, {0, 10, 20, 6, 0}, {0, 6, 6, 4, 0}, {14, 6, 6, 4, 0}}},
        // Within five pixels of the edges: one band does it all.
        {{0, 0, 3, 3}, 20, 20, gridRGGB, {0, 0, 3, 3}, false, {}, {{0, 0, 3, 3, 0}}},
        // A negative x moves to 0 without shortening the region.
        {{-3, 0, 10, 1}, 20, 20, gridRGGB, {0, 0, 10, 1}, false, {}, {{0, 0, 10, 1, 0}}},
        // BGGR: phase of (0, 0) is BGGR; interior on the R at odd/odd.
        {{0, 0, 20, 16}, 20, 16, gridBGGR, {0, 0, 20, 16}, true, {5, 5, 10, 6, 0},
         {{0, 0, 20, 5, 2}, {0, 11, 20, 5, 3}, {0, 5, 5, 6, 3}, {15, 5, 5, 6, 0}}},
        // Odd origin and size inside a large image: the spare row and column go to bands.
        {{7, 8, 13, 9}, 40, 40, gridRGGB, {7, 8, 13, 9}, true, {8, 8, 12, 8, 0},
         {{7, 16, 13, 1, 3}, {7, 8, 1, 8, 3}}},
        // Region running past the bottom-right corner is clipped; the interior
        // candidate is one row high and vanishes.
        {{30, 30, 50, 50}, 40, 36, gridGRBG, {30, 30, 10, 6}, false, {}, {{30, 30, 10, 6, 3}}},
    };
    for (const Case& c : cases) {
        AhdSplit s{};
        ASSERT_TRUE(splitAhd8Region(c.roi, RegionSize{c.W, c.H}, c.grid, &s));
        EXPECT_EQ(s.x, c.clipped.x);
        EXPECT_EQ(s.y, c.clipped.y);
        EXPECT_EQ(s.width, c.clipped.width);
        EXPECT_EQ(s.height, c.clipped.height);
        EXPECT_EQ(s.hasInterior, c.interior);
        if (c.interior) {
            EXPECT_EQ(describe(s.interior), describe(c.expectInterior));
        }
        ASSERT_EQ(s.bandCount, static_cast<int>(c.bands.size())) << "roi " << c.roi.x << "," << c.roi.y;
        for (size_t k = 0; k < c.bands.size(); ++k) EXPECT_EQ(describe(s.bands[k]), describe(c.bands[k]));
    }
}

TEST(Demosaic8Split, SegmentsTileTheClippedRegionForAnyRegion) {
    Random rng(77);
    const int sizes[][2] = {{5, 5}, {6, 6}, {5, 12}, {12, 5}, {11, 13}, {20, 16}, {33, 27}};
    for (const auto& sz : sizes) {
        const int W = sz[0], H = sz[1];
        for (int n = 0; n < 300; ++n) {
            const RegionRect roi{rng.uniform(-4, W + 1), rng.uniform(-4, H + 1), rng.uniform(-2, W + 3),
                                 rng.uniform(-2, H + 3)};
            const int grid = rng.uniform(0, 3);
            AhdSplit s{};
            if (!splitAhd8Region(roi, RegionSize{W, H}, grid, &s)) {
                const int x = std::max(roi.x, 0), y = std::max(roi.y, 0);
                EXPECT_TRUE(std::min(roi.width, W - x) <= 0 || std::min(roi.height, H - y) <= 0);
                continue;
            }
            std::vector<int> cover(static_cast<size_t>(W * H), 0);
            auto paint = [&](const AhdSegment& g) {
                ASSERT_GT(g.width, 0);
                ASSERT_GT(g.height, 0);
                const char tl = colourOf(grid, g.x, g.y);
                const char right = colourOf(grid, g.x + 1, g.y);
                const int expectPhase = tl == 'R' ? 0 : tl == 'B' ? 2 : (right == 'B' ? 1 : 3);
                EXPECT_EQ(g.phase, expectPhase) << describe(g);
                for (int y = g.y; y < g.y + g.height; ++y)
                    for (int x = g.x; x < g.x + g.width; ++x) {
                        ASSERT_TRUE(x >= 0 && x < W && y >= 0 && y < H) << describe(g);
                        cover[static_cast<size_t>(y * W + x)]++;
                    }
            };
            if (s.hasInterior) {
                const AhdSegment& g = s.interior;
                EXPECT_EQ(colourOf(grid, g.x, g.y), 'R');
                EXPECT_EQ(g.width % 2, 0);
                EXPECT_EQ(g.height % 2, 0);
                EXPECT_TRUE(g.x >= 5 && g.y >= 5 && g.x + g.width <= W - 5 && g.y + g.height <= H - 5)
                    << describe(g);
                paint(g);
            }
            for (int k = 0; k < s.bandCount; ++k) paint(s.bands[k]);
            const int x0 = std::max(roi.x, 0), y0 = std::max(roi.y, 0);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const bool inside = x >= x0 && x < x0 + s.width && y >= y0 && y < y0 + s.height;
                    ASSERT_EQ(cover[static_cast<size_t>(y * W + x)], inside ? 1 : 0)
                        << "pixel " << x << "," << y << " of region " << roi.x << "," << roi.y << " " << roi.width
                        << "x" << roi.height << " in " << W << "x" << H;
                }
        }
    }
}

// ---------------------------------------------------------------------------
// Values worked out from the rules

TEST(Demosaic8Values, UniformColourFieldsKeepTheirColourEverywhere) {
    // With every G sample equal, every green candidate is that G (the clamp
    // pins it), and R and B interpolate to the field's own values: both
    // candidates are the field's colour at every pixel, corners and edges
    // included, 5-pixel images too.
    const int colours[][3] = {{0, 0, 0}, {255, 255, 255}, {77, 77, 77}, {255, 0, 0},
                              {0, 255, 0}, {0, 0, 255}, {17, 200, 90}, {250, 3, 128}};
    const int sizes[][2] = {{5, 5}, {5, 9}, {9, 5}, {6, 6}, {13, 11}, {24, 18}};
    qxtest::forEachLevel([&](int level) {
        for (const auto& sz : sizes)
            for (int grid : kGrids)
                for (const auto& c : colours) {
                    const Mosaic m = uniformColour(sz[0], sz[1], grid, c[0], c[1], c[2]);
                    const RegionRect regions[] = {wholeImage(m), {1, 2, sz[0] - 2, sz[1] - 3}, {sz[0] - 1, 0, 1, 1}};
                    for (const RegionRect& roi : regions) {
                        const Result r = runAhd(level, m, roi, grid);
                        ASSERT_EQ(r.rc, resultOk);
                        EXPECT_EQ(r.dstDamage, "");
                        EXPECT_EQ(r.workDamage, "");
                        for (size_t i = 0; i < r.pixels.size(); i += 3) {
                            ASSERT_EQ(r.pixels[i], c[0]) << sz[0] << "x" << sz[1] << " grid " << grid << " px " << i / 3;
                            ASSERT_EQ(r.pixels[i + 1], c[1]) << sz[0] << "x" << sz[1] << " grid " << grid;
                            ASSERT_EQ(r.pixels[i + 2], c[2]) << sz[0] << "x" << sz[1] << " grid " << grid;
                        }
                    }
                }
    });
}

TEST(Demosaic8Values, ConstantGreenGivesTheSameCandidateInBothDirections) {
    // Every G sample g: both green candidates are g everywhere, so both
    // directions agree and each output pixel follows from its neighbours'
    // R and B samples alone, with floor halving and quartering and
    // saturation. The reads beyond the image edges are mirrored.
    Random rng(2024);
    const int sizes[][2] = {{6, 6}, {7, 9}, {16, 12}, {17, 13}};
    qxtest::forEachLevel([&](int level) {
        for (const auto& sz : sizes)
            for (int grid : kGrids)
                for (int g : {0, 37, 128, 255}) {
                    Mosaic m(sz[0], sz[1]);
                    for (int y = 0; y < m.H; ++y)
                        for (int x = 0; x < m.W; ++x)
                            m.at(x, y) = static_cast<uint8_t>(colourOf(grid, x, y) == 'G' ? g : rng.uniform(0, 255));
                    const RegionRect roi = wholeImage(m);
                    const Result r = runAhd(level, m, roi, grid);
                    ASSERT_EQ(r.rc, resultOk);
                    EXPECT_EQ(r.dstDamage, "");
                    EXPECT_EQ(r.workDamage, "");
                    for (int y = 0; y < m.H; ++y)
                        for (int x = 0; x < m.W; ++x) {
                            const char c = colourOf(grid, x, y);
                            int R, B;
                            if (c == 'G') {
                                const int horiz = sat(g + ((m.ext(x - 1, y) + m.ext(x + 1, y) - 2 * g) >> 1));
                                const int vert = sat(g + ((m.ext(x, y - 1) + m.ext(x, y + 1) - 2 * g) >> 1));
                                const bool redRow = colourOf(grid, x + 1, y) == 'R';
                                R = redRow ? horiz : vert;
                                B = redRow ? vert : horiz;
                            } else {
                                const int diag = m.ext(x - 1, y - 1) + m.ext(x + 1, y - 1) + m.ext(x - 1, y + 1) +
                                                 m.ext(x + 1, y + 1) - 4 * g;
                                const int other = sat(g + (diag >> 2));
                                R = c == 'R' ? m.at(x, y) : other;
                                B = c == 'B' ? m.at(x, y) : other;
                            }
                            const size_t i = static_cast<size_t>(3 * (y * m.W + x));
                            ASSERT_EQ(r.pixels[i], R) << "R at " << x << "," << y << " grid " << grid << " g " << g;
                            ASSERT_EQ(r.pixels[i + 1], g) << "G at " << x << "," << y;
                            ASSERT_EQ(r.pixels[i + 2], B) << "B at " << x << "," << y << " grid " << grid << " g " << g;
                        }
                }
    });
}

TEST(Demosaic8Values, GreenAndColourRulesOnHandWorkedNeighbourhoods) {
    // Each neighbourhood is set up so that both directions compute the same
    // value at the pixel checked, so the decision cannot hide the rule.
    // RGGB 16x16, background 100; (8, 8) is R, (9, 8) is G.
    struct Sample {
        int x, y, v;
    };
    struct Case {
        const char* what;
        std::vector<Sample> samples;
        int px, py, channel, expect;
    };
    const Case cases[] = {
        // g1 = 10, g2 = 20, s = 255, s1 = s2 = 0: t = 15 + 127 = 142, clamped to 20.
        {"green clamped to the larger neighbour",
         {{8, 8, 255}, {7, 8, 10}, {9, 8, 20}, {6, 8, 0}, {10, 8, 0}, {8, 7, 10}, {8, 9, 20}, {8, 6, 0}, {8, 10, 0}},
         8, 8, 1, 20},
        // g1 = 90, g2 = 110, s = 50, s1 = 50, s2 = 51: 100 + (-1 >> 2) = 99.
        {"green quarter rounds toward minus infinity",
         {{8, 8, 50}, {7, 8, 90}, {9, 8, 110}, {6, 8, 50}, {10, 8, 51}, {8, 7, 90}, {8, 9, 110}, {8, 6, 50},
          {8, 10, 51}},
         8, 8, 1, 99},
        // G pixel (9, 8) = 100 between R pixels whose greens are 120 and 121
        // in both directions and whose samples are 100: 100 + (-41 >> 1) = 79.
        {"red at a G pixel halves toward minus infinity",
         {{9, 8, 100}, {8, 8, 100}, {7, 8, 140}, {6, 8, 100}, {8, 7, 120}, {8, 9, 120}, {8, 6, 100}, {8, 10, 100},
          {10, 8, 100}, {11, 8, 142}, {12, 8, 100}, {10, 7, 121}, {10, 9, 121}, {10, 6, 100}, {10, 10, 100}},
         9, 8, 0, 79},
        // Same shape with differences +60 and +61 from G = 200: 200 + 60 = 260, saturated.
        {"red at a G pixel saturates at 255",
         {{9, 8, 200}, {8, 8, 255}, {7, 8, 190}, {6, 8, 255}, {8, 7, 195}, {8, 9, 195}, {8, 6, 255}, {8, 10, 255},
          {10, 8, 255}, {11, 8, 188}, {12, 8, 255}, {10, 7, 194}, {10, 9, 194}, {10, 6, 255}, {10, 10, 255}},
         9, 8, 0, 255},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            Mosaic m(16, 16);
            std::fill(m.buf.begin(), m.buf.end(), 100);
            for (const Sample& s : c.samples) m.at(s.x, s.y) = static_cast<uint8_t>(s.v);
            const Result r = runAhd(level, m, wholeImage(m), gridRGGB);
            ASSERT_EQ(r.rc, resultOk);
            EXPECT_EQ(r.pixels[static_cast<size_t>(3 * (c.py * 16 + c.px) + c.channel)], c.expect) << c.what;
            // The pixel's own sample stands unchanged in its own channel.
            EXPECT_EQ(r.pixels[static_cast<size_t>(3 * (8 * 16 + 8))], m.at(8, 8)) << c.what;
        }
    });
}

TEST(Demosaic8Values, StripesDecideAsTheRulesSay) {
    // Columns alternating a, b (RGGB: even columns hold R and G = a, odd
    // columns G and B = b). The H candidates are equal along each row and
    // the V candidates (gray a or b) along each column, so both counts are 2,
    // hom is 0 everywhere, every decision is a tie and H wins:
    // R rows (a, b, 2b - a), B rows (2a - b, a, b), saturated.
    // Rows alternating c, d: H candidates are gray rows, again a tie.
    // Columns in pairs (a a b b ...): V candidates are the columns' gray,
    // their up/down differences 0 while H ones are not, so V wins.
    qxtest::forEachLevel([&](int level) {
        const int W = 18, H = 14;
        Mosaic cols(W, H), rows(W, H), pairs(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                cols.at(x, y) = (x & 1) ? 200 : 50;
                rows.at(x, y) = (y & 1) ? 30 : 90;
                pairs.at(x, y) = (x & 2) ? 180 : 40;
            }
        const Result rc = runAhd(level, cols, wholeImage(cols), gridRGGB);
        const Result rr = runAhd(level, rows, wholeImage(rows), gridRGGB);
        const Result rp = runAhd(level, pairs, wholeImage(pairs), gridRGGB);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t i = static_cast<size_t>(3 * (y * W + x));
                const std::vector<int> c(rc.pixels.begin() + i, rc.pixels.begin() + i + 3);
                const std::vector<int> r(rr.pixels.begin() + i, rr.pixels.begin() + i + 3);
                const std::vector<int> p(rp.pixels.begin() + i, rp.pixels.begin() + i + 3);
                const std::vector<int> expectCols = (y & 1) ? std::vector<int>{0, 50, 200} : std::vector<int>{50, 200, 255};
                const int rowGray = (y & 1) ? 30 : 90, colGray = (x & 2) ? 180 : 40;
                EXPECT_EQ(c, expectCols) << "column stripes at " << x << "," << y;
                EXPECT_EQ(r, std::vector<int>(3, rowGray)) << "row stripes at " << x << "," << y;
                EXPECT_EQ(p, std::vector<int>(3, colGray)) << "column pairs at " << x << "," << y;
            }
    });
}

TEST(Demosaic8Values, TieStateRestartsAtEachSegmentLeftEdge) {
    // Left: column pairs (V wins); right of column 12: alternating columns
    // (every sum 0). Along a full-image row the tie carries V into the
    // alternating columns; a region starting there begins with a band whose
    // rows start afresh at H.
    const int W = 40, H = 16;
    Mosaic m(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) m.at(x, y) = x < 12 ? ((x & 2) ? 180 : 40) : ((x & 1) ? 200 : 50);
    const AhdModel model(m, gridRGGB);
    const RegionRect sub{24, 0, 16, H};
    const AhdSplit whole = splitOf(wholeImage(m), W, H, gridRGGB), inner = splitOf(sub, W, H, gridRGGB);
    const std::vector<uint8_t> expectWhole = model.render(whole), expectPart = model.render(inner);
    qxtest::forEachLevel([&](int level) {
        const Result rw = runAhd(level, m, wholeImage(m), gridRGGB);
        const Result rs = runAhd(level, m, sub, gridRGGB);
        EXPECT_EQ(firstDifference(rw.pixels, expectWhole, W), "");
        EXPECT_EQ(firstDifference(rs.pixels, expectPart, 16), "");
        int differing = 0;
        for (int y = 6; y < 10; ++y) {  // rows of the interior of the whole image
            const size_t iw = static_cast<size_t>(3 * (y * W + 24)), is = static_cast<size_t>(3 * (y * 16));
            // Whole image: V carried in, gray of column 24 (50).
            EXPECT_EQ(rw.pixels[iw], 50);
            EXPECT_EQ(rw.pixels[iw + 1], 50);
            EXPECT_EQ(rw.pixels[iw + 2], 50);
            // Region: H at the band's first pixel (R row: a, b, 2b - a).
            const std::vector<int> got(rs.pixels.begin() + is, rs.pixels.begin() + is + 3);
            const std::vector<int> expectH = (y & 1) ? std::vector<int>{0, 50, 200} : std::vector<int>{50, 200, 255};
            EXPECT_EQ(got, expectH) << "row " << y;
            differing += got[0] != 50 || got[2] != 50;
        }
        EXPECT_EQ(differing, 4);
    });
}

// ---------------------------------------------------------------------------
// Whole frames against the model

TEST(Demosaic8Frames, MatchTheModelForAnyRegionGridAndLayout) {
    Random rng(31337);
    const int sizes[][2] = {{6, 6}, {6, 11}, {11, 6}, {7, 7}, {20, 16}, {23, 19}, {40, 26}, {75, 13}};
    const int rounds = qxtest::emulated() ? 6 : 14;
    int checked = 0;
    for (const auto& sz : sizes) {
        // Odd-width images carry uniform noise, which reaches the extremes of
        // the candidates, their YUV and the chroma differences.
        const Mosaic m = (sz[0] & 1) ? noise(sz[0], sz[1], rng) : textured(sz[0], sz[1], rng);
        for (int grid : kGrids) {
            const AhdModel model(m, grid);
            for (int n = 0; n < rounds; ++n) {
                RegionRect roi;
                if (n == 0) roi = wholeImage(m);
                else if (n == 1) roi = RegionRect{0, 0, 1, 1};
                else if (n == 2) roi = RegionRect{m.W - 1, m.H - 1, 1, 1};
                else if (n == 3) roi = RegionRect{-2, -3, m.W + 5, m.H + 5};
                else
                    roi = RegionRect{rng.uniform(-2, m.W - 1), rng.uniform(-2, m.H - 1), rng.uniform(1, m.W),
                                     rng.uniform(1, m.H)};
                if (splitOf(roi, m.W, m.H, grid).width == 0) continue;
                Layout lay;
                lay.dstPad = n % 3;
                lay.dstMisalign = n % 5;
                lay.negativeDst = n % 4 == 1;
                lay.workPad = (n % 2) ? 0 : 5;
                qxtest::forEachLevel([&](int level) {
                    const std::vector<uint8_t> expect = model.render(splitOf(roi, m.W, m.H, grid, level));
                    const Result r = runAhd(level, m, roi, grid, lay, static_cast<uint32_t>(n));
                    ASSERT_EQ(r.rc, resultOk);
                    EXPECT_EQ(r.dstDamage, "") << "region " << roi.x << "," << roi.y;
                    EXPECT_EQ(r.workDamage, "") << "region " << roi.x << "," << roi.y;
                    ASSERT_EQ(r.pixels, expect) << sz[0] << "x" << sz[1] << " grid " << grid << " region " << roi.x
                                                << "," << roi.y << " " << roi.width << "x" << roi.height;
                });
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 50);
}

TEST(Demosaic8Frames, BandOutputMatchesTheInteriorAwayFromEdgesUpToTheTieRestart) {
    // A left band one column wide, away from the image edges, reads real
    // samples only: the whole-image result and a region starting there agree
    // wherever the tie state does not matter (3x3 sum not 0).
    Random rng(8);
    const Mosaic m = textured(40, 30, rng);
    const AhdModel model(m, gridRGGB);
    const RegionRect sub{11, 5, 20, 20};
    const AhdSplit s = splitOf(sub, 40, 30, gridRGGB);
    ASSERT_TRUE(s.bandCount >= 1);
    qxtest::forEachLevel([&](int level) {
        const Result whole = runAhd(level, m, wholeImage(m), gridRGGB);
        const Result inner = runAhd(level, m, sub, gridRGGB);
        for (int y = sub.y; y < sub.y + sub.height; ++y) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) sum += model.hom(sub.x + dx, y + dy);
            if (sum == 0) continue;
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_EQ(inner.pixels[static_cast<size_t>(3 * (y - sub.y) * sub.width + ch)],
                          whole.pixels[static_cast<size_t>(3 * (y * 40 + sub.x) + ch)])
                    << "row " << y;
        }
    });
}

TEST(Demosaic8Frames, ReadNothingOutsideTheImage) {
    // Rows padded with noise that changes between runs; 5-pixel images, where
    // one reflection would land beyond the opposite edge, included. The
    // buffer ends at the last pixel, so the sanitizer build sees overreads.
    Random rng(4242);
    const int sizes[][2] = {{5, 5}, {5, 8}, {8, 5}, {6, 6}, {9, 7}};
    qxtest::forEachLevel([&](int level) {
        for (const auto& sz : sizes)
            for (int grid : kGrids) {
                Mosaic m = textured(sz[0], sz[1], rng);
                const Result first = runAhd(level, m, wholeImage(m), grid);
                m.scramblePadding(rng);
                const Result second = runAhd(level, m, wholeImage(m), grid);
                ASSERT_EQ(first.rc, resultOk);
                EXPECT_EQ(first.pixels, second.pixels) << sz[0] << "x" << sz[1] << " grid " << grid;
                EXPECT_EQ(first.workDamage, "");
                EXPECT_EQ(first.dstDamage, "");
            }
    });
}

TEST(Demosaic8Frames, NegativeSourceStepAndWorkBufferContents) {
    // A source stored bottom-up (negative step) gives the same pixels, and
    // the result does not depend on what the work buffer held.
    Random rng(12);
    const Mosaic m = textured(21, 17, rng);
    std::vector<uint8_t> flipped(static_cast<size_t>(m.step * m.H));
    for (int y = 0; y < m.H; ++y)
        memcpy(&flipped[static_cast<size_t>((m.H - 1 - y) * m.step)], m.data() + y * m.step, static_cast<size_t>(m.W));
    const RegionRect roi{1, 2, 19, 14};
    qxtest::forEachLevel([&](int level) {
        const Result a = runAhd(level, m, roi, gridGBRG, Layout(), 1);
        const Result b = runAhd(level, m, roi, gridGBRG, Layout(), 2);
        EXPECT_EQ(a.pixels, b.pixels);
        std::vector<uint8_t> out(static_cast<size_t>(3 * 19 * 14)), work(30 * 40);
        const uint8_t* row0 = &flipped[static_cast<size_t>((m.H - 1) * m.step)];
        ASSERT_EQ(demosaicAt(level)(row0, roi, RegionSize{m.W, m.H}, -m.step, out.data(), 3 * 19, gridGBRG,
                                    work.data(), 40),
                  resultOk);
        EXPECT_EQ(out, a.pixels);
    });
}

TEST(Demosaic8Levels, EveryLevelMatchesLevelZero) {
    // Region widths around vector block sizes, odd steps, unaligned buffers.
    Random rng(99);
    const int W = qxtest::emulated() ? 80 : 140, H = 24;
    const Mosaic m = textured(W, H, rng);
    const int widths[] = {1, 2, 15, 16, 17, 63, 64, 65};
    for (int w : widths)
        for (int grid : {gridRGGB, gridGRBG}) {
            const RegionRect roi{rng.uniform(0, 9), rng.uniform(0, 4), w, rng.uniform(1, H)};
            Layout lay;
            lay.dstPad = w % 7;
            lay.dstMisalign = w % 4;
            const Result ref = runAhd(0, m, roi, grid, lay);
            ASSERT_EQ(ref.rc, resultOk);
            qxtest::forEachLevel([&](int level) {
                const Result r = runAhd(level, m, roi, grid, lay);
                EXPECT_EQ(r.rc, resultOk);
                EXPECT_EQ(r.pixels, ref.pixels) << "width " << w << " grid " << grid;
                EXPECT_EQ(r.dstDamage, "");
                EXPECT_EQ(r.workDamage, "");
            });
        }
}

}  // namespace

namespace {

// Samples of 0 and 255 only: every clamp and saturation of the candidates.
Mosaic extremes(int W, int H, Random& rng) {
    Mosaic m(W, H);
    for (uint8_t& b : m.buf) b = (rng.next() & 1) ? 255 : 0;
    return m;
}

// Runs of 3x3 sums of 0 longer than any vector block, after columns where V
// or H wins: stripes of column pairs (V), row pairs (H) and alternating
// columns (ties), of random widths, with a little noise.
Mosaic tieRuns(int W, int H, Random& rng) {
    Mosaic m(W, H);
    int kind = 0, left = 0;
    for (int x = 0; x < W; ++x) {
        if (left-- == 0) {
            kind = rng.uniform(0, 2);
            left = rng.uniform(3, 40);
        }
        for (int y = 0; y < H; ++y) {
            const int v = kind == 0 ? ((x & 2) ? 180 : 40) : kind == 1 ? ((y & 2) ? 170 : 30) : ((x & 1) ? 200 : 50);
            m.at(x, y) = static_cast<uint8_t>(rng.uniform(0, 40) == 0 ? rng.uniform(0, 255) : v);
        }
    }
    return m;
}

bool sameSegments(const AhdSplit& a, const AhdSplit& b) {
    if (a.hasInterior != b.hasInterior || a.bandCount != b.bandCount) return false;
    if (a.hasInterior && describe(a.interior) != describe(b.interior)) return false;
    for (int k = 0; k < a.bandCount; ++k)
        if (describe(a.bands[k]) != describe(b.bands[k])) return false;
    return true;
}

// First differing pixel of two outputs of a w-pixel-wide region, or "".
std::string firstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& expect, int w) {
    if (got.size() != expect.size()) return "sizes differ";
    for (size_t k = 0; k < got.size(); ++k)
        if (got[k] != expect[k]) {
            const size_t px = k / 3;
            return "pixel " + std::to_string(px % static_cast<size_t>(w)) + "," + std::to_string(px / w) +
                   " channel " + std::to_string(k % 3) + ": " + std::to_string(got[k]) + " instead of " +
                   std::to_string(expect[k]);
        }
    return "";
}

// Every level against level 0 on one image and region: the same bytes where
// the levels cut the region alike, else the same bytes as level 1 (which the
// model tests check against the rules). Returns whether the cuts differed.
bool expectLevelsAgree(const Mosaic& m, RegionRect roi, int grid, const Layout& lay, const std::string& what) {
    const Result ref = runAhd(0, m, roi, grid, lay);
    EXPECT_EQ(ref.rc, resultOk) << what;
    const bool cutsDiffer = !sameSegments(splitOf(roi, m.W, m.H, grid, 0), splitOf(roi, m.W, m.H, grid, 1));
    const int w = std::max(splitOf(roi, m.W, m.H, grid).width, 1);
    Result higher{};
    if (cutsDiffer && qxtest::levels().size() > 1) higher = runAhd(1, m, roi, grid, lay);
    qxtest::forEachLevel([&](int level) {
        const Result r = runAhd(level, m, roi, grid, lay);
        EXPECT_EQ(r.rc, resultOk) << what;
        EXPECT_EQ(r.dstDamage, "") << what;
        EXPECT_EQ(r.workDamage, "") << what;
        const std::vector<uint8_t>& expect = (cutsDiffer && level > 0) ? higher.pixels : ref.pixels;
        EXPECT_EQ(firstDifference(r.pixels, expect, w), "") << what;
    });
    return cutsDiffer;
}

TEST(Demosaic8Levels, MatchLevelZeroAroundEveryVectorBlockSize) {
    // Image widths around the chunk sizes of the candidate rows (w + 6,
    // w + 4), the hom rows (w + 2) and the output rows (w) for 8, 16 and 32
    // lanes, interiors included, and heights around the same sizes; every
    // grid, random regions, odd and negative destination steps, misaligned
    // destinations.
    Random rng(2024);
    const int widths[] = {5, 6, 7, 8, 9, 15, 16, 17, 18, 19, 20, 21, 22, 26, 27, 28, 31, 32, 33,
                          34, 35, 36, 37, 42, 43, 44, 45, 63, 64, 65, 74, 75, 76, 77};
    const int heights[] = {5, 6, 7, 8, 9, 15, 16, 17, 31, 32, 33, 12, 13, 63, 64, 65};
    const int regions = qxtest::emulated() ? 2 : 4;
    int n = 0;
    for (int W : widths) {
        const int H = heights[n % 16];
        const int kind = n % 4;
        const Mosaic m = kind == 0   ? textured(W, H, rng)
                         : kind == 1 ? noise(W, H, rng)
                         : kind == 2 ? extremes(W, H, rng)
                                     : tieRuns(W, H, rng);
        for (int grid : kGrids)
            for (int k = 0; k <= regions; ++k) {
                const RegionRect roi = k == 0 ? wholeImage(m)
                                              : RegionRect{rng.uniform(-2, W - 1), rng.uniform(-2, H - 1),
                                                           rng.uniform(1, W + 2), rng.uniform(1, H + 2)};
                Layout lay;
                lay.dstPad = (n + k) % 5;
                lay.dstMisalign = (n + 3 * k) % 7;
                lay.negativeDst = (n + k) % 4 == 3;
                lay.workPad = k % 2 ? 0 : 3;
                expectLevelsAgree(m, roi, grid, lay,
                                  std::to_string(W) + "x" + std::to_string(H) + " kind " + std::to_string(kind) +
                                      " grid " + std::to_string(grid) + " region " + std::to_string(roi.x) + "," +
                                      std::to_string(roi.y) + " " + std::to_string(roi.width) + "x" +
                                      std::to_string(roi.height));
            }
        ++n;
    }
}

TEST(Demosaic8Levels, MatchLevelZeroOnAFullHdStrip) {
    Random rng(1080);
    const int W = 1920, H = qxtest::emulated() ? 12 : 16;
    for (int kind = 0; kind < 3; ++kind) {
        const Mosaic m = kind == 0 ? textured(W, H, rng) : kind == 1 ? noise(W, H, rng) : tieRuns(W, H, rng);
        Layout lay;
        lay.dstMisalign = 3;
        for (int grid : {gridRGGB, gridGRBG}) {
            expectLevelsAgree(m, wholeImage(m), grid, lay, "whole strip, grid " + std::to_string(grid));
            expectLevelsAgree(m, RegionRect{3, 1, 1913, H - 2}, grid, lay, "inner strip, grid " + std::to_string(grid));
        }
    }
}

TEST(Demosaic8Levels, EmptyInteriorKeptAtTheRegionEndAboveLevelZero) {
    // Region (16, 0, 3, 16) of a 20x16 BGGR image: the interior's first column
    // (17) is not on R, so its width becomes -1. Level 0 moves it back to
    // column 16 and its left and right bands meet there; the higher levels
    // keep it at 17. Pixel (17, 7) has a 3x3 sum of 0 and takes H where a
    // band row starts on it, V where it continues from column 16.
    Mosaic m(20, 16);
    const int samples[3] = {10, 20, 200};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x) m.at(x, y) = static_cast<uint8_t>(samples[(x * x + 3 * y * y + x * y + 7 * x + y) % 3]);
    const RegionRect roi{16, 0, 3, 16};
    const AhdSplit s0 = splitOf(roi, 20, 16, gridBGGR, 0), s1 = splitOf(roi, 20, 16, gridBGGR, 1);
    ASSERT_FALSE(s0.hasInterior);
    ASSERT_FALSE(s1.hasInterior);
    ASSERT_EQ(s0.bandCount, 3);
    ASSERT_EQ(s1.bandCount, 4);
    EXPECT_EQ(describe(s0.bands[2]), "(16,5,3,6 phase 3)");  // right band from the moved-back interior
    EXPECT_EQ(describe(s1.bands[2]), "(16,5,1,6 phase 3)");
    EXPECT_EQ(describe(s1.bands[3]), "(17,5,2,6 phase 0)");
    const AhdModel model(m, gridBGGR);
    qxtest::forEachLevel([&](int level) {
        const Result r = runAhd(level, m, roi, gridBGGR);
        ASSERT_EQ(r.rc, resultOk);
        const size_t at = static_cast<size_t>(3 * (7 * 3 + 1));
        const std::vector<int> got(r.pixels.begin() + at, r.pixels.begin() + at + 3);
        EXPECT_EQ(got, level == 0 ? std::vector<int>({10, 10, 75}) : std::vector<int>({10, 20, 91}));
        EXPECT_EQ(r.pixels, model.render(level == 0 ? s0 : s1));
    });
}

TEST(Demosaic8Levels, StayWithinTheirWorkBufferAllowance) {
    // Work rows back to back with exactly the level's allowance (region width
    // + 8 bytes up to SSE4.2, + 6 from AVX on), guards at both ends and noise
    // in the rows: the same pixels as with roomy rows, nothing outside touched.
    Random rng(630);
    const Mosaic m = textured(90, 20, rng);
    const int widths[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 64, 65, 79, 80};
    for (int w : widths)
        for (int grid : {gridRGGB, gridBGGR}) {
            const RegionRect roi{rng.uniform(0, 90 - w), 1, w, 18};
            qxtest::forEachLevel([&](int level) {
                const int allowance = w + (level >= 3 ? 6 : 8);
                GuardedImage work(allowance * 30, 1, allowance * 30, 1);
                work.randomize(rng);
                GuardedImage dst(3 * w, 18, 3 * w + 1, 2);
                const ResultCode rc = demosaicAt(level)(m.data(), roi, RegionSize{m.W, m.H}, m.step, dst.data(),
                                                        dst.step(), grid, work.data(), allowance);
                ASSERT_EQ(rc, resultOk);
                EXPECT_EQ(work.firstDamage(), "") << "width " << w << " level " << level;
                EXPECT_EQ(dst.firstDamage(), "") << "width " << w;
                const Layout roomyRows;
                EXPECT_EQ(firstDifference(dst.pixels(), runAhd(level, m, roi, grid, roomyRows).pixels, w), "")
                    << "width " << w << " grid " << grid;
            });
        }
}

}  // namespace

// ---------------------------------------------------------------------------
// The kernels of each level, reached directly

namespace {

struct LevelKernels {
    decltype(&qx::sse2::demosaicAHD8uInterior) interior;
    decltype(&qx::sse2::demosaicAHD8uBandDispatch) dispatch;
    decltype(&qx::sse2::demosaicAHD8uBand<0>) band[4];
};

LevelKernels kernelsOf(int level) {
#define QX_KERNELS(ns)                                                                                   \
    LevelKernels {                                                                                       \
        qx::ns::demosaicAHD8uInterior, qx::ns::demosaicAHD8uBandDispatch,                                \
        {                                                                                                \
            qx::ns::demosaicAHD8uBand<0>, qx::ns::demosaicAHD8uBand<1>, qx::ns::demosaicAHD8uBand<2>,    \
                qx::ns::demosaicAHD8uBand<3>                                                             \
        }                                                                                                \
    }
    switch (level) {
    case 0: return QX_KERNELS(sse2);
    case 1: return QX_KERNELS(ssse3);
    case 2: return QX_KERNELS(sse42);
    case 3: return QX_KERNELS(avx);
    default: return QX_KERNELS(avx2);
    }
#undef QX_KERNELS
}

// The 30 work rows (noise before the call, steps of the image width plus 9)
// after one whole call of a level.
std::vector<uint8_t> workRowsAfter(int level, const Mosaic& m, RegionRect roi, int grid) {
    const int workStep = m.W + 9;
    std::vector<uint8_t> dst(static_cast<size_t>(3 * m.W * m.H));
    std::vector<uint8_t> work(static_cast<size_t>(30 * workStep));
    Random fill(77);
    fill.fill(work.data(), work.size());
    EXPECT_EQ(demosaicAt(level)(m.data(), roi, RegionSize{m.W, m.H}, m.step, dst.data(), 3 * m.W, grid, work.data(),
                                workStep),
              resultOk);
    return work;
}

// Every level's output against level 0 (expectLevelsAgree) and, where the
// levels cut the region alike, the work rows after the call too.
void expectOutputAndWorkRowsOfLevelZero(const Mosaic& m, RegionRect roi, int grid, const Layout& lay,
                                        const std::string& what) {
    if (expectLevelsAgree(m, roi, grid, lay, what)) return;
    const std::vector<uint8_t> ref = workRowsAfter(0, m, roi, grid);
    qxtest::forEachLevel([&](int level) { EXPECT_EQ(workRowsAfter(level, m, roi, grid), ref) << what; });
}

// The same for the whole image on every grid.
void expectWholeImageOfLevelZero(const Mosaic& m) {
    for (int grid : kGrids)
        expectOutputAndWorkRowsOfLevelZero(m, wholeImage(m), grid, Layout(),
                                           std::to_string(m.W) + "x" + std::to_string(m.H) + " grid " +
                                               std::to_string(grid));
}

TEST(Demosaic8Kernels, LeaveTheWorkRowsAsLevelZeroDoes) {
    // Every stored candidate and hom byte lands where the reference puts it,
    // and nothing else is written: after a whole call the 30 rows (noise
    // before) are byte for byte level 0's.
    Random rng(3030);
    const int sizes[][2] = {{5, 5}, {9, 7}, {17, 12}, {33, 16}, {45, 9}, {70, 14}};
    for (const auto& sz : sizes) {
        const Mosaic m = textured(sz[0], sz[1], rng);
        for (int grid : kGrids)
            for (int k = 0; k < 3; ++k) {
                const RegionRect roi = k == 0 ? wholeImage(m)
                                              : RegionRect{rng.uniform(0, m.W - 1), rng.uniform(0, m.H - 1),
                                                           rng.uniform(1, m.W), rng.uniform(1, m.H)};
                if (!sameSegments(splitOf(roi, m.W, m.H, grid, 0), splitOf(roi, m.W, m.H, grid, 1))) continue;
                const std::vector<uint8_t> ref = workRowsAfter(0, m, roi, grid);
                qxtest::forEachLevel([&](int level) {
                    EXPECT_EQ(workRowsAfter(level, m, roi, grid), ref) << sz[0] << "x" << sz[1] << " grid " << grid << " region "
                                                     << roi.x << "," << roi.y << " " << roi.width << "x"
                                                     << roi.height;
                });
            }
    }
}

TEST(Demosaic8Kernels, TallSegmentsMatchLevelZeroWorkRowsIncluded) {
    // Tall interiors of every width class next to narrow bands of 1 to 22
    // columns, heights of both parities, every grid. The output, the guard
    // bytes and the work rows after the call (what the last segments leave,
    // and what the interior leaves beyond them, its last row's samples and
    // the outer bytes of its colour rows included) are level 0's.
    Random rng(6060);
    const int sizes[][2] = {{12, 71}, {17, 76}, {23, 131}, {30, 137}, {33, 190}, {44, 75}, {61, 80}};
    for (const auto& sz : sizes) {
        const Mosaic m = sz[0] % 2 ? textured(sz[0], sz[1], rng) : noise(sz[0], sz[1], rng);
        for (int grid : kGrids)
            for (int k = 0; k < 5; ++k) {
                const RegionRect roi =
                    k == 0 ? wholeImage(m)
                    : k == 1
                        ? RegionRect{rng.uniform(0, 4), rng.uniform(0, 3), rng.uniform(m.W - 8, m.W), m.H}
                        : RegionRect{rng.uniform(0, m.W / 2), rng.uniform(0, 6), rng.uniform(1, 40),
                                     rng.uniform(61, m.H)};
                const std::string what = std::to_string(sz[0]) + "x" + std::to_string(sz[1]) + " grid " +
                                         std::to_string(grid) + " region " + std::to_string(roi.x) + "," +
                                         std::to_string(roi.y) + " " + std::to_string(roi.width) + "x" +
                                         std::to_string(roi.height);
                expectOutputAndWorkRowsOfLevelZero(m, roi, grid, Layout(), what);
            }
    }
}

TEST(Demosaic8Kernels, InteriorWidthsAroundEveryBlockOfPairsMatchLevelZero) {
    // Interiors of every even width from 40 to 110 columns: the green and
    // colour rows of the widest blocks (32 bytes) end at every remainder, on
    // rows of both colours; extreme and noisy samples, every grid. The output and
    // the work rows after the call are level 0's.
    Random rng(4646);
    for (int iw = 40; iw <= 110; iw += 2) {
        const int W = iw + 12, H = 12 + 2 * (iw % 3);
        expectWholeImageOfLevelZero(iw % 4 ? extremes(W, H, rng) : noise(W, H, rng));
    }
}

TEST(Demosaic8Kernels, WideInteriorsAroundEveryHomChunkMatchLevelZero) {
    // Hom rows (interior width + 2 values) that end around the 128-column
    // chunks in which the widest level forms the hom of two rows, with a last
    // chunk of 128 to 143 values, and around 2048 values, beyond which the
    // distances to the row below a pair are formed afresh for the next pair
    // rather than kept. Noise and extremes, every grid; the output and the
    // work rows after the call are level 0's.
    Random rng(8128);
    const int interiorWidths[] = {126, 140, 142, 144, 268, 270, 272, 398, 2044, 2046, 2048, 2060, 2062, 2064, 2190};
    int n = 0;
    for (int iw : interiorWidths) {
        const int W = iw + 12, H = 14 + 2 * (n % 2);
        expectWholeImageOfLevelZero(n % 3 ? noise(W, H, rng) : extremes(W, H, rng));
        ++n;
    }
}

TEST(Demosaic8Kernels, SideBandsNextToTheInteriorMatchLevelZeroWorkRowsIncluded) {
    // Regions with left or right bands beside the interior and a band of two
    // rows or more across the region, which the widest level runs as one
    // segment with mirrored columns: region widths around 32 and around
    // 2048 (the widest it takes), left edges at both column parities, at the
    // image edge and inside it, side bands of 0 to 6 columns, heights below
    // and above 28 rows, bands above the interior of odd and even height
    // with none below it; every grid. The output, the guard bytes and the
    // work rows after the call are level 0's.
    Random rng(2048);
    struct Case {
        int W, H;
        RegionRect roi;
    };
    const Case cases[] = {
        {32, 20, {0, 0, 32, 20}},          {33, 31, {0, 0, 33, 31}},         {36, 44, {1, 0, 34, 44}},
        {40, 18, {0, 1, 37, 17}},          {47, 61, {3, 0, 44, 61}},         {48, 29, {0, 0, 48, 29}},
        {49, 70, {2, 3, 45, 60}},          {64, 33, {7, 0, 40, 33}},         {65, 40, {0, 4, 65, 36}},
        {80, 27, {11, 0, 33, 27}},         {2048, 12, {0, 0, 2048, 12}},     {2049, 13, {0, 0, 2049, 13}},
        {2060, 14, {5, 0, 2048, 14}},      {2060, 12, {6, 0, 2049, 12}},     {2052, 15, {1, 1, 2047, 14}},
        // No band below the interior, a band of 5 or 6 rows above it.
        {40, 40, {0, 0, 40, 25}},          {40, 40, {0, 0, 40, 26}},         {45, 36, {1, 0, 44, 27}},
    };
    for (const Case& c : cases) {
        const Mosaic m = c.W % 2 ? noise(c.W, c.H, rng) : extremes(c.W, c.H, rng);
        for (int grid : kGrids) {
            const std::string what = std::to_string(c.W) + "x" + std::to_string(c.H) + " grid " +
                                     std::to_string(grid) + " region " + std::to_string(c.roi.x) + "," +
                                     std::to_string(c.roi.y) + " " + std::to_string(c.roi.width) + "x" +
                                     std::to_string(c.roi.height);
            Layout lay;
            lay.dstMisalign = c.W % 5;
            expectOutputAndWorkRowsOfLevelZero(m, c.roi, grid, lay, what);
        }
    }
}

TEST(Demosaic8Kernels, RggbBandAwayFromTheEdgesEqualsTheInterior) {
    // With no mirrored read and an R top-left pixel of even size, the RGGB
    // band kernel computes what the interior kernel does, at every level.
    Random rng(515);
    const Mosaic m = noise(60, 30, rng);
    const int rects[][4] = {{6, 6, 2, 2}, {8, 10, 10, 6}, {10, 6, 40, 14}, {6, 8, 48, 16}, {12, 12, 18, 2}};
    qxtest::forEachLevel([&](int level) {
        const LevelKernels k = kernelsOf(level);
        for (const auto& r : rects) {
            ASSERT_EQ(colourOf(gridRGGB, r[0], r[1]), 'R');
            const int w = r[2], h = r[3], step = 3 * w + 2;
            std::vector<uint8_t> a(static_cast<size_t>(step * h), 7), b(a);
            std::vector<uint8_t> work(static_cast<size_t>(30 * (w + 6)));
            k.interior(m.data(), m.step, a.data(), r[0], r[1], w, h, step, work.data(), w + 6);
            rng.fill(work.data(), work.size());
            k.band[0](m.data(), m.step, b.data(), r[0], r[1], w, h, step, work.data(), w + 6, m.W - 1, m.H - 1);
            EXPECT_EQ(a, b) << "rect " << r[0] << "," << r[1] << " " << w << "x" << h;
        }
    });
}

TEST(Demosaic8Kernels, DispatchCallsTheBandKernelOfThePhaseOnly) {
    // Phases 0..3 give what the kernel of that phase gives (even where the
    // pixel has another colour: a kernel trusts its phase); other phases
    // write nothing.
    Random rng(616);
    const Mosaic m = textured(30, 20, rng);
    const int bx = 3, by = 2, bw = 13, bh = 5, step = 3 * bw;
    qxtest::forEachLevel([&](int level) {
        const LevelKernels k = kernelsOf(level);
        std::vector<uint8_t> work(static_cast<size_t>(30 * (bw + 6)));
        for (int phase = -1; phase <= 4; ++phase) {
            std::vector<uint8_t> viaDispatch(static_cast<size_t>(step * bh), 0x33), direct(viaDispatch);
            k.dispatch(m.data(), m.step, bx, by, bw, bh, viaDispatch.data(), step, work.data(), bw + 6, phase,
                       m.W - 1, m.H - 1);
            if (phase >= 0 && phase <= 3)
                k.band[phase](m.data(), m.step, direct.data(), bx, by, bw, bh, step, work.data(), bw + 6, m.W - 1,
                              m.H - 1);
            EXPECT_EQ(viaDispatch, direct) << "phase " << phase;
            // Every level's kernel of a phase gives level 0's bytes.
            if (phase >= 0 && phase <= 3) {
                std::vector<uint8_t> ref(direct.size(), 0x33);
                kernelsOf(0).band[phase](m.data(), m.step, ref.data(), bx, by, bw, bh, step, work.data(), bw + 6,
                                         m.W - 1, m.H - 1);
                EXPECT_EQ(direct, ref) << "phase " << phase;
            }
        }
    });
}

}  // namespace
