// Split and merge kernels reached through each level's kernel set: the
// channel-to-plane and whole-region merge kernels of levels 0 and 1, the
// level-4 partial loads and stores and the exact-count tail routines; and
// the 8-bit split paths that the source and plane alignments pick at
// levels 0 and 1.
#include <algorithm>
#include <memory>

#include "copy/layout_planar_kernels.h"
#include "fake_cpu.h"
#include "test_copy_layout_support.h"

using qxtest::GuardedImage;

namespace {

// Maps a level number to its kernel set: 0 is sse2, 1 ssse3, 2 sse42, 3 avx and 4 avx2. The index
// goes straight into the table, so level must lie in 0 to 4. A set can hold null members, so a
// caller must pair the kernel it calls with a level that provides it.
const qx::PlanarKernelSet& kernelsOf(int level) {
    static const qx::PlanarKernelSet* const sets[5] = {&qx::sse2::planarKernels, &qx::ssse3::planarKernels,
                                                       &qx::sse42::planarKernels, &qx::avx::planarKernels,
                                                       &qx::avx2::planarKernels};
    return *sets[level];
}

// Compares pointers without calling a kernel, so the loop covers all five levels whatever the
// machine can run. Each expectation joins its pointers with &&: where the group belongs to the
// level, one null member is enough to fail it.
TEST(PlanarKernels, EachLevelHoldsItsKernels) {
    for (int level = 0; level <= 4; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const qx::PlanarKernelSet& k = kernelsOf(level);
        const bool low = level <= 1, top = level == 4;
        EXPECT_EQ(low, k.channelToPlane16C3 != nullptr && k.channelToPlane16C3Nt != nullptr &&
                           k.channelToPlane16C4 != nullptr && k.channelToPlane16C4Nt != nullptr &&
                           k.channelToPlane32C3 != nullptr && k.channelToPlane32C3Nt != nullptr &&
                           k.channelToPlane32C4 != nullptr && k.channelToPlane32C4Nt != nullptr &&
                           k.channelToPlane8C3 != nullptr && k.channelToPlane8C4 != nullptr);
        // The 16-bit merges belong to level 0 alone, while the 32-bit and three-plane 8-bit ones
        // below also exist at level 1. The level ranges in kMerges follow this split and have to
        // change together with it.
        EXPECT_EQ(level == 0, k.mergeP3C3Image16 != nullptr && k.mergeP4C4Image16 != nullptr);
        EXPECT_EQ(low, k.mergeP3C3Image32 != nullptr && k.mergeP4C4Image32 != nullptr && k.mergeP3C3Image8 != nullptr);
        EXPECT_EQ(top, k.loadPartial128 != nullptr && k.storePartial128 != nullptr && k.loadPartial256 != nullptr &&
                           k.storePartial256 != nullptr && k.splitC3P3Partial8 != nullptr &&
                           k.splitC4P4Partial8 != nullptr && k.mergeP3C3Partial8 != nullptr &&
                           k.mergeP3C3Partial16 != nullptr);
    }
}

// ---- levels 0 and 1 ---------------------------------------------------------------------------

// One channel of an interleaved row into a plane row: dst[i] = src[N*i].
struct ChannelToPlane {
    const char* name;
    int sample, stride;  // bytes per sample, samples per source pixel
    // Takes byte pointers so that one test loop can drive kernels of every sample width; n counts
    // samples written to the plane, not bytes.
    void (*call)(const qx::PlanarKernelSet& k, const uint8_t* s, uint8_t* d, int32_t n);
};

// Expands to a lambda without captures, which converts to the plain function pointer in the table.
// The member is looked up in the set passed at call time, so one row of the table serves both
// levels.
#define QX_TO_PLANE(member, T)                                                                        \
    [](const qx::PlanarKernelSet& k, const uint8_t* s, uint8_t* d, int32_t n) {                       \
        k.member(reinterpret_cast<const T*>(s), reinterpret_cast<T*>(d), n);                          \
    }
// The sample column must equal the size of the type given to QX_TO_PLANE, because the test sizes
// its buffers and places its expected bytes from that column alone.
const ChannelToPlane kToPlane[] = {
    {"16-bit C3", 2, 3, QX_TO_PLANE(channelToPlane16C3, uint16_t)},
    {"16-bit C3 non-temporal", 2, 3, QX_TO_PLANE(channelToPlane16C3Nt, uint16_t)},
    {"16-bit C4", 2, 4, QX_TO_PLANE(channelToPlane16C4, uint16_t)},
    {"16-bit C4 non-temporal", 2, 4, QX_TO_PLANE(channelToPlane16C4Nt, uint16_t)},
    {"32-bit C3", 4, 3, QX_TO_PLANE(channelToPlane32C3, uint32_t)},
    {"32-bit C3 non-temporal", 4, 3, QX_TO_PLANE(channelToPlane32C3Nt, uint32_t)},
    {"32-bit C4", 4, 4, QX_TO_PLANE(channelToPlane32C4, uint32_t)},
    {"32-bit C4 non-temporal", 4, 4, QX_TO_PLANE(channelToPlane32C4Nt, uint32_t)},
    {"8-bit C3", 1, 3, QX_TO_PLANE(channelToPlane8C3, uint8_t)},
    {"8-bit C4", 1, 4, QX_TO_PLANE(channelToPlane8C4, uint8_t)},
};

// Counts around the 8-sample groups, the plane at every offset modulo 8
// (odd ones included) and the source at odd offsets, guards around the plane
// row; the source row is fenced so that no read passes its last sample.
TEST(PlanarKernels, ChannelToPlaneTakesEveryStridedSample) {
    qxtest::Random rng(31);
    for (const ChannelToPlane& c : kToPlane) {
        SCOPED_TRACE(c.name);
        // Bounded twice: these kernels exist only at levels 0 and 1, and a level above the
        // machine's own must not be executed.
        for (int level = 0; level <= std::min(1, qxtest::machineLevel()); ++level) {
            SCOPED_TRACE("level " + std::to_string(level));
            for (int n : {1, 2, 3, 7, 8, 9, 15, 16, 17, 23, 40, 101})
                for (int dstOff = 0; dstOff < 8; ++dstOff) {
                    SCOPED_TRACE("n=" + std::to_string(n) + " plane offset " + std::to_string(dstOff));
                    // The source ends with the last sample taken, not with the last whole pixel.
                    // For 16-bit C3 and n = 3 that is (2 * 3 + 1) * 2 = 14 bytes instead of 18, so
                    // a kernel that loads the rest of the final pixel hits the fence.
                    const int E = c.sample, srcBytes = ((n - 1) * c.stride + 1) * E;
                    // The row is used from atEnd(), so its length also sets its alignment: 8-bit
                    // C3 with n = 3 takes 7 bytes and starts 7 bytes below a page boundary, at an
                    // odd address.
                    layouttest::FencedBytes src{size_t(srcBytes)};
                    rng.fill(src.atEnd(), size_t(srcBytes));
                    GuardedImage dst(n * E, 1, n * E, dstOff, 32);
                    // Random contents beforehand make a sample that the kernel skips show up as a
                    // difference from want.
                    dst.randomize(rng);
                    std::vector<uint8_t> want(size_t(n) * E);
                    // Builds the rule one sample at a time with memcpy, which needs no alignment
                    // on either side. For 32-bit C4, sample i = 2 comes from source byte 2 * 4 * 4
                    // = 32 and goes to byte 8 of want.
                    for (int i = 0; i < n; ++i) memcpy(&want[size_t(i) * E], src.atEnd() + i * c.stride * E, E);
                    c.call(kernelsOf(level), src.atEnd(), dst.data(), n);
                    ASSERT_TRUE(layouttest::regionIs(dst, want));
                }
        }
    }
}

// N planes of E-byte samples into N-sample pixels over a whole region.
struct PlaneMerge {
    const char* name;
    // Both level bounds are inclusive and must stay within the levels whose set holds the member,
    // since the test calls it without a null check.
    int planes, sample, firstLevel, lastLevel;
    // One source step ss serves all the planes; w and h count pixels, and nt asks for non-temporal
    // stores.
    void (*call)(const qx::PlanarKernelSet& k, const uint8_t* const* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w,
                 int32_t h, bool nt);
};

// Also casts the array of plane pointers, so the test can keep a single uint8_t pointer array for
// all three sample widths.
#define QX_MERGE_KERNEL(member, T)                                                                                 \
    [](const qx::PlanarKernelSet& k, const uint8_t* const* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w,      \
       int32_t h, bool nt) { k.member(reinterpret_cast<const T* const*>(s), ss, reinterpret_cast<T*>(d), ds, w, h, nt); }
const PlaneMerge kMerges[] = {
    {"16-bit three planes", 3, 2, 0, 0, QX_MERGE_KERNEL(mergeP3C3Image16, uint16_t)},
    {"16-bit four planes", 4, 2, 0, 0, QX_MERGE_KERNEL(mergeP4C4Image16, uint16_t)},
    {"32-bit three planes", 3, 4, 0, 1, QX_MERGE_KERNEL(mergeP3C3Image32, uint32_t)},
    {"32-bit four planes", 4, 4, 0, 1, QX_MERGE_KERNEL(mergeP4C4Image32, uint32_t)},
    {"8-bit three planes", 3, 1, 0, 1, QX_MERGE_KERNEL(mergeP3C3Image8, uint8_t)},
};

// Widths around the 4-pixel groups, packed and padded rows, the destination
// at every offset modulo 8, non-temporal stores on and off: every pixel
// from its planes and nothing outside the rows.
TEST(PlanarKernels, MergeKernelsInterleaveEveryPixel) {
    qxtest::Random rng(41);
    for (const PlaneMerge& m : kMerges) {
        SCOPED_TRACE(m.name);
        const int N = m.planes, E = m.sample;
        // On a machine below firstLevel the loop body would not run at all; with firstLevel 0
        // throughout the table, each merge is tried at least at level 0.
        for (int level = m.firstLevel; level <= std::min(m.lastLevel, qxtest::machineLevel()); ++level) {
            SCOPED_TRACE("level " + std::to_string(level));
            for (int w : {1, 2, 3, 4, 5, 7, 8, 9, 17, 33})
                for (int pad : {0, 3})
                    for (int dstOff = 0; dstOff < 8; ++dstOff)
                        for (bool nt : {false, true}) {
                            SCOPED_TRACE("w=" + std::to_string(w) + " pad " + std::to_string(pad) + " offset " +
                                         std::to_string(dstOff) + (nt ? " non-temporal" : ""));
                            // Three rows give a first, a middle and a last one, so a wrong step on
                            // either side shows up in the later rows.
                            const int h = 3;
                            std::vector<std::unique_ptr<GuardedImage>> planes;
                            const uint8_t* ptr[4] = {};
                            for (int k = 0; k < N; ++k) {
                                // The planes start at offsets 1, 6, 11 and 16, so they don't share
                                // one alignment. The padding is counted in samples: w = 5, pad 3
                                // and 2-byte samples give a step of 10 + 6 = 16 bytes.
                                planes.emplace_back(new GuardedImage(w * E, h, w * E + pad * E, (5 * k + 1) % 64, 32));
                                planes.back()->randomize(rng);
                                ptr[k] = planes.back()->data();
                            }
                            // Here the padding is whole pixels, so the destination step stays a
                            // multiple of the pixel size. A store that runs into the padding is
                            // reported by regionIs as damage outside the region.
                            GuardedImage dst(w * N * E, h, w * N * E + pad * N * E, dstOff, 32);
                            dst.randomize(rng);
                            // want is packed whatever the steps are, because regionIs compares row
                            // after row without padding. With w = 5, N = 3 and E = 2, the sample y
                            // = 1, x = 2, k = 1 lands at (15 + 6 + 1) * 2 = byte 44.
                            std::vector<uint8_t> want(size_t(w) * N * E * h);
                            for (int y = 0; y < h; ++y)
                                for (int x = 0; x < w; ++x)
                                    for (int k = 0; k < N; ++k)
                                        memcpy(&want[(size_t(y) * w * N + size_t(x) * N + k) * E], planes[k]->row(y) + x * E, E);
                            // planes[0]->step() stands for all planes because they were built with
                            // the same width and padding. With three planes the fourth entry of
                            // ptr stays null.
                            m.call(kernelsOf(level), ptr, planes[0]->step(), dst.data(), dst.step(), w, h, nt);
                            ASSERT_TRUE(layouttest::regionIs(dst, want));
                        }
        }
    }
}

// The 8-bit splits of levels 0 and 1 pick a kernel from the source and plane
// addresses modulo 8; each code, and the channel gather for the others,
// gives every sample, on packed (joined) and padded rows and on a packed
// region of more than 160000 source bytes at an odd address.
TEST(PlanarKernels, EightBitSplitsAtEveryAlignmentCode) {
    // Start offsets of the source and of each plane; with N = 3 the fourth plane offset is
    // ignored.
    struct Code {
        int src;
        int planes[4];
    };
    // The first five entries use only 0 and 4, mixed differently between source and planes. The
    // last three each contain another remainder, in the source, in a single plane or in both.
    const Code codes[] = {{0, {0, 0, 0, 0}}, {0, {4, 0, 4, 0}}, {0, {4, 4, 4, 4}}, {4, {0, 0, 0, 0}},
                          {4, {4, 0, 0, 4}}, {1, {0, 0, 0, 0}}, {0, {2, 0, 0, 0}}, {3, {5, 1, 7, 6}}};
    qxtest::Random rng(53);
    for (int N : {3, 4})
        for (const Code& c : codes)
            for (int w : {1, 7, 8, 9, 17, 64, 65})
                for (int h : {1, 3})
                    for (bool packed : {true, false}) {
                        SCOPED_TRACE("N=" + std::to_string(N) + " source offset " + std::to_string(c.src) + " plane offsets " +
                                     std::to_string(c.planes[0]) + std::to_string(c.planes[1]) + std::to_string(c.planes[2]) +
                                     std::to_string(c.planes[3]) + " w=" + std::to_string(w) + " h=" + std::to_string(h) +
                                     (packed ? " packed" : " padded"));
                        // The step also decides how later rows are aligned. A plane with w = 8
                        // keeps its remainder modulo 8 when packed, but moves on by one each row
                        // when padded, since the step is then 17.
                        const int planeStep = packed ? w : w + 9;
                        GuardedImage src(N * w, h, N * planeStep, c.src, 64);
                        src.randomize(rng);
                        std::vector<std::unique_ptr<GuardedImage>> planes;
                        uint8_t* ptr[4] = {};
                        for (int k = 0; k < N; ++k) {
                            // Adding 8 * k spreads the planes over different addresses without
                            // changing their remainder modulo 8: plane 1 with code 4 gets offset
                            // 12, and 12 % 8 is still 4.
                            planes.emplace_back(new GuardedImage(w, h, planeStep, c.planes[k] + 8 * k, 32));
                            ptr[k] = planes.back()->data();
                        }
                        // Goes through the function tables instead of the kernel sets, so the
                        // choice of path from the addresses is tested along with the copying.
                        const auto split = [&](int level) {
                            return N == 3 ? qxtest::impl(qx::tables::zebiCopy_8u_C3P3R, level)(src.data(), src.step(), ptr, planeStep, {w, h})
                                          : qxtest::impl(qx::tables::zebiCopy_8u_C4P4R, level)(src.data(), src.step(), ptr, planeStep, {w, h});
                        };
                        qxtest::forEachLevel([&](int level) {
                            // Refilled before each level; otherwise the correct output of the
                            // previous level would hide a level that writes nothing. An ASSERT
                            // that fails in here leaves only the lambda, not the test body.
                            for (auto& p : planes) p->randomize(rng);
                            ASSERT_EQ(resultOk, split(level));
                            for (int k = 0; k < N; ++k) {
                                std::vector<uint8_t> want(size_t(w) * h);
                                for (int y = 0; y < h; ++y)
                                    for (int x = 0; x < w; ++x) want[size_t(y) * w + x] = src.row(y)[N * x + k];
                                ASSERT_TRUE(layouttest::regionIs(*planes[k], want)) << "plane " << k;
                            }
                        });
                    }
    // A packed region of 160000 source bytes and more at an odd source
    // address is split row by row at levels 0 and 1; all levels agree.
    const int w = 400, h = 140;
    // 400 * 140 pixels make 168000 source bytes for N = 3 and 224000 for N = 4, so both cases are
    // past 160000. Reducing w or h can drop the three-channel case below that size.
    for (int N : {3, 4}) {
        SCOPED_TRACE("large packed, N=" + std::to_string(N));
        GuardedImage src(N * w, h, N * w, 1, 64);
        src.randomize(rng);
        std::vector<std::unique_ptr<GuardedImage>> planes;
        uint8_t* ptr[4] = {};
        for (int k = 0; k < N; ++k) {
            planes.emplace_back(new GuardedImage(w, h, w, 0, 32));
            ptr[k] = planes.back()->data();
        }
        qxtest::forEachLevel([&](int level) {
            for (auto& p : planes) p->fillRegion(0);
            ASSERT_EQ(resultOk, N == 3 ? qxtest::impl(qx::tables::zebiCopy_8u_C3P3R, level)(src.data(), N * w, ptr, w, {w, h})
                                       : qxtest::impl(qx::tables::zebiCopy_8u_C4P4R, level)(src.data(), N * w, ptr, w, {w, h}));
            // Compares every seventh row in full, rows 0, 7 and so on up to 133, to keep the
            // number of assertions down on this larger image.
            for (int k = 0; k < N; ++k)
                for (int y = 0; y < h; y += 7)
                    for (int x = 0; x < w; ++x) ASSERT_EQ(src.row(y)[N * x + k], planes[k]->row(y)[x]) << "plane " << k;
        });
    }
}

// ---- level 4 ----------------------------------------------------------------------------------

// Out-of-range lengths read nothing (the pointer is at an inaccessible page)
// and give zeros; lengths 1 to 16 (32) read exactly their bytes, which end at
// the page, and leave the other lanes zero.
TEST(PlanarKernels, PartialLoadsReadExactlyTheirBytes) {
    // Has to come before the kernels are fetched and called, as they are the avx2 ones and need a
    // machine of level 4.
    QX_REQUIRE_LEVEL(4);
    const qx::PlanarKernelSet& k = kernelsOf(4);
    layouttest::FencedBytes fence(64);
    uint8_t* end = fence.atEnd() + 64;  // the first inaccessible byte
    // The bytes run from 0x40 to 0x7F, all distinct and none zero, so a shifted load is visible
    // and a loaded byte can't be taken for a cleared lane.
    for (int i = 0; i < 64; ++i) fence.atEnd()[i] = uint8_t(0x40 + i);
    for (int n : {-1, 0, 17, 100}) {
        SCOPED_TRACE("128-bit, n=" + std::to_string(n));
        uint8_t out[16];
        // The 0xEE fill proves that zeros are really stored for an out-of-range length; an early
        // return that left out untouched would fail.
        memset(out, 0xEE, sizeof out);
        k.loadPartial128(end, n, out);
        for (uint8_t b : out) ASSERT_EQ(0, b);
    }
    for (int n = 1; n <= 16; ++n) {
        SCOPED_TRACE("128-bit, n=" + std::to_string(n));
        uint8_t out[16];
        // The load starts n bytes below the fence. For n = 5 the lanes 0 to 4 must hold 0x7B to
        // 0x7F and lanes 5 to 15 zero, and a full 16-byte load from there would fault.
        k.loadPartial128(end - n, n, out);
        for (int i = 0; i < 16; ++i) ASSERT_EQ(i < n ? end[i - n] : 0, out[i]) << "lane " << i;
    }
    // Includes n = 0, where the pointer is the inaccessible byte itself and all 32 lanes must come
    // back zero.
    for (int n = 0; n <= 32; ++n) {
        SCOPED_TRACE("256-bit, n=" + std::to_string(n));
        uint8_t out[32];
        k.loadPartial256(end - n, n, out);
        for (int i = 0; i < 32; ++i) ASSERT_EQ(i < n ? end[i - n] : 0, out[i]) << "lane " << i;
    }
}

// Each length writes exactly its bytes: nothing before the pointer, nothing
// from p + n on (the page there is inaccessible).
TEST(PlanarKernels, PartialStoresWriteExactlyTheirBytes) {
    QX_REQUIRE_LEVEL(4);
    const qx::PlanarKernelSet& k = kernelsOf(4);
    uint8_t v[32];
    // Values 0x90 to 0xAF never equal the 0x11 background used below, so a stray byte in front of
    // the store can't go unnoticed.
    for (int i = 0; i < 32; ++i) v[i] = uint8_t(0x90 + i);
    layouttest::FencedBytes fence(64);
    for (int wide : {0, 1})
        for (int n = wide ? 1 : 0; n <= (wide ? 32 : 16); ++n) {
            SCOPED_TRACE(std::string(wide ? "256-bit" : "128-bit") + ", n=" + std::to_string(n));
            // Restores the background each time, since the previous length has overwritten the
            // last bytes of the buffer.
            memset(fence.atEnd(), 0x11, 64);
            // Ends the store at the fence, so the two sides are checked differently: one byte too
            // many faults, while one too early changes the background. For n = 5, bytes 59 to 63
            // are written and 0 to 58 must remain 0x11.
            uint8_t* p = fence.atEnd() + 64 - n;
            if (wide)
                k.storePartial256(p, v, n);
            else
                k.storePartial128(p, v, n);
            for (int i = 0; i < 64 - n; ++i) ASSERT_EQ(0x11, fence.atEnd()[i]) << "byte " << i << " before the store";
            ASSERT_EQ(0, memcmp(p, v, size_t(n)));
        }
}

// The tail routines against the rule for every count, the interleaved side
// and each plane ending at an inaccessible page, and also starting at one.
TEST(PlanarKernels, TailRoutinesMoveExactlyTheirPixels) {
    QX_REQUIRE_LEVEL(4);
    const qx::PlanarKernelSet& k = kernelsOf(4);
    qxtest::Random rng(61);
    struct Tail {
        const char* name;
        // Both counts are inclusive and give the pixel counts tried: the splits start at 1, while
        // the merges must also accept 0.
        int planes, sample, minCount, maxCount;
        bool split;
    };
    const Tail tails[] = {{"split C3", 3, 1, 1, 32, true},
                          {"split C4", 4, 1, 1, 32, true},
                          {"merge P3 8-bit", 3, 1, 0, 63, false},
                          {"merge P3 16-bit", 3, 2, 0, 31, false}};
    for (const Tail& t : tails)
        for (int n = t.minCount; n <= t.maxCount; ++n)
            for (bool atEnd : {true, false}) {
                SCOPED_TRACE(std::string(t.name) + " n=" + std::to_string(n) + (atEnd ? " at the end" : " at the start"));
                const int N = t.planes, E = t.sample;
                const size_t planeBytes = size_t(n) * E, interBytes = planeBytes * N;
                // At least one byte is requested, so a zero count still has an accessible page
                // between the fences.
                layouttest::FencedBytes inter(std::max<size_t>(interBytes, 1));
                std::vector<std::unique_ptr<layouttest::FencedBytes>> planes;
                // The added term matters only for n = 0: the buffer then has one byte, and the
                // term moves the pointer past it onto the inaccessible page, where touching a
                // single byte faults. For other counts it is zero.
                uint8_t* i = atEnd ? inter.atEnd() + (std::max<size_t>(interBytes, 1) - interBytes) : inter.atStart();
                uint8_t* p[4] = {};
                for (int c = 0; c < N; ++c) {
                    // Each plane has its own mapping and fences, so an overrun in one plane faults
                    // instead of landing in its neighbour.
                    planes.emplace_back(new layouttest::FencedBytes(std::max<size_t>(planeBytes, 1)));
                    p[c] = atEnd ? planes.back()->atEnd() + (std::max<size_t>(planeBytes, 1) - planeBytes) : planes.back()->atStart();
                    rng.fill(p[c], planeBytes);
                }
                // Source and destination are both filled, so pixels that the routine leaves out
                // don't match by way of equal initial contents.
                rng.fill(i, interBytes);
                if (t.split) {
                    if (N == 3)
                        k.splitC3P3Partial8(i, p[0], p[1], p[2], n);
                    else
                        k.splitC4P4Partial8(i, p[0], p[1], p[2], p[3], n);
                } else if (E == 1) {
                    k.mergeP3C3Partial8(p[0], p[1], p[2], i, n);
                } else {
                    // The casts keep 2-byte alignment: at the start the pointers are page-aligned,
                    // and at the end they lie an even number of bytes below a page boundary.
                    k.mergeP3C3Partial16(reinterpret_cast<const uint16_t*>(p[0]), reinterpret_cast<const uint16_t*>(p[1]),
                                         reinterpret_cast<const uint16_t*>(p[2]), reinterpret_cast<uint16_t*>(i), n);
                }
                // Split and merge obey the same relation, interleaved sample x * N + c equals
                // sample x of plane c, so one loop checks both directions.
                for (int x = 0; x < n; ++x)
                    for (int c = 0; c < N; ++c)
                        ASSERT_EQ(0, memcmp(i + (size_t(x) * N + c) * E, p[c] + size_t(x) * E, size_t(E)))
                            << "pixel " << x << " channel " << c;
            }
}

// Regions large enough to stream, with the planes (split) or the interleaved
// image (merge) at several offsets modulo 64: the level-4 heads through the
// tail routines up to the 64-byte boundary, the streamed blocks and the
// tails give the rule's bytes at every level.
TEST(PlanarKernels, StreamedRegionsAtEveryOffsetGiveTheRuleBytes) {
    qxtest::FakeCpu fake;
    // The size follows from the CPUID fields, which store each count less one: 64-byte lines * 4
    // ways * 256 sets = 65536 bytes.
    fake.leaf(4, 0, 3 | (2u << 5), 63 | (3u << 22), 255, 0);  // 64 KiB unified, 64-byte lines
    fake.install();
    // 1024 * 1026 is 1050624 pixels, just two rows above 2^20, so taking away more than one row
    // would lose that property.
    const int w = 1024, h = 1026;  // more than 2^20 pixels
    struct Case {
        const char* name;
        int N, E;
        bool split;
    };
    // One case for each of the four level-4 tail routines, reached here through the public
    // functions.
    const Case cases[] = {{"8u_C3P3R", 3, 1, true}, {"8u_C4P4R", 4, 1, true}, {"8u_P3C3R", 3, 1, false}, {"16u_P3C3R", 3, 2, false}};
    // The distances to the next 64-byte boundary are 60, 43, 32, 28 and 4 bytes. At offset 21,
    // 3-byte pixels first start on a boundary after 57 pixels (21 + 171 = 192), and 6-byte pixels
    // never do.
    std::vector<int> offsets = {4, 21, 32, 36, 60};
    // The shorter list keeps one odd offset and one multiple of 4; without 36 the four-plane case
    // would have nothing left to run, because it skips 21.
    if (qxtest::emulated()) offsets = {21, 36};
    for (const Case& c : cases)
        for (int off : offsets) {
            if (c.N == 4 && off % 4 != 0) continue;
            SCOPED_TRACE(std::string(c.name) + " offset " + std::to_string(off));
            const int N = c.N, E = c.E;
            const size_t planeBytes = size_t(w) * h * E;
            // The 128 spare bytes cover the shift by aligned64, at most 64, plus the largest
            // offset, 60, which makes 124.
            std::vector<uint8_t> interMem(planeBytes * N + 128), planeMem[4];
            // Only the side being written gets the offset: the interleaved image for a merge, the
            // planes for a split. The side being read starts on a 64-byte boundary.
            uint8_t* inter = layouttest::aligned64(interMem) + (c.split ? 0 : off);
            uint8_t* ptr[4] = {};
            // A cheap pattern: these images are megabytes large.
            layouttest::CheapPattern pattern{uint32_t(off + 7) * 2654435761u};
            // Captures the pattern by reference, so the seed runs on from one fill to the next and
            // the planes don't receive identical bytes.
            auto fill = [&pattern](uint8_t* q, size_t n) { pattern.fill(q, n); };
            fill(inter, planeBytes * N);
            for (int k = 0; k < N; ++k) {
                planeMem[k].resize(planeBytes + 128);
                ptr[k] = layouttest::aligned64(planeMem[k]) + (c.split ? off : 0);
                fill(ptr[k], planeBytes);
            }
            qxtest::forEachLevel([&](int level) {
                if (c.split) {
                    // Clears what the previous level wrote, so that each level has to produce the
                    // whole result itself.
                    for (int k = 0; k < N; ++k) memset(ptr[k], 0, planeBytes);
                    ASSERT_EQ(resultOk, N == 3 ? qxtest::impl(qx::tables::zebiCopy_8u_C3P3R, level)(inter, w * N, ptr, w, {w, h})
                                               : qxtest::impl(qx::tables::zebiCopy_8u_C4P4R, level)(inter, w * N, ptr, w, {w, h}));
                    for (int k = 0; k < N; ++k)
                        for (size_t x = 0; x < size_t(w) * h; ++x) ASSERT_EQ(inter[x * N + k], ptr[k][x]) << "plane " << k << " pixel " << x;
                } else {
                    memset(inter, 0, planeBytes * N);
                    const uint8_t* planes[3] = {ptr[0], ptr[1], ptr[2]};
                    // Steps are in bytes: the 16-bit call passes 2 * 1024 = 2048 for a plane and 6
                    // * 1024 = 6144 for the interleaved image, both without gaps.
                    ASSERT_EQ(resultOk, E == 1 ? qxtest::impl(qx::tables::zebiCopy_8u_P3C3R, level)(planes, w, inter, 3 * w, {w, h})
                                               : qxtest::impl(qx::tables::zebiCopy_16u_P3C3R, level)(
                                                     reinterpret_cast<const uint16_t* const*>(planes), 2 * w,
                                                     reinterpret_cast<uint16_t*>(inter), 6 * w, {w, h}));
                    // As the rows have no gaps, x can run through the whole image as if it were
                    // one row.
                    for (size_t x = 0; x < size_t(w) * h; ++x)
                        for (int k = 0; k < N; ++k)
                            ASSERT_EQ(0, memcmp(inter + (x * N + k) * E, ptr[k] + x * E, size_t(E))) << "pixel " << x;
                }
            });
        }
}

}  // namespace
