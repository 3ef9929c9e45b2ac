// Every color export at every level on buffers of exactly the region's size,
// rows packed end to end: a read or write past the last byte of any buffer
// shows up under the address sanitizer (and as a crash at a page end).
#include <memory>
#include <vector>

#include "test_color_support.h"

using namespace colortest;

namespace {

// One heap block per image or plane, sized to its rows and nothing more.
struct Exact {
    // Growing the vector moves the owning pointers but not the arrays behind them, so each address
    // handed out by make stays valid until this Exact is destroyed. The arrays are then freed with
    // it.
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    uint8_t* make(size_t bytes, qxtest::Random& rng) {
        // The array has exactly the requested length, with no padding or alignment slack added, so
        // its last byte is the last byte a call may touch. The random fill means sources hold
        // defined values.
        blocks.emplace_back(new uint8_t[bytes]);
        rng.fill(blocks.back().get(), bytes);
        return blocks.back().get();
    }
};

// Apart from the small widths, the values sit just below, at and just above 8, 16, 32 and 64, so a
// row may end exactly with a block of such a size, one pixel short of it or one pixel past it. The
// odd widths also leave a half pair for the 4:2:2 layouts.
const int kWidths[] = {1, 2, 3, 5, 7, 8, 9, 12, 15, 16, 17, 24, 31, 32, 33, 47, 63, 64, 65};

// Only result codes are asserted. Pixel values are not compared, which is why buffers can be
// reused below with whatever an earlier call left in them.
TEST(ColorBounds, PackedRowsAreNeitherOverreadNorOverwritten) {
    qxtest::Random rng(61);
    const float twist[12] = {0.5f, 0.25f, 0.25f, 1, 0.1f, 0.8f, 0.1f, 0, 0.2f, 0.2f, 0.6f, -1};
    qxtest::forEachLevel([&](int level) {
        for (int w : kWidths) {
            SCOPED_TRACE("width " + std::to_string(w));
            // Chroma rounds up in c and the width rounds down to even in w2: width 5 gives c = 3
            // and w2 = 4.
            const int h = 2, c = (w + 1) / 2, w2 = w & ~1;
            // A new Exact for each width frees the previous width's blocks before the next are
            // made.
            Exact m;
            // The step passed with each buffer equals its row bytes, so the second row ends with
            // the block. Two buf calls in one argument list may run in either order, which only
            // changes which random bytes each buffer gets.
            auto buf = [&](int rowBytes) { return m.make(static_cast<size_t>(rowBytes) * h, rng); };
            const RegionSize roi = {w, h};

            // Interleaved to interleaved.
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiRGBToYUV_8u_C3R, level)(buf(3 * w), 3 * w, buf(3 * w), 3 * w, roi));
            // Packed 4:2:2 takes two bytes a pixel even for odd widths: width 5 has 10-byte rows,
            // the last pixel owning just two of them.
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiRGBToYUV422_8u_C3C2R, level)(buf(3 * w), 3 * w, buf(2 * w), 2 * w, roi));
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiYUVToRGB_8u_C3R, level)(buf(3 * w), 3 * w, buf(3 * w), 3 * w, roi));
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiYUV422ToRGB_8u_C2C3R, level)(buf(2 * w), 2 * w, buf(3 * w), 3 * w, roi));
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiRGBToGray_8u_C3C1R, level)(buf(3 * w), 3 * w, buf(w), w, roi));
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiRGBToGray_8u_AC4C1R, level)(buf(4 * w), 4 * w, buf(w), w, roi));
            // Sizes and steps stay in bytes for 16-bit samples: three samples of two bytes make 6
            // * w.
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiRGBToGray_16u_C3C1R, level)(reinterpret_cast<uint16_t*>(buf(6 * w)), 6 * w,
                                                                             reinterpret_cast<uint16_t*>(buf(2 * w)), 2 * w, roi));

            // To and from planes.
            uint8_t* yuv[3] = {buf(w), buf(c), buf(c)};
            // These steps serve both the planes written and the planes read, since both sets are
            // w, c and c bytes wide.
            const int32_t yuvSteps[3] = {w, c, c};
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiRGBToYUV422_8u_C3P3R, level)(buf(3 * w), 3 * w, yuv, yuvSteps, roi));
            const uint8_t* rgbIn[3] = {buf(w), buf(w), buf(w)};
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiRGBToYUV422_8u_P3R, level)(rgbIn, w, yuv, yuvSteps, roi));
            const uint8_t* yuvIn[3] = {buf(w), buf(c), buf(c)};
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiYUV422ToRGB_8u_P3C3R, level)(yuvIn, yuvSteps, buf(3 * w), 3 * w, roi));
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiYUV422ToRGB_8u_P3AC4R, level)(yuvIn, yuvSteps, buf(4 * w), 4 * w, roi));
            uint8_t* rgbOut[3] = {buf(w), buf(w), buf(w)};
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiYUV422ToRGB_8u_P3R, level)(yuvIn, yuvSteps, rgbOut, w, roi));
            // At width 1, w2 is 0, which would leave empty planes and zero steps.
            if (w >= 2) {
                uint8_t* ycc[3] = {buf(w2), buf(w2 / 2), buf(w2 / 2)};
                const int32_t yccSteps[3] = {w2, w2 / 2, w2 / 2};
                // The region keeps the full width while the buffers hold just the even part. At
                // width 5 a row has 4 luma and 2 + 2 chroma bytes, so the call must leave the
                // fifth column alone on both sides.
                EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiYCbCr422_8u_C2P3R, level)(buf(2 * w2), 2 * w2, ycc, yccSteps, roi));
                const uint8_t* yccIn[3] = {buf(w2), buf(w2 / 2), buf(w2 / 2)};
                EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiYCbCr422_8u_P3C2R, level)(yccIn, yccSteps, buf(2 * w2), 2 * w2, roi));
            }

            // In place.
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiGammaFwd_8u_C3IR, level)(buf(3 * w), 3 * w, roi));
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiGammaInv_8u_C3IR, level)(buf(3 * w), 3 * w, roi));
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiGammaFwd_8u_AC4IR, level)(buf(4 * w), 4 * w, roi));
            // The same three planes go through the gamma call and later the twist call, each with
            // the single step w.
            uint8_t* planes[3] = {buf(w), buf(w), buf(w)};
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiGammaFwd_8u_IP3R, level)(planes, w, roi));
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiGammaFwd_16u_C3IR, level)(reinterpret_cast<uint16_t*>(buf(6 * w)), 6 * w, roi));
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiColorTwist32f_8u_C3IR, level)(buf(3 * w), 3 * w, roi, twist));
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiColorTwist32f_8u_AC4IR, level)(buf(4 * w), 4 * w, roi, twist));
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiColorTwist32f_8u_IP3R, level)(planes, w, roi, twist));
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiColorTwist32f_16u_C3IR, level)(reinterpret_cast<uint16_t*>(buf(6 * w)),
                                                                                 6 * w, roi, twist));
            EXPECT_EQ(resultOk, qxtest::impl(qx::tables::zebiColorTwist32f_16u_C3R, level)(
                                    reinterpret_cast<uint16_t*>(buf(6 * w)), 6 * w,
                                    reinterpret_cast<uint16_t*>(buf(6 * w)), 6 * w, roi, twist));
        }
    });
}

}  // namespace
