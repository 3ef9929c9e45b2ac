// Floating-point control and classification helpers. They act only on the
// calling thread's x87 control word and MXCSR.
#include <string.h>

#include "core.h"

namespace qx {

uint32_t getX87Control() {
    uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

uint32_t setX87ControlBits(uint32_t value, uint32_t mask) {
    const uint32_t previous = getX87Control();
    const uint16_t cw = static_cast<uint16_t>((previous & ~mask) | (value & mask));
    __asm__ volatile("fldcw %0" : : "m"(cw));
    return previous;
}

uint32_t getMxcsr() {
    uint32_t csr;
    __asm__ volatile("stmxcsr %0" : "=m"(csr));
    return csr;
}

void loadMxcsr(uint32_t value) { __asm__ volatile("ldmxcsr %0" : : "m"(value)); }

uint32_t setMxcsrBits(uint32_t value, uint32_t mask) {
    const uint32_t previous = getMxcsr();
    loadMxcsr((previous & ~mask) | (value & mask));
    return previous;
}

uint32_t setSseRounding(uint32_t mode) {
    const uint32_t previous = getMxcsr();
    if ((previous & 0x6000u) != mode) loadMxcsr((previous & ~0x6000u) | mode);
    return previous;
}

namespace {
uint64_t bitsOf(double x) {
    uint64_t b;
    memcpy(&b, &x, sizeof b);
    return b;
}
}  // namespace

int32_t isNan64(double x) {
    const uint64_t b = bitsOf(x);
    return ((b >> 52) & 0x7FF) == 0x7FF && (b & 0xFFFFFFFFFFFFFull) != 0 ? 1 : 0;
}

int32_t isFinite64(double x) { return ((bitsOf(x) >> 52) & 0x7FF) != 0x7FF ? 1 : 0; }

}  // namespace qx
