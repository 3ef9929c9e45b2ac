// Region and byte-run copies and fills that other parts of the library call
// by name. Every routine exists once per processor level in qx::<level>;
// level code calls the one of its own level (qx::QX_NS::name). Routines that
// exist at some levels only are fenced by QX_LEVEL tests below.
//
// Kernels (no ResultCode) test nothing: the caller guarantees valid pointers
// and sizes. Routines returning a ResultCode test their arguments in the same
// order as the exports: null pointers first (-8), then sizes (-6), and write
// nothing on failure. Every routine that streams (non-temporal stores) ends
// with a store fence; the choice to stream never changes a byte.
#ifndef QX_COPY_REGION_SERVICES_H
#define QX_COPY_REGION_SERVICES_H

#include <stdint.h>

#include "qxImageProcessing.h"
#include "region_cache.h"
#include "level.h"

QX_LEVEL_BEGIN

// ---- region copies -------------------------------------------------------------

// The level implementation of zebiCopy_8u_C1R: -8 for a null source, then a
// null destination; -6 for width <= 0, then height <= 0; else copies and
// returns 0. Steps are used unchanged (zero and negative allowed).
ResultCode QXIP_CALL copy8uC1Entry(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                   RegionSize roiSize);

// The level implementation of zebiCopy_16u_C1R (width in 16-bit samples,
// steps in bytes); the same tests and results as copy8uC1Entry.
ResultCode QXIP_CALL copyRows16u(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep,
                                 RegionSize roiSize);

#if QX_LEVEL >= 1
// Copies width bytes of each of height rows (levels 1 to 4). Tests nothing:
// width >= 1, height >= 1, valid pointers. Joins gap-free rows and decides
// on streaming itself.
void copy2d8u(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, int32_t width, int32_t height);
#endif

// Copies one run of length bytes (0 copies nothing). streaming != 0 writes
// the 64-byte blocks with non-temporal stores and ends with a store fence.
void copyRow8u(const void* pSrc, void* pDst, int32_t length, int32_t streaming);

// ---- byte-run copies -------------------------------------------------------------

// Copies a run of length bytes: -8 for a null source, then a null
// destination; -6 for length <= 0; else 0. Source and destination must not
// overlap unless identical.
ResultCode copyBytesChecked(const void* pSrc, void* pDst, int32_t length);

#if QX_LEVEL >= 3
// Copies a run of length >= 1 bytes with 32-byte vectors (levels 3 and 4);
// meant for runs below 0x8000 bytes and for heads and tails. Returns pDst.
void* copyBytesSmall(const void* pSrc, void* pDst, int32_t length);
#endif

#if QX_LEVEL == 4
// Copies a run of length >= 1 bytes of any size, streaming very long runs
// (over 4 MiB and at least half the largest cache). Returns pDst.
void* copyBytesAvx2(const void* pSrc, void* pDst, int32_t length);
#endif

// ---- region fills ------------------------------------------------------------------

// Level implementation of zebiSet_8u_C1R: -8 for a null pDst; -6 for
// width <= 0, then height <= 0; else fills and returns 0.
ResultCode QXIP_CALL set8uC1Entry(uint8_t value, uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
// Level implementation of zebiSet_8u_C4R: -8 for a null pDst, then a null
// value array; then the size tests.
ResultCode QXIP_CALL set8uC4Entry(const uint8_t value[4], uint8_t* pDst, int32_t dstStep, RegionSize roiSize);

#if QX_LEVEL <= 3
// Pattern row kernels of levels 0 to 3: fill lengthBytes bytes at pDst (a
// whole number of elements) from a pattern buffer holding the element
// repeated; nonTemporal != 0 streams the aligned blocks (with a fence).
//   fillPattern8u    1-byte element, 16 bytes, 16-byte aligned buffer
//   fillPattern32    4-byte element, 32 bytes (the element 8 times)
//   fillPattern16u   2-byte element, 32 bytes (16 times)
//   fill16uC4Row     8-byte element, 32 bytes (4 times)
//   fillPattern8uC3  3-byte element, 63 bytes (21 times)
//   fillPattern16uC3 6-byte element, 72 bytes (12 times)
void fillPattern8u(const uint8_t* pattern, void* pDst, int32_t lengthBytes, int32_t nonTemporal);
void fillPattern32(const uint8_t* pattern, void* pDst, int32_t lengthBytes, int32_t nonTemporal);
void fillPattern16u(const uint8_t* pattern, void* pDst, int32_t lengthBytes, int32_t nonTemporal);
void fill16uC4Row(const uint8_t* pattern, void* pDst, int32_t lengthBytes, int32_t nonTemporal);
void fillPattern8uC3(const uint8_t* pattern, void* pDst, int32_t lengthBytes, int32_t nonTemporal);
void fillPattern16uC3(const uint8_t* pattern, void* pDst, int32_t lengthBytes, int32_t nonTemporal);
#endif

#if QX_LEVEL == 4
// Level-4 region fills; the caller has tested pointers and sizes. Rows may
// start at any byte address; a row of width elements is written from its
// start upwards.
void fill8uAvx2(uint8_t value, uint8_t* pDst, int32_t step, int32_t width, int32_t height);
// width 4-byte elements per row, each the 4 bytes at pValue in memory order.
void fill32Avx2(const uint32_t* pValue, void* pDst, int32_t step, int32_t width, int32_t height);
#endif

// ---- internal fills ------------------------------------------------------------------

// Level implementation of zebiSet_16u_C1R: forwards to fill16uC1.
ResultCode QXIP_CALL set16uC1Entry(uint16_t value, uint16_t* pDst, int32_t dstStep, RegionSize roiSize);

// Constant fills: -8 for a null pDst, then (all but fill16uC1) a null value
// array; -6 for width <= 0, then height <= 0; else 0.
ResultCode QXIP_CALL fill16uC1(uint16_t value, uint16_t* pDst, int32_t dstStep, RegionSize roiSize);
ResultCode QXIP_CALL fill16uC3(const uint16_t value[3], uint16_t* pDst, int32_t dstStep, RegionSize roiSize);
ResultCode QXIP_CALL fill16uC4(const uint16_t value[4], uint16_t* pDst, int32_t dstStep, RegionSize roiSize);
// Writes bytes 0 to 2 of every 4-byte pixel; byte 3 is neither read nor written.
ResultCode QXIP_CALL fill8uAC4(const uint8_t value[3], uint8_t* pDst, int32_t dstStep, RegionSize roiSize);
ResultCode QXIP_CALL fill8uC3(const uint8_t value[3], uint8_t* pDst, int32_t dstStep, RegionSize roiSize);

QX_LEVEL_END

#endif
