// Region copies, byte-run copies and the leaf-2 cache estimate: every level
// against a plain row-by-row reference on awkward widths, steps and
// alignments, with guard bytes around the destination; the argument checks
// and their order; large regions that stream.
#include <string.h>

#include <vector>

#include "copy/region_cache.h"
#include "core.h"
#include "fake_cpu.h"
#include "qxtest.h"
#include "test_copy_layout_support.h"
#include "testing.h"

// The internal services, one per level, as the other parts of the library see them.
#define QX_TEST_DECLARE_COPIES(ns)                                                                      \
    namespace qx {                                                                                      \
    namespace ns {                                                                                      \
    ResultCode copyBytesChecked(const void* pSrc, void* pDst, int32_t length);                          \
    void copyRow8u(const void* pSrc, void* pDst, int32_t length, int32_t streaming);                    \
    }                                                                                                   \
    }
QX_TEST_DECLARE_COPIES(sse2)
QX_TEST_DECLARE_COPIES(ssse3)
QX_TEST_DECLARE_COPIES(sse42)
QX_TEST_DECLARE_COPIES(avx)
QX_TEST_DECLARE_COPIES(avx2)
namespace qx {
namespace ssse3 { void copy2d8u(const void*, int32_t, void*, int32_t, int32_t, int32_t); }
namespace sse42 { void copy2d8u(const void*, int32_t, void*, int32_t, int32_t, int32_t); }
namespace avx {
void copy2d8u(const void*, int32_t, void*, int32_t, int32_t, int32_t);
void* copyBytesSmall(const void*, void*, int32_t);
}
namespace avx2 {
void copy2d8u(const void*, int32_t, void*, int32_t, int32_t, int32_t);
void* copyBytesSmall(const void*, void*, int32_t);
void* copyBytesAvx2(const void*, void*, int32_t);
}
}  // namespace qx

namespace {

using qxtest::FakeCpu;
using qxtest::GuardedImage;

using CheckedFn = ResultCode (*)(const void*, void*, int32_t);
using RowFn = void (*)(const void*, void*, int32_t, int32_t);
using Copy2dFn = void (*)(const void*, int32_t, void*, int32_t, int32_t, int32_t);
const CheckedFn kChecked[5] = {qx::sse2::copyBytesChecked, qx::ssse3::copyBytesChecked, qx::sse42::copyBytesChecked,
                               qx::avx::copyBytesChecked, qx::avx2::copyBytesChecked};
const RowFn kRow[5] = {qx::sse2::copyRow8u, qx::ssse3::copyRow8u, qx::sse42::copyRow8u, qx::avx::copyRow8u,
                       qx::avx2::copyRow8u};
const Copy2dFn kCopy2d[5] = {nullptr, qx::ssse3::copy2d8u, qx::sse42::copy2d8u, qx::avx::copy2d8u,
                             qx::avx2::copy2d8u};

constexpr uint32_t MiB = 1048576;

// The three region copy exports, by row bytes per pixel.
struct CopyExport {
    const char* name;
    int pixelBytes;
};
const CopyExport kCopies[] = {{"zebiCopy_8u_C1R", 1}, {"zebiCopy_8u_C3R", 3}, {"zebiCopy_16u_C1R", 2}};

ResultCode copyAt(int which, int level, const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, RegionSize r) {
    switch (which) {
        case 0: return qxtest::impl(qx::tables::zebiCopy_8u_C1R, level)(s, ss, d, ds, r);
        case 1: return qxtest::impl(qx::tables::zebiCopy_8u_C3R, level)(s, ss, d, ds, r);
        default:
            return qxtest::impl(qx::tables::zebiCopy_16u_C1R, level)(reinterpret_cast<const uint16_t*>(s), ss,
                                                                     reinterpret_cast<uint16_t*>(d), ds, r);
    }
}

// A processor whose largest cache (leaf 4) is `bytes`, with 64-byte lines,
// and whose leaf-2 descriptor names a 512 KiB cache: every copy streams
// from its own threshold on.
FakeCpu smallCacheCpu(uint32_t bytes) {
    FakeCpu cpu;
    const uint32_t sets = bytes / (64 * 16);
    cpu.leaf(4, 0, 0x63u, (15u << 22) | 63u, sets - 1, 0);  // a unified level-3 cache
    cpu.leaf(4, 1, 0, 0, 0, 0);
    cpu.leaf(2, 0, 0x00000001u, 0x00000043u, 0, 0);
    return cpu;
}

// Copies a region at one level and checks it against the source row by
// row, and the guards and padding of the destination.
void expectCopied(int which, int level, GuardedImage& src, GuardedImage& dst, RegionSize roi) {
    ASSERT_EQ(resultOk, copyAt(which, level, src.data(), src.step(), dst.data(), dst.step(), roi));
    EXPECT_TRUE(dst.pixels() == src.pixels()) << kCopies[which].name << " width " << roi.width << " height "
                                              << roi.height << " steps " << src.step() << "/" << dst.step();
    EXPECT_EQ("", dst.firstDamage());
}

// ---- region copies -------------------------------------------------------------------

TEST(RegionCopy, ChecksComeInOrderAndWriteNothing) {
    uint8_t src[64], dst[64], before[64];
    memset(src, 7, sizeof src);
    memset(dst, 0x5A, sizeof dst);
    memcpy(before, dst, sizeof dst);
    struct Case {
        bool nullSrc, nullDst;
        int32_t width, height;
        ResultCode expect;
    };
    const Case cases[] = {
        {true, true, 0, 0, resultNullPointer},  {true, false, 4, 4, resultNullPointer},
        {false, true, 0, 4, resultNullPointer}, {false, true, -3, -3, resultNullPointer},
        {false, false, 0, 4, resultBadSize},    {false, false, -1, 4, resultBadSize},
        {false, false, 4, 0, resultBadSize},    {false, false, 4, -5, resultBadSize},
        {false, false, 0x7FFFFFFF, 0, resultBadSize},
    };
    qxtest::forEachLevel([&](int level) {
        for (int which = 0; which < 3; ++which) {
            for (const Case& c : cases) {
                const ResultCode r = copyAt(which, level, c.nullSrc ? nullptr : src, 8, c.nullDst ? nullptr : dst, 8,
                                            {c.width, c.height});
                EXPECT_EQ(c.expect, r) << kCopies[which].name << " " << c.width << "x" << c.height;
                EXPECT_EQ(0, memcmp(dst, before, sizeof dst));
            }
        }
    });
}

TEST(RegionCopy, AwkwardWidthsStepsAndAlignmentsMatchTheSource) {
    const int rowBytesList[] = {1, 2, 3, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 511, 512, 513, 1030};
    qxtest::Random rng(101);
    qxtest::forEachLevel([&](int level) {
        for (int which = 0; which < 3; ++which) {
            const int px = kCopies[which].pixelBytes;
            for (int bytes : rowBytesList) {
                const int width = (bytes + px - 1) / px;
                const int rowBytes = width * px;
                for (int variant = 0; variant < 6; ++variant) {
                    // Packed, padded by odd and even amounts, negative steps
                    // (never joined), and unaligned or odd starts.
                    const int height = variant == 0 ? 1 : 1 + variant % 3 + (bytes < 64 ? 3 : 0);
                    int srcStep = rowBytes, dstStep = rowBytes;
                    if (variant == 2) srcStep += 1 + 2 * (variant + bytes) % 37, dstStep += 64;
                    if (variant == 3) srcStep = -(rowBytes + 5), dstStep = -rowBytes;
                    if (variant == 4) dstStep += 3;
                    if (variant == 5) srcStep += 16, dstStep += 16;
                    const int srcMis = rng.uniform(0, 63), dstMis = variant == 1 ? 0 : rng.uniform(0, 63);
                    GuardedImage src(rowBytes, height, srcStep, srcMis);
                    GuardedImage dst(rowBytes, height, dstStep, dstMis);
                    src.randomize(rng);
                    dst.randomize(rng);
                    expectCopied(which, level, src, dst, {width, height});
                }
            }
        }
    });
}

TEST(RegionCopy, PackedRegionsAcrossTheJoiningLimits) {
    // 8u C1 joins at level 0 only below 32768 in both sizes; the bytes
    // written are the same either way.
    struct Case {
        int which, width, height;
    };
    const Case cases[] = {{0, 32767, 2}, {0, 32768, 2}, {0, 3, 32768}, {1, 11000, 3}, {2, 16385, 3}, {0, 700, 700}};
    qxtest::Random rng(7);
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            const int rowBytes = c.width * kCopies[c.which].pixelBytes;
            GuardedImage src(rowBytes, c.height, rowBytes, 0), dst(rowBytes, c.height, rowBytes, 1);
            src.randomize(rng);
            expectCopied(c.which, level, src, dst, {c.width, c.height});
        }
    });
}

TEST(RegionCopy, InPlaceAndZeroStep) {
    qxtest::Random rng(3);
    qxtest::forEachLevel([&](int level) {
        for (int rowBytes : {5, 64, 600}) {
            GuardedImage img(rowBytes, 4, rowBytes + 8, 3);
            img.randomize(rng);
            const std::vector<uint8_t> before = img.pixels();
            ASSERT_EQ(resultOk, copyAt(0, level, img.data(), img.step(), img.data(), img.step(), {rowBytes, 4}));
            EXPECT_TRUE(img.pixels() == before);
            EXPECT_TRUE(img.intact());

            // A destination step of 0 leaves the last source row.
            GuardedImage src(rowBytes, 4, rowBytes + 1, 0), dst(rowBytes, 1, 0, 5);
            src.randomize(rng);
            ASSERT_EQ(resultOk, copyAt(0, level, src.data(), src.step(), dst.data(), 0, {rowBytes, 4}));
            EXPECT_EQ(0, memcmp(dst.data(), src.row(3), rowBytes));
            EXPECT_TRUE(dst.intact());
        }
    });
}

// Source and destination at chosen offsets within 4096-byte pages, for the
// copies that pick their direction from the page offsets.
struct PagePair {
    std::vector<uint8_t> a, b;
    uint8_t *src, *dst;
    PagePair(size_t bytes, uint32_t srcOffset, uint32_t dstOffset) : a(bytes + 8192), b(bytes + 8192) {
        src = page(a.data()) + srcOffset;
        dst = page(b.data()) + dstOffset;
    }
    static uint8_t* page(uint8_t* p) {
        return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 4095) & ~uintptr_t(4095));
    }
};

TEST(RegionCopy, DestinationJustAfterTheSourceInItsPage) {
    // Equal steps, 32-aligned destination and width (level 4 copies such
    // rows backwards), and gaps around the 160-byte limit.
    qxtest::Random rng(11);
    qxtest::forEachLevel([&](int level) {
        for (uint32_t gap : {0u, 32u, 96u, 128u, 159u, 160u, 192u}) {
            for (int width : {512, 544, 1056}) {
                const int step = 1280, height = 3;
                PagePair pages(size_t(step) * height, 64, 64 + gap);
                rng.fill(pages.src, size_t(step) * height);
                std::vector<uint8_t> before(pages.b);
                ASSERT_EQ(resultOk, copyAt(0, level, pages.src, step, pages.dst, step, {width, height}));
                for (int y = 0; y < height; ++y) {
                    ASSERT_EQ(0, memcmp(pages.dst + y * step, pages.src + y * step, width)) << "gap " << gap;
                    // The padding between the rows keeps its bytes.
                    const size_t pad = size_t(pages.dst - pages.b.data()) + size_t(y) * step + width;
                    ASSERT_EQ(0, memcmp(&pages.b[pad], &before[pad], step - width));
                }
            }
        }
    });
}

TEST(RegionCopy, LargeRegionsStream) {
    // Just above each level's streaming threshold: 1 MiB at level 0, half
    // of a 512 KiB leaf-2 estimate at levels 1 to 3, 3 MiB (4 MiB for a
    // packed region) and half of a 1 MiB cache at level 4; aligned and
    // unaligned destinations.
    FakeCpu cpu = smallCacheCpu(1 * MiB);
    cpu.install();
    qxtest::Random rng(5);
    struct Case {
        int rowBytes, height, srcStep, dstStep, dstMis;
    };
    const std::vector<Case> perLevel[5] = {
        {{1100, 960, 1101, 1100 + 64, 0}, {1025, 1024, 1025, 1025, 3}},
        {{700, 400, 703, 701, 7}, {600, 500, 600, 600, 0}},
        {{700, 400, 703, 701, 7}, {600, 500, 600, 600, 0}},
        {{700, 400, 703, 701, 7}, {600, 500, 600, 600, 0}},
        {{2048, 1540, 2048 + 64, 2048 + 64, 0}, {2050, 1540, 2051, 2050 + 77, 13}, {2100, 2000, 2100, 2100, 5}},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : perLevel[level]) {
            GuardedImage src(c.rowBytes, c.height, c.srcStep, 5), dst(c.rowBytes, c.height, c.dstStep, c.dstMis);
            src.randomize(rng);
            expectCopied(0, level, src, dst, {c.rowBytes, c.height});
        }
    });
}

TEST(RegionCopy, TwoDimensionalServiceCopiesWholeRows) {
    // copy2d8u as the 32-bit copies call it: width in bytes, any steps.
    qxtest::Random rng(9);
    qxtest::forEachLevel([&](int level) {
        if (level == 0) return;
        for (int width : {1, 4, 12, 100, 512, 2000}) {
            GuardedImage src(width, 5, width + 12, 1), dst(width, 5, -(width + 4), 2);
            src.randomize(rng);
            kCopy2d[level](src.data(), src.step(), dst.data(), dst.step(), width, 5);
            EXPECT_TRUE(dst.pixels() == src.pixels()) << width;
            EXPECT_TRUE(dst.intact());
        }
    });
}

TEST(RegionCopy, RowServiceCopiesRunsWithAndWithoutStreaming) {
    qxtest::Random rng(13);
    qxtest::forEachLevel([&](int level) {
        for (int n : {0, 1, 7, 8, 63, 64, 65, 100, 1000}) {
            for (int streaming : {0, 1}) {
                GuardedImage src(n, 1, n, rng.uniform(0, 15)), dst(n, 1, n, rng.uniform(0, 15));
                src.randomize(rng);
                kRow[level](src.data(), dst.data(), n, streaming);
                EXPECT_TRUE(dst.pixels() == src.pixels()) << n;
                EXPECT_TRUE(dst.intact()) << n;
            }
        }
    });
}

// ---- byte runs -------------------------------------------------------------------

TEST(ByteRunCopy, ChecksComeInOrderAndWriteNothing) {
    uint8_t src[16] = {1, 2, 3}, dst[16];
    qxtest::forEachLevel([&](int level) {
        memset(dst, 0, sizeof dst);
        EXPECT_EQ(resultNullPointer, kChecked[level](nullptr, dst, 0));
        EXPECT_EQ(resultNullPointer, kChecked[level](src, nullptr, -1));
        EXPECT_EQ(resultBadSize, kChecked[level](src, dst, 0));
        EXPECT_EQ(resultBadSize, kChecked[level](src, dst, -16));
        for (uint8_t b : dst) EXPECT_EQ(0, b);
        EXPECT_EQ(resultOk, kChecked[level](src, dst, 3));
        EXPECT_EQ(0, memcmp(src, dst, 16));
    });
}

// Copies a run at one level with the destination in a guarded buffer.
template <class Fn>
void expectRunCopied(Fn copy, const uint8_t* src, int n, int dstMis, const char* what) {
    GuardedImage dst(n, 1, n, dstMis);
    copy(src, dst.data(), n);
    EXPECT_EQ(0, memcmp(dst.data(), src, n)) << what << " length " << n << " dst+" << dstMis;
    EXPECT_EQ("", dst.firstDamage()) << what << " length " << n;
}

TEST(ByteRunCopy, LengthsAndAlignmentsAtEveryLevel) {
    const int lengths[] = {1,   2,   3,   4,   5,   7,    15,   16,   17,   31,     32,     33,     63,    64,
                           65,  127, 128, 129, 255, 256,  257,  511,  1000, 0x3FFF, 0x4000, 0x4001, 20000, 0x7FFF,
                           0x8000, 0x8001, 70001};
    qxtest::Random rng(17);
    std::vector<uint8_t> source(70001 + 4096 + 64);
    rng.fill(source.data(), source.size());
    const uint8_t* base = PagePair::page(source.data());
    qxtest::forEachLevel([&](int level) {
        for (int n : lengths) {
            for (int variant = 0; variant < 6; ++variant) {
                // Source offsets 4, 8 and 12 past a 16-byte boundary
                // and odd addresses; destinations aligned and not.
                const int srcMis = variant < 4 ? variant * 4 + (n & 1) : rng.uniform(0, 63);
                const int dstMis = variant % 2 ? 0 : rng.uniform(1, 63);
                const uint8_t* src = base + srcMis;
                expectRunCopied(
                    [&](const uint8_t* s, uint8_t* d, int len) { EXPECT_EQ(resultOk, kChecked[level](s, d, len)); },
                    src, n, dstMis, "copyBytesChecked");
            }
        }
    });
}

TEST(ByteRunCopy, ReadsStayInsideTheRun) {
    // Runs that end right at an inaccessible page start (-n) mod 16 bytes
    // past a 16-byte boundary, so every length from 1 to 300 takes the
    // sources 4, 8 and 12 past a boundary (realigned from aligned loads at
    // level 2) and the odd ones; runs that start right after one are
    // aligned. A load past either end of the run faults.
    std::vector<int> lengths;
    for (int n = 1; n <= 300; ++n) lengths.push_back(n);
    for (int n : {1000, 4093, 4100, 20001, 0x8000 + 12}) lengths.push_back(n);
    qxtest::Random rng(31);
    qxtest::forEachLevel([&](int level) {
        for (int n : lengths) {
            layouttest::FencedBytes tail{size_t(n)}, head{size_t(n)};
            rng.fill(tail.atEnd(), size_t(n));
            rng.fill(head.atStart(), size_t(n));
            for (int dstMis : {0, 4, 12, 7}) {
                const auto checked = [&](const uint8_t* s, uint8_t* d, int len) {
                    EXPECT_EQ(resultOk, kChecked[level](s, d, len));
                };
                expectRunCopied(checked, tail.atEnd(), n, dstMis, "copyBytesChecked, run at the upper fence");
                expectRunCopied(checked, head.atStart(), n, dstMis, "copyBytesChecked, run at the lower fence");
            }
        }
    });
}

TEST(ByteRunCopy, AlignedRunsInBothDirections) {
    // Both ends 16- or 32-aligned at page offsets that take the forward and
    // the backward copies (levels 2 and 4).
    qxtest::Random rng(19);
    qxtest::forEachLevel([&](int level) {
        for (uint32_t srcOffset : {0u, 64u, 160u, 176u, 4000u}) {
            for (uint32_t dstOffset : {0u, 32u, 48u, 128u, 159u + 1u, 3968u}) {
                for (int n : {100, 1000, 0x8000 + 96, 0x9001}) {
                    PagePair pages(size_t(n), srcOffset, dstOffset);
                    rng.fill(pages.src, size_t(n));
                    std::vector<uint8_t> before(pages.b);
                    ASSERT_EQ(resultOk, kChecked[level](pages.src, pages.dst, n));
                    ASSERT_EQ(0, memcmp(pages.dst, pages.src, n)) << srcOffset << "/" << dstOffset << " " << n;
                    const size_t at = size_t(pages.dst - pages.b.data());
                    ASSERT_EQ(0, memcmp(pages.b.data(), before.data(), at));
                    ASSERT_EQ(0, memcmp(pages.b.data() + at + n, before.data() + at + n, before.size() - at - n));
                }
            }
        }
    });
}

TEST(ByteRunCopy, IdenticalRunsAreLeftUnchanged) {
    qxtest::Random rng(23);
    qxtest::forEachLevel([&](int level) {
        for (int n : {1, 64, 300, 0x8000, 50000}) {
            std::vector<uint8_t> buf(size_t(n) + 16);
            rng.fill(buf.data(), buf.size());
            const std::vector<uint8_t> before(buf);
            ASSERT_EQ(resultOk, kChecked[level](buf.data() + 3, buf.data() + 3, n));
            EXPECT_TRUE(buf == before) << n;
        }
    });
}

TEST(ByteRunCopy, LongRunsStream) {
    // Past each level's streaming threshold with a 512 KiB leaf-2 estimate
    // (levels 0 to 2; level 0 also reads ahead in 256 KiB chunks) or a
    // 1 MiB largest cache (level 4, beyond 4 MiB); level 3 moves long runs
    // with string moves.
    FakeCpu cpu = smallCacheCpu(1 * MiB);
    cpu.install();
    qxtest::Random rng(29);
    const std::vector<int> perLevel[5] = {
        {0x40000, 0x80000 + 4097}, {0x40001, 300000}, {0x100000 + 33}, {0x8003, 0x100000 + 1}, {0x400001}};
    std::vector<uint8_t> source(0x400001 + 4096 + 64);
    rng.fill(source.data(), source.size());
    const uint8_t* base = PagePair::page(source.data());
    qxtest::forEachLevel([&](int level) {
        for (int n : perLevel[level]) {
            for (int mis : {0, 7}) {
                expectRunCopied(
                    [&](const uint8_t* s, uint8_t* d, int len) { EXPECT_EQ(resultOk, kChecked[level](s, d, len)); },
                    base + (mis ? 4 : 0), n, mis, "copyBytesChecked");
            }
        }
    });
}

TEST(ByteRunCopy, LevelFourRunCopiesDirectly) {
    // copyBytesSmall (levels 3 and 4) and copyBytesAvx2 (level 4) as the
    // bordered copies call them, for lengths of at least 1.
    QX_REQUIRE_LEVEL(3);
    qxtest::Random rng(31);
    std::vector<uint8_t> buffer(0x9000 + 4096 + 64);
    rng.fill(buffer.data(), buffer.size());
    const uint8_t* source = PagePair::page(buffer.data());
    for (int n : {1, 2, 31, 255, 256, 257, 4095, 0x4000, 0x4000 + 63, 0x7FFF, 0x8000, 0x8FFF}) {
        for (int mis : {0, 16, 5}) {
            expectRunCopied([](const uint8_t* s, uint8_t* d, int len) { qx::avx::copyBytesSmall(s, d, len); },
                            source + mis, n, (mis * 3) & 31, "avx copyBytesSmall");
            if (qxtest::machineLevel() < 4) continue;
            expectRunCopied([](const uint8_t* s, uint8_t* d, int len) { qx::avx2::copyBytesSmall(s, d, len); },
                            source + mis, n, (mis * 3) & 31, "avx2 copyBytesSmall");
            expectRunCopied(
                [](const uint8_t* s, uint8_t* d, int len) { EXPECT_EQ(d, qx::avx2::copyBytesAvx2(s, d, len)); },
                source + mis, n, mis, "copyBytesAvx2");
        }
    }
}

// ---- leaf-2 estimate -------------------------------------------------------------------

uint32_t estimateWith(uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx, const char* vendor = "GenuineQuorl") {
    FakeCpu cpu;
    cpu.vendor(vendor).leaf(2, 0, eax, ebx, ecx, edx);
    cpu.install();
    return qx::leaf2CacheEstimate();
}

TEST(Leaf2Estimate, EveryDescriptorGivesItsSize) {
    struct Group {
        uint32_t size;
        std::vector<uint8_t> descriptors;
    };
    const Group groups[] = {
        {24 * MiB, {0xEC}},
        {18 * MiB, {0xEB}},
        {16 * MiB, {0x4D}},
        {12 * MiB, {0xEA, 0x4C}},
        {8 * MiB, {0xE4, 0xDE, 0x4B, 0x47}},
        {6 * MiB, {0x4E, 0x4A}},
        {4 * MiB, {0xE3, 0xDD, 0xD8, 0x49, 0x29, 0x46}},
        {3 * MiB, {0x48}},
        {2 * MiB, {0xE2, 0xDC, 0xD7, 0xD2, 0x25, 0x7D, 0x85, 0x45}},
        {1 * MiB, {0xD6, 0xD1, 0x23, 0x87, 0x7C, 0x78, 0x84, 0x44}},
        {MiB / 2, {0xD0, 0x22, 0x7B, 0x80, 0x86, 0x3E, 0x7F, 0x83, 0x43}},
    };
    int count = 0;
    for (const Group& g : groups) {
        for (uint8_t d : g.descriptors) {
            EXPECT_EQ(g.size, estimateWith(0x01u | (uint32_t(d) << 16), 0, 0, 0)) << std::hex << int(d);
            EXPECT_EQ(g.size, estimateWith(1, 0, uint32_t(d) << 16, 0)) << std::hex << int(d);
            ++count;
        }
    }
    EXPECT_EQ(43, count);
    EXPECT_EQ(0, qx::leaf2SizeCodeTable[86]);
}

TEST(Leaf2Estimate, CandidateBytesAndRefusals) {
    // 0x2C and 0x30 are not in the table; 0x7D names 2 MiB.
    EXPECT_EQ(2 * MiB, estimateWith(0x002C3001u, 0x7D, 0, 0));
    // The largest named cache wins whichever register holds it.
    EXPECT_EQ(16 * MiB, estimateWith(0x00004301u, 0, 0, 0x4D000000u));
    EXPECT_EQ(16 * MiB, estimateWith(0x004D0001u, 0x43, 0, 0));
    // Byte 0 of EAX is the count, never a descriptor: 0x43 there gives no size.
    EXPECT_EQ(0u, estimateWith(0x43u, 0, 0, 0));
    EXPECT_EQ(0u, estimateWith(0x00004302u, 0, 0, 0));  // count 2
    // A register with bit 31 set contributes nothing.
    EXPECT_EQ(0u, estimateWith(0x80004D01u, 0, 0, 0));
    EXPECT_EQ(MiB / 2, estimateWith(0x804D0001u, 0x43, 0, 0));
    EXPECT_EQ(0u, estimateWith(1, 0x8000004Du, 0, 0));
    // Caches below 512 KiB give no estimate.
    EXPECT_EQ(0u, estimateWith(1, 0x3C, 0x41, 0x21));
    EXPECT_EQ(0u, estimateWith(1, 0x4D, 0, 0, "GenuineIntel"));
}

TEST(Leaf2Estimate, AsksTheProcessorOnEveryCall) {
    FakeCpu cpu;
    cpu.leaf(2, 0, 1, 0x44, 0, 0);
    cpu.install();
    cpu.resetCounts();
    EXPECT_EQ(1 * MiB, qx::leaf2CacheEstimate());
    const int first = cpu.cpuidCalls();
    EXPECT_GT(first, 0);
    EXPECT_EQ(1 * MiB, qx::leaf2CacheEstimate());
    EXPECT_EQ(2 * first, cpu.cpuidCalls());
}

}  // namespace
