// Threshold kernel sets of one processor level: the 16u set and, at levels
// 0 to 3, the 8u, 16s and 32f set. Every member runs the shared row
// traversal with its own head, block and tail shape; the shapes follow the
// vector width of each sample type and decide only which loads and stores
// are used, never a sample.
#include <emmintrin.h>
#include <stdint.h>

#include "arith/threshold_kernels.h"
#include "arith/threshold_rows.h"
#include "platform.h"
#include "level.h"

// Builds one processor level's tables of threshold kernels and hands them out through two
// accessors. A table entry turns its scalar or pointer arguments into typed samples, picks a row
// shape and calls one of three templates: min/max, threshold to value, or two-sided. The template
// widens the values into a repeating pattern inside an operation object, and runRows applies that
// object to the rows. The one-sided paths first turn the run-time side into a template argument,
// while the two-sided path needs no such step. The tables are constant and kernels keep no state
// between calls.
QX_LEVEL_BEGIN

namespace {

using namespace thr;

// C4 and AC4 both have four samples per pixel. They differ in the fourth: C4 thresholds it with a
// value of its own, AC4 leaves it out of the result.
enum Layout { C1, C3, C4, AC4 };

// The period of the value pattern, not the number of processed samples. AC4 gives 4 because its
// unused sample still takes up a lane; a period of 3 would shift the thresholds by one sample with
// each pixel.
constexpr int channelsOf(Layout l) { return l == C1 ? 1 : l == C3 ? 3 : 4; }
// A C3 row is counted in samples, the other layouts in pixels, so 5 pixels give 15 units for C3
// and 5 for C4. The count must agree with the unit size of the shape in use: C3 may only be paired
// with shapes whose unit is one sample.
inline uint32_t unitsOf(Layout l, int32_t width) {
    return l == C3 ? 3u * static_cast<uint32_t>(width) : static_cast<uint32_t>(width);
}

// The caller's values of one parameter: 1 (C1), 3 (C3, AC4: the fourth lane
// is 0 and never reaches a stored sample) or 4 (C4) samples.
template <class T, Layout L>
struct Values {
    // Zeroed first, so the lanes the constructor does not fill hold 0 rather than an indeterminate
    // value when the pattern is built.
    T v[4] = {};
    explicit Values(const T* p) {
        // AC4 falls into the last case and reads three samples, because its callers pass arrays of
        // three; reading a fourth would run past their end.
        const int n = L == C1 ? 1 : L == C4 ? 4 : 3;
        for (int i = 0; i < n; ++i) v[i] = p[i];
    }
};

// G fixes the side at compile time, so the row loop carries no test of it. The two flags after it
// tell the operation whether the pattern has a period of three samples and whether the fourth
// sample must be masked.
template <class T, Layout L, bool G>
QX_THR_INLINE void minMax(const RowShape& sh, const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h,
                          const T* t, bool nt) {
    MinMaxOp<T, G, L == C3, L == AC4> op;
    const Values<T, L> tv(t);
    // The pattern and the mask must both be complete before runRows, which receives the finished
    // operation and no threshold of its own.
    buildPattern(op.t, tv.v, channelsOf(L));
    op.color = colorMask<T>();
    runRows(sh, op, s, ss, d, ds, unitsOf(L, w), h, nt);
}

// The only branch on the side, taken once per call and not per row. With t = 100 the greater side
// turns 150 into 100 and keeps 40; the other side keeps 150 and turns 40 into 100.
template <class T, Layout L>
QX_NOINLINE void minMaxAny(const RowShape& sh, const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h,
                           const T* t, bool greater, bool nt) {
    if (greater)
        minMax<T, L, true>(sh, s, ss, d, ds, w, h, t, nt);
    else
        minMax<T, L, false>(sh, s, ss, d, ds, w, h, t, nt);
}

// Thresholds and replacement values get separate patterns of the same period, so lane j of one
// always pairs with lane j of the other. The comparison is strict: with t = 100 and v = 0 on the
// greater side, 101 becomes 0 and 100 stays.
template <class T, Layout L, bool G>
QX_THR_INLINE void toValue(const RowShape& sh, const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h,
                           const T* t, const T* v, bool nt) {
    ToValueOp<T, G, L == C3, L == AC4> op;
    const Values<T, L> tv(t), vv(v);
    buildPattern(op.t, tv.v, channelsOf(L));
    buildPattern(op.v, vv.v, channelsOf(L));
    op.color = colorMask<T>();
    runRows(sh, op, s, ss, d, ds, unitsOf(L, w), h, nt);
}

template <class T, Layout L>
QX_NOINLINE void toValueAny(const RowShape& sh, const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h,
                            const T* t, const T* v, bool greater, bool nt) {
    if (greater)
        toValue<T, L, true>(sh, s, ss, d, ds, w, h, t, v, nt);
    else
        toValue<T, L, false>(sh, s, ss, d, ds, w, h, t, v, nt);
}

// Both comparisons apply in one pass, and the thresholds need not be ordered. With Th = 10, Tl =
// 20, Vh = 0x0F and Vl = 0xF0, a sample of 15 meets both conditions and becomes 0xFF.
template <class T, Layout L>
QX_NOINLINE void twoSided(const RowShape& sh, const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h,
                          const T* th, const T* vh, const T* tl, const T* vl, bool nt) {
    TwoSidedOp<T, L == C3, L == AC4> op;
    const Values<T, L> a(th), b(vh), c(tl), e(vl);
    // The operation's fields are filled in the argument order: upper threshold, upper value, lower
    // threshold, lower value. All four have the same type, so the compiler would not notice a
    // swap.
    buildPattern(op.th, a.v, channelsOf(L));
    buildPattern(op.vh, b.v, channelsOf(L));
    buildPattern(op.tl, c.v, channelsOf(L));
    buildPattern(op.vl, e.v, channelsOf(L));
    op.color = colorMask<T>();
    runRows(sh, op, s, ss, d, ds, unitsOf(L, w), h, nt);
}

// In place: same pointer and same step.
template <class T>
inline bool inPlace(const T* s, int32_t ss, const T* d, int32_t ds) {
    // Equal pointers with different steps do not count, since the rows part after the first one.
    // Buffers that overlap at different addresses are not detected either.
    return s == d && ss == ds;
}

// One-channel values passed by value keep their low sample bits.
template <class T>
inline T low(uint32_t x) { return static_cast<T>(x); }

// ---- row shapes ---------------------------------------------------------------------
//       unit, sample, head, mask, block, tails, rest, loop, lddqu, readsDst, skipAlpha, prefetch, fence

constexpr bool kLddqu = QX_LEVEL >= 1;  // the 8u, 16s and 32f set: levels 1 to 3

// 16u set
constexpr RowShape k16uC1 = {2, 2, headSource, 0xE, 32, {8, 4, 2, 1, 0}, false, false, false, false, false, false, true};
#if QX_LEVEL >= 2
// A block of 64 bytes holds 8 pixels. This shape lists no tail sizes and sets the loop flag
// instead, unlike the shape for lower levels.
constexpr RowShape k16uAC4 = {8, 2, headDestination, 0x8, 64, {0}, false, true, false, true, false, false, false};
#else
// Tails are counted in units and blocks in bytes: 32 bytes are 4 pixels, and tails of 2 and 1
// cover the 3 that can remain. When a block size changes, its tail list must change with it, or
// some remainders are left uncovered.
constexpr RowShape k16uAC4 = {8, 2, headDestination, 0x8, 32, {2, 1, 0}, false, false, false, true, false, false, false};
#endif
// Stays at 32-byte blocks at every level, while the min/max shape above grows from level 2 on.
constexpr RowShape k16uValueAC4 = {8, 2, headDestination, 0x8, 32, {2, 1, 0}, false, false, false, true, false, false, false};
// All four samples are written, so the destination is not read, in contrast to the AC4 shapes. The
// fence flag is set because this shape can run with streaming stores, which are weakly ordered.
constexpr RowShape k16uC4 = {8, 2, headSource, 0x8, 32, {2, 1, 0}, false, false, false, false, false, false, true};
// Also used for C3 rows, since its unit is a single sample. A 16-byte block holds 8 samples, and 4
// + 2 + 1 covers a remainder of up to 7.
constexpr RowShape k16uTwoC1 = {2, 2, headSource, 0xE, 16, {4, 2, 1, 0}, false, false, false, false, false, false, true};
constexpr RowShape k16uTwoAC4 = {8, 2, headDestination, 0x8, 16, {1, 0}, false, false, false, true, false, false, false};

#if QX_LEVEL <= 3
// 8u
constexpr RowShape k8uC1 = {1, 1, QX_LEVEL == 0 ? headSource : headDestination, 0xF, 32, {16, 8, 4, 2, 1},
                            false, false, kLddqu, false, false, false, false};
constexpr RowShape k8uAC4 = {4, 1, headDestination, 0xC, 32, {4, 2, 1, 0}, false, false, kLddqu, true, false, false, false};
// The 32-byte block holds 8 pixels but only a tail of 4 is listed; the rest flag is set for the up
// to 3 pixels after it.
constexpr RowShape k8uC4 = {4, 1, headSource, 0xC, 32, {4, 0}, true, false, false, false, false, false, false};
constexpr RowShape k8uTwoC1 = {1, 1, headDestination, 0xF, 16, {8, 4, 2, 1, 0}, false, false, kLddqu, false, false, false, true};
// Differs from the shape above in taking its head from the source and in clearing the lddqu and
// fence flags.
constexpr RowShape k8uTwoC1InPlace = {1, 1, headSource, 0xF, 16, {8, 4, 2, 1, 0}, false, false, false, false, false, false, false};
constexpr RowShape k8uTwoAC4 = {4, 1, headDestination, 0xC, 16, {2, 1, 0}, false, false, kLddqu, true, false, false, false};
// 16s
constexpr RowShape k16sC1 = {2, 2, headSource, 0xE, 32, {8, 4, 2, 1, 0}, false, false, false, false, false, false, true};
constexpr RowShape k16sAC4 = {8, 2, headDestination, 0x8, 32, {2, 1, 0}, false, false, false, true, false, false, false};
// The same as the min/max shape except for the fence flag.
constexpr RowShape k16sValueAC4 = {8, 2, headDestination, 0x8, 32, {2, 1, 0}, false, false, false, true, false, false, true};
constexpr RowShape k16sC4 = {8, 2, headSource, 0x8, 32, {2, 1, 0}, false, false, false, false, false, false, false};
constexpr RowShape k16sTwoC1 = {2, 2, headSource, 0xE, 16, {4, 2, 1, 0}, false, false, false, false, false, false, true};
constexpr RowShape k16sTwoAC4 = {8, 2, headDestination, 0x8, 16, {1, 0}, false, false, false, true, false, false, false};
// 32f
constexpr RowShape k32fC1 = {4, 4, headSource, 0x1C, 32, {4, 2, 1, 0}, false, false, false, false, false, false, true};
// No alignment head: a pixel is 16 bytes, so stepping by whole pixels can never change an
// address's position within 16 bytes.
constexpr RowShape k32fAC4 = {16, 4, headNone, 0, 32, {1, 0}, false, false, false, true, false, false, false};
// The mask 0x10 tells 16-byte from 32-byte alignment, which a step of one 16-byte pixel can
// change. The destination is not read here, because the skipAlpha flag replaces merging the old
// fourth sample.
constexpr RowShape k32fAC4Skip = {16, 4, headSource, 0x10, 32, {1, 0}, false, false, false, false, true, true, false};
constexpr RowShape k32fC4 = {16, 4, headNone, 0, 32, {1, 0}, false, false, false, false, false, false, false};
constexpr RowShape k32fTwoC1 = {4, 4, headSource, 0xC, 16, {2, 1, 0}, false, false, false, false, false, false, true};
// Equal to the C1 shape except that the fence flag is set at level 0 only.
constexpr RowShape k32fTwoC3 = {4, 4, headSource, 0xC, 16, {2, 1, 0}, false, false, false, false, false, false,
                                QX_LEVEL == 0};
// One block is exactly one pixel, so no remainder is possible and the tail list is empty.
constexpr RowShape k32fTwoAC4 = {16, 4, headNone, 0, 16, {0}, false, false, false, false, true, false, false};
#endif

// ---- the 16u set ----------------------------------------------------------------------

using u16 = uint16_t;

#if QX_LEVEL <= 3
// The row templates take values by pointer, hence the local copy. Only the low 16 bits survive:
// 0x1FFFF acts as 0xFFFF.
void threshold16uC1Kernel(const u16* s, int32_t ss, u16* d, int32_t ds, int32_t w, int32_t h, uint32_t t, int32_t op,
                          int32_t nt) {
    const u16 tv = low<u16>(t);
    minMaxAny<u16, C1>(k16uC1, s, ss, d, ds, w, h, &tv, op != 0, nt != 0);
}
void thresholdToValue16uC1Kernel(const u16* s, int32_t ss, u16* d, int32_t ds, int32_t w, int32_t h, uint32_t t,
                                 uint32_t v, int32_t op, int32_t nt) {
    const u16 tv = low<u16>(t), vv = low<u16>(v);
    toValueAny<u16, C1>(k16uC1, s, ss, d, ds, w, h, &tv, &vv, op != 0, nt != 0);
}
#endif

// The C1 shape fits because C3 rows are counted in samples; blocks and tails may end inside a
// pixel, and the pattern keeps the channels in step.
void threshold16uC3Kernel(const u16* s, int32_t ss, u16* d, int32_t ds, int32_t w, int32_t h, const u16* t,
                          int32_t op, int32_t nt) {
    minMaxAny<u16, C3>(k16uC1, s, ss, d, ds, w, h, t, op != 0, nt != 0);
}

// Pass 1 for the greater side. Any nonzero op selects it below level 2, but from level 2 on an
// even value such as 4 selects the less side.
void threshold16uAC4Kernel(const u16* s, int32_t ss, u16* d, int32_t ds, int32_t w, int32_t h, const u16* t,
                           int32_t op) {
    // From level 2 on the flag's lowest bit alone selects the side.
    const bool greater = QX_LEVEL >= 2 ? (op & 1) != 0 : op != 0;
    // The AC4 members have no non-temporal parameter, so streaming is always off for them.
    minMaxAny<u16, AC4>(k16uAC4, s, ss, d, ds, w, h, t, greater, false);
}

void thresholdToValue16uC3Kernel(const u16* s, int32_t ss, u16* d, int32_t ds, int32_t w, int32_t h, const u16* t,
                                 const u16* v, int32_t op, int32_t nt) {
    toValueAny<u16, C3>(k16uC1, s, ss, d, ds, w, h, t, v, op != 0, nt != 0);
}
void thresholdToValue16uAC4Kernel(const u16* s, int32_t ss, u16* d, int32_t ds, int32_t w, int32_t h, const u16* t,
                                  const u16* v, int32_t op) {
    toValueAny<u16, AC4>(k16uValueAC4, s, ss, d, ds, w, h, t, v, op != 0, false);
}
// In place the C4 kernels never stream.
void thresholdToValueGT16uC4Kernel(const u16* s, int32_t ss, u16* d, int32_t ds, int32_t w, int32_t h,
                                   const u16* t, const u16* v, int32_t nt) {
    toValueAny<u16, C4>(k16uC4, s, ss, d, ds, w, h, t, v, true, nt != 0 && !inPlace(s, ss, d, ds));
}
void thresholdToValueLT16uC4Kernel(const u16* s, int32_t ss, u16* d, int32_t ds, int32_t w, int32_t h,
                                   const u16* t, const u16* v, int32_t nt) {
    toValueAny<u16, C4>(k16uC4, s, ss, d, ds, w, h, t, v, false, nt != 0 && !inPlace(s, ss, d, ds));
}

void thresholdTwoSided16uC1Kernel(const u16* s, int32_t ss, u16* d, int32_t ds, int32_t w, int32_t h, uint32_t th,
                                  uint32_t vh, uint32_t tl, uint32_t vl, int32_t nt) {
    const u16 a = low<u16>(th), b = low<u16>(vh), c = low<u16>(tl), e = low<u16>(vl);
    twoSided<u16, C1>(k16uTwoC1, s, ss, d, ds, w, h, &a, &b, &c, &e, nt != 0);
}
void thresholdTwoSided16uC3Kernel(const u16* s, int32_t ss, u16* d, int32_t ds, int32_t w, int32_t h, const u16* th,
                                  const u16* vh, const u16* tl, const u16* vl, int32_t nt) {
    twoSided<u16, C3>(k16uTwoC1, s, ss, d, ds, w, h, th, vh, tl, vl, nt != 0);
}
void thresholdTwoSided16uAC4Kernel(const u16* s, int32_t ss, u16* d, int32_t ds, int32_t w, int32_t h,
                                   const u16* th, const u16* vh, const u16* tl, const u16* vl) {
    twoSided<u16, AC4>(k16uTwoAC4, s, ss, d, ds, w, h, th, vh, tl, vl, false);
}

#if QX_LEVEL <= 3
// ---- the 8u, 16s and 32f set ---------------------------------------------------------------

// Members whose shape does not depend on the sample type's own rules beyond
// the tables above, one function per member and type.
template <class T>
struct NarrowShapes;
// Maps the sample type to its shapes, so that one set of member functions serves all three types.
// Min/max and threshold to value share a single AC4 shape here.
template <>
struct NarrowShapes<uint8_t> {
    static constexpr const RowShape& c1 = k8uC1;
    static constexpr const RowShape& ac4 = k8uAC4;
    static constexpr const RowShape& valueAc4 = k8uAC4;
    static constexpr const RowShape& c4 = k8uC4;
    static constexpr const RowShape& twoC1 = k8uTwoC1;
    static constexpr const RowShape& twoC3 = k8uTwoC1;
    static constexpr const RowShape& twoAc4 = k8uTwoAC4;
};
template <>
struct NarrowShapes<int16_t> {
    static constexpr const RowShape& c1 = k16sC1;
    static constexpr const RowShape& ac4 = k16sAC4;
    static constexpr const RowShape& valueAc4 = k16sValueAC4;
    static constexpr const RowShape& c4 = k16sC4;
    static constexpr const RowShape& twoC1 = k16sTwoC1;
    static constexpr const RowShape& twoC3 = k16sTwoC1;
    static constexpr const RowShape& twoAc4 = k16sTwoAC4;
};
// Threshold to value uses the skip-alpha shape at every level, whereas min/max offers it as a
// separate table member.
template <>
struct NarrowShapes<float> {
    static constexpr const RowShape& c1 = k32fC1;
    static constexpr const RowShape& ac4 = k32fAC4;
    static constexpr const RowShape& valueAc4 = k32fAC4Skip;
    static constexpr const RowShape& c4 = k32fC4;
    static constexpr const RowShape& twoC1 = k32fTwoC1;
    static constexpr const RowShape& twoC3 = k32fTwoC3;
    static constexpr const RowShape& twoAc4 = k32fTwoAC4;
};

// Integer samples arrive as uint32_t and are narrowed, so 0xFFFF becomes -1 for 16s and 0x1FF
// becomes 255 for 8u. A float passes through unchanged.
template <class T>
inline T scalarOf(typename ThresholdScalar<T>::type x) { return static_cast<T>(x); }

// Supplies the members of one type's table. Their signatures carry no non-temporal flag, so each
// passes false to the row templates.
template <class T>
struct Narrow {
    using S = typename ThresholdScalar<T>::type;
    using Sh = NarrowShapes<T>;

    static void minMaxC1(const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h, S t, int32_t op) {
        const T tv = scalarOf<T>(t);
        minMaxAny<T, C1>(Sh::c1, s, ss, d, ds, w, h, &tv, op != 0, false);
    }
    static void minMaxC3(const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h, const T* t, int32_t op) {
        minMaxAny<T, C3>(Sh::c1, s, ss, d, ds, w, h, t, op != 0, false);
    }
    static void minMaxAC4(const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h, const T* t, int32_t op) {
        minMaxAny<T, AC4>(Sh::ac4, s, ss, d, ds, w, h, t, op != 0, false);
    }
    static void minMaxAC4SkipAlpha(const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h, const T* t,
                                   int32_t op) {
        // Names the 32f shape directly, whatever T is. Its sizes of 4 bytes per sample and 16 per
        // pixel are right for float only, so the table must not expose this member for other
        // types.
        minMaxAny<T, AC4>(k32fAC4Skip, s, ss, d, ds, w, h, t, op != 0, false);
    }
    static void toValueC1(const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h, S t, S v, int32_t op) {
        const T tv = scalarOf<T>(t), vv = scalarOf<T>(v);
        toValueAny<T, C1>(Sh::c1, s, ss, d, ds, w, h, &tv, &vv, op != 0, false);
    }
    static void toValueC3(const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h, const T* t, const T* v,
                          int32_t op) {
        toValueAny<T, C3>(Sh::c1, s, ss, d, ds, w, h, t, v, op != 0, false);
    }
    static void toValueAC4(const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h, const T* t, const T* v,
                           int32_t op) {
        toValueAny<T, AC4>(Sh::valueAc4, s, ss, d, ds, w, h, t, v, op != 0, false);
    }
    static void toValueGTC4(const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h, const T* t,
                            const T* v) {
        toValueAny<T, C4>(Sh::c4, s, ss, d, ds, w, h, t, v, true, false);
    }
    static void toValueLTC4(const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h, const T* t,
                            const T* v) {
        toValueAny<T, C4>(Sh::c4, s, ss, d, ds, w, h, t, v, false, false);
    }
    static void twoSidedC1(const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h, S th, S vh, S tl, S vl) {
        const T a = scalarOf<T>(th), b = scalarOf<T>(vh), c = scalarOf<T>(tl), e = scalarOf<T>(vl);
        // Only 8u has a separate in-place shape. For wider samples the size test fails first and
        // the type's own shape is used.
        const RowShape& sh = sizeof(T) == 1 && inPlace(s, ss, d, ds) ? k8uTwoC1InPlace : Sh::twoC1;
        twoSided<T, C1>(sh, s, ss, d, ds, w, h, &a, &b, &c, &e, false);
    }
    static void twoSidedC3(const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h, const T* th,
                           const T* vh, const T* tl, const T* vl) {
        // The in-place shape named for C1 serves C3 as well, again because its unit is one sample.
        const RowShape& sh = sizeof(T) == 1 && inPlace(s, ss, d, ds) ? k8uTwoC1InPlace : Sh::twoC3;
        twoSided<T, C3>(sh, s, ss, d, ds, w, h, th, vh, tl, vl, false);
    }
    static void twoSidedAC4(const T* s, int32_t ss, T* d, int32_t ds, int32_t w, int32_t h, const T* th,
                            const T* vh, const T* tl, const T* vl) {
        twoSided<T, AC4>(Sh::twoAc4, s, ss, d, ds, w, h, th, vh, tl, vl, false);
    }

    // Entries are matched to ThresholdKernelsOf by position. Several neighbours have identical
    // signatures, such as minMaxC3 and minMaxAC4 or toValueGTC4 and toValueLTC4, so a wrong order
    // would compile and run the wrong kernel.
    static constexpr ThresholdKernelsOf<T> table(bool skipAlpha) {
        return {minMaxC1,  minMaxC3,    minMaxAC4,   skipAlpha ? minMaxAC4SkipAlpha : nullptr,
                toValueC1, toValueC3,   toValueAC4,  toValueGTC4,
                toValueLTC4, twoSidedC1, twoSidedC3, twoSidedAC4};
    }
};

// In place and with separate buffers the C4 kernels align the same
// address (the source is the shared pointer), so one shape serves both.
const ThresholdKernelsNarrow kNarrow = {Narrow<uint8_t>::table(false), Narrow<int16_t>::table(false),
                                        Narrow<float>::table(QX_LEVEL >= 1)};
#endif

// Filled by position in the order of ThresholdKernels16u. The null entries at level 4 hold the
// places of the two missing members; without them the later entries would move up.
const ThresholdKernels16u k16u = {
#if QX_LEVEL <= 3
    threshold16uC1Kernel,
#else
    nullptr,
#endif
    threshold16uC3Kernel,
    threshold16uAC4Kernel,
#if QX_LEVEL <= 3
    thresholdToValue16uC1Kernel,
#else
    nullptr,
#endif
    thresholdToValue16uC3Kernel,
    thresholdToValue16uAC4Kernel,
    thresholdToValueGT16uC4Kernel,
    thresholdToValueLT16uC4Kernel,
    thresholdTwoSided16uC1Kernel,
    thresholdTwoSided16uC3Kernel,
    thresholdTwoSided16uAC4Kernel,
};

}  // namespace

// The table exists at every level, but callers must check minMaxC1 and toValueC1 for null before
// using them at level 4.
const ThresholdKernels16u& thresholdKernels16u() { return k16u; }

// The result points to a static table that the caller must not free. Test it for null before
// reading a member, and at level 0 test minMaxAC4SkipAlpha as well, which is set only for 32f from
// level 1 on.
const ThresholdKernelsNarrow* thresholdKernelsNarrow() {
#if QX_LEVEL <= 3
    return &kNarrow;
#else
    return nullptr;
#endif
}

QX_LEVEL_END
