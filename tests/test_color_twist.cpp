// Color twist: a 3x4 single-precision matrix per pixel, in a fixed order of
// operations, clamped and rounded to nearest even whatever the caller's mode,
// with the caller's MXCSR given back.
#include <math.h>
#include <xmmintrin.h>

#include <limits>
#include <vector>

#include "concurrent_bytes.h"
#include "test_color_support.h"

using namespace colortest;
using qxtest::GuardedImage;

namespace {

// One output channel: (m3 + x0 m0) + (x2 m2 + x1 m1), then the two clamps.
int twistChannel(const float* row, float x0, float x1, float x2, float maxv) {
    // Products are rounded to single precision before the sums, and the sums keep this grouping.
    // Float addition is not associative, so another order can fall on the other side of a half and
    // round differently.
    const float p0 = x0 * row[0], p1 = x1 * row[1], p2 = x2 * row[2];
    const float a = row[3] + p0, b = p2 + p1;
    float v = a + b;
    // A NaN fails the comparison and takes maxv, as minps returns its second operand. The upper
    // clamp must come first: after the lower one a NaN would already be 0.
    v = v < maxv ? v : maxv;
    v = v > 0.0f ? v : 0.0f;
    // Ties go to even only while the thread is in round-to-nearest. The tests that change MXCSR
    // compare with constants and do not come through here.
    return static_cast<int>(nearbyintf(v));
}

// Row after row: m[4 * c + k] weighs input sample k in output channel c, and m[4 * c + 3] is the
// constant added to that channel.
struct Matrix {
    float m[12];
};

// Weights lie within about 2 of zero and constants between about -52 and 310, so 8-bit sums fall
// below, inside and above the range. Most quotients by 997 and 97 are inexact in binary.
Matrix randomMatrix(qxtest::Random& rng) {
    Matrix t;
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) t.m[4 * c + k] = static_cast<float>(rng.uniform(-2000, 2000)) / 997.0f;
        t.m[4 * c + 3] = static_cast<float>(rng.uniform(-5000, 30000)) / 97.0f;
    }
    return t;
}

// Gives the three output channels the same row. The list is meant for up to four values: missing
// ones stay zero, and later ones would land in rows 1 and 2, which the copy below overwrites.
Matrix rowMatrix(std::initializer_list<float> r) {
    Matrix t = {{0}};
    int i = 0;
    for (float v : r) t.m[i++] = v;
    for (int c = 1; c < 3; ++c)
        for (int k = 0; k < 4; ++k) t.m[4 * c + k] = t.m[k];
    return t;
}

// One pixel value through a row of 17 pixels of the C3 in-place forms at one
// level (the wide steps and the single-pixel steps); all must agree.
template <class T, class Fn>
std::array<int, 3> twistRowOf(Fn fn, const Matrix& t, int x0, int x1, int x2) {
    T px[17 * 3];
    for (int i = 0; i < 17; ++i) {
        px[3 * i] = static_cast<T>(x0);
        px[3 * i + 1] = static_cast<T>(x1);
        px[3 * i + 2] = static_cast<T>(x2);
    }
    EXPECT_EQ(resultOk, fn(px, static_cast<int32_t>(sizeof px), RegionSize{17, 1}, t.m));
    for (int i = 1; i < 17; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(px[c], px[3 * i + c]) << "pixel " << i;
    return {px[0], px[1], px[2]};
}
std::array<int, 3> twist8(int level, const Matrix& t, int x0, int x1, int x2) {
    return twistRowOf<uint8_t>(qxtest::impl(qx::tables::zebiColorTwist32f_8u_C3IR, level), t, x0, x1, x2);
}
std::array<int, 3> twist16(int level, const Matrix& t, int x0, int x1, int x2) {
    return twistRowOf<uint16_t>(qxtest::impl(qx::tables::zebiColorTwist32f_16u_C3IR, level), t, x0, x1, x2);
}

// The expected values are constants, so an error shared by twistChannel and the conversions would
// still show. In the first case 45 + (7 + 8.5) is the tie 60.5, which goes to the even 60.
TEST(ColorTwist, KnownSumsNearHalves) {
    qxtest::forEachLevel([&](int level) {
        // 85 x 0.1 is exactly 8.5 in single precision and the sum exactly 60.5.
        EXPECT_EQ(60, twist8(level, rowMatrix({0.5f, 0.1f, 0.5f, 0.0f}), 90, 85, 14)[0]);
        // In this order of summation 75.49999237; left to right it would be 75.5.
        const auto r = twist8(level, rowMatrix({0.747f, -0.903f, -0.367f, 0.0f}), 251, 59, 160);
        EXPECT_EQ(75, r[0]);
        EXPECT_EQ(75, r[2]);
        // One half added to sample 0 makes ties: 2.5 goes down to 2 and 3.5 up to 4. Rounding
        // halves up would give 3 for the first, truncation 3 for the second.
        const Matrix half = rowMatrix({1, 0, 0, 0.5f});
        EXPECT_EQ(2, twist8(level, half, 2, 0, 0)[0]);
        EXPECT_EQ(4, twist8(level, half, 3, 0, 0)[0]);
        EXPECT_EQ(65534, twist16(level, half, 65534, 0, 0)[0]);
        // 65535.5 is cut to 65535 before rounding; rounded first it would become 65536, which does
        // not fit 16 bits.
        EXPECT_EQ(65535, twist16(level, half, 65535, 0, 0)[0]);
    });
}

// A NaN and positive infinity take the upper limit, negative infinity gives 0. With an infinite
// weight and x0 = 0 the product is itself a NaN. The last case tells the sample sizes apart: 3 x
// 200 = 600 is over the 8-bit limit and inside the 16-bit one.
TEST(ColorTwist, NanInfinityAndOverflowClamp) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        Matrix t;
        int x0, want8, want16;
    };
    const Case cases[] = {
        {rowMatrix({0, 0, 0, nan}), 5, 255, 65535},   {rowMatrix({nan, 0, 0, 0}), 0, 255, 65535},
        {rowMatrix({inf, 0, 0, 0}), 0, 255, 65535},   {rowMatrix({inf, 0, 0, 0}), 7, 255, 65535},
        {rowMatrix({-inf, 0, 0, 0}), 7, 0, 0},        {rowMatrix({0, 0, 0, 1e10f}), 0, 255, 65535},
        {rowMatrix({-1, 0, 0, 0}), 9, 0, 0},          {rowMatrix({0, 0, 0, -0.0f}), 0, 0, 0},
        {rowMatrix({1, 1, 1, 0}), 200, 255, 600},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            EXPECT_EQ(c.want8, twist8(level, c.t, c.x0, c.x0, c.x0)[1]);
            EXPECT_EQ(c.want16, twist16(level, c.t, c.x0, c.x0, c.x0)[1]);
        }
    });
}

// C3 and AC4 are packed 8-bit pixels of three and four bytes, P3 is three 8-bit planes, the last
// two have 16-bit samples. C3R_16 alone writes to a second image; the others work in place.
enum class Form { C3, AC4, P3, C3_16, C3R_16 };

// Runs one form on a random image and compares with the reference.
void expectForm(int level, Form f, int w, int pad, int misalign, qxtest::Random& rng) {
    const Matrix t = randomMatrix(rng);
    const int h = 3;
    const bool wide = f == Form::C3_16 || f == Form::C3R_16;
    const int bpp = f == Form::AC4 ? 4 : (f == Form::P3 ? 1 : (wide ? 6 : 3));
    const float maxv = wide ? 65535.0f : 255.0f;
    GuardedImage img(bpp * w, h, bpp * w + pad, misalign);
    // The destination has its own step, two bytes longer, and its own start, so using the source
    // step for it would put rows 1 and 2 in the wrong place.
    GuardedImage out(bpp * w, h, bpp * w + pad + 2, misalign + 1);
    // The planar call takes one step for its three planes, so planes 1 and 2 share that of img,
    // which is plane 0. Their starts differ from its start and from each other.
    GuardedImage p1(w, h, img.step(), 5), p2(w, h, img.step(), 2);
    img.randomize(rng);
    p1.randomize(rng);
    p2.randomize(rng);
    const auto in = img.pixels(), in1 = p1.pixels(), in2 = p2.pixels();
    const RegionSize roi = {w, h};
    uint8_t* planes[3] = {img.data(), p1.data(), p2.data()};
    ResultCode rc = resultBadArgument;
    switch (f) {
        case Form::C3:
            rc = qxtest::impl(qx::tables::zebiColorTwist32f_8u_C3IR, level)(img.data(), img.step(), roi, t.m);
            break;
        case Form::AC4:
            rc = qxtest::impl(qx::tables::zebiColorTwist32f_8u_AC4IR, level)(img.data(), img.step(), roi, t.m);
            break;
        case Form::P3:
            rc = qxtest::impl(qx::tables::zebiColorTwist32f_8u_IP3R, level)(planes, img.step(), roi, t.m);
            break;
        case Form::C3_16:
            rc = qxtest::impl(qx::tables::zebiColorTwist32f_16u_C3IR, level)(reinterpret_cast<uint16_t*>(img.data()),
                                                                              img.step(), roi, t.m);
            break;
        case Form::C3R_16:
            rc = qxtest::impl(qx::tables::zebiColorTwist32f_16u_C3R, level)(
                reinterpret_cast<const uint16_t*>(img.data()), img.step(), reinterpret_cast<uint16_t*>(out.data()),
                out.step(), roi, t.m);
            break;
    }
    ASSERT_EQ(resultOk, rc);
    ASSERT_TRUE(img.intact()) << img.firstDamage();
    ASSERT_TRUE(out.intact()) << out.firstDamage();
    ASSERT_TRUE(p1.intact() && p2.intact());
    const auto res = f == Form::C3R_16 ? out.pixels() : img.pixels();
    const auto r1 = p1.pixels(), r2 = p2.pixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // pixels() has no padding between rows: i is the byte offset of the pixel, j its
            // number, used for planes 1 and 2. For AC4 with w = 3, row 1 and column 2 give i = 12
            // + 8 = 20 and j = 3 + 2 = 5.
            const size_t i = static_cast<size_t>(y) * bpp * w + static_cast<size_t>(bpp) * x, j = static_cast<size_t>(y) * w + x;
            float s[3];
            int got[3];
            if (f == Form::P3) {
                s[0] = in[i];
                s[1] = in1[j];
                s[2] = in2[j];
                got[0] = res[i];
                got[1] = r1[j];
                got[2] = r2[j];
            } else {
                for (int k = 0; k < 3; ++k) {
                    // pixels() holds bytes, so a 16-bit sample is joined low byte first, as x86
                    // stores it: 0x34 and 0x12 give 0x1234.
                    s[k] = wide ? static_cast<float>(in[i + 2 * k] | in[i + 2 * k + 1] << 8) : in[i + k];
                    got[k] = wide ? (res[i + 2 * k] | res[i + 2 * k + 1] << 8) : res[i + k];
                }
            }
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(twistChannel(t.m + 4 * c, s[0], s[1], s[2], maxv), got[c])
                    << "row " << y << " column " << x << " channel " << c;
            if (f == Form::AC4) {
                ASSERT_EQ(in[i + 3], res[i + 3]);
            }
        }
}

// Levels are compared with twistChannel and not with one another: the generator runs on through
// the whole test, so they see different images and matrices. The widths split a row into different
// numbers of wide and single-pixel steps.
TEST(ColorTwist, EveryFormAndLevelMatchesTheOrderOfOperations) {
    qxtest::Random rng(41);
    const Form forms[] = {Form::C3, Form::AC4, Form::P3, Form::C3_16, Form::C3R_16};
    qxtest::forEachLevel([&](int level) {
        for (Form f : forms)
            for (int w : {1, 2, 3, 7, 8, 9, 16, 17, 33})
                for (int pad : {0, 3}) {
                    SCOPED_TRACE("form " + std::to_string(static_cast<int>(f)) + " width " + std::to_string(w) +
                                 " pad " + std::to_string(pad));
                    expectForm(level, f, w, pad, pad ? 1 : 0, rng);
                }
    });
}

// The matrix lies in the bytes the call overwrites: 48 bytes are both twelve floats and sixteen C3
// pixels. The weights must be loaded before the first store, or later pixels would be computed
// from weights already replaced by results.
TEST(ColorTwist, MatrixInsideTheImageActsWithItsValuesAtTheCall) {
    qxtest::forEachLevel([&](int level) {
        Matrix t = rowMatrix({0.25f, 0.5f, 0.125f, 3.0f});
        t.m[4] = 1.0f;
        t.m[5] = 0.0f;
        t.m[6] = 0.0f;
        t.m[7] = 0.0f;
        std::vector<uint8_t> img(48);
        memcpy(img.data(), t.m, sizeof t.m);
        const std::vector<uint8_t> before = img;
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiColorTwist32f_8u_C3IR, level)(
                                img.data(), 48, RegionSize{16, 1}, reinterpret_cast<const float*>(img.data())));
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(twistChannel(t.m + 4 * c, before[3 * x], before[3 * x + 1], before[3 * x + 2], 255.0f),
                          img[3 * x + c])
                    << "pixel " << x;
    });
}

TEST(ColorTwist, PlanesInAnyOrderInMemory) {
    qxtest::forEachLevel([&](int level) {
        uint8_t buf[3][8];
        for (int k = 0; k < 3; ++k)
            for (int x = 0; x < 8; ++x) buf[k][x] = static_cast<uint8_t>(10 * k + x);
        // Plane 0 highest in memory, plane 1 lowest.
        uint8_t* planes[3] = {buf[2], buf[0], buf[1]};
        // Channel 0 takes sample 1, channel 1 sample 2 and channel 2 sample 0. Weights of one and
        // zero keep the values exact, and the tens digit names the buffer a sample came from.
        const Matrix swap = {{0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0}};
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiColorTwist32f_8u_IP3R, level)(planes, 4, RegionSize{4, 2}, swap.m));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                const int i = 4 * y + x;
                EXPECT_EQ(0 + i, buf[2][i]);   // plane 0 takes plane 1's sample
                EXPECT_EQ(10 + i, buf[0][i]);  // plane 1 takes plane 2's
                EXPECT_EQ(20 + i, buf[1][i]);  // plane 2 takes plane 0's
            }
    });
}

// Planes that overlap within a row are processed pixel after pixel: each
// pixel reads what the pixel before it wrote.
TEST(ColorTwist, OverlappingPlanesActPixelAfterPixel) {
    const Matrix t = {{0.5f, 0.25f, 0.25f, 1.0f, 0.1f, 0.9f, 0.0f, 2.0f, 0.0f, 0.3f, 0.7f, 0.0f}};
    qxtest::Random rng(43);
    qxtest::forEachLevel([&](int level) {
        // A wide step that loaded eight or more pixels at once would miss what the earlier pixels
        // of its block wrote at these distances.
        for (int shift : {1, 2, 5}) {
            std::vector<uint8_t> buf(80), want;
            rng.fill(buf.data(), buf.size());
            want = buf;
            const int w = 40;
            for (int x = 0; x < w; ++x) {
                // want is source and destination at once, as buf is in the call. With shift 1,
                // pixel 0 writes bytes 0, 1 and 2, and pixel 1 reads bytes 1, 2 and 3, so two of
                // its samples are already results.
                const float s0 = want[x], s1 = want[x + shift], s2 = want[x + 2 * shift];
                const int r0 = twistChannel(t.m, s0, s1, s2, 255.0f), r1 = twistChannel(t.m + 4, s0, s1, s2, 255.0f),
                          r2 = twistChannel(t.m + 8, s0, s1, s2, 255.0f);
                want[x] = static_cast<uint8_t>(r0);
                want[x + shift] = static_cast<uint8_t>(r1);
                want[x + 2 * shift] = static_cast<uint8_t>(r2);
            }
            uint8_t* planes[3] = {buf.data(), buf.data() + shift, buf.data() + 2 * shift};
            ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiColorTwist32f_8u_IP3R, level)(planes, 80, RegionSize{w, 1}, t.m));
            EXPECT_EQ(want, buf) << "planes " << shift << " bytes apart";
        }
    });
}

// Samples up to 65535 are exact in single precision and the zero terms add nothing, so output must
// equal input byte for byte. For AC4 this includes the fourth bytes, which no matrix entry refers
// to.
TEST(ColorTwist, IdentityLeavesImagesUnchanged) {
    qxtest::Random rng(42);
    const Matrix id = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
    qxtest::forEachLevel([&](int level) {
        GuardedImage a(4 * 21, 3, 4 * 21 + 1), b(6 * 21, 3, 6 * 21 + 1);
        a.randomize(rng);
        b.randomize(rng);
        const auto ia = a.pixels(), ib = b.pixels();
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiColorTwist32f_8u_AC4IR, level)(a.data(), a.step(), RegionSize{21, 3}, id.m));
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiColorTwist32f_16u_C3IR, level)(reinterpret_cast<uint16_t*>(b.data()),
                                                                                         b.step(), RegionSize{21, 3}, id.m));
        EXPECT_EQ(ia, a.pixels());
        EXPECT_EQ(ib, b.pixels());
    });
}

// The fourth sample of an AC4 pixel is neither read nor written: whatever it
// holds, and even while another thread keeps changing it, the first three
// samples come out as from a row whose fourth samples are all zero, and none
// of the other thread's writes is lost.
TEST(ColorTwist, FourthSamplesAreNeitherReadNorWritten) {
    qxtest::Random rng(43);
    const Matrix t = randomMatrix(rng);
    for (int w : {1, 4, 7, 37, 64}) {
        SCOPED_TRACE("width " + std::to_string(w));
        const int h = 8;
        GuardedImage ref(4 * w, h, 4 * w + 4, 1);
        ref.randomize(rng);
        for (uint8_t* p : fourthBytes(ref, w)) *p = 0;
        const auto in = ref.pixels();
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiColorTwist32f_8u_AC4IR, 0)(ref.data(), ref.step(),
                                                                                      RegionSize{w, h}, t.m));
        const auto want = ref.pixels();
        qxtest::forEachLevel([&](int level) {
            auto fn = qxtest::impl(qx::tables::zebiColorTwist32f_8u_AC4IR, level);
            GuardedImage img(4 * w, h, 4 * w + 4, 1);
            // The colour samples of the reference input, byte by byte; byte 3
            // is left to the fill or to the writer thread.
            auto restore = [&] {
                for (int y = 0; y < h; ++y)
                    for (int i = 0; i < 4 * w; ++i)
                        if (i % 4 != 3) img.row(y)[i] = in[static_cast<size_t>(y) * 4 * w + i];
            };
            auto colourMatches = [&] {
                const auto got = img.pixels();
                for (size_t i = 0; i < got.size(); ++i)
                    if (i % 4 != 3 && got[i] != want[i]) return false;
                return true;
            };
            for (int fill : {0x00, 0xFF, 0x80, -1}) {
                for (uint8_t* p : fourthBytes(img, w)) *p = static_cast<uint8_t>(fill < 0 ? rng.next() : fill);
                // Taken before restore, which leaves byte 3 of a pixel alone; the loop below
                // compares just those bytes of this copy.
                const auto before = img.pixels();
                restore();
                ASSERT_EQ(resultOk, fn(img.data(), img.step(), RegionSize{w, h}, t.m));
                EXPECT_TRUE(colourMatches()) << "fourth samples " << fill;
                const auto after = img.pixels();
                for (size_t i = 3; i < after.size(); i += 4) ASSERT_EQ(before[i], after[i]) << "byte " << i;
            }
            size_t wrong = 0;
            const auto r = qxtest::writeUntouchedBytesDuring(fourthBytes(img, w), [&] {
                restore();
                fn(img.data(), img.step(), RegionSize{w, h}, t.m);
                wrong += !colourMatches();
            }, qxtest::emulated() ? 1000 : 5000);
            // A function that loads whole pixels and stores them back with the old fourth byte
            // passes the checks above, where nothing else writes. Here it would undo a write made
            // between its load and its store.
            EXPECT_EQ(0u, r.lostWrites) << r.rounds << " rounds over " << r.calls << " calls";
            EXPECT_EQ(0u, wrong) << "calls whose colour samples depended on the fourth samples";
            ASSERT_TRUE(img.intact()) << img.firstDamage();
        });
    }
}

// ---- the caller's MXCSR -------------------------------------------------------------

class MxcsrGuard {
public:
    MxcsrGuard() : saved_(_mm_getcsr()) {}
    // Runs on the early return of a failed assertion too, so a changed rounding mode does not leak
    // into later tests.
    ~MxcsrGuard() { _mm_setcsr(saved_); }
    unsigned saved() const { return saved_; }

private:
    unsigned saved_;
};

TEST(ColorTwist, CallerInAnotherRoundingModeGetsItsRegisterBack) {
    MxcsrGuard guard;
    const Matrix t = rowMatrix({0.5f, 0.1f, 0.5f, 0.0f});
    qxtest::forEachLevel([&](int level) {
        // Bits 13 and 14 of MXCSR select rounding: these are down, up and toward zero. The mask
        // 0x603F clears them together with the six exception flags.
        for (unsigned mode : {0x2000u, 0x4000u, 0x6000u}) {
            // Rounding mode plus the invalid and divide-by-zero flags.
            const unsigned before = (guard.saved() & ~0x603Fu) | mode | 0x05u;
            uint8_t px[3] = {90, 85, 14};
            _mm_setcsr(before);
            const ResultCode rc = qxtest::impl(qx::tables::zebiColorTwist32f_8u_C3IR, level)(px, 3, RegionSize{1, 1}, t.m);
            const unsigned after = _mm_getcsr();
            _mm_setcsr(guard.saved());
            EXPECT_EQ(resultOk, rc);
            // The twist is inexact for this pixel, yet the precision flag, clear in before, must
            // not appear: in these modes the flags are given back with the rest of the register.
            EXPECT_EQ(before, after) << "mode " << mode;
            // In the upward mode the caller's own rounding would turn the tie 60.5 into 61, so 60
            // shows that the call computes in nearest.
            EXPECT_EQ(60, px[0]) << "mode " << mode;
        }
    });
}

TEST(ColorTwist, CallerInNearestKeepsItsModeAndTheRaisedFlags) {
    MxcsrGuard guard;
    const Matrix t = rowMatrix({0.5f, 0.1f, 0.5f, 0.0f});
    qxtest::forEachLevel([&](int level) {
        const unsigned before = guard.saved() & ~0x603Fu;
        uint8_t px[3] = {90, 85, 14};
        _mm_setcsr(before);
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiColorTwist32f_8u_C3IR, level)(px, 3, RegionSize{1, 1}, t.m));
        const unsigned after = _mm_getcsr();
        _mm_setcsr(guard.saved());
        EXPECT_EQ(before, after & ~0x3Fu);
        // 0.1 times 85 is inexact: the precision flag stays raised (emulators
        // may not track the flags).
        if (!qxtest::emulated()) {
            EXPECT_EQ(0x20u, after & 0x20u);
        }
    });
}

// Results are collected and compared at the end, so one changed register stays in place from the
// first rejected call to the last. The calls often break several rules at once, and the code tells
// which is tested first: null pointers give -8, then size -6, then step -16.
TEST(ColorTwist, ChecksInOrderLeaveImageAndRegisterAlone) {
    MxcsrGuard guard;
    const Matrix t = rowMatrix({1, 0, 0, 0});
    qxtest::forEachLevel([&](int level) {
        uint8_t buf[64];
        memset(buf, 9, sizeof buf);
        const unsigned before = (guard.saved() & ~0x603Fu) | 0x6000u | 0x01u;
        _mm_setcsr(before);
        std::vector<ResultCode> got;
        using InPlace8 = ResultCode(QXIP_CALL*)(uint8_t*, int32_t, RegionSize, const float*);
        for (InPlace8 fn : {qxtest::impl(qx::tables::zebiColorTwist32f_8u_C3IR, level),
                            qxtest::impl(qx::tables::zebiColorTwist32f_8u_AC4IR, level)}) {
            got.push_back(fn(nullptr, 0, RegionSize{0, 0}, t.m));
            got.push_back(fn(buf, 0, RegionSize{0, 0}, nullptr));
            // The zero step is wrong as well, so -6 shows that the size is tested before it; with
            // {1, 1} the step is the one error left.
            got.push_back(fn(buf, 0, RegionSize{0, 1}, t.m));
            got.push_back(fn(buf, 0, RegionSize{1, -1}, t.m));
            got.push_back(fn(buf, 0, RegionSize{1, 1}, t.m));
        }
        auto c16 = qxtest::impl(qx::tables::zebiColorTwist32f_16u_C3IR, level);
        uint16_t* w = reinterpret_cast<uint16_t*>(buf);
        got.push_back(c16(nullptr, 0, RegionSize{0, 0}, t.m));
        got.push_back(c16(w, 0, RegionSize{0, 0}, nullptr));
        got.push_back(c16(w, 0, RegionSize{-1, 1}, t.m));
        got.push_back(c16(w, 0, RegionSize{1, 0}, t.m));
        got.push_back(c16(w, -6, RegionSize{1, 1}, t.m));
        auto c16r = qxtest::impl(qx::tables::zebiColorTwist32f_16u_C3R, level);
        got.push_back(c16r(nullptr, 0, w, 0, RegionSize{0, 0}, t.m));
        got.push_back(c16r(w, 0, nullptr, 0, RegionSize{0, 0}, t.m));
        got.push_back(c16r(w, 0, w, 0, RegionSize{0, 0}, nullptr));
        got.push_back(c16r(w, 0, w, 0, RegionSize{0, 1}, t.m));
        got.push_back(c16r(w, 0, w, 0, RegionSize{1, 0}, t.m));
        got.push_back(c16r(w, 0, w, 0, RegionSize{1, 1}, t.m));
        // The source step of 6 holds one pixel, so -16 comes from the destination step.
        got.push_back(c16r(w, 6, w, 0, RegionSize{1, 1}, t.m));
        auto p3 = qxtest::impl(qx::tables::zebiColorTwist32f_8u_IP3R, level);
        uint8_t* planes[3] = {buf, buf + 8, buf + 16};
        got.push_back(p3(nullptr, 0, RegionSize{0, 0}, t.m));
        got.push_back(p3(planes, 0, RegionSize{0, 0}, nullptr));
        for (int k = 0; k < 3; ++k) {
            uint8_t* p[3] = {planes[0], planes[1], planes[2]};
            p[k] = nullptr;
            got.push_back(p3(p, 0, RegionSize{0, 0}, t.m));
        }
        got.push_back(p3(planes, 0, RegionSize{0, 1}, t.m));
        got.push_back(p3(planes, 0, RegionSize{1, 0}, t.m));
        got.push_back(p3(planes, 0, RegionSize{1, 1}, t.m));
        const unsigned after = _mm_getcsr();
        _mm_setcsr(guard.saved());
        const std::vector<ResultCode> want = {
            -8, -8, -6, -6, -16, -8, -8, -6, -6, -16,           // C3, AC4
            -8, -8, -6, -6, -16,                                // 16u in place
            -8, -8, -8, -6, -6, -16, -16,                       // 16u source to destination
            -8, -8, -8, -8, -8, -6, -6, -16};                   // planar
        EXPECT_EQ(want, got);
        EXPECT_EQ(before, after);
        for (uint8_t v : buf) EXPECT_EQ(9, v);
    });
}

}  // namespace
