// Images whose rows lie hundreds of megabytes apart, all in one sparse
// address range (qxtest::HugeRegion), for the tests of the demosaicing and
// sharpening on steps whose row products pass 2^31: the rows of several
// images (source, destination, work rows) are placed so that no two of them
// share bytes, although the range's middle maps one megabyte over and over.
// Every row is placed in its own stretch of that megabyte, so each row reads
// back what was stored to it.
#ifndef QX_TESTS_TEST_FILTER_HUGE_LAYOUT_H
#define QX_TESTS_TEST_FILTER_HUGE_LAYOUT_H

#if !defined(_WIN32)
#include <stdint.h>
#include <string.h>

#include <vector>

#include "huge_region.h"
#include "qxtest.h"

namespace hugelayout {

constexpr uint64_t kMegabyte = qxtest::HugeRegion::kChunk;

// The stretches of the repeated megabyte taken so far.
class Layout {
public:
    // Finds the first offset (from 64, a multiple of 64 plus misalign) at
    // which `rows` rows of rowBytes bytes, `step` bytes apart (either sign,
    // row 0 highest in memory for a negative step), take free stretches of
    // the megabyte, takes them, and returns the offset of row 0 in the
    // range; or -1 when there is none.
    int64_t place(int32_t rows, int32_t step, int32_t rowBytes, int32_t misalign = 0) {
        const int64_t span = int64_t(rows - 1) * (step < 0 ? -int64_t(step) : step);
        for (int64_t base = 64 + misalign; base + rowBytes <= int64_t(kMegabyte); base += 64) {
            const int64_t first = step < 0 ? base + span : base;
            bool free = true;
            for (int32_t r = 0; r < rows && free; ++r) free = isFree(residue(first + int64_t(r) * step), rowBytes);
            if (!free) continue;
            for (int32_t r = 0; r < rows; ++r) taken_.push_back({residue(first + int64_t(r) * step), rowBytes});
            if (base + span + rowBytes > end_) end_ = base + span + rowBytes;
            return first;
        }
        return -1;
    }
    // The bytes of address range the placed rows need.
    uint64_t extent() const { return uint64_t(end_) + 2 * kMegabyte; }

private:
    struct Stretch {
        int64_t at, bytes;
    };
    static int64_t residue(int64_t offset) { return offset % int64_t(kMegabyte); }
    bool isFree(int64_t at, int64_t bytes) const {
        if (at + bytes > int64_t(kMegabyte)) return false;  // a row must not cross a megabyte
        for (const Stretch& s : taken_)
            if (at < s.at + s.bytes && s.at < at + bytes) return false;
        return true;
    }
    std::vector<Stretch> taken_;
    int64_t end_ = 0;
};

// A compact copy of rows placed in a range: rows rowBytes long.
inline std::vector<uint8_t> gather(const qxtest::HugeRegion& region, int64_t first, int32_t step, int32_t rows,
                                   int32_t rowBytes) {
    std::vector<uint8_t> out(size_t(rows) * rowBytes);
    for (int32_t r = 0; r < rows; ++r)
        memcpy(&out[size_t(r) * rowBytes], region.at(size_t(first + int64_t(r) * step)), size_t(rowBytes));
    return out;
}

inline void scatter(const qxtest::HugeRegion& region, int64_t first, int32_t step, int32_t rows, int32_t rowBytes,
                    const uint8_t* compact) {
    for (int32_t r = 0; r < rows; ++r)
        memcpy(region.at(size_t(first + int64_t(r) * step)), compact + size_t(r) * rowBytes, size_t(rowBytes));
}

}  // namespace hugelayout

#endif

// Skips a test that needs such a range where it cannot be had: on Windows
// (no memory-mapped aliases) and under emulation (too slow to set up).
#if defined(_WIN32)
#define QX_SKIP_UNLESS_NATIVE() GTEST_SKIP() << "needs memory-mapped aliases"
#else
#define QX_SKIP_UNLESS_NATIVE() \
    if (qxtest::emulated()) GTEST_SKIP() << "the address range is too slow to set up under emulation"
#endif

#endif
