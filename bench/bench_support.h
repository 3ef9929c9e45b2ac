// Helpers of the benchmark programs: register one case per processor level
// that this machine runs, calling that level's implementation directly.
#ifndef QX_BENCH_SUPPORT_H
#define QX_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "dispatch.h"

namespace qxbench {

// The highest level this processor runs.
int machineLevel();

// Registers name/L<level> for every runnable level; body(state, level).
void registerPerLevel(const std::string& name, const std::function<void(benchmark::State&, int)>& body);

}  // namespace qxbench

#endif
