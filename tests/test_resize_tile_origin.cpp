// The tile-origin helper of the examples (examples/tile_origin.h) against
// the origin the resize functions use. A tile reads its source relative to
// the pSrc it is given, so a tile handed the helper's origin gives the
// pixels of the single call exactly when the helper and the library agree.
//
// Every destination width 1 .. 4096 for a few source widths, at every tile
// offset where the exact quotient is a whole number or x87 precision gives
// another origin, and at every 29th offset besides: a 16-bit source row
// holds its own column numbers, one call maps the whole row (the column
// each destination pixel takes), and a one-pixel tile at the offset, handed
// the helper's origin, must take the same column. The helper's value is also compared with the x87 evaluation
// (extended precision) to show that the sweep meets the offsets where the
// two differ, and with the exact floor to show where the library's origin
// lies one below it. Then every level on the sizes of the examples, with
// tiles of the 8-bit linear resize, whose fixed-point path gives the same
// bytes for every tile split. Last, the caller's rounding mode: the library
// evaluates the origin in it, so tiles whose origins the helper computed in
// the mode of the resize call give the bytes of one call, and origins
// computed in another mode can name another pixel.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include <xmmintrin.h>

#include "../examples/tile_origin.h"
#include "qxtest.h"

namespace {

namespace tables = qx::tables;

// The same expression in x87 extended precision, as a host built without
// SSE2 double arithmetic evaluates it.
int32_t x87Origin(int32_t d, int32_t srcLen, int32_t dstLen) {
    const int32_t g = tileOriginGcd(srcLen, dstLen);
    const long double q = static_cast<long double>(srcLen / g) / static_cast<long double>(dstLen / g);
    return static_cast<int32_t>(floorl(static_cast<long double>(d) * q));
}

// A plan of the kind for srcW x srcH -> dstW x dstH in caller memory.
struct Plan {
    std::vector<uint8_t> bytes;
    Plan(int32_t kind, RegionSize src, RegionSize dst) {
        int32_t planSize = 0, initSize = 0;
        EXPECT_EQ(resultOk, zebiResizeGetSize_8u(src, dst, kind, 0, &planSize, &initSize));
        bytes.resize(static_cast<size_t>(planSize));
        const ResultCode r = kind == resampleNearest ? zebiResizeNearestInit_16u(src, dst, bytes.data())
                                                     : zebiResizeLinearInit_8u(src, dst, bytes.data());
        EXPECT_EQ(resultOk, r);
    }
    const uint8_t* get() const { return bytes.data(); }
};

TEST(TileOrigin, TheHelperGivesTheLibrarysOriginForEveryDestinationWidth) {
    const auto resize = zebiResizeNearest_16u_C1R;
    for (int32_t srcW : {1920, 1280, 1081}) {
        SCOPED_TRACE(srcW);
        // Source columns 0 .. srcW - 1 hold their numbers, with room on
        // either side, so that a wrong origin reads a wrong number.
        const int32_t pad = 8;
        std::vector<uint16_t> row(static_cast<size_t>(srcW + 2 * pad));
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint16_t>(i + 60000 - pad);
        const uint16_t* src = row.data() + pad;
        for (int32_t c = 0; c < srcW; ++c) ASSERT_EQ(c + 60000, src[c]);
        std::vector<uint16_t> whole(4096), one(1);
        std::vector<uint8_t> buffer(1 << 16);
        long disagreeing = 0, x87Differs = 0, belowExact = 0;
        for (int32_t dstW = 1; dstW <= 4096; ++dstW) {
            const Plan plan(resampleNearest, RegionSize{srcW, 1}, RegionSize{dstW, 1});
            ASSERT_EQ(resultOk, resize(src, 2 * srcW, whole.data(), 2 * dstW, PixelOffset{0, 0},
                                       RegionSize{dstW, 1}, plan.get(), buffer.data()));
            for (int32_t d = 0; d < dstW; ++d) {
                // The offsets that decide: where the exact quotient is whole,
                // the rounded product can fall below it, and only there can
                // x87 precision give another origin (elsewhere the exact
                // value lies at least 1 / 4096 from a whole number); and every
                // 29th of the rest.
                if (d * srcW % dstW != 0 && d % 29 != 7) continue;  // d * srcW < 2^23
                const int32_t o = tileSourceOrigin(d, srcW, dstW);
                ASSERT_EQ(resultOk, resize(src + o, 2 * srcW, one.data(), 2, PixelOffset{d, 0}, RegionSize{1, 1},
                                           plan.get(), buffer.data()));
                if (one[0] != whole[static_cast<size_t>(d)] && ++disagreeing <= 5)
                    ADD_FAILURE() << srcW << " -> " << dstW << " at " << d << ": origin " << o;
                x87Differs += x87Origin(d, srcW, dstW) != o;
                belowExact += static_cast<int64_t>(o) < static_cast<int64_t>(d) * srcW / dstW;
            }
        }
        EXPECT_EQ(0, disagreeing);
        EXPECT_LT(0, x87Differs);
        EXPECT_LT(0, belowExact);
    }
}

// Known values: where the exact quotient is a whole number, the rounded
// quotient can put the origin one below it, and x87 precision does not.
TEST(TileOrigin, KnownValues) {
    const struct {
        int32_t d, srcLen, dstLen, origin, x87, exact;
    } cases[] = {
        {11, 1920, 704, 29, 30, 30},   // 30 / 11, times 11
        {0, 1920, 704, 0, 0, 0},       {1, 1920, 704, 2, 2, 2},
        {703, 1920, 704, 1917, 1917, 1917},
        {77, 1080, 396, 209, 210, 210},  // 30 / 11 again, from 1080 / 396
        {49, 1280, 490, 127, 128, 128},  // 128 / 49
        {5, 10, 3, 16, 16, 16},          // 10 / 3 times 5: 16.67
        {2, 4, 2, 4, 4, 4},              // 2 exactly
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcLen << " -> " << c.dstLen << " at " << c.d);
        EXPECT_EQ(c.origin, tileSourceOrigin(c.d, c.srcLen, c.dstLen));
        EXPECT_EQ(c.x87, x87Origin(c.d, c.srcLen, c.dstLen));
        EXPECT_EQ(c.exact, static_cast<int32_t>(static_cast<int64_t>(c.d) * c.srcLen / c.dstLen));
    }
}

// Every level: the 8-bit linear resize of 1920 x 1080 -> 704 x 396 (the
// fixed-point path) in tiles whose edges lie on offsets where x87 and SSE2
// disagree gives the bytes of one call, each tile handed the helper's origin.
TEST(TileOrigin, LinearTilesAtEveryLevelGiveTheSingleCallsBytes) {
    const int32_t sw = 1920, sh = 1080, dw = 704, dh = 396;
    std::vector<uint8_t> src(static_cast<size_t>(sw) * sh);
    qxtest::Random rng(704);
    rng.fill(src.data(), src.size());
    const Plan plan(resampleLinear, RegionSize{sw, sh}, RegionSize{dw, dh});
    const int32_t xs[] = {0, 11, 286, 693, dw}, ys[] = {0, 77, 187, dh};
    for (int32_t x : xs) ASSERT_TRUE(x == dw || x == 0 || x87Origin(x, sw, dw) != tileSourceOrigin(x, sw, dw));
    for (int32_t y : ys) ASSERT_TRUE(y == dh || y == 0 || x87Origin(y, sh, dh) != tileSourceOrigin(y, sh, dh));
    qxtest::forEachLevel([&](int level) {
        const auto resize = qxtest::impl(tables::zebiResizeLinear_8u_C1R, level);
        auto run = [&](PixelOffset at, RegionSize tile, std::vector<uint8_t>& dst) {
            int32_t bufferSize = 0;
            ASSERT_EQ(resultOk, zebiResizeGetBufferSize_8u(plan.get(), tile, 1, &bufferSize));
            std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
            const int32_t ox = tileSourceOrigin(at.x, sw, dw), oy = tileSourceOrigin(at.y, sh, dh);
            ASSERT_EQ(resultOk, resize(src.data() + static_cast<size_t>(oy) * sw + ox, sw,
                                       dst.data() + static_cast<size_t>(at.y) * dw + at.x, dw, at, tile,
                                       borderKindReplicate, nullptr, plan.get(), buffer.data()));
        };
        std::vector<uint8_t> whole(static_cast<size_t>(dw) * dh), tiled(whole.size(), 0);
        run(PixelOffset{0, 0}, RegionSize{dw, dh}, whole);
        for (size_t j = 0; j + 1 < sizeof ys / sizeof ys[0]; ++j)
            for (size_t i = 0; i + 1 < sizeof xs / sizeof xs[0]; ++i)
                run(PixelOffset{xs[i], ys[j]}, RegionSize{xs[i + 1] - xs[i], ys[j + 1] - ys[j]}, tiled);
        EXPECT_EQ(whole, tiled);
    });
}

// ---- the caller's rounding mode ------------------------------------------------------

using qxtest::RoundingMode;

const struct {
    unsigned mode;
    const char* name;
} otherModes[] = {{_MM_ROUND_DOWN, "down"}, {_MM_ROUND_UP, "up"}, {_MM_ROUND_TOWARD_ZERO, "toward zero"}};

// The helper in a mode, on lengths the compiler cannot see (so that it
// cannot fold the arithmetic in round-to-nearest).
int32_t originIn(unsigned mode, int32_t d, int32_t srcLen, int32_t dstLen) {
    volatile int32_t vd = d, vs = srcLen, vl = dstLen;
    RoundingMode m(mode);
    return tileSourceOrigin(vd, vs, vl);
}

// 64 / 40 is 8 / 5, whose double lies above 1.6 when rounded to nearest or
// up and below it when rounded down or toward zero; ten times it is 16 or
// just below 16. 1920 / 704 is 30 / 11, rounded down to nearest: eleven
// times it is 30 only when rounded up.
TEST(TileOriginRounding, KnownValues) {
    const struct {
        unsigned mode;
        int32_t at10, at20, at30, at11;
    } cases[] = {{_MM_ROUND_NEAREST, 16, 32, 48, 29},
                 {_MM_ROUND_DOWN, 15, 31, 47, 29},
                 {_MM_ROUND_UP, 16, 32, 48, 30},
                 {_MM_ROUND_TOWARD_ZERO, 15, 31, 47, 29}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(c.at10, originIn(c.mode, 10, 64, 40));
        EXPECT_EQ(c.at20, originIn(c.mode, 20, 64, 40));
        EXPECT_EQ(c.at30, originIn(c.mode, 30, 64, 40));
        EXPECT_EQ(c.at11, originIn(c.mode, 11, 1920, 704));
        EXPECT_EQ(2, originIn(c.mode, 1, 1920, 704));
    }
}

// 8u nearest and 8u linear (a zebiResizeLinearInit_8u plan) 64 x 4 -> 40 x 4
// in tiles of 10 columns, and the 4:2:2 nearest and linear resizes 64 x 32 ->
// 40 x 20 in two tiles split at column 10 and in four split at (10, 10), at
// every level and in every other rounding mode: with each tile's origin
// computed in the mode of its call the tiles give the bytes of one call;
// with origins computed in round-to-nearest they differ wherever such an
// origin names another pixel (round-down and toward zero: 15 instead of 16
// at offset 10).
TEST(TileOriginRounding, TilesGiveOneCallsBytesWithOriginsInTheCallsMode) {
    namespace t = qx::tables;
    const int32_t sw = 64, dw = 40;
    qxtest::Random rng(1640);
    // Sources with spare bytes after every row and a spare row, so that an
    // origin one pixel too far still reads inside the buffer.
    const int32_t step8 = sw + 8, step422 = 2 * sw + 8;
    std::vector<uint8_t> src8(static_cast<size_t>(step8) * 5), src422(static_cast<size_t>(step422) * 33);
    rng.fill(src8.data(), src8.size());
    rng.fill(src422.data(), src422.size());
    const Plan nearestPlan(resampleNearest, RegionSize{sw, 4}, RegionSize{dw, 4});
    const Plan linearPlan(resampleLinear, RegionSize{sw, 4}, RegionSize{dw, 4});
    struct Plan422 {
        std::vector<uint8_t> plan, buffer;
        explicit Plan422(int32_t kind) {
            int32_t planSize = 0, initSize = 0, bufferSize = 0;
            EXPECT_EQ(resultOk, zebiResizeYUV422GetSize(RegionSize{64, 32}, RegionSize{40, 20}, kind, 0, &planSize,
                                                        &initSize));
            plan.resize(static_cast<size_t>(planSize));
            EXPECT_EQ(resultOk, kind == resampleLinear
                                    ? zebiResizeYUV422LinearInit(RegionSize{64, 32}, RegionSize{40, 20}, plan.data())
                                    : zebiResizeYUV422NearestInit(RegionSize{64, 32}, RegionSize{40, 20}, plan.data()));
            EXPECT_EQ(resultOk, zebiResizeYUV422GetBufSize(plan.data(), RegionSize{40, 20}, &bufferSize));
            buffer.resize(static_cast<size_t>(bufferSize));
        }
    };
    Plan422 nearest422(resampleNearest), linear422(resampleLinear);
    std::vector<uint8_t> buffer(1 << 14);
    long apartSomewhere = 0;
    for (const auto& m : otherModes) {
        SCOPED_TRACE(m.name);
        qxtest::forEachLevel([&](int level) {
            // One of the four resizes over the tiles at the given offsets
            // (each tile reaching to the next offset), with tile origins
            // computed in originMode; the resize itself runs in m.mode.
            auto run = [&](int which, const std::vector<PixelOffset>& at, unsigned originMode) {
                const bool is422 = which >= 2;
                const int32_t dh = is422 ? 20 : 4, sh = is422 ? 32 : 4, pixelBytes = is422 ? 2 : 1;
                const int32_t srcStep = is422 ? step422 : step8;
                const uint8_t* src = is422 ? src422.data() : src8.data();
                std::vector<uint8_t> out(static_cast<size_t>(dw * pixelBytes * dh), 0);
                for (size_t i = 0; i < at.size(); ++i) {
                    int32_t x1 = dw, y1 = dh;
                    for (const PixelOffset& o : at) {
                        if (o.y == at[i].y && o.x > at[i].x && o.x < x1) x1 = o.x;
                        if (o.x == at[i].x && o.y > at[i].y && o.y < y1) y1 = o.y;
                    }
                    const RegionSize tile{x1 - at[i].x, y1 - at[i].y};
                    int32_t ox = originIn(originMode, at[i].x, sw, dw);
                    const int32_t oy = originIn(originMode, at[i].y, sh, dh);
                    if (is422) ox &= ~1;
                    const uint8_t* s = src + static_cast<size_t>(oy) * srcStep + static_cast<size_t>(ox * pixelBytes);
                    uint8_t* d = out.data() + static_cast<size_t>(at[i].y * dw * pixelBytes + at[i].x * pixelBytes);
                    const int32_t dstStep = dw * pixelBytes;
                    RoundingMode inCall(m.mode);
                    ResultCode r;
                    if (which == 0)
                        r = qxtest::impl(t::zebiResizeNearest_8u_C1R, level)(s, srcStep, d, dstStep, at[i], tile,
                                                                            nearestPlan.get(), buffer.data());
                    else if (which == 1)
                        r = qxtest::impl(t::zebiResizeLinear_8u_C1R, level)(s, srcStep, d, dstStep, at[i], tile,
                                                                           borderKindReplicate, nullptr,
                                                                           linearPlan.get(), buffer.data());
                    else if (which == 2)
                        r = qxtest::impl(t::zebiResizeYUV422Nearest_8u_C2R, level)(
                            s, srcStep, d, dstStep, at[i], tile, nearest422.plan.data(), nearest422.buffer.data());
                    else
                        r = qxtest::impl(t::zebiResizeYUV422Linear_8u_C2R, level)(
                            s, srcStep, d, dstStep, at[i], tile, borderKindReplicate, nullptr, linear422.plan.data(),
                            linear422.buffer.data());
                    EXPECT_EQ(resultOk, r);
                }
                return out;
            };
            const std::vector<PixelOffset> columnsOf10 = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
            const std::vector<PixelOffset> split = {{0, 0}, {10, 0}};
            const std::vector<PixelOffset> quarters = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
            const bool originsMove = originIn(m.mode, 10, 64, 40) != originIn(_MM_ROUND_NEAREST, 10, 64, 40);
            for (int which = 0; which < 4; ++which) {
                SCOPED_TRACE(which);
                const std::vector<uint8_t> whole = run(which, {{0, 0}}, m.mode);
                for (const auto* tiles : {&columnsOf10, &split, &quarters}) {
                    if (which < 2 && tiles == &quarters) continue;
                    EXPECT_EQ(whole, run(which, *tiles, m.mode));
                    const std::vector<uint8_t> fromNearest = run(which, *tiles, _MM_ROUND_NEAREST);
                    size_t apart = 0;
                    for (size_t i = 0; i < whole.size(); ++i) apart += whole[i] != fromNearest[i];
                    EXPECT_EQ(originsMove, apart != 0) << apart << " bytes apart";
                    apartSomewhere += apart != 0;
                }
            }
        });
    }
    EXPECT_LT(0, apartSomewhere);
}

}  // namespace
