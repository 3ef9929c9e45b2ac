// Helpers of the linear resize tests: calls of one level's implementation,
// plans with work buffers, sources with a readable ring of pixels around
// the image, and a reference model of the pixels each level must write.
#ifndef QX_TESTS_TEST_RESIZE_LINEAR_SUPPORT_H
#define QX_TESTS_TEST_RESIZE_LINEAR_SUPPORT_H

#include <emmintrin.h>
#include <immintrin.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "qxtest.h"
#include "test_resize_util.h"

namespace lineartest {

using resizetest::Memory;
using resizetest::sz;
namespace tables = qx::tables;

// One pixel format under test. Sample size and channel count together select the kernel in
// resize() and set the byte offsets in Source, so a new entry also needs its own branch in
// resize().
struct Layout {
    const char* name;
    int sampleBytes;
    int channels;
};
const Layout layouts[] = {{"8u C1", 1, 1}, {"8u C3", 1, 3}, {"8u C4", 1, 4}, {"16u C1", 2, 1}, {"16u C3", 2, 3}};

// Forwards its arguments unchanged to the kernel that fits the layout and returns the kernel's own
// result code. The choice works by exclusion: an 8-bit layout with neither 1 nor 3 channels goes
// to C4, and a 16-bit layout with anything but 1 channel goes to C3.
inline ResultCode resize(const Layout& l, int level, const void* src, int32_t srcStep, void* dst, int32_t dstStep,
                         PixelOffset offset, RegionSize size, int32_t border, const uint8_t* plan, uint8_t* buffer,
                         const void* borderValue = nullptr) {
    const uint8_t* s8 = static_cast<const uint8_t*>(src);
    uint8_t* d8 = static_cast<uint8_t*>(dst);
    const uint16_t* s16 = static_cast<const uint16_t*>(src);
    uint16_t* d16 = static_cast<uint16_t*>(dst);
    if (l.sampleBytes == 1 && l.channels == 1)
        return qxtest::impl(tables::zebiResizeLinear_8u_C1R, level)(s8, srcStep, d8, dstStep, offset, size, border,
                                                                    borderValue, plan, buffer);
    if (l.sampleBytes == 1 && l.channels == 3)
        return qxtest::impl(tables::zebiResizeLinear_8u_C3R, level)(s8, srcStep, d8, dstStep, offset, size, border,
                                                                    borderValue, plan, buffer);
    if (l.sampleBytes == 1)
        return qxtest::impl(tables::zebiResizeLinear_8u_C4R, level)(s8, srcStep, d8, dstStep, offset, size, border,
                                                                    borderValue, plan, buffer);
    if (l.channels == 1)
        return qxtest::impl(tables::zebiResizeLinear_16u_C1R, level)(s16, srcStep, d16, dstStep, offset, size, border,
                                                                     borderValue, plan, buffer);
    return qxtest::impl(tables::zebiResizeLinear_16u_C3R, level)(s16, srcStep, d16, dstStep, offset, size, border,
                                                                 borderValue, plan, buffer);
}

// A linear plan (fixed-point weights from the 8u Init, float fractions from
// the 16u Init) and a work buffer for any tile of it, both off a 64-byte
// boundary by the given amounts.
struct LinearPlan {
    // The constructor sizes both memories before the library has written anything, then
    // initialises the plan, and only then asks for the buffer size, because that query reads the
    // finished plan. The answer must equal the size worked out in bufferBytes.
    RegionSize src, dst;
    bool fixedPoint;
    Memory plan, buffer;
    LinearPlan(RegionSize s, RegionSize d, bool q14, int channels = 4, int level = 0, int planMisalign = 5,
               int bufferMisalign = 3)
        : src(s),
          dst(d),
          fixedPoint(q14),
          plan(planBytes(s, d, level), planMisalign),
          buffer(bufferBytes(d, channels), bufferMisalign) {
        // The Init function decides the weight format: modelTile reads q14Weights after the 8u one
        // and floatWeights after the 16u one. An 8-bit image may be resized with either plan.
        const auto init = q14 ? tables::zebiResizeLinearInit_8u : tables::zebiResizeLinearInit_16u;
        EXPECT_EQ(resultOk, qxtest::impl(init, level)(s, d, plan.get()));
        int32_t need = 0;
        EXPECT_EQ(resultOk, qxtest::impl(tables::zebiResizeGetBufferSize_8u, level)(plan.get(), d, channels, &need));
        EXPECT_EQ(static_cast<size_t>(need), buffer.size());
        // Marked last, after the Init and the size query, so that a later check for changes covers
        // only what a resize call does to the buffer.
        buffer.markPristine();
    }
    static size_t planBytes(RegionSize s, RegionSize d, int level) {
        int32_t p = 0, i = 0;
        EXPECT_EQ(resultOk, qxtest::impl(tables::zebiResizeGetSize_8u, level)(s, d, resampleLinear, 0, &p, &i));
        return static_cast<size_t>(p);
    }
    // The expected work buffer size, written out independently of the library: 64 bytes, one
    // 4-byte entry per column and per row, and two rows of 4-byte samples, each part rounded up to
    // 32 bytes. For a 10x3 tile with 4 channels that is 64 + 64 + 32 + 2 * 160 = 480.
    static size_t bufferBytes(RegionSize d, int channels) {
        auto up = [](int n) { return (n + 31) & ~31; };
        return static_cast<size_t>(64 + up(4 * d.width) + up(4 * d.height) + 2 * up(4 * channels * d.width));
    }
    const qx::ResizePlan& header() { return plan.plan(); }
    // First source index of a tile that starts at destination index `at`. The quotient is rounded
    // to double before it is multiplied, and the order matters: with a ratio of 1/49, at = 49
    // gives a product just under 1 and therefore 0, where exact integer arithmetic would give 1.
    static int32_t origin(const qx::ResizeAxis& a, int32_t at) {
        return static_cast<int32_t>(floor(static_cast<double>(at) *
                                          (static_cast<double>(static_cast<uint32_t>(a.srcReduced)) /
                                           static_cast<double>(static_cast<uint32_t>(a.dstReduced)))));
    }
    int32_t originX(int32_t x) { return origin(header().xAxis, x); }
    int32_t originY(int32_t y) { return origin(header().yAxis, y); }
};

inline int sampleAt(const uint8_t* p, int sampleBytes) {
    if (sampleBytes == 1) return p[0];
    uint16_t v;
    // Copied bytewise because the address of a 16-bit sample need not be even.
    memcpy(&v, p, 2);
    return v;
}

// A source image with one readable pixel (random like the image) around
// every edge, rows `step` bytes apart (negative: row 0 is the last row in
// memory).
struct Source {
    // `step` is the signed distance from a row to the next one down the image, and `originOffset`
    // is where pixel (0, 0) lies in `bytes`. Both are in bytes.
    int width, height, channels, sampleBytes, step;
    std::vector<uint8_t> bytes;
    size_t originOffset;
    Source(const Layout& l, int w, int h, int extra, bool upward, qxtest::Random& rng)
        : width(w), height(h), channels(l.channels), sampleBytes(l.sampleBytes) {
        const int rowBytes = (w + 2) * l.channels * l.sampleBytes;
        const int natural = rowBytes + extra;
        step = upward ? -natural : natural;
        // Room for h + 2 rows, the last one without the extra bytes. A 2x1 one-byte image with
        // extra = 3 has rows of 4 bytes, 7 apart, so 7 * 2 + 4 = 18 bytes, and the ring's last
        // pixel is the last byte of the block.
        bytes.resize(static_cast<size_t>(natural) * static_cast<size_t>(h + 1) + static_cast<size_t>(rowBytes));
        rng.fill(bytes.data(), bytes.size());
        const size_t firstRow = upward ? static_cast<size_t>(natural) * static_cast<size_t>(h + 1) : 0;
        // Pixel (0, 0) is one row and one pixel inside the ring.
        originOffset = static_cast<size_t>(static_cast<ptrdiff_t>(firstRow) + step) +
                       static_cast<size_t>(l.channels * l.sampleBytes);
    }
    // Valid for rows -1 to height and columns -1 to width, which includes the ring. The signed
    // casts are needed because the row, the column and the step can all be negative.
    uint8_t* pixel(int r, int c) {
        return bytes.data() + originOffset + static_cast<ptrdiff_t>(r) * step +
               static_cast<ptrdiff_t>(c) * channels * sampleBytes;
    }
    int sample(int r, int c, int k) { return sampleAt(pixel(r, c) + k * sampleBytes, sampleBytes); }
    void setSample(int r, int c, int k, int v) {
        uint8_t* p = pixel(r, c) + k * sampleBytes;
        if (sampleBytes == 1) {
            p[0] = static_cast<uint8_t>(v);
        } else {
            const uint16_t s = static_cast<uint16_t>(v);
            memcpy(p, &s, 2);
        }
    }
};

// ---- the reference model ---------------------------------------------------------

#if defined(__GNUC__)
__attribute__((target("fma")))
#endif
inline float
fusedMulAdd(float a, float b, float c) {
    // Rounds once, after the addition. The target attribute on this function allows the
    // instruction without building the whole program for it, so the processor must have FMA
    // whenever a caller asks for a fused result.
    return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(a), _mm_set_ss(b), _mm_set_ss(c)));
}

// The difference is rounded to float in both forms. Only the product differs: fused, it enters the
// sum exactly; otherwise it is rounded first, which can change the last bit of the result.
inline float lerpModel(float a, float b, float f, bool fused) {
    const float d = b - a;
    if (fused) return fusedMulAdd(d, f, a);
    const float p = d * f;
    return a + p;
}

// Converts in the current rounding mode, by default to nearest with ties to even, so 2.5 becomes 2
// and 3.5 becomes 4. The result is then clamped to 0..top.
inline int toSample(float v, int top) {
    const int i = _mm_cvtss_si32(_mm_set_ss(v));
    return i < 0 ? 0 : (i > top ? top : i);
}

// Drops 14 fraction bits. Exact halves go up, and an odd whole part lowers the threshold by one
// unit: 8191 gives 0, 8192 gives 1, but 24575, one unit below 1.5, already gives 2.
inline int round14(int s) { return (s + 8192 + ((s >> 14) & 1)) >> 14; }

// The frame counts of a tile under a border value (all zero when every
// side is readable).
struct Counts {
    int top = 0, bottom = 0, left = 0, right = 0;
};
inline Counts tileCounts(const qx::ResizePlan& p, int border, int x, int y, int w, int h) {
    Counts c;
    // With all four border bits set, neighbours may be read on every side, so no row or column
    // needs the frame treatment.
    if ((border & 0xF0) == 0xF0) return c;
    auto pos = [](int v) { return v > 0 ? v : 0; };
    c.top = (border & 0x10) ? 0 : pos(p.yAxis.lowCount - y);
    c.left = (border & 0x40) ? 0 : pos(p.xAxis.lowCount - x);
    // The frame covers the last highCount rows of the destination; subtracting the rows left below
    // the tile gives its share. With dstLen 10, highCount 2, y = 5 and h = 4, one row lies below,
    // so the count is 2 - 1 = 1.
    c.bottom = (border & 0x20) ? 0 : pos(p.yAxis.highCount - (p.yAxis.dstLen - y - h));
    c.right = (border & 0x80) ? 0 : pos(p.xAxis.highCount - (p.xAxis.dstLen - x - w));
    // Each side is limited by itself, so in a very small tile the same row can count as both top
    // and bottom. modelTile tests the top first.
    c.top = c.top < h ? c.top : h;
    c.bottom = c.bottom < h ? c.bottom : h;
    c.left = c.left < w ? c.left : w;
    c.right = c.right < w ? c.right : w;
    return c;
}

inline bool halves(const qx::ResizePlan& p) {
    return p.xAxis.srcLen == 2 * p.xAxis.dstLen && p.yAxis.srcLen == 2 * p.yAxis.dstLen;
}

// The samples of the tile at (x, y) of the requested size, clipped to the
// destination, as the given level must write them: the interpolation
// rules of each path, the frame's one-step interpolations along the edge
// rows and columns, and at level 4 the fused and separately rounded places.
// Src gives channels, sampleBytes and sample(row, column, channel).
template <class Src>
std::vector<int> modelTile(const qx::ResizePlan& p, Src& s, int level, int border, int x, int y,
                                  int width, int height) {
    const int ch = s.channels;
    const int w = width < p.xAxis.dstLen - x ? width : p.xAxis.dstLen - x;
    const int h = height < p.yAxis.dstLen - y ? height : p.yAxis.dstLen - y;
    const bool wide = s.sampleBytes == 2;
    const bool q14 = !wide && p.weightFormat == 1;
    const int top = wide ? 65535 : 255;
    std::vector<int> out(static_cast<size_t>(w * h * ch));
    const int srcW = p.xAxis.srcLen, srcH = p.yAxis.srcLen;
    // Wide samples at exactly half size take a 2x2 average from level 1 up. This path ignores the
    // weights, the index tables and the border; level 0 goes through the general path below.
    if (wide && level >= 1 && halves(p)) {
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j)
                for (int k = 0; k < ch; ++k) {
                    const int r = 2 * (y + i), c = 2 * (x + j);
                    const unsigned sum = static_cast<unsigned>(s.sample(r, c, k) + s.sample(r, c + 1, k) +
                                                               s.sample(r + 1, c, k) + s.sample(r + 1, c + 1, k));
                    // Divides by 4 with ties to even: a sum of 2 (0.5) gives 0, 6 (1.5) gives 2
                    // and 10 (2.5) gives 2.
                    out[static_cast<size_t>((i * w + j) * ch + k)] = static_cast<int>((sum + 1 + ((sum >> 2) & 1)) >> 2);
                }
        return out;
    }
    const Counts n = tileCounts(p, border, x, y, w, h);
    const bool whole = (border & 0xF0) == 0xF0;
    const int rw = whole ? w : w - n.left - n.right;
    const bool fusedLevel = level == 4;
    for (int i = 0; i < h; ++i) {
        const int Y = y + i;
        // Tables are indexed by the position in the whole destination, not in the tile. An entry
        // of -1 makes the model read the ring of the source.
        const int r0 = p.yAxis.indexTable[Y];
        for (int j = 0; j < w; ++j) {
            const int X = x + j;
            const int c0 = p.xAxis.indexTable[X];
            const bool edgeRow = i < n.top || i >= h - n.bottom;
            const bool edgeColumn = j < n.left || j >= w - n.right;
            for (int k = 0; k < ch; ++k) {
                int v = 0;
                if (edgeRow || edgeColumn) {
                    // Rows are tested before columns, so a corner counts as an edge row: it uses
                    // one source row and interpolates only horizontally.
                    if (edgeRow) {
                        const int row = i < n.top ? 0 : srcH - 1;
                        int a = c0, b = c0 + 1;
                        // Where the left or right side is framed, a pair that would reach outside
                        // collapses onto the edge column. On a readable side it stays as it is and
                        // takes the ring pixel.
                        if (n.left > 0 && c0 < 0)
                            a = b = 0;
                        else if (n.right > 0 && c0 > srcW - 2)
                            a = b = srcW - 1;
                        const int sa = s.sample(row, a, k), sb = s.sample(row, b, k);
                        if (q14)
                            v = round14(sa * p.xAxis.q14Weights[2 * X] + sb * p.xAxis.q14Weights[2 * X + 1]);
                        else
                            v = toSample(lerpModel(static_cast<float>(sa), static_cast<float>(sb),
                                                   p.xAxis.floatWeights[X], fusedLevel),
                                         top);
                    } else {
                        const int column = j < n.left ? 0 : srcW - 1;
                        const int sa = s.sample(r0, column, k), sb = s.sample(r0 + 1, column, k);
                        // The y axis holds one weight per row, the x axis a pair per column. With
                        // sa = 100, sb = 200 and weight 4096 the sum is 2048000, which round14
                        // turns into 125.
                        if (q14)
                            v = round14(sa * 16384 + (sb - sa) * p.yAxis.q14Weights[Y]);
                        else
                            v = toSample(lerpModel(static_cast<float>(sa), static_cast<float>(sb),
                                                   p.yAxis.floatWeights[Y], fusedLevel),
                                         top);
                    }
                } else {
                    const int jj = whole ? j : j - n.left;
                    if (q14) {
                        const int w0 = p.xAxis.q14Weights[2 * X], w1 = p.xAxis.q14Weights[2 * X + 1];
                        // The horizontal step keeps 6 of the 14 fraction bits, and the vertical
                        // weight adds 14, hence the final shift by 20 with 524288 as its half.
                        // Samples 100 and 200 at weights of 8192 give h0 = 9600, that is 150 * 64;
                        // with h1 equal, the result is 150.
                        const int h0 = (s.sample(r0, c0, k) * w0 + s.sample(r0, c0 + 1, k) * w1 + 128) >> 8;
                        const int h1 = (s.sample(r0 + 1, c0, k) * w0 + s.sample(r0 + 1, c0 + 1, k) * w1 + 128) >> 8;
                        const int wy = p.yAxis.q14Weights[Y];
                        v = ((16384 - wy) * h0 + wy * h1 + 524288) >> 20;
                        v = v < 0 ? 0 : (v > 255 ? 255 : v);
                    } else {
                        // At level 4 the one-channel horizontal pass fuses only whole groups of 4
                        // pixels, counted from the first column inside the frame. With rw = 10,
                        // pixels 0 to 7 are fused and 8 and 9 are rounded separately.
                        const bool fusedH = fusedLevel && (ch != 1 || jj < rw - rw % 4);
                        // The vertical pass groups samples, not pixels: 5 pixels of 3 channels are
                        // 15 samples, of which the first 12 are fused and the last 3 are not.
                        const int t = ch * jj + k, total = ch * rw;
                        const bool fusedV = fusedLevel && t < total - total % 4;
                        const float fx = p.xAxis.floatWeights[X];
                        const float h0 = lerpModel(static_cast<float>(s.sample(r0, c0, k)),
                                                   static_cast<float>(s.sample(r0, c0 + 1, k)), fx, fusedH);
                        const float h1 = lerpModel(static_cast<float>(s.sample(r0 + 1, c0, k)),
                                                   static_cast<float>(s.sample(r0 + 1, c0 + 1, k)), fx, fusedH);
                        v = toSample(lerpModel(h0, h1, p.yAxis.floatWeights[Y], fusedV), top);
                    }
                }
                out[static_cast<size_t>((i * w + j) * ch + k)] = v;
            }
        }
    }
    return out;
}

// The samples of a destination image region, row after row.
inline std::vector<int> samplesOf(const qxtest::GuardedImage& img, const Layout& l) {
    const std::vector<uint8_t> bytes = img.pixels();
    std::vector<int> out(bytes.size() / static_cast<size_t>(l.sampleBytes));
    for (size_t i = 0; i < out.size(); ++i) {
        if (l.sampleBytes == 1) {
            out[i] = bytes[i];
        } else {
            uint16_t v;
            memcpy(&v, &bytes[2 * i], 2);
            out[i] = v;
        }
    }
    return out;
}

// First difference of two sample lists, as a message.
inline ::testing::AssertionResult sameSamples(const std::vector<int>& expected, const std::vector<int>& got,
                                              int rowSamples) {
    // Sizes are compared first because the loop indexes both lists by the length of `got`.
    // `rowSamples` only words the message and counts samples, so it is the width times the
    // channels; it must not be zero.
    if (expected.size() != got.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (size_t i = 0; i < got.size(); ++i)
        if (expected[i] != got[i])
            return ::testing::AssertionFailure() << "sample " << i % static_cast<size_t>(rowSamples) << " of row "
                                                 << i / static_cast<size_t>(rowSamples) << ": got " << got[i]
                                                 << ", expected " << expected[i];
    return ::testing::AssertionSuccess();
}

}  // namespace lineartest

#endif
