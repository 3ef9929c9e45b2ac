// Helpers shared by the resize test programs: plan memory with guard bytes
// and typed access to the built plan.
#ifndef QX_TESTS_TEST_RESIZE_UTIL_H
#define QX_TESTS_TEST_RESIZE_UTIL_H

#include <stdint.h>
#include <string.h>

#include <vector>

#include "qxImageProcessing.h"
#include "qxtest.h"
#include "resize/resize_internal.h"
#include "resize/resize_plan.h"
#include "testing.h"

namespace resizetest {

// Levels 0 to 3 pick their own table; any other value, negative ones included, falls through to
// the avx2 table.
inline const qx::ResizeCores& coresOf(int level) {
    switch (level) {
        case 0: return qx::sse2::resizeCores;
        case 1: return qx::ssse3::resizeCores;
        case 2: return qx::sse42::resizeCores;
        case 3: return qx::avx::resizeCores;
        default: return qx::avx2::resizeCores;
    }
}

// Caller memory for a plan (or any buffer) of `size` bytes starting
// `misalign` bytes past a 64-byte boundary, with 256 guard bytes on each
// side. Everything starts as a known pattern.
class Memory {
public:
    // The 64 extra bytes absorb the rounding, at most 63. If bytes_.data() lies 16 past a 64-byte
    // boundary, base does too, so ptr_ moves up by 48 and lands 304 bytes into bytes_ when
    // misalign is 0.
    explicit Memory(size_t size, int misalign = 0) : size_(size), bytes_(size + 512 + 64) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(bytes_.data()) + 256;
        ptr_ = reinterpret_cast<uint8_t*>(((base + 63) & ~uintptr_t(63)) + static_cast<uintptr_t>(misalign));
        // 13 is odd, so any 256 consecutive bytes all differ (0x5A, 0x57, 0x40, ...). A stray fill
        // with one constant can therefore match at most one guard byte in 256.
        for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<uint8_t>(0x5A ^ (i * 13));
        pristine_ = bytes_;
    }
    uint8_t* get() { return ptr_; }
    size_t size() const { return size_; }
    // The plan starts at the pointer rounded up to 64.
    qx::ResizePlan& plan() {
        // With misalign 0 this is get() itself; with misalign 8 it lies 56 bytes further on, so
        // size must leave room for that gap. The cast builds nothing: the fields mean something
        // only once a plan has been written here.
        return *reinterpret_cast<qx::ResizePlan*>((reinterpret_cast<uintptr_t>(ptr_) + 63) & ~uintptr_t(63));
    }
    // Counts from plan(), not from get(). A pointer below the plan wraps to a huge size_t instead
    // of going negative.
    size_t offsetOf(const void* p) {
        return static_cast<size_t>(static_cast<const uint8_t*>(p) - reinterpret_cast<uint8_t*>(&plan()));
    }
    // Covers the payload as well as the guards, measured against the last markPristine() or,
    // before any, the constructor's pattern.
    bool untouched() const { return bytes_ == pristine_; }
    // True when nothing outside [ptr, ptr + size) changed.
    bool guardsIntact() const {
        const size_t begin = static_cast<size_t>(ptr_ - bytes_.data());
        for (size_t i = 0; i < bytes_.size(); ++i)
            if ((i < begin || i >= begin + size_) && bytes_[i] != pristine_[i]) return false;
        return true;
    }
    // An independent copy of the size_ bytes from get(), so with a misalign it begins with the gap
    // before plan(). Later writes do not change it.
    std::vector<uint8_t> contents() const {
        const size_t begin = static_cast<size_t>(ptr_ - bytes_.data());
        return std::vector<uint8_t>(bytes_.begin() + begin, bytes_.begin() + begin + size_);
    }
    // Moves the baseline of untouched() and guardsIntact() to the present bytes. Guard damage done
    // before this call is accepted with them, so check guardsIntact() first.
    void markPristine() { pristine_ = bytes_; }

private:
    size_t size_;
    std::vector<uint8_t> bytes_, pristine_;
    // Points into the storage of bytes_, which must therefore keep its size after construction.
    uint8_t* ptr_;
};

inline RegionSize sz(int32_t w, int32_t h) { return RegionSize{w, h}; }

// One tile of the nearest, linear or cubic resize (kind) of 8- or 16-bit
// samples and 1, 3 or 4 channels at one level; border is not passed to the
// nearest resize.
inline ResultCode resizeTile(int kind, int sampleBytes, int channels, int level, const uint8_t* src,
                             int32_t srcStep, uint8_t* dst, int32_t dstStep, PixelOffset at, RegionSize size,
                             int32_t border, const uint8_t* plan, uint8_t* buffer) {
    namespace t = qx::tables;
    // Used by layouts 3 and 4 only; the steps are handed on unscaled for both sample sizes.
    const uint16_t* s16 = reinterpret_cast<const uint16_t*>(src);
    uint16_t* d16 = reinterpret_cast<uint16_t*>(dst);
    // One 8-bit channel gives 0, three give 1, four give 2; one 16-bit channel gives 3. Any other
    // 16-bit count gives 4, the C3R entry.
    const int layout = sampleBytes == 1 ? (channels == 1 ? 0 : channels == 3 ? 1 : 2) : (channels == 1 ? 3 : 4);
    if (kind == resampleNearest) {
        switch (layout) {
            case 0: return qxtest::impl(t::zebiResizeNearest_8u_C1R, level)(src, srcStep, dst, dstStep, at, size, plan, buffer);
            case 1: return qxtest::impl(t::zebiResizeNearest_8u_C3R, level)(src, srcStep, dst, dstStep, at, size, plan, buffer);
            case 2: return qxtest::impl(t::zebiResizeNearest_8u_C4R, level)(src, srcStep, dst, dstStep, at, size, plan, buffer);
            case 3: return qxtest::impl(t::zebiResizeNearest_16u_C1R, level)(s16, srcStep, d16, dstStep, at, size, plan, buffer);
            default: return qxtest::impl(t::zebiResizeNearest_16u_C3R, level)(s16, srcStep, d16, dstStep, at, size, plan, buffer);
        }
    }
    if (kind == resampleLinear) {
        switch (layout) {
            case 0: return qxtest::impl(t::zebiResizeLinear_8u_C1R, level)(src, srcStep, dst, dstStep, at, size, border, nullptr, plan, buffer);
            case 1: return qxtest::impl(t::zebiResizeLinear_8u_C3R, level)(src, srcStep, dst, dstStep, at, size, border, nullptr, plan, buffer);
            case 2: return qxtest::impl(t::zebiResizeLinear_8u_C4R, level)(src, srcStep, dst, dstStep, at, size, border, nullptr, plan, buffer);
            case 3: return qxtest::impl(t::zebiResizeLinear_16u_C1R, level)(s16, srcStep, d16, dstStep, at, size, border, nullptr, plan, buffer);
            default: return qxtest::impl(t::zebiResizeLinear_16u_C3R, level)(s16, srcStep, d16, dstStep, at, size, border, nullptr, plan, buffer);
        }
    }
    // Every kind other than nearest and linear ends here. As in the branches above, the result
    // code goes back unchecked, so the caller has to test it.
    switch (layout) {
        case 0: return qxtest::impl(t::zebiResizeCubic_8u_C1R, level)(src, srcStep, dst, dstStep, at, size, border, nullptr, plan, buffer);
        case 1: return qxtest::impl(t::zebiResizeCubic_8u_C3R, level)(src, srcStep, dst, dstStep, at, size, border, nullptr, plan, buffer);
        case 2: return qxtest::impl(t::zebiResizeCubic_8u_C4R, level)(src, srcStep, dst, dstStep, at, size, border, nullptr, plan, buffer);
        case 3: return qxtest::impl(t::zebiResizeCubic_16u_C1R, level)(s16, srcStep, d16, dstStep, at, size, border, nullptr, plan, buffer);
        default: return qxtest::impl(t::zebiResizeCubic_16u_C3R, level)(s16, srcStep, d16, dstStep, at, size, border, nullptr, plan, buffer);
    }
}

}  // namespace resizetest

#endif
