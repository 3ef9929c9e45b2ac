// Warp plans at each processor level: the plan size, the nearest plan
// builder and the work-buffer size. The size function and the builder run
// the same chain (forward matrix, corner map, convexity test, coverage rows);
// the size function counts rows without writing spans, the builder writes
// the span tables into the plan. Levels 0 to 3 round every operation; level 4
// fuses the constant terms of the inverse, the corner maps and the turns.
#include <emmintrin.h>
#include <string.h>

#include "core.h"
#include "level.h"
#include "address.h"
#include "fused.h"
#include "warp_axis.h"
#include "warp_geometry.h"
#include "warp_plan.h"

// The plan holds the addresses of its own span tables and translation record
// in 4-byte words, and the builder forms them from the plan's own address.
static_assert(sizeof(void*) == 4 && sizeof(uintptr_t) == 4, "warp plans hold 32-bit addresses");

QX_LEVEL_BEGIN

namespace {

constexpr int64_t sizeLimit = 0x7FFFFFFF;
constexpr double inverseThreshold = 2.220446049250313e-16;  // 2^-52

inline int64_t align32(int64_t n) { return (n + 31) & ~int64_t(31); }
inline double absOf(double v) { return v < 0.0 ? -v : v; }
// A shift, offset or edge of a translation clamped to the int32 range. Only
// a shift of -2^31 and edges of sources shifted close to 2^31 leave it; the
// clamped value stays beyond every pixel (widths are below 2^25), so the
// covered rectangle is the exact one and a source position formed from an
// offset still lies past the source edge it should replicate.
inline int32_t clamp32(int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// 0 for all four neighbours in memory, else the low four bits.
inline int32_t borderKind(int32_t borderMode) { return borderMode == borderInMemory ? 0 : (borderMode & 0xF); }

ResultCode checkBorder(int32_t borderMode) {
    if (static_cast<uint32_t>(borderMode) > 255u) return resultBadBorder;
    const int32_t low = borderMode & 0xF;
    if (borderMode != borderInMemory && low != 1 && low != 6 && low != 7) return resultBadBorder;
    return resultOk;
}

inline bool validSampleType(int32_t t) { return t == 1 || t == 5 || t == 7 || t == 13 || t == 19; }

bool allFinite(const double* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!isFinite64(v[i])) return false;
    return true;
}

// The caller's matrix counts as singular when its two products nearly
// cancel; a matrix with a NaN or infinite coefficient is refused as well.
bool singular(const double* c) {
    if (!allFinite(c, 6)) return true;
    const double p = c[4] * c[0];
    const double q = c[1] * c[3];
    if (absOf(p) > 1e-200) return absOf((p - q) / p) <= 1e-10;
    return absOf(q) <= 1e-10;
}

// The inverse of c, or zeros when the determinant is below 2^-52.
void invert(const double* c, double* inv) {
    for (int i = 0; i < 6; ++i) inv[i] = 0.0;
    const double d = c[0] * c[4] - c[1] * c[3];
    if (!(absOf(d) >= inverseThreshold)) return;
#if QX_LEVEL == 4
    const double t0 = fma(c[1], c[5], -(c[4] * c[2]));
    const double t1 = fma(c[3], c[2], -(c[0] * c[5]));
#else
    const double t0 = c[1] * c[5] - c[4] * c[2];
    const double t1 = c[3] * c[2] - c[0] * c[5];
#endif
    inv[0] = c[4] / d;
    inv[1] = -c[1] / d;
    inv[2] = t0 / d;
    inv[3] = -c[3] / d;
    inv[4] = c[0] / d;
    inv[5] = t1 / d;
}

// An integer translation: the identity with shifts that are int32 values.
bool integerTranslation(const double* c) {
    const double sx = static_cast<double>(_mm_cvtsd_si32(_mm_set_sd(c[2])));
    const double sy = static_cast<double>(_mm_cvtsd_si32(_mm_set_sd(c[5])));
    return c[2] == sx && c[5] == sy && c[0] == 1.0 && c[1] == 0.0 && c[3] == 0.0 && c[4] == 1.0;
}

inline bool quadFails(int32_t s) { return s == quadNotConvex || s == quadDegenerate; }
inline bool quadFinite(const CornerQuad& q) {
    for (int i = 0; i < 4; ++i)
        if (!isFinite64(q.p[i].x) || !isFinite64(q.p[i].y)) return false;
    return true;
}

// Whether the quadrangle clipped to the w x h destination has finite
// vertices: intersections of coordinates near the largest double overflow.
inline bool outlineFinite(const CornerQuad& q, int32_t w, int32_t h) {
    int32_t a = 0, z = 0;
    return warpRowRangeAndSpans(&q, 0, 0, w - 1, h - 1, 0, nullptr, &a, &z) != coverageNotFinite;
}

inline int64_t rowReserve(int32_t first, int32_t last) { return 8 * (static_cast<int64_t>(last) - first) + 24; }

// ---- axis-aligned sizes of the linear and cubic kinds ---------------------------

int32_t isAxisAlignedScale(int32_t sampleType, const double* f, int32_t interpolation) {
    const double maxFinite = 1.7976931348623157e308;
    double t;
    if (interpolation == resampleLinear)
        t = (sampleType == 5 || sampleType == 7 || sampleType == 13) ? 0.0 : maxFinite;
    else if (interpolation == resampleCubic)
        t = sampleType == 19 ? maxFinite : 0.6666666666666666;
    else
        t = maxFinite;
    if (!(f[1] == 0.0 && f[3] == 0.0)) return 0;
    const double a = absOf(f[0]), b = absOf(f[4]);
    return (a < b ? a : b) >= t ? 1 : 0;
}

inline double image(double x, double f, double t) { return mulAdd(x, f, t); }
inline double clampLow(double v) { return v > 0.0 ? v : 0.0; }
inline double clampHigh(double v, int32_t hi) { return v < static_cast<double>(hi) ? v : static_cast<double>(hi); }

// Clamps a first and a last index to 0 and hi as doubles and converts them
// by truncation; false when the clamped range is empty. Only indices inside
// 0..hi reach the conversion, so an image far beyond the destination (or
// infinite) gives an empty range rather than a wrapped int32.
inline bool clampedRange(double first, double last, int32_t hi, int32_t* a, int32_t* b) {
    first = clampLow(first);
    last = clampHigh(last, hi);
    if (!(first <= last)) return false;
    *a = static_cast<int32_t>(first);
    *b = static_cast<int32_t>(last);
    return true;
}

// Writes the rectangle of the two ranges; 0 with out untouched when either is empty.
inline int32_t coverOf(double c0, double c1, int32_t lastCol, double r0, double r1, int32_t lastRow, int32_t* out) {
    int32_t x0, x1, y0, y1;
    if (!clampedRange(c0, c1, lastCol, &x0, &x1) || !clampedRange(r0, r1, lastRow, &y0, &y1)) return 0;
    out[0] = x0, out[1] = y0, out[2] = x1, out[3] = y1;
    return 1;
}

// The destination columns and rows the scaled source reaches less the
// margins its interpolation needs.
int32_t warpAxisCoverRect(RegionSize src, RegionRect dst, const double* f, int32_t interpolation, int32_t borderMode,
                          int32_t* out) {
    int32_t l = 0, t = 0, r = 0, b = 0;
    if (interpolation == resampleLinear) {
        r = 1;
        b = 1;
    } else if (interpolation == resampleCubic) {
        l = (borderMode & borderInMemoryLeft) ? 0 : 1;
        t = (borderMode & borderInMemoryAbove) ? 0 : 1;
        r = (borderMode & borderInMemoryRight) ? 0 : 2;
        b = (borderMode & borderInMemoryBelow) ? 0 : 2;
    }
    const double xa = image(l, f[0], f[2]);
    const double xb = image(static_cast<double>(src.width - 1 - r), f[0], f[2]);
    const double ya = image(t, f[4], f[5]);
    const double yb = image(static_cast<double>(src.height - 1 - b), f[4], f[5]);
    const double xlo = f[0] > 0.0 ? xa : xb, xhi = f[0] > 0.0 ? xb : xa;
    const double ylo = f[4] > 0.0 ? ya : yb, yhi = f[4] > 0.0 ? yb : ya;
    return coverOf(ceil64(xlo - 1e-10), floor64(xhi + 1e-10), dst.width - 1, ceil64(ylo - 1e-10),
                   floor64(yhi + 1e-10), dst.height - 1, out);
}

// Cover of the constant border: the images of the grown source, rounded
// outwards.
int32_t warpAxisCoverRectConst(const double* outer, const int32_t* dst, const double* f, int32_t* out) {
    const double x0i = image(outer[0], f[0], f[2]), x1i = image(outer[2], f[0], f[2]);
    const double y0i = image(outer[1], f[4], f[5]), y1i = image(outer[3], f[4], f[5]);
    const double xlo = f[0] > 0.0 ? x0i : x1i, xhi = f[0] > 0.0 ? x1i : x0i;
    const double ylo = f[4] > 0.0 ? y0i : y1i, yhi = f[4] > 0.0 ? y1i : y0i;
    return coverOf(floor64(xlo + 1e-10), ceil64(xhi - 1e-10), dst[2], floor64(ylo + 1e-10), ceil64(yhi - 1e-10),
                   dst[3], out);
}

// Cover of the other border modes: the images of the source pixel centres,
// rounded inwards.
int32_t warpAxisCoverRectInner(RegionSize src, const int32_t* dst, const double* f, int32_t* out) {
    const double x0i = f[2], x1i = image(static_cast<double>(src.width - 1), f[0], f[2]);
    const double y0i = f[5], y1i = image(static_cast<double>(src.height - 1), f[4], f[5]);
    const double xlo = f[0] > 0.0 ? x0i : x1i, xhi = f[0] > 0.0 ? x1i : x0i;
    const double ylo = f[4] > 0.0 ? y0i : y1i, yhi = f[4] > 0.0 ? y1i : y0i;
    return coverOf(ceil64(xlo - 1e-10), floor64(xhi + 1e-10), dst[2], ceil64(ylo - 1e-10), floor64(yhi + 1e-10),
                   dst[3], out);
}

void warpAxisBufferSizes(const int32_t* cover, int32_t interpolation, int32_t sampleType, int64_t* extra,
                         int64_t* init) {
    const int64_t wc = static_cast<int64_t>(cover[2]) - cover[0] + 1;
    const int64_t hc = static_cast<int64_t>(cover[3]) - cover[1] + 1;
    const int64_t a = align32(wc) + align32(hc);
    const int64_t s = align32(4 * wc + 96) + align32(4 * hc + 96);
    const bool wide = sampleType == 19;
    *init = 64;
    if (interpolation == resampleLinear) {
        *extra = wide ? 12 * a + 224 : 8 * a + 256;
    } else if (interpolation == resampleCubic) {
        *extra = wide ? 4 * a + 224 + 8 * s : 4 * a + 256 + 4 * s;
        *init = wide ? 8 * a + 64 : 4 * a + 64;
    } else {
        *extra = wide ? 4 * a + 224 : 4 * a + 256;
    }
}

// Adds the extra plan size of an axis-aligned linear or cubic warp and sets
// its init-buffer size; leaves both alone when the path does not apply.
void axisAlignedSizes(const double* f, RegionSize src, RegionSize dst, int32_t interpolation, int32_t sampleType,
                      int32_t borderMode, const double* outer, int64_t* plan, int64_t* init) {
    if (!isAxisAlignedScale(sampleType, f, interpolation)) return;
    int32_t reach[4];
    const RegionRect dstRect = {0, 0, dst.width, dst.height};
    if (!warpAxisCoverRect(src, dstRect, f, interpolation, borderMode, reach)) return;
    const int32_t dstBox[4] = {0, 0, dst.width - 1, dst.height - 1};
    int32_t cover[4];
    if (borderMode == borderKindReplicate) {
        memcpy(cover, dstBox, sizeof cover);
    } else if (borderMode == borderKindConstant) {
        if (!warpAxisCoverRectConst(outer, dstBox, f, cover)) return;
    } else {
        if (!warpAxisCoverRectInner(src, dstBox, f, cover)) return;
    }
    int64_t extra = 0, initSize = 64;
    warpAxisBufferSizes(cover, interpolation, sampleType, &extra, &initSize);
    *plan += extra;
    *init = initSize;
}

}  // namespace

const WarpAxisCores warpAxisCores = {&isAxisAlignedScale,    &warpAxisCoverRect,   &warpAxisCoverRectConst,
                                     &warpAxisCoverRectInner, &warpAxisBufferSizes, &axisAlignedSizes};

namespace {

// ---- plan size -----------------------------------------------------------------

ResultCode warpGetSizeCore(RegionSize src, RegionSize dst, int32_t sampleType, const double* c, int32_t interpolation,
                           int32_t direction, int32_t borderMode, int64_t* planSize, int64_t* initSize) {
    const ResultCode b = checkBorder(borderMode);
    if (b < 0) return b;
    if (!planSize || !initSize || !c) return resultNullPointer;
    if (src.width < 1 || src.height < 1) return resultBadSize;
    if (dst.width < 1 || dst.height < 1) return resultBadSize;
    if (src.width > warpMaxDimension || src.height > warpMaxDimension) return resultSizeTooLarge;
    if (dst.width > warpMaxDimension || dst.height > warpMaxDimension) return resultSizeTooLarge;
    if (!validSampleType(sampleType)) return resultBadSampleType;
    if (interpolation != resampleNearest && interpolation != resampleLinear && interpolation != resampleCubic)
        return resultBadInterpolation;
    if (direction != 0 && direction != 1) return resultBadDirection;
    if (singular(c)) return resultDegenerateTransform;
    if (src.width == 1 || src.height == 1) return resultBadSize;

    const int32_t kind = borderKind(borderMode);
    const int32_t flags = borderMode & 0xF0;
    const int32_t W = src.width, H = src.height, w = dst.width, h = dst.height;
    int64_t plan = 312, init = 64;
    if (integerTranslation(c)) {
        const int32_t sx = _mm_cvtsd_si32(_mm_set_sd(c[2])), sy = _mm_cvtsd_si32(_mm_set_sd(c[5]));
        const int32_t tx = direction == 0 ? sx : clamp32(-static_cast<int64_t>(sx));
        const int32_t ty = direction == 0 ? sy : clamp32(-static_cast<int64_t>(sy));
        if (interpolation != resampleCubic) {
            const int32_t ex = clamp32(static_cast<int64_t>(tx) + W - 1), ey = clamp32(static_cast<int64_t>(ty) + H - 1);
            const bool overlap = (tx > 0 ? tx : 0) <= (ex < w - 1 ? ex : w - 1) &&
                                 (ty > 0 ? ty : 0) <= (ey < h - 1 ? ey : h - 1);
            *planSize = warpTranslationPlanBytes;
            *initSize = 64;
            return (!overlap && borderMode == borderKindTransparent) ? resultNoOverlap : resultOk;
        }
        plan = warpTranslationPlanBytes;
    }

    // Both matrices must be finite, as the initialisation requires: the plan
    // holds the destination-to-source one.
    double f[6], inv[6];
    invert(c, inv);
    if (!allFinite(inv, 6)) return resultDegenerateTransform;
    if (direction == 0)
        memcpy(f, c, sizeof f);
    else
        memcpy(f, inv, sizeof f);

    // Inner pass.
    CornerQuad inner;
    bool innerEmpty = false;
    if (interpolation != resampleCubic) {
        affineMapCorners(f, 0, 0, W - 1, H - 1, &inner);
    } else {
        int32_t x0 = 0, y0 = 0, x1 = W - 1, y1 = H - 1;
        if (kind == 1 || kind == 6) {
            x0 = 1, y0 = 1, x1 = W - 2, y1 = H - 2;
        } else if (kind == 7) {
            if (!(flags & borderInMemoryLeft)) x0 = 1;
            if (!(flags & borderInMemoryAbove)) y0 = 1;
            if (!(flags & borderInMemoryRight)) x1 = W - 2;
            if (!(flags & borderInMemoryBelow)) y1 = H - 2;
        }
        affineMapRealCorners(f, x0, y0, x1, y1, &inner);
        innerEmpty = x0 >= x1 || y0 >= y1;
    }
    if (!quadFinite(inner)) return resultDegenerateTransform;
    if (quadFails(quadConvexity(&inner)) && !(interpolation == resampleCubic && flags != 0xF0))
        return resultDegenerateTransform;
    int32_t first = -1, last = -1;
    bool rows = false;
    if (!innerEmpty) {
        int32_t a = 0, z = 0;
        const int32_t covered = warpRowRangeAndSpans(&inner, 0, 0, w - 1, h - 1, quadOrientation(&inner), nullptr, &a, &z);
        if (covered == coverageNotFinite) return resultDegenerateTransform;
        if (covered) {
            rows = true;
            first = a;
            last = z;
        }
    }
    ResultCode result = resultOk;
    if (!rows) result = (borderMode == borderKindReplicate || borderMode == borderKindConstant) ? resultOk : resultNoOverlap;
    plan += rowReserve(first, last);

    // Outer pass.
    double outer[4] = {0.0, 0.0, 0.0, 0.0};
    bool hasOuter = true;
    if (kind == 6 && interpolation == resampleNearest) {
        outer[0] = -0.5, outer[1] = -0.5, outer[2] = W - 0.5, outer[3] = H - 0.5;
    } else if (kind == 6 && interpolation == resampleLinear) {
        outer[0] = -1.0, outer[1] = -1.0, outer[2] = W, outer[3] = H;
    } else if ((kind == 6 || (kind == 7 && flags != 0)) && interpolation == resampleCubic) {
        outer[0] = -2.0, outer[1] = -2.0, outer[2] = W + 1.0, outer[3] = H + 1.0;
    } else if (kind == 7 && interpolation == resampleCubic) {
        outer[0] = 0.0, outer[1] = 0.0, outer[2] = W - 1.0, outer[3] = H - 1.0;
    } else {
        hasOuter = false;
    }
    if (hasOuter) {
        CornerQuad q;
        affineMapRealCorners(f, outer[0], outer[1], outer[2], outer[3], &q);
        if (!quadFinite(q) || quadFails(quadConvexity(&q))) return resultDegenerateTransform;
        int32_t a = 0, z = 0;
        int32_t of = -1, ol = -1;
        const int32_t covered = warpRowRangeAndSpans(&q, 0, 0, w - 1, h - 1, quadOrientation(&q), nullptr, &a, &z);
        if (covered == coverageNotFinite) return resultDegenerateTransform;
        if (covered) {
            of = a;
            ol = z;
            result = resultOk;
        }
        plan += rowReserve(of, ol);
    }
    axisAlignedSizes(f, src, dst, interpolation, sampleType, borderMode, outer, &plan, &init);
    *planSize = plan;
    *initSize = init;
    return result;
}

// ---- nearest plan -------------------------------------------------------------------

ResultCode warpNearestInitCore(RegionSize src, RegionSize dst, int32_t sampleType, const double* c, int32_t direction,
                               int32_t channels, int32_t borderMode, const double* borderValue, int32_t smoothEdge,
                               int32_t tag, uint8_t* bytes) {
    const ResultCode b = checkBorder(borderMode);
    if (b < 0) return b;
    if (!bytes || !c) return resultNullPointer;
    if (src.width < 1 || src.height < 1) return resultBadSize;
    if (dst.width < 1 || dst.height < 1) return resultBadSize;
    if (!validSampleType(sampleType)) return resultBadSampleType;
    if (direction != 0 && direction != 1) return resultBadDirection;
    if (singular(c)) return resultDegenerateTransform;
    const int32_t kind = borderKind(borderMode);
    if (kind == 6 && !borderValue) return resultNullPointer;
    if (channels != 1 && channels != 3 && channels != 4) return resultBadChannelCount;
    if (smoothEdge != 0 && (kind == 1 || kind == 6)) return resultUnsupportedMode;
    if (src.width == 1 || src.height == 1) return resultBadSize;
    if (src.width > warpMaxDimension || src.height > warpMaxDimension || dst.width > warpMaxDimension ||
        dst.height > warpMaxDimension)
        return resultSizeTooLarge;

    const int32_t W = src.width, H = src.height, w = dst.width, h = dst.height;
    WarpPlan* plan = reinterpret_cast<WarpPlan*>(bytes);
    const bool translation = integerTranslation(c);
    double f[6] = {0, 0, 0, 0, 0, 0}, back[6] = {0, 0, 0, 0, 0, 0};
    CornerQuad inner, outer;
    bool innerFolds = false, outerFolds = false;
    if (!translation) {
        double inv[6];
        invert(c, inv);
        memcpy(direction == 0 ? f : back, c, sizeof f);
        memcpy(direction == 0 ? back : f, inv, sizeof f);
        // A matrix whose inverse, mapped corners or clipped outlines are not
        // finite gives no usable plan; it is refused before anything is
        // written. (A quadrangle that fails the convexity test below is
        // refused there, after the header is cleared, as for any matrix.)
        if (!allFinite(f, 6) || !allFinite(back, 6)) return resultDegenerateTransform;
        affineMapCorners(f, 0, 0, W - 1, H - 1, &inner);
        if (!quadFinite(inner)) return resultDegenerateTransform;
        innerFolds = quadFails(quadConvexity(&inner));
        if (!innerFolds && !outlineFinite(inner, w, h)) return resultDegenerateTransform;
        if (kind == 6) {
            affineMapRealCorners(f, -0.5, -0.5, W - 0.5, H - 0.5, &outer);
            if (!quadFinite(outer)) return resultDegenerateTransform;
            outerFolds = quadFails(quadConvexity(&outer));
            if (!innerFolds && !outerFolds && !outlineFinite(outer, w, h)) return resultDegenerateTransform;
        }
    }

    memset(bytes, 0, warpPlanHeaderBytes);
    int32_t status = resultOk;
    if (translation) {
        const int32_t sx = _mm_cvtsd_si32(_mm_set_sd(c[2])), sy = _mm_cvtsd_si32(_mm_set_sd(c[5]));
        const int32_t tx = direction == 0 ? sx : clamp32(-static_cast<int64_t>(sx));
        const int32_t ty = direction == 0 ? sy : clamp32(-static_cast<int64_t>(sy));
        WarpTranslationRecord rec;
        memset(&rec, 0, sizeof rec);
        const int32_t ex = clamp32(static_cast<int64_t>(W) - 1 + tx), ey = clamp32(static_cast<int64_t>(H) - 1 + ty);
        const int32_t x0 = tx > 0 ? tx : 0, y0 = ty > 0 ? ty : 0;
        const int32_t x1 = w - 1 < ex ? w - 1 : ex, y1 = h - 1 < ey ? h - 1 : ey;
        if ((x0 > x1 || y0 > y1) && borderMode == borderKindTransparent) {
            status = resultNoOverlap;
        } else {
            rec.dstX0 = x0, rec.dstY0 = y0, rec.dstX1 = x1, rec.dstY1 = y1;
            rec.layoutCode = warpTranslationLayoutUnturned;
            rec.m00 = static_cast<int32_t>(c[0]);
            rec.m11 = static_cast<int32_t>(c[4]);
            rec.shiftX = tx, rec.shiftY = ty;
            rec.srcOffsetX = clamp32(-static_cast<int64_t>(tx));
            rec.srcOffsetY = clamp32(-static_cast<int64_t>(ty));
            rec.srcMaxX = W - 1, rec.srcMaxY = H - 1;
        }
        memcpy(bytes + warpPlanHeaderBytes, &rec, sizeof rec);
        plan->translation = reinterpret_cast<WarpTranslationRecord*>(bytes + warpPlanHeaderBytes);
    } else {
        // Both quadrangle tests come before the first span is written: a
        // refused plan leaves nothing behind its cleared header, where the
        // caller may have no memory of this plan's size.
        if (innerFolds || outerFolds) return resultDegenerateTransform;
        const int32_t flag = quadOrientation(&inner);
        RowSpan* innerTable = reinterpret_cast<RowSpan*>(bytes + warpPlanHeaderBytes);
        int32_t innerFirst = -1, innerLast = -2;
        if (!warpRowRangeAndSpans(&inner, 0, 0, w - 1, h - 1, flag, innerTable, &innerFirst, &innerLast)) {
            innerFirst = -1, innerLast = -2;
            if (kind != 1 && kind != 6) status = resultNoOverlap;
        }
        RowSpan* innerSpans = innerTable;
        int32_t outerFirst = 0, outerLast = 0;
        RowSpan* outerSpans = nullptr;
        if (kind == 6) {
            RowSpan* outerTable = elementAt(innerTable, innerLast - innerFirst + 1);
            if (!warpRowRangeAndSpans(&outer, 0, 0, w - 1, h - 1, quadOrientation(&outer), outerTable, &outerFirst,
                                      &outerLast)) {
                outerFirst = -1, outerLast = -2;
            } else if (innerFirst <= innerLast) {
                if (outerFirst > innerFirst) innerSpans = elementAt(innerSpans, outerFirst - innerFirst);
                if (outerFirst > innerFirst) innerFirst = outerFirst;
                if (outerLast < innerLast) innerLast = outerLast;
            }
            outerSpans = outerTable;
        }
        memcpy(bytes + offsetof(WarpPlan, dstToSrc), back, sizeof back);
        plan->outerFirstRow = outerFirst, plan->outerLastRow = outerLast;
        plan->innerFirstRow = innerFirst, plan->innerLastRow = innerLast;
        plan->outerSpans = outerSpans;
        plan->innerSpans = innerSpans;
        if (smoothEdge) {
            plan->edgeQuad = inner;
            plan->edgeOrientation = flag;
        }
    }
    plan->srcWidth = W, plan->srcHeight = H;
    plan->srcRect.x = 0, plan->srcRect.y = 0, plan->srcRect.width = W, plan->srcRect.height = H;
    plan->dstWidth = w, plan->dstHeight = h;
    plan->direction = direction;
    plan->planVariant = 0;
    plan->sampleType = sampleType;
    plan->interpolation = resampleNearest;
    plan->smoothEdge = smoothEdge;
    plan->reserved152 = 0.0, plan->reserved160 = 0.0;
    plan->borderMode = borderMode;
    plan->channels = channels;
    plan->status = status;
    if (kind == 6)
        memcpy(bytes + offsetof(WarpPlan, borderValue), borderValue, static_cast<size_t>(channels) * sizeof(double));
    plan->tag = tag;
    return status;
}

// ---- work-buffer size --------------------------------------------------------------

int64_t warpIndexBufferSize(int32_t w, int32_t h, int32_t interpolation, int32_t sampleType, int32_t channels) {
    const int64_t g = interpolation == resampleLinear ? 1 : interpolation == resampleCubic ? 2 : 0;
    const int64_t e = sampleType == 19 ? 8 : 4;
    const int64_t ch = static_cast<uint32_t>(channels);
    return align32(4 * static_cast<int64_t>(w)) + align32(4 * static_cast<int64_t>(h)) +
           2 * g * align32(e * ch * w) + 64;
}

#if QX_LEVEL <= 1
constexpr int64_t variantOneExtra = 128;
#elif QX_LEVEL == 2
constexpr int64_t variantOneExtra = 192;
#else
constexpr int64_t variantOneExtra = 256;
#endif

ResultCode warpBufferSizeWorker(const WarpPlan* plan, int32_t w, int32_t h, int64_t* size) {
    if (!plan) return resultNullPointer;
    if (w < 0 || h < 0) return resultBadSize;
    if (w == 0 || h == 0) return resultNothingToDo;
    *size = 64;
    if (plan->planVariant == 0) {
        if (plan->indexBuffers == 0)
            *size = 128;
        else
            *size = warpIndexBufferSize(w, h, plan->interpolation, plan->sampleType, plan->channels) + 64;
    } else if (plan->planVariant == 1) {
        // In 64 bits: very wide tiles would wrap a 32-bit sum negative.
        const int64_t cols = w < plan->dstWidth ? w : plan->dstWidth;
        const int64_t a = align32(8 * cols);
        *size = 16 * a + variantOneExtra;
    } else {
        return resultBadPlan;
    }
    return (w > plan->dstWidth || h > plan->dstHeight) ? resultTileClipped : resultOk;
}

}  // namespace

ResultCode QXIP_CALL zebiWarpAffineGetSize(RegionSize srcSize, RegionSize dstSize, SampleType sampleType,
                                           const double coeffs[2][3], ResampleKind interpolation, int32_t direction,
                                           BorderMode borderMode, int32_t* pPlanSize, int32_t* pInitSize) {
    if (!pPlanSize || !pInitSize) return resultNullPointer;
    int64_t plan = 0, init = 0;
    const ResultCode r = warpGetSizeCore(srcSize, dstSize, sampleType, coeffs ? &coeffs[0][0] : nullptr,
                                         interpolation, direction, borderMode, &plan, &init);
    if (r < 0) return r;
    if (plan >= sizeLimit) return resultSizeTooLarge;
    if (init >= sizeLimit) return resultSizeTooLarge;
    *pPlanSize = static_cast<int32_t>(plan);
    *pInitSize = static_cast<int32_t>(init);
    return r;
}

ResultCode QXIP_CALL zebiWarpAffineNearestInit(RegionSize srcSize, RegionSize dstSize, SampleType sampleType,
                                               const double coeffs[2][3], int32_t direction, int32_t channels,
                                               BorderMode borderMode, const double* pBorderValue, int32_t smoothEdge,
                                               uint8_t* pPlan) {
    return warpNearestInitCore(srcSize, dstSize, sampleType, coeffs ? &coeffs[0][0] : nullptr, direction, channels,
                               borderMode, pBorderValue, smoothEdge, warpNearestTag, pPlan);
}

ResultCode QXIP_CALL zebiWarpGetBufferSize(const uint8_t* pPlan, RegionSize dstSize, int32_t* pBufferSize) {
    if (!pBufferSize) return resultNullPointer;
    const WarpPlan* plan = reinterpret_cast<const WarpPlan*>(pPlan);
    if (plan && (plan->tag == warpForeignTagA || plan->tag == warpForeignTagB)) return resultBadPlan;
    int64_t size = 0;
    const ResultCode r = warpBufferSizeWorker(plan, dstSize.width, dstSize.height, &size);
    if (r < 0) return r;
    if (size >= sizeLimit) return resultSizeTooLarge;
    *pBufferSize = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(size)));
    return r;
}

QX_LEVEL_END
