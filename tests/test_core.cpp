// Processor detection, level choice, dispatch, allocation, cache queries and
// floating-point helpers.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <limits>
#include <vector>

#include "core.h"
#include "fake_cpu.h"
#include "misaligned_call.h"
#include "qxtest.h"
#include "testing.h"

using namespace qxtest::cpuBits;
using qxtest::FakeCpu;

namespace {

// The cast comes before the shift so that bits above 31 work: bitOf(33) and bitOf(40) would
// overflow a 32-bit int.
constexpr FeatureMask bitOf(int k) { return FeatureMask(1) << k; }

FeatureMask detect() {
    // The junk start value shows whether detection stores a whole mask. If it merely set bits in
    // m, or left m alone, stale bits of 0xDEADBEEF would break the comparisons in the callers.
    FeatureMask m = 0xDEADBEEFull;
    EXPECT_EQ(1, qx::detectCpuFeatures(&m));
    return m;
}

// A Haswell-class processor with an operating system that saves YMM state.
FakeCpu haswell() {
    FakeCpu cpu;
    // Variants are made by calling leaf1 or leaf7 again on a copy, so a later call has to replace
    // these words rather than add to them. The XCR0 value 0x7 marks x87, XMM and YMM state as
    // saved, but no ZMM state.
    cpu.leaf1(ecxSse3 | ecxPclmul | ecxSsse3 | ecxFma | ecxSse41 | ecxSse42 | ecxMovbe | ecxAes | ecxOsxsave |
                  ecxAvx | ecxF16c | ecxRdrand,
              edxBase)
        .leaf7(ebx7Bmi1 | ebx7Avx2 | ebx7Bmi2)
        .xcr0(0x7);
    return cpu;
}

// ---- detection -------------------------------------------------------------

struct BitCase {
    // One row ties one CPUID output bit to one mask bit: {1, 3, 23, 0} reads as leaf 1, EDX bit
    // 23, mask bit 0.
    uint32_t leaf;
    int reg;  // 0 EAX, 1 EBX, 2 ECX, 3 EDX
    int cpuBit;
    int maskBit;
};

TEST(Detection, EachCpuidBitLandsInItsMaskBit) {
    // Mask bits 9, 15, 31 and 33 are left out because a single CPUID bit can't produce them. They
    // depend on XCR0, on several features together or on the processor signature, and have tests
    // of their own below. Bit 12 stays unused.
    const BitCase cases[] = {
        {1, 3, 23, 0},  {1, 3, 25, 1},  {1, 3, 26, 2},  {1, 2, 0, 3},   {1, 2, 9, 4},   {1, 2, 22, 5},
        {1, 2, 19, 6},  {1, 2, 20, 7},  {1, 2, 28, 8},  {1, 2, 25, 10}, {1, 2, 1, 11},  {1, 2, 30, 13},
        {1, 2, 29, 14}, {7, 1, 19, 16}, {7, 1, 18, 17}, {7, 1, 29, 19}, {7, 1, 16, 20}, {7, 1, 28, 21},
        {7, 1, 27, 22}, {7, 1, 26, 23}, {7, 1, 30, 24}, {7, 1, 17, 25}, {7, 1, 31, 26}, {7, 2, 1, 27},
        {7, 1, 14, 28}, {7, 3, 3, 29},  {7, 3, 2, 30},  {7, 1, 21, 32}, {0x80000001u, 2, 8, 18},
    };
    for (const BitCase& c : cases) {
        SCOPED_TRACE("mask bit " + std::to_string(c.maskBit));
        FakeCpu cpu;
        uint32_t r[4] = {0, 0, 0, 0};
        // The other three registers stay zero, so the equality below also proves that no second
        // mask bit is set. For the last row ECX is 0x100 and the mask must be exactly 0x40000. The
        // unsigned 1u keeps the shift by 31 well defined.
        r[c.reg] = 1u << c.cpuBit;
        cpu.leaf(c.leaf, 0, r[0], r[1], r[2], r[3]);
        cpu.install();
        EXPECT_EQ(bitOf(c.maskBit), detect());
    }
}

// Bit 15 is a combined answer, not a copy of the AVX2 bit of leaf 7. The full Haswell set comes
// first as the positive case. Both variants after it still report AVX2 itself, yet must lose bit
// 15.
TEST(Detection, Avx2BitNeedsFmaBmi1AndBmi2) {
    FakeCpu all = haswell();
    all.install();
    EXPECT_TRUE(detect() & bitOf(15));

    FakeCpu noBmi2 = haswell();
    noBmi2.leaf7(ebx7Bmi1 | ebx7Avx2);
    noBmi2.install();
    EXPECT_FALSE(detect() & bitOf(15));

    FakeCpu noFma = haswell();
    noFma.leaf1(ecxSse3 | ecxSsse3 | ecxSse41 | ecxSse42 | ecxOsxsave | ecxAvx, edxBase);
    noFma.install();
    EXPECT_FALSE(detect() & bitOf(15));
}

TEST(Detection, HighestLeafSixHidesEveryLeafSevenFeature) {
    FakeCpu cpu = haswell();
    // Leaf 7 is filled with ones and XCR0 grants ZMM state, so the highest-leaf limit is the one
    // thing that can keep these mask bits clear. Bit 8 comes from leaf 1 and must survive.
    cpu.maxLeaf(6).leaf7(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu).xcr0(0xE7);
    cpu.install();
    const FeatureMask m = detect();
    for (int k : {15, 16, 17, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 33}) EXPECT_FALSE(m & bitOf(k)) << k;
    EXPECT_TRUE(m & bitOf(8));
}

// Bit 8 is what the processor reports for AVX, while bits 9 and 33 say whether the operating
// system saves YMM and ZMM state. This Haswell has no AVX-512 bits, so bit 33 follows from XCR0
// and not from leaf 7.
TEST(Detection, OperatingSystemStateBits) {
    FakeCpu noYmm = haswell();
    noYmm.xcr0(0x3);  // XMM saved, YMM not
    noYmm.install();
    FeatureMask m = detect();
    EXPECT_TRUE(m & bitOf(8));
    EXPECT_FALSE(m & bitOf(9));

    FakeCpu noOsxsave = haswell();
    // XCR0 claims full state here, but without OSXSAVE the processor can't be asked for it, so
    // both state bits must stay clear.
    noOsxsave.leaf1(ecxSse3 | ecxSsse3 | ecxAvx, edxBase).xcr0(0xE7);
    noOsxsave.install();
    m = detect();
    EXPECT_FALSE(m & bitOf(9));
    EXPECT_FALSE(m & bitOf(33));

    FakeCpu zmm = haswell();
    // 0xE7 is 0x7 plus 0xE0, the three AVX-512 state components in bits 5, 6 and 7. Bit 33 needs
    // the three together: 0x67 below lacks bit 7 and must not set it.
    zmm.xcr0(0xE7);
    zmm.install();
    m = detect();
    EXPECT_TRUE(m & bitOf(9));
    EXPECT_TRUE(m & bitOf(33));

    FakeCpu partialZmm = haswell();
    partialZmm.xcr0(0x67);
    partialZmm.install();
    EXPECT_FALSE(detect() & bitOf(33));
}

TEST(Detection, UnusedBitsStayClearWhenEverythingIsReported) {
    FakeCpu cpu;
    cpu.leaf(1, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu)
        .leaf7(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu)
        .leaf(0x80000001u, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu)
        .xcr0(~0ull);
    cpu.install();
    const FeatureMask m = detect();
    EXPECT_FALSE(m & bitOf(12));
    // Bits 0 to 33 together are 0x3FFFFFFFF. Taking away bit 12 (0x1000) and bit 31 (0x80000000)
    // leaves the 0x37FFFEFFF expected below.
    EXPECT_EQ(0u, m >> 34);
    // Everything but bit 12 and the family-B1 signature (EAX is all ones).
    EXPECT_EQ(0x37FFFEFFFull, m);
}

TEST(Detection, FamilyBModelOneSignature) {
    const struct {
        // Bits 4 to 11 of EAX must read 0xB1, which is family 0xB and model 1. The stepping in the
        // low four bits and whatever lies above bit 11 don't matter, so 0xB10 and 0xFB1F match
        // while 0xB21 (model 2) and 0xA11 (family 0xA) don't.
        uint32_t eax;
        bool set;
    } cases[] = {{0xB11, true}, {0xB10, true}, {0xFB1F, true}, {0xB21, false}, {0xA11, false}};
    for (const auto& c : cases) {
        FakeCpu cpu;
        cpu.leaf1(0, edxBase, c.eax);
        cpu.install();
        EXPECT_EQ(c.set, (detect() & bitOf(31)) != 0) << std::hex << c.eax;
    }
}

TEST(Detection, ExtendedLeafBelowOneHidesPrefetchw) {
    FakeCpu cpu;
    // ECX bit 8 of leaf 0x80000001 is set, but the highest extended leaf is 0x80000000, so
    // detection must not believe it.
    cpu.maxExtendedLeaf(0x80000000u).leaf(0x80000001u, 0, 0, 0, 1u << 8, 0);
    cpu.install();
    EXPECT_FALSE(detect() & bitOf(18));
}

TEST(Detection, SecondCallReadsTheCacheWithoutCpuid) {
    FakeCpu cpu = haswell();
    cpu.install();
    const FeatureMask first = detect();
    // The counter is cleared after the first detection, so the zero below covers the second call
    // alone. Tests that install several fakes in turn depend on install() dropping the mask cached
    // for the previous one.
    cpu.resetCounts();
    EXPECT_EQ(first, detect());
    EXPECT_EQ(0, cpu.cpuidCalls());
}

TEST(Detection, NoIdentificationWritesNothingAndIsRetried) {
    FakeCpu cpu;
    cpu.noIdentification();
    cpu.install();
    // A recognisable value in m shows that failure leaves the caller's mask untouched.
    FeatureMask m = 0x1234;
    EXPECT_EQ(0, qx::detectCpuFeatures(&m));
    EXPECT_EQ(0x1234u, m);
    EXPECT_EQ(0, cpu.cpuidCalls());
    // The failure must not be cached as a valid empty mask: a second call has to return 0 again
    // and still write nothing.
    EXPECT_EQ(0, qx::detectCpuFeatures(&m));
    EXPECT_EQ(0x1234u, m);
}

TEST(Detection, VendorProbe) {
    // A fake with no vendor set counts as the library's own, which the other tests build on.
    FakeCpu quorl;
    quorl.install();
    EXPECT_EQ(1, qx::isGenuineQuorl());
    FakeCpu other;
    other.vendor("GenuineIntel").install();
    EXPECT_EQ(0, qx::isGenuineQuorl());
    FakeCpu almost;
    // The vendor text comes back in three four-byte pieces. This one differs in the last letter's
    // case alone, so a check that skips the third piece would accept it, just as a check of the
    // first piece alone would accept GenuineIntel.
    almost.vendor("GenuineQuorL").install();
    EXPECT_EQ(0, qx::isGenuineQuorl());
}

// ---- level choice ----------------------------------------------------------

struct LevelCase {
    const char* what;
    uint32_t ecx1;
    uint32_t edx1;
    uint32_t ebx7;
    uint64_t xcr0;
    const char* vendor;
    int level;
    ResultCode status;
    // Bits that must all be enabled after the choice. Bits named neither here nor in enabledLacks
    // go unchecked.
    FeatureMask enabledHas;
    FeatureMask enabledLacks;
};

TEST(LevelChoice, RulesAndStatuses) {
    // The four SSE bits from SSE3 to SSE4.2 that rows for level 2 and above mostly share. SSE and
    // SSE2 arrive through edxBase.
    const uint32_t sse42Ecx = ecxSse3 | ecxSsse3 | ecxSse41 | ecxSse42;
    const uint32_t avx512 = ebx7Avx512F | ebx7Avx512Cd | ebx7Avx512Bw | ebx7Avx512Dq | ebx7Avx512Vl;
    // A level brings its whole baseline with it. Level 2 enables at least 0xDF (bits 0 to 4, 6 and
    // 7), level 3 adds bit 8 for 0x1DF and level 4 adds bit 15 for 0x81DF. A processor that
    // reports SSE4.2 but not SSSE3 therefore still gets 0xDF, with the gap status. Features the
    // operating system can't support are dropped, and a foreign vendor status replaces the others
    // without changing level or mask.
    const LevelCase cases[] = {
        {"AVX-512 F/CD/BW/DQ/VL without AVX2 bit", sse42Ecx | ecxOsxsave | ecxAvx, edxBase, avx512, 0xE7,
         "GenuineQuorl", 4, resultFeatureGap, bitOf(15), 0},
        {"SSE4.1 without SSE4.2", ecxSse3 | ecxSsse3 | ecxSse41, edxBase, 0, 0, "GenuineQuorl", 1, resultOk, 0x5F,
         bitOf(7)},
        {"SSSE3 and MOVBE", ecxSse3 | ecxSsse3 | ecxMovbe, edxBase, 0, 0, "GenuineQuorl", 1, resultOk, 0x3F, 0},
        {"MMX only", 0, 1u << 23, 0, 0, "GenuineQuorl", 0, resultCpuUnsupported, 0x1, ~FeatureMask(1)},
        {"AVX2 without OS YMM state", sse42Ecx | ecxFma | ecxOsxsave | ecxAvx, edxBase,
         ebx7Bmi1 | ebx7Avx2 | ebx7Bmi2, 0x3, "GenuineQuorl", 2, resultFeaturesDropped, 0xDF,
         bitOf(8) | bitOf(15)},
        {"AVX-512 without OS ZMM state", sse42Ecx | ecxFma | ecxOsxsave | ecxAvx, edxBase,
         avx512 | ebx7Bmi1 | ebx7Avx2 | ebx7Bmi2, 0x7, "GenuineQuorl", 4, resultFeaturesDropped, 0x81DF,
         bitOf(20) | bitOf(24)},
        {"Haswell", sse42Ecx | ecxFma | ecxOsxsave | ecxAvx, edxBase, ebx7Bmi1 | ebx7Avx2 | ebx7Bmi2, 0x7,
         "GenuineQuorl", 4, resultOk, 0x81DF, 0},
        {"Sandy Bridge", sse42Ecx | ecxOsxsave | ecxAvx, edxBase, 0, 0x7, "GenuineQuorl", 3, resultOk, 0x1DF, 0},
        {"Nehalem", sse42Ecx, edxBase, 0, 0, "GenuineQuorl", 2, resultOk, 0xDF, 0},
        {"SSE2 only", 0, edxBase, 0, 0, "GenuineQuorl", 0, resultOk, 0x7, 0},
        {"SSE3", ecxSse3, edxBase, 0, 0, "GenuineQuorl", 0, resultOk, 0xF, 0},
        {"SSE4.2 without SSSE3 (gap)", ecxSse42, edxBase, 0, 0, "GenuineQuorl", 2, resultFeatureGap, 0xDF, 0},
        {"foreign vendor", sse42Ecx | ecxFma | ecxOsxsave | ecxAvx, edxBase, ebx7Bmi1 | ebx7Avx2 | ebx7Bmi2, 0x7,
         "GenuineIntel", 4, resultForeignVendor, 0x81DF, 0},
        {"foreign vendor, dropped features", sse42Ecx | ecxOsxsave | ecxAvx, edxBase, 0, 0x3, "AuthenticAMD", 2,
         resultForeignVendor, 0xDF, bitOf(8)},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCpu cpu;
        cpu.vendor(c.vendor).leaf1(c.ecx1, c.edx1).leaf7(c.ebx7).xcr0(c.xcr0);
        cpu.install();
        EXPECT_EQ(c.status, qx::chooseProcessorLevel());
        EXPECT_EQ(c.level, qx::testing::processorLevelNow());
        const FeatureMask enabled = qx::testing::enabledFeaturesNow();
        // Masking first compares just the listed bits: with enabledHas 0xDF, an extra MOVBE bit 5
        // in the enabled mask does no harm.
        EXPECT_EQ(c.enabledHas, enabled & c.enabledHas) << std::hex << enabled;
        EXPECT_EQ(0u, enabled & c.enabledLacks) << std::hex << enabled;
    }
}

TEST(LevelChoice, MmxOnlyEnablesExactlyTheDetectedMask) {
    FakeCpu cpu;
    cpu.leaf1(0, 1u << 23);
    cpu.install();
    EXPECT_EQ(resultCpuUnsupported, qx::chooseProcessorLevel());
    // No baseline is filled in on this path. Level 0 would otherwise bring at least 0x7, as in the
    // SSE2 row above, but here the enabled mask stays at the single MMX bit.
    EXPECT_EQ(detect(), qx::testing::enabledFeaturesNow());
}

TEST(LevelChoice, NoIdentificationGivesLevelZeroMmxAndForeignVendorStatus) {
    FakeCpu cpu;
    cpu.noIdentification();
    cpu.install();
    // Without identification the vendor can't match either, so the status is the foreign vendor
    // one and not resultCpuUnsupported, which the MMX-only processor gets.
    EXPECT_EQ(resultForeignVendor, qx::chooseProcessorLevel());
    EXPECT_EQ(0, qx::testing::processorLevelNow());
    EXPECT_EQ(1u, qx::testing::enabledFeaturesNow());
}

TEST(LevelChoice, RequestedFeaturesTheProcessorLacksStayInTheEnabledMask) {
    FakeCpu cpu;
    cpu.leaf1(ecxSse3 | ecxSsse3, edxBase);
    cpu.install();
    // A value no level can have, to show that the chosen level is really written.
    int32_t level = -7;
    // SSE4.2 and AES requested on a processor without them.
    EXPECT_EQ(resultFeaturesDropped, qx::applyFeatureRequest(0x1F | bitOf(7) | bitOf(10) | bitOf(40), &level));
    EXPECT_EQ(2, level);
    const FeatureMask enabled = qx::testing::enabledFeaturesNow();
    // The request holds 0x1F and bit 7, which is 0x9F. Level 2 adds bit 6 and makes it 0xDF. Bits
    // 10 and 40 pass through unchanged, although the processor has neither AES nor anything at bit
    // 40, so the mask records the request and the status reports the mismatch.
    EXPECT_EQ(0xDFu | bitOf(10) | bitOf(40), enabled);
}

TEST(LevelChoice, RepeatedInitialisationStoresTheSameState) {
    FakeCpu cpu = haswell();
    cpu.install();
    const ResultCode first = qx::chooseProcessorLevel();
    const FeatureMask enabled = qx::testing::enabledFeaturesNow();
    // Running the choice again must give the same status, level and mask, not start from the
    // results of the first run.
    EXPECT_EQ(first, qx::chooseProcessorLevel());
    EXPECT_EQ(4, qx::testing::processorLevelNow());
    EXPECT_EQ(enabled, qx::testing::enabledFeaturesNow());
}

TEST(LevelChoice, FeaturesEnabledTestsBothWords) {
    FakeCpu cpu = haswell();
    cpu.install();
    // An empty request is met by any mask. Before a choice the enabled mask acts as 3, so asking
    // for bit 2 (value 4) fails.
    EXPECT_EQ(1, qx::featuresEnabled(0));  // before any choice: MMX and SSE
    EXPECT_EQ(1, qx::featuresEnabled(3));
    EXPECT_EQ(0, qx::featuresEnabled(4));
    qx::chooseProcessorLevel();
    EXPECT_EQ(1, qx::featuresEnabled(bitOf(15)));
    // One missing bit is enough for 0: bit 15 is enabled, but this processor has no bit 28.
    EXPECT_EQ(0, qx::featuresEnabled(bitOf(15) | bitOf(28)));
    // Bit 33 lies in the upper 32 bits. A test of the lower half alone would see an empty request
    // and wrongly answer 1.
    EXPECT_EQ(0, qx::featuresEnabled(bitOf(33)));
    // The store replaces the mask directly, without a new level choice. 0x10008000 below is bit 28
    // and bit 15 together.
    qx::storeEnabledFeatures(bitOf(33) | bitOf(15) | bitOf(28));
    EXPECT_EQ(1, qx::featuresEnabled(0x10008000u));
    EXPECT_EQ(1, qx::featuresEnabled(bitOf(33)));
}

// ---- zebGetCpuFeatures ---------------------------------------------------------

TEST(GetCpuFeatures, NullMaskPointer) {
    FakeCpu cpu = haswell();
    cpu.install();
    // Non-zero register values reveal a write made before the mask pointer is checked.
    uint32_t regs[4] = {1, 2, 3, 4};
    EXPECT_EQ(resultNullPointer, zebGetCpuFeatures(nullptr, regs));
    EXPECT_EQ(1u, regs[0]);
}

TEST(GetCpuFeatures, NoIdentificationIsReportedBeforeTheNullCheck) {
    FakeCpu cpu;
    cpu.noIdentification();
    cpu.install();
    // Both conditions hold here, so the status shows which check runs first: resultCpuUnsupported
    // wins over resultNullPointer.
    EXPECT_EQ(resultCpuUnsupported, zebGetCpuFeatures(nullptr, nullptr));
    FeatureMask m = 77;
    uint32_t regs[4] = {9, 9, 9, 9};
    EXPECT_EQ(resultCpuUnsupported, zebGetCpuFeatures(&m, regs));
    EXPECT_EQ(77u, m);
    EXPECT_EQ(9u, regs[0]);
}

TEST(GetCpuFeatures, WritesTheDetectedMaskAndLeafOneOrTheTaggedLeaf) {
    FakeCpu cpu = haswell();
    // The second leaf1 call gives leaf 1 a distinctive EAX, and leaf 0xD sub-leaf 1 gets four
    // different words, so the results below show which leaf was read and in which order the
    // registers were stored.
    cpu.leaf(0xD, 1, 0x11, 0x22, 0x33, 0x44).leaf1(ecxSse3, edxBase, 0x306C3);
    cpu.install();
    qx::chooseProcessorLevel();
    const FeatureMask detected = detect();

    FeatureMask m = 0;
    EXPECT_EQ(resultOk, zebGetCpuFeatures(&m, nullptr));
    EXPECT_EQ(detected, m);

    // On entry regs[0] names a leaf and regs[2] a sub-leaf, but they count only when the mask
    // carries the tag. Without it the request for leaf 0xD is ignored and leaf 1 comes back.
    uint32_t regs[4] = {0xD, 0, 1, 0};
    m = 0;
    EXPECT_EQ(resultOk, zebGetCpuFeatures(&m, regs));  // no tag: leaf 1
    EXPECT_EQ(0x306C3u, regs[0]);
    EXPECT_EQ(ecxSse3, regs[2]);
    EXPECT_EQ(edxBase, regs[3]);

    uint32_t tagged[4] = {0xD, 0, 1, 0};
    // The tag travels in the output mask itself, so the function has to read m before it stores
    // the detected features there. FeatureMask is eight bytes wide, and the copy takes exactly
    // those, without a terminator.
    memcpy(&m, QXIP_IDENTIFICATION_TAG, 8);
    EXPECT_EQ(resultOk, zebGetCpuFeatures(&m, tagged));
    EXPECT_EQ(detected, m);  // the tag is overwritten by the detected mask
    EXPECT_EQ(0x11u, tagged[0]);
    EXPECT_EQ(0x22u, tagged[1]);
    EXPECT_EQ(0x33u, tagged[2]);
    EXPECT_EQ(0x44u, tagged[3]);

    // Half a tag is no tag.
    uint32_t half[4] = {0xD, 0, 1, 0};
    memcpy(&m, "CPUIDxxx", 8);
    EXPECT_EQ(resultOk, zebGetCpuFeatures(&m, half));
    EXPECT_EQ(0x306C3u, half[0]);
}

TEST(GetCpuFeatures, ReportsTheDetectedNotTheEnabledMask) {
    FakeCpu cpu;
    // Level 2 is chosen from SSE4.2 alone and fills in bit 4, so the detected and enabled masks
    // differ and the test can tell which one the export returns.
    cpu.leaf1(ecxSse42, edxBase);  // a feature gap: enabled claims SSSE3
    cpu.install();
    qx::chooseProcessorLevel();
    FeatureMask m = 0;
    ASSERT_EQ(resultOk, zebGetCpuFeatures(&m, nullptr));
    EXPECT_FALSE(m & bitOf(4));
    EXPECT_TRUE(qx::testing::enabledFeaturesNow() & bitOf(4));
}

// ---- dispatch ------------------------------------------------------------------

TEST(Dispatch, TablesAreCompleteAndSharedImplementationsAreShared) {
    const auto& f = qx::tables::zebiFree;
    // There are five levels but six slots, and the slot beyond the levels must hold a function as
    // well.
    for (int s = 0; s < 6; ++s) EXPECT_NE(nullptr, f.slot[s]);
    // Levels 0, 3 and 4 share one implementation, and levels 1 and 2 share another. A change to
    // one of them therefore reaches each level that shares it.
    EXPECT_EQ(f.level(0), f.level(3));
    EXPECT_EQ(f.level(0), f.level(4));
    EXPECT_EQ(f.level(1), f.level(2));
    EXPECT_NE(f.level(0), f.level(1));
    // zebsFree's table holds the same two implementations.
    for (int l = 0; l < 5; ++l) EXPECT_EQ(f.level(l), qx::tables::zebsFree.level(l));

    const auto& c1 = qx::tables::zebiMalloc_8u_C1;
    EXPECT_EQ(c1.level(0), c1.level(2));
    EXPECT_EQ(c1.level(0), c1.level(4));
    EXPECT_NE(c1.level(0), c1.level(1));
    // Here levels 0, 1 and 2 have three different implementations, and level 3 reuses that of
    // level 0.
    const auto& c3 = qx::tables::zebiMalloc_16u_C3;
    EXPECT_EQ(c3.level(0), c3.level(3));
    EXPECT_NE(c3.level(0), c3.level(1));
    EXPECT_NE(c3.level(0), c3.level(2));
    EXPECT_NE(c3.level(1), c3.level(2));
}

TEST(Dispatch, FirstCallBeforeStartUpChoosesTheLevelAndCompletesTheCall) {
    FakeCpu cpu;
    cpu.leaf1(ecxSse3 | ecxSsse3, edxBase);  // a level-1 processor
    cpu.install();
    // -1 means that no level has been chosen yet. The first exported call must choose one and
    // still finish its own work with the caller's arguments intact.
    ASSERT_EQ(-1, qx::testing::processorLevelNow());
    int32_t step = 0;
    uint8_t* p = zebiMalloc_8u_C1(100, 10, &step);
    EXPECT_EQ(1, qx::testing::processorLevelNow());
    ASSERT_NE(nullptr, p);
    // A row of 100 one-byte pixels is 100 bytes, rounded up to the next multiple of 64.
    EXPECT_EQ(128, step);
    zebiFree(p);
    EXPECT_EQ(1, qx::testing::processorLevelNow());
}

TEST(Dispatch, EveryForcedLevelServesTheExports) {
    qxtest::forEachLevel([](int level) {
        qx::testing::setProcessorLevel(level);
        int32_t step = 0;
        uint16_t* img = zebiMalloc_16u_C3(11, 2, &step);
        ASSERT_NE(nullptr, img);
        // Eleven pixels of three 16-bit channels take 66 bytes, just past one 64-byte unit, so the
        // step is 128.
        EXPECT_EQ(128, step);
        zebiFree(img);
        uint8_t* b = zebsMalloc_8u(10);
        ASSERT_NE(nullptr, b);
        zebsFree(b);
        // The exports must use the forced level as it stands and not run the choice again.
        EXPECT_EQ(level, qx::testing::processorLevelNow());
    });
    // The forced level is process-wide, so it has to be cleared or later tests would start with a
    // level already chosen.
    qx::testing::resetProcessState();
}

TEST(Dispatch, ExportsPopTheirArgumentsAndTolerateAFourByteAlignedStack) {
    qxtest::forEachLevel([](int level) {
        qx::testing::setProcessorLevel(level);
        int32_t step = 0;
        qxtest::MisalignedResult r = qxtest::callWithMisalignedStack(
            reinterpret_cast<const void*>(&zebiMalloc_8u_C4), {qxtest::word(7), qxtest::word(3), qxtest::word(&step)});
        // The callee removes its own arguments: three 32-bit words make 12 bytes here, one makes 4
        // for zebiFree and two make 8 for zebGetCpuFeatures. A wrong count would shift the
        // caller's stack after each call.
        EXPECT_EQ(12u, r.bytesPopped);
        ASSERT_NE(0u, r.eax);
        // Seven four-byte pixels are 28 bytes, which round up to 64.
        EXPECT_EQ(64, step);
        r = qxtest::callWithMisalignedStack(reinterpret_cast<const void*>(&zebiFree), {r.eax});
        EXPECT_EQ(4u, r.bytesPopped);
        FeatureMask m = 0;
        r = qxtest::callWithMisalignedStack(reinterpret_cast<const void*>(&zebGetCpuFeatures),
                                            {qxtest::word(&m), 0u});
        EXPECT_EQ(8u, r.bytesPopped);
        EXPECT_EQ(uint32_t(resultOk), r.eax);
    });
    qx::testing::resetProcessState();
}

// ---- allocation ------------------------------------------------------------------

struct HeapLog {
    std::vector<size_t> asked;
    std::vector<void*> released;
    // While set, the recorder refuses requests but still logs them.
    bool fail = false;
};
// The heap hooks are plain functions with no context argument, so their log has to be global.
// SetUp replaces it to keep requests from one test out of the next.
HeapLog g_heap;
void* recordingAllocate(size_t n) {
    // Logged before the failure check, so a test can tell a request the heap refused from one that
    // was never made.
    g_heap.asked.push_back(n);
    return g_heap.fail ? nullptr : malloc(n);
}
void recordingRelease(void* p) {
    g_heap.released.push_back(p);
    free(p);
}

class Allocation : public ::testing::Test {
protected:
    void SetUp() override {
        g_heap = HeapLog();
        qx::testing::setHeap(recordingAllocate, recordingRelease);
    }
    // The recorders must not stay hooked once the fixture ends, or other tests would keep writing
    // to g_heap.
    void TearDown() override { qx::testing::setHeap(nullptr, nullptr); }
};

TEST_F(Allocation, LengthLimitsAndHeapRequests) {
    EXPECT_EQ(nullptr, zebMalloc(0));
    EXPECT_EQ(nullptr, zebMalloc(-1));
    // A request is the length plus 68 bytes and must fit in a signed 32-bit value. 2147483580 + 68
    // is exactly 2^31, so it is refused before the heap is asked.
    EXPECT_EQ(nullptr, zebMalloc(0x7FFFFFFF - 67));  // 2^31 - 68: length + 68 overflows
    EXPECT_TRUE(g_heap.asked.empty());

    // One byte less gives 2147483579 + 68 = 0x7FFFFFFF, the largest request allowed. The heap is
    // told to fail so that the test doesn't really take 2 GB.
    g_heap.fail = true;
    EXPECT_EQ(nullptr, zebMalloc(0x7FFFFFFF - 68));  // 2^31 - 69
    ASSERT_EQ(1u, g_heap.asked.size());
    EXPECT_EQ(size_t(0x7FFFFFFF), g_heap.asked[0]);
    g_heap.fail = false;

    void* p = zebMalloc(1);
    ASSERT_EQ(2u, g_heap.asked.size());
    EXPECT_EQ(69u, g_heap.asked[1]);
    zebFree(p);
}

TEST_F(Allocation, BlocksAreAlignedAndReleaseTheirHeapBlock) {
    for (int32_t n : {1, 3, 63, 64, 65, 1000, 4096}) {
        uint8_t* p = static_cast<uint8_t*>(zebMalloc(n));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 64);
        void* start;
        // The four bytes just before the block hold the address the heap returned, which is what
        // has to be released. Code that writes below p destroys it.
        memcpy(&start, p - 4, sizeof start);
        // The block starts at the first multiple of 64 that leaves room for the saved pointer. A
        // heap address ending 60 past a multiple gives an offset of 4, and one ending 61 past
        // gives 67, so 68 extra bytes always cover it.
        const ptrdiff_t offset = p - static_cast<uint8_t*>(start);
        EXPECT_GE(offset, 4);
        EXPECT_LE(offset, 67);
        EXPECT_LE(offset + n, ptrdiff_t(n) + 68);
        memset(p, 0xCC, static_cast<size_t>(n));  // the caller's bytes are writable
        zebFree(p);
        ASSERT_FALSE(g_heap.released.empty());
        EXPECT_EQ(start, g_heap.released.back());
    }
}

TEST_F(Allocation, NullReleasesDoNothing) {
    zebFree(nullptr);
    zebsFree(nullptr);
    zebiFree(nullptr);
    qxtest::forEachLevel([](int level) {
        // impl picks the function for a level straight from the table, so each level's own null
        // check is exercised, not just that of the level in force.
        qxtest::impl(qx::tables::zebsFree, level)(nullptr);
        qxtest::impl(qx::tables::zebiFree, level)(nullptr);
    });
    EXPECT_TRUE(g_heap.released.empty());
}

TEST_F(Allocation, ByteBuffers) {
    qxtest::forEachLevel([](int level) {
        auto sMalloc = qxtest::impl(qx::tables::zebsMalloc_8u, level);
        g_heap.asked.clear();
        EXPECT_EQ(nullptr, sMalloc(0));
        EXPECT_EQ(nullptr, sMalloc(-5));
        EXPECT_TRUE(g_heap.asked.empty());
        uint8_t* p = sMalloc(10);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 64);
        // Either release function frees either family's blocks.
        qxtest::impl(qx::tables::zebiFree, level)(p);
        void* q = zebMalloc(10);
        qxtest::impl(qx::tables::zebsFree, level)(q);
        // One release for p and one for q. The log is cleared afterwards because the count is
        // expected afresh at each level.
        EXPECT_EQ(2u, g_heap.released.size());
        g_heap.released.clear();
    });
}

using ImageAllocator = void* (*)(int level, int32_t, int32_t, int32_t*);

// A template because the tables hold functions with different pointer return types. The cast to
// void* lets one loop treat the five allocators alike.
template <class Table>
void* callImageAllocator(const Table& table, int level, int32_t w, int32_t h, int32_t* step) {
    return reinterpret_cast<void*>(qxtest::impl(table, level)(w, h, step));
}

struct ImageCase {
    const char* name;
    int which;  // 0 8u_C1, 1 8u_C3, 2 8u_C4, 3 16u_C1, 4 16u_C3
    int32_t width, height;
    int32_t step;          // expected step output
    // False covers bad sizes and overflow, where the step may still be non-zero.
    bool allocates;        // expected non-null
    size_t heapRequest;    // expected heap request, 0 for none
};

void* allocateWith(int which, int level, int32_t w, int32_t h, int32_t* step) {
    switch (which) {
        case 0: return callImageAllocator(qx::tables::zebiMalloc_8u_C1, level, w, h, step);
        case 1: return callImageAllocator(qx::tables::zebiMalloc_8u_C3, level, w, h, step);
        case 2: return callImageAllocator(qx::tables::zebiMalloc_8u_C4, level, w, h, step);
        case 3: return callImageAllocator(qx::tables::zebiMalloc_16u_C1, level, w, h, step);
        default: return callImageAllocator(qx::tables::zebiMalloc_16u_C3, level, w, h, step);
    }
}

TEST_F(Allocation, ImageSteps) {
    // The step is the row size rounded up to 64, and the request is step times height plus 68: 33
    // pixels of two bytes make 66, so 128 x 2 + 68 = 324. A bad size or a row of 2^31 bytes gives
    // step 0. Later overflows keep the computed step: a width of 0x7FFFFFC1 rounds up to 2^31,
    // stored as INT32_MIN, and 65536 x 32768 overflows with the step already written.
    const ImageCase cases[] = {
        {"8u_C1 100x10", 0, 100, 10, 128, true, 1280 + 68},
        {"16u_C3 11x1 (66-byte row)", 4, 11, 1, 128, true, 128 + 68},
        {"8u_C3 1x1", 1, 1, 1, 64, true, 64 + 68},
        {"8u_C4 16x3", 2, 16, 3, 64, true, 192 + 68},
        {"16u_C1 33x2", 3, 33, 2, 128, true, 256 + 68},
        {"8u_C4 zero width", 2, 0, 5, 0, false, 0},
        {"8u_C4 zero height", 2, 5, 0, 0, false, 0},
        {"8u_C1 negative height", 0, 5, -1, 0, false, 0},
        {"16u_C1 row of 2^31 bytes", 3, 0x40000000, 1, 0, false, 0},
        {"8u_C1 step rounds up to 2^31", 0, 0x7FFFFFFF - 62, 1, INT32_MIN, false, 0},
        {"8u_C1 total of 2^31", 0, 65536, 32768, 65536, false, 0},
        {"16u_C3 row just below 2^31", 4, 357913930, 1, 0x7FFFFFC0, false, 0x7FFFFFFF},
    };
    qxtest::forEachLevel([&](int level) {
        for (const ImageCase& c : cases) {
            SCOPED_TRACE(c.name);
            g_heap.asked.clear();
            // 0x7FFFFFFF marks the last row and is not a request to expect. Its 357913930 x 6 =
            // 2147483580 bytes round up to 0x7FFFFFC0, and adding 68 passes the limit. Should that
            // check ever let it through, the recorder refuses it.
            g_heap.fail = c.heapRequest == 0x7FFFFFFF;  // a request the heap refuses
            // An arbitrary start value, so that an expected step of 0 proves that zero was
            // written.
            int32_t step = 12345;
            void* p = allocateWith(c.which, level, c.width, c.height, &step);
            g_heap.fail = false;
            EXPECT_EQ(c.step, step);
            EXPECT_EQ(c.allocates, p != nullptr);
            if (c.heapRequest == 0x7FFFFFFF) {
                // 0x7FFFFFC0 bytes plus 68 overflow: refused before the heap.
                EXPECT_TRUE(g_heap.asked.empty());
            } else if (c.heapRequest) {
                ASSERT_EQ(1u, g_heap.asked.size());
                EXPECT_EQ(c.heapRequest, g_heap.asked[0]);
            } else {
                EXPECT_TRUE(g_heap.asked.empty());
            }
            if (p) {
                EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 64);
                zebiFree(p);
            }
        }
        // A null step pointer: nothing written, nothing allocated.
        g_heap.asked.clear();
        for (int which = 0; which < 5; ++which) EXPECT_EQ(nullptr, allocateWith(which, level, 10, 10, nullptr));
        EXPECT_TRUE(g_heap.asked.empty());
    });
}

TEST_F(Allocation, HeapFailureKeepsTheStep) {
    g_heap.fail = true;
    int32_t step = 0;
    EXPECT_EQ(nullptr, zebiMalloc_8u_C3(30, 4, &step));
    // The step is stored before the heap is asked: 30 pixels of three bytes are 90, rounded up to
    // 128, and a refused request doesn't reset it.
    EXPECT_EQ(128, step);
    EXPECT_EQ(1u, g_heap.asked.size());
}

// ---- cache queries ---------------------------------------------------------------

// Leaf-4 sub-leaf words for a cache: type 1 data, 2 instruction, 3 unified.
void addCache(FakeCpu& cpu, uint32_t index, uint32_t type, uint32_t level, uint32_t line, uint32_t ways,
              uint32_t sets, uint32_t partitions = 1) {
    // Leaf 4 stores line size, partitions, ways and sets each as one less than the real number,
    // and the cache size is the product of the four. The L3 below is 64 x 16 x 8192 = 8388608
    // bytes.
    cpu.leaf(4, index, type | (level << 5), (line - 1) | ((partitions - 1) << 12) | ((ways - 1) << 22), sets - 1, 0);
}

TEST(CacheQuery, LargestCacheFromLeafFour) {
    FakeCpu cpu;
    cpu.maxLeaf(0xD);
    addCache(cpu, 0, 1, 1, 64, 8, 64);      // L1 data 32 KiB
    addCache(cpu, 1, 2, 1, 64, 8, 64);      // L1 instruction 32 KiB
    addCache(cpu, 2, 3, 2, 64, 4, 1024);    // L2 256 KiB
    addCache(cpu, 3, 3, 3, 64, 16, 8192);   // L3 8 MiB
    cpu.install();
    int32_t size = 0, line = 0;
    EXPECT_EQ(resultOk, qx::queryLargestCacheSize(&size));
    EXPECT_EQ(8388608, size);
    qx::queryCacheLineSize(&line);
    EXPECT_EQ(64, line);
}

TEST(CacheQuery, InstructionCachesNeverCountAndTheFirstOfEqualSizesWins) {
    FakeCpu cpu;
    cpu.maxLeaf(4);
    // This one would be 16 MiB and win easily if instruction caches counted. The other two are
    // both 32768 bytes (32 x 8 x 128 and 64 x 8 x 64), so the line size tells which was kept.
    addCache(cpu, 0, 2, 1, 64, 64, 4096);  // a huge instruction cache
    addCache(cpu, 1, 1, 1, 32, 8, 128);    // 32 KiB data, 32-byte lines
    addCache(cpu, 2, 3, 2, 64, 8, 64);     // 32 KiB unified, 64-byte lines
    cpu.install();
    int32_t size = 0, line = 0;
    EXPECT_EQ(resultOk, qx::queryLargestCacheSize(&size));
    EXPECT_EQ(32768, size);
    qx::queryCacheLineSize(&line);
    EXPECT_EQ(32, line);
}

TEST(CacheQuery, LeafFourWithNoDataCache) {
    FakeCpu cpu;
    cpu.maxLeaf(4);
    addCache(cpu, 0, 2, 1, 64, 8, 64);
    cpu.install();
    // Non-zero start values show that an unknown cache is reported by writing 0, and not by
    // leaving the outputs alone.
    int32_t size = 5, line = 5;
    EXPECT_EQ(resultCacheUnknown, qx::queryLargestCacheSize(&size));
    EXPECT_EQ(0, size);
    qx::queryCacheLineSize(&line);
    EXPECT_EQ(0, line);
}

TEST(CacheQuery, LeafTwoDescriptors) {
    for (uint32_t maxLeaf : {2u, 3u}) {
        FakeCpu cpu;
        // The low byte of EAX, 01, is the iteration count and not a descriptor. Of the other bytes
        // 0x7D supplies the 2 MiB. This path yields no line size, so the line query gives 0.
        cpu.maxLeaf(maxLeaf).leaf(2, 0, 0x2C3001, 0, 0, 0x7D);  // 0x2C, 0x30, 0x7D
        cpu.install();
        int32_t size = 0, line = -5;
        EXPECT_EQ(resultOk, qx::queryLargestCacheSize(&size));
        EXPECT_EQ(2 * 1048576, size);
        qx::queryCacheLineSize(&line);
        EXPECT_EQ(0, line);
    }
}

TEST(CacheQuery, LeafTwoLargestDescriptorWinsAndInvalidRegistersAreSkipped) {
    FakeCpu cpu;
    // 0x43 (512 KiB) in EBX, 0x4D (16 MiB) in an invalid ECX, 0x49 (4 MiB) in EDX.
    cpu.maxLeaf(2).leaf(2, 0, 0x01, 0x43, 0x8000004D, 0x49);
    cpu.install();
    int32_t size = 0;
    EXPECT_EQ(resultOk, qx::queryLargestCacheSize(&size));
    EXPECT_EQ(4 * 1048576, size);
}

TEST(CacheQuery, LeafTwoWithoutKnownDescriptorIsComputedOnce) {
    FakeCpu cpu;
    cpu.maxLeaf(3).leaf(2, 0, 0x2C3001, 0, 0, 0);
    cpu.install();
    int32_t size = 9;
    EXPECT_EQ(resultCacheUnknown, qx::queryLargestCacheSize(&size));
    EXPECT_EQ(0, size);
    // An unknown result is cached like a known one, so the second query must repeat both status
    // and size without running CPUID.
    cpu.resetCounts();
    size = 9;
    EXPECT_EQ(resultCacheUnknown, qx::queryLargestCacheSize(&size));
    EXPECT_EQ(0, size);
    EXPECT_EQ(0, cpu.cpuidCalls());
}

TEST(CacheQuery, LeafTwoIterationCountOtherThanOne) {
    FakeCpu cpu;
    // 0x7D would mean 2 MiB, but the low byte asks for two iterations, and with any count but one
    // the descriptors are not used.
    cpu.maxLeaf(2).leaf(2, 0, 0x7D02, 0, 0, 0);
    cpu.install();
    int32_t size = 9;
    EXPECT_EQ(resultCacheUnknown, qx::queryLargestCacheSize(&size));
    EXPECT_EQ(0, size);
}

TEST(CacheQuery, ForeignVendorOrOldProcessorGivesNoAnswer) {
    for (int variant = 0; variant < 3; ++variant) {
        FakeCpu cpu;
        if (variant == 0) {
            cpu.vendor("GenuineIntel").maxLeaf(0xD);
        } else if (variant == 1) {
            cpu.maxLeaf(1);
        } else {
            cpu.noIdentification();
        }
        // A valid L1 data cache is described in each variant, so the refusal comes from the
        // vendor, the highest leaf or the missing identification.
        addCache(cpu, 0, 1, 1, 64, 8, 64);
        cpu.install();
        // The second pass checks that a repeated query gives the same answer. A size of -1 means
        // the processor is unsupported, while 0 means that the cache is unknown.
        for (int call = 0; call < 2; ++call) {
            int32_t size = 0, line = 7;
            EXPECT_EQ(resultCpuUnsupported, qx::queryLargestCacheSize(&size)) << variant;
            EXPECT_EQ(-1, size);
            qx::queryCacheLineSize(&line);
            EXPECT_EQ(0, line);
        }
    }
}

TEST(CacheQuery, LineQueryFirstComputesTheRecordOnce) {
    FakeCpu cpu;
    cpu.maxLeaf(4);
    addCache(cpu, 0, 1, 1, 64, 8, 64);
    cpu.install();
    int32_t line = 0, size = 0;
    qx::queryCacheLineSize(&line);
    EXPECT_EQ(64, line);
    cpu.resetCounts();
    EXPECT_EQ(resultOk, qx::queryLargestCacheSize(&size));
    EXPECT_EQ(32768, size);
    // Both queries share one record, so whichever runs first fills it for the other.
    EXPECT_EQ(0, cpu.cpuidCalls());
}

TEST(CacheQuery, NullSizePointerLeavesTheRecordUncomputed) {
    FakeCpu cpu;
    cpu.install();
    EXPECT_EQ(resultNullPointer, qx::queryLargestCacheSize(nullptr));
    // The pointer is checked before anything is computed. The record keeps its initial values,
    // size -1, status 1 and line size -1, so a later valid query can still fill it.
    EXPECT_EQ(0, cpu.cpuidCalls());
    const qx::testing::CacheInfoView info = qx::testing::cacheInfoNow();
    EXPECT_EQ(-1, info.size);
    EXPECT_EQ(1, info.status);
    EXPECT_EQ(-1, info.lineSize);
}

TEST(CacheQuery, DescriptorTableIsOrderedLargestFirst) {
    int n = 0;
    // The table ends at an entry with descriptor 0, which is not counted, so the 55 real entries
    // have indexes 0 to 54.
    for (const qx::Leaf2Entry* e = qx::leaf2CacheTable; e->descriptor != 0; ++e, ++n) {
        // The first entry has no predecessor, so e[-1] may be read from the second entry on. Equal
        // neighbours are allowed.
        if (n > 0) {
            EXPECT_LE(e->size, e[-1].size) << n;
        }
    }
    EXPECT_EQ(55, n);
    EXPECT_EQ(24 * 1048576, qx::leaf2CacheTable[0].size);
    EXPECT_EQ(128 * 1024, qx::leaf2CacheTable[54].size);
}

TEST(CacheQuery, ThisProcessor) {
    // Real processors answer only when their vendor identification is the
    // library's own; the emulated one in the vendor-gated run is.
    int32_t size = 0, line = 0;
    const ResultCode status = qx::queryLargestCacheSize(&size);
    qx::queryCacheLineSize(&line);
    if (qx::isGenuineQuorl()) {
        EXPECT_TRUE(status == resultOk || status == resultCacheUnknown) << status;
        if (status == resultOk) {
            EXPECT_GT(size, 0);
        }
    } else {
        EXPECT_EQ(resultCpuUnsupported, status);
        EXPECT_EQ(-1, size);
        EXPECT_EQ(0, line);
    }
    // The record now describes the real processor and must not carry over into later tests.
    qx::testing::resetCacheInfo();
}

// ---- floating point ----------------------------------------------------------------

double fromBits(uint64_t b) {
    double d;
    // Copying the bytes keeps the bit pattern without breaking the aliasing rules.
    memcpy(&d, &b, sizeof d);
    return d;
}
// Comparing bits tells -0.0 from 0.0 and lets a NaN match itself, neither of which == on doubles
// can do.
uint64_t toBits(double d) {
    uint64_t b;
    memcpy(&b, &d, sizeof b);
    return b;
}

// Indexed by processor level, so the order must stay from level 0 (SSE2) to level 4 (AVX2).
double (*const kFloor[5])(double) = {qx::sse2::floor64, qx::ssse3::floor64, qx::sse42::floor64, qx::avx::floor64,
                                     qx::avx2::floor64};

TEST(Floor64, HardInputsAtEveryLevelAndRoundingMode) {
    // Spacing between doubles is 0.5 from 2^51, 1 from 2^52 and 2 from 2^53. 2^51 + 0.5 is thus
    // among the largest values with a fraction, and from 2^52 on the input must come back
    // unchanged.
    const double two51 = 2251799813685248.0, two52 = 4503599627370496.0, two53 = 9007199254740992.0;
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double x;
        double expect;
    } cases[] = {
        {-0.0, -0.0},
        {0.0, 0.0},
        {0.5, 0.0},
        {-0.5, -1.0},
        {-1.0, -1.0},
        {1.0, 1.0},
        {2.5, 2.0},
        {-2.5, -3.0},
        {0.9999999999999999, 0.0},
        {-0.9999999999999999, -1.0},
        {fromBits(1), 0.0},                       // smallest subnormal
        {-fromBits(1), -1.0},                     // tiny negative
        {-fromBits(0x000FFFFFFFFFFFFFull), -1.0}, // largest negative subnormal
        {two51 + 0.5, two51},
        {-(two51 + 0.5), -(two51 + 1)},
        {two51 + 1.5, two51 + 1},
        {two52 - 0.5, two52 - 1},
        {-(two52 - 0.5), -two52},
        {two52, two52},
        {two53 + 2, two53 + 2},
        {-(two53 + 2), -(two53 + 2)},
        {1e300, 1e300},
        {123456.789, 123456.0},
        {-123456.789, -123457.0},
        {-inf, -inf},
        {inf, inf},
        {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()},
    };
    // The rounding control field of MXCSR: nearest, down, up and toward zero. The floor must not
    // depend on it.
    const uint32_t modes[4] = {0x0000, 0x2000, 0x4000, 0x6000};
    const uint32_t saved = qx::getMxcsr();
    qxtest::forEachLevel([&](int level) {
        for (uint32_t mode : modes) {
            qx::loadMxcsr((saved & ~0x6000u) | mode);
            for (const auto& c : cases) {
                const double r = kFloor[level](c.x);
                EXPECT_EQ(toBits(c.expect), toBits(r)) << "x=" << c.x << " mode=" << std::hex << mode;
            }
            // NaNs come back quiet with their payload.
            const uint64_t snan = 0x7FF0000000000123ull, qnan = 0xFFF8000000000456ull;
            // A signalling NaN comes back with its top fraction bit set, which makes it quiet, and
            // with the payload 0x123 kept.
            EXPECT_EQ(snan | 0x0008000000000000ull, toBits(kFloor[level](fromBits(snan))));
            EXPECT_EQ(qnan, toBits(kFloor[level](fromBits(qnan))));
        }
    });
    // MXCSR outlives the test, so a leftover rounding mode would change later arithmetic on this
    // thread.
    qx::loadMxcsr(saved);
}

TEST(Floor64, AgreesWithTheStandardFloorOnRandomValues) {
    qxtest::Random rng(99);
    const uint32_t saved = qx::getMxcsr();
    qxtest::forEachLevel([&](int level) {
        for (uint32_t mode : {0x0000u, 0x6000u}) {
            qx::loadMxcsr((saved & ~0x6000u) | mode);
            for (int i = 0; i < 2000; ++i) {
                // Exponents around the interesting range [2^-3, 2^54].
                const uint64_t sign = uint64_t(rng.next() & 1) << 63;
                // The biased exponent runs from 1020 to 1076, which is 2^-3 to 2^53 after taking
                // off 1023. It never reaches 2047, so no infinity or NaN turns up.
                const uint64_t exponent = uint64_t(1020 + rng.next() % 57) << 52;
                const uint64_t fraction = ((uint64_t(rng.next()) << 32) | rng.next()) & 0xFFFFFFFFFFFFFull;
                const double x = fromBits(sign | exponent | fraction);
                // A failed ASSERT returns from the lambda alone, so the restore of MXCSR after the
                // loop still runs.
                ASSERT_EQ(toBits(floor(x)), toBits(kFloor[level](x))) << x;
            }
        }
    });
    qx::loadMxcsr(saved);
}

TEST(FloatControl, X87PrecisionIsRestored) {
    const uint32_t saved = qx::getX87Control();
    // The first argument holds the new values and the second selects which bits may change. The
    // return value is the control word from before the call.
    const uint32_t previous = qx::setX87ControlBits(0x300, 0x300);
    EXPECT_EQ(saved, previous);
    EXPECT_EQ(0x300u, qx::getX87Control() & 0x300u);
    qx::setX87ControlBits(0xC00, 0xC00);  // round toward zero as well
    // 0xF3F covers the six exception masks (0x3F), precision (0x300) and rounding (0xC00), so this
    // one call undoes both changes above.
    qx::setX87ControlBits(saved, 0xF3F);
    EXPECT_EQ(saved & 0xF3Fu, qx::getX87Control() & 0xF3Fu);
    qx::setX87ControlBits(saved, 0xFFFF);
}

TEST(FloatControl, MxcsrBitsAndRounding) {
    const uint32_t saved = qx::getMxcsr();
    qx::loadMxcsr(0x1F80);
    // The previous register value is returned even when the rounding is already as asked.
    EXPECT_EQ(0x1F80u, qx::setSseRounding(0));
    EXPECT_EQ(0x1F80u, qx::getMxcsr());

    qx::loadMxcsr(0x1F80 | 0x6000);
    EXPECT_EQ(0x7F80u, qx::setSseRounding(0));
    EXPECT_EQ(0x1F80u, qx::getMxcsr());

    // The argument is the rounding field in its MXCSR position, not a number from 0 to 3: 0x1F80
    // with 0x4000 becomes 0x5F80.
    EXPECT_EQ(0x1F80u, qx::setSseRounding(0x4000));
    EXPECT_EQ(0x5F80u, qx::getMxcsr());

    qx::loadMxcsr(0x1F80);
    // 0x800 is already part of 0x1F80, so only 0x8000 is new and the register becomes 0x9F80.
    EXPECT_EQ(0x1F80u, qx::setMxcsrBits(0x8800, 0x8800));
    EXPECT_EQ(0x9F80u, qx::getMxcsr());
    // The value is 0x800 under the mask 0x8810, so 0x8000 and 0x10 are cleared, 0x800 stays and
    // the register returns to 0x1F80. The next line ignores the low six bits, which are sticky
    // exception flags that arithmetic can raise.
    EXPECT_EQ(0x9F80u, qx::setMxcsrBits(0x1F80 & 0x8810, 0x8810));
    EXPECT_EQ(0x1F80u, qx::getMxcsr() & ~0x3Fu);
    qx::loadMxcsr(saved);
}

TEST(FloatControl, Classification) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(0, qx::isNan64(inf));
    EXPECT_EQ(0, qx::isNan64(-inf));
    // The fraction is non-zero in its lowest bit alone, so a check that looks at just the upper 32
    // bits would take this for infinity.
    EXPECT_EQ(1, qx::isNan64(fromBits(0x7FF0000000000001ull)));  // signalling
    EXPECT_EQ(1, qx::isNan64(fromBits(0xFFF8000000000000ull)));
    EXPECT_EQ(0, qx::isNan64(1.0));
    EXPECT_EQ(1, qx::isFinite64(std::numeric_limits<double>::max()));
    EXPECT_EQ(1, qx::isFinite64(-0.0));
    EXPECT_EQ(1, qx::isFinite64(fromBits(1)));
    EXPECT_EQ(0, qx::isFinite64(inf));
    // An exponent of all ones means not finite, whether the fraction makes it an infinity or a
    // NaN.
    EXPECT_EQ(0, qx::isFinite64(fromBits(0x7FF8000000000000ull)));
}

}  // namespace
