// A small raw-development pipeline on a synthetic frame: an RGB scene is
// sampled through an RGGB Bayer filter, demosaiced with AHD, scaled down by
// nearest neighbour through a resize plan and converted to gray. Prints the
// quality of the demosaiced frame and the time of each step.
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

    // Resize to half size by nearest neighbour through a plan.
    const RegionSize half = {W / 2, H / 2};
    int32_t planSize = 0, initSize = 0, bufferSize = 0;
    if (!check("resize size", zebiResizeGetSize_8u(size, half, resampleNearest, 0, &planSize, &initSize))) return 1;
    uint8_t* plan = zebsMalloc_8u(planSize);
    if (!check("resize init", zebiResizeNearestInit_8u(size, half, plan))) return 1;
    if (!check("resize buffer", zebiResizeGetBufferSize_8u(plan, half, 3, &bufferSize))) return 1;
    uint8_t* resizeWork = zebsMalloc_8u(bufferSize > 0 ? bufferSize : 1);
    int32_t smallStep = 0, grayStep = 0;
    uint8_t* small = zebiMalloc_8u_C3(half.width, half.height, &smallStep);
    uint8_t* gray = zebiMalloc_8u_C1(half.width, half.height, &grayStep);
    const PixelOffset origin = {0, 0};
    t0 = std::chrono::steady_clock::now();
    if (!check("resize", zebiResizeNearest_8u_C3R(rgb, outStep, small, smallStep, origin, half, plan, resizeWork)))
        return 1;
    const double tResize = millisecondsSince(t0);

    t0 = std::chrono::steady_clock::now();
    if (!check("gray", zebiRGBToGray_8u_C3C1R(small, smallStep, gray, grayStep, half))) return 1;
    const double tGray = millisecondsSince(t0);
    double mean = 0;
    for (int y = 0; y < half.height; ++y)
        for (int x = 0; x < half.width; ++x) mean += gray[y * grayStep + x];
    mean /= double(half.width) * half.height;

    printf("demosaic: %dx%d RGGB -> RGB with AHD in %.2f ms, PSNR %.2f dB against the scene\n", W, H, tDemosaic,
           psnr);
    printf("resize:   %dx%d -> %dx%d nearest in %.3f ms (plan %d bytes, work buffer %d bytes)\n", W, H, half.width,
           half.height, tResize, planSize, bufferSize);
    printf("gray:     %dx%d in %.3f ms, mean level %.1f\n", half.width, half.height, tGray, mean);

    zebiFree(gray);
    zebiFree(small);
    zebsFree(resizeWork);
    zebsFree(plan);
    zebsFree(work);
    zebiFree(rgb);
    zebiFree(raw);
    zebiFree(scene);
    return 0;
}
