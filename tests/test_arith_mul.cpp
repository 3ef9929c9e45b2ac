// Multiply by a constant with a power-of-two scale factor: hand-worked values
// of every class, every level against the rule on awkward widths, steps
// (zero and negative included) and alignments, the check orders with
// nothing written, the shortcuts, and the kept fourth byte of AC4 pixels.
#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "qxtest.h"
#include "test_arith_support.h"

using arithtest::get16;
using arithtest::put16;
using arithtest::scaleRule;
using qxtest::GuardedImage;

namespace {

namespace tables = qx::tables;

// One row describes a pixel layout, and callMul picks the entry point from sampleBytes, channels
// and ac4 alone; the name only labels failures. An ac4 layout has four samples per pixel but three
// constants.
struct MulForm {
    const char* name;
    int sampleBytes;
    int channels;
    bool ac4;
};
// The order matters: the edge-product test takes rows 0 and 4 by index as its one-channel 8-bit
// and 16-bit forms.
const MulForm kForms[] = {
    {"MulC_8u_C1", 1, 1, false},  {"MulC_8u_C3", 1, 3, false},  {"MulC_8u_C4", 1, 4, false},
    {"MulC_8u_AC4", 1, 4, true},  {"MulC_16u_C1", 2, 1, false}, {"MulC_16u_C3", 2, 3, false},
    {"MulC_16u_C4", 2, 4, false},
};

// Lets the tests drive all seven forms with one set of 16-bit constants. For 8-bit forms the
// constants are narrowed into c8 first, so callers must keep them within 0 to 255. A null c is
// passed on as null to the forms that take a pointer, and becomes the constant 0 in the
// one-channel forms, which take it by value.
ResultCode callMul(const MulForm& f, int level, const uint16_t* c, void* p, int32_t step, RegionSize roi, int32_t sf) {
    uint8_t c8[4] = {0, 0, 0, 0};
    // AC4 copies three constants, so c8[3] stays 0 whatever the caller has in c[3].
    if (c)
        for (int k = 0; k < (f.ac4 ? 3 : f.channels); ++k) c8[k] = static_cast<uint8_t>(c[k]);
    const uint8_t* pc8 = c ? c8 : nullptr;
    uint8_t* p8 = static_cast<uint8_t*>(p);
    uint16_t* p16 = static_cast<uint16_t*>(p);
    if (f.sampleBytes == 1) {
        if (f.channels == 1) return qxtest::impl(tables::zebiMulC_8u_C1IRSfs, level)(c8[0], p8, step, roi, sf);
        if (f.channels == 3) return qxtest::impl(tables::zebiMulC_8u_C3IRSfs, level)(pc8, p8, step, roi, sf);
        // Must be tested before the plain four-channel return, because both layouts have channels
        // equal to 4.
        if (f.ac4) return qxtest::impl(tables::zebiMulC_8u_AC4IRSfs, level)(pc8, p8, step, roi, sf);
        return qxtest::impl(tables::zebiMulC_8u_C4IRSfs, level)(pc8, p8, step, roi, sf);
    }
    if (f.channels == 1) return qxtest::impl(tables::zebiMulC_16u_C1IRSfs, level)(c ? c[0] : 0, p16, step, roi, sf);
    if (f.channels == 3) return qxtest::impl(tables::zebiMulC_16u_C3IRSfs, level)(c, p16, step, roi, sf);
    return qxtest::impl(tables::zebiMulC_16u_C4IRSfs, level)(c, p16, step, roi, sf);
}

int64_t maxOf(int sampleBytes) { return sampleBytes == 1 ? 255 : 65535; }

// Computes the expected image in place, one sample at a time, so the caller has to save the input
// first if it is needed again. Samples outside width pixels in each row are not touched.
void reference(const MulForm& f, const uint16_t* c, GuardedImage& img, int width, int32_t sf) {
    const int n = width * f.channels;
    for (int y = 0; y < img.height(); ++y) {
        uint8_t* row = img.row(y);
        for (int i = 0; i < n; ++i) {
            const int k = i % f.channels;
            // The fourth AC4 byte is neither scaled nor rewritten, and c[3] is not read for it.
            if (f.ac4 && k == 3) continue;
            const int64_t x = f.sampleBytes == 1 ? row[i] : get16(row + 2 * i);
            // The product needs 64 bits: 65535 * 65535 is 4294836225, which does not fit a signed
            // 32-bit integer. scaleRule then divides by 2^sf, rounds and limits the result to the
            // sample maximum.
            const int64_t r = scaleRule(x * c[k], sf, maxOf(f.sampleBytes));
            if (f.sampleBytes == 1)
                row[i] = static_cast<uint8_t>(r);
            else
                put16(row + 2 * i, static_cast<uint16_t>(r));
        }
    }
}

// expect is x * c / 2^sf, rounded to nearest with ties to even, then limited to the sample
// maximum. With c = 1 and sf = 1, x = 3 gives 1.5 and so 2, while x = 5 gives 2.5 and also 2.
struct Worked {
    int64_t x, c;
    int32_t sf;
    int64_t expect;
};

// Several rows come in pairs around a rounding edge. At sf 16, 151 * 217 = 32767 lies just under
// half of 65536 and gives 0, while 145 * 226 = 32770 gives 1. At sf 15, 128 * 128 = 16384 is an
// exact tie and goes to the even 0, and 145 * 113 = 16385 goes to 1. A zero product stays 0 even
// at INT32_MIN, where any other product saturates.
const Worked kWorked8[] = {
    {127, 2, 0, 254},  {128, 2, 0, 255},   {255, 129, 0, 255}, {255, 255, 0, 255}, {5, 0, 0, 0},
    {17, 15, 0, 255},  {254, 1, 0, 254},   {16, 16, 0, 255},   {1, 1, 1, 0},       {3, 1, 1, 2},
    {5, 1, 1, 2},      {7, 1, 1, 4},       {255, 255, 1, 255}, {2, 1, 2, 0},       {6, 1, 2, 2},
    {10, 1, 2, 2},     {14, 1, 2, 4},      {151, 217, 16, 0},  {145, 226, 16, 1},  {255, 255, 16, 1},
    {255, 255, 17, 0}, {255, 255, 8, 254}, {128, 128, 15, 0},  {145, 113, 15, 1},  {1, 1, -7, 128},
    {2, 1, -7, 255},   {127, 1, -1, 254},  {128, 1, -1, 255},  {64, 2, -1, 255},   {1, 1, -8, 255},
    {0, 9, -8, 0},     {9, 0, -8, 0},      {200, 3, INT32_MIN, 255}, {9, 0, -20, 0}, {200, 200, INT32_MAX, 0},
};

// The 16-bit products can reach almost 2^32, so scale factors up to 32 still matter: 32768 * 65535
// is just under 2^31 and gives 0 at sf 32, while 32769 * 65535 is just over and gives 1. At sf 33
// even the largest product is below one half. At sf 17, products of 1.5 and 2.5 units both end at
// 2.
const Worked kWorked16[] = {
    {65535, 65535, 16, 65534}, {65535, 65535, 15, 65535}, {65535, 65535, 0, 65535}, {5, 1, 1, 2},
    {7, 1, 1, 4},              {65535, 1, 1, 32768},      {2, 3, 2, 2},             {2, 5, 2, 2},
    {2, 7, 2, 4},              {32768, 1, 16, 0},         {32769, 1, 16, 1},        {32768, 3, 16, 2},
    {32767, 2, 0, 65534},      {32768, 2, 0, 65535},      {1, 32768, -1, 65535},    {1, 32767, -1, 65534},
    {1, 1, -15, 32768},        {2, 1, -15, 65535},        {5, 9, -16, 65535},       {0, 9, INT32_MIN, 0},
    {2, 32768, 17, 0},         {4, 32768, 17, 1},         {6, 32768, 17, 2},        {10, 32768, 17, 2},
    {32768, 65535, 32, 0},     {32769, 65535, 32, 1},     {65535, 65535, 33, 0},    {77, 0, -100, 0},
    {77, 0, 1000, 0},          {5, 3, 1, 8},
};

TEST(MulWorked, EveryLayoutGivesTheHandWorkedValues) {
    qxtest::forEachLevel([](int level) {
        for (const MulForm& f : kForms) {
            const bool wide = f.sampleBytes == 2;
            const Worked* table = wide ? kWorked16 : kWorked8;
            // The counts come from the arrays themselves, since table is a pointer and its sizeof
            // would not give the number of rows.
            const size_t count = wide ? sizeof kWorked16 / sizeof *kWorked16 : sizeof kWorked8 / sizeof *kWorked8;
            for (size_t i = 0; i < count; ++i) {
                const Worked& w = table[i];
                arithtest::checkWorked(f.name, f.sampleBytes, f.channels, f.ac4, w.x, w.c, w.sf, w.expect,
                                       [&](const uint16_t* c, uint8_t* px) {
                                           // Two pixels take at most 16 bytes, in the four-channel
                                           // 16-bit form, so they fit well inside the step of 64.
                                           return callMul(f, level, c, px, 64, {2, 1}, w.sf);
                                       });
            }
        }
    });
}

TEST(MulWorked, ChannelsTakeTheirOwnConstants) {
    qxtest::forEachLevel([](int level) {
        // Constants (10, 20, 30) at sf 0 on rows of every length and start
        // offset: byte i becomes 20, 40 or 60 by its channel.
        const uint8_t c[3] = {10, 20, 30};
        // n counts bytes, so it moves in threes to keep whole pixels.
        for (int n = 3; n <= 300; n += 3) {
            for (int offset : {0, 1, 2, 15}) {
                // The 32 spare bytes hold the largest offset, 15, and still leave the byte after
                // the row inside the buffer. Every sample starts as 2, so the products are 20, 40
                // and 60.
                std::vector<uint8_t> buf(static_cast<size_t>(n) + 32, 2);
                uint8_t* row = buf.data() + offset;
                ASSERT_EQ(resultOk, qxtest::impl(tables::zebiMulC_8u_C3IRSfs, level)(c, row, n, {n / 3, 1}, 0));
                for (int i = 0; i < n; ++i) ASSERT_EQ(20 * (i % 3 + 1), row[i]) << "byte " << i << " of " << n;
                // The byte right after the row must keep its 2, which catches a store that runs
                // past the last pixel.
                ASSERT_EQ(2, row[n]);
            }
        }
        // At sf -9 every product is multiplied by 512, so a non-zero one saturates: 3 * 9 gives
        // 255. A zero constant and a zero sample must both still give 0, as in the second pixel,
        // where 0 * 9 stays 0 between two zeroed sevens.
        const uint8_t c9[3] = {0, 9, 0};
        uint8_t q[6] = {3, 3, 0, 7, 0, 7};
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiMulC_8u_C3IRSfs, level)(c9, q, 6, {2, 1}, -9));
        const uint8_t want[6] = {0, 255, 0, 0, 0, 0};
        EXPECT_EQ(0, memcmp(want, q, 6));
        // C4 constants (5, 5, 5, 0) below -7: byte 3 becomes 0.
        const uint8_t c5[4] = {5, 5, 5, 0};
        // The fourth samples 9 and 255 go to 0 through their zero constant, while 1 * 5 * 256 is
        // already past 255.
        uint8_t r[8] = {1, 0, 200, 9, 0, 3, 0, 255};
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiMulC_8u_C4IRSfs, level)(c5, r, 8, {2, 1}, -8));
        const uint8_t want4[8] = {255, 0, 255, 0, 0, 255, 0, 0};
        EXPECT_EQ(0, memcmp(want4, r, 8));
        // 16-bit (0, 1, 2) at sf 0: zero, kept, doubled with saturation.
        const uint16_t c16[3] = {0, 1, 2};
        // The second pixel shows the three outcomes side by side: 40000 becomes 0, stays 40000, or
        // is limited to 65535 instead of 80000.
        uint16_t s16[6] = {9, 9, 9, 40000, 40000, 40000};
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiMulC_16u_C3IRSfs, level)(c16, s16, 12, {2, 1}, 0));
        const uint16_t want16[6] = {0, 9, 18, 0, 40000, 65535};
        EXPECT_EQ(0, memcmp(want16, s16, 12));
        // Four channels (3, 1, 1, 1), sf 1, samples 5: ties to even.
        const uint16_t c31[4] = {3, 1, 1, 1};
        // 5 * 3 / 2 is 7.5 and goes up to 8, while 5 * 1 / 2 is 2.5 and goes down to 2.
        uint16_t p4[4] = {5, 5, 5, 5};
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiMulC_16u_C4IRSfs, level)(c31, p4, 8, {1, 1}, 1));
        EXPECT_EQ(8, p4[0]);
        EXPECT_EQ(2, p4[1]);
        // At sf -1 the result is doubled: 1 * 40000 becomes 80000 and is limited to 65535, and 7 *
        // 2 becomes 28.
        const uint16_t cbig[4] = {40000, 1, 2, 3};
        uint16_t p5[4] = {1, 0, 7, 0};
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiMulC_16u_C4IRSfs, level)(cbig, p5, 8, {1, 1}, -1));
        EXPECT_EQ(65535, p5[0]);
        EXPECT_EQ(28, p5[2]);
    });
}

TEST(MulLevels, EveryFormFollowsTheRuleAtEveryLevel) {
    // The seed is fixed, so a failing set of constants comes back on the next run.
    qxtest::Random rng(99);
    const std::vector<int32_t> sfs = arithtest::allScaleFactors();
    for (const MulForm& f : kForms) {
        int variant = 0;
        for (int width : arithtest::sweepWidths()) {
            for (int32_t sf : sfs) {
                ++variant;
                const int rowBytes = width * f.channels * f.sampleBytes;
                int step;
                // Step and constants are chosen by variant modulo 3 and modulo 5, which share no
                // factor, so any 15 variants in a row meet each pairing once. For 16-bit forms the
                // first two steps are odd, which moves every other row to a different parity. A
                // step of 0 gives all three rows the same address, so rows must be handled one
                // after the other to match the reference.
                switch (variant % 3) {
                    case 0: step = rowBytes + 1 + 2 * (width % 5); break;
                    case 1: step = -(rowBytes + 7); break;
                    default: step = 0;
                }
                const int mis = (variant * 7 + width) % 32;
                const int64_t top = maxOf(f.sampleBytes);
                const int mode = variant % 5;  // unequal, equal, zero, one, extremes
                const uint16_t common = uint16_t(rng.next() % (top + 1));
                uint16_t c[4];
                // In the last mode the constants alternate top - 1 and top, so 8-bit forms get
                // 254, 255, 254, 255.
                for (int k = 0; k < 4; ++k)
                    c[k] = mode == 0   ? uint16_t(rng.next() % (top + 1))
                           : mode == 1 ? common
                           : mode == 2 ? 0
                           : mode == 3 ? 1
                                       : uint16_t(k % 2 ? top : top - 1);
                // The expected image is built once per variant and then compared with every level.
                // It must have the same step and misalignment as the image under test.
                GuardedImage want(rowBytes, 3, step, mis);
                qxtest::Random fillA(variant);
                want.randomize(fillA);
                reference(f, c, want, width, sf);
                qxtest::forEachLevel([&](int level) {
                    GuardedImage got(rowBytes, 3, step, mis);
                    // The same seed as fillA gives got the pixels that want held before reference
                    // changed them.
                    qxtest::Random fillB(variant);
                    got.randomize(fillB);
                    ASSERT_EQ(resultOk, callMul(f, level, c, got.data(), step, {width, 3}, sf));
                    // The surroundings are checked before the pixels, so a stray write is reported
                    // as such.
                    ASSERT_TRUE(got.intact()) << f.name << ": " << got.firstDamage();
                    ASSERT_EQ(want.pixels(), got.pixels()) << f.name << " width " << width << " step " << step
                                                           << " misalign " << mis << " sf " << sf << " constants "
                                                           << c[0] << "," << c[1] << "," << c[2] << "," << c[3];
                });
            }
        }
    }
}

// Products whose division rounds at the edges: every byte pair, and 16-bit
// samples and constants whose products sit next to 2^16, 2^17 and ties of
// every scale factor, on vector rows of every level.
TEST(MulLevels, EdgeProductsRoundByTheRuleAtEveryLevel) {
    const MulForm& f8 = kForms[0];
    for (int32_t sf : {1, 2, 7, 8, 9, 15, 16}) {
        // Each constant meets a row holding all 256 sample values, so every one of the 65536 byte
        // products is tried at each scale factor.
        for (int k = 0; k < 256; ++k) {
            const uint16_t c[4] = {uint16_t(k), 0, 0, 0};
            GuardedImage want(256, 1, 256, k % 32);
            for (int i = 0; i < 256; ++i) want.row(0)[i] = uint8_t(i);
            // Saved before reference overwrites want, so that each level starts from the same
            // input.
            const std::vector<uint8_t> before = want.pixels();
            reference(f8, c, want, 256, sf);
            qxtest::forEachLevel([&](int level) {
                GuardedImage got(256, 1, 256, k % 32);
                memcpy(got.row(0), before.data(), 256);
                ASSERT_EQ(resultOk, callMul(f8, level, c, got.data(), 256, {256, 1}, sf));
                ASSERT_EQ(want.pixels(), got.pixels()) << "sf " << sf << " constant " << k;
            });
        }
    }
    const MulForm& f16 = kForms[4];
    qxtest::Random rng(5);
    // Each of these is used as a divisor below, so 0 must not be added to the list.
    const std::vector<uint16_t> cs = {1, 2, 3, 5, 255, 257, 32767, 32768, 32769, 65534, 65535,
                                      uint16_t(rng.next()), uint16_t(rng.next())};
    for (int32_t sf = 1; sf <= 16; ++sf) {
        for (uint16_t k : cs) {
            // Samples whose products lie on both sides of 2^16 and 2^17 and
            // of 2^(sf+16), and samples at the ends of the range.
            std::vector<uint16_t> xs;
            // The last target would be 2^32 at sf 16 and not fit 32 bits, so the largest product,
            // 65535 * 65535 = 0xFFFE0001, takes its place.
            for (uint32_t target : {65536u, 131072u, (sf < 16 ? 1u << (sf + 16) : 0xFFFE0001u)}) {
                // mid is the largest whole number whose product with k does not pass the target.
                // For k = 257 and target 65536 it is 255, with product 65535, and the next sample
                // gives 65792, so the sweep of d crosses the edge.
                const uint32_t mid = uint32_t(target / k);
                for (int d = -40; d <= 40; ++d) {
                    const int64_t x = int64_t(mid) + d;
                    // Small constants put mid beyond the sample range: for k = 1 and target 131072
                    // every candidate is limited to 65535.
                    xs.push_back(uint16_t(x < 0 ? 0 : x > 65535 ? 65535 : x));
                }
            }
            for (int i = 0; i < 40; ++i) {
                xs.push_back(uint16_t(i));
                xs.push_back(uint16_t(65535 - i));
                xs.push_back(uint16_t(rng.next()));
            }
            const int width = int(xs.size()), rowBytes = 2 * width;
            const uint16_t c[4] = {k, k, k, k};
            // The offset is even, from 0 to 30, so this test varies the vector alignment without
            // splitting samples over odd offsets.
            GuardedImage want(rowBytes, 1, rowBytes, 2 * (k % 16));
            for (int i = 0; i < width; ++i) put16(want.row(0) + 2 * i, xs[size_t(i)]);
            const std::vector<uint8_t> before = want.pixels();
            reference(f16, c, want, width, sf);
            qxtest::forEachLevel([&](int level) {
                GuardedImage got(rowBytes, 1, rowBytes, 2 * (k % 16));
                memcpy(got.row(0), before.data(), size_t(rowBytes));
                ASSERT_EQ(resultOk, callMul(f16, level, c, got.data(), rowBytes, {width, 1}, sf));
                ASSERT_EQ(want.pixels(), got.pixels()) << "sf " << sf << " constant " << k;
            });
        }
    }
}

TEST(MulChecks, OrderOfTheChecksAndNothingWritten) {
    // Each case combines faults to show which one wins: a null image or null constants are
    // reported even when the size is bad too.
    struct Case {
        bool nullImage, nullConst;
        int width, height;
        ResultCode expect;
    };
    const Case cases[] = {
        {true, true, 0, 0, resultNullPointer},  {true, false, -1, 0, resultNullPointer},
        {false, true, 0, 0, resultNullPointer}, {false, false, 0, 3, resultBadSize},
        {false, false, 3, 0, resultBadSize},    {false, false, -4, -4, resultBadSize},
    };
    qxtest::forEachLevel([&](int level) {
        for (const MulForm& f : kForms) {
            // Constant 0 and scale factors above 32 reach the 16-bit fill
            // before the checks: the codes stay the same.
            for (int32_t sf : {0, 1, 17, 40, -20}) {
                for (uint16_t k : {uint16_t(0), uint16_t(1), uint16_t(3)}) {
                    for (const Case& t : cases) {
                        // One-channel forms take the constant by value, so they have no null
                        // constant to report.
                        if (t.nullConst && f.channels == 1) continue;
                        GuardedImage img(64, 3, 64);
                        qxtest::Random rng(5);
                        img.randomize(rng);
                        const std::vector<uint8_t> before = img.snapshot();
                        // The third constant differs from the others, so forms with three or more
                        // constants cannot treat them as all equal; k = 0 gives 0, 0, 1, 0.
                        const uint16_t c[4] = {k, k, uint16_t(k + 1), k};
                        EXPECT_EQ(t.expect, callMul(f, level, t.nullConst ? nullptr : c,
                                                    t.nullImage ? nullptr : img.data(), 64, {t.width, t.height}, sf))
                            << f.name << " sf " << sf << " k " << k;
                        // The whole snapshot is compared, not just the pixels, as a refused call
                        // must write nowhere.
                        EXPECT_EQ(before, img.snapshot()) << f.name;
                    }
                }
            }
        }
    });
}

TEST(MulShortcuts, ConstantsInsideTheRegionAreReadBeforeAnyWrite) {
    qxtest::forEachLevel([](int level) {
        uint16_t w[4 * 16];
        // The first pixel, 2 3 4 5, is also the constant array. Every sample must become its own
        // square; if the constants were read again after the first pixel was written, the next
        // pixel would start with 2 * 4 = 8 instead of 4.
        for (int i = 0; i < 64; ++i) w[i] = uint16_t(i % 4 + 2);
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiMulC_16u_C4IRSfs, level)(w, w, 128, {16, 1}, 0));
        for (int i = 0; i < 64; ++i) ASSERT_EQ((i % 4 + 2) * (i % 4 + 2), w[i]) << i;
        uint8_t b[3 * 30];
        // The same overlap in 8 bits: 3, 4, 5 must give 9, 16, 25 in all 30 pixels.
        for (int i = 0; i < 90; ++i) b[i] = uint8_t(i % 3 + 3);
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiMulC_8u_C3IRSfs, level)(b, b, 90, {30, 1}, 0));
        for (int i = 0; i < 90; ++i) ASSERT_EQ((i % 3 + 3) * (i % 3 + 3), b[i]) << i;
    });
}

TEST(MulShortcuts, IdentityLeavesTheImageUnwrittenAndAlphaIsKept) {
    qxtest::forEachLevel([](int level) {
        // Constant 1 at sf 0 returns without a write: the image may be
        // read-only.
        arithtest::PageEnd ro(512);
        memset(ro.data(), 0x44, 512);
        // Sealed only after the fill, since any later store to this memory would fault and end the
        // run.
        ro.seal();
        EXPECT_EQ(resultOk, qxtest::impl(tables::zebiMulC_8u_C1IRSfs, level)(1, ro.data(), 32, {32, 16}, 0));
        uint16_t* ro16 = reinterpret_cast<uint16_t*>(ro.data());
        EXPECT_EQ(resultOk, qxtest::impl(tables::zebiMulC_16u_C1IRSfs, level)(1, ro16, 32, {16, 16}, 0));
        const uint16_t ones[3] = {1, 1, 1};
        EXPECT_EQ(resultOk, qxtest::impl(tables::zebiMulC_16u_C3IRSfs, level)(ones, ro16, 48, {8, 10}, 0));
        // Only three AC4 constants are read.
        arithtest::PageEnd c3(3);
        // The three constants end where the accessible memory ends, so reading a fourth would
        // fault.
        memset(c3.data(), 7, 3);
        c3.seal();
        for (int32_t sf : {0, 1, 5, 17, -3, -9, INT32_MIN, INT32_MAX}) {
            for (int width : {1, 7, 8, 12, 30, 33}) {
                GuardedImage img(4 * width, 2, 4 * width + 4, width % 16);
                // The mask turns negative scale factors into a small non-negative seed, such as
                // 125 for -3.
                qxtest::Random rng(sf & 0x7F);
                img.randomize(rng);
                std::vector<uint8_t> alpha;
                for (int y = 0; y < 2; ++y)
                    for (int p = 0; p < width; ++p) alpha.push_back(img.row(y)[4 * p + 3]);
                ASSERT_EQ(resultOk,
                          qxtest::impl(tables::zebiMulC_8u_AC4IRSfs, level)(c3.data(), img.data(), img.step(),
                                                                             {width, 2}, sf));
                // The saved bytes were pushed row by row, and the check below walks them in the
                // same order.
                size_t a = 0;
                for (int y = 0; y < 2; ++y)
                    for (int p = 0; p < width; ++p) ASSERT_EQ(alpha[a++], img.row(y)[4 * p + 3]) << "sf " << sf;
                ASSERT_TRUE(img.intact());
            }
        }
    });
}

}  // namespace
