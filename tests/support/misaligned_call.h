// Calls an exported function the way a host built by another compiler may:
// with the stack pointer 8 bytes off the 16-byte alignment GCC keeps.
#ifndef QX_TESTS_SUPPORT_MISALIGNED_CALL_H
#define QX_TESTS_SUPPORT_MISALIGNED_CALL_H

#include <stdint.h>

#include <initializer_list>

namespace qxtest {

struct MisalignedResult {
    uint32_t eax;
    uint32_t bytesPopped;  // the callee's own argument removal (4 per word)
};

// fn is called with the 32-bit argument words in order (a struct passed by
// value is given as its members' words).
MisalignedResult callWithMisalignedStack(const void* fn, std::initializer_list<uint32_t> words);

template <class P>
uint32_t word(P* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}
inline uint32_t word(int32_t v) { return static_cast<uint32_t>(v); }

}  // namespace qxtest

#endif
