// The single-precision 5x5 sharpening row kernels of one and three channels,
// bit for bit: a model that performs every addition in the kernel's own
// order (five-row column sums top to bottom, slid down the rectangle with
// the leaving row subtracted first, and the horizontal sum in the order that
// the layout and the sample's position in the row give) must reproduce the
// output of every level exactly, on samples of widely spread magnitudes
// where the order decides the last bit. To show that the samples do decide
// it, the same model with any one of these orders changed must disagree
// with the kernel's output somewhere.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "qxtest.h"
#include "test_filter_support.h"

namespace {

using filtertest::Buffer;
using filtertest::Image;
using qx::filter::filterLevel;
using qx::filter::rowKernelIndex;

// Where the model departs from the kernel's order (None: nowhere).
enum class Change {
    None,
    ColumnSumBottomUp,     // five-row sums added bottom to top
    SlideAddFirst,         // the entering row added before the leaving one is subtracted
    SlideRecomputed,       // fresh five-row sums for every output row
    C1Blocks,              // C1 samples of the groups of four summed left to right
    C1Tail,                // C1 samples after the groups of four summed as the groups are
    C3EvenHalves,          // C3 first halves of the groups of eight summed as the second halves
    C3OddHalves,           // C3 second halves summed as the first halves
    C3LastGroup,           // C3 group of four after the groups of eight summed as the tail after it
    C3TailAfterGroup,      // C3 samples after that group summed as the group
    C3TailAfterEights,     // C3 tail right after the groups of eight summed as the one after a group of four
};
const Change kChanges[] = {Change::ColumnSumBottomUp, Change::SlideAddFirst,    Change::SlideRecomputed,
                           Change::C1Blocks,          Change::C1Tail,           Change::C3EvenHalves,
                           Change::C3OddHalves,       Change::C3LastGroup,      Change::C3TailAfterGroup,
                           Change::C3TailAfterEights};
const char* changeName(Change c) {
    static const char* names[] = {"none",           "column sums bottom up", "slide adds first",
                                  "slide recomputed", "C1 groups of four",   "C1 tail",
                                  "C3 first halves", "C3 second halves",     "C3 last group of four",
                                  "C3 tail after the group of four", "C3 tail after the groups of eight"};
    return names[static_cast<int>(c)];
}
bool appliesTo(Change c, int ch) {
    if (c == Change::C1Blocks || c == Change::C1Tail) return ch == 1;
    if (c >= Change::C3EvenHalves) return ch == 3;
    return true;
}

// Sample j of row y counted from the rectangle's first sample (j may be
// negative or reach past the row, into the frame).
float sampleAt(const Image<float>& img, int y, int j) {
    float v;
    memcpy(&v, img.address(0, y, 0) + static_cast<ptrdiff_t>(j) * 4, 4);
    return v;
}

// Orders of the horizontal sum of o-2, o-1, o0, o+1, o+2 (o[0] to o[4]).
float forward(const float* o) { return (((o[0] + o[1]) + o[2]) + o[3]) + o[4]; }
float outerPairsFirst(const float* o) { return ((o[0] + o[4]) + (o[1] + o[2])) + o[3]; }
float centreSecond(const float* o) { return (((o[0] + o[2]) + o[1]) + o[3]) + o[4]; }
float centreSecondRightSwapped(const float* o) { return (((o[0] + o[2]) + o[1]) + o[4]) + o[3]; }
float forwardRightSwapped(const float* o) { return (((o[0] + o[1]) + o[2]) + o[4]) + o[3]; }

// The horizontal sum of output sample i of an n-sample row of width pixels.
float horizontalSum(int ch, int i, int n, int width, const float* o, Change change) {
    if (ch == 1) {
        if (i < (width & ~3)) return change == Change::C1Blocks ? forward(o) : outerPairsFirst(o);
        return change == Change::C1Tail ? outerPairsFirst(o) : forward(o);
    }
    const int g = n & ~7;
    if (i < g) {
        if (i % 8 < 4) return change == Change::C3EvenHalves ? forward(o) : centreSecond(o);
        return change == Change::C3OddHalves ? centreSecond(o) : forward(o);
    }
    if (n - g >= 4) {
        if (i < g + 4) return change == Change::C3LastGroup ? forwardRightSwapped(o) : centreSecondRightSwapped(o);
        return change == Change::C3TailAfterGroup ? centreSecondRightSwapped(o) : forwardRightSwapped(o);
    }
    return change == Change::C3TailAfterEights ? forwardRightSwapped(o) : centreSecondRightSwapped(o);
}

// Every output sample of the rectangle, row after row.
std::vector<float> model(const Image<float>& src, int ch, Change change) {
    const int w = src.width(), h = src.height(), n = ch * w, m = ch * (w + 4);
    std::vector<float> sums(m), out;
    auto columnSums = [&](int top) {
        for (int e = 0; e < m; ++e) {
            float r[5];
            for (int k = 0; k < 5; ++k) r[k] = sampleAt(src, top + k, e - 2 * ch);
            sums[e] = change == Change::ColumnSumBottomUp ? (((r[4] + r[3]) + r[2]) + r[1]) + r[0]
                                                          : (((r[0] + r[1]) + r[2]) + r[3]) + r[4];
        }
    };
    columnSums(-2);
    for (int y = 0; y < h; ++y) {
        for (int i = 0; i < n; ++i) {
            const float o[5] = {sums[i], sums[i + ch], sums[i + 2 * ch], sums[i + 3 * ch], sums[i + 4 * ch]};
            out.push_back(sampleAt(src, y, i) * 25.0f - horizontalSum(ch, i, n, w, o, change));
        }
        if (y + 1 == h) break;
        if (change == Change::SlideRecomputed) {
            columnSums(y - 1);
            continue;
        }
        for (int e = 0; e < m; ++e) {
            const float leaving = sampleAt(src, y - 2, e - 2 * ch), entering = sampleAt(src, y + 3, e - 2 * ch);
            sums[e] = change == Change::SlideAddFirst ? (sums[e] + entering) - leaving : (sums[e] - leaving) + entering;
        }
    }
    return out;
}

// Samples of every magnitude from 2^-6 to 2^9 with both signs and full
// 24-bit significands: almost any sum of five of them depends on the order.
float spreadSample(qxtest::Random& rng) {
    const uint32_t u = rng.next();
    uint32_t bits = (u & 0x80000000u) | ((127u - 6u + (u >> 8) % 16u) << 23) | (rng.next() & 0x7FFFFFu);
    float v;
    memcpy(&v, &bits, 4);
    return v;
}

struct Shape {
    int width, height;
    int pad;       // bytes added to every row of both images
    int misalign;  // of the images' first bytes
    bool upward;   // negative steps
};

std::string describe(int ch, const Shape& s) {
    return std::string(ch == 1 ? "C1" : "C3") + " " + std::to_string(s.width) + "x" + std::to_string(s.height) +
           " pad " + std::to_string(s.pad) + " misalign " + std::to_string(s.misalign) + (s.upward ? " upward" : "");
}

std::vector<Shape> shapes() {
    std::vector<Shape> v;
    const int widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 21, 31, 32, 33, 63, 64, 65};
    int k = 0;
    for (int w : widths)
        for (int h : {1, 2, 3, 7}) {
            // Aligned and unaligned rows, odd steps, rows upward in memory.
            const int pad[] = {0, 4, 3, 12};
            const int mis[] = {0, 4, 1, 8};
            v.push_back({w, h, pad[k % 4], mis[(k / 4) % 4], k % 3 == 2});
            ++k;
        }
    return v;
}

TEST(FloatSharpen5x5Orders, EveryLevelFollowsTheOrderOfEveryAddition) {
    const std::vector<Shape> list = shapes();
    qxtest::forEachLevel([&](int level) {
        std::vector<int> disagreements(sizeof kChanges / sizeof kChanges[0], 0);
        uint32_t seed = 7001;
        for (int ch : {1, 3}) {
            const int index = rowKernelIndex(1, 2, true, ch == 1 ? 0 : 1);
            for (const Shape& s : list) {
                qxtest::Random rng(seed++);
                Image<float> src(s.width, s.height, ch, 2, s.pad, s.upward, s.misalign);
                for (int y = -2; y < s.height + 2; ++y)
                    for (int x = -2; x < s.width + 2; ++x)
                        for (int c = 0; c < ch; ++c) src.set(x, y, c, spreadSample(rng));
                Image<float> dst(s.width, s.height, ch, 1, s.pad, s.upward, (s.misalign * 3) % 16);
                rng.fill(dst.bytes().data(), dst.bytes().size());
                const std::vector<uint8_t> before = dst.bytes();
                Buffer work(static_cast<size_t>((ch * 4 * (s.width + 4) + 31) & ~31));
                filterLevel(level).rowKernels[index](src.data(), src.step(), dst.data(), dst.step(), s.width,
                                                     s.height, work.get());

                // The kernel's output against the model, and every byte
                // outside the rectangle's samples as it was.
                const std::vector<float> expect = model(src, ch, Change::None);
                Image<float> view = dst;
                view.bytes() = before;
                size_t k = 0;
                for (int y = 0; y < s.height; ++y)
                    for (int x = 0; x < s.width; ++x)
                        for (int c = 0; c < ch; ++c) view.set(x, y, c, expect[k++]);
                if (dst.bytes() != view.bytes()) {
                    k = 0;
                    std::string where = "outside the rectangle";
                    for (int y = 0; y < s.height && where[0] == 'o'; ++y)
                        for (int i = 0; i < ch * s.width; ++i, ++k)
                            if (memcmp(dst.address(0, y, 0) + 4 * i, &expect[k], 4) != 0) {
                                where = "row " + std::to_string(y) + " sample " + std::to_string(i) + ": got " +
                                        std::to_string(sampleAt(dst, y, i)) + " expected " +
                                        std::to_string(expect[k]);
                                break;
                            }
                    ADD_FAILURE() << describe(ch, s) << ": " << where;
                }
                EXPECT_TRUE(work.guardsIntact()) << describe(ch, s) << ": work buffer";

                // Every changed order disagrees with the kernel on these samples.
                for (size_t c = 0; c < disagreements.size(); ++c) {
                    if (!appliesTo(kChanges[c], ch)) continue;
                    const std::vector<float> other = model(src, ch, kChanges[c]);
                    k = 0;
                    for (int y = 0; y < s.height; ++y)
                        for (int i = 0; i < ch * s.width; ++i, ++k)
                            if (memcmp(dst.address(0, y, 0) + 4 * i, &other[k], 4) != 0) ++disagreements[c];
                }
            }
        }
        for (size_t c = 0; c < disagreements.size(); ++c)
            EXPECT_GT(disagreements[c], 0) << "no sample tells the kernel's order from: " << changeName(kChanges[c]);
    });
}

}  // namespace
