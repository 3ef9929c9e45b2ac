// Proof that a function leaves some bytes of its destination alone while it
// runs: one thread calls it over and over while another keeps writing those
// bytes and reading them back. A function that loads a whole pixel, merges
// and stores it back sooner or later puts an old value over a fresh write,
// which the writer sees as a lost write.
#ifndef QX_TESTS_SUPPORT_CONCURRENT_BYTES_H
#define QX_TESTS_SUPPORT_CONCURRENT_BYTES_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace qxtest {

struct ConcurrentWriteResult {
    size_t rounds = 0;       // write-and-read-back rounds the writer made
    size_t lostWrites = 0;   // bytes whose read-back differed from what was written
    size_t calls = 0;        // completed calls of the function under test
};

// Calls `call` at least `minCalls` times on this thread while a second thread
// writes a new value to every byte of `untouched` and reads each one back, round
// after round, until the calls are done (and at least `minRounds` rounds were
// made). The values written change every round and differ from byte to byte.
inline ConcurrentWriteResult writeUntouchedBytesDuring(const std::vector<uint8_t*>& untouched,
                                                       const std::function<void()>& call,
                                                       size_t minCalls = 200, size_t minRounds = 2000) {
    ConcurrentWriteResult result;
    std::atomic<bool> callsDone(false);
    std::atomic<bool> writerStarted(false);
    size_t rounds = 0, lost = 0;
    std::thread writer([&] {
        writerStarted.store(true);
        uint32_t k = 1;
        while (!callsDone.load(std::memory_order_acquire) || rounds < minRounds) {
            for (size_t i = 0; i < untouched.size(); ++i)
                __atomic_store_n(untouched[i], static_cast<uint8_t>(k + i * 7), __ATOMIC_RELAXED);
            for (size_t i = 0; i < untouched.size(); ++i)
                if (__atomic_load_n(untouched[i], __ATOMIC_RELAXED) != static_cast<uint8_t>(k + i * 7)) ++lost;
            ++rounds;
            k = k * 1103515245u + 12345u;
        }
    });
    while (!writerStarted.load()) std::this_thread::yield();
    for (size_t c = 0; c < minCalls; ++c) call();
    callsDone.store(true, std::memory_order_release);
    writer.join();
    result.rounds = rounds;
    result.lostWrites = lost;
    result.calls = minCalls;
    return result;
}

}  // namespace qxtest

#endif
