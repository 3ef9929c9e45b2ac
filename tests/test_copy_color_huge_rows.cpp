// One row of 2,148,000,000 bytes (past 2^31) through the copies, fills,
// gamma corrections and channel swaps whose row byte counts once wrapped
// in 32 bits, at every level. The row lies in an address range of 1 MiB
// chunks: a few chunks are memory of their own (the row's first bytes, the
// bytes on both sides of row byte 2^31, the row's last bytes and what
// follows), every other chunk maps one shared megabyte of zeros.
//
// Zero bytes are a fixed point of every transform tried here (any channel
// order of a zero pixel is a zero pixel, both gamma tables map 0 to 0), so
// the shared megabyte keeps its zeros however often the row passes over it
// and the chunks of their own can be checked byte for byte. A copy from one
// row to another places the destination 1 MiB before the source: every
// kernel here runs forwards, so it reads each source byte before the
// destination row reaches it, and what it reads is the range's content
// before the call.
//
// Native Linux runs only: 2 GiB of stores per call are too slow under
// emulation, and the range needs memory-mapped aliases.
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

namespace {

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
// seconds: there each case runs at one level, the cases taking the levels
// in turn (QX_HUGE_ROWS_EVERY_LEVEL=1 in the environment runs them all);
// native runs take every case at every level.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOneLevelPerCase = true;
#else
constexpr bool kOneLevelPerCase = false;
#endif
int caseNumber = 0;

void runRowCase(const RowCase& rc) {
    const bool oneLevel = kOneLevelPerCase && getenv("QX_HUGE_ROWS_EVERY_LEVEL") == nullptr;
    const int onlyLevel = oneLevel ? caseNumber++ % (qxtest::machineLevel() + 1) : -1;
    ChunkedRange range(kChunks, kOwnChunks);
    if (!range.ok()) GTEST_SKIP() << "no 2 GiB address range available";
    const uint64_t src = rc.inPlace ? kDst : kSrcDistinct;
    ASSERT_LT(src + kRowBytes, uint64_t(kChunks) * kChunk);
    ASSERT_EQ(size_t((kDst + kTwo31) / kChunk), 2048u);
    ASSERT_EQ(size_t((src + kRowBytes - 1) / kChunk), rc.inPlace ? 2048u : 2049u);
    const int32_t pixels = int32_t(kRowBytes / uint64_t(rc.px));
    qxtest::Random rng(4301);
    qxtest::forEachLevel([&](int level) {
        if (onlyLevel >= 0 && level != onlyLevel) return;
        // Random chunks of their own with zero edges, so that no pixel that
        // straddles into a shared chunk carries anything but zeros there; a
        // source chunk that feeds a shared destination chunk is all zeros.
        memset(range.shared(), 0, kChunk);
        Before before;
        for (size_t c : kOwnChunks) {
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
        for (size_t i = 0; i < kOwnChunks.size(); ++i) {
            const size_t c = kOwnChunks[i];
            size_t wrong = 0, first = 0;
            uint64_t cachedPixel = ~0ull;
            for (size_t b = 0; b < kChunk; ++b) {
                const uint64_t offset = uint64_t(c) * kChunk + b;
                uint8_t expect = before.at(offset);
                if (offset >= kDst && offset < kDst + kRowBytes) {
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
    });
}

#define QX_SKIP_UNLESS_NATIVE()                                                               \
    if (qxtest::emulated()) GTEST_SKIP() << "2 GiB of stores per call are too slow under emulation"
#else
#define QX_SKIP_UNLESS_NATIVE() GTEST_SKIP() << "needs memory-mapped aliases"
#endif

RegionSize rowOf(int32_t pixels) { return {pixels, 1}; }

TEST(HugeRows, CopiesOfEveryLayoutCopyTheWholeRow) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    const auto same = [](const uint8_t* s, const uint8_t*, uint8_t* o, int n) { memcpy(o, s, size_t(n)); };
    runRowCase({"zebiCopy_8u_C3R", 3, false, false,
                [&](const uint8_t* s, const uint8_t* d, uint8_t* o) { same(s, d, o, 3); },
                [](int level, const uint8_t* s, uint8_t* d, int32_t n) {
                    return qxtest::impl(qx::tables::zebiCopy_8u_C3R, level)(s, 0, d, 0, rowOf(n));
                }});
    runRowCase({"zebiCopy_16u_C1R", 2, false, false,
                [&](const uint8_t* s, const uint8_t* d, uint8_t* o) { same(s, d, o, 2); },
                [](int level, const uint8_t* s, uint8_t* d, int32_t n) {
                    return qxtest::impl(qx::tables::zebiCopy_16u_C1R, level)(
                        reinterpret_cast<const uint16_t*>(s), 0, reinterpret_cast<uint16_t*>(d), 0, rowOf(n));
                }});
    // Byte 3 of every destination pixel keeps its value.
    runRowCase({"zebiCopy_8u_AC4R", 4, false, false,
                [](const uint8_t* s, const uint8_t* d, uint8_t* o) {
                    o[0] = s[0], o[1] = s[1], o[2] = s[2], o[3] = d[3];
                },
                [](int level, const uint8_t* s, uint8_t* d, int32_t n) {
                    return qxtest::impl(qx::tables::zebiCopy_8u_AC4R, level)(s, 0, d, 0, rowOf(n));
                }});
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
                }});
    runRowCase({"zebiSet_8u_C4R", 4, true, true,
                [](const uint8_t*, const uint8_t*, uint8_t* o) { o[0] = 9, o[1] = 0xF0, o[2] = 0x5A, o[3] = 1; },
                [](int level, const uint8_t*, uint8_t* d, int32_t n) {
                    const uint8_t value[4] = {9, 0xF0, 0x5A, 1};
                    return qxtest::impl(qx::tables::zebiSet_8u_C4R, level)(value, d, 0, rowOf(n));
                }});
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
                    }});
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
                    }});
    }
    const std::vector<int32_t> reverse = {2, 1, 0};
    runRowCase({"zebiSwapChannels_8u_C3IR {210}", 3, true, false,
                [](const uint8_t* s, const uint8_t*, uint8_t* out) { out[0] = s[2], out[1] = s[1], out[2] = s[0]; },
                [reverse](int level, const uint8_t*, uint8_t* d, int32_t n) {
                    return qxtest::impl(qx::tables::zebiSwapChannels_8u_C3IR, level)(d, 1, rowOf(n), reverse.data());
                }});
    runRowCase({"zebiSwapChannels_8u_AC4R {210}", 4, false, false,
                [](const uint8_t* s, const uint8_t* d, uint8_t* out) {
                    out[0] = s[2], out[1] = s[1], out[2] = s[0], out[3] = d[3];
                },
                [reverse](int level, const uint8_t* s, uint8_t* d, int32_t n) {
                    return qxtest::impl(qx::tables::zebiSwapChannels_8u_AC4R, level)(s, 1, d, 1, rowOf(n), reverse.data());
                }});
#endif
}

}  // namespace
