// One row of 2,148,000,000 bytes (past 2^31) through a call, checked byte
// for byte. The row lies in an address range of 1 MiB chunks: a few chunks
// are memory of their own (the row's first bytes, the bytes on both sides
// of row byte 2^31, the row's last bytes and what follows, and any a case
// adds), every other chunk maps one shared megabyte of zeros.
//
// Zero bytes must be a fixed point of the call's transform (or the shared
// megabyte takes a fill's pattern), so that the shared megabyte keeps its
// content however often the row passes over it and the chunks of their own
// can be checked byte for byte. A copy from one row to another places the
// destination 1 MiB before the source: every kernel run through this runs
// forwards, so it reads each source byte before the destination row reaches
// it, and what it reads is the range's content before the call.
//
// Native Linux runs only: 2 GiB of stores per call are too slow under
// emulation, and the range needs memory-mapped aliases.
#ifndef QX_TESTS_SUPPORT_HUGE_ROWS_H
#define QX_TESTS_SUPPORT_HUGE_ROWS_H

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "qxtest.h"

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qxtest {
namespace hugerows {

#if !defined(_WIN32)
constexpr size_t kChunk = 1 << 20;
constexpr uint64_t kRowBytes = 2148000000ull;  // past 2^31 = 2,147,483,648
constexpr uint64_t kTwo31 = 0x80000000ull;

// An address range of `chunks` megabytes whose chunks in `own` are private
// memory and whose other chunks all map one shared megabyte.
class ChunkedRange {
public:
    ChunkedRange(size_t chunks, std::vector<size_t> own) : chunks_(chunks), own_(std::move(own)) {
        void* r = mmap(nullptr, chunks_ * kChunk, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (r == MAP_FAILED) return;
        base_ = static_cast<uint8_t*>(r);
        shared_ = memfd_create("qx-huge-rows", 0);
        if (shared_ < 0 || ftruncate(shared_, kChunk) != 0) return;
        for (size_t c = 0; c < chunks_; ++c) {
            void* got = isOwn(c) ? mmap(chunk(c), kChunk, PROT_READ | PROT_WRITE,
                                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)
                                 : mmap(chunk(c), kChunk, PROT_READ | PROT_WRITE,
                                        MAP_SHARED | MAP_FIXED | MAP_POPULATE, shared_, 0);
            if (got == MAP_FAILED) return;
        }
        ok_ = true;
    }
    ~ChunkedRange() {
        if (base_) munmap(base_, chunks_ * kChunk);
        if (shared_ >= 0) close(shared_);
    }
    ChunkedRange(const ChunkedRange&) = delete;
    ChunkedRange& operator=(const ChunkedRange&) = delete;

    bool ok() const { return ok_; }
    bool isOwn(size_t c) const { return std::find(own_.begin(), own_.end(), c) != own_.end(); }
    const std::vector<size_t>& own() const { return own_; }
    // Byte `offset` of the range, formed as an integer (offsets past 2^31 included).
    uint8_t* at(uint64_t offset) const {
        return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(base_) + static_cast<uintptr_t>(offset));
    }
    uint8_t* chunk(size_t c) const { return at(uint64_t(c) * kChunk); }
    // Any shared chunk shows the shared megabyte.
    uint8_t* shared() const {
        for (size_t c = 0; c < chunks_; ++c)
            if (!isOwn(c)) return chunk(c);
        return nullptr;
    }

private:
    size_t chunks_;
    std::vector<size_t> own_;
    uint8_t* base_ = nullptr;
    int shared_ = -1;
    bool ok_ = false;
};

// The destination row starts 8 bytes into the range (off every 32-byte
// boundary); a distinct source row 1 MiB after it.
constexpr uint64_t kDst = 8;
constexpr uint64_t kSrcDistinct = kChunk + 8;

// Chunks of their own: the first two (row starts), the two around row byte
// 2^31 and the two that hold the rows' ends (row byte 2^31 + 516,352).
const std::vector<size_t> kOwnChunks = {0, 1, 2047, 2048, 2049};
constexpr size_t kChunks = 2051;

// What a call does to one pixel of px bytes: the result from the source
// pixel and the destination's pixel before the call.
using PixelFn = std::function<void(const uint8_t* src, const uint8_t* dstBefore, uint8_t* out)>;

struct RowCase {
    std::string name;
    int px;           // bytes per pixel
    bool inPlace;     // source and destination are the same row
    bool fill;        // no source: the shared megabyte takes the fill's pattern
    PixelFn pixel;
    std::function<ResultCode(int level, const uint8_t* src, uint8_t* dst, int32_t pixels)> call;
    // The first level of each set of levels that share one implementation
    // of the case's row code (levels 0 to 3 built from one source and level
    // 4 from another: {0, 4}); see runRowCase.
    std::vector<int> pathStarts = {0};
    int32_t extraPixels = 0;  // pixels past the 2,148,000,000 bytes
    // Chunks of their own besides kOwnChunks (below 2047), checked as well.
    std::vector<size_t> moreOwnChunks = {};
};

// The content of the range before the call, at any offset.
struct Before {
    std::vector<int> index = std::vector<int>(kChunks, -1);  // of each chunk in `own`, or -1 (shared)
    std::vector<std::vector<uint8_t>> own;
    uint8_t at(uint64_t offset) const {
        const int i = index[size_t(offset / kChunk)];
        return i < 0 ? 0 : own[size_t(i)][offset % kChunk];
    }
};

// Under the address sanitizer a call on a 2 GiB row takes some ten
// seconds: there each case runs at one level of each of its paths, the
// cases taking the levels of a path in turn (QX_HUGE_ROWS_EVERY_LEVEL=1 in
// the environment runs every level); native runs take every case at every
// level.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOneLevelPerPath = true;
#else
constexpr bool kOneLevelPerPath = false;
#endif

// The levels a case runs at: every level, or under the sanitizer one level
// of each path, chosen by the case's number.
inline std::vector<int> levelsOf(const std::vector<int>& pathStarts) {
    static int caseNumber = 0;
    const int top = machineLevel();
    std::vector<int> all;
    for (int l = 0; l <= top; ++l) all.push_back(l);
    if (!kOneLevelPerPath || getenv("QX_HUGE_ROWS_EVERY_LEVEL") != nullptr) return all;
    const int n = caseNumber++;
    std::vector<int> chosen;
    for (size_t i = 0; i < pathStarts.size(); ++i) {
        const int first = pathStarts[i];
        const int last = std::min(top, i + 1 < pathStarts.size() ? pathStarts[i + 1] - 1 : 4);
        if (first <= last) chosen.push_back(first + n % (last - first + 1));
    }
    return chosen;
}

inline void runRowCase(const RowCase& rc) {
    const std::vector<int> levels = levelsOf(rc.pathStarts);
    std::vector<size_t> ownChunks = rc.moreOwnChunks;
    ownChunks.insert(ownChunks.end(), kOwnChunks.begin(), kOwnChunks.end());
    ChunkedRange range(kChunks, ownChunks);
    if (!range.ok()) GTEST_SKIP() << "no 2 GiB address range available";
    const uint64_t src = rc.inPlace ? kDst : kSrcDistinct;
    const int32_t pixels = int32_t(kRowBytes / uint64_t(rc.px)) + rc.extraPixels;
    const uint64_t rowBytes = uint64_t(pixels) * uint64_t(rc.px);
    ASSERT_LT(src + rowBytes, uint64_t(kChunks) * kChunk);
    ASSERT_EQ(size_t((kDst + kTwo31) / kChunk), 2048u);
    ASSERT_EQ(size_t((src + rowBytes - 1) / kChunk), rc.inPlace ? 2048u : 2049u);
    Random rng(4301);
    for (int level : levels) {
        SCOPED_TRACE("level " + std::to_string(level));
        // Random chunks of their own with zero edges, so that no pixel that
        // straddles into a shared chunk carries anything but zeros there; a
        // source chunk that feeds a shared destination chunk is all zeros.
        memset(range.shared(), 0, kChunk);
        Before before;
        for (size_t c : ownChunks) {
            before.index[c] = int(before.own.size());
            uint8_t* p = range.chunk(c);
            rng.fill(p, kChunk);
            memset(p, 0, 64);
            memset(p + kChunk - 64, 0, 64);
            if (!rc.inPlace && c > 0 && !range.isOwn(c - 1)) memset(p, 0, kChunk);
            before.own.emplace_back(p, p + kChunk);
        }
        ASSERT_EQ(resultOk, rc.call(level, range.at(src), range.at(kDst), pixels));

        // Expected bytes of every chunk of its own.
        std::vector<uint8_t> s(rc.px), d(rc.px), out(rc.px);
        for (size_t i = 0; i < ownChunks.size(); ++i) {
            const size_t c = ownChunks[i];
            size_t wrong = 0, first = 0;
            uint64_t cachedPixel = ~0ull;
            for (size_t b = 0; b < kChunk; ++b) {
                const uint64_t offset = uint64_t(c) * kChunk + b;
                uint8_t expect = before.at(offset);
                if (offset >= kDst && offset < kDst + rowBytes) {
                    const uint64_t j = offset - kDst, p = j / uint64_t(rc.px);
                    if (p != cachedPixel) {
                        for (int k = 0; k < rc.px; ++k) {
                            s[k] = before.at(src + p * uint64_t(rc.px) + uint64_t(k));
                            d[k] = before.at(kDst + p * uint64_t(rc.px) + uint64_t(k));
                        }
                        rc.pixel(s.data(), d.data(), out.data());
                        cachedPixel = p;
                    }
                    expect = out[j % uint64_t(rc.px)];
                }
                if (range.chunk(c)[b] != expect && wrong++ == 0) first = b;
            }
            EXPECT_EQ(0u, wrong) << rc.name << ": chunk " << c << " (row byte "
                                 << int64_t(uint64_t(c) * kChunk + first) - int64_t(kDst) << " first)";
        }
        // The shared megabyte: zeros, or the fill's pattern in phase with
        // the row (the pixel size divides the megabyte).
        size_t wrongShared = 0;
        for (size_t b = 0; b < kChunk; ++b) {
            uint8_t expect = 0;
            if (rc.fill) {
                std::vector<uint8_t> z(rc.px, 0);
                rc.pixel(z.data(), z.data(), out.data());
                expect = out[(b + kChunk - kDst % kChunk) % size_t(rc.px)];
            }
            wrongShared += range.shared()[b] != expect;
        }
        EXPECT_EQ(0u, wrongShared) << rc.name << ": shared megabyte";
        if (::testing::Test::HasFatalFailure()) return;
    }
}

#define QX_SKIP_UNLESS_NATIVE()                                                               \
    if (qxtest::emulated()) GTEST_SKIP() << "2 GiB of stores per call are too slow under emulation"
#else
#define QX_SKIP_UNLESS_NATIVE() GTEST_SKIP() << "needs memory-mapped aliases"
#endif

inline RegionSize rowOf(int32_t pixels) { return {pixels, 1}; }

}  // namespace hugerows
}  // namespace qxtest

#endif
