// Row kernels for single-precision samples. Every operation is rounded to
// single precision in the order written here (no fused multiply-add, no
// reassociation), and the order of some additions depends on the layout and
// on a sample's position in the rectangle's row, which decides the last bit;
// every level follows the same orders and so gives the same bits. The
// kernels use the caller's rounding and flush-to-zero settings as they are.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "filter/filter_levels.h"
#include "filter/row_loops.h"

QX_LEVEL_BEGIN

namespace {

inline float sampleAt(const uint8_t* row, int32_t index) { return loadAt<float>(row, index); }

// ---- 3x3 ------------------------------------------------------------------------

// S[j] = (top[j] + middle[j]) + bottom[j]; the entries after count up to the
// next multiple of four are +0.0.
void columnSum3Rows32f(const uint8_t* top, float* sums, int32_t count, int32_t step) {
    const uint8_t* mid = rowAt(top, step, 1);
    const uint8_t* bot = rowAt(mid, step, 1);
    for (int32_t j = count; j < ((count + 3) & ~3); ++j) sums[j] = 0.0f;
    for (int32_t j = 0; j < count; ++j) sums[j] = (sampleAt(top, j) + sampleAt(mid, j)) + sampleAt(bot, j);
}

// The five orders of combining k * x with the left, centre and right sums.
inline float combine3(int order, float kx, float l, float m, float r) {
    switch (order) {
        case 1: return ((kx - l) - m) - r;
        case 2: return (kx - (l + m)) - r;
        case 3: return kx - ((l + m) + r);
        case 4: return kx - (l + (m + r));
        default: return (kx - l) - (m + r);
    }
}

// The order of sample i of an n-sample row of width pixels.
template <int CH, bool AC4>
inline int order3x3(int32_t i, int32_t n, int32_t width) {
    if (CH == 1) return 1;
    if (CH == 3) {
        const int32_t g = n & ~7;
        if (i < g) return (i & 7) < 4 ? 2 : 1;
        if (n - g >= 4 && i < g + 4) return 3;
        return 1;
    }
    const int32_t p = i / 4;
    const bool paired = p < (width & ~1);
    if (AC4) return paired ? ((p & 1) == 0 ? 5 : 2) : 3;
    return paired ? ((p & 1) == 0 ? 4 : 3) : 3;
}

template <int CH, bool AC4, bool SHARPEN>
void outputRow3x3(const uint8_t* centre, const float* sums, uint8_t* dst, int32_t count, int32_t width) {
    const float k = static_cast<float>(SHARPEN ? 17 : 9);
    for (int32_t i = 0; i < count; ++i) {
        if (AC4 && (i & 3) == 3) continue;
        const float kx = k * sampleAt(centre, i);
        float v = combine3(order3x3<CH, AC4>(i, count, width), kx, sums[i], sums[i + CH], sums[i + 2 * CH]);
        if (SHARPEN) v = v * 0.125f;
        storeAt<float>(dst, i, v);
    }
}

template <int CH, bool AC4, bool SHARPEN>
void rowPass3x3(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width, int32_t height,
                void* work) {
    float* sums = static_cast<float*>(work);
    threeRowLoop(
        src, srcStep, dst, dstStep, height, 4 * CH,
        [&](const uint8_t* top, int32_t step) { columnSum3Rows32f(top, sums, CH * (width + 2), step); },
        [&](const uint8_t* centre, uint8_t* d) {
            outputRow3x3<CH, AC4, SHARPEN>(centre, sums, d, CH * width, width);
        });
}

// ---- 5x5 Laplacian-type ----------------------------------------------------------

// Tap values of one source row (row at sample -2 ch); the layouts order the
// operations differently.
template <int CH>
void laplace5x5RowTaps32f(const uint8_t* row, float* outer, float* middle, float* centre, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const float pm2 = sampleAt(row, i), pm1 = sampleAt(row, i + CH), p0 = sampleAt(row, i + 2 * CH),
                    pp1 = sampleAt(row, i + 3 * CH), pp2 = sampleAt(row, i + 4 * CH);
        const float h = 0.0f - (pm2 + pp2);
        const float f = pm1 + pp1;
        const float f3 = f * 3.0f, h3 = h * 3.0f, p3 = p0 * 3.0f, p6 = p3 + p3;
        middle[i] = h3 + p6;
        if (CH == 1) {
            const float p4 = p0 * 4.0f;
            outer[i] = (h - f3) - p4;
            centre[i] = (h * 4.0f + (f3 + f3)) + ((p4 + p4) + (p6 + p6));
        } else if (CH == 3) {
            const float q = p0 + p3;
            outer[i] = (h - f3) - q;
            centre[i] = ((h + h3) + (f3 + f3)) + ((q + q) + (p6 + p6));
        } else {
            outer[i] = ((h - f3) - p0) - p3;
            centre[i] = ((h + h3) + (f3 + f3)) + p0 * 20.0f;
        }
    }
}

template <bool AC4>
void laplace5x5Combine32f(const float* a, const float* b, const float* c, const float* d, const float* e,
                          uint8_t* dst, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (AC4 && (i & 3) == 3) continue;
        storeAt<float>(dst, i, (((a[i] + b[i]) + c[i]) + d[i]) + e[i]);
    }
}

template <int CH, bool AC4>
void rowPass5x5Laplace(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width, int32_t height,
                       void* work) {
    const int32_t n = CH * width;
    tapRingLoop<float>(
        src, srcStep, dst, dstStep, height, 8 * CH, work, align32(4 * n),
        [&](const uint8_t* row, float* o, float* m, float* c) { laplace5x5RowTaps32f<CH>(row, o, m, c, n); },
        [&](const float* a, const float* b, const float* c, const float* d, const float* e, uint8_t* out) {
            laplace5x5Combine32f<AC4>(a, b, c, d, e, out, n);
        });
}

// ---- 5x5 sharpening --------------------------------------------------------------

// Five-row sums, top to bottom; the entries after count up to the next
// multiple of four are +0.0.
void columnSum5Rows32f(const uint8_t* top, float* sums, int32_t count, int32_t step) {
    for (int32_t j = count; j < ((count + 3) & ~3); ++j) sums[j] = 0.0f;
    for (int32_t j = 0; j < count; ++j) {
        float v = sampleAt(top, j) + sampleAt(rowAt(top, step, 1), j);
        v = v + sampleAt(rowAt(top, step, 2), j);
        v = v + sampleAt(rowAt(top, step, 3), j);
        sums[j] = v + sampleAt(rowAt(top, step, 4), j);
    }
}
// The row at top leaves the sums (subtracted first), the row five steps
// below enters.
void columnSum5RowsSlide32f(const uint8_t* top, float* sums, int32_t count, int32_t step) {
    const uint8_t* enter = rowAt(top, step, 5);
    for (int32_t j = 0; j < count; ++j) sums[j] = (sums[j] - sampleAt(top, j)) + sampleAt(enter, j);
}

inline float sumForward(const float* o, int ch) {  // (((o-2 + o-1) + o0) + o+1) + o+2
    return (((o[0] + o[ch]) + o[2 * ch]) + o[3 * ch]) + o[4 * ch];
}

template <int CH, bool AC4>
void outputRow5x5Sharpen(const uint8_t* centre, const float* sums, uint8_t* dst, int32_t count, int32_t width) {
    if (CH == 4) {
        // The horizontal sum of every channel slides along the row.
        for (int c = 0; c < 4; ++c) {
            float running = ((sums[c] + sums[c + 4]) + sums[c + 8]) + sums[c + 12];
            for (int32_t p = 0; p < width; ++p) {
                const int32_t i = 4 * p + c;
                const float s = running + sums[i + 16];
                running = s - sums[i];
                if (AC4 && c == 3) continue;
                storeAt<float>(dst, i, sampleAt(centre, i) * 25.0f - s);
            }
        }
        return;
    }
    const int32_t g = count & ~7;
    for (int32_t i = 0; i < count; ++i) {
        const float* o = sums + i;
        float s;
        if (CH == 1) {
            if (i < (width & ~3))
                s = ((o[0] + o[4]) + (o[1] + o[2])) + o[3];
            else
                s = sumForward(o, 1);
        } else {
            const float a = o[0], b = o[3], m = o[6], e = o[9], f = o[12];  // o-2, o-1, o0, o+1, o+2
            if (i < g) {
                s = (i & 7) < 4 ? (((a + m) + b) + e) + f : (((a + b) + m) + e) + f;
            } else if (count - g >= 4) {
                s = i < g + 4 ? (((a + m) + b) + f) + e : (((a + b) + m) + f) + e;
            } else {
                s = (((a + m) + b) + f) + e;
            }
        }
        storeAt<float>(dst, i, sampleAt(centre, i) * 25.0f - s);
    }
}

template <int CH, bool AC4>
void rowPass5x5Sharpen(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width, int32_t height,
                       void* work) {
    float* sums = static_cast<float*>(work);
    const int32_t m = CH * (width + 4);
    slidingLoop(
        src, srcStep, dst, dstStep, height, 8 * CH,
        [&](const uint8_t* top, int32_t step) { columnSum5Rows32f(top, sums, m, step); },
        [&](const uint8_t* top, int32_t step) { columnSum5RowsSlide32f(top, sums, m, step); },
        [&](const uint8_t* centre, uint8_t* d) { outputRow5x5Sharpen<CH, AC4>(centre, sums, d, CH * width, width); });
}

}  // namespace

QX_FILTER_KERNEL(laplaceRowPass32fC1, rowPass3x3, 1, false, false)
QX_FILTER_KERNEL(laplaceRowPass32fC3, rowPass3x3, 3, false, false)
QX_FILTER_KERNEL(laplaceRowPass32fAC4, rowPass3x3, 4, true, false)
QX_FILTER_KERNEL(laplaceRowPass32fC4, rowPass3x3, 4, false, false)
QX_FILTER_KERNEL(sharpenRowPass32fC1, rowPass3x3, 1, false, true)
QX_FILTER_KERNEL(sharpenRowPass32fC3, rowPass3x3, 3, false, true)
QX_FILTER_KERNEL(sharpenRowPass32fAC4, rowPass3x3, 4, true, true)
QX_FILTER_KERNEL(sharpenRowPass32fC4, rowPass3x3, 4, false, true)
QX_FILTER_KERNEL(laplace5x5RowPass32fC1, rowPass5x5Laplace, 1, false)
QX_FILTER_KERNEL(laplace5x5RowPass32fC3, rowPass5x5Laplace, 3, false)
QX_FILTER_KERNEL(laplace5x5RowPass32fAC4, rowPass5x5Laplace, 4, true)
QX_FILTER_KERNEL(laplace5x5RowPass32fC4, rowPass5x5Laplace, 4, false)
QX_FILTER_KERNEL(sharpen5x5RowPass32fC1, rowPass5x5Sharpen, 1, false)
QX_FILTER_KERNEL(sharpen5x5RowPass32fC3, rowPass5x5Sharpen, 3, false)
QX_FILTER_KERNEL(sharpen5x5RowPass32fAC4, rowPass5x5Sharpen, 4, true)
QX_FILTER_KERNEL(sharpen5x5RowPass32fC4, rowPass5x5Sharpen, 4, false)

QX_LEVEL_END
