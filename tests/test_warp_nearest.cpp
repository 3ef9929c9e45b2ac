// Nearest-neighbour warp through a plan: the entry checks and tile clipping,
// the border kinds on general and translation plans against a reference
// model, each level's coordinate sequence at half-pixel ties, tiles against
// one call, the turn copies, the smooth-edge pass and concurrent tiles.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <immintrin.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "core.h"
#include "qxtest.h"
#include "test_copy_layout_support.h"
#include "warp/warp_nearest.h"
#include "warp/warp_plan.h"

namespace {

namespace tables = qx::tables;
using qx::RowSpan;
using qx::WarpPlan;
using qx::WarpTranslationRecord;

// ---- the five layouts ------------------------------------------------------------------------

typedef ResultCode(QXIP_CALL* WarpFn8)(const uint8_t*, int32_t, uint8_t*, int32_t, PixelOffset, RegionSize,
                                       const uint8_t*, uint8_t*);
// The 16-bit entries take sample pointers, yet their row steps are still counted in bytes, just as
// in the 8-bit ones.
typedef ResultCode(QXIP_CALL* WarpFn16)(const uint16_t*, int32_t, uint16_t*, int32_t, PixelOffset, RegionSize,
                                        const uint8_t*, uint8_t*);

// One pixel format under test. px is the size of a whole pixel in bytes, so px / channels is the
// size of one sample. sampleType is the code that build hands to the plan and that warp uses to
// pick the 8-bit or 16-bit entry.
struct Layout {
    const char* name;
    int px, channels, sampleType;
    int32_t maxValue;
};
// The order matters: tests take layouts[0] as the one-channel 8-bit format and layouts[1] as the
// three-channel one, and ChecksInOrderWriteNothing relies on their channel counts being different.
const Layout layouts[] = {
    {"8u C1", 1, 1, 1, 255}, {"8u C3", 3, 3, 1, 255}, {"8u C4", 4, 4, 1, 255},
    {"16u C1", 2, 1, 5, 65535}, {"16u C3", 6, 3, 5, 65535},
};

// Calls the entry of one level for one layout, so that the tests can loop over layouts with
// untyped pointers. srcStep and dstStep are in bytes, dst is the address of the tile's first
// pixel, and off is that pixel's place in the plan's destination.
ResultCode warp(int level, const Layout& l, const void* src, int32_t srcStep, void* dst, int32_t dstStep,
                PixelOffset off, RegionSize size, const uint8_t* plan, uint8_t* buffer) {
    // Sample type 1 means the 8-bit entries; any other type falls through to the 16-bit ones,
    // where a channel count other than 1 selects C3.
    if (l.sampleType == 1) {
        WarpFn8 fn = l.channels == 1   ? qxtest::impl(tables::zebiWarpAffineNearest_8u_C1R, level)
                     : l.channels == 3 ? qxtest::impl(tables::zebiWarpAffineNearest_8u_C3R, level)
                                       : qxtest::impl(tables::zebiWarpAffineNearest_8u_C4R, level);
        return fn(static_cast<const uint8_t*>(src), srcStep, static_cast<uint8_t*>(dst), dstStep, off, size, plan,
                  buffer);
    }
    WarpFn16 fn = l.channels == 1 ? qxtest::impl(tables::zebiWarpAffineNearest_16u_C1R, level)
                                  : qxtest::impl(tables::zebiWarpAffineNearest_16u_C3R, level);
    return fn(static_cast<const uint16_t*>(src), srcStep, static_cast<uint16_t*>(dst), dstStep, off, size, plan,
              buffer);
}

// Two rows of three coefficients: c[0] gives x and c[1] gives y, each as a * x + b * y + shift.
// The struct lets an array be returned and stored by value.
struct Matrix {
    double c[2][3];
};
Matrix mat(double c00, double c01, double c02, double c10, double c11, double c12) {
    return Matrix{{{c00, c01, c02}, {c10, c11, c12}}};
}

// A rotation by `angle` degrees about (cx, cy), then a shift by (dx, dy).
Matrix rotationAbout(double cx, double cy, double angle, double dx, double dy) {
    // The rotate shift is what brings (cx, cy) back to its place after a turn about the origin.
    // The translation is applied last, so adding dx and dy to it moves the turned image by just
    // that much.
    double m[2][3], xs, ys;
    qxtest::impl(tables::zebiGetRotateShift, 0)(cx, cy, angle, &xs, &ys);
    qxtest::impl(tables::zebiGetRotateTransform, 0)(angle, xs + dx, ys + dy, m);
    Matrix mm;
    memcpy(mm.c, m, sizeof m);
    return mm;
}

// A plan's bytes with typed views of them. The header holds pointers into the buffer (translation,
// innerSpans, outerSpans), and copying a Plan copies those addresses unchanged. A copy such as
// badTag therefore still reads the records of the plan it came from, which has to outlive it.
struct Plan {
    std::vector<uint8_t> bytes;
    Plan() : bytes(1 << 16, 0) {}
    uint8_t* data() { return bytes.data(); }
    WarpPlan& header() { return *reinterpret_cast<WarpPlan*>(bytes.data()); }
    // The record sits at byte 312, the same offset at which handPlan places its row spans, so a
    // hand-made plan can hold one or the other but not both there.
    WarpTranslationRecord& record() { return *reinterpret_cast<WarpTranslationRecord*>(bytes.data() + 312); }
};

// Runs the plan init of one level. Direction 1 is used with matrices that map destination to
// source, as in exactCases; the rotations are passed with direction 0. The return value is the
// init's own code, and callers check it before they use the plan.
ResultCode build(int level, Plan& p, const Layout& l, RegionSize src, RegionSize dst, const Matrix& m, int direction,
                 int border, const double* value = nullptr, int smooth = 0) {
    // Without border values the init receives four zeros, enough for the widest layout, instead of
    // a null pointer.
    static const double zeros[4] = {0, 0, 0, 0};
    return qxtest::impl(tables::zebiWarpAffineNearestInit, level)(src, dst, l.sampleType, m.c, direction, l.channels,
                                                                   border, value ? value : zeros, smooth, p.data());
}

// An image of whole pixels with a byte stride; every pixel distinct.
struct Image {
    // w and h are in pixels; px and step are in bytes.
    int w, h, px, step;
    std::vector<uint8_t> bytes;
    // The padding is doubled, which keeps the step even for the 16-bit layouts, whose entries
    // refuse odd steps. For 16u C3 and 17 columns the step is 17 * 6 + 2 * 3 = 108.
    Image(int w_, int h_, int px_, int pad = 3) : w(w_), h(h_), px(px_), step(w_ * px_ + pad * 2), bytes() {
        // Sixteen spare bytes follow the last row. They take part in the tests that compare the
        // whole vector, so a write just past the image shows up.
        bytes.assign(static_cast<size_t>(step) * h + 16, 0);
    }
    // x may equal w: the result is then the first padding byte of the row, which the padding
    // checks use.
    uint8_t* at(int x, int y) { return bytes.data() + static_cast<size_t>(y) * step + static_cast<size_t>(x) * px; }
    const uint8_t* at(int x, int y) const {
        return bytes.data() + static_cast<size_t>(y) * step + static_cast<size_t>(x) * px;
    }
    // Padding and spare bytes are filled as well as the pixels, so a stray write is likely to
    // change something that a whole-buffer comparison sees.
    void randomize(uint32_t seed) {
        qxtest::Random rng(seed);
        rng.fill(bytes.data(), bytes.size());
    }
};

// ---- the reference model -----------------------------------------------------------------------

// Which pixels each kind writes and with which source pixel, for matrices whose
// products and sums are exact: the source pixel under the destination centre,
// halves rounding up, indices clamped outside the covered area.
enum class Kind { transparent, replicate, constant, prefilled };

// What a border mode does on a general plan and on a translation plan.
Kind kindOf(int mode, bool translation) {
    // The low four bits choose the kind and the next four are flags. Mode 0x16, for instance, is
    // kind 6 with flag 0x10.
    const int kind = mode & 0xF, flags = mode & 0xF0;
    if (translation) {
        // On a translation plan a flag switches the border fill off: mode 6 fills with the
        // constant, while 0x16 leaves the uncovered pixels as they were.
        if (flags == 0 && kind == 6) return Kind::constant;
        if (flags == 0 && kind == 1) return Kind::replicate;
        return Kind::transparent;
    }
    // With all four flag bits set only kind 6 still touches uncovered pixels, and it fills them
    // without the half-pixel rim that the plain constant kind takes from the source. Thus 0xF6 is
    // prefilled, while 0xF1 and 0xF0 are transparent.
    if (flags == 0xF0) return kind == 6 ? Kind::prefilled : Kind::transparent;
    return kind == 6 ? Kind::constant : kind == 7 ? Kind::transparent : Kind::replicate;
}

// Rounds 2.5 to 3 and -0.5 to 0. When v + 0.5 is negative the result is cut toward zero, as a
// conversion to integer would do; the caller's clamp to index 0 makes the two ways of rounding
// negatives equal.
int32_t roundHalfUp(double v) { return static_cast<int32_t>(v + 0.5 >= 0 ? floor(v + 0.5) : -floor(-(v + 0.5))); }

// Compares each pixel of got with the model. back maps destination to source, before holds the
// destination as it was ahead of the call, and x0 to x1 and y0 to y1 are the tile's inclusive
// bounds.
void expectReference(const Image& src, const Image& before, const Image& got, const Matrix& back, Kind kind,
                     const uint8_t* border, int x0, int y0, int x1, int y1, const char* what) {
    // Both loops stop at five mismatches, so that a broken level does not flood the log.
    int bad = 0;
    for (int y = 0; y < got.h && bad < 5; ++y) {
        for (int x = 0; x < got.w && bad < 5; ++x) {
            const uint8_t* want;
            const bool inTile = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            const double u = back.c[0][0] * x + back.c[0][1] * y + back.c[0][2];
            const double v = back.c[1][0] * x + back.c[1][1] * y + back.c[1][2];
            // Covered in the strict sense: the point lies between the centres of the first and
            // last source pixels. For a source 17 wide, u runs from 0 to 16.
            const bool inner = u >= 0 && u <= src.w - 1 && v >= 0 && v <= src.h - 1;
            // The same area widened by half a pixel, so u runs from -0.5 to 16.5 for 17 columns.
            // Only the constant kind takes source pixels from this rim.
            const bool outer = u >= -0.5 && u <= src.w - 0.5 && v >= -0.5 && v <= src.h - 0.5;
            // The clamp below is needed even inside the wider area: u = 16.5 rounds to 17, one
            // past the last column, and must read column 16.
            int sx = roundHalfUp(u), sy = roundHalfUp(v);
            sx = sx < 0 ? 0 : sx > src.w - 1 ? src.w - 1 : sx;
            sy = sy < 0 ? 0 : sy > src.h - 1 ? src.h - 1 : sy;
            // A pixel outside the tile must keep its old bytes whatever the border kind, so this
            // test comes first.
            if (!inTile)
                want = before.at(x, y);
            else if (kind == Kind::replicate || inner || (kind == Kind::constant && outer))
                want = src.at(sx, sy);
            else if (kind == Kind::constant || kind == Kind::prefilled)
                want = border;
            else
                want = before.at(x, y);
            if (memcmp(got.at(x, y), want, got.px) != 0) {
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") source (" << u << ", " << v << ")";
                ++bad;
            }
        }
    }
}

// A named geometry: a matrix and the two image sizes. The tests pass the matrix with direction 1
// and give the same matrix to the reference model, so no inverse enters the expected values.
struct Case {
    const char* what;
    Matrix m;  // destination to source
    RegionSize src, dst;
};

// Exact matrices: shifts, the three quarter turns, a mirror, scalings and a
// shear with dyadic coefficients.
const Case exactCases[] = {
    {"shift (3, -2)", mat(1, 0, -3, 0, 1, 2), {17, 11}, {23, 19}},
    {"shift out", mat(1, 0, 40, 0, 1, 0), {17, 11}, {23, 19}},
    {"quarter turn", mat(0, 1, 0, -1, 0, 16), {17, 11}, {23, 19}},
    {"half turn", mat(-1, 0, 16, 0, -1, 10), {17, 11}, {23, 19}},
    {"three-quarter turn", mat(0, -1, 10, 1, 0, -2), {17, 11}, {23, 19}},
    {"mirror", mat(-1, 0, 18, 0, 1, 1), {17, 11}, {23, 19}},
    {"scale by two", mat(0.5, 0, 0.25, 0, 0.5, -1.5), {17, 11}, {40, 30}},
    {"dyadic shear", mat(0.75, -0.5, 3.25, 0.5, 0.75, -2.5), {17, 11}, {31, 27}},
};

// On a general plan kindOf sorts these into replicate (1, 0x11, 0x41), constant (6, 0x16),
// prefilled (0xF6) and transparent (7, 0xF0, 0x17, 0xE7, 0xF1). On a translation plan only 1 and 6
// fill the border.
const int borderModes[] = {1, 6, 7, 0xF0, 0x17, 0xE7, 0x16, 0xF6, 0x11, 0x41, 0xF1};

TEST(WarpNearest, ExactMatricesFollowTheReferenceForEveryKindAndLayout) {
    // The fractions make the border's rounding visible: 200.5 and 3.5 are ties.
    const double value[4] = {11.4, 200.5, 3.5, 99};
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts) {
            uint8_t border[8];
            for (int i = 0; i < l.channels; ++i) {
                // The values after rounding to nearest with ties to even: 11.4 gives 11, 200.5
                // gives 200 and 3.5 gives 4. Rounding halves up would give 201.
                const int32_t b[4] = {11, 200, 4, 99};
                // An 8-bit layout stores one byte per channel; a 16-bit one stores the low two
                // bytes of the integer, which come first on this little-endian platform.
                if (l.px / l.channels == 1) border[i] = static_cast<uint8_t>(b[i]);
                else memcpy(border + 2 * i, &b[i], 2);
            }
            for (const Case& c : exactCases) {
                for (const int mode : borderModes) {
                    Plan p;
                    // The plan is built by the same level that runs it, so each level's init is
                    // under test together with its warp.
                    const ResultCode init = build(level, p, l, c.src, c.dst, c.m, 1, mode, value);
                    ASSERT_GE(init, 0) << c.what;
                    // The destination gets wider padding than the source, so mixing up the two
                    // steps would put rows in the wrong place.
                    Image src(c.src.width, c.src.height, l.px), dst(c.dst.width, c.dst.height, l.px, 5);
                    src.randomize(7);
                    dst.randomize(9);
                    const Image before = dst;
                    uint8_t buffer[128];
                    const ResultCode r = warp(level, l, src.bytes.data(), src.step, dst.bytes.data(), dst.step,
                                              PixelOffset{0, 0}, c.dst, p.data(), buffer);
                    std::string what = std::string(l.name) + " " + c.what + " border " + std::to_string(mode);
                    // Whether the translation rules apply is read from the finished plan, because
                    // the init decides that and not the test.
                    const Kind kind = kindOf(mode, p.header().translation != nullptr);
                    // When the init found no overlap, the warp must report the same code and leave
                    // the destination alone, even for the modes that otherwise fill the border.
                    if (init == resultNoOverlap) {
                        EXPECT_EQ(r, resultNoOverlap) << what;
                        EXPECT_EQ(dst.bytes, before.bytes) << what;
                        continue;
                    }
                    EXPECT_EQ(r, 0) << what;
                    // The call covered the whole destination, so the inclusive tile bounds are its
                    // first and last pixels.
                    expectReference(src, before, dst, c.m, kind, border, 0, 0, c.dst.width - 1, c.dst.height - 1,
                                    what.c_str());
                    // Bytes outside the destination rows stay (the padding of each row).
                    for (int y = 0; y < dst.h; ++y)
                        EXPECT_EQ(memcmp(dst.at(dst.w, y), before.at(dst.w, y), dst.step - dst.w * l.px), 0) << what;
                }
            }
        }
    });
}

// Tiles of any shape give the pixels of one call where no tie occurs.
TEST(WarpNearest, TilesGiveThePixelsOfOneCall) {
    // Warps each case once as a whole and then again in four tilings, each from the same starting
    // bytes.
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts) {
            for (const Case& c : exactCases) {
                for (int mode : {1, 6, 7, 0x16, 0xF0}) {
                    Plan p;
                    const double value[4] = {1, 2, 3, 4};
                    ASSERT_GE(build(level, p, l, c.src, c.dst, c.m, 1, mode, value), 0);
                    Image src(c.src.width, c.src.height, l.px), whole(c.dst.width, c.dst.height, l.px);
                    src.randomize(3);
                    whole.randomize(4);
                    // The copy is taken before the warp changes whole, so both start from the same
                    // random bytes. Without that, transparent modes would differ in the pixels
                    // they leave alone.
                    Image tiled = whole;
                    uint8_t buffer[128];
                    warp(level, l, src.bytes.data(), src.step, whole.bytes.data(), whole.step, PixelOffset{0, 0},
                         c.dst, p.data(), buffer);
                    // Widths and heights are used in pairs, which gives tiles of 1x64, 5x3, 7x1
                    // and 64x2: single columns, small blocks, single rows and strips wider than
                    // the images.
                    const int tw[] = {1, 5, 7, 64}, th[] = {64, 3, 1, 2};
                    for (int t = 0; t < 4; ++t) {
                        // Each tiling begins with a fresh destination, so pixels written by the
                        // tiling before cannot hide a gap.
                        Image out = tiled;
                        for (int y = 0; y < c.dst.height; y += th[t])
                            for (int x = 0; x < c.dst.width; x += tw[t]) {
                                // The pointer goes to the tile's own first pixel while the offset
                                // says where that pixel lies in the plan; the two have to move
                                // together.
                                const ResultCode r = warp(level, l, src.bytes.data(), src.step, out.at(x, y), out.step,
                                                          PixelOffset{x, y}, RegionSize{tw[t], th[t]}, p.data(), buffer);
                                // Tiles keep their full size at the right and bottom edges, so
                                // clipping is expected: with 23 columns and tiles of 5, the last
                                // one starts at 20 and would reach 24.
                                ASSERT_TRUE(r == 0 || r == resultTileClipped || r == resultNoOverlap) << r;
                            }
                        // Padding is compared too, so a clipped tile must not write beyond the
                        // row's last pixel.
                        EXPECT_EQ(out.bytes, whole.bytes) << l.name << " " << c.what << " border " << mode << " tiles "
                                                           << tw[t] << "x" << th[t];
                    }
                }
            }
        }
    });
}

// ---- entry checks --------------------------------------------------------------------------------

TEST(WarpNearest, ChecksInOrderWriteNothing) {
    // Most of these calls carry more than one bad argument, and the code returned shows which
    // check comes first. Changing the order of the checks in an entry breaks these expectations
    // even if each single check still works.
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts) {
            Plan p, other;
            ASSERT_EQ(build(level, p, l, {20, 10}, {100, 80}, mat(1, 0.25, -2, 0, 1, 1.5), 1, 6), 0);
            // A plan for another channel count: the one-channel layouts get the 8-bit
            // three-channel format, the others the 8-bit one-channel format.
            const Layout& foreign = l.channels == 1 ? layouts[1] : layouts[0];
            ASSERT_EQ(build(level, other, foreign, {20, 10}, {100, 80}, mat(1, 0.25, -2, 0, 1, 1.5), 1, 6), 0);
            Image src(20, 10, l.px), dst(100, 80, l.px);
            src.randomize(1);
            dst.randomize(2);
            const std::vector<uint8_t> before = dst.bytes;
            uint8_t buf[128];
            auto call = [&](const void* s, int ss, void* d, int ds, PixelOffset o, RegionSize z, const uint8_t* pl,
                            uint8_t* b) { return warp(level, l, s, ss, d, ds, o, z, pl, b); };
            const uint8_t* S = src.bytes.data();
            uint8_t* D = dst.bytes.data();
            const int ss = src.step, ds = dst.step;
            // The copy keeps valid contents apart from the one field changed next, so only the tag
            // can cause the refusal.
            Plan badTag = p;
            badTag.header().tag = 0x4B617395;
            // The source is null as well, so the plan's tag is looked at before the source
            // pointer.
            EXPECT_EQ(call(nullptr, ss, D, ds, {0, 0}, {4, 4}, badTag.data(), buf), resultBadPlan) << l.name;
            // A null plan has to be caught before its tag is read. The work buffer and the
            // destination are tested on their own in the next two calls.
            EXPECT_EQ(call(S, ss, D, ds, {0, 0}, {4, 4}, nullptr, buf), resultNullPointer);
            EXPECT_EQ(call(S, ss, D, ds, {0, 0}, {4, 4}, p.data(), nullptr), resultNullPointer);
            EXPECT_EQ(call(S, ss, nullptr, ds, {0, 0}, {4, 4}, p.data(), buf), resultNullPointer);
            // An empty size wins over a plan made for another layout: this one is of the wrong
            // kind, yet the answer is that there is nothing to do.
            EXPECT_EQ(call(S, ss, D, ds, {0, 0}, {0, 0}, other.data(), buf), resultNothingToDo);
            EXPECT_EQ(call(S, ss, D, ds, {0, 0}, {0, 7}, p.data(), buf), resultNothingToDo);
            // A zero height also comes ahead of the offset check, since x = -5 alone would be out
            // of range.
            EXPECT_EQ(call(S, ss, D, ds, {-5, 0}, {7, 0}, p.data(), buf), resultNothingToDo);
            // A zero width does not excuse a negative height: this is a bad size and not an empty
            // one.
            EXPECT_EQ(call(S, ss, D, ds, {0, 0}, {0, -1}, p.data(), buf), resultBadSize);
            // With a foreign plan the layout mismatch is reported ahead of the negative width,
            // although the 0 x 0 call above got past that same plan.
            EXPECT_EQ(call(S, ss, D, ds, {0, 0}, {-1, 0}, other.data(), buf), resultBadPlan);
            EXPECT_EQ(call(S, ss, D, ds, {0, 0}, {-1, -1}, p.data(), buf), resultBadSize);
            if (l.sampleType == 5) {
                // Odd byte steps cannot address 16-bit samples row by row, so either odd step
                // alone is refused.
                EXPECT_EQ(call(S, 1001, D, ds, {0, 0}, {4, 4}, p.data(), buf), resultBadStep);
                EXPECT_EQ(call(S, ss, D, 601, {0, 0}, {4, 4}, p.data(), buf), resultBadStep);
                EXPECT_EQ(call(S, ss, D, ds, {-1, 0}, {4, 4}, p.data(), buf), resultOutOfRange);
            }
            EXPECT_EQ(call(S, ss, D, ds, {-1, 0}, {4, 4}, p.data(), buf), resultOutOfRange);
            // The destination is 100 x 80, so column 100 and row 80 are the first ones outside. A
            // tile must start inside, though it may reach beyond the edge.
            EXPECT_EQ(call(S, ss, D, ds, {100, 0}, {4, 4}, p.data(), buf), resultOutOfRange);
            EXPECT_EQ(call(S, ss, D, ds, {0, 80}, {4, 4}, p.data(), buf), resultOutOfRange);
            // Mode 0x70 has a flag pattern that is not accepted. Mode 0x106 has the valid value 6
            // in its low byte, so it is refused only if the bits above that byte are examined too.
            Plan badMode = p;
            badMode.header().borderMode = 0x70;
            EXPECT_EQ(call(S, ss, D, ds, {0, 0}, {4, 4}, badMode.data(), buf), resultBadBorder);
            badMode.header().borderMode = 0x106;
            EXPECT_EQ(call(S, ss, D, ds, {0, 0}, {4, 4}, badMode.data(), buf), resultBadBorder);
            Plan status = p;
            // A stored status is handed back by the warp, but the call after the next shows that
            // an offset out of range is reported ahead of it.
            status.header().status = resultNoOverlap;
            EXPECT_EQ(call(S, ss, D, ds, {0, 0}, {4, 4}, status.data(), buf), resultNoOverlap);
            EXPECT_EQ(call(S, ss, D, ds, {100, 0}, {4, 4}, status.data(), buf), resultOutOfRange);
            // The init accepts these sample types and returns 0, yet the entries tested here must
            // refuse the resulting plans, so the sample type is compared as well as the channel
            // count.
            for (int t : {7, 13, 19}) {
                Plan typed;
                ASSERT_EQ(qxtest::impl(tables::zebiWarpAffineNearestInit, level)(
                              RegionSize{20, 10}, RegionSize{100, 80}, t, mat(1, 0, 0.5, 0, 1, 0).c, 1, l.channels, 1,
                              nullptr, 0, typed.data()),
                          0);
                EXPECT_EQ(call(S, ss, D, ds, {0, 0}, {4, 4}, typed.data(), buf), resultBadPlan);
            }
            // A plan whose quadrangle test failed has a zero tag.
            Plan failed;
            // The scale of 1e-9 makes the init fail with -56, and what it leaves in the buffer
            // must not pass for a plan.
            ASSERT_EQ(build(level, failed, l, {4, 4}, {10, 10}, mat(1e-9, 0, 0, 0, 1e-9, 0), 1, 1), -56);
            EXPECT_EQ(call(S, ss, D, ds, {0, 0}, {4, 4}, failed.data(), buf), resultBadPlan);
            // This has to come before the calls below, which succeed and do write.
            EXPECT_EQ(dst.bytes, before) << l.name;
            if (l.sampleType == 5) {
                // A step of zero is legal: each source row is then read from the same memory.
                EXPECT_EQ(call(S, 0, D, ds, {0, 0}, {4, 4}, p.data(), buf), 0);
                // A negative step reads the source upwards from stored row 8. The tile's four rows
                // ask for source row 3 + 1.5 + 0.5 = 5 at most, which lies in stored row 3, so the
                // reads stay inside the image.
                EXPECT_EQ(call(S + 8 * ss, -ss, D, ds, {0, 0}, {4, 4}, p.data(), buf), 0);
            } else {
                // For 8-bit samples an odd step is accepted. The tile has a single row, so the
                // large step never takes effect.
                EXPECT_EQ(call(S, ss, D, 1001, {0, 0}, {1, 1}, p.data(), buf), 0);
            }
        }
    });
}

// Odd row steps: every 8-bit layout warps with them (each pixel as with
// even steps, the odd padding bytes untouched); the 16-bit layouts refuse
// them after the size checks and before the offset, status and border tests.
TEST(WarpNearest, OddStepsWarpEightBitImagesAndAreRefusedForSixteenBit) {
    // W and H are the source size, w and h the destination size.
    const int W = 21, H = 13, w = 29, h = 23;
    const Matrix mm = rotationAbout(10, 6, 33, 5, 4);
    const double value[4] = {11, 22, 33, 44};
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts) {
            for (int mode : {1, 6, 7, 0x16, 0xF0}) {
                Plan p;
                ASSERT_EQ(build(level, p, l, {W, H}, {w, h}, mm, 0, mode, value), 0);
                // These two images give the result that the re-stepped copies are compared with.
                Image evenSrc(W, H, l.px, 4), evenDst(w, h, l.px, 4);
                evenSrc.randomize(71);
                evenDst.randomize(72);
                // The same pixels in images whose steps are odd (one byte of padding per row).
                Image oddSrc(W, H, l.px, 0), oddDst(w, h, l.px, 0);
                // The step is changed after construction, so the buffer has to be laid out again
                // before at() is used. The 16-bit layouts get 21 * 2 + 1 = 43 and 29 * 2 + 3 = 61
                // for one channel, both odd.
                oddSrc.step = W * l.px + 1;
                oddDst.step = w * l.px + 3;
                // The fill bytes 0x5A and 0xA5 give the padding known contents; only the pixels
                // are copied over them.
                oddSrc.bytes.assign(static_cast<size_t>(oddSrc.step) * H + 16, 0x5A);
                oddDst.bytes.assign(static_cast<size_t>(oddDst.step) * h + 16, 0xA5);
                for (int y = 0; y < H; ++y) memcpy(oddSrc.at(0, y), evenSrc.at(0, y), static_cast<size_t>(W) * l.px);
                for (int y = 0; y < h; ++y) memcpy(oddDst.at(0, y), evenDst.at(0, y), static_cast<size_t>(w) * l.px);
                // Taken after the pixels are copied in, so that it serves both the padding check
                // of the 8-bit layouts and the nothing-written check of the 16-bit ones.
                const std::vector<uint8_t> oddBefore = oddDst.bytes;
                uint8_t buf[128];
                const ResultCode even = warp(level, l, evenSrc.bytes.data(), evenSrc.step, evenDst.bytes.data(),
                                             evenDst.step, {0, 0}, {w, h}, p.data(), buf);
                ASSERT_EQ(even, 0) << l.name << " mode " << mode;
                const ResultCode odd = warp(level, l, oddSrc.bytes.data(), oddSrc.step, oddDst.bytes.data(),
                                            oddDst.step, {0, 0}, {w, h}, p.data(), buf);
                if (l.sampleType == 1) {
                    ASSERT_EQ(odd, 0) << l.name << " mode " << mode;
                    for (int y = 0; y < h; ++y)
                        ASSERT_EQ(memcmp(oddDst.at(0, y), evenDst.at(0, y), static_cast<size_t>(w) * l.px), 0)
                            << l.name << " mode " << mode << " row " << y;
                    // Turns the byte index back into a row and a column in bytes. A row of h or
                    // more means the spare bytes after the image, and a column past the pixels
                    // means padding.
                    for (size_t i = 0; i < oddDst.bytes.size(); ++i) {
                        const size_t y = i / static_cast<size_t>(oddDst.step), x = i % static_cast<size_t>(oddDst.step);
                        if (y >= static_cast<size_t>(h) || x >= static_cast<size_t>(w) * l.px) {
                            ASSERT_EQ(oddDst.bytes[i], oddBefore[i]) << l.name << " padding byte " << i;
                        }
                    }
                    // What follows concerns the refusal of odd steps, which applies to the 16-bit
                    // layouts only.
                    continue;
                }
                EXPECT_EQ(odd, resultBadStep) << l.name;
                EXPECT_EQ(oddDst.bytes, oddBefore) << l.name;
                // Each step on its own, and the order around the step test.
                const uint8_t* S = evenSrc.bytes.data();
                // The destination has the odd layout while ds is the other image's step. Each call
                // below must be refused, so the mismatch is never used for a write.
                uint8_t* D = oddDst.bytes.data();
                const int ss = evenSrc.step, ds = evenDst.step;
                // One odd step at a time: the source's, the destination's, and a negative one,
                // whose lowest bit must be tested just the same.
                EXPECT_EQ(warp(level, l, S, ss + 1, D, ds, {0, 0}, {4, 4}, p.data(), buf), resultBadStep);
                EXPECT_EQ(warp(level, l, S, ss, D, ds - 1, {0, 0}, {4, 4}, p.data(), buf), resultBadStep);
                EXPECT_EQ(warp(level, l, S, -ss - 1, D, ds, {0, 0}, {4, 4}, p.data(), buf), resultBadStep);
                // Steps of 1 are odd for both images, so any other code returned means that the
                // check in question ran ahead of the step test. An empty size, a negative size and
                // a foreign plan do so.
                EXPECT_EQ(warp(level, l, S, 1, D, 1, {0, 0}, {0, 4}, p.data(), buf), resultNothingToDo);
                EXPECT_EQ(warp(level, l, S, 1, D, 1, {0, 0}, {-1, 4}, p.data(), buf), resultBadSize);
                Plan foreign = p;
                // Changing the channel count in the header is enough to make the plan belong to
                // another layout.
                foreign.header().channels = l.channels == 1 ? 3 : 1;
                EXPECT_EQ(warp(level, l, S, 1, D, 1, {0, 0}, {4, 4}, foreign.data(), buf), resultBadPlan);
                // From here on the step test wins over the second error: an offset out of range, a
                // stored status and a bad border mode.
                EXPECT_EQ(warp(level, l, S, 1, D, 1, {-1, 0}, {4, 4}, p.data(), buf), resultBadStep);
                EXPECT_EQ(warp(level, l, S, 1, D, 1, {w, 0}, {4, 4}, p.data(), buf), resultBadStep);
                Plan status = p;
                status.header().status = resultNoOverlap;
                EXPECT_EQ(warp(level, l, S, 1, D, 1, {0, 0}, {4, 4}, status.data(), buf), resultBadStep);
                Plan badMode = p;
                badMode.header().borderMode = 0x70;
                EXPECT_EQ(warp(level, l, S, 1, D, 1, {0, 0}, {4, 4}, badMode.data(), buf), resultBadStep);
                // None of the refused calls may have written through the destination pointer.
                EXPECT_EQ(oddDst.bytes, oddBefore) << l.name;
            }
        }
    });
}

// A tile may reach past the plan's destination. It is then cut to the part inside, and the call
// says so with its own code while still writing that part.
TEST(WarpNearest, TilesAreClippedToThePlanDestination) {
    qxtest::forEachLevel([&](int level) {
        const Layout& l = layouts[0];
        Plan p;
        // Doubles a 50 x 40 source to 100 x 80 with the replicate border, so each destination
        // pixel is written.
        ASSERT_EQ(build(level, p, l, {50, 40}, {100, 80}, mat(0.5, 0, 0, 0, 0.5, 0), 1, 1), 0);
        Image src(50, 40, 1), dst(100, 80, 1), ref(100, 80, 1);
        src.randomize(5);
        uint8_t buf[128];
        ASSERT_EQ(warp(level, l, src.bytes.data(), src.step, ref.bytes.data(), ref.step, {0, 0}, {100, 80}, p.data(),
                       buf), 0);
        // The last pixel alone and a tile ending at column 90 + 10 = 100 both fit exactly, so they
        // must not be reported as clipped.
        EXPECT_EQ(warp(level, l, src.bytes.data(), src.step, dst.at(99, 79), dst.step, {99, 79}, {1, 1}, p.data(), buf), 0);
        EXPECT_EQ(warp(level, l, src.bytes.data(), src.step, dst.at(90, 0), dst.step, {90, 0}, {10, 80}, p.data(), buf), 0);
        // The wider tile writes only the ten columns inside the destination.
        std::vector<uint8_t> big(static_cast<size_t>(dst.step) * 80 + 64, 0xEE);
        // Column 90 + 11 = 101 is one too many. The spare buffer uses the same step, so its byte
        // 10 in each row stands for the column outside and must keep 0xEE.
        EXPECT_EQ(warp(level, l, src.bytes.data(), src.step, big.data(), dst.step, {90, 0}, {11, 80}, p.data(), buf),
                  resultTileClipped);
        for (int y = 0; y < 80; ++y) {
            EXPECT_EQ(memcmp(big.data() + y * dst.step, ref.at(90, y), 10), 0);
            EXPECT_EQ(big[y * dst.step + 10], 0xEE);
        }
        // Rows 70 to 89 are asked for and rows 70 to 79 exist; those ten must match the single
        // full call.
        EXPECT_EQ(warp(level, l, src.bytes.data(), src.step, dst.at(0, 70), dst.step, {0, 70}, {100, 20}, p.data(), buf),
                  resultTileClipped);
        for (int y = 70; y < 80; ++y) EXPECT_EQ(memcmp(dst.at(0, y), ref.at(0, y), 100), 0);
    });
}

// Checks how a double border value becomes a sample: it is rounded in the processor's current mode
// and then limited to the sample's range.
TEST(WarpNearest, BorderValuesRoundInTheCurrentModeAndSaturate) {
    // The ties 2.5 and 3.5 go to the even neighbours 2 and 4. The value 255.6 rounds to 256, which
    // fits 16 bits but is limited to 255 for 8 bits. Negative values and NaN become 0.
    const struct { double v; int32_t u8, u16; } cases[] = {
        {2.5, 2, 2}, {3.5, 4, 4}, {-0.4, 0, 0}, {-3, 0, 0}, {255.4, 255, 255}, {255.6, 255, 256}, {70000, 255, 65535},
        {NAN, 0, 0},
    };
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts) {
            for (const auto& c : cases) {
                const double value[4] = {c.v, c.v, c.v, c.v};
                Plan p;
                // A shift that misses the destination: every tile pixel keeps the prefill.
                ASSERT_EQ(build(level, p, l, {8, 8}, {12, 9}, mat(1, 0, 100.5, 0, 1, 0), 1, 6, value), 0);
                Image src(8, 8, l.px), dst(12, 9, l.px);
                src.randomize(1);
                dst.randomize(2);
                uint8_t buf[128];
                // The tile covers columns 2 to 8 and rows 1 to 6, the range that the loops below
                // read back.
                ASSERT_EQ(warp(level, l, src.bytes.data(), src.step, dst.at(2, 1), dst.step, {2, 1}, {7, 6}, p.data(),
                               buf), 0);
                const int32_t want = l.sampleType == 1 ? c.u8 : c.u16;
                for (int y = 1; y < 7; ++y)
                    for (int x = 2; x < 9; ++x)
                        for (int ch = 0; ch < l.channels; ++ch) {
                            // A 16-bit sample is put together from its two bytes, low byte first.
                            int32_t got = l.sampleType == 1 ? dst.at(x, y)[ch]
                                                            : dst.at(x, y)[2 * ch] | (dst.at(x, y)[2 * ch + 1] << 8);
                            ASSERT_EQ(got, want) << l.name << " value " << c.v;
                        }
            }
        }
        // Toward zero in the host's rounding mode.
        const uint32_t saved = qx::setSseRounding(0x6000u);
        const double value[1] = {7.9};
        Plan p;
        // Both the init and the warp run while the changed rounding mode is in force, so the test
        // holds whichever of the two converts the value.
        ASSERT_EQ(build(level, p, layouts[0], {8, 8}, {12, 9}, mat(1, 0, 100.5, 0, 1, 0), 1, 6, value), 0);
        Image src(8, 8, 1), dst(12, 9, 1);
        uint8_t buf[128];
        warp(level, layouts[0], src.bytes.data(), src.step, dst.bytes.data(), dst.step, {0, 0}, {12, 9}, p.data(), buf);
        // The old mode is restored before anything is compared, and before the next level runs,
        // which would otherwise inherit the truncation.
        qx::loadMxcsr(saved);
        // Rounding to nearest would give 8 here.
        EXPECT_EQ(dst.at(5, 5)[0], 7);
    });
}

// ---- translation plans -----------------------------------------------------------------------------

// The record of the Part's example: source 12 x 10, destination 16 x 12.
void exampleRecord(Plan& p, int turn, int shiftX, int shiftY, int mode) {
    // Writes a translation plan by hand instead of through the init, so that each turn code and
    // shift can be set directly. The modes and sizes are those of a one-channel 8-bit image; tests
    // that need others overwrite the fields afterwards.
    WarpPlan& h = p.header();
    memset(p.data(), 0, 376);
    h.tag = qx::warpNearestTag;
    h.srcWidth = 12, h.srcHeight = 10, h.dstWidth = 16, h.dstHeight = 12;
    h.sampleType = 1, h.interpolation = 1, h.channels = 1, h.borderMode = mode;
    h.borderValue[0] = 77;
    // The pointer leads into this plan's own buffer, so the record can be edited in place through
    // p.record().
    h.translation = &p.record();
    WarpTranslationRecord& r = p.record();
    // Inclusive bounds of the destination pixels that take a source pixel: columns 4 to 9 and rows
    // 2 to 8 of a 16 x 12 image.
    r.dstX0 = 4, r.dstX1 = 9, r.dstY0 = 2, r.dstY1 = 8;
    // The layout code is the turn in degrees, with 360 standing for a plain shift.
    r.layoutCode = turn;
    r.m00 = 1, r.m11 = 1;
    r.shiftX = shiftX, r.shiftY = shiftY;
    // The offsets are the negated shifts: a plain shift by 3 reads source column x - 3, so
    // destination column 4 takes column 1.
    r.srcOffsetX = -shiftX, r.srcOffsetY = -shiftY;
    // Last valid source column and row of the 12 x 10 image.
    r.srcMaxX = 11, r.srcMaxY = 9;
}

// Runs a tile that covers part of the record's columns plus two columns to their left, once for
// each turn and border mode, and recomputes each pixel from the shift.
TEST(WarpNearest, TurnCopiesOfTranslationRecords) {
    // The shifts are chosen so that the record's block stays inside the 12 x 10 source. For the
    // half turn, 12 - x runs from 8 down to 3 and 9 - y from 7 down to 1.
    const struct { int turn, sx, sy; } turns[] = {{360, 3, 1}, {180, 12, 9}, {90, 3, 9}, {270, 10, 1}};
    qxtest::forEachLevel([&](int level) {
        for (const auto& t : turns) {
            for (int mode : {6, 1, 0x16, 0x11, 7, 0xF0}) {
                Plan p;
                exampleRecord(p, t.turn, t.sx, t.sy, mode);
                Image src(12, 10, 1), dst(16, 12, 1);
                src.randomize(11);
                dst.randomize(12);
                const Image before = dst;
                uint8_t buf[128];
                // Columns 2 to 7 and rows 3 to 7. The rows lie within the record's rows 2 to 8, so
                // only columns 2 and 3 are border.
                ASSERT_EQ(warp(level, layouts[0], src.bytes.data(), src.step, dst.at(2, 3), dst.step, {2, 3}, {6, 5},
                               p.data(), buf), 0);
                for (int y = 0; y < 12; ++y)
                    for (int x = 0; x < 16; ++x) {
                        uint8_t want = before.at(x, y)[0];
                        const bool tile = x >= 2 && x <= 7 && y >= 3 && y <= 7;
                        if (tile && x >= 4) {
                            // The plain shift is the default and the turns replace it. For the
                            // turn of 90, pixel (4, 3) reads source column 9 - 3 = 6 and row 4 - 3
                            // = 1.
                            int sx = x - t.sx, sy = y - t.sy;
                            if (t.turn == 180) sx = t.sx - x, sy = t.sy - y;
                            if (t.turn == 90) sx = t.sy - y, sy = x - t.sx;
                            if (t.turn == 270) sx = y - t.sy, sy = t.sx - x;
                            want = src.at(sx, sy)[0];
                        } else if (tile && mode == 6) {
                            // Only the unflagged modes 6 and 1 write the two border columns; for
                            // the rest the pixel must keep its old value.
                            want = 77;
                        } else if (tile && mode == 1) {
                            want = dst.at(4, y)[0];
                        }
                        // The replicate border is compared with column 4 of the output itself, the
                        // first covered pixel of the row. That pixel is in turn checked against
                        // the source when the loop reaches it.
                        ASSERT_EQ(dst.at(x, y)[0], want) << "turn " << t.turn << " mode " << mode << " at " << x << ","
                                                         << y;
                    }
            }
        }
    });
}

// Every layout, blocks wide enough for several strips of the quarter turn.
TEST(WarpNearest, TurnCopiesOfEveryLayout) {
    // With these shifts the block of 37 x 37 pixels maps onto source rows and columns 0 to 36 for
    // each turn. The odd size leaves a remainder whether a copy works in groups of 2, 4, 8 or 16.
    const struct { int turn, sx, sy; } turns[] = {{360, 2, 1}, {180, 38, 37}, {90, 2, 37}, {270, 38, 1}};
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts) {
            for (const auto& t : turns) {
                Plan p;
                // Mode 7 leaves uncovered pixels alone, so what lies outside the block can be
                // compared with the old image.
                exampleRecord(p, t.turn, t.sx, t.sy, 7);
                WarpPlan& h = p.header();
                // Replaces the small sizes that exampleRecord wrote. The record's bounds and last
                // source indices below have to be changed with them.
                h.srcWidth = 40, h.srcHeight = 40, h.dstWidth = 48, h.dstHeight = 44;
                h.sampleType = l.sampleType, h.channels = l.channels;
                WarpTranslationRecord& r = p.record();
                r.dstX0 = 2, r.dstX1 = 38, r.dstY0 = 1, r.dstY1 = 37, r.srcMaxX = 39, r.srcMaxY = 39;
                Image src(40, 40, l.px, 5), dst(48, 44, l.px, 1);
                src.randomize(71);
                dst.randomize(72);
                const Image before = dst;
                uint8_t buf[128];
                // Bands of 11 rows cut the block at rows 11, 22 and 33, so the copies must also be
                // right when they start in the middle of it.
                for (int y = 0; y < 44; y += 11)
                    ASSERT_EQ(warp(level, l, src.bytes.data(), src.step, dst.at(0, y), dst.step, {0, y}, {48, 11},
                                   p.data(), buf), 0);
                for (int y = 0; y < 44; ++y)
                    for (int x = 0; x < 48; ++x) {
                        const uint8_t* want = before.at(x, y);
                        // The block's inclusive bounds, the same as the record's fields above.
                        if (x >= 2 && x <= 38 && y >= 1 && y <= 37) {
                            int sx = x - t.sx, sy = y - t.sy;
                            if (t.turn == 180) sx = t.sx - x, sy = t.sy - y;
                            if (t.turn == 90) sx = t.sy - y, sy = x - t.sx;
                            if (t.turn == 270) sx = y - t.sy, sy = t.sx - x;
                            want = src.at(sx, sy);
                        }
                        ASSERT_EQ(memcmp(dst.at(x, y), want, l.px), 0)
                            << l.name << " turn " << t.turn << " at " << x << "," << y;
                    }
            }
        }
    });
}

// Looks at tiles that share no pixel with the record: beside it, above it, and off both ways.
// Constant fills them and replicate works from the clamped source position; the other modes write
// nothing.
TEST(WarpNearest, TranslationTilesThatMissTheRecord) {
    qxtest::forEachLevel([&](int level) {
        for (int mode : {1, 6, 0x16, 0x41, 7, 0xF0}) {
            Plan p;
            exampleRecord(p, 360, 3, 1, mode);
            Image src(12, 10, 1), dst(16, 12, 1);
            src.randomize(21);
            dst.randomize(22);
            const Image before = dst;
            uint8_t buf[128];
            // Columns 0 to 2, left of the record's columns.
            const ResultCode r = warp(level, layouts[0], src.bytes.data(), src.step, dst.at(0, 3), dst.step, {0, 3},
                                      {3, 4}, p.data(), buf);
            // Only the two unflagged fill modes write here.
            if (mode == 1 || mode == 6) {
                EXPECT_EQ(r, 0);
                // Replicate takes source column 0, from x - 3 clamped, although the record's first
                // column reads source column 1. This differs from a tile that meets the record,
                // whose left border repeats the first covered pixel.
                for (int y = 3; y <= 6; ++y)
                    for (int x = 0; x <= 2; ++x)
                        EXPECT_EQ(dst.at(x, y)[0], mode == 6 ? 77 : src.at(0, y - 1)[0]) << mode;
            } else {
                // The engine writes nothing; the call itself reports success.
                EXPECT_EQ(r, 0) << mode;
                EXPECT_EQ(dst.bytes, before.bytes);
            }
        }
        // Above the record's rows, and missing it both ways: replicate computes one row or pixel.
        Plan p;
        // Plain shift by (3, 1) with replicate, so the rows above the record at row 2 have to be
        // filled from clamped source rows.
        exampleRecord(p, 360, 3, 1, 1);
        Image src(12, 10, 1), dst(16, 12, 1);
        src.randomize(31);
        uint8_t buf[128];
        ASSERT_EQ(warp(level, layouts[0], src.bytes.data(), src.step, dst.at(4, 0), dst.step, {4, 0}, {5, 2}, p.data(),
                       buf), 0);
        // Row 0 asks for source row -1, which is clamped to 0, and row 1 asks for row 0 itself, so
        // both rows hold the same pixels.
        for (int x = 4; x <= 8; ++x) {
            EXPECT_EQ(dst.at(x, 0)[0], src.at(x - 3, 0)[0]);
            EXPECT_EQ(dst.at(x, 1)[0], src.at(x - 3, 0)[0]);
        }
        ASSERT_EQ(warp(level, layouts[0], src.bytes.data(), src.step, dst.at(0, 0), dst.step, {0, 0}, {3, 2}, p.data(),
                       buf), 0);
        // Columns 0 to 2 give x - 3 below zero and the rows give at most 0, so the whole tile is
        // the source's first pixel.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.at(x, y)[0], src.at(0, 0)[0]);
    });
}

// ---- coordinate sequences at ties --------------------------------------------------------------------

// Model of each level's sequence for one run of n columns from s: the biased
// values (vx) of the source x coordinate (y is exact in these cases).
__attribute__((target("fma"))) double fmaOf(double a, double b, double c) {
    // The target attribute lets this one function use FMA without building the whole file for it.
    // It must run only on a processor that has it, and modelRun therefore calls it at level 4
    // alone.
    return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c)));
}

// Gives the source x values of n columns from s, with 0.5 already added, so that truncation yields
// the source column. xr is the row's starting value and k the step per column. plainStart turns
// off the fused start at level 4 in a clamped run. seqStart is the column where levels 0 and 1
// begin adding, which may lie left of s.
std::vector<double> modelRun(int level, int s, int n, double xr, double k, bool clamped, bool plainStart,
                             int seqStart) {
    std::vector<double> v;
    if (level <= 1) {
        // Levels 0 and 1 add k once per column from seqStart on, so the rounding error depends on
        // how far the run has come. The half is added to each output and never to the running sum.
        double x = seqStart * k + xr;
        for (int c = seqStart; c < s + n; ++c) {
            // Columns before s only advance the sum; they are not part of the output.
            if (c >= s) v.push_back(x + 0.5);
            x = x + k;
        }
        return v;
    }
    auto start = [&](int col) {
        // The fused form rounds once, after the addition; the other form rounds the product first.
        // At a tie this can be the difference between two source columns.
        if (level == 4 && !plainStart) return fmaOf(col, k, xr) + 0.5;
        return (xr + col * k) + 0.5;
    };
    // Doubling is exact in binary floating point, so these multiples of k bring no rounding of
    // their own.
    const double k2 = k + k, k4 = k2 + k2, k8 = k4 + k4;
    // Clamped runs at levels 2 to 4, and all runs at level 2, keep two sums, one for the even and
    // one for the odd places, each moving on by 2k.
    if (clamped || level == 2) {
        // The second sum comes from the first by adding k, and not from its own column number, as
        // levels 3 and 4 do in unclamped runs.
        double e = start(s), o = e + k;
        while (static_cast<int>(v.size()) + 2 <= n) {
            v.push_back(e), v.push_back(o);
            e = e + k2, o = o + k2;
        }
        if (static_cast<int>(v.size()) < n) v.push_back(e);
        return v;
    }
    // Level 3 takes four columns at a time: the first two have starts of their own, the other two
    // are those plus 2k, and all four sums move on by 4k.
    if (level == 3) {
        double a0 = start(s), a1 = start(s + 1), b0 = a0 + k2, b1 = a1 + k2;
        while (static_cast<int>(v.size()) + 4 <= n) {
            v.push_back(a0), v.push_back(a1), v.push_back(b0), v.push_back(b1);
            a0 = a0 + k4, a1 = a1 + k4, b0 = b0 + k4, b1 = b1 + k4;
        }
        // Up to three columns remain. The third is taken as a0 + 2k and not from b0, because b0
        // has collected its own rounding errors and may differ in the last bit.
        const int r = n - static_cast<int>(v.size());
        if (r >= 1) v.push_back(a0);
        if (r >= 2) v.push_back(a1);
        if (r == 3) v.push_back(a0 + k2);
        return v;
    }
    // Only unclamped runs at level 4 get here. Both starts are fused and eight sums are kept, each
    // moving on by 8k.
    const double a0 = fmaOf(s, k, xr) + 0.5, a1 = fmaOf(s + 1, k, xr) + 0.5;
    double p[8] = {a0, a1, a0 + k2, a1 + k2, a0 + k4, a1 + k4, 0, 0};
    // The last two sums are built from the already rounded third and fourth, so the order of these
    // additions has to be kept.
    p[6] = p[2] + k4, p[7] = p[3] + k4;
    while (static_cast<int>(v.size()) + 8 <= n) {
        for (double& q : p) v.push_back(q);
        for (double& q : p) q = q + k8;
    }
    // The rest is taken as four, then two, then one: 15 columns are one round of 8 followed by 4 +
    // 2 + 1.
    int r = n - static_cast<int>(v.size());
    double t0 = p[0], t1 = p[1];
    if (r >= 4) {
        for (int i = 0; i < 4; ++i) v.push_back(p[i]);
        // The values after the group of four come from the first pair plus 4k, and not from p[4]
        // and p[5], whose accumulated rounding may differ.
        t0 = p[0] + k4, t1 = p[1] + k4, r -= 4;
    }
    if (r >= 2) {
        v.push_back(t0), v.push_back(t1);
        t0 = t0 + k2, r -= 2;
    }
    if (r == 1) v.push_back(t0);
    return v;
}

// A general plan by hand: one source row band, destination-to-source
// matrix c, one inner span per row.
void handPlan(Plan& p, int mode, const double* c, int srcW, int srcH, int dstW, int dstH, int innerFirst,
              int innerLast, RowSpan span, int outerFirst = 0, int outerLast = 0, RowSpan outer = {0, -1}) {
    // Clearing leaves the translation pointer null, which makes this a general plan, and the
    // status zero, so the warp does not stop early.
    memset(p.data(), 0, 1024);
    WarpPlan& h = p.header();
    h.tag = qx::warpNearestTag;
    h.srcWidth = srcW, h.srcHeight = srcH, h.dstWidth = dstW, h.dstHeight = dstH;
    h.sampleType = 1, h.interpolation = 1, h.channels = 1, h.borderMode = mode;
    // Six doubles, the x row first and then the y row.
    memcpy(h.dstToSrc, c, 48);
    // The spans start right where a translation record would be.
    RowSpan* inner = reinterpret_cast<RowSpan*>(p.data() + 312);
    // Passing a first row of 2 and a last row of 1 writes no span at all: the plan then has no
    // inner rows, and a warp of row 0 lies outside them.
    for (int r = innerFirst; r <= innerLast; ++r) inner[r - innerFirst] = span;
    h.innerSpans = inner;
    h.innerFirstRow = innerFirst, h.innerLastRow = innerLast;
    // Only kind 6 gets outer spans. They follow the inner ones directly; with an empty inner range
    // the count is 1 - 2 + 1 = 0 and they start at the same address.
    if ((mode & 0xF) == 6) {
        RowSpan* o = inner + (innerLast - innerFirst + 1);
        for (int r = outerFirst; r <= outerLast; ++r) o[r - outerFirst] = outer;
        h.outerSpans = o;
        h.outerFirstRow = outerFirst, h.outerLastRow = outerLast;
    }
}

// Source columns read by row 0 of a one-row warp of a 1-row-high tile.
std::vector<int> columnsRead(int level, Plan& p, int firstX, int width) {
    // Each source pixel holds its own column number, so the warped row shows directly which column
    // was read.
    Image src(64, 4, 1), dst(128, 4, 1);
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 4; ++y) src.at(x, y)[0] = static_cast<uint8_t>(x);
    uint8_t buf[128];
    // 0xFF marks pixels that were not written. Source values end at 63, so the mark cannot be
    // taken for a column.
    memset(dst.bytes.data(), 0xFF, dst.bytes.size());
    warp(level, layouts[0], src.bytes.data(), src.step, dst.at(firstX, 0), dst.step, {firstX, 0}, {width, 1}, p.data(),
         buf);
    std::vector<int> out;
    // Unwritten pixels are reported as -1, the rest as the source column they came from.
    for (int x = firstX; x < firstX + width; ++x) out.push_back(dst.at(x, 0)[0] == 0xFF ? -1 : dst.at(x, 0)[0]);
    return out;
}

// With a step of 0.1 or 0.3 some source positions fall on a half in exact arithmetic, but neither
// step is exact in binary. Which side a column lands on therefore depends on the order of the
// additions, and each level must keep to its own order.
TEST(WarpNearest, EachLevelFollowsItsOwnSequenceAtTies) {
    const double tenth[6] = {0.1, 0, 0, 0, 1, 0};
    const double third[6] = {0.3, 0, 0, 0, 1, 0};
    qxtest::forEachLevel([&](int level) {
        // Transparent run from column 0: the unclamped sequence of the level.
        for (const double* c : {tenth, third}) {
            // The lengths reach different remainders. At level 4, 7 is 4 + 2 + 1 with no full
            // round, 16 is two rounds, and 36 is four rounds and a group of four.
            for (int n : {7, 16, 36, 40, 100}) {
                Plan p;
                handPlan(p, 7, c, 64, 4, 128, 4, 0, 0, RowSpan{0, n - 1});
                const std::vector<int> got = columnsRead(level, p, 0, n);
                const std::vector<double> v = modelRun(level, 0, n, 0.0, c[0], false, false, 0);
                // The model's values include the half, so cutting off the fraction gives the
                // column.
                for (int x = 0; x < n; ++x) ASSERT_EQ(got[x], static_cast<int>(v[x])) << "col " << x << " n " << n;
            }
            // Replicate row outside the inner rows: one clamped run from firstX.
            Plan r;
            // No inner rows, so the whole of row 0 is one clamped run with the plain start at each
            // level.
            handPlan(r, 1, c, 64, 4, 128, 4, 2, 1, RowSpan{0, -1});
            const std::vector<int> got = columnsRead(level, r, 0, 100);
            const std::vector<double> v = modelRun(level, 0, 100, 0.0, c[0], true, true, 0);
            for (int x = 0; x < 100; ++x) ASSERT_EQ(got[x], std::min(63, static_cast<int>(v[x]))) << x;
        }
        // The Part's numbers for c00 = 0.1 and 0.3.
        Plan p;
        handPlan(p, 7, tenth, 64, 4, 128, 4, 0, 0, RowSpan{0, 99});
        const std::vector<int> t = columnsRead(level, p, 0, 100);
        // Expected columns at x = 15, 55, 65, 75 and 85, where 0.1 * x ends in a half. At x = 15
        // adding step by step ends at 2 and the two-sum form at 1; at x = 55 it is the other way
        // round, 5 against 6.
        const int l0[] = {2, 5, 6, 7, 8}, l2[] = {1, 6, 7, 8, 9};
        const int cols[] = {15, 55, 65, 75, 85};
        for (int i = 0; i < 5; ++i) {
            if (level <= 1) {
                EXPECT_EQ(t[cols[i]], l0[i]);
            } else if (level == 2) {
                EXPECT_EQ(t[cols[i]], l2[i]);
            }
        }
        // At level 3 the ties 2.5 and 3.5 both end on the lower side.
        if (level == 3) {
            EXPECT_EQ(t[25], 2);
            EXPECT_EQ(t[35], 3);
        }
        if (level == 4) {
            // In the first 40 columns level 4 happens to agree with the step-by-step sums, so the
            // level 0 model serves as the expected value.
            const std::vector<double> v0 = modelRun(0, 0, 40, 0, 0.1, false, false, 0);
            for (int x = 0; x < 40; ++x) EXPECT_EQ(t[x], static_cast<int>(v0[x])) << x;
        }
        Plan q;
        handPlan(q, 7, third, 64, 4, 128, 4, 0, 0, RowSpan{0, 15});
        const std::vector<int> th = columnsRead(level, q, 0, 16);
        const int want[16] = {0, 0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5};
        // Column 15 lies at 4.5 and depends on the level, so the loop stops before it and the next
        // check handles it.
        for (int x = 0; x < 15; ++x) EXPECT_EQ(th[x], want[x]) << x;
        EXPECT_EQ(th[15], level <= 1 ? 4 : 5);
    });
}

// Covers where a run begins. At x = 10 a step of 0.15 gives the tie 1.5: ten additions fall just
// short of it, while a fresh product reaches it.
TEST(WarpNearest, RestartsAndFusedStartsOfReplicateAndConstantRows) {
    // Source x is 0.15 times the column, and source y is the row.
    const double k15[6] = {0.15, 0, 0, 0, 1, 0};
    // Source x is 0.3 * x - 0.3, which is 1.5 at column 6. The rounded product lands just below
    // that, while the fused form does not.
    const double shifted[6] = {0.3, 0, -0.3, 0, 1, 0};
    qxtest::forEachLevel([&](int level) {
        // Replicate inner row with span {10, 12}: level 0 carries one sequence from column 0.
        Plan r;
        handPlan(r, 1, k15, 64, 4, 128, 4, 0, 0, RowSpan{10, 12});
        // Levels 0 and 1 carry their sum from column 0 through the border into the inner span and
        // read column 1. The higher levels start afresh at column 10 and read column 2.
        EXPECT_EQ(columnsRead(level, r, 0, 16)[10], level <= 1 ? 1 : 2);
        // Transparent: the run starts at column 10 at every level.
        Plan t;
        handPlan(t, 7, k15, 64, 4, 128, 4, 0, 0, RowSpan{0, 10});
        // The tile itself starts at column 10, so nothing has been added up yet and each level
        // reads column 2.
        EXPECT_EQ(columnsRead(level, t, 10, 1)[0], 2);
        // Starting one column earlier makes column 10 the second of the run, and its value follows
        // the level's own way of getting there.
        EXPECT_EQ(columnsRead(level, t, 9, 2)[1], static_cast<int>(modelRun(level, 9, 2, 0.0, 0.15, false, false, 9)[1]));
        // Constant: outer {0, 12}, inner {10, 12}.
        Plan c;
        handPlan(c, 6, k15, 64, 4, 128, 4, 0, 0, RowSpan{10, 12}, 0, 0, RowSpan{0, 12});
        // The same split for the constant kind: levels 0 and 1 run on from the outer span's first
        // column, the others start again at the inner span.
        EXPECT_EQ(columnsRead(level, c, 0, 13)[10], level <= 1 ? 1 : 2);
        // Fused start against rounded product: a clamped run at column 6.
        Plan f;
        handPlan(f, 6, shifted, 64, 4, 128, 4, 2, 1, RowSpan{0, -1}, 0, 0, RowSpan{6, 20});
        // The outer span begins at column 6 with no inner rows, so this is a clamped run of the
        // constant kind. Its start is fused at level 4, which gives 2; the rounded product gives
        // 1.
        EXPECT_EQ(columnsRead(level, f, 0, 10)[6], level == 4 ? 2 : 1);
        Plan g;
        handPlan(g, 1, shifted, 64, 4, 128, 4, 2, 1, RowSpan{0, -1});
        // A clamped replicate run uses the plain start even at level 4, so each level reads column
        // 1.
        EXPECT_EQ(columnsRead(level, g, 6, 2)[0], 1);
        // Fused row start: c01 = 0.3, c02 = -0.3 at row 6.
        const double rows[6] = {0, 0.3, -0.3, 1, 0, 0};
        Plan h;
        // Here the source x depends on the row alone and the source y on the column, so the fused
        // start of the row value decides all four pixels alike.
        handPlan(h, 7, rows, 64, 64, 128, 64, 6, 6, RowSpan{0, 3});
        Image src(64, 64, 1), dst(128, 64, 1);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) src.at(x, y)[0] = static_cast<uint8_t>(x);
        uint8_t buf[128];
        ASSERT_EQ(warp(level, layouts[0], src.bytes.data(), src.step, dst.at(0, 6), dst.step, {0, 6}, {4, 1}, h.data(),
                       buf), 0);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.at(x, 6)[0], level == 4 ? 2 : 1) << x;
    });
}

// Levels agree with level 0 on a rotation without ties, except where a
// source coordinate lies within rounding of a half.
TEST(WarpNearest, RotationAgreesAcrossLevelsAwayFromTies) {
    // W and H are the source size, w and h the destination size.
    const int W = 97, H = 61, w = 120, h = 110;
    double m[2][3], xs, ys;
    qxtest::impl(tables::zebiGetRotateShift, 0)(48, 30, 30, &xs, &ys);
    qxtest::impl(tables::zebiGetRotateTransform, 0)(30, xs + 11, ys + 24, m);
    Matrix mm;
    memcpy(mm.c, m, sizeof m);
    for (const Layout& l : layouts) {
        for (int mode : {1, 6, 7}) {
            Image src(W, H, l.px);
            src.randomize(41);
            // One result per level in the order in which the levels run, so out[0] is level 0.
            std::vector<Image> out;
            Plan ref;
            ASSERT_EQ(build(0, ref, l, {W, H}, {w, h}, mm, 0, mode), 0);
            qxtest::forEachLevel([&](int level) {
                Plan p;
                ASSERT_EQ(build(level, p, l, {W, H}, {w, h}, mm, 0, mode), 0);
                Image dst(w, h, l.px);
                dst.randomize(42);
                uint8_t buf[128];
                ASSERT_EQ(warp(level, l, src.bytes.data(), src.step, dst.bytes.data(), dst.step, {0, 0}, {w, h},
                               p.data(), buf), 0);
                out.push_back(dst);
            });
            const WarpPlan& hdr = ref.header();
            // The init was given the forward rotation, so the destination-to-source matrix is read
            // back from the level 0 plan.
            const double b[6] = {hdr.dstToSrc[0], hdr.dstToSrc[1], hdr.dstToSrc[2],
                                 hdr.dstToSrc[3], hdr.dstToSrc[4], hdr.dstToSrc[5]};
            for (size_t lv = 1; lv < out.size(); ++lv) {
                int differ = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        // u and v already contain the added half, so a tie shows as a value close
                        // to a whole number.
                        const double u = b[0] * x + b[1] * y + b[2] + 0.5, v = b[3] * x + b[4] * y + b[5] + 0.5;
                        // Within 1e-6 of a tie the levels may rightly choose different source
                        // pixels, and such pixels are left out. Anywhere else a difference counts
                        // as an error.
                        const bool nearTie = fabs(u - floor(u + 0.5)) < 1e-6 || fabs(v - floor(v + 0.5)) < 1e-6;
                        if (!nearTie && memcmp(out[lv].at(x, y), out[0].at(x, y), l.px) != 0) ++differ;
                    }
                EXPECT_EQ(differ, 0) << l.name << " mode " << mode << " level " << lv;
            }
        }
    }
}

// ---- smooth edge ---------------------------------------------------------------------------------

const qx::WarpNearestCores& nearestCores(int level) {
    // Indexed by level from 0 to 4, from SSE2 up to AVX2. The index is not checked, so a new level
    // needs an entry here.
    static const qx::WarpNearestCores* all[5] = {&qx::sse2::warpNearestCores, &qx::ssse3::warpNearestCores,
                                                 &qx::sse42::warpNearestCores, &qx::avx::warpNearestCores,
                                                 &qx::avx2::warpNearestCores};
    return *all[level];
}

// Warps the same image with and without the smooth edge and studies the pixels that differ. Since
// both runs start from equal bytes, each difference comes from the edge pass.
TEST(WarpSmoothEdge, BlendsOnlyUncoveredPixelsNextToSlantedEdges) {
    const int W = 40, H = 30, w = 64, h = 64;
    double m[2][3], xs, ys;
    qxtest::impl(tables::zebiGetRotateShift, 0)(20, 15, 25, &xs, &ys);
    qxtest::impl(tables::zebiGetRotateTransform, 0)(25, xs + 12, ys + 17, m);
    Matrix mm;
    memcpy(mm.c, m, sizeof m);
    std::vector<std::vector<uint8_t>> results;
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts) {
            Plan plain, smooth;
            ASSERT_EQ(build(level, plain, l, {W, H}, {w, h}, mm, 0, 7), 0);
            // Same plan as the one before except for the last argument, which asks for the smooth
            // edge.
            ASSERT_EQ(build(level, smooth, l, {W, H}, {w, h}, mm, 0, 7, nullptr, 1), 0);
            Image src(W, H, l.px), a(w, h, l.px);
            src.randomize(51);
            a.randomize(52);
            // Both destinations and the reference copy are taken before either warp runs.
            Image b = a;
            const Image before = a;
            uint8_t buf[128];
            ASSERT_EQ(warp(level, l, src.bytes.data(), src.step, a.bytes.data(), a.step, {0, 0}, {w, h}, plain.data(),
                           buf), 0);
            ASSERT_EQ(warp(level, l, src.bytes.data(), src.step, b.bytes.data(), b.step, {0, 0}, {w, h}, smooth.data(),
                           buf), 0);
            const WarpPlan& sp = smooth.header();
            int blended = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Equal pixels are either untouched by the pass or not changed in value, and
                    // tell nothing.
                    if (memcmp(a.at(x, y), b.at(x, y), l.px) == 0) continue;
                    ++blended;
                    // Only pixels the warp left uncovered change, each between its own and a neighbour's value.
                    const bool covered = y >= sp.innerFirstRow && y <= sp.innerLastRow &&
                                         x >= sp.innerSpans[y - sp.innerFirstRow].first &&
                                         x <= sp.innerSpans[y - sp.innerFirstRow].last;
                    // Covered means inside the row's inner span, both ends included. The pass may
                    // only change pixels that the transparent warp left alone.
                    EXPECT_FALSE(covered) << x << "," << y;
                    // Confirms from the pixels what the spans say: the plain warp kept the old
                    // value here.
                    EXPECT_EQ(memcmp(a.at(x, y), before.at(x, y), l.px), 0);
                    // Each sample lies between its old value and that of a covered neighbour.
                    const int sb = l.px / l.channels;
                    // Reads one sample as an integer, a 16-bit one with its low byte first.
                    auto sample = [&](const Image& im, int px, int py, int ch) {
                        const uint8_t* q = im.at(px, py) + ch * sb;
                        return sb == 1 ? int(q[0]) : int(q[0] | (q[1] << 8));
                    };
                    bool between = false;
                    // The neighbours come from the plain result, because those in the smooth one
                    // may have been blended themselves.
                    const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
                    for (int k = 0; k < 4 && !between; ++k) {
                        if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
                        // One and the same neighbour has to explain all channels; a different one
                        // for each channel would not count as a blend.
                        bool all = true;
                        for (int ch = 0; ch < l.channels; ++ch) {
                            const int o = sample(before, x, y, ch), v = sample(a, nx[k], ny[k], ch);
                            const int got = sample(b, x, y, ch);
                            all = all && got >= std::min(o, v) && got <= std::max(o, v);
                        }
                        between = all;
                    }
                    EXPECT_TRUE(between) << l.name << " " << x << "," << y;
                }
            // Without a lower bound the test would pass if the pass did nothing.
            EXPECT_GT(blended, 40) << l.name;
            // Levels 0 to 3 must agree byte for byte. Level 4 is left out because it blends with
            // fused operations, which may round differently.
            if (level <= 3 && l.px == 3) results.push_back(b.bytes);
            // Axis-aligned plans: nothing to blend.
            Plan axis;
            // A quarter turn has edges along the pixel grid, so asking for the smooth edge must
            // change nothing.
            ASSERT_EQ(build(level, axis, l, {W, H}, {w, h}, mat(0, 1, 5, -1, 0, 50), 0, 7, nullptr, 1), 0);
            Image c(w, h, l.px), d(w, h, l.px);
            c.randomize(53);
            // Equal random starts, so that the two results can be compared in full.
            d = c;
            Plan axisPlain;
            ASSERT_EQ(build(level, axisPlain, l, {W, H}, {w, h}, mat(0, 1, 5, -1, 0, 50), 0, 7), 0);
            warp(level, l, src.bytes.data(), src.step, c.bytes.data(), c.step, {0, 0}, {w, h}, axis.data(), buf);
            warp(level, l, src.bytes.data(), src.step, d.bytes.data(), d.step, {0, 0}, {w, h}, axisPlain.data(), buf);
            EXPECT_EQ(c.bytes, d.bytes);
        }
    });
    for (size_t i = 1; i < results.size(); ++i) EXPECT_EQ(results[i], results[0]) << "level " << i;
}

// Calls the blend of a single pixel directly. Its arguments are the image origin, the step in
// bytes, the format, the outer pixel (which is overwritten), the inner pixel, and the weight of
// each.
TEST(WarpSmoothEdge, BlendRoundsHalfUp) {
    qxtest::forEachLevel([&](int level) {
        auto blend = nearestCores(level).warpSmoothEdgeBlend;
        uint8_t px[8] = {0, 200, 10, 21, 0, 0, 0, 0};
        blend(reinterpret_cast<uintptr_t>(px), 8, 0, 0, 0, 1, 0, 0.25, 0.75);
        // 0 * 0.25 + 200 * 0.75 = 150, with nothing to round.
        EXPECT_EQ(px[0], 150);
        blend(reinterpret_cast<uintptr_t>(px), 8, 0, 2, 0, 3, 0, 0.5, 0.5);
        // 10 and 21 average to 15.5, which goes up to 16.
        EXPECT_EQ(px[2], 16);
        uint16_t w[6] = {1000, 2000, 3000, 3000, 1000, 65535};
        // Format 17 is 16 | 1: unsigned 16-bit samples, three interleaved channels.
        blend(reinterpret_cast<uintptr_t>(w), 12, 17, 0, 0, 1, 0, 0.5, 0.5);
        EXPECT_EQ(w[0], 2000);
        EXPECT_EQ(w[1], 1500);
        // (3000 + 65535) / 2 is 34267.5 and rounds up. The sum also shows that large samples are
        // not cut to 16 bits before they are halved.
        EXPECT_EQ(w[2], 34268);
    });
}

// The sample kinds of the pass's pixel format (the bits above the low three)
// with the rounding of each, as a scalar model: the two products and their
// sum, or at level 4 the fused form.
struct SampleKind {
    // code holds the bits above the low three of the pixel format, and bytes is the size of one
    // sample.
    const char* name;
    int32_t code, bytes;
};
// The codes are multiples of 8, which leaves the low three bits free for the arrangement, 0 to 7.
const SampleKind sampleKinds[] = {{"8u", 0, 1}, {"32f", 8, 4}, {"16u", 16, 2}, {"64f", 24, 8}, {"16s", 32, 2}};

// Reads through memcpy because the test images place samples at odd addresses. Each of these types
// fits a double exactly, so reading adds no rounding.
double readSample(const SampleKind& k, const uint8_t* p) {
    switch (k.code) {
        case 0: return p[0];
        case 8: { float f; memcpy(&f, p, 4); return f; }
        case 16: { uint16_t u; memcpy(&u, p, 2); return u; }
        case 24: { double d; memcpy(&d, p, 8); return d; }
        default: { int16_t i; memcpy(&i, p, 2); return i; }
    }
}

// A random sample of the kind, fractional for the float kinds.
void randomSample(const SampleKind& k, qxtest::Random& rng, uint8_t* p) {
    // One random number is drawn for each sample whatever its kind.
    const uint32_t r = rng.next();
    if (k.code == 8) {
        // Adding a third gives the float a full mantissa, so that the products in the blend are
        // inexact and the order of rounding matters.
        const float f = static_cast<float>(static_cast<int32_t>(r % 200001) - 100000) / 64.0f + 1.0f / 3.0f;
        memcpy(p, &f, 4);
    } else if (k.code == 24) {
        const double d = static_cast<double>(static_cast<int32_t>(r % 2000001) - 1000000) / 3.0;
        memcpy(p, &d, 8);
    } else {
        // Integer kinds take the low bytes of the random number, so the whole range of the type
        // can occur.
        memcpy(p, &r, static_cast<size_t>(k.bytes));
    }
}

// Computes one blended sample as the given level should. Weights and samples are multiplied in
// double precision, and only the last step depends on the sample kind.
void blendModel(const SampleKind& k, int level, const uint8_t* outer, const uint8_t* inner, double ow, double iw,
                uint8_t* out) {
    const double old = readSample(k, outer), v = readSample(k, inner);
    if (k.code == 0 || k.code == 16) {
        // Unsigned kinds add a half and cut off the fraction. At level 4 the half goes into the
        // inner fused operation, so it takes part in the rounding at another point than in the
        // plain form.
        const double sum = level == 4 ? std::fma(v, iw, std::fma(old, ow, 0.5)) : (old * ow + v * iw) + 0.5;
        const uint32_t t = static_cast<uint32_t>(sum);
        memcpy(out, &t, static_cast<size_t>(k.bytes));
        return;
    }
    // Signed and float kinds form the sum without a half. At level 4 one product is rounded and
    // the other is fused into the sum.
    const double sum = level == 4 ? std::fma(v, iw, old * ow) : old * ow + v * iw;
    if (k.code == 8) {
        // This conversion rounds in the processor's current mode.
        const float f = static_cast<float>(sum);
        memcpy(out, &f, 4);
    } else if (k.code == 24) {
        memcpy(out, &sum, 8);
    } else {
        // Halves go away from zero: -15.5 becomes -16 and 15.5 becomes 16. A sum of exactly zero
        // takes the second branch, and -0.5 is cut to 0.
        const int16_t i = static_cast<int16_t>(static_cast<int32_t>(sum > 0.0 ? sum + 0.5 : sum - 0.5));
        memcpy(out, &i, 2);
    }
}

// Pixels of one pixel format: interleaved in one buffer, or one buffer per
// plane with the array of plane origins that the pass takes.
struct FormatImage {
    // step is in bytes and counts one plane's row for planar images, or the whole interleaved row
    // otherwise.
    int w, h, channels, bytes, step;
    bool planar;
    std::vector<std::vector<uint8_t>> buffers;
    // Only the entries that have a buffer are set. For planar images the pass gets the address of
    // this array, so the object must stay where it is during the call.
    uintptr_t origins[4];
    FormatImage(int w_, int h_, int32_t arrangement, int bytes_) : w(w_), h(h_), bytes(bytes_) {
        // Arrangement 0 has one channel, 1 and 3 have three, and the remaining ones four.
        channels = arrangement == 0 ? 1 : (arrangement == 1 || arrangement == 3) ? 3 : 4;
        // Arrangements 3 and 5 keep each channel in a buffer of its own, which makes three and
        // four planes.
        planar = arrangement == 3 || arrangement == 5;
        step = (planar ? w * bytes : w * bytes * channels) + 5;  // odd: samples at every alignment
        // The fill byte 0xC3 marks everything that is not a sample. The seven extra bytes leave
        // room for the shift of two made below and some slack behind the last row.
        buffers.assign(planar ? channels : 1, std::vector<uint8_t>(static_cast<size_t>(step) * h + 7, 0xC3));
        // The image starts two bytes into its buffer, so a write just ahead of the first pixel is
        // noticed too.
        for (size_t i = 0; i < buffers.size(); ++i) origins[i] = reinterpret_cast<uintptr_t>(buffers[i].data() + 2);
    }
    // The addresses have to be worked out again from the copied buffers, since copying them would
    // leave this image pointing into the other one. The vector of planes below relies on this when
    // it grows.
    FormatImage(const FormatImage& o) : w(o.w), h(o.h), channels(o.channels), bytes(o.bytes), step(o.step),
                                        planar(o.planar), buffers(o.buffers) {
        for (size_t i = 0; i < buffers.size(); ++i) origins[i] = reinterpret_cast<uintptr_t>(buffers[i].data() + 2);
    }
    // A default assignment would copy the other image's addresses, so it is ruled out.
    FormatImage& operator=(const FormatImage&) = delete;
    uint8_t* sample(int x, int y, int c) {
        const uintptr_t base = planar ? origins[c] : origins[0];
        // In a plane the samples of one channel lie side by side; otherwise the channel number
        // picks the sample within the pixel.
        const int offset = planar ? x * bytes : (x * channels + c) * bytes;
        return reinterpret_cast<uint8_t*>(base + static_cast<uintptr_t>(y * step + offset));
    }
    // Shares the address arithmetic of the other overload; the returned pointer is const again.
    const uint8_t* sample(int x, int y, int c) const { return const_cast<FormatImage*>(this)->sample(x, y, c); }
    // The pass takes the pixel address itself for interleaved images and the address of the origin
    // array for planar ones.
    uintptr_t origin() const { return planar ? reinterpret_cast<uintptr_t>(origins) : origins[0]; }
};

TEST(WarpSmoothEdge, BlendOfEverySampleKindAndArrangementFollowsTheModel) {
    // Each inner pixel is a side neighbour of its outer one, and several pairs lie on the image
    // border. Weights such as 1/3 and 0.7 are inexact in binary, so the fused and the plain sums
    // can differ.
    const struct { int ox, oy, ix, iy; double ow, iw; } pairs[] = {
        {2, 1, 3, 1, 0.25, 0.75}, {4, 2, 4, 1, 0.5, 0.5}, {0, 3, 1, 3, 0.875, 0.125},
        {5, 0, 5, 1, 1.0 / 3.0, 2.0 / 3.0}, {1, 1, 0, 1, 0.0625, 0.9375}, {3, 3, 3, 2, 0.7, 0.30000000000000004},
    };
    qxtest::forEachLevel([&](int level) {
        auto blend = nearestCores(level).warpSmoothEdgeBlend;
        qxtest::Random rng(90 + level);
        for (const SampleKind& k : sampleKinds)
            for (int32_t arrangement = 0; arrangement < 8; ++arrangement) {
                // For example 16 | 5 = 21 means unsigned 16-bit samples in four planes.
                const int32_t format = k.code | arrangement;
                for (const auto& pr : pairs) {
                    FormatImage img(6, 4, arrangement, k.bytes);
                    for (int y = 0; y < 4; ++y)
                        for (int x = 0; x < 6; ++x)
                            for (int c = 0; c < img.channels; ++c) randomSample(k, rng, img.sample(x, y, c));
                    // The copy is made before the blend; the model then changes only the outer
                    // pixel in it.
                    FormatImage want(img);
                    // The model reads from the untouched image and writes into the copy, so
                    // blending one channel cannot influence the next.
                    for (int c = 0; c < img.channels; ++c)
                        blendModel(k, level, img.sample(pr.ox, pr.oy, c), img.sample(pr.ix, pr.iy, c), pr.ow, pr.iw,
                                   want.sample(pr.ox, pr.oy, c));
                    blend(img.origin(), img.step, format, pr.ox, pr.oy, pr.ix, pr.iy, pr.ow, pr.iw);
                    // Every other byte, padding and the inner pixel included, is unchanged.
                    for (size_t b = 0; b < img.buffers.size(); ++b)
                        ASSERT_EQ(img.buffers[b], want.buffers[b])
                            << k.name << " format " << format << " plane " << b << " outer " << pr.ox << "," << pr.oy;
                }
            }
    });
}

TEST(WarpSmoothEdge, BlendRoundsSignedAndFloatSamplesAsStated) {
    qxtest::forEachLevel([&](int level) {
        auto blend = nearestCores(level).warpSmoothEdgeBlend;
        // 16s: halves away from zero on both sides, zero itself towards zero.
        const struct { int16_t old, v; int16_t want; } signedCases[] = {
            {-10, -21, -16}, {10, 21, 16}, {-3, 4, 1}, {3, -4, -1}, {-1, 1, 0}, {-32768, 32767, -1}, {-32768, -32768, -32768},
        };
        for (const auto& c : signedCases) {
            int16_t px[2] = {c.old, c.v};
            // Format 32 is a signed 16-bit image of one channel, and equal weights turn odd sums
            // into ties. -10 and -21 give -15.5, hence -16; -32768 and 32767 give -0.5, hence -1.
            blend(reinterpret_cast<uintptr_t>(px), 4, 32, 0, 0, 1, 0, 0.5, 0.5);
            EXPECT_EQ(px[0], c.want) << c.old << " " << c.v;
            // The inner pixel is only read.
            EXPECT_EQ(px[1], c.v);
        }
        // 64f keeps the double sum; 32f rounds it to float in the current mode.
        double d[2] = {1.0, 2.0};
        blend(reinterpret_cast<uintptr_t>(d), 16, 24, 0, 0, 1, 0, 0.25, 0.75);
        // 1 * 0.25 + 2 * 0.75 is exact in binary, so equality can be asked for.
        EXPECT_EQ(d[0], 1.75);
        const unsigned saved = _MM_GET_ROUNDING_MODE();
        const unsigned modes[] = {_MM_ROUND_NEAREST, _MM_ROUND_DOWN, _MM_ROUND_UP, _MM_ROUND_TOWARD_ZERO};
        float got[4];
        for (int i = 0; i < 4; ++i) {
            float f[2] = {1.0f, 2.0f};
            // The mode is changed for the blend alone and put back at once, so the loop and the
            // checks run in the normal mode.
            _MM_SET_ROUNDING_MODE(modes[i]);
            blend(reinterpret_cast<uintptr_t>(f), 8, 8, 0, 0, 1, 0, 2.0 / 3.0, 1.0 / 3.0);
            _MM_SET_ROUNDING_MODE(saved);
            got[i] = f[0];
        }
        // 4/3 lies between two floats: down and toward zero give the lower one, up the upper one.
        EXPECT_EQ(got[1], got[3]);
        // The neighbouring float above the lower result: the two directed modes must enclose 4/3
        // with no float between them.
        EXPECT_EQ(got[2], nextafterf(got[1], 2.0f));
        // Rounding to nearest has to give one of the two enclosing floats.
        EXPECT_TRUE(got[0] == got[1] || got[0] == got[2]);
        EXPECT_LT(static_cast<double>(got[1]), 4.0 / 3.0);
        EXPECT_GT(static_cast<double>(got[2]), 4.0 / 3.0);
    });
}

// The pass walks the same edges whatever the pixel format: each channel of
// an interleaved or planar image of any sample kind is blended as a
// one-channel image of that kind would be.
TEST(WarpSmoothEdge, PassOverEveryFormatBlendsEachChannelAsOneChannelImages) {
    const int W = 30, H = 22, w = 40, h = 34;
    const Matrix mm = rotationAbout(15, 11, 37, 6, 7);
    qxtest::forEachLevel([&](int level) {
        const qx::WarpNearestCores& cores = nearestCores(level);
        Plan p;
        // One plan made for 8-bit single-channel images serves all formats, because the pass takes
        // only the edge geometry from it and gets the pixel format as an argument.
        ASSERT_EQ(build(level, p, layouts[0], {W, H}, {w, h}, mm, 0, 7, nullptr, 1), 0);
        const WarpPlan& hdr = p.header();
        qxtest::Random rng(300 + level);
        for (const SampleKind& k : sampleKinds)
            for (int32_t arrangement = 1; arrangement < 8; ++arrangement) {
                // The arrangements start at 1, since 0 is the one-channel form that the planes are
                // made with.
                FormatImage img(w, h, arrangement, k.bytes);
                std::vector<FormatImage> planes;
                // Each channel gets an image of its own; growing the vector copies the earlier
                // ones through the copy constructor.
                for (int c = 0; c < img.channels; ++c) planes.emplace_back(w, h, 0, k.bytes);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        for (int c = 0; c < img.channels; ++c) {
                            randomSample(k, rng, img.sample(x, y, c));
                            // The planes hold the same samples as the image, so any difference
                            // afterwards comes from how the format was handled.
                            memcpy(planes[c].sample(x, y, 0), img.sample(x, y, c), static_cast<size_t>(k.bytes));
                        }
                const FormatImage before(img);
                // The box is the whole destination with inclusive bounds.
                cores.warpSmoothEdge(img.origin(), img.step, k.code | arrangement, &hdr.edgeQuad, 0, 0, w - 1, h - 1,
                                     hdr.edgeOrientation, &hdr);
                int changed = 0;
                for (int c = 0; c < img.channels; ++c) {
                    cores.warpSmoothEdge(planes[c].origin(), planes[c].step, k.code, &hdr.edgeQuad, 0, 0, w - 1,
                                         h - 1, hdr.edgeOrientation, &hdr);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            ASSERT_EQ(memcmp(img.sample(x, y, c), planes[c].sample(x, y, 0), static_cast<size_t>(k.bytes)), 0)
                                << k.name << " arrangement " << arrangement << " channel " << c << " at " << x << "," << y;
                            // Counts the samples that the pass changed, summed over the channels.
                            changed += memcmp(img.sample(x, y, c), before.sample(x, y, c), static_cast<size_t>(k.bytes)) != 0;
                        }
                }
                // Makes sure that the edges were really walked: an average of more than 20 changed
                // samples per channel.
                EXPECT_GT(changed, 20 * img.channels) << k.name << " arrangement " << arrangement;
                for (size_t b = 0; b < img.buffers.size(); ++b) {
                    // Padding bytes of every row are left alone.
                    const size_t used = static_cast<size_t>(img.planar ? w * k.bytes : w * k.bytes * img.channels);
                    // used is the length of a row's samples in bytes; what follows up to the step
                    // must still hold the fill byte. The 2 is the shift of the image within its
                    // buffer.
                    for (int y = 0; y < h; ++y)
                        for (size_t i = used; i < static_cast<size_t>(img.step); ++i)
                            ASSERT_EQ(img.buffers[b][2 + static_cast<size_t>(y) * img.step + i], 0xC3);
                }
            }
    });
}

// ---- memory safety and threads ---------------------------------------------------------------

TEST(WarpNearest, SourceEndingAtAnInaccessiblePage) {
    qxtest::forEachLevel([&](int level) {
        for (const Layout& l : layouts) {
            const int W = 33, H = 9;
            // The source is packed without padding, so a read past the last pixel of the last row
            // leaves the block at once.
            layouttest::FencedBytes fenced(static_cast<size_t>(W) * l.px * H);
            uint8_t* src = fenced.atEnd();
            // A simple repeating pattern is enough: the pixels are not compared, only the result
            // code and the absence of a fault count.
            for (int i = 0; i < W * l.px * H; ++i) src[i] = static_cast<uint8_t>(i * 7);
            double m[2][3];
            qxtest::impl(tables::zebiGetRotateTransform, 0)(17, 3, 9, m);
            Matrix mm;
            memcpy(mm.c, m, sizeof m);
            for (int mode : {1, 6, 7}) {
                Plan p;
                ASSERT_EQ(build(level, p, l, {W, H}, {50, 30}, mm, 0, mode), 0);
                Image dst(50, 30, l.px);
                uint8_t buf[128];
                // The rotated source leaves parts of the destination uncovered, so the replicate
                // mode also has to read clamped pixels at the source's edges.
                EXPECT_EQ(warp(level, l, src, W * l.px, dst.bytes.data(), dst.step, {0, 0}, {50, 30}, p.data(), buf), 0);
            }
            Plan t;
            // A shift by whole pixels takes the row copy instead of the coordinate sequences, and
            // that copy must not read beyond the row's end either.
            ASSERT_EQ(build(level, t, l, {W, H}, {50, 30}, mat(1, 0, 2, 0, 1, 3), 0, 1), 0);
            Image dst(50, 30, l.px);
            uint8_t buf[128];
            EXPECT_EQ(warp(level, l, src, W * l.px, dst.bytes.data(), dst.step, {0, 0}, {50, 30}, t.data(), buf), 0);
        }
    });
}

TEST(WarpNearest, TilesOnTwoThreadsGiveTheBytesOfOneThread) {
    const int W = 300, H = 200, w = 360, h = 320;
    double m[2][3], xs, ys;
    qxtest::impl(tables::zebiGetRotateShift, 0)(150, 100, 30, &xs, &ys);
    qxtest::impl(tables::zebiGetRotateTransform, 0)(30, xs + 30, ys + 60, m);
    Matrix mm;
    memcpy(mm.c, m, sizeof m);
    qxtest::forEachLevel([&](int level) {
        // Three bytes per pixel, so pixels do not fall on word boundaries.
        const Layout& l = layouts[1];
        Plan p;
        const double value[3] = {1, 2, 3};
        ASSERT_EQ(build(level, p, l, {W, H}, {w, h}, mm, 0, 6, value), 0);
        Image src(W, H, l.px), one(w, h, l.px);
        src.randomize(61);
        // Both destinations start from the same bytes.
        Image two = one;
        // Each thread has its own work buffer; the plan and the source are shared between the
        // calls.
        uint8_t buf0[128], buf1[128];
        for (int y = 0; y < h; y += 40)
            warp(level, l, src.bytes.data(), src.step, one.at(0, y), one.step, {0, y}, {w, 40}, p.data(), buf0);
        // Warps every second band of 40 rows. Starting at 0 and at 40, the two threads take turns
        // through the image and never write the same row.
        auto half = [&](int start, uint8_t* buf) {
            for (int y = start; y < h; y += 80)
                warp(level, l, src.bytes.data(), src.step, two.at(0, y), two.step, {0, y}, {w, 40}, p.data(), buf);
        };
        std::thread a(half, 0, buf0), b(half, 40, buf1);
        // Both threads must have finished before the destination is compared, and before the
        // buffers they use go out of scope.
        a.join();
        b.join();
        EXPECT_EQ(one.bytes, two.bytes);
    });
}

}  // namespace
