// AHD demosaicing of both sample types at the far edges of the largest
// images, at every level: regions at the right edge of an image within a few
// pixels of 2^31 - 1 wide, on the bottom rows of one that high, and at the
// corner of one that is both. The reads of such a region reach five pixels
// past the edge and are mirrored back; the positions past the edge do not
// fit in 32 bits.
//
// No memory of that size is needed: the source pointer of the large image is
// placed so that its last columns and rows are the bytes of a small image
// (the address wraps, as addresses of such an image must), and the region
// must come out exactly as the same region of the small image, whose
// mirroring at the same edges reads the same samples. An odd distance
// between the two images' edges flips the Bayer phase, which the grid of
// the large image undoes. Every destination is guarded on both sides.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "qxtest.h"
#include "test_demosaic_exports.h"

namespace {

using qxtest::GuardedImage;
using qxtest::Random;

// The grid whose pixel (0, 0) has the phase of pixel (dx, dy) of `grid`.
int shiftedGrid(int grid, int64_t dx, int64_t dy) {
    // Grid codes 0 BGGR, 1 RGGB, 2 GBRG, 3 GRBG; one column flips B G / G R to
    // G B / R G (0 <-> 2, 1 <-> 3), one row flips B G / G R to G R / B G
    // (0 <-> 3, 1 <-> 2).
    static const int column[4] = {2, 3, 0, 1}, row[4] = {3, 2, 1, 0};
    if (dx & 1) grid = column[grid];
    if (dy & 1) grid = row[grid];
    return grid;
}

using demosaictest::Ahd;

// A region of the small image (Ws x Hs), and how far its edges lie from the
// region: the same region in the large image lies as far from its edges.
struct Region {
    int x, y, w, h;
};

constexpr int Ws = 64, Hs = 48;

// Regions touching the right or the bottom edge, or both, each at least five
// pixels from the small image's left and top edges (which the large image
// does not share): 1 x 1 pixels at the edges and the corner, thin strips,
// small squares (bands alone) and regions wide and high enough for an
// interior and every band, the widest merged into one pass by the levels
// that do so.
const Region regions[] = {
    {Ws - 1, Hs - 1, 1, 1}, {Ws - 1, 20, 1, 1},     {30, Hs - 1, 1, 1},      {Ws - 2, Hs - 3, 2, 3},
    {Ws - 7, Hs - 7, 7, 7}, {Ws - 1, 5, 1, Hs - 5}, {5, Hs - 1, Ws - 5, 1},  {Ws - 12, 9, 12, 19},
    {7, Hs - 14, 41, 14},   {6, 7, Ws - 6, Hs - 7}, {9, 6, Ws - 9, Hs - 6},  {Ws - 40, Hs - 33, 40, 33},
};

// Image sizes of the large images: the size of the small one where that
// edge is not far.
const int64_t kMax = INT32_MAX;
const int64_t farSizes[] = {kMax - 3, kMax, kMax - 1, (int64_t(1) << 30) + 7};

template <class T>
void checkFarEdges(int level, Random& rng) {
    const int bpp = sizeof(T);
    const auto fn = Ahd<T>::at(level);
    // Source steps: a plain one, a negative one, zero (every row the same).
    const int32_t steps[] = {Ws * bpp + 2 * bpp, -(Ws * bpp + 4 * bpp), 0};
    for (const int32_t srcStep : steps) {
        const int32_t rows = srcStep == 0 ? 1 : Hs;
        const int32_t absStep = srcStep < 0 ? -srcStep : srcStep;
        std::vector<uint8_t> store(static_cast<size_t>(absStep == 0 ? Ws * bpp : absStep) * rows + 64);
        rng.fill(store.data(), store.size());
        uint8_t* small = store.data() + 16 + (srcStep < 0 ? static_cast<size_t>(absStep) * (rows - 1) : 0);
        for (const int64_t W : farSizes)
            for (const int64_t H : farSizes)
                for (int farAxes = 1; farAxes <= 3; ++farAxes) {
                    const int64_t bigW = (farAxes & 1) ? W : Ws, bigH = (farAxes & 2) ? H : Hs;
                    // One far side at every size, both at equal sizes.
                    if (farAxes == 1 && H != farSizes[0]) continue;
                    if (farAxes == 2 && W != farSizes[0]) continue;
                    if (farAxes == 3 && W != H) continue;
                    const int64_t dx = bigW - Ws, dy = bigH - Hs;
                    // Pixel (px + dx, py + dy) of the large image is pixel
                    // (px, py) of the small one.
                    const uintptr_t bigAddress = reinterpret_cast<uintptr_t>(small) -
                                                 static_cast<uintptr_t>(dx * bpp) -
                                                 static_cast<uintptr_t>(dy * srcStep);
                    const T* big = reinterpret_cast<const T*>(bigAddress);
                    for (const Region& r : regions)
                        for (int grid = 0; grid < 4; ++grid) {
                            SCOPED_TRACE("size " + std::to_string(bigW) + " x " + std::to_string(bigH) + " step " +
                                         std::to_string(srcStep) + " region " + std::to_string(r.x) + "," +
                                         std::to_string(r.y) + " " + std::to_string(r.w) + " x " +
                                         std::to_string(r.h) + " grid " + std::to_string(grid));
                            const int dstStep = r.w * 3 * bpp + 2 * bpp;
                            GuardedImage want(r.w * 3 * bpp, r.h, dstStep, 1);
                            GuardedImage got(r.w * 3 * bpp, r.h, dstStep, 3);
                            const int bufferStep = (r.w + 8) * bpp;
                            std::vector<T> work(static_cast<size_t>(r.w + 8) * 30 + 8);
                            ASSERT_EQ(resultOk, fn(reinterpret_cast<const T*>(small), RegionRect{r.x, r.y, r.w, r.h},
                                                   RegionSize{Ws, Hs}, srcStep, reinterpret_cast<T*>(want.data()),
                                                   dstStep, grid, work.data(), bufferStep));
                            // In the large image the region runs on past the
                            // edge where it reaches it: the clip cuts it back.
                            const int32_t bigX = static_cast<int32_t>(r.x + dx), bigY = static_cast<int32_t>(r.y + dy);
                            const int32_t bigRw = r.x + r.w == Ws ? INT32_MAX : r.w;
                            const int32_t bigRh = r.y + r.h == Hs ? INT32_MAX - 1 : r.h;
                            ASSERT_EQ(resultOk,
                                      fn(big, RegionRect{bigX, bigY, bigRw, bigRh},
                                         RegionSize{static_cast<int32_t>(bigW), static_cast<int32_t>(bigH)}, srcStep,
                                         reinterpret_cast<T*>(got.data()), dstStep, shiftedGrid(grid, dx, dy),
                                         work.data(), bufferStep));
                            ASSERT_EQ(want.pixels(), got.pixels());
                            ASSERT_TRUE(got.intact()) << got.firstDamage();
                        }
                }
    }
}

TEST(DemosaicFarEdges, Samples8BitAtEveryLevel) {
    qxtest::forEachLevel([](int level) {
        Random rng(4301 + level);
        checkFarEdges<uint8_t>(level, rng);
    });
}

TEST(DemosaicFarEdges, Samples16BitAtEveryLevel) {
    qxtest::forEachLevel([](int level) {
        Random rng(4311 + level);
        checkFarEdges<uint16_t>(level, rng);
    });
}

}  // namespace
