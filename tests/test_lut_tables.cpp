// Lookup-table builders: hand-worked step, linear and cubic tables of both
// sample widths (clamping, one-entry intervals, levels out of order or
// beyond the table, the level-4 and grouped-form differences at half-way
// entries), the fallback of cubic plans to linear tables, neighbours more
// than 2^31 apart, and every level against level 0 on random level sets.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include <immintrin.h>

#include "test_lut_support.h"

namespace {

using luttest::Built;
using luttest::Channel;

constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
constexpr int ID = -1;  // "entry equals its index"

// A run of entries: from..to (inclusive) all equal value, or their index.
struct Span {
    int from, to, value;
};
// One entry; alt is its value at the levels in altLevels (bit per level).
struct Point {
    int x, value, alt = 0;
    unsigned altLevels = 0;
};

struct TableCase {
    const char* name;
    Channel ch;
    std::vector<Span> runs;
    std::vector<Point> points;
};

// The table of channel 0 of a C1 plan at one level, as ints.
std::vector<int> builtTable(bool wide, int32_t mode, const Channel& ch, int level) {
    Built b(wide, mode, layoutC1, {ch}, level);
    EXPECT_EQ(resultOk, b.result);
    EXPECT_TRUE(b.memory.guardsIntact());
    std::vector<int> t;
    if (wide) {
        const std::vector<uint16_t> t16 = b.table16(0);
        t.assign(t16.begin(), t16.end());
    } else {
        t.assign(b.table8(0), b.table8(0) + 256);
    }
    return t;
}

void expectTable(bool wide, int32_t mode, const TableCase& c) {
    SCOPED_TRACE(c.name);
    qxtest::forEachLevel([&](int level) {
        const std::vector<int> t = builtTable(wide, mode, c.ch, level);
        for (const Span& r : c.runs)
            for (int x = r.from; x <= r.to; ++x) {
                ASSERT_EQ(r.value == ID ? x : r.value, t[static_cast<size_t>(x)]) << "entry " << x;
            }
        for (const Point& p : c.points) {
            const bool alt = (p.altLevels >> level) & 1u;
            EXPECT_EQ(alt ? p.alt : p.value, t[static_cast<size_t>(p.x)]) << "entry " << p.x;
        }
    });
}

constexpr unsigned L4 = 1u << 4, L1L4 = (1u << 1) | (1u << 4), L2L3 = (1u << 2) | (1u << 3);

// ---- step tables ---------------------------------------------------------------------

TEST(LutStepTables, EightBit) {
    const TableCase cases[] = {
        {"two levels", {{10, 20}, {7, 99}}, {{0, 9, ID}, {10, 19, 7}, {20, 255, ID}}, {}},
        {"four levels", {{16, 64, 128, 200}, {10, 20, 30, 40}},
         {{0, 15, ID}, {16, 63, 10}, {64, 127, 20}, {128, 199, 30}, {200, 255, ID}}, {}},
        {"repeated level", {{10, 10, 20}, {1, 2, 3}}, {{0, 9, ID}, {10, 19, 2}, {20, 255, ID}}, {}},
        {"one-wide interval at the end", {{255, 256}, {77, 1}}, {{0, 254, ID}, {255, 255, 77}}, {}},
        {"suffix overrides", {{10, 200, 100}, {5, 6, 7}}, {{0, 9, ID}, {10, 99, 5}, {100, 255, ID}}, {}},
        {"descending pair skipped", {{100, 50, 150}, {1, 2, 3}}, {{0, 49, ID}, {50, 149, 2}, {150, 255, ID}}, {}},
        {"later interval overwrites", {{10, 50, 30, 60}, {1, 2, 3, 4}},
         {{0, 9, ID}, {10, 29, 1}, {30, 59, 3}, {60, 255, ID}}, {}},
        {"clamped value and levels", {{-5, 256}, {300, 1}}, {{0, 255, 255}}, {}},
        {"first level above the table", {{300, 50, 400}, {7, 9, 11}}, {{0, 49, ID}, {50, 255, 9}}, {}},
        {"negative last level", {{10, 200, -45}, {1, 2, 3}}, {{0, 255, ID}}, {}},
        {"negative values", {{0, 128}, {-7, 5}}, {{0, 127, 0}, {128, 255, ID}}, {}},
    };
    for (const TableCase& c : cases) expectTable(false, lutModeStep, c);
}

TEST(LutStepTables, SixteenBit) {
    const TableCase cases[] = {
        {"two levels", {{100, 200}, {7, 9}}, {{0, 99, ID}, {100, 199, 7}, {200, 65535, ID}}, {}},
        {"whole table, clamped value", {{0, 65536}, {70000, 0}}, {{0, 65535, 65535}}, {}},
        {"negative value", {{5, 10}, {-3, 0}}, {{0, 4, ID}, {5, 9, 0}, {10, 65535, ID}}, {}},
        {"levels above the table", {{70000, 80000}, {1, 2}}, {{0, 65535, ID}}, {}},
        {"negative last level", {{10, 20, -5}, {1, 2, 3}}, {{0, 65535, ID}}, {}},
        {"levels out of order", {{10, 5, 100}, {1, 2, 3}}, {{0, 4, ID}, {5, 99, 2}, {100, 65535, ID}}, {}},
        {"levels at and above 65535", {{65000, 65535, 70000}, {3, 4, 5}},
         {{0, 64999, ID}, {65000, 65534, 3}, {65535, 65535, 4}}, {}},
    };
    for (const TableCase& c : cases) expectTable(true, lutModeStep, c);
}

// ---- linear tables ------------------------------------------------------------------

TEST(LutLinearTables, EightBit) {
    std::vector<Span> ramp;
    for (int x = 0; x < 255; ++x) ramp.push_back({x, x, (200 * x + 255) / 510});  // x 100 / 255, halves up
    ramp.push_back({255, 255, 255});
    const TableCase cases[] = {
        {"rising to the last level", {{0, 255}, {0, 100}}, ramp, {{254, 100}}},
        {"falling over the whole table", {{0, 256}, {255, 0}}, {}, {{0, 255}, {254, 2}, {255, 1}}},
        {"inside the table", {{50, 100}, {0, 255}}, {{0, 49, ID}, {100, 255, ID}}, {{50, 0}, {99, 250}}},
        {"repeated level", {{0, 100, 100, 256}, {0, 50, 200, 255}}, {}, {{99, 50}, {100, 200}}},
        {"descending pair, later overwrite", {{0, 200, 100, 256}, {0, 200, 255, 0}}, {},
         {{99, 99}, {100, 255}, {255, 2}}},
        {"prefix overwritten", {{100, 50, 200}, {0, 255, 10}}, {}, {{49, 49}, {50, 255}, {199, 12}, {200, 200}}},
        {"one-entry interval takes the clamped value", {{10, 11, 20}, {300, 0, 50}}, {},
         {{10, 255}, {11, 0}, {12, 6}}},
        {"one-entry interval reached by clamping", {{-5, 1, 256}, {40, 80, 90}}, {}, {{0, 40}, {1, 80}}},
        {"interval above the table decides entry 255", {{0, 128, 300, 400}, {0, 100, 200, 250}}, {},
         {{254, 173}, {255, 200}}},
        {"only an interval above the table", {{300, 400}, {77, 5}}, {{0, 254, ID}, {255, 255, 77}}, {}},
        {"levels below the table", {{-10, -5}, {3, 4}}, {{0, 255, ID}}, {}},
        {"truncation before the clamp", {{0, 256}, {-100, 400}}, {}, {{0, 0}, {100, 95}, {255, 255}}},
        {"half-way entry, fused at level 4", {{0, 12}, {10, 0}}, {{12, 255, ID}},
         {{8, 3}, {9, 3, 2, L4}, {10, 2}, {11, 1}}},
        {"half-way entries rounded up at level 4", {{50, 100}, {0, 255}}, {},
         {{85, 178, 179, L4}, {95, 229, 230, L4}}},
    };
    for (const TableCase& c : cases) expectTable(false, lutModeLinear, c);
}

TEST(LutLinearTables, SixteenBit) {
    const TableCase cases[] = {
        {"rising", {{0, 4}, {0, 3}}, {{4, 65535, ID}}, {{0, 0}, {1, 1}, {2, 2}, {3, 2}}},
        {"falling", {{0, 10}, {10, 0}}, {{10, 65535, ID}},
         {{0, 10}, {1, 9}, {2, 8}, {3, 7}, {4, 6}, {5, 5}, {6, 4}, {7, 3}, {8, 2}, {9, 1}}},
        {"whole table, clamped both ends", {{0, 65536}, {-1000, 70000}}, {},
         {{0, 0}, {1, 0}, {930, 8}, {931, 9}, {65535, 65535}}},
        {"two-entry interval", {{5, 6}, {-3, 100}}, {{0, 4, ID}, {6, 65535, ID}}, {{5, 0}}},
        {"one-entry interval reached by clamping", {{-10, 1}, {50, 60}}, {{1, 65535, ID}}, {{0, 50}}},
        {"levels above 65535", {{0, 70000, 80000}, {0, 1000, 5000}}, {}, {{65534, 936}, {65535, 1000}}},
        {"levels out of order", {{100, 50, 200}, {1, 2, 3}}, {{0, 49, ID}, {200, 65535, ID}},
         {{50, 2}, {100, 2}, {199, 3}}},
        {"interval above the table writes its last entry", {{70000, 80000}, {1, 2}}, {{0, 65534, ID}},
         {{65535, 1}}},
        {"negative last level", {{10, 20, -5}, {1, 2, 3}}, {{0, 65535, ID}}, {}},
        {"half-way entry, fused at level 4", {{0, 12}, {10, 0}}, {{12, 65535, ID}},
         {{8, 3}, {9, 3, 2, L4}, {10, 2}, {11, 1}}},
    };
    for (const TableCase& c : cases) expectTable(true, lutModeLinear, c);
}

// ---- cubic tables -------------------------------------------------------------------

TEST(LutCubicTables, EightBit) {
    const TableCase cases[] = {
        {"one window", {{0, 64, 128, 192}, {0, 100, 150, 250}}, {{192, 255, ID}},
         {{0, 0}, {1, 2}, {32, 63}, {64, 100}, {128, 150}, {191, 248}, {160, 188, 187, L1L4}}},
        {"four levels inside", {{16, 64, 128, 200}, {10, 20, 30, 40}}, {{0, 15, ID}, {200, 255, ID}},
         {{16, 10}, {32, 14}, {64, 20}, {96, 25}, {128, 30}, {160, 34}, {199, 40}}},
        {"overshoot clamped", {{25, 47, 61, 95}, {207, 108, 177, 245}}, {},
         {{32, 134}, {80, 255}, {55, 141, 142, L1L4}}},
        {"both sides clamped", {{0, 10, 20, 30}, {0, 255, 0, 255}}, {{30, 255, ID}},
         {{8, 255}, {24, 0}, {15, 128, 127, L4}}},
        {"values beyond int32 in between", {{0, 10, 20, 30}, {0, kMax, kMax, 0}}, {{1, 29, 255}}, {{0, 0}}},
        {"repeated level: singular windows", {{0, 50, 50, 100, 150}, {10, 60, 70, 120, 140}},
         {{0, 149, 0}, {150, 255, ID}}, {}},
        {"one-entry interval reached by clamping", {{-5, 1, 50, 100}, {40, 80, 120, 160}}, {}, {{0, 40}, {1, 80}}},
        {"interval above the table", {{0, 100, 200, 300, 400}, {0, 50, 100, 150, 200}}, {},
         {{254, 127}, {255, 150}}},
        {"levels below the table", {{-40, -30, -20, -10}, {1, 2, 3, 4}}, {{0, 255, ID}}, {}},
    };
    for (const TableCase& c : cases) expectTable(false, lutModeCubic, c);
}

TEST(LutCubicTables, SixteenBit) {
    std::vector<Span> squares;
    for (int x = 0; x < 30; ++x) squares.push_back({x, x, x * x});
    squares.push_back({30, 65535, ID});
    const TableCase cases[] = {
        {"straight line", {{0, 100, 200, 300}, {0, 50, 100, 150}}, {{300, 65535, ID}},
         {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {99, 50}, {101, 51}, {150, 75}, {299, 150}}},
        {"parabola", {{0, 10, 20, 30}, {0, 100, 400, 900}}, squares, {}},
        {"parabola, five points", {{0, 10, 20, 30, 40}, {0, 100, 400, 900, 1600}}, {{41, 65535, ID}},
         {{30, 900}, {35, 1225}, {39, 1521}, {40, 40}}},
        {"dip and overshoot", {{0, 100, 101, 200}, {0, 0, 60000, 60000}},
         {{0, 99, 0}, {102, 199, 65535}, {200, 65535, ID}}, {{100, 0}, {101, 60000}}},
        {"valley", {{0, 100, 200, 300}, {1000, 0, 0, 1000}}, {{100, 200, 0}},
         {{0, 1000}, {50, 375}, {250, 375}, {299, 985}}},
        {"clamped first interval keeps its offsets", {{-10, 5, 20, 40}, {0, 100, 200, 300}}, {},
         {{0, 66}, {1, 73}, {2, 79}, {3, 86}, {4, 93}, {5, 100}, {19, 194}, {20, 200}, {39, 297}, {40, 40}}},
        {"one-entry interval reached by clamping", {{-10, 1, 100, 200}, {7, 8, 9, 10}}, {},
         {{0, 7}, {1, 8}, {50, 10}, {99, 9}, {100, 9}}},
        {"repeated level", {{0, 0, 100, 200, 300}, {0, 10, 20, 30, 40}}, {{0, 99, 0}, {300, 65535, ID}},
         {{150, 25}, {299, 40}}},
        {"last interval above the table", {{0, 65536, 70000, 80000}, {0, 100, 5000, 9000}}, {},
         {{65534, 97}, {65535, 5000}}},
        {"all levels above the table", {{70000, 80000, 90000, 100000}, {1, 2, 3, 4}}, {{0, 65534, ID}},
         {{65535, 3}}},
        {"negative last level", {{10, 20, 30, -5}, {9, 9, 9, 9}}, {{0, 65535, ID}}, {}},
        {"grouped form at levels 2 and 3", {{88, 106, 160, 178}, {5, 108, 3, 154}}, {}, {{121, 88, 87, L2L3}}},
        {"fused form at level 4", {{104, 184, 209, 274}, {133, 59, 140, 218}}, {}, {{124, 30, 29, L4}}},
    };
    for (const TableCase& c : cases) expectTable(true, lutModeCubic, c);
}

// Fewer than four levels in any channel: every channel linear, cubic tag.
TEST(LutCubicTables, FallBackToLinearForAllChannels) {
    const Channel four{{0, 64, 128, 192}, {0, 100, 150, 250}};
    const Channel three{{0, 100, 200}, {0, 50, 250}};
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16u" : "8u");
        qxtest::forEachLevel([&](int level) {
            Built fallback(wide, lutModeCubic, layoutC3, {four, four, three}, level);
            ASSERT_EQ(resultOk, fallback.result);
            EXPECT_EQ((wide ? 0x123458C : 0x1234588), fallback.plan()->tag);
            EXPECT_EQ(4, fallback.plan()->savedCounts[0]);
            EXPECT_EQ(4, fallback.plan()->savedCounts[1]);
            EXPECT_EQ(3, fallback.plan()->savedCounts[2]);
            Built linear(wide, lutModeLinear, layoutC3, {four, four, three}, level);
            Built cubic(wide, lutModeCubic, layoutC3, {four, four, four}, level);
            const size_t bytes = wide ? 3 * 131072 : 768;
            EXPECT_EQ(0, memcmp(fallback.plan()->tables, linear.plan()->tables, bytes));
            EXPECT_NE(0, memcmp(cubic.plan()->tables, linear.plan()->tables, wide ? 131072 : 256));
            if (!wide) {
                const uint8_t* t0 = fallback.table8(0);
                const uint8_t* t2 = fallback.table8(2);
                EXPECT_EQ(50, t0[32]);
                EXPECT_EQ(200, t0[160]);
                EXPECT_EQ(25, t2[50]);
                EXPECT_EQ(150, t2[150]);
                EXPECT_EQ(200, t2[200]);
            }
            // One channel with three levels: the linear table, the cubic tag, its count.
            Built one(wide, lutModeCubic, layoutC1, {three}, level);
            Built oneLinear(wide, lutModeLinear, layoutC1, {three}, level);
            EXPECT_EQ((wide ? 0x123458B : 0x1234587), one.plan()->tag);
            EXPECT_EQ(3, one.plan()->savedCounts[0]);
            EXPECT_EQ(0, memcmp(one.plan()->tables, oneLinear.plan()->tables, wide ? 131072 : 256));
        });
    }
}

// Intervals that meet the table in one entry only, in all three modes. An
// interval from below 0 to 1 takes V[k] at entry 0 in every mode (the line
// through (-10, 0) and (1, 200) would give 182 there). An interval from above
// the top entry writes the top entry with V[k] in the linear and cubic
// modes, whose start is clamped to the top entry; in step mode its start is
// clamped past the table and it writes nothing, so the top entry keeps the
// value of the interval below.
TEST(LutTables, IntervalsThatMeetTheTableInOneEntry) {
    struct Case {
        const char* name;
        bool wide;
        Channel ch;
        int x, step, linear, cubic;  // entry x in each mode
    };
    const Case cases[] = {
        {"from below 0 to 1", false, {{-10, 1, 100, 256}, {0, 200, 50, 256}}, 0, 0, 0, 0},
        {"from below 0 to 1, next entry", false, {{-10, 1, 100, 256}, {0, 200, 50, 256}}, 1, 200, 200, 200},
        {"from above the top entry", false, {{0, 100, 300, 400}, {0, 50, 77, 99}}, 255, 50, 77, 77},
        {"from below 0 to 1", true, {{-10, 1, 100, 65536}, {0, 200, 50, 256}}, 0, 0, 0, 0},
        {"from below 0 to 1, next entry", true, {{-10, 1, 100, 65536}, {0, 200, 50, 256}}, 1, 200, 200, 200},
        {"from above the top entry", true, {{0, 100, 65580, 65680}, {0, 50, 77, 99}}, 65535, 50, 77, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.wide ? "16u " : "8u ") << c.name);
        qxtest::forEachLevel([&](int level) {
            EXPECT_EQ(c.step, builtTable(c.wide, lutModeStep, c.ch, level)[static_cast<size_t>(c.x)]);
            EXPECT_EQ(c.linear, builtTable(c.wide, lutModeLinear, c.ch, level)[static_cast<size_t>(c.x)]);
            EXPECT_EQ(c.cubic, builtTable(c.wide, lutModeCubic, c.ch, level)[static_cast<size_t>(c.x)]);
        });
    }
}

TEST(LutTables, AllLayoutsHoldTheSameTablesAndTheirTags) {
    const Channel a{{10, 50, 90, 130}, {200, 20, 180, 40}}, b{{0, 30, 60, 256}, {5, 250, 5, 250}},
        c{{-3, 40, 41, 200}, {9, 99, 199, 7}}, d{{1, 2, 3, 4}, {4, 3, 2, 1}};
    for (bool wide : {false, true})
        for (int32_t mode : {1, 2, 6}) {
            SCOPED_TRACE(testing::Message() << (wide ? "16u " : "8u ") << mode);
            const int32_t base = (wide ? 0x123456B : 0x1234567) + 0x10 * (mode == 1 ? 0 : mode == 2 ? 1 : 2);
            Built c3(wide, mode, layoutC3, {a, b, c}, 0);
            Built ac4(wide, mode, layoutAC4, {a, b, c}, 0);
            Built c4(wide, mode, layoutC4, {a, b, c, d}, 0);
            Built c1(wide, mode, layoutC1, {d}, 0);
            EXPECT_EQ(base + 1, c3.plan()->tag);
            EXPECT_EQ(base + 3, ac4.plan()->tag);
            EXPECT_EQ(base + 2, c4.plan()->tag);
            const size_t table = wide ? 131072 : 256;
            EXPECT_EQ(0, memcmp(c3.plan()->tables, ac4.plan()->tables, 3 * table));
            EXPECT_EQ(0, memcmp(c3.plan()->tables, c4.plan()->tables, 3 * table));
            EXPECT_EQ(0, memcmp(c1.plan()->tables, c4.plan()->tables + 3 * table, table));
        }
}

// ---- neighbours more than 2^31 apart ------------------------------------------------------

TEST(LutExtremeValues, DifferencesAreFormedExactly) {
    // The line from INT_MIN to INT_MAX crosses zero half-way.
    expectTable(true, lutModeLinear,
                {"16u values INT_MIN..INT_MAX", {{0, 65536}, {kMin, kMax}}, {{0, 32768, 0}, {32769, 65535, 65535}}, {}});
    expectTable(false, lutModeLinear,
                {"8u values INT_MIN..INT_MAX", {{0, 256}, {kMin, kMax}}, {{0, 128, 0}, {129, 255, 255}}, {}});
    expectTable(true, lutModeLinear,
                {"16u values INT_MAX..INT_MIN", {{0, 65536}, {kMax, kMin}}, {{0, 32767, 65535}, {32768, 65535, 0}}, {}});
    // Levels INT_MIN..INT_MAX: the table is a tiny part of a line that
    // rises by 131070 over the whole int32 range, all at 65535.5 ... 65537.5.
    expectTable(true, lutModeLinear, {"16u levels INT_MIN..INT_MAX", {{kMin, kMax}, {0, 131070}}, {{0, 65535, 65535}}, {}});
    expectTable(false, lutModeLinear, {"8u levels INT_MIN..INT_MAX", {{kMin, kMax}, {0, 131070}}, {{0, 255, 255}}, {}});
    // The cubic through (0, INT_MIN), (10, INT_MAX), (20, INT_MAX), (30, INT_MIN)
    // is the parabola INT_MAX + 25 B - B (x - 15)^2 with B = (2^32 - 1) / 200:
    // negative for x <= 3 and x >= 27, far above the range in between.
    expectTable(true, lutModeCubic,
                {"16u cubic values", {{0, 10, 20, 30}, {kMin, kMax, kMax, kMin}},
                 {{0, 3, 0}, {4, 26, 65535}, {27, 29, 0}, {30, 65535, ID}}, {}});
    expectTable(false, lutModeCubic,
                {"8u cubic values", {{0, 10, 20, 30}, {kMin, kMax, kMax, kMin}},
                 {{0, 3, 0}, {4, 26, 255}, {27, 29, 0}, {30, 255, ID}}, {}});
}

// Levels far from the table: two levels near INT32_MIN and two in the
// table fit a cubic whose monomial coefficients about its origin (2^31
// away) cancel to nothing; the table keeps the exact cubic plus one half,
// truncated (worked out in exact rational arithmetic), the same at every
// level. The 16-bit curve is also mirrored to the top of the int32 range.
TEST(LutExtremeValues, LevelsFarFromTheTableKeepTheCubicsPrecision) {
    expectTable(true, lutModeCubic,
                {"16u levels INT_MIN, INT_MIN + 1, 0, 256", {{kMin, kMin + 1, 0, 256}, {kMax, kMin, 0, 255}},
                 {{256, 65535, ID}},
                 {{0, 0}, {1, 511}, {2, 1018}, {100, 31300}, {128, 32895}, {200, 22599}, {255, 764}}});
    expectTable(true, lutModeCubic,
                {"16u levels 0, 256, INT_MAX - 1, INT_MAX", {{0, 256, kMax - 1, kMax}, {0, 255, kMin, kMax}},
                 {},
                 {{0, 0}, {1, 511}, {2, 1018}, {100, 31300}, {128, 32896}, {200, 22599}, {255, 764}}});
    expectTable(true, lutModeCubic,
                {"16u levels -2^30, 0, 100, 2^30", {{-(1 << 30), 0, 100, 1 << 30}, {0, 0, 65535, 0}},
                 {{100, 65535, 65535}},
                 {{0, 0}, {1, 655}, {2, 1311}, {99, 64880}}});
    expectTable(false, lutModeCubic,
                {"8u levels INT_MIN, INT_MIN + 1, 0, 256", {{kMin, kMin + 1, 0, 256}, {2147483, -2147484, 0, 255}},
                 {},
                 {{0, 0}, {1, 2}, {50, 70}, {100, 131}, {128, 160}, {200, 222}, {255, 255}}});
}

// Random windows with levels beyond -(Max + 1) .. 2 (Max + 1), values up to
// the ends of the int32 range: every entry is the exact cubic plus one half
// (the Lagrange sum in 80-bit arithmetic), truncated and clamped, except
// where that sum lies within 2^-40 of its terms' size of an integer; every
// level gives level 0's table.
TEST(LutExtremeValues, FarWindowsFollowTheExactCubic) {
    qxtest::Random rng(4343);
    const int rounds = qxtest::emulated() ? 8 : 60;
    int checked = 0;
    for (int round = 0; round < rounds; ++round) {
        const bool wide = round % 2 == 1;
        const int32_t top = wide ? 65536 : 256;
        // Two levels in or near the table, two far away (below, above or one each side).
        std::vector<int32_t> L;
        const int32_t a = rng.uniform(-top / 8, top - top / 8), span = rng.uniform(2, top / 4);
        const int32_t far1 = round % 3 == 2 ? rng.uniform(3 * top, INT32_MAX - 1000) : rng.uniform(INT32_MIN, -2 * top);
        const int32_t far2 = round % 3 == 0 ? far1 + rng.uniform(1, 1000) : rng.uniform(3 * top, INT32_MAX);
        L = {far1, far2, a, a + span};
        std::sort(L.begin(), L.end());
        Channel c;
        c.levels = L;
        for (int i = 0; i < 4; ++i) {
            const int32_t x = L[static_cast<size_t>(i)];
            const bool near = x >= -top && x <= 2 * top;
            c.values.push_back(near ? rng.uniform(-top / 4, top + top / 4)
                                    : (round % 4 < 2 ? static_cast<int32_t>(rng.next()) : rng.uniform(-top, 2 * top)));
        }
        SCOPED_TRACE(testing::Message() << "round " << round << " levels " << L[0] << " " << L[1] << " " << L[2]
                                        << " " << L[3]);
        const std::vector<int> ref = builtTable(wide, lutModeCubic, c, 0);
        const int maxEntry = top - 1;
        for (int x = std::max(L[0], 0); x < std::min(L[3], top); ++x) {
            // One-entry intervals (a start clamped down to the top entry too) take their value.
            bool single = false;
            for (size_t k = 0; k < 3; ++k) {
                const int32_t lo = std::min(std::max(L[k], 0), maxEntry), hi = std::min(std::max(L[k + 1], 0), top);
                single = single || (L[k + 1] > L[k] && lo == x && hi - lo == 1);
            }
            if (single) continue;
            long double y = 0.5L, size = 0.5L;
            for (int i = 0; i < 4; ++i) {
                long double term = c.values[static_cast<size_t>(i)];
                for (int j = 0; j < 4; ++j)
                    if (j != i)
                        term = term * static_cast<long double>(int64_t(x) - L[static_cast<size_t>(j)]) /
                               static_cast<long double>(int64_t(L[static_cast<size_t>(i)]) - L[static_cast<size_t>(j)]);
                y += term;
                size += term < 0 ? -term : term;
            }
            const long double nearest = roundl(y);
            if ((y - nearest < 0 ? nearest - y : y - nearest) < size * 0x1p-40L) continue;
            const int want = y < 0 ? 0 : y > maxEntry ? maxEntry : static_cast<int>(y);
            ASSERT_EQ(want, ref[static_cast<size_t>(x)]) << "entry " << x;
            ++checked;
        }
        qxtest::forEachLevel([&](int level) { EXPECT_EQ(ref, builtTable(wide, lutModeCubic, c, level)); });
    }
    EXPECT_LT(rounds * 50, checked);
}

// ---- every level against level 0 ------------------------------------------------------------

Channel randomChannel(qxtest::Random& rng, bool wide, bool sorted) {
    const int n = rng.uniform(2, 9);
    const int top = wide ? 70000 : 300;
    Channel c;
    int level = rng.uniform(-top / 10, top / 4);
    for (int i = 0; i < n; ++i) {
        if (sorted) {
            level += rng.uniform(5, top / 3);
            c.levels.push_back(level);
        } else {
            c.levels.push_back(rng.uniform(-top / 10, top + top / 10));
        }
        c.values.push_back(rng.uniform(-top / 4, wide ? 70000 : 300));
    }
    return c;
}

TEST(LutTables, LevelsAgreeWithLevelZero) {
    qxtest::Random rng(2024);
    const int rounds = qxtest::emulated() ? 6 : 30;
    for (int round = 0; round < rounds; ++round) {
        const bool wide = round % 2 == 1;
        const bool sorted = round % 3 != 0;
        std::vector<Channel> chs;
        for (int j = 0; j < 3; ++j) chs.push_back(randomChannel(rng, wide, sorted));
        SCOPED_TRACE(testing::Message() << "round " << round);
        for (int32_t mode : {1, 2, 6}) {
            SCOPED_TRACE(mode);
            Built ref(wide, mode, layoutC3, chs, 0);
            ASSERT_EQ(resultOk, ref.result);
            const size_t entries = wide ? 3 * 65536 : 768;
            qxtest::forEachLevel([&](int level) {
                Built b(wide, mode, layoutC3, chs, level);
                ASSERT_EQ(resultOk, b.result);
                EXPECT_TRUE(b.memory.guardsIntact());
                // Step tables, linear tables below level 4 and the cubic
                // tables of level 0's form (16u level 1, 8u level 2) are
                // identical; with distinct ascending levels every other
                // table differs from level 0 only by one, at few entries.
                const bool exact = mode == 1 || (mode == 2 && level < 4) ||
                                   (mode == 6 && (level == 0 || (wide ? level == 1 : level == 2)));
                size_t differing = 0;
                for (size_t i = 0; i < entries; ++i) {
                    const int r = wide ? reinterpret_cast<const uint16_t*>(ref.plan()->tables)[i]
                                       : ref.plan()->tables[i];
                    const int v = wide ? reinterpret_cast<const uint16_t*>(b.plan()->tables)[i] : b.plan()->tables[i];
                    if (r == v) continue;
                    ++differing;
                    if (exact) {
                        ASSERT_EQ(r, v) << "entry " << i;
                    } else if (sorted) {
                        ASSERT_LE(abs(r - v), 1) << "entry " << i;
                    }
                }
                if (sorted) {
                    EXPECT_LE(differing, entries / 100);
                }
            });
        }
    }
}

// ---- each level's own arithmetic ----------------------------------------------------------

// A model of the cubic and linear tables written from their rules: the
// window, the coefficients by Cramer's rule (separately rounded, or fused at
// level 4), and per level which entries take the reference form
// (A3 z^2 + A1) z + (A2 z^2 + H), the grouped form
// ((H + A1 z) + (A3 z) z^2) + A2 z^2 or the fused form; a window with a
// level far outside the table takes the Lagrange form at every level.
__attribute__((target("fma"))) double fusedMulAdd(double a, double b, double c) {
    return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c)));
}

struct Model {
    int level;
    bool wide;
    int max() const { return wide ? 65535 : 255; }
    double f(double a, double b, double c) const { return fusedMulAdd(a, b, c); }

    // Entries of one channel, from the rules.
    std::vector<int> table(int32_t mode, const Channel& ch) const {
        const int n = static_cast<int>(ch.levels.size());
        const std::vector<int32_t>& L = ch.levels;
        const std::vector<int32_t>& V = ch.values;
        std::vector<int> t(static_cast<size_t>(max() + 1), -1);
        for (int x = 0; x < std::min<int64_t>(L[0], max() + 1); ++x) t[static_cast<size_t>(x)] = x;
        for (int k = 0; k + 1 < n; ++k) {
            if (L[k + 1] <= L[k]) continue;
            const int lo = static_cast<int>(std::min<int64_t>(std::max<int64_t>(L[k], 0), max()));
            const int hi = static_cast<int>(std::min<int64_t>(std::max<int64_t>(L[k + 1], 0), max() + 1));
            if (hi - lo == 1) {
                t[static_cast<size_t>(lo)] = static_cast<int>(std::min<int64_t>(std::max<int64_t>(V[k], 0), max()));
                continue;
            }
            if (lo >= hi) continue;
            if (mode == lutModeLinear)
                linear(L, V, k, lo, hi, t);
            else
                cubic(L, V, n, k, lo, hi, t);
        }
        if (L[n - 1] <= max())
            for (int x = static_cast<int>(std::max<int32_t>(L[n - 1], 0)); x <= max(); ++x) t[static_cast<size_t>(x)] = x;
        return t;
    }

    static double diff(int64_t a, int64_t b) { return static_cast<double>(a - b); }

    // Four distinct levels, one of them outside -(max + 1) .. 2 (max + 1).
    bool farWindow(const int32_t* W) const {
        bool far = false;
        for (int i = 0; i < 4; ++i) {
            far = far || W[i] < -(max() + 1) || W[i] > 2 * (max() + 1);
            for (int j = i + 1; j < 4; ++j)
                if (W[i] == W[j]) return false;
        }
        return far;
    }

    void linear(const std::vector<int32_t>& L, const std::vector<int32_t>& V, int k, int lo, int hi,
                std::vector<int>& t) const {
        const double u = diff(V[k + 1], V[k]) / diff(L[k + 1], L[k]);
        const double P = level == 4 ? f(-double(L[k]), u, double(V[k]) + 0.5) : (double(V[k]) + 0.5) - double(L[k]) * u;
        for (int x = lo; x < hi; ++x) {
            const double r = level == 4 ? f(double(x), u, P) : double(x) * u + P;
            const int i = _mm_cvttsd_si32(_mm_set_sd(r));
            t[static_cast<size_t>(x)] = std::min(std::max(i, 0), max());
        }
    }

    void cubic(const std::vector<int32_t>& L, const std::vector<int32_t>& V, int n, int k, int lo, int hi,
               std::vector<int>& t) const {
        const int b = std::min(std::max(k - 1, 0), n - 4);
        if (farWindow(&L[static_cast<size_t>(b)])) {
            // Lagrange form, plain double arithmetic at every level.
            double w[4];
            for (int i = 0; i < 4; ++i) {
                double den = 1.0;
                for (int j = 0; j < 4; ++j)
                    if (j != i) den = den * diff(L[b + i], L[b + j]);
                w[i] = double(V[b + i]) / den;
            }
            for (int x = lo; x < hi; ++x) {
                double p[4];
                for (int i = 0; i < 4; ++i) p[i] = diff(x, L[b + i]);
                const double y = ((w[0] * (p[1] * p[2] * p[3]) + w[1] * (p[0] * p[2] * p[3])) +
                                  (w[2] * (p[0] * p[1] * p[3]) + w[3] * (p[0] * p[1] * p[2]))) +
                                 0.5;
                t[static_cast<size_t>(x)] = !(y >= 0) ? 0 : y > max() ? max() : static_cast<int>(y);
            }
            return;
        }
        const int32_t P = L[b + 1], Q = V[b + 1];
        const double d0 = diff(L[b], P), d2 = diff(L[b + 2], P), d3 = diff(L[b + 3], P);
        const double e0 = diff(V[b], Q), e2 = diff(V[b + 2], Q), e3 = diff(V[b + 3], Q);
        const double s0 = d0 * d0, s2 = d2 * d2, s3 = d3 * d3;
        const double k0 = s0 * d0, k2 = s2 * d2, k3 = s3 * d3;
        double D, A1, A2, A3;
        if (level == 4) {
            const double M4 = -(f(d2, s0, -k0) * s2), U4 = -(f(d0, s3, -k3) * s0), W4 = f(d2, s3, -k3) * s2;
            D = f(M4, d3, f(d2, U4, d0 * W4));
            const double R4 = 1 / D;
            A1 = f(f(W4, e0, M4 * e3), R4, (e2 * R4) * U4);
            const double g1 = f(-k0, d2, d0 * k2), g2 = f(k0, d3, -(d0 * k3)), g3 = f(-k2, d3, d2 * k3);
            A2 = f(g2, e2, f(g1, e3, g3 * e0)) * R4;
            const double j1 = f(s0, d2, -(d0 * s2)), j2 = f(-s0, d3, d0 * s3), j3 = f(s2, d3, -(d2 * s3));
            A3 = f(j1, e3, f(j2, e2, j3 * e0)) * R4;
        } else {
            const double M = s2 * k0 - s0 * k2, U = s0 * k3 - s3 * k0, W = s3 * k2 - s2 * k3;
            D = M * d3 + (U * d2 + W * d0);
            const double R = 1 / D;
            A1 = (M * e3 + (U * e2 + W * e0)) * R;
            A2 = ((k0 * d3 - d0 * k3) * e2 + ((k2 * d0 - k0 * d2) * e3 + (d2 * k3 - d3 * k2) * e0)) * R;
            A3 = ((s0 * d2 - s2 * d0) * e3 + ((s3 * d0 - s0 * d3) * e2 + (s2 * d3 - s3 * d2) * e0)) * R;
        }
        const double H = double(Q) + 0.5;
        // Entries per vector group in the grouped form, counted from lo.
        const int group = wide ? (level == 2 ? 2 : level == 3 ? 4 : 1) : (level == 0 || level == 2 ? 2 : level == 3 ? 4 : 1);
        const int grouped = group == 1 ? 0 : (hi - lo) / group * group;
        for (int x = lo; x < hi; ++x) {
            const double z = diff(x, P), z2 = z * z;
            double y;
            if (level == 4)
                y = f(f(f(A3, z, A2), z, A1), z, H);
            else if (x - lo < grouped)
                y = ((H + A1 * z) + (A3 * z) * z2) + A2 * z2;
            else
                y = (A3 * z2 + A1) * z + (A2 * z2 + H);
            int e;
            if (!wide && D == 0)
                e = 0;
            else if (!(y >= 0))
                e = 0;
            else if (y > max())
                e = max();
            else
                e = static_cast<int>(y);
            t[static_cast<size_t>(x)] = e;
        }
    }
};

TEST(LutTables, EachLevelFollowsItsOwnArithmetic) {
    qxtest::Random rng(4242);
    const int rounds = qxtest::emulated() ? 4 : 16;
    // The first two rounds hold channels with entries where the levels' forms differ.
    const std::vector<Channel> cubicCases = {{{88, 106, 160, 178}, {5, 108, 3, 154}},
                                             {{104, 184, 209, 274}, {133, 59, 140, 218}},
                                             {{0, 64, 128, 192}, {0, 100, 150, 250}}};
    const std::vector<Channel> linearCases = {
        {{0, 12}, {10, 0}}, {{50, 100}, {0, 255}}, {{0, 255, 256, 900}, {0, 100, 7, 9}}};
    for (int round = 0; round < rounds + 2; ++round) {
        const bool wide = round % 2 == 1;
        std::vector<Channel> chs;
        for (int j = 0; j < 3; ++j) {
            Channel c = randomChannel(rng, wide, round % 4 < 2);
            while (c.levels.size() < 4) {
                c.levels.push_back(c.levels.back() + rng.uniform(1, 40));
                c.values.push_back(rng.uniform(-50, wide ? 70000 : 300));
            }
            chs.push_back(c);
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        for (int32_t mode : {lutModeLinear, lutModeCubic}) {
            SCOPED_TRACE(mode);
            if (round < 2) chs = mode == lutModeLinear ? linearCases : cubicCases;
            qxtest::forEachLevel([&](int level) {
                Built b(wide, mode, layoutC3, chs, level);
                ASSERT_EQ(resultOk, b.result);
                const Model model{level, wide};
                for (int j = 0; j < 3; ++j) {
                    const std::vector<int> expected = model.table(mode, chs[j]);
                    std::vector<int> got;
                    if (wide) {
                        const std::vector<uint16_t> t = b.table16(j);
                        got.assign(t.begin(), t.end());
                    } else {
                        got.assign(b.table8(j), b.table8(j) + 256);
                    }
                    for (size_t x = 0; x < expected.size(); ++x)
                        ASSERT_EQ(expected[x], got[x]) << "channel " << j << " entry " << x;
                }
            });
        }
    }
}

// Windows on both sides of the bound of the Lagrange form (a level at
// -(Max + 1) or 2 (Max + 1) keeps the monomial forms, one beyond takes the
// Lagrange form), and far ones, against the model at every level.
TEST(LutTables, FarWindowsTakeTheLagrangeFormAtEveryLevel) {
    for (const bool wide : {false, true}) {
        const int32_t t = wide ? 65536 : 256;
        const std::vector<Channel> cases = {
            {{-t, 1, 2, t - 3}, {t / 2, 3, t - 9, 7}},             {{-t - 1, 1, 2, t - 3}, {t / 2, 3, t - 9, 7}},
            {{0, 5, t - 3, 2 * t}, {0, t / 3, 9, t - 1}},          {{0, 5, t - 3, 2 * t + 1}, {0, t / 3, 9, t - 1}},
            {{kMin, kMin + 1, 0, t}, {kMax, kMin, 0, t - 1}},      {{kMin, 3, 40, 900, kMax}, {5, 9, 1, 70000, 8}},
            {{-5 * t, -4 * t, 7, 19, 3 * t}, {kMax, 0, t / 2, 3, kMin}},
        };
        for (const Channel& c : cases) {
            SCOPED_TRACE(testing::Message() << (wide ? "16u " : "8u ") << c.levels[0] << " " << c.levels[1] << " "
                                            << c.levels[2] << " " << c.levels[3]);
            qxtest::forEachLevel([&](int level) {
                const Model model{level, wide};
                const std::vector<int> expected = model.table(lutModeCubic, c), got = builtTable(wide, lutModeCubic, c, level);
                for (size_t x = 0; x < expected.size(); ++x) ASSERT_EQ(expected[x], got[x]) << "entry " << x;
            });
        }
    }
}

// ---- windows whose values lie far outside the sample range ------------------------------

// The bound on how far a monomial-form window's entries can lie apart
// between levels: 1 + 2^-45 (E + |Q| + Max + 1) W^6 / P, where Q is the
// origin's value, E the sum of |V_i - Q| over the window's three other
// values, W the window's span and P the product of the six distances
// between its four levels (the magnitude of the system's determinant).
// Each level's value lies within about 2^-53 (66 E + 37 (Max + 1 + |Q|))
// W^6 / P + 4 2^-53 |Q + 0.5| of the exact cubic plus one half: the
// cofactors of Cramer's rule, in either form, are within 6 2^-53 W^(6-k)
// of their exact values (k = 1, 2, 3 for A1, A2, A3), their sums with the
// value differences within 12 2^-53 W^(6-k) E, the determinant within
// 36 2^-53 W^6, whose relative error scales the whole cubic about Q, and
// each form of the evaluation within 4 2^-53 of the sum of the magnitudes of
// its terms, each at most 6 E W^6 / P plus |Q + 0.5|. Levels 1 to 3 use
// level 0's coefficients, so only the two evaluations differ:
// 1 + 2^-47 (E + |Q| + 1) W^6 / P.
struct WindowMeasure {
    long double e, q, ratio;  // E, Q and W^6 / P
};
WindowMeasure measure(const int32_t* L, const int32_t* V) {
    long double span = 0, product = 1, e = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            const long double d = fabsl(static_cast<long double>(L[i]) - L[j]);
            span = d > span ? d : span;
            product *= d;
        }
    const long double q = V[1];
    for (int i : {0, 2, 3}) e += fabsl(static_cast<long double>(V[i]) - q);
    const long double w3 = span * span * span;
    return {e, q, w3 * w3 / product};
}
long double farValueBound(const int32_t* L, const int32_t* V, int maxEntry, bool sameCoefficients = false) {
    const WindowMeasure m = measure(L, V);
    if (sameCoefficients) return 1 + 0x1p-47L * (m.e + fabsl(m.q) + 1) * m.ratio;
    return 1 + 0x1p-45L * (m.e + fabsl(m.q) + maxEntry + 1) * m.ratio;
}

// The sum of the magnitudes of the exact cubic's terms A1 z, A2 z^2, A3 z^3
// about the window's origin at offset z, from the Lagrange basis: each
// value difference e_i times z (z - t_j)(z - t_k) / (t_i (t_i - t_j)
// (t_i - t_k)), t the other levels' offsets from the origin.
long double exactTermSum(const int32_t* L, const int32_t* V, long double z) {
    const int others[3] = {0, 2, 3};
    long double a[4] = {0, 0, 0, 0};
    for (int n = 0; n < 3; ++n) {
        const int i = others[n], j = others[(n + 1) % 3], k = others[(n + 2) % 3];
        const long double ti = static_cast<long double>(L[i]) - L[1], tj = static_cast<long double>(L[j]) - L[1],
                          tk = static_cast<long double>(L[k]) - L[1];
        const long double w = (static_cast<long double>(V[i]) - V[1]) / (ti * (ti - tj) * (ti - tk));
        a[3] += w, a[2] -= w * (tj + tk), a[1] += w * tj * tk;
    }
    return fabsl(a[1] * z) + fabsl(a[2] * z * z) + fabsl(a[3] * z * z * z);
}

// A window with levels within the monomial range and values far outside
// the sample range: 16u, levels {-2670439, -11, -5, 22910, 22911, 65540,
// 697971}, values {48426, -744500773, 24713, 4221, 55922, 539, 17093}. The
// interval [-5, 22910) takes the window -11 .. 22911, whose cubic rises by
// 51701 between its last two levels and reaches -7.4e8 six below its
// origin: its terms about the origin add up in magnitude to 1.1e13 and
// cancel to about 1500, and entry 22901 is 26215 at levels 0 to 3 and
// 26212 at level 4 (the bound gives 1856).
TEST(LutCubicTables, FarValuesCanDifferByMoreThanOne) {
    const Channel c = {{-2670439, -11, -5, 22910, 22911, 65540, 697971},
                       {48426, -744500773, 24713, 4221, 55922, 539, 17093}};
    qxtest::forEachLevel([&](int level) {
        const std::vector<int> t = builtTable(true, lutModeCubic, c, level);
        EXPECT_EQ(level == 4 ? 26212 : 26215, t[22901]);
    });
    EXPECT_LT(farValueBound(&c.levels[1], &c.values[1], 65535), 1856);
    EXPECT_GT(farValueBound(&c.levels[1], &c.values[1], 65535), 1855);
    const long double terms = exactTermSum(&c.levels[1], &c.values[1], 22901 + 5);
    EXPECT_GT(terms, 1.1e13L);
    EXPECT_LT(terms, 1.2e13L);
}

// Random tables whose windows mix levels a few apart with values up to the
// ends of the int32 range: every entry of every level lies within the bound
// of its window of level 0's entry (levels 1 to 3 within their own bound).
// At level 4 some entries lie more than one apart (in 1000 rounds about 60,
// up to 81 apart, at most 0.6 % of the bound's excess over one).
TEST(LutCubicTables, FarValuesStayWithinTheBoundAtEveryLevel) {
    qxtest::Random rng(5151);
    const int rounds = qxtest::emulated() ? 300 : 1000;
    int beyondOne = 0;
    for (int round = 0; round < rounds; ++round) {
        const bool wide = round % 2 == 1;
        const int maxEntry = wide ? 65535 : 255, t = maxEntry + 1;
        Channel c;
        if (round % 4 >= 2) {
            // The shape of the example: a long interval between values in
            // the range, a neighbour a few levels away on each side, one or
            // both of them far outside the range.
            const int o = rng.uniform(-t / 2, t / 2), len = rng.uniform(2, t + t / 2);
            c.levels = {o - rng.uniform(1, 8), o, o + len, o + len + rng.uniform(1, 8)};
            auto far = [&] { return rng.next() % 2 ? static_cast<int32_t>(rng.next()) : rng.uniform(-(1 << 24), 1 << 24); };
            c.values = {far(), rng.uniform(0, maxEntry), rng.uniform(0, maxEntry),
                        rng.next() % 2 ? far() : rng.uniform(-t / 4, t + t / 4)};
            if (rng.next() % 2) std::swap(c.values[0], c.values[3]);
        }
        const int n = c.levels.empty() ? rng.uniform(4, 8) : 0;
        int level = rng.uniform(-t, t / 2);
        for (int i = 0; i < n; ++i) {
            c.levels.push_back(level);
            level += rng.next() % 2 ? rng.uniform(1, 3) : rng.uniform(4, t);
            if (level > 2 * t) level = 2 * t;
            const uint32_t kind = rng.next() % 4;
            c.values.push_back(kind == 0 ? static_cast<int32_t>(rng.next())
                               : kind == 1 ? rng.uniform(-(1 << 24), 1 << 24) : rng.uniform(-t / 4, t + t / 4));
        }
        // Levels equal at the top are dropped: the windows have distinct levels.
        for (int i = 1; i < static_cast<int>(c.levels.size()); ++i)
            if (c.levels[i] <= c.levels[i - 1]) {
                c.levels.resize(static_cast<size_t>(i));
                c.values.resize(static_cast<size_t>(i));
                break;
            }
        if (c.levels.size() < 4) continue;
        const int m = static_cast<int>(c.levels.size());
        SCOPED_TRACE(testing::Message() << "round " << round);
        const std::vector<int> ref = builtTable(wide, lutModeCubic, c, 0);
        qxtest::forEachLevel([&](int lv) {
            const std::vector<int> got = builtTable(wide, lutModeCubic, c, lv);
            for (int k = 0; k + 1 < m; ++k) {
                const int lo = std::min(std::max(c.levels[k], 0), maxEntry);
                const int hi = std::min(std::max(c.levels[k + 1], 0), maxEntry + 1);
                if (hi - lo < 2) continue;
                const int b = std::min(std::max(k - 1, 0), m - 4);
                const long double bound = farValueBound(&c.levels[b], &c.values[b], maxEntry, lv < 4);
                // The terms' sum grows with |z|: at the interval's ends it is
                // at most 6 E W^6 / P.
                const WindowMeasure wm = measure(&c.levels[b], &c.values[b]);
                for (int x : {lo, hi - 1}) {
                    const long double z = static_cast<long double>(x) - c.levels[b + 1];
                    ASSERT_LE(exactTermSum(&c.levels[b], &c.values[b], z), 6 * wm.e * wm.ratio * (1 + 1e-15L))
                        << "window " << b;
                }
                for (int x = lo; x < hi; ++x) {
                    const int d = abs(got[static_cast<size_t>(x)] - ref[static_cast<size_t>(x)]);
                    beyondOne += d > 1;
                    ASSERT_LE(d, bound) << "level " << lv << " entry " << x << " window " << b;
                }
            }
        });
    }
    if (qxtest::machineLevel() == 4) {
        EXPECT_GT(beyondOne, 0);
    }
}

}  // namespace
