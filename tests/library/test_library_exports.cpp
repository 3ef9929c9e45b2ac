// Loads the built library by file name, as a host does, and checks its
// export table: the library chooses its processor level as it is loaded,
// before the host calls anything; it exports exactly the 173 listed names,
// every one by its plain name, nothing decorated and nothing internal (and
// the Windows definition file decorates each name with the argument bytes
// of its declaration); calls through the declared signatures work,
// including with a stack aligned to 4 bytes only.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "misaligned_call.h"
#include "qxImageProcessing.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#endif

namespace {

const char* const kDispatched[] = {
#define QX_EXPORT(name, ...) #name,
#define QX_EXPORT_AS(name, ...) #name,
#include "qx_exports_all.inc"
#undef QX_EXPORT
#undef QX_EXPORT_AS
};
const char* const kPlain[] = {"zebGetCpuFeatures", "zebMalloc", "zebFree"};

// The 173 exports as listed apart from the library's own lists.
const char* const kListed[] = {
#define QX_PLAIN_EXPORT(name) #name,
#define QX_DISPATCHED_EXPORT(name) #name,
#include "export_names.inc"
#undef QX_PLAIN_EXPORT
#undef QX_DISPATCHED_EXPORT
};

// The bytes of arguments a __stdcall function of a declared type removes.
template <class F>
struct StackBytes;
template <class R, class... A>
struct StackBytes<R QXIP_CALL(A...)> {
    static constexpr int value = (0 + ... + int((sizeof(A) + 3) & ~size_t(3)));
};
const std::map<std::string, int> kListedStackBytes = {
#define QX_PLAIN_EXPORT(name) {#name, StackBytes<decltype(::name)>::value},
#define QX_DISPATCHED_EXPORT(name) {#name, StackBytes<decltype(::name)>::value},
#include "export_names.inc"
#undef QX_PLAIN_EXPORT
#undef QX_DISPATCHED_EXPORT
};

// A build of some areas of the library only exports their functions.
#if defined(QX_ALL_AREAS)
#define QX_REQUIRE_ALL_AREAS()
#else
#define QX_REQUIRE_ALL_AREAS() GTEST_SKIP() << "the library is built from some areas only"
#endif

class Library {
public:
    Library() {
#if defined(_WIN32)
        handle_ = LoadLibraryA(QX_LIBRARY_PATH);
#else
        handle_ = dlopen("./" QX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
#endif
    }
    ~Library() {
#if defined(_WIN32)
        if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
#else
        if (handle_) dlclose(handle_);
#endif
    }
    // True when the process has the library loaded already.
    static bool alreadyLoaded() {
#if defined(_WIN32)
        return GetModuleHandleA(QX_LIBRARY_PATH) != nullptr;
#else
        void* h = dlopen("./" QX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (h) dlclose(h);
        return h != nullptr;
#endif
    }
    bool loaded() const { return handle_ != nullptr; }
    void* handle() const { return handle_; }
    void* symbol(const char* name) const {
#if defined(_WIN32)
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
        return dlsym(handle_, name);
#endif
    }
    template <class F>
    F get(const char* name) const {
        return reinterpret_cast<F>(symbol(name));
    }
    // All names the library exports.
    std::vector<std::string> exportedNames() const;
    // The address of a symbol of the library file's own symbol table (also
    // one that is not exported) in the loaded library, or null.
    const void* internalSymbol(const char* name) const;

private:
    void* handle_ = nullptr;
};

// The library file's bytes.
std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    return bytes;
}

template <class T>
T readAt(const std::vector<uint8_t>& bytes, size_t offset) {
    T v;
    memset(&v, 0, sizeof v);
    if (offset + sizeof v <= bytes.size()) memcpy(&v, &bytes[offset], sizeof v);
    return v;
}

std::string stringAt(const std::vector<uint8_t>& bytes, size_t offset, size_t limit = ~size_t(0)) {
    std::string s;
    while (offset < bytes.size() && s.size() < limit && bytes[offset] != 0) s += char(bytes[offset++]);
    return s;
}

#if defined(_WIN32)
std::vector<std::string> Library::exportedNames() const {
    std::vector<std::string> names;
    const uint8_t* base = static_cast<const uint8_t*>(handle_);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.VirtualAddress == 0) return names;
    const IMAGE_EXPORT_DIRECTORY* exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const DWORD* nameRvas = reinterpret_cast<const DWORD*>(base + exp->AddressOfNames);
    for (DWORD i = 0; i < exp->NumberOfNames; ++i) names.emplace_back(reinterpret_cast<const char*>(base + nameRvas[i]));
    return names;
}

// The COFF symbol table the DLL file carries after its sections: each
// symbol's address relative to the image base (its section's address plus
// its value).
std::map<std::string, uint32_t> fileSymbols(const std::vector<uint8_t>& f) {
    std::map<std::string, uint32_t> rvas;
    const uint32_t nt = readAt<uint32_t>(f, offsetof(IMAGE_DOS_HEADER, e_lfanew));
    const IMAGE_FILE_HEADER fh = readAt<IMAGE_FILE_HEADER>(f, nt + 4);
    const size_t sections = nt + 4 + sizeof(IMAGE_FILE_HEADER) + fh.SizeOfOptionalHeader;
    const size_t symbols = fh.PointerToSymbolTable, strings = symbols + size_t(IMAGE_SIZEOF_SYMBOL) * fh.NumberOfSymbols;
    if (symbols == 0) return rvas;
    for (DWORD i = 0; i < fh.NumberOfSymbols; ++i) {
        const size_t at = symbols + size_t(IMAGE_SIZEOF_SYMBOL) * i;
        const uint32_t shortName = readAt<uint32_t>(f, at);
        const std::string name = shortName != 0 ? stringAt(f, at, 8) : stringAt(f, strings + readAt<uint32_t>(f, at + 4));
        const uint32_t value = readAt<uint32_t>(f, at + 8);
        const int16_t section = readAt<int16_t>(f, at + 12);
        if (section > 0 && section <= fh.NumberOfSections) {
            const IMAGE_SECTION_HEADER sh =
                readAt<IMAGE_SECTION_HEADER>(f, sections + sizeof(IMAGE_SECTION_HEADER) * (section - 1));
            rvas.emplace(name, sh.VirtualAddress + value);
        }
        i += readAt<uint8_t>(f, at + 17);  // auxiliary records
    }
    return rvas;
}

const void* Library::internalSymbol(const char* name) const {
    char path[MAX_PATH];
    if (GetModuleFileNameA(static_cast<HMODULE>(handle_), path, MAX_PATH) == 0) return nullptr;
    const std::map<std::string, uint32_t> rvas = fileSymbols(readFile(path));
    // The symbol table names __stdcall functions with their decoration and
    // everything with the compiler's leading underscore. An export's entry
    // proves the addresses: its table address is where GetProcAddress finds it.
    const auto probe = rvas.find("_zebMalloc@4");
    const uintptr_t base = reinterpret_cast<uintptr_t>(handle_);
    if (probe == rvas.end() || base + probe->second != reinterpret_cast<uintptr_t>(symbol("zebMalloc"))) return nullptr;
    const auto it = rvas.find(std::string("_") + name);
    return it == rvas.end() ? nullptr : reinterpret_cast<const void*>(base + it->second);
}
#else
// The shared object file's symbol tables: the defined names of the dynamic
// table (what the library exports) and the addresses of everything in the
// full table, relative to where the object is loaded.
struct ElfSymbols {
    std::map<std::string, uint32_t> exported, all;
};
ElfSymbols fileSymbols(const std::vector<uint8_t>& f) {
    ElfSymbols out;
    const Elf32_Ehdr eh = readAt<Elf32_Ehdr>(f, 0);
    if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS32) return out;
    for (int i = 0; i < eh.e_shnum; ++i) {
        const Elf32_Shdr sh = readAt<Elf32_Shdr>(f, eh.e_shoff + size_t(eh.e_shentsize) * i);
        if (sh.sh_type != SHT_SYMTAB && sh.sh_type != SHT_DYNSYM) continue;
        const Elf32_Shdr str = readAt<Elf32_Shdr>(f, eh.e_shoff + size_t(eh.e_shentsize) * sh.sh_link);
        for (size_t k = 1; k < sh.sh_size / sizeof(Elf32_Sym); ++k) {
            const Elf32_Sym sym = readAt<Elf32_Sym>(f, sh.sh_offset + k * sizeof(Elf32_Sym));
            if (sym.st_shndx == SHN_UNDEF) continue;
            const std::string name = stringAt(f, str.sh_offset + sym.st_name);
            const int bind = ELF32_ST_BIND(sym.st_info);
            if (sh.sh_type == SHT_DYNSYM) {
                if (bind == STB_GLOBAL || bind == STB_WEAK) out.exported.emplace(name, sym.st_value);
            } else {
                out.all.emplace(name, sym.st_value);
            }
        }
    }
    return out;
}

std::vector<std::string> Library::exportedNames() const {
    std::vector<std::string> names;
    for (const auto& e : fileSymbols(readFile("./" QX_LIBRARY_PATH)).exported) names.push_back(e.first);
    return names;
}

const void* Library::internalSymbol(const char* name) const {
    const ElfSymbols symbols = fileSymbols(readFile("./" QX_LIBRARY_PATH));
    const auto probe = symbols.exported.find("zebMalloc");
    const auto it = symbols.all.find(name);
    if (probe == symbols.exported.end() || it == symbols.all.end()) return nullptr;
    // Where the object was loaded, from an export's address.
    const uintptr_t base = reinterpret_cast<uintptr_t>(symbol("zebMalloc")) - probe->second;
    return reinterpret_cast<const void*>(base + it->second);
}
#endif

// The level the library's rules give for the features the processor
// reports: AVX and AVX2 need the operating system's YMM state, the AVX-512
// features its ZMM state; then the first rule that holds decides.
int32_t levelForFeatures(FeatureMask detected) {
    FeatureMask request = detected;
    if ((request & 0x8100u) != 0 && (detected & (FeatureMask(1) << 9)) == 0) request &= ~FeatureMask(0x8100u);
    if ((request & 0x6FF00000u) != 0 && (detected & (FeatureMask(1) << 33)) == 0)
        request &= ~FeatureMask(0x6FF00000u);
    const uint32_t low = static_cast<uint32_t>(request);
    const struct {
        uint32_t condition;
        int32_t level;
    } rules[] = {{0x7300000u, 4}, {0xF00000u, 4}, {1u << 15, 4}, {1u << 8, 3}, {1u << 7, 2}, {1u << 6, 1},
                 {1u << 5, 1},    {1u << 4, 1},   {1u << 3, 0},  {1u << 2, 0}, {1u << 1, 0}};
    for (const auto& r : rules)
        if ((low & r.condition) == r.condition) return r.level;
    return 0;
}

using GetCpuFeaturesFn = ResultCode(QXIP_CALL*)(FeatureMask*, uint32_t*);

// First of all, before any other test has loaded the library or called
// into it: the loader's notification (the DLL's entry routine, the shared
// object's constructor) has chosen the level by the time loading returns.
TEST(LibraryExports, TheLevelIsChosenAsTheLibraryIsLoaded) {
    ASSERT_FALSE(Library::alreadyLoaded()) << "the library was loaded before this test: run it first or alone";
    Library lib;
    ASSERT_TRUE(lib.loaded()) << "cannot load " << QX_LIBRARY_PATH;
    const void* level = lib.internalSymbol("_ZN2qx14processorLevelE");
    ASSERT_NE(nullptr, level) << "the library file has no symbol table with the processor level";
    int32_t chosen;
    memcpy(&chosen, level, sizeof chosen);
    // Only now call the library: the feature query is no dispatched export
    // and chooses nothing.
    FeatureMask detected = 0;
    ASSERT_EQ(resultOk, lib.get<GetCpuFeaturesFn>("zebGetCpuFeatures")(&detected, nullptr));
    EXPECT_EQ(levelForFeatures(detected), chosen) << "features " << std::hex << detected;
}

TEST(LibraryExports, LoadsAndResolvesEveryExportByPlainName) {
    Library lib;
    ASSERT_TRUE(lib.loaded()) << "cannot load " << QX_LIBRARY_PATH;
    for (const char* name : kPlain) EXPECT_NE(nullptr, lib.symbol(name)) << name;
    for (const char* name : kDispatched) EXPECT_NE(nullptr, lib.symbol(name)) << name;
}

#if defined(_WIN32)
TEST(LibraryExports, ExportTableHoldsExactlyThePlainNames) {
    Library lib;
    ASSERT_TRUE(lib.loaded());
    std::set<std::string> expected(std::begin(kPlain), std::end(kPlain));
    expected.insert(std::begin(kDispatched), std::end(kDispatched));
    const std::vector<std::string> names = lib.exportedNames();
    std::set<std::string> actual(names.begin(), names.end());
    for (const std::string& n : names) {
        EXPECT_EQ(std::string::npos, n.find('@')) << "decorated export " << n;
    }
    EXPECT_EQ(expected, actual);
    EXPECT_EQ(nullptr, lib.symbol("zebGetCpuFeatures@8"));
    EXPECT_EQ(nullptr, lib.symbol("_zebGetCpuFeatures@8"));
}
#else
TEST(LibraryExports, InternalSymbolsAreHidden) {
    Library lib;
    ASSERT_TRUE(lib.loaded());
    EXPECT_EQ(nullptr, lib.symbol("_ZN2qx20chooseProcessorLevelEv"));
    EXPECT_EQ(nullptr, lib.symbol("_ZN2qx14processorLevelE"));
}
#endif

// Exactly the 173 listed names, on Windows in the DLL's export table, on
// Linux as the defined names of the shared object's dynamic symbol table.
TEST(LibraryExports, ExportsExactlyTheListedNames) {
    QX_REQUIRE_ALL_AREAS();
    Library lib;
    ASSERT_TRUE(lib.loaded());
    const std::set<std::string> listed(std::begin(kListed), std::end(kListed));
    EXPECT_EQ(173u, listed.size());
    const std::vector<std::string> names = lib.exportedNames();
    const std::set<std::string> actual(names.begin(), names.end());
    EXPECT_EQ(names.size(), actual.size()) << "a name exported twice";
    for (const std::string& n : listed) {
        EXPECT_EQ(1u, actual.count(n)) << "not exported: " << n;
        EXPECT_NE(nullptr, lib.symbol(n.c_str())) << n;
    }
    for (const std::string& n : actual) EXPECT_EQ(1u, listed.count(n)) << "exported but not listed: " << n;
}

#if defined(_WIN32)
// The definition file that import libraries are made from lists every
// export once, decorated with the argument bytes of its declaration.
TEST(LibraryExports, DefinitionFileDecoratesEveryListedNameWithItsArgumentBytes) {
    QX_REQUIRE_ALL_AREAS();
    const std::vector<uint8_t> bytes = readFile(QX_DEF_FILE);
    ASSERT_FALSE(bytes.empty()) << "cannot read " << QX_DEF_FILE;
    const std::string text(bytes.begin(), bytes.end());
    std::map<std::string, int> decorated;
    bool inExports = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        line.erase(0, line.find_first_not_of(" \t\r"));
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (line.empty()) continue;
        if (line == "EXPORTS") {
            inExports = true;
            continue;
        }
        if (!inExports) continue;
        const size_t at = line.find('@');
        ASSERT_NE(std::string::npos, at) << "undecorated entry " << line;
        EXPECT_TRUE(decorated.emplace(line.substr(0, at), atoi(line.c_str() + at + 1)).second) << "twice: " << line;
    }
    EXPECT_EQ(kListedStackBytes.size(), decorated.size());
    for (const auto& e : kListedStackBytes) {
        const auto it = decorated.find(e.first);
        if (it == decorated.end())
            ADD_FAILURE() << "missing: " << e.first;
        else
            EXPECT_EQ(e.second, it->second) << e.first;
    }
    for (const auto& d : decorated) EXPECT_EQ(1u, kListedStackBytes.count(d.first)) << "not listed: " << d.first;
    // The README's example: two pointers, two steps and a RegionSize of 8
    // bytes by value, zebiCopy_8u_C1R@24.
    EXPECT_EQ(24, decorated["zebiCopy_8u_C1R"]);
}
#endif

using MallocFn = void*(QXIP_CALL*)(int32_t);
using FreeFn = void(QXIP_CALL*)(void*);
using ImageMallocFn = uint8_t*(QXIP_CALL*)(int32_t, int32_t, int32_t*);

TEST(LibraryExports, CallsThroughTheDeclaredSignatures) {
    Library lib;
    ASSERT_TRUE(lib.loaded());
    auto getFeatures = lib.get<GetCpuFeaturesFn>("zebGetCpuFeatures");
    FeatureMask mask = 0;
    uint32_t regs[4] = {0, 0, 0, 0};
    ASSERT_EQ(resultOk, getFeatures(&mask, regs));
    EXPECT_NE(0u, mask & (1u << featureSse2));
    EXPECT_NE(0u, regs[3] & (1u << 26));  // leaf 1 EDX: SSE2

    auto zMalloc = lib.get<MallocFn>("zebMalloc");
    auto zFree = lib.get<FreeFn>("zebFree");
    void* p = zMalloc(100);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 64);
    memset(p, 0x5A, 100);
    zFree(p);

    auto imageMalloc = lib.get<ImageMallocFn>("zebiMalloc_8u_C3");
    auto imageFree = lib.get<FreeFn>("zebiFree");
    int32_t step = -1;
    uint8_t* img = imageMalloc(30, 4, &step);
    ASSERT_NE(nullptr, img);
    EXPECT_EQ(128, step);
    imageFree(img);
}

TEST(LibraryExports, ExportsRealignAFourByteAlignedStackAndPopTheirArguments) {
    Library lib;
    ASSERT_TRUE(lib.loaded());
    int32_t step = 0;
    qxtest::MisalignedResult r = qxtest::callWithMisalignedStack(
        lib.symbol("zebiMalloc_16u_C3"), {qxtest::word(11), qxtest::word(3), qxtest::word(&step)});
    EXPECT_EQ(12u, r.bytesPopped);
    ASSERT_NE(0u, r.eax);
    EXPECT_EQ(128, step);
    r = qxtest::callWithMisalignedStack(lib.symbol("zebiFree"), {r.eax});
    EXPECT_EQ(4u, r.bytesPopped);
    FeatureMask mask = 0;
    uint32_t regs[4] = {0, 0, 0, 0};
    r = qxtest::callWithMisalignedStack(lib.symbol("zebGetCpuFeatures"), {qxtest::word(&mask), qxtest::word(regs)});
    EXPECT_EQ(8u, r.bytesPopped);
    EXPECT_EQ(uint32_t(resultOk), r.eax);
    EXPECT_NE(0u, mask);
}

// Vector-heavy exports give the same pixels whether the host keeps the stack
// aligned or not (a misaligned spill of an SSE register would fault).
TEST(LibraryExports, VectorExportsWorkFromAFourByteAlignedStack) {
    Library lib;
    ASSERT_TRUE(lib.loaded());
    const int32_t width = 67, height = 9, step = 3 * width + 5;
    std::vector<uint8_t> src(static_cast<size_t>(step) * height), aligned(src.size()), misaligned(src.size());
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 + (i >> 5));
    using ConvertFn = ResultCode(QXIP_CALL*)(const uint8_t*, int32_t, uint8_t*, int32_t, RegionSize);
    const RegionSize roi = {width, height};
    for (const char* name : {"zebiRGBToYUV_8u_C3R", "zebiCopy_8u_C3R", "zebiRGBToGray_8u_C3C1R"}) {
        SCOPED_TRACE(name);
        void* fn = lib.symbol(name);
        ASSERT_NE(nullptr, fn);
        std::fill(aligned.begin(), aligned.end(), 0);
        std::fill(misaligned.begin(), misaligned.end(), 0);
        ASSERT_EQ(resultOk, reinterpret_cast<ConvertFn>(fn)(src.data(), step, aligned.data(), step, roi));
        const qxtest::MisalignedResult r = qxtest::callWithMisalignedStack(
            fn, {qxtest::word(src.data()), qxtest::word(step), qxtest::word(misaligned.data()), qxtest::word(step),
                 qxtest::word(width), qxtest::word(height)});
        EXPECT_EQ(uint32_t(resultOk), r.eax);
        EXPECT_EQ(24u, r.bytesPopped);
        EXPECT_EQ(aligned, misaligned);
    }

    // A 16-bit AHD demosaic of a small frame: the largest stack frame of the library.
    const int32_t w = 40, h = 24, bufStep = 2 * (w + 8);
    std::vector<uint16_t> raw(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    std::vector<uint16_t> outA(static_cast<size_t>(3 * w) * h), outB(outA.size()), work(static_cast<size_t>(30 * bufStep / 2));
    using DemosaicFn = ResultCode(QXIP_CALL*)(const uint16_t*, RegionRect, RegionSize, int32_t, uint16_t*, int32_t,
                                              int32_t, uint16_t*, int32_t);
    void* demosaic = lib.symbol("zebiDemosaicAHD_16u_C1C3R");
    ASSERT_NE(nullptr, demosaic);
    const RegionRect all = {0, 0, w, h};
    const RegionSize size = {w, h};
    ASSERT_EQ(resultOk, reinterpret_cast<DemosaicFn>(demosaic)(raw.data(), all, size, 2 * w, outA.data(), 6 * w, 1,
                                                                 work.data(), bufStep));
    const qxtest::MisalignedResult r = qxtest::callWithMisalignedStack(
        demosaic, {qxtest::word(raw.data()), 0u, 0u, qxtest::word(w), qxtest::word(h), qxtest::word(w), qxtest::word(h),
                   qxtest::word(2 * w), qxtest::word(outB.data()), qxtest::word(6 * w), 1u, qxtest::word(work.data()),
                   qxtest::word(bufStep)});
    EXPECT_EQ(uint32_t(resultOk), r.eax);
    EXPECT_EQ(52u, r.bytesPopped);
    EXPECT_EQ(outA, outB);
}

#if defined(_WIN32)
// The DLL needs nothing but the system's own libraries.
TEST(LibraryExports, ImportsOnlySystemLibraries) {
    Library lib;
    ASSERT_TRUE(lib.loaded());
    const uint8_t* base = static_cast<const uint8_t*>(lib.handle());
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(0u, dir.VirtualAddress);
    for (const IMAGE_IMPORT_DESCRIPTOR* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         d->Name != 0; ++d) {
        std::string name(reinterpret_cast<const char*>(base + d->Name));
        for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(name == "kernel32.dll" || name == "msvcrt.dll" || name.rfind("api-ms-win-", 0) == 0)
            << "imports " << name;
    }
}
#endif

}  // namespace
