// Interleaved images split into planes and planes merged into interleaved
// images: 8-bit three and four channels, 16-bit three channels.
#include <algorithm>
#include <memory>

#include "fake_cpu.h"
#include "test_copy_layout_support.h"

using layouttest::StepKind;
using qxtest::GuardedImage;

namespace {

// Calls with the interleaved image first and the planes second, whatever the
// direction: split(src=interleaved, dst=planes), merge(src=planes, dst=interleaved).
using PlanarFn = ResultCode (*)(int level, uint8_t* interleaved, int32_t interleavedStep, uint8_t* const* planes,
                                int32_t planeStep, RegionSize roi);

#define QX_SPLIT_CALL(name)                                                                                     \
    [](int level, uint8_t* i, int32_t is, uint8_t* const* p, int32_t ps, RegionSize r) -> ResultCode {        \
        return qxtest::impl(qx::tables::name, level)(reinterpret_cast<qx::ArgOf<decltype(::name), 0>>(i), is,   \
                                                     reinterpret_cast<qx::ArgOf<decltype(::name), 2>>(p), ps, r); \
    }
#define QX_MERGE_CALL(name)                                                                                     \
    [](int level, uint8_t* i, int32_t is, uint8_t* const* p, int32_t ps, RegionSize r) -> ResultCode {        \
        return qxtest::impl(qx::tables::name, level)(reinterpret_cast<qx::ArgOf<decltype(::name), 0>>(p), ps,   \
                                                     reinterpret_cast<qx::ArgOf<decltype(::name), 2>>(i), is, r); \
    }

struct Planar {
    const char* name;
    PlanarFn call;
    int channels, sample;
    bool split;
};

const Planar kPlanar[] = {
    {"16s_C3P3R", QX_SPLIT_CALL(zebiCopy_16s_C3P3R), 3, 2, true},
    {"16u_C3P3R", QX_SPLIT_CALL(zebiCopy_16u_C3P3R), 3, 2, true},
    {"16s_P3C3R", QX_MERGE_CALL(zebiCopy_16s_P3C3R), 3, 2, false},
    {"16u_P3C3R", QX_MERGE_CALL(zebiCopy_16u_P3C3R), 3, 2, false},
    {"8u_C3P3R", QX_SPLIT_CALL(zebiCopy_8u_C3P3R), 3, 1, true},
    {"8u_C4P4R", QX_SPLIT_CALL(zebiCopy_8u_C4P4R), 4, 1, true},
    {"8u_P3C3R", QX_MERGE_CALL(zebiCopy_8u_P3C3R), 3, 1, false},
    {"8u_P4C4R", QX_MERGE_CALL(zebiCopy_8u_P4C4R), 4, 1, false},
};

// The interleaved image and its planes, each a guarded image, with the
// regions expected after the call (the written side from the read side).
struct PlanarImages {
    const Planar& p;
    int w, h;
    std::unique_ptr<GuardedImage> interleaved;
    std::vector<std::unique_ptr<GuardedImage>> planes;
    uint8_t* planePtrs[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<uint8_t> wantI;
    std::vector<std::vector<uint8_t>> wantP;

    // Plane c starts planeMisalign + c * planeSpread bytes off a 64-byte boundary.
    PlanarImages(const Planar& planar, int width, int height, int interStep, int interMisalign, int planeStep,
                 int planeMisalign, int planeSpread, qxtest::Random& rng)
        : p(planar), w(width), h(height) {
        const int E = p.sample, N = p.channels;
        interleaved.reset(new GuardedImage(w * N * E, h, interStep, interMisalign, 64));
        interleaved->randomize(rng);
        for (int c = 0; c < N; ++c) {
            planes.emplace_back(new GuardedImage(w * E, h, planeStep, (planeMisalign + c * planeSpread) % 64, 64));
            planes.back()->randomize(rng);
            planePtrs[c] = planes.back()->data();
        }
        wantI = interleaved->pixels();
        for (int c = 0; c < N; ++c) wantP.push_back(planes[c]->pixels());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < N; ++c) {
                    uint8_t* inter = &wantI[size_t(y) * w * N * E + size_t(x * N + c) * E];
                    uint8_t* plane = &wantP[c][size_t(y) * w * E + size_t(x) * E];
                    if (p.split)
                        memcpy(plane, inter, E);
                    else
                        memcpy(inter, plane, E);
                }
    }

    // One level's call and the comparison of every image with its guards.
    ::testing::AssertionResult runAt(int level) {
        const ResultCode r = p.call(level, interleaved->data(), interleaved->step(), planePtrs, planes[0]->step(), {w, h});
        if (r != resultOk) return ::testing::AssertionFailure() << "result " << r;
        ::testing::AssertionResult ok = layouttest::regionIs(*interleaved, wantI);
        for (int c = 0; ok && c < p.channels; ++c) {
            ok = layouttest::regionIs(*planes[c], wantP[c]);
            if (!ok) ok << " (plane " << c << ")";
        }
        return ok;
    }
};

TEST(PlanarCopies, EveryLevelMovesEverySampleAndNothingElse) {
    std::vector<int> widths = layouttest::awkwardWidths();
    widths.push_back(515);  // rows from 512 pixels on may stream at some levels
    if (qxtest::emulated()) widths = {1, 7, 16, 17, 33, 65, 515};
    qxtest::Random rng(3);
    for (const Planar& p : kPlanar) {
        SCOPED_TRACE(p.name);
        const int E = p.sample, N = p.channels;
        for (int w : widths)
            for (int h : {1, 2, 5})
                for (const StepKind& k : layouttest::stepKinds()) {
                    SCOPED_TRACE(layouttest::caseName("", w, h, k));
                    qxtest::forEachLevel([&](int level) {
                        PlanarImages img(p, w, h, layouttest::stepFor(k, w * N * E), k.misalign, layouttest::stepFor(k, w * E),
                                         k.misalign, 5 * E, rng);
                        ASSERT_TRUE(img.runAt(level));
                    });
                }
    }
}

// The interleaved image and the planes at every start alignment.
TEST(PlanarCopies, EveryAlignmentGivesTheSameBytes) {
    const int step = qxtest::emulated() ? 5 : 1;
    for (const Planar& p : kPlanar) {
        SCOPED_TRACE(p.name);
        const int E = p.sample, N = p.channels;
        for (int w : {33, 65})
            for (int a = 0; a < 64; a += step) {
                SCOPED_TRACE("w=" + std::to_string(w) + " alignment " + std::to_string(a));
                qxtest::forEachLevel([&](int level) {
                    qxtest::Random rng{uint32_t(a * 100 + w)};
                    PlanarImages img(p, w, 2, w * N * E + 3, a, w * E + 5, a + 1, 7, rng);
                    ASSERT_TRUE(img.runAt(level));
                });
            }
    }
}

// One row against inaccessible pages on both sides: neither the blocks nor
// the tails reach beyond the last pixel or before the first.
TEST(PlanarCopies, NoAccessOutsideTheRow) {
    std::vector<int> widths = layouttest::awkwardWidths();
    if (qxtest::emulated()) widths = {1, 8, 17, 65};
    for (const Planar& p : kPlanar) {
        SCOPED_TRACE(p.name);
        const int E = p.sample, N = p.channels;
        for (int w : widths)
            for (bool atEnd : {true, false}) {
                SCOPED_TRACE("w=" + std::to_string(w) + (atEnd ? " at the end" : " at the start"));
                layouttest::FencedBytes inter{size_t(w * N * E)};
                std::vector<std::unique_ptr<layouttest::FencedBytes>> planes;
                uint8_t* ptr[4] = {};
                for (int c = 0; c < N; ++c) {
                    planes.emplace_back(new layouttest::FencedBytes(size_t(w * E)));
                    ptr[c] = atEnd ? planes.back()->atEnd() : planes.back()->atStart();
                }
                uint8_t* i = atEnd ? inter.atEnd() : inter.atStart();
                qxtest::forEachLevel([&](int level) {
                    qxtest::Random rng{uint32_t(w)};
                    rng.fill(i, size_t(w * N * E));
                    for (int c = 0; c < N; ++c) rng.fill(ptr[c], size_t(w * E));
                    ASSERT_EQ(resultOk, p.call(level, i, w * N * E, ptr, w * E, {w, 1}));
                    for (int x = 0; x < w; ++x)
                        for (int c = 0; c < N; ++c) ASSERT_EQ(0, memcmp(i + (x * N + c) * E, ptr[c] + x * E, size_t(E)));
                });
            }
    }
}

// Null pointers of the arrays and of each plane come before the size checks.
TEST(PlanarCopies, ChecksInOrderWriteNothing) {
    struct Case {
        bool interleavedNull, arrayNull;
        int nullPlane;  // -1: none
        int w, h;
        ResultCode expect;
    };
    const Case cases[] = {
        {true, true, -1, 0, 0, resultNullPointer}, {false, true, -1, 0, 0, resultNullPointer},
        {false, false, 0, 4, 4, resultNullPointer}, {false, false, 2, 0, 1, resultNullPointer},
        {false, false, 3, -1, 1, resultNullPointer}, {false, false, -1, 0, 1, resultBadSize},
        {false, false, -1, 4, -1, resultBadSize},
    };
    for (const Planar& p : kPlanar) {
        SCOPED_TRACE(p.name);
        qxtest::forEachLevel([&](int level) {
            for (const Case& k : cases) {
                if (k.nullPlane >= p.channels) continue;
                GuardedImage inter(64, 4, 64);
                std::vector<std::unique_ptr<GuardedImage>> planes;
                uint8_t* ptr[4] = {};
                for (int c = 0; c < p.channels; ++c) {
                    planes.emplace_back(new GuardedImage(64, 4, 64));
                    ptr[c] = c == k.nullPlane ? nullptr : planes.back()->data();
                }
                qxtest::Random rng(2);
                inter.randomize(rng);
                const std::vector<uint8_t> before = inter.snapshot();
                // The first argument is the interleaved image for a split and the
                // plane array for a merge: the null tested first is that one.
                bool firstNull = p.split ? k.interleavedNull : k.arrayNull;
                bool thirdNull = p.split ? k.arrayNull : k.interleavedNull;
                uint8_t* const* arr = (p.split ? thirdNull : firstNull) ? nullptr : ptr;
                uint8_t* im = (p.split ? firstNull : thirdNull) ? nullptr : inter.data();
                EXPECT_EQ(k.expect, p.call(level, im, 64, arr, 64, {k.w, k.h}));
                EXPECT_TRUE(before == inter.snapshot());
                for (auto& pl : planes) EXPECT_TRUE(pl->intact());
            }
        });
    }
}

// A large packed image, as one run of rows, against the same image with a
// padded step: the bytes agree whichever stores the level chooses.
TEST(PlanarCopies, LargePackedImagesMatchRowByRow) {
    const int w = qxtest::emulated() ? 520 : 640, h = qxtest::emulated() ? 16 : 160;
    for (const Planar& p : kPlanar) {
        SCOPED_TRACE(p.name);
        const int E = p.sample, N = p.channels;
        std::vector<uint8_t> inter(size_t(w) * h * N * E), planes[4];
        qxtest::Random rng(11);
        rng.fill(inter.data(), inter.size());
        uint8_t* ptr[4] = {};
        for (int c = 0; c < N; ++c) {
            planes[c].resize(size_t(w) * h * E);
            rng.fill(planes[c].data(), planes[c].size());
            ptr[c] = planes[c].data();
        }
        std::vector<uint8_t> wantI = inter, wantP[4];
        for (int c = 0; c < N; ++c) wantP[c] = planes[c];
        for (size_t x = 0; x < size_t(w) * h; ++x)
            for (int c = 0; c < N; ++c) {
                if (p.split)
                    memcpy(&wantP[c][x * E], &inter[(x * N + c) * E], E);
                else
                    memcpy(&wantI[(x * N + c) * E], &planes[c][x * E], E);
            }
        qxtest::forEachLevel([&](int level) {
            std::vector<uint8_t> i2 = inter, p2[4];
            uint8_t* ptr2[4] = {};
            for (int c = 0; c < N; ++c) {
                p2[c] = planes[c];
                ptr2[c] = p2[c].data();
            }
            ASSERT_EQ(resultOk, p.call(level, i2.data(), w * N * E, ptr2, w * E, {w, h}));
            if (p.split)
                for (int c = 0; c < N; ++c) ASSERT_TRUE(wantP[c] == p2[c]);
            else
                ASSERT_TRUE(wantI == i2);
        });
        (void)ptr;
    }
}

// A processor with a 64 KiB cache makes large packed images stream at the
// levels whose rules allow it: the bytes are those of ordinary stores, with
// every pointer aligned and with one plane (or the interleaved image) moved
// off its alignment, which switches some levels back to ordinary stores.
TEST(PlanarCopies, StreamingWritesTheSameBytes) {
    qxtest::FakeCpu fake;
    fake.leaf(4, 0, 3 | (2u << 5), 63 | (3u << 22), 255, 0);  // 64 KiB unified, 64-byte lines
    fake.install();
    const int w = 1024, h = 1026;  // more than 2^20 pixels
    for (const Planar& p : kPlanar) {
        SCOPED_TRACE(p.name);
        const int E = p.sample, N = p.channels;
        const size_t planeBytes = size_t(w) * h * E;
        for (int shift : {0, E}) {
            SCOPED_TRACE("shift " + std::to_string(shift));
            std::vector<uint8_t> interMem(planeBytes * N + 128), planeMem[4];
            uint8_t* inter = layouttest::aligned64(interMem) + (p.split ? 0 : shift);
            uint8_t* ptr[4] = {};
            // A cheap pattern: these images are megabytes large.
            layouttest::CheapPattern pattern{uint32_t(shift + 1) * 2654435761u};
            auto fill = [&pattern](uint8_t* q, size_t n) { pattern.fill(q, n); };
            fill(inter, planeBytes * N);
            for (int c = 0; c < N; ++c) {
                planeMem[c].resize(planeBytes + 128);
                ptr[c] = layouttest::aligned64(planeMem[c]) + (p.split && c == 1 ? shift : 0);
                fill(ptr[c], planeBytes);
            }
            // Split: the planes one after the other; merge: the interleaved image.
            std::vector<uint8_t> want(planeBytes * N);
            for (size_t x = 0; x < size_t(w) * h; ++x)
                for (int c = 0; c < N; ++c)
                    for (int b = 0; b < E; ++b) {
                        if (p.split)
                            want[c * planeBytes + x * E + b] = inter[(x * N + c) * E + b];
                        else
                            want[(x * N + c) * E + b] = ptr[c][x * E + b];
                    }
            qxtest::forEachLevel([&](int level) {
                if (p.split) {
                    for (int c = 0; c < N; ++c) memset(ptr[c], 0, planeBytes);
                } else {
                    memset(inter, 0, planeBytes * N);
                }
                ASSERT_EQ(resultOk, p.call(level, inter, w * N * E, ptr, w * E, {w, h}));
                if (p.split) {
                    for (int c = 0; c < N; ++c) ASSERT_EQ(0, memcmp(want.data() + c * planeBytes, ptr[c], planeBytes)) << "plane " << c;
                } else {
                    ASSERT_EQ(0, memcmp(want.data(), inter, want.size()));
                }
            });
        }
    }
}

}  // namespace

// A single row may come with any step, however far: the step is never used
// to reach a row, and deciding whether rows lie back to back must not
// overflow (three times a step of a billion does not fit 32 bits).
TEST(PlanarCopies, SingleRowsTakeStepsOfAnySize) {
    qxtest::forEachLevel([](int level) {
        const int w = 37;
        std::vector<uint8_t> packed(3 * w), a(w), b(w), c(w);
        for (int i = 0; i < 3 * w; ++i) packed[i] = static_cast<uint8_t>(i * 7 + 1);
        uint8_t* planes[3] = {a.data(), b.data(), c.data()};
        for (int32_t step : {-1000000001, 1000000001, INT32_MIN, INT32_MAX}) {
            ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiCopy_8u_C3P3R, level)(packed.data(), step, planes, step,
                                                                                   RegionSize{w, 1}));
            for (int i = 0; i < w; ++i) ASSERT_EQ(packed[3 * i + 1], b[i]);
            std::vector<uint8_t> back(3 * w, 0);
            const uint8_t* const sources[3] = {a.data(), b.data(), c.data()};
            ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiCopy_8u_P3C3R, level)(sources, step, back.data(), step,
                                                                                   RegionSize{w, 1}));
            ASSERT_EQ(packed, back);
        }
    });
}
