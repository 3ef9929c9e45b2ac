// The AHD per-pixel rules shared by the 8-bit and 16-bit demosaicing: hand-
// worked values at the extremes of both sample types, the floors of every
// shift against divisions written out, the exactness of the unsigned chroma
// distance, the inclusive thresholds, the decision, the reflection and the
// row layout; and the 8-bit vector homogeneity pass against the scalar rules.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qxtest.h"

// The rules as the SSE2 level compiles them.
#define QX_LEVEL 0
#include "demosaic/ahd8_walk.h"

namespace {

namespace rules = qx::sse2::ahd;
using qxtest::Random;

// Floor division, written out (b > 0).
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

int64_t clampTo(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

uint64_t chroma64(const rules::Yuv& a, const rules::Yuv& b) {
    const int64_t du = int64_t(a.u) - b.u, dv = int64_t(a.v) - b.v;
    return static_cast<uint64_t>(du * du + dv * dv);
}

// ---- hand-worked values ---------------------------------------------------------

TEST(DemosaicRules, ColourCandidatesSaturateAtTheirSampleRange) {
    struct Pair {
        const char* what;
        int32_t g, sa, ga, sb, gb;
        int32_t want8, want16;
    };
    const Pair pairs[] = {
        {"mean colour difference", 100, 130, 100, 90, 100, 110, 110},
        {"-1 >> 1 is -1, not 0", 100, 100, 101, 100, 100, 99, 99},
        {"exactly the 8-bit maximum", 255, 7, 7, 0, 0, 255, 255},
        {"over 255, within 65535", 250, 255, 0, 255, 0, 255, 505},
        {"over 65535", 65535, 65535, 0, 65535, 0, 255, 65535},
        {"below zero", 10, 0, 255, 0, 255, 0, 0},
        {"far below zero", 40000, 0, 65535, 0, 65535, 0, 0},
    };
    for (const Pair& c : pairs) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.want8, rules::colourFromPair<uint8_t>(c.g, c.sa, c.ga, c.sb, c.gb));
        EXPECT_EQ(c.want16, rules::colourFromPair<uint16_t>(c.g, c.sa, c.ga, c.sb, c.gb));
    }

    struct Diagonal {
        const char* what;
        int32_t g, diffSum;
        int32_t want8, want16;
    };
    const Diagonal diagonals[] = {
        {"-1 >> 2 is -1", 100, -1, 99, 99},
        {"-5 >> 2 is -2", 100, -5, 98, 98},
        {"4 >> 2 is 1", 100, 4, 101, 101},
        {"over 255", 200, 4 * 255, 255, 455},
        {"over 65535", 65535, 4, 255, 65535},
        {"below zero", 0, -4 * 65535, 0, 0},
    };
    for (const Diagonal& c : diagonals) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.want8, rules::colourFromDiagonals<uint8_t>(c.g, c.diffSum));
        EXPECT_EQ(c.want16, rules::colourFromDiagonals<uint16_t>(c.g, c.diffSum));
    }
}

TEST(DemosaicRules, GreenStaysBetweenItsNeighbours) {
    struct Case {
        const char* what;
        int32_t s, g1, g2, s1, s2, want;
    };
    const Case cases[] = {
        // (240 >> 1) + (30 >> 2) = 127, inside 100 .. 140.
        {"inside the neighbours", 200, 100, 140, 180, 190, 127},
        // (40 >> 1) + (-1 >> 2) = 19: a floor, truncation would give 20.
        {"floor of a negative correction", 10, 10, 30, 11, 10, 19},
        {"8-bit: clamped to the upper green", 255, 255, 255, 0, 0, 255},
        {"8-bit: clamped to equal greens", 255, 0, 0, 0, 0, 0},
        {"8-bit: full swing stays below 255", 255, 0, 255, 0, 0, 254},
        {"16-bit: clamped to 65535", 65535, 65535, 65535, 0, 0, 65535},
        // 0 + (-131070 >> 2) = -32768, clamped to 0.
        {"16-bit: clamped to 0", 0, 0, 0, 65535, 65535, 0},
        {"16-bit: greens in either order", 40000, 60000, 20000, 40000, 40000, 40000},
        {"16-bit: below the lower green", 0, 60000, 20000, 65535, 65535, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.want, rules::greenAlong(c.s, c.g1, c.g2, c.s1, c.s2));
    }
}

TEST(DemosaicRules, YuvAndDistancesByHand) {
    struct Case {
        int32_t r, g, b, y, u, v;
    };
    const Case cases[] = {
        {255, 255, 255, 219, 0, 0},        // 56228 >> 8
        {0, 255, 0, 128, -74, -94},        // U: -18742 >> 8 = -74 (floor of -73.2)
        {255, 0, 255, 91, 74, 94},
        {1000, 2000, 3000, 1559, 586, -508},
        {0, 65535, 0, 33023, -18944, -24064},
        {65535, 0, 65535, 23296, 18944, 24064},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
        const rules::Yuv q = rules::toYuv(c.r, c.g, c.b);
        EXPECT_EQ(c.y, q.y);
        EXPECT_EQ(c.u, q.u);
        EXPECT_EQ(c.v, q.v);
    }
    // Full green against full magenta, the largest distances of each type:
    // 148^2 + 188^2 and 37888^2 + 48128^2.
    EXPECT_EQ(57248u, rules::chromaDistance(rules::toYuv(0, 255, 0), rules::toYuv(255, 0, 255)));
    EXPECT_EQ(3751804928u, rules::chromaDistance(rules::toYuv(0, 65535, 0), rules::toYuv(65535, 0, 65535)));
    EXPECT_EQ(37u, rules::lumaDistance(rules::toYuv(0, 255, 0), rules::toYuv(255, 0, 255)));
    EXPECT_EQ(37u, rules::lumaDistance(rules::toYuv(255, 0, 255), rules::toYuv(0, 255, 0)));
}

// ---- floors and exactness over whole ranges -----------------------------------------

template <class Sample>
void checkAgainstWrittenOutFloors(Random& rng) {
    const int32_t m = rules::SampleTraits<Sample>::maxValue;
    for (int n = 0; n < 20000; ++n) {
        int32_t v[6];
        for (int32_t& x : v) x = rng.uniform(0, 3) == 0 ? (rng.uniform(0, 1) ? m : 0) : rng.uniform(0, m);
        const int32_t s = v[0], g1 = v[1], g2 = v[2], s1 = v[3], s2 = v[4];
        const int64_t t = floorDiv(g1 + g2, 2) + floorDiv(2 * s - s1 - s2, 4);
        ASSERT_EQ(clampTo(t, g1 < g2 ? g1 : g2, g1 < g2 ? g2 : g1), rules::greenAlong(s, g1, g2, s1, s2));
        ASSERT_EQ(clampTo(s + floorDiv(g1 - s1 + g2 - s2, 2), 0, m),
                  rules::colourFromPair<Sample>(s, g1, s1, g2, s2));
        const int32_t diffSum = rng.uniform(-4 * m, 4 * m);
        ASSERT_EQ(clampTo(s + floorDiv(diffSum, 4), 0, m), rules::colourFromDiagonals<Sample>(s, diffSum));
        const rules::Yuv q = rules::toYuv(s, g1, g2);
        ASSERT_EQ(floorDiv(66 * s + 129 * g1 + 25 * g2 + 128, 256), q.y);
        ASSERT_EQ(floorDiv(-38 * s - 74 * g1 + 112 * g2 + 128, 256), q.u);
        ASSERT_EQ(floorDiv(112 * s - 94 * g1 - 18 * g2 + 128, 256), q.v);
        const rules::Yuv p = rules::toYuv(s1, s2, v[5]);
        ASSERT_EQ(chroma64(q, p), rules::chromaDistance(q, p));
        ASSERT_EQ(static_cast<uint32_t>(q.y > p.y ? q.y - p.y : p.y - q.y), rules::lumaDistance(q, p));
    }
}

TEST(DemosaicRules, ShiftsAreFloorsForBothSampleTypes) {
    Random rng(11);
    checkAgainstWrittenOutFloors<uint8_t>(rng);
    checkAgainstWrittenOutFloors<uint16_t>(rng);
}

// U and V are monotone in each channel, so their extremes lie at the corners
// of the colour cube; so does the largest chroma distance (a convex function
// of the two colours).
template <class Sample>
void cornerBounds(uint64_t* largest, int32_t* uSpan, int32_t* vSpan) {
    const int32_t m = rules::SampleTraits<Sample>::maxValue;
    rules::Yuv corner[8];
    for (int k = 0; k < 8; ++k) corner[k] = rules::toYuv(k & 1 ? m : 0, k & 2 ? m : 0, k & 4 ? m : 0);
    int32_t uLo = corner[0].u, uHi = uLo, vLo = corner[0].v, vHi = vLo;
    *largest = 0;
    for (int a = 0; a < 8; ++a) {
        uLo = std::min(uLo, corner[a].u);
        uHi = std::max(uHi, corner[a].u);
        vLo = std::min(vLo, corner[a].v);
        vHi = std::max(vHi, corner[a].v);
        for (int b = 0; b < 8; ++b) {
            const uint64_t want = chroma64(corner[a], corner[b]);
            EXPECT_EQ(want, rules::chromaDistance(corner[a], corner[b])) << "corners " << a << " and " << b;
            *largest = std::max(*largest, want);
        }
    }
    *uSpan = uHi - uLo;
    *vSpan = vHi - vLo;
}

TEST(DemosaicRules, ChromaDistanceIsExactAndUnsignedWhereItMatters) {
    uint64_t largest = 0;
    int32_t uSpan = 0, vSpan = 0;

    // 8-bit: even the box around all U and V values stays below 2^17, so
    // every 8-bit distance compares the same signed or unsigned, and fits
    // the 32-bit lanes of the vector homogeneity pass.
    cornerBounds<uint8_t>(&largest, &uSpan, &vSpan);
    EXPECT_EQ(57248u, largest);
    EXPECT_LT(int64_t(uSpan) * uSpan + int64_t(vSpan) * vSpan, int64_t(1) << 17);

    // 16-bit: the differences stay within 2^16, so their unsigned squares
    // are exact; the largest distance exceeds INT32_MAX and still fits.
    cornerBounds<uint16_t>(&largest, &uSpan, &vSpan);
    EXPECT_EQ(3751804928u, largest);
    EXPECT_GT(largest, uint64_t(INT32_MAX));
    EXPECT_LT(uSpan, 65536);
    EXPECT_LT(vSpan, 65536);
}

// ---- thresholds, decision, reflection, layout ---------------------------------------

TEST(DemosaicRules, HomogeneityCountsWithInclusiveUnsignedThresholds) {
    struct Case {
        const char* what;
        uint32_t lumaH[4], chromaH[4], lumaV[4], chromaV[4];
        int32_t want;
    };
    const Case cases[] = {
        {"all alike: every neighbour counts for both", {5, 5, 5, 5}, {5, 5, 5, 5}, {5, 5, 5, 5}, {5, 5, 5, 5}, 0},
        {"smooth along H", {1, 1, 1, 1}, {0, 0, 0, 0}, {9, 9, 9, 9}, {50, 50, 50, 50}, 4},
        {"smooth along V", {9, 9, 9, 9}, {50, 50, 50, 50}, {1, 1, 1, 1}, {0, 0, 0, 0}, -4},
        // Thresholds 3 and 4; H counts left and right (both on a threshold),
        // not up (luma 7) nor down (chroma 5); V counts all four.
        {"a distance equal to a threshold counts", {3, 2, 7, 3}, {4, 4, 4, 5}, {1, 1, 3, 2}, {0, 0, 4, 4}, 2 - 4},
        // Chroma threshold 3.5e9. Compared as signed values these would be
        // negative and the result 2.
        {"chroma distances above 2^31",
         {0, 0, 0, 0},
         {3000000000u, 3500000000u, 3751804928u, 100},
         {0, 0, 0, 0},
         {0, 0, 3600000000u, 3700000000u},
         3 - 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.want, rules::homogeneity(c.lumaH, c.chromaH, c.lumaV, c.chromaV));
    }
}

TEST(DemosaicRules, DecisionKeepsTheLastNonZeroSumFromAnHStart) {
    struct Case {
        std::vector<int32_t> sums;
        std::string want;
    };
    const Case cases[] = {
        {{0, 0, -3, 0, 0, 5, 0, -1, 1, 0}, "HHVVVHHVHH"},
        {{-2, 0, 0}, "VVV"},
        {{36, -36, 0}, "HVV"},
    };
    for (const Case& c : cases) {
        int32_t state = rules::tieStart;
        std::string got;
        for (int32_t s : c.sums) got += rules::chooseH(s, state) ? 'H' : 'V';
        EXPECT_EQ(c.want, got);
    }
}

TEST(DemosaicRules, ReflectionLandsInsideOnTheSameColour) {
    // A 5-pixel image needs two reflections for the 5-pixel reach.
    EXPECT_EQ(3, rules::mirrorIndex(-5, 4));
    EXPECT_EQ(1, rules::mirrorIndex(9, 4));
    EXPECT_EQ(1, rules::mirrorIndex(-1, 4));
    EXPECT_EQ(2, rules::mirrorIndex(6, 4));
    for (int32_t last : {4, 5, 6, 9, 100}) {
        for (int32_t t = -5; t <= last + 5; ++t) {
            SCOPED_TRACE("last " + std::to_string(last) + " t " + std::to_string(t));
            const int32_t m = rules::mirrorIndex(t, last);
            EXPECT_GE(m, 0);
            EXPECT_LE(m, last);
            EXPECT_EQ(0, (m - t) & 1);
            // One reflection suffices where the overhang is within the image.
            if (t >= -last && t <= 2 * last) {
                EXPECT_EQ(t < 0 ? -t : (t > last ? 2 * last - t : t), m);
            }
        }
    }
}

TEST(DemosaicRules, ReflectionAtTheEdgesOfTheLargestImages) {
    // Five pixels past the last column of an image 2^31 - 1 wide lie past
    // INT32_MAX; above 2^30, 2 * last no longer fits in 32 bits either.
    const int64_t kMax = INT32_MAX;
    struct Case {
        int64_t t;
        int32_t last;
        int32_t want;
    };
    const Case cases[] = {
        {kMax + 4, INT32_MAX - 1, INT32_MAX - 6}, {kMax, INT32_MAX - 1, INT32_MAX - 2},
        {kMax - 1, INT32_MAX - 1, INT32_MAX - 1}, {kMax + 1, INT32_MAX - 4, INT32_MAX - 9},
        {(1 << 30) + 5, (1 << 30) + 1, (1 << 30) - 3}, {-5, INT32_MAX - 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("last " + std::to_string(c.last) + " t " + std::to_string(c.t));
        EXPECT_EQ(c.want, rules::mirrorIndex(c.t, c.last));
    }
}

TEST(DemosaicRules, RowLayoutFollowsTheBayerCell) {
    // Phase -> the 2x2 cell seen from the row's left pixel; the work rows
    // keep that pixel at index 3.
    const char* const cells[4] = {"RGGB", "GBRG", "BGGR", "GRBG"};
    for (int32_t phase = 0; phase < 4; ++phase) {
        SCOPED_TRACE(cells[phase]);
        const std::string row(cells[phase], 2);
        EXPECT_EQ(row.find('R') != std::string::npos, rules::isRedRow(phase));
        const int32_t colourColumn = row[0] == 'G' ? 1 : 0;
        EXPECT_EQ((colourColumn + 3) & 1, rules::colourSiteParity(phase));
    }
}

// ---- the 8-bit vector homogeneity pass --------------------------------------------

// Fills the work rows from a palette (empty: any byte), runs the row pass for
// segment width w and compares every hom byte with the scalar rules.
void checkHomRow(Random& rng, const std::vector<uint8_t>& palette, int32_t w) {
    namespace a8 = qx::sse2::ahd8;
    const int32_t step = w + 16;
    std::vector<uint8_t> buffer(static_cast<size_t>(step) * 30);
    for (uint8_t& b : buffer)
        b = palette.empty() ? static_cast<uint8_t>(rng.next() >> 24) : palette[rng.next() % palette.size()];
    const a8::AhdWork work{buffer.data(), step};
    const int32_t rel = 1;
    int8_t* hom = work.hom(rel);
    const int32_t count = w + 2;
    memset(hom, 0x55, static_cast<size_t>(step));

    std::vector<int32_t> want(static_cast<size_t>(count));
    for (int32_t j = 0; j < count; ++j) {
        const int32_t i = j + 2;
        rules::Distance luma[2][4], chroma[2][4];
        for (int32_t d = 0; d < 2; ++d) {
            auto yuvAt = [&](int32_t row, int32_t k) {
                return rules::toYuv(work.colour(row, a8::colourRed, d)[k], work.green(row, d)[k],
                                    work.colour(row, a8::colourBlue, d)[k]);
            };
            const rules::Yuv c = yuvAt(rel, i);
            const rules::Yuv q[4] = {yuvAt(rel, i - 1), yuvAt(rel, i + 1), yuvAt(rel - 1, i), yuvAt(rel + 1, i)};
            for (int32_t k = 0; k < 4; ++k) {
                luma[d][k] = rules::lumaDistance(c, q[k]);
                chroma[d][k] = rules::chromaDistance(c, q[k]);
            }
        }
        want[j] = rules::homogeneity(luma[a8::dirH], chroma[a8::dirH], luma[a8::dirV], chroma[a8::dirV]);
    }

    a8::ahdHomRow(work, w, rel);
    for (int32_t j = 0; j < count; ++j) ASSERT_EQ(want[j], hom[j]) << "hom byte " << j;
    EXPECT_EQ(0x55, static_cast<uint8_t>(hom[count])) << "written past the row's hom bytes";
}

TEST(DemosaicRules, VectorHomogeneityPassMatchesTheScalarRules) {
    // Palettes: any byte; the extremes (largest luma and chroma distances);
    // few levels (many equal distances, so the inclusive thresholds decide).
    const std::vector<std::vector<uint8_t>> palettes = {{}, {0, 255}, {0, 128, 255}, {0, 1, 254, 255}, {7, 9}};
    Random rng(5);
    for (size_t p = 0; p < palettes.size(); ++p) {
        // Hom counts 3 (scalar only), 8 (vector only), 15 and 24 (both), 67.
        for (int32_t w : {1, 6, 13, 22, 65}) {
            SCOPED_TRACE("palette " + std::to_string(p) + " width " + std::to_string(w));
            for (int round = 0; round < 8; ++round) checkHomRow(rng, palettes[p], w);
        }
    }
}

}  // namespace
