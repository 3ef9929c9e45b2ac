// Gamma correction in place through the BT.709 tables: telling entries,
// every entry equal at every level, untouched fourth bytes, the checks.
#include <math.h>
#include <stdio.h>

#include <vector>

#include "concurrent_bytes.h"
#include "test_color_support.h"

using namespace colortest;
using qxtest::GuardedImage;

namespace {

using Gamma8Fn = ResultCode(QXIP_CALL*)(uint8_t*, int32_t, RegionSize);

// The table as one export at one level sees it: every value once.
std::vector<int> table8(Gamma8Fn fn) {
    // There are 256 pixels, and all three samples of pixel x hold x: bytes 3, 4 and 5 are 1. One
    // row of 768 bytes thus runs every 8-bit value through the export.
    std::vector<uint8_t> row(256 * 3);
    for (int i = 0; i < 256 * 3; ++i) row[i] = static_cast<uint8_t>(i / 3);
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a vector.
    EXPECT_EQ(resultOk, fn(row.data(), 768, RegionSize{256, 1}));
    std::vector<int> t(256);
    // Only the first sample of each pixel is kept. The other two channels are compared with the
    // table in the test of all forms.
    for (int i = 0; i < 256; ++i) t[i] = row[3 * i];
    return t;
}

// Runs every 16-bit value through the forward export at the given level and returns the results
// indexed by input.
std::vector<int> table16(int level) {
    // 65536 is not a multiple of three, so two zero samples fill the last pixel: 3 * 21846 =
    // 65538. They are dropped again when the result is copied.
    std::vector<uint16_t> row(65536 + 2);
    for (int i = 0; i < 65538; ++i) row[i] = static_cast<uint16_t>(i < 65536 ? i : 0);
    // 21846 pixels of three samples cover every value.
    EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiGammaFwd_16u_C3IR, level)(row.data(), 6 * 21846, RegionSize{21846, 1}));
    return std::vector<int>(row.begin(), row.begin() + 65536);
}

// The definition: M g(x / M) in double, to single precision, to the nearest
// integer with ties to even.
int entry(double M, int x, bool inverse) {
    // M is a double, so this is not an integer division. M is 255 or 65535, the largest sample
    // value, and v runs from 0 to 1.
    const double v = x / M;
    double g;
    if (!inverse)
        g = v < 0.018 ? 4.5 * v : 1.099 * pow(v, 0.45) - 0.099;
    else
        g = v < 0.081 ? v / 4.5 : pow((v + 0.099) / 1.099, 1 / 0.45);
    // Going through float removes the tiny error of the double arithmetic, so exact halves are
    // seen as halves. Forward 1 of 255 gives 4.5 and becomes 4, and 3 gives 13.5 and becomes 14.
    // The tie rule comes from nearbyintf following the current rounding mode, so this must run in
    // the default one.
    return static_cast<int>(nearbyintf(static_cast<float>(M * g)));
}

TEST(Gamma8u, TellingEntries) {
    qxtest::forEachLevel([&](int level) {
        const auto fwd = table8(qxtest::impl(qx::tables::zebiGammaFwd_8u_C3IR, level));
        const auto inv = table8(qxtest::impl(qx::tables::zebiGammaInv_8u_C3IR, level));
        // 1 and 3 are ties. 4 and 5 lie on either side of the 0.018 join, as 4/255 is about 0.0157
        // and 5/255 about 0.0196.
        const int f[][2] = {{0, 0}, {1, 4}, {3, 14}, {4, 18}, {5, 23}, {128, 180}, {254, 255}, {255, 255}};
        // 20 and 21 lie on either side of the 0.081 join: 20 takes the straight part, 20 / 4.5 =
        // 4.44, giving 4, and 21 takes the power part.
        const int g[][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {20, 4}, {21, 5}, {117, 57}, {128, 67}, {254, 253}, {255, 255}};
        for (const auto& c : f) EXPECT_EQ(c[1], fwd[c[0]]) << "forward " << c[0];
        for (const auto& c : g) EXPECT_EQ(c[1], inv[c[0]]) << "inverse " << c[0];
        // Despite its name, roundTrips counts the values that do not come back when the inverse
        // follows the forward table, and first holds the smallest of them.
        int roundTrips = 0, first = -1;
        for (int x = 0; x < 256; ++x)
            if (inv[fwd[x]] != x) {
                ++roundTrips;
                if (first < 0) first = x;
            }
        // Rounding to 8 bits loses information, so failed round trips are expected. The exact
        // count and the first one, 87, pin both tables together.
        EXPECT_EQ(61, roundTrips);
        EXPECT_EQ(87, first);
        for (int x = 0; x < 256; ++x) {
            EXPECT_EQ(entry(255.0, x, false), fwd[x]) << x;
            EXPECT_EQ(entry(255.0, x, true), inv[x]) << x;
        }
    });
}

TEST(Gamma16u, TellingEntriesAndTheDefinition) {
    // 1179 and 1180 straddle the 0.018 join, which falls at 0.018 * 65535 = 1179.63. 1179 is also
    // a tie: 4.5 * 1179 = 5305.5 goes to the even 5306.
    const int telling[][2] = {{1, 4},         {3, 14},        {1179, 5306},   {1180, 5326},   {4082, 14164},
                              {7069, 19952}, {17474, 33244}, {32768, 46236}, {65534, 65535}, {65535, 65535}};
    // Holds the table of the first level visited. That one is checked against the formula and
    // later levels against it, so the costly pow calls run for one level.
    std::vector<int> ref;
    qxtest::forEachLevel([&](int level) {
        const auto t = table16(level);
        for (const auto& c : telling) EXPECT_EQ(c[1], t[c[0]]) << c[0];
        if (ref.empty()) {
            ref = t;
            int wrong = 0;
            // Mismatches are counted rather than asserted one by one, so a bad table gives one
            // failure instead of thousands. Under emulation every seventh value is tried, 9363 of
            // them.
            for (int x = 0; x < 65536; x += qxtest::emulated() ? 7 : 1) wrong += entry(65535.0, x, false) != t[x];
            EXPECT_EQ(0, wrong);
        } else {
            EXPECT_EQ(ref, t);
        }
    });
}

TEST(Gamma8u, AllFormsAgreeWithTheTableAtEveryLevel) {
    qxtest::Random rng(31);
    std::vector<int> fwd;
    qxtest::forEachLevel([&](int level) {
        // One table from level 0 serves all levels, so a level that differs from level 0 fails
        // here even if its own forms agree with each other.
        if (fwd.empty()) fwd = table8(qxtest::impl(qx::tables::zebiGammaFwd_8u_C3IR, 0));
        // Widths around the 32-byte vectors of C3, AC4 and plane rows.
        for (int w : {1, 2, 5, 7, 8, 9, 10, 11, 12, 15, 16, 17, 21, 22, 31, 32, 33, 63, 64, 65, 1000})
            for (const Shape& sh : {Shape{0, 0, false}, Shape{7, 3, false}}) {
                SCOPED_TRACE(where(w, sh));
                GuardedImage c3 = image(3 * w, 3, sh), ac4 = image(4 * w, 3, sh);
                c3.randomize(rng);
                ac4.randomize(rng);
                GuardedImage p[3] = {image(w, 3, sh), image(w, 3, sh), image(w, 3, sh)};
                for (auto& plane : p) plane.randomize(rng);
                // Planes share one step.
                const auto c3In = c3.pixels(), ac4In = ac4.pixels();
                // The calls work in place, so the input has to be copied out before they run.
                const std::vector<uint8_t> pIn[3] = {p[0].pixels(), p[1].pixels(), p[2].pixels()};
                ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiGammaFwd_8u_C3IR, level)(c3.data(), c3.step(), RegionSize{w, 3}));
                ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiGammaFwd_8u_AC4IR, level)(ac4.data(), ac4.step(), RegionSize{w, 3}));
                uint8_t* planes[3] = {p[0].data(), p[1].data(), p[2].data()};
                // The step of the first plane stands for all three, which holds because they are
                // built with the same width and shape.
                ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiGammaFwd_8u_IP3R, level)(planes, p[0].step(), RegionSize{w, 3}));
                const auto c3Out = c3.pixels(), ac4Out = ac4.pixels();
                for (size_t i = 0; i < c3In.size(); ++i) ASSERT_EQ(fwd[c3In[i]], c3Out[i]) << i;
                // Bytes at index 3, 7, 11 and so on are the fourth bytes and must come back as
                // they went in. The others go through the table.
                for (size_t i = 0; i < ac4In.size(); ++i)
                    ASSERT_EQ(i % 4 == 3 ? ac4In[i] : fwd[ac4In[i]], ac4Out[i]) << i;
                for (int k = 0; k < 3; ++k) {
                    const auto out = p[k].pixels();
                    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(fwd[pIn[k][i]], out[i]) << "plane " << k;
                    ASSERT_TRUE(p[k].intact()) << p[k].firstDamage();
                }
                ASSERT_TRUE(c3.intact()) << c3.firstDamage();
                ASSERT_TRUE(ac4.intact()) << ac4.firstDamage();
            }
    });
}

// A thread filling the fourth bytes while the correction runs loses none of
// its writes: the correction neither rewrites them nor stores a pixel whole.
TEST(Gamma8u, FourthBytesWrittenDuringTheCallAreKept) {
    qxtest::Random rng(33);
    qxtest::forEachLevel([&](int level) {
        auto fn = qxtest::impl(qx::tables::zebiGammaFwd_8u_AC4IR, level);
        // 37 is a multiple of neither 4 nor 8, so its rows end in a partial block, while 8 and 64
        // divide evenly.
        for (int w : {8, 37, 64}) {
            SCOPED_TRACE("width " + std::to_string(w));
            GuardedImage img(4 * w, 16, 4 * w + 4, 3);
            img.randomize(rng);
            // The byte list covers the fourth byte positions of the image, and the lambda is the
            // call that competes with the writer. A call that loaded four bytes and stored four
            // back would restore an old fourth byte over a newer write.
            const auto r = qxtest::writeUntouchedBytesDuring(fourthBytes(img, w), [&] {
                fn(img.data(), img.step(), RegionSize{w, img.height()});
            }, qxtest::emulated() ? 1000 : 5000);
            EXPECT_EQ(0u, r.lostWrites) << r.rounds << " rounds over " << r.calls << " calls";
            ASSERT_TRUE(img.intact()) << img.firstDamage();
        }
    });
}

TEST(Gamma16u, OddStepsAndLongRowsAtEveryLevel) {
    qxtest::Random rng(32);
    qxtest::forEachLevel([&](int level) {
        for (int w : {1, 3, 6, 17, 400}) {
            // The step is odd, 9 bytes for width 1, so neighbouring rows start at addresses of
            // different parity and some samples are not aligned to two bytes.
            GuardedImage img(6 * w, 3, 6 * w + 3, 1);
            img.randomize(rng);
            const auto in = img.pixels();
            ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiGammaFwd_16u_C3IR, level)(
                                    reinterpret_cast<uint16_t*>(img.data()), img.step(), RegionSize{w, 3}));
            ASSERT_TRUE(img.intact()) << img.firstDamage();
            const auto out = img.pixels();
            for (size_t i = 0; i < in.size(); i += 2) {
                // Samples are put together from bytes, low byte first, because the rows may be
                // misaligned. Bytes 0x34, 0x12 make 0x1234.
                const int s = in[i] | in[i + 1] << 8, d = out[i] | out[i + 1] << 8;
                ASSERT_EQ(entry(65535.0, s, false), d) << "sample " << i / 2;
            }
        }
    });
}

TEST(Gamma8u, PlaneListedTwiceIsCorrectedTwice) {
    qxtest::forEachLevel([&](int level) {
        const uint8_t orig[4] = {1, 3, 5, 128};
        uint8_t a[4], b[4];
        memcpy(a, orig, 4);
        memcpy(b, orig, 4);
        // Plane a is listed first and third, b once. A value of 1 must therefore end as 4 in b and
        // as 18 in a, since 1 maps to 4 and 4 maps to 18.
        uint8_t* planes[3] = {a, b, a};
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiGammaFwd_8u_IP3R, level)(planes, 4, RegionSize{4, 1}));
        const auto fwd = table8(qxtest::impl(qx::tables::zebiGammaFwd_8u_C3IR, level));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(fwd[orig[i]], b[i]);
            EXPECT_EQ(fwd[fwd[orig[i]]], a[i]);
        }
    });
}

TEST(Gamma, ChecksInOrderAndWriteNothing) {
    qxtest::forEachLevel([&](int level) {
        uint8_t buf[32];
        memset(buf, 7, sizeof buf);
        const Gamma8Fn fns[] = {qxtest::impl(qx::tables::zebiGammaFwd_8u_C3IR, level),
                                qxtest::impl(qx::tables::zebiGammaFwd_8u_AC4IR, level),
                                qxtest::impl(qx::tables::zebiGammaInv_8u_C3IR, level)};
        for (Gamma8Fn fn : fns) {
            // Each call but the last two breaks several rules at once, so the code returned shows
            // the order: null pointer first, then size, then step.
            EXPECT_EQ(resultNullPointer, fn(nullptr, 0, RegionSize{0, 0}));
            EXPECT_EQ(resultBadSize, fn(buf, 0, RegionSize{0, 1}));
            EXPECT_EQ(resultBadSize, fn(buf, 0, RegionSize{1, 0}));
            EXPECT_EQ(resultBadStep, fn(buf, 0, RegionSize{1, 1}));
            // The in-place exports refuse a negative step as well as a zero one.
            EXPECT_EQ(resultBadStep, fn(buf, -1, RegionSize{1, 1}));
        }
        auto g16 = qxtest::impl(qx::tables::zebiGammaFwd_16u_C3IR, level);
        uint16_t* p16 = reinterpret_cast<uint16_t*>(buf);
        EXPECT_EQ(resultNullPointer, g16(nullptr, 6, RegionSize{1, 1}));
        EXPECT_EQ(resultBadSize, g16(p16, 0, RegionSize{-1, 1}));
        EXPECT_EQ(resultBadStep, g16(p16, -6, RegionSize{1, 1}));
        auto p3 = qxtest::impl(qx::tables::zebiGammaFwd_8u_IP3R, level);
        EXPECT_EQ(resultNullPointer, p3(nullptr, 0, RegionSize{0, 0}));
        // A null is placed at each plane position in turn, with an empty region and zero step, so
        // each plane pointer must be checked before size and step.
        for (int k = 0; k < 3; ++k) {
            uint8_t* planes[3] = {buf, buf + 8, buf + 16};
            planes[k] = nullptr;
            EXPECT_EQ(resultNullPointer, p3(planes, 0, RegionSize{0, 0})) << "plane " << k;
        }
        uint8_t* planes[3] = {buf, buf + 8, buf + 16};
        EXPECT_EQ(resultBadSize, p3(planes, 0, RegionSize{1, 0}));
        EXPECT_EQ(resultBadStep, p3(planes, 0, RegionSize{1, 1}));
        // The buffer still holds its fill of 7 after all the refused calls, so a check made after
        // the first store would show here.
        for (uint8_t v : buf) EXPECT_EQ(7, v);
    });
}

}  // namespace
