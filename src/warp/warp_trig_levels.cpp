// Cosine and sine of a double at each processor level. Below 90112 a table
// kernel in SSE double arithmetic: levels 0 to 3 use 64 points pi/32 apart
// with the sine and cosine series side by side in one register, level 4 uses
// 128 points pi/64 apart and fused multiply-adds. From 90112 on, the argument
// is reduced by a multiple of pi/4 in the x87 unit with a 64-bit significand
// (from 2^30 on with the bits of 4/pi) and extended-precision polynomials
// give the result; that path is the same at every level.
#include <emmintrin.h>
#include <string.h>

#if QX_LEVEL >= 2
#include <smmintrin.h>
#endif

#include "core.h"
#include "level.h"
#include "fused.h"
#include "warp_geometry.h"

// Computes the cosine or sine of one double and hands both functions out through
// warpGeometryCores. cos64 and sin64 share entry, which sorts arguments by their top bits into the
// table kernel of the level, the NaN result for infinities and NaNs, or sinCos64Large. That one
// raises the x87 precision, runs largeArgumentCore and puts the control word back; from 2^30 on
// the core takes its reduced argument from reduceByQuarterPi. The x87 control word is the one
// piece of state changed on the way, so the extended arithmetic has to stay between the two
// control-word calls.
QX_LEVEL_BEGIN

namespace {

// An 80-bit number in a 16-byte slot: significand, then sign and exponent.
struct alignas(16) ExtendedSlot {
    uint64_t significand;
    uint16_t signExponent;
};

#include "warp_trig_tables.inc"

inline double dbl(uint64_t b) {
    double d;
    memcpy(&d, &b, sizeof d);
    return d;
}
inline uint64_t bitsOf(double d) {
    uint64_t b;
    memcpy(&b, &d, sizeof b);
    return b;
}
// Drops the sign and keeps the 11 exponent bits and the top 4 fraction bits, so comparing two
// results compares magnitudes in steps of a sixteenth of a power of two. Infinities and NaNs give
// 0x7FF0 or more.
inline uint32_t e16Of(double x) { return static_cast<uint32_t>(bitsOf(x) >> 48) & 0x7FFFu; }

// Only the first 10 bytes carry the value; the rest of the long double is padding and is zeroed.
// This needs a compiler whose long double is the x87 80-bit type. For example, 0x8000000000000000
// with 0xBFFE is -0.5.
inline long double ext(uint64_t significand, uint16_t signExponent) {
    unsigned char raw[sizeof(long double)] = {};
    memcpy(raw, &significand, 8);
    memcpy(raw + 8, &signExponent, 2);
    long double v;
    memcpy(&v, raw, sizeof v);
    return v;
}
inline long double slot(int32_t i) { return ext(fourOverPiSlices[i].significand, fourOverPiSlices[i].signExponent); }

// Clears the low `bits` bits of the significand of a positive 80-bit number.
inline long double clearLowBits(long double v, int bits) {
    unsigned char raw[sizeof(long double)];
    memcpy(raw, &v, sizeof v);
    uint64_t s;
    memcpy(&s, raw, 8);
    // bits must stay below 64, since a shift by the full width is undefined; integerPart passes 1
    // to 63.
    s &= ~((uint64_t(1) << bits) - 1u);
    memcpy(raw, &s, 8);
    memcpy(&v, raw, sizeof v);
    return v;
}

// The integer part of a non-negative 80-bit number, toward zero.
inline long double integerPart(long double v) {
    unsigned char raw[sizeof(long double)];
    memcpy(raw, &v, sizeof v);
    uint16_t se;
    memcpy(&se, raw + 8, 2);
    // With exponent e the top e + 1 significand bits are the integer. For 5.75, e is 2, so the low
    // 61 bits are cleared and binary 101 remains, which is 5. Below 1 there is no integer bit, and
    // from e = 63 on there is no fraction bit to clear.
    const int e = static_cast<int>(se & 0x7FFF) - 16383;
    if (e < 0) return 0.0L;
    if (e >= 63) return v;
    return clearLowBits(v, 63 - e);
}

// Coefficients of the large-argument polynomials.
struct LargeCoefficients {
    long double c2, c4, c6, c8, c10, c12, c14, c16;
    long double s3, s5, s7, s9, s11, s13, s15, s17;
};

const LargeCoefficients& largeCoefficients() {
    static const LargeCoefficients k = {
        ext(0x8000000000000000ULL, 0xBFFE), ext(0xAAAAAAAAAAAAAAA5ULL, 0x3FFA), ext(0xB60B60B60B609C2FULL, 0xBFF5),
        ext(0xD00D00D00CACF024ULL, 0x3FEF), ext(0x93F27DBB3F6503FEULL, 0xBFE9), ext(0x8F76C698ADEED84DULL, 0x3FE2),
        ext(0xC9C9EA36FE79DABAULL, 0xBFDA), ext(0xD58507CE0BA03AC6ULL, 0x3FD2), ext(0xAAAAAAAAAAAAAAABULL, 0xBFFC),
        ext(0x8888888888888887ULL, 0x3FF8), ext(0xD00D00D00D00C527ULL, 0xBFF2), ext(0xB8EF1D2AB61645F6ULL, 0x3FEC),
        ext(0xD7322B3F3997825BULL, 0xBFE5), ext(0xB0922FDA8BB4BF33ULL, 0x3FDE), ext(0xD73E29EFED1A44A6ULL, 0xBFD6),
        ext(0xC92162A1307F8610ULL, 0x3FCE)};
    return k;
}

// The arithmetic of the large-argument path, apart from the control-word
// handling so that no operation can move across the precision change.
struct LargeResult {
    double cosine, sine;
};

// Bit 0 of which asks for the cosine, bit 1 for the sine; a result not asked for stays 0. The
// reduction works on |x|, and the sign of x comes back only in sineSign, because the cosine is
// even.
QX_NOINLINE LargeResult largeArgumentCore(double x, int32_t which) {
    const LargeCoefficients& k = largeCoefficients();
    const double a = x < 0.0 ? -x : x;
    const uint32_t hw = static_cast<uint32_t>(bitsOf(a) >> 32);
    uint32_t q;
    long double m;
    if (hw >= 0x41D00000u) {
        double parts[2];
        q = static_cast<uint32_t>(reduceByQuarterPi(static_cast<long double>(a), parts));
        m = static_cast<long double>(parts[0]) + static_cast<long double>(parts[1]);
    } else {
        const double y = a * dbl(0x3FF45F306DC9C883ULL);
        q = static_cast<uint32_t>(y);  // y < 2^31: the integer part
        // Rounds q up to an even number of quarter turns pi/4, so that m lies between about -pi/4
        // and pi/4. For x = 100000, y is 127323.95, q is 127323, big is 127324 and m is about
        // -0.0358.
        const long double big = static_cast<long double>(static_cast<int32_t>((q + 1u) & ~1u));
        const long double la = a;
        // Below 2^21 the leading part of pi/4 has 41 significant bits and big at most 22, so their
        // product is exact in 64 bits. Above that big can need 31 bits, so the leading part is cut
        // to 31 and a fourth part makes up the precision. The parts must be added from largest to
        // smallest, since the first sum cancels most of a.
        if (hw < 0x41400000u) {
            m = ((la + big * dbl(0xBFE921FB54443000ULL)) + big * dbl(0x3D373DCB3B39A000ULL)) +
                big * dbl(0xBA845C06E0E68948ULL);
        } else {
            m = (((la + big * dbl(0xBFE921FB54400000ULL)) + big * dbl(0xBDC0B4611A600000ULL)) +
                 big * dbl(0xBB93198A2E000000ULL)) +
                big * dbl(0xB96B839A252049C1ULL);
        }
    }
    // An odd number of half turns pi/2 swaps the two series. For x = 100000, q + 1 = 127324 has
    // bit 1 clear, so nothing is swapped, and bit 2 is set, so both signs are negative: the cosine
    // is -cos(-0.0358), about -0.9994, and the sine -sin(-0.0358), about 0.0358. Only the low
    // three bits of q matter here.
    const bool oddQuadrant = ((q + 1u) & 2u) != 0;
    const uint32_t signBit = static_cast<uint32_t>(bitsOf(x) >> 63);
    const long double sineSign = ((((q + 1u) >> 2) & 1u) ^ signBit) ? -1.0L : 1.0L;
    const long double cosineSign = (((q + 3u) >> 2) & 1u) ? -1.0L : 1.0L;
    const long double u = m * m;
    LargeResult r = {0.0, 0.0};
    // Both results together use plain Horner steps in u. A single result uses the same
    // coefficients split into two chains in w = u * u, so the rounding can differ and the two
    // forms are not interchangeable bit for bit.
    if (which == 3) {
        auto cosType = [&](long double s) {
            long double p = k.c16;
            p = p * u + k.c14;
            p = p * u + k.c12;
            p = p * u + k.c10;
            p = p * u + k.c8;
            p = p * u + k.c6;
            p = p * u + k.c4;
            p = p * u + k.c2;
            p = p * u;
            return s + p * s;
        };
        auto sinType = [&](long double s) {
            const long double t = m * s;
            long double p = k.s17;
            p = p * u + k.s15;
            p = p * u + k.s13;
            p = p * u + k.s11;
            p = p * u + k.s9;
            p = p * u + k.s7;
            p = p * u + k.s5;
            p = p * u + k.s3;
            p = p * u;
            return t + p * t;
        };
        r.cosine = static_cast<double>(oddQuadrant ? sinType(cosineSign) : cosType(cosineSign));
        r.sine = static_cast<double>(oddQuadrant ? cosType(sineSign) : sinType(sineSign));
        return r;
    }
    const long double w = u * u;
    auto cosType = [&](long double s) {
        const long double pa = ((k.c16 * w + k.c12) * w + k.c8) * w + k.c4;
        const long double pb = ((k.c14 * w + k.c10) * w + k.c6) * w + k.c2;
        const long double p = pa * w + pb * u;
        return s + p * s;
    };
    auto sinType = [&](long double s) {
        const long double t = m * s;
        const long double pa = ((k.s17 * w + k.s13) * w + k.s9) * w + k.s5;
        const long double pb = ((k.s15 * w + k.s11) * w + k.s7) * w + k.s3;
        const long double p = pa * w + pb * u;
        return t + p * t;
    };
    if (which & 1) r.cosine = static_cast<double>(oddQuadrant ? sinType(cosineSign) : cosType(cosineSign));
    if (which & 2) r.sine = static_cast<double>(oddQuadrant ? cosType(sineSign) : sinType(sineSign));
    return r;
}

}  // namespace

// Multiplies x by 4/pi held in slices, returns the low 32 bits of the integer part, and leaves the
// rest times pi/4 in out as a head and a tail. x must be positive, and the 64-bit x87 precision
// must already be set, as this function does not touch the control word.
int32_t reduceByQuarterPi(long double x, double* out) {
    unsigned char raw[sizeof(long double)];
    memcpy(raw, &x, sizeof x);
    uint16_t se;
    memcpy(&se, raw + 8, 2);
    const int32_t biased = se & 0x7FFF;
    const long double xs = x * static_cast<long double>(dbl(0x3260000000000000ULL));
    // j picks the first slice that matters and moves on by one for every 31 powers of two. For x =
    // 2^100 the biased exponent is 16483, so j is 2 and rho is 4. For 2^30 the difference is -4,
    // which the division truncates to j = 0, leaving rho = -4.
    int32_t j = (biased - 16417) / 31;
    const int32_t rho = (biased - 16417) - 31 * j;
    const long double xh = clearLowBits(xs, 32);
    const long double xl = xs - xh;
    long double g = 0.0L, gl = 0.0L;
    // With a high rho the leading product is large, so its top 40 bits are taken off and only the
    // remainder in g and gl goes on, with the slices moved by one. This relies on the part taken
    // off not changing the low three bits of q.
    if (rho >= 17) {
        const long double a = xl * slot(j);
        const long double b = xh * slot(j + 1);
        const long double t = a + b;
        gl = (a - t) + b;
        g = t - clearLowBits(t + gl, 24);
        j = j + 1;
    }
    const long double o = g + xl * slot(j);
    const long double b1 = xh * slot(j + 1);
    const long double u = o + b1;
    // Recovers what rounding lost in u, together with gl; without it the fraction would lose its
    // low bits when u is large.
    const long double v = b1 + ((o + gl) - u);
    const long double w = xl * slot(j + 1);
    const long double bb = xh * slot(j + 2);
    // w and bb are included so that a carry out of the lower products reaches the integer part.
    const long double sc = ((v + u) + w) + bb;
    const long double d = integerPart(sc);
    const uint32_t q = static_cast<uint32_t>(static_cast<uint64_t>(d));
    long double f = v + (u - d);
    // For odd q the fraction is counted back from the next even multiple, matching the rounding up
    // to even in largeArgumentCore: 0.954 becomes -0.046. The remaining products are then added
    // from larger to smaller.
    f = f + ((q & 1u) ? -1.0L : 0.0L);
    long double s = w + f;
    s = bb + s;
    s = s + xl * slot(j + 2);
    s = s + xh * slot(j + 3);
    s = s + xl * slot(j + 3);
    s = s + xh * slot(j + 4);
    s = s + (xl * slot(j + 4) + xh * slot(j + 5));
    s = s + (xl * slot(j + 5) + xh * slot(j + 6));
    const long double y7 = xl * slot(j + 6) + xh * slot(j + 7);
    const long double fh = s + y7;
    const long double fl = (s - fh) + y7;
    const long double qpiHi = dbl(0x3FE921FB54400000ULL);
    const long double qpiLo = dbl(0x3DC0B4611A626331ULL);
    const long double mh = fh * qpiHi;
    const long double ml = qpiHi * fl + (fl + fh) * qpiLo;
    const long double e = ml + mh;
    const long double split = 6144.0L;
    // Adding and subtracting e * 6144 rounds away the low 12 bits of e, so head fits a double
    // exactly and out[1] takes what is left.
    const long double head = (e + e * split) - e * split;
    out[0] = static_cast<double>(head);
    out[1] = static_cast<double>((mh - head) + ml);
    return static_cast<int32_t>(q);
}

void sinCos64Large(double x, double* out, int32_t which) {
    const uint32_t saved = getX87Control();
    setX87ControlBits(0x300u, 0x300u);
    const LargeResult r = largeArgumentCore(x, which);
    // The mask restores precision control, rounding control and the exception masks. The results
    // are already doubles here, so the lower precision cannot round them again.
    setX87ControlBits(saved, 0xF3Fu);
    if (which & 1) out[0] = r.cosine;
    if (which & 2) out[1] = r.sine;
}

namespace {

#if QX_LEVEL <= 3
// sin(B + r) for the table point of index `entry`: the cosine passes the
// point a quarter turn further on.
double kernel64(double x, bool cosine) {
    const uint32_t e16 = e16Of(x);
    // Below 2^-252 the series adds nothing: the sine is x itself, which also keeps -0.0, and the
    // cosine rounds to 1.
    if (e16 < 0x3030u) {
        if (cosine) return 1.0 - (x < 0.0 ? -x : x);
        return x;
    }
    const double y = x * dbl(0x40245F306DC9C883ULL);
#if QX_LEVEL >= 2
    // Multiples of pi/32 are counted by y. Here a tie goes to the even integer, while the branch
    // below adds a half and truncates, so a tie goes away from zero; either way r stays within
    // about pi/64.
    const __m128d yv = _mm_set_sd(y);
    const int32_t n = _mm_cvtsd_si32(_mm_round_sd(yv, yv, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
#else
    const double half = (bitsOf(x) >> 63) ? -0.5 : 0.5;
    const int32_t n = static_cast<int32_t>(y + half);
#endif
    // The mask takes n modulo a full turn of 64 points, also for negative n: -1 gives 63. For x =
    // 1, n is 10, so the sine reads row 10, the cosine row 26, and r is about 0.01825.
    const uint32_t index = (static_cast<uint32_t>(n) + (cosine ? 16u : 0u)) & 63u;
    const uint64_t* row = trigTable64Bits + 4 * index;
    const double chl = dbl(row[0]), shi = dbl(row[1]), slo = dbl(row[2]), sigma = dbl(row[3]);
    const double nd = static_cast<double>(n);
    // n stays below 2^20 and the first two parts of pi/32 have at most 32 significant bits, so m1
    // and m2 are exact. nc is then the amount by which r exceeds the true reduced argument.
    const double m1 = nd * dbl(0x3FB921FB54400000ULL);
    const double m2 = nd * dbl(0x3D90B4611A600000ULL);
    const double m3 = nd * dbl(0x3B63198A2E037073ULL);
    const double r1 = x - m1;
    const double r = r1 - m2;
    const double c2 = (r1 - r) - m2;
    const double nc = m3 - c2;
    const double cB = chl + sigma;
    const double r2 = r * r;
    const double r4 = r2 * r2;
    // Lane 0 the sine series, lane 1 the cosine series.
    const __m128d k9 = _mm_set_pd(1.0 / 40320.0, 1.0 / 362880.0);
    const __m128d k7 = _mm_set_pd(-1.0 / 720.0, -1.0 / 5040.0);
    const __m128d k5 = _mm_set_pd(1.0 / 24.0, 1.0 / 120.0);
    const __m128d k3 = _mm_set_pd(-0.5, -1.0 / 6.0);
    const __m128d vr1 = _mm_set1_pd(r1), vr = _mm_set1_pd(r), vr2 = _mm_set1_pd(r2), vr4 = _mm_set1_pd(r4);
    // Uses r1 * r in place of r * r for the highest term only.
    const __m128d inner = _mm_add_pd(_mm_mul_pd(_mm_mul_pd(vr1, k9), vr), k7);
    const __m128d q = _mm_add_pd(_mm_mul_pd(inner, vr4), _mm_add_pd(_mm_mul_pd(vr2, k5), k3));
    const __m128d factor = _mm_set_pd(shi * r2, (cB * r) * r2);
    const __m128d pq = _mm_mul_pd(q, factor);
    const double ps = _mm_cvtsd_f64(pq);
    const double pc = _mm_cvtsd_f64(_mm_unpackhi_pd(pq, pq));
    // Corrects for nc by the slope of the sine at B + r, about cB - shi * r, and adds the low part
    // of the table's sine.
    const double corr = nc * (shi * r - cB) + slo;
    const double rs = sigma * r;
    const double t = rs + shi;
    // k2 and k3v hold the rounding errors of t and hi. They are added with the small terms before
    // hi, so that the last addition does nearly all the rounding.
    const double k2 = (shi - t) + rs;
    const double med = r * chl;
    const double hi = med + t;
    const double k3v = (t - hi) + med;
    return hi + ((((corr + k2) + k3v) + ps) + pc);
}
#else
double kernel128(double x, bool cosine) {
    const uint32_t e16 = e16Of(x);
    if (e16 < 0x3DF0u) {
        if (cosine) return fma(-x, x, 1.0);
        // Rounds to x in the nearest mode. For x = -0.0 the sum is +0.0, so the sign bit has to be
        // put back.
        const double v = fma(-x, dbl(0x3BF0000000000000ULL), x);
        return dbl(bitsOf(v) | (bitsOf(x) & 0x8000000000000000ULL));
    }
    // Near 1.5 * 2^46 doubles are 1/64 apart, so adding the shift rounds x / pi to a multiple of
    // 1/64. The low bits of z are then the point number k, and kd is k / 64. For x = 1, k is 20,
    // kd is 0.3125 and r is about 0.01825. This depends on z - shift not being simplified away.
    const double shift = dbl(0x42D8000000000000ULL);
    const double z = fma(x, dbl(0x3FD45F306DC9C883ULL), shift);
    const uint32_t k = static_cast<uint32_t>(bitsOf(z));
    const double kd = z - shift;
    const uint64_t* row = trigTable128Bits + 4 * (k & 127u);
    const double ch = dbl(row[0]), sh = dbl(row[1]), sl = dbl(row[2]), cl = dbl(row[3]);
    const double r1 = fma(-kd, dbl(0x400921FB54442D18ULL), x);
    const double m2 = kd * dbl(0x3CA1A62633000000ULL);
    const double m3 = kd * dbl(0x3AA45C06E0E68948ULL);
    const double s = r1 - m2;
    const double r = s - m3;
    // Collects what the two subtractions lost, so the true argument is r + cr.
    const double cr = ((r1 - s) - m2) + ((s - r) - m3);
    const double r2 = r * r;
    const double sp = fma(fma(dbl(0xBF2A018395291DBBULL), r2, dbl(0x3F8111111106125EULL)), r2,
                            dbl(0xBFC5555555555550ULL));
    const double cp = fma(fma(dbl(0xBF56C14C01518711ULL), r2, dbl(0x3FA55555553C9847ULL)), r2,
                            dbl(0xBFDFFFFFFFFFFFE8ULL));
    if (cosine) {
        const double h = fma(-r, sh, ch);
        const double d = fma(r, ch, sh);
        const double e = fma(sh, r, h - ch);
        // The rounding error of h, subtracted in l; the sine branch forms it with the opposite
        // sign and adds it.
        const double l = fma(-r, sl, fma(-d, cr, cl)) - e;
        const double t = fma(r * sh, sp, -(ch * cp));
        return fma(-r2, t, l) + h;
    }
    const double h = fma(r, ch, sh);
    const double d = fma(-r, sh, ch);
    const double e = fma(ch, r, sh - h);
    const double l = fma(r, cl, fma(cr, d, sl)) + e;
    const double u = fma(sh, cp, (r * ch) * sp);
    return fma(r2, u, l) + h;
}
#endif

inline double kernel(double x, bool cosine) {
#if QX_LEVEL <= 3
    return kernel64(x, cosine);
#else
    return kernel128(x, cosine);
#endif
}

double entry(double x, bool cosine) {
    const uint32_t e16 = e16Of(x);
    // 0x40F5 is the last step below 2^16 * (1 + 6/16) = 90112.
    if (e16 <= 0x40F5u) return kernel(x, cosine);
    // An infinity times zero gives NaN and raises the invalid flag; a NaN stays NaN.
    if (e16 >= 0x7FF0u) return x * -0.0;
    double out[2];
    sinCos64Large(x, out, cosine ? 1 : 2);
    return cosine ? out[0] : out[1];
}

}  // namespace

double cos64(double x) { return entry(x, true); }
double sin64(double x) { return entry(x, false); }

// Filled by position, so the order must follow the struct's declaration. Swapping cos64 and sin64
// would still compile.
const WarpGeometryCores warpGeometryCores = {
    &ceil64,           &cos64,          &sin64,          &sinCos64Large,        &reduceByQuarterPi,
    &clipPolygonToRect, &fillRowSpans,  &affineMapCorners, &affineMapRealCorners, &quadConvexity,
    &quadMinMax,       &warpRowRangeAndSpans, &quadOrientation};

QX_LEVEL_END
