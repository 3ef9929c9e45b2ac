// Resize plans: plan and work-buffer sizes, the words and tables each builder
// writes, check orders, the cubic weights and the control-register handling.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core.h"
#include "qxtest.h"
#include "test_resize_util.h"

using resizetest::coresOf;
using resizetest::Memory;
using resizetest::sz;

namespace {

namespace tables = qx::tables;

// Copies the bit pattern out instead of comparing floats, so +0 and -0 count as different and a
// NaN can equal itself. The exact-rounding checks depend on this; memcpy also avoids the aliasing
// trouble of a pointer cast.
uint32_t bitsOf(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// The plan and init sizes a level reports, for building at that level.
void sizesFor(int level, RegionSize src, RegionSize dst, int kind, int32_t* plan, int32_t* init) {
    // Passes for any non-negative result. A failing ASSERT leaves only this helper, so the caller
    // carries on with whatever it put in plan and init beforehand, which is zero at each call in
    // these tests.
    ASSERT_GE(qxtest::impl(tables::zebiResizeGetSize_8u, level)(src, dst, kind, 0, plan, init), 0);
}

// ---- plan sizes --------------------------------------------------------------------

struct SizeCase {
    // One expected outcome of a size query. The result is written as a number so that the table
    // shows the sign: negative refuses, 1 means nothing to do, and 46 still delivers sizes.
    const char* what;
    RegionSize src, dst;
    int32_t kind, antialias;
    ResultCode result;
    int32_t plan, init;   // level 0
    // A second plan size for the one case where level 0 differs from the others. Zero stands for
    // "same as level 0", which is unambiguous because no accepted case has a plan of zero bytes.
    int32_t planUpper;    // levels 1 to 4 (0: as level 0)
};

// Runs one table through both the 8u and 16u queries at each level, so the two must report the
// same sizes. The cases also fix the order of checks: a zero size wins over a negative one, a
// negative size wins over an unserved kind, and kind 3 is only reported once the sizes are good.
TEST(ResizeGetSize, SizesAndResultsFromTheFormulas) {
    // The nearest sizes here all equal 296 plus 4 * width and 4 * height of the destination, each
    // rounded up to 128. For 1280x960 that is 5120 + 3840 + 296 = 9256. The limit case follows:
    // width 536870784 gives 2147483136 + 128 + 296 = 2147483560, while one more pixel adds another
    // 128 and passes 2147483647. The linear cases without antialiasing count both rounded terms
    // twice: 2 * 8960 + 296 = 18216.
    const SizeCase cases[] = {
        {"nearest to 1x1", {7, 9}, {1, 1}, 1, 0, 0, 552, 64, 0},
        {"nearest 1280x960", {640, 480}, {1280, 960}, 1, 0, 0, 9256, 64, 0},
        {"linear 2x2 to 3x3", {2, 2}, {3, 3}, 2, 0, 0, 808, 64, 0},
        {"linear 1280x960", {640, 480}, {1280, 960}, 2, 0, 0, 18216, 64, 0},
        {"linear source 1 wide", {1, 5}, {3, 3}, 2, 0, -6, 0, 0, 0},
        {"linear source 1 high", {5, 1}, {3, 3}, 2, 0, -6, 0, 0, 0},
        {"cubic 4x4 to 8x8", {4, 4}, {8, 8}, 6, 0, 0, 1576, 320, 0},
        {"cubic 1280x960", {640, 480}, {1280, 960}, 6, 0, 0, 45864, 9024, 0},
        {"cubic source 3 wide", {3, 8}, {8, 8}, 6, 0, -6, 0, 0, 0},
        {"kind 16", {640, 480}, {1280, 960}, 16, 0, 0, 64296, 9024, 0},
        {"kind 16 source 3 high", {8, 3}, {8, 8}, 16, 0, -6, 0, 0, 0},
        {"kind 8 640x480 to 256x192", {640, 480}, {256, 192}, 8, 0, 0, 600, 64, 0},
        {"kind 8 8x8 to 3x3", {8, 8}, {3, 3}, 8, 0, 0, 648, 64, 0},
        {"kind 8 7x7 to 3x3", {7, 7}, {3, 3}, 8, 0, 0, 624, 64, 0},
        {"kind 8 equal", {5, 5}, {5, 5}, 8, 0, 0, 560, 64, 0},
        {"kind 8 enlarging", {5, 5}, {6, 5}, 8, 0, -6, 0, 0, 0},
        {"kind 8 enlarging height", {5, 5}, {5, 6}, 8, 0, -6, 0, 0, 0},
        {"antialias ignored by nearest", {100, 100}, {50, 50}, 1, 1, 46, 808, 64, 0},
        {"antialias ignored by kind 8", {100, 100}, {50, 50}, 8, 7, 46, 568, 64, 0},
        {"antialias linear down", {100, 100}, {50, 50}, 2, 1, 0, 4008, 1088, 0},
        {"antialias linear up", {50, 50}, {100, 100}, 2, 1, 0, 2920, 2112, 3336},
        {"antialias linear 100 to 30", {100, 100}, {30, 30}, 2, -1, 0, 3944, 576, 0},
        {"antialias cubic down", {100, 100}, {50, 50}, 6, 1, 0, 7208, 1088, 0},
        {"antialias cubic up", {50, 50}, {100, 100}, 6, 1, 0, 4520, 2112, 0},
        {"antialias kind 16 down", {100, 100}, {50, 50}, 16, 1, 0, 10408, 1088, 0},
        {"antialias linear source 1 wide", {1, 100}, {50, 50}, 2, 1, -6, 0, 0, 0},
        {"antialias cubic source 3 high", {100, 3}, {50, 50}, 6, 1, -6, 0, 0, 0},
        {"kind 0", {10, 10}, {5, 5}, 0, 0, -14, 0, 0, 0},
        {"kind 0 antialiased", {10, 10}, {5, 5}, 0, 1, -14, 0, 0, 0},
        {"kind 3", {10, 10}, {5, 5}, 3, 0, -23, 0, 0, 0},
        {"kind 3 with a zero size", {10, 0}, {5, 5}, 3, 0, 1, 0, 0, 0},
        {"kind 3 with a negative size", {10, -1}, {5, 5}, 3, 0, -6, 0, 0, 0},
        {"zero before negative", {0, -5}, {5, 5}, 1, 0, 1, 0, 0, 0},
        {"zero destination height", {-3, 4}, {5, 0}, 1, 0, 1, 0, 0, 0},
        {"negative destination", {3, 4}, {5, -2}, 1, 0, -6, 0, 0, 0},
        {"largest nearest plan", {5, 5}, {536870784, 1}, 1, 0, 0, 2147483560, 64, 0},
        {"nearest plan one too large", {5, 5}, {536870785, 1}, 1, 0, -232, 0, 0, 0},
        {"widest nearest", {5, 5}, {2147483647, 1}, 1, 0, -232, 0, 0, 0},
        {"widest linear", {5, 5}, {2147483647, 1}, 2, 0, -232, 0, 0, 0},
        {"widest cubic", {5, 5}, {2147483647, 1}, 6, 0, -232, 0, 0, 0},
        {"widest kind 16", {5, 5}, {2147483647, 1}, 16, 0, -232, 0, 0, 0},
        {"cubic plan too large", {5, 5}, {1, 268435456}, 6, 0, -232, 0, 0, 0},
    };
    qxtest::forEachLevel([&](int level) {
        for (const SizeCase& c : cases) {
            SCOPED_TRACE(c.what);
            int32_t plan = -77, init = -77;
            for (auto fn : {tables::zebiResizeGetSize_8u, tables::zebiResizeGetSize_16u}) {
                // Reset before each call, so a value left by the 8u query cannot pass for one
                // written by the 16u query.
                plan = init = -77;
                EXPECT_EQ(c.result, qxtest::impl(fn, level)(c.src, c.dst, c.kind, c.antialias, &plan, &init));
                // Refusals and the nothing-to-do result must leave both outputs alone. Result 46
                // goes to the other branch, since an ignored antialias flag is only a warning and
                // the sizes are still delivered.
                if (c.result < 0 || c.result == 1) {
                    EXPECT_EQ(-77, plan);
                    EXPECT_EQ(-77, init);
                } else {
                    EXPECT_EQ(level > 0 && c.planUpper != 0 ? c.planUpper : c.plan, plan);
                    EXPECT_EQ(c.init, init);
                }
            }
        }
    });
}

// The arguments are wrong in three ways at once: a zero width, the unserved kind 3 and a null
// output. Only a query that tests its pointers first returns the null result, and it must not have
// written the other output by then.
TEST(ResizeGetSize, NullPointersComeFirst) {
    qxtest::forEachLevel([&](int level) {
        int32_t v = -77;
        auto fn = qxtest::impl(tables::zebiResizeGetSize_8u, level);
        EXPECT_EQ(resultNullPointer, fn(sz(0, 5), sz(5, 5), 3, 0, nullptr, &v));
        EXPECT_EQ(resultNullPointer, fn(sz(0, 5), sz(5, 5), 3, 0, &v, nullptr));
        EXPECT_EQ(-77, v);
    });
}

// 64-bit samples have no public query here, so the test calls the shared size routine directly. It
// accepts plain linear only: cubic and antialiased linear are both refused as unsupported, and the
// source must still be at least 2 wide.
TEST(ResizeGetSize, SixtyFourBitSampleSizing) {
    qxtest::forEachLevel([&](int level) {
        const qx::ResizeCores& cores = coresOf(level);
        int32_t plan = -77, init = -77;
        EXPECT_EQ(resultOk, cores.getSize(2, 2, 3, 3, sample64, 2, 0, &plan, &init));
        EXPECT_EQ(12 * 64 + 192 + 64, plan);
        EXPECT_EQ(64, init);
        EXPECT_EQ(resultUnsupportedMode, cores.getSize(2, 2, 3, 3, sample64, 6, 0, &plan, &init));
        EXPECT_EQ(resultUnsupportedMode, cores.getSize(2, 2, 3, 3, sample64, 2, 1, &plan, &init));
        EXPECT_EQ(resultBadSize, cores.getSize(1, 2, 3, 3, sample64, 2, 0, &plan, &init));
        // Each destination position needs a 4-byte index and an 8-byte fraction. Width 178956960
        // therefore takes 12 * 178956960 = 2147483520 bytes, and the 192 + 64 bytes of the sum
        // above already carry that past 2147483647.
        EXPECT_EQ(resultSizeTooLarge, cores.getSize(2, 2, 178956960, 1, sample64, 2, 0, &plan, &init));
    });
}

// ---- work-buffer sizes -------------------------------------------------------------

struct BuiltPlan {
    // A real plan for the work-buffer tests, built in memory of exactly the size the query
    // reports. Kind 5 is a code of this test file alone and means linear built by the 16u builder,
    // which stores float fractions; the library sees it as kind 2.
    Memory mem;
    BuiltPlan(int level, int kind, RegionSize src, RegionSize dst) : mem(planBytes(level, kind, src, dst), 0) {
        Memory init(1 << 16);
        // Starts as a failure, so a kind that none of the branches below handles is reported by
        // the final check instead of passing with an unbuilt plan.
        ResultCode r = resultBadPlan;
        if (kind == 1) r = qxtest::impl(tables::zebiResizeNearestInit_8u, level)(src, dst, mem.get());
        if (kind == 2) r = qxtest::impl(tables::zebiResizeLinearInit_8u, level)(src, dst, mem.get());
        if (kind == 5) r = qxtest::impl(tables::zebiResizeLinearInit_16u, level)(src, dst, mem.get());
        if (kind == 6)
            r = qxtest::impl(tables::zebiResizeCubicInit_8u, level)(src, dst, 0.0f, 0.5f, mem.get(), init.get());
        // EXPECT rather than ASSERT, because the fatal form returns from the function and
        // GoogleTest does not allow that in a constructor. A test may therefore go on with an
        // unbuilt plan after this has failed.
        EXPECT_EQ(resultOk, r);
    }
    // Static because it runs in the member initializer, before mem exists. Kind 5 is mapped back
    // to 2 here, the only linear kind the size query knows.
    static size_t planBytes(int level, int kind, RegionSize src, RegionSize dst) {
        int32_t plan = 0, init = 0;
        qxtest::impl(tables::zebiResizeGetSize_8u, level)(src, dst, kind == 5 ? 2 : kind, 0, &plan, &init);
        return static_cast<size_t>(plan);
    }
    qx::ResizePlan& plan() { return mem.plan(); }
};

// All the plans go from 400x200 to 100x50, so a tile beyond 100x50 reaches past the destination.
// Such a tile gives result 48 and is sized as if clipped: tile 300x50 with 4 channels needs rows
// of 4 * 4 * 100 = 1600 bytes, not 4800.
TEST(ResizeGetBufferSize, SizesFromBuiltPlans) {
    struct Case {
        int kind;
        RegionSize tile;
        int32_t channels;
        ResultCode result;
        int32_t size;
    };
    // Index space is 4 bytes per column and per row, each rounded up to 32. For 100x50 that is 416
    // + 224 + 64 = 704, whatever the channel count. Linear adds two rows of 4 * width * channels,
    // also rounded to 32: with 3 channels 1200 becomes 1216, and 704 + 2432 = 3136. Cubic adds
    // four such rows: 704 + 4864 = 5568.
    const Case cases[] = {
        {1, {100, 50}, 1, 0, 704},   {1, {100, 50}, 3, 0, 704},    {1, {100, 50}, 4, 0, 704},
        {1, {120, 50}, 3, 48, 704},  {1, {100, 51}, 1, 48, 704},   {1, {7, 3}, 1, 0, 64 + 32 + 32},
        {2, {100, 50}, 3, 0, 3136},  {2, {100, 50}, 1, 0, 1536},   {5, {100, 50}, 3, 0, 3136},
        {2, {300, 50}, 4, 48, 640 + 2 * 1600 + 64},                {6, {100, 50}, 3, 0, 5568},
        {6, {9, 1}, 4, 0, 64 + 32 + 4 * 160 + 64},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            SCOPED_TRACE("kind " + std::to_string(c.kind) + " tile " + std::to_string(c.tile.width) + "x" +
                         std::to_string(c.tile.height) + " channels " + std::to_string(c.channels));
            BuiltPlan p(level, c.kind, sz(400, 200), sz(100, 50));
            for (auto fn : {tables::zebiResizeGetBufferSize_8u, tables::zebiResizeGetBufferSize_16u}) {
                int32_t size = -77;
                EXPECT_EQ(c.result, qxtest::impl(fn, level)(p.mem.get(), c.tile, c.channels, &size));
                EXPECT_EQ(c.size, size);
            }
        }
    });
}

// Most calls combine several errors, and the result shows which check comes first. The order is
// null pointers, zero tile sizes, plan, channel count, negative tile sizes.
TEST(ResizeGetBufferSize, CheckOrder) {
    qxtest::forEachLevel([&](int level) {
        auto fn = qxtest::impl(tables::zebiResizeGetBufferSize_8u, level);
        BuiltPlan good(level, 1, sz(40, 20), sz(10, 5));
        Memory bad(1024);
        // An all-zero block carries no valid tag, so it stands for memory that no builder has
        // filled.
        memset(bad.get(), 0, 1024);
        int32_t size = -77;
        EXPECT_EQ(resultNullPointer, fn(nullptr, sz(0, 0), 1, &size));
        EXPECT_EQ(resultNullPointer, fn(good.mem.get(), sz(0, 0), 1, nullptr));
        // An empty tile is answered before the plan is looked at, even when the other side is
        // negative, the channel count is bad and the plan is invalid.
        EXPECT_EQ(resultNothingToDo, fn(bad.get(), sz(0, -5), 2, &size));
        EXPECT_EQ(resultNothingToDo, fn(bad.get(), sz(-5, 0), 2, &size));
        EXPECT_EQ(resultBadPlan, fn(bad.get(), sz(-1, 3), 2, &size));
        EXPECT_EQ(resultBadChannelCount, fn(good.mem.get(), sz(-1, 3), 2, &size));
        EXPECT_EQ(resultBadChannelCount, fn(good.mem.get(), sz(4, 3), 0, &size));
        EXPECT_EQ(resultBadSize, fn(good.mem.get(), sz(-1, 3), 4, &size));
        EXPECT_EQ(resultBadSize, fn(good.mem.get(), sz(3, -1), 4, &size));
        // Every refusal above must have left the output alone. This differs from the cases of the
        // next test, where a size that cannot be worked out is written as 0.
        EXPECT_EQ(-77, size);
    });
}

// Plans no builder makes, shaped by hand from a built one.
TEST(ResizeGetBufferSize, HandShapedPlans) {
    // Changing single words of a valid plan reaches branches that the builders' own output does
    // not. The tag stays valid throughout, so each call gets beyond the plan check.
    qxtest::forEachLevel([&](int level) {
        auto fn = qxtest::impl(tables::zebiResizeGetBufferSize_8u, level);
        int32_t size = -77;
        {
            BuiltPlan p(level, 1, sz(400, 200), sz(100, 50));
            p.plan().kind = 0;
            // The kind comes from the plan and not from an argument, so it is rejected only after
            // the argument checks. By then the output has been set to 0.
            EXPECT_EQ(resultUnsupportedMode, fn(p.mem.get(), sz(100, 50), 1, &size));
            EXPECT_EQ(0, size);
            p.plan().kind = 2;
            p.plan().weightType = sample64;
            size = -77;
            // 4*128 + 4*64 + 8*3*up32(232)
            EXPECT_EQ(resultOk, fn(p.mem.get(), sz(100, 50), 3, &size));
            // For 64-bit weights the counts are rounded to 32 before they are multiplied by the
            // element size: 100 columns become 128 and 50 rows become 64. The float plans above
            // round the byte counts instead.
            EXPECT_EQ(512 + 256 + 24 * 256 + 64, size);
            p.plan().kind = 6;
            size = -77;
            EXPECT_EQ(resultUnsupportedMode, fn(p.mem.get(), sz(100, 50), 3, &size));
            EXPECT_EQ(0, size);
            p.plan().weightType = 99;  // sized like 7 and 13
            p.plan().kind = 7;         // no extra terms
            EXPECT_EQ(resultOk, fn(p.mem.get(), sz(100, 50), 3, &size));
            EXPECT_EQ(704, size);
        }
        {
            // 50x25 -> 100x50 linear: one low and one high position per axis.
            BuiltPlan p(level, 2, sz(50, 25), sz(100, 50));
            // The antialiased size below is expected for one border position at each end. If the
            // fixture's sizes changed, this assertion would fail first and show why.
            ASSERT_EQ(1, p.plan().xAxis.lowCount);
            ASSERT_EQ(1, p.plan().xAxis.highCount);
            p.plan().antialias = 1;
            EXPECT_EQ(resultOk, fn(p.mem.get(), sz(100, 50), 3, &size));
            // Compared with the 3136 bytes of the plain linear plan for the same tile and
            // channels, antialiasing adds one more row of 1216 bytes, then 32 and 4 * 32 bytes.
            EXPECT_EQ(640 + 2 * 1216 + 1216 + 32 + 4 * 32 + 64, size);
        }
        {
            // kind 8 from a 640x480 -> 256x192 plan: reduced x 5/2, y 2.
            BuiltPlan p(level, 1, sz(640, 480), sz(256, 192));
            // Built as nearest and then relabelled, because only the kind, the lengths and the
            // reduced lengths matter for the size. At 5/2 source columns per destination column,
            // 100 tile columns span 250, rounded up to 256.
            p.plan().kind = 8;
            EXPECT_EQ(resultOk, fn(p.mem.get(), sz(100, 50), 3, &size));
            EXPECT_EQ(640 + 64 + 8 + 4 * 3 * 2 * 256 + 64, size);
            // The span can't be wider than the source itself. With 20 source columns the count
            // drops from 250 to 20, which rounds up to 32.
            p.plan().xAxis.srcLen = 20;  // caps the column count at 20
            EXPECT_EQ(resultOk, fn(p.mem.get(), sz(100, 50), 3, &size));
            EXPECT_EQ(640 + 64 + 8 + 4 * 3 * 2 * 32 + 64, size);
        }
        {
            BuiltPlan p(level, 1, sz(4, 4), sz(4, 4));
            // Lifts the clipping of the tile to the destination, so the full width of 2^29 reaches
            // the size formula. Its index space alone is 4 * 2^29 = 2^31 bytes, one more than an
            // int32_t can hold.
            p.plan().xAxis.dstLen = 0x7FFFFFFF;
            size = -77;
            EXPECT_EQ(resultSizeTooLarge, fn(p.mem.get(), sz(1 << 29, 1), 1, &size));
            EXPECT_EQ(0, size);
        }
    });
}

// ---- builders: words and tables -----------------------------------------------------

std::vector<int32_t> indices(const qx::ResizeAxis& a) { return std::vector<int32_t>(a.indexTable, a.indexTable + a.dstLen); }

// Checks each word of the plan header that nearest uses or must leave at zero. Both builders write
// into the same memory in turn, and both must give the same plan wherever the caller's pointer
// lands.
TEST(ResizePlanWords, NearestPlan) {
    qxtest::forEachLevel([&](int level) {
        for (int misalign : {0, 1, 63}) {
            SCOPED_TRACE("misalign " + std::to_string(misalign));
            int32_t planSize = 0, init = 0;
            sizesFor(level, sz(3, 10), sz(5, 3), 1, &planSize, &init);
            Memory m(static_cast<size_t>(planSize), misalign);
            for (auto fn : {tables::zebiResizeNearestInit_8u, tables::zebiResizeNearestInit_16u}) {
                ASSERT_EQ(resultOk, qxtest::impl(fn, level)(sz(3, 10), sz(5, 3), m.get()));
                qx::ResizePlan& p = m.plan();
                // The plan starts at the next multiple of 64 and not at the pointer passed in.
                // With misalign 63 it starts 1 byte on, with misalign 1 it starts 63 bytes on, and
                // an aligned pointer is used as it is.
                EXPECT_EQ(m.get() + (misalign ? 64 - misalign : 0), reinterpret_cast<uint8_t*>(&p));
                EXPECT_EQ(0x4B617389u, p.tag);
                EXPECT_EQ(13, p.weightType);
                EXPECT_EQ(1, p.kind);
                // The words are ORed together, so one comparison with zero covers them all.
                EXPECT_EQ(0, p.radiusX | p.radiusY | p.antialias | p.borderWidth[0] | p.borderWidth[3]);
                EXPECT_EQ(2, p.weightFormat);
                // Nearest does not record the image sizes or the sample type here; the linear
                // builders do. Code that needs the sizes of a nearest plan has to read them from
                // the axes.
                EXPECT_EQ(0, p.srcWidth | p.srcHeight | p.dstWidth | p.dstHeight | p.sampleType | p.reserved);
                EXPECT_EQ(nullptr, p.initBuffer);
                EXPECT_EQ(0u, bitsOf(p.cubicB) | bitsOf(p.cubicC));
                EXPECT_EQ(10, p.yAxis.srcLen);
                EXPECT_EQ(3, p.yAxis.dstLen);
                // The reduced lengths are the two lengths divided by their common factor. Here
                // 10:3 and 3:5 have none, so they equal the full lengths.
                EXPECT_EQ(10, p.yAxis.srcReduced);
                EXPECT_EQ(3, p.yAxis.dstReduced);
                EXPECT_EQ(3, p.xAxis.srcReduced);
                EXPECT_EQ(5, p.xAxis.dstReduced);
                // The tables follow the 168-byte header without a gap, y before x: three y entries
                // take 12 bytes, so x starts at 180. Offsets count from the aligned start of the
                // plan.
                EXPECT_EQ(168u, m.offsetOf(p.yAxis.indexTable));
                EXPECT_EQ(168u + 12, m.offsetOf(p.xAxis.indexTable));
                for (const qx::ResizeAxis* a : {&p.xAxis, &p.yAxis}) {
                    EXPECT_EQ(nullptr, a->floatWeights);
                    EXPECT_EQ(nullptr, a->doubleWeights);
                    EXPECT_EQ(nullptr, a->q14Weights);
                    EXPECT_EQ(0, a->lowCount | a->highCount | a->reserved);
                }
                EXPECT_EQ((std::vector<int32_t>{0, 0, 1, 2, 2}), indices(p.xAxis));
                EXPECT_EQ((std::vector<int32_t>{1, 4, 8}), indices(p.yAxis));
                EXPECT_TRUE(m.guardsIntact());
            }
        }
    });
}

// Each expected index is ceil((2 * i + 1) * src / (2 * dst)) - 1: the source pixel under the
// centre of destination pixel i, where a centre exactly on a boundary goes to the lower pixel. For
// 10 to 3 the centres lie at 1.67, 5 and 8.33, which gives 1, 4 and 8; plain truncation would give
// 5 in the middle.
TEST(ResizePlanWords, NearestIndexRule) {
    struct Case {
        int32_t src, dst;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {4, 2, {0, 2}},          {2, 4, {0, 0, 1, 1}},    {4, 8, {0, 0, 1, 1, 2, 2, 3, 3}}, {10, 3, {1, 4, 8}},    {2, 6, {0, 0, 0, 1, 1, 1}}, {6, 3, {0, 2, 4}},
        {7, 7, {0, 1, 2, 3, 4, 5, 6}}, {1, 5, {0, 0, 0, 0, 0}}, {3, 5, {0, 0, 1, 2, 2}},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.src) + " to " + std::to_string(c.dst));
            Memory m(4096);
            ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeNearestInit_8u, level)(sz(c.src, 1), sz(c.dst, 1), m.get()));
            EXPECT_EQ(c.expected, indices(m.plan().xAxis));
        }
    });
}

// The 8u linear builder stores weights as 16-bit integers in which 16384 means 1. The two axes are
// laid out differently: y keeps one weight per position, x keeps a pair.
TEST(ResizePlanWords, FixedPointLinearPlan) {
    qxtest::forEachLevel([&](int level) {
        Memory m(1024);
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeLinearInit_8u, level)(sz(3, 3), sz(5, 5), m.get()));
        qx::ResizePlan& p = m.plan();
        EXPECT_EQ(7, p.weightType);
        EXPECT_EQ(2, p.kind);
        EXPECT_EQ(1, p.radiusX);
        EXPECT_EQ(1, p.radiusY);
        EXPECT_EQ(1, p.borderWidth[0] & p.borderWidth[1] & p.borderWidth[2] & p.borderWidth[3]);
        EXPECT_EQ(1, p.weightFormat);
        EXPECT_EQ(1, p.sampleType);
        EXPECT_EQ(3, p.srcWidth);
        EXPECT_EQ(5, p.dstHeight);
        // Position i lies at (i + 0.5) * 3 / 5 - 0.5, that is -0.2, 0.4, 1, 1.6 and 2.2. The index
        // is the floor, so the first entry is -1: a table entry may lie outside the source, and
        // the border counts tell how many do.
        const std::vector<int32_t> idx{-1, 0, 1, 1, 2};
        EXPECT_EQ(idx, indices(p.yAxis));
        EXPECT_EQ(idx, indices(p.xAxis));
        EXPECT_EQ(168u + 40, m.offsetOf(p.yAxis.q14Weights));
        EXPECT_EQ(168u + 40 + 10, m.offsetOf(p.xAxis.q14Weights));
        // Only the weight of the upper neighbour is kept, cut off and not rounded: 0.4 * 16384 =
        // 6553.6 is stored as 6553, and 0.2 * 16384 = 3276.8 as 3276.
        EXPECT_EQ((std::vector<int16_t>{13107, 6553, 0, 9830, 3276}),
                  std::vector<int16_t>(p.yAxis.q14Weights, p.yAxis.q14Weights + 5));
        // Each pair holds the lower weight, then the upper one. The lower is 16384 minus the
        // stored upper weight, 16384 - 13107 = 3277, so a pair always adds up to 16384 and a flat
        // area keeps its value.
        EXPECT_EQ((std::vector<int16_t>{3277, 13107, 9831, 6553, 16384, 0, 6554, 9830, 13108, 3276}),
                  std::vector<int16_t>(p.xAxis.q14Weights, p.xAxis.q14Weights + 10));
        for (const qx::ResizeAxis* a : {&p.xAxis, &p.yAxis}) {
            EXPECT_EQ(nullptr, a->floatWeights);
            EXPECT_EQ(nullptr, a->doubleWeights);
            // One position has its lower neighbour before the source (index -1), and one has its
            // upper neighbour after it (index 2, neighbour 3 of a source that ends at 2).
            EXPECT_EQ(1, a->lowCount);
            EXPECT_EQ(1, a->highCount);
        }

        // Unequal destination sides show the order and width of the tables: 168 + 4 * 50 = 368, +
        // 4 * 100 = 768, + 2 * 50 = 868. A swapped axis or a wrong element size would move one of
        // these.
        Memory big(2048);
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeLinearInit_8u, level)(sz(400, 200), sz(100, 50), big.get()));
        qx::ResizePlan& q = big.plan();
        EXPECT_EQ(168u, big.offsetOf(q.yAxis.indexTable));
        EXPECT_EQ(368u, big.offsetOf(q.xAxis.indexTable));
        EXPECT_EQ(768u, big.offsetOf(q.yAxis.q14Weights));
        EXPECT_EQ(868u, big.offsetOf(q.xAxis.q14Weights));

        Memory ten(1024);
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeLinearInit_8u, level)(sz(10, 10), sz(3, 3), ten.get()));
        EXPECT_EQ((std::vector<int32_t>{1, 4, 7}), indices(ten.plan().yAxis));
        EXPECT_EQ((std::vector<int16_t>{2730, 8192, 13653}),
                  std::vector<int16_t>(ten.plan().yAxis.q14Weights, ten.plan().yAxis.q14Weights + 3));

        Memory half(1024);
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeLinearInit_8u, level)(sz(4, 4), sz(2, 2), half.get()));
        EXPECT_EQ((std::vector<int16_t>{8192, 8192, 8192, 8192}),
                  std::vector<int16_t>(half.plan().xAxis.q14Weights, half.plan().xAxis.q14Weights + 4));
        // When shrinking by two, the positions 0.5 and 2.5 have both neighbours inside the source,
        // so neither end needs border handling.
        EXPECT_EQ(0, half.plan().xAxis.lowCount | half.plan().xAxis.highCount);
    });
}

// Expected positions for one axis, shared by the float linear test (radius 1) and the cubic test
// (radius 2). The fraction is the distance from the indexed source pixel to the position.
struct FractionCase {
    int32_t src, dst;
    std::vector<int32_t> index;
    std::vector<float> fraction;
    // A position counts as low when index - radius + 1 falls below 0, and as high when index +
    // radius passes the last source pixel. For 2 to 4 with radius 2, the indices -1, 0 and 0 are
    // low and 0, 0 and 1 are high, so one position can be in both counts.
    int32_t low1, high1, low2, high2;  // counts with radius 1 and 2
};

const FractionCase fractionCases[] = {
    {2, 4, {-1, 0, 0, 1}, {0.75f, 0.25f, 0.75f, 0.25f}, 1, 1, 3, 3},
    {4, 2, {0, 2}, {0.5f, 0.5f}, 0, 0, 1, 1},
    {4, 8, {-1, 0, 0, 1, 1, 2, 2, 3}, {0.75f, 0.25f, 0.75f, 0.25f, 0.75f, 0.25f, 0.75f, 0.25f}, 1, 1, 3, 3},
    {10, 3, {1, 4, 7}, {1.0f / 6.0f, 0.5f, 5.0f / 6.0f}, 0, 0, 0, 0},
    {7, 7, {0, 1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 0, 0, 0}, 0, 1, 1, 2},
    {3, 5, {-1, 0, 1, 1, 2}, {0.8f, 0.4f, 0.0f, 0.6f, 0.2f}, 1, 1, 2, 3},
};

// The 16u linear builder stores one float fraction per position on both axes, not pairs for x.
// Source and destination are square, so one expected list serves both axes.
TEST(ResizePlanWords, FloatLinearPlan) {
    qxtest::forEachLevel([&](int level) {
        for (const FractionCase& c : fractionCases) {
            SCOPED_TRACE(std::to_string(c.src) + " to " + std::to_string(c.dst));
            Memory m(2048);
            ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeLinearInit_16u, level)(sz(c.src, c.src), sz(c.dst, c.dst), m.get()));
            qx::ResizePlan& p = m.plan();
            EXPECT_EQ(13, p.weightType);
            EXPECT_EQ(2, p.weightFormat);
            EXPECT_EQ(5, p.sampleType);
            // Two index tables of 4 * dst bytes come first, then the y fractions and then the x
            // fractions, each of 4 * dst bytes.
            EXPECT_EQ(168u + 8 * c.dst, m.offsetOf(p.yAxis.floatWeights));
            EXPECT_EQ(168u + 12 * c.dst, m.offsetOf(p.xAxis.floatWeights));
            for (const qx::ResizeAxis* a : {&p.xAxis, &p.yAxis}) {
                EXPECT_EQ(c.index, indices(*a));
                for (int i = 0; i < c.dst; ++i) EXPECT_FLOAT_EQ(c.fraction[i], a->floatWeights[i]) << i;
                EXPECT_EQ(c.low1, a->lowCount);
                EXPECT_EQ(c.high1, a->highCount);
                EXPECT_EQ(nullptr, a->q14Weights);
                EXPECT_EQ(nullptr, a->doubleWeights);
            }
        }
    });
}

// The position of 3 -> 7 destination pixel 3 is exactly source pixel 1:
// levels 0 to 3 round twice and land on it, level 4 rounds once and lands
// just below it.
TEST(ResizePlanWords, FusedPositionsAtLevelFour) {
    // The position is 3.5 * (3 / 7) - 0.5, and 3 / 7 has no exact binary form. Rounding the
    // product gives exactly 1.5 and hides the error; a fused multiply-subtract keeps it, so the
    // floor becomes 0.
    qxtest::forEachLevel([&](int level) {
        Memory f(2048), q(2048);
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeLinearInit_16u, level)(sz(3, 3), sz(7, 7), f.get()));
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeLinearInit_8u, level)(sz(3, 3), sz(7, 7), q.get()));
        const qx::ResizeAxis& fx = f.plan().xAxis;
        const qx::ResizeAxis& qxa = q.plan().xAxis;
        if (level == 4) {
            EXPECT_EQ(0, fx.indexTable[3]);
            // The fraction is just below 1 as a double and becomes exactly 1 when narrowed to
            // float. Index 0 with fraction 1 picks the same source pixel as index 1 with fraction
            // 0, so only the tables differ and not the sampled pixel.
            EXPECT_EQ(1.0f, fx.floatWeights[3]);
            EXPECT_EQ(0, qxa.indexTable[3]);
            // The x weights are pairs, so position 3 sits at entries 6 and 7.
            EXPECT_EQ(0, qxa.q14Weights[6]);
            EXPECT_EQ(16384, qxa.q14Weights[7]);
        } else {
            EXPECT_EQ(1, fx.indexTable[3]);
            EXPECT_EQ(0.0f, fx.floatWeights[3]);
            EXPECT_EQ(1, qxa.indexTable[3]);
            EXPECT_EQ(16384, qxa.q14Weights[6]);
            EXPECT_EQ(0, qxa.q14Weights[7]);
        }
    });
}

// Calls the core builder directly, as it takes the sample type as an argument and the 64-bit type
// needs fractions stored as doubles. The sides are all different, so x and y tables can't be
// mistaken for each other.
TEST(ResizePlanWords, DoubleFractionPlan) {
    qxtest::forEachLevel([&](int level) {
        const qx::ResizeCores& cores = coresOf(level);
        Memory m(4096);
        ASSERT_EQ(resultOk, cores.linearInit16u(2, 3, 4, 5, sample64, qx::resizePlanTag, m.get()));
        qx::ResizePlan& p = m.plan();
        EXPECT_EQ(19, p.weightType);
        EXPECT_EQ(19, p.sampleType);
        // index tables end at 168 + 20 + 16 = 204
        EXPECT_EQ(256u, m.offsetOf(p.yAxis.doubleWeights));
        EXPECT_EQ(320u, m.offsetOf(p.xAxis.doubleWeights));
        EXPECT_EQ(nullptr, p.xAxis.floatWeights);
        EXPECT_EQ((std::vector<int32_t>{-1, 0, 0, 1}), indices(p.xAxis));
        EXPECT_EQ(0.75, p.xAxis.doubleWeights[0]);
        EXPECT_EQ(0.25, p.xAxis.doubleWeights[1]);
        EXPECT_EQ(1, p.xAxis.lowCount);
        EXPECT_EQ(1, p.xAxis.highCount);
        // 3 -> 5 unrounded: 0.8 is not a float.
        const double x = 0.5 * (3.0 / 5.0) - 0.5;
        // An exact comparison holds at level 4 too: multiplying by 0.5 does not round, so fused
        // and separate evaluation give the same double for the first position.
        EXPECT_EQ(x - floor(x), p.yAxis.doubleWeights[0]);

        // The fixed-point builder refuses a 16-bit sample type, although its sizes are good.
        ASSERT_EQ(resultUnsupportedMode, cores.linearInit8u(2, 2, 4, 4, sampleU16, qx::resizePlanTag, m.get()));
    });
}

// The axis routines serve only their radii: others write no entries and
// zero the counts.
TEST(ResizeAxisTables, UnservedRadii) {
    qxtest::forEachLevel([&](int level) {
        const qx::ResizeCores& cores = coresOf(level);
        int32_t index[4] = {7, 7, 7, 7};
        int16_t q14[8] = {7, 7, 7, 7, 7, 7, 7, 7};
        double d[4] = {7, 7, 7, 7};
        // A 2 to 4 axis made by hand, with no plan around it. The table entries start at 7, so an
        // entry that was wrongly written shows up.
        qx::ResizeAxis a{2, 4, 1, 2, index, nullptr, nullptr, nullptr, 0, 9, 9};
        cores.axisQ14(&a, q14, 2, 1);
        EXPECT_EQ(0, a.lowCount | a.highCount);
        EXPECT_EQ(7, index[0]);
        EXPECT_EQ(7, q14[0]);
        // Set again because the routine above has just zeroed the counts. Without this, the next
        // check would pass even if the second routine left them alone.
        a.lowCount = a.highCount = 9;
        cores.axisDoubleFractions(&a, d, 5);
        EXPECT_EQ(0, a.lowCount | a.highCount);
        EXPECT_EQ(7.0, d[0]);
        // Radius 4 is served. On a source of 2 pixels its reach passes both ends from any of the
        // four positions, so both counts equal the full length.
        cores.axisDoubleFractions(&a, d, 4);
        EXPECT_EQ(0.75, d[0]);
        EXPECT_EQ(4, a.lowCount);  // every x is below 3
        EXPECT_EQ(4, a.highCount);
    });
}

// Border counts with radius 2, from the cubic builder.
TEST(ResizePlanWords, CubicCountsAndLayout) {
    qxtest::forEachLevel([&](int level) {
        for (const FractionCase& c : fractionCases) {
            // Cubic needs at least 4 source pixels on each side, so the smaller cases would be
            // refused.
            if (c.src < 4) continue;
            SCOPED_TRACE(std::to_string(c.src) + " to " + std::to_string(c.dst));
            Memory m(4096), init(1024);
            ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeCubicInit_8u, level)(sz(c.src, c.src), sz(c.dst, c.dst), 0.0f, 0.5f, m.get(), init.get()));
            EXPECT_EQ(c.low2, m.plan().xAxis.lowCount);
            EXPECT_EQ(c.high2, m.plan().xAxis.highCount);
            EXPECT_EQ(c.index, indices(m.plan().yAxis));
        }
        int32_t planSize = 0, initSize = 0;
        // The second half uses exactly the reported sizes and a pointer misaligned by 5, so the
        // guard checks at the end would catch a table running past either buffer.
        sizesFor(level, sz(9, 9), sz(7, 5), 6, &planSize, &initSize);
        Memory m(static_cast<size_t>(planSize), 5), init(static_cast<size_t>(initSize));
        const float b = 0.25f, cc = 0.75f;
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeCubicInit_8u, level)(sz(9, 9), sz(7, 5), b, cc, m.get(), init.get()));
        qx::ResizePlan& p = m.plan();
        EXPECT_EQ(13, p.weightType);
        EXPECT_EQ(6, p.kind);
        EXPECT_EQ(2, p.radiusX);
        EXPECT_EQ(2, p.radiusY);
        EXPECT_EQ(2, p.borderWidth[0] & p.borderWidth[1] & p.borderWidth[2] & p.borderWidth[3]);
        EXPECT_EQ(2, p.weightFormat);
        EXPECT_EQ(1, p.sampleType);
        // Compared by bits, since B and C must be stored exactly as passed in.
        EXPECT_EQ(bitsOf(b), bitsOf(p.cubicB));
        EXPECT_EQ(bitsOf(cc), bitsOf(p.cubicC));
        EXPECT_EQ(init.get(), p.initBuffer);
        EXPECT_EQ(168u, m.offsetOf(p.yAxis.indexTable));
        EXPECT_EQ(188u, m.offsetOf(p.xAxis.indexTable));
        // The index tables end at 188 + 4 * 7 = 216 and the y weights start at 224. Each position
        // takes four floats, so the five y positions end at 304.
        EXPECT_EQ(224u, m.offsetOf(p.yAxis.floatWeights));
        EXPECT_EQ(320u, m.offsetOf(p.xAxis.floatWeights));  // 16 bytes after 4 * 5 weights
        EXPECT_EQ(nullptr, p.xAxis.q14Weights);
        EXPECT_EQ(nullptr, p.yAxis.doubleWeights);
        EXPECT_TRUE(m.guardsIntact());
        EXPECT_TRUE(init.guardsIntact());
        // The init buffer holds the y fractions, then the x fractions.
        const float* fr = reinterpret_cast<const float*>(init.get());
        // The first y position is 0.5 * 9 / 5 - 0.5 = 0.4, with index 0. The x fractions start at
        // entry 5 because the destination is 5 high.
        EXPECT_FLOAT_EQ(static_cast<float>((0.5 * 9.0 / 5.0 - 0.5) - 0.0), fr[0]);
        EXPECT_FLOAT_EQ(static_cast<float>(0.5 * 9.0 / 7.0 - 0.5), fr[5]);
    });
}

// Expected weights for one pair (B, C). The four taps lie at distances 1 + t, t, 1 - t and 2 - t
// from the position, where t is its fraction.
struct WeightCase {
    float b, c;
    RegionSize src, dst;
    float w[4];  // weights of the first position
};

// Equal sizes give t = 0 and halving gives t = 0.5, two points where the weights can be worked out
// by hand. For B = 0 and C = 0.5 at t = 0.5 they are -1/16, 9/16, 9/16 and -1/16, which add up to
// 1. B = 1 and C = 0 spreads weight over three taps even at t = 0.
TEST(ResizeCubicWeights, KnownWeights) {
    const WeightCase cases[] = {
        {0.0f, 0.5f, {4, 4}, {4, 4}, {0.0f, 1.0f, 0.0f, 0.0f}},
        {-0.0f, 0.5f, {4, 4}, {4, 4}, {0.0f, 1.0f, 0.0f, 0.0f}},
        {0.0f, 0.5f, {8, 8}, {4, 4}, {-0.0625f, 0.5625f, 0.5625f, -0.0625f}},
        {1.0f, 0.0f, {4, 4}, {4, 4}, {static_cast<float>(1.0 / 6.0), static_cast<float>(2.0 / 3.0), static_cast<float>(1.0 / 6.0), 0.0f}},
        {0.0f, 0.0f, {8, 8}, {4, 4}, {0.0f, 0.5f, 0.5f, 0.0f}},  // general: B = C = 0 at t = 0.5
    };
    qxtest::forEachLevel([&](int level) {
        for (const WeightCase& c : cases) {
            SCOPED_TRACE("B " + std::to_string(c.b) + " C " + std::to_string(c.c));
            Memory m(4096), init(1024);
            ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeCubicInit_16u, level)(c.src, c.dst, c.b, c.c, m.get(), init.get()));
            for (const qx::ResizeAxis* a : {&m.plan().xAxis, &m.plan().yAxis})
                for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(c.w[k], a->floatWeights[k]) << k;
        }
    });
}

// The weights of a plan are those of the routine its (B, C) selects,
// evaluated on the fractions left in the init buffer.
TEST(ResizeCubicWeights, RoutineSelection) {
    // Finds out which routine the builder used from the bits of its weights: the test runs the
    // expected routine on the same fractions and compares.
    qxtest::forEachLevel([&](int level) {
        const qx::ResizeCores& cores = coresOf(level);
        const RegionSize src = sz(97, 89), dst = sz(131, 127);
        struct Sel {
            float b, c;
            int routine;  // 0 general, 1 (0.5, 0.3), 2 (1, 0), 3 (0, 0.5)
        };
        // The pair is matched by float equality. -0 therefore selects the same routine as +0, the
        // next distinguishable value after 0.3 falls back to the general routine, and so does NaN,
        // which equals nothing.
        const Sel sels[] = {{0.5f, 0.3f, 1},         {0.5f, 0.3000001f, 0}, {1.0f, 0.0f, 2},
                            {1.0f, -0.0f, 2},        {0.0f, 0.5f, 3},       {-0.0f, 0.5f, 3},
                            {0.3f, 0.5f, 0},         {NAN, 0.5f, 0}};
        bool sawDifference = false;
        for (const Sel& s : sels) {
            SCOPED_TRACE("B " + std::to_string(s.b) + " C " + std::to_string(s.c));
            Memory m(8192), init(2048);
            ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeCubicInit_8u, level)(src, dst, s.b, s.c, m.get(), init.get()));
            const float* fy = reinterpret_cast<const float*>(init.get());
            // The init buffer holds dst.height y fractions first, so the x fractions start right
            // behind them.
            const float* fx = fy + dst.height;
            std::vector<float> ex(4 * dst.width), ey(4 * dst.height), gx(4 * dst.width);
            switch (s.routine) {
                case 1: cores.cubicWeightsB05C03(fx, dst.width, ex.data()); cores.cubicWeightsB05C03(fy, dst.height, ey.data()); break;
                case 2: cores.cubicWeightsB1C0(fx, dst.width, ex.data()); cores.cubicWeightsB1C0(fy, dst.height, ey.data()); break;
                case 3: cores.cubicWeightsB0C05(fx, dst.width, ex.data()); cores.cubicWeightsB0C05(fy, dst.height, ey.data()); break;
                default: cores.cubicWeightsGeneral(fx, s.b, s.c, dst.width, ex.data()); cores.cubicWeightsGeneral(fy, s.b, s.c, dst.height, ey.data()); break;
            }
            cores.cubicWeightsGeneral(fx, s.b, s.c, dst.width, gx.data());
            // Compares bytes, because NaN weights would fail an ordinary comparison even when they
            // are the same, and because a difference in the last bit has to count.
            EXPECT_EQ(0, memcmp(ex.data(), m.plan().xAxis.floatWeights, ex.size() * 4));
            EXPECT_EQ(0, memcmp(ey.data(), m.plan().yAxis.floatWeights, ey.size() * 4));
            // The general routine gives nearly the same weights as the fixed one. Only if at least
            // one bit differs does the match above prove which of the two the builder called.
            if (s.routine == 1 && memcmp(ex.data(), gx.data(), ex.size() * 4) != 0) sawDifference = true;
            if (std::isnan(s.b)) {
                // Taps at distance 2 or more are 0, closer ones NaN.
                for (int i = 0; i < dst.width; ++i)
                    for (int k = 0; k < 4; ++k) {
                        const float w = m.plan().xAxis.floatWeights[4 * i + k];
                        EXPECT_TRUE(std::isnan(w) || w == 0.0f);
                    }
            }
        }
        // Otherwise the (0.5, 0.3) case would not tell the routines apart.
        EXPECT_TRUE(sawDifference);
    });
}

// Over every distance a float32 fraction can produce (the multiples of
// 2^-23 from 0 to 2), the fixed-pair routines round exactly as the general
// evaluation does, but for the last bit at a known number of distances.
TEST(ResizeCubicWeights, FixedPairsAgainstTheGeneralEvaluation) {
    // Level 0 alone is checked, and still each pair needs about 2^24 comparisons.
    if (qxtest::emulated()) GTEST_SKIP() << "sixteen million distances are too many under emulation";
    const qx::ResizeCores& cores = coresOf(0);
    constexpr int chunk = 1 << 16;
    std::vector<float> t(chunk), fixed(4 * chunk), general(4 * chunk);
    struct Pair {
        void (*routine)(const float*, int32_t, float*);
        float b, c;
        int64_t expected;
    };
    // The counts are exact, so a reordered operation or a different constant in either routine is
    // likely to shift them. For B = 0 and C = 0.5 the two must agree at every distance.
    const Pair pairs[] = {{cores.cubicWeightsB1C0, 1.0f, 0.0f, 26097},
                          {cores.cubicWeightsB05C03, 0.5f, 0.3f, 5710200},
                          {cores.cubicWeightsB0C05, 0.0f, 0.5f, 0}};
    for (const Pair& p : pairs) {
        int64_t differing = 0;
        // Fraction k * 2^-23: tap 0 lies at 1 + t (1 to 2), tap 1 at t (0 to just below 1).
        for (int64_t first = 0; first <= (int64_t(1) << 23); first += chunk) {
            // The range has 2^23 + 1 fractions, one more than 128 full chunks, so a last chunk of
            // length 1 covers t = 1, where tap 0 reaches distance 2.
            const int n = static_cast<int>(std::min<int64_t>(chunk, (int64_t(1) << 23) + 1 - first));
            // Neither step rounds: integers up to 2^23 fit a float exactly, and dividing by 2^23
            // only changes the exponent.
            for (int i = 0; i < n; ++i) t[i] = static_cast<float>(first + i) / 8388608.0f;
            p.routine(t.data(), n, fixed.data());
            cores.cubicWeightsGeneral(t.data(), p.b, p.c, n, general.data());
            for (int i = 0; i < n; ++i) {
                if (bitsOf(fixed[4 * i]) != bitsOf(general[4 * i])) ++differing;
                // Tap 1 at t = 1 lies at distance 1, which tap 0 has already covered at t = 0.
                // Leaving it out counts each distance once.
                if (first + i < (int64_t(1) << 23) && bitsOf(fixed[4 * i + 1]) != bitsOf(general[4 * i + 1])) ++differing;
            }
        }
        EXPECT_EQ(p.expected, differing) << "B " << p.b << " C " << p.c;
    }
}

// The largest float below 1 makes 1 + t fall halfway between two floats, and the tie goes to 2.
// The taps are then weighted as if the position were exactly on the next source pixel, so tap 2
// gets everything.
TEST(ResizeCubicWeights, FractionJustBelowOne) {
    qxtest::forEachLevel([&](int level) {
        const qx::ResizeCores& cores = coresOf(level);
        const float t = 1.0f - 1.0f / 16777216.0f;  // c rounds to -2: distances 2, 1, 0, 1
        float w[4];
        cores.cubicWeightsB0C05(&t, 1, w);
        EXPECT_EQ(0.0f, w[0]);
        EXPECT_EQ(0.0f, w[1]);
        EXPECT_EQ(1.0f, w[2]);
        EXPECT_EQ(0.0f, w[3]);
        float g[4];
        cores.cubicWeightsGeneral(&t, 1.0f / 3.0f, 1.0f / 3.0f, 1, g);
        EXPECT_EQ(0.0f, g[0]);
        // Taps 1 and 3 both end up at distance 1, so the symmetric kernel must give them the same
        // weight.
        EXPECT_EQ(g[1], g[3]);
    });
}

// The builder flushes tiny results to zero while it computes weights, which means changing the
// thread's SSE control register. The caller must get its own mode back, and must not find an
// underflow flag it did not have before.
TEST(ResizeCubicInit, ControlRegisterRestored) {
    qxtest::forEachLevel([&](int level) {
        auto fn = qxtest::impl(tables::zebiResizeCubicInit_8u, level);
        const uint32_t original = qx::getMxcsr();
        struct Case {
            uint32_t before;
            // The mask selects the bits to compare, 0x8810 being flush-to-zero, the underflow mask
            // and the underflow flag together. The precision flag is left out as it is checked
            // separately.
            uint32_t keptMask, keptValue;  // bits that must read back so
        };
        // 0x8000 FTZ, 0x0800 UM, 0x0010 UE, 0x0020 PE.
        const Case cases[] = {
            {0x1F80u & ~0x0800u, 0x8810u, 0x0000u},
            {0x1F80u, 0x8810u, 0x0800u},
            {0x9F80u | 0x10u, 0x8810u, 0x8810u},
        };
        for (const Case& c : cases) {
            Memory m(8192), init(2048);
            qx::loadMxcsr(c.before);
            const ResultCode r = fn(sz(97, 89), sz(31, 17), 0.25f, 0.6f, m.get(), init.get());
            const uint32_t after = qx::getMxcsr();
            // The original setting comes back before any check runs, so the test framework does
            // not work under the altered mode and a failure can't carry it into later tests.
            qx::loadMxcsr(original);
            EXPECT_EQ(resultOk, r);
            EXPECT_EQ(c.keptValue, after & c.keptMask) << std::hex << after;
            EXPECT_EQ(0x20u, after & 0x20u) << "the precision flag raised by the build stays set";
            EXPECT_EQ(c.before & 0x6000u, after & 0x6000u) << "rounding mode untouched";
        }
        // A refused call leaves the register alone.
        qx::loadMxcsr(0x1F80u);
        Memory m(1024);
        EXPECT_EQ(resultNullPointer, fn(sz(8, 8), sz(4, 4), 0.0f, 0.5f, m.get(), nullptr));
        const uint32_t after = qx::getMxcsr();
        qx::loadMxcsr(original);
        // The whole word is compared here, so the refusal must not have raised even a status flag.
        EXPECT_EQ(0x1F80u, after);
    });
}

// With C this small the far taps (distances 1 + t and 2 - t) weigh less
// than the smallest normal float: the builder flushes them to zero, the
// same routine outside the builder keeps them as subnormals.
TEST(ResizeCubicInit, FlushesSubnormalWeights) {
    // Going from 8 to 5 gives the fractions 0.3, 0.9, 0.5, 0.1 and 0.7. None is zero, so the far
    // taps have a true weight other than zero and a stored zero can only come from flushing.
    qxtest::forEachLevel([&](int level) {
        const float c = 2e-38f;
        Memory m(4096), init(1024);
        const uint32_t original = qx::getMxcsr();
        // Sets flush-to-zero off for both computations. The builder has to switch it on by itself,
        // and the direct call below must run before the original setting is restored.
        qx::loadMxcsr(0x1F80u);
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeCubicInit_8u, level)(sz(8, 8), sz(5, 5), 0.0f, c, m.get(), init.get()));
        // Skips the five y fractions, as the destination is 5 high.
        const float* fx = reinterpret_cast<const float*>(init.get()) + 5;
        std::vector<float> unflushed(20);
        coresOf(level).cubicWeightsGeneral(fx, 0.0f, c, 5, unflushed.data());
        qx::loadMxcsr(original);
        const float* w = m.plan().xAxis.floatWeights;
        int subnormals = 0;
        for (int i = 0; i < 5; ++i) {
            ASSERT_NE(0.0f, fx[i]);
            for (int k : {0, 3}) {
                EXPECT_EQ(0.0f, w[4 * i + k]) << i << " " << k;
                // Counts far weights that are not zero yet lie below the smallest normal float.
                // The total must not be zero at the end, or the zeros in the plan would prove
                // nothing about flushing.
                if (unflushed[4 * i + k] != 0.0f && std::fabs(unflushed[4 * i + k]) < 1.17549435e-38f) ++subnormals;
            }
            EXPECT_GT(w[4 * i + 1], 0.0f);
            EXPECT_GT(w[4 * i + 2], 0.0f);
        }
        EXPECT_GT(subnormals, 0);
    });
}

// ---- builders: argument checks ------------------------------------------------------

TEST(ResizePlanInit, CheckOrderAndNothingWrittenOnRefusal) {
    // The expected results of the three builder families for the same arguments. They differ only
    // where a family needs more source pixels (2 per side for linear, 4 for cubic) or where cubic
    // alone needs the init buffer.
    struct Case {
        RegionSize src, dst;
        bool nullPlan, nullInit;
        ResultCode nearest, linear, cubic;
    };
    // Null pointers (-8) come before zero sizes (1), and zero sizes before negative or too small
    // ones (-6). The destination has no minimum beyond 1, so 4x4 to 1x1 is accepted by all three.
    const Case cases[] = {
        {{0, 5}, {10, 10}, false, false, 1, 1, 1},
        {{-3, 0}, {10, 10}, false, false, 1, 1, 1},
        {{5, 5}, {10, 0}, false, false, 1, 1, 1},
        {{-3, 5}, {10, 10}, false, false, -6, -6, -6},
        {{5, 5}, {10, -1}, false, false, -6, -6, -6},
        {{0, 5}, {10, 10}, true, false, -8, -8, -8},
        {{8, 8}, {4, 4}, false, true, 0, 0, -8},
        {{1, 10}, {4, 4}, false, false, 0, -6, -6},
        {{10, 1}, {4, 4}, false, false, 0, -6, -6},
        {{3, 10}, {4, 4}, false, false, 0, 0, -6},
        {{10, 3}, {4, 4}, false, false, 0, 0, -6},
        {{2, 2}, {1, 1}, false, false, 0, 0, -6},
        {{4, 4}, {1, 1}, false, false, 0, 0, 0},
        {{1, 1}, {5, 3}, false, false, 0, -6, -6},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.src.width) + "x" + std::to_string(c.src.height) + " to " +
                         std::to_string(c.dst.width) + "x" + std::to_string(c.dst.height));
            // Wraps each builder in the same signature, so one loop can run all six. Nearest and
            // linear ignore the init pointer, which is why a null one must not disturb them.
            struct Builder {
                const char* name;
                ResultCode expected;
                std::function<ResultCode(uint8_t*, uint8_t*)> run;
            };
            const Builder builders[] = {
                {"nearest 8u", c.nearest, [&](uint8_t* p, uint8_t*) { return qxtest::impl(tables::zebiResizeNearestInit_8u, level)(c.src, c.dst, p); }},
                {"nearest 16u", c.nearest, [&](uint8_t* p, uint8_t*) { return qxtest::impl(tables::zebiResizeNearestInit_16u, level)(c.src, c.dst, p); }},
                {"linear 8u", c.linear, [&](uint8_t* p, uint8_t*) { return qxtest::impl(tables::zebiResizeLinearInit_8u, level)(c.src, c.dst, p); }},
                {"linear 16u", c.linear, [&](uint8_t* p, uint8_t*) { return qxtest::impl(tables::zebiResizeLinearInit_16u, level)(c.src, c.dst, p); }},
                {"cubic 8u", c.cubic, [&](uint8_t* p, uint8_t* i) { return qxtest::impl(tables::zebiResizeCubicInit_8u, level)(c.src, c.dst, 0.5f, 0.3f, p, i); }},
                {"cubic 16u", c.cubic, [&](uint8_t* p, uint8_t* i) { return qxtest::impl(tables::zebiResizeCubicInit_16u, level)(c.src, c.dst, 0.5f, 0.3f, p, i); }},
            };
            for (const Builder& b : builders) {
                SCOPED_TRACE(b.name);
                Memory plan(2048, 3), init(512);
                const ResultCode r = b.run(c.nullPlan ? nullptr : plan.get(), c.nullInit ? nullptr : init.get());
                EXPECT_EQ(b.expected, r);
                if (r != resultOk) {
                    // A refused build must not have written anything, not even a tag, or the
                    // memory might later pass for a plan.
                    EXPECT_TRUE(plan.untouched());
                    EXPECT_TRUE(init.untouched());
                } else {
                    EXPECT_EQ(qx::resizePlanTag, plan.plan().tag);
                }
            }
        }
    });
}

// The memory already holds a good plan when the refused calls arrive. They must leave it byte for
// byte, so a caller can go on using it after a failed rebuild.
TEST(ResizePlanInit, RefusalKeepsAnEarlierPlan) {
    qxtest::forEachLevel([&](int level) {
        Memory m(2048);
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeLinearInit_8u, level)(sz(5, 6), sz(9, 7), m.get()));
        const std::vector<uint8_t> built = m.contents();
        EXPECT_EQ(resultBadSize, qxtest::impl(tables::zebiResizeLinearInit_8u, level)(sz(1, 6), sz(9, 7), m.get()));
        EXPECT_EQ(resultNothingToDo, qxtest::impl(tables::zebiResizeNearestInit_8u, level)(sz(5, 6), sz(0, 7), m.get()));
        EXPECT_EQ(built, m.contents());
    });
}

// The tables and scalar words of a plan, without its pointer words.
std::vector<uint8_t> tableImage(qx::ResizePlan& p, int kind) {
    std::vector<uint8_t> out;
    auto add = [&](const void* q, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(q);
        out.insert(out.end(), b, b + n);
    };
    // Takes the scalars at the front, then those from weightFormat on.
    add(&p, 40);
    add(&p.weightFormat, 168 - 128 - 8);
    for (qx::ResizeAxis* a : {&p.yAxis, &p.xAxis}) {
        // The four lengths of an axis, full and reduced. The table pointers behind them are
        // skipped and the two border counts follow.
        add(a, 16);
        add(&a->lowCount, 8);
        const size_t n = static_cast<size_t>(a->dstLen);
        add(a->indexTable, 4 * n);
        // Fixed-point x weights are pairs, 4 bytes per position, against 2 bytes for y. Cubic has
        // four floats, 16 bytes, on both axes.
        if (kind == 2) add(a->q14Weights, (a == &p.xAxis ? 4 : 2) * n);
        if (kind == 5) add(a->floatWeights, 4 * n);
        if (kind == 6) add(a->floatWeights, 16 * n);
    }
    return out;
}

// Random sizes: every builder stays inside the size it reported; levels 0
// to 3 build identical plans; 8u and 16u twins build identical plans;
// level 4 differs only where a position is a whole number.
TEST(ResizePlanInit, LevelsAgreeAndPlansFitTheirSize) {
    // The seed is fixed, so the same sizes come up in each run and a failure can be repeated.
    qxtest::Random rng(808);
    const int rounds = qxtest::emulated() ? 12 : 60;
    for (int round = 0; round < rounds; ++round) {
        // Source sides start at 4, the least that cubic accepts, so that all four kinds can be
        // built from the same sizes.
        const RegionSize src = sz(rng.uniform(4, 300), rng.uniform(4, 300));
        const RegionSize dst = sz(rng.uniform(1, 300), rng.uniform(1, 300));
        SCOPED_TRACE(std::to_string(src.width) + "x" + std::to_string(src.height) + " to " +
                     std::to_string(dst.width) + "x" + std::to_string(dst.height));
        for (int kind : {1, 2, 5, 6}) {
            SCOPED_TRACE("kind " + std::to_string(kind));
            std::vector<uint8_t> reference;
            std::vector<int32_t> referenceIndex;
            std::vector<float> referenceFraction;
            std::vector<int16_t> referenceQ14;
            qxtest::forEachLevel([&](int level) {
                int32_t planSize = 0, initSize = 0;
                sizesFor(level, src, dst, kind == 5 ? 2 : kind, &planSize, &initSize);
                // The reported size holds the plan wherever P lands.
                Memory m(static_cast<size_t>(planSize), rng.uniform(0, 63));
                Memory m16(static_cast<size_t>(planSize), 0);
                Memory init(static_cast<size_t>(initSize));
                // r16 starts as a success because the two linear kinds have no twin to compare:
                // their 8u and 16u builders store different weight types.
                ResultCode r = resultBadPlan, r16 = resultOk;
                if (kind == 1) {
                    r = qxtest::impl(tables::zebiResizeNearestInit_8u, level)(src, dst, m.get());
                    r16 = qxtest::impl(tables::zebiResizeNearestInit_16u, level)(src, dst, m16.get());
                } else if (kind == 2) {
                    r = qxtest::impl(tables::zebiResizeLinearInit_8u, level)(src, dst, m.get());
                } else if (kind == 5) {
                    r = qxtest::impl(tables::zebiResizeLinearInit_16u, level)(src, dst, m.get());
                } else {
                    r = qxtest::impl(tables::zebiResizeCubicInit_8u, level)(src, dst, 0.5f, 0.3f, m.get(), init.get());
                    r16 = qxtest::impl(tables::zebiResizeCubicInit_16u, level)(src, dst, 0.5f, 0.3f, m16.get(), init.get());
                }
                ASSERT_EQ(resultOk, r);
                ASSERT_EQ(resultOk, r16);
                EXPECT_TRUE(m.guardsIntact());
                EXPECT_TRUE(m16.guardsIntact());
                EXPECT_TRUE(init.guardsIntact());
                qx::ResizePlan& p = m.plan();
                // Source indices never step back along an axis, which is what lets the border
                // positions form one run at each end.
                for (const qx::ResizeAxis* a : {&p.xAxis, &p.yAxis})
                    for (int i = 1; i < a->dstLen; ++i) ASSERT_LE(a->indexTable[i - 1], a->indexTable[i]);
                const std::vector<uint8_t> image = tableImage(p, kind);
                if (kind == 1 || kind == 6) {
                    EXPECT_EQ(image, tableImage(m16.plan(), kind)) << "8u and 16u twins";
                }
                // Level 0 supplies the reference that the other branches read, so it must be
                // visited first.
                if (level == 0) {
                    reference = image;
                    referenceIndex.assign(p.xAxis.indexTable, p.xAxis.indexTable + dst.width);
                    if (kind == 5) referenceFraction.assign(p.xAxis.floatWeights, p.xAxis.floatWeights + dst.width);
                    if (kind == 6) referenceFraction.assign(p.xAxis.floatWeights, p.xAxis.floatWeights + 4 * dst.width);
                    if (kind == 2) referenceQ14.assign(p.xAxis.q14Weights, p.xAxis.q14Weights + 2 * dst.width);
                } else if (level < 4 || kind == 1) {
                    EXPECT_EQ(reference, image) << "level " << level;
                } else {
                    for (int i = 0; i < dst.width; ++i) {
                        const int32_t k = p.xAxis.indexTable[i];
                        // The one index change allowed at level 4: a position on a whole number
                        // lands just below it. The fraction then reads 1 instead of 0, which still
                        // means the same point.
                        if (k == referenceIndex[i] - 1) {
                            if (kind == 5) {
                                EXPECT_EQ(1.0f, p.xAxis.floatWeights[i]);
                                EXPECT_EQ(0.0f, referenceFraction[i]);
                            }
                        } else {
                            ASSERT_EQ(referenceIndex[i], k) << "position " << i;
                            if (kind == 5) {
                                // The tolerance is about one float step near 1, 2^-23 = 1.19e-7.
                                // Cubic weights get a little more, as each is a polynomial in the
                                // fraction.
                                EXPECT_NEAR(referenceFraction[i], p.xAxis.floatWeights[i], 1.2e-7) << i;
                            }
                            for (int k = 0; kind == 6 && k < 4; ++k)
                                EXPECT_NEAR(referenceFraction[4 * i + k], p.xAxis.floatWeights[4 * i + k], 4e-7) << i;
                            // Weights are cut off and not rounded, so a tiny change in the
                            // fraction can move one across a whole number and change it by 1.
                            for (int k = 0; kind == 2 && k < 2; ++k)
                                EXPECT_NEAR(referenceQ14[2 * i + k], p.xAxis.q14Weights[2 * i + k], 1) << i;
                        }
                    }
                }
            });
        }
    }
}

}  // namespace
