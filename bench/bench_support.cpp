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

void registerPerLevel(const std::string& name, const std::function<void(benchmark::State&, int)>& body) {
    for (int level = 0; level <= machineLevel(); ++level) {
        benchmark::RegisterBenchmark((name + "/L" + std::to_string(level)).c_str(),
                                     [body, level](benchmark::State& s) { body(s, level); });
    }
}

}  // namespace qxbench
