// One row of 2,148,000,000 bytes (past 2^31) through the copies, fills,
// gamma corrections and channel swaps whose row byte counts once wrapped
// in 32 bits, at every level (tests/support/huge_rows.h). Zero bytes are a
// fixed point of every transform tried here (any channel order of a zero
// pixel is a zero pixel, both gamma tables map 0 to 0).
#include <string.h>

#include <string>
#include <vector>

#include "huge_rows.h"

namespace {

using namespace qxtest::hugerows;

// The levels whose row code is their own (see RowCase::pathStarts): the
// region copies run one routine at level 0, another at levels 1 to 3 and
// a third at level 4; the channel swaps likewise; the gamma lookups go
// through bytes at levels 0 and 1, 16-byte shuffles at 2 and 3 and 32-byte
// ones at 4; the AC4 copy and the fills have a level-4 form of their own.
const std::vector<int> kThreePaths = {0, 1, 4};

TEST(HugeRows, CopiesOfEveryLayoutCopyTheWholeRow) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    const auto same = [](const uint8_t* s, const uint8_t*, uint8_t* o, int n) { memcpy(o, s, size_t(n)); };
    runRowCase({"zebiCopy_8u_C3R", 3, false, false,
                [&](const uint8_t* s, const uint8_t* d, uint8_t* o) { same(s, d, o, 3); },
                [](int level, const uint8_t* s, uint8_t* d, int32_t n) {
                    return qxtest::impl(qx::tables::zebiCopy_8u_C3R, level)(s, 0, d, 0, rowOf(n));
                },
                kThreePaths});
    runRowCase({"zebiCopy_16u_C1R", 2, false, false,
                [&](const uint8_t* s, const uint8_t* d, uint8_t* o) { same(s, d, o, 2); },
                [](int level, const uint8_t* s, uint8_t* d, int32_t n) {
                    return qxtest::impl(qx::tables::zebiCopy_16u_C1R, level)(
                        reinterpret_cast<const uint16_t*>(s), 0, reinterpret_cast<uint16_t*>(d), 0, rowOf(n));
                },
                kThreePaths});
    // Byte 3 of every destination pixel keeps its value.
    runRowCase({"zebiCopy_8u_AC4R", 4, false, false,
                [](const uint8_t* s, const uint8_t* d, uint8_t* o) {
                    o[0] = s[0], o[1] = s[1], o[2] = s[2], o[3] = d[3];
                },
                [](int level, const uint8_t* s, uint8_t* d, int32_t n) {
                    return qxtest::impl(qx::tables::zebiCopy_8u_AC4R, level)(s, 0, d, 0, rowOf(n));
                },
                {0, 4}});
#endif
}

TEST(HugeRows, FillsWriteTheWholeRow) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    runRowCase({"zebiSet_16u_C1R", 2, true, true,
                [](const uint8_t*, const uint8_t*, uint8_t* o) { o[0] = 0x34, o[1] = 0xA2; },
                [](int level, const uint8_t*, uint8_t* d, int32_t n) {
                    return qxtest::impl(qx::tables::zebiSet_16u_C1R, level)(uint16_t(0xA234),
                                                                             reinterpret_cast<uint16_t*>(d), 0,
                                                                             rowOf(n));
                },
                {0, 4}});
    runRowCase({"zebiSet_8u_C4R", 4, true, true,
                [](const uint8_t*, const uint8_t*, uint8_t* o) { o[0] = 9, o[1] = 0xF0, o[2] = 0x5A, o[3] = 1; },
                [](int level, const uint8_t*, uint8_t* d, int32_t n) {
                    const uint8_t value[4] = {9, 0xF0, 0x5A, 1};
                    return qxtest::impl(qx::tables::zebiSet_8u_C4R, level)(value, d, 0, rowOf(n));
                },
                {0, 4}});
#endif
}

TEST(HugeRows, GammaCorrectsTheWholeRow) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    // The tables, read back through a one-pixel-row call per entry group.
    for (int inverse = 0; inverse < 2; ++inverse) {
        uint8_t table[256];
        for (int v = 0; v < 256; ++v) table[v] = uint8_t(v);
        for (int v = 0; v < 255; v += 3) {
            auto fn = inverse ? zebiGammaInv_8u_C3IR : zebiGammaFwd_8u_C3IR;
            ASSERT_EQ(resultOk, fn(table + v, 3, {1, 1}));
        }
        auto fn = inverse ? zebiGammaInv_8u_C3IR : zebiGammaFwd_8u_C3IR;
        uint8_t last[3] = {255, 255, 255};
        ASSERT_EQ(resultOk, fn(last, 3, {1, 1}));
        table[255] = last[0];
        ASSERT_EQ(0, table[0]) << "zero must stay zero";
        std::vector<uint8_t> t(table, table + 256);
        runRowCase({inverse ? "zebiGammaInv_8u_C3IR" : "zebiGammaFwd_8u_C3IR", 3, true, false,
                    [t](const uint8_t* s, const uint8_t*, uint8_t* o) {
                        for (int k = 0; k < 3; ++k) o[k] = t[s[k]];
                    },
                    [inverse](int level, const uint8_t*, uint8_t* d, int32_t n) {
                        const auto& table = inverse ? qx::tables::zebiGammaInv_8u_C3IR : qx::tables::zebiGammaFwd_8u_C3IR;
                        return qxtest::impl(table, level)(d, 1, rowOf(n));
                    },
                    {0, 2, 4}});
    }
#endif
}

TEST(HugeRows, ChannelSwapsReorderTheWholeRow) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    const int32_t orders[2][3] = {{2, 1, 0}, {0, 1, 2}};
    for (const auto& order : orders) {
        const std::vector<int32_t> o(order, order + 3);
        runRowCase({"zebiSwapChannels_8u_C3R {" + std::to_string(o[0]) + std::to_string(o[1]) + std::to_string(o[2]) + "}",
                    3, false, false,
                    [o](const uint8_t* s, const uint8_t*, uint8_t* out) {
                        for (int k = 0; k < 3; ++k) out[k] = s[o[k]];
                    },
                    [o](int level, const uint8_t* s, uint8_t* d, int32_t n) {
                        return qxtest::impl(qx::tables::zebiSwapChannels_8u_C3R, level)(s, 1, d, 1, rowOf(n), o.data());
                    },
                    kThreePaths});
    }
    const std::vector<int32_t> reverse = {2, 1, 0};
    runRowCase({"zebiSwapChannels_8u_C3IR {210}", 3, true, false,
                [](const uint8_t* s, const uint8_t*, uint8_t* out) { out[0] = s[2], out[1] = s[1], out[2] = s[0]; },
                [reverse](int level, const uint8_t*, uint8_t* d, int32_t n) {
                    return qxtest::impl(qx::tables::zebiSwapChannels_8u_C3IR, level)(d, 1, rowOf(n), reverse.data());
                },
                kThreePaths});
    runRowCase({"zebiSwapChannels_8u_AC4R {210}", 4, false, false,
                [](const uint8_t* s, const uint8_t* d, uint8_t* out) {
                    out[0] = s[2], out[1] = s[1], out[2] = s[0], out[3] = d[3];
                },
                [reverse](int level, const uint8_t* s, uint8_t* d, int32_t n) {
                    return qxtest::impl(qx::tables::zebiSwapChannels_8u_AC4R, level)(s, 1, d, 1, rowOf(n), reverse.data());
                },
                kThreePaths});
#endif
}

}  // namespace
