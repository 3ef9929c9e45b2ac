// Channel copies between one-, three- and four-channel images (8-bit and
// 16-bit) and the colour-byte copies of four-channel pixels.
#include <algorithm>

#include "test_copy_layout_support.h"

using layouttest::StepKind;
using qxtest::GuardedImage;

namespace {

using CopyFn = ResultCode (*)(int level, const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                              RegionSize roi);

#define QX_COPY_CALL(name)                                                                                  \
    [](int level, const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, RegionSize r) -> ResultCode {      \
        return qxtest::impl(qx::tables::name, level)(reinterpret_cast<qx::ArgOf<decltype(::name), 0>>(s), ss, \
                                                     reinterpret_cast<qx::ArgOf<decltype(::name), 2>>(d), ds, r); \
    }

// Per pixel j of a row: `bytes` bytes from source offset j*srcStride to
// destination offset j*dstStride. Channels: how many channel-of-interest
// positions the side has (1 when its pointer is a pixel pointer). A row of
// a side spans from its first moved byte to the last moved byte of its last
// pixel, so the guards catch any touch beyond the channel of interest.
// Colour copies (3 bytes of 3- or 4-byte pixels) own their whole pixels.
struct ChannelCopy {
    const char* name;
    CopyFn call;
    int srcStride, dstStride, bytes;
    int srcChannels, dstChannels;
    int sample;  // bytes per sample (channel offsets are multiples of it)
};

const ChannelCopy kCopies[] = {
    {"8u_C1C3R", QX_COPY_CALL(zebiCopy_8u_C1C3R), 1, 3, 1, 1, 3, 1},
    {"8u_C1C4R", QX_COPY_CALL(zebiCopy_8u_C1C4R), 1, 4, 1, 1, 4, 1},
    {"8u_C3C1R", QX_COPY_CALL(zebiCopy_8u_C3C1R), 3, 1, 1, 3, 1, 1},
    {"8u_C4C1R", QX_COPY_CALL(zebiCopy_8u_C4C1R), 4, 1, 1, 4, 1, 1},
    {"8u_C3CR", QX_COPY_CALL(zebiCopy_8u_C3CR), 3, 3, 1, 3, 3, 1},
    {"8u_AC4R", QX_COPY_CALL(zebiCopy_8u_AC4R), 4, 4, 3, 1, 1, 1},
    {"8u_AC4C3R", QX_COPY_CALL(zebiCopy_8u_AC4C3R), 4, 3, 3, 1, 1, 1},
    {"8u_C3AC4R", QX_COPY_CALL(zebiCopy_8u_C3AC4R), 3, 4, 3, 1, 1, 1},
    {"16u_C1C3R", QX_COPY_CALL(zebiCopy_16u_C1C3R), 2, 6, 2, 1, 3, 2},
    {"16u_C1C4R", QX_COPY_CALL(zebiCopy_16u_C1C4R), 2, 8, 2, 1, 4, 2},
    {"16u_C3C1R", QX_COPY_CALL(zebiCopy_16u_C3C1R), 6, 2, 2, 3, 1, 2},
    {"16u_C4C1R", QX_COPY_CALL(zebiCopy_16u_C4C1R), 8, 2, 2, 4, 1, 2},
    {"16u_C3CR", QX_COPY_CALL(zebiCopy_16u_C3CR), 6, 6, 2, 3, 3, 2},
};

// A side's row: from the first moved byte to the last moved byte of the last
// pixel; a side of whole pixels (the colour copies) ends with its pixel.
int spanOf(int w, int stride, int bytes) { return (w - 1) * stride + (bytes == 3 ? stride : bytes); }

// The destination region after the copy, from the images before it.
std::vector<uint8_t> expected(const ChannelCopy& c, const GuardedImage& src, const GuardedImage& dst, int w, int h) {
    std::vector<uint8_t> out = dst.pixels();
    const int rowBytes = dst.rowBytes();
    for (int y = 0; y < h; ++y)
        for (int j = 0; j < w; ++j)
            memcpy(&out[size_t(y) * rowBytes + size_t(j) * c.dstStride], src.row(y) + j * c.srcStride, c.bytes);
    return out;
}

// The first and the last channel position of a side.
std::vector<int> channelsOf(int channels) { return channels == 1 ? std::vector<int>{0} : std::vector<int>{0, channels - 1}; }

TEST(ChannelCopies, EveryLevelCopiesExactlyTheChannelBytes) {
    std::vector<int> widths = layouttest::awkwardWidths();
    if (qxtest::emulated()) widths = {1, 2, 16, 17, 33, 65};
    qxtest::Random rng(7);
    for (const ChannelCopy& c : kCopies) {
        SCOPED_TRACE(c.name);
        for (int w : widths)
            for (int h : {1, 3})
                for (const StepKind& k : layouttest::stepKinds())
                    for (int cs : channelsOf(c.srcChannels))
                        for (int cd : channelsOf(c.dstChannels)) {
                            SCOPED_TRACE(layouttest::caseName("", w, h, k) + " channels " + std::to_string(cs) + "," +
                                         std::to_string(cd));
                            const int srcStep = layouttest::stepFor(k, w * c.srcStride);
                            const int dstStep = layouttest::stepFor(k, w * c.dstStride);
                            qxtest::forEachLevel([&](int level) {
                                GuardedImage src(spanOf(w, c.srcStride, c.bytes), h, srcStep, k.misalign + cs * c.sample);
                                GuardedImage dst(spanOf(w, c.dstStride, c.bytes), h, dstStep, k.misalign + 2 + cd * c.sample);
                                src.randomize(rng);
                                dst.randomize(rng);
                                const std::vector<uint8_t> srcBefore = src.pixels();
                                const std::vector<uint8_t> want = expected(c, src, dst, w, h);
                                ASSERT_EQ(resultOk, c.call(level, src.data(), src.step(), dst.data(), dst.step(), {w, h}));
                                ASSERT_TRUE(layouttest::regionIs(dst, want));
                                ASSERT_TRUE(layouttest::regionIs(src, srcBefore));
                            });
                        }
    }
}

// Long 16-bit rows (around the lengths where wider blocks could start) from
// odd addresses give the same samples at every level.
TEST(ChannelCopies, LongSixteenBitRowsAtOddAddresses) {
    qxtest::Random rng(19);
    for (const ChannelCopy& c : kCopies) {
        if (c.sample != 2) continue;
        SCOPED_TRACE(c.name);
        for (int w : {696, 697, 2672, 2673})
            for (int misalign : {0, 1, 3}) {
                SCOPED_TRACE("w=" + std::to_string(w) + " misalign " + std::to_string(misalign));
                qxtest::forEachLevel([&](int level) {
                    GuardedImage src(spanOf(w, c.srcStride, c.bytes), 2, w * c.srcStride + 1, misalign, 64);
                    GuardedImage dst(spanOf(w, c.dstStride, c.bytes), 2, w * c.dstStride + 3, (misalign * 5) % 8, 64);
                    src.randomize(rng);
                    dst.randomize(rng);
                    const std::vector<uint8_t> want = expected(c, src, dst, w, 2);
                    ASSERT_EQ(resultOk, c.call(level, src.data(), src.step(), dst.data(), dst.step(), {w, 2}));
                    ASSERT_TRUE(layouttest::regionIs(dst, want));
                });
            }
    }
}

// Rows that end (or begin) right at an inaccessible page: no access outside
// the channel bytes of the row, not even a read or a rewrite of a value.
TEST(ChannelCopies, NoAccessBeyondTheFirstAndLastChannelByte) {
    std::vector<int> widths = layouttest::awkwardWidths();
    if (qxtest::emulated()) widths = {1, 16, 17, 33};
    for (const ChannelCopy& c : kCopies) {
        SCOPED_TRACE(c.name);
        for (int w : widths)
            for (bool atEnd : {true, false}) {
                SCOPED_TRACE("w=" + std::to_string(w) + (atEnd ? " at the end" : " at the start"));
                const int srcSpan = spanOf(w, c.srcStride, c.bytes), dstSpan = spanOf(w, c.dstStride, c.bytes);
                layouttest::FencedBytes srcMem{size_t(srcSpan)}, dstMem{size_t(dstSpan)};
                uint8_t* s = atEnd ? srcMem.atEnd() : srcMem.atStart();
                uint8_t* d = atEnd ? dstMem.atEnd() : dstMem.atStart();
                qxtest::forEachLevel([&](int level) {
                    qxtest::Random rng{uint32_t(w)};
                    rng.fill(s, size_t(srcSpan));
                    rng.fill(d, size_t(dstSpan));
                    std::vector<uint8_t> want(d, d + dstSpan);
                    for (int j = 0; j < w; ++j) memcpy(&want[size_t(j) * c.dstStride], s + j * c.srcStride, c.bytes);
                    ASSERT_EQ(resultOk, c.call(level, s, srcSpan, d, dstSpan, {w, 1}));
                    ASSERT_TRUE(std::equal(want.begin(), want.end(), d));
                });
            }
    }
}

// Pointers before sizes; nothing is written when a check fails.
TEST(ChannelCopies, ChecksInOrderWriteNothing) {
    struct Case {
        bool srcNull, dstNull;
        int w, h;
        ResultCode expect;
    };
    const Case cases[] = {
        {true, true, 0, 0, resultNullPointer},   {true, false, 0, 1, resultNullPointer},
        {false, true, -1, 1, resultNullPointer}, {false, false, 0, 1, resultBadSize},
        {false, false, -3, -3, resultBadSize},   {false, false, 1, 0, resultBadSize},
        {false, false, 4, -1, resultBadSize},
    };
    for (const ChannelCopy& c : kCopies) {
        SCOPED_TRACE(c.name);
        qxtest::forEachLevel([&](int level) {
            for (const Case& k : cases) {
                GuardedImage src(64, 2, 64), dst(64, 2, 64);
                qxtest::Random rng(1);
                dst.randomize(rng);
                const std::vector<uint8_t> before = dst.snapshot();
                EXPECT_EQ(k.expect, c.call(level, k.srcNull ? nullptr : src.data(), 64, k.dstNull ? nullptr : dst.data(),
                                           64, {k.w, k.h}));
                EXPECT_TRUE(before == dst.snapshot());
            }
        });
    }
}

// The 16-bit channel copies behave as an ascending sample-by-sample copy even
// when source and destination share bytes of a row.
TEST(ChannelCopies, OverlappingSixteenBitRowsCopyInAscendingOrder) {
    struct Case {
        const ChannelCopy* copy;
        int srcStride, dstStride;  // in samples
    };
    const Case cases[] = {{&kCopies[8], 1, 3}, {&kCopies[9], 1, 4}, {&kCopies[10], 3, 1}, {&kCopies[11], 4, 1},
                          {&kCopies[12], 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copy->name);
        for (int w : {7, 8, 40, 97})
            for (int shift : {-9, -1, 1, 2, 5, 31}) {
                SCOPED_TRACE("w=" + std::to_string(w) + " shift=" + std::to_string(shift));
                qxtest::forEachLevel([&](int level) {
                    std::vector<uint16_t> buf(1024);
                    qxtest::Random rng(uint32_t(w * 100 + shift + 50));
                    rng.fill(buf.data(), buf.size() * 2);
                    std::vector<uint16_t> want = buf;
                    const int srcAt = 200, dstAt = 200 + shift;
                    for (int j = 0; j < w; ++j) want[dstAt + j * c.dstStride] = want[srcAt + j * c.srcStride];
                    // Two rows of the same shape, 600 samples apart.
                    for (int j = 0; j < w; ++j) want[600 + dstAt + j * c.dstStride - 200] = want[600 + srcAt + j * c.srcStride - 200];
                    const uint8_t* s = reinterpret_cast<const uint8_t*>(&buf[srcAt]);
                    uint8_t* d = reinterpret_cast<uint8_t*>(&buf[dstAt]);
                    ASSERT_EQ(resultOk, c.copy->call(level, s, 800, d, 800, {w, 2}));
                    ASSERT_TRUE(want == buf);
                });
            }
    }
}

// Zero steps: the source step 0 repeats the first source row; a destination
// step 0 leaves the last source row.
TEST(ChannelCopies, ZeroStepsRepeatOneRow) {
    qxtest::forEachLevel([&](int level) {
        uint16_t src[3][3 * 20], dst[3][20];
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < 60; ++i) src[y][i] = uint16_t(1000 * y + i);
        memset(dst, 0, sizeof dst);
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiCopy_16u_C3C1R, level)(&src[0][1], 0, dst[0], 40, {20, 3}));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 20; ++x) EXPECT_EQ(3 * x + 1, dst[y][x]);
        memset(dst, 0, sizeof dst);
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiCopy_16u_C3C1R, level)(&src[0][2], 120, dst[0], 0, {20, 3}));
        for (int x = 0; x < 20; ++x) EXPECT_EQ(2000 + 3 * x + 2, dst[0][x]);
        EXPECT_EQ(0, dst[1][0]);
    });
}

// Four-channel colour copies keep byte 3 of every destination pixel, also at
// destinations that are not 4-byte aligned.
TEST(ChannelCopies, ColourCopiesKeepTheFourthByte) {
    qxtest::forEachLevel([&](int level) {
        for (int misalign : {0, 1, 2, 3}) {
            std::vector<uint8_t> srcBuf(4 * 70 + 8), dstBuf(4 * 70 + 8, 0xEE);
            for (size_t i = 0; i < srcBuf.size(); ++i) srcBuf[i] = uint8_t(i);
            uint8_t* d = dstBuf.data() + misalign;
            ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiCopy_8u_AC4R, level)(srcBuf.data(), 280, d, 280, {70, 1}));
            for (int j = 0; j < 70; ++j) {
                EXPECT_EQ(uint8_t(4 * j + 1), d[4 * j + 1]);
                EXPECT_EQ(0xEE, d[4 * j + 3]) << "pixel " << j;
            }
            std::fill(dstBuf.begin(), dstBuf.end(), 0xEE);
            ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiCopy_8u_C3AC4R, level)(srcBuf.data(), 210, d, 280, {70, 1}));
            for (int j = 0; j < 70; ++j) {
                EXPECT_EQ(uint8_t(3 * j + 2), d[4 * j + 2]);
                EXPECT_EQ(0xEE, d[4 * j + 3]) << "pixel " << j;
            }
        }
    });
}

}  // namespace
