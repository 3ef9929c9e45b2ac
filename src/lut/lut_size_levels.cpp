// The plan size of a lookup table. Integer work only; every level gives the
// same answers, and level 4 uses level 3's function (see the export list).
#include "level.h"
#include "lut_levels.h"

QX_LEVEL_BEGIN

#if QX_LEVEL <= 3
namespace {

// The sizes are formed in 64 bits, where no count can make them wrap: the
// caller refuses a sum that does not fit in an int32.
inline uint64_t up64(uint64_t x) { return (x + 63u) & ~uint64_t(63); }

uint64_t tablePart(int32_t modeIndex, int32_t sampleType, int32_t layout, const int32_t* counts) {
    const int32_t channels = lutUsedChannels(layout);
    uint64_t n = 0;
    bool allFour = true;
    for (int32_t j = 0; j < channels; ++j) {
        n += static_cast<uint64_t>(counts[j]);
        allFour = allFour && counts[j] >= 4;
    }
    const uint64_t c = static_cast<uint64_t>(channels);
    if (sampleType == sampleU8) return 256u * c;
    if (sampleType == sampleU16 || sampleType == sampleS16) {
        if (modeIndex != 0) return 131072u * c;
        if (layout == layoutC1) return 131072u + 8u * static_cast<uint64_t>(counts[0]);
        if (layout == layoutC3) return 393216u + up64(8u * n);
        return 131072u * c;  // AC4 and C4 step plans keep no copies
    }
    // 32-bit float: 8 bytes per level, and per interval 8 (linear) or 24 (cubic) bytes.
    if (modeIndex == 0) return layout == layoutC1 ? 8u * n : up64(8u * n);
    const uint64_t perInterval = modeIndex == 2 && allFour ? 24u : 8u;
    return up64(8u * n) + perInterval * (n - c);
}

}  // namespace

ResultCode QXIP_CALL zebiLUT_GetSize(LutMode mode, SampleType sampleType, ChannelLayout layout, RegionSize size,
                                     const int32_t* pLevelCounts, int32_t* pSize) {
    const int32_t modeIndex = lutModeIndex(mode);
    if (modeIndex < 0) return resultBadInterpolation;
    if (pLevelCounts == nullptr || pSize == nullptr) return resultNullPointer;
    if (size.width <= 0 || size.height <= 0) return resultBadSize;
    const int32_t channels = lutUsedChannels(layout);
    if (channels == 0) return resultBadLayout;
    for (int32_t j = channels - 1; j >= 0; --j)
        if (pLevelCounts[j] < 2) return resultTooFewLevels;
    if (sampleType != sampleU8 && sampleType != sampleU16 && sampleType != sampleS16 && sampleType != sampleF32)
        return resultBadSampleType;
    const uint64_t bytes = static_cast<uint64_t>(lutPlanFixedBytes) + tablePart(modeIndex, sampleType, layout, pLevelCounts);
    if (bytes > static_cast<uint64_t>(INT32_MAX)) return resultSizeTooLarge;
    *pSize = static_cast<int32_t>(bytes);
    return resultOk;
}
#endif

QX_LEVEL_END
