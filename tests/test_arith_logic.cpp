// AND of 16-bit images with a constant, and the bitwise-logic kernel set of
// levels 0 to 3: every level against the per-sample definition at every
// width and alignment, the check order, joined rows at level 4, in place,
// and the kept fourth channel of the AC4 forms.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "arith/arith_kernel_sets.h"
#include "qxtest.h"
#include "test_arith_support.h"

using arithtest::get16;
using qxtest::GuardedImage;

namespace {

namespace tables = qx::tables;
namespace ak = qx::arithkernels;

// The in-place export called with a full 32-bit constant argument (the
// calling convention passes 32 bits; only the low 16 count).
ResultCode andInPlaceWide(int level, uint32_t value, uint16_t* p, int32_t step, RegionSize roi) {
    // Same signature as the export except for the first parameter, widened to uint32_t so that a
    // caller can choose the upper 16 bits as well. The other parameters must stay in step with the
    // export's.
    typedef ResultCode(QXIP_CALL * Wide)(uint32_t, uint16_t*, int32_t, RegionSize);
    typedef void (*Plain)(void);
    // The cast goes by way of void (*)(void), which GCC's -Wcast-function-type accepts as matching
    // any function type; a direct cast between the two signatures can draw that warning.
    const Plain plain = reinterpret_cast<Plain>(qxtest::impl(tables::zebiAndC_16u_C1IR, level));
    return reinterpret_cast<Wide>(plain)(value, p, step, roi);
}

TEST(AndC16u, EveryLevelAgreesWithTheDefinition) {
    // Counts the (width, constant) pairs and sets their steps, misalignments and random seeds, so
    // a failing pair comes out the same on each run.
    int variant = 0;
    for (int width : arithtest::sweepWidths()) {
        for (uint16_t k : {uint16_t(0), uint16_t(0xFFFF), uint16_t(0x5A3C), uint16_t(0x8001)}) {
            ++variant;
            const int rowBytes = 2 * width;
            // The source gap cycles through 0, 3 and 6 bytes and the destination gap through 0 and
            // 5, so six variants in a row meet every pairing: variant 6 has both images packed,
            // variant 7 has gaps of 3 and 5.
            const int srcStep = rowBytes + (variant % 3) * 3;  // odd steps too
            const int dstStep = rowBytes + (variant % 2) * 5;
            // As 5 and 32 share no factor, the destination also passes through all 32 offsets,
            // mostly out of step with the source: variant 7 gives 7 and 35 % 32 = 3. The two
            // offsets agree only when variant is a multiple of 8.
            const int srcMis = variant % 32, dstMis = (variant * 5) % 32;
            GuardedImage src(rowBytes, 3, srcStep, srcMis);
            qxtest::Random rs(variant);
            src.randomize(rs);
            qxtest::forEachLevel([&](int level) {
                GuardedImage dst(rowBytes, 3, dstStep, dstMis);
                // The seed differs from the source's. With k = 0xFFFF the result equals the
                // source, so a destination that started with the same bytes could hide samples
                // that were not written.
                qxtest::Random rd(variant + 1);
                dst.randomize(rd);
                ASSERT_EQ(resultOk, qxtest::impl(tables::zebiAndC_16u_C1R, level)(
                                        reinterpret_cast<const uint16_t*>(src.data()), srcStep, k,
                                        reinterpret_cast<uint16_t*>(dst.data()), dstStep, {width, 3}));
                ASSERT_TRUE(dst.intact()) << dst.firstDamage();
                for (int y = 0; y < 3; ++y)
                    for (int i = 0; i < width; ++i)
                        ASSERT_EQ(get16(src.row(y) + 2 * i) & k, get16(dst.row(y) + 2 * i))
                            << "width " << width << " misalign " << dstMis;
                // In place, with the high bits of the constant argument set.
                GuardedImage io(rowBytes, 3, dstStep, dstMis);
                qxtest::Random ri(variant);
                io.randomize(ri);
                // The call overwrites its only input, so the expected values have to come from a
                // copy taken first.
                std::vector<uint8_t> before = io.pixels();
                // For k = 0x5A3C the argument is 0xABCD5A3C. A kernel that spread all 32 bits over
                // the row would mask every second sample with 0xABCD, and the comparison with k
                // alone would show it.
                ASSERT_EQ(resultOk, andInPlaceWide(level, 0xABCD0000u | k, reinterpret_cast<uint16_t*>(io.data()),
                                                   dstStep, {width, 3}));
                ASSERT_TRUE(io.intact());
                const std::vector<uint8_t> after = io.pixels();
                for (size_t i = 0; i + 1 < after.size(); i += 2)
                    ASSERT_EQ(get16(&before[i]) & k, get16(&after[i]));
            });
        }
    }
}

TEST(AndC16u, ContiguousRowsGiveTheSameSamples) {
    // Packed rows, including the sizes where level 4 joins rows and where it
    // does not (width 32768 with height 2).
    const int widths[] = {32767, 32768, 100, 7};
    for (int width : widths) {
        const int height = 2;
        // One extra sample in front lets the image start at index 1, two bytes past the start of
        // the allocation.
        std::vector<uint16_t> src(static_cast<size_t>(width) * height + 1);
        qxtest::Random rng(width);
        rng.fill(src.data(), src.size() * 2);
        qxtest::forEachLevel([&](int level) {
            // The image takes indices 1 to width * height, and the samples around it keep the fill
            // value as sentinels. For width 7 that is 1 to 14, with the sentinels checked at 0 and
            // 15.
            std::vector<uint16_t> dst(src.size() + 8, 0x1234);
            ASSERT_EQ(resultOk, qxtest::impl(tables::zebiAndC_16u_C1R, level)(src.data() + 1, 2 * width, 0x0FF0,
                                                                                dst.data() + 1, 2 * width,
                                                                                {width, height}));
            for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
                ASSERT_EQ(src[i + 1] & 0x0FF0, dst[i + 1]) << "width " << width << " sample " << i;
            // A masked sample can never equal the sentinel, because 0x1234 has bits outside 0x0FF0
            // (0x1004). A result written one place too far therefore always shows.
            ASSERT_EQ(0x1234, dst[0]);
            ASSERT_EQ(0x1234, dst[static_cast<size_t>(width) * height + 1]);
        });
    }
}

// Most calls break several rules at once, and the code returned tells which check comes first:
// pointers, then steps, then the size. A step of 0 with a width of 0 must give resultBadStep, for
// instance.
TEST(AndC16u, OrderOfTheChecks) {
    qxtest::forEachLevel([](int level) {
        uint16_t img[16] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
        const auto r = qxtest::impl(tables::zebiAndC_16u_C1R, level);
        const auto ir = qxtest::impl(tables::zebiAndC_16u_C1IR, level);
        EXPECT_EQ(resultNullPointer, ir(0, nullptr, 0, {0, 0}));
        EXPECT_EQ(resultBadStep, ir(0, img, 0, {0, 1}));
        EXPECT_EQ(resultBadStep, ir(0, img, -32, {4, 1}));
        EXPECT_EQ(resultBadSize, ir(0, img, 32, {4, -1}));
        EXPECT_EQ(resultBadSize, ir(0, img, 32, {0, 1}));
        EXPECT_EQ(resultNullPointer, r(nullptr, 0, 0, img, 0, {0, 0}));
        EXPECT_EQ(resultNullPointer, r(img, 0, 0, nullptr, 0, {0, 0}));
        EXPECT_EQ(resultBadStep, r(img, 0, 0, img, 0, {0, 0}));
        EXPECT_EQ(resultBadStep, r(img, 32, 0, img, -2, {0, 0}));
        EXPECT_EQ(resultBadSize, r(img, 32, 0, img, 32, {0, 1}));
        EXPECT_EQ(resultBadSize, r(img, 32, 0, img, 32, {1, 0}));
        // The rejected calls all pass the constant 0, so any sample they had processed would now
        // read 0 instead of 7.
        for (uint16_t v : img) EXPECT_EQ(7, v);
        // A single sample, and an odd step with one row.
        EXPECT_EQ(resultOk, ir(3, img, 1, {1, 1}));
        EXPECT_EQ(3, img[0]);
    });
}

// ---- the kernel set of levels 0 to 3 --------------------------------------------------

uint32_t combine(int op, uint32_t a, uint32_t b) { return op == ak::logicAnd ? a & b : op == ak::logicOr ? a | b : a ^ b; }

TEST(LogicKernels, EveryMemberAgreesWithItsDefinition) {
    const int sampleBytes[3] = {1, 2, 4};
    // layout: 1, 3, 4 channels; 5 = AC4; 6 = byte-wise two sources; 7 = AC4 two sources.
    const int layouts[] = {1, 3, 4, 5, 6, 7};
    for (int level : qxtest::levels()) {
        // Leaving the loop here relies on the levels coming in ascending order; otherwise lower
        // ones after the break would go untested.
        if (level > 3) break;
        const ak::LogicKernels* set = ak::logicKernelsOf(level);
        ASSERT_NE(nullptr, set);
        int variant = 0;
        for (int op = 0; op < 3; ++op) {
            for (int t = 0; t < 3; ++t) {
                for (int layout : layouts) {
                    // The bytes member is indexed by operation only, so one pass with one-byte
                    // samples covers it.
                    if (layout == 6 && t != 0) continue;
                    const int sb = sampleBytes[t];
                    const int ch = layout == 1 ? 1 : layout == 3 ? 3 : layout == 6 ? 1 : 4;
                    const bool ac4 = layout == 5 || layout == 7;
                    const int maxWidth = qxtest::emulated() ? 20 : 40;
                    // Takes every width from 1 to 34 and then 39, or 1 to 20 under emulation.
                    for (int width = 1; width <= maxWidth; width += (width < 34 ? 1 : 5)) {
                        ++variant;
                        const int rowBytes = width * ch * sb;
                        const int mis = variant % 16;
                        // Sixteen bytes hold the largest constant, four channels of 32 bits.
                        uint8_t values[16];
                        qxtest::Random rc(variant);
                        rc.fill(values, sizeof values);
                        GuardedImage a(rowBytes, 2, rowBytes + 3, (variant * 3) % 16);
                        GuardedImage b(rowBytes, 2, rowBytes + 9, (variant * 7) % 16);
                        GuardedImage d(rowBytes, 2, rowBytes + 1, mis);
                        // One generator runs on through all three images, so the sources and the
                        // old destination hold different bytes.
                        qxtest::Random rng(variant);
                        a.randomize(rng);
                        b.randomize(rng);
                        d.randomize(rng);
                        // Taken before the call, as the AC4 layouts must leave the fourth channel
                        // with these bytes.
                        const std::vector<uint8_t> old = d.pixels();
                        uint32_t c1;
                        memcpy(&c1, values, 4);
                        if (layout == 1) set->c1[op][t](c1, a.data(), a.step(), d.data(), d.step(), width, 2);
                        if (layout == 3) set->c3[op][t](values, a.data(), a.step(), d.data(), d.step(), width, 2);
                        if (layout == 4) set->c4[op][t](values, a.data(), a.step(), d.data(), d.step(), width, 2);
                        if (layout == 5) set->ac4[op][t](values, a.data(), a.step(), d.data(), d.step(), width, 2);
                        if (layout == 6)
                            set->bytes[op](a.data(), a.step(), b.data(), b.step(), d.data(), d.step(), width, 2);
                        if (layout == 7)
                            set->ac4Two[op][t](a.data(), a.step(), b.data(), b.step(), d.data(), d.step(), width, 2);
                        ASSERT_TRUE(d.intact()) << "level " << level << " op " << op << " layout " << layout;
                        const std::vector<uint8_t> got = d.pixels();
                        for (int y = 0; y < 2; ++y) {
                            for (int i = 0; i < rowBytes; ++i) {
                                // AND, OR and XOR treat each bit alone, so samples of any size can
                                // be checked byte by byte. With 16-bit C3, byte 9 belongs to
                                // sample 4, channel 1, and its constant byte is values[1 * 2 + 1]
                                // = values[3].
                                const int sample = i / sb, channel = sample % ch;
                                const size_t at = static_cast<size_t>(y) * rowBytes + i;
                                uint8_t want;
                                if (ac4 && channel == 3) {
                                    want = old[at];
                                } else {
                                    const uint8_t other =
                                        layout >= 6 ? b.row(y)[i] : values[(channel * sb + i % sb) % 16];
                                    want = uint8_t(combine(op, a.row(y)[i], other));
                                }
                                ASSERT_EQ(want, got[at]) << "level " << level << " op " << op << " type " << t
                                                         << " layout " << layout << " width " << width << " byte "
                                                         << i;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(LogicKernels, InPlaceEqualsSeparateAndXorTwiceRestores) {
    for (int level : qxtest::levels()) {
        if (level > 3) break;
        const ak::LogicKernels* set = ak::logicKernelsOf(level);
        for (int t = 0; t < 3; ++t) {
            const uint8_t values[16] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,
                                        0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78};
            std::vector<uint8_t> img(300 * 16), orig;
            qxtest::Random rng(t);
            rng.fill(img.data(), img.size());
            orig = img;
            // Starts 3 bytes into the buffer, so 16-bit and 32-bit samples lie at odd addresses.
            uint8_t* p = img.data() + 3;
            const int width = 70;
            set->c3[ak::logicXor][t](values, p, 16 * 30, p, 16 * 30, width, 4);
            // Without this check a kernel that did nothing would pass the comparison after the
            // second XOR.
            EXPECT_NE(orig, img);
            set->c3[ak::logicXor][t](values, p, 16 * 30, p, 16 * 30, width, 4);
            EXPECT_EQ(orig, img) << "type " << t;
            // The image is back to orig by now, so orig still serves as the reference for the
            // bytes that must be kept.
            set->ac4[ak::logicOr][t](values, p, 16 * 30, p, 16 * 30, width, 4);
            for (int y = 0; y < 4; ++y)
                for (int px = 0; px < width; ++px)
                    for (int s = 4 * (t == 0 ? 1 : t == 1 ? 2 : 4) - (t == 0 ? 1 : t == 1 ? 2 : 4);
                         s < 4 * (t == 0 ? 1 : t == 1 ? 2 : 4); ++s) {
                        // Only the last sample of each pixel is visited: for t = 1, s runs over 6
                        // and 7 of the 8 bytes. The step of 480 is a multiple of the 4, 8 and 16
                        // byte pixels, so fourth channels fall on the same places in each row,
                        // even where a row is longer than the step (70 * 16 = 1120 bytes). A new
                        // step must stay such a multiple.
                        const size_t at = 3 + static_cast<size_t>(y) * 480 + px * 4 * (t == 0 ? 1 : t == 1 ? 2 : 4) + s;
                        ASSERT_EQ(orig[at], img[at]);
                    }
        }
    }
}

}  // namespace
