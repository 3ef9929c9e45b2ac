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

// fn(offset, bytes) over a run of `length` bytes whose count may pass
// 2^31 - 1: pieces of `piece` bytes (below 2^31) while more than 2^31 - 1
// bytes remain, then the rest, so that every count fits an int32_t; a run
// that fits takes one call.
template <class Fn>
inline void inLongPieces(uint64_t length, int32_t piece, Fn fn) {
    uint64_t done = 0;
    for (; length - done > 0x7FFFFFFF; done += static_cast<uint64_t>(piece)) fn(static_cast<uintptr_t>(done), piece);
    if (done < length) fn(static_cast<uintptr_t>(done), static_cast<int32_t>(length - done));
}

QX_LEVEL_END

#endif
