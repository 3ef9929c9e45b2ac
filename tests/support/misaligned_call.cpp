#include "misaligned_call.h"

extern "C" uint32_t qxCallMisaligned(const void* fn, const uint32_t* words, uint32_t count, uint32_t* popped)
    __asm__("qx_call_misaligned");

// Builds the argument words at an address that is 8 mod 16, so that the
// callee starts with esp = 4 mod 16 (a conforming caller gives 12 mod 16),
// and measures how far esp moved back up when the callee returned.
__asm__(
    ".text\n"
    ".globl qx_call_misaligned\n"
    "qx_call_misaligned:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    pushl %ebx\n"
    "    movl 12(%ebp), %esi\n"
    "    movl 16(%ebp), %ecx\n"
    "    leal 0(,%ecx,4), %eax\n"
    "    movl %esp, %edi\n"
    "    subl %eax, %edi\n"
    "    subl $64, %edi\n"
    "    andl $-16, %edi\n"
    "    addl $8, %edi\n"
    "    movl %edi, %ebx\n"
    "    movl %edi, %esp\n"
    "    cld\n"
    "    rep movsl\n"
    "    call *8(%ebp)\n"
    "    movl %esp, %edx\n"
    "    subl %ebx, %edx\n"
    "    movl 20(%ebp), %ecx\n"
    "    movl %edx, (%ecx)\n"
    "    leal -12(%ebp), %esp\n"
    "    popl %ebx\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebp\n"
    "    ret\n");

namespace qxtest {

MisalignedResult callWithMisalignedStack(const void* fn, std::initializer_list<uint32_t> words) {
    uint32_t buffer[32];
    uint32_t n = 0;
    for (uint32_t w : words) buffer[n++] = w;
    MisalignedResult r{0, 0};
    r.eax = qxCallMisaligned(fn, buffer, n, &r.bytesPopped);
    return r;
}

}  // namespace qxtest
