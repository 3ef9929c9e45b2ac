// Bayer phases and border bands of the AHD region split.
#include "demosaic/ahd_split.h"

namespace qx {
namespace ahdsplit {

// XOR makes the steps independent of order, so only the parities of x and y matter: from p0 = 2
// (BGGR), pixel (1, 1) gives 2 ^ 3 ^ 1 = 0 (RGGB).
int32_t phaseAt(int32_t p0, int32_t x, int32_t y) { return p0 ^ ((x & 1) ? 3 : 0) ^ ((y & 1) ? 1 : 0); }

int32_t phaseOfGrid(int32_t grid) {
    static const int32_t phases[4] = {phaseBGGR, phaseRGGB, phaseGBRG, phaseGRBG};
    return grid >= 0 && grid <= 3 ? phases[grid] : -1;
}

bool clipRegion(const RegionRect& roi, const RegionSize& image, RegionRect* out) {
    const int32_t x = roi.x > 0 ? roi.x : 0, y = roi.y > 0 ? roi.y : 0;
    // Comparing with the room right of x avoids the sum roi.x + roi.width, which could overflow;
    // an origin past the edge leaves no positive room and is rejected below, with out untouched.
    const int32_t w = roi.width < image.width - x ? roi.width : image.width - x;
    const int32_t h = roi.height < image.height - y ? roi.height : image.height - y;
    if (w <= 0 || h <= 0) return false;
    *out = RegionRect{x, y, w, h};
    return true;
}

int32_t borderBands(const RegionRect& region, const RegionRect& interior, int32_t p0, Segment bands[4]) {
    const int32_t x = region.x, y = region.y, w = region.width, h = region.height;
    const int32_t ix = interior.x, iy = interior.y, iw = interior.width, ih = interior.height;
    // Top and bottom span the full width and own the corners; left and right span only the
    // interior's rows, so no pixel is produced twice. A 10x8 region around a 4x2 interior at (3,
    // 3) gives 30 + 30 + 6 + 6 pixels, plus the interior's 8.
    const Segment candidates[4] = {
        {x, y, w, iy - y, 0},                   // top
        {x, iy + ih, w, y + h - iy - ih, 0},    // bottom
        {x, iy, ix - x, ih, 0},                 // left
        {ix + iw, iy, x + w - ix - iw, ih, 0},  // right
    };
    int32_t count = 0;
    for (const Segment& s : candidates) {
        if (s.width > 0 && s.height > 0) {
            Segment& b = bands[count++];
            b = s;
            b.phase = phaseAt(p0, b.x, b.y);
        }
    }
    return count;
}

}  // namespace ahdsplit
}  // namespace qx
