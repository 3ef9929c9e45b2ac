// Masked row copies and fills, and the 16-bit four-sample copy that keeps
// sample 3. Elements whose mask byte is 0, and sample 3 of the four-sample
// copy, are never stored to: a whole group is written at once only when its
// mask selects every element of it, and every other element is stored on its
// own.
#include <type_traits>

#include "region_kernels.h"
#include "region_simd.h"

QX_LEVEL_BEGIN

using namespace region;

namespace {

// Where the elements come from: a source row, or one value for every element.
struct FromRow {
    const uint8_t* s;
    const uint8_t* at(int32_t i, int32_t elem) const { return s + i * elem; }
};
struct FromValue {
    const uint8_t* group;  // the value repeated over one whole group
    const uint8_t* value;
    const uint8_t* at(int32_t, int32_t) const { return value; }
};

// The mask bytes of one group of Group elements that are 0, as bits.
template <int Group>
inline uint32_t unselected(const uint8_t* m) {
    const __m128i zero = _mm_setzero_si128();
    if constexpr (Group == 16) {
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(loadu(m), zero)));
    } else {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m));
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & 0xFFu;
    }
}

// Writes a fully selected group of Bytes bytes: 16-byte vectors with
// ordinary stores, or 4-byte non-temporal stores (any destination address).
template <int Bytes, bool NonTemporal>
inline void storeGroup(uint8_t* d, const uint8_t* s) {
    if constexpr (NonTemporal) {
        static_assert(Bytes % 4 == 0, "streamed groups are whole 4-byte words");
        for (int i = 0; i < Bytes; i += 4) {
            int32_t w;
            memcpy(&w, s + i, 4);
            _mm_stream_si32(reinterpret_cast<int*>(d + i), w);
        }
    } else {
        static_assert(Bytes % 16 == 0, "ordinary groups are whole vectors");
        for (int i = 0; i < Bytes; i += 16) storeu(d + i, loadu(s + i));
    }
}

// The masked row kernel: length elements of Elem bytes, in groups of Group.
template <int Elem, int Group, bool NonTemporal, class Source>
void maskedRow(Source src, uint8_t* d, int32_t length, const uint8_t* mask) {
    constexpr uint32_t none = Group == 16 ? 0xFFFFu : 0xFFu;
    bool streamed = false;
    int32_t i = 0;
    for (; i + Group <= length; i += Group) {
        const uint32_t skip = unselected<Group>(mask + i);
        if (skip == 0) {
            if constexpr (std::is_same_v<Source, FromValue>)
                storeGroup<Elem * Group, NonTemporal>(d + i * Elem, src.group);
            else
                storeGroup<Elem * Group, NonTemporal>(d + i * Elem, src.at(i, Elem));
            streamed = NonTemporal;
        } else if (skip != none) {
            for (uint32_t take = ~skip & none; take != 0; take &= take - 1) {
                const int32_t k = i + __builtin_ctz(take);
                storeElement<Elem>(d + k * Elem, src.at(k, Elem));
            }
        }
    }
    for (; i < length; ++i)
        if (mask[i]) storeElement<Elem>(d + i * Elem, src.at(i, Elem));
    if (NonTemporal && streamed) _mm_sfence();
}

template <int Elem, int Group, bool NonTemporal>
void copyMasked(const void* pSrc, void* pDst, int32_t length, const uint8_t* mask) {
    maskedRow<Elem, Group, NonTemporal>(FromRow{static_cast<const uint8_t*>(pSrc)}, static_cast<uint8_t*>(pDst),
                                        length, mask);
}

template <int Elem, int Group, bool NonTemporal>
void fillMasked(const void* pValue, void* pDst, int32_t length, const uint8_t* mask) {
    uint8_t group[Elem * Group];
    const uint8_t* value = static_cast<const uint8_t*>(pValue);
    for (int32_t b = 0; b < Elem * Group; ++b) group[b] = value[b % Elem];
    maskedRow<Elem, Group, NonTemporal>(FromValue{group, value}, static_cast<uint8_t*>(pDst), length, mask);
}

}  // namespace

#if QX_LEVEL <= 3
void copyMasked8uC1(const uint8_t* pSrc, uint8_t* pDst, int32_t length, const uint8_t* pMask) {
    copyMasked<1, 16, false>(pSrc, pDst, length, pMask);
}
void fillMasked8uC1(const uint8_t* pValue, uint8_t* pDst, int32_t length, const uint8_t* pMask) {
    fillMasked<1, 16, false>(pValue, pDst, length, pMask);
}
#endif

#if QX_LEVEL <= 1
void copyMasked8uC3(const uint8_t* pSrc, uint8_t* pDst, int32_t length, const uint8_t* pMask) {
    copyMasked<3, 16, false>(pSrc, pDst, length, pMask);
}
void fillMasked8uC3(const uint8_t* pValue, uint8_t* pDst, int32_t length, const uint8_t* pMask) {
    fillMasked<3, 16, false>(pValue, pDst, length, pMask);
}
#endif

#if QX_LEVEL == 0
void copyMasked16uC1(const uint16_t* pSrc, uint16_t* pDst, int32_t length, const uint8_t* pMask) {
    copyMasked<2, 8, true>(pSrc, pDst, length, pMask);
}
void copyMasked16uC3(const uint16_t* pSrc, uint16_t* pDst, int32_t length, const uint8_t* pMask) {
    copyMasked<6, 8, true>(pSrc, pDst, length, pMask);
}
void copyMasked32C1(const uint32_t* pSrc, uint32_t* pDst, int32_t length, const uint8_t* pMask) {
    copyMasked<4, 8, true>(pSrc, pDst, length, pMask);
}
void copyMasked32C3(const uint32_t* pSrc, uint32_t* pDst, int32_t length, const uint8_t* pMask) {
    copyMasked<12, 8, true>(pSrc, pDst, length, pMask);
}
void fillMasked16uC1(const uint16_t* pValue, uint16_t* pDst, int32_t length, const uint8_t* pMask) {
    fillMasked<2, 8, true>(pValue, pDst, length, pMask);
}
void fillMasked16uC3(const uint16_t* pValue, uint16_t* pDst, int32_t length, const uint8_t* pMask) {
    fillMasked<6, 8, true>(pValue, pDst, length, pMask);
}
void fillMasked32C1(const uint32_t* pValue, uint32_t* pDst, int32_t length, const uint8_t* pMask) {
    fillMasked<4, 8, true>(pValue, pDst, length, pMask);
}
void fillMasked32C3(const uint32_t* pValue, uint32_t* pDst, int32_t length, const uint8_t* pMask) {
    fillMasked<12, 8, true>(pValue, pDst, length, pMask);
}
#endif

void copy16uC4Keep3Row(const uint16_t* pSrc, uint16_t* pDst, int32_t length) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(pSrc);
    uint8_t* d = reinterpret_cast<uint8_t*>(pDst);
    // Samples 0 to 2 of each pixel as one 4-byte and one 2-byte move.
    for (int32_t i = 0; i + 4 <= length; i += 4, s += 8, d += 8) {
        move<4>(s, d);
        move<2>(s + 4, d + 4);
    }
}

QX_LEVEL_END
