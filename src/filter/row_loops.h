// The row loops shared by the row kernels of every sample type: the 3x3
// loop (column sums of three rows, then the output pass, for every row), the
// sliding 5x5 loop (five-row sums built once, then output and slide), and
// the 5x5 tap ring (three five-tap rows per source row kept in twelve slots
// until their last use). Included by per-level files only.
#ifndef QX_FILTER_ROW_LOOPS_H
#define QX_FILTER_ROW_LOOPS_H

#include <stddef.h>
#include <stdint.h>

#include "address.h"
#include "filter/filter_levels.h"

QX_LEVEL_BEGIN

// Every row address is formed from the image's first row in the pointer's
// width (rowAt), so that rows 2^31 bytes and more apart, of either step
// sign, are reached without a product in int or a pointer past the image.

// columnSums(top, step) fills the sums of the rows top, top + step and
// top + 2 step; output(centre, dst) writes one destination row. top starts
// one row and `back` bytes (one pixel) before the source pointer.
template <class ColumnSums, class Output>
inline void threeRowLoop(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t height, ptrdiff_t back,
                         ColumnSums columnSums, Output output) {
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* d = static_cast<uint8_t*>(dst);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* centre = rowAt(s, srcStep, y);
        columnSums(rowAt(centre, srcStep, -1) - back, srcStep);
        output(centre, rowAt(d, dstStep, y));
    }
    endSimdRows();
}

// columnSums(top, step) builds the five-row sums from rows -2 to 2; after
// every destination row but the last, slide(top, step) takes the row at top
// out and puts the row five steps below it in. back is two pixels in bytes.
template <class ColumnSums, class Slide, class Output>
inline void slidingLoop(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t height, ptrdiff_t back,
                        ColumnSums columnSums, Slide slide, Output output) {
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t* top = rowAt(s, srcStep, -2) - back;
    columnSums(top, srcStep);
    for (int32_t y = 0; y + 1 < height; ++y) {
        output(rowAt(s, srcStep, y), rowAt(d, dstStep, y));
        slide(rowAt(top, srcStep, y), srcStep);
    }
    if (height >= 1) output(rowAt(s, srcStep, height - 1), rowAt(d, dstStep, height - 1));
    endSimdRows();
}

// The tap ring: slots of slotBytes in the work buffer, 0 to 4 for outer, 5
// to 8 for middle and 9 to 11 for centre tap rows. taps(row, outer, middle,
// centre) filters one source row (given at two pixels, `back` bytes, before
// its first pixel); combine(outerAbove, middleAbove, centre, middleBelow,
// outerBelow, dst) writes one destination row. Source row r's outer taps
// live in slot (r + 2) mod 5, its middle taps in 5 + (r + 1) mod 4 and its
// centre taps in 9 + r mod 3; every source row from -2 to height + 1 is
// filtered once.
template <class Slot, class Taps, class Combine>
inline void tapRingLoop(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t height, ptrdiff_t back,
                        void* work, int32_t slotBytes, Taps taps, Combine combine) {
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* d = static_cast<uint8_t*>(dst);
    Slot* slot[12];
    for (int i = 0; i < 12; ++i)
        slot[i] = reinterpret_cast<Slot*>(rowAt(static_cast<uint8_t*>(work), slotBytes, i));
    auto tapRow = [&](int32_t r) { return rowAt(s, srcStep, r) - back; };
    // The first rows' unused middle and centre taps land in slots that are
    // overwritten before any combination reads them.
    taps(tapRow(-2), slot[0], slot[5], slot[9]);
    taps(tapRow(-1), slot[1], slot[5], slot[9]);
    taps(tapRow(0), slot[2], slot[6], slot[9]);
    taps(tapRow(1), slot[3], slot[7], slot[10]);
    for (int32_t y = 0; y < height; ++y) {
        taps(tapRow(y + 2), slot[(y + 4) % 5], slot[5 + (y + 3) % 4], slot[9 + (y + 2) % 3]);
        combine(slot[y % 5], slot[5 + y % 4], slot[9 + y % 3], slot[5 + (y + 2) % 4], slot[(y + 4) % 5],
                rowAt(d, dstStep, y));
    }
    endSimdRows();
}

QX_LEVEL_END

// Defines a row kernel of the table as a call of a template row pass.
#define QX_FILTER_KERNEL(name, body, ...)                                                                       \
    void name(const void* src, int32_t srcStep, void* dst, int32_t dstStep, int32_t width, int32_t height,     \
              void* work) {                                                                                     \
        body<__VA_ARGS__>(src, srcStep, dst, dstStep, width, height, work);                                     \
    }

#endif
