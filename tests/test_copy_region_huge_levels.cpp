// Region copies of more than 2^31 - 1 bytes at every level: level 0's row
// copies through the exports, the two-dimensional copy of levels 1 to 4
// directly and through the exports. Zero steps keep the memory small where
// only one side spans the region; where both do (gap-free rows, which the
// copies may join into one run), the copy is made in place over an address
// range whose first and last megabytes tell which pages were stored to, so
// that a run whose length wrapped in 32 bits (and so copied nothing, or
// less than all) cannot pass for a copy that left the bytes as they were.
// Native Linux runs only: 2 GiB of stores per case are too slow under
// emulation, and the address ranges need memory-mapped aliases.
#include <string.h>

#include <vector>

#include "huge_region.h"
#include "qxtest.h"

namespace qx {
namespace ssse3 { void copy2d8u(const void*, int32_t, void*, int32_t, int32_t, int32_t); }
namespace sse42 { void copy2d8u(const void*, int32_t, void*, int32_t, int32_t, int32_t); }
namespace avx { void copy2d8u(const void*, int32_t, void*, int32_t, int32_t, int32_t); }
namespace avx2 { void copy2d8u(const void*, int32_t, void*, int32_t, int32_t, int32_t); }
}  // namespace qx

namespace {

#if !defined(_WIN32)
using qxtest::HugeRegion;
constexpr size_t kChunk = HugeRegion::kChunk;
constexpr int64_t kInt32Max = 0x7FFFFFFF;

using Copy2dFn = void (*)(const void*, int32_t, void*, int32_t, int32_t, int32_t);
const Copy2dFn kCopy2d[5] = {nullptr, qx::ssse3::copy2d8u, qx::sse42::copy2d8u, qx::avx::copy2d8u,
                             qx::avx2::copy2d8u};

// The byte copy of a level as its one-byte region copy reaches it: row by
// row through the export at level 0, copy2d8u at levels 1 to 4.
void copyBytes(int level, const uint8_t* s, int32_t srcStep, uint8_t* d, int32_t dstStep, int32_t width,
               int32_t height) {
    if (level == 0) {
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiCopy_8u_C1R, 0)(s, srcStep, d, dstStep, {width, height}));
    } else {
        kCopy2d[level](s, srcStep, d, dstStep, width, height);
    }
}

// Rows shorter than 512 bytes take kernels of their own at levels 0 and 4;
// at levels 1 to 3 every row of such a region takes the one streaming row
// copy, which the wider rows cover, a byte at a time up to its 64-byte
// boundary (seconds for a region of narrow rows).
bool narrowRowsTakeTheirOwnKernel(int level) { return level == 0 || level == 4; }

// Rows of `width` bytes that make more than 2^31 - 1 bytes, the last two
// of them starting beyond 2^31 - 1 bytes.
int32_t rowsBeyondInt32(int32_t width) { return int32_t(kInt32Max / width) + 3; }

#define QX_SKIP_UNLESS_NATIVE()                                                               \
    if (qxtest::emulated()) GTEST_SKIP() << "2 GiB of stores per case are too slow under emulation"
#else
#define QX_SKIP_UNLESS_NATIVE() GTEST_SKIP() << "needs memory-mapped aliases"
#endif

TEST(HugeRegionCopy, ZeroStepsCopyEveryRowOfARegionBeyondTwoGibibytes) {
    // One source row copied onto one destination row 2^31 and more bytes'
    // worth of times: the row is copied whole, nothing around it changes.
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    qxtest::Random rng(41);
    qxtest::forEachLevel([&](int level) {
        for (int32_t width : {200, 4099, 65600}) {
            if (width < 512 && !narrowRowsTakeTheirOwnKernel(level)) continue;
            const int32_t height = rowsBeyondInt32(width);
            qxtest::GuardedImage src(width, 1, width, 5), dst(width, 1, width, 1 + level);
            src.randomize(rng);
            copyBytes(level, src.data(), 0, dst.data(), 0, width, height);
            EXPECT_TRUE(dst.pixels() == src.pixels()) << "width " << width;
            EXPECT_EQ("", dst.firstDamage()) << "width " << width;
        }
    });
#endif
}

TEST(HugeRegionCopy, PackedDestinationBeyondTwoGibibytesReceivesEveryRow) {
    // A source row of zero step over gap-free destination rows that span
    // more than 2^31 - 1 bytes. The row length divides the megabyte, so the
    // shared middle megabyte holds the row's bytes at one phase; nothing
    // before the first row or after the last changes.
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    struct Case {
        int32_t width;  // divides the megabyte
        size_t lead;    // the destination's offset in the range
    };
    const Case cases[] = {{256, 13}, {65536, 64}, {65536, 40}};
    qxtest::Random rng(43);
    for (const Case& c : cases) {
        const int32_t width = c.width, height = rowsBeyondInt32(width);
        const size_t lead = c.lead, end = lead + size_t(width) * size_t(height);
        // The last megabyte holds the region's last bytes and some after it.
        HugeRegion region((end - 1) / kChunk * kChunk + kChunk, true);
        if (!region.ok()) GTEST_SKIP() << "no 2 GiB address range available";
        ASSERT_LT(end, region.lastStart() + kChunk);
        ASSERT_GT(end, region.lastStart());
        std::vector<uint8_t> row(width);
        qxtest::forEachLevel([&](int level) {
            if (width < 512 && !narrowRowsTakeTheirOwnKernel(level)) return;
            for (int i = 0; i < 3; ++i) memset(region.megabyte(i), 0, kChunk);
            rng.fill(row.data(), row.size());
            copyBytes(level, row.data(), 0, region.at(lead), width, width, height);
            auto expect = [&](size_t offset) -> uint8_t {
                return offset >= lead && offset < end ? row[(offset - lead) % size_t(width)] : 0;
            };
            size_t wrong[3] = {0, 0, 0};
            for (size_t i = 0; i < kChunk; ++i) {
                wrong[0] += region.megabyte(0)[i] != expect(i);
                wrong[1] += region.megabyte(1)[i] != expect(kChunk * 2 + i);  // any middle megabyte
                wrong[2] += region.megabyte(2)[i] != expect(region.lastStart() + i);
            }
            EXPECT_EQ(0u, wrong[0]) << "width " << width << " at +" << lead << ": first megabyte";
            EXPECT_EQ(0u, wrong[1]) << "width " << width << " at +" << lead << ": middle megabytes";
            EXPECT_EQ(0u, wrong[2]) << "width " << width << " at +" << lead << ": last megabyte";
        });
    }
#endif
}

TEST(HugeRegionCopy, PackedSourceBeyondTwoGibibytesEndsWithItsLastRow) {
    // Gap-free source rows over more than 2^31 - 1 bytes onto one
    // destination row of zero step: the row ends up holding the last
    // source row, which starts beyond the first 2^31 - 1 bytes.
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    HugeRegion region(size_t(0x80000000u) + 2 * kChunk, true);
    if (!region.ok()) GTEST_SKIP() << "no 2 GiB address range available";
    qxtest::Random rng(47);
    for (int i = 0; i < 3; ++i) rng.fill(region.megabyte(i), kChunk);
    qxtest::forEachLevel([&](int level) {
        for (int32_t width : {300, 8191}) {
            if (width < 512 && !narrowRowsTakeTheirOwnKernel(level)) continue;
            const int32_t height = rowsBeyondInt32(width);
            const size_t lastRow = size_t(width) * size_t(height - 1);
            ASSERT_GT(lastRow, size_t(kInt32Max));
            qxtest::GuardedImage dst(width, 1, width, 3);
            copyBytes(level, region.at(0), width, dst.data(), 0, width, height);
            EXPECT_EQ(0, memcmp(dst.data(), region.at(lastRow), size_t(width))) << "width " << width;
            EXPECT_EQ("", dst.firstDamage()) << "width " << width;
        }
    });
#endif
}

TEST(HugeRegionCopy, GapFreeRegionsBeyondTwoGibibytesAreCopiedToTheirLastPage) {
    // Rows whose steps equal their length, more than 2^31 - 1 bytes in all,
    // copied onto themselves: every byte stays, and every page of the first
    // and last megabytes up to the region's end is stored to, none after it.
    // A joined run whose length wrapped in 32 bits would store nothing.
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    struct Case {
        const char* name;
        int pixelBytes;  // 0: copy2d8u itself, width in bytes
        int32_t width;
    };
    const Case cases[] = {
        {"zebiCopy_8u_C1R", 1, 65536},
        {"zebiCopy_8u_C3R", 3, 21846},   // rows of 65538 bytes
        {"zebiCopy_16u_C1R", 2, 32768},  // rows of 65536 bytes
        {"copy2d8u", 0, 4097},
    };
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    qxtest::Random rng(53);
    std::vector<uint8_t> content[3];
    for (auto& c : content) {
        c.resize(kChunk);
        rng.fill(c.data(), c.size());
    }
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            if (c.pixelBytes == 0 && level == 0) continue;  // level 0 has no copy2d8u
            // Levels 1 to 4 hand every export's region to copy2d8u as the
            // one-byte export does; level 0 joins each export by its own rule.
            if ((c.pixelBytes == 2 || c.pixelBytes == 3) && level != 0) continue;
            const int32_t rowBytes = c.width * (c.pixelBytes == 0 ? 1 : c.pixelBytes);
            const int32_t height = rowsBeyondInt32(rowBytes);
            const size_t end = size_t(rowBytes) * size_t(height);
            HugeRegion region(end + 1, false, true);
            if (!region.ok()) GTEST_SKIP() << "no 2 GiB address range available";
            ASSERT_TRUE(region.setWitnessed(0, content[0].data()));
            ASSERT_TRUE(region.setWitnessed(1, content[2].data()));
            memcpy(region.megabyte(1), content[1].data(), kChunk);
            uint8_t* p = region.at(0);
            const RegionSize roi = {c.width, height};
            ResultCode r = resultOk;
            switch (c.pixelBytes) {
                case 0: kCopy2d[level](p, rowBytes, p, rowBytes, rowBytes, height); break;
                case 1: r = qxtest::impl(qx::tables::zebiCopy_8u_C1R, level)(p, rowBytes, p, rowBytes, roi); break;
                case 3: r = qxtest::impl(qx::tables::zebiCopy_8u_C3R, level)(p, rowBytes, p, rowBytes, roi); break;
                default: {
                    uint16_t* q = reinterpret_cast<uint16_t*>(p);
                    r = qxtest::impl(qx::tables::zebiCopy_16u_C1R, level)(q, rowBytes, q, rowBytes, roi);
                }
            }
            ASSERT_EQ(resultOk, r) << c.name;
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(0, memcmp(region.megabyte(i), content[i].data(), kChunk)) << c.name << ": megabyte " << i;
            const std::vector<bool> first = region.storedPages(0), last = region.storedPages(1);
            size_t firstUnstored = 0, lastWrong = 0;
            for (size_t q = 0; q < first.size(); ++q) {
                firstUnstored += !first[q];
                lastWrong += last[q] != (region.lastStart() + q * page < end);
            }
            EXPECT_EQ(0u, firstUnstored) << c.name << ": pages of the first megabyte never stored to";
            EXPECT_EQ(0u, lastWrong) << c.name << ": pages of the last megabyte stored to or not, against the end";
        }
    });
#endif
}

}  // namespace
