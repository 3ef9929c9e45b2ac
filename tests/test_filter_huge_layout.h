// Images whose rows lie hundreds of megabytes apart, for the tests of the
// demosaicing and sharpening on steps whose row products pass 2^31: the rows
// of several images (source, destination, work rows) are placed at offsets
// of one address range, and only the pages that hold a row are mapped
// (SparseRows), so that the range needs no reservation of its own: a
// sanitizer's shadow memory leaves no free stretch of 2^31 bytes in a
// 32-bit process. No two rows share a byte.
#ifndef QX_TESTS_TEST_FILTER_HUGE_LAYOUT_H
#define QX_TESTS_TEST_FILTER_HUGE_LAYOUT_H

#if !defined(_WIN32)
#include <stdint.h>
#include <string.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "qxtest.h"

namespace hugelayout {

constexpr uint64_t kMegabyte = uint64_t(1) << 20;

// The rows placed so far.
class Layout {
public:
    // Finds the first offset (from 64, a multiple of 64 plus misalign) at
    // which `rows` rows of rowBytes bytes, `step` bytes apart (either sign,
    // row 0 highest in memory for a negative step), share no byte with the
    // rows placed before, takes them, and returns the offset of row 0 in
    // the range; or -1 when there is none within the first megabyte.
    int64_t place(int32_t rows, int32_t step, int32_t rowBytes, int32_t misalign = 0) {
        const int64_t span = int64_t(rows - 1) * (step < 0 ? -int64_t(step) : step);
        for (int64_t base = 64 + misalign; base + rowBytes <= int64_t(kMegabyte); base += 64) {
            const int64_t first = step < 0 ? base + span : base;
            bool free = true;
            for (int32_t r = 0; r < rows && free; ++r) free = isFree(first + int64_t(r) * step, rowBytes);
            if (!free) continue;
            for (int32_t r = 0; r < rows; ++r) {
                taken_.push_back({first + int64_t(r) * step, rowBytes});
            }
            if (base + span + rowBytes > end_) end_ = base + span + rowBytes;
            return first;
        }
        return -1;
    }
    // The bytes of address range the placed rows need.
    uint64_t extent() const { return uint64_t(end_) + 2 * kMegabyte; }

    struct Stretch {
        int64_t at, bytes;
    };
    // Every placed row: its offset in the range and its length.
    const std::vector<Stretch>& rows() const { return taken_; }

private:
    bool isFree(int64_t at, int64_t bytes) const {
        for (const Stretch& s : taken_)
            if (at < s.at + s.bytes && s.at < at + bytes) return false;
        return true;
    }
    std::vector<Stretch> taken_;
    int64_t end_ = 0;
};

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

// The pages of a layout's rows, mapped at one base address: the first base
// (from 128 MiB on, in 16 MiB steps) at which every page is free.
class SparseRows {
public:
    explicit SparseRows(const Layout& layout) {
        const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        for (const Layout::Stretch& r : layout.rows())
            for (uint64_t p = uint64_t(r.at) & ~uint64_t(page - 1); p < uint64_t(r.at + r.bytes); p += page)
                pages_.push_back(p);
        std::sort(pages_.begin(), pages_.end());
        pages_.erase(std::unique(pages_.begin(), pages_.end()), pages_.end());
        for (uint64_t base = uint64_t(1) << 27; base + layout.extent() < (uint64_t(0xF) << 28); base += uint64_t(1) << 24) {
            if (mapAt(uintptr_t(base), page)) {
                base_ = uintptr_t(base);
                return;
            }
        }
    }
    ~SparseRows() { unmap(pages_.size()); }
    SparseRows(const SparseRows&) = delete;
    SparseRows& operator=(const SparseRows&) = delete;

    bool ok() const { return base_ != 0; }
    uint8_t* at(size_t offset) const { return reinterpret_cast<uint8_t*>(base_ + offset); }

private:
    bool mapAt(uintptr_t base, uintptr_t page) {
        base_ = base;
        page_ = page;
        for (size_t i = 0; i < pages_.size(); ++i) {
            void* want = at(size_t(pages_[i]));
            void* got = mmap(want, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            if (got != want) {
                if (got != MAP_FAILED) munmap(got, page);
                unmap(i);
                base_ = 0;
                return false;
            }
        }
        return true;
    }
    void unmap(size_t count) {
        if (base_ == 0) return;
        for (size_t i = 0; i < count; ++i) munmap(at(size_t(pages_[i])), page_);
    }

    std::vector<uint64_t> pages_;
    uintptr_t base_ = 0, page_ = 0;
};

// A compact copy of rows placed in a range: rows rowBytes long.
inline std::vector<uint8_t> gather(const SparseRows& region, int64_t first, int32_t step, int32_t rows,
                                   int32_t rowBytes) {
    std::vector<uint8_t> out(size_t(rows) * rowBytes);
    for (int32_t r = 0; r < rows; ++r)
        memcpy(&out[size_t(r) * rowBytes], region.at(size_t(first + int64_t(r) * step)), size_t(rowBytes));
    return out;
}

inline void scatter(const SparseRows& region, int64_t first, int32_t step, int32_t rows, int32_t rowBytes,
                    const uint8_t* compact) {
    for (int32_t r = 0; r < rows; ++r)
        memcpy(region.at(size_t(first + int64_t(r) * step)), compact + size_t(r) * rowBytes, size_t(rowBytes));
}

}  // namespace hugelayout

#endif

// Skips a test that needs such rows where they are not had: on Windows (no
// pages mapped at fixed addresses) and under emulation, as the other tests
// of rows 2^31 bytes apart.
#if defined(_WIN32)
#define QX_SKIP_UNLESS_NATIVE() GTEST_SKIP() << "needs pages mapped at fixed addresses"
#else
#define QX_SKIP_UNLESS_NATIVE() \
    if (qxtest::emulated()) GTEST_SKIP() << "rows 2^31 bytes apart are left to native runs"
#endif

#endif
