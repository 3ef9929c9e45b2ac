// YCbCr 4:2:2 split into planes and merge back: whole pairs moved unchanged,
// for any alignment, at every level.
#include <vector>

#include "test_color_support.h"

using namespace colortest;
using qxtest::GuardedImage;

namespace {

// Three guarded planes and the pointer and step arrays the calls take. A chroma row has half the
// samples of a luma row, so w2 must be even. p and s are copies, so a test can redirect an entry
// without touching the images.
struct Planes {
    GuardedImage y, cb, cr;
    uint8_t* p[3];
    int32_t s[3];
    // The planes get different paddings and starts, and Cb runs the opposite way to Y and Cr, so a
    // function that used one plane's step for another would reach the wrong rows.
    Planes(int w2, int h, const Shape& sh)
        : y(image(w2, h, sh)), cb(image(w2 / 2, h, Shape{sh.pad + 3, sh.misalign + 2, !sh.upward})),
          cr(image(w2 / 2, h, Shape{sh.pad + 1, sh.misalign + 9, sh.upward})) {
        bind();
    }
    Planes(int w2, int h, int step) : y(w2, h, step), cb(w2 / 2, h, step), cr(w2 / 2, h, step) { bind(); }
    void bind() {
        p[0] = y.data();
        p[1] = cb.data();
        p[2] = cr.data();
        s[0] = y.step();
        s[1] = cb.step();
        s[2] = cr.step();
    }
    bool intact() const { return y.intact() && cb.intact() && cr.intact(); }
};

// Splits with the given level and checks every sample against the source.
void expectSplit(int level, GuardedImage& src, Planes& d, int width) {
    // The call gets the full width, the checks cover its even part: width 17 gives w2 = 16 and
    // eight pairs.
    const int w2 = width & ~1, h = src.height();
    ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiYCbCr422_8u_C2P3R, level)(src.data(), src.step(), d.p, d.s,
                                                                               RegionSize{width, h}));
    ASSERT_TRUE(d.intact()) << d.y.firstDamage() << d.cb.firstDamage() << d.cr.firstDamage();
    for (int r = 0; r < h; ++r)
        for (int k = 0; k < w2 / 2; ++k) {
            // A pair is four bytes in the order Y, Cb, Y, Cr. Pair 3 takes source bytes 12 to 15,
            // and its samples belong at 6 and 7 in the Y row and at 3 in both chroma rows.
            const uint8_t* s = src.row(r) + 4 * k;
            ASSERT_EQ(s[0], d.y.row(r)[2 * k]) << "row " << r << " pair " << k;
            ASSERT_EQ(s[1], d.cb.row(r)[k]) << "row " << r << " pair " << k;
            ASSERT_EQ(s[2], d.y.row(r)[2 * k + 1]) << "row " << r << " pair " << k;
            ASSERT_EQ(s[3], d.cr.row(r)[k]) << "row " << r << " pair " << k;
        }
}

// Starts at 2 because a width of 1 holds no pair and is rejected. The odd widths must act like the
// even width below them.
const std::vector<int>& splitWidths() {
    static const std::vector<int> w = {2, 3, 4, 6, 8, 9, 14, 15, 16, 17, 24, 30, 31, 32, 33, 48, 62, 64, 65, 97};
    return w;
}

TEST(YCbCr422Split, EveryAlignmentAndWidth) {
    qxtest::Random rng(11);
    qxtest::forEachLevel([&](int level) {
        for (int w : splitWidths())
            for (const Shape& sh : shapes()) {
                SCOPED_TRACE(where(w, sh));
                const int w2 = w & ~1;
                GuardedImage src = image(2 * w2, 3, sh);
                src.randomize(rng);
                Planes d(w2, 3, sh);
                expectSplit(level, src, d, w);
            }
    });
}

TEST(YCbCr422Split, AlignedRowsAndWidthsOfSixteen) {
    qxtest::Random rng(12);
    qxtest::forEachLevel([&](int level) {
        for (int w : {16, 17, 32, 48, 64, 80}) {
            SCOPED_TRACE("width " + std::to_string(w));
            // The steps 192 and 96 are multiples of 16, so rows keep the alignment of the first
            // one. They hold the widest case, which needs 160 and 80 bytes.
            GuardedImage src(2 * (w & ~1), 3, 192);
            src.randomize(rng);
            Planes d(w & ~1, 3, 96);
            // Chroma planes off alignment take no part in the choice.
            Planes odd(w & ~1, 3, Shape{3, 5, false});
            // Just the Cb entry is redirected. The constructor turns this Shape into padding 6,
            // start 7 and upward rows for Cb, so at width 16 its rows are 8 bytes long and its
            // step is -14. The pixel checks below therefore read Cb from odd and not from d.
            d.p[1] = odd.cb.data();
            d.s[1] = odd.cb.step();
            ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiYCbCr422_8u_C2P3R, level)(src.data(), src.step(), d.p, d.s,
                                                                                       RegionSize{w, 3}));
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < w / 2; ++k) {
                    ASSERT_EQ(src.row(r)[4 * k + 1], odd.cb.row(r)[k]);
                    ASSERT_EQ(src.row(r)[4 * k + 2], d.y.row(r)[2 * k + 1]);
                    ASSERT_EQ(src.row(r)[4 * k + 3], d.cr.row(r)[k]);
                }
            EXPECT_TRUE(odd.cb.intact() && d.y.intact() && d.cr.intact());
        }
    });
}

TEST(YCbCr422Merge, EveryAlignmentAndWidthAndRoundTrip) {
    qxtest::Random rng(13);
    qxtest::forEachLevel([&](int level) {
        for (int w : splitWidths())
            for (const Shape& sh : shapes()) {
                SCOPED_TRACE(where(w, sh));
                const int w2 = w & ~1, h = 3;
                Planes in(w2, h, sh);
                in.y.randomize(rng);
                in.cb.randomize(rng);
                in.cr.randomize(rng);
                // One byte more padding than the Y plane makes one of the two steps odd and the
                // other even.
                GuardedImage two = image(2 * w2, h, Shape{sh.pad + 1, sh.misalign, sh.upward});
                const uint8_t* planes[3] = {in.p[0], in.p[1], in.p[2]};
                ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiYCbCr422_8u_P3C2R, level)(planes, in.s, two.data(),
                                                                                           two.step(), RegionSize{w, h}));
                ASSERT_TRUE(two.intact()) << two.firstDamage();
                for (int r = 0; r < h; ++r)
                    for (int k = 0; k < w2 / 2; ++k) {
                        const uint8_t* d = two.row(r) + 4 * k;
                        ASSERT_EQ(in.y.row(r)[2 * k], d[0]);
                        ASSERT_EQ(in.cb.row(r)[k], d[1]);
                        ASSERT_EQ(in.y.row(r)[2 * k + 1], d[2]);
                        ASSERT_EQ(in.cr.row(r)[k], d[3]);
                    }
                // Splitting the merged rows gives back every plane sample.
                Planes back(w2, h, Shape{0, 3, false});
                // This compares back with two; the lines after it compare back with the planes the
                // merge started from, sample by sample, as the layouts differ.
                expectSplit(level, two, back, w);
                EXPECT_EQ(in.y.pixels(), back.y.pixels());
                EXPECT_EQ(in.cb.pixels(), back.cb.pixels());
                EXPECT_EQ(in.cr.pixels(), back.cr.pixels());
            }
    });
}

TEST(YCbCr422, OddWidthLeavesTheLastColumnAlone) {
    qxtest::forEachLevel([&](int level) {
        // Three pixels of two bytes in a row: the first four bytes are a pair, the last two belong
        // to a column without a partner.
        uint8_t src[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
        uint8_t y[2][3], cb[2][1], cr[2][1];
        memset(y, 0xEE, sizeof y);
        uint8_t* planes[3] = {y[0], cb[0], cr[0]};
        const int32_t steps[3] = {3, 1, 1};
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiYCbCr422_8u_C2P3R, level)(src[0], 6, planes, steps,
                                                                                   RegionSize{3, 2}));
        // The marker must survive although column 2 lies inside the width of 3 passed to the call.
        EXPECT_EQ(0xEE, y[0][2]);
        EXPECT_EQ(0xEE, y[1][2]);
        // The pair in row 1 is 7, 8, 9, 10, so its second luma is 9 and its Cr 10, reached through
        // steps of 3 and 1.
        EXPECT_EQ(9, y[1][1]);
        EXPECT_EQ(10, cr[1][0]);

        uint8_t out[2][6];
        memset(out, 0xEE, sizeof out);
        const uint8_t* in[3] = {y[0], cb[0], cr[0]};
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiYCbCr422_8u_P3C2R, level)(in, steps, out[0], 6,
                                                                                   RegionSize{3, 2}));
        for (int r = 0; r < 2; ++r) {
            for (int i = 0; i < 4; ++i) EXPECT_EQ(src[r][i], out[r][i]);
            EXPECT_EQ(0xEE, out[r][4]);
            EXPECT_EQ(0xEE, out[r][5]);
        }
    });
}

TEST(YCbCr422, ChecksTestPlanesBeforeTheSize) {
    qxtest::forEachLevel([&](int level) {
        uint8_t buf[64] = {0};
        uint8_t* planes[3] = {buf + 16, buf + 32, buf + 48};
        const int32_t steps[3] = {8, 8, 8};
        const auto before = std::vector<uint8_t>(buf, buf + 64);
        auto split = qxtest::impl(qx::tables::zebiYCbCr422_8u_C2P3R, level);
        // The size {0, 0} is invalid too, so this result shows that pointers are tested first. The
        // step array counts as one of them.
        EXPECT_EQ(resultNullPointer, split(nullptr, 8, planes, steps, RegionSize{0, 0}));
        EXPECT_EQ(resultNullPointer, split(buf, 8, nullptr, steps, RegionSize{0, 0}));
        EXPECT_EQ(resultNullPointer, split(buf, 8, planes, nullptr, RegionSize{0, 0}));
        for (int k = 0; k < 3; ++k) {
            uint8_t* p[3] = {planes[0], planes[1], planes[2]};
            p[k] = nullptr;
            EXPECT_EQ(resultNullPointer, split(buf, 8, p, steps, RegionSize{1, 1})) << "plane " << k;
        }
        // Width 1 has no whole pair and counts as a bad size, not as a call with nothing to do.
        EXPECT_EQ(resultBadSize, split(buf, 8, planes, steps, RegionSize{1, 1}));
        EXPECT_EQ(resultBadSize, split(buf, 8, planes, steps, RegionSize{-2, 1}));
        EXPECT_EQ(resultBadSize, split(buf, 8, planes, steps, RegionSize{2, 0}));

        auto merge = qxtest::impl(qx::tables::zebiYCbCr422_8u_P3C2R, level);
        const uint8_t* in[3] = {buf + 16, buf + 32, buf + 48};
        EXPECT_EQ(resultNullPointer, merge(nullptr, steps, buf, 8, RegionSize{0, 0}));
        EXPECT_EQ(resultNullPointer, merge(in, nullptr, buf, 8, RegionSize{0, 0}));
        EXPECT_EQ(resultNullPointer, merge(in, steps, nullptr, 8, RegionSize{0, 0}));
        for (int k = 0; k < 3; ++k) {
            const uint8_t* p[3] = {in[0], in[1], in[2]};
            p[k] = nullptr;
            EXPECT_EQ(resultNullPointer, merge(p, steps, buf, 8, RegionSize{1, 1})) << "plane " << k;
        }
        EXPECT_EQ(resultBadSize, merge(in, steps, buf, 8, RegionSize{1, 1}));
        EXPECT_EQ(resultBadSize, merge(in, steps, buf, 8, RegionSize{2, -1}));
        // The sample buffers passed to the rejected splits and merges lie in buf, so an unchanged
        // copy shows that they wrote nothing there.
        EXPECT_EQ(before, std::vector<uint8_t>(buf, buf + 64));
    });
}

}  // namespace
