// The AHD demosaicing drivers of every level, for tests that run a level's
// region split and kernels without its entry's checks in front.
#ifndef QX_TESTS_SUPPORT_AHD_DRIVERS_H
#define QX_TESTS_SUPPORT_AHD_DRIVERS_H

#include "demosaic/ahd16_kernels.h"
#include "demosaic/ahd8_kernels.h"

namespace qxtest {

using Ahd8Driver = decltype(&qx::sse2::demosaicAHD8uDriver);
using Ahd16Driver = decltype(&qx::sse2::demosaicAHD16uDriver);

inline Ahd8Driver ahd8DriverOf(int level) {
    static const Ahd8Driver all[5] = {qx::sse2::demosaicAHD8uDriver, qx::ssse3::demosaicAHD8uDriver,
                                      qx::sse42::demosaicAHD8uDriver, qx::avx::demosaicAHD8uDriver,
                                      qx::avx2::demosaicAHD8uDriver};
    return all[level];
}

inline Ahd16Driver ahd16DriverOf(int level) {
    static const Ahd16Driver all[5] = {qx::sse2::demosaicAHD16uDriver, qx::ssse3::demosaicAHD16uDriver,
                                       qx::sse42::demosaicAHD16uDriver, qx::avx::demosaicAHD16uDriver,
                                       qx::avx2::demosaicAHD16uDriver};
    return all[level];
}

}  // namespace qxtest

#endif
