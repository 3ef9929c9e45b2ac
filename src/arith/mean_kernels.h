// Sum kernels of every level and the sum drivers under the mean exports,
// reachable by level for the level code and the library's own tests.
//
// Every kernel takes a source pointer, a row step in bytes (used as given:
// zero, negative and overlapping rows are summed as they lie), a width in
// pixels and a height in rows (both at least 1) and a pointer to one double
// per summed channel; it tests nothing. Integer sums are exact; a sum below
// 2^53 arrives as an exact double.
#ifndef QX_ARITH_MEAN_KERNELS_H
#define QX_ARITH_MEAN_KERNELS_H

#include <stdint.h>

#include "qxImageProcessing.h"

namespace qx {

// The sum kernel set of levels 0 to 3. Members absent at a level are null:
// the 32f C1 and C3 members exist at levels 1 and 2, the 32f C4 and AC4
// members at levels 1 to 3.
struct SumKernels {
    void (*sum8uC1)(const uint8_t*, int32_t, int32_t, int32_t, double*);
    void (*sum8uC3)(const uint8_t*, int32_t, int32_t, int32_t, double*);
    void (*sum8uC4)(const uint8_t*, int32_t, int32_t, int32_t, double*);
    void (*sum8uAC4)(const uint8_t*, int32_t, int32_t, int32_t, double*);
    void (*sum16sC1)(const int16_t*, int32_t, int32_t, int32_t, double*);
    void (*sum16sC3)(const int16_t*, int32_t, int32_t, int32_t, double*);
    void (*sum16sC4)(const int16_t*, int32_t, int32_t, int32_t, double*);
    void (*sum16sAC4)(const int16_t*, int32_t, int32_t, int32_t, double*);
    void (*sum32fC1)(const float*, int32_t, int32_t, int32_t, double*);
    void (*sum32fC3)(const float*, int32_t, int32_t, int32_t, double*);
    void (*sum32fC4)(const float*, int32_t, int32_t, int32_t, double*);
    void (*sum32fAC4)(const float*, int32_t, int32_t, int32_t, double*);
};

#define QX_MEAN_LEVEL_DECLS                                                                                  \
    /* The sum of an 8-bit region (16-byte blocks at levels 0 to 3, 32-byte blocks at level 4). */           \
    void sum8uRegion(const uint8_t* pSrc, int32_t step, int32_t width, int32_t height, double* pSum);         \
    /* -8 for a null source or sum pointer, -6 for a width or height of 0 or less; else the sum and 0. */    \
    ResultCode sum8uC1Driver(const uint8_t* pSrc, int32_t step, int32_t width, int32_t height, double* pSum);  \
    ResultCode sum16uC1Driver(const uint16_t* pSrc, int32_t step, int32_t width, int32_t height, double* pSum);

#define QX_MEAN_SET_DECLS                                                                     \
    const SumKernels& sumKernels();                                                           \
    /* The 32-bit sum of count (0 to 32768) samples. */                                       \
    void sum16uChunk(const uint16_t* p, int32_t count, uint32_t* pSum);

namespace sse2 { QX_MEAN_LEVEL_DECLS QX_MEAN_SET_DECLS }
namespace ssse3 { QX_MEAN_LEVEL_DECLS QX_MEAN_SET_DECLS }
namespace sse42 { QX_MEAN_LEVEL_DECLS QX_MEAN_SET_DECLS }
namespace avx { QX_MEAN_LEVEL_DECLS QX_MEAN_SET_DECLS }
namespace avx2 {
QX_MEAN_LEVEL_DECLS
// The sum of a whole 16-bit region in tiles of at most 32768 samples, each
// tile's 32-bit sum added into a double.
void sum16uRegion(const uint16_t* pSrc, int32_t step, int32_t width, int32_t height, double* pSum);
}
#undef QX_MEAN_LEVEL_DECLS
#undef QX_MEAN_SET_DECLS

}  // namespace qx

#endif
