// Helpers of the benchmark programs: register one case per processor level
// that this machine runs, calling that level's implementation directly.
#ifndef QX_BENCH_SUPPORT_H
#define QX_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dispatch.h"

namespace qxbench {

// The highest level this processor runs.
int machineLevel();

// Registers name/L<level> for every runnable level; body(state, level).
// Levels 3 and 4 are registered by main, after every other case, so that the
// levels below run before any 256-bit code in the process.
void registerPerLevel(const std::string& name, const std::function<void(benchmark::State&, int)>& body);

// Runs add, which registers a case of the given level, now or, for levels 3
// and 4, with the cases main registers last.
void atLevel(int level, const std::function<void()>& add);

// Registers the level 3 and 4 cases held back by registerPerLevel (main does).
void registerLaterCases();

// Host threads started once that share rounds of numbered tasks: each round
// hands tasks 0 .. count-1 out one at a time to whichever thread is free
// (the calling thread takes part) and returns when all are done.
// task(index, thread) runs one; thread is 0 .. threads-1.
class TaskPool {
public:
    explicit TaskPool(int threads);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;
    void round(int count, const std::function<void(int, int)>& task);

private:
    void work(int thread);
    int threads_;
    std::vector<std::thread> pool_;
    std::mutex m_;
    std::condition_variable wake_, finished_;
    std::atomic<int> next_{0};
    int count_ = 0, round_ = 0, done_ = 0;
    bool stop_ = false;
    const std::function<void(int, int)>* task_ = nullptr;
};

}  // namespace qxbench

#endif
