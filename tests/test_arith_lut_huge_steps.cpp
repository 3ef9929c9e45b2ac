// Arithmetic, threshold, mean, logic, shifts and lookups on images whose
// rows lie 450,000,000 bytes apart (steps of either sign): six rows span
// 2.25e9 bytes, so row * step passes 2^31 and every row address must be
// formed without overflow. Each export at every level gives the bytes (or
// the mean) it gives on the same image stored compactly, and writes
// nothing between the rows. And one C3 row of more than 2^31 bytes through
// the lookups, where pixel x's byte offset passes the int range. The images
// live in a reserved range whose middle maps one shared megabyte over and
// over (tests/support/huge_region.h). Native Linux runs only.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "huge_region.h"
#include "lut/lut_plan.h"
#include "qxtest.h"

namespace {

namespace tables = qx::tables;

#if !defined(_WIN32)
constexpr int32_t kStep = 450000000;
constexpr int32_t kRows = 6;
constexpr size_t kSlot = 20000;  // images 0 and 1 lie this far apart within each row's place

// Two images (each at most kSlot bytes a row), the rows kStep apart.
class TallImages {
public:
    TallImages() : region_(size_t(kRows - 1) * kStep + 2 * kSlot + 4096, true) {}
    // Row r of image i sits at 64 + i * kSlot + (row index in memory) * kStep; within the
    // shared megabyte those places (450,000,000 mod 2^20 = 160896 apart) do not overlap.
    bool ok() const { return region_.ok(); }
    // Row 0 of image i for a step of the given sign.
    uint8_t* origin(int i, bool negative) const {
        return region_.at(64 + size_t(i) * kSlot + (negative ? size_t(kRows - 1) * kStep : 0));
    }
    uint8_t* row(int i, bool negative, int r) const {
        const size_t k = size_t(negative ? kRows - 1 - r : r);
        return region_.at(64 + size_t(i) * kSlot + k * size_t(kStep));
    }

private:
    qxtest::HugeRegion region_;
};

// The same two images stored compactly, rows rowBytes apart (plus 3).
class CompactImages {
public:
    explicit CompactImages(int32_t rowBytes) : step_(rowBytes + 3), bytes_(2 * size_t(kRows) * size_t(step_)) {}
    uint8_t* row(int i, bool negative, int r) {
        const size_t k = size_t(negative ? kRows - 1 - r : r);
        return bytes_.data() + size_t(i) * kRows * size_t(step_) + k * size_t(step_);
    }
    uint8_t* origin(int i, bool negative) { return row(i, negative, 0); }
    int32_t step() const { return step_; }

private:
    int32_t step_;
    std::vector<uint8_t> bytes_;
};

// One export on images 0 (source or in-place image) and 1 (second source or
// destination) at one level; result code and, for the mean, its value.
struct Outcome {
    ResultCode result;
    double value;
};
using Call = std::function<Outcome(uint8_t* a, int32_t stepA, uint8_t* b, int32_t stepB, int level)>;
struct Case {
    const char* name;
    int32_t rowBytes;
    Call call;
};

RegionSize roi(int32_t width) { return RegionSize{width, kRows}; }

std::vector<Case> everyFamily() {
    std::vector<Case> c;
    // Widths: 8-bit C1 61 pixels, 16-bit C1 37, 16-bit C3 21, 8-bit C3 29, 8-bit C4 19.
    c.push_back({"Threshold_GT_8u_C1IR", 61, [](uint8_t* a, int32_t sa, uint8_t*, int32_t, int l) {
                     return Outcome{qxtest::impl(tables::zebiThreshold_GT_8u_C1IR, l)(a, sa, roi(61), 100), 0};
                 }});
    c.push_back({"Threshold_GT_16u_C3IR", 126, [](uint8_t* a, int32_t sa, uint8_t*, int32_t, int l) {
                     const uint16_t t[3] = {9000, 40000, 100};
                     return Outcome{qxtest::impl(tables::zebiThreshold_GT_16u_C3IR, l)(
                                        reinterpret_cast<uint16_t*>(a), sa, roi(21), t),
                                    0};
                 }});
    c.push_back({"Mean_8u_C1R", 61, [](uint8_t* a, int32_t sa, uint8_t*, int32_t, int l) {
                     double m = -1;
                     const ResultCode r = qxtest::impl(tables::zebiMean_8u_C1R, l)(a, sa, roi(61), &m);
                     return Outcome{r, m};
                 }});
    c.push_back({"Mean_16u_C1R", 74, [](uint8_t* a, int32_t sa, uint8_t*, int32_t, int l) {
                     double m = -1;
                     const ResultCode r =
                         qxtest::impl(tables::zebiMean_16u_C1R, l)(reinterpret_cast<uint16_t*>(a), sa, roi(37), &m);
                     return Outcome{r, m};
                 }});
    c.push_back({"Add_8u_C1IRSfs", 61, [](uint8_t* a, int32_t sa, uint8_t* b, int32_t sb, int l) {
                     return Outcome{qxtest::impl(tables::zebiAdd_8u_C1IRSfs, l)(a, sa, b, sb, roi(61), 1), 0};
                 }});
    c.push_back({"SubC_16u_C1IRSfs", 74, [](uint8_t* a, int32_t sa, uint8_t*, int32_t, int l) {
                     return Outcome{qxtest::impl(tables::zebiSubC_16u_C1IRSfs, l)(1234, reinterpret_cast<uint16_t*>(a),
                                                                                 sa, roi(37), 0),
                                    0};
                 }});
    c.push_back({"AddC_8u_C4IRSfs", 76, [](uint8_t* a, int32_t sa, uint8_t*, int32_t, int l) {
                     const uint8_t v[4] = {3, 90, 200, 17};
                     return Outcome{qxtest::impl(tables::zebiAddC_8u_C4IRSfs, l)(v, a, sa, roi(19), 1), 0};
                 }});
    c.push_back({"MulC_8u_C3IRSfs", 87, [](uint8_t* a, int32_t sa, uint8_t*, int32_t, int l) {
                     const uint8_t v[3] = {3, 90, 200};
                     return Outcome{qxtest::impl(tables::zebiMulC_8u_C3IRSfs, l)(v, a, sa, roi(29), 4), 0};
                 }});
    c.push_back({"MulC_16u_C3IRSfs", 126, [](uint8_t* a, int32_t sa, uint8_t*, int32_t, int l) {
                     const uint16_t v[3] = {3, 900, 20000};
                     return Outcome{qxtest::impl(tables::zebiMulC_16u_C3IRSfs, l)(v, reinterpret_cast<uint16_t*>(a), sa,
                                                                                 roi(21), 6),
                                    0};
                 }});
    c.push_back({"AndC_16u_C1R", 74, [](uint8_t* a, int32_t sa, uint8_t* b, int32_t sb, int l) {
                     return Outcome{qxtest::impl(tables::zebiAndC_16u_C1R, l)(reinterpret_cast<uint16_t*>(a), sa, 0x5A3C,
                                                                             reinterpret_cast<uint16_t*>(b), sb, roi(37)),
                                    0};
                 }});
    c.push_back({"LShiftC_16u_C1R", 74, [](uint8_t* a, int32_t sa, uint8_t* b, int32_t sb, int l) {
                     return Outcome{qxtest::impl(tables::zebiLShiftC_16u_C1R, l)(reinterpret_cast<uint16_t*>(a), sa, 3,
                                                                                reinterpret_cast<uint16_t*>(b), sb, roi(37)),
                                    0};
                 }});
    c.push_back({"RShiftC_16u_C3IR", 126, [](uint8_t* a, int32_t sa, uint8_t*, int32_t, int l) {
                     const uint32_t v[3] = {1, 4, 9};
                     return Outcome{qxtest::impl(tables::zebiRShiftC_16u_C3IR, l)(v, reinterpret_cast<uint16_t*>(a), sa,
                                                                                 roi(21)),
                                    0};
                 }});
    c.push_back({"RShiftC_8u_C1IR", 61, [](uint8_t* a, int32_t sa, uint8_t*, int32_t, int l) {
                     return Outcome{qxtest::impl(tables::zebiRShiftC_8u_C1IR, l)(2, a, sa, roi(61)), 0};
                 }});
    return c;
}

// A lookup plan of four levels per channel over the whole sample range.
struct LutPlanBytes {
    std::vector<uint8_t> bytes;
    LutPlan* plan;
    LutPlanBytes(bool wide, int32_t layout, int32_t mode) {
        static const int32_t levels8[] = {0, 40, 90, 256}, values8[] = {200, 3, 250, 9};
        static const int32_t levels16[] = {0, 9000, 30000, 65536}, values16[] = {60000, 30, 65000, 700};
        const int32_t* L = wide ? levels16 : levels8;
        const int32_t* V = wide ? values16 : values8;
        const int32_t* ls[4] = {L, L, L, L};
        const int32_t* vs[4] = {V, V, V, V};
        const int32_t counts[4] = {4, 4, 4, 4};
        int32_t size = 0;
        EXPECT_EQ(resultOk, zebiLUT_GetSize(mode, wide ? sampleU16 : sampleU8, layout, RegionSize{1, 1}, counts, &size));
        bytes.resize(size_t(size));
        plan = reinterpret_cast<LutPlan*>(bytes.data());
        const ResultCode r = wide ? zebiLUT_Init_16u(mode, layout, RegionSize{1, 1}, vs, ls, counts, plan)
                                  : zebiLUT_Init_8u(mode, layout, RegionSize{1, 1}, vs, ls, counts, plan);
        EXPECT_EQ(resultOk, r);
    }
};

void addLookups(std::vector<Case>& c, const std::vector<LutPlanBytes*>& plans) {
    c.push_back({"LUT_8u_C3IR", 87, [p = plans[0]->plan](uint8_t* a, int32_t sa, uint8_t*, int32_t, int l) {
                     return Outcome{qxtest::impl(tables::zebiLUT_8u_C3IR, l)(a, sa, roi(29), p), 0};
                 }});
    c.push_back({"LUT_8u_C1IR", 61, [p = plans[1]->plan](uint8_t* a, int32_t sa, uint8_t*, int32_t, int l) {
                     return Outcome{qxtest::impl(tables::zebiLUT_8u_C1IR, l)(a, sa, roi(61), p), 0};
                 }});
    c.push_back({"LUT_16u_C3IR linear", 126, [p = plans[2]->plan](uint8_t* a, int32_t sa, uint8_t*, int32_t, int l) {
                     return Outcome{qxtest::impl(tables::zebiLUT_16u_C3IR, l)(reinterpret_cast<uint16_t*>(a), sa,
                                                                             roi(21), p),
                                    0};
                 }});
    // A step plan on a region of at most 4096 pixels maps by its search.
    c.push_back({"LUT_16u_C1IR step", 74, [p = plans[3]->plan](uint8_t* a, int32_t sa, uint8_t*, int32_t, int l) {
                     return Outcome{qxtest::impl(tables::zebiLUT_16u_C1IR, l)(reinterpret_cast<uint16_t*>(a), sa,
                                                                             roi(37), p),
                                    0};
                 }});
}
#endif

TEST(HugeSteps, EveryFamilyOnRows450MillionBytesApart) {
#if defined(_WIN32)
    GTEST_SKIP() << "needs memory-mapped aliases";
#else
    if (qxtest::emulated()) GTEST_SKIP() << "gigabytes of address space under emulation";
    TallImages tall;
    if (!tall.ok()) GTEST_SKIP() << "could not reserve the address range";
    LutPlanBytes c3(false, layoutC3, lutModeLinear), c1(false, layoutC1, lutModeCubic);
    LutPlanBytes w3(true, layoutC3, lutModeLinear), w1(true, layoutC1, lutModeStep);
    std::vector<Case> cases = everyFamily();
    addLookups(cases, {&c3, &c1, &w3, &w1});
    qxtest::Random rng(450);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool negative : {false, true}) {
            SCOPED_TRACE(negative ? "negative steps" : "positive steps");
            qxtest::forEachLevel([&](int level) {
                CompactImages compact(c.rowBytes);
                for (int i = 0; i < 2; ++i)
                    for (int r = 0; r < kRows; ++r) {
                        rng.fill(compact.row(i, negative, r), size_t(c.rowBytes));
                        memcpy(tall.row(i, negative, r), compact.row(i, negative, r), size_t(c.rowBytes));
                    }
                const int32_t sign = negative ? -1 : 1;
                const Outcome want = c.call(compact.origin(0, negative), sign * compact.step(),
                                            compact.origin(1, negative), sign * compact.step(), level);
                // Guard bytes just before and after every row of both images.
                for (int i = 0; i < 2; ++i)
                    for (int r = 0; r < kRows; ++r) {
                        memset(tall.row(i, negative, r) - 16, 0xA5, 16);
                        memset(tall.row(i, negative, r) + c.rowBytes, 0xA5, 16);
                    }
                const Outcome got =
                    c.call(tall.origin(0, negative), sign * kStep, tall.origin(1, negative), sign * kStep, level);
                EXPECT_EQ(want.result, got.result);
                EXPECT_EQ(want.value, got.value);
                const uint8_t guard[16] = {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5,
                                           0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5};
                for (int i = 0; i < 2; ++i)
                    for (int r = 0; r < kRows; ++r) {
                        ASSERT_EQ(0, memcmp(compact.row(i, negative, r), tall.row(i, negative, r), size_t(c.rowBytes)))
                            << "image " << i << " row " << r;
                        ASSERT_EQ(0, memcmp(tall.row(i, negative, r) - 16, guard, 16)) << "before row " << r;
                        ASSERT_EQ(0, memcmp(tall.row(i, negative, r) + c.rowBytes, guard, 16)) << "after row " << r;
                    }
            });
        }
    }
#endif
}

// One row of more than 2^31 bytes through each in-place lookup at every
// level: the byte offset of pixel x passes the int range part-way along the
// row, where the kernels go on in pieces; AC4 rows go right to left within
// each piece, 16-bit rows take their alignment head once per piece. The
// plan maps every sample x to x | 1 (a step table), which gives the same
// byte however often the shared megabyte is mapped, so every byte of the
// row, at its start, around byte 2^31 and at its end, must read back as its
// first value | 1 (16-bit samples: their low byte; AC4: not the fourth
// byte, which keeps its value), and the byte after the row must be
// untouched. Under the address sanitizer a call takes some ten seconds:
// there the 8u C3 row runs at every level and each other layout at one
// level, the layouts taking the levels in turn (QX_HUGE_ROWS_EVERY_LEVEL=1
// in the environment runs them all).
#if !defined(_WIN32)
struct LongRowCase {
    const char* name;
    bool wide;
    ChannelLayout layout;
    int32_t width;      // 2,148,000,000 bytes a row
    int32_t pixelBytes;
    bool everyLevel;    // also under the sanitizer
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

ResultCode lookupLongRow(const LongRowCase& c, int level, uint8_t* row, const LutPlan* plan) {
    const RegionSize roi{c.width, 1};
    uint16_t* wide = reinterpret_cast<uint16_t*>(row);
    if (c.wide && c.layout == layoutC1) return qxtest::impl(tables::zebiLUT_16u_C1IR, level)(wide, 64, roi, plan);
    if (c.wide) return qxtest::impl(tables::zebiLUT_16u_C3IR, level)(wide, 64, roi, plan);
    if (c.layout == layoutAC4) return qxtest::impl(tables::zebiLUT_8u_AC4IR, level)(row, 64, roi, plan);
    return qxtest::impl(tables::zebiLUT_8u_C3IR, level)(row, 64, roi, plan);
}

#endif

TEST(HugeSteps, LookupOfOneRowPast2To31Bytes) {
#if defined(_WIN32)
    GTEST_SKIP() << "needs memory-mapped aliases";
#else
    if (qxtest::emulated()) GTEST_SKIP() << "2 GiB of lookups are too slow under emulation";
    constexpr size_t kChunk = qxtest::HugeRegion::kChunk;
    const LongRowCase cases[] = {
        {"8u C3", false, layoutC3, 716000000, 3, true},
        {"8u AC4", false, layoutAC4, 537000000, 4, false},
        {"16u C1", true, layoutC1, 1074000000, 2, false},
        {"16u C3", true, layoutC3, 358000000, 6, false},
    };
    const bool everyLevel = !kSanitized || getenv("QX_HUGE_ROWS_EVERY_LEVEL") != nullptr;
    int turn = 0;
    for (const LongRowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int onlyLevel = everyLevel || c.everyLevel ? -1 : turn++ % (qxtest::machineLevel() + 1);
        const size_t rowBytes = size_t(c.width) * size_t(c.pixelBytes);
        qxtest::HugeRegion region(rowBytes + 64, true);
        if (!region.ok()) GTEST_SKIP() << "could not reserve the address range";
        // Step plan: interval [2k, 2k + 2) takes 2k + 1.
        const int32_t top = c.wide ? 65536 : 256;
        std::vector<int32_t> levels, values;
        for (int32_t x = 0; x <= top; x += 2) {
            levels.push_back(x);
            values.push_back(x + 1);
        }
        const int32_t n = static_cast<int32_t>(levels.size());
        const int32_t* ls[3] = {levels.data(), levels.data(), levels.data()};
        const int32_t* vs[3] = {values.data(), values.data(), values.data()};
        const int32_t counts[3] = {n, n, n};
        int32_t size = 0;
        const SampleType type = c.wide ? sampleU16 : sampleU8;
        ASSERT_EQ(resultOk, zebiLUT_GetSize(lutModeStep, type, c.layout, RegionSize{1, 1}, counts, &size));
        std::vector<uint8_t> planBytes(static_cast<size_t>(size));
        LutPlan* plan = reinterpret_cast<LutPlan*>(planBytes.data());
        ASSERT_EQ(resultOk, c.wide ? zebiLUT_Init_16u(lutModeStep, c.layout, RegionSize{1, 1}, vs, ls, counts, plan)
                                   : zebiLUT_Init_8u(lutModeStep, c.layout, RegionSize{1, 1}, vs, ls, counts, plan));
        qxtest::Random rng(31);
        qxtest::forEachLevel([&](int level) {
            if (onlyLevel >= 0 && level != onlyLevel) return;
            std::vector<uint8_t> first[3];
            for (int m = 0; m < 3; ++m) {
                rng.fill(region.megabyte(m), kChunk);
                first[m].assign(region.megabyte(m), region.megabyte(m) + kChunk);
            }
            ASSERT_EQ(resultOk, lookupLongRow(c, level, region.data(), plan));
            // 16-bit samples map their low byte's lowest bit (little-endian): x | 1 sets bit 0 of byte 0.
            auto expected = [&](size_t offset, uint8_t was) -> uint8_t {
                if (offset >= rowBytes) return was;
                if (c.layout == layoutAC4 && offset % 4 == 3) return was;
                return c.wide && offset % 2 == 1 ? was : uint8_t(was | 1);
            };
            const size_t last = region.lastStart();
            for (size_t i = 0; i < kChunk; ++i) {
                ASSERT_EQ(expected(i, first[0][i]), region.megabyte(0)[i]) << "byte " << i;
                ASSERT_EQ(expected(kChunk + i, first[1][i]), region.megabyte(1)[i]) << "shared byte " << i;
                ASSERT_EQ(expected(last + i, first[2][i]), region.megabyte(2)[i]) << "byte " << last + i;
            }
        });
    }
#endif
}

}  // namespace
