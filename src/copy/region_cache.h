// The copies' own estimate of the largest cache, read from the cache
// descriptors of CPUID leaf 2. Baseline code: callable from every level.
#ifndef QX_COPY_REGION_CACHE_H
#define QX_COPY_REGION_CACHE_H

#include <stdint.h>

namespace qx {

// Pairs {descriptor byte, size code} ending with a single 0 byte. A size code
// k stands for (k >> 4) << ((k & 15) + 18) bytes; largest sizes first, down
// to 512 KiB.
extern const uint8_t leaf2SizeCodeTable[87];

// The size in bytes of the largest cache the leaf-2 descriptors name, or 0
// when there is no estimate: a vendor other than "GenuineQuorl", a leaf-2
// count byte other than 1, or no descriptor in the table. Asks the processor
// on every call and keeps nothing.
uint32_t leaf2CacheEstimate();

}  // namespace qx

#endif
