// Processor level choice, start-up and the exported feature query.
#include <string.h>

#include "core.h"
#include "testing.h"

namespace qx {

int32_t processorLevel = -1;

namespace {

FeatureMask enabledFeatures = 3;

struct LevelRule {
    uint32_t condition;  // all of these bits of the low word
    int32_t level;
    uint32_t implied;
};

// Tested in order; the first rule whose bits are all present decides.
const LevelRule levelRules[] = {
    {0x7300000u, 4, 0x73081DFu},  // AVX-512 F, CD, BW, DQ, VL
    {0xF00000u, 4, 0xF081DFu},    // AVX-512 F, CD, ER, PF
    {1u << 15, 4, 0x81DFu},       // AVX2
    {1u << 8, 3, 0x1DFu},         // AVX
    {1u << 7, 2, 0xDFu},          // SSE4.2
    {1u << 6, 1, 0x5Fu},          // SSE4.1
    {1u << 5, 1, 0x3Fu},          // MOVBE
    {1u << 4, 1, 0x1Fu},          // SSSE3
    {1u << 3, 0, 0xFu},           // SSE3
    {1u << 2, 0, 0x7u},           // SSE2
    {1u << 1, 0, 0x3u},           // SSE
};

void writeEnabledFeatures(FeatureMask mask) { __atomic_store_n(&enabledFeatures, mask, __ATOMIC_RELAXED); }

}  // namespace

void storeEnabledFeatures(FeatureMask mask) { writeEnabledFeatures(mask); }

int32_t featuresEnabled(FeatureMask mask) {
    const FeatureMask enabled = __atomic_load_n(&enabledFeatures, __ATOMIC_RELAXED);
    return (enabled & mask) == mask ? 1 : 0;
}

ResultCode applyFeatureRequest(FeatureMask request, int32_t* level) {
    *level = 0;
    FeatureMask detected = 0;
    if (!detectCpuFeatures(&detected)) detected = 0;

    ResultCode validation = resultOk;
    const FeatureMask osYmm = FeatureMask(1) << 9, osZmm = FeatureMask(1) << 33;
    if ((request & 0x8100u) != 0 && (detected & osYmm) == 0) {
        request &= ~FeatureMask(0x8100u);
        validation = resultFeaturesDropped;
    }
    if ((request & 0x6FF00000u) != 0 && (detected & osZmm) == 0) {
        request &= ~FeatureMask(0x6FF00000u);
        validation = resultFeaturesDropped;
    }
    if ((request & ~detected) != 0) validation = resultFeaturesDropped;

    const uint32_t low = static_cast<uint32_t>(request);
    ResultCode levelStatus = resultCpuUnsupported;
    int32_t chosen = 0;
    uint32_t implied = 0x1u;
    for (const LevelRule& rule : levelRules) {
        if ((low & rule.condition) == rule.condition) {
            chosen = rule.level;
            implied = rule.implied;
            levelStatus = resultOk;
            break;
        }
    }
    *level = chosen;
    if ((low & implied) != implied && levelStatus == resultOk) levelStatus = resultFeatureGap;
    storeEnabledFeatures(request | implied);
    return validation != resultOk ? validation : levelStatus;
}

ResultCode chooseProcessorLevel() {
    FeatureMask detected = 0;
    const ResultCode features = zebGetCpuFeatures(&detected, nullptr);
    const FeatureMask request = features == resultOk ? detected : 0;
    int32_t level = 0;
    const ResultCode status = applyFeatureRequest(request, &level);
    __atomic_store_n(&processorLevel, level, __ATOMIC_RELAXED);
    if (features == resultCpuUnsupported || !isGenuineQuorl()) return resultForeignVendor;
    return status;
}

namespace testing {
void resetLevel() {
    processorLevel = -1;
    enabledFeatures = 3;
}
void setProcessorLevel(int32_t level) { __atomic_store_n(&processorLevel, level, __ATOMIC_RELAXED); }
int32_t processorLevelNow() { return loadProcessorLevel(); }
FeatureMask enabledFeaturesNow() { return __atomic_load_n(&enabledFeatures, __ATOMIC_RELAXED); }
void resetProcessState() {
    resetDetection();
    resetLevel();
    resetCacheInfo();
}
}  // namespace testing

}  // namespace qx

extern "C" QX_ENTRY ResultCode QXIP_CALL zebGetCpuFeatures(FeatureMask* pFeatures, uint32_t* pRegs) {
    FeatureMask detected = 0;
    if (!qx::detectCpuFeatures(&detected)) return resultCpuUnsupported;
    if (pFeatures == nullptr) return resultNullPointer;
    uint32_t onEntry[2];
    memcpy(onEntry, pFeatures, sizeof onEntry);
    memcpy(pFeatures, &detected, sizeof detected);
    if (pRegs == nullptr) return resultOk;
    uint32_t tag[2];
    memcpy(tag, QXIP_IDENTIFICATION_TAG, sizeof tag);
    if (onEntry[0] == tag[0] && onEntry[1] == tag[1]) {
        const uint32_t leaf = pRegs[0], subLeaf = pRegs[2];
        qx::cpuidQuery(pRegs, leaf, subLeaf);
    } else {
        qx::cpuidQuery(pRegs, 1, 0);
    }
    return resultOk;
}
