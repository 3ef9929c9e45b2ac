// The in-place threshold exports at every level: hand-worked images, every
// level against the per-sample rule on awkward widths, start addresses and
// steps (odd steps of 16-bit images included) with guard bytes, the check
// order with nothing written, the three-channel driver and the level-4
// one-channel kernels with separate buffers and both sides.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "arith/threshold_kernels.h"
#include "fuzz_support.h"
#include "qxtest.h"
#include "test_threshold_support.h"

using namespace thrtest;

namespace {

namespace tables = qx::tables;

// The image comes as an untyped pointer, so guarded byte buffers, typed vectors and null all go
// through the same call. The step counts bytes, not samples, as in the 16-bit and three-channel
// wrappers below.
ResultCode gt8(int level, void* p, int32_t step, RegionSize roi, uint8_t t) {
    return qxtest::impl(tables::zebiThreshold_GT_8u_C1IR, level)(static_cast<uint8_t*>(p), step, roi, t);
}
ResultCode gt16(int level, void* p, int32_t step, RegionSize roi, uint16_t t) {
    return qxtest::impl(tables::zebiThreshold_GT_16u_C1IR, level)(static_cast<uint16_t*>(p), step, roi, t);
}
// Thresholds go by pointer, one per channel, so a null array can be handed on as well; the
// one-channel wrappers pass theirs by value.
ResultCode gt16c3(int level, void* p, int32_t step, RegionSize roi, const uint16_t* t) {
    return qxtest::impl(tables::zebiThreshold_GT_16u_C3IR, level)(static_cast<uint16_t*>(p), step, roi, t);
}

template <class T>
std::vector<T> samplesOf(qxtest::GuardedImage& img, int perRow) {
    // Flattens the region row by row and leaves the padding out, so sample k sits in row k /
    // perRow at position k % perRow. perRow counts samples, not pixels: a three-channel row of
    // width w needs 3 * w. Samples are read through get<T> because a 16-bit row may start at an
    // odd address.
    std::vector<T> v;
    for (int y = 0; y < img.height(); ++y)
        for (int i = 0; i < perRow; ++i) v.push_back(get<T>(img.row(y) + i * sizeof(T)));
    return v;
}

TEST(ThresholdExports, HandWorkedImages) {
    // One row of samples before and after the call. The comparison is strict: with threshold 100,
    // the sample 100 stays as it is and 101 becomes 100.
    struct Case8 {
        uint8_t t;
        std::vector<uint8_t> in, out;
    };
    // The type's maximum as threshold changes nothing, since no sample lies above it, and 0 clears
    // the whole row.
    const Case8 cases8[] = {
        {100, {0, 99, 100, 101, 255}, {0, 99, 100, 100, 100}},
        {255, {0, 99, 100, 101, 255}, {0, 99, 100, 101, 255}},
        {0, {0, 99, 100, 101, 255}, {0, 0, 0, 0, 0}},
    };
    struct Case16 {
        uint16_t t;
        std::vector<uint16_t> in, out;
    };
    // The values next to the threshold (999, 1000, 1001) show the strict comparison; 65535 also
    // shows that samples are compared as unsigned, since a signed comparison would take it for -1
    // and leave it.
    const Case16 cases16[] = {
        {1000, {0, 999, 1000, 1001, 65535}, {0, 999, 1000, 1000, 1000}},
        {65535, {0, 999, 1000, 1001, 65535}, {0, 999, 1000, 1001, 65535}},
        {0, {0, 999, 1000, 1001, 65535}, {0, 0, 0, 0, 0}},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Case8& c : cases8) {
            // A fresh copy for each call, because the export overwrites its input and the same
            // case runs again at the next level.
            std::vector<uint8_t> img = c.in;
            ASSERT_EQ(resultOk, gt8(level, img.data(), 5, {5, 1}, c.t));
            EXPECT_EQ(c.out, img) << "8u threshold " << int(c.t);
        }
        for (const Case16& c : cases16) {
            std::vector<uint16_t> img = c.in;
            // Five 16-bit samples make a row of 10 bytes.
            ASSERT_EQ(resultOk, gt16(level, img.data(), 10, {5, 1}, c.t));
            EXPECT_EQ(c.out, img) << "16u threshold " << c.t;
        }
        // Thresholds (10, 20, 30) on samples of 25: 10, 20, 25 in every
        // pixel, the channel order starting again at every (odd-stepped) row.
        qxtest::GuardedImage img(5 * 6, 3, 5 * 6 + 3, 1);
        // Rows lie 33 bytes apart, so neighbouring rows start at addresses of different parity.
        // The samples are therefore stored through put instead of through a uint16_t pointer.
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < 15; ++i) put<uint16_t>(img.row(y) + 2 * i, 25);
        const uint16_t t3[3] = {10, 20, 30};
        ASSERT_EQ(resultOk, gt16c3(level, img.data(), img.step(), {5, 3}, t3));
        // Worked per channel: min(25, 10) = 10, min(25, 20) = 20 and min(25, 30) = 25. A kernel
        // that carried its channel position over from the row before would put these in the wrong
        // places.
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < 15; ++i)
                EXPECT_EQ(i % 3 == 0 ? 10 : i % 3 == 1 ? 20 : 25, get<uint16_t>(img.row(y) + 2 * i))
                    << "level " << level << " row " << y << " sample " << i;
        EXPECT_TRUE(img.intact()) << img.firstDamage();
    });
}

// Every level gives the per-sample result for widths 1 to 65, heights 1 to
// 3, every start offset within 32 bytes, back-to-back rows and steps with
// padding (odd for 16-bit samples: rows start at r times the step).
template <class T, int CH>
void sweepExport(int level, const char* name) {
    // The seed depends on the level alone, so levels get different data while the three
    // instantiations at one level start from the same sequence.
    qxtest::Random rng(99 + level);
    const bool emu = qxtest::emulated();
    for (int w = 1; w <= 65; ++w) {
        // Emulation is slow, so above width 20 it keeps just the multiples of 8 and the widths one
        // past them: 24, 25, 32, 33 and so on up to 64 and 65.
        if (emu && w > 20 && w % 8 != 0 && w % 8 != 1) continue;
        for (int trial = 0; trial < (emu ? 2 : 4); ++trial) {
            // Gives heights 1 to 3 that shift with both width and trial: width 1 gets 2 rows in
            // trial 0, 3 in trial 1 and 1 in trial 2.
            const int h = 1 + (w + trial) % 3;
            const int rowBytes = w * CH * static_cast<int>(sizeof(T));
            // Trial 0 packs the rows without a gap. The other trials add a random number of
            // padding bytes, which may be odd even when samples are two bytes wide.
            const int step = trial == 0 ? rowBytes : rowBytes + rng.uniform(1, 9);
            // The start offset moves by 5 for each width. As 5 and 32 share no factor, 32
            // successive widths of one trial pass through every offset from 0 to 31: width 1
            // starts at 5 in trial 0 and at 16 in trial 1.
            qxtest::GuardedImage img(rowBytes, h, step, (w * 5 + trial * 11) % 32);
            img.randomize(rng);
            const T t3[3] = {static_cast<T>(rng.next()), static_cast<T>(rng.next()), static_cast<T>(rng.next())};
            // The expected samples must be taken before the call, as the export destroys its
            // source.
            std::vector<T> expect = samplesOf<T>(img, w * CH);
            // k % (w * CH) is the position within the row, and the remainder by 3 is the channel.
            // For three channels of width 2, sample 7 is position 1 of row 1 and so uses t3[1].
            // One-channel images use t3[0] throughout.
            for (size_t k = 0; k < expect.size(); ++k)
                expect[k] = std::min(expect[k], t3[CH == 3 ? (k % (w * CH)) % 3 : 0]);
            ResultCode rc;
            // These are ordinary branches, so all three calls must compile for each T. The casts
            // make that possible: the 8-bit instantiation compiles the three-channel call but
            // doesn't reach it, because CH is 1 there.
            if (CH == 3)
                rc = gt16c3(level, img.data(), step, {w, h}, reinterpret_cast<const uint16_t*>(t3));
            else if (sizeof(T) == 2)
                rc = gt16(level, img.data(), step, {w, h}, static_cast<uint16_t>(t3[0]));
            else
                rc = gt8(level, img.data(), step, {w, h}, static_cast<uint8_t>(t3[0]));
            ASSERT_EQ(resultOk, rc);
            ASSERT_EQ(expect, samplesOf<T>(img, w * CH))
                << name << " level " << level << " width " << w << " height " << h << " step " << step;
            // The sample comparison leaves out the padding, so a write outside the region shows up
            // just here.
            ASSERT_TRUE(img.intact()) << name << " level " << level << " width " << w << ": " << img.firstDamage();
        }
    }
}

TEST(ThresholdExports, EveryLevelMatchesTheRule) {
    qxtest::forEachLevel([](int level) {
        sweepExport<uint8_t, 1>(level, "8u C1");
        sweepExport<uint16_t, 1>(level, "16u C1");
        sweepExport<uint16_t, 3>(level, "16u C3");
    });
}

// A 16-bit image with an odd row step: every level places row r at r times
// the step, writes only the region and returns 0.
TEST(ThresholdExports, OddStepOfSixteenBitRowsAtEveryLevel) {
    qxtest::forEachLevel([](int level) {
        for (int channels : {1, 3})
            for (int w : {1, 7, 16, 33, 64}) {
                // rowBytes is even, so one more byte makes the step odd and every second row
                // starts at the other parity. Width 7 with three channels has 42-byte rows at a
                // step of 43.
                const int rowBytes = w * channels * 2, step = rowBytes + 1, h = 5;
                qxtest::GuardedImage img(rowBytes, h, step, 0);
                // Values rise by 1 along a row and by 100 between rows, so a row read from the
                // wrong place usually differs. The largest is 1000 + 400 + 191 = 1591, and the
                // range takes in all three thresholds.
                for (int y = 0; y < h; ++y)
                    for (int i = 0; i < w * channels; ++i) put<uint16_t>(img.row(y) + 2 * i, 1000 + y * 100 + i);
                const uint16_t t3[3] = {1100, 1200, 1300};
                const ResultCode rc = channels == 1 ? gt16(level, img.data(), step, {w, h}, t3[0])
                                                    : gt16c3(level, img.data(), step, {w, h}, t3);
                ASSERT_EQ(resultOk, rc);
                for (int y = 0; y < h; ++y)
                    for (int i = 0; i < w * channels; ++i) {
                        const uint16_t x = static_cast<uint16_t>(1000 + y * 100 + i);
                        ASSERT_EQ(std::min<uint16_t>(x, t3[channels == 3 ? i % 3 : 0]),
                                  get<uint16_t>(img.row(y) + 2 * i))
                            << "level " << level << " C" << channels << " width " << w << " row " << y;
                    }
                ASSERT_TRUE(img.intact()) << "level " << level << " C" << channels << " width " << w << ": "
                                          << img.firstDamage();
            }
    });
}

// Three-channel images above 256 KiB are thresholded in place correctly.
TEST(ThresholdExports, LargeThreeChannelImageInPlace) {
    qxtest::forEachLevel([](int level) {
        // 6 * 512 * 90 is 276480 bytes, against 262144 for 256 KiB.
        const int w = 512, h = 90;  // 6 x w x h > 256 KiB
        qxtest::GuardedImage img(w * 6, h, w * 6, 0);
        qxtest::Random rng(5);
        img.randomize(rng);
        // Three quite different outcomes per pixel: the first channel is partly clamped, the
        // second almost wholly, and the third can't change at 65535.
        const uint16_t t3[3] = {40000, 100, 65535};
        std::vector<uint16_t> expect = samplesOf<uint16_t>(img, 3 * w);
        // k % 3 is enough to find the channel, because a row holds 1536 samples, a multiple of 3.
        for (size_t k = 0; k < expect.size(); ++k) expect[k] = std::min(expect[k], t3[k % 3]);
        ASSERT_EQ(resultOk, gt16c3(level, img.data(), w * 6, {w, h}, t3));
        EXPECT_EQ(expect, samplesOf<uint16_t>(img, 3 * w)) << "level " << level;
        EXPECT_TRUE(img.intact());
    });
}

// Each refusal in the order of the tests, with nothing written.
TEST(ThresholdExports, CheckOrderWritesNothing) {
    // c1 is the result expected from both one-channel exports and c3 the one from the
    // three-channel export.
    struct Case {
        const char* what;
        bool nullImage;
        int w, h, step;
        bool nullThresholds;
        ResultCode c1, c3;
    };
    // The order is image pointer, size, step, thresholds pointer. Several rows break more than one
    // rule, and the expected code is that of the earliest: a null image with zero width and zero
    // step reports the null pointer, and null thresholds with zero step report the step.
    const Case cases[] = {
        {"null image, zero width, zero step", true, 0, 1, 0, false, resultNullPointer, resultNullPointer},
        {"zero width, zero step", false, 0, 1, 0, false, resultBadSize, resultBadSize},
        {"negative width", false, -1, 1, 64, false, resultBadSize, resultBadSize},
        {"zero height", false, 4, 0, 64, false, resultBadSize, resultBadSize},
        {"negative height, zero step", false, 4, -3, 0, false, resultBadSize, resultBadSize},
        {"zero step", false, 4, 2, 0, false, resultBadStep, resultBadStep},
        {"negative step", false, 4, 2, -64, false, resultBadStep, resultBadStep},
        {"null thresholds, zero step", false, 4, 2, 0, true, resultBadStep, resultBadStep},
        {"null thresholds", false, 4, 2, 64, true, resultOk, resultNullPointer},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            qxtest::GuardedImage img(64, 2, 64, 0);
            qxtest::Random rng(1);
            img.randomize(rng);
            const std::vector<uint8_t> before = img.snapshot();
            void* p = c.nullImage ? nullptr : img.data();
            // Zero thresholds make a stray write visible: a call that went ahead would clear the
            // random samples, and the snapshot would differ.
            const uint16_t t3[3] = {0, 0, 0};
            const RegionSize roi{c.w, c.h};
            // A threshold passed by value can't be null, so the one-channel exports sit out these
            // rows and their c1 entries aren't looked at.
            if (!c.nullThresholds) {
                EXPECT_EQ(c.c1, gt8(level, p, c.step, roi, 0)) << c.what << ", 8u level " << level;
                EXPECT_EQ(c.c1, gt16(level, p, c.step, roi, 0)) << c.what << ", 16u level " << level;
            }
            EXPECT_EQ(c.c3, gt16c3(level, p, c.step, roi, c.nullThresholds ? nullptr : t3))
                << c.what << ", 16u C3 level " << level;
            EXPECT_TRUE(before == img.snapshot()) << c.what << ": written at level " << level;
        }
    });
}

using Driver = ResultCode (*)(const uint16_t*, int32_t, uint16_t*, int32_t, int32_t, int32_t, const uint16_t*,
                              int32_t);
// Maps a level number to the driver of its instruction set; whatever isn't 0 to 3 gets the AVX2
// driver.
Driver driverOf(int level) {
    switch (level) {
    case 0: return qx::sse2::threshold16uC3Driver;
    case 1: return qx::ssse3::threshold16uC3Driver;
    case 2: return qx::sse42::threshold16uC3Driver;
    case 3: return qx::avx::threshold16uC3Driver;
    default: return qx::avx2::threshold16uC3Driver;
    }
}

// The driver with separate buffers and either side; its own check order.
TEST(ThresholdExports, ThreeChannelDriver) {
    qxtest::forEachLevel([](int level) {
        const Driver drive = driverOf(level);
        // A row is 78 bytes. The source step is 84 and the target step 86, and the start offsets
        // differ too, so a driver that used one buffer's step for the other would misplace rows.
        const int w = 13, h = 4, step = 13 * 6 + 6;
        qxtest::GuardedImage src(w * 6, h, step, 2), dst(w * 6, h, step + 2, 6);
        qxtest::Random rng(8);
        src.randomize(rng);
        dst.randomize(rng);
        const uint16_t t3[3] = {30000, 500, 65000};
        // Side 4 keeps the smaller of sample and threshold, side 0 the larger. With threshold 500,
        // the sample 700 gives 500 at side 4 and 700 at side 0.
        for (int side : {0, 4}) {
            ASSERT_EQ(resultOk, drive(reinterpret_cast<const uint16_t*>(src.data()), step,
                                      reinterpret_cast<uint16_t*>(dst.data()), step + 2, w, h, t3, side));
            const std::vector<uint16_t> in = samplesOf<uint16_t>(src, 3 * w), out = samplesOf<uint16_t>(dst, 3 * w);
            for (size_t k = 0; k < in.size(); ++k)
                ASSERT_EQ(minMaxRule<uint16_t>(in[k], t3[k % (3 * w) % 3], side == 4), out[k])
                    << "level " << level << " side " << side << " sample " << k;
            EXPECT_TRUE(src.intact() && dst.intact());
        }
        // Taken after the two good runs, so it holds their output; the six refused calls below
        // must leave it as it is.
        const std::vector<uint8_t> before = dst.snapshot();
        const uint16_t* s = reinterpret_cast<const uint16_t*>(src.data());
        uint16_t* d = reinterpret_cast<uint16_t*>(dst.data());
        // Each call mends the fault reported by the one before and keeps the later ones, which
        // fixes the order as target pointer, size, step, thresholds pointer, side. The side is
        // looked at last, so 9 goes unreported until the other arguments are good.
        EXPECT_EQ(resultNullPointer, drive(s, step, nullptr, 0, 0, 0, nullptr, 9));
        EXPECT_EQ(resultBadSize, drive(s, step, d, 0, w, 0, nullptr, 9));
        EXPECT_EQ(resultBadStep, drive(s, step, d, 0, w, h, nullptr, 9));
        EXPECT_EQ(resultNullPointer, drive(s, step, d, step, w, h, nullptr, 9));
        EXPECT_EQ(resultUnsupportedMode, drive(s, step, d, step, w, h, t3, 1));
        EXPECT_EQ(resultUnsupportedMode, drive(s, step, d, step, w, h, t3, -4));
        EXPECT_TRUE(before == dst.snapshot());
    });
}

// The level-4 one-channel kernels: separate buffers, both sides, back-to-back
// rows as one run, and -14 for another side after the other tests.
TEST(ThresholdExports, LevelFourGenericKernels) {
    QX_REQUIRE_LEVEL(4);
    qxtest::Random rng(21);
    // The widths lie at and around 8, 32 and 64, with longer rows that leave a remainder, so both
    // whole blocks and short tails are run.
    for (int w : {1, 7, 8, 31, 32, 33, 63, 64, 65, 100, 129})
        for (int side : {0, 4})
            for (bool packed : {false, true}) {
                const int h = 3;
                for (int bytes : {1, 2}) {
                    // Without packing, 5 bytes of padding give 16-bit rows an odd step: width 7
                    // has 14-byte rows at a step of 19.
                    const int rowBytes = w * bytes, step = packed ? rowBytes : rowBytes + 5;
                    qxtest::GuardedImage src(rowBytes, h, step, rng.uniform(0, 31)),
                        dst(rowBytes, h, step, rng.uniform(0, 31));
                    src.randomize(rng);
                    dst.randomize(rng);
                    // Drawn as 16 bits for both sample sizes; the 8-bit kernel and its rule take
                    // the low byte.
                    const uint16_t t = static_cast<uint16_t>(rng.next());
                    ResultCode rc;
                    if (bytes == 1)
                        rc = qx::avx2::threshold8uC1Generic(src.data(), step, dst.data(), step, w, h,
                                                            static_cast<uint8_t>(t), side);
                    else
                        rc = qx::avx2::threshold16uC1Generic(reinterpret_cast<const uint16_t*>(src.data()), step,
                                                             reinterpret_cast<uint16_t*>(dst.data()), step, w, h, t,
                                                             side);
                    ASSERT_EQ(resultOk, rc);
                    for (int y = 0; y < h; ++y)
                        for (int i = 0; i < w; ++i) {
                            if (bytes == 1)
                                ASSERT_EQ(minMaxRule<uint8_t>(src.row(y)[i], static_cast<uint8_t>(t), side == 4),
                                          dst.row(y)[i]) << "8u width " << w << " side " << side;
                            else
                                ASSERT_EQ(minMaxRule<uint16_t>(get<uint16_t>(src.row(y) + 2 * i), t, side == 4),
                                          get<uint16_t>(dst.row(y) + 2 * i)) << "16u width " << w << " side " << side;
                        }
                    ASSERT_TRUE(src.intact() && dst.intact()) << dst.firstDamage();
                }
            }
    uint8_t px[4] = {1, 2, 3, 4};
    uint16_t wx[4] = {1, 2, 3, 4};
    // Each refused call also has a side that isn't 0 or 4, so a pointer, size or step error has to
    // win over the side. The last one gives a negative source step, where the earlier step error
    // was in the target.
    EXPECT_EQ(resultNullPointer, qx::avx2::threshold8uC1Generic(px, 4, nullptr, 4, 0, 1, 0, 1));
    EXPECT_EQ(resultBadSize, qx::avx2::threshold8uC1Generic(px, 4, px, 0, 4, 0, 0, 1));
    EXPECT_EQ(resultBadStep, qx::avx2::threshold8uC1Generic(px, 4, px, 0, 4, 1, 0, 1));
    EXPECT_EQ(resultUnsupportedMode, qx::avx2::threshold8uC1Generic(px, 4, px, 4, 4, 1, 0, 1));
    EXPECT_EQ(resultUnsupportedMode, qx::avx2::threshold16uC1Generic(wx, 8, wx, 8, 4, 1, 0, 5));
    EXPECT_EQ(resultBadStep, qx::avx2::threshold16uC1Generic(wx, -8, wx, 8, 4, 1, 0, 5));
    // The threshold was 0 in all six calls, so clamping to the smaller value would have turned
    // these last samples to 0.
    EXPECT_EQ(4, px[3]);
    EXPECT_EQ(4, wx[3]);
}

}  // namespace

// Rows that end exactly at an inaccessible page: the short heads and tails
// of the vector kernels read and write only the row (an emulated masked
// load that reads its whole operand would fault here).
TEST(ThresholdExports, RowsEndingAtAnInaccessiblePage) {
    qxtest::forEachLevel([](int level) {
        for (int w = 1; w <= 70; ++w) {
            for (int sampleBytes : {1, 2}) {
                SCOPED_TRACE(::testing::Message() << "width " << w << " bytes " << sampleBytes);
                const int rowBytes = w * sampleBytes, h = 3;
                // The block is exactly three packed rows long, so the last row ends where the
                // block ends and one byte more would already be outside.
                fuzz::GuardedBlock block(static_cast<size_t>(rowBytes * h), true, 0);
                uint8_t* p = block.data();
                // A pattern that can be worked out again from the index, so no copy of the input
                // is needed: byte 7 is 259, which wraps to 3.
                for (int i = 0; i < rowBytes * h; ++i) p[i] = static_cast<uint8_t>(i * 37);
                const RegionSize roi{w, h};
                if (sampleBytes == 1) {
                    ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiThreshold_GT_8u_C1IR, level)(p, rowBytes, roi, 100));
                    for (int i = 0; i < rowBytes * h; ++i) ASSERT_EQ(std::min<uint8_t>(uint8_t(i * 37), 100), p[i]);
                } else {
                    // Here the status and the absence of a fault are what counts; the sample
                    // values are compared in the sweeps above.
                    ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiThreshold_GT_16u_C1IR, level)(
                                            reinterpret_cast<uint16_t*>(p), rowBytes, roi, 20000));
                    // The mean only reads its source, so running it over the same block puts its
                    // row tails under the same limit.
                    double mean = 0;
                    ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiMean_16u_C1R, level)(
                                            reinterpret_cast<const uint16_t*>(p), rowBytes, roi, &mean));
                }
            }
        }
    });
}
