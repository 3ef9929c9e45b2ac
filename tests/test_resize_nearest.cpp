// Nearest-neighbour resize: pixels from the index rule, every level against
// a reference on awkward widths, tiling, the check order with nothing
// written on refusal, and the gather and streaming paths of the level-4
// four-channel kernel.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "core.h"
#include "fake_cpu.h"
#include "qxtest.h"
#include "test_resize_util.h"
#include "testing.h"

using resizetest::Memory;
using resizetest::sz;

namespace {

namespace tables = qx::tables;

// One pixel format under test. Both numbers select the kernel in resize() and give the pixel size
// that the reference copies.
struct Layout {
    const char* name;
    int sampleBytes;
    int channels;
};
// The order matters: checkC4 takes the four-channel entry by its index, 2, when it builds the
// reference.
const Layout layouts[] = {{"8u C1", 1, 1}, {"8u C3", 1, 3}, {"8u C4", 1, 4}, {"16u C1", 2, 1}, {"16u C3", 2, 3}};

// Runs the kernel that fits the layout at the given level and hands back its result code
// untouched. The last branch of each sample size takes what the earlier ones leave: C4 for 8-bit
// and C3 for 16-bit samples. Null pointers pass through the casts as null, which the argument
// checks rely on.
ResultCode resize(const Layout& l, int level, const void* src, int32_t srcStep, void* dst, int32_t dstStep,
                  PixelOffset offset, RegionSize size, const uint8_t* plan, uint8_t* buffer) {
    const uint8_t* s8 = static_cast<const uint8_t*>(src);
    uint8_t* d8 = static_cast<uint8_t*>(dst);
    const uint16_t* s16 = static_cast<const uint16_t*>(src);
    uint16_t* d16 = static_cast<uint16_t*>(dst);
    if (l.sampleBytes == 1 && l.channels == 1)
        return qxtest::impl(tables::zebiResizeNearest_8u_C1R, level)(s8, srcStep, d8, dstStep, offset, size, plan, buffer);
    if (l.sampleBytes == 1 && l.channels == 3)
        return qxtest::impl(tables::zebiResizeNearest_8u_C3R, level)(s8, srcStep, d8, dstStep, offset, size, plan, buffer);
    if (l.sampleBytes == 1)
        return qxtest::impl(tables::zebiResizeNearest_8u_C4R, level)(s8, srcStep, d8, dstStep, offset, size, plan, buffer);
    if (l.channels == 1)
        return qxtest::impl(tables::zebiResizeNearest_16u_C1R, level)(s16, srcStep, d16, dstStep, offset, size, plan, buffer);
    return qxtest::impl(tables::zebiResizeNearest_16u_C3R, level)(s16, srcStep, d16, dstStep, offset, size, plan, buffer);
}

// A nearest plan and a work buffer large enough for any tile of it.
struct NearestPlan {
    // These two are declared before `src` and `dst` and so are initialised first, which is why
    // their sizes come from the constructor's parameters and not from the members.
    Memory plan, buffer;
    RegionSize src, dst;
    NearestPlan(RegionSize s, RegionSize d, int level = 0)
        : plan(planBytes(s, d, level)),
          buffer(static_cast<size_t>(((4 * d.width + 31) & ~31) + ((4 * d.height + 31) & ~31) + 64)),
          src(s),
          dst(d) {
        // The 8u Init serves the 16-bit layouts too; the tests pass this same plan to the kernels
        // of both sample sizes.
        EXPECT_EQ(resultOk, qxtest::impl(tables::zebiResizeNearestInit_8u, level)(s, d, plan.get()));
        int32_t need = 0;
        // The query needs an initialised plan, so it can only confirm the size computed above. For
        // a 9x7 destination that is 64 for the columns (36 rounded up to 32s), 32 for the rows (28
        // rounded up) and 64 more, 160 in all. The formula has no channel term, unlike the linear
        // one.
        EXPECT_EQ(resultOk, qxtest::impl(tables::zebiResizeGetBufferSize_8u, level)(plan.get(), d, 3, &need));
        EXPECT_EQ(static_cast<size_t>(need), buffer.size());
    }
    // Static, because it runs while the members are still being set up. The second size returned
    // by the query is not used here.
    static size_t planBytes(RegionSize s, RegionSize d, int level) {
        int32_t p = 0, i = 0;
        EXPECT_EQ(resultOk, qxtest::impl(tables::zebiResizeGetSize_8u, level)(s, d, resampleNearest, 0, &p, &i));
        return static_cast<size_t>(p);
    }
    const qx::ResizePlan& header() { return plan.plan(); }
    // The source pixel a tile at (x, y) starts from.
    int32_t originX(int32_t x) {
        const qx::ResizeAxis& a = header().xAxis;
        // A tile call expects its source pointer at this pixel, so callers add this many pixels to
        // the image's start. From 10 to 20 columns, the tile at x = 19 starts at floor(19 * 0.5) =
        // 9.
        return static_cast<int32_t>(floor(x * (static_cast<double>(static_cast<uint32_t>(a.srcReduced)) /
                                               static_cast<uint32_t>(a.dstReduced))));
    }
    int32_t originY(int32_t y) {
        const qx::ResizeAxis& a = header().yAxis;
        return static_cast<int32_t>(floor(y * (static_cast<double>(static_cast<uint32_t>(a.srcReduced)) /
                                               static_cast<uint32_t>(a.dstReduced))));
    }
};

// The whole destination by the index tables, row after row.
std::vector<uint8_t> expectedPixels(NearestPlan& np, const Layout& l, const uint8_t* src, int32_t srcStep) {
    const qx::ResizePlan& p = np.header();
    const int pixelBytes = l.sampleBytes * l.channels;
    std::vector<uint8_t> out;
    for (int y = 0; y < np.dst.height; ++y) {
        // Widened before the multiplication so that a negative step walks backwards through a
        // bottom-up image.
        const uint8_t* row = src + static_cast<ptrdiff_t>(p.yAxis.indexTable[y]) * srcStep;
        for (int x = 0; x < np.dst.width; ++x) {
            const uint8_t* px = row + p.xAxis.indexTable[x] * pixelBytes;
            out.insert(out.end(), px, px + pixelBytes);
        }
    }
    return out;
}

// A source whose last pixel is the last byte of its heap block, so a read
// past any pixel of the last row leaves the allocation.
struct TightSource {
    std::vector<uint8_t> bytes;
    int32_t step;
    // The padding follows every row but the last: 3 rows of 12 bytes with 4 extra take 16 * 2 + 12
    // = 44 bytes. The height must be at least 1.
    TightSource(int rowBytes, int height, int extra, qxtest::Random& rng)
        : bytes(static_cast<size_t>((rowBytes + extra) * (height - 1) + rowBytes)), step(rowBytes + extra) {
        rng.fill(bytes.data(), bytes.size());
    }
};

// ---- pixels from the index rule ---------------------------------------------------

TEST(ResizeNearest, TinyImagesFollowTheIndexRule) {
    struct Case {
        RegionSize src, dst;
        std::vector<int> columns, rows;
    };
    // The expected indices follow from pixel centres: destination x maps to (x + 0.5) * src / dst,
    // rounded down, and a centre exactly on a boundary takes the lower pixel. From 10 to 3 rows
    // the centres fall at 1.67, 5.0 and 8.33, hence 1, 4 and 8. From 6 to 3 columns all of them
    // lie on boundaries (1, 3 and 5), hence 0, 2 and 4.
    const Case cases[] = {
        {{3, 2}, {5, 3}, {0, 0, 1, 2, 2}, {0, 0, 1}},
        {{2, 1}, {6, 2}, {0, 0, 0, 1, 1, 1}, {0, 0}},
        {{6, 10}, {3, 3}, {0, 2, 4}, {1, 4, 8}},
        {{1, 1}, {4, 2}, {0, 0, 0, 0}, {0, 0}},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(l.name) + " " + std::to_string(c.src.width) + "x" +
                             std::to_string(c.src.height));
                const int pixelBytes = l.sampleBytes * l.channels;
                // Sample value = 16 * column + 4 * row + channel, in either width.
                std::vector<uint8_t> src(static_cast<size_t>(c.src.width * c.src.height * pixelBytes));
                for (int y = 0; y < c.src.height; ++y)
                    for (int x = 0; x < c.src.width; ++x)
                        for (int ch = 0; ch < l.channels; ++ch) {
                            // The added 1 keeps every source sample away from zero. The largest
                            // value, for column 5, row 9 and channel 3, is 80 + 36 + 3 + 1 = 120,
                            // so it fits into one byte and the comparison below needs no wrapping.
                            const int v = 16 * x + 4 * y + ch + 1;
                            uint8_t* at = &src[static_cast<size_t>(((y * c.src.width + x) * l.channels + ch) * l.sampleBytes)];
                            at[0] = static_cast<uint8_t>(v);
                            // The second byte of a wide sample holds the channel with the top bit
                            // set, so swapped bytes or channels, or a copy of only half the
                            // sample, show up.
                            if (l.sampleBytes == 2) at[1] = static_cast<uint8_t>(0x80 | ch);
                        }
                NearestPlan np(c.src, c.dst, level);
                const int rowBytes = c.dst.width * pixelBytes;
                // The 6 spare bytes between the rows let the guard catch writes past a row's end,
                // and they keep the step even, as the 16-bit kernels require.
                qxtest::GuardedImage dst(rowBytes, c.dst.height, rowBytes + 6);
                ASSERT_EQ(resultOk, resize(l, level, src.data(), c.src.width * pixelBytes, dst.data(), dst.step(),
                                           PixelOffset{0, 0}, c.dst, np.plan.get(), np.buffer.get()));
                EXPECT_TRUE(dst.intact()) << dst.firstDamage();
                for (int y = 0; y < c.dst.height; ++y)
                    for (int x = 0; x < c.dst.width; ++x)
                        for (int ch = 0; ch < l.channels; ++ch) {
                            const uint8_t* at = dst.row(y) + (x * l.channels + ch) * l.sampleBytes;
                            EXPECT_EQ(16 * c.columns[x] + 4 * c.rows[y] + ch + 1, at[0]) << x << "," << y;
                            if (l.sampleBytes == 2) {
                                EXPECT_EQ(0x80 | ch, at[1]);
                            }
                        }
            }
        }
    });
}

// The host's road through the dispatched exports: sizes, plan, work buffer,
// then the tiles, all by the public names.
TEST(ResizeNearest, HostRoundTripThroughTheExports) {
    // Neither axis has a whole-number ratio, so repeated and single source pixels mix in both
    // directions.
    const RegionSize src = sz(5, 4), dst = sz(9, 7);
    int32_t planSize = 0, initSize = 0, bufferSize = 0;
    // The sizes must come first, since the plan's memory is allocated from them; the buffer size
    // in turn is asked from the initialised plan.
    ASSERT_EQ(resultOk, zebiResizeGetSize_16u(src, dst, resampleNearest, 0, &planSize, &initSize));
    std::vector<uint8_t> plan(static_cast<size_t>(planSize));
    ASSERT_EQ(resultOk, zebiResizeNearestInit_16u(src, dst, plan.data()));
    ASSERT_EQ(resultOk, zebiResizeGetBufferSize_16u(plan.data(), dst, 3, &bufferSize));
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
    uint16_t in[4][15];
    // A sample's value names its place: 1000 per row plus its index in the row, which is 3 *
    // column + channel. Output pixel (5, 4) must therefore hold 2009, 2010 and 2011, from row 2
    // and column 3.
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 15; ++i) in[y][i] = static_cast<uint16_t>(1000 * y + i);
    uint16_t out[7][27];
    memset(out, 0, sizeof out);
    ASSERT_EQ(resultOk, zebiResizeNearest_16u_C3R(&in[0][0], 30, &out[0][0], 54, PixelOffset{0, 0}, dst,
                                                  plan.data(), buffer.data()));
    // 5 -> 9 columns: 0 0 1 1 2 3 3 4 4; 4 -> 7 rows: 0 0 1 1 2 3 3 (row 3's
    // centre lies on the boundary of source rows 1 and 2 and takes the lower).
    const int cols[9] = {0, 0, 1, 1, 2, 3, 3, 4, 4}, rows[7] = {0, 0, 1, 1, 2, 3, 3};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(1000 * rows[y] + 3 * cols[x] + c, out[y][3 * x + c]);

    uint8_t in8[4][5], out8[7][9];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) in8[y][x] = static_cast<uint8_t>(10 * y + x);
    // The plan made by the 16u Init drives an 8-bit kernel here, since the index tables count
    // pixels and not bytes.
    ASSERT_EQ(resultOk, zebiResizeNearest_8u_C1R(&in8[0][0], 5, &out8[0][0], 9, PixelOffset{0, 0}, dst, plan.data(),
                                                 buffer.data()));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(10 * rows[y] + cols[x], out8[y][x]);
    Memory init(1024);
    // Overwrites the nearest plan with a linear one in the same memory, so that the next call must
    // be refused for its kind. The refusal has to come before any pixel access, as these arrays
    // hold one channel only.
    EXPECT_EQ(resultOk, zebiResizeLinearInit_8u(src, dst, plan.data()));
    EXPECT_EQ(resultBadPlan, zebiResizeNearest_8u_C3R(&in8[0][0], 5, &out8[0][0], 9, PixelOffset{0, 0}, dst,
                                                      plan.data(), buffer.data()));
    std::vector<uint8_t> cubic(4096);
    EXPECT_EQ(resultOk, zebiResizeCubicInit_16u(src, dst, 0.0f, 0.5f, cubic.data(), init.get()));
    EXPECT_EQ(resultOk, zebiResizeLinearInit_16u(src, dst, cubic.data()));
    EXPECT_EQ(resultOk, zebiResizeCubicInit_8u(src, dst, 1.0f, 0.0f, cubic.data(), init.get()));
    // Turns the plan back into a nearest one; without this the remaining nearest calls would be
    // refused like the one above.
    EXPECT_EQ(resultOk, zebiResizeNearestInit_8u(src, dst, plan.data()));
    EXPECT_EQ(resultOk, zebiResizeGetSize_8u(src, dst, resampleCubic, 0, &planSize, &initSize));
    EXPECT_EQ(resultOk, zebiResizeGetBufferSize_8u(plan.data(), dst, 4, &bufferSize));
    // From here on only the result codes are checked. The pixels of these kernels are compared in
    // the tests that run every level.
    std::vector<uint8_t> in32(static_cast<size_t>(4 * 5 * 4)), out32(static_cast<size_t>(4 * 9 * 7));
    EXPECT_EQ(resultOk, zebiResizeNearest_8u_C4R(in32.data(), 20, out32.data(), 36, PixelOffset{0, 0}, dst,
                                                 plan.data(), buffer.data()));
    EXPECT_EQ(resultOk, zebiResizeNearest_16u_C1R(&in[0][0], 30, &out[0][0], 54, PixelOffset{0, 0}, dst,
                                                  plan.data(), buffer.data()));
}

// ---- every level against the reference --------------------------------------------

TEST(ResizeNearest, AwkwardWidthsMatchTheReference) {
    // 273 and 319: the 8-bit one-channel wide rows end in a 16-pixel block
    // after their 32-pixel ones.
    const int widths[] = {1,  2,  3,  4,  5,  7,  8,  9,  15,  16,  17,  31,  32,
                          33, 47, 48, 49, 63, 64, 65, 255, 256, 257, 273, 319};
    // One generator with a fixed seed runs through all levels and layouts, so a case added in the
    // middle changes the sizes and pixels of those after it.
    qxtest::Random rng(2024);
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts) {
            for (int w : widths) {
                for (int shape = 0; shape < 3; ++shape) {
                    // The three shapes are an enlargement to about double width, a reduction to
                    // just under half, and a random source width. Adding 1 before halving keeps
                    // the source at least one pixel wide when w is 1.
                    const int srcW = shape == 0 ? (w + 1) / 2 : shape == 1 ? w * 2 + 1 : rng.uniform(1, 300);
                    const RegionSize src = sz(srcW, rng.uniform(1, 7)), dst = sz(w, rng.uniform(1, 6));
                    SCOPED_TRACE(std::string(l.name) + " " + std::to_string(src.width) + "x" +
                                 std::to_string(src.height) + " to " + std::to_string(dst.width) + "x" +
                                 std::to_string(dst.height));
                    const int pixelBytes = l.sampleBytes * l.channels;
                    // Padding is even for 16-bit samples because their kernels refuse a step that
                    // is not a multiple of the sample size.
                    const int extra = l.sampleBytes == 2 ? 2 * rng.uniform(0, 5) : rng.uniform(0, 9);
                    TightSource s(src.width * pixelBytes, src.height, extra, rng);
                    NearestPlan np(src, dst, level);
                    const int rowBytes = dst.width * pixelBytes;
                    const int dstStep = rowBytes + (l.sampleBytes == 2 ? 2 * rng.uniform(0, 4) : rng.uniform(0, 7));
                    // The mask clears the low bit of the start offset for 16-bit samples, so 13
                    // becomes 12, and leaves 8-bit offsets as drawn. The kernels thus meet rows at
                    // many distances from a vector boundary.
                    qxtest::GuardedImage out(rowBytes, dst.height, dstStep, rng.uniform(0, 31) & ~(l.sampleBytes - 1));
                    ASSERT_EQ(resultOk, resize(l, level, s.bytes.data(), s.step, out.data(), out.step(),
                                               PixelOffset{0, 0}, dst, np.plan.get(), np.buffer.get()));
                    EXPECT_TRUE(out.intact()) << out.firstDamage();
                    // The guard check catches writes outside the rows and this comparison catches
                    // wrong pixels inside them; neither covers the other.
                    EXPECT_EQ(expectedPixels(np, l, s.bytes.data(), s.step), out.pixels());
                }
            }
        }
    });
}

// Runs one enlargement on a bottom-up source and then again with a source step of 0, using the
// same plan and output for both.
TEST(ResizeNearest, NegativeAndZeroSourceSteps) {
    qxtest::Random rng(7);
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts) {
            SCOPED_TRACE(l.name);
            const RegionSize src = sz(13, 9), dst = sz(37, 21);
            const int pixelBytes = l.sampleBytes * l.channels;
            // The negative step puts row 0 last in memory, and data() is passed on as the address
            // of row 0. The 4 padding bytes keep the step even for the 16-bit layouts.
            qxtest::GuardedImage bottomUp(src.width * pixelBytes, src.height, -(src.width * pixelBytes + 4));
            bottomUp.randomize(rng);
            NearestPlan np(src, dst, level);
            const int rowBytes = dst.width * pixelBytes;
            qxtest::GuardedImage out(rowBytes, dst.height, rowBytes);
            ASSERT_EQ(resultOk, resize(l, level, bottomUp.data(), bottomUp.step(), out.data(), out.step(),
                                       PixelOffset{0, 0}, dst, np.plan.get(), np.buffer.get()));
            EXPECT_EQ(expectedPixels(np, l, bottomUp.data(), bottomUp.step()), out.pixels());
            EXPECT_TRUE(out.intact());

            // Step 0: every row copies the same source row.
            ASSERT_EQ(resultOk, resize(l, level, bottomUp.data(), 0, out.data(), out.step(), PixelOffset{0, 0},
                                       dst, np.plan.get(), np.buffer.get()));
            for (int y = 1; y < dst.height; ++y) EXPECT_EQ(0, memcmp(out.row(0), out.row(y), rowBytes)) << y;
            const std::vector<uint8_t> all = expectedPixels(np, l, bottomUp.data(), bottomUp.step());
            const qx::ResizePlan& p = np.header();
            const int firstRowSource = p.yAxis.indexTable[0];
            // Needed for the comparison that follows: with step 0 all rows come from source row 0,
            // and the reference's first row is the same only if its own table entry is 0.
            ASSERT_EQ(0, firstRowSource);
            EXPECT_EQ(0, memcmp(all.data(), out.row(0), rowBytes));
        }
    });
}

// ---- tiling ---------------------------------------------------------------------------

TEST(ResizeNearest, TilesEqualOneCall) {
    // Splits the destination into random tiles, each with its own source pointer and offset, and
    // expects the same pixels as a single call. The shapes enlarge and reduce both axes, and one
    // enlarges the width while it reduces the height.
    qxtest::Random rng(99);
    const RegionSize shapes[][2] = {{{37, 23}, {101, 67}}, {{640, 48}, {213, 17}}, {{7, 7}, {300, 5}},
                                    {{300, 200}, {97, 61}}};
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts) {
            for (const auto& shape : shapes) {
                const RegionSize src = shape[0], dst = shape[1];
                SCOPED_TRACE(std::string(l.name) + " to " + std::to_string(dst.width) + "x" + std::to_string(dst.height));
                const int pixelBytes = l.sampleBytes * l.channels;
                qxtest::GuardedImage in(src.width * pixelBytes, src.height, src.width * pixelBytes + 2);
                in.randomize(rng);
                NearestPlan np(src, dst, level);
                const int rowBytes = dst.width * pixelBytes;
                // The two outputs have different steps, so the comparison goes by pixels and not
                // by raw memory. The 8 spare bytes per row show a tile that writes past the right
                // edge.
                qxtest::GuardedImage whole(rowBytes, dst.height, rowBytes), tiled(rowBytes, dst.height, rowBytes + 8);
                ASSERT_EQ(resultOk, resize(l, level, in.data(), in.step(), whole.data(), whole.step(),
                                           PixelOffset{0, 0}, dst, np.plan.get(), np.buffer.get()));
                // Random tile grids; the last column and row of tiles may run
                // past the destination's edge and are clipped without a warning.
                int y = 0;
                while (y < dst.height) {
                    const int th = rng.uniform(1, 40);
                    int x = 0;
                    while (x < dst.width) {
                        const int tw = rng.uniform(1, 90);
                        // The pointer moves to the tile's first source pixel, while the offset
                        // given to the call stays in destination coordinates. The two must agree:
                        // with 7 source and 300 destination columns, x = 100 goes with source
                        // column 2.
                        const uint8_t* s = in.data() + static_cast<ptrdiff_t>(np.originY(y)) * in.step() +
                                           np.originX(x) * pixelBytes;
                        uint8_t* d = tiled.row(y) + x * pixelBytes;
                        // The warning depends on the requested size against the whole destination,
                        // not against what is left from the offset. Tiles here are at most 90 wide
                        // and the narrowest destination is 97, so only the height can cause it,
                        // for the destinations 17 and 5 rows high.
                        const ResultCode expect = tw > dst.width || th > dst.height ? resultTileClipped : resultOk;
                        ASSERT_EQ(expect, resize(l, level, s, in.step(), d, tiled.step(), PixelOffset{x, y},
                                                 sz(tw, th), np.plan.get(), np.buffer.get()))
                            << "tile at " << x << "," << y;
                        // Advances by the requested width, not the written one, so x may end
                        // beyond the edge, and that ends the row of tiles.
                        x += tw;
                    }
                    y += th;
                }
                EXPECT_TRUE(tiled.intact()) << tiled.firstDamage();
                EXPECT_EQ(whole.pixels(), tiled.pixels());
            }
        }
    });
}

// Checks for three kinds of overhang which pixels are written and which code comes back.
TEST(ResizeNearest, ClippedTiles) {
    qxtest::Random rng(5);
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts) {
            SCOPED_TRACE(l.name);
            const RegionSize src = sz(10, 6), dst = sz(20, 9);
            const int pixelBytes = l.sampleBytes * l.channels;
            qxtest::GuardedImage in(src.width * pixelBytes, src.height, src.width * pixelBytes);
            in.randomize(rng);
            NearestPlan np(src, dst, level);
            const std::vector<uint8_t> all = expectedPixels(np, l, in.data(), in.step());
            // Wider than the destination: the whole width is written, 48.
            {
                qxtest::GuardedImage out(dst.width * pixelBytes, dst.height, dst.width * pixelBytes);
                EXPECT_EQ(resultTileClipped, resize(l, level, in.data(), in.step(), out.data(), out.step(),
                                                    PixelOffset{0, 0}, sz(dst.width + 1, dst.height),
                                                    np.plan.get(), np.buffer.get()));
                EXPECT_TRUE(out.intact());
                EXPECT_EQ(all, out.pixels());
            }
            // Higher than the destination from a row offset: clipped to 3 rows, 48.
            {
                qxtest::GuardedImage out(dst.width * pixelBytes, 3, dst.width * pixelBytes);
                // Source row floor(6 * 6 / 9) = 4 belongs to destination row 6. Only 9 - 6 = 3
                // rows remain, so the output image has just 3, and a fourth written row would
                // damage its guard.
                const uint8_t* s = in.data() + np.originY(6) * in.step();
                EXPECT_EQ(resultTileClipped, resize(l, level, s, in.step(), out.data(), out.step(),
                                                    PixelOffset{0, 6}, sz(dst.width, 50), np.plan.get(),
                                                    np.buffer.get()));
                EXPECT_TRUE(out.intact());
                // The reference is cut at the start of destination row 6, which leaves the three
                // rows the tile may write.
                EXPECT_EQ(std::vector<uint8_t>(all.begin() + 6 * dst.width * pixelBytes, all.end()), out.pixels());
            }
            // The last column with a tile of 5 (no wider than the destination): one column, 0.
            {
                // The output is one pixel wide with no padding, so a second column written by the
                // kernel would land in the next row or in the guard.
                qxtest::GuardedImage out(pixelBytes, dst.height, pixelBytes);
                const uint8_t* s = in.data() + np.originX(dst.width - 1) * pixelBytes;
                EXPECT_EQ(resultOk, resize(l, level, s, in.step(), out.data(), out.step(),
                                           PixelOffset{dst.width - 1, 0}, sz(5, dst.height), np.plan.get(),
                                           np.buffer.get()));
                EXPECT_TRUE(out.intact()) << out.firstDamage();
                const std::vector<uint8_t> got = out.pixels();
                // Compares the last pixel of each reference row, at index y * 20 + 19, with the
                // single pixel of the output row.
                for (int y = 0; y < dst.height; ++y)
                    EXPECT_EQ(0, memcmp(&all[static_cast<size_t>((y * dst.width + dst.width - 1) * pixelBytes)],
                                        &got[static_cast<size_t>(y * pixelBytes)], pixelBytes));
            }
        }
    });
}

// ---- argument checks ---------------------------------------------------------------------

TEST(ResizeNearest, CheckOrderWritesNothing) {
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts) {
            SCOPED_TRACE(l.name);
            const RegionSize src = sz(8, 8), dst = sz(16, 12);
            const int pixelBytes = l.sampleBytes * l.channels;
            qxtest::Random rng(3);
            qxtest::GuardedImage in(src.width * pixelBytes, src.height, src.width * pixelBytes);
            in.randomize(rng);
            NearestPlan np(src, dst, level);
            Memory linear(4096), antialiased(4096), badTag(4096);
            ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeLinearInit_8u, level)(src, dst, linear.get()));
            ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeNearestInit_8u, level)(src, dst, antialiased.get()));
            // Set by hand on a finished nearest plan, so the flag is the only thing that sets it
            // apart from a valid one.
            antialiased.plan().antialias = 1;
            memset(badTag.get(), 0, 4096);
            const bool wide = l.sampleBytes == 2;
            // One call described by what it changes in a valid one. The result has two columns
            // because an odd step is an error only for 16-bit samples.
            struct Case {
                const char* what;
                bool nullSrc, nullDst, nullPlan, nullBuffer;
                int32_t srcStep, dstStep;  // added to the valid steps
                PixelOffset offset;
                RegionSize size;
                int plan;  // 0 nearest, 1 wrong tag, 2 linear, 3 antialiased
                ResultCode result, resultWide;
            };
            // Taken together the rows fix this order: null pointers, an empty tile, the plan's
            // tag, a negative size, the step's multiple of the sample size, the offset, and last
            // the antialias flag or the plan's kind. For example, "step before offset" breaks both
            // rules: 16-bit layouts report the step with -16, while 8-bit ones accept it and
            // report the offset with -11.
            const Case cases[] = {
                {"null source", true, false, false, false, 0, 0, {0, 0}, {0, 0}, 0, -8, -8},
                {"null destination", false, true, false, false, 0, 0, {0, 0}, {4, 4}, 0, -8, -8},
                {"null plan", false, false, true, false, 0, 0, {0, 0}, {4, 4}, 0, -8, -8},
                {"null buffer, empty tile", false, false, false, true, 0, 0, {0, 0}, {0, 0}, 0, -8, -8},
                {"zero width, negative height", false, false, false, false, 0, 0, {0, 0}, {0, -5}, 1, 1, 1},
                {"zero height before the offset", false, false, false, false, 1, 1, {99, 0}, {3, 0}, 0, 1, 1},
                {"wrong tag before the size", false, false, false, false, 0, 0, {0, 0}, {-1, 3}, 1, -13, -13},
                {"negative width", false, false, false, false, 0, 0, {0, 0}, {-1, 3}, 0, -6, -6},
                {"size before step", false, false, false, false, 1, 0, {0, 0}, {3, -3}, 0, -6, -6},
                {"odd source step", false, false, false, false, 1, 0, {0, 0}, {4, 4}, 0, 0, -16},
                {"odd destination step", false, false, false, false, 0, 1, {0, 0}, {4, 4}, 0, 0, -16},
                {"step before offset", false, false, false, false, 1, 0, {16, 0}, {4, 4}, 0, -11, -16},
                {"x at the width", false, false, false, false, 0, 0, {16, 0}, {4, 4}, 0, -11, -11},
                {"y at the height", false, false, false, false, 0, 0, {0, 12}, {4, 4}, 0, -11, -11},
                {"negative x", false, false, false, false, 0, 0, {-1, 0}, {4, 4}, 0, -11, -11},
                {"antialiased plan", false, false, false, false, 0, 0, {0, 0}, {4, 4}, 3, -14, -14},
                {"offset before antialias", false, false, false, false, 0, 0, {0, 12}, {4, 4}, 3, -11, -11},
                {"linear plan", false, false, false, false, 0, 0, {0, 0}, {4, 4}, 2, -13, -13},
                {"offset before kind", false, false, false, false, 0, 0, {16, 0}, {4, 4}, 2, -11, -11},
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                const int rowBytes = dst.width * pixelBytes;
                qxtest::GuardedImage out(rowBytes, dst.height, rowBytes + 2);
                const std::vector<uint8_t> before = out.snapshot();
                // Marked anew for each case, because the odd-step cases succeed for 8-bit layouts
                // and may leave the buffer changed for the next one.
                np.buffer.markPristine();
                // The order must match the numbers used in Case::plan.
                const uint8_t* plans[] = {np.plan.get(), badTag.get(), linear.get(), antialiased.get()};
                const ResultCode expected = wide ? c.resultWide : c.result;
                const ResultCode r = resize(l, level, c.nullSrc ? nullptr : in.data(), in.step() + c.srcStep,
                                            c.nullDst ? nullptr : out.data(), out.step() + c.dstStep, c.offset,
                                            c.size, c.nullPlan ? nullptr : plans[c.plan],
                                            c.nullBuffer ? nullptr : np.buffer.get());
                EXPECT_EQ(expected, r);
                // This includes the empty tile, which returns 1: it too must leave both memories
                // alone. Only the successful 8-bit calls skip the comparison.
                if (r != resultOk) {
                    EXPECT_EQ(before, out.snapshot());
                    EXPECT_TRUE(np.buffer.untouched());
                }
            }
        }
    });
}

// ---- the level-4 four-channel kernel -----------------------------------------------

// Enables the two feature bits the gather kernel asks for, whatever the
// processor reports, and restores the mask afterwards. The library is
// initialised first, so that no later first call replaces the mask.
FeatureMask initialisedFeatures() {
    // A negative level means that none has been chosen yet. Choosing it now, before the mask is
    // read, makes the saved value the one that is worth restoring.
    if (qx::testing::processorLevelNow() < 0) qx::chooseProcessorLevel();
    return qx::testing::enabledFeaturesNow();
}

// Restores the mask in its destructor, so it also comes back when a failed assertion leaves the
// test early. The object must live as long as the calls that need the bits.
class GatherFeatures {
public:
    GatherFeatures() : saved_(initialisedFeatures()) {
        // Adds the two bits to the saved mask and leaves the others as they were. The 1 is
        // converted to FeatureMask first, so the shift happens in the mask's own width.
        qx::storeEnabledFeatures(saved_ | (FeatureMask(1) << featureAvx2) | (FeatureMask(1) << featureMpx));
    }
    ~GatherFeatures() { qx::storeEnabledFeatures(saved_); }

private:
    FeatureMask saved_;
};

// Resizes a 4-channel image at level 4 into rows starting `misalign` bytes
// after a 64-byte boundary and compares it with the reference.
void checkC4(RegionSize src, RegionSize dst, int misalign, int dstExtra, qxtest::Random& rng) {
    SCOPED_TRACE(std::to_string(src.width) + "x" + std::to_string(src.height) + " to " +
                 std::to_string(dst.width) + "x" + std::to_string(dst.height) + " misalign " +
                 std::to_string(misalign) + " step extra " + std::to_string(dstExtra));
    TightSource s(src.width * 4, src.height, 4, rng);
    NearestPlan np(src, dst, 4);
    const int rowBytes = dst.width * 4;
    // The step is the row's bytes plus dstExtra, so `misalign` places the first row and the two
    // together decide where the later ones start.
    qxtest::GuardedImage out(rowBytes, dst.height, rowBytes + dstExtra, misalign);
    ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeNearest_8u_C4R, 4)(s.bytes.data(), s.step, out.data(),
                                                                          out.step(), PixelOffset{0, 0}, dst,
                                                                          np.plan.get(), np.buffer.get()));
    EXPECT_TRUE(out.intact()) << out.firstDamage();
    EXPECT_EQ(expectedPixels(np, layouts[2], s.bytes.data(), s.step), out.pixels());
}

// Covers widths on both sides of multiples of 32 and 64, enlarging to about double. With misalign
// 3 the step is one byte longer than the row, so successive rows start 3, 0, 1 and 2 bytes past a
// 4-byte boundary.
TEST(ResizeNearestC4Level4, GatherPath) {
    QX_REQUIRE_LEVEL(4);
    // Has to come before the calls: without these bits the gather kernel is not chosen, and the
    // pixels would still match the reference.
    GatherFeatures features;
    qxtest::Random rng(31);
    // Foreign processors have no cache answer: the gather path runs.
    for (int w : {1, 3, 4, 5, 31, 32, 33, 63, 64, 65, 100, 257})
        for (int misalign : {0, 4, 3}) checkC4(sz(w / 2 + 1, 5), sz(w, 4), misalign, misalign == 3 ? 1 : 0, rng);
}

// A recorded processor with a small last-level cache makes any tile large
// enough to stream.
TEST(ResizeNearestC4Level4, StreamingPath) {
    QX_REQUIRE_LEVEL(4);
    using namespace qxtest::cpuBits;
    qxtest::FakeCpu cpu;
    cpu.leaf1(ecxSse3 | ecxSsse3 | ecxFma | ecxSse41 | ecxSse42 | ecxOsxsave | ecxAvx, edxBase)
        .leaf7(ebx7Bmi1 | ebx7Avx2 | ebx7Bmi2 | (1u << 14))
        .xcr0(0x7)
        // one data cache: 4 ways, 1 partition, 64-byte lines, 16 sets = 4 KiB
        .leaf(4, 0, 1 | (1 << 5), 63 | (3u << 22), 15, 0);
    // The recorded answers must be in place before the level is chosen, since that choice reads
    // them and sets the feature mask checked next.
    cpu.install();
    qx::chooseProcessorLevel();
    ASSERT_EQ(1, qx::featuresEnabled((FeatureMask(1) << featureAvx2) | (FeatureMask(1) << featureMpx)));
    int32_t cache = 0, line = 0;
    // Confirms that the library sees the 4096-byte cache and the 64-byte line described above. The
    // sizes below are meant against these numbers: 150x30 pixels take 18000 bytes, while 9x3 take
    // only 108.
    ASSERT_EQ(resultOk, qx::queryLargestCacheSize(&cache));
    qx::queryCacheLineSize(&line);
    ASSERT_EQ(4096, cache);
    ASSERT_EQ(64, line);
    qxtest::Random rng(32);
    // Rows 4 bytes after a line boundary have a head of 15 pixels, 60 bytes
    // after one a head of 1; a row narrower than its head is copied singly.
    for (int misalign : {0, 4, 60, 32})
        for (int w : {7, 15, 16, 47, 48, 49, 111, 200}) checkC4(sz(w / 3 + 2, 100), sz(w, 60), misalign, 0, rng);
    // Steps that are not whole lines move every row's head.
    checkC4(sz(70, 40), sz(150, 30), 8, 36, rng);
    // A destination off a 4-byte boundary takes the gather path.
    checkC4(sz(70, 40), sz(150, 30), 2, 0, rng);
    // The first row is aligned here, but the step of 602 bytes puts every second row 2 bytes off a
    // 4-byte boundary, so the step counts as well as the start.
    checkC4(sz(70, 40), sz(150, 30), 0, 2, rng);
    // A tile below the cache size: gather path.
    checkC4(sz(5, 5), sz(9, 3), 4, 0, rng);
}

// Source and destination sizes are equal, so the index tables map each pixel to itself and the
// output must be a plain copy of the source. The widths run from below one group of four pixels to
// a multiple of it.
TEST(ResizeNearestC4Level4, WithoutTheFeatureBitsTheBlockKernelRuns) {
    QX_REQUIRE_LEVEL(4);
    qxtest::Random rng(33);
    const FeatureMask saved = initialisedFeatures();
    // Clearing one of the two bits is enough, because the gather kernel asks for both.
    qx::storeEnabledFeatures(saved & ~(FeatureMask(1) << featureMpx));
    for (int w : {3, 4, 5, 33, 64}) checkC4(sz(w, 3), sz(w, 3), 0, 0, rng);
    // Reached even if a comparison or assertion in checkC4 fails, since such a failure does not
    // leave this function. An assertion added directly to this test could return before it and
    // leave the mask changed for later tests.
    qx::storeEnabledFeatures(saved);
}

}  // namespace
