// Gamma correction in place by table lookup (BT.709 curve and its inverse).
// Levels 2 and 3 gather 16 looked-up bytes (8 words) into one 16-byte store,
// level 4 gathers 16 words into one 32-byte store; the values are the same at
// every level. Level 4 looks bytes up 32 at a time in vector registers: the
// 256-entry table is 16 rows of 16 bytes, a byte shuffle takes the entry of
// every row at the low nibble, and four rounds of blends on the bits of the
// high nibble keep the right row.
#include "color_simd.h"
#include "color_tables.h"
#include "platform.h"
#include "qxImageProcessing.h"

#include <utility>

#if QX_LEVEL >= 2
#include <smmintrin.h>
#endif
#if QX_LEVEL >= 3
#include <immintrin.h>
#endif

QX_LEVEL_BEGIN
namespace {
using namespace color;

#if QX_LEVEL >= 2
// The entries of the samples at p, in order, gathered in a register: each
// lookup goes straight into its lane, so the group's store never waits for a
// load of freshly written memory. The register starts from a full write of
// the first entry rather than a zeroing: with the upper halves of the ymm
// registers left dirty by a caller, a legacy-encoded zeroing merges the old
// upper half and chains every group to the one before.
template <size_t... K>
inline __m128i gatherBytes(const uint8_t* p, const uint8_t* table, std::index_sequence<K...>) {
    __m128i v = _mm_cvtsi32_si128(table[p[0]]);
    ((v = _mm_insert_epi8(v, table[p[K + 1]], K + 1)), ...);
    return v;
}
template <size_t... K>
inline __m128i gatherWords(const uint8_t* p, std::index_sequence<K...>) {
    __m128i v = _mm_cvtsi32_si128(gammaFwdTable16u[loadU16(p)]);
    ((v = _mm_insert_epi16(v, gammaFwdTable16u[loadU16(p + 2 * (K + 1))], K + 1)), ...);
    return v;
}
inline __m128i lookup16Bytes(const uint8_t* p, const uint8_t* table) {
    return gatherBytes(p, table, std::make_index_sequence<15>());
}
inline __m128i lookup8Words(const uint8_t* p) { return gatherWords(p, std::make_index_sequence<7>()); }
#endif

#if QX_LEVEL >= 4
// A 256-entry byte table as 16 rows of 16 entries, each row in both lanes.
struct VectorTable {
    __m256i row[16];
    explicit VectorTable(const uint8_t* table) {
        for (int k = 0; k < 16; ++k)
            row[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
    }
};

// Entries of rows 2^levels * first ... for the low nibbles lo, chosen by
// bits 4 .. 3 + levels of x: a blend tree, depth first so that few vectors
// stay live. A blend keeps its second operand where bit 7 of the mask byte
// is set; x shifted left by 3 - b within 16-bit lanes puts bit 4 + b of
// every byte there.
template <int Levels>
inline __m256i chooseRow(const VectorTable& t, int first, __m256i lo, __m256i x) {
    if constexpr (Levels == 0) {
        return _mm256_shuffle_epi8(t.row[first], lo);
    } else {
        const __m256i a = chooseRow<Levels - 1>(t, 2 * first, lo, x);
        const __m256i b = chooseRow<Levels - 1>(t, 2 * first + 1, lo, x);
        const __m256i mask = Levels == 4 ? x : _mm256_slli_epi16(x, 4 - Levels);
        return _mm256_blendv_epi8(a, b, mask);
    }
}

inline __m256i lookup32(__m256i x, const VectorTable& t) {
    const __m256i lo = _mm256_and_si256(x, _mm256_set1_epi8(0x0F));
    return chooseRow<4>(t, 0, lo, x);
}

// Replaces n consecutive bytes (n >= 32) by their entries, vector after
// vector; the last vector ends at the last byte and overlaps the one before.
// Its source bytes are read before any store, so the overlapped bytes get the
// entries of their original values again.
void lookupVectors(uint8_t* p, int32_t n, const VectorTable& t) {
    uint8_t* const last = p + n - 32;
    const __m256i lastIn = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(last));
    for (; p < last; p += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), lookup32(x, t));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(last), lookup32(lastIn, t));
}
#endif

// Replaces n consecutive bytes by their table entries.
void lookupBytes(uint8_t* p, int32_t n, const uint8_t* table) {
    int32_t i = 0;
#if QX_LEVEL >= 2
    for (; i + 16 <= n; i += 16) storeu(p + i, lookup16Bytes(p + i, table));
#else
    // Two samples a step: both are read and looked up before either entry
    // is stored.
    for (; i + 2 <= n; i += 2) {
        const uint8_t a = table[p[i]], b = table[p[i + 1]];
        p[i] = a;
        p[i + 1] = b;
    }
#endif
    for (; i < n; ++i) p[i] = table[p[i]];
}

// Replaces n consecutive 16-bit samples (any alignment) by their entries.
void lookupWords(uint8_t* p, int32_t n) {
    int32_t i = 0;
#if QX_LEVEL >= 4
    for (; i + 16 <= n; i += 16) {
        uint8_t* q = elementAt(p, i, 2);
        const __m128i lo = lookup8Words(q), hi = lookup8Words(q + 16);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1));
    }
#endif
#if QX_LEVEL >= 2
    for (; i + 8 <= n; i += 8) storeu(elementAt(p, i, 2), lookup8Words(elementAt(p, i, 2)));
#endif
    for (; i < n; ++i) storeU16(elementAt(p, i, 2), gammaFwdTable16u[loadU16(elementAt(p, i, 2))]);
}

inline ResultCode checkSizeStep(RegionSize roi, int32_t step) {
    if (roi.width < 1 || roi.height < 1) return resultBadSize;
    if (step < 1) return resultBadStep;
    return resultOk;
}

// Rows of n bytes, every byte looked up.
void lookupRows(uint8_t* p, int32_t step, int32_t n, int32_t height, const uint8_t* table) {
#if QX_LEVEL >= 4
    if (n >= 32) {
        const VectorTable t(table);
        for (int32_t y = 0; y < height; ++y) lookupVectors(rowAt(p, step, y), n, t);
        _mm256_zeroupper();
        return;
    }
#endif
    for (int32_t y = 0; y < height; ++y) lookupBytes(rowAt(p, step, y), n, table);
}

// Rows of three-byte pixels of more than 2^31 - 1 bytes, looked up in pieces
// of 2^30 bytes and a last piece of the rest (more than 2^30 bytes), each a
// run of its own: the bytes are independent of each other. Kept out of line,
// so that the rows that fit an int32_t keep their loops as they are laid out
// without it.
QX_NOINLINE void lookupLongRowsC3(uint8_t* p, int32_t step, uint64_t rowBytes, int32_t height, const uint8_t* table) {
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = rowAt(p, step, y);
        inLongPieces<0x40000000>(rowBytes, [&](uintptr_t at, int32_t piece) {
            lookupRows(addBytes(row, at), 0, piece, 1, table);
        });
    }
}

void lookupRowsC3(uint8_t* p, int32_t step, int32_t width, int32_t height, const uint8_t* table) {
    if (width > 0x7FFFFFFF / 3) {
        lookupLongRowsC3(p, step, byteCount(width, 3), height, table);
        return;
    }
    lookupRows(p, step, 3 * width, height, table);
}

ResultCode gammaC3(uint8_t* p, int32_t step, RegionSize roi, const uint8_t* table) {
    if (!p) return resultNullPointer;
    const ResultCode rc = checkSizeStep(roi, step);
    if (rc != resultOk) return rc;
    lookupRowsC3(p, step, roi.width, roi.height, table);
    return resultOk;
}

}  // namespace

ResultCode QXIP_CALL zebiGammaFwd_8u_C3IR(uint8_t* pSrcDst, int32_t step, RegionSize roi) {
    return gammaC3(pSrcDst, step, roi, gammaFwdTable8u);
}

ResultCode QXIP_CALL zebiGammaInv_8u_C3IR(uint8_t* pSrcDst, int32_t step, RegionSize roi) {
    return gammaC3(pSrcDst, step, roi, gammaInvTable8u);
}

ResultCode QXIP_CALL zebiGammaFwd_8u_AC4IR(uint8_t* pSrcDst, int32_t step, RegionSize roi) {
    if (!pSrcDst) return resultNullPointer;
    const ResultCode rc = checkSizeStep(roi, step);
    if (rc != resultOk) return rc;
    // One pixel at a time at every level: byte 3 is never read or written,
    // so a thread may fill it meanwhile.
    for (int32_t y = 0; y < roi.height; ++y) {
        uint8_t* p = rowAt(pSrcDst, step, y);
        // Two pixels a loop pass, each still read and written on its own: a
        // one-pixel loop body of 40 bytes ran 1.07 times slower at some of
        // its places in the binary (the 64-byte start that every level's
        // copy gets among them); the two-pixel body ran faster than either
        // at every level's place.
#pragma GCC unroll 2
        for (int32_t x = 0; x < roi.width; ++x, p += 4) {
            p[0] = gammaFwdTable8u[p[0]];
            p[1] = gammaFwdTable8u[p[1]];
            p[2] = gammaFwdTable8u[p[2]];
        }
    }
    return resultOk;
}

ResultCode QXIP_CALL zebiGammaFwd_8u_IP3R(uint8_t* const* pSrcDst, int32_t step, RegionSize roi) {
    if (!pSrcDst || !pSrcDst[0] || !pSrcDst[1] || !pSrcDst[2]) return resultNullPointer;
    const ResultCode rc = checkSizeStep(roi, step);
    if (rc != resultOk) return rc;
    // Plane after plane: a plane listed twice is corrected twice.
    for (int k = 0; k < 3; ++k) lookupRows(pSrcDst[k], step, roi.width, roi.height, gammaFwdTable8u);
    return resultOk;
}

ResultCode QXIP_CALL zebiGammaFwd_16u_C3IR(uint16_t* pSrcDst, int32_t step, RegionSize roi) {
    if (!pSrcDst) return resultNullPointer;
    const ResultCode rc = checkSizeStep(roi, step);
    if (rc != resultOk) return rc;
    uint8_t* base = reinterpret_cast<uint8_t*>(pSrcDst);
    for (int32_t y = 0; y < roi.height; ++y) lookupWords(rowAt(base, step, y), 3 * roi.width);
    return resultOk;
}

QX_LEVEL_END
