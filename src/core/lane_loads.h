// Loads and constants for the 128-bit kernels of levels 0 to 2 that keep
// their speed whatever ran before them in the process.
//
// Once a process has executed a 256-bit instruction, some processors (AMD
// Zen 5 among them) stop treating three legacy-encoded forms as independent
// of the old contents of their destination, even after VZEROUPPER, for an
// unpredictable time: the zero-extending 32-bit load MOVD xmm, m32, and the
// zero and all-ones idioms (PXOR, XORPS or PCMPEQD of a register with
// itself). In a loop each of them then waits for the last value of its
// register, which chains the iterations: a gather of four MOVD loads runs
// three to four times slower. A full load, MOVQ, MOVSS, MOVD from a general
// register and the VEX forms keep their speed, so the kernels of levels 0 to
// 2 gather 32-bit lanes with MOVSS and take zero from a register or memory;
// at levels 3 and 4 both helpers are the plain forms, which let the compiler
// fold a zero extension into PMOVZX. Level 2 widens with PMOVZX itself (the
// widen helpers), which keeps its speed either way and needs no zero.
//
// Level code only: everything here lives in the namespace of the level being
// compiled.
#ifndef QX_CORE_LANE_LOADS_H
#define QX_CORE_LANE_LOADS_H

#include <emmintrin.h>
#include <string.h>

#include "level.h"
#if QX_LEVEL >= 2
#include <smmintrin.h>
#endif

QX_LEVEL_BEGIN

// Four bytes at p in lane 0, the other lanes zero (MOVSS at levels 0 to 2).
inline __m128i loadLow32(const void* p) {
#if QX_LEVEL <= 2
    float f;
    memcpy(&f, p, 4);
    return _mm_castps_si128(_mm_set_ss(f));
#else
    int v;
    memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
#endif
}

// Zero that the compiler cannot rebuild with a zero idiom inside a loop: it
// keeps it in a register or reloads it. By default opaque at levels 0 to 2
// only: at levels 3 and 4 a plain zero, so that unpacks with it fold into
// VPMOVZX. A caller whose blocks run faster otherwise chooses.
template <bool Opaque = (QX_LEVEL <= 2)>
inline __m128i opaqueZero() {
    __m128i z = _mm_setzero_si128();
    if (Opaque) __asm__("" : "+x"(z));
    return z;
}

// The low eight bytes of v zero-extended to 16-bit lanes, and the low four
// 16-bit lanes to 32-bit lanes. From level 2 on these are PMOVZX, which needs
// no zero: an unpack with the opaque zero would keep the compiler from
// choosing it. Below level 2, unpacks with zero, the caller's.
inline __m128i widenLowBytes(__m128i v, __m128i zero) {
#if QX_LEVEL >= 2
    (void)zero;
    return _mm_cvtepu8_epi16(v);
#else
    return _mm_unpacklo_epi8(v, zero);
#endif
}
inline __m128i widenLowWords(__m128i v, __m128i zero) {
#if QX_LEVEL >= 2
    (void)zero;
    return _mm_cvtepu16_epi32(v);
#else
    return _mm_unpacklo_epi16(v, zero);
#endif
}

QX_LEVEL_END

#endif
