// The row kernels of the region copies and fills that no export selects:
// masked copies and fills, the 16-bit four-sample copy that keeps sample 3,
// the 12- and 16-byte pattern fills and the 256-bit run fills. Every level
// that has a kernel is checked against a byte model of its rule and against
// level 0 on awkward lengths and alignments, with guard bytes after every
// row; elements a mask leaves out (and sample 3) survive a thread writing
// them during the calls.
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "concurrent_bytes.h"
#include "qxtest.h"

#define QX_TEST_DECLARE_KERNELS(ns)                                                         \
    namespace qx {                                                                          \
    namespace ns {                                                                          \
    void copy16uC4Keep3Row(const uint16_t* pSrc, uint16_t* pDst, int32_t length);           \
    void fillPattern32C4(const uint8_t* pattern, void* pDst, int32_t lengthBytes, int32_t); \
    }                                                                                       \
    }
QX_TEST_DECLARE_KERNELS(sse2)
QX_TEST_DECLARE_KERNELS(ssse3)
QX_TEST_DECLARE_KERNELS(sse42)
QX_TEST_DECLARE_KERNELS(avx)
QX_TEST_DECLARE_KERNELS(avx2)

#define QX_TEST_DECLARE_LEVEL0_TO_3(ns)                                                     \
    namespace qx {                                                                          \
    namespace ns {                                                                          \
    void copyMasked8uC1(const uint8_t*, uint8_t*, int32_t, const uint8_t*);                 \
    void fillMasked8uC1(const uint8_t*, uint8_t*, int32_t, const uint8_t*);                 \
    void fillPattern32C3(const uint8_t* pattern, void* pDst, int32_t lengthBytes, int32_t); \
    }                                                                                       \
    }
QX_TEST_DECLARE_LEVEL0_TO_3(sse2)
QX_TEST_DECLARE_LEVEL0_TO_3(ssse3)
QX_TEST_DECLARE_LEVEL0_TO_3(sse42)
QX_TEST_DECLARE_LEVEL0_TO_3(avx)

#define QX_TEST_DECLARE_LEVEL0_TO_1(ns)                                     \
    namespace qx {                                                          \
    namespace ns {                                                          \
    void copyMasked8uC3(const uint8_t*, uint8_t*, int32_t, const uint8_t*); \
    void fillMasked8uC3(const uint8_t*, uint8_t*, int32_t, const uint8_t*); \
    }                                                                       \
    }
QX_TEST_DECLARE_LEVEL0_TO_1(sse2)
QX_TEST_DECLARE_LEVEL0_TO_1(ssse3)

namespace qx {
namespace sse2 {
void copyMasked16uC1(const uint16_t*, uint16_t*, int32_t, const uint8_t*);
void copyMasked16uC3(const uint16_t*, uint16_t*, int32_t, const uint8_t*);
void copyMasked32C1(const uint32_t*, uint32_t*, int32_t, const uint8_t*);
void copyMasked32C3(const uint32_t*, uint32_t*, int32_t, const uint8_t*);
void fillMasked16uC1(const uint16_t*, uint16_t*, int32_t, const uint8_t*);
void fillMasked16uC3(const uint16_t*, uint16_t*, int32_t, const uint8_t*);
void fillMasked32C1(const uint32_t*, uint32_t*, int32_t, const uint8_t*);
void fillMasked32C3(const uint32_t*, uint32_t*, int32_t, const uint8_t*);
}  // namespace sse2
}  // namespace qx

#define QX_TEST_DECLARE_RUNS(ns)                                 \
    namespace qx {                                               \
    namespace ns {                                               \
    void fill32Run256(void* pDst, uint32_t value, int32_t count); \
    void fill16Run256(void* pDst, uint16_t value, int32_t count); \
    void fill8Run256(void* pDst, uint8_t value, int32_t count);   \
    void zeroRun256(void* pDst, int32_t length);                  \
    void zeroRunString(void* pDst, int32_t length);               \
    }                                                            \
    }
QX_TEST_DECLARE_RUNS(avx)
QX_TEST_DECLARE_RUNS(avx2)

namespace {

using qxtest::GuardedImage;

// A kernel at the levels that have it (null elsewhere), behind one signature:
// masked kernels get the source row (or one element's value) and the mask.
using MaskedFn = std::function<void(const uint8_t* from, uint8_t* dst, int32_t length, const uint8_t* mask)>;

template <class T, class Fn>
MaskedFn masked(Fn fn) {
    if (fn == nullptr) return nullptr;
    return [fn](const uint8_t* from, uint8_t* dst, int32_t length, const uint8_t* mask) {
        fn(reinterpret_cast<const T*>(from), reinterpret_cast<T*>(dst), length, mask);
    };
}

struct MaskedKind {
    const char* name;
    int elem;   // bytes per element
    bool fill;  // from one value instead of a source row
    MaskedFn at[5];
};

// Copies and fills of 1- and 3-byte elements under a mask.
const std::vector<MaskedKind>& maskedCopies8u() {
    static const std::vector<MaskedKind> kinds = {
        {"copyMasked8uC1", 1, false,
         {masked<uint8_t>(qx::sse2::copyMasked8uC1), masked<uint8_t>(qx::ssse3::copyMasked8uC1),
          masked<uint8_t>(qx::sse42::copyMasked8uC1), masked<uint8_t>(qx::avx::copyMasked8uC1), nullptr}},
        {"copyMasked8uC3", 3, false,
         {masked<uint8_t>(qx::sse2::copyMasked8uC3), masked<uint8_t>(qx::ssse3::copyMasked8uC3), nullptr, nullptr,
          nullptr}},
    };
    return kinds;
}

// The masked fills of every element size and the level-0 masked copies of
// 2-, 4-, 6- and 12-byte elements, whose fully selected groups of 8 stream.
const std::vector<MaskedKind>& maskedFillsAndWideCopies() {
    static const std::vector<MaskedKind> kinds = {
        {"fillMasked8uC1", 1, true,
         {masked<uint8_t>(qx::sse2::fillMasked8uC1), masked<uint8_t>(qx::ssse3::fillMasked8uC1),
          masked<uint8_t>(qx::sse42::fillMasked8uC1), masked<uint8_t>(qx::avx::fillMasked8uC1), nullptr}},
        {"fillMasked8uC3", 3, true,
         {masked<uint8_t>(qx::sse2::fillMasked8uC3), masked<uint8_t>(qx::ssse3::fillMasked8uC3), nullptr, nullptr,
          nullptr}},
        {"copyMasked16uC1", 2, false, {masked<uint16_t>(qx::sse2::copyMasked16uC1)}},
        {"copyMasked16uC3", 6, false, {masked<uint16_t>(qx::sse2::copyMasked16uC3)}},
        {"copyMasked32C1", 4, false, {masked<uint32_t>(qx::sse2::copyMasked32C1)}},
        {"copyMasked32C3", 12, false, {masked<uint32_t>(qx::sse2::copyMasked32C3)}},
        {"fillMasked16uC1", 2, true, {masked<uint16_t>(qx::sse2::fillMasked16uC1)}},
        {"fillMasked16uC3", 6, true, {masked<uint16_t>(qx::sse2::fillMasked16uC3)}},
        {"fillMasked32C1", 4, true, {masked<uint32_t>(qx::sse2::fillMasked32C1)}},
        {"fillMasked32C3", 12, true, {masked<uint32_t>(qx::sse2::fillMasked32C3)}},
    };
    return kinds;
}

// The levels of `at` that this processor runs.
template <class Fn>
std::vector<int> levelsOf(const Fn (&at)[5]) {
    std::vector<int> out;
    for (int l : qxtest::levels())
        if (at[l] != nullptr) out.push_back(l);
    return out;
}

// Mask shapes: every byte a different nonzero value (the kernels test for
// nonzero, not for a sign bit), nothing, half at random, whole groups of 8
// and 16 selected between empty ones, and one hole every 17 elements (a hole
// at every phase of a group).
enum MaskShape { allSet, noneSet, randomHalf, groupStripes, sparseHoles, maskShapes };
std::vector<uint8_t> makeMask(MaskShape shape, int length, qxtest::Random& rng) {
    std::vector<uint8_t> m(length);
    for (int i = 0; i < length; ++i) {
        const uint8_t some = uint8_t(1 + (i * 37) % 255);
        switch (shape) {
            case allSet: m[i] = some; break;
            case noneSet: m[i] = 0; break;
            case randomHalf: m[i] = (rng.next() >> 31) ? some : 0; break;
            case groupStripes: m[i] = (i / 8) % 3 != 1 ? some : 0; break;
            default: m[i] = i % 17 == 5 ? 0 : some; break;
        }
    }
    return m;
}

const int kMaskedLengths[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 23, 24, 31, 32, 33, 47, 48, 63, 64, 65, 129, 301};

// Runs one masked kernel over a three-row image (rows an odd number of bytes
// apart) and returns the destination's pixels; checks them against the rule:
// a selected element takes the source element (or the value), any other
// keeps its bytes, and nothing around the rows changes.
std::vector<uint8_t> runMasked(const MaskedKind& k, int level, int length, MaskShape shape, int dstMisalign,
                               int srcMisalign, uint32_t seed) {
    qxtest::Random rng(seed);
    const int rowBytes = length * k.elem, height = 3;
    GuardedImage src(rowBytes, height, rowBytes + 7, srcMisalign), dst(rowBytes, height, rowBytes + 3, dstMisalign);
    src.randomize(rng);
    dst.randomize(rng);
    uint8_t value[12];
    rng.fill(value, sizeof value);
    const std::vector<uint8_t> srcBefore = src.pixels(), before = dst.pixels();
    std::vector<uint8_t> expect = before;
    for (int y = 0; y < height; ++y) {
        const std::vector<uint8_t> mask = makeMask(shape, length, rng);
        k.at[level](k.fill ? value : src.row(y), dst.row(y), length, mask.data());
        for (int i = 0; i < length; ++i)
            if (mask[i])
                for (int b = 0; b < k.elem; ++b)
                    expect[size_t(y) * rowBytes + i * k.elem + b] =
                        k.fill ? value[b] : srcBefore[size_t(y) * rowBytes + i * k.elem + b];
    }
    const std::vector<uint8_t> after = dst.pixels();
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] != expect[i]) {
            ADD_FAILURE() << k.name << " length " << length << " shape " << shape << ": byte " << i << " is "
                          << int(after[i]) << ", expected " << int(expect[i]);
            break;
        }
    }
    EXPECT_EQ("", dst.firstDamage()) << k.name << " length " << length;
    EXPECT_TRUE(src.pixels() == srcBefore && src.intact()) << k.name << " changed its source";
    return after;
}

void checkMaskedKinds(const std::vector<MaskedKind>& kinds) {
    const int misaligns[][2] = {{0, 0}, {1, 0}, {3, 5}, {8, 2}, {13, 1}, {0, 11}};
    for (const MaskedKind& k : kinds) {
        for (int length : kMaskedLengths) {
            for (int shape = 0; shape < maskShapes; ++shape) {
                for (const auto& mis : misaligns) {
                    const uint32_t seed = uint32_t(length * 131 + shape * 7 + mis[0] * 17 + mis[1]);
                    std::vector<uint8_t> level0;
                    for (int level : levelsOf(k.at)) {
                        SCOPED_TRACE(std::string(k.name) + " level " + std::to_string(level));
                        const std::vector<uint8_t> got =
                            runMasked(k, level, length, MaskShape(shape), mis[0], mis[1], seed);
                        if (level == 0)
                            level0 = got;
                        else
                            ASSERT_TRUE(got == level0) << "differs from level 0, length " << length;
                        if (::testing::Test::HasFailure()) return;
                    }
                }
            }
        }
    }
}

// Known bytes by hand: four 1-byte and two 3-byte elements, and the level-0
// 6-byte copy across a fully selected group of 8 and a partial one.
TEST(RegionMaskedKernels, KnownBytes) {
    const uint8_t src[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const uint8_t mask[4] = {0, 0x80, 1, 0};
    for (int level : levelsOf(maskedCopies8u()[0].at)) {
        uint8_t d[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        maskedCopies8u()[0].at[level](src, d + 1, 4, mask);
        const uint8_t expect[6] = {0xEE, 0xEE, 2, 3, 0xEE, 0xEE};
        EXPECT_EQ(0, memcmp(d, expect, 6)) << "copyMasked8uC1 level " << level;
    }
    for (int level : levelsOf(maskedCopies8u()[1].at)) {
        uint8_t d[8];
        memset(d, 0xEE, sizeof d);
        maskedCopies8u()[1].at[level](src, d + 1, 2, mask + 1);
        const uint8_t expect[8] = {0xEE, 1, 2, 3, 4, 5, 6, 0xEE};
        EXPECT_EQ(0, memcmp(d, expect, 8)) << "copyMasked8uC3 level " << level;
        memset(d, 0xEE, sizeof d);
        maskedFillsAndWideCopies()[1].at[level](src + 9, d + 1, 2, mask);
        const uint8_t filled[8] = {0xEE, 0xEE, 0xEE, 0xEE, 10, 11, 12, 0xEE};
        EXPECT_EQ(0, memcmp(d, filled, 8)) << "fillMasked8uC3 level " << level;
    }
    std::vector<uint16_t> s16(3 * 10), d16(3 * 10, 0xEEEE);
    for (int i = 0; i < 30; ++i) s16[i] = uint16_t(0x100 + i);
    const uint8_t m10[10] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 1};
    qx::sse2::copyMasked16uC3(s16.data(), d16.data(), 10, m10);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(i / 3 == 8 ? 0xEEEE : 0x100 + i, d16[i]) << "copyMasked16uC3 sample " << i;
}

TEST(RegionMaskedKernels, MaskedCopiesOfBytesAndTriplesMatchTheRuleAndLevel0) {
    checkMaskedKinds(maskedCopies8u());
}

TEST(RegionMaskedKernels, MaskedFillsAndWideMaskedCopiesMatchTheRuleAndLevel0) {
    checkMaskedKinds(maskedFillsAndWideCopies());
}

// A mask that leaves out some element of every group: a thread writing the
// bytes of the elements left out while the kernel runs loses nothing.
TEST(RegionMaskedKernels, ElementsLeftOutAreNeverStoredTo) {
    std::vector<MaskedKind> kinds = maskedCopies8u();
    for (const MaskedKind& k : maskedFillsAndWideCopies()) kinds.push_back(k);
    const int length = 16 * 4 + 5;
    for (const MaskedKind& k : kinds) {
        for (int level : levelsOf(k.at)) {
            SCOPED_TRACE(std::string(k.name) + " level " + std::to_string(level));
            qxtest::Random rng(77);
            std::vector<uint8_t> src(length * k.elem), dst(length * k.elem, 0), mask(length);
            rng.fill(src.data(), src.size());
            std::vector<uint8_t*> untouched;
            for (int i = 0; i < length; ++i) {
                // Every group of 8 (and 16) has a hole, most elements are selected.
                mask[i] = i % 8 == (i / 8) % 8 ? 0 : uint8_t(1 + i);
                if (!mask[i])
                    for (int b = 0; b < k.elem; ++b) untouched.push_back(&dst[size_t(i) * k.elem + b]);
            }
            const qxtest::ConcurrentWriteResult r = qxtest::writeUntouchedBytesDuring(
                untouched, [&] { k.at[level](src.data(), dst.data(), length, mask.data()); });
            EXPECT_EQ(0u, r.lostWrites) << "of " << r.rounds << " rounds";
            for (int i = 0; i < length; ++i) {
                if (!mask[i]) continue;
                ASSERT_EQ(0, memcmp(&dst[size_t(i) * k.elem], k.fill ? src.data() : &src[size_t(i) * k.elem],
                                    size_t(k.elem)))
                    << "element " << i;
            }
        }
    }
}

// ---- the 16-bit four-sample copy that keeps sample 3 -------------------------------------

using Keep3Fn = void (*)(const uint16_t*, uint16_t*, int32_t);
const Keep3Fn kKeep3[5] = {qx::sse2::copy16uC4Keep3Row, qx::ssse3::copy16uC4Keep3Row, qx::sse42::copy16uC4Keep3Row,
                           qx::avx::copy16uC4Keep3Row, qx::avx2::copy16uC4Keep3Row};

TEST(RegionKeep3Copy, SamplesZeroToTwoCopiedSampleThreeKeptAtEveryLevel) {
    const int widths[] = {0, 1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100};
    const int misaligns[][2] = {{0, 0}, {1, 0}, {2, 3}, {6, 1}, {15, 8}};
    for (int width : widths) {
        for (const auto& mis : misaligns) {
            std::vector<uint8_t> level0;
            for (int level : levelsOf(kKeep3)) {
                SCOPED_TRACE("level " + std::to_string(level) + " width " + std::to_string(width));
                qxtest::Random rng(uint32_t(width * 11 + mis[0] * 3 + mis[1]));
                const int rowBytes = width * 8;
                GuardedImage src(rowBytes, 3, rowBytes + 5, mis[1]), dst(rowBytes, 3, rowBytes + 1, mis[0]);
                src.randomize(rng);
                dst.randomize(rng);
                const std::vector<uint8_t> s = src.pixels(), before = dst.pixels();
                for (int y = 0; y < 3; ++y)
                    kKeep3[level](reinterpret_cast<const uint16_t*>(src.row(y)), reinterpret_cast<uint16_t*>(dst.row(y)),
                                  width * 4);
                const std::vector<uint8_t> after = dst.pixels();
                for (size_t i = 0; i < after.size(); ++i)
                    ASSERT_EQ(i % 8 < 6 ? s[i] : before[i], after[i]) << "byte " << i;
                EXPECT_EQ("", dst.firstDamage());
                if (level == 0)
                    level0 = after;
                else
                    EXPECT_TRUE(after == level0) << "differs from level 0";
            }
        }
    }
}

TEST(RegionKeep3Copy, SampleThreeIsNeverStoredTo) {
    const int width = 37;
    for (int level : levelsOf(kKeep3)) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::vector<uint16_t> src(width * 4), dst(width * 4, 0);
        for (size_t i = 0; i < src.size(); ++i) src[i] = uint16_t(i * 2654435761u >> 7);
        std::vector<uint8_t*> untouched;
        for (int p = 0; p < width; ++p) {
            untouched.push_back(reinterpret_cast<uint8_t*>(&dst[p * 4 + 3]));
            untouched.push_back(reinterpret_cast<uint8_t*>(&dst[p * 4 + 3]) + 1);
        }
        const qxtest::ConcurrentWriteResult r =
            qxtest::writeUntouchedBytesDuring(untouched, [&] { kKeep3[level](src.data(), dst.data(), width * 4); });
        EXPECT_EQ(0u, r.lostWrites) << "of " << r.rounds << " rounds";
        for (int i = 0; i < width * 4; ++i) {
            if (i % 4 == 3) continue;
            ASSERT_EQ(src[i], dst[i]) << "sample " << i;
        }
    }
}

// ---- pattern fills of 12- and 16-byte elements ------------------------------------------

using PatternFn = void (*)(const uint8_t*, void*, int32_t, int32_t);
struct PatternKind {
    const char* name;
    int elem, patternBytes;
    PatternFn at[5];
};
const PatternKind kPatternKinds[] = {
    {"fillPattern32C3", 12, 72,
     {qx::sse2::fillPattern32C3, qx::ssse3::fillPattern32C3, qx::sse42::fillPattern32C3, qx::avx::fillPattern32C3,
      nullptr}},
    {"fillPattern32C4", 16, 32,
     {qx::sse2::fillPattern32C4, qx::ssse3::fillPattern32C4, qx::sse42::fillPattern32C4, qx::avx::fillPattern32C4,
      qx::avx2::fillPattern32C4}},
};

// Every byte of every row at row offset i holds byte i mod (element size) of
// the element, for rows below, at and above each block and vector size, at
// every destination phase modulo 16, streamed or not; the pattern buffer is
// exactly as long as the kernel may read.
TEST(RegionPatternKernels, TwelveAndSixteenByteElementsInPhaseAtEveryLevel) {
    const int lengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 33, 100};
    for (const PatternKind& k : kPatternKinds) {
        uint8_t element[16];
        for (int b = 0; b < k.elem; ++b) element[b] = uint8_t(0x31 + 29 * b);
        std::vector<uint8_t> pattern(k.patternBytes);
        for (int i = 0; i < k.patternBytes; ++i) pattern[i] = element[i % k.elem];
        for (int n : lengths) {
            for (int misalign = 0; misalign < 16; ++misalign) {
                for (int nonTemporal = 0; nonTemporal < 2; ++nonTemporal) {
                    std::vector<uint8_t> level0;
                    for (int level : levelsOf(k.at)) {
                        SCOPED_TRACE(std::string(k.name) + " level " + std::to_string(level) + " elements " +
                                     std::to_string(n) + " misalign " + std::to_string(misalign) + " streamed " +
                                     std::to_string(nonTemporal));
                        const int rowBytes = n * k.elem;
                        qxtest::Random rng(uint32_t(n * 16 + misalign));
                        GuardedImage dst(rowBytes, 3, rowBytes + 13, misalign);
                        dst.randomize(rng);
                        for (int y = 0; y < 3; ++y) k.at[level](pattern.data(), dst.row(y), rowBytes, nonTemporal);
                        const std::vector<uint8_t> after = dst.pixels();
                        for (size_t i = 0; i < after.size(); ++i)
                            ASSERT_EQ(element[(i % size_t(rowBytes)) % k.elem], after[i]) << "byte " << i;
                        ASSERT_EQ("", dst.firstDamage());
                        if (level == 0)
                            level0 = after;
                        else
                            ASSERT_TRUE(after == level0);
                    }
                }
            }
        }
    }
}

// ---- 256-bit run fills of levels 3 and 4 ------------------------------------------------

struct RunKind {
    const char* name;
    int elem;
    std::function<void(int level, void* dst, const uint8_t* value, int32_t count)> call;
};
template <class T>
T valueOf(const uint8_t* v) {
    T x;
    memcpy(&x, v, sizeof x);
    return x;
}
const RunKind kRunKinds[] = {
    {"fill32Run256", 4,
     [](int l, void* d, const uint8_t* v, int32_t n) {
         (l == 3 ? qx::avx::fill32Run256 : qx::avx2::fill32Run256)(d, valueOf<uint32_t>(v), n);
     }},
    {"fill16Run256", 2,
     [](int l, void* d, const uint8_t* v, int32_t n) {
         (l == 3 ? qx::avx::fill16Run256 : qx::avx2::fill16Run256)(d, valueOf<uint16_t>(v), n);
     }},
    {"fill8Run256", 1,
     [](int l, void* d, const uint8_t* v, int32_t n) { (l == 3 ? qx::avx::fill8Run256 : qx::avx2::fill8Run256)(d, v[0], n); }},
    {"zeroRun256", 0, [](int l, void* d, const uint8_t*, int32_t n) { (l == 3 ? qx::avx::zeroRun256 : qx::avx2::zeroRun256)(d, n); }},
    {"zeroRunString", 0,
     [](int l, void* d, const uint8_t*, int32_t n) { (l == 3 ? qx::avx::zeroRunString : qx::avx2::zeroRunString)(d, n); }},
};

// Byte i of a run holds byte i mod (element size) of the value in memory
// order (zero for the zero fills) at every destination phase modulo 32,
// for runs below, at and above the vector and block sizes; both levels give
// the same bytes.
TEST(RegionRunFills, ElementsInPhaseAtEveryAlignmentOnLevels3And4) {
    QX_REQUIRE_LEVEL(3);
    const int counts[] = {0, 1, 2, 3, 5, 7, 8, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 95, 96, 97, 127, 128, 129, 257, 1000};
    const uint8_t value[4] = {0x9C, 0x21, 0xF3, 0x47};
    for (const RunKind& k : kRunKinds) {
        const int elem = k.elem == 0 ? 1 : k.elem;
        for (int n : counts) {
            for (int misalign = 0; misalign < 32; ++misalign) {
                std::vector<uint8_t> level3;
                for (int level = 3; level <= qxtest::machineLevel(); ++level) {
                    SCOPED_TRACE(std::string(k.name) + " level " + std::to_string(level) + " count " +
                                 std::to_string(n) + " misalign " + std::to_string(misalign));
                    qxtest::Random rng(uint32_t(n * 32 + misalign));
                    GuardedImage dst(n * elem, 1, n * elem, misalign);
                    dst.randomize(rng);
                    k.call(level, dst.data(), value, n);
                    const std::vector<uint8_t> after = dst.pixels();
                    for (size_t i = 0; i < after.size(); ++i)
                        ASSERT_EQ(k.elem == 0 ? 0 : value[i % size_t(elem)], after[i]) << "byte " << i;
                    ASSERT_EQ("", dst.firstDamage());
                    if (level == 3)
                        level3 = after;
                    else
                        ASSERT_TRUE(after == level3);
                }
            }
        }
    }
}

}  // namespace
