// Internal build macros shared by every translation unit of the library.
#ifndef QX_CORE_PLATFORM_H
#define QX_CORE_PLATFORM_H

#include "qxImageProcessing.h"

#include <stdint.h>

// Every exported entry point realigns the stack: hosts built by other
// compilers call with only 4-byte alignment, and our code keeps 16-byte
// aligned spill slots for SSE registers.
#define QX_ENTRY __attribute__((force_align_arg_pointer))

#define QX_NOINLINE __attribute__((noinline))

// Fully unrolls a short loop over a few vectors, so that they stay in
// registers: left as a loop, GCC may keep them in an array on the stack.
#define QX_UNROLL _Pragma("GCC unroll 4")

// The code up to QX_LOOPS_ALIGNED_END starts its loops on `bytes`-byte
// boundaries (a power of two below 64; 1 leaves them unaligned), where the
// library otherwise starts every loop on a 64-byte boundary
// (cmake/QxLibrary.cmake), for loops measured faster there. A file that uses
// them should keep at least one loop on the library's boundary, so that its
// code keeps its 64-byte alignment, and each loop its place within its line,
// in every link.
#define QX_PRAGMA_(x) _Pragma(#x)
#define QX_LOOP_OPTION_(option) QX_PRAGMA_(GCC optimize(#option))
#define QX_LOOPS_ALIGNED_BEGIN(bytes) _Pragma("GCC push_options") QX_LOOP_OPTION_(align-loops=bytes)
#define QX_LOOPS_ALIGNED_END _Pragma("GCC pop_options")

// Loops left unaligned, the form most of the library's uses take.
#define QX_UNALIGNED_LOOPS_BEGIN QX_LOOPS_ALIGNED_BEGIN(1)
#define QX_UNALIGNED_LOOPS_END QX_LOOPS_ALIGNED_END

#endif
