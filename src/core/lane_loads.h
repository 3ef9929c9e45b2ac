// Loads, constants and conversions for the 128-bit kernels of levels 0 to 2
// that keep their speed whatever ran before them in the process.
//
// Once a process has executed a 256-bit instruction, some processors (AMD
// Zen 5 among them) stop treating three legacy-encoded forms as independent
// of the old contents of their destination, even after VZEROUPPER, for an
// unpredictable time: the zero-extending 32-bit load MOVD xmm, m32, and the
// zero and all-ones idioms (PXOR, XORPS or PCMPEQD of a register with
// itself). In a loop each of them then waits for the last value of its
// register, which chains the iterations: a gather of four MOVD loads runs
// three to four times slower, and a scalar conversion CVTSI2SS, which the
// compiler precedes with PXOR, waits for the last value of its register. A
// full load, MOVQ, MOVSS, MOVD from a general register and every other
// instruction keep their speed, so the kernels gather 32-bit lanes with
// MOVSS, take zero from a register or memory and convert integers to float
// through a vector register.
//
// Level code only: everything here lives in the namespace of the level being
// compiled.
#ifndef QX_CORE_LANE_LOADS_H
#define QX_CORE_LANE_LOADS_H

#include <emmintrin.h>
#include <string.h>

#include "level.h"

QX_LEVEL_BEGIN

// Four bytes at p in lane 0, the other lanes zero (MOVSS).
inline __m128i loadLow32(const void* p) {
    float f;
    memcpy(&f, p, 4);
    return _mm_castps_si128(_mm_set_ss(f));
}

// Zero that the compiler cannot rebuild with a zero idiom inside a loop: it
// keeps it in a register or reloads it.
inline __m128i opaqueZero() {
    __m128i z = _mm_setzero_si128();
    __asm__("" : "+x"(z));
    return z;
}

// v as float, rounded in the current mode (MOVD and CVTDQ2PS).
inline float asFloat(int32_t v) { return _mm_cvtss_f32(_mm_cvtepi32_ps(_mm_cvtsi32_si128(v))); }
inline float asFloat(float v) { return v; }

QX_LEVEL_END

#endif
