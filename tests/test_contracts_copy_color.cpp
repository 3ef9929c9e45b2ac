// The argument contracts the header states for the copies, fills, channel
// reorders, depth conversions and color functions, at every level: which
// steps each function refuses with -16 and which it takes as given, the
// first codes of every check order (each case a combination in which the
// earlier check must win), and rows at p + y * step for odd steps of 16-bit
// images.
#include <functional>
#include <string>
#include <vector>

#include "qxtest.h"

namespace {

// Source and destination arenas; every pointer of a call lies in their
// middle, so that rows at steps of +-256 bytes stay inside.
constexpr int kArena = 1 << 14;
// The 64-byte alignment carries over to S and D, since half the arena is a multiple of 64. The
// tests that choose between aligned and unaligned paths need these known addresses.
alignas(64) uint8_t gSrc[kArena];
alignas(64) uint8_t gDst[kArena];
uint8_t* const S = gSrc + kArena / 2;
uint8_t* const D = gDst + kArena / 2;
// Plane k of a planar image: 1024 bytes after plane k - 1.
inline uint8_t* srcPlane(int k, ptrdiff_t off) { return S + 1024 * k + off; }
inline uint8_t* dstPlane(int k, ptrdiff_t off) { return D + 1024 * k + off; }

const float kTwist[12] = {0.5f, 0.25f, 0.25f, 1, 0.1f, 0.8f, 0.1f, 0, 0.2f, 0.2f, 0.6f, -1};
// Both orders are valid permutations. In the step tests a refusal can then only come from the
// step, not from a channel index.
const int32_t kOrder3[3] = {2, 0, 1};
const int32_t kOrder4[4] = {3, 0, 2, 1};
const uint8_t kValue4[4] = {1, 2, 3, 4};

// One export at one level: source at S + so with step ss, destination at
// D + do_ with step ds (in-place forms work on the destination; planar
// forms put their planes 1024 bytes apart; 4:2:2 step arrays get the step
// of their side for every plane).
using Call = std::function<ResultCode(int level, ptrdiff_t so, int32_t ss, ptrdiff_t do_, int32_t ds, RegionSize roi)>;

template <class T>
T* as(uint8_t* p) {
    return reinterpret_cast<T*>(p);
}

// Takes the level explicitly, for use in test bodies. The short form QX_T further down relies on a
// variable named l instead.
#define QX_T_AT(fn, level) qxtest::impl(qx::tables::fn, level)
// Gives the type of parameter i from the function's own declaration, so the wrappers below can
// cast S and D without being told whether the image holds 8-bit, 16-bit or signed pixels.
#define QX_ARG(fn, i) qx::ArgOf<decltype(::fn), i>
// (src, srcStep, dst, dstStep, roi)
#define QX_SD(fn)                                                                                       \
    [](int l, ptrdiff_t so, int32_t ss, ptrdiff_t do_, int32_t ds, RegionSize r) {                     \
        return qxtest::impl(qx::tables::fn, l)(reinterpret_cast<QX_ARG(fn, 0)>(S + so), ss,            \
                                               reinterpret_cast<QX_ARG(fn, 2)>(D + do_), ds, r);        \
    }
// (src, srcStep, dst, dstStep, roi, extra)
#define QX_SDX(fn, extra)                                                                               \
    [](int l, ptrdiff_t so, int32_t ss, ptrdiff_t do_, int32_t ds, RegionSize r) {                     \
        return qxtest::impl(qx::tables::fn, l)(reinterpret_cast<QX_ARG(fn, 0)>(S + so), ss,            \
                                               reinterpret_cast<QX_ARG(fn, 2)>(D + do_), ds, r, extra); \
    }
// (image, step, roi), in place on the destination
#define QX_IP(fn)                                                                                          \
    [](int l, ptrdiff_t, int32_t, ptrdiff_t do_, int32_t ds, RegionSize r) {                              \
        return qxtest::impl(qx::tables::fn, l)(reinterpret_cast<QX_ARG(fn, 0)>(D + do_), ds, r);          \
    }
// (image, step, roi, extra), in place
#define QX_IPX(fn, extra)                                                                                  \
    [](int l, ptrdiff_t, int32_t, ptrdiff_t do_, int32_t ds, RegionSize r) {                              \
        return qxtest::impl(qx::tables::fn, l)(reinterpret_cast<QX_ARG(fn, 0)>(D + do_), ds, r, extra);   \
    }
// (value, dst, dstStep, roi)
#define QX_SET(fn, value)                                                                                  \
    [](int l, ptrdiff_t, int32_t, ptrdiff_t do_, int32_t ds, RegionSize r) {                              \
        return qxtest::impl(qx::tables::fn, l)(value, reinterpret_cast<QX_ARG(fn, 1)>(D + do_), ds, r);   \
    }
// Split: (src, srcStep, planes, dstStep, roi); merge: (planes, srcStep, dst, dstStep, roi).
#define QX_SPLIT(fn, T)                                                                                    \
    [](int l, ptrdiff_t so, int32_t ss, ptrdiff_t do_, int32_t ds, RegionSize r) {                        \
        T* p[4] = {as<T>(dstPlane(0, do_)), as<T>(dstPlane(1, do_)), as<T>(dstPlane(2, do_)), as<T>(dstPlane(3, do_))}; \
        return qxtest::impl(qx::tables::fn, l)(as<T>(S + so), ss, p, ds, r);                               \
    }
// One macro serves the three-plane and the four-plane merges, so it always builds four plane
// pointers. The planes are 1024 bytes apart, which limits a test to rows and steps that fit in
// that distance.
#define QX_MERGE(fn, T)                                                                                    \
    [](int l, ptrdiff_t so, int32_t ss, ptrdiff_t do_, int32_t ds, RegionSize r) {                        \
        const T* p[4] = {as<T>(srcPlane(0, so)), as<T>(srcPlane(1, so)), as<T>(srcPlane(2, so)), as<T>(srcPlane(3, so))}; \
        return qxtest::impl(qx::tables::fn, l)(p, ss, as<T>(D + do_), ds, r);                              \
    }

// What a function does with a zero or negative step.
enum class Refuses { Nothing, Zero, ZeroOrLess };

// One row of the table that drives the step tests. The call hides the different signatures, so a
// test can loop over all functions with the same arguments.
struct Fn {
    const char* name;
    Call call;
    // Holds for the source step and the destination step alike; there is no separate entry for
    // each side.
    Refuses refuses;
    // Also true for the fills, which have a destination but no source image.
    bool inPlace;  // one step only (the destination's)
};

// Every export of these families that takes a step.
const std::vector<Fn>& functions() {
    // Built once, on the first call, and then shared. The names are also lookup keys for the
    // odd-step test, so renaming an entry here means changing its list as well.
    static const std::vector<Fn> f = {
        {"Copy_8u_C1R", QX_SD(zebiCopy_8u_C1R), Refuses::Nothing, false},
        {"Copy_8u_C3R", QX_SD(zebiCopy_8u_C3R), Refuses::Nothing, false},
        {"Copy_16u_C1R", QX_SD(zebiCopy_16u_C1R), Refuses::Nothing, false},
        {"Set_8u_C1R", QX_SET(zebiSet_8u_C1R, 7), Refuses::Nothing, true},
        {"Set_8u_C4R", QX_SET(zebiSet_8u_C4R, kValue4), Refuses::Nothing, true},
        {"Set_8u_C3CR", QX_SET(zebiSet_8u_C3CR, 7), Refuses::Nothing, true},
        {"Set_8u_C4CR", QX_SET(zebiSet_8u_C4CR, 7), Refuses::Nothing, true},
        {"Set_16u_C3CR", QX_SET(zebiSet_16u_C3CR, 700), Refuses::Nothing, true},
        {"Set_16u_C1R", QX_SET(zebiSet_16u_C1R, 700), Refuses::Nothing, true},
        {"Copy_8u_C1C3R", QX_SD(zebiCopy_8u_C1C3R), Refuses::Nothing, false},
        {"Copy_8u_C1C4R", QX_SD(zebiCopy_8u_C1C4R), Refuses::Nothing, false},
        {"Copy_8u_C3C1R", QX_SD(zebiCopy_8u_C3C1R), Refuses::Nothing, false},
        {"Copy_8u_C4C1R", QX_SD(zebiCopy_8u_C4C1R), Refuses::Nothing, false},
        {"Copy_8u_C3CR", QX_SD(zebiCopy_8u_C3CR), Refuses::Nothing, false},
        {"Copy_8u_AC4R", QX_SD(zebiCopy_8u_AC4R), Refuses::Nothing, false},
        {"Copy_8u_AC4C3R", QX_SD(zebiCopy_8u_AC4C3R), Refuses::Nothing, false},
        {"Copy_8u_C3AC4R", QX_SD(zebiCopy_8u_C3AC4R), Refuses::Nothing, false},
        {"Copy_16u_C1C3R", QX_SD(zebiCopy_16u_C1C3R), Refuses::Nothing, false},
        {"Copy_16u_C1C4R", QX_SD(zebiCopy_16u_C1C4R), Refuses::Nothing, false},
        {"Copy_16u_C3C1R", QX_SD(zebiCopy_16u_C3C1R), Refuses::Nothing, false},
        {"Copy_16u_C4C1R", QX_SD(zebiCopy_16u_C4C1R), Refuses::Nothing, false},
        {"Copy_16u_C3CR", QX_SD(zebiCopy_16u_C3CR), Refuses::Nothing, false},
        {"Copy_16s_C3P3R", QX_SPLIT(zebiCopy_16s_C3P3R, int16_t), Refuses::Nothing, false},
        {"Copy_16u_C3P3R", QX_SPLIT(zebiCopy_16u_C3P3R, uint16_t), Refuses::Nothing, false},
        {"Copy_16s_P3C3R", QX_MERGE(zebiCopy_16s_P3C3R, int16_t), Refuses::Nothing, false},
        {"Copy_16u_P3C3R", QX_MERGE(zebiCopy_16u_P3C3R, uint16_t), Refuses::Nothing, false},
        {"Copy_8u_C3P3R", QX_SPLIT(zebiCopy_8u_C3P3R, uint8_t), Refuses::Nothing, false},
        {"Copy_8u_C4P4R", QX_SPLIT(zebiCopy_8u_C4P4R, uint8_t), Refuses::Nothing, false},
        {"Copy_8u_P3C3R", QX_MERGE(zebiCopy_8u_P3C3R, uint8_t), Refuses::Nothing, false},
        {"Copy_8u_P4C4R", QX_MERGE(zebiCopy_8u_P4C4R, uint8_t), Refuses::Nothing, false},
        {"Mirror_8u_C1IR", QX_IPX(zebiMirror_8u_C1IR, flipBoth), Refuses::Nothing, true},
        {"Mirror_8u_C3IR", QX_IPX(zebiMirror_8u_C3IR, flipBoth), Refuses::Nothing, true},
        {"Mirror_8u_AC4IR", QX_IPX(zebiMirror_8u_AC4IR, flipBoth), Refuses::Nothing, true},
        {"Mirror_8u_C4IR", QX_IPX(zebiMirror_8u_C4IR, flipBoth), Refuses::Nothing, true},
        {"Mirror_16u_C1IR", QX_IPX(zebiMirror_16u_C1IR, flipBoth), Refuses::Nothing, true},
        {"Mirror_16u_C3IR", QX_IPX(zebiMirror_16u_C3IR, flipBoth), Refuses::Nothing, true},
        {"Mirror_16u_C4IR", QX_IPX(zebiMirror_16u_C4IR, flipBoth), Refuses::Nothing, true},
        {"SwapChannels_8u_C3R", QX_SDX(zebiSwapChannels_8u_C3R, kOrder3), Refuses::Zero, false},
        {"SwapChannels_8u_C3IR", QX_IPX(zebiSwapChannels_8u_C3IR, kOrder3), Refuses::Zero, true},
        {"SwapChannels_8u_AC4R", QX_SDX(zebiSwapChannels_8u_AC4R, kOrder3), Refuses::Zero, false},
        {"SwapChannels_8u_C4IR", QX_IPX(zebiSwapChannels_8u_C4IR, kOrder4), Refuses::Zero, true},
        {"SwapChannels_16u_C3R", QX_SDX(zebiSwapChannels_16u_C3R, kOrder3), Refuses::Zero, false},
        {"Convert_8u16u_C1R", QX_SD(zebiConvert_8u16u_C1R), Refuses::ZeroOrLess, false},
        {"Convert_16u8u_C1R", QX_SD(zebiConvert_16u8u_C1R), Refuses::ZeroOrLess, false},
        {"Convert_16u32s_C1R", QX_SD(zebiConvert_16u32s_C1R), Refuses::Nothing, false},
        {"RGBToYUV_8u_C3R", QX_SD(zebiRGBToYUV_8u_C3R), Refuses::Nothing, false},
        {"RGBToYUV422_8u_C3C2R", QX_SD(zebiRGBToYUV422_8u_C3C2R), Refuses::Nothing, false},
        {"RGBToYUV422_8u_C3P3R",
         [](int l, ptrdiff_t so, int32_t ss, ptrdiff_t do_, int32_t ds, RegionSize r) {
             uint8_t* p[3] = {dstPlane(0, do_), dstPlane(1, do_), dstPlane(2, do_)};
             // The single destination step of the wrapper is copied to all three planes. A bad
             // step therefore reaches Y, U and V together, and the test does not tell which
             // plane's step was looked at.
             const int32_t steps[3] = {ds, ds, ds};
             return qxtest::impl(qx::tables::zebiRGBToYUV422_8u_C3P3R, l)(S + so, ss, p, steps, r);
         },
         Refuses::Nothing, false},
        {"RGBToYUV422_8u_P3R",
         [](int l, ptrdiff_t so, int32_t ss, ptrdiff_t do_, int32_t ds, RegionSize r) {
             const uint8_t* s[3] = {srcPlane(0, so), srcPlane(1, so), srcPlane(2, so)};
             uint8_t* p[3] = {dstPlane(0, do_), dstPlane(1, do_), dstPlane(2, do_)};
             // Here the source planes share one plain step while the destination takes an array,
             // the reverse of the YUV422ToRGB planar form.
             const int32_t steps[3] = {ds, ds, ds};
             return qxtest::impl(qx::tables::zebiRGBToYUV422_8u_P3R, l)(s, ss, p, steps, r);
         },
         Refuses::Nothing, false},
        {"YCbCr422_8u_C2P3R",
         [](int l, ptrdiff_t so, int32_t ss, ptrdiff_t do_, int32_t ds, RegionSize r) {
             uint8_t* p[3] = {dstPlane(0, do_), dstPlane(1, do_), dstPlane(2, do_)};
             const int32_t steps[3] = {ds, ds, ds};
             return qxtest::impl(qx::tables::zebiYCbCr422_8u_C2P3R, l)(S + so, ss, p, steps, r);
         },
         Refuses::Nothing, false},
        {"YCbCr422_8u_P3C2R",
         [](int l, ptrdiff_t so, int32_t ss, ptrdiff_t do_, int32_t ds, RegionSize r) {
             const uint8_t* s[3] = {srcPlane(0, so), srcPlane(1, so), srcPlane(2, so)};
             // The merge takes its step array on the source side, so the source step under test is
             // spread over Y, Cb and Cr.
             const int32_t steps[3] = {ss, ss, ss};
             return qxtest::impl(qx::tables::zebiYCbCr422_8u_P3C2R, l)(s, steps, D + do_, ds, r);
         },
         Refuses::Nothing, false},
        {"YUVToRGB_8u_C3R", QX_SD(zebiYUVToRGB_8u_C3R), Refuses::Nothing, false},
        {"YUV422ToRGB_8u_C2C3R", QX_SD(zebiYUV422ToRGB_8u_C2C3R), Refuses::Nothing, false},
        {"YUV422ToRGB_8u_P3C3R",
         [](int l, ptrdiff_t so, int32_t ss, ptrdiff_t do_, int32_t ds, RegionSize r) {
             const uint8_t* s[3] = {srcPlane(0, so), srcPlane(1, so), srcPlane(2, so)};
             const int32_t steps[3] = {ss, ss, ss};
             return qxtest::impl(qx::tables::zebiYUV422ToRGB_8u_P3C3R, l)(s, steps, D + do_, ds, r);
         },
         Refuses::Nothing, false},
        {"YUV422ToRGB_8u_P3AC4R",
         [](int l, ptrdiff_t so, int32_t ss, ptrdiff_t do_, int32_t ds, RegionSize r) {
             const uint8_t* s[3] = {srcPlane(0, so), srcPlane(1, so), srcPlane(2, so)};
             const int32_t steps[3] = {ss, ss, ss};
             return qxtest::impl(qx::tables::zebiYUV422ToRGB_8u_P3AC4R, l)(s, steps, D + do_, ds, r);
         },
         Refuses::Nothing, false},
        {"YUV422ToRGB_8u_P3R",
         [](int l, ptrdiff_t so, int32_t ss, ptrdiff_t do_, int32_t ds, RegionSize r) {
             const uint8_t* s[3] = {srcPlane(0, so), srcPlane(1, so), srcPlane(2, so)};
             // The source steps go in as an array but the destination step is one number for all
             // planes, so the two sides are filled differently.
             const int32_t steps[3] = {ss, ss, ss};
             uint8_t* p[3] = {dstPlane(0, do_), dstPlane(1, do_), dstPlane(2, do_)};
             return qxtest::impl(qx::tables::zebiYUV422ToRGB_8u_P3R, l)(s, steps, p, ds, r);
         },
         Refuses::Nothing, false},
        {"RGBToGray_8u_C3C1R", QX_SD(zebiRGBToGray_8u_C3C1R), Refuses::Nothing, false},
        {"RGBToGray_8u_AC4C1R", QX_SD(zebiRGBToGray_8u_AC4C1R), Refuses::Nothing, false},
        {"RGBToGray_16u_C3C1R", QX_SD(zebiRGBToGray_16u_C3C1R), Refuses::Nothing, false},
        {"GammaFwd_8u_C3IR", QX_IP(zebiGammaFwd_8u_C3IR), Refuses::ZeroOrLess, true},
        {"GammaFwd_8u_AC4IR", QX_IP(zebiGammaFwd_8u_AC4IR), Refuses::ZeroOrLess, true},
        {"GammaFwd_8u_IP3R",
         [](int l, ptrdiff_t, int32_t, ptrdiff_t do_, int32_t ds, RegionSize r) {
             // The planes are both input and output, so they lie in the destination arena and the
             // source arguments are ignored.
             uint8_t* p[3] = {dstPlane(0, do_), dstPlane(1, do_), dstPlane(2, do_)};
             return qxtest::impl(qx::tables::zebiGammaFwd_8u_IP3R, l)(p, ds, r);
         },
         Refuses::ZeroOrLess, true},
        {"GammaFwd_16u_C3IR", QX_IP(zebiGammaFwd_16u_C3IR), Refuses::ZeroOrLess, true},
        {"GammaInv_8u_C3IR", QX_IP(zebiGammaInv_8u_C3IR), Refuses::ZeroOrLess, true},
        {"ColorTwist32f_8u_C3IR", QX_IPX(zebiColorTwist32f_8u_C3IR, kTwist), Refuses::ZeroOrLess, true},
        {"ColorTwist32f_8u_AC4IR", QX_IPX(zebiColorTwist32f_8u_AC4IR, kTwist), Refuses::ZeroOrLess, true},
        {"ColorTwist32f_8u_IP3R",
         [](int l, ptrdiff_t, int32_t, ptrdiff_t do_, int32_t ds, RegionSize r) {
             uint8_t* p[3] = {dstPlane(0, do_), dstPlane(1, do_), dstPlane(2, do_)};
             // The matrix comes last, after the region, as in the other twist forms. It is valid
             // here, so a refusal can only be due to the step.
             return qxtest::impl(qx::tables::zebiColorTwist32f_8u_IP3R, l)(p, ds, r, kTwist);
         },
         Refuses::ZeroOrLess, true},
        {"ColorTwist32f_16u_C3IR", QX_IPX(zebiColorTwist32f_16u_C3IR, kTwist), Refuses::ZeroOrLess, true},
        {"ColorTwist32f_16u_C3R", QX_SDX(zebiColorTwist32f_16u_C3R, kTwist), Refuses::ZeroOrLess, false},
    };
    return f;
}

// Both arenas are refilled, since the in-place functions read their input from the destination.
// Random bytes there also make a stray write visible when the arena is compared with a copy.
void randomArenas(qxtest::Random& rng) {
    rng.fill(gSrc, sizeof gSrc);
    rng.fill(gDst, sizeof gDst);
}

// Copies the whole arena, not only the rows of the image, so a write anywhere in it changes the
// result of a comparison.
std::vector<uint8_t> dstArena() { return std::vector<uint8_t>(gDst, gDst + kArena); }

// Each step position of every function with a zero, a small negative and a
// row-sized negative step, the other step valid: -16 with nothing written
// where the function refuses that step, 0 where it takes it as given.
TEST(StepContracts, EveryLevelRefusesExactlyTheStatedSteps) {
    qxtest::Random rng(5);
    // Two rows are needed for a step to matter at all. Four pixels take at most 32 bytes, so the
    // valid step of 256 keeps rows well apart.
    const RegionSize roi = {4, 2};
    // With -1 the second row starts one byte before the first and overlaps it; with -256 it lies
    // clear of it. Both stay inside the arena because the images start at its middle.
    const int32_t kSteps[] = {0, -1, -256};
    qxtest::forEachLevel([&](int level) {
        for (const Fn& f : functions()) {
            // A function with one step starts at side 1, since its wrapper ignores the source step
            // and a bad value there would test nothing.
            for (int side = f.inPlace ? 1 : 0; side < 2; ++side)
                for (int32_t step : kSteps) {
                    SCOPED_TRACE(std::string(f.name) + (side == 0 ? " source" : " destination") + " step " +
                                 std::to_string(step));
                    randomArenas(rng);
                    const std::vector<uint8_t> before = dstArena();
                    const ResultCode r = side == 0 ? f.call(level, 0, step, 0, 256, roi) : f.call(level, 0, 256, 0, step, roi);
                    // A function marked Zero must refuse 0 but accept -1 and -256. One marked
                    // ZeroOrLess must refuse all three, and the rest none.
                    const bool refused = f.refuses == Refuses::ZeroOrLess || (f.refuses == Refuses::Zero && step == 0);
                    if (refused) {
                        EXPECT_EQ(resultBadStep, r);
                        EXPECT_TRUE(before == dstArena()) << "written after a refusal";
                    } else {
                        // For an accepted step only the return code is checked. With a step of 0
                        // or -1 the rows overlap, so the final bytes would depend on the order in
                        // which rows are written.
                        EXPECT_EQ(resultOk, r);
                    }
                }
        }
    });
}

// Rows of a 16-bit image at an odd step: one call over three rows writes
// exactly what three one-row calls at p + y * step write.
TEST(StepContracts, OddStepsOfSixteenBitImagesPlaceRowsByTheirBytes) {
    // Names as they stand in functions(). Each of these reads or writes 16-bit pixels, where an
    // odd step can't be expressed as a whole number of elements.
    const char* const names[] = {"Copy_16u_C1R",         "Set_16u_C3CR",           "Set_16u_C1R",
                                 "Copy_16u_C1C3R",       "Copy_16u_C1C4R",         "Copy_16u_C3C1R",
                                 "Copy_16u_C4C1R",       "Copy_16u_C3CR",          "Copy_16s_C3P3R",
                                 "Copy_16u_C3P3R",       "Copy_16s_P3C3R",         "Copy_16u_P3C3R",
                                 "SwapChannels_16u_C3R", "Convert_8u16u_C1R",      "Convert_16u8u_C1R",
                                 "Convert_16u32s_C1R",   "RGBToGray_16u_C3C1R",    "GammaFwd_16u_C3IR",
                                 "ColorTwist32f_16u_C3IR", "ColorTwist32f_16u_C3R"};
    qxtest::Random rng(9);
    qxtest::forEachLevel([&](int level) {
        for (const char* name : names) {
            const Fn* f = nullptr;
            for (const Fn& g : functions())
                if (std::string(g.name) == name) f = &g;
            // A name with no match in the table ends this level here, so a typing error can't
            // silently drop a function from the test.
            ASSERT_NE(nullptr, f) << name;
            // Widths across the vector blocks of every level, steps odd in bytes.
            for (int w : {1, 9, 33}) {
                SCOPED_TRACE(std::string(name) + " width " + std::to_string(w));
                // The widest pixel has four 16-bit channels, or 8 bytes, so 8 * w keeps the rows
                // from overlapping and the odd remainder makes the step odd. At width 33 the steps
                // are 269 and 267 bytes, and three rows still fit in the 1024 bytes between
                // planes.
                const int32_t ss = 8 * w + 5, ds = 8 * w + 3;
                randomArenas(rng);
                // The starting state of both arenas is kept so that the row-by-row calls begin
                // with the same bytes as the single call.
                std::vector<uint8_t> src(gSrc, gSrc + kArena), dst = dstArena();
                // The offset of 1 makes the first row start at an odd address too. Since the step
                // is also odd, row 1 falls on an even address and row 2 on an odd one again.
                ASSERT_EQ(resultOk, f->call(level, 1, ss, 1, ds, RegionSize{w, 3}));
                const std::vector<uint8_t> whole = dstArena();
                memcpy(gSrc, src.data(), kArena);
                // Needed for more than the comparison: the in-place functions would otherwise read
                // pixels that the first call had already converted.
                memcpy(gDst, dst.data(), kArena);
                for (int y = 0; y < 3; ++y)
                    ASSERT_EQ(resultOk, f->call(level, 1 + ptrdiff_t(y) * ss, ss, 1 + ptrdiff_t(y) * ds, ds, RegionSize{w, 1}));
                // The whole arena is compared, so bytes written between the rows count as a
                // difference as well.
                EXPECT_TRUE(whole == dstArena());
            }
        }
    });
}


// ---- the integer rules of the color conversions ------------------------------------
//
// Each rule below is the header's formula written as C, operator for operator
// (+ and - bind before >>, and >> of a negative int is a floor), so that a
// user who copies a formula reproduces the library's pixel exactly.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"

int sat(int a) { return a < 0 ? 0 : (a > 255 ? 255 : a); }

struct Px { int R, G, B; };

// zebiRGBToYUV_8u_C3R
void yuvBlock(Px p, int* o) {
    const int R = p.R, G = p.G, B = p.B;
    // Each product loses its low 8 bits before the sum, so the result can fall one short. White
    // gives 19518 + 38318 + 7441 = 65277, which is 254 after the last shift, while yuvTail gives
    // 255.
    o[0] = (19595 * R >> 8) + (38469 * G >> 8) + (7471 * B >> 8) >> 8;
    // Three separate floors pull the sum down even where the color has no chroma. For white the
    // terms are -2399, -4717 and 7115; their sum of -1 stays -1 after the shift, so U is 127 and
    // not 128.
    o[1] = sat(((-4816 * R >> 9) + (-9469 * G >> 9) + (14286 * B >> 9) >> 6) + 128);
    o[2] = sat(((20152 * R >> 9) + (-16875 * G >> 9) + (-3276 * B >> 9) >> 6) + 128);
}
void yuvTail(Px p, int* o) {
    const int R = p.R, G = p.G, B = p.B;
    // The weights add up to exactly 65536, so a gray pixel gives d = 65536 * value and its luma is
    // exact.
    const int d = 19595 * R + 38470 * G + 7471 * B;
    o[0] = d >> 16;
    // The constant is one less than a half, so a difference of exactly one half goes down. The
    // difference is brought to a whole number before it is scaled; folding both shifts into one
    // would change results.
    o[1] = sat(((65536 * B - d + 32767 >> 16) * 32244 >> 16) + 128);
    o[2] = sat(((65536 * R - d + 32767 >> 16) * 57475 >> 16) + 128);
}
// zebiRGBToYUV422_8u_C3C2R: Y0, Y1, U, V of a pair; Y, U of a single pixel.
void c2Block(Px a, Px b, int* o) {
    // The luma is kept in half units, with red and green floored together and blue floored alone.
    // White gives 451 + 58 = 509, and the added 1 in the next step brings it back to 255.
    const int S0 = (9798 * a.R + 19235 * a.G >> 14) + (3736 * a.B >> 14);
    const int S1 = (9798 * b.R + 19235 * b.G >> 14) + (3736 * b.B >> 14);
    o[0] = S0 + 1 >> 1;
    o[1] = S1 + 1 >> 1;
    // S0 + S1 is twice the pair's luma sum, so halving it puts m on the same scale as a.B + b.B.
    // For two white pixels m is (509 + 509 + 2) >> 1 = 510, the blue sum is 510 too, and U is 128.
    const int m = S0 + S1 + 2 >> 1;
    o[2] = sat(((a.B + b.B - m) * 16121 >> 16) + 128);
    o[3] = sat(((a.R + b.R - m) * 28737 >> 16) + 128);
}
void c2Pair(Px a, Px b, int* o) {
    // Even 65536 * 510 is far below the limit of int, so the sums of a pair need no wider type.
    const int d0 = 19595 * a.R + 38470 * a.G + 7471 * a.B, d1 = 19595 * b.R + 38470 * b.G + 7471 * b.B;
    o[0] = d0 + 32768 >> 16;
    o[1] = d1 + 32768 >> 16;
    const int e = d0 + d1;
    // The difference covers two pixels, so the last shift is 17 where a single pixel uses 16; the
    // extra bit takes the average. The half added here is 32768, so an exact half goes up, unlike
    // in yuvTail.
    o[2] = sat(((65536 * (a.B + b.B) - e + 32768 >> 16) * 32244 >> 17) + 128);
    o[3] = sat(((65536 * (a.R + b.R) - e + 32768 >> 16) * 57475 >> 17) + 128);
}
void c2Single(Px p, int* o) {
    const int d = 19595 * p.R + 38470 * p.G + 7471 * p.B;
    // A lone last pixel has room for only two bytes, so no V is computed.
    o[0] = d + 32768 >> 16;
    o[1] = sat(((65536 * p.B - d + 32768 >> 16) * 32244 >> 16) + 128);
}
// The planar rules: Y0, Y1, U, V of a pair; Y, U, V of a single pixel.
void halfUnit(Px a, Px b, int* o) {
    // The same half-unit luma as in c2Block, but nothing is added before the shifts. White again
    // gives 509, and 509 >> 1 is 254.
    const int h0 = (9798 * a.R + 19235 * a.G >> 14) + (3736 * a.B >> 14);
    const int h1 = (9798 * b.R + 19235 * b.G >> 14) + (3736 * b.B >> 14);
    o[0] = h0 >> 1;
    o[1] = h1 >> 1;
    // For two white pixels s is 509 against a blue sum of 510. The difference of 1 disappears in
    // the shift by 16, so U is still 128.
    const int s = h0 + h1 >> 1;
    o[2] = sat((16121 * (a.B + b.B - s) >> 16) + 128);
    o[3] = sat((28737 * (a.R + b.R - s) >> 16) + 128);
}
void fraction(Px a, Px b, int* o) {
    const int q0 = 19595 * a.R + 38470 * a.G + 7471 * a.B, q1 = 19595 * b.R + 38470 * b.G + 7471 * b.B;
    // The luma is floored, where c2Pair rounds it. A color whose sum lies exactly on a half
    // therefore differs by one between the two rules.
    o[0] = q0 >> 16;
    o[1] = q1 >> 16;
    const int Q = q0 + q1;
    // Adding 65535 before the shift makes this a ceiling: any positive fraction moves the
    // difference up to the next whole number.
    const int dB = 65536 * (a.B + b.B) - Q + 65535 >> 16, dR = 65536 * (a.R + b.R) - Q + 65535 >> 16;
    o[2] = sat((32244 * dB >> 17) + 128);
    o[3] = sat((57475 * dR >> 17) + 128);
}
void unit64(Px a, Px b, int* o) {
    // Every term is rounded to a 64th of a unit. White gives 4880 + 9579 + 1861 = 16320, exactly
    // 64 * 255, so this rule keeps white at 255 where halfUnit gives 254.
    const int a0 = (4899 * a.R + 128 >> 8) + (9617 * a.G + 128 >> 8) + (1868 * a.B + 128 >> 8);
    const int a1 = (4899 * b.R + 128 >> 8) + (9617 * b.G + 128 >> 8) + (1868 * b.B + 128 >> 8);
    o[0] = a0 >> 6;
    o[1] = a1 >> 6;
    const int s = a0 + a1, dB = 64 * (a.B + b.B) - s, dR = 64 * (a.R + b.R) - s;
    // dB is in 64ths and covers two pixels, which accounts for 7 of the 21 bits shifted. The added
    // 16384 is only 1/128 of an output unit, so the result is nearly a plain floor.
    o[2] = sat((8061 * dB + 16384 >> 21) + 128);
    o[3] = sat((14369 * dR + 16384 >> 21) + 128);
}
void widened(Px a, Px b, int* o) {
    // Multiplying by 257 repeats the byte in both halves of a 16-bit value, and the shift keeps
    // the upper 10 bits. 255 becomes 65535 and then 1023, about four times the byte.
    const int r0 = 257 * a.R >> 6, g0 = 257 * a.G >> 6, b0 = 257 * a.B >> 6;
    const int r1 = 257 * b.R >> 6, g1 = 257 * b.G >> 6, b1 = 257 * b.B >> 6;
    // Each product keeps only what is above its low 16 bits. White gives 152 + 300 + 58 = 510 half
    // units, so its luma comes out as 255.
    const int h0 = (9798 * r0 >> 16) + (19235 * g0 >> 16) + (3736 * b0 >> 16);
    const int h1 = (9798 * r1 >> 16) + (19235 * g1 >> 16) + (3736 * b1 >> 16);
    o[0] = h0 >> 1;
    o[1] = h1 >> 1;
    // b0 and b1 are in quarter units and t is in half units, so halving the blue sum puts both on
    // one scale. For two white pixels this is 1023 - 1020 = 3, which the shift by 17 turns into 0.
    const int t = h0 + h1, dB = (b0 + b1 >> 1) - t, dR = (r0 + r1 >> 1) - t;
    o[2] = sat((16121 * dB >> 17) + 128);
    o[3] = sat((28737 * dR >> 17) + 128);
}
void difference(Px p, bool rounded, int* o) {
    // These 15-bit weights add up to 32769, one more than 32768. White gives 8356095, which still
    // shifts down to 255, but the small excess shows in the chroma below.
    const int q = 9798 * p.R + 19235 * p.G + 3736 * p.B;
    o[0] = q >> 15;
    // For white the difference is -255. Without a rounding constant it shifts to -1 and U becomes
    // 127; with 16383 added it becomes 0 and U is 128.
    const int dB = rounded ? 32768 * p.B - q + 16383 >> 15 : 32768 * p.B - q >> 15;
    // The constant differs from the one for blue. 32767 makes this a ceiling, while 16383 rounds
    // blue to the nearest whole number with exact halves going down.
    const int dR = rounded ? 32768 * p.R - q + 32767 >> 15 : 32768 * p.R - q >> 15;
    o[1] = sat((16121 * dB >> 15) + 128);
    o[2] = sat((28737 * dR >> 15) + 128);
}

// YUV to RGB.
enum class Inv { Split, Halved, Rounded13, Floored13, Floored, Rounded, Mixed };
void toRgb(Inv rule, int Y, int U, int V, int* o) {
    const int u = U - 128, v = V - 128;
    switch (rule) {
        case Inv::Split:
            // The parentheses floor each chroma term before Y is added, so green has two floors of
            // its own, as the block rule requires.
            o[0] = sat(Y + (9339 * v >> 13));
            o[2] = sat(Y + (16646 * u >> 13));
            o[1] = sat(Y + (-3228 * u >> 13) + (-4760 * v >> 13));
            return;
        case Inv::Halved:
            // Plus binds before the shift, so the final >> 1 applies to the whole sum and not to
            // the chroma term.
            o[0] = sat(2 * Y + (9338 * v >> 12) >> 1);
            o[2] = sat(2 * Y + (16645 * u >> 12) >> 1);
            o[1] = sat(2 * Y + (-4759 * v >> 12) + (-3227 * u >> 12) >> 1);
            return;
        case Inv::Rounded13:
            o[0] = sat(16 * Y + (9338 * v >> 9) + 8 >> 4);
            // The floors are taken from the positive products and then subtracted, which raises
            // green when a product is negative and has a fraction. Shifting -3227 * u instead
            // would give other pixels.
            o[1] = sat(16 * Y - (3227 * u >> 9) - (4759 * v >> 9) + 8 >> 4);
            o[2] = sat(16 * Y + (16646 * u >> 9) + 8 >> 4);
            return;
        case Inv::Floored13:
            // Nothing is lost before the one shift, so this differs from Halved wherever the
            // separate floors there drop a unit.
            o[0] = sat(8192 * Y + 9338 * v >> 13);
            o[1] = sat(8192 * Y - 3227 * u - 4759 * v >> 13);
            o[2] = sat(8192 * Y + 16645 * u >> 13);
            return;
        default: {
            // Handles Floored, Rounded and Mixed. Floored adds no half, Rounded adds it to all
            // channels, and Mixed adds it to red and blue but not to green.
            const int rb = rule == Inv::Floored ? 0 : 32768, g = rule == Inv::Rounded ? 32768 : 0;
            // The largest sum, in blue, is about 33.7 million, so int is wide enough. Negative
            // sums are floored by the shift and then cut to 0 by sat().
            o[0] = sat(65536 * Y + 74711 * v + rb >> 16);
            o[2] = sat(65536 * Y + 133169 * u + rb >> 16);
            o[1] = sat(65536 * Y - 25821 * u - 38076 * v + g >> 16);
            return;
        }
    }
}

// Each product is floored before the sum. The color 0,3,217 gives 225 + 3166 + 64 = 3455, and 3455
// >> 7 is 26, while the tail rule gives 27 for it.
int grayBlock(Px p) { return (9798 * p.R >> 8) + (19235 * p.G >> 8) + (3736 * p.B >> 8) + 64 >> 7; }
// Rounds the full sum just once. The same color 0,3,217 gives 868417 + 16384 = 884801, which is
// just past 27 * 32768, so the result is 27.
int grayTail(Px p) { return 9798 * p.R + 19235 * p.G + 3736 * p.B + 16384 >> 15; }

#pragma GCC diagnostic pop

// Pixels at which rules and their rounding constants part: colors where
// the block and tail rules disagree, and colors whose weighted sums sit
// exactly on a half (the 16.16 sum at 32768 modulo 65536, the 15-bit sum at
// 16384 or 1 modulo 32768); a pair of a 16.16 half and black (sum 0) puts
// the pair's sum on a half too.
struct Telling {
    std::vector<Px> pool, half16;
};
const Telling& tellingPixels() {
    // The search goes through all 16.7 million colors, so the result is kept in a static and
    // computed only on the first call.
    static const Telling t = [] {
        Telling r;
        r.pool = {{255, 255, 255}, {0, 0, 0}, {0, 5, 5}, {2, 0, 43}, {0, 3, 217}, {128, 128, 128}};
        // Every 16th of all such colors, for a spread of values.
        int half16 = 0, half15 = 0, one15 = 0;
        // Counters of the matches found so far, one for each kind of color.
        for (int R = 0; R < 256; ++R)
            for (int G = 0; G < 256; ++G)
                for (int B = 0; B < 256; ++B) {
                    const int q16 = 19595 * R + 38470 * G + 7471 * B, q15 = 9798 * R + 19235 * G + 3736 * B;
                    // The counter moves only when the first condition holds, because && stops
                    // early. So it counts matching colors, and the 1st, 17th, 33rd and so on are
                    // kept.
                    if (q16 % 65536 == 32768 && half16++ % 16 == 0) r.half16.push_back({R, G, B});
                    if (q15 % 32768 == 16384 && half15++ % 16 == 0) r.pool.push_back({R, G, B});
                    if (q15 % 32768 == 1 && one15++ % 16 == 0) r.pool.push_back({R, G, B});
                }
        // The 16.16 halves go into the general pool too, so they can also appear next to a color
        // other than black.
        r.pool.insert(r.pool.end(), r.half16.begin(), r.half16.end());
        return r;
    }();
    return t;
}

// Random arenas whose first 64 pixels (bpp bytes apart from S, and in the
// three source planes) come in pairs: random, two telling pixels, or a
// 16.16 half beside black, in either order.
void colorfulArena(qxtest::Random& rng, int bpp) {
    // Everything is random first. Pairs that get no special color below keep these bytes.
    randomArenas(rng);
    const Telling& t = tellingPixels();
    const Px black = {0, 0, 0};
    auto put = [&](int x, Px p) {
        const uint8_t c[3] = {uint8_t(p.R), uint8_t(p.G), uint8_t(p.B)};
        for (int k = 0; k < 3; ++k) {
            S[bpp * x + k] = c[k];
            srcPlane(k, 0)[x] = c[k];
        }
    };
    // Pairs start on even columns because the 4:2:2 rules take pixels x and x + 1 together from an
    // even x. The 64 columns cover more than the widest row tested, which is 35.
    for (int x = 0; x < 64; x += 2) {
        // Drawn on every pass, even when the case chosen does not use it.
        const Px half = t.half16[rng.next() % t.half16.size()];
        switch (rng.next() % 4) {
            case 1:
                put(x, t.pool[rng.next() % t.pool.size()]);
                put(x + 1, t.pool[rng.next() % t.pool.size()]);
                break;
            case 2:
                put(x, half);
                put(x + 1, black);
                break;
            case 3:
                put(x, black);
                put(x + 1, half);
                break;
            default:
                break;
        }
    }
}

inline Px px3(const uint8_t* p) { return {p[0], p[1], p[2]}; }

// Every output of every RGB-to-YUV and gray export matches the header's rules
// in the header's column partition, at every level and for the widths around
// the blocks (pairs, odd last pixels).
TEST(HeaderRules, RgbToYuvAndGrayReproduceEveryPixel) {
    qxtest::Random rng(17);
    // These widths have no full block of 16, exactly one or two, and tails of up to 15 pixels,
    // both even and odd. At width 1 only the rule for a single last pixel applies.
    const int kWidths[] = {1, 2, 3, 5, 8, 15, 16, 17, 18, 31, 33, 35};
    qxtest::forEachLevel([&](int level) {
        for (int round = 0; round < 8; ++round)
        for (int w : kWidths) {
            SCOPED_TRACE("width " + std::to_string(w));
            // Columns below n16 follow the block rule, those from n16 to even the pair rule, and a
            // column at even is the odd last pixel. At width 19 these would be 16, 18 and one
            // pixel at 18.
            const int n16 = w - w % 16, even = w - w % 2, c = (w + 1) / 2;
            const RegionSize one = {w, 1};
            int o[4];
            colorfulArena(rng, 3);
            // The widest row takes 3 * 35 = 105 bytes, so a step of 112 holds it and is a multiple
            // of 16. The result goes to the other arena, so the source can still be read for the
            // expected values.
            ASSERT_EQ(resultOk, QX_T_AT(zebiRGBToYUV_8u_C3R, level)(S, 112, D, 112, one));
            for (int x = 0; x < w; ++x) {
                (x < n16 ? yuvBlock : yuvTail)(px3(S + 3 * x), o);
                for (int k = 0; k < 3; ++k) ASSERT_EQ(o[k], D[3 * x + k]) << "C3R x " << x << " k " << k;
            }
            ASSERT_EQ(resultOk, QX_T_AT(zebiRGBToYUV422_8u_C3C2R, level)(S, 112, D, 112, one));
            for (int x = 0; x < even; x += 2) {
                (x < n16 ? c2Block : c2Pair)(px3(S + 3 * x), px3(S + 3 * x + 3), o);
                // The rule returns both luma values first, but the image stores Y0, U, Y1, V, so
                // the values are put in that order here.
                const int want[4] = {o[0], o[2], o[1], o[3]};
                for (int k = 0; k < 4; ++k) ASSERT_EQ(want[k], D[2 * x + k]) << "C3C2R x " << x << " k " << k;
            }
            // The odd last pixel takes two bytes, Y and U. They start at 2 * (w - 1), right after
            // the last full pair.
            if (w % 2) {
                c2Single(px3(S + 3 * (w - 1)), o);
                ASSERT_EQ(o[0], D[2 * (w - 1)]);
                ASSERT_EQ(o[1], D[2 * (w - 1) + 1]);
            }
            // The planar outputs: three paths, each with its block, pair and single rule.
            enum Path { General, Aligned, Planar };
            for (Path path : {General, Aligned, Planar}) {
                if (path == Aligned && level == 0) continue;  // level 0 has no aligned path
                SCOPED_TRACE("path " + std::to_string(path));
                uint8_t* planes[3] = {dstPlane(0, 0), dstPlane(1, 0), dstPlane(2, 0)};
                const int32_t steps[3] = {112, 112, 112};
                // The general path: one step not a multiple of 16.
                const int32_t srcStep = path == General ? 113 : 112;
                const uint8_t* rgb[3] = {srcPlane(0, 0), srcPlane(1, 0), srcPlane(2, 0)};
                if (path == Planar)
                    ASSERT_EQ(resultOk, QX_T_AT(zebiRGBToYUV422_8u_P3R, level)(rgb, 112, planes, steps, one));
                else
                    ASSERT_EQ(resultOk, QX_T_AT(zebiRGBToYUV422_8u_C3P3R, level)(S, srcStep, planes, steps, one));
                // Reads the pixel from the place the path under test took it from: three separate
                // planes or the packed row.
                auto pixel = [&](int x) { return path == Planar ? Px{rgb[0][x], rgb[1][x], rgb[2][x]} : px3(S + 3 * x); };
                for (int x = 0; x < even; x += 2) {
                    // Each path has its own block rule, but the tails overlap: the aligned path
                    // uses halfUnit for its remaining pairs, which is the block rule of the
                    // general path. The other two use fraction.
                    if (x < n16)
                        (path == General ? halfUnit : path == Aligned ? unit64 : widened)(pixel(x), pixel(x + 1), o);
                    else
                        (path == Aligned ? halfUnit : fraction)(pixel(x), pixel(x + 1), o);
                    ASSERT_EQ(o[0], planes[0][x]) << "Y x " << x;
                    ASSERT_EQ(o[1], planes[0][x + 1]) << "Y x " << x + 1;
                    ASSERT_EQ(o[2], planes[1][x / 2]) << "U pair " << x / 2;
                    ASSERT_EQ(o[3], planes[2][x / 2]) << "V pair " << x / 2;
                }
                if (w % 2) {
                    // The two packed paths round this last pixel's differences and the planar one
                    // does not. Its chroma goes to index c - 1, the extra sample of an odd width:
                    // at width 5 that is index 2.
                    difference(pixel(w - 1), path != Planar, o);
                    ASSERT_EQ(o[0], planes[0][w - 1]);
                    ASSERT_EQ(o[1], planes[1][c - 1]);
                    ASSERT_EQ(o[2], planes[2][c - 1]);
                }
            }
            // Gray: the block columns depend on the level.
            for (bool ac4 : {false, true}) {
                // Level 4 works in blocks of 16 for both layouts; the other levels use 8 for AC4
                // and 4 for C3. At width 15 level 4 has no block columns at all, while the others
                // have 8 or 12.
                const int block = level == 4 ? n16 : w - w % (ac4 ? 8 : 4);
                const int bpp = ac4 ? 4 : 3;
                // The arena is filled again because the distance between pixels changes from 3 to
                // 4 bytes for AC4.
                colorfulArena(rng, bpp);
                if (ac4)
                    ASSERT_EQ(resultOk, QX_T_AT(zebiRGBToGray_8u_AC4C1R, level)(S, 160, D, 112, one));
                else
                    ASSERT_EQ(resultOk, QX_T_AT(zebiRGBToGray_8u_C3C1R, level)(S, 112, D, 112, one));
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ((x < block ? grayBlock : grayTail)(px3(S + bpp * x)), D[x]) << "gray x " << x << " ac4 " << ac4;
            }
        }
    });
}

// Every output of every YUV-to-RGB export matches the header's rules in the
// header's column partition, at every level.
TEST(HeaderRules, YuvToRgbReproducesEveryPixel) {
    qxtest::Random rng(19);
    // Next to the multiples of 16 the list has 4, 5, 7, 8, 9 and 24, since the AC4 form changes
    // its rule at multiples of 4 and the C3 form at multiples of 8.
    const int kWidths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 18, 24, 31, 33, 35};
    qxtest::forEachLevel([&](int level) {
        for (int w : kWidths) {
            SCOPED_TRACE("width " + std::to_string(w));
            const int n16 = w - w % 16, even = w - w % 2;
            const RegionSize one = {w, 1};
            int o[3];
            // One random fill serves all five exports of this width. Each reads the same source
            // bytes in its own layout, and the results go to the other arena, so the source is not
            // refilled between calls.
            randomArenas(rng);
            ASSERT_EQ(resultOk, QX_T_AT(zebiYUVToRGB_8u_C3R, level)(S, 112, D, 112, one));
            for (int x = 0; x < w; ++x) {
                // Below width 8 there is no full block and the whole row follows the Mixed rule.
                toRgb(x < w - w % 8 ? Inv::Split : Inv::Mixed, S[3 * x], S[3 * x + 1], S[3 * x + 2], o);
                for (int k = 0; k < 3; ++k) ASSERT_EQ(o[k], D[3 * x + k]) << "C3R x " << x << " k " << k;
            }
            ASSERT_EQ(resultOk, QX_T_AT(zebiYUV422ToRGB_8u_C2C3R, level)(S, 112, D, 112, one));
            for (int x = 0; x < w; ++x) {
                const int Y = S[2 * x], U = S[4 * (x / 2) + 1];
                // Three sources for V: U itself at width 1, the byte just before an odd last
                // pixel, and otherwise the fourth byte of the pair. At width 3 pixel 2 takes byte
                // 3, since the row ends at byte 5.
                const int V = w == 1 ? U : (x == w - 1 && w % 2 ? S[2 * x - 1] : S[4 * (x / 2) + 3]);
                // Width 1 is tested before the block limit because it has a rule of its own, not
                // the rounded one of other tails.
                toRgb(w == 1 ? Inv::Floored : (x < n16 ? Inv::Halved : Inv::Rounded), Y, U, V, o);
                for (int k = 0; k < 3; ++k) ASSERT_EQ(o[k], D[3 * x + k]) << "C2C3R x " << x << " k " << k;
            }
            const uint8_t* yuv[3] = {srcPlane(0, 0), srcPlane(1, 0), srcPlane(2, 0)};
            const int32_t steps[3] = {112, 112, 112};
            ASSERT_EQ(resultOk, QX_T_AT(zebiYUV422ToRGB_8u_P3C3R, level)(yuv, steps, D, 112, one));
            for (int x = 0; x < w; ++x) {
                // The tail has no separate rule for an odd last pixel here; it uses the extra
                // chroma sample at x / 2.
                toRgb(x < n16 ? Inv::Halved : Inv::Floored, yuv[0][x], yuv[1][x / 2], yuv[2][x / 2], o);
                for (int k = 0; k < 3; ++k) ASSERT_EQ(o[k], D[3 * x + k]) << "P3C3R x " << x << " k " << k;
            }
            // Four bytes per pixel make the widest row 140 bytes long, more than the 112 used
            // elsewhere, hence the larger step.
            ASSERT_EQ(resultOk, QX_T_AT(zebiYUV422ToRGB_8u_P3AC4R, level)(yuv, steps, D, 160, one));
            for (int x = 0; x < w; ++x) {
                toRgb(x < w - w % 4 ? Inv::Rounded13 : Inv::Floored, yuv[0][x], yuv[1][x / 2], yuv[2][x / 2], o);
                for (int k = 0; k < 3; ++k) ASSERT_EQ(o[k], D[4 * x + k]) << "P3AC4R x " << x << " k " << k;
                // The fourth byte must be written as 0. It was random before the call in the first
                // place, or left over from the previous export.
                ASSERT_EQ(0, D[4 * x + 3]);
            }
            uint8_t* rgb[3] = {dstPlane(0, 0), dstPlane(1, 0), dstPlane(2, 0)};
            ASSERT_EQ(resultOk, QX_T_AT(zebiYUV422ToRGB_8u_P3R, level)(yuv, steps, rgb, 112, one));
            for (int x = 0; x < w; ++x) {
                // The planar output alone separates whole pairs from an odd last pixel in its
                // tail. At width 17 column 16 goes straight from the block to Floored13, with no
                // Floored column between.
                toRgb(x < n16 ? Inv::Halved : (x < even ? Inv::Floored : Inv::Floored13), yuv[0][x], yuv[1][x / 2],
                      yuv[2][x / 2], o);
                for (int k = 0; k < 3; ++k) ASSERT_EQ(o[k], rgb[k][x]) << "P3R x " << x << " k " << k;
            }
        }
    });
}

// ---- check orders --------------------------------------------------------------------

struct Case {
    // Shown when the case fails; it names the arguments that are wrong.
    const char* what;
    std::function<ResultCode(int level)> call;
    // The code of the check that has to come first. A negative value also tells the test that
    // nothing may be written.
    ResultCode expect;
};

template <class T = uint8_t>
T* src() { return as<T>(S); }
template <class T = uint8_t>
T* dst() { return as<T>(D); }

// Each region other than kOk has one bad dimension, except kW1, which is valid for most functions
// but too narrow for the YCbCr 4:2:2 pair.
const RegionSize kOk = {4, 2}, kW0 = {0, 2}, kH0 = {4, 0}, kHm = {4, -1}, kW1 = {1, 2};
// Each order has exactly one entry out of range. kBadOrder3 holds 3, which is just past the last
// channel of a three-channel pixel, and kBadOrder4 holds 4 for the same reason.
const int32_t kBadOrder3[3] = {0, 3, 1}, kNegOrder3[3] = {0, -1, 1}, kBadOrder4[4] = {0, 4, 1, 2};
// Four entries of 3, the highest channel index of a four-channel pixel. Repeated entries are
// allowed, so this order has to be accepted.
const int32_t kFour[4] = {3, 3, 3, 3};

// Uses the variable l of the surrounding lambda, so every case must give its level parameter that
// name.
#define QX_T(fn) qxtest::impl(qx::tables::fn, l)

std::vector<Case> orderCases() {
    using u16 = uint16_t;
    // Most cases have at least two bad arguments, and the expected code belongs to the one checked
    // first. The cases with a single bad argument show that the later check exists at all; without
    // them a missing check would go unnoticed.
    return {
        // Region copies and fills: pointers, then width, then height.
        {"copy null destination, width 0", [](int l) { return QX_T(zebiCopy_8u_C3R)(src(), 64, nullptr, 64, kW0); }, resultNullPointer},
        {"copy null source, height -1", [](int l) { return QX_T(zebiCopy_16u_C1R)(nullptr, 64, dst<u16>(), 64, kHm); }, resultNullPointer},
        {"copy width 0", [](int l) { return QX_T(zebiCopy_8u_C1R)(src(), 64, dst(), 64, kW0); }, resultBadSize},
        {"copy height 0", [](int l) { return QX_T(zebiCopy_8u_C1R)(src(), 64, dst(), 64, kH0); }, resultBadSize},
        {"fill C4 null value, width 0", [](int l) { return QX_T(zebiSet_8u_C4R)(nullptr, dst(), 64, kW0); }, resultNullPointer},
        {"fill CR null destination, width 0", [](int l) { return QX_T(zebiSet_16u_C3CR)(1, nullptr, 64, kW0); }, resultNullPointer},
        {"fill height -1", [](int l) { return QX_T(zebiSet_8u_C1R)(1, dst(), 64, kHm); }, resultBadSize},
        // Channel copies.
        {"channel copy null source, width 0", [](int l) { return QX_T(zebiCopy_8u_C3C1R)(nullptr, 64, dst(), 64, kW0); }, resultNullPointer},
        {"channel copy null destination, width 0", [](int l) { return QX_T(zebiCopy_16u_C3CR)(src<u16>(), 64, nullptr, 64, kW0); }, resultNullPointer},
        {"channel copy height 0", [](int l) { return QX_T(zebiCopy_8u_AC4R)(src(), 64, dst(), 64, kH0); }, resultBadSize},
        // Planar split and merge: the arrays and every plane before the size.
        {"split null plane 3, width 0",
         [](int l) {
             // Only the last plane is null. The pointer error must still win over width 0, so all
             // four planes have to be checked before the size.
             uint8_t* p[4] = {dstPlane(0, 0), dstPlane(1, 0), dstPlane(2, 0), nullptr};
             return QX_T(zebiCopy_8u_C4P4R)(src(), 64, p, 64, kW0);
         },
         resultNullPointer},
        {"merge null plane array, width 0", [](int l) { return QX_T(zebiCopy_16u_P3C3R)(nullptr, 64, dst<u16>(), 64, kW0); }, resultNullPointer},
        {"merge width 0",
         [](int l) {
             // The planes are valid, so the size check is reached and reports the width.
             const uint8_t* p[3] = {srcPlane(0, 0), srcPlane(1, 0), srcPlane(2, 0)};
             return QX_T(zebiCopy_8u_P3C3R)(p, 64, dst(), 64, kW0);
         },
         resultBadSize},
        // Mirror: pointer, size, then the flip.
        {"mirror null image, width 0, flip 5", [](int l) { return QX_T(zebiMirror_8u_C3IR)(nullptr, 64, kW0, 5); }, resultNullPointer},
        {"mirror height 0, flip 5", [](int l) { return QX_T(zebiMirror_16u_C4IR)(dst<u16>(), 64, kH0, 5); }, resultBadSize},
        {"mirror flip 3", [](int l) { return QX_T(zebiMirror_8u_AC4IR)(dst(), 64, kOk, 3); }, resultBadFlip},
        {"mirror flip -1", [](int l) { return QX_T(zebiMirror_8u_C1IR)(dst(), 64, kOk, -1); }, resultBadFlip},
        // Channel swap, each form in its own order.
        {"swap C3R null order, width 0, step 0", [](int l) { return QX_T(zebiSwapChannels_8u_C3R)(src(), 0, dst(), 0, kW0, nullptr); }, resultNullPointer},
        {"swap C3R width 0, step 0", [](int l) { return QX_T(zebiSwapChannels_8u_C3R)(src(), 0, dst(), 0, kW0, kBadOrder3); }, resultBadSize},
        {"swap C3R destination step 0, bad order", [](int l) { return QX_T(zebiSwapChannels_8u_C3R)(src(), 64, dst(), 0, kOk, kBadOrder3); }, resultBadStep},
        {"swap C3R entry 3", [](int l) { return QX_T(zebiSwapChannels_8u_C3R)(src(), 64, dst(), 64, kOk, kBadOrder3); }, resultBadChannelIndex},
        {"swap C3R entry -1", [](int l) { return QX_T(zebiSwapChannels_8u_C3R)(src(), 64, dst(), 64, kOk, kNegOrder3); }, resultBadChannelIndex},
        {"swap C3IR step 0, width 0", [](int l) { return QX_T(zebiSwapChannels_8u_C3IR)(dst(), 0, kW0, nullptr); }, resultBadStep},
        {"swap C3IR width 0, null order", [](int l) { return QX_T(zebiSwapChannels_8u_C3IR)(dst(), 64, kW0, nullptr); }, resultBadSize},
        {"swap C3IR null order", [](int l) { return QX_T(zebiSwapChannels_8u_C3IR)(dst(), 64, kOk, nullptr); }, resultNullPointer},
        {"swap AC4R null destination, step 0", [](int l) { return QX_T(zebiSwapChannels_8u_AC4R)(src(), 0, nullptr, 0, kW0, nullptr); }, resultNullPointer},
        {"swap AC4R source step 0, width 0", [](int l) { return QX_T(zebiSwapChannels_8u_AC4R)(src(), 0, dst(), 64, kW0, nullptr); }, resultBadStep},
        {"swap 16u width 0, null order", [](int l) { return QX_T(zebiSwapChannels_16u_C3R)(src<u16>(), 64, dst<u16>(), 64, kW0, nullptr); }, resultBadSize},
        {"swap 16u null order", [](int l) { return QX_T(zebiSwapChannels_16u_C3R)(src<u16>(), 64, dst<u16>(), 64, kOk, nullptr); }, resultNullPointer},
        {"swap C4IR null order, step 0", [](int l) { return QX_T(zebiSwapChannels_8u_C4IR)(dst(), 0, kW0, nullptr); }, resultNullPointer},
        {"swap C4IR step 0, width 0", [](int l) { return QX_T(zebiSwapChannels_8u_C4IR)(dst(), 0, kW0, kBadOrder4); }, resultBadStep},
        {"swap C4IR width 0, bad order", [](int l) { return QX_T(zebiSwapChannels_8u_C4IR)(dst(), 64, kW0, kBadOrder4); }, resultBadSize},
        {"swap C4IR entry 4", [](int l) { return QX_T(zebiSwapChannels_8u_C4IR)(dst(), 64, kOk, kBadOrder4); }, resultBadChannelIndex},
        {"swap C4IR entries 3", [](int l) { return QX_T(zebiSwapChannels_8u_C4IR)(dst(), 64, kOk, kFour); }, resultOk},
        // Depth conversion: pointers, size, then the steps.
        {"convert null destination, width 0, step 0", [](int l) { return QX_T(zebiConvert_8u16u_C1R)(src(), 0, nullptr, 0, kW0); }, resultNullPointer},
        {"convert width 0, steps 0", [](int l) { return QX_T(zebiConvert_16u8u_C1R)(src<u16>(), 0, dst(), 0, kW0); }, resultBadSize},
        {"convert destination step 0", [](int l) { return QX_T(zebiConvert_8u16u_C1R)(src(), 64, dst<u16>(), 0, kOk); }, resultBadStep},
        {"convert 16u32s steps 0 and -64", [](int l) { return QX_T(zebiConvert_16u32s_C1R)(src<u16>(), 0, as<int32_t>(D), -64, kOk); }, resultOk},
        // Color conversions between two images: pointers, then the size.
        {"YUV null source, width 0", [](int l) { return QX_T(zebiRGBToYUV_8u_C3R)(nullptr, 64, dst(), 64, kW0); }, resultNullPointer},
        {"4:2:2 C2C3 width 0", [](int l) { return QX_T(zebiYUV422ToRGB_8u_C2C3R)(src(), 64, dst(), 64, kW0); }, resultBadSize},
        {"gray 16u null destination, height 0", [](int l) { return QX_T(zebiRGBToGray_16u_C3C1R)(src<u16>(), 64, nullptr, 64, kH0); }, resultNullPointer},
        // Planar 4:2:2: the arrays, the size, then the planes.
        {"C3P3R null step array, width 0",
         [](int l) {
             // The step array counts as a pointer argument of the function itself, so it is
             // checked before the size, unlike the planes inside the plane array.
             uint8_t* p[3] = {dstPlane(0, 0), dstPlane(1, 0), dstPlane(2, 0)};
             return QX_T(zebiRGBToYUV422_8u_C3P3R)(src(), 64, p, nullptr, kW0);
         },
         resultNullPointer},
        {"C3P3R null V plane, width 0",
         [](int l) {
             // Here the size comes before the single planes, the opposite of the channel split.
             // The next case has the same null plane with a valid region and so gets the pointer
             // error.
             uint8_t* p[3] = {dstPlane(0, 0), dstPlane(1, 0), nullptr};
             const int32_t st[3] = {64, 64, 64};
             return QX_T(zebiRGBToYUV422_8u_C3P3R)(src(), 64, p, st, kW0);
         },
         resultBadSize},
        {"C3P3R null V plane",
         [](int l) {
             uint8_t* p[3] = {dstPlane(0, 0), dstPlane(1, 0), nullptr};
             const int32_t st[3] = {64, 64, 64};
             return QX_T(zebiRGBToYUV422_8u_C3P3R)(src(), 64, p, st, kOk);
         },
         resultNullPointer},
        {"P3R null R plane, height 0",
         [](int l) {
             // A null source plane is also found only after the size, so height 0 is what gets
             // reported.
             const uint8_t* s[3] = {nullptr, srcPlane(1, 0), srcPlane(2, 0)};
             uint8_t* p[3] = {dstPlane(0, 0), dstPlane(1, 0), dstPlane(2, 0)};
             const int32_t st[3] = {64, 64, 64};
             return QX_T(zebiRGBToYUV422_8u_P3R)(s, 64, p, st, kH0);
         },
         resultBadSize},
        {"YUV422ToRGB P3AC4R null source steps, width 0",
         [](int l) {
             // The step array belongs to the source here, and it too is checked before the size.
             const uint8_t* s[3] = {srcPlane(0, 0), srcPlane(1, 0), srcPlane(2, 0)};
             return QX_T(zebiYUV422ToRGB_8u_P3AC4R)(s, nullptr, dst(), 64, kW0);
         },
         resultNullPointer},
        {"YUV422ToRGB P3R null U plane, width 0",
         [](int l) {
             // Same order as in the RGB to YUV direction: a null entry inside the array does not
             // stop the size check from coming first.
             const uint8_t* s[3] = {srcPlane(0, 0), nullptr, srcPlane(2, 0)};
             const int32_t st[3] = {64, 64, 64};
             uint8_t* p[3] = {dstPlane(0, 0), dstPlane(1, 0), dstPlane(2, 0)};
             return QX_T(zebiYUV422ToRGB_8u_P3R)(s, st, p, 64, kW0);
         },
         resultBadSize},
        {"YUV422ToRGB P3R null B plane",
         [](int l) {
             // Source planes and region are valid, so the null destination plane is the only thing
             // left to refuse.
             const uint8_t* s[3] = {srcPlane(0, 0), srcPlane(1, 0), srcPlane(2, 0)};
             const int32_t st[3] = {64, 64, 64};
             uint8_t* p[3] = {dstPlane(0, 0), dstPlane(1, 0), nullptr};
             return QX_T(zebiYUV422ToRGB_8u_P3R)(s, st, p, 64, kOk);
         },
         resultNullPointer},
        // YCbCr 4:2:2: the planes before the size; a width below 2 is refused.
        {"YCbCr split null Cr plane, width 1",
         [](int l) {
             // The YCbCr form checks its planes before the size, so the same kind of call gives a
             // pointer error here where the YUV 4:2:2 functions above report the size.
             uint8_t* p[3] = {dstPlane(0, 0), dstPlane(1, 0), nullptr};
             const int32_t st[3] = {64, 64, 64};
             return QX_T(zebiYCbCr422_8u_C2P3R)(src(), 64, p, st, kW1);
         },
         resultNullPointer},
        {"YCbCr merge width 1",
         [](int l) {
             // With valid planes, width 1 alone is refused: this layout needs a whole pair of
             // pixels.
             const uint8_t* s[3] = {srcPlane(0, 0), srcPlane(1, 0), srcPlane(2, 0)};
             const int32_t st[3] = {64, 64, 64};
             return QX_T(zebiYCbCr422_8u_P3C2R)(s, st, dst(), 64, kW1);
         },
         resultBadSize},
        // Gamma: pointer, width, height, then the step.
        {"gamma null image, width 0, step 0", [](int l) { return QX_T(zebiGammaFwd_8u_C3IR)(nullptr, 0, kW0); }, resultNullPointer},
        {"gamma IP3R null plane 2, width 0, step 0",
         [](int l) {
             // Three things are wrong here. The null plane must win over both the width and the
             // step, even though it is the last of the three planes.
             uint8_t* p[3] = {dstPlane(0, 0), dstPlane(1, 0), nullptr};
             return QX_T(zebiGammaFwd_8u_IP3R)(p, 0, kW0);
         },
         resultNullPointer},
        {"gamma height 0, step 0", [](int l) { return QX_T(zebiGammaFwd_16u_C3IR)(dst<u16>(), 0, kH0); }, resultBadSize},
        {"gamma step -1", [](int l) { return QX_T(zebiGammaInv_8u_C3IR)(dst(), -1, kOk); }, resultBadStep},
        {"gamma 16u odd step", [](int l) { return QX_T(zebiGammaFwd_16u_C3IR)(dst<u16>(), 25, kOk); }, resultOk},
        // Color twist: pointers and matrix, size, then the steps.
        {"twist null matrix, width 0, step 0", [](int l) { return QX_T(zebiColorTwist32f_8u_C3IR)(dst(), 0, kW0, nullptr); }, resultNullPointer},
        {"twist IP3R null plane 1, width 0, step 0",
         [](int l) {
             // A null in the middle plane shows that the check does not stop at the first one.
             uint8_t* p[3] = {dstPlane(0, 0), nullptr, dstPlane(2, 0)};
             return QX_T(zebiColorTwist32f_8u_IP3R)(p, 0, kW0, kTwist);
         },
         resultNullPointer},
        {"twist width 0, step 0", [](int l) { return QX_T(zebiColorTwist32f_16u_C3IR)(dst<u16>(), 0, kW0, kTwist); }, resultBadSize},
        {"twist C3R null destination, steps 0", [](int l) { return QX_T(zebiColorTwist32f_16u_C3R)(src<u16>(), 0, nullptr, 0, kW0, kTwist); }, resultNullPointer},
        {"twist C3R destination step -6", [](int l) { return QX_T(zebiColorTwist32f_16u_C3R)(src<u16>(), 64, dst<u16>(), -6, kOk, kTwist); }, resultBadStep},
        {"twist AC4 step 0", [](int l) { return QX_T(zebiColorTwist32f_8u_AC4IR)(dst(), 0, kOk, kTwist); }, resultBadStep},
    };
}

TEST(CheckOrders, EarlierChecksWinAtEveryLevel) {
    qxtest::Random rng(13);
    // Built once for all levels; the level is passed in when a case is called.
    const std::vector<Case> cases = orderCases();
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Each case starts from new random bytes, so what an earlier accepted call wrote can't
            // affect it.
            randomArenas(rng);
            const std::vector<uint8_t> before = dstArena();
            EXPECT_EQ(c.expect, c.call(level));
            // A few cases expect success and do write their result, so the arena is compared only
            // where a refusal is expected.
            if (c.expect < 0) {
                EXPECT_TRUE(before == dstArena()) << "written after a refusal";
            }
        }
    });
}

}  // namespace
