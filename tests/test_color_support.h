// Shared pieces of the color test programs: exact integer helpers for the
// reference rules, and the image shapes every conversion is run on.
#ifndef QX_TESTS_COLOR_SUPPORT_H
#define QX_TESTS_COLOR_SUPPORT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "qxtest.h"

namespace colortest {

// Floor of a / b for b > 0, in 64 bits.
inline int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b) != 0 && (a < 0)) --q;
    return q;
}
inline int clamp8(int64_t v) { return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v)); }

// Widths around every block size the conversions use.
inline const std::vector<int>& widths() {
    static const std::vector<int> w = {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 18, 24, 31, 32, 33, 47, 63, 64, 65};
    return w;
}

// How the rows of one image lie in memory: padding beyond the row (odd to
// make odd steps), misalignment of the first row, and upward rows.
struct Shape {
    int pad;
    int misalign;
    bool upward;
};
inline const std::vector<Shape>& shapes() {
    static const std::vector<Shape> s = {{0, 0, false}, {5, 1, false}, {3, 7, true}, {16, 0, false}};
    return s;
}
inline int stepOf(int rowBytes, const Shape& s) { return s.upward ? -(rowBytes + s.pad) : rowBytes + s.pad; }

inline qxtest::GuardedImage image(int rowBytes, int height, const Shape& s) {
    return qxtest::GuardedImage(rowBytes, height, stepOf(rowBytes, s), s.misalign);
}

// Byte 3 of every pixel of a four-byte-per-pixel image.
inline std::vector<uint8_t*> fourthBytes(qxtest::GuardedImage& img, int width) {
    std::vector<uint8_t*> v;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < width; ++x) v.push_back(img.row(y) + 4 * x + 3);
    return v;
}

inline std::string where(int width, const Shape& s) {
    return "width " + std::to_string(width) + " pad " + std::to_string(s.pad) + " misalign " +
           std::to_string(s.misalign) + (s.upward ? " upward" : "");
}

}  // namespace colortest

#endif
