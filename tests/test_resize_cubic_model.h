// A reference model of the cubic resize for the tests: the four-tap sums in
// every order the levels use, a fused multiply-add that does not depend on
// the C library, the conversions, and whole tiles as each level computes them
// (border bands with replicated taps, the inner block through the row-pass
// orders).
#ifndef QX_TESTS_TEST_RESIZE_CUBIC_MODEL_H
#define QX_TESTS_TEST_RESIZE_CUBIC_MODEL_H

#include <emmintrin.h>
#include <math.h>
#include <stdint.h>

#include <vector>

#include "resize/resize_plan.h"

namespace cubicmodel {

// a * b + c rounded once to float. The product is exact in double; the sum
// is rounded to double and then to float, and a tie of that second rounding
// is settled by the error of the first.
inline float fusedMulAdd(float a, float b, float c) {
    const double p = static_cast<double>(a) * static_cast<double>(b);
    const double s = p + static_cast<double>(c);
    const double bv = s - p;
    const double err = (p - (s - bv)) + (static_cast<double>(c) - bv);
    const float r = static_cast<float>(s);
    if (err == 0.0 || !isfinite(s)) return r;
    const float other = nextafterf(r, static_cast<double>(r) < s ? INFINITY : -INFINITY);
    if ((static_cast<double>(r) + static_cast<double>(other)) / 2 != s) return r;
    // s lies halfway between r and other: the exact value is on err's side.
    return (err > 0) == (other > r) ? other : r;
}

enum class Order {
    S,    // ((p0 + p1) + p2) + p3
    A,    // (p0 + p1) + (p2 + p3)
    B,    // (p0 + p2) + (p1 + p3)
    M,    // (p1 + p2) + (p0 + p3)
    X1,   // ((p0 + p3) + p1) + p2
    F1,   // fma(t0, w0, p2) + fma(t1, w1, p3)
    F2,   // fma(t0, w0, p3) + fma(t1, w1, p2)
    F3,   // fma(t1, w1, fma(t3, w3, fma(t0, w0, p2)))
    F4,   // fma(t1, w1, p2) + fma(t3, w3, p0)
    XF1,  // fma(t3, w3, p1) + fma(t0, w0, p2)
    XF2,  // fma(t1, w1, p2) + fma(t0, w0, p3)
    YF,   // fma(t3, w3, fma(t2, w2, fma(t0, w0, p1)))
    FV,   // fma(t0, w0, p1) + fma(t2, w2, p3)
};

inline float sum4(Order o, const float* t, const float* w) {
    float p[4];
    for (int k = 0; k < 4; ++k) p[k] = t[k] * w[k];
    switch (o) {
        case Order::S: return ((p[0] + p[1]) + p[2]) + p[3];
        case Order::A: return (p[0] + p[1]) + (p[2] + p[3]);
        case Order::B: return (p[0] + p[2]) + (p[1] + p[3]);
        case Order::M: return (p[1] + p[2]) + (p[0] + p[3]);
        case Order::X1: return ((p[0] + p[3]) + p[1]) + p[2];
        case Order::F1: return fusedMulAdd(t[0], w[0], p[2]) + fusedMulAdd(t[1], w[1], p[3]);
        case Order::F2: return fusedMulAdd(t[0], w[0], p[3]) + fusedMulAdd(t[1], w[1], p[2]);
        case Order::F3: return fusedMulAdd(t[1], w[1], fusedMulAdd(t[3], w[3], fusedMulAdd(t[0], w[0], p[2])));
        case Order::F4: return fusedMulAdd(t[1], w[1], p[2]) + fusedMulAdd(t[3], w[3], p[0]);
        case Order::XF1: return fusedMulAdd(t[3], w[3], p[1]) + fusedMulAdd(t[0], w[0], p[2]);
        case Order::XF2: return fusedMulAdd(t[1], w[1], p[2]) + fusedMulAdd(t[0], w[0], p[3]);
        case Order::YF: return fusedMulAdd(t[3], w[3], fusedMulAdd(t[2], w[2], fusedMulAdd(t[0], w[0], p[1])));
        case Order::FV: return fusedMulAdd(t[0], w[0], p[1]) + fusedMulAdd(t[2], w[2], p[3]);
    }
    return 0;
}

inline int32_t toInt(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }

// The sample a sum gives: the sum brought into the sample range first (so
// that sums beyond the 32-bit range saturate and not a number gives 0), then
// converted; level 1's biased 16-bit saturation then agrees with the clamp.
inline int sample(float v, int bytes, bool biased) {
    const float top = bytes == 1 ? 255.0f : 65535.0f;
    if (!(v > 0.0f)) v = 0.0f;
    if (v > top) v = top;
    const int32_t n = toInt(v);
    if (biased) {
        const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(n) - 32768u);
        return (t < -32768 ? -32768 : t > 32767 ? 32767 : t) + 32768;
    }
    return n;
}

// ---- the row passes' orders -------------------------------------------------------

// Horizontal order of pixel j of a row pass over `width` pixels.
inline Order horizontalOrder(int level, int channels, int j, int width) {
    if (level == 0) return Order::S;
    if (channels == 1) {
        const bool block = j < width - width % 4;
        if (block) return Order::A;
        return level == 4 ? Order::F1 : Order::B;
    }
    if (level <= 3) return Order::M;
    if (width % 2 == 1 && j == width - 1) return channels == 3 ? Order::F3 : Order::F4;
    return Order::F2;
}

// Vertical order of element e of a pass over `count` elements.
inline Order verticalOrder(int level, int e, int count) {
    if (level == 0) return Order::S;
    if (level <= 3) return Order::A;
    return e < count - count % 4 ? Order::FV : Order::A;
}

// ---- the border kernels' orders ----------------------------------------------------------

enum class Band { top, left, right, bottom, inner };

inline Order borderRowOrder(int level, int bytes, int channels, Band band) {
    if (level <= 1) return bytes == 1 && channels == 4 ? Order::S : Order::X1;
    if (level <= 3) {
        if (bytes == 2 && channels == 1) return Order::A;
        if (band != Band::right) return Order::A;
        return channels == 4 ? Order::S : Order::X1;
    }
    return channels == 4 ? Order::XF2 : Order::XF1;
}

inline Order borderColumnOrder(int level, int bytes, int channels, Band band) {
    if (level <= 1) return Order::S;
    if (level <= 3) {
        if (bytes == 2 && channels == 1) return Order::A;
        return band == Band::bottom ? Order::S : Order::A;
    }
    return Order::YF;
}

// ---- whole tiles -----------------------------------------------------------------------------

// A source image in memory, addressed by absolute pixel: pixel (X, Y),
// channel c is at image[Y * step + X * channels + c] (step in samples), for
// X and Y inside the image and in any margin the caller allocated.
template <typename T>
struct Source {
    const T* image;
    ptrdiff_t step;
    int channels;
    float at(int X, int Y, int c) const {
        return static_cast<float>(image[static_cast<ptrdiff_t>(Y) * step + static_cast<ptrdiff_t>(X) * channels + c]);
    }
};

inline double origin(int32_t offset, const qx::ResizeAxis& a) {
    return floor(static_cast<double>(offset) * (static_cast<double>(static_cast<uint32_t>(a.srcReduced)) /
                                                static_cast<double>(static_cast<uint32_t>(a.dstReduced))));
}

struct TileSplit {
    int width, height;  // clipped
    int top, bottom, left, right;
};

inline TileSplit splitOf(const qx::ResizePlan& p, int x, int y, int width, int height, int border) {
    TileSplit s;
    s.width = width < p.xAxis.dstLen - x ? width : p.xAxis.dstLen - x;
    s.height = height < p.yAxis.dstLen - y ? height : p.yAxis.dstLen - y;
    auto count = [](bool readable, int n, int before, int limit) {
        if (readable || n <= before) return 0;
        return n - before < limit ? n - before : limit;
    };
    const bool all = (border & 0xF0) == 0xF0;
    s.top = count(all || (border & 0x10), p.yAxis.lowCount, y, s.height);
    s.left = count(all || (border & 0x40), p.xAxis.lowCount, x, s.width);
    s.bottom = count(all || (border & 0x20), p.yAxis.highCount, p.yAxis.dstLen - y - s.height, s.height);
    s.right = count(all || (border & 0x80), p.xAxis.highCount, p.xAxis.dstLen - x - s.width, s.width);
    return s;
}

// One pixel of a tile: the band of the kernel that writes it, its four tap
// rows and columns (absolute, replicated as that kernel replicates them) and
// its weight records.
struct PixelTaps {
    Band band;
    int j, k;  // tile row and column
    int rows[4], cols[4];
    const float* wx;
    const float* wy;
};

// f(taps) for every pixel of the clipped tile at (x, y), row after row.
template <class F>
void forEachPixel(const qx::ResizePlan& p, int x, int y, int width, int height, int border, F f) {
    const TileSplit s = splitOf(p, x, y, width, height, border);
    const int nx = p.xAxis.srcLen, ny = p.yAxis.srcLen;
    for (int j = 0; j < s.height; ++j) {
        for (int k = 0; k < s.width; ++k) {
            PixelTaps t;
            t.j = j;
            t.k = k;
            t.band = Band::inner;
            if (j < s.top)
                t.band = Band::top;
            else if (j >= s.height - s.bottom)
                t.band = Band::bottom;
            else if (k < s.left)
                t.band = Band::left;
            else if (k >= s.width - s.right)
                t.band = Band::right;
            const int Y = p.yAxis.indexTable[y + j], X = p.xAxis.indexTable[x + k];
            t.wy = p.yAxis.floatWeights + 4 * (y + j);
            t.wx = p.xAxis.floatWeights + 4 * (x + k);
            const bool rowsLow = t.band == Band::top, rowsHigh = t.band == Band::bottom;
            const bool edgeBand = t.band == Band::top || t.band == Band::bottom;
            const bool colsLow = t.band == Band::left || (edgeBand && s.left != 0);
            const bool colsHigh = t.band == Band::right || (edgeBand && s.right != 0);
            for (int r = 0; r < 4; ++r) {
                int R = Y - 1 + r, C = X - 1 + r;
                if (rowsLow && R < 0) R = 0;
                if (rowsHigh && R > ny - 1) R = ny - 1;
                if (colsLow && C < 0) C = 0;
                if (colsHigh && C > nx - 1) C = nx - 1;
                t.rows[r] = R;
                t.cols[r] = C;
            }
            f(t);
        }
    }
}

// The clipped tile at (x, y) as `level` writes it, row after row, channels
// interleaved.
template <typename T>
std::vector<int> tile(int level, const Source<T>& src, const qx::ResizePlan& p, int x, int y, int width, int height,
                      int border) {
    const int ch = src.channels;
    const int bytes = static_cast<int>(sizeof(T));
    const TileSplit s = splitOf(p, x, y, width, height, border);
    const int innerW = s.width - s.left - s.right;
    std::vector<int> out;
    forEachPixel(p, x, y, width, height, border, [&](const PixelTaps& t) {
        for (int c = 0; c < ch; ++c) {
            float hsum[4];
            const bool inner = t.band == Band::inner;
            const int kk = t.k - s.left;
            const Order ho = inner ? horizontalOrder(level, ch, kk, innerW) : borderRowOrder(level, bytes, ch, t.band);
            for (int r = 0; r < 4; ++r) {
                const float taps[4] = {src.at(t.cols[0], t.rows[r], c), src.at(t.cols[1], t.rows[r], c),
                                       src.at(t.cols[2], t.rows[r], c), src.at(t.cols[3], t.rows[r], c)};
                hsum[r] = sum4(ho, taps, t.wx);
            }
            const Order vo = inner ? verticalOrder(level, kk * ch + c, innerW * ch)
                                   : borderColumnOrder(level, bytes, ch, t.band);
            out.push_back(sample(sum4(vo, hsum, t.wy), bytes, inner && level == 1));
        }
    });
    return out;
}

// The exact sum of one sample (to 64-bit precision: each product of a tap
// and its two weights is exact in x87 extended precision), and the sum of
// the magnitudes of its sixteen terms, which bounds every partial sum.
struct ExactSum {
    long double value, magnitude;
};
template <typename T>
ExactSum exactSum(const Source<T>& src, const PixelTaps& t, int c) {
    ExactSum e = {0.0L, 0.0L};
    for (int r = 0; r < 4; ++r)
        for (int q = 0; q < 4; ++q) {
            const long double term = static_cast<long double>(src.at(t.cols[q], t.rows[r], c)) *
                                     static_cast<long double>(t.wx[q]) * static_cast<long double>(t.wy[r]);
            e.value += term;
            e.magnitude += term < 0 ? -term : term;
        }
    return e;
}

}  // namespace cubicmodel

#endif
