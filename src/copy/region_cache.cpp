// Leaf-2 cache estimate of the byte copies: the largest cache named by the
// processor's CPUID leaf-2 descriptors, from a table that stops at 512 KiB.
#include "region_cache.h"

#include "core.h"

namespace qx {

// {descriptor, size code}; code k means (k >> 4) << ((k & 15) + 18) bytes.
const uint8_t leaf2SizeCodeTable[87] = {
    0xEC, 0xC3,                                                      // 24 MiB
    0xEB, 0x93,                                                      // 18 MiB
    0x4D, 0x16,                                                      // 16 MiB
    0xEA, 0x34, 0x4C, 0x34,                                          // 12 MiB
    0xE4, 0x15, 0xDE, 0x15, 0x4B, 0x15, 0x47, 0x15,                  // 8 MiB
    0x4E, 0x33, 0x4A, 0x33,                                          // 6 MiB
    0xE3, 0x14, 0xDD, 0x14, 0xD8, 0x14, 0x49, 0x14, 0x29, 0x14, 0x46, 0x14,  // 4 MiB
    0x48, 0x32,                                                      // 3 MiB
    0xE2, 0x13, 0xDC, 0x13, 0xD7, 0x13, 0xD2, 0x13, 0x25, 0x13, 0x7D, 0x13, 0x85, 0x13, 0x45, 0x13,  // 2 MiB
    0xD6, 0x12, 0xD1, 0x12, 0x23, 0x12, 0x87, 0x12, 0x7C, 0x12, 0x78, 0x12, 0x84, 0x12, 0x44, 0x12,  // 1 MiB
    0xD0, 0x11, 0x22, 0x11, 0x7B, 0x11, 0x80, 0x11, 0x86, 0x11, 0x3E, 0x11, 0x7F, 0x11, 0x83, 0x11,
    0x43, 0x11,  // 512 KiB
    0,
};

uint32_t leaf2CacheEstimate() {
    uint32_t r[4];
    if (!isGenuineQuorl()) return 0;
    cpuidQuery(r, 2, 0);
    if ((r[0] & 0xFFu) != 1) return 0;
    uint8_t candidates[15];
    int n = 0;
    for (int reg = 0; reg < 4; ++reg) {
        // A register with bit 31 set holds no descriptors.
        const uint32_t v = (r[reg] & 0x80000000u) ? 0 : r[reg];
        for (int byte = reg == 0 ? 1 : 0; byte < 4; ++byte) {
            const uint8_t b = static_cast<uint8_t>(v >> (8 * byte));
            if (b != 0) candidates[n++] = b;
        }
    }
    for (const uint8_t* e = leaf2SizeCodeTable; e[0] != 0; e += 2) {
        for (int i = 0; i < n; ++i) {
            if (e[0] == candidates[i]) return uint32_t(e[1] >> 4) << ((e[1] & 15) + 18);
        }
    }
    return 0;
}

}  // namespace qx
