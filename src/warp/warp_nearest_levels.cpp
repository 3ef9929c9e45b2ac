// Nearest-neighbour affine warp through a warp plan, at each processor level:
// the five entry points and tile drivers, the tile engine (general plans
// through the span tables, translation plans through row and turn copies with
// their margins), the transparent, replicate and constant border kernels and
// the smooth-edge pass.
//
// Every destination pixel is computed from its absolute position in the
// destination the plan was made for. The border kernels evaluate the plan's
// matrix incrementally; each level has its own exact sequence of rounded
// operations:
//   levels 0, 1  one sequence per row part, the half added before truncation
//   level 2      a sequence per run, the half carried, two chains of 2k steps
//   level 3      as level 2 for clamped runs; unclamped runs four chains
//   level 4      fused starts, clamped runs two chains, unclamped runs eight
#include <emmintrin.h>
#include <math.h>
#include <string.h>

#if QX_LEVEL >= 2
#include <immintrin.h>
#endif

#include "address.h"
#include "core.h"
#include "level.h"
#include "copy/region_services.h"
#include "fused.h"
#include "warp_geometry.h"
#include "warp_nearest.h"
#include "warp_plan.h"
#include "warp_runs.h"

QX_LEVEL_BEGIN

namespace {

// Wrapping 32-bit arithmetic of the integer mapping.
inline int32_t wrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t wrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t wrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// Addresses are carried as integers: the origin of a tile's frame lies
// outside the caller's buffer, and only pixels of the tile are reached.
// Offsets are formed in the pointer's width (byteSpan), where they wrap.
inline uintptr_t at(uintptr_t base, int32_t count, int32_t unit) { return base + byteSpan(count, unit); }

// ---- layouts ------------------------------------------------------------------------------

struct Layout16uC1 {
    typedef uint16_t Sample;
    static constexpr int px = 2, channels = 1, format = 16, sampleType = 5;
    static constexpr int32_t maxValue = 65535;
};
struct Layout16uC3 {
    typedef uint16_t Sample;
    static constexpr int px = 6, channels = 3, format = 17, sampleType = 5;
    static constexpr int32_t maxValue = 65535;
};
struct Layout8uC1 {
    typedef uint8_t Sample;
    static constexpr int px = 1, channels = 1, format = 0, sampleType = 1;
    static constexpr int32_t maxValue = 255;
};
struct Layout8uC3 {
    typedef uint8_t Sample;
    static constexpr int px = 3, channels = 3, format = 1, sampleType = 1;
    static constexpr int32_t maxValue = 255;
};
struct Layout8uC4 {
    typedef uint8_t Sample;
    static constexpr int px = 4, channels = 4, format = 4, sampleType = 1;
    static constexpr int32_t maxValue = 255;
};

// Fills a region with one pixel value through the copy area's fill of the
// layout; 0, or the fill's negative code with nothing written.
template <class L>
ResultCode regionFill(const typename L::Sample* value, uintptr_t dst, int32_t step, int32_t w, int32_t h) {
    typename L::Sample v[4] = {0, 0, 0, 0};
    memcpy(v, value, sizeof(typename L::Sample) * L::channels);
    const RegionSize size = {w, h};
    ResultCode r;
    if (L::px == 2)
        r = set16uC1Entry(static_cast<uint16_t>(v[0]), reinterpret_cast<uint16_t*>(dst), step, size);
    else if (L::px == 6)
        r = fill16uC3(reinterpret_cast<const uint16_t*>(v), reinterpret_cast<uint16_t*>(dst), step, size);
    else if (L::px == 1)
        r = set8uC1Entry(static_cast<uint8_t>(v[0]), reinterpret_cast<uint8_t*>(dst), step, size);
    else if (L::px == 3)
        r = fill8uC3(reinterpret_cast<const uint8_t*>(v), reinterpret_cast<uint8_t*>(dst), step, size);
    else
        r = set8uC4Entry(reinterpret_cast<const uint8_t*>(v), reinterpret_cast<uint8_t*>(dst), step, size);
    return r >= 0 ? resultOk : r;
}

// Row start values of a kernel's first row.
inline void rowStart(const double* c, int32_t y0, double* xr, double* yr) {
    const double y = y0;
#if QX_LEVEL == 4
    *xr = fma(y, c[1], c[2]);
    *yr = fma(y, c[4], c[5]);
#else
    *xr = c[1] * y + c[2];
    *yr = c[4] * y + c[5];
#endif
}

inline const RowSpan* spanAt(const RowSpan* table, int32_t index) {
    return reinterpret_cast<const RowSpan*>(at(reinterpret_cast<uintptr_t>(table), index, sizeof(RowSpan)));
}

// ---- border kernels --------------------------------------------------------------------------

// Writes a constant pixel to column ranges of kernel rows, from 96 bytes of
// the pixel repeated (a whole number of pixels of every layout).
template <int PX>
struct BorderRow {
    static constexpr size_t kBytes = 96;
    uint8_t pattern[kBytes];

    explicit BorderRow(const void* pixel) {
        for (size_t i = 0; i < kBytes; ++i) pattern[i] = static_cast<const uint8_t*>(pixel)[i % PX];
    }

    // Columns x0 .. x1 of the row whose column 0 lies at row.
    void fill(uintptr_t row, int32_t x0, int32_t x1) const {
        if (x0 > x1) return;
        uintptr_t d = row + byteSpan(x0, PX);
        size_t n = static_cast<size_t>(x1 - x0 + 1) * PX;
        for (; n >= kBytes; n -= kBytes, d += kBytes) memcpy(reinterpret_cast<void*>(d), pattern, kBytes);
        memcpy(reinterpret_cast<void*>(d), pattern, n);
    }
};

// The transparent kernel leaves a pixel whose index, as its sequence gives
// it, lies outside the source as it was, like every pixel outside the spans.
template <int PX>
ResultCode transparentKernel(uintptr_t src, int32_t srcStep, uintptr_t dstRow, int32_t dstStep, int32_t firstX,
                             int32_t lastX, int32_t firstRow, int32_t lastRow, const RowSpan* spans,
                             const double* c, int32_t maxX, int32_t maxY) {
    if (lastRow < firstRow) return resultNoOverlap;
    double xr, yr;
    rowStart(c, firstRow, &xr, &yr);
    bool wrote = false;
    RowTarget<PX> t = {src, srcStep, dstRow, maxX, maxY};
    for (int32_t r = firstRow; r <= lastRow; ++r) {
        const RowSpan sp = *spanAt(spans, r - firstRow);
        const int32_t a = maxI(sp.first, firstX), b = minI(sp.last, lastX);
        if (a <= b) {
            wrote = true;
            spanRun<PX, guardSkip>(t, a, b, xr, yr, c);
        }
        xr = xr + c[1];
        yr = yr + c[4];
        t.dstRow += byteSpan(dstStep, 1);
    }
    return wrote ? resultOk : resultNoOverlap;
}

template <int PX>
ResultCode replicateKernel(uintptr_t src, int32_t srcStep, uintptr_t dstRow, int32_t dstStep, int32_t firstX,
                           int32_t lastX, int32_t firstRow, int32_t lastRow, int32_t innerFirst, int32_t innerLast,
                           const RowSpan* innerSpans, const double* c, int32_t maxX, int32_t maxY) {
    double xr, yr;
    rowStart(c, firstRow, &xr, &yr);
    RowTarget<PX> t = {src, srcStep, dstRow, maxX, maxY};
    for (int32_t r = firstRow; r <= lastRow; ++r) {
        const bool inner = r >= innerFirst && r <= innerLast;
        clampedRow<PX>(t, firstX, lastX, inner, spanAt(innerSpans, r - innerFirst), xr, yr, c, true);
        xr = xr + c[1];
        yr = yr + c[4];
        t.dstRow += byteSpan(dstStep, 1);
    }
    return resultOk;
}

template <int PX>
ResultCode constantKernel(uintptr_t src, int32_t srcStep, uintptr_t dstRow, int32_t dstStep, int32_t firstX,
                          int32_t lastX, int32_t outerFirst, int32_t outerLast, const RowSpan* outerSpans,
                          int32_t innerFirst, int32_t innerLast, const RowSpan* innerSpans, const double* c,
                          int32_t maxX, int32_t maxY, const BorderRow<PX>& border) {
    if (outerLast < outerFirst) return resultOk;
    double xr, yr;
    rowStart(c, outerFirst, &xr, &yr);
    RowTarget<PX> t = {src, srcStep, dstRow, maxX, maxY};
    for (int32_t r = outerFirst; r <= outerLast; ++r) {
        const RowSpan os = *spanAt(outerSpans, r - outerFirst);
        const int32_t lastC = minI(os.last, lastX);
        const int32_t s = os.first > lastC ? lastX + 1 : maxI(os.first, firstX);
        if (s > lastC) {
            border.fill(t.dstRow, firstX, lastX);  // no span in the tile
        } else {
            border.fill(t.dstRow, firstX, s - 1);
            border.fill(t.dstRow, lastC + 1, lastX);
            const bool inner = r >= innerFirst && r <= innerLast;
            clampedRow<PX>(t, s, lastC, inner, spanAt(innerSpans, r - innerFirst), xr, yr, c, false);
        }
        xr = xr + c[1];
        yr = yr + c[4];
        t.dstRow += byteSpan(dstStep, 1);
    }
    return resultOk;
}

}  // namespace

// ---- translation and turn copies ---------------------------------------------------------------
//
// The copies move whole pixels and nothing else. Every move loads before it
// stores, one after another in the order stated, so a row whose source and
// destination overlap gives the bytes of that order; only rows that lie
// apart from their source are copied in groups (vector registers, unrolled
// runs), which write the same bytes in another order.

namespace {

// The rows of a shift copy, each row through `copy`: one call per row, or
// for a row of more than 2^30 bytes one call per piece of 2^30 bytes from
// the row's start, the last piece holding the rest.
template <class Copy>
inline ResultCode shiftCopyRowsWith(Copy copy, uintptr_t src, int32_t srcStep, uintptr_t dst, int32_t dstStep,
                                    int32_t rowBytes, int32_t rows) {
    if (src == 0 || dst == 0) return resultNullPointer;
    if (rowBytes <= 0 || rows <= 0) return resultBadSize;
    constexpr int32_t piece = 1 << 30;
    ResultCode last = resultOk;
    for (int32_t r = 0; r < rows; ++r) {
        const uintptr_t s = src + byteSpan(r, srcStep);
        const uintptr_t d = dst + byteSpan(r, dstStep);
        if (rowBytes <= piece) {
            last = copy(reinterpret_cast<const void*>(s), reinterpret_cast<void*>(d), rowBytes);
            continue;
        }
        // A row in pieces gives the last negative status among them, else 0.
        // Every row of more than 2^30 bytes goes to the row copy in pieces of
        // 2^30 bytes, as that copy's contract says (Longest = the piece).
        last = resultOk;
        inLongPieces<piece, 1, piece>(uint64_t(rowBytes), [&](uintptr_t at, int32_t n) {
            const ResultCode p = copy(reinterpret_cast<const void*>(s + at), reinterpret_cast<void*>(d + at), n);
            if (p < 0) last = p;
        });
    }
    return last;
}

}  // namespace

ResultCode warpShiftCopyRows(uintptr_t src, int32_t srcStep, uintptr_t dst, int32_t dstStep, int32_t rowBytes,
                             int32_t rows) {
    const auto copy = [](const void* s, void* d, int32_t n) { return copyBytesChecked(s, d, n); };
    return shiftCopyRowsWith(copy, src, srcStep, dst, dstStep, rowBytes, rows);
}

ResultCode warpShiftCopyRowsThrough(WarpRowPieceCopyFn copy, uintptr_t src, int32_t srcStep, uintptr_t dst,
                                    int32_t dstStep, int32_t rowBytes, int32_t rows) {
    return shiftCopyRowsWith(copy, src, srcStep, dst, dstStep, rowBytes, rows);
}

namespace {

template <class T>
inline T loadAt(uintptr_t a) {
    T v;
    memcpy(&v, reinterpret_cast<const void*>(a), sizeof v);
    return v;
}
template <class T>
inline void storeAt(uintptr_t a, T v) {
    memcpy(reinterpret_cast<void*>(a), &v, sizeof v);
}

// Moves one pixel sample by sample, in channel order (16-bit samples keep
// their two bytes together).
template <int PX>
inline void moveSamples(uintptr_t d, uintptr_t s) {
    constexpr int bytes = (PX == 2 || PX == 6) ? 2 : 1;
    for (int c = 0; c < PX; c += bytes) {
        if (bytes == 2)
            storeAt<uint16_t>(d + c, loadAt<uint16_t>(s + c));
        else
            storeAt<uint8_t>(d + c, loadAt<uint8_t>(s + c));
    }
}

// The unit of the single loops of the unrolled and vector paths: one sample,
// or for four-byte pixels one 32-bit word.
template <int PX>
inline void moveUnit(uintptr_t d, uintptr_t s) {
    if (PX == 4)
        storeAt<uint32_t>(d, loadAt<uint32_t>(s));
    else
        moveSamples<PX>(d, s);
}

// Moves one pixel whose source and destination bytes do not overlap: the
// same bytes as moveSamples, in two loads and two stores for three- and
// six-byte pixels where moveSamples takes three of each.
template <int PX>
inline void movePixel(uintptr_t d, uintptr_t s) {
    memcpy(reinterpret_cast<void*>(d), reinterpret_cast<const void*>(s), PX);
}

// Byte distances of the copies in the pointer's width: only the low bits of
// k * step reach an address, so the product wraps there (on a 32-bit target
// one multiply, not a 64-bit one).
inline uintptr_t distance(int32_t step) { return byteSpan(step, 1); }
inline uintptr_t pixelAt(uintptr_t base, int32_t k, int32_t step) { return base + byteSpan(k, step); }

// Whether the byte ranges [a, a + aBytes) and [b, b + bBytes) share no byte
// on the circle of 32-bit addresses: neither starts inside the other. Two
// ranges of 2^32 bytes or more together always share one.
inline bool rangesApart(uintptr_t a, uint64_t aBytes, uintptr_t b, uint64_t bBytes) {
    static_assert(sizeof(uintptr_t) == 4, "the ranges lie on the circle of 32-bit addresses");
    if (aBytes + bBytes > (uint64_t(1) << 32)) return false;
    // Both sizes are below 2^32 now: 32-bit compares.
    return static_cast<uint32_t>(b - a) >= static_cast<uint32_t>(aBytes) &&
           static_cast<uint32_t>(a - b) >= static_cast<uint32_t>(bBytes);
}

// The lowest byte offset and the byte count of the span that `count` places
// `stride` bytes apart cover from a base (stride of either sign).
inline int64_t spanLow(int32_t count, int64_t stride) {
    const int64_t reach = (count - 1) * stride;
    return reach < 0 ? reach : 0;
}
inline uint64_t spanBytes(int32_t count, int64_t stride) {
    const int64_t reach = (count - 1) * stride;
    return static_cast<uint64_t>(reach < 0 ? -reach : reach);
}

// Whether the cols * px bytes of a row at d share no byte with the source
// bytes it reads, the pixels at s, s + step, ... (step of either sign),
// taken as the one range from the lowest to the end of the highest.
inline bool bytesApart(uintptr_t s, uintptr_t d, int32_t cols, int32_t step, int32_t px) {
    return rangesApart(s + static_cast<uintptr_t>(spanLow(cols, step)), spanBytes(cols, step) + px, d,
                       static_cast<uint64_t>(cols) * static_cast<uint64_t>(px));
}

// Whether every row of a strip lies apart from every source pixel the strip
// reads: row i of cols pixels at d + i * dstStep reads the pixels at
// s + i * srcRowBytes + k * step. The bounding ranges of both sides are
// compared, so a strip whose ranges interleave is not called apart even
// where each row is; its rows are then tested one by one.
inline bool stripApart(uintptr_t s, uintptr_t d, int32_t rows, int32_t cols, int32_t step, int64_t srcRowBytes,
                       int32_t dstStep, int32_t px) {
    const uintptr_t srcLow = s + static_cast<uintptr_t>(spanLow(cols, step) + spanLow(rows, srcRowBytes));
    const uint64_t srcBytes = spanBytes(cols, step) + spanBytes(rows, srcRowBytes) + static_cast<uint64_t>(px);
    const uintptr_t dstLow = d + static_cast<uintptr_t>(spanLow(rows, dstStep));
    const uint64_t dstBytes = spanBytes(rows, dstStep) + static_cast<uint64_t>(cols) * static_cast<uint64_t>(px);
    return rangesApart(srcLow, srcBytes, dstLow, dstBytes);
}

// The pair loop: destination pixel k of the row at d takes the pixel at
// s + k * step. Two pixels per step and the odd one alone; four-byte pixels
// move as 32-bit words when s and d are both multiples of 4, else byte by
// byte, one pixel per step. Three- and six-byte pixels of a row that lies
// apart from its source move whole (movePixel, in apartPairs), the others
// sample by sample.
//
// pairLoop is the loop itself, inlined into the loops over the rows of the
// copies that take it for every row (the half turn, and the strips that
// may not group), where a call per row of a 16-column strip would cost as
// much as its copies; pairRow is the one out-of-line form, for the rows of
// strips that choose a method row by row.
//
template <int PX>
inline __attribute__((always_inline)) void apartPairs(uintptr_t s, uintptr_t d, int32_t cols, int32_t step) {
    const uintptr_t next = distance(step);
    int32_t k = 0;
    for (; k + 1 < cols; k += 2, s += 2 * next) {
        movePixel<PX>(d + static_cast<uintptr_t>(k) * PX, s);
        movePixel<PX>(d + static_cast<uintptr_t>(k + 1) * PX, s + next);
    }
    if (k < cols) movePixel<PX>(d + static_cast<uintptr_t>(k) * PX, s);
}

// The W pixels of a row of a whole strip of a quarter turn (W even, fixed at
// compile time) that move as one unit (one, two or four bytes), in pairs
// unrolled whole, so that the row has no loop of its own: a loop of 8 or 16
// pairs ends on every row, and at some addresses of the code that end was
// mispredicted on every row (the 16-bit turn by 270 degrees took 1.7 times
// as long at any level whose copy landed there). Three- and six-byte pixels
// keep the pair loop; unrolled, their rows took 1.03 to 1.06 times as long.
// The even and the odd columns' source addresses (even, and odd = even +
// the step) each walk in a register of their own, by two steps a pair, and
// are left W steps on, so that the caller can walk them on to its next row:
// with the row's start and the step's multiples left to the compiler, the
// 32-bit code had a register too few and kept the step on the stack at some
// levels and not at others (the turns by 270 degrees took 1.05 to 1.06
// times as long at levels 2 to 4 as at level 1); walking, those turns take
// 0.77 to 0.93 of the time before at every level.
template <int PX, int32_t W>
inline __attribute__((always_inline)) void wholePairs(uintptr_t& even, uintptr_t& odd, uintptr_t d, uintptr_t two) {
    static_assert(W % 2 == 0 && W <= 32, "whole pairs, unrolled");
#pragma GCC unroll 16
    for (int32_t k = 0; k < W; k += 2) {
        moveUnit<PX>(d + static_cast<uintptr_t>(k) * PX, even);
        moveUnit<PX>(d + static_cast<uintptr_t>(k + 1) * PX, odd);
        even = inOwnRegister(even + two);
        odd = inOwnRegister(odd + two);
    }
}

template <int PX>
inline __attribute__((always_inline)) void pairLoop(uintptr_t s, uintptr_t d, int32_t cols, int32_t step) {
    const uintptr_t next = distance(step);
    if (PX == 4 && ((s | d) & 3) != 0) {
        for (int32_t k = 0; k < cols; ++k, s += next) moveSamples<PX>(d + static_cast<uintptr_t>(k) * PX, s);
        return;
    }
    if ((PX == 3 || PX == 6) && bytesApart(s, d, cols, step, PX)) {
        apartPairs<PX>(s, d, cols, step);
        return;
    }
    int32_t k = 0;
    for (; k + 1 < cols; k += 2, s += 2 * next) {
        moveUnit<PX>(d + static_cast<uintptr_t>(k) * PX, s);
        moveUnit<PX>(d + static_cast<uintptr_t>(k + 1) * PX, s + next);
    }
    if (k < cols) moveUnit<PX>(d + static_cast<uintptr_t>(k) * PX, s);
}

template <int PX>
__attribute__((noinline)) void pairRow(uintptr_t s, uintptr_t d, int32_t cols, int32_t step) {
    pairLoop<PX>(s, d, cols, step);
}

// Destination columns from .. to - 1 of a row, one unit at a time.
template <int PX>
inline void singleRun(uintptr_t s, uintptr_t d, int32_t from, int32_t to, int32_t step) {
    s = pixelAt(s, from, step);
    for (int32_t k = from; k < to; ++k, s += distance(step)) moveUnit<PX>(d + static_cast<uintptr_t>(k) * PX, s);
}

// Whether a row of `cols` pixels at d lies apart from the source pixels it
// reads (s, s + step, ...; step > 0). Addresses compare unsigned, their
// distance is taken as a signed 32-bit value; equal addresses overlap.
inline bool rowApart(uintptr_t s, uintptr_t d, int32_t cols, int32_t step, int32_t px) {
    // The distance of two addresses is their difference as a 32-bit value.
    static_assert(sizeof(uintptr_t) == 4, "the distance test takes addresses of 32 bits");
    if (s > d) return static_cast<int32_t>(static_cast<uint32_t>(s - d)) >= static_cast<int64_t>(cols) * px;
    if (s < d)
        return static_cast<int32_t>(static_cast<uint32_t>(d - s)) >=
               static_cast<int64_t>(cols - 1) * step + px;
    return false;
}

// Whether every row of a strip passes rowMethodApart's test: row i of cols
// pixels at d + i * dstStep reads s + i * srcRowBytes + k * step (step > 0).
// Taken in 64 bits, the rows' addresses and the distance between a row and
// its source change by the same amount from one row to the next; so when
// the first and the last rows' addresses stay within the 32-bit range, and
// both rows lie apart on the same side of their sources, at a distance below
// 2^31, every row between lies so too. Otherwise the rows are tested one by
// one.
template <int PX>
inline bool stripRowsApart(uintptr_t s, uintptr_t d, int32_t rows, int32_t cols, int32_t step, uintptr_t srcRowBytes,
                           int32_t dstStep) {
    constexpr int32_t px = PX;
    // Four-byte pixels group only from rows whose both starts lie on a
    // 4-byte boundary: every row's, when the first row's and both steps do.
    if (PX == 4 && ((s | d | srcRowBytes | static_cast<uintptr_t>(dstStep)) & 3) != 0) return false;
    const int64_t last = rows - 1, range = int64_t(1) << 32, far = int64_t(1) << 31;
    const int64_t r0 = static_cast<int64_t>(s), d0 = static_cast<int64_t>(d);
    const int64_t r1 = r0 + last * static_cast<int64_t>(static_cast<intptr_t>(srcRowBytes));
    const int64_t d1 = d0 + last * dstStep;
    if (r1 < 0 || r1 >= range || d1 < 0 || d1 >= range) return false;
    const int64_t below = int64_t(cols) * px, above = int64_t(cols - 1) * step + px;
    auto apart = [&](int64_t r, int64_t t) {
        return r > t ? r - t < far && r - t >= below : t - r < far && t - r >= above;
    };
    return ((r0 > d0) == (r1 > d1)) && r0 != d0 && r1 != d1 && apart(r0, d0) && apart(r1, d1);
}

// The method of rows that lie apart: the unrolled runs of level 1 and the
// vector paths of levels 2 to 4, for the layouts that have them.
template <int PX>
constexpr int32_t groupedMethod() {
    if (PX == 3 || PX == 6 || QX_LEVEL == 0) return turnRowPairs;
    if (QX_LEVEL == 1) return PX <= 2 ? turnRowUnrolled : turnRowPairs;
    return turnRowVector;
}

// Pixels per store of the vector path: 16 bytes, 32 at level 4 for the
// one-sample layouts.
template <int PX>
constexpr int32_t groupPixels() {
    return (QX_LEVEL == 4 && PX != 4) ? 32 / PX : 16 / PX;
}

// How the grouped method places its groups in a row, one rule per level.
enum GroupRule {
    groupsNone,      // level 0, and layouts without a grouped method
    groupsOfEight,   // level 1: runs of eight from column 0
    groupsPeeled,    // levels 2, 3: after a peel that puts the stores on
                     // 16-byte boundaries of the destination; a 16-bit row
                     // at an odd address has none
    groupsFromZero,  // level 4: groups from column 0, stored wherever they fall
};

template <int PX>
constexpr GroupRule groupRule() {
    if (groupedMethod<PX>() == turnRowPairs) return groupsNone;
    if (QX_LEVEL == 1) return groupsOfEight;
    return QX_LEVEL == 4 ? groupsFromZero : groupsPeeled;
}

// The columns first .. end - 1 of a row that the grouped method copies in
// whole groups (none: first = end = 0); the single loop takes the others.
template <int PX>
void groupSpan(uintptr_t d, int32_t cols, int32_t* first, int32_t* end) {
    *first = 0, *end = 0;
    constexpr GroupRule rule = groupRule<PX>();
    if constexpr (rule == groupsOfEight) {
        *end = cols - cols % 8;
    } else if constexpr (rule != groupsNone) {
        constexpr int32_t g = groupPixels<PX>();
        int32_t peel = 0;
        if constexpr (rule == groupsPeeled) {
            if (PX == 2 && (d & 1) != 0) return;
            const int32_t misalign = static_cast<int32_t>(d & 15);
            peel = misalign == 0 ? 0 : (16 - misalign) / PX;
        }
        if (cols < peel + g) return;
        *first = peel;
        *end = cols - (cols - peel) % g;
    }
    (void)d;
    (void)cols;
}

#if QX_LEVEL == 1
// Level 1's unrolled path: runs of eight pixels, then the remaining one to
// seven through a table of entry points. The source walks one step per pixel
// in one register: the empty asm keeps the compiler from splitting the walk
// into a pointer per pixel of the run, which on a 32-bit target spills them
// and costs more than the copies.
template <int PX, int N>
void unrolledRun(uintptr_t s, uintptr_t d, int32_t step) {
#pragma GCC unroll 8
    for (int k = 0; k < N; ++k) {
        moveSamples<PX>(d + static_cast<uintptr_t>(k) * PX, s);
        s += distance(step);
        asm("" : "+r"(s));
    }
}

template <int PX>
void unrolledRow(uintptr_t s, uintptr_t d, int32_t cols, int32_t step) {
    typedef void (*Run)(uintptr_t, uintptr_t, int32_t);
    static const Run remainder[7] = {&unrolledRun<PX, 1>, &unrolledRun<PX, 2>, &unrolledRun<PX, 3>,
                                     &unrolledRun<PX, 4>, &unrolledRun<PX, 5>, &unrolledRun<PX, 6>,
                                     &unrolledRun<PX, 7>};
    int32_t first, end;
    groupSpan<PX>(d, cols, &first, &end);
    for (int32_t k = 0; k < end; k += 8) {
        unrolledRun<PX, 8>(s, d, step);
        s = pixelAt(s, 8, step);
        d += 8 * PX;
    }
    if (cols != end) remainder[cols - end - 1](s, d, step);
}
#endif

#if QX_LEVEL >= 2
// Lanes 0 .. N - 1 of a vector from the units at s, s + stride, ...: the
// first by MOVD, the others by PINSRB, PINSRW or PINSRD. Lane I reads the
// unit one stride past lane I - 1's (a, advanced lane by lane in one
// register, as in the unrolled runs).
template <int PX, int I, int N>
inline __m128i insertLanes(__m128i v, uintptr_t a, uintptr_t stride) {
    if constexpr (I == N) {
        return v;
    } else {
        a += stride;
        asm("" : "+r"(a));
        if constexpr (PX == 1)
            v = _mm_insert_epi8(v, loadAt<uint8_t>(a), I);
        else if constexpr (PX == 2)
            v = _mm_insert_epi16(v, loadAt<uint16_t>(a), I);
        else
            v = _mm_insert_epi32(v, static_cast<int32_t>(loadAt<uint32_t>(a)), I);
        return insertLanes<PX, I + 1, N>(v, a, stride);
    }
}

template <int PX, int N>
inline __m128i gatherLanes(uintptr_t s, int32_t stride) {
    const int32_t first = PX == 1   ? loadAt<uint8_t>(s)
                          : PX == 2 ? loadAt<uint16_t>(s)
                                    : static_cast<int32_t>(loadAt<uint32_t>(s));
    return insertLanes<PX, 1, N>(_mm_cvtsi32_si128(first), s, distance(stride));
}

// Sixteen bytes of destination from the 16 / PX pixels at s, s + step, ...
// Four-byte pixels, and level 3 for the others, gather the even and the odd
// columns into two vectors and interleave them; levels 2 and 4 insert the
// columns in order.
template <int PX>
inline __m128i gather16(uintptr_t s, int32_t step) {
    constexpr int n = 16 / PX;
    if constexpr (PX == 4 || QX_LEVEL == 3) {
        const int32_t twice = static_cast<int32_t>(static_cast<uint32_t>(step) * 2u);
        const __m128i even = gatherLanes<PX, n / 2>(s, twice);
        const __m128i odd = gatherLanes<PX, n / 2>(pixelAt(s, 1, step), twice);
        if constexpr (PX == 1)
            return _mm_unpacklo_epi8(even, odd);
        else if constexpr (PX == 2)
            return _mm_unpacklo_epi16(even, odd);
        else
            return _mm_unpacklo_epi32(even, odd);
    } else {
        return gatherLanes<PX, n>(s, step);
    }
}

// One group: gathered into vector registers, written by one unaligned store.
template <int PX>
inline void storeGroup(uintptr_t s, uintptr_t d, int32_t step) {
#if QX_LEVEL == 4
    if constexpr (PX != 4) {
        const __m128i lo = gather16<PX>(s, step);
        const __m128i hi = gather16<PX>(pixelAt(s, 16 / PX, step), step);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                            _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1));
        return;
    }
#endif
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), gather16<PX>(s, step));
}

// The vector path of one row: the single loop before and after the groups.
template <int PX>
void vectorRow(uintptr_t s, uintptr_t d, int32_t cols, int32_t step) {
    constexpr int32_t g = groupPixels<PX>();
    int32_t first, end;
    groupSpan<PX>(d, cols, &first, &end);
    singleRun<PX>(s, d, 0, first, step);
    const uintptr_t group = distance(g) * distance(step);
    uintptr_t a = pixelAt(s, first, step);
    for (int32_t k = first; k < end; k += g, a += group) storeGroup<PX>(a, d + static_cast<uintptr_t>(k) * PX, step);
    singleRun<PX>(s, d, end, cols, step);
}
#endif

// The method of one row of a strip whose columns and step allow grouping:
// the grouped method when the row lies apart from its source (four-byte
// pixels also need both starts on a 4-byte boundary), else the pair loop.
template <int PX>
inline __attribute__((always_inline)) int32_t rowMethodApart(uintptr_t s, uintptr_t d, int32_t cols, int32_t step) {
    // Four-byte pixels off a 4-byte boundary move bytes in the pair loop.
    if (PX == 4 && ((s | d) & 3) != 0) return turnRowPairs;
    return rowApart(s, d, cols, step, PX) ? groupedMethod<PX>() : turnRowPairs;
}

// Whether the rows of a strip may take the grouped method at all: a layout
// and level that have one, more than six columns and a positive step.
template <int PX>
inline bool stripMayGroup(int32_t cols, int32_t step) {
    return groupedMethod<PX>() != turnRowPairs && cols > 6 && step > 0;
}

// The method of a row of a strip: the pair loop for every row of a strip
// that may not group, else the row's own method.
template <int PX>
inline __attribute__((always_inline)) int32_t rowMethodOf(bool mayGroup, uintptr_t s, uintptr_t d, int32_t cols,
                                                          int32_t step) {
    return mayGroup ? rowMethodApart<PX>(s, d, cols, step) : turnRowPairs;
}

// Copies one row of a strip by the method given.
template <int PX>
inline __attribute__((always_inline)) void copyRowBy(int32_t method, uintptr_t s, uintptr_t d, int32_t cols,
                                                     int32_t step) {
    switch (method) {
#if QX_LEVEL == 1
    case turnRowUnrolled:
        unrolledRow<PX>(s, d, cols, step);
        return;
#endif
#if QX_LEVEL >= 2
    case turnRowVector:
        vectorRow<PX>(s, d, cols, step);
        return;
#endif
    default:
        pairRow<PX>(s, d, cols, step);
    }
}

// Layout index of the tables from the pixel size, and back.
constexpr int turnLayoutOf(int px) {
    return px == 2 ? turn16uC1 : px == 6 ? turn16uC3 : px == 1 ? turn8uC1 : px == 3 ? turn8uC3 : turn8uC4;
}
constexpr int pixelBytesOf(int layout) {
    return layout == turn16uC1 ? 2 : layout == turn16uC3 ? 6 : layout == turn8uC1 ? 1 : layout == turn8uC3 ? 3 : 4;
}

}  // namespace

template <int PX>
int32_t warpQuarterTurnRowMethod(uintptr_t rowSrc, uintptr_t rowDst, int32_t cols, int32_t srcStepPerColumn) {
    return rowMethodOf<PX>(stripMayGroup<PX>(cols, srcStepPerColumn), rowSrc, rowDst, cols, srcStepPerColumn);
}

template <int PX>
void warpQuarterTurnRowGroups(uintptr_t rowDst, int32_t cols, int32_t* first, int32_t* end) {
    groupSpan<PX>(rowDst, cols, first, end);
}

// Whether warpQuarterTurnRows takes the grouped method for every row of the
// strip without testing each row (the library's own tests compare it with
// each row's method).
template <int PX>
bool warpQuarterTurnStripApart(uintptr_t src, uintptr_t dst, int32_t rows, int32_t cols, int32_t srcStepPerColumn,
                               int32_t dstStep, int32_t srcPixelsPerRow) {
    return rows > 0 && stripMayGroup<PX>(cols, srcStepPerColumn) &&
           stripRowsApart<PX>(src, dst, rows, cols, srcStepPerColumn, byteSpan(srcPixelsPerRow, PX), dstStep);
}

// The rows of a strip that may not group: the pair loop for every row.
// Inlined into the turn's loop over whole strips, which give their width as
// W (cols is then W). Through a call per strip, with a row loop that
// reloads the width from memory, the turns with a negative step (which
// never group) took 7-10 % longer at the levels that have a grouped method
// than at level 0, whose strips always inline.
template <int PX, int32_t W = 0>
inline __attribute__((always_inline)) void pairStripRows(uintptr_t src, uintptr_t dst, int32_t rows, int32_t cols,
                                                         int32_t srcStepPerColumn, int32_t dstStep,
                                                         int32_t srcPixelsPerRow) {
    const uintptr_t nextSrc = byteSpan(srcPixelsPerRow, PX), nextDst = distance(dstStep);
    // Rows apart from the whole strip's source need no test of their own.
    if ((PX == 3 || PX == 6) && stripApart(src, dst, rows, cols, srcStepPerColumn,
                                           static_cast<int64_t>(srcPixelsPerRow) * PX, dstStep, PX)) {
        for (int32_t i = 0; i < rows; ++i, src += nextSrc, dst += nextDst)
            apartPairs<PX>(src, dst, cols, srcStepPerColumn);
        return;
    }
    if constexpr (W > 0 && PX != 3 && PX != 6) {
        // The walks go on from one row to the next, so that neither the
        // row's start nor its step need stay in a register while it runs.
        const uintptr_t next = distance(srcStepPerColumn), two = 2 * next;
        const uintptr_t rowToRow = nextSrc - static_cast<uintptr_t>(W) * next;
        uintptr_t even = src, odd = src + next;
        for (int32_t i = 0; i < rows; ++i, dst += nextDst, even += rowToRow, odd += rowToRow) {
            if (PX == 4 && ((even | dst) & 3) != 0) {
                pairLoop<PX>(even, dst, W, srcStepPerColumn);
                even += static_cast<uintptr_t>(W) * next;
                odd += static_cast<uintptr_t>(W) * next;
                continue;
            }
            wholePairs<PX, W>(even, odd, dst, two);
        }
        return;
    }
    for (int32_t i = 0; i < rows; ++i, src += nextSrc, dst += nextDst)
        pairLoop<PX>(src, dst, cols, srcStepPerColumn);
}

// The rows of a strip that may group, each copied by the method its own
// test gives. W > 0: a whole strip of W columns (cols is W), inlined into
// level 1's loop over whole strips, whose rows that take the unrolled path
// then run their W / 8 runs of eight inline, with no remainder. Through the
// out-of-line row, the 8-bit turn by 90 degrees took 1.35 times as long at
// level 1 as at level 0. Levels 2 to 4 keep the strip out of line: inlined
// there, the vector paths of the one-sample layouts took 1.06 to 1.21 times
// as long.
template <int PX, int32_t W = 0>
inline __attribute__((always_inline)) void groupStripRows(uintptr_t src, uintptr_t dst, int32_t rows, int32_t cols,
                                                          int32_t srcStepPerColumn, int32_t dstStep,
                                                          int32_t srcPixelsPerRow) {
    const uintptr_t nextSrc = byteSpan(srcPixelsPerRow, PX), nextDst = distance(dstStep);
#if QX_LEVEL == 1
    if constexpr (W > 0 && W % 8 == 0) {
        // A row that takes the unrolled path runs its W / 8 groups of eight
        // here, the even and the odd columns' addresses walking on from one
        // group to the next and on to the next row, so that neither the
        // row's start nor its step need stay in a register while it runs.
        // When every row of the strip passes the distance test, no row
        // tests on its own: the test of each row took about a tenth of the
        // strip's time.
        const bool everyRowApart = stripRowsApart<PX>(src, dst, rows, cols, srcStepPerColumn, nextSrc, dstStep);
        const uintptr_t next = distance(srcStepPerColumn), two = 2 * next, across = static_cast<uintptr_t>(W) * next;
        uintptr_t even = src, odd = src + next;
        for (int32_t i = 0; i < rows; ++i, dst += nextDst, even += nextSrc - across, odd += nextSrc - across) {
            const int32_t method =
                everyRowApart ? turnRowUnrolled : rowMethodOf<PX>(true, even, dst, cols, srcStepPerColumn);
            if (method == turnRowUnrolled) {
#pragma GCC unroll 4
                for (int32_t k = 0; k < W; k += 8)
                    wholePairs<PX, 8>(even, odd, dst + static_cast<uintptr_t>(k) * PX, two);
            } else {
                copyRowBy<PX>(method, even, dst, cols, srcStepPerColumn);
                even += across;
                odd += across;
            }
        }
        return;
    }
#endif
    const bool everyRowApart = stripRowsApart<PX>(src, dst, rows, cols, srcStepPerColumn, nextSrc, dstStep);
    for (int32_t i = 0; i < rows; ++i, src += nextSrc, dst += nextDst)
        copyRowBy<PX>(everyRowApart ? groupedMethod<PX>() : rowMethodOf<PX>(true, src, dst, cols, srcStepPerColumn),
                      src, dst, cols, srcStepPerColumn);
}

// One strip of a quarter turn: destination row i reads the source column at
// src + i * srcPixelsPerRow pixels, a row of the source per destination column.
// Each row is copied by the method that warpQuarterTurnRowMethod reports.
template <int PX>
void warpQuarterTurnRows(uintptr_t src, uintptr_t dst, int32_t rows, int32_t cols, int32_t srcStepPerColumn,
                         int32_t dstStep, int32_t srcPixelsPerRow) {
    if (rows <= 0 || cols <= 0) return;
    // The strip's columns and step decide for every row at once; only rows
    // of a strip that may group are tested one by one.
    if (!stripMayGroup<PX>(cols, srcStepPerColumn)) {
        pairStripRows<PX>(src, dst, rows, cols, srcStepPerColumn, dstStep, srcPixelsPerRow);
        return;
    }
#if QX_LEVEL == 1
    groupStripRows<PX>(src, dst, rows, cols, srcStepPerColumn, dstStep, srcPixelsPerRow);
#else
    // groupStripRows's loop without level 1's part, written out: called
    // here, it changed how GCC compiled the other levels' turns.
    // A strip whose every row lies apart from its source tests no row.
    const uintptr_t nextSrc = byteSpan(srcPixelsPerRow, PX), nextDst = distance(dstStep);
    const bool everyRowApart = stripRowsApart<PX>(src, dst, rows, cols, srcStepPerColumn, nextSrc, dstStep);
    for (int32_t i = 0; i < rows; ++i, src += nextSrc, dst += nextDst)
        copyRowBy<PX>(everyRowApart ? groupedMethod<PX>() : rowMethodOf<PX>(true, src, dst, cols, srcStepPerColumn),
                      src, dst, cols, srcStepPerColumn);
#endif
}

// Quarter turn in strips of columns (32 for one-sample pixels, else 16), so
// that one strip reads only as many source rows as it has columns.
template <int PX>
void warpQuarterTurn(uintptr_t src, uintptr_t dst, int32_t rows, int32_t cols, int32_t srcStepPerColumn,
                     int32_t dstStep, int32_t srcPixelsPerRow) {
    if (rows <= 0 || cols <= 0) return;
    constexpr int32_t width = (PX == 1 || PX == 2) ? 32 : 16;
    int32_t done = 0;
    // Whole strips share one answer to whether they may group.
    const bool mayGroup = stripMayGroup<PX>(width, srcStepPerColumn);
    while (cols - done >= width) {
        if (!mayGroup) {
            pairStripRows<PX, width>(src, dst, rows, width, srcStepPerColumn, dstStep, srcPixelsPerRow);
        } else {
            if constexpr (QX_LEVEL == 1)
                groupStripRows<PX, width>(src, dst, rows, width, srcStepPerColumn, dstStep, srcPixelsPerRow);
            else
                warpQuarterTurnRows<PX>(src, dst, rows, width, srcStepPerColumn, dstStep, srcPixelsPerRow);
        }
        dst += byteSpan(width, PX);
        src += byteSpan(width, srcStepPerColumn);
        done += width;
    }
    if (done != cols)
        warpQuarterTurnRows<PX>(src, dst, rows, cols - done, srcStepPerColumn, dstStep, srcPixelsPerRow);
}

// Half turn: destination row r reads the source row r rows above pSrcStart,
// from pSrcStart's column leftwards: the pair loop walking back one pixel.
template <int PX>
void warpHalfTurn(uintptr_t src, uintptr_t dst, int32_t rows, int32_t cols, int32_t srcStep, int32_t dstStep) {
    if ((PX == 3 || PX == 6) && stripApart(src, dst, rows, cols, -PX, -static_cast<int64_t>(srcStep), dstStep, PX)) {
        for (int32_t r = 0; r < rows; ++r)
            apartPairs<PX>(src - byteSpan(r, srcStep), dst + byteSpan(r, dstStep), cols, -PX);
        return;
    }
    for (int32_t r = 0; r < rows; ++r) pairLoop<PX>(src - byteSpan(r, srcStep), dst + byteSpan(r, dstStep), cols, -PX);
}

#define QX_TURN_FORMS(PX)                                                                                          \
    template int32_t warpQuarterTurnRowMethod<PX>(uintptr_t, uintptr_t, int32_t, int32_t);                        \
    template void warpQuarterTurnRowGroups<PX>(uintptr_t, int32_t, int32_t*, int32_t*);                           \
    template bool warpQuarterTurnStripApart<PX>(uintptr_t, uintptr_t, int32_t, int32_t, int32_t, int32_t,         \
                                                int32_t);                                                          \
    template void warpQuarterTurnRows<PX>(uintptr_t, uintptr_t, int32_t, int32_t, int32_t, int32_t, int32_t);     \
    template void warpQuarterTurn<PX>(uintptr_t, uintptr_t, int32_t, int32_t, int32_t, int32_t, int32_t);
#define QX_HALF_TURN_FORM(PX) \
    template void warpHalfTurn<PX>(uintptr_t, uintptr_t, int32_t, int32_t, int32_t, int32_t);

// The forms this level owns. The half turn of level 0 serves levels 3 and 4
// too; the level-3 quarter turns of the three-channel layouts serve level 4.
QX_TURN_FORMS(1)
QX_TURN_FORMS(2)
QX_TURN_FORMS(4)
#if QX_LEVEL <= 3
QX_TURN_FORMS(3)
QX_TURN_FORMS(6)
#endif
#if QX_LEVEL <= 2
QX_HALF_TURN_FORM(1)
QX_HALF_TURN_FORM(2)
QX_HALF_TURN_FORM(3)
QX_HALF_TURN_FORM(4)
QX_HALF_TURN_FORM(6)
#endif
#undef QX_TURN_FORMS
#undef QX_HALF_TURN_FORM

#if QX_LEVEL >= 3
namespace halfTurnForms = ::qx::sse2;
#else
namespace halfTurnForms = ::qx::QX_NS;
#endif
#if QX_LEVEL == 4
namespace threeChannelTurnForms = ::qx::avx;
#else
namespace threeChannelTurnForms = ::qx::QX_NS;
#endif

namespace {

// Sets the entries of one layout, by the layout's index: an entry cannot
// land in another layout's place.
template <int Layout>
constexpr void setTurnForms(WarpTurnCopies& t) {
    constexpr int px = pixelBytesOf(Layout);
    static_assert(turnLayoutOf(px) == Layout, "one pixel size per layout");
    constexpr bool threeChannel = px == 3 || px == 6;
    t.halfTurn[Layout] = &halfTurnForms::warpHalfTurn<px>;
    if constexpr (threeChannel) {
        t.quarterTurn[Layout] = &threeChannelTurnForms::warpQuarterTurn<px>;
        t.quarterTurnRows[Layout] = &threeChannelTurnForms::warpQuarterTurnRows<px>;
        t.rowMethod[Layout] = &threeChannelTurnForms::warpQuarterTurnRowMethod<px>;
        t.rowGroups[Layout] = &threeChannelTurnForms::warpQuarterTurnRowGroups<px>;
        t.stripApart[Layout] = &threeChannelTurnForms::warpQuarterTurnStripApart<px>;
    } else {
        t.quarterTurn[Layout] = &warpQuarterTurn<px>;
        t.quarterTurnRows[Layout] = &warpQuarterTurnRows<px>;
        t.rowMethod[Layout] = &warpQuarterTurnRowMethod<px>;
        t.rowGroups[Layout] = &warpQuarterTurnRowGroups<px>;
        t.stripApart[Layout] = &warpQuarterTurnStripApart<px>;
    }
}

constexpr WarpTurnCopies turnCopiesOfLevel() {
    WarpTurnCopies t{};
    t.shiftCopyRows = &warpShiftCopyRows;
    t.shiftCopyRowsThrough = &warpShiftCopyRowsThrough;
    setTurnForms<turn16uC1>(t);
    setTurnForms<turn16uC3>(t);
    setTurnForms<turn8uC1>(t);
    setTurnForms<turn8uC3>(t);
    setTurnForms<turn8uC4>(t);
    return t;
}

}  // namespace

const WarpTurnCopies warpTurnCopies = turnCopiesOfLevel();

// ---- smooth-edge pass ------------------------------------------------------------------------------

void warpSmoothEdgeBlend(uintptr_t dstOrigin, int32_t dstStep, int32_t pixelFormat, int32_t outerX, int32_t outerY,
                         int32_t innerX, int32_t innerY, double outerWeight, double innerWeight) {
    const int32_t arrangement = pixelFormat & 7;
    const int32_t kind = pixelFormat >> 3;
    const int32_t bytes = kind == 0 ? 1 : kind == 1 ? 4 : kind == 2 ? 2 : kind == 3 ? 8 : 2;
    const bool planar = arrangement == 3 || arrangement == 5;
    const int32_t channels = arrangement == 0 ? 1 : (arrangement == 1 || arrangement == 3) ? 3 : 4;
    for (int32_t k = 0; k < channels; ++k) {
        uintptr_t outerAt, innerAt;
        if (planar) {
            const uintptr_t plane = reinterpret_cast<const uintptr_t*>(dstOrigin)[k];
            outerAt = at(plane, outerY, dstStep) + byteSpan(outerX, bytes);
            innerAt = at(plane, innerY, dstStep) + byteSpan(innerX, bytes);
        } else {
            const int32_t pixel = channels * bytes;
            outerAt = at(dstOrigin, outerY, dstStep) + byteSpan(outerX, pixel) + byteSpan(k, bytes);
            innerAt = at(dstOrigin, innerY, dstStep) + byteSpan(innerX, pixel) + byteSpan(k, bytes);
        }
        void* o = reinterpret_cast<void*>(outerAt);
        const void* in = reinterpret_cast<const void*>(innerAt);
        double old = 0.0, v = 0.0;
        if (kind == 0) {
            uint8_t a, b;
            memcpy(&a, o, 1), memcpy(&b, in, 1);
            old = a, v = b;
        } else if (kind == 1) {
            float a, b;
            memcpy(&a, o, 4), memcpy(&b, in, 4);
            old = a, v = b;
        } else if (kind == 3) {
            memcpy(&old, o, 8), memcpy(&v, in, 8);
        } else if (kind == 4) {
            int16_t a, b;
            memcpy(&a, o, 2), memcpy(&b, in, 2);
            old = a, v = b;
        } else {
            uint16_t a, b;
            memcpy(&a, o, 2), memcpy(&b, in, 2);
            old = a, v = b;
        }
        if (kind == 0 || kind == 2) {
#if QX_LEVEL == 4
            const double sum = fma(v, innerWeight, fma(old, outerWeight, 0.5));
#else
            const double sum = (old * outerWeight + v * innerWeight) + 0.5;
#endif
            const int32_t r = truncIndex(sum);
            if (kind == 0) {
                const uint8_t b = static_cast<uint8_t>(r);
                memcpy(o, &b, 1);
            } else {
                const uint16_t b = static_cast<uint16_t>(r);
                memcpy(o, &b, 2);
            }
            continue;
        }
#if QX_LEVEL == 4
        const double sum = fma(v, innerWeight, old * outerWeight);
#else
        const double sum = old * outerWeight + v * innerWeight;
#endif
        if (kind == 1) {
            const float f = static_cast<float>(sum);
            memcpy(o, &f, 4);
        } else if (kind == 3) {
            memcpy(o, &sum, 8);
        } else {
            const int16_t b = static_cast<int16_t>(truncIndex(sum > 0.0 ? sum + 0.5 : sum - 0.5));
            memcpy(o, &b, 2);
        }
    }
}

namespace {

// Coverage of a pixel by the plan's outer table, else its inner table.
struct Coverage {
    const RowSpan* table;
    int32_t first, last;
    bool covers(int32_t x, int32_t y) const {
        if (!table || y < first || y > last) return false;
        const RowSpan s = *spanAt(table, wrapSub(y, first));
        return s.first <= x && x <= s.last;
    }
};

inline double absOf(double v) { return v < 0.0 ? -v : v; }

// Whether v is a finite double (not infinite, not NaN).
inline bool finite(double v) { return v - v == 0.0; }

}  // namespace

void warpSmoothEdge(uintptr_t dstOrigin, int32_t dstStep, int32_t pixelFormat, const CornerQuad* quad, int32_t tileX0,
                    int32_t tileY0, int32_t tileX1, int32_t tileY1, int32_t orientation, const WarpPlan* plan) {
    RealPoint poly[clipBufferVertices], work[clipBufferVertices];
    memcpy(poly, quad->p, sizeof quad->p);
    int32_t n = 4;
    clipPolygonToRect(poly, work, &n, tileX0, tileY0, tileX1, tileY1);
    if (n < 3) return;
    Coverage cov = {nullptr, 0, -1};
    if (plan->outerSpans)
        cov = {plan->outerSpans, plan->outerFirstRow, plan->outerLastRow};
    else if (plan->innerSpans)
        cov = {plan->innerSpans, plan->innerFirstRow, plan->innerLastRow};
    int32_t cur[4] = {-1000, -1000, -1000, -1000};  // first x, y; last x, y
    int32_t prev[4];
    for (int32_t i = 0; i < n; ++i) {
        const RealPoint s = poly[i], e = poly[(i + 1) % n];
        const double dx = e.x - s.x, dy = e.y - s.y;
        // An edge with a coordinate that is not finite (a plan whose outline
        // overflowed) blends nothing.
        if (!finite(dx) || !finite(dy)) continue;
        if (absOf(dy) <= 1e-10 || absOf(dx) <= 1e-10) continue;
        memcpy(prev, cur, sizeof prev);
        const bool steep = absOf(dy) > absOf(dx);
        const double sw = steep ? s.y : s.x, ew = steep ? e.y : e.x, sc = steep ? s.x : s.y;
        const double wd = steep ? dy : dx;
        // The walk covers the edge's rows (or columns) inside the tile: the
        // clipped outline lies there, and a hand-made one that does not
        // still gives a walk of at most the tile's size.
        const int32_t alongLo = steep ? tileY0 : tileX0, alongHi = steep ? tileY1 : tileX1;
        const double firstW = ceil64(wd > 0.0 ? sw : ew), lastW = floor64(wd > 0.0 ? ew : sw);
        if (!(firstW <= lastW) || firstW > alongHi || lastW < alongLo) continue;
        const int32_t first = firstW < alongLo ? alongLo : static_cast<int32_t>(firstW);
        const int32_t last = lastW > alongHi ? alongHi : static_cast<int32_t>(lastW);
        const double slope = steep ? dx / dy : dy / dx;
        const bool lowInner = steep ? ((orientation != 0) == (dy > 0.0)) : ((orientation != 0) != (dx > 0.0));
        const int32_t lo = steep ? tileX0 : tileY0, hi = steep ? tileX1 : tileY1;
        for (int32_t w = first; w <= last; ++w) {
            const double m = mulAdd(static_cast<double>(w) - sw, slope, sc);
            // Both neighbours of m must lie in the tile (which also keeps
            // them in the int32 range); a NaN fails the test.
            if (!(m >= static_cast<double>(lo) && m <= static_cast<double>(hi))) continue;
            const int32_t fl = static_cast<int32_t>(floor64(m)), ce = static_cast<int32_t>(ceil64(m));
            const int32_t inner = lowInner ? fl : ce, outer = lowInner ? ce : fl;
            if (m == static_cast<double>(inner)) continue;
            if (inner < lo || inner > hi || outer < lo || outer > hi) continue;
            const int32_t ix = steep ? inner : w, iy = steep ? w : inner;
            const int32_t ox = steep ? outer : w, oy = steep ? w : outer;
            if (!cov.covers(ix, iy) || cov.covers(ox, oy)) continue;
            if (w == first) cur[0] = ox, cur[1] = oy;
            if (w == last) cur[2] = ox, cur[3] = oy;
            if ((w == first || w == last) &&
                ((ox == prev[0] && oy == prev[1]) || (ox == prev[2] && oy == prev[3])))
                continue;
            warpSmoothEdgeBlend(dstOrigin, dstStep, pixelFormat, ox, oy, ix, iy, absOf(m - outer), absOf(m - inner));
        }
    }
}

const WarpNearestCores warpNearestCores = {&warpSmoothEdgeBlend, &warpSmoothEdge};

namespace {

// ---- tile engine --------------------------------------------------------------------------------

// Copies the plan member at `offset` into *out. The plan lies at the
// caller's pointer, whatever its alignment: its arrays and records are read
// as bytes from their place, never through a pointer to the member.
template <class T>
inline void readPlan(const WarpPlan* plan, size_t offset, T* out) {
    memcpy(out, reinterpret_cast<const uint8_t*>(plan) + offset, sizeof *out);
}

template <class L>
struct Frame {
    uintptr_t src;
    int32_t srcStep;
    uintptr_t origin;  // where destination pixel (0, 0) would lie
    int32_t dstStep;
    uintptr_t pixel(int32_t x, int32_t y) const {
        return at(origin, y, dstStep) + byteSpan(x, L::px);
    }
    uintptr_t source(int32_t x, int32_t y) const {
        return at(src, y, srcStep) + byteSpan(x, L::px);
    }
    void fill(const typename L::Sample* v, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        regionFill<L>(v, pixel(x0, y0), dstStep, x1 - x0 + 1, y1 - y0 + 1);
    }
    void fillWithPixel(int32_t px, int32_t py, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        typename L::Sample v[4];
        memcpy(v, reinterpret_cast<const void*>(pixel(px, py)), L::px);
        fill(v, x0, y0, x1, y1);
    }
};

// The bytes of `count` pixels of a tile row. The plan's widths keep them
// below 2^31 (at most 33554431 pixels of at most 6 bytes).
inline int32_t rowBytesOf(int32_t count, int32_t px) { return static_cast<int32_t>(byteCount(count, px)); }

// Writes `bytes` bytes at d as repeats of the px-byte pixel at p (outside
// the run): one pixel, then copies of the part already written, doubling.
inline void repeatPixel(uintptr_t d, uintptr_t p, int32_t bytes, int32_t px) {
    memcpy(reinterpret_cast<void*>(d), reinterpret_cast<const void*>(p), static_cast<size_t>(px));
    for (int32_t done = px; done < bytes;) {
        const int32_t n = done < bytes - done ? done : bytes - done;
        memcpy(reinterpret_cast<void*>(d + static_cast<uintptr_t>(done)), reinterpret_cast<const void*>(d),
               static_cast<size_t>(n));
        done += n;
    }
}

// Every tile pixel takes the value of the nearest pixel of the finished
// rectangle x0..x1, y0..y1.
template <class L>
void replicateMargins(const Frame<L>& f, int32_t firstX, int32_t tileY, int32_t lastX, int32_t tileLastRow,
                      int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t rowBytes = rowBytesOf(x1 - x0 + 1, L::px);
    f.fillWithPixel(x0, y0, firstX, tileY, x0 - 1, y0 - 1);
    f.fillWithPixel(x1, y0, x1 + 1, tileY, lastX, y0 - 1);
    for (int32_t y = tileY; y < y0; ++y)
        copyBytesChecked(reinterpret_cast<const void*>(f.pixel(x0, y0)), reinterpret_cast<void*>(f.pixel(x0, y)),
                         rowBytes);
    for (int32_t y = y0; y <= y1; ++y) {
        if (firstX < x0) repeatPixel(f.pixel(firstX, y), f.pixel(x0, y), rowBytesOf(x0 - firstX, L::px), L::px);
        if (x1 < lastX) repeatPixel(f.pixel(x1 + 1, y), f.pixel(x1, y), rowBytesOf(lastX - x1, L::px), L::px);
    }
    f.fillWithPixel(x0, y1, firstX, y1 + 1, x0 - 1, tileLastRow);
    f.fillWithPixel(x1, y1, x1 + 1, y1 + 1, lastX, tileLastRow);
    for (int32_t y = y1 + 1; y <= tileLastRow; ++y)
        copyBytesChecked(reinterpret_cast<const void*>(f.pixel(x0, y1)), reinterpret_cast<void*>(f.pixel(x0, y)),
                         rowBytes);
}

// Source coordinate m0 * x + m1 * y + offset, clamped into 0 .. limit. It
// is formed in 64 bits, where it cannot wrap: a position past 2^31 takes
// the last pixel, not one at the other edge.
inline int32_t clampedSource(int32_t m0, int32_t x, int32_t m1, int32_t y, int32_t offset, int32_t limit) {
    const int64_t v = static_cast<int64_t>(m0) * x + static_cast<int64_t>(m1) * y + offset;
    return v < 0 ? 0 : v > limit ? limit : static_cast<int32_t>(v);
}

// Computes a rectangle through the record's integer matrix, source
// coordinates clamped into the source.
template <class L>
void integerMapping(const Frame<L>& f, const WarpTranslationRecord& rec, int32_t x0, int32_t y0, int32_t x1,
                    int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            const int32_t sx = clampedSource(rec.m00, x, rec.m01, y, rec.srcOffsetX, rec.srcMaxX);
            const int32_t sy = clampedSource(rec.m10, x, rec.m11, y, rec.srcOffsetY, rec.srcMaxY);
            memcpy(reinterpret_cast<void*>(f.pixel(x, y)), reinterpret_cast<const void*>(f.source(sx, sy)), L::px);
        }
    }
}

template <class L>
ResultCode translationPath(const Frame<L>& f, int32_t firstX, int32_t tileY, int32_t lastX, int32_t tileLastRow,
                           int32_t kind, int32_t flags, const WarpPlan* plan, const typename L::Sample* border) {
    WarpTranslationRecord rec;
    memcpy(&rec, plan->translation, sizeof rec);
    int32_t x0 = maxI(rec.dstX0, firstX), x1 = minI(rec.dstX1, lastX);
    int32_t y0 = maxI(rec.dstY0, tileY), y1 = minI(rec.dstY1, tileLastRow);
    if (x0 <= x1 && y0 <= y1) {
        const int32_t rows = y1 - y0 + 1, cols = x1 - x0 + 1;
        const uintptr_t d = f.pixel(x0, y0);
        const int32_t t = rec.layoutCode;
        const WarpTurnCopies& copies = warpTurnCopies;
        const int layout = turnLayoutOf(L::px);
        if (t == 180) {
            copies.halfTurn[layout](f.source(wrapSub(rec.shiftX, x0), wrapSub(rec.shiftY, y0)), d, rows, cols,
                                    f.srcStep, f.dstStep);
        } else if (t == 90) {
            copies.quarterTurn[layout](f.source(wrapSub(rec.shiftY, y0), wrapSub(x0, rec.shiftX)), d, rows, cols,
                                       f.srcStep, f.dstStep, -1);
        } else if (t == 270) {
            copies.quarterTurn[layout](f.source(wrapSub(y0, rec.shiftY), wrapSub(rec.shiftX, x0)), d, rows, cols,
                                       wrapMul(f.srcStep, -1), f.dstStep, 1);
        } else {
            copies.shiftCopyRows(f.source(wrapSub(x0, rec.shiftX), wrapSub(y0, rec.shiftY)), f.srcStep, d,
                                 f.dstStep, rowBytesOf(cols, L::px), rows);
        }
        if (kind == 6 && flags == 0) {
            f.fill(border, firstX, tileY, lastX, y0 - 1);
            f.fill(border, firstX, y0, x0 - 1, y1);
            f.fill(border, x1 + 1, y0, lastX, y1);
            f.fill(border, firstX, y1 + 1, lastX, tileLastRow);
        } else if (kind == 1 && flags == 0) {
            replicateMargins<L>(f, firstX, tileY, lastX, tileLastRow, x0, y0, x1, y1);
        }
        return resultOk;
    }
    // The tile misses the covered rectangle.
    if (kind != 1) {
        if (kind == 6 && flags == 0) {
            f.fill(border, firstX, tileY, lastX, tileLastRow);
            return resultOk;
        }
        return resultNoOverlap;
    }
    if (flags != 0) return resultNoOverlap;
    if (x0 > x1) {
        x0 = x1 = firstX;
        if (y0 > y1) y0 = y1 = tileY;
    } else {
        y0 = y1 = tileY;
    }
    integerMapping<L>(f, rec, x0, y0, x1, y1);
    replicateMargins<L>(f, firstX, tileY, lastX, tileLastRow, x0, y0, x1, y1);
    return resultOk;
}

template <class L>
ResultCode tileEngine(const typename L::Sample* pSrc, int32_t srcStep, typename L::Sample* pDst, int32_t dstStep,
                      int32_t firstX, int32_t tileY, int32_t width, int32_t height, const WarpPlan* plan,
                      const typename L::Sample* border) {
    const int32_t lastX = firstX + width - 1, tileLastRow = tileY + height - 1;
    const int32_t kind = plan->borderMode & 0xF, flags = plan->borderMode & 0xF0;
    const int32_t px = plan->channels * static_cast<int32_t>(sizeof(typename L::Sample));
    Frame<L> f;
    f.src = reinterpret_cast<uintptr_t>(pSrc);
    f.srcStep = srcStep;
    f.dstStep = dstStep;
    f.origin = reinterpret_cast<uintptr_t>(pDst) - byteSpan(tileY, dstStep) - byteSpan(firstX, px);
    if (plan->translation) return translationPath<L>(f, firstX, tileY, lastX, tileLastRow, kind, flags, plan, border);

    int32_t innerFirst = maxI(plan->innerFirstRow, tileY), innerLast = minI(plan->innerLastRow, tileLastRow);
    const RowSpan* innerSpan = spanAt(plan->innerSpans, wrapSub(innerFirst, plan->innerFirstRow));
    if (innerFirst > innerLast) innerFirst = tileY, innerLast = tileY - 1;
    int32_t outerFirst = maxI(plan->outerFirstRow, tileY), outerLast = minI(plan->outerLastRow, tileLastRow);
    const RowSpan* outerSpan = spanAt(plan->outerSpans, wrapSub(outerFirst, plan->outerFirstRow));
    if (outerFirst > outerLast) outerFirst = tileLastRow, outerLast = tileY - 1;
    // A local copy of the matrix: the plan may lie at any address.
    double c[6];
    readPlan(plan, offsetof(WarpPlan, dstToSrc), &c);
    const int32_t maxX = plan->srcWidth - 1, maxY = plan->srcHeight - 1;
    ResultCode r;
    if (flags == 0xF0 || kind == 7) {
        // The transparent kernel writes the inner spans only: a constant
        // border is filled over the whole tile first.
        if (kind == 6) f.fill(border, firstX, tileY, lastX, tileLastRow);
        r = transparentKernel<L::px>(f.src, srcStep, f.pixel(0, innerFirst), dstStep, firstX, lastX, innerFirst,
                                     innerLast, innerSpan, c, maxX, maxY);
    } else if (kind == 6) {
        // Every pixel is written once: the rows outside the outer spans here,
        // the border beside each span by the kernel.
        if (outerFirst > outerLast) {
            f.fill(border, firstX, tileY, lastX, tileLastRow);
        } else {
            if (tileY < outerFirst) f.fill(border, firstX, tileY, lastX, outerFirst - 1);
            if (outerLast < tileLastRow) f.fill(border, firstX, outerLast + 1, lastX, tileLastRow);
        }
        const BorderRow<L::px> borderRow(border);
        r = constantKernel<L::px>(f.src, srcStep, f.pixel(0, outerFirst), dstStep, firstX, lastX, outerFirst,
                                  outerLast, outerSpan, innerFirst, innerLast, innerSpan, c, maxX, maxY, borderRow);
    } else if (kind == 1)
        r = replicateKernel<L::px>(f.src, srcStep, f.pixel(0, tileY), dstStep, firstX, lastX, tileY, tileLastRow,
                                   innerFirst, innerLast, innerSpan, c, maxX, maxY);
    else
        r = resultBadBorder;
    if (plan->smoothEdge != 0) {
        CornerQuad quad;
        readPlan(plan, offsetof(WarpPlan, edgeQuad), &quad);
        warpSmoothEdge(f.origin, dstStep, L::format, &quad, firstX, tileY, lastX, tileLastRow, plan->edgeOrientation,
                       plan);
    }
    return r;
}

// ---- driver ---------------------------------------------------------------------------------------

// A border value rounded in the current mode and saturated to the sample range.
template <class L>
typename L::Sample borderSampleOf(double v) {
    int32_t i = _mm_cvtsd_si32(_mm_set_sd(v));
    if (i < 0) i = 0;
    if (i > L::maxValue) i = L::maxValue;
    return static_cast<typename L::Sample>(i);
}

template <class L>
ResultCode warpDriver(const typename L::Sample* pSrc, int32_t srcStep, typename L::Sample* pDst, int32_t dstStep,
                      PixelOffset offset, RegionSize size, const uint8_t* pPlan, const uint8_t* pBuffer) {
    if (!pSrc || !pDst || !pPlan || !pBuffer) return resultNullPointer;
    int32_t w = size.width, h = size.height;
    if ((w == 0 && h >= 0) || (w > 0 && h == 0)) return resultNothingToDo;
    const WarpPlan* plan = reinterpret_cast<const WarpPlan*>(pPlan);
    if (plan->interpolation != resampleNearest || plan->planVariant != 0 || plan->sampleType != L::sampleType ||
        plan->channels != L::channels)
        return resultBadPlan;
    if (w <= 0 || h <= 0) return resultBadSize;
    // Only samples wider than a byte need even steps; 8-bit images take any step.
    if (sizeof(typename L::Sample) > 1 && ((srcStep & 1) || (dstStep & 1))) return resultBadStep;
    const int32_t x = offset.x, y = offset.y;
    if (x < 0 || y < 0 || x >= plan->dstWidth || y >= plan->dstHeight) return resultOutOfRange;
    ResultCode noted = resultOk;
    if (w > plan->dstWidth - x) {
        w = plan->dstWidth - x;
        noted = resultTileClipped;
    }
    if (h > plan->dstHeight - y) {
        h = plan->dstHeight - y;
        noted = resultTileClipped;
    }
    if (plan->status != 0) return plan->status;
    const int32_t mode = plan->borderMode;
    if (static_cast<uint32_t>(mode) > 255u) return resultBadBorder;
    const int32_t kind = mode & 0xF;
    if (mode != borderInMemory && kind != 1 && kind != 6 && kind != 7) return resultBadBorder;
    typename L::Sample border[4] = {0, 0, 0, 0};
    double value[4];
    readPlan(plan, offsetof(WarpPlan, borderValue), &value);
    for (int i = 0; i < L::channels; ++i) border[i] = borderSampleOf<L>(value[i]);
    tileEngine<L>(pSrc, srcStep, pDst, dstStep, x, y, w, h, plan, border);
    return noted;
}

template <class L>
ResultCode warpEntry(const typename L::Sample* pSrc, int32_t srcStep, typename L::Sample* pDst, int32_t dstStep,
                     PixelOffset offset, RegionSize size, const uint8_t* pPlan, uint8_t* pBuffer) {
    if (pPlan && reinterpret_cast<const WarpPlan*>(pPlan)->tag != warpNearestTag) return resultBadPlan;
    return warpDriver<L>(pSrc, srcStep, pDst, dstStep, offset, size, pPlan, pBuffer);
}

}  // namespace

ResultCode QXIP_CALL zebiWarpAffineNearest_8u_C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                  int32_t dstStep, PixelOffset dstOffset, RegionSize tileSize,
                                                  const uint8_t* pPlan, uint8_t* pBuffer) {
    return warpEntry<Layout8uC1>(pSrc, srcStep, pDst, dstStep, dstOffset, tileSize, pPlan, pBuffer);
}
ResultCode QXIP_CALL zebiWarpAffineNearest_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                  int32_t dstStep, PixelOffset dstOffset, RegionSize tileSize,
                                                  const uint8_t* pPlan, uint8_t* pBuffer) {
    return warpEntry<Layout8uC3>(pSrc, srcStep, pDst, dstStep, dstOffset, tileSize, pPlan, pBuffer);
}
ResultCode QXIP_CALL zebiWarpAffineNearest_8u_C4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst,
                                                  int32_t dstStep, PixelOffset dstOffset, RegionSize tileSize,
                                                  const uint8_t* pPlan, uint8_t* pBuffer) {
    return warpEntry<Layout8uC4>(pSrc, srcStep, pDst, dstStep, dstOffset, tileSize, pPlan, pBuffer);
}
ResultCode QXIP_CALL zebiWarpAffineNearest_16u_C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst,
                                                   int32_t dstStep, PixelOffset dstOffset, RegionSize tileSize,
                                                   const uint8_t* pPlan, uint8_t* pBuffer) {
    return warpEntry<Layout16uC1>(pSrc, srcStep, pDst, dstStep, dstOffset, tileSize, pPlan, pBuffer);
}
ResultCode QXIP_CALL zebiWarpAffineNearest_16u_C3R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst,
                                                   int32_t dstStep, PixelOffset dstOffset, RegionSize tileSize,
                                                   const uint8_t* pPlan, uint8_t* pBuffer) {
    return warpEntry<Layout16uC3>(pSrc, srcStep, pDst, dstStep, dstOffset, tileSize, pPlan, pBuffer);
}

QX_LEVEL_END
