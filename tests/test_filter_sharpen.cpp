// The sharpening exports and their work-buffer size: sizes worked out by
// hand, the check orders with nothing written on refusal, every level
// against a direct model of the 3x3 mask over the virtual bordered image for
// every border kind and flag set, small and large regions, odd and negative
// steps on the in-memory path, and the refused cases that used to filter
// stale bytes or report wrapped sizes.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "qxtest.h"
#include "test_filter_support.h"

namespace {

namespace tables = qx::tables;
using filtertest::Buffer;
using filtertest::Image;
using filtertest::Virtual;

RegionSize sz(int w, int h) { return RegionSize{w, h}; }

// Gets the work-buffer size the filter tests pass on, from the size export of the same level, for
// sample type 1 and mask 33. The region and channel count must be ones the export accepts: the
// result check is an EXPECT, so a refusal is recorded but the function still returns, with the
// initial -1 if nothing was written.
int32_t bufferSize(int level, int w, int h, int ch) {
    int32_t size = -1;
    EXPECT_EQ(resultOk,
              qxtest::impl(tables::zebiFilterSharpenBorderGetBufferSize, level)(sz(w, h), 33, 1, 1, ch, &size));
    return size;
}

// One table serves all levels, so the levels must agree with each other as well as with the hand
// figures. LevelsAgreeThroughTheDispatchers depends on this when it gives the exported functions a
// buffer sized by level 0.
TEST(FilterSharpenBufferSize, SizesWorkedOutByHand) {
    // A single type stands for source and destination because the export takes matching types; the
    // next-but-one test shows 1 with 7 refused.
    struct Case {
        int w, h, type, ch, expect;
    };
    // 100 x 50 in 8-bit: tile 3 * 102 = 306 -> 320, columns 2 * 102 = 204 -> 224, plus 32 gives
    // 576. The thin regions straddle a change of tile between sides of 3 and 4. The figure for 3 x
    // 40 fits the whole bordered region, 5 * 42 = 210 -> 224, with columns 2 * 5 = 10 -> 32, plus
    // 32: 288. That for 4 x 40 fits three lines along the longer side, 3 * 42 = 126 -> 128, with
    // columns 2 * 6 = 12 -> 32, plus 32: 192.
    const Case cases[] = {
        {100, 50, 1, 1, 576},  {100, 50, 1, 4, 2112}, {640, 480, 1, 1, 3296}, {640, 480, 1, 4, 12896},
        {3, 100, 1, 1, 576},   {4, 4, 1, 1, 96},      {1, 1, 1, 1, 96},       {3, 40, 1, 1, 288},
        {4, 40, 1, 1, 192},    {40, 3, 1, 1, 352},    {40, 4, 1, 1, 256},
        // 16-bit: tile (102 * 3 * 2 = 612 -> 640) + columns (4 * 102 = 408 -> 416) + 32.
        {100, 50, 7, 1, 1088},
        // 32-bit, three channels: tile 306 * 12 = 3672 -> 3680, columns 12 * 102 = 1224 -> 1248.
        {100, 50, 13, 3, 4960},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            // No row expects -1, so a call that returns resultOk without storing a size fails the
            // second check.
            int32_t size = -1;
            EXPECT_EQ(resultOk, qxtest::impl(tables::zebiFilterSharpenBorderGetBufferSize, level)(
                                    sz(c.w, c.h), 33, c.type, c.type, c.ch, &size));
            EXPECT_EQ(c.expect, size) << c.w << "x" << c.h << " type " << c.type << " ch " << c.ch;
        }
    });
}

// The sharpening export refuses mask 55, as the next test shows, so the 5x5 sizes can be reached
// only by calling the shared routine directly. Each instruction-set namespace has its own copy,
// and all three must give the same figures.
TEST(FilterSharpenBufferSize, FiveByFiveThroughEachCopyOfTheSizeRoutine) {
    using Fn = qx::filter::BufferSize;
    const Fn copies[3] = {qx::sse2::filterBorderBufferSize, qx::ssse3::filterBorderBufferSize,
                          qx::sse42::filterBorderBufferSize};
    struct Case {
        int w, h, expect;
    };
    const Case cases[] = {{100, 50, 3360}, {5, 9, 544}, {6, 6, 480}};
    for (Fn f : copies)
        for (const Case& c : cases) {
            int32_t size = -1;
            EXPECT_EQ(resultOk, f(c.w, c.h, 55, 1, 1, 1, &size));
            EXPECT_EQ(c.expect, size) << c.w << "x" << c.h;
        }
}

// The order is mask, null size pointer, region, sample types, channel count, total size. Rows
// combine several faults, and the code returned tells which check ran first: "null size" also has
// width 0, type 5 and two channels, yet must report the pointer. Moving a check changes the code a
// caller sees.
TEST(FilterSharpenBufferSize, ChecksInOrderAndLeavesTheSizeAlone) {
    struct Case {
        const char* what;
        int w, h, mask, src, dst, ch;
        bool nullSize;
        ResultCode expect;
    };
    // The 8-bit row is refused by a narrow margin: (178956970 + 2) * 4 = 715827888 bytes a line,
    // and three lines make 2147483664, just 17 above the largest int32_t. Computed in 32 bits it
    // would wrap to a negative size, so the total has to be worked out in a wider type before it
    // is compared.
    const Case cases[] = {
        {"mask 55 before a null size", 10, 10, 55, 1, 1, 1, true, resultBadMaskSize},
        {"null size", 0, 10, 33, 5, 5, 2, true, resultNullPointer},
        {"width 0", 0, 10, 33, 5, 5, 2, false, resultBadSize},
        {"height -1", 10, -1, 33, 5, 5, 2, false, resultBadSize},
        {"type 5", 10, 10, 33, 5, 5, 2, false, resultBadSampleType},
        {"types 1 and 7", 10, 10, 33, 1, 7, 2, false, resultBadSampleType},
        {"two channels", 10, 10, 33, 13, 13, 2, false, resultBadChannelCount},
        // Far too large: refused, and only after the channel check.
        {"huge, bad channels", 400000000, 400000000, 33, 13, 13, 2, false, resultBadChannelCount},
        {"huge square region", 400000000, 400000000, 33, 13, 13, 4, false, resultSizeTooLarge},
        {"huge strip", 200000000, 10, 33, 13, 13, 4, false, resultSizeTooLarge},
        {"wide 8-bit row", 178956970, 10, 33, 1, 1, 4, false, resultSizeTooLarge},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            // An arbitrary marker: a refused call must not store anything, not even 0, so the
            // value has to survive. In the null-size rows the variable is not passed at all.
            int32_t size = 12345;
            EXPECT_EQ(c.expect, qxtest::impl(tables::zebiFilterSharpenBorderGetBufferSize, level)(
                                    sz(c.w, c.h), c.mask, c.src, c.dst, c.ch, c.nullSize ? nullptr : &size))
                << c.what;
            EXPECT_EQ(12345, size) << c.what;
        }
    });
}

TEST(FilterSharpenBufferSize, LargestSizesStayExact) {
    // 8-bit, one channel, strips: tile align32(3 (W + 2)), columns align32(2 (W + 2)).
    qxtest::forEachLevel([&](int level) {
        // Tile 3 * 400000002 = 1200000006 -> 1200000032, columns 800000004 -> 800000032, plus 32
        // is 2000000096. That is still below 2147483647, so the size must be reported rather than
        // refused. The same width at four channels would not fit.
        const int w = 400000000;
        int32_t size = -1;
        ASSERT_EQ(resultOk,
                  qxtest::impl(tables::zebiFilterSharpenBorderGetBufferSize, level)(sz(w, 10), 33, 1, 1, 1, &size));
        const int64_t tile = (3LL * (w + 2) + 31) & ~31LL, columns = (2LL * (w + 2) + 31) & ~31LL;
        EXPECT_EQ(tile + columns + 32, size);
    });
}

// ---- the filter ----------------------------------------------------------------

struct Layout {
    // Used only in failure messages.
    const char* name;
    // Samples stored per pixel, not samples filtered: AC4 stores four and has three filtered. It
    // also selects the export in sharpen.
    int ch;
};
const Layout kC1{"C1", 1}, kAC4{"AC4", 4};

// Gives both exports one signature so that tests can loop over the layouts. They differ in how
// they take the border constant: C1 takes a byte, so a null value becomes 0 here, while AC4 takes
// the pointer and receives the null unchanged. A refusal for a null constant can therefore be
// tested only with AC4.
ResultCode sharpen(const Layout& l, int level, const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                   RegionSize roi, int32_t mask, int32_t border, const uint8_t* value, uint8_t* buffer) {
    if (l.ch == 1)
        return qxtest::impl(tables::zebiFilterSharpenBorder_8u_C1R, level)(src, srcStep, dst, dstStep, roi, mask,
                                                                           border, value ? value[0] : 0, buffer);
    return qxtest::impl(tables::zebiFilterSharpenBorder_8u_AC4R, level)(src, srcStep, dst, dstStep, roi, mask, border,
                                                                        value, buffer);
}

// The destination a correct call leaves: the mask over the virtual image
// for samples 0 to ch-1 (0 to 2 for AC4), the old bytes elsewhere.
std::vector<uint8_t> expected(const Image<uint8_t>& src, const Image<uint8_t>& dstBefore, int ch, int border,
                              const uint8_t* constant) {
    // Starting from a copy of the old destination makes the fourth AC4 sample, the frame and the
    // padding part of the expectation, so a stray write there fails the byte comparison.
    Image<uint8_t> out = dstBefore;
    const Virtual<uint8_t> v{&src, 1, border, constant};
    const int filtered = ch == 4 ? 3 : 1;
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            for (int c = 0; c < filtered; ++c) {
                // The sum asks for pixels from x - 1 to x + 1 and y - 1 to y + 1, so at the edges
                // of the region the virtual image has to answer for positions outside it according
                // to the border mode. Division and rounding wait until the sum is complete, since
                // rounding each term would give other results.
                const int64_t sum =
                    filtertest::weightedSum(1, 3, [&](int dx, int dy) { return int(v.at(x + dx, y + dy, c)); });
                out.set(x, y, c, static_cast<uint8_t>(filtertest::integerResult(1, 3, true, sum)));
            }
    return out.bytes();
}

// The first differing sample, for failure messages.
std::string firstDifference(const Image<uint8_t>& got, const std::vector<uint8_t>& expect) {
    // Copying got first gives e the same size and step, so the expected bytes can be read back by
    // pixel position. Both byte vectors must therefore have the same length.
    Image<uint8_t> e = got;
    e.bytes() = expect;
    // The scan runs one pixel past the region on each side to include the frame. A difference it
    // does not find lies in the padding, hence the last return.
    for (int y = -1; y <= got.height(); ++y)
        for (int x = -1; x <= got.width(); ++x)
            for (int c = 0; c < got.channels(); ++c)
                if (got.get(x, y, c) != e.get(x, y, c))
                    return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") sample " +
                           std::to_string(c) + ": got " + std::to_string(got.get(x, y, c)) + ", expected " +
                           std::to_string(e.get(x, y, c));
    return "a byte outside the frame";
}

std::vector<int32_t> borderModes() {
    std::vector<int32_t> modes = {borderInMemory};
    // The kind fills the low four bits and the flags bits 4 to 7, one per side that is read from
    // memory. Sixteen flag sets for two kinds plus the plain in-memory mode make 33 modes. Flags
    // 15 leave no side for the kind to fill.
    for (int kind : {borderKindReplicate, borderKindConstant})
        for (int flags = 0; flags < 16; ++flags) modes.push_back(kind | (flags << 4));
    return modes;
}

// Every level, both layouts, every border mode: the whole destination
// (frame and padding included) against the model, and the work buffer of
// exactly the reported size written nowhere outside it.
void checkAgainstModel(int w, int h, int pad, bool upward, uint32_t seed) {
    // All pixels and the constant come from this one generator in a fixed order, so a seed
    // reproduces a failure. Adding a draw in between changes the data of everything after it.
    qxtest::Random rng(seed);
    for (const Layout* l : {&kC1, &kAC4}) {
        Image<uint8_t> src(w, h, l->ch, 1, pad, upward, 1);
        filtertest::randomize(src, rng, 0, 255);
        Image<uint8_t> dst(w, h, l->ch, 1, pad, upward, 3);
        filtertest::randomize(dst, rng, 0, 255);
        // Only the first three entries can matter, as the fourth sample is never filtered.
        uint8_t constant[4] = {static_cast<uint8_t>(rng.next()), static_cast<uint8_t>(rng.next()),
                               static_cast<uint8_t>(rng.next()), 0};
        for (int32_t border : borderModes()) {
            // Negative steps only where nothing is copied.
            if (upward && (border & 0xF0) != 0xF0) continue;
            // Computed once per border, outside the level loop, so every level is held to the same
            // bytes.
            const std::vector<uint8_t> expect = expected(src, dst, l->ch, border, constant);
            qxtest::forEachLevel([&](int level) {
                // A fresh copy for each level: without it a level that wrote nothing could pass on
                // the output of the one before.
                Image<uint8_t> out = dst;
                const int32_t need = bufferSize(level, w, h, l->ch);
                // The second argument is 1 at level 0, 8 at level 1 and 15 at level 2. The formula
                // stays within 1 to 31, so it is never 0 or a multiple of 32.
                Buffer buffer(static_cast<size_t>(need), 1 + (level * 7) % 31);
                ASSERT_EQ(resultOk, sharpen(*l, level, src.data(), src.step(), out.data(), out.step(), sz(w, h), 33,
                                            border, constant, buffer.get()));
                EXPECT_TRUE(out.bytes() == expect) << l->name << " " << w << "x" << h << " border 0x" << std::hex
                                                   << border << std::dec << ": " << firstDifference(out, expect);
                EXPECT_TRUE(buffer.guardsIntact()) << l->name << " " << w << "x" << h << " border " << border;
            });
        }
    }
}

// Sides of 3 and 4 are both covered because the work-buffer layout changes between them, as the
// size table shows. In the 1-wide and 1-high regions a single pixel touches two opposite borders
// at once.
TEST(FilterSharpen, SmallRegionsMatchTheModelForEveryBorder) {
    const int sizes[][2] = {{1, 1}, {1, 5}, {2, 2}, {3, 3}, {3, 9}, {7, 2}, {4, 4}, {5, 4}};
    uint32_t seed = 1;
    for (const auto& s : sizes) checkAgainstModel(s[0], s[1], 0, false, seed++);
}

TEST(FilterSharpen, LargerRegionsMatchTheModelForEveryBorder) {
    // Widths 16, 17 and 33 end exactly on, or one pixel past, a multiple of 16, where a loop over
    // 16-byte vectors has no tail or the shortest one. 6 x 40 is the tall case.
    const int sizes[][2] = {{17, 6}, {16, 5}, {33, 13}, {6, 40}};
    uint32_t seed = 100;
    for (const auto& s : sizes) checkAgainstModel(s[0], s[1], 5, false, seed++);
    if (!qxtest::emulated()) checkAgainstModel(131, 37, 3, false, seed++);
}

TEST(FilterSharpen, InMemoryPathTakesOddAndNegativeSteps) {
    // Widths 15, 16 and 65 lie just below, on and just above a multiple of 16. With upward set,
    // checkAgainstModel skips each mode that has a side to copy.
    const int sizes[][2] = {{1, 1}, {15, 3}, {16, 2}, {65, 7}};
    uint32_t seed = 200;
    for (const auto& s : sizes) checkAgainstModel(s[0], s[1], 3, true, seed++);
}

TEST(FilterSharpen, HandWorkedValues) {
    // Centre 50 with neighbours summing to 356: 444 / 8 = 55.5, a tie, to 56;
    // summing to 364: 436 / 8 = 54.5, to 54.
    struct Case {
        int centre, neighbours[8], expect;
    };
    // The result is (16 * centre - neighbours) / 8, ties to even, clamped to 0..255. Ties: 16 - 12
    // = 4 gives 0.5 -> 0, 32 - 20 = 12 gives 1.5 -> 2, 48 - 28 = 20 gives 2.5 -> 2, 64 - 36 = 28
    // gives 3.5 -> 4. Clamps: 160 - 240 is negative -> 0, and 3200 - 800 = 2400 gives 300 -> 255.
    // The weights add up to 8, so a flat 77 stays 77.
    const Case cases[] = {
        {50, {40, 45, 60, 38, 52, 47, 41, 33}, 56}, {50, {40, 45, 60, 38, 52, 47, 41, 41}, 54},
        {1, {0, 0, 0, 0, 0, 0, 0, 0}, 2},           {0, {255, 255, 255, 255, 255, 255, 255, 255}, 0},
        {1, {12, 0, 0, 0, 0, 0, 0, 0}, 0},          {2, {20, 0, 0, 0, 0, 0, 0, 0}, 2},
        {3, {28, 0, 0, 0, 0, 0, 0, 0}, 2},          {4, {36, 0, 0, 0, 0, 0, 0, 0}, 4},
        {10, {30, 30, 30, 30, 30, 30, 30, 30}, 0},  {255, {0, 0, 0, 0, 0, 0, 0, 0}, 255},
        {200, {100, 100, 100, 100, 100, 100, 100, 100}, 255}, {77, {77, 77, 77, 77, 77, 77, 77, 77}, 77},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            Image<uint8_t> src(1, 1, 1, 1);
            int n = 0;
            // The eight neighbours go into the frame around the single pixel, row by row with the
            // centre skipped. The call must use borderInMemory, or the filter would make up its
            // own neighbours instead of reading these.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    src.set(dx, dy, 0, static_cast<uint8_t>((dx == 0 && dy == 0) ? c.centre : c.neighbours[n++]));
            uint8_t out = 0;
            Buffer buffer(static_cast<size_t>(bufferSize(level, 1, 1, 1)));
            ASSERT_EQ(resultOk, sharpen(kC1, level, src.data(), src.step(), &out, 1, sz(1, 1), 33, borderInMemory,
                                        nullptr, buffer.get()));
            EXPECT_EQ(c.expect, out) << "centre " << c.centre;
        }
    });
}

// The order is pointers, region, mask, border, then the AC4 constant. As in the size test, rows
// carry a later fault too: "width 0" also has mask 55, and "mask 55" also has border 0x100.
TEST(FilterSharpen, ChecksInOrderWithNothingWritten) {
    struct Case {
        const char* what;
        bool nullSrc, nullDst, nullBuffer, nullValue;
        int w, h, mask, border;
        ResultCode expect;
    };
    // Kind 0 is valid only with all four side flags, so 0, 0x10 and 0x70 are refused while 0xF0 is
    // accepted elsewhere. Kinds 7 and 15 are refused, the latter even with every flag set (0xFF).
    // 0x76 has three sides in memory, but the fourth still needs the constant, so a null value is
    // an error there.
    const Case cases[] = {
        {"null source before the size", true, false, false, false, 0, 4, 33, 1, resultNullPointer},
        {"null destination", false, true, false, false, 4, 4, 99, 1, resultNullPointer},
        {"null buffer", false, false, true, false, 4, 4, 33, 0x100, resultNullPointer},
        {"width 0", false, false, false, false, 0, 4, 55, 1, resultBadSize},
        {"height -3", false, false, false, false, 4, -3, 55, 1, resultBadSize},
        {"mask 55", false, false, false, false, 4, 4, 55, 0x100, resultBadMaskSize},
        {"border 0x100", false, false, false, false, 4, 4, 33, 0x100, resultBadBorder},
        {"border -1", false, false, false, false, 4, 4, 33, -1, resultBadBorder},
        {"border 0x70", false, false, false, false, 4, 4, 33, 0x70, resultBadBorder},
        {"border 0x07", false, false, false, false, 4, 4, 33, 0x07, resultBadBorder},
        {"border 0xFF", false, false, false, false, 4, 4, 33, 0xFF, resultBadBorder},
        {"border 0x10", false, false, false, false, 4, 4, 33, 0x10, resultBadBorder},
        {"border 0", false, false, false, false, 4, 4, 33, 0, resultBadBorder},
        {"constant with a null value", false, false, false, true, 4, 4, 33, 0x76, resultNullPointer},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Layout* l : {&kC1, &kAC4}) {
            for (const Case& c : cases) {
                // C1 receives the constant as a byte, so it has no null to refuse.
                if (c.nullValue && l->ch == 1) continue;
                Image<uint8_t> src(4, 4, l->ch, 1);
                Image<uint8_t> dst(4, 4, l->ch, 1);
                qxtest::Random rng(7);
                filtertest::randomize(dst, rng, 0, 255);
                const std::vector<uint8_t> before = dst.bytes();
                // A fixed size, because the size export would itself refuse the rows with a bad
                // region.
                Buffer buffer(4096);
                const uint8_t value[3] = {1, 2, 3};
                EXPECT_EQ(c.expect, sharpen(*l, level, c.nullSrc ? nullptr : src.data(), src.step(),
                                            c.nullDst ? nullptr : dst.data(), dst.step(), sz(c.w, c.h), c.mask,
                                            c.border, c.nullValue ? nullptr : value,
                                            c.nullBuffer ? nullptr : buffer.get()))
                    << l->name << ": " << c.what;
                EXPECT_TRUE(dst.bytes() == before) << l->name << ": " << c.what;
                EXPECT_TRUE(buffer.untouched()) << l->name << ": " << c.what;
            }
        }
    });
}

// Checks only that the modes are accepted; the pixels they produce are compared in the model
// tests. 0x36 mixes two sides in memory with two filled from the constant.
TEST(FilterSharpen, AcceptedBorderValues) {
    qxtest::forEachLevel([&](int level) {
        for (int32_t border : {0xF0, 0xF1, 0xF6, 0x01, 0x06, 0x36}) {
            Image<uint8_t> src(5, 5, 4, 1), dst(5, 5, 4, 1);
            Buffer buffer(static_cast<size_t>(bufferSize(level, 5, 5, 4)));
            const uint8_t value[3] = {9, 8, 7};
            EXPECT_EQ(resultOk, sharpen(kAC4, level, src.data(), src.step(), dst.data(), dst.step(), sz(5, 5), 33,
                                        border, value, buffer.get()))
                << border;
        }
    });
}

TEST(FilterSharpen, AllSidesInMemoryNeverReadsTheConstant) {
    // 0xF6 takes the in-memory path: the AC4 value pointer may be null, and
    // 0xF1 and 0xF6 give exactly what 0xF0 gives.
    qxtest::forEachLevel([&](int level) {
        qxtest::Random rng(11);
        Image<uint8_t> src(9, 6, 4, 1);
        filtertest::randomize(src, rng, 0, 255);
        Image<uint8_t> ref(9, 6, 4, 1), out(9, 6, 4, 1);
        Buffer buffer(static_cast<size_t>(bufferSize(level, 9, 6, 4)));
        // The 0xF0 result is the reference for the two modes below. The null value must not cause
        // a refusal here, unlike 0x76 in the check-order test, where one side still uses it.
        ASSERT_EQ(resultOk, sharpen(kAC4, level, src.data(), src.step(), ref.data(), ref.step(), sz(9, 6), 33, 0xF0,
                                    nullptr, buffer.get()));
        for (int32_t border : {0xF1, 0xF6}) {
            ASSERT_EQ(resultOk, sharpen(kAC4, level, src.data(), src.step(), out.data(), out.step(), sz(9, 6), 33,
                                        border, nullptr, buffer.get()));
            EXPECT_TRUE(out.bytes() == ref.bytes()) << border;
        }
    });
}

TEST(FilterSharpen, OneChannelConstantIsTheLowByteOfItsSlot) {
    // A host may pass 0x1FF in the 32-bit slot of the value; 0xFF is used.
    using Wide = ResultCode(QXIP_CALL*)(const uint8_t*, int32_t, uint8_t*, int32_t, RegionSize, int32_t, int32_t,
                                        int32_t, uint8_t*);
    qxtest::forEachLevel([&](int level) {
        qxtest::Random rng(5);
        Image<uint8_t> src(6, 5, 1, 1);
        filtertest::randomize(src, rng, 0, 255);
        Image<uint8_t> wide(6, 5, 1, 1), narrow(6, 5, 1, 1);
        Buffer buffer(static_cast<size_t>(bufferSize(level, 6, 5, 1)));
        // The type differs from the export only in the width of the constant, so the callee sees a
        // slot with bits set above its byte. Calling convention and the other parameters must stay
        // in step with the export, or the arguments would not line up.
        const Wide f = reinterpret_cast<Wide>(reinterpret_cast<void (*)()>(
            qxtest::impl(tables::zebiFilterSharpenBorder_8u_C1R, level)));
        ASSERT_EQ(resultOk, f(src.data(), src.step(), wide.data(), wide.step(), sz(6, 5), 33, 6, 0x1FF, buffer.get()));
        // The temporary vector lives until the end of the full expression, so its data stays valid
        // during the call.
        ASSERT_EQ(resultOk, sharpen(kC1, level, src.data(), src.step(), narrow.data(), narrow.step(), sz(6, 5), 33, 6,
                                    std::vector<uint8_t>{0xFF}.data(), buffer.get()));
        EXPECT_TRUE(wide.bytes() == narrow.bytes());
    });
}

TEST(FilterSharpen, ConstantBorderUsesTheValueOnEverySide) {
    // A flat region of 40 in a constant border of 200: the corners see five
    // border pixels (16 * 40 - 3 * 40 - 5 * 200 < 0: 0), the edge centres
    // three (16 * 40 - 5 * 40 - 600 = -160: 0) and the centre none (40).
    qxtest::forEachLevel([&](int level) {
        Image<uint8_t> src(3, 3, 1, 1);
        // The frame in memory holds 40 as well. If a side were read from memory instead of taking
        // the constant, its pixels would come out as 40, not 0, and the test would notice.
        for (int y = -1; y <= 3; ++y)
            for (int x = -1; x <= 3; ++x) src.set(x, y, 0, 40);
        Image<uint8_t> dst(3, 3, 1, 0);
        Buffer buffer(static_cast<size_t>(bufferSize(level, 3, 3, 1)));
        const uint8_t value = 200;
        ASSERT_EQ(resultOk, sharpen(kC1, level, src.data(), src.step(), dst.data(), dst.step(), sz(3, 3), 33, 6,
                                    &value, buffer.get()));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ((x == 1 && y == 1) ? 40 : 0, dst.get(x, y, 0)) << x << "," << y;
    });
}

TEST(FilterSharpen, UnusableSourceStepIsRefusedBeforeAnyWrite) {
    // Border pixels must be copied, and the copies refuse a step of zero or
    // less: the call returns their code with nothing written, the
    // destination and the work buffer included. All four sides in memory
    // copies nothing and takes any step.
    qxtest::forEachLevel([&](int level) {
        for (const Layout* l : {&kC1, &kAC4}) {
            // Each mode leaves at least one side to be copied: 0x71, 0xB6 and 0xE1 keep three
            // sides in memory and leave a different one out each time.
            for (int32_t border : {0x01, 0x06, 0x71, 0xB6, 0xE1}) {
                // Widths 2 and 8 fall on the two sides of the change in work-buffer layout, so the
                // refusal has to come before any write in both.
                for (int w : {2, 8}) {
                    Image<uint8_t> src(w, 6, l->ch, 1);
                    Image<uint8_t> dst(w, 6, l->ch, 1);
                    qxtest::Random rng(3);
                    filtertest::randomize(dst, rng, 0, 255);
                    const std::vector<uint8_t> before = dst.bytes();
                    Buffer buffer(static_cast<size_t>(bufferSize(level, w, 6, l->ch)));
                    const uint8_t value[3] = {1, 2, 3};
                    for (int32_t step : {0, -src.step()}) {
                        EXPECT_EQ(resultBadStep, sharpen(*l, level, src.data(), step, dst.data(), dst.step(),
                                                         sz(w, 6), 33, border, value, buffer.get()))
                            << l->name << " border " << border << " step " << step;
                        EXPECT_TRUE(dst.bytes() == before);
                        EXPECT_TRUE(buffer.untouched());
                    }
                }
            }
            Image<uint8_t> src(4, 4, l->ch, 1), dst(4, 4, l->ch, 1);
            Buffer buffer(static_cast<size_t>(bufferSize(level, 4, 4, l->ch)));
            // With step 0 every row, and the rows above and below, is the same line of the source,
            // so the reads stay inside the image.
            EXPECT_EQ(resultOk, sharpen(*l, level, src.data(), 0, dst.data(), dst.step(), sz(4, 4), 33, 0xF0,
                                        nullptr, buffer.get()));
        }
    });
}

// MMX instructions share the x87 registers and mark them in use until emms is executed. Code that
// returns without it makes later x87 arithmetic in the caller fail. The tag word has two bits per
// register, and 11 means empty, so eight empty registers read 0xFFFF.
TEST(FilterSharpen, LeavesTheX87RegistersEmpty) {
    qxtest::forEachLevel([&](int level) {
        qxtest::Random rng(9);
        for (const Layout* l : {&kC1, &kAC4})
            for (int32_t border : {0xF0, 0x01, 0x06}) {
                Image<uint8_t> src(20, 7, l->ch, 1), dst(20, 7, l->ch, 1);
                filtertest::randomize(src, rng, 0, 255);
                Buffer buffer(static_cast<size_t>(bufferSize(level, 20, 7, l->ch)));
                const uint8_t value[3] = {1, 2, 3};
                ASSERT_EQ(resultOk, sharpen(*l, level, src.data(), src.step(), dst.data(), dst.step(), sz(20, 7), 33,
                                            border, value, buffer.get()));
                EXPECT_EQ(0xFFFF, filtertest::x87TagWord()) << l->name << " border " << border;
            }
    });
}

TEST(FilterSharpen, LevelsAgreeThroughTheDispatchers) {
    // The exported entry points (whatever level this processor runs) give
    // what level 0 gives.
    qxtest::Random rng(21);
    for (const Layout* l : {&kC1, &kAC4}) {
        Image<uint8_t> src(45, 9, l->ch, 1);
        filtertest::randomize(src, rng, 0, 255);
        Image<uint8_t> ref(45, 9, l->ch, 1), out(45, 9, l->ch, 1);
        Buffer buffer(static_cast<size_t>(bufferSize(0, 45, 9, l->ch)));
        const uint8_t value[3] = {10, 20, 30};
        // 0x46 keeps one side in memory and fills three from the constant, so one call covers both
        // sources of border pixels. The C1 call below passes 10 to match value[0], which sharpen
        // hands over here.
        ASSERT_EQ(resultOk, sharpen(*l, 0, src.data(), src.step(), ref.data(), ref.step(), sz(45, 9), 33, 0x46, value,
                                    buffer.get()));
        if (l->ch == 1)
            ASSERT_EQ(resultOk, zebiFilterSharpenBorder_8u_C1R(src.data(), src.step(), out.data(), out.step(),
                                                               sz(45, 9), 33, 0x46, 10, buffer.get()));
        else
            ASSERT_EQ(resultOk, zebiFilterSharpenBorder_8u_AC4R(src.data(), src.step(), out.data(), out.step(),
                                                                sz(45, 9), 33, 0x46, value, buffer.get()));
        EXPECT_TRUE(out.bytes() == ref.bytes()) << l->name;
    }
}

}  // namespace
