// A small raw-development pipeline on a synthetic frame: an RGB scene is
// sampled through an RGGB Bayer filter, demosaiced with AHD, scaled down by
// nearest neighbour through a resize plan and converted to gray. Prints the
// quality of the demosaiced frame and the time of each step.
//
// The resize runs twice: once for the whole destination, and once as a grid
// of tiles, the way a host splits the work between threads. Each tile call
// gets the source pixel of its tile's origin as pSrc and a work buffer sized
// for its tile; the tiles must give the bytes of the single call.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "qxImageProcessing.h"

namespace {

const int W = 1280, H = 720;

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
    if ((x / 160 + y / 120) % 2 == 0) v = 0.8 * v + 0.1;       // checker of soft contrast
    if (x > W / 2 && x < W / 2 + 200 && ((y / 3) % 2)) v = 0.9;  // fine stripes
    return static_cast<uint8_t>(lround(255.0 * (v < 0 ? 0 : v > 1 ? 1 : v)));
}

// Greatest common divisor of two positive lengths.
int32_t gcd(int32_t a, int32_t b) {
    while (b != 0) {
        const int32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// The source pixel a nearest-resize tile starting at destination position
// d reads from first: floor(d * (srcLen / g) / (dstLen / g)) in double
// precision, g the greatest common divisor of the two lengths.
int32_t tileSourceOrigin(int32_t d, int32_t srcLen, int32_t dstLen) {
    const int32_t g = gcd(srcLen, dstLen);
    return static_cast<int32_t>(floor(double(d) * (double(srcLen / g) / double(dstLen / g))));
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

    // Resize to a third of the size by nearest neighbour through a plan.
    const RegionSize third = {W / 3, H / 3};
    int32_t planSize = 0, initSize = 0, bufferSize = 0;
    if (!check("resize size", zebiResizeGetSize_8u(size, third, resampleNearest, 0, &planSize, &initSize))) return 1;
    // The reported size already holds the 64 bytes the plan may skip to
    // start on a 64-byte boundary: allocate it as it is, from any address.
    uint8_t* plan = zebsMalloc_8u(planSize);
    if (!check("resize init", zebiResizeNearestInit_8u(size, third, plan))) return 1;
    if (!check("resize buffer", zebiResizeGetBufferSize_8u(plan, third, 3, &bufferSize))) return 1;
    uint8_t* resizeWork = zebsMalloc_8u(bufferSize > 0 ? bufferSize : 1);
    int32_t smallStep = 0, tiledStep = 0, grayStep = 0;
    uint8_t* small = zebiMalloc_8u_C3(third.width, third.height, &smallStep);
    uint8_t* tiled = zebiMalloc_8u_C3(third.width, third.height, &tiledStep);
    uint8_t* gray = zebiMalloc_8u_C1(third.width, third.height, &grayStep);
    const PixelOffset origin = {0, 0};
    t0 = std::chrono::steady_clock::now();
    if (!check("resize", zebiResizeNearest_8u_C3R(rgb, outStep, small, smallStep, origin, third, plan, resizeWork)))
        return 1;
    const double tResize = millisecondsSince(t0);

    // The same resize as 3 x 2 tiles of unequal sizes.
    const int32_t tileX[4] = {0, 100, 250, third.width};
    const int32_t tileY[3] = {0, 77, third.height};
    int tiles = 0;
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 3; ++tx) {
            const PixelOffset at = {tileX[tx], tileY[ty]};
            const RegionSize tile = {tileX[tx + 1] - tileX[tx], tileY[ty + 1] - tileY[ty]};
            const int32_t sx = tileSourceOrigin(at.x, W, third.width);
            const int32_t sy = tileSourceOrigin(at.y, H, third.height);
            int32_t tileBufferSize = 0;
            if (!check("tile buffer", zebiResizeGetBufferSize_8u(plan, tile, 3, &tileBufferSize))) return 1;
            uint8_t* tileWork = zebsMalloc_8u(tileBufferSize > 0 ? tileBufferSize : 1);
            const ResultCode r = zebiResizeNearest_8u_C3R(rgb + sy * outStep + 3 * sx, outStep,
                                                          tiled + at.y * tiledStep + 3 * at.x, tiledStep, at, tile,
                                                          plan, tileWork);
            zebsFree(tileWork);
            if (!check("tile resize", r)) return 1;
            ++tiles;
        }
    int differing = 0;
    for (int y = 0; y < third.height; ++y)
        differing += memcmp(small + y * smallStep, tiled + y * tiledStep, 3 * size_t(third.width)) != 0;
    if (differing != 0) {
        printf("resize: %d rows of the tiled result differ from the single call\n", differing);
        return 1;
    }

    t0 = std::chrono::steady_clock::now();
    if (!check("gray", zebiRGBToGray_8u_C3C1R(small, smallStep, gray, grayStep, third))) return 1;
    const double tGray = millisecondsSince(t0);
    double mean = 0;
    for (int y = 0; y < third.height; ++y)
        for (int x = 0; x < third.width; ++x) mean += gray[y * grayStep + x];
    mean /= double(third.width) * third.height;

    printf("demosaic: %dx%d RGGB -> RGB with AHD in %.2f ms, PSNR %.2f dB against the scene\n", W, H, tDemosaic,
           psnr);
    printf("resize:   %dx%d -> %dx%d nearest in %.3f ms (plan %d bytes, work buffer %d bytes)\n", W, H, third.width,
           third.height, tResize, planSize, bufferSize);
    printf("tiles:    the same resize as %d tiles gives the same bytes\n", tiles);
    printf("gray:     %dx%d in %.3f ms, mean level %.1f\n", third.width, third.height, tGray, mean);

    zebiFree(gray);
    zebiFree(tiled);
    zebiFree(small);
    zebsFree(resizeWork);
    zebsFree(plan);
    zebsFree(work);
    zebiFree(rgb);
    zebiFree(raw);
    zebiFree(scene);
    return 0;
}
