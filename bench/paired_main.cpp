// The paired bench programs that scripts/bench-compare.sh links with
// --paired: one process runs a bench program of the working tree and the
// same program of an older commit, each case of one side right beside the
// same case of the other, so that both meet one machine state.
//
// The older side (its bench objects and its library) is linked into a shared
// library of its own with -Bsymbolic, so that the two libraries share no
// function, table or process state. The script points each side's calls of
// Google Benchmark's registration at a hook of this file, which holds the
// cases back: the older side's, marked "OLD:", in the shared library (this
// file built with QX_PAIRED_OLDER), the working tree's in the program, whose
// main (this file built without) then registers them in pairs, in the order
// the working tree's cases come in. QX_PAIRED_FIRST=old puts the older case
// of each pair first; by default the newer one goes first.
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

// The cases held back, in the order they came; first used during static
// initialisation, so made on first use.
std::vector<Bench*>& heldBack() {
    static std::vector<Bench*> cases;
    return cases;
}

}  // namespace

namespace qxbench {
void registerLaterCases() __attribute__((weak));
}

#ifdef QX_PAIRED_OLDER

extern "C" {
Bench* qxbench_registerOlder(Bench* b) {
    b->Name("OLD:" + caseName(*b));
    heldBack().push_back(b);
    return b;
}
// Every case of the older side, its cases of levels 3 and 4 included if its
// bench support holds those back.
const std::vector<Bench*>* qxbench_olderCases() {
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

extern "C" Bench* qxbench_registerNewer(Bench* b) {
    heldBack().push_back(b);
    return b;
}

// The older side is the shared library QX_PAIRED_OLDER names.
int main(int argc, char** argv) {
    const char* path = getenv("QX_PAIRED_OLDER");
    void* older = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    auto olderCases = older ? reinterpret_cast<const std::vector<Bench*>* (*)()>(dlsym(older, "qxbench_olderCases")) : nullptr;
    if (!olderCases) {
        fprintf(stderr, "cannot load the older side (QX_PAIRED_OLDER=%s): %s\n", path ? path : "", path ? dlerror() : "unset");
        return 2;
    }
    if (qxbench::registerLaterCases) qxbench::registerLaterCases();
    const char* first = getenv("QX_PAIRED_FIRST");
    const bool olderFirst = first && strcmp(first, "old") == 0;
    std::map<std::string, Bench*> twin;
    std::vector<Bench*> alone;
    for (Bench* b : *olderCases())
        if (!twin.emplace(caseName(*b).substr(4), b).second) alone.push_back(b);
    for (Bench* b : heldBack()) {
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
