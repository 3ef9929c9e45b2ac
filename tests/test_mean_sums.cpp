// The sum kernels under the mean and the members of the sum kernel set that
// no export selects, reached through their tables at every level: exact
// integer sums at every start offset, chunk and tile boundaries, the 64-bit
// head and tail totals, the choice of the 32-bit paths on the full pixel
// count, and the single-precision lane order of the 32f members against a
// model of their rules.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "arith/mean_kernels.h"
#include "qxtest.h"

namespace {

using Sum8 = void (*)(const uint8_t*, int32_t, int32_t, int32_t, double*);

// Level 4 and anything higher fall through to the avx2 kernel. IntegerMembers compares this same
// pointer with the set's sum8uC1 entry, so a change in this mapping must match the tables.
Sum8 region8(int level) {
    switch (level) {
    case 0: return qx::sse2::sum8uRegion;
    case 1: return qx::ssse3::sum8uRegion;
    case 2: return qx::sse42::sum8uRegion;
    case 3: return qx::avx::sum8uRegion;
    default: return qx::avx2::sum8uRegion;
    }
}

// Gives null from level 4 up, so a caller must test the level before dereferencing.
// forEachSetLevel does that for the tests below.
const qx::SumKernels* setOf(int level) {
    switch (level) {
    case 0: return &qx::sse2::sumKernels();
    case 1: return &qx::ssse3::sumKernels();
    case 2: return &qx::sse42::sumKernels();
    case 3: return &qx::avx::sumKernels();
    default: return nullptr;
    }
}

using Chunk = void (*)(const uint16_t*, int32_t, uint32_t*);
// Unlike setOf, this has no null case: level 4 would get the avx chunk again. SixteenBitChunks
// therefore returns before calling it above level 3.
Chunk chunkOf(int level) {
    switch (level) {
    case 0: return qx::sse2::sum16uChunk;
    case 1: return qx::ssse3::sum16uChunk;
    case 2: return qx::sse42::sum16uChunk;
    default: return qx::avx::sum16uChunk;
    }
}

// Levels 0 to 3 (the set has no level-4 copy).
void forEachSetLevel(const std::function<void(int, const qx::SumKernels&)>& body) {
    qxtest::forEachLevel([&](int level) {
        // The level test has to come first, because the argument dereferences setOf's result,
        // which is null at level 4.
        if (level <= 3) body(level, *setOf(level));
    });
}

// The tests put 16-bit and float samples at odd addresses. Copying the bytes reads them there,
// where dereferencing a misaligned T pointer would be undefined.
template <class T>
T at(const uint8_t* p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

// Exact per-channel sums of `channels` of every P-sample pixel.
template <class T>
std::vector<double> exactSums(const uint8_t* p, int32_t step, int w, int h, int P, int channels) {
    // A row of 70000 samples of -32768 reaches -2,293,760,000, past the 32-bit range, so the
    // reference adds in 64 bits.
    std::vector<int64_t> s(channels, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                s[c] += at<T>(p + static_cast<ptrdiff_t>(y) * step + (x * P + c) * sizeof(T));
    // The conversion loses nothing while a sum stays below 2^53, which holds for the regions used
    // here; the tests can therefore compare doubles for equality.
    std::vector<double> d;
    for (int64_t v : s) d.push_back(static_cast<double>(v));
    return d;
}

TEST(SumKernels, EightBitRegionAtEveryOffset) {
    qxtest::forEachLevel([](int level) {
        const Sum8 f = region8(level);
        qxtest::Random rng(4);
        std::vector<uint8_t> buf(64 * 4 + 128);
        rng.fill(buf.data(), buf.size());
        // Rounding up to a 32-byte boundary makes `off` the true offset within a 32-byte block.
        // From the bare allocation address, the offsets covered would depend on the allocator.
        uint8_t* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(buf.data()) + 31) & ~uintptr_t(31));
        for (int w = 1; w <= 40; ++w)
            for (int off = 0; off < 32; ++off)
                for (int h = 1; h <= 3; ++h) {
                    // Offsets divisible by 3 get rows back to back, the others 19 bytes of
                    // padding. Either way later rows may be aligned differently from the first:
                    // width 16 at offset 1 has step 35, so the rows start 1, 4 and 7 bytes past a
                    // 16-byte boundary.
                    const int step = w + (off % 3 == 0 ? 0 : 19);
                    // A sum of unsigned samples can't be -1, so a kernel that leaves the output
                    // unwritten fails the comparison.
                    double s = -1;
                    f(base + off, step, w, h, &s);
                    ASSERT_EQ(exactSums<uint8_t>(base + off, step, w, h, 1, 1)[0], s)
                        << "level " << level << " width " << w << " offset " << off << " height " << h;
                }
    });
}

// Rows of 15 bytes that start 1 byte after a 16-byte boundary sum in head
// and tail alone; more than 2^32 / (15 x 255) rows of 255 pass 2^32.
TEST(SumKernels, EightBitHeadAndTailTotalsPassThirtyTwoBits) {
    // Aligning up skips at most 15 bytes, then come the 1-byte offset and the 15 samples: 31 bytes
    // at the most, well within 64.
    std::vector<uint8_t> buf(64, 255);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(((reinterpret_cast<uintptr_t>(buf.data()) + 15) & ~uintptr_t(15)) + 1);
    // One row sums to 15 x 255 = 3825, so 1,122,868 rows are enough to pass 2^32. With 1,200,000
    // rows the total is 4,590,000,000, which a 32-bit accumulator would wrap to 295,032,704.
    const int h = 1200000;  // step 0: every row is the first
    qxtest::forEachLevel([&](int level) {
        double s = 0;
        region8(level)(p, 0, 15, h, &s);
        EXPECT_EQ(15.0 * 255.0 * h, s) << "level " << level;
    });
}

TEST(SumKernels, SixteenBitChunks) {
    qxtest::forEachLevel([](int level) {
        if (level > 3) return;
        const Chunk f = chunkOf(level);
        std::vector<uint16_t> top(32768 + 16, 65535);
        // Starting from 1 shows that a count of zero stores 0, and neither leaves the output alone
        // nor adds to it.
        uint32_t s = 1;
        f(top.data(), 0, &s);
        EXPECT_EQ(0u, s);
        f(top.data(), 32768, &s);
        // The largest full chunk, 32768 x 65535 = 2,147,450,880, lies 32,768 below 2^31, so a
        // chunk of up to 32768 samples can't overflow its 32-bit sum. One that is twice as long
        // could get within 65,536 of 2^32.
        EXPECT_EQ(32768u * 65535u, s) << "level " << level;
        qxtest::Random rng(9);
        std::vector<uint8_t> buf(2 * 40000);
        rng.fill(buf.data(), buf.size());
        for (int count : {1, 22, 23, 24, 31, 32, 33, 47, 100, 1001, 32767, 32768})
            for (int off : {0, 1, 2, 6, 14}) {
                // At offset 1 this pointer is misaligned for uint16_t, so the test just hands it
                // to the kernel. The expected sum reads the same bytes through at().
                const uint16_t* p = reinterpret_cast<const uint16_t*>(buf.data() + 32 + off);
                uint32_t want = 0;
                for (int i = 0; i < count; ++i) want += at<uint16_t>(buf.data() + 32 + off + 2 * i);
                // `s` still holds the previous result here, so a kernel that added to its output
                // instead of storing would fail from the second count on.
                f(p, count, &s);
                ASSERT_EQ(want, s) << "level " << level << " count " << count << " offset " << off;
            }
    });
}

TEST(SumKernels, SixteenBitRegionTiles) {
    QX_REQUIRE_LEVEL(4);
    qxtest::Random rng(10);
    struct Case {
        int w, h, step;
    };
    // Widths and heights fall on both sides of 32768: 32868 is 100 samples more, and 40000 rows of
    // one sample go past it downwards. Steps 7, 201, 35 and 67 are odd, so neighbouring rows
    // alternate between odd and even addresses.
    const Case cases[] = {{1, 40000, 2}, {1, 3, 7},          {32768, 2, 65536}, {32868, 2, 65740},
                          {100, 1000, 200}, {100, 1000, 201}, {17, 5, 35},       {33, 70, 67}};
    for (const Case& c : cases) {
        std::vector<uint8_t> buf(static_cast<size_t>(c.step) * c.h + 2 * c.w + 8);
        rng.fill(buf.data(), buf.size());
        double s = -1;
        // The region starts one byte into the buffer, so with an even step the rows all lie at odd
        // addresses.
        qx::avx2::sum16uRegion(reinterpret_cast<const uint16_t*>(buf.data() + 1), c.step, c.w, c.h, &s);
        EXPECT_EQ(exactSums<uint16_t>(buf.data() + 1, c.step, c.w, c.h, 1, 1)[0], s)
            << "width " << c.w << " height " << c.h << " step " << c.step;
    }
}

// ---- members no export selects --------------------------------------------------------

template <class T, class F>
void integerMember(const char* name, int level, F f, int P, int channels, bool big) {
    // P is the number of samples from one pixel to the next and `channels` how many of them are
    // summed. The AC4 members use 4 and 3: the fourth sample is stepped over, and the fourth
    // output must keep its -1.
    qxtest::Random rng(12 + level);
    const bool emu = qxtest::emulated();
    for (int w : {1, 2, 3, 5, 15, 16, 17, 33, 64, 65, 300}) {
        for (int off : {0, 1, 2, 8}) {
            // The height follows from the width, from 1 row (width 64) to 4 rows (width 3), so
            // single-row and multi-row regions both occur.
            const int h = 1 + w % 4;
            const int rowBytes = w * P * static_cast<int>(sizeof(T));
            // Offset 1 pairs an odd start address with packed rows. The other offsets leave 6
            // bytes between rows, which a kernel that ignored the step would add in.
            const int step = rowBytes + (off == 1 ? 0 : 6);
            std::vector<uint8_t> buf(static_cast<size_t>(step) * h + 64);
            rng.fill(buf.data(), buf.size());
            const uint8_t* p = buf.data() + 16 + off;
            double out[4] = {-1, -1, -1, -1};
            f(reinterpret_cast<const T*>(p), step, w, h, out);
            const std::vector<double> want = exactSums<T>(p, step, w, h, P, channels);
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ(want[c], out[c]) << name << " level " << level << " width " << w << " channel " << c;
            if (channels == 3 && P == 4) {
                EXPECT_EQ(-1.0, out[3]) << name << ": a fourth output was written";
            }
        }
    }
    // `big` asks for the large region as well; under emulation it is left out.
    if (!big || emu) return;
    // Beyond the small path: one long row repeated (step 0) so that the
    // region passes the small path's pixel count.
    const int w = 70000, h = 130;
    // With step 0 the 9,100,000 pixels of the region all come from this one row, so the buffer
    // needs 70000 pixels and not 130 times as many.
    std::vector<uint8_t> row(static_cast<size_t>(w) * P * sizeof(T));
    rng.fill(row.data(), row.size());
    double out[4];
    f(reinterpret_cast<const T*>(row.data()), 0, w, h, out);
    const std::vector<double> one = exactSums<T>(row.data(), 0, w, 1, P, channels);
    // Multiplying the one-row sum by h is exact: even 70000 x 32768 x 130, about 2.98e11, is far
    // below 2^53.
    for (int c = 0; c < channels; ++c) ASSERT_EQ(one[c] * h, out[c]) << name << " level " << level << " large";
}

TEST(SumKernels, IntegerMembers) {
    forEachSetLevel([](int level, const qx::SumKernels& k) {
        integerMember<uint8_t>("8u C3", level, k.sum8uC3, 3, 3, true);
        integerMember<uint8_t>("8u C4", level, k.sum8uC4, 4, 4, true);
        integerMember<uint8_t>("8u AC4", level, k.sum8uAC4, 4, 3, true);
        integerMember<int16_t>("16s C1", level, k.sum16sC1, 1, 1, true);
        integerMember<int16_t>("16s C3", level, k.sum16sC3, 3, 3, true);
        integerMember<int16_t>("16s C4", level, k.sum16sC4, 4, 4, true);
        integerMember<int16_t>("16s AC4", level, k.sum16sAC4, 4, 3, true);
        // The set's one-channel 8-bit entry must be the very function that the region tests above
        // exercise, which is why it has no integerMember call of its own.
        EXPECT_EQ(region8(level), k.sum8uC1);
    });
}

// A region of 2^32 pixels or more has a pixel count whose low 32 bits are
// small; the 32-bit whole-region paths must not be taken.
TEST(SumKernels, PathChosenOnTheWholePixelCount) {
    if (qxtest::emulated()) GTEST_SKIP() << "too slow under emulation";
    // 65536 x 65536 is exactly 2^32, whose low 32 bits are zero: a count cut to 32 bits would look
    // like an empty region. One row read with step 0 supplies all the pixels.
    std::vector<int16_t> row16(65536, 32767);
    std::vector<uint8_t> row8(65536 * 3, 255);
    forEachSetLevel([&](int level, const qx::SumKernels& k) {
        // Each level that runs walks 2^32 pixels twice, so the loop keeps to level 0, level 3 and
        // the machine's own level.
        if (level != 0 && level != qxtest::machineLevel() && level != 3) return;
        double s = 0;
        k.sum16sC1(row16.data(), 0, 65536, 65536, &s);
        // 32767 times a power of two has an exact double, so equality is the right test even at
        // this size.
        EXPECT_EQ(32767.0 * 4294967296.0, s) << "16s C1 level " << level;
        double o[3] = {};
        k.sum8uC3(row8.data(), 0, 65536, 65536, o);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(255.0 * 4294967296.0, o[c]) << "8u C3 level " << level;
    });
}

// ---- 32f members against a model of their lane order ---------------------------------

long double fromFloat(float f) { return static_cast<long double>(f); }

// Sixteen lanes; a head into lane 0 when the row starts on a 4-byte
// boundary; blocks of 16, 8, 4, 2 (lanes 0, 1, plus zeros into 2, 3) and 1;
// (a0 + a1) + (a2 + a3), halves 0 + 2 and 1 + 3 added one after the other.
double modelC1(const uint8_t* base, int32_t step, int w, int h) {
    long double acc = 0.0L;
    for (int y = 0; y < h; ++y) {
        const uint8_t* q = base + static_cast<ptrdiff_t>(y) * step;
        int n = w;
        // The lanes restart at zero on each row; what carries over from row to row is `acc` alone.
        float a[16] = {};
        // Steps of 4 bytes can reach a 16-byte boundary only from a multiple of 4. A row 4 bytes
        // past one puts three samples into lane 0 first, a row 12 bytes past one puts one, and a
        // row 1 byte past goes straight to the blocks.
        if ((reinterpret_cast<uintptr_t>(q) & 3) == 0)
            while (n != 0 && (reinterpret_cast<uintptr_t>(q) & 15) != 0) {
                a[0] += at<float>(q);
                q += 4;
                --n;
            }
        for (; n >= 16; n -= 16, q += 64)
            for (int i = 0; i < 16; ++i) a[i] += at<float>(q + 4 * i);
        // At most 15 samples are left, so each smaller block runs at most once, and each starts
        // again at lane 0. 15 samples split into 8, 4, 2 and 1.
        if (n >= 8) {
            for (int i = 0; i < 8; ++i) a[i] += at<float>(q + 4 * i);
            q += 32;
            n -= 8;
        }
        if (n >= 4) {
            for (int i = 0; i < 4; ++i) a[i] += at<float>(q + 4 * i);
            q += 16;
            n -= 4;
        }
        if (n >= 2) {
            a[0] += at<float>(q);
            a[1] += at<float>(q + 4);
            a[2] += 0.0f;
            a[3] += 0.0f;
            q += 8;
            n -= 2;
        }
        if (n != 0) a[0] += at<float>(q);
        float v[4];
        for (int i = 0; i < 4; ++i) v[i] = (a[i] + a[4 + i]) + (a[8 + i] + a[12 + i]);
        // Each half is rounded to float before it is widened. Adding the two halves together
        // first, or widening the lanes earlier, would round differently and break the bit
        // comparison.
        acc += fromFloat(v[0] + v[2]);
        acc += fromFloat(v[1] + v[3]);
    }
    return static_cast<double>(acc);
}

// Blocks of 4 pixels in 12 lanes (lane j: channel j mod 3); a channel's
// row sum adds its lanes in memory order, then the last pixels.
std::vector<double> modelC3(const uint8_t* base, int32_t step, int w, int h) {
    long double acc[3] = {};
    for (int y = 0; y < h; ++y) {
        const uint8_t* q = base + static_cast<ptrdiff_t>(y) * step;
        int n = w;
        // There is no alignment head here, so unlike modelC1 the result doesn't depend on the
        // start address.
        float l[12] = {};
        for (; n >= 4; n -= 4, q += 48)
            for (int i = 0; i < 12; ++i) l[i] += at<float>(q + 4 * i);
        float c[3];
        for (int k = 0; k < 3; ++k) c[k] = ((l[k] + l[k + 3]) + l[k + 6]) + l[k + 9];
        // The up to three pixels left go onto the folded channel sums and not into the lanes.
        // Width 7 is one block, the fold, then three single additions per channel.
        for (; n != 0; --n, q += 12)
            for (int k = 0; k < 3; ++k) c[k] += at<float>(q + 4 * k);
        for (int k = 0; k < 3; ++k) acc[k] += fromFloat(c[k]);
    }
    return {static_cast<double>(acc[0]), static_cast<double>(acc[1]), static_cast<double>(acc[2])};
}

// Even and odd pixels in two vectors, a last odd pixel with the even ones.
std::vector<double> modelC4(const uint8_t* base, int32_t step, int w, int h, int channels) {
    long double acc[4] = {};
    for (int y = 0; y < h; ++y) {
        const uint8_t* q = base + static_cast<ptrdiff_t>(y) * step;
        float e[4] = {}, o[4] = {};
        int n = w;
        for (; n >= 2; n -= 2, q += 32)
            for (int k = 0; k < 4; ++k) {
                e[k] += at<float>(q + 4 * k);
                o[k] += at<float>(q + 16 + 4 * k);
            }
        // For width 5, `e` takes pixels 0, 2 and 4, and `o` takes 1 and 3.
        if (n != 0)
            for (int k = 0; k < 4; ++k) e[k] += at<float>(q + 4 * k);
        // With three channels the fourth lane is still added up above but dropped here, which is
        // the AC4 result.
        for (int k = 0; k < channels; ++k) acc[k] += fromFloat(e[k] + o[k]);
    }
    std::vector<double> r;
    for (int k = 0; k < channels; ++k) r.push_back(static_cast<double>(acc[k]));
    return r;
}

// Bit patterns of the results.
uint64_t bits(double d) {
    // Comparing patterns is stricter than comparing doubles: 0.0 and -0.0 are equal as values but
    // differ here.
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
}

// Samples of many magnitudes, so that the order of additions shows.
void fillFloats(qxtest::Random& rng, uint8_t* p, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // A signed 32-bit integer is scaled by 2^-40 to 2^-10, so samples have both signs and
        // magnitudes up to 2^21. With near-equal samples a wrong lane order could round to the
        // same sum and pass.
        const float f = static_cast<float>(static_cast<int32_t>(rng.next())) * ldexpf(1.0f, rng.uniform(-40, -10));
        memcpy(p + 4 * i, &f, 4);
    }
}

TEST(SumKernels, FloatMembersFollowTheirLaneOrder) {
    forEachSetLevel([](int level, const qx::SumKernels& k) {
        // These four checks fix which levels fill which entries: C1 and C3 at levels 1 and 2, C4
        // and AC4 from level 1 up, none at level 0. An entry added or removed in the tables must
        // be changed here too.
        EXPECT_EQ(level == 1 || level == 2, k.sum32fC1 != nullptr);
        EXPECT_EQ(level == 1 || level == 2, k.sum32fC3 != nullptr);
        EXPECT_EQ(level >= 1, k.sum32fC4 != nullptr);
        EXPECT_EQ(level >= 1, k.sum32fAC4 != nullptr);
        qxtest::Random rng(50 + level);
        for (int w : {1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 31, 33, 40, 65})
            for (int off : {0, 1, 4, 8, 12}) {
                const int h = 1 + w % 3;
                // 16 bytes per pixel fit the widest layout, so one step serves C1, C3 and C4. The
                // extra 20 bytes move each row 4 bytes on within a 16-byte block: from offset 4
                // the rows start at 4, 8 and 12, giving modelC1 different head lengths in one
                // region.
                const int step = w * 16 + 20;
                std::vector<uint8_t> buf(static_cast<size_t>(step) * h + 64);
                uint8_t* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(buf.data()) + 15) & ~uintptr_t(15)) + off;
                // Alignment and offset move `p` by at most 15 + 12 = 27 bytes, so holding back 32
                // keeps the fill inside the buffer.
                fillFloats(rng, p, (buf.size() - 32) / 4);
                const float* f = reinterpret_cast<const float*>(p);
                double out[4] = {-1, -1, -1, -1};
                if (k.sum32fC1 != nullptr) {
                    k.sum32fC1(f, step, w, h, out);
                    ASSERT_EQ(bits(modelC1(p, step, w, h)), bits(out[0])) << "32f C1 level " << level << " width " << w << " offset " << off;
                }
                if (k.sum32fC3 != nullptr) {
                    k.sum32fC3(f, step, w, h, out);
                    const std::vector<double> m = modelC3(p, step, w, h);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(bits(m[c]), bits(out[c])) << "32f C3 level " << level << " width " << w << " channel " << c;
                }
                if (k.sum32fC4 != nullptr) {
                    k.sum32fC4(f, step, w, h, out);
                    const std::vector<double> m = modelC4(p, step, w, h, 4);
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(bits(m[c]), bits(out[c])) << "32f C4 level " << level << " width " << w << " channel " << c;
                    // The C4 call has just written a fourth sum. Without this reset the check
                    // after the AC4 call couldn't tell whether that member left the output alone.
                    out[3] = -1;
                    k.sum32fAC4(f, step, w, h, out);
                    const std::vector<double> a = modelC4(p, step, w, h, 3);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(bits(a[c]), bits(out[c])) << "32f AC4 level " << level << " width " << w << " channel " << c;
                    EXPECT_EQ(-1.0, out[3]);
                }
            }
        // Integer-valued floats sum exactly whatever the order.
        if (k.sum32fC1 != nullptr) {
            // Partial sums here are whole numbers up to 3000, exact in single precision, so this
            // check holds without relying on the model.
            std::vector<float> ones(1000, 3.0f);
            double s = 0;
            k.sum32fC1(ones.data(), 4000, 1000, 1, &s);
            EXPECT_EQ(3000.0, s);
        }
    });
}

}  // namespace
