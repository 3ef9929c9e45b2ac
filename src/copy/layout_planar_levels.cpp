// Interleaved pixels to separate planes (split) and back (merge), for 8-bit
// three- and four-channel and 16-bit three-channel images. One row step
// serves every plane; only the w pixels of each row are read or written.
#include <initializer_list>

#include "layout_common.h"
#include "layout_planar_kernels.h"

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
        QX_UNROLL for (int k = 0; k < N; ++k) storeAs(d[k] + i, loadAs(elementAt(s, i, N) + k));
}

template <int N, class T>
inline void mergePixels(const T* const* s, T* d, int32_t from, int32_t n) {
    for (int32_t i = from; i < n; ++i)
        QX_UNROLL for (int k = 0; k < N; ++k) storeAs(elementAt(d, i, N) + k, loadAs(s[k] + i));
}

// body(plain) with plain a std::true_type when no plane streams (nt = 0),
// so that the block loop then stores without testing the mask per store.
// A merge passes its one flag as the mask: its streaming body then knows
// that every store streams.
template <class Body>
inline int32_t byStreamMask(uint32_t nt, Body body) {
    return nt == 0 ? body(std::true_type{}) : body(std::false_type{});
}
// Whether plane k streams, given the mask and the plain marker.
template <class Plain>
inline bool planeStreams(uint32_t nt, int k, Plain) {
    return !Plain::value && (nt >> k & 1) != 0;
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
// takes two groups per step, one per 128-bit lane. The masks and plane
// pointers are copied into locals first: the byte stores could alias a
// shared mask table or the caller's pointer array, and the compiler would
// then reload (and re-derive) them on every step. Plain: no plane streams,
// and the stores go without the tests.
template <int N, int E, bool Plain>
int32_t splitGroups(const C3Rotation<E>& masks, const uint8_t* s, uint8_t* const* planes, int32_t n, uint32_t nt) {
    static_assert(N == 3, "three-channel groups");
    constexpr int32_t px = 16 / E;
    const C3Rotation<E> m = masks;
    uint8_t* d[N];
    for (int k = 0; k < N; ++k) d[k] = planes[k];
    int32_t i = 0;
#if QX_LEVEL >= 4
    for (; i + 2 * px <= n; i += 2 * px) {
        const uint8_t* g = elementAt(s, i, N * E);
        __m256i in[N], out[N];
        load3x32Lanes(g, in);
        m.split(in, out);
        QX_UNROLL for (int k = 0; k < N; ++k) store32maybeNt(d[k] + E * i, out[k], Plain ? 0u : nt >> k & 1);
    }
#endif
    for (; i + px <= n; i += px) {
        const uint8_t* g = elementAt(s, i, N * E);
        __m128i in[N], out[N];
        QX_UNROLL for (int p = 0; p < N; ++p) in[p] = load16(g + 16 * p);
        m.split(in, out);
        QX_UNROLL for (int k = 0; k < N; ++k) store16maybeNt(d[k] + E * i, out[k], Plain ? 0u : nt >> k & 1);
    }
    return i;
}

// Level 4 runs a loop without the tests when no plane streams: with them,
// its 32-byte loop kept a flag or the loop's end in memory and ran 4 %
// slower. Levels 1 to 3 keep the one loop with the tests, where a plain loop
// beside it made the compiler reload the source vectors.
template <int N, int E>
int32_t splitBlocks(const C3Rotation<E>& masks, const uint8_t* s, uint8_t* const* planes, int32_t n, uint32_t nt) {
#if QX_LEVEL >= 4
    if (nt == 0) return splitGroups<N, E, true>(masks, s, planes, n, 0);
#endif
    return splitGroups<N, E, false>(masks, s, planes, n, nt);
}

template <int N, int E>
int32_t mergeBlocks(const C3Rotation<E>& masks, const uint8_t* const* planes, uint8_t* d, int32_t n, bool nt) {
    constexpr int32_t px = 16 / E;
    const C3Rotation<E> m = masks;
    const uint8_t* s[N];
    for (int k = 0; k < N; ++k) s[k] = planes[k];
    return byStreamMask(nt, [&](auto plain) {
        constexpr bool streamed = !decltype(plain)::value;
        int32_t i = 0;
#if QX_LEVEL >= 4
        for (; i + 2 * px <= n; i += 2 * px) {
            uint8_t* g = elementAt(d, i, N * E);
            __m256i in[N], out[N];
            QX_UNROLL for (int k = 0; k < N; ++k) in[k] = load32(s[k] + E * i);
            m.merge(in, out);
            if (streamed) {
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
            uint8_t* g = elementAt(d, i, N * E);
            __m128i in[N], out[N];
            QX_UNROLL for (int k = 0; k < N; ++k) in[k] = load16(s[k] + E * i);
            m.merge(in, out);
            QX_UNROLL for (int p = 0; p < N; ++p) store16maybeNt(g + 16 * p, out[p], streamed);
        }
        return i;
    });
}
#endif

#if QX_LEVEL >= 4
// Four-channel 8-bit groups of 32 pixels (128 bytes) into four 32-byte plane
// vectors: each 4-pixel piece regrouped by channel, then a transpose of the
// 4-byte pieces, per lane, and the pieces put in order.
inline void splitC4x32(const __m256i* in, __m256i* out) {
    const __m256i group = _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i t0 = _mm256_shuffle_epi8(in[0], group), t1 = _mm256_shuffle_epi8(in[1], group);
    const __m256i t2 = _mm256_shuffle_epi8(in[2], group), t3 = _mm256_shuffle_epi8(in[3], group);
    const __m256i u0 = _mm256_unpacklo_epi32(t0, t1), u1 = _mm256_unpackhi_epi32(t0, t1);
    const __m256i u2 = _mm256_unpacklo_epi32(t2, t3), u3 = _mm256_unpackhi_epi32(t2, t3);
    out[0] = _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(u0, u2), order);
    out[1] = _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(u0, u2), order);
    out[2] = _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(u1, u3), order);
    out[3] = _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(u1, u3), order);
}

#endif

// Four channels of 16 pixels (64 bytes in four vectors) into four plane
// vectors without byte shuffles: each round interleaves vector b with
// vector b + 2, which moves the pixel bits of a byte's position one place
// down the lane and its channel bits towards the vector index; after four
// rounds vector k holds channel k in pixel order. Vectors 2 and 3 zero
// give the lower halves for 8 pixels.
inline void deinterleave4(__m128i* v) {
    QX_UNROLL for (int round = 0; round < 4; ++round) {
        const __m128i w0 = _mm_unpacklo_epi8(v[0], v[2]), w1 = _mm_unpackhi_epi8(v[0], v[2]);
        const __m128i w2 = _mm_unpacklo_epi8(v[1], v[3]), w3 = _mm_unpackhi_epi8(v[1], v[3]);
        v[0] = w0;
        v[1] = w1;
        v[2] = w2;
        v[3] = w3;
    }
}

#if QX_LEVEL >= 1
// The same with byte shuffles: each 4-pixel vector regrouped by channel
// and its 4-byte pieces transposed with two-source 4-byte shuffles (each
// picks four pieces from two vectors, without the register copies that the
// integer interleaves need; the loop takes 0.9 of their time in the caches).
template <int Order>
inline __m128i pickPieces(__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), Order));
}
inline void deinterleave4Shuffled(__m128i* v) {
    const __m128i group = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m128i t0 = _mm_shuffle_epi8(v[0], group), t1 = _mm_shuffle_epi8(v[1], group);
    const __m128i t2 = _mm_shuffle_epi8(v[2], group), t3 = _mm_shuffle_epi8(v[3], group);
    // u0 = channels 0, 1 of vectors 0 and 1, u1 = channels 2, 3; u2, u3 the same of vectors 2 and 3.
    const __m128i u0 = pickPieces<0x44>(t0, t1), u1 = pickPieces<0xEE>(t0, t1);
    const __m128i u2 = pickPieces<0x44>(t2, t3), u3 = pickPieces<0xEE>(t2, t3);
    v[0] = pickPieces<0x88>(u0, u2);
    v[1] = pickPieces<0xDD>(u0, u2);
    v[2] = pickPieces<0x88>(u1, u3);
    v[3] = pickPieces<0xDD>(u1, u3);
}
#endif

// Four 8-bit channels, 16 pixels per step (level 4: 32 while they last).
inline int32_t splitC4Blocks(const uint8_t* s, uint8_t* const* d, int32_t n, uint32_t nt) {
    return byStreamMask(nt, [&](auto plain) {
        int32_t i = 0;
#if QX_LEVEL >= 4
        for (; i + 32 <= n; i += 32) {
            const uint8_t* p = elementAt(s, i, 4);
            const __m256i in[4] = {load32(p), load32(p + 32), load32(p + 64), load32(p + 96)};
            __m256i out[4];
            splitC4x32(in, out);
            QX_UNROLL for (int k = 0; k < 4; ++k) store32maybeNt(d[k] + i, out[k], planeStreams(nt, k, plain));
        }
#endif
        for (; i + 16 <= n; i += 16) {
            const uint8_t* p = elementAt(s, i, 4);
            __m128i v[4] = {load16(p), load16(p + 16), load16(p + 32), load16(p + 48)};
#if QX_LEVEL >= 1
            deinterleave4Shuffled(v);
#else
            deinterleave4(v);
#endif
            QX_UNROLL for (int k = 0; k < 4; ++k) store16maybeNt(d[k] + i, v[k], planeStreams(nt, k, plain));
        }
        return i;
    });
}

// Four planes interleaved, 16 pixels per step (levels 3 and 4 share the
// AVX build of this merge, so it has no 256-bit form).
inline int32_t mergeC4Blocks(const uint8_t* const* s, uint8_t* d, int32_t n, bool nt) {
    return byStreamMask(nt, [&](auto plain) {
        constexpr bool streamed = !decltype(plain)::value;
        int32_t i = 0;
        for (; i + 16 <= n; i += 16) {
            const __m128i a = load16(s[0] + i), b = load16(s[1] + i), c = load16(s[2] + i), e = load16(s[3] + i);
            const __m128i ab0 = _mm_unpacklo_epi8(a, b), ab1 = _mm_unpackhi_epi8(a, b);
            const __m128i ce0 = _mm_unpacklo_epi8(c, e), ce1 = _mm_unpackhi_epi8(c, e);
            uint8_t* q = elementAt(d, i, 4);
            store16maybeNt(q, _mm_unpacklo_epi16(ab0, ce0), streamed);
            store16maybeNt(q + 16, _mm_unpackhi_epi16(ab0, ce0), streamed);
            store16maybeNt(q + 32, _mm_unpacklo_epi16(ab1, ce1), streamed);
            store16maybeNt(q + 48, _mm_unpackhi_epi16(ab1, ce1), streamed);
        }
        return i;
    });
}

#if QX_LEVEL <= 1
// ---- kernels of levels 0 and 1 -------------------------------------------------------

// 32-bit word q of a plane row built from samples at stride N.
template <class T, int N>
inline uint32_t planeWord(const T* s, int q) {
    if constexpr (sizeof(T) == 4) {
        return loadAs(s + N * q);
    } else {
        return uint32_t(uint16_t(loadAs(s + N * 2 * q))) | uint32_t(uint16_t(loadAs(s + N * (2 * q + 1)))) << 16;
    }
}

// dst[i] = src[N * i]: 16-bit samples first store one sample when bit 1 of
// the destination is set; then 8 samples per step as 32-bit stores; then
// the rest singly.
template <class T, int N>
void channelToPlane(const T* s, T* d, int32_t n) {
    int32_t i = 0;
    if (sizeof(T) == 2 && (addr(d) & 2) != 0) {
        storeAs(d, loadAs(s));
        i = 1;
    }
    for (; i + 8 <= n; i += 8)
        _Pragma("GCC unroll 8") for (int q = 0; q < 2 * int(sizeof(T)); ++q)
            storeAs(reinterpret_cast<uint32_t*>(d + i) + q, planeWord<T, N>(elementAt(s, i, N), q));
    for (; i < n; ++i) storeAs(d + i, loadAs(elementAt(s, i, N)));
}

// The same with 64-bit non-temporal stores: single samples until the
// destination is at a multiple of 8 (an odd one stays odd and is stored
// unaligned), 8 samples per step, the rest singly with ordinary stores; a
// store fence and the MMX state cleared at the end of every call.
template <class T, int N>
void channelToPlaneNt(const T* s, T* d, int32_t n) {
    int32_t i = 0;
    for (; i < n && (addr(d + i) & (8 - sizeof(T))) != 0; ++i) storeAs(d + i, loadAs(elementAt(s, i, N)));
    for (; i + 8 <= n; i += 8)
        QX_UNROLL for (int q = 0; q < int(sizeof(T)); ++q)
            _mm_stream_pi(reinterpret_cast<__m64*>(d + i) + q,
                          _mm_set_pi32(int(planeWord<T, N>(elementAt(s, i, N), 2 * q + 1)), int(planeWord<T, N>(elementAt(s, i, N), 2 * q))));
    for (; i < n; ++i) storeAs(d + i, loadAs(elementAt(s, i, N)));
    _mm_sfence();
    _mm_empty();
}

// N planes of 16- or 32-bit samples into N-sample pixels: per row single
// pixels until the destination is at a multiple of 8 (a pixel size that is a
// multiple of 8 never gets there from elsewhere: the row goes pixel by
// pixel), then 4 pixels per step as 32-bit stores or, with nt, 64-bit
// non-temporal stores, then single pixels.
template <class T, int N>
void mergeWords(const T* const* planes, int32_t srcStep, T* d, int32_t dstStep, int32_t w, int32_t h, bool nt) {
    const T* s[N];
    for (int k = 0; k < N; ++k) s[k] = planes[k];
    constexpr int bytes = 4 * N * int(sizeof(T));
    for (int32_t y = 0; y < h; ++y) {
        int32_t i = 0;
        for (; i < w && (addr(elementAt(d, i, N)) & (8 - sizeof(T))) != 0; ++i) mergePixels<N>(s, d, i, i + 1);
        for (; i + 4 <= w; i += 4) {
            // 32-bit word o of the 4 pixels: sample q is channel q mod N of pixel q / N.
            const auto word = [&](int o) -> uint32_t {
                if constexpr (sizeof(T) == 4) {
                    return loadAs(s[o % N] + i + o / N);
                } else {
                    return uint32_t(uint16_t(loadAs(s[(2 * o) % N] + i + (2 * o) / N))) |
                           uint32_t(uint16_t(loadAs(s[(2 * o + 1) % N] + i + (2 * o + 1) / N))) << 16;
                }
            };
            uint8_t* q = reinterpret_cast<uint8_t*>(elementAt(d, i, N));
            if (nt) {
                _Pragma("GCC unroll 16") for (int o = 0; o < bytes / 4; o += 2)
                    _mm_stream_pi(reinterpret_cast<__m64*>(q + 4 * o), _mm_set_pi32(int(word(o + 1)), int(word(o))));
            } else {
                _Pragma("GCC unroll 16") for (int o = 0; o < bytes / 4; ++o) storeAs(reinterpret_cast<uint32_t*>(q + 4 * o), word(o));
            }
        }
        mergePixels<N>(s, d, i, w);
        d = rowAt(d, dstStep, 1);
        for (int k = 0; k < N; ++k) s[k] = rowAt(s[k], srcStep, 1);
    }
    if (nt) _mm_sfence();
    _mm_empty();
}

// Sixteen pixels of three 8-bit planes as four groups of three 32-bit
// words: the planes' bytes interleaved into 4-byte pixels, the two pixels of
// each 64-bit half packed to 6 bytes, the halves joined; group k's 12 bytes
// in bytes 0 to 11 of out[k].
inline void mergeP3Groups16(const uint8_t* a, const uint8_t* b, const uint8_t* c, __m128i* out) {
    const __m128i va = load16(a), vb = load16(b), vc = load16(c), zero = _mm_setzero_si128();
    const __m128i ab0 = _mm_unpacklo_epi8(va, vb), ab1 = _mm_unpackhi_epi8(va, vb);
    const __m128i c0 = _mm_unpacklo_epi8(vc, zero), c1 = _mm_unpackhi_epi8(vc, zero);
    const __m128i px[4] = {_mm_unpacklo_epi16(ab0, c0), _mm_unpackhi_epi16(ab0, c0), _mm_unpacklo_epi16(ab1, c1),
                           _mm_unpackhi_epi16(ab1, c1)};
    // Per 64-bit half: bytes 0 to 2 (the first pixel) and 3 to 5 (the second, moved down a byte).
    const __m128i first = _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF);
    const __m128i second = _mm_set_epi32(0xFFFF, static_cast<int32_t>(0xFF000000u), 0xFFFF, static_cast<int32_t>(0xFF000000u));
    QX_UNROLL for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_or_si128(_mm_and_si128(px[k], first), _mm_and_si128(_mm_srli_epi64(px[k], 8), second));
        out[k] = _mm_or_si128(_mm_move_epi64(x), _mm_slli_si128(_mm_srli_si128(x, 8), 6));
    }
}

// Three 8-bit planes into three-byte pixels: per row single pixels until the
// destination is at a multiple of 4, then 4 pixels per step as three 32-bit
// stores (non-temporal with nt), assembled 16 pixels at a time in vectors
// while 16 remain; then single pixels.
void mergeP3C3Image8(const uint8_t* const* planes, int32_t srcStep, uint8_t* d, int32_t dstStep, int32_t w, int32_t h,
                     bool nt) {
    const uint8_t* s[3] = {planes[0], planes[1], planes[2]};
    for (int32_t y = 0; y < h; ++y) {
        int32_t i = 0;
        for (; i < w && addr(elementAt(d, i, 3)) % 4 != 0; ++i) mergePixels<3>(s, d, i, i + 1);
        for (; i + 16 <= w; i += 16) {
            __m128i groups[4];
            mergeP3Groups16(s[0] + i, s[1] + i, s[2] + i, groups);
            int32_t* q = reinterpret_cast<int32_t*>(elementAt(d, i, 3));
            QX_UNROLL for (int k = 0; k < 4; ++k) {
                const int32_t word[3] = {_mm_cvtsi128_si32(groups[k]), _mm_cvtsi128_si32(_mm_srli_si128(groups[k], 4)),
                                         _mm_cvtsi128_si32(_mm_srli_si128(groups[k], 8))};
                QX_UNROLL for (int o = 0; o < 3; ++o) {
                    if (nt)
                        _mm_stream_si32(q + 3 * k + o, word[o]);
                    else
                        storeAs(q + 3 * k + o, word[o]);
                }
            }
        }
        for (; i + 4 <= w; i += 4) {
            const uint32_t a = loadAs(reinterpret_cast<const uint32_t*>(s[0] + i));
            const uint32_t b = loadAs(reinterpret_cast<const uint32_t*>(s[1] + i));
            const uint32_t c = loadAs(reinterpret_cast<const uint32_t*>(s[2] + i));
            const uint32_t out[3] = {
                (a & 0xFF) | (b & 0xFF) << 8 | (c & 0xFF) << 16 | (a & 0xFF00) << 16,
                (b >> 8 & 0xFF) | (c & 0xFF00) | (a & 0xFF0000) | (b & 0xFF0000) << 8,
                (c >> 16 & 0xFF) | (a >> 16 & 0xFF00) | (b >> 8 & 0xFF0000) | (c & 0xFF000000u)};
            int32_t* q = reinterpret_cast<int32_t*>(elementAt(d, i, 3));
            QX_UNROLL for (int o = 0; o < 3; ++o) {
                if (nt)
                    _mm_stream_si32(q + o, int32_t(out[o]));
                else
                    storeAs(q + o, int32_t(out[o]));
            }
        }
        mergePixels<3>(s, d, i, w);
        d = rowAt(d, dstStep, 1);
        for (int k = 0; k < 3; ++k) s[k] = rowAt(s[k], srcStep, 1);
    }
    if (nt) _mm_sfence();
    _mm_empty();
}

// dst[i] = src[N * i] for bytes: single bytes until the destination is at a
// multiple of 4, then 8 bytes per step as two 32-bit stores, each built from
// four source bytes at the stride, then single bytes.
template <int N>
void channelToPlane8(const uint8_t* s, uint8_t* d, int32_t n) {
    int32_t i = 0;
    for (; i < n && addr(d + i) % 4 != 0; ++i) d[i] = elementAt(s, i, N)[0];
    for (; i + 8 <= n; i += 8) {
        const uint8_t* p = elementAt(s, i, N);
        storeAs(reinterpret_cast<uint32_t*>(d + i),
                uint32_t(p[0]) | uint32_t(p[N]) << 8 | uint32_t(p[2 * N]) << 16 | uint32_t(p[3 * N]) << 24);
        storeAs(reinterpret_cast<uint32_t*>(d + i + 4),
                uint32_t(p[4 * N]) | uint32_t(p[5 * N]) << 8 | uint32_t(p[6 * N]) << 16 | uint32_t(p[7 * N]) << 24);
    }
    for (; i < n; ++i) d[i] = elementAt(s, i, N)[0];
}

// Three channels of 16 pixels (48 bytes in three vectors) into three plane
// vectors without byte shuffles: four rounds of byte interleaves, each
// pairing the low half of one vector with the high half of another, sort
// the bytes by their position modulo 3. Source bytes 24..47 reach only the
// upper plane halves, so 8 pixels with zeros above give the lower halves.
inline void deinterleave3(__m128i t0, __m128i t1, __m128i t2, __m128i* out) {
    QX_UNROLL for (int round = 0; round < 4; ++round) {
        const __m128i u0 = _mm_unpacklo_epi8(t0, _mm_unpackhi_epi64(t1, t1));
        const __m128i u1 = _mm_unpacklo_epi8(_mm_unpackhi_epi64(t0, t0), t2);
        const __m128i u2 = _mm_unpacklo_epi8(t1, _mm_unpackhi_epi64(t2, t2));
        t0 = u0;
        t1 = u1;
        t2 = u2;
    }
    out[0] = t0;
    out[1] = t1;
    out[2] = t2;
}

// 8-bit split rows in groups of 8 pixels, two groups per step while 16
// pixels remain; each plane's 8 bytes of a group stored as one 8-byte store
// (the two groups of a step as one 16-byte store) or, with HalfStores, two
// 4-byte stores; the last w mod 8 pixels of a row singly. Every source byte
// read belongs to the groups of the step.
template <int N, bool HalfStores>
void splitGroups8(const uint8_t* s, int32_t srcStep, uint8_t* const* planes, int32_t dstStep, int32_t w, int32_t h) {
    uint8_t* d[N];
    for (int k = 0; k < N; ++k) d[k] = planes[k];
    // 16 pixels (the upper 8 zero with two unset) into N plane vectors.
    const auto planesOf = [&](const uint8_t* p, bool two, __m128i* out) {
        if constexpr (N == 3) {
            const __m128i v[3] = {load16(p), two ? load16(p + 16) : load8(p + 16), two ? load16(p + 32) : _mm_setzero_si128()};
            deinterleave3(v[0], v[1], v[2], out);
        } else {
            out[0] = load16(p);
            out[1] = load16(p + 16);
            out[2] = two ? load16(p + 32) : _mm_setzero_si128();
            out[3] = two ? load16(p + 48) : _mm_setzero_si128();
#if QX_LEVEL >= 1
            deinterleave4Shuffled(out);
#else
            deinterleave4(out);
#endif
        }
    };
    const auto put = [](uint8_t* q, __m128i v, bool high) {
        if (high) v = _mm_unpackhi_epi64(v, v);
        if (HalfStores) {
            storeAs(reinterpret_cast<int32_t*>(q), _mm_cvtsi128_si32(v));
            storeAs(reinterpret_cast<int32_t*>(q + 4), _mm_cvtsi128_si32(_mm_srli_si128(v, 4)));
        } else {
            store8(q, v);
        }
    };
    for (int32_t y = 0; y < h; ++y) {
        int32_t i = 0;
        for (; i + 16 <= w; i += 16) {
            __m128i out[N];
            planesOf(elementAt(s, i, N), true, out);
            QX_UNROLL for (int k = 0; k < N; ++k) {
                if (HalfStores) {
                    put(d[k] + i, out[k], false);
                    put(d[k] + i + 8, out[k], true);
                } else {
                    // Both groups' 8-byte pieces in one store.
                    store16(d[k] + i, out[k]);
                }
            }
        }
        if (i + 8 <= w) {
            __m128i out[N];
            planesOf(elementAt(s, i, N), false, out);
            QX_UNROLL for (int k = 0; k < N; ++k) put(d[k] + i, out[k], false);
            i += 8;
        }
        splitPixels<N>(s, d, i, w);
        s = rowAt(s, srcStep, 1);
        for (int k = 0; k < N; ++k) d[k] = rowAt(d[k], dstStep, 1);
    }
}

// The 8-bit splits of levels 0 and 1: rows joined when gap-free and either
// small or at 4-byte aligned addresses, then the kernel the alignment code
// g (source and plane addresses modulo 8) picks; the channel gather for
// every code without a kernel.
template <int N>
void splitImage8Groups(const uint8_t* pSrc, int32_t srcStep, uint8_t* const* pDst, int32_t dstStep, int32_t w, int32_t h) {
    uintptr_t planeBits = 0;
    for (int k = 0; k < N; ++k) planeBits |= addr(pDst[k]);
    const uint32_t g = uint32_t(addr(pSrc) % 8) << 4 | uint32_t(planeBits % 8);
    const int32_t sourceBytes = int32_t(uint32_t(srcStep) * uint32_t(h));
    if (int64_t(srcStep) == int64_t(N) * dstStep && dstStep == w && (sourceBytes < 160000 || (g & 0x33) == 0) && int64_t(w) * h <= 0x7FFFFFFF) {
        w *= h;
        h = 1;
    }
    const bool full = g == 0 || g == 0x40, half = g == 4 || (N == 4 && g == 0x44);
    if (full) {
        splitGroups8<N, false>(pSrc, srcStep, pDst, dstStep, w, h);
    } else if (half) {
        splitGroups8<N, true>(pSrc, srcStep, pDst, dstStep, w, h);
    } else {
        for (int32_t y = 0; y < h; ++y) {
            for (int k = 0; k < N; ++k)
                channelToPlane8<N>(rowAt(pSrc, srcStep, y) + k, rowAt(pDst[k], dstStep, y), w);
        }
    }
}
#endif

#if QX_LEVEL >= 4
// ---- partial vectors and exact-count tails (level 4) ------------------------------------

// Exactly N bytes (1 <= N <= 16) into lanes 0..N-1, the other lanes zero,
// as one straight sequence of 8-, 4-, 2- and 1-byte reads.
template <int N>
__m128i loadExact(const uint8_t* p) {
    if constexpr (N == 16) {
        return load16(p);
    } else {
        constexpr int at4 = N & 8, at2 = at4 + (N & 4), at1 = at2 + (N & 2);
        __m128i v = _mm_setzero_si128();
        if constexpr ((N & 8) != 0) v = load8(p);
        if constexpr ((N & 4) != 0) v = _mm_insert_epi32(v, loadAs(reinterpret_cast<const int32_t*>(p + at4)), at4 / 4);
        if constexpr ((N & 2) != 0) v = _mm_insert_epi16(v, loadAs(reinterpret_cast<const uint16_t*>(p + at2)), at2 / 2);
        if constexpr ((N & 1) != 0) v = _mm_insert_epi8(v, p[at1], at1);
        return v;
    }
}

// Lanes 0..n-1 from p[0..n-1], the rest zero; nothing read unless 1 <= n <= 16.
__m128i loadPartial128(const uint8_t* p, int32_t n) {
    static __m128i (*const byLength[16])(const uint8_t*) = {
        loadExact<1>, loadExact<2>,  loadExact<3>,  loadExact<4>,  loadExact<5>,  loadExact<6>,  loadExact<7>,  loadExact<8>,
        loadExact<9>, loadExact<10>, loadExact<11>, loadExact<12>, loadExact<13>, loadExact<14>, loadExact<15>, loadExact<16>};
    if (n < 1 || n > 16) return _mm_setzero_si128();
    return byLength[n - 1](p);
}

// All 16 lanes when bit 4 of n is set; otherwise n AND 15 lanes as pieces
// of 8, 4, 2 and 1 bytes for its set bits, in that order.
void storePartial128(uint8_t* p, __m128i v, int32_t n) {
    if (n & 16) {
        store16(p, v);
        return;
    }
    if (n & 8) {
        store8(p, v);
        v = _mm_srli_si128(v, 8);
        p += 8;
    }
    if (n & 4) {
        storeAs(reinterpret_cast<int32_t*>(p), _mm_cvtsi128_si32(v));
        v = _mm_srli_si128(v, 4);
        p += 4;
    }
    if (n & 2) {
        storeAs(reinterpret_cast<uint16_t*>(p), static_cast<uint16_t>(_mm_cvtsi128_si32(v)));
        v = _mm_srli_si128(v, 2);
        p += 2;
    }
    if (n & 1) *p = static_cast<uint8_t>(_mm_cvtsi128_si32(v));
}

__m256i loadPartial256(const uint8_t* p, int32_t n) {
    if (n >= 32) return load32(p);
    if (n >= 16) return _mm256_inserti128_si256(_mm256_castsi128_si256(load16(p)), loadPartial128(p + 16, n - 16), 1);
    return _mm256_inserti128_si256(_mm256_setzero_si256(), loadPartial128(p, n), 0);
}

void storePartial256(uint8_t* p, __m256i v, int32_t n) {
    if (n >= 32) {
        store32(p, v);
    } else if (n >= 16) {
        store16(p, _mm256_castsi256_si128(v));
        storePartial128(p + 16, _mm256_extracti128_si256(v, 1), n - 16);
    } else {
        storePartial128(p, _mm256_castsi256_si128(v), n);
    }
}

// The masks of the three-channel rotations, built once.
template <int E>
inline const C3Rotation<E>& rotation() {
    static const C3Rotation<E> m;
    return m;
}

// 1 <= n <= 32 pixels of N channels: N*n source bytes read as 32-byte
// pieces, the last one partial (its missing lanes zero), n bytes stored to
// each plane.
template <int N>
void splitPartial8(const uint8_t* src, uint8_t* const* d, int32_t n) {
    const int32_t bytes = N * n;
    __m256i piece[N];
    QX_UNROLL for (int q = 0; q < N; ++q) {
        const int32_t left = bytes - 32 * q;
        piece[q] = left >= 32 ? load32(src + 32 * q) : left > 0 ? loadPartial256(src + 32 * q, left) : _mm256_setzero_si256();
    }
    __m256i out[N];
    if constexpr (N == 3) {
        __m256i in[3];
        lanes3x32(piece[0], piece[1], piece[2], in);
        rotation<1>().split(in, out);
    } else {
        splitC4x32(piece, out);
    }
    QX_UNROLL for (int k = 0; k < N; ++k) storePartial256(d[k], out[k], n);
}

void splitC3P3Partial8(const uint8_t* src, uint8_t* d0, uint8_t* d1, uint8_t* d2, int32_t n) {
    uint8_t* const d[3] = {d0, d1, d2};
    splitPartial8<3>(src, d, n);
}
void splitC4P4Partial8(const uint8_t* src, uint8_t* d0, uint8_t* d1, uint8_t* d2, uint8_t* d3, int32_t n) {
    uint8_t* const d[4] = {d0, d1, d2, d3};
    splitPartial8<4>(src, d, n);
}

// Three planes of E-byte samples merged for n pixels in pieces for the set
// bits of n, largest first: 32/E pixels with 256-bit vectors, 16/E with
// 128-bit vectors, the smaller ones through the partial loads and stores;
// each piece reads exactly E bytes per pixel from each plane and writes
// exactly 3E.
template <int E>
void mergeP3C3PartialE(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, uint8_t* d, int32_t n) {
    const C3Rotation<E>& m = rotation<E>();
    const uint8_t* s[3] = {s0, s1, s2};
    constexpr int32_t wide = 32 / E;
    if (n & wide) {
        __m256i in[3], out[3];
        QX_UNROLL for (int k = 0; k < 3; ++k) in[k] = load32(s[k]);
        m.merge(in, out);
        store3x32Lanes(d, out);
        for (int k = 0; k < 3; ++k) s[k] += 32;
        d += 96;
    }
    for (int32_t piece = wide / 2; piece >= 1; piece /= 2) {
        if ((n & piece) == 0) continue;
        const int32_t bytes = E * piece;
        __m128i in[3], out[3];
        QX_UNROLL for (int k = 0; k < 3; ++k) in[k] = loadPartial128(s[k], bytes);
        m.merge(in, out);
        QX_UNROLL for (int q = 0; q < 3; ++q) {
            const int32_t left = 3 * bytes - 16 * q;
            if (left > 0) storePartial128(d + 16 * q, out[q], left > 16 ? 16 : left);
        }
        for (int k = 0; k < 3; ++k) s[k] += bytes;
        d += 3 * bytes;
    }
}

void mergeP3C3Partial8(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, uint8_t* dst, int32_t n) {
    mergeP3C3PartialE<1>(s0, s1, s2, dst, n);
}
void mergeP3C3Partial16(const uint16_t* s0, const uint16_t* s1, const uint16_t* s2, uint16_t* dst, int32_t n) {
    mergeP3C3PartialE<2>(reinterpret_cast<const uint8_t*>(s0), reinterpret_cast<const uint8_t*>(s1),
                         reinterpret_cast<const uint8_t*>(s2), reinterpret_cast<uint8_t*>(dst), n);
}

// A level-4 split run of n pixels: runs of up to 32 pixels through the tail
// routine alone; longer ones with a head through it until plane 0 is
// 32-byte aligned (64 when streaming, where every plane shares plane 0's
// offset modulo 64), blocks of 32 pixels (of those, the pixels short of a
// multiple of 64 when streaming are left to the tail routine), and the
// rest through it again.
template <int N>
void splitRunL4(const uint8_t* s, uint8_t* const* planes, int32_t n, bool stream) {
    uint8_t* d[N];
    for (int k = 0; k < N; ++k) d[k] = planes[k];
    int32_t i = 0;
    const auto tail = [&](int32_t count) {
        uint8_t* at[N];
        for (int k = 0; k < N; ++k) at[k] = d[k] + i;
        splitPartial8<N>(elementAt(s, i, N), at, count);
        i += count;
    };
    if (n <= 32) {
        tail(n);
        return;
    }
    if (addr(d[0]) % 32 != 0) tail(int32_t(32 - addr(d[0]) % 32));
    if (stream && addr(d[0] + i) % 64 == 32 && n - i >= 32) tail(32);
    const int32_t m = n - i, count = m - m % (stream ? 64 : 32);
    uint8_t* at[N];
    for (int k = 0; k < N; ++k) at[k] = d[k] + i;
    const uint32_t nt = stream ? (1u << N) - 1 : 0;
    if constexpr (N == 3)
        i += splitBlocks<3, 1>(rotation<1>(), elementAt(s, i, 3), at, count, nt);
    else
        i += splitC4Blocks(elementAt(s, i, 4), at, count, nt);
    if (stream && n - i >= 32) tail(32);
    if (i < n) tail(n - i);
}

// A level-4 three-plane merge run of n pixels: a head through the partial
// routine until the destination is 32-byte aligned (64 when streaming),
// whole blocks (streamed when streaming), the rest through the partial
// routine.
template <int E>
void mergeRunL4(const uint8_t* const* planes, uint8_t* d, int32_t n, bool stream) {
    const uint8_t* s[3] = {planes[0], planes[1], planes[2]};
    int32_t head = alignmentHead(d, 3 * E, stream ? 64 : 32, n);
    if (head < 0) head = 0;
    mergeP3C3PartialE<E>(s[0], s[1], s[2], d, head);
    for (int k = 0; k < 3; ++k) s[k] += E * head;
    d += 3 * E * head;
    const int32_t done = mergeBlocks<3, E>(rotation<E>(), s, d, n - head, stream);
    mergeP3C3PartialE<E>(elementAt(s[0], done, E), elementAt(s[1], done, E), elementAt(s[2], done, E), elementAt(d, done, 3 * E), n - head - done);
}
#endif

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
        const T* bs = elementAt(s, head, N);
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
        uint8_t* bd = reinterpret_cast<uint8_t*>(elementAt(d, head, N));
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
        // The size as the query leaves it, whatever its status: a processor
        // that doesn't report its cache (size -1, half of it 0) streams
        // every wide merge, as the three-plane merge of levels 1 to 3 does.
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
    T* planes[N];
    for (int k = 0; k < N; ++k) planes[k] = pDst[k];
#if QX_LEVEL <= 1
    if constexpr (sizeof(T) == 1) {
        splitImage8Groups<N>(pSrc, srcStep, planes, dstStep, w, h);
        return resultOk;
    } else {
        // Three passes per row, one per channel; rows are never joined.
        const bool stream = splitStreams<N>(pSrc, srcStep, pDst, dstStep, w, int64_t(w) * h, false);
        void (*const pass)(const uint16_t*, uint16_t*, int32_t) = stream ? channelToPlaneNt<uint16_t, 3> : channelToPlane<uint16_t, 3>;
        const uint16_t* s = reinterpret_cast<const uint16_t*>(pSrc);
        for (int32_t y = 0; y < h; ++y) {
            for (int k = 0; k < N; ++k) pass(s + k, reinterpret_cast<uint16_t*>(planes[k]), w);
            s = rowAt(s, srcStep, 1);
            for (int k = 0; k < N; ++k) planes[k] = rowAt(planes[k], dstStep, 1);
        }
        return resultOk;
    }
#endif
    const bool joined = int64_t(srcStep) == int64_t(N) * dstStep && int64_t(dstStep) == int64_t(sizeof(T)) * w &&
                        int64_t(w) * h <= 0x7FFFFFFF && (sizeof(T) == 1 || w >= 8);
    if (joined) {
        w *= h;
        h = 1;
    }
    const bool stream = splitStreams<N>(pSrc, srcStep, pDst, dstStep, roi.width, int64_t(w) * h, joined);
#if QX_LEVEL >= 4
    if constexpr (sizeof(T) == 1) {
        uint8_t* d[N];
        for (int k = 0; k < N; ++k) d[k] = planes[k];
        for (int32_t y = 0; y < h; ++y) {
            splitRunL4<N>(pSrc, d, w, stream);
            pSrc = rowAt(pSrc, srcStep, 1);
            for (int k = 0; k < N; ++k) d[k] = rowAt(d[k], dstStep, 1);
        }
        if (stream) _mm_sfence();
        return resultOk;
    }
#endif
    const Split<N, T> kernel{};
    for (int32_t y = 0; y < h; ++y) {
        kernel.row(pSrc, planes, w, stream);
        pSrc = rowAt(pSrc, srcStep, 1);
        for (int k = 0; k < N; ++k) planes[k] = rowAt(planes[k], dstStep, 1);
    }
    if (stream) _mm_sfence();
    return resultOk;
}

template <int N, class T>
ResultCode mergeImage(const T* const* pSrc, int32_t srcStep, T* pDst, int32_t dstStep, RegionSize roi) {
    const ResultCode r = checkPlanar<N>(pSrc, pDst, reinterpret_cast<const void* const*>(pSrc), roi);
    if (r != resultOk) return r;
    int32_t w = roi.width, h = roi.height;
    const T* planes[N];
    for (int k = 0; k < N; ++k) planes[k] = pSrc[k];
    bool join = true;
#if QX_LEVEL >= 4
    // Three planes at level 4: no joining when the bit lengths of the size
    // add up to 32 or more, nor for 16-bit samples at any odd address or step.
    const bool odd = sizeof(T) == 2 &&
                     ((addr(pDst) | addr(pSrc[0]) | addr(pSrc[1]) | addr(pSrc[2]) | uintptr_t(dstStep) | uintptr_t(srcStep)) & 1);
    if (N == 3 && (bitLength(w) + bitLength(h) >= 32 || odd)) join = false;
#endif
    if (join && int64_t(dstStep) == int64_t(N) * srcStep && int64_t(srcStep) == int64_t(sizeof(T)) * w &&
        int64_t(w) * h <= 0x7FFFFFFF) {
        w *= h;
        h = 1;
    }
    const bool stream = mergeStreams<N>(pSrc, srcStep, pDst, dstStep, roi.width, roi.height, int64_t(w) * h);
#if QX_LEVEL == 0
    if constexpr (N == 3) {
        if constexpr (sizeof(T) == 1)
            mergeP3C3Image8(planes, srcStep, pDst, dstStep, w, h, stream);
        else
            mergeWords<T, 3>(planes, srcStep, pDst, dstStep, w, h, stream);
        return resultOk;
    }
#endif
#if QX_LEVEL >= 4
    if constexpr (N == 3) {
        for (int32_t y = 0; y < h; ++y) {
            if (odd)
                mergePixels<3>(planes, pDst, 0, w);
            else
                mergeRunL4<sizeof(T)>(reinterpret_cast<const uint8_t* const*>(planes), reinterpret_cast<uint8_t*>(pDst), w, stream);
            pDst = rowAt(pDst, dstStep, 1);
            for (int k = 0; k < N; ++k) planes[k] = rowAt(planes[k], srcStep, 1);
        }
        if (stream) _mm_sfence();
        return resultOk;
    }
#endif
    const Merge<N, T> kernel{};
    for (int32_t y = 0; y < h; ++y) {
        kernel.row(planes, pDst, w, stream);
        pDst = rowAt(pDst, dstStep, 1);
        for (int k = 0; k < N; ++k) planes[k] = rowAt(planes[k], srcStep, 1);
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
    const ResultCode r = splitImage<3>(pSrc, srcStep, pDst, dstStep, roi);
#if QX_LEVEL >= 3
    // Some of the split paths return with the upper register halves still in
    // use, which would slow the caller's SSE code: clear them here.
    _mm256_zeroupper();
#endif
    return r;
}

ResultCode QXIP_CALL zebiCopy_8u_C4P4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* const pDst[4], int32_t dstStep, RegionSize roi) {
    const ResultCode r = splitImage<4>(pSrc, srcStep, pDst, dstStep, roi);
#if QX_LEVEL >= 3
    // As for the three-channel split: the upper register halves are cleared
    // on every path before the caller's code runs again.
    _mm256_zeroupper();
#endif
    return r;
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

// ---- the kernel set of this level --------------------------------------------------------

namespace {
#if QX_LEVEL >= 4
void loadPartial128To(const uint8_t* p, int32_t n, uint8_t* out) { store16(out, loadPartial128(p, n)); }
void storePartial128From(uint8_t* p, const uint8_t* v, int32_t n) { storePartial128(p, load16(v), n); }
void loadPartial256To(const uint8_t* p, int32_t n, uint8_t* out) { store32(out, loadPartial256(p, n)); }
void storePartial256From(uint8_t* p, const uint8_t* v, int32_t n) { storePartial256(p, load32(v), n); }
#endif
}  // namespace

const PlanarKernelSet planarKernels = {
#if QX_LEVEL <= 1
    channelToPlane<uint16_t, 3>, channelToPlaneNt<uint16_t, 3>, channelToPlane<uint16_t, 4>, channelToPlaneNt<uint16_t, 4>,
    channelToPlane<uint32_t, 3>, channelToPlaneNt<uint32_t, 3>, channelToPlane<uint32_t, 4>, channelToPlaneNt<uint32_t, 4>,
    channelToPlane8<3>, channelToPlane8<4>,
#if QX_LEVEL == 0
    mergeWords<uint16_t, 3>, mergeWords<uint16_t, 4>,
#else
    nullptr, nullptr,
#endif
    mergeWords<uint32_t, 3>, mergeWords<uint32_t, 4>, mergeP3C3Image8,
#else
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr,
#endif
#if QX_LEVEL >= 4
    loadPartial128To, storePartial128From, loadPartial256To, storePartial256From,
    splitC3P3Partial8, splitC4P4Partial8, mergeP3C3Partial8, mergeP3C3Partial16,
#else
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
#endif
};

QX_LEVEL_END
