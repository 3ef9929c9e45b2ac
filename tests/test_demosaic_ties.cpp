// AHD demosaicing at every level against level 0 on frames full of equal
// homogeneity sums, where a pixel's direction comes from the pixels to its
// left: flat frames, per-colour constants, two-valued frames, steps and
// ramps at every phase, and a zone where one direction wins followed by a
// zone of exact ties. Both sample types, all four grids, regions starting
// at every column offset modulo 8 and widths around every vector block of
// every level (8, 16 and 32 output pixels, 8 and 16 column pairs, 4 and 8
// hom values per vector, 128-column hom chunks, the 128-bit path for narrow
// 8-bit segments at level 4).
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demosaic/ahd8_split.h"
#include "qxtest.h"

namespace {

using qxtest::GuardedImage;
using qxtest::Random;

// Colour of pixel (x, y) for a grid code (0 BGGR, 1 RGGB, 2 GBRG, 3 GRBG):
// 'R', 'B', 'g' (green in a row of R sites) or 'b' (green in a row of B sites).
char siteOf(int grid, int x, int y) {
    static const char cells[4][4] = {{'B', 'b', 'g', 'R'}, {'R', 'g', 'b', 'B'}, {'b', 'B', 'R', 'g'},
                                     {'g', 'R', 'B', 'b'}};
    return cells[grid][(y & 1) * 2 + (x & 1)];
}

enum Kind { kFlat, kColourField, kTwoValued, kColumnStep, kRowStep, kDiagonalStep, kRamp, kZoneThenTies, kindCount };
const char* const kindNames[kindCount] = {"flat",      "colour field", "two-valued", "column step",
                                          "row step", "diagonal step", "ramp",       "zone then ties"};

// A frame of the given kind; maxValue is 255 or 65535. phase moves the step
// or the zone boundary column by column (and row by row) across the cell.
std::vector<int> makeFrame(Kind kind, int grid, int W, int H, int phase, int maxValue, Random& rng) {
    std::vector<int> px(static_cast<size_t>(W) * H);
    const int lo = maxValue == 255 ? 40 : 10000, hi = maxValue == 255 ? 200 : 50000;
    const int cut = std::min(W - 1, 3 + phase), rowCut = std::min(H - 1, 2 + phase % 5);
    const bool extremes = (phase & 1) != 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const char s = siteOf(grid, x, y);
            int v = 0;
            switch (kind) {
                case kFlat: v = lo; break;
                case kColourField: v = s == 'R' ? lo : (s == 'B' ? hi : (lo + hi) / 2); break;
                case kTwoValued:
                    // Either the two extremes or two neighbouring values, in
                    // blocks of a few pixels so that runs of ties form.
                    v = ((x / 3 + y / 2 + rng.uniform(0, 3)) & 1) ? (extremes ? maxValue : lo + 1)
                                                                   : (extremes ? 0 : lo);
                    break;
                case kColumnStep: v = x < cut ? lo : hi; break;
                case kRowStep: v = y < rowCut ? lo : hi; break;
                case kDiagonalStep: v = x + y < cut + rowCut ? (s == 'R' ? hi : lo) : (s == 'B' ? hi : lo); break;
                case kRamp: v = lo + ((x + phase) / 4) * (maxValue == 255 ? 1 : 3) + (y / 3); break;
                default:
                    // Red 100, green 101 in R rows and 100 in B rows, blue 107
                    // up to the cut and 100 after it: the vertical candidate
                    // wins on the left, every sum is 0 further right.
                    v = s == 'R' ? 100 : (s == 'g' ? 101 : (s == 'b' ? 100 : (x < 2 * cut + 6 ? 107 : 100)));
                    break;
            }
            px[static_cast<size_t>(y) * W + x] = v;
        }
    return px;
}

struct Sample8 {
    using T = uint8_t;
    static constexpr int bytes = 1;
    static constexpr int maxValue = 255;
    using Fn = decltype(&::zebiDemosaicAHD_8u_C1C3R);
    static Fn at(int level) { return qxtest::impl(qx::tables::zebiDemosaicAHD_8u_C1C3R, level); }
    // The largest work row any level asks for: width + 8 bytes.
    static int workRowBytes(int w) { return w + 8; }
};
struct Sample16 {
    using T = uint16_t;
    static constexpr int bytes = 2;
    static constexpr int maxValue = 65535;
    using Fn = decltype(&::zebiDemosaicAHD_16u_C1C3R);
    static Fn at(int level) { return qxtest::impl(qx::tables::zebiDemosaicAHD_16u_C1C3R, level); }
    static int workRowBytes(int w) { return 2 * (w + 6); }
};

struct CallRun {
    ResultCode rc = 0;
    std::vector<uint8_t> pixels;
    std::string damage;
};

template <class S>
CallRun runLevel(int level, const std::vector<int>& px, int W, int H, RegionRect roi, int clipW, int clipH, int grid) {
    using T = typename S::T;
    const int srcStep = S::bytes * W + 2 * S::bytes;
    GuardedImage src(S::bytes * W, H, srcStep, 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const T v = static_cast<T>(px[static_cast<size_t>(y) * W + x]);
            memcpy(src.row(y) + S::bytes * x, &v, S::bytes);
        }
    const int rowBytes = 3 * S::bytes * clipW;
    GuardedImage dst(rowBytes, clipH, rowBytes + 5, 3);
    dst.fillRegion(0xC3);
    const int workRow = S::workRowBytes(clipW);
    GuardedImage work(workRow * 30, 1, workRow * 30, 2);
    CallRun r;
    r.rc = S::at(level)(reinterpret_cast<const T*>(src.data()), roi, RegionSize{W, H}, src.step(),
                        reinterpret_cast<T*>(dst.data()), dst.step(), grid, reinterpret_cast<T*>(work.data()),
                        workRow);
    r.pixels = dst.pixels();
    r.damage = dst.firstDamage();
    if (r.damage.empty() && !work.intact()) r.damage = "work buffer: " + work.firstDamage();
    if (r.damage.empty() && !src.intact()) r.damage = "source: " + src.firstDamage();
    return r;
}

// The 8-bit levels above 0 place an interior that the alignment emptied
// where the region ends; level 0 moves it back. Where the two splits differ,
// the levels above 0 are compared with level 1 instead.
bool eightBitSplitsAgree(RegionRect roi, int W, int H, int grid) {
    namespace d8 = qx::demosaic8;
    d8::AhdSplit a, b;
    const bool ka = d8::splitAhd8Region(roi, RegionSize{W, H}, grid, &a, d8::emptyInteriorMovesBack);
    const bool kb = d8::splitAhd8Region(roi, RegionSize{W, H}, grid, &b, d8::emptyInteriorStays);
    if (ka != kb) return false;
    if (!ka) return true;
    if (a.hasInterior != b.hasInterior || a.bandCount != b.bandCount) return false;
    if (a.hasInterior && memcmp(&a.interior, &b.interior, sizeof a.interior) != 0) return false;
    for (int k = 0; k < a.bandCount; ++k)
        if (memcmp(&a.bands[k], &b.bands[k], sizeof a.bands[k]) != 0) return false;
    return true;
}

template <class S>
void expectLevelsAgree(const std::vector<int>& px, int W, int H, RegionRect roi, int grid, const std::string& what) {
    const int x = std::max(roi.x, 0), y = std::max(roi.y, 0);
    const int w = std::max(std::min(roi.width, W - x), 0), h = std::max(std::min(roi.height, H - y), 0);
    const int first = S::bytes == 1 && !eightBitSplitsAgree(roi, W, H, grid) ? 1 : 0;
    if (first >= static_cast<int>(qxtest::levels().size())) return;
    const CallRun ref = runLevel<S>(first, px, W, H, roi, w, h, grid);
    ASSERT_EQ(resultOk, ref.rc) << what;
    ASSERT_EQ("", ref.damage) << what;
    for (int level : qxtest::levels()) {
        if (level <= first) continue;
        const CallRun got = runLevel<S>(level, px, W, H, roi, w, h, grid);
        EXPECT_EQ(resultOk, got.rc) << what << " level " << level;
        EXPECT_EQ("", got.damage) << what << " level " << level;
        if (got.pixels != ref.pixels) {
            size_t k = 0;
            while (got.pixels[k] == ref.pixels[k]) ++k;
            const size_t pixel = k / (3 * S::bytes);
            ADD_FAILURE() << what << ": level " << level << " differs from level " << first << " at pixel "
                          << pixel % w << "," << pixel / w;
        }
    }
}

std::string describe(const char* kind, int phase, int W, int H, RegionRect r, int grid, int bits) {
    return std::to_string(bits) + "-bit " + kind + " phase " + std::to_string(phase) + " frame " + std::to_string(W) +
           "x" + std::to_string(H) + " region (" + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
           std::to_string(r.width) + "," + std::to_string(r.height) + ") grid " + std::to_string(grid);
}

// Region widths around the vector blocks of the levels.
const int kWidths[] = {1,  2,  3,  5,  7,  8,  9,  10, 14, 15,  16,  17,  18,  23,  24,  25,  26,  27, 30,
                       31, 32, 33, 34, 40, 47, 48, 49, 61, 62,  63,  64,  65,  66,  94,  95,  96,  97, 126,
                       127, 128, 129, 130};

template <class S>
void tieHeavyFramesMatchLevelZero(uint32_t seed) {
    Random rng(seed);
    const int bits = 8 * S::bytes;
    // Every kind, grid and column offset modulo 8, at a width that moves
    // with them; the region starts at that offset (plus eight columns every
    // other time) and one or two rows down.
    int n = 0;
    for (int kind = 0; kind < kindCount; ++kind)
        for (int grid = 0; grid < 4; ++grid)
            for (int off = 0; off < 8; ++off, ++n) {
                const int w = kWidths[(n * 7) % (sizeof kWidths / sizeof kWidths[0])];
                const int x = off + 8 * (n & 1), y = 1 + (off & 1);
                const int W = x + w + 5 + (n % 7), H = 7 + (n % 9);
                const std::vector<int> px = makeFrame(static_cast<Kind>(kind), grid, W, H, off, S::maxValue, rng);
                const RegionRect whole{0, 0, W, H}, part{x, y, w, H - y - (n % 3)};
                expectLevelsAgree<S>(px, W, H, whole, grid, describe(kindNames[kind], off, W, H, whole, grid, bits));
                expectLevelsAgree<S>(px, W, H, part, grid, describe(kindNames[kind], off, W, H, part, grid, bits));
            }
    // Every width, with the kinds and grids in turn.
    n = 0;
    for (int w : kWidths)
        for (int rep = 0; rep < 2; ++rep, ++n) {
            const Kind kind = static_cast<Kind>((n * 3) % kindCount);
            const int grid = n % 4, off = (n * 5) % 8;
            const int W = w + 10 + off, H = 6 + (n % 6);
            const std::vector<int> px = makeFrame(kind, grid, W, H, off, S::maxValue, rng);
            const RegionRect whole{0, 0, W, H}, part{off, n % 3, w, H};
            expectLevelsAgree<S>(px, W, H, whole, grid, describe(kindNames[kind], off, W, H, whole, grid, bits));
            expectLevelsAgree<S>(px, W, H, part, grid, describe(kindNames[kind], off, W, H, part, grid, bits));
        }
}

TEST(DemosaicTies, EightBitTieHeavyFramesMatchLevelZero) { tieHeavyFramesMatchLevelZero<Sample8>(801); }
TEST(DemosaicTies, SixteenBitTieHeavyFramesMatchLevelZero) { tieHeavyFramesMatchLevelZero<Sample16>(1601); }

// A zone where the vertical candidate wins, then a zone of exact ties: the
// choice must carry on through the ties to the row's end, across every
// vector block, for every grid and for regions starting at even and odd x.
template <class S>
void zoneThenTiesMatchesLevelZero() {
    Random rng(0);
    const int bits = 8 * S::bytes;
    for (int grid = 0; grid < 4; ++grid)
        for (int cut = 0; cut < 8; ++cut) {
            const int W = 40 + cut, H = 16;
            const std::vector<int> px = makeFrame(kZoneThenTies, grid, W, H, cut, S::maxValue, rng);
            for (const RegionRect roi : {RegionRect{0, 0, W, H}, RegionRect{1, 0, W - 1, H}, RegionRect{2, 1, 33, 12},
                                         RegionRect{3, 0, 30, 7}, RegionRect{6, 0, W - 6, H}})
                expectLevelsAgree<S>(px, W, H, roi, grid, describe("zone then ties", cut, W, H, roi, grid, bits));
        }
}

TEST(DemosaicTies, ZoneThenTiesMatchesLevelZeroForBothSampleTypes) {
    zoneThenTiesMatchesLevelZero<Sample8>();
    zoneThenTiesMatchesLevelZero<Sample16>();
}

// One frame of that family by hand: RGGB, 40 x 16, blue 107 up to column
// 19 and 100 from column 20, whole frame. Pixel (31, 0) is a green site
// (101) between red sites: along the row its red is 101 + (100 - 101 + 100 -
// 101) / 2 = 100 and its blue 101 (the blue sites above and below are flat
// 100 along the row, green 101 along the column): H = (100, 101, 101); along
// the column V = (101, 101, 100). The 3x3 sums of row 0 are negative up to
// column 22 and 0 from column 23 on, so V carries to (31, 0).
TEST(DemosaicTies, ZoneThenTiesCarriesTheVerticalChoiceAtEveryLevel) {
    const int W = 40, H = 16;
    std::vector<int> px(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const char s = siteOf(1, x, y);
            px[static_cast<size_t>(y) * W + x] =
                s == 'R' ? 100 : (s == 'g' ? 101 : (s == 'b' ? 100 : (x < 20 ? 107 : 100)));
        }
    qxtest::forEachLevel([&](int level) {
        const CallRun r16 = runLevel<Sample16>(level, px, W, H, RegionRect{0, 0, W, H}, W, H, 1);
        const CallRun r8 = runLevel<Sample8>(level, px, W, H, RegionRect{0, 0, W, H}, W, H, 1);
        ASSERT_EQ(resultOk, r16.rc);
        ASSERT_EQ(resultOk, r8.rc);
        uint16_t p16[3];
        memcpy(p16, &r16.pixels[6 * 31], 6);
        EXPECT_EQ(101, p16[0]);
        EXPECT_EQ(101, p16[1]);
        EXPECT_EQ(100, p16[2]);
        EXPECT_EQ(101, r8.pixels[3 * 31]);
        EXPECT_EQ(101, r8.pixels[3 * 31 + 1]);
        EXPECT_EQ(100, r8.pixels[3 * 31 + 2]);
    });
}

}  // namespace
