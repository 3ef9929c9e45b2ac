// Row conversions between 8u, 8s, 16u, 16s, 32s and 32f samples held in the
// conversion sets of levels 0 and 1 beside the kernels the exports use.
// Blocks of 16 samples go through 32-bit lanes; the samples the blocks leave
// go through the same one-sample rule, so the two never differ.
#include "copy/layout_convert_kernels.h"
#include "layout_common.h"

QX_LEVEL_BEGIN

#if QX_LEVEL <= 1
namespace {
using namespace layout;

template <class D>
struct Range;
template <>
struct Range<uint8_t> { static constexpr int32_t lo = 0, hi = 255; };
template <>
struct Range<int8_t> { static constexpr int32_t lo = -128, hi = 127; };
template <>
struct Range<uint16_t> { static constexpr int32_t lo = 0, hi = 65535; };
template <>
struct Range<int16_t> { static constexpr int32_t lo = -32768, hi = 32767; };

template <class T>
constexpr bool isFloat = std::is_same<T, float>::value;

// A float clamped to the range of D in single precision. The lower bound is
// the second operand of the maximum, so a NaN gives the lower bound.
template <class D>
inline __m128 clampTo(__m128 v) {
    return _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(float(Range<D>::lo))), _mm_set1_ps(float(Range<D>::hi)));
}

// One sample by the pair's rule. Float results of a clamp are converted in
// the current rounding mode (cvtss2si), as the vector blocks do.
template <class D, class S>
inline D convertOne(S s) {
    if constexpr (isFloat<S>) {
        const __m128 v = _mm_min_ss(_mm_max_ss(_mm_set_ss(s), _mm_set_ss(float(Range<D>::lo))),
                                    _mm_set_ss(float(Range<D>::hi)));
        return static_cast<D>(_mm_cvtss_si32(v));
    } else if constexpr (isFloat<D>) {
        return static_cast<float>(s);
    } else if constexpr (sizeof(D) == 4) {
        return static_cast<D>(s);
    } else {
        const int32_t v = s;
        return static_cast<D>(v < Range<D>::lo ? Range<D>::lo : (v > Range<D>::hi ? Range<D>::hi : v));
    }
}

// 16 integer samples as four vectors of 32-bit lanes, in order.
template <class S>
inline void loadLanes(const S* s, __m128i* v) {
    const __m128i z = _mm_setzero_si128();
    if constexpr (sizeof(S) == 1) {
        const __m128i x = load16(s);
        __m128i lo, hi;
        if constexpr (std::is_signed<S>::value) {
            lo = _mm_srai_epi16(_mm_unpacklo_epi8(x, x), 8);
            hi = _mm_srai_epi16(_mm_unpackhi_epi8(x, x), 8);
        } else {
            lo = _mm_unpacklo_epi8(x, z);
            hi = _mm_unpackhi_epi8(x, z);
        }
        const __m128i w[2] = {lo, hi};
        QX_UNROLL for (int q = 0; q < 2; ++q) {
            if constexpr (std::is_signed<S>::value) {
                v[2 * q] = _mm_srai_epi32(_mm_unpacklo_epi16(w[q], w[q]), 16);
                v[2 * q + 1] = _mm_srai_epi32(_mm_unpackhi_epi16(w[q], w[q]), 16);
            } else {
                v[2 * q] = _mm_unpacklo_epi16(w[q], z);
                v[2 * q + 1] = _mm_unpackhi_epi16(w[q], z);
            }
        }
    } else if constexpr (sizeof(S) == 2) {
        QX_UNROLL for (int q = 0; q < 2; ++q) {
            const __m128i x = load16(s + 8 * q);
            if constexpr (std::is_signed<S>::value) {
                v[2 * q] = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
                v[2 * q + 1] = _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16);
            } else {
                v[2 * q] = _mm_unpacklo_epi16(x, z);
                v[2 * q + 1] = _mm_unpackhi_epi16(x, z);
            }
        }
    } else if constexpr (isFloat<S>) {
        // Float sources arrive clamped and converted; D is set by the caller.
        static_assert(!isFloat<S>, "float sources use loadClamped");
    } else {
        QX_UNROLL for (int q = 0; q < 4; ++q) v[q] = load16(s + 4 * q);
    }
}

template <class D>
inline void loadClamped(const float* s, __m128i* v) {
    QX_UNROLL for (int q = 0; q < 4; ++q) v[q] = _mm_cvtps_epi32(clampTo<D>(_mm_loadu_ps(s + 4 * q)));
}

// 16 results from four vectors of 32-bit lanes (already inside the range of
// D where D is narrower). `nt` streams 16-byte aligned 4-byte results.
template <class D>
inline void storeLanes(D* d, const __m128i* v, bool nt) {
    if constexpr (sizeof(D) == 4) {
        QX_UNROLL for (int q = 0; q < 4; ++q) {
            const __m128i r = isFloat<D> ? _mm_castps_si128(_mm_cvtepi32_ps(v[q])) : v[q];
            store16maybeNt(d + 4 * q, r, nt);
        }
    } else if constexpr (sizeof(D) == 2) {
        QX_UNROLL for (int q = 0; q < 2; ++q) {
            if constexpr (std::is_signed<D>::value) {
                store16(d + 8 * q, _mm_packs_epi32(v[2 * q], v[2 * q + 1]));
            } else {
                // 0..65535 through the signed pack: biased down and back.
                const __m128i bias = _mm_set1_epi32(32768);
                const __m128i p = _mm_packs_epi32(_mm_sub_epi32(v[2 * q], bias), _mm_sub_epi32(v[2 * q + 1], bias));
                store16(d + 8 * q, _mm_xor_si128(p, _mm_set1_epi16(int16_t(0x8000))));
            }
        }
    } else {
        const __m128i a = _mm_packs_epi32(v[0], v[1]), b = _mm_packs_epi32(v[2], v[3]);
        store16(d, std::is_signed<D>::value ? _mm_packs_epi16(a, b) : _mm_packus_epi16(a, b));
    }
}

// 16 samples converted.
template <class S, class D>
inline void block16(const S* s, D* d, bool nt) {
    if constexpr (std::is_same<S, int16_t>::value && std::is_same<D, uint8_t>::value) {
        store16(d, _mm_packus_epi16(load16(s), load16(s + 8)));
    } else {
        __m128i v[4];
        if constexpr (isFloat<S>)
            loadClamped<D>(s, v);
        else
            loadLanes(s, v);
        storeLanes(d, v, nt);
    }
}

// One-channel row. Streaming needs a destination that reaches 16-byte
// alignment in whole samples; a row that cannot is written with ordinary
// stores (the fence still ends the call).
template <class S, class D>
void convertRow(const S* s, D* d, int32_t n, bool streaming) {
    int32_t i = 0;
    bool nt = false;
    if (streaming && addr(d) % sizeof(D) == 0) {
        for (; i < n && addr(d + i) % 16 != 0; ++i) storeAs(d + i, convertOne<D>(loadAs(s + i)));
        nt = true;
    }
    for (; i + 16 <= n; i += 16) block16(s + i, d + i, nt);
    for (; i < n; ++i) storeAs(d + i, convertOne<D>(loadAs(s + i)));
    if (streaming) _mm_sfence();
}

template <class S, class D>
void widenRow(const S* s, D* d, int32_t n, int32_t streaming) {
    convertRow(s, d, n, streaming != 0);
}
template <class S, class D>
void narrowRow(const S* s, D* d, int32_t n) {
    convertRow(s, d, n, false);
}

// AC4 row of n samples: samples 0 to 2 of each pixel are converted, four
// pixels per block through the vector rule; the fourth destination sample of
// every pixel is never addressed.
template <class S, class D>
void convertRowAC4(const S* s, D* d, int32_t n) {
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        alignas(16) D t[16];
        block16(s + i, t, false);
        QX_UNROLL for (int p = 0; p < 4; ++p) memcpy(d + i + 4 * p, t + 4 * p, 3 * sizeof(D));
    }
    for (; i < n; ++i)
        if (i % 4 != 3) storeAs(d + i, convertOne<D>(loadAs(s + i)));
}

template <class S, class D>
constexpr ConvertWidenKernels<S, D> widen() {
    return {widenRow<S, D>, convertRowAC4<S, D>};
}
template <class S, class D>
constexpr ConvertNarrowKernels<S, D> narrow() {
    return {narrowRow<S, D>, convertRowAC4<S, D>};
}

const ConvertPairKernels kPairs = {
#if QX_LEVEL == 0
    narrowRow<int16_t, uint8_t>,
#else
    nullptr,
#endif
    widen<uint8_t, float>(),      widen<int8_t, float>(),       widen<uint16_t, float>(),
    widen<int16_t, float>(),      narrow<float, uint8_t>(),     narrow<float, int8_t>(),
    narrow<float, uint16_t>(),    narrow<float, int16_t>(),     widen<uint8_t, int32_t>(),
    widen<int8_t, int32_t>(),     narrow<int32_t, uint8_t>(),   narrow<int32_t, int8_t>(),
};

}  // namespace

const ConvertPairKernels* convertPairKernels() { return &kPairs; }
#else
const ConvertPairKernels* convertPairKernels() { return nullptr; }
#endif

QX_LEVEL_END
