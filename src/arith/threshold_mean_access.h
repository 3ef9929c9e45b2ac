// Sample and row access of the threshold and mean level code. Level code
// only: everything here lives in the namespace of the level being compiled.
#ifndef QX_ARITH_THRESHOLD_MEAN_ACCESS_H
#define QX_ARITH_THRESHOLD_MEAN_ACCESS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "address.h"
#include "level.h"

#if QX_LEVEL == 4
#include <immintrin.h>
#endif

QX_LEVEL_BEGIN

// A sample at any byte address (rows of 16-bit and float images may start
// at odd addresses).
template <class T>
inline T sampleAt(const T* p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

// Rows are formed with rowAt of address.h, in the pointer's width.

#if QX_LEVEL == 4
// The first `dwords` (1 to 8) 4-byte units at p in the low lanes of a vector,
// the other lanes 0: the load of a masked vector, reading exactly those bytes.
// (A masked load instruction would do, but some emulators read all 32 bytes
// of its operand before masking, which faults at the end of a mapping.)
inline __m256i loadLeadingDwords(const void* p, uint32_t dwords) {
    alignas(32) uint8_t lanes[32] = {};
    memcpy(lanes, p, 4 * dwords);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
}
#endif

QX_LEVEL_END

#endif
