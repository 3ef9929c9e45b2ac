// The per-level kernel sets of the bitwise logic and the shifts, as tables
// of function pointers. The exports reach a few members through their own
// drivers; the tables let tests reach every member of every level.
#ifndef QX_ARITH_KERNEL_SETS_H
#define QX_ARITH_KERNEL_SETS_H

#include <stdint.h>

namespace qx {
namespace arithkernels {

// Bitwise logic with a constant: C1 forms take the value (low 8, 16 or 32
// bits), the others a pointer to 3 (C3, AC4) or 4 (C4) values of the sample
// type. Two-source forms combine two images. Widths in pixels (bytes for the
// byte-wise form), steps in bytes; pointers non-null, sizes at least 1.
typedef void (*LogicC1)(uint32_t value, const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep,
                        int32_t width, int32_t height);
typedef void (*LogicCn)(const void* pValues, const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep,
                        int32_t width, int32_t height);
typedef void (*LogicTwo)(const void* pSrc1, int32_t src1Step, const void* pSrc2, int32_t src2Step, void* pDst,
                         int32_t dstStep, int32_t width, int32_t height);

enum LogicOp { logicAnd, logicOr, logicXor };
enum LogicType { logic8u, logic16u, logic32s };

struct LogicKernels {
    LogicC1 c1[3][3];  // [operation][sample type]
    LogicCn c3[3][3];
    LogicCn c4[3][3];
    LogicCn ac4[3][3];
    LogicTwo bytes[3];  // [operation]: byte-wise, two sources
    LogicTwo ac4Two[3][3];
};

// Shifts: one count (C1 forms) or a pointer to counts (four-channel forms:
// element 0 for the AC4 one-count forms, 0 to 3 for C4, 0 to 2 for the AC4
// and three-channel per-channel forms). Widths in samples (C1) or pixels.
typedef void (*ShiftC1)(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, int32_t width,
                        int32_t height, uint32_t count);
typedef void (*ShiftCn)(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, int32_t width,
                        int32_t height, const uint32_t* counts);

enum ShiftOp { lshift8u, lshift16u, lshift32s, rshift8u, rshift16u, rshift16s, rshift32s };

struct ShiftKernels {
    ShiftC1 c1[7];  // [ShiftOp]
    ShiftCn ac4[7];
    ShiftCn c4PerChannel[7];
    ShiftCn ac4PerChannel[7];
    ShiftCn c3PerChannel[7];
};

}  // namespace arithkernels

// The sets of each level; levels 0 to 3 carry the logic set, level 4 none.
#define QX_ARITH_KERNEL_GETTERS(ns)                       \
    namespace ns {                                        \
    const arithkernels::LogicKernels* logicKernels();     \
    const arithkernels::ShiftKernels* shiftKernels();     \
    }
QX_ARITH_KERNEL_GETTERS(sse2)
QX_ARITH_KERNEL_GETTERS(ssse3)
QX_ARITH_KERNEL_GETTERS(sse42)
QX_ARITH_KERNEL_GETTERS(avx)
QX_ARITH_KERNEL_GETTERS(avx2)
#undef QX_ARITH_KERNEL_GETTERS

namespace arithkernels {
inline const LogicKernels* logicKernelsOf(int level) {
    switch (level) {
        case 0: return sse2::logicKernels();
        case 1: return ssse3::logicKernels();
        case 2: return sse42::logicKernels();
        case 3: return avx::logicKernels();
        default: return avx2::logicKernels();
    }
}
inline const ShiftKernels* shiftKernelsOf(int level) {
    switch (level) {
        case 0: return sse2::shiftKernels();
        case 1: return ssse3::shiftKernels();
        case 2: return sse42::shiftKernels();
        case 3: return avx::shiftKernels();
        default: return avx2::shiftKernels();
    }
}
}  // namespace arithkernels

}  // namespace qx

#endif
