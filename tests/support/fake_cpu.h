// A recorded processor: CPUID answers per leaf and sub-leaf, an XCR0 value
// and whether identification exists, installed as the library's probe.
#ifndef QX_TESTS_SUPPORT_FAKE_CPU_H
#define QX_TESTS_SUPPORT_FAKE_CPU_H

#include <stdint.h>

#include <map>
#include <utility>

#include "probe.h"

namespace qxtest {

class FakeCpu {
public:
    FakeCpu();
    ~FakeCpu();  // restores the hardware probe and resets the process state

    // Vendor string of 12 characters and highest basic/extended leaves.
    FakeCpu& vendor(const char* twelve);
    FakeCpu& maxLeaf(uint32_t basic);
    FakeCpu& maxExtendedLeaf(uint32_t extended);
    FakeCpu& leaf(uint32_t leaf, uint32_t subLeaf, uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx);
    FakeCpu& xcr0(uint64_t value) { xcr0_ = value; return *this; }
    FakeCpu& noIdentification() { hasId_ = false; return *this; }

    // Leaf 1 from feature words; leaf 7 EBX/ECX/EDX.
    FakeCpu& leaf1(uint32_t ecx, uint32_t edx, uint32_t eax = 0x306C3);
    FakeCpu& leaf7(uint32_t ebx, uint32_t ecx = 0, uint32_t edx = 0);

    int cpuidCalls() const { return cpuidCalls_; }
    void resetCounts() { cpuidCalls_ = 0; }

    // Installs this processor as the probe (and forgets the process state).
    void install();

private:
    static void cpuid(uint32_t regs[4], uint32_t leaf, uint32_t subLeaf);
    static uint64_t xgetbv(uint32_t xcr);
    static int32_t idFlagToggles();

    std::map<std::pair<uint32_t, uint32_t>, std::pair<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, uint32_t>>> leaves_;
    uint64_t xcr0_ = 0;
    bool hasId_ = true;
    int cpuidCalls_ = 0;
    qx::CpuProbe probe_;
};

// Leaf-1 and leaf-7 feature words of typical processors.
namespace cpuBits {
constexpr uint32_t edxMmx = 1u << 23, edxSse = 1u << 25, edxSse2 = 1u << 26;
constexpr uint32_t ecxSse3 = 1u << 0, ecxPclmul = 1u << 1, ecxSsse3 = 1u << 9, ecxFma = 1u << 12,
                   ecxSse41 = 1u << 19, ecxSse42 = 1u << 20, ecxMovbe = 1u << 22, ecxAes = 1u << 25,
                   ecxOsxsave = 1u << 27, ecxAvx = 1u << 28, ecxF16c = 1u << 29, ecxRdrand = 1u << 30;
constexpr uint32_t ebx7Bmi1 = 1u << 3, ebx7Avx2 = 1u << 5, ebx7Bmi2 = 1u << 8, ebx7Avx512F = 1u << 16,
                   ebx7Avx512Dq = 1u << 17, ebx7Avx512Cd = 1u << 28, ebx7Avx512Bw = 1u << 30, ebx7Avx512Vl = 1u << 31;
constexpr uint32_t edxBase = edxMmx | edxSse | edxSse2;
}  // namespace cpuBits

}  // namespace qxtest

#endif
