// Channel reorder of interleaved pixels: destination channel k of every
// pixel receives source channel dstOrder[k]. Every pixel (every vector block)
// is read before any of it is written, so the in-place forms and repeated
// order entries give new[k] = old[dstOrder[k]].
#include "layout_common.h"

#include <array>
#include <utility>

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

// Level 0 reorders whole rows pixel by pixel; two pixels per pass there
// (each still read whole before it is written) ran about a quarter faster on
// large frames. The other levels only finish rows this way.
#if QX_LEVEL == 0
#define QX_PIXELS1_UNROLL _Pragma("GCC unroll 2")
#else
#define QX_PIXELS1_UNROLL
#endif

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
            const uint8_t* ps = reinterpret_cast<const uint8_t*>(elementAt(s, i, N));
            uint8_t* pd = reinterpret_cast<uint8_t*>(elementAt(d, i, N));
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
            const uint8_t* ps = reinterpret_cast<const uint8_t*>(elementAt(s, i, N));
            uint8_t* pd = reinterpret_cast<uint8_t*>(elementAt(d, i, N));
            __m128i in[V], out[V], old[V];
            QX_UNROLL for (int q = 0; q < V; ++q) in[q] = load16(ps + 16 * q);
            if (Moved < N)
                QX_UNROLL for (int q = 0; q < V; ++q) old[q] = _mm_and_si128(keep, load16(pd + 16 * q));
            if constexpr (Moved < N) {
                map.apply(in, out);
                QX_UNROLL for (int q = 0; q < V; ++q) store16(pd + 16 * q, _mm_or_si128(out[q], old[q]));
            } else {
                // Every load of the group is done; each output is stored as
                // soon as it is formed, keeping few vectors live.
                QX_UNROLL for (int q = 0; q < V; ++q) store16(pd + 16 * q, map.output(in, q));
            }
        }
#endif
        pixels1(s, d, i, n);
    }

    // Pixels from..n-1 one at a time, each read whole before it is written
    // (the samples stay in registers).
    void pixels1(const T* s, T* d, int32_t from, int32_t n) const {
        const int32_t o0 = order[0], o1 = order[1], o2 = order[2], o3 = Moved == 4 ? order[Moved - 1] : 0;
        QX_PIXELS1_UNROLL for (int32_t i = from; i < n; ++i) {
            const T* p = elementAt(s, i, N);
            T* q = elementAt(d, i, N);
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
        const int64_t rowBytes = int64_t(N * sizeof(T)) * w;
        const bool joined = join && srcStep == rowBytes && dstStep == rowBytes && int64_t(w) * h <= 0x7FFFFFFF;
        eachRow(pSrc, srcStep, pDst, dstStep, w, h, joined, [this](const T* s, T* d, int32_t n) { row(s, d, n); });
    }

    // Rows of a source and a destination that share their first pixel but not
    // their step: pixel by pixel in ascending order, as an in-place reorder.
    void sharedOrigin(const T* pSrc, int32_t srcStep, T* pDst, int32_t dstStep, int32_t w, int32_t h) const {
        for (int32_t y = 0; y < h; ++y) {
            pixels1(pSrc, pDst, 0, w);
            pSrc = rowAt(pSrc, srcStep, 1);
            pDst = rowAt(pDst, dstStep, 1);
        }
    }
};

#if QX_LEVEL == 0
// ---- level 0: word-assembled blocks of four three-byte pixels ----------------------

inline bool isReverseOrder(const int32_t* o) { return o[0] == 2 && o[1] == 1 && o[2] == 0; }

// Bytes j0..j0+3 of a 12-byte block as one little-endian word, byte j taken
// from get(j).
template <class Get>
inline uint32_t word4(Get get, int j0) {
    return uint32_t(get(j0)) | uint32_t(get(j0 + 1)) << 8 | uint32_t(get(j0 + 2)) << 16 | uint32_t(get(j0 + 3)) << 24;
}

// Bytes 0 and 2 of every pixel of a run of n bytes exchanged in place: single
// pixels until the pointer is a multiple of 4, then blocks of four pixels as
// three 32-bit loads and stores, then the remaining pixels.
void reverseC3Row8u(uint8_t* p, int32_t n) {
    int32_t i = 0;
    auto one = [p](int32_t j) {
        const uint8_t a = p[j];
        p[j] = p[j + 2];
        p[j + 2] = a;
    };
    for (; i < n && addr(p + i) % 4 != 0; i += 3) one(i);
    // Pixels P0..P3 of a block, channels 0-2, lie in the words as
    // a = P0.0 P0.1 P0.2 P1.0, b = P1.1 P1.2 P2.0 P2.1, c = P2.2 P3.0 P3.1 P3.2
    // (lowest byte first). A byte reversal of a holds P0 reversed above its
    // low byte and one of c holds P3 reversed below its high byte; the bytes
    // between come from b and the words' far ends. The loop counts one
    // index up to zero from below the blocks' end, so that the block's three
    // words, the index and the end stay in registers.
    const int32_t blocks = (n - i) / 12;
    uint32_t* const end = reinterpret_cast<uint32_t*>(p + i + 12 * blocks);
    for (int32_t k = -3 * blocks; k != 0; k += 3) {
        uint32_t* q = end + k;
        const uint32_t a = loadAs(q), b = loadAs(q + 1), c = loadAs(q + 2);
        storeAs(q, __builtin_bswap32(a) >> 8 | (b & 0xFF00u) << 16);
        storeAs(q + 1, (b & 0xFF0000FFu) | (a >> 16 & 0xFF00u) | (c & 0xFFu) << 16);
        storeAs(q + 2, __builtin_bswap32(c) << 8 | (b >> 16 & 0xFFu));
    }
    for (i += 12 * blocks; i < n; i += 3) one(i);
}

// Distinct buffers, n bytes of three-byte pixels: destination byte 3x+k is
// source byte 3x+order[k]. Single pixels until the destination is a multiple
// of 4, then blocks of four pixels written as three 32-bit stores.
void gatherC3Row8u(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, uint8_t* d, int32_t n) {
    const uint8_t* src[3] = {s0, s1, s2};
    int32_t i = 0;
    auto one = [&](int32_t j) {
        const uint8_t a = s0[j], b = s1[j], c = s2[j];
        d[j] = a, d[j + 1] = b, d[j + 2] = c;
    };
    for (; i < n && addr(d + i) % 4 != 0; i += 3) one(i);
    for (; i + 12 <= n; i += 12) {
        auto get = [&](int j) { return src[j % 3][i + j - j % 3]; };
        uint32_t* q = reinterpret_cast<uint32_t*>(d + i);
        storeAs(q, word4(get, 0));
        storeAs(q + 1, word4(get, 4));
        storeAs(q + 2, word4(get, 8));
    }
    for (; i < n; i += 3) one(i);
}

// Distinct buffers, n bytes of four-byte pixels: bytes 0 to 2 of every
// destination pixel from the three source pointers, four pixels per block;
// byte 3 is never addressed. Each pixel's three bytes are read, then
// written: a block staged whole would hold twelve bytes, more than the
// general registers of a 32-bit target, and go through the stack.
void gatherAC4Row8u(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, uint8_t* d, int32_t n) {
    auto one = [&](int32_t j) {
        const uint8_t a = s0[j], b = s1[j], c = s2[j];
        d[j] = a, d[j + 1] = b, d[j + 2] = c;
    };
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        one(i);
        one(i + 4);
        one(i + 8);
        one(i + 12);
    }
    for (; i < n; i += 4) one(i);
}

// Order 2, 1, 0 of four-byte pixels between distinct 4-byte aligned buffers.
// Single pixels (bytes 0 to 2) until the destination is a multiple of 16;
// then aligned blocks of eight pixels when the source is aligned too, else
// blocks of four with the source read as 32-bit words. A block's pixels are
// the source pixels with bytes 0 and 2 exchanged and the destination's own
// byte 3, stored whole.
void reverseAC4Row8u(const uint8_t* s, uint8_t* d, int32_t n) {
    int32_t i = 0;
    auto one = [&](int32_t j) {
        const uint8_t a = s[j + 2], b = s[j + 1], c = s[j];
        d[j] = a, d[j + 1] = b, d[j + 2] = c;
    };
    const __m128i middle = _mm_set1_epi32(0x0000FF00), low = _mm_set1_epi32(0xFF), top = _mm_set1_epi32(int32_t(0xFF000000u));
    auto swapped = [&](__m128i v, __m128i old) {
        const __m128i outer = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, low), 16), _mm_and_si128(_mm_srli_epi32(v, 16), low));
        return _mm_or_si128(_mm_or_si128(outer, _mm_and_si128(v, middle)), _mm_and_si128(old, top));
    };
    for (; i < n && addr(d + i) % 16 != 0; i += 4) one(i);
    if (addr(s + i) % 16 == 0) {
        for (; i + 32 <= n; i += 32) {
            __m128i* q = reinterpret_cast<__m128i*>(d + i);
            const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(s + i + 16));
            _mm_store_si128(q, swapped(a, _mm_load_si128(q)));
            _mm_store_si128(q + 1, swapped(b, _mm_load_si128(q + 1)));
        }
    } else {
        for (; i + 16 <= n; i += 16) {
            const uint32_t* w = reinterpret_cast<const uint32_t*>(s + i);
            const __m128i v = _mm_setr_epi32(int32_t(loadAs(w)), int32_t(loadAs(w + 1)), int32_t(loadAs(w + 2)),
                                             int32_t(loadAs(w + 3)));
            __m128i* q = reinterpret_cast<__m128i*>(d + i);
            _mm_store_si128(q, swapped(v, _mm_load_si128(q)));
        }
    }
    for (; i < n; i += 4) one(i);
}

// The level-0 three-channel reorder: in place (2, 1, 0 by exchange, other
// orders pixel by pixel) or between distinct buffers by gathering.
void swapC3Level0(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, int32_t w, int32_t h,
                  const int32_t* order, bool inPlace) {
    if (byteCount(w, 3) > 0x7FFFFFFF) {
        // Rows past 2^31 - 1 bytes, whose byte counts the kernels cannot
        // hold: each row in pieces of whole pixels.
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* s = rowAt(pSrc, srcStep, y);
            uint8_t* d = rowAt(pDst, dstStep, y);
            inPixelPieces<3>(s, d, w, [&](const uint8_t* ps, uint8_t* pd, int32_t count) {
                swapC3Level0(ps, 0, pd, 0, count, 1, order, inPlace);
            });
        }
        return;
    }
    const int32_t rowBytes = 3 * w;
    const bool fits = int64_t(rowBytes) * h <= 0x7FFFFFFF;
    if (inPlace) {
        const bool joined = dstStep == rowBytes && fits;
        if (isReverseOrder(order)) {
            eachRow(pDst, dstStep, pDst, dstStep, rowBytes, h, joined, [](const uint8_t*, uint8_t* d, int32_t n) {
                reverseC3Row8u(d, n);
            });
        } else {
            const Reorder<3, uint8_t, 3> r(order);
            eachRow(pDst, dstStep, pDst, dstStep, w, h, joined, [&r](const uint8_t* s, uint8_t* d, int32_t n) {
                r.pixels1(s, d, 0, n);
            });
        }
        return;
    }
    const bool joined = srcStep == rowBytes && dstStep == rowBytes && fits;
    eachRow(pSrc, srcStep, pDst, dstStep, rowBytes, h, joined, [order](const uint8_t* s, uint8_t* d, int32_t n) {
        gatherC3Row8u(s + order[0], s + order[1], s + order[2], d, n);
    });
}

// The level-0 AC4 reorder: the same pointer reorders in place pixel by pixel;
// distinct buffers take the 2, 1, 0 kernel for small aligned images and the
// gathering kernel otherwise.
void swapAC4Level0(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, int32_t w, int32_t h,
                   const int32_t* order) {
    if (byteCount(w, 4) > 0x7FFFFFFF) {
        // Rows past 2^31 - 1 bytes: each row in pieces of whole pixels (the
        // same pointer stays the same pointer, so in place stays in place).
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* s = rowAt(pSrc, srcStep, y);
            uint8_t* d = rowAt(pDst, dstStep, y);
            inPixelPieces<4>(s, d, w, [&](const uint8_t* ps, uint8_t* pd, int32_t count) {
                swapAC4Level0(ps, 0, pd, 0, count, 1, order);
            });
        }
        return;
    }
    const int32_t rowBytes = 4 * w;
    const bool fits = int64_t(rowBytes) * h <= 0x7FFFFFFF;
    if (pSrc == pDst) {
        const Reorder<4, uint8_t, 3> r(order);
        const bool joined = fits && ((srcStep == rowBytes && dstStep == rowBytes) || h == 1);
        eachRow(pSrc, srcStep, pDst, dstStep, w, h, joined, [&r](const uint8_t* s, uint8_t* d, int32_t n) {
            r.pixels1(s, d, 0, n);
        });
        return;
    }
    const bool joined = srcStep == rowBytes && dstStep == rowBytes && fits;
    // The size test is a 32-bit product, as wide images wrap it.
    const int32_t bytes = int32_t(uint32_t(rowBytes) * uint32_t(h));
    if (isReverseOrder(order) && bytes < 160000 && addr(pSrc) % 4 == 0 && addr(pDst) % 4 == 0 && srcStep % 4 == 0 &&
        dstStep % 4 == 0) {
        eachRow(pSrc, srcStep, pDst, dstStep, rowBytes, h, joined, [](const uint8_t* s, uint8_t* d, int32_t n) {
            reverseAC4Row8u(s, d, n);
        });
    } else {
        eachRow(pSrc, srcStep, pDst, dstStep, rowBytes, h, joined, [order](const uint8_t* s, uint8_t* d, int32_t n) {
            gatherAC4Row8u(s + order[0], s + order[1], s + order[2], d, n);
        });
    }
}
#endif

#if QX_LEVEL == 4
// ---- level 4: one code path per order of three-byte pixels ---------------------------

// Masks of one order: output vector o of a 48-byte group from input vector i.
struct C3OrderMasks {
    int8_t m[9][16];
    bool used[9];
};
constexpr C3OrderMasks c3OrderMasks(int a, int b, int c) {
    C3OrderMasks r{};
    for (int o = 0; o < 3; ++o)
        for (int i = 0; i < 3; ++i) {
            r.used[3 * o + i] = false;
            for (int l = 0; l < 16; ++l) {
                const int out = 16 * o + l, ch = out % 3;
                const int src = out - ch + (ch == 0 ? a : (ch == 1 ? b : c)) - 16 * i;
                const bool in = src >= 0 && src < 16;
                r.m[3 * o + i][l] = static_cast<int8_t>(in ? src : -1);
                if (in) r.used[3 * o + i] = true;
            }
        }
    return r;
}

// n pixels in the order A, B, C: groups of 16 pixels (three unaligned loads,
// fixed shuffles combined by OR, three unaligned stores), then pixels two at
// a time and a last one.
template <int A, int B, int C>
void permuteC3Fixed(const uint8_t* s, uint8_t* d, int32_t n) {
    static constexpr C3OrderMasks M = c3OrderMasks(A, B, C);
    __m128i mask[9];
    QX_UNROLL for (int k = 0; k < 9; ++k) mask[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(M.m[k]));
    // One group: three loads, then each output stored as it is formed.
    auto group = [&](const uint8_t* ps, uint8_t* pd) {
        const __m128i in[3] = {load16(ps), load16(ps + 16), load16(ps + 32)};
        QX_UNROLL for (int o = 0; o < 3; ++o) {
            __m128i v = _mm_setzero_si128();
            QX_UNROLL for (int i = 0; i < 3; ++i) if (M.used[3 * o + i]) v = _mm_or_si128(v, _mm_shuffle_epi8(in[i], mask[3 * o + i]));
            store16(pd + 16 * o, v);
        }
    };
    // Two groups per pass: with one group per pass this level ran about a
    // third slower on large frames, behind the levels below it.
    int32_t x = pairedBlocks<16>(0, n, [&](int32_t at) { group(elementAt(s, at, 3), elementAt(d, at, 3)); });
    for (; x + 2 <= n; x += 2) {
        const uint8_t* p = elementAt(s, x, 3);
        const uint8_t a0 = p[A], b0 = p[B], c0 = p[C], a1 = p[3 + A], b1 = p[3 + B], c1 = p[3 + C];
        uint8_t* q = elementAt(d, x, 3);
        q[0] = a0, q[1] = b0, q[2] = c0, q[3] = a1, q[4] = b1, q[5] = c1;
    }
    if (x < n) {
        const uint8_t* p = elementAt(s, x, 3);
        const uint8_t a0 = p[A], b0 = p[B], c0 = p[C];
        uint8_t* q = elementAt(d, x, 3);
        q[0] = a0, q[1] = b0, q[2] = c0;
    }
}

// The identity order copies the bytes: 48-byte blocks, then the rest.
void copyC3Pixels(const uint8_t* s, uint8_t* d, int32_t n) {
    const int32_t bytes = 3 * n;
    int32_t i = 0;
    for (; i + 48 <= bytes; i += 48) {
        const __m256i a = load32(s + i);
        const __m128i b = load16(s + i + 32);
        store32(d + i, a);
        store16(d + i + 32, b);
    }
    memcpy(d + i, s + i, size_t(bytes - i));
}

using C3PixelsFn = void (*)(const uint8_t*, uint8_t*, int32_t);
template <int K>
constexpr C3PixelsFn c3PathFor() {
    if constexpr (K == 5) return copyC3Pixels;  // 0, 1, 2
    else return permuteC3Fixed<K / 9, K / 3 % 3, K % 3>;
}
template <int... K>
constexpr std::array<C3PixelsFn, 27> c3Paths(std::integer_sequence<int, K...>) {
    return {c3PathFor<K>()...};
}
// Indexed by 9 * order[0] + 3 * order[1] + order[2].
constexpr std::array<C3PixelsFn, 27> kC3Paths = c3Paths(std::make_integer_sequence<int, 27>{});
#endif

}  // namespace

ResultCode QXIP_CALL zebiSwapChannels_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                             RegionSize roi, const int32_t dstOrder[3]) {
    if (pSrc == nullptr || pDst == nullptr || dstOrder == nullptr) return resultNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    if (srcStep == 0 || dstStep == 0) return resultBadStep;
    if (!orderValid<3>(dstOrder, 2)) return resultBadChannelIndex;
#if QX_LEVEL == 0
    swapC3Level0(pSrc, srcStep, pDst, dstStep, roi.width, roi.height, dstOrder, pSrc == pDst);
    return resultOk;
#else
#if QX_LEVEL == 4
    if (pSrc != pDst) {
        const C3PixelsFn path = kC3Paths[9 * dstOrder[0] + 3 * dstOrder[1] + dstOrder[2]];
        const int32_t w = roi.width, h = roi.height;
        const bool joined = srcStep == int64_t(3) * w && dstStep == int64_t(3) * w && int64_t(w) * h <= 0x7FFFFFFF;
        // copyC3Pixels counts bytes: pieces keep that count within 32 bits.
        eachRow(pSrc, srcStep, pDst, dstStep, w, h, joined, [path](const uint8_t* s, uint8_t* d, int32_t n) {
            inPixelPieces<3>(s, d, n, path);
        });
        return resultOk;
    }
#endif
    const Reorder<3, uint8_t, 3> r(dstOrder);
    // The same pointer reorders the destination rows in place.
    if (pSrc == pDst) srcStep = dstStep;
    r.image(pSrc, srcStep, pDst, dstStep, roi.width, roi.height, true);
    return resultOk;
#endif
}

ResultCode QXIP_CALL zebiSwapChannels_8u_C3IR(uint8_t* pSrcDst, int32_t step, RegionSize roi, const int32_t dstOrder[3]) {
    if (pSrcDst == nullptr) return resultNullPointer;
    if (step == 0) return resultBadStep;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    if (dstOrder == nullptr) return resultNullPointer;
    if (!orderValid<3>(dstOrder, 2)) return resultBadChannelIndex;
#if QX_LEVEL == 0
    swapC3Level0(pSrcDst, step, pSrcDst, step, roi.width, roi.height, dstOrder, true);
#else
    const Reorder<3, uint8_t, 3> r(dstOrder);
    r.image(pSrcDst, step, pSrcDst, step, roi.width, roi.height, true);
#endif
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
#if QX_LEVEL == 0
    swapAC4Level0(pSrc, srcStep, pDst, dstStep, roi.width, roi.height, dstOrder);
    return resultOk;
#endif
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
