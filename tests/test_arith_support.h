// Helpers of the pixel-arithmetic tests: the scale-factor rule written
// directly from its definition, memory that ends against an inaccessible
// page, and the widths and scale factors the level comparisons sweep.
#ifndef QX_TESTS_ARITH_SUPPORT_H
#define QX_TESTS_ARITH_SUPPORT_H

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "qxtest.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace arithtest {

// The exact result e (a sum, a difference or a product) scaled by 2^-sf and
// saturated to 0..maxValue: division rounds to nearest with ties to even.
inline int64_t scaleRule(int64_t e, int64_t sf, int64_t maxValue) {
    if (e <= 0) return 0;
    int64_t r;
    if (sf == 0) {
        r = e;
    } else if (sf > 0) {
        if (sf >= 62) return 0;
        const int64_t q = e >> sf, rem = e - (q << sf), half = int64_t(1) << (sf - 1);
        r = q + ((rem > half || (rem == half && (q & 1))) ? 1 : 0);
    } else {
        if (-sf >= 40) return maxValue;
        r = e << -sf;
    }
    return r > maxValue ? maxValue : r;
}

// The scale factors every comparison runs: each class and its bounds.
inline std::vector<int32_t> allScaleFactors() {
    return {INT32_MIN, -100, -17, -16, -15, -9, -8, -7, -3, -1, 0, 1, 2, 3, 7, 8, 9, 10, 15, 16, 17, 18, 32, 33,
            INT32_MAX};
}

// Row widths (in pixels) that reach every head, block and tail path.
inline std::vector<int> sweepWidths() {
    std::vector<int> w;
    if (qxtest::emulated()) {
        for (int i = 1; i <= 40; ++i) w.push_back(i);
        for (int i : {47, 48, 63, 64, 65, 79, 80, 130}) w.push_back(i);
        return w;
    }
    for (int i = 1; i <= 65; ++i) w.push_back(i);
    w.push_back(79);
    w.push_back(80);
    w.push_back(130);
    w.push_back(333);
    // Rows of well over a hundred blocks, whose block loops run in strips.
    w.push_back(2100);
    return w;
}

// Readable (or read-write) bytes whose end touches an inaccessible page, so
// that any access past them faults.
class PageEnd {
public:
    explicit PageEnd(size_t bytes, bool writable = false) : bytes_(bytes) {
#if defined(_WIN32)
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        page_ = si.dwPageSize;
#else
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
        span_ = (bytes + page_ - 1) / page_ * page_ + page_;
#if defined(_WIN32)
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, span_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#else
        void* m = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = m == MAP_FAILED ? nullptr : static_cast<uint8_t*>(m);
#endif
        protect(span_ - page_, page_, false, false);
        writable_ = writable;
    }
    ~PageEnd() {
#if defined(_WIN32)
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
#else
        if (base_) munmap(base_, span_);
#endif
    }
    // The first of the bytes; data() + size() is the inaccessible page.
    uint8_t* data() { return base_ + (span_ - page_ - bytes_); }
    size_t size() const { return bytes_; }
    // Makes the bytes read-only (after they have been filled).
    void seal() { protect(0, span_ - page_, true, writable_); }

private:
    void protect(size_t from, size_t len, bool read, bool write) {
        if (!base_ || len == 0) return;
#if defined(_WIN32)
        DWORD old;
        VirtualProtect(base_ + from, len, read ? (write ? PAGE_READWRITE : PAGE_READONLY) : PAGE_NOACCESS, &old);
#else
        mprotect(base_ + from, len, (read ? PROT_READ : 0) | (write ? PROT_WRITE : 0));
#endif
    }
    size_t bytes_, page_ = 4096, span_ = 0;
    uint8_t* base_ = nullptr;
    bool writable_ = false;
};

inline uint16_t get16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
inline void put16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }

// One hand-worked case on two pixels of a layout: x in every processed
// sample, c as every constant, except that the 16-bit multi-channel forms
// get another constant in their last channel (to run their per-pixel
// loops) and are checked on channel 0. AC4 forms must keep their fourth
// sample. call(constants, pixels) runs the export.
template <class Call>
void checkWorked(const char* name, int sampleBytes, int channels, bool ac4, int64_t x, int64_t c, int32_t sf,
                 int64_t expect, Call call) {
    const bool wide = sampleBytes == 2;
    const bool loops = wide && channels > 1;
    uint16_t k[4] = {uint16_t(c), uint16_t(c), uint16_t(c), uint16_t(c)};
    if (loops) k[channels - 1] = uint16_t(c ^ 1);
    std::vector<uint8_t> px(2 * channels * sampleBytes);
    for (int s = 0; s < 2 * channels; ++s) {
        const uint16_t v = (ac4 && s % 4 == 3) ? 0x5A : uint16_t(x);
        if (wide)
            put16(&px[2 * s], v);
        else
            px[s] = uint8_t(v);
    }
    ASSERT_EQ(resultOk, call(k, px.data())) << name;
    for (int s = 0; s < 2 * channels; ++s) {
        const int ch = s % channels;
        const int64_t got = wide ? get16(&px[2 * s]) : px[s];
        if (ac4 && ch == 3) {
            EXPECT_EQ(0x5A, got) << name << " alpha";
        } else if (!loops || ch == 0) {
            EXPECT_EQ(expect, got) << name << " x " << x << " c " << c << " sf " << sf;
        }
    }
}

}  // namespace arithtest

#endif
