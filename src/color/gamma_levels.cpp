// Gamma correction in place by table lookup (BT.709 curve and its inverse).
// Levels 2 and 3 gather 16 looked-up bytes (8 words) into one 16-byte store,
// level 4 gathers 32 bytes (16 words) into one 32-byte store; the values are
// the same at every level.
#include "color_simd.h"
#include "color_tables.h"
#include "qxImageProcessing.h"

#if QX_LEVEL >= 3
#include <immintrin.h>
#endif

QX_LEVEL_BEGIN
namespace {
using namespace color;

#if QX_LEVEL >= 4
constexpr int32_t kGroupBytes = 32;
#elif QX_LEVEL >= 2
constexpr int32_t kGroupBytes = 16;
#else
constexpr int32_t kGroupBytes = 0;
#endif

inline void storeGroup(uint8_t* p, const uint8_t* tmp) {
#if QX_LEVEL >= 4
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_load_si256(reinterpret_cast<const __m256i*>(tmp)));
#else
    storeu(p, _mm_load_si128(reinterpret_cast<const __m128i*>(tmp)));
#endif
}

// Replaces n consecutive bytes by their table entries.
void lookupBytes(uint8_t* p, int32_t n, const uint8_t* table) {
    int32_t i = 0;
    if constexpr (kGroupBytes > 0) {
        alignas(32) uint8_t tmp[32];
        for (; i + kGroupBytes <= n; i += kGroupBytes) {
            for (int32_t k = 0; k < kGroupBytes; ++k) tmp[k] = table[p[i + k]];
            storeGroup(p + i, tmp);
        }
    }
    for (; i < n; ++i) p[i] = table[p[i]];
}

// Replaces n consecutive 16-bit samples (any alignment) by their entries.
void lookupWords(uint8_t* p, int32_t n) {
    int32_t i = 0;
    if constexpr (kGroupBytes > 0) {
        alignas(32) uint16_t tmp[16];
        constexpr int32_t group = kGroupBytes / 2;
        for (; i + group <= n; i += group) {
            for (int32_t k = 0; k < group; ++k) tmp[k] = gammaFwdTable16u[loadU16(p + 2 * (i + k))];
            storeGroup(p + 2 * i, reinterpret_cast<const uint8_t*>(tmp));
        }
    }
    for (; i < n; ++i) storeU16(p + 2 * i, gammaFwdTable16u[loadU16(p + 2 * i)]);
}

inline ResultCode checkSizeStep(RegionSize roi, int32_t step) {
    if (roi.width < 1 || roi.height < 1) return resultBadSize;
    if (step < 1) return resultBadStep;
    return resultOk;
}

ResultCode gammaC3(uint8_t* p, int32_t step, RegionSize roi, const uint8_t* table) {
    if (!p) return resultNullPointer;
    const ResultCode rc = checkSizeStep(roi, step);
    if (rc != resultOk) return rc;
    for (int32_t y = 0; y < roi.height; ++y) lookupBytes(rowAt(p, step, y), 3 * roi.width, table);
    return resultOk;
}

}  // namespace

ResultCode QXIP_CALL zebiGammaFwd_8u_C3IR(uint8_t* pSrcDst, int32_t step, RegionSize roi) {
    return gammaC3(pSrcDst, step, roi, gammaFwdTable8u);
}

ResultCode QXIP_CALL zebiGammaInv_8u_C3IR(uint8_t* pSrcDst, int32_t step, RegionSize roi) {
    return gammaC3(pSrcDst, step, roi, gammaInvTable8u);
}

ResultCode QXIP_CALL zebiGammaFwd_8u_AC4IR(uint8_t* pSrcDst, int32_t step, RegionSize roi) {
    if (!pSrcDst) return resultNullPointer;
    const ResultCode rc = checkSizeStep(roi, step);
    if (rc != resultOk) return rc;
    for (int32_t y = 0; y < roi.height; ++y) {
        uint8_t* p = rowAt(pSrcDst, step, y);
        for (int32_t x = 0; x < roi.width; ++x, p += 4) {
            p[0] = gammaFwdTable8u[p[0]];
            p[1] = gammaFwdTable8u[p[1]];
            p[2] = gammaFwdTable8u[p[2]];
        }
    }
    return resultOk;
}

ResultCode QXIP_CALL zebiGammaFwd_8u_IP3R(uint8_t* const* pSrcDst, int32_t step, RegionSize roi) {
    if (!pSrcDst || !pSrcDst[0] || !pSrcDst[1] || !pSrcDst[2]) return resultNullPointer;
    const ResultCode rc = checkSizeStep(roi, step);
    if (rc != resultOk) return rc;
    // Plane after plane: a plane listed twice is corrected twice.
    for (int k = 0; k < 3; ++k)
        for (int32_t y = 0; y < roi.height; ++y) lookupBytes(rowAt(pSrcDst[k], step, y), roi.width, gammaFwdTable8u);
    return resultOk;
}

ResultCode QXIP_CALL zebiGammaFwd_16u_C3IR(uint16_t* pSrcDst, int32_t step, RegionSize roi) {
    if (!pSrcDst) return resultNullPointer;
    const ResultCode rc = checkSizeStep(roi, step);
    if (rc != resultOk) return rc;
    uint8_t* base = reinterpret_cast<uint8_t*>(pSrcDst);
    for (int32_t y = 0; y < roi.height; ++y) lookupWords(rowAt(base, step, y), 3 * roi.width);
    return resultOk;
}

QX_LEVEL_END
