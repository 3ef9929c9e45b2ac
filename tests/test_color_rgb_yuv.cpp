// RGB to YUV: per pixel, 4:2:2 two-channel, and 4:2:2 planar from
// interleaved and planar RGB. Reference rules are written out from their
// formulas with exact 64-bit floors; every level must follow the column
// partition of its export exactly.
#include <array>
#include <vector>

#include "test_color_support.h"

using namespace colortest;
using qxtest::GuardedImage;

namespace {

// Channels are held as int rather than uint8_t, so a reference value that left the byte range
// would fail the comparison instead of wrapping into a value that happens to match.
struct Yuv {
    int y, u, v;
    bool operator==(const Yuv& o) const { return y == o.y && u == o.u && v == o.v; }
};

// ---- reference rules ----------------------------------------------------------

Yuv c3Block(int R, int G, int B) {
    // Each product is floored on its own before the sum, so the order of the divisions is part of
    // the rule. The luma weights add up to 65535, one short of 65536, so white gives 19518 + 38318
    // + 7441 = 65277 and a luma of 254. The same separate floors leave its chroma sums at -1,
    // which floors to -1 again and ends as 127 instead of 128.
    return {static_cast<int>(floorDiv(floorDiv(19595 * R, 256) + floorDiv(38469 * G, 256) + floorDiv(7471 * B, 256), 256)),
            clamp8(floorDiv(floorDiv(-4816 * R, 512) + floorDiv(-9469 * G, 512) + floorDiv(14286 * B, 512), 64) + 128),
            clamp8(floorDiv(floorDiv(20152 * R, 512) + floorDiv(-16875 * G, 512) + floorDiv(-3276 * B, 512), 64) + 128)};
}
Yuv c3Tail(int R, int G, int B) {
    // Here the green weight is 38470, one more than in the block rule, so the weights add up to
    // exactly 65536 and a gray pixel keeps its value: white gives 255, not 254.
    const int64_t d = 19595 * R + 38470 * G + 7471 * B;
    // U can do without a clamp because it stays between 16 (red and green at 255, blue 0) and 239
    // (pure blue). V does need one: pure red reaches 156 + 128 = 284 and is cut to 255.
    return {static_cast<int>(floorDiv(d, 65536)), static_cast<int>(floorDiv(floorDiv(65536 * B - d + 32767, 65536) * 32244, 65536) + 128),
            clamp8(floorDiv(floorDiv(65536 * R - d + 32767, 65536) * 57475, 65536) + 128)};
}

// A pair's Y0, Y1, U, V.
struct Pair {
    int y0, y1, u, v;
};
using Px = std::array<int, 3>;

// Returns roughly twice the luma, since the weights add up to 32769 and the divisor is 16384. Red
// and green share one floor while blue has its own, so they can't be merged into a single
// division. White gives 451 + 58 = 509, an odd count of half units that callers then turn into 254
// or 255 depending on how they round.
int halfLuma(const Px& p) { return static_cast<int>(floorDiv(9798 * p[0] + 19235 * p[1], 16384) + floorDiv(3736 * p[2], 16384)); }

// Two-channel block rule (luma rounded from half units).
Pair c2Block(const Px& a, const Px& b) {
    const int s0 = halfLuma(a), s1 = halfLuma(b);
    // The sum of the two doubled lumas, halved, is on the same scale as the sum of two channel
    // values. The + 2 biases it upwards: for two black pixels m is 1, the chroma difference is -1,
    // and its floor gives 127 rather than 128. For two white pixels m is (509 + 509 + 2) / 2 = 510
    // and the difference is 0.
    const int m = static_cast<int>(floorDiv(s0 + s1 + 2, 2));
    return {static_cast<int>(floorDiv(s0 + 1, 2)), static_cast<int>(floorDiv(s1 + 1, 2)),
            clamp8(floorDiv((a[2] + b[2] - m) * 16121, 65536) + 128), clamp8(floorDiv((a[0] + b[0] - m) * 28737, 65536) + 128)};
}
// Luma in 1/65536 units. The largest result is 65536 * 255 = 16711680, so the products and their
// sum fit in int before they are widened to the return type.
int64_t q16(const Px& p) { return 19595 * p[0] + 38470 * p[1] + 7471 * p[2]; }
Pair c2Pair(const Px& a, const Px& b) {
    const int64_t d0 = q16(a), d1 = q16(b), e = d0 + d1;
    // Unlike the tail rule of the per-pixel format, luma is rounded to nearest here. The chroma
    // divisor is 131072 instead of 65536 because the difference covers two pixels, so the division
    // also takes the mean. U stays within 16 to 239 and goes unclamped.
    return {static_cast<int>(floorDiv(d0 + 32768, 65536)), static_cast<int>(floorDiv(d1 + 32768, 65536)),
            static_cast<int>(floorDiv(floorDiv(65536 * (a[2] + b[2]) - e + 32768, 65536) * 32244, 131072) + 128),
            clamp8(floorDiv(floorDiv(65536 * (a[0] + b[0]) - e + 32768, 65536) * 57475, 131072) + 128)};
}
// Y and U of the odd last pixel.
std::array<int, 2> c2Single(const Px& p) {
    const int64_t d = q16(p);
    // Same rounding as c2Pair, but for one pixel, hence the divisor 65536. There is no V because
    // the last column of an odd row has room for just two bytes.
    return {static_cast<int>(floorDiv(d + 32768, 65536)),
            static_cast<int>(floorDiv(floorDiv(65536 * p[2] - d + 32768, 65536) * 32244, 65536) + 128)};
}

// Planar rules.
Pair halfUnit(const Px& a, const Px& b) {
    const int h0 = halfLuma(a), h1 = halfLuma(b);
    // No rounding is added here, in contrast to c2Block, so the two rules differ even though both
    // start from halfLuma. White has h = 509: luma is 254 here and 255 there. Two black pixels
    // keep s at 0 and give a chroma of 128, where c2Block gives 127.
    const int s = static_cast<int>(floorDiv(h0 + h1, 2));
    return {static_cast<int>(floorDiv(h0, 2)), static_cast<int>(floorDiv(h1, 2)),
            clamp8(floorDiv(16121 * (a[2] + b[2] - s), 65536) + 128), clamp8(floorDiv(28737 * (a[0] + b[0] - s), 65536) + 128)};
}
Pair fraction16(const Px& a, const Px& b) {
    const int64_t q0 = q16(a), q1 = q16(b), Q = q0 + q1;
    // Adding 65535 before the floor rounds the difference up, so any positive fraction counts as a
    // full step, while a gray pair has a difference of exactly 0 and yields 128. The luma below is
    // plainly floored.
    const int64_t dR = floorDiv(65536 * (a[0] + b[0]) - Q + 65535, 65536);
    const int64_t dB = floorDiv(65536 * (a[2] + b[2]) - Q + 65535, 65536);
    return {static_cast<int>(floorDiv(q0, 65536)), static_cast<int>(floorDiv(q1, 65536)),
            static_cast<int>(floorDiv(32244 * dB, 131072) + 128), clamp8(floorDiv(57475 * dR, 131072) + 128)};
}
int64_t unit64(const Px& p) {
    // Luma in 1/64 units, with each product rounded to nearest separately. The weights add up to
    // 16384, but the separate roundings can overshoot: gray 128 gives 2450 + 4809 + 934 = 8193,
    // one more than 64 * 128.
    return floorDiv(4899 * p[0] + 128, 256) + floorDiv(9617 * p[1] + 128, 256) + floorDiv(1868 * p[2] + 128, 256);
}
Pair unit64Pair(const Px& a, const Px& b) {
    const int64_t a0 = unit64(a), a1 = unit64(b), s = a0 + a1;
    // The overshoot of unit64 shows up here. For a pair of gray 128 pixels both differences are
    // 16384 - 16386 = -2. Scaled and rounded, the red one becomes -1 and V ends as 127, while the
    // blue one becomes 0 and U stays 128.
    const int64_t dR = 64 * (a[0] + b[0]) - s, dB = 64 * (a[2] + b[2]) - s;
    return {static_cast<int>(floorDiv(a0, 64)), static_cast<int>(floorDiv(a1, 64)),
            clamp8(floorDiv(floorDiv(8061 * dB + 16384, 32768), 64) + 128), clamp8(floorDiv(floorDiv(14369 * dR + 16384, 32768), 64) + 128)};
}
Pair widened(const Px& a, const Px& b) {
    // Stretches a byte to about four times its value, from 0 up to 1023 for 255. Luma from these
    // values is again in half units: white gives 152 + 300 + 58 = 510, hence 255, where halfLuma
    // gives 509.
    auto w = [](int x) { return static_cast<int>(floorDiv(257 * x, 64)); };
    auto h = [&](const Px& p) {
        return static_cast<int>(floorDiv(9798 * w(p[0]), 65536) + floorDiv(19235 * w(p[1]), 65536) + floorDiv(3736 * w(p[2]), 65536));
    };
    const int h0 = h(a), h1 = h(b), t = h0 + h1;
    // Both terms are about four times the pair's mean: t adds two doubled lumas, and the other
    // term halves the sum of two values widened by four. That is why the chroma divisor below is
    // 131072. For white the difference is 1023 - 1020 = 3, which still floors to 0.
    const int64_t dR = floorDiv(w(a[0]) + w(b[0]), 2) - t, dB = floorDiv(w(a[2]) + w(b[2]), 2) - t;
    return {static_cast<int>(floorDiv(h0, 2)), static_cast<int>(floorDiv(h1, 2)), clamp8(floorDiv(16121 * dB, 131072) + 128),
            clamp8(floorDiv(28737 * dR, 131072) + 128)};
}
// The odd last pixel of the planar outputs; rounded adds the constants.
Yuv singleQ15(const Px& p, bool rounded) {
    const int64_t q = 9798 * p[0] + 19235 * p[1] + 3736 * p[2];
    // The weights add up to 32769, so a bright gray pixel has a slightly negative difference. For
    // white it is -255 / 32768: without the constant it floors to -1 and the chroma becomes 127,
    // with it the result is 0 and 128. The constants for blue and red differ, 16383 against 32767,
    // and must not be unified.
    const int64_t dB = floorDiv(32768 * p[2] - q + (rounded ? 16383 : 0), 32768);
    const int64_t dR = floorDiv(32768 * p[0] - q + (rounded ? 32767 : 0), 32768);
    return {static_cast<int>(floorDiv(q, 32768)), static_cast<int>(floorDiv(16121 * dB, 32768) + 128),
            clamp8(floorDiv(28737 * dR, 32768) + 128)};
}

// The three sets of planar rules. General and Aligned apply to an interleaved source, depending on
// whether its pointers and steps are aligned, and Planar applies to a source in three planes.
// planarModel maps each one to its formulas.
enum class Path { General, Aligned, Planar };

// Reference planar row: Y of every column, U and V of every pair.
void planarModel(const std::vector<Px>& px, Path path, std::vector<int>& Y, std::vector<int>& U, std::vector<int>& V) {
    const int w = static_cast<int>(px.size());
    // Columns below n belong to full blocks of 16, columns from n to m are the remaining pairs,
    // and a column at m exists just for odd widths. Width 19 gives n = 16 and m = 18: pairs 0 to 7
    // are block pairs, pair 8 is a tail pair and column 18 stands alone.
    const int n = w - w % 16, m = w - w % 2;
    Y.assign(w, 0);
    // Rounding up leaves a chroma entry for the odd last pixel, so index w / 2 below stays in
    // range, even for width 1.
    U.assign((w + 1) / 2, 0);
    V.assign((w + 1) / 2, 0);
    for (int x = 0; x < m; x += 2) {
        Pair p;
        // halfUnit has two roles: it is the block rule of the general path and the tail rule of
        // the aligned path. A change to it therefore moves expected values in both.
        if (x < n)
            p = path == Path::General ? halfUnit(px[x], px[x + 1])
                                      : (path == Path::Aligned ? unit64Pair(px[x], px[x + 1]) : widened(px[x], px[x + 1]));
        else
            p = path == Path::Aligned ? halfUnit(px[x], px[x + 1]) : fraction16(px[x], px[x + 1]);
        Y[x] = p.y0;
        Y[x + 1] = p.y1;
        U[x / 2] = p.u;
        V[x / 2] = p.v;
    }
    if (w % 2) {
        // Both interleaved paths share the rounded form for the last pixel; the planar source uses
        // the plain floor. On white this is the difference between a chroma of 128 and 127.
        const Yuv s = singleQ15(px[w - 1], path != Path::Planar);
        Y[w - 1] = s.y;
        U[w / 2] = s.u;
        V[w / 2] = s.v;
    }
}

Px pixelAt(const uint8_t* row, int x) { return {row[3 * x], row[3 * x + 1], row[3 * x + 2]}; }

// An invalid size that goes with null pointer arguments. With two errors in one call, the returned
// code shows which check comes first.
const RegionSize kNoSize = {0, 1};

// ---- per-pixel YUV -------------------------------------------------------------

TEST(RgbToYuv, KnownColorsByBlockAndTailRule) {
    struct Case {
        Px rgb;
        Yuv block, tail;
    };
    const Case cases[] = {
        {{255, 255, 255}, {254, 127, 127}, {255, 128, 128}}, {{128, 128, 128}, {127, 127, 128}, {128, 128, 128}},
        {{0, 0, 0}, {0, 128, 128}, {0, 128, 128}},           {{255, 0, 0}, {76, 90, 255}, {76, 90, 255}},
        {{0, 255, 0}, {149, 54, 0}, {149, 54, 0}},           {{0, 0, 255}, {29, 239, 102}, {29, 239, 102}},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            // 17 pixels: columns 0..15 take the block rule, column 16 the tail rule.
            uint8_t src[17 * 3], dst[17 * 3];
            for (int x = 0; x < 17; ++x)
                for (int k = 0; k < 3; ++k) src[3 * x + k] = static_cast<uint8_t>(c.rgb[k]);
            // With a single row the steps are not needed to reach another one, so 0 is passed for
            // both.
            ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiRGBToYUV_8u_C3R, level)(src, 0, dst, 0, RegionSize{17, 1}));
            for (int x = 0; x < 17; ++x) {
                const Yuv want = x < 16 ? c.block : c.tail;
                EXPECT_EQ(want.y, dst[3 * x]) << "column " << x;
                EXPECT_EQ(want.u, dst[3 * x + 1]) << "column " << x;
                EXPECT_EQ(want.v, dst[3 * x + 2]) << "column " << x;
            }
            // Checking the reference functions against the same literals ties them to known
            // numbers, so the randomized tests below don't rest on the formulas alone.
            EXPECT_TRUE(c3Block(c.rgb[0], c.rgb[1], c.rgb[2]) == c.block);
            EXPECT_TRUE(c3Tail(c.rgb[0], c.rgb[1], c.rgb[2]) == c.tail);
        }
    });
}

TEST(RgbToYuv, EveryLevelFollowsTheColumnPartition) {
    qxtest::Random rng(101);
    qxtest::forEachLevel([&](int level) {
        for (int w : widths())
            for (const Shape& sh : shapes()) {
                SCOPED_TRACE(where(w, sh));
                const int h = 3;
                GuardedImage src = image(3 * w, h, sh), dst = image(3 * w, h, sh);
                src.randomize(rng);
                ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiRGBToYUV_8u_C3R, level)(src.data(), src.step(), dst.data(),
                                                                                       dst.step(), RegionSize{w, h}));
                ASSERT_TRUE(dst.intact()) << dst.firstDamage();
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const Px p = pixelAt(src.row(y), x);
                        // The split depends on the column and the width, not on the level, so each
                        // level has to reproduce the same block and tail boundary. Width 40, for
                        // example, has 32 block columns and 8 tail columns.
                        const Yuv want = x < w - w % 16 ? c3Block(p[0], p[1], p[2]) : c3Tail(p[0], p[1], p[2]);
                        const uint8_t* d = dst.row(y) + 3 * x;
                        ASSERT_TRUE(want == (Yuv{d[0], d[1], d[2]})) << "row " << y << " column " << x;
                    }
            }
    });
}

TEST(RgbToYuv, InPlaceMatchesSeparateBuffers) {
    qxtest::Random rng(7);
    qxtest::forEachLevel([&](int level) {
        for (int w : {17, 40}) {
            GuardedImage a(3 * w, 2, 3 * w + 1), b(3 * w, 2, 3 * w + 1);
            a.randomize(rng);
            GuardedImage ref(3 * w, 2, 3 * w + 1);
            auto fn = qxtest::impl(qx::tables::zebiRGBToYUV_8u_C3R, level);
            // The reference has to be made first, because the second call overwrites its own
            // source. Width 17 leaves a single tail pixel after the block and width 40 leaves
            // eight, so both rules run in place.
            ASSERT_EQ(resultOk, fn(a.data(), a.step(), ref.data(), ref.step(), RegionSize{w, 2}));
            ASSERT_EQ(resultOk, fn(a.data(), a.step(), a.data(), a.step(), RegionSize{w, 2}));
            EXPECT_EQ(ref.pixels(), a.pixels());
        }
    });
}

// ---- the checks of the two-pointer conversions -----------------------------------

using TwoPointerFn = ResultCode(QXIP_CALL*)(const uint8_t*, int32_t, uint8_t*, int32_t, RegionSize);

// Holds the contract shared by the conversions with one source and one destination pointer: a null
// pointer is reported before a bad size, zero and negative dimensions are both bad sizes, and no
// failing call changes the destination.
void expectTwoPointerChecks(TwoPointerFn fn) {
    uint8_t src[64] = {0};
    GuardedImage dst(48, 1, 48);
    const auto before = dst.snapshot();
    EXPECT_EQ(resultNullPointer, fn(nullptr, 48, dst.data(), 48, kNoSize));
    EXPECT_EQ(resultNullPointer, fn(src, 48, nullptr, 48, kNoSize));
    EXPECT_EQ(resultBadSize, fn(src, 48, dst.data(), 48, RegionSize{0, 1}));
    EXPECT_EQ(resultBadSize, fn(src, 48, dst.data(), 48, RegionSize{-3, 1}));
    EXPECT_EQ(resultBadSize, fn(src, 48, dst.data(), 48, RegionSize{4, 0}));
    EXPECT_EQ(resultBadSize, fn(src, 48, dst.data(), 48, RegionSize{4, -1}));
    EXPECT_EQ(before, dst.snapshot());
}

TEST(RgbToYuv, ChecksInOrderAndWriteNothing) {
    qxtest::forEachLevel([&](int level) {
        expectTwoPointerChecks(qxtest::impl(qx::tables::zebiRGBToYUV_8u_C3R, level));
        expectTwoPointerChecks(qxtest::impl(qx::tables::zebiRGBToYUV422_8u_C3C2R, level));
    });
}

// ---- 4:2:2 two-channel --------------------------------------------------------------

TEST(RgbToYuv422C2, KnownRows) {
    qxtest::forEachLevel([&](int level) {
        auto fn = qxtest::impl(qx::tables::zebiRGBToYUV422_8u_C3C2R, level);
        // 17 black pixels: eight block pairs, then the single pixel.
        uint8_t src[18 * 3] = {0};
        GuardedImage dst(34, 1, 34);
        ASSERT_EQ(resultOk, fn(src, 0, dst.data(), 34, RegionSize{17, 1}));
        // Black in the block rule gives luma 0 and chroma 127, from the upward bias in c2Block.
        // The single pixel after it, bytes 32 and 33, follows c2Single and gets 128.
        for (int i = 0; i < 32; ++i) EXPECT_EQ(i % 2 ? 127 : 0, dst.data()[i]) << "byte " << i;
        EXPECT_EQ(0, dst.data()[32]);
        EXPECT_EQ(128, dst.data()[33]);
        // The image is exactly 34 bytes wide, so a V byte written after the last pixel's Y and U
        // would show up as damage.
        EXPECT_TRUE(dst.intact()) << dst.firstDamage();

        // Rows of 18 pixels of one color: eight block pairs and one pair by the pair rule.
        struct Case {
            Px rgb;
            std::array<int, 4> block, pair;
        };
        // Expected bytes in memory order Y0, U, Y1, V. An entry of -1 is not compared. Black and
        // blue tell the two rules apart by their U: 127 against 128 and 238 against 239.
        const Case cases[] = {
            {{255, 255, 255}, {255, 128, 255, 128}, {255, 128, 255, 128}},
            {{255, 0, 0}, {76, 90, 76, 255}, {76, 90, 76, 255}},
            {{0, 255, 0}, {150, 54, 150, 0}, {150, 54, 150, 0}},
            {{0, 0, 0}, {0, 127, 0, 127}, {0, 128, 0, 128}},
            {{0, 0, 255}, {29, 238, 29, -1}, {29, 239, 29, -1}},
        };
        for (const Case& c : cases) {
            uint8_t row[18 * 3], out[36];
            for (int x = 0; x < 18; ++x)
                for (int k = 0; k < 3; ++k) row[3 * x + k] = static_cast<uint8_t>(c.rgb[k]);
            ASSERT_EQ(resultOk, fn(row, 0, out, 0, RegionSize{18, 1}));
            for (int k = 0; k < 4; ++k) {
                if (c.block[k] >= 0) {
                    EXPECT_EQ(c.block[k], out[k]) << "block byte " << k;
                }
                if (c.pair[k] >= 0) {
                    EXPECT_EQ(c.pair[k], out[32 + k]) << "pair byte " << k;
                }
            }
        }
        // One white and one black pixel: the same by the block and the pair rule.
        uint8_t wb[18 * 3], out[36];
        // White and black alternate, so the two lumas of a pair differ and a swap of Y0 and Y1
        // would be seen. In the block rule m is (509 + 0 + 2) / 2 = 255, which cancels the channel
        // sum of 255 and gives a chroma of 128.
        for (int x = 0; x < 18; ++x) memset(wb + 3 * x, x % 2 ? 0 : 255, 3);
        ASSERT_EQ(resultOk, fn(wb, 0, out, 0, RegionSize{18, 1}));
        // Byte 32 is column 16, the first column after the block of 16, as each column takes two
        // bytes.
        for (int base : {0, 32}) {
            EXPECT_EQ(255, out[base]);
            EXPECT_EQ(128, out[base + 1]);
            EXPECT_EQ(0, out[base + 2]);
            EXPECT_EQ(128, out[base + 3]);
        }
    });
}

TEST(RgbToYuv422C2, EveryLevelFollowsTheColumnPartition) {
    qxtest::Random rng(202);
    qxtest::forEachLevel([&](int level) {
        for (int w : widths())
            for (const Shape& sh : shapes()) {
                SCOPED_TRACE(where(w, sh));
                const int h = 3;
                GuardedImage src = image(3 * w, h, sh), dst = image(2 * w, h, sh);
                src.randomize(rng);
                ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiRGBToYUV422_8u_C3C2R, level)(
                                        src.data(), src.step(), dst.data(), dst.step(), RegionSize{w, h}));
                ASSERT_TRUE(dst.intact()) << dst.firstDamage();
                const int n = w - w % 16;
                for (int y = 0; y < h; ++y) {
                    const uint8_t* d = dst.row(y);
                    // Stops before an odd last column, which the branch below checks. Chroma sits
                    // between the lumas: U follows Y0 and V follows Y1.
                    for (int x = 0; x + 1 < w; x += 2) {
                        const Px a = pixelAt(src.row(y), x), b = pixelAt(src.row(y), x + 1);
                        const Pair p = x < n ? c2Block(a, b) : c2Pair(a, b);
                        ASSERT_EQ(p.y0, d[2 * x]) << "row " << y << " pair at " << x;
                        ASSERT_EQ(p.u, d[2 * x + 1]) << "row " << y << " pair at " << x;
                        ASSERT_EQ(p.y1, d[2 * x + 2]) << "row " << y << " pair at " << x;
                        ASSERT_EQ(p.v, d[2 * x + 3]) << "row " << y << " pair at " << x;
                    }
                    if (w % 2) {
                        const auto s = c2Single(pixelAt(src.row(y), w - 1));
                        ASSERT_EQ(s[0], d[2 * (w - 1)]);
                        ASSERT_EQ(s[1], d[2 * (w - 1) + 1]);
                    }
                }
            }
    });
}

// ---- 4:2:2 planar ----------------------------------------------------------------

struct PlanarDst {
    GuardedImage y, u, v;
    // The chroma planes get a different padding and misalignment from each other, and v takes the
    // opposite upward flag. A conversion that applied one plane's step or alignment to another
    // would therefore be noticed.
    PlanarDst(int w, int h, const Shape& s)
        : y(image(w, h, s)), u(image((w + 1) / 2, h, Shape{s.pad + 2, s.misalign + 3, s.upward})),
          v(image((w + 1) / 2, h, Shape{s.pad + 1, s.misalign, !s.upward})) {}
    // Aligned planes: rows on 16-byte boundaries, steps multiples of 16.
    PlanarDst(int w, int h, int step) : y(w, h, step), u((w + 1) / 2, h, step), v((w + 1) / 2, h, step) {}
    uint8_t* planes[3];
    int32_t steps[3];
    // Fills planes and steps from the three images. Neither constructor does this, so it has to be
    // called before the arrays are passed to a conversion.
    void bind() {
        planes[0] = y.data();
        planes[1] = u.data();
        planes[2] = v.data();
        steps[0] = y.step();
        steps[1] = u.step();
        steps[2] = v.step();
    }
    // Checks the guards of all three planes before any values, then rebuilds the expected row for
    // each source row. A failed ASSERT leaves this function but not the calling test, which goes
    // on with its next case.
    void expectModel(const std::vector<std::vector<Px>>& rows, Path path) {
        ASSERT_TRUE(y.intact()) << y.firstDamage();
        ASSERT_TRUE(u.intact()) << u.firstDamage();
        ASSERT_TRUE(v.intact()) << v.firstDamage();
        std::vector<int> Y, U, V;
        for (size_t r = 0; r < rows.size(); ++r) {
            planarModel(rows[r], path, Y, U, V);
            const int row = static_cast<int>(r);
            for (size_t x = 0; x < Y.size(); ++x) ASSERT_EQ(Y[x], y.row(row)[x]) << "Y row " << r << " column " << x;
            for (size_t k = 0; k < U.size(); ++k) {
                ASSERT_EQ(U[k], u.row(row)[k]) << "U row " << r << " pair " << k;
                ASSERT_EQ(V[k], v.row(row)[k]) << "V row " << r << " pair " << k;
            }
        }
    }
};

// Converts an interleaved image into the row form that planarModel takes. The width is passed in
// pixels, since the image itself is created with three bytes per pixel.
std::vector<std::vector<Px>> rowsOf(GuardedImage& src, int w) {
    std::vector<std::vector<Px>> rows;
    for (int y = 0; y < src.height(); ++y) {
        rows.emplace_back();
        for (int x = 0; x < w; ++x) rows.back().push_back(pixelAt(src.row(y), x));
    }
    return rows;
}

TEST(RgbToYuv422Planar, InterleavedSourceGeneralPathAtEveryLevel) {
    qxtest::Random rng(303);
    qxtest::forEachLevel([&](int level) {
        for (int w : widths())
            for (const Shape& sh : shapes()) {
                SCOPED_TRACE(where(w, sh));
                const int h = 3;
                // The source is shifted by one byte more than the shape asks for. The expectation
                // below is the general path for each shape, so at least one pointer or step has to
                // be off a 16-byte boundary in each case; otherwise levels above 0 would follow
                // the aligned rules.
                GuardedImage src = image(3 * w, h, Shape{sh.pad, sh.misalign + 1, sh.upward});
                src.randomize(rng);
                PlanarDst d(w, h, sh);
                d.bind();
                ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiRGBToYUV422_8u_C3P3R, level)(
                                        src.data(), src.step(), d.planes, d.steps, RegionSize{w, h}));
                d.expectModel(rowsOf(src, w), Path::General);
            }
    });
}

TEST(RgbToYuv422Planar, InterleavedSourceAlignedPathFromLevelOne) {
    qxtest::Random rng(304);
    qxtest::forEachLevel([&](int level) {
        for (int w : widths())
            for (int sign : {1, -1}) {
                SCOPED_TRACE("width " + std::to_string(w) + (sign < 0 ? " upward" : ""));
                const int h = 3;
                // Negative multiples of 16 are aligned steps as well.
                const int step = sign * ((3 * w + 15) / 16 * 16 + 16);
                GuardedImage src(3 * w, h, step);
                src.randomize(rng);
                PlanarDst d(w, h, step);
                d.bind();
                ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiRGBToYUV422_8u_C3P3R, level)(src.data(), src.step(),
                                                                                            d.planes, d.steps,
                                                                                            RegionSize{w, h}));
                // Level 0 follows the general rules even for aligned data, so equal input may give
                // different bytes at level 0 and above. Callers can't expect the levels to agree
                // here.
                d.expectModel(rowsOf(src, w), level == 0 ? Path::General : Path::Aligned);
            }
    });
}

TEST(RgbToYuv422Planar, AnyUnalignedPointerOrStepSelectsTheGeneralPath) {
    // Level 0 has no aligned path to leave, so the choice can be observed from level 1 on.
    QX_REQUIRE_LEVEL(1);
    qxtest::Random rng(305);
    const int w = 19, h = 2, step = 64;
    for (int which = 0; which < 8; ++which) {
        SCOPED_TRACE("unaligned item " + std::to_string(which));
        // Items 0 to 3 shift one pointer by 8 bytes, and items 4 to 7 change one step by 8, with
        // everything else aligned. The source step grows to 72 rather than shrinking to 56,
        // because a row takes 57 bytes.
        GuardedImage src(3 * w, h, which == 4 ? step + 8 : step, which == 0 ? 8 : 0);
        src.randomize(rng);
        GuardedImage y(w, h, which == 5 ? step - 8 : step, which == 1 ? 8 : 0);
        GuardedImage u(10, h, which == 6 ? step + 8 : step, which == 2 ? 8 : 0);
        GuardedImage v(10, h, which == 7 ? step - 8 : step, which == 3 ? 8 : 0);
        uint8_t* planes[3] = {y.data(), u.data(), v.data()};
        int32_t steps[3] = {y.step(), u.step(), v.step()};
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiRGBToYUV422_8u_C3P3R, 1)(src.data(), src.step(), planes,
                                                                                steps, RegionSize{w, h}));
        std::vector<int> Y, U, V;
        // Row 1 is compared because its address is reached through the step, which is where a
        // changed step takes effect.
        planarModel(rowsOf(src, w)[1], Path::General, Y, U, V);
        for (int x = 0; x < w; ++x) ASSERT_EQ(Y[x], y.row(1)[x]) << "column " << x;
        for (int k = 0; k < 10; ++k) ASSERT_EQ(V[k], v.row(1)[k]) << "pair " << k;
    }
}

TEST(RgbToYuv422Planar, KnownRowsOfTheThreePaths) {
    auto uniform = [](int w, Px p) { return std::vector<std::vector<Px>>(1, std::vector<Px>(w, p)); };
    qxtest::forEachLevel([&](int level) {
        const int step = 64;
        for (bool aligned : {false, true}) {
            for (Px color : {Px{255, 255, 255}, Px{128, 128, 128}}) {
                // An offset of one byte on the source alone is enough to select the general path;
                // the destination planes stay aligned in both cases.
                GuardedImage src(57, 1, step, aligned ? 0 : 1);
                for (int x = 0; x < 19; ++x)
                    for (int k = 0; k < 3; ++k) src.data()[3 * x + k] = static_cast<uint8_t>(color[k]);
                PlanarDst d(19, 1, step);
                d.bind();
                ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiRGBToYUV422_8u_C3P3R, level)(
                                        src.data(), step, d.planes, d.steps, RegionSize{19, 1}));
                const bool fromAligned = aligned && level > 0;
                const int c = color[0];
                // Y by column ranges 0-15, 16-17, 18; V of pairs 0-7, pair 8 and the last pixel.
                int y0, y1, y2, v0 = 128;
                if (c == 255) {
                    // On white, halfUnit gives 254 and the other rules give 255. It serves the
                    // block on the general path and the tail pair on the aligned path, so the dip
                    // to 254 moves from columns 0-15 to columns 16-17.
                    y0 = fromAligned ? 255 : 254;
                    y1 = fromAligned ? 254 : 255;
                    y2 = 255;
                } else {
                    y0 = fromAligned ? 128 : 127;
                    y1 = fromAligned ? 127 : 128;
                    y2 = 128;
                    // The separate roundings of unit64 put gray 128 one unit too high, which turns
                    // V into 127 in the aligned block while U stays at 128.
                    v0 = fromAligned ? 127 : 128;
                }
                for (int x = 0; x < 19; ++x) EXPECT_EQ(x < 16 ? y0 : (x < 18 ? y1 : y2), d.y.data()[x]) << "column " << x;
                for (int k = 0; k < 10; ++k) {
                    EXPECT_EQ(128, d.u.data()[k]) << "pair " << k;
                    EXPECT_EQ(k < 8 ? v0 : 128, d.v.data()[k]) << "pair " << k;
                }
                d.expectModel(uniform(19, color), fromAligned ? Path::Aligned : Path::General);
            }
        }
    });
}

TEST(RgbToYuv422Planar, PlanarSourceKnownRows) {
    qxtest::forEachLevel([&](int level) {
        auto fn = qxtest::impl(qx::tables::zebiRGBToYUV422_8u_P3R, level);
        struct Case {
            int w;
            Px color;
            int y, uBlock, vBlock, uPair, vPair, uLast, vLast;
        };
        // White separates the last pixel, whose unrounded chroma is 127, from the pairs at 128.
        // The second color separates block from tail pair: widened gives U 191 and V 254,
        // fraction16 gives 190 and 252, both with luma 112. Its width of 18 has no single pixel,
        // which the -1 entries mark.
        const Case cases[] = {{19, {255, 255, 255}, 255, 128, 128, 128, 128, 127, 127},
                              {18, {255, 16, 240}, 112, 191, 254, 190, 252, -1, -1}};
        for (const Case& c : cases) {
            uint8_t r[32], g[32], b[32];
            memset(r, c.color[0], sizeof r);
            memset(g, c.color[1], sizeof g);
            memset(b, c.color[2], sizeof b);
            const uint8_t* src[3] = {r, g, b};
            PlanarDst d(c.w, 1, 32);
            d.bind();
            ASSERT_EQ(resultOk, fn(src, 32, d.planes, d.steps, RegionSize{c.w, 1}));
            for (int x = 0; x < c.w; ++x) EXPECT_EQ(c.y, d.y.data()[x]) << "column " << x;
            for (int k = 0; k < 9; ++k) {
                EXPECT_EQ(k < 8 ? c.uBlock : c.uPair, d.u.data()[k]) << "pair " << k;
                EXPECT_EQ(k < 8 ? c.vBlock : c.vPair, d.v.data()[k]) << "pair " << k;
            }
            if (c.uLast >= 0) {
                EXPECT_EQ(c.uLast, d.u.data()[9]);
                EXPECT_EQ(c.vLast, d.v.data()[9]);
            }
        }
    });
}

TEST(RgbToYuv422Planar, PlanarSourceAtEveryLevel) {
    qxtest::Random rng(306);
    qxtest::forEachLevel([&](int level) {
        for (int w : widths())
            for (const Shape& sh : shapes()) {
                SCOPED_TRACE(where(w, sh));
                const int h = 3;
                GuardedImage r = image(w, h, sh), g = image(w, h, sh), b = image(w, h, sh);
                r.randomize(rng);
                g.randomize(rng);
                b.randomize(rng);
                // The three source planes share one step.
                const uint8_t* src[3] = {r.data(), g.data(), b.data()};
                PlanarDst d(w, h, sh);
                d.bind();
                ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiRGBToYUV422_8u_P3R, level)(src, r.step(), d.planes,
                                                                                          d.steps, RegionSize{w, h}));
                std::vector<std::vector<Px>> rows(h);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) rows[y].push_back(Px{r.row(y)[x], g.row(y)[x], b.row(y)[x]});
                d.expectModel(rows, Path::Planar);
            }
    });
}

TEST(RgbToYuv422Planar, ChecksInOrderAndWriteNothing) {
    qxtest::forEachLevel([&](int level) {
        uint8_t src[64] = {0};
        PlanarDst d(4, 1, 16);
        d.bind();
        const auto before = d.y.snapshot();
        const RegionSize ok = {4, 1};
        auto c3 = qxtest::impl(qx::tables::zebiRGBToYUV422_8u_C3P3R, level);
        // The size is invalid as well in these three calls, so the result shows that the source
        // pointer and both destination arrays are tested before the size.
        EXPECT_EQ(resultNullPointer, c3(nullptr, 16, d.planes, d.steps, kNoSize));
        EXPECT_EQ(resultNullPointer, c3(src, 16, nullptr, d.steps, kNoSize));
        EXPECT_EQ(resultNullPointer, c3(src, 16, d.planes, nullptr, kNoSize));
        EXPECT_EQ(resultBadSize, c3(src, 16, d.planes, d.steps, RegionSize{0, 1}));
        EXPECT_EQ(resultBadSize, c3(src, 16, d.planes, d.steps, RegionSize{4, 0}));
        for (int k = 0; k < 3; ++k) {
            uint8_t* planes[3] = {d.planes[0], d.planes[1], d.planes[2]};
            planes[k] = nullptr;
            // A null entry inside the plane array is looked at after the size, unlike a null
            // array. The same call with a valid size then reports the null pointer.
            EXPECT_EQ(resultBadSize, c3(src, 16, planes, d.steps, kNoSize)) << "plane " << k;
            EXPECT_EQ(resultNullPointer, c3(src, 16, planes, d.steps, ok)) << "plane " << k;
        }

        auto p3 = qxtest::impl(qx::tables::zebiRGBToYUV422_8u_P3R, level);
        // Three source planes of 16 bytes each, taken from the one 64-byte buffer.
        const uint8_t* rgb[3] = {src, src + 16, src + 32};
        EXPECT_EQ(resultNullPointer, p3(nullptr, 16, d.planes, d.steps, kNoSize));
        EXPECT_EQ(resultNullPointer, p3(rgb, 16, nullptr, d.steps, kNoSize));
        EXPECT_EQ(resultNullPointer, p3(rgb, 16, d.planes, nullptr, kNoSize));
        EXPECT_EQ(resultBadSize, p3(rgb, 16, d.planes, d.steps, RegionSize{-1, 1}));
        EXPECT_EQ(resultBadSize, p3(rgb, 16, d.planes, d.steps, RegionSize{4, -1}));
        for (int k = 0; k < 3; ++k) {
            const uint8_t* s[3] = {rgb[0], rgb[1], rgb[2]};
            s[k] = nullptr;
            uint8_t* planes[3] = {nullptr, nullptr, nullptr};
            // Source planes are tested before destination planes, after the size.
            EXPECT_EQ(resultBadSize, p3(s, 16, planes, d.steps, kNoSize)) << "plane " << k;
            EXPECT_EQ(resultNullPointer, p3(s, 16, d.planes, d.steps, ok)) << "plane " << k;
            uint8_t* dp[3] = {d.planes[0], d.planes[1], d.planes[2]};
            dp[k] = nullptr;
            EXPECT_EQ(resultNullPointer, p3(rgb, 16, dp, d.steps, ok)) << "plane " << k;
        }
        EXPECT_EQ(before, d.y.snapshot());
        EXPECT_TRUE(d.u.intact() && d.v.intact());
    });
}

TEST(RgbToYuv422Planar, ZeroStepWritesEveryRowToTheSameBytes) {
    qxtest::forEachLevel([&](int level) {
        uint8_t src[3 * 20];
        qxtest::Random rng(9);
        rng.fill(src, sizeof src);
        // Both destinations are built alike and both calls share the source, so they differ just
        // in their steps and row count. A step of 0 is a multiple of 16 as well, so it must not
        // change which rules apply.
        PlanarDst once(20, 1, 32), many(20, 1, 32);
        once.bind();
        many.bind();
        int32_t zero[3] = {0, 0, 0};
        auto fn = qxtest::impl(qx::tables::zebiRGBToYUV422_8u_C3P3R, level);
        ASSERT_EQ(resultOk, fn(src, 0, once.planes, once.steps, RegionSize{20, 1}));
        // With a source step of 0 the same 20 pixels are read for all five rows, and the zero
        // destination steps put each result over the previous one. What remains has to equal the
        // single row of the first call.
        ASSERT_EQ(resultOk, fn(src, 0, many.planes, zero, RegionSize{20, 5}));
        EXPECT_EQ(once.y.pixels(), many.y.pixels());
        EXPECT_EQ(once.v.pixels(), many.v.pixels());
    });
}

}  // namespace
