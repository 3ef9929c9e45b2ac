// Row kernels of the region copies and fills that no export calls: masked
// copies and fills, the 16-bit four-sample copy that keeps sample 3, the
// 12- and 16-byte pattern fills and the 256-bit run fills. Each exists at the
// levels its QX_LEVEL fence names. They test nothing: the caller passes valid
// pointers and counts of at least 0.
//
// Masked kernels take one mask byte per element; a nonzero byte selects the
// element. An element whose mask byte is 0 is neither read nor written, so
// another thread may write it meanwhile. Masked fills take a pointer to one
// element's bytes.
#ifndef QX_COPY_REGION_KERNELS_H
#define QX_COPY_REGION_KERNELS_H

#include <stdint.h>

#include "level.h"

QX_LEVEL_BEGIN

#if QX_LEVEL <= 3
// 1-byte elements, groups of 16: a fully selected group is one 16-byte store.
void copyMasked8uC1(const uint8_t* pSrc, uint8_t* pDst, int32_t length, const uint8_t* pMask);
void fillMasked8uC1(const uint8_t* pValue, uint8_t* pDst, int32_t length, const uint8_t* pMask);
#endif

#if QX_LEVEL <= 1
// 3-byte elements, groups of 16: a fully selected group is three 16-byte stores.
void copyMasked8uC3(const uint8_t* pSrc, uint8_t* pDst, int32_t length, const uint8_t* pMask);
void fillMasked8uC3(const uint8_t* pValue, uint8_t* pDst, int32_t length, const uint8_t* pMask);
#endif

#if QX_LEVEL == 0
// 2-, 6-, 4- and 12-byte elements in groups of 8: a fully selected group is
// written with non-temporal stores, any other group element by element with
// ordinary stores. A call that streamed ends with a store fence.
void copyMasked16uC1(const uint16_t* pSrc, uint16_t* pDst, int32_t length, const uint8_t* pMask);
void copyMasked16uC3(const uint16_t* pSrc, uint16_t* pDst, int32_t length, const uint8_t* pMask);
void copyMasked32C1(const uint32_t* pSrc, uint32_t* pDst, int32_t length, const uint8_t* pMask);
void copyMasked32C3(const uint32_t* pSrc, uint32_t* pDst, int32_t length, const uint8_t* pMask);
void fillMasked16uC1(const uint16_t* pValue, uint16_t* pDst, int32_t length, const uint8_t* pMask);
void fillMasked16uC3(const uint16_t* pValue, uint16_t* pDst, int32_t length, const uint8_t* pMask);
void fillMasked32C1(const uint32_t* pValue, uint32_t* pDst, int32_t length, const uint8_t* pMask);
void fillMasked32C3(const uint32_t* pValue, uint32_t* pDst, int32_t length, const uint8_t* pMask);
#endif

// Copies samples 0 to 2 of every 16-bit four-sample pixel; sample 3 of the
// destination is neither read nor written. length counts samples (a whole
// number of pixels).
void copy16uC4Keep3Row(const uint16_t* pSrc, uint16_t* pDst, int32_t length);

#if QX_LEVEL <= 3
// Pattern fill of 12-byte elements, the arguments of the pattern kernels of
// region_services.h; the buffer holds the element 6 times (72 bytes).
void fillPattern32C3(const uint8_t* pattern, void* pDst, int32_t lengthBytes, int32_t nonTemporal);
#endif
// Pattern fill of 16-byte elements; the buffer holds the element twice.
void fillPattern32C4(const uint8_t* pattern, void* pDst, int32_t lengthBytes, int32_t nonTemporal);

#if QX_LEVEL >= 3
// Run fills with 32-byte vectors (levels 3 and 4): count elements of 4, 2
// or 1 bytes from pDst upwards, byte i of the run holding byte i mod size of
// the value in memory order, whatever the alignment of pDst.
void fill32Run256(void* pDst, uint32_t value, int32_t count);
void fill16Run256(void* pDst, uint16_t value, int32_t count);
void fill8Run256(void* pDst, uint8_t value, int32_t count);
// length zero bytes with 32-byte vectors.
void zeroRun256(void* pDst, int32_t length);
// length zero bytes with the string store; the direction flag is cleared
// for it and restored.
void zeroRunString(void* pDst, int32_t length);
#endif

QX_LEVEL_END

#endif
