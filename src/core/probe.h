// The processor's identification instructions, behind a replaceable probe so
// that tests can feed recorded answers to detection and the cache queries.
#ifndef QX_CORE_PROBE_H
#define QX_CORE_PROBE_H

#include <stdint.h>

namespace qx {

struct CpuProbe {
    // CPUID with EAX = leaf, ECX = subLeaf; EAX, EBX, ECX, EDX into regs.
    void (*cpuid)(uint32_t regs[4], uint32_t leaf, uint32_t subLeaf);
    // XGETBV of the extended control register xcr.
    uint64_t (*xgetbv)(uint32_t xcr);
    // 1 when bit 21 of EFLAGS can be inverted.
    int32_t (*idFlagToggles)();
};

// The probe in use; the hardware one unless a test installed another.
const CpuProbe& cpuProbe();

}  // namespace qx

#endif
