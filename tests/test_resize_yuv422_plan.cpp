// 4:2:2 resize plans: plan and work-buffer sizes with their check orders,
// the contents of small nearest and linear plans worked by hand, every
// level's tables against the position rules, and plans staying inside the
// memory their size function reports.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "qxtest.h"
#include "test_resize_yuv422_support.h"

using namespace yuvtest;

namespace {

// Checks the 4:2:2 resize plan functions at each level that forEachLevel runs. The size tests
// compare result codes and byte counts with hand-computed values, and the order of checks is
// pinned by arguments that break several rules at once. The builder tests first compare small
// plans entry by entry, then recompute larger tables with position(), which has to round as the
// builder of that level does. Outputs are preloaded with this sentinel, so an untouched output is
// told from a written one; no expected size may equal it.
constexpr int32_t unset = 0x11223344;

// ---- plan size ----------------------------------------------------------------------

TEST(ResizeYuv422Sizes, PlanSizesAndResultsInCheckOrder) {
    struct Case {
        RegionSize src, dst;
        int32_t kind, antialias;
        ResultCode result;
        int32_t planSize;  // unset: nothing written
    };
    // Entries take 4 bytes, or 8 in linear plans, which keep a fraction beside each index. The
    // list lengths are padded first: for 100 x 30 the columns count as 128, the rows as 32 and the
    // chroma pairs as 64, so linear needs 8 * 224 + 232 = 2024 bytes.
    const Case cases[] = {
        // 4 * (32 + 32 + 16) + 168 + 64
        {{2, 1}, {2, 1}, resampleNearest, 0, resultOk, 552},
        {{2, 1}, {2, 1}, resampleLinear, 0, resultBadSize, unset},
        // 8 * (128 + 32 + 64) + 168 + 64
        {{64, 48}, {100, 30}, resampleLinear, 0, resultOk, 2024},
        // 4 * (1280 + 736 + 640) + 168 + 64
        {{1920, 1080}, {1280, 720}, resampleNearest, 0, resultOk, 10856},
        // zero lengths come before the ranges
        {{0, 4}, {4, 4}, resampleNearest, 0, resultNothingToDo, unset},
        {{4, -5}, {4, 0}, resampleNearest, 0, resultNothingToDo, unset},
        {{4, 4}, {4, 4}, 3, 0, resultBadInterpolation, unset},
        // widths of one pixel hold no pair
        {{1, 4}, {4, 4}, resampleNearest, 0, resultBadSize, unset},
        {{4, 4}, {1, 4}, resampleNearest, 0, resultBadSize, unset},
        {{4, 4}, {4, -1}, resampleNearest, 0, resultBadSize, unset},
        {{-4, 4}, {4, 4}, 3, 0, resultBadSize, unset},
        // interpolation codes: unknown, then known but not built here
        {{4, 4}, {4, 4}, -1, 0, resultBadInterpolation, unset},
        {{4, 4}, {4, 4}, 0, 0, resultUnsupportedMode, unset},
        {{4, 4}, {4, 4}, 6, 0, resultUnsupportedMode, unset},
        {{4, 4}, {4, 4}, 8, 0, resultUnsupportedMode, unset},
        {{4, 4}, {4, 4}, 16, 0, resultUnsupportedMode, unset},
        // linear: antialiasing refused before the linear minimum
        {{2, 1}, {4, 4}, resampleLinear, 1, resultUnsupportedMode, unset},
        {{3, 4}, {4, 4}, resampleLinear, 0, resultBadSize, unset},
        {{4, 1}, {4, 4}, resampleLinear, 0, resultBadSize, unset},
        // warnings after the sizes are written; an odd width before antialiasing
        {{4, 4}, {4, 4}, resampleNearest, 1, resultAntialiasingIgnored, 4 * 80 + 232},
        {{5, 4}, {4, 4}, resampleNearest, 1, resultTileClipped, 4 * 80 + 232},
        {{4, 4}, {7, 4}, resampleLinear, 0, resultTileClipped, 8 * 80 + 232},
        // 4 * (64 + 0x1FFFFF60 + 32) + 168 is the largest size below the limit
        {{4, 4}, {64, 0x1FFFFF60}, resampleNearest, 0, resultOk, 0x7FFFFFE8},
        {{4, 4}, {64, 0x1FFFFF61}, resampleNearest, 0, resultSizeTooLarge, unset},
        {{4, 4}, {0x7FFFFFF0, 4}, resampleLinear, 0, resultSizeTooLarge, unset},
        {{4, 4}, {0x7FFFFFFF, 0x7FFFFFFF}, resampleNearest, 0, resultSizeTooLarge, unset},
    };
    // Each level has to give the same sizes and codes, so one table of cases serves them all.
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.src.width) + "x" + std::to_string(c.src.height) + " -> " +
                         std::to_string(c.dst.width) + "x" + std::to_string(c.dst.height) + " kind " +
                         std::to_string(c.kind));
            int32_t plan = unset, initSize = unset;
            EXPECT_EQ(c.result, getSize(level, c.src, c.dst, c.kind, c.antialias, &plan, &initSize));
            EXPECT_EQ(c.planSize, plan);
            // Both outputs are written together or not at all. Warnings such as resultTileClipped
            // still write them, and then the second size is 64 whatever the kind or dimensions.
            EXPECT_EQ(c.planSize == unset ? unset : 64, initSize);
        }
        // The pointers are tested first of all.
        int32_t out = unset;
        // The zero source width would give resultNothingToDo if sizes were looked at first, so
        // this result proves that the pointer check precedes them.
        EXPECT_EQ(resultNullPointer, getSize(level, sz(0, 4), sz(4, 4), resampleNearest, 0, nullptr, &out));
        EXPECT_EQ(resultNullPointer, getSize(level, sz(0, 4), sz(4, 4), resampleNearest, 0, &out, nullptr));
        // With one pointer null, the other output must stay unwritten too.
        EXPECT_EQ(unset, out);
    });
}

// ---- work-buffer size -----------------------------------------------------------------

TEST(ResizeYuv422Sizes, BufferSizesForTheRequestedTile) {
    struct Case {
        int32_t kind;
        RegionSize tile;
        ResultCode result;
        // Three lists are each padded to a multiple of 32 entries: a 7 x 3 tile gives 4 * (32 + 32
        // + 32) + 64 = 448. This differs from the plan size, where the pairs of such a narrow
        // width count as 16. Linear adds its row storage on top.
        int32_t size;
    };
    // Plans of 100 x 40 destination pixels.
    const Case cases[] = {
        {resampleNearest, {64, 16}, resultOk, 576},  // 4 * (64 + 32 + 32) + 64
        {resampleLinear, {64, 16}, resultOk, 1984},  // 576 + 4 * 160 + 8 * 96
        {resampleLinear, {100, 40}, resultOk, 3392},
        {resampleNearest, {7, 3}, resultTileClipped, 448},
        {resampleLinear, {7, 3}, resultTileClipped, 1216},
        {resampleNearest, {102, 4}, resultTileClipped, 4 * (128 + 32 + 64) + 64},
        {resampleNearest, {4, 41}, resultTileClipped, 4 * (32 + 64 + 32) + 64},
        // Oversize tiles are sized as the destination they are clipped to.
        {resampleNearest, {0x20000000, 1}, resultTileClipped, 4 * (128 + 32 + 64) + 64},
        {resampleLinear, {0x0C000000, 1}, resultTileClipped, 3264},  // 896 + 4 * 256 + 8 * 160 + 64
        {resampleNearest, {INT32_MAX, INT32_MAX}, resultTileClipped, 4 * (128 + 64 + 64) + 64},
        {resampleNearest, {INT32_MAX, 1}, resultTileClipped, 4 * (128 + 32 + 64) + 64},
        {resampleLinear, {INT32_MAX, INT32_MAX}, resultTileClipped, 3392},
        {resampleLinear, {64, INT32_MAX}, resultTileClipped, 576 + 4 * 160 + 8 * 96 + 4 * 32},
        {resampleNearest, {1, 4}, resultBadSize, unset},
        {resampleNearest, {4, -1}, resultBadSize, unset},
        {resampleNearest, {0, -1}, resultNothingToDo, unset},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            SCOPED_TRACE("kind " + std::to_string(c.kind) + " tile " + std::to_string(c.tile.width) + "x" +
                         std::to_string(c.tile.height));
            // The constructor builds the plan and already asks once for the buffer size of the
            // full destination, so a broken builder shows up here before the tile cases run.
            Plan pl(level, c.kind, sz(64, 20), sz(100, 40));
            int32_t size = unset;
            // Clipping to the destination happens before the size is computed, so INT32_MAX tiles
            // cannot overflow it. An odd tile width gives the same warning even when the tile
            // fits, as 7 x 3 does.
            EXPECT_EQ(c.result, getBufSize(level, pl.plan, c.tile, &size));
            EXPECT_EQ(c.size, size);
        }
    });
}

TEST(ResizeYuv422Sizes, BufferSizeChecksTheTagAndKind) {
    qxtest::forEachLevel([&](int level) {
        // The plan pointer is 24 bytes past a 64-byte boundary, so the size function has to round
        // it up just as header() does to find the same structure.
        Plan pl(level, resampleLinear, sz(8, 8), sz(16, 16), 24);
        int32_t size = unset;
        // The zero tile width makes resultNothingToDo the competing answer; the null pointers have
        // to win over it.
        EXPECT_EQ(resultNullPointer, getBufSize(level, nullptr, sz(0, 4), &size));
        EXPECT_EQ(resultNullPointer, getBufSize(level, pl.plan, sz(0, 4), nullptr));
        // header() gives a const view, but the bytes belong to a non-const vector, so the cast may
        // be written through. The edits below land in the very plan that getBufSize reads.
        Yuv422ResizePlan& p = const_cast<Yuv422ResizePlan&>(pl.header());
        // Flipping one bit is enough to invalidate the tag, and the same XOR further down restores
        // it for the kind checks.
        p.tag ^= 1;
        // Zero sizes before the tag, the tag before the ranges.
        EXPECT_EQ(resultNothingToDo, getBufSize(level, pl.plan, sz(4, 0), &size));
        // A width of 1 would be resultBadSize under a valid tag, so resultBadPlan shows that the
        // tag is compared first.
        EXPECT_EQ(resultBadPlan, getBufSize(level, pl.plan, sz(1, 4), &size));
        p.tag ^= 1;
        // These codes are the ones getSize reports as unsupported. The two calls fix the order: a
        // tile width of 1 is refused before the kind is looked at.
        for (int32_t kind : {0, 6, 8, 16}) {
            p.kind = kind;
            EXPECT_EQ(resultUnsupportedMode, getBufSize(level, pl.plan, sz(64, 16), &size)) << kind;
            EXPECT_EQ(resultBadSize, getBufSize(level, pl.plan, sz(1, 16), &size)) << kind;
        }
        // None of the failing calls above may have stored a size. This has to come before the next
        // loop, which does write one.
        EXPECT_EQ(unset, size);
        // Any other kind sizes the lists alone, of the tile clipped to the
        // 16 x 16 destination.
        for (int32_t kind : {1, 3, -7}) {
            p.kind = kind;
            EXPECT_EQ(resultTileClipped, getBufSize(level, pl.plan, sz(64, 16), &size)) << kind;
            // The clipped 16 x 16 tile needs 4 * (32 + 32 + 32) + 64 = 448 bytes.
            EXPECT_EQ(448, size);
        }
    });
}

// ---- builders: check order --------------------------------------------------------------

TEST(ResizeYuv422Plans, BuildersCheckBeforeWritingAnything) {
    struct Case {
        int32_t kind;
        RegionSize src, dst;
        ResultCode result;
    };
    // The first two rows mix a zero with a negative length and expect the zero to win. The last
    // two break the linear minimum of a 4 x 2 source, which nearest plans do not have.
    const Case cases[] = {
        {resampleNearest, {0, -3}, {4, 4}, resultNothingToDo},
        {resampleLinear, {4, 4}, {-2, 0}, resultNothingToDo},
        {resampleNearest, {1, 4}, {4, 4}, resultBadSize},
        {resampleNearest, {4, 4}, {4, -4}, resultBadSize},
        {resampleLinear, {4, 4}, {1, 4}, resultBadSize},
        {resampleLinear, {3, 4}, {4, 4}, resultBadSize},
        {resampleLinear, {4, 1}, {4, 4}, resultBadSize},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            Memory m(4096, 8);
            EXPECT_EQ(c.result, init(level, c.kind, c.src, c.dst, m.get()));
            // A builder that filled in part of the header before refusing the sizes would return
            // the right code and still fail here.
            EXPECT_TRUE(m.untouched());
        }
        // Null comes before the zero width for both builders, as it does in the size functions.
        EXPECT_EQ(resultNullPointer, init(level, resampleNearest, sz(0, 4), sz(4, 4), nullptr));
        EXPECT_EQ(resultNullPointer, init(level, resampleLinear, sz(0, 4), sz(4, 4), nullptr));
    });
}

// ---- builders: contents ----------------------------------------------------------------

std::vector<int32_t> ints(const int32_t* p, int n) { return std::vector<int32_t>(p, p + n); }
// Copying into a vector lets a whole table be compared and printed in one expectation. The caller
// gives n from the destination size; nothing here checks it against the table's length.
std::vector<float> floats(const float* p, int n) { return std::vector<float>(p, p + n); }

TEST(ResizeYuv422Plans, NearestPlansWorkedByHand) {
    qxtest::forEachLevel([&](int level) {
        {
            Memory m(1024, 40);
            // 26 words are the 104 bytes in front of the first table. The copy has to be taken
            // before init, as it is what the untouched words are compared with afterwards.
            uint32_t before[26];
            memcpy(before, &planIn(m), sizeof before);
            ASSERT_EQ(resultOk, init(level, resampleNearest, sz(4, 4), sz(8, 8), m.get()));
            Yuv422ResizePlan& p = planIn(m);
            EXPECT_EQ(0x4B61738Bu, p.tag);
            EXPECT_EQ(1, p.kind);
            for (int w = 0; w < 6; ++w) EXPECT_EQ(0, p.constants[w]) << w;
            // The tables follow the header without padding, although the reported size allows for
            // padded lists: 8 rows take 32 bytes, then 8 columns take 32 more.
            EXPECT_EQ(104u, offsetIn(m, p.rowIndex));
            EXPECT_EQ(104u + 32, offsetIn(m, p.lumaOffset));
            EXPECT_EQ(104u + 64, offsetIn(m, p.chromaOffset));
            // Positions are (i + 0.5) * 4 / 8 less a tiny bias, then truncated: i = 1 gives 0.75
            // and row 0, i = 2 gives 1.25 and row 1.
            EXPECT_EQ((std::vector<int32_t>{0, 0, 1, 1, 2, 2, 3, 3}), ints(p.rowIndex, 8));
            EXPECT_EQ((std::vector<int32_t>{0, 0, 2, 2, 4, 4, 6, 6}), ints(p.lumaOffset, 8));
            // Luma offsets step 2 bytes per pixel and chroma offsets 4 per pair. Pair k reuses the
            // position of column k, so the first four columns 0, 0, 1, 1 become 0, 0, 4, 4.
            EXPECT_EQ((std::vector<int32_t>{0, 0, 4, 4}), ints(p.chromaOffset, 4));
            // The sizes are also kept in lowest terms: 4 to 8 is stored as 1 to 2. Plan::anchor
            // computes tile origins from these reduced values.
            EXPECT_EQ(1u, p.srcWidthReduced);
            EXPECT_EQ(2u, p.dstWidthReduced);
            EXPECT_EQ(8, p.dstHeight);
            // The words only linear plans use keep what the memory held.
            const uint32_t* words = reinterpret_cast<const uint32_t*>(&p);
            for (int w : {13, 14, 15, 22, 23, 24, 25}) EXPECT_EQ(before[w], words[w]) << "word " << w;
        }
        {
            // Column positions fall exactly on 1, 3, 5, 7: the lower pixel wins.
            Memory m(1024);
            ASSERT_EQ(resultOk, init(level, resampleNearest, sz(8, 2), sz(4, 1), m.get()));
            Yuv422ResizePlan& p = planIn(m);
            EXPECT_EQ((std::vector<int32_t>{0}), ints(p.rowIndex, 1));
            // Column 1 sits at 1.5 * 2 = 3; the 1e-10 bias pulls it just below, so truncation
            // gives pixel 2 and byte offset 4. Without the bias it would be pixel 3.
            EXPECT_EQ((std::vector<int32_t>{0, 4, 8, 12}), ints(p.lumaOffset, 4));
            EXPECT_EQ((std::vector<int32_t>{0, 8}), ints(p.chromaOffset, 2));
            EXPECT_EQ(2u, p.srcHeightReduced);
            EXPECT_EQ(1u, p.dstHeightReduced);
        }
        {
            // Odd widths: built completely, with dstWidth / 2 chroma entries.
            Memory m(1024);
            ASSERT_EQ(resultTileClipped, init(level, resampleNearest, sz(5, 1), sz(7, 1), m.get()));
            Yuv422ResizePlan& p = planIn(m);
            // With a ratio of 5 / 7, column 3 falls at 2.5 and takes pixel 2, offset 4, while
            // column 6 falls at 4.64 and takes pixel 4, offset 8.
            EXPECT_EQ((std::vector<int32_t>{0, 2, 2, 4, 6, 6, 8}), ints(p.lumaOffset, 7));
            EXPECT_EQ((std::vector<int32_t>{0, 4, 4}), ints(p.chromaOffset, 3));
            EXPECT_EQ(104u + 4 + 28, offsetIn(m, p.chromaOffset));
        }
    });
}

TEST(ResizeYuv422Plans, LinearPlansWorkedByHand) {
    qxtest::forEachLevel([&](int level) {
        {
            Memory m(1024, 1);
            ASSERT_EQ(resultOk, init(level, resampleLinear, sz(4, 2), sz(8, 4), m.get()));
            Yuv422ResizePlan& p = planIn(m);
            EXPECT_EQ(2, p.kind);
            EXPECT_EQ((std::vector<int32_t>{1, 0, 2, 1, 2, 1}), ints(p.constants, 6));
            EXPECT_EQ(104u, offsetIn(m, p.rowIndex));
            EXPECT_EQ(120u, offsetIn(m, p.lumaOffset));
            EXPECT_EQ(152u, offsetIn(m, p.chromaOffset));
            // The three fraction tables follow the three index tables in the same order, rows,
            // columns, pairs, again without gaps.
            EXPECT_EQ(168u, offsetIn(m, p.rowFraction));
            EXPECT_EQ(184u, offsetIn(m, p.lumaFraction));
            EXPECT_EQ(216u, offsetIn(m, p.chromaFraction));
            // Rows at -0.25, 0.25, 0.75, 1.25; columns at -0.25, 0.25, ..., 3.25.
            EXPECT_EQ((std::vector<int32_t>{-1, 0, 0, 1}), ints(p.rowIndex, 4));
            // Fractions are measured from the floor, so they stay non-negative left of the image
            // as well: -0.25 is index -1 plus 0.75.
            EXPECT_EQ((std::vector<float>{0.75f, 0.25f, 0.75f, 0.25f}), floats(p.rowFraction, 4));
            // The first offset is negative and points before the row. Whoever reads the table has
            // to treat that column as border or have readable memory there.
            EXPECT_EQ((std::vector<int32_t>{-2, 0, 0, 2, 2, 4, 4, 6}), ints(p.lumaOffset, 8));
            EXPECT_EQ((std::vector<float>{0.75f, 0.25f, 0.75f, 0.25f, 0.75f, 0.25f, 0.75f, 0.25f}),
                      floats(p.lumaFraction, 8));
            EXPECT_EQ((std::vector<int32_t>{-4, 0, 0, 4}), ints(p.chromaOffset, 4));
            EXPECT_EQ((std::vector<float>{0.75f, 0.25f, 0.75f, 0.25f}), floats(p.chromaFraction, 4));
            EXPECT_EQ(1u, p.rowLowCount);
            EXPECT_EQ(1u, p.rowHighCount);
            EXPECT_EQ(1u, p.columnLowCount);
            // A column counts as high from position srcWidth - 1 on. Of 2.75 and 3.25 only the
            // last reaches 3, so the count is 1.
            EXPECT_EQ(1u, p.columnHighCount);
            EXPECT_EQ(1u, p.srcHeightReduced);
            EXPECT_EQ(2u, p.dstHeightReduced);
        }
        {
            // Equal sizes: every fraction 0, the last position on the last pixel.
            Memory m(2048);
            ASSERT_EQ(resultOk, init(level, resampleLinear, sz(6, 3), sz(6, 3), m.get()));
            Yuv422ResizePlan& p = planIn(m);
            EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), ints(p.rowIndex, 3));
            EXPECT_EQ((std::vector<int32_t>{0, 2, 4, 6, 8, 10}), ints(p.lumaOffset, 6));
            EXPECT_EQ((std::vector<int32_t>{0, 4, 8}), ints(p.chromaOffset, 3));
            EXPECT_EQ((std::vector<float>(6, 0.0f)), floats(p.lumaFraction, 6));
            EXPECT_EQ(0u, p.rowLowCount);
            // The last row sits at exactly 2 = srcHeight - 1. It counts as high although its
            // fraction is 0, since there is no row after it for the second tap.
            EXPECT_EQ(1u, p.rowHighCount);
            EXPECT_EQ(0u, p.columnLowCount);
            EXPECT_EQ(1u, p.columnHighCount);
        }
        {
            // A rebuilt plan counts its borders afresh.
            Memory m(2048);
            // This first build leaves a low count of 1 for rows and columns in the memory; the
            // second one goes over it and has to end at 0, not add to it.
            ASSERT_EQ(resultOk, init(level, resampleLinear, sz(4, 2), sz(8, 4), m.get()));
            ASSERT_EQ(resultOk, init(level, resampleLinear, sz(8, 4), sz(8, 4), m.get()));
            EXPECT_EQ(0u, planIn(m).rowLowCount);
            EXPECT_EQ(1u, planIn(m).rowHighCount);
            EXPECT_EQ(0u, planIn(m).columnLowCount);
        }
    });
}

// ---- every level against the position rules ----------------------------------------------

struct SizePair {
    RegionSize src, dst;
};
// Each pair is used for both kinds, so sources must be at least 4 x 2 and destinations at least
// two pixels wide; a smaller entry would fail in the Plan constructor. The list mixes odd and even
// widths, enlarging and reducing, and ratios that have no exact binary value.
const SizePair awkward[] = {
    {{5, 3}, {17, 65}},        {{1920, 1080}, {1280, 720}}, {{63, 7}, {64, 15}}, {{4, 2}, {15, 2}},
    {{640, 480}, {1920, 1080}}, {{1000, 999}, {3, 2}},       {{17, 16}, {16, 17}}, {{6, 2}, {10, 5}},
    {{4097, 3}, {129, 1000}},   {{49, 49}, {147, 3}},
};

TEST(ResizeYuv422Plans, TablesFollowEachLevelsPositionRule) {
    qxtest::forEachLevel([&](int level) {
        for (const SizePair& c : awkward) {
            SCOPED_TRACE(std::to_string(c.src.width) + "x" + std::to_string(c.src.height) + " -> " +
                         std::to_string(c.dst.width) + "x" + std::to_string(c.dst.height));
            // The ratio is one double division, source by destination. The comparisons below are
            // exact, so computing it another way could differ in the last bit and move an index.
            const double ry = static_cast<double>(c.src.height) / c.dst.height;
            const double rx = static_cast<double>(c.src.width) / c.dst.width;
            {
                Plan pl(level, resampleNearest, c.src, c.dst, 12);
                const Yuv422ResizePlan& p = pl.header();
                // Mismatches are counted and checked once per plan, so a wrong table gives one
                // failure and not thousands. To find the entry, compare inside the loop.
                int bad = 0;
                for (int32_t i = 0; i < c.dst.height; ++i)
                    bad += p.rowIndex[i] != static_cast<int32_t>(position(level, i, ry, 1e-10));
                for (int32_t j = 0; j < c.dst.width; ++j) {
                    const int32_t x = static_cast<int32_t>(position(level, j, rx, 1e-10));
                    bad += p.lumaOffset[j] != 2 * x;
                    // There are only dstWidth / 2 chroma entries; without this bound the loop
                    // would read past the end of that table.
                    if (j < c.dst.width / 2) bad += p.chromaOffset[j] != 4 * x;
                }
                EXPECT_EQ(0, bad) << "nearest";
            }
            {
                Plan pl(level, resampleLinear, c.src, c.dst, 60);
                const Yuv422ResizePlan& p = pl.header();
                int bad = 0;
                uint32_t low = 0, high = 0;
                for (int32_t i = 0; i < c.dst.height; ++i) {
                    const double x = position(level, i, ry, 0.5);
                    // floor is needed here, as a cast would turn -0.25 into 0. The nearest check
                    // can use the cast because its positions are positive.
                    bad += p.rowIndex[i] != static_cast<int32_t>(floor(x));
                    // The subtraction is done in double and rounded to float once. Subtracting in
                    // float would round earlier and break the exact match.
                    bad += p.rowFraction[i] != static_cast<float>(x - floor(x));
                    low += x < 0;
                    // The low and high counts use the unrounded position, so a row landing exactly
                    // on the last source row is already high.
                    high += x >= c.src.height - 1;
                }
                EXPECT_EQ(low, p.rowLowCount);
                EXPECT_EQ(high, p.rowHighCount);
                // The same two counters serve the columns next, so the row counts have to be
                // checked before this reset.
                low = high = 0;
                for (int32_t j = 0; j < c.dst.width; ++j) {
                    const double x = position(level, j, rx, 0.5);
                    bad += p.lumaOffset[j] != 2 * static_cast<int32_t>(floor(x));
                    bad += p.lumaFraction[j] != static_cast<float>(x - floor(x));
                    if (j < c.dst.width / 2) {
                        bad += p.chromaOffset[j] != 4 * static_cast<int32_t>(floor(x));
                        // Pair j has the fraction of column j, not that of column 2 * j.
                        bad += p.chromaFraction[j] != p.lumaFraction[j];
                    }
                    low += x < 0;
                    high += x >= c.src.width - 1;
                }
                EXPECT_EQ(0, bad) << "linear";
                EXPECT_EQ(low, p.columnLowCount);
                EXPECT_EQ(high, p.columnHighCount);
            }
        }
    });
}

// Levels 0 to 3 round every step alike: their plans are the same bytes.
TEST(ResizeYuv422Plans, LevelsZeroToThreeBuildIdenticalTables) {
    for (const SizePair& c : awkward) {
        for (int32_t kind : {resampleNearest, resampleLinear}) {
            Plan base(0, kind, c.src, c.dst);
            const Yuv422ResizePlan& b = base.header();
            // The lists lie back to back from rowIndex on, so one length covers them all: three
            // lists for nearest, six for linear. The header is left out because its table pointers
            // differ between two allocations.
            const size_t tableBytes =
                4 * static_cast<size_t>(c.dst.height + c.dst.width + c.dst.width / 2) * (kind == resampleLinear ? 2 : 1);
            // Level 4 is excluded because it fuses the multiply and subtract, and a single
            // rounding can give other fractions. Levels above what this machine supports are
            // skipped.
            for (int level = 1; level <= 3 && level <= qxtest::machineLevel(); ++level) {
                Plan other(level, kind, c.src, c.dst);
                EXPECT_EQ(0, memcmp(b.rowIndex, other.header().rowIndex, tableBytes))
                    << "level " << level << " kind " << kind << " " << c.dst.width;
            }
        }
    }
}

// Builders write only inside the size they report, wherever the plan starts.
TEST(ResizeYuv422Plans, PlansStayInsideTheirReportedSize) {
    qxtest::forEachLevel([&](int level) {
        for (const SizePair& c : awkward) {
            for (int32_t kind : {resampleNearest, resampleLinear}) {
                int32_t size = 0, initSize = 0;
                // The result is not checked because odd widths return resultTileClipped and still
                // write the size.
                getSize(level, c.src, c.dst, kind, 0, &size, &initSize);
                // Rounding the pointer up to 64 skips up to 63 bytes, and the reported size has to
                // cover that loss. An offset of 1 loses the most and 0 loses nothing.
                for (int misalign : {0, 1, 63}) {
                    // The block has exactly the reported size, with no slack, so a table running
                    // past it reaches the guards.
                    Memory m(static_cast<size_t>(size), misalign);
                    const ResultCode r = init(level, kind, c.src, c.dst, m.get());
                    EXPECT_TRUE(r == resultOk || r == resultTileClipped);
                    EXPECT_TRUE(m.guardsIntact()) << kind << " misalign " << misalign;
                    EXPECT_EQ(0u, (reinterpret_cast<uintptr_t>(&planIn(m)) & 63u));
                }
            }
        }
    });
}

}  // namespace
