// Fills of a gibibyte or more. Packed regions of 2 GiB or more: the fills of
// levels 0 to 3 must not join their rows into one run whose length wraps in
// 32 bits (which used to fill nothing and report success). The region lives
// in a reserved address range whose first and last megabytes are private
// memory and whose middle maps one shared megabyte over and over, so the
// whole range costs 3 MiB. Native runs only.
#include <string.h>

#include <vector>

#include "huge_region.h"
#include "qxtest.h"

namespace {

#if !defined(_WIN32)
constexpr size_t kChunk = qxtest::HugeRegion::kChunk;

// The huge range with the end of the region under test and its checks.
class HugeRegion : public qxtest::HugeRegion {
public:
    explicit HugeRegion(size_t bytes) : qxtest::HugeRegion(bytes, true), bytes_(bytes) {}
    // The region's end for the next check (at most the reserved size).
    void setEnd(size_t bytes) { bytes_ = bytes; }
    // Zeroes the three distinct megabytes.
    void clear() {
        for (int i = 0; i < 3; ++i) memset(megabyte(i), 0, kChunk);
    }
    // True when the first and last megabytes hold the pattern up to the
    // region's end (and zero after it), and the shared one holds it whole.
    bool holds(const uint8_t* value, size_t period) const {
        const uint8_t* first = megabyte(0);
        const uint8_t* shared = megabyte(1);
        const uint8_t* last = megabyte(2);
        for (size_t i = 0; i < kChunk; ++i) {
            if (first[i] != value[i % period]) return false;
            if (shared[i] != value[(kChunk + i) % period]) return false;
            const size_t offset = lastStart() + i;
            if (last[i] != (offset < bytes_ ? value[offset % period] : 0)) return false;
        }
        return true;
    }

private:
    size_t bytes_;
};
#endif

TEST(HugeFill, PackedRegionsOfTwoGibibytesAreFilledWhole) {
#if defined(_WIN32)
    GTEST_SKIP() << "needs memory-mapped aliases";
#else
    if (qxtest::emulated()) GTEST_SKIP() << "2 GiB of stores are too slow under emulation";
    // The internal fills of 3-, 6- and 8-byte pixels run the same driver as
    // these exports at levels 0 to 3.
    const uint8_t value[8] = {0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB, 0xED, 0x0F};
    struct Case {
        const char* name;
        int level;
        int pixelBytes;
        int width;
    };
    const Case cases[] = {
        {"zebiSet_8u_C1R", 0, 1, 65536}, {"zebiSet_8u_C1R", 1, 1, 65536}, {"zebiSet_8u_C1R", 2, 1, 65536},
        {"zebiSet_8u_C1R", 3, 1, 65536}, {"zebiSet_8u_C4R", 0, 4, 16384}, {"zebiSet_16u_C1R", 0, 2, 32768},
        {"zebiSet_8u_C4R", 3, 4, 16384}, {"zebiSet_16u_C1R", 2, 2, 32768},
    };
    // One address range, mapped once, serves every case.
    HugeRegion region(0x80000000u + 0x20000u);
    if (!region.ok()) GTEST_SKIP() << "no 2 GiB address range available";
    for (const Case& c : cases) {
        if (c.level > qxtest::machineLevel()) continue;
        const int32_t rowBytes = c.width * c.pixelBytes;
        const int32_t height = int32_t(0x80000000u / uint32_t(rowBytes)) + 1;
        ASSERT_GT(int64_t(rowBytes) * height, int64_t(0x7FFFFFFF));
        ASSERT_LE(size_t(rowBytes) * size_t(height), size_t(0x80000000u + 0x20000u));
        region.setEnd(size_t(rowBytes) * size_t(height));
        region.clear();
        const RegionSize roi = {c.width, height};
        uint16_t v16;
        memcpy(&v16, value, 2);
        ResultCode r;
        if (c.pixelBytes == 1)
            r = qxtest::impl(qx::tables::zebiSet_8u_C1R, c.level)(value[0], region.data(), rowBytes, roi);
        else if (c.pixelBytes == 4)
            r = qxtest::impl(qx::tables::zebiSet_8u_C4R, c.level)(value, region.data(), rowBytes, roi);
        else
            r = qxtest::impl(qx::tables::zebiSet_16u_C1R, c.level)(v16, reinterpret_cast<uint16_t*>(region.data()),
                                                                  rowBytes, roi);
        ASSERT_EQ(resultOk, r) << c.name;
        EXPECT_TRUE(region.holds(value, size_t(c.pixelBytes))) << c.name << " at level " << c.level;
    }
#endif
}

TEST(HugeFill, WidthAndHeightOfThirtyTwoBitsTogetherStreamAtOnce) {
    // Level 4 streams a fill whose width and height have 32 or more
    // significant bits together without joining or asking the cache; with a
    // zero step the 2^30 bytes land on one row.
    QX_REQUIRE_LEVEL(4);
    if (qxtest::emulated()) GTEST_SKIP() << "1 GiB of stores is too slow under emulation";
    std::vector<uint8_t> row(32768 + 128, 0xEE);
    uint8_t* start = row.data() + 63;
    ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiSet_8u_C1R, 4)(0x5C, start, 0, {32768, 32768}));
    for (int i = 0; i < 32768; ++i) ASSERT_EQ(0x5C, start[i]) << i;
    for (uint8_t* p = row.data(); p < start; ++p) ASSERT_EQ(0xEE, *p);
    for (uint8_t* p = start + 32768; p < row.data() + row.size(); ++p) ASSERT_EQ(0xEE, *p);
}

}  // namespace
