// The paired bench programs that scripts/bench-compare.sh links with
// --paired: one process runs a bench program of the working tree and the
// same program of an older commit, each case of one side right beside the
// same case of the other, so that both meet one machine state.
//
// Each side (its bench objects and its library) is linked into a shared
// library of its own with -Bsymbolic, so that the two libraries share no
// function, table or process state, and both by the same command with this
// file's hook (built with QX_PAIRED_SIDE): where the two sides' code is the
// same, it then lies at the same offsets within its pages on both, as it
// would not if one side were the program itself. The script points each
// side's calls of Google Benchmark's registration at the hook, which holds
// the cases back; the program (this file built without QX_PAIRED_SIDE)
// loads the two libraries that QX_PAIRED_NEWER and QX_PAIRED_OLDER name,
// marks the older side's cases "OLD:" and registers them in pairs, in the
// order the working tree's cases come in. QX_PAIRED_FIRST=old puts the
// older case of each pair first; by default the newer one goes first.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Google Benchmark keeps a case's name private; an explicit instantiation may
// name a private member, and the friend it defines reads the name.
using Bench = benchmark::internal::Benchmark;
template <std::string Bench::*Member>
struct NameOf {
    friend std::string& caseName(Bench& b) { return b.*Member; }
};
template struct NameOf<&Bench::name_>;
std::string& caseName(Bench& b);

}  // namespace

#ifdef QX_PAIRED_SIDE

namespace qxbench {
void registerLaterCases() __attribute__((weak));
}

namespace {
// The cases held back, in the order they came; first used during static
// initialisation, so made on first use.
std::vector<Bench*>& heldBack() {
    static std::vector<Bench*> cases;
    return cases;
}
}  // namespace

extern "C" {
Bench* qxbench_registerHeld(Bench* b) {
    heldBack().push_back(b);
    return b;
}
// Every case of this side, its cases of levels 3 and 4 included if its
// bench support holds those back.
const std::vector<Bench*>* qxbench_heldCases() {
    if (qxbench::registerLaterCases) qxbench::registerLaterCases();
    return &heldBack();
}
}

#else

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>

namespace {

typedef const std::vector<Bench*>* (*HeldCases)();

// The cases of the side that the shared library named by the variable
// `variable` holds; null, with a message, when it cannot be loaded.
const std::vector<Bench*>* sideCases(const char* variable) {
    const char* path = getenv(variable);
    void* side = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    HeldCases cases = side ? reinterpret_cast<HeldCases>(dlsym(side, "qxbench_heldCases")) : nullptr;
    if (!cases) {
        fprintf(stderr, "cannot load a side (%s=%s): %s\n", variable, path ? path : "", path ? dlerror() : "unset");
        return nullptr;
    }
    return cases();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Bench*>* newer = sideCases("QX_PAIRED_NEWER");
    const std::vector<Bench*>* older = newer ? sideCases("QX_PAIRED_OLDER") : nullptr;
    if (!older) return 2;
    for (Bench* b : *older) b->Name("OLD:" + caseName(*b));
    const char* first = getenv("QX_PAIRED_FIRST");
    const bool olderFirst = first && strcmp(first, "old") == 0;
    std::map<std::string, Bench*> twin;
    std::vector<Bench*> alone;
    for (Bench* b : *older)
        if (!twin.emplace(caseName(*b).substr(4), b).second) alone.push_back(b);
    for (Bench* b : *newer) {
        auto t = twin.find(caseName(*b));
        Bench* o = t == twin.end() ? nullptr : t->second;
        if (o) twin.erase(t);
        if (o && olderFirst) benchmark::internal::RegisterBenchmarkInternal(o);
        benchmark::internal::RegisterBenchmarkInternal(b);
        if (o && !olderFirst) benchmark::internal::RegisterBenchmarkInternal(o);
    }
    // Older cases the working tree no longer has.
    for (auto& t : twin) alone.push_back(t.second);
    for (Bench* b : alone) benchmark::internal::RegisterBenchmarkInternal(b);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#endif
