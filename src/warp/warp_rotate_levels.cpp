// Rotation matrices and centre-keeping shifts, and the bounding box of an
// affine-mapped region, at each processor level. Angles are in degrees and
// reduced modulo 360 through a 32-bit whole-turn count; 0, 90, 180 and 270
// degrees give exact matrices and shifts. Level 4 fuses the products of the
// general shift into their sums.
#include <emmintrin.h>
#include <string.h>

#include "core.h"
#include "level.h"
#include "fused.h"
#include "warp_geometry.h"

QX_LEVEL_BEGIN

namespace {

// The angle reduced to [0, 360]; a turn count beyond 32 bits converts to
// -2^31, as the processor's truncating conversion gives it.
double reduceDegrees(double angle) {
    const double q = angle / 360.0;
    const int32_t n = _mm_cvttsd_si32(_mm_set_sd(q));
#if QX_LEVEL == 4
    double a = fma(-static_cast<double>(n), 360.0, angle);
#else
    double a = angle - static_cast<double>(n) * 360.0;
#endif
    if (a < 0.0) a = a + 360.0;
    return a;
}

inline double radiansOf(double a) { return (a / 180.0) * 3.141592653589793; }

}  // namespace

ResultCode QXIP_CALL zebiGetRotateTransform(double angle, double xShift, double yShift, double coeffs[2][3]) {
    if (!isFinite64(angle) || isNan64(angle)) return resultOutOfRange;
    if (!coeffs) return resultNullPointer;
    const double a = reduceDegrees(angle);
    double c00, c01, c10, c11;
    if (a == 0.0) {
        c00 = 1.0, c01 = 0.0, c10 = 0.0, c11 = 1.0;
    } else if (a == 90.0) {
        c00 = 0.0, c01 = 1.0, c10 = -1.0, c11 = 0.0;
    } else if (a == 180.0) {
        c00 = -1.0, c01 = 0.0, c10 = 0.0, c11 = -1.0;
    } else if (a == 270.0) {
        c00 = 0.0, c01 = -1.0, c10 = 1.0, c11 = 0.0;
    } else {
        const double theta = radiansOf(a);
        const double ca = cos64(theta);
        const double sa = sin64(theta);
        c00 = ca, c01 = sa, c10 = -sa, c11 = ca;
    }
    coeffs[0][0] = c00;
    coeffs[0][1] = c01;
    coeffs[0][2] = xShift;
    coeffs[1][0] = c10;
    coeffs[1][1] = c11;
    coeffs[1][2] = yShift;
    return resultOk;
}

ResultCode QXIP_CALL zebiGetRotateShift(double xCenter, double yCenter, double angle, double* pxShift,
                                        double* pyShift) {
    if (!pxShift || !pyShift) return resultNullPointer;
    const double xc = xCenter, yc = yCenter;
    const double a = reduceDegrees(angle);
    double xs, ys;
    if (a == 0.0) {
        xs = 0.0, ys = 0.0;
    } else if (a == 90.0) {
        xs = -(yc - xc), ys = xc + yc;
    } else if (a == 180.0) {
        xs = xc + xc, ys = yc + yc;
    } else if (a == 270.0) {
        xs = xc + yc, ys = yc - xc;
    } else {
        const double theta = radiansOf(a);
        const double ca = cos64(theta);
        const double sa = sin64(theta);
#if QX_LEVEL == 4
        xs = fma(-yc, sa, fma(-xc, ca, xc));
        ys = fma(xc, sa, fma(-yc, ca, yc));
#else
        xs = (xc - xc * ca) - yc * sa;
        ys = (yc - yc * ca) + xc * sa;
#endif
    }
    *pxShift = xs;
    *pyShift = ys;
    return resultOk;
}

ResultCode QXIP_CALL zebiGetAffineBound(RegionRect srcRoi, double bound[2][2], const double coeffs[2][3]) {
    if (!bound || !coeffs) return resultNullPointer;
    if (srcRoi.x < 0 || srcRoi.y < 0 || srcRoi.width <= 0 || srcRoi.height <= 0) return resultBadSize;
    // The last column and row in 64 bits: near 2^31 they leave the int32 range.
    const double x0 = srcRoi.x, y0 = srcRoi.y;
    const double x1 = static_cast<double>(static_cast<int64_t>(srcRoi.x) + srcRoi.width - 1);
    const double y1 = static_cast<double>(static_cast<int64_t>(srcRoi.y) + srcRoi.height - 1);
    CornerQuad quad;
    affineMapRealCorners(&coeffs[0][0], x0, y0, x1, y1, &quad);
    const int32_t s = quadConvexity(&quad);
    const ResultCode result = (s == quadNotConvex || s == quadDegenerate) ? resultDegenerateTransform : resultOk;
    double box[4];
    quadMinMax(&quad, box);
    bound[0][0] = box[0];
    bound[0][1] = box[1];
    bound[1][0] = box[2];
    bound[1][1] = box[3];
    return result;
}

QX_LEVEL_END
