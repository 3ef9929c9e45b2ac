// Copies of single channels between one- and multi-channel images, and of
// the colour bytes of four-channel pixels, for 8-bit and 16-bit samples.
// A multi-channel pointer already points at the channel of interest; no byte
// of a row is touched before that channel byte of its first pixel or after
// the channel byte of its last pixel.
#include "layout_channels_kernels.h"
#include "layout_common.h"

QX_LEVEL_BEGIN
namespace {
using namespace layout;

// ---- argument checks shared by all channel copies --------------------------

inline ResultCode checkCopy(const void* pSrc, const void* pDst, RegionSize roi) {
    if (pSrc == nullptr || pDst == nullptr) return resultNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    return resultOk;
}

// ---- scalar rows ---------------------------------------------------------------

// n elements of `size` T each, from src at stride srcStride elements to dst at
// dstStride elements, two at a time and then the odd last one.
template <class T, int Size>
inline void stridedRow(const T* s, int32_t srcStride, T* d, int32_t dstStride, int32_t n) {
    int32_t j = 0;
    // Unrolled so that the short loop body's placement in the binary (a
    // fetch-block boundary inside it) cannot double its cost.
    QX_UNROLL for (; j + 2 <= n; j += 2) {
        for (int c = 0; c < Size; ++c) storeAs(elementAt(d, j, dstStride) + c, loadAs(elementAt(s, j, srcStride) + c));
        for (int c = 0; c < Size; ++c) storeAs(elementAt(d, j + 1, dstStride) + c, loadAs(elementAt(s, j + 1, srcStride) + c));
    }
    if (j < n)
        for (int c = 0; c < Size; ++c) storeAs(elementAt(d, j, dstStride) + c, loadAs(elementAt(s, j, srcStride) + c));
}

// Whether w*h fits a signed 32-bit count.
inline bool fits32(int32_t w, int32_t h) { return int64_t(w) * h <= 0x7FFFFFFF; }

// ---- 8-bit row kernels of every level ----------------------------------------------

// Channel bytes of 4-byte pixels from a packed row: 16 pixels per step while
// a 17th exists, so the 64-byte loads end inside the row; two steps a pass,
// since the loop of one (15 instructions) ran up to 1.17 times slower from
// the start of a cache line, where the library's loops begin.
void copyC4C1Row(const uint8_t* s, uint8_t* d, int32_t n) {
    int32_t j = 0;
    const __m128i low = _mm_set1_epi32(0xFF);
    j = pairedBlocks<16, 1>(j, n, [&](int32_t at) {
        const uint8_t* p = elementAt(s, at, 4);
        __m128i a = _mm_packs_epi32(_mm_and_si128(load16(p), low), _mm_and_si128(load16(p + 16), low));
        __m128i b = _mm_packs_epi32(_mm_and_si128(load16(p + 32), low), _mm_and_si128(load16(p + 48), low));
        store16(d + at, _mm_packus_epi16(a, b));
    });
    for (; j < n; ++j) d[j] = elementAt(s, j, 4)[0];
}

// One-channel bytes into the channel byte of 4-byte pixels. Only those
// bytes are stored (one at a time), so another thread may write the other
// channels meanwhile: single pixels until the source is 4-byte aligned, then
// 8 pixels per step from two 4-byte source words, then single pixels.
void copyC1C4Row(const uint8_t* s, uint8_t* d, int32_t n) {
    int32_t j = 0;
    for (; j < n && addr(s + j) % 4 != 0; ++j) elementAt(d, j, 4)[0] = s[j];
    // The block loop counts one index up to zero from below the blocks' end
    // and shifts each word down in place: with more live values the 32-bit
    // target runs out of registers and keeps the loop counter in memory, one
    // store-to-load round trip per step.
    const int32_t blocks = (n - j) / 8;
    const uint8_t* const pEnd = s + j + 8 * blocks;
    uint8_t* const qEnd = elementAt(d, j + 8 * blocks, 4);
    for (int32_t i = -8 * blocks; i != 0; i += 8) {
        uint32_t a = loadAs(reinterpret_cast<const uint32_t*>(pEnd + i));
        uint32_t b = loadAs(reinterpret_cast<const uint32_t*>(pEnd + i + 4));
        uint8_t* q = elementAt(qEnd, i, 4);
        q[0] = static_cast<uint8_t>(a);
        q[4] = static_cast<uint8_t>(a >> 8);
        a >>= 16;
        q[8] = static_cast<uint8_t>(a);
        q[12] = static_cast<uint8_t>(a >> 8);
        q[16] = static_cast<uint8_t>(b);
        q[20] = static_cast<uint8_t>(b >> 8);
        b >>= 16;
        q[24] = static_cast<uint8_t>(b);
        q[28] = static_cast<uint8_t>(b >> 8);
    }
    for (j += 8 * blocks; j < n; ++j) elementAt(d, j, 4)[0] = s[j];
}

// Bytes 0 to 2 of 4-byte pixels; n counts bytes. Byte 3 of the destination is
// read and written back unchanged in the vector steps.
void copyAC4Row(const uint8_t* s, uint8_t* d, int32_t n) {
    int32_t i = 0;
    // A destination off its 4-byte grid: pixel by pixel, byte 3 neither read
    // nor written. The pixel's four source bytes come in one load; bytes 0
    // and 1 go out as a 16-bit word, byte 2 alone (two stores instead of
    // three, which is what bounds this loop).
    if (addr(d) % 4 != 0) {
        const uint8_t* const end = s + n / 4 * 4;
        for (; s != end; s += 4, d += 4) {
            const uint32_t v = loadAs(reinterpret_cast<const uint32_t*>(s));
            storeAs(reinterpret_cast<uint16_t*>(d), static_cast<uint16_t>(v));
            d[2] = static_cast<uint8_t>(v >> 16);
        }
        return;
    }
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
#if QX_LEVEL >= 4
    const __m256i colour2 = _mm256_broadcastsi128_si256(colour);
    for (; i + 64 <= n; i += 64) {
        const __m256i a = load32(s + i), b = load32(s + i + 32);
        const __m256i da = load32(d + i), db = load32(d + i + 32);
        store32(d + i, _mm256_blendv_epi8(da, a, colour2));
        store32(d + i + 32, _mm256_blendv_epi8(db, b, colour2));
    }
#endif
    i = pairedBlocks<32>(i, n, [&](int32_t at) {
        const __m128i a = load16(s + at), b = load16(s + at + 16);
        const __m128i da = load16(d + at), db = load16(d + at + 16);
        store16(d + at, _mm_or_si128(_mm_and_si128(a, colour), _mm_andnot_si128(colour, da)));
        store16(d + at + 16, _mm_or_si128(_mm_and_si128(b, colour), _mm_andnot_si128(colour, db)));
    });
    for (; i < n; i += 4) {
        d[i] = s[i];
        d[i + 1] = s[i + 1];
        d[i + 2] = s[i + 2];
    }
}

#if QX_LEVEL >= 1
// ---- byte-shuffle kernels of levels 1 to 4 --------------------------------------------

// Shuffle mask from 16 indexes (negative: zero lane).
inline __m128i mask16(const int8_t (&m)[16]) { return load16(m); }

// Every third byte of 48 bytes: 16 channel bytes, 16 pixels per step while a
// 17th exists (the last two bytes read belong to it).
void copyC3C1Row(const uint8_t* s, uint8_t* d, int32_t n) {
    static const int8_t m0[16] = {0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    static const int8_t m1[16] = {-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1};
    static const int8_t m2[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13};
    const __m128i k0 = mask16(m0), k1 = mask16(m1), k2 = mask16(m2);
    int32_t j = 0;
    for (; j + 17 <= n; j += 16) {
        const uint8_t* p = elementAt(s, j, 3);
        const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(load16(p), k0), _mm_shuffle_epi8(load16(p + 16), k1)),
                                       _mm_shuffle_epi8(load16(p + 32), k2));
        store16(d + j, v);
    }
    for (; j < n; ++j) d[j] = elementAt(s, j, 3)[0];
}

// 16 one-channel bytes into every third byte of 48 destination bytes, the
// other bytes kept; while a 17th pixel exists.
void copyC1C3Row(const uint8_t* s, uint8_t* d, int32_t n) {
    static const int8_t m0[16] = {0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5};
    static const int8_t m1[16] = {-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1};
    static const int8_t m2[16] = {-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1};
    const __m128i k[3] = {mask16(m0), mask16(m1), mask16(m2)};
    int32_t j = pairedBlocks<16, 1>(0, n, [&](int32_t at) {
        const __m128i v = load16(s + at);
        uint8_t* q = elementAt(d, at, 3);
        for (int part = 0; part < 3; ++part) {
            // Lanes the shuffle fills have a non-negative index: keep the others.
            const __m128i fill = _mm_cmpgt_epi8(k[part], _mm_set1_epi8(-1));
            const __m128i old = _mm_andnot_si128(fill, load16(q + 16 * part));
            store16(q + 16 * part, _mm_or_si128(old, _mm_shuffle_epi8(v, k[part])));
        }
    });
    for (; j < n; ++j) elementAt(d, j, 3)[0] = s[j];
}

// Samples 0 to 2 of four-sample pixels to three-sample pixels, E bytes per
// sample; 64 source bytes per step.
template <int E>
void copyAC4C3Row(const uint8_t* s, uint8_t* d, int32_t n) {
    constexpr int32_t px = 16 / E;
    const __m128i k = E == 1 ? _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1)
                             : _mm_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
    int32_t j = 0;
    for (; j + px <= n; j += px) {
        const uint8_t* p = elementAt(s, j, 4 * E);
        const __m128i a = _mm_shuffle_epi8(load16(p), k), b = _mm_shuffle_epi8(load16(p + 16), k);
        const __m128i c = _mm_shuffle_epi8(load16(p + 32), k), e = _mm_shuffle_epi8(load16(p + 48), k);
        uint8_t* q = elementAt(d, j, 3 * E);
        store16(q, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        store16(q + 16, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        store16(q + 32, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(e, 4)));
    }
    using T = typename std::conditional<E == 1, uint8_t, uint16_t>::type;
    stridedRow<T, 3>(reinterpret_cast<const T*>(elementAt(s, j, 4 * E)), 4, reinterpret_cast<T*>(elementAt(d, j, 3 * E)), 3, n - j);
}

// Three-sample pixels into samples 0 to 2 of four-sample pixels, E bytes per
// sample. The vector steps rewrite sample 3 of each pixel with the value just
// read; a destination off the pixel grid (4 bytes, or 8 for 16-bit samples)
// is written sample by sample, sample 3 neither read nor written.
template <int E>
void copyC3AC4Row(const uint8_t* s, uint8_t* d, int32_t n) {
    using T = typename std::conditional<E == 1, uint8_t, uint16_t>::type;
    int32_t j = 0;
    if (addr(d) % (4 * E) == 0) {
        const __m128i k = E == 1 ? _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1)
                                 : _mm_setr_epi8(0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 8, 9, 10, 11, -1, -1);
        const __m128i alpha = E == 1 ? _mm_set1_epi32(static_cast<int32_t>(0xFF000000u))
                                     : _mm_set_epi32(static_cast<int32_t>(0xFFFF0000u), 0, static_cast<int32_t>(0xFFFF0000u), 0);
#if QX_LEVEL >= 4
        // 32 destination bytes per vector: source bytes 0..11 in the low
        // lane, 12..23 in the high lane; the 16-byte loads end 4 bytes past
        // the block, inside the pixels that follow it.
        constexpr int32_t px2 = 8 / E, after = E == 1 ? 2 : 1;
        const __m256i k2 = _mm256_broadcastsi128_si256(k), alpha2 = _mm256_broadcastsi128_si256(alpha);
        for (; j + px2 + after <= n; j += px2) {
            const uint8_t* p = elementAt(s, j, 3 * E);
            uint8_t* q = elementAt(d, j, 4 * E);
            const __m256i v = _mm256_shuffle_epi8(load2x16(p, p + 12), k2);
            store32(q, _mm256_or_si256(v, _mm256_and_si256(load32(q), alpha2)));
        }
#endif
        constexpr int32_t px = 16 / E;
        for (; j + px <= n; j += px) {
            const uint8_t* p = elementAt(s, j, 3 * E);
            const __m128i v0 = load16(p), v1 = load16(p + 16), v2 = load16(p + 32);
            const __m128i part[4] = {v0, _mm_alignr_epi8(v1, v0, 12), _mm_alignr_epi8(v2, v1, 8), _mm_srli_si128(v2, 4)};
            uint8_t* q = elementAt(d, j, 4 * E);
            for (int i = 0; i < 4; ++i)
                store16(q + 16 * i, _mm_or_si128(_mm_shuffle_epi8(part[i], k), _mm_and_si128(load16(q + 16 * i), alpha)));
        }
    } else if constexpr (E == 1) {
        // Off the grid: each pixel's three bytes from one 4-byte load (its
        // fourth byte belongs to the next source pixel, so not for the last
        // one), stored as a 16-bit word and a byte.
        QX_UNROLL for (; j + 1 < n; ++j) {
            const uint32_t v = loadAs(reinterpret_cast<const uint32_t*>(elementAt(s, j, 3)));
            storeAs(reinterpret_cast<uint16_t*>(elementAt(d, j, 4)), static_cast<uint16_t>(v));
            elementAt(d, j, 4)[2] = static_cast<uint8_t>(v >> 16);
        }
    }
    stridedRow<T, 3>(reinterpret_cast<const T*>(elementAt(s, j, 3 * E)), 3, reinterpret_cast<T*>(elementAt(d, j, 4 * E)), 4, n - j);
}
#endif

#if QX_LEVEL >= 4
// Fewer than 32 four-byte pixels to three-byte pixels, in pieces of 16, 8,
// 4, 2 and 1 pixels for the set bits of the count; each piece reads exactly
// its source pixels and writes exactly its destination bytes.
void copyAC4C3Piece(const uint8_t* s, uint8_t* d, int32_t count) {
    const __m128i k = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    if (count & 16) {
        copyAC4C3Row<1>(s, d, 16);
        s += 64;
        d += 48;
    }
    if (count & 8) {
        const __m128i a = _mm_shuffle_epi8(load16(s), k), b = _mm_shuffle_epi8(load16(s + 16), k);
        store16(d, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        store8(d + 16, _mm_srli_si128(b, 4));
        s += 32;
        d += 24;
    }
    if (count & 4) {
        const __m128i a = _mm_shuffle_epi8(load16(s), k);
        store8(d, a);
        storeAs(reinterpret_cast<uint32_t*>(d + 8), static_cast<uint32_t>(_mm_extract_epi32(a, 2)));
        s += 16;
        d += 12;
    }
    if (count & 2) {
        const uint64_t v = loadAs(reinterpret_cast<const uint64_t*>(s));
        storeAs(reinterpret_cast<uint32_t*>(d), static_cast<uint32_t>((v & 0xFFFFFF) | (v >> 8 & 0xFF000000u)));
        storeAs(reinterpret_cast<uint16_t*>(d + 4), static_cast<uint16_t>(v >> 40));
        s += 8;
        d += 6;
    }
    if (count & 1) {
        storeAs(reinterpret_cast<uint16_t*>(d), loadAs(reinterpret_cast<const uint16_t*>(s)));
        d[2] = s[2];
    }
}

// One row: pieces until the destination is 32-byte aligned, blocks of 32
// pixels (128 source bytes into three 32-byte stores), a piece for the rest.
void copyAC4C3RowL4(const uint8_t* s, uint8_t* d, int32_t n) {
    // 3 * 11 = 33: eleven pixels advance the destination by 1 modulo 32.
    int32_t head = static_cast<int32_t>((32 - addr(d) % 32) % 32 * 11 % 32);
    if (head > n) head = n;
    copyAC4C3Piece(s, d, head);
    s += 4 * head;
    d += 3 * head;
    n -= head;
    const __m256i k = _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    // Each shuffled vector holds its 24 bytes in words 0-2 and 4-6; these
    // permutations place them at their offsets within the 96 output bytes.
    const __m256i pa = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0), pb0 = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, 1);
    const __m256i pb1 = _mm256_setr_epi32(2, 4, 5, 6, 0, 0, 0, 0), pc1 = _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 2, 4);
    const __m256i pc2 = _mm256_setr_epi32(5, 6, 0, 0, 0, 0, 0, 0), pe2 = _mm256_setr_epi32(0, 0, 0, 1, 2, 4, 5, 6);
    for (; n >= 32; n -= 32, s += 128, d += 96) {
        const __m256i a = _mm256_shuffle_epi8(load32(s), k), b = _mm256_shuffle_epi8(load32(s + 32), k);
        const __m256i c = _mm256_shuffle_epi8(load32(s + 64), k), e = _mm256_shuffle_epi8(load32(s + 96), k);
        store32(d, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, pa), _mm256_permutevar8x32_epi32(b, pb0), 0xC0));
        store32(d + 32, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(b, pb1), _mm256_permutevar8x32_epi32(c, pc1), 0xF0));
        store32(d + 64, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(c, pc2), _mm256_permutevar8x32_epi32(e, pe2), 0xFC));
    }
    copyAC4C3Piece(s, d, n);
}

// The level-4 copy: rows joined only when both steps are gap-free and width
// and height are each below 0x8000.
void copyAC4C3L4(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, int32_t w, int32_t h) {
    const bool joined = w < 0x8000 && h < 0x8000 && srcStep == 4 * w && dstStep == 3 * w;
    eachRow(pSrc, srcStep, pDst, dstStep, w, h, joined, copyAC4C3RowL4);
}
#endif

// A scalar row of 8-bit pixels as a row kernel.
template <int SrcStride, int DstStride, int Size>
void stridedRow8(const uint8_t* s, uint8_t* d, int32_t n) {
    stridedRow<uint8_t, Size>(s, SrcStride, d, DstStride, n);
}

// ---- 16-bit channel copies ------------------------------------------------------------

// Whether [a, a+na) and [b, b+nb) share a byte.
inline bool overlaps(const void* a, int64_t na, const void* b, int64_t nb) {
    const int64_t pa = int64_t(addr(a)), pb = int64_t(addr(b));
    return pa < pb + nb && pb < pa + na;
}

#if QX_LEVEL >= 2
// 8 samples at stride N gathered into one vector; only those samples are read.
template <int N>
inline __m128i gather16(const uint16_t* s) {
    __m128i v = _mm_cvtsi32_si128(loadAs(s));
    v = _mm_insert_epi16(v, loadAs(s + N), 1);
    v = _mm_insert_epi16(v, loadAs(s + 2 * N), 2);
    v = _mm_insert_epi16(v, loadAs(s + 3 * N), 3);
    v = _mm_insert_epi16(v, loadAs(s + 4 * N), 4);
    v = _mm_insert_epi16(v, loadAs(s + 5 * N), 5);
    v = _mm_insert_epi16(v, loadAs(s + 6 * N), 6);
    return _mm_insert_epi16(v, loadAs(s + 7 * N), 7);
}
#endif

// One row (or run) of n samples: the level's block path when the byte ranges
// are disjoint, else the ascending sample-by-sample copy.
template <int SrcStride, int DstStride>
void channelRow16(const uint16_t* s, uint16_t* d, int32_t n) {
    const int64_t srcBytes = SrcStride == 1 ? 2 * int64_t(n) : 2 * SrcStride * int64_t(n) - 2 * (SrcStride - 1);
    const int64_t dstBytes = DstStride == 1 ? 2 * int64_t(n) : 2 * DstStride * int64_t(n) - 2 * (DstStride - 1);
    int32_t j = 0;
    // The blocks go two a pass: one 8-sample block is a loop body of some 70
    // bytes, just over one 64-byte fetch block, and with one block a pass
    // the scatters of levels 3 and 4 ran up to 1.2 times slower.
    if (n >= 7 && !overlaps(s, srcBytes, d, dstBytes)) {
#if QX_LEVEL >= 2
        if (DstStride == 1 && SrcStride > 1)
            j = pairedBlocks<8>(j, n, [&](int32_t at) { store16(d + at, gather16<SrcStride>(elementAt(s, at, SrcStride))); });
#endif
#if QX_LEVEL >= 3
        if (SrcStride == 1 && DstStride > 1) {
            j = pairedBlocks<8>(j, n, [&](int32_t at) {
                const __m128i v = load16(s + at);
                uint16_t* q = elementAt(d, at, DstStride);
                storeAs(q + 0, static_cast<uint16_t>(_mm_extract_epi16(v, 0)));
                storeAs(q + DstStride, static_cast<uint16_t>(_mm_extract_epi16(v, 1)));
                storeAs(q + 2 * DstStride, static_cast<uint16_t>(_mm_extract_epi16(v, 2)));
                storeAs(q + 3 * DstStride, static_cast<uint16_t>(_mm_extract_epi16(v, 3)));
                storeAs(q + 4 * DstStride, static_cast<uint16_t>(_mm_extract_epi16(v, 4)));
                storeAs(q + 5 * DstStride, static_cast<uint16_t>(_mm_extract_epi16(v, 5)));
                storeAs(q + 6 * DstStride, static_cast<uint16_t>(_mm_extract_epi16(v, 6)));
                storeAs(q + 7 * DstStride, static_cast<uint16_t>(_mm_extract_epi16(v, 7)));
            });
        }
#endif
    }
    // Ascending order: each sample is read right before it is written (the
    // unrolled loop keeps that order; it only saves loop overhead).
    QX_UNROLL for (; j < n; ++j) storeAs(elementAt(d, j, DstStride), loadAs(elementAt(s, j, SrcStride)));
}

template <int SrcStride, int DstStride>
ResultCode channelCopy16(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, RegionSize roi) {
    const ResultCode r = checkCopy(pSrc, pDst, roi);
    if (r != resultOk) return r;
    const int32_t w = roi.width, h = roi.height;
    bool joined = false;
    if (SrcStride == 4 && DstStride == 1) joined = int64_t(dstStep) == 2 * int64_t(w) && int64_t(srcStep) == 4 * int64_t(dstStep);
    if (SrcStride == 1 && DstStride == 4) joined = int64_t(srcStep) == 2 * int64_t(w) && int64_t(dstStep) == 4 * int64_t(srcStep);
    if (SrcStride == 3 || DstStride == 3) joined = false;
    eachRow(pSrc, srcStep, pDst, dstStep, w, h, joined && fits32(w, h), channelRow16<SrcStride, DstStride>);
    return resultOk;
}

}  // namespace

// ---- exports -----------------------------------------------------------------------

namespace {
// The checks, then the row kernel on every row, or once on the whole region
// when both steps equal srcJoin and dstJoin bytes per pixel times the width
// (srcJoin 0: never joined).
template <class Row>
ResultCode copyRows(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roi, int32_t srcJoin,
                    int32_t dstJoin, Row row) {
    const ResultCode r = checkCopy(pSrc, pDst, roi);
    if (r != resultOk) return r;
    const int32_t w = roi.width, h = roi.height;
    const bool joined = srcJoin > 0 && srcStep == int64_t(srcJoin) * w && dstStep == int64_t(dstJoin) * w &&
                        int64_t(w) * h * (srcJoin > dstJoin ? srcJoin : dstJoin) <= 0x7FFFFFFF;
    eachRow(pSrc, srcStep, pDst, dstStep, w, h, joined, row);
    return resultOk;
}
}  // namespace

// The byte-shuffle exports: scalar rows at level 0, joined shuffle kernels above.
#if QX_LEVEL == 0
#define QX_SHUFFLE_COPY(srcPx, dstPx, bytes, kernel) \
    copyRows(pSrc, srcStep, pDst, dstStep, roi, 0, 0, stridedRow8<srcPx, dstPx, bytes>)
#else
#define QX_SHUFFLE_COPY(srcPx, dstPx, bytes, kernel) copyRows(pSrc, srcStep, pDst, dstStep, roi, srcPx, dstPx, kernel)
#endif

ResultCode QXIP_CALL zebiCopy_8u_C1C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roi) {
    return QX_SHUFFLE_COPY(1, 3, 1, copyC1C3Row);
}
ResultCode QXIP_CALL zebiCopy_8u_C3C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roi) {
    return QX_SHUFFLE_COPY(3, 1, 1, copyC3C1Row);
}
ResultCode QXIP_CALL zebiCopy_8u_AC4C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roi) {
#if QX_LEVEL >= 4
    const ResultCode r = checkCopy(pSrc, pDst, roi);
    if (r != resultOk) return r;
    copyAC4C3L4(pSrc, srcStep, pDst, dstStep, roi.width, roi.height);
    return resultOk;
#else
    return QX_SHUFFLE_COPY(4, 3, 3, copyAC4C3Row<1>);
#endif
}
ResultCode QXIP_CALL zebiCopy_8u_C3AC4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roi) {
    return QX_SHUFFLE_COPY(3, 4, 3, copyC3AC4Row<1>);
}
#undef QX_SHUFFLE_COPY

ResultCode QXIP_CALL zebiCopy_8u_C1C4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roi) {
    return copyRows(pSrc, srcStep, pDst, dstStep, roi, 1, 4, copyC1C4Row);
}
ResultCode QXIP_CALL zebiCopy_8u_C4C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roi) {
    return copyRows(pSrc, srcStep, pDst, dstStep, roi, 4, 1, copyC4C1Row);
}
// One channel between three-channel images: scalar rows at every level.
ResultCode QXIP_CALL zebiCopy_8u_C3CR(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roi) {
    return copyRows(pSrc, srcStep, pDst, dstStep, roi, 0, 0, stridedRow8<3, 3, 1>);
}
ResultCode QXIP_CALL zebiCopy_8u_AC4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, RegionSize roi) {
    // The row kernel counts bytes: rows of more than 2^29 - 1 pixels go to it
    // in pieces, so that the count stays a 32-bit value.
    return copyRows(pSrc, srcStep, pDst, dstStep, roi, 4, 4, [](const uint8_t* s, uint8_t* d, int32_t n) {
        inPixelPieces<4>(s, d, n, [](const uint8_t* ps, uint8_t* pd, int32_t count) { copyAC4Row(ps, pd, 4 * count); });
    });
}

namespace {
#if QX_LEVEL >= 1
// The 16-bit forms of the four-to-three and three-to-four channel copies:
// rows joined when both steps are gap-free and the pixel count fits.
template <int SrcSamples, int DstSamples, void (*Row)(const uint8_t*, uint8_t*, int32_t)>
void copyColour16(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, int32_t w, int32_t h) {
    const bool joined = srcStep == int64_t(2 * SrcSamples) * w && dstStep == int64_t(2 * DstSamples) * w &&
                        int64_t(w) * h * 2 * (SrcSamples > DstSamples ? SrcSamples : DstSamples) <= 0x7FFFFFFF;
    eachRow(reinterpret_cast<const uint8_t*>(pSrc), srcStep, reinterpret_cast<uint8_t*>(pDst), dstStep, w, h, joined, Row);
}
#endif
}  // namespace

const ChannelKernelSet channelKernels = {
#if QX_LEVEL >= 1 && QX_LEVEL <= 3
    copyColour16<4, 3, copyAC4C3Row<2>>,
#else
    nullptr,
#endif
#if QX_LEVEL >= 1
    copyColour16<3, 4, copyC3AC4Row<2>>,
#else
    nullptr,
#endif
#if QX_LEVEL >= 4
    copyAC4C3L4,
    copyAC4C3Piece,
#else
    nullptr,
    nullptr,
#endif
};

ResultCode QXIP_CALL zebiCopy_16u_C1C3R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, RegionSize roi) {
    return channelCopy16<1, 3>(pSrc, srcStep, pDst, dstStep, roi);
}
ResultCode QXIP_CALL zebiCopy_16u_C1C4R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, RegionSize roi) {
    return channelCopy16<1, 4>(pSrc, srcStep, pDst, dstStep, roi);
}
ResultCode QXIP_CALL zebiCopy_16u_C3C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, RegionSize roi) {
    return channelCopy16<3, 1>(pSrc, srcStep, pDst, dstStep, roi);
}
ResultCode QXIP_CALL zebiCopy_16u_C4C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, RegionSize roi) {
    return channelCopy16<4, 1>(pSrc, srcStep, pDst, dstStep, roi);
}
ResultCode QXIP_CALL zebiCopy_16u_C3CR(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, RegionSize roi) {
    return channelCopy16<3, 3>(pSrc, srcStep, pDst, dstStep, roi);
}

QX_LEVEL_END
