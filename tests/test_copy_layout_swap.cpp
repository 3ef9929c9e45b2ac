// Channel reorder by an order array, between images and in place.
#include "concurrent_bytes.h"
#include "test_copy_layout_support.h"

using layouttest::StepKind;
using qxtest::GuardedImage;

namespace {

// Every form called as (src, srcStep, dst, dstStep); the in-place forms get
// the destination and its step.
using SwapFn = ResultCode (*)(int level, const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, RegionSize roi,
                              const int32_t* order);

// Picks the implementation of one level from the form's table and casts both byte pointers to the
// parameter types of the export, read from arguments 0 and 2. That lets 8-bit and 16-bit forms
// share one signature. The lambda captures nothing, which it needs to convert to the plain
// function pointer SwapFn.
#define QX_SWAP_CALL(name)                                                                                           \
    [](int level, const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, RegionSize r, const int32_t* o) -> ResultCode { \
        return qxtest::impl(qx::tables::name, level)(reinterpret_cast<qx::ArgOf<decltype(::name), 0>>(s), ss,        \
                                                     reinterpret_cast<qx::ArgOf<decltype(::name), 2>>(d), ds, r, o);  \
    }
// The source pointer and step are dropped, so what a caller passes there has no effect. The
// destination goes through without a cast, which suits forms that take uint8_t pointers; a 16-bit
// form would need the cast used above.
#define QX_SWAP_INPLACE_CALL(name)                                                                                   \
    [](int level, const uint8_t*, int32_t, uint8_t* d, int32_t ds, RegionSize r, const int32_t* o) -> ResultCode {   \
        return qxtest::impl(qx::tables::name, level)(d, ds, r, o);                                                   \
    }

struct Swap {
    const char* name;
    SwapFn call;
    // A pixel takes channels * sample bytes, and the first moved channels of it are rewritten.
    // 8u_AC4R has 4 channels but moves 3, so its pixel is 4 bytes and byte 3 must survive; 16u_C3R
    // has a 6-byte pixel.
    int channels, moved, sample;
    // Tells the tests which image receives the result: the source image itself when true, a
    // separate destination when false.
    bool inPlace;
};

// The positions matter: tests below take entries 0 and 2 by index, and the argument check test
// maps positions 0 to 4 to its columns of expected results. Insert or move an entry and those uses
// must change with it.
const Swap kSwaps[] = {
    {"8u_C3R", QX_SWAP_CALL(zebiSwapChannels_8u_C3R), 3, 3, 1, false},
    {"16u_C3R", QX_SWAP_CALL(zebiSwapChannels_16u_C3R), 3, 3, 2, false},
    {"8u_AC4R", QX_SWAP_CALL(zebiSwapChannels_8u_AC4R), 4, 3, 1, false},
    {"8u_C3IR", QX_SWAP_INPLACE_CALL(zebiSwapChannels_8u_C3IR), 3, 3, 1, true},
    {"8u_C4IR", QX_SWAP_INPLACE_CALL(zebiSwapChannels_8u_C4IR), 4, 4, 1, true},
};

// Orders that matter: identity, the exchange of 0 and 2, rotations, repeated
// entries (in four channels also entries naming channel 3).
std::vector<std::vector<int32_t>> ordersFor(const Swap& s) {
    // The choice goes by moved, not channels, so the AC4 form gets the three-entry orders: its
    // fourth channel is never a target. The lists here have four entries because the four-channel
    // form takes an order of four.
    if (s.moved == 4)
        return {{0, 1, 2, 3}, {2, 1, 0, 3}, {3, 2, 1, 0}, {1, 2, 3, 0}, {3, 3, 0, 0}, {1, 1, 1, 1}};
    // NoAccessOutsideTheRow takes the entry at index 2, so both lists need at least three orders.
    return {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}, {1, 1, 1}, {0, 0, 2}, {2, 2, 1}};
}

// The destination region from the source region before the call.
std::vector<uint8_t> reordered(const Swap& s, const std::vector<uint8_t>& src, std::vector<uint8_t> dst, int w, int h,
                               const std::vector<int32_t>& order) {
    // Both vectors hold rows of w * P bytes with no step padding. For one 8-bit pixel 10, 20, 30
    // and order 1, 2, 0, channel 0 takes entry 1, channel 1 entry 2 and channel 2 entry 0, giving
    // 20, 30, 10. With 16-bit samples, pixel 1 channel 2 is written at byte 6 + 4 = 10 and, for
    // the same order, read from byte 6.
    const int E = s.sample, P = s.channels * E;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < s.moved; ++k)
                memcpy(&dst[size_t(y) * w * P + size_t(x) * P + k * E], &src[size_t(y) * w * P + size_t(x) * P + order[k] * E], E);
    // dst came in by value holding the old destination, so channels that are not moved keep their
    // old bytes in the result. As src is a separate vector, the same code gives the right answer
    // for in-place calls, repeated entries included.
    return dst;
}

// Crosses each form with its orders, widths, heights 1 and 3, and step kinds, and compares each
// level with the scalar reference from reordered.
TEST(SwapChannels, EveryLevelReordersEveryShape) {
    std::vector<int> widths = layouttest::awkwardWidths();
    if (qxtest::emulated()) widths = {1, 8, 16, 17, 33};
    qxtest::Random rng(8);
    for (const Swap& s : kSwaps) {
        SCOPED_TRACE(s.name);
        const int P = s.channels * s.sample;
        for (const std::vector<int32_t>& order : ordersFor(s))
            for (int w : widths)
                for (int h : {1, 3})
                    for (const StepKind& k : layouttest::stepKinds()) {
                        // The trace shows the first three entries of the order; for the
                        // four-channel form the last one is left out, so 3, 3, 0, 0 prints as 330.
                        SCOPED_TRACE(layouttest::caseName("", w, h, k) + " order " + std::to_string(order[0]) +
                                     std::to_string(order[1]) + std::to_string(order[2]));
                        qxtest::forEachLevel([&](int level) {
                            GuardedImage src(w * P, h, layouttest::stepFor(k, w * P), k.misalign);
                            // The shift by 6 gives the two images different address offsets: a
                            // source misaligned by 0 goes with a destination at 6, and 60 goes
                            // with 66 % 64 = 2.
                            GuardedImage dst(w * P, h, layouttest::stepFor(k, w * P), (k.misalign + 6) % 64);
                            src.randomize(rng);
                            dst.randomize(rng);
                            GuardedImage& out = s.inPlace ? src : dst;
                            // Must be computed before the call, because for in-place forms out is
                            // src and the call overwrites the input. Passing the old pixels of out
                            // also makes the comparison cover byte 3 of AC4.
                            const std::vector<uint8_t> want = reordered(s, src.pixels(), out.pixels(), w, h, order);
                            ASSERT_EQ(resultOk, s.call(level, src.data(), src.step(), out.data(), out.step(), {w, h}, order.data()));
                            ASSERT_TRUE(layouttest::regionIs(out, want));
                        });
                    }
    }
}

// The C3 and AC4 forms given one pointer for source and destination reorder
// in place, every pixel read before it is written.
TEST(SwapChannels, SamePointerReordersInPlace) {
    // Both forms have one-byte samples, so the channel count below is also the pixel size in
    // bytes.
    for (const Swap* s : {&kSwaps[0], &kSwaps[2]}) {
        SCOPED_TRACE(s->name);
        const int P = s->channels;
        for (int w : {1, 7, 16, 17, 33, 64})
            for (const std::vector<int32_t>& order : ordersFor(*s))
                qxtest::forEachLevel([&](int level) {
                    GuardedImage img(w * P, 3, w * P + 5, 1);
                    // Seeding from the width gives each level and order the same image for a given
                    // width, so a failure at one level can be compared with another.
                    qxtest::Random rng{uint32_t(w)};
                    img.randomize(rng);
                    // The image serves as source and as old destination, so for AC4 the expected
                    // byte 3 is the image's own.
                    const std::vector<uint8_t> want = reordered(*s, img.pixels(), img.pixels(), w, 3, order);
                    ASSERT_EQ(resultOk, s->call(level, img.data(), img.step(), img.data(), img.step(), {w, 3}, order.data()));
                    ASSERT_TRUE(layouttest::regionIs(img, want)) << "w=" << w;
                });
    }
    // The three-channel form with one pointer walks the rows at the destination step.
    qxtest::forEachLevel([&](int level) {
        // Rows of 20 pixels are 60 bytes at a step of 64.
        GuardedImage img(3 * 20, 4, 3 * 20 + 4);
        qxtest::Random rng(77);
        img.randomize(rng);
        const int32_t order[3] = {2, 1, 0};
        const std::vector<uint8_t> want = reordered(kSwaps[0], img.pixels(), img.pixels(), 20, 4, {2, 1, 0});
        // The source step passed is 1 while the destination step is 64. The expected pixels come
        // from rows 64 bytes apart, so the call passes only if the source step is ignored; using
        // it would read row 1 from byte 1 instead of byte 64.
        ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiSwapChannels_8u_C3R, level)(img.data(), 1, img.data(), img.step(),
                                                                                     {20, 4}, order));
        ASSERT_TRUE(layouttest::regionIs(img, want));
    });
}

// Each form has its own check order (argument positions: source pointer,
// source step, destination pointer, destination step, size, order).
TEST(SwapChannels, ChecksInEachFormsOrder) {
    struct Case {
        const char* what;
        bool srcNull, dstNull, orderNull;
        int srcStep, dstStep, w, h;
        int32_t badEntry;  // placed at index 1 of the order when not 0
        // Expected results by form: c16_ac4 serves both 8u_AC4R and 16u_C3R, the other three
        // columns one form each.
        ResultCode c3r, c16_ac4, c3ir, c4ir;
    };
    // Expected where an order entry is out of range for the form. Entry 3 is out of range with
    // three movable channels but names a real channel for 8u_C4IR, whose column holds 0 there.
    const int32_t B = -60;
    // Most rows carry two faults at once, so the result shows which check runs first. Read
    // together they give 8u_C3R as pointers and order pointer, size, steps, entries; the c16_ac4
    // and c3ir forms as image pointers, steps, size, order pointer, entries; and c4ir as both
    // pointers, step, size, entries. For example, a zero step with w=0 yields -6 from the first
    // and -16 from the others.
    const Case cases[] = {
        {"null image, null order", true, true, true, 0, 0, 0, 0, 0, -8, -8, -8, -8},
        {"null order with w=0", false, false, true, 64, 64, 0, 1, 0, -8, -6, -6, -8},
        {"zero step with w=0", false, false, false, 0, 0, 0, 1, 0, -6, -16, -16, -16},
        {"zero steps, null order", false, false, true, 0, 0, 4, 1, 0, -8, -16, -16, -8},
        {"bad entry with h=0", false, false, false, 64, 64, 4, 0, 3, -6, -6, -6, -6},
        {"entry 3", false, false, false, 64, 64, 4, 2, 3, B, B, B, 0},
        {"entry 4", false, false, false, 64, 64, 4, 2, 4, B, B, B, B},
        {"entry -1", false, false, false, 64, 64, 4, 2, -1, B, B, B, B},
        {"zero destination step, bad entry", false, false, false, 64, 0, 4, 2, 7, -16, -16, -16, -16},
        {"zero source step, bad entry", false, false, false, 0, 64, 4, 2, 7, -16, -16, B, B},
        {"null destination", false, true, false, 64, 64, 4, 2, 0, -8, -8, -8, -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qxtest::forEachLevel([&](int level) {
            for (size_t f = 0; f < sizeof kSwaps / sizeof kSwaps[0]; ++f) {
                const Swap& s = kSwaps[f];
                SCOPED_TRACE(s.name);
                // The largest region in the table is 4 x 2 pixels, at most 24 bytes a row, so
                // 64-byte rows hold it for all forms.
                GuardedImage src(64, 2, 64), dst(64, 2, 64);
                qxtest::Random rng(3);
                src.randomize(rng);
                dst.randomize(rng);
                // Four entries let the same array serve the four-channel form. A bad entry of 3
                // makes it 0, 3, 2, 3, a repeated but valid order there.
                int32_t order[4] = {0, 1, 2, 3};
                if (c.badEntry != 0) order[1] = c.badEntry;
                const std::vector<uint8_t> beforeS = src.snapshot(), beforeD = dst.snapshot();
                // The in-place forms take the destination and its step: their
                // "image null" is the destination, their step the destination step.
                const bool nullImage = s.inPlace ? (c.srcNull || c.dstNull) : false;
                // Follows the positions in kSwaps: 0 is 8u_C3R, 1 and 2 share a column, 3 is
                // 8u_C3IR and 4 is 8u_C4IR.
                const ResultCode want = f == 0 ? c.c3r : f <= 2 ? c.c16_ac4 : f == 3 ? c.c3ir : c.c4ir;
                // In-place forms work on dst here, not on src as in the other tests, and never see
                // srcStep. That is why a zero source step with a bad entry gives them the entry
                // error and not the step error.
                const ResultCode got = s.inPlace
                                           ? s.call(level, nullptr, 0, nullImage ? nullptr : dst.data(), c.dstStep, {c.w, c.h},
                                                    c.orderNull ? nullptr : order)
                                           : s.call(level, c.srcNull ? nullptr : src.data(), c.srcStep,
                                                    c.dstNull ? nullptr : dst.data(), c.dstStep, {c.w, c.h},
                                                    c.orderNull ? nullptr : order);
                EXPECT_EQ(want, got);
                // A refused call must leave both images as they were. The accepted one, entry 3
                // with 8u_C4IR, does change its image, so it is left out of this comparison.
                if (got != resultOk) {
                    EXPECT_TRUE(beforeS == src.snapshot());
                    EXPECT_TRUE(beforeD == dst.snapshot());
                }
            }
        });
    }
}

// Every accepted order (all 27 for three channels, repeated entries
// included), between buffers and in place, on widths around the 4-, 8- and
// 16-pixel blocks and every start address phase: some levels take a code
// path of their own per order.
TEST(SwapChannels, EveryOrderAtEveryLevel) {
    std::vector<int> widths = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 49, 65};
    if (qxtest::emulated()) widths = {1, 5, 16, 17, 33, 49};
    qxtest::Random rng(31);
    for (const Swap& s : kSwaps) {
        // The loop below builds orders of three entries, too short for a form that moves four
        // channels.
        if (s.moved == 4) continue;
        SCOPED_TRACE(s.name);
        const int P = s.channels * s.sample;
        for (int k = 0; k < 27; ++k) {
            // The three base-3 digits of k are the entries, so 0 to 26 covers each order once: k =
            // 15 gives 15 / 9 = 1, 5 % 3 = 2 and 15 % 3 = 0, the order 1, 2, 0.
            const std::vector<int32_t> order = {k / 9, k / 3 % 3, k % 3};
            for (int w : widths)
                for (int shift : {0, 1, 2, 3}) {
                    SCOPED_TRACE("order " + std::to_string(k / 9) + std::to_string(k / 3 % 3) + std::to_string(k % 3) +
                                 " w=" + std::to_string(w) + " shift " + std::to_string(shift));
                    // Two rows: packed (joined) and with an odd pad.
                    for (int pad : {0, 3}) {
                        std::vector<uint8_t> level0;
                        qxtest::forEachLevel([&](int level) {
                            GuardedImage src(w * P, 2, w * P + pad, shift);
                            // Shifts 0 to 3 put the destination at 2, 7, 12 and 1, which leave 2,
                            // 3, 0 and 1 modulo 4, so it too meets each 4-byte phase, but never
                            // the source's own offset.
                            GuardedImage dst(w * P, 2, w * P + pad, (shift * 5 + 2) % 16);
                            qxtest::Random r{uint32_t(7 * k + w)};
                            src.randomize(r);
                            dst.randomize(rng);
                            GuardedImage& out = s.inPlace ? src : dst;
                            const std::vector<uint8_t> want = reordered(s, src.pixels(), out.pixels(), w, 2, order);
                            ASSERT_EQ(resultOk,
                                      s.call(level, src.data(), src.step(), out.data(), out.step(), {w, 2}, order.data()));
                            ASSERT_TRUE(layouttest::regionIs(out, want)) << "pad " << pad;
                        });
                    }
                }
        }
    }
    // The three-channel form with one pointer for both images, every order.
    for (int k = 0; k < 27; ++k) {
        const std::vector<int32_t> order = {k / 9, k / 3 % 3, k % 3};
        for (int w : {1, 4, 16, 17, 33})
            qxtest::forEachLevel([&](int level) {
                // Packed rows starting one byte off alignment; source and destination are the same
                // address.
                GuardedImage img(3 * w, 2, 3 * w, 1);
                qxtest::Random r{uint32_t(k + w)};
                img.randomize(r);
                const std::vector<uint8_t> want = reordered(kSwaps[0], img.pixels(), img.pixels(), w, 2, order);
                ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiSwapChannels_8u_C3R, level)(
                                        img.data(), img.step(), img.data(), img.step(), {w, 2}, order.data()));
                ASSERT_TRUE(layouttest::regionIs(img, want)) << "order " << k << " w=" << w;
            });
    }
}

// The AC4 exchange of channels 0 and 2 on both sides of the size and
// alignment tests that choose between kernels (images just below and at
// 160000 bytes, 4-byte and odd addresses and steps, a source aligned to 16
// or not): the same pixels, byte 3 of every destination pixel kept.
TEST(SwapChannels, AC4ReverseOrderOnBothSidesOfTheKernelChoice) {
    const int32_t order[3] = {2, 1, 0};
    struct Case {
        int w, h, srcShift, dstShift, pad;
    };
    // The first four entries are sized by 4 * w * h: 39999 x 1 gives 159996 bytes and 200 x 199
    // gives 159200, both below the limit, while 40000 x 1 and 200 x 200 give exactly 160000. The
    // rest are small and vary shifts and padding; pad 2 makes a step of 150 for w=37, not a
    // multiple of 4.
    const Case cases[] = {
        {39999, 1, 0, 0, 0}, {40000, 1, 0, 0, 0}, {200, 199, 0, 0, 0}, {200, 200, 0, 0, 0},
        {37, 5, 4, 0, 4},    {37, 5, 0, 4, 4},    {37, 5, 8, 12, 8},    {37, 5, 1, 0, 4},
        {37, 5, 0, 0, 2},    {5, 3, 4, 8, 0},     {2, 3, 12, 4, 0},     {64, 2, 16, 48, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("w=" + std::to_string(c.w) + " h=" + std::to_string(c.h) + " shifts " + std::to_string(c.srcShift) +
                     "," + std::to_string(c.dstShift) + " pad " + std::to_string(c.pad));
        qxtest::forEachLevel([&](int level) {
            GuardedImage src(4 * c.w, c.h, 4 * c.w + c.pad, c.srcShift, 64);
            GuardedImage dst(4 * c.w, c.h, 4 * c.w + c.pad, c.dstShift, 64);
            qxtest::Random r(9);
            src.randomize(r);
            dst.randomize(r);
            // The old destination pixels go in as the third argument, so the expected byte 3 comes
            // from dst and not from src.
            const std::vector<uint8_t> want = reordered(kSwaps[2], src.pixels(), dst.pixels(), c.w, c.h, {2, 1, 0});
            ASSERT_EQ(resultOk, qxtest::impl(qx::tables::zebiSwapChannels_8u_AC4R, level)(
                                    src.data(), src.step(), dst.data(), dst.step(), {c.w, c.h}, order));
            ASSERT_TRUE(layouttest::regionIs(dst, want));
        });
    }
}

// Level 0 writes only bytes 0 to 2 of the AC4 destination pixels outside the
// exchange kernel of small aligned images (other orders, unaligned images,
// one pointer for both): another thread writing byte 3 meanwhile loses
// nothing.
TEST(SwapChannels, Level0AC4LeavesByteThreeToOtherWriters) {
    struct Case {
        const char* what;
        int32_t order[3];
        int dstShift;
        bool samePointer;
    };
    const Case cases[] = {
        {"order 1, 2, 0", {1, 2, 0}, 0, false},
        {"order 2, 2, 2", {2, 2, 2}, 0, false},
        {"order 2, 1, 0 at an odd address", {2, 1, 0}, 1, false},
        {"order 2, 1, 0 in place", {2, 1, 0}, 0, true},
    };
    // The step is 156 bytes, 8 more than the row. The buffers below add 16 spare bytes, which
    // leaves room for a destination shifted by 1.
    const int w = 37, h = 3, step = 4 * w + 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> src(size_t(step) * h + 16), dst(size_t(step) * h + 16);
        qxtest::Random r(4);
        r.fill(src.data(), src.size());
        r.fill(dst.data(), dst.size());
        uint8_t* d = c.samePointer ? src.data() : dst.data() + c.dstShift;
        // Addresses of byte 3 of all 37 * 3 = 111 destination pixels, in row 0 at offsets 3, 7 and
        // on to 147. The row padding is not among them.
        std::vector<uint8_t*> alpha;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) alpha.push_back(d + size_t(y) * step + 4 * x + 3);
        const auto fn = qxtest::impl(qx::tables::zebiSwapChannels_8u_AC4R, 0);
        // The other writer touches the collected bytes while the reorder runs. A kernel that loads
        // four bytes, swaps three and stores all four would put back a stale byte 3 over a value
        // written in between, which counts as a lost write.
        const qxtest::ConcurrentWriteResult res = qxtest::writeUntouchedBytesDuring(
            alpha, [&] { ASSERT_EQ(resultOk, fn(c.samePointer ? d : src.data(), step, d, step, {w, h}, c.order)); },
            qxtest::emulated() ? 50 : 200, qxtest::emulated() ? 200 : 2000);
        EXPECT_EQ(0u, res.lostWrites) << "over " << res.rounds << " rounds";
    }
}

// One row flush against inaccessible pages.
TEST(SwapChannels, NoAccessOutsideTheRow) {
    for (const Swap& s : kSwaps) {
        SCOPED_TRACE(s.name);
        const int P = s.channels * s.sample;
        for (int w : {1, 7, 8, 15, 16, 17, 33})
            for (bool atEnd : {true, false}) {
                // Each buffer is exactly one row long, so with atEnd a load or store past the last
                // pixel faults, and with atStart one before the first pixel does. Wide loads for
                // three-channel pixels are the likely offenders.
                layouttest::FencedBytes a{size_t(w * P)}, b{size_t(w * P)};
                uint8_t* src = atEnd ? a.atEnd() : a.atStart();
                uint8_t* dst = atEnd ? b.atEnd() : b.atStart();
                qxtest::forEachLevel([&](int level) {
                    // The buffers are shared by all levels, so they are refilled from the same
                    // seed each time; otherwise an in-place level would start from the previous
                    // level's output.
                    qxtest::Random rng{uint32_t(w)};
                    rng.fill(src, size_t(w * P));
                    rng.fill(dst, size_t(w * P));
                    const std::vector<int32_t> order = ordersFor(s)[2];
                    uint8_t* out = s.inPlace ? src : dst;
                    // Both vectors are copies taken before the call, since out is src for the
                    // in-place forms.
                    const std::vector<uint8_t> want = reordered(s, std::vector<uint8_t>(src, src + w * P),
                                                                std::vector<uint8_t>(out, out + w * P), w, 1, order);
                    ASSERT_EQ(resultOk, s.call(level, src, w * P, out, w * P, {w, 1}, order.data()));
                    ASSERT_EQ(0, memcmp(want.data(), out, want.size())) << "w=" << w;
                });
            }
    }
}

}  // namespace
