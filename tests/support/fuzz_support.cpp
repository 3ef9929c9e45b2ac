// Buffers against inaccessible pages, random arguments and the checks of
// the argument fuzzer.
#include "fuzz_support.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace fuzz {

namespace {

size_t pageSize() {
#if defined(_WIN32)
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    return si.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// What the fault handler prints: the call in progress.
char g_current[4096];

// For the watchdog: a count that moves whenever a call begins, is armed or
// ends; the call being prepared (its description so far) and whether it has
// been armed (g_current then describes it in full).
std::atomic<uint32_t> g_progress{0};
std::atomic<const Call*> g_preparing{nullptr};
std::atomic<bool> g_armed{false};
std::atomic<bool> g_paused{false};

[[noreturn]] void endProcess(int code) {
#if defined(_WIN32)
    ExitProcess(static_cast<UINT>(code));
#else
    _exit(code);
#endif
}

#if defined(_WIN32)
LONG WINAPI onFault(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
        fprintf(stderr, "\nFAULT (access violation at %p) in the call: %s\n",
                reinterpret_cast<void*>(info->ExceptionRecord->ExceptionInformation[1]), g_current);
        fflush(stderr);
        ExitProcess(3);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}
#else
void onFault(int sig, siginfo_t* info, void*) {
    char line[160];
    const int n = snprintf(line, sizeof line, "\nFAULT (signal %d at %p) in the call: ", sig, info->si_addr);
    if (n > 0) (void)!write(2, line, static_cast<size_t>(n));
    (void)!write(2, g_current, strlen(g_current));
    (void)!write(2, "\n", 1);
    _exit(3);
}
#endif

}  // namespace

// Places n usable bytes between two inaccessible pages. With atEnd and no slack the data ends
// where the upper guard page begins, so touching one byte too many faults at once. Without atEnd
// and slack it starts right after the lower guard, which catches accesses before the start. A
// slack moves the data that many bytes away from its guard.
GuardedBlock::GuardedBlock(size_t n, bool atEnd, size_t slack) : size_(n) {
    const size_t page = pageSize();
    // Rounds up to whole pages and adds one, which leaves an accessible page even for n = 0. With
    // 4096-byte pages, n = 100 and slack = 28 give 1 + 1 = 2 data pages, 4 pages mapped in all.
    const size_t dataPages = (n + slack + page - 1) / page + 1;
    mapBytes_ = (dataPages + 2) * page;
#if defined(_WIN32)
    map_ = VirtualAlloc(nullptr, mapBytes_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (map_ == nullptr) abort();
    DWORD old;
    VirtualProtect(map_, page, PAGE_NOACCESS, &old);
    VirtualProtect(static_cast<uint8_t*>(map_) + (dataPages + 1) * page, page, PAGE_NOACCESS, &old);
#else
    map_ = mmap(nullptr, mapBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map_ == MAP_FAILED) abort();
    mprotect(map_, page, PROT_NONE);
    mprotect(static_cast<uint8_t*>(map_) + (dataPages + 1) * page, page, PROT_NONE);
#endif
    uint8_t* first = static_cast<uint8_t*>(map_) + page;
    uint8_t* end = first + dataPages * page;
    data_ = atEnd ? end - slack - n : first + slack;
}

GuardedBlock::~GuardedBlock() {
#if defined(_WIN32)
    VirtualFree(map_, 0, MEM_RELEASE);
#else
    munmap(map_, mapBytes_);
#endif
}

// Gives the byte range from lo up to, but not including, hi that the rows cover relative to row 0.
// For rowBytes 90, height 3 and step -100 the last row starts at -200, so lo = -200 and hi = 90;
// with step 100 the range is 0 to 290. The product is taken in 64 bits because it can exceed 32.
// height must be positive.
void imageExtent(int32_t rowBytes, int32_t height, int32_t step, int64_t* lo, int64_t* hi) {
    const int64_t last = int64_t(height - 1) * step;
    *lo = std::min<int64_t>(0, last);
    *hi = std::max<int64_t>(rowBytes, last + rowBytes);
}

// The seed and level open the description so that a reported failure can be repeated. The watchdog
// state is global, so one Call at a time can be watched. desc_ is built before the pointer is
// published, since the watchdog may read it from then on.
Call::Call(const char* exportName, uint64_t seed, int level) : rng_(seed), level_(level) {
    desc_ = std::string(exportName) + " level " + std::to_string(level) + " seed " + std::to_string(seed) + ":";
    g_armed.store(false);
    g_paused.store(false);
    g_preparing.store(this);
    g_progress.fetch_add(1);
}

Call::~Call() {
    g_preparing.store(nullptr);
    g_armed.store(false);
    g_paused.store(false);
    g_progress.fetch_add(1);
}

void Call::pauseWatch() {
    g_paused.store(true);
    g_progress.fetch_add(1);
}

void Call::resumeWatch() {
    g_paused.store(false);
    g_progress.fetch_add(1);
}

void Call::note(const char* what, int64_t value) {
    desc_ += " ";
    desc_ += what;
    desc_ += "=";
    desc_ += std::to_string(value);
}

// Draws a size with weight on the edges: 6% negative, 6% zero, then small sizes, values at and
// beside powers of two from 16 to 128, and a few large ones. shortOne folds sizes above 70 into 1
// to 70: 129 becomes 1 + 59 = 60.
int32_t Call::dim(const char* what, bool shortOne) {
    int32_t v;
    const int k = static_cast<int>(rng_.next() % 100);
    if (k < 6) v = rng_.pick<int32_t>({-1, -7, std::numeric_limits<int32_t>::min()});
    else if (k < 12) v = 0;
    else if (k < 30) v = rng_.range(1, 3);
    else if (k < 60) v = rng_.range(4, 40);
    else if (k < 75) v = rng_.pick<int32_t>({15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129});
    else if (k < 97) v = rng_.range(41, 700);
    else v = rng_.range(701, 3000);
    if (shortOne && v > 70) v = 1 + v % 70;
    note(what, v);
    return v;
}

// Mixes tight, padded, negative, zero and overlapping steps. r is at least 1 even if rowBytes is
// not positive, which keeps the ranges below in order. For rowBytes 30 and sampleBytes 2, the
// sample-padded case gives 32 to 110 and the upward case -30 to -70.
int32_t Call::step(const char* what, int32_t rowBytes, int32_t sampleBytes, int32_t rows) {
    const int32_t r = rowBytes > 0 ? rowBytes : 1;
    int32_t v;
    const int k = static_cast<int>(rng_.next() % 100);
    if (k < 35) v = r;
    else if (k < 55) v = r + sampleBytes * rng_.range(1, 40);
    else if (k < 63) v = r + rng_.range(1, 7);                       // odd or unaligned padding
    else if (k < 78) v = -(r + sampleBytes * rng_.range(0, 20));     // rows upwards in memory
    else if (k < 83) v = 0;
    else if (k < 88) v = r - rng_.range(1, std::max(1, std::min(r, 9)));  // too small: rows overlap
    else if (k < 92) v = rng_.range(-3, 3);
    else if (k < 96) v = r * rng_.range(2, 4) + rng_.range(0, 3);
    // Far beyond the row, for a single row only (the step is then never
    // used to reach a row); not so far that the address of a row past the
    // image leaves the address space.
    else if (rows <= 1) v = rng_.pick<int32_t>({-(1 << 24), -65536, 65536, 1 << 24});
    else v = -r;
    note(what, v);
    return v;
}

int32_t Call::anyInt(const char* what) {
    int32_t v;
    const int k = static_cast<int>(rng_.next() % 100);
    if (k < 50) v = rng_.range(-3, 20);
    else if (k < 80) v = rng_.range(-300, 300);
    else v = static_cast<int32_t>(rng_.next());
    note(what, v);
    return v;
}

int32_t Call::intIn(const char* what, int32_t lo, int32_t hi) {
    const int32_t v = rng_.range(lo, hi);
    note(what, v);
    return v;
}

float Call::anyFloat(const char* what) {
    float v;
    const int k = static_cast<int>(rng_.next() % 100);
    if (k < 5) v = std::numeric_limits<float>::quiet_NaN();
    else if (k < 8) v = (rng_.next() & 1) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    else if (k < 12) v = (rng_.next() & 1) ? 1e30f : -1e30f;
    else if (k < 60) v = static_cast<float>(rng_.range(-4000, 4000)) / 1000.0f;
    else v = static_cast<float>(rng_.range(-300000, 300000)) / 100.0f;
    desc_ += " ";
    desc_ += what;
    desc_ += "=" + std::to_string(v);
    return v;
}

// Allocates a guarded buffer filled with noise, with nothing writable yet. Placement 1 puts it
// against the lower guard, 0 and 2 against the upper one, and 3 near the upper one with 1 to 63
// spare bytes before alignment. The returned reference stays valid as more buffers are added,
// because buffers_ holds pointers.
Buffer& Call::add(const char* what, size_t n, Access access, size_t align) {
    auto b = std::make_unique<Buffer>();
    b->name = what;
    const int placement = static_cast<int>(rng_.next() % 4);
    const bool atEnd = placement != 1;
    // The alignment step works on n + slack: for n = 10, align 4 and slack 0 the remainder is 2,
    // so slack grows by 2 and the data starts 12 bytes before the page end.
    size_t slack = placement == 3 ? rng_.range(1, 63) : 0;
    // Against the upper page the start is page end - slack - n: keep it on a
    // multiple of align.
    if (atEnd) slack += (n + slack) % align == 0 ? 0 : align - (n + slack) % align;
    else slack -= slack % align;
    b->block = std::make_unique<GuardedBlock>(n, atEnd, slack);
    b->access = access;
    uint8_t* d = b->block->data();
    // The shifts and xors below would stay at zero forever from a zero start, so the lowest bit is
    // forced on.
    uint32_t x = rng_.next() | 1;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        d[i] = static_cast<uint8_t>(x >> 24);
    }
    b->writable.assign(n, 0);
    buffers_.push_back(std::move(b));
    return *buffers_.back();
}

// Returns the address of row 0, which for a negative step and several rows lies above the block's
// start. Unless access is read, the bytes of the pixels are marked writable; row padding stays
// unmarked, so check() reports a change there.
uint8_t* Call::image(const char* what, const Layout& layout, int32_t width, int32_t height, int32_t step,
                     Access access, bool nullable, size_t align) {
    if (nullable && rng_.chance(4)) {
        desc_ += std::string(" ") + what + "=null";
        return nullptr;
    }
    const int32_t px = layout.pixelBytes();
    // An image without pixels still gets real memory, but no byte of it is marked writable, so a
    // change there is reported.
    if (width <= 0 || height <= 0) {
        Buffer& b = add(what, 64, access);
        desc_ += std::string(" ") + what + "=64 bytes";
        return b.block->data();
    }
    const int32_t rowBytes = px * width;
    int64_t lo, hi;
    imageExtent(rowBytes, height, step, &lo, &hi);
    // Row 0 lies -lo bytes into the block: align the block so that row 0 is.
    // Typed samples start on their own size (rows of odd steps need not).
    if (static_cast<size_t>(layout.sampleBytes) > align) align = static_cast<size_t>(layout.sampleBytes);
    // Aligning the block aligns row 0 only if -lo is a multiple of align. With height 2 and step
    // -303, lo is -303 and 303 % 4 = 3, so a request for 4 is dropped to 1.
    if (lo % static_cast<int64_t>(align) != 0) align = 1;
    Buffer& b = add(what, static_cast<size_t>(hi - lo), access, align);
    uint8_t* row0 = b.block->data() - lo;
    int32_t channel = 0;
    if (layout.oneChannel) channel = rng_.range(0, layout.channels - 1);
    if (access != Access::read) {
        for (int32_t y = 0; y < height; ++y) {
            // Rebases the row onto the block: with height 3 and step -100, lo is -200, so row 0 is
            // at 200 and row 2 at 0.
            const int64_t at = int64_t(y) * step - lo;
            for (int32_t x = 0; x < width; ++x)
                for (int32_t c = 0; c < layout.channels; ++c) {
                    if (layout.oneChannel && c != channel) continue;
                    if (layout.keepLast && c == layout.channels - 1) continue;
                    for (int32_t e = 0; e < layout.sampleBytes; ++e)
                        b.writable[at + x * px + c * layout.sampleBytes + e] = 1;
                }
        }
    }
    desc_ += std::string(" ") + what + "@" + std::to_string(reinterpret_cast<uintptr_t>(row0) % 64) + "mod64";
    if (layout.oneChannel) desc_ += "+ch" + std::to_string(channel);
    // Points at the chosen channel's sample of the first pixel; for channel 2 of 2-byte samples
    // that is 4 bytes past row 0.
    return row0 + channel * layout.sampleBytes;
}

uint8_t* Call::bytes(const char* what, size_t n, Access access, bool nullable, size_t align) {
    if (nullable && rng_.chance(4)) {
        desc_ += std::string(" ") + what + "=null";
        return nullptr;
    }
    Buffer& b = add(what, n, access, align);
    if (access != Access::read) std::fill(b.writable.begin(), b.writable.end(), 1);
    return b.block->data();
}

uint8_t* Call::bytesPartlyWritable(const char* what, size_t n, size_t from, size_t count) {
    Buffer& b = add(what, n, Access::readWrite);
    for (size_t i = from; i < from + count && i < n; ++i) b.writable[i] = 1;
    return b.block->data();
}

void Call::allowWrite(uint8_t* p, size_t count) {
    for (auto& b : buffers_) {
        uint8_t* d = b->block->data();
        if (p >= d && p + count <= d + b->block->size()) {
            if (b->access == Access::read) b->access = Access::readWrite;
            for (size_t i = 0; i < count; ++i) b->writable[(p - d) + i] = 1;
            return;
        }
    }
}

// p must be the first byte of a block. An image pointer moved by a negative step or a channel
// offset matches nothing.
void Call::allowWriteOnError(uint8_t* p) {
    for (auto& b : buffers_)
        if (b->block->data() == p) b->writesOnError = true;
}

// Takes the snapshot that check() compares with, so the buffer contents must be final before this.
// g_current is filled before g_armed is set, because the watchdog prints it once it sees the flag.
void Call::arm() {
    for (auto& b : buffers_) b->before.assign(b->block->data(), b->block->data() + b->block->size());
    snprintf(g_current, sizeof g_current, "%s", desc_.c_str());
    g_armed.store(true);
    g_progress.fetch_add(1);
}

// Compares the buffers with their snapshots and stops at the first forbidden change; message is
// set only then. A negative result means failure, after which even writable bytes must be
// unchanged unless the buffer was marked by allowWriteOnError().
bool Call::check(int32_t result, std::string* message) {
    for (auto& b : buffers_) {
        const uint8_t* d = b->block->data();
        for (size_t i = 0; i < b->block->size(); ++i) {
            if (d[i] == b->before[i]) continue;
            if ((result >= 0 || b->writesOnError) && b->writable[i]) continue;
            *message = desc_ + " -> result " + std::to_string(result) + ": byte " + std::to_string(i) + " of " +
                       b->name + " (" + std::to_string(b->block->size()) + " bytes) changed" +
                       (result < 0 ? " although the call failed" : " outside the region it may write");
            return false;
        }
    }
    return true;
}

void installFaultHandler() {
#if defined(_WIN32)
    AddVectoredExceptionHandler(1, onFault);
#else
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = onFault;
    sa.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &sa, nullptr);
    sigaction(SIGBUS, &sa, nullptr);
#endif
}

// Starts one detached thread for the life of the process; later calls return at once, whatever
// limit they pass.
void startWatchdog(int seconds) {
    static bool started = false;
    if (started) return;
    started = true;
    std::thread([seconds] {
        uint32_t seen = g_progress.load();
        auto since = std::chrono::steady_clock::now();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const uint32_t now = g_progress.load();
            // A change of the count restarts the clock, so the limit applies to one phase of a
            // call and not to the whole run.
            if (now != seen || g_paused.load()) {
                seen = now;
                since = std::chrono::steady_clock::now();
                continue;
            }
            if (std::chrono::steady_clock::now() - since < std::chrono::seconds(seconds)) continue;
            // The main thread has been inside one call for `seconds`: it no
            // longer touches the description, which can be read here.
            const Call* c = g_preparing.load();
            if (g_armed.load())
                fprintf(stderr, "\nHANG (no return within %d s) in the call: %s\n", seconds, g_current);
            else if (c != nullptr)
                fprintf(stderr, "\nHANG (no return within %d s) while preparing the arguments of: %s\n", seconds,
                        c->description().c_str());
            else
                fprintf(stderr, "\nHANG (no progress within %d s) between calls, after: %s\n", seconds, g_current);
            fflush(stderr);
            endProcess(4);
        }
    }).detach();
}

int watchdogSeconds(int byDefault) {
    if (const char* v = getenv("QX_FUZZ_TIMEOUT")) return std::max(1, atoi(v));
    if (getenv("QX_EXPECT_LEVEL") != nullptr) return 6 * byDefault;
    return byDefault;
}

// The mere presence of QX_EXPECT_LEVEL cuts the count to an eighth, but never below one: 400
// becomes 50, 5 becomes 1. An explicit QX_FUZZ_CALLS wins.
int callsPerExport(int byDefault) {
    if (const char* v = getenv("QX_FUZZ_CALLS")) return std::max(1, atoi(v));
    if (getenv("QX_EXPECT_LEVEL") != nullptr) return std::max(1, byDefault / 8);
    return byDefault;
}

}  // namespace fuzz
