// Interleaved pixels to separate planes (split) and back (merge), for 8-bit
// three- and four-channel and 16-bit three-channel images. One row step
// serves every plane; only the w pixels of each row are read or written.
#include <initializer_list>

#include "layout_common.h"

QX_LEVEL_BEGIN
namespace {
using namespace layout;

// Planes given as an array: null checks of the array and of each plane, then
// the size, in that order.
template <int N, class A, class B>
ResultCode checkPlanar(const A* first, const B* third, const void* const* planes, RegionSize roi) {
    if (first == nullptr || third == nullptr) return resultNullPointer;
    for (int k = 0; k < N; ++k)
        if (planes[k] == nullptr) return resultNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    return resultOk;
}

// ---- scalar pixels -----------------------------------------------------------------

template <int N, class T>
inline void splitPixels(const T* s, T* const* d, int32_t from, int32_t n) {
    for (int32_t i = from; i < n; ++i)
        QX_UNROLL for (int k = 0; k < N; ++k) storeAs(d[k] + i, loadAs(s + N * i + k));
}

template <int N, class T>
inline void mergePixels(const T* const* s, T* d, int32_t from, int32_t n) {
    for (int32_t i = from; i < n; ++i)
        QX_UNROLL for (int k = 0; k < N; ++k) storeAs(d + N * i + k, loadAs(s[k] + i));
}

// ---- byte-shuffle blocks (levels 1 to 4) ------------------------------------------------

#if QX_LEVEL >= 1
// Three channels of E-byte samples, G = 16/E pixels per group of three
// vectors. Pixel i of plane k lies at element 3i+k of the group, that is in
// vector (3i+k)/G at element (3i+k) mod G; as 3 and G share no factor, the
// element positions (3i+k) mod G of one plane are all distinct. So a merge
// rotates each plane once (element i to position (3i+k) mod G) and blends the
// three rotated planes into each vector; a split blends first and rotates
// back. Three shuffles per group instead of nine.
template <int E>
struct C3Rotation {
    static constexpr int G = 16 / E;
    __m128i rotate[3], unrotate[3], select[3][3];  // select[p][k]: channel k's lanes of vector p
#if QX_LEVEL >= 4
    __m256i rotate2[3], unrotate2[3], select2[3][3];
#endif
    C3Rotation() {
        for (int k = 0; k < 3; ++k) {
            alignas(16) int8_t rot[16], inv[16];
            for (int i = 0; i < G; ++i)
                for (int b = 0; b < E; ++b) {
                    const int at = (3 * i + k) % G;
                    rot[E * at + b] = static_cast<int8_t>(E * i + b);
                    inv[E * i + b] = static_cast<int8_t>(E * at + b);
                }
            rotate[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(rot));
            unrotate[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(inv));
            for (int p = 0; p < 3; ++p) {
                alignas(16) int8_t sel[16];
                for (int l = 0; l < 16; ++l) sel[l] = static_cast<int8_t>((G * p + l / E) % 3 == k ? -1 : 0);
                select[p][k] = _mm_load_si128(reinterpret_cast<const __m128i*>(sel));
            }
        }
#if QX_LEVEL >= 4
        for (int k = 0; k < 3; ++k) {
            rotate2[k] = _mm256_broadcastsi128_si256(rotate[k]);
            unrotate2[k] = _mm256_broadcastsi128_si256(unrotate[k]);
            for (int p = 0; p < 3; ++p) select2[p][k] = _mm256_broadcastsi128_si256(select[p][k]);
        }
#endif
    }

    // Planes in, interleaved vectors out.
    void merge(const __m128i* in, __m128i* out) const {
        const __m128i r0 = _mm_shuffle_epi8(in[0], rotate[0]), r1 = _mm_shuffle_epi8(in[1], rotate[1]),
                      r2 = _mm_shuffle_epi8(in[2], rotate[2]);
        QX_UNROLL for (int p = 0; p < 3; ++p)
            out[p] = _mm_or_si128(_mm_or_si128(_mm_and_si128(r0, select[p][0]), _mm_and_si128(r1, select[p][1])),
                                  _mm_and_si128(r2, select[p][2]));
    }
    // Interleaved vectors in, planes out.
    void split(const __m128i* in, __m128i* out) const {
        QX_UNROLL for (int k = 0; k < 3; ++k) {
            const __m128i t = _mm_or_si128(_mm_or_si128(_mm_and_si128(in[0], select[0][k]), _mm_and_si128(in[1], select[1][k])),
                                           _mm_and_si128(in[2], select[2][k]));
            out[k] = _mm_shuffle_epi8(t, unrotate[k]);
        }
    }
#if QX_LEVEL >= 4
    // 16-bit samples: the lanes of channel k in vector p are whole words, so
    // the blends take immediate word masks (bit l: word l) instead of the
    // and/or with mask vectors.
    template <int P, int K>
    static constexpr int words() {
        int m = 0;
        for (int l = 0; l < 8; ++l)
            if ((8 * P + l) % 3 == K) m |= 1 << l;
        return m;
    }
    // Channel K's words of vectors 0, 1 and 2 into one vector.
    template <int K>
    static __m256i channelWords(__m256i v0, __m256i v1, __m256i v2) {
        return _mm256_blend_epi16(_mm256_blend_epi16(v0, v1, words<1, K>()), v2, words<2, K>());
    }
    // Vector P from the rotated planes 0, 1 and 2.
    template <int P>
    static __m256i vectorWords(__m256i r0, __m256i r1, __m256i r2) {
        return _mm256_blend_epi16(_mm256_blend_epi16(r0, r1, words<P, 1>()), r2, words<P, 2>());
    }

    void merge(const __m256i* in, __m256i* out) const {
        const __m256i r0 = _mm256_shuffle_epi8(in[0], rotate2[0]), r1 = _mm256_shuffle_epi8(in[1], rotate2[1]),
                      r2 = _mm256_shuffle_epi8(in[2], rotate2[2]);
        if constexpr (E == 2) {
            out[0] = vectorWords<0>(r0, r1, r2);
            out[1] = vectorWords<1>(r0, r1, r2);
            out[2] = vectorWords<2>(r0, r1, r2);
            return;
        }
        // Bytes: variable blends with the lane masks.
        QX_UNROLL for (int p = 0; p < 3; ++p)
            out[p] = _mm256_blendv_epi8(_mm256_blendv_epi8(r0, r1, select2[p][1]), r2, select2[p][2]);
    }
    void split(const __m256i* in, __m256i* out) const {
        if constexpr (E == 2) {
            out[0] = _mm256_shuffle_epi8(channelWords<0>(in[0], in[1], in[2]), unrotate2[0]);
            out[1] = _mm256_shuffle_epi8(channelWords<1>(in[0], in[1], in[2]), unrotate2[1]);
            out[2] = _mm256_shuffle_epi8(channelWords<2>(in[0], in[1], in[2]), unrotate2[2]);
            return;
        }
        QX_UNROLL for (int k = 0; k < 3; ++k) {
            const __m256i t = _mm256_blendv_epi8(_mm256_blendv_epi8(in[0], in[1], select2[1][k]), in[2], select2[2][k]);
            out[k] = _mm256_shuffle_epi8(t, unrotate2[k]);
        }
    }
#endif
};

// Whole groups of pixels from pixel 0 on; returns the pixels done. Level 4
// takes two groups per step, one per 128-bit lane.
template <int N, int E>
int32_t splitBlocks(const C3Rotation<E>& m, const uint8_t* s, uint8_t* const* d, int32_t n, uint32_t nt) {
    static_assert(N == 3, "three-channel groups");
    constexpr int32_t px = 16 / E;
    int32_t i = 0;
#if QX_LEVEL >= 4
    for (; i + 2 * px <= n; i += 2 * px) {
        const uint8_t* g = s + N * E * i;
        __m256i in[N], out[N];
        load3x32Lanes(g, in);
        m.split(in, out);
        QX_UNROLL for (int k = 0; k < N; ++k) store32maybeNt(d[k] + E * i, out[k], nt >> k & 1);
    }
#endif
    for (; i + px <= n; i += px) {
        const uint8_t* g = s + N * E * i;
        __m128i in[N], out[N];
        QX_UNROLL for (int p = 0; p < N; ++p) in[p] = load16(g + 16 * p);
        m.split(in, out);
        QX_UNROLL for (int k = 0; k < N; ++k) store16maybeNt(d[k] + E * i, out[k], nt >> k & 1);
    }
    return i;
}

template <int N, int E>
int32_t mergeBlocks(const C3Rotation<E>& m, const uint8_t* const* s, uint8_t* d, int32_t n, bool nt) {
    constexpr int32_t px = 16 / E;
    int32_t i = 0;
#if QX_LEVEL >= 4
    for (; i + 2 * px <= n; i += 2 * px) {
        uint8_t* g = d + N * E * i;
        __m256i in[N], out[N];
        QX_UNROLL for (int k = 0; k < N; ++k) in[k] = load32(s[k] + E * i);
        m.merge(in, out);
        if (nt) {
            QX_UNROLL for (int p = 0; p < N; ++p) {
                store16nt(g + 16 * p, _mm256_castsi256_si128(out[p]));
                store16nt(g + 16 * N + 16 * p, _mm256_extracti128_si256(out[p], 1));
            }
        } else {
            store3x32Lanes(g, out);
        }
    }
#endif
    for (; i + px <= n; i += px) {
        uint8_t* g = d + N * E * i;
        __m128i in[N], out[N];
        QX_UNROLL for (int k = 0; k < N; ++k) in[k] = load16(s[k] + E * i);
        m.merge(in, out);
        QX_UNROLL for (int p = 0; p < N; ++p) store16maybeNt(g + 16 * p, out[p], nt);
    }
    return i;
}
#endif

// Four 8-bit channels without byte shuffles: 16 pixels per step.
inline int32_t splitC4Blocks(const uint8_t* s, uint8_t* const* d, int32_t n, uint32_t nt) {
    int32_t i = 0;
#if QX_LEVEL >= 1
    // Each vector of 4 pixels regrouped by channel, then a 4x4 transpose of
    // the 4-byte pieces; level 4 does it per lane and reorders the pieces.
    const __m128i group = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
#if QX_LEVEL >= 4
    const __m256i group2 = _mm256_broadcastsi128_si256(group);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (; i + 32 <= n; i += 32) {
        const uint8_t* p = s + 4 * i;
        const __m256i t0 = _mm256_shuffle_epi8(load32(p), group2), t1 = _mm256_shuffle_epi8(load32(p + 32), group2);
        const __m256i t2 = _mm256_shuffle_epi8(load32(p + 64), group2), t3 = _mm256_shuffle_epi8(load32(p + 96), group2);
        const __m256i u0 = _mm256_unpacklo_epi32(t0, t1), u1 = _mm256_unpackhi_epi32(t0, t1);
        const __m256i u2 = _mm256_unpacklo_epi32(t2, t3), u3 = _mm256_unpackhi_epi32(t2, t3);
        store32maybeNt(d[0] + i, _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(u0, u2), order), nt >> 0 & 1);
        store32maybeNt(d[1] + i, _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(u0, u2), order), nt >> 1 & 1);
        store32maybeNt(d[2] + i, _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(u1, u3), order), nt >> 2 & 1);
        store32maybeNt(d[3] + i, _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(u1, u3), order), nt >> 3 & 1);
    }
#endif
    for (; i + 16 <= n; i += 16) {
        const uint8_t* p = s + 4 * i;
        const __m128i t0 = _mm_shuffle_epi8(load16(p), group), t1 = _mm_shuffle_epi8(load16(p + 16), group);
        const __m128i t2 = _mm_shuffle_epi8(load16(p + 32), group), t3 = _mm_shuffle_epi8(load16(p + 48), group);
        const __m128i u0 = _mm_unpacklo_epi32(t0, t1), u1 = _mm_unpackhi_epi32(t0, t1);
        const __m128i u2 = _mm_unpacklo_epi32(t2, t3), u3 = _mm_unpackhi_epi32(t2, t3);
        store16maybeNt(d[0] + i, _mm_unpacklo_epi64(u0, u2), nt >> 0 & 1);
        store16maybeNt(d[1] + i, _mm_unpackhi_epi64(u0, u2), nt >> 1 & 1);
        store16maybeNt(d[2] + i, _mm_unpacklo_epi64(u1, u3), nt >> 2 & 1);
        store16maybeNt(d[3] + i, _mm_unpackhi_epi64(u1, u3), nt >> 3 & 1);
    }
#else
    // Without byte shuffles: each channel shifted down, masked and packed.
    const __m128i low = _mm_set1_epi32(0xFF);
    for (; i + 16 <= n; i += 16) {
        const __m128i v0 = load16(s + 4 * i), v1 = load16(s + 4 * i + 16);
        const __m128i v2 = load16(s + 4 * i + 32), v3 = load16(s + 4 * i + 48);
#define QX_PLANE(shift)                                                                                   \
    _mm_packus_epi16(_mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(v0, shift), low),                       \
                                     _mm_and_si128(_mm_srli_epi32(v1, shift), low)),                      \
                     _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(v2, shift), low),                       \
                                     _mm_and_si128(_mm_srli_epi32(v3, shift), low)))
        store16maybeNt(d[0] + i, QX_PLANE(0), nt >> 0 & 1);
        store16maybeNt(d[1] + i, QX_PLANE(8), nt >> 1 & 1);
        store16maybeNt(d[2] + i, QX_PLANE(16), nt >> 2 & 1);
        store16maybeNt(d[3] + i, QX_PLANE(24), nt >> 3 & 1);
#undef QX_PLANE
    }
#endif
    return i;
}

// Four planes interleaved, 16 pixels per step (levels 3 and 4 share the
// AVX build of this merge, so it has no 256-bit form).
inline int32_t mergeC4Blocks(const uint8_t* const* s, uint8_t* d, int32_t n, bool nt) {
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i a = load16(s[0] + i), b = load16(s[1] + i), c = load16(s[2] + i), e = load16(s[3] + i);
        const __m128i ab0 = _mm_unpacklo_epi8(a, b), ab1 = _mm_unpackhi_epi8(a, b);
        const __m128i ce0 = _mm_unpacklo_epi8(c, e), ce1 = _mm_unpackhi_epi8(c, e);
        uint8_t* q = d + 4 * i;
        store16maybeNt(q, _mm_unpacklo_epi16(ab0, ce0), nt);
        store16maybeNt(q + 16, _mm_unpackhi_epi16(ab0, ce0), nt);
        store16maybeNt(q + 32, _mm_unpacklo_epi16(ab1, ce1), nt);
        store16maybeNt(q + 48, _mm_unpackhi_epi16(ab1, ce1), nt);
    }
    return i;
}

// ---- whole images ----------------------------------------------------------------------

// Alignment of the destination before non-temporal stores: the 32-byte plane
// stores of the level-4 splits need 32 bytes, every other store 16.
constexpr int32_t kSplitUnit = QX_LEVEL >= 4 ? 32 : 16;
constexpr int32_t kMergeUnit = 16;

template <int N, class T>
struct Split {
#if QX_LEVEL >= 1
    // Three-channel groups go through rotations and blends; four channels
    // through their own kernels.
    typename std::conditional<N == 3, C3Rotation<sizeof(T)>, char>::type masks{};
#endif
    // One row. Streaming: single pixels until plane 0 is aligned, then the
    // blocks write every plane that is aligned there with non-temporal stores.
    void row(const T* s, T* const* d, int32_t n, bool stream) const {
        constexpr int E = sizeof(T);
        int32_t head = 0;
        uint32_t nt = 0;
        if (stream) {
            head = alignmentHead(d[0], E, kSplitUnit, n);
            if (head < 0) head = 0;
            else
                for (int k = 0; k < N; ++k) nt |= uint32_t(addr(d[k] + head) % kSplitUnit == 0) << k;
        }
        splitPixels<N>(s, d, 0, head);
        const T* bs = s + N * head;
        uint8_t* bd[N];
        for (int k = 0; k < N; ++k) bd[k] = reinterpret_cast<uint8_t*>(d[k] + head);
        int32_t done = 0;
        if constexpr (N == 4 && E == 1) {
            done = splitC4Blocks(bs, bd, n - head, nt);
        } else {
#if QX_LEVEL >= 1
            done = splitBlocks<N, E>(masks, reinterpret_cast<const uint8_t*>(bs), bd, n - head, nt);
#endif
        }
        splitPixels<N>(s, d, head + done, n);
    }
};

template <int N, class T>
struct Merge {
#if QX_LEVEL >= 1
    typename std::conditional<N == 3, C3Rotation<sizeof(T)>, char>::type masks{};
#endif
    void row(const T* const* s, T* d, int32_t n, bool stream) const {
        constexpr int E = sizeof(T);
        int32_t head = 0;
        bool nt = false;
        if (stream) {
            head = alignmentHead(d, N * E, kMergeUnit, n);
            nt = head >= 0;
            if (head < 0) head = 0;
        }
        mergePixels<N>(s, d, 0, head);
        const uint8_t* bs[N];
        for (int k = 0; k < N; ++k) bs[k] = reinterpret_cast<const uint8_t*>(s[k] + head);
        uint8_t* bd = reinterpret_cast<uint8_t*>(d + N * head);
        int32_t done = 0;
        if constexpr (N == 4 && E == 1) {
            done = mergeC4Blocks(bs, bd, n - head, nt);
        } else {
#if QX_LEVEL >= 1
            done = mergeBlocks<N, E>(masks, bs, bd, n - head, nt);
#endif
        }
        mergePixels<N>(s, d, head + done, n);
    }
};

// ---- streaming decisions --------------------------------------------------------------
// Each export and level has its own rule for writing the destination with
// non-temporal stores; the choice never changes a byte.

inline bool allMultiplesOf16(std::initializer_list<uintptr_t> values) {
    for (uintptr_t v : values)
        if (v % 16 != 0) return false;
    return true;
}

// The cache size as the query leaves it, whatever its status (the merges of
// levels 1 to 3 look at the size alone; 0 when the query is not made).
inline int32_t cacheSizeAsStored() {
    int32_t size = 0;
    queryLargestCacheSize(&size);
    return size;
}

// Split of three or four 8-bit channels, or of three 16-bit channels; t is
// the pixel count after joining.
template <int N, class T>
bool splitStreams(const T* pSrc, int32_t srcStep, T* const* pDst, int32_t dstStep, int32_t w, int64_t t, bool joined) {
    [[maybe_unused]] const uintptr_t p0 = addr(pDst[0]), p1 = addr(pDst[1]), p2 = addr(pDst[2]),
                                     p3 = N == 4 ? addr(pDst[N - 1]) : p0;
    if constexpr (sizeof(T) == 2) {
#if QX_LEVEL <= 1
        const int64_t traffic = 12 * t;
        if (traffic <= (QX_LEVEL == 0 ? 0x80000 : 0x800000)) return false;
        const int32_t size = largestCacheOrNone();
        return size >= 0 && traffic >= size;
#else
        if (w < 8 || !joined || t <= 0x80000) return false;
        const int32_t size = largestCacheOrNone();
        return size >= 0 && 12 * t > size &&
               allMultiplesOf16({addr(pSrc), uintptr_t(srcStep), p0, p1, p2, uintptr_t(dstStep)});
#endif
    } else {
#if QX_LEVEL <= 1
        return false;
#else
        if (!joined || t <= (N == 3 ? 0x100000 : 0xC0000)) return false;
#if QX_LEVEL <= 3
        const int32_t size = largestCacheOrNone();
        return size >= 0 && 2 * N * t > size &&
               allMultiplesOf16({addr(pSrc), uintptr_t(srcStep), p0, p1, p2, p3, uintptr_t(dstStep)});
#else
        const uintptr_t r = p0 % 64;
        if (p1 % 64 != r || p2 % 64 != r || p3 % 64 != r || (N == 4 && r % 4 != 0)) return false;
        const int32_t size = largestCacheOrNone();
        return size >= 0 && (N == 3 ? t > size / 6 : t > (size >> 3));
#endif
#endif
    }
}

// Merge into three or four 8-bit channels, or three 16-bit channels; w0 and
// h0 are the caller's size, t the pixel count.
template <int N, class T>
bool mergeStreams(const T* const* pSrc, int32_t srcStep, const T* pDst, int32_t dstStep, int32_t w0, int32_t h0, int64_t t) {
    [[maybe_unused]] const int32_t bits = bitLength(w0) + bitLength(h0);
    if constexpr (sizeof(T) == 2) {
#if QX_LEVEL == 0
        if (12 * t <= 0x80000) return false;
        const int32_t size = largestCacheOrNone();
        return size >= 0 && 12 * t >= size;
#elif QX_LEVEL <= 3
        const int32_t size = w0 >= 512 ? cacheSizeAsStored() : 0;
        return size != 0 && 6 * t > size / 2;
#else
        if ((addr(pDst) | addr(pSrc[0]) | addr(pSrc[1]) | addr(pSrc[2]) | uintptr_t(dstStep) | uintptr_t(srcStep)) & 1)
            return false;
        if (bits >= 32) return true;
        if (t <= 0x80000) return false;
        const int32_t size = largestCacheOrNone();
        return size >= 0 && t >= size / 12;
#endif
    } else if constexpr (N == 3) {
#if QX_LEVEL == 0
        return 3 * t > 0x100000;
#elif QX_LEVEL <= 3
        const int32_t size = w0 >= 512 ? cacheSizeAsStored() : 0;
        return size != 0 && 3 * t > size / 2;
#else
        if (bits >= 32) return true;
        if (t <= 0x100000) return false;
        const int32_t size = largestCacheOrNone();
        return size >= 0 && t >= size / 6;
#endif
    } else {
#if QX_LEVEL == 0
        if (8 * t <= 0x80000) return false;
        const int32_t size = largestCacheOrNone();
        return size >= 0 && 8 * t >= size;
#else
        const int32_t size = w0 >= 512 ? cacheSizeAsStored() : 0;
        return size != 0 && 4 * t > size / 2 && addr(pDst) % 4 == 0;
#endif
    }
}

// Splits row by row, or as one run when the rows lie back to back.
template <int N, class T>
ResultCode splitImage(const T* pSrc, int32_t srcStep, T* const* pDst, int32_t dstStep, RegionSize roi) {
    const ResultCode r = checkPlanar<N>(pSrc, pDst, reinterpret_cast<const void* const*>(pDst), roi);
    if (r != resultOk) return r;
    int32_t w = roi.width, h = roi.height;
    const bool joined = int64_t(srcStep) == int64_t(N) * dstStep && int64_t(dstStep) == int64_t(sizeof(T)) * w && int64_t(w) * h <= 0x7FFFFFFF;
    if (joined) {
        w *= h;
        h = 1;
    }
    const bool stream = splitStreams<N>(pSrc, srcStep, pDst, dstStep, roi.width, int64_t(w) * h, joined);
    const Split<N, T> kernel{};
    T* planes[N];
    for (int k = 0; k < N; ++k) planes[k] = pDst[k];
    for (int32_t y = 0; y < h; ++y) {
        kernel.row(pSrc, planes, w, stream);
        pSrc = byteOffset(pSrc, srcStep);
        for (int k = 0; k < N; ++k) planes[k] = byteOffset(planes[k], dstStep);
    }
    if (stream) _mm_sfence();
    return resultOk;
}

template <int N, class T>
ResultCode mergeImage(const T* const* pSrc, int32_t srcStep, T* pDst, int32_t dstStep, RegionSize roi) {
    const ResultCode r = checkPlanar<N>(pSrc, pDst, reinterpret_cast<const void* const*>(pSrc), roi);
    if (r != resultOk) return r;
    int32_t w = roi.width, h = roi.height;
    if (int64_t(dstStep) == int64_t(N) * srcStep && int64_t(srcStep) == int64_t(sizeof(T)) * w && int64_t(w) * h <= 0x7FFFFFFF) {
        w *= h;
        h = 1;
    }
    const bool stream = mergeStreams<N>(pSrc, srcStep, pDst, dstStep, roi.width, roi.height, int64_t(w) * h);
    const Merge<N, T> kernel{};
    const T* planes[N];
    for (int k = 0; k < N; ++k) planes[k] = pSrc[k];
    for (int32_t y = 0; y < h; ++y) {
        kernel.row(planes, pDst, w, stream);
        pDst = byteOffset(pDst, dstStep);
        for (int k = 0; k < N; ++k) planes[k] = byteOffset(planes[k], srcStep);
    }
    if (stream) _mm_sfence();
    return resultOk;
}

}  // namespace

// ---- exports -----------------------------------------------------------------------------

ResultCode QXIP_CALL zebiCopy_16s_C3P3R(const int16_t* pSrc, int32_t srcStep, int16_t* const pDst[3], int32_t dstStep, RegionSize roi) {
    return splitImage<3>(pSrc, srcStep, pDst, dstStep, roi);
}

// The unsigned forms move the same 16-bit patterns through the signed code.
ResultCode QXIP_CALL zebiCopy_16u_C3P3R(const uint16_t* pSrc, int32_t srcStep, uint16_t* const pDst[3], int32_t dstStep, RegionSize roi) {
    return qx::QX_NS::zebiCopy_16s_C3P3R(reinterpret_cast<const int16_t*>(pSrc), srcStep, reinterpret_cast<int16_t* const*>(pDst), dstStep, roi);
}

ResultCode QXIP_CALL zebiCopy_16s_P3C3R(const int16_t* const pSrc[3], int32_t srcStep, int16_t* pDst, int32_t dstStep, RegionSize roi) {
    return mergeImage<3>(pSrc, srcStep, pDst, dstStep, roi);
}

ResultCode QXIP_CALL zebiCopy_16u_P3C3R(const uint16_t* const pSrc[3], int32_t srcStep, uint16_t* pDst, int32_t dstStep, RegionSize roi) {
    return qx::QX_NS::zebiCopy_16s_P3C3R(reinterpret_cast<const int16_t* const*>(pSrc), srcStep, reinterpret_cast<int16_t*>(pDst), dstStep, roi);
}

ResultCode QXIP_CALL zebiCopy_8u_C3P3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* const pDst[3], int32_t dstStep, RegionSize roi) {
    return splitImage<3>(pSrc, srcStep, pDst, dstStep, roi);
}

ResultCode QXIP_CALL zebiCopy_8u_C4P4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* const pDst[4], int32_t dstStep, RegionSize roi) {
    return splitImage<4>(pSrc, srcStep, pDst, dstStep, roi);
}

ResultCode QXIP_CALL zebiCopy_8u_P3C3R(const uint8_t* const pSrc[3], int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roi) {
    return mergeImage<3>(pSrc, srcStep, pDst, dstStep, roi);
}

// Levels 3 and 4 share the AVX build of the four-plane merge.
#if QX_LEVEL != 4
ResultCode QXIP_CALL zebiCopy_8u_P4C4R(const uint8_t* const pSrc[4], int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roi) {
    return mergeImage<4>(pSrc, srcStep, pDst, dstStep, roi);
}
#endif

QX_LEVEL_END
