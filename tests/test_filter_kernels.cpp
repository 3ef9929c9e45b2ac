// The 48 row kernels through each level's table, and the tiled border
// filter with the arguments no export passes: every kernel against a
// direct model of its mask (float kernels on samples whose sums are exact,
// so the model holds to the bit), writes confined to the destination
// rectangle and the column-sum area, reads confined to the frame, every
// level against level 0 on arbitrary data, the last-bit examples of the
// float orders of operations, and the driver over the virtual bordered
// image for every sample type, mask, kind and layout.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "qxtest.h"
#include "test_filter_support.h"

namespace {

using filtertest::Buffer;
using filtertest::Image;
using qx::filter::filterLevel;
using qx::filter::rowKernelIndex;

struct Entry {
    int index;
    int kind;   // 0 Laplacian-type, 1 sharpening
    int group;  // 0 8u, 1 16s, 2 32f
    int k;      // 3 or 5
    int layoutIndex;
    int ch() const { return layoutIndex == 0 ? 1 : (layoutIndex == 1 ? 3 : 4); }
    bool ac4() const { return layoutIndex == 2; }
    int filtered() const { return ac4() ? 3 : ch(); }
    int layoutCode() const { return layoutIndex == 0 ? 1 : (layoutIndex == 1 ? 3 : (layoutIndex == 2 ? 9 : 4)); }
    int sampleType() const { return group == 0 ? 1 : (group == 1 ? 7 : 13); }
    std::string name() const {
        static const char* kinds[] = {"laplace", "sharpen"};
        static const char* groups[] = {"8u", "16s", "32f"};
        static const char* layouts[] = {"C1", "C3", "AC4", "C4"};
        return std::string(kinds[kind]) + (k == 5 ? "5x5 " : "3x3 ") + groups[group] + " " + layouts[layoutIndex] +
               " (entry " + std::to_string(index) + ")";
    }
    // Bytes of the column-sum area the driver reserves for this kernel.
    int32_t columnBytes(int width) const {
        const int word = group == 0 ? 2 : 4;
        if (k == 3) return (ch() * word * (width + 2) + 31) & ~31;
        if (kind == 1) return (ch() * word * (width + 4) + 31) & ~31;
        return 12 * ((ch() * word * width + 31) & ~31);
    }
};

std::vector<Entry> allEntries() {
    std::vector<Entry> v;
    for (int kind = 0; kind < 2; ++kind)
        for (int group = 0; group < 3; ++group)
            for (int m5 = 0; m5 < 2; ++m5)
                for (int l = 0; l < 4; ++l)
                    v.push_back({rowKernelIndex(kind, group, m5 != 0, l), kind, group, m5 ? 5 : 3, l});
    return v;
}

// Random samples of each type. Floats are multiples of 1/4 below 64 in
// magnitude: every sum and product the masks make is then exact in single
// precision, whatever the order.
template <class T>
void fillRandom(Image<T>& img, qxtest::Random& rng);
template <>
void fillRandom(Image<uint8_t>& img, qxtest::Random& rng) {
    filtertest::randomize(img, rng, 0, 255);
}
// Samples are set one by one over the image and its frame, so that rows at
// odd addresses hold the intended values.
template <class T, class Gen>
void fillSamples(Image<T>& img, Gen gen) {
    const int f = img.frame();
    for (int y = -f; y < img.height() + f; ++y)
        for (int x = -f; x < img.width() + f; ++x)
            for (int c = 0; c < img.channels(); ++c) img.set(x, y, c, gen());
}
template <>
void fillRandom(Image<int16_t>& img, qxtest::Random& rng) {
    // A third of the samples at the extremes, so that sums saturate.
    fillSamples(img, [&] {
        const uint32_t u = rng.next();
        return (u % 3 == 0) ? static_cast<int16_t>((u & 8) ? 32767 : -32768)
                            : static_cast<int16_t>(rng.uniform(-32768, 32767));
    });
}
template <>
void fillRandom(Image<float>& img, qxtest::Random& rng) {
    fillSamples(img, [&] { return static_cast<float>(rng.uniform(-255, 255)) * 0.25f; });
}

// The model's value of sample c of pixel (x, y), as T.
template <class T>
T modelValue(const Entry& e, const Image<T>& src, int x, int y, int c) {
    auto get = [&](int dx, int dy) { return src.get(x + dx, y + dy, c); };
    if (e.group == 2) return static_cast<T>(filtertest::floatResult(e.kind, e.k, get));
    const int64_t sum = filtertest::weightedSum(e.kind, e.k, [&](int dx, int dy) { return int64_t(get(dx, dy)); });
    return static_cast<T>(filtertest::integerResult(e.kind, e.k, e.group == 0, sum));
}

template <class T>
std::vector<uint8_t> modelOutput(const Entry& e, const Image<T>& src, const Image<T>& dstBefore) {
    Image<T> out = dstBefore;
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            for (int c = 0; c < e.filtered(); ++c) out.set(x, y, c, modelValue(e, src, x, y, c));
    return out.bytes();
}

template <class T>
std::string firstDiff(const Image<T>& got, const std::vector<uint8_t>& expect) {
    Image<T> e = got;
    e.bytes() = expect;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            for (int c = 0; c < got.channels(); ++c)
                if (memcmp(got.address(x, y, c), e.address(x, y, c), sizeof(T)) != 0)
                    return ": pixel (" + std::to_string(x) + "," + std::to_string(y) + ") sample " +
                           std::to_string(c) + " got " + std::to_string(double(got.get(x, y, c))) + " expected " +
                           std::to_string(double(e.get(x, y, c)));
    return ": outside the rectangle";
}

template <class T>
void checkKernelAgainstModel(const Entry& e, int w, int h, uint32_t seed) {
    qxtest::Random rng(seed);
    const int r = e.k / 2;
    Image<T> src(w, h, e.ch(), r, 3, false, 1);
    fillRandom(src, rng);
    Image<T> dst(w, h, e.ch(), 1, 2, false, 2);
    fillRandom(dst, rng);
    const std::vector<uint8_t> expect = modelOutput(e, src, dst);
    qxtest::forEachLevel([&](int level) {
        Image<T> out = dst;
        Buffer work(static_cast<size_t>(e.columnBytes(w)));
        filterLevel(level).rowKernels[e.index](src.data(), src.step(), out.data(), out.step(), w, h, work.get());
        EXPECT_TRUE(out.bytes() == expect) << e.name() << " " << w << "x" << h << firstDiff(out, expect);
        EXPECT_TRUE(work.guardsIntact()) << e.name() << " " << w << "x" << h << ": work buffer";
    });
}

template <class T>
void checkKernel(const Entry& e) {
    const int widths[] = {1, 2, 3, 5, 8, 15, 16, 17, 33};
    const int heights[] = {1, 2, 5};
    uint32_t seed = 1000 + e.index;
    for (int w : widths)
        for (int h : heights) checkKernelAgainstModel<T>(e, w, h, seed++);
}

TEST(FilterKernels, EveryEntryMatchesItsMask) {
    for (const Entry& e : allEntries()) {
        if (e.group == 0) checkKernel<uint8_t>(e);
        if (e.group == 1) checkKernel<int16_t>(e);
        if (e.group == 2) checkKernel<float>(e);
    }
}

// Equal bytes; for float samples any two NaNs count as equal (which NaN an
// operation of two NaN operands returns is not fixed).
bool sameOutput(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool floats, size_t first,
                int step, int rowBytes, int rows) {
    if (!floats || a == b) return a == b;
    if (a.size() != b.size()) return false;
    for (int y = 0; y < rows; ++y)
        for (int i = 0; i < rowBytes; i += 4) {
            const size_t at = first + static_cast<size_t>(y) * step + i;
            float x, z;
            memcpy(&x, &a[at], 4);
            memcpy(&z, &b[at], 4);
            if (memcmp(&x, &z, 4) != 0 && !(x != x && z != z)) return false;
        }
    return true;
}

// Every level gives the bytes of level 0 on arbitrary samples (floats of
// any exponent: the orders of operations must agree to the last bit).
TEST(FilterKernels, LevelsAgreeOnArbitrarySamples) {
    qxtest::Random rng(99);
    for (const Entry& e : allEntries()) {
        for (int w : {1, 7, 16, 21, 40}) {
            const int h = 4, r = e.k / 2, t = e.ch() << e.group;
            const int rowBytes = (w + 2 * r) * t + 5;
            std::vector<uint8_t> src(static_cast<size_t>(rowBytes) * (h + 2 * r) + 8);
            if (e.group == 2) {
                for (size_t i = 0; i + 4 <= src.size(); i += 4) {
                    const float f = static_cast<float>(static_cast<int32_t>(rng.next())) *
                                    ldexpf(1.0f, rng.uniform(-40, -10));
                    memcpy(&src[i], &f, 4);
                }
            } else {
                rng.fill(src.data(), src.size());
            }
            const uint8_t* origin = src.data() + 1 + static_cast<size_t>(rowBytes) * r + r * t;
            const int dstStep = w * t + 3;
            std::vector<uint8_t> ref(static_cast<size_t>(dstStep) * h + 16, 0x5C);
            Buffer work0(static_cast<size_t>(e.columnBytes(w)));
            filterLevel(0).rowKernels[e.index](origin, rowBytes, ref.data() + 1, dstStep, w, h, work0.get());
            qxtest::forEachLevel([&](int level) {
                if (level == 0) return;
                std::vector<uint8_t> out(ref.size(), 0x5C);
                Buffer work(static_cast<size_t>(e.columnBytes(w)), 16);
                filterLevel(level).rowKernels[e.index](origin, rowBytes, out.data() + 1, dstStep, w, h, work.get());
                EXPECT_TRUE(sameOutput(out, ref, e.group == 2, 1, dstStep, w * t, h)) << e.name() << " width " << w;
            });
        }
    }
}

// Source rows that end (or begin) at an inaccessible page: no kernel reads
// beyond the frame of its rectangle on either side, at any level.
TEST(FilterKernels, ReadsStayInsideTheFrame) {
    for (const Entry& e : allEntries()) {
        for (int w : {1, 3, 6, 13}) {
            for (bool atEnd : {true, false}) {
                const int h = 3, r = e.k / 2, t = e.ch() << e.group;
                const size_t rowBytes = static_cast<size_t>(w + 2 * r) * t;
                filtertest::FencedRows rows(rowBytes, h + 2 * r, atEnd);
                for (int y = 0; y < h + 2 * r; ++y) memset(rows.row(y), 1, rowBytes);
                const uint8_t* origin = rows.row(r) + r * t;
                std::vector<uint8_t> dst(static_cast<size_t>(w) * t * h);
                qxtest::forEachLevel([&](int level) {
                    Buffer work(static_cast<size_t>(e.columnBytes(w)));
                    filterLevel(level).rowKernels[e.index](origin, rows.step(), dst.data(), w * t, w, h, work.get());
                });
            }
        }
    }
}

// The 8-bit kernels at every phase of their vector steps (widths 1 to 70 and
// around 96 and 128 bytes), on adversarial images, with source rows that end
// at an inaccessible page and guard bytes around the destination rows and
// the column-sum area: every level gives the bytes of level 0.
TEST(FilterKernels, EightBitKernelsAgreeAtEveryWidthPhase) {
    std::vector<int> widths;
    for (int w = 1; w <= 70; ++w) widths.push_back(w);
    for (int w : {95, 96, 97, 127, 128, 129}) widths.push_back(w);
    const char* images[] = {"random", "flat", "two-valued", "ties", "columns"};
    qxtest::Random rng(2024);
    for (const Entry& e : allEntries()) {
        if (e.group != 0) continue;
        for (int w : widths) {
            const int h = 3, r = e.k / 2, t = e.ch();
            const size_t rowBytes = static_cast<size_t>(w + 2 * r) * t;
            filtertest::FencedRows rows(rowBytes, h + 2 * r, true);
            for (int im = 0; im < 5; ++im) {
                for (int y = 0; y < h + 2 * r; ++y) {
                    uint8_t* row = rows.row(y);
                    for (size_t i = 0; i < rowBytes; ++i) {
                        const int px = static_cast<int>(i) / t;
                        switch (im) {
                            case 0: row[i] = static_cast<uint8_t>(rng.next() >> 24); break;
                            case 1: row[i] = 200; break;
                            case 2: row[i] = ((px + y) & 1) ? 255 : 0; break;
                            // Centre 1 amid neighbours of 1 and 2: sharpened values at the halves.
                            case 3: row[i] = static_cast<uint8_t>(1 + (((px * 7 + y * 3) >> 2) & 1)); break;
                            default: row[i] = (px % 3 == 0) ? 255 : static_cast<uint8_t>(y * 40); break;
                        }
                    }
                }
                const uint8_t* origin = rows.row(r) + r * t;
                const int dstStep = w * t + 7;
                std::vector<uint8_t> ref(static_cast<size_t>(dstStep) * h + 32, 0x5C);
                Buffer work0(static_cast<size_t>(e.columnBytes(w)));
                filterLevel(0).rowKernels[e.index](origin, rows.step(), ref.data() + 3, dstStep, w, h, work0.get());
                qxtest::forEachLevel([&](int level) {
                    if (level == 0) return;
                    std::vector<uint8_t> out(ref.size(), 0x5C);
                    Buffer work(static_cast<size_t>(e.columnBytes(w)));
                    filterLevel(level).rowKernels[e.index](origin, rows.step(), out.data() + 3, dstStep, w, h,
                                                           work.get());
                    ASSERT_EQ(out, ref) << e.name() << " width " << w << " " << images[im];
                    ASSERT_TRUE(work.guardsIntact()) << e.name() << " width " << w;
                });
            }
        }
    }
}

TEST(FilterKernels, HeightZeroWritesNothing) {
    for (const Entry& e : allEntries()) {
        if (e.k == 5) continue;  // the 5x5 kernels are only called with rows to produce
        qxtest::forEachLevel([&](int level) {
            Image<uint8_t> src(4, 1, e.ch() << e.group, 1);
            std::vector<uint8_t> dst(64, 0x42);
            Buffer work(256);
            filterLevel(level).rowKernels[e.index](src.data(), src.step(), dst.data(), 16, 4, 0, work.get());
            EXPECT_TRUE(work.untouched()) << e.name();
            EXPECT_TRUE(dst == std::vector<uint8_t>(64, 0x42)) << e.name();
        });
    }
}

// ---- float orders of operations ----------------------------------------------------

// Runs a float kernel on a zero image of width x height pixels whose
// samples are set by `place`, and returns the output.
template <class Place>
Image<float> runFloat(const Entry& e, int level, int w, int h, Place place) {
    const int r = e.k / 2;
    Image<float> src(w, h, e.ch(), r);
    place(src);
    Image<float> out(w, h, e.ch());
    Buffer work(static_cast<size_t>(e.columnBytes(w)));
    filterLevel(level).rowKernels[e.index](src.data(), src.step(), out.data(), out.step(), w, h, work.get());
    return out;
}

Entry floatEntry(int kind, int k, int layoutIndex) {
    return Entry{rowKernelIndex(kind, 2, k == 5, layoutIndex), kind, 2, k, layoutIndex};
}

TEST(FilterKernels, Float3x3OrdersDecideTheLastBit) {
    // 16777216 above left, 1 at the centre and 1 to the right: the five
    // orders give -16777209 (1, 4, 5), -16777208 (2) or -16777207 (3), and
    // a eighth of one more than that for the sharpening kind.
    const float laplace[6] = {0, -16777209.0f, -16777208.0f, -16777207.0f, -16777209.0f, -16777209.0f};
    const float sharpen[6] = {0, -2097150.125f, -2097150.0f, -2097149.875f, -2097150.125f, -2097150.125f};
    struct Case {
        int layoutIndex, width, pixel, channel, order;
    };
    const Case cases[] = {
        {0, 1, 0, 0, 1},  {0, 9, 4, 0, 1},                                     // C1: order 1
        {1, 7, 0, 0, 2},  {1, 7, 1, 1, 1},  {1, 7, 5, 1, 3}, {1, 7, 6, 2, 1},  // C3, 21 samples
        {1, 2, 0, 0, 3},  {1, 2, 1, 1, 1},  {1, 1, 0, 2, 1},                   // C3, 6 and 3 samples
        {3, 3, 0, 1, 4},  {3, 3, 1, 2, 3},  {3, 3, 2, 0, 3},                   // C4
        {2, 3, 0, 0, 5},  {2, 3, 1, 1, 2},  {2, 3, 2, 2, 3},                   // AC4
    };
    qxtest::forEachLevel([&](int level) {
        for (int kind = 0; kind < 2; ++kind)
            for (const Case& c : cases) {
                const Entry e = floatEntry(kind, 3, c.layoutIndex);
                const Image<float> out = runFloat(e, level, c.width, 1, [&](Image<float>& s) {
                    s.set(c.pixel - 1, -1, c.channel, 16777216.0f);
                    s.set(c.pixel, 0, c.channel, 1.0f);
                    s.set(c.pixel + 1, 0, c.channel, 1.0f);
                });
                EXPECT_EQ((kind ? sharpen : laplace)[c.order], out.get(c.pixel, 0, c.channel))
                    << e.name() << " width " << c.width << " pixel " << c.pixel << " channel " << c.channel;
            }
    });
}

TEST(FilterKernels, Float5x5LaplacianLayoutsDifferInTheLastBit) {
    // Two rows above: 16777216 two pixels left, 0.5 one left, 1 straight above.
    qxtest::forEachLevel([&](int level) {
        for (int l = 0; l < 4; ++l) {
            const Entry e = floatEntry(0, 5, l);
            const int c = e.filtered() - 1;
            const Image<float> out = runFloat(e, level, 3, 1, [&](Image<float>& s) {
                s.set(-1, -2, c, 16777216.0f);
                s.set(0, -2, c, 0.5f);
                s.set(1, -2, c, 1.0f);
            });
            EXPECT_EQ(l <= 1 ? -16777222.0f : -16777224.0f, out.get(1, 0, c)) << e.name();
        }
    });
}

TEST(FilterKernels, Float5x5SharpeningSlidesItsSums) {
    qxtest::forEachLevel([&](int level) {
        // Down the rectangle: the four 1.0 added to 16777216 are lost, and
        // only the 1.0 of row 3 enters after it leaves.
        {
            const Entry e = floatEntry(1, 5, 0);
            const Image<float> out = runFloat(e, level, 1, 2, [&](Image<float>& s) {
                s.set(0, -2, 0, 16777216.0f);
                for (int y = -1; y <= 3; ++y) s.set(0, y, 0, 1.0f);
            });
            EXPECT_EQ(-16777191.0f, out.get(0, 0, 0));
            EXPECT_EQ(24.0f, out.get(0, 1, 0));
        }
        // Along the row: in C4 and AC4 the horizontal sum slides too.
        for (int l = 0; l < 4; ++l) {
            if (l == 1) continue;
            const Entry e = floatEntry(1, 5, l);
            const Image<float> out = runFloat(e, level, 2, 1, [&](Image<float>& s) {
                s.set(-2, 0, 0, 16777216.0f);
                for (int x = -1; x <= 3; ++x) s.set(x, 0, 0, 1.0f);
            });
            EXPECT_EQ(-16777191.0f, out.get(0, 0, 0)) << e.name();
            EXPECT_EQ(l == 0 ? 20.0f : 24.0f, out.get(1, 0, 0)) << e.name();
        }
    });
}

TEST(FilterKernels, FloatFourthSamplesKeepTheirBits) {
    // AC4: NaN patterns in the destination's fourth samples survive, and
    // infinities in the source's fourth samples change nothing.
    const uint32_t nanBits = 0x7FA01234u;
    float nan;
    memcpy(&nan, &nanBits, 4);
    qxtest::forEachLevel([&](int level) {
        for (int kind = 0; kind < 2; ++kind)
            for (int k : {3, 5}) {
                const Entry e = floatEntry(kind, k, 2);
                const int r = k / 2, w = 5, h = 3;
                Image<float> src(w, h, 4, r);
                for (int y = -r; y < h + r; ++y)
                    for (int x = -r; x < w + r; ++x) {
                        for (int c = 0; c < 3; ++c) src.set(x, y, c, 1.0f);
                        src.set(x, y, 3, INFINITY);
                    }
                Image<float> out(w, h, 4);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) out.set(x, y, 3, nan);
                Buffer work(static_cast<size_t>(e.columnBytes(w)));
                filterLevel(level).rowKernels[e.index](src.data(), src.step(), out.data(), out.step(), w, h,
                                                       work.get());
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const float v = out.get(x, y, 3);
                        uint32_t bits;
                        memcpy(&bits, &v, 4);
                        EXPECT_EQ(nanBits, bits) << e.name();
                        // A flat region of 1: 0 for either 5x5 kind and the
                        // 3x3 Laplacian-type kind, 1 for the 3x3 sharpening.
                        EXPECT_EQ((kind == 1 && k == 3) ? 1.0f : 0.0f, out.get(x, y, 0)) << e.name();
                    }
            }
    });
}

// ---- the driver with every sample type, mask, kind and layout ---------------------

template <class T>
void checkDriver(const Entry& e, int w, int h, int32_t border, uint32_t seed) {
    qxtest::Random rng(seed);
    const int r = e.k / 2;
    Image<T> src(w, h, e.ch(), r, 2);
    fillRandom(src, rng);
    Image<T> dst(w, h, e.ch(), 1);
    fillRandom(dst, rng);
    Image<T> constantPx(1, 1, e.ch());
    fillRandom(constantPx, rng);
    std::vector<T> constant(static_cast<size_t>(e.ch()));
    for (int c = 0; c < e.ch(); ++c) constant[c] = constantPx.get(0, 0, c);
    // The model over the virtual image, built as an explicit bordered copy.
    const filtertest::Virtual<T> v{&src, r, border, constant.data()};
    Image<T> padded(w, h, e.ch(), r);
    for (int y = -r; y < h + r; ++y)
        for (int x = -r; x < w + r; ++x)
            for (int c = 0; c < e.ch(); ++c) padded.set(x, y, c, v.at(x, y, c));
    const std::vector<uint8_t> expect = modelOutput(e, padded, dst);
    int32_t need = 0;
    ASSERT_EQ(resultOk, qx::sse2::filterBorderBufferSize(w, h, e.k == 5 ? 55 : 33, e.sampleType(), e.sampleType(),
                                                         e.ch(), &need));
    qxtest::forEachLevel([&](int level) {
        Buffer buffer(static_cast<size_t>(need), 5);
        Image<T> out = dst;
        ASSERT_EQ(resultOk, filterLevel(level).filterBorderTiled(src.data(), src.step(), out.data(), out.step(), w,
                                                                 h, e.k == 5 ? 55 : 33, border, constant.data(),
                                                                 buffer.get(), e.sampleType(), e.layoutCode(),
                                                                 e.kind));
        EXPECT_TRUE(out.bytes() == expect) << e.name() << " " << w << "x" << h << " border 0x" << std::hex << border;
        EXPECT_TRUE(buffer.guardsIntact()) << e.name() << " " << w << "x" << h << " border 0x" << std::hex
                                           << border;
    });
}

TEST(FilterKernels, DriverMatchesTheVirtualImageForEveryEntry) {
    std::vector<int32_t> modes = {0xF0};
    for (int kind : {1, 6})
        for (int flags = 0; flags < 16; ++flags)
            if (!qxtest::emulated() || flags % 5 == 0 || flags == 9) modes.push_back(kind | (flags << 4));
    const int sizes[][2] = {{2, 3}, {5, 5}, {6, 6}, {7, 11}};
    uint32_t seed = 7;
    for (const Entry& e : allEntries())
        for (const auto& s : sizes)
            for (int32_t border : modes) {
                if (e.group == 0) checkDriver<uint8_t>(e, s[0], s[1], border, seed++);
                if (e.group == 1) checkDriver<int16_t>(e, s[0], s[1], border, seed++);
                if (e.group == 2) checkDriver<float>(e, s[0], s[1], border, seed++);
            }
}

TEST(FilterKernels, DriverSelectsTheEntryFromItsArguments) {
    struct Case {
        int sampleType, layout, kind, mask, entry;
    };
    const Case cases[] = {
        {13, 4, 0, 55, 23}, {7, 9, 1, 33, 34}, {1, 1, 1, 33, 24}, {1, 9, 1, 33, 26},
        // Unknown codes fall back to 8-bit samples and one channel.
        {5, 2, 1, 33, 24},  {19, 7, 0, 55, 4},
    };
    qxtest::forEachLevel([&](int level) {
        const auto& f = filterLevel(level);
        for (const Case& c : cases) {
            qxtest::Random rng(c.entry);
            Image<uint8_t> src(24, 6, 1, 8);
            filtertest::randomize(src, rng, 0, 255);
            std::vector<uint8_t> viaDriver(24 * 6 * 16, 0), direct(24 * 6 * 16, 0);
            Buffer b1(16384), b2(16384);
            ASSERT_EQ(resultOk, f.filterBorderTiled(src.data(), src.step(), viaDriver.data(), 24 * 16, 6, 6, c.mask,
                                                    0xF0, nullptr, b1.get(), c.sampleType, c.layout, c.kind));
            f.rowKernels[c.entry](src.data(), src.step(), direct.data(), 24 * 16, 6, 6, b2.get());
            EXPECT_TRUE(viaDriver == direct) << "entry " << c.entry;
        }
    });
}

TEST(FilterKernels, WorkBufferBeginsAtTheNextMultipleOf32) {
    qxtest::forEachLevel([&](int level) {
        const auto& f = filterLevel(level);
        Image<uint8_t> src(8, 2, 1, 1);
        std::vector<uint8_t> dst(16);
        for (size_t misalign : {size_t(0), size_t(1)}) {
            // Buffer() starts 32-aligned before the misalignment.
            Buffer b(256, misalign);
            std::vector<uint8_t> before(b.get(), b.get() + 256);
            f.filterBorderTiled(src.data(), src.step(), dst.data(), 8, 8, 2, 33, 0xF0, nullptr, b.get(), 1, 1, 1);
            const uint8_t* p = b.get();
            const uint8_t* q = before.data();
            const size_t firstUsed = misalign == 0 ? 0 : 31;
            for (size_t i = 0; i < firstUsed; ++i) EXPECT_EQ(q[i], p[i]) << "byte " << i;
            EXPECT_NE(q[firstUsed], p[firstUsed]) << "misalign " << misalign;
        }
    });
}

}  // namespace
