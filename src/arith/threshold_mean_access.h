// Sample and row access of the threshold and mean level code. Level code
// only: everything here lives in the namespace of the level being compiled.
#ifndef QX_ARITH_THRESHOLD_MEAN_ACCESS_H
#define QX_ARITH_THRESHOLD_MEAN_ACCESS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "level.h"

QX_LEVEL_BEGIN

// A sample at any byte address (rows of 16-bit and float images may start
// at odd addresses).
template <class T>
inline T sampleAt(const T* p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

// Row r of an image: the first row plus r times the byte step, as given.
inline const uint8_t* rowAt(const void* p, int32_t step, int32_t r) {
    return static_cast<const uint8_t*>(p) + static_cast<ptrdiff_t>(step) * r;
}

QX_LEVEL_END

#endif
