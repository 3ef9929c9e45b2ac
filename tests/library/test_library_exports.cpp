// Loads the built library by file name, as a host does, and checks its
// export table: every export resolves by its plain name, nothing decorated
// and nothing internal is exported, and calls through the declared
// signatures work, including with a stack aligned to 4 bytes only.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "misaligned_call.h"
#include "qxImageProcessing.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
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

private:
    void* handle_ = nullptr;
};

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
#endif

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

using GetCpuFeaturesFn = ResultCode(QXIP_CALL*)(FeatureMask*, uint32_t*);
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
