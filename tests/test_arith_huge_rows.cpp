// One row of about 2,148,000,000 bytes (past 2^31) through the scaled
// additions and subtractions, the multiplications (8-bit with constant
// patterns, 16-bit with the scale factors above 16), the shifts (one
// channel, and three with a count per channel), the AND
// and the mean, at every level: row byte offsets pass the int range, so the
// row must be walked in pieces whose addresses are formed in the pointer's
// width. Each call's bytes are checked at the row's start, on both sides of
// row byte 2^31, at its end and past it (tests/support/huge_rows.h); the
// mean reads a row whose every megabyte holds samples of its own value.
// Native Linux runs only.
#include <string.h>

#include <string>
#include <vector>

#include "huge_rows.h"

namespace {

namespace tables = qx::tables;
using namespace qxtest::hugerows;

#if !defined(_WIN32)
// x / 2^sf rounded to nearest, ties to even.
uint64_t roundShift(uint64_t x, int sf) {
    const uint64_t q = x >> sf, r = x - (q << sf), half = uint64_t(1) << (sf - 1);
    return q + (r > half || (r == half && (q & 1)));
}
uint8_t sat8(uint64_t v) { return v > 255 ? 255 : uint8_t(v); }
uint16_t sat16(uint64_t v) { return v > 65535 ? 65535 : uint16_t(v); }
uint16_t load16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
void store16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }

// Rows of 37 pixels more than 2,148,000,000 bytes hold, so that the row
// ends off a vector boundary.
constexpr int32_t kExtra = 37;
// Levels 0 to 3 walk rows in one source, level 4 in another.
const std::vector<int> kVectorPaths = {0, 4};
#endif

TEST(ArithHugeRows, ScaledAdditionsAndSubtractionsOfConstants) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    // Constants of at most 2 with sf 2: zero stays zero.
    static const uint8_t add[3] = {1, 2, 1};
    runRowCase({"zebiAddC_8u_C3IRSfs sf 2", 3, true, false,
                [](const uint8_t*, const uint8_t* d, uint8_t* o) {
                    for (int k = 0; k < 3; ++k) o[k] = uint8_t(roundShift(uint64_t(d[k]) + add[k], 2));
                },
                [](int level, const uint8_t*, uint8_t* d, int32_t n) {
                    return qxtest::impl(tables::zebiAddC_8u_C3IRSfs, level)(add, d, 1, rowOf(n), 2);
                },
                kVectorPaths, kExtra});
    // Saturated differences; the fourth byte of every pixel kept.
    static const uint8_t sub[3] = {7, 200, 13};
    runRowCase({"zebiSubC_8u_AC4IRSfs sf 0", 4, true, false,
                [](const uint8_t*, const uint8_t* d, uint8_t* o) {
                    for (int k = 0; k < 3; ++k) o[k] = d[k] > sub[k] ? uint8_t(d[k] - sub[k]) : 0;
                    o[3] = d[3];
                },
                [](int level, const uint8_t*, uint8_t* d, int32_t n) {
                    return qxtest::impl(tables::zebiSubC_8u_AC4IRSfs, level)(sub, d, 1, rowOf(n), 0);
                },
                kVectorPaths, kExtra});
#endif
}

TEST(ArithHugeRows, MultiplicationsByConstants) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    static const uint8_t mul[4] = {3, 5, 7, 200};
    runRowCase({"zebiMulC_8u_C4IRSfs sf 3", 4, true, false,
                [](const uint8_t*, const uint8_t* d, uint8_t* o) {
                    for (int k = 0; k < 4; ++k) o[k] = sat8(roundShift(uint64_t(d[k]) * mul[k], 3));
                },
                [](int level, const uint8_t*, uint8_t* d, int32_t n) {
                    return qxtest::impl(tables::zebiMulC_8u_C4IRSfs, level)(mul, d, 1, rowOf(n), 3);
                },
                kVectorPaths, kExtra});
    // The products' rounding sum passes 32 bits from sf 17 on.
    runRowCase({"zebiMulC_16u_C1IRSfs sf 20", 2, true, false,
                [](const uint8_t*, const uint8_t* d, uint8_t* o) {
                    store16(o, sat16(roundShift(uint64_t(load16(d)) * 40000, 20)));
                },
                [](int level, const uint8_t*, uint8_t* d, int32_t n) {
                    return qxtest::impl(tables::zebiMulC_16u_C1IRSfs, level)(40000, reinterpret_cast<uint16_t*>(d), 2,
                                                                             rowOf(n), 20);
                },
                kVectorPaths, kExtra});
#endif
}

TEST(ArithHugeRows, ShiftsAndAnd) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    // The shift kernels walk 16-byte units at every level.
    runRowCase({"zebiLShiftC_32s_C1IR 3", 4, true, false,
                [](const uint8_t*, const uint8_t* d, uint8_t* o) {
                    uint32_t v;
                    memcpy(&v, d, 4);
                    v <<= 3;
                    memcpy(o, &v, 4);
                },
                [](int level, const uint8_t*, uint8_t* d, int32_t n) {
                    return qxtest::impl(tables::zebiLShiftC_32s_C1IR, level)(3, reinterpret_cast<int32_t*>(d), 4,
                                                                             rowOf(n));
                },
                {0}, kExtra});
    runRowCase({"zebiRShiftC_16u_C1IR 2", 2, true, false,
                [](const uint8_t*, const uint8_t* d, uint8_t* o) { store16(o, uint16_t(load16(d) >> 2)); },
                [](int level, const uint8_t*, uint8_t* d, int32_t n) {
                    return qxtest::impl(tables::zebiRShiftC_16u_C1IR, level)(2, reinterpret_cast<uint16_t*>(d), 2,
                                                                             rowOf(n));
                },
                {0}, kExtra});
    // Widths from 2^30 samples: twice the width passes the int range.
    runRowCase({"zebiAndC_16u_C1IR", 2, true, false,
                [](const uint8_t*, const uint8_t* d, uint8_t* o) { store16(o, uint16_t(load16(d) & 0xA5C3)); },
                [](int level, const uint8_t*, uint8_t* d, int32_t n) {
                    return qxtest::impl(tables::zebiAndC_16u_C1IR, level)(0xA5C3, reinterpret_cast<uint16_t*>(d), 2,
                                                                          rowOf(n));
                },
                kVectorPaths, kExtra});
    runRowCase({"zebiAndC_16u_C1R", 2, false, false,
                [](const uint8_t* s, const uint8_t*, uint8_t* o) { store16(o, uint16_t(load16(s) & 0x7E81)); },
                [](int level, const uint8_t* s, uint8_t* d, int32_t n) {
                    return qxtest::impl(tables::zebiAndC_16u_C1R, level)(reinterpret_cast<const uint16_t*>(s), 2,
                                                                         0x7E81, reinterpret_cast<uint16_t*>(d), 2,
                                                                         rowOf(n));
                },
                kVectorPaths, kExtra});
#endif
}

// Three channels with three different counts: the per-channel kernels walk
// a pixel at a time, and a long row must be cut into whole pixels of 6
// bytes, or every channel after a cut takes its neighbour's count. Besides
// the bytes around 2^31 and the row's end, the chunks 1023 and 1024 hold
// the bytes around row byte 2^30 - 64 and 2^30 (ends of pieces of about
// 2^30 bytes).
TEST(ArithHugeRows, PerChannelShiftsOfThreeChannels) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    static const uint32_t left[3] = {1, 4, 9};
    static const uint32_t right[3] = {3, 16, 7};
    const std::vector<size_t> nearTwo30 = {1023, 1024};
    runRowCase({"zebiLShiftC_16u_C3IR 1 4 9", 6, true, false,
                [](const uint8_t*, const uint8_t* d, uint8_t* o) {
                    for (int k = 0; k < 3; ++k) store16(o + 2 * k, uint16_t(load16(d + 2 * k) << left[k]));
                },
                [](int level, const uint8_t*, uint8_t* d, int32_t n) {
                    return qxtest::impl(tables::zebiLShiftC_16u_C3IR, level)(left, reinterpret_cast<uint16_t*>(d), 6,
                                                                             rowOf(n));
                },
                {0}, kExtra, nearTwo30});
    runRowCase({"zebiRShiftC_16u_C3IR 3 16 7", 6, true, false,
                [](const uint8_t*, const uint8_t* d, uint8_t* o) {
                    for (int k = 0; k < 3; ++k)
                        store16(o + 2 * k, right[k] > 15 ? 0 : uint16_t(load16(d + 2 * k) >> right[k]));
                },
                [](int level, const uint8_t*, uint8_t* d, int32_t n) {
                    return qxtest::impl(tables::zebiRShiftC_16u_C3IR, level)(right, reinterpret_cast<uint16_t*>(d), 6,
                                                                             rowOf(n));
                },
                {0}, kExtra, nearTwo30});
#endif
}

TEST(ArithHugeRows, MeanOfSixteenBitSamples) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    // Every chunk random, the shared megabyte included: the sum counts the
    // shared megabyte once for each chunk that maps it.
    ChunkedRange range(kChunks, kOwnChunks);
    if (!range.ok()) GTEST_SKIP() << "no 2 GiB address range available";
    const int32_t width = int32_t(kRowBytes / 2) + kExtra;
    const uint64_t rowEnd = kDst + 2 * uint64_t(width);
    ASSERT_EQ(size_t((rowEnd - 1) / kChunk), 2048u);
    qxtest::Random rng(977);
    for (int level : levelsOf(kVectorPaths)) {
        SCOPED_TRACE("level " + std::to_string(level));
        rng.fill(range.shared(), kChunk);
        for (size_t c : kOwnChunks) rng.fill(range.chunk(c), kChunk);
        // Samples lie at even offsets and chunks start at even offsets, so
        // no sample straddles two chunks.
        uint64_t sharedSum = 0;
        for (size_t b = 0; b < kChunk; b += 2) sharedSum += load16(range.shared() + b);
        uint64_t sum = 0;
        for (size_t c = 0; uint64_t(c) * kChunk < rowEnd; ++c) {
            const uint64_t from = std::max<uint64_t>(kDst, uint64_t(c) * kChunk);
            const uint64_t to = std::min<uint64_t>(rowEnd, uint64_t(c + 1) * kChunk);
            if (!range.isOwn(c) && to - from == kChunk) {
                sum += sharedSum;
                continue;
            }
            for (uint64_t o = from; o < to; o += 2) sum += load16(range.at(o));
        }
        double mean = -1;
        ASSERT_EQ(resultOk, qxtest::impl(tables::zebiMean_16u_C1R, level)(
                                reinterpret_cast<const uint16_t*>(range.at(kDst)), 2, rowOf(width), &mean));
        EXPECT_EQ(double(sum) / double(width), mean) << "sum " << sum;
    }
#endif
}

}  // namespace
