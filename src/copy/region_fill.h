// Level-4 constant fills behind the internal fills of region_services.h.
// The callers have tested pointers and sizes; width counts pixels.
#ifndef QX_COPY_REGION_FILL_H
#define QX_COPY_REGION_FILL_H

#include <stdint.h>

#include "level.h"

#if QX_LEVEL == 4
QX_LEVEL_BEGIN
void fill16uC1Avx2(uint16_t value, uint16_t* pDst, int32_t step, int32_t width, int32_t height);
void fill16uC3Avx2(const uint16_t value[3], uint16_t* pDst, int32_t step, int32_t width, int32_t height);
void fill16uC4Avx2(const uint16_t value[4], uint16_t* pDst, int32_t step, int32_t width, int32_t height);
void fill8uC3Avx2(const uint8_t value[3], uint8_t* pDst, int32_t step, int32_t width, int32_t height);
QX_LEVEL_END
#endif

#endif
