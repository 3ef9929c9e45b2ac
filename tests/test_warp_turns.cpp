// Translation and turn copies of the nearest warp. Every level's copies,
// reached through its table of copies, are checked against a model that
// makes the same moves one after another (so that it also gives the bytes of
// rows whose source and destination overlap) and against level 0: blocks of
// 1 to 40 columns and 1 to 5 rows, odd and negative steps, every
// destination alignment, the guard bytes around each destination. The path
// each level takes for a row is pinned at the edges of its distance test,
// and the turn copies are also run through the tile engine on translation
// records that carry a turn.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_warp_support.h"

namespace {

using qx::WarpTurnCopies;

const WarpTurnCopies& copiesOf(int level) { return warptest::turnCopies(level); }

struct Layout {
    const char* name;
    int px, index, strip, sampleBytes, channels, sampleType;
};
const Layout layouts[] = {
    {"16u C1", 2, qx::turn16uC1, 32, 2, 1, 5}, {"16u C3", 6, qx::turn16uC3, 16, 2, 3, 5},
    {"8u C1", 1, qx::turn8uC1, 32, 1, 1, 1},   {"8u C3", 3, qx::turn8uC3, 16, 1, 3, 1},
    {"8u C4", 4, qx::turn8uC4, 16, 1, 4, 1},
};

inline uintptr_t plus(uintptr_t a, int64_t offset) { return a + static_cast<uintptr_t>(offset); }

// ---- the model ------------------------------------------------------------------------------------

// One pixel as the copies move it: sample by sample, 16-bit samples whole,
// or as one 32-bit word for a four-byte pixel of a row whose source and
// destination both start on a 4-byte boundary. Each unit is loaded, then stored.
void modelMove(uintptr_t d, uintptr_t s, const Layout& l, bool words) {
    const int unit = words ? 4 : l.sampleBytes;
    for (int c = 0; c < l.px; c += unit) {
        uint8_t t[4];
        memcpy(t, reinterpret_cast<const void*>(s + c), unit);
        memcpy(reinterpret_cast<void*>(d + c), t, unit);
    }
}

// Destination pixel k of the row at d takes the pixel at s + k * step.
void modelRow(uintptr_t s, uintptr_t d, int cols, int32_t step, const Layout& l) {
    const bool words = l.px == 4 && ((s | d) & 3) == 0;
    for (int k = 0; k < cols; ++k) modelMove(plus(d, int64_t(k) * l.px), plus(s, int64_t(k) * step), l, words);
}

// The quarter turn: strips of the layout's width, each strip row by row.
void modelQuarterTurn(uintptr_t src, uintptr_t dst, int rows, int cols, int32_t perColumn, int32_t dstStep,
                      int32_t perRow, const Layout& l) {
    for (int done = 0; done < cols; done += l.strip) {
        const int n = std::min(l.strip, cols - done);
        for (int i = 0; i < rows; ++i)
            modelRow(plus(src, int64_t(done) * perColumn + int64_t(i) * perRow * l.px),
                     plus(dst, int64_t(done) * l.px + int64_t(i) * dstStep), n, perColumn, l);
    }
}

// The half turn: destination row r reads source row -r from right to left.
void modelHalfTurn(uintptr_t src, uintptr_t dst, int rows, int cols, int32_t srcStep, int32_t dstStep,
                   const Layout& l) {
    for (int r = 0; r < rows; ++r)
        modelRow(plus(src, -int64_t(r) * srcStep), plus(dst, int64_t(r) * dstStep), cols, -l.px, l);
}

// ---- cases ------------------------------------------------------------------------------------------

enum Turn { quarter90, quarter270, half180 };
const char* turnName(Turn t) { return t == quarter90 ? "90" : t == quarter270 ? "270" : "180"; }

// One call of a turn copy. srcStep is the source row step; a quarter turn
// walks it per destination column (90) or against it (270).
struct TurnCall {
    Turn turn;
    int rows, cols;
    int32_t srcStep, dstStep;
    int32_t perColumn() const { return turn == quarter270 ? -srcStep : srcStep; }
    int32_t perRow() const { return turn == quarter270 ? 1 : -1; }
};

void runModel(const TurnCall& c, uintptr_t src, uintptr_t dst, const Layout& l) {
    if (c.turn == half180)
        modelHalfTurn(src, dst, c.rows, c.cols, c.srcStep, c.dstStep, l);
    else
        modelQuarterTurn(src, dst, c.rows, c.cols, c.perColumn(), c.dstStep, c.perRow(), l);
}

void runLevel(int level, const TurnCall& c, uintptr_t src, uintptr_t dst, const Layout& l) {
    const WarpTurnCopies& t = copiesOf(level);
    if (c.turn == half180)
        t.halfTurn[l.index](src, dst, c.rows, c.cols, c.srcStep, c.dstStep);
    else
        t.quarterTurn[l.index](src, dst, c.rows, c.cols, c.perColumn(), c.dstStep, c.perRow());
}

// Byte offsets, relative to pSrcStart, of the first and one past the last
// source byte a call reads.
void sourceSpan(const TurnCall& c, const Layout& l, int64_t* lo, int64_t* hi) {
    *lo = 0, *hi = 0;
    for (int i = 0; i < c.rows; i += std::max(1, c.rows - 1))
        for (int k = 0; k < c.cols; k += std::max(1, c.cols - 1)) {
            const int64_t o = c.turn == half180 ? -int64_t(i) * c.srcStep - int64_t(k) * l.px
                                                : int64_t(k) * c.perColumn() + int64_t(i) * c.perRow() * l.px;
            *lo = std::min(*lo, o);
            *hi = std::max(*hi, o + l.px);
        }
}

void destinationSpan(const TurnCall& c, const Layout& l, int64_t* lo, int64_t* hi) {
    const int64_t last = int64_t(c.rows - 1) * c.dstStep;
    *lo = std::min<int64_t>(0, last);
    *hi = std::max<int64_t>(0, last) + int64_t(c.cols) * l.px;
}

// Bytes whose base lies on a 64-byte boundary, so that offsets fix the
// alignment of every address; copies keep it.
struct Arena {
    std::vector<uint8_t> store;
    size_t size, base;
    Arena(size_t n, uint32_t seed) : store(n + 64), size(n) {
        base = (64 - (reinterpret_cast<uintptr_t>(store.data()) & 63)) & 63;
        qxtest::Random rng(seed);
        rng.fill(data(), n);
    }
    Arena(const Arena& o) : store(o.size + 64), size(o.size) {
        base = (64 - (reinterpret_cast<uintptr_t>(store.data()) & 63)) & 63;
        std::copy(o.data(), o.data() + size, data());
    }
    Arena& operator=(const Arena&) = delete;
    uint8_t* data() { return store.data() + base; }
    const uint8_t* data() const { return store.data() + base; }
    uintptr_t at(int64_t offset) { return reinterpret_cast<uintptr_t>(data()) + static_cast<uintptr_t>(offset); }
};

// The first byte at which two arenas differ, described relative to the
// destination start, or "".
std::string firstDifference(const Arena& got, const Arena& want, int64_t dstOffset, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (got.data()[i] != want.data()[i])
            return "byte " + std::to_string(int64_t(i) - dstOffset) + " from the destination start: " +
                   std::to_string(got.data()[i]) + " instead of " + std::to_string(want.data()[i]);
    return "";
}

std::string describe(const Layout& l, const TurnCall& c, int64_t srcOff, int64_t dstOff) {
    return std::string(l.name) + " turn " + turnName(c.turn) + " rows " + std::to_string(c.rows) + " cols " +
           std::to_string(c.cols) + " srcStep " + std::to_string(c.srcStep) + " dstStep " +
           std::to_string(c.dstStep) + " src mod 16 " + std::to_string(srcOff & 15) + " dst mod 16 " +
           std::to_string(dstOff & 15);
}

const size_t kGuard = 96;

// A call whose source and destination lie apart: the source after the
// destination in one arena, at the given offsets modulo 64. Every level
// must write the model's bytes into the destination and nothing into the
// guard bytes around and between its rows or into the source. Returns false
// after the first failure.
bool checkApart(const Layout& l, const TurnCall& c, int srcMisalign, int dstMisalign, uint32_t seed) {
    int64_t slo, shi, dlo, dhi;
    sourceSpan(c, l, &slo, &shi);
    destinationSpan(c, l, &dlo, &dhi);
    // pDstStart at dstMisalign modulo 64, its lowest row at least 128 bytes in.
    const int64_t dstOff = 128 + ((-dlo + 63) & ~int64_t(63)) + dstMisalign;
    const int64_t windowFrom = dstOff + dlo - int64_t(kGuard), windowTo = dstOff + dhi + int64_t(kGuard);
    int64_t srcOff = windowTo + 64 - slo;
    srcOff += (srcMisalign - srcOff % 64 + 64) % 64;
    Arena original(static_cast<size_t>(srcOff + shi + int64_t(kGuard)), seed);
    Arena want(original);
    runModel(c, want.at(srcOff), want.at(dstOff), l);
    Arena got(original);
    for (int level : qxtest::levels()) {
        memcpy(got.data() + windowFrom, original.data() + windowFrom, static_cast<size_t>(windowTo - windowFrom));
        runLevel(level, c, got.at(srcOff), got.at(dstOff), l);
        const std::string d = firstDifference(got, want, dstOff, size_t(windowFrom), size_t(windowTo));
        if (!d.empty()) {
            ADD_FAILURE() << "level " << level << ", " << describe(l, c, srcOff, dstOff) << ": " << d;
            return false;
        }
    }
    if (memcmp(got.data() + windowTo, original.data() + windowTo, got.size - size_t(windowTo)) != 0) {
        ADD_FAILURE() << describe(l, c, srcOff, dstOff) << ": the source changed";
        return false;
    }
    return true;
}

// Source and destination at the given offsets of one arena (moved up
// together by a multiple of 64 to leave guard bytes below them),
// overlapping or not: every level must give the model's bytes over the
// whole arena.
bool checkShared(const Layout& l, const TurnCall& c, int64_t srcOff, int64_t dstOff, uint32_t seed) {
    int64_t slo, shi, dlo, dhi;
    sourceSpan(c, l, &slo, &shi);
    destinationSpan(c, l, &dlo, &dhi);
    const int64_t low = std::min(srcOff + slo, dstOff + dlo);
    if (low < int64_t(kGuard)) {
        const int64_t up = (int64_t(kGuard) - low + 63) & ~int64_t(63);
        srcOff += up, dstOff += up;
    }
    const size_t arenaBytes = size_t(std::max(srcOff + shi, dstOff + dhi)) + kGuard;
    const Arena original(arenaBytes, seed);
    Arena want(original);
    runModel(c, want.at(srcOff), want.at(dstOff), l);
    for (int level : qxtest::levels()) {
        Arena got(original);
        runLevel(level, c, got.at(srcOff), got.at(dstOff), l);
        const std::string d = firstDifference(got, want, dstOff, 0, arenaBytes);
        if (!d.empty()) {
            ADD_FAILURE() << "level " << level << ", " << describe(l, c, srcOff, dstOff) << " (src - dst "
                          << srcOff - dstOff << "): " << d;
            return false;
        }
    }
    return true;
}

// ---- every shape -----------------------------------------------------------------------------------

// Steps of the source and the destination for a block of `cols` pixels.
struct Steps {
    int32_t src, dst;
    int srcMisalign, dstMisalign;
};
std::vector<Steps> stepsFor(const Layout& l, int cols) {
    const int32_t row = cols * l.px;
    return {
        {64 * l.px + 16, row + 16, 0, 0},        // even steps, aligned starts
        {41 * l.px + 3, row + 5, 5, 3},          // odd steps, odd starts
        {-(43 * l.px + 7), row + 2, 9, 10},      // the source upwards
        {37 * l.px + 1, -(row + 7), 2, 7},       // the destination upwards
        {-(29 * l.px + 5), -(row + 32), 12, 14}, // both upwards
        {l.px * 40, row, 1, 1},                  // rows without padding
    };
}

TEST(WarpTurnCopies, EveryBlockShapeMatchesTheModelAtEveryLevel) {
    for (const Layout& l : layouts)
        for (Turn turn : {quarter90, quarter270, half180})
            for (int cols = 1; cols <= 40; ++cols)
                for (int rows = 1; rows <= 5; ++rows)
                    for (const Steps& s : stepsFor(l, cols)) {
                        const TurnCall c = {turn, rows, cols, s.src, s.dst};
                        ASSERT_TRUE(checkApart(l, c, s.srcMisalign, s.dstMisalign, uint32_t(cols * 7 + rows)));
                    }
}

// Every destination alignment against every width: the peels, the groups
// and the tails of the vector paths, the eight-pixel runs and the remainder
// entries of the unrolled path. The second row starts 5 bytes further on
// modulo 16, so four-byte pixels also meet rows that move bytes.
TEST(WarpTurnCopies, EveryPeelAndTailMatchesTheModel) {
    for (const Layout& l : layouts)
        for (int cols = 1; cols <= 40; ++cols)
            for (int mis = 0; mis < 16; ++mis) {
                const TurnCall c = {quarter90, 2, cols, 45 * l.px + 16, ((cols * l.px + 15) & ~15) + 16 + 5};
                ASSERT_TRUE(checkApart(l, c, (mis * 5 + cols) % 16, mis, uint32_t(100 + mis)));
                const TurnCall h = {half180, 2, cols, 45 * l.px + 16, ((cols * l.px + 15) & ~15) + 16 + 5};
                ASSERT_TRUE(checkApart(l, h, (mis * 3 + cols) % 16, mis, uint32_t(200 + mis)));
            }
}

// Four-byte pixels whose destination step is not a multiple of 4: rows
// starting on a 4-byte boundary move words, the others bytes; strips of 16
// and one pixel.
TEST(WarpTurnCopies, FourBytePixelsOnRowsOfEveryAlignment) {
    const Layout& l = layouts[4];
    for (Turn turn : {quarter90, quarter270, half180})
        for (int cols : {1, 7, 15, 16, 17, 33})
            for (int32_t dstStep : {cols * 4 + 1, cols * 4 + 2, cols * 4 + 3, -(cols * 4 + 5)})
                for (int32_t srcStep : {160, 162, -163}) {
                    const TurnCall c = {turn, 5, cols, srcStep, dstStep};
                    for (int mis = 0; mis < 4; ++mis) ASSERT_TRUE(checkApart(l, c, mis * 4, mis, uint32_t(cols)));
                }
}

// Sixteen-bit pixels whose destination row starts at an odd address copy
// the row one sample at a time at levels 2 and 3; the bytes are those of an
// aligned row.
TEST(WarpTurnCopies, SixteenBitRowsAtOddAddresses) {
    for (const Layout* l : {&layouts[0], &layouts[1]})
        for (int cols : {7, 8, 9, 15, 16, 17, 31, 32, 33, 40})
            for (int mis : {1, 3, 9, 15})
                for (int32_t srcStep : {96, 97, -95}) {
                    const TurnCall c = {quarter90, 3, cols, srcStep, cols * l->px + 17};
                    ASSERT_TRUE(checkApart(*l, c, mis + 1, mis, uint32_t(mis)));
                    const TurnCall h = {half180, 3, cols, srcStep, cols * l->px + 17};
                    ASSERT_TRUE(checkApart(*l, h, mis + 1, mis, uint32_t(mis)));
                }
}

// ---- the distance test ------------------------------------------------------------------------------

// The method every level takes for a row that lies apart from its source.
int groupedMethod(int level, const Layout& l) {
    if (level == 0 || l.px == 3 || l.px == 6) return qx::turnRowPairs;
    if (level == 1) return l.px <= 2 ? qx::turnRowUnrolled : qx::turnRowPairs;
    return qx::turnRowVector;
}

TEST(WarpTurnCopies, RowMethodsAtTheEdgesOfTheDistanceTest) {
    struct Row {
        uint32_t src, dst;
        int cols;
        int32_t step;
        bool apart;  // the grouped method when the layout and level have one
    };
    for (const Layout& l : layouts) {
        const int px = l.px;
        const Row rows[] = {
            {0x100000, 0x200000, 32, 400, true},
            {0x200000, 0x100000, 32, 400, true},
            {0x100000, 0x200000, 7, 400, true},
            {0x100000, 0x200000, 6, 400, false},  // six columns or fewer: the pair loop
            {0x100000, 0x200000, 1, 400, false},
            {0x200000, 0x100000, 32, -400, false},  // a 270 degree turn
            {0x100000, 0x200000, 32, 0, false},
            {0x100000, 0x100000, 32, 400, false},  // equal addresses overlap
            // Source after the destination: apart from cols * px bytes on.
            {0x100000 + 8u * 4 * px, 0x100000, 32, 400, true},
            {0x100000 + 8u * 4 * px - 4, 0x100000, 32, 400, false},
            {0x100000 + 8u * 4 * px - 1, 0x100000, 32, 400, false},
            {0x100000 + 12u * px, 0x100000, 12, 4, true},
            {0x100000 + 12u * px - 4, 0x100000, 12, 4, false},
            // Destination after the source: apart from (cols - 1) * step + px bytes on.
            {0x100000, 0x100000 + 31u * 400 + px, 32, 400, true},
            {0x100000, 0x100000 + 31u * 400 + px - 4, 32, 400, false},
            {0x100000, 0x100000 + 31u * 400 + px - 1, 32, 400, false},
            {0x100000, 0x100000 + 9u * 64 + px, 10, 64, true},
            // Addresses compare unsigned: a destination above 2^31 is after the source.
            {0x7FFFF000, 0x80001000, 32, 64, true},
            {0x80001000, 0x7FFFF000, 32, 64, true},
            // Distances are signed 32-bit values: 2^31 bytes or more apart counts as overlapping.
            {0x00001000, 0x90001000, 32, 64, false},
            {0x90001000, 0x00001000, 32, 64, false},
        };
        qxtest::forEachLevel([&](int level) {
            for (const Row& r : rows) {
                int want = r.apart ? groupedMethod(level, l) : int(qx::turnRowPairs);
                const int got = copiesOf(level).rowMethod[l.index](r.src, r.dst, r.cols, r.step);
                EXPECT_EQ(got, want) << l.name << " src " << std::hex << r.src << " dst " << r.dst << std::dec
                                     << " cols " << r.cols << " step " << r.step;
            }
            // Four-byte pixels off a 4-byte boundary take the pair loop at every level.
            if (l.px == 4)
                for (uint32_t off : {1u, 2u, 3u}) {
                    EXPECT_EQ(copiesOf(level).rowMethod[l.index](0x100000 + off, 0x200000, 32, 400),
                              int(qx::turnRowPairs));
                    EXPECT_EQ(copiesOf(level).rowMethod[l.index](0x100000, 0x200000 + off, 32, 400),
                              int(qx::turnRowPairs));
                }
        });
    }
}

// A strip that the turn takes as apart as a whole runs every row by the
// grouped method without testing the row: each row's own method must then
// be the grouped one. Strips whose first or last row, or a row in between,
// sits at an edge of the distance test, across 2^31 bytes of distance and
// across the top of the address range, with steps of either sign, and
// random strips; ordinary strips between distinct images must be taken as
// apart, so that the strip test is not simply never true.
TEST(WarpTurnCopies, AStripTakenAsApartHasEveryRowApart) {
    qxtest::Random rng(2027);
    for (const Layout& l : layouts)
        qxtest::forEachLevel([&](int level) {
            const WarpTurnCopies& t = copiesOf(level);
            const bool groups = groupedMethod(level, l) != int(qx::turnRowPairs);
            auto check = [&](uint32_t src, uint32_t dst, int rows, int cols, int32_t step, int32_t dstStep,
                             int32_t perRow) {
                const bool strip = t.stripApart[l.index](src, dst, rows, cols, step, dstStep, perRow);
                if (!strip) return false;
                for (int i = 0; i < rows; ++i) {
                    const uint32_t s = src + uint32_t(int64_t(i) * perRow * l.px), d = dst + uint32_t(int64_t(i) * dstStep);
                    if (t.rowMethod[l.index](s, d, cols, step) == int(qx::turnRowPairs)) {
                        ADD_FAILURE() << "level " << level << " " << l.name << ": row " << i << " of a strip taken as apart"
                                      << " is not (src " << std::hex << src << " dst " << dst << std::dec << " rows "
                                      << rows << " cols " << cols << " step " << step << " dstStep " << dstStep
                                      << " perRow " << perRow << ")";
                        return false;
                    }
                }
                return true;
            };
            // Ordinary strips: a 90-degree turn between two images.
            for (int32_t dstStep : {4096, -4096, 64 * l.px + 4})
                EXPECT_EQ(check(0x100000, 0x400000, 32, 32, 2048, dstStep, -1), groups)
                    << "level " << level << " " << l.name << " dstStep " << dstStep;
            // Every distance around the edges where the first or the last row meets its source.
            for (int rows : {1, 2, 9})
                for (int32_t dstStep : {l.px * 40 + 4, -(l.px * 40 + 4), l.px * 3})
                    for (int32_t perRow : {-1, 1})
                        for (int32_t step : {l.px * 41, 4 * l.px + 3}) {
                            const int cols = 32;
                            const int64_t last = rows - 1;
                            const int64_t edges[] = {int64_t(cols) * l.px, -(int64_t(cols - 1) * step + l.px)};
                            for (int64_t edge : edges)
                                for (int64_t shift : {int64_t(0), last * (int64_t(perRow) * l.px - dstStep)})
                                    for (int64_t k = -12; k <= 12; ++k) {
                                        const uint32_t src = 0x40000000;
                                        check(src, uint32_t(int64_t(src) - edge + shift + k), rows, cols, step, dstStep,
                                              perRow);
                                    }
                        }
            // Distances near 2^31, and rows across the top of the address range.
            for (uint32_t src : {0x00001000u, 0x7FFFF000u, 0xFFFFF000u})
                for (int64_t apart : {int64_t(0x7FFFFF00), int64_t(0x80000000), int64_t(0x80000100)})
                    for (int32_t dstStep : {4096, -4096})
                        for (int sign : {1, -1})
                            check(src, uint32_t(int64_t(src) + sign * apart), 40, 32, 64, dstStep, -1);
            for (uint32_t dst : {0xFFFFFF00u, 0x00000080u})
                for (int32_t dstStep : {64, -64})
                    check(0x80000000u, dst, 16, 32, 64, dstStep, 1);
            // The destination rows run past the top of the range (or the
            // source rows below 0) while the others do not: the rows beyond
            // lie 2^32 minus their distance apart.
            check(0xFFFFF000u, 0xFFFFF800u, 40, 32, 64, 64, 1);
            check(0x00000800u, 0x00001000u, 40, 32, 64, 64, -1);
            check(0x00000800u, 0x00000100u, 40, 32, 64, -64, 1);
            // Random strips near each other.
            for (int n = 0; n < 4000; ++n) {
                const int rows = 1 + int(rng.next() % 40), cols = 7 + int(rng.next() % 58);
                const int32_t step = 1 + int32_t(rng.next() % 3000);
                int32_t dstStep = int32_t(rng.next() % 4000) - 2000;
                const int32_t perRow = rng.next() % 2 ? 1 : -1;
                const uint32_t src = 0x10000000u + uint32_t(rng.next() % 4096);
                const uint32_t dst = src + uint32_t(int32_t(rng.next() % 400000) - 200000);
                check(src, dst, rows, cols, step, dstStep, perRow);
            }
        });
}

// The columns that a row's grouped method copies in whole groups, from the
// destination address and the width: level 1 runs of eight; levels 2 and 3
// a peel to the next 16-byte boundary (none for a 16-bit row at an odd
// address), groups, the rest in single moves; level 4 groups from column 0.
TEST(WarpTurnCopies, GroupedColumnsOfEachLevel) {
    struct Groups {
        int index, fromLevel, toLevel;
        uint32_t dstMod16;
        int cols, first, end;
    };
    using qx::turn16uC1;
    using qx::turn8uC1;
    using qx::turn8uC4;
    const Groups table[] = {
        {turn16uC1, 1, 1, 0, 7, 0, 0},    {turn16uC1, 1, 1, 6, 8, 0, 8},     {turn16uC1, 1, 1, 1, 31, 0, 24},
        {turn16uC1, 1, 1, 0, 32, 0, 32},  {turn8uC1, 1, 1, 3, 9, 0, 8},      {turn8uC1, 1, 1, 0, 40, 0, 40},
        {turn16uC1, 2, 3, 0, 7, 0, 0},    {turn16uC1, 2, 3, 0, 8, 0, 8},     {turn16uC1, 2, 3, 0, 20, 0, 16},
        {turn16uC1, 2, 3, 2, 15, 7, 15},  {turn16uC1, 2, 3, 2, 14, 0, 0},    {turn16uC1, 2, 3, 6, 20, 5, 13},
        {turn16uC1, 2, 3, 14, 32, 1, 25}, {turn16uC1, 2, 3, 1, 32, 0, 0},    {turn16uC1, 2, 3, 9, 32, 0, 0},
        {turn16uC1, 4, 4, 0, 15, 0, 0},   {turn16uC1, 4, 4, 0, 16, 0, 16},   {turn16uC1, 4, 4, 6, 20, 0, 16},
        {turn16uC1, 4, 4, 1, 32, 0, 32},  {turn8uC1, 2, 3, 0, 15, 0, 0},     {turn8uC1, 2, 3, 0, 16, 0, 16},
        {turn8uC1, 2, 3, 1, 30, 0, 0},    {turn8uC1, 2, 3, 1, 31, 15, 31},   {turn8uC1, 2, 3, 5, 32, 11, 27},
        {turn8uC1, 2, 3, 15, 17, 1, 17},  {turn8uC1, 2, 3, 0, 33, 0, 32},    {turn8uC1, 4, 4, 0, 31, 0, 0},
        {turn8uC1, 4, 4, 0, 32, 0, 32},   {turn8uC1, 4, 4, 5, 32, 0, 32},    {turn8uC4, 2, 3, 0, 7, 0, 4},
        {turn8uC4, 2, 3, 4, 7, 3, 7},     {turn8uC4, 2, 3, 4, 6, 0, 0},      {turn8uC4, 2, 3, 8, 16, 2, 14},
        {turn8uC4, 2, 3, 12, 9, 1, 9},    {turn8uC4, 4, 4, 0, 7, 0, 4},      {turn8uC4, 4, 4, 4, 16, 0, 16},
        {turn8uC4, 4, 4, 12, 3, 0, 0},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Groups& g : table) {
            if (level < g.fromLevel || level > g.toLevel) continue;
            int32_t first = -1, end = -1;
            copiesOf(level).rowGroups[g.index](0x100000 + g.dstMod16, g.cols, &first, &end);
            EXPECT_EQ(first, g.first) << "layout " << g.index << " dst mod 16 " << g.dstMod16 << " cols " << g.cols;
            EXPECT_EQ(end, g.end) << "layout " << g.index << " dst mod 16 " << g.dstMod16 << " cols " << g.cols;
        }
        // No groups where the level has no grouped method for the layout.
        for (const Layout& l : layouts)
            if (groupedMethod(level, l) == qx::turnRowPairs)
                for (int cols : {7, 16, 32}) {
                    int32_t first = -1, end = -1;
                    copiesOf(level).rowGroups[l.index](0x100000, cols, &first, &end);
                    EXPECT_EQ(first, 0) << l.name;
                    EXPECT_EQ(end, 0) << l.name;
                }
    });
}

// Rows at the edges of the distance test, in one arena: exactly apart
// (the grouped paths) and one byte closer (the pair loop). The destination
// blocks are single groups of the vector paths, which read the whole row
// before storing it, so taking a group for the overlapping row would change
// the first destination pixel.
TEST(WarpTurnCopies, RowsAtTheEdgesOfTheDistanceTestGiveTheModelsBytes) {
    for (const Layout& l : layouts)
        for (int cols : {7, 8, 12, 16, 17, 32})
            for (int32_t step : {l.px * 3, l.px * 40 + 1, l.px * 64})
                for (int closer : {0, 1}) {
                    const TurnCall c = {quarter90, 1, cols, step, 64};
                    // Destination after the source, on a 64-byte boundary.
                    const int64_t behind = int64_t(cols - 1) * step + l.px - closer;
                    const int64_t d = (behind + 64 + 63) & ~int64_t(63);
                    ASSERT_TRUE(checkShared(l, c, d - behind, d, uint32_t(cols)));
                    // Source after the destination.
                    ASSERT_TRUE(checkShared(l, c, 128 + int64_t(cols) * l.px - closer, 128, uint32_t(cols + 1)));
                }
}

// Blocks whose destination lies among the source pixels they read, with
// several rows and strips: every level takes the pair loop wherever a row
// meets its source, moving the samples of three- and six-byte pixels one by
// one there (a pixel moved whole would read bytes its own first samples
// have overwritten), and gives the model's bytes.
TEST(WarpTurnCopies, OverlappingBlocksGiveTheModelsBytes) {
    qxtest::Random rng(77);
    for (const Layout& l : layouts)
        for (int n = 0; n < 600; ++n) {
            const Turn turn = n % 4 == 3 ? half180 : n % 3 == 0 ? quarter270 : quarter90;
            const int cols = 1 + int(rng.next() % 40), rows = 1 + int(rng.next() % 5);
            int32_t srcStep = l.px * (1 + int(rng.next() % 48)) + int(rng.next() % 3);
            if (n % 5 == 4) srcStep = -srcStep;
            int32_t dstStep = cols * l.px + int(rng.next() % 9);
            if (n % 7 == 6) dstStep = -dstStep;
            const TurnCall c = {turn, rows, cols, srcStep, dstStep};
            int64_t slo, shi, dlo, dhi;
            sourceSpan(c, l, &slo, &shi);
            destinationSpan(c, l, &dlo, &dhi);
            // A destination whose extent meets the source's.
            const int64_t lo = slo - dhi + 1, hi = shi - dlo - 1;
            const int64_t delta = lo + int64_t(rng.next() % uint32_t(hi - lo + 1));
            const int64_t srcOff = 1024 + int64_t(rng.next() % 64);
            ASSERT_TRUE(checkShared(l, c, srcOff, srcOff + delta, uint32_t(n)));
        }
}

// Three- and six-byte pixels of a block that lies wholly apart from its
// source move whole without a test per row; a block whose extent meets its
// source's tests each row. Every distance near the two edges where the
// extents meet, for blocks of several rows and strips walking either way:
// a block taken as apart one byte too early would move a pixel whole over
// its own source, and a pixel that reads bytes it has just written differs.
TEST(WarpTurnCopies, BlocksAtEveryDistanceNearTheirSourcesEdgesGiveTheModelsBytes) {
    struct Shape {
        int rows, cols;
    };
    for (const Layout& l : layouts) {
        if (l.px != 3 && l.px != 6) continue;
        for (Turn turn : {quarter90, quarter270, half180})
            for (Shape shape : {Shape{2, 1}, Shape{2, 2}, Shape{2, 17}, Shape{5, 1}, Shape{5, 2}, Shape{5, 17}})
                for (int32_t srcStep : {l.px * 3 + 1, -(l.px * 3 + 1), l.px * 200 + 3, -(l.px * 200 + 3)})
                    for (int32_t dstSign : {1, -1}) {
                        const int32_t dstStep = dstSign * (shape.cols * l.px + 2);
                        const TurnCall c = {turn, shape.rows, shape.cols, srcStep, dstStep};
                        int64_t slo, shi, dlo, dhi;
                        sourceSpan(c, l, &slo, &shi);
                        destinationSpan(c, l, &dlo, &dhi);
                        // Extents meet for dst - src in [slo - dhi + 1 .. shi - dlo - 1] and lie
                        // apart just outside it.
                        const int64_t meetLo = slo - dhi + 1, meetHi = shi - dlo - 1;
                        const int64_t reach = int64_t(shape.rows + 2) * l.px + 8;
                        for (int64_t edge : {meetLo, meetHi})
                            for (int64_t delta = edge - reach; delta <= edge + reach; ++delta) {
                                const int64_t srcOff = 1024 + (delta & 15);
                                ASSERT_TRUE(checkShared(l, c, srcOff, srcOff + delta, uint32_t(delta)));
                            }
                    }
    }
}

// ---- strips -----------------------------------------------------------------------------------------

// The strips of a quarter turn come one after another, each row by row. A
// destination row 0 that lies on the source of row 1 shows the order: with
// strips of W columns, row 1 reads its columns below W before row 0's
// column W is written, and after row 0's column W / 2 + 4 is written.
TEST(WarpTurnCopies, QuarterTurnsRunInStripsOfTheLayoutsWidth) {
    for (const Layout& l : layouts)
        for (int cols : {l.strip - 1, l.strip, l.strip + 1, 2 * l.strip, 2 * l.strip + 1})
            for (int32_t step : {l.px * 40 + 16, l.px * 41 + 1})
                for (int written : {l.strip, l.strip / 2 + 4}) {
                    if (written >= cols) continue;
                    const TurnCall c = {quarter90, 2, cols, step, l.px * cols + 3};
                    // Row 1's source pixel 3 is row 0's destination pixel `written`.
                    const int64_t srcOff = 4096;
                    const int64_t dstOff = srcOff - l.px + 3 * int64_t(step) - int64_t(written) * l.px;
                    ASSERT_TRUE(checkShared(l, c, srcOff, dstOff, uint32_t(cols + written)));
                    ASSERT_TRUE(checkApart(l, c, 3, 5, uint32_t(cols)));
                }
}

// The strip routine alone: one call for up to one strip of columns.
TEST(WarpTurnCopies, OneStripCallWritesItsColumns) {
    for (const Layout& l : layouts)
        for (int cols = 1; cols <= l.strip; ++cols)
            for (Turn turn : {quarter90, quarter270}) {
                const TurnCall c = {turn, 4, cols, l.px * 50 + 3, cols * l.px + 9};
                int64_t slo, shi, dlo, dhi;
                sourceSpan(c, l, &slo, &shi);
                destinationSpan(c, l, &dlo, &dhi);
                const int64_t dstOff = 128 + 7, srcOff = dstOff + dhi + 128 - slo + 5;
                const Arena original(size_t(srcOff + shi + 128), uint32_t(cols));
                Arena want(original);
                modelQuarterTurn(want.at(srcOff), want.at(dstOff), c.rows, c.cols, c.perColumn(), c.dstStep,
                                 c.perRow(), l);
                for (int level : qxtest::levels()) {
                    Arena got(original);
                    copiesOf(level).quarterTurnRows[l.index](got.at(srcOff), got.at(dstOff), c.rows, c.cols,
                                                             c.perColumn(), c.dstStep, c.perRow());
                    ASSERT_EQ(firstDifference(got, want, dstOff, 0, original.size), "")
                        << "level " << level << " " << describe(l, c, srcOff, dstOff);
                }
            }
}

// ---- counts ----------------------------------------------------------------------------------------

// Rows or columns of 0 or less write nothing; the turn copies test no pointer.
TEST(WarpTurnCopies, EmptyBlocksWriteNothing) {
    for (const Layout& l : layouts)
        qxtest::forEachLevel([&](int level) {
            const Arena original(4096, 5);
            Arena a(original);
            const WarpTurnCopies& t = copiesOf(level);
            const uintptr_t src = a.at(3000), dst = a.at(100);
            for (int32_t rows : {0, -1, 3})
                for (int32_t cols : {0, -5, 3}) {
                    if (rows > 0 && cols > 0) continue;
                    t.halfTurn[l.index](src, dst, rows, cols, 64, 64);
                    t.quarterTurn[l.index](src, dst, rows, cols, 64, 64, -1);
                    t.quarterTurn[l.index](src, dst, rows, cols, -64, 64, 1);
                    t.quarterTurnRows[l.index](src, dst, rows, cols, 64, 64, -1);
                }
            EXPECT_EQ(memcmp(a.data(), original.data(), original.size), 0) << l.name;
        });
}

// ---- the row copy ----------------------------------------------------------------------------------

TEST(WarpShiftCopyRows, ChecksPointersBeforeSizes) {
    qxtest::forEachLevel([&](int level) {
        const qx::WarpShiftCopyRowsFn copy = copiesOf(level).shiftCopyRows;
        const Arena original(1024, 9);
        Arena a(original);
        const uintptr_t src = a.at(600), dst = a.at(100);
        EXPECT_EQ(copy(0, 16, dst, 16, 8, 2), resultNullPointer);
        EXPECT_EQ(copy(src, 16, 0, 16, 8, 2), resultNullPointer);
        EXPECT_EQ(copy(0, 16, dst, 16, 0, 2), resultNullPointer);
        EXPECT_EQ(copy(src, 16, 0, 16, 8, 0), resultNullPointer);
        EXPECT_EQ(copy(0, 16, 0, 16, -1, -1), resultNullPointer);
        EXPECT_EQ(copy(src, 16, dst, 16, 0, 2), resultBadSize);
        EXPECT_EQ(copy(src, 16, dst, 16, -3, 2), resultBadSize);
        EXPECT_EQ(copy(src, 16, dst, 16, 8, 0), resultBadSize);
        EXPECT_EQ(copy(src, 16, dst, 16, 8, -2), resultBadSize);
        EXPECT_EQ(memcmp(a.data(), original.data(), original.size), 0);
    });
}

TEST(WarpShiftCopyRows, CopiesEveryRowAtEveryLevel) {
    for (int rowBytes : {1, 2, 3, 15, 16, 17, 63, 64, 65, 200})
        for (int rows : {1, 2, 5})
            for (int32_t srcStep : {rowBytes + 3, -(rowBytes + 16), rowBytes})
                for (int32_t dstStep : {rowBytes + 1, -(rowBytes + 5)})
                    qxtest::forEachLevel([&](int level) {
                        const int64_t span = int64_t(rows) * 260;
                        const int64_t dstOff = 200 + (dstStep < 0 ? span : 0) + 3;
                        const int64_t srcOff = 200 + 2 * span + 200 + (srcStep < 0 ? span : 0) + 5;
                        const Arena original(size_t(200 + 4 * span + 600), uint32_t(rowBytes));
                        Arena want(original), got(original);
                        for (int r = 0; r < rows; ++r)
                            memcpy(want.data() + dstOff + int64_t(r) * dstStep,
                                   want.data() + srcOff + int64_t(r) * srcStep, size_t(rowBytes));
                        ASSERT_EQ(copiesOf(level).shiftCopyRows(got.at(srcOff), srcStep, got.at(dstOff), dstStep,
                                                                rowBytes, rows),
                                  resultOk);
                        ASSERT_EQ(memcmp(got.data(), want.data(), original.size), 0)
                            << rowBytes << " bytes, " << rows << " rows, steps " << srcStep << " " << dstStep;
                    });
}

// ---- through the tile engine --------------------------------------------------------------------------

// A translation plan for a dstW x dstH destination whose record covers
// all of it and carries a turn; the transparent border leaves every other
// pixel as it was.
struct TurnPlan {
    std::vector<uint8_t> bytes;
    TurnPlan(const Layout& l, int turn, int srcW, int srcH, int dstW, int dstH, int shiftX, int shiftY)
        : bytes(qx::warpTranslationPlanBytes + 8, 0) {
        qx::WarpPlan& h = *reinterpret_cast<qx::WarpPlan*>(bytes.data());
        qx::WarpTranslationRecord& r =
            *reinterpret_cast<qx::WarpTranslationRecord*>(bytes.data() + qx::warpPlanHeaderBytes);
        h.tag = qx::warpNearestTag;
        h.srcWidth = srcW, h.srcHeight = srcH, h.dstWidth = dstW, h.dstHeight = dstH;
        h.sampleType = l.sampleType, h.interpolation = 1, h.channels = l.channels, h.borderMode = 7;
        h.translation = &r;
        r.dstX0 = 0, r.dstY0 = 0, r.dstX1 = dstW - 1, r.dstY1 = dstH - 1;
        r.layoutCode = turn;
        r.m00 = 1, r.m11 = 1;
        r.shiftX = shiftX, r.shiftY = shiftY, r.srcOffsetX = -shiftX, r.srcOffsetY = -shiftY;
        r.srcMaxX = srcW - 1, r.srcMaxY = srcH - 1;
    }
};

typedef ResultCode(QXIP_CALL* WarpFn8)(const uint8_t*, int32_t, uint8_t*, int32_t, PixelOffset, RegionSize,
                                       const uint8_t*, uint8_t*);
typedef ResultCode(QXIP_CALL* WarpFn16)(const uint16_t*, int32_t, uint16_t*, int32_t, PixelOffset, RegionSize,
                                        const uint8_t*, uint8_t*);

ResultCode warpTile(int level, const Layout& l, const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                    PixelOffset off, RegionSize size, const uint8_t* plan) {
    namespace tables = qx::tables;
    uint8_t buffer[64];
    if (l.sampleType == 1) {
        const WarpFn8 fn = l.channels == 1   ? qxtest::impl(tables::zebiWarpAffineNearest_8u_C1R, level)
                           : l.channels == 3 ? qxtest::impl(tables::zebiWarpAffineNearest_8u_C3R, level)
                                             : qxtest::impl(tables::zebiWarpAffineNearest_8u_C4R, level);
        return fn(src, srcStep, dst, dstStep, off, size, plan, buffer);
    }
    const WarpFn16 fn = l.channels == 1 ? qxtest::impl(tables::zebiWarpAffineNearest_16u_C1R, level)
                                        : qxtest::impl(tables::zebiWarpAffineNearest_16u_C3R, level);
    return fn(reinterpret_cast<const uint16_t*>(src), srcStep, reinterpret_cast<uint16_t*>(dst), dstStep, off, size,
              plan, buffer);
}

// Tiles of 1, 16, 17, 32 and 33 columns and 1 to 5 rows of a destination
// turned by a record, at every level: the covered pixels take the source
// pixel of the turn, every other byte (the rest of the destination, the
// row padding, the guards) stays.
TEST(WarpTurnCopies, TurnedRecordsThroughTheTileEngine) {
    const int srcW = 40, srcH = 40, dstW = 40, dstH = 40;
    struct TurnShift {
        int turn, shiftX, shiftY;
    } turns[] = {{180, 39, 39}, {90, 0, 39}, {270, 39, 0}};
    for (const Layout& l : layouts)
        for (const TurnShift& t : turns) {
            const TurnPlan plan(l, t.turn, srcW, srcH, dstW, dstH, t.shiftX, t.shiftY);
            for (int32_t srcPad : {2, 6})
                for (bool upwards : {false, true}) {
                    const int32_t srcStep = srcW * l.px + srcPad + (l.px & 1);
                    const int32_t dstStep = dstW * l.px + 4 + (l.px & 1);
                    qxtest::GuardedImage src(srcW * l.px, srcH, upwards ? -srcStep : srcStep, 3);
                    qxtest::Random rng(uint32_t(t.turn + srcPad));
                    src.randomize(rng);
                    for (int cols : {1, 16, 17, 32, 33})
                        for (int rows = 1; rows <= 5; ++rows) {
                            const int x = 1 + rows, y = 30 - 5 * rows;
                            const uint32_t seed = uint32_t(cols * 8 + rows);
                            std::vector<uint8_t> before, level0;
                            for (int level : qxtest::levels()) {
                                qxtest::GuardedImage out(dstW * l.px, dstH, upwards ? -dstStep : dstStep, 1 + rows);
                                qxtest::Random fill(seed);
                                out.randomize(fill);
                                if (level == 0) before = out.pixels();
                                ASSERT_EQ(warpTile(level, l, src.data(), src.step(), out.row(y) + x * l.px,
                                                   out.step(), {x, y}, {cols, rows}, plan.bytes.data()),
                                          resultOk);
                                ASSERT_TRUE(out.intact()) << out.firstDamage();
                                std::vector<uint8_t> want = before;
                                for (int yy = y; yy < y + rows; ++yy)
                                    for (int xx = x; xx < x + cols; ++xx) {
                                        int sx = t.shiftX - xx, sy = t.shiftY - yy;
                                        if (t.turn == 90) sx = t.shiftY - yy, sy = xx - t.shiftX;
                                        if (t.turn == 270) sx = yy - t.shiftY, sy = t.shiftX - xx;
                                        memcpy(&want[size_t(yy * dstW + xx) * l.px], src.row(sy) + sx * l.px,
                                               size_t(l.px));
                                    }
                                const std::vector<uint8_t> got = out.pixels();
                                if (got != want) {
                                    const size_t i = size_t(std::mismatch(got.begin(), got.end(), want.begin()).first -
                                                            got.begin()) / size_t(l.px);
                                    FAIL() << "level " << level << " " << l.name << " turn " << t.turn << " cols "
                                           << cols << " rows " << rows << " at " << i % dstW << "," << i / dstW;
                                }
                                if (level == 0) level0 = out.pixels();
                                ASSERT_EQ(out.pixels(), level0) << "level " << level;
                            }
                        }
                }
        }
}

}  // namespace

namespace {

// ---- the forms each level's table holds --------------------------------------------------------------

// Which forms the levels share: the shift copy is one per level; the half
// turn of each layout is one form for levels 0, 3 and 4 and one each for
// levels 1 and 2; the quarter turn of each layout (with its strip routine
// and the seams of its row methods) is one per level, except that levels 3
// and 4 share the three-channel layouts' form. Every entry belongs to its
// own layout.
TEST(WarpTurnCopies, EachLevelsTableHoldsTheFormsItShares) {
    auto halfTurnOwner = [](int level) { return level == 1 || level == 2 ? level : 0; };
    auto quarterTurnOwner = [](int level, const Layout& l) {
        return level == 4 && (l.px == 3 || l.px == 6) ? 3 : level;
    };
    for (int a = 0; a < 5; ++a) {
        const WarpTurnCopies& ta = copiesOf(a);
        ASSERT_NE(ta.shiftCopyRows, nullptr);
        ASSERT_NE(ta.shiftCopyRowsThrough, nullptr);
        for (const Layout& l : layouts) {
            const int i = l.index;
            ASSERT_TRUE(ta.halfTurn[i] && ta.quarterTurn[i] && ta.quarterTurnRows[i] && ta.rowMethod[i] &&
                        ta.rowGroups[i] && ta.stripApart[i])
                << "level " << a << " " << l.name;
            for (const Layout& o : layouts)
                if (o.index != i) {
                    EXPECT_NE(ta.halfTurn[i], ta.halfTurn[o.index]) << "level " << a << " " << l.name << " " << o.name;
                    EXPECT_NE(ta.quarterTurn[i], ta.quarterTurn[o.index]) << "level " << a << " " << l.name;
                    EXPECT_NE(ta.quarterTurnRows[i], ta.quarterTurnRows[o.index]) << "level " << a << " " << l.name;
                }
        }
        for (int b = 0; b < 5; ++b) {
            const WarpTurnCopies& tb = copiesOf(b);
            EXPECT_EQ(ta.shiftCopyRows == tb.shiftCopyRows, a == b) << "shift copy, levels " << a << " " << b;
            EXPECT_EQ(ta.shiftCopyRowsThrough == tb.shiftCopyRowsThrough, a == b) << "levels " << a << " " << b;
            for (const Layout& l : layouts) {
                const int i = l.index;
                EXPECT_EQ(ta.halfTurn[i] == tb.halfTurn[i], halfTurnOwner(a) == halfTurnOwner(b))
                    << "half turn " << l.name << ", levels " << a << " " << b;
                const bool shared = quarterTurnOwner(a, l) == quarterTurnOwner(b, l);
                EXPECT_EQ(ta.quarterTurn[i] == tb.quarterTurn[i], shared)
                    << "quarter turn " << l.name << ", levels " << a << " " << b;
                EXPECT_EQ(ta.quarterTurnRows[i] == tb.quarterTurnRows[i], shared)
                    << "quarter-turn strip " << l.name << ", levels " << a << " " << b;
                EXPECT_EQ(ta.rowMethod[i] == tb.rowMethod[i], shared)
                    << "row method " << l.name << ", levels " << a << " " << b;
                EXPECT_EQ(ta.rowGroups[i] == tb.rowGroups[i], shared)
                    << "row groups " << l.name << ", levels " << a << " " << b;
                EXPECT_EQ(ta.stripApart[i] == tb.stripApart[i], shared)
                    << "strip test " << l.name << ", levels " << a << " " << b;
            }
        }
    }
}

// ---- the pieces of long rows ----------------------------------------------------------------------

// The calls of the shift copy's row copy, recorded without moving a byte
// (the addresses need no memory behind them).
struct Piece {
    uintptr_t src, dst;
    int32_t bytes;
    bool operator==(const Piece& o) const { return src == o.src && dst == o.dst && bytes == o.bytes; }
};
std::vector<Piece> recorded;
std::vector<ResultCode> statuses;  // what the row copy returns, call by call (0 past the end)
ResultCode recordPiece(const void* s, void* d, int32_t bytes) {
    recorded.push_back({reinterpret_cast<uintptr_t>(s), reinterpret_cast<uintptr_t>(d), bytes});
    return recorded.size() <= statuses.size() ? statuses[recorded.size() - 1] : resultOk;
}

// A row of up to 2^30 bytes is one call of the row copy; a longer row is
// copied in pieces of 2^30 bytes from its start, the last piece holding the
// rest; rows follow one another by their steps, either sign.
TEST(WarpShiftCopyRows, RowsOverTwoToTheThirtyBytesAreCopiedInPiecesOfTwoToTheThirty) {
    const int32_t piece = 1 << 30;
    const uintptr_t src = 0x10000000u, dst = 0x90000000u;
    struct Case {
        int32_t rowBytes, rows, srcStep, dstStep;
    } cases[] = {
        {piece - 1, 2, 0, 0},        {piece, 2, 64, -64},          {piece + 1, 1, 0, 0},
        {piece + 16, 3, -4096, 100}, {0x7FFFFFFF, 2, 0x7FFFFFFF, -0x7FFFFFFF},
        {0x7FFFFFFF, 1, 0, 0},       {0x7FFFFFF0, 1, 0, 0},        {5, 3, -0x40000000, 0x7FFFFFF0},
    };
    for (const Case& c : cases) {
        std::vector<Piece> want;
        for (int r = 0; r < c.rows; ++r) {
            const uintptr_t s = src + uintptr_t(int64_t(r) * c.srcStep), d = dst + uintptr_t(int64_t(r) * c.dstStep);
            for (int64_t done = 0; done < c.rowBytes; done += piece)
                want.push_back({s + uintptr_t(done), d + uintptr_t(done), int32_t(std::min<int64_t>(piece, c.rowBytes - done))});
        }
        qxtest::forEachLevel([&](int level) {
            recorded.clear(), statuses.clear();
            EXPECT_EQ(copiesOf(level).shiftCopyRowsThrough(recordPiece, src, c.srcStep, dst, c.dstStep, c.rowBytes,
                                                           c.rows),
                      resultOk);
            EXPECT_TRUE(recorded == want) << c.rowBytes << " bytes, " << c.rows << " rows: " << recorded.size()
                                          << " calls instead of " << want.size();
        });
    }
}

// The result is the last row's: a one-piece row gives what its copy
// returned, a row in pieces the last negative status among them, else 0.
TEST(WarpShiftCopyRows, TheResultIsTheLastRowsStatus) {
    const int32_t piece = 1 << 30;
    struct Case {
        int32_t rowBytes, rows;
        std::vector<ResultCode> statuses;
        ResultCode want;
    } cases[] = {
        {64, 2, {-6, 0}, 0},
        {64, 2, {0, -6}, -6},
        {64, 3, {-8, -6, 7}, 7},
        {piece + 3, 1, {-8, 0}, -8},
        {piece + 3, 1, {5, 9}, 0},
        {0x7FFFFFFF, 1, {-6, 0}, -6},
        {0x7FFFFFFF, 2, {-6, -8, 0, 0}, 0},
        {0x7FFFFFFF, 2, {0, 0, -8, -6}, -6},
    };
    for (const Case& c : cases)
        qxtest::forEachLevel([&](int level) {
            recorded.clear();
            statuses = c.statuses;
            EXPECT_EQ(copiesOf(level).shiftCopyRowsThrough(recordPiece, 0x1000, 0, 0x2000, 0, c.rowBytes, c.rows),
                      c.want)
                << c.rowBytes << " bytes, " << c.rows << " rows";
            EXPECT_EQ(recorded.size(), size_t(c.rows) * size_t((int64_t(c.rowBytes) + piece - 1) / piece));
        });
    statuses.clear();
}

}  // namespace
