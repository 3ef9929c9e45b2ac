// Every plan, work and init buffer of the library at any address: with the
// buffer 0 to 15 bytes past a 64-byte boundary, each call at each level gives
// the same results and the same destination bytes as with the buffer on the
// boundary, and writes nothing beyond the size its size function reported.
// The sanitizer build also fails on any misaligned typed access on the way.
// The 16-bit AHD's rows are 16-bit samples: its buffer is tried at even
// phases.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "qxtest.h"
#include "test_resize_util.h"
#include "testing.h"

namespace {

namespace tables = qx::tables;
using resizetest::Memory;

// Exclusive bound of the phase loop. With step 1 the loop visits 1 to 15, with step 2 it visits 2,
// 4 and so on to 14; phase 0 is the base run and isn't repeated.
constexpr int kPhases = 16;

// What one run produced: every result code and every destination byte.
struct Outcome {
    // Compared as one sequence, so a run must add its results in the same order at every phase.
    std::vector<int> results;
    std::vector<uint8_t> bytes;
    // Once a check clears this it stays cleared: a later intact buffer can't restore it.
    bool guardsIntact = true;
    void add(int r) { results.push_back(r); }
    // Appends rather than replaces, so a run can take several snapshots of the same destination
    // and have all of them compared.
    void add(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // Has to run after the library call that used the buffer and while the Memory object still
    // exists, since the guards are read at this moment.
    void check(const Memory& m) { guardsIntact = guardsIntact && m.guardsIntact(); }
};

// run(level, phase) at every level and phase, each compared with phase 0 of
// its level; `phaseStep` 2 tries only even phases.
void expectSameAtEveryPhase(const std::function<Outcome(int, int)>& run, int phaseStep = 1) {
    qxtest::forEachLevel([&](int level) {
        // The base is taken anew for each level, so results are compared only within a level and
        // never between two levels.
        const Outcome base = run(level, 0);
        ASSERT_TRUE(base.guardsIntact);
        // A run that recorded no bytes would match any other such run and prove nothing.
        ASSERT_FALSE(base.bytes.empty());
        // A call that fails with the same negative code at every phase would compare equal, so the
        // base run must show that its calls succeeded. Codes above zero are let through.
        for (int r : base.results) ASSERT_GE(r, 0);
        for (int phase = phaseStep; phase < kPhases; phase += phaseStep) {
            SCOPED_TRACE("phase " + std::to_string(phase));
            const Outcome o = run(level, phase);
            EXPECT_EQ(base.results, o.results);
            // Comparing inside EXPECT_TRUE reports a mismatch without handing the two byte
            // vectors, which can be thousands of bytes long, to the failure message.
            EXPECT_TRUE(o.bytes == base.bytes);
            EXPECT_TRUE(o.guardsIntact);
        }
    });
}

// Every run builds its image again from a fixed seed. The comparison with phase 0 rests on equal
// seeds giving equal bytes, so a seed must not depend on the phase.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    qxtest::Random(seed).fill(v.data(), n);
    return v;
}

// ---- resize ------------------------------------------------------------------

struct ResizeLayout {
    const char* name;
    int sampleBytes;
    int channels;
};
const ResizeLayout resizeLayouts[] = {
    {"8u C1", 1, 1}, {"8u C3", 1, 3}, {"8u C4", 1, 4}, {"16u C1", 2, 1}, {"16u C3", 2, 3}};

// The tile origin of the tile road, in double precision.
int32_t tileOrigin(int32_t d, int32_t srcLen, int32_t dstLen) {
    // Euclid's algorithm: when the loop ends, a holds the greatest common divisor, so both integer
    // divisions below are exact. For 38 and 54 it is 2, which reduces the ratio to 19 / 27.
    int32_t a = srcLen, b = dstLen;
    while (b != 0) {
        const int32_t r = a % b;
        a = b;
        b = r;
    }
    const double q = static_cast<double>(srcLen / a) / static_cast<double>(dstLen / a);
    // For d = 11 with 37 source and 53 destination pixels, 11 * 37 / 53 is 7.68 and the tile's
    // source begins at pixel 7.
    return static_cast<int32_t>(floor(static_cast<double>(d) * q));
}

struct ResizeCase {
    const char* name;
    int kind;
    int builder;  // linear: 8 (fixed point) or 16 (float); cubic: 0 or 1 (B, C pair)
};

// Builds the plan (plan and init buffer at the phase), then resizes the whole
// destination and two tiles, each with its work buffer at the phase.
Outcome resizeAtPhase(const ResizeCase& c, const ResizeLayout& l, int level, int phase) {
    // Width grows from 37 to 53 while height shrinks from 23 to 17, so one run covers enlarging
    // and reducing.
    const RegionSize src{37, 23}, dst{53, 17};
    Outcome o;
    int32_t planSize = 0, initSize = 0;
    // The _8u size function is used for the 16-bit layouts as well; the plan kind, not the sample
    // type, is what it is told.
    o.add(qxtest::impl(tables::zebiResizeGetSize_8u, level)(src, dst, c.kind, 0, &planSize, &initSize));
    // Both sizes come from the call above, so that call must stay first. The init buffer is
    // allocated for every kind, but only the cubic init receives it.
    Memory plan(static_cast<size_t>(planSize), phase), init(static_cast<size_t>(initSize), phase);
    if (c.kind == resampleNearest) {
        o.add(qxtest::impl(tables::zebiResizeNearestInit_8u, level)(src, dst, plan.get()));
    } else if (c.kind == resampleLinear) {
        // The builder is chosen by the case, not by the layout: the plan from the _16u init is
        // also run on the 8-bit layouts.
        if (c.builder == 8)
            o.add(qxtest::impl(tables::zebiResizeLinearInit_8u, level)(src, dst, plan.get()));
        else
            o.add(qxtest::impl(tables::zebiResizeLinearInit_16u, level)(src, dst, plan.get()));
    } else {
        // The two (B, C) pairs: 1/3 and 1/3 for builder 0, 0 and 1/2 for builder 1.
        const float b = c.builder == 0 ? 1.0f / 3.0f : 0.0f, cc = c.builder == 0 ? 1.0f / 3.0f : 0.5f;
        o.add(qxtest::impl(tables::zebiResizeCubicInit_8u, level)(src, dst, b, cc, plan.get(), init.get()));
    }
    // This check covers writes made while the plan was built. The plan is checked again after the
    // tiles, because the resize calls work with it too; the init buffer is finished with here.
    o.check(plan);
    o.check(init);

    const int32_t pixel = l.sampleBytes * l.channels;
    // Six padding bytes, and two in the destination step, keep 16-bit rows at even offsets. For
    // the one-byte layout the step is 37 + 6 = 43, so its rows start at odd and even offsets in
    // turn.
    const int32_t srcStep = src.width * pixel + 6;
    const std::vector<uint8_t> image = randomBytes(static_cast<size_t>(srcStep) * src.height, 77u + pixel);
    const int32_t dstStep = dst.width * pixel + 2;
    // The fill stays visible in the row padding and in pixels no call writes, so a stray write
    // there at some phase differs from the base bytes.
    std::vector<uint8_t> out(static_cast<size_t>(dstStep) * dst.height, 0xA5);
    // The second tile ends at (31, 12), inside the image; the third ends at (53, 17), exactly the
    // bottom right corner. A change of the destination size has to keep them inside it.
    const struct { PixelOffset at; RegionSize size; } tiles[] = {{{0, 0}, dst}, {{11, 3}, {20, 9}}, {{40, 10}, {13, 7}}};
    for (const auto& t : tiles) {
        int32_t bufferSize = 0;
        // The work buffer depends on the tile's size, so it is asked for and allocated again for
        // each tile.
        o.add(qxtest::impl(tables::zebiResizeGetBufferSize_8u, level)(plan.get(), t.size, l.channels, &bufferSize));
        Memory buffer(static_cast<size_t>(bufferSize), phase);
        // The source pointer must point at the tile's own first source pixel. For the tile at (11,
        // 3) that is (7, 4), since 3 * 23 / 17 is 4.06.
        const int32_t ox = tileOrigin(t.at.x, src.width, dst.width), oy = tileOrigin(t.at.y, src.height, dst.height);
        o.add(resizetest::resizeTile(c.kind, l.sampleBytes, l.channels, level, image.data() + oy * srcStep + ox * pixel,
                                     srcStep, out.data() + t.at.y * dstStep + t.at.x * pixel, dstStep, t.at, t.size,
                                     borderKindReplicate, plan.get(), buffer.get()));
        o.check(buffer);
        // The whole destination is recorded after every tile. The later tiles overwrite parts of
        // the first result, and a single snapshot at the end would lose what was there before.
        o.add(out.data(), out.size());
    }
    o.check(plan);
    return o;
}

// Runs 23 combinations: five cases by five layouts, less the fixed-point plan on the two 16-bit
// layouts.
TEST(BuffersAnyAddress, ResizePlansInitAndWorkBuffers) {
    const ResizeCase cases[] = {{"nearest", resampleNearest, 0},
                                {"linear fixed point", resampleLinear, 8},
                                {"linear float", resampleLinear, 16},
                                {"cubic Mitchell", resampleCubic, 0},
                                {"cubic Catmull-Rom", resampleCubic, 1}};
    for (const ResizeCase& c : cases) {
        for (const ResizeLayout& l : resizeLayouts) {
            if (c.builder == 8 && l.sampleBytes == 2) continue;  // the 16u functions refuse fixed-point plans
            SCOPED_TRACE(std::string(c.name) + " " + l.name);
            expectSameAtEveryPhase([&](int level, int phase) { return resizeAtPhase(c, l, level, phase); });
        }
    }
}

// ---- 4:2:2 resize ------------------------------------------------------------

Outcome yuv422AtPhase(int kind, int border, int level, int phase) {
    // Both widths are even because 4:2:2 pixels come in pairs of four bytes that share their
    // chroma. The tiles below keep to this as well, with even x positions and even widths.
    const RegionSize src{38, 21}, dst{54, 15};
    Outcome o;
    int32_t planSize = 0, initSize = 0;
    // The init size is only received here: neither of the two init functions takes a second
    // buffer.
    o.add(qxtest::impl(tables::zebiResizeYUV422GetSize, level)(src, dst, kind, 0, &planSize, &initSize));
    Memory plan(static_cast<size_t>(planSize), phase);
    if (kind == resampleNearest)
        o.add(qxtest::impl(tables::zebiResizeYUV422NearestInit, level)(src, dst, plan.get()));
    else
        o.add(qxtest::impl(tables::zebiResizeYUV422LinearInit, level)(src, dst, plan.get()));
    o.check(plan);
    // Room for the in-memory border: a pair on each side, a row above and below.
    const int32_t srcStep = 2 * src.width + 12;
    const std::vector<uint8_t> image = randomBytes(static_cast<size_t>(srcStep) * (src.height + 2), 91u);
    // Rows are 2 * 38 + 12 = 88 bytes, so the region starts at byte 92: one row down and one pair
    // in. Beyond its 76 bytes, each row has 4 readable bytes on the left and 8 on the right.
    const uint8_t* origin = image.data() + srcStep + 4;
    // The odd step, 111 bytes, puts neighbouring destination rows at addresses of different
    // parity.
    const int32_t dstStep = 2 * dst.width + 3;
    std::vector<uint8_t> out(static_cast<size_t>(dstStep) * dst.height, 0x3C);
    const struct { PixelOffset at; RegionSize size; } tiles[] = {{{0, 0}, dst}, {{12, 2}, {22, 9}}, {{40, 8}, {14, 7}}};
    for (const auto& t : tiles) {
        int32_t bufferSize = 0;
        o.add(qxtest::impl(tables::zebiResizeYUV422GetBufSize, level)(plan.get(), t.size, &bufferSize));
        Memory buffer(static_cast<size_t>(bufferSize), phase);
        // Clearing the lowest bit moves the source origin down to the start of a pair; an odd one
        // would swap the two chroma samples. The present tiles give 8 and 28, already even, so the
        // mask matters when positions or sizes change.
        const int32_t ox = tileOrigin(t.at.x, src.width, dst.width) & ~1;
        const int32_t oy = tileOrigin(t.at.y, src.height, dst.height);
        // Offsets count two bytes for each pixel, on the source and on the destination side.
        const uint8_t* s = origin + oy * srcStep + 2 * ox;
        uint8_t* d = out.data() + t.at.y * dstStep + 2 * t.at.x;
        // The nearest function has no border argument, so the border in the nearest test case has
        // no effect.
        if (kind == resampleNearest)
            o.add(qxtest::impl(tables::zebiResizeYUV422Nearest_8u_C2R, level)(s, srcStep, d, dstStep, t.at, t.size,
                                                                             plan.get(), buffer.get()));
        else
            o.add(qxtest::impl(tables::zebiResizeYUV422Linear_8u_C2R, level)(s, srcStep, d, dstStep, t.at, t.size,
                                                                            border, nullptr, plan.get(), buffer.get()));
        o.check(buffer);
        o.add(out.data(), out.size());
    }
    return o;
}

TEST(BuffersAnyAddress, Yuv422PlansAndWorkBuffers) {
    // The two linear cases differ in the border alone; the in-memory one is the reason for the
    // extra rows and pairs around the source image.
    const struct { const char* name; int kind, border; } cases[] = {
        {"nearest", resampleNearest, 0},
        {"linear replicate", resampleLinear, borderKindReplicate},
        {"linear in memory", resampleLinear, borderInMemory}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameAtEveryPhase([&](int level, int phase) { return yuv422AtPhase(c.kind, c.border, level, phase); });
    }
}

// ---- warp ----------------------------------------------------------------------

ResultCode callWarp(int sampleBytes, int channels, int level, const uint8_t* src, int32_t srcStep, uint8_t* dst,
                    int32_t dstStep, PixelOffset at, RegionSize tile, const uint8_t* plan, uint8_t* buffer) {
    const uint16_t* s16 = reinterpret_cast<const uint16_t*>(src);
    uint16_t* d16 = reinterpret_cast<uint16_t*>(dst);
    // Only combinations found in resizeLayouts may arrive here: 16-bit with any channel count but
    // 1 goes to the C3 function, and 8-bit with anything but 1 or 3 goes to C4.
    if (sampleBytes == 2)
        return channels == 1
                   ? qxtest::impl(tables::zebiWarpAffineNearest_16u_C1R, level)(s16, srcStep, d16, dstStep, at, tile, plan, buffer)
                   : qxtest::impl(tables::zebiWarpAffineNearest_16u_C3R, level)(s16, srcStep, d16, dstStep, at, tile, plan, buffer);
    if (channels == 1)
        return qxtest::impl(tables::zebiWarpAffineNearest_8u_C1R, level)(src, srcStep, dst, dstStep, at, tile, plan, buffer);
    if (channels == 3)
        return qxtest::impl(tables::zebiWarpAffineNearest_8u_C3R, level)(src, srcStep, dst, dstStep, at, tile, plan, buffer);
    return qxtest::impl(tables::zebiWarpAffineNearest_8u_C4R, level)(src, srcStep, dst, dstStep, at, tile, plan, buffer);
}

struct WarpCase {
    const char* name;
    // Two rows, each with two factors followed by a shift.
    double coeffs[2][3];
    int border;
    int smoothEdge;
};

// Follows the same course as resizeAtPhase: ask for the sizes, build the plan, then run the tiles,
// each with a fresh work buffer at the phase.
Outcome warpAtPhase(const WarpCase& c, const ResizeLayout& l, int level, int phase) {
    const RegionSize src{29, 19}, dst{41, 33};
    const int sampleType = l.sampleBytes == 1 ? sampleU8 : sampleU16;
    Outcome o;
    int32_t planSize = 0, initSize = 0;
    o.add(qxtest::impl(tables::zebiWarpAffineGetSize, level)(src, dst, sampleType, c.coeffs, resampleNearest, 0,
                                                            c.border, &planSize, &initSize));
    Memory plan(static_cast<size_t>(planSize), phase);
    // Four entries suffice for the widest layout, and all lie within the 8-bit range, so the same
    // values serve both sample types.
    const double value[4] = {17, 200, 99, 3};
    o.add(qxtest::impl(tables::zebiWarpAffineNearestInit, level)(src, dst, sampleType, c.coeffs, 0, l.channels,
                                                                c.border, value, c.smoothEdge, plan.get()));
    o.check(plan);
    const int32_t pixel = l.sampleBytes * l.channels;
    const int32_t srcStep = src.width * pixel + 4;
    const std::vector<uint8_t> image = randomBytes(static_cast<size_t>(srcStep) * src.height, 13u + pixel);
    const int32_t dstStep = dst.width * pixel + 6;
    std::vector<uint8_t> out(static_cast<size_t>(dstStep) * dst.height, 0x69);
    // The second tile covers columns 9 to 25 and rows 5 to 24, away from every edge of the
    // destination.
    const struct { PixelOffset at; RegionSize size; } tiles[] = {{{0, 0}, dst}, {{9, 5}, {17, 20}}};
    for (const auto& t : tiles) {
        int32_t bufferSize = 0;
        o.add(qxtest::impl(tables::zebiWarpGetBufferSize, level)(plan.get(), t.size, &bufferSize));
        Memory buffer(static_cast<size_t>(bufferSize), phase);
        // Unlike the resize calls, every tile gets the address of the image's first pixel as its
        // source; only the destination pointer moves to the tile.
        o.add(callWarp(l.sampleBytes, l.channels, level, image.data(), srcStep,
                       out.data() + t.at.y * dstStep + t.at.x * pixel, dstStep, t.at, t.size, plan.get(),
                       buffer.get()));
        o.check(buffer);
        o.add(out.data(), out.size());
    }
    o.check(plan);
    return o;
}

TEST(BuffersAnyAddress, WarpPlansAndWorkBuffers) {
    // Cosine and sine of 30 degrees. Their squares add up to 1, so the rotation cases turn the
    // image without scaling it.
    const double c = 0.8660254037844387, s = 0.5;
    const WarpCase cases[] = {
        {"rotation replicate", {{c, s, 3.5}, {-s, c, 12.25}}, borderKindReplicate, 0},
        {"rotation constant", {{c, s, 3.5}, {-s, c, 12.25}}, borderKindConstant, 0},
        {"rotation transparent, smooth edge", {{c, s, 3.5}, {-s, c, 12.25}}, borderKindTransparent, 1},
        {"translation", {{1, 0, 5}, {0, 1, 4}}, borderKindReplicate, 0},
        {"quarter turn", {{0, 1, 2}, {-1, 0, 30}}, borderKindTransparent, 0},
    };
    for (const WarpCase& w : cases) {
        for (const ResizeLayout& l : resizeLayouts) {
            SCOPED_TRACE(std::string(w.name) + " " + l.name);
            expectSameAtEveryPhase([&](int level, int phase) { return warpAtPhase(w, l, level, phase); });
        }
    }
}

// ---- lookup tables -------------------------------------------------------------

Outcome lutAtPhase(int mode, int sampleBytes, int layout, RegionSize roi, int level, int phase) {
    const int channels = layout == layoutC1 ? 1 : layout == layoutC3 ? 3 : 4;
    const int used = layout == layoutAC4 ? 3 : channels;
    // All four tables are filled whatever the layout, so the pointer arrays below have no null
    // entry.
    std::vector<std::vector<int32_t>> levels(4), values(4);
    for (int j = 0; j < 4; ++j) {
        if (sampleBytes == 1) {
            // Levels must stay ascending for every j. The last one is 256, one above the largest
            // 8-bit sample, so every sample falls into an interval; the 16-bit tables end at 65536
            // for the same reason.
            levels[j] = {0, 37 + j, 90, 161 - j, 210, 256};
            // Adding or subtracting j gives each channel its own table, so using another channel's
            // table can change the output. Channel 2 has levels 0, 39, 90, 159, 210, 256 and
            // values 12, 88, 30, 250, 142, 255.
            values[j] = {12, 90 - j, 30, 250, 140 + j, 255};
        } else {
            levels[j] = {0, 1000 + j, 17000, 30011, 52000 - j, 65536};
            values[j] = {7, 64000, 300 + j, 41000, 2000, 65535};
        }
    }
    const int32_t* lp[4] = {levels[0].data(), levels[1].data(), levels[2].data(), levels[3].data()};
    const int32_t* vp[4] = {values[0].data(), values[1].data(), values[2].data(), values[3].data()};
    const int32_t counts[4] = {6, 6, 6, 6};
    Outcome o;
    int32_t size = 0;
    // Mode, sample type, layout, region and counts given here must be those of the init call
    // below, because the plan memory is sized from them.
    o.add(qxtest::impl(tables::zebiLUT_GetSize, level)(mode, sampleBytes == 1 ? sampleU8 : sampleU16, layout, roi,
                                                      counts, &size));
    Memory plan(static_cast<size_t>(size), phase);
    // The phase decides the alignment of this address, so the test only passes the typed pointer
    // on and never reads through it.
    LutPlan* p = reinterpret_cast<LutPlan*>(plan.get());
    if (sampleBytes == 1)
        o.add(qxtest::impl(tables::zebiLUT_Init_8u, level)(mode, layout, roi, vp, lp, counts, p));
    else
        o.add(qxtest::impl(tables::zebiLUT_Init_16u, level)(mode, layout, roi, vp, lp, counts, p));
    o.check(plan);
    (void)used;
    const int32_t step = roi.width * channels * sampleBytes + 2;
    // The lookup works in place: this image is the input and, after the call, the output that is
    // recorded. It therefore has to be rebuilt for every run.
    std::vector<uint8_t> image = randomBytes(static_cast<size_t>(step) * roi.height, 5u + layout);
    uint8_t* img = image.data();
    uint16_t* img16 = reinterpret_cast<uint16_t*>(img);
    if (sampleBytes == 1) {
        if (layout == layoutC1) o.add(qxtest::impl(tables::zebiLUT_8u_C1IR, level)(img, step, roi, p));
        if (layout == layoutC3) o.add(qxtest::impl(tables::zebiLUT_8u_C3IR, level)(img, step, roi, p));
        if (layout == layoutAC4) o.add(qxtest::impl(tables::zebiLUT_8u_AC4IR, level)(img, step, roi, p));
    } else {
        // Only C1 and C3 have a 16-bit call. A 16-bit AC4 entry in the test's list would match
        // neither line and leave the image unprocessed.
        if (layout == layoutC1) o.add(qxtest::impl(tables::zebiLUT_16u_C1IR, level)(img16, step, roi, p));
        if (layout == layoutC3) o.add(qxtest::impl(tables::zebiLUT_16u_C3IR, level)(img16, step, roi, p));
    }
    o.check(plan);
    o.add(image.data(), image.size());
    return o;
}

TEST(BuffersAnyAddress, LookupTablePlans) {
    const struct { int sampleBytes, layout; } layouts[] = {
        {1, layoutC1}, {1, layoutC3}, {1, layoutAC4}, {2, layoutC1}, {2, layoutC3}};
    // The small region takes the 16-bit step plans' search path, the large one their table.
    const RegionSize rois[] = {{37, 5}, {71, 60}};
    for (int mode : {lutModeStep, lutModeLinear, lutModeCubic})
        for (const auto& l : layouts)
            for (const RegionSize roi : rois) {
                // The width tells the two regions apart, so they must keep different widths.
                // Fifteen combinations use the small region and two, the 16-bit step plans, also
                // use the large one.
                if (roi.width != rois[0].width && !(mode == lutModeStep && l.sampleBytes == 2)) continue;
                SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(8 * l.sampleBytes) +
                             "-bit layout " + std::to_string(l.layout) + ", width " + std::to_string(roi.width));
                expectSameAtEveryPhase(
                    [&](int level, int phase) { return lutAtPhase(mode, l.sampleBytes, l.layout, roi, level, phase); });
            }
}

// ---- AHD -------------------------------------------------------------------------

// The region covers the image's edges and its interior; the buffer holds 30
// rows of (width + 8) bytes (8-bit) or (width + 6) samples (16-bit), the
// step padded by an odd amount of bytes for 8-bit rows.
Outcome ahdAtPhase(int sampleBytes, int grid, RegionRect roi, int level, int phase) {
    const RegionSize image{31, 26};
    const int32_t srcStep = image.width * sampleBytes + 2;
    std::vector<uint8_t> src = randomBytes(static_cast<size_t>(srcStep) * image.height, 29u + grid);
    // On a little-endian machine the odd bytes are the high halves of the samples. Clearing their
    // upper four bits limits samples to 0 to 4095: a high byte of 0xB7 becomes 0x07. The even row
    // step keeps this true on every row.
    if (sampleBytes == 2)
        for (size_t i = 1; i < src.size(); i += 2) src[i] &= 0x0F;  // 12-bit samples
    const int32_t dstStep = 3 * roi.width * sampleBytes + 2;
    std::vector<uint8_t> dst(static_cast<size_t>(dstStep) * roi.height, 0x77);
    // Both forms give the step in bytes. For the 31-pixel region it is 42 for 8-bit and 2 * 37 + 4
    // = 78 for 16-bit; the latter must stay even so that every row of samples starts at an even
    // address.
    const int32_t bufferStep = sampleBytes == 1 ? roi.width + 8 + 3 : 2 * (roi.width + 6) + 4;
    Memory buffer(static_cast<size_t>(bufferStep) * 30, phase);
    Outcome o;
    // The source pointer is the start of the whole image and the region is given by its position,
    // while the destination holds the region alone and starts at its first pixel.
    if (sampleBytes == 1)
        o.add(qxtest::impl(tables::zebiDemosaicAHD_8u_C1C3R, level)(src.data(), roi, image, srcStep, dst.data(),
                                                                   dstStep, grid, buffer.get(), bufferStep));
    else
        o.add(qxtest::impl(tables::zebiDemosaicAHD_16u_C1C3R, level)(
            reinterpret_cast<const uint16_t*>(src.data()), roi, image, srcStep,
            reinterpret_cast<uint16_t*>(dst.data()), dstStep, grid, reinterpret_cast<uint16_t*>(buffer.get()),
            bufferStep));
    o.check(buffer);
    o.add(dst.data(), dst.size());
    return o;
}

TEST(BuffersAnyAddress, AhdWorkBuffers) {
    // The first region is the whole image. The second covers columns 3 to 24 and rows 4 to 20, so
    // all its sides have image pixels beyond them.
    const RegionRect rois[] = {{0, 0, 31, 26}, {3, 4, 22, 17}};
    for (int sampleBytes : {1, 2})
        for (int grid = 0; grid < 4; ++grid)
            for (const RegionRect& roi : rois) {
                SCOPED_TRACE(std::to_string(8 * sampleBytes) + "-bit grid " + std::to_string(grid) + ", region x " +
                             std::to_string(roi.x));
                expectSameAtEveryPhase(
                    [&](int level, int phase) { return ahdAtPhase(sampleBytes, grid, roi, level, phase); },
                    sampleBytes == 1 ? 1 : 2);
            }
}

// ---- sharpening --------------------------------------------------------------------

Outcome sharpenAtPhase(int channels, int border, RegionSize roi, int level, int phase) {
    const int32_t pad = 2;  // readable pixels around the region
    const int32_t srcStep = (roi.width + 2 * pad) * channels + 1;
    std::vector<uint8_t> image = randomBytes(static_cast<size_t>(srcStep) * (roi.height + 2 * pad), 41u + channels);
    // Skips two rows and two pixels. With one channel and width 19 the step is 24 and the region
    // starts at byte 50, so borders taken from memory find valid pixels on all four sides.
    const uint8_t* src = image.data() + pad * srcStep + pad * channels;
    const int32_t dstStep = roi.width * channels + 3;
    std::vector<uint8_t> dst(static_cast<size_t>(dstStep) * roi.height, 0x11);
    Outcome o;
    int32_t size = 0;
    // The mask value 33 and the channel count must agree with the filter call below, because the
    // buffer is sized from them.
    o.add(qxtest::impl(tables::zebiFilterSharpenBorderGetBufferSize, level)(roi, 33, sampleU8, sampleU8, channels,
                                                                           &size));
    Memory buffer(static_cast<size_t>(size), phase);
    // Three entries against four channels: the AC4 form is given no border value for its fourth
    // sample. The one-channel form takes the single number 77 instead.
    const uint8_t value[3] = {10, 128, 250};
    // Any channel count other than 1 takes the AC4 function, so the test may pass only 1 or 4.
    if (channels == 1)
        o.add(qxtest::impl(tables::zebiFilterSharpenBorder_8u_C1R, level)(src, srcStep, dst.data(), dstStep, roi, 33,
                                                                         border, 77, buffer.get()));
    else
        o.add(qxtest::impl(tables::zebiFilterSharpenBorder_8u_AC4R, level)(src, srcStep, dst.data(), dstStep, roi, 33,
                                                                          border, value, buffer.get()));
    o.check(buffer);
    o.add(dst.data(), dst.size());
    return o;
}

TEST(BuffersAnyAddress, SharpeningWorkBuffers) {
    // The third entry combines a border kind with a flag for one side: rows above come from
    // memory, and the other sides are replicated.
    const int borders[] = {borderKindReplicate, borderKindConstant, borderKindReplicate | borderInMemoryAbove,
                           borderInMemory};
    // In the 1 by 1 region every neighbour of the only pixel lies outside, so its result depends
    // on the border handling on all sides at once.
    const RegionSize rois[] = {{1, 1}, {19, 7}, {70, 9}};
    for (int channels : {1, 4})
        for (int border : borders)
            for (const RegionSize roi : rois) {
                SCOPED_TRACE("channels " + std::to_string(channels) + ", border " + std::to_string(border) +
                             ", width " + std::to_string(roi.width));
                expectSameAtEveryPhase(
                    [&](int level, int phase) { return sharpenAtPhase(channels, border, roi, level, phase); });
            }
}

}  // namespace
