// RGB to gray, 8-bit C3 and AC4 and 16-bit C3. The 8-bit block rule may give
// one less than the tail rule, and which columns take the block rule depends
// on the level; the 16-bit level 4 fuses its multiply-adds.
#include <math.h>
#include <xmmintrin.h>

#include <vector>

#include "test_color_support.h"

using namespace colortest;
using qxtest::GuardedImage;

namespace {

int blockRule(int R, int G, int B) {
    // Each product loses its low eight bits before the sum, and the remaining shift is 7. For (0,
    // 5, 5) the terms are 0, 375 and 72: 447 + 64 = 511, and 511 >> 7 = 3.
    return static_cast<int>((floorDiv(R * 9798, 256) + floorDiv(G * 19235, 256) + floorDiv(B * 3736, 256) + 64) >> 7);
}
// The full products are summed and rounded once. For (0, 5, 5) that is 96175 + 18680 + 16384 =
// 131239, and the shift by 15 gives 4. The weights add up to 32769, one over 32768, yet white
// still gives 255, so no clamp is needed.
int tailRule(int R, int G, int B) { return (R * 9798 + G * 19235 + B * 3736 + 16384) >> 15; }

// Columns below this take the block rule.
int blockColumns(int level, int width, bool ac4) {
    // Level 4 works on 16 pixels in either layout, the others on 8 for AC4 and 4 for C3. Width 45
    // in AC4 has 32 block columns at level 4 and 40 below it. A width smaller than the block has
    // none.
    const int block = level == 4 ? 16 : (ac4 ? 8 : 4);
    return width - width % block;
}

using GrayFn = ResultCode(QXIP_CALL*)(const uint8_t*, int32_t, uint8_t*, int32_t, RegionSize);
GrayFn gray8(int level, bool ac4) {
    return ac4 ? qxtest::impl(qx::tables::zebiRGBToGray_8u_AC4C1R, level)
               : qxtest::impl(qx::tables::zebiRGBToGray_8u_C3C1R, level);
}

// This checks the two reference functions themselves and calls no export, as the tests below take
// their expected values from them.
TEST(RgbToGray8u, RulesDisagreeOnKnownTriples) {
    // Each row is R, G, B, the block result and the tail result. The last two are the extremes,
    // where the rules agree.
    const int cases[][5] = {{0, 5, 5, 3, 4}, {2, 0, 43, 5, 6}, {0, 3, 217, 26, 27}, {255, 255, 255, 255, 255}, {0, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c[3], blockRule(c[0], c[1], c[2]));
        EXPECT_EQ(c[4], tailRule(c[0], c[1], c[2]));
    }
}

TEST(RgbToGray8u, LevelDecidesWhichColumnsTakeTheBlockRule) {
    qxtest::forEachLevel([&](int level) {
        for (bool ac4 : {false, true}) {
            // Each width is one block plus a remainder below level 4. At level 4 neither width
            // fills 16 pixels, so all columns follow the tail rule and give 4.
            const int w = ac4 ? 12 : 5, bpp = ac4 ? 4 : 3;
            // 0xEE is neither 3 nor 4, so a column left unwritten fails the comparison.
            std::vector<uint8_t> src(w * bpp), dst(w, 0xEE);
            for (int x = 0; x < w; ++x) {
                src[bpp * x] = 0;
                src[bpp * x + 1] = 5;
                src[bpp * x + 2] = 5;
                if (ac4) src[bpp * x + 3] = static_cast<uint8_t>(x * 37);
            }
            // Zero steps are accepted here, with a single row. The in-place gamma exports refuse
            // them.
            ASSERT_EQ(resultOk, gray8(level, ac4)(src.data(), 0, dst.data(), 0, RegionSize{w, 1}));
            // C3 width 5: 3,3,3,3,4 below level 4; AC4 width 12: eight 3s and four 4s.
            for (int x = 0; x < w; ++x) EXPECT_EQ(x < blockColumns(level, w, ac4) ? 3 : 4, dst[x]) << "column " << x;
        }
    });
}

TEST(RgbToGray8u, EveryLevelFollowsItsPartition) {
    qxtest::Random rng(21);
    qxtest::forEachLevel([&](int level) {
        for (bool ac4 : {false, true})
            for (int w : widths())
                for (const Shape& sh : shapes()) {
                    SCOPED_TRACE(std::string(ac4 ? "AC4 " : "C3 ") + where(w, sh));
                    const int h = 3, bpp = ac4 ? 4 : 3;
                    // The destination gets different padding from the source, so its steps and row
                    // ends do not simply follow those of the source.
                    GuardedImage src = image(bpp * w, h, sh), dst = image(w, h, Shape{sh.pad + 2, sh.misalign, sh.upward});
                    src.randomize(rng);
                    ASSERT_EQ(resultOk, gray8(level, ac4)(src.data(), src.step(), dst.data(), dst.step(), RegionSize{w, h}));
                    ASSERT_TRUE(dst.intact()) << dst.firstDamage();
                    // The split depends on width, level and layout but not on the row, so one
                    // count serves the whole image.
                    const int n = blockColumns(level, w, ac4);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const uint8_t* p = src.row(y) + bpp * x;
                            ASSERT_EQ(x < n ? blockRule(p[0], p[1], p[2]) : tailRule(p[0], p[1], p[2]), dst.row(y)[x])
                                << "row " << y << " column " << x;
                        }
                }
    });
}

TEST(RgbToGray8u, FourthByteOfAc4IsIgnored) {
    qxtest::Random rng(22);
    qxtest::forEachLevel([&](int level) {
        // 45 pixels leave both block and tail columns at every level: 32 + 13 at level 4 and 40 +
        // 5 otherwise.
        std::vector<uint8_t> a(4 * 45), b, da(45), db(45);
        rng.fill(a.data(), a.size());
        b = a;
        // Inverting makes every fourth byte differ between a and b while the colors stay equal.
        for (int x = 0; x < 45; ++x) b[4 * x + 3] = static_cast<uint8_t>(~a[4 * x + 3]);
        ASSERT_EQ(resultOk, gray8(level, true)(a.data(), 0, da.data(), 0, RegionSize{45, 1}));
        ASSERT_EQ(resultOk, gray8(level, true)(b.data(), 0, db.data(), 0, RegionSize{45, 1}));
        EXPECT_EQ(da, db);
    });
}

// ---- 16-bit ---------------------------------------------------------------------------

float gray16Separate(int R, int G, int B) {
    // Every product and every sum is rounded to float, with R and G added before B. Float addition
    // is not associative, so another order could give a different last bit and, near a half, a
    // different pixel.
    const float t = static_cast<float>(R) * 0.299f + static_cast<float>(G) * 0.587f;
    return t + static_cast<float>(B) * 0.114f;
}
float gray16Fused(int R, int G, int B) {
    const float m = static_cast<float>(G) * 0.587f;
    // Just the G product is rounded by itself. The R and B products enter their sums unrounded,
    // with one rounding for each fmaf.
    return fmaf(static_cast<float>(B), 0.114f, fmaf(static_cast<float>(R), 0.299f, m));
}
int toNearest(float v) {
    // lrintf uses the current rounding mode, so expected values are right to nearest only in the
    // default mode. The clamp then takes 65536 to 65535.
    const long r = lrintf(v);
    return r < 0 ? 0 : (r > 65535 ? 65535 : static_cast<int>(r));
}

using Gray16Fn = ResultCode(QXIP_CALL*)(const uint16_t*, int32_t, uint16_t*, int32_t, RegionSize);
Gray16Fn gray16(int level) { return qxtest::impl(qx::tables::zebiRGBToGray_16u_C3C1R, level); }

int gray16One(int level, int R, int G, int B) {
    const uint16_t src[3] = {static_cast<uint16_t>(R), static_cast<uint16_t>(G), static_cast<uint16_t>(B)};
    // The start value 0xEEEE is none of the expected results, so a call that writes nothing is
    // noticed.
    uint16_t dst = 0xEEEE;
    EXPECT_EQ(resultOk, gray16(level)(src, 6, &dst, 2, RegionSize{1, 1}));
    return dst;
}

TEST(RgbToGray16u, KnownTriplesAndTheFusedLevel) {
    // Each row is R, G, B, the separate result and the fused result. The first three differ by
    // one, and not always the same way: fused is higher in the first two and lower in the third.
    const int cases[][5] = {{8604, 7124, 5194, 7346, 7347},
                            {566, 35720, 42909, 26028, 26029},
                            {4225, 35209, 17110, 23882, 23881},
                            {65535, 65535, 65535, 65535, 65535},
                            {0, 0, 0, 0, 0},
                            {1234, 1234, 1234, 1234, 1234}};
    qxtest::forEachLevel([&](int level) {
        for (const auto& c : cases) EXPECT_EQ(level == 4 ? c[4] : c[3], gray16One(level, c[0], c[1], c[2])) << c[0];
    });
}

// Converts src into dst at one level and checks every pixel against the
// level's arithmetic and the guards of the destination.
void expectGray16(int level, GuardedImage& src, GuardedImage& dst, int w) {
    const int h = src.height();
    // A failed ASSERT leaves only this helper, so the calling test goes on with its next shape or
    // step.
    ASSERT_EQ(resultOk, gray16(level)(reinterpret_cast<const uint16_t*>(src.data()), src.step(),
                                      reinterpret_cast<uint16_t*>(dst.data()), dst.step(), RegionSize{w, h}));
    ASSERT_TRUE(dst.intact()) << dst.firstDamage();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint16_t s[3], d;
            // Rows may start at odd addresses, so samples are copied out with memcpy rather than
            // read through a uint16_t pointer.
            memcpy(s, src.row(y) + 6 * x, 6);
            memcpy(&d, dst.row(y) + 2 * x, 2);
            // Unlike the 8-bit rules, the arithmetic is chosen by level alone: vector blocks and
            // single pixels must agree at every column.
            const float v = level == 4 ? gray16Fused(s[0], s[1], s[2]) : gray16Separate(s[0], s[1], s[2]);
            ASSERT_EQ(toNearest(v), d) << "row " << y << " column " << x;
        }
}

TEST(RgbToGray16u, EveryLevelMatchesItsArithmeticAtAnyColumn) {
    qxtest::Random rng(23);
    qxtest::forEachLevel([&](int level) {
        for (int w : widths())
            for (const Shape& sh : shapes()) {
                SCOPED_TRACE(where(w, sh));
                GuardedImage src = image(6 * w, 3, sh), dst = image(2 * w, 3, Shape{sh.pad + 1, sh.misalign, sh.upward});
                src.randomize(rng);
                expectGray16(level, src, dst, w);
            }
    });
}

// Rows advance by the byte step as given, odd or negative, at every level:
// nothing is read or written outside the caller's rows.
TEST(RgbToGray16u, OddStepsAddressRowsByTheirBytes) {
    qxtest::Random rng(24);
    qxtest::forEachLevel([&](int level) {
        for (int step : {-37, 37, -61, 101, -101}) {
            SCOPED_TRACE("step " + std::to_string(step));
            const int w = step % 100 ? 5 : 16;
            // The destination step keeps the sign of the source step and stays odd: 37 gives 17
            // and -61 gives -41. The two differ, so using one for the other would miss the rows.
            GuardedImage src(6 * w, 4, step), dst(2 * w, 4, step > 0 ? step - 20 : step + 20);
            src.randomize(rng);
            expectGray16(level, src, dst, w);
        }
    });
}

// Rows of 17 pixels: the vector blocks and the single pixels alike.
std::vector<int> gray16Row17(int level, int R, int G, int B) {
    std::vector<uint16_t> src(17 * 3), dst(17, 0xEEEE);
    for (int x = 0; x < 17; ++x) {
        src[3 * x] = static_cast<uint16_t>(R);
        src[3 * x + 1] = static_cast<uint16_t>(G);
        src[3 * x + 2] = static_cast<uint16_t>(B);
    }
    // One color fills the row, so all 17 results must be equal, whichever path a column takes.
    EXPECT_EQ(resultOk, gray16(level)(src.data(), 0, dst.data(), 0, RegionSize{17, 1}));
    return std::vector<int>(dst.begin(), dst.end());
}

TEST(RgbToGray16u, ConvertsInTheCallersRoundingModeAndSaturates) {
    // This register holds the SSE rounding mode of the thread. It is saved because the mode would
    // otherwise carry over into later tests.
    const unsigned saved = _mm_getcsr();
    qxtest::forEachLevel([&](int level) {
        // 0.299 rounds to 0 to nearest and to 1 upward; white sums to a little
        // more than 65535, which upward rounding takes to 65536: saturated.
        _mm_setcsr((saved & ~0x6000u) | 0x4000u);
        // Both rows are converted while rounding is upward and only stored. The saved mode returns
        // before anything is compared.
        const auto up = gray16Row17(level, 1, 0, 0), white = gray16Row17(level, 65535, 65535, 65535);
        _mm_setcsr(saved);
        EXPECT_EQ(std::vector<int>(17, 1), up);
        EXPECT_EQ(std::vector<int>(17, 65535), white);
        // The same input in the saved mode must drop back to 0, which shows that the mode is taken
        // at each call and not kept from an earlier one.
        EXPECT_EQ(std::vector<int>(17, 0), gray16Row17(level, 1, 0, 0));
    });
    _mm_setcsr(saved);
}

TEST(RgbToGray, ChecksAndWriteNothing) {
    qxtest::forEachLevel([&](int level) {
        uint8_t src[64] = {0};
        GuardedImage dst(16, 1, 16);
        // Taken before the first call and compared after the last, so a write by any refused call
        // in between shows up.
        const auto before = dst.snapshot();
        for (bool ac4 : {false, true}) {
            GrayFn fn = gray8(level, ac4);
            // The region is empty too, so the null pointer must be reported ahead of the size. The
            // next call does the same for the destination.
            EXPECT_EQ(resultNullPointer, fn(nullptr, 16, dst.data(), 16, RegionSize{0, 0}));
            EXPECT_EQ(resultNullPointer, fn(src, 16, nullptr, 16, RegionSize{0, 0}));
            EXPECT_EQ(resultBadSize, fn(src, 16, dst.data(), 16, RegionSize{0, 1}));
            EXPECT_EQ(resultBadSize, fn(src, 16, dst.data(), 16, RegionSize{4, 0}));
        }
        uint16_t s16[8] = {0};
        uint16_t* d16 = reinterpret_cast<uint16_t*>(dst.data() + 2);
        // Here a negative width competes with the null pointer, and the null pointer still wins.
        EXPECT_EQ(resultNullPointer, gray16(level)(nullptr, 16, d16, 16, RegionSize{-1, 1}));
        EXPECT_EQ(resultNullPointer, gray16(level)(s16, 16, nullptr, 16, RegionSize{-1, 1}));
        EXPECT_EQ(resultBadSize, gray16(level)(s16, 16, d16, 16, RegionSize{4, -1}));
        EXPECT_EQ(before, dst.snapshot());
    });
}

}  // namespace
