// AHD demosaicing of 16-bit Bayer mosaics: argument checks, clipping and
// segmentation, exact pixels against a whole-array model of the algorithm,
// guard bytes around the destination and the work buffer, and agreement of
// every level with level 0.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ahd_drivers.h"
#include "demosaic/ahd16_split.h"
#include "qxtest.h"

// The per-pixel rules as the SSE2 level compiles them.
#define QX_LEVEL 0
#include "demosaic/ahd16_rules.h"

namespace {

using qxtest::GuardedImage;
using qxtest::Random;

using DemosaicFn = decltype(&::zebiDemosaicAHD_16u_C1C3R);
DemosaicFn levelFn(int level) { return qxtest::impl(qx::tables::zebiDemosaicAHD_16u_C1C3R, level); }

// Phase of pixel (0,0) per grid code: 0 RGGB, 1 GBRG, 2 BGGR, 3 GRBG.
int phaseOf(int grid) {
    static const int table[4] = {2, 0, 1, 3};
    return table[grid];
}

// ---- the model -------------------------------------------------------------
//
// The algorithm written over whole arrays, one segment at a time, on the
// image extended by reflection about its edges. It shares nothing with the
// library's rolling-row code: divisions are floors written out, the chroma
// distance is 64-bit.

struct Mosaic {
    int W = 0, H = 0;
    std::vector<uint16_t> px;
    Mosaic() = default;
    Mosaic(int w, int h) : W(w), H(h), px(static_cast<size_t>(w) * h, 0) {}
    uint16_t& at(int x, int y) { return px[static_cast<size_t>(y) * W + x]; }
    int at(int x, int y) const { return px[static_cast<size_t>(y) * W + x]; }
};

int64_t floorDiv(int64_t a, int64_t d) { return a >= 0 ? a / d : -((-a + d - 1) / d); }
// Reflection about the edge pixels, repeated until inside: one reflection for
// images of 6 pixels and more, two for the farthest reads of a 5-pixel image.
int reflect(int u, int last) {
    while (u < 0 || u > last) u = u < 0 ? -u : 2 * last - u;
    return u;
}
int clamp16(int64_t v) { return static_cast<int>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

struct ModelStats {
    int64_t maxChroma = 0;
    long tiesCarryingV = 0;   // sum 0, V inherited, and V differs from H
    long segmentResets = 0;   // sum 0 at a segment's left column, V to its left, H differs from V
};

// What the direction step saw at one pixel.
struct PixelChoice {
    int sum;
    bool vertical;
    bool candidatesDiffer;
};

struct ModelOptions {
    bool wrapChroma = false;  // compare the chroma distance as a wrapped signed 32-bit value
};

// Output of one segment: w * h pixels of R, G, B.
std::vector<uint16_t> modelSegment(const Mosaic& m, int p0, int x0, int y0, int w, int h, ModelStats* stats = nullptr,
                                   ModelOptions opt = ModelOptions(), std::vector<PixelChoice>* choices = nullptr) {
    if (choices) choices->assign(static_cast<size_t>(w) * h, PixelChoice{0, false, false});
    auto S = [&](int c, int y) -> int64_t { return m.at(reflect(c, m.W - 1), reflect(y, m.H - 1)); };
    // 0 R site, 2 B site, 1 G site in a B row, 3 G site in an R row.
    auto kind = [&](int c, int y) { return p0 ^ ((c & 1) ? 3 : 0) ^ ((y & 1) ? 1 : 0); };

    // Greens over columns x0-3 .. x0+w+2, rows y0-3 .. y0+h+2; index [d][row][col], d 0 = H, 1 = V.
    const int gw = w + 6, gh = h + 6;
    std::vector<int64_t> green[2];
    for (auto& g : green) g.assign(static_cast<size_t>(gw) * gh, 0);
    auto G = [&](int d, int c, int y) -> int64_t& {
        return green[d][static_cast<size_t>(y - (y0 - 3)) * gw + (c - (x0 - 3))];
    };
    for (int y = y0 - 3; y <= y0 + h + 2; ++y)
        for (int c = x0 - 3; c <= x0 + w + 2; ++c) {
            const int k = kind(c, y);
            for (int d = 0; d < 2; ++d) {
                if (k == 1 || k == 3) {
                    G(d, c, y) = S(c, y);
                    continue;
                }
                const int dx = d == 0 ? 1 : 0, dy = d == 0 ? 0 : 1;
                const int64_t g1 = S(c - dx, y - dy), g2 = S(c + dx, y + dy);
                const int64_t s1 = S(c - 2 * dx, y - 2 * dy), s2 = S(c + 2 * dx, y + 2 * dy);
                const int64_t t = floorDiv(g1 + g2, 2) + floorDiv(2 * S(c, y) - s1 - s2, 4);
                G(d, c, y) = std::min(std::max(t, std::min(g1, g2)), std::max(g1, g2));
            }
        }

    // Candidates over columns x0-2 .. x0+w+1, rows y0-2 .. y0+h+1.
    const int cw = w + 4, ch = h + 4;
    struct Rgb {
        int64_t r, g, b;
    };
    std::vector<Rgb> cand[2];
    for (auto& c : cand) c.assign(static_cast<size_t>(cw) * ch, Rgb{0, 0, 0});
    auto C = [&](int d, int c, int y) -> Rgb& {
        return cand[d][static_cast<size_t>(y - (y0 - 2)) * cw + (c - (x0 - 2))];
    };
    for (int y = y0 - 2; y <= y0 + h + 1; ++y)
        for (int c = x0 - 2; c <= x0 + w + 1; ++c) {
            const int k = kind(c, y);
            for (int d = 0; d < 2; ++d) {
                const int64_t g = G(d, c, y);
                auto pairAt = [&](int ax, int ay, int bx, int by) {
                    return static_cast<int64_t>(
                        clamp16(g + floorDiv(S(ax, ay) - G(d, ax, ay) + S(bx, by) - G(d, bx, by), 2)));
                };
                auto diagonals = [&]() {
                    int64_t sum = 0;
                    for (int oy = -1; oy <= 1; oy += 2)
                        for (int ox = -1; ox <= 1; ox += 2) sum += S(c + ox, y + oy) - G(d, c + ox, y + oy);
                    return static_cast<int64_t>(clamp16(g + floorDiv(sum, 4)));
                };
                const int64_t rowPair = pairAt(c - 1, y, c + 1, y);
                const int64_t colPair = pairAt(c, y - 1, c, y + 1);
                Rgb& o = C(d, c, y);
                o.g = g;
                switch (k) {
                    case 0: o.r = S(c, y); o.b = diagonals(); break;
                    case 2: o.b = S(c, y); o.r = diagonals(); break;
                    case 3: o.r = rowPair; o.b = colPair; break;
                    default: o.b = rowPair; o.r = colPair; break;
                }
            }
        }

    struct Yuv {
        int64_t y, u, v;
    };
    auto yuv = [&](const Rgb& p) {
        return Yuv{floorDiv(66 * p.r + 129 * p.g + 25 * p.b + 128, 256),
                   floorDiv(-38 * p.r - 74 * p.g + 112 * p.b + 128, 256),
                   floorDiv(112 * p.r - 94 * p.g - 18 * p.b + 128, 256)};
    };

    // Hom values over columns x0-1 .. x0+w, rows y0-1 .. y0+h.
    const int hw = w + 2, hh = h + 2;
    std::vector<int> hom(static_cast<size_t>(hw) * hh, 0);
    auto Hm = [&](int c, int y) -> int& { return hom[static_cast<size_t>(y - (y0 - 1)) * hw + (c - (x0 - 1))]; };
    const int nx[4] = {-1, 1, 0, 0}, ny[4] = {0, 0, -1, 1};
    for (int y = y0 - 1; y <= y0 + h; ++y)
        for (int c = x0 - 1; c <= x0 + w; ++c) {
            int64_t L[2][4], A[2][4];
            for (int d = 0; d < 2; ++d) {
                const Yuv p = yuv(C(d, c, y));
                for (int n = 0; n < 4; ++n) {
                    const Yuv q = yuv(C(d, c + nx[n], y + ny[n]));
                    L[d][n] = p.y > q.y ? p.y - q.y : q.y - p.y;
                    A[d][n] = (p.u - q.u) * (p.u - q.u) + (p.v - q.v) * (p.v - q.v);
                    if (stats) stats->maxChroma = std::max(stats->maxChroma, A[d][n]);
                    if (opt.wrapChroma) A[d][n] = static_cast<int32_t>(static_cast<uint32_t>(A[d][n]));
                }
            }
            const int64_t leps = std::min(std::max(L[0][0], L[0][1]), std::max(L[1][2], L[1][3]));
            const int64_t aeps = std::min(std::max(A[0][0], A[0][1]), std::max(A[1][2], A[1][3]));
            int count[2] = {0, 0};
            for (int d = 0; d < 2; ++d)
                for (int n = 0; n < 4; ++n) count[d] += (L[d][n] <= leps && A[d][n] <= aeps) ? 1 : 0;
            Hm(c, y) = count[0] - count[1];
        }

    std::vector<uint16_t> out(static_cast<size_t>(w) * h * 3);
    for (int y = y0; y < y0 + h; ++y) {
        bool vertical = false;
        for (int c = x0; c < x0 + w; ++c) {
            int sum = 0;
            for (int oy = -1; oy <= 1; ++oy)
                for (int ox = -1; ox <= 1; ++ox) sum += Hm(c + ox, y + oy);
            if (sum > 0) vertical = false;
            if (sum < 0) vertical = true;
            const Rgb& hv = C(vertical ? 1 : 0, c, y);
            const Rgb& ch = C(0, c, y);
            const Rgb& cv = C(1, c, y);
            const bool differ = ch.r != cv.r || ch.g != cv.g || ch.b != cv.b;
            if (stats && sum == 0 && vertical && differ) ++stats->tiesCarryingV;
            if (choices) (*choices)[static_cast<size_t>(y - y0) * w + (c - x0)] = PixelChoice{sum, vertical, differ};
            uint16_t* o = &out[(static_cast<size_t>(y - y0) * w + (c - x0)) * 3];
            o[0] = static_cast<uint16_t>(hv.r);
            o[1] = static_cast<uint16_t>(hv.g);
            o[2] = static_cast<uint16_t>(hv.b);
        }
    }
    return out;
}

// The model of a whole call: the clipped region, cut as the driver cuts it.
std::vector<uint16_t> modelCall(const Mosaic& m, RegionRect roi, int grid, int* outW, int* outH,
                                ModelStats* stats = nullptr, ModelOptions opt = ModelOptions()) {
    const int p0 = phaseOf(grid);
    qx::ahd16::RegionSplit split;
    *outW = *outH = 0;
    if (!qx::ahd16::splitRegion(roi, RegionSize{m.W, m.H}, p0, &split)) return {};
    *outW = split.width;
    *outH = split.height;
    std::vector<uint16_t> out(static_cast<size_t>(split.width) * split.height * 3);
    std::vector<qx::ahd16::Segment> segs(split.bands, split.bands + split.bandCount);
    if (split.hasInterior) segs.push_back(split.interior);
    std::vector<PixelChoice> region(static_cast<size_t>(split.width) * split.height), part;
    for (const auto& s : segs) {
        const std::vector<uint16_t> pixels = modelSegment(m, p0, s.x, s.y, s.width, s.height, stats, opt, &part);
        for (int j = 0; j < s.height; ++j) {
            const size_t at = static_cast<size_t>(s.y - split.y + j) * split.width + (s.x - split.x);
            memcpy(&out[at * 3], &pixels[static_cast<size_t>(j) * s.width * 3], static_cast<size_t>(s.width) * 6);
            std::copy(&part[static_cast<size_t>(j) * s.width], &part[static_cast<size_t>(j + 1) * s.width],
                      &region[at]);
        }
    }
    // Ties at the left column of a segment that has another segment to its
    // left: the choice there starts afresh with H.
    if (stats)
        for (const auto& s : segs)
            for (int j = 0; s.x > split.x && j < s.height; ++j) {
                const size_t at = static_cast<size_t>(s.y - split.y + j) * split.width + (s.x - split.x);
                if (region[at].sum == 0 && region[at].candidatesDiffer && region[at - 1].vertical)
                    ++stats->segmentResets;
            }
    return out;
}

// ---- running the library -----------------------------------------------------

struct Layout {
    int srcPad = 0;       // bytes after each source row (odd values misalign rows)
    int srcMisalign = 0;  // first source row off a 64-byte boundary
    int dstPad = 0;       // bytes after each destination row
    int dstMisalign = 0;
    int bufPad = 0;       // bytes after each work row (an odd pad is rounded away)
    uint8_t bufFill = 0;  // work-buffer contents on entry
    bool driverOnly = false;  // call the level's driver, not its entry
};

struct CallResult {
    ResultCode rc = 0;
    std::vector<uint16_t> pixels;  // the destination region, R, G, B
    std::string damage;            // first byte written outside the destination region or work rows
    bool sourceUntouched = true;
    bool dstUntouched = true;      // the destination region still holds its fill
};

// Runs one level on the mosaic. The destination holds exactly the clipped
// region, the work buffer exactly 30 rows of (clipped width + 6) samples,
// both inside guard bytes.
CallResult runLevel(int level, const Mosaic& m, RegionRect roi, int grid, const Layout& lay = Layout(), int clipW = -1,
             int clipH = -1) {
    if (clipW < 0) {
        qx::ahd16::RegionSplit s;
        if (qx::ahd16::splitRegion(roi, RegionSize{m.W, m.H}, phaseOf(grid & 3), &s)) {
            clipW = s.width;
            clipH = s.height;
        } else {
            clipW = clipH = 0;
        }
    }
    GuardedImage src(2 * m.W, m.H, 2 * m.W + lay.srcPad, lay.srcMisalign);
    for (int y = 0; y < m.H; ++y) memcpy(src.row(y), &m.px[static_cast<size_t>(y) * m.W], static_cast<size_t>(m.W) * 2);
    const std::vector<uint8_t> srcBefore = src.snapshot();

    const int dw = std::max(clipW, 1), dh = std::max(clipH, 1);
    GuardedImage dst(6 * dw, dh, 6 * dw + lay.dstPad, lay.dstMisalign);
    dst.fillRegion(0xEE);
    const int bufferStep = 2 * (dw + 6) + lay.bufPad;
    GuardedImage buf(2 * (dw + 6), 30, bufferStep & ~1);
    buf.fillRegion(lay.bufFill);

    CallResult r;
    const auto srcPx = reinterpret_cast<const uint16_t*>(src.data());
    const auto dstPx = reinterpret_cast<uint16_t*>(dst.data());
    const auto bufPx = reinterpret_cast<uint16_t*>(buf.data());
    r.rc = lay.driverOnly ? qxtest::ahd16DriverOf(level)(srcPx, roi, RegionSize{m.W, m.H}, src.step(), dstPx, dst.step(), grid,
                                            bufPx, bufferStep)
                          : levelFn(level)(srcPx, roi, RegionSize{m.W, m.H}, src.step(), dstPx, dst.step(), grid,
                                           bufPx, bufferStep);
    if (clipW > 0 && clipH > 0) {
        r.pixels.resize(static_cast<size_t>(clipW) * clipH * 3);
        for (int y = 0; y < clipH; ++y)
            memcpy(&r.pixels[static_cast<size_t>(y) * clipW * 3], dst.row(y), static_cast<size_t>(clipW) * 6);
    }
    for (uint8_t v : dst.pixels()) r.dstUntouched = r.dstUntouched && v == 0xEE;
    r.damage = dst.firstDamage();
    if (r.damage.empty() && !buf.intact()) r.damage = "work buffer: " + buf.firstDamage();
    r.sourceUntouched = src.snapshot() == srcBefore;
    return r;
}

Mosaic randomMosaic(Random& rng, int W, int H, int lo = 0, int hi = 65535) {
    Mosaic m(W, H);
    for (auto& v : m.px) v = static_cast<uint16_t>(rng.uniform(lo, hi));
    return m;
}

// Samples drawn from a small set: many equal neighbours, hence many zero
// hom sums where the two directions still disagree.
Mosaic coarseMosaic(Random& rng, int W, int H) {
    static const uint16_t values[4] = {0, 1000, 1001, 65535};
    Mosaic m(W, H);
    for (auto& v : m.px) v = values[rng.uniform(0, 3)];
    return m;
}

std::string describe(RegionRect r, int grid) {
    return "region (" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height) + ") grid " + std::to_string(grid);
}

// Index of the first differing sample, or -1.
long firstDiff(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return -1;
}

void expectMatchesModel(int level, const Mosaic& m, RegionRect roi, int grid, const Layout& lay = Layout(),
                        ModelStats* stats = nullptr) {
    SCOPED_TRACE(describe(roi, grid) + " image " + std::to_string(m.W) + "x" + std::to_string(m.H));
    int w, h;
    const std::vector<uint16_t> want = modelCall(m, roi, grid, &w, &h, stats);
    const CallResult got = runLevel(level, m, roi, grid, lay, w, h);
    ASSERT_EQ(resultOk, got.rc);
    EXPECT_EQ("", got.damage);
    EXPECT_TRUE(got.sourceUntouched);
    const long d = firstDiff(want, got.pixels);
    EXPECT_EQ(-1, d) << "first difference at pixel " << (d / 3) % std::max(w, 1) << "," << (d / 3) / std::max(w, 1)
                     << " channel " << d % 3;
}

// ---- per-pixel rules, worked by hand --------------------------------------------

TEST(Demosaic16Rules, HandWorkedValues) {
    namespace r = qx::sse2::ahd16k;
    // Green stays within its two neighbours whatever the outer samples.
    EXPECT_EQ(200, r::greenAlong(65535, 100, 200, 0, 0));
    EXPECT_EQ(100, r::greenAlong(0, 100, 200, 65535, 65535));
    // ((100 + 201) >> 1) + ((2*150 - 140 - 171) >> 2) = 150 + (-11 >> 2) = 150 - 3.
    EXPECT_EQ(147, r::greenAlong(150, 100, 201, 140, 171));
    // Shifts are floors: 1000 + (-1999 >> 1) = 1000 - 1000.
    EXPECT_EQ(0, r::colourFromPair(1000, 1000, 2000, 1001, 2000));
    EXPECT_EQ(1000 - 1, r::colourFromDiagonals(1000, -1));
    // Saturation at both ends.
    EXPECT_EQ(65535, r::colourFromPair(65535, 65535, 0, 65535, 0));
    EXPECT_EQ(0, r::colourFromDiagonals(10, -4 * 65535));
    // Signed YUV with floors: (1000, 2000, 3000).
    const r::Yuv y = r::toYuv(1000, 2000, 3000);
    EXPECT_EQ(1559, y.y);
    EXPECT_EQ(586, y.u);
    EXPECT_EQ(-508, y.v);
    // The largest chroma distance, between full green and full magenta.
    EXPECT_EQ(3751804928u, r::chromaDistance(r::toYuv(0, 65535, 0), r::toYuv(65535, 0, 65535)));
}

// ---- argument checks ---------------------------------------------------------

TEST(Demosaic16Checks, FailuresInOrderWriteNothing) {
    // Every level refuses images below 6 pixels; the SSE2 level before it
    // looks at the grid, the higher levels a side below 5 before the grid
    // and a side of exactly 5 after it.
    struct Case {
        bool src, dst, buf;
        int W, H, grid;
        ResultCode want, wantAbove;
    };
    const Case cases[] = {
        {false, false, false, 4, 4, 9, resultNullPointer, resultNullPointer},  // source first, whatever else is wrong
        {true, false, false, 4, 4, 9, resultNullPointer, resultNullPointer},   // then the destination
        // A null work buffer never changes what the checks decide, and is
        // refused only by a call that passed them.
        {true, true, false, 4, 4, 9, resultBadSize, resultBadSize},
        {true, true, false, 5, 5, 0, resultBadSize, resultBadSize},
        {true, true, false, 6, 6, 4, resultBadArgument, resultBadArgument},
        {true, true, false, 6, 6, 0, resultNullPointer, resultNullPointer},
        {true, true, true, 5, 100, 9, resultBadSize, resultBadArgument},       // size before grid
        {true, true, true, 100, 5, 0, resultBadSize, resultBadSize},
        {true, true, true, 4, 100, 9, resultBadSize, resultBadSize},
        {true, true, true, 100, 4, 0, resultBadSize, resultBadSize},
        {true, true, true, -6, 10, 0, resultBadSize, resultBadSize},
        {true, true, true, 10, 0, 0, resultBadSize, resultBadSize},
        {true, true, true, 6, 6, 4, resultBadArgument, resultBadArgument},
        {true, true, true, 6, 6, -1, resultBadArgument, resultBadArgument},
        {true, true, true, 6, 6, 3, resultOk, resultOk},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            SCOPED_TRACE("W " + std::to_string(c.W) + " H " + std::to_string(c.H) + " grid " + std::to_string(c.grid));
            std::vector<uint16_t> src(10000, 1234);
            GuardedImage dst(6 * 6, 6, 6 * 6);
            GuardedImage buf(2 * 12, 30, 2 * 12);
            const auto dstBefore = dst.snapshot(), bufBefore = buf.snapshot();
            const ResultCode rc = levelFn(level)(c.src ? src.data() : nullptr, RegionRect{0, 0, 6, 6},
                                                 RegionSize{c.W, c.H}, 2 * 100,
                                                 c.dst ? reinterpret_cast<uint16_t*>(dst.data()) : nullptr, 6 * 6,
                                                 c.grid, c.buf ? reinterpret_cast<uint16_t*>(buf.data()) : nullptr,
                                                 2 * 12);
            const ResultCode want = level == 0 ? c.want : c.wantAbove;
            EXPECT_EQ(want, rc);
            if (want != resultOk) {
                EXPECT_TRUE(dst.snapshot() == dstBefore);
                EXPECT_TRUE(buf.snapshot() == bufBefore);
            }
        }
    });
}

TEST(Demosaic16Checks, EmptyRegionsReturnOkAndWriteNothing) {
    const RegionRect regions[] = {{0, 0, 0, 5}, {0, 0, 5, 0}, {2, 2, -3, 4}, {20, 0, 4, 4},
                                  {0, 10, 4, 4}, {25, 3, 10, 3}, {-10, 0, 0, 5}};
    Random rng(7);
    const Mosaic m = randomMosaic(rng, 20, 10);
    qxtest::forEachLevel([&](int level) {
        for (const RegionRect& r : regions) {
            SCOPED_TRACE(describe(r, 1));
            const CallResult run = runLevel(level, m, r, 1, Layout(), 0, 0);
            EXPECT_EQ(resultOk, run.rc);
            EXPECT_EQ("", run.damage);
            EXPECT_TRUE(run.dstUntouched);
        }
    });
}

// ---- clipping and segmentation ------------------------------------------------

struct Rect {
    int x, y, w, h, phase;
};

TEST(Demosaic16Split, HandWorkedRegions) {
    struct Case {
        RegionSize size;
        RegionRect roi;
        int grid;
        Rect clipped;
        bool hasInterior;
        Rect interior;
        std::vector<Rect> bands;
    };
    const Case cases[] = {
        // Whole RGGB image: the interior starts at the first R site five pixels in.
        {{100, 80}, {0, 0, 100, 80}, 1, {0, 0, 100, 80, 0}, true, {6, 6, 88, 68, 0},
         {{0, 0, 100, 6, 0}, {0, 74, 100, 6, 0}, {0, 6, 6, 68, 0}, {94, 6, 6, 68, 0}}},
        // Whole BGGR image: R sites at odd rows and columns, so column and row 5 qualify.
        {{100, 80}, {0, 0, 100, 80}, 0, {0, 0, 100, 80, 0}, true, {5, 5, 90, 70, 0},
         {{0, 0, 100, 5, 2}, {0, 75, 100, 5, 3}, {0, 5, 5, 70, 3}, {95, 5, 5, 70, 0}}},
        // Near the bottom edge: the step to the next R row leaves one row on top.
        {{100, 100}, {10, 96, 20, 4}, 0, {10, 96, 20, 4, 0}, false, {0, 0, 0, 0, 0},
         {{10, 96, 20, 1, 2}, {10, 97, 20, 3, 3}}},
        {{100, 100}, {10, 96, 20, 4}, 1, {10, 96, 20, 4, 0}, false, {0, 0, 0, 0, 0}, {{10, 96, 20, 4, 0}}},
        {{100, 100}, {0, 0, 3, 3}, 1, {0, 0, 3, 3, 0}, false, {0, 0, 0, 0, 0}, {{0, 0, 3, 3, 0}}},
        // A region left of the image moves onto it with its width kept.
        {{20, 10}, {-3, 0, 10, 4}, 1, {0, 0, 10, 4, 0}, false, {0, 0, 0, 0, 0}, {{0, 0, 10, 4, 0}}},
        {{100, 80}, {10, 10, 200, 200}, 1, {10, 10, 90, 70, 0}, true, {10, 10, 84, 64, 0},
         {{10, 74, 90, 6, 0}, {94, 10, 6, 64, 0}}},
        // Odd start in a GRBG image: R columns are odd, R rows even.
        {{40, 30}, {6, 7, 20, 10}, 3, {6, 7, 20, 10, 0}, true, {7, 8, 18, 8, 0},
         {{6, 7, 20, 1, 2}, {6, 16, 20, 1, 3}, {6, 8, 1, 8, 3}, {25, 8, 1, 8, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.roi, c.grid));
        qx::ahd16::RegionSplit s;
        ASSERT_TRUE(qx::ahd16::splitRegion(c.roi, c.size, phaseOf(c.grid), &s));
        EXPECT_EQ(c.clipped.x, s.x);
        EXPECT_EQ(c.clipped.y, s.y);
        EXPECT_EQ(c.clipped.w, s.width);
        EXPECT_EQ(c.clipped.h, s.height);
        EXPECT_EQ(c.hasInterior, s.hasInterior);
        if (c.hasInterior) {
            EXPECT_EQ(c.interior.x, s.interior.x);
            EXPECT_EQ(c.interior.y, s.interior.y);
            EXPECT_EQ(c.interior.w, s.interior.width);
            EXPECT_EQ(c.interior.h, s.interior.height);
        }
        ASSERT_EQ(static_cast<int>(c.bands.size()), s.bandCount);
        for (int k = 0; k < s.bandCount; ++k) {
            SCOPED_TRACE("band " + std::to_string(k));
            EXPECT_EQ(c.bands[k].x, s.bands[k].x);
            EXPECT_EQ(c.bands[k].y, s.bands[k].y);
            EXPECT_EQ(c.bands[k].w, s.bands[k].width);
            EXPECT_EQ(c.bands[k].h, s.bands[k].height);
            EXPECT_EQ(c.bands[k].phase, s.bands[k].phase);
        }
    }
}

TEST(Demosaic16Split, SegmentsTileEveryRegionOnce) {
    Random rng(99);
    for (int iter = 0; iter < 3000; ++iter) {
        const RegionSize size{rng.uniform(6, 30), rng.uniform(6, 30)};
        const RegionRect roi{rng.uniform(-8, 32), rng.uniform(-8, 32), rng.uniform(-2, 36), rng.uniform(-2, 36)};
        const int grid = rng.uniform(0, 3);
        SCOPED_TRACE(describe(roi, grid) + " image " + std::to_string(size.width) + "x" + std::to_string(size.height));
        qx::ahd16::RegionSplit s;
        const int cx = std::max(roi.x, 0), cy = std::max(roi.y, 0);
        const int cw = std::min(roi.width, size.width - cx), chh = std::min(roi.height, size.height - cy);
        const bool nonEmpty = qx::ahd16::splitRegion(roi, size, phaseOf(grid), &s);
        ASSERT_EQ(cw > 0 && chh > 0, nonEmpty);
        if (!nonEmpty) continue;
        std::vector<int> cover(static_cast<size_t>(size.width) * size.height, 0);
        std::vector<qx::ahd16::Segment> segs(s.bands, s.bands + s.bandCount);
        if (s.hasInterior) {
            const auto& in = s.interior;
            EXPECT_EQ(0, in.phase);
            EXPECT_EQ(0, in.width % 2);
            EXPECT_EQ(0, in.height % 2);
            EXPECT_GE(in.x, 5);
            EXPECT_GE(in.y, 5);
            EXPECT_LE(in.x + in.width, size.width - 5);
            EXPECT_LE(in.y + in.height, size.height - 5);
            segs.push_back(in);
        }
        for (const auto& g : segs) {
            ASSERT_GT(g.width, 0);
            ASSERT_GT(g.height, 0);
            EXPECT_EQ(phaseOf(grid) ^ ((g.x & 1) ? 3 : 0) ^ ((g.y & 1) ? 1 : 0), g.phase);
            for (int y = g.y; y < g.y + g.height; ++y)
                for (int x = g.x; x < g.x + g.width; ++x) {
                    ASSERT_TRUE(x >= cx && x < cx + cw && y >= cy && y < cy + chh) << "outside the region";
                    ++cover[static_cast<size_t>(y) * size.width + x];
                }
        }
        for (int y = cy; y < cy + chh; ++y)
            for (int x = cx; x < cx + cw; ++x) ASSERT_EQ(1, cover[static_cast<size_t>(y) * size.width + x]);
    }
}

// ---- known fields --------------------------------------------------------------

TEST(Demosaic16Fields, FlatAndSingleColourFieldsPerGrid) {
    struct Field {
        const char* name;
        uint16_t r, g, b;
    };
    const Field fields[] = {{"black", 0, 0, 0},         {"white", 65535, 65535, 65535}, {"grey", 12345, 12345, 12345},
                            {"red", 65535, 0, 0},       {"green", 0, 65535, 0},         {"blue", 0, 0, 65535},
                            {"dim red", 300, 0, 0}};
    const RegionRect regions[] = {{0, 0, 24, 20}, {3, 2, 17, 13}, {0, 0, 1, 1}, {23, 19, 1, 1}};
    qxtest::forEachLevel([&](int level) {
        for (int grid = 0; grid < 4; ++grid)
            for (const Field& f : fields) {
                SCOPED_TRACE(std::string(f.name) + " grid " + std::to_string(grid));
                Mosaic m(24, 20);
                for (int y = 0; y < m.H; ++y)
                    for (int x = 0; x < m.W; ++x) {
                        const int k = phaseOf(grid) ^ ((x & 1) ? 3 : 0) ^ ((y & 1) ? 1 : 0);
                        m.at(x, y) = k == 0 ? f.r : (k == 2 ? f.b : f.g);
                    }
                for (const RegionRect& roi : regions) {
                    SCOPED_TRACE(describe(roi, grid));
                    const CallResult run = runLevel(level, m, roi, grid);
                    ASSERT_EQ(resultOk, run.rc);
                    EXPECT_EQ("", run.damage);
                    for (size_t i = 0; i < run.pixels.size(); i += 3) {
                        ASSERT_EQ(f.r, run.pixels[i]) << "pixel " << i / 3;
                        ASSERT_EQ(f.g, run.pixels[i + 1]) << "pixel " << i / 3;
                        ASSERT_EQ(f.b, run.pixels[i + 2]) << "pixel " << i / 3;
                    }
                }
            }
    });
}

// A grey image that is constant along columns (or rows): interpolation along
// the columns reproduces it exactly with zero chroma, so near the edge the
// vertical candidates win and the edge comes out sharp and exact.
TEST(Demosaic16Fields, SharpEdgesComeOutExact) {
    qxtest::forEachLevel([&](int level) {
        for (int grid = 0; grid < 4; ++grid)
            for (int vertical = 0; vertical < 2; ++vertical) {
                SCOPED_TRACE(std::string(vertical ? "vertical" : "horizontal") + " edge, grid " +
                             std::to_string(grid));
                Mosaic m(26, 22);
                auto level16 = [&](int x, int y) { return (vertical ? x : y) < 11 ? 0 : 65535; };
                for (int y = 0; y < m.H; ++y)
                    for (int x = 0; x < m.W; ++x) m.at(x, y) = static_cast<uint16_t>(level16(x, y));
                const CallResult run = runLevel(level, m, RegionRect{0, 0, m.W, m.H}, grid);
                ASSERT_EQ(resultOk, run.rc);
                for (int y = 0; y < m.H; ++y)
                    for (int x = 0; x < m.W; ++x)
                        for (int ch = 0; ch < 3; ++ch)
                            ASSERT_EQ(level16(x, y), run.pixels[(static_cast<size_t>(y) * m.W + x) * 3 + ch])
                                << "pixel " << x << "," << y;
            }
    });
}

// ---- exact pixels against the model ----------------------------------------------

TEST(Demosaic16Model, RandomImagesAndRegions) {
    Random rng(2024);
    ModelStats stats;
    const int sizes[][2] = {{6, 6}, {7, 9}, {8, 8}, {6, 17}, {13, 11}, {21, 16}, {34, 23}};
    qxtest::forEachLevel([&](int level) {
        for (const auto& sz : sizes)
            for (int grid = 0; grid < 4; ++grid) {
                const Mosaic m = (grid & 1) ? coarseMosaic(rng, sz[0], sz[1]) : randomMosaic(rng, sz[0], sz[1]);
                expectMatchesModel(level, m, RegionRect{0, 0, m.W, m.H}, grid, Layout(), &stats);
                for (int k = 0; k < 4; ++k) {
                    const RegionRect roi{rng.uniform(-3, m.W - 1), rng.uniform(-3, m.H - 1), rng.uniform(1, m.W + 4),
                                         rng.uniform(1, m.H + 4)};
                    Layout lay;
                    lay.bufFill = static_cast<uint8_t>(rng.next());
                    expectMatchesModel(level, m, roi, grid, lay, &stats);
                }
            }
    });
    // The random cases must reach the tie rule where it matters: a tie that
    // carries V along a segment row, and a tie at a segment's left column
    // next to a V in the segment before it.
    EXPECT_GT(stats.tiesCarryingV, 0);
    EXPECT_GT(stats.segmentResets, 0);
}

// Bands of width and height 1 to 3 at every position of images 6 to 8 pixels
// wide or high: the mirrored reads reach five pixels beyond the edges.
TEST(Demosaic16Model, NarrowBandsInSmallImages) {
    Random rng(5);
    qxtest::forEachLevel([&](int level) {
        for (int W = 6; W <= 8; ++W) {
            const Mosaic m = randomMosaic(rng, W, 9);
            const Mosaic t = randomMosaic(rng, 9, W);
            const int grid = W - 6;
            for (int pos = 0; pos < W; ++pos)
                for (int len = 1; len <= 3; ++len) {
                    expectMatchesModel(level, m, RegionRect{pos, 2, len, 5}, grid);
                    expectMatchesModel(level, t, RegionRect{2, pos, 5, len}, grid + 1);
                }
            // The edges of a 6-pixel image, band widths of 5 included.
            expectMatchesModel(level, m, RegionRect{1, 0, 5, 9}, 3);
            expectMatchesModel(level, t, RegionRect{0, 1, 9, 5}, 2);
        }
    });
}

// Images of exactly 5 pixels on an axis: every level's entry refuses them
// with -6 and writes nothing. The drivers behind the entries, called
// directly, still demosaic them with the farthest reads reflected twice, so
// that no kernel reads outside such an image. The source rows end exactly
// at the image (a read past it shows under the address sanitizer).
TEST(Demosaic16Model, FivePixelFrames) {
    Random rng(55);
    const RegionSize sizes[] = {{5, 5}, {5, 6}, {5, 13}, {6, 5}, {17, 5}};
    Layout driver;
    driver.driverOnly = true;
    qxtest::forEachLevel([&](int level) {
        for (const RegionSize& sz : sizes)
            for (int grid = 0; grid < 4; ++grid) {
                const Mosaic m = randomMosaic(rng, sz.width, sz.height);
                const RegionRect all{0, 0, sz.width, sz.height};
                const CallResult run = runLevel(level, m, all, grid);
                EXPECT_EQ(resultBadSize, run.rc);
                EXPECT_TRUE(run.dstUntouched);
                EXPECT_EQ("", run.damage);
                expectMatchesModel(level, m, all, grid, driver);
                {
                    // Source, destination and work buffer of exactly their size.
                    int w, h;
                    const std::vector<uint16_t> want = modelCall(m, all, grid, &w, &h);
                    std::vector<uint16_t> dst(want.size()), work(static_cast<size_t>(30) * (sz.width + 6));
                    ASSERT_EQ(resultOk, qxtest::ahd16DriverOf(level)(m.px.data(), all, sz, 2 * sz.width, dst.data(),
                                                        6 * sz.width, grid, work.data(), 2 * (sz.width + 6)));
                    EXPECT_EQ(-1, firstDiff(want, dst));
                }
                expectMatchesModel(level, m, RegionRect{1, 1, sz.width - 2, sz.height - 1}, grid, driver);
                expectMatchesModel(level, m, RegionRect{sz.width - 1, sz.height - 2, 1, 2}, grid, driver);
            }
        // Flat and single-colour frames keep their values.
        const uint16_t fields[][3] = {{777, 777, 777}, {65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}};
        for (const auto& f : fields)
            for (int grid = 0; grid < 4; ++grid) {
                Mosaic m(5, 5);
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 5; ++x) {
                        const int k = phaseOf(grid) ^ ((x & 1) ? 3 : 0) ^ ((y & 1) ? 1 : 0);
                        m.at(x, y) = k == 0 ? f[0] : (k == 2 ? f[2] : f[1]);
                    }
                const CallResult run = runLevel(level, m, RegionRect{0, 0, 5, 5}, grid, driver);
                ASSERT_EQ(resultOk, run.rc);
                for (size_t i = 0; i < run.pixels.size(); ++i) ASSERT_EQ(f[i % 3], run.pixels[i]) << "sample " << i;
            }
    });
}

// Only the extreme values: saturation at both ends, and chroma distances
// beyond the signed 32-bit range.
TEST(Demosaic16Model, ExtremeValues) {
    Random rng(77);
    ModelStats stats;
    qxtest::forEachLevel([&](int level) {
        for (int grid = 0; grid < 4; ++grid) {
            Mosaic m(30, 24);
            for (auto& v : m.px) v = (rng.next() & 1) ? 65535 : 0;
            expectMatchesModel(level, m, RegionRect{0, 0, m.W, m.H}, grid, Layout(), &stats);
        }
    });
    EXPECT_GT(stats.maxChroma, int64_t(2147483647));
}

// Full-scale green and magenta pixels side by side: chroma distances reach
// 2,582,118,400 and more. Compared as signed 32-bit numbers they would turn
// negative and change the choice at a few pixels; the model proves that each
// fixture tells the two apart.
TEST(Demosaic16Model, GreenMagentaFieldsCompareLargeDistances) {
    struct Fixture {
        int grid;
        const char* rows[10];  // g green (0, 65535, 0), m magenta (65535, 0, 65535)
    };
    const Fixture fixtures[] = {
        {1,
         {"mmggmmggmg", "mmgmggmmmg", "ggmggggggg", "mmmmgggggm", "ggmmmgmmgg", "ggggmmgggg", "mmggmmgmmm",
          "gmmgmgmgmm", "gggmggmgmm", "mgggmggggg"}},
        {2,
         {"mgmmgggggm", "ggmmmggmmg", "gmggmmmmmm", "gggggmgmgm", "gmmmggmgmg", "ggggmgmmgm", "gmmgggmgmm",
          "mmgmgmmgmm", "mmmmgmggmg", "gggggmggmg"}},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE("grid " + std::to_string(f.grid));
        Mosaic m(10, 10);
        for (int y = 0; y < m.H; ++y)
            for (int x = 0; x < m.W; ++x) {
                const int k = phaseOf(f.grid) ^ ((x & 1) ? 3 : 0) ^ ((y & 1) ? 1 : 0);
                const bool gSite = k == 1 || k == 3;
                m.at(x, y) = static_cast<uint16_t>((f.rows[y][x] == 'g') == gSite ? 65535 : 0);
            }
        ModelStats stats;
        int w, h;
        const RegionRect all{0, 0, m.W, m.H};
        const std::vector<uint16_t> right = modelCall(m, all, f.grid, &w, &h, &stats);
        EXPECT_GT(stats.maxChroma, int64_t(2147483647));
        ModelOptions wrapped;
        wrapped.wrapChroma = true;
        EXPECT_NE(-1, firstDiff(right, modelCall(m, all, f.grid, &w, &h, nullptr, wrapped)));
        qxtest::forEachLevel([&](int level) { expectMatchesModel(level, m, all, f.grid); });
    }
}

// ---- destination and work buffer ------------------------------------------------------

// Segments below the region's first row must land at their row times the
// step, also for an odd step: otherwise the lower segments overwrite their
// neighbours.
TEST(Demosaic16Buffers, OddDestinationStepsAndUnalignedRows) {
    Random rng(31);
    const Mosaic m = randomMosaic(rng, 32, 26);
    const Layout layouts[] = {
        {0, 0, 1, 0, 0, 0},  // odd destination step
        {0, 0, 3, 1, 0, 0},  // odd step, odd destination address
        {1, 1, 7, 3, 1, 0},  // odd source step and address, odd work step
        {5, 2, 2, 2, 3, 0xFF},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Layout& lay : layouts) {
            SCOPED_TRACE("dst pad " + std::to_string(lay.dstPad) + " src pad " + std::to_string(lay.srcPad));
            expectMatchesModel(level, m, RegionRect{0, 0, m.W, m.H}, 1, lay);
            expectMatchesModel(level, m, RegionRect{3, 4, 25, 19}, 0, lay);
        }
    });
}

TEST(Demosaic16Buffers, WorkBufferContentsOnEntryDoNotMatter) {
    Random rng(8);
    const Mosaic m = randomMosaic(rng, 30, 22);
    qxtest::forEachLevel([&](int level) {
        for (int grid = 0; grid < 4; ++grid) {
            Layout a, b;
            a.bufFill = 0x00;
            b.bufFill = 0xFF;
            const CallResult ra = runLevel(level, m, RegionRect{1, 0, 29, 22}, grid, a);
            const CallResult rb = runLevel(level, m, RegionRect{1, 0, 29, 22}, grid, b);
            EXPECT_EQ(-1, firstDiff(ra.pixels, rb.pixels)) << "grid " << grid;
        }
    });
}

// ---- levels ---------------------------------------------------------------------------

TEST(Demosaic16Levels, EveryLevelMatchesLevelZero) {
    const int widths[] = {1, 2, 15, 16, 17, 63, 64, 65};
    Random rng(4242);
    for (int w : widths) {
        const int W = w + 12, H = qxtest::emulated() ? 16 : 24;
        const Mosaic m = randomMosaic(rng, W, H);
        const int grid = w & 3;
        const RegionRect roi{w & 1 ? 5 : 6, 3, w, H - 5};
        Layout lay;
        lay.srcPad = w % 5;
        lay.srcMisalign = w % 3;
        lay.dstPad = w % 7;
        lay.dstMisalign = w % 2;
        lay.bufPad = w % 4;
        const CallResult ref = runLevel(0, m, roi, grid, lay);
        ASSERT_EQ(resultOk, ref.rc);
        qxtest::forEachLevel([&](int level) {
            SCOPED_TRACE("width " + std::to_string(w));
            const CallResult got = runLevel(level, m, roi, grid, lay);
            EXPECT_EQ(resultOk, got.rc);
            EXPECT_EQ("", got.damage);
            EXPECT_EQ(-1, firstDiff(ref.pixels, got.pixels));
        });
    }
}

}  // namespace
