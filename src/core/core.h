// Process-wide services of the library: processor detection, level choice,
// cache queries and floating-point helpers. Baseline code: callable from
// every level.
#ifndef QX_CORE_CORE_H
#define QX_CORE_CORE_H

#include "platform.h"

namespace qx {

// ---- processor identification -------------------------------------------

// Runs CPUID with EAX = leaf and ECX = subLeaf and stores EAX, EBX, ECX, EDX.
void cpuidQuery(uint32_t regs[4], uint32_t leaf, uint32_t subLeaf);
// 1 when software can flip the identification bit (bit 21) of EFLAGS.
int32_t cpuidAvailable();
// 1 when the operating system saves the XMM and YMM state (XCR0 bits 1, 2).
int32_t osSavesYmm();
// 1 when the operating system saves the opmask and ZMM state (XCR0 bits 5-7).
int32_t osSavesZmm();
// 1 when the vendor identification reads "GenuineQuorl".
int32_t isGenuineQuorl();
// The detected feature mask, computed once per process. Returns 1 and writes
// *out, or 0 without writing when the processor has no identification.
int32_t detectCpuFeatures(FeatureMask* out);

// ---- level choice -----------------------------------------------------------

ResultCode chooseProcessorLevel();
ResultCode applyFeatureRequest(FeatureMask request, int32_t* level);
void storeEnabledFeatures(FeatureMask mask);
// 1 when every bit of mask is enabled.
int32_t featuresEnabled(FeatureMask mask);

extern int32_t processorLevel;
static inline int32_t loadProcessorLevel() { return __atomic_load_n(&processorLevel, __ATOMIC_RELAXED); }

// ---- cache queries -----------------------------------------------------------

struct Leaf2Entry {
    uint32_t descriptor;
    int32_t size;
};
extern const Leaf2Entry leaf2CacheTable[];

// Size in bytes of the largest data or unified cache. Status 0 with the size,
// 36 with -1 (no usable identification), 37 with 0 (no cache described),
// -8 when pSize is null.
ResultCode queryLargestCacheSize(int32_t* pSize);
// Line size of that cache; 0 when unknown. pLine must not be null.
void queryCacheLineSize(int32_t* pLine);
int32_t queryMaxCpuidLeaf();
// Size of the first table entry whose descriptor byte the processor reports
// in CPUID leaf 2, or -1.
int32_t lookupLeaf2Cache(const Leaf2Entry* table);

// ---- floating-point control ----------------------------------------------------

uint32_t setX87ControlBits(uint32_t value, uint32_t mask);
uint32_t getX87Control();
uint32_t setMxcsrBits(uint32_t value, uint32_t mask);
uint32_t getMxcsr();
uint32_t setSseRounding(uint32_t mode);
void loadMxcsr(uint32_t value);
int32_t isNan64(double x);
int32_t isFinite64(double x);

// floor64 exists once per level; level code calls the one of its namespace.
namespace sse2 { double floor64(double x); }
namespace ssse3 { double floor64(double x); }
namespace sse42 { double floor64(double x); }
namespace avx { double floor64(double x); }
namespace avx2 { double floor64(double x); }

}  // namespace qx

#endif
