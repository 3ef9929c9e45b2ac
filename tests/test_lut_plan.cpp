// Lookup-table plans: the size function for a table of modes, sample types,
// layouts and counts; where the builders put the tables and the saved
// copies, and exactly which bytes a build writes; the check order of the
// size function and of every builder, with what a failing build has already
// written; and the rule that a build failing after its first write leaves a
// plan every lookup refuses, while one refused by its first checks leaves a
// working plan untouched.
#include <stdint.h>
#include <string.h>

#include <set>
#include <vector>

#include "test_lut_support.h"

namespace {

using luttest::Built;
using luttest::BuildArgs;
using luttest::Channel;
using luttest::PlanMemory;
namespace tables = qx::tables;

// ---- sizes ------------------------------------------------------------------------

TEST(LutGetSize, SizesForModesSampleTypesLayoutsAndCounts) {
    struct Case {
        int32_t mode, type, layout;
        std::vector<int32_t> counts;
        int32_t expected;
    };
    const Case cases[] = {
        // 8-bit: 256 bytes per table in every mode, whatever the counts.
        {1, 1, 1, {2}, 440}, {2, 1, 1, {9}, 440}, {6, 1, 1, {3}, 440},
        {1, 1, 3, {2, 5, 7}, 952}, {6, 1, 9, {4, 4, 4}, 952}, {2, 1, 4, {2, 2, 2, 2}, 1208},
        // 16-bit step plans keep 8 bytes per level beside the C1 and C3 tables.
        {1, 5, 1, {2}, 131072 + 16 + 184}, {1, 5, 1, {7}, 131072 + 56 + 184},
        {1, 5, 3, {2, 2, 2}, 393216 + 64 + 184}, {1, 5, 3, {3, 4, 5}, 393216 + 128 + 184},
        {1, 5, 3, {2, 2, 4}, 393216 + 64 + 184},
        {1, 5, 9, {5, 6, 7}, 393216 + 184}, {1, 5, 4, {2, 3, 4, 5}, 524288 + 184},
        {2, 5, 1, {50}, 131072 + 184}, {6, 5, 3, {4, 4, 4}, 393216 + 184}, {6, 5, 4, {4, 4, 4, 4}, 524288 + 184},
        // Signed 16-bit plans are sized as unsigned ones.
        {1, 7, 1, {2}, 131072 + 16 + 184}, {1, 7, 3, {2, 2, 2}, 393216 + 64 + 184}, {2, 7, 4, {2, 2, 2, 2}, 524472},
        // 32-bit float: 8 bytes per level, 8 or 24 per interval.
        {1, 13, 1, {5}, 224}, {1, 13, 4, {2, 2, 2, 2}, 64 + 184}, {2, 13, 1, {3}, 264},
        {6, 13, 3, {4, 4, 3}, 376}, {6, 13, 3, {4, 4, 4}, 528}, {6, 13, 9, {4, 4, 4}, 528},
        {6, 13, 1, {4}, 64 + 72 + 184}, {6, 13, 1, {3}, 64 + 16 + 184}, {2, 13, 4, {2, 2, 2, 2}, 64 + 32 + 184},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " type " << c.type << " layout " << c.layout);
        qxtest::forEachLevel([&](int level) {
            std::vector<int32_t> counts = c.counts;
            int32_t size = -1;
            EXPECT_EQ(resultOk, qxtest::impl(tables::zebiLUT_GetSize, level)(c.mode, c.type, c.layout,
                                                                                RegionSize{3, 2}, counts.data(),
                                                                                &size));
            EXPECT_EQ(c.expected, size);
        });
    }
}

TEST(LutGetSize, RegionSizeDoesNotEnterTheSize) {
    int32_t counts[4] = {3, 4, 5, 6};
    int32_t a = 0, b = 0;
    EXPECT_EQ(resultOk, zebiLUT_GetSize(1, 5, 3, RegionSize{1, 1}, counts, &a));
    EXPECT_EQ(resultOk, zebiLUT_GetSize(1, 5, 3, RegionSize{40000, 30000}, counts, &b));
    EXPECT_EQ(a, b);
}

TEST(LutGetSize, ChecksInOrderAndStoresNothingOnFailure) {
    int32_t counts[4] = {2, 2, 2, 2};
    int32_t low[4] = {2, 2, 2, 1};
    int32_t one[4] = {1, 2, 2, 2};
    struct Case {
        int32_t mode, type, layout;
        RegionSize size;
        const int32_t* counts;
        bool nullOut;
        ResultCode expected;
    };
    const Case cases[] = {
        {0, 1, 1, {1, 1}, nullptr, true, resultBadInterpolation},   // mode before pointers
        {3, 1, 1, {0, 0}, counts, false, resultBadInterpolation},
        {1, 1, 2, {1, 1}, nullptr, false, resultNullPointer},        // pointers before the layout
        {1, 1, 1, {1, 1}, counts, true, resultNullPointer},
        {1, 1, 2, {0, 1}, counts, false, resultBadSize},             // size before the layout
        {1, 1, 1, {1, -1}, counts, false, resultBadSize},
        {1, 1, 2, {1, 1}, counts, false, resultBadLayout},
        {1, 99, 2, {1, 1}, counts, false, resultBadLayout},          // layout before the sample type
        {1, 99, 1, {1, 1}, one, false, resultTooFewLevels},           // counts before the sample type
        {2, 5, 4, {1, 1}, low, false, resultTooFewLevels},            // C4 reads the fourth count
        {2, 5, 3, {1, 1}, low, false, resultOk},              // C3 does not
        {1, 99, 1, {1, 1}, counts, false, resultBadSampleType},
        {1, 19, 1, {1, 1}, counts, false, resultBadSampleType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " type " << c.type << " layout " << c.layout);
        qxtest::forEachLevel([&](int level) {
            int32_t out = 12345;
            const ResultCode r = qxtest::impl(tables::zebiLUT_GetSize, level)(c.mode, c.type, c.layout, c.size,
                                                                                c.counts, c.nullOut ? nullptr : &out);
            EXPECT_EQ(c.expected, r);
            if (r != resultOk) {
                EXPECT_EQ(12345, out);
            }
        });
    }
}

TEST(LutGetSize, OneChannelReadsOnlyItsOwnCount) {
    // A single int on the heap: reading a second count would leave the block.
    std::vector<int32_t> counts(1, 3);
    int32_t size = 0;
    EXPECT_EQ(resultOk, zebiLUT_GetSize(1, 5, 1, RegionSize{1, 1}, counts.data(), &size));
    EXPECT_EQ(131072 + 24 + 184, size);
}

// ---- plan layout -------------------------------------------------------------------

// The offsets of the plan bytes a successful build writes: it builds once
// into memory of 0x00 bytes and once into memory of 0xFF bytes; a written
// byte differs from at least one of the two.
struct WriteSet {
    std::set<size_t> offsets;
    uintptr_t tables;
};
WriteSet writtenBy(bool wide, int32_t mode, int32_t layout, const std::vector<Channel>& chs, int misalign) {
    const BuildArgs a(chs);
    const int32_t size = luttest::planSize(mode, wide ? sampleU16 : sampleU8, layout, a.counts);
    std::set<size_t> written;
    uintptr_t tablesOffset = 0;
    for (int pattern = 0; pattern < 2; ++pattern) {
        PlanMemory m(static_cast<size_t>(size), misalign);
        memset(m.bytes(), pattern ? 0xFF : 0x00, m.size());
        std::vector<uint8_t> before(m.bytes(), m.bytes() + m.size());
        auto init = wide ? zebiLUT_Init_16u : zebiLUT_Init_8u;
        EXPECT_EQ(resultOk, init(mode, layout, RegionSize{1, 1}, a.values.data(), a.levels.data(), a.counts.data(),
                                 m.plan()));
        EXPECT_TRUE(m.guardsIntact());
        uint8_t* tablesPointer;  // the plan may sit at an odd address
        memcpy(&tablesPointer, m.bytes() + 4, sizeof tablesPointer);
        tablesOffset = reinterpret_cast<uintptr_t>(tablesPointer) - reinterpret_cast<uintptr_t>(m.bytes());
        for (size_t i = 0; i < m.size(); ++i)
            if (m.bytes()[i] != before[i]) written.insert(i);
    }
    return {written, tablesOffset};
}

std::set<size_t> range(size_t from, size_t to) {
    std::set<size_t> s;
    for (size_t i = from; i < to; ++i) s.insert(i);
    return s;
}
std::set<size_t> join(std::initializer_list<std::set<size_t>> parts) {
    std::set<size_t> s;
    for (const auto& p : parts) s.insert(p.begin(), p.end());
    return s;
}

TEST(LutPlanLayout, TablesStartAtTheFirst64ByteAddressAfterTheHeader) {
    const std::vector<Channel> one = {{{10, 20}, {7, 99}}};
    const struct {
        int misalign;
        size_t offset;
    } cases[] = {{0, 128}, {8, 120}, {9, 183}, {63, 129}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.misalign);
        EXPECT_EQ(c.offset, writtenBy(false, 1, layoutC1, one, c.misalign).tables);
        EXPECT_EQ(c.offset, writtenBy(true, 2, layoutC1, one, c.misalign).tables);
    }
}

TEST(LutPlanLayout, EightBitBuildsWriteTagTablesAndCubicCountsOnly) {
    const std::vector<Channel> four = {{{0, 64, 128, 192}, {0, 100, 150, 250}}};
    const std::vector<Channel> c4 = {four[0], four[0], four[0], four[0]};
    const std::set<size_t> header = join({range(0, 8)});
    for (int32_t mode : {1, 2, 6}) {
        SCOPED_TRACE(mode);
        const std::set<size_t> counts1 = mode == 6 ? range(40, 44) : std::set<size_t>();
        EXPECT_EQ(join({header, counts1, range(128, 128 + 256)}), writtenBy(false, mode, layoutC1, four, 0).offsets);
        const std::set<size_t> counts = mode == 6 ? range(40, 56) : std::set<size_t>();
        EXPECT_EQ(join({header, counts, range(128, 128 + 1024)}), writtenBy(false, mode, layoutC4, c4, 0).offsets);
        const std::vector<Channel> three(c4.begin(), c4.begin() + 3);
        const std::set<size_t> counts3 = mode == 6 ? range(40, 52) : std::set<size_t>();
        EXPECT_EQ(join({header, counts3, range(128, 128 + 768)}), writtenBy(false, mode, layoutAC4, three, 0).offsets);
    }
}

TEST(LutPlanLayout, SixteenBitStepPlansKeepCopiesOfValuesAndLevels) {
    // C1: the table, then the values and the levels right after it.
    {
        const std::vector<Channel> ch = {{{100, 200, 300}, {7, 9, 11}}};
        const BuildArgs a(ch);
        PlanMemory m(static_cast<size_t>(luttest::planSize(1, sampleU16, layoutC1, a.counts)));
        ASSERT_EQ(resultOk, zebiLUT_Init_16u(1, layoutC1, RegionSize{1, 1}, a.values.data(), a.levels.data(),
                                             a.counts.data(), m.plan()));
        LutPlan* p = m.plan();
        EXPECT_EQ(0x123456B, p->tag);
        EXPECT_EQ(m.bytes() + 128, p->tables);
        EXPECT_EQ(reinterpret_cast<int32_t*>(p->tables + 131072), p->savedValues[0]);
        EXPECT_EQ(p->savedValues[0] + 3, p->savedLevels[0]);
        EXPECT_EQ(3, p->savedCounts[0]);
        EXPECT_EQ(ch[0].values, std::vector<int32_t>(p->savedValues[0], p->savedValues[0] + 3));
        EXPECT_EQ(ch[0].levels, std::vector<int32_t>(p->savedLevels[0], p->savedLevels[0] + 3));
        EXPECT_TRUE(m.guardsIntact());
    }
    // C3: the copies first, unsorted and unclamped as given, the tables from the next multiple of 64.
    {
        const std::vector<Channel> ch = {{{5, -3}, {70000, 1}}, {{9, 8}, {2, -4}}, {{1, 2}, {3, 4}}};
        const BuildArgs a(ch);
        PlanMemory m(static_cast<size_t>(luttest::planSize(1, sampleU16, layoutC3, a.counts)), 8);
        ASSERT_EQ(resultOk, zebiLUT_Init_16u(1, layoutC3, RegionSize{1, 1}, a.values.data(), a.levels.data(),
                                             a.counts.data(), m.plan()));
        LutPlan* p = m.plan();
        uint8_t* start = m.bytes() + 120;
        EXPECT_EQ(0x123456C, p->tag);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(reinterpret_cast<int32_t*>(start + 16 * j), p->savedValues[j]);
            EXPECT_EQ(reinterpret_cast<int32_t*>(start + 16 * j + 8), p->savedLevels[j]);
            EXPECT_EQ(2, p->savedCounts[j]);
            EXPECT_EQ(ch[j].values, std::vector<int32_t>(p->savedValues[j], p->savedValues[j] + 2));
            EXPECT_EQ(ch[j].levels, std::vector<int32_t>(p->savedLevels[j], p->savedLevels[j] + 2));
        }
        EXPECT_EQ(start + 64, p->tables);
        EXPECT_TRUE(m.guardsIntact());
    }
    // AC4 and C4: no copies, tables at the region start.
    for (int32_t layout : {layoutAC4, layoutC4}) {
        const std::vector<Channel> ch(4, Channel{{1, 2}, {3, 4}});
        const BuildArgs a(ch);
        PlanMemory m(static_cast<size_t>(luttest::planSize(1, sampleU16, layout, a.counts)));
        memset(m.bytes(), 0xEE, 128);
        ASSERT_EQ(resultOk, zebiLUT_Init_16u(1, layout, RegionSize{1, 1}, a.values.data(), a.levels.data(),
                                             a.counts.data(), m.plan()));
        EXPECT_EQ(layout == layoutAC4 ? 0x123456E : 0x123456D, m.plan()->tag);
        EXPECT_EQ(m.bytes() + 128, m.plan()->tables);
        for (int i = 8; i < 120; ++i) EXPECT_EQ(0xEE, m.bytes()[i]) << i;
        EXPECT_TRUE(m.guardsIntact());
    }
}

TEST(LutPlanLayout, SixteenBitLinearAndCubicWriteNoCopies) {
    const std::vector<Channel> ch(3, Channel{{0, 100, 200, 300}, {0, 50, 100, 150}});
    for (int32_t mode : {2, 6}) {
        const WriteSet w = writtenBy(true, mode, layoutC3, ch, 0);
        const std::set<size_t> counts = mode == 6 ? range(40, 52) : std::set<size_t>();
        EXPECT_EQ(join({range(0, 8), counts, range(128, 128 + 393216)}), w.offsets) << mode;
    }
}

// ---- check order of the builders -------------------------------------------------------

using InitFn = ResultCode(QXIP_CALL*)(LutMode, ChannelLayout, RegionSize, const int32_t* const*,
                                      const int32_t* const*, const int32_t*, LutPlan*);

struct Builder {
    const char* name;
    bool wide;
    int32_t mode;
};
const Builder builders[] = {{"8u step", false, 1}, {"8u linear", false, 2}, {"8u cubic", false, 6},
                            {"16u step", true, 1}, {"16u linear", true, 2}, {"16u cubic", true, 6}};

InitFn initAt(bool wide, int level) {
    return wide ? qxtest::impl(tables::zebiLUT_Init_16u, level) : qxtest::impl(tables::zebiLUT_Init_8u, level);
}

// Enough plan memory for any build of the tests below.
constexpr size_t bigPlan = 524288 + 4096;

TEST(LutBuildChecks, EarlyRefusalsWriteNothing) {
    const Channel c{{0, 10, 20, 30}, {1, 2, 3, 4}};
    const BuildArgs a({c, c, c, c});
    for (const Builder& b : builders) {
        SCOPED_TRACE(b.name);
        qxtest::forEachLevel([&](int level) {
            const InitFn init = initAt(b.wide, level);
            PlanMemory m(bigPlan);
            const std::vector<uint8_t> before = m.snapshot();
            // The mode is tested before everything, pointers included.
            for (int32_t mode : {0, 3, -1, 7})
                EXPECT_EQ(resultBadInterpolation, init(mode, 2, RegionSize{0, 0}, nullptr, nullptr, nullptr, nullptr));
            EXPECT_EQ(resultBadSize, init(b.mode, layoutC1, RegionSize{0, 1}, nullptr, nullptr, nullptr, nullptr));
            EXPECT_EQ(resultBadSize, init(b.mode, 2, RegionSize{1, 0}, a.values.data(), a.levels.data(),
                                          a.counts.data(), m.plan()));
            EXPECT_EQ(resultBadSize, init(b.mode, layoutC1, RegionSize{-1, 5}, a.values.data(), a.levels.data(),
                                          a.counts.data(), m.plan()));
            EXPECT_EQ(resultNullPointer, init(b.mode, 2, RegionSize{1, 1}, nullptr, a.levels.data(),
                                              a.counts.data(), m.plan()));
            EXPECT_EQ(resultNullPointer, init(b.mode, 2, RegionSize{1, 1}, a.values.data(), nullptr,
                                              a.counts.data(), m.plan()));
            EXPECT_EQ(resultNullPointer, init(b.mode, 2, RegionSize{1, 1}, a.values.data(), a.levels.data(),
                                              nullptr, m.plan()));
            EXPECT_EQ(resultNullPointer, init(b.mode, 2, RegionSize{1, 1}, a.values.data(), a.levels.data(),
                                              a.counts.data(), nullptr));
            EXPECT_EQ(before, m.snapshot());
        });
    }
}

// A late refusal has stored the tables pointer (and, for 16-bit step
// plans, what the earlier channels left); it leaves the tag invalid.
TEST(LutBuildChecks, LateRefusalsInOrder) {
    const std::vector<int32_t> lv = {0, 10, 20, 30}, vv = {1, 2, 3, 4};
    struct Case {
        const char* what;
        int32_t layout;
        int nullValues, nullLevels;  // channel index or -1
        std::vector<int32_t> counts;
        ResultCode interpolated, step16;  // linear, cubic and 8-bit step; 16-bit step
    };
    const Case cases[] = {
        {"bad layout", 2, -1, -1, {4, 4, 4, 4}, resultBadLayout, resultBadLayout},
        {"bad layout before channel pointers", 0, 0, 0, {1, 1, 1, 1}, resultBadLayout, resultBadLayout},
        {"C3 null levels 2, count 0 is 1", layoutC3, -1, 2, {1, 4, 4, 4}, resultNullPointer, resultTooFewLevels},
        {"C1 null values 0", layoutC1, 0, -1, {4, 4, 4, 4}, resultNullPointer, resultNullPointer},
        {"C1 count 1", layoutC1, -1, -1, {1, 4, 4, 4}, resultTooFewLevels, resultTooFewLevels},
        {"C1 count 0", layoutC1, -1, -1, {0, 4, 4, 4}, resultTooFewLevels, resultTooFewLevels},
        {"C1 count -5", layoutC1, -1, -1, {-5, 4, 4, 4}, resultTooFewLevels, resultTooFewLevels},
        {"C4 fourth count 1", layoutC4, -1, -1, {4, 4, 4, 1}, resultTooFewLevels, resultTooFewLevels},
        {"AC4 third values null, second count 1", layoutAC4, 2, -1, {4, 1, 4, 4}, resultNullPointer,
         resultTooFewLevels},
        {"C3 second count 1", layoutC3, -1, -1, {4, 1, 4, 4}, resultTooFewLevels, resultTooFewLevels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Builder& b : builders) {
            SCOPED_TRACE(b.name);
            qxtest::forEachLevel([&](int level) {
                const int32_t* values[4] = {vv.data(), vv.data(), vv.data(), vv.data()};
                const int32_t* levels[4] = {lv.data(), lv.data(), lv.data(), lv.data()};
                if (c.nullValues >= 0) values[c.nullValues] = nullptr;
                if (c.nullLevels >= 0) levels[c.nullLevels] = nullptr;
                PlanMemory m(bigPlan, 8);
                m.plan()->tag = 0x1234568;
                const std::vector<uint8_t> before(m.bytes() + 8, m.bytes() + 120 + 256);
                const ResultCode expected = b.wide && b.mode == 1 ? c.step16 : c.interpolated;
                EXPECT_EQ(expected, initAt(b.wide, level)(b.mode, c.layout, RegionSize{1, 1}, values, levels,
                                                          c.counts.data(), m.plan()));
                EXPECT_NE(0x1234568, m.plan()->tag);
                EXPECT_EQ(m.bytes() + 120, m.plan()->tables);
                // Nothing else of the header and nothing at the start of the
                // tables region, except what a 16-bit step build's earlier
                // channels wrote.
                if (!(b.wide && b.mode == 1)) {
                    EXPECT_EQ(before, std::vector<uint8_t>(m.bytes() + 8, m.bytes() + 120 + 256));
                }
                EXPECT_TRUE(m.guardsIntact());
            });
        }
    }
}

TEST(LutBuildChecks, SixteenBitStepKeepsWhatEarlierChannelsWrote) {
    // C3 counts {2, 3, 1}: the copies of channels 0 and 1 are in the plan.
    {
        const std::vector<Channel> ch = {{{1, 2}, {10, 20}}, {{3, 4, 5}, {30, 40, 50}}, {{6}, {60}}};
        BuildArgs a(ch);
        PlanMemory m(bigPlan);
        m.plan()->savedCounts[2] = 77;
        EXPECT_EQ(resultTooFewLevels, zebiLUT_Init_16u(1, layoutC3, RegionSize{1, 1}, a.values.data(),
                                                       a.levels.data(), a.counts.data(), m.plan()));
        LutPlan* p = m.plan();
        uint8_t* start = m.bytes() + 128;
        EXPECT_EQ(start, p->tables);
        EXPECT_EQ(reinterpret_cast<int32_t*>(start), p->savedValues[0]);
        EXPECT_EQ(reinterpret_cast<int32_t*>(start + 16), p->savedValues[1]);
        EXPECT_EQ(reinterpret_cast<int32_t*>(start + 28), p->savedLevels[1]);
        EXPECT_EQ(2, p->savedCounts[0]);
        EXPECT_EQ(3, p->savedCounts[1]);
        EXPECT_EQ(77, p->savedCounts[2]);
        EXPECT_EQ(ch[1].levels, std::vector<int32_t>(p->savedLevels[1], p->savedLevels[1] + 3));
        EXPECT_EQ(ch[0].values, std::vector<int32_t>(p->savedValues[0], p->savedValues[0] + 2));
    }
    // C4 whose third channel has no levels: the tables of channels 0 and 1 are complete.
    {
        const std::vector<Channel> ch(4, Channel{{100, 200}, {7, 9}});
        BuildArgs a(ch);
        a.levels[2] = nullptr;
        PlanMemory m(bigPlan);
        memset(m.bytes(), 0xCD, m.size());
        EXPECT_EQ(resultNullPointer, zebiLUT_Init_16u(1, layoutC4, RegionSize{1, 1}, a.values.data(),
                                                      a.levels.data(), a.counts.data(), m.plan()));
        const uint16_t* t = reinterpret_cast<const uint16_t*>(m.plan()->tables);
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(99, t[65536 * j + 99]);
            EXPECT_EQ(7, t[65536 * j + 150]);
            EXPECT_EQ(65535, t[65536 * j + 65535]);
        }
        EXPECT_EQ(0xCDCD, t[2 * 65536]);
        EXPECT_EQ(0xCDCD, t[2 * 65536 + 150]);
    }
}

// ---- failed rebuilds -----------------------------------------------------------------

// An image through the 16-bit C3 or 8-bit C1 lookup of a plan: the result
// code and the pixels.
struct Applied {
    ResultCode result;
    std::vector<uint16_t> pixels;
};
Applied apply(bool wide, int32_t layout, const LutPlan* plan, int width) {
    Applied out;
    const int channels = layout == layoutC1 ? 1 : layout == layoutC3 ? 3 : 4;
    out.pixels.resize(static_cast<size_t>(width * channels));
    for (size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = static_cast<uint16_t>(i * 37 % 250);
    if (wide) {
        auto fn = layout == layoutC1 ? zebiLUT_16u_C1IR : zebiLUT_16u_C3IR;
        out.result = fn(out.pixels.data(), 2 * width * channels, RegionSize{width, 1}, plan);
    } else {
        std::vector<uint8_t> px(out.pixels.begin(), out.pixels.end());
        auto fn = layout == layoutC1 ? zebiLUT_8u_C1IR : layout == layoutC3 ? zebiLUT_8u_C3IR : zebiLUT_8u_AC4IR;
        out.result = fn(px.data(), width * channels, RegionSize{width, 1}, plan);
        out.pixels.assign(px.begin(), px.end());
    }
    return out;
}

TEST(LutRebuild, AFailureAfterTheFirstWriteLeavesAPlanEveryLookupRefuses) {
    const Channel good{{10, 100, 200, 240}, {50, 60, 70, 80}};
    struct Case {
        const char* what;
        int32_t layout;  // of the rebuild
        std::vector<int32_t> counts;
        int nullLevels;
    };
    const Case failures[] = {
        {"bad layout (same tables pointer)", 2, {4, 4, 4, 4}, -1},
        {"too few levels in the last channel", layoutC3, {4, 4, 1, 4}, -1},
        {"null levels of a later channel", layoutC3, {4, 4, 4, 4}, 2},
    };
    for (const Builder& b : builders) {
        SCOPED_TRACE(b.name);
        for (const Case& f : failures) {
            SCOPED_TRACE(f.what);
            for (int32_t layout : {layoutC1, layoutC3}) {
                const std::vector<Channel> chs(luttest::channelsOf(layout), good);
                Built built(b.wide, b.mode, layout, chs, 0);
                ASSERT_EQ(resultOk, built.result);
                // 5000 pixels: past the small-image path of 16-bit step plans too.
                const Applied ok = apply(b.wide, layout, built.plan(), 5000);
                ASSERT_EQ(resultOk, ok.result);
                qxtest::forEachLevel([&](int level) {
                    const BuildArgs a(std::vector<Channel>(4, good));
                    std::vector<const int32_t*> levels = a.levels;
                    if (f.nullLevels >= 0) levels[f.nullLevels] = nullptr;
                    EXPECT_GT(0, initAt(b.wide, level)(b.mode, f.layout, RegionSize{1, 1}, a.values.data(),
                                                       levels.data(), f.counts.data(), built.plan()));
                    for (bool wide : {false, true})
                        for (int32_t l : {layoutC1, layoutC3}) {
                            const Applied refused = apply(wide, l, built.plan(), 5000);
                            EXPECT_EQ(resultBadArgument, refused.result);
                            const Applied small = apply(wide, l, built.plan(), 3);
                            EXPECT_EQ(resultBadArgument, small.result);
                        }
                    // The untouched pixels of a refused call.
                    Applied fresh = apply(b.wide, layout, built.plan(), 9);
                    Applied input = apply(b.wide, layout, nullptr, 9);
                    EXPECT_EQ(input.pixels, fresh.pixels);
                    // Building again makes it usable once more.
                    const BuildArgs g(chs);
                    ASSERT_EQ(resultOk, initAt(b.wide, level)(b.mode, layout, RegionSize{1, 1}, g.values.data(),
                                                              g.levels.data(), g.counts.data(), built.plan()));
                    EXPECT_EQ(ok.pixels, apply(b.wide, layout, built.plan(), 5000).pixels);
                });
            }
        }
    }
}

TEST(LutRebuild, ARefusalBeforeAnyWriteKeepsThePlanWorking) {
    const Channel good{{10, 100, 200, 240}, {50, 60, 70, 80}};
    for (const Builder& b : builders) {
        SCOPED_TRACE(b.name);
        const std::vector<Channel> chs(3, good);
        Built built(b.wide, b.mode, layoutC3, chs, 0);
        ASSERT_EQ(resultOk, built.result);
        const Applied ok = apply(b.wide, layoutC3, built.plan(), 5000);
        const Applied okSmall = apply(b.wide, layoutC3, built.plan(), 7);
        const std::vector<uint8_t> before = built.memory.snapshot();
        qxtest::forEachLevel([&](int level) {
            const BuildArgs a(chs);
            const InitFn init = initAt(b.wide, level);
            EXPECT_EQ(resultBadInterpolation, init(9, layoutC3, RegionSize{1, 1}, a.values.data(), a.levels.data(),
                                                   a.counts.data(), built.plan()));
            EXPECT_EQ(resultBadSize, init(b.mode, layoutC3, RegionSize{0, 1}, a.values.data(), a.levels.data(),
                                          a.counts.data(), built.plan()));
            EXPECT_EQ(resultNullPointer, init(b.mode, layoutC3, RegionSize{1, 1}, a.values.data(), nullptr,
                                              a.counts.data(), built.plan()));
            EXPECT_EQ(before, built.memory.snapshot());
            EXPECT_EQ(ok.pixels, apply(b.wide, layoutC3, built.plan(), 5000).pixels);
            EXPECT_EQ(resultOk, apply(b.wide, layoutC3, built.plan(), 7).result);
            EXPECT_EQ(okSmall.pixels, apply(b.wide, layoutC3, built.plan(), 7).pixels);
        });
    }
}

}  // namespace
