// Reversing copies of 4-, 8- and 16-byte elements, the in-place reversal of
// 16-byte elements and the forward AC4 row copies of the four-channel mirror
// kernel set.
#include "copy/layout_mirror_kernels.h"
#include "layout_common.h"

QX_LEVEL_BEGIN
namespace {
using namespace layout;

// The element order of a 16-byte vector reversed.
template <int E>
inline __m128i reversed(__m128i v) {
    if constexpr (E == 4) return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
    if constexpr (E == 8) return _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
    return v;
}

#if QX_LEVEL >= 4
template <int E>
inline __m256i reversed(__m256i v) {
    if constexpr (E == 8) return _mm256_permute4x64_epi64(v, _MM_SHUFFLE(0, 1, 2, 3));
    return _mm256_permute4x64_epi64(v, _MM_SHUFFLE(1, 0, 3, 2));
}
constexpr int kUnit = 32;
#else
constexpr int kUnit = 16;
#endif

// The source read forwards, the destination written from its end backwards
// in blocks of two vectors. With nonTemporal the blocks are streamed once
// single elements have brought the write position to the vector alignment;
// a destination that cannot get there in whole elements uses ordinary stores.
template <int E>
void copyReversed(const void* src, void* dst, int32_t count, int32_t nonTemporal) {
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* end = static_cast<uint8_t*>(dst) + int64_t(count) * E;
    int32_t k = 0;
    auto single = [&](int32_t i) { memcpy(end - int64_t(i + 1) * E, s + int64_t(i) * E, E); };
    bool nt = false;
    if (nonTemporal != 0 && addr(end) % E == 0) {
        for (; k < count && addr(end - int64_t(k) * E) % kUnit != 0; ++k) single(k);
        nt = true;
    }
    constexpr int perBlock = 2 * kUnit / E;
    for (; k + perBlock <= count; k += perBlock) {
        const uint8_t* ps = s + int64_t(k) * E;
        uint8_t* pd = end - int64_t(k) * E - 2 * kUnit;
#if QX_LEVEL >= 4
        const __m256i a = load32(ps), b = load32(ps + 32);
        store32maybeNt(pd, reversed<E>(b), nt);
        store32maybeNt(pd + 32, reversed<E>(a), nt);
#else
        const __m128i a = load16(ps), b = load16(ps + 16);
        store16maybeNt(pd, reversed<E>(b), nt);
        store16maybeNt(pd + 16, reversed<E>(a), nt);
#endif
    }
    for (; k < count; ++k) single(k);
    if (nonTemporal != 0) _mm_sfence();
}

// Element k exchanged with element count-1-k; each exchange loads both sides
// before it stores (two elements per side in one 32-byte vector at level 4).
void reverseInPlace16(void* p, int32_t count) {
    uint8_t* first = static_cast<uint8_t*>(p);
    uint8_t* end = first + int64_t(count) * 16;
    const int32_t half = count / 2;
    int32_t k = 0;
#if QX_LEVEL >= 4
    for (; k + 2 <= half; k += 2) {
        uint8_t* pa = first + int64_t(k) * 16;
        uint8_t* pb = end - int64_t(k + 2) * 16;
        const __m256i a = load32(pa), b = load32(pb);
        store32(pa, reversed<16>(b));
        store32(pb, reversed<16>(a));
    }
#endif
    for (; k < half; ++k) {
        uint8_t* pa = first + int64_t(k) * 16;
        uint8_t* pb = end - int64_t(k + 1) * 16;
        const __m128i a = load16(pa), b = load16(pb);
        store16(pa, b);
        store16(pb, a);
    }
}

// Samples 0 to 2 of each pixel as one store of samples 0 and 1 and one of
// sample 2; sample 3 of the destination is never addressed.
template <class T>
void copyAC4(const T* src, T* dst, int32_t pixels) {
    using Pair = typename std::conditional<sizeof(T) == 1, uint16_t, uint32_t>::type;
    for (int32_t x = 0; x < pixels; ++x) {
        const T* s = elementAt(src, x, 4);
        T* d = elementAt(dst, x, 4);
        const Pair a = loadAs(reinterpret_cast<const Pair*>(s));
        const T b = loadAs(s + 2);
        storeAs(reinterpret_cast<Pair*>(d), a);
        storeAs(d + 2, b);
    }
}

const MirrorC4ExtraKernels kExtra = {
#if QX_LEVEL == 0 || QX_LEVEL == 2 || QX_LEVEL == 3
    copyReversed<4>,
#else
    nullptr,
#endif
#if QX_LEVEL != 1
    copyReversed<8>,
    copyReversed<16>,
#else
    nullptr,
    nullptr,
#endif
    reverseInPlace16,
    copyAC4<uint8_t>,
    copyAC4<uint16_t>,
};

}  // namespace

const MirrorC4ExtraKernels& mirrorC4ExtraKernels() { return kExtra; }

QX_LEVEL_END
