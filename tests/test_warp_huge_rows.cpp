// The translation copy of one row of more than 2^30 bytes: 2^30 + 16 bytes
// through every level's shift copy, and one 8u C4 row of 2^28 + 4 pixels
// through every level's warp export on an identity translation plan widened
// to it. The row is copied in two pieces, 2^30 bytes and 16; the second
// lies in the last megabyte of the range, so a copy that stopped after the
// first piece (or never ended: an alarm fails the program) cannot pass.
// Source and destination are address ranges whose middles repeat one
// shared megabyte (tests/support/huge_region.h): the copy stores a whole
// gibibyte, but only a few megabytes of memory back it. Native Linux runs
// only: a gibibyte of stores per case is too slow under emulation, and the
// ranges need memory-mapped aliases.
#include <stdint.h>
#include <string.h>

#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "huge_region.h"
#include "test_warp_support.h"

namespace {

#if !defined(_WIN32)
using qxtest::HugeRegion;
constexpr size_t kChunk = HugeRegion::kChunk;
constexpr int32_t kRowBytes = (1 << 30) + 16;
constexpr size_t kLead = 100;  // the row's offset in both ranges
constexpr size_t kRangeBytes = kLead + size_t(kRowBytes) + 4096;


// A source range of random first and last megabytes and a shared middle of
// its own, and a destination range of other bytes, both laid out alike.
struct Ranges {
    HugeRegion src, dst;
    std::vector<uint8_t> dstBefore[3];
    Ranges() : src(kRangeBytes, false), dst(kRangeBytes, false) {}
    bool ok() const { return src.ok() && dst.ok() && src.lastStart() == dst.lastStart(); }
    void fill(uint32_t seed) {
        qxtest::Random rng(seed);
        for (int i = 0; i < 3; ++i) {
            rng.fill(src.megabyte(i), kChunk);
            rng.fill(dst.megabyte(i), kChunk);
            dstBefore[i].assign(dst.megabyte(i), dst.megabyte(i) + kChunk);
        }
    }
    uintptr_t srcRow() const { return reinterpret_cast<uintptr_t>(src.at(kLead)); }
    uintptr_t dstRow() const { return reinterpret_cast<uintptr_t>(dst.at(kLead)); }

    // The row's bytes in the first and last megabytes and the shared one
    // (every middle megabyte of the destination receives the source's);
    // the bytes before and after the row as they were.
    void expectCopied(const char* what, int level) const {
        const size_t end = kLead + size_t(kRowBytes) - dst.lastStart();  // the row's end in the last megabyte
        EXPECT_EQ(0, memcmp(dst.megabyte(0), dstBefore[0].data(), kLead)) << what << " level " << level;
        EXPECT_EQ(0, memcmp(dst.megabyte(0) + kLead, src.megabyte(0) + kLead, kChunk - kLead))
            << what << " level " << level << ": the row's first megabyte";
        EXPECT_EQ(0, memcmp(dst.megabyte(1), src.megabyte(1), kChunk)) << what << " level " << level
                                                                         << ": the row's middle";
        EXPECT_EQ(0, memcmp(dst.megabyte(2), src.megabyte(2), end))
            << what << " level " << level << ": the row's last megabyte, its second piece included";
        EXPECT_EQ(0, memcmp(dst.megabyte(2) + end, dstBefore[2].data() + end, kChunk - end))
            << what << " level " << level << ": after the row";
    }
};

#define QX_SKIP_UNLESS_NATIVE()                                                                             \
    if (qxtest::emulated()) GTEST_SKIP() << "a gibibyte of stores per case is too slow under emulation"; \
    alarm(90)
#else
#define QX_SKIP_UNLESS_NATIVE() GTEST_SKIP() << "needs memory-mapped aliases"
#endif

TEST(WarpHugeRows, ShiftCopyOfARowOfTwoToTheThirtyAndSixteenBytesAtEveryLevel) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    Ranges r;
    ASSERT_TRUE(r.ok()) << "could not reserve the address ranges";
    qxtest::forEachLevel([&](int level) {
        r.fill(uint32_t(11 + level));
        // Rows 0 and 1 share their place (steps 0): the row is copied twice, whole.
        EXPECT_EQ(warptest::turnCopies(level).shiftCopyRows(r.srcRow(), 0, r.dstRow(), 0, kRowBytes, 2), resultOk);
        r.expectCopied("shift copy", level);
    });
#endif
}

TEST(WarpHugeRows, WarpOfAnIdentityPlanWidenedToOneRowOfTwoToTheTwentyEightAndFourPixels) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    const int32_t width = kRowBytes / 4;
    // An identity plan for a small 8u C4 image, then widened as the plan
    // layout keeps it: the header's widths and source rectangle, the
    // record's last covered column and last source column.
    std::vector<uint8_t> plan(4096, 0);
    const double identity[2][3] = {{1, 0, 0}, {0, 1, 0}};
    ASSERT_EQ(qxtest::impl(qx::tables::zebiWarpAffineNearestInit, 0)(RegionSize{4, 2}, RegionSize{4, 2}, 1, identity,
                                                                      0, 4, 7, nullptr, 0, plan.data()),
              resultOk);
    qx::WarpPlan header;
    memcpy(&header, plan.data(), sizeof header);
    ASSERT_NE(header.translation, nullptr) << "the identity makes a translation plan";
    qx::WarpTranslationRecord record;
    const size_t recordAt = size_t(reinterpret_cast<uintptr_t>(header.translation) -
                                   reinterpret_cast<uintptr_t>(plan.data()));
    memcpy(&record, plan.data() + recordAt, sizeof record);
    ASSERT_EQ(record.layoutCode, qx::warpTranslationLayoutUnturned);
    header.srcWidth = width, header.dstWidth = width, header.srcRect.width = width;
    record.dstX1 = width - 1, record.srcMaxX = width - 1;
    memcpy(plan.data(), &header, sizeof header);
    memcpy(plan.data() + recordAt, &record, sizeof record);

    Ranges r;
    ASSERT_TRUE(r.ok()) << "could not reserve the address ranges";
    uint8_t buffer[128];
    qxtest::forEachLevel([&](int level) {
        r.fill(uint32_t(23 + level));
        const ResultCode got = qxtest::impl(qx::tables::zebiWarpAffineNearest_8u_C4R, level)(
            reinterpret_cast<const uint8_t*>(r.srcRow()), kRowBytes + 64, reinterpret_cast<uint8_t*>(r.dstRow()),
            kRowBytes + 64, PixelOffset{0, 0}, RegionSize{width, 1}, plan.data(), buffer);
        EXPECT_EQ(got, resultOk);
        r.expectCopied("warp", level);
    });
#endif
}

}  // namespace
