// The machinery of the argument fuzzer: buffers that touch inaccessible
// pages, images described by pointer, step and region, random arguments
// from a seed, and the checks after every call (nothing written on an
// error, nothing written outside the described outputs on success).
#ifndef QX_TESTS_FUZZ_SUPPORT_H
#define QX_TESTS_FUZZ_SUPPORT_H

#include <stdint.h>
#include <string.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qxImageProcessing.h"

namespace fuzz {

// n bytes (n may be 0) placed against an inaccessible page: after their
// end (atEnd) or before their start, so that any access beyond the side
// that touches the page faults.
class GuardedBlock {
public:
    GuardedBlock(size_t n, bool atEnd, size_t slack);
    ~GuardedBlock();
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;
    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    void* map_ = nullptr;
    size_t mapBytes_ = 0;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// Deterministic random choices of one call.
class Rng {
public:
    explicit Rng(uint64_t seed) : engine_(seed) {}
    uint32_t next() { return static_cast<uint32_t>(engine_()); }
    int32_t range(int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(next() % static_cast<uint32_t>(int64_t(hi) - lo + 1));
    }
    bool chance(int percent) { return static_cast<int>(next() % 100) < percent; }
    template <class T>
    T pick(std::initializer_list<T> items) {
        return items.begin()[next() % items.size()];
    }

private:
    std::mt19937_64 engine_;
};

// Which bytes of a buffer a call may change.
enum class Access { read, write, readWrite };

// One buffer of the call: its block, a copy of its contents before the call
// and the byte ranges the call may write.
struct Buffer {
    std::string name;
    std::unique_ptr<GuardedBlock> block;
    std::vector<uint8_t> before;
    std::vector<uint8_t> writable;  // 1 where the call may write
    Access access = Access::read;
    bool writesOnError = false;
};

// Layout of an image's pixels in memory.
struct Layout {
    int32_t channels = 1;     // samples per pixel (2 for 4:2:2 pairs of Y and one chroma)
    int32_t sampleBytes = 1;  // 1, 2 or 4
    bool oneChannel = false;  // the pointer is at one channel of each pixel, only that channel is touched
    bool keepLast = false;    // an output that leaves the last sample of every pixel as it was
    int32_t pixelBytes() const { return channels * sampleBytes; }
};

inline Layout L(int32_t channels, int32_t sampleBytes = 1) { return Layout{channels, sampleBytes, false, false}; }
inline Layout CR(int32_t channels, int32_t sampleBytes = 1) { return Layout{channels, sampleBytes, true, false}; }
inline Layout AC4(int32_t sampleBytes = 1) { return Layout{4, sampleBytes, false, true}; }

// One fuzzed call: draws the arguments, owns the buffers, describes itself.
class Call {
public:
    Call(const char* exportName, uint64_t seed, int level);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    Rng& rng() { return rng_; }
    int level() const { return level_; }

    // ---- scalar arguments, recorded in the description ----
    // A width or height; short ones stay small (for heights, so that
    // images keep a moderate size).
    int32_t dim(const char* what, bool shortOne = false);
    // A row step for rows of rowBytes; steps far beyond the row only for
    // images of one row (their extent must stay small).
    int32_t step(const char* what, int32_t rowBytes, int32_t sampleBytes, int32_t rows);
    int32_t anyInt(const char* what);           // over the whole range, small values favoured
    int32_t intIn(const char* what, int32_t lo, int32_t hi);
    float anyFloat(const char* what);
    void note(const char* what, int64_t value);
    void noteText(const std::string& text) { desc_ += text; }

    // ---- buffers ----
    // An image of rows x width pixels of the layout at step. Returns the
    // pointer of pixel (0, 0) (of its channel for one-channel layouts), or
    // null when the draw asks for a null pointer (never when nullable is
    // false). Regions with a width or height of zero or less get a small
    // block: nothing may touch them beyond it.
    // Row 0 starts on a multiple of the sample size and of align (when the
    // step allows it: with an odd step upwards in memory only row 0 is
    // placed, and only when the rows below it line up).
    uint8_t* image(const char* what, const Layout& layout, int32_t width, int32_t height, int32_t step, Access access,
                   bool nullable = true, size_t align = 1);
    // A plain run of n bytes (n >= 0) at a multiple of align: arrays of
    // pointers, steps, sizes and numbers are aligned for their type.
    uint8_t* bytes(const char* what, size_t n, Access access, bool nullable = true, size_t align = 4);
    // A plain run of n bytes whose writable part is [from, from + count).
    uint8_t* bytesPartlyWritable(const char* what, size_t n, size_t from, size_t count);
    // Marks bytes [from, from + count) of a buffer made before as writable.
    void allowWrite(uint8_t* p, size_t count);
    // Lets the call write the writable bytes of the buffer at p even when it
    // fails (outputs that are stored before the last checks).
    void allowWriteOnError(uint8_t* p);

    // Refreshes the description the fault handler and the watchdog print.
    void arm();
    // Around the test's own work between library calls (writing every byte
    // of a large allocation): the watchdog does not time it.
    void pauseWatch();
    void resumeWatch();
    // After the call: the checks; returns false with a message on a fault.
    bool check(int32_t result, std::string* message);
    const std::string& description() const { return desc_; }

private:
    Buffer& add(const char* what, size_t n, Access access, size_t align = 1);

    std::string desc_;
    Rng rng_;
    int level_;
    std::vector<std::unique_ptr<Buffer>> buffers_;
};

// The extent of h rows of rowBytes bytes at step, relative to row 0:
// [lo, hi).
void imageExtent(int32_t rowBytes, int32_t height, int32_t step, int64_t* lo, int64_t* hi);

// Installs the fault handler that prints the current call.
void installFaultHandler();

// Starts a thread that watches the calls: when one call (its argument
// preparation included) has not returned within `seconds`, it prints the
// call, export and arguments, and ends the process with exit code 4, so
// that a call that never returns fails the suite instead of hanging it.
void startWatchdog(int seconds);

// The watchdog's limit: QX_FUZZ_TIMEOUT seconds, or the given default
// (six times that under an emulated processor).
int watchdogSeconds(int byDefault);

// Calls per export: QX_FUZZ_CALLS, or the given default (divided when the
// tests run under an emulated processor).
int callsPerExport(int byDefault);

}  // namespace fuzz

#endif
