// Cubic resize through the exports: every level against a model of its own
// sum orders on many plans, tiles and border modes; exact weights that every
// level must give alike; a ramp worked by hand; the check order with nothing
// written on refusal; clipping; the index lists and the source origin; border
// flags reading only the promised memory; absurd cubic parameters; tiles on
// two threads.
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "qxtest.h"
#include "resize/cubic_internal.h"
#include "test_copy_layout_support.h"
#include "test_resize_cubic_model.h"
#include "test_resize_util.h"

using resizetest::Memory;
using resizetest::sz;

namespace {

namespace tables = qx::tables;

struct Layout {
    const char* name;
    int bytes;
    int channels;
};
const Layout layouts[] = {{"8u C1", 1, 1}, {"8u C3", 1, 3}, {"8u C4", 1, 4}, {"16u C1", 2, 1}, {"16u C3", 2, 3}};

ResultCode resize(const Layout& l, int level, const void* src, int32_t srcStep, void* dst, int32_t dstStep,
                  PixelOffset offset, RegionSize size, int32_t border, const uint8_t* plan, uint8_t* buffer) {
    const uint8_t* s8 = static_cast<const uint8_t*>(src);
    uint8_t* d8 = static_cast<uint8_t*>(dst);
    const uint16_t* s16 = static_cast<const uint16_t*>(src);
    uint16_t* d16 = static_cast<uint16_t*>(dst);
    if (l.bytes == 1 && l.channels == 1)
        return qxtest::impl(tables::zebiResizeCubic_8u_C1R, level)(s8, srcStep, d8, dstStep, offset, size, border,
                                                                   nullptr, plan, buffer);
    if (l.bytes == 1 && l.channels == 3)
        return qxtest::impl(tables::zebiResizeCubic_8u_C3R, level)(s8, srcStep, d8, dstStep, offset, size, border,
                                                                   nullptr, plan, buffer);
    if (l.bytes == 1)
        return qxtest::impl(tables::zebiResizeCubic_8u_C4R, level)(s8, srcStep, d8, dstStep, offset, size, border,
                                                                   nullptr, plan, buffer);
    if (l.channels == 1)
        return qxtest::impl(tables::zebiResizeCubic_16u_C1R, level)(s16, srcStep, d16, dstStep, offset, size, border,
                                                                    nullptr, plan, buffer);
    return qxtest::impl(tables::zebiResizeCubic_16u_C3R, level)(s16, srcStep, d16, dstStep, offset, size, border,
                                                                nullptr, plan, buffer);
}

// A cubic plan built at level 0 (the weights are the same whichever level
// reads them).
struct CubicPlan {
    RegionSize src, dst;
    Memory plan;
    std::vector<uint8_t> init;
    CubicPlan(RegionSize s, RegionSize d, float b, float c, int misalign = 0)
        : src(s), dst(d), plan(sizes(s, d).first, misalign), init(sizes(s, d).second + 64) {
        EXPECT_EQ(resultOk, qxtest::impl(tables::zebiResizeCubicInit_8u, 0)(s, d, b, c, plan.get(), init.data()));
    }
    static std::pair<size_t, size_t> sizes(RegionSize s, RegionSize d) {
        int32_t p = 0, i = 0;
        EXPECT_EQ(resultOk, qxtest::impl(tables::zebiResizeGetSize_8u, 0)(s, d, resampleCubic, 0, &p, &i));
        return {static_cast<size_t>(p), static_cast<size_t>(i)};
    }
    const qx::ResizePlan& header() { return plan.plan(); }
    size_t bufferSize(RegionSize tile, int channels) {
        int32_t n = 0;
        qxtest::impl(tables::zebiResizeGetBufferSize_8u, 0)(plan.get(), tile, channels, &n);
        return static_cast<size_t>(n);
    }
    int32_t originX(int32_t x) { return static_cast<int32_t>(cubicmodel::origin(x, header().xAxis)); }
    int32_t originY(int32_t y) { return static_cast<int32_t>(cubicmodel::origin(y, header().yAxis)); }
};

// A source image with a margin of two pixels on every side (what the
// in-memory flags may reach), rows padded by `pad` samples.
struct SourceImage {
    int width, height, channels, bytes;
    ptrdiff_t step;  // samples
    std::vector<uint8_t> store;
    uint8_t* base;   // absolute pixel (0, 0)
    SourceImage(int w, int h, const Layout& l, qxtest::Random& rng, int pad = 3)
        : width(w), height(h), channels(l.channels), bytes(l.bytes), step((w + 4) * l.channels + pad) {
        store.resize(static_cast<size_t>(step * (h + 4) * bytes + 64));
        rng.fill(store.data(), store.size());
        base = store.data() + (2 * step + 2 * channels) * bytes;
    }
    const void* at(int X, int Y) const { return base + (Y * step + X * channels) * bytes; }
    int32_t stepBytes() const { return static_cast<int32_t>(step * bytes); }
    void set(int X, int Y, int c, int v) {
        uint8_t* p = base + (Y * step + X * channels + c) * bytes;
        if (bytes == 1)
            *p = static_cast<uint8_t>(v);
        else {
            const uint16_t s = static_cast<uint16_t>(v);
            memcpy(p, &s, 2);
        }
    }
};

std::vector<int> model(int level, const SourceImage& s, const qx::ResizePlan& p, int x, int y, int w, int h,
                       int border) {
    if (s.bytes == 1) {
        const cubicmodel::Source<uint8_t> m{s.base, s.step, s.channels};
        return cubicmodel::tile(level, m, p, x, y, w, h, border);
    }
    const cubicmodel::Source<uint16_t> m{reinterpret_cast<const uint16_t*>(s.base), s.step, s.channels};
    return cubicmodel::tile(level, m, p, x, y, w, h, border);
}

// The samples of a destination region, row after row.
std::vector<int> samplesOf(const qxtest::GuardedImage& img, int bytes) {
    std::vector<int> v;
    for (int y = 0; y < img.height(); ++y) {
        const uint8_t* r = img.row(y);
        for (int i = 0; i < img.rowBytes(); i += bytes) {
            if (bytes == 1) {
                v.push_back(r[i]);
            } else {
                uint16_t s;
                memcpy(&s, r + i, 2);
                v.push_back(s);
            }
        }
    }
    return v;
}

::testing::AssertionResult sameSamples(const std::vector<int>& expect, const std::vector<int>& got, int rowSamples) {
    if (expect.size() != got.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (size_t i = 0; i < got.size(); ++i)
        if (expect[i] != got[i])
            return ::testing::AssertionFailure() << "sample " << i % rowSamples << " of row " << i / rowSamples
                                                 << ": got " << got[i] << ", expected " << expect[i];
    return ::testing::AssertionSuccess();
}

// One tile through one level, checked against the model of that level: the
// region's samples, nothing written around it, the work buffer (of exactly
// the reported size) kept within bounds.
void checkTile(int level, const Layout& l, CubicPlan& cp, const SourceImage& src, int x, int y, int w, int h,
               int border, int bufferMisalign, bool upwardDst = false) {
    const qx::ResizePlan& p = cp.header();
    const int cw = w < p.xAxis.dstLen - x ? w : p.xAxis.dstLen - x;
    const int chh = h < p.yAxis.dstLen - y ? h : p.yAxis.dstLen - y;
    const int rowBytes = cw * l.channels * l.bytes;
    const int dstStep = rowBytes + 2 * l.bytes + 4;
    qxtest::GuardedImage dst(rowBytes, chh, upwardDst ? -dstStep : dstStep, l.bytes == 1 ? 3 : 2);
    Memory buffer(cp.bufferSize(sz(w, h), l.channels), bufferMisalign);
    const ResultCode expectCode = w > p.xAxis.dstLen || h > p.yAxis.dstLen ? resultTileClipped : resultOk;
    ASSERT_EQ(expectCode, resize(l, level, src.at(cp.originX(x), cp.originY(y)), src.stepBytes(), dst.data(),
                                 dst.step(), PixelOffset{x, y}, sz(w, h), border, cp.plan.get(), buffer.get()));
    EXPECT_TRUE(dst.intact()) << dst.firstDamage();
    EXPECT_TRUE(buffer.guardsIntact());
    EXPECT_TRUE(sameSamples(model(level, src, p, x, y, w, h, border), samplesOf(dst, l.bytes), cw * l.channels));
}

std::string planName(RegionSize s, RegionSize d) {
    return std::to_string(s.width) + "x" + std::to_string(s.height) + "->" + std::to_string(d.width) + "x" +
           std::to_string(d.height);
}

// ---- every level against the model of its sums ----------------------------------------

TEST(ResizeCubic, EveryLevelMatchesTheModelOfItsSumOrders) {
    struct PlanCase {
        RegionSize src, dst;
        float b, c;
    };
    const PlanCase plans[] = {
        {{4, 4}, {8, 8}, 0.0f, 0.5f},         // the smallest source, every band
        {{7, 5}, {17, 13}, 1.0f / 3, 1.0f / 3},
        {{19, 17}, {7, 6}, 0.5f, 0.3f},       // reduction
        {{41, 13}, {8, 5}, 0.0f, 0.75f},      // steps of five source columns, then several rows
        {{5, 9}, {65, 16}, 1.0f, 0.0f},       // wide inner rows
        {{12, 6}, {63, 31}, 0.25f, 0.6f},
        {{6, 40}, {33, 7}, 0.0f, 0.5f},
        {{4, 4}, {2, 1}, 0.0f, 0.5f},         // counts 1 and 1 across, 0 and 0 down
        {{5, 4}, {1, 3}, 1.0f / 3, 1.0f / 3},
    };
    struct TileCase {
        int x, y, w, h;  // negative w or h: the whole destination plus that much
    };
    const TileCase tilesOf[] = {{0, 0, 0, 0}, {1, 2, 5, 3}, {3, 1, -2, -1}, {2, 0, 1, 200}};
    const int borders[] = {0x01, 0xF0, 0x11, 0x21, 0x41, 0x81, 0x71, 0xF1, 0xB1};
    qxtest::Random rng(7);
    for (const PlanCase& pc : plans) {
        CubicPlan cp(pc.src, pc.dst, pc.b, pc.c, 24);
        for (const Layout& l : layouts) {
            SourceImage src(pc.src.width, pc.src.height, l, rng);
            qxtest::forEachLevel([&](int level) {
                for (const TileCase& tc : tilesOf) {
                    const int x = tc.x < pc.dst.width ? tc.x : 0, y = tc.y < pc.dst.height ? tc.y : 0;
                    const int w = tc.w > 0 ? tc.w : pc.dst.width - x - tc.w;
                    const int h = tc.h > 0 ? tc.h : pc.dst.height - y - tc.h;
                    for (int border : borders) {
                        SCOPED_TRACE(planName(pc.src, pc.dst) + " " + l.name + " tile " + std::to_string(x) + "," +
                                     std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h) +
                                     " border " + std::to_string(border));
                        checkTile(level, l, cp, src, x, y, w, h, border, (x * 7 + border) % 61);
                        if (HasFailure()) return;
                    }
                }
            });
        }
    }
}

// Random plans, tiles (some reaching past the destination or wider than it)
// and accepted border values, every layout and level against the model.
TEST(ResizeCubic, RandomTilesMatchTheModel) {
    qxtest::Random rng(15);
    const float params[][2] = {{0.0f, 0.5f}, {1.0f / 3, 1.0f / 3}, {1.0f, 0.0f}, {0.5f, 0.3f}, {-0.4f, 1.3f}};
    const int rounds = qxtest::emulated() ? 80 : 800;
    for (int round = 0; round < rounds; ++round) {
        const RegionSize s = sz(rng.uniform(4, 21), rng.uniform(4, 21));
        const RegionSize d = sz(rng.uniform(1, 45), rng.uniform(1, 45));
        const float* bc = params[rng.uniform(0, 4)];
        CubicPlan cp(s, d, bc[0], bc[1], rng.uniform(0, 63));
        const Layout& l = layouts[rng.uniform(0, 4)];
        SourceImage src(s.width, s.height, l, rng, rng.uniform(0, 5));
        const int x = rng.uniform(0, d.width - 1), y = rng.uniform(0, d.height - 1);
        const int w = rng.uniform(1, d.width + 2), h = rng.uniform(1, d.height + 2);
        const int flags = rng.uniform(0, 16);
        const int border = flags == 16 ? 0xF0 : (flags << 4) | 1;
        const int misalign = rng.uniform(0, 63);
        qxtest::forEachLevel([&](int level) {
            SCOPED_TRACE(planName(s, d) + " " + l.name + " tile " + std::to_string(x) + "," + std::to_string(y) +
                         " " + std::to_string(w) + "x" + std::to_string(h) + " border " + std::to_string(border));
            checkTile(level, l, cp, src, x, y, w, h, border, misalign);
        });
        if (HasFailure()) return;
    }
}

// Weights whose products and sums are exact make every level, and the border
// and the inner path, give the same samples.
TEST(ResizeCubic, ExactWeightsGiveTheSameSamplesAtEveryLevel) {
    qxtest::Random rng(11);
    // Identity with B = 0: the weights are 0, 1, 0, 0 and every sample comes back.
    for (const Layout& l : layouts) {
        CubicPlan cp(sz(7, 7), sz(7, 7), 0.0f, 0.75f);
        SourceImage src(7, 7, l, rng);
        qxtest::forEachLevel([&](int level) {
            for (int border : {0x01, 0xF0, 0x51}) {
                SCOPED_TRACE(std::string(l.name) + " border " + std::to_string(border));
                const int rowBytes = 7 * l.channels * l.bytes;
                qxtest::GuardedImage dst(rowBytes, 7, rowBytes);
                Memory buffer(cp.bufferSize(sz(7, 7), l.channels));
                ASSERT_EQ(resultOk, resize(l, level, src.at(0, 0), src.stepBytes(), dst.data(), dst.step(),
                                           PixelOffset{0, 0}, sz(7, 7), border, cp.plan.get(), buffer.get()));
                for (int y = 0; y < 7; ++y)
                    ASSERT_EQ(0, memcmp(src.at(0, y), dst.row(y), static_cast<size_t>(rowBytes))) << "row " << y;
            }
        });
    }
    // Doubling with B = 0, C = 0.5: weights of seven bits, 8-bit samples.
    for (int li = 0; li < 3; ++li) {
        const Layout& l = layouts[li];
        CubicPlan cp(sz(13, 9), sz(26, 18), 0.0f, 0.5f);
        SourceImage src(13, 9, l, rng);
        const int rowBytes = 26 * l.channels;
        std::vector<uint8_t> first[2];
        qxtest::forEachLevel([&](int level) {
            for (int border : {0x01, 0xF0}) {
                SCOPED_TRACE(std::string(l.name) + " border " + std::to_string(border));
                qxtest::GuardedImage dst(rowBytes, 18, rowBytes);
                Memory buffer(cp.bufferSize(sz(26, 18), l.channels));
                ASSERT_EQ(resultOk, resize(l, level, src.at(0, 0), src.stepBytes(), dst.data(), dst.step(),
                                           PixelOffset{0, 0}, sz(26, 18), border, cp.plan.get(), buffer.get()));
                std::vector<uint8_t>& reference = first[border == 1 ? 0 : 1];
                if (level == 0) reference = dst.pixels();
                EXPECT_EQ(reference, dst.pixels());
            }
        });
    }
}

// A ramp of 40 per column, constant down the rows, doubled with the
// Catmull-Rom weights (B = 0, C = 0.5): the edge taps replicate column 0 and
// column 3, the middle reproduces the ramp exactly.
TEST(ResizeCubic, RampWorkedByHand) {
    // Exact sums of the eight destination columns before rounding.
    const double exact[8] = {-2.8125, 7.1875, 29.0625, 50, 70, 90.9375, 112.8125, 122.8125};
    qxtest::Random rng(3);
    for (const Layout& l : layouts) {
        CubicPlan cp(sz(4, 4), sz(8, 8), 0.0f, 0.5f);
        SourceImage src(4, 4, l, rng);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                for (int c = 0; c < l.channels; ++c) src.set(x, y, c, 40 * x + 10 * c);
        qxtest::forEachLevel([&](int level) {
            SCOPED_TRACE(l.name);
            const int rowBytes = 8 * l.channels * l.bytes;
            qxtest::GuardedImage dst(rowBytes, 8, rowBytes + 8);
            Memory buffer(cp.bufferSize(sz(8, 8), l.channels));
            ASSERT_EQ(resultOk, resize(l, level, src.at(0, 0), src.stepBytes(), dst.data(), dst.step(),
                                       PixelOffset{0, 0}, sz(8, 8), borderKindReplicate, cp.plan.get(), buffer.get()));
            const std::vector<int> got = samplesOf(dst, l.bytes);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    for (int c = 0; c < l.channels; ++c) {
                        const int expect = static_cast<int>(lround(fmax(0.0, exact[x] + 10 * c)));
                        EXPECT_EQ(expect, got[static_cast<size_t>((y * 8 + x) * l.channels + c)])
                            << "x " << x << " y " << y << " channel " << c;
                    }
        });
    }
}

// ---- checks --------------------------------------------------------------------------------

TEST(ResizeCubic, ChecksComeInOrderAndWriteNothing) {
    CubicPlan cp(sz(6, 5), sz(9, 7), 0.0f, 0.5f);
    Memory linear(4096), nearest(4096), antialiased(cp.plan.size());
    ASSERT_EQ(resultOk, zebiResizeLinearInit_16u(sz(6, 5), sz(9, 7), linear.get()));
    ASSERT_EQ(resultOk, zebiResizeNearestInit_8u(sz(6, 5), sz(9, 7), nearest.get()));
    memcpy(antialiased.get(), cp.plan.get(), cp.plan.size());
    // The copy is a plan of its own only where its header sits at the same
    // distance from a 64-byte boundary; its tables still point into cp.
    antialiased.plan().antialias = 1;
    Memory badTag(cp.plan.size());
    memcpy(badTag.get(), cp.plan.get(), cp.plan.size());
    badTag.plan().tag ^= 1;

    struct Case {
        const char* name;
        int32_t border;
        bool nullSrc, nullDst, nullPlan, nullBuffer;
        uint8_t* plan;  // null: the cubic plan
        int32_t w, h, x, y;
        int srcStepExtra, dstStepExtra;
        ResultCode expect8, expect16;
    };
    uint8_t* const good = nullptr;
    const Case cases[] = {
        {"border 0", 0x00, true, true, true, true, good, 3, 3, 0, 0, 0, 0, resultBadBorder, resultBadBorder},
        {"constant border", 0x06, true, true, true, true, good, 3, 3, 0, 0, 0, 0, resultBadBorder, resultBadBorder},
        {"flag without kind", 0x10, false, false, false, false, good, 3, 3, 0, 0, 0, 0, resultBadBorder, resultBadBorder},
        {"0xF2", 0xF2, false, false, false, false, good, 3, 3, 0, 0, 0, 0, resultBadBorder, resultBadBorder},
        {"0x100", 0x100, false, false, false, false, good, 3, 3, 0, 0, 0, 0, resultBadBorder, resultBadBorder},
        {"0x101", 0x101, false, false, false, false, good, 3, 3, 0, 0, 0, 0, resultBadBorder, resultBadBorder},
        {"-1", -1, true, true, true, true, good, 3, 3, 0, 0, 0, 0, resultBadBorder, resultBadBorder},
        {"null source", 0x01, true, false, false, false, good, 3, 3, 0, 0, 0, 0, resultNullPointer, resultNullPointer},
        {"null destination", 0xF0, false, true, false, false, good, 0, 0, 0, 0, 0, 0, resultNullPointer, resultNullPointer},
        {"null plan", 0x01, false, false, true, false, good, 3, 3, 0, 0, 0, 0, resultNullPointer, resultNullPointer},
        {"null buffer", 0x01, false, false, false, true, good, 3, 3, 0, 0, 0, 0, resultNullPointer, resultNullPointer},
        {"zero width before tag", 0x01, false, false, false, false, badTag.get(), 0, 3, 0, 0, 0, 0, resultNothingToDo, resultNothingToDo},
        {"zero height, negative width", 0x01, false, false, false, false, good, -5, 0, 0, 0, 0, 0, resultNothingToDo, resultNothingToDo},
        {"negative width, bad tag", 0x01, false, false, false, false, badTag.get(), -5, 3, 0, 0, 0, 0, resultBadPlan, resultBadPlan},
        {"negative width", 0x01, false, false, false, false, good, -5, 3, 0, 0, 0, 0, resultBadSize, resultBadSize},
        {"negative height, odd step", 0x01, false, false, false, false, good, 3, -1, 0, 0, 1, 0, resultBadSize, resultBadSize},
        {"odd source step", 0x01, false, false, false, false, good, 3, 3, 0, 0, 1, 0, resultOk, resultBadStep},
        {"odd destination step", 0x01, false, false, false, false, good, 3, 3, 0, 0, 0, 1, resultOk, resultBadStep},
        {"odd step, offset beyond", 0x01, false, false, false, false, good, 3, 3, 9, 0, 0, 1, resultOutOfRange, resultBadStep},
        {"offset x at the width", 0x01, false, false, false, false, good, 3, 3, 9, 0, 0, 0, resultOutOfRange, resultOutOfRange},
        {"offset y at the height", 0x01, false, false, false, false, good, 3, 3, 0, 7, 0, 0, resultOutOfRange, resultOutOfRange},
        {"negative offset", 0x01, false, false, false, false, good, 3, 3, 0, -1, 0, 0, resultOutOfRange, resultOutOfRange},
        {"linear plan, offset beyond", 0x01, false, false, false, false, linear.get(), 3, 3, 9, 0, 0, 0, resultOutOfRange, resultOutOfRange},
        {"antialiasing", 0x01, false, false, false, false, antialiased.get(), 3, 3, 0, 0, 0, 0, resultUnsupportedMode, resultUnsupportedMode},
        {"linear plan", 0x01, false, false, false, false, linear.get(), 3, 3, 0, 0, 0, 0, resultBadPlan, resultBadPlan},
        {"nearest plan", 0xF0, false, false, false, false, nearest.get(), 3, 3, 0, 0, 0, 0, resultBadPlan, resultBadPlan},
    };
    qxtest::Random rng(5);
    for (const Layout& l : layouts) {
        SourceImage src(6, 5, l, rng);
        qxtest::forEachLevel([&](int level) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(l.name) + ": " + c.name);
                const int rowBytes = 9 * l.channels * l.bytes;
                qxtest::GuardedImage dst(rowBytes, 7, rowBytes + 4 + c.dstStepExtra);
                Memory buffer(cp.bufferSize(sz(9, 7), l.channels));
                const std::vector<uint8_t> before = dst.snapshot();
                const ResultCode expect = l.bytes == 1 ? c.expect8 : c.expect16;
                const ResultCode got =
                    resize(l, level, c.nullSrc ? nullptr : src.at(0, 0), src.stepBytes() + c.srcStepExtra,
                           c.nullDst ? nullptr : dst.data(), dst.step(), PixelOffset{c.x, c.y}, sz(c.w, c.h),
                           c.border, c.nullPlan ? nullptr : (c.plan != nullptr ? c.plan : cp.plan.get()),
                           c.nullBuffer ? nullptr : buffer.get());
                EXPECT_EQ(expect, got);
                if (got != resultOk) {
                    EXPECT_EQ(before, dst.snapshot());
                    EXPECT_TRUE(buffer.untouched());
                }
            }
        });
    }
    // Every one of the 17 accepted border values passes, with or without a
    // border-value pointer.
    SourceImage src(6, 5, layouts[0], rng);
    std::vector<uint8_t> out(9 * 7);
    Memory buffer(cp.bufferSize(sz(9, 7), 1));
    const uint8_t value = 7;
    int accepted = 0;
    for (int32_t border = -2; border <= 0x1F2; ++border) {
        const ResultCode r = zebiResizeCubic_8u_C1R(static_cast<const uint8_t*>(src.at(0, 0)), src.stepBytes(),
                                                    out.data(), 9, PixelOffset{0, 0}, sz(9, 7), border,
                                                    border % 2 ? &value : nullptr, cp.plan.get(), buffer.get());
        if (r == resultOk) {
            ++accepted;
        } else {
            EXPECT_EQ(resultBadBorder, r) << border;
        }
    }
    EXPECT_EQ(17, accepted);
}

// ---- clipping ----------------------------------------------------------------------------------

TEST(ResizeCubic, TilesAreClippedToTheDestination) {
    CubicPlan cp(sz(5, 6), sz(11, 9), 0.5f, 0.3f);
    qxtest::Random rng(9);
    struct Case {
        int x, y, w, h;
    };
    // Two rows at the bottom; the full height plus one (48); one column at the
    // right edge of an overhanging tile; a tile larger than the destination
    // at an offset (48, clipped by the offset too).
    const Case cases[] = {{0, 7, 11, 2}, {0, 0, 11, 10}, {10, 0, 5, 9}, {4, 5, 12, 3}, {3, 8, 2, 4}};
    for (const Layout& l : layouts) {
        SourceImage src(5, 6, l, rng);
        qxtest::forEachLevel([&](int level) {
            for (const Case& c : cases)
                for (int border : {0x01, 0xF0}) {
                    SCOPED_TRACE(std::string(l.name) + " tile at " + std::to_string(c.x) + "," + std::to_string(c.y));
                    checkTile(level, l, cp, src, c.x, c.y, c.w, c.h, border, 5);
                }
        });
    }
}

// The drivers repeat the border test: the 16-bit drivers answer -225, the
// 8-bit ones (which pass the call on) answer 0; neither writes anything.
TEST(ResizeCubic, DriversRepeatTheBorderTest) {
    CubicPlan cp(sz(6, 5), sz(9, 7), 0.0f, 0.5f);
    const qx::CubicKernels* tablesOf[] = {&qx::sse2::cubicKernels, &qx::ssse3::cubicKernels, &qx::sse42::cubicKernels,
                                          &qx::avx::cubicKernels, &qx::avx2::cubicKernels};
    qxtest::Random rng(13);
    qxtest::forEachLevel([&](int level) {
        const qx::CubicKernels& k = *tablesOf[level];
        for (int border : {0x00, 0x06, 0x10, 0x1F1}) {
            for (int li = 0; li < 5; ++li) {
                const Layout& l = layouts[li];
                SourceImage src(6, 5, l, rng);
                const int rowBytes = 9 * l.channels * l.bytes;
                qxtest::GuardedImage dst(rowBytes, 7, rowBytes);
                Memory buffer(cp.bufferSize(sz(9, 7), l.channels));
                const std::vector<uint8_t> before = dst.snapshot();
                ResultCode r;
                if (l.bytes == 1)
                    r = k.driver8u[li](static_cast<const uint8_t*>(src.at(0, 0)), src.stepBytes(), dst.data(),
                                       dst.step(), 0, 0, 9, 7, border, nullptr, cp.plan.get(), buffer.get());
                else
                    r = k.driver16u[li - 3](static_cast<const uint16_t*>(src.at(0, 0)), src.stepBytes(),
                                            reinterpret_cast<uint16_t*>(dst.data()), dst.step(), 0, 0, 9, 7, border,
                                            nullptr, cp.plan.get(), buffer.get());
                EXPECT_EQ(l.bytes == 1 ? resultOk : resultBadBorder, r) << l.name << " border " << border;
                EXPECT_EQ(before, dst.snapshot());
                EXPECT_TRUE(buffer.untouched());
            }
        }
    });
}

// ---- the work buffer and the source origin -------------------------------------------------------

// One axis of 4 -> 8 pixels: indices -1 0 0 1 1 2 2 3. The index lists lie
// at the very start of the work buffer, whatever its alignment, relative to
// the tile's source origin.
TEST(ResizeCubic, IndexListsAreRelativeToTheTileOrigin) {
    CubicPlan cp(sz(4, 4), sz(8, 8), 0.0f, 0.5f);
    struct Case {
        int x, w;
        std::vector<int> list;  // x list in pixels
    };
    const Case cases[] = {
        {0, 8, {-1, 0, 0, 1, 1, 2, 2, 3}},
        {2, 4, {-1, 0, 0, 1}},
        {3, 2, {0, 0}},
        {6, 5, {-1, 0}},  // clipped to two columns, origin 3
    };
    qxtest::Random rng(2);
    for (int li : {0, 1, 4}) {
        const Layout& l = layouts[li];
        SourceImage src(4, 4, l, rng);
        qxtest::forEachLevel([&](int level) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(l.name) + " x " + std::to_string(c.x));
                Memory buffer(cp.bufferSize(sz(c.w, c.w), l.channels), 13);
                std::vector<uint8_t> out(static_cast<size_t>(8 * 8 * 4 * 2));
                ASSERT_EQ(resultOk, resize(l, level, src.at(cp.originX(c.x), cp.originY(c.x)), src.stepBytes(),
                                           out.data(), 8 * 4 * 2, PixelOffset{c.x, c.x}, sz(c.w, c.w), 0x01,
                                           cp.plan.get(), buffer.get()));
                const int n = static_cast<int>(c.list.size());
                std::vector<int32_t> lists(static_cast<size_t>(2 * n));
                memcpy(lists.data(), buffer.get(), lists.size() * 4);
                for (int i = 0; i < n; ++i) {
                    EXPECT_EQ(l.channels * c.list[static_cast<size_t>(i)], lists[static_cast<size_t>(i)]) << "column " << i;
                    EXPECT_EQ(c.list[static_cast<size_t>(i)], lists[static_cast<size_t>(n + i)]) << "row " << i;
                }
                EXPECT_TRUE(buffer.guardsIntact());
            }
        });
    }
}

// With reduced lengths 1 and 49 the quotient 1/49, times 49, lies just below
// 1: the tile at offset 49 has origin 0, and its pixels follow from there.
TEST(ResizeCubic, SourceOriginFormsTheQuotientFirst) {
    CubicPlan cp(sz(4, 4), sz(196, 196), 0.0f, 0.5f);
    ASSERT_EQ(0, cp.originX(49));
    qxtest::Random rng(4);
    for (const Layout& l : layouts) {
        SourceImage src(4, 4, l, rng);
        qxtest::forEachLevel([&](int level) {
            SCOPED_TRACE(l.name);
            checkTile(level, l, cp, src, 49, 49, 6, 3, 0x01, 0);
            checkTile(level, l, cp, src, 48, 98, 5, 2, 0xF0, 0);
        });
    }
}

// Rows at decreasing addresses in the source and the destination: the
// 16-bit steps reach the kernels halved with their sign.
TEST(ResizeCubic, NegativeStepsWalkUpward) {
    CubicPlan cp(sz(9, 7), sz(20, 5), 0.5f, 0.3f);
    qxtest::Random rng(14);
    for (const Layout& l : layouts) {
        SourceImage src(9, 7, l, rng);
        SourceImage upward = src;  // the same rows, last first
        upward.base = upward.store.data() + (src.base - src.store.data()) + 6 * src.step * src.bytes;
        upward.step = -src.step;
        qxtest::forEachLevel([&](int level) {
            for (int border : {0x01, 0xF0, 0x61}) {
                SCOPED_TRACE(std::string(l.name) + " border " + std::to_string(border));
                checkTile(level, l, cp, upward, 0, 0, 20, 5, border, 0, true);
                checkTile(level, l, cp, upward, 3, 1, 9, 3, border, 0, false);
                checkTile(level, l, cp, src, 2, 2, 17, 3, border, 0, true);
            }
        });
    }
}

// ---- border flags read only the promised memory ------------------------------------------------------

// The source sits in memory with exactly the rows and columns its border
// flags promise (two per flagged side, packed rows), between inaccessible
// pages: a tap beyond them faults.
TEST(ResizeCubic, BorderFlagsReadOnlyThePromisedMemory) {
    struct PlanCase {
        RegionSize src, dst;
    };
    const PlanCase plans[] = {{{5, 4}, {13, 11}}, {{9, 8}, {4, 4}}, {{4, 6}, {4, 6}}};
    qxtest::Random rng(8);
    for (const PlanCase& pc : plans) {
        CubicPlan cp(pc.src, pc.dst, 1.0f / 3, 1.0f / 3);
        for (const Layout& l : layouts) {
            qxtest::forEachLevel([&](int level) {
                for (int border = 0x01; border <= 0xF1; border += 0x10) {
                    for (int variant = 0; variant < 2; ++variant) {
                        const int b = variant == 0 ? border : 0xF0;
                        if (variant == 1 && border != 0x01) continue;
                        SCOPED_TRACE(planName(pc.src, pc.dst) + " " + l.name + " border " + std::to_string(b));
                        const int mt = b & 0x10 ? 2 : 0, mb = b & 0x20 ? 2 : 0;
                        const int ml = b & 0x40 ? 2 : 0, mr = b & 0x80 ? 2 : 0;
                        const int rowSamples = (pc.src.width + ml + mr) * l.channels;
                        const int rows = pc.src.height + mt + mb;
                        layouttest::FencedBytes mem(static_cast<size_t>(rowSamples * rows * l.bytes));
                        // The image's first byte right after a fence, then its
                        // last byte right before one.
                        for (int placement = 0; placement < 2; ++placement) {
                            uint8_t* first = placement == 0 ? mem.atStart() : mem.atEnd();
                            rng.fill(first, static_cast<size_t>(rowSamples * rows * l.bytes));
                            SourceImage view(1, 1, l, rng);  // only its description is replaced
                            view.width = pc.src.width;
                            view.height = pc.src.height;
                            view.step = rowSamples;
                            view.base = first + (mt * rowSamples + ml * l.channels) * l.bytes;
                            checkTile(level, l, cp, view, 0, 0, pc.dst.width, pc.dst.height, b, 0);
                            if (HasFailure()) return;
                        }
                    }
                }
            });
        }
    }
}

// ---- absurd cubic parameters ----------------------------------------------------------------------------

// Sums beyond the 32-bit range saturate as their value says, at every level
// and in the border and inner kernels alike: B = 1e4 gives 8-bit sums past
// +2e9, C = 1e4 16-bit sums past 1e11, and B = 1e30 sums that overflow to
// infinity; the model settles each sample. A parameter that is not a number
// makes every sum not a number, and every sample 0 at every level.
TEST(ResizeCubic, SumsBeyondTheRangeSaturate) {
    qxtest::Random rng(6);
    const struct { float b, c; } params[] = {{NAN, 0.0f}, {0.0f, NAN}, {1e4f, 0.0f}, {0.0f, 1e4f}, {1e30f, 0.0f}};
    for (const auto& pc : params) {
        CubicPlan cp(sz(6, 6), sz(15, 14), pc.b, pc.c);
        for (const Layout& l : layouts) {
            SourceImage src(6, 6, l, rng);
            const int top = l.bytes == 1 ? 255 : 65535;
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 6; ++x)
                    for (int c = 0; c < l.channels; ++c)
                        src.set(x, y, c, (1 + (x * 37 + y * 11 + c * 5) % 200) * (top / 255));
            int saturatedSomewhere = 0;
            qxtest::forEachLevel([&](int level) {
                for (int border : {0x01, 0xF0}) {
                    SCOPED_TRACE(std::string(l.name) + " B " + std::to_string(pc.b) + " C " + std::to_string(pc.c) +
                                 " border " + std::to_string(border));
                    checkTile(level, l, cp, src, 0, 0, 15, 14, border, 0);
                    const int rowBytes = 15 * l.channels * l.bytes;
                    qxtest::GuardedImage dst(rowBytes, 14, rowBytes);
                    Memory buffer(cp.bufferSize(sz(15, 14), l.channels));
                    ASSERT_EQ(resultOk, resize(l, level, src.at(0, 0), src.stepBytes(), dst.data(), dst.step(),
                                               PixelOffset{0, 0}, sz(15, 14), border, cp.plan.get(), buffer.get()));
                    const std::vector<int> got = samplesOf(dst, l.bytes);
                    for (size_t i = 0; i < got.size(); ++i) {
                        if (isnan(pc.b) || isnan(pc.c)) {
                            ASSERT_EQ(0, got[i]) << i;
                        }
                        saturatedSomewhere += got[i] == top;
                    }
                }
            });
            if (!isnan(pc.b) && !isnan(pc.c)) {
                EXPECT_GT(saturatedSomewhere, 0) << l.name;
            }
        }
    }
}

// The inner kernel converts without bringing its sums into range first only
// where the weights bound every sum below the 32-bit range. On an identity
// plan the taps of each axis weigh B/6, 1 - B/3, B/6 and 0, and a
// checkerboard of 0 and the top sample makes every sum on a top pixel
// top (4 (B/6)^2 + (B/3 - 1)^2), the largest a sum of these weights can be:
// B = 6800 (8u) and B = 400 (16u) put it past 2^31 (2.6e9 and 2.3e9) while
// the bound 16 top (B/3 - 1)^2 (2.1e10 and 1.8e10) stays within a factor of
// ten of it. Every top pixel must saturate to the top sample, every other 0,
// at every level and through the inner kernel (0xF0) as the border one.
TEST(ResizeCubic, SumsJustPastTheIntegerRangeSaturateInTheInnerKernel) {
    qxtest::Random rng(14);
    for (const Layout& l : layouts) {
        const int top = l.bytes == 1 ? 255 : 65535;
        const float b = l.bytes == 1 ? 6800.0f : 400.0f;
        const int n = 9;
        CubicPlan cp(sz(n, n), sz(n, n), b, 0.0f);
        SourceImage src(n, n, l, rng);
        for (int y = -2; y < n + 2; ++y)
            for (int x = -2; x < n + 2; ++x)
                for (int c = 0; c < l.channels; ++c) src.set(x, y, c, (x + y) % 2 == 0 ? top : 0);
        qxtest::forEachLevel([&](int level) {
            for (int border : {0x01, 0xF0}) {
                SCOPED_TRACE(std::string(l.name) + " border " + std::to_string(border));
                checkTile(level, l, cp, src, 0, 0, n, n, border, 0);
                const int rowBytes = n * l.channels * l.bytes;
                qxtest::GuardedImage dst(rowBytes, n, rowBytes);
                Memory buffer(cp.bufferSize(sz(n, n), l.channels));
                ASSERT_EQ(resultOk, resize(l, level, src.at(0, 0), src.stepBytes(), dst.data(), dst.step(),
                                           PixelOffset{0, 0}, sz(n, n), border, cp.plan.get(), buffer.get()));
                const std::vector<int> got = samplesOf(dst, l.bytes);
                // The replicated edge breaks the pattern in the outer ring.
                const int e = border == 0xF0 ? 0 : 1;
                for (int y = e; y < n - e; ++y)
                    for (int x = e; x < n - e; ++x)
                        for (int c = 0; c < l.channels; ++c)
                            ASSERT_EQ((x + y) % 2 == 0 ? top : 0, got[(y * n + x) * l.channels + c])
                                << "pixel " << x << ", " << y << " channel " << c;
            }
        });
    }
}

// Within |B|, |C| < 1e16 no product or partial sum of single precision can
// overflow (each axis's four weights add up in magnitude to at most
// 1 + 2|B|/3 + |C|/2), so every sum is the one the model rounds, and a sum
// that lies clearly above the range gives the top sample and one clearly
// below it 0, whatever its magnitude: here against the exact sum, on
// two-valued images whose sums run to about 1e37, at every level, through
// the border and the inner kernels. From 1e16 on a sum can overflow single
// precision on the way; every sample whose terms pass the range of single
// precision is then 0 or the top sample.
TEST(ResizeCubic, SaturationByTheSumsSignHoldsBelowTenToTheSixteen) {
    qxtest::Random rng(12);
    const struct { float b, c; bool within; } params[] = {
        {9.9e15f, 0.0f, true},   {0.0f, 9.9e15f, true},       {-9.9e15f, 9.9e15f, true},
        {9.9e15f, -9.9e15f, true}, {3e12f, -4e15f, true},      {-7e9f, 0.0f, true},
        {0.0f, 1e30f, false},    {-1e30f, 0.0f, false},       {FLT_MAX, 0.0f, false},
        {0.0f, -FLT_MAX, false}, {FLT_MAX, FLT_MAX, false},    {0.0f, 3e16f, false},
    };
    const struct { RegionSize s, d; } shapes[] = {{sz(8, 8), sz(13, 11)}, {sz(7, 9), sz(5, 20)}};
    for (const auto& sh : shapes)
        for (const auto& pc : params) {
            CubicPlan cp(sh.s, sh.d, pc.b, pc.c);
            const qx::ResizePlan& p = cp.header();
            for (const Layout& l : layouts) {
                const int top = l.bytes == 1 ? 255 : 65535;
                SourceImage src(sh.s.width, sh.s.height, l, rng);
                for (int y = -2; y < sh.s.height + 2; ++y)
                    for (int x = -2; x < sh.s.width + 2; ++x)
                        for (int c = 0; c < l.channels; ++c) src.set(x, y, c, rng.next() % 2 ? top : 0);
                int settled = 0;
                qxtest::forEachLevel([&](int level) {
                    for (int border : {0x01, 0xF0}) {
                        SCOPED_TRACE(std::string(l.name) + " B " + std::to_string(pc.b) + " C " +
                                     std::to_string(pc.c) + " " + planName(sh.s, sh.d) + " border " +
                                     std::to_string(border));
                        const int rowBytes = sh.d.width * l.channels * l.bytes;
                        qxtest::GuardedImage dst(rowBytes, sh.d.height, rowBytes);
                        Memory buffer(cp.bufferSize(sh.d, l.channels));
                        ASSERT_EQ(resultOk, resize(l, level, src.at(0, 0), src.stepBytes(), dst.data(), dst.step(),
                                                   PixelOffset{0, 0}, sh.d, border, cp.plan.get(), buffer.get()));
                        EXPECT_TRUE(dst.intact());
                        const std::vector<int> got = samplesOf(dst, l.bytes);
                        size_t i = 0;
                        auto check = [&](const auto& m) {
                            cubicmodel::forEachPixel(p, 0, 0, sh.d.width, sh.d.height, border,
                                                     [&](const cubicmodel::PixelTaps& t) {
                                for (int c = 0; c < l.channels; ++c, ++i) {
                                    const cubicmodel::ExactSum e = cubicmodel::exactSum(m, t, c);
                                    const bool overflows = e.magnitude >= static_cast<long double>(FLT_MAX);
                                    if (!pc.within && overflows) {
                                        ASSERT_TRUE(got[i] == 0 || got[i] == top)
                                            << "sample " << i << ": " << got[i];
                                        continue;
                                    }
                                    ASSERT_FALSE(overflows) << "sample " << i;
                                    // Clearly above or below: beyond every rounding of the float sums.
                                    const long double margin = 1e-4L * e.magnitude;
                                    if (e.value > top + margin) {
                                        ASSERT_EQ(top, got[i]) << "sample " << i << ", sum " << double(e.value);
                                        ++settled;
                                    } else if (e.value < -margin) {
                                        ASSERT_EQ(0, got[i]) << "sample " << i << ", sum " << double(e.value);
                                        ++settled;
                                    }
                                }
                            });
                        };
                        if (l.bytes == 1)
                            check(cubicmodel::Source<uint8_t>{src.base, src.step, src.channels});
                        else
                            check(cubicmodel::Source<uint16_t>{reinterpret_cast<const uint16_t*>(src.base),
                                                               src.step, src.channels});
                        ASSERT_EQ(got.size(), i);
                    }
                });
                if (pc.within) {
                    EXPECT_GT(settled, 100) << l.name;
                }
            }
        }
}

// ---- threads and the host's road ------------------------------------------------------------------------

TEST(ResizeCubic, TilesOnTwoThreadsGiveTheBytesOfOne) {
    const RegionSize s = sz(64, 48), d = sz(100, 70);
    CubicPlan cp(s, d, 0.0f, 0.5f);
    qxtest::Random rng(10);
    for (int li : {1, 4}) {
        const Layout& l = layouts[li];
        SourceImage src(s.width, s.height, l, rng);
        const int32_t dstStep = d.width * l.channels * l.bytes;
        const RegionSize tile = sz(50, 35);
        auto run = [&](std::vector<uint8_t>& out, int first, int last) {
            Memory buffer(cp.bufferSize(tile, l.channels));
            for (int t = first; t < last; ++t) {
                const int x = 50 * (t % 2), y = 35 * (t / 2);
                uint8_t* at = out.data() + y * dstStep + x * l.channels * l.bytes;
                EXPECT_EQ(resultOk, resize(l, qxtest::machineLevel(), src.at(cp.originX(x), cp.originY(y)),
                                           src.stepBytes(), at, dstStep, PixelOffset{x, y}, tile, 0x01,
                                           cp.plan.get(), buffer.get()));
            }
        };
        std::vector<uint8_t> one(static_cast<size_t>(dstStep * d.height)), two(one.size());
        run(one, 0, 4);
        std::thread a([&] { run(two, 0, 2); });
        std::thread b([&] { run(two, 2, 4); });
        a.join();
        b.join();
        EXPECT_EQ(one, two) << l.name;
    }
}

// The host's calls by their public names: sizes, a plan from the 16-bit Init
// serving an 8-bit export and the other way round, the work buffer, a tile.
TEST(ResizeCubic, HostRoundTripThroughTheExports) {
    const RegionSize s = sz(10, 8), d = sz(23, 17);
    int32_t planSize = 0, initSize = 0, bufferSize = 0;
    ASSERT_EQ(resultOk, zebiResizeGetSize_16u(s, d, resampleCubic, 0, &planSize, &initSize));
    std::vector<uint8_t> plan8(static_cast<size_t>(planSize)), plan16(plan8.size()), init(static_cast<size_t>(initSize));
    ASSERT_EQ(resultOk, zebiResizeCubicInit_16u(s, d, 0.0f, 0.5f, plan16.data(), init.data()));
    ASSERT_EQ(resultOk, zebiResizeCubicInit_8u(s, d, 0.0f, 0.5f, plan8.data(), init.data()));
    ASSERT_EQ(resultOk, zebiResizeGetBufferSize_16u(plan16.data(), d, 4, &bufferSize));
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
    qxtest::Random rng(12);
    std::vector<uint8_t> src8(10 * 8 * 4);
    std::vector<uint16_t> src16(10 * 8 * 3);
    rng.fill(src8.data(), src8.size());
    rng.fill(src16.data(), src16.size() * 2);
    std::vector<uint8_t> a(23 * 17 * 4), b(a.size());
    ASSERT_EQ(resultOk, zebiResizeCubic_8u_C4R(src8.data(), 40, a.data(), 92, PixelOffset{0, 0}, d, 0x01, nullptr,
                                               plan16.data(), buffer.data()));
    ASSERT_EQ(resultOk, zebiResizeCubic_8u_C4R(src8.data(), 40, b.data(), 92, PixelOffset{0, 0}, d, 0x01, nullptr,
                                               plan8.data(), buffer.data()));
    EXPECT_EQ(a, b);
    std::vector<uint16_t> c(23 * 17 * 3), e(c.size());
    ASSERT_EQ(resultOk, zebiResizeCubic_16u_C3R(src16.data(), 60, c.data(), 138, PixelOffset{0, 0}, d, 0x01,
                                                nullptr, plan8.data(), buffer.data()));
    ASSERT_EQ(resultOk, zebiResizeCubic_16u_C3R(src16.data(), 60, e.data(), 138, PixelOffset{0, 0}, d, 0x01,
                                                nullptr, plan16.data(), buffer.data()));
    EXPECT_EQ(c, e);
    std::vector<uint8_t> gray(23 * 17);
    std::vector<uint16_t> gray16(23 * 17);
    EXPECT_EQ(resultTileClipped, zebiResizeCubic_8u_C1R(src8.data(), 10, gray.data(), 23, PixelOffset{0, 0},
                                                        sz(24, 17), 0x01, nullptr, plan8.data(), buffer.data()));
    EXPECT_EQ(resultOk, zebiResizeCubic_16u_C1R(src16.data(), 20, gray16.data(), 46, PixelOffset{0, 0}, d, 0x01,
                                                nullptr, plan8.data(), buffer.data()));
}

}  // namespace
