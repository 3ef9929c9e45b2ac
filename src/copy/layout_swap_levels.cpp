// Channel reorder of interleaved pixels: destination channel k of every
// pixel receives source channel dstOrder[k]. Every pixel (every vector block)
// is read before any of it is written, so the in-place forms and repeated
// order entries give new[k] = old[dstOrder[k]].
#include "layout_common.h"

QX_LEVEL_BEGIN
namespace {
using namespace layout;

// Order entries compared as unsigned values: negative entries are refused too.
template <int N>
inline bool orderValid(const int32_t* order, int32_t limit) {
    for (int k = 0; k < N; ++k)
        if (static_cast<uint32_t>(order[k]) > static_cast<uint32_t>(limit)) return false;
    return true;
}

// A pixel layout: N channels of T, of which `moved` take part (AC4: 3).
template <int N, class T, int Moved>
struct Reorder {
    static constexpr int E = sizeof(T);
    int32_t order[Moved];
#if QX_LEVEL >= 1
    // A group: one 16-byte vector of 4-byte pixels, else three vectors (16
    // three-byte or 8 six-byte pixels).
    static constexpr int vectors = (16 % (N * E) == 0) ? 1 : 3;
    static constexpr int pixels = 16 * vectors / (N * E);
    ShuffleMap<vectors, vectors> map;
    __m128i keep;  // destination bytes that stay (byte 3 of AC4 pixels)
#endif

    explicit Reorder(const int32_t* dstOrder)
#if QX_LEVEL >= 1
        : map([dstOrder](int b) {
              // Byte b of a group: element t, channel t % N of pixel t / N.
              const int t = b / E, ch = t % N;
              return ch < Moved ? ((t / N) * N + dstOrder[ch]) * E + b % E : -1;
          })
#endif
    {
        for (int k = 0; k < Moved; ++k) order[k] = dstOrder[k];
#if QX_LEVEL >= 1
        keep = Moved < N ? _mm_set1_epi32(static_cast<int32_t>(0xFF000000u)) : _mm_setzero_si128();
#endif
    }

    // n pixels of one row or run: groups of pixels, then single pixels. All
    // loads of a group come before its stores.
    void row(const T* s, T* d, int32_t n) const {
        int32_t i = 0;
#if QX_LEVEL >= 1
        constexpr int V = vectors;
#if QX_LEVEL >= 4
        const __m256i keep2 = _mm256_broadcastsi128_si256(keep);
        for (; i + 2 * pixels <= n; i += 2 * pixels) {
            const uint8_t* ps = reinterpret_cast<const uint8_t*>(s + N * i);
            uint8_t* pd = reinterpret_cast<uint8_t*>(d + N * i);
            __m256i in[V], out[V];
            if constexpr (V == 3) {
                // Three- and six-byte pixels: every channel moves, and the 96
                // bytes of the two groups are read and written as three
                // 32-byte pieces in address order.
                static_assert(Moved == N, "three-vector groups move every channel");
                load3x32Lanes(ps, in);
                map.apply(in, out);
                store3x32Lanes(pd, out);
            } else {
                // Four-byte pixels: the two groups are one 32-byte run.
                in[0] = load32(ps);
                const __m256i old = _mm256_and_si256(keep2, Moved < N ? load32(pd) : _mm256_setzero_si256());
                map.apply(in, out);
                store32(pd, Moved < N ? _mm256_or_si256(out[0], old) : out[0]);
            }
        }
#endif
        for (; i + pixels <= n; i += pixels) {
            const uint8_t* ps = reinterpret_cast<const uint8_t*>(s + N * i);
            uint8_t* pd = reinterpret_cast<uint8_t*>(d + N * i);
            __m128i in[V], out[V], old[V];
            QX_UNROLL for (int q = 0; q < V; ++q) in[q] = load16(ps + 16 * q);
            if (Moved < N)
                QX_UNROLL for (int q = 0; q < V; ++q) old[q] = _mm_and_si128(keep, load16(pd + 16 * q));
            map.apply(in, out);
            QX_UNROLL for (int q = 0; q < V; ++q) {
                if (Moved < N) out[q] = _mm_or_si128(out[q], old[q]);
                store16(pd + 16 * q, out[q]);
            }
        }
#endif
        pixels1(s, d, i, n);
    }

    // Pixels from..n-1 one at a time, each read whole before it is written
    // (the samples stay in registers).
    void pixels1(const T* s, T* d, int32_t from, int32_t n) const {
        const int32_t o0 = order[0], o1 = order[1], o2 = order[2], o3 = Moved == 4 ? order[Moved - 1] : 0;
        for (int32_t i = from; i < n; ++i) {
            const T* p = s + N * i;
            T* q = d + N * i;
            const T a = loadAs(p + o0), b = loadAs(p + o1), c = loadAs(p + o2);
            if constexpr (Moved == 4) {
                const T e = loadAs(p + o3);
                storeAs(q + 3, e);
            }
            storeAs(q, a);
            storeAs(q + 1, b);
            storeAs(q + 2, c);
        }
    }

    // The region row by row, or as one run when both steps equal the row length.
    void image(const T* pSrc, int32_t srcStep, T* pDst, int32_t dstStep, int32_t w, int32_t h, bool join) const {
        const int32_t rowBytes = N * int32_t(sizeof(T)) * w;
        const bool joined = join && srcStep == rowBytes && dstStep == rowBytes && int64_t(w) * h <= 0x7FFFFFFF;
        eachRow(pSrc, srcStep, pDst, dstStep, w, h, joined, [this](const T* s, T* d, int32_t n) { row(s, d, n); });
    }

    // Rows of a source and a destination that share their first pixel but not
    // their step: pixel by pixel in ascending order, as an in-place reorder.
    void sharedOrigin(const T* pSrc, int32_t srcStep, T* pDst, int32_t dstStep, int32_t w, int32_t h) const {
        for (int32_t y = 0; y < h; ++y) {
            pixels1(pSrc, pDst, 0, w);
            pSrc = byteOffset(pSrc, srcStep);
            pDst = byteOffset(pDst, dstStep);
        }
    }
};

}  // namespace

ResultCode QXIP_CALL zebiSwapChannels_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                             RegionSize roi, const int32_t dstOrder[3]) {
    if (pSrc == nullptr || pDst == nullptr || dstOrder == nullptr) return resultNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    if (srcStep == 0 || dstStep == 0) return resultBadStep;
    if (!orderValid<3>(dstOrder, 2)) return resultBadChannelIndex;
    const Reorder<3, uint8_t, 3> r(dstOrder);
    // The same pointer reorders the destination rows in place.
    if (pSrc == pDst) srcStep = dstStep;
    r.image(pSrc, srcStep, pDst, dstStep, roi.width, roi.height, true);
    return resultOk;
}

ResultCode QXIP_CALL zebiSwapChannels_8u_C3IR(uint8_t* pSrcDst, int32_t step, RegionSize roi, const int32_t dstOrder[3]) {
    if (pSrcDst == nullptr) return resultNullPointer;
    if (step == 0) return resultBadStep;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    if (dstOrder == nullptr) return resultNullPointer;
    if (!orderValid<3>(dstOrder, 2)) return resultBadChannelIndex;
    const Reorder<3, uint8_t, 3> r(dstOrder);
    r.image(pSrcDst, step, pSrcDst, step, roi.width, roi.height, true);
    return resultOk;
}

namespace {
// The shared checks of the AC4 and 16-bit forms.
inline ResultCode checkSwap(const void* pSrc, int32_t srcStep, const void* pDst, int32_t dstStep, RegionSize roi,
                            const int32_t* dstOrder) {
    if (pSrc == nullptr || pDst == nullptr) return resultNullPointer;
    if (srcStep == 0 || dstStep == 0) return resultBadStep;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    if (dstOrder == nullptr) return resultNullPointer;
    if (!orderValid<3>(dstOrder, 2)) return resultBadChannelIndex;
    return resultOk;
}
}  // namespace

ResultCode QXIP_CALL zebiSwapChannels_8u_AC4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                              RegionSize roi, const int32_t dstOrder[3]) {
    const ResultCode c = checkSwap(pSrc, srcStep, pDst, dstStep, roi, dstOrder);
    if (c != resultOk) return c;
    const Reorder<4, uint8_t, 3> r(dstOrder);
    if (pSrc == pDst && srcStep != dstStep)
        r.sharedOrigin(pSrc, srcStep, pDst, dstStep, roi.width, roi.height);
    else
        r.image(pSrc, srcStep, pDst, dstStep, roi.width, roi.height, true);
    return resultOk;
}

ResultCode QXIP_CALL zebiSwapChannels_16u_C3R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep,
                                              RegionSize roi, const int32_t dstOrder[3]) {
    const ResultCode c = checkSwap(pSrc, srcStep, pDst, dstStep, roi, dstOrder);
    if (c != resultOk) return c;
    const Reorder<3, uint16_t, 3> r(dstOrder);
    r.image(pSrc, srcStep, pDst, dstStep, roi.width, roi.height, true);
    return resultOk;
}

// Levels 3 and 4 share the AVX build of the four-channel in-place reorder.
#if QX_LEVEL != 4
ResultCode QXIP_CALL zebiSwapChannels_8u_C4IR(uint8_t* pSrcDst, int32_t step, RegionSize roi, const int32_t dstOrder[4]) {
    if (pSrcDst == nullptr || dstOrder == nullptr) return resultNullPointer;
    if (step == 0) return resultBadStep;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    if (!orderValid<4>(dstOrder, 3)) return resultBadChannelIndex;
    const Reorder<4, uint8_t, 4> r(dstOrder);
    r.image(pSrcDst, step, pSrcDst, step, roi.width, roi.height, false);
    return resultOk;
}
#endif

QX_LEVEL_END
