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

#endif
