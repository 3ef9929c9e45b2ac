// Shared helpers of the test programs: the levels this processor can run,
// direct calls of one level's implementation, guarded images and random data.
#ifndef QX_TESTS_SUPPORT_QXTEST_H
#define QX_TESTS_SUPPORT_QXTEST_H

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <xmmintrin.h>

#include "dispatch.h"
#include "qxImageProcessing.h"

namespace qxtest {

// The level the library chooses on this processor (or under this emulator),
// found once before any test runs. Levels above it are skipped.
int machineLevel();
namespace detail {
void setMachineLevel(int level);
}

// True when the tests run under an emulated processor model (qemu-i386),
// where large cases should be kept small.
bool emulated();

// The levels 0..machineLevel().
std::vector<int> levels();

// Runs body(level) for every runnable level, with the level in failure output.
void forEachLevel(const std::function<void(int)>& body);

// The implementation of one level of an export: impl(qx::tables::zebX, 3)(...)
template <class Fn>
Fn impl(const qx::DispatchTable<Fn>& table, int level) {
    return table.level(level);
}

// Skips the current test unless the processor runs the given level.
#define QX_REQUIRE_LEVEL(lvl)                                                        \
    do {                                                                             \
        if (::qxtest::machineLevel() < (lvl))                                        \
            GTEST_SKIP() << "this processor does not run level " << (lvl);           \
    } while (0)

// Deterministic random bytes.
class Random {
public:
    explicit Random(uint32_t seed = 12345) : engine_(seed) {}
    uint32_t next() { return static_cast<uint32_t>(engine_()); }
    int uniform(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
    void fill(void* p, size_t n) {
        uint8_t* b = static_cast<uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(next() >> 24);
    }

private:
    std::mt19937 engine_;
};

// An image region inside a larger buffer. Everything that is not a pixel of
// the region (the guard bands before and after, the padding of every row)
// holds a sentinel pattern; intact() tells whether any of it changed.
//
// rowBytes is the byte length of the region's rows, step the distance
// between rows (may be negative: row 0 is then the last in memory),
// misalign shifts the first row's address off a 64-byte boundary.
class GuardedImage {
public:
    GuardedImage(int rowBytes, int height, int step, int misalign = 0, size_t guard = 256);

    uint8_t* data() { return origin_; }               // first byte of row 0
    const uint8_t* data() const { return origin_; }
    int step() const { return step_; }
    int rowBytes() const { return rowBytes_; }
    int height() const { return height_; }
    uint8_t* row(int y) { return origin_ + static_cast<ptrdiff_t>(y) * step_; }
    const uint8_t* row(int y) const { return origin_ + static_cast<ptrdiff_t>(y) * step_; }

    // Fills the region with random bytes (the sentinel stays around it).
    void randomize(Random& rng);
    void fillRegion(uint8_t value);
    // The region's bytes, row after row.
    std::vector<uint8_t> pixels() const;
    // The whole buffer, guards included (to prove that a call wrote nothing).
    std::vector<uint8_t> snapshot() const { return buffer_; }
    // True when no byte outside the region differs from the sentinel.
    bool intact() const;
    // A description of the first changed byte outside the region, or "".
    std::string firstDamage() const;

private:
    bool inRegion(size_t offset) const;
    static uint8_t sentinel(size_t offset) { return static_cast<uint8_t>(0xA5 ^ (offset * 7)); }

    std::vector<uint8_t> buffer_;
    uint8_t* origin_;
    size_t originOffset_;
    int rowBytes_, height_, step_;
};

// Sets the SSE rounding mode (_MM_ROUND_NEAREST, _MM_ROUND_DOWN, ...) for a
// scope and restores the caller's on leaving it.
class RoundingMode {
public:
    explicit RoundingMode(unsigned mode) : saved_(_MM_GET_ROUNDING_MODE()) { _MM_SET_ROUNDING_MODE(mode); }
    ~RoundingMode() { _MM_SET_ROUNDING_MODE(saved_); }
    RoundingMode(const RoundingMode&) = delete;
    RoundingMode& operator=(const RoundingMode&) = delete;

private:
    unsigned saved_;
};

// Typed view of a guarded image's row.
template <class T>
T* rowAs(GuardedImage& img, int y) {
    return reinterpret_cast<T*>(img.row(y));
}

}  // namespace qxtest

#endif
