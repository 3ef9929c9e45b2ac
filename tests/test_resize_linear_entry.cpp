// Linear resize calls: the border values and the check order with nothing
// written on a refusal, empty and clipped tiles, reads confined to the memory
// the border flags promise (sources against inaccessible pages), the host's
// road through the exports, and tiles resized on two threads at once.
#include <stdint.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "qxtest.h"
#include "test_copy_layout_support.h"
#include "test_resize_linear_support.h"

using namespace lineartest;

namespace {

// ---- border values and checks -------------------------------------------------------

TEST(ResizeLinearEntry, BorderValues) {
    // Seventeen values are accepted: 0xF0, and low nibble 1 with any mix of the four flag bits,
    // 0x01 to 0xF1. A low nibble of 0 needs the four flags together, which is why 0xE0 and 0x10
    // sit in the refused list.
    std::vector<int32_t> accepted = {0xF0};
    for (int flags = 0; flags < 16; ++flags) accepted.push_back((flags << 4) | 1);
    // 0x101, 0x1F1 and -255 (0xFFFFFF01) have an acceptable low byte, so a check that looked at
    // the low byte alone would let them through. The whole 32-bit value has to match.
    const int32_t refused[] = {0x00, 0x06, 0x10, 0x30, 0xE0, 0xF2, 0x02, 0x07, 0x100, 0x101, 0x1F1, -1, -255};
    qxtest::Random rng(11);
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts) {
            SCOPED_TRACE(l.name);
            // Refused first, even with every pointer null.
            for (int32_t b : refused)
                EXPECT_EQ(resultBadBorder, resize(l, level, nullptr, 0, nullptr, 0, PixelOffset{0, 0}, sz(4, 4), b,
                                                  nullptr, nullptr))
                    << b;
            // One plan and one work buffer serve the seventeen borders in turn, so the border
            // belongs to the call and not to the plan.
            LinearPlan lp(sz(6, 5), sz(9, 7), false, l.channels, level);
            Source s(l, 6, 5, 0, false, rng);
            const int rowBytes = 9 * l.channels * l.sampleBytes;
            // Passed as the border value when b has bit 0x20 and replaced by null otherwise, so
            // the accepted borders split into nine calls with a pointer and eight without. The
            // expected samples come from the model, which is not given this pointer.
            const uint8_t junk[4] = {1, 2, 3, 4};
            for (int32_t b : accepted) {
                // A new image for each border, so that samples left by the previous border cannot
                // satisfy the comparison.
                qxtest::GuardedImage out(rowBytes, 7, rowBytes);
                // The border value pointer is never read: null or not.
                ASSERT_EQ(resultOk, resize(l, level, s.pixel(0, 0), s.step, out.data(), out.step(), PixelOffset{0, 0},
                                           sz(9, 7), b, lp.plan.get(), lp.buffer.get(), b & 0x20 ? junk : nullptr))
                    << b;
                EXPECT_TRUE(sameSamples(modelTile(lp.header(), s, level, b, 0, 0, 9, 7), samplesOf(out, l),
                                        9 * l.channels))
                    << b;
            }
        }
    });
}

// Many cases carry two faults at once, and the code returned shows which check ran first. Together
// they pin this order: border, null pointers, empty size, plan tag, negative size, step, offset,
// antialias. Moving a check in the resize entry changes the result of at least one row here.
TEST(ResizeLinearEntry, CheckOrderWritesNothing) {
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts) {
            SCOPED_TRACE(l.name);
            const RegionSize src = sz(8, 8), dst = sz(16, 12);
            const int pixelBytes = l.sampleBytes * l.channels;
            qxtest::Random rng(3);
            qxtest::GuardedImage in(src.width * pixelBytes, src.height, src.width * pixelBytes);
            in.randomize(rng);
            LinearPlan fractions(src, dst, false, l.channels, level);
            // The init calls below take only a pointer and no capacity, so these blocks must be
            // large enough for whatever each init writes. A plan that grows past its block would
            // overrun it.
            Memory fixed(4096), nearest(4096), cubic(8192), cubicInit(4096), antialiased(4096), badTag(4096);
            ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeLinearInit_8u, level)(src, dst, fixed.get()));
            ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeNearestInit_8u, level)(src, dst, nearest.get()));
            ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeCubicInit_8u, level)(src, dst, 0.0f, 0.5f,
                                                                                  cubic.get(), cubicInit.get()));
            // The 16-bit init is used because its plan is accepted by 8-bit and 16-bit calls
            // alike. A plan from the 8-bit init would be refused by the 16-bit layouts for its
            // tag, and the antialias check would not be reached.
            ASSERT_EQ(resultOk, qxtest::impl(tables::zebiResizeLinearInit_16u, level)(src, dst, antialiased.get()));
            // Set by hand after the init, so the rest of the plan stays valid and the -14 result
            // can come only from this field.
            antialiased.plan().antialias = 1;
            // A zeroed plan plays the wrong tag. With size {-5, 3} it must give -13 and not -6,
            // but with a zero width or height the call returns 1 before the tag matters.
            memset(badTag.get(), 0, 4096);
            const bool wide = l.sampleBytes == 2;
            // These values index the plans array in the loop below, so the two lists must keep the
            // same order.
            enum { planFloat, planTag, planFixed, planNearest, planCubic, planAntialias };
            struct Case {
                const char* what;
                int32_t border;
                bool nullSrc, nullDst, nullPlan, nullBuffer;
                // One extra byte makes a step odd, which 16-bit layouts refuse with -16 and 8-bit
                // layouts accept. The accepted calls really run with the skewed step; a 4 x 4 tile
                // in a 16 x 12 image leaves room, since its last row moves by only 3 bytes.
                int32_t srcStep, dstStep;  // added to the valid steps
                PixelOffset offset;
                RegionSize size;
                int plan;
                // The first result is for 8-bit samples, the second for 16-bit. They differ in
                // four rows: the two odd steps, the odd step combined with a bad offset (-11
                // against -16, as 8-bit has no step check to fail first), and the fixed-point
                // plan, which only 8-bit calls take.
                ResultCode result, resultWide;
            };
            // The destination is 16 x 12, so valid offsets are 0 to 15 across and 0 to 11 down;
            // {16, 0} and {0, 12} are the first values outside. Sizes of zero give 1, even when
            // the other dimension is negative.
            const Case cases[] = {
                {"constant border before pointers", 6, true, true, true, true, 0, 0, {0, 0}, {4, 4}, planFloat, -225, -225},
                {"null source", 1, true, false, false, false, 0, 0, {0, 0}, {0, 0}, planFloat, -8, -8},
                {"null destination", 0xF0, false, true, false, false, 0, 0, {0, 0}, {4, 4}, planFloat, -8, -8},
                {"null plan", 1, false, false, true, false, 0, 0, {0, 0}, {4, 4}, planFloat, -8, -8},
                {"null buffer", 1, false, false, false, true, 0, 0, {0, 0}, {0, 0}, planFloat, -8, -8},
                {"zero width before the tag", 1, false, false, false, false, 0, 0, {0, 0}, {0, 3}, planTag, 1, 1},
                {"zero height, negative width", 1, false, false, false, false, 0, 0, {0, 0}, {-5, 0}, planTag, 1, 1},
                {"zero height before the offset", 1, false, false, false, false, 1, 1, {99, 0}, {3, 0}, planFloat, 1, 1},
                {"wrong tag before the size", 1, false, false, false, false, 0, 0, {0, 0}, {-5, 3}, planTag, -13, -13},
                {"negative width", 1, false, false, false, false, 0, 0, {0, 0}, {-5, 3}, planFloat, -6, -6},
                {"size before step", 1, false, false, false, false, 1, 0, {0, 0}, {3, -3}, planFloat, -6, -6},
                {"odd source step", 1, false, false, false, false, 1, 0, {0, 0}, {4, 4}, planFloat, 0, -16},
                {"odd destination step", 1, false, false, false, false, 0, 1, {0, 0}, {4, 4}, planFloat, 0, -16},
                {"step before offset", 1, false, false, false, false, 1, 0, {16, 0}, {4, 4}, planFloat, -11, -16},
                {"x at the width", 1, false, false, false, false, 0, 0, {16, 0}, {4, 4}, planFloat, -11, -11},
                {"y at the height", 1, false, false, false, false, 0, 0, {0, 12}, {4, 4}, planFloat, -11, -11},
                {"negative y", 1, false, false, false, false, 0, 0, {0, -1}, {4, 4}, planFloat, -11, -11},
                {"offset before antialias", 1, false, false, false, false, 0, 0, {-1, 0}, {4, 4}, planAntialias, -11, -11},
                {"antialiased plan", 1, false, false, false, false, 0, 0, {0, 0}, {4, 4}, planAntialias, -14, -14},
                {"nearest plan", 1, false, false, false, false, 0, 0, {0, 0}, {4, 4}, planNearest, -13, -13},
                {"cubic plan", 0xF0, false, false, false, false, 0, 0, {0, 0}, {4, 4}, planCubic, -13, -13},
                {"fixed-point plan", 1, false, false, false, false, 0, 0, {0, 0}, {4, 4}, planFixed, 0, -13},
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                const int rowBytes = dst.width * pixelBytes;
                // The padding is two bytes and not one, so the step stays even and a 16-bit call
                // fails the step check only when the case adds to it.
                qxtest::GuardedImage out(rowBytes, dst.height, rowBytes + 2);
                const std::vector<uint8_t> before = out.snapshot();
                // The buffer is shared by the cases, and an accepted call may write to it. Marking
                // it again before each call makes untouched() speak for this call alone.
                fractions.buffer.markPristine();
                // Same order as the enum above: float, wrong tag, fixed, nearest, cubic,
                // antialiased.
                const uint8_t* plans[] = {fractions.plan.get(), badTag.get(), fixed.get(),
                                          nearest.get(),        cubic.get(),  antialiased.get()};
                const ResultCode expected = wide ? c.resultWide : c.result;
                const ResultCode r = resize(l, level, c.nullSrc ? nullptr : in.data(), in.step() + c.srcStep,
                                            c.nullDst ? nullptr : out.data(), out.step() + c.dstStep, c.offset,
                                            c.size, c.border, c.nullPlan ? nullptr : plans[c.plan],
                                            c.nullBuffer ? nullptr : fractions.buffer.get());
                EXPECT_EQ(expected, r);
                // An empty tile returns 1, which is not resultOk, so it too must leave the
                // destination and the work buffer as they were. Accepted calls are skipped because
                // they write both.
                if (r != resultOk) {
                    EXPECT_EQ(before, out.snapshot());
                    EXPECT_TRUE(fractions.buffer.untouched());
                }
            }
        }
    });
}

// ---- clipping -----------------------------------------------------------------------------

TEST(ResizeLinearEntry, ClippedTiles) {
    qxtest::Random rng(12);
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts)
            for (int q14 = 0; q14 < (l.sampleBytes == 1 ? 2 : 1); ++q14) {
                // Fixed-point plans exist here only for 8-bit samples, so the loop runs twice for
                // those layouts and once, with the float plan, for 16-bit ones.
                SCOPED_TRACE(std::string(l.name) + (q14 ? " fixed" : " float"));
                const RegionSize src = sz(10, 6), dst = sz(20, 9);
                const int pixelBytes = l.sampleBytes * l.channels;
                LinearPlan lp(src, dst, q14 != 0, l.channels, level);
                Source s(l, src.width, src.height, 0, false, rng);
                // Wider than the destination: the whole width, 48.
                {
                    // Exactly 20 pixels per row with no padding: if the 21st column asked for
                    // below were written, it would land in the next row or past the end of the
                    // image, and show up as a wrong sample or as damage.
                    qxtest::GuardedImage out(dst.width * pixelBytes, dst.height, dst.width * pixelBytes);
                    EXPECT_EQ(resultTileClipped,
                              resize(l, level, s.pixel(0, 0), s.step, out.data(), out.step(), PixelOffset{0, 0},
                                     sz(dst.width + 1, dst.height), 1, lp.plan.get(), lp.buffer.get()));
                    EXPECT_TRUE(out.intact()) << out.firstDamage();
                    EXPECT_TRUE(sameSamples(modelTile(lp.header(), s, level, 1, 0, 0, dst.width, dst.height),
                                            samplesOf(out, l), dst.width * l.channels));
                }
                // Higher than the destination from a row offset: 3 rows, 48.
                {
                    // Rows 6, 7 and 8 are what remains of 9, so the image holds 3 rows and
                    // anything written for the other 47 falls outside it.
                    qxtest::GuardedImage out(dst.width * pixelBytes, 3, dst.width * pixelBytes);
                    // The source pointer is that of the tile, not of the image: it points at the
                    // source row where destination row 6 begins, while the offset still counts
                    // from the destination's top.
                    EXPECT_EQ(resultTileClipped,
                              resize(l, level, s.pixel(lp.originY(6), 0), s.step, out.data(), out.step(),
                                     PixelOffset{0, 6}, sz(dst.width, 50), 1, lp.plan.get(), lp.buffer.get()));
                    EXPECT_TRUE(out.intact()) << out.firstDamage();
                    EXPECT_TRUE(sameSamples(modelTile(lp.header(), s, level, 1, 0, 6, dst.width, 50),
                                            samplesOf(out, l), dst.width * l.channels));
                }
                // The last column with a tile no larger than the destination: one column, 0.
                {
                    // Offset 19 plus width 5 passes the end at 20, yet the result is plain
                    // success: the clipped code depends on the tile's size against the
                    // destination's size (5 is not above 20), not on where the tile ends. The
                    // image is one pixel wide, so the call must still clip its writes.
                    qxtest::GuardedImage out(pixelBytes, dst.height, pixelBytes);
                    EXPECT_EQ(resultOk, resize(l, level, s.pixel(0, lp.originX(dst.width - 1)), s.step, out.data(),
                                               out.step(), PixelOffset{dst.width - 1, 0}, sz(5, dst.height), 1,
                                               lp.plan.get(), lp.buffer.get()));
                    EXPECT_TRUE(out.intact()) << out.firstDamage();
                    EXPECT_TRUE(sameSamples(modelTile(lp.header(), s, level, 1, dst.width - 1, 0, 5, dst.height),
                                            samplesOf(out, l), l.channels));
                }
            }
    });
}

// ---- reads only where the border flags allow ----------------------------------------------------

// A source of w x h pixels with one more row or column on each flagged side,
// packed without padding between two inaccessible pages: the image's first
// byte (atStart) or last byte (at the end) touches a fence.
struct FencedSource {
    // The declaration order matters, because members are initialised in it: step needs leftCols
    // and rightCols, size() needs step, height, above and below, and base needs bytes. Moving one
    // ahead of what it reads would size the block from indeterminate values.
    int channels, sampleBytes, width, height, above, below, leftCols, rightCols, step;
    layouttest::FencedBytes bytes;
    uint8_t* base;
    // Bits 0x10, 0x20, 0x40 and 0x80 add a row above, a row below, a column on the left and one on
    // the right. A 5 x 4 source of one 8-bit channel takes 20 bytes with border 0x01 and 7 x 6 =
    // 42 bytes with 0xF0.
    FencedSource(const Layout& l, int w, int h, int border, bool atStart, qxtest::Random& rng)
        : channels(l.channels),
          sampleBytes(l.sampleBytes),
          width(w),
          height(h),
          above((border & 0x10) ? 1 : 0),
          below((border & 0x20) ? 1 : 0),
          leftCols((border & 0x40) ? 1 : 0),
          rightCols((border & 0x80) ? 1 : 0),
          step((w + leftCols + rightCols) * l.channels * l.sampleBytes),
          bytes(size()),
          base(atStart ? bytes.atStart() : bytes.atEnd()) {
        // The extra rows and columns get random samples as well, so a resize that ignored a flag
        // and replicated the edge would differ from the model.
        rng.fill(base, size());
    }
    size_t size() const { return static_cast<size_t>(step) * static_cast<size_t>(height + above + below); }
    // Row or column -1, and the ones just past the end, exist only on flagged sides. With 5 x 4
    // one-byte pixels and border 0xF0, pixel(0, 0) is base + 8 and pixel(-1, -1) is base itself.
    uint8_t* pixel(int r, int c) {
        return base + static_cast<ptrdiff_t>(r + above) * step +
               static_cast<ptrdiff_t>(c + leftCols) * channels * sampleBytes;
    }
    // modelTile is handed this struct here and a Source in the other tests. The two share no base
    // class, so it relies on matching member names, and a rename here must respect that.
    int sample(int r, int c, int k) { return sampleAt(pixel(r, c) + k * sampleBytes, sampleBytes); }
};

// A read across a fence ends the process instead of failing an expectation. The fences touch only
// the two ends of the block; a stray read between rows lands in the neighbouring row and can show
// only as a wrong sample, hence the comparison with the model after each call.
TEST(ResizeLinearEntry, ReadsOnlyPromisedMemory) {
    qxtest::Random rng(13);
    // Source size first, destination second. The last pair is the one that shrinks; in the 2 x 2
    // source every pixel lies on an edge.
    const RegionSize shapes[][2] = {{{5, 4}, {17, 11}}, {{2, 2}, {8, 8}}, {{37, 3}, {70, 5}}, {{9, 9}, {4, 4}}};
    std::vector<int> borders = {0xF0};
    for (int flags = 0; flags < 16; ++flags) borders.push_back((flags << 4) | 1);
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts)
            for (int q14 = 0; q14 < (l.sampleBytes == 1 ? 2 : 1); ++q14)
                for (const auto& shape : shapes)
                    for (int border : borders)
                        for (bool atStart : {false, true}) {
                            SCOPED_TRACE(std::string(l.name) + (q14 ? " fixed " : " float ") +
                                         std::to_string(shape[1].width) + " border " + std::to_string(border) +
                                         (atStart ? " at the start" : " at the end"));
                            LinearPlan lp(shape[0], shape[1], q14 != 0, l.channels, level);
                            FencedSource s(l, shape[0].width, shape[0].height, border, atStart, rng);
                            const int rowBytes = shape[1].width * l.channels * l.sampleBytes;
                            qxtest::GuardedImage out(rowBytes, shape[1].height, rowBytes);
                            ASSERT_EQ(resultOk, resize(l, level, s.pixel(0, 0), s.step, out.data(), out.step(),
                                                       PixelOffset{0, 0}, shape[1], border, lp.plan.get(),
                                                       lp.buffer.get()));
                            EXPECT_TRUE(sameSamples(
                                modelTile(lp.header(), s, level, border, 0, 0, shape[1].width, shape[1].height),
                                samplesOf(out, l), shape[1].width * l.channels));
                            // A tile in the lower right corner starts from its own origin.
                            const int x = shape[1].width / 2, y = shape[1].height / 2;
                            // For the 17 x 11 destination the tile starts at (8, 5) and measures 9
                            // x 6. It keeps the step of the full row, so its rows are spaced as
                            // they would be inside the whole image.
                            qxtest::GuardedImage tile((shape[1].width - x) * l.channels * l.sampleBytes,
                                                      shape[1].height - y, rowBytes);
                            ASSERT_EQ(resultOk, resize(l, level, s.pixel(lp.originY(y), lp.originX(x)), s.step,
                                                       tile.data(), tile.step(), PixelOffset{x, y},
                                                       sz(shape[1].width - x, shape[1].height - y), border,
                                                       lp.plan.get(), lp.buffer.get()));
                            EXPECT_TRUE(sameSamples(modelTile(lp.header(), s, level, border, x, y, shape[1].width - x,
                                                              shape[1].height - y),
                                                    samplesOf(tile, l), (shape[1].width - x) * l.channels));
                        }
    });
}

// ---- the host's road -----------------------------------------------------------------------

TEST(ResizeLinearEntry, HostRoundTripThroughTheExports) {
    // The calls go in the order a host needs: plan size, init, buffer size from the finished plan,
    // then resize. Here the exported functions are called directly, without a level.
    const RegionSize src = sz(4, 3), dst = sz(7, 5);
    int32_t planSize = 0, initSize = 0, bufferSize = 0;
    ASSERT_EQ(resultOk, zebiResizeGetSize_8u(src, dst, resampleLinear, 0, &planSize, &initSize));
    std::vector<uint8_t> plan8(static_cast<size_t>(planSize)), plan16(static_cast<size_t>(planSize));
    ASSERT_EQ(resultOk, zebiResizeLinearInit_8u(src, dst, plan8.data()));
    ASSERT_EQ(resultOk, zebiResizeLinearInit_16u(src, dst, plan16.data()));
    // Asked once for four channels, the widest layout used below; the same buffer then serves the
    // one- and three-channel calls and the 16-bit ones.
    ASSERT_EQ(resultOk, zebiResizeGetBufferSize_8u(plan8.data(), dst, 4, &bufferSize));
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
    uint8_t in8[3][16];
    uint16_t in16[3][12];
    for (int y = 0; y < 3; ++y) {
        // Each pixel holds 40 * y + 10 * x in its four channels, so the last one is 80 + 30 = 110.
        // The 16-bit rows follow the same pattern with 4000 and 1000 and three channels, ending at
        // 11000.
        for (int i = 0; i < 16; ++i) in8[y][i] = static_cast<uint8_t>(40 * y + 10 * (i / 4));
        for (int i = 0; i < 12; ++i) in16[y][i] = static_cast<uint16_t>(4000 * y + 1000 * (i / 3));
    }
    uint8_t out8[5][28];
    uint16_t out16[5][21];
    const PixelOffset at{0, 0};
    EXPECT_EQ(resultOk, zebiResizeLinear_8u_C1R(&in8[0][0], 16, &out8[0][0], 28, at, dst, 1, nullptr, plan8.data(),
                                                buffer.data()));
    // An 8-bit call takes the plan from the 16-bit init. The reverse is refused at the end of this
    // test.
    EXPECT_EQ(resultOk, zebiResizeLinear_8u_C3R(&in8[0][0], 16, &out8[0][0], 28, at, dst, 0x01, nullptr,
                                                plan16.data(), buffer.data()));
    EXPECT_EQ(resultOk, zebiResizeLinear_8u_C4R(&in8[0][0], 16, &out8[0][0], 28, at, dst, 1, nullptr, plan8.data(),
                                                buffer.data()));
    // Corners replicate the corner pixels; every channel of a pixel agrees.
    EXPECT_EQ(0, out8[0][0]);
    // Byte 24 is channel 0 of pixel 6, the last of seven. The values checked are from the
    // four-channel call, which overwrote the output of the two before it.
    EXPECT_EQ(30, out8[0][24]);
    EXPECT_EQ(110, out8[4][27]);
    for (int x = 0; x < 7; ++x) EXPECT_EQ(out8[2][4 * x], out8[2][4 * x + 3]);
    EXPECT_EQ(resultOk, zebiResizeLinear_16u_C1R(&in16[0][0], 24, &out16[0][0], 42, at, dst, 1, nullptr,
                                                 plan16.data(), buffer.data()));
    EXPECT_EQ(resultOk, zebiResizeLinear_16u_C3R(&in16[0][0], 24, &out16[0][0], 42, at, dst, 1, nullptr,
                                                 plan16.data(), buffer.data()));
    EXPECT_EQ(0, out16[0][0]);
    EXPECT_EQ(3000, out16[0][18]);
    EXPECT_EQ(11000, out16[4][20]);
    // The plan from the 8-bit init is valid for 8-bit calls, as shown above, but not for 16-bit
    // samples.
    EXPECT_EQ(resultBadPlan, zebiResizeLinear_16u_C3R(&in16[0][0], 24, &out16[0][0], 42, at, dst, 1, nullptr,
                                                      plan8.data(), buffer.data()));
}

// ---- threads ------------------------------------------------------------------------------------

// Two threads resize alternate tiles of one destination, each with its own
// work buffer; the bytes equal one thread doing every tile.
TEST(ResizeLinearEntry, TwoThreadsGiveTheSameBytes) {
    qxtest::Random rng(14);
    const RegionSize src = sz(97, 61), dst = sz(211, 127);
    // Tiles of 37 x 23 cut 211 x 127 into 6 columns and 6 rows, the last ones 26 wide and 12 high.
    // With an even number of columns, odd and even indices form vertical stripes, so the two
    // threads write side by side in the same rows and a write past a tile's edge hits the other
    // thread's pixels.
    const int tileW = 37, tileH = 23;
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts)
            for (int q14 = 0; q14 < (l.sampleBytes == 1 ? 2 : 1); ++q14) {
                SCOPED_TRACE(std::string(l.name) + (q14 ? " fixed" : " float"));
                LinearPlan lp(src, dst, q14 != 0, l.channels, level);
                Source s(l, src.width, src.height, 0, false, rng);
                const int pixelBytes = l.sampleBytes * l.channels;
                const int rowBytes = dst.width * pixelBytes;
                qxtest::GuardedImage one(rowBytes, dst.height, rowBytes), two(rowBytes, dst.height, rowBytes);
                // The plan and the source are shared by both threads; the work buffer is a
                // parameter because each thread must have its own. With of = 1 no tile is skipped,
                // with of = 2 parity picks one half.
                auto run = [&](qxtest::GuardedImage& out, uint8_t* buffer, int parity, int of) {
                    int index = 0;
                    for (int y = 0; y < dst.height; y += tileH)
                        for (int x = 0; x < dst.width; x += tileW, ++index) {
                            if (index % of != parity) continue;
                            // Edge tiles ask for the full 37 x 23 and leave the cut to the call:
                            // at x = 185 only 26 columns remain.
                            resize(l, level, s.pixel(lp.originY(y), lp.originX(x)), s.step, out.row(y) + x * pixelBytes,
                                   out.step(), PixelOffset{x, y}, sz(tileW, tileH), 0x01, lp.plan.get(), buffer);
                        }
                };
                run(one, lp.buffer.get(), 0, 1);
                Memory second(lp.buffer.size(), 9);
                std::thread a([&] { run(two, lp.buffer.get(), 0, 2); });
                std::thread b([&] { run(two, second.get(), 1, 2); });
                // Both joins must come before the comparison, and before the buffers, plan and
                // images captured by reference go out of scope.
                a.join();
                b.join();
                EXPECT_EQ(one.pixels(), two.pixels());
                EXPECT_TRUE(two.intact());
            }
    });
}

}  // namespace
