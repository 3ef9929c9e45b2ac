// Row kernels for signed 16-bit samples. The 3x3 kernels sum three rows of
// samples with their sign bit inverted (unsigned 32-bit column sums whose
// offsets cancel in the output formula); the 5x5 sharpening filter slides a
// row of five-row sums down the rectangle; the 5x5 Laplacian-type filter
// keeps three five-tap rows per source row in a ring of twelve. Everything
// is exact in 32 bits and saturated to 16 bits once, so every level gives
// the same samples. Rows may sit at any byte address.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "filter/filter_levels.h"
#include "filter/row_loops.h"

QX_LEVEL_BEGIN

namespace {

inline int16_t saturate16(int32_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}
inline int32_t sample(const uint8_t* row, int32_t index) { return loadAt<int16_t>(row, index); }
// The sample plus 32768: its sign bit inverted, read as unsigned.
inline uint32_t offsetSample(const uint8_t* row, int32_t index) {
    return static_cast<uint32_t>(static_cast<uint16_t>(loadAt<uint16_t>(row, index) ^ 0x8000u));
}

// Three-row sums of sign-inverted samples, count entries.
void columnSum3Rows16s(const uint8_t* top, uint32_t* sums, int32_t count, int32_t step) {
    const uint8_t* mid = rowAt(top, step, 1);
    const uint8_t* bot = rowAt(mid, step, 1);
    for (int32_t j = 0; j < count; ++j) sums[j] = offsetSample(top, j) + offsetSample(mid, j) + offsetSample(bot, j);
}

template <int CH, bool AC4, bool SHARPEN>
void outputRow3x3(const uint8_t* centre, const uint32_t* sums, uint8_t* dst, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        if (AC4 && (k & 3) == 3) continue;
        const int32_t b = static_cast<int32_t>(offsetSample(centre, k));
        const int32_t e = static_cast<int32_t>(sums[k] + sums[k + CH] + sums[k + 2 * CH]);
        int32_t r;
        if (SHARPEN) {
            // 17 B - E is u + 262144 with u = 16 x centre - neighbours; adding
            // -262141 and bit 3 of u before the flooring shift rounds u / 8 to
            // the nearest integer, ties to even.
            const int32_t u = 17 * b - e;
            r = (u - 262141 + ((u >> 3) & 1)) >> 3;
        } else {
            r = 8 * b - (e - b);
        }
        storeAt<int16_t>(dst, k, saturate16(r));
    }
}

template <int CH, bool AC4, bool SHARPEN>
void rowPass3x3(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width, int32_t height,
                void* work) {
    uint32_t* sums = static_cast<uint32_t*>(work);
    threeRowLoop(
        src, srcStep, dst, dstStep, height, 2 * CH,
        [&](const uint8_t* top, int32_t step) { columnSum3Rows16s(top, sums, CH * (width + 2), step); },
        [&](const uint8_t* centre, uint8_t* d) { outputRow3x3<CH, AC4, SHARPEN>(centre, sums, d, CH * width); });
}

// Five-row sums (plain signed) and their slide by one row.
void columnSum5Rows16s(const uint8_t* top, int32_t* sums, int32_t count, int32_t step) {
    for (int32_t j = 0; j < count; ++j) {
        int32_t v = 0;
        for (int i = 0; i < 5; ++i) v += sample(rowAt(top, step, i), j);
        sums[j] = v;
    }
}
void columnSum5RowsSlide16s(const uint8_t* top, int32_t* sums, int32_t count, int32_t step) {
    const uint8_t* enter = rowAt(top, step, 5);
    for (int32_t j = 0; j < count; ++j) sums[j] += static_cast<int32_t>(offsetSample(enter, j)) -
                                                   static_cast<int32_t>(offsetSample(top, j));
}

template <int CH, bool AC4>
void outputRow5x5Sharpen(const uint8_t* centre, const int32_t* sums, uint8_t* dst, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        if (AC4 && (k & 3) == 3) continue;
        const int32_t s25 = sums[k] + sums[k + CH] + sums[k + 2 * CH] + sums[k + 3 * CH] + sums[k + 4 * CH];
        storeAt<int16_t>(dst, k, saturate16(25 * sample(centre, k) - s25));
    }
}

template <int CH, bool AC4>
void rowPass5x5Sharpen(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width, int32_t height,
                       void* work) {
    int32_t* sums = static_cast<int32_t*>(work);
    const int32_t n = CH * (width + 4);
    slidingLoop(
        src, srcStep, dst, dstStep, height, 4 * CH,
        [&](const uint8_t* top, int32_t step) { columnSum5Rows16s(top, sums, n, step); },
        [&](const uint8_t* top, int32_t step) { columnSum5RowsSlide16s(top, sums, n, step); },
        [&](const uint8_t* centre, uint8_t* d) { outputRow5x5Sharpen<CH, AC4>(centre, sums, d, CH * width); });
}

// Five-tap rows of one source row (row at pixel -2): outer, middle, centre.
template <int CH>
void laplace5x5RowTaps16s(const uint8_t* row, int32_t* outer, int32_t* middle, int32_t* centre, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        const int32_t e2 = sample(row, k) + sample(row, k + 4 * CH);
        const int32_t e1 = sample(row, k + CH) + sample(row, k + 3 * CH);
        const int32_t c = sample(row, k + 2 * CH);
        outer[k] = -e2 - 3 * e1 - 4 * c;
        middle[k] = -3 * e2 + 6 * c;
        centre[k] = -4 * e2 + 6 * e1 + 20 * c;
    }
}

template <bool AC4>
void laplace5x5Combine16s(const int32_t* a, const int32_t* b, const int32_t* c, const int32_t* d, const int32_t* e,
                          uint8_t* dst, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        if (AC4 && (k & 3) == 3) continue;
        storeAt<int16_t>(dst, k, saturate16(a[k] + b[k] + c[k] + d[k] + e[k]));
    }
}

template <int CH, bool AC4>
void rowPass5x5Laplace(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width, int32_t height,
                       void* work) {
    const int32_t n = CH * width;
    tapRingLoop<int32_t>(
        src, srcStep, dst, dstStep, height, 4 * CH, work, align32(4 * n),
        [&](const uint8_t* row, int32_t* o, int32_t* m, int32_t* c) { laplace5x5RowTaps16s<CH>(row, o, m, c, n); },
        [&](const int32_t* a, const int32_t* b, const int32_t* c, const int32_t* d, const int32_t* e, uint8_t* out) {
            laplace5x5Combine16s<AC4>(a, b, c, d, e, out, n);
        });
}

}  // namespace

QX_FILTER_KERNEL(laplaceRowPass16sC1, rowPass3x3, 1, false, false)
QX_FILTER_KERNEL(laplaceRowPass16sC3, rowPass3x3, 3, false, false)
QX_FILTER_KERNEL(laplaceRowPass16sAC4, rowPass3x3, 4, true, false)
QX_FILTER_KERNEL(laplaceRowPass16sC4, rowPass3x3, 4, false, false)
QX_FILTER_KERNEL(sharpenRowPass16sC1, rowPass3x3, 1, false, true)
QX_FILTER_KERNEL(sharpenRowPass16sC3, rowPass3x3, 3, false, true)
QX_FILTER_KERNEL(sharpenRowPass16sAC4, rowPass3x3, 4, true, true)
QX_FILTER_KERNEL(sharpenRowPass16sC4, rowPass3x3, 4, false, true)
QX_FILTER_KERNEL(laplace5x5RowPass16sC1, rowPass5x5Laplace, 1, false)
QX_FILTER_KERNEL(laplace5x5RowPass16sC3, rowPass5x5Laplace, 3, false)
QX_FILTER_KERNEL(laplace5x5RowPass16sAC4, rowPass5x5Laplace, 4, true)
QX_FILTER_KERNEL(laplace5x5RowPass16sC4, rowPass5x5Laplace, 4, false)
QX_FILTER_KERNEL(sharpen5x5RowPass16sC1, rowPass5x5Sharpen, 1, false)
QX_FILTER_KERNEL(sharpen5x5RowPass16sC3, rowPass5x5Sharpen, 3, false)
QX_FILTER_KERNEL(sharpen5x5RowPass16sAC4, rowPass5x5Sharpen, 4, true)
QX_FILTER_KERNEL(sharpen5x5RowPass16sC4, rowPass5x5Sharpen, 4, false)

QX_LEVEL_END
