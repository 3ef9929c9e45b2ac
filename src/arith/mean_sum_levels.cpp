// The sum kernel set of levels 0 to 3 (level 4 has no copy): per-channel
// sums of 8u, 16s and 32f images, each with its own accumulation rule.
// Member 0, the 8-bit one-channel sum, lives with the mean.
//
//   8u    whole-region 32-bit sums when the 64-bit pixel count is at most
//         8421504 (255 x 8421504 < 2^31), else row sums added into the
//         output doubles row by row
//   16s   one 32-bit sum over the region when the pixel count is at most
//         65535, else rows in chunks of 32768 pixels; C1 adds the chunk sums
//         into a 64-bit total, C3, C4 and AC4 into extended-precision
//         accumulators
//   32f   single-precision lanes per row, the row's sums added into
//         extended-precision accumulators (which follow the x87 precision
//         setting)
#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "arith/mean_kernels.h"
#include "arith/threshold_mean_access.h"
#include "level.h"

#if QX_LEVEL <= 3

QX_LEVEL_BEGIN

namespace {

inline uint64_t pixelCount(int32_t w, int32_t h) {
    return static_cast<uint64_t>(static_cast<uint32_t>(w)) * static_cast<uint32_t>(h);
}

// ---- 8u ------------------------------------------------------------------------------

// Adds the 16-bit lanes of acc[k] into per-channel sums: lane i of
// accumulator k counts byte 8k + i of a block of B bytes, channel
// (8k + i) mod P.
template <int P, int K>
inline void flush16(__m128i acc[K], uint64_t* sums) {
    for (int k = 0; k < K; ++k) {
        alignas(16) uint16_t lane[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lane), acc[k]);
        for (int i = 0; i < 8; ++i) sums[(8 * k + i) % P] += lane[i];
        acc[k] = _mm_setzero_si128();
    }
}

// Per-channel sums of one row of w pixels of P bytes. Blocks of 16 pixels
// (P 16-byte vectors) go through 16-bit lanes, widened every blockPixels
// pixels so no lane can overflow; the last pixels one by one.
template <int P>
inline void sumRow8u(const uint8_t* p, uint32_t w, uint64_t* sums) {
    constexpr int vectors = P;  // 16 pixels of P bytes
    constexpr uint32_t blockPixels = P == 3 ? 1024 : 512;
    const __m128i zero = _mm_setzero_si128();
    __m128i acc[2 * vectors];
    for (int k = 0; k < 2 * vectors; ++k) acc[k] = zero;
    uint32_t pending = 0;
    for (; w >= 16; w -= 16, p += 16 * P) {
        for (int v = 0; v < vectors; ++v) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * v));
            acc[2 * v] = _mm_add_epi16(acc[2 * v], _mm_unpacklo_epi8(x, zero));
            acc[2 * v + 1] = _mm_add_epi16(acc[2 * v + 1], _mm_unpackhi_epi8(x, zero));
        }
        pending += 16;
        if (pending == blockPixels) {
            flush16<P, 2 * vectors>(acc, sums);
            pending = 0;
        }
    }
    if (pending != 0) flush16<P, 2 * vectors>(acc, sums);
    for (; w != 0; --w, p += P)
        for (int c = 0; c < P; ++c) sums[c] += p[c];
}

template <int P, int C>
void sum8uChannels(const uint8_t* pSrc, int32_t step, int32_t width, int32_t height, double* out) {
    if (pixelCount(width, height) <= 8421504u) {
        uint64_t sums[4] = {};
        for (int32_t r = 0; r < height; ++r) sumRow8u<P>(rowAt(pSrc, step, r), static_cast<uint32_t>(width), sums);
        for (int c = 0; c < C; ++c) out[c] = static_cast<double>(static_cast<int32_t>(sums[c]));
        return;
    }
    for (int c = 0; c < C; ++c) out[c] = 0.0;
    for (int32_t r = 0; r < height; ++r) {
        uint64_t sums[4] = {};
        sumRow8u<P>(rowAt(pSrc, step, r), static_cast<uint32_t>(width), sums);
        for (int c = 0; c < C; ++c) out[c] += static_cast<double>(static_cast<int64_t>(sums[c]));
    }
}

void sum8uC3Kernel(const uint8_t* s, int32_t st, int32_t w, int32_t h, double* o) { sum8uChannels<3, 3>(s, st, w, h, o); }
void sum8uC4Kernel(const uint8_t* s, int32_t st, int32_t w, int32_t h, double* o) { sum8uChannels<4, 4>(s, st, w, h, o); }
void sum8uAC4Kernel(const uint8_t* s, int32_t st, int32_t w, int32_t h, double* o) { sum8uChannels<4, 3>(s, st, w, h, o); }

// ---- 16s -----------------------------------------------------------------------------

inline int32_t hsum32(__m128i v) {
    v = _mm_add_epi32(v, _mm_srli_si128(v, 8));
    v = _mm_add_epi32(v, _mm_srli_si128(v, 4));
    return _mm_cvtsi128_si32(v);
}

// n samples from p into 32-bit lanes (pairs multiplied by one and added):
// unaligned blocks of 8 when p is odd; otherwise single samples up to a
// 16-byte boundary when the run reaches past it, aligned blocks of 16 and
// 8; then a group of 4 and single samples.
int32_t sum16sC1Run(const int16_t* p, uint32_t n) {
    const __m128i ones = _mm_set1_epi16(1);
    __m128i acc = _mm_setzero_si128();
    int32_t s = 0;
    if ((reinterpret_cast<uintptr_t>(p) & 1) != 0) {
        for (; n >= 8; n -= 8, p += 8)
            acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), ones));
    } else {
        const uint32_t head = static_cast<uint32_t>((16 - (reinterpret_cast<uintptr_t>(p) & 15)) & 15) / 2;
        if (n > head)
            for (uint32_t i = 0; i < head; ++i, --n) s += *p++;
        for (; n >= 16; n -= 16, p += 16) {
            const __m128i* q = reinterpret_cast<const __m128i*>(p);
            acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_load_si128(q), ones));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_load_si128(q + 1), ones));
        }
        if (n >= 8) {
            acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), ones));
            p += 8;
            n -= 8;
        }
    }
    if (n >= 4) {
        acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), ones));
        p += 4;
        n -= 4;
    }
    for (; n != 0; --n) s += sampleAt(p++);
    return s + hsum32(acc);
}

void sum16sC1Kernel(const int16_t* pSrc, int32_t step, int32_t width, int32_t height, double* out) {
    if (pixelCount(width, height) <= 65535u) {
        int32_t s = 0;
        for (int32_t r = 0; r < height; ++r)
            s += sum16sC1Run(reinterpret_cast<const int16_t*>(rowAt(pSrc, step, r)), static_cast<uint32_t>(width));
        *out = static_cast<double>(s);
        return;
    }
    int64_t total = 0;
    for (int32_t r = 0; r < height; ++r) {
        const int16_t* row = reinterpret_cast<const int16_t*>(rowAt(pSrc, step, r));
        for (uint32_t done = 0; done < static_cast<uint32_t>(width);) {
            const uint32_t n = static_cast<uint32_t>(width) - done < 32768 ? static_cast<uint32_t>(width) - done : 32768;
            total += sum16sC1Run(elementAt(row, static_cast<int32_t>(done)), n);
            done += n;
        }
    }
    *out = static_cast<double>(total);
}

// n four-sample pixels into two lane sums: the even and the odd sample of
// each 32-bit pair, sign-extended (lanes of `even` hold channels 0, 2, 0, 2;
// of `odd` 1, 3, 1, 3). Blocks of 4 pixels, then 2 and 1.
inline void sum16sC4Run(const int16_t* p, uint32_t n, __m128i& even, __m128i& odd) {
    const bool aligned = (reinterpret_cast<uintptr_t>(p) & 15) == 0;
    auto add = [&](__m128i v) {
        even = _mm_add_epi32(even, _mm_srai_epi32(_mm_slli_epi32(v, 16), 16));
        odd = _mm_add_epi32(odd, _mm_srai_epi32(v, 16));
    };
    for (; n >= 4; n -= 4, p += 16) {
        const __m128i* q = reinterpret_cast<const __m128i*>(p);
        add(aligned ? _mm_load_si128(q) : _mm_loadu_si128(q));
        add(aligned ? _mm_load_si128(q + 1) : _mm_loadu_si128(q + 1));
    }
    if (n >= 2) {
        add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        p += 8;
        n -= 2;
    }
    if (n != 0) add(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Per-channel 32-bit sums of n pixels.
template <int P>
inline void chunk16s(const int16_t* p, uint32_t n, int32_t* sums) {
    if (P == 4) {
        __m128i even = _mm_setzero_si128(), odd = _mm_setzero_si128();
        sum16sC4Run(p, n, even, odd);
        alignas(16) int32_t e[4], o[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(e), even);
        _mm_store_si128(reinterpret_cast<__m128i*>(o), odd);
        sums[0] += e[0] + e[2];
        sums[1] += o[0] + o[2];
        sums[2] += e[1] + e[3];
        sums[3] += o[1] + o[3];
    } else {
        for (uint32_t i = 0; i < n; ++i, p += 3) {
            sums[0] += sampleAt(p);
            sums[1] += sampleAt(p + 1);
            sums[2] += sampleAt(p + 2);
        }
    }
}

template <int P, int C>
void sum16sChannels(const int16_t* pSrc, int32_t step, int32_t width, int32_t height, double* out) {
    long double acc[4] = {};
    if (pixelCount(width, height) <= 65535u) {
        int32_t sums[4] = {};
        for (int32_t r = 0; r < height; ++r)
            chunk16s<P>(reinterpret_cast<const int16_t*>(rowAt(pSrc, step, r)), static_cast<uint32_t>(width), sums);
        for (int c = 0; c < C; ++c) acc[c] += static_cast<long double>(sums[c]);
    } else {
        for (int32_t r = 0; r < height; ++r) {
            const int16_t* row = reinterpret_cast<const int16_t*>(rowAt(pSrc, step, r));
            for (uint32_t done = 0; done < static_cast<uint32_t>(width);) {
                const uint32_t left = static_cast<uint32_t>(width) - done;
                const uint32_t n = left < 32768 ? left : 32768;
                int32_t sums[4] = {};
                chunk16s<P>(elementAt(row, static_cast<int32_t>(done), P), n, sums);
                for (int c = 0; c < C; ++c) acc[c] += static_cast<long double>(sums[c]);
                done += n;
            }
        }
    }
    for (int c = 0; c < C; ++c) out[c] = static_cast<double>(acc[c]);
}

void sum16sC3Kernel(const int16_t* s, int32_t st, int32_t w, int32_t h, double* o) { sum16sChannels<3, 3>(s, st, w, h, o); }
void sum16sC4Kernel(const int16_t* s, int32_t st, int32_t w, int32_t h, double* o) { sum16sChannels<4, 4>(s, st, w, h, o); }
void sum16sAC4Kernel(const int16_t* s, int32_t st, int32_t w, int32_t h, double* o) { sum16sChannels<4, 3>(s, st, w, h, o); }

// ---- 32f -----------------------------------------------------------------------------

inline float lane(__m128 v, int i) {
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[i];
}

#if QX_LEVEL == 1 || QX_LEVEL == 2

// Sixteen single-precision lanes a0..a3 per row. A row starting on a
// 4-byte boundary first adds single floats into lane 0 up to a 16-byte
// boundary; then blocks of 16 floats (a0 to a3), a step of 8 (a0, a1), of 4
// (a0), of 2 (lanes 0 and 1 of a0) and of 1 (lane 0). The lanes reduce as
// (a0 + a1) + (a2 + a3), its halves add into two floats (lanes 0 + 2 and
// 1 + 3), and those two go into the extended accumulator one after the other.
void sum32fC1Kernel(const float* pSrc, int32_t step, int32_t width, int32_t height, double* out) {
    long double acc = 0.0L;
    for (int32_t r = 0; r < height; ++r) {
        const float* p = reinterpret_cast<const float*>(rowAt(pSrc, step, r));
        uint32_t n = static_cast<uint32_t>(width);
        __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        if ((reinterpret_cast<uintptr_t>(p) & 3) == 0)
            while (n != 0 && (reinterpret_cast<uintptr_t>(p) & 15) != 0) {
                a0 = _mm_add_ss(a0, _mm_set_ss(sampleAt(p)));
                ++p;
                --n;
            }
        const bool aligned = (reinterpret_cast<uintptr_t>(p) & 15) == 0;
        for (; n >= 16; n -= 16, p += 16) {
            if (aligned) {
                a0 = _mm_add_ps(a0, _mm_load_ps(p));
                a1 = _mm_add_ps(a1, _mm_load_ps(p + 4));
                a2 = _mm_add_ps(a2, _mm_load_ps(p + 8));
                a3 = _mm_add_ps(a3, _mm_load_ps(p + 12));
            } else {
                a0 = _mm_add_ps(a0, _mm_loadu_ps(p));
                a1 = _mm_add_ps(a1, _mm_loadu_ps(p + 4));
                a2 = _mm_add_ps(a2, _mm_loadu_ps(p + 8));
                a3 = _mm_add_ps(a3, _mm_loadu_ps(p + 12));
            }
        }
        if (n >= 8) {
            a0 = _mm_add_ps(a0, _mm_loadu_ps(p));
            a1 = _mm_add_ps(a1, _mm_loadu_ps(p + 4));
            p += 8;
            n -= 8;
        }
        if (n >= 4) {
            a0 = _mm_add_ps(a0, _mm_loadu_ps(p));
            p += 4;
            n -= 4;
        }
        if (n >= 2) {
            a0 = _mm_add_ps(a0, _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
            p += 2;
            n -= 2;
        }
        if (n != 0) a0 = _mm_add_ss(a0, _mm_set_ss(sampleAt(p)));
        const __m128 v = _mm_add_ps(_mm_add_ps(a0, a1), _mm_add_ps(a2, a3));
        const __m128 half = _mm_add_ps(v, _mm_movehl_ps(v, v));
        acc += static_cast<long double>(lane(half, 0));
        acc += static_cast<long double>(lane(half, 1));
    }
    *out = static_cast<double>(acc);
}

// Blocks of 4 pixels in three vectors (lane j of the 12 holds channel
// j mod 3); a channel's row sum adds its four lanes in memory order, then
// the last 1 to 3 pixels one by one.
void sum32fC3Kernel(const float* pSrc, int32_t step, int32_t width, int32_t height, double* out) {
    long double acc[3] = {};
    for (int32_t r = 0; r < height; ++r) {
        const float* p = reinterpret_cast<const float*>(rowAt(pSrc, step, r));
        uint32_t n = static_cast<uint32_t>(width);
        const bool aligned = (reinterpret_cast<uintptr_t>(p) & 15) == 0;
        __m128 v0 = _mm_setzero_ps(), v1 = v0, v2 = v0;
        for (; n >= 4; n -= 4, p += 12) {
            v0 = _mm_add_ps(v0, aligned ? _mm_load_ps(p) : _mm_loadu_ps(p));
            v1 = _mm_add_ps(v1, aligned ? _mm_load_ps(p + 4) : _mm_loadu_ps(p + 4));
            v2 = _mm_add_ps(v2, aligned ? _mm_load_ps(p + 8) : _mm_loadu_ps(p + 8));
        }
        alignas(16) float l[12];
        _mm_store_ps(l, v0);
        _mm_store_ps(l + 4, v1);
        _mm_store_ps(l + 8, v2);
        float c[3];
        for (int k = 0; k < 3; ++k) c[k] = ((l[k] + l[k + 3]) + l[k + 6]) + l[k + 9];
        for (; n != 0; --n, p += 3)
            for (int k = 0; k < 3; ++k) c[k] += sampleAt(p + k);
        for (int k = 0; k < 3; ++k) acc[k] += static_cast<long double>(c[k]);
    }
    for (int k = 0; k < 3; ++k) out[k] = static_cast<double>(acc[k]);
}

#endif

#if QX_LEVEL >= 1

// Pixel pairs in two vectors (even pixels, odd pixels; a last odd pixel
// joins the even vector); a row's channel sums are the two vectors added.
template <int C>
void sum32fFour(const float* pSrc, int32_t step, int32_t width, int32_t height, double* out) {
    long double acc[4] = {};
    for (int32_t r = 0; r < height; ++r) {
        const float* p = reinterpret_cast<const float*>(rowAt(pSrc, step, r));
        uint32_t n = static_cast<uint32_t>(width);
        const bool aligned = (reinterpret_cast<uintptr_t>(p) & 15) == 0;
        __m128 v0 = _mm_setzero_ps(), v1 = v0;
        for (; n >= 2; n -= 2, p += 8) {
            v0 = _mm_add_ps(v0, aligned ? _mm_load_ps(p) : _mm_loadu_ps(p));
            v1 = _mm_add_ps(v1, aligned ? _mm_load_ps(p + 4) : _mm_loadu_ps(p + 4));
        }
        if (n != 0) v0 = _mm_add_ps(v0, aligned ? _mm_load_ps(p) : _mm_loadu_ps(p));
        const __m128 row = _mm_add_ps(v0, v1);
        for (int k = 0; k < C; ++k) acc[k] += static_cast<long double>(lane(row, k));
    }
    for (int k = 0; k < C; ++k) out[k] = static_cast<double>(acc[k]);
}

void sum32fC4Kernel(const float* s, int32_t st, int32_t w, int32_t h, double* o) { sum32fFour<4>(s, st, w, h, o); }
void sum32fAC4Kernel(const float* s, int32_t st, int32_t w, int32_t h, double* o) { sum32fFour<3>(s, st, w, h, o); }

#endif

const SumKernels kSum = {
    sum8uRegion,    sum8uC3Kernel,  sum8uC4Kernel,  sum8uAC4Kernel,
    sum16sC1Kernel, sum16sC3Kernel, sum16sC4Kernel, sum16sAC4Kernel,
#if QX_LEVEL == 1 || QX_LEVEL == 2
    sum32fC1Kernel, sum32fC3Kernel,
#else
    nullptr,        nullptr,
#endif
#if QX_LEVEL >= 1
    sum32fC4Kernel, sum32fAC4Kernel,
#else
    nullptr,        nullptr,
#endif
};

}  // namespace

const SumKernels& sumKernels() { return kSum; }

QX_LEVEL_END

#endif
