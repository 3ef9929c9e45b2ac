// Images of six rows 450,000,000 bytes apart (steps of +450,000,000 and
// -450,000,000) through the color conversions, gamma, color twist, mirror
// and layout copies at every level, against the same images stored
// compactly: the bytes of every row, and the 32 bytes after each row left
// alone. Row 5 lies 2,250,000,000 bytes from row 0, so a row address formed
// as an int product of row and step overflows; the sanitizer build fails on
// that.
//
// The rows lie in one address range whose first and last megabytes are
// memory of their own and whose middle maps one shared megabyte: rows 1 to
// 4 of every image land at different offsets of that megabyte (the row gap
// is 160,896 bytes more than a whole number of megabytes), so no two rows
// share a byte. Native Linux only, as the range needs memory-mapped
// aliases; small and quick otherwise.
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "huge_region.h"
#include "qxtest.h"

namespace {

#if !defined(_WIN32)
using qxtest::HugeRegion;
constexpr size_t kChunk = HugeRegion::kChunk;
constexpr int32_t kGap = 450000000;
constexpr int32_t kRows = 6;
constexpr int32_t kGuard = 32;

// Where row 0 of each image of a call starts in the range (positive steps):
// offsets whose rows, at 160,896 bytes more per row modulo the megabyte,
// never meet for rows of up to a few thousand bytes. Odd, as the compact
// images are unaligned too: zebiRGBToYUV422_8u_C3P3R takes another rule
// for images at 16-byte boundaries with steps of whole 16 bytes.
constexpr size_t kLeads[4] = {4097, 40003, 80005, 120007};
// Every image's row 5 lies in the last megabyte (chunk 2145).
constexpr size_t kRangeBytes = 2146 * kChunk;

struct Image {
    int32_t pixelBytes;
};

// A call on images 0..n-1 (the first is the source, or the only image of an
// in-place call): row 0 of each and its step.
using Call = std::function<ResultCode(int level, uint8_t* const* row0, const int32_t* steps, RegionSize roi)>;

struct StepCase {
    std::string name;
    std::vector<Image> images;
    Call call;
    bool positiveStepsOnly = false;  // the export refuses steps of 0 or less
};

size_t rowOffset(size_t lead, int32_t r, int sign) {
    return lead + size_t(sign > 0 ? r : kRows - 1 - r) * size_t(kGap);
}

void runStepCases(const std::vector<StepCase>& cases) {
    HugeRegion region(kRangeBytes, true);
    if (!region.ok()) GTEST_SKIP() << "no 2 GiB address range available";
    ASSERT_GE(region.lastStart(), size_t(kGap) * 4 + kLeads[3] + 8192);
    ASSERT_LE(region.lastStart(), size_t(kGap) * 5 + kLeads[0]);
    qxtest::Random rng(4304);
    const int32_t widths[] = {1, 2, 15, 16, 17, 63, 64, 65, 257};
    qxtest::forEachLevel([&](int level) {
        for (const StepCase& c : cases) {
            const size_t n = c.images.size();
            for (int32_t w : widths) {
                for (int sign : {1, -1}) {
                    if (sign < 0 && c.positiveStepsOnly) continue;
                    std::vector<std::vector<uint8_t>> compact(n);
                    std::vector<uint8_t*> far(n), near(n);
                    std::vector<int32_t> farSteps(n), nearSteps(n);
                    for (size_t i = 0; i < n; ++i) {
                        const int32_t rowBytes = c.images[i].pixelBytes * w;
                        compact[i].resize(1 + size_t(rowBytes) * kRows + kGuard);
                        rng.fill(compact[i].data(), compact[i].size());
                        for (int32_t r = 0; r < kRows; ++r)
                            memcpy(region.at(rowOffset(kLeads[i], r, sign)), &compact[i][1 + size_t(r) * size_t(rowBytes)],
                                   size_t(rowBytes) + kGuard);
                        far[i] = region.at(rowOffset(kLeads[i], 0, sign));
                        farSteps[i] = sign * kGap;
                        near[i] = compact[i].data() + 1;  // off every vector boundary, as the far rows are
                        nearSteps[i] = rowBytes;
                    }
                    // The guards after each far row hold what the compact
                    // image holds there before the call.
                    std::vector<std::vector<uint8_t>> guards(n);
                    for (size_t i = 0; i < n; ++i) {
                        const int32_t rowBytes = c.images[i].pixelBytes * w;
                        for (int32_t r = 0; r < kRows; ++r) {
                            const uint8_t* g = region.at(rowOffset(kLeads[i], r, sign)) + rowBytes;
                            guards[i].insert(guards[i].end(), g, g + kGuard);
                        }
                    }
                    const ResultCode farCode = c.call(level, far.data(), farSteps.data(), {w, kRows});
                    const ResultCode nearCode = c.call(level, near.data(), nearSteps.data(), {w, kRows});
                    const std::string where = c.name + " width " + std::to_string(w) + " step " +
                                              std::to_string(sign * kGap);
                    ASSERT_EQ(nearCode, farCode) << where;
                    for (size_t i = 0; i < n; ++i) {
                        const int32_t rowBytes = c.images[i].pixelBytes * w;
                        for (int32_t r = 0; r < kRows; ++r) {
                            const uint8_t* f = region.at(rowOffset(kLeads[i], r, sign));
                            EXPECT_EQ(0, memcmp(f, &compact[i][1 + size_t(r) * size_t(rowBytes)], size_t(rowBytes)))
                                << where << ": image " << i << " row " << r;
                            EXPECT_EQ(0, memcmp(f + rowBytes, &guards[i][size_t(r) * kGuard], kGuard))
                                << where << ": image " << i << " bytes after row " << r;
                        }
                    }
                }
            }
        }
    });
}

// Casts of the byte pointers the harness passes.
template <class T>
T* as(uint8_t* p) {
    return reinterpret_cast<T*>(p);
}

#define QX_TABLE(name) qxtest::impl(qx::tables::name, level)
// An export of (source, step, destination, step, size), one image each.
#define QX_TWO_IMAGES(name, T, srcPx, dstPx)                                                                    \
    StepCase {                                                                                                 \
        #name, {{srcPx}, {dstPx}}, [](int level, uint8_t* const* p, const int32_t* s, RegionSize roi) {        \
            return QX_TABLE(name)(as<const T>(p[0]), s[0], as<T>(p[1]), s[1], roi);                            \
        }                                                                                                      \
    }
// An in-place export of (image, step, size) that refuses steps below 1.
#define QX_IN_PLACE_POSITIVE(name, T, px)                                                       \
    StepCase {                                                                                 \
        #name, {{px}}, [](int level, uint8_t* const* p, const int32_t* s, RegionSize roi) {    \
            return QX_TABLE(name)(as<T>(p[0]), s[0], roi);                                     \
        }, true                                                                                \
    }

#define QX_SKIP_UNLESS_NATIVE() \
    if (qxtest::emulated()) GTEST_SKIP() << "2 GiB address ranges are left to native runs"
#else
#define QX_SKIP_UNLESS_NATIVE() GTEST_SKIP() << "needs memory-mapped aliases"
#endif

TEST(HugeSteps, ColorConversionsMatchTheCompactImage) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    runStepCases({
        QX_TWO_IMAGES(zebiRGBToYUV_8u_C3R, uint8_t, 3, 3),
        QX_TWO_IMAGES(zebiYUVToRGB_8u_C3R, uint8_t, 3, 3),
        QX_TWO_IMAGES(zebiRGBToGray_8u_C3C1R, uint8_t, 3, 1),
        QX_TWO_IMAGES(zebiRGBToGray_8u_AC4C1R, uint8_t, 4, 1),
        QX_TWO_IMAGES(zebiRGBToGray_16u_C3C1R, uint16_t, 6, 2),
        QX_TWO_IMAGES(zebiRGBToYUV422_8u_C3C2R, uint8_t, 3, 2),
        QX_TWO_IMAGES(zebiYUV422ToRGB_8u_C2C3R, uint8_t, 2, 3),
        StepCase{"zebiRGBToYUV422_8u_C3P3R", {{3}, {1}, {1}, {1}},
                 [](int level, uint8_t* const* p, const int32_t* s, RegionSize roi) {
                     // Chroma planes of half the width, each with its step.
                     uint8_t* planes[3] = {p[1], p[2], p[3]};
                     const int32_t steps[3] = {s[1], s[2], s[3]};
                     return QX_TABLE(zebiRGBToYUV422_8u_C3P3R)(p[0], s[0], planes, steps, roi);
                 }},
        StepCase{"zebiYUV422ToRGB_8u_P3C3R", {{1}, {1}, {1}, {3}},
                 [](int level, uint8_t* const* p, const int32_t* s, RegionSize roi) {
                     const uint8_t* planes[3] = {p[0], p[1], p[2]};
                     const int32_t steps[3] = {s[0], s[1], s[2]};
                     return QX_TABLE(zebiYUV422ToRGB_8u_P3C3R)(planes, steps, p[3], s[3], roi);
                 }},
    });
#endif
}

TEST(HugeSteps, GammaAndTwistMatchTheCompactImage) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    static const float kTwist[12] = {0.5f, 0.25f, 0.125f, 3.f, 0.1f, 0.7f, 0.2f, -2.f, 0.3f, 0.3f, 0.4f, 1.5f};
    runStepCases({
        QX_IN_PLACE_POSITIVE(zebiGammaFwd_8u_C3IR, uint8_t, 3),
        QX_IN_PLACE_POSITIVE(zebiGammaInv_8u_C3IR, uint8_t, 3),
        QX_IN_PLACE_POSITIVE(zebiGammaFwd_8u_AC4IR, uint8_t, 4),
        QX_IN_PLACE_POSITIVE(zebiGammaFwd_16u_C3IR, uint16_t, 6),
        StepCase{"zebiColorTwist32f_8u_C3IR", {{3}},
                 [](int level, uint8_t* const* p, const int32_t* s, RegionSize roi) {
                     return QX_TABLE(zebiColorTwist32f_8u_C3IR)(p[0], s[0], roi, kTwist);
                 }, true},
        StepCase{"zebiColorTwist32f_8u_AC4IR", {{4}},
                 [](int level, uint8_t* const* p, const int32_t* s, RegionSize roi) {
                     return QX_TABLE(zebiColorTwist32f_8u_AC4IR)(p[0], s[0], roi, kTwist);
                 }, true},
        StepCase{"zebiColorTwist32f_16u_C3IR", {{6}},
                 [](int level, uint8_t* const* p, const int32_t* s, RegionSize roi) {
                     return QX_TABLE(zebiColorTwist32f_16u_C3IR)(as<uint16_t>(p[0]), s[0], roi, kTwist);
                 }, true},
        StepCase{"zebiColorTwist32f_16u_C3R", {{6}, {6}},
                 [](int level, uint8_t* const* p, const int32_t* s, RegionSize roi) {
                     return QX_TABLE(zebiColorTwist32f_16u_C3R)(as<const uint16_t>(p[0]), s[0], as<uint16_t>(p[1]),
                                                                s[1], roi, kTwist);
                 }, true},
    });
#endif
}

TEST(HugeSteps, MirrorsAndLayoutCopiesMatchTheCompactImage) {
    QX_SKIP_UNLESS_NATIVE();
#if !defined(_WIN32)
    std::vector<StepCase> cases;
    for (FlipMode flip : {flipTopBottom, flipLeftRight, flipBoth}) {
        const std::string f = " flip " + std::to_string(int(flip));
        cases.push_back({"zebiMirror_8u_C3IR" + f, {{3}}, [flip](int level, uint8_t* const* p, const int32_t* s, RegionSize roi) {
                             return QX_TABLE(zebiMirror_8u_C3IR)(p[0], s[0], roi, flip);
                         }});
        cases.push_back({"zebiMirror_8u_AC4IR" + f, {{4}}, [flip](int level, uint8_t* const* p, const int32_t* s, RegionSize roi) {
                             return QX_TABLE(zebiMirror_8u_AC4IR)(p[0], s[0], roi, flip);
                         }});
        cases.push_back({"zebiMirror_16u_C3IR" + f, {{6}}, [flip](int level, uint8_t* const* p, const int32_t* s, RegionSize roi) {
                             return QX_TABLE(zebiMirror_16u_C3IR)(as<uint16_t>(p[0]), s[0], roi, flip);
                         }});
    }
    cases.push_back(QX_TWO_IMAGES(zebiCopy_8u_C3C1R, uint8_t, 3, 1));
    cases.push_back(QX_TWO_IMAGES(zebiCopy_8u_AC4C3R, uint8_t, 4, 3));
    cases.push_back(QX_TWO_IMAGES(zebiCopy_16u_C3CR, uint16_t, 6, 6));
    cases.push_back(QX_TWO_IMAGES(zebiCopy_8u_C3R, uint8_t, 3, 3));
    cases.push_back({"zebiConvert_8u16u_C1R", {{1}, {2}}, [](int level, uint8_t* const* p, const int32_t* s, RegionSize roi) {
                         return QX_TABLE(zebiConvert_8u16u_C1R)(p[0], s[0], as<uint16_t>(p[1]), s[1], roi);
                     }, true});
    cases.push_back({"zebiSwapChannels_8u_C3R", {{3}, {3}}, [](int level, uint8_t* const* p, const int32_t* s, RegionSize roi) {
                         const int32_t order[3] = {2, 0, 1};
                         return QX_TABLE(zebiSwapChannels_8u_C3R)(p[0], s[0], p[1], s[1], roi, order);
                     }});
    cases.push_back({"zebiCopy_8u_C3P3R", {{3}, {1}, {1}, {1}}, [](int level, uint8_t* const* p, const int32_t* s, RegionSize roi) {
                         // One step serves the three planes.
                         uint8_t* planes[3] = {p[1], p[2], p[3]};
                         return QX_TABLE(zebiCopy_8u_C3P3R)(p[0], s[0], planes, s[1], roi);
                     }});
    runStepCases(cases);
#endif
}

}  // namespace
