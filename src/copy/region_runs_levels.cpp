// Run fills of levels 3 and 4 (the same code at both): 32-byte vectors with
// an unaligned head, aligned stores from the next 32-byte boundary and an
// unaligned last vector that ends at the run's end; runs shorter than one
// vector as chunks of 16, 8, 4, 2 and 1 bytes. The zero fill by string
// stores moves single bytes with the processor's string store.
#include "region_kernels.h"
#include "region_simd.h"

#if QX_LEVEL >= 3

QX_LEVEL_BEGIN

using namespace region;

namespace {

// Fills n bytes at d with the Elem-byte element at e, byte i of the run
// holding e[i mod Elem]. The buffer repeats the element over 64 bytes (a
// whole number of elements), so a vector loaded at (offset mod Elem) is in
// phase at that row offset.
template <int Elem>
void fillRunBytes(uint8_t* d, const uint8_t* e, size_t n) {
    alignas(32) uint8_t buf[64];
    for (int i = 0; i < 64; ++i) buf[i] = e[i % Elem];
    const auto at = [&buf](size_t offset) { return buf + offset % Elem; };
    if (n < 32) {
        size_t o = 0;
        for (size_t chunk = 16; chunk >= 1; chunk >>= 1) {
            if (!(n & chunk)) continue;
            switch (chunk) {
                case 16: storeu(d + o, loadu(at(o))); break;
                case 8: move<8>(at(o), d + o); break;
                case 4: move<4>(at(o), d + o); break;
                case 2: move<2>(at(o), d + o); break;
                default: d[o] = *at(o); break;
            }
            o += chunk;
        }
        return;
    }
    storeu32(d, loadu32(buf));
    size_t o = (32 - (addr(d) & 31)) & 31;
    const __m256i body = loadu32(at(o));
    for (; o + 64 <= n; o += 64) {
        storea32(d + o, body);
        storea32(d + o + 32, body);
    }
    if (o + 32 <= n) {
        storea32(d + o, body);
        o += 32;
    }
    // The last vector ends at the run's end; the run is a whole number of
    // elements, so it is in phase there too.
    if (o < n) storeu32(d + n - 32, loadu32(at(n - 32)));
    _mm256_zeroupper();
}

}  // namespace

void fill32Run256(void* pDst, uint32_t value, int32_t count) {
    uint8_t e[4];
    memcpy(e, &value, 4);
    fillRunBytes<4>(static_cast<uint8_t*>(pDst), e, size_t(uint32_t(count)) * 4);
}
void fill16Run256(void* pDst, uint16_t value, int32_t count) {
    uint8_t e[2];
    memcpy(e, &value, 2);
    fillRunBytes<2>(static_cast<uint8_t*>(pDst), e, size_t(uint32_t(count)) * 2);
}
void fill8Run256(void* pDst, uint8_t value, int32_t count) {
    fillRunBytes<1>(static_cast<uint8_t*>(pDst), &value, size_t(uint32_t(count)));
}
void zeroRun256(void* pDst, int32_t length) {
    const uint8_t zero = 0;
    fillRunBytes<1>(static_cast<uint8_t*>(pDst), &zero, size_t(uint32_t(length)));
}

void zeroRunString(void* pDst, int32_t length) {
    void* d = pDst;
    uint32_t n = static_cast<uint32_t>(length);
    __asm__ __volatile__("pushfl\n\tcld\n\trep stosb\n\tpopfl" : "+D"(d), "+c"(n) : "a"(0) : "memory", "cc");
}

QX_LEVEL_END

#endif
