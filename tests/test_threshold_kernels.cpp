// The threshold kernel sets of every level, reached through their tables:
// min/max, threshold-to-value and two-sided members for 8u, 16u, 16s and 32f
// samples in every layout, against the per-sample rules over awkward widths,
// alignments and steps, in place and with separate buffers; hand-worked
// values; the non-temporal flag; which members each level has.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <limits>
#include <string>
#include <vector>

#include "arith/threshold_kernels.h"
#include "qxtest.h"
#include "test_threshold_support.h"

using namespace thrtest;

namespace {

// Returns a reference, since a 16-bit set exists at every level. Some of its members can still be
// null: level 4 has no one-channel min/max or to-value kernel.
const qx::ThresholdKernels16u& set16u(int level) {
    switch (level) {
    case 0: return qx::sse2::thresholdKernels16u();
    case 1: return qx::ssse3::thresholdKernels16u();
    case 2: return qx::sse42::thresholdKernels16u();
    case 3: return qx::avx::thresholdKernels16u();
    default: return qx::avx2::thresholdKernels16u();
    }
}

// Returns a pointer because level 4 has no set for 8u, 16s and 32f and gives null. Callers must
// check it before use, and the narrow tests below return early in that case.
const qx::ThresholdKernelsNarrow* setNarrow(int level) {
    switch (level) {
    case 0: return qx::sse2::thresholdKernelsNarrow();
    case 1: return qx::ssse3::thresholdKernelsNarrow();
    case 2: return qx::sse42::thresholdKernelsNarrow();
    case 3: return qx::avx::thresholdKernelsNarrow();
    default: return qx::avx2::thresholdKernelsNarrow();
    }
}

// Every ordered comparison with NaN is false, so such a sample or threshold shows which way round
// a kernel compares and which operand it falls back on.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Parameter sets per type: ordinary, extremes, and (for 32f) NaN and zeros
// of both signs.
template <class T>
std::vector<T> params();
// The order matters as well as the values: pick takes the entries for channels, replacements and
// second thresholds at fixed distances in the list. Adding or removing an entry changes which
// values meet.
template <>
std::vector<uint8_t> params() { return {100, 0, 255, 37, 200}; }
template <>
std::vector<uint16_t> params() { return {1000, 0, 65535, 40000, 7}; }
template <>
std::vector<int16_t> params() { return {-100, -32768, 32767, 0, 1234}; }
// Both zeros are listed because they compare equal and yet differ in their bits, which shows which
// operand a kernel returned.
template <>
std::vector<float> params() { return {1.5f, -0.0f, 0.0f, kNaN, -kInf, 100.0f}; }

// Samples at and around the given values, plus the type's special values.
template <class T>
std::vector<T> poolAround(std::initializer_list<T> values) {
    // Each value comes with its two nearest neighbours, so a strict comparison can be told from a
    // non-strict one and an error of one step shows.
    std::vector<T> pool;
    for (T v : values) {
        pool.push_back(v);
        if constexpr (std::is_same<T, float>::value) {
            // The neighbours are the next representable floats. A NaN stays NaN, and the step down
            // from -infinity stays at -infinity.
            pool.push_back(nextafterf(v, kInf));
            pool.push_back(nextafterf(v, -kInf));
        } else {
            // The sum is formed as int and cut back to T, so it wraps at the ends of the range:
            // 65535 + 1 becomes 0. The pool thus gains the opposite extreme.
            pool.push_back(static_cast<T>(v + 1));
            pool.push_back(static_cast<T>(v - 1));
        }
    }
    if constexpr (std::is_same<T, float>::value) {
        for (float f : {kNaN, -0.0f, 0.0f, kInf, -kInf}) pool.push_back(f);
    } else {
        pool.push_back(std::numeric_limits<T>::min());
        pool.push_back(std::numeric_limits<T>::max());
    }
    return pool;
}

// Channel c's value of a parameter set starting at index k.
template <class T>
T pick(const std::vector<T>& p, size_t k, int c) {
    // Channels are two entries apart and wrap round. With five entries and k = 0, channels 0 to 3
    // take entries 0, 2, 4 and 1. With the six floats, channel 3 comes back to the entry of
    // channel 0.
    return p[(k + static_cast<size_t>(c) * 2) % p.size()];
}

// Integer C1 arguments carry junk above the sample's bits.
template <class T>
typename qx::ThresholdScalar<T>::type byValue(T v) {
    // The value goes through the unsigned type first. Otherwise a negative 16s value would be
    // sign-extended, and its upper half would be all ones whatever was OR-ed in. So -100 (0xFF9C)
    // becomes 0xA5A5FF9C, and the 8u value 100 becomes 0x5A5A0064. A kernel must use the low bits
    // and ignore the rest.
    if constexpr (std::is_same<T, float>::value)
        return v;
    else
        return static_cast<uint32_t>(static_cast<std::make_unsigned_t<T>>(v)) | 0x5A5A0000u * (sizeof(T) == 1 ? 1 : 0) |
               (sizeof(T) == 2 ? 0xA5A50000u : 0);
}

// The last number is the side for min/max and to-value runs, but the two-sided C1 and C3 runs pass
// their non-temporal flag in its place.
std::string label(const char* name, int level, size_t k, int op) {
    return std::string(name) + " level " + std::to_string(level) + " params " + std::to_string(k) + " op " +
           std::to_string(op);
}

// ---- min/max ------------------------------------------------------------------------------

// Runs the three (four for 32f) min/max members of type T at one level.
template <class T, class Set>
void minMaxMembers(const Set& set, int level, bool has16uC1) {
    const std::vector<T> p = params<T>();
    for (size_t k = 0; k < p.size(); ++k) {
        T t[3];
        for (int c = 0; c < 3; ++c) t[c] = pick(p, k, c);
        // The samples lie around all three thresholds, so each channel also meets values near its
        // neighbours' thresholds, and a mixed-up channel order gives wrong results.
        const std::vector<T> pool = poolAround<T>({t[0], t[1], t[2]});
        // Any op other than 0 means the greater-than side, so -1 must act like 1.
        for (int op : {1, 0, -1}) {
            if (std::is_same<T, uint16_t>::value && op == -1) continue;  // 16u AC4 reads bit 0 only
            const bool g = op != 0;
            // Two rules of the same shape: the one-channel rule ignores the channel number, the
            // other uses it as an index. t has three entries, so r3 holds for channels 0 to 2.
            auto r1 = [&](T x, int) { return minMaxRule(x, t[0], g); };
            auto r3 = [&](T x, int c) { return minMaxRule(x, t[c], g); };
            // This has to be a compile-time choice: the 16-bit C1 and C3 members take a further nt
            // argument, and the calls wouldn't compile against the other sets.
            if constexpr (std::is_same<T, uint16_t>::value) {
                // The same rule applies to both flag values, since the flag may change how samples
                // are stored but not what they are.
                for (int nt : {0, 1}) {
                    if (has16uC1)
                        sweep<T>(label("16u C1", level, k, op), kC1,
                                 [&](const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h) {
                                     set.minMaxC1(s, ss, d, ds, w, h, byValue(t[0]), op, nt);
                                 }, r1, pool);
                    sweep<T>(label("16u C3", level, k, op), kC3,
                             [&](const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h) {
                                 set.minMaxC3(s, ss, d, ds, w, h, t, op, nt);
                             }, r3, pool);
                }
                // Outside the nt loop, because this member has no such argument and would just run
                // twice.
                sweep<T>(label("16u AC4", level, k, op), kAC4,
                         [&](const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h) {
                             set.minMaxAC4(s, ss, d, ds, w, h, t, op);
                         }, r3, pool);
            } else {
                sweep<T>(label("C1", level, k, op), kC1,
                         [&](const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h) {
                             set.minMaxC1(s, ss, d, ds, w, h, byValue(t[0]), op);
                         }, r1, pool);
                sweep<T>(label("C3", level, k, op), kC3,
                         [&](const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h) {
                             set.minMaxC3(s, ss, d, ds, w, h, t, op);
                         }, r3, pool);
                sweep<T>(label("AC4", level, k, op), kAC4,
                         [&](const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h) {
                             set.minMaxAC4(s, ss, d, ds, w, h, t, op);
                         }, r3, pool);
                // The member is optional. It is null in the 8u and 16s sets and at level 0 of the
                // 32f set, and where present it must follow the same rule as the ordinary one.
                if (set.minMaxAC4SkipAlpha != nullptr)
                    sweep<T>(label("AC4 skip-alpha", level, k, op), kAC4,
                             [&](const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h) {
                                 set.minMaxAC4SkipAlpha(s, ss, d, ds, w, h, t, op);
                             }, r3, pool);
            }
        }
    }
}

TEST(ThresholdKernels, MembersOfEachLevel) {
    qxtest::forEachLevel([](int level) {
        const qx::ThresholdKernels16u& k = set16u(level);
        // The two sweeps rely on this: min/max gets level <= 3 as a flag, and to-value tests the
        // pointer itself.
        EXPECT_EQ(level <= 3, k.minMaxC1 != nullptr);
        EXPECT_EQ(level <= 3, k.toValueC1 != nullptr);
        // The kernels have different signatures, so their addresses are cast to one pointer type
        // to fit in a single list.
        for (const void* f : {(const void*)k.minMaxC3, (const void*)k.minMaxAC4, (const void*)k.toValueC3,
                              (const void*)k.toValueAC4, (const void*)k.toValueGTC4, (const void*)k.toValueLTC4,
                              (const void*)k.twoSidedC1, (const void*)k.twoSidedC3, (const void*)k.twoSidedAC4})
            EXPECT_NE(nullptr, f);
        const qx::ThresholdKernelsNarrow* n = setNarrow(level);
        // Level 4 must have no narrow set. The assertion checks that, and the return below then
        // keeps the null pointer from being used.
        ASSERT_EQ(level <= 3, n != nullptr);
        if (n == nullptr) return;
        EXPECT_EQ(level >= 1, n->f32.minMaxAC4SkipAlpha != nullptr);
        EXPECT_EQ(nullptr, n->u8.minMaxAC4SkipAlpha);
        EXPECT_EQ(nullptr, n->s16.minMaxAC4SkipAlpha);
    });
}

TEST(ThresholdKernels, MinMax16u) {
    qxtest::forEachLevel([](int level) { minMaxMembers<uint16_t>(set16u(level), level, level <= 3); });
}

TEST(ThresholdKernels, MinMaxNarrow) {
    qxtest::forEachLevel([](int level) {
        const qx::ThresholdKernelsNarrow* n = setNarrow(level);
        if (n == nullptr) return;
        // The last argument matters for 16u alone, so the narrow types pass false and still have
        // their C1 members run.
        minMaxMembers<uint8_t>(n->u8, level, false);
        minMaxMembers<int16_t>(n->s16, level, false);
        minMaxMembers<float>(n->f32, level, false);
    });
}

// ---- threshold to value -------------------------------------------------------------------

template <class T, class Set>
void toValueMembers(const Set& set, int level) {
    const std::vector<T> p = params<T>();
    constexpr bool wide = std::is_same<T, uint16_t>::value;
    for (size_t k = 0; k < p.size(); ++k) {
        // Four entries, because the C4 kernels treat the fourth channel like the others.
        T t[4], v[4];
        for (int c = 0; c < 4; ++c) {
            t[c] = pick(p, k, c);
            // The replacement lies three entries past the channel's threshold: for 8u and k = 0,
            // channel 0 has threshold 100 and value 37. Three isn't a multiple of either list
            // length (5 or 6), so a channel's value and threshold come from different entries, and
            // a kernel that swapped them would be noticed.
            v[c] = pick(p, k + 1, c + 1);
        }
        const std::vector<T> pool = poolAround<T>({t[0], t[1], t[2], t[3]});
        // 256 is nonzero but its low byte is 0. It must select the greater-than side, so a kernel
        // that looked at the low byte alone would take the wrong one.
        for (int op : {1, 0, 256}) {
            const bool g = op != 0;
            auto r1 = [&](T x, int) { return toValueRule(x, t[0], v[0], g); };
            auto r = [&](T x, int c) { return toValueRule(x, t[c], v[c], g); };
            const int nts = wide ? 2 : 1;
            for (int nt = 0; nt < nts; ++nt) {
                // Null in the 16-bit set of level 4, where the C3, C4 and AC4 members still run.
                if (set.toValueC1 != nullptr)
                    sweep<T>(label("to value C1", level, k, op), kC1,
                             [&](const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h) {
                                 if constexpr (wide)
                                     set.toValueC1(s, ss, d, ds, w, h, byValue(t[0]), byValue(v[0]), op, nt);
                                 else
                                     set.toValueC1(s, ss, d, ds, w, h, byValue(t[0]), byValue(v[0]), op);
                             }, r1, pool);
                sweep<T>(label("to value C3", level, k, op), kC3,
                         [&](const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h) {
                             if constexpr (wide)
                                 set.toValueC3(s, ss, d, ds, w, h, t, v, op, nt);
                             else
                                 set.toValueC3(s, ss, d, ds, w, h, t, v, op);
                         }, r, pool);
                // The side is fixed by the choice of member and no op is passed on, so 256 would
                // just repeat the run for 1.
                if (op != 256) {
                    // C4 kernels have one member per side.
                    sweep<T>(label(g ? "to value GT C4" : "to value LT C4", level, k, op), kC4,
                             [&](const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h) {
                                 auto f = g ? set.toValueGTC4 : set.toValueLTC4;
                                 if constexpr (wide)
                                     f(s, ss, d, ds, w, h, t, v, nt);
                                 else
                                     f(s, ss, d, ds, w, h, t, v);
                             }, r, pool);
                }
            }
            // No nt argument here, so it runs once per side.
            sweep<T>(label("to value AC4", level, k, op), kAC4,
                     [&](const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h) {
                         set.toValueAC4(s, ss, d, ds, w, h, t, v, op);
                     }, r, pool);
        }
    }
}

TEST(ThresholdKernels, ToValue16u) {
    qxtest::forEachLevel([](int level) { toValueMembers<uint16_t>(set16u(level), level); });
}

TEST(ThresholdKernels, ToValueNarrow) {
    qxtest::forEachLevel([](int level) {
        const qx::ThresholdKernelsNarrow* n = setNarrow(level);
        if (n == nullptr) return;
        toValueMembers<uint8_t>(n->u8, level);
        toValueMembers<int16_t>(n->s16, level);
        toValueMembers<float>(n->f32, level);
    });
}

// Equal pointers with different steps: row 0 in place, row 1 read at 32
// bytes and written at 64 bytes, as with separate buffers.
TEST(ThresholdKernels, ToValueC4EqualPointersOtherSteps) {
    qxtest::forEachLevel([](int level) {
        const qx::ThresholdKernelsNarrow* n = setNarrow(level);
        if (n == nullptr) return;
        const uint8_t t[4] = {10, 20, 30, 40}, v[4] = {1, 2, 3, 4};
        // Eight pixels of four bytes fill 32 bytes. Row 1 is written at bytes 64 to 95, which sets
        // the size of 96.
        std::vector<uint8_t> img(96);
        qxtest::Random rng(3);
        rng.fill(img.data(), img.size());
        // The call overwrites part of its own source, so the expected values come from this copy.
        const std::vector<uint8_t> ref = img;
        n->u8.toValueGTC4(img.data(), 32, img.data(), 64, 8, 2, t, v);
        for (int i = 0; i < 32; ++i) {
            EXPECT_EQ(toValueRule<uint8_t>(ref[i], t[i % 4], v[i % 4], true), img[i]) << "level " << level;
            // Bytes 32 to 63 are the source of row 1 and lie between the two target rows, so they
            // must stay. A kernel that took equal pointers as a sign of plain in-place work, and
            // ignored the second step, would change them.
            EXPECT_EQ(ref[32 + i], img[32 + i]) << "level " << level;
            EXPECT_EQ(toValueRule<uint8_t>(ref[32 + i], t[i % 4], v[i % 4], true), img[64 + i]) << "level " << level;
        }
    });
}

// ---- two-sided -------------------------------------------------------------------------------

template <class T, class Set>
void twoSidedMembers(const Set& set, int level) {
    const std::vector<T> p = params<T>();
    constexpr bool wide = std::is_same<T, uint16_t>::value;
    for (size_t k = 0; k < p.size(); ++k) {
        // Ordered thresholds for some sets, crossed ones (Tl > Th) for others.
        T th[3], vh[3], tl[3], vl[3];
        for (int c = 0; c < 3; ++c) {
            // The two candidates are three entries apart and so come from different places in the
            // list. For 8u, k = 0 gives channel 0 the values 100 and 37, hence Th 100 and Tl 37; k
            // = 1 gives 0 and 200, crossed to Th 0 and Tl 200.
            const T a = pick(p, k, c), b = pick(p, k + 3, c);
            // With a NaN among the two, std::max and std::min both return their first argument, so
            // Th and Tl are both a. For 32f and k = 0, channel 0 has 1.5 and NaN, and both
            // thresholds become 1.5; for k = 3 both become NaN. Swapping the arguments would
            // change these cases.
            th[c] = k % 2 == 0 ? std::max(a, b) : std::min(a, b);
            tl[c] = k % 2 == 0 ? std::min(a, b) : std::max(a, b);
            // Vh and Vl are also three entries apart, so they come from different entries and a
            // kernel that mixed them up would show. Where both conditions hold, the result is the
            // bitwise OR of the two.
            vh[c] = pick(p, k + 1, c);
            vl[c] = pick(p, k + 2, c + 1);
        }
        const std::vector<T> pool = poolAround<T>({th[0], th[1], th[2], tl[0], tl[1], tl[2]});
        auto r1 = [&](T x, int) { return twoSidedRule(x, th[0], vh[0], tl[0], vl[0]); };
        auto r = [&](T x, int c) { return twoSidedRule(x, th[c], vh[c], tl[c], vl[c]); };
        // The narrow types have no flag and run once. For 16u the flag takes the place of the side
        // in the label, as a two-sided kernel has no side to choose.
        for (int nt = 0; nt < (wide ? 2 : 1); ++nt) {
            sweep<T>(label("two-sided C1", level, k, nt), kC1,
                     [&](const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h) {
                         if constexpr (wide)
                             set.twoSidedC1(s, ss, d, ds, w, h, byValue(th[0]), byValue(vh[0]), byValue(tl[0]),
                                            byValue(vl[0]), nt);
                         else
                             set.twoSidedC1(s, ss, d, ds, w, h, byValue(th[0]), byValue(vh[0]), byValue(tl[0]),
                                            byValue(vl[0]));
                     }, r1, pool);
            sweep<T>(label("two-sided C3", level, k, nt), kC3,
                     [&](const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h) {
                         if constexpr (wide)
                             set.twoSidedC3(s, ss, d, ds, w, h, th, vh, tl, vl, nt);
                         else
                             set.twoSidedC3(s, ss, d, ds, w, h, th, vh, tl, vl);
                     }, r, pool);
        }
        // Takes no flag in any set, so it stays outside the loop and is labelled with 0.
        sweep<T>(label("two-sided AC4", level, k, 0), kAC4,
                 [&](const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h) {
                     set.twoSidedAC4(s, ss, d, ds, w, h, th, vh, tl, vl);
                 }, r, pool);
    }
}

TEST(ThresholdKernels, TwoSided16u) {
    qxtest::forEachLevel([](int level) { twoSidedMembers<uint16_t>(set16u(level), level); });
}

TEST(ThresholdKernels, TwoSidedNarrow) {
    qxtest::forEachLevel([](int level) {
        const qx::ThresholdKernelsNarrow* n = setNarrow(level);
        if (n == nullptr) return;
        twoSidedMembers<uint8_t>(n->u8, level);
        twoSidedMembers<int16_t>(n->s16, level);
        twoSidedMembers<float>(n->f32, level);
    });
}

// ---- hand-worked values ------------------------------------------------------------------------

// Runs a one-channel kernel over one row of samples in place.
template <class T, class F>
std::vector<T> row(std::vector<T> v, F f) {
    // Source and target are the same buffer, and the step is the row's size in bytes: six 16-bit
    // samples give 12. The vector came by value, so the caller's samples are untouched and the
    // changed copy is returned.
    f(v.data(), static_cast<int32_t>(v.size() * sizeof(T)), v.data(), static_cast<int32_t>(v.size() * sizeof(T)),
      static_cast<int32_t>(v.size()), 1);
    return v;
}

uint32_t bitsOf(float f) {
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

TEST(ThresholdKernels, HandWorkedValues) {
    qxtest::forEachLevel([](int level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const qx::ThresholdKernels16u& w = set16u(level);
        // 16u two-sided, crossed: Th 100, Vh 0x0F00, Tl 200, Vl 0x00F0.
        EXPECT_EQ((std::vector<uint16_t>{0x0FF0, 0x0FF0, 0x0F00, 0x0F00, 0x00F0, 0x00F0}),
                  row<uint16_t>({150, 101, 200, 250, 100, 50}, [&](auto... a) {
                      // The pack stands for the six buffer arguments that row supplies; the
                      // constants follow. 150 is above 100 and below 200, so both values apply and
                      // 0x0F00 | 0x00F0 gives 0x0FF0. 200 isn't below 200 and gets Vh alone; 100
                      // isn't above 100 and gets Vl alone.
                      w.twoSidedC1(a..., 100, 0x0F00, 200, 0x00F0, 0);
                  }));
        // Tl = Th + 1: nothing stays.
        EXPECT_EQ((std::vector<uint16_t>{9, 9, 7, 7}),
                  row<uint16_t>({0, 50, 51, 65535}, [&](auto... a) { w.twoSidedC1(a..., 50, 7, 51, 9, 1); }));
        const qx::ThresholdKernelsNarrow* n = setNarrow(level);
        if (n == nullptr) return;
        // 8u two-sided: Th 100, Vh 15, Tl 200, Vl 240.
        EXPECT_EQ((std::vector<uint8_t>{255, 255, 15, 15, 240, 240}),
                  row<uint8_t>({150, 101, 200, 250, 100, 50}, [&](auto... a) {
                      // The same pattern in eight bits: 15 | 240 is 255 for the samples 150 and
                      // 101.
                      n->u8.twoSidedC1(a..., 100, 15, 200, 240);
                  }));
        // 8u to value: GT t 100 v 7; LT t 100 v 200.
        EXPECT_EQ((std::vector<uint8_t>{7, 7, 100, 0}),
                  row<uint8_t>({101, 255, 100, 0}, [&](auto... a) { n->u8.toValueC1(a..., 100, 7, 1); }));
        // On the less-than side 99 and 0 are replaced, while 100 stays because it equals the
        // threshold.
        EXPECT_EQ((std::vector<uint8_t>{200, 200, 100, 255}),
                  row<uint8_t>({99, 0, 100, 255}, [&](auto... a) { n->u8.toValueC1(a..., 100, 200, 0); }));
        // 16s crossed: Th 10 Vh 1 Tl 20 Vl 2; Vh -8 with Vl 3 gives -5.
        EXPECT_EQ((std::vector<int16_t>{3, 1, 2}),
                  row<int16_t>({15, 25, 5}, [&](auto... a) { n->s16.twoSidedC1(a..., 10, 1, 20, 2); }));
        // -8 is 0xFFF8 in 16 bits, and OR with 3 gives 0xFFFB, which is -5. The cast to uint32_t
        // also sets the upper 16 bits, which the kernel has to ignore.
        EXPECT_EQ((std::vector<int16_t>{-5}), row<int16_t>({15}, [&](auto... a) {
                      n->s16.twoSidedC1(a..., 10, static_cast<uint32_t>(-8), 20, 3);
                  }));
        // 16s min/max at the extremes.
        EXPECT_EQ((std::vector<int16_t>{-32768, -32768}),
                  row<int16_t>({-32768, 32767}, [&](auto... a) { n->s16.minMaxC1(a..., 0x8000, 1); }));
        // 0x8000 is -32768 as a signed sample. Taking the larger value against it changes nothing,
        // while the call before turned every sample into -32768. Compared as unsigned, 5 would
        // lose to 0x8000 here.
        EXPECT_EQ((std::vector<int16_t>{-32768, 5}),
                  row<int16_t>({-32768, 5}, [&](auto... a) { n->s16.minMaxC1(a..., 0x8000, 0); }));
        // 32f crossed thresholds: 1.0 | 2.0 is +infinity.
        const std::vector<float> inf = row<float>({15.0f}, [&](auto... a) {
            // 15 is above 10 and below 20, so the bit patterns are combined: 0x3F800000 |
            // 0x40000000 is 0x7F800000.
            n->f32.twoSidedC1(a..., 10.0f, 1.0f, 20.0f, 2.0f);
        });
        EXPECT_EQ(bitsOf(kInf), bitsOf(inf[0]));
        // 32f min/max: NaN sample gives the threshold; -0.0 against +0.0 gives the threshold's zero.
        const std::vector<float> m = row<float>({kNaN, -0.0f, 3.0f}, [&](auto... a) {
            n->f32.minMaxC1(a..., 0.0f, 1);
        });
        // All three results fit x < t ? x : t with the sample as x: NaN < 0 and -0.0 < 0.0 are
        // false, so the threshold is returned with its own sign. With the operands swapped, the
        // first two would keep the sample.
        EXPECT_EQ(bitsOf(0.0f), bitsOf(m[0]));
        EXPECT_EQ(bitsOf(0.0f), bitsOf(m[1]));
        EXPECT_EQ(bitsOf(0.0f), bitsOf(m[2]));
        // The larger-value side falls back on the threshold too: 0.0 > -0.0 is false, so the
        // result is -0.0.
        const std::vector<float> z = row<float>({0.0f}, [&](auto... a) { n->f32.minMaxC1(a..., -0.0f, 0); });
        EXPECT_EQ(bitsOf(-0.0f), bitsOf(z[0]));
        // 32f to value: NaN sample copied on the greater-than side, replaced on the less-than side.
        const std::vector<float> g = row<float>({kNaN, kInf}, [&](auto... a) { n->f32.toValueC1(a..., 1.0f, 9.0f, 1); });
        // NaN > 1 is false, so the sample is copied, whereas +infinity is above the threshold and
        // becomes 9.
        EXPECT_TRUE(isnan(g[0]));
        EXPECT_EQ(9.0f, g[1]);
        const std::vector<float> l = row<float>({kNaN, -kInf, -0.0f}, [&](auto... a) {
            n->f32.toValueC1(a..., 0.0f, 9.0f, 0);
        });
        // The less-than side replaces whatever isn't greater than or equal to the threshold, and
        // that takes in NaN. -0.0 counts as equal to 0.0, so it stays and keeps its sign bit.
        EXPECT_EQ(9.0f, l[0]);
        EXPECT_EQ(9.0f, l[1]);
        EXPECT_EQ(bitsOf(-0.0f), bitsOf(l[2]));
    });
}

// Streaming block stores give the same samples as ordinary ones, on rows
// long enough to reach the block loop with both pointers aligned.
TEST(ThresholdKernels, NonTemporalFlagKeepsSamples) {
    qxtest::forEachLevel([](int level) {
        const qx::ThresholdKernels16u& k = set16u(level);
        // 640 bytes are 320 samples, of which 300 are used and 20 are padding. 640 is a multiple
        // of 16, so each row is as well aligned as the first.
        const int w = 100, h = 3, step = 640;  // 16-byte aligned rows of 300 samples
        // Each target image takes 1920 bytes, also a multiple of 16, so the second one is aligned
        // like the first and both flag values see the same conditions.
        alignas(16) static uint16_t src[320 * 3], dst[2][320 * 3];
        qxtest::Random rng(11);
        rng.fill(src, sizeof src);
        const uint16_t t3[3] = {30000, 20000, 10000};
        const uint16_t v3[3] = {1, 2, 3};
        for (int nt : {0, 1}) {
            // Clearing the whole image gives the padding a known value, which the final memcmp
            // needs as it compares the padding too.
            memset(dst[nt], 0, sizeof dst[nt]);
            // Must run before the call below, which overwrites most of this result; the order
            // decides which samples come from which kernel.
            k.minMaxC3(src, step, dst[nt], step, w, h, t3, 1, nt);
            // Starting one sample in shifts the target by two bytes, so here it isn't 16-byte
            // aligned while the source is. One pixel less keeps the write inside the row: 99
            // pixels are 297 samples, at positions 1 to 297.
            k.toValueC3(src, step, dst[nt] + 1, step, w - 1, h, t3, v3, 0, nt);
            for (int r = 0; r < h; ++r)
                for (int i = 0; i < 3 * w; ++i) {
                    // Positions 0, 298 and 299 still hold the min/max result. Position 4, for
                    // example, was written from source sample 3, which is channel 0: below 30000
                    // it becomes 1, otherwise it is copied.
                    const uint16_t x = src[r * 320 + i];
                    // The second call wrote samples 1 .. 3(w - 1) from source samples one earlier.
                    const uint16_t want = i == 0 || i > 3 * (w - 1)
                                              ? std::min<uint16_t>(x, t3[i % 3])
                                              : toValueRule<uint16_t>(src[r * 320 + i - 1], t3[(i - 1) % 3],
                                                                      v3[(i - 1) % 3], false);
                    ASSERT_EQ(want, dst[nt][r * 320 + i]) << "nt " << nt << " row " << r << " sample " << i;
                }
        }
        // Covers the padding as well as the samples, so a difference between the two ways of
        // storing shows up even past the end of a row.
        EXPECT_EQ(0, memcmp(dst[0], dst[1], sizeof dst[0]));
    });
}

}  // namespace
