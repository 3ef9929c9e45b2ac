// Lookups: every export at every level against a plain per-sample model on
// widths 1 to 65 with odd steps and odd addresses, guard bytes around the
// region and the fourth AC4 sample untouched; the check order with nothing
// written on refusal; the small-image path of 16-bit step plans (binary
// search over the saved levels, which can disagree with the table for
// levels out of order); and all 21 members of the kernel set through the
// per-level tables, on the alignments that pick their different paths.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "test_lut_support.h"

namespace {

using luttest::Built;
using luttest::Channel;
using qxtest::GuardedImage;
namespace tables = qx::tables;

using Apply8 = ResultCode(QXIP_CALL*)(uint8_t*, int32_t, RegionSize, const LutPlan*);
using Apply16 = ResultCode(QXIP_CALL*)(uint16_t*, int32_t, RegionSize, const LutPlan*);

// samples and mapped differ for AC4 alone, where pixels advance by 4 bytes but 3 go through
// tables. layout serves two ends: it picks the entry point in applyAt and is the layout the tests
// build matching plans with.
struct Export {
    const char* name;
    bool wide;
    int32_t layout;
    int samples;  // per pixel in memory
    int mapped;   // of which mapped
};
// The order matters. Tests below take entry 2 as the 8-bit AC4 export and entries 3 and 4 as the
// 16-bit ones, and ChecksInOrderWithNothingWritten pairs entry i with own[i]. A new export needs
// those indexes checked, and a branch in applyAt.
const Export exportsList[] = {{"8u C1", false, layoutC1, 1, 1},
                              {"8u C3", false, layoutC3, 3, 3},
                              {"8u AC4", false, layoutAC4, 4, 3},
                              {"16u C1", true, layoutC1, 1, 1},
                              {"16u C3", true, layoutC3, 3, 3}};

// Pointer, step, size and plan go through unexamined, so the check tests can hand null and
// negative arguments to the export itself. step counts bytes for both widths. A layout that is not
// named falls to the last branch: AC4 for 8-bit, C3 for 16-bit.
ResultCode applyAt(const Export& e, int level, void* p, int32_t step, RegionSize size, const LutPlan* plan) {
    if (!e.wide) {
        const Apply8 f = e.layout == layoutC1   ? qxtest::impl(tables::zebiLUT_8u_C1IR, level)
                         : e.layout == layoutC3 ? qxtest::impl(tables::zebiLUT_8u_C3IR, level)
                                                : qxtest::impl(tables::zebiLUT_8u_AC4IR, level);
        return f(static_cast<uint8_t*>(p), step, size, plan);
    }
    const Apply16 f = e.layout == layoutC1 ? qxtest::impl(tables::zebiLUT_16u_C1IR, level)
                                           : qxtest::impl(tables::zebiLUT_16u_C3IR, level);
    return f(static_cast<uint16_t*>(p), step, size, plan);
}

// Sample s of a pixel through channel s's table of the plan.
int tableEntry(const LutPlan* plan, bool wide, int channel, int x) {
    // Channel tables lie back to back, 256 bytes each for 8-bit plans: channel 1, sample 5 is byte
    // 261. A 16-bit table has 65536 two-byte entries, 131072 bytes, so the same lookup starts at
    // byte 131072 + 10 = 131082.
    if (!wide) return plan->tables[256 * channel + x];
    uint16_t v;
    // Copying the two bytes keeps the read valid at an odd address, which a direct uint16_t load
    // would not guarantee.
    memcpy(&v, plan->tables + 131072 * channel + 2 * x, 2);
    return v;
}

// The expected image: every mapped sample through its table, the rest unchanged.
std::vector<uint8_t> expectedImage(const GuardedImage& img, const Export& e, const LutPlan* plan, int width) {
    // Starting from the current pixels is what keeps the fourth AC4 sample as it was, since the
    // loop visits the first e.mapped samples of each pixel and leaves the others. Call this before
    // the lookup: the exports overwrite their input.
    std::vector<uint8_t> out = img.pixels();
    const int sampleBytes = e.wide ? 2 : 1;
    for (size_t row = 0; row < static_cast<size_t>(img.height()); ++row)
        for (int x = 0; x < width; ++x)
            for (int s = 0; s < e.mapped; ++s) {
                // Rows are packed here at rowBytes() apart, without the gaps the image step
                // leaves. With three 16-bit samples per pixel, sample 1 of pixel 2 is at byte (2 *
                // 3 + 1) * 2 = 14 of its row.
                uint8_t* p = out.data() + row * static_cast<size_t>(img.rowBytes()) +
                             static_cast<size_t>((x * e.samples + s) * sampleBytes);
                if (e.wide) {
                    uint16_t v;
                    memcpy(&v, p, 2);
                    v = static_cast<uint16_t>(tableEntry(plan, true, s, v));
                    memcpy(p, &v, 2);
                } else {
                    *p = static_cast<uint8_t>(tableEntry(plan, false, s, *p));
                }
            }
    return out;
}

// A plan of the export's width and layout whose tables hold random entries
// (a linear build, then its tables overwritten: the lookup reads only the
// tag and the tables).
Built randomPlan(const Export& e, int32_t mode, qxtest::Random& rng) {
    // Any channel that builds will do, because the entries it produces are replaced below. What
    // has to survive from the build is the tag the export checks.
    const Channel c{{0, 10, 20, 30}, {5, 6, 7, 8}};
    Built b(e.wide, mode, e.layout, {c, c, c}, 0);
    EXPECT_EQ(resultOk, b.result);
    const size_t channels = e.layout == layoutC1 ? 1 : 3;
    // One table for C1 and three for C3 and AC4, matching the number of mapped samples. Random
    // entries make it very likely that a read from the wrong channel or the wrong index changes
    // the result.
    rng.fill(b.plan()->tables, channels * (e.wide ? 131072 : 256));
    return b;
}

// The plan is built once per export and mode and then shared by every level, so all levels are
// held to the same tables. Images are random and fresh for each call.
TEST(LutApply, EveryLevelMapsEverySampleThroughItsTable) {
    qxtest::Random rng(77);
    std::vector<int> widths;
    for (int w = 1; w <= 65; ++w) widths.push_back(w);
    // The shorter list keeps the widths next to 8, 16, 24 and 64, where a loop working in blocks
    // changes over to its remainder.
    if (qxtest::emulated()) widths = {1, 2, 3, 7, 8, 9, 15, 16, 17, 24, 25, 33, 63, 64, 65};
    for (const Export& e : exportsList) {
        SCOPED_TRACE(e.name);
        // 16-bit step plans take the table path only above 4096 pixels; the
        // linear and cubic tags always do.
        for (int32_t mode : {lutModeLinear, lutModeCubic, lutModeStep}) {
            // At most 65 x 3 pixels are mapped here, so such a plan would search its saved levels
            // instead of reading the tables. Those levels still describe the original build, not
            // the random entries, and the comparison would fail.
            if (e.wide && mode == lutModeStep) continue;
            Built plan = randomPlan(e, mode, rng);
            qxtest::forEachLevel([&](int level) {
                for (int w : widths) {
                    const int sampleBytes = e.wide ? 2 : 1;
                    const int rowBytes = w * e.samples * sampleBytes;
                    // The extra bytes of variant 1 are odd for every width: width 9 adds 2 * 2 + 1
                    // = 5 and width 7 adds 1. Odd extras make 16-bit rows alternate between odd
                    // and even addresses.
                    for (int variant = 0; variant < 3; ++variant) {
                        // Tight step; an odd extra (odd rows for 16-bit too); an odd start.
                        const int step = rowBytes + (variant == 1 ? 2 * (w % 7) + 1 : variant == 2 ? 6 : 0);
                        // Variant 2 starts 16-bit images one byte off, so their samples straddle
                        // the natural alignment. The other variants shift by 0 to 4 whole samples,
                        // so that the starting offset varies along with the width.
                        const int misalign = variant == 2 ? (e.wide ? 1 : 3) : (w % 5) * sampleBytes;
                        const int height = 3;
                        GuardedImage img(rowBytes, height, step, misalign);
                        img.randomize(rng);
                        // Taken before the call, since the lookup replaces the very samples the
                        // model needs as indexes.
                        const std::vector<uint8_t> expected = expectedImage(img, e, plan.plan(), w);
                        ASSERT_EQ(resultOk, applyAt(e, level, img.data(), step, RegionSize{w, height}, plan.plan()))
                            << "width " << w;
                        ASSERT_EQ(expected, img.pixels()) << "width " << w << " variant " << variant;
                        // The pixel comparison sees the region alone; a write into the step gaps
                        // or past the ends shows up in this check. A fatal failure inside the
                        // lambda leaves that one level, and the other levels still run.
                        ASSERT_TRUE(img.intact()) << img.firstDamage() << " width " << w;
                    }
                }
            });
        }
    }
}

TEST(LutApply, SixteenBitStepPlansOnTheTablePath) {
    qxtest::Random rng(78);
    for (const Export& e : exportsList) {
        if (!e.wide) continue;
        SCOPED_TRACE(e.name);
        Built plan = randomPlan(e, lutModeStep, rng);
        qxtest::forEachLevel([&](int level) {
            // The regions have 4097, 4160 and 4125 pixels, all just above the 4096 limit, as one
            // row, as a near square and as a tall shape. On the search path the random table
            // entries would not be used and the comparison would fail.
            for (RegionSize size : {RegionSize{4097, 1}, RegionSize{65, 64}, RegionSize{33, 125}}) {
                const int rowBytes = size.width * e.samples * 2;
                // rowBytes is even, so a step of rowBytes + 1 with a start one byte off puts
                // successive rows at addresses of alternating parity.
                GuardedImage img(rowBytes, size.height, rowBytes + 1, 1);
                img.randomize(rng);
                const std::vector<uint8_t> expected = expectedImage(img, e, plan.plan(), size.width);
                ASSERT_EQ(resultOk, applyAt(e, level, img.data(), img.step(), size, plan.plan()));
                EXPECT_EQ(expected, img.pixels());
                EXPECT_TRUE(img.intact()) << img.firstDamage();
            }
        });
    }
}

TEST(LutApply, AC4LeavesTheFourthByteEvenWhenItsTableWouldMapIt) {
    // Every table maps everything to 0x77, the fourth byte keeps its value.
    const Channel c{{-1, 256}, {0x77, 0}};
    Built plan(false, lutModeStep, layoutAC4, {c, c, c}, 0);
    ASSERT_EQ(resultOk, plan.result);
    qxtest::forEachLevel([&](int level) {
        std::vector<uint8_t> px(4 * 19);
        // 31 is odd, so the 76 bytes are all different, and none of them is 0x77 to begin with. A
        // fourth byte that was mapped by mistake, or a mapped byte that was skipped, is therefore
        // visible.
        for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 31);
        ASSERT_EQ(resultOk, applyAt(exportsList[2], level, px.data(), 4 * 19, RegionSize{19, 1}, plan.plan()));
        for (size_t i = 0; i < px.size(); ++i) EXPECT_EQ(i % 4 == 3 ? static_cast<uint8_t>(i * 31) : 0x77, px[i]);
    });
}

TEST(LutApply, PlansAtOddAddressesWork) {
    const Channel c{{3, 90, 91, 200}, {250, 9, 77, 12}};
    for (const Export& e : exportsList) {
        SCOPED_TRACE(e.name);
        for (int32_t mode : {lutModeStep, lutModeLinear, lutModeCubic}) {
            Built aligned(e.wide, mode, e.layout, {c, c, c}, 0);
            Built odd(e.wide, mode, e.layout, {c, c, c}, 0, 9);
            ASSERT_EQ(resultOk, odd.result);
            qxtest::forEachLevel([&](int level) {
                for (int width : {10, 2000}) {  // both paths of 16-bit step plans
                    std::vector<uint16_t> a(static_cast<size_t>(width * e.samples));
                    // The 16-bit buffer also serves the 8-bit exports, which see its bytes and use
                    // just the first half. Both copies start out equal, so comparing the whole
                    // vectors stays valid for either width.
                    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint16_t>(i % 256);
                    std::vector<uint16_t> b = a;
                    const int32_t step = width * e.samples * (e.wide ? 2 : 1);
                    ASSERT_EQ(resultOk, applyAt(e, level, a.data(), step, RegionSize{width, 1}, aligned.plan()));
                    ASSERT_EQ(resultOk, applyAt(e, level, b.data(), step, RegionSize{width, 1}, odd.plan()));
                    EXPECT_TRUE(a == b);
                }
            });
        }
    }
}

// ---- checks ---------------------------------------------------------------------

TEST(LutApply, ChecksInOrderWithNothingWritten) {
    // The single interval covers every sample of both widths. In the step plans it yields 9, so a
    // successful call changes the 0x3C fill of the buffer.
    const Channel c{{0, 65536}, {9, 9}};
    Built p8c1(false, lutModeStep, layoutC1, {c}, 0);
    Built p8c3(false, lutModeLinear, layoutC3, {c, c, c}, 0);
    Built p8ac4(false, lutModeCubic, layoutAC4, {c, c, c}, 0);
    // No export in exportsList has the C4 layout, so this plan is foreign to each of them. It is
    // the fourth entry of all, used below as a wrong plan combined with another bad argument.
    Built p8c4(false, lutModeStep, layoutC4, {c, c, c, c}, 0);
    Built p16c1(true, lutModeStep, layoutC1, {c}, 0);
    Built p16c3(true, lutModeLinear, layoutC3, {c, c, c}, 0);
    Built p16ac4(true, lutModeStep, layoutAC4, {c, c, c}, 0);
    Built p16c4(true, lutModeCubic, layoutC4, {c, c, c, c}, 0);
    LutPlan* all[] = {p8c1.plan(), p8c3.plan(), p8ac4.plan(), p8c4.plan(),
                      p16c1.plan(), p16c3.plan(), p16ac4.plan(), p16c4.plan()};
    // Entry i is the plan that exportsList[i] accepts. Keep both lists in the same order.
    LutPlan* own[] = {p8c1.plan(), p8c3.plan(), p8ac4.plan(), p16c1.plan(), p16c3.plan()};
    for (int i = 0; i < 5; ++i) {
        const Export& e = exportsList[i];
        SCOPED_TRACE(e.name);
        qxtest::forEachLevel([&](int level) {
            std::vector<uint8_t> buf(64, 0x3C);
            const std::vector<uint8_t> before = buf;
            // Everything is wrong in this call, and the null pointer is what must be reported. The
            // next two calls make one pointer null at a time with the rest valid.
            EXPECT_EQ(resultNullPointer, applyAt(e, level, nullptr, 0, RegionSize{0, 0}, nullptr));
            EXPECT_EQ(resultNullPointer, applyAt(e, level, nullptr, 16, RegionSize{1, 1}, own[i]));
            EXPECT_EQ(resultNullPointer, applyAt(e, level, buf.data(), 16, RegionSize{1, 1}, nullptr));
            // Zero step, empty region and foreign plan together: the step has to be reported ahead
            // of the other two.
            EXPECT_EQ(resultBadStep, applyAt(e, level, buf.data(), 0, RegionSize{0, 0}, all[3]));
            EXPECT_EQ(resultBadStep, applyAt(e, level, buf.data(), -16, RegionSize{1, 1}, own[i]));
            EXPECT_EQ(resultBadSize, applyAt(e, level, buf.data(), 16, RegionSize{5, 0}, own[i]));
            // An empty width with a foreign plan: the size has to be reported before the plan's
            // tag is judged.
            EXPECT_EQ(resultBadSize, applyAt(e, level, buf.data(), 16, RegionSize{0, 1}, all[3]));
            EXPECT_EQ(resultBadSize, applyAt(e, level, buf.data(), 16, RegionSize{-2, 1}, own[i]));
            for (LutPlan* p : all) {
                if (p == own[i]) continue;
                // Another layout or width, C4 plans of both widths, 16-bit AC4.
                if ((p == p8c1.plan() || p == p8c3.plan() || p == p8ac4.plan() || p == p16c1.plan() ||
                     p == p16c3.plan()) &&
                    p->tag == own[i]->tag)
                    continue;
                EXPECT_EQ(resultBadArgument, applyAt(e, level, buf.data(), 16, RegionSize{2, 2}, p));
            }
            // One comparison covers all the refused calls above, so it must stay ahead of the
            // accepted call, which does write.
            EXPECT_TRUE(before == buf);
            // The accepted plan does map.
            EXPECT_EQ(resultOk, applyAt(e, level, buf.data(), 16, RegionSize{2, 2}, own[i]));
            // The first two bytes are read as one little-endian number. An 8-bit export writes 9
            // into both, giving 0x0909; a 16-bit export writes a single sample of 9, whose high
            // byte is 0.
            EXPECT_EQ(e.wide ? 9 : 0x0909, buf[0] | buf[1] << 8);
        });
    }
}

TEST(LutApply, EachExportAcceptsItsThreeModesOnly) {
    const Channel c{{0, 256}, {9, 9}};
    for (const Export& e : exportsList) {
        SCOPED_TRACE(e.name);
        Built plan(e.wide, lutModeStep, e.layout, {c, c, c}, 0);
        // Saved before the loop overwrites the tag, because the accepted values are computed from
        // it. The plan is a step build; the tags 0x10 and 0x20 above its own stand for the other
        // two modes of the same width and layout.
        const int32_t own = plan.plan()->tag;
        for (int32_t tag = 0x1234560; tag < 0x1234590; ++tag) {
            // Just the tag changes while the tables remain those of the step build. That is enough
            // here, as the result code is checked and the pixels are not.
            plan.plan()->tag = tag;
            std::vector<uint16_t> px(8, 5);
            const ResultCode r = applyAt(e, 0, px.data(), 16, RegionSize{1, 1}, plan.plan());
            const bool accepted = tag == own || tag == own + 0x10 || tag == own + 0x20;
            EXPECT_EQ(accepted ? resultOk : resultBadArgument, r) << std::hex << tag;
        }
    }
}

// ---- the small-image path of 16-bit step plans ------------------------------------------

// Maps every value 0 .. 65535 laid out as an image of `width` x `height`
// samples (values repeat when the region is larger), channel by channel.
std::vector<uint16_t> mapAll(const Export& e, int level, const LutPlan* plan, int width, int height) {
    // Sample i starts as i modulo 65536, counted over samples and not pixels. A 64 x 64 C1 image
    // holds 0 .. 4095, while in a C3 image the values 0, 1, 2 go to channels 0, 1, 2 and the next
    // pixel starts at 3.
    std::vector<uint16_t> px(static_cast<size_t>(width * height * e.samples));
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint16_t>(i);
    EXPECT_EQ(resultOk, applyAt(e, level, px.data(), 2 * width * e.samples, RegionSize{width, height}, plan));
    return px;
}

TEST(LutSmallRegions, BothPathsAgreeForAscendingLevels) {
    // Three levels make two intervals: 10 .. 19 become 100 and 20 .. 29 become 200. The last
    // value, 300, belongs to no interval and must not appear in the output.
    const Channel c{{10, 20, 30}, {100, 200, 300}};
    for (int i : {3, 4}) {
        const Export& e = exportsList[i];
        SCOPED_TRACE(e.name);
        Built plan(true, lutModeStep, e.layout, {c, c, c}, 0);
        qxtest::forEachLevel([&](int level) {
            // Three shapes have exactly 4096 pixels and two are just above, so both sides of the
            // limit are compared with one expected mapping.
            for (RegionSize size : {RegionSize{64, 64}, RegionSize{65, 64}, RegionSize{4096, 1}, RegionSize{1, 4096},
                                    RegionSize{4097, 1}}) {
                const std::vector<uint16_t> px = mapAll(e, level, plan.plan(), size.width, size.height);
                for (size_t k = 0; k < px.size(); ++k) {
                    const int v = static_cast<int>(k % 65536);
                    // Both ends follow the half-open rule: 19 gives 100, 20 gives 200, and 9 and
                    // 30 stay as they are. All channels were built alike, so the sample's channel
                    // does not matter.
                    const int expect = v < 10 || v >= 30 ? v : v < 20 ? 100 : 200;
                    ASSERT_EQ(expect, px[k]) << "sample " << v << " region " << size.width << "x" << size.height;
                }
            }
        });
    }
}

TEST(LutSmallRegions, SearchFollowsTheSavedLevelsLiterally) {
    struct Case {
        const char* name;
        Channel ch;
        std::vector<int> small, table;  // expected for samples 0 .. 11 of each path
    };
    // In the first case the interval from 10 to 5 is empty and the one from 5 to 100 gives 2,
    // hence the table's 2 from sample 5 on. In the second, 2 and 3 become 65535, 4 and 5 become 0,
    // 6 and 7 become 65535. In the third, the interval from -100 to 3 gives 7 and the next one 8.
    // The last value of a channel is never output.
    const Case cases[] = {
        // Levels out of order: the search leaves 5..9 unchanged, the table maps them to 2.
        {"levels out of order", {{10, 5, 100}, {1, 2, 3}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 2, 2},
         {0, 1, 2, 3, 4, 2, 2, 2, 2, 2, 2, 2}},
        // Clamped values: 70000 to 65535, -5 to 0.
        {"clamped values", {{2, 4, 6, 8}, {70000, -5, 65535, 9}}, {0, 1, 65535, 65535, 0, 0, 65535, 65535, 8, 9, 10, 11},
         {0, 1, 65535, 65535, 0, 0, 65535, 65535, 8, 9, 10, 11}},
        // A first level below 0 leaves nothing unchanged at the low end.
        {"first level below 0", {{-100, 3, 20}, {7, 8, 9}}, {7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8},
         {7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built plan(true, lutModeStep, layoutC1, {c.ch}, 0);
        qxtest::forEachLevel([&](int level) {
            // At most 4096 pixels search, more read the table, whatever the shape.
            for (RegionSize size : {RegionSize{4096, 1}, RegionSize{1, 4096}, RegionSize{64, 64}, RegionSize{4097, 1},
                                    RegionSize{1, 4097}, RegionSize{65, 64}}) {
                // The product decides, not either side alone: 1 x 4096 searches and 1 x 4097 reads
                // the table. With one channel, pixels and samples are the same count.
                const bool search = size.width * size.height <= 4096;
                const std::vector<uint16_t> px = mapAll(exportsList[3], level, plan.plan(), size.width, size.height);
                const std::vector<int>& expected = search ? c.small : c.table;
                // In a C1 image from mapAll the sample at index x started as x, so the expected
                // lists can be indexed directly.
                for (size_t x = 0; x < expected.size(); ++x)
                    EXPECT_EQ(expected[x], px[x]) << size.width << "x" << size.height << ", sample " << x;
            }
        });
    }
    // A last level above the table maps every sample from the first level up.
    Built high(true, lutModeStep, layoutC1, {Channel{{5, 70000}, {42, 0}}}, 0);
    // 64 x 64 is exactly the limit, so this run goes through the search. Its last level, 70000,
    // cannot be held in 16 bits, yet samples at and above 5 must still count as inside the
    // interval.
    const std::vector<uint16_t> px = mapAll(exportsList[3], 0, high.plan(), 64, 64);
    for (int v = 0; v < 4096; ++v) ASSERT_EQ(v < 5 ? v : 42, px[static_cast<size_t>(v)]);
    // Intervals that meet the table in one entry: [-10, 1) maps 0 to V[0];
    // [65580, 65680) lies above the table, so 65535 takes the value of
    // [100, 65580); the search and the table agree.
    const struct {
        // Each entry names the one sample where the interval touches the table, 0 at the low end
        // and 65535 at the high end, with the value it must take.
        Channel ch;
        uint16_t sample, expect;
    } ends[] = {{{{-10, 1, 100, 65536}, {3, 200, 50, 256}}, 0, 3}, {{{0, 100, 65580, 65680}, {0, 50, 77, 99}}, 65535, 50}};
    for (const auto& e : ends) {
        Built plan(true, lutModeStep, layoutC1, {e.ch}, 0);
        qxtest::forEachLevel([&](int level) {
            for (int32_t width : {1, 4097}) {  // search, table
                // Every pixel holds the same sample, so a run of 4097 also shows that no position
                // in the row, first or last, is treated differently.
                std::vector<uint16_t> px(static_cast<size_t>(width), e.sample);
                ASSERT_EQ(resultOk, applyAt(exportsList[3], level, px.data(), 2 * width, RegionSize{width, 1},
                                            plan.plan()));
                EXPECT_EQ(std::vector<uint16_t>(static_cast<size_t>(width), e.expect), px) << width;
            }
        });
    }
}

TEST(LutSmallRegions, EachChannelSearchesItsOwnLevels) {
    // The channels have 2, 5 and 3 levels with different bounds and values, so searching with a
    // neighbour's levels or level count gives a wrong sample.
    const std::vector<Channel> chs = {{{1, 3}, {50, 0}}, {{2, 4, 6, 8, 10}, {60, 61, 62, 63, 0}}, {{0, 7, 9}, {70, 71, 0}}};
    Built plan(true, lutModeStep, layoutC3, chs, 0);
    qxtest::forEachLevel([&](int level) {
        for (int width : {100, 1400}) {  // small path, table path
            std::vector<uint16_t> px(static_cast<size_t>(3 * width));
            // All three samples of a pixel get the same value, 0 .. 11 in turn, so any difference
            // within a mapped pixel comes from the channels. Checking the first 12 pixels covers
            // each value once.
            for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint16_t>((i / 3) % 12);
            ASSERT_EQ(resultOk, applyAt(exportsList[4], level, px.data(), 6 * width, RegionSize{width, 1}, plan.plan()));
            for (int x = 0; x < 12; ++x) {
                EXPECT_EQ(x >= 1 && x < 3 ? 50 : x, px[3 * x + 0]) << x;
                // The intervals are two wide and their values rise by one, which the division
                // reproduces: for x = 8 it gives 60 + 6 / 2 = 63. For the same x, channel 0 leaves
                // 8 alone and channel 2 gives 71.
                EXPECT_EQ(x >= 2 && x < 10 ? 60 + (x - 2) / 2 : x, px[3 * x + 1]) << x;
                EXPECT_EQ(x < 7 ? 70 : x < 9 ? 71 : x, px[3 * x + 2]) << x;
            }
        }
    });
}

TEST(LutSmallRegions, LinearAndCubicPlansAlwaysUseTheTable) {
    // A step build leaves copies that map every sample to 1; a linear or
    // cubic rebuild of the identity keeps them in the plan, unread.
    const Channel everythingToOne{{0, 65536}, {1, 1}};
    const Channel identityLine{{0, 65536}, {0, 65536}};
    const Channel identityCubic{{0, 1, 2, 65536}, {0, 1, 2, 65536}};
    for (int32_t mode : {lutModeLinear, lutModeCubic}) {
        SCOPED_TRACE(mode);
        // The step build has to come first and in the same plan memory, as it leaves behind the
        // saved copies that the rebuild below keeps.
        Built plan(true, lutModeStep, layoutC1, {everythingToOne}, 0);
        const luttest::BuildArgs a({mode == lutModeLinear ? identityLine : identityCubic});
        ASSERT_EQ(resultOk, zebiLUT_Init_16u(mode, layoutC1, RegionSize{1, 1}, a.values.data(), a.levels.data(),
                                             a.counts.data(), plan.plan()));
        // This is the precondition of the test. If the rebuild replaced the saved value, a search
        // would no longer give a telltale 1 and the checks below would prove nothing.
        ASSERT_EQ(1, plan.plan()->savedValues[0][0]);
        qxtest::forEachLevel([&](int level) {
            // A 1 x 1 region is well inside the range where a step plan searches. Had the saved
            // copies been used, each of 0, 7 and 40000 would come out as 1; the identity table
            // returns them unchanged.
            for (uint16_t v : {0, 7, 40000}) {
                uint16_t px = v;
                ASSERT_EQ(resultOk, applyAt(exportsList[3], level, &px, 2, RegionSize{1, 1}, plan.plan()));
                EXPECT_EQ(v, px);
            }
        });
    }
}

// ---- the kernel set ----------------------------------------------------------------------

enum class Type { u8, s16, u16 };
// mapped is also the number of tables modelOf reads. inPlace tells the test where the source
// samples live: in the destination itself, or in a buffer of their own.
struct Member {
    const char* name;
    Type type;
    int samples, mapped;
    bool inPlace;
};
// In the order of the set.
const Member members[21] = {
    {"8u C1", Type::u8, 1, 1, false},        {"8u C3", Type::u8, 3, 3, false},
    {"8u C4", Type::u8, 4, 4, false},        {"8u AC4", Type::u8, 4, 3, false},
    {"16s C1", Type::s16, 1, 1, false},      {"16s C3", Type::s16, 3, 3, false},
    {"16s C4", Type::s16, 4, 4, false},      {"16s AC4", Type::s16, 4, 3, false},
    {"8u C1 I", Type::u8, 1, 1, true},       {"8u C3 I", Type::u8, 3, 3, true},
    {"8u C4 I", Type::u8, 4, 4, true},       {"16s C1 I", Type::s16, 1, 1, true},
    {"16s C3 I", Type::s16, 3, 3, true},     {"16s C4 I", Type::s16, 4, 4, true},
    {"16u C1", Type::u16, 1, 1, false},      {"16u C3", Type::u16, 3, 3, false},
    {"16u C4", Type::u16, 4, 4, false},      {"16u AC4", Type::u16, 4, 3, false},
    {"16u C1 I", Type::u16, 1, 1, true},     {"16u C3 I", Type::u16, 3, 3, true},
    {"16u C4 I", Type::u16, 4, 4, true},
};

// index is a position in members, so the cases must follow that array's order. Steps are in bytes
// for every sample type. In-place members ignore src and srcStep, so the caller must have put the
// source samples into dst beforehand.
void runMember(const qx::LutKernelSet& k, int index, const uint8_t* src, int32_t srcStep, uint8_t* dst,
               int32_t dstStep, int32_t w, int32_t h, const uint8_t* t) {
    using S8 = const uint8_t*;
    using S16 = const int16_t*;
    using U16 = const uint16_t*;
    // The casts change the type and not the address, so 16-bit members do receive odd destination
    // pointers when the test asks for them.
    auto d16 = reinterpret_cast<int16_t*>(dst);
    auto u16 = reinterpret_cast<uint16_t*>(dst);
    switch (index) {
        case 0: return k.lookup8uC1(S8(src), srcStep, dst, dstStep, w, h, t);
        case 1: return k.lookup8uC3(S8(src), srcStep, dst, dstStep, w, h, t);
        case 2: return k.lookup8uC4(S8(src), srcStep, dst, dstStep, w, h, t);
        case 3: return k.lookup8uAC4(S8(src), srcStep, dst, dstStep, w, h, t);
        case 4: return k.lookup16sC1(S16(src), srcStep, d16, dstStep, w, h, t);
        case 5: return k.lookup16sC3(S16(src), srcStep, d16, dstStep, w, h, t);
        case 6: return k.lookup16sC4(S16(src), srcStep, d16, dstStep, w, h, t);
        case 7: return k.lookup16sAC4(S16(src), srcStep, d16, dstStep, w, h, t);
        case 8: return k.lookup8uC1InPlace(dst, dstStep, w, h, t);
        case 9: return k.lookup8uC3InPlace(dst, dstStep, w, h, t);
        case 10: return k.lookup8uC4InPlace(dst, dstStep, w, h, t);
        case 11: return k.lookup16sC1InPlace(d16, dstStep, w, h, t);
        case 12: return k.lookup16sC3InPlace(d16, dstStep, w, h, t);
        case 13: return k.lookup16sC4InPlace(d16, dstStep, w, h, t);
        case 14: return k.lookup16uC1(U16(src), srcStep, u16, dstStep, w, h, t);
        case 15: return k.lookup16uC3(U16(src), srcStep, u16, dstStep, w, h, t);
        case 16: return k.lookup16uC4(U16(src), srcStep, u16, dstStep, w, h, t);
        case 17: return k.lookup16uAC4(U16(src), srcStep, u16, dstStep, w, h, t);
        case 18: return k.lookup16uC1InPlace(u16, dstStep, w, h, t);
        case 19: return k.lookup16uC3InPlace(u16, dstStep, w, h, t);
        // Index 20, the last member, lands here; so would any index beyond it.
        default: return k.lookup16uC4InPlace(u16, dstStep, w, h, t);
    }
}

// The model: sample s of each pixel through table s (signed samples at x + 32768).
std::vector<uint8_t> modelOf(const Member& m, const std::vector<uint8_t>& src, const GuardedImage& dst, int rowBytes,
                             int width, int height, const std::vector<uint8_t>& t) {
    // Unmapped samples keep what the destination held, not what the source holds. That is the rule
    // for AC4 members with two buffers.
    std::vector<uint8_t> out = dst.pixels();
    const int bytes = m.type == Type::u8 ? 1 : 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int s = 0; s < m.mapped; ++s) {
                // Source and result are both packed at rowBytes per row, so one offset serves
                // both. For a 16-bit AC4 member, sample 1 of pixel 2 is at byte (2 * 4 + 1) * 2 =
                // 18 of its row.
                const size_t o = static_cast<size_t>(y * rowBytes + (x * m.samples + s) * bytes);
                if (m.type == Type::u8) {
                    out[o] = t[static_cast<size_t>(256 * s + src[o])];
                } else {
                    uint16_t v;
                    memcpy(&v, &src[o], 2);
                    // Flipping the top bit adds 32768 modulo 65536: -32768 is stored as 0x8000 and
                    // becomes index 0, 0 becomes 32768, and 32767 becomes 65535.
                    if (m.type == Type::s16) v = static_cast<uint16_t>(v ^ 0x8000);
                    memcpy(&out[o], &t[static_cast<size_t>(131072 * s + 2 * v)], 2);
                }
            }
    return out;
}

TEST(LutKernels, EveryMemberMapsExactlyItsRegion) {
    qxtest::Random rng(99);
    // Room for four 16-bit tables, the largest need of any member. The 8-bit members use the start
    // of the same buffer, 256 bytes for each mapped sample.
    std::vector<uint8_t> table(4 * 131072);
    rng.fill(table.data(), table.size());
    std::vector<int> widths = {1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 15, 16, 17, 23, 24, 25, 33};
    if (!qxtest::emulated()) widths.insert(widths.end(), {63, 64, 65});
    for (int i = 0; i < 21; ++i) {
        const Member& m = members[i];
        SCOPED_TRACE(m.name);
        const int bytes = m.type == Type::u8 ? 1 : 2;
        qxtest::forEachLevel([&](int level) {
            const qx::LutKernelSet& k = luttest::kernelsOf(level);
            for (int w : widths)
                // Destination offsets from a 16-byte boundary: every path of every member.
                for (int misalign : {0, 1, 2, 3, 6, 8, 10, 14}) {
                    const int rowBytes = w * m.samples * bytes;
                    // Odd offsets get an odd addition to the step, so the two rows of a 16-bit
                    // image lie at addresses of different parity. Even offsets add 16, which
                    // leaves both rows of a 16-bit image on even addresses.
                    const int step = rowBytes + (misalign & 1 ? 3 : 16);
                    const int height = 2;
                    GuardedImage dst(rowBytes, height, step, misalign);
                    dst.randomize(rng);
                    std::vector<uint8_t> src(static_cast<size_t>(rowBytes * height));
                    if (m.inPlace) {
                        // The model needs the samples as they are before the call, so an in-place
                        // member's source is copied out of the destination now.
                        src = dst.pixels();
                    } else {
                        // Random source bytes independent of the destination let the comparison
                        // tell a fourth AC4 sample left alone from one copied across.
                        rng.fill(src.data(), src.size());
                    }
                    const std::vector<uint8_t> expected = modelOf(m, src, dst, rowBytes, w, height, table);
                    // Two-buffer members read a tight copy of the source.
                    runMember(k, i, src.data(), rowBytes, dst.data(), step, w, height, table.data());
                    ASSERT_EQ(expected, dst.pixels()) << "width " << w << " misalign " << misalign;
                    ASSERT_TRUE(dst.intact()) << dst.firstDamage();
                }
        });
    }
}

TEST(LutKernels, TwoBufferMembersWorkInPlace) {
    qxtest::Random rng(100);
    std::vector<uint8_t> table(4 * 131072);
    rng.fill(table.data(), table.size());
    // These are the positions in members whose inPlace is false. They have to be updated if the
    // order of the set changes.
    const int copyMembers[] = {0, 1, 2, 3, 4, 5, 6, 7, 14, 15, 16, 17};
    for (int i : copyMembers) {
        const Member& m = members[i];
        SCOPED_TRACE(m.name);
        const int bytes = m.type == Type::u8 ? 1 : 2;
        qxtest::forEachLevel([&](int level) {
            for (int w : {1, 9, 18, 33}) {
                const int rowBytes = w * m.samples * bytes;
                GuardedImage img(rowBytes, 3, rowBytes + 8, 8);
                img.randomize(rng);
                const std::vector<uint8_t> copy = img.pixels();
                const std::vector<uint8_t> expected = modelOf(m, copy, img, rowBytes, w, 3, table);
                // Source and destination are the same address with the same step, so each sample
                // is read from the place it is written to. A kernel that wrote ahead of its reads
                // would look up samples it had already mapped.
                runMember(luttest::kernelsOf(level), i, img.data(), img.step(), img.data(), img.step(), w, 3,
                          table.data());
                ASSERT_EQ(expected, img.pixels()) << w;
                ASSERT_TRUE(img.intact()) << img.firstDamage();
            }
        });
    }
}

TEST(LutKernels, SignedSamplesIndexFromTheMiddle) {
    std::vector<uint8_t> table(131072);
    for (int i = 0; i < 65536; ++i) {
        // Multiplying by the odd number 3 keeps all 65536 entries different modulo 65536, so a
        // lookup at any wrong index gives a wrong value.
        const uint16_t v = static_cast<uint16_t>(i * 3 + 1);
        memcpy(&table[2 * static_cast<size_t>(i)], &v, 2);
    }
    qxtest::forEachLevel([&](int level) {
        int16_t px[3] = {-32768, 0, 32767};
        // A step of 6 bytes is one tight row of three 16-bit samples.
        luttest::kernelsOf(level).lookup16sC1InPlace(px, 6, 3, 1, table.data());
        // The three samples must read entries 0, 32768 and 65535. After wrapping to 16 bits the
        // values are 1, 32769 (which is -32767 when signed) and 65534 (which is -2).
        EXPECT_EQ(static_cast<int16_t>(0 * 3 + 1), px[0]);
        EXPECT_EQ(static_cast<int16_t>(32768 * 3 + 1), px[1]);
        EXPECT_EQ(static_cast<int16_t>(65535 * 3 + 1), px[2]);
    });
}

}  // namespace
