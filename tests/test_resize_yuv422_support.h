// Helpers of the 4:2:2 resize tests: calls of one level's implementation,
// plan and buffer memory with guards, sources fenced by inaccessible pages,
// and reference models of the plan positions and of both resizes.
#ifndef QX_TESTS_TEST_RESIZE_YUV422_SUPPORT_H
#define QX_TESTS_TEST_RESIZE_YUV422_SUPPORT_H

#include <emmintrin.h>
#include <immintrin.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "qxtest.h"
#include "resize/yuv422_plan.h"
#include "test_copy_layout_support.h"
#include "test_resize_util.h"

namespace yuvtest {

namespace tables = qx::tables;
using qx::Yuv422ResizePlan;
using resizetest::sz;

using resizetest::Memory;

// The 4:2:2 plan in caller memory: at the pointer rounded up to 64.
inline Yuv422ResizePlan& planIn(Memory& m) {
    return *reinterpret_cast<Yuv422ResizePlan*>((reinterpret_cast<uintptr_t>(m.get()) + 63) & ~uintptr_t(63));
}
inline size_t offsetIn(Memory& m, const void* p) {
    return static_cast<size_t>(static_cast<const uint8_t*>(p) - reinterpret_cast<uint8_t*>(&planIn(m)));
}

// n bytes between two inaccessible pages, against the upper page (the last
// byte is the last readable one) or against the lower one.
class FencedSource {
public:
    FencedSource(size_t n, bool atUpperFence) : bytes_(n), data_(atUpperFence ? bytes_.atEnd() : bytes_.atStart()) {}
    uint8_t* data() { return data_; }

private:
    layouttest::FencedBytes bytes_;
    uint8_t* data_;
};

// ---- calls of one level -------------------------------------------------------------

inline ResultCode getSize(int level, RegionSize s, RegionSize d, int32_t kind, int32_t aa, int32_t* plan,
                          int32_t* init) {
    return qxtest::impl(tables::zebiResizeYUV422GetSize, level)(s, d, kind, aa, plan, init);
}
inline ResultCode getBufSize(int level, const uint8_t* plan, RegionSize tile, int32_t* size) {
    return qxtest::impl(tables::zebiResizeYUV422GetBufSize, level)(plan, tile, size);
}
inline ResultCode init(int level, int32_t kind, RegionSize s, RegionSize d, uint8_t* plan) {
    return kind == resampleLinear ? qxtest::impl(tables::zebiResizeYUV422LinearInit, level)(s, d, plan)
                                  : qxtest::impl(tables::zebiResizeYUV422NearestInit, level)(s, d, plan);
}
inline ResultCode nearest(int level, const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                          PixelOffset at, RegionSize size, const uint8_t* plan, uint8_t* buffer) {
    return qxtest::impl(tables::zebiResizeYUV422Nearest_8u_C2R, level)(src, srcStep, dst, dstStep, at, size, plan,
                                                                       buffer);
}
inline ResultCode linear(int level, const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                         PixelOffset at, RegionSize size, int32_t border, const uint8_t* plan, uint8_t* buffer) {
    return qxtest::impl(tables::zebiResizeYUV422Linear_8u_C2R, level)(src, srcStep, dst, dstStep, at, size, border,
                                                                      nullptr, plan, buffer);
}

// A built plan of either kind and a work buffer for any tile of it.
struct Plan {
    int32_t kind;
    RegionSize src, dst;
    std::vector<uint8_t> planBytes, bufferBytes;
    uint8_t* plan;
    uint8_t* buffer;
    Plan(int level, int32_t k, RegionSize s, RegionSize d, int planMisalign = 0) : kind(k), src(s), dst(d) {
        int32_t planSize = 0, initSize = 0;
        const ResultCode sizeResult = getSize(level, s, d, k, 0, &planSize, &initSize);
        EXPECT_TRUE(sizeResult == resultOk || sizeResult == resultTileClipped) << sizeResult;
        planBytes.assign(static_cast<size_t>(planSize) + 128, 0xEE);
        plan = planBytes.data() + ((64 - reinterpret_cast<uintptr_t>(planBytes.data()) % 64) % 64) + planMisalign;
        const ResultCode built = init(level, k, s, d, plan);
        EXPECT_EQ(((s.width | d.width) & 1) != 0 ? resultTileClipped : resultOk, built);
        int32_t need = 0;
        const ResultCode b = getBufSize(level, plan, d, &need);
        EXPECT_TRUE(b == resultOk || b == resultTileClipped) << b;
        bufferBytes.assign(static_cast<size_t>(need), 0xCD);
        buffer = bufferBytes.data();
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
    const Yuv422ResizePlan& header() const {
        return *reinterpret_cast<const Yuv422ResizePlan*>((reinterpret_cast<uintptr_t>(plan) + 63) & ~uintptr_t(63));
    }
    // The source anchor of a tile at (x, y), relative to the image's first pixel.
    ptrdiff_t anchor(int32_t x, int32_t y, int32_t srcStep) const {
        const Yuv422ResizePlan& p = header();
        const int32_t sy = static_cast<int32_t>(
            floor(static_cast<double>(p.srcHeightReduced) / static_cast<double>(p.dstHeightReduced) * y));
        const int32_t sx = static_cast<int32_t>(
            floor(x * (static_cast<double>(p.srcWidthReduced) / static_cast<double>(p.dstWidthReduced)))) & ~1;
        return static_cast<ptrdiff_t>(sy) * srcStep + 2 * sx;
    }
};

// ---- reference models -----------------------------------------------------------------

// y * z + x and a * b - c rounded once in the SSE unit, in the MXCSR
// rounding mode as the library's level 4 rounds them (libm's fmaf and fma
// may round in another mode, under an emulator the nearest).
#if defined(__GNUC__)
__attribute__((target("fma")))
#endif
inline float fusedInSse(float x, float y, float z) {
    return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(y), _mm_set_ss(z), _mm_set_ss(x)));
}
#if defined(__GNUC__)
__attribute__((target("fma")))
#endif
inline double fusedMulSubInSse(double a, double b, double c) {
    return _mm_cvtsd_f64(_mm_fmsub_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c)));
}

// Positions of the plan builders: (i + 0.5) * ratio - bias, rounded twice,
// or once (fused) at level 4, in the rounding mode in force; where this
// processor has no FMA (level 4 not run), libm's fma.
inline double position(int level, int32_t i, double ratio, double bias) {
    const double c = static_cast<double>(i) + 0.5;
    if (level != 4) return c * ratio - bias;
    return qxtest::machineLevel() >= 4 ? fusedMulSubInSse(c, ratio, bias) : fma(c, ratio, -bias);
}
// Level 4 fuses the multiply-add; where this processor has no FMA, fmaf.
inline float fmaOr(int level, float x, float y, float z) {
    if (level != 4) return x + y * z;
    return qxtest::machineLevel() >= 4 ? fusedInSse(x, y, z) : fmaf(y, z, x);
}
inline float lerpAt(int level, float a, float b, float t) { return fmaOr(level, a, b - a, t); }
inline uint8_t outByte(float v) {
    const int32_t i = _mm_cvtss_si32(_mm_set_ss(v));
    return static_cast<uint8_t>(i < 0 ? 0 : (i > 255 ? 255 : i));
}

// The destination the nearest resize makes of the whole plan, each tile row
// of 2 * (dstWidth / 2) bytes: luma from the column tables, chroma from the
// pair tables with the half pair of an odd source width replaced by the last
// complete pair.
inline std::vector<uint8_t> nearestReference(const Plan& pl, const uint8_t* src, int32_t srcStep) {
    const Yuv422ResizePlan& p = pl.header();
    const int32_t pairs = p.dstWidth / 2;
    const int32_t lastPair = 4 * (p.srcWidth / 2 - 1);
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < p.dstHeight; ++y) {
        const uint8_t* row = src + static_cast<ptrdiff_t>(p.rowIndex[y]) * srcStep;
        for (int32_t k = 0; k < pairs; ++k) {
            const int32_t c = p.chromaOffset[k] < lastPair ? p.chromaOffset[k] : lastPair;
            out.push_back(row[p.lumaOffset[2 * k]]);
            out.push_back(row[c + 1]);
            out.push_back(row[p.lumaOffset[2 * k + 1]]);
            out.push_back(row[c + 3]);
        }
    }
    return out;
}

// What the linear resize takes from a plan: source row and column (byte
// offsets of luma and chroma taps) and fraction of every destination row,
// column and pair, and the column border counts.
struct LinearTables {
    int32_t srcWidth, srcHeight, dstWidth, dstHeight;
    std::vector<int32_t> rowIndex, lumaOffset, chromaOffset;
    std::vector<float> rowFraction, lumaFraction, chromaFraction;
    int32_t columnLow, columnHigh;
};

// The tables of a built plan.
inline LinearTables tablesOf(const Plan& pl) {
    const Yuv422ResizePlan& p = pl.header();
    const int32_t w = p.dstWidth, h = p.dstHeight;
    return LinearTables{p.srcWidth,
                        p.srcHeight,
                        w,
                        h,
                        std::vector<int32_t>(p.rowIndex, p.rowIndex + h),
                        std::vector<int32_t>(p.lumaOffset, p.lumaOffset + w),
                        std::vector<int32_t>(p.chromaOffset, p.chromaOffset + w / 2),
                        std::vector<float>(p.rowFraction, p.rowFraction + h),
                        std::vector<float>(p.lumaFraction, p.lumaFraction + w),
                        std::vector<float>(p.chromaFraction, p.chromaFraction + w / 2),
                        static_cast<int32_t>(p.columnLowCount),
                        static_cast<int32_t>(p.columnHighCount)};
}

// The tables as a linear plan of s -> d is built at a level in the rounding
// mode in force: positions from position(), index floor(x), fraction x -
// floor(x) in double rounded to a float; pair k takes column k's position.
inline LinearTables linearTables(int level, RegionSize s, RegionSize d) {
    LinearTables t{s.width, s.height, d.width, d.height, {}, {}, {}, {}, {}, {}, 0, 0};
    const double ry = static_cast<double>(s.height) / d.height, rx = static_cast<double>(s.width) / d.width;
    for (int32_t i = 0; i < d.height; ++i) {
        const double y = position(level, i, ry, 0.5), k = floor(y);
        t.rowIndex.push_back(static_cast<int32_t>(k));
        t.rowFraction.push_back(static_cast<float>(y - k));
    }
    for (int32_t j = 0; j < d.width; ++j) {
        const double x = position(level, j, rx, 0.5), k = floor(x);
        t.lumaOffset.push_back(2 * static_cast<int32_t>(k));
        t.lumaFraction.push_back(static_cast<float>(x - k));
        if (j < d.width / 2) {
            t.chromaOffset.push_back(4 * static_cast<int32_t>(k));
            t.chromaFraction.push_back(t.lumaFraction.back());
        }
        t.columnLow += x < 0;
        t.columnHigh += x >= s.width - 1;
    }
    return t;
}

inline bool operator==(const LinearTables& a, const LinearTables& b) {
    return a.srcWidth == b.srcWidth && a.srcHeight == b.srcHeight && a.dstWidth == b.dstWidth &&
           a.dstHeight == b.dstHeight && a.rowIndex == b.rowIndex && a.lumaOffset == b.lumaOffset &&
           a.chromaOffset == b.chromaOffset && a.rowFraction == b.rowFraction && a.lumaFraction == b.lumaFraction &&
           a.chromaFraction == b.chromaFraction && a.columnLow == b.columnLow && a.columnHigh == b.columnHigh;
}

// The destination the linear resize makes of the whole plan at a level,
// in the rounding mode in force.
// In memory: the interior formula with the plan's taps as they stand.
// Replicated: every tap clamped into the image (the chroma taps to the last
// complete pair); rows and columns whose position lies outside take the
// edge; chroma pairs the plan counts as border pairs (and pairs whose taps
// would pass the last complete pair) take the edge pair; the luma of a
// border pair whose own taps are inside is interpolated on row R first and
// then vertically in the border order C + ((c - C) + f (d - c)) g.
inline std::vector<uint8_t> linearReference(int level, const LinearTables& p, const uint8_t* src, int32_t srcStep,
                                            bool inMemory) {
    const int32_t S = p.srcWidth, D = p.dstWidth, H = p.srcHeight;
    const int32_t pairs = D / 2;
    const int32_t lastPair = 4 * (S / 2 - 1);
    const int32_t colLow = p.columnLow;
    const int32_t firstHighPair = (D + 1) / 2 - p.columnHigh;
    auto at = [&](int32_t r, int32_t byte) -> float { return src[static_cast<ptrdiff_t>(r) * srcStep + byte]; };
    auto L = [&](float a, float b, float t) { return lerpAt(level, a, b, t); };
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < p.dstHeight; ++y) {
        const int32_t R = p.rowIndex[y];
        const float g = p.rowFraction[y];
        const bool edgeRow = !inMemory && (R < 0 || R >= H - 1);
        const int32_t edge = R < 0 ? 0 : H - 1;
        // A sample pair (a at byte ia, b at byte ib) interpolated with t on
        // rows R and R + 1, or on the edge row alone.
        auto both = [&](int32_t ia, int32_t ib, float t) {
            if (edgeRow) return outByte(L(at(edge, ia), at(edge, ib), t));
            const float h0 = L(at(R, ia), at(R, ib), t), h1 = L(at(R + 1, ia), at(R + 1, ib), t);
            return outByte(L(h0, h1, g));
        };
        for (int32_t k = 0; k < pairs; ++k) {
            uint8_t px[4];
            for (int32_t half = 0; half < 2; ++half) {
                const int32_t c = 2 * k + half;
                const int32_t l = p.lumaOffset[c];
                const float f = p.lumaFraction[c];
                uint8_t v;
                if (inMemory) {
                    v = both(l, l + 2, f);
                } else if (l < 0 || l >= 2 * (S - 1)) {
                    const int32_t e = l < 0 ? 0 : 2 * (S - 1);
                    v = both(e, e, f);
                } else if (!edgeRow && (k < colLow || k >= firstHighPair)) {
                    const float rowR = L(at(R, l), at(R, l + 2), f);
                    const float c0 = at(R + 1, l), d0 = at(R + 1, l + 2);
                    v = outByte(fmaOr(level, rowR, fmaOr(level, c0 - rowR, f, d0 - c0), g));
                } else {
                    v = both(l, l + 2, f);
                }
                px[2 * half] = v;
            }
            const int32_t cp = p.chromaOffset[k];
            const float fc = p.chromaFraction[k];
            int32_t a = cp, b = cp + 4;
            if (!inMemory) {
                if (cp < 0 || (!edgeRow && k < colLow)) {
                    a = b = 0;
                } else if (cp >= lastPair || (!edgeRow && k >= firstHighPair)) {
                    a = b = lastPair;
                }
            }
            px[1] = both(a + 1, b + 1, fc);
            px[3] = both(a + 3, b + 3, fc);
            out.insert(out.end(), px, px + 4);
        }
    }
    return out;
}
inline std::vector<uint8_t> linearReference(int level, const Plan& pl, const uint8_t* src, int32_t srcStep,
                                            bool inMemory) {
    return linearReference(level, tablesOf(pl), src, srcStep, inMemory);
}

// The tile rows of a destination image, 4 * pairs bytes each, as one vector.
inline std::vector<uint8_t> tileBytes(const qxtest::GuardedImage& img, int32_t pairs, int32_t rows) {
    std::vector<uint8_t> v;
    for (int32_t y = 0; y < rows; ++y) v.insert(v.end(), img.row(y), img.row(y) + 4 * pairs);
    return v;
}

}  // namespace yuvtest

#endif
