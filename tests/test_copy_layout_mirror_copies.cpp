// The unselected members of the four-channel mirror kernel sets: reversing
// copies of 4-, 8- and 16-byte elements (ordinary and non-temporal), the
// in-place reversal of 16-byte elements and the forward AC4 row copies,
// each against its rule on awkward lengths and shifted pointers, with guard
// bytes around the destination and every level against level 0.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "concurrent_bytes.h"
#include "copy/layout_mirror_kernels.h"
#include "qxtest.h"

namespace {

using qx::MirrorC4ExtraKernels;

const MirrorC4ExtraKernels& setAt(int level) {
    switch (level) {
        case 0: return qx::sse2::mirrorC4ExtraKernels();
        case 1: return qx::ssse3::mirrorC4ExtraKernels();
        case 2: return qx::sse42::mirrorC4ExtraKernels();
        case 3: return qx::avx::mirrorC4ExtraKernels();
        default: return qx::avx2::mirrorC4ExtraKernels();
    }
}

const std::vector<int>& lengths() {
    static const std::vector<int> n = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100};
    return n;
}

const int kGuard = 48;

// A sentinel that depends on the byte's address, so that bytes copied from
// one buffer's guard into another's never look intact.
uint8_t sentinelAt(const uint8_t* g) { return uint8_t((reinterpret_cast<uintptr_t>(g) * 0x9E3779B1u) >> 24); }

// A buffer whose n bytes start `shift` bytes past a 32-byte boundary, with
// sentinel bytes on both sides.
struct Guarded {
    std::vector<uint8_t> buf;
    uint8_t* p;
    size_t n;
    Guarded(size_t bytes, int shift) : buf(bytes + 2 * kGuard + 64), n(bytes) {
        uint8_t* base = buf.data() + kGuard;
        p = base + (32 - reinterpret_cast<uintptr_t>(base) % 32) % 32 + shift;
        for (uint8_t& b : buf) b = sentinelAt(&b);
    }
    std::string damage() const {
        for (const uint8_t* g = buf.data(); g < buf.data() + buf.size(); ++g) {
            if (g >= p && g < p + n) continue;
            if (*g != sentinelAt(g)) return "byte at offset " + std::to_string(g - p) + " from the run changed";
        }
        return "";
    }
};

// Which levels hold which reversing copies.
TEST(MirrorC4Extra, ReversingCopiesAtTheirLevels) {
    for (int level : qxtest::levels()) {
        const MirrorC4ExtraKernels& k = setAt(level);
        EXPECT_EQ(level == 0 || level == 2 || level == 3, k.copyReversed4 != nullptr) << "level " << level;
        EXPECT_EQ(level != 1, k.copyReversed8 != nullptr) << "level " << level;
        EXPECT_EQ(level != 1, k.copyReversed16 != nullptr) << "level " << level;
        EXPECT_NE(nullptr, k.reverseInPlace16);
        EXPECT_NE(nullptr, k.copyAC4_8u);
        EXPECT_NE(nullptr, k.copyAC4_16u);
    }
}

// Hand-worked: three 4-byte elements 1, 2, 3 arrive as 3, 2, 1.
TEST(MirrorC4Extra, ReversingCopyKnownValues) {
    const uint32_t src[3] = {0x04030201u, 0x08070605u, 0x0C0B0A09u};
    for (int level : qxtest::levels()) {
        const MirrorC4ExtraKernels& k = setAt(level);
        if (k.copyReversed4 == nullptr) continue;
        uint32_t dst[4] = {0, 0, 0, 0xEEEEEEEEu};
        k.copyReversed4(src, dst, 3, 0);
        EXPECT_EQ(0x0C0B0A09u, dst[0]);
        EXPECT_EQ(0x08070605u, dst[1]);
        EXPECT_EQ(0x04030201u, dst[2]);
        EXPECT_EQ(0xEEEEEEEEu, dst[3]);
    }
}

// Every reversing copy: destination element k is source element n-1-k, for
// every length, source and destination shift and both store kinds; nothing
// outside the destination run changes; every level gives level 0's bytes.
TEST(MirrorC4Extra, ReversingCopiesOnEveryShape) {
    struct Copy {
        int e;
        void (*MirrorC4ExtraKernels::*fn)(const void*, void*, int32_t, int32_t);
    };
    const Copy copies[] = {{4, &MirrorC4ExtraKernels::copyReversed4},
                           {8, &MirrorC4ExtraKernels::copyReversed8},
                           {16, &MirrorC4ExtraKernels::copyReversed16}};
    qxtest::Random rng(3);
    for (const Copy& c : copies)
        for (int n : lengths())
            for (int srcShift : {0, 1, 4, 8})
                for (int dstShift : {0, 1, 4, 8, 16, 20})
                    for (int nt : {0, 1}) {
                        SCOPED_TRACE(std::to_string(c.e) + "-byte elements, n=" + std::to_string(n) + " shifts " +
                                     std::to_string(srcShift) + "," + std::to_string(dstShift) +
                                     " nt=" + std::to_string(nt));
                        const size_t bytes = size_t(n) * c.e;
                        Guarded src(bytes, srcShift);
                        rng.fill(src.p, bytes);
                        std::vector<uint8_t> want(bytes);
                        for (int k = 0; k < n; ++k) memcpy(&want[size_t(n - 1 - k) * c.e], src.p + size_t(k) * c.e, c.e);
                        std::vector<uint8_t> level0;
                        for (int level : qxtest::levels()) {
                            const auto fn = setAt(level).*c.fn;
                            if (fn == nullptr) continue;
                            SCOPED_TRACE("level " + std::to_string(level));
                            Guarded dst(bytes, dstShift);
                            rng.fill(dst.p, bytes);
                            fn(src.p, dst.p, n, nt);
                            const std::vector<uint8_t> got(dst.p, dst.p + bytes);
                            ASSERT_EQ(want, got);
                            ASSERT_EQ("", dst.damage());
                            ASSERT_EQ("", src.damage());
                            if (level0.empty()) level0 = got;
                            ASSERT_EQ(level0, got);
                        }
                    }
}

// The in-place reversal of 16-byte elements, odd and even counts (the middle
// element of an odd count stays), at any address.
TEST(MirrorC4Extra, InPlaceReversalOfSixteenByteElements) {
    qxtest::Random rng(4);
    for (int n : lengths())
        for (int shift : {0, 1, 8, 16}) {
            SCOPED_TRACE("n=" + std::to_string(n) + " shift " + std::to_string(shift));
            const size_t bytes = size_t(n) * 16;
            std::vector<uint8_t> orig(bytes);
            rng.fill(orig.data(), bytes);
            std::vector<uint8_t> want(bytes);
            for (int k = 0; k < n; ++k) memcpy(&want[size_t(n - 1 - k) * 16], &orig[size_t(k) * 16], 16);
            for (int level : qxtest::levels()) {
                SCOPED_TRACE("level " + std::to_string(level));
                Guarded img(bytes, shift);
                if (bytes) memcpy(img.p, orig.data(), bytes);
                setAt(level).reverseInPlace16(img.p, n);
                ASSERT_EQ(want, std::vector<uint8_t>(img.p, img.p + bytes));
                ASSERT_EQ("", img.damage());
                setAt(level).reverseInPlace16(img.p, n);
                ASSERT_EQ(orig, std::vector<uint8_t>(img.p, img.p + bytes)) << "twice restores the run";
            }
        }
}

// The forward AC4 copies: samples 0 to 2 of every pixel copied, the fourth
// destination sample keeps its value, nothing past the row is written.
TEST(MirrorC4Extra, ForwardAC4Copies) {
    qxtest::Random rng(5);
    for (int sample : {1, 2})
        for (int n : lengths())
            for (int srcShift : {0, 1, 2})
                for (int dstShift : {0, 1, 3}) {
                    SCOPED_TRACE(std::to_string(8 * sample) + "-bit, pixels=" + std::to_string(n) + " shifts " +
                                 std::to_string(srcShift) + "," + std::to_string(dstShift));
                    const size_t bytes = size_t(n) * 4 * sample;
                    Guarded src(bytes, srcShift);
                    rng.fill(src.p, bytes);
                    std::vector<uint8_t> before(bytes);
                    rng.fill(before.data(), bytes);
                    std::vector<uint8_t> want = before;
                    for (int x = 0; x < n; ++x) memcpy(&want[size_t(x) * 4 * sample], src.p + size_t(x) * 4 * sample, 3 * sample);
                    for (int level : qxtest::levels()) {
                        SCOPED_TRACE("level " + std::to_string(level));
                        Guarded dst(bytes, dstShift);
                        if (bytes) memcpy(dst.p, before.data(), bytes);
                        const MirrorC4ExtraKernels& k = setAt(level);
                        if (sample == 1)
                            k.copyAC4_8u(src.p, dst.p, n);
                        else
                            k.copyAC4_16u(reinterpret_cast<const uint16_t*>(src.p), reinterpret_cast<uint16_t*>(dst.p), n);
                        ASSERT_EQ(want, std::vector<uint8_t>(dst.p, dst.p + bytes));
                        ASSERT_EQ("", dst.damage());
                    }
                }
}

// Another thread writing the fourth samples during the AC4 copies loses
// nothing: the copies never store to them.
TEST(MirrorC4Extra, AC4CopiesLeaveTheFourthSampleToOtherWriters) {
    const int pixels = 41;
    for (int sample : {1, 2})
        for (int level : qxtest::levels()) {
            SCOPED_TRACE(std::to_string(8 * sample) + "-bit, level " + std::to_string(level));
            std::vector<uint8_t> src(size_t(pixels) * 4 * sample + 8), dst(size_t(pixels) * 4 * sample + 8);
            qxtest::Random rng(6);
            rng.fill(src.data(), src.size());
            uint8_t* d = dst.data() + 1;
            std::vector<uint8_t*> alpha;
            for (int x = 0; x < pixels; ++x)
                for (int b = 0; b < sample; ++b) alpha.push_back(d + size_t(x) * 4 * sample + 3 * sample + b);
            const MirrorC4ExtraKernels& k = setAt(level);
            const qxtest::ConcurrentWriteResult r = qxtest::writeUntouchedBytesDuring(
                alpha,
                [&] {
                    if (sample == 1)
                        k.copyAC4_8u(src.data() + 2, d, pixels);
                    else
                        k.copyAC4_16u(reinterpret_cast<const uint16_t*>(src.data() + 2), reinterpret_cast<uint16_t*>(d),
                                      pixels);
                },
                qxtest::emulated() ? 50 : 200, qxtest::emulated() ? 200 : 2000);
            EXPECT_EQ(0u, r.lostWrites) << "over " << r.rounds << " rounds";
        }
}

}  // namespace
