// Helpers shared by the lookup-table test programs: plan memory with guard
// bytes, channel descriptions, builds at one level and typed table access.
#ifndef QX_TESTS_TEST_LUT_SUPPORT_H
#define QX_TESTS_TEST_LUT_SUPPORT_H

#include <stdint.h>
#include <string.h>

#include <vector>

#include "lut/lut_plan.h"
#include "lut/lut_seams.h"
#include "qxtest.h"

namespace luttest {

namespace tables = qx::tables;

constexpr int32_t tagStep8 = 0x1234567, tagLinear8 = 0x1234577, tagCubic8 = 0x1234587;
constexpr int32_t tagStep16 = 0x123456B, tagLinear16 = 0x123457B, tagCubic16 = 0x123458B;
// Offset of a layout in the tag.
inline int32_t layoutOffset(int32_t layout) {
    return layout == layoutC1 ? 0 : layout == layoutC3 ? 1 : layout == layoutC4 ? 2 : 3;
}
inline int32_t channelsOf(int32_t layout) { return layout == layoutC1 ? 1 : layout == layoutC4 ? 4 : 3; }

// One channel's levels and values.
struct Channel {
    std::vector<int32_t> levels, values;
};

// Plan memory `misalign` bytes past a 64-byte boundary, with 256 guard
// bytes on each side; everything starts as a known pattern.
class PlanMemory {
public:
    explicit PlanMemory(size_t size, int misalign = 0) : size_(size), bytes_(size + 512 + 64) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(bytes_.data()) + 256;
        ptr_ = reinterpret_cast<uint8_t*>(((base + 63) & ~uintptr_t(63)) + static_cast<uintptr_t>(misalign));
        for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<uint8_t>(0x5A ^ (i * 13));
        pristine_ = bytes_;
    }
    // Moving keeps the heap block (and the plan's pointers into it); copies would not.
    PlanMemory(PlanMemory&&) = default;
    PlanMemory(const PlanMemory&) = delete;
    PlanMemory& operator=(const PlanMemory&) = delete;
    LutPlan* plan() { return reinterpret_cast<LutPlan*>(ptr_); }
    uint8_t* bytes() { return ptr_; }
    size_t size() const { return size_; }
    // True when nothing outside [ptr, ptr + size) changed.
    bool guardsIntact() const {
        const size_t start = static_cast<size_t>(ptr_ - bytes_.data()), end = start + size_;
        return memcmp(bytes_.data(), pristine_.data(), start) == 0 &&
               memcmp(bytes_.data() + end, pristine_.data() + end, bytes_.size() - end) == 0;
    }
    std::vector<uint8_t> snapshot() const { return bytes_; }

private:
    size_t size_;
    std::vector<uint8_t> bytes_, pristine_;
    uint8_t* ptr_;
};

// The argument arrays of a build from channel descriptions (kept here, so
// that the pointers stay valid as long as the arguments).
struct BuildArgs {
    std::vector<Channel> channels;
    std::vector<const int32_t*> values, levels;
    std::vector<int32_t> counts;
    BuildArgs(const BuildArgs&) = delete;
    BuildArgs& operator=(const BuildArgs&) = delete;
    explicit BuildArgs(const std::vector<Channel>& chs) : channels(chs) {
        for (const Channel& c : channels) {
            values.push_back(c.values.data());
            levels.push_back(c.levels.data());
            counts.push_back(static_cast<int32_t>(c.levels.size()));
        }
        while (values.size() < 4) {
            values.push_back(nullptr);
            levels.push_back(nullptr);
            counts.push_back(0);
        }
    }
};

inline int32_t planSize(int32_t mode, int32_t sampleType, int32_t layout, const std::vector<int32_t>& counts,
                        int level = 0) {
    int32_t size = -1;
    std::vector<int32_t> c = counts;
    c.resize(4, 2);
    EXPECT_EQ(resultOk, qxtest::impl(tables::zebiLUT_GetSize, level)(mode, sampleType, layout, RegionSize{1, 1},
                                                                        c.data(), &size));
    return size;
}

// A built plan (8-bit when wide is false) at one level.
struct Built {
    PlanMemory memory;
    ResultCode result;
    Built(bool wide, int32_t mode, int32_t layout, const std::vector<Channel>& chs, int level, int misalign = 0)
        : memory(static_cast<size_t>(planSize(mode, wide ? sampleU16 : sampleU8, layout, BuildArgs(chs).counts)),
                 misalign) {
        BuildArgs a(chs);
        auto init = wide ? qxtest::impl(tables::zebiLUT_Init_16u, level) : qxtest::impl(tables::zebiLUT_Init_8u, level);
        result = init(mode, layout, RegionSize{1, 1}, a.values.data(), a.levels.data(), a.counts.data(),
                      memory.plan());
    }
    LutPlan* plan() { return memory.plan(); }
    const uint8_t* table8(int j) { return plan()->tables + 256 * j; }
    std::vector<uint16_t> table16(int j) {
        std::vector<uint16_t> t(65536);
        memcpy(t.data(), plan()->tables + 131072 * j, 131072);
        return t;
    }
};

inline const qx::LutKernelSet& kernelsOf(int level) {
    switch (level) {
        case 0: return qx::sse2::lutKernels;
        case 1: return qx::ssse3::lutKernels;
        case 2: return qx::sse42::lutKernels;
        case 3: return qx::avx::lutKernels;
        default: return qx::avx2::lutKernels;
    }
}

}  // namespace luttest

#endif
