// The mean exports at every level: hand-worked means, every level against
// the exact sum on awkward widths, start addresses and steps (back to back,
// padded, odd for 16-bit samples, zero, negative and overlapping), the check
// order with the output untouched, chunk and tile boundaries of the 16-bit
// sums, and regions of 2^32 samples read through overlapping rows.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "qxtest.h"

namespace {

namespace tables = qx::tables;

ResultCode mean8(int level, const void* p, int32_t step, RegionSize roi, double* out) {
    return qxtest::impl(tables::zebiMean_8u_C1R, level)(static_cast<const uint8_t*>(p), step, roi, out);
}
ResultCode mean16(int level, const void* p, int32_t step, RegionSize roi, double* out) {
    return qxtest::impl(tables::zebiMean_16u_C1R, level)(static_cast<const uint16_t*>(p), step, roi, out);
}
ResultCode meanOf(int bytes, int level, const void* p, int32_t step, RegionSize roi, double* out) {
    return bytes == 1 ? mean8(level, p, step, roi, out) : mean16(level, p, step, roi, out);
}

// The exact sum of the region as the rows lie, divided once by the count.
double exactMean(int bytes, const uint8_t* p, int32_t step, int w, int h) {
    uint64_t s = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = p + static_cast<ptrdiff_t>(y) * step;
        for (int i = 0; i < w; ++i) {
            if (bytes == 1) {
                s += row[i];
            } else {
                uint16_t v;
                memcpy(&v, row + 2 * i, 2);
                s += v;
            }
        }
    }
    return static_cast<double>(s) / static_cast<double>(static_cast<int64_t>(w) * h);
}

TEST(Mean, HandWorkedMeans) {
    struct Case {
        const char* what;
        int bytes;
        std::vector<uint16_t> samples;
        double mean;
    };
    const Case cases[] = {
        {"one pixel", 1, {200}, 200.0},
        {"1 and 2", 1, {1, 2}, 1.5},
        {"0, 0, 1", 1, {0, 0, 1}, 1.0 / 3.0},
        {"half below the top", 1, {254, 255}, 254.5},
        {"0 and 1", 1, {0, 1}, 0.5},
        {"one 16-bit pixel", 2, {65535}, 65535.0},
        {"16-bit half", 2, {65534, 65535}, 65534.5},
        {"16-bit thirds", 2, {65535, 0, 0}, 21845.0},
        {"16-bit 2/3", 2, {1, 1, 0}, 2.0 / 3.0},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            std::vector<uint8_t> bytes(c.samples.size() * c.bytes);
            for (size_t i = 0; i < c.samples.size(); ++i) {
                if (c.bytes == 1)
                    bytes[i] = static_cast<uint8_t>(c.samples[i]);
                else
                    memcpy(&bytes[2 * i], &c.samples[i], 2);
            }
            double m = -1.0;
            ASSERT_EQ(resultOk, meanOf(c.bytes, level, bytes.data(), static_cast<int32_t>(bytes.size()),
                                       {static_cast<int32_t>(c.samples.size()), 1}, &m));
            EXPECT_EQ(c.mean, m) << c.what << " at level " << level;
        }
    });
}

// Images whose samples are all the largest value give exactly that value.
TEST(Mean, AllLargestSamples) {
    qxtest::forEachLevel([](int level) {
        for (int bytes : {1, 2})
            for (RegionSize roi : {RegionSize{1, 1}, RegionSize{17, 3}, RegionSize{64, 5}, RegionSize{1000, 7},
                                   RegionSize{33333, 2}}) {
                const int step = roi.width * bytes + 3;
                std::vector<uint8_t> img(static_cast<size_t>(step) * roi.height, 0xFF);
                double m = 0.0;
                ASSERT_EQ(resultOk, meanOf(bytes, level, img.data() + 1, step, roi, &m));
                EXPECT_EQ(bytes == 1 ? 255.0 : 65535.0, m)
                    << bytes << "-byte samples, width " << roi.width << ", level " << level;
            }
    });
}

// Every level gives the exact mean whatever the widths, start addresses and
// steps; zero, negative and overlapping steps are read as given.
TEST(Mean, EveryLevelGivesTheExactMean) {
    qxtest::forEachLevel([](int level) {
        qxtest::Random rng(31 + level);
        const bool emu = qxtest::emulated();
        for (int bytes : {1, 2})
            for (int w = 1; w <= 65; ++w) {
                if (emu && w > 20 && w % 16 > 1) continue;
                const int rowBytes = w * bytes;
                const int steps[] = {rowBytes, rowBytes + rng.uniform(1, 9), 0, -(rowBytes + 3),
                                     rowBytes > 2 ? rowBytes / 2 + 1 : 1, rowBytes + 1};
                for (int step : steps) {
                    const int h = 1 + rng.uniform(0, 3);
                    // A buffer wide enough for any of these row layouts.
                    std::vector<uint8_t> buf(static_cast<size_t>(rowBytes + 24) * (h + 1) + 64);
                    rng.fill(buf.data(), buf.size());
                    const int span = step < 0 ? -step * (h - 1) : 0;
                    const uint8_t* p = buf.data() + 32 + span + rng.uniform(0, 31) % 8;
                    double m = -1.0;
                    ASSERT_EQ(resultOk, meanOf(bytes, level, p, step, {w, h}, &m));
                    ASSERT_EQ(exactMean(bytes, p, step, w, h), m)
                        << bytes << "-byte samples, level " << level << ", width " << w << ", height " << h
                        << ", step " << step;
                }
            }
    });
}

// A 16-bit image with an odd row step: row r is read at r times the step at
// every level.
TEST(Mean, OddStepOfSixteenBitRowsAtEveryLevel) {
    qxtest::forEachLevel([](int level) {
        for (int w : {1, 5, 16, 40, 33000}) {
            const int h = 6, step = 2 * w + 5;
            qxtest::GuardedImage img(2 * w, h, step, 3);
            for (int y = 0; y < h; ++y)
                for (int i = 0; i < w; ++i) {
                    const uint16_t v = static_cast<uint16_t>(y * 1000 + (i & 255));
                    memcpy(img.row(y) + 2 * i, &v, 2);
                }
            double m = -1.0;
            ASSERT_EQ(resultOk, mean16(level, img.data(), step, {w, h}, &m));
            EXPECT_EQ(exactMean(2, img.data(), step, w, h), m) << "level " << level << " width " << w;
            EXPECT_TRUE(img.intact());
        }
    });
}

// Refusals in order; the output keeps its value.
TEST(Mean, CheckOrderLeavesTheOutput) {
    struct Case {
        const char* what;
        bool nullSrc, nullOut;
        int w, h;
        ResultCode rc;
    };
    const Case cases[] = {
        {"null output, null source, zero width", true, true, 0, 1, resultNullPointer},
        {"null output", false, true, 3, 1, resultNullPointer},
        {"null source, zero width", true, false, 0, 1, resultNullPointer},
        {"zero height", false, false, 3, 0, resultBadSize},
        {"zero width", false, false, 0, 3, resultBadSize},
        {"negative width", false, false, -3, 3, resultBadSize},
        {"negative height", false, false, 3, -1, resultBadSize},
    };
    qxtest::forEachLevel([&](int level) {
        uint8_t img[16] = {1, 2, 3};
        for (const Case& c : cases)
            for (int bytes : {1, 2}) {
                double out = 42.25;
                EXPECT_EQ(c.rc, meanOf(bytes, level, c.nullSrc ? nullptr : img, 8, {c.w, c.h},
                                       c.nullOut ? nullptr : &out))
                    << c.what << ", " << bytes << "-byte samples, level " << level;
                EXPECT_EQ(42.25, out) << c.what;
            }
    });
}

// 16-bit widths at the 32768-sample chunk and tile boundaries.
TEST(Mean, SixteenBitChunkAndTileBoundaries) {
    qxtest::forEachLevel([](int level) {
        qxtest::Random rng(77);
        for (RegionSize roi : {RegionSize{32767, 2}, RegionSize{32768, 2}, RegionSize{32769, 2},
                               RegionSize{65536, 2}, RegionSize{32868, 3}, RegionSize{100, 1000},
                               RegionSize{1, 40000}}) {
            const int step = roi.width * 2 + 2;
            std::vector<uint8_t> img(static_cast<size_t>(step) * roi.height);
            rng.fill(img.data(), img.size());
            double m = -1.0;
            ASSERT_EQ(resultOk, mean16(level, img.data(), step, roi, &m));
            EXPECT_EQ(exactMean(2, img.data(), step, roi.width, roi.height), m)
                << "level " << level << " width " << roi.width << " height " << roi.height;
            std::vector<uint8_t> top(img.size(), 0xFF);
            ASSERT_EQ(resultOk, mean16(level, top.data(), step, roi, &m));
            EXPECT_EQ(65535.0, m) << "level " << level << " width " << roi.width;
        }
    });
}

// Width 20, 2^20 rows of 255 starting one byte after a 16-byte boundary
// with a 32-byte step: exactly 255.
TEST(Mean, ManyShortRowsOfTheLargestSample) {
    const int h = qxtest::emulated() ? 1 << 14 : 1 << 20;
    std::vector<uint8_t> buf(static_cast<size_t>(32) * h + 64, 255);
    uint8_t* p = reinterpret_cast<uint8_t*>(((reinterpret_cast<uintptr_t>(buf.data()) + 15) & ~uintptr_t(15)) + 1);
    qxtest::forEachLevel([&](int level) {
        double m = 0.0;
        ASSERT_EQ(resultOk, mean8(level, p, 32, {20, h}, &m));
        EXPECT_EQ(255.0, m) << "level " << level;
    });
}

// 2^32 samples through overlapping rows (each row one sample after the
// last): the pixel count and the sum leave 32 bits and the mean is exact.
TEST(Mean, FourBillionSamplesThroughOverlappingRows) {
    if (qxtest::emulated()) GTEST_SKIP() << "too slow under emulation";
    std::vector<uint8_t> b8(65536 * 2, 7);
    std::vector<uint16_t> b16(65536 * 2, 65535);
    qxtest::forEachLevel([&](int level) {
        double m = 0.0;
        ASSERT_EQ(resultOk, mean8(level, b8.data(), 1, {65536, 65536}, &m));
        EXPECT_EQ(7.0, m) << "8-bit, level " << level;
        m = 0.0;
        ASSERT_EQ(resultOk, mean16(level, b16.data(), 2, {65536, 65536}, &m));
        EXPECT_EQ(65535.0, m) << "16-bit, level " << level;
    });
    // Distinct samples: the exact mean of sample values 0, 1, 2, ... of
    // each overlapping row.
    std::vector<uint8_t> ramp(65536 * 2);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
    // Row y covers ramp[y .. y + 65535]: a sliding window.
    uint64_t window = 0, total = 0;
    for (int i = 0; i < 65536; ++i) window += ramp[i];
    for (int y = 0; y < 65536; ++y) {
        total += window;
        window += ramp[y + 65536];
        window -= ramp[y];
    }
    const double expect = static_cast<double>(total) / 4294967296.0;
    qxtest::forEachLevel([&](int level) {
        double m = 0.0;
        ASSERT_EQ(resultOk, mean8(level, ramp.data(), 1, {65536, 65536}, &m));
        EXPECT_EQ(expect, m) << "level " << level;
    });
}

}  // namespace
