// Level-4 constant fills. Every row is written as a head of ascending
// power-of-two chunks up to the next 64-byte boundary, a body of aligned
// 32-byte stores (non-temporal for large regions) and a tail of descending
// chunks. Each chunk is taken from a 128-byte buffer holding the pixel value
// repeated from the row start, at the chunk's row offset modulo 96 (a whole
// number of every pixel size used here), so any row start works and every
// byte at row offset i holds byte i mod (pixel size) of the value.
#include "address.h"
#include "core.h"
#include "region_fill.h"
#include "region_services.h"
#include "region_simd.h"

QX_LEVEL_BEGIN

using namespace region;

namespace {

constexpr uint32_t kPhasePeriod = 96;

struct PhaseBuffer {
    alignas(32) uint8_t bytes[128];
    template <int Elem>
    static PhaseBuffer of(const uint8_t* element) {
        PhaseBuffer b;
        for (int32_t i = 0; i < 128; ++i) b.bytes[i] = element[i % Elem];
        return b;
    }
    const uint8_t* at(size_t offset) const { return bytes + offset % kPhasePeriod; }
};

// Stores Size bytes (1, 2, 4, 8, 16 or 32) of the pattern at row offset i.
template <size_t Size>
inline void storeChunk(uint8_t* row, size_t i, const PhaseBuffer& buf) {
    const uint8_t* s = buf.at(i);
    uint8_t* d = addBytes(row, i);
    if constexpr (Size == 1)
        *d = *s;
    else if constexpr (Size <= 8)
        move<Size>(s, d);
    else if constexpr (Size == 16)
        storeu(d, loadu(s));
    else
        storeu32(d, loadu32(s));
}

// The chunks of a head (ascending sizes) or a tail (descending sizes): one
// chunk of each size whose bit is set in n, from row offset i on. Each size
// is its own straight-line store, so a short row costs a few predictable
// branches and no jump through a table.
inline size_t storeHead(uint8_t* row, size_t i, size_t n, const PhaseBuffer& buf) {
    if (n & 1) storeChunk<1>(row, i, buf), i += 1;
    if (n & 2) storeChunk<2>(row, i, buf), i += 2;
    if (n & 4) storeChunk<4>(row, i, buf), i += 4;
    if (n & 8) storeChunk<8>(row, i, buf), i += 8;
    if (n & 16) storeChunk<16>(row, i, buf), i += 16;
    if (n & 32) storeChunk<32>(row, i, buf), i += 32;
    return i;
}
inline void storeTail(uint8_t* row, size_t i, size_t n, const PhaseBuffer& buf) {
    if (n & 32) storeChunk<32>(row, i, buf), i += 32;
    if (n & 16) storeChunk<16>(row, i, buf), i += 16;
    if (n & 8) storeChunk<8>(row, i, buf), i += 8;
    if (n & 4) storeChunk<4>(row, i, buf), i += 4;
    if (n & 2) storeChunk<2>(row, i, buf), i += 2;
    if (n & 1) storeChunk<1>(row, i, buf);
}

// Stores count copies of a 4-byte pattern at d with the string store, which
// the processor carries out in whole cache lines without reading them first.
inline void storeString32(uint8_t* d, uint32_t pattern, size_t count) {
    asm volatile("cld\n\trep stosl" : "+D"(d), "+c"(count) : "a"(pattern) : "memory", "cc");
}

// Bodies from this many bytes on take the string store when the pattern
// repeats every 4 bytes and the body is not streamed. Below about 1 MiB
// the 32-byte stores are faster (the string store only wins once the body
// no longer fits the inner caches).
constexpr size_t kStringStoreBytes = 0x100000;

// A row of fewer than 64 bytes: two chunks of the largest size that fits,
// one from the row start and one ending at the row end, each taken at its
// own row offset; where they overlap they write the same bytes.
inline void fillShortRowL4(uint8_t* row, size_t n, const PhaseBuffer& buf) {
    if (n >= 32) {
        storeChunk<32>(row, 0, buf), storeChunk<32>(row, n - 32, buf);
    } else if (n >= 16) {
        storeChunk<16>(row, 0, buf), storeChunk<16>(row, n - 16, buf);
    } else if (n >= 8) {
        storeChunk<8>(row, 0, buf), storeChunk<8>(row, n - 8, buf);
    } else if (n >= 4) {
        storeChunk<4>(row, 0, buf), storeChunk<4>(row, n - 4, buf);
    } else if (n >= 2) {
        storeChunk<2>(row, 0, buf), storeChunk<2>(row, n - 2, buf);
    } else if (n == 1) {
        storeChunk<1>(row, 0, buf);
    }
}

// Fills n bytes at row. ThreePhase: pixels of 3 or 6 bytes, whose 32-byte
// vectors cycle through three phases; the body is then written in groups of
// six vectors (streamed when chosen), then three, then one or two ordinary
// ones. Otherwise every vector is the same and the body is 64-byte blocks,
// two per iteration.
template <bool ThreePhase, bool Period4 = false>
void fillRowL4(uint8_t* row, size_t n, const PhaseBuffer& buf, bool nonTemporal) {
    if (n < 64) {
        fillShortRowL4(row, n, buf);
        return;
    }
    size_t head = (64 - (addr(row) & 63)) & 63;
    if (head > n) head = n;
    size_t i = storeHead(row, 0, head, buf);
    uint8_t* d = addBytes(row, i);
    const size_t rest = n - i;
    if (ThreePhase) {
        const __m256i v0 = loadu32(buf.at(i)), v1 = loadu32(buf.at(i + 32)), v2 = loadu32(buf.at(i + 64));
        size_t vectors = rest / 32;
        size_t groups = vectors / 6;
        if (nonTemporal) {
            for (; groups >= 2; groups -= 2, d += 384) {
                stream32(d, v0), stream32(d + 32, v1), stream32(d + 64, v2);
                stream32(d + 96, v0), stream32(d + 128, v1), stream32(d + 160, v2);
                stream32(d + 192, v0), stream32(d + 224, v1), stream32(d + 256, v2);
                stream32(d + 288, v0), stream32(d + 320, v1), stream32(d + 352, v2);
            }
            if (groups) {
                stream32(d, v0), stream32(d + 32, v1), stream32(d + 64, v2);
                stream32(d + 96, v0), stream32(d + 128, v1), stream32(d + 160, v2);
                d += 192;
            }
        } else {
            for (; groups >= 1; --groups, d += 192) {
                storea32(d, v0), storea32(d + 32, v1), storea32(d + 64, v2);
                storea32(d + 96, v0), storea32(d + 128, v1), storea32(d + 160, v2);
            }
        }
        vectors %= 6;
        if (vectors >= 3) {
            storea32(d, v0), storea32(d + 32, v1), storea32(d + 64, v2);
            d += 96;
            vectors -= 3;
        }
        if (vectors >= 1) storea32(d, v0);
        if (vectors >= 2) storea32(d + 32, v1);
        d += 32 * vectors;
    } else {
        const __m256i v = loadu32(buf.at(i));
        size_t blocks = rest / 64;
        if (Period4 && !nonTemporal && 64 * blocks >= kStringStoreBytes) {
            uint32_t pattern;
            memcpy(&pattern, buf.at(i), 4);
            storeString32(d, pattern, 16 * blocks);
            // Formed on the address: a body may span 2 GiB or more.
            d = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(d) + 64 * blocks);
            blocks = 0;
        }
        if (nonTemporal) {
            for (; blocks >= 2; blocks -= 2, d += 128)
                stream32(d, v), stream32(d + 32, v), stream32(d + 64, v), stream32(d + 96, v);
            if (blocks) stream32(d, v), stream32(d + 32, v), d += 64;
        } else {
            for (; blocks >= 2; blocks -= 2, d += 128)
                storea32(d, v), storea32(d + 32, v), storea32(d + 64, v), storea32(d + 96, v);
            if (blocks) storea32(d, v), storea32(d + 32, v), d += 64;
        }
    }
    i = static_cast<size_t>(reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(row));
    storeTail(row, i, n - i, buf);
}

// The shared driver: rows of unitsPerRow units of 1 << unitShift bytes (the
// pixel, or the sample of three-channel pixels); PixelBytes is the period
// of the value. Regions whose units per row and height have 32 or more
// significant bits together stream at once, unjoined; others are joined
// when packed and stream above 0x600000 bytes when not below the largest
// cache.
template <int PixelBytes>
void fillRegionL4(const uint8_t* element, uint8_t* d, int32_t step, uint32_t unitsPerRow, int32_t height,
                  int32_t unitShift) {
    constexpr bool ThreePhase = PixelBytes == 3 || PixelBytes == 6;
    const PhaseBuffer buf = PhaseBuffer::of<PixelBytes>(element);
    size_t rowBytes = size_t(unitsPerRow) << unitShift;
    bool nonTemporal;
    if (bitLength(unitsPerRow) + bitLength(static_cast<uint32_t>(height)) >= 32) {
        nonTemporal = true;
    } else {
        const uint32_t total = unitsPerRow * static_cast<uint32_t>(height);
        if (int64_t(unitsPerRow) << unitShift == step) {
            rowBytes = size_t(total) << unitShift;
            height = 1;
        }
        int32_t cache = 0;
        nonTemporal = total > (0x600000u >> unitShift) && queryLargestCacheSize(&cache) == resultOk &&
                      static_cast<int32_t>(total) >= (cache >> unitShift);
    }
    constexpr bool Period4 = PixelBytes == 1 || PixelBytes == 2 || PixelBytes == 4;
    for (int32_t y = 0; y < height; ++y, d = rowAt(d, step, 1)) fillRowL4<ThreePhase, Period4>(d, rowBytes, buf, nonTemporal);
    if (nonTemporal) _mm_sfence();
    _mm256_zeroupper();
}

inline void store16(uint8_t* d, uint16_t v) { memcpy(d, &v, 2); }

}  // namespace

void fill8uAvx2(uint8_t value, uint8_t* pDst, int32_t step, int32_t width, int32_t height) {
    fillRegionL4<1>(&value, pDst, step, static_cast<uint32_t>(width), height, 0);
}

void fill32Avx2(const uint32_t* pValue, void* pDst, int32_t step, int32_t width, int32_t height) {
    uint8_t element[4];
    memcpy(element, pValue, 4);
    fillRegionL4<4>(element, static_cast<uint8_t*>(pDst), step, static_cast<uint32_t>(width), height, 2);
}

void fill8uC3Avx2(const uint8_t value[3], uint8_t* pDst, int32_t step, int32_t width, int32_t height) {
    fillRegionL4<3>(value, pDst, step, static_cast<uint32_t>(width) * 3u, height, 0);
}

namespace {

// Rows of a 16-bit fill whose destination or step is odd: ordinary stores
// row by row, without joining or streaming. Pixels of Elem bytes (2 or 8);
// a vector holds 32 / Elem of them. Mid-length rows take unaligned vectors
// from the row start; long rows whose start allows it are brought to a
// 32-byte boundary pixel by pixel and take aligned vectors.
template <int Elem>
void fillOddRows(const uint8_t* element, uint8_t* d, int32_t step, int32_t width, int32_t height) {
    constexpr int32_t perVector = 32 / Elem;
    constexpr int32_t longRow = Elem == 2 ? 441 : 39;
    constexpr uintptr_t startAlign = Elem == 2 ? 1 : 7;
    const PhaseBuffer buf = PhaseBuffer::of<Elem>(element);
    const __m256i v = loadu32(buf.bytes);
    const auto storePixel = [element](uint8_t* p) {
        if (Elem == 2) {
            move<2>(element, p);
        } else {
            move<4>(element, p);
            move<4>(element + 4, p + 4);
        }
    };
    for (int32_t y = 0; y < height; ++y, d = rowAt(d, step, 1)) {
        int32_t k = 0;
        if (width >= perVector && width < longRow) {
            for (; width - k >= perVector; k += perVector) storeu32(elementAt(d, k, Elem), v);
        } else if (width >= longRow && (addr(d) & startAlign) == 0) {
            while (k < width && (addr(elementAt(d, k, Elem)) & 31)) storePixel(elementAt(d, k, Elem)), ++k;
            for (; width - k >= perVector; k += perVector) storea32(elementAt(d, k, Elem), v);
        }
        for (; k < width; ++k) storePixel(elementAt(d, k, Elem));
    }
    _mm256_zeroupper();
}

bool oddDestination(const void* p, int32_t step) { return ((addr(p) | static_cast<uint32_t>(step)) & 1) != 0; }

}  // namespace

namespace {
// A 16-bit fill of Elem-byte pixels (2 or 8) whose units are the pixels.
template <int Elem>
void fill16uPixels(const void* value, uint16_t* pDst, int32_t step, int32_t width, int32_t height) {
    uint8_t element[Elem];
    memcpy(element, value, Elem);
    uint8_t* d = reinterpret_cast<uint8_t*>(pDst);
    if (oddDestination(d, step))
        fillOddRows<Elem>(element, d, step, width, height);
    else
        fillRegionL4<Elem>(element, d, step, static_cast<uint32_t>(width), height, Elem == 2 ? 1 : 3);
}
}  // namespace

void fill16uC1Avx2(uint16_t value, uint16_t* pDst, int32_t step, int32_t width, int32_t height) {
    fill16uPixels<2>(&value, pDst, step, width, height);
}
void fill16uC4Avx2(const uint16_t value[4], uint16_t* pDst, int32_t step, int32_t width, int32_t height) {
    fill16uPixels<8>(value, pDst, step, width, height);
}

void fill16uC3Avx2(const uint16_t value[3], uint16_t* pDst, int32_t step, int32_t width, int32_t height) {
    uint8_t element[6];
    memcpy(element, value, 6);
    uint8_t* d = reinterpret_cast<uint8_t*>(pDst);
    if (!oddDestination(d, step)) {
        fillRegionL4<6>(element, d, step, static_cast<uint32_t>(width) * 3u, height, 1);
        return;
    }
    const uint16_t v0 = value[0], v1 = value[1], v2 = value[2];
    for (int32_t y = 0; y < height; ++y, d = rowAt(d, step, 1)) {
        int32_t k = 0;
        for (; width - k >= 32; k += 32) {
#pragma GCC unroll 32
            for (int j = 0; j < 32; ++j) {
                uint8_t* p = elementAt(d, k + j, 6);
                store16(p, v0), store16(p + 2, v1), store16(p + 4, v2);
            }
        }
        for (; k < width; ++k) {
            uint8_t* p = elementAt(d, k, 6);
            store16(p, v0), store16(p + 2, v1), store16(p + 4, v2);
        }
    }
}

QX_LEVEL_END
