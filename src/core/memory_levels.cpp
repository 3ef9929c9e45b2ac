// The dispatched allocators. Every level behaves identically; the export
// lists say which levels share one of these.
#include "core.h"
#include "level.h"

QX_LEVEL_BEGIN

#if QX_LEVEL <= 2
namespace {
// An image of width x height pixels whose row step is the row length
// rounded up to a multiple of 64.
void* allocateImage(int32_t width, int32_t height, int32_t* pStep, int32_t bytesPerPixel) {
    if (pStep == nullptr) return nullptr;
    if (width <= 0 || height <= 0) {
        *pStep = 0;
        return nullptr;
    }
    const int64_t rowBytes = int64_t(width) * bytesPerPixel;
    if (rowBytes > 0x7FFFFFFF) {
        *pStep = 0;
        return nullptr;
    }
    const int64_t step = (rowBytes + 63) & ~int64_t(63);
    const int32_t step32 = static_cast<int32_t>(static_cast<uint32_t>(step));
    *pStep = step32;
    const int64_t total = int64_t(step32) * height;
    if (total > 0x7FFFFFFF) return nullptr;
    return zebMalloc(static_cast<int32_t>(total));
}
}  // namespace
#endif

// Levels 0 and 1 each have their own byte-buffer allocator, release function
// and one-channel 8-bit image allocator; levels 0, 1 and 2 each have their own
// other image allocators. The remaining levels share level 0's.
#if QX_LEVEL <= 1
uint8_t* QXIP_CALL zebsMalloc_8u(int32_t length) {
    if (length <= 0) return nullptr;
    return static_cast<uint8_t*>(zebMalloc(length));
}

void QXIP_CALL zebiFree(void* p) { zebFree(p); }


uint8_t* QXIP_CALL zebiMalloc_8u_C1(int32_t width, int32_t height, int32_t* pStep) {
    return static_cast<uint8_t*>(allocateImage(width, height, pStep, 1));
}
#endif

#if QX_LEVEL <= 2
uint8_t* QXIP_CALL zebiMalloc_8u_C3(int32_t width, int32_t height, int32_t* pStep) {
    return static_cast<uint8_t*>(allocateImage(width, height, pStep, 3));
}
uint8_t* QXIP_CALL zebiMalloc_8u_C4(int32_t width, int32_t height, int32_t* pStep) {
    return static_cast<uint8_t*>(allocateImage(width, height, pStep, 4));
}
uint16_t* QXIP_CALL zebiMalloc_16u_C1(int32_t width, int32_t height, int32_t* pStep) {
    return static_cast<uint16_t*>(allocateImage(width, height, pStep, 2));
}
uint16_t* QXIP_CALL zebiMalloc_16u_C3(int32_t width, int32_t height, int32_t* pStep) {
    return static_cast<uint16_t*>(allocateImage(width, height, pStep, 6));
}
#endif

QX_LEVEL_END
