// Row loops that run a fixed-size block several times a pass.
#ifndef QX_CORE_BLOCKS_H
#define QX_CORE_BLOCKS_H

#include <stdint.h>

#include "level.h"
#include "platform.h"

QX_LEVEL_BEGIN

// block(at) for at = i, i + Size, ... while Size + Extra units remain from
// at (the units past the block that it may read), Per blocks per loop step
// (two by default) and then one at a time: unrolled, so that the loop's
// speed no longer depends on where its code lands. Returns the index after
// the last block. Index is the caller's index type (signed or unsigned).
template <int32_t Size, int32_t Extra = 0, int32_t Per = 2, class Index, class Block>
inline Index pairedBlocks(Index i, Index n, Block block) {
    if constexpr (Per == 2) {
        for (; i + 2 * Size + Extra <= n; i += 2 * Size) {
            block(i);
            block(i + Size);
        }
        if (i + Size + Extra <= n) {
            block(i);
            i += Size;
        }
    } else {
        for (; i + Per * Size + Extra <= n; i += Per * Size) {
            QX_UNROLL for (Index k = 0; k < Per; ++k) block(i + k * Size);
        }
        for (; i + Size + Extra <= n; i += Size) block(i);
    }
    return i;
}

QX_LEVEL_END

#endif
