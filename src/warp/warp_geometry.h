// The geometry under the warp plans and the warp functions, one copy per
// processor level: exact ceiling, cosine and sine, the corner map and
// convexity test of a mapped rectangle, the polygon clipper, the per-row span
// walk and the coverage rows. Level code calls the routines of its own
// namespace; the tests reach every level through warpGeometryCores.
#ifndef QX_WARP_WARP_GEOMETRY_H
#define QX_WARP_WARP_GEOMETRY_H

#include <stdint.h>

#include "warp_plan.h"

namespace qx {

// Status of a mapped quadrangle.
constexpr int32_t quadTurnsPositive = 1;
constexpr int32_t quadTurnsNegative = 0;
constexpr int32_t quadNotConvex = -4;
constexpr int32_t quadDegenerate = -5;

// Vertices each clipper buffer holds for a four-vertex input.
constexpr int32_t clipBufferVertices = 9;

// Result of warpRowRangeAndSpans when the clipped outline holds an infinite
// or NaN coordinate (intersections of a quadrangle whose coordinates lie near
// the largest double overflow): no row can be derived from it, and nothing
// but the clipper's own buffers has been written.
constexpr int32_t coverageNotFinite = -1;

struct WarpGeometryCores {
    double (*ceil64)(double x);
    double (*cos64)(double x);
    double (*sin64)(double x);
    void (*sinCos64Large)(double x, double* out, int32_t which);
    int32_t (*reduceByQuarterPi)(long double x, double* out);
    void (*clipPolygonToRect)(RealPoint* poly, RealPoint* work, int32_t* count, double xMin, double yMin,
                              double xMax, double yMax);
    void (*fillRowSpans)(const RealPoint* poly, int32_t count, int32_t orientation, RowSpan* spans);
    void (*affineMapCorners)(const double* coeffs, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             CornerQuad* out);
    void (*affineMapRealCorners)(const double* coeffs, double x0, double y0, double x1, double y1,
                                 CornerQuad* out);
    int32_t (*quadConvexity)(const CornerQuad* quad);
    void (*quadMinMax)(const CornerQuad* quad, double* box);
    int32_t (*warpRowRangeAndSpans)(const CornerQuad* quad, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                    int32_t orientation, RowSpan* spans, int32_t* firstRow, int32_t* lastRow);
    int32_t (*quadOrientation)(const CornerQuad* quad);
};

#define QX_WARP_GEOMETRY_DECLARE_LEVEL(ns)                                                                   \
    namespace ns {                                                                                           \
    double ceil64(double x);                                                                                 \
    double cos64(double x);                                                                                  \
    double sin64(double x);                                                                                  \
    void sinCos64Large(double x, double* out, int32_t which);                                                \
    int32_t reduceByQuarterPi(long double x, double* out);                                                   \
    void clipPolygonToRect(RealPoint* poly, RealPoint* work, int32_t* count, double xMin, double yMin,      \
                           double xMax, double yMax);                                                        \
    void fillRowSpans(const RealPoint* poly, int32_t count, int32_t orientation, RowSpan* spans);            \
    void affineMapCorners(const double* coeffs, int32_t x0, int32_t y0, int32_t x1, int32_t y1,             \
                          CornerQuad* out);                                                                  \
    void affineMapRealCorners(const double* coeffs, double x0, double y0, double x1, double y1,             \
                              CornerQuad* out);                                                              \
    int32_t quadConvexity(const CornerQuad* quad);                                                           \
    void quadMinMax(const CornerQuad* quad, double* box);                                                    \
    int32_t warpRowRangeAndSpans(const CornerQuad* quad, int32_t x0, int32_t y0, int32_t x1, int32_t y1,    \
                                 int32_t orientation, RowSpan* spans, int32_t* firstRow, int32_t* lastRow);  \
    int32_t quadOrientation(const CornerQuad* quad);                                                         \
    extern const WarpGeometryCores warpGeometryCores;                                                        \
    }

QX_WARP_GEOMETRY_DECLARE_LEVEL(sse2)
QX_WARP_GEOMETRY_DECLARE_LEVEL(ssse3)
QX_WARP_GEOMETRY_DECLARE_LEVEL(sse42)
QX_WARP_GEOMETRY_DECLARE_LEVEL(avx)
QX_WARP_GEOMETRY_DECLARE_LEVEL(avx2)

#undef QX_WARP_GEOMETRY_DECLARE_LEVEL

}  // namespace qx

#endif
