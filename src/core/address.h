// Addresses of rows and samples, formed in the pointer's width. A product
// such as row * step or x * channels in int overflows (undefined behaviour)
// once an image spans 2^31 bytes, and ptrdiff_t is only 32 bits here; the
// same product in uintptr_t wraps by definition and gives the same low bits,
// which is all an address needs. Level code only: every function lives in
// the level's namespace.
#ifndef QX_CORE_ADDRESS_H
#define QX_CORE_ADDRESS_H

#include <stdint.h>

#include "level.h"

QX_LEVEL_BEGIN

// v as the compiler must take it, in a general register of its own: it
// can neither form v anew from other values (a pointer from another one
// whose distance it knows, costing a register and a reload) nor move it
// through a vector register. The empty asm statement emits nothing.
template <class T>
inline __attribute__((always_inline)) T inOwnRegister(T v) {
    __asm__("" : "+r"(v));
    return v;
}

// count units of `unit` bytes, either signed, as a wrapping byte distance.
inline uintptr_t byteSpan(int32_t count, int32_t unit) {
    return static_cast<uintptr_t>(static_cast<intptr_t>(count)) * static_cast<uintptr_t>(static_cast<intptr_t>(unit));
}

// p moved by a wrapping byte distance (negative distances included).
template <class T>
inline T* addBytes(T* p, uintptr_t bytes) {
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(p) + bytes);
}

// Row r of an image whose rows lie `step` bytes apart (any sign, any r).
template <class T>
inline T* rowAt(T* base, int32_t step, int32_t r) {
    return addBytes(base, byteSpan(r, step));
}

// Element index * perIndex of a row of T (pixel x of a C3 row is
// elementAt(row, x, 3)); index may be negative, the row past 2^31 bytes.
template <class T>
inline T* elementAt(T* row, int32_t index, int32_t perIndex = 1) {
    return addBytes(row, byteSpan(index, perIndex) * sizeof(T));
}

// Bytes of count units of `unit` bytes, both non-negative, in 64 bits: the
// length of a row or a region, which may pass 2^31 - 1.
inline uint64_t byteCount(int32_t count, int32_t unit) {
    return static_cast<uint64_t>(static_cast<uint32_t>(count)) * static_cast<uint32_t>(unit);
}

// The one way to cut a run whose byte count may pass 2^31 - 1: a pointer
// offset of 2^31 bytes or more is undefined on this target (ptrdiff_t has
// 32 bits), while inside a piece shorter than 2^31 bytes plain pointer
// arithmetic is defined, so a kernel indexes a piece as usual and only the
// piece starts are formed here. fn(at, bytes) for each piece: `at` is the
// piece's byte offset from the run's start (for addBytes), `bytes` its
// length. Pieces of Piece bytes from the run's start while more than
// Longest bytes remain, then the rest in one call; a run of at most Longest
// bytes takes one call. Piece is a whole number of Unit bytes (a pixel, a
// repeating operand's period, a vector block), so that every piece starts
// in phase with the run, and both sizes are int32_t counts.
//
// Longest is 2^31 - 1 (as few pieces as the counts allow) except where a
// caller cuts every run longer than its piece (Longest = Piece); such a
// caller says why at the call.
template <int32_t Piece, int32_t Unit = 1, int32_t Longest = 0x7FFFFFFF, class Fn>
inline void inLongPieces(uint64_t length, Fn fn) {
    static_assert(Piece > 0 && Unit > 0 && Piece % Unit == 0, "a piece is a whole number of units");
    static_assert(Longest >= Piece, "a run of one piece is one call");
    // One call site, so that fn is inlined once and a run that fits costs a
    // compare more than a direct call.
    for (uint64_t done = 0; done < length;) {
        const uint64_t left = length - done;
        const int32_t n = left > static_cast<uint64_t>(Longest) ? Piece : static_cast<int32_t>(left);
        fn(static_cast<uintptr_t>(done), n);
        done += static_cast<uint64_t>(n);
    }
}

QX_LEVEL_END

#endif
