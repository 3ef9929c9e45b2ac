// The AHD entries and drivers of both sample types at every level: where a
// null work buffer stands among the checks, the drivers' own grid test, and
// the 16-bit band dispatch, reached through each level's kernels.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "ahd_drivers.h"
#include "demosaic/ahd16_kernels.h"
#include "qxtest.h"

namespace {

using qxtest::GuardedImage;
using qxtest::Random;

using Demosaic8 = decltype(&::zebiDemosaicAHD_8u_C1C3R);
using Demosaic16 = decltype(&::zebiDemosaicAHD_16u_C1C3R);

// The smallest frame side each level accepts: 5 for the 8-bit levels, 6
// for the 16-bit ones.
int minimumSide(int bytes) { return bytes == 2 ? 6 : 5; }

// One call with a null work buffer; returns its result and whether the
// destination stayed as it was.
ResultCode callWithoutBuffer(int bytes, int level, int W, int H, RegionRect roi, int grid, bool* untouched) {
    std::vector<uint8_t> src(static_cast<size_t>(bytes) * (W > 0 ? W : 1) * (H > 0 ? H : 1) + 64, 77);
    GuardedImage dst(3 * bytes * 8, 8, 3 * bytes * 8 + 4);
    dst.fillRegion(0x5A);
    const std::vector<uint8_t> before = dst.snapshot();
    const int srcStep = bytes * (W > 0 ? W : 1);
    ResultCode rc;
    if (bytes == 1) {
        const Demosaic8 f = qxtest::impl(qx::tables::zebiDemosaicAHD_8u_C1C3R, level);
        rc = f(src.data(), roi, RegionSize{W, H}, srcStep, dst.data(), dst.step(), grid, nullptr, 64);
    } else {
        const Demosaic16 f = qxtest::impl(qx::tables::zebiDemosaicAHD_16u_C1C3R, level);
        rc = f(reinterpret_cast<const uint16_t*>(src.data()), roi, RegionSize{W, H}, srcStep,
               reinterpret_cast<uint16_t*>(dst.data()), dst.step(), grid, nullptr, 128);
    }
    *untouched = dst.snapshot() == before;
    return rc;
}

TEST(DemosaicEntry, NullWorkBufferIsRefusedAfterTheChecksAndOnlyWithPixelsToWrite) {
    // Frames of each level's own minimum side m (and one below it); the
    // result a null buffer gets is the one the checks or the empty region
    // decide, and -8 only when the call has pixels to write.
    struct Case {
        const char* what;
        int dW, dH;  // frame size relative to the minimum side
        RegionRect roi;
        int grid;
        ResultCode want;
    };
    const Case cases[] = {
        {"frame one column too narrow", -1, 0, {0, 0, 2, 2}, 1, resultBadSize},
        {"frame one row too low", 0, -1, {0, 0, 2, 2}, 1, resultBadSize},
        {"two columns too narrow and a bad grid", -2, 0, {0, 0, 2, 2}, 9, resultBadSize},
        {"bad grid 4", 0, 0, {0, 0, 2, 2}, 4, resultBadArgument},
        {"bad grid -1", 0, 0, {0, 0, 2, 2}, -1, resultBadArgument},
        {"region of width 0", 0, 0, {0, 0, 0, 3}, 1, resultOk},
        {"region of height 0", 0, 0, {1, 1, 3, 0}, 2, resultOk},
        {"region of negative width", 0, 0, {1, 1, -4, 3}, 3, resultOk},
        {"region right of the frame", 0, 0, {40, 0, 3, 3}, 0, resultOk},
        {"region below the frame", 0, 0, {0, 40, 3, 3}, 1, resultOk},
        {"region wholly left of the frame clips to nothing", 0, 0, {-9, 0, -2, 3}, 1, resultOk},
        {"one pixel to write", 0, 0, {0, 0, 1, 1}, 1, resultNullPointer},
        {"a region starting left of the frame still has pixels", 0, 0, {-3, 0, 4, 2}, 0, resultNullPointer},
        {"the whole frame", 0, 0, {0, 0, 8, 8}, 3, resultNullPointer},
    };
    for (int bytes : {1, 2})
        qxtest::forEachLevel([&](int level) {
            const int m = minimumSide(bytes);
            for (const Case& c : cases) {
                bool untouched = false;
                const ResultCode rc = callWithoutBuffer(bytes, level, m + c.dW, m + c.dH, c.roi, c.grid, &untouched);
                EXPECT_EQ(c.want, rc) << 8 * bytes << "-bit: " << c.what;
                EXPECT_TRUE(untouched) << 8 * bytes << "-bit: " << c.what;
            }
            // A 5 x 5 frame: the 8-bit levels accept it (so a missing buffer
            // is -8), the 16-bit ones refuse it (-6).
            bool untouched = false;
            const ResultCode rc = callWithoutBuffer(bytes, level, 5, 5, RegionRect{0, 0, 5, 5}, 1, &untouched);
            EXPECT_EQ(bytes == 2 ? resultBadSize : resultNullPointer, rc) << 8 * bytes << "-bit";
            EXPECT_TRUE(untouched);
        });
}

// ---- the drivers, apart from the entries ------------------------------------

TEST(DemosaicEntry, DriversRefuseABadGridThemselves) {
    // Called without the entry in front: a grid outside 0..3 is -5 with
    // nothing written, destination or work rows; a good grid demosaics
    // exactly what the export writes.
    Random rng(404);
    const int W = 20, H = 12;
    std::vector<uint8_t> src8(W * H);
    std::vector<uint16_t> src16(W * H);
    rng.fill(src8.data(), src8.size());
    for (size_t i = 0; i < src16.size(); ++i) src16[i] = static_cast<uint16_t>(rng.next());
    const RegionRect roi{1, 2, 17, 9};
    qxtest::forEachLevel([&](int level) {
        for (int grid : {-1, 4, 7, 1}) {
            SCOPED_TRACE("grid " + std::to_string(grid));
            GuardedImage dst8(3 * 17, 9, 3 * 17 + 3), work8(17 + 8, 30, 17 + 8);
            GuardedImage dst16(6 * 17, 9, 6 * 17 + 2), work16(2 * (17 + 6), 30, 2 * (17 + 6));
            dst8.fillRegion(1);
            work8.fillRegion(2);
            dst16.fillRegion(3);
            work16.fillRegion(4);
            const std::vector<uint8_t> d8 = dst8.snapshot(), w8 = work8.snapshot();
            const std::vector<uint8_t> d16 = dst16.snapshot(), w16 = work16.snapshot();
            const ResultCode rc8 = qxtest::ahd8DriverOf(level)(src8.data(), roi, RegionSize{W, H}, W, dst8.data(), dst8.step(),
                                                    grid, work8.data(), work8.step());
            const ResultCode rc16 = qxtest::ahd16DriverOf(level)(src16.data(), roi, RegionSize{W, H}, 2 * W,
                                                      reinterpret_cast<uint16_t*>(dst16.data()), dst16.step(), grid,
                                                      reinterpret_cast<uint16_t*>(work16.data()), work16.step());
            if (grid != 1) {
                EXPECT_EQ(resultBadArgument, rc8);
                EXPECT_EQ(resultBadArgument, rc16);
                EXPECT_TRUE(dst8.snapshot() == d8 && work8.snapshot() == w8);
                EXPECT_TRUE(dst16.snapshot() == d16 && work16.snapshot() == w16);
                continue;
            }
            EXPECT_EQ(resultOk, rc8);
            EXPECT_EQ(resultOk, rc16);
            EXPECT_EQ("", dst8.firstDamage() + work8.firstDamage());
            EXPECT_EQ("", dst16.firstDamage() + work16.firstDamage());
            std::vector<uint8_t> e8(3 * 17 * 9), wk8(30 * 25);
            std::vector<uint16_t> e16(3 * 17 * 9), wk16(30 * 23);
            ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiDemosaicAHD_8u_C1C3R, level)(
                                    src8.data(), roi, RegionSize{W, H}, W, e8.data(), 3 * 17, 1, wk8.data(), 25));
            ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiDemosaicAHD_16u_C1C3R, level)(
                                    src16.data(), roi, RegionSize{W, H}, 2 * W, e16.data(), 6 * 17, 1, wk16.data(),
                                    2 * 23));
            EXPECT_TRUE(dst8.pixels() == e8);
            std::vector<uint8_t> e16bytes(e16.size() * 2);
            memcpy(e16bytes.data(), e16.data(), e16bytes.size());
            EXPECT_TRUE(dst16.pixels() == e16bytes);
        }
    });
}

// ---- the 16-bit band dispatch ------------------------------------------------

using Band16 = decltype(&qx::sse2::demosaicAHD16uBand<0>);
using Dispatch16 = decltype(&qx::sse2::demosaicAHD16uBandDispatch);

struct Kernels16 {
    Dispatch16 dispatch;
    Band16 band[4];  // by phase: RGGB, GBRG, BGGR, GRBG
};

Kernels16 kernels16Of(int level) {
#define QX_KERNELS16(ns)                                                                                   \
    Kernels16 {                                                                                            \
        qx::ns::demosaicAHD16uBandDispatch, {                                                              \
            qx::ns::demosaicAHD16uBand<0>, qx::ns::demosaicAHD16uBand<1>, qx::ns::demosaicAHD16uBand<2>,    \
                qx::ns::demosaicAHD16uBand<3>                                                              \
        }                                                                                                  \
    }
    switch (level) {
    case 0: return QX_KERNELS16(sse2);
    case 1: return QX_KERNELS16(ssse3);
    case 2: return QX_KERNELS16(sse42);
    case 3: return QX_KERNELS16(avx);
    default: return QX_KERNELS16(avx2);
    }
#undef QX_KERNELS16
}

struct Frame16 {
    int W, H;
    std::vector<uint16_t> px;
};

// One band of a frame, written into a guarded destination of exactly the
// band's size, with a work buffer of exactly 30 rows of width + 6 samples.
struct BandRun {
    std::vector<uint8_t> pixels;
    std::string damage;
    bool dstUntouched = true;
};

template <class Call>
BandRun runBand(int bw, int bh, Random& rng, const Call& call) {
    GuardedImage dst(6 * bw, bh, 6 * bw + 2, 1), work(2 * (bw + 6) * 30, 1, 2 * (bw + 6) * 30, 2);
    dst.fillRegion(0x6B);
    work.randomize(rng);
    const std::vector<uint8_t> before = dst.pixels();
    call(dst.data(), dst.step(), reinterpret_cast<uint16_t*>(work.data()), 2 * (bw + 6));
    BandRun r;
    r.pixels = dst.pixels();
    r.dstUntouched = r.pixels == before;
    r.damage = dst.firstDamage() + work.firstDamage();
    return r;
}

TEST(DemosaicEntry, SixteenBitDispatchCallsTheKernelOfEachPhaseAndNothingElse) {
    Random rng(1616);
    Frame16 f{23, 17, {}};
    f.px.resize(static_cast<size_t>(f.W) * f.H);
    for (uint16_t& v : f.px) v = static_cast<uint16_t>(rng.next());
    // Bands at the corners, along the edges and inside, of widths around
    // the vector blocks.
    const int bands[][4] = {{0, 0, 23, 5}, {3, 2, 13, 5}, {0, 6, 6, 7}, {17, 5, 6, 8}, {1, 12, 9, 5}, {11, 0, 1, 17},
                            {4, 16, 17, 1}};
    qxtest::forEachLevel([&](int level) {
        const Kernels16 k = kernels16Of(level), k0 = kernels16Of(0);
        for (const auto& b : bands) {
            const int bx = b[0], by = b[1], bw = b[2], bh = b[3];
            SCOPED_TRACE("band " + std::to_string(bx) + "," + std::to_string(by) + " " + std::to_string(bw) + "x" +
                         std::to_string(bh));
            std::vector<uint8_t> byPhase[4];
            for (int phase = -1; phase <= 4; ++phase) {
                const BandRun via = runBand(bw, bh, rng, [&](uint8_t* d, int step, uint16_t* work, int workStep) {
                    k.dispatch(f.px.data(), 2 * f.W, bx, by, bw, bh, d, step, work, workStep, phase, f.W - 1,
                               f.H - 1);
                });
                EXPECT_EQ("", via.damage) << "phase " << phase;
                if (phase < 0 || phase > 3) {
                    EXPECT_TRUE(via.dstUntouched) << "phase " << phase << " wrote pixels";
                    continue;
                }
                const auto direct = [&](const Kernels16& ks) {
                    return runBand(bw, bh, rng, [&](uint8_t* d, int step, uint16_t* work, int workStep) {
                        ks.band[phase](f.px.data(), 2 * f.W, d, bx, by, bw, bh, step, work, workStep, f.W - 1,
                                       f.H - 1);
                    });
                };
                const BandRun mine = direct(k), ref = direct(k0);
                EXPECT_TRUE(via.pixels == mine.pixels) << "phase " << phase << " reached another kernel";
                EXPECT_TRUE(mine.pixels == ref.pixels) << "phase " << phase << " differs from level 0";
                EXPECT_EQ("", mine.damage);
                byPhase[phase] = via.pixels;
            }
            // The four kernels give four different results on random
            // samples, so a dispatch to the wrong one cannot go unseen.
            for (int p = 0; p < 4; ++p)
                for (int q = p + 1; q < 4; ++q) EXPECT_FALSE(byPhase[p] == byPhase[q]) << p << " and " << q;
        }
    });
}

}  // namespace
