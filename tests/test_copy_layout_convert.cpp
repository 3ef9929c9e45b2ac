// Depth conversion: 8u to 16u, 16u to 8u with saturation, 16u to 32s.
#include "fake_cpu.h"
#include "test_copy_layout_support.h"

using layouttest::StepKind;
using qxtest::GuardedImage;

namespace {

using ConvertFn = ResultCode (*)(int level, const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, RegionSize roi);

// Each expansion is a lambda without captures, so it decays to a ConvertFn. The casts take their
// pointer types from arguments 0 and 2 of the function named, which lets one byte-pointer
// signature serve three forms with different sample types.
#define QX_CONVERT_CALL(name)                                                                              \
    [](int level, const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, RegionSize r) -> ResultCode {     \
        return qxtest::impl(qx::tables::name, level)(reinterpret_cast<qx::ArgOf<decltype(::name), 0>>(s), ss, \
                                                     reinterpret_cast<qx::ArgOf<decltype(::name), 2>>(d), ds, r); \
    }

// One row per conversion. The byte widths drive buffer sizes, steps and the model in convertRow,
// so a wrong width here gives wrong expectations as well as wrong calls.
struct Convert {
    const char* name;
    ConvertFn call;
    int from, to;      // sample bytes
    bool checksSteps;  // the 16u to 32s form accepts any step
};

const Convert kConverts[] = {
    {"8u16u", QX_CONVERT_CALL(zebiConvert_8u16u_C1R), 1, 2, true},
    {"16u8u", QX_CONVERT_CALL(zebiConvert_16u8u_C1R), 2, 1, true},
    {"16u32s", QX_CONVERT_CALL(zebiConvert_16u32s_C1R), 2, 4, false},
};

// Zero-extends a sample of 1 or 2 bytes. Clearing v first matters because memcpy fills only the
// low bytes, in little-endian order: bytes 34 12 (hex) give 0x1234. Copying also allows the odd
// addresses the shift loops produce.
uint32_t sampleAt(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    memcpy(&v, p, size_t(bytes));
    return v;
}

// The destination row from a source row: widen, or saturate to 255.
void convertRow(const Convert& c, const uint8_t* s, uint8_t* d, int n) {
    for (int i = 0; i < n; ++i) {
        uint32_t v = sampleAt(s + i * c.from, c.from);
        // Saturate before the copy below, which keeps only the low bytes: 256 would otherwise be
        // stored as 0 instead of 255. The widening forms skip this and get zero high bytes from v.
        if (c.to == 1 && v > 255) v = 255;
        memcpy(d + i * c.to, &v, size_t(c.to));
    }
}

// The result is packed, w * c.to bytes per row without step padding, while the source is read
// through row(y), so the same code serves any step.
std::vector<uint8_t> expected(const Convert& c, const GuardedImage& src, const GuardedImage& dst, int w, int h) {
    std::vector<uint8_t> out = dst.pixels();
    for (int y = 0; y < h; ++y) convertRow(c, src.row(y), &out[size_t(y) * w * c.to], w);
    return out;
}

TEST(Convert, KnownValues) {
    qxtest::forEachLevel([&](int level) {
        // The values sit on both sides of the 8-bit limit and of the 16-bit sign bit. Six samples
        // make a source step of 12 bytes and destination steps of 6 and 24.
        const uint16_t in16[6] = {0, 1, 255, 256, 32768, 65535};
        uint8_t out8[6] = {};
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiConvert_16u8u_C1R, level)(in16, 12, out8, 6, {6, 1}));
        const uint8_t want8[6] = {0, 1, 255, 255, 255, 255};
        EXPECT_EQ(0, memcmp(want8, out8, 6));
        int32_t out32[6] = {};
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiConvert_16u32s_C1R, level)(in16, 12, out32, 24, {6, 1}));
        // A kernel that sign-extended would give -1 here and -32768 for the sample before it.
        EXPECT_EQ(65535, out32[5]);
        EXPECT_EQ(32768, out32[4]);
        const uint8_t in8[2] = {255, 7};
        // The nonzero fill exposes a kernel that writes only the low byte: the first sample would
        // read 0xAAFF rather than 255.
        uint16_t out16[2] = {0xAAAA, 0xAAAA};
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiConvert_8u16u_C1R, level)(in8, 2, out16, 4, {2, 1}));
        EXPECT_EQ(255, out16[0]);
        EXPECT_EQ(7, out16[1]);
    });
}

TEST(Convert, EveryLevelConvertsEveryShape) {
    std::vector<int> widths = layouttest::awkwardWidths();
    widths.push_back(100);
    widths.push_back(200);
    if (qxtest::emulated()) widths = {1, 15, 17, 33, 65, 100};
    // One generator is shared by the whole test, so the pixels of a case depend on the cases and
    // levels run before it.
    qxtest::Random rng(6);
    for (const Convert& c : kConverts) {
        SCOPED_TRACE(c.name);
        for (int w : widths)
            for (int h : {1, 3})
                for (const StepKind& k : layouttest::stepKinds()) {
                    // The forms that check steps reject negative ones, which
                    // ChecksInOrderWriteNothing covers, so only 16u32s runs these kinds.
                    if (k.negative && c.checksSteps) continue;
                    // The two shifts vary separately, so source and destination also meet at
                    // different alignments relative to each other.
                    for (int srcShift : {0, 1})
                        for (int dstShift : {0, 1, 2}) {
                            SCOPED_TRACE(layouttest::caseName("", w, h, k) + " shifts " + std::to_string(srcShift) + "," +
                                         std::to_string(dstShift));
                            qxtest::forEachLevel([&](int level) {
                                GuardedImage src(w * c.from, h, layouttest::stepFor(k, w * c.from), k.misalign + srcShift);
                                GuardedImage dst(w * c.to, h, layouttest::stepFor(k, w * c.to), k.misalign + dstShift);
                                src.randomize(rng);
                                dst.randomize(rng);
                                // Taken before the call, because expected starts from the
                                // destination's current pixels.
                                const std::vector<uint8_t> want = expected(c, src, dst, w, h);
                                ASSERT_EQ(resultOk, c.call(level, src.data(), src.step(), dst.data(), dst.step(), {w, h}));
                                ASSERT_TRUE(layouttest::regionIs(dst, want));
                            });
                        }
                }
    }
}

// Pointers, then sizes, then (8u16u and 16u8u only) steps.
TEST(Convert, ChecksInOrderWriteNothing) {
    struct Case {
        bool srcNull, dstNull;
        int srcStep, dstStep, w, h;
        ResultCode steps, anyStep;  // expected for the forms with and without step checks
    };
    // The first four rows each hold two kinds of fault, and the result shows which is reported
    // first: a null source with width 0 gives the null pointer code, and width 0 with zero steps
    // gives the size code. The last three have only a bad step, which 16u32s accepts.
    const Case cases[] = {
        {true, false, 64, 64, 0, 1, resultNullPointer, resultNullPointer},
        {false, true, 0, 0, 1, 1, resultNullPointer, resultNullPointer},
        {false, false, 0, 0, 0, 1, resultBadSize, resultBadSize},
        {false, false, -4, 64, 1, -2, resultBadSize, resultBadSize},
        {false, false, 64, 0, 1, 1, resultBadStep, resultOk},
        {false, false, -64, 64, 1, 1, resultBadStep, resultOk},
        {false, false, 64, -64, 1, 1, resultBadStep, resultOk},
    };
    for (const Convert& c : kConverts) {
        SCOPED_TRACE(c.name);
        qxtest::forEachLevel([&](int level) {
            for (const Case& k : cases) {
                // Pointers start in the middle, at 128, leaving room on both sides for the small
                // regions and the negative steps.
                std::vector<uint8_t> src(256, 1), dst(256, 0x5A);
                const ResultCode want = c.checksSteps ? k.steps : k.anyStep;
                EXPECT_EQ(want, c.call(level, k.srcNull ? nullptr : src.data() + 128, k.srcStep,
                                       k.dstNull ? nullptr : dst.data() + 128, k.dstStep, {k.w, k.h}));
                // A successful call rewrites its destination sample, so the fill can be expected
                // to survive only when an error is returned.
                if (want != resultOk) {
                    for (uint8_t b : dst) ASSERT_EQ(0x5A, b);
                }
            }
        });
    }
}

// The 16u to 32s form walks any step: zero repeats the first source row,
// negative steps go toward lower addresses.
TEST(Convert, WideningToInt32AcceptsZeroAndNegativeSteps) {
    qxtest::forEachLevel([&](int level) {
        uint16_t src[3][40];
        // The smallest value is 65535 - 2000 - 39 = 63496, so the top bit is set throughout and a
        // sign extension would show in any sample. The 1000 per row tells the rows apart.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 40; ++x) src[y][x] = uint16_t(65535 - 1000 * y - x);
        int32_t dst[3][40] = {};
        // With source step 0, the three destination rows, 40 * 4 = 160 bytes apart, must equal
        // source row 0.
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiConvert_16u32s_C1R, level)(src[0], 0, dst[0], 160, {40, 3}));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(65535 - x, dst[y][x]);
        // Both walks start at the last row and move up by one row, 80 and 160 bytes, so row y
        // still lands in row y. Rows 1 and 2 differ from what the previous call left, so stale
        // results would be noticed.
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiConvert_16u32s_C1R, level)(src[2], -80, dst[2], -160, {40, 3}));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(65535 - 1000 * y - x, dst[y][x]);
    });
}

// Processors whose largest cache is small make large conversions stream; the
// bytes are those of ordinary stores. With the cache known only from its
// leaf-2 descriptor the line size is 0, and the level 2 and 3 widening then
// writes with ordinary stores instead of aligning to a zero-byte line.
void addCache(qxtest::FakeCpu& cpu, uint32_t index, uint32_t type, uint32_t line, uint32_t ways, uint32_t sets) {
    // CPUID leaf 4 stores line size, ways and sets each minus one; the 2 shifted by 5 is the cache
    // level. The size is their product: 64 * 4 * 256 = 65536 bytes.
    cpu.leaf(4, index, type | (2u << 5), (line - 1) | ((ways - 1) << 22), sets - 1, 0);
}

TEST(Convert, StreamingConversionsWriteTheSameBytes) {
    struct Cpu {
        const char* what;
        bool leaf4;
    };
    // The smallest case is 701 * 520 samples at 1 + 2 bytes, 1093560 bytes against 1048576 in 1
    // MiB. Lowering either dimension can drop below that. The odd width also makes packed rows
    // start at changing alignments.
    const int w = 701, h = qxtest::emulated() ? 520 : 560;  // traffic above 1 MiB for every form
    for (const Cpu& cpu : {Cpu{"leaf-4 cache of 64 KiB", true}, Cpu{"leaf-2 descriptor only (line size 0)", false}}) {
        SCOPED_TRACE(cpu.what);
        qxtest::FakeCpu fake;
        if (cpu.leaf4) {
            addCache(fake, 0, 3, 64, 4, 256);  // 64 KiB unified, 64-byte lines
        } else {
            fake.maxLeaf(2).leaf(2, 0, 0x01, 0x43, 0, 0);  // 512 KiB from descriptor 0x43
        }
        fake.install();
        for (const Convert& c : kConverts) {
            SCOPED_TRACE(c.name);
            for (int dstShift : {0, 2, 1}) {
                std::vector<uint8_t> srcBuf(size_t(w) * h * c.from + 64), dstBuf(size_t(w) * h * c.to + 128);
                qxtest::Random rng(21);
                rng.fill(srcBuf.data(), srcBuf.size());
                uint8_t* s = srcBuf.data();
                // The added offset is 1 to 64, never 0: an address already on a 64-byte boundary
                // moves a full 64. That keeps d[-1] inside the buffer, and the 128 spare bytes
                // cover the offset, the shift and the byte checked after the end.
                uint8_t* d = dstBuf.data() + (64 - reinterpret_cast<uintptr_t>(dstBuf.data()) % 64) + dstShift;
                std::vector<uint8_t> want(size_t(w) * h * c.to);
                // Rows are packed on both sides, so the whole image can be modelled as a single
                // row of w * h samples.
                convertRow(c, s, want.data(), w * h);
                qxtest::forEachLevel([&](int level) {
                    // Refilled for each level, so bytes left by the previous level cannot pass for
                    // this one's output.
                    memset(dstBuf.data(), 0x33, dstBuf.size());
                    ASSERT_EQ(resultOk, c.call(level, s, w * c.from, d, w * c.to, {w, h}));
                    ASSERT_EQ(0, memcmp(want.data(), d, want.size())) << "shift " << dstShift;
                    ASSERT_EQ(0x33, d[want.size()]);
                    ASSERT_EQ(0x33, d[-1]);
                });
            }
        }
    }
}

}  // namespace
