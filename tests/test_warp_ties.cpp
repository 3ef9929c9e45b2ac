// The coordinate sequences of the nearest warp's border kernels at half-pixel
// ties. Every level's transparent, replicate and constant kernels, reached
// through the warp exports with hand-made span tables, are compared pixel for
// pixel with a scalar model of that level's own sequence of rounded double
// operations: levels 0 and 1 one chain per row part, level 2 two chains of
// 2k steps per run, level 3 four chains of 4k steps in unclamped runs, level 4
// fused starts and eight chains of 8k steps. The matrices put source
// positions on or within rounding of half-pixel ties, the runs take every
// length from 1 to 17 (clamped, unclamped, left and right of a covered run),
// and the models are shown to differ from each other on these cases, so a
// level that used another level's sequence would be seen.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "test_warp_support.h"

namespace {

using qx::RowSpan;
using warptest::WarpLayout;

// ---- the models ---------------------------------------------------------------------------------

// The four sequences; levels 0 and 1 share one.
int familyOf(int level) { return level <= 1 ? 0 : level; }
const int families[] = {0, 2, 3, 4};

// Truncation toward zero to a signed 32-bit index; out of range or NaN gives
// the lowest value.
int32_t truncated(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}
int32_t clampIndex(int32_t i, int32_t hi) {
    i = std::max(i, 0);
    return std::min(i, hi);
}

// One coordinate sequence over columns a..b of a row. Columns u0..u1 use
// their indices as they are, the others are clamped. plainStart marks the
// replicate kernel's runs that begin at the tile's first column, which level
// 4 starts from a rounded product rather than a fused one.
struct Stretch {
    int a, b, u0, u1;
    bool plainStart;
};

// The values that are truncated into indices, for columns a..b of a stretch,
// along one axis with per-column step k and row start value r.
std::vector<double> axisValues(int family, const Stretch& p, double r, double k) {
    const int n = p.b - p.a + 1;
    std::vector<double> v;
    if (family == 0) {
        // One chain from the stretch's first column, the half added at each column.
        double x = static_cast<double>(p.a) * k + r;
        for (int i = 0; i < n; ++i) {
            v.push_back(x + 0.5);
            x = x + k;
        }
        return v;
    }
    const double k2 = k + k, k4 = k2 + k2, k8 = k4 + k4;
    // The biased start value at a column: rounded product, sum with the row
    // start, sum with the half; at level 4 the product and the first sum fused.
    auto start = [&](int column) {
        const double c = column;
        if (family == 4 && !p.plainStart) return std::fma(c, k, r) + 0.5;
        const double product = c * k;
        return (r + product) + 0.5;
    };
    const bool unclamped = p.u0 <= p.u1;
    if (!unclamped || family == 2) {
        // Two interleaved chains: the first value and the first plus k, each
        // stepped by 2k.
        double e = start(p.a), o = e + k;
        for (int i = 0; i + 1 < n; i += 2) {
            v.push_back(e);
            v.push_back(o);
            e = e + k2;
            o = o + k2;
        }
        if (n % 2) v.push_back(e);
        return v;
    }
    if (family == 3) {
        // Four chains from two products: a0, a1, a0 + 2k, a1 + 2k, stepped by
        // 4k; a tail of three takes a0 + 2k anew.
        double a0 = start(p.a), a1 = start(p.a + 1), b0 = a0 + k2, b1 = a1 + k2;
        int left = n;
        while (left >= 4) {
            v.push_back(a0);
            v.push_back(a1);
            v.push_back(b0);
            v.push_back(b1);
            a0 = a0 + k4;
            a1 = a1 + k4;
            b0 = b0 + k4;
            b1 = b1 + k4;
            left -= 4;
        }
        if (left >= 1) v.push_back(a0);
        if (left >= 2) v.push_back(a1);
        if (left == 3) v.push_back(a0 + k2);
        return v;
    }
    // Level 4: eight chains from two fused starts, stepped by 8k, then the
    // tail of four, two and one from the first two chains.
    double c[8];
    c[0] = start(p.a);
    c[1] = start(p.a + 1);
    c[2] = c[0] + k2;
    c[3] = c[1] + k2;
    c[4] = c[0] + k4;
    c[5] = c[1] + k4;
    c[6] = c[2] + k4;
    c[7] = c[3] + k4;
    int left = n;
    while (left >= 8) {
        for (int i = 0; i < 8; ++i) v.push_back(c[i]);
        for (int i = 0; i < 8; ++i) c[i] = c[i] + k8;
        left -= 8;
    }
    double t0 = c[0], t1 = c[1];
    if (left >= 4) {
        for (int i = 0; i < 4; ++i) v.push_back(c[i]);
        t0 = c[0] + k4;
        t1 = c[1] + k4;
        left -= 4;
    }
    if (left >= 2) {
        v.push_back(t0);
        v.push_back(t1);
        t0 = t0 + k2;
        left -= 2;
    }
    if (left == 1) v.push_back(t0);
    return v;
}

// A general plan by hand and the tile it is warped in. The span tables are
// absolute: entry j of `inner` belongs to row innerFirst + j.
struct Scene {
    std::string name;
    int mode;
    int firstX, lastX, tileY, lastRow;
    int innerFirst;
    std::vector<RowSpan> inner;
    int outerFirst;
    std::vector<RowSpan> outer;
    int innerLast() const { return innerFirst + static_cast<int>(inner.size()) - 1; }
    int outerLast() const { return outerFirst + static_cast<int>(outer.size()) - 1; }
    int width() const { return lastX - firstX + 1; }
    int height() const { return lastRow - tileY + 1; }
};

struct Coeffs {
    const char* name;
    double c[6];  // c00, c01, c02, c10, c11, c12: destination to source
    int srcW, srcH;  // the plan's source size: the clamp limits
};

// What the warp leaves in one tile pixel.
struct Want {
    enum { untouched, border, source } what;
    int32_t sx, sy;
    bool operator==(const Want& o) const { return what == o.what && (what != source || (sx == o.sx && sy == o.sy)); }
};

// The stretches of one row: levels 0 and 1 carry one sequence through the
// parts of a row, levels 2 to 4 start one at every run.
std::vector<Stretch> rowStretches(int family, int kind, const Scene& s, int row, bool innerRow) {
    std::vector<Stretch> out;
    const int fx = s.firstX, lx = s.lastX;
    const RowSpan in = innerRow ? s.inner[row - s.innerFirst] : RowSpan{0, -1};
    auto add = [&](int a, int b, bool unclamped, bool plain) {
        if (a <= b) out.push_back(Stretch{a, b, unclamped ? a : 1, unclamped ? b : 0, plain});
    };
    if (kind == 7) {
        add(std::max(in.first, fx), std::min(in.last, lx), true, false);
        return out;
    }
    if (kind == 1) {
        if (family == 0) {
            const int u0 = innerRow ? std::max(in.first, fx) : 1, u1 = innerRow ? std::min(in.last, lx) : 0;
            out.push_back(Stretch{fx, lx, u0, u1, true});
            return out;
        }
        if (!innerRow) {
            add(fx, lx, false, true);
            return out;
        }
        const int lastC = std::min(in.last, lx);
        const int L = in.first > lastC ? lx + 1 : std::max(in.first, fx);
        const int covered = std::max(0, lastC - L + 1);
        add(fx, L - 1, false, true);
        add(L, lastC, true, false);
        add(L + covered, lx, false, false);
        return out;
    }
    // Constant border: the row's outer run, the covered run inside it.
    const RowSpan o = s.outer[row - s.outerFirst];
    if (family == 0) {
        const int a = std::max(o.first, fx), b = std::min(o.last, lx);
        if (a > b) return out;
        const int u0 = innerRow ? std::max(in.first, a) : 1, u1 = innerRow ? std::min(in.last, b) : 0;
        out.push_back(Stretch{a, b, u0, u1, false});
        return out;
    }
    const int lastC = std::min(o.last, lx);
    const int a = o.first > lastC ? lx + 1 : std::max(o.first, fx);
    if (!innerRow) {
        add(a, lastC, false, false);
        return out;
    }
    const int lastIC = std::min(in.last, lastC);
    const int L = in.first > lastIC ? lastC + 1 : std::max(in.first, a);
    const int leftLength = std::max(0, L - a), covered = std::max(0, lastIC - L + 1);
    add(a, L - 1, false, false);
    add(L, lastIC, true, false);
    add(a + leftLength + covered, lastC, false, false);
    return out;
}

// Every tile pixel of one warp call by the model of one family.
std::vector<Want> model(int family, const Scene& s, const Coeffs& m) {
    const int W = s.width(), H = s.height();
    const int kind = s.mode & 0xF, flags = s.mode & 0xF0;
    const bool transparent = flags == 0xF0 || kind == 7;
    std::vector<Want> out(static_cast<size_t>(W) * H, Want{kind == 6 ? Want::border : Want::untouched, 0, 0});
    const int kernel = transparent ? 7 : kind;
    int y0, y1;
    if (kernel == 7)
        y0 = std::max(s.innerFirst, s.tileY), y1 = std::min(s.innerLast(), s.lastRow);
    else if (kernel == 1)
        y0 = s.tileY, y1 = s.lastRow;
    else
        y0 = std::max(s.outerFirst, s.tileY), y1 = std::min(s.outerLast(), s.lastRow);
    const int iF = std::max(s.innerFirst, s.tileY), iL = std::min(s.innerLast(), s.lastRow);
    const double* c = m.c;
    const double y0d = y0;
    double xr = family == 4 ? std::fma(y0d, c[1], c[2]) : y0d * c[1] + c[2];
    double yr = family == 4 ? std::fma(y0d, c[4], c[5]) : y0d * c[4] + c[5];
    for (int row = y0; row <= y1; ++row) {
        const bool innerRow = row >= iF && row <= iL;
        for (const Stretch& p : rowStretches(family, kernel, s, row, innerRow)) {
            const std::vector<double> vx = axisValues(family, p, xr, c[0]), vy = axisValues(family, p, yr, c[3]);
            for (int x = p.a; x <= p.b; ++x) {
                int32_t sx = truncated(vx[x - p.a]), sy = truncated(vy[x - p.a]);
                // A covered column whose index falls outside the source is an
                // outside pixel: the transparent kernel leaves it, the others
                // clamp it as they clamp the columns beside the covered run.
                const bool outside = sx < 0 || sy < 0 || sx >= m.srcW || sy >= m.srcH;
                const bool covered = x >= p.u0 && x <= p.u1;
                if (covered && outside && kernel == 7) continue;
                if (!covered || outside) sx = clampIndex(sx, m.srcW - 1), sy = clampIndex(sy, m.srcH - 1);
                out[static_cast<size_t>(row - s.tileY) * W + (x - s.firstX)] = Want{Want::source, sx, sy};
            }
        }
        xr = xr + c[1];
        yr = yr + c[4];
    }
    return out;
}

// ---- the scenes -----------------------------------------------------------------------------------

// Spans {firstX + a, firstX + b} for -2 <= a <= width + 1 and a - 1 <= b <= width + 1:
// runs starting left of the tile, inside it and right of it, of every length
// that fits, and empty ones.
std::vector<RowSpan> spanVariety(int firstX, int width) {
    std::vector<RowSpan> v;
    for (int a = -2; a <= width + 1; ++a)
        for (int b = a - 1; b <= width + 1; ++b) v.push_back(RowSpan{firstX + a, firstX + b});
    return v;
}

// For each tile width 1 to 17: a tile whose rows hold every span of
// spanVariety, for the transparent kernel (plain and over a prefilled
// constant border), the replicate kernel (rows outside the covered rows at
// both ends, clamped over the whole width) and the constant kernel (outer
// runs of every kind outside the covered rows, then covered rows inside
// three outer runs). The tables begin a row above the tile and end below it.
std::vector<Scene> lengthScenes() {
    std::vector<Scene> out;
    for (int w = 1; w <= 17; ++w) {
        const int fx = 1 + w % 4, lx = fx + w - 1, ty = (w * 5) % 11;
        const std::vector<RowSpan> spans = spanVariety(fx, w);
        const int rows = static_cast<int>(spans.size());
        const std::string tag = " width " + std::to_string(w);
        for (int mode : {7, 0xF6}) {
            Scene s{(mode == 7 ? "transparent" : "prefilled transparent") + tag, mode, fx, lx, ty, ty + rows - 1,
                    ty - 1, {}, 0, {}};
            s.inner.push_back(RowSpan{fx, lx});
            s.inner.insert(s.inner.end(), spans.begin(), spans.end());
            s.inner.push_back(RowSpan{fx, lx});
            out.push_back(s);
        }
        {
            Scene s{"replicate" + tag, 1, fx, lx, ty, ty + rows + 1, ty + 1, spans, 0, {}};
            out.push_back(s);
        }
        {
            // Rows outside the covered rows: a clamped outer run of every kind.
            Scene s{"constant outer runs" + tag, 6, fx, lx, ty, ty + rows - 1, ty, {}, ty - 1, {}};
            s.outer.push_back(RowSpan{fx, lx});
            s.outer.insert(s.outer.end(), spans.begin(), spans.end());
            s.outer.push_back(RowSpan{fx, lx});
            out.push_back(s);
        }
        const RowSpan patterns[3] = {{fx - 3, lx + 3}, {fx + 1, lx - 1}, {fx + w / 2, lx + 5}};
        for (int p = 0; p < 3; ++p) {
            // Covered rows inside outer runs over the whole tile, inside it, and from its middle.
            Scene s{"constant" + tag + " outer pattern " + std::to_string(p), 6, fx, lx, ty, ty + rows + 1, ty + 1,
                    spans, ty - 1, {}};
            s.outer.push_back(RowSpan{fx, lx});
            s.outer.push_back(RowSpan{fx - 1, lx});
            s.outer.insert(s.outer.end(), static_cast<size_t>(rows), patterns[p]);
            s.outer.push_back(RowSpan{fx + 1, lx + 1});
            s.outer.push_back(RowSpan{fx, lx});
            out.push_back(s);
        }
    }
    return out;
}

// The first row of a kernel's range takes its start values from a product
// (or at level 4 a fused product): short tiles at every row from 0 to 23,
// 17 columns wide, for each kernel.
std::vector<Scene> rowStartScenes() {
    std::vector<Scene> out;
    const int fx = 2, lx = 18;
    for (int ty = 0; ty < 24; ++ty) {
        const std::string tag = " from row " + std::to_string(ty);
        out.push_back(Scene{"transparent" + tag, 7, fx, lx, ty, ty + 1, ty, {{fx - 1, lx}, {fx + 3, lx}}, 0, {}});
        out.push_back(Scene{"replicate" + tag, 1, fx, lx, ty, ty + 1, ty, {{fx + 3, lx - 2}}, 0, {}});
        out.push_back(Scene{"constant" + tag, 6, fx, lx, ty, ty + 1, ty, {{fx + 4, lx}}, ty - 2,
                            {{0, 0}, {0, 0}, {fx - 1, lx + 1}, {fx, lx - 3}}});
    }
    return out;
}

// Matrices whose source positions fall on or within rounding of half-pixel
// ties along the rows (c00, c10), down the columns (c01, c11) and at the
// offsets; one with exact dyadic coefficients, where every level computes
// the exact positions; one with a small source, so that clamped runs clamp
// at the far side too, and covered runs reach past the source, where their
// pixels are treated as outside pixels.
const Coeffs tieMatrices[] = {
    {"tenths along x", {0.1, 0.0, 0.0, 0.0, 0.25, 0.25}, 128, 128},
    {"0.3 along x, tenths along y", {0.3, 0.0, -0.3, 0.1, 0.0625, 0.0}, 128, 128},
    {"shear of 0.15 and 0.05", {0.15, 0.1, 0.05, 0.05, 0.05, 0.15}, 128, 128},
    {"decreasing", {-0.1, 0.05, 6.05, -0.3, 0.1, 12.0}, 128, 128},
    {"rows of 0.3", {0.05, 0.3, -0.3, 0.3, 0.1, 0.05}, 128, 128},
    {"small source", {0.3, 0.05, -0.45, 0.1, 0.1, -0.15}, 5, 4},
    {"dyadic", {0.5, 0.125, 3.25, 0.25, 0.0625, 0.5}, 128, 128},
};
const int dyadicMatrix = 6;

// ---- the warp calls -------------------------------------------------------------------------------

constexpr int srcSide = 128;

int sampleOf(const WarpLayout& l, int x, int y, int ch) {
    // Neighbouring source pixels differ in every sample.
    if (l.sampleBytes == 1) return (x * 7 + y * 13 + ch * 85) & 0xFF;
    return x + srcSide * y + 16384 * ch;
}

struct Pixels {
    int w, h, px, step;
    std::vector<uint8_t> bytes;
    Pixels(int w_, int h_, int px_) : w(w_), h(h_), px(px_), step(w_ * px_ + 6), bytes(static_cast<size_t>(step) * h_) {}
    uint8_t* at(int x, int y) { return bytes.data() + static_cast<size_t>(y) * step + static_cast<size_t>(x) * px; }
};

void putSample(const WarpLayout& l, uint8_t* p, int ch, int v) {
    if (l.sampleBytes == 1) {
        p[ch] = static_cast<uint8_t>(v);
    } else {
        const uint16_t s = static_cast<uint16_t>(v);
        memcpy(p + 2 * ch, &s, 2);
    }
}

const int borderSamples[4] = {17, 34, 51, 68};

// Builds the plan of a scene in `plan`.
void planOf(const Scene& s, const Coeffs& m, const WarpLayout& l, warptest::PlanBuffer& plan) {
    std::fill(plan.words.begin(), plan.words.end(), 0.0);
    qx::WarpPlan& h = plan.header();
    h.tag = qx::warpNearestTag;
    h.srcWidth = m.srcW, h.srcHeight = m.srcH;
    h.dstWidth = s.lastX + 3, h.dstHeight = s.lastRow + 2;
    h.sampleType = l.sampleType(), h.interpolation = 1, h.channels = l.channels;
    h.borderMode = s.mode;
    for (int i = 0; i < 4; ++i) h.borderValue[i] = borderSamples[i];
    memcpy(h.dstToSrc, m.c, sizeof m.c);
    RowSpan* inner = plan.spans(0);
    std::copy(s.inner.begin(), s.inner.end(), inner);
    h.innerSpans = inner;
    h.innerFirstRow = s.innerFirst, h.innerLastRow = s.innerLast();
    if (!s.outer.empty()) {
        RowSpan* outer = plan.spans(s.inner.size());
        std::copy(s.outer.begin(), s.outer.end(), outer);
        h.outerSpans = outer;
    }
    h.outerFirstRow = s.outerFirst, h.outerLastRow = s.outerLast();
}

// Warps one scene at one level and compares every destination byte with
// what the model wants; false after the first wrong pixel.
bool warpMatchesModel(int level, const WarpLayout& l, const Scene& s, const Coeffs& m, const std::vector<Want>& want,
                      const Pixels& src, uint32_t seed) {
    warptest::PlanBuffer plan;
    planOf(s, m, l, plan);
    Pixels dst(s.lastX + 3, s.lastRow + 2, l.px());
    qxtest::Random rng(seed);
    rng.fill(dst.bytes.data(), dst.bytes.size());
    Pixels expected = dst;
    const int W = s.width();
    for (int y = s.tileY; y <= s.lastRow; ++y)
        for (int x = s.firstX; x <= s.lastX; ++x) {
            const Want& wnt = want[static_cast<size_t>(y - s.tileY) * W + (x - s.firstX)];
            if (wnt.what == Want::border) {
                for (int ch = 0; ch < l.channels; ++ch) putSample(l, expected.at(x, y), ch, borderSamples[ch]);
            } else if (wnt.what == Want::source) {
                memcpy(expected.at(x, y), const_cast<Pixels&>(src).at(wnt.sx, wnt.sy), static_cast<size_t>(l.px()));
            }
        }
    const ResultCode r = warptest::warpTile(level, l, src.bytes.data(), src.step, dst.at(s.firstX, s.tileY), dst.step,
                                            PixelOffset{s.firstX, s.tileY}, RegionSize{W, s.height()}, plan.data());
    if (r != 0 && r != resultNoOverlap) {
        ADD_FAILURE() << s.name << " " << m.name << " " << l.name << ": result " << r;
        return false;
    }
    if (dst.bytes == expected.bytes) return true;
    for (int y = 0; y < dst.h; ++y)
        for (int x = 0; x < dst.w; ++x) {
            if (memcmp(dst.at(x, y), expected.at(x, y), static_cast<size_t>(l.px())) == 0) continue;
            const bool inTile = x >= s.firstX && x <= s.lastX && y >= s.tileY && y <= s.lastRow;
            std::string what = "outside the tile";
            if (inTile) {
                const Want& wnt = want[static_cast<size_t>(y - s.tileY) * W + (x - s.firstX)];
                what = wnt.what == Want::source ? "source (" + std::to_string(wnt.sx) + ", " + std::to_string(wnt.sy) + ")"
                       : wnt.what == Want::border ? std::string("the border value")
                                                  : std::string("its old value");
            }
            ADD_FAILURE() << s.name << ", " << m.name << ", " << l.name << ": pixel (" << x << ", " << y
                          << ") should hold " << what;
            return false;
        }
    ADD_FAILURE() << s.name << ", " << m.name << ", " << l.name << ": row padding changed";
    return false;
}

Pixels sourceOf(const WarpLayout& l) {
    Pixels src(srcSide, srcSide, l.px());
    for (int y = 0; y < srcSide; ++y)
        for (int x = 0; x < srcSide; ++x)
            for (int ch = 0; ch < l.channels; ++ch) putSample(l, src.at(x, y), ch, sampleOf(l, x, y, ch));
    return src;
}

// Runs every scene of a list on every matrix, layout and level.
void expectEveryLevelFollowsItsModel(const std::vector<Scene>& scenes) {
    std::vector<Pixels> sources;
    for (const WarpLayout& l : warptest::warpLayouts()) sources.push_back(sourceOf(l));
    for (const Coeffs& m : tieMatrices)
        for (const Scene& s : scenes) {
            std::vector<Want> wants[5];
            for (int f : families) {
                wants[f] = model(f, s, m);
                for (const Want& w : wants[f])
                    ASSERT_TRUE(w.what != Want::source || (w.sx >= 0 && w.sy >= 0 && w.sx < srcSide && w.sy < srcSide))
                        << s.name << ", " << m.name << ": the case reads outside the test source";
            }
            qxtest::forEachLevel([&](int level) {
                for (size_t i = 0; i < warptest::warpLayouts().size(); ++i)
                    if (!warpMatchesModel(level, warptest::warpLayouts()[i], s, m, wants[familyOf(level)], sources[i],
                                          static_cast<uint32_t>(level * 31 + i)))
                        return;
            });
            if (::testing::Test::HasFailure()) return;
        }
}

// Counts, for each kernel kind and each pair of sequences, the tile pixels
// whose source pixel differs.
struct Differences {
    int count[3][5][5] = {};
};
int kindIndex(int mode) { return (mode & 0xF) == 1 ? 1 : (mode & 0xF) == 6 && (mode & 0xF0) == 0 ? 2 : 0; }

Differences differencesOf(const std::vector<Scene>& scenes, int matrixFirst, int matrixLast) {
    Differences d;
    for (int mi = matrixFirst; mi <= matrixLast; ++mi)
        for (const Scene& s : scenes) {
            std::vector<Want> wants[5];
            for (int f : families) wants[f] = model(f, s, tieMatrices[mi]);
            for (int a : families)
                for (int b : families)
                    for (size_t i = 0; i < wants[a].size(); ++i)
                        d.count[kindIndex(s.mode)][a][b] += !(wants[a][i] == wants[b][i]);
        }
    return d;
}

// ---- tests ------------------------------------------------------------------------------------------

// The models themselves: the values the sequences give at known ties.
TEST(WarpTies, ModelsGiveTheKnownValuesAtTies) {
    const Stretch run0to99{0, 99, 0, 99, false}, clamped0to99{0, 99, 1, 0, true};
    auto indices = [](int family, const Stretch& p, double r, double k) {
        std::vector<int> out;
        for (double v : axisValues(family, p, r, k)) out.push_back(truncated(v));
        return out;
    };
    // Enlargement by ten: columns 15, 55, 65, 75 and 85 of an unclamped run.
    const std::vector<int> l0 = indices(0, run0to99, 0, 0.1), l2 = indices(2, run0to99, 0, 0.1),
                           l3 = indices(3, run0to99, 0, 0.1), l4 = indices(4, run0to99, 0, 0.1);
    const int cols[5] = {15, 55, 65, 75, 85}, want0[5] = {2, 5, 6, 7, 8}, want2[5] = {1, 6, 7, 8, 9};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(l0[cols[i]], want0[i]) << cols[i];
        EXPECT_EQ(l2[cols[i]], want2[i]) << cols[i];
    }
    for (int x = 0; x < 40; ++x) {
        if (x != 15) {
            EXPECT_EQ(l2[x], l0[x]) << x;
        }
        if (x != 25 && x != 35) {
            EXPECT_EQ(l3[x], l0[x]) << x;
        }
        EXPECT_EQ(l4[x], l0[x]) << x;
    }
    EXPECT_EQ(l3[25], 2);
    EXPECT_EQ(l3[35], 3);
    // A clamped run: column 15 takes 1 at levels 2 to 4.
    for (int f : {2, 3, 4}) EXPECT_EQ(indices(f, clamped0to99, 0, 0.1)[15], 1) << f;
    // Seven columns from column 9: the tails of levels 3 and 4 give column 15 source 1.
    const Stretch seven{9, 15, 9, 15, false}, eight{9, 16, 9, 16, false};
    EXPECT_EQ(indices(3, seven, 0, 0.1)[6], 1);
    EXPECT_EQ(indices(4, seven, 0, 0.1)[6], 1);
    EXPECT_EQ(indices(3, eight, 0, 0.1)[6], 2);
    EXPECT_EQ(indices(4, eight, 0, 0.1)[6], 2);
    // 0.3 per column: column 15 lies on 4.5; level 0 just below 5, the others on 5.
    const int third[16] = {0, 0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5};
    const Stretch sixteen{0, 15, 0, 15, false}, sixteenClamped{0, 15, 1, 0, false};
    for (int f : families)
        for (const Stretch& p : {sixteen, sixteenClamped}) {
            const std::vector<int> got = indices(f, p, 0, 0.3);
            for (int x = 0; x < 15; ++x) EXPECT_EQ(got[x], third[x]) << f << " " << x;
            EXPECT_EQ(got[15], f == 0 ? 4 : 5) << f;
        }
    // Fused start: 6 * 0.3 - 0.3 is 1.5 in one rounding, just below in two.
    const Stretch atSix{6, 7, 1, 0, false}, atSixPlain{6, 7, 1, 0, true};
    EXPECT_EQ(indices(4, atSix, -0.3, 0.3)[0], 2);
    EXPECT_EQ(indices(4, atSixPlain, -0.3, 0.3)[0], 1);
    EXPECT_EQ(indices(2, atSix, -0.3, 0.3)[0], 1);
    // Fused row start: c01 = 0.3, c02 = -0.3 at row 6.
    const Scene rows{"row six", 7, 0, 3, 6, 6, 6, {{0, 3}}, 0, {}};
    const Coeffs shear{"rows", {0, 0.3, -0.3, 1, 0, 0}, 64, 64};
    for (int f : families)
        for (const Want& w : model(f, rows, shear)) EXPECT_EQ(w.sx, f == 4 ? 2 : 1) << f;
}

TEST(WarpTies, EveryLevelFollowsItsOwnSequenceForEveryRunLength) {
    expectEveryLevelFollowsItsModel(lengthScenes());
}

TEST(WarpTies, EveryLevelFollowsItsOwnRowStartsAtEveryFirstRow) {
    expectEveryLevelFollowsItsModel(rowStartScenes());
}

// The cases can tell the sequences apart: for each kernel kind every two
// models disagree on some pixels of the tie matrices, and all agree on the
// dyadic matrix, where every sum and product is exact.
TEST(WarpTies, TheCasesTellEverySequenceFromEveryOther) {
    std::vector<Scene> scenes = lengthScenes(), starts = rowStartScenes();
    scenes.insert(scenes.end(), starts.begin(), starts.end());
    const Differences ties = differencesOf(scenes, 0, dyadicMatrix - 1);
    const Differences exact = differencesOf(scenes, dyadicMatrix, dyadicMatrix);
    const char* kinds[3] = {"transparent", "replicate", "constant"};
    for (int k = 0; k < 3; ++k)
        for (int a : families)
            for (int b : families) {
                if (a < b) {
                    EXPECT_GT(ties.count[k][a][b], 0) << kinds[k] << ": models " << a << " and " << b;
                }
                EXPECT_EQ(exact.count[k][a][b], 0) << kinds[k] << ": models " << a << " and " << b;
            }
}

}  // namespace
