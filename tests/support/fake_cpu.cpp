/*
 * Answers processor queries from a table that a test fills through chained setters. The probe
 * consists of plain function pointers without an object argument, so install() publishes the
 * object through g_active and the static callbacks read it from there. The object must therefore
 * stay alive while it is the probe, and the destructor withdraws it only if it is still the active
 * one.
 */
#include "fake_cpu.h"

#include <string.h>

#include "testing.h"

namespace qxtest {

namespace {
FakeCpu* g_active = nullptr;
}

FakeCpu::FakeCpu() {
    vendor("GenuineQuorl");
    maxLeaf(7);
    maxExtendedLeaf(0x80000001u);
    probe_ = {&FakeCpu::cpuid, &FakeCpu::xgetbv, &FakeCpu::idFlagToggles};
}

FakeCpu::~FakeCpu() {
    if (g_active == this) {
        qx::testing::setCpuProbe(nullptr);
        g_active = nullptr;
    }
    qx::testing::resetProcessState();
}

// Reads exactly 12 bytes, so the string must have at least that many. CPUID returns the vendor
// text in the order EBX, EDX, ECX.
FakeCpu& FakeCpu::vendor(const char* twelve) {
    uint32_t w[3];
    memcpy(w, twelve, 12);
    auto& e = leaves_[{0, 0}];
    e.first.second = w[0];   // EBX
    e.second.second = w[1];  // EDX
    e.second.first = w[2];   // ECX
    return *this;
}

FakeCpu& FakeCpu::maxLeaf(uint32_t basic) {
    leaves_[{0, 0}].first.first = basic;
    return *this;
}

FakeCpu& FakeCpu::maxExtendedLeaf(uint32_t extended) {
    leaves_[{0x80000000u, 0}] = {{extended, 0}, {0, 0}};
    return *this;
}

FakeCpu& FakeCpu::leaf(uint32_t l, uint32_t s, uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx) {
    leaves_[{l, s}] = {{eax, ebx}, {ecx, edx}};
    return *this;
}

FakeCpu& FakeCpu::leaf1(uint32_t ecx, uint32_t edx, uint32_t eax) { return leaf(1, 0, eax, 0, ecx, edx); }
FakeCpu& FakeCpu::leaf7(uint32_t ebx, uint32_t ecx, uint32_t edx) { return leaf(7, 0, 0, ebx, ecx, edx); }

void FakeCpu::install() {
    qx::testing::resetProcessState();
    g_active = this;
    qx::testing::setCpuProbe(&probe_);
}

void FakeCpu::cpuid(uint32_t regs[4], uint32_t leaf, uint32_t subLeaf) {
    FakeCpu& cpu = *g_active;
    ++cpu.cpuidCalls_;
    auto it = cpu.leaves_.find({leaf, subLeaf});
    if (it == cpu.leaves_.end()) {
        // An unrecorded leaf answers zeros, so features not set up read as absent.
        regs[0] = regs[1] = regs[2] = regs[3] = 0;
        return;
    }
    regs[0] = it->second.first.first;
    regs[1] = it->second.first.second;
    regs[2] = it->second.second.first;
    regs[3] = it->second.second.second;
}

uint64_t FakeCpu::xgetbv(uint32_t) { return g_active->xcr0_; }
int32_t FakeCpu::idFlagToggles() { return g_active->hasId_ ? 1 : 0; }

}  // namespace qxtest
