// Shared by the threshold test programs: typed sample access at any byte
// address, the per-sample rules of the threshold operations, and a sweep
// that runs a kernel over awkward widths, heights, steps and alignments, in
// place and with separate buffers, against a rule, with guard bytes around
// both images.
#ifndef QX_TESTS_TEST_THRESHOLD_SUPPORT_H
#define QX_TESTS_TEST_THRESHOLD_SUPPORT_H

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "qxtest.h"

namespace thrtest {

template <class T>
T get(const uint8_t* p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
void put(uint8_t* p, T v) {
    memcpy(p, &v, sizeof v);
}
template <class T>
bool sameBits(T a, T b) {
    return memcmp(&a, &b, sizeof a) == 0;
}
template <class T>
std::string show(T v) {
    if constexpr (std::is_same<T, float>::value) {
        uint32_t b;
        memcpy(&b, &v, 4);
        char s[64];
        snprintf(s, sizeof s, "%g (0x%08x)", static_cast<double>(v), b);
        return s;
    } else {
        return std::to_string(static_cast<long>(v));
    }
}
template <class T>
T bitOr(T a, T b) {
    if constexpr (std::is_same<T, float>::value) {
        uint32_t x, y;
        memcpy(&x, &a, 4);
        memcpy(&y, &b, 4);
        x |= y;
        float r;
        memcpy(&r, &x, 4);
        return r;
    } else {
        return static_cast<T>(a | b);
    }
}

// ---- per-sample rules ---------------------------------------------------------------

// Greater-than: x if x < t, else t; less-than: x if x > t, else t (for
// integers the minimum and maximum; for floats the threshold is the fallback).
template <class T>
T minMaxRule(T x, T t, bool greater) {
    return greater ? (x < t ? x : t) : (x > t ? x : t);
}
// Greater-than side: x > t gives v; less-than side: x >= t keeps x, else v.
template <class T>
T toValueRule(T x, T t, T v, bool greater) {
    return greater ? (x > t ? v : x) : (x >= t ? x : v);
}
// Above (x > th) gives vh, below (not x >= tl) gives vl, both gives vh | vl.
template <class T>
T twoSidedRule(T x, T th, T vh, T tl, T vl) {
    const bool above = x > th, below = !(x >= tl);
    if (above && below) return bitOr(vh, vl);
    if (above) return vh;
    if (below) return vl;
    return x;
}

// ---- sweep ----------------------------------------------------------------------------

template <class T>
using KernelCall = std::function<void(const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h)>;
// The expected sample for source sample x of channel c (0 .. samples per pixel - 1).
template <class T>
using SampleRule = std::function<T(T x, int channel)>;

struct Layout {
    int samples;  // per pixel: 1, 3 or 4
    bool alpha;   // AC4: the destination's fourth sample stays
};
constexpr Layout kC1{1, false}, kC3{3, false}, kC4{4, false}, kAC4{4, true};

// Samples drawn from `pool` (values at and around the thresholds, special
// values) or uniformly from the type's range.
template <class T>
T draw(qxtest::Random& rng, const std::vector<T>& pool) {
    if (!pool.empty() && rng.next() % 3 != 0) return pool[rng.next() % pool.size()];
    if constexpr (std::is_same<T, float>::value)
        return static_cast<float>(rng.uniform(-4000, 4000)) / 16.0f;
    else
        return static_cast<T>(rng.next());
}

template <class T>
void sweep(const std::string& what, Layout layout, const KernelCall<T>& kernel, const SampleRule<T>& rule,
           const std::vector<T>& pool, int maxWidth = 40, uint32_t seed = 7) {
    qxtest::Random rng(seed);
    const int sz = static_cast<int>(sizeof(T));
    const bool emu = qxtest::emulated();
    std::vector<int> widths;
    for (int w = 1; w <= maxWidth; ++w)
        if (!emu || w <= 20 || w % 7 == 0 || w == maxWidth) widths.push_back(w);
    for (int w : widths) {
        for (int trial = 0; trial < 3; ++trial) {
            const int h = 1 + (w + trial) % 3;
            const bool inPlace = trial == 1;
            const int rowBytes = w * layout.samples * sz;
            const int srcStep = rowBytes + rng.uniform(0, 9);
            const int dstStep = inPlace ? srcStep : rowBytes + rng.uniform(0, 9);
            qxtest::GuardedImage src(rowBytes, h, srcStep, rng.uniform(0, 31), 48);
            qxtest::GuardedImage dst(rowBytes, h, dstStep, inPlace ? 0 : rng.uniform(0, 31), 48);
            qxtest::GuardedImage& in = inPlace ? dst : src;
            dst.randomize(rng);
            for (int y = 0; y < h; ++y)
                for (int i = 0; i < w * layout.samples; ++i) put<T>(in.row(y) + i * sz, draw(rng, pool));
            std::vector<T> expect, xs;
            for (int y = 0; y < h; ++y)
                for (int i = 0; i < w * layout.samples; ++i) {
                    const int c = i % layout.samples;
                    xs.push_back(get<T>(in.row(y) + i * sz));
                    expect.push_back(layout.alpha && c == 3 ? get<T>(dst.row(y) + i * sz)
                                                            : rule(get<T>(in.row(y) + i * sz), c));
                }
            const std::vector<uint8_t> before = src.pixels();
            kernel(reinterpret_cast<const T*>(in.data()), in.step(), reinterpret_cast<T*>(dst.data()), dst.step(),
                   w, h);
            size_t k = 0;
            for (int y = 0; y < h; ++y)
                for (int i = 0; i < w * layout.samples; ++i, ++k) {
                    const T got = get<T>(dst.row(y) + i * sz);
                    if (!sameBits(got, expect[k])) {
                        ADD_FAILURE() << what << ": width " << w << " height " << h << (inPlace ? " in place" : "")
                                      << " src at +" << (reinterpret_cast<uintptr_t>(in.data()) & 63) << " dst at +"
                                      << (reinterpret_cast<uintptr_t>(dst.data()) & 63) << ", row " << y
                                      << " sample " << i << ": got " << show(got) << ", expected "
                                      << show(expect[k]) << " from " << show(xs[k]);
                        return;
                    }
                }
            ASSERT_TRUE(dst.intact()) << what << ": width " << w << ": " << dst.firstDamage();
            if (!inPlace) {
                ASSERT_TRUE(src.intact()) << what << ": width " << w << ": " << src.firstDamage();
                ASSERT_TRUE(before == src.pixels()) << what << ": the source changed";
            }
        }
    }
}

}  // namespace thrtest

#endif
