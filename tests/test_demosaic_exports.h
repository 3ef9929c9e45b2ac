// The two AHD demosaicing exports by sample type, one level's implementation
// at a time, for the tests that run both alike.
#ifndef QX_TESTS_TEST_DEMOSAIC_EXPORTS_H
#define QX_TESTS_TEST_DEMOSAIC_EXPORTS_H

#include <stdint.h>

#include "qxtest.h"

namespace demosaictest {

template <class T>
struct Ahd;
template <>
struct Ahd<uint8_t> {
    static decltype(&::zebiDemosaicAHD_8u_C1C3R) at(int level) {
        return qxtest::impl(qx::tables::zebiDemosaicAHD_8u_C1C3R, level);
    }
};
template <>
struct Ahd<uint16_t> {
    static decltype(&::zebiDemosaicAHD_16u_C1C3R) at(int level) {
        return qxtest::impl(qx::tables::zebiDemosaicAHD_16u_C1C3R, level);
    }
};

}  // namespace demosaictest

#endif
