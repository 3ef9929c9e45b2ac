// Prints what the library found on this processor: the detected features,
// the processor level every export runs and the largest cache.
#include <stdio.h>
#include <string.h>

#include "qxImageProcessing.h"

namespace {
const char* const kFeatureNames[34] = {
    "MMX", "SSE", "SSE2", "SSE3", "SSSE3", "MOVBE", "SSE4.1", "SSE4.2", "AVX", "OS-YMM", "AES", "PCLMULQDQ",
    nullptr, "RDRAND", "F16C", "AVX2+FMA+BMI", "ADX", "RDSEED", "PREFETCHW", "SHA", "AVX512F", "AVX512CD",
    "AVX512ER", "AVX512PF", "AVX512BW", "AVX512DQ", "AVX512VL", "AVX512VBMI", "MPX", "AVX512-4FMAPS",
    "AVX512-4VNNIW", "family-B1", "AVX512IFMA", "OS-ZMM"};
const char* const kLevelNames[5] = {"SSE2", "SSSE3", "SSE4.2", "AVX", "AVX2"};

// The level the library runs, told by the implied features of each level:
// the highest level whose deciding feature is present.
int levelOf(FeatureMask m) {
    const bool osYmm = (m >> featureOsYmm) & 1;
    if (osYmm && ((m >> featureAvx2) & 1)) return 4;
    if (osYmm && ((m >> featureAvx) & 1)) return 3;
    if ((m >> featureSse42) & 1) return 2;
    if (((m >> featureSse41) & 1) || ((m >> featureMovbe) & 1) || ((m >> featureSsse3) & 1)) return 1;
    return 0;
}
}  // namespace

int main() {
    FeatureMask mask = 0;
    uint32_t regs[4] = {0, 0, 0, 0};
    memcpy(&mask, QXIP_IDENTIFICATION_TAG, sizeof mask);
    const ResultCode status = zebGetCpuFeatures(&mask, regs);  // regs: CPUID leaf 0
    if (status != resultOk) {
        printf("processor identification unavailable (status %d)\n", status);
        return 1;
    }
    char vendor[13];
    memcpy(vendor, &regs[1], 4);
    memcpy(vendor + 4, &regs[3], 4);
    memcpy(vendor + 8, &regs[2], 4);
    vendor[12] = 0;
    printf("vendor:   %s (highest basic leaf %u)\n", vendor, regs[0]);
    printf("features:");
    for (int i = 0; i < 34; ++i)
        if (kFeatureNames[i] && ((mask >> i) & 1)) printf(" %s", kFeatureNames[i]);
    printf("\nlevel:    %d (%s)\n", levelOf(mask), kLevelNames[levelOf(mask)]);

    // Cache figures: CPUID leaf 4 sub-leaves, through the same export.
    int caches = 0;
    for (uint32_t i = 0; regs[0] >= 4 && i < 32; ++i) {
        uint32_t r[4] = {4, 0, i, 0};
        memcpy(&mask, QXIP_IDENTIFICATION_TAG, sizeof mask);
        if (zebGetCpuFeatures(&mask, r) != resultOk || (r[0] & 0x1F) == 0) break;
        const unsigned type = r[0] & 0x1F, cacheLevel = (r[0] >> 5) & 7;
        const unsigned line = (r[1] & 0xFFF) + 1, parts = ((r[1] >> 12) & 0x3FF) + 1, ways = (r[1] >> 22) + 1;
        const unsigned long long bytes = 1ull * ways * parts * line * (r[2] + 1);
        printf("cache:    L%u %-11s %7llu KiB, %u-byte lines\n", cacheLevel,
               type == 1 ? "data" : type == 2 ? "instruction" : "unified", bytes / 1024, line);
        ++caches;
    }
    if (caches == 0) printf("cache:    not described by CPUID leaf 4 on this processor\n");
    // The library's own aligned allocation.
    int32_t step = 0;
    uint8_t* image = zebiMalloc_8u_C3(1920, 1080, &step);
    printf("image:    1920x1080 RGB at %p, step %d bytes\n", static_cast<void*>(image), step);
    zebiFree(image);
    return 0;
}
