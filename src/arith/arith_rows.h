// Row kernels of the scaled pixel arithmetic, shared by the add, subtract and
// multiply families: the lane formulas (one statement each, used by every
// layout and by image and constant operands alike) and the row walk that
// applies them to a run of samples.
//
// A row operation combines each sample x of a row with an operand sample c:
// a constant, a per-byte constant pattern (three and four channels) or a
// second image row. Levels 0 to 3 bring long rows to a 16-byte boundary of
// the destination with a head, then run whole blocks and finish with 16-byte
// units and one partial unit; level 4 runs unaligned 32-byte units, with the
// vectors of a repeating operand held in registers for the row. A partial
// unit is computed in a vector from copies of its bytes, so every sample
// takes exactly the same lane arithmetic whatever its position, and no byte
// outside the row is read or written.
#ifndef QX_ARITH_ROWS_H
#define QX_ARITH_ROWS_H

#include <stddef.h>

#include <type_traits>

#include "address.h"
#include "arith_vec.h"
#include "strips.h"

QX_LEVEL_BEGIN
namespace arith {

// ---- operands -----------------------------------------------------------------
//
// `period` is a count of bytes after which an operand repeats (0 for one that
// never does), so that a walk can hold its vectors in registers.

// One constant byte for every sample.
struct ConstByte {
    enum { period = 16 };
    uint8_t k;
    template <class X>
    typename X::V at(size_t) const { return X::set8(k); }
    void copy(uint8_t* t, size_t, size_t n) const { memset(t, k, n); }
    ConstByte from(uintptr_t) const { return *this; }
};
// One constant 16-bit value for every sample.
struct Const16 {
    enum { period = 16 };
    uint16_t k;
    template <class X>
    typename X::V at(size_t) const { return X::set16(k); }
    void copy(uint8_t* t, size_t, size_t n) const {
        for (size_t i = 0; i + 1 < n; i += 2) memcpy(t + i, &k, 2);
    }
    Const16 from(uintptr_t) const { return *this; }
};
// A byte pattern whose byte i is the constant of row byte i; P is a
// multiple of the pattern's own period and of 16, and the buffer holds at
// least P + 32 bytes.
template <size_t P>
struct PatternBytes {
    enum { period = P };
    const uint8_t* p;
    template <class X>
    typename X::V at(size_t j) const { return X::load(p + j % P); }
    void copy(uint8_t* t, size_t j, size_t n) const { memcpy(t, p + j % P, n); }
    // From a row byte that is a whole number of periods on.
    PatternBytes from(uintptr_t) const { return *this; }
};
typedef PatternBytes<16> Pattern16;  // periods 1, 2, 4, 8 and 16 bytes
typedef PatternBytes<48> Pattern48;  // periods 3, 6 and 12 bytes
// A second image row.
struct RowBytes {
    enum { period = 0 };
    const uint8_t* s;
    template <class X>
    typename X::V at(size_t j) const { return X::load(s + j); }
    void copy(uint8_t* t, size_t j, size_t n) const { memcpy(t, s + j, n); }
    RowBytes from(uintptr_t bytes) const { return {addBytes(s, bytes)}; }
};

// 00 00 00 FF repeated: the fourth byte of every 4-byte pixel.
alignas(16) static const uint8_t kAlphaBytes[48] = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF,
                                                    0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF,
                                                    0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};

// How a row is walked: rows of at least `threshold` bytes get a head up to
// the destination's next 16-byte boundary (levels 0 to 3) and then blocks of
// `block` bytes; `block4` is the block of level 4 for operands that change
// along the row (repeating operands run 64 or 96 bytes a step); level 4
// aligns its destination to 32 bytes first when `align4` is set.
// `narrow` keeps level 4 on the 16-byte walk of the other levels.
// The one formula whose 16-byte blocks run two a pass at level 3 (walkPiece).
struct MulHalf8;
// The one byte formula whose operand level 4 renews each pass (walkPiece).
struct AddScaleDown8;

struct RowPlan {
    int32_t threshold;
    int32_t block;
    int32_t block4;
    bool align4;
    bool narrow;
};

// Applies op to bytes [j, j + X::N) of the row (x the first operand, old the
// destination); keepAlpha keeps the destination bytes that the 48-byte mask
// table `keep` marks (read at the row offset modulo 16; by default the
// fourth byte of every 4-byte pixel). The units are always inlined: left to
// the compiler, a walk that grew by a few lines had them called once per
// unit, and the three-channel constant multiply took twice as long at level 4.
template <class X, bool keepAlpha, class Op, class Src>
inline __attribute__((always_inline)) void unitAt(const Op& op, const uint8_t* x, const Src& c, uint8_t* d, size_t j, const uint8_t* keep) {
    typename X::V r = op.template apply<X>(X::load(x + j), c.template at<X>(j));
    if (keepAlpha) {
        const typename X::V m = X::load(keep + j % 16);
#if QX_LEVEL == 4
        r = X::select8(r, X::load(d + j), m);
#else
        r = X::or_(X::and_(X::load(d + j), m), X::and_(X::not_(m), r));
#endif
    }
    X::store(d + j, r);
}

// A unit with the operand vector cv and keep mask m already loaded.
template <class X, bool keepAlpha, class Op>
inline __attribute__((always_inline)) void unitWith(const Op& op, const uint8_t* x, typename X::V cv, uint8_t* d, size_t j, typename X::V m) {
    typename X::V r = op.template apply<X>(X::load(x + j), cv);
    if (keepAlpha) {
#if QX_LEVEL == 4
        r = X::select8(r, X::load(d + j), m);
#else
        r = X::or_(X::and_(X::load(d + j), m), X::and_(X::not_(m), r));
#endif
    }
    X::store(d + j, r);
}

// Units of a 48-byte operand period in its three phases: the operand vectors
// at j, j + X::N and j + 2 X::N in turn, three units a pass while the offset
// is three units or more short of `limit`. Returns the offset after them.
template <class X, bool keepAlpha, class Op>
inline __attribute__((always_inline)) size_t threePhases(const Op& op, const uint8_t* x, typename X::V c0, typename X::V c1, typename X::V c2,
                          uint8_t* d, size_t j, size_t limit, typename X::V m) {
#if QX_LEVEL == 3
    // Six units a pass first: the AVX encoding folds the loads into the
    // adds, and its loop of three units is short enough to run slower from
    // the start of a cache line, where the library's loops begin.
    if constexpr (X::N == 16) {
        j = inStrips<6 * X::N>(j, limit, [&](size_t i) QX_STRIP_BODY {
            unitWith<X, keepAlpha>(op, x, c0, d, i, m);
            unitWith<X, keepAlpha>(op, x, c1, d, i + X::N, m);
            unitWith<X, keepAlpha>(op, x, c2, d, i + 2 * X::N, m);
            unitWith<X, keepAlpha>(op, x, c0, d, i + 3 * X::N, m);
            unitWith<X, keepAlpha>(op, x, c1, d, i + 4 * X::N, m);
            unitWith<X, keepAlpha>(op, x, c2, d, i + 5 * X::N, m);
        });
    }
#endif
    return inStrips<3 * X::N>(j, limit, [&](size_t i) QX_STRIP_BODY {
        unitWith<X, keepAlpha>(op, x, c0, d, i, m);
        unitWith<X, keepAlpha>(op, x, c1, d, i + X::N, m);
        unitWith<X, keepAlpha>(op, x, c2, d, i + 2 * X::N, m);
    });
}

// The same for n < X::N bytes, through copies in a vector-sized buffer.
template <class X, bool keepAlpha, class Op, class Src>
inline void partialAt(const Op& op, const uint8_t* x, const Src& c, uint8_t* d, size_t j, size_t n,
                      const uint8_t* keep) {
    alignas(32) uint8_t tx[X::N] = {}, tc[X::N] = {};
    memcpy(tx, x + j, n);
    c.copy(tc, j, n);
    typename X::V r = op.template apply<X>(X::load(tx), X::load(tc));
    if (keepAlpha) {
        alignas(32) uint8_t td[X::N] = {};
        memcpy(td, d + j, n);
        const typename X::V m = X::load(keep + j % 16);
#if QX_LEVEL == 4
        r = X::select8(r, X::load(td), m);
#else
        r = X::or_(X::and_(X::load(td), m), X::and_(X::not_(m), r));
#endif
    }
    X::store(tx, r);
    memcpy(d + j, tx, n);
}

// One row (or piece of a row) of nbytes bytes, fewer than 2^31: x the first
// operand (the destination itself in place), c the second, d the
// destination. Every block of the sources is read before the same block of
// the destination is written. Always inlined: the row loops of the callers
// keep the operand's vectors and the plan in registers across rows.
// The loops of 16, 32, 48 and 96 bytes a pass run in strips (strips.h): a
// row of an ordinary frame gives them 120 passes or so, and in strips the
// constant adds of 1920 x 1080 frames took 0.71-0.96 of the time at levels 0
// to 2. The loops of 64 and 128 bytes a pass stay single: such rows give
// them 30 to 60 passes, and in strips the shifts' and the logic operations'
// loops, where their code then lay, ran up to 1.4 times slower.
template <bool keepAlpha, class Op, class Src>
inline __attribute__((always_inline)) void walkPiece(const Op& opIn, const uint8_t* x, const Src& cIn, uint8_t* d, size_t nbytes,
                    const RowPlan& planIn, size_t sampleBytes = 1, const uint8_t* keep = kAlphaBytes) {
    // Local copies: the row stores may alias anything reached through a
    // pointer, and copies keep the parameters in registers across them.
    const Op op = opIn;
    const Src c = cIn;
    const RowPlan plan = planIn;
    size_t j = 0;
#if QX_LEVEL == 4
    if (!plan.narrow) {
        if (plan.align4 && (reinterpret_cast<uintptr_t>(d) & 31) != 0) {
            size_t h = 32 - (reinterpret_cast<uintptr_t>(d) & 31);
            if (h > nbytes) h = nbytes;
            partialAt<X128, keepAlpha>(op, x, c, d, 0, h < 16 ? h : 16, keep);
            if (h > 16) partialAt<X128, keepAlpha>(op, x, c, d, 16, h - 16, keep);
            j = h;
        }
        if constexpr (Src::period == 16) {
            // Operand and keep mask repeat every 16 bytes: one vector of each
            // for the whole row, 128 bytes a step (a loop of 64 is short
            // enough to run slower from the start of a cache line, where the
            // library's loops begin), then 64 and 32.
            X256::V cv = c.template at<X256>(j);
            const X256::V m = keepAlpha ? X256::load(keep + j % 16) : X256::zero();
            for (; nbytes - j >= 128; j += 128) {
                // The 16-bit scale formulas keep as many as five vectors
                // across the loop, the byte scale-down add seven. Given as
                // renewed each pass, their constant stays in one register,
                // where the compiler would otherwise keep a second copy of
                // it or read a spilled one every unit (and the add then
                // reloads its shift count every unit). The other byte
                // operands' loops keep theirs as they are: renewed, the
                // subtraction's scale-down took 1.02 times as long.
                if constexpr (std::is_same<Op, AddScaleDown8>::value || std::is_same<Src, Const16>::value)
                    __asm__("" : "+x"(cv));
                unitWith<X256, keepAlpha>(op, x, cv, d, j, m);
                unitWith<X256, keepAlpha>(op, x, cv, d, j + 32, m);
                unitWith<X256, keepAlpha>(op, x, cv, d, j + 64, m);
                unitWith<X256, keepAlpha>(op, x, cv, d, j + 96, m);
            }
            if (nbytes - j >= 64) {
                unitWith<X256, keepAlpha>(op, x, cv, d, j, m);
                unitWith<X256, keepAlpha>(op, x, cv, d, j + 32, m);
                j += 64;
            }
            if (nbytes - j >= 32) {
                unitWith<X256, keepAlpha>(op, x, cv, d, j, m);
                j += 32;
            }
        } else if constexpr (Src::period == 48) {
            // A 48-byte period meets 32-byte units in three phases: three
            // operand vectors in turn, 96 bytes a step.
            X256::V c0 = c.template at<X256>(j), c1 = c.template at<X256>(j + 32),
                    c2 = c.template at<X256>(j + 64);
            const X256::V m = keepAlpha ? X256::load(keep + j % 16) : X256::zero();
            j = threePhases<X256, keepAlpha>(op, x, c0, c1, c2, d, j, nbytes, m);
            for (; nbytes - j >= 32; j += 32) {
                unitWith<X256, keepAlpha>(op, x, c0, d, j, m);
                c0 = c1;
                c1 = c2;
            }
        } else {
            // The whole blocks as one flat run of unit pairs (a nested loop
            // over a block's few units costs a branch per block and times
            // unevenly with where the code lands).
            const size_t b4 = static_cast<size_t>(plan.block4);
            const size_t end4 = j + (nbytes - j) / b4 * b4;
            for (; end4 - j >= 64; j += 64) {
                unitAt<X256, keepAlpha>(op, x, c, d, j, keep);
                unitAt<X256, keepAlpha>(op, x, c, d, j + 32, keep);
            }
            for (; nbytes - j >= 32; j += 32) unitAt<X256, keepAlpha>(op, x, c, d, j, keep);
        }
    } else
#endif
    {
        const uintptr_t a = reinterpret_cast<uintptr_t>(d);
        if (nbytes >= static_cast<size_t>(plan.threshold) && a % sampleBytes == 0) {
            const size_t h = (16 - a % 16) % 16;
            if (h) partialAt<X128, keepAlpha>(op, x, c, d, 0, h, keep);
            j = h;
            // Blocks of two units or more as one flat loop: blocks of 64
            // bytes a whole block a pass (a loop of 16 or 32 bytes a pass
            // runs up to a third slower there on large rows), and at levels
            // 0 to 2 the 32-byte blocks of a second image two a pass as well
            // (rows of 1920 bytes at 32 a pass took 1.15-1.2 times as long
            // in the two-image add, the rows' loop exits costing more; with
            // a constant operand two a pass made the 16-bit constants 1.03-1.04
            // times slower at level 1, and level 3's AVX encoding the
            // subtractions 1.25-1.3 times); the others a unit pair a pass;
            // blocks of one unit are the unit loop below.
            const size_t b = static_cast<size_t>(plan.block);
            const size_t end = b >= 32 ? j + (nbytes - j) / b * b : j;
            if constexpr (Src::period == 48) {
                // Blocks of 48 bytes meet a 48-byte period in one phase:
                // three operand vectors for the whole row, a block a pass.
                if (b == 48) {
                    const X128::V c0 = c.template at<X128>(j), c1 = c.template at<X128>(j + 16),
                                  c2 = c.template at<X128>(j + 32);
                    const X128::V m = keepAlpha ? X128::load(keep + j % 16) : X128::zero();
                    j = threePhases<X128, keepAlpha>(op, x, c0, c1, c2, d, j, end, m);
                }
            }
            if (b % 64 == 0 || (QX_LEVEL <= 2 && b % 32 == 0 && std::is_same<Src, RowBytes>::value)) {
                for (; end - j >= 64; j += 64) {
                    unitAt<X128, keepAlpha>(op, x, c, d, j, keep);
                    unitAt<X128, keepAlpha>(op, x, c, d, j + 16, keep);
                    unitAt<X128, keepAlpha>(op, x, c, d, j + 32, keep);
                    unitAt<X128, keepAlpha>(op, x, c, d, j + 48, keep);
                }
            }
            j = inStrips<32>(j, end, [&](size_t i) QX_STRIP_BODY {
                unitAt<X128, keepAlpha>(op, x, c, d, i, keep);
#if QX_LEVEL == 3
                // With a constant operand, the first unit stored before the
                // second is loaded: in the AVX encoding the compiler loads
                // both first, and the in-place subtractions then took 1.15
                // times as long as at level 2, whose code keeps this order.
                // Not with a pattern of constants: the four-channel multiply
                // took 1.18 times as long in this order.
                if constexpr (std::is_same<Src, ConstByte>::value || std::is_same<Src, Const16>::value)
                    __asm__("" ::: "memory");
#endif
                unitAt<X128, keepAlpha>(op, x, c, d, i + 16, keep);
            });
        }
    }
#if QX_LEVEL == 3
    // The 8-bit halving multiply's 16-byte blocks two a pass in the AVX
    // encoding: one a pass, a loop of 20 instructions on the 64-byte
    // boundary, took 1.10 times as long on 1920 x 1080 frames (1.02-1.04
    // times 59cb1d2's, whose loop began 32 bytes into its line). Two a pass
    // for every plan of 16-byte blocks made other rows of this level slower
    // (the constant adds 1.10 times, the three-channel multiply 2.2 times).
    if constexpr (std::is_same<Op, MulHalf8>::value)
        if (plan.block == 16)
            for (; nbytes - j >= 32; j += 32) {
                unitAt<X128, keepAlpha>(op, x, c, d, j, keep);
                unitAt<X128, keepAlpha>(op, x, c, d, j + 16, keep);
            }
#endif
    j = inStrips<16>(j, nbytes, [&](size_t i) QX_STRIP_BODY { unitAt<X128, keepAlpha>(op, x, c, d, i, keep); });
    if (j < nbytes) partialAt<X128, keepAlpha>(op, x, c, d, j, nbytes - j, keep);
}

// Rows of 2^31 bytes or more run in pieces of kRowPiece bytes: a whole
// number of 96 bytes, so of the pixel sizes of the families that cut rows
// with it (1, 2, 3, 4, 6, 8, 12 and 16 bytes: 8-, 16- and 32-bit samples in
// one, three and four channels), of the repeating operands' periods (16 and
// 48 bytes) and of the 16-byte keep masks, which makes each piece start in
// phase with the row; and of 32-byte units, so the pieces after the first
// keep the first one's alignment. 96 is no multiple of 5, 7, 9, 10, 11, 13,
// 14 or 15: each place that cuts rows of whole pixels with it checks its
// pixel size at compile time (the row walk, its operand's period).
constexpr int32_t kRowUnit = 96;
constexpr int32_t kRowPiece = 0x40000000 / kRowUnit * kRowUnit;

// A row of 2^31 bytes or more, piece by piece (out of line: such rows are
// rare, and the row loops stay as small as they were). The operands come by
// value, so that no caller's operand or plan has its address taken and the
// callers keep them in registers or as constants.
template <bool keepAlpha, class Op, class Src>
__attribute__((noinline)) void walkLongRow(const Op op, const uint8_t* x, const Src c, uint8_t* d, size_t nbytes,
                                           const RowPlan plan, size_t sampleBytes, const uint8_t* keep) {
    static_assert(Src::period == 0 || kRowUnit % Src::period == 0, "pieces start in phase with the operand");
    inLongPieces<kRowPiece, kRowUnit>(nbytes, [&](uintptr_t at, int32_t n) {
        walkPiece<keepAlpha>(op, addBytes(x, at), c.from(at), addBytes(d, at), static_cast<size_t>(n), plan,
                             sampleBytes, keep);
    });
}

// One row of any length (see walkPiece), inlined as walkPiece is.
template <bool keepAlpha, class Op, class Src>
inline __attribute__((always_inline)) void walkRow(const Op& op, const uint8_t* x, const Src& c, uint8_t* d, size_t nbytes, const RowPlan& plan,
                    size_t sampleBytes = 1, const uint8_t* keep = kAlphaBytes) {
    if (__builtin_expect(nbytes > 0x7FFFFFFF, 0)) {
        walkLongRow<keepAlpha>(op, x, c, d, nbytes, plan, sampleBytes, keep);
        return;
    }
    walkPiece<keepAlpha>(op, x, c, d, nbytes, plan, sampleBytes, keep);
}

// Runs op on every row of a region in place, first row first (each row a
// separate walk also when the rows are contiguous).
template <bool keepAlpha, class Op, class Src>
inline __attribute__((always_inline)) void eachRow(const Op& op, const Src& c, uint8_t* p, int32_t step, int32_t rowBytes, int32_t height,
                    const RowPlan& plan) {
    uint8_t* row = p;
    for (int32_t y = height; y > 0; --y) {
        walkRow<keepAlpha>(op, row, c, row, static_cast<size_t>(static_cast<uint32_t>(rowBytes)), plan);
        row = rowAt(row, step, 1);
    }
}

// A constant pattern: byte i holds c[i mod period].
inline void patternOf(uint8_t* pat, size_t bytes, const uint8_t* c, int period) {
    for (size_t i = 0; i < bytes; ++i) pat[i] = c[i % static_cast<size_t>(period)];
}

// True when the CH constants are all the same.
template <int CH, class T>
inline bool allEqual(const T* c) {
    for (int k = 1; k < CH; ++k)
        if (c[k] != c[0]) return false;
    return true;
}

// Replaces every sample of a 16-bit region of CH channels by f(sample,
// channel), pixel by pixel, rows first to last (any step, any alignment;
// rows of 2^31 bytes or more in pieces of whole pixels).
template <int CH, class F>
inline void eachSample16(uint16_t* p, int32_t step, int32_t width, int32_t height, F f) {
    static_assert(kRowUnit % (2 * CH) == 0, "pieces of long rows hold whole pixels");
    uint8_t* rowBase = reinterpret_cast<uint8_t*>(p);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = rowAt(rowBase, step, y);
        inLongPieces<kRowPiece, 2 * CH>(byteCount(width, 2 * CH), [&](uintptr_t at, int32_t bytes) {
            uint8_t* q = addBytes(row, at);
            for (int32_t x = 0; x < bytes / (2 * CH); ++x, q += 2 * CH) {
                for (int k = 0; k < CH; ++k) {
                    uint16_t s;
                    memcpy(&s, q + 2 * k, 2);
                    s = f(s, k);
                    memcpy(q + 2 * k, &s, 2);
                }
            }
        });
    }
}

// Widens both operands' bytes to 16-bit lanes, applies f to each half and
// narrows back with unsigned saturation.
template <class X, class F>
inline typename X::V perHalf8(typename X::V x, typename X::V c, F f) {
    return X::packus16(f(X::lo8(x), X::lo8(c)), f(X::hi8(x), X::hi8(c)));
}

// ---- 8-bit lane formulas --------------------------------------------------------
//
// x the sample, c its operand; t = x + c (0..510), D = max(0, x - c).

// min(255, x + c)
struct AddSat8 {
    template <class X>
    typename X::V apply(typename X::V x, typename X::V c) const { return X::adds8(x, c); }
};
// D
struct SubSat8 {
    template <class X>
    typename X::V apply(typename X::V x, typename X::V c) const { return X::subs8(x, c); }
};
// t / 2^sf rounded to nearest, ties to even (sf 1 to 9); level 4 stays in
// bytes.
struct AddScaleDown8 {
    uint32_t sf;
    template <class X>
    typename X::V apply(typename X::V x, typename X::V c) const {
#if QX_LEVEL == 4
        return HalvedSum<X, 8>::apply(x, c, sf);
#else
        const typename X::V half1 = X::set16(static_cast<uint16_t>((1u << (sf - 1)) - 1));
        const __m128i cnt = shiftCount(sf);
        return perHalf8<X>(x, c, [&](typename X::V a, typename X::V b) {
            return roundShift16<X>(X::add16(a, b), half1, cnt);
        });
#endif
    }
};
// t / 2 rounded to nearest, ties to even, in bytes: the rounded-up average
// (x + c + 1) >> 1, less 1 where t leaves remainder 1 on division by 4 (the
// byte sum modulo 256 tells).
struct AddHalf8 {
    template <class X>
    typename X::V apply(typename X::V x, typename X::V c) const {
        const typename X::V three = X::set8(3);
        const typename X::V down = X::eq8(X::and_(X::add8(x, c), three), X::set8(1));
        return X::add8(X::avg8(x, c), down);
    }
};
// D / 2^sf rounded to nearest, ties to even (sf 1 to 8).
struct SubScaleDown8 {
    uint32_t sf;
    template <class X>
    typename X::V apply(typename X::V x, typename X::V c) const {
        const typename X::V half1 = X::set16(static_cast<uint16_t>((1u << (sf - 1)) - 1));
        const __m128i cnt = shiftCount(sf);
        const typename X::V dv = X::subs8(x, c);
        return X::packus16(roundShift16<X>(X::lo8(dv), half1, cnt), roundShift16<X>(X::hi8(dv), half1, cnt));
    }
};
// min(255, t << s) = min(255, min(255, t) << s) for s 1 to 7 (and the same
// for D): the saturated byte shifted in 16-bit lanes stays below 2^15.
struct AddScaleUp8 {
    uint32_t s;
    template <class X>
    typename X::V apply(typename X::V x, typename X::V c) const {
        const __m128i cnt = shiftCount(s);
        const typename X::V t = X::adds8(x, c);
        return X::packus16(X::sll16(X::lo8(t), cnt), X::sll16(X::hi8(t), cnt));
    }
};
struct SubScaleUp8 {
    uint32_t s;
    template <class X>
    typename X::V apply(typename X::V x, typename X::V c) const {
        const __m128i cnt = shiftCount(s);
        const typename X::V dv = X::subs8(x, c);
        return X::packus16(X::sll16(X::lo8(dv), cnt), X::sll16(X::hi8(dv), cnt));
    }
};
// 255 where t is not 0: the limit of t << s for s of 8 or more.
struct AddNonzeroToMax8 {
    template <class X>
    typename X::V apply(typename X::V x, typename X::V c) const { return nonzero8<X>(X::or_(x, c)); }
};
// 255 where x > c: the limit of D << s for s of 8 or more.
struct SubGreaterToMax8 {
    template <class X>
    typename X::V apply(typename X::V x, typename X::V c) const { return nonzero8<X>(X::subs8(x, c)); }
};
// 255 where x is not 0; the operand is not used.
struct NonzeroToMax8 {
    template <class X>
    typename X::V apply(typename X::V x, typename X::V) const { return nonzero8<X>(x); }
};

// Products p = x * c (0..65025) in 16-bit lanes.
// min(255, p): products of 32768 or more read as negative; XOR with their
// sign maps them to 65535 - p (510..32767), which the pack saturates.
struct MulSat8 {
    template <class X>
    typename X::V apply(typename X::V x, typename X::V c) const {
        return perHalf8<X>(x, c, [](typename X::V a, typename X::V b) {
            const typename X::V p = X::mullo16(a, b);
            return X::xor_(p, X::sra16(p, shiftCount(15)));
        });
    }
};
// p / 2 rounded to nearest, ties to even: (p + ((p >> 1) & 1)) >> 1 (p + 1
// stays below 2^16).
struct MulHalf8 {
    template <class X>
    typename X::V apply(typename X::V x, typename X::V c) const {
        const __m128i c1 = shiftCount(1);
        return perHalf8<X>(x, c, [&](typename X::V a, typename X::V b) {
            const typename X::V p = X::mullo16(a, b);
#if QX_LEVEL == 4
            // The tie bit as a compare mask: p - (-1) where bit 1 is set.
            const typename X::V two = X::set16(2);
            return X::srl16(X::sub16(p, X::eq16(X::and_(p, two), two)), c1);
#else
            return X::srl16(X::add16(p, X::and_(X::srl16(p, c1), X::set16(1))), c1);
#endif
        });
    }
};
// p / 2^sf rounded to nearest, ties to even, sf 1 to 16, without 17-bit
// intermediates: with w = p >> 1, (w + (((p & 1) + 2^(sf-1) - 1 + ((w >>
// (sf-1)) & 1)) >> 1)) >> (sf - 1).
struct MulScaleDown8 {
    uint32_t sf;
    template <class X>
    typename X::V apply(typename X::V x, typename X::V c) const {
        const typename X::V half1 = X::set16(static_cast<uint16_t>((1u << (sf - 1)) - 1));
        const typename X::V one = X::set16(1);
        const __m128i cnt = shiftCount(sf - 1), c1 = shiftCount(1);
        return perHalf8<X>(x, c, [&](typename X::V a, typename X::V b) {
            const typename X::V p = X::mullo16(a, b);
            const typename X::V w = X::srl16(p, c1);
            const typename X::V odd = X::and_(X::srl16(w, cnt), one);
            const typename X::V t = X::srl16(X::add16(X::add16(X::and_(p, one), half1), odd), c1);
            return X::srl16(X::add16(w, t), cnt);
        });
    }
};
// min(255, p << s), s 1 to 7: min(p, 128) << s, the minimum taken on lanes
// biased by 0x8000 (the bias bit leaves the lane in the shift).
struct MulScaleUp8 {
    uint32_t s;
    template <class X>
    typename X::V apply(typename X::V x, typename X::V c) const {
        const __m128i cnt = shiftCount(s);
        return perHalf8<X>(x, c, [&](typename X::V a, typename X::V b) {
            const typename X::V p = X::sub16(X::mullo16(a, b), X::set16(0x8000));
            return X::sll16(X::min16s(p, X::set16(0x8080)), cnt);
        });
    }
};
// 255 where x and c are both nonzero.
struct MulNonzeroToMax8 {
    template <class X>
    typename X::V apply(typename X::V x, typename X::V c) const {
        return X::not_(X::or_(X::eq8(x, X::zero()), X::eq8(c, X::zero())));
    }
};

// ---- 16-bit lane formulas -------------------------------------------------------

// Scale-factor classes of the 16-bit rows, fixed per call so that each
// row runs one formula with its constants in registers.
// half16 is the division by 2 that level 4 runs apart; the other levels and
// the sums treat it as any other division.
enum Class16 { sat16, toMax16, down16, up16, half16 };
inline Class16 class16(int32_t sf) { return sf == 0 ? sat16 : sf < -15 ? toMax16 : sf > 0 ? down16 : up16; }

// Sum or difference of a 16-bit sample and constant, by scale-factor class:
// sf 0 saturates; sf 1 to 17 rounds (x + c or max(0, x - c)) / 2^sf in 32-bit
// lanes (the sum in 16-bit lanes at level 4); sf -15 to -1 shifts the
// saturated value up with saturation; below -15 gives 65535 where the value
// is not 0.
template <bool subtract, Class16 K>
struct AddSub16 {
    int32_t sf;
    template <class X>
    typename X::V apply(typename X::V x, typename X::V c) const {
        const typename X::V sat = subtract ? X::subs16(x, c) : X::adds16(x, c);
        if constexpr (K == sat16) return sat;
        if constexpr (K == toMax16) return nonzero16<X>(sat);
        if constexpr (K == up16) return shiftUpSat16<X>(sat, static_cast<uint32_t>(-sf));
#if QX_LEVEL == 4
        if (!subtract) return HalvedSum<X, 16>::apply(x, c, static_cast<uint32_t>(sf));
#endif
        const typename X::V half1 = X::set32((1u << (sf - 1)) - 1);
        const __m128i cnt = shiftCount(static_cast<uint32_t>(sf));
        typename X::V lo, hi;
        if (subtract) {
            lo = X::lo16(sat);
            hi = X::hi16(sat);
        } else {
            lo = X::add32(X::lo16(x), X::lo16(c));
            hi = X::add32(X::hi16(x), X::hi16(c));
        }
        return X::packus32(roundShift32<X>(lo, half1, cnt), roundShift32<X>(hi, half1, cnt));
    }
};

// Product of a 16-bit sample and constant (p exact in 32 bits from the low
// and high halves of 16-bit multiplies), by scale-factor class: sf 0
// saturates, below -15 gives 65535 where the sample is not 0, sf 1 to 16
// rounds p / 2^sf, sf -15 to -1 shifts up with saturation.
template <Class16 K>
struct Mul16 {
    int32_t sf;
    template <class X>
    typename X::V apply(typename X::V x, typename X::V c) const {
        if constexpr (K == toMax16) return nonzero16<X>(x);
        const typename X::V lo = X::mullo16(x, c), hi = X::mulhi16(x, c);
        if constexpr (K == sat16) return X::or_(lo, nonzero16<X>(hi));
#if QX_LEVEL == 4
        if constexpr (K == half16) {
            // q = p >> 1 from both halves, one more where p is odd and q odd
            // (saturating), 65535 where hi >= 2, that is where hi >> 1 (below
            // 2^15) is greater than 0 as a signed lane. The test against 0
            // leaves the loop one constant to hold, besides the operand.
            const __m128i c1 = shiftCount(1);
            const typename X::V q = X::or_(X::srl16(lo, c1), X::sll16(hi, shiftCount(15)));
            const typename X::V up = X::and_(X::and_(lo, q), X::set16(1));
            return X::or_(X::adds16(q, up), X::gt16s(X::srl16(hi, c1), X::zero()));
        }
#endif
        if constexpr (K == up16) {
            const uint32_t k = static_cast<uint32_t>(-sf);
            const typename X::V lost = X::or_(X::srl16(lo, shiftCount(16 - k)), hi);
            return X::or_(X::sll16(lo, shiftCount(k)), nonzero16<X>(lost));
        }
        const typename X::V half1 = X::set32((1u << (sf - 1)) - 1);
        const __m128i cnt = shiftCount(static_cast<uint32_t>(sf));
        return X::packus32(roundShift32<X>(X::zip16lo(lo, hi), half1, cnt),
                           roundShift32<X>(X::zip16hi(lo, hi), half1, cnt));
    }
};

// Row plans of the 16-bit kernels: the saturating and nonzero classes run
// 16 samples a step from rows of 23 samples, the scale classes 8 from 15.
constexpr RowPlan kPlan16Wide = {46, 32, 64, false, false};
constexpr RowPlan kPlan16Scale = {30, 16, 32, false, false};

// Runs the op template of the class of sf on one 16-bit row, with the plan
// of that class (a constant at each call, so its block sizes fold).
template <template <Class16> class Op, class Src>
inline __attribute__((always_inline)) void walkRow16(int32_t sf, uint8_t* row, const Src& c, size_t bytes) {
#if QX_LEVEL == 4
    if (sf == 1) {
        walkRow<false>(Op<half16>{sf}, row, c, row, bytes, kPlan16Scale, 2);
        return;
    }
#endif
    switch (class16(sf)) {
        case sat16: walkRow<false>(Op<sat16>{sf}, row, c, row, bytes, kPlan16Wide, 2); break;
        case toMax16: walkRow<false>(Op<toMax16>{sf}, row, c, row, bytes, kPlan16Wide, 2); break;
        case down16: walkRow<false>(Op<down16>{sf}, row, c, row, bytes, kPlan16Scale, 2); break;
        default: walkRow<false>(Op<up16>{sf}, row, c, row, bytes, kPlan16Scale, 2); break;
    }
}

}  // namespace arith
QX_LEVEL_END

#endif
