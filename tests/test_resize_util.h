// Helpers shared by the resize test programs: plan memory with guard bytes
// and typed access to the built plan.
#ifndef QX_TESTS_TEST_RESIZE_UTIL_H
#define QX_TESTS_TEST_RESIZE_UTIL_H

#include <stdint.h>
#include <string.h>

#include <vector>

#include "qxImageProcessing.h"
#include "resize/resize_internal.h"
#include "resize/resize_plan.h"

namespace resizetest {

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
    explicit Memory(size_t size, int misalign = 0) : size_(size), bytes_(size + 512 + 64) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(bytes_.data()) + 256;
        ptr_ = reinterpret_cast<uint8_t*>(((base + 63) & ~uintptr_t(63)) + static_cast<uintptr_t>(misalign));
        for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<uint8_t>(0x5A ^ (i * 13));
        pristine_ = bytes_;
    }
    uint8_t* get() { return ptr_; }
    size_t size() const { return size_; }
    // The plan starts at the pointer rounded up to 64.
    qx::ResizePlan& plan() {
        return *reinterpret_cast<qx::ResizePlan*>((reinterpret_cast<uintptr_t>(ptr_) + 63) & ~uintptr_t(63));
    }
    size_t offsetOf(const void* p) {
        return static_cast<size_t>(static_cast<const uint8_t*>(p) - reinterpret_cast<uint8_t*>(&plan()));
    }
    bool untouched() const { return bytes_ == pristine_; }
    // True when nothing outside [ptr, ptr + size) changed.
    bool guardsIntact() const {
        const size_t begin = static_cast<size_t>(ptr_ - bytes_.data());
        for (size_t i = 0; i < bytes_.size(); ++i)
            if ((i < begin || i >= begin + size_) && bytes_[i] != pristine_[i]) return false;
        return true;
    }
    std::vector<uint8_t> contents() const {
        const size_t begin = static_cast<size_t>(ptr_ - bytes_.data());
        return std::vector<uint8_t>(bytes_.begin() + begin, bytes_.begin() + begin + size_);
    }
    void markPristine() { pristine_ = bytes_; }

private:
    size_t size_;
    std::vector<uint8_t> bytes_, pristine_;
    uint8_t* ptr_;
};

inline RegionSize sz(int32_t w, int32_t h) { return RegionSize{w, h}; }

}  // namespace resizetest

#endif
