// Geometry of the warp plans at each processor level: the exact ceiling, the
// corner map and convexity test of a mapped rectangle, the polygon clipper,
// the per-row span walk and the coverage rows. Levels 0 to 3 round every
// operation separately and agree bit for bit; level 4 fuses the corner map,
// the corner turns and the row ends of the span walk.
#include <emmintrin.h>
#include <string.h>

#if QX_LEVEL >= 2
#include <smmintrin.h>
#endif

#include "core.h"
#include "level.h"
#include "fused.h"
#include "warp_geometry.h"

QX_LEVEL_BEGIN

namespace {

// The exact ceiling, inline: the span walk rounds two row ends per row, and
// a call would return each result through the x87 stack.
inline double ceilOf(double x) {
#if QX_LEVEL >= 2
    const __m128d v = _mm_set_sd(x);
    return _mm_cvtsd_f64(_mm_round_sd(v, v, _MM_FROUND_TO_POS_INF));
#else
    // The bit pattern through register moves (a store and reload of the
    // double would stall on store forwarding).
    const __m128i bits = _mm_castpd_si128(_mm_set_sd(x));
    const uint32_t low = static_cast<uint32_t>(_mm_cvtsi128_si32(bits));
    const uint32_t high = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(bits, 32)));
    const uint32_t e = (high >> 20) & 0x7FFu;
    if (e == 0x7FFu) return x + 0.0;  // infinities stay, NaNs come back quiet
    if (e >= 1075u) return x;         // |x| >= 2^52: already an integer
    if (e == 1074u) return (low & 1u) ? x + 0.5 : x;
    if (e < 1023u) {
        if (x > 0.0) return 1.0;
        return (high | low) == 0 ? 0.0 : -0.0;
    }
    // 1 <= |x| < 2^51: rounds to an integer in the current mode, exactly.
    const double r = (x + 6755399441055744.0) - 6755399441055744.0;
    return x > r ? r + 1.0 : r;
#endif
}

}  // namespace

double ceil64(double x) { return ceilOf(x); }

namespace {

// The integral result as int32, by the processor's truncating conversion: a
// value beyond the int32 range or a NaN gives INT32_MIN (defined here, where
// a plain cast would not be).
inline int32_t truncInt(double x) { return _mm_cvttsd_si32(_mm_set_sd(x)); }
inline int32_t ceilInt(double x) { return truncInt(ceilOf(x)); }
// The floor as the negated ceiling of the negation, which is exact and the
// value floor64 gives, formed inline for the same reason.
inline int32_t floorInt(double x) { return truncInt(-ceilOf(-x)); }

// Clips against one side: coordinate `axis` (0 x, 1 y) at least s (Low) or at
// most s. A vertex on the side is inside; an intersection is formed only for
// an edge that crosses the side strictly.
template <int axis, bool low>
void clipPolygonSide(RealPoint* src, RealPoint* dst, int32_t* count, double bound, double s) {
    const int32_t n = *count;
    if (low ? bound >= s : bound <= s) {
        memcpy(dst, src, static_cast<size_t>(n) * sizeof(RealPoint));
        return;
    }
    src[n] = src[0];
    int32_t k = 0;
    for (int32_t j = 1; j <= n; ++j) {
        const RealPoint p = src[j - 1];
        const RealPoint q = src[j];
        const double pc = axis == 0 ? p.x : p.y;
        const double qc = axis == 0 ? q.x : q.y;
        if (low ? (pc <= s && qc < s) : (pc >= s && qc > s)) continue;
        if (qc == s) {
            dst[k++] = q;
            continue;
        }
        if (low ? (pc >= s && qc >= s) : (pc <= s && qc <= s)) {
            dst[k++] = q;
            continue;
        }
        const double po = axis == 0 ? p.y : p.x;
        const double qo = axis == 0 ? q.y : q.x;
        const double d1 = s - pc;
        const double d2 = qo - po;
        const double prod = d1 * d2;
        const double den = qc - pc;
        const double other = prod / den + po;
        RealPoint i;
        if (axis == 0) {
            i.x = s;
            i.y = other;
        } else {
            i.x = other;
            i.y = s;
        }
        dst[k++] = i;
        if (low ? qc > s : qc < s) dst[k++] = q;
    }
    *count = k;
}

uint64_t bitsOf(double v) {
    uint64_t b;
    memcpy(&b, &v, sizeof b);
    return b;
}

// At most two units apart as signed 64-bit patterns.
bool withinTwoUlps(double a, double b) {
    const uint64_t d = bitsOf(a) - bitsOf(b);
    return d <= 2u || d >= ~uint64_t(0) - 1u;
}

void tidyPolygon(RealPoint* v, int32_t* count, double xMin, double yMin, double xMax, double yMax) {
    int32_t n = *count;
    for (int32_t j = 1; j <= n - 1; ++j) {
        const RealPoint p = v[j - 1];
        RealPoint& m = v[j];
        const RealPoint q = v[(j + 1) % n];
        if (p.x == q.x && (p.x == xMin || p.x == xMax) && (m.y == p.y || m.y == q.y)) {
            const double side = p.x == xMin ? xMin : xMax;
            if (withinTwoUlps(side, m.x)) m.x = side;
        }
        if (p.y == q.y && (p.y == yMin || p.y == yMax) && (m.x == p.x || m.x == q.x)) {
            const double side = p.y == yMin ? yMin : yMax;
            if (withinTwoUlps(side, m.y)) m.y = side;
        }
    }
    int32_t k = 1;
    while (k < n) {
        if (v[k].x == v[k - 1].x && v[k].y == v[k - 1].y) {
            memmove(v + k, v + k + 1, static_cast<size_t>(n - k - 1) * sizeof(RealPoint));
            --n;
        } else {
            ++k;
        }
    }
    *count = n;
}

}  // namespace

void clipPolygonToRect(RealPoint* poly, RealPoint* work, int32_t* count, double xMin, double yMin, double xMax,
                       double yMax) {
    const int32_t n = *count;
    double minX = poly[0].x, maxX = poly[0].x, minY = poly[0].y, maxY = poly[0].y;
    for (int32_t i = 1; i < n; ++i) {
        if (poly[i].x < minX) minX = poly[i].x;
        if (poly[i].x > maxX) maxX = poly[i].x;
        if (poly[i].y < minY) minY = poly[i].y;
        if (poly[i].y > maxY) maxY = poly[i].y;
    }
    if (yMin > maxY || minY > yMax || xMin > maxX || minX > xMax) {
        *count = 0;
        return;
    }
    if (minX >= xMin && minY >= yMin && maxX <= xMax && maxY <= yMax) return;
    clipPolygonSide<1, true>(poly, work, count, minY, yMin);
    clipPolygonSide<1, false>(work, poly, count, maxY, yMax);
    clipPolygonSide<0, true>(poly, work, count, minX, xMin);
    clipPolygonSide<0, false>(work, poly, count, maxX, xMax);
    if (*count >= 2) tidyPolygon(poly, count, xMin, yMin, xMax, yMax);
}

namespace {

// One chain of the span walk: its current edge from s to e.
struct Chain {
    int32_t start, end;
    double slope;
};

// Steps a chain past horizontal edges; false when it reaches the other
// chain's end on a horizontal step, which ends the walk.
bool advanceChain(const RealPoint* v, int32_t n, Chain& c, int32_t dir, int32_t otherEnd) {
    int32_t e = c.end;
    for (;;) {
        int32_t w = e + dir;
        if (w < 0) w = n - 1;
        if (w >= n) w = 0;
        if (v[w].y - v[e].y == 0.0) {
            if (w == otherEnd) return false;
            e = w;
            continue;
        }
        c.start = e;
        c.end = w;
        c.slope = (v[w].x - v[e].x) / (v[w].y - v[e].y);
        return true;
    }
}

inline bool finite(double x) { return x - x == 0.0; }

// x of the chain's edge at row y. An edge that rises by a few subnormals has
// an infinite slope, and the product form gives an infinity or NaN there:
// such an end is formed from the edge's fraction instead, which lies between
// the edge's two ends. Every finite end keeps the product form.
inline double rowEnd(const RealPoint* v, const Chain& c, double y) {
    const RealPoint& s = v[c.start];
    const double x = mulAdd(y - s.y, c.slope, s.x);
    if (finite(x)) return x;
    const RealPoint& e = v[c.end];
    return s.x + ((y - s.y) / (e.y - s.y)) * (e.x - s.x);
}

}  // namespace

void fillRowSpans(const RealPoint* v, int32_t n, int32_t orientation, RowSpan* spans) {
    int32_t t = 0;
    for (int32_t i = 1; i < n; ++i)
        if (v[i].y < v[t].y) t = i;
    const int32_t m = ceilInt(v[t].y);
    if (n == 1) {
        const int32_t f = floorInt(v[0].x);
        spans[0].first = f;
        spans[0].last = f;
        return;
    }
    spans[0].first = ceilInt(v[0].x < v[1].x ? v[0].x : v[1].x);
    spans[0].last = floorInt(v[0].x > v[1].x ? v[0].x : v[1].x);
    Chain back = {t, t, 0.0};
    Chain fwd = {t, t, 0.0};
    // The chain on the left of every row and the one on its right.
    const Chain& lc = orientation ? back : fwd;
    const Chain& rc = orientation ? fwd : back;
    int32_t row = m;
    // Each step advances at least one chain by at least one vertex, so a
    // walk of a proper polygon meets within n steps. The bound ends it on
    // any input: a NaN y, which no comparison advances, stops it at once.
    for (int32_t steps = 0; steps <= n; ++steps) {
        const double yB = v[back.end].y;
        const double yF = v[fwd.end].y;
        if (!(yF >= yB) && !(yB >= yF)) return;
        if (yF >= yB && !advanceChain(v, n, back, -1, fwd.end)) return;
        if (yB >= yF && !advanceChain(v, n, fwd, +1, back.end)) return;
        const double low = v[back.end].y < v[fwd.end].y ? v[back.end].y : v[fwd.end].y;
        const int32_t k = floorInt(low);
        if (row <= k) {
            // The edges' terms in locals: the table may lie in the same
            // memory as the vertices for all the compiler knows.
            const double ly = v[lc.start].y, lx = v[lc.start].x, ls = lc.slope;
            const double ry = v[rc.start].y, rx = v[rc.start].x, rs = rc.slope;
            RowSpan* out = spans + (row - m);
            // Up to k included, ending on r == k: a range that reaches
            // INT32_MAX must not step past it.
            for (int32_t r = row;; ++r, ++out) {
                const double y = static_cast<double>(r);
                double left = mulAdd(y - ly, ls, lx);
                double right = mulAdd(y - ry, rs, rx);
                // One test for both ends (x - x is 0 only for a finite x).
                if (!((left - left) + (right - right) == 0.0)) {
                    left = rowEnd(v, lc, y);
                    right = rowEnd(v, rc, y);
                }
                int32_t first = ceilInt(left);
                if (1e-13 > (left + 1.0) - static_cast<double>(first)) first -= 1;
                int32_t last = floorInt(right);
                if (1e-13 > (1.0 - right) + static_cast<double>(last)) last += 1;
                out->first = first;
                out->last = last;
                if (r == k) break;
            }
        }
        if (k == INT32_MAX) return;
        row = k + 1;
        if (back.end == fwd.end) return;
    }
}

void affineMapRealCorners(const double* c, double x0, double y0, double x1, double y1, CornerQuad* out) {
    const double xs[4] = {x0, x1, x1, x0};
    const double ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
#if QX_LEVEL == 4
        out->p[i].x = fma(c[0], xs[i], c[1] * ys[i]) + c[2];
        out->p[i].y = fma(c[3], xs[i], c[4] * ys[i]) + c[5];
#else
        out->p[i].x = (c[0] * xs[i] + c[1] * ys[i]) + c[2];
        out->p[i].y = (c[3] * xs[i] + c[4] * ys[i]) + c[5];
#endif
    }
}

void affineMapCorners(const double* c, int32_t x0, int32_t y0, int32_t x1, int32_t y1, CornerQuad* out) {
    affineMapRealCorners(c, x0, y0, x1, y1, out);
}

namespace {
// a * b - c * d, the product c * d rounded first.
inline double cross(double a, double b, double c, double d) {
#if QX_LEVEL == 4
    return fma(a, b, -(c * d));
#else
    return a * b - c * d;
#endif
}

// The corner turns of p, every coordinate multiplied by s first (a power
// of two, so the scaled coordinates are exact).
inline void cornerTurns(const RealPoint* p, double s, double* turn) {
    const double x0 = p[0].x * s, y0 = p[0].y * s, x1 = p[1].x * s, y1 = p[1].y * s;
    const double x2 = p[2].x * s, y2 = p[2].y * s, x3 = p[3].x * s, y3 = p[3].y * s;
    const double e0x = x1 - x0, e0y = y1 - y0;
    const double e1x = x2 - x1, e1y = y2 - y1;
    const double e2x = x3 - x2, e2y = y3 - y2;
    const double e3x = x0 - x3, e3y = y0 - y3;
    turn[0] = cross(e3x, e0y, e3y, e0x);
    turn[1] = cross(e0x, e1y, e0y, e1x);
    turn[2] = cross(e1x, e2y, e1y, e2x);
    turn[3] = cross(e2x, e3y, e2y, e3x);
}

// Turns of finite corners that came out infinite or NaN: their products
// overflowed. At levels 0 to 3 two infinities of one sign give NaN (an
// infinity there already has the right sign, and keeps it); at level 4 a
// rounded second product beyond the range gives an infinity whatever the
// fused first one is. They are evaluated again on the corners scaled by a
// power of two that brings the largest coordinate below 2^509: every edge
// and product is then the exact scaled value of the unscaled one, and no
// product overflows, so each turn gets the sign it has without the range
// limit (exactly zero for the corners of an exactly singular matrix).
// Corners that are themselves infinite or NaN keep their turns.
void rescaleOverflowedTurns(const RealPoint* p, double* turn) {
    double largest = 0.0;
    for (int i = 0; i < 4; ++i) {
        if (!finite(p[i].x) || !finite(p[i].y)) return;
        const double ax = p[i].x < 0.0 ? -p[i].x : p[i].x, ay = p[i].y < 0.0 ? -p[i].y : p[i].y;
        if (ax > largest) largest = ax;
        if (ay > largest) largest = ay;
    }
    uint64_t bits;
    memcpy(&bits, &largest, sizeof bits);
    const int32_t e = static_cast<int32_t>(bits >> 52);  // biased exponent of the largest coordinate
    if (e <= 1023 + 508) return;                           // below 2^509 no product can overflow
    const uint64_t scaleBits = static_cast<uint64_t>(1023 + 508 + 1023 - e) << 52;
    double scale;
    memcpy(&scale, &scaleBits, sizeof scale);
    double scaled[4];
    cornerTurns(p, scale, scaled);
    for (int i = 0; i < 4; ++i)
        if (!finite(turn[i])) turn[i] = scaled[i];
}

}  // namespace

int32_t quadConvexity(const CornerQuad* q) {
    double c[4];
    cornerTurns(q->p, 1.0, c);
    if (!finite(c[0] + c[1] + c[2] + c[3])) rescaleOverflowedTurns(q->p, c);
    if (c[0] == 0.0 || c[1] == 0.0 || c[2] == 0.0 || c[3] == 0.0) return quadDegenerate;
    const bool pos = c[3] > 0.0;
    if ((c[0] > 0.0) == pos && (c[1] > 0.0) == pos && (c[2] > 0.0) == pos)
        return pos ? quadTurnsPositive : quadTurnsNegative;
    return quadNotConvex;
}

// The turn at P3, as quadConvexity takes it (overflowed turns included).
int32_t quadOrientation(const CornerQuad* q) {
    double c[4];
    cornerTurns(q->p, 1.0, c);
    if (!finite(c[3])) rescaleOverflowedTurns(q->p, c);
    return c[3] > 0.0 ? 1 : 0;
}

namespace {
inline double smaller(double a, double b) { return a < b ? a : b; }
inline double larger(double a, double b) { return a > b ? a : b; }
}  // namespace

void quadMinMax(const CornerQuad* q, double* box) {
    const RealPoint* p = q->p;
    box[0] = smaller(smaller(p[0].x, p[1].x), smaller(p[2].x, p[3].x));
    box[1] = smaller(smaller(p[0].y, p[1].y), smaller(p[2].y, p[3].y));
    box[2] = larger(larger(p[0].x, p[1].x), larger(p[2].x, p[3].x));
    box[3] = larger(larger(p[0].y, p[1].y), larger(p[2].y, p[3].y));
}

int32_t warpRowRangeAndSpans(const CornerQuad* quad, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             int32_t orientation, RowSpan* spans, int32_t* firstRow, int32_t* lastRow) {
    RealPoint poly[clipBufferVertices];
    RealPoint work[clipBufferVertices];
    memcpy(poly, quad->p, sizeof quad->p);
    int32_t n = 4;
    clipPolygonToRect(poly, work, &n, x0, y0, x1, y1);
    if (n <= 0) return 0;
    for (int32_t i = 0; i < n; ++i)
        if (!finite(poly[i].x) || !finite(poly[i].y)) return coverageNotFinite;
    double minX = poly[0].x, maxX = poly[0].x, minY = poly[0].y, maxY = poly[0].y;
    for (int32_t i = 1; i < n; ++i) {
        minX = smaller(minX, poly[i].x);
        maxX = larger(maxX, poly[i].x);
        minY = smaller(minY, poly[i].y);
        maxY = larger(maxY, poly[i].y);
    }
    const int32_t first = ceilInt(minY);
    const int32_t last = floorInt(maxY);
    *firstRow = first;
    *lastRow = last;
    if (last - first + 1 <= 0) return 0;
    if (floorInt(maxX) < ceilInt(minX)) return 0;
    if (spans) fillRowSpans(poly, n, orientation, spans);
    return 1;
}

QX_LEVEL_END
