// The row kernels of the conversion sets of levels 0 and 1 for type pairs no
// export selects, reachable by level for the library's own tests.
//
// Every kernel tests nothing. A one-channel kernel converts `count` samples
// of a row; a widening kernel with a nonzero `streaming` flag writes its
// aligned blocks with non-temporal stores and ends with a store fence. An
// AC4 kernel takes the row's sample count (four samples per pixel) and
// converts the samples at positions 0 to 2 of every pixel; the fourth
// destination sample is neither read nor written.
//
// Rules: integer widening and int-to-float are exact; narrowing integers
// saturate to the destination range; a float source is clamped to the
// destination range in single precision (a NaN becomes the lower bound) and
// then converted in the processor's current rounding mode.
#ifndef QX_COPY_LAYOUT_CONVERT_KERNELS_H
#define QX_COPY_LAYOUT_CONVERT_KERNELS_H

#include <stdint.h>

namespace qx {

template <class S, class D>
struct ConvertWidenKernels {
    void (*row)(const S* src, D* dst, int32_t count, int32_t streaming);
    void (*rowAC4)(const S* src, D* dst, int32_t count);
};

template <class S, class D>
struct ConvertNarrowKernels {
    void (*row)(const S* src, D* dst, int32_t count);
    void (*rowAC4)(const S* src, D* dst, int32_t count);
};

struct ConvertPairKernels {
    // 16s to 8u: one-channel only, level 0 only (null at level 1).
    void (*convert16s8uRow)(const int16_t* src, uint8_t* dst, int32_t count);
    ConvertWidenKernels<uint8_t, float> u8f32;
    ConvertWidenKernels<int8_t, float> s8f32;
    ConvertWidenKernels<uint16_t, float> u16f32;
    ConvertWidenKernels<int16_t, float> s16f32;
    ConvertNarrowKernels<float, uint8_t> f32u8;
    ConvertNarrowKernels<float, int8_t> f32s8;
    ConvertNarrowKernels<float, uint16_t> f32u16;
    ConvertNarrowKernels<float, int16_t> f32s16;
    ConvertWidenKernels<uint8_t, int32_t> u8s32;
    ConvertWidenKernels<int8_t, int32_t> s8s32;
    ConvertNarrowKernels<int32_t, uint8_t> s32u8;
    ConvertNarrowKernels<int32_t, int8_t> s32s8;
};

// The set of a level; null at levels 2 to 4, which have none.
#define QX_CONVERT_PAIR_DECLS const ConvertPairKernels* convertPairKernels();
namespace sse2 { QX_CONVERT_PAIR_DECLS }
namespace ssse3 { QX_CONVERT_PAIR_DECLS }
namespace sse42 { QX_CONVERT_PAIR_DECLS }
namespace avx { QX_CONVERT_PAIR_DECLS }
namespace avx2 { QX_CONVERT_PAIR_DECLS }
#undef QX_CONVERT_PAIR_DECLS

}  // namespace qx

#endif
