// The row conversions between 8u, 8s, 16u, 16s, 32s and 32f of the level 0
// and 1 conversion sets: hand-worked rounding and saturation edges in every
// rounding mode, every kernel against a direct model of its rule on awkward
// lengths, shifted pointers, with and without streaming, guard bytes around
// the row, every level against level 0, and AC4 rows whose fourth samples
// another thread keeps writing.
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <xmmintrin.h>

#include <limits>
#include <string>
#include <vector>

#include "concurrent_bytes.h"
#include "copy/layout_convert_kernels.h"
#include "qxtest.h"

namespace {

using qx::ConvertPairKernels;

// Levels 2 and up are expected to return null, so callers that dereference the result take their
// levels from levelsOf, which stops at the pair's lastLevel.
const ConvertPairKernels* setAt(int level) {
    switch (level) {
        case 0: return qx::sse2::convertPairKernels();
        case 1: return qx::ssse3::convertPairKernels();
        case 2: return qx::sse42::convertPairKernels();
        case 3: return qx::avx::convertPairKernels();
        default: return qx::avx2::convertPairKernels();
    }
}

// The order matters: loOf and hiOf index their arrays by these values.
enum Type { u8, s8, u16, s16, s32, f32 };
int bytesOf(Type t) { return t == u8 || t == s8 ? 1 : (t == u16 || t == s16 ? 2 : 4); }
double loOf(Type t) {
    // The f32 entry only fills its slot. model returns before using bounds when the destination is
    // f32.
    const double v[] = {0, -128, 0, -32768, -2147483648.0, 0};
    return v[t];
}
double hiOf(Type t) {
    const double v[] = {255, 127, 65535, 32767, 2147483647.0, 0};
    return v[t];
}

// Each type here fits a double exactly, so values read back can be compared with plain equality.
// The copies through memcpy allow samples at odd addresses.
double read(Type t, const uint8_t* p) {
    switch (t) {
        case u8: return *p;
        case s8: return int8_t(*p);
        case u16: { uint16_t v; memcpy(&v, p, 2); return v; }
        case s16: { int16_t v; memcpy(&v, p, 2); return v; }
        case s32: { int32_t v; memcpy(&v, p, 4); return v; }
        default: { float v; memcpy(&v, p, 4); return v; }
    }
}
// Integers go through int32_t first because converting a negative double straight to an unsigned
// type is undefined. That way -1 becomes 0xFF or 0xFFFF, the two's complement bytes. The caller
// must pass an x already within int32_t for integer types.
void write(Type t, uint8_t* p, double x) {
    switch (t) {
        case u8: case s8: *p = uint8_t(int32_t(x)); break;
        case u16: case s16: { const uint16_t v = uint16_t(int32_t(x)); memcpy(p, &v, 2); break; }
        case s32: { const int32_t v = int32_t(x); memcpy(p, &v, 4); break; }
        default: { const float v = float(x); memcpy(p, &v, 4); break; }
    }
}

// x rounded to an integer in one of the four MXCSR modes, by hand.
double roundIn(unsigned mode, double x) {
    const double f = floor(x);
    switch (mode) {
        case _MM_ROUND_DOWN: return f;
        case _MM_ROUND_UP: return ceil(x);
        case _MM_ROUND_TOWARD_ZERO: return x < 0 ? ceil(x) : f;
        default: {
            const double frac = x - f;
            // A tie goes up only when the floor is odd. 2.5 has floor 2 and stays 2; 1.5 has floor
            // 1 and becomes 2; -0.5 has floor -1 and becomes 0. The test is against zero because
            // fmod of a negative odd number is -1, not 1.
            if (frac > 0.5 || (frac == 0.5 && fmod(f, 2.0) != 0)) return f + 1;
            return f;
        }
    }
}

// The rule of a pair for one source sample: exact widening, integer
// saturation, or a clamp of the float (NaN to the lower bound) rounded in
// the current mode.
double model(Type from, Type to, double x, unsigned mode) {
    // The pairs with these destinations start from 8- or 16-bit samples, which both float and
    // int32_t hold exactly, so neither clamping nor rounding applies.
    if (to == f32 || to == s32) return x;
    const double lo = loOf(to), hi = hiOf(to);
    if (from == f32) {
        // This has to precede the clamp: both comparisons are false for NaN, so it would pass
        // through them unchanged.
        if (isnan(x)) return lo;
        // Clamping to whole-number bounds first means rounding cannot leave the range: 255.9 for
        // u8 becomes 255 and stays 255 even when rounding up, while 254.1 rounds up to 255.
        x = x < lo ? lo : (x > hi ? hi : x);
        return roundIn(mode, x);
    }
    return x < lo ? lo : (x > hi ? hi : x);
}

using RowFn = void (*)(const ConvertPairKernels&, const void*, void*, int32_t, int32_t);
using AC4Fn = void (*)(const ConvertPairKernels&, const void*, void*, int32_t);

// Describes a kernel to the tests that loop over kPairs. A new row is picked up by the shape test
// and, if ac4 is set, by the concurrent write test; the hand-worked cases have to name it
// themselves.
struct Pair {
    const char* name;
    Type from, to;
    bool streams;   // the one-channel kernel takes a streaming flag
    // levelsOf stops here. 16s8u has 0 because the level 1 set leaves that member null, and
    // calling through it would crash.
    int lastLevel;  // the highest level whose set holds it
    RowFn row;
    AC4Fn ac4;      // null where the pair has no AC4 kernel
};

// Expands to two lambdas separated by a comma, which fill the row and ac4 fields of a Pair in that
// order. Only the one-channel call passes nt on, since rowAC4 has no such parameter.
#define QX_WIDEN(m, S, D)                                                                               \
    [](const ConvertPairKernels& k, const void* s, void* d, int32_t n, int32_t nt) {                   \
        k.m.row(static_cast<const S*>(s), static_cast<D*>(d), n, nt);                                  \
    },                                                                                                  \
        [](const ConvertPairKernels& k, const void* s, void* d, int32_t n) {                           \
            k.m.rowAC4(static_cast<const S*>(s), static_cast<D*>(d), n);                               \
        }
// Same two fields as QX_WIDEN, but these row kernels take no streaming flag. The lambda still
// accepts the argument, unnamed, to match RowFn.
#define QX_NARROW(m, S, D)                                                                              \
    [](const ConvertPairKernels& k, const void* s, void* d, int32_t n, int32_t) {                      \
        k.m.row(static_cast<const S*>(s), static_cast<D*>(d), n);                                      \
    },                                                                                                  \
        [](const ConvertPairKernels& k, const void* s, void* d, int32_t n) {                           \
            k.m.rowAC4(static_cast<const S*>(s), static_cast<D*>(d), n);                               \
        }

const Pair kPairs[] = {
    {"16s8u", s16, u8, false, 0,
     [](const ConvertPairKernels& k, const void* s, void* d, int32_t n, int32_t) {
         // This kernel is a direct member of the set rather than a row and rowAC4 pair, so neither
         // macro fits and ac4 is null.
         k.convert16s8uRow(static_cast<const int16_t*>(s), static_cast<uint8_t*>(d), n);
     },
     nullptr},
    {"8u32f", u8, f32, true, 1, QX_WIDEN(u8f32, uint8_t, float)},
    {"8s32f", s8, f32, true, 1, QX_WIDEN(s8f32, int8_t, float)},
    {"16u32f", u16, f32, true, 1, QX_WIDEN(u16f32, uint16_t, float)},
    {"16s32f", s16, f32, true, 1, QX_WIDEN(s16f32, int16_t, float)},
    {"32f8u", f32, u8, false, 1, QX_NARROW(f32u8, float, uint8_t)},
    {"32f8s", f32, s8, false, 1, QX_NARROW(f32s8, float, int8_t)},
    {"32f16u", f32, u16, false, 1, QX_NARROW(f32u16, float, uint16_t)},
    {"32f16s", f32, s16, false, 1, QX_NARROW(f32s16, float, int16_t)},
    {"8u32s", u8, s32, true, 1, QX_WIDEN(u8s32, uint8_t, int32_t)},
    {"8s32s", s8, s32, true, 1, QX_WIDEN(s8s32, int8_t, int32_t)},
    {"32s8u", s32, u8, false, 1, QX_NARROW(s32u8, int32_t, uint8_t)},
    {"32s8s", s32, s8, false, 1, QX_NARROW(s32s8, int32_t, int8_t)},
};

// Names are compared exactly. A name that is not in the table yields the first entry, 16s8u, so
// keep the strings in the hand-worked cases in step with kPairs.
const Pair& pairNamed(const char* name) {
    for (const Pair& p : kPairs)
        if (strcmp(p.name, name) == 0) return p;
    return kPairs[0];
}

// The levels that hold a pair and that this processor runs.
std::vector<int> levelsOf(const Pair& p) {
    std::vector<int> out;
    // Level 0 comes first in the list, and the shape test relies on that to have its reference row
    // before it compares other levels.
    for (int l = 0; l <= p.lastLevel && l <= qxtest::machineLevel(); ++l) out.push_back(l);
    return out;
}

using qxtest::RoundingMode;

// These MXCSR constants are given both to RoundingMode, which governs the kernel call, and to
// model, so the two sides share one meaning of each mode.
const unsigned kModes[] = {_MM_ROUND_NEAREST, _MM_ROUND_DOWN, _MM_ROUND_UP, _MM_ROUND_TOWARD_ZERO};
const char* modeName(unsigned m) {
    return m == _MM_ROUND_NEAREST ? "nearest" : m == _MM_ROUND_DOWN ? "down" : m == _MM_ROUND_UP ? "up" : "zero";
}

// Which sets hold which pairs: level 0 all thirteen, level 1 all but 16s to
// 8u, levels 2 to 4 none.
TEST(ConvertPairs, SetsOfLevelsZeroAndOneOnly) {
    for (int level : qxtest::levels()) {
        const ConvertPairKernels* k = setAt(level);
        if (level >= 2) {
            EXPECT_EQ(nullptr, k) << "level " << level;
            // Nothing more to look at: the set itself is null, so its members must not be read.
            continue;
        }
        // A fatal assertion, because the next line dereferences k.
        ASSERT_NE(nullptr, k);
        EXPECT_EQ(level == 0, k->convert16s8uRow != nullptr) << "level " << level;
    }
}

// Edges worked out by hand: ties to even, each directed mode, saturation of
// the clamp, NaN and infinities, integer saturation and sign extension.
TEST(ConvertPairs, HandWorkedEdges) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* pair;
        unsigned mode;
        // Matched by index: out[i] is the result for in[i], so the two lists need equal lengths.
        std::vector<double> in, out;
    };
    const unsigned N = _MM_ROUND_NEAREST, D = _MM_ROUND_DOWN, U = _MM_ROUND_UP, Z = _MM_ROUND_TOWARD_ZERO;
    // Inputs are chosen so that a likely mistake changes the result. 254.5 and 2.5 separate ties
    // to even from ties upward, 32767.5 to 32768 lies beyond signed 16 bits, and 40000 to 127 for
    // 32s8s catches a narrowing that wraps at 16 bits before it saturates.
    const Case cases[] = {
        {"32f8u", N, {-1, -0.5, 0.5, 1.5, 2.5, 254.5, 254.51, 255.5, 256, 1e10, -inf, inf, nan, 127.49},
         {0, 0, 0, 2, 2, 254, 255, 255, 255, 255, 0, 255, 0, 127}},
        {"32f8u", D, {1.7, -0.3, 254.9, 255.9, 0.99}, {1, 0, 254, 255, 0}},
        {"32f8u", U, {1.2, 254.1, -5, 0.01, 300}, {2, 255, 0, 1, 255}},
        {"32f8u", Z, {2.9, 254.99, -0.9}, {2, 254, 0}},
        {"32f8s", N, {-128.5, -127.5, 126.5, 127.4, 200, nan, -inf, inf, -0.5, -1.5},
         {-128, -128, 126, 127, 127, -128, -128, 127, 0, -2}},
        {"32f8s", D, {-1.2, 1.9, -127.01}, {-2, 1, -128}},
        {"32f8s", U, {-1.9, 1.1, 126.01}, {-1, 2, 127}},
        {"32f8s", Z, {-1.7, 1.7, -128.9}, {-1, 1, -128}},
        {"32f16u", N, {65534.5, 65535.5, 32767.5, -3, 1e20, nan, 0.5, 1.5}, {65534, 65535, 32768, 0, 65535, 0, 0, 2}},
        {"32f16u", U, {65534.25, 0.25}, {65535, 1}},
        {"32f16u", Z, {65534.75, 32768.9}, {65534, 32768}},
        {"32f16s", N, {-32768.5, 32766.5, -0.5, -1.5, nan, 40000, -inf, 2.5},
         {-32768, 32766, 0, -2, -32768, 32767, -32768, 2}},
        {"32f16s", D, {-0.25, 32766.75}, {-1, 32766}},
        {"32f16s", Z, {-32767.75, 1.75}, {-32767, 1}},
        {"16s8u", N, {-32768, -1, 0, 1, 255, 256, 32767}, {0, 0, 0, 1, 255, 255, 255}},
        {"32s8u", N, {-2147483648.0, -1, 0, 255, 256, 70000, 2147483647.0}, {0, 0, 0, 255, 255, 255, 255}},
        {"32s8s", N, {-129, -128, 127, 128, -2147483648.0, 40000, -40000, 2147483647.0},
         {-128, -128, 127, 127, -128, 127, -128, 127}},
        {"8s32s", N, {-128, -1, 127, 0}, {-128, -1, 127, 0}},
        {"8u32s", N, {255, 128, 0}, {255, 128, 0}},
        {"8u32f", N, {255, 128, 1}, {255, 128, 1}},
        {"8s32f", N, {-128, -1, 127}, {-128, -1, 127}},
        {"16u32f", N, {65535, 32768, 1}, {65535, 32768, 1}},
        {"16s32f", N, {-32768, -1, 32767}, {-32768, -1, 32767}},
    };
    for (const Case& c : cases) {
        const Pair& p = pairNamed(c.pair);
        SCOPED_TRACE(std::string(c.pair) + " rounding " + modeName(c.mode));
        const int n = int(c.in.size());
        // Each value placed both in the first block of 16 and among the tail
        // samples after it.
        ASSERT_LE(n, 16);
        for (int at : {0, 16}) {
            // With 14 inputs the row has 30 samples. At 0 the inputs take samples 0 to 13, at 16
            // they take 16 to 29. The remaining sources stay zero and their results are not
            // compared.
            const int len = 16 + n;
            std::vector<uint8_t> src(size_t(len) * bytesOf(p.from), 0);
            for (int i = 0; i < n; ++i) write(p.from, &src[size_t(at + i) * bytesOf(p.from)], c.in[i]);
            for (int level : levelsOf(p)) {
                SCOPED_TRACE("level " + std::to_string(level) + (at ? " tail" : " block"));
                std::vector<uint8_t> dst(size_t(len) * bytesOf(p.to), 0xEE);
                {
                    // The braces end this object's scope right after the kernel call, so the mode
                    // is tied to the call and not to the comparisons below.
                    RoundingMode m(c.mode);
                    p.row(*setAt(level), src.data(), dst.data(), len, 0);
                }
                for (int i = 0; i < n; ++i)
                    EXPECT_EQ(c.out[i], read(p.to, &dst[size_t(at + i) * bytesOf(p.to)])) << "input " << c.in[i];
            }
        }
    }
}

// Random sources that hit every edge of a destination range: values just
// inside and outside it, ties, fractions, infinities and NaN for floats.
void fillSource(Type from, Type to, uint8_t* p, int n, qxtest::Random& rng) {
    for (int i = 0; i < n; ++i) {
        uint8_t* q = p + size_t(i) * bytesOf(from);
        if (from != f32) {
            rng.fill(q, size_t(bytesOf(from)));
            // Random 32-bit values almost never fall within an 8-bit range, so nearly all would
            // saturate. Mixing in -300 to 300 exercises values that pass through unchanged and
            // those just outside the limits.
            if (from == s32 && rng.uniform(0, 1)) write(s32, q, rng.uniform(-300, 300));
            continue;
        }
        const double lo = loOf(to), hi = hiOf(to);
        // Exact ties, plain fractions, and values just either side of a tie, which tell true
        // nearest rounding from adding a half and truncating.
        const double fracs[] = {0, 0.5, 0.25, 0.75, 0.4999, 0.5001};
        double x;
        switch (rng.uniform(0, 9)) {
            case 0: x = std::numeric_limits<double>::quiet_NaN(); break;
            // Finite, yet far outside int32_t, so a kernel that converted to integer before
            // clamping would get the wrong bound for one of the signs.
            case 1: x = rng.uniform(0, 1) ? 1e30 : -1e30; break;
            case 2: x = (rng.uniform(0, 1) ? 1 : -1) * std::numeric_limits<double>::infinity(); break;
            // For u8 this covers about -2 to 2.5, on both sides of the lower bound; the next case
            // does the same around the upper one.
            case 3: x = lo + rng.uniform(-2, 2) + fracs[rng.uniform(0, 5)]; break;
            case 4: x = hi + rng.uniform(-2, 2) + fracs[rng.uniform(0, 5)]; break;
            default: x = lo + (hi - lo) * (rng.next() / 4294967296.0); break;
        }
        // The stored float can differ from x. Just below 65535 floats are 1/256 apart, so
        // 65534.4999 is stored as 65534.5 and becomes a tie. This is why expectedRow reads samples
        // back from memory.
        write(f32, q, x);
    }
}

// The bytes a kernel must leave: the model's result for each converted
// sample, the old bytes elsewhere.
std::vector<uint8_t> expectedRow(const Pair& p, const uint8_t* src, const std::vector<uint8_t>& dst, int n,
                                 bool ac4, unsigned mode) {
    std::vector<uint8_t> out = dst;
    for (int i = 0; i < n; ++i) {
        // n counts samples, not pixels. With n = 5, samples 0, 1, 2 and 4 are converted and sample
        // 3 keeps its old bytes, so a partial last pixel is covered too.
        if (ac4 && i % 4 == 3) continue;
        write(p.to, &out[size_t(i) * bytesOf(p.to)], model(p.from, p.to, read(p.from, src + size_t(i) * bytesOf(p.from)), mode));
    }
    return out;
}

// Every kernel on lengths around its block of 16 samples, source and
// destination shifted off their natural alignment, the streaming flag on
// and off, under every rounding mode for float sources; the row's guard
// bytes stay, and every level gives level 0's bytes.
TEST(ConvertPairs, EveryKernelFollowsItsRuleOnEveryShape) {
    // Lengths cluster around multiples of 16, where a kernel passes from its blocks to the tail.
    // Zero checks that an empty row writes nothing.
    std::vector<int> lengths = {0, 1, 2, 3, 4, 5, 7, 8, 12, 15, 16, 17, 19, 31, 32, 33, 47, 48, 63, 64, 65, 100, 257};
    if (qxtest::emulated()) lengths = {0, 1, 3, 4, 15, 16, 17, 33, 65};
    const int guard = 32;
    qxtest::Random rng(77);
    for (const Pair& p : kPairs) {
        for (bool ac4 : {false, true}) {
            if (ac4 && p.ac4 == nullptr) continue;
            for (unsigned mode : kModes) {
                // The model ignores the mode for integer sources, so one mode is enough for them.
                if (p.from != f32 && mode != _MM_ROUND_NEAREST) continue;
                for (int n : lengths)
                    for (int srcShift : {0, 1, 4})
                        for (int dstShift : {0, 1, 2, 4, 8})
                            for (int nt : {0, 1}) {
                                // The AC4 kernels and the narrowing rows never receive the flag,
                                // so nt = 1 would only repeat the nt = 0 run.
                                if (nt && (!p.streams || ac4)) continue;
                                SCOPED_TRACE(std::string(p.name) + (ac4 ? " AC4" : " C1") + " n=" + std::to_string(n) +
                                             " shifts " + std::to_string(srcShift) + "," + std::to_string(dstShift) +
                                             " nt=" + std::to_string(nt) + " " + modeName(mode));
                                std::vector<uint8_t> srcBuf(size_t(n) * bytesOf(p.from) + 64);
                                // The outer remainder turns an offset of 16 into 0, so src sits
                                // exactly srcShift bytes past a 16-byte boundary. The 64 spare
                                // bytes cover the largest offset, 15 + 4.
                                uint8_t* src = srcBuf.data() + (16 - reinterpret_cast<uintptr_t>(srcBuf.data()) % 16) % 16 + srcShift;
                                fillSource(p.from, p.to, src, n, rng);
                                const size_t rowBytes = size_t(n) * bytesOf(p.to);
                                std::vector<uint8_t> before(rowBytes);
                                // Random old contents make a changed fourth sample visible in the
                                // AC4 runs.
                                rng.fill(before.data(), before.size());
                                // Worked out once, before the level loop, so the levels are judged
                                // on the same source and the same old bytes.
                                const std::vector<uint8_t> want = expectedRow(p, src, before, n, ac4, mode);
                                std::vector<uint8_t> level0;
                                for (int level : levelsOf(p)) {
                                    SCOPED_TRACE("level " + std::to_string(level));
                                    // The row starts at most 32 + 15 + 8 = 55 bytes in, and there
                                    // are 128 bytes beyond the row's size, so at least 32 guard
                                    // bytes lie before it and 73 after.
                                    std::vector<uint8_t> dstBuf(rowBytes + 2 * guard + 64, 0x5C);
                                    uint8_t* dst = dstBuf.data() + guard +
                                                   (16 - reinterpret_cast<uintptr_t>(dstBuf.data() + guard) % 16) % 16 +
                                                   dstShift;
                                    // An empty vector may return a null data pointer, which memcpy
                                    // must not be given even for zero bytes.
                                    if (rowBytes) memcpy(dst, before.data(), rowBytes);
                                    {
                                        RoundingMode m(mode);
                                        if (ac4)
                                            p.ac4(*setAt(level), src, dst, n);
                                        else
                                            p.row(*setAt(level), src, dst, n, nt);
                                    }
                                    const std::vector<uint8_t> got(dst, dst + rowBytes);
                                    for (size_t i = 0; i < rowBytes; ++i)
                                        ASSERT_EQ(int(want[i]), int(got[i])) << "byte " << i << " (sample "
                                                                             << i / bytesOf(p.to) << ")";
                                    for (uint8_t* g = dstBuf.data(); g < dst; ++g) ASSERT_EQ(0x5C, *g) << "before the row";
                                    for (uint8_t* g = dst + rowBytes; g < dstBuf.data() + dstBuf.size(); ++g)
                                        ASSERT_EQ(0x5C, *g) << "after the row";
                                    // Filled on the first pass, as levelsOf begins with level 0.
                                    if (level == 0)
                                        level0 = got;
                                    else
                                        ASSERT_EQ(level0, got) << "differs from level 0";
                                }
                            }
            }
        }
    }
}

// The AC4 kernels never address the fourth sample of a destination pixel:
// writes to it from another thread during the calls all survive.
TEST(ConvertPairs, AC4KernelsLeaveTheFourthSampleToOtherWriters) {
    // 37 pixels are 148 samples, nine blocks of 16 and 4 more, so both the block loop and the tail
    // run against the other thread.
    const int pixels = 37;
    for (const Pair& p : kPairs) {
        if (p.ac4 == nullptr) continue;
        for (int level : levelsOf(p)) {
            SCOPED_TRACE(std::string(p.name) + " level " + std::to_string(level));
            // The spare byte here, and the 3 in the destination, shift both rows off their
            // alignment.
            std::vector<uint8_t> src(size_t(pixels) * 4 * bytesOf(p.from) + 1);
            qxtest::Random rng(5);
            fillSource(p.from, p.to, src.data() + 1, 4 * pixels, rng);
            std::vector<uint8_t> dst(size_t(pixels) * 4 * bytesOf(p.to) + 3);
            uint8_t* d = dst.data() + 3;
            // Addresses of each byte of each fourth sample. For a 4-byte destination, pixel 0
            // contributes d + 12 to d + 15.
            std::vector<uint8_t*> alpha;
            for (int x = 0; x < pixels; ++x)
                for (int b = 0; b < bytesOf(p.to); ++b) alpha.push_back(d + size_t(4 * x + 3) * bytesOf(p.to) + b);
            const ConvertPairKernels& k = *setAt(level);
            // A kernel that loaded a whole pixel and stored the fourth sample back unchanged would
            // pass the shape test, since the bytes look the same afterwards. Here such a store can
            // overwrite a value the other thread wrote in between, which counts as a lost write.
            // The converted samples are not compared in this test.
            const qxtest::ConcurrentWriteResult r = qxtest::writeUntouchedBytesDuring(
                alpha, [&] { p.ac4(k, src.data() + 1, d, 4 * pixels); }, qxtest::emulated() ? 50 : 200,
                qxtest::emulated() ? 200 : 2000);
            EXPECT_EQ(0u, r.lostWrites) << "over " << r.rounds << " rounds";
        }
    }
}

}  // namespace
