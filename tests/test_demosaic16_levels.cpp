// 16-bit AHD demosaicing at the vector levels: every level gives the bytes
// of level 0 on every frame the entries accept, and its driver the bytes of
// level 0's driver on 5-pixel frames, at widths around each vector block
// (column pairs of 8 and 16 columns, 8-pixel output runs, 128-column
// homogeneity chunks), for all four grids, random regions, odd, negative and
// misaligned steps; nothing is written outside the destination region or
// beyond the first width + 6 samples of the 30 work rows.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ahd_drivers.h"
#include "qxtest.h"

namespace {

using qxtest::GuardedImage;
using qxtest::Random;

using DemosaicFn = decltype(&::zebiDemosaicAHD_16u_C1C3R);
DemosaicFn levelFn(int level) { return qxtest::impl(qx::tables::zebiDemosaicAHD_16u_C1C3R, level); }

// Kinds of frame that reach different rules: random samples, only 0 and
// 65535 (saturation and the largest chroma distances), green against
// magenta, few distinct values (many zero hom sums, hence ties), and smooth
// ramps cut by sharp edges.
enum Fixture { fixRandom, fixExtremes, fixGreenMagenta, fixTies, fixEdges, fixtureCount };
const char* const fixtureNames[fixtureCount] = {"random", "0/65535", "green/magenta", "ties", "edges"};

std::vector<uint16_t> makeFrame(Fixture f, Random& rng, int W, int H) {
    std::vector<uint16_t> px(static_cast<size_t>(W) * H);
    static const uint16_t tieValues[4] = {0, 1000, 1001, 65535};
    const int edgeX = rng.uniform(0, W - 1), edgeY = rng.uniform(0, H - 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint16_t& v = px[static_cast<size_t>(y) * W + x];
            const bool green = ((x ^ y) & 1) != 0;
            switch (f) {
                case fixRandom: v = static_cast<uint16_t>(rng.uniform(0, 65535)); break;
                case fixExtremes: v = rng.uniform(0, 1) ? 65535 : 0; break;
                case fixGreenMagenta: {
                    // Patches of full green next to patches of full magenta.
                    const bool magenta = ((x / 3 + y / 2) & 1) != 0;
                    v = (green != magenta) ? 65535 : static_cast<uint16_t>(rng.uniform(0, 3));
                    break;
                }
                case fixTies: v = tieValues[rng.uniform(0, 3)]; break;
                default: {
                    const int ramp = (x * 401 + y * 173) % 60000;
                    v = static_cast<uint16_t>((x < edgeX) != (y < edgeY) ? 65535 - ramp / 4 : ramp);
                    break;
                }
            }
        }
    return px;
}

struct Layout {
    int srcPad = 0, srcMisalign = 0;
    int dstPad = 0, dstMisalign = 0;
    int bufPad = 0;
    bool srcUp = false, dstUp = false;  // negative steps: row 0 last in memory
    bool driverOnly = false;            // call the level's driver, not its entry
};

struct CallRun {
    ResultCode rc = 0;
    std::vector<uint8_t> pixels;  // the destination region, row after row
    std::string damage;        // first byte written outside the region or the work rows
};

// One call on a frame; the destination holds exactly the clipped region
// (clipW x clipH), the work buffer exactly 30 rows of clipW + 6 samples.
CallRun runLevel(int level, const std::vector<uint16_t>& px, int W, int H, RegionRect roi, int clipW, int clipH,
                 int grid, const Layout& lay) {
    const int srcStep = 2 * W + lay.srcPad;
    GuardedImage src(2 * W, H, lay.srcUp ? -srcStep : srcStep, lay.srcMisalign);
    for (int y = 0; y < H; ++y) memcpy(src.row(y), &px[static_cast<size_t>(y) * W], static_cast<size_t>(W) * 2);
    const int dw = std::max(clipW, 1), dh = std::max(clipH, 1);
    const int dstStep = 6 * dw + lay.dstPad;
    GuardedImage dst(6 * dw, dh, lay.dstUp ? -dstStep : dstStep, lay.dstMisalign);
    dst.fillRegion(0xEE);
    const int bufferStep = 2 * (dw + 6) + lay.bufPad;
    GuardedImage buf(2 * (dw + 6), 30, bufferStep & ~1);
    CallRun r;
    const auto srcPx = reinterpret_cast<const uint16_t*>(src.data());
    const auto dstPx = reinterpret_cast<uint16_t*>(dst.data());
    const auto bufPx = reinterpret_cast<uint16_t*>(buf.data());
    r.rc = lay.driverOnly
               ? qxtest::ahd16DriverOf(level)(srcPx, roi, RegionSize{W, H}, src.step(), dstPx, dst.step(), grid, bufPx, bufferStep)
               : levelFn(level)(srcPx, roi, RegionSize{W, H}, src.step(), dstPx, dst.step(), grid, bufPx, bufferStep);
    r.pixels = dst.pixels();
    r.damage = dst.firstDamage();
    if (r.damage.empty() && !buf.intact()) r.damage = "work buffer: " + buf.firstDamage();
    if (r.damage.empty() && !src.intact()) r.damage = "source: " + src.firstDamage();
    return r;
}

// The clipped size of a region, as the export clips it.
void clipped(RegionRect roi, int W, int H, int* w, int* h) {
    const int x = std::max(roi.x, 0), y = std::max(roi.y, 0);
    *w = std::max(std::min(roi.width, W - x), 0);
    *h = std::max(std::min(roi.height, H - y), 0);
}

std::string describe(const char* fixture, int W, int H, RegionRect r, int grid) {
    return std::string(fixture) + " image " + std::to_string(W) + "x" + std::to_string(H) + " region (" +
           std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height) + ") grid " + std::to_string(grid);
}

// Runs the reference level and every other level up to the machine's on one
// case and compares the destination buffers byte for byte.
void expectLevelsAgree(const std::vector<uint16_t>& px, int W, int H, RegionRect roi, int grid, const Layout& lay,
                       int reference = 0) {
    int w, h;
    clipped(roi, W, H, &w, &h);
    const CallRun ref = runLevel(reference, px, W, H, roi, w, h, grid, lay);
    ASSERT_EQ(resultOk, ref.rc);
    ASSERT_EQ("", ref.damage);
    for (int level : qxtest::levels()) {
        if (level <= reference) continue;
        SCOPED_TRACE("level " + std::to_string(level));
        const CallRun got = runLevel(level, px, W, H, roi, w, h, grid, lay);
        EXPECT_EQ(resultOk, got.rc);
        EXPECT_EQ("", got.damage);
        if (got.pixels != ref.pixels) {
            size_t k = 0;
            while (got.pixels[k] == ref.pixels[k]) ++k;
            ADD_FAILURE() << "destination differs from level " << reference << " at pixel " << (k / 6) % std::max(w, 1)
                          << "," << (k / 6) / std::max(w, 1) << " byte " << k % 6;
        }
    }
}

// Widths around every block: 8 and 16 columns per vector pass of the green
// and red-blue steps (over width + 6 and width + 4 columns), 8 output pixels,
// 4 and 8 hom values per vector and 128 per chunk (width + 2 values).
std::vector<int> awkwardWidths() {
    std::vector<int> w;
    for (int k = 1; k <= 20; ++k) w.push_back(k);
    for (int k : {23, 24, 25, 26, 30, 31, 32, 33, 34, 47, 48, 49, 63, 64, 65, 66})
        w.push_back(k);
    for (int k = 124; k <= 132; ++k) w.push_back(k);
    if (!qxtest::emulated())
        for (int k : {250, 253, 254, 255, 256, 258, 261}) w.push_back(k);
    return w;
}

TEST(Demosaic16Levels, AwkwardWidthsMatchLevelZero) {
    Random rng(2301);
    const std::vector<int> widths = awkwardWidths();
    for (int w : widths) {
        // The whole image, and a region whose interior and bands all have
        // about w columns: the interior starts after five columns.
        const int W = w + 10, H = 11 + (w & 3);
        const Fixture f = static_cast<Fixture>(w % fixtureCount);
        const std::vector<uint16_t> px = makeFrame(f, rng, W, H);
        for (int grid = 0; grid < 4; ++grid) {
            if (W < 6) continue;
            const RegionRect all{0, 0, W, H};
            SCOPED_TRACE(describe(fixtureNames[f], W, H, all, grid));
            expectLevelsAgree(px, W, H, all, grid, Layout());
            const RegionRect inner{5, 1, w, H - 2};
            SCOPED_TRACE(describe(fixtureNames[f], W, H, inner, grid));
            Layout lay;
            lay.srcPad = 2 * (w % 3) + (w & 1);
            lay.srcMisalign = w % 4;
            lay.dstPad = w % 7;
            lay.dstMisalign = (w + grid) % 3;
            lay.bufPad = w % 5;
            expectLevelsAgree(px, W, H, inner, grid, lay);
        }
    }
}

// Regions at least five pixels inside a taller frame, so that no band above
// or below reaches two rows: the interior runs on its own, at widths around
// every block of the vector steps, and with grid 1 the region is exactly
// the interior; the other grids add one-column and one-row bands.
TEST(Demosaic16Levels, InnerRegionsMatchLevelZero) {
    Random rng(2308);
    const std::vector<int> widths = awkwardWidths();
    for (int w : widths) {
        const int W = w + 12, H = 24;
        const Fixture f = static_cast<Fixture>((w + 2) % fixtureCount);
        const std::vector<uint16_t> px = makeFrame(f, rng, W, H);
        for (int grid = 0; grid < 4; ++grid) {
            const RegionRect roi{6, 6, w, 12 + (w & 1)};
            SCOPED_TRACE(describe(fixtureNames[f], W, H, roi, grid));
            Layout lay;
            lay.dstMisalign = w % 5;
            lay.bufPad = (w + grid) % 3;
            expectLevelsAgree(px, W, H, roi, grid, lay);
        }
    }
}

TEST(Demosaic16Levels, EveryFixtureAndGridMatchesLevelZero) {
    Random rng(2302);
    const int sizes[][2] = {{6, 6}, {7, 9}, {16, 16}, {17, 13}, {40, 23}, {71, 18}};
    for (const auto& sz : sizes)
        for (int f = 0; f < fixtureCount; ++f)
            for (int grid = 0; grid < 4; ++grid) {
                const int W = sz[0], H = sz[1];
                const std::vector<uint16_t> px = makeFrame(static_cast<Fixture>(f), rng, W, H);
                const RegionRect all{0, 0, W, H};
                SCOPED_TRACE(describe(fixtureNames[f], W, H, all, grid));
                expectLevelsAgree(px, W, H, all, grid, Layout());
            }
}

TEST(Demosaic16Levels, RandomRegionsAndLayoutsMatchLevelZero) {
    Random rng(2303);
    const int cases = qxtest::emulated() ? 40 : 160;
    for (int n = 0; n < cases; ++n) {
        const int W = rng.uniform(6, 90), H = rng.uniform(6, 30);
        const Fixture f = static_cast<Fixture>(rng.uniform(0, fixtureCount - 1));
        const std::vector<uint16_t> px = makeFrame(f, rng, W, H);
        // Origins may lie left of or above the image, sizes run past it.
        const RegionRect roi{rng.uniform(-3, W - 1), rng.uniform(-3, H - 1), rng.uniform(1, W + 4),
                             rng.uniform(1, H + 4)};
        const int grid = rng.uniform(0, 3);
        Layout lay;
        lay.srcPad = rng.uniform(0, 9);
        lay.srcMisalign = rng.uniform(0, 7);
        lay.dstPad = rng.uniform(0, 13);
        lay.dstMisalign = rng.uniform(0, 7);
        lay.bufPad = rng.uniform(0, 5);
        lay.srcUp = rng.uniform(0, 3) == 0;
        lay.dstUp = rng.uniform(0, 3) == 0;
        SCOPED_TRACE(describe(fixtureNames[f], W, H, roi, grid) + (lay.srcUp ? " source upward" : "") +
                     (lay.dstUp ? " destination upward" : ""));
        expectLevelsAgree(px, W, H, roi, grid, lay);
    }
}

// Source, destination and work buffer of exactly their size (no padding, no
// guard bytes): a read past any of them shows under the address sanitizer.
TEST(Demosaic16Levels, ExactlySizedBuffersMatchLevelZero) {
    Random rng(2306);
    for (int W : {6, 7, 13, 16, 17, 22, 33, 64, 131}) {
        const int H = 6 + W % 5;
        const std::vector<uint16_t> px = makeFrame(fixRandom, rng, W, H);
        for (int grid = 0; grid < 4; ++grid) {
            SCOPED_TRACE("image " + std::to_string(W) + "x" + std::to_string(H) + " grid " + std::to_string(grid));
            std::vector<uint16_t> ref;
            for (int level : qxtest::levels()) {
                std::vector<uint16_t> dst(static_cast<size_t>(W) * H * 3), work(static_cast<size_t>(30) * (W + 6));
                ASSERT_EQ(resultOk, levelFn(level)(px.data(), RegionRect{0, 0, W, H}, RegionSize{W, H}, 2 * W,
                                                   dst.data(), 6 * W, grid, work.data(), 2 * (W + 6)));
                if (level == 0)
                    ref = dst;
                else
                    EXPECT_TRUE(dst == ref) << "level " << level;
            }
        }
    }
}

// Odd destination steps: every segment row lands at its row times the step,
// at every level, and the guard bytes around the rows stay as they were.
TEST(Demosaic16Levels, OddDestinationStepsPlaceEverySegmentRow) {
    Random rng(2304);
    const std::vector<uint16_t> px = makeFrame(fixRandom, rng, 40, 30);
    for (int pad : {1, 3, 7}) {
        Layout lay;
        lay.dstPad = pad;
        lay.dstMisalign = pad & 3;
        for (int grid = 0; grid < 4; ++grid) {
            SCOPED_TRACE("pad " + std::to_string(pad) + " grid " + std::to_string(grid));
            expectLevelsAgree(px, 40, 30, RegionRect{0, 0, 40, 30}, grid, lay);
            expectLevelsAgree(px, 40, 30, RegionRect{2, 3, 35, 24}, grid, lay);
        }
        // A segment row placed at 2 * (step / 2) bytes would land early and
        // overlap the row above: the pixels at an odd step must be those
        // written at an even one.
        int w, h;
        const RegionRect roi{1, 1, 37, 27};
        clipped(roi, 40, 30, &w, &h);
        Layout even;
        even.dstPad = pad + 1;
        for (int level : qxtest::levels()) {
            SCOPED_TRACE("level " + std::to_string(level) + " pad " + std::to_string(pad));
            const CallRun odd = runLevel(level, px, 40, 30, roi, w, h, 1, lay);
            const CallRun ref = runLevel(level, px, 40, 30, roi, w, h, 1, even);
            ASSERT_EQ(resultOk, odd.rc);
            EXPECT_EQ("", odd.damage);
            EXPECT_TRUE(odd.pixels == ref.pixels);
        }
    }
}

// Which work-buffer bytes a call writes, from two calls on buffers filled
// with 0x00 and with 0xFF (nothing is read before it is written, so a byte
// written holds the same value in both and differs from one of the fills).
std::vector<bool> workBytesWritten(int level, const std::vector<uint16_t>& px, int W, int H, RegionRect roi,
                                   int grid, int bufferSamples, std::vector<uint16_t>* dst) {
    int w, h;
    clipped(roi, W, H, &w, &h);
    std::vector<std::vector<uint8_t>> bufs;
    for (uint8_t fill : {0x00, 0xFF}) {
        std::vector<uint8_t> buf(static_cast<size_t>(30) * bufferSamples * 2, fill);
        dst->assign(static_cast<size_t>(std::max(w, 1)) * std::max(h, 1) * 3, 0);
        EXPECT_EQ(resultOk, levelFn(level)(px.data(), roi, RegionSize{W, H}, 2 * W, dst->data(), 6 * std::max(w, 1),
                                           grid, reinterpret_cast<uint16_t*>(buf.data()), 2 * bufferSamples));
        bufs.push_back(buf);
    }
    std::vector<bool> written(bufs[0].size());
    for (size_t k = 0; k < written.size(); ++k) written[k] = bufs[0][k] != 0x00 || bufs[1][k] != 0xFF;
    return written;
}

// Regions with and without bands above and below (0, 1, 2 and more rows),
// beside the interior, one to a few rows high: every level writes the
// pixels of level 0 and the same bytes of the work buffer (whose rows are
// longer than the region needs, so that a write past a row shows too).
TEST(Demosaic16Levels, RegionsAroundTheBandsWriteTheWorkBytesOfLevelZero) {
    Random rng(2307);
    const int W = 40, H = 30;
    const std::vector<uint16_t> px = makeFrame(fixRandom, rng, W, H);
    const int tops[] = {0, 1, 2, 3, 4, 5, 6, 7};
    const int heights[] = {1, 2, 3, 7, 18, H};
    const int spans[][2] = {{0, W}, {0, 17}, {3, 30}, {6, 20}, {9, 31}};
    const bool emulated = qxtest::emulated();
    int n = 0;
    for (int grid = 0; grid < 4; ++grid)
        for (int top : tops)
            for (int height : heights)
                for (const auto& span : spans) {
                    if (emulated && (n++ % 5) != 0) continue;
                    const RegionRect roi{span[0], top, span[1], height};
                    SCOPED_TRACE(describe("random", W, H, roi, grid));
                    std::vector<uint16_t> ref, got;
                    const std::vector<bool> refWritten = workBytesWritten(0, px, W, H, roi, grid, W + 16, &ref);
                    for (int level : qxtest::levels()) {
                        if (level == 0) continue;
                        SCOPED_TRACE("level " + std::to_string(level));
                        EXPECT_TRUE(workBytesWritten(level, px, W, H, roi, grid, W + 16, &got) == refWritten);
                        EXPECT_TRUE(got == ref);
                    }
                }
}

// 5-pixel frames, which every entry refuses (-6, nothing written), reach
// the band kernels through each level's driver, whose reads reflect twice at
// the far edges: every driver gives the bytes of level 0's driver.
TEST(Demosaic16Levels, FivePixelFramesThroughTheDriversMatchLevelZero) {
    Random rng(2305);
    const int sizes[][2] = {{5, 5}, {5, 8}, {5, 40}, {8, 5}, {37, 5}};
    for (const auto& sz : sizes)
        for (int f = 0; f < fixtureCount; ++f)
            for (int grid = 0; grid < 4; ++grid) {
                const int W = sz[0], H = sz[1];
                const std::vector<uint16_t> px = makeFrame(static_cast<Fixture>(f), rng, W, H);
                const RegionRect all{0, 0, W, H};
                SCOPED_TRACE(describe(fixtureNames[f], W, H, all, grid));
                for (int level : qxtest::levels()) {
                    const CallRun refused = runLevel(level, px, W, H, all, W, H, grid, Layout());
                    EXPECT_EQ(resultBadSize, refused.rc) << "level " << level;
                    EXPECT_EQ("", refused.damage) << "level " << level;
                    EXPECT_TRUE(std::all_of(refused.pixels.begin(), refused.pixels.end(),
                                            [](uint8_t b) { return b == 0xEE; }))
                        << "level " << level;
                }
                Layout lay;
                lay.driverOnly = true;
                expectLevelsAgree(px, W, H, all, grid, lay);
                lay.srcPad = 3;
                lay.dstPad = 5;
                lay.srcUp = true;
                expectLevelsAgree(px, W, H, RegionRect{1, 0, W - 1, H}, grid, lay);
            }
}

}  // namespace
