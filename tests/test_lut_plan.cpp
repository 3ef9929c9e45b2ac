// Lookup-table plans: the size function for a table of modes, sample types,
// layouts and counts; where the builders put the tables and the saved
// copies, and exactly which bytes a build writes; the check order of the
// size function and of every builder, with what a failing build has already
// written; and the rule for a failed build on a plan built before: when it
// left every plan byte but the tag as it was, the plan keeps its tag and
// works as before; when it changed any, every lookup refuses the plan until
// a build succeeds.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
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

// Sizes near and past 2^31 - 1 bytes: every plan that grows with its level
// counts is sized in full, and one that does not fit an int32 is refused
// with -232 and nothing stored, never reported wrapped.
TEST(LutGetSize, SizesPast2To31BytesAreRefused) {
    const int32_t big = INT32_MAX;
    struct Case {
        int32_t mode, type, layout;
        std::vector<int32_t> counts;
        ResultCode expected;
        int32_t size;
    };
    const Case cases[] = {
        // 16-bit step C1: 131256 + 8 n bytes; the largest n that fits, the next one, and the
        // counts whose 32-bit sums wrapped to -2,147,352,400 and to 131,248.
        {1, 5, 1, {268419048}, resultOk, 2147483640},
        {1, 5, 1, {268419049}, resultSizeTooLarge, 0},
        {1, 5, 1, {268435455}, resultSizeTooLarge, 0},
        {1, 7, 1, {536870911}, resultSizeTooLarge, 0},
        {1, 5, 1, {big}, resultSizeTooLarge, 0},
        // 16-bit step C3: 393400 + A(8 N), N the sum of the three counts.
        {1, 5, 3, {268386276, 2, 2}, resultOk, 2147483640},
        {1, 5, 3, {2, 268386277, 2}, resultSizeTooLarge, 0},
        {1, 7, 3, {big, big, big}, resultSizeTooLarge, 0},
        {1, 5, 3, {178956971, 178956971, 178956971}, resultSizeTooLarge, 0},  // 8 N is 2^32 + 8
        // Plans that keep no copies stay small whatever the counts.
        {1, 5, 9, {big, big, big}, resultOk, 393400},
        {1, 5, 4, {big, big, big, big}, resultOk, 524472},
        {2, 5, 1, {big}, resultOk, 131256},
        {6, 5, 3, {big, big, big}, resultOk, 393400},
        {6, 1, 4, {big, big, big, big}, resultOk, 1208},
        // 32-bit float: 184 + 8 n (step C1), and the interval terms of linear and cubic plans.
        {1, 13, 1, {268435432}, resultOk, 2147483640},
        {1, 13, 1, {268435433}, resultSizeTooLarge, 0},
        {1, 13, 4, {big, big, big, big}, resultSizeTooLarge, 0},
        {2, 13, 1, {134217700}, resultOk, 2147483408},  // 184 + A(8 n) + 8 n - 8
        {2, 13, 1, {134217730}, resultSizeTooLarge, 0},
        {6, 13, 4, {67108864, 2, 2, 2}, resultOk, 1073742088},      // 8 bytes per interval
        {6, 13, 4, {67108864, 4, 4, 4}, resultSizeTooLarge, 0},     // 24 bytes per interval
        {6, 13, 4, {big, big, big, big}, resultSizeTooLarge, 0},
        // The sample type is tested before the size.
        {1, 99, 1, {big}, resultBadSampleType, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " type " << c.type << " layout " << c.layout
                                        << " count 0 " << c.counts[0]);
        qxtest::forEachLevel([&](int level) {
            std::vector<int32_t> counts = c.counts;
            int32_t size = 12345;
            EXPECT_EQ(c.expected, qxtest::impl(tables::zebiLUT_GetSize, level)(c.mode, c.type, c.layout,
                                                                                 RegionSize{1, 1}, counts.data(),
                                                                                 &size));
            EXPECT_EQ(c.expected == resultOk ? c.size : 12345, size);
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
// into memory of 0x00 bytes and once into memory of 0xFF bytes, at the same
// address; a written byte differs from at least one of the two.
struct WriteSet {
    std::set<size_t> offsets;
    uintptr_t tables;
};
WriteSet writtenBy(bool wide, int32_t mode, int32_t layout, const std::vector<Channel>& chs, int misalign) {
    const BuildArgs a(chs);
    const int32_t size = luttest::planSize(mode, wide ? sampleU16 : sampleU8, layout, a.counts);
    std::set<size_t> written;
    uintptr_t tablesOffset = 0;
    // Both builds at one address: the tables pointer a build writes depends
    // on the address, and one byte of it could equal 0x00 at one address and
    // 0xFF at another, hiding that byte from the comparison.
    PlanMemory m(static_cast<size_t>(size), misalign);
    for (int pattern = 0; pattern < 2; ++pattern) {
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
// plans, what the earlier channels left). Over memory whose tables pointer
// was another, that changed the plan, so the tag no longer names one.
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

// A plan kind: sample width, mode and layout.
struct Kind {
    bool wide;
    int32_t mode, layout;
};
std::string nameOf(const Kind& k) {
    const char* layouts[] = {"", "C1", "", "C3", "C4", "", "", "", "", "AC4"};
    return std::string(k.wide ? "16u " : "8u ") + (k.mode == 1 ? "step " : k.mode == 2 ? "linear " : "cubic ") +
           layouts[k.layout];
}
std::vector<Kind> everyKind() {
    std::vector<Kind> kinds;
    for (bool wide : {false, true})
        for (int32_t mode : {1, 2, 6})
            for (int32_t layout : {layoutC1, layoutC3, layoutAC4, layoutC4}) kinds.push_back({wide, mode, layout});
    return kinds;
}
// Whether a lookup export applies plans of the kind (no export takes C4
// plans or 16-bit AC4 plans).
bool looked(const Kind& k) { return k.layout != layoutC4 && (!k.wide || k.layout != layoutAC4); }

// What a plan gives: its tag and, when an export applies it, the pixels of
// a region past the small-image path of 16-bit step plans and of one within it.
struct Seen {
    int32_t tag;
    Applied big, small;
};
Seen look(const Kind& k, const LutPlan* plan) {
    Seen s{plan->tag, {resultOk, {}}, {resultOk, {}}};
    if (looked(k)) {
        s.big = apply(k.wide, k.layout, plan, 5000);
        s.small = apply(k.wide, k.layout, plan, 3);
    }
    return s;
}
void expectSame(const Seen& want, const Seen& got) {
    EXPECT_EQ(want.tag, got.tag);
    EXPECT_EQ(want.big.result, got.big.result);
    EXPECT_EQ(want.big.pixels, got.big.pixels);
    EXPECT_EQ(want.small.result, got.small.result);
    EXPECT_EQ(want.small.pixels, got.small.pixels);
}
// Every lookup refuses the plan with -5 and leaves the image as it was; the
// plan's own lookup (when there is one) also on a region past the
// small-image path of 16-bit step plans.
void expectRefusedByEveryLookup(const LutPlan* plan, const Kind* own = nullptr) {
    const struct {
        bool wide;
        int32_t layout;
    } exports[] = {{false, layoutC1}, {false, layoutC3}, {false, layoutAC4}, {true, layoutC1}, {true, layoutC3}};
    for (const auto& e : exports)
        for (int width : {5000, 3}) {
            if (width == 5000 && own != nullptr && !(own->wide == e.wide && own->layout == e.layout)) continue;
            const Applied refused = apply(e.wide, e.layout, plan, width);
            EXPECT_EQ(resultBadArgument, refused.result);
            EXPECT_EQ(apply(e.wide, e.layout, nullptr, width).pixels, refused.pixels);
        }
}

// Every plan byte but the tag (bytes 0 to 3) as it was.
bool sameButTag(const std::vector<uint8_t>& before, const uint8_t* plan) {
    return memcmp(before.data() + 4, plan + 4, before.size() - 4) == 0;
}

// One failing build: what it gets wrong, and which channel's tests fail
// (-1: a test that comes before the channels').
struct Failure {
    std::string what;
    int32_t mode;    // 0: the builder's own
    int32_t layout;  // 0: the earlier plan's
    RegionSize size;
    bool nullCounts;
    int nullValues, nullLevels, fewLevels;  // channel or -1
    int32_t fewCount;
    bool otherValues;  // the channels that pass hold other values than the earlier plan
    ResultCode expected;
    int failingChannel;
    bool beforeAnyWrite;
};

const Channel good{{10, 100, 200, 240}, {50, 60, 70, 80}};
const Channel other{{10, 100, 200, 240}, {51, 60, 70, 80}};

// Every failure of the builders' checks: the first tests (nothing written),
// the layout, and for each layout a channel's values, levels or count,
// first, middle and last channel; for 16-bit step builds, whose channel
// tests come one channel after another with writes between them, each with
// the channels that pass holding the earlier plan's values and other ones.
std::vector<Failure> everyFailure(bool step16) {
    const RegionSize one{1, 1};
    std::vector<Failure> f = {
        {"mode 9", 9, 0, one, false, -1, -1, -1, 0, false, resultBadInterpolation, -1, true},
        {"height 0", 0, 0, RegionSize{1, 0}, false, -1, -1, -1, 0, false, resultBadSize, -1, true},
        {"null counts", 0, 0, one, true, -1, -1, -1, 0, false, resultNullPointer, -1, true},
        {"layout 2", 0, 2, one, false, -1, -1, -1, 0, false, resultBadLayout, -1, false},
    };
    for (int32_t layout : {layoutC1, layoutC3, layoutAC4, layoutC4}) {
        const int last = luttest::channelsOf(layout) - 1;
        for (bool otherValues : {false, true}) {
            if (otherValues && !step16) continue;
            const std::string in = nameOf({false, 1, layout}).substr(8) + (otherValues ? ", other values" : "");
            f.push_back({"values 0 null, " + in, 0, layout, one, false, 0, -1, -1, 0, otherValues, resultNullPointer,
                         0, false});
            f.push_back({"count 0 is 1, " + in, 0, layout, one, false, -1, -1, 0, 1, otherValues,
                         resultTooFewLevels, 0, false});
            if (last == 0) continue;
            f.push_back({"count 1 is 0, " + in, 0, layout, one, false, -1, -1, 1, 0, otherValues,
                         resultTooFewLevels, 1, false});
            f.push_back({"last levels null, " + in, 0, layout, one, false, -1, last, -1, 0, otherValues,
                         resultNullPointer, last, false});
            f.push_back({"last count is 1, " + in, 0, layout, one, false, -1, -1, last, 1, otherValues,
                         resultTooFewLevels, last, false});
        }
    }
    return f;
}

// The rule for a failed build on a plan built before, for every builder on
// a plan of every kind (same and other mode, width and layout) at the same
// address: when every plan byte but the tag is as it was, the tag is kept
// and the lookups give what they gave; when any byte changed, every lookup
// refuses the plan until a build succeeds. A failure before any write, and
// any failure that wrote only a tables pointer the plan already held (every
// builder but the 16-bit step builds of C3 and C4 past their first
// channel, on every plan but a 16-bit step C3 one), changes nothing.
TEST(LutRebuild, AFailedBuildKeepsAnUnchangedPlanAndRefusesAChangedOne) {
    const BuildArgs goodArgs(std::vector<Channel>(4, good)), otherArgs(std::vector<Channel>(4, other));
    int keptWhereContentsDecide = 0, refusedWhereContentsDecide = 0;
    const std::vector<Kind> kinds = everyKind();
    for (size_t e = 0; e < kinds.size(); ++e) {
        const Kind earlier = kinds[e];
        SCOPED_TRACE("earlier plan " + nameOf(earlier));
        const std::vector<Channel> chs(static_cast<size_t>(luttest::channelsOf(earlier.layout)), good);
        const BuildArgs ea(chs);
        const int32_t earlierSize =
            luttest::planSize(earlier.mode, earlier.wide ? sampleU16 : sampleU8, earlier.layout, ea.counts);
        for (const Builder& b : builders) {
            SCOPED_TRACE(b.name);
            // Room for the earlier plan and for any plan of the rebuilding builder.
            const int32_t rebuildSize = luttest::planSize(b.mode, b.wide ? sampleU16 : sampleU8, layoutC4, {4, 4, 4, 4});
            PlanMemory m(static_cast<size_t>(std::max(earlierSize, rebuildSize)), e % 2 ? 8 : 0);
            ASSERT_EQ(resultOk, initAt(earlier.wide, 0)(earlier.mode, earlier.layout, RegionSize{1, 1},
                                                        ea.values.data(), ea.levels.data(), ea.counts.data(),
                                                        m.plan()));
            const Seen built = look(earlier, m.plan());
            ASSERT_TRUE(!looked(earlier) || built.big.result == resultOk);
            const bool tablesAtStart = m.plan()->tables == m.bytes() + (e % 2 ? 120 : 128);
            const bool step16 = b.wide && b.mode == 1;
            std::vector<uint8_t> before;
            qxtest::forEachLevel([&](int level) {
                bool rebuiltOnce = false;
                for (const Failure& f : everyFailure(step16)) {
                    SCOPED_TRACE(f.what);
                    const BuildArgs& a = f.otherValues ? otherArgs : goodArgs;
                    std::vector<const int32_t*> values = a.values, levels = a.levels;
                    std::vector<int32_t> counts = a.counts;
                    if (f.nullValues >= 0) values[static_cast<size_t>(f.nullValues)] = nullptr;
                    if (f.nullLevels >= 0) levels[static_cast<size_t>(f.nullLevels)] = nullptr;
                    if (f.fewLevels >= 0) counts[static_cast<size_t>(f.fewLevels)] = f.fewCount;
                    const int32_t layout = f.layout ? f.layout : earlier.layout;
                    before.assign(m.bytes(), m.bytes() + m.size());
                    ASSERT_EQ(f.expected, initAt(b.wide, level)(f.mode ? f.mode : b.mode, layout, f.size,
                                                                values.data(), levels.data(),
                                                                f.nullCounts ? nullptr : counts.data(), m.plan()));
                    EXPECT_TRUE(m.guardsIntact());
                    const bool unchanged = sameButTag(before, m.bytes());
                    const bool contentsDecide = step16 && f.failingChannel > 0 &&
                                                (layout == layoutC3 || layout == layoutC4) && tablesAtStart;
                    if (f.beforeAnyWrite) {
                        EXPECT_EQ(0, memcmp(before.data(), m.bytes(), m.size()));
                    } else if (!contentsDecide) {
                        EXPECT_EQ(tablesAtStart, unchanged);
                    } else {
                        ++(unchanged ? keptWhereContentsDecide : refusedWhereContentsDecide);
                    }
                    if (unchanged) {
                        expectSame(built, look(earlier, m.plan()));
                        continue;
                    }
                    expectRefusedByEveryLookup(m.plan(), &earlier);
                    if (!rebuiltOnce) {
                        // A build that succeeds makes the plan usable again.
                        ASSERT_EQ(resultOk, initAt(earlier.wide, level)(earlier.mode, earlier.layout,
                                                                        RegionSize{1, 1}, ea.values.data(),
                                                                        ea.levels.data(), ea.counts.data(), m.plan()));
                        expectSame(built, look(earlier, m.plan()));
                        rebuiltOnce = true;
                    } else {
                        // The earlier plan back in its own place.
                        memcpy(m.bytes(), before.data(), before.size());
                    }
                }
            });
        }
    }
    // Both outcomes of the step builds whose earlier channels wrote copies or tables.
    EXPECT_LT(0, keptWhereContentsDecide);
    EXPECT_LT(0, refusedWhereContentsDecide);
}

// The 16-bit step builds that write more than the tables pointer before a
// later channel fails: the C3 build's copies of the first channels and the
// C4 build's tables of the first channels. Written over what the plan held
// already, they keep the earlier plan usable; over other bytes, they leave
// it refused.
TEST(LutRebuild, SixteenBitStepFailuresThatRewriteTheFirstChannels) {
    // C3: a linear C1 plan over the header of a step C3 build whose
    // channel 0 copies are the linear table's first 16 bytes, so that the
    // pointers and copies a failing C3 build writes for channel 0 are
    // those the plan holds.
    {
        const Kind linearC1{true, 2, layoutC1};
        const BuildArgs linear(std::vector<Channel>{good});
        PlanMemory m(bigPlan);
        const InitFn init16 = zebiLUT_Init_16u;
        ASSERT_EQ(resultOk, init16(2, layoutC1, RegionSize{1, 1}, linear.values.data(), linear.levels.data(),
                                   linear.counts.data(), m.plan()));
        int32_t head[4];
        memcpy(head, m.plan()->tables, sizeof head);
        const Channel copies{{head[2], head[3]}, {head[0], head[1]}};
        const BuildArgs c3(std::vector<Channel>{copies, good, good});
        ASSERT_EQ(resultOk, init16(1, layoutC3, RegionSize{1, 1}, c3.values.data(), c3.levels.data(),
                                   c3.counts.data(), m.plan()));
        ASSERT_EQ(resultOk, init16(2, layoutC1, RegionSize{1, 1}, linear.values.data(), linear.levels.data(),
                                   linear.counts.data(), m.plan()));
        const Seen built = look(linearC1, m.plan());
        Channel changed = copies;
        changed.values[1] += 1;
        for (const bool same : {true, false}) {
            SCOPED_TRACE(same ? "C3 copies as they were" : "C3 copies of other values");
            qxtest::forEachLevel([&](int level) {
                const BuildArgs a(std::vector<Channel>{same ? copies : changed, good, good});
                std::vector<int32_t> counts = a.counts;
                counts[1] = 1;
                const std::vector<uint8_t> before = m.snapshot();
                EXPECT_EQ(resultTooFewLevels, qxtest::impl(tables::zebiLUT_Init_16u, level)(
                                                  1, layoutC3, RegionSize{1, 1}, a.values.data(), a.levels.data(),
                                                  counts.data(), m.plan()));
                EXPECT_EQ(same, before == m.snapshot());
                if (same) {
                    expectSame(built, look(linearC1, m.plan()));
                } else {
                    expectRefusedByEveryLookup(m.plan());
                    ASSERT_EQ(resultOk, init16(2, layoutC1, RegionSize{1, 1}, linear.values.data(),
                                               linear.levels.data(), linear.counts.data(), m.plan()));
                    expectSame(built, look(linearC1, m.plan()));
                }
            });
        }
    }
    // C4: a linear C3 plan of flat lines, whose first two tables are the
    // step tables of the same levels and values; a C4 step build that fails
    // at channel 2 rewrites those two tables.
    {
        const Kind linearC3{true, 2, layoutC3};
        const Channel flat{{10, 100, 200, 240}, {50, 50, 50, 50}};
        const Channel bent{{10, 100, 200, 240}, {50, 50, 60, 50}};
        const BuildArgs linear(std::vector<Channel>(3, flat));
        PlanMemory m(bigPlan, 8);
        ASSERT_EQ(resultOk, zebiLUT_Init_16u(2, layoutC3, RegionSize{1, 1}, linear.values.data(),
                                             linear.levels.data(), linear.counts.data(), m.plan()));
        const Seen built = look(linearC3, m.plan());
        EXPECT_EQ(50, built.big.pixels[10]);  // sample 10 * 37 % 250 = 120 maps to 50
        for (const bool same : {true, false}) {
            SCOPED_TRACE(same ? "C4 tables as they were" : "C4 tables of other values");
            qxtest::forEachLevel([&](int level) {
                const BuildArgs a(std::vector<Channel>{flat, same ? flat : bent, flat, flat});
                std::vector<const int32_t*> levels = a.levels;
                levels[2] = nullptr;
                const std::vector<uint8_t> before = m.snapshot();
                EXPECT_EQ(resultNullPointer, qxtest::impl(tables::zebiLUT_Init_16u, level)(
                                                 1, layoutC4, RegionSize{1, 1}, a.values.data(), levels.data(),
                                                 a.counts.data(), m.plan()));
                EXPECT_EQ(same, before == m.snapshot());
                if (same) {
                    expectSame(built, look(linearC3, m.plan()));
                } else {
                    const uint16_t* t1 = reinterpret_cast<const uint16_t*>(m.plan()->tables + 131072);
                    EXPECT_EQ(60, t1[200]);  // the new table is complete all the same
                    expectRefusedByEveryLookup(m.plan());
                    ASSERT_EQ(resultOk, zebiLUT_Init_16u(2, layoutC3, RegionSize{1, 1}, linear.values.data(),
                                                         linear.levels.data(), linear.counts.data(), m.plan()));
                    expectSame(built, look(linearC3, m.plan()));
                }
            });
        }
    }
}

// The C4 step build's first tables against random levels in any order and
// range, some intervals overwritten by later ones: a value changed where
// no entry keeps it leaves the same table, so the plan keeps its tag; one
// that reaches an entry leaves a plan no lookup accepts.
TEST(LutRebuild, SixteenBitStepFourChannelFailuresCompareWhatTheTablesEndWith) {
    qxtest::Random rng(31);
    const int32_t tagC4 = luttest::tagStep16 + 2;
    int kept = 0, refused = 0;
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<Channel> chs(4);
        for (Channel& c : chs) {
            const int n = rng.uniform(2, 9);
            for (int i = 0; i < n; ++i) {
                const int pick = rng.uniform(0, 9);
                c.levels.push_back(pick == 0 ? rng.uniform(-100, 0) : pick == 1 ? rng.uniform(65530, 70000)
                                                                             : rng.uniform(0, 65536));
                c.values.push_back(rng.uniform(-10, 70000));
            }
        }
        const BuildArgs a(chs);
        PlanMemory m(bigPlan, trial % 2 ? 8 : 0);
        ASSERT_EQ(resultOk, zebiLUT_Init_16u(1, layoutC4, RegionSize{1, 1}, a.values.data(), a.levels.data(),
                                             a.counts.data(), m.plan()));
        qxtest::forEachLevel([&](int level) {
            std::vector<Channel> next = chs;
            Channel& c = next[static_cast<size_t>(trial % 2)];
            c.values[static_cast<size_t>(rng.uniform(0, static_cast<int>(c.values.size()) - 1))] += 1;
            const BuildArgs b(next);
            std::vector<const int32_t*> levels = b.levels;
            levels[2] = nullptr;
            const std::vector<uint8_t> before(m.bytes(), m.bytes() + m.size());
            EXPECT_EQ(resultNullPointer, qxtest::impl(tables::zebiLUT_Init_16u, level)(
                                             1, layoutC4, RegionSize{1, 1}, b.values.data(), levels.data(),
                                             b.counts.data(), m.plan()));
            const bool unchanged = sameButTag(before, m.bytes());
            if (unchanged)
                EXPECT_EQ(tagC4, m.plan()->tag);
            else
                expectRefusedByEveryLookup(m.plan());
            ++(unchanged ? kept : refused);
            ASSERT_EQ(resultOk, zebiLUT_Init_16u(1, layoutC4, RegionSize{1, 1}, a.values.data(), a.levels.data(),
                                                 a.counts.data(), m.plan()));
        });
    }
    EXPECT_LT(0, kept);
    EXPECT_LT(0, refused);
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
