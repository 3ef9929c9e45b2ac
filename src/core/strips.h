// Long loops run in strips of a bounded number of passes. The branch that
// closes a loop is predicted to fall through at its last pass only while the
// passes since the loop began fit in what the processor's branch history
// holds; past about a hundred passes current cores mispredict that exit on
// every run of the loop or on none, depending on where the code lies, and a
// row of an ordinary frame often takes about that many passes (a row of 1920
// 16-bit samples is 120 passes of 32 bytes). Some places lose it sooner: the
// mirror's 60-pass row exchange paid one mispredicted exit a row at one
// place of its code and none in strips of 32. Run as strips of at most
// kStripPasses passes, each strip's exit stays predicted wherever the code
// lands, for one more branch every kStripPasses passes. Level code only.
#ifndef QX_CORE_STRIPS_H
#define QX_CORE_STRIPS_H

#include <stddef.h>
#include <stdint.h>

#include "level.h"

QX_LEVEL_BEGIN

constexpr size_t kStripPasses = 32;

// Marks a strip's body (a lambda, after its parameter list) to be inlined
// where it is called, so the body's loop keeps the caller's values in
// registers as the loop without strips did.
#define QX_STRIP_BODY __attribute__((always_inline))

// strip(n) for strips of n passes, n at most kStripPasses, that together
// make `passes` passes.
template <class Strip>
inline __attribute__((always_inline)) void inStripsOf(size_t passes, Strip strip) {
    while (passes > 0) {
        const size_t n = passes < kStripPasses ? passes : kStripPasses;
        passes -= n;
        strip(n);
    }
}

// body(j) for j = from, from + Step, ... while Step bytes remain before end
// (from <= end); returns the offset after the last pass.
template <size_t Step, class Body>
inline __attribute__((always_inline)) size_t inStrips(size_t from, size_t end, Body body) {
    size_t j = from;
    while (end - j >= Step) {
        size_t passes = (end - j) / Step;
        if (passes > kStripPasses) passes = kStripPasses;
        const size_t stop = j + passes * Step;
        for (; j != stop; j += Step) body(j);
    }
    return j;
}

QX_LEVEL_END

#endif
