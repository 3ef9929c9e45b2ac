// 64-byte aligned blocks on the runtime heap. The word before each block
// holds the address of the heap block it lies in.
#include <stdlib.h>
#include <string.h>

#include "core.h"
#include "testing.h"

namespace {
void* (*heapAllocate)(size_t) = malloc;
void (*heapRelease)(void*) = free;
}  // namespace

namespace qx {
namespace testing {
void setHeap(void* (*allocate)(size_t), void (*release)(void*)) {
    heapAllocate = allocate ? allocate : malloc;
    heapRelease = release ? release : free;
}
}  // namespace testing
}  // namespace qx

extern "C" QX_ENTRY void* QXIP_CALL zebMalloc(int32_t length) {
    if (length <= 0) return nullptr;
    if (length > 0x7FFFFFFF - 68) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(heapAllocate(static_cast<size_t>(length) + 68));
    if (block == nullptr) return nullptr;
    uint8_t* r = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + 67) & ~uintptr_t(63));
    memcpy(r - 4, &block, sizeof block);
    return r;
}

extern "C" QX_ENTRY void QXIP_CALL zebFree(void* p) {
    if (p == nullptr) return;
    void* block;
    memcpy(&block, static_cast<uint8_t*>(p) - 4, sizeof block);
    heapRelease(block);
}
