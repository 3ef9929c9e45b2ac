// Channel-copy kernels reached through each level's kernel set (the 16-bit
// colour copies, the level-4 four-to-three copy and its pieces), and the
// destination bytes the channel copies leave alone: another thread writing
// them while the copy runs loses nothing.
#include <algorithm>

#include "concurrent_bytes.h"
#include "copy/layout_channels_kernels.h"
#include "test_copy_layout_support.h"

using layouttest::StepKind;
using qxtest::GuardedImage;

namespace {

const qx::ChannelKernelSet& kernelsOf(int level) {
    static const qx::ChannelKernelSet* const sets[5] = {&qx::sse2::channelKernels, &qx::ssse3::channelKernels,
                                                        &qx::sse42::channelKernels, &qx::avx::channelKernels,
                                                        &qx::avx2::channelKernels};
    return *sets[level];
}

// A colour copy of E-byte samples: samples 0 to 2 of each pixel from
// srcSamples-sample pixels to dstSamples-sample pixels; a fourth destination
// sample keeps its value.
struct ColourKernel {
    const char* name;
    int srcSamples, dstSamples, sample;
    int firstLevel, lastLevel;
    void (*call)(int level, const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h);
};

const ColourKernel kColour[] = {
    {"16u AC4C3", 4, 3, 2, 1, 3,
     [](int l, const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h) {
         kernelsOf(l).copyAC4C3Kernel16u(reinterpret_cast<const uint16_t*>(s), ss, reinterpret_cast<uint16_t*>(d), ds, w, h);
     }},
    {"16u C3AC4", 3, 4, 2, 1, 4,
     [](int l, const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h) {
         kernelsOf(l).copyC3AC4Kernel16u(reinterpret_cast<const uint16_t*>(s), ss, reinterpret_cast<uint16_t*>(d), ds, w, h);
     }},
    {"8u AC4C3 level 4", 4, 3, 1, 4, 4,
     [](int l, const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h) {
         kernelsOf(l).copyAC4C3L4(s, ss, d, ds, w, h);
     }},
};

// Which levels hold the kernel, and that the others hold none.
TEST(ChannelKernels, EachLevelHoldsItsKernels) {
    for (int level = 0; level <= 4; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const qx::ChannelKernelSet& k = kernelsOf(level);
        EXPECT_EQ(level >= 1 && level <= 3, k.copyAC4C3Kernel16u != nullptr);
        EXPECT_EQ(level >= 1, k.copyC3AC4Kernel16u != nullptr);
        EXPECT_EQ(level == 4, k.copyAC4C3L4 != nullptr);
        EXPECT_EQ(level == 4, k.copyAC4C3Piece != nullptr);
    }
}

// Every colour kernel against the per-pixel rule: widths around each block,
// packed (joined) and padded, upward and misaligned rows, guards around both
// images, the fourth destination sample kept.
TEST(ChannelKernels, ColourKernelsFollowThePixelRule) {
    std::vector<int> widths = layouttest::awkwardWidths();
    for (int w : {5, 9, 10, 11, 12, 13, 24, 25, 95, 96, 129}) widths.push_back(w);
    if (qxtest::emulated()) widths = {1, 5, 9, 16, 17, 33, 65, 96, 97};
    qxtest::Random rng(21);
    for (const ColourKernel& c : kColour) {
        SCOPED_TRACE(c.name);
        const int E = c.sample, srcPx = c.srcSamples * E, dstPx = c.dstSamples * E;
        for (int level = c.firstLevel; level <= std::min(c.lastLevel, qxtest::machineLevel()); ++level) {
            SCOPED_TRACE("level " + std::to_string(level));
            for (int w : widths)
                for (int h : {1, 3})
                    for (const StepKind& k : layouttest::stepKinds())
                        for (int dstShift : {0, 1, 2, 4, 6}) {
                            SCOPED_TRACE(layouttest::caseName("", w, h, k) + " dst shift " + std::to_string(dstShift));
                            GuardedImage src(w * srcPx, h, layouttest::stepFor(k, w * srcPx), k.misalign, 64);
                            GuardedImage dst(w * dstPx, h, layouttest::stepFor(k, w * dstPx), (k.misalign + dstShift) % 64, 64);
                            src.randomize(rng);
                            dst.randomize(rng);
                            std::vector<uint8_t> want = dst.pixels();
                            for (int y = 0; y < h; ++y)
                                for (int x = 0; x < w; ++x)
                                    memcpy(&want[size_t(y) * w * dstPx + size_t(x) * dstPx], src.row(y) + x * srcPx, 3 * E);
                            c.call(level, src.data(), src.step(), dst.data(), dst.step(), w, h);
                            ASSERT_TRUE(layouttest::regionIs(dst, want));
                        }
        }
    }
}

// The level-4 piece moves exactly its pixels: the source ends at an
// inaccessible page, and so does the destination, for every count.
TEST(ChannelKernels, PiecesOfTheLevel4CopyTouchOnlyTheirPixels) {
    QX_REQUIRE_LEVEL(4);
    qxtest::Random rng(5);
    for (int count = 0; count < 32; ++count)
        for (bool atEnd : {true, false}) {
            SCOPED_TRACE("count " + std::to_string(count) + (atEnd ? " at the end" : " at the start"));
            layouttest::FencedBytes src(size_t(4 * count) + (count == 0 ? 1 : 0)), dst(size_t(3 * count) + (count == 0 ? 1 : 0));
            uint8_t* s = atEnd ? src.atEnd() : src.atStart();
            uint8_t* d = atEnd ? dst.atEnd() : dst.atStart();
            if (count == 0) {
                s += atEnd ? 1 : 0;
                d += atEnd ? 1 : 0;
            }
            rng.fill(s, size_t(4 * count));
            rng.fill(d, size_t(3 * count));
            kernelsOf(4).copyAC4C3Piece(s, d, count);
            for (int j = 0; j < count; ++j) ASSERT_EQ(0, memcmp(s + 4 * j, d + 3 * j, 3)) << "pixel " << j;
        }
}

// The level-4 copy at every destination alignment modulo 32 and every width
// around the 32-pixel block and the head: the same bytes as level 0.
TEST(ChannelKernels, Level4FourToThreeMatchesLevel0AtEveryAlignment) {
    QX_REQUIRE_LEVEL(4);
    qxtest::Random rng(9);
    const auto level0 = qxtest::impl(qx::tables::zebiCopy_8u_AC4C3R, 0);
    for (int w : {1, 31, 32, 33, 63, 64, 65, 95, 130})
        for (int a = 0; a < 32; ++a) {
            SCOPED_TRACE("w=" + std::to_string(w) + " alignment " + std::to_string(a));
            GuardedImage src(4 * w, 2, 4 * w + 3, (a * 5) % 64, 64), dst(3 * w, 2, 3 * w + 1, a, 64), ref(3 * w, 2, 3 * w + 1, a, 64);
            src.randomize(rng);
            dst.randomize(rng);
            ASSERT_EQ(resultOk, level0(src.data(), src.step(), ref.data(), ref.step(), {w, 2}));
            kernelsOf(4).copyAC4C3L4(src.data(), src.step(), dst.data(), dst.step(), w, 2);
            ASSERT_TRUE(layouttest::regionIs(dst, ref.pixels()));
        }
}

// ---- bytes left alone -------------------------------------------------------------------

// A copy whose destination pixels hold bytes the copy neither reads nor
// writes, at a given destination offset from 4-byte alignment.
struct Untouched {
    const char* name;
    int srcPixel, dstPixel;               // bytes per pixel on each side (srcPixel 1: one channel)
    std::vector<int> written;             // destination bytes of a pixel the copy writes
    std::vector<int> from;                // the source byte of each, within its source pixel
    int srcAdvance;                       // source pointer at this byte of the first pixel
    std::vector<int> shifts;              // destination start offsets tested
    ResultCode (*call)(int level, const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, RegionSize r);
};

#define QX_UNTOUCHED_CALL(name)                                                                                     \
    [](int level, const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, RegionSize r) -> ResultCode {              \
        return qxtest::impl(qx::tables::name, level)(reinterpret_cast<qx::ArgOf<decltype(::name), 0>>(s), ss,       \
                                                     reinterpret_cast<qx::ArgOf<decltype(::name), 2>>(d), ds, r);   \
    }

// One thread repeats the copy (packed rows, so the joined paths run too)
// while another writes the bytes it leaves alone; no write may be lost, at
// any level.
TEST(ChannelCopies, BytesLeftAloneSurviveConcurrentWrites) {
    const std::vector<Untouched> cases = {
        // The one-channel to four-channel copy stores its channel bytes singly,
        // at any alignment and for every channel of interest.
        {"8u_C1C4R channel 0", 1, 4, {0}, {0}, 0, {0, 1}, QX_UNTOUCHED_CALL(zebiCopy_8u_C1C4R)},
        {"8u_C1C4R channel 3", 1, 4, {3}, {0}, 0, {0, 3}, QX_UNTOUCHED_CALL(zebiCopy_8u_C1C4R)},
        // The colour copies into four-byte pixels off the 4-byte grid move
        // three bytes per pixel.
        {"8u_AC4R", 4, 4, {0, 1, 2}, {0, 1, 2}, 0, {1, 2, 3}, QX_UNTOUCHED_CALL(zebiCopy_8u_AC4R)},
        {"8u_C3AC4R", 3, 4, {0, 1, 2}, {0, 1, 2}, 0, {1, 2, 3}, QX_UNTOUCHED_CALL(zebiCopy_8u_C3AC4R)},
        // One channel between three-channel images, and the 16-bit channel
        // copies into multi-channel images, write only their samples.
        {"8u_C3CR channel 1", 3, 3, {1}, {1}, 1, {0}, QX_UNTOUCHED_CALL(zebiCopy_8u_C3CR)},
        {"16u_C1C3R channel 1", 2, 6, {2, 3}, {0, 1}, 0, {0, 1}, QX_UNTOUCHED_CALL(zebiCopy_16u_C1C3R)},
        {"16u_C1C4R channel 0", 2, 8, {0, 1}, {0, 1}, 0, {0, 2}, QX_UNTOUCHED_CALL(zebiCopy_16u_C1C4R)},
    };
    const int w = qxtest::emulated() ? 40 : 97, h = 3;
    const size_t calls = qxtest::emulated() ? 60 : 300;
    for (const Untouched& c : cases)
        for (int shift : c.shifts) {
            SCOPED_TRACE(std::string(c.name) + " destination offset " + std::to_string(shift));
            // The channel of interest is the first written byte of each pixel.
            const int channel = c.written.front();
            const int srcStep = w * c.srcPixel, dstStep = w * c.dstPixel;
            std::vector<uint8_t> srcMem(size_t(srcStep) * h + 64), dstMem(size_t(dstStep) * h + 64);
            qxtest::Random rng(uint32_t(shift + 1));
            rng.fill(srcMem.data(), srcMem.size());
            uint8_t* src = srcMem.data() + (16 - reinterpret_cast<uintptr_t>(srcMem.data()) % 16);
            uint8_t* dst = dstMem.data() + (32 - reinterpret_cast<uintptr_t>(dstMem.data()) % 32) + shift;
            std::vector<uint8_t*> untouched;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int b = 0; b < c.dstPixel; ++b)
                        if (std::find(c.written.begin(), c.written.end(), b) == c.written.end())
                            untouched.push_back(dst + size_t(y) * dstStep + size_t(x) * c.dstPixel + b);
            qxtest::forEachLevel([&](int level) {
                const qxtest::ConcurrentWriteResult r = qxtest::writeUntouchedBytesDuring(
                    untouched, [&] { c.call(level, src + c.srcAdvance, srcStep, dst + channel, dstStep, {w, h}); },
                    calls, qxtest::emulated() ? 200 : 2000);
                EXPECT_EQ(0u, r.lostWrites) << "over " << r.rounds << " rounds";
                // And the copy itself is right.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        for (size_t i = 0; i < c.written.size(); ++i)
                            ASSERT_EQ(src[size_t(y) * srcStep + size_t(x) * c.srcPixel + c.from[i]],
                                      dst[size_t(y) * dstStep + size_t(x) * c.dstPixel + c.written[i]])
                                << "pixel " << x << " row " << y << " byte " << c.written[i];
            });
        }
}

}  // namespace
