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
alignas(64) uint8_t gSrc[kArena];
alignas(64) uint8_t gDst[kArena];
uint8_t* const S = gSrc + kArena / 2;
uint8_t* const D = gDst + kArena / 2;
// Plane k of a planar image: 1024 bytes after plane k - 1.
inline uint8_t* srcPlane(int k, ptrdiff_t off) { return S + 1024 * k + off; }
inline uint8_t* dstPlane(int k, ptrdiff_t off) { return D + 1024 * k + off; }

const float kTwist[12] = {0.5f, 0.25f, 0.25f, 1, 0.1f, 0.8f, 0.1f, 0, 0.2f, 0.2f, 0.6f, -1};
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
#define QX_MERGE(fn, T)                                                                                    \
    [](int l, ptrdiff_t so, int32_t ss, ptrdiff_t do_, int32_t ds, RegionSize r) {                        \
        const T* p[4] = {as<T>(srcPlane(0, so)), as<T>(srcPlane(1, so)), as<T>(srcPlane(2, so)), as<T>(srcPlane(3, so))}; \
        return qxtest::impl(qx::tables::fn, l)(p, ss, as<T>(D + do_), ds, r);                              \
    }

// What a function does with a zero or negative step.
enum class Refuses { Nothing, Zero, ZeroOrLess };

struct Fn {
    const char* name;
    Call call;
    Refuses refuses;
    bool inPlace;  // one step only (the destination's)
};

// Every export of these families that takes a step.
const std::vector<Fn>& functions() {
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
             const int32_t steps[3] = {ds, ds, ds};
             return qxtest::impl(qx::tables::zebiRGBToYUV422_8u_C3P3R, l)(S + so, ss, p, steps, r);
         },
         Refuses::Nothing, false},
        {"RGBToYUV422_8u_P3R",
         [](int l, ptrdiff_t so, int32_t ss, ptrdiff_t do_, int32_t ds, RegionSize r) {
             const uint8_t* s[3] = {srcPlane(0, so), srcPlane(1, so), srcPlane(2, so)};
             uint8_t* p[3] = {dstPlane(0, do_), dstPlane(1, do_), dstPlane(2, do_)};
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
             return qxtest::impl(qx::tables::zebiColorTwist32f_8u_IP3R, l)(p, ds, r, kTwist);
         },
         Refuses::ZeroOrLess, true},
        {"ColorTwist32f_16u_C3IR", QX_IPX(zebiColorTwist32f_16u_C3IR, kTwist), Refuses::ZeroOrLess, true},
        {"ColorTwist32f_16u_C3R", QX_SDX(zebiColorTwist32f_16u_C3R, kTwist), Refuses::ZeroOrLess, false},
    };
    return f;
}

void randomArenas(qxtest::Random& rng) {
    rng.fill(gSrc, sizeof gSrc);
    rng.fill(gDst, sizeof gDst);
}

std::vector<uint8_t> dstArena() { return std::vector<uint8_t>(gDst, gDst + kArena); }

// Each step position of every function with a zero, a small negative and a
// row-sized negative step, the other step valid: -16 with nothing written
// where the function refuses that step, 0 where it takes it as given.
TEST(StepContracts, EveryLevelRefusesExactlyTheStatedSteps) {
    qxtest::Random rng(5);
    const RegionSize roi = {4, 2};
    const int32_t kSteps[] = {0, -1, -256};
    qxtest::forEachLevel([&](int level) {
        for (const Fn& f : functions()) {
            for (int side = f.inPlace ? 1 : 0; side < 2; ++side)
                for (int32_t step : kSteps) {
                    SCOPED_TRACE(std::string(f.name) + (side == 0 ? " source" : " destination") + " step " +
                                 std::to_string(step));
                    randomArenas(rng);
                    const std::vector<uint8_t> before = dstArena();
                    const ResultCode r = side == 0 ? f.call(level, 0, step, 0, 256, roi) : f.call(level, 0, 256, 0, step, roi);
                    const bool refused = f.refuses == Refuses::ZeroOrLess || (f.refuses == Refuses::Zero && step == 0);
                    if (refused) {
                        EXPECT_EQ(resultBadStep, r);
                        EXPECT_TRUE(before == dstArena()) << "written after a refusal";
                    } else {
                        EXPECT_EQ(resultOk, r);
                    }
                }
        }
    });
}

// Rows of a 16-bit image at an odd step: one call over three rows writes
// exactly what three one-row calls at p + y * step write.
TEST(StepContracts, OddStepsOfSixteenBitImagesPlaceRowsByTheirBytes) {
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
            ASSERT_NE(nullptr, f) << name;
            // Widths across the vector blocks of every level, steps odd in bytes.
            for (int w : {1, 9, 33}) {
                SCOPED_TRACE(std::string(name) + " width " + std::to_string(w));
                const int32_t ss = 8 * w + 5, ds = 8 * w + 3;
                randomArenas(rng);
                std::vector<uint8_t> src(gSrc, gSrc + kArena), dst = dstArena();
                ASSERT_EQ(resultOk, f->call(level, 1, ss, 1, ds, RegionSize{w, 3}));
                const std::vector<uint8_t> whole = dstArena();
                memcpy(gSrc, src.data(), kArena);
                memcpy(gDst, dst.data(), kArena);
                for (int y = 0; y < 3; ++y)
                    ASSERT_EQ(resultOk, f->call(level, 1 + ptrdiff_t(y) * ss, ss, 1 + ptrdiff_t(y) * ds, ds, RegionSize{w, 1}));
                EXPECT_TRUE(whole == dstArena());
            }
        }
    });
}

// ---- check orders --------------------------------------------------------------------

struct Case {
    const char* what;
    std::function<ResultCode(int level)> call;
    ResultCode expect;
};

template <class T = uint8_t>
T* src() { return as<T>(S); }
template <class T = uint8_t>
T* dst() { return as<T>(D); }

const RegionSize kOk = {4, 2}, kW0 = {0, 2}, kH0 = {4, 0}, kHm = {4, -1}, kW1 = {1, 2};
const int32_t kBadOrder3[3] = {0, 3, 1}, kNegOrder3[3] = {0, -1, 1}, kBadOrder4[4] = {0, 4, 1, 2};
const int32_t kFour[4] = {3, 3, 3, 3};

#define QX_T(fn) qxtest::impl(qx::tables::fn, l)

std::vector<Case> orderCases() {
    using u16 = uint16_t;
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
             uint8_t* p[4] = {dstPlane(0, 0), dstPlane(1, 0), dstPlane(2, 0), nullptr};
             return QX_T(zebiCopy_8u_C4P4R)(src(), 64, p, 64, kW0);
         },
         resultNullPointer},
        {"merge null plane array, width 0", [](int l) { return QX_T(zebiCopy_16u_P3C3R)(nullptr, 64, dst<u16>(), 64, kW0); }, resultNullPointer},
        {"merge width 0",
         [](int l) {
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
             uint8_t* p[3] = {dstPlane(0, 0), dstPlane(1, 0), dstPlane(2, 0)};
             return QX_T(zebiRGBToYUV422_8u_C3P3R)(src(), 64, p, nullptr, kW0);
         },
         resultNullPointer},
        {"C3P3R null V plane, width 0",
         [](int l) {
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
             const uint8_t* s[3] = {nullptr, srcPlane(1, 0), srcPlane(2, 0)};
             uint8_t* p[3] = {dstPlane(0, 0), dstPlane(1, 0), dstPlane(2, 0)};
             const int32_t st[3] = {64, 64, 64};
             return QX_T(zebiRGBToYUV422_8u_P3R)(s, 64, p, st, kH0);
         },
         resultBadSize},
        {"YUV422ToRGB P3AC4R null source steps, width 0",
         [](int l) {
             const uint8_t* s[3] = {srcPlane(0, 0), srcPlane(1, 0), srcPlane(2, 0)};
             return QX_T(zebiYUV422ToRGB_8u_P3AC4R)(s, nullptr, dst(), 64, kW0);
         },
         resultNullPointer},
        {"YUV422ToRGB P3R null U plane, width 0",
         [](int l) {
             const uint8_t* s[3] = {srcPlane(0, 0), nullptr, srcPlane(2, 0)};
             const int32_t st[3] = {64, 64, 64};
             uint8_t* p[3] = {dstPlane(0, 0), dstPlane(1, 0), dstPlane(2, 0)};
             return QX_T(zebiYUV422ToRGB_8u_P3R)(s, st, p, 64, kW0);
         },
         resultBadSize},
        {"YUV422ToRGB P3R null B plane",
         [](int l) {
             const uint8_t* s[3] = {srcPlane(0, 0), srcPlane(1, 0), srcPlane(2, 0)};
             const int32_t st[3] = {64, 64, 64};
             uint8_t* p[3] = {dstPlane(0, 0), dstPlane(1, 0), nullptr};
             return QX_T(zebiYUV422ToRGB_8u_P3R)(s, st, p, 64, kOk);
         },
         resultNullPointer},
        // YCbCr 4:2:2: the planes before the size; a width below 2 is refused.
        {"YCbCr split null Cr plane, width 1",
         [](int l) {
             uint8_t* p[3] = {dstPlane(0, 0), dstPlane(1, 0), nullptr};
             const int32_t st[3] = {64, 64, 64};
             return QX_T(zebiYCbCr422_8u_C2P3R)(src(), 64, p, st, kW1);
         },
         resultNullPointer},
        {"YCbCr merge width 1",
         [](int l) {
             const uint8_t* s[3] = {srcPlane(0, 0), srcPlane(1, 0), srcPlane(2, 0)};
             const int32_t st[3] = {64, 64, 64};
             return QX_T(zebiYCbCr422_8u_P3C2R)(s, st, dst(), 64, kW1);
         },
         resultBadSize},
        // Gamma: pointer, width, height, then the step.
        {"gamma null image, width 0, step 0", [](int l) { return QX_T(zebiGammaFwd_8u_C3IR)(nullptr, 0, kW0); }, resultNullPointer},
        {"gamma IP3R null plane 2, width 0, step 0",
         [](int l) {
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
    const std::vector<Case> cases = orderCases();
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            randomArenas(rng);
            const std::vector<uint8_t> before = dstArena();
            EXPECT_EQ(c.expect, c.call(level));
            if (c.expect < 0) {
                EXPECT_TRUE(before == dstArena()) << "written after a refusal";
            }
        }
    });
}

}  // namespace
