// In-place mirror of 8-bit and 16-bit images about the horizontal axis, the
// vertical axis or both. Pixels move whole; in the AC4 form only bytes 0 to 2
// move and byte 3 of every pixel position keeps its value.
#include "layout_common.h"
#include "strips.h"

QX_LEVEL_BEGIN
namespace {
using namespace layout;

// A pixel layout: P bytes per pixel, and whether only bytes 0 to 2 move.
template <int P, bool Alpha>
struct Pixel {
    static constexpr int bytes = P;
    static constexpr int moved = Alpha ? 3 : P;
    // Pixels per 16-byte vector, or 0 where pixels do not tile a vector.
    static constexpr int perVector = (16 % P == 0) ? 16 / P : 0;

    static void exchange(uint8_t* a, uint8_t* b) {
        if constexpr (moved == 3) {
            const uint8_t a0 = a[0], a1 = a[1], a2 = a[2];
            a[0] = b[0], a[1] = b[1], a[2] = b[2];
            b[0] = a0, b[1] = a1, b[2] = a2;
        } else if constexpr (moved == 6) {
            uint32_t a0, b0;
            uint16_t a1, b1;
            memcpy(&a0, a, 4), memcpy(&a1, a + 4, 2), memcpy(&b0, b, 4), memcpy(&b1, b + 4, 2);
            memcpy(a, &b0, 4), memcpy(a + 4, &b1, 2), memcpy(b, &a0, 4), memcpy(b + 4, &a1, 2);
        } else {
            uint8_t t[P];
            memcpy(t, a, moved);
            memcpy(a, b, moved);
            memcpy(b, t, moved);
        }
    }

    // The pixel order of a vector reversed.
    static __m128i reverse(__m128i v) {
        if constexpr (P == 8) {
            return _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
        } else if constexpr (P == 4) {
#if QX_LEVEL < 3
            // The same lane move as a shuffle of single-precision lanes
            // (bits pass unchanged), one byte shorter in the legacy encoding:
            // it keeps the two-vector loop within one 64-byte fetch block.
            // Not for AC4, whose loop is longer than a block whatever the
            // encoding and whose masking is integer work: there the
            // single-precision shuffle only adds moves between the two
            // domains (about 1.1 times slower at level 0).
            if constexpr (!Alpha) {
                const __m128 f = _mm_castsi128_ps(v);
                return _mm_castps_si128(_mm_shuffle_ps(f, f, _MM_SHUFFLE(0, 1, 2, 3)));
            }
#endif
            return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
        } else if constexpr (P == 2) {
            v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
            return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
        } else {
#if QX_LEVEL >= 1
            return _mm_shuffle_epi8(v, _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
#else
            v = Pixel<2, false>::reverse(v);
            return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
#endif
        }
    }

    // The new value of a vector position from the moved pixels and the old ones.
    static __m128i place(__m128i moving, __m128i old) {
        if constexpr (Alpha) {
            // old with the bytes under the mask taken from moving.
            const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
#if QX_LEVEL >= 3
            // One byte blend: with the three-operation form below, the
            // reversal's loop took 1.1 to 1.3 times as long at levels 3 and 4.
            return _mm_blendv_epi8(old, moving, colour);
#else
            // Three operations that need no copy of the mask in two-operand
            // code.
            return _mm_xor_si128(old, _mm_and_si128(_mm_xor_si128(old, moving), colour));
#endif
        } else {
            return moving;
        }
    }
};

#if QX_LEVEL >= 1
// Groups of 48 bytes (16 three-byte or 8 six-byte pixels) reversed pixel by
// pixel with byte shuffles.
template <int P>
struct GroupReverse {
    static constexpr int pixels = 48 / P;
    ShuffleMap<3, 3> map{[](int o) { return P * (pixels - 1 - o / P) + o % P; }};

    // Returns how many exchanges of reverseExchange's loop were done.
    int32_t run(uint8_t* first, uint8_t* end, int32_t count) const {
        int32_t k = 0;
#if QX_LEVEL >= 4
        // Two groups per side: the far group of one side lands first on the other.
        inStripsOf(static_cast<size_t>(count / (2 * pixels)), [&](size_t passes) QX_STRIP_BODY {
            for (const int32_t stop = k + static_cast<int32_t>(passes) * 2 * pixels; k != stop; k += 2 * pixels) {
                uint8_t* pa = elementAt(first, k, P);
                uint8_t* pb = elementAt(end, -(k + 2 * pixels), P);
                __m256i a[3], b[3], ra[3], rb[3];
                QX_UNROLL for (int q = 0; q < 3; ++q) {
                    a[q] = load2x16(pa + 48 + 16 * q, pa + 16 * q);
                    b[q] = load2x16(pb + 48 + 16 * q, pb + 16 * q);
                }
                map.apply(a, ra);
                map.apply(b, rb);
                QX_UNROLL for (int q = 0; q < 3; ++q) {
                    store2x16(pa + 16 * q, pa + 48 + 16 * q, rb[q]);
                    store2x16(pb + 16 * q, pb + 48 + 16 * q, ra[q]);
                }
            }
        });
#endif
        inStripsOf(static_cast<size_t>((count - k) / pixels), [&](size_t passes) QX_STRIP_BODY {
            for (const int32_t stop = k + static_cast<int32_t>(passes) * pixels; k != stop; k += pixels) {
                uint8_t* pa = elementAt(first, k, P);
                uint8_t* pb = elementAt(end, -(k + pixels), P);
                // Both sides are loaded first; each output is stored as soon as
                // it is formed, which keeps the live vectors within the eight
                // registers of 32-bit code.
                __m128i a[3], b[3];
                QX_UNROLL for (int q = 0; q < 3; ++q) {
                    a[q] = load16(pa + 16 * q);
                    b[q] = load16(pb + 16 * q);
                }
                QX_UNROLL for (int q = 0; q < 3; ++q) store16(pa + 16 * q, map.output(b, q));
                QX_UNROLL for (int q = 0; q < 3; ++q) store16(pb + 16 * q, map.output(a, q));
            }
        });
        return k;
    }
};
#endif

// Pixel k from `first` exchanged with pixel k counted back from `end`, for
// k < count. Both blocks of a step are loaded before either is stored; the
// two sides never meet because count is at most half of what lies between.
// The shuffle tables of one call (three-channel pixels at levels 1 to 4).
template <class Px>
struct MirrorTables {
#if QX_LEVEL >= 1
    static constexpr bool grouped = Px::bytes == 3 || Px::bytes == 6;
    typename std::conditional<grouped, GroupReverse<grouped ? Px::bytes : 3>, char>::type groups{};
#endif
};

// An unaligned 16-byte load; below level 3 in its shortest encoding (the
// single-precision move, whose bits pass unchanged), which keeps the
// two-vector loops within one 64-byte fetch block.
inline __m128i loadShort(const uint8_t* p) {
#if QX_LEVEL < 3
    return _mm_castps_si128(_mm_loadu_ps(reinterpret_cast<const float*>(p)));
#else
    return load16(p);
#endif
}

#if QX_LEVEL < 1
inline void storeUnit(uint8_t* p, uint32_t v) { storeAs(reinterpret_cast<uint32_t*>(p), v); }
inline void storeUnit(uint8_t* p, __m128i v) { store16(p, v); }
inline void loadUnit(const uint8_t* p, uint32_t& v) { v = loadAs(reinterpret_cast<const uint32_t*>(p)); }
inline void loadUnit(const uint8_t* p, __m128i& v) { v = load16(p); }

// Four three-byte pixels held as three 32-bit words (bytes 0 to 11), stored
// at out in reverse pixel order: bytes 9 10 11 6 | 7 8 3 4 | 5 0 1 2.
inline void reverse4C3(const uint32_t w[3], uint8_t* out) {
    storeUnit(out, (w[2] >> 8) | ((w[1] & 0x00FF0000u) << 8));
    storeUnit(out + 4, (w[1] >> 24) | ((w[2] & 0xFFu) << 8) | ((w[0] >> 24) << 16) | (w[1] << 24));
    storeUnit(out + 8, ((w[1] >> 8) & 0xFFu) | (w[0] << 8));
}

// Eight six-byte pixels (three vectors of eight 16-bit words) stored at out
// in reverse pixel order. With all 24 words reversed, each pixel's words
// stand in reverse order; word n of the result is then word n + 2, n or n - 2
// of that reversal by n modulo 3. The shifts by two words carry across the
// vectors.
inline void reverse8C6(const __m128i in[3], uint8_t* out) {
    const __m128i r0 = Pixel<2, false>::reverse(in[2]), r1 = Pixel<2, false>::reverse(in[1]),
                  r2 = Pixel<2, false>::reverse(in[0]);
    // Words 0, 3 and 6; 1, 4 and 7; 2 and 5 of a vector.
    const __m128i x = _mm_setr_epi16(-1, 0, 0, -1, 0, 0, -1, 0);
    const __m128i y = _mm_setr_epi16(0, -1, 0, 0, -1, 0, 0, -1);
    const __m128i z = _mm_setr_epi16(0, 0, -1, 0, 0, -1, 0, 0);
    auto pick = [](__m128i plus2, __m128i m0, __m128i same, __m128i m1, __m128i minus2, __m128i m2) {
        return _mm_or_si128(_mm_or_si128(_mm_and_si128(plus2, m0), _mm_and_si128(same, m1)), _mm_and_si128(minus2, m2));
    };
    storeUnit(out, pick(_mm_or_si128(_mm_srli_si128(r0, 4), _mm_slli_si128(r1, 12)), x, r0, y, _mm_slli_si128(r0, 4), z));
    storeUnit(out + 16, pick(_mm_or_si128(_mm_srli_si128(r1, 4), _mm_slli_si128(r2, 12)), y, r1, z,
                             _mm_or_si128(_mm_slli_si128(r1, 4), _mm_srli_si128(r0, 12)), x));
    storeUnit(out + 32, pick(_mm_srli_si128(r2, 4), z, r2, x, _mm_or_si128(_mm_slli_si128(r2, 4), _mm_srli_si128(r1, 12)), y));
}

// Exchanges of reverseExchange's loop in blocks of N pixels a side, each block
// three units (32-bit words or vectors). Both sides are loaded first; Reverse
// then stores each side's units at the other side in reverse pixel order, each
// as soon as it is formed, which keeps fewer values live at once on a target
// with eight registers of each kind. Returns how many exchanges were done.
template <int N, class Unit, void (*Reverse)(const Unit*, uint8_t*)>
inline int32_t reverseBlocks(uint8_t* first, uint8_t* end, int32_t count) {
    constexpr int32_t bytes = 3 * sizeof(Unit);
    const int32_t blocks = count / N;
    uint8_t* pa = first;
    uint8_t* pb = end;
    inStripsOf(static_cast<size_t>(blocks), [&](size_t passes) QX_STRIP_BODY {
        uint8_t* const stop = addBytes(pa, byteSpan(static_cast<int32_t>(passes), bytes));
        for (; pa != stop; pa += bytes) {
            pb -= bytes;
            Unit a[3], b[3];
            QX_UNROLL for (int q = 0; q < 3; ++q) loadUnit(pa + q * sizeof(Unit), a[q]);
            QX_UNROLL for (int q = 0; q < 3; ++q) loadUnit(pb + q * sizeof(Unit), b[q]);
            Reverse(b, pa);
            Reverse(a, pb);
        }
    });
    return blocks * N;
}
#endif

// Passes of Bytes bytes a side from pixel k on, as towardEachOther below,
// with the loop over a strip's passes left to run(pa, pb, stop), which moves
// pa up to stop and pb down by as many bytes.
template <int P, int Bytes, class Run>
__attribute__((always_inline)) inline int32_t runsTowardEachOther(uint8_t* first, uint8_t* end, int32_t k,
                                                                  int32_t count, Run run) {
    constexpr int32_t pixels = Bytes / P;
    const int32_t passes = (count - k) / pixels;
    uint8_t* pa = elementAt(first, k, P);
    uint8_t* pb = elementAt(end, -k, P);
    inStripsOf(static_cast<size_t>(passes), [&](size_t n) QX_STRIP_BODY {
        run(pa, pb, addBytes(pa, byteSpan(static_cast<int32_t>(n), Bytes)));
    });
    return k + passes * pixels;
}

// Passes of Bytes bytes a side from pixel k on, while whole passes fit in
// count: step(pa, pb) gets the pass's start on the forward side (from first
// up) and on the backward side (from end down). Returns the pixel after the
// last pass.
template <int P, int Bytes, class Step>
__attribute__((always_inline)) inline int32_t towardEachOther(uint8_t* first, uint8_t* end, int32_t k, int32_t count,
                                                              Step step) {
    return runsTowardEachOther<P, Bytes>(first, end, k, count,
                                         [&](uint8_t*& pa, uint8_t*& pb, uint8_t* stop) QX_STRIP_BODY {
                                             for (; pa != stop; pa += Bytes) {
                                                 pb -= Bytes;
                                                 step(pa, pb);
                                             }
                                         });
}

#if QX_LEVEL <= 3
// The one-block loop of reverseExchange written out, so that it starts 32
// bytes into a 64-byte line instead of where the compiler starts every loop,
// on the line (the build's loop alignment): one-byte pixels at levels 1 to 3
// (61 bytes in the legacy encoding, 69 in the AVX one), two-byte pixels at
// levels 0 to 2 (101 bytes), four-byte pixels without the AC4 merge at levels
// 0 to 2 (57 bytes). On the line these took 1.03 to 1.05 times as long as 32
// bytes in on 1920 x 1080 frames (Mirror_8u_C1IR flips 1 and 2,
// Mirror_16u_C1IR flip 1, Mirror_8u_C4IR flip 1); a standalone copy of the
// one-byte loop took 1.3 times as long 4 to 12 bytes in and its best from 16
// to 60. The loop is entered at its first instruction: entered at its
// closing test, the half turn of one-byte pixels took 1.04 times as long.
// Operands: %0 the forward pointer, %1 the backward one, %2 where the
// forward pointer stops, at least one pass on; REV(x) reverses the pixels of
// register x in place. A pass loads the 32 bytes before the backward pointer
// and the 32 at the forward one, then stores each side's vectors reversed at
// the other side, as reverseExchange's block does.
#if QX_LEVEL >= 3
#define QX_MIRROR_MOVE "vmovups "
#define QX_MIRROR_REVERSE_BYTES(x) "vpshufb %3, " x ", " x "\n\t"
#else
#define QX_MIRROR_MOVE "movups "
#define QX_MIRROR_REVERSE_BYTES(x) "pshufb %3, " x "\n\t"
#endif
// 16-bit lanes: the 32-bit lanes reversed, then the two halves of each
// exchanged, as Pixel<2>::reverse does.
#define QX_MIRROR_REVERSE_WORDS(x) \
    "pshufd $0x1b, " x ", " x "\n\tpshuflw $0xb1, " x ", " x "\n\tpshufhw $0xb1, " x ", " x "\n\t"
// 32-bit lanes, with the single-precision shuffle as Pixel<4>::reverse.
#define QX_MIRROR_REVERSE_DWORDS(x) "shufps $0x1b, " x ", " x "\n\t"
#define QX_MIRROR_PLACED_LOOP(REV)              \
    "jmp 1f\n\t"                                \
    ".p2align 6\n\t"                            \
    ".skip 32, 0x90\n"                          \
    "1:\n\t" QX_MIRROR_MOVE "-0x20(%1), %%xmm3\n\t" \
    QX_MIRROR_MOVE "-0x10(%1), %%xmm4\n\t"       \
    "add $0x20, %0\n\t"                         \
    "sub $0x20, %1\n\t"                         \
    QX_MIRROR_MOVE "-0x20(%0), %%xmm1\n\t"       \
    QX_MIRROR_MOVE "-0x10(%0), %%xmm2\n\t"       \
    REV("%%xmm4") REV("%%xmm3") REV("%%xmm2") REV("%%xmm1") \
    QX_MIRROR_MOVE "%%xmm4, -0x20(%0)\n\t"       \
    QX_MIRROR_MOVE "%%xmm3, -0x10(%0)\n\t"       \
    QX_MIRROR_MOVE "%%xmm2, (%1)\n\t"            \
    QX_MIRROR_MOVE "%%xmm1, 0x10(%1)\n\t"        \
    "cmp %0, %2\n\t"                            \
    "jne 1b\n"

template <class Px>
constexpr bool placedBlockLoop() {
    if constexpr (Px::moved != Px::bytes) return false;
    return (Px::bytes == 1 && QX_LEVEL >= 1) || ((Px::bytes == 2 || Px::bytes == 4) && QX_LEVEL <= 2);
}

// The passes of one strip: pa up to stop, pb down by as many bytes.
template <int P>
inline __attribute__((always_inline)) void placedBlocks(uint8_t*& pa, uint8_t*& pb, uint8_t* stop) {
#if QX_LEVEL >= 1
    if constexpr (P == 1) {
        const __m128i rev = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        __asm__ volatile(QX_MIRROR_PLACED_LOOP(QX_MIRROR_REVERSE_BYTES)
                         : "+r"(pa), "+r"(pb)
                         : "r"(stop), "x"(rev)
                         : "xmm1", "xmm2", "xmm3", "xmm4", "memory", "cc");
        return;
    }
#endif
#if QX_LEVEL <= 2
    if constexpr (P == 2) {
        __asm__ volatile(QX_MIRROR_PLACED_LOOP(QX_MIRROR_REVERSE_WORDS)
                         : "+r"(pa), "+r"(pb)
                         : "r"(stop)
                         : "xmm1", "xmm2", "xmm3", "xmm4", "memory", "cc");
    } else if constexpr (P == 4) {
        __asm__ volatile(QX_MIRROR_PLACED_LOOP(QX_MIRROR_REVERSE_DWORDS)
                         : "+r"(pa), "+r"(pb)
                         : "r"(stop)
                         : "xmm1", "xmm2", "xmm3", "xmm4", "memory", "cc");
    }
#endif
}
#undef QX_MIRROR_PLACED_LOOP
#undef QX_MIRROR_REVERSE_DWORDS
#undef QX_MIRROR_REVERSE_WORDS
#undef QX_MIRROR_REVERSE_BYTES
#undef QX_MIRROR_MOVE
#endif

// Whether the half turn's blocks of 32 bytes a side run two a pass between
// its two rows, where that measured faster than one: one-byte pixels at
// level 3, whose pass of two blocks fills two 64-byte fetch blocks in the
// AVX encoding, and four- and eight-byte pixels (AC4 at levels 3 and 4,
// whose blend is one instruction): 0.89 to 0.98 of one block a pass on
// whole frames. Not kept: between rows, AC4 at levels 0 to 2 with its
// three-operation merge took up to 1.10 times as long two blocks a pass on
// small frames, one- and two-byte pixels at levels 0 to 2 up to 1.23 times;
// reversing one row in place, the sides meeting in its middle, 1.02 to 1.07
// times on whole frames, and one-byte pixels at level 3 run their one-block
// loop placed there (Mirror_8u_C1IR flip 1 0.96 of the time of two blocks a
// pass).
template <class Px>
constexpr bool twoBlocksBetweenRows() {
    return (Px::bytes == 1 && QX_LEVEL == 3) || Px::bytes == 8 ||
           (Px::bytes == 4 && (Px::moved == 4 || QX_LEVEL >= 3));
}

template <class Px, bool twoBlocks = false>
void reverseExchange(const MirrorTables<Px>& tables, uint8_t* first, uint8_t* end, int32_t count) {
    constexpr int P = Px::bytes;
    int32_t k = 0;
#if QX_LEVEL >= 1
    if constexpr (MirrorTables<Px>::grouped) k = tables.groups.run(first, end, count);
#else
    if constexpr (P == 3) k = reverseBlocks<4, uint32_t, reverse4C3>(first, end, count);
    if constexpr (P == 6) k = reverseBlocks<8, __m128i, reverse8C6>(first, end, count);
#endif
    if constexpr (Px::perVector > 0) {
        constexpr int V = Px::perVector;
#if QX_LEVEL >= 4
        if constexpr (P == 1) {
            const __m256i rev = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                                 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
            for (; k + 32 <= count; k += 32) {
                __m256i* pa = reinterpret_cast<__m256i*>(first + k);
                __m256i* pb = reinterpret_cast<__m256i*>(end - k - 32);
                const __m256i a = _mm256_loadu_si256(pa), b = _mm256_loadu_si256(pb);
                _mm256_storeu_si256(pa, _mm256_permute4x64_epi64(_mm256_shuffle_epi8(b, rev), 0x4E));
                _mm256_storeu_si256(pb, _mm256_permute4x64_epi64(_mm256_shuffle_epi8(a, rev), 0x4E));
            }
        }
#endif
        // One block of 32 bytes a side: both sides' two vectors loaded, then
        // each stored reversed at the other side.
        auto block = [](uint8_t* a, uint8_t* b) {
            const __m128i a0 = loadShort(a), a1 = loadShort(a + 16), b0 = loadShort(b), b1 = loadShort(b + 16);
            store16(a, Px::place(Px::reverse(b1), a0));
            store16(a + 16, Px::place(Px::reverse(b0), a1));
            store16(b, Px::place(Px::reverse(a1), b0));
            store16(b + 16, Px::place(Px::reverse(a0), b1));
        };
        if constexpr (twoBlocks)
            k = towardEachOther<P, 64>(first, end, k, count, [&](uint8_t* pa, uint8_t* pb) {
                block(pa, pb + 32);
                block(pa + 32, pb);
            });
        // One block a pass: the pointers walk towards each other, so the loop
        // needs no index register; written out and placed where that suits
        // the loop (above), else the compiler's own, which the shortest
        // encodings keep within one 64-byte fetch block.
#if QX_LEVEL <= 3
        if constexpr (placedBlockLoop<Px>())
            k = runsTowardEachOther<P, 32>(first, end, k, count,
                                           [](uint8_t*& pa, uint8_t*& pb, uint8_t* stop)
                                               QX_STRIP_BODY { placedBlocks<P>(pa, pb, stop); });
        else
#endif
            k = towardEachOther<P, 32>(first, end, k, count, block);
        for (; k + V <= count; k += V) {
            uint8_t* pa = elementAt(first, k, P);
            uint8_t* pb = elementAt(end, -(k + V), P);
            const __m128i a = load16(pa), b = load16(pb);
            store16(pa, Px::place(Px::reverse(b), a));
            store16(pb, Px::place(Px::reverse(a), b));
        }
    }
    // Single pixels. Both pointers walk in registers of their own: taken as
    // the compiler sees them, the backward one would be formed anew from the
    // forward one each step (their sum is fixed), which costs a register
    // reload per pixel.
    uint8_t* pa = elementAt(first, k, P);
    uint8_t* pb = elementAt(end, -k, P);
    uint8_t* const stop = elementAt(first, count, P);
    for (; pa != stop; pa += P) {
        pb = inOwnRegister(pb - P);
        Px::exchange(pa, pb);
    }
}

// N bytes (a power of two up to 64) at a and b exchanged, by the widest
// accesses of the level; each vector of a is read just before its partner
// of b is written (the rows do not overlap).
template <int N>
inline __attribute__((always_inline)) void exchangeSpan(uint8_t* a, uint8_t* b) {
#if QX_LEVEL >= 4
    if constexpr (N >= 32) {
        QX_UNROLL for (int k = 0; k < N; k += 32) {
            const __m256i va = load32(a + k), vb = load32(b + k);
            store32(a + k, vb);
            store32(b + k, va);
        }
    } else
#endif
    if constexpr (N >= 16) {
        QX_UNROLL for (int k = 0; k < N; k += 16) {
            const __m128i va = load16(a + k), vb = load16(b + k);
            store16(a + k, vb);
            store16(b + k, va);
        }
    } else if constexpr (N == 8) {
        const __m128i va = load8(a), vb = load8(b);
        store8(a, vb);
        store8(b, va);
    } else {
        using W = typename std::conditional<N == 4, uint32_t, typename std::conditional<N == 2, uint16_t, uint8_t>::type>::type;
        const W va = loadAs(reinterpret_cast<const W*>(a)), vb = loadAs(reinterpret_cast<const W*>(b));
        storeAs(reinterpret_cast<W*>(a), vb);
        storeAs(reinterpret_cast<W*>(b), va);
    }
}

// A row pair's bytes exchanged: 64-byte blocks while they fit (four 16-byte
// vectors a side, two 32-byte ones at level 4), then one step each of 32,
// 16, 8, 4, 2 and 1 bytes as the remainder needs. Both pointers walk on, so
// the block loop needs no index register. Blocks of 16 bytes a pass, on the
// loop boundary every loop of the library starts at, took 1.04-1.12 times as
// long as the same loop of the older library on one-channel 8-bit frames.
inline __attribute__((always_inline)) void exchangeRowBytes(uint8_t* a, uint8_t* b, uint64_t bytes) {
    inStripsOf(static_cast<size_t>(bytes / 64), [&](size_t passes) QX_STRIP_BODY {
        uint8_t* const stop = addBytes(a, uintptr_t(passes) * 64);
        for (; a != stop; a += 64, b += 64) exchangeSpan<64>(a, b);
    });
    const uint32_t rest = uint32_t(bytes % 64);
    auto step = [&](auto span) {
        constexpr int N = decltype(span)::value;
        if (rest & N) {
            exchangeSpan<N>(a, b);
            a += N;
            b += N;
        }
    };
    step(std::integral_constant<int, 32>{});
    step(std::integral_constant<int, 16>{});
    step(std::integral_constant<int, 8>{});
    step(std::integral_constant<int, 4>{});
    step(std::integral_constant<int, 2>{});
    step(std::integral_constant<int, 1>{});
}

// Rows i and h-1-i exchanged over rowBytes bytes for every i < h/2, from
// the first pair on. A function of its own: inlined into the entry, its
// registers pushed the row step of the other modes' row loops to memory
// (Mirror_8u_C1IR flip 1 at level 4 took 1.06 times as long).
__attribute__((noinline)) void swapRows(uint8_t* p, int32_t step, uint64_t rowBytes, int32_t h) {
    uint8_t* a = p;
    uint8_t* b = rowAt(p, step, h - 1);
    const uintptr_t down = byteSpan(1, step);
    for (int32_t i = 0; i < h / 2; ++i, a = addBytes(a, down), b = addBytes(b, 0 - down)) exchangeRowBytes(a, b, rowBytes);
}

// Bytes 0 to 2 of every pixel of two distinct rows exchanged, byte 3 of
// each row kept.
template <class Px>
void exchangeRows(uint8_t* a, uint8_t* b, int32_t n) {
    constexpr int P = Px::bytes;
    int64_t i = 0;
    const int64_t bytes = int64_t(n) * P;
#if QX_LEVEL >= 4
    // 32 bytes a pass, both pointers stepping on as in the loop below.
    // Walked by an offset from the rows' starts (two address additions a
    // pass), Mirror_8u_AC4IR flip 0 took 1.02 times as long on 1920 x 1080
    // frames.
    {
        const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
        const int64_t blocks = bytes / 32;
        uint8_t* pa = a;
        uint8_t* pb = b;
        inStripsOf(static_cast<size_t>(blocks), [&](size_t passes) QX_STRIP_BODY {
            uint8_t* const stop = addBytes(pa, uintptr_t(passes) * 32);
            for (; pa != stop; pa += 32, pb += 32) {
                const __m256i va = load32(pa), vb = load32(pb);
                store32(pa, _mm256_blendv_epi8(va, vb, colour));
                store32(pb, _mm256_blendv_epi8(vb, va, colour));
            }
        });
        i = blocks * 32;
    }
#endif
    {
        // Both pointers step on, so the loop needs no index register and
        // fits one 64-byte fetch block.
        const int64_t blocks = (bytes - i) / 16;
        uint8_t* pa = addBytes(a, uintptr_t(i));
        uint8_t* pb = addBytes(b, uintptr_t(i));
        inStripsOf(static_cast<size_t>(blocks), [&](size_t passes) QX_STRIP_BODY {
            uint8_t* const stop = addBytes(pa, uintptr_t(passes) * 16);
            for (; pa != stop; pa += 16, pb += 16) {
                const __m128i va = load16(pa), vb = load16(pb);
                store16(pa, Px::place(vb, va));
                store16(pb, Px::place(va, vb));
            }
        });
        i += blocks * 16;
    }
    for (; i < bytes; i += P) Px::exchange(a + i, b + i);
}

template <class Px>
ResultCode mirror(uint8_t* p, int32_t step, RegionSize roi, int32_t flip) {
    if (p == nullptr) return resultNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return resultBadSize;
    if (flip < flipTopBottom || flip > flipBoth) return resultBadFlip;
    const int32_t w = roi.width, h = roi.height;
    // One past the last pixel of a row.
    auto end = [w](uint8_t* r) { return elementAt(r, w, Px::bytes); };
    // Rows by index. Walked on by the step from the first and the last row
    // instead, flip 0 took 1.02-1.06 times as long at levels 0-3 in the bench
    // programs, flip 1 1.09-1.14 at level 2, the half turn up to 1.14 on rows
    // of a few pixels at level 4.
    auto row = [&](int32_t y) { return rowAt(p, step, y); };
    const MirrorTables<Px> tables{};
    switch (flip) {
        case flipTopBottom:
            if constexpr (Px::moved == Px::bytes) {
                if (h >= 2) swapRows(p, step, byteCount(w, Px::bytes), h);
            } else {
                for (int32_t i = 0; i < h / 2; ++i) exchangeRows<Px>(row(i), row(h - 1 - i), w);
            }
            break;
        case flipLeftRight:
            for (int32_t y = 0; y < h; ++y) reverseExchange<Px>(tables, row(y), end(row(y)), w / 2);
            break;
        default:
            // Half turn in one pass: row i read forwards against row h-1-i read
            // backwards, then the middle row of an odd height reversed.
            for (int32_t i = 0; i < h / 2; ++i)
                reverseExchange<Px, twoBlocksBetweenRows<Px>()>(tables, row(i), end(row(h - 1 - i)), w);
            if (h % 2 == 1) reverseExchange<Px>(tables, row(h / 2), end(row(h / 2)), w / 2);
            break;
    }
    return resultOk;
}

}  // namespace

ResultCode QXIP_CALL zebiMirror_8u_C1IR(uint8_t* pSrcDst, int32_t step, RegionSize roi, FlipMode flip) {
    return mirror<Pixel<1, false>>(pSrcDst, step, roi, flip);
}
ResultCode QXIP_CALL zebiMirror_8u_C3IR(uint8_t* pSrcDst, int32_t step, RegionSize roi, FlipMode flip) {
    return mirror<Pixel<3, false>>(pSrcDst, step, roi, flip);
}
ResultCode QXIP_CALL zebiMirror_8u_AC4IR(uint8_t* pSrcDst, int32_t step, RegionSize roi, FlipMode flip) {
    return mirror<Pixel<4, true>>(pSrcDst, step, roi, flip);
}
ResultCode QXIP_CALL zebiMirror_8u_C4IR(uint8_t* pSrcDst, int32_t step, RegionSize roi, FlipMode flip) {
    return mirror<Pixel<4, false>>(pSrcDst, step, roi, flip);
}
ResultCode QXIP_CALL zebiMirror_16u_C1IR(uint16_t* pSrcDst, int32_t step, RegionSize roi, FlipMode flip) {
    return mirror<Pixel<2, false>>(reinterpret_cast<uint8_t*>(pSrcDst), step, roi, flip);
}
ResultCode QXIP_CALL zebiMirror_16u_C3IR(uint16_t* pSrcDst, int32_t step, RegionSize roi, FlipMode flip) {
    return mirror<Pixel<6, false>>(reinterpret_cast<uint8_t*>(pSrcDst), step, roi, flip);
}
ResultCode QXIP_CALL zebiMirror_16u_C4IR(uint16_t* pSrcDst, int32_t step, RegionSize roi, FlipMode flip) {
    return mirror<Pixel<8, false>>(reinterpret_cast<uint8_t*>(pSrcDst), step, roi, flip);
}

QX_LEVEL_END
