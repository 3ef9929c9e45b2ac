// Region fills and the internal constant fills: at every level, every
// written byte at row offset i holds byte i mod (pixel size) of the value
// whatever the row's alignment, the other channels and every byte around
// the region keep theirs; the argument checks and their order; regions
// large enough to stream.
#include <string.h>

#include <functional>
#include <vector>

#include "core.h"
#include "fake_cpu.h"
#include "qxtest.h"
#include "testing.h"

#define QX_TEST_DECLARE_FILLS(ns)                                                                          \
    namespace qx {                                                                                         \
    namespace ns {                                                                                         \
    ResultCode QXIP_CALL fill16uC1(uint16_t value, uint16_t* pDst, int32_t dstStep, RegionSize roiSize);   \
    ResultCode QXIP_CALL fill16uC3(const uint16_t value[3], uint16_t* pDst, int32_t dstStep, RegionSize);  \
    ResultCode QXIP_CALL fill16uC4(const uint16_t value[4], uint16_t* pDst, int32_t dstStep, RegionSize);  \
    ResultCode QXIP_CALL fill8uAC4(const uint8_t value[3], uint8_t* pDst, int32_t dstStep, RegionSize);    \
    ResultCode QXIP_CALL fill8uC3(const uint8_t value[3], uint8_t* pDst, int32_t dstStep, RegionSize);     \
    }                                                                                                      \
    }
QX_TEST_DECLARE_FILLS(sse2)
QX_TEST_DECLARE_FILLS(ssse3)
QX_TEST_DECLARE_FILLS(sse42)
QX_TEST_DECLARE_FILLS(avx)
QX_TEST_DECLARE_FILLS(avx2)
namespace qx {
namespace sse2 { void fillPattern32(const uint8_t*, void*, int32_t, int32_t); }
namespace ssse3 { void fillPattern32(const uint8_t*, void*, int32_t, int32_t); }
namespace sse42 { void fillPattern32(const uint8_t*, void*, int32_t, int32_t); }
namespace avx { void fillPattern32(const uint8_t*, void*, int32_t, int32_t); }
namespace avx2 { void fill32Avx2(const uint32_t*, void*, int32_t, int32_t, int32_t); }
}  // namespace qx

namespace {

using qxtest::FakeCpu;
using qxtest::GuardedImage;

template <class T>
struct PerLevel {
    T at[5];
};
#define QX_PER_LEVEL(name) {{qx::sse2::name, qx::ssse3::name, qx::sse42::name, qx::avx::name, qx::avx2::name}}
const PerLevel<decltype(&qx::sse2::fill16uC1)> kFill16uC1 = QX_PER_LEVEL(fill16uC1);
const PerLevel<decltype(&qx::sse2::fill16uC3)> kFill16uC3 = QX_PER_LEVEL(fill16uC3);
const PerLevel<decltype(&qx::sse2::fill16uC4)> kFill16uC4 = QX_PER_LEVEL(fill16uC4);
const PerLevel<decltype(&qx::sse2::fill8uAC4)> kFill8uAC4 = QX_PER_LEVEL(fill8uAC4);
const PerLevel<decltype(&qx::sse2::fill8uC3)> kFill8uC3 = QX_PER_LEVEL(fill8uC3);

uint16_t u16(const uint8_t* v) { return uint16_t(v[0] | (v[1] << 8)); }
uint16_t* as16(uint8_t* p) { return reinterpret_cast<uint16_t*>(p); }

// A fill as seen from memory: each pixel is `stride` bytes apart and its
// first `written` bytes take the value's bytes; the rest keep theirs.
// `valueBytes` is what the call reads (a pointer or a single sample).
using FillCall = std::function<ResultCode(int level, const uint8_t* value, uint8_t* dst, int32_t step, RegionSize)>;
struct FillKind {
    const char* name;
    int stride, written;
    bool takesValueArray;  // null value array is a check
    FillCall call;
};

const std::vector<FillKind>& fillKinds() {
    static const std::vector<FillKind> kinds = {
        {"zebiSet_8u_C1R", 1, 1, false,
         [](int l, const uint8_t* v, uint8_t* d, int32_t s, RegionSize r) {
             return qxtest::impl(qx::tables::zebiSet_8u_C1R, l)(v[0], d, s, r);
         }},
        {"zebiSet_8u_C4R", 4, 4, true,
         [](int l, const uint8_t* v, uint8_t* d, int32_t s, RegionSize r) {
             return qxtest::impl(qx::tables::zebiSet_8u_C4R, l)(v, d, s, r);
         }},
        {"zebiSet_8u_C3CR", 3, 1, false,
         [](int l, const uint8_t* v, uint8_t* d, int32_t s, RegionSize r) {
             return qxtest::impl(qx::tables::zebiSet_8u_C3CR, l)(v[0], d, s, r);
         }},
        {"zebiSet_8u_C4CR", 4, 1, false,
         [](int l, const uint8_t* v, uint8_t* d, int32_t s, RegionSize r) {
             return qxtest::impl(qx::tables::zebiSet_8u_C4CR, l)(v[0], d, s, r);
         }},
        {"zebiSet_16u_C3CR", 6, 2, false,
         [](int l, const uint8_t* v, uint8_t* d, int32_t s, RegionSize r) {
             return qxtest::impl(qx::tables::zebiSet_16u_C3CR, l)(u16(v), as16(d), s, r);
         }},
        {"zebiSet_16u_C1R", 2, 2, false,
         [](int l, const uint8_t* v, uint8_t* d, int32_t s, RegionSize r) {
             return qxtest::impl(qx::tables::zebiSet_16u_C1R, l)(u16(v), as16(d), s, r);
         }},
        {"fill16uC1", 2, 2, false,
         [](int l, const uint8_t* v, uint8_t* d, int32_t s, RegionSize r) {
             return kFill16uC1.at[l](u16(v), as16(d), s, r);
         }},
        {"fill16uC3", 6, 6, true,
         [](int l, const uint8_t* v, uint8_t* d, int32_t s, RegionSize r) {
             return kFill16uC3.at[l](reinterpret_cast<const uint16_t*>(v), as16(d), s, r);
         }},
        {"fill16uC4", 8, 8, true,
         [](int l, const uint8_t* v, uint8_t* d, int32_t s, RegionSize r) {
             return kFill16uC4.at[l](reinterpret_cast<const uint16_t*>(v), as16(d), s, r);
         }},
        {"fill8uAC4", 4, 3, true,
         [](int l, const uint8_t* v, uint8_t* d, int32_t s, RegionSize r) { return kFill8uAC4.at[l](v, d, s, r); }},
        {"fill8uC3", 3, 3, true,
         [](int l, const uint8_t* v, uint8_t* d, int32_t s, RegionSize r) { return kFill8uC3.at[l](v, d, s, r); }},
    };
    return kinds;
}

// The bytes a row of `width` pixels spans from the first written byte.
int spanOf(const FillKind& k, int width) { return (width - 1) * k.stride + k.written; }

// Fills and checks every byte of the region and its surroundings.
void expectFilled(const FillKind& k, int level, const uint8_t* value, GuardedImage& img, int width) {
    const std::vector<uint8_t> before = img.pixels();
    ASSERT_EQ(resultOk, k.call(level, value, img.data(), img.step(), {width, img.height()}))
        << k.name << " width " << width;
    const std::vector<uint8_t> after = img.pixels();
    const int span = img.rowBytes();
    for (int y = 0; y < img.height(); ++y) {
        for (int i = 0; i < span; ++i) {
            const int b = i % k.stride;
            const size_t at = size_t(y) * span + i;
            // With a zero step every row is the same memory.
            const uint8_t expect = b < k.written ? value[b] : before[img.step() == 0 ? i : at];
            if (after[at] != expect) {
                ADD_FAILURE() << k.name << " width " << width << " height " << img.height() << " step " << img.step()
                              << ": row " << y << " byte " << i << " is " << int(after[at]) << ", expected "
                              << int(expect);
                return;
            }
        }
    }
    EXPECT_EQ("", img.firstDamage()) << k.name << " width " << width;
}

// Fills a region of whole pixels with a random value and checks every
// row and the bytes around them.
void fillWholePixels(const FillKind& k, int level, qxtest::Random& rng, GuardedImage& img, int width) {
    uint8_t value[8];
    rng.fill(value, sizeof value);
    const int rowBytes = img.rowBytes(), height = img.height();
    ASSERT_EQ(resultOk, k.call(level, value, img.data(), img.step(), {width, height}));
    std::vector<uint8_t> expect(static_cast<size_t>(rowBytes));
    for (int i = 0; i < rowBytes; ++i) expect[i] = value[i % k.stride];
    for (int y = 0; y < height; ++y)
        ASSERT_EQ(0, memcmp(img.row(y), expect.data(), rowBytes)) << k.name << " row " << y;
    EXPECT_TRUE(img.intact()) << k.name;
}

const uint8_t kValue[8] = {0x11, 0xE2, 0x33, 0xC4, 0x55, 0xA6, 0x77, 0x98};

TEST(RegionFill, ChecksComeInOrderAndWriteNothing) {
    uint8_t dst[64];
    memset(dst, 0x3C, sizeof dst);
    qxtest::forEachLevel([&](int level) {
        for (const FillKind& k : fillKinds()) {
            SCOPED_TRACE(k.name);
            EXPECT_EQ(resultNullPointer, k.call(level, kValue, nullptr, 8, {0, 0}));
            EXPECT_EQ(resultNullPointer, k.call(level, kValue, nullptr, 8, {4, 4}));
            EXPECT_EQ(resultBadSize, k.call(level, kValue, dst, 8, {0, 4}));
            EXPECT_EQ(resultBadSize, k.call(level, kValue, dst, 8, {-2, 0}));
            EXPECT_EQ(resultBadSize, k.call(level, kValue, dst, 8, {4, 0}));
            EXPECT_EQ(resultBadSize, k.call(level, kValue, dst, 8, {4, -1}));
            if (k.takesValueArray) {
                // The destination is tested first, then the value array, then sizes.
                EXPECT_EQ(resultNullPointer, k.call(level, nullptr, dst, 8, {0, 0}));
                EXPECT_EQ(resultNullPointer, k.call(level, nullptr, nullptr, 8, {4, 4}));
            }
            for (uint8_t b : dst) ASSERT_EQ(0x3C, b);
        }
    });
}

TEST(RegionFill, KnownBytesOfTwoPixels) {
    // Two pixels at an odd address, worked out by hand.
    struct Case {
        int kind;
        std::vector<uint8_t> expect;  // over the two pixels' span; 0xEE = untouched
    };
    const Case cases[] = {
        {0, {0x11, 0x11}},
        {1, {0x11, 0xE2, 0x33, 0xC4, 0x11, 0xE2, 0x33, 0xC4}},
        {2, {0x11, 0xEE, 0xEE, 0x11}},
        {3, {0x11, 0xEE, 0xEE, 0xEE, 0x11}},
        {4, {0x11, 0xE2, 0xEE, 0xEE, 0xEE, 0xEE, 0x11, 0xE2}},
        {7, {0x11, 0xE2, 0x33, 0xC4, 0x55, 0xA6, 0x11, 0xE2, 0x33, 0xC4, 0x55, 0xA6}},
        {9, {0x11, 0xE2, 0x33, 0xEE, 0x11, 0xE2, 0x33}},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            const FillKind& k = fillKinds()[c.kind];
            uint8_t buf[32];
            memset(buf, 0xEE, sizeof buf);
            ASSERT_EQ(resultOk, k.call(level, kValue, buf + 1, 100, {2, 1}));
            EXPECT_EQ(0xEE, buf[0]) << k.name;
            EXPECT_EQ(0, memcmp(buf + 1, c.expect.data(), c.expect.size())) << k.name;
            for (size_t i = 1 + c.expect.size(); i < sizeof buf; ++i) EXPECT_EQ(0xEE, buf[i]) << k.name;
        }
    });
}

TEST(RegionFill, AwkwardWidthsStepsAndAlignments) {
    const int widths[] = {1, 2, 3, 5, 8, 15, 16, 17, 21, 31, 32, 33, 63, 64, 65, 127, 128, 129, 511, 512, 513, 1100, 2049, 4133};
    qxtest::Random rng(41);
    qxtest::forEachLevel([&](int level) {
        int turn = 0;
        for (const FillKind& k : fillKinds()) {
            for (int width : widths) {
                const int span = spanOf(k, width);
                for (int variant = 0; variant < 6; ++variant, ++turn) {
                    // Packed (joined where the fill joins), padded by odd
                    // amounts so rows start at many residues, negative, zero.
                    int step = span + (k.stride - k.written), height = 3;
                    if (variant == 1) step = span + 1 + 2 * (turn % 23);
                    if (variant == 2) step = -(span + 7), height = 2;
                    if (variant == 3) step = 0;
                    if (variant == 4) step = span + 64;
                    if (variant == 5) height = 1;
                    const int misalign = (turn * 29) % 64;
                    GuardedImage img(span, height, step, misalign);
                    img.randomize(rng);
                    uint8_t value[8];
                    rng.fill(value, sizeof value);
                    expectFilled(k, level, value, img, width);
                    if (::testing::Test::HasFailure()) return;
                }
            }
        }
    });
}

TEST(RegionFill, PackedRegionsOfAMebibyteAndMore) {
    // Joined into one row of 1 MiB and more, below the streaming sizes of
    // level 4: the bodies the level-4 fills write with the string store, at
    // row starts of several residues modulo 64.
    qxtest::Random rng(47);
    qxtest::forEachLevel([&](int level) {
        int turn = 0;
        for (const FillKind& k : fillKinds()) {
            if (k.written != k.stride) continue;
            const int width = 1024 / k.stride * 3 + 1, rowBytes = width * k.stride;
            const int height = 0x100000 / rowBytes + 2;
            GuardedImage img(rowBytes, height, rowBytes, (turn++ * 13) % 64);
            fillWholePixels(k, level, rng, img, width);
            if (::testing::Test::HasFatalFailure()) return;
        }
    });
}

TEST(RegionFill, FourByteValueAtEveryRowResidue) {
    // zebiSet_8u_C4R and the 32-bit pattern fills on rows starting at every
    // residue modulo 64: each pixel reads 1, 2, 3, 4.
    const uint8_t value[4] = {1, 2, 3, 4};
    qxtest::forEachLevel([&](int level) {
        for (int width : {1, 3, 4, 9, 16, 17, 40, 100}) {
            for (int mis = 0; mis < 64; ++mis) {
                GuardedImage img(width * 4, 1, width * 4, mis);
                expectFilled(fillKinds()[1], level, value, img, width);
                // The row kernels that the 32-bit fills of other parts call.
                GuardedImage raw(width * 4, 2, width * 4 + 5, mis);
                if (level < 4) {
                    uint8_t pattern[32];
                    for (int i = 0; i < 32; ++i) pattern[i] = value[i % 4];
                    using K = void (*)(const uint8_t*, void*, int32_t, int32_t);
                    const K kernels[4] = {qx::sse2::fillPattern32, qx::ssse3::fillPattern32, qx::sse42::fillPattern32,
                                          qx::avx::fillPattern32};
                    for (int y = 0; y < 2; ++y) kernels[level](pattern, raw.row(y), width * 4, y);
                } else {
                    uint32_t v;
                    memcpy(&v, value, 4);
                    qx::avx2::fill32Avx2(&v, raw.data(), raw.step(), width, 2);
                }
                for (int y = 0; y < 2; ++y)
                    for (int i = 0; i < width * 4; ++i) ASSERT_EQ(value[i % 4], raw.row(y)[i]) << mis << " " << width;
                ASSERT_TRUE(raw.intact());
            }
        }
    });
}

TEST(RegionFill, LargeRegionsStream) {
    // Above 0x80000 bytes and a 256 KiB cache at levels 0 to 3, above
    // 6 MiB at level 4, packed and padded. Under emulation level 4 keeps one
    // fill of the three-channel kind and one plain one.
    FakeCpu cpu;
    cpu.leaf(4, 0, 0x63u, (15u << 22) | 63u, 255, 0);  // 256 KiB unified cache
    cpu.install();
    qxtest::Random rng(43);
    qxtest::forEachLevel([&](int level) {
        const int targetBytes = level < 4 ? 0x90000 : 0x640000;
        int kindIndex = 0;
        for (const FillKind& k : fillKinds()) {
            const int index = kindIndex++;
            if (k.written != k.stride) continue;  // the single-sample fills never stream
            if (level == 4 && qxtest::emulated() && index != 0 && index != 10) continue;
            const int width = 2048 / k.stride * 3 + 1;
            const int rowBytes = width * k.stride;
            const int height = targetBytes / rowBytes + 1;
            GuardedImage img(rowBytes, height, index % 2 ? rowBytes : rowBytes + 3, index % 4);
            fillWholePixels(k, level, rng, img, width);
            if (::testing::Test::HasFatalFailure()) return;
        }
    });
}

TEST(RegionFill, AlphaBytesAreNeverTouched) {
    // fill8uAC4 over pixels whose fourth bytes are all distinct.
    qxtest::forEachLevel([&](int level) {
        for (int width : {1, 2, 7, 64}) {
            std::vector<uint8_t> img(size_t(width) * 4 * 2 + 8);
            for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(i * 13 + 1);
            const std::vector<uint8_t> before(img);
            const uint8_t value[3] = {9, 8, 7};
            ASSERT_EQ(resultOk, kFill8uAC4.at[level](value, img.data(), width * 4 + 4, {width, 2}));
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < width; ++x) {
                    const size_t p = size_t(y) * (width * 4 + 4) + size_t(x) * 4;
                    EXPECT_EQ(9, img[p]);
                    EXPECT_EQ(8, img[p + 1]);
                    EXPECT_EQ(7, img[p + 2]);
                    EXPECT_EQ(before[p + 3], img[p + 3]);
                }
            }
        }
    });
}

}  // namespace
