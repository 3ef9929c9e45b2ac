// The cubic row passes and inner kernels of every level, reached through the
// level tables: each level's sum orders against the model on awkward widths,
// the conversion of out-of-range and tie sums, taps at the very edge of the
// readable memory, the ring of row stores over crafted row lists (both
// directions), and the fixed-point passes that no export selects.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "qxtest.h"
#include "resize/cubic_internal.h"
#include "test_copy_layout_support.h"
#include "test_resize_cubic_model.h"

namespace {

using cubicmodel::Order;

const qx::CubicKernels& kernelsOf(int level) {
    switch (level) {
        case 0: return qx::sse2::cubicKernels;
        case 1: return qx::ssse3::cubicKernels;
        case 2: return qx::sse42::cubicKernels;
        case 3: return qx::avx::cubicKernels;
        default: return qx::avx2::cubicKernels;
    }
}

const std::vector<int> widths = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 15, 16, 17, 31, 32, 33, 63, 64, 65};

// 32-byte aligned floats with a sentinel tail.
struct FloatRow {
    std::vector<float> store;
    float* data;
    size_t n;
    explicit FloatRow(size_t count) : store(count + 24), n(count) {
        uintptr_t a = reinterpret_cast<uintptr_t>(store.data());
        a = (a + 31) & ~uintptr_t(31);
        data = reinterpret_cast<float*>(a);
        for (size_t i = 0; i < count + 8; ++i) data[i] = -12345.5f;
    }
    bool tailIntact() const {
        for (size_t i = n; i < n + 8; ++i)
            if (data[i] != -12345.5f) return false;
        return true;
    }
};

// Weight records with many mantissa bits, so that the orders differ.
std::vector<float> randomWeights(qxtest::Random& rng, int records) {
    std::vector<float> w(static_cast<size_t>(4 * records) + 8);
    for (float& v : w) v = static_cast<float>(rng.next() % 2000001) / 1000000.0f - 0.6f;
    return w;
}

// A 32-byte aligned copy (the plan's tables are aligned so).
struct AlignedFloats {
    std::vector<float> store;
    float* data;
    explicit AlignedFloats(const std::vector<float>& v) : store(v.size() + 8) {
        uintptr_t a = (reinterpret_cast<uintptr_t>(store.data()) + 31) & ~uintptr_t(31);
        data = reinterpret_cast<float*>(a);
        memcpy(data, v.data(), v.size() * sizeof(float));
    }
};

template <typename T>
float horizontalModel(int level, int ch, const T* row, const int32_t* offsets, const float* w, int width, int j,
                      int c) {
    const T* s = row + offsets[j] + c;
    const float t[4] = {static_cast<float>(s[-ch]), static_cast<float>(s[0]), static_cast<float>(s[ch]),
                        static_cast<float>(s[2 * ch])};
    return cubicmodel::sum4(cubicmodel::horizontalOrder(level, ch, j, width), t, w + 4 * j);
}

// Runs the horizontal pass of a layout at a level.
template <typename T>
void horizontal(int level, int ch, const T* row, uint32_t width, const int32_t* offsets, const float* w, float* out) {
    const qx::CubicKernels& k = kernelsOf(level);
    if constexpr (sizeof(T) == 1)
        k.horizontalFloat8u[ch == 1 ? 0 : ch == 3 ? 1 : 2](row, width, offsets, w, out);
    else
        k.horizontal16u[ch == 1 ? 0 : 1](row, width, offsets, w, out);
}

template <typename T>
void checkHorizontal(int level, int ch, qxtest::Random& rng) {
    for (int width : widths) {
        SCOPED_TRACE("width " + std::to_string(width) + " channels " + std::to_string(ch));
        // Offsets from one pixel in, advancing by 0 to 3 pixels.
        std::vector<int32_t> offsets(static_cast<size_t>(width) + 1);
        int32_t at = ch;
        for (int j = 0; j < width; ++j) {
            offsets[static_cast<size_t>(j)] = at;
            at += ch * static_cast<int32_t>(rng.next() % 4);
        }
        std::vector<T> row(static_cast<size_t>(at + 3 * ch));
        rng.fill(row.data(), row.size() * sizeof(T));
        const AlignedFloats w(randomWeights(rng, width));
        FloatRow out(static_cast<size_t>(width * ch));
        horizontal<T>(level, ch, row.data(), static_cast<uint32_t>(width), offsets.data(), w.data, out.data);
        for (int j = 0; j < width; ++j)
            for (int c = 0; c < ch; ++c) {
                const float expect = horizontalModel(level, ch, row.data(), offsets.data(), w.data, width, j, c);
                ASSERT_EQ(expect, out.data[j * ch + c]) << "pixel " << j << " channel " << c;
            }
        EXPECT_TRUE(out.tailIntact());

        // A constant row with weights of few bits that add up to 1 comes back exactly.
        std::vector<float> dyadic;
        for (int j = 0; j < width; ++j) dyadic.insert(dyadic.end(), {-0.0625f, 0.5625f, 0.5625f, -0.0625f});
        dyadic.resize(dyadic.size() + 8);
        const AlignedFloats wd(dyadic);
        const T v = static_cast<T>(sizeof(T) == 1 ? 201 : 60001);
        std::fill(row.begin(), row.end(), v);
        horizontal<T>(level, ch, row.data(), static_cast<uint32_t>(width), offsets.data(), wd.data, out.data);
        for (int i = 0; i < width * ch; ++i) ASSERT_EQ(static_cast<float>(v), out.data[i]) << "element " << i;
    }
}

TEST(CubicRows, HorizontalPassesFollowEachLevelsOrder) {
    qxtest::Random rng(21);
    qxtest::forEachLevel([&](int level) {
        for (int ch : {1, 3, 4}) checkHorizontal<uint8_t>(level, ch, rng);
        for (int ch : {1, 3}) checkHorizontal<uint16_t>(level, ch, rng);
    });
}

template <typename T>
void vertical(int level, T* dst, uint32_t count, const float* w, const float* r0, const float* r1, const float* r2,
              const float* r3) {
    if constexpr (sizeof(T) == 1)
        kernelsOf(level).verticalFloat8u(dst, count, w, r0, r1, r2, r3);
    else
        kernelsOf(level).vertical16u(dst, count, w, r0, r1, r2, r3);
}

template <typename T>
void checkVertical(int level, qxtest::Random& rng) {
    const int bytes = static_cast<int>(sizeof(T));
    for (int count : widths) {
        SCOPED_TRACE("count " + std::to_string(count) + " bytes " + std::to_string(bytes));
        FloatRow rows[4] = {FloatRow(static_cast<size_t>(count)), FloatRow(static_cast<size_t>(count)),
                            FloatRow(static_cast<size_t>(count)), FloatRow(static_cast<size_t>(count))};
        const float range = bytes == 1 ? 340.0f : 76000.0f;
        for (FloatRow& r : rows)
            for (int i = 0; i < count; ++i)
                r.data[i] = static_cast<float>(rng.next() % 1000001) / 1000000.0f * range - range / 8;
        const AlignedFloats w(randomWeights(rng, 1));
        std::vector<T> out(static_cast<size_t>(count) + 8, static_cast<T>(0x5A5A));
        vertical<T>(level, out.data(), static_cast<uint32_t>(count), w.data, rows[0].data, rows[1].data,
                    rows[2].data, rows[3].data);
        for (int i = 0; i < count; ++i) {
            const float r[4] = {rows[0].data[i], rows[1].data[i], rows[2].data[i], rows[3].data[i]};
            const float sum = cubicmodel::sum4(cubicmodel::verticalOrder(level, i, count), r, w.data);
            ASSERT_EQ(cubicmodel::sample(sum, bytes, level == 1), out[static_cast<size_t>(i)]) << "element " << i;
        }
        for (size_t i = static_cast<size_t>(count); i < out.size(); ++i)
            ASSERT_EQ(static_cast<T>(0x5A5A), out[i]) << "written past the count";
    }
}

TEST(CubicRows, VerticalPassesFollowEachLevelsOrder) {
    qxtest::Random rng(22);
    qxtest::forEachLevel([&](int level) {
        checkVertical<uint8_t>(level, rng);
        checkVertical<uint16_t>(level, rng);
    });
}

// Sums at ties, beyond the sample range and beyond the 32-bit range, in the
// blocks and in the tail of a pass (nine elements of one value): sums beyond
// the 32-bit range saturate as their sign says, not a number gives 0, at
// every level (level 1's biased 16-bit clamp included).
TEST(CubicRows, VerticalConversionOfTiesAndSumsBeyondTheRange) {
    struct Case {
        float sum;
        int expect8, expect16, expect16Level1;
    };
    const Case cases[] = {
        {254.5f, 254, 254, 254},
        {255.5f, 255, 256, 256},
        {-0.5f, 0, 0, 0},
        {0.5f, 0, 0, 0},
        {1.5f, 2, 2, 2},
        {-1.0f, 0, 0, 0},
        {65534.5f, 255, 65534, 65534},
        {65535.5f, 255, 65535, 65535},
        {70000.0f, 255, 65535, 65535},
        {2147483648.0f, 255, 65535, 65535},
        {2.2e9f, 255, 65535, 65535},
        {1.85e11f, 255, 65535, 65535},
        {-2147483648.0f, 0, 0, 0},
        {-2147450880.0f, 0, 0, 0},
        {-3e9f, 0, 0, 0},
        {NAN, 0, 0, 0},
        {INFINITY, 255, 65535, 65535},
        {-INFINITY, 0, 0, 0},
    };
    const float unit[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const AlignedFloats w(std::vector<float>(unit, unit + 4));
    FloatRow r0(9), zero(9);
    for (int i = 0; i < 9; ++i) zero.data[i] = 0.0f;
    qxtest::forEachLevel([&](int level) {
        for (const Case& c : cases) {
            SCOPED_TRACE("sum " + std::to_string(c.sum));
            for (int i = 0; i < 9; ++i) r0.data[i] = c.sum;
            uint8_t out8[9];
            uint16_t out16[9];
            vertical<uint8_t>(level, out8, 9, w.data, r0.data, zero.data, zero.data, zero.data);
            vertical<uint16_t>(level, out16, 9, w.data, r0.data, zero.data, zero.data, zero.data);
            for (int i = 0; i < 9; ++i) {
                EXPECT_EQ(c.expect8, out8[i]) << i;
                EXPECT_EQ(level == 1 ? c.expect16Level1 : c.expect16, out16[i]) << i;
            }
        }
    });
}

// Taps whose first sample is the first readable one, or whose last sample is
// the last readable one, are read without touching anything beyond.
TEST(CubicRows, TapsAtTheEdgeOfReadableMemory) {
    qxtest::Random rng(23);
    qxtest::forEachLevel([&](int level) {
        for (int bytes : {1, 2})
            for (int ch : {1, 3, 4}) {
                if (bytes == 2 && ch == 4) continue;
                for (int width = 1; width <= 9; ++width) {
                    SCOPED_TRACE("bytes " + std::to_string(bytes) + " channels " + std::to_string(ch) + " width " +
                                 std::to_string(width));
                    // Pixel j takes source pixels j - 1 .. j + 2 of a row of width + 3 pixels.
                    const int samples = (width + 3) * ch;
                    layouttest::FencedBytes mem(static_cast<size_t>(samples * bytes));
                    std::vector<int32_t> offsets;
                    for (int j = 0; j < width; ++j) offsets.push_back((j + 1) * ch);
                    const AlignedFloats w(randomWeights(rng, width));
                    FloatRow out(static_cast<size_t>(width * ch));
                    for (uint8_t* at : {mem.atStart(), mem.atEnd()}) {
                        rng.fill(at, static_cast<size_t>(samples * bytes));
                        if (bytes == 1) {
                            horizontal<uint8_t>(level, ch, at, static_cast<uint32_t>(width), offsets.data(), w.data,
                                                out.data);
                            for (int j = 0; j < width; ++j)
                                for (int c = 0; c < ch; ++c)
                                    ASSERT_EQ(horizontalModel(level, ch, at, offsets.data(), w.data, width, j, c),
                                              out.data[j * ch + c]);
                        } else {
                            const uint16_t* row = reinterpret_cast<const uint16_t*>(at);
                            horizontal<uint16_t>(level, ch, row, static_cast<uint32_t>(width), offsets.data(),
                                                 w.data, out.data);
                            for (int j = 0; j < width; ++j)
                                for (int c = 0; c < ch; ++c)
                                    ASSERT_EQ(horizontalModel(level, ch, row, offsets.data(), w.data, width, j, c),
                                              out.data[j * ch + c]);
                        }
                    }
                }
            }
    });
}

// ---- the inner kernels' ring ------------------------------------------------------------

// A source with two rows and columns of margin around width x height pixels.
template <typename T>
struct MarginImage {
    int width, height, ch;
    ptrdiff_t step;
    std::vector<T> store;
    T* origin;
    MarginImage(int w, int h, int channels, qxtest::Random& rng)
        : width(w), height(h), ch(channels), step((w + 4) * channels + 1), store(static_cast<size_t>(step * (h + 4))) {
        rng.fill(store.data(), store.size() * sizeof(T));
        origin = store.data() + 2 * step + 2 * ch;
    }
};

// Row lists with index steps of 0 to 7 (forwards), and a decreasing one
// (8-bit kernels walk it from its last row); each destination row must be
// the vertical pass over its own four filtered rows.
TEST(CubicInner, RingKeepsTheFourRowsOfEveryIndex) {
    const std::vector<std::vector<int32_t>> lists = {
        {0, 0, 1, 3, 6, 10, 17, 17, 18},
        {5},
        {2, 2, 2, 3, 4, 5, 9, 13},
        {16, 15, 15, 12, 9, 9, 4, 0},
    };
    qxtest::Random rng(24);
    qxtest::forEachLevel([&](int level) {
        const qx::CubicKernels& k = kernelsOf(level);
        for (int layout = 0; layout < 5; ++layout) {
            const int bytes = layout < 3 ? 1 : 2;
            const int ch = layout == 0 || layout == 3 ? 1 : layout == 1 || layout == 4 ? 3 : 4;
            for (size_t li = 0; li < lists.size(); ++li) {
                const std::vector<int32_t>& rowsList = lists[li];
                if (bytes == 2 && li == 3) continue;  // only the 8-bit kernels walk backwards
                SCOPED_TRACE("layout " + std::to_string(layout) + " list " + std::to_string(li));
                const int width = 7, height = static_cast<int>(rowsList.size());
                std::vector<int32_t> cols;
                for (int j = 0; j < width; ++j) cols.push_back(ch * (j * 3 / 2));
                const AlignedFloats wx(randomWeights(rng, width)), wy(randomWeights(rng, height));
                FloatRow r[4] = {FloatRow(64), FloatRow(64), FloatRow(64), FloatRow(64)};
                std::vector<int> expect, got;
                auto modelRow = [&](const auto* src, ptrdiff_t step, int i) {
                    for (int j = 0; j < width; ++j)
                        for (int c = 0; c < ch; ++c) {
                            float h[4];
                            for (int t = 0; t < 4; ++t)
                                h[t] = horizontalModel(level, ch, src + (rowsList[static_cast<size_t>(i)] - 1 + t) * step,
                                                       cols.data(), wx.data, width, j, c);
                            const float v = cubicmodel::sum4(cubicmodel::verticalOrder(level, j * ch + c, width * ch),
                                                             h, wy.data + 4 * i);
                            expect.push_back(cubicmodel::sample(v, bytes, level == 1));
                        }
                };
                if (bytes == 1) {
                    MarginImage<uint8_t> img(16, 22, ch, rng);
                    std::vector<uint8_t> out(static_cast<size_t>(width * ch * height));
                    k.inner8u[ch == 1 ? 0 : ch == 3 ? 1 : 2](img.origin, out.data(), static_cast<int32_t>(img.step),
                                                             width * ch, width, height, rowsList.data(), cols.data(),
                                                             wy.data, wx.data, r[0].data, r[1].data, r[2].data,
                                                             r[3].data);
                    for (int i = 0; i < height; ++i) modelRow(img.origin, img.step, i);
                    got.assign(out.begin(), out.end());
                } else {
                    MarginImage<uint16_t> img(16, 22, ch, rng);
                    std::vector<uint16_t> out(static_cast<size_t>(width * ch * height));
                    k.inner16u[ch == 1 ? 0 : 1](img.origin, out.data(), static_cast<int32_t>(img.step), width * ch,
                                                width, height, rowsList.data(), cols.data(), wy.data, wx.data,
                                                r[0].data, r[1].data, r[2].data, r[3].data);
                    for (int i = 0; i < height; ++i) modelRow(img.origin, img.step, i);
                    got.assign(out.begin(), out.end());
                }
                EXPECT_EQ(expect, got);
                for (FloatRow& f : r) {
                    f.n = static_cast<size_t>(width * ch);
                    EXPECT_TRUE(f.tailIntact());
                }
            }
        }
    });
}

// ---- fixed-point passes -------------------------------------------------------------------

// The horizontal result: (s + 128) >> 8, its low 16 bits at levels 0 and 1,
// saturated at the vector levels except in the last width mod 4 pixels of
// one channel.
int16_t fixedHorizontalModel(int level, int ch, int j, int width, int32_t s) {
    const int32_t r = (s + 128) >> 8;
    const bool saturate = level >= 2 && (ch != 1 || j < width - width % 4);
    if (!saturate) return static_cast<int16_t>(static_cast<uint16_t>(r & 0xFFFF));
    return static_cast<int16_t>(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
}

TEST(CubicFixed, HorizontalPassesFollowTheIntegerRule) {
    qxtest::Random rng(25);
    qxtest::forEachLevel([&](int level) {
        const qx::CubicKernels& k = kernelsOf(level);
        for (int ci = 0; ci < 3; ++ci) {
            const int ch = ci == 0 ? 1 : ci == 1 ? 3 : 4;
            for (int width : widths) {
                for (int big = 0; big < 2; ++big) {
                    SCOPED_TRACE("channels " + std::to_string(ch) + " width " + std::to_string(width) +
                                 (big ? " beyond the limit" : ""));
                    std::vector<int32_t> offsets;
                    for (int j = 0; j < width; ++j) offsets.push_back(ch * (1 + 2 * j));
                    std::vector<uint8_t> row(static_cast<size_t>(ch * (2 * width + 4)));
                    rng.fill(row.data(), row.size());
                    std::vector<int16_t> w(static_cast<size_t>(4 * width));
                    for (int16_t& v : w)
                        v = static_cast<int16_t>(big ? 16384 + static_cast<int>(rng.next() % 16384)
                                                     : static_cast<int>(rng.next() % 16384) - 8192);
                    std::vector<int16_t> out(static_cast<size_t>(ch * width) + 4, 0x7A7A);
                    k.horizontalFixed8u[ci](row.data(), static_cast<uint32_t>(width), offsets.data(), w.data(),
                                            out.data());
                    for (int j = 0; j < width; ++j)
                        for (int c = 0; c < ch; ++c) {
                            int32_t s = 0;
                            for (int t = 0; t < 4; ++t)
                                s += w[static_cast<size_t>(4 * j + t)] *
                                     row[static_cast<size_t>(offsets[static_cast<size_t>(j)] + c + (t - 1) * ch)];
                            ASSERT_EQ(fixedHorizontalModel(level, ch, j, width, s), out[static_cast<size_t>(ch * j + c)])
                                << "pixel " << j << " channel " << c;
                        }
                    for (size_t i = static_cast<size_t>(ch * width); i < out.size(); ++i) ASSERT_EQ(0x7A7A, out[i]);
                }
            }
        }
    });
}

TEST(CubicFixed, VerticalPassRoundsHalfUpAndClamps) {
    qxtest::Random rng(26);
    qxtest::forEachLevel([&](int level) {
        const qx::CubicKernels& k = kernelsOf(level);
        for (int count : widths) {
            SCOPED_TRACE("count " + std::to_string(count));
            std::vector<int16_t> rows[4];
            for (auto& r : rows) {
                r.resize(static_cast<size_t>(count));
                for (int16_t& v : r) v = static_cast<int16_t>(static_cast<int>(rng.next() % 24000) - 4000);
            }
            // Absolute weights adding up to at most 2.0 keep every sum exact.
            const int16_t w[4] = {static_cast<int16_t>(-int(rng.next() % 4000)), static_cast<int16_t>(rng.next() % 12000),
                                  static_cast<int16_t>(rng.next() % 12000), static_cast<int16_t>(-int(rng.next() % 4000))};
            std::vector<uint8_t> out(static_cast<size_t>(count) + 4, 0xEE);
            k.verticalFixed8u(out.data(), static_cast<uint32_t>(count), w, rows[0].data(), rows[1].data(),
                              rows[2].data(), rows[3].data());
            for (int i = 0; i < count; ++i) {
                int32_t v = 0;
                for (int t = 0; t < 4; ++t) v += w[t] * rows[t][static_cast<size_t>(i)];
                const int32_t n = (v + (1 << 19)) >> 20;
                ASSERT_EQ(n < 0 ? 0 : n > 255 ? 255 : n, out[static_cast<size_t>(i)]) << i;
            }
            for (size_t i = static_cast<size_t>(count); i < out.size(); ++i) ASSERT_EQ(0xEE, out[i]);
        }
    });
}

// The worked values: minus one sixteenth, nine sixteenths, nine sixteenths,
// minus one sixteenth on a constant row give 64 v and then v; the halves of
// both passes go up.
TEST(CubicFixed, WorkedValues) {
    qxtest::forEachLevel([&](int level) {
        const qx::CubicKernels& k = kernelsOf(level);
        const int16_t sixteenths[4] = {-1024, 9216, 9216, -1024};
        for (int ci = 0; ci < 3; ++ci) {
            const int ch = ci == 0 ? 1 : ci == 1 ? 3 : 4;
            std::vector<uint8_t> row(static_cast<size_t>(12 * ch), 173);
            std::vector<int32_t> offsets = {ch, 2 * ch, 3 * ch, 5 * ch, 6 * ch};
            std::vector<int16_t> w;
            for (int j = 0; j < 5; ++j) w.insert(w.end(), sixteenths, sixteenths + 4);
            std::vector<int16_t> out(static_cast<size_t>(5 * ch));
            k.horizontalFixed8u[ci](row.data(), 5, offsets.data(), w.data(), out.data());
            for (int16_t v : out) EXPECT_EQ(64 * 173, v);
            uint8_t dst[20];
            k.verticalFixed8u(dst, static_cast<uint32_t>(5 * ch), sixteenths, out.data(), out.data(), out.data(),
                              out.data());
            for (int i = 0; i < 5 * ch; ++i) EXPECT_EQ(173, dst[i]);
        }
        // Horizontal sums of -128, 127 and 128 (weight +-1 on tap 0).
        struct H {
            int16_t weight;
            uint8_t tap;
            int16_t expect;
        };
        for (const H& c : {H{-1, 128, 0}, H{1, 127, 0}, H{1, 128, 1}}) {
            const uint8_t row[4] = {0, c.tap, 0, 0};
            const int32_t offset = 1;
            const int16_t w[4] = {0, c.weight, 0, 0};
            int16_t out = 99;
            k.horizontalFixed8u[0](row, 1, &offset, w, &out);
            EXPECT_EQ(c.expect, out) << c.weight << " x " << int(c.tap);
        }
        // Vertical sums of 2^19 - 1 and 2^19.
        const int16_t w[4] = {16384, 1, 0, 0};
        const int16_t a0 = 31, a1 = 16383, b0 = 32, b1 = 0, z = 0;
        uint8_t out = 99;
        k.verticalFixed8u(&out, 1, w, &a0, &a1, &z, &z);
        EXPECT_EQ(0, out);
        k.verticalFixed8u(&out, 1, w, &b0, &b1, &z, &z);
        EXPECT_EQ(1, out);
    });
}


// Beyond the limit, worked by hand: taps 255 with weights (0, 32767, 32767, 0)
// sum to 16711170, and (16711170 + 128) >> 8 = 65278, whose low 16 bits read
// as -258; weights (0, -32768, -32768, 0) sum to -16711680, shifted -65280,
// low bits 256. Levels 0 and 1 keep the low bits, the vector levels store
// 32767 and -32768, except in the last width mod 4 pixels of one channel.
// Every width runs the blocks of eight, four and two and the single pixels.
TEST(CubicFixed, BeyondTheLimitTheVectorLevelsSaturate) {
    struct Case {
        int16_t weight;
        int16_t lowBits, saturated;
    };
    const Case cases[] = {{32767, -258, 32767}, {-32768, 256, -32768}};
    qxtest::forEachLevel([&](int level) {
        const qx::CubicKernels& k = kernelsOf(level);
        for (int ci = 0; ci < 3; ++ci) {
            const int ch = ci == 0 ? 1 : ci == 1 ? 3 : 4;
            for (const Case& c : cases)
                for (int width = 1; width <= 19; ++width) {
                    SCOPED_TRACE("channels " + std::to_string(ch) + " width " + std::to_string(width) + " weight " +
                                 std::to_string(c.weight));
                    std::vector<uint8_t> row(static_cast<size_t>(ch * (width + 3)), 255);
                    std::vector<int32_t> offsets;
                    for (int j = 0; j < width; ++j) offsets.push_back(ch * (1 + j));
                    std::vector<int16_t> w;
                    for (int j = 0; j < width; ++j) w.insert(w.end(), {0, c.weight, c.weight, 0});
                    std::vector<int16_t> out(static_cast<size_t>(ch * width) + 8, 0x7A7A);
                    k.horizontalFixed8u[ci](row.data(), static_cast<uint32_t>(width), offsets.data(), w.data(),
                                            out.data());
                    for (int j = 0; j < width; ++j) {
                        const bool keepsLowBits = level <= 1 || (ch == 1 && j >= width - width % 4);
                        for (int x = 0; x < ch; ++x)
                            ASSERT_EQ(keepsLowBits ? c.lowBits : c.saturated, out[static_cast<size_t>(ch * j + x)])
                                << "pixel " << j;
                    }
                    for (size_t i = static_cast<size_t>(ch * width); i < out.size(); ++i) ASSERT_EQ(0x7A7A, out[i]);
                }
        }
    });
}

// Within the limit every level gives level 0's intermediate, with the taps
// against inaccessible pages on both sides (the first tap of the first
// pixel is the first readable byte, the last tap of the last pixel the last
// one), pixels in any order, weights and rows at odd addresses.
TEST(CubicFixed, HorizontalLevelsAgreeWithinTheLimitAtTheEdges) {
    qxtest::Random rng(27);
    for (int ci = 0; ci < 3; ++ci) {
        const int ch = ci == 0 ? 1 : ci == 1 ? 3 : 4;
        for (int width : widths) {
            if (width == 0) continue;
            SCOPED_TRACE("channels " + std::to_string(ch) + " width " + std::to_string(width));
            const int pixels = width + 3;
            layouttest::FencedBytes mem(static_cast<size_t>(ch * pixels));
            for (int end = 0; end < 2; ++end) {
                uint8_t* row = end ? mem.atEnd() : mem.atStart();
                rng.fill(row, static_cast<size_t>(ch * pixels));
                // Destination pixel j reads source pixels around a random
                // centre; the first and the last reach both fences.
                std::vector<int32_t> offsets;
                for (int j = 0; j < width; ++j) offsets.push_back(ch * (1 + static_cast<int>(rng.next() % width)));
                offsets[0] = ch;
                offsets[static_cast<size_t>(width - 1)] = ch * width;
                // Records whose absolute weights add up to at most 2.0,
                // stored from an odd 16-bit position.
                std::vector<int16_t> wStore(static_cast<size_t>(4 * width) + 1);
                int16_t* w = wStore.data() + 1;
                for (int j = 0; j < width; ++j) {
                    int budget = 32768;
                    for (int t = 0; t < 4; ++t) {
                        const int m = static_cast<int>(rng.next() % static_cast<uint32_t>(budget / (4 - t) + 1));
                        budget -= m;
                        w[4 * j + t] = static_cast<int16_t>((rng.next() & 1) ? -m : m);
                    }
                }
                std::vector<int16_t> base;
                qxtest::forEachLevel([&](int level) {
                    std::vector<int16_t> store(static_cast<size_t>(ch * width) + 9, 0x7A7A);
                    int16_t* out = store.data() + 1;
                    kernelsOf(level).horizontalFixed8u[ci](row, static_cast<uint32_t>(width), offsets.data(), w, out);
                    std::vector<int16_t> got(out, out + ch * width);
                    if (level == 0)
                        base = got;
                    else
                        EXPECT_EQ(base, got);
                    EXPECT_EQ(0x7A7A, store[0]);
                    for (size_t i = static_cast<size_t>(ch * width) + 1; i < store.size(); ++i)
                        ASSERT_EQ(0x7A7A, store[i]);
                });
            }
        }
    }
}

// The vertical pass gives the same bytes at every level for any weights and
// rows, its 32-bit sums wrapping beyond the limit like the multiply-adds of
// 16-bit pairs: here all four products of -32768 squared add up to 2^32,
// which wraps to 0.
TEST(CubicFixed, VerticalLevelsAgreeOnAnyWeights) {
    qxtest::Random rng(28);
    qxtest::forEachLevel([&](int level) {
        const qx::CubicKernels& k = kernelsOf(level);
        const int16_t most[4] = {-32768, -32768, -32768, -32768};
        const std::vector<int16_t> low(40, -32768);
        uint8_t dst[40];
        k.verticalFixed8u(dst, 40, most, low.data(), low.data(), low.data(), low.data());
        for (uint8_t v : dst) ASSERT_EQ(0, v);
        for (int count : widths) {
            SCOPED_TRACE("count " + std::to_string(count));
            std::vector<int16_t> rows[4];
            for (auto& r : rows) {
                r.resize(static_cast<size_t>(count) + 1);
                for (int16_t& v : r) v = static_cast<int16_t>(rng.next());
            }
            int16_t w[4];
            for (int16_t& v : w) v = static_cast<int16_t>(rng.next());
            std::vector<uint8_t> out(static_cast<size_t>(count) + 5, 0xEE);
            k.verticalFixed8u(out.data() + 1, static_cast<uint32_t>(count), w, rows[0].data() + 1, rows[1].data() + 1,
                              rows[2].data() + 1, rows[3].data() + 1);
            for (int i = 0; i < count; ++i) {
                uint32_t v = 0;
                for (int t = 0; t < 4; ++t)
                    v += static_cast<uint32_t>(w[t] * rows[t][static_cast<size_t>(i) + 1]);
                const int32_t n = static_cast<int32_t>(v + (1u << 19)) >> 20;
                ASSERT_EQ(n < 0 ? 0 : n > 255 ? 255 : n, out[static_cast<size_t>(i) + 1]) << i;
            }
            EXPECT_EQ(0xEE, out[0]);
            for (size_t i = static_cast<size_t>(count) + 1; i < out.size(); ++i) ASSERT_EQ(0xEE, out[i]);
        }
    });
}

// ---- border bands of rows past 2^31 samples --------------------------------------------------------

// One call of a layout's border kernel on a source of 4 rows (the tile at
// destination offset 0, 0 with its own weight records).
template <typename T>
void borderCall(int level, int ch, const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t originOffset,
                int32_t srcWidth, const int32_t* yList, const int32_t* xList, const float* wy, const float* wx,
                int width, int height, int top, int bottom, int left, int right) {
    const qx::CubicKernels& k = kernelsOf(level);
    if constexpr (sizeof(T) == 1)
        k.border8u[ch == 1 ? 0 : ch == 3 ? 1 : 2](src, dst, srcStep, dstStep, originOffset, 0, srcWidth, 4, 0, 0,
                                                   width, height, yList, xList, wy, wx, top, bottom, left, right);
    else
        k.border16u[ch == 1 ? 0 : 1](src, dst, srcStep, dstStep, originOffset, 0, srcWidth, 4, 0, 0, width, height,
                                     yList, xList, wy, wx, top, bottom, left, right);
}

// The bands of a 4 x 3 tile over the last four (or the first four) columns
// of a row of the most samples a 32-bit address space holds (past 2^31
// samples for three and four channels), whose origin column and list
// entries reach the kernel wrapped to 32 bits: the pixels are those of the
// same tile over a 6-pixel row, whose values the model gives, with the
// samples beyond the row's edges (readable, and different) never taken.
template <typename T>
void checkBordersOfTheLongestRows(int level, int ch, qxtest::Random& rng) {
    const int bytes = static_cast<int>(sizeof(T));
    const int n = 6, margin = 3;
    const int32_t step = (n + 2 * margin) * ch + 5;  // samples
    std::vector<T> image(static_cast<size_t>(step) * 4);
    for (T& v : image) v = static_cast<T>(rng.next());
    const AlignedFloats wx(randomWeights(rng, 4)), wy(randomWeights(rng, 3));
    const int32_t yList[3] = {0, 1, 2};  // rows: top band, left and right bands, bottom band
    const uint64_t longest64 = (uint64_t(1) << 32) - 64;
    const uint64_t perPixel = uint64_t(ch) * uint64_t(bytes);
    const uint64_t pixels = longest64 / perPixel;
    const int32_t longest = static_cast<int32_t>(pixels > 0x7FFFFFFFu ? 0x7FFFFFFFu : pixels);
    for (bool rightEdge : {true, false}) {
        SCOPED_TRACE(std::string(rightEdge ? "right" : "left") + " edge, channels " + std::to_string(ch) +
                     " bytes " + std::to_string(bytes));
        // Absolute columns of the four destination columns, relative to the
        // origin column srcX0 (n - 4 on the right, 0 on the left).
        const int srcX0 = rightEdge ? n - 4 : 0;
        const int columns[4] = {rightEdge ? n - 4 : -1, rightEdge ? n - 3 : 0, rightEdge ? n - 2 : 1,
                                rightEdge ? n - 1 : 2};
        int32_t xList[4];
        for (int k = 0; k < 4; ++k) xList[k] = ch * (columns[k] - srcX0);
        const int left = rightEdge ? 0 : 2, right = rightEdge ? 2 : 0;
        const T* src = image.data() + margin * ch + srcX0 * ch;
        const int dstStep = 4 * ch + 3;
        const T sentinel = static_cast<T>(0x5A5A);
        std::vector<T> small(static_cast<size_t>(dstStep) * 3, sentinel), wide(small);
        borderCall<T>(level, ch, src, small.data(), step, dstStep, ch * srcX0, n, yList, xList, wy.data, wx.data, 4,
                      3, 1, 1, left, right);
        // The longest row: the same samples around the same pointer, its
        // origin column wrapped as the driver hands it over.
        const int32_t longOrigin = static_cast<int32_t>(uint32_t(ch) * uint32_t(rightEdge ? longest - 4 : 0));
        borderCall<T>(level, ch, src, wide.data(), step, dstStep, longOrigin, longest, yList,
                      xList, wy.data, wx.data, 4, 3, 1, 1, left, right);
        ASSERT_EQ(small, wide);
        // The model of the bands: rows clamped in the top and bottom bands,
        // columns at the tile's clamped side in every band.
        const cubicmodel::Source<T> model = {image.data() + margin * ch, step, ch};
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 4; ++k) {
                const cubicmodel::Band band = j == 0   ? cubicmodel::Band::top
                                              : j == 2 ? cubicmodel::Band::bottom
                                              : k < left ? cubicmodel::Band::left
                                              : k >= 4 - right ? cubicmodel::Band::right
                                                               : cubicmodel::Band::inner;
                for (int c = 0; c < ch; ++c) {
                    const T got = small[static_cast<size_t>(j * dstStep + k * ch + c)];
                    if (band == cubicmodel::Band::inner) {
                        ASSERT_EQ(sentinel, got) << "inner pixel " << k << " written";
                        continue;
                    }
                    float h[4];
                    for (int r = 0; r < 4; ++r) {
                        int R = yList[j] - 1 + r;
                        if (band == cubicmodel::Band::top && R < 0) R = 0;
                        if (band == cubicmodel::Band::bottom && R > 3) R = 3;
                        float t[4];
                        for (int q = 0; q < 4; ++q) {
                            int C = columns[k] - 1 + q;
                            if (C < 0) C = 0;
                            if (C > n - 1) C = n - 1;
                            t[q] = model.at(C, R, c);
                        }
                        h[r] = cubicmodel::sum4(cubicmodel::borderRowOrder(level, bytes, ch, band), t,
                                                wx.data + 4 * k);
                    }
                    const float v =
                        cubicmodel::sum4(cubicmodel::borderColumnOrder(level, bytes, ch, band), h, wy.data + 4 * j);
                    ASSERT_EQ(cubicmodel::sample(v, bytes, false), got)
                        << "row " << j << " column " << k << " channel " << c;
                }
            }
        for (int j = 0; j < 3; ++j)
            for (int i = 4 * ch; i < dstStep; ++i) ASSERT_EQ(sentinel, small[static_cast<size_t>(j * dstStep + i)]);
    }
}

TEST(CubicBorder, BandsOfTheLongestRowsClampAtTheirEdges) {
    qxtest::Random rng(31);
    qxtest::forEachLevel([&](int level) {
        for (int ch : {1, 3, 4}) checkBordersOfTheLongestRows<uint8_t>(level, ch, rng);
        for (int ch : {1, 3}) checkBordersOfTheLongestRows<uint16_t>(level, ch, rng);
    });
}

}  // namespace
