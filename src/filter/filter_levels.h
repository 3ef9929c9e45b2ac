// Per-level declarations of the sharpening filter: everything here lives in
// the namespace of the level the including file is built for.
#ifndef QX_FILTER_FILTER_LEVELS_H
#define QX_FILTER_FILTER_LEVELS_H

#include <stdint.h>
#include <stddef.h>
#include <string.h>

#include "filter/filter_api.h"
#include "level.h"

// Gives the sources built for one level their shared names: border copies, the tiled driver, the
// kernel table and the row kernels. QX_LEVEL decides part of the set, so a name visible at one
// level may be undeclared at another. The row kernels share one signature and take their scratch
// memory from the caller. The small inline helpers do the address arithmetic and the unaligned
// access that the kernels build on.
QX_LEVEL_BEGIN

// Copy with border.
ResultCode copyConstBorder8uC1(const void*, int32_t, int32_t, int32_t, void*, int32_t, int32_t, int32_t, int32_t,
                               int32_t, uint8_t);
ResultCode copyConstBorder8uC3(const void*, int32_t, int32_t, int32_t, void*, int32_t, int32_t, int32_t, int32_t,
                               int32_t, const uint8_t*);
ResultCode copyConstBorder8uC4(const void*, int32_t, int32_t, int32_t, void*, int32_t, int32_t, int32_t, int32_t,
                               int32_t, const uint8_t*);
ResultCode copyConstBorder16C1(const void*, int32_t, int32_t, int32_t, void*, int32_t, int32_t, int32_t, int32_t,
                               int32_t, int16_t);
ResultCode copyConstBorder16C3(const void*, int32_t, int32_t, int32_t, void*, int32_t, int32_t, int32_t, int32_t,
                               int32_t, const int16_t*);
ResultCode copyConstBorder16C4(const void*, int32_t, int32_t, int32_t, void*, int32_t, int32_t, int32_t, int32_t,
                               int32_t, const int16_t*);
// The value is an integer parameter, so a float passed directly converts numerically (1.5f becomes
// 1) and loses its bit pattern.
ResultCode copyConstBorder32C1(const void*, int32_t, int32_t, int32_t, void*, int32_t, int32_t, int32_t, int32_t,
                               int32_t, uint32_t);
ResultCode copyConstBorder32C3(const void*, int32_t, int32_t, int32_t, void*, int32_t, int32_t, int32_t, int32_t,
                               int32_t, const uint32_t*);
ResultCode copyConstBorder32C4(const void*, int32_t, int32_t, int32_t, void*, int32_t, int32_t, int32_t, int32_t,
                               int32_t, const uint32_t*);
// The in-place form has one pointer and one step because source and destination are the same
// image. Neither form takes a border value.
#define QX_FILTER_DECLARE_REPLICATE(suffix)                                                                    \
    ResultCode copyReplicateBorder##suffix(const void*, int32_t, int32_t, int32_t, void*, int32_t, int32_t,    \
                                           int32_t, int32_t, int32_t);                                         \
    ResultCode replicateBorderInPlace##suffix(void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
QX_FILTER_DECLARE_REPLICATE(8uC1)
QX_FILTER_DECLARE_REPLICATE(8uC3)
QX_FILTER_DECLARE_REPLICATE(8uC4)
QX_FILTER_DECLARE_REPLICATE(16C1)
QX_FILTER_DECLARE_REPLICATE(16C3)
QX_FILTER_DECLARE_REPLICATE(16C4)
QX_FILTER_DECLARE_REPLICATE(32C1)
QX_FILTER_DECLARE_REPLICATE(32C3)
QX_FILTER_DECLARE_REPLICATE(32C4)
#undef QX_FILTER_DECLARE_REPLICATE

#if QX_LEVEL == 4
// Fills width x height pixels of three 32-bit samples: -8 for a null pDst or
// value, -6 for width or height <= 0, else 0.
ResultCode fill32sC3L4(const uint32_t* value, void* pDst, int32_t dstStep, int32_t width, int32_t height);
// Returns nothing, so unlike fill32sC3L4 it cannot report a null pointer or an empty size.
void fill32sC3Avx2(const uint32_t* value, void* pDst, int32_t dstStep, int32_t width, int32_t height);
#endif

// The driver and the work-buffer size.
ResultCode filterBorderTiled(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, int32_t width,
                             int32_t height, int32_t maskSize, int32_t border, const void* pValue, void* pBuffer,
                             int32_t sampleType, int32_t layout, int32_t filterKind);
#if QX_LEVEL <= 2
ResultCode filterBorderBufferSize(int32_t width, int32_t height, int32_t maskSize, int32_t srcType,
                                  int32_t dstType, int32_t channels, int32_t* pBufferSize);
#endif

// Byte-safe typed loads and stores for rows at any address.
template <class T>
inline T loadAt(const void* p, ptrdiff_t index) {
    T v;
    // index counts elements, not bytes: loadAt<int16_t>(p, 3) reads bytes 6 and 7. The cast of
    // sizeof keeps the product signed, so a negative index reaches before p.
    memcpy(&v, static_cast<const uint8_t*>(p) + index * static_cast<ptrdiff_t>(sizeof(T)), sizeof(T));
    return v;
}
// Name T explicitly when the value may have another type; a deduced int would write four bytes
// where a 16-bit sample needs two.
template <class T>
inline void storeAt(void* p, ptrdiff_t index, T v) {
    memcpy(static_cast<uint8_t*>(p) + index * static_cast<ptrdiff_t>(sizeof(T)), &v, sizeof(T));
}
inline const uint8_t* byteOffset(const void* p, ptrdiff_t bytes) { return static_cast<const uint8_t*>(p) + bytes; }
inline uint8_t* byteOffset(void* p, ptrdiff_t bytes) { return static_cast<uint8_t*>(p) + bytes; }
// Rounds up to a multiple of 32: 120 gives 128, 128 stays. The 5x5 Laplacian kernels size their
// tap rows with it. x must not exceed 2147483616, or the addition overflows.
inline int32_t align32(int32_t x) { return (x + 31) & ~31; }

// The last step of every row kernel: a store fence and, at levels 1 to 4,
// the clearing of the MMX state that the x87 registers share.
void endSimdRows();

// Without extern, a const object at namespace scope is private to its source file, so the defining
// source needs this declaration in view.
extern const filter::RowKernel filterRowKernelTable[filter::kRowKernelCount];
extern const filter::FilterLevel filterLevelRoutines;

// work is untyped because each kernel casts it to its own sum type. The 3x3 kernels fill channels
// * (width + 2) entries, 36 for C3 at width 10; the float ones round that count up to a multiple
// of four.
#define QX_FILTER_ROW_KERNEL(name) \
    void name(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width, int32_t height, void* work);
// AC4 steps over four samples per pixel but leaves the fourth destination sample as it was; C4
// filters all four.
#define QX_FILTER_ROW_KERNELS_4(prefix) \
    QX_FILTER_ROW_KERNEL(prefix##C1) QX_FILTER_ROW_KERNEL(prefix##C3) QX_FILTER_ROW_KERNEL(prefix##AC4) QX_FILTER_ROW_KERNEL(prefix##C4)
// Names without 5x5 are the 3x3 kernels. Only the 3x3 sharpening scales its result, by one eighth.
QX_FILTER_ROW_KERNELS_4(laplaceRowPass8u)
QX_FILTER_ROW_KERNELS_4(laplace5x5RowPass8u)
QX_FILTER_ROW_KERNELS_4(laplaceRowPass16s)
QX_FILTER_ROW_KERNELS_4(laplace5x5RowPass16s)
QX_FILTER_ROW_KERNELS_4(laplaceRowPass32f)
QX_FILTER_ROW_KERNELS_4(laplace5x5RowPass32f)
QX_FILTER_ROW_KERNELS_4(sharpenRowPass8u)
QX_FILTER_ROW_KERNELS_4(sharpen5x5RowPass8u)
QX_FILTER_ROW_KERNELS_4(sharpenRowPass16s)
QX_FILTER_ROW_KERNELS_4(sharpen5x5RowPass16s)
QX_FILTER_ROW_KERNELS_4(sharpenRowPass32f)
QX_FILTER_ROW_KERNELS_4(sharpen5x5RowPass32f)
#undef QX_FILTER_ROW_KERNELS_4
#undef QX_FILTER_ROW_KERNEL

QX_LEVEL_END

#endif
