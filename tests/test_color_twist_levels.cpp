// Color twist at every level against level 0, pixel for pixel and in the
// exception flags a caller running in round-to-nearest finds raised after the
// call: the wide steps must neither compute another value nor raise a flag
// that the one-pixel arithmetic does not, whatever the width splits into.
#include <xmmintrin.h>

#include <limits>
#include <string>
#include <vector>

#include "test_color_support.h"

using namespace colortest;
using qxtest::GuardedImage;

namespace {

enum class Form { C3, AC4, P3, C3_16 };

struct Matrix {
    float m[12];
};

// Matrices that drive the clamps and the flags: ordinary sums on both sides
// of the range, sums just below zero with a fraction, a quiet NaN weight,
// products that overflow into infinities of both signs, and denormal sums.
std::vector<Matrix> matrices(qxtest::Random& rng) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Matrix> all;
    Matrix t;
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) t.m[4 * c + k] = static_cast<float>(rng.uniform(-2000, 2000)) / 997.0f;
        t.m[4 * c + 3] = static_cast<float>(rng.uniform(-5000, 30000)) / 97.0f;
    }
    all.push_back(t);
    // Exact arithmetic whose only fractions are below zero: no flag at all.
    all.push_back({{0, 0, 0, -0.25f, 0, 1, 0, 0, 0, 0, -0.5f, -0.0f}});
    all.push_back({{0.5f, nan, 0.25f, 1.0f, 1, 0, 0, 0, 0, 0, 1, 0}});
    // Infinities of either sign but no NaN, then a NaN from their sum.
    all.push_back({{-3e38f, 0, 0, 0, 2e38f, 0, 0, 0, 0, 0, 1, 0}});
    all.push_back({{3e38f, -3e38f, 0, 0, 2e38f, 0, 0, 0, 0.5f, 0.5f, 0, 0}});
    all.push_back({{1e-38f, -1.5e-38f, 0, 0, 0, 1e-39f, 0, 0, 0, 0, 0, 1e-44f}});
    return all;
}

// The image (and, for the planar form, planes 1 and 2) of one case, filled
// from a seed so that every level starts from the same pixels.
struct Images {
    GuardedImage img, p1, p2;
    Images(int bpp, int w, int h, uint32_t seed)
        : img(bpp * w, h, bpp * w + 3, 1), p1(w, h, bpp * w + 3, 2), p2(w, h, bpp * w + 3, 5) {
        qxtest::Random rng(seed);
        img.randomize(rng);
        p1.randomize(rng);
        p2.randomize(rng);
    }
};

// One call of a form; returns the flags it raised from a clean register.
unsigned run(int level, Form f, Images& im, int w, int h, const Matrix& t) {
    const RegionSize roi = {w, h};
    uint8_t* planes[3] = {im.img.data(), im.p1.data(), im.p2.data()};
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved & ~0x603Fu);
    ResultCode rc = resultBadArgument;
    switch (f) {
        case Form::C3:
            rc = qxtest::impl(qx::tables::zebiColorTwist32f_8u_C3IR, level)(im.img.data(), im.img.step(), roi, t.m);
            break;
        case Form::AC4:
            rc = qxtest::impl(qx::tables::zebiColorTwist32f_8u_AC4IR, level)(im.img.data(), im.img.step(), roi, t.m);
            break;
        case Form::P3:
            rc = qxtest::impl(qx::tables::zebiColorTwist32f_8u_IP3R, level)(planes, im.img.step(), roi, t.m);
            break;
        case Form::C3_16:
            rc = qxtest::impl(qx::tables::zebiColorTwist32f_16u_C3IR, level)(
                reinterpret_cast<uint16_t*>(im.img.data()), im.img.step(), roi, t.m);
            break;
    }
    const unsigned flags = _mm_getcsr() & 0x3Fu;
    _mm_setcsr(saved);
    EXPECT_EQ(resultOk, rc);
    return flags;
}

TEST(ColorTwistLevels, EveryLevelMatchesLevelZeroInPixelsAndRaisedFlags) {
    qxtest::Random rng(47);
    const std::vector<Matrix> ms = matrices(rng);
    const Form forms[] = {Form::C3, Form::AC4, Form::P3, Form::C3_16};
    const int h = 2;
    for (Form f : forms)
        for (int w : widths())
            for (size_t mi = 0; mi < ms.size(); ++mi) {
                SCOPED_TRACE("form " + std::to_string(static_cast<int>(f)) + " width " + std::to_string(w) +
                             " matrix " + std::to_string(mi));
                const int bpp = f == Form::AC4 ? 4 : (f == Form::P3 ? 1 : (f == Form::C3_16 ? 6 : 3));
                const uint32_t seed = rng.next();
                Images ref(bpp, w, h, seed);
                const unsigned want = run(0, f, ref, w, h, ms[mi]);
                qxtest::forEachLevel([&](int level) {
                    if (level == 0) return;
                    Images im(bpp, w, h, seed);
                    const unsigned got = run(level, f, im, w, h, ms[mi]);
                    ASSERT_TRUE(im.img.intact() && im.p1.intact() && im.p2.intact());
                    EXPECT_EQ(ref.img.pixels(), im.img.pixels()) << "level " << level;
                    EXPECT_EQ(ref.p1.pixels(), im.p1.pixels()) << "level " << level;
                    EXPECT_EQ(ref.p2.pixels(), im.p2.pixels()) << "level " << level;
                    // Emulators need not track the flags.
                    if (!qxtest::emulated()) {
                        EXPECT_EQ(want, got) << "level " << level;
                    }
                });
            }
}

}  // namespace
