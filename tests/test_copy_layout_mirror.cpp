// In-place mirror about the horizontal axis, the vertical axis and both.
#include "test_copy_layout_support.h"

using layouttest::StepKind;
using qxtest::GuardedImage;

namespace {

using MirrorFn = ResultCode (*)(int level, uint8_t* p, int32_t step, RegionSize roi, int32_t flip);

#define QX_MIRROR_CALL(name)                                                                                       \
    [](int level, uint8_t* p, int32_t s, RegionSize r, int32_t f) -> ResultCode {                                 \
        return qxtest::impl(qx::tables::name, level)(reinterpret_cast<qx::ArgOf<decltype(::name), 0>>(p), s, r, f); \
    }

struct Mirror {
    const char* name;
    MirrorFn call;
    int pixel, moved;  // bytes per pixel, bytes that move (AC4: 3)
};

const Mirror kMirrors[] = {
    {"8u_C1IR", QX_MIRROR_CALL(zebiMirror_8u_C1IR), 1, 1},   {"8u_C3IR", QX_MIRROR_CALL(zebiMirror_8u_C3IR), 3, 3},
    {"8u_AC4IR", QX_MIRROR_CALL(zebiMirror_8u_AC4IR), 4, 3}, {"8u_C4IR", QX_MIRROR_CALL(zebiMirror_8u_C4IR), 4, 4},
    {"16u_C1IR", QX_MIRROR_CALL(zebiMirror_16u_C1IR), 2, 2}, {"16u_C3IR", QX_MIRROR_CALL(zebiMirror_16u_C3IR), 6, 6},
    {"16u_C4IR", QX_MIRROR_CALL(zebiMirror_16u_C4IR), 8, 8},
};

// The mirrored region from the region before: pixel (x, y) takes the moved
// bytes of the pixel at the mirrored position; other bytes stay.
std::vector<uint8_t> mirrored(const Mirror& m, const std::vector<uint8_t>& before, int w, int h, int flip) {
    std::vector<uint8_t> out = before;
    const size_t rowBytes = size_t(w) * m.pixel;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int sy = flip == flipLeftRight ? y : h - 1 - y;
            const int sx = flip == flipTopBottom ? x : w - 1 - x;
            memcpy(&out[y * rowBytes + size_t(x) * m.pixel], &before[sy * rowBytes + size_t(sx) * m.pixel], m.moved);
        }
    return out;
}

TEST(Mirror, EveryLevelMirrorsEveryShapeInPlace) {
    std::vector<int> widths = layouttest::awkwardWidths();
    widths.push_back(130);
    if (qxtest::emulated()) widths = {1, 2, 17, 33, 65};
    qxtest::Random rng(5);
    for (const Mirror& m : kMirrors) {
        SCOPED_TRACE(m.name);
        for (int w : widths)
            for (int h : {1, 2, 3, 4, 5})
                for (const StepKind& k : layouttest::stepKinds())
                    for (int flip : {flipTopBottom, flipLeftRight, flipBoth}) {
                        SCOPED_TRACE(layouttest::caseName("", w, h, k) + " flip " + std::to_string(flip));
                        qxtest::forEachLevel([&](int level) {
                            GuardedImage img(w * m.pixel, h, layouttest::stepFor(k, w * m.pixel), k.misalign);
                            img.randomize(rng);
                            const std::vector<uint8_t> want = mirrored(m, img.pixels(), w, h, flip);
                            ASSERT_EQ(resultOk, m.call(level, img.data(), img.step(), {w, h}, flip));
                            ASSERT_TRUE(layouttest::regionIs(img, want));
                        });
                    }
    }
}

// Every width from 1 to past twice the largest block, at every level.
TEST(Mirror, EveryWidthUpToTwoHundred) {
    const int stride = qxtest::emulated() ? 7 : 1;
    qxtest::Random rng(15);
    for (const Mirror& m : kMirrors) {
        SCOPED_TRACE(m.name);
        for (int w = 1; w <= 200; w += stride)
            for (int flip : {flipLeftRight, flipBoth}) {
                SCOPED_TRACE("w=" + std::to_string(w) + " flip " + std::to_string(flip));
                qxtest::forEachLevel([&](int level) {
                    GuardedImage img(w * m.pixel, 3, w * m.pixel + 9, w % 16, 64);
                    img.randomize(rng);
                    const std::vector<uint8_t> want = mirrored(m, img.pixels(), w, 3, flip);
                    ASSERT_EQ(resultOk, m.call(level, img.data(), img.step(), {w, 3}, flip));
                    ASSERT_TRUE(layouttest::regionIs(img, want));
                });
            }
    }
}

// Rows of many blocks: the block loops run in strips of a bounded number of
// passes, so the widths put the pass count of the 32-byte blocks (w / 2 of
// them a row when reversing a row, w between rows) at and around whole
// strips, for every pixel size and level; exchanging rows (flip 0), the
// same widths give 32-byte and 64-byte blocks from one strip to several.
TEST(Mirror, RowsOfManyBlocks) {
    qxtest::Random rng(25);
    for (const Mirror& m : kMirrors) {
        SCOPED_TRACE(m.name);
        const int perBlock = 32 / m.pixel > 0 ? 32 / m.pixel : 1;
        std::vector<int> widths;
        for (int passes : {32, 33, 64, 65, 128, 129})
            for (int extra : {0, 1, perBlock - 1}) {
                widths.push_back(passes * perBlock + extra);
                widths.push_back(2 * passes * perBlock + extra);
            }
        if (qxtest::emulated()) widths = {33 * perBlock + 1, 2 * 129 * perBlock + 1};
        for (int w : widths)
            for (int flip : {flipTopBottom, flipLeftRight, flipBoth}) {
                SCOPED_TRACE("w=" + std::to_string(w) + " flip " + std::to_string(flip));
                qxtest::forEachLevel([&](int level) {
                    GuardedImage img(w * m.pixel, 3, w * m.pixel + 5, w % 16, 64);
                    img.randomize(rng);
                    const std::vector<uint8_t> want = mirrored(m, img.pixels(), w, 3, flip);
                    ASSERT_EQ(resultOk, m.call(level, img.data(), img.step(), {w, 3}, flip));
                    ASSERT_TRUE(layouttest::regionIs(img, want));
                });
            }
    }
}

// Mirroring twice restores the image; top-bottom then left-right is the half turn.
TEST(Mirror, ModesCompose) {
    const int w = 37, h = 9;
    for (const Mirror& m : kMirrors) {
        SCOPED_TRACE(m.name);
        qxtest::forEachLevel([&](int level) {
            GuardedImage a(w * m.pixel, h, w * m.pixel + 3), b(w * m.pixel, h, w * m.pixel + 3);
            qxtest::Random r1(9), r2(9);
            a.randomize(r1);
            b.randomize(r2);
            const std::vector<uint8_t> original = a.pixels();
            for (int flip : {flipTopBottom, flipLeftRight, flipBoth}) {
                ASSERT_EQ(resultOk, m.call(level, a.data(), a.step(), {w, h}, flip));
                ASSERT_EQ(resultOk, m.call(level, a.data(), a.step(), {w, h}, flip));
                EXPECT_TRUE(original == a.pixels()) << "flip " << flip;
            }
            ASSERT_EQ(resultOk, m.call(level, a.data(), a.step(), {w, h}, flipTopBottom));
            ASSERT_EQ(resultOk, m.call(level, a.data(), a.step(), {w, h}, flipLeftRight));
            ASSERT_EQ(resultOk, m.call(level, b.data(), b.step(), {w, h}, flipBoth));
            EXPECT_TRUE(a.pixels() == b.pixels());
        });
    }
}

// One row flush against inaccessible pages: no access beyond the row.
TEST(Mirror, NoAccessOutsideTheRow) {
    for (const Mirror& m : kMirrors) {
        SCOPED_TRACE(m.name);
        for (int w : {1, 2, 16, 17, 33, 64, 65, 97})
            for (bool atEnd : {true, false}) {
                layouttest::FencedBytes mem{size_t(w * m.pixel)};
                uint8_t* p = atEnd ? mem.atEnd() : mem.atStart();
                qxtest::forEachLevel([&](int level) {
                    qxtest::Random rng{uint32_t(w)};
                    rng.fill(p, size_t(w * m.pixel));
                    const std::vector<uint8_t> want = mirrored(m, std::vector<uint8_t>(p, p + w * m.pixel), w, 1, flipBoth);
                    ASSERT_EQ(resultOk, m.call(level, p, w * m.pixel, {w, 1}, flipBoth));
                    ASSERT_EQ(0, memcmp(want.data(), p, want.size())) << "w=" << w;
                });
            }
    }
}

// The pointer, then the width and the height, then the axis.
TEST(Mirror, ChecksInOrderWriteNothing) {
    struct Case {
        bool null;
        int w, h, flip;
        ResultCode expect;
    };
    const Case cases[] = {
        {true, 0, 0, 7, resultNullPointer}, {false, 0, 4, 9, resultBadSize}, {false, 4, -1, -1, resultBadSize},
        {false, 4, 4, 3, resultBadFlip},    {false, 4, 4, -1, resultBadFlip},
    };
    for (const Mirror& m : kMirrors) {
        SCOPED_TRACE(m.name);
        qxtest::forEachLevel([&](int level) {
            for (const Case& k : cases) {
                GuardedImage img(64, 4, 64);
                qxtest::Random rng(4);
                img.randomize(rng);
                const std::vector<uint8_t> before = img.snapshot();
                EXPECT_EQ(k.expect, m.call(level, k.null ? nullptr : img.data(), 64, {k.w, k.h}, k.flip));
                EXPECT_TRUE(before == img.snapshot());
            }
        });
    }
}

}  // namespace
