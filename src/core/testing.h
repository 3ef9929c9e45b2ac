// Hooks for the library's own tests: recorded processor answers, a recording
// heap and a reset of the process-wide state. Not exported from the DLL or
// the shared library.
#ifndef QX_CORE_TESTING_H
#define QX_CORE_TESTING_H

#include <stddef.h>
#include <stdint.h>

#include "qxImageProcessing.h"

namespace qx {
struct CpuProbe;
namespace testing {

// Installs a probe for CPUID, XGETBV and the EFLAGS identification test;
// null restores the hardware.
void setCpuProbe(const CpuProbe* probe);
// Forgets the detected features, the level, the enabled mask and the cache
// record, as if the library had just been loaded.
void resetProcessState();
void resetDetection();
void resetLevel();
void resetCacheInfo();
// Forces the level every dispatcher uses (-1 routes through the stubs).
void setProcessorLevel(int32_t level);
int32_t processorLevelNow();
FeatureMask enabledFeaturesNow();

struct CacheInfoView {
    int32_t size, status, lineSize;
};
CacheInfoView cacheInfoNow();

// Replaces the heap under zebMalloc and zebFree; null restores the runtime's.
void setHeap(void* (*allocate)(size_t), void (*release)(void*));

}  // namespace testing
}  // namespace qx

#endif
