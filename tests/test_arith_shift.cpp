// Shifts by a constant: the eight exports with every count from 0 to 16 and
// 31, 32 and the largest, against the per-sample rule at every level, width
// and alignment; the check order; the copies and fills of counts 0 and
// above the limit; the kernel set (one-channel, four-channel and
// per-channel members); packed 32-bit regions of 2 GiB and more.
#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "arith/arith_kernel_sets.h"
#include "huge_region.h"
#include "qxtest.h"
#include "test_arith_support.h"

using qxtest::GuardedImage;

namespace {

namespace tables = qx::tables;
namespace ak = qx::arithkernels;

// The operations not named here are the 16-bit ones, so a new operation of another size has to be
// added to this test.
int sampleBytesOf(int op) {
    return op == ak::lshift8u || op == ak::rshift8u ? 1 : op == ak::lshift32s || op == ak::rshift32s ? 4 : 2;
}

// The result of one sample (its bytes as an unsigned value) shifted by n.
uint32_t shiftRule(int op, uint32_t s, uint32_t n) {
    // C++ leaves a shift by the operand's width or more undefined, so each case deals with large
    // counts before it shifts. Left shifts are then masked to the sample's size, because s is held
    // in 32 bits.
    switch (op) {
        case ak::lshift8u: return n >= 8 ? 0 : (s << n) & 0xFF;
        case ak::lshift16u: return n >= 16 ? 0 : (s << n) & 0xFFFF;
        case ak::lshift32s: return n >= 32 ? 0 : s << n;
        case ak::rshift8u:
        // s has zeros above its sample, so counts from 8 or 16 up to 31 already give 0, and only
        // 32 and more need the test.
        case ak::rshift16u: return n >= 32 ? 0 : s >> n;
        // The cast to int16_t brings the sign back, and the count stops at 15, where only the sign
        // is left: 0x8000 gives -1, kept as 0xFFFF, and 0x7FFF gives 0.
        case ak::rshift16s: return static_cast<uint32_t>(int32_t(int16_t(s)) >> (n > 15 ? 15 : n)) & 0xFFFF;
        default: return static_cast<uint32_t>(int32_t(s) >> (n > 31 ? 31 : n));
    }
}

// Copies bytes instead of reading through a typed pointer, because the tests put 16-bit samples at
// odd addresses. The upper bytes of v stay 0, which is the form shiftRule expects; this relies on
// a little-endian machine.
uint32_t getSample(const uint8_t* p, int sb) {
    uint32_t v = 0;
    memcpy(&v, p, static_cast<size_t>(sb));
    return v;
}
// Stores the low sb bytes of v and drops the rest.
void putSample(uint8_t* p, int sb, uint32_t v) { memcpy(p, &v, static_cast<size_t>(sb)); }

// ---- the exports ----------------------------------------------------------------------

struct ShiftExport {
    const char* name;
    // Selects the rule and the sample size, and is part of the key that callShift switches on.
    int op;
    int channels;
    bool separate;  // source and destination (C1R)
};
// Every row needs a matching case in callShift, or the call is reported as a failure.
const ShiftExport kExports[] = {
    {"LShiftC_16u_C1IR", ak::lshift16u, 1, false}, {"LShiftC_16u_C1R", ak::lshift16u, 1, true},
    {"LShiftC_16u_C3IR", ak::lshift16u, 3, false}, {"LShiftC_32s_C1IR", ak::lshift32s, 1, false},
    {"RShiftC_16u_C1IR", ak::rshift16u, 1, false}, {"RShiftC_16u_C1R", ak::rshift16u, 1, true},
    {"RShiftC_16u_C3IR", ak::rshift16u, 3, false}, {"RShiftC_8u_C1IR", ak::rshift8u, 1, false},
};

// Gives all eight exports one signature. In-place forms ignore src and srcStep. Three-channel
// forms get the counts pointer as it is, so a null can reach them.
ResultCode callShift(const ShiftExport& e, int level, const uint8_t* src, int32_t srcStep, const uint32_t* counts,
                     uint8_t* dst, int32_t dstStep, RegionSize roi) {
    const uint16_t* s16 = reinterpret_cast<const uint16_t*>(src);
    uint16_t* d16 = reinterpret_cast<uint16_t*>(dst);
    // One-channel forms take the count by value, so missing counts turn into 0 for them.
    const uint32_t n = counts ? counts[0] : 0;
    // The last digit of the key is the channel count, plus 5 for a separate source: 1 for C1IR, 3
    // for C3IR and 6 for C1R. The factor of 10 keeps the keys of different operations apart.
    switch (e.op * 10 + e.channels + (e.separate ? 5 : 0)) {
        case ak::lshift16u * 10 + 1: return qxtest::impl(tables::zebiLShiftC_16u_C1IR, level)(n, d16, dstStep, roi);
        case ak::lshift16u * 10 + 6:
            return qxtest::impl(tables::zebiLShiftC_16u_C1R, level)(s16, srcStep, n, d16, dstStep, roi);
        case ak::lshift16u * 10 + 3:
            return qxtest::impl(tables::zebiLShiftC_16u_C3IR, level)(counts, d16, dstStep, roi);
        case ak::lshift32s * 10 + 1:
            return qxtest::impl(tables::zebiLShiftC_32s_C1IR, level)(n, reinterpret_cast<int32_t*>(dst), dstStep,
                                                                      roi);
        case ak::rshift16u * 10 + 1: return qxtest::impl(tables::zebiRShiftC_16u_C1IR, level)(n, d16, dstStep, roi);
        case ak::rshift16u * 10 + 6:
            return qxtest::impl(tables::zebiRShiftC_16u_C1R, level)(s16, srcStep, n, d16, dstStep, roi);
        case ak::rshift16u * 10 + 3:
            return qxtest::impl(tables::zebiRShiftC_16u_C3IR, level)(counts, d16, dstStep, roi);
        case ak::rshift8u * 10 + 1: return qxtest::impl(tables::zebiRShiftC_8u_C1IR, level)(n, dst, dstStep, roi);
    }
    // Reached only by a table row with no case above; the failure names the row.
    ADD_FAILURE() << e.name;
    return 1;
}

// Goes through each count up to 16, which includes the limits of 8-bit and 16-bit samples, then
// the two sides of the 32-bit limit and the largest value. The three-channel test indexes into
// this list of 20.
std::vector<uint32_t> allCounts() {
    std::vector<uint32_t> c;
    for (uint32_t n = 0; n <= 16; ++n) c.push_back(n);
    c.push_back(31);
    c.push_back(32);
    c.push_back(0xFFFFFFFFu);
    return c;
}

TEST(ShiftExports, EveryCountAtEveryLevelFollowsTheRule) {
    const std::vector<uint32_t> counts = allCounts();
    // Emulated runs use a short list of widths to keep the time down.
    const std::vector<int> widths = qxtest::emulated() ? std::vector<int>{1, 2, 7, 8, 9, 17, 33, 40, 65}
                                                       : arithtest::sweepWidths();
    int variant = 0;
    for (const ShiftExport& e : kExports) {
        const int sb = sampleBytesOf(e.op);
        for (int width : widths) {
            for (size_t ci = 0; ci < counts.size(); ++ci) {
                ++variant;
                // Three-channel forms: equal counts (the one-channel path) and
                // mixed counts (the per-channel kernel).
                uint32_t cnt[3] = {counts[ci], counts[ci], counts[ci]};
                if (e.channels == 3 && variant % 2) {
                    // The offsets 5 and 11 are taken modulo the 20 entries, so the three counts
                    // always differ from one another.
                    cnt[1] = counts[(ci + 5) % counts.size()];
                    cnt[2] = counts[(ci + 11) % counts.size()];
                }
                const int rowBytes = width * e.channels * sb;
                // Adds 1, 3, 5 or 7 bytes of padding, so rows of 16-bit and 32-bit samples change
                // between even and odd addresses.
                const int dstStep = rowBytes + 1 + (variant % 4) * 2;  // odd steps too
                const int srcStep = rowBytes + (variant % 3) * 4;
                const int mis = variant % 16;  // odd addresses of 16-bit rows too
                // The source gets an offset of its own, so the two images are often aligned
                // differently.
                GuardedImage src(rowBytes, 3, srcStep, (variant * 3) % 16);
                qxtest::Random rs(variant);
                src.randomize(rs);
                GuardedImage want(rowBytes, 3, dstStep, mis);
                // Another seed than the source's, so that in the separate forms the old
                // destination is not a copy of the source.
                qxtest::Random rw(variant + 7);
                want.randomize(rw);
                for (int y = 0; y < 3; ++y) {
                    // In-place forms compute want from itself. That works because each sample is
                    // read before it is written and no other sample depends on it.
                    const uint8_t* from = e.separate ? src.row(y) : want.row(y);
                    for (int i = 0; i < width * e.channels; ++i)
                        putSample(want.row(y) + i * sb, sb,
                                  shiftRule(e.op, getSample(from + i * sb, sb), cnt[i % e.channels]));
                }
                qxtest::forEachLevel([&](int level) {
                    GuardedImage got(rowBytes, 3, dstStep, mis);
                    // Must use the seed of want: in-place forms shift these pixels, so got has to
                    // start from what want held before the rule was applied.
                    qxtest::Random rg(variant + 7);
                    got.randomize(rg);
                    ASSERT_EQ(resultOk,
                              callShift(e, level, src.data(), srcStep, cnt, got.data(), dstStep, {width, 3}));
                    ASSERT_TRUE(got.intact()) << e.name << ": " << got.firstDamage();
                    ASSERT_EQ(want.pixels(), got.pixels()) << e.name << " width " << width << " counts " << cnt[0]
                                                           << "," << cnt[1] << "," << cnt[2] << " misalign " << mis;
                });
            }
        }
    }
}

TEST(ShiftExports, HandWorkedValues) {
    qxtest::forEachLevel([](int level) {
        // 3 << 15 is 0x18000, of which 16 bits keep 0x8000, or 32768; 2 << 15 is 0x10000, of which
        // nothing is left.
        uint16_t a[2] = {3, 2};
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiLShiftC_16u_C1IR, level)(15, a, 4, {2, 1}));
        EXPECT_EQ(32768, a[0]);
        EXPECT_EQ(0, a[1]);
        // 255 and 127 differ only in the top bit, the one bit that a right shift by 7 keeps.
        uint8_t b[2] = {255, 127};
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiRShiftC_8u_C1IR, level)(7, b, 2, {2, 1}));
        EXPECT_EQ(1, b[0]);
        EXPECT_EQ(0, b[1]);
        // A left shift by 31 keeps only the lowest bit of 1 and -1, and moves it into the sign, so
        // both become INT32_MIN. The third value is outside this two-sample region and is used by
        // the next call.
        int32_t c[3] = {1, -1, 1073741824};
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiLShiftC_32s_C1IR, level)(31, c, 8, {2, 1}));
        EXPECT_EQ(INT32_MIN, c[0]);
        EXPECT_EQ(INT32_MIN, c[1]);
        // 1073741824 is 2^30, so a shift by 1 moves its only bit into the sign.
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiLShiftC_32s_C1IR, level)(1, c + 2, 4, {1, 1}));
        EXPECT_EQ(INT32_MIN, c[2]);
        // With counts 1, 0 and 15, the sample 0x8001 becomes 0x4000, stays as it is, and becomes
        // 1, so a count used for the wrong channel shows.
        uint16_t p[6] = {0xFFFF, 0xFFFF, 0xFFFF, 0x8001, 0x8001, 0x8001};
        const uint32_t mixed[3] = {1, 0, 15};
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiRShiftC_16u_C3IR, level)(mixed, p, 12, {2, 1}));
        const uint16_t want[6] = {0x7FFF, 0xFFFF, 1, 0x4000, 0x8001, 1};
        EXPECT_EQ(0, memcmp(want, p, 12));
        uint16_t q[3] = {0x1234, 0x1234, 0x1234};
        // A copy, a fill and a real shift meet in one pixel: 0x1234 is kept, zeroed, and turned
        // into 0x2340 as its top digit falls off.
        const uint32_t keepZeroShift[3] = {0, 16, 4};
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiLShiftC_16u_C3IR, level)(keepZeroShift, q, 6, {1, 1}));
        EXPECT_EQ(0x1234, q[0]);
        EXPECT_EQ(0, q[1]);
        EXPECT_EQ(0x2340, q[2]);
    });
}

TEST(ShiftExports, CopiesAndFillsReadOnlyWhatTheyNeed) {
    qxtest::forEachLevel([](int level) {
        // A count above the limit zeroes the destination without reading the
        // source: the source may be an inaccessible page.
        arithtest::PageEnd src(4096);
        // This points just past the accessible bytes, so reading even one source sample would
        // fault.
        const uint8_t* noAccess = src.data() + src.size();
        // The 64 samples are exactly four packed rows of 16, and the pattern makes any sample that
        // was not zeroed visible.
        std::vector<uint16_t> dst(64, 0xEEEE);
        ASSERT_EQ(resultOk,
                  qxtest::impl(tables::zebiLShiftC_16u_C1R, level)(reinterpret_cast<const uint16_t*>(noAccess), 64,
                                                                   16, dst.data(), 32, {16, 4}));
        for (uint16_t v : dst) ASSERT_EQ(0, v);
        // A count of 0 copies; a read-only source is enough.
        for (size_t i = 0; i < src.size(); ++i) src.data()[i] = uint8_t(i * 3);
        // The page is filled before it is sealed and can only be read from here on.
        src.seal();
        // 128 samples are four packed rows of 64 bytes, the same layout as the last 256 source
        // bytes, so one memcmp covers the region.
        std::vector<uint16_t> out(128, 0);
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiRShiftC_16u_C1R, level)(
                                reinterpret_cast<const uint16_t*>(src.data() + src.size() - 256), 64, 0, out.data(),
                                64, {32, 4}));
        EXPECT_EQ(0, memcmp(out.data(), src.data() + src.size() - 256, 256));
        // A real shift whose source ends at the end of accessible memory. Only the result code is
        // checked: reading beyond the last row would fault.
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiLShiftC_16u_C1R, level)(
                                reinterpret_cast<const uint16_t*>(src.data() + src.size() - 256), 64, 5, out.data(),
                                64, {32, 4}));
        // Counts (0, 0, 0) leave an in-place region as it was.
        std::vector<uint16_t> io(30);
        for (size_t i = 0; i < io.size(); ++i) io[i] = uint16_t(i * 999);
        const std::vector<uint16_t> before = io;
        // The counts in big differ but all reach the 16-bit limit, so the whole region must become
        // 0 even though the channels do not share a count.
        const uint32_t zero[3] = {0, 0, 0}, big[3] = {16, 20, 0xFFFFFFFFu};
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiLShiftC_16u_C3IR, level)(zero, io.data(), 60, {10, 1}));
        EXPECT_EQ(before, io);
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiRShiftC_16u_C3IR, level)(big, io.data(), 60, {10, 1}));
        for (uint16_t v : io) EXPECT_EQ(0, v);
    });
}

TEST(ShiftExports, OrderOfTheChecks) {
    qxtest::forEachLevel([](int level) {
        // The same array is source and destination for all the refused calls, and its pattern is
        // checked once at the end.
        uint8_t img[64];
        memset(img, 0x5A, sizeof img);
        for (const ShiftExport& e : kExports) {
            // 0, 3 and 40 stand for a copy, a shift and a fill, and the codes must not depend on
            // which of them applies.
            for (uint32_t n : {0u, 3u, 40u}) {
                const uint32_t cn[3] = {n, n, n + 1};
                // Pointer, step and size are all bad here, and the null pointer must be the one
                // reported.
                EXPECT_EQ(resultNullPointer, callShift(e, level, img, 0, cn, nullptr, 0, {0, 0})) << e.name;
                // With a valid pointer the zero step is reported before the empty size.
                EXPECT_EQ(resultBadStep, callShift(e, level, img, 0, cn, img, 0, {0, 0})) << e.name;
                // Unlike the multiply functions, the shifts refuse a negative step, here with a
                // size that is fine.
                EXPECT_EQ(resultBadStep, callShift(e, level, img, 16, cn, img, -16, {1, 1})) << e.name;
                // Only with good pointers and steps does the size count; 0 and negative values get
                // the same code.
                EXPECT_EQ(resultBadSize, callShift(e, level, img, 16, cn, img, 16, {0, 1})) << e.name;
                EXPECT_EQ(resultBadSize, callShift(e, level, img, 16, cn, img, 16, {1, -1})) << e.name;
                if (e.separate) {
                    // The null source is reported although both steps are 0.
                    EXPECT_EQ(resultNullPointer, callShift(e, level, nullptr, 0, cn, img, 0, {0, 0}));
                    // The destination step is good, so the code can only come from the source
                    // step, and it still goes before the size.
                    EXPECT_EQ(resultBadStep, callShift(e, level, img, -1, cn, img, 16, {0, 0}));
                }
                if (e.channels == 3) {
                    // All other arguments are valid, so this shows that the counts pointer is
                    // tested as well.
                    EXPECT_EQ(resultNullPointer, callShift(e, level, img, 16, nullptr, img, 16, {1, 1}));
                }
            }
        }
        for (uint8_t v : img) EXPECT_EQ(0x5A, v);
        // An odd step with 16-bit samples passes the tests.
        uint16_t one[2] = {1, 1};
        // One row of one sample never uses the step, and 1 << 2 gives 4.
        EXPECT_EQ(resultOk, qxtest::impl(tables::zebiLShiftC_16u_C1IR, level)(2, one, 3, {1, 1}));
        EXPECT_EQ(4, one[0]);
    });
}

// ---- the kernel set ------------------------------------------------------------------

TEST(ShiftKernels, OneChannelMembersFollowTheRule) {
    for (int level : qxtest::levels()) {
        const ak::ShiftKernels* set = ak::shiftKernelsOf(level);
        int variant = 0;
        // The operation values are used as indices into the member tables, so they must run from 0
        // to 6 without a gap.
        for (int op = 0; op < 7; ++op) {
            const int sb = sampleBytesOf(op);
            for (int width = 1; width <= 40; ++width) {
                // The same counts go to every operation, so 8-bit and 16-bit members also see
                // counts at or above their width. A count of 0 is not tried on these members.
                for (uint32_t n : {1u, 3u, 7u, 8u, 15u, 16u, 31u}) {
                    ++variant;
                    const int rowBytes = width * sb;
                    GuardedImage src(rowBytes, 2, rowBytes + 5, variant % 16);
                    GuardedImage dst(rowBytes, 2, rowBytes + 3, (variant * 7) % 16);
                    // One generator fills both images in turn, so the destination starts with
                    // other data than the source.
                    qxtest::Random rng(variant);
                    src.randomize(rng);
                    dst.randomize(rng);
                    set->c1[op](src.data(), src.step(), dst.data(), dst.step(), width, 2, n);
                    ASSERT_TRUE(dst.intact());
                    // The source is a separate image, so the expected value can be computed from
                    // it after the call.
                    for (int y = 0; y < 2; ++y)
                        for (int i = 0; i < width; ++i)
                            ASSERT_EQ(shiftRule(op, getSample(src.row(y) + i * sb, sb), n),
                                      getSample(dst.row(y) + i * sb, sb))
                                << "level " << level << " op " << op << " width " << width << " count " << n;
                }
            }
        }
        // No bit crosses into a neighbouring byte.
        uint8_t ff[37];
        // 0xFF >> 3 is 0x1F. If bytes were shifted inside wider lanes without a mask, the
        // neighbour's low bits would fill the top three.
        memset(ff, 0xFF, sizeof ff);
        set->c1[ak::rshift8u](ff, 37, ff, 37, 37, 1, 3);
        for (uint8_t v : ff) ASSERT_EQ(0x1F, v);
        memset(ff, 0xFF, sizeof ff);
        // The left shift starts one byte into the array, in place, and must clear the low three
        // bits of each byte: 0xF8.
        set->c1[ak::lshift8u](ff + 1, 36, ff + 1, 36, 36, 1, 3);
        for (int i = 1; i < 37; ++i) ASSERT_EQ(0xF8, ff[i]);
        // A right shift of signed samples copies the sign, so -32768 becomes -1 while 32767
        // becomes 0.
        int16_t s16[2] = {-32768, 32767};
        set->c1[ak::rshift16s](s16, 4, s16, 4, 2, 1, 15);
        EXPECT_EQ(-1, s16[0]);
        EXPECT_EQ(0, s16[1]);
    }
}

TEST(ShiftKernels, FourAndThreeChannelMembersFollowTheRule) {
    for (int level : qxtest::levels()) {
        const ak::ShiftKernels* set = ak::shiftKernelsOf(level);
        int variant = 0;
        for (int op = 0; op < 7; ++op) {
            const int sb = sampleBytesOf(op);
            for (int form = 0; form < 4; ++form) {  // AC4 one count, C4, AC4 three counts, C3
                // Only the last form has three samples per pixel; both AC4 forms walk four and
                // leave the fourth alone.
                const int ch = form == 3 ? 3 : 4;
                const bool ac4 = form == 0 || form == 2;
                for (int width = 1; width <= 20; ++width) {
                    ++variant;
                    const uint32_t pool[] = {0, 1, 3, 7, 8, 15, 16, 31, 40};
                    // The offsets 0, 2, 5 and 7 into nine entries give four different counts. The
                    // pool has 0 and 40 as well, so one pixel can mix a copied, a shifted and a
                    // fully shifted-out channel.
                    const uint32_t counts[4] = {pool[variant % 9], pool[(variant + 2) % 9], pool[(variant + 5) % 9],
                                                pool[(variant + 7) % 9]};
                    const int rowBytes = width * ch * sb;
                    GuardedImage src(rowBytes, 2, rowBytes + 2, variant % 16);
                    GuardedImage dst(rowBytes, 2, rowBytes + 6, (variant * 5) % 16);
                    qxtest::Random rng(variant);
                    src.randomize(rng);
                    dst.randomize(rng);
                    // Taken before the call, since the AC4 forms must leave the destination's
                    // fourth sample as it was.
                    const std::vector<uint8_t> old = dst.pixels();
                    const ak::ShiftCn fn = form == 0   ? set->ac4[op]
                                           : form == 1 ? set->c4PerChannel[op]
                                           : form == 2 ? set->ac4PerChannel[op]
                                                       : set->c3PerChannel[op];
                    fn(src.data(), src.step(), dst.data(), dst.step(), width, 2, counts);
                    ASSERT_TRUE(dst.intact());
                    const std::vector<uint8_t> got = dst.pixels();
                    for (int y = 0; y < 2; ++y) {
                        for (int i = 0; i < width * ch; ++i) {
                            const int k = i % ch;
                            // pixels() holds the rows packed without padding, so its row distance
                            // is rowBytes, not the image step.
                            const size_t at = static_cast<size_t>(y) * rowBytes + static_cast<size_t>(i) * sb;
                            // For the fourth AC4 sample the expected value is the old destination,
                            // not the source. Form 0 has one count for the other three samples,
                            // and the remaining forms take the count of the channel.
                            const uint32_t want = ac4 && k == 3
                                                      ? getSample(&old[at], sb)
                                                      : shiftRule(op, getSample(src.row(y) + i * sb, sb),
                                                                  counts[form == 0 ? 0 : k]);
                            ASSERT_EQ(want, getSample(&got[at], sb)) << "level " << level << " op " << op << " form "
                                                                     << form << " width " << width << " sample " << i;
                        }
                    }
                }
            }
        }
        // FF FF FF FF with counts 0, 1, 8 and 31 becomes FF FE 00 00.
        uint8_t px[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        const uint32_t c[4] = {0, 1, 8, 31};
        set->c4PerChannel[ak::lshift8u](px, 4, px, 4, 1, 1, c);
        EXPECT_EQ(0xFF, px[0]);
        EXPECT_EQ(0xFE, px[1]);
        EXPECT_EQ(0, px[2]);
        EXPECT_EQ(0, px[3]);
    }
}

// ---- 32-bit regions of 2 GiB and more --------------------------------------------------

#if !defined(_WIN32)
// The range's pages are mapped as they are first touched.
class HugeRegion : public qxtest::HugeRegion {
public:
    explicit HugeRegion(size_t bytes) : qxtest::HugeRegion(bytes, false) {}
};
#endif

TEST(ShiftHuge, PackedThirtyTwoBitRegionsOfTwoGibibytesAreWrittenWhole) {
#if defined(_WIN32)
    GTEST_SKIP() << "needs memory-mapped aliases";
#else
    if (qxtest::emulated()) GTEST_SKIP() << "2 GiB of stores are too slow under emulation";
    // A row is 2^18 bytes, so 8192 rows make 2 GiB and the last one takes the byte count past
    // INT32_MAX, where a signed 32-bit size would overflow.
    const int32_t width = 65536, height = 8193;  // 2^31 + 2^18 bytes
    // The multiplication starts with a size_t so that all of it is done in that type; in int32_t
    // it would overflow.
    const size_t bytes = size_t(4) * width * height;
    // The additional chunk leaves room after the region to see where the writes stop.
    HugeRegion region(bytes + HugeRegion::kChunk);
    // A machine that cannot provide the address range skips the test instead of failing it.
    if (!region.ok()) GTEST_SKIP() << "no 2 GiB address range available";
    for (int level : qxtest::levels()) {
        // The pattern is written again for each level, so zeros left by the level before cannot
        // pass as new ones.
        for (int i = 0; i < 3; ++i) memset(region.megabyte(i), 0xC3, HugeRegion::kChunk);
        // A count above 31 fills the region with 0.
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiLShiftC_32s_C1IR, level)(
                                32, reinterpret_cast<int32_t*>(region.at(0)), 4 * width, {width, height}));
        // The first two chunks lie wholly inside the region, so every byte must be 0.
        for (int i = 0; i < 2; ++i)
            for (size_t b = 0; b < HugeRegion::kChunk; ++b) ASSERT_EQ(0, region.megabyte(i)[b]) << "level " << level;
        // The third chunk crosses the end of the region: bytes before the end must be 0, and bytes
        // after it must still be 0xC3. This catches both a fill that stops early and one that runs
        // on.
        const uint8_t* last = region.megabyte(2);
        for (size_t b = 0; b < HugeRegion::kChunk; ++b)
            ASSERT_EQ(region.lastStart() + b < bytes ? 0 : 0xC3, last[b]) << "level " << level << " byte " << b;
        // A count of 0 copies the region onto itself and leaves it whole.
        for (int i = 0; i < 3; ++i) memset(region.megabyte(i), 0x3C, HugeRegion::kChunk);
        // The step equals the row size, so the region is packed and a copy of it may be treated as
        // one block of more than 2 GiB.
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiLShiftC_32s_C1IR, level)(
                                0, reinterpret_cast<int32_t*>(region.at(0)), 4 * width, {width, height}));
        // The last chunk is compared in full, so bytes past the end of the region must be
        // unchanged too.
        for (int i = 0; i < 3; ++i)
            for (size_t b = 0; b < HugeRegion::kChunk; ++b) ASSERT_EQ(0x3C, region.megabyte(i)[b]);
    }
#endif
}

}  // namespace
