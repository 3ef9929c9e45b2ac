// AHD demosaicing, both sample types, every level: small neighbourhoods
// whose output is worked out by hand from the per-pixel rules (the clamp of
// the green estimate, the floors of the colour rules, saturation, the
// mirrored reads at the edges, the unsigned chroma distance), each placed at
// every column of a frame and at several rows, so that the pixel falls in
// every lane of every vector block of the interior kernels and, through
// one- and two-row regions, in the band kernels of every phase. The same
// rules are also checked where the SSE2 build of the rules header exposes
// them.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "qxtest.h"

// The per-pixel rules as the SSE2 level compiles them.
#define QX_LEVEL 0
#include "demosaic/ahd16_rules.h"

namespace {

using qxtest::GuardedImage;

// Grid code (0 BGGR, 1 RGGB, 2 GBRG, 3 GRBG) for the phase of pixel (0, 0)
// (0 RGGB, 1 GBRG, 2 BGGR, 3 GRBG), and back.
const int kGridOfPhase[4] = {1, 2, 0, 3};
const int kPhaseOfGrid[4] = {2, 0, 1, 3};

int phaseAt(int grid, int x, int y) { return kPhaseOfGrid[grid] ^ ((x & 1) ? 3 : 0) ^ ((y & 1) ? 1 : 0); }

// The grid that gives pixel (x, y) the wanted phase.
int gridPlacing(int phase, int x, int y) { return kGridOfPhase[phase ^ ((x & 1) ? 3 : 0) ^ ((y & 1) ? 1 : 0)]; }

// Colour of a pixel: 0 red, 1 green, 2 blue.
int colourAt(int grid, int x, int y) {
    const int p = phaseAt(grid, x, y);
    return p == 0 ? 0 : (p == 2 ? 2 : 1);
}

// Reflection about the edge pixels (one is enough from 6 pixels on).
int reflect(int t, int last) { return t < 0 ? -t : (t > last ? 2 * last - t : t); }

struct Frame {
    int W, H;
    std::vector<int> px;
    Frame(int w, int h, int fill = 0) : W(w), H(h), px(static_cast<size_t>(w) * h, fill) {}
    int& at(int x, int y) { return px[static_cast<size_t>(y) * W + x]; }
    int at(int x, int y) const { return px[static_cast<size_t>(y) * W + x]; }
};

struct Call {
    ResultCode rc = 0;
    std::vector<int> rgb;  // the region's pixels, R, G, B
    std::string damage;    // first byte written outside the destination region or the work rows
};

// One call of a level on a region inside the frame. The destination is
// exactly the region inside guard bytes; the work buffer is 30 rows of the
// widest any level asks for (width + 8 bytes, width + 6 samples).
Call run(int bits, int level, const Frame& f, RegionRect roi, int grid) {
    const int bytes = bits / 8;
    GuardedImage src(bytes * f.W, f.H, bytes * f.W + 3, 1);
    for (int y = 0; y < f.H; ++y)
        for (int x = 0; x < f.W; ++x) {
            if (bytes == 1) {
                src.row(y)[x] = static_cast<uint8_t>(f.at(x, y));
            } else {
                const uint16_t v = static_cast<uint16_t>(f.at(x, y));
                memcpy(src.row(y) + 2 * x, &v, 2);
            }
        }
    const int rowBytes = 3 * bytes * roi.width;
    GuardedImage dst(rowBytes, roi.height, rowBytes + 7, 3);
    dst.fillRegion(0xC5);
    const int workRow = bytes == 1 ? roi.width + 8 : 2 * (roi.width + 6);
    GuardedImage work(workRow, 30, workRow, 2);
    work.fillRegion(0x3C);
    Call c;
    if (bytes == 1) {
        c.rc = qxtest::impl(qx::tables::zebiDemosaicAHD_8u_C1C3R, level)(
            src.data(), roi, RegionSize{f.W, f.H}, src.step(), dst.data(), dst.step(), grid, work.data(), workRow);
    } else {
        c.rc = qxtest::impl(qx::tables::zebiDemosaicAHD_16u_C1C3R, level)(
            reinterpret_cast<const uint16_t*>(src.data()), roi, RegionSize{f.W, f.H}, src.step(),
            reinterpret_cast<uint16_t*>(dst.data()), dst.step(), grid, reinterpret_cast<uint16_t*>(work.data()),
            workRow);
    }
    for (int y = 0; y < roi.height; ++y)
        for (int k = 0; k < 3 * roi.width; ++k) {
            if (bytes == 1) {
                c.rgb.push_back(dst.row(y)[k]);
            } else {
                uint16_t v;
                memcpy(&v, dst.row(y) + 2 * k, 2);
                c.rgb.push_back(v);
            }
        }
    c.damage = dst.firstDamage();
    if (c.damage.empty() && !work.intact()) c.damage = "work buffer: " + work.firstDamage();
    return c;
}

// R, G, B of image pixel (x, y) in a call on region roi.
std::vector<int> pixelOf(const Call& c, RegionRect roi, int x, int y) {
    const size_t i = 3 * (static_cast<size_t>(y - roi.y) * roi.width + (x - roi.x));
    return std::vector<int>(c.rgb.begin() + i, c.rgb.begin() + i + 3);
}

std::string where(int x, int y, RegionRect r, int grid) {
    return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") region (" + std::to_string(r.x) + "," +
           std::to_string(r.y) + "," + std::to_string(r.width) + "," + std::to_string(r.height) + ") grid " +
           std::to_string(grid);
}

// ---- neighbourhoods worked by hand ---------------------------------------------------

struct Offset {
    int dx, dy, v;
};
struct Expected {
    int dx, dy;
    int rgb[3];  // -1: not determined by the neighbourhood alone
};

// A neighbourhood around a centre pixel of the given phase: every sample
// takes its colour's background value, except the listed ones. The
// expected outputs hold wherever the centre lies at least 5 pixels inside
// the image, whatever segment it falls in: either both directions give the
// same candidate there (the greens agree, or the neighbourhood is symmetric
// about the diagonal through an R centre, which swaps the two directions),
// or the pixel's 3x3 sum is nonzero and decides by itself.
struct Neighbourhood {
    const char* what;
    int bits;
    int phase;
    int background[3];  // R, G, B
    std::vector<Offset> samples;
    std::vector<Expected> expect;
    bool restIsBlack;  // every pixel not listed comes out (0, 0, 0)
};

// The outputs around a lone red site among black: the site, its four
// green neighbours, its four diagonal blue neighbours.
std::vector<Expected> redAmongBlack(int site, int side, int diagonal) {
    std::vector<Expected> e = {{0, 0, {site, 0, 0}}};
    for (int k = -1; k <= 1; k += 2) {
        e.push_back({k, 0, {side, 0, 0}});
        e.push_back({0, k, {side, 0, 0}});
        e.push_back({k, -1, {diagonal, 0, 0}});
        e.push_back({k, 1, {diagonal, 0, 0}});
    }
    return e;
}

const std::vector<Neighbourhood>& neighbourhoods() {
    static const std::vector<Neighbourhood> all = {
        // Every green sample is 0, so every green estimate is clamped to
        // [0, 0]: both directions agree everywhere. The greens beside the
        // red 255 interpolate (255 - 0 + 0 - 0) >> 1 = 127, the blue sites
        // on its diagonals (255 + 0 + 0 + 0) >> 2 = 63; nothing else moves.
        {"lone 8-bit red site", 8, 0, {0, 0, 0},
         {{0, 0, 255}},
         redAmongBlack(255, 127, 63), true},
        // The same at 16 bits: 65535 >> 1 and 65535 >> 2.
        {"lone 16-bit red site", 16, 0, {0, 0, 0},
         {{0, 0, 65535}},
         redAmongBlack(65535, 32767, 16383), true},
        // Greens of 1000 on both sides in both directions hold the estimate
        // at 1000 whatever the red samples: 1000 + (131070 >> 2) = 33767 and
        // 1000 + (-131070 >> 2) = -31768 both come back to 1000. The
        // diagonal blues are 1000 over greens of 1000, so blue stays 1000.
        {"green held between equal greens, estimate above", 16, 0, {1000, 1000, 1000},
         {{0, 0, 65535}, {-2, 0, 0}, {2, 0, 0}, {0, -2, 0}, {0, 2, 0}},
         {{0, 0, {65535, 1000, 1000}}}, false},
        {"green held between equal greens, estimate below", 16, 0, {1000, 1000, 1000},
         {{0, 0, 0}, {-2, 0, 65535}, {2, 0, 65535}, {0, -2, 65535}, {0, 2, 65535}},
         {{0, 0, {0, 1000, 1000}}}, false},
        // Greens 0 and 65535 (left and right, above and below), the red
        // 65535 with reds of 0 two pixels away: 32767 + (131070 >> 2) =
        // 65534, inside [0, 65535]. The diagonal blues are 0; the one below
        // right has greens 32767 in both directions, the other two below
        // left and above right 32767 along one direction and 0 along the
        // other, the one above left 0: each direction sums -65534 over the
        // diagonals, and 65534 + (-65534 >> 2) = 65534 - 16384 = 49150.
        {"green estimate spanning the full range", 16, 0, {0, 0, 0},
         {{0, 0, 65535}, {1, 0, 65535}, {0, 1, 65535}},
         {{0, 0, {65535, 65534, 49150}}}, false},
        // 0 + (-131070 >> 2) = -32768, below the greens of 0: green 0, and
        // the blue diagonals (0 over greens of 0) give blue 0.
        {"negative green estimate clamped to the lower green", 16, 0, {0, 0, 0},
         {{-2, 0, 65535}, {2, 0, 65535}, {0, -2, 65535}, {0, 2, 65535}},
         {{0, 0, {0, 0, 0}}}, false},
        // Greens 0 and 100: (100 >> 1) - 32768 = -32718 compares below 0 as
        // a signed value (as an unsigned 16-bit one it would be 32818 and
        // clamp to 100). Blue: the diagonal sums are at most 0, so 0.
        {"negative green estimate between different greens", 16, 0, {0, 0, 0},
         {{-2, 0, 65535}, {2, 0, 65535}, {0, -2, 65535}, {0, 2, 65535}, {1, 0, 100}, {0, 1, 100}},
         {{0, 0, {0, 0, 0}}}, false},
        // A green site between reds, every green 1000: both directions
        // agree. Red: 1000 + ((1000 - 1000 + 997 - 1000) >> 1) = 1000 + (-3 >> 1)
        // = 998 (not 999).
        {"red at a green site, -3 >> 1", 16, 3, {1000, 1000, 1000},
         {{1, 0, 997}},
         {{0, 0, {998, 1000, 1000}}}, false},
        {"8-bit red at a green site, -3 >> 1", 8, 3, {100, 100, 100},
         {{1, 0, 97}},
         {{0, 0, {98, 100, 100}}}, false},
        // A red site, every green 1000, one diagonal blue 999:
        // 1000 + (-1 >> 2) = 999 (not 1000).
        {"blue at a red site, -1 >> 2", 16, 0, {1000, 1000, 1000},
         {{1, 1, 999}},
         {{0, 0, {1000, 1000, 999}}}, false},
        {"8-bit blue at a red site, -1 >> 2", 8, 0, {100, 100, 100},
         {{1, 1, 99}},
         {{0, 0, {100, 100, 99}}}, false},
        // A green site of 65000 between reds of 65535, greens 64535, blues
        // 65535. The reds' column greens are 64535 (equal greens), so the
        // vertical red is 65000 + ((1000 + 1000) >> 1) = 66000, saturated;
        // their row greens are 64767 ((129535 >> 1) + 0, within 64535 ..
        // 65000) and the horizontal red is 65000 + 768, saturated too. Blue
        // likewise, the directions swapped: 65000 + 1000 and 65000 + 768.
        {"red and blue saturate at 65535", 16, 3, {65535, 64535, 65535},
         {{0, 0, 65000}},
         {{0, 0, {65535, 65000, 65535}}}, false},
    };
    return all;
}

// The frame of a neighbourhood centred at (cx, cy); returns the grid.
int placeNeighbourhood(const Neighbourhood& n, Frame& f, int cx, int cy) {
    const int grid = gridPlacing(n.phase, cx, cy);
    for (int y = 0; y < f.H; ++y)
        for (int x = 0; x < f.W; ++x) f.at(x, y) = n.background[colourAt(grid, x, y)];
    for (const Offset& o : n.samples) f.at(cx + o.dx, cy + o.dy) = o.v;
    return grid;
}

// Regions that hold the centre: the whole frame (interior or band, as the
// centre's row and column fall), one-row bands starting at the centre and
// one column before it (so of two phases), and a two-row band across the
// frame, which the driver gives no interior.
std::vector<RegionRect> regionsAround(const Frame& f, int cx, int cy) {
    return {RegionRect{0, 0, f.W, f.H}, RegionRect{cx, cy, f.W - cx, 1},
            RegionRect{cx - 1, cy, std::min(9, f.W - cx + 1), 1}, RegionRect{0, cy - 1, f.W, 2}};
}

void checkNeighbourhood(int level, const Neighbourhood& n, const Frame& f, int cx, int cy, int grid) {
    for (const RegionRect& roi : regionsAround(f, cx, cy)) {
        const Call c = run(n.bits, level, f, roi, grid);
        ASSERT_EQ(resultOk, c.rc);
        ASSERT_EQ("", c.damage) << where(cx, cy, roi, grid);
        for (const Expected& e : n.expect) {
            const int x = cx + e.dx, y = cy + e.dy;
            if (x < roi.x || x >= roi.x + roi.width || y < roi.y || y >= roi.y + roi.height) continue;
            const std::vector<int> got = pixelOf(c, roi, x, y);
            for (int ch = 0; ch < 3; ++ch) {
                if (e.rgb[ch] >= 0) {
                    ASSERT_EQ(e.rgb[ch], got[ch]) << "channel " << ch << " of " << where(x, y, roi, grid);
                }
            }
        }
        if (!n.restIsBlack) continue;
        for (int y = roi.y; y < roi.y + roi.height; ++y)
            for (int x = roi.x; x < roi.x + roi.width; ++x) {
                bool listed = false;
                for (const Expected& e : n.expect) listed = listed || (x == cx + e.dx && y == cy + e.dy);
                if (!listed) {
                    ASSERT_EQ(std::vector<int>(3, 0), pixelOf(c, roi, x, y)) << where(x, y, roi, grid);
                }
            }
    }
}

// Centres at every column at least 5 pixels inside an 80-pixel-wide frame
// (wide enough for the 32-pixel blocks of the widest level's output pass
// and for more than two blocks of every other pass), on rows 5 to 10: rows
// of the bands above and below and of the interior, at every place in the
// rings of work rows. Under an emulator each column takes one of the rows.
const int kPlacementWidth = 80;

void forEachPlacement(const std::function<void(int, int)>& body) {
    for (int cx = 5; cx <= kPlacementWidth - 6; ++cx)
        for (int cy = 5; cy <= 10; ++cy)
            if (!qxtest::emulated() || cy == 5 + cx % 6) body(cx, cy);
}

TEST(DemosaicWorked, NeighbourhoodsGiveTheirHandWorkedPixelsEverywhere) {
    qxtest::forEachLevel([&](int level) {
        for (const Neighbourhood& n : neighbourhoods()) {
            SCOPED_TRACE(n.what);
            forEachPlacement([&](int cx, int cy) {
                Frame f(kPlacementWidth, 16);
                const int grid = placeNeighbourhood(n, f, cx, cy);
                checkNeighbourhood(level, n, f, cx, cy, grid);
            });
        }
    });
}

// ---- a 6 x 6 frame whose pixel (4, 2) is worked out in full --------------------------

// BGGR, samples 65535 at the listed pixels and 0 elsewhere. (4, 2) is a
// blue site. Along the row its greens are 65535 (left) and 0, its blues two
// pixels away 0 and, mirrored at the right edge, its own 65535:
// 32767 + ((131070 - 65535) >> 2) = 49150. Its diagonal reds at (3, 1),
// (5, 1), (3, 3) and (5, 3) are 65535, 0, 0 and 0, over row greens 65534
// (the full-range estimate), 0, 16383 (32767 + (-65535 >> 2)) and 0:
// 49150 + (-16382 >> 2) = 45054. Along the column its greens are 0 and 0,
// so green 0; the diagonals' column greens are 49150, 0, 65535 and 0, and
// 0 + (-49150 >> 2) saturates to 0.
// Candidates: H (45054, 49150, 65535), V (0, 0, 65535). The 3x3 sum of
// homogeneity at (4, 2) is +1 and picks H. It needs the chroma distances
// above 2^31 at (3, 3) (2,582,118,400 from its vertical candidate to its
// left neighbour's) to compare as the unsigned numbers they are, and a
// neighbour exactly on a threshold to count: either fault makes that sum 0
// or -1 and the pixel (0, 0, 65535).
Frame sixBySix() {
    Frame f(6, 6);
    const int ones[][2] = {{2, 1}, {3, 1}, {3, 2}, {4, 2}, {1, 3}, {2, 3}, {3, 4}, {4, 4}, {2, 5}};
    for (const auto& p : ones) f.at(p[0], p[1]) = 65535;
    return f;
}

TEST(DemosaicWorked, SixBySixFrameGivesItsHorizontalCandidate) {
    const Frame f = sixBySix();
    const int gridBGGR = 0;
    const std::vector<int> want = {45054, 49150, 65535};
    // The whole frame (a top band of 5 rows and a bottom one of 1), and
    // regions that make (4, 2) part of bands of other phases and shapes.
    const RegionRect regions[] = {{0, 0, 6, 6}, {4, 2, 2, 1}, {3, 2, 3, 1}, {0, 2, 6, 1}, {2, 1, 4, 4}, {1, 0, 5, 3}};
    qxtest::forEachLevel([&](int level) {
        for (const RegionRect& roi : regions) {
            const Call c = run(16, level, f, roi, gridBGGR);
            ASSERT_EQ(resultOk, c.rc);
            EXPECT_EQ("", c.damage) << where(4, 2, roi, gridBGGR);
            EXPECT_EQ(want, pixelOf(c, roi, 4, 2)) << where(4, 2, roi, gridBGGR);
        }
    });
}

// The same 11 x 11 samples around (4, 2), mirror-extended as the band
// kernels read them, copied into a larger frame around any centre: the
// pixel comes out the same from the interior kernel and from bands away
// from the edges, in every lane.
TEST(DemosaicWorked, SixBySixNeighbourhoodAnywhereInALargerFrame) {
    const Frame six = sixBySix();
    Neighbourhood n{"6x6 frame around (4, 2)", 16, 2, {0, 0, 0}, {}, {{0, 0, {45054, 49150, 65535}}}, false};
    for (int dy = -5; dy <= 5; ++dy)
        for (int dx = -5; dx <= 5; ++dx) n.samples.push_back({dx, dy, six.at(reflect(4 + dx, 5), reflect(2 + dy, 5))});
    qxtest::forEachLevel([&](int level) {
        forEachPlacement([&](int cx, int cy) {
            Frame f(kPlacementWidth, 16);
            const int grid = placeNeighbourhood(n, f, cx, cy);
            checkNeighbourhood(level, n, f, cx, cy, grid);
        });
    });
}

// ---- the mirrored reads at the four edges -----------------------------------------------

// GRBG 11 x 11, background 100. Row 4 starts 100 (G), 200 (R), 60 (G),
// 160 (R), and the greens above and below (1, 4) are 90. At (0, 4) the red
// neighbour on the left, column -1, reads as column 1, and so does its
// green: along the row ((100 + 60) >> 1) + ((2 * 200 - 200 - 160) >> 2) =
// 90, the red two columns left of column 1 being column 1 itself (column
// -1 mirrored; column -1's own estimate reads column 2 for column -2 and
// comes out the same), along the column the greens 90 and 90 give 90. Red:
// 100 + ((200 - 90 + 200 - 90) >> 1) = 210 in both directions. The same
// pattern mirrored at the right edge (row 6) and transposed at the top
// (column 4, blue 210) and bottom (column 6) edges.
TEST(DemosaicWorked, EdgePixelsReadTheirMirroredNeighbours) {
    Frame f(11, 11, 100);
    const int run4[4] = {100, 200, 60, 160};
    for (int i = 0; i < 4; ++i) {
        f.at(i, 4) = run4[i];
        f.at(10 - i, 6) = run4[i];
        f.at(4, i) = run4[i];
        f.at(6, 10 - i) = run4[i];
    }
    f.at(1, 3) = f.at(1, 5) = 90;
    f.at(9, 5) = f.at(9, 7) = 90;
    f.at(3, 1) = f.at(5, 1) = 90;
    f.at(5, 9) = f.at(7, 9) = 90;
    const int gridGRBG = 3;
    struct Check {
        int x, y, channel;
    };
    const Check checks[] = {{0, 4, 0}, {10, 6, 0}, {4, 0, 2}, {6, 10, 2}};
    const RegionRect regions[] = {{0, 0, 11, 11}, {0, 4, 3, 1}, {8, 6, 3, 1}, {4, 0, 1, 1},
                                  {3, 10, 8, 1},  {0, 0, 6, 6}, {5, 5, 6, 6}};
    qxtest::forEachLevel([&](int level) {
        for (int bits : {8, 16})
            for (const RegionRect& roi : regions) {
                const Call c = run(bits, level, f, roi, gridGRBG);
                ASSERT_EQ(resultOk, c.rc);
                EXPECT_EQ("", c.damage) << bits << "-bit " << where(0, 0, roi, gridGRBG);
                for (const Check& k : checks) {
                    if (k.x < roi.x || k.x >= roi.x + roi.width || k.y < roi.y || k.y >= roi.y + roi.height) continue;
                    const std::vector<int> got = pixelOf(c, roi, k.x, k.y);
                    EXPECT_EQ(210, got[k.channel]) << bits << "-bit " << where(k.x, k.y, roi, gridGRBG);
                    EXPECT_EQ(100, got[1]) << bits << "-bit " << where(k.x, k.y, roi, gridGRBG);
                }
            }
    });
}

// ---- the decision of tied pixels ---------------------------------------------------------

// RGGB 80 x 16: column pairs (40 40 180 180 ...) up to column 11, where the
// vertical candidates are exact and win, then alternating columns, 50 on
// even and 200 on odd ones, where every homogeneity value is 0 (the
// horizontal candidates are alike along each row and the vertical ones
// along each column, two neighbours each) and every 3x3 sum from column 16
// on is 0. There the vertical candidate is the column's grey (50 or 200),
// the horizontal one (50, 200, 350) on even rows - at a red site blue is
// 200 + (4 * (200 - 50) >> 2), at a green site red 200 + (2 * (50 - 200) >> 1)
// and blue 200 + (2 * (200 - 50) >> 1) - and (0, 50, 200) on odd rows (red
// 50 + (2 * (50 - 200) >> 1) and 50 + (4 * (50 - 200) >> 2), both below 0),
// with 350 saturated to 255 at 8 bits. Across the whole frame the last
// nonzero sum to the left is negative, so columns 16 to 73 carry V; the
// right band (columns 74 .. 79 of rows 6 .. 9) starts afresh with H. A region
// starting at column 24 starts every segment row there, so every pixel of
// it takes H.
TEST(DemosaicWorked, TiesCarryTheLastDecisionWithinASegmentOnly) {
    const int W = 80, H = 16, gridRGGB = 1;
    Frame f(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) f.at(x, y) = x < 12 ? ((x & 2) ? 180 : 40) : ((x & 1) ? 200 : 50);
    qxtest::forEachLevel([&](int level) {
        for (int bits : {8, 16}) {
            SCOPED_TRACE(std::to_string(bits) + "-bit");
            const int blue = bits == 8 ? 255 : 350;
            auto horizontal = [&](int y) {
                return (y & 1) ? std::vector<int>{0, 50, 200} : std::vector<int>{50, 200, blue};
            };
            const RegionRect whole{0, 0, W, H}, right{24, 0, W - 24, H};
            const Call all = run(bits, level, f, whole, gridRGGB), part = run(bits, level, f, right, gridRGGB);
            ASSERT_EQ(resultOk, all.rc);
            ASSERT_EQ(resultOk, part.rc);
            EXPECT_EQ("", all.damage);
            EXPECT_EQ("", part.damage);
            for (int y = 0; y < H; ++y)
                for (int x = 16; x < W; ++x) {
                    const bool rightBand = x >= W - 6 && y >= 6 && y < 10;
                    const std::vector<int> want = rightBand ? horizontal(y) : std::vector<int>(3, (x & 1) ? 200 : 50);
                    ASSERT_EQ(want, pixelOf(all, whole, x, y)) << where(x, y, whole, gridRGGB);
                    if (x >= 24) {
                        ASSERT_EQ(horizontal(y), pixelOf(part, right, x, y)) << where(x, y, right, gridRGGB);
                    }
                }
        }
    });
}

// ---- the same rules where the rules header exposes them --------------------------------

namespace rules = qx::sse2::ahd;

TEST(DemosaicWorked, RulesGiveTheHandWorkedValues) {
    // Green estimates: held between equal greens, spanning the full range,
    // clamped from below with a signed comparison.
    EXPECT_EQ(1000, rules::greenAlong(65535, 1000, 1000, 0, 0));
    EXPECT_EQ(1000, rules::greenAlong(0, 1000, 1000, 65535, 65535));
    EXPECT_EQ(65534, rules::greenAlong(65535, 0, 65535, 0, 0));
    EXPECT_EQ(0, rules::greenAlong(0, 0, 0, 65535, 65535));
    EXPECT_EQ(0, rules::greenAlong(0, 0, 100, 65535, 65535));
    // Colour rules: -3 >> 1 = -2, -1 >> 2 = -1, 65000 + (2000 >> 1) saturated.
    EXPECT_EQ(998, rules::colourFromPair<uint16_t>(1000, 1000, 1000, 997, 1000));
    EXPECT_EQ(98, rules::colourFromPair<uint8_t>(100, 100, 100, 97, 100));
    EXPECT_EQ(999, rules::colourFromDiagonals<uint16_t>(1000, -1));
    EXPECT_EQ(65535, rules::colourFromPair<uint16_t>(65000, 65535, 64535, 65535, 64535));

    // Blue against yellow: U 28672 and -28672, V -4608 and 4608 (floors of
    // -4607.4 and 4608.4), distance 57344^2 + 9216^2 = 3,373,268,992.
    const rules::Yuv blue = rules::toYuv(0, 0, 65535), yellow = rules::toYuv(65535, 65535, 0);
    EXPECT_EQ(6400, blue.y);
    EXPECT_EQ(28672, blue.u);
    EXPECT_EQ(-4608, blue.v);
    EXPECT_EQ(49919, yellow.y);
    EXPECT_EQ(-28672, yellow.u);
    EXPECT_EQ(4608, yellow.v);
    EXPECT_EQ(3373268992u, rules::chromaDistance(blue, yellow));
    EXPECT_EQ(3373268992u, rules::chromaDistance(yellow, blue));

    // Pixel (3, 3) of the 6 x 6 frame: distances to its left, right, upper
    // and lower neighbours. Thresholds: luma min(max(44864, 8255),
    // max(10560, 0)) = 10560, chroma min(max(161382400, 58621952),
    // max(358092800, 0)) = 161,382,400. H counts the right neighbour only;
    // V the lower one only: its left one lies 2,582,118,400 away (negative
    // if compared signed, and then counted), its upper one exactly on the
    // luma threshold but beyond the chroma one. 1 - 1 = 0.
    const rules::Distance lumaH[4] = {44864, 8255, 44352, 40128}, lumaV[4] = {10496, 33023, 10560, 0};
    const rules::Distance chromaH[4] = {161382400u, 58621952u, 14323712u, 14323712u};
    const rules::Distance chromaV[4] = {2582118400u, 937951232u, 358092800u, 0};
    EXPECT_EQ(0, rules::homogeneity(lumaH, chromaH, lumaV, chromaV));
}

}  // namespace
