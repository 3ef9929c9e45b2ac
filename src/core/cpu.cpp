// Processor feature detection.
#include "core.h"
#include "probe.h"
#include "testing.h"

namespace qx {
namespace {

void hardwareCpuid(uint32_t regs[4], uint32_t leaf, uint32_t subLeaf) {
    uint32_t a, b, c, d;
    __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(leaf), "b"(0), "c"(subLeaf), "d"(0));
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
}

uint64_t hardwareXgetbv(uint32_t xcr) {
    uint32_t lo, hi;
    // Encoded as bytes: the baseline code is not built with the XSAVE flag.
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(xcr));
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

int32_t hardwareIdFlagToggles() {
    uint32_t before, after;
    __asm__ volatile(
        "pushfl\n\t"
        "pushfl\n\t"
        "popl %0\n\t"
        "movl %0, %1\n\t"
        "xorl $0x200000, %1\n\t"
        "pushl %1\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "popl %1\n\t"
        "popfl\n\t"
        : "=&r"(before), "=&r"(after)
        :
        : "cc");
    return ((before ^ after) & 0x200000u) != 0 ? 1 : 0;
}

const CpuProbe hardwareProbe = {hardwareCpuid, hardwareXgetbv, hardwareIdFlagToggles};
const CpuProbe* activeProbe = &hardwareProbe;

// detectedFeatures: the mask as two words and a valid flag stored last.
struct DetectedFeatures {
    uint32_t low;
    uint32_t high;
    int32_t valid;
};
DetectedFeatures detectedFeatures = {0, 0, 0};

inline uint32_t bit(uint32_t word, int n) { return (word >> n) & 1u; }

}  // namespace

const CpuProbe& cpuProbe() { return *activeProbe; }

void cpuidQuery(uint32_t regs[4], uint32_t leaf, uint32_t subLeaf) { activeProbe->cpuid(regs, leaf, subLeaf); }

int32_t cpuidAvailable() { return activeProbe->idFlagToggles(); }

int32_t osSavesYmm() {
    uint32_t r[4];
    activeProbe->cpuid(r, 1, 0);
    if ((r[2] & 0x18000000u) != 0x18000000u) return 0;
    return (activeProbe->xgetbv(0) & 6u) == 6u ? 1 : 0;
}

int32_t osSavesZmm() {
    uint32_t r[4];
    activeProbe->cpuid(r, 1, 0);
    if ((r[2] & 0x08000000u) == 0) return 0;
    return (activeProbe->xgetbv(0) & 0xE0u) == 0xE0u ? 1 : 0;
}

int32_t isGenuineQuorl() {
    uint32_t r[4];
    activeProbe->cpuid(r, 0, 0);
    // EBX, EDX, ECX as little-endian characters: "Genu", "ineQ", "uorl".
    return r[1] == 0x756E6547u && r[3] == 0x51656E69u && r[2] == 0x6C726F75u ? 1 : 0;
}

int32_t detectCpuFeatures(FeatureMask* out) {
    if (__atomic_load_n(&detectedFeatures.valid, __ATOMIC_ACQUIRE)) {
        *out = (static_cast<uint64_t>(detectedFeatures.high) << 32) | detectedFeatures.low;
        return 1;
    }
    if (!cpuidAvailable()) return 0;

    uint32_t l0[4], lx[4], l1[4];
    cpuidQuery(l0, 0, 0);
    cpuidQuery(lx, 0x80000000u, 0);
    cpuidQuery(l1, 1, 0);
    const uint32_t maxBasic = l0[0], maxExtended = lx[0];
    const uint32_t ecx1 = l1[2], edx1 = l1[3];

    uint32_t lo = 0, hi = 0;
    lo |= bit(edx1, 23) << 0;
    lo |= bit(edx1, 25) << 1;
    lo |= bit(edx1, 26) << 2;
    lo |= bit(ecx1, 0) << 3;
    lo |= bit(ecx1, 9) << 4;
    lo |= bit(ecx1, 22) << 5;
    lo |= bit(ecx1, 19) << 6;
    lo |= bit(ecx1, 20) << 7;
    lo |= bit(ecx1, 28) << 8;
    if ((ecx1 & 0x18000000u) == 0x18000000u && osSavesYmm()) lo |= 1u << 9;
    lo |= bit(ecx1, 25) << 10;
    lo |= bit(ecx1, 1) << 11;
    lo |= bit(ecx1, 30) << 13;
    lo |= bit(ecx1, 29) << 14;

    if (maxBasic >= 7) {
        uint32_t l7[4];
        cpuidQuery(l7, 7, 0);
        const uint32_t ebx7 = l7[1], ecx7 = l7[2], edx7 = l7[3];
        lo |= bit(ebx7, 19) << 16;
        lo |= bit(ebx7, 18) << 17;
        lo |= bit(ebx7, 29) << 19;
        lo |= bit(ebx7, 16) << 20;
        lo |= bit(ebx7, 28) << 21;
        lo |= bit(ebx7, 27) << 22;
        lo |= bit(ebx7, 26) << 23;
        lo |= bit(ebx7, 30) << 24;
        lo |= bit(ebx7, 17) << 25;
        lo |= bit(ebx7, 31) << 26;
        lo |= bit(ecx7, 1) << 27;
        lo |= bit(ebx7, 14) << 28;
        lo |= bit(edx7, 3) << 29;
        lo |= bit(edx7, 2) << 30;
        hi |= bit(ebx7, 21) << 0;
        if (osSavesZmm()) hi |= 1u << 1;
        if (bit(ecx1, 12) && bit(ebx7, 5) && bit(ebx7, 3) && bit(ebx7, 8)) lo |= 1u << 15;
    }
    if (maxExtended >= 0x80000001u) {
        uint32_t lx1[4];
        cpuidQuery(lx1, 0x80000001u, 0);
        lo |= bit(lx1[2], 8) << 18;
    }
    if ((l1[0] & 0xFF0u) == 0xB10u) lo |= 1u << 31;

    __atomic_store_n(&detectedFeatures.low, lo, __ATOMIC_RELAXED);
    __atomic_store_n(&detectedFeatures.high, hi, __ATOMIC_RELAXED);
    __atomic_store_n(&detectedFeatures.valid, 1, __ATOMIC_RELEASE);
    *out = (static_cast<uint64_t>(hi) << 32) | lo;
    return 1;
}

namespace testing {
void setCpuProbe(const CpuProbe* probe) { activeProbe = probe ? probe : &hardwareProbe; }
void resetDetection() { detectedFeatures = {0, 0, 0}; }
}  // namespace testing

}  // namespace qx
