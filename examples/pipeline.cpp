// A small raw-development pipeline on a synthetic frame: an RGB scene is
// sampled through an RGGB Bayer filter, demosaiced with AHD, scaled down
// from 1920 x 1080 to 704 x 396 by nearest neighbour and linearly through
// resize plans, and converted to gray. Prints the quality of the demosaiced
// frame and the time of each step.
//
// Each resize runs twice: once for the whole destination, and once as a
// grid of tiles, the way a host splits the work between threads. Each tile
// call gets the source pixel of its tile's origin as pSrc (tile_origin.h)
// and a work buffer sized for its tile; the tiles must give the bytes of the
// single call. The tile edges lie where the exact origin is a whole number
// and the library's is one below it (column 11 of 704 starts at source
// column 29, not 30), so a host that got the origin wrong would see it.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "qxImageProcessing.h"
#include "tile_origin.h"

namespace {

const int W = 1920, H = 1080;

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A scene with smooth gradients, a few sharp edges and fine stripes.
uint8_t sceneSample(int x, int y, int c) {
    const double fx = double(x) / W, fy = double(y) / H;
    double v;
    if (c == 0) v = 0.5 + 0.5 * sin(6.0 * fx + 2.0 * fy);
    else if (c == 1) v = 0.5 + 0.4 * cos(4.0 * fy - 3.0 * fx);
    else v = fx * fy;
    if ((x / 240 + y / 180) % 2 == 0) v = 0.8 * v + 0.1;       // checker of soft contrast
    if (x > W / 2 && x < W / 2 + 300 && ((y / 3) % 2)) v = 0.9;  // fine stripes
    return static_cast<uint8_t>(lround(255.0 * (v < 0 ? 0 : v > 1 ? 1 : v)));
}

bool check(const char* what, ResultCode r) {
    if (r < 0) printf("%s failed: %d\n", what, r);
    return r >= 0;
}

}  // namespace

int main() {
    int32_t rgbStep = 0, rawStep = 0, outStep = 0;
    uint8_t* scene = zebiMalloc_8u_C3(W, H, &rgbStep);
    uint8_t* raw = zebiMalloc_8u_C1(W, H, &rawStep);
    uint8_t* rgb = zebiMalloc_8u_C3(W, H, &outStep);
    if (!scene || !raw || !rgb) return 1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            for (int c = 0; c < 3; ++c) scene[y * rgbStep + 3 * x + c] = sceneSample(x, y, c);
            // RGGB: R at even rows and columns, B at odd rows and columns.
            const int c = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
            raw[y * rawStep + x] = scene[y * rgbStep + 3 * x + c];
        }

    // Demosaic: 30 work rows of at least width + 8 bytes.
    const int32_t bufferStep = (W + 8 + 63) & ~63;
    uint8_t* work = zebsMalloc_8u(30 * bufferStep);
    const RegionRect all = {0, 0, W, H};
    const RegionSize size = {W, H};
    auto t0 = std::chrono::steady_clock::now();
    if (!check("demosaic", zebiDemosaicAHD_8u_C1C3R(raw, all, size, rawStep, rgb, outStep, 1, work, bufferStep)))
        return 1;
    const double tDemosaic = millisecondsSince(t0);
    double se = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < 3 * W; ++x) {
            const double d = double(rgb[y * outStep + x]) - scene[y * rgbStep + x];
            se += d * d;
        }
    const double psnr = 10.0 * log10(255.0 * 255.0 / (se / (3.0 * W * H)));

    // Resize to 704 x 396 by nearest neighbour and linearly through plans,
    // once in one call and once in 4 x 3 tiles of unequal sizes.
    const RegionSize out = {704, 396};
    const int32_t tileX[5] = {0, 11, 286, 693, out.width};
    const int32_t tileY[4] = {0, 77, 187, out.height};
    int32_t smallStep = 0, tiledStep = 0, grayStep = 0;
    uint8_t* small = zebiMalloc_8u_C3(out.width, out.height, &smallStep);
    uint8_t* tiled = zebiMalloc_8u_C3(out.width, out.height, &tiledStep);
    uint8_t* gray = zebiMalloc_8u_C1(out.width, out.height, &grayStep);
    double tResize[2] = {0, 0};
    int32_t planSizes[2] = {0, 0};
    int tiles = 0;
    for (int pass = 1; pass >= 0; --pass) {  // linear first, so that the nearest result stays in small
        const bool linear = pass == 1;
        int32_t planSize = 0, initSize = 0;
        if (!check("resize size",
                   zebiResizeGetSize_8u(size, out, linear ? resampleLinear : resampleNearest, 0, &planSize, &initSize)))
            return 1;
        // The reported size already holds the 64 bytes the plan may skip to
        // start on a 64-byte boundary: allocate it as it is, from any address.
        uint8_t* plan = zebsMalloc_8u(planSize);
        planSizes[pass] = planSize;
        if (!check("resize init", linear ? zebiResizeLinearInit_8u(size, out, plan)
                                         : zebiResizeNearestInit_8u(size, out, plan)))
            return 1;
        // One tile: its own work buffer, its source origin as pSrc. The
        // whole destination is the tile at (0, 0), whose origin is the
        // source's first pixel.
        auto resizeTile = [&](PixelOffset at, RegionSize tile, uint8_t* dst, int32_t dstStep) -> ResultCode {
            int32_t tileBufferSize = 0;
            const ResultCode r = zebiResizeGetBufferSize_8u(plan, tile, 3, &tileBufferSize);
            if (r < 0) return r;
            uint8_t* work = zebsMalloc_8u(tileBufferSize);
            const int32_t sx = tileSourceOrigin(at.x, W, out.width);
            const int32_t sy = tileSourceOrigin(at.y, H, out.height);
            const uint8_t* src = rgb + sy * outStep + 3 * sx;
            uint8_t* first = dst + at.y * dstStep + 3 * at.x;
            const ResultCode rr =
                linear ? zebiResizeLinear_8u_C3R(src, outStep, first, dstStep, at, tile, borderKindReplicate, nullptr,
                                                 plan, work)
                       : zebiResizeNearest_8u_C3R(src, outStep, first, dstStep, at, tile, plan, work);
            zebsFree(work);
            return rr;
        };
        t0 = std::chrono::steady_clock::now();
        if (!check("resize", resizeTile(PixelOffset{0, 0}, out, small, smallStep))) return 1;
        tResize[pass] = millisecondsSince(t0);
        tiles = 0;
        for (int ty = 0; ty + 1 < 4; ++ty)
            for (int tx = 0; tx + 1 < 5; ++tx) {
                const PixelOffset at = {tileX[tx], tileY[ty]};
                const RegionSize tile = {tileX[tx + 1] - tileX[tx], tileY[ty + 1] - tileY[ty]};
                if (!check("tile resize", resizeTile(at, tile, tiled, tiledStep))) return 1;
                ++tiles;
            }
        int differing = 0;
        for (int y = 0; y < out.height; ++y)
            differing += memcmp(small + y * smallStep, tiled + y * tiledStep, 3 * size_t(out.width)) != 0;
        if (differing != 0) {
            printf("%s resize: %d rows of the tiled result differ from the single call\n",
                   linear ? "linear" : "nearest", differing);
            return 1;
        }
        zebsFree(plan);
    }

    t0 = std::chrono::steady_clock::now();
    if (!check("gray", zebiRGBToGray_8u_C3C1R(small, smallStep, gray, grayStep, out))) return 1;
    const double tGray = millisecondsSince(t0);
    double mean = 0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) mean += gray[y * grayStep + x];
    mean /= double(out.width) * out.height;

    printf("demosaic: %dx%d RGGB -> RGB with AHD in %.2f ms, PSNR %.2f dB against the scene\n", W, H, tDemosaic,
           psnr);
    printf("resize:   %dx%d -> %dx%d nearest in %.3f ms (plan %d bytes), linear in %.3f ms (plan %d bytes)\n", W, H,
           out.width, out.height, tResize[0], planSizes[0], tResize[1], planSizes[1]);
    printf("tiles:    both resizes as %d tiles give the bytes of one call\n", tiles);
    printf("gray:     %dx%d in %.3f ms, mean level %.1f\n", out.width, out.height, tGray, mean);

    zebiFree(gray);
    zebiFree(tiled);
    zebiFree(small);
    zebsFree(work);
    zebiFree(rgb);
    zebiFree(raw);
    zebiFree(scene);
    return 0;
}
