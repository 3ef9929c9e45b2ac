// YUV to RGB: per pixel, 4:2:2 two-channel and 4:2:2 planar to C3, AC4 and
// planar RGB. Each export mixes a vector rule and a scalar rule by column;
// the reference rules are written out with exact 64-bit floors.
#include <array>
#include <vector>

#include "test_color_support.h"

using namespace colortest;
using qxtest::GuardedImage;

namespace {

using Rgb = std::array<int, 3>;

// The rules differ in where the fraction is dropped. Split floors each chroma term to whole units,
// Halved keeps one extra bit and Rounded13 keeps sixteenths. Floor13 floors the full sum once. The
// three 16.16 rules share their weights and differ only in which channels get a rounding half.
enum class Rule { Split, Mixed, Halved, Rounded16, Floor16, Rounded13, Floor13 };

// U and V are centred on 128 first, so most chroma terms can be negative. The formulas therefore
// go through floorDiv, because C++ integer division truncates toward zero and would be one too
// high for a negative fraction.
Rgb convert(Rule rule, int Y, int U, int V) {
    const int64_t u = U - 128, v = V - 128;
    switch (rule) {
        case Rule::Split:
            // Green floors its two chroma terms separately, which can lose up to almost two units.
            // For YUV 200,30,220 the terms are 38.6 and -53.5, floored to 38 and -54, so green is
            // 184. The Mixed rule floors 185.16 once and gives 185.
            return {clamp8(Y + floorDiv(9339 * v, 8192)), clamp8(Y + floorDiv(-3228 * u, 8192) + floorDiv(-4760 * v, 8192)),
                    clamp8(Y + floorDiv(16646 * u, 8192))};
        case Rule::Mixed:
        case Rule::Rounded16:
        case Rule::Floor16: {
            // Rounded16 adds the half to all three channels, Floor16 to none, and Mixed only to
            // red and blue, so its green is floored.
            const int64_t rb = rule == Rule::Floor16 ? 0 : 32768, rg = rule == Rule::Rounded16 ? 32768 : 0;
            const int64_t y = 65536 * static_cast<int64_t>(Y);
            return {clamp8(floorDiv(y + 74711 * v + rb, 65536)), clamp8(floorDiv(y - 25821 * u - 38076 * v + rg, 65536)),
                    clamp8(floorDiv(y + 133169 * u + rb, 65536))};
        }
        case Rule::Halved: {
            // These four terms are in half units, since dividing by 4096 leaves twice the 13-bit
            // value. For YUV 0,0,1 the green terms are 147 and 100, and 247 / 2 floors to 123,
            // where Floor16 gives 124.
            const int64_t sR = floorDiv(9338 * v, 4096), sV = floorDiv(-4759 * v, 4096), sU = floorDiv(-3227 * u, 4096),
                          sB = floorDiv(16645 * u, 4096);
            return {clamp8(floorDiv(2 * Y + sR, 2)), clamp8(floorDiv(2 * Y + sV + sU, 2)), clamp8(floorDiv(2 * Y + sB, 2))};
        }
        case Rule::Rounded13: {
            // The terms here are in sixteenths. The green weights are positive and their floors
            // are subtracted, which pushes green up. For YUV 100,128,127 tV is floor(-9.3) = -10,
            // so green is (1600 + 10 + 8) / 16 = 101, while red is (1600 - 19 + 8) / 16 = 99.
            const int64_t tR = floorDiv(9338 * v, 512), tU = floorDiv(3227 * u, 512), tV = floorDiv(4759 * v, 512),
                          tB = floorDiv(16646 * u, 512);
            return {clamp8(floorDiv(16 * Y + tR + 8, 16)), clamp8(floorDiv(16 * Y - (tU + tV) + 8, 16)),
                    clamp8(floorDiv(16 * Y + tB + 8, 16))};
        }
        case Rule::Floor13:
            // The whole sum is floored once. Blue uses 16645 here but 16646 in Rounded13 and
            // Split, so the weights can't be shared between these rules.
            return {clamp8(floorDiv(8192 * Y + 9338 * v, 8192)), clamp8(floorDiv(8192 * Y - 3227 * u - 4759 * v, 8192)),
                    clamp8(floorDiv(8192 * Y + 16645 * u, 8192))};
    }
    // Reached only for a value outside the enum. Image bytes are 0 to 255, so -1 can't match an
    // output pixel and the comparison fails.
    return {-1, -1, -1};
}

// The order matters. Images treats every value from P3C3 on as having a planar source, and
// nameOf() uses the value as an index.
enum class Export { C3, C2C3, P3C3, P3AC4, P3 };

// The rule each export applies to column x of a row of width w.
Rule ruleAt(Export e, int w, int x) {
    // The expression w - w % n is the first column after the last full block of n. At width 9 the
    // C3 export has columns 0 to 7 in its block and column 8 in the tail; at width 1 the only
    // pixel is already tail.
    switch (e) {
        case Export::C3:
            return x < w - w % 8 ? Rule::Split : Rule::Mixed;
        case Export::C2C3:
            // Width 1 has a rule of its own and must be tested first. Otherwise its single column
            // would fall into the tail and be given Rounded16.
            return w == 1 ? Rule::Floor16 : (x < w - w % 16 ? Rule::Halved : Rule::Rounded16);
        case Export::P3C3:
            return x < w - w % 16 ? Rule::Halved : Rule::Floor16;
        case Export::P3AC4:
            return x < w - w % 4 ? Rule::Rounded13 : Rule::Floor16;
        case Export::P3:
            // There are three zones here. At width 19 columns 0 to 15 are Halved, 16 and 17 form a
            // whole pair under Floor16, and 18 is the odd last pixel under Floor13. At an even
            // width the third zone is empty.
            return x < w - w % 16 ? Rule::Halved : (x < w - w % 2 ? Rule::Floor16 : Rule::Floor13);
    }
    return Rule::Split;
}

// Source and destination images of one export, in guarded buffers.
struct Images {
    Export e;
    int w, h;
    std::vector<GuardedImage> src, dst;
    // These arrays point into the images held by src and dst and own nothing. Only the entries for
    // planes that exist are set, so a packed source fills index 0 alone.
    const uint8_t* srcPlanes[3];
    // Only the planar exports read these steps in run(); the packed ones take the step straight
    // from src[0]. A test that changes an entry therefore affects planar sources only.
    int32_t srcSteps[3];
    uint8_t* dstPlanes[3];

    Images(Export ex, int width, int height, const Shape& s) : e(ex), w(width), h(height) {
        // The chroma width is rounded up so that an odd last pixel has a sample of its own: width
        // 5 needs 3 chroma samples.
        const int c = (w + 1) / 2;
        if (e == Export::C3) src.push_back(image(3 * w, h, s));
        if (e == Export::C2C3) src.push_back(image(2 * w, h, s));
        if (e >= Export::P3C3) {
            src.push_back(image(w, h, s));
            // Each chroma plane asks for its own padding, misalignment and row direction,
            // different from the luma plane's. A kernel that applied one plane's step to another
            // would read the wrong rows.
            src.push_back(image(c, h, Shape{s.pad + 1, s.misalign + 5, !s.upward}));
            src.push_back(image(c, h, Shape{s.pad + 2, s.misalign + 2, s.upward}));
        }
        if (e == Export::C3 || e == Export::C2C3 || e == Export::P3C3) dst.push_back(image(3 * w, h, s));
        if (e == Export::P3AC4) dst.push_back(image(4 * w, h, s));
        // The destination planes keep the same padding and direction because the export takes a
        // single step for all three. Only their misalignment differs, by 3 bytes from plane to
        // plane.
        if (e == Export::P3)
            for (int k = 0; k < 3; ++k) dst.push_back(image(w, h, Shape{s.pad, s.misalign + 3 * k, s.upward}));
        // Pointers are collected only after the last push_back. Growing the vector relocates its
        // elements, so an address taken earlier might not belong to the final image.
        for (size_t k = 0; k < src.size(); ++k) {
            srcPlanes[k] = src[k].data();
            srcSteps[k] = src[k].step();
        }
        for (size_t k = 0; k < dst.size(); ++k) dstPlanes[k] = dst[k].data();
    }

    ResultCode run(int level) {
        const RegionSize roi = {w, h};
        switch (e) {
            case Export::C3:
                return qxtest::impl(qx::tables::zebiYUVToRGB_8u_C3R, level)(src[0].data(), src[0].step(), dst[0].data(),
                                                                             dst[0].step(), roi);
            case Export::C2C3:
                return qxtest::impl(qx::tables::zebiYUV422ToRGB_8u_C2C3R, level)(src[0].data(), src[0].step(),
                                                                                  dst[0].data(), dst[0].step(), roi);
            case Export::P3C3:
                return qxtest::impl(qx::tables::zebiYUV422ToRGB_8u_P3C3R, level)(srcPlanes, srcSteps, dst[0].data(),
                                                                                  dst[0].step(), roi);
            case Export::P3AC4:
                return qxtest::impl(qx::tables::zebiYUV422ToRGB_8u_P3AC4R, level)(srcPlanes, srcSteps, dst[0].data(),
                                                                                   dst[0].step(), roi);
            case Export::P3:
                // The three destination planes share one step.
                return qxtest::impl(qx::tables::zebiYUV422ToRGB_8u_P3R, level)(srcPlanes, srcSteps, dstPlanes,
                                                                                dst[0].step(), roi);
        }
        // No enumerator gets here. It gives a value outside the enum a failing code, which the
        // resultOk checks report.
        return resultBadArgument;
    }

    // Y, U, V of pixel x in row y.
    std::array<int, 3> sample(int y, int x) {
        if (e == Export::C3) return {src[0].row(y)[3 * x], src[0].row(y)[3 * x + 1], src[0].row(y)[3 * x + 2]};
        if (e == Export::C2C3) {
            const uint8_t* r = src[0].row(y);
            // A row of width 1 is just two bytes, Y and U. There is no V byte to read, so U stands
            // in for V in the reference too.
            if (w == 1) return {r[0], r[1], r[1]};
            // Start of the four bytes Y, U, Y, V that hold the pair containing x.
            const int p = 4 * (x / 2);
            // An odd last pixel has only Y and U, so V comes from the pair before it. At width 5
            // the row has 10 bytes, and pixel 4 reads bytes 8, 9 and 7; the normal V index of 11
            // would lie past the row.
            if (x == w - 1 && w % 2) return {r[2 * x], r[2 * x + 1], r[2 * x - 1]};
            return {r[2 * x], r[p + 1], r[p + 3]};
        }
        return {src[0].row(y)[x], src[1].row(y)[x / 2], src[2].row(y)[x / 2]};
    }

    // Returns only the three color channels. The fourth AC4 byte is left out, so a test that cares
    // about it must read it from dst directly.
    Rgb output(int y, int x) {
        if (e == Export::P3) return {dst[0].row(y)[x], dst[1].row(y)[x], dst[2].row(y)[x]};
        const int bpp = e == Export::P3AC4 ? 4 : 3;
        const uint8_t* p = dst[0].row(y) + bpp * x;
        return {p[0], p[1], p[2]};
    }

    // Gives every pixel the same Y, U and V, so any difference between columns of the result comes
    // from the rule used there. Only pixel bytes are set; padding is left alone.
    void fill(int Y, int U, int V) {
        for (int y = 0; y < h; ++y) {
            if (e == Export::C3)
                for (int x = 0; x < w; ++x) {
                    src[0].row(y)[3 * x] = static_cast<uint8_t>(Y);
                    src[0].row(y)[3 * x + 1] = static_cast<uint8_t>(U);
                    src[0].row(y)[3 * x + 2] = static_cast<uint8_t>(V);
                }
            else if (e == Export::C2C3)
                for (int i = 0; i < 2 * w; ++i) src[0].row(y)[i] = static_cast<uint8_t>(i % 2 == 0 ? Y : (i % 4 == 1 ? U : V));
            else {
                memset(src[0].row(y), Y, w);
                memset(src[1].row(y), U, (w + 1) / 2);
                memset(src[2].row(y), V, (w + 1) / 2);
            }
        }
    }
};

// The names are indexed by the enum value, so the two lists must stay in the same order.
const char* nameOf(Export e) {
    static const char* names[] = {"C3", "C2C3", "P3C3", "P3AC4", "P3"};
    return names[static_cast<int>(e)];
}

// Checks convert() alone against fixed numbers, without calling the library. The later tests use
// convert() as their reference, so a mistake in it has to show up here.
TEST(YuvToRgbRules, KnownValuesOfEachRule) {
    struct Case {
        Rule rule;
        int y, u, v;
        Rgb rgb;
    };
    // Many inputs appear under several rules because the rules part there. With YUV 0,222,128 the
    // blue term is 381 halves under Halved, giving 190, but 191.007 under Floor16, giving 191.
    const Case cases[] = {
        {Rule::Split, 255, 255, 255, {255, 130, 255}},   {Rule::Mixed, 255, 255, 255, {255, 131, 255}},
        {Rule::Split, 200, 30, 220, {255, 184, 0}},      {Rule::Mixed, 200, 30, 220, {255, 185, 1}},
        {Rule::Split, 0, 0, 0, {0, 124, 0}},             {Rule::Mixed, 0, 0, 0, {0, 124, 0}},
        {Rule::Halved, 0, 0, 0, {0, 124, 0}},            {Rule::Rounded16, 0, 0, 0, {0, 125, 0}},
        {Rule::Halved, 100, 200, 50, {11, 116, 246}},    {Rule::Rounded16, 100, 200, 50, {11, 117, 246}},
        {Rule::Floor16, 100, 200, 200, {182, 29, 246}},  {Rule::Rounded16, 100, 200, 200, {182, 30, 246}},
        {Rule::Rounded13, 100, 128, 127, {99, 101, 100}}, {Rule::Floor16, 100, 128, 127, {98, 100, 100}},
        {Rule::Halved, 100, 128, 127, {98, 100, 100}},   {Rule::Floor13, 100, 128, 127, {98, 100, 100}},
        {Rule::Rounded13, 0, 0, 0, {0, 125, 0}},         {Rule::Halved, 255, 255, 255, {255, 130, 255}},
        {Rule::Floor13, 255, 255, 255, {255, 131, 255}}, {Rule::Rounded13, 255, 255, 255, {255, 131, 255}},
        {Rule::Halved, 0, 222, 128, {0, 0, 190}},        {Rule::Floor16, 0, 222, 128, {0, 0, 191}},
        {Rule::Floor13, 0, 222, 128, {0, 0, 190}},       {Rule::Halved, 255, 34, 128, {255, 255, 64}},
        {Rule::Floor16, 255, 34, 128, {255, 255, 63}},   {Rule::Halved, 0, 0, 1, {0, 123, 0}},
        {Rule::Floor16, 0, 0, 1, {0, 124, 0}},           {Rule::Floor13, 0, 0, 1, {0, 124, 0}},
    };
    for (const Case& c : cases) {
        const Rgb got = convert(c.rule, c.y, c.u, c.v);
        SCOPED_TRACE("rule " + std::to_string(static_cast<int>(c.rule)) + " yuv " + std::to_string(c.y) + "," +
                     std::to_string(c.u) + "," + std::to_string(c.v));
        EXPECT_EQ(c.rgb, got);
    }
}

// Rows of one value: the column decides the rule.
TEST(YuvToRgb, UniformRowsTakeTheirColumnsRule) {
    struct Case {
        Export e;
        int w, y, u, v;
        std::vector<std::pair<int, Rgb>> columns;
    };
    // The columns listed sit on both sides of a rule change where the width has one. For P3 at
    // width 17 column 15 is the last Halved pixel and column 16 is already the odd tail, with
    // greens of 123 and 124 for the same input.
    const Case cases[] = {
        {Export::C3, 9, 255, 255, 255, {{0, {255, 130, 255}}, {7, {255, 130, 255}}, {8, {255, 131, 255}}}},
        {Export::C3, 1, 200, 30, 220, {{0, {255, 185, 1}}}},
        {Export::C2C3, 24, 0, 0, 0, {{15, {0, 124, 0}}, {16, {0, 125, 0}}, {23, {0, 125, 0}}}},
        {Export::C2C3, 17, 100, 200, 50, {{0, {11, 116, 246}}, {16, {11, 117, 246}}}},
        {Export::P3AC4, 5, 100, 128, 127, {{0, {99, 101, 100}}, {3, {99, 101, 100}}, {4, {98, 100, 100}}}},
        {Export::P3C3, 17, 255, 255, 255, {{0, {255, 130, 255}}, {15, {255, 130, 255}}, {16, {255, 131, 255}}}},
        {Export::P3, 17, 0, 0, 1, {{0, {0, 123, 0}}, {15, {0, 123, 0}}, {16, {0, 124, 0}}}},
        {Export::P3, 3, 0, 222, 128, {{0, {0, 0, 191}}, {1, {0, 0, 191}}, {2, {0, 0, 190}}}},
    };
    // A failed ASSERT returns from this lambda only and skips the remaining cases of the current
    // level.
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(c.e)) + " width " + std::to_string(c.w));
            Images im(c.e, c.w, 2, Shape{3, 1, false});
            im.fill(c.y, c.u, c.v);
            ASSERT_EQ(resultOk, im.run(level));
            for (const auto& col : c.columns)
                for (int y = 0; y < 2; ++y) EXPECT_EQ(col.second, im.output(y, col.first)) << "column " << col.first;
        }
    });
}

// The source has exactly two bytes and the destination three, so a kernel that fetched a V byte or
// wrote a fourth channel would leave its image. With U used for V, green is 29.8 floored to 29; a
// rounding rule would give 30.
TEST(YuvToRgb, WidthOneOfTheTwoChannelLayoutReadsOnlyYAndU) {
    qxtest::forEachLevel([&](int level) {
        GuardedImage src(2, 1, 2), dst(3, 1, 3);
        src.data()[0] = 100;
        src.data()[1] = 200;
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiYUV422ToRGB_8u_C2C3R, level)(src.data(), 2, dst.data(), 3,
                                                                                       RegionSize{1, 1}));
        EXPECT_EQ(182, dst.data()[0]);
        EXPECT_EQ(29, dst.data()[1]);
        EXPECT_EQ(246, dst.data()[2]);
        EXPECT_TRUE(dst.intact()) << dst.firstDamage();
    });
}

TEST(YuvToRgb, EveryLevelFollowsTheColumnPartition) {
    qxtest::Random rng(404);
    const Export all[] = {Export::C3, Export::C2C3, Export::P3C3, Export::P3AC4, Export::P3};
    qxtest::forEachLevel([&](int level) {
        for (Export e : all)
            for (int w : widths())
                for (const Shape& sh : shapes()) {
                    SCOPED_TRACE(std::string(nameOf(e)) + " " + where(w, sh));
                    const int h = 3;
                    Images im(e, w, h, sh);
                    for (auto& s : im.src) s.randomize(rng);
                    // The destination starts with random bytes so that a pixel the kernel skips is
                    // unlikely to hold the expected value by chance. The zero check on the fourth
                    // AC4 byte depends on this as well.
                    for (auto& d : im.dst) d.randomize(rng);
                    ASSERT_EQ(resultOk, im.run(level));
                    // Writes outside the image are checked before the pixels, so an overrun is
                    // reported as such and not hidden behind a color mismatch.
                    for (auto& d : im.dst) ASSERT_TRUE(d.intact()) << d.firstDamage();
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const auto s = im.sample(y, x);
                            ASSERT_EQ(convert(ruleAt(e, w, x), s[0], s[1], s[2]), im.output(y, x))
                                << "row " << y << " column " << x;
                            if (e == Export::P3AC4) {
                                ASSERT_EQ(0, im.dst[0].row(y)[4 * x + 3]);
                            }
                        }
                }
    });
}

// With U = V = 128 the chroma terms are zero, and the rounding constants alone can't lift a whole
// Y: (16 * 77 + 8) / 16 is still 77. Every rule must therefore return Y in all three channels.
TEST(YuvToRgb, NeutralChromaGivesGrayEverywhere) {
    const Export all[] = {Export::C3, Export::C2C3, Export::P3C3, Export::P3AC4, Export::P3};
    qxtest::forEachLevel([&](int level) {
        for (Export e : all)
            for (int yv : {0, 1, 77, 128, 254, 255}) {
                // Width 37 reaches every zone of each export. For P3 these are columns 0 to 31, 32
                // to 35, and 36; the AC4 tail is column 36.
                Images im(e, 37, 1, Shape{0, 0, false});
                im.fill(yv, 128, 128);
                ASSERT_EQ(resultOk, im.run(level));
                for (int x = 0; x < 37; ++x) ASSERT_EQ((Rgb{yv, yv, yv}), im.output(0, x)) << nameOf(e) << " " << x;
            }
    });
}

TEST(YuvToRgb, ZeroSourceStepRepeatsTheFirstRow) {
    qxtest::Random rng(5);
    qxtest::forEachLevel([&](int level) {
        for (Export e : {Export::C3, Export::P3C3, Export::P3}) {
            Images im(e, 21, 4, Shape{2, 0, false});
            for (auto& s : im.src) s.randomize(rng);
            for (int k = 0; k < 3; ++k) im.srcSteps[k] = 0;
            // run() passes the image's own step for a packed source and ignores srcSteps, so the
            // zero step has to be given in a direct call here.
            if (e == Export::C3) {
                ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiYUVToRGB_8u_C3R, level)(
                                        im.src[0].data(), 0, im.dst[0].data(), im.dst[0].step(), RegionSize{21, 4}));
            } else {
                ASSERT_EQ(resultOk, im.run(level));
            }
            // Only equality with row 0 is tested. Whether row 0 itself is right is left to the
            // tests that compare with the reference rules.
            for (int y = 1; y < 4; ++y)
                for (int x = 0; x < 21; ++x) ASSERT_EQ(im.output(0, x), im.output(y, x)) << nameOf(e);
        }
    });
}

// ---- checks ------------------------------------------------------------------------------

TEST(YuvToRgb, ChecksInOrderAndWriteNothing) {
    // The empty region is combined with null pointers on purpose. Two arguments are then wrong at
    // once, and the code returned shows which check runs first.
    const RegionSize none = {0, 1}, ok = {4, 1};
    qxtest::forEachLevel([&](int level) {
        uint8_t src[64] = {0};
        GuardedImage dst(48, 1, 48);
        const auto before = dst.snapshot();
        for (auto fn : {qxtest::impl(qx::tables::zebiYUVToRGB_8u_C3R, level),
                        qxtest::impl(qx::tables::zebiYUV422ToRGB_8u_C2C3R, level)}) {
            EXPECT_EQ(resultNullPointer, fn(nullptr, 16, dst.data(), 16, none));
            EXPECT_EQ(resultNullPointer, fn(src, 16, nullptr, 16, none));
            EXPECT_EQ(resultBadSize, fn(src, 16, dst.data(), 16, RegionSize{0, 1}));
            EXPECT_EQ(resultBadSize, fn(src, 16, dst.data(), 16, RegionSize{4, 0}));
            EXPECT_EQ(resultBadSize, fn(src, 16, dst.data(), 16, RegionSize{4, -1}));
        }
        const uint8_t* planes[3] = {src, src + 16, src + 32};
        const int32_t steps[3] = {16, 16, 16};
        for (auto fn : {qxtest::impl(qx::tables::zebiYUV422ToRGB_8u_P3C3R, level),
                        qxtest::impl(qx::tables::zebiYUV422ToRGB_8u_P3AC4R, level)}) {
            EXPECT_EQ(resultNullPointer, fn(nullptr, steps, dst.data(), 16, none));
            EXPECT_EQ(resultNullPointer, fn(planes, nullptr, dst.data(), 16, none));
            EXPECT_EQ(resultNullPointer, fn(planes, steps, nullptr, 16, none));
            EXPECT_EQ(resultBadSize, fn(planes, steps, dst.data(), 16, RegionSize{0, 1}));
            EXPECT_EQ(resultBadSize, fn(planes, steps, dst.data(), 16, RegionSize{4, -1}));
            // The plane pointers are looked at after the size, unlike the array pointers above.
            // The same null plane gives a size error with the empty region and a null pointer
            // error with a valid one.
            for (int k = 0; k < 3; ++k) {
                const uint8_t* p[3] = {planes[0], planes[1], planes[2]};
                p[k] = nullptr;
                EXPECT_EQ(resultBadSize, fn(p, steps, dst.data(), 16, none)) << "plane " << k;
                EXPECT_EQ(resultNullPointer, fn(p, steps, dst.data(), 16, ok)) << "plane " << k;
            }
        }
        auto p3 = qxtest::impl(qx::tables::zebiYUV422ToRGB_8u_P3R, level);
        uint8_t* out[3] = {dst.data(), dst.data() + 16, dst.data() + 32};
        EXPECT_EQ(resultNullPointer, p3(nullptr, steps, out, 16, none));
        EXPECT_EQ(resultNullPointer, p3(planes, nullptr, out, 16, none));
        EXPECT_EQ(resultNullPointer, p3(planes, steps, nullptr, 16, none));
        EXPECT_EQ(resultBadSize, p3(planes, steps, out, 16, RegionSize{4, 0}));
        for (int k = 0; k < 3; ++k) {
            const uint8_t* p[3] = {planes[0], planes[1], planes[2]};
            p[k] = nullptr;
            uint8_t* o[3] = {out[0], out[1], out[2]};
            o[k] = nullptr;
            EXPECT_EQ(resultBadSize, p3(p, steps, o, 16, none)) << "plane " << k;
            EXPECT_EQ(resultNullPointer, p3(p, steps, out, 16, ok)) << "source plane " << k;
            EXPECT_EQ(resultNullPointer, p3(planes, steps, o, 16, ok)) << "destination plane " << k;
        }
        // Every call above must be refused, so one comparison at the end covers them all.
        EXPECT_EQ(before, dst.snapshot());
    });
}

}  // namespace
