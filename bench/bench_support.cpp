#include "bench_support.h"

#include "core.h"
#include "testing.h"

namespace qxbench {

int machineLevel() {
    static const int level = [] {
        qx::chooseProcessorLevel();
        return qx::testing::processorLevelNow();
    }();
    return level;
}

namespace {

// Cases of levels 3 and 4, registered by main after all the others. Once a
// thread has run a 256-bit instruction, this processor runs the legacy SSE
// code of levels 0 to 2 up to twice as slowly for an unpredictable time
// (vzeroupper does not bring the speed back; see lane_loads.h), which no
// host meets: a host with AVX runs level 3 or 4. So every program times its
// levels 0 to 2 first, as a machine without AVX would run them.
std::vector<std::function<void()>>& laterCases() {
    static std::vector<std::function<void()>> cases;
    return cases;
}

}  // namespace

void atLevel(int level, const std::function<void()>& add) {
    if (level >= 3)
        laterCases().push_back(add);
    else
        add();
}

void registerPerLevel(const std::string& name, const std::function<void(benchmark::State&, int)>& body) {
    for (int level = 0; level <= machineLevel(); ++level)
        atLevel(level, [name, body, level] {
            benchmark::RegisterBenchmark((name + "/L" + std::to_string(level)).c_str(),
                                         [body, level](benchmark::State& s) { body(s, level); });
        });
}

void registerLaterCases() {
    for (const auto& add : laterCases()) add();
    laterCases().clear();
}

TaskPool::TaskPool(int threads) : threads_(threads) {
    for (int t = 1; t < threads; ++t)
        pool_.emplace_back([this, t] {
            int seen = 0;
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(m_);
                    wake_.wait(lock, [&] { return stop_ || round_ != seen; });
                    if (stop_) return;
                    seen = round_;
                }
                work(t);
            }
        });
}

TaskPool::~TaskPool() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& th : pool_) th.join();
}

void TaskPool::work(int thread) {
    for (;;) {
        const int i = next_.fetch_add(1);
        if (i >= count_) break;
        (*task_)(i, thread);
    }
    std::lock_guard<std::mutex> lock(m_);
    if (++done_ == threads_) finished_.notify_one();
}

void TaskPool::round(int count, const std::function<void(int, int)>& task) {
    {
        std::lock_guard<std::mutex> lock(m_);
        task_ = &task;
        count_ = count;
        next_.store(0);
        done_ = 0;
        ++round_;
    }
    wake_.notify_all();
    work(0);
    std::unique_lock<std::mutex> lock(m_);
    finished_.wait(lock, [&] { return done_ == threads_; });
}

}  // namespace qxbench

int main(int argc, char** argv) {
    qxbench::registerLaterCases();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
