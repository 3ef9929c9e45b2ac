// Resize plans: plan and work-buffer sizes, the axis tables and the nearest,
// linear and cubic plan builders. Levels 0 to 3 evaluate every formula with
// one rounding per operation and build bit-identical plans; level 4 fuses
// the multiply-adds of the position, the fixed-point weight, the nearest rule
// and the cubic polynomials.
#include <emmintrin.h>
#include <string.h>

#if QX_LEVEL == 4
#include <immintrin.h>
#endif

#include "core.h"
#include "fused.h"
#include "level.h"
#include "resize_internal.h"
#include "resize_levels.h"

// Sizes, builds and measures resize plans. A size query turns the geometry and kind into byte
// counts for the plan and the init buffer. After the caller has allocated those, a builder rounds
// the plan address up, clears the header, fills one index table per axis and adds the weight
// tables its kind needs. The work-buffer query comes last, because it reads the kind, radii and
// axis lengths back out of a finished plan. The plan memory is the only state passed between these
// calls. The exported functions check pointers, sizes and codes, while the cores behind them rely
// on those checks.
QX_LEVEL_BEGIN

namespace {

// Byte counts are added up in 64 bits and compared with this limit before they are narrowed to
// int32_t.
constexpr int64_t sizeLimit = 0x7FFFFFFF;
// Rounding an arbitrary address up to a multiple of 64 loses at most 63 bytes, which this surplus
// covers.
constexpr int32_t slack = 64;

// Adding 31 and clearing the low five bits leaves a multiple of 32 unchanged: 96 stays 96, while
// 100 becomes 128.
int64_t up32(int64_t n) { return (n + 31) & ~int64_t(31); }

uint8_t* up32(uint8_t* p) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 31u) & ~uintptr_t(31));
}
uint8_t* up64(uint8_t* p) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 63u) & ~uintptr_t(63));
}

// Remainders replace the pair until one is zero: (6, 4) gives (4, 2), then (2, 0), so 2. When a is
// smaller than b the first round merely swaps them. Two zero inputs would return 0, which the
// callers divide by, so lengths must be positive here.
uint32_t gcd32(uint32_t a, uint32_t b) {
    while (b != 0) {
        const uint32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// Centre of destination pixel i in source coordinates.
inline double axisPosition(int32_t i, double scale) { return mulAdd(static_cast<double>(i) + 0.5, scale, -0.5); }

// Sets only the lengths and the index pointer; the weight pointers and border counts keep the
// zeros startPlan wrote. For 1920 to 1280 the divisor is 640, so the reduced lengths are 3 and 2.
void setAxis(ResizeAxis& axis, int32_t srcLen, int32_t dstLen, int32_t* indexTable) {
    const uint32_t g = gcd32(static_cast<uint32_t>(srcLen), static_cast<uint32_t>(dstLen));
    axis.srcLen = srcLen;
    axis.dstLen = dstLen;
    axis.srcReduced = static_cast<int32_t>(static_cast<uint32_t>(srcLen) / g);
    axis.dstReduced = static_cast<int32_t>(static_cast<uint32_t>(dstLen) / g);
    axis.indexTable = indexTable;
}

// The nearest rule: the source pixel under the destination centre, a centre
// exactly on a boundary going to the lower pixel.
void nearestIndices(const ResizeAxis& axis) {
    const double q = static_cast<double>(axis.srcLen) / static_cast<double>(axis.dstLen);
    int32_t* out = axis.indexTable;
    for (int32_t i = 0; i < axis.dstLen; ++i) {
        // For 4 to 2 the first centre is 0.5 * 2 = 1.0, exactly on the boundary between pixels 0
        // and 1. The small negative term makes it 0.9999999999, which truncates to 0. Without it
        // the tie would go to pixel 1.
        const double v = mulAdd(static_cast<double>(i) + 0.5, q, -1e-10);
        out[i] = static_cast<int32_t>(v);
    }
}

// Zeroes the header and writes the words every builder shares; returns P.
ResizePlan* startPlan(uint8_t* plan, uint32_t tag, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH) {
    ResizePlan* p = resizePlanAt(plan);
    // Builders set only the fields they use, so a null weight pointer or a zero count in a
    // finished plan comes from this clearing. It has to precede every other write to the header.
    memset(p, 0, sizeof(ResizePlan));
    p->tag = tag;
    // The row index table comes first, directly behind the header, and the column table follows
    // after dstH entries. indexTablesEnd depends on this packing.
    int32_t* tables = reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(p) + resizePlanHeaderBytes);
    setAxis(p->yAxis, srcH, dstH, tables);
    setAxis(p->xAxis, srcW, dstW, tables + dstH);
    return p;
}

void setBorderWidth(ResizePlan* p, int32_t w) {
    for (int32_t& b : p->borderWidth) b = w;
}

// The header of a linear or cubic plan: the sizes, the codes, and a radius
// and border width of one (linear) or two (cubic) on both axes.
ResizePlan* startFilterPlan(uint8_t* plan, uint32_t tag, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                            int32_t sampleType, int32_t weightType, int32_t kind, int32_t weightFormat,
                            int32_t radius) {
    ResizePlan* p = startPlan(plan, tag, srcW, srcH, dstW, dstH);
    p->srcWidth = srcW;
    p->srcHeight = srcH;
    p->dstWidth = dstW;
    p->dstHeight = dstH;
    p->sampleType = sampleType;
    // The two types can differ: an 8-bit linear plan has sampleType sampleU8 but weightType
    // sampleS16. resizeGetBufferSizeCore branches on weightType.
    p->weightType = weightType;
    p->kind = kind;
    p->weightFormat = weightFormat;
    p->radiusX = p->radiusY = radius;
    setBorderWidth(p, radius);
    return p;
}

// Valid only once both dstLen words are set. Each length is widened to unsigned before the
// addition, so the sum is not formed in signed 32-bit arithmetic. The result is only guaranteed to
// be a multiple of 4, so tables that need more alignment round it up themselves.
uint8_t* indexTablesEnd(ResizePlan* p) {
    return reinterpret_cast<uint8_t*>(p) + resizePlanHeaderBytes +
           4 * (static_cast<uintptr_t>(p->yAxis.dstLen) + static_cast<uintptr_t>(p->xAxis.dstLen));
}

// ---- cubic weights ------------------------------------------------------------

// Distances of the four taps (index - 1 .. index + 2) from a position with
// fraction t, each an exact float sum then widened.
// The fractions are read as unaligned memory: the builder keeps them in the
// caller's init buffer, which may start at any address.
template <class Kernel>
void cubicWeightsWith(const uint8_t* fractions, int32_t count, float* weights, const Kernel& k) {
    for (int32_t i = 0; i < count; ++i) {
        float t;
        memcpy(&t, fractions + 4 * static_cast<uintptr_t>(i), 4);
        // With c = -1 - t the four distances come out as 1 + t, t, 1 - t and 2 - t. For t = 0.25
        // they are 1.25, 0.25, 0.75 and 1.75.
        const float c = -1.0f - t;
        const float dist[4] = {__builtin_fabsf(c), __builtin_fabsf(1.0f + c), __builtin_fabsf(2.0f + c),
                               __builtin_fabsf(c + 3.0f)};
        for (int j = 0; j < 4; ++j) {
            const double d = dist[j];
            // A distance of exactly 2, which the last tap has when t is 0, matches neither branch
            // and keeps weight zero. A distance of exactly 1 goes to farPart.
            float w = 0.0f;
            if (d < 1.0)
                w = static_cast<float>(k.nearPart(d));
            else if (d < 2.0)
                w = static_cast<float>(k.farPart(d));
            // Weights are interleaved, four in a row per position. With kernelB0C05 and t = 0.25
            // they are -0.0703125, 0.8671875, 0.2265625 and -0.0234375, which add up to 1.
            weights[4 * i + j] = w;
        }
    }
}

// Evaluates the cubic for any b and c. The near part is (2 - 1.5b - c)d^3 + (-3 + 2b + c)d^2 + (1
// - b/3); the far part is (-b/6 - c)d^3 + (b + 5c)d^2 - (2b + 8c)d + (4b/3 + 4c). The coefficients
// are worked out again on every call.
struct GeneralKernel {
    double b, c;
    double nearPart(double d) const {
#if QX_LEVEL == 4
        const double a3 = fma(-1.5, b, 2.0) - c;
        const double a2 = fma(2.0, b, -3.0) + c;
        const double a0 = fma(-b, 1.0 / 3.0, 1.0);
        // The inner sum is multiplied by d and rounded before the last fused step, whereas
        // FixedPairKernel multiplies by a rounded d * d. Regrouping either one can change the last
        // bits of the weights.
        return fma(fma(a3, d, a2) * d, d, a0);
#else
        // One operation per statement fixes the order of the roundings. Folding the steps, for
        // example writing 2b - 3 in place of -3 + b + b, could change the plan bits that levels 0
        // to 3 must share.
        double a = 2.0 - 1.5 * b;
        a = a - c;
        double t = -3.0 + b;
        t = t + b;
        t = t + c;
        a = a * d;
        a = a + t;
        a = a * d;
        a = a * d;
        const double e = 1.0 - (1.0 / 3.0) * b;
        return a + e;
#endif
    }
    double farPart(double d) const {
#if QX_LEVEL == 4
        const double b3 = fma(-1.0 / 6.0, b, -c);
        const double b2 = fma(5.0, c, b);
        // Gives -(2b + 8c): one b sits inside the fused term and the other is subtracted
        // afterwards.
        const double b1 = -fma(8.0, c, b) - b;
        const double b0 = fma(b, 4.0 / 3.0, 4.0 * c);
        return fma(fma(fma(b3, d, b2), d, b1), d, b0);
#else
        double a = (-1.0 / 6.0) * b;
        a = a - c;
        a = a * d;
        double f = 5.0 * c;
        f = f + b;
        a = a + f;
        a = a * d;
        // g gathers 2b + 8c, the size of the negative linear coefficient, which is why it is
        // subtracted from the running sum below.
        double g = b + b;
        const double h = 8.0 * c;
        g = g + h;
        a = a - g;
        a = a * d;
        double m = (4.0 / 3.0) * b;
        const double n = 4.0 * c;
        m = m + n;
        return a + m;
#endif
    }
};

// A fixed pair whose polynomials are ((n3 d + n2) d) d + n0 near and
// ((f3 d + f2) d + f1) d + f0 far; a subtraction of a constant is the
// addition of its negation, rounded alike.
struct FixedPairKernel {
    // Members are listed in the order of the brace initialisers below: near cubic, quadratic and
    // constant, then far cubic down to constant. The near part has no linear term.
    double n3, n2, n0, f3, f2, f1, f0;
    double nearPart(double d) const {
#if QX_LEVEL == 4
        return fma(fma(n3, d, n2), d * d, n0);
#else
        return ((n3 * d + n2) * d) * d + n0;
#endif
    }
    double farPart(double d) const {
#if QX_LEVEL == 4
        return fma(fma(fma(f3, d, f2), d, f1), d, f0);
#else
        return ((f3 * d + f2) * d + f1) * d + f0;
#endif
    }
};

// Coefficients of the kernel for the exact decimal pairs (0.5, 0.3) and (0, 0.5).
constexpr FixedPairKernel kernelB05C03 = {0.95, -1.7, 0.8333333333333334, -0.38333333333333336, 2.0, -3.4,
                                          1.8666666666666667};
// Near gives 1 at distance 0, and both parts give 0 at distance 1 (1.5 - 2.5 + 1 and -0.5 + 2.5 -
// 4 + 2). A position exactly on a source pixel therefore gets the weights 0, 1, 0, 0 and
// reproduces that pixel.
constexpr FixedPairKernel kernelB0C05 = {1.5, -2.5, 1.0, -0.5, 2.5, -4.0, 2.0};

// The pair (1, 0) has its own type because its terms are grouped differently from FixedPairKernel,
// which affects the rounding. At t = 0 its weights are about 1/6, 2/3, 1/6 and 0, so even a
// position exactly on a pixel is smoothed.
struct KernelB1C0 {
    double nearPart(double d) const {
#if QX_LEVEL == 4
        return fma(fma(0.5, d, -1.0), d * d, 0.6666666666666666);
#else
        return ((0.5 * d) * d - d) * d + 0.6666666666666666;
#endif
    }
    double farPart(double d) const {
#if QX_LEVEL == 4
        // The linear coefficient -2 is split in two: one -d comes from the inner -1.0 and the
        // other from the final term -(d - 4/3). The unfused branch splits it as well, through (4/3
        // - d) - d.
        return fma(fma(fma(-1.0 / 6.0, d, 1.0), d, -1.0), d, -(d - 4.0 / 3.0));
#else
        return ((((-1.0 / 6.0) * d) * d + d) * d) + ((4.0 / 3.0 - d) - d);
#endif
    }
};


// This and the three functions below give the kernels plain signatures for the resizeCores table.
// resizeCubicInitCore calls the template directly instead, since its fractions may be unaligned.
void cubicWeightsGeneral(const float* fractions, float b, float c, int32_t count, float* weights) {
    cubicWeightsWith(reinterpret_cast<const uint8_t*>(fractions), count, weights, GeneralKernel{b, c});
}
void cubicWeightsB05C03(const float* fractions, int32_t count, float* weights) {
    cubicWeightsWith(reinterpret_cast<const uint8_t*>(fractions), count, weights, kernelB05C03);
}
void cubicWeightsB1C0(const float* fractions, int32_t count, float* weights) {
    cubicWeightsWith(reinterpret_cast<const uint8_t*>(fractions), count, weights, KernelB1C0{});
}
void cubicWeightsB0C05(const float* fractions, int32_t count, float* weights) {
    cubicWeightsWith(reinterpret_cast<const uint8_t*>(fractions), count, weights, kernelB0C05);
}

// ---- sizes ---------------------------------------------------------------------

// Euclid's reduction and the largest number of source pixels an interval of
// one destination pixel overlaps, times the reduced destination length.
int64_t boxTaps(int32_t src, int32_t dst) {
    const uint32_t g = gcd32(static_cast<uint32_t>(src), static_cast<uint32_t>(dst));
    const int64_t s = static_cast<uint32_t>(src) / g, d = static_cast<uint32_t>(dst) / g;
    const int64_t q = s / d, r = s % d;
    // A whole ratio needs no extra pixel. With remainder 1 an interval reaches into one more
    // pixel, and with a larger remainder it can straddle a partial pixel at both ends. For 7 to 3
    // the result is 3 * (2 + 1) = 9; for 8 to 3 it is 3 * (2 + 2) = 12, since the middle interval
    // 2.67 to 5.33 touches pixels 2 to 5.
    const int64_t e = r == 0 ? 0 : (r == 1 ? 1 : 2);
    return d * (q + e);
}

// Taps of an antialiased axis: T when enlarging, else 2 * ceil(T * ratio).
int64_t antialiasTaps(int32_t taps, double ratio) {
    if (ratio <= 1.0) return taps;
    const double span = static_cast<double>(taps) * ratio;
    // Negating around the floor yields a ceiling. Two taps at ratio 1.3 span 2.6, which rounds up
    // to 3 and doubles to 6.
    return 2 * static_cast<int64_t>(-floor64(-span));
}

// The outputs are written only on success. Both sums get the slack, so a kind that needs no init
// buffer still reports 64 bytes for it.
ResultCode finishSizes(int64_t plan, int64_t init, int32_t* planSize, int32_t* initSize) {
    plan += slack;
    init += slack;
    if (plan >= sizeLimit || init >= sizeLimit) return resultSizeTooLarge;
    *planSize = static_cast<int32_t>(plan);
    *initSize = static_cast<int32_t>(init);
    return resultOk;
}

}  // namespace

// ---- axis tables -------------------------------------------------------------------

namespace {
// Index and fraction of every position of an axis; store(i, t) writes the
// position's weight entries. A position counts as low when its first tap
// (index - radius + 1) lies before pixel 0 and as high when its last tap
// (index + radius) lies at or past srcLen; the bounds are integers, so the
// index and the position itself give the same counts.
template <class Store>
void fillAxis(ResizeAxis* axis, int32_t radius, Store store) {
    const double scale = reducedScale(*axis);
    int32_t* index = axis->indexTable;
    int32_t low = 0, high = 0;
    for (int32_t i = 0; i < axis->dstLen; ++i) {
        const double x = axisPosition(i, scale);
        // Floor, not truncation, because positions near the left edge are negative when enlarging.
        // For 4 to 8, position 0 lies at 0.5 * 0.5 - 0.5 = -0.25, giving index -1 and fraction
        // 0.75. The index is stored unclamped, so readers of the table must handle entries outside
        // the source.
        const int32_t k = static_cast<int32_t>(floor64(x));
        index[i] = k;
        store(i, x - static_cast<double>(k));
        // Positions rise with i, so the low ones lead the table and the high ones end it, and a
        // count is enough to describe each group. For 4 to 8, radius 1 gives one low and one high
        // position; radius 2 gives three of each.
        if (k < radius - 1) ++low;
        if (k >= axis->srcLen - radius) ++high;
    }
    axis->lowCount = low;
    axis->highCount = high;
}
}  // namespace

// Fraction i of a table at any address, stored as unaligned memory.
inline void storeFraction(uint8_t* table, int32_t i, double t) {
    const float f = static_cast<float>(t);
    memcpy(table + 4 * static_cast<uintptr_t>(i), &f, 4);
}

// Unlike the two functions below, this one accepts any radius without a check. The axis must
// already have its lengths and index table from setAxis, and the table needs dstLen entries.
void resizeAxisFractions(ResizeAxis* axis, float* table, int32_t radius) {
    fillAxis(axis, radius, [table](int32_t i, double t) { table[i] = static_cast<float>(t); });
}

// Radii 1 to 4; any other radius writes no entry and zero counts.
void resizeAxisDoubleFractions(ResizeAxis* axis, double* table, int32_t radius) {
    // Cleared before the radius test, so that a rejected radius does not leave counts from an
    // earlier fill.
    axis->lowCount = 0;
    axis->highCount = 0;
    if (radius < 1 || radius > 4) return;
    fillAxis(axis, radius, [table](int32_t i, double t) { table[i] = t; });
}

// Radius 1 only; any other radius writes no entry and zero counts. Pairs
// hold the weights of both taps, 16384 - w and w.
void resizeAxisQ14(ResizeAxis* axis, int16_t* table, int32_t radius, int32_t pairs) {
    axis->lowCount = 0;
    axis->highCount = 0;
    if (radius != 1) return;
    fillAxis(axis, radius, [table, pairs](int32_t i, double t) {
        // The 1e-7 lifts a product a rounding error below an integer onto it.
        const int32_t w = static_cast<int32_t>(mulAdd(t, 16384.0, 1e-7));
        // The first weight is derived from the truncated second one, so each pair adds up to
        // exactly 16384. A fraction of 0.75 gives 4096 and 12288. Without pairs only the second
        // tap's weight is stored, and a reader has to derive the other.
        if (pairs) {
            table[2 * i] = static_cast<int16_t>(16384 - w);
            table[2 * i + 1] = static_cast<int16_t>(w);
        } else {
            table[i] = static_cast<int16_t>(w);
        }
    });
}

// ---- sizes ---------------------------------------------------------------------

ResultCode resizeGetSizeCore(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t sampleType,
                             int32_t kind, int32_t antialias, int32_t* planSize, int32_t* initSize) {
    // Table lengths are rounded up to 32 entries, not bytes, before they are multiplied by the
    // entry size.
    const int64_t aW = up32(dstW), aH = up32(dstH);
    if (sampleType == sample64) {
        if (antialias != 0 || kind != resampleLinear) return resultUnsupportedMode;
        if (srcW < 2 || srcH < 2) return resultBadSize;
        // Twelve bytes per position: a four-byte index and an eight-byte double fraction. No init
        // buffer is used, hence the zero.
        return finishSizes(12 * (aW + aH) + 192, 0, planSize, initSize);
    }
    // Kinds 1 and 8 ignore the antialias request. They fall through to the plain sizes, and the
    // last line of the function reports that.
    if (antialias != 0 && kind != 1 && kind != 8) {
        int32_t taps = 0;
        int32_t minSrc = 4;
        switch (kind) {
            case 2: taps = 2; minSrc = 2; break;
            case 6: taps = 4; break;
            case 16: taps = 6; break;
            default: return resultUnsupportedMode;
        }
        if (srcW < minSrc || srcH < minSrc) return resultBadSize;
        const double rx = static_cast<double>(srcW) / static_cast<double>(dstW);
        const double ry = static_cast<double>(srcH) / static_cast<double>(dstH);
        // Each axis gets its index table plus one four-byte weight per tap and destination
        // position. Taps grow with that axis's own ratio: 200 to 100 with kind 2 needs 2 * ceil(2
        // * 2) = 8 taps, so 3200 bytes of column weights.
        int64_t plan = 4 * (aW + aH) + up32(4 * int64_t(dstW) * antialiasTaps(taps, rx)) +
                       up32(4 * int64_t(dstH) * antialiasTaps(taps, ry)) + 232;
#if QX_LEVEL >= 1
        // Levels 1 and up ask for one more four-byte entry per column when the width is not
        // reduced, so the reported plan size can differ between level 0 and the others.
        if (kind == 2 && rx <= 1.0) plan += up32(4 * int64_t(dstW));
#endif
        return finishSizes(plan, 8 * (aW + aH), planSize, initSize);
    }
    int64_t plan = 0, init = 0;
    switch (kind) {
        case 1:
            plan = 4 * (aW + aH) + 232;
            break;
        case 2:
            if (srcW < 2 || srcH < 2) return resultBadSize;
            // An index and a four-byte weight per position. This also holds the tables of
            // resizeLinearInitCore8u, which take two bytes per row and four per column.
            plan = 8 * (aW + aH) + 232;
            break;
        case 6:
            if (srcW < 4 || srcH < 4) return resultBadSize;
            // Four float weights per position on top of the index tables. The init size below is
            // one float per position, which is where resizeCubicInitCore keeps the fractions of
            // both axes.
            plan = 4 * (aW + aH) + 232 + 4 * up32(4 * int64_t(dstW) + 96) + 4 * up32(4 * int64_t(dstH) + 96);
            init = 4 * (aW + aH);
            break;
        case 16:
            if (srcW < 4 || srcH < 4) return resultBadSize;
            plan = 4 * (aW + aH) + 232 + 4 * up32(6 * int64_t(dstW) + 160) + 4 * up32(6 * int64_t(dstH) + 160);
            init = 4 * (aW + aH);
            break;
        case 8: {
            // This kind only reduces or keeps a size; enlarging either axis is refused.
            if (srcW < dstW || srcH < dstH) return resultBadSize;
            const int64_t nW = boxTaps(srcW, dstW), nH = boxTaps(srcH, dstH);
            // Each axis is charged its boxTaps count twice, once as it is and once rounded up, in
            // four-byte entries: a count of 12 takes 4 * (12 + 32) = 176 bytes.
            plan = 4 * (nW + up32(nW) + nH + up32(nH)) + 232;
            break;
        }
        default:
            return resultUnsupportedMode;
    }
    const ResultCode r = finishSizes(plan, init, planSize, initSize);
    if (r != resultOk) return r;
    // Only kinds 1 and 8 arrive here with antialias set. Both sizes have already been written, so
    // this code accompanies usable results.
    return antialias != 0 ? resultAntialiasingIgnored : resultOk;
}

ResultCode resizeGetBufferSizeCore(const uint8_t* planMemory, int32_t tileW, int32_t tileH, int32_t channels,
                                   int32_t* bufferSize) {
    const ResizePlan* p = resizePlanAt(planMemory);
    // A tile larger than the destination is measured as if cut to it; the return line tells the
    // caller so.
    const int64_t tw = tileW < p->xAxis.dstLen ? tileW : p->xAxis.dstLen;
    const int64_t th = tileH < p->yAxis.dstLen ? tileH : p->yAxis.dstLen;
    int64_t s = 0;
    if (p->weightType == sample64) {
        if (p->kind != resampleLinear) return resultUnsupportedMode;
        s = 4 * up32(tw) + 4 * up32(th) + 8 * int64_t(channels) * up32(2 * tw + 32);
    } else {
        s = up32(4 * tw) + up32(4 * th);
        switch (p->kind) {
            case 0:
                return resultUnsupportedMode;
            case 2:
            case 6:
            case 16: {
                // One row of four-byte samples over all channels. Linear keeps 2 * 1 such rows and
                // cubic 2 * 2. For a 100 by 50 linear tile with 3 channels the total is 416 + 224
                // + 2 * 1216 + 64 = 3136 bytes.
                const int64_t row = up32(4 * channels * tw);
                const int64_t rx = p->radiusX, ry = p->radiusY;
                s += 2 * ry * row;
                if (p->antialias != 0) {
                    // Antialiased plans need one more row, a table sized by the vertical radius,
                    // and 8 * radius bytes for each position counted as low or high on either
                    // axis.
                    s += row + up32(8 * ry + 4) + up32(8 * rx * p->xAxis.lowCount) +
                         up32(8 * rx * p->xAxis.highCount) + up32(8 * ry * p->yAxis.lowCount) +
                         up32(8 * ry * p->yAxis.highCount);
                }
                break;
            }
            case 8: {
                const int64_t reducedH = static_cast<uint32_t>(p->yAxis.dstReduced);
                // The vertical pattern repeats after dstReduced rows, so no more distinct rows
                // than that are counted, however tall the tile is.
                const int64_t mH = th < reducedH ? th : reducedH;
                // Single precision on purpose: the column count of this kind
                // is defined by these roundings.
                const float columns = static_cast<float>(static_cast<uint32_t>(p->xAxis.srcReduced)) *
                                          static_cast<float>(tw) /
                                          static_cast<float>(static_cast<uint32_t>(p->xAxis.dstReduced)) +
                                      3.0f;
                // Truncated, then capped at the source width. With reduced lengths 3 and 2 and a
                // tile 100 wide, this is 100 * 3 / 2 + 3 = 153 columns unless the source is
                // narrower.
                int64_t nx = static_cast<int64_t>(columns);
                if (nx > p->xAxis.srcLen) nx = p->xAxis.srcLen;
                s += 64 + 4 * mH + 4 * int64_t(channels) * mH * up32(nx);
                break;
            }
            default:
                break;
        }
    }
    s += slack;
    if (s >= sizeLimit) return resultSizeTooLarge;
    *bufferSize = static_cast<int32_t>(s);
    // The clipped code is returned with a valid size, the one for the cut tile.
    return tileW > p->xAxis.dstLen || tileH > p->yAxis.dstLen ? resultTileClipped : resultOk;
}

// ---- builders ------------------------------------------------------------------

ResultCode resizeNearestInitCore(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t sampleType,
                                 uint32_t tag, uint8_t* plan) {
    ResizePlan* p = startPlan(plan, tag, srcW, srcH, dstW, dstH);
    // Nearest has no weight tables, yet this word matters because resizeGetBufferSizeCore tests it
    // first. The source and destination size words and sampleType stay zero in this plan; the
    // lengths are found in the axes.
    p->weightType = sampleType == sample64 ? sample64 : sampleF32;
    p->kind = resampleNearest;
    p->weightFormat = 2;
    nearestIndices(p->yAxis);
    nearestIndices(p->xAxis);
    return resultOk;
}

ResultCode resizeLinearInitCore16u(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t sampleType,
                                   uint32_t tag, uint8_t* plan) {
    ResizePlan* p = startFilterPlan(plan, tag, srcW, srcH, dstW, dstH, sampleType,
                                    sampleType == sample64 ? sample64 : sampleF32, resampleLinear, 2, 1);
    uint8_t* end = indexTablesEnd(p);
    if (sampleType != sample64) {
        p->yAxis.floatWeights = reinterpret_cast<float*>(end);
        // Column fractions follow the row fractions without padding, since float data needs only
        // the four-byte alignment the index tables already end on.
        p->xAxis.floatWeights = p->yAxis.floatWeights + dstH;
        resizeAxisFractions(&p->yAxis, p->yAxis.floatWeights, 1);
        resizeAxisFractions(&p->xAxis, p->xAxis.floatWeights, p->radiusX);
    } else {
        // The index tables end on a multiple of 4, which is too little for doubles, so each double
        // table starts on a 64-byte boundary.
        p->yAxis.doubleWeights = reinterpret_cast<double*>(up64(end));
        p->xAxis.doubleWeights = reinterpret_cast<double*>(up64(reinterpret_cast<uint8_t*>(p->yAxis.doubleWeights + dstH)));
        resizeAxisDoubleFractions(&p->yAxis, p->yAxis.doubleWeights, 1);
        resizeAxisDoubleFractions(&p->xAxis, p->xAxis.doubleWeights, p->radiusX);
    }
    return resultOk;
}

ResultCode resizeLinearInitCore8u(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t sampleType,
                                  uint32_t tag, uint8_t* plan) {
    // Tested before startFilterPlan, so a refused type leaves the plan memory untouched.
    if (sampleType != sampleU8) return resultUnsupportedMode;
    ResizePlan* p = startFilterPlan(plan, tag, srcW, srcH, dstW, dstH, sampleU8, sampleS16, resampleLinear, 1, 1);
    p->yAxis.q14Weights = reinterpret_cast<int16_t*>(indexTablesEnd(p));
    // Rows take one 16-bit entry each and columns two, so the column table starts dstH entries
    // after the row table and holds 2 * dstW.
    p->xAxis.q14Weights = p->yAxis.q14Weights + dstH;
    resizeAxisQ14(&p->yAxis, p->yAxis.q14Weights, 1, 0);
    resizeAxisQ14(&p->xAxis, p->xAxis.q14Weights, p->radiusX, 1);
    return resultOk;
}

ResultCode resizeCubicInitCore(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t sampleType,
                               uint32_t tag, float b, float c, uint8_t* plan, uint8_t* initBuffer) {
    // Flush-to-zero with underflow masked while the weights are formed; only
    // those two bits and the underflow flag are put back afterwards.
    const uint32_t saved = getMxcsr();
    // Must come before any fraction or weight is computed: with flush-to-zero on, a result too
    // small for a normal float becomes zero.
    setMxcsrBits(0x8800u, 0x8800u);

    ResizePlan* p = startFilterPlan(plan, tag, srcW, srcH, dstW, dstH, sampleType,
                                    sampleType == sample64 ? sample64 : sampleF32, resampleCubic, 2, 2);
    p->cubicB = b;
    p->cubicC = c;
    p->initBuffer = initBuffer;

    // The fractions of both axes lie at the init buffer itself, which may
    // start at any address: they are stored as unaligned memory.
    uint8_t* fractionsY = initBuffer;
    // Row fractions come first and column fractions follow after dstH floats, together filling 4 *
    // (dstH + dstW) bytes. They are only input for the weight step below; the indices and border
    // counts go straight into the plan.
    uint8_t* fractionsX = initBuffer + 4 * static_cast<uintptr_t>(dstH);
    fillAxis(&p->yAxis, 2, [fractionsY](int32_t i, double t) { storeFraction(fractionsY, i, t); });
    fillAxis(&p->xAxis, p->radiusX, [fractionsX](int32_t i, double t) { storeFraction(fractionsX, i, t); });

    p->yAxis.floatWeights = reinterpret_cast<float*>(up32(indexTablesEnd(p)));
    // Both weight tables are aligned to 32 bytes, the column table after the 4 * dstH row weights.
    // The 96 extra entries per axis in the size formula leave room for this rounding.
    p->xAxis.floatWeights = reinterpret_cast<float*>(up32(reinterpret_cast<uint8_t*>(p->yAxis.floatWeights + 4 * dstH)));

    // A generic lambda, so the template is instantiated for each kernel type and both axes are
    // sure to use the same kernel.
    auto weights = [&](const auto& kernel) {
        cubicWeightsWith(fractionsX, dstW, p->xAxis.floatWeights, kernel);
        cubicWeightsWith(fractionsY, dstH, p->yAxis.floatWeights, kernel);
    };
    // The comparisons are exact. 0.3f widened to double is about 0.300000012, so GeneralKernel
    // would give slightly different coefficients from the decimal ones in kernelB05C03; moving a
    // pair between branches changes the plan bits.
    if (b == 0.0f && c == 0.5f)
        weights(kernelB0C05);
    else if (b == 1.0f && c == 0.0f)
        weights(KernelB1C0{});
    else if (b == 0.5f && c == 0.3f)
        weights(kernelB05C03);
    else
        weights(GeneralKernel{b, c});

    // Nothing returns between the change above and this line. An early exit added in between would
    // have to restore these bits too, or the caller would keep running with flush-to-zero.
    setMxcsrBits(saved & 0x8810u, 0x8810u);
    return resultOk;
}

// Filled by position, so the order must match the declaration of ResizeCores. The three fixed-pair
// cubic functions share one signature, as do the nearest and linear builders, so a swap among them
// would still compile.
const ResizeCores resizeCores = {
    resizeGetSizeCore,     resizeGetBufferSizeCore, resizeNearestInitCore,     resizeLinearInitCore8u,
    resizeLinearInitCore16u, resizeAxisFractions,   resizeAxisQ14,             resizeAxisDoubleFractions,
    cubicWeightsGeneral,   cubicWeightsB05C03,      cubicWeightsB1C0,          cubicWeightsB0C05,
};

// ---- exports ---------------------------------------------------------------------

ResultCode QXIP_CALL zebiResizeGetSize_8u(RegionSize srcSize, RegionSize dstSize, ResampleKind kind,
                                          int32_t antialiasing, int32_t* pPlanSize, int32_t* pInitSize) {
    if (pPlanSize == nullptr || pInitSize == nullptr) return resultNullPointer;
    // Zero is tested before negative, so a size of 0 by -5 yields resultNothingToDo and not
    // resultBadSize.
    if (srcSize.width == 0 || srcSize.height == 0 || dstSize.width == 0 || dstSize.height == 0)
        return resultNothingToDo;
    if (srcSize.width < 0 || srcSize.height < 0 || dstSize.width < 0 || dstSize.height < 0) return resultBadSize;
    // Kind 0 passes this test and is then refused by the core with resultUnsupportedMode, so the
    // two codes separate unknown kinds from known ones that have no plan.
    if (kind != 0 && kind != 1 && kind != 2 && kind != 6 && kind != 8 && kind != 16) return resultBadInterpolation;
    int32_t planSize = 0, initSize = 0;
    const ResultCode r = resizeGetSizeCore(srcSize.width, srcSize.height, dstSize.width, dstSize.height, sampleU8,
                                           kind, antialiasing, &planSize, &initSize);
    // Negative codes are failures and leave the caller's outputs unchanged; other codes come with
    // valid sizes.
    if (r < 0) return r;
    *pPlanSize = planSize;
    *pInitSize = initSize;
    return r;
}

ResultCode QXIP_CALL zebiResizeGetSize_16u(RegionSize srcSize, RegionSize dstSize, ResampleKind kind,
                                           int32_t antialiasing, int32_t* pPlanSize, int32_t* pInitSize) {
    // Sizes depend on the sample type only through the sample64 test, so 8-bit and 16-bit images
    // share one answer.
    return qx::QX_NS::zebiResizeGetSize_8u(srcSize, dstSize, kind, antialiasing, pPlanSize, pInitSize);
}

ResultCode QXIP_CALL zebiResizeGetBufferSize_8u(const uint8_t* pPlan, RegionSize tileSize, int32_t channels,
                                                int32_t* pBufferSize) {
    if (pPlan == nullptr || pBufferSize == nullptr) return resultNullPointer;
    if (tileSize.width == 0 || tileSize.height == 0) return resultNothingToDo;
    // Checked before any other plan word is used. Memory that no builder has filled is refused
    // here unless it happens to hold the tag.
    if (resizePlanAt(pPlan)->tag != resizePlanTag) return resultBadPlan;
    if (channels != 1 && channels != 3 && channels != 4) return resultBadChannelCount;
    if (tileSize.width < 0 || tileSize.height < 0) return resultBadSize;
    int32_t size = 0;
    const ResultCode r = resizeGetBufferSizeCore(pPlan, tileSize.width, tileSize.height, channels, &size);
    *pBufferSize = r < 0 ? 0 : size;
    // Unlike the plan size query, a failure in the core has set the output to zero by now; the
    // earlier returns leave it unwritten.
    return r;
}

ResultCode QXIP_CALL zebiResizeGetBufferSize_16u(const uint8_t* pPlan, RegionSize tileSize, int32_t channels,
                                                 int32_t* pBufferSize) {
    return qx::QX_NS::zebiResizeGetBufferSize_8u(pPlan, tileSize, channels, pBufferSize);
}

namespace {
// Checks shared by the builders; minSrc is the smallest source width and
// height the kind interpolates.
ResultCode checkInit(RegionSize src, RegionSize dst, const uint8_t* plan, int32_t minSrc) {
    if (plan == nullptr) return resultNullPointer;
    if (src.width == 0 || src.height == 0 || dst.width == 0 || dst.height == 0) return resultNothingToDo;
    if (src.width < 0 || src.height < 0 || dst.width < 0 || dst.height < 0) return resultBadSize;
    // The minimum depends on the kind: 1 for nearest, 2 for linear and 4 for cubic, as the size
    // query requires for the last two.
    if (src.width < minSrc || src.height < minSrc) return resultBadSize;
    return resultOk;
}

using InitCore = ResultCode (*)(int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint8_t*);

// The core runs only after the checks pass, so a refused call writes nothing to the plan. The
// cubic builder takes extra parameters that InitCore has no place for, and so calls checkInit
// itself.
ResultCode checkedInit(RegionSize src, RegionSize dst, uint8_t* plan, int32_t minSrc, InitCore core,
                       int32_t sampleType) {
    const ResultCode r = checkInit(src, dst, plan, minSrc);
    if (r != resultOk) return r;
    return core(src.width, src.height, dst.width, dst.height, sampleType, resizePlanTag, plan);
}
}  // namespace

ResultCode QXIP_CALL zebiResizeNearestInit_8u(RegionSize srcSize, RegionSize dstSize, uint8_t* pPlan) {
    return checkedInit(srcSize, dstSize, pPlan, 1, resizeNearestInitCore, sampleU8);
}

ResultCode QXIP_CALL zebiResizeNearestInit_16u(RegionSize srcSize, RegionSize dstSize, uint8_t* pPlan) {
    // The nearest core tells only sample64 apart from other types, so the 8-bit plan is the same
    // one a 16-bit image needs.
    return qx::QX_NS::zebiResizeNearestInit_8u(srcSize, dstSize, pPlan);
}

ResultCode QXIP_CALL zebiResizeLinearInit_8u(RegionSize srcSize, RegionSize dstSize, uint8_t* pPlan) {
    return checkedInit(srcSize, dstSize, pPlan, 2, resizeLinearInitCore8u, sampleU8);
}

ResultCode QXIP_CALL zebiResizeLinearInit_16u(RegionSize srcSize, RegionSize dstSize, uint8_t* pPlan) {
    // This plan holds float fractions where the 8-bit one holds 16-bit fixed-point weights. The
    // weightFormat word, 2 here and 1 there, tells a reader which table is present.
    return checkedInit(srcSize, dstSize, pPlan, 2, resizeLinearInitCore16u, sampleU16);
}

ResultCode QXIP_CALL zebiResizeCubicInit_8u(RegionSize srcSize, RegionSize dstSize, float cubicB, float cubicC,
                                            uint8_t* pPlan, uint8_t* pInitBuffer) {
    // Both pointers are tested before the sizes, so a null init buffer is reported even when a
    // size is zero.
    if (pPlan == nullptr || pInitBuffer == nullptr) return resultNullPointer;
    const ResultCode r = checkInit(srcSize, dstSize, pPlan, 4);
    if (r != resultOk) return r;
    return resizeCubicInitCore(srcSize.width, srcSize.height, dstSize.width, dstSize.height, sampleU8,
                               resizePlanTag, cubicB, cubicC, pPlan, pInitBuffer);
}

ResultCode QXIP_CALL zebiResizeCubicInit_16u(RegionSize srcSize, RegionSize dstSize, float cubicB, float cubicC,
                                             uint8_t* pPlan, uint8_t* pInitBuffer) {
    // The weights do not depend on the sample depth. The resulting plan equals the 8-bit one,
    // including its sampleType word.
    return qx::QX_NS::zebiResizeCubicInit_8u(srcSize, dstSize, cubicB, cubicC, pPlan, pInitBuffer);
}

QX_LEVEL_END
