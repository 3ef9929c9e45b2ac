// Row traversal shared by every threshold kernel of a level, and the
// per-sample-type vector operations. Level code only: everything here lives
// in the namespace of the level being compiled.
//
// A row is a head of single units (samples, or pixels for C4 and AC4) until
// an address reaches an alignment point, a loop of blocks of 16-byte vectors
// and a tail of smaller steps. Each step handles whole units of the row's
// own samples only; partial vectors are read and written through exactly
// their bytes. The kernels differ in the address the head aligns, the block
// length, the tail steps and the vector operation; all of them give the
// per-sample result whatever the alignment.
#ifndef QX_ARITH_THRESHOLD_ROWS_H
#define QX_ARITH_THRESHOLD_ROWS_H

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <type_traits>
#if QX_LEVEL >= 1
#include <pmmintrin.h>
#endif
#if QX_LEVEL >= 2
#include <smmintrin.h>
#endif

#include "address.h"
#include "level.h"

#define QX_THR_INLINE inline __attribute__((always_inline))

QX_LEVEL_BEGIN
namespace thr {

enum HeadOn { headNone, headSource, headDestination };

struct RowShape {
    int unit;           // bytes per unit
    int sampleBytes;    // bytes per sample (C3 phase advance)
    HeadOn head;        // address the head aligns
    unsigned headMask;  // head runs while (address & headMask) != 0
    int block;          // bytes per block (a multiple of 16)
    int tails[5];       // tail steps in units, largest first, 0 ends the list
    bool tailRest;      // after the steps: the remaining units in one step
    bool tailLoop;      // after the steps: single units until the row ends
    bool lddqu;         // unaligned block loads with LDDQU (levels 1 to 3)
    bool readsDst;      // AC4: the old destination pixel is merged in
    bool skipAlpha;     // AC4: only the first 12 of every 16 bytes are stored
    bool prefetch;      // prefetch the source 64 bytes ahead of each block
    bool fence;         // one store fence after the last row
};

QX_THR_INLINE __m128i loadPart(const uint8_t* p, uint32_t n) {
    switch (n) {
    case 16: return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    case 8: return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    case 4: { int32_t v; memcpy(&v, p, 4); return _mm_cvtsi32_si128(v); }
    case 2: { uint16_t v; memcpy(&v, p, 2); return _mm_cvtsi32_si128(v); }
    case 1: return _mm_cvtsi32_si128(*p);
    default: {
        alignas(16) uint8_t b[16] = {};
        memcpy(b, p, n);
        return _mm_load_si128(reinterpret_cast<const __m128i*>(b));
    }
    }
}

QX_THR_INLINE void storePart(uint8_t* p, __m128i v, uint32_t n) {
    switch (n) {
    case 16: _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); return;
    case 8: _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); return;
    case 4: { int32_t x = _mm_cvtsi128_si32(v); memcpy(p, &x, 4); return; }
    case 2: { uint16_t x = static_cast<uint16_t>(_mm_cvtsi128_si32(v)); memcpy(p, &x, 2); return; }
    case 1: *p = static_cast<uint8_t>(_mm_cvtsi128_si32(v)); return;
    default: {
        alignas(16) uint8_t b[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(b), v);
        memcpy(p, b, n);
    }
    }
}

// The first three samples of a 16-byte pixel: an 8-byte and a 4-byte store.
QX_THR_INLINE void storeSkipAlpha(uint8_t* p, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    const int32_t x = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
    memcpy(p + 8, &x, 4);
}

template <bool Aligned>
QX_THR_INLINE __m128i loadBlock(const uint8_t* p, bool lddqu) {
    if (Aligned) return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
#if QX_LEVEL >= 1
    if (lddqu) return _mm_lddqu_si128(reinterpret_cast<const __m128i*>(p));
#endif
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// One step of n bytes (whole units, at most 16) at sample phase ph.
template <class Op>
QX_THR_INLINE void stepPart(const RowShape& sh, const Op& op, const uint8_t* s, uint8_t* d, uint32_t n, int ph) {
    const __m128i x = loadPart(s, n);
    const __m128i old = sh.readsDst ? loadPart(d, n) : _mm_setzero_si128();
    const __m128i y = op(x, old, ph);
    if (sh.skipAlpha)
        storeSkipAlpha(d, y);  // skip-alpha units are single 16-byte pixels
    else
        storePart(d, y, n);
}

QX_THR_INLINE int advancePhase(int ph, uint32_t samples) { return static_cast<int>((ph + samples) % 3u); }

template <bool LoadAligned, bool StoreAligned, bool Stream, class Op>
QX_THR_INLINE void blockLoop(const RowShape& sh, const Op& op, const uint8_t*& s, uint8_t*& d, uint32_t blocks,
                             int& ph) {
    // Copies the row traversal never takes the address of, so the threshold
    // vectors, the pointers and the phase stay in registers across the blocks.
    const Op o = op;
    const uint8_t* sp = s;
    uint8_t* dp = d;
    int p = ph;
    const int vectors = sh.block / 16;
    const uint32_t perVector = static_cast<uint32_t>(16 / sh.sampleBytes) % 3u;
    for (uint32_t b = 0; b < blocks; ++b) {
        if (sh.prefetch) _mm_prefetch(reinterpret_cast<const char*>(sp + 64), _MM_HINT_T0);
        for (int v = 0; v < vectors; ++v) {
            const __m128i x = loadBlock<LoadAligned>(sp, sh.lddqu);
            __m128i old = _mm_setzero_si128();
            if (sh.readsDst) old = loadBlock<StoreAligned>(dp, false);
            const __m128i y = o(x, old, p);
            if (sh.skipAlpha)
                storeSkipAlpha(dp, y);
            else if (Stream)
                _mm_stream_si128(reinterpret_cast<__m128i*>(dp), y);
            else if (StoreAligned)
                _mm_store_si128(reinterpret_cast<__m128i*>(dp), y);
            else
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dp), y);
            if (Op::phased) {
                p += static_cast<int>(perVector);
                if (p >= 3) p -= 3;
            }
            sp += 16;
            dp += 16;
        }
    }
    s = sp;
    d = dp;
    ph = p;
}

// Runs op over height rows of `units` units each.
template <class Op>
QX_THR_INLINE void runRows(const RowShape& sh, const Op& op, const void* src, int32_t srcStep, void* dst,
                           int32_t dstStep, uint32_t units, int32_t height, bool stream) {
    const uint32_t unitSamples = static_cast<uint32_t>(sh.unit / sh.sampleBytes);
    const uint32_t perBlock = static_cast<uint32_t>(sh.block / sh.unit);
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* s = rowAt(static_cast<const uint8_t*>(src), srcStep, r);
        uint8_t* d = rowAt(static_cast<uint8_t*>(dst), dstStep, r);
        uint32_t left = units;
        int ph = 0;
        auto step = [&](uint32_t count) {
            const uint32_t n = count * static_cast<uint32_t>(sh.unit);
            stepPart(sh, op, s, d, n, ph);
            if (Op::phased) ph = advancePhase(ph, count * unitSamples);
            s += n;
            d += n;
            left -= count;
        };
        if (sh.head != headNone) {
            while (left != 0 &&
                   (reinterpret_cast<uintptr_t>(sh.head == headSource ? static_cast<const void*>(s) : d) &
                    sh.headMask) != 0)
                step(1);
        }
        if (left >= perBlock) {
            const uint32_t blocks = left / perBlock;
            const bool la = (reinterpret_cast<uintptr_t>(s) & 15) == 0;
            const bool sa = (reinterpret_cast<uintptr_t>(d) & 15) == 0;
            if (la && sa && stream)
                blockLoop<true, true, true>(sh, op, s, d, blocks, ph);
            else if (la && sa)
                blockLoop<true, true, false>(sh, op, s, d, blocks, ph);
            else if (la)
                blockLoop<true, false, false>(sh, op, s, d, blocks, ph);
            else if (sa)
                blockLoop<false, true, false>(sh, op, s, d, blocks, ph);
            else
                blockLoop<false, false, false>(sh, op, s, d, blocks, ph);
            left -= blocks * perBlock;
        }
        for (int k = 0; k < 5 && sh.tails[k] != 0; ++k)
            if (left >= static_cast<uint32_t>(sh.tails[k])) step(static_cast<uint32_t>(sh.tails[k]));
        if (sh.tailRest && left != 0) step(left);
        if (sh.tailLoop)
            while (left != 0) step(1);
    }
    if (sh.fence) _mm_sfence();
}

// ---- vector operations per sample type -------------------------------------------
//
// lessEq(x, t): all ones where x <= t keeps the sample on the greater-than
// side; greaterEq(x, t) likewise on the less-than side. For 32f these are
// NOT (t < x) and t <= x: a NaN passes the first and fails the second.

template <class T>
struct Lanes;

template <>
struct Lanes<uint8_t> {
    static QX_THR_INLINE __m128i vmin(__m128i x, __m128i t) { return _mm_min_epu8(x, t); }
    static QX_THR_INLINE __m128i vmax(__m128i x, __m128i t) { return _mm_max_epu8(x, t); }
    static QX_THR_INLINE __m128i lessEq(__m128i x, __m128i t) {
        return _mm_cmpeq_epi8(_mm_subs_epu8(x, t), _mm_setzero_si128());
    }
    static QX_THR_INLINE __m128i greaterEq(__m128i x, __m128i t) {
        return _mm_cmpeq_epi8(_mm_subs_epu8(t, x), _mm_setzero_si128());
    }
};

template <>
struct Lanes<uint16_t> {
    // Exact minimum and maximum from saturating differences (SSE2).
    static QX_THR_INLINE __m128i vmin(__m128i x, __m128i t) { return _mm_sub_epi16(x, _mm_subs_epu16(x, t)); }
    static QX_THR_INLINE __m128i vmax(__m128i x, __m128i t) { return _mm_add_epi16(_mm_subs_epu16(x, t), t); }
    static QX_THR_INLINE __m128i lessEq(__m128i x, __m128i t) {
        return _mm_cmpeq_epi16(_mm_subs_epu16(x, t), _mm_setzero_si128());
    }
    static QX_THR_INLINE __m128i greaterEq(__m128i x, __m128i t) {
        return _mm_cmpeq_epi16(_mm_subs_epu16(t, x), _mm_setzero_si128());
    }
};

template <>
struct Lanes<int16_t> {
    static QX_THR_INLINE __m128i vmin(__m128i x, __m128i t) { return _mm_min_epi16(x, t); }
    static QX_THR_INLINE __m128i vmax(__m128i x, __m128i t) { return _mm_max_epi16(x, t); }
    static QX_THR_INLINE __m128i lessEq(__m128i x, __m128i t) {
        return _mm_xor_si128(_mm_cmpgt_epi16(x, t), _mm_set1_epi32(-1));
    }
    static QX_THR_INLINE __m128i greaterEq(__m128i x, __m128i t) {
        return _mm_xor_si128(_mm_cmpgt_epi16(t, x), _mm_set1_epi32(-1));
    }
};

template <>
struct Lanes<float> {
    // minps returns its second operand unless the first is smaller: a NaN
    // sample or an equal sample gives the threshold.
    static QX_THR_INLINE __m128i vmin(__m128i x, __m128i t) {
        return _mm_castps_si128(_mm_min_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(t)));
    }
    static QX_THR_INLINE __m128i vmax(__m128i x, __m128i t) {
        return _mm_castps_si128(_mm_max_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(t)));
    }
    static QX_THR_INLINE __m128i lessEq(__m128i x, __m128i t) {
        return _mm_castps_si128(_mm_cmpnlt_ps(_mm_castsi128_ps(t), _mm_castsi128_ps(x)));
    }
    static QX_THR_INLINE __m128i greaterEq(__m128i x, __m128i t) {
        return _mm_castps_si128(_mm_cmple_ps(_mm_castsi128_ps(t), _mm_castsi128_ps(x)));
    }
};

// Channel pattern of a 16-byte vector: C3 lane i of phase ph holds channel
// (ph + i) mod 3; otherwise lane i holds channel i mod channels (C4 and AC4
// vectors always start at a pixel).
template <class T>
QX_THR_INLINE void buildPattern(__m128i out[3], const T* values, int channels) {
    constexpr int lanes = 16 / static_cast<int>(sizeof(T));
    for (int ph = 0; ph < 3; ++ph) {
        T lane[lanes];
        for (int i = 0; i < lanes; ++i) lane[i] = channels == 3 ? values[(ph + i) % 3] : values[i % channels];
        out[ph] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lane));
    }
}

// All ones over the first three samples of every four-sample pixel.
template <class T>
QX_THR_INLINE __m128i colorMask() {
    constexpr int lanes = 16 / static_cast<int>(sizeof(T));
    uint8_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = (i / static_cast<int>(sizeof(T))) % 4 == 3 ? 0 : 0xFF;
    (void)lanes;
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m));
}

// AC4 kernels that read the destination keep its fourth samples.
template <bool Merge>
QX_THR_INLINE __m128i mergeAlpha(__m128i y, __m128i old, __m128i color) {
    return Merge ? _mm_or_si128(_mm_and_si128(y, color), _mm_andnot_si128(color, old)) : y;
}

template <class T, bool Greater, bool Phased, bool Merge>
struct MinMaxOp {
    static constexpr bool phased = Phased;
    __m128i t[3], color;
    QX_THR_INLINE __m128i operator()(__m128i x, __m128i old, int ph) const {
        const __m128i tv = t[Phased ? ph : 0];
#if QX_LEVEL >= 2
        // The 16u AC4 member uses the SSE4.1 unsigned 16-bit minimum and maximum.
        if constexpr (std::is_same<T, uint16_t>::value && Merge)
            return mergeAlpha<Merge>(Greater ? _mm_min_epu16(x, tv) : _mm_max_epu16(x, tv), old, color);
#endif
        const __m128i y = Greater ? Lanes<T>::vmin(x, tv) : Lanes<T>::vmax(x, tv);
        return mergeAlpha<Merge>(y, old, color);
    }
};

template <class T, bool Greater, bool Phased, bool Merge>
struct ToValueOp {
    static constexpr bool phased = Phased;
    __m128i t[3], v[3], color;
    QX_THR_INLINE __m128i operator()(__m128i x, __m128i old, int ph) const {
        const int k = Phased ? ph : 0;
        const __m128i keep = Greater ? Lanes<T>::lessEq(x, t[k]) : Lanes<T>::greaterEq(x, t[k]);
        const __m128i y = _mm_or_si128(_mm_and_si128(x, keep), _mm_andnot_si128(keep, v[k]));
        return mergeAlpha<Merge>(y, old, color);
    }
};

template <class T, bool Phased, bool Merge>
struct TwoSidedOp {
    static constexpr bool phased = Phased;
    __m128i th[3], vh[3], tl[3], vl[3], color;
    QX_THR_INLINE __m128i operator()(__m128i x, __m128i old, int ph) const {
        const int k = Phased ? ph : 0;
        const __m128i keepUpper = Lanes<T>::lessEq(x, th[k]);
        const __m128i keepLower = Lanes<T>::greaterEq(x, tl[k]);
        __m128i y = _mm_and_si128(_mm_and_si128(x, keepUpper), keepLower);
        y = _mm_or_si128(y, _mm_andnot_si128(keepUpper, vh[k]));
        y = _mm_or_si128(y, _mm_andnot_si128(keepLower, vl[k]));
        return mergeAlpha<Merge>(y, old, color);
    }
};

}  // namespace thr
QX_LEVEL_END

#endif
