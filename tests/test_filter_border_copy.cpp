// Copy with border: the eighteen variants at every level against a model of
// the bordered result on awkward geometries, with guard bytes around and
// inside every destination row; margins worked out by hand; the check
// orders with nothing written; the in-place form writing only the margins;
// size sums that must not wrap; the level-4 three-channel 32-bit fill.
#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "fake_cpu.h"
#include "qxtest.h"
#include "test_filter_support.h"

namespace qx {
// Declared by hand, like the fill below: the parameter lists must match the library's definitions,
// or the test does not link. The last test uses this one to confirm that its faked CPU reports the
// cache size it set up.
ResultCode queryLargestCacheSize(int32_t* pSize);
namespace avx2 {
// Called directly, not through a FilterLevel. Width counts 12-byte pixels while dstStep counts
// bytes, so a row of 5 pixels needs a step of at least 60.
ResultCode fill32sC3L4(const uint32_t* value, void* pDst, int32_t dstStep, int32_t width, int32_t height);
}
}  // namespace qx

namespace {

using qx::filter::FilterLevel;
using qx::filter::filterLevel;

// One pixel format. widthClass is 0, 1 or 2 for samples of 1, 2 or 4 bytes, and layoutClass is 0,
// 1 or 2 for 1, 3 or 4 channels. The pair indexes the library's function tables and, as widthClass
// * 3 + layoutClass, the switch in copyConst, so a wrong pair would test a function of another
// format.
struct Variant {
    const char* name;
    int sampleBytes, channels;
    int widthClass, layoutClass;  // table indices
    int pixel() const { return sampleBytes * channels; }
};
// Nine formats, each run once with a constant border and once with a replicated one, give the
// eighteen variants.
const Variant kVariants[] = {
    {"8u C1", 1, 1, 0, 0}, {"8u C3", 1, 3, 0, 1}, {"8u C4", 1, 4, 0, 2},
    {"16 C1", 2, 1, 1, 0}, {"16 C3", 2, 3, 1, 1}, {"16 C4", 2, 4, 1, 2},
    {"32 C1", 4, 1, 2, 0}, {"32 C3", 4, 3, 2, 1}, {"32 C4", 4, 4, 2, 2},
};

// The source rectangle sits at (left, top) in the destination, and the right and bottom margins
// are whatever remains. For {7, 3, 16, 5, 1, 9} the right margin is 16 - 9 - 7 = 0 and the bottom
// one 5 - 1 - 3 = 1. Initializers are positional, with top before left.
struct Geometry {
    int srcW, srcH, dstW, dstH, top, left;
};

// Calls a constant variant with the value pixel held in `value` (p bytes).
ResultCode copyConst(const FilterLevel& f, const Variant& v, const void* src, int32_t srcStep, const Geometry& g,
                     void* dst, int32_t dstStep, const uint8_t* value) {
// The ten arguments that all nine functions share; the border value follows them, by value for one
// channel and by pointer for three or four.
#define QX_ARGS src, srcStep, g.srcW, g.srcH, dst, dstStep, g.dstW, g.dstH, g.top, g.left
    int16_t s16;
    uint32_t s32;
    // For example, "16 C4" has classes 1 and 2 and so takes case 1 * 3 + 2 = 5.
    switch (v.widthClass * 3 + v.layoutClass) {
        case 0: return f.copyConstBorder8uC1(QX_ARGS, value[0]);
        case 1: return f.copyConstBorder8uC3(QX_ARGS, value);
        case 2: return f.copyConstBorder8uC4(QX_ARGS, value);
        // memcpy reads the sample without requiring value to be aligned. This case, like 0 and 6,
        // reads through value before the library is called, so value must not be null for
        // one-channel formats.
        case 3: memcpy(&s16, value, 2); return f.copyConstBorder16C1(QX_ARGS, s16);
        case 4: return f.copyConstBorder16C3(QX_ARGS, reinterpret_cast<const int16_t*>(value));
        case 5: return f.copyConstBorder16C4(QX_ARGS, reinterpret_cast<const int16_t*>(value));
        case 6: memcpy(&s32, value, 4); return f.copyConstBorder32C1(QX_ARGS, s32);
        case 7: return f.copyConstBorder32C3(QX_ARGS, reinterpret_cast<const uint32_t*>(value));
        default: return f.copyConstBorder32C4(QX_ARGS, reinterpret_cast<const uint32_t*>(value));
    }
#undef QX_ARGS
}

ResultCode copyReplicate(const FilterLevel& f, const Variant& v, const void* src, int32_t srcStep, const Geometry& g,
                         void* dst, int32_t dstStep) {
    // No switch is needed here: without a typed border value, one table of functions with a common
    // signature serves every format.
    return f.copyReplicateBorder[v.widthClass][v.layoutClass](src, srcStep, g.srcW, g.srcH, dst, dstStep, g.dstW,
                                                               g.dstH, g.top, g.left);
}

// A destination buffer: dstH rows of `step` bytes, of which the first
// dstW * p may change; everything else keeps its pattern.
struct Destination {
    std::vector<uint8_t> bytes;
    // Position of the first destination pixel: 64 guard bytes, plus a shift that moves the rows
    // off the buffer's own alignment.
    size_t offset;
    int step, rowBytes, rows;
    Destination(int rowBytesIn, int rowsIn, int pad, int misalign)
        : offset(64 + misalign), step(rowBytesIn + pad), rowBytes(rowBytesIn), rows(rowsIn) {
        // The last row keeps its padding too, and 64 more guard bytes follow it.
        bytes.resize(offset + static_cast<size_t>(step) * rows + 64);
        // The pattern depends on the position, so bytes moved from elsewhere in the buffer rarely
        // go unnoticed as they would over a uniform fill. Byte 0 is 0x3C and byte 1 is 0x3C ^ 11 =
        // 0x37.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x3C ^ (i * 11));
    }
    // Computed on each call instead of stored: model() and the in-place test copy whole
    // Destinations, and a stored pointer would still lead into the buffer of the original.
    uint8_t* data() { return bytes.data() + offset; }
    uint8_t* at(int x, int y, int p) { return data() + static_cast<ptrdiff_t>(y) * step + x * p; }
};

// The model: the whole buffer a correct call leaves.
std::vector<uint8_t> model(const Destination& before, const uint8_t* src, int srcStep, const Geometry& g, int p,
                           bool replicate, const uint8_t* value) {
    // Starting from a copy carries the guard bytes and row padding into the expected result, so
    // one comparison of the whole buffer also catches stray writes.
    Destination d = before;
    for (int y = 0; y < g.dstH; ++y)
        for (int x = 0; x < g.dstW; ++x) {
            int sx = x - g.left, sy = y - g.top;
            // Decided before the clamping below, since afterwards every coordinate lies inside the
            // source.
            const bool inside = sx >= 0 && sx < g.srcW && sy >= 0 && sy < g.srcH;
            const uint8_t* px = value;
            // Replication takes the nearest source pixel. With a 2x2 source at left 2, top 1,
            // destination pixel (4, 3) maps to (2, 2), which clamps to (1, 1). In this mode px is
            // always replaced, so value may be null.
            if (inside || replicate) {
                sx = sx < 0 ? 0 : (sx >= g.srcW ? g.srcW - 1 : sx);
                sy = sy < 0 ? 0 : (sy >= g.srcH ? g.srcH - 1 : sy);
                px = src + static_cast<ptrdiff_t>(sy) * srcStep + sx * p;
            }
            memcpy(d.at(x, y, p), px, p);
        }
    return d.bytes;
}

// Every entry must satisfy left + srcW <= dstW and top + srcH <= dstH, because the callers expect
// resultOk. The set includes no margins at all, margins on some sides only, one-pixel sources, and
// widths just past a power of two such as 17, 33 and 65.
std::vector<Geometry> geometries() {
    std::vector<Geometry> g = {
        {1, 1, 1, 1, 0, 0},   {3, 2, 3, 2, 0, 0},    {1, 1, 5, 4, 2, 3},    {1, 3, 4, 3, 0, 2},
        {5, 1, 5, 4, 3, 0},   {4, 4, 6, 6, 1, 1},    {2, 4, 3, 6, 0, 0},    {7, 3, 16, 5, 1, 9},
        {17, 2, 19, 4, 1, 1}, {33, 5, 35, 7, 1, 1},  {16, 4, 26, 8, 2, 2},  {64, 3, 68, 7, 2, 2},
        {65, 6, 130, 9, 3, 40}, {8, 2, 8, 9, 7, 0},  {2, 9, 3, 14, 5, 1},   {100, 2, 102, 4, 1, 1},
    };
    return g;
}

TEST(FilterBorderCopy, EveryVariantMatchesTheModel) {
    qxtest::Random rng(41);
    const std::vector<Geometry> gs = geometries();
    qxtest::forEachLevel([&](int level) {
        const FilterLevel& f = filterLevel(level);
        for (const Variant& v : kVariants)
            for (const Geometry& g : gs)
                for (int variant = 0; variant < 2; ++variant) {
                    const int p = v.pixel();
                    // The second pass uses odd paddings and shifts, so successive rows start at
                    // different alignments. A 5-pixel row of "32 C3" then has a source step of 5 *
                    // 12 + 3 = 63 bytes.
                    const int srcPad = variant ? 3 : 0, dstPad = variant ? 5 : 0, misalign = variant ? 1 : 0;
                    // The 8 spare bytes leave room for the one-byte shift of src.
                    std::vector<uint8_t> srcBytes(static_cast<size_t>(g.srcW * p + srcPad) * g.srcH + 8);
                    rng.fill(srcBytes.data(), srcBytes.size());
                    const uint8_t* src = srcBytes.data() + misalign;
                    const int srcStep = g.srcW * p + srcPad;
                    const std::vector<uint8_t> srcBefore = srcBytes;
                    // Sixteen bytes hold the largest pixel, four channels of 4 bytes; smaller
                    // formats use the first p bytes.
                    uint8_t value[16];
                    rng.fill(value, sizeof value);
                    for (bool replicate : {false, true}) {
                        // A fresh buffer for each mode, so pixels left by the constant run cannot
                        // stand in for ones the replicating run failed to write. The model is
                        // built before the call because it needs the untouched contents.
                        Destination d(g.dstW * p, g.dstH, dstPad, misalign * 3);
                        const std::vector<uint8_t> expect =
                            model(d, src, srcStep, g, p, replicate, value);
                        const ResultCode r = replicate ? copyReplicate(f, v, src, srcStep, g, d.data(), d.step)
                                                       : copyConst(f, v, src, srcStep, g, d.data(), d.step, value);
                        const std::string what = std::string(v.name) + (replicate ? " replicate " : " constant ") +
                                                 std::to_string(g.srcW) + "x" + std::to_string(g.srcH) + " in " +
                                                 std::to_string(g.dstW) + "x" + std::to_string(g.dstH) + " at " +
                                                 std::to_string(g.left) + "," + std::to_string(g.top);
                        EXPECT_EQ(resultOk, r) << what;
                        EXPECT_TRUE(d.bytes == expect) << what;
                        EXPECT_TRUE(srcBytes == srcBefore) << what;
                    }
                }
    });
}

TEST(FilterBorderCopy, MarginsWorkedOutByHand) {
    // Source 2x2 {1 2 / 3 4} into 5x4 at left 2, top 1.
    const uint8_t src[4] = {1, 2, 3, 4};
    // The margins are 2 left, 5 - 2 - 2 = 1 right, 1 above and 4 - 1 - 2 = 1 below.
    const uint8_t constant[4][5] = {{9, 9, 9, 9, 9}, {9, 9, 1, 2, 9}, {9, 9, 3, 4, 9}, {9, 9, 9, 9, 9}};
    const uint8_t replicate[4][5] = {{1, 1, 1, 2, 2}, {1, 1, 1, 2, 2}, {3, 3, 3, 4, 4}, {3, 3, 3, 4, 4}};
    qxtest::forEachLevel([&](int level) {
        const FilterLevel& f = filterLevel(level);
        uint8_t dst[4][5];
        memset(dst, 0, sizeof dst);
        ASSERT_EQ(resultOk, f.copyConstBorder8uC1(src, 2, 2, 2, dst, 5, 5, 4, 1, 2, 9));
        EXPECT_EQ(0, memcmp(dst, constant, sizeof dst));
        memset(dst, 0, sizeof dst);
        ASSERT_EQ(resultOk, f.copyReplicateBorder[0][0](src, 2, 2, 2, dst, 5, 5, 4, 1, 2));
        EXPECT_EQ(0, memcmp(dst, replicate, sizeof dst));
        // Four channels: the corner blocks repeat whole corner pixels.
        const uint8_t px[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
        uint8_t out[3][3][4];
        // A 2x1 source at left 0, top 1 in 3x3 leaves one column on the right and a row above and
        // below. The right column must be the whole pixel {5, 6, 7, 8}; repeating just the last
        // byte would give {8, 8, 8, 8}.
        ASSERT_EQ(resultOk, f.copyReplicateBorder[0][2](px, 8, 2, 1, out, 12, 3, 3, 1, 0));
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(0, memcmp(out[y][0], px[0], 4));
            EXPECT_EQ(0, memcmp(out[y][1], px[1], 4));
            EXPECT_EQ(0, memcmp(out[y][2], px[1], 4));
        }
        // A 32-bit signalling-NaN constant is stored bit for bit.
        const uint32_t nan = 0x7F800001u, one = 0x3F800000u;
        // A conversion that quiets the NaN would set its top fraction bit and store 0x7FC00001
        // instead, so the samples are compared as integers.
        uint32_t wide[3];
        ASSERT_EQ(resultOk, f.copyConstBorder32C1(&one, 4, 1, 1, wide, 12, 3, 1, 0, 1, nan));
        EXPECT_EQ(nan, wide[0]);
        EXPECT_EQ(one, wide[1]);
        EXPECT_EQ(nan, wide[2]);
    });
}

TEST(FilterBorderCopy, ChecksInOrderWithNothingWritten) {
    // A row may break several rules at once, and the expected code shows which check comes first:
    // pointers, then steps, then sizes, and the value pointer last. "null source" also has a zero
    // step and a zero width, and "source width 0" also has a null value.
    struct Case {
        const char* what;
        bool nullSrc, nullDst, nullValue;
        int srcStep, dstStep;
        Geometry g;
        ResultCode constant, replicate;
    };
    const Geometry ok{2, 2, 4, 4, 1, 1};
    // "one column short" needs 2 + 3 = 5 columns of 4. In 32 bits, 2 + INT32_MAX would wrap to a
    // negative number and pass a plain comparison with 4.
    const Case cases[] = {
        {"null source", true, false, false, 0, 0, {0, 2, 4, 4, 1, 1}, resultNullPointer, resultNullPointer},
        {"null destination", false, true, false, 0, 16, ok, resultNullPointer, resultNullPointer},
        {"source step 0", false, false, false, 0, 16, {0, 2, 4, 4, 1, 1}, resultBadStep, resultBadStep},
        {"destination step -4", false, false, false, 8, -4, ok, resultBadStep, resultBadStep},
        {"source width 0", false, false, true, 8, 16, {0, 2, 4, 4, 1, 1}, resultBadSize, resultBadSize},
        {"source height 0", false, false, false, 8, 16, {2, 0, 4, 4, 1, 1}, resultBadSize, resultBadSize},
        {"destination width 0", false, false, false, 8, 16, {2, 2, 0, 4, 0, 0}, resultBadSize, resultBadSize},
        {"destination height 0", false, false, false, 8, 16, {2, 2, 4, 0, 0, 0}, resultBadSize, resultBadSize},
        {"top -1", false, false, false, 8, 16, {2, 2, 4, 4, -1, 1}, resultBadSize, resultBadSize},
        {"left -1", false, false, false, 8, 16, {2, 2, 4, 4, 1, -1}, resultBadSize, resultBadSize},
        {"one column short", false, false, false, 8, 16, {2, 2, 4, 4, 1, 3}, resultBadSize, resultBadSize},
        {"one row short", false, false, false, 8, 16, {2, 2, 4, 4, 3, 1}, resultBadSize, resultBadSize},
        // The sums srcWidth + left and srcHeight + top must not wrap.
        {"left near the int32 limit", false, false, false, 8, 16, {2, 2, 4, 4, 0, INT32_MAX}, resultBadSize,
         resultBadSize},
        {"top near the int32 limit", false, false, false, 8, 16, {2, 2, 4, 4, INT32_MAX - 1, 0}, resultBadSize,
         resultBadSize},
        {"null value with good sizes", false, false, true, 8, 16, ok, resultNullPointer, resultOk},
    };
    qxtest::forEachLevel([&](int level) {
        const FilterLevel& f = filterLevel(level);
        for (const Variant& v : kVariants)
            for (const Case& c : cases) {
                uint8_t src[64] = {0};
                std::vector<uint8_t> dst(512, 0x77);
                const std::vector<uint8_t> before = dst;
                const uint8_t value[16] = {1};
                // A null value pointer only exists for three and four channels.
                const bool hasPointer = v.channels > 1;
                // Skips the whole row, replicate call included; copyConst would otherwise read
                // through the null value for a one-channel format.
                if (c.nullValue && !hasPointer) continue;
                const void* s = c.nullSrc ? nullptr : src;
                // Starting 64 bytes into the buffer keeps small writes ahead of the destination
                // inside the compared bytes.
                void* d = c.nullDst ? nullptr : dst.data() + 64;
                const ResultCode rc = copyConst(f, v, s, c.srcStep, c.g, d, c.dstStep, c.nullValue ? nullptr : value);
                EXPECT_EQ(c.constant, rc) << v.name << " constant: " << c.what;
                // The replicate form has no value argument, so the row with only a null value has
                // nothing for it to refuse and the call is skipped.
                if (c.replicate != resultOk) {
                    EXPECT_EQ(c.replicate, copyReplicate(f, v, s, c.srcStep, c.g, d, c.dstStep))
                        << v.name << " replicate: " << c.what;
                }
                // Runs after both calls, so it covers the replicate call as well.
                if (rc != resultOk) { EXPECT_TRUE(dst == before) << v.name << ": " << c.what; }
            }
    });
}

TEST(FilterBorderCopy, ConstantWithEqualPointersIsNotInPlace) {
    // Only the replicate variants have an in-place form: equal pointers with
    // a bad source step are refused by the constant variant.
    qxtest::forEachLevel([&](int level) {
        uint8_t buf[64] = {0};
        EXPECT_EQ(resultBadStep, filterLevel(level).copyConstBorder8uC1(buf, 0, 2, 2, buf, 8, 4, 4, 1, 1, 5));
    });
}

TEST(FilterBorderCopy, InPlaceReplicationWritesOnlyTheMargins) {
    qxtest::Random rng(77);
    const std::vector<Geometry> gs = geometries();
    qxtest::forEachLevel([&](int level) {
        const FilterLevel& f = filterLevel(level);
        for (const Variant& v : kVariants)
            for (const Geometry& g : gs) {
                const int p = v.pixel();
                Destination d(g.dstW * p, g.dstH, 3, 1);
                // The region's pixels, in place.
                for (int y = 0; y < g.srcH; ++y) rng.fill(d.at(g.left, g.top + y, p), static_cast<size_t>(g.srcW) * p);
                // The region is packed without row padding, which is why the model gets g.srcW * p
                // as its source step.
                std::vector<uint8_t> regionCopy;
                for (int y = 0; y < g.srcH; ++y)
                    regionCopy.insert(regionCopy.end(), d.at(g.left, g.top + y, p),
                                      d.at(g.left, g.top + y, p) + g.srcW * p);
                const std::vector<uint8_t> expect = model(d, regionCopy.data(), g.srcW * p, g, p, true, nullptr);
                // Through the entry (equal pointers, srcStep unused) and directly.
                for (int direct = 0; direct < 2; ++direct) {
                    // Each form starts from the unfilled buffer; on a shared one, the second would
                    // find its margins already written by the first.
                    Destination e = d;
                    // In place, the pointer names the region's first pixel, not the destination's,
                    // and the margins lie before it. For {1, 1, 5, 4, 2, 3} in "8u C4" the step is
                    // 23, so the destination starts 2 * 23 + 3 * 4 = 58 bytes before r.
                    uint8_t* r = e.at(g.left, g.top, p);
                    const ResultCode rc =
                        direct ? f.replicateBorderInPlace[v.widthClass][v.layoutClass](r, e.step, g.srcW, g.srcH, g.dstW,
                                                                                       g.dstH, g.top, g.left)
                               : f.copyReplicateBorder[v.widthClass][v.layoutClass](r, 0, g.srcW, g.srcH, r, e.step,
                                                                                    g.dstW, g.dstH, g.top, g.left);
                    EXPECT_EQ(resultOk, rc) << v.name;
                    EXPECT_TRUE(e.bytes == expect) << v.name << (direct ? " direct " : " entry ") << g.srcW << "x"
                                                   << g.srcH << " at " << g.left << "," << g.top;
                }
            }
    });
}

TEST(FilterBorderCopy, InPlaceChecks) {
    qxtest::forEachLevel([&](int level) {
        const FilterLevel& f = filterLevel(level);
        for (const Variant& v : kVariants) {
            auto inPlace = f.replicateBorderInPlace[v.widthClass][v.layoutClass];
            auto entry = f.copyReplicateBorder[v.widthClass][v.layoutClass];
            std::vector<uint8_t> buf(1024, 0x11);
            const std::vector<uint8_t> before = buf;
            // Far enough in that the margins around p, one row of 64 bytes up and one pixel left,
            // still fall inside buf.
            uint8_t* p = buf.data() + 200;
            EXPECT_EQ(resultNullPointer, entry(nullptr, 8, 2, 2, nullptr, 16, 4, 4, 1, 1)) << v.name;
            // The step and the width are bad too, so this fixes the pointer check as the first
            // one.
            EXPECT_EQ(resultNullPointer, inPlace(nullptr, -1, 0, 2, 4, 4, 1, 1)) << v.name;
            EXPECT_EQ(resultBadStep, entry(p, 8, 2, 2, p, 0, 4, 4, 1, 1)) << v.name;
            EXPECT_EQ(resultBadSize, inPlace(p, 64, 2, 2, 4, 4, 1, 3)) << v.name;
            EXPECT_EQ(resultBadSize, inPlace(p, 64, 2, 2, 4, 4, 0, INT32_MAX)) << v.name;
            EXPECT_TRUE(buf == before) << v.name;
            // Nothing to replicate: success with nothing written.
            EXPECT_EQ(resultOk, entry(p, -5, 2, 2, p, 64, 2, 2, 0, 0)) << v.name;
            EXPECT_TRUE(buf == before) << v.name;
        }
    });
}

TEST(FilterBorderCopy, LevelFourThreeChannelFill) {
    // The fill is called directly, so the level has to be required here instead of coming from
    // forEachLevel.
    QX_REQUIRE_LEVEL(4);
    // Three different samples expose a pattern that slips by one channel. A 32-byte vector holds 2
    // 2/3 pixels, so consecutive vectors do not start on the same channel.
    const uint32_t value[3] = {0x11111111u, 0x22222222u, 0x33333333u};
    auto check = [&](std::vector<uint8_t>& bytes, size_t offset, int step, int width, int height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t got[3];
                memcpy(got, bytes.data() + offset + static_cast<size_t>(y) * step + x * 12, 12);
                if (memcmp(got, value, 12) != 0) return testing::AssertionFailure() << "pixel " << x << "," << y;
            }
        return testing::AssertionSuccess();
    };
    EXPECT_EQ(resultNullPointer, qx::avx2::fill32sC3L4(nullptr, nullptr, 12, 1, 1));
    std::vector<uint8_t> small(256, 0);
    EXPECT_EQ(resultBadSize, qx::avx2::fill32sC3L4(value, small.data(), 12, 1, 0));
    struct Case {
        int width, height, pad, misalign;
    };
    // Without padding the rows adjoin, as in {16, 2, 0, 0}. A padding of 1 gives {33, 4, 1, 0} a
    // step of 397, so its rows start at different alignments.
    std::vector<Case> cases = {{1, 1, 0, 0}, {5, 3, 4, 4}, {16, 2, 0, 0}, {21, 3, 8, 2}, {33, 4, 1, 0}};
    if (!qxtest::emulated()) {
        cases.push_back({524288, 1, 0, 0});  // 1,572,864 samples: ordinary stores
        cases.push_back({524289, 1, 0, 4});  // one pixel more: may stream
        // Each row has just 3,072 samples, but 600 adjoining rows make 1,843,200, past 1,572,864.
        cases.push_back({1024, 600, 0, 0});  // one contiguous run past the threshold
    }
    // An ASSERT that fails in here leaves only this lambda, so the remaining cases still run.
    auto run = [&](const Case& c) {
        const int step = c.width * 12 + c.pad;
        // Of the 128 extra bytes, 64 + misalign precede the first row and the rest follow the last
        // one.
        std::vector<uint8_t> bytes(static_cast<size_t>(step) * c.height + 128, 0xEE);
        const size_t offset = 64 + c.misalign;
        ASSERT_EQ(resultOk, qx::avx2::fill32sC3L4(value, bytes.data() + offset, step, c.width, c.height));
        EXPECT_TRUE(check(bytes, offset, step, c.width, c.height)) << c.width << "x" << c.height;
        for (size_t i = 0; i < offset; ++i) ASSERT_EQ(0xEE, bytes[i]);
        // The padding between rows must survive: for {5, 3, 4, 4} these are bytes 60 to 63 of each
        // 64-byte row.
        for (int y = 0; y < c.height; ++y)
            for (int i = c.width * 12; i < step; ++i) ASSERT_EQ(0xEE, bytes[offset + static_cast<size_t>(y) * step + i]);
        for (size_t i = offset + static_cast<size_t>(step) * c.height; i < bytes.size(); ++i) ASSERT_EQ(0xEE, bytes[i]);
    };
    for (const Case& c : cases) run(c);
    if (qxtest::emulated()) return;
    // A 1 MiB largest cache: one pixel past 1,572,864 samples streams, and
    // the stored pixels are the same.
    qxtest::FakeCpu cpu;
    // Leaf 4 describes a cache by its ways, line size and sets, each stored less one: 16 ways * 64
    // bytes * 1024 sets = 1 MiB.
    const uint32_t sets = (1u << 20) / (64 * 16);
    cpu.leaf(4, 0, 0x63u, (15u << 22) | 63u, sets - 1, 0);
    // A zero cache type in the next subleaf ends the list of caches.
    cpu.leaf(4, 1, 0, 0, 0, 0);
    cpu.leaf(2, 0, 0x00000001u, 0x00000043u, 0, 0);
    cpu.install();
    int32_t cache = 0;
    // Confirms that the fake is in effect; otherwise the runs below could use the real machine's
    // cache size and prove nothing about this one.
    ASSERT_EQ(resultOk, qx::queryLargestCacheSize(&cache));
    ASSERT_EQ(1 << 20, cache);
    run({524289, 1, 0, 4});
    // 1,800,000 samples in rows that do not adjoin: the 24 bytes after each row must keep their
    // 0xEE.
    run({1000, 600, 24, 0});
}

}  // namespace
