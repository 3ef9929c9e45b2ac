// Shifts by a constant count: the drivers of the eight exports (a count of 0
// copies, a count above the sample width fills with 0, any other count runs
// a one-channel kernel; three channels with unequal counts run a per-channel
// kernel), the 32-bit copy and fill, and the level's shift kernel set: seven
// one-channel kernels, 21 four-channel kernels and seven three-channel
// per-channel kernels. Counts are unsigned; a lane shift by the lane width
// or more gives 0 (or the sign, for arithmetic shifts).
#include <mmintrin.h>
#include <stddef.h>

#include "arith_internal.h"
#include "arith_kernel_sets.h"
#include "arith_rows.h"
#include "copy/region_services.h"
#include "core.h"
#include "platform.h"

QX_LEVEL_BEGIN

using namespace arith;
using arithkernels::ShiftOp;

namespace {

inline bool isLeft(ShiftOp op) { return op == arithkernels::lshift8u || op == arithkernels::lshift16u ||
                                        op == arithkernels::lshift32s; }
constexpr int sampleBytesOf(ShiftOp op) {
    switch (op) {
        case arithkernels::lshift8u:
        case arithkernels::rshift8u: return 1;
        case arithkernels::lshift32s:
        case arithkernels::rshift32s: return 4;
        default: return 2;
    }
}

// The lane shift of an operation: 8-bit samples are shifted in 16-bit lanes
// and then masked (byteMask removes the bits that crossed into the
// neighbouring byte).
template <ShiftOp OP, class X>
inline typename X::V laneShift(typename X::V v, __m128i cnt) {
    switch (OP) {
        case arithkernels::lshift8u:
        case arithkernels::lshift16u: return X::sll16(v, cnt);
        case arithkernels::rshift8u:
        case arithkernels::rshift16u: return X::srl16(v, cnt);
        case arithkernels::rshift16s: return X::sra16(v, cnt);
        case arithkernels::lshift32s: return X::sll32(v, cnt);
        default: return X::sra32(v, cnt);
    }
}
inline uint8_t byteMask(ShiftOp op, uint32_t n) {
    if (n >= 8) return 0;
    return isLeft(op) ? static_cast<uint8_t>(0xFF << n) : static_cast<uint8_t>(0xFF >> n);
}

template <ShiftOp OP>
struct ShiftOne {
    __m128i cnt;
    uint8_t mask;
    template <class X>
    typename X::V apply(typename X::V x, typename X::V) const {
        const typename X::V r = laneShift<OP, X>(x, cnt);
        return sampleBytesOf(OP) == 1 ? X::and_(r, X::set8(mask)) : r;
    }
};

// ---- one-channel kernels ------------------------------------------------------------
//
// 16-byte units only (no 256-bit vectors at any level); the destination is
// brought to a 16-byte boundary first where whole samples allow it, and
// rows are taken 64 bytes a block. The block loop (about 18 instructions)
// ran up to 1.4 times slower from the library's 64-byte loop boundary, so
// it starts elsewhere: unaligned at levels 0 to 2 and 4, on a 16-byte
// boundary at level 3. Unaligned, level 3 of the 8-bit right shift took 1.2
// times as long as level 2; on a 32-byte boundary, level 4 of the 8-bit
// right shift and of the 32-bit left shift took 1.2 and 1.4 times as long
// as unaligned.
#if QX_LEVEL == 3
QX_LOOPS_ALIGNED_BEGIN(16)
#else
QX_UNALIGNED_LOOPS_BEGIN
#endif
template <ShiftOp OP>
void shiftC1Kernel(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, int32_t width, int32_t height,
                   uint32_t count) {
    const ShiftOne<OP> op = {shiftCount(count), byteMask(OP, count)};
    const size_t sb = static_cast<size_t>(sampleBytesOf(OP));
    const size_t n = static_cast<size_t>(static_cast<uint32_t>(width)) * sb;
    const RowPlan plan = {16, 64, 64, false, true};
    const uint8_t* s = static_cast<const uint8_t*>(pSrc);
    uint8_t* d = static_cast<uint8_t*>(pDst);
    // Rows by index: with the row pointers walked on instead, rows of 64
    // bytes took 1.17-1.23 times as long at level 4 (0.82-0.93 at the others).
    for (int32_t y = 0; y < height; ++y)
        walkRow<false>(op, rowAt(s, srcStep, y), ConstByte{0}, rowAt(d, dstStep, y), n, plan, sb);
}
QX_LOOPS_ALIGNED_END

// ---- four-channel kernels -------------------------------------------------------------
//
// shiftChannelMasks: the lanes of each channel of 16-bit and 32-bit
// four-channel pixels, and the fourth byte of 8-bit pixels.
alignas(16) const uint8_t shiftChannelMasks[14][16] = {
    {0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0},
    {0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF},
    {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0},
    {0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0},
    {0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0},
    {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
};

inline __m128i maskEntry(int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(shiftChannelMasks[i])); }

// A 16-byte unit holds 4, 2 or 1 whole pixels. Each of the `lanes` copies of
// it is shifted by its own count and keeps the lanes of its channel(s); an
// AC4 form then takes the fourth sample back from the destination.
template <ShiftOp OP>
struct ShiftFour {
    __m128i cnt[4];
    __m128i sel[4];
    __m128i keep;
    int lanes;
    bool ac4;
    template <class X>
    typename X::V apply(typename X::V x, typename X::V old) const {
        typename X::V r = X::zero();
        for (int i = 0; i < lanes; ++i) r = X::or_(r, X::and_(laneShift<OP, X>(x, cnt[i]), sel[i]));
        return ac4 ? X::or_(r, X::and_(old, keep)) : r;
    }
};

// form 0: AC4 with one count; 1: C4 with four counts; 2: AC4 with three.
template <ShiftOp OP, int FORM>
void shiftFourKernel(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, int32_t width, int32_t height,
                     const uint32_t* counts) {
    const int sb = sampleBytesOf(OP);
    static_assert(16 % (4 * sampleBytesOf(OP)) == 0 && kRowUnit % 16 == 0,
                  "units and pieces of long rows hold whole pixels");
    ShiftFour<OP> op;
    op.ac4 = FORM != 1;
    op.lanes = FORM == 0 ? 1 : FORM == 1 ? 4 : 3;
    const int first = sb == 2 ? 5 : 9;  // channel lanes of 16-bit and 32-bit pixels
    op.keep = sb == 1 ? maskEntry(4) : sb == 2 ? maskEntry(8) : maskEntry(12);
    for (int i = 0; i < op.lanes; ++i) {
        const uint32_t n = counts[FORM == 0 ? 0 : i];
        op.cnt[i] = shiftCount(n);
        if (FORM == 0) {
            // Channels 0 to 2 by one count.
            op.sel[i] = sb == 1   ? _mm_andnot_si128(maskEntry(4), _mm_set1_epi8(static_cast<char>(byteMask(OP, n))))
                        : sb == 2 ? _mm_andnot_si128(maskEntry(8), _mm_set1_epi32(-1))
                                  : maskEntry(13);
        } else if (sb == 1) {
            // Byte i of every pixel, cleared of the bits that crossed bytes.
            uint8_t m[16] = {};
            for (int b = i; b < 16; b += 4) m[b] = byteMask(OP, n);
            op.sel[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m));
        } else {
            op.sel[i] = maskEntry(first + i);
        }
    }
    const uint64_t rowBytes = byteCount(width, 4 * sb);
    const uint8_t* sBase = static_cast<const uint8_t*>(pSrc);
    uint8_t* dBase = static_cast<uint8_t*>(pDst);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* rs = rowAt(sBase, srcStep, y);
        uint8_t* rd = rowAt(dBase, dstStep, y);
        // Units from the row's first pixel, so every unit starts with channel
        // 0; the last pixels (under 16 bytes) through a copy. Pieces of long
        // rows are whole units.
        inLongPieces<kRowPiece, 16>(rowBytes, [&](uintptr_t at, int32_t bytes) {
            const uint8_t* s = addBytes(rs, at);
            uint8_t* d = addBytes(rd, at);
            const size_t n = static_cast<size_t>(bytes);
            size_t j = 0;
            for (; n - j >= 16; j += 16)
                X128::store(d + j, op.template apply<X128>(X128::load(s + j), X128::load(d + j)));
            if (j < n) {
                alignas(16) uint8_t ts[16] = {}, td[16] = {};
                memcpy(ts, s + j, n - j);
                memcpy(td, d + j, n - j);
                X128::store(td, op.template apply<X128>(X128::load(ts), X128::load(td)));
                memcpy(d + j, td, n - j);
            }
        });
    }
}

// ---- three-channel per-channel kernels --------------------------------------------------
//
// One pixel per step in 64-bit multimedia registers, the same code at every
// level: a lane shift by a count of the lane width or more gives 0 (or the
// sign), which is the rule for such counts without a test.

template <ShiftOp OP>
inline __m64 laneShift64(__m64 v, __m64 cnt) {
    switch (OP) {
        case arithkernels::lshift8u:
        case arithkernels::lshift16u: return _mm_sll_pi16(v, cnt);
        case arithkernels::rshift8u:
        case arithkernels::rshift16u: return _mm_srl_pi16(v, cnt);
        case arithkernels::rshift16s: return _mm_sra_pi16(v, cnt);
        case arithkernels::lshift32s: return _mm_sll_pi32(v, cnt);
        default: return _mm_sra_pi32(v, cnt);
    }
}
inline __m64 word64(uint32_t v) { return _mm_cvtsi32_si64(static_cast<int>(v)); }
inline uint32_t low32(__m64 v) { return static_cast<uint32_t>(_mm_cvtsi64_si32(v)); }

// Reads each pixel's samples before writing them, so the destination may be
// the source.
template <ShiftOp OP>
void shiftC3PerChannelKernel(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, int32_t width,
                             int32_t height, const uint32_t* counts) {
    const __m64 n0 = word64(counts[0]), n1 = word64(counts[1]), n2 = word64(counts[2]);
    const int sb = sampleBytesOf(OP);
    constexpr int32_t px = 3 * sampleBytesOf(OP);
    static_assert(kRowUnit % px == 0, "pieces of long rows hold whole pixels");
    const uint8_t* sBase = static_cast<const uint8_t*>(pSrc);
    uint8_t* dBase = static_cast<uint8_t*>(pDst);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = rowAt(sBase, srcStep, y);
        uint8_t* d = rowAt(dBase, dstStep, y);
        // Long rows in pieces of whole pixels.
        inLongPieces<kRowPiece, px>(byteCount(width, px), [&](uintptr_t at, int32_t bytes) {
            const uint8_t* q = addBytes(s, at);
            uint8_t* o = addBytes(d, at);
            for (int32_t x = 0; x < bytes / px; ++x, q += px, o += px) {
                if (sb == 1) {
                    // Bytes 0 and 1 widened to the 16-bit lanes 0 and 1; byte 2
                    // alone; the three results gathered back into bytes.
                    const __m64 v = word64(uint32_t(q[0]) | uint32_t(q[1]) << 16);
                    const __m64 v2 = word64(q[2]);
                    const uint32_t r = (low32(laneShift64<OP>(v, n0)) & 0xFF) |
                                       (low32(laneShift64<OP>(v, n1)) & 0xFF0000) >> 8 |
                                       (low32(laneShift64<OP>(v2, n2)) & 0xFF) << 16;
                    o[0] = uint8_t(r);
                    o[1] = uint8_t(r >> 8);
                    o[2] = uint8_t(r >> 16);
                } else if (sb == 2) {
                    // Samples 0 and 1 in one register, shifted by both counts
                    // and merged by lane; sample 2 alone.
                    uint32_t w01;
                    uint16_t w2;
                    memcpy(&w01, q, 4);
                    memcpy(&w2, q + 4, 2);
                    const __m64 v = word64(w01);
                    const uint32_t r = (low32(laneShift64<OP>(v, n0)) & 0xFFFF) |
                                       (low32(laneShift64<OP>(v, n1)) & 0xFFFF0000u);
                    const uint16_t r2 = static_cast<uint16_t>(low32(laneShift64<OP>(word64(w2), n2)));
                    memcpy(o, &r, 4);
                    memcpy(o + 4, &r2, 2);
                } else {
                    uint32_t w[3];
                    memcpy(w, q, 12);
                    const uint32_t r[3] = {low32(laneShift64<OP>(word64(w[0]), n0)),
                                           low32(laneShift64<OP>(word64(w[1]), n1)),
                                           low32(laneShift64<OP>(word64(w[2]), n2))};
                    memcpy(o, r, 12);
                }
            }
        });
    }
    _mm_empty();
}

#define QX_SHIFT_OPS(T, ...)                                                                              \
    {T<arithkernels::lshift8u __VA_ARGS__>, T<arithkernels::lshift16u __VA_ARGS__>,                      \
     T<arithkernels::lshift32s __VA_ARGS__>, T<arithkernels::rshift8u __VA_ARGS__>,                      \
     T<arithkernels::rshift16u __VA_ARGS__>, T<arithkernels::rshift16s __VA_ARGS__>,                     \
     T<arithkernels::rshift32s __VA_ARGS__>}

const arithkernels::ShiftKernels kShiftKernels = {
    QX_SHIFT_OPS(shiftC1Kernel),        QX_SHIFT_OPS(shiftFourKernel, , 0), QX_SHIFT_OPS(shiftFourKernel, , 1),
    QX_SHIFT_OPS(shiftFourKernel, , 2), QX_SHIFT_OPS(shiftC3PerChannelKernel),
};
#undef QX_SHIFT_OPS

// ---- 32-bit copy and fill ------------------------------------------------------------------
//
// Byte counts are formed in 64 bits, and runs longer than 2^30 bytes go to
// the byte routines in pieces of 2^30 bytes (a whole number of 64-byte
// blocks), so regions of 2 GiB or more are copied and filled whole. Every
// run longer than a piece is cut (Longest = the piece): the calls these
// routines have always made, so their stores and streaming choices stay as
// they were.

constexpr int32_t kChunk = 0x40000000;

#if QX_LEVEL == 0
void copyRun(const uint8_t* s, uint8_t* d, uint64_t bytes, int32_t streaming) {
    inLongPieces<kChunk, 64, kChunk>(bytes, [&](uintptr_t at, int32_t len) {
        copyRow8u(addBytes(s, at), addBytes(d, at), len, streaming);
    });
}
#endif

#if QX_LEVEL <= 3
void fillRun(const uint8_t* pattern, uint8_t* d, uint64_t bytes, int32_t streaming) {
    inLongPieces<kChunk, 64, kChunk>(bytes, [&](uintptr_t at, int32_t len) {
        fillPattern32(pattern, addBytes(d, at), len, streaming);
    });
}
#endif

}  // namespace

const arithkernels::ShiftKernels* shiftKernels() { return &kShiftKernels; }

ResultCode copy32sC1(const int32_t* pSrc, int32_t srcStep, int32_t* pDst, int32_t dstStep, int32_t width,
                     int32_t height) {
    if (!pSrc || !pDst) return resultNullPointer;
    if (width <= 0 || height <= 0) return resultBadSize;
    const uint64_t rowBytes = 4 * static_cast<uint64_t>(width);
    const uint8_t* s = reinterpret_cast<const uint8_t*>(pSrc);
    uint8_t* d = reinterpret_cast<uint8_t*>(pDst);
#if QX_LEVEL == 0
    const uint64_t total = rowBytes * static_cast<uint64_t>(height);
    const int32_t streaming = total > 0x100000 ? 1 : 0;
    if (static_cast<uint64_t>(srcStep) == rowBytes && static_cast<uint64_t>(dstStep) == rowBytes) {
        copyRun(s, d, total, streaming);
    } else {
        for (int32_t y = 0; y < height; ++y) copyRun(rowAt(s, srcStep, y), rowAt(d, dstStep, y), rowBytes, streaming);
    }
#else
    if (rowBytes <= 0x7FFFFFFF) {
        copy2d8u(s, srcStep, d, dstStep, static_cast<int32_t>(rowBytes), height);
    } else {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* rs = rowAt(s, srcStep, y);
            uint8_t* rd = rowAt(d, dstStep, y);
            inLongPieces<kChunk, 64, kChunk>(rowBytes, [&](uintptr_t at, int32_t len) {
                copy2d8u(addBytes(rs, at), 0, addBytes(rd, at), 0, len, 1);
            });
        }
    }
#endif
    return resultOk;
}

ResultCode fill32sC1(int32_t value, int32_t* pDst, int32_t dstStep, int32_t width, int32_t height) {
    if (!pDst) return resultNullPointer;
    if (width <= 0 || height <= 0) return resultBadSize;
#if QX_LEVEL <= 3
    const uint64_t rowBytes = 4 * static_cast<uint64_t>(width);
    const uint64_t total = rowBytes * static_cast<uint64_t>(height);
    int32_t streaming = 0;
    if (total > 0x80000) {
        int32_t cache = 0;
        if (queryLargestCacheSize(&cache) == resultOk && total >= static_cast<uint64_t>(static_cast<uint32_t>(cache)))
            streaming = 1;
    }
    alignas(16) uint8_t pattern[32];
    for (int i = 0; i < 32; i += 4) memcpy(pattern + i, &value, 4);
    uint8_t* d = reinterpret_cast<uint8_t*>(pDst);
    if (static_cast<uint64_t>(dstStep) == rowBytes) {
        fillRun(pattern, d, total, streaming);
    } else {
        for (int32_t y = 0; y < height; ++y) fillRun(pattern, rowAt(d, dstStep, y), rowBytes, streaming);
    }
#else
    const uint32_t v = static_cast<uint32_t>(value);
    fill32Avx2(&v, pDst, dstStep, width, height);
#endif
    return resultOk;
}

// ---- drivers -----------------------------------------------------------------------------

namespace {

inline ResultCode checkShift(const void* pSrc, int32_t srcStep, const void* pDst, int32_t dstStep, int32_t width,
                             int32_t height) {
    if (!pSrc || !pDst) return resultNullPointer;
    if (srcStep <= 0 || dstStep <= 0) return resultBadStep;
    if (width <= 0 || height <= 0) return resultBadSize;
    return resultOk;
}

template <ShiftOp OP>
ResultCode shiftC16uC1Driver(const uint16_t* pSrc, int32_t srcStep, uint32_t count, uint16_t* pDst, int32_t dstStep,
                             int32_t width, int32_t height) {
    const ResultCode r = checkShift(pSrc, srcStep, pDst, dstStep, width, height);
    if (r != resultOk) return r;
    const RegionSize roi = {width, height};
    if (count > 15) return fill16uC1(0, pDst, dstStep, roi);
    if (count == 0) return copyRows16u(pSrc, srcStep, pDst, dstStep, roi);
    shiftC1Kernel<OP>(pSrc, srcStep, pDst, dstStep, width, height, count);
    return resultOk;
}

template <ShiftOp OP>
ResultCode shiftC16uC3Driver(const uint16_t* pSrc, int32_t srcStep, const uint32_t* counts, uint16_t* pDst,
                             int32_t dstStep, int32_t width, int32_t height) {
    if (!pSrc || !counts || !pDst) return resultNullPointer;
    if (srcStep <= 0 || dstStep <= 0) return resultBadStep;
    if (width <= 0 || height <= 0) return resultBadSize;
    if (counts[0] == counts[1] && counts[1] == counts[2])
        return shiftC16uC1Driver<OP>(pSrc, srcStep, counts[0], pDst, dstStep,
                                     static_cast<int32_t>(3u * static_cast<uint32_t>(width)), height);
    if (counts[0] > 15 && counts[1] > 15 && counts[2] > 15) {
        const uint16_t zero[3] = {0, 0, 0};
        return fill16uC3(zero, pDst, dstStep, {width, height});
    }
    shiftC3PerChannelKernel<OP>(pSrc, srcStep, pDst, dstStep, width, height, counts);
    return resultOk;
}

}  // namespace

ResultCode QXIP_CALL zebiLShiftC_16u_C1R(const uint16_t* pSrc, int32_t srcStep, uint32_t value, uint16_t* pDst,
                                         int32_t dstStep, RegionSize roiSize) {
    return shiftC16uC1Driver<arithkernels::lshift16u>(pSrc, srcStep, value, pDst, dstStep, roiSize.width,
                                                      roiSize.height);
}
ResultCode QXIP_CALL zebiRShiftC_16u_C1R(const uint16_t* pSrc, int32_t srcStep, uint32_t value, uint16_t* pDst,
                                         int32_t dstStep, RegionSize roiSize) {
    return shiftC16uC1Driver<arithkernels::rshift16u>(pSrc, srcStep, value, pDst, dstStep, roiSize.width,
                                                      roiSize.height);
}
ResultCode QXIP_CALL zebiLShiftC_16u_C1IR(uint32_t value, uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize) {
    return shiftC16uC1Driver<arithkernels::lshift16u>(pSrcDst, srcDstStep, value, pSrcDst, srcDstStep, roiSize.width,
                                                      roiSize.height);
}
ResultCode QXIP_CALL zebiRShiftC_16u_C1IR(uint32_t value, uint16_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize) {
    return shiftC16uC1Driver<arithkernels::rshift16u>(pSrcDst, srcDstStep, value, pSrcDst, srcDstStep, roiSize.width,
                                                      roiSize.height);
}
ResultCode QXIP_CALL zebiLShiftC_16u_C3IR(const uint32_t* pValue, uint16_t* pSrcDst, int32_t srcDstStep,
                                          RegionSize roiSize) {
    return shiftC16uC3Driver<arithkernels::lshift16u>(pSrcDst, srcDstStep, pValue, pSrcDst, srcDstStep, roiSize.width,
                                                      roiSize.height);
}
ResultCode QXIP_CALL zebiRShiftC_16u_C3IR(const uint32_t* pValue, uint16_t* pSrcDst, int32_t srcDstStep,
                                          RegionSize roiSize) {
    return shiftC16uC3Driver<arithkernels::rshift16u>(pSrcDst, srcDstStep, pValue, pSrcDst, srcDstStep, roiSize.width,
                                                      roiSize.height);
}

ResultCode QXIP_CALL zebiLShiftC_32s_C1IR(uint32_t value, int32_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize) {
    const ResultCode r = checkShift(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roiSize.width, roiSize.height);
    if (r != resultOk) return r;
    if (value > 31) return fill32sC1(0, pSrcDst, srcDstStep, roiSize.width, roiSize.height);
    if (value == 0) return copy32sC1(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roiSize.width, roiSize.height);
    shiftC1Kernel<arithkernels::lshift32s>(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roiSize.width, roiSize.height,
                                           value);
    return resultOk;
}

ResultCode QXIP_CALL zebiRShiftC_8u_C1IR(uint32_t value, uint8_t* pSrcDst, int32_t srcDstStep, RegionSize roiSize) {
    const ResultCode r = checkShift(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roiSize.width, roiSize.height);
    if (r != resultOk) return r;
    if (value > 7) return set8uC1Entry(0, pSrcDst, srcDstStep, roiSize);
    if (value == 0) return copy8uC1Entry(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roiSize);
    shiftC1Kernel<arithkernels::rshift8u>(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roiSize.width, roiSize.height,
                                          value);
    return resultOk;
}

QX_LEVEL_END
