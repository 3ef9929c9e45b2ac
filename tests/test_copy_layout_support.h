// Shared helpers of the channel-copy, split/merge, mirror, swap and conversion
// tests: step variants of awkward shapes and calls through one level's
// implementation with byte pointers.
#ifndef QX_TESTS_COPY_LAYOUT_SUPPORT_H
#define QX_TESTS_COPY_LAYOUT_SUPPORT_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "qxtest.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace layouttest {

// Widths around every block size the kernels use.
inline const std::vector<int>& awkwardWidths() {
    static const std::vector<int> w = {1, 2, 3, 7, 8, 15, 16, 17, 18, 31, 32, 33, 48, 63, 64, 65, 97};
    return w;
}

// How rows are laid out relative to the natural row length `natural` (the
// step that makes the region gap-free): packed, padded by an odd amount,
// walking upward, and padded with an odd start address.
struct StepKind {
    const char* name;
    int extra;     // bytes added to the natural step
    bool negative; // rows at decreasing addresses
    int misalign;  // first row's distance from a 64-byte boundary
};
inline const std::vector<StepKind>& stepKinds() {
    static const std::vector<StepKind> k = {
        {"packed", 0, false, 0}, {"padded", 5, false, 3}, {"upward", 7, true, 1}, {"aligned-pad", 64, false, 16}};
    return k;
}

inline int stepFor(const StepKind& k, int natural) { return k.negative ? -(natural + k.extra) : natural + k.extra; }

// Message naming a case.
inline std::string caseName(const char* what, int w, int h, const StepKind& k) {
    return std::string(what) + " w=" + std::to_string(w) + " h=" + std::to_string(h) + " " + k.name;
}

// Every byte of the region of `img`, compared with `expect` (row after row).
inline ::testing::AssertionResult regionIs(const qxtest::GuardedImage& img, const std::vector<uint8_t>& expect) {
    const std::vector<uint8_t> got = img.pixels();
    if (got.size() != expect.size()) return ::testing::AssertionFailure() << "region size differs";
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != expect[i])
            return ::testing::AssertionFailure() << "byte " << i << " of the region (row " << i / img.rowBytes()
                                                 << ", offset " << i % img.rowBytes() << "): got " << int(got[i])
                                                 << ", expected " << int(expect[i]);
    if (!img.intact()) return ::testing::AssertionFailure() << "outside the region: " << img.firstDamage();
    return ::testing::AssertionSuccess();
}

// The first 64-byte boundary past the start of v (v holds 64 bytes to spare).
inline uint8_t* aligned64(std::vector<uint8_t>& v) { return v.data() + (64 - reinterpret_cast<uintptr_t>(v.data()) % 64); }

// A cheap pseudo-random byte pattern for images of megabytes.
struct CheapPattern {
    uint32_t seed;
    void fill(uint8_t* q, size_t n) {
        for (size_t i = 0; i < n; ++i) q[i] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    }
};

// Bytes between two inaccessible pages: a kernel that reads or writes one
// byte before begin() or at end() faults, even when it would write back the
// value it read.
class FencedBytes {
public:
    explicit FencedBytes(size_t n) : n_(n) {
        page_ = pageSize();
        inner_ = (n + page_ - 1) / page_ * page_;
        total_ = inner_ + 2 * page_;
#if defined(_WIN32)
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, total_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base_, page_, PAGE_NOACCESS, &old);
        VirtualProtect(base_ + page_ + inner_, page_, PAGE_NOACCESS, &old);
#else
        base_ = static_cast<uint8_t*>(mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base_, page_, PROT_NONE);
        mprotect(base_ + page_ + inner_, page_, PROT_NONE);
#endif
    }
    ~FencedBytes() {
#if defined(_WIN32)
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, total_);
#endif
    }
    FencedBytes(const FencedBytes&) = delete;
    FencedBytes& operator=(const FencedBytes&) = delete;

    // The n bytes ending right at the upper fence, or starting at the lower one.
    uint8_t* atEnd() { return base_ + page_ + inner_ - n_; }
    uint8_t* atStart() { return base_ + page_; }

private:
    static size_t pageSize() {
#if defined(_WIN32)
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        return si.dwPageSize;
#else
        return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
    }
    size_t n_, page_, inner_, total_;
    uint8_t* base_;
};

}  // namespace layouttest

#endif
