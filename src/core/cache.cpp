// Largest-cache queries, computed once per process from CPUID leaf 4, or from
// the leaf-2 cache descriptors on processors without leaf 4.
#include "core.h"
#include "testing.h"

namespace qx {

namespace {
constexpr int32_t KiB = 1024, MiB = 1048576;

struct CacheInfo {
    int32_t size;
    int32_t status;
    int32_t lineSize;
};
CacheInfo cacheInfo = {-1, 1, -1};

void store(int32_t* field, int32_t value) { __atomic_store_n(field, value, __ATOMIC_RELEASE); }
int32_t load(const int32_t* field) { return __atomic_load_n(field, __ATOMIC_ACQUIRE); }

// Stores lineSize, status and size in that order: the size is the mark a
// reader tests first.
void computeCacheInfo() {
    if (!cpuidAvailable() || queryMaxCpuidLeaf() < 2 || !isGenuineQuorl()) {
        store(&cacheInfo.lineSize, 0);
        store(&cacheInfo.status, resultCpuUnsupported);
        return;
    }
    if (queryMaxCpuidLeaf() < 4) {
        store(&cacheInfo.lineSize, 0);
        const int32_t r = lookupLeaf2Cache(leaf2CacheTable);
        if (r >= 0) {
            store(&cacheInfo.status, resultOk);
            store(&cacheInfo.size, r);
        } else {
            store(&cacheInfo.status, resultCacheUnknown);
            store(&cacheInfo.size, 0);
        }
        return;
    }
    int32_t largest = 0, largestLine = 0;
    for (uint32_t i = 0; i < 32; ++i) {
        uint32_t r[4];
        cpuidQuery(r, 4, i);
        const uint32_t type = r[0] & 0x1Fu;
        if (type == 0) break;
        if (type == 2) continue;
        const uint32_t line = (r[1] & 0xFFFu) + 1;
        const uint32_t partitions = ((r[1] >> 12) & 0x3FFu) + 1;
        const uint32_t ways = (r[1] >> 22) + 1;
        const uint32_t sets = r[2] + 1;
        const int32_t bytes = static_cast<int32_t>(ways * partitions * line * sets);
        if (bytes > largest) {
            largest = bytes;
            largestLine = static_cast<int32_t>(line);
        }
    }
    if (largest != 0) {
        store(&cacheInfo.lineSize, largestLine);
        store(&cacheInfo.status, resultOk);
        store(&cacheInfo.size, largest);
    } else {
        store(&cacheInfo.lineSize, 0);
        store(&cacheInfo.status, resultCacheUnknown);
        store(&cacheInfo.size, 0);
    }
}
}  // namespace

// Ordered by size, largest first; only the low byte of a descriptor counts.
const Leaf2Entry leaf2CacheTable[] = {
    {0xEC, 24 * MiB}, {0xEB, 18 * MiB}, {0x4D, 16 * MiB}, {0xEA, 12 * MiB}, {0x4C, 12 * MiB},
    {0xE4, 8 * MiB},  {0xDE, 8 * MiB},  {0x4B, 8 * MiB},  {0x47, 8 * MiB},  {0x4E, 6 * MiB},
    {0x4A, 6 * MiB},  {0xE3, 4 * MiB},  {0xDD, 4 * MiB},  {0xD8, 4 * MiB},  {0x49, 4 * MiB},
    {0x29, 4 * MiB},  {0x46, 4 * MiB},  {0x48, 3 * MiB},  {0xE2, 2 * MiB},  {0xDC, 2 * MiB},
    {0xD7, 2 * MiB},  {0xD2, 2 * MiB},  {0x25, 2 * MiB},  {0x7D, 2 * MiB},  {0x85, 2 * MiB},
    {0x45, 2 * MiB},  {0xD6, 1 * MiB},  {0xD1, 1 * MiB},  {0x23, 1 * MiB},  {0x87, 1 * MiB},
    {0x7C, 1 * MiB},  {0x78, 1 * MiB},  {0x84, 1 * MiB},  {0x44, 1 * MiB},  {0xD0, 512 * KiB},
    {0x22, 512 * KiB}, {0x7B, 512 * KiB}, {0x80, 512 * KiB}, {0x86, 512 * KiB}, {0x3E, 512 * KiB},
    {0x7F, 512 * KiB}, {0x83, 512 * KiB}, {0x43, 512 * KiB}, {0x3D, 384 * KiB}, {0x21, 256 * KiB},
    {0x7A, 256 * KiB}, {0x82, 256 * KiB}, {0x3C, 256 * KiB}, {0x3F, 256 * KiB}, {0x42, 256 * KiB},
    {0x3A, 192 * KiB}, {0x79, 128 * KiB}, {0x39, 128 * KiB}, {0x3B, 128 * KiB}, {0x41, 128 * KiB},
    {0, 0},
};

int32_t queryMaxCpuidLeaf() {
    uint32_t r[4];
    cpuidQuery(r, 0, 0);
    return static_cast<int32_t>(r[0]);
}

int32_t lookupLeaf2Cache(const Leaf2Entry* table) {
    uint32_t r[4];
    cpuidQuery(r, 2, 0);
    if ((r[0] & 0xFFu) != 1) return -1;
    uint8_t candidates[15];
    int n = 0;
    for (int reg = 0; reg < 4; ++reg) {
        const uint32_t v = (r[reg] & 0x80000000u) ? 0 : r[reg];
        if (v == 0) continue;
        for (int byte = reg == 0 ? 1 : 0; byte < 4; ++byte) candidates[n++] = static_cast<uint8_t>(v >> (8 * byte));
    }
    for (const Leaf2Entry* e = table; e->descriptor != 0; ++e) {
        for (int i = 0; i < n; ++i)
            if (static_cast<uint8_t>(e->descriptor) == candidates[i]) return e->size;
    }
    return -1;
}

ResultCode queryLargestCacheSize(int32_t* pSize) {
    if (pSize == nullptr) return resultNullPointer;
    if (load(&cacheInfo.size) >= 0) {
        *pSize = load(&cacheInfo.size);
        return load(&cacheInfo.status);
    }
    if (load(&cacheInfo.status) == 1) computeCacheInfo();
    *pSize = load(&cacheInfo.size);
    return load(&cacheInfo.status);
}

void queryCacheLineSize(int32_t* pLine) {
    if (load(&cacheInfo.lineSize) >= 0) {
        *pLine = load(&cacheInfo.lineSize);
        return;
    }
    if (load(&cacheInfo.size) < 0 && load(&cacheInfo.status) == 1) computeCacheInfo();
    *pLine = load(&cacheInfo.lineSize);
}

namespace testing {
void resetCacheInfo() { cacheInfo = {-1, 1, -1}; }
CacheInfoView cacheInfoNow() { return {cacheInfo.size, cacheInfo.status, cacheInfo.lineSize}; }
}  // namespace testing

}  // namespace qx
