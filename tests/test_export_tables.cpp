// The dispatch tables of all 170 dispatched exports: the library has a
// table for exactly the dispatched names of the export list, every table is
// complete with a first-call stub of its own, and the levels of an export
// share an implementation exactly where the library says they do (twelve
// exports); no other export reuses another's implementations.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qxtest.h"

namespace {

struct TableView {
    std::string name;
    const void* slot[6];
};

template <class Fn>
TableView view(const char* name, const qx::DispatchTable<Fn>& table) {
    TableView v;
    v.name = name;
    for (int s = 0; s < 6; ++s) v.slot[s] = reinterpret_cast<const void*>(table.slot[s]);
    return v;
}

// Every dispatched export of the list, through the library's table of that
// name: an export missing from the library does not compile.
const std::vector<TableView>& listedTables() {
    static const std::vector<TableView> tables = {
#define QX_PLAIN_EXPORT(name)
#define QX_DISPATCHED_EXPORT(name) view(#name, qx::tables::name),
#include "library/export_names.inc"
#undef QX_PLAIN_EXPORT
#undef QX_DISPATCHED_EXPORT
    };
    return tables;
}

const char* const kPlainExports[] = {
#define QX_PLAIN_EXPORT(name) #name,
#define QX_DISPATCHED_EXPORT(name)
#include "library/export_names.inc"
#undef QX_PLAIN_EXPORT
#undef QX_DISPATCHED_EXPORT
};

// The names the library builds dispatchers and tables for.
const char* const kLibraryDispatched[] = {
#define QX_EXPORT(name, ...) #name,
#define QX_EXPORT_AS(name, ...) #name,
#include "qx_exports_all.inc"
#undef QX_EXPORT
#undef QX_EXPORT_AS
};

TEST(ExportTables, TheLibraryDispatchesExactlyTheListedNames) {
    std::set<std::string> listed;
    for (const TableView& t : listedTables()) EXPECT_TRUE(listed.insert(t.name).second) << t.name << " listed twice";
    EXPECT_EQ(170u, listed.size());
    EXPECT_EQ(3u, sizeof kPlainExports / sizeof kPlainExports[0]);
    for (const char* p : kPlainExports) EXPECT_EQ(0u, listed.count(p)) << p;
    std::set<std::string> library(std::begin(kLibraryDispatched), std::end(kLibraryDispatched));
    EXPECT_EQ(sizeof kLibraryDispatched / sizeof kLibraryDispatched[0], library.size()) << "a name twice";
    for (const std::string& n : library) EXPECT_EQ(1u, listed.count(n)) << "dispatched but not listed: " << n;
    for (const std::string& n : listed) EXPECT_EQ(1u, library.count(n)) << "listed but not dispatched: " << n;
}

TEST(ExportTables, LevelsShareImplementationsExactlyWhereListed) {
    // Per export, the implementation each of the levels 0 to 4 runs, by a
    // number: equal numbers share one implementation. Every other export
    // has five distinct implementations.
    using Sharing = std::vector<int>;
    const std::map<std::string, Sharing> shared = {
        {"zebiCopy_8u_P4C4R", {0, 1, 2, 3, 3}},
        {"zebiFilterSharpenBorderGetBufferSize", {0, 1, 2, 0, 0}},
        {"zebiLUT_GetSize", {0, 1, 2, 3, 3}},
        {"zebiSwapChannels_8u_C4IR", {0, 1, 2, 3, 3}},
        {"zebiMalloc_16u_C1", {0, 1, 2, 0, 0}},
        {"zebiMalloc_16u_C3", {0, 1, 2, 0, 0}},
        {"zebiMalloc_8u_C3", {0, 1, 2, 0, 0}},
        {"zebiMalloc_8u_C4", {0, 1, 2, 0, 0}},
        {"zebiMalloc_8u_C1", {0, 1, 0, 0, 0}},
        {"zebsMalloc_8u", {0, 1, 0, 0, 0}},
        {"zebiFree", {0, 1, 1, 0, 0}},
        {"zebsFree", {0, 1, 1, 0, 0}},
    };
    const Sharing distinct = {0, 1, 2, 3, 4};
    size_t sharing = 0;
    std::map<const void*, std::string> owner;  // implementation -> the export whose table holds it
    std::set<const void*> stubs;
    const TableView* iFree = nullptr;
    const TableView* sFree = nullptr;
    for (const TableView& t : listedTables()) {
        const auto it = shared.find(t.name);
        const Sharing& expect = it == shared.end() ? distinct : it->second;
        sharing += it != shared.end();
        for (int s = 0; s < 6; ++s) EXPECT_NE(nullptr, t.slot[s]) << t.name << " slot " << s;
        for (int a = 0; a < 5; ++a) {
            EXPECT_NE(t.slot[0], t.slot[a + 1]) << t.name << ": the stub is level " << a << "'s implementation";
            for (int b = a + 1; b < 5; ++b)
                EXPECT_EQ(expect[a] == expect[b], t.slot[a + 1] == t.slot[b + 1])
                    << t.name << ": levels " << a << " and " << b
                    << (expect[a] == expect[b] ? " should share" : " should not share") << " one implementation";
        }
        EXPECT_TRUE(stubs.insert(t.slot[0]).second) << t.name << " has another export's first-call stub";
        if (t.name == "zebiFree") iFree = &t;
        if (t.name == "zebsFree") sFree = &t;
        for (int l = 0; l < 5; ++l) {
            const auto ins = owner.emplace(t.slot[l + 1], t.name);
            const bool freePair = (t.name == "zebsFree" && ins.first->second == "zebiFree") ||
                                  (t.name == "zebiFree" && ins.first->second == "zebsFree");
            if (!ins.second && ins.first->second != t.name && !freePair)
                ADD_FAILURE() << t.name << " level " << l << " runs the implementation of " << ins.first->second;
        }
    }
    EXPECT_EQ(shared.size(), sharing);
    // zebiFree's and zebsFree's tables hold the same two implementations.
    ASSERT_NE(nullptr, iFree);
    ASSERT_NE(nullptr, sFree);
    for (int l = 0; l < 5; ++l) EXPECT_EQ(iFree->slot[l + 1], sFree->slot[l + 1]) << "level " << l;
    EXPECT_NE(iFree->slot[0], sFree->slot[0]);
}

}  // namespace
