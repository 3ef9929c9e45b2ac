// Add and subtract with a power-of-two scale factor: hand-worked values of
// every scale-factor class, every level against the rule on awkward widths,
// steps and alignments, the check orders with nothing written, read-only
// sources and constants, the kept fourth byte of AC4 pixels.
#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "qxtest.h"
#include "test_arith_support.h"

using arithtest::get16;
using arithtest::put16;
using arithtest::scaleRule;
using qxtest::GuardedImage;

namespace {

namespace tables = qx::tables;

// ---- the sixteen exports behind one call shape -------------------------------------

struct ConstForm {
    // callConst selects the export from the other four fields, so this text must be kept in
    // agreement with them by hand.
    const char* name;
    bool subtract;
    int sampleBytes;
    int channels;  // samples per pixel in memory
    // The fourth sample of a pixel is kept and has no constant. channels is still 4 for such a
    // form, because row lengths and sample positions count the kept byte.
    bool ac4;
};
// The order matters: the exhaustive tests below pick forms by position, 0 for AddC_8u_C1, 2 for
// AddC_8u_C4 and 8 for AddC_16u_C1. A new form inserted before these would silently change what
// they test.
const ConstForm kConstForms[] = {
    {"AddC_8u_C1", false, 1, 1, false},   {"AddC_8u_C3", false, 1, 3, false}, {"AddC_8u_C4", false, 1, 4, false},
    {"AddC_8u_AC4", false, 1, 4, true},   {"SubC_8u_C1", true, 1, 1, false},  {"SubC_8u_C3", true, 1, 3, false},
    {"SubC_8u_C4", true, 1, 4, false},    {"SubC_8u_AC4", true, 1, 4, true},  {"AddC_16u_C1", false, 2, 1, false},
    {"AddC_16u_C3", false, 2, 3, false},  {"AddC_16u_C4", false, 2, 4, false}, {"SubC_16u_C1", true, 2, 1, false},
    {"SubC_16u_C3", true, 2, 3, false},   {"SubC_16u_C4", true, 2, 4, false},
};

// Calls the export of form f at a level; c holds one constant per processed
// channel (nullptr passes a null constant pointer to the multi-channel forms).
ResultCode callConst(const ConstForm& f, int level, const uint16_t* c, void* p, int32_t step, RegionSize roi,
                     int32_t sf) {
    // Constants travel as 16-bit values for all forms and are narrowed here for the 8-bit exports.
    // If c is null these zeros remain, and the one-channel export, which takes its constant by
    // value, gets 0.
    uint8_t c8[4] = {0, 0, 0, 0};
    if (c)
        for (int k = 0; k < (f.ac4 ? 3 : f.channels); ++k) c8[k] = static_cast<uint8_t>(c[k]);
    const uint8_t* pc8 = c ? c8 : nullptr;
    uint8_t* p8 = static_cast<uint8_t*>(p);
    uint16_t* p16 = static_cast<uint16_t*>(p);
    // The key is built from digits: 100 for subtract, the sample bytes as tens, the channels as
    // units, and 5 more for AC4. SubC_8u_AC4 gives 100 + 10 + 4 + 5 = 119 and AddC_16u_C3 gives 20
    // + 3 = 23. The 5 turns the units into 9, which no plain channel count uses.
    const int key = (f.subtract ? 100 : 0) + f.sampleBytes * 10 + f.channels + (f.ac4 ? 5 : 0);
    switch (key) {
        case 11: return qxtest::impl(tables::zebiAddC_8u_C1IRSfs, level)(c8[0], p8, step, roi, sf);
        case 13: return qxtest::impl(tables::zebiAddC_8u_C3IRSfs, level)(pc8, p8, step, roi, sf);
        case 14: return qxtest::impl(tables::zebiAddC_8u_C4IRSfs, level)(pc8, p8, step, roi, sf);
        case 19: return qxtest::impl(tables::zebiAddC_8u_AC4IRSfs, level)(pc8, p8, step, roi, sf);
        case 111: return qxtest::impl(tables::zebiSubC_8u_C1IRSfs, level)(c8[0], p8, step, roi, sf);
        case 113: return qxtest::impl(tables::zebiSubC_8u_C3IRSfs, level)(pc8, p8, step, roi, sf);
        case 114: return qxtest::impl(tables::zebiSubC_8u_C4IRSfs, level)(pc8, p8, step, roi, sf);
        case 119: return qxtest::impl(tables::zebiSubC_8u_AC4IRSfs, level)(pc8, p8, step, roi, sf);
        case 21: return qxtest::impl(tables::zebiAddC_16u_C1IRSfs, level)(c ? c[0] : 0, p16, step, roi, sf);
        case 23: return qxtest::impl(tables::zebiAddC_16u_C3IRSfs, level)(c, p16, step, roi, sf);
        case 24: return qxtest::impl(tables::zebiAddC_16u_C4IRSfs, level)(c, p16, step, roi, sf);
        case 121: return qxtest::impl(tables::zebiSubC_16u_C1IRSfs, level)(c ? c[0] : 0, p16, step, roi, sf);
        case 123: return qxtest::impl(tables::zebiSubC_16u_C3IRSfs, level)(c, p16, step, roi, sf);
        case 124: return qxtest::impl(tables::zebiSubC_16u_C4IRSfs, level)(c, p16, step, roi, sf);
    }
    // Reached when a form in the table has no case above. The failure is recorded under the form's
    // name, and the function still has to return some code.
    ADD_FAILURE() << "no export for " << f.name;
    return 1;
}

// d is both the left operand and the destination: Sub computes d - s, not s - d, and s is only the
// right operand.
ResultCode callImage(bool subtract, int level, const uint8_t* s, int32_t srcStep, uint8_t* d, int32_t dstStep,
                     RegionSize roi, int32_t sf) {
    return subtract ? qxtest::impl(tables::zebiSub_8u_C1IRSfs, level)(s, srcStep, d, dstStep, roi, sf)
                    : qxtest::impl(tables::zebiAdd_8u_C1IRSfs, level)(s, srcStep, d, dstStep, roi, sf);
}

int64_t maxOf(int sampleBytes) { return sampleBytes == 1 ? 255 : 65535; }

// The result is left unclamped in 64 bits, so a difference may be negative when it reaches
// scaleRule: 3 - 5 gives -2, which the worked values expect to end as 0 even at a negative scale
// factor.
int64_t exact(bool subtract, int64_t x, int64_t c) { return subtract ? x - c : x + c; }

// The rule applied to every sample of an image, rows in order (so a zero
// step applies it height times to the same row).
void referenceConst(const ConstForm& f, const uint16_t* c, GuardedImage& img, int width, int32_t sf) {
    // n counts samples, not bytes. In a 16-bit row sample i starts at byte 2 * i.
    const int n = width * f.channels;
    for (int y = 0; y < img.height(); ++y) {
        uint8_t* row = img.row(y);
        for (int i = 0; i < n; ++i) {
            const int k = i % f.channels;
            // The image is changed in place, so skipping the fourth sample is enough to keep it.
            // It also means c[3] has no influence on AC4 forms.
            if (f.ac4 && k == 3) continue;
            // Rows may start at odd addresses, so 16-bit samples go through get16 and put16, which
            // take a byte address, instead of a uint16_t pointer.
            const int64_t x = f.sampleBytes == 1 ? row[i] : get16(row + 2 * i);
            // Scaling works on the exact sum, with no clamping in between. 255 + 255 at scale
            // factor 1 is 510 / 2 = 255; clamping the sum to 255 first would give 127.5 and round
            // to 128.
            const int64_t r = scaleRule(exact(f.subtract, x, c[k]), sf, maxOf(f.sampleBytes));
            if (f.sampleBytes == 1)
                row[i] = static_cast<uint8_t>(r);
            else
                put16(row + 2 * i, static_cast<uint16_t>(r));
        }
    }
}

// ---- hand-worked values ----------------------------------------------------------

struct Worked {
    bool subtract;
    int64_t x, c;
    // A positive value divides the exact result by 2^sf, with halves going to the even neighbour,
    // and a negative one multiplies by 2^-sf; the outcome is then limited to the sample range. So
    // 1 + 2 at 1 is 1.5 and gives 2, 2 + 3 at 1 is 2.5 and also gives 2, and 128 - 0 at -1 is 256
    // and gives 255.
    int32_t sf;
    int64_t expect;
};

// 8-bit: sums and differences of each class, worked out by hand.
const Worked kWorked8[] = {
    {false, 100, 200, 0, 255}, {false, 0, 0, 0, 0},      {false, 1, 0, 1, 0},       {false, 1, 2, 1, 2},
    {false, 2, 3, 1, 2},       {false, 3, 4, 1, 4},      {false, 255, 254, 1, 254}, {false, 255, 255, 1, 255},
    {false, 1, 1, 2, 0},       {false, 3, 3, 2, 2},      {false, 5, 5, 2, 2},       {false, 7, 7, 2, 4},
    {false, 255, 255, 2, 128}, {false, 128, 128, 9, 0},  {false, 128, 129, 9, 1},   {false, 255, 255, 9, 1},
    {false, 255, 255, 10, 0},  {false, 255, 255, INT32_MAX, 0}, {false, 1, 0, -7, 128}, {false, 1, 1, -7, 255},
    {false, 0, 0, -8, 0},      {false, 1, 0, -8, 255},   {false, 0, 5, -8, 255},    {false, 3, 0, INT32_MIN, 255},
    {false, 0, 0, INT32_MIN, 0},
    {true, 100, 200, 0, 0},    {true, 200, 72, 8, 0},    {true, 200, 71, 8, 1},     {true, 255, 0, 8, 1},
    {true, 255, 0, 9, 0},      {true, 1, 0, -8, 255},    {true, 5, 5, -8, 0},       {true, 4, 5, -8, 0},
    {true, 127, 0, -1, 254},   {true, 128, 0, -1, 255},  {true, 3, 5, -1, 0},       {true, 3, 0, 1, 2},
    {true, 5, 0, 1, 2},        {true, 9, 2, 1, 4},       {true, 6, 0, 2, 2},        {true, 255, 0, INT32_MIN, 255},
};

// 16-bit sums and differences.
const Worked kWorked16[] = {
    {false, 65535, 1, 17, 0},      {false, 65535, 2, 17, 1},     {false, 65535, 65535, 17, 1},
    {false, 65535, 65535, 18, 0},  {false, 1, 0, 1, 0},          {false, 1, 2, 1, 2},
    {false, 2, 3, 1, 2},           {false, 65535, 65534, 1, 65534}, {false, 65535, 65535, 1, 65535},
    {false, 32767, 0, -1, 65534},  {false, 32768, 0, -1, 65535}, {false, 1, 0, -15, 32768},
    {false, 2, 0, -15, 65535},     {false, 0, 1, -16, 65535},    {false, 0, 0, -16, 0},
    {false, 5, 0, -16, 65535},     {false, 40000, 30000, 0, 65535}, {false, 7, 9, 0, 16},
    {true, 32768, 0, 16, 0},       {true, 32769, 0, 16, 1},      {true, 65535, 0, 16, 1},
    {true, 65535, 0, 17, 0},       {true, 9, 3, -16, 65535},     {true, 3, 3, -16, 0},
    {true, 2, 3, -16, 0},          {true, 2, 3, 5, 0},           {true, 2, 3, -3, 0},
    {true, 1000, 1, 0, 999},       {true, 7, 0, 1, 4},
};

TEST(AddSubWorked, EveryLayoutGivesTheHandWorkedValues) {
    qxtest::forEachLevel([](int level) {
        for (const ConstForm& f : kConstForms) {
            const bool wide = f.sampleBytes == 2;
            const Worked* begin = wide ? kWorked16 : kWorked8;
            const size_t count = wide ? sizeof kWorked16 / sizeof *kWorked16 : sizeof kWorked8 / sizeof *kWorked8;
            for (size_t i = 0; i < count; ++i) {
                const Worked& w = begin[i];
                // Each table mixes sums and differences, so a form takes just the entries of its
                // own operation.
                if (w.subtract != f.subtract) continue;
                arithtest::checkWorked(f.name, f.sampleBytes, f.channels, f.ac4, w.x, w.c, w.sf, w.expect,
                                       [&](const uint16_t* c, uint8_t* px) {
                                           // One row of two pixels is processed. The widest pixel
                                           // here is four 16-bit samples, so the row takes at most
                                           // 16 bytes and the step of 64 is larger than any of
                                           // them.
                                           return callConst(f, level, c, px, 64, {2, 1}, w.sf);
                                       });
            }
        }
        // The image exports exist here for 8-bit samples, so they reuse the 8-bit table. x goes
        // into the destination and c into the source, because the destination is the left operand
        // of the subtraction.
        for (const Worked& w : kWorked8) {
            uint8_t d[3] = {uint8_t(w.x), uint8_t(w.x), uint8_t(w.x)};
            const uint8_t s[3] = {uint8_t(w.c), uint8_t(w.c), uint8_t(w.c)};
            ASSERT_EQ(resultOk, callImage(w.subtract, level, s, 3, d, 3, {3, 1}, w.sf));
            for (uint8_t v : d) EXPECT_EQ(w.expect, v) << "image x " << w.x << " s " << w.c << " sf " << w.sf;
        }
    });
}

TEST(AddSubWorked, ThreeChannelsCombineEachChannelWithItsOwnConstant) {
    qxtest::forEachLevel([](int level) {
        const uint8_t c[3] = {10, 20, 30};
        uint8_t px[3] = {1, 1, 1};
        // The sums 11, 21 and 31 halve to 5.5, 10.5 and 15.5, which round to 6, 10 and 16. The
        // middle channel tells ties-to-even from rounding halves up, which would give 11.
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiAddC_8u_C3IRSfs, level)(c, px, 3, {1, 1}, 1));
        EXPECT_EQ(6, px[0]);  // 11 / 2 ties to even
        EXPECT_EQ(10, px[1]);
        EXPECT_EQ(16, px[2]);
        const uint8_t c2[3] = {0, 5, 0};
        uint8_t q[6] = {0, 0, 7, 0, 0, 0};
        // Scale factor -8 multiplies by 256, so any sum above 0 saturates and a sum of 0 stays 0.
        // The first pixel sums to 0, 5, 7 and the second to 0, 5, 0, so a constant applied to the
        // wrong channel changes the pattern of 0 and 255.
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiAddC_8u_C3IRSfs, level)(c2, q, 6, {2, 1}, -8));
        const uint8_t want[6] = {0, 255, 255, 0, 255, 0};
        EXPECT_EQ(0, memcmp(want, q, 6));
        const uint8_t c3[3] = {100, 0, 255};
        uint8_t r[6] = {101, 0, 255, 100, 1, 255};
        // The differences are 1, 0, 0 and 0, 1, 0. The 1 sits in another channel in each pixel, so
        // constants taken in the wrong order show up.
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiSubC_8u_C3IRSfs, level)(c3, r, 6, {2, 1}, -8));
        const uint8_t want2[6] = {255, 0, 0, 0, 255, 0};
        EXPECT_EQ(0, memcmp(want2, r, 6));
        const uint16_t c16[3] = {0, 1, 0};
        uint16_t s16[3] = {5, 65535, 7};
        // 65535 + 1 has to saturate; an addition that wraps in 16 bits would leave 0 in the middle
        // channel. The outer channels have constant 0 and must come through unchanged.
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiAddC_16u_C3IRSfs, level)(c16, s16, 6, {1, 1}, 0));
        EXPECT_EQ(5, s16[0]);
        EXPECT_EQ(65535, s16[1]);
        EXPECT_EQ(7, s16[2]);
        const uint16_t c4[4] = {1, 2, 3, 4};
        uint16_t p4[4] = {2, 2, 4, 4};
        // The differences are 1, 0, 1, 0. Scale factor -16 takes 1 to 65536, one above the largest
        // sample, so it is limited to 65535.
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiSubC_16u_C4IRSfs, level)(c4, p4, 8, {1, 1}, -16));
        EXPECT_EQ(65535, p4[0]);
        EXPECT_EQ(0, p4[1]);
        EXPECT_EQ(65535, p4[2]);
        EXPECT_EQ(0, p4[3]);
    });
}

TEST(AddSubWorked, ImageOntoItself) {
    qxtest::forEachLevel([](int level) {
        qxtest::Random rng(7);
        for (int32_t sf : {0, 1, 3, -2, -9}) {
            uint8_t img[100], orig[100];
            rng.fill(img, sizeof img);
            memcpy(orig, img, sizeof img);
            // Source and destination are the same row, so each difference is 0, and 0 stays 0 at
            // whatever scale factor.
            ASSERT_EQ(resultOk, callImage(true, level, img, 100, img, 100, {100, 1}, sf));
            for (uint8_t v : img) ASSERT_EQ(0, v) << "sub sf " << sf;
            // The subtraction has cleared the row, so the random bytes are put back before the
            // addition runs.
            memcpy(img, orig, sizeof img);
            ASSERT_EQ(resultOk, callImage(false, level, img, 100, img, 100, {100, 1}, sf));
            // The expected value is worked out from the saved copy, as img already holds the
            // result. It is twice the old byte, which holds only if a byte is read as source
            // before it is overwritten as destination.
            for (int i = 0; i < 100; ++i) ASSERT_EQ(scaleRule(2 * orig[i], sf, 255), img[i]) << "add sf " << sf;
        }
    });
}

// ---- every level against the rule ----------------------------------------------------

struct Geometry {
    // width counts pixels, while step and misalign are in bytes.
    int width, height, step, misalign;
};

// Steps: padded and odd, negative, zero; the first row 0 to 15 bytes past a
// 64-byte boundary.
Geometry geometryFor(int width, int rowBytes, int variant) {
    // The offset runs from 0 to 31 and belongs to the lowest row in memory, which is the last row
    // when the step is negative. Width 7 with variant 3 gives (15 + 7) % 32 = 22.
    const int mis = (variant * 5 + width) % 32;
    switch (variant % 3) {
        // The padding is 1 to 13 bytes and always odd. For 16-bit samples, whose rows have an even
        // length, the step is therefore odd and the rows alternate between even and odd addresses.
        // A 30-byte row of width 10 gets the step 30 + 1 + 6 = 37.
        case 0: return {width, 3, rowBytes + 1 + 2 * (width % 7), mis};
        case 1: return {width, 3, -(rowBytes + 3), mis};
        // At step 0 the three rows are the same memory, so the operation is applied three times in
        // succession to one row.
        default: return {width, 3, 0, mis};
    }
}

TEST(AddSubLevels, ConstantFormsFollowTheRuleAtEveryLevel) {
    qxtest::Random rng(2024);
    const std::vector<int32_t> sfs = arithtest::allScaleFactors();
    for (const ConstForm& f : kConstForms) {
        int variant = 0;
        for (int width : arithtest::sweepWidths()) {
            for (int32_t sf : sfs) {
                // Goes up with each pair of width and scale factor and drives the other choices:
                // modulo 3 the kind of step, modulo 4 the kind of constants, and also the
                // alignment and the random seed. Twelve successive pairs meet each combination of
                // step and constants once.
                ++variant;
                const int rowBytes = width * f.channels * f.sampleBytes;
                const Geometry g = geometryFor(width, rowBytes, variant);
                const int64_t top = maxOf(f.sampleBytes);
                uint16_t c[4];
                const int mode = variant % 4;  // unequal, equal, zero, extreme
                // The modulus top + 1 makes the largest sample value itself possible. The draw is
                // made in each mode, although only the equal mode uses it.
                const uint16_t common = uint16_t(rng.next() % (top + 1));
                for (int k = 0; k < 4; ++k) {
                    c[k] = mode == 0   ? uint16_t(rng.next() % (top + 1))
                           : mode == 1 ? common
                           : mode == 2 ? 0
                                       : uint16_t(k % 2 ? top : 1);
                }
                GuardedImage want(rowBytes, g.height, g.step, g.misalign);
                // The reference and each level's image are filled from generators with the same
                // seed, so they start with equal pixels. This holds at step 0 too, where three
                // fills land on one row and the last one stays.
                qxtest::Random fillA(variant);
                want.randomize(fillA);
                referenceConst(f, c, want, width, sf);
                qxtest::forEachLevel([&](int level) {
                    GuardedImage got(rowBytes, g.height, g.step, g.misalign);
                    qxtest::Random fillB(variant);
                    got.randomize(fillB);
                    ASSERT_EQ(resultOk, callConst(f, level, c, got.data(), g.step, {width, g.height}, sf));
                    // pixels() returns the region alone, so a write into the row padding or the
                    // guards would not show in the comparison below and is looked for separately.
                    ASSERT_TRUE(got.intact()) << f.name << " width " << width << " sf " << sf << ": "
                                              << got.firstDamage();
                    ASSERT_EQ(want.pixels(), got.pixels())
                        << f.name << " width " << width << " step " << g.step << " misalign " << g.misalign
                        << " sf " << sf << " constants " << c[0] << "," << c[1] << "," << c[2] << "," << c[3];
                });
            }
        }
    }
}

// Every pair of a byte sample and a byte constant, at every rounding scale
// factor: one-channel rows and four-channel rows with a different constant
// per channel, each sample value once per channel.
TEST(AddSubLevels, EveryByteSumRoundsByTheRuleAtEveryLevel) {
    const ConstForm& c1 = kConstForms[0];
    const ConstForm& c4 = kConstForms[2];
    // The largest byte sum is 510. At scale factor 9 it is 510 / 512 and still rounds to 1, while
    // at 10 it falls below a half and everything becomes 0, so 1 to 9 are the factors at which
    // rounding decides something.
    for (int32_t sf = 1; sf <= 9; ++sf) {
        for (int k = 0; k < 256; ++k) {
            for (const ConstForm* f : {&c1, &c4}) {
                const int width = 256;
                const int rowBytes = width * f->channels;
                uint16_t c[4];
                // The four channels get different constants, 85 apart modulo 256: k = 100 gives
                // 100, 185, 14 and 99. As k runs through all 256 values, so does each channel's
                // constant. The one-channel form uses just the first.
                for (int ch = 0; ch < 4; ++ch) c[ch] = uint16_t((k + 85 * ch) & 255);
                GuardedImage want(rowBytes, 1, rowBytes, k % 32);
                // A sample's value is its pixel index, so in a row of 256 pixels each channel
                // holds 0 to 255 once.
                for (int i = 0; i < rowBytes; ++i) want.row(0)[i] = uint8_t(i / f->channels);
                // Saved before referenceConst overwrites the row, since each level has to start
                // from the same input.
                const std::vector<uint8_t> before = want.pixels();
                referenceConst(*f, c, want, width, sf);
                qxtest::forEachLevel([&](int level) {
                    GuardedImage got(rowBytes, 1, rowBytes, k % 32);
                    memcpy(got.row(0), before.data(), size_t(rowBytes));
                    ASSERT_EQ(resultOk, callConst(*f, level, c, got.data(), rowBytes, {width, 1}, sf));
                    ASSERT_EQ(want.pixels(), got.pixels()) << f->name << " sf " << sf << " constant " << k;
                });
            }
        }
    }
}

// 16-bit sums near 0, near 2^15, 2^16 and 2^17 and at random, with constants
// at the same edges, at every rounding scale factor.
TEST(AddSubLevels, SixteenBitSumsRoundByTheRuleAtEveryLevel) {
    const ConstForm& f = kConstForms[8];
    std::vector<uint16_t> xs;
    qxtest::Random rng(77);
    // The four groups cover 0 to 599, 64936 to 65535, 32468 to 33067 and random values. They are
    // pushed in turn, so neighbouring samples of the row come from different ranges and small and
    // saturating sums are processed side by side.
    for (int i = 0; i < 600; ++i) {
        xs.push_back(uint16_t(i));
        xs.push_back(uint16_t(65535 - i));
        xs.push_back(uint16_t(32768 - 300 + i));
        xs.push_back(uint16_t(rng.next()));
    }
    std::vector<uint16_t> cs = {0, 1, 2, 3, 4, 5, 7, 8, 255, 256, 257, 1000, 32767, 32768, 32769, 65280, 65533,
                                65534, 65535};
    for (int i = 0; i < 6; ++i) cs.push_back(uint16_t(rng.next()));
    const int width = int(xs.size()), rowBytes = 2 * width;
    // The largest sum is 131070. Divided by 2^17 it is just under 1 and rounds to 1; divided by
    // 2^18 it is under a half, so larger factors give only 0.
    for (int32_t sf = 1; sf <= 17; ++sf) {
        for (uint16_t k : cs) {
            const uint16_t c[4] = {k, k, k, k};
            // The offset is even, from 0 to 30, so samples here lie at even addresses, unlike in
            // the sweep with odd steps and offsets above.
            GuardedImage want(rowBytes, 1, rowBytes, 2 * (k % 16));
            for (int i = 0; i < width; ++i) put16(want.row(0) + 2 * i, xs[size_t(i)]);
            const std::vector<uint8_t> before = want.pixels();
            referenceConst(f, c, want, width, sf);
            qxtest::forEachLevel([&](int level) {
                GuardedImage got(rowBytes, 1, rowBytes, 2 * (k % 16));
                memcpy(got.row(0), before.data(), size_t(rowBytes));
                ASSERT_EQ(resultOk, callConst(f, level, c, got.data(), rowBytes, {width, 1}, sf));
                ASSERT_EQ(want.pixels(), got.pixels()) << "sf " << sf << " constant " << k;
            });
        }
    }
}

TEST(AddSubLevels, ImageFormsFollowTheRuleAtEveryLevel) {
    const std::vector<int32_t> sfs = arithtest::allScaleFactors();
    for (bool subtract : {false, true}) {
        int variant = 0;
        for (int width : arithtest::sweepWidths()) {
            for (int32_t sf : sfs) {
                ++variant;
                const Geometry g = geometryFor(width, width, variant);
                // The source has its own step and alignment. Its direction changes with the parity
                // of variant while the destination's kind of step goes by modulo 3, so six
                // successive variants pair both source directions with each kind of destination
                // step.
                const int srcStep = variant % 2 ? width + 5 : -(width + 2);
                const int srcMis = (variant * 3) % 32;
                GuardedImage src(width, g.height, srcStep, srcMis);
                // The seed differs from the destination's. Equal seeds would produce the same
                // random sequence for both images, and most differences would then have little to
                // show.
                qxtest::Random fillS(variant * 7 + 1);
                src.randomize(fillS);
                GuardedImage want(width, g.height, g.step, g.misalign);
                qxtest::Random fillA(variant);
                want.randomize(fillA);
                // Rows are taken in order and each reads the destination as the previous one left
                // it. At step 0 the three source rows are thus combined one after another into the
                // same pixels, with rounding and clamping after each.
                for (int y = 0; y < g.height; ++y)
                    for (int i = 0; i < width; ++i)
                        want.row(y)[i] =
                            uint8_t(scaleRule(exact(subtract, want.row(y)[i], src.row(y)[i]), sf, 255));
                // The snapshot includes the guards and padding. Comparing it after each level
                // shows that the source image was left alone as a whole.
                const std::vector<uint8_t> srcBefore = src.snapshot();
                qxtest::forEachLevel([&](int level) {
                    GuardedImage got(width, g.height, g.step, g.misalign);
                    qxtest::Random fillB(variant);
                    got.randomize(fillB);
                    ASSERT_EQ(resultOk,
                              callImage(subtract, level, src.data(), srcStep, got.data(), g.step, {width, g.height}, sf));
                    ASSERT_TRUE(got.intact()) << got.firstDamage();
                    ASSERT_EQ(want.pixels(), got.pixels())
                        << (subtract ? "Sub" : "Add") << " width " << width << " step " << g.step << " sf " << sf;
                    ASSERT_EQ(srcBefore, src.snapshot());
                });
            }
        }
    }
}

TEST(AddSubLevels, ZeroStepRepeatsTheSameRow) {
    qxtest::forEachLevel([](int level) {
        uint8_t row[40];
        memset(row, 10, sizeof row);
        // Five rows at step 0 add 3 five times: 10 + 5 * 3 = 25. Code that handled the row just
        // once would leave 13.
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiAddC_8u_C1IRSfs, level)(3, row, 0, {40, 5}, 0));
        for (uint8_t v : row) ASSERT_EQ(25, v);
        uint16_t r16[30];
        for (uint16_t& v : r16) v = 1000;
        const uint16_t c[3] = {1, 2, 3};
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiSubC_16u_C3IRSfs, level)(c, r16, 0, {10, 4}, 0));
        // Four passes take off 4, 8 and 12 by channel, which leaves 996, 992 and 988.
        for (int i = 0; i < 30; ++i) ASSERT_EQ(1000 - 4 * (i % 3 + 1), r16[i]);
        uint8_t acc[20];
        memset(acc, 1, sizeof acc);
        uint8_t srcRows[60];
        for (int i = 0; i < 60; ++i) srcRows[i] = uint8_t(i / 20 + 1);
        // Only the destination stands still; the source moves on by 20 bytes to rows of 1, 2 and
        // 3, so the row accumulates all of them.
        ASSERT_EQ(resultOk, callImage(false, level, srcRows, 20, acc, 0, {20, 3}, 0));
        for (uint8_t v : acc) ASSERT_EQ(7, v);  // 1 + 1 + 2 + 3
    });
}

// ---- checks ------------------------------------------------------------------

struct CheckCase {
    bool nullImage, nullConst;
    int width, height;
    ResultCode expect;
};

TEST(AddSubChecks, OrderOfTheChecksAndNothingWritten) {
    // Null pointers come before sizes; the height is tested before the width
    // but both give -6. Every scale factor class, including the 16-bit fills
    // that run before the checks, reports the same codes.
    const CheckCase cases[] = {
        {true, true, 0, 0, resultNullPointer},  {true, false, 0, -1, resultNullPointer},
        {false, true, -3, 0, resultNullPointer}, {false, false, 0, 4, resultBadSize},
        {false, false, 4, 0, resultBadSize},     {false, false, -1, -1, resultBadSize},
        {false, false, INT32_MIN, 2, resultBadSize},
    };
    qxtest::forEachLevel([&](int level) {
        for (const ConstForm& f : kConstForms) {
            // One factor for each kind of result: unscaled, rounded, too large for any sum to
            // survive (131070 / 2^20 is below a half), and one at which each nonzero result
            // saturates. For the last two the outcome hardly depends on the arithmetic, yet the
            // return codes must be the same.
            for (int32_t sf : {0, 1, 20, -20}) {
                for (const CheckCase& k : cases) {
                    // One-channel forms take the constant by value, so there is no pointer that
                    // could be null.
                    if (k.nullConst && f.channels == 1) continue;
                    GuardedImage img(64, 4, 64);
                    qxtest::Random rng(3);
                    img.randomize(rng);
                    // Taken with the guards, so a rejected call is shown to have written neither
                    // pixels nor anything around them.
                    const std::vector<uint8_t> before = img.snapshot();
                    const uint16_t c[4] = {1, 2, 3, 4};
                    const ResultCode r = callConst(f, level, k.nullConst ? nullptr : c,
                                                   k.nullImage ? nullptr : img.data(), 64, {k.width, k.height}, sf);
                    EXPECT_EQ(k.expect, r) << f.name << " sf " << sf << " width " << k.width << " height " << k.height;
                    EXPECT_EQ(before, img.snapshot()) << f.name;
                }
            }
        }
        for (bool subtract : {false, true}) {
            for (int32_t sf : {0, 12, -12}) {
                uint8_t d[16] = {9}, s[16] = {1};
                // The sizes in these two calls are invalid as well, so they return the null
                // pointer code only if the pointers are tested first.
                EXPECT_EQ(resultNullPointer, callImage(subtract, level, nullptr, 16, d, 16, {0, 0}, sf));
                EXPECT_EQ(resultNullPointer, callImage(subtract, level, s, 16, nullptr, 16, {-1, 1}, sf));
                EXPECT_EQ(resultBadSize, callImage(subtract, level, s, 16, d, 16, {16, 0}, sf));
                EXPECT_EQ(resultBadSize, callImage(subtract, level, s, 16, d, 16, {-2, 1}, sf));
                EXPECT_EQ(9, d[0]);
            }
        }
    });
}

// ---- memory that must not be touched ----------------------------------------------------

TEST(AddSubMemory, ReadOnlySourcesAndConstantsAreOnlyRead) {
    // Sources, constant arrays and, where nothing is to be written, the image
    // itself end against an inaccessible page: every read stays inside and
    // nothing writes there.
    qxtest::forEachLevel([](int level) {
        for (int width : {1, 7, 31, 64, 100}) {
            // The size is exactly three rows without padding, so the last pixel is the last
            // readable byte, and a block read that ran past the end of the row would fault. The
            // widths include 1, 7 and 31, which leave a short rest after any wide block.
            arithtest::PageEnd src(static_cast<size_t>(width) * 3);
            for (size_t i = 0; i < src.size(); ++i) src.data()[i] = uint8_t(i * 13);
            // The bytes have to be written before this call; from here on the data may only be
            // read.
            src.seal();
            for (int32_t sf : {0, 1, 4, 9, -3, -8}) {
                for (bool subtract : {false, true}) {
                    std::vector<uint8_t> d(static_cast<size_t>(width) * 3, 77);
                    ASSERT_EQ(resultOk,
                              callImage(subtract, level, src.data(), width, d.data(), width, {width, 3}, sf));
                    // The rows follow each other without gaps in both images, so one running index
                    // serves both. For i = 5 the source is 65: the sum 142 at scale factor 1 gives
                    // 71, and the difference 12 gives 6.
                    for (size_t i = 0; i < d.size(); ++i)
                        ASSERT_EQ(scaleRule(exact(subtract, 77, src.data()[i]), sf, 255), d[i]);
                }
            }
        }
        // Exactly three (four) constants are read.
        arithtest::PageEnd c3(3), c4(4), c16x3(6), c16x4(8);
        memset(c3.data(), 5, 3);
        memset(c4.data(), 5, 4);
        memset(c16x3.data(), 0, 6);
        c16x3.data()[0] = 5;
        memset(c16x4.data(), 0, 8);
        // Byte 2 is the low byte of the second 16-bit constant on this little-endian processor, so
        // the array reads 0, 5, 0, 0. Together with 5, 0, 0 above, the 16-bit calls see zero and
        // nonzero constants mixed.
        c16x4.data()[2] = 5;
        c3.seal();
        c4.seal();
        c16x3.seal();
        c16x4.seal();
        uint8_t px[64];
        memset(px, 1, sizeof px);
        for (int32_t sf : {0, 1, -1, -9, 12}) {
            // px carries over the results of earlier calls. Its values do not matter, as the calls
            // are only required to succeed and not to fault.
            EXPECT_EQ(resultOk, qxtest::impl(tables::zebiAddC_8u_C3IRSfs, level)(c3.data(), px, 12, {4, 2}, sf));
            EXPECT_EQ(resultOk, qxtest::impl(tables::zebiSubC_8u_C4IRSfs, level)(c4.data(), px, 16, {4, 2}, sf));
            // The AC4 form gets the three-byte array: reading a fourth constant would run into the
            // inaccessible page.
            EXPECT_EQ(resultOk, qxtest::impl(tables::zebiAddC_8u_AC4IRSfs, level)(c3.data(), px, 16, {4, 2}, sf));
            uint16_t* p16 = reinterpret_cast<uint16_t*>(px);
            EXPECT_EQ(resultOk, qxtest::impl(tables::zebiAddC_16u_C3IRSfs, level)(
                                    reinterpret_cast<const uint16_t*>(c16x3.data()), p16, 24, {2, 2}, sf));
            // Two rows of 32 bytes fill px exactly.
            EXPECT_EQ(resultOk, qxtest::impl(tables::zebiSubC_16u_C4IRSfs, level)(
                                    reinterpret_cast<const uint16_t*>(c16x4.data()), p16, 32, {2, 2}, sf));
        }
        // A zero constant with sf 0 leaves the one-channel images unwritten:
        // they may lie on read-only pages.
        arithtest::PageEnd ro(256);
        memset(ro.data(), 0x33, 256);
        ro.seal();
        EXPECT_EQ(resultOk, qxtest::impl(tables::zebiAddC_8u_C1IRSfs, level)(0, ro.data(), 16, {16, 16}, 0));
        EXPECT_EQ(resultOk, qxtest::impl(tables::zebiSubC_8u_C1IRSfs, level)(0, ro.data(), 16, {16, 16}, 0));
        uint16_t* ro16 = reinterpret_cast<uint16_t*>(ro.data());
        EXPECT_EQ(resultOk, qxtest::impl(tables::zebiAddC_16u_C1IRSfs, level)(0, ro16, 32, {16, 8}, 0));
        EXPECT_EQ(resultOk, qxtest::impl(tables::zebiSubC_16u_C1IRSfs, level)(0, ro16, 32, {16, 8}, 0));
        // The four-channel form must likewise store nothing when all its constants are zero,
        // because the pages are read-only and even writing back an unchanged value would fault.
        const uint16_t zeros[4] = {0, 0, 0, 0};
        EXPECT_EQ(resultOk, qxtest::impl(tables::zebiAddC_16u_C4IRSfs, level)(zeros, ro16, 32, {4, 8}, 0));
    });
}

TEST(AddSubMemory, ConstantsInsideTheRegionAreReadBeforeAnyWrite) {
    // The constant array is the region's first pixel: every pixel uses the
    // constants as they were before the call.
    qxtest::forEachLevel([](int level) {
        for (int32_t sf : {0, 1, -2}) {
            uint8_t img[3 * 40];
            for (int i = 0; i < 120; ++i) img[i] = uint8_t(i % 3 + 10);
            // At scale factor 0 the first pixel changes from 10, 11, 12 to 20, 22, 24. Constants
            // read again after that write would give 30 instead of 20 in the next pixel.
            ASSERT_EQ(resultOk, qxtest::impl(tables::zebiAddC_8u_C3IRSfs, level)(img, img, 120, {40, 1}, sf));
            for (int i = 0; i < 120; ++i) ASSERT_EQ(scaleRule(2 * (i % 3 + 10), sf, 255), img[i]) << i;
            uint16_t w[3 * 20];
            for (int i = 0; i < 60; ++i) w[i] = uint16_t(i % 3 + 1000);
            ASSERT_EQ(resultOk, qxtest::impl(tables::zebiSubC_16u_C3IRSfs, level)(w, w, 120, {20, 1}, sf));
            // The first pixel becomes 0, so constants read again from it would leave the following
            // pixels at 1000 and more.
            for (uint16_t v : w) ASSERT_EQ(0, v);
        }
    });
}

TEST(AddSubMemory, AlphaOfAC4PixelsIsKept) {
    qxtest::forEachLevel([](int level) {
        for (int32_t sf : {0, 1, 8, 9, 10, -1, -7, -8, INT32_MAX, INT32_MIN}) {
            for (uint8_t k : {uint8_t(0), uint8_t(255)}) {
                for (bool subtract : {false, true}) {
                    // 37 pixels are not a multiple of 4, 8 or 16, so code working in such groups
                    // also has to keep the fourth byte in its remainder. Padding and an odd start
                    // are added to that.
                    GuardedImage img(4 * 37, 3, 4 * 37 + 8, 5);
                    // The mask turns negative scale factors into small seeds: -1 becomes 255.
                    qxtest::Random rng(sf & 0xFF);
                    img.randomize(rng);
                    for (int y = 0; y < 3; ++y)
                        for (int p = 0; p < 37; ++p) img.row(y)[4 * p + 3] = uint8_t(p % 2 ? 255 : 0);
                    const uint8_t c[3] = {k, k, k};
                    const auto fn = subtract ? tables::zebiSubC_8u_AC4IRSfs : tables::zebiAddC_8u_AC4IRSfs;
                    ASSERT_EQ(resultOk, qxtest::impl(fn, level)(c, img.data(), img.step(), {37, 3}, sf));
                    for (int y = 0; y < 3; ++y)
                        for (int p = 0; p < 37; ++p)
                            ASSERT_EQ(p % 2 ? 255 : 0, img.row(y)[4 * p + 3]) << "sf " << sf << " pixel " << p;
                    ASSERT_TRUE(img.intact());
                }
            }
        }
    });
}

TEST(AddSubMemory, OverlappingSourceAndDestinationStayInside) {
    // Unequal overlapping rows have no defined pixels, but the call reads and
    // writes nothing outside the two regions.
    qxtest::forEachLevel([](int level) {
        for (int32_t sf : {0, 1, 3, -2, -9}) {
            for (int shift : {1, 5, 17, -3}) {
                GuardedImage img(200, 1, 200);
                qxtest::Random rng(1);
                img.randomize(rng);
                // Moves the destination up when the source lies before it, so both stay in the
                // 200-byte region. For shift -3 the destination starts at 3 and the source at 0;
                // for shift 17 the source ends at 17 + 150 = 167.
                const int lo = shift > 0 ? 0 : -shift;
                for (bool subtract : {false, true})
                    ASSERT_EQ(resultOk, callImage(subtract, level, img.data() + lo + shift, 100, img.data() + lo, 100,
                                                  {150, 1}, sf));
                ASSERT_TRUE(img.intact()) << img.firstDamage();
            }
        }
    });
}

}  // namespace
