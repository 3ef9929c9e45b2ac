// Random arguments for every export, at every level the processor runs.
//
// A table describes each export's buffers and how their extent follows
// from its arguments (pointer, step, region, layout, planes, plans, work
// buffers). From a fixed seed each call draws sizes (zero, one, small, odd,
// up to a few thousand, negative), steps (packed, padded, odd, negative,
// zero, too small), null and unaligned pointers, buffers placed against
// inaccessible pages, plans built by the right function, by another one or
// overwritten, and scalars over their range. After every call:
// - a negative result leaves every byte of every buffer as it was;
// - any other result changes no byte outside the described outputs;
// - no access outside the described memory (the pages around it fault, and
//   the fault handler prints the call so that it can be replayed);
// - every call returns: a watchdog prints a call that has not returned
//   within a few seconds (QX_FUZZ_TIMEOUT, default 10, six times that under
//   an emulated processor) and ends the program.
//
// QX_FUZZ_CALLS sets the calls per export and level (default 40, an eighth
// of that under an emulated processor); QX_FUZZ_SEED changes the seed;
// QX_FUZZ_ONLY=name runs one export.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <cpuid.h>

#include "dispatch.h"
#include "fuzz_support.h"
#include "qxImageProcessing.h"
#include "qxtest.h"

namespace {

using fuzz::Access;
using fuzz::AC4;
using fuzz::Call;
using fuzz::CR;
using fuzz::L;
using fuzz::Layout;

using Run = std::function<int32_t(Call&)>;
// Every call of run starts from a new Call, so an entry carries nothing over from one call to the
// next. The name is both the text that QX_FUZZ_ONLY is compared with and the key
// EveryExportHasAnEntry looks up, so it has to be spelled exactly like the export.
struct Entry {
    const char* name;
    Run run;
};

// The type of parameter I, counted from 0, of the function that Fn points to. Fn is a function
// pointer type, so the pointer is removed before qx::ArgOf sees the signature. With it one driver
// serves exports that take uint8_t*, uint16_t* or another sample type.
template <int I, class Fn>
using Arg = qx::ArgOf<std::remove_pointer_t<Fn>, I>;

template <int I, class Fn, class P>
Arg<I, Fn> as(P* p) {
    return reinterpret_cast<Arg<I, Fn>>(p);
}

// Takes the implementation for the level this Call was made with. Helpers that merely prepare
// arguments, such as the plan builders and the size queries in the drivers, go through the public
// function names instead and pay no heed to c.level().
template <class Fn>
Fn impl(const qx::DispatchTable<Fn>& t, const Call& c) {
    return t.level(c.level());
}

// The packed row length, given to Call::step as the base for the step it draws. A negative width
// counts as 0, so the product can't turn negative: at 6 bytes a pixel, a width of 5 gives 30 and a
// width of -3 gives 0.
int32_t rowBytesOf(const Layout& l, int32_t w) { return l.pixelBytes() * std::max(w, 0); }

// Width of a plane of a w-pixel row: full, or one chroma sample per pair.
int32_t planeWidth(int32_t w, bool half) { return half ? (w + 1) / 2 : w; }

// ---- drivers by shape of argument list ------------------------------------------------

// (src, srcStep, dst, dstStep, size[, extra...])
template <class Fn, class Extra>
Run srcDstWith(const qx::DispatchTable<Fn>& t, Layout s, Layout d, Extra extra) {
    // The table is captured by reference and the layouts by copy, because the returned Run is
    // called long after this function has ended. The draws follow a fixed order, and a new or
    // moved draw changes the arguments that a given seed leads to.
    return [&t, s, d, extra](Call& c) {
        const int32_t w = c.dim("w"), h = c.dim("h", true);
        const int32_t ss = c.step("srcStep", rowBytesOf(s, w), s.sampleBytes, h);
        const int32_t ds = c.step("dstStep", rowBytesOf(d, w), d.sampleBytes, h);
        uint8_t* src = c.image("src", s, w, h, ss, Access::read);
        uint8_t* dst = c.image("dst", d, w, h, ds, Access::write);
        // The trailing arguments are produced by a continuation: extra draws them, then calls back
        // with them, and they are appended after the size. The inner lambda may capture by
        // reference, since extra runs it before the outer lambda returns.
        return extra(c, [&](auto... more) {
            // Arming is the last step before the export runs. The extras fill buffers of their
            // own, such as the channel order or the twist matrix, and those writes have to be
            // finished by the time the call is under observation.
            c.arm();
            return impl(t, c)(as<0, Fn>(src), ss, as<2, Fn>(dst), ds, RegionSize{w, h}, more...);
        });
    };
}
// Calls straight back with nothing to append. The parameter is auto because each driver passes a
// lambda of its own type.
auto noExtra = [](Call&, auto call) { return call(); };
template <class Fn>
Run srcDst(const qx::DispatchTable<Fn>& t, Layout s, Layout d) {
    return srcDstWith(t, s, d, noExtra);
}

// (p, step, size[, extra...]) in place
template <class Fn, class Extra>
Run inPlaceWith(const qx::DispatchTable<Fn>& t, Layout l, Extra extra) {
    // One image is both input and output here, hence readWrite, where srcDstWith uses a read and a
    // write buffer.
    return [&t, l, extra](Call& c) {
        const int32_t w = c.dim("w"), h = c.dim("h", true);
        const int32_t st = c.step("step", rowBytesOf(l, w), l.sampleBytes, h);
        uint8_t* p = c.image("image", l, w, h, st, Access::readWrite);
        return extra(c, [&](auto... more) {
            c.arm();
            return impl(t, c)(as<0, Fn>(p), st, RegionSize{w, h}, more...);
        });
    };
}
template <class Fn>
Run inPlace(const qx::DispatchTable<Fn>& t, Layout l) {
    return inPlaceWith(t, l, noExtra);
}

// Plane pointers (and per-plane steps) as the arrays a caller passes.
struct Planes {
    // Either array may come back null, which makePlanes tests before it stores into it.
    uint8_t** pointers = nullptr;
    // Null when the export takes one step for all planes, and also when the drawn array itself is
    // null.
    int32_t* steps = nullptr;
    // Used when there is no step array; otherwise it stays 0.
    int32_t commonStep = 0;
};

// N planes of width w (or half, for planes marked in halfMask) and height h.
Planes makePlanes(Call& c, const char* what, int n, int32_t w, int32_t h, unsigned halfMask, int sampleBytes,
                  bool stepArray, Access access) {
    Planes p;
    // The pointer array is a buffer in its own right with read access, so an export that changes
    // the caller's pointers is found out just like one that changes a source pixel.
    p.pointers = reinterpret_cast<uint8_t**>(c.bytes("planePointers", n * sizeof(void*), Access::read));
    // The common step is drawn for the full width w. The table's entries with halved planes pass
    // stepArray as true for that side, so their chroma planes get steps drawn from their own
    // width.
    if (stepArray) p.steps = reinterpret_cast<int32_t*>(c.bytes("planeSteps", n * sizeof(int32_t), Access::read));
    else p.commonStep = c.step("planeStep", sampleBytes * std::max(w, 0), sampleBytes, h);
    for (int k = 0; k < n; ++k) {
        // Bit k of the mask halves plane k. The mask 6 is binary 110: with w = 5, plane 0 is 5
        // samples wide and planes 1 and 2 are (5 + 1) / 2 = 3 wide.
        const int32_t pw = planeWidth(w, (halfMask >> k) & 1);
        const int32_t st = stepArray ? c.step("step", sampleBytes * std::max(pw, 0), sampleBytes, h) : p.commonStep;
        if (p.steps != nullptr) p.steps[k] = st;
        // The plane is created even when the pointer array is null, so the later draws still take
        // place and there is a buffer to watch.
        uint8_t* plane = c.image(what, L(1, sampleBytes), pw, h, st, access);
        if (p.pointers != nullptr) p.pointers[k] = plane;
    }
    return p;
}

// (src, srcStep, dst[N], dstStep or dstStep[N], size)
template <class Fn>
Run packedToPlanes(const qx::DispatchTable<Fn>& t, Layout s, int n, unsigned halfMask, bool stepArray) {
    // The planes take their sample size from the packed source, so this driver fits exports that
    // keep the sample depth.
    return [&t, s, n, halfMask, stepArray](Call& c) {
        const int32_t w = c.dim("w"), h = c.dim("h", true);
        const int32_t ss = c.step("srcStep", rowBytesOf(s, w), s.sampleBytes, h);
        uint8_t* src = c.image("src", s, w, h, ss, Access::read);
        const Planes d = makePlanes(c, "plane", n, w, h, halfMask, s.sampleBytes, stepArray, Access::write);
        c.arm();
        // The export's own signature decides here, at compile time, whether the step argument is
        // an array or a number. The stepArray given in the table has to agree with it: true for an
        // int32_t parameter would leave commonStep at 0, and the export would get a zero step on
        // each call.
        if constexpr (std::is_pointer_v<Arg<3, Fn>>)
            return impl(t, c)(as<0, Fn>(src), ss, as<2, Fn>(d.pointers), as<3, Fn>(d.steps), RegionSize{w, h});
        else
            return impl(t, c)(as<0, Fn>(src), ss, as<2, Fn>(d.pointers), d.commonStep, RegionSize{w, h});
    };
}

// (src[N], srcStep or srcStep[N], dst, dstStep, size)
template <class Fn>
Run planesToPacked(const qx::DispatchTable<Fn>& t, int n, unsigned halfMask, bool stepArray, Layout d) {
    return [&t, n, halfMask, stepArray, d](Call& c) {
        const int32_t w = c.dim("w"), h = c.dim("h", true);
        // Here the planes are the input, and they take their sample size from the packed
        // destination. The step rule is the one of packedToPlanes, with the step at position 1
        // instead of 3.
        const Planes s = makePlanes(c, "plane", n, w, h, halfMask, d.sampleBytes, stepArray, Access::read);
        const int32_t ds = c.step("dstStep", rowBytesOf(d, w), d.sampleBytes, h);
        uint8_t* dst = c.image("dst", d, w, h, ds, Access::write);
        c.arm();
        if constexpr (std::is_pointer_v<Arg<1, Fn>>)
            return impl(t, c)(as<0, Fn>(s.pointers), as<1, Fn>(s.steps), as<2, Fn>(dst), ds, RegionSize{w, h});
        else
            return impl(t, c)(as<0, Fn>(s.pointers), s.commonStep, as<2, Fn>(dst), ds, RegionSize{w, h});
    };
}

// (src[3], step(s), dst[3], step(s), size)
template <class Fn>
Run planesToPlanes(const qx::DispatchTable<Fn>& t, unsigned srcHalf, bool srcArray, unsigned dstHalf, bool dstArray) {
    return [&t, srcHalf, srcArray, dstHalf, dstArray](Call& c) {
        const int32_t w = c.dim("w"), h = c.dim("h", true);
        // Both sides are three planes of one-byte samples. Source and destination have a mask and
        // a step form of their own: a conversion to 4:2:2 uses mask 0 with a common step on one
        // side, and mask 6 with a step array on the other.
        const Planes s = makePlanes(c, "srcPlane", 3, w, h, srcHalf, 1, srcArray, Access::read);
        const Planes d = makePlanes(c, "dstPlane", 3, w, h, dstHalf, 1, dstArray, Access::write);
        c.arm();
        // The return type differs from export to export, a pointer or an int32_t. With if
        // constexpr just one return remains in the body, so the type can be deduced; a plain if
        // would give two conflicting types.
        auto srcStep = [&]() {
            if constexpr (std::is_pointer_v<Arg<1, Fn>>) return as<1, Fn>(s.steps);
            else return s.commonStep;
        };
        auto dstStep = [&]() {
            if constexpr (std::is_pointer_v<Arg<3, Fn>>) return as<3, Fn>(d.steps);
            else return d.commonStep;
        };
        return impl(t, c)(as<0, Fn>(s.pointers), srcStep(), as<2, Fn>(d.pointers), dstStep(), RegionSize{w, h});
    };
}

// (planes[3], step, size[, extra]) in place
template <class Fn, class Extra>
Run planesInPlaceWith(const qx::DispatchTable<Fn>& t, Extra extra) {
    return [&t, extra](Call& c) {
        const int32_t w = c.dim("w"), h = c.dim("h", true);
        // Mask 0 and stepArray false: three full-width byte planes that share one step. They are
        // readWrite because the result replaces the input.
        const Planes p = makePlanes(c, "plane", 3, w, h, 0, 1, false, Access::readWrite);
        return extra(c, [&](auto... more) {
            c.arm();
            return impl(t, c)(as<0, Fn>(p.pointers), p.commonStep, RegionSize{w, h}, more...);
        });
    };
}

// (value or value array, dst, step, size)
template <class Fn>
Run fill(const qx::DispatchTable<Fn>& t, Layout l) {
    // The value comes first in the export's list and is drawn first. The image is write access,
    // not readWrite, because a fill takes nothing from the old pixels.
    return [&t, l](Call& c) {
        using V = Arg<0, Fn>;
        V value{};
        if constexpr (std::is_pointer_v<V>) {
            // Sixteen bytes hold four values of up to four bytes each, enough for a fill of up to
            // four channels whatever the sample type. The values are the bytes the buffer came
            // with.
            value = reinterpret_cast<V>(c.bytes("value", 16, Access::read));
        } else {
            // The cast keeps the low bits that fit the parameter: for a uint8_t, a drawn 300
            // becomes 44.
            value = static_cast<V>(c.anyInt("value"));
        }
        const int32_t w = c.dim("w"), h = c.dim("h", true);
        const int32_t st = c.step("step", rowBytesOf(l, w), l.sampleBytes, h);
        uint8_t* p = c.image("image", l, w, h, st, Access::write);
        c.arm();
        return impl(t, c)(value, as<1, Fn>(p), st, RegionSize{w, h});
    };
}

// A constant first: a value, or an array of up to four values.
template <class V>
V constantArg(Call& c) {
    // V is the export's own parameter type, so an export with one constant gets a number and one
    // with a constant per channel gets a buffer. The buffer has read access, which makes a write
    // into the caller's constants an error.
    if constexpr (std::is_pointer_v<V>) {
        return reinterpret_cast<V>(c.bytes("value", 16, Access::read));
    } else {
        return static_cast<V>(c.anyInt("value"));
    }
}

// (value, p, step, size[, extra...]) in place, the constant first
template <class Fn, class Extra>
Run constantInPlaceWith(const qx::DispatchTable<Fn>& t, Layout l, Extra extra) {
    return [&t, l, extra](Call& c) {
        // Position 0 holds the constant, so the image is position 1. The inner lambda refers to
        // this local variable, which is still alive when extra calls back.
        const auto value = constantArg<Arg<0, Fn>>(c);
        const int32_t w = c.dim("w"), h = c.dim("h", true);
        const int32_t st = c.step("step", rowBytesOf(l, w), l.sampleBytes, h);
        uint8_t* p = c.image("image", l, w, h, st, Access::readWrite);
        return extra(c, [&](auto... more) {
            c.arm();
            return impl(t, c)(value, as<1, Fn>(p), st, RegionSize{w, h}, more...);
        });
    };
}

// (src, srcStep, value, dst, dstStep, size): the constant between the source
// step and the destination
template <class Fn>
Run srcConstantDst(const qx::DispatchTable<Fn>& t, Layout l) {
    return [&t, l](Call& c) {
        const int32_t w = c.dim("w"), h = c.dim("h", true);
        const int32_t ss = c.step("srcStep", rowBytesOf(l, w), l.sampleBytes, h);
        uint8_t* src = c.image("src", l, w, h, ss, Access::read);
        // The constant sits at position 2 and moves the destination to position 3. Its draw lies
        // between the two images, in the order of the argument list.
        const auto value = constantArg<Arg<2, Fn>>(c);
        const int32_t ds = c.step("dstStep", rowBytesOf(l, w), l.sampleBytes, h);
        uint8_t* dst = c.image("dst", l, w, h, ds, Access::write);
        c.arm();
        return impl(t, c)(as<0, Fn>(src), ss, value, as<3, Fn>(dst), ds, RegionSize{w, h});
    };
}

// (src, srcStep, srcDst, srcDstStep, size[, extra...]): a second image into
// the first
template <class Fn, class Extra>
Run srcIntoWith(const qx::DispatchTable<Fn>& t, Layout l, Extra extra) {
    return [&t, l, extra](Call& c) {
        const int32_t w = c.dim("w"), h = c.dim("h", true);
        const int32_t ss = c.step("srcStep", rowBytesOf(l, w), l.sampleBytes, h);
        uint8_t* src = c.image("src", l, w, h, ss, Access::read);
        const int32_t ds = c.step("srcDstStep", rowBytesOf(l, w), l.sampleBytes, h);
        // The second image is an operand as well as the result, so it is readWrite, while the
        // first must come back untouched.
        uint8_t* dst = c.image("srcDst", l, w, h, ds, Access::readWrite);
        return extra(c, [&](auto... more) {
            c.arm();
            return impl(t, c)(as<0, Fn>(src), ss, as<2, Fn>(dst), ds, RegionSize{w, h}, more...);
        });
    };
}

// Most draws stay within -20 to 20, where a scale leaves varied results; the others are arbitrary
// integers, which reach shift counts far beyond the width of a sample or of an int.
auto scaleArg = [](Call& c, auto call) {
    return call(c.rng().chance(80) ? c.intIn("scaleFactor", -20, 20) : c.anyInt("scaleFactor"));
};

// Extras: a small integer, a channel order, a color-twist matrix.
auto flipArg = [](Call& c, auto call) { return call(static_cast<FlipMode>(c.intIn("flip", -2, 4))); };
// N is the length of the order array, which need not be the number of channels in a pixel: the AC4
// entry swaps three channels of a four-channel layout and uses orderArg<3>.
template <int N>
auto orderArg() {
    return [](Call& c, auto call) {
        int32_t* order = reinterpret_cast<int32_t*>(c.bytes("order", N * sizeof(int32_t), Access::read));
        // Entries are drawn independently, so the same channel may be named twice, as in {1, 1,
        // 0}. Now and then one comes from -2 to N + 2, which for N = 3 takes in -2, -1, 3, 4 and
        // 5. A null array is handed on as null.
        if (order != nullptr)
            for (int k = 0; k < N; ++k) order[k] = c.rng().chance(90) ? c.intIn("o", 0, N - 1) : c.intIn("o", -2, N + 2);
        return call(order);
    };
}
auto twistArg = [](Call& c, auto call) {
    // Twelve coefficients in one flat array. They are written before call runs, because call arms
    // the check and then enters the export.
    float* m = reinterpret_cast<float*>(c.bytes("twist", 12 * sizeof(float), Access::read));
    if (m != nullptr)
        for (int k = 0; k < 12; ++k) m[k] = c.anyFloat("m");
    return call(static_cast<const float*>(m));
};

// ---- the demosaicing --------------------------------------------------------------------

template <class Fn>
Run demosaic(const qx::DispatchTable<Fn>& t, int32_t sampleBytes, int32_t rowSlack) {
    return [&t, sampleBytes, rowSlack](Call& c) {
        const int32_t iw = c.dim("imageWidth"), ih = c.dim("imageHeight", true);
        // The region may start up to four pixels before the image and a little beyond its far
        // edge. std::max(iw, 1) keeps the bounds in order for an empty or negative image: with iw
        // = 0 the range is -4 to 3.
        const RegionRect roi{c.intIn("x", -4, std::max(iw, 1) + 2), c.intIn("y", -4, std::max(ih, 1) + 2), c.dim("w"),
                             c.dim("h", true)};
        const int32_t ss = c.step("srcStep", sampleBytes * std::max(iw, 0), sampleBytes, ih);
        uint8_t* src = c.image("src", L(1, sampleBytes), iw, ih, ss, Access::read);
        // The region clipped to the image: an origin left of or above it
        // moves onto it, then the region is cut at the right and bottom.
        const int64_t x0 = std::max(roi.x, 0), y0 = std::max(roi.y, 0);
        // Worked in 64 bits and cut at 0, since iw - x0 is negative for an origin beyond the
        // image. With iw = 10: x = -3 and width 20 give x0 = 0 and cw = 10; x = 8 and width 5 give
        // 2; x = 12 gives -2, hence 0.
        const int32_t cw = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(roi.width, iw - x0)));
        const int32_t ch = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(roi.height, ih - y0)));
        // Step and destination are sized for the clipped region, not for the one asked for. An
        // export that wrote the full region would leave the buffer.
        const int32_t ds = c.step("dstStep", 3 * sampleBytes * cw, sampleBytes, ch);
        uint8_t* dst = c.image("dst", L(3, sampleBytes), cw, ch, ds, Access::write);
        const int32_t grid = c.intIn("grid", -1, 4);
        // 30 work rows, each of the clipped width plus the slack.
        const int32_t workRow = sampleBytes * (cw + rowSlack);
        // With cw = 10, a work row is 10 + 8 = 18 bytes for 8-bit samples and 2 * (10 + 6) = 32
        // bytes for 16-bit ones, by the slack given in the table.
        int32_t bs = c.step("bufferStep", workRow, sampleBytes, 30);
        // A step that is too small is raised to the row length, but an odd one stays odd: a drawn
        // 7 against a row of 32 becomes 33. The odd case is thus still exercised with a usable
        // buffer.
        if (bs < workRow) bs = workRow + (bs & 1);  // rows that overlap would not be a work buffer
        // 16-bit rows lie at the step rounded down to even.
        const int32_t placed = sampleBytes == 2 ? (bs & ~1) : bs;
        // The buffer is laid out at the rounded step while the export gets bs itself. With bs = 33
        // and 16-bit samples, the rows lie 32 bytes apart. A 16-bit workRow is even, so rounding
        // down can't bring the step below it.
        uint8_t* work = c.image("work", L(1, 1), workRow, 30, placed, Access::write, true, sampleBytes);
        c.arm();
        return impl(t, c)(as<0, Fn>(src), roi, RegionSize{iw, ih}, ss, as<4, Fn>(dst), ds, grid, as<7, Fn>(work), bs);
    };
}

// ---- resize plans and the nearest resize ------------------------------------------------------

int32_t gcd(int32_t a, int32_t b) {
    // Euclid's method: for 300 and 40 the pairs are (300, 40), (40, 20), (20, 0), and the result
    // is 20. planResize calls it after checking that the four sizes are positive, so the quotients
    // it takes by the result never divide by zero.
    while (b != 0) {
        const int32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// A plan of the given sizes, built by a random builder (or left as random
// bytes, or built and then overwritten in part). Returns its block.
struct PlanChoice {
    // The block handed to the export under test. It need not hold a valid plan.
    uint8_t* plan = nullptr;
    // The sizes the plan was asked for, which may be zero or negative and which random plan bytes
    // know nothing about. planResize lays out its source image from them.
    int32_t sw = 0, sh = 0, dw = 0, dh = 0;
};

template <bool Sixteen>
PlanChoice somePlan(Call& c) {
    PlanChoice p;
    // Small sizes, so that many plans can be built in a short time. Zero and -1 are included to
    // have the builders refuse now and then.
    p.sw = c.intIn("planSrcW", -1, 300), p.sh = c.intIn("planSrcH", -1, 40);
    p.dw = c.intIn("planDstW", -1, 300), p.dh = c.intIn("planDstH", -1, 40);
    // nearest, linear, cubic, random bytes, or a nearest plan whose tag word
    // is overwritten (a plan's tables are the caller's to keep intact)
    const int kind = c.intIn("planBuilder", 0, 4);
    const RegionSize s{p.sw, p.sh}, d{p.dw, p.dh};
    int32_t size = 0, init = 0;
    const ResampleKind k = kind == 1 ? resampleLinear : kind == 2 ? resampleCubic : resampleNearest;
    const auto getSize = Sixteen ? &zebiResizeGetSize_16u : &zebiResizeGetSize_8u;
    // The query decides how large the block is, and 256 bytes stand in when it refuses or reports
    // nothing usable. The builder below still runs with the same sizes, so a plan it refused to
    // build also reaches the resize functions.
    if (getSize(s, d, k, 0, &size, &init) < 0 || size <= 0) size = 256;
    // Asked for with false, and used below without a null test, unlike buffers that may come back
    // null. Its access is read: once the test has built the plan, the export may not change it.
    p.plan = c.bytes("plan", static_cast<size_t>(size), Access::read, false);
    // Working memory for the cubic builder. The extra 64 bytes keep data() pointing at real
    // storage when init is 0. It ends with this function, so it serves the building and not the
    // later resize.
    std::vector<uint8_t> initBuffer(static_cast<size_t>(std::max(init, 0)) + 64);
    if (kind == 0 || kind == 4) (Sixteen ? zebiResizeNearestInit_16u : zebiResizeNearestInit_8u)(s, d, p.plan);
    else if (kind == 1) (Sixteen ? zebiResizeLinearInit_16u : zebiResizeLinearInit_8u)(s, d, p.plan);
    else if (kind == 2)
        (Sixteen ? zebiResizeCubicInit_16u : zebiResizeCubicInit_8u)(s, d, 0.0f, 0.5f, p.plan, initBuffer.data());
    // The tag is sought at the first 64-byte boundary in the block. That is at most 63 bytes in
    // and the tag takes 4 more, 67 in all, so a block of 68 holds it wherever it starts.
    if (kind == 4 && size >= 68) {
        // The outer % 64 covers a block that is already aligned: a remainder of 40 gives 24 bytes
        // to skip, and a remainder of 0 gives 64 % 64 = 0 instead of a whole 64.
        uint8_t* tag = p.plan + ((64 - reinterpret_cast<uintptr_t>(p.plan) % 64) % 64);
        // The 0x80 makes the mask nonzero whatever the random byte is, so the tag is sure to
        // change. A random byte of 0 alone would leave the plan valid.
        tag[3] ^= static_cast<uint8_t>(0x80 | c.rng().next());  // no plan kind has such a tag
    }
    return p;
}

template <class Fn>
Run resizeGetSize(const qx::DispatchTable<Fn>& t) {
    return [&t](Call& c) {
        // Besides ordinary sizes, a side may be an arbitrary integer or lie between 2^24 and 2^30,
        // where a size computed in 32 bits would overflow.
        auto side = [&](const char* what) {
            return c.rng().chance(10) ? c.anyInt(what) : c.rng().chance(5) ? c.intIn(what, 1 << 24, 1 << 30) : c.dim(what);
        };
        // Braces evaluate their elements from left to right, so the four draws happen in a fixed
        // order and a seed gives the same sizes with each compiler. Arguments of a function call
        // have no such order.
        const RegionSize s{side("sw"), side("sh")}, d{side("dw"), side("dh")};
        const int32_t kind = c.rng().chance(80) ? c.rng().pick<int32_t>({1, 2, 6, 8, 16}) : c.anyInt("kind");
        // pick takes no name for the value it draws, so the value is added to the call's
        // description here.
        c.note("kind", kind);
        const int32_t aa = c.intIn("antialiasing", -1, 2);
        uint8_t* planSize = c.bytes("planSize", 4, Access::write);
        uint8_t* initSize = c.bytes("initSize", 4, Access::write);
        c.arm();
        return impl(t, c)(s, d, kind, aa, as<4, Fn>(planSize), as<5, Fn>(initSize));
    };
}

template <class Fn, bool Sixteen>
Run resizeGetBufferSize(const qx::DispatchTable<Fn>& t) {
    return [&t](Call& c) {
        // The plan may come from another builder, be random bytes or carry a changed tag. The
        // function under test has to tell these apart by the plan's contents alone.
        const PlanChoice p = somePlan<Sixteen>(c);
        const RegionSize tile{c.dim("tw"), c.dim("th", true)};
        const int32_t channels = c.intIn("channels", -1, 5);
        uint8_t* out = c.bytes("bufferSize", 4, Access::write);
        c.arm();
        // somePlan gives a block in each case, so the null plan is put in here. This draw touches
        // no buffer and can therefore follow arm.
        return impl(t, c)(c.rng().chance(4) ? nullptr : p.plan, tile, channels, as<3, Fn>(out));
    };
}

template <class Fn>
Run resizeInit(const qx::DispatchTable<Fn>& t, ResampleKind kind, bool sixteen) {
    return [&t, kind, sixteen](Call& c) {
        const RegionSize s{c.dim("sw"), c.dim("sh", true)}, d{c.dim("dw"), c.dim("dh", true)};
        int32_t size = 0, init = 0;
        // The plan gets just the bytes the size query reports for the same sizes, so a builder
        // that writes more than was announced leaves its buffer. After a refusal 64 bytes stand
        // in, and the builder is expected to refuse as well.
        const ResultCode r = (sixteen ? zebiResizeGetSize_16u : zebiResizeGetSize_8u)(s, d, kind, 0, &size, &init);
        if (r < 0 || size <= 0) size = 64;
        uint8_t* plan = c.bytes("plan", static_cast<size_t>(size), Access::write);
        // A float as third parameter marks the cubic builders, which take two coefficients and a
        // scratch buffer; for the others the plan itself is third. The branch not taken isn't
        // compiled, which lets one driver cover both signatures.
        if constexpr (std::is_same_v<Arg<2, Fn>, float>) {
            const float b = c.anyFloat("B"), cc = c.anyFloat("C");
            // At least one byte, so that an announced scratch size of 0 still yields a buffer.
            uint8_t* scratch = c.bytes("initBuffer", static_cast<size_t>(r < 0 ? 64 : std::max(init, 1)), Access::write);
            c.arm();
            return impl(t, c)(s, d, b, cc, plan, scratch);
        } else {
            c.arm();
            return impl(t, c)(s, d, plan);
        }
    };
}

// A 4:2:2 plan: nearest, linear, a plan of the other resize functions,
// random bytes, or a nearest plan with its tag changed.
PlanChoice someYuvPlan(Call& c) {
    PlanChoice p;
    // Widths are made from pixel pairs and are therefore even, except that now and then 1 is
    // added: 75 pairs give 150, or 151. An odd width cuts a pair that shares its chroma samples.
    p.sw = 2 * c.intIn("planSrcPairs", 0, 150) + (c.rng().chance(10) ? 1 : 0), p.sh = c.intIn("planSrcH", -1, 40);
    p.dw = 2 * c.intIn("planDstPairs", 0, 150) + (c.rng().chance(10) ? 1 : 0), p.dh = c.intIn("planDstH", -1, 40);
    const int kind = c.intIn("planBuilder", 0, 4);
    const RegionSize s{p.sw, p.sh}, d{p.dw, p.dh};
    int32_t size = 0, init = 0;
    if (zebiResizeYUV422GetSize(s, d, kind == 1 ? resampleLinear : resampleNearest, 0, &size, &init) < 0 || size <= 0)
        size = 256;
    // Kind 2 is built by the plain 8-bit linear builder, so its block needs that function's size,
    // which replaces the one from the 4:2:2 query above.
    if (kind == 2 && (zebiResizeGetSize_8u(s, d, resampleLinear, 0, &size, &init) < 0 || size <= 0)) size = 256;
    p.plan = c.bytes("plan", static_cast<size_t>(size), Access::read, false);
    if (kind == 0 || kind == 4) zebiResizeYUV422NearestInit(s, d, p.plan);
    else if (kind == 1) zebiResizeYUV422LinearInit(s, d, p.plan);
    else if (kind == 2) zebiResizeLinearInit_8u(s, d, p.plan);
    // The same change of tag as in somePlan, with the same reason for 68 bytes.
    if (kind == 4 && size >= 68) {
        uint8_t* tag = p.plan + ((64 - reinterpret_cast<uintptr_t>(p.plan) % 64) % 64);
        tag[3] ^= static_cast<uint8_t>(0x80 | c.rng().next());
    }
    return p;
}

// Picks both the source of the plan and the shape of the argument list. Linear and cubic share
// filter, because both take a border and a border value; the two nearest roads have neither
// argument.
enum class Road { nearest, filter, yuvNearest, yuvLinear };

// One destination tile through a plan. The source is the plan's whole source
// image, and the rows and columns beyond it that the border argument says
// are readable (margin of them on each side so flagged); pSrc is the pixel of
// the tile's origin.
template <class Fn, int Channels, bool Sixteen, Road R>
Run planResize(const qx::DispatchTable<Fn>& t, int32_t margin) {
    return [&t, margin](Call& c) {
        constexpr bool yuv = R == Road::yuvNearest || R == Road::yuvLinear;
        const PlanChoice p = yuv ? someYuvPlan(c) : somePlan<Sixteen>(c);
        const int32_t e = Sixteen ? 2 : 1;
        const Layout l = L(Channels, e);
        int32_t border = 0;
        // For a nearest road the border stays 0, so the four margins below are 0 too and the
        // source is the bare image.
        if constexpr (R == Road::filter || R == Road::yuvLinear) {
            border = c.rng().chance(85) ? c.rng().pick<int32_t>({0xF0, 1, 0x11, 0x21, 0x41, 0x81, 0x31, 0xC1, 0xF1, 0x61})
                                        : c.anyInt("border");
            c.note("border", border);
        }
        // Sides readable in memory: the flags, or all four for 0xF0 alone.
        const bool all = (border & 0xFF) == 0xF0;
        // One flag a side: 0x10 above, 0x20 below, 0x40 left, 0x80 right. A border of 0x31 makes
        // margin rows above and below readable and no columns. On a side without its flag, the
        // buffer ends at the image's edge, so a read beyond it is caught.
        const int32_t top = all || (border & 0x10) ? margin : 0, bottom = all || (border & 0x20) ? margin : 0;
        const int32_t left = all || (border & 0x40) ? margin : 0, right = all || (border & 0x80) ? margin : 0;
        const int32_t cols = yuv ? 2 : 1;  // a 4:2:2 border is a pixel pair wide
        const PixelOffset at{c.intIn("dx", -2, std::max(p.dw, 1) + 2), c.intIn("dy", -2, std::max(p.dh, 1) + 2)};
        const RegionSize tile{c.dim("tw"), c.dim("th", true)};
        // A source 20 wide with left and right flagged and margin 1 becomes 22 wide, or 24 for
        // 4:2:2, where a margin is two pixels. An empty or negative size stays as it is: margins
        // alone must not make an image out of it.
        const int32_t fullW = p.sw > 0 ? p.sw + cols * (left + right) : p.sw;
        const int32_t fullH = p.sh > 0 ? p.sh + top + bottom : p.sh;
        const int32_t ss = c.step("srcStep", rowBytesOf(l, fullW), e, fullH);
        uint8_t* src = c.image("src", l, fullW, fullH, ss, Access::read);
        if (src != nullptr && p.sw > 0 && p.sh > 0) {
            // Moves src from the corner of the buffer to the first pixel of the image proper, past
            // the margin. The offset is worked in 64 bits, and it goes backwards through memory
            // when the step is negative.
            src += int64_t(top) * ss + int64_t(cols * left) * l.pixelBytes();
            // Without a positive destination size there is no scale to work with, and for a
            // negative tile origin the pointer stays on the image's first pixel.
            if (p.dw > 0 && p.dh > 0 && at.x >= 0 && at.y >= 0) {
                const int32_t gx = gcd(p.sw, p.dw), gy = gcd(p.sh, p.dh);
                // The source pixel under the tile's origin, rounded down. For sw = 300, dw = 200
                // and dx = 5, the scale is 3 / 2 = 1.5, the product 7.5 and ox = 7.
                int64_t ox = static_cast<int64_t>(floor(double(at.x) * (double(p.sw / gx) / double(p.dw / gx))));
                const int64_t oy = static_cast<int64_t>(floor(double(at.y) * (double(p.sh / gy) / double(p.dh / gy))));
                // In 4:2:2 two pixels share one set of chroma samples, so a tile starts on the
                // first of a pair: 7 becomes 6.
                if (yuv) ox &= ~int64_t(1);
                src += oy * ss + ox * l.pixelBytes();
                c.note("origin.x", ox);
                c.note("origin.y", oy);
            }
        }
        // The destination is as large as the tile, not as the plan's whole destination, so a tile
        // that is written without clipping to its own size is noticed.
        const int32_t ds = c.step("dstStep", rowBytesOf(l, tile.width), e, tile.height);
        uint8_t* dst = c.image("dst", l, tile.width, tile.height, ds, Access::write);
        int32_t bufferSize = 0;
        ResultCode sized;
        // The work buffer gets the size that the library itself reports for this plan and tile. If
        // the plan is refused here, 64 bytes stand in.
        if constexpr (yuv) sized = zebiResizeYUV422GetBufSize(p.plan, tile, &bufferSize);
        else sized = (Sixteen ? zebiResizeGetBufferSize_16u : zebiResizeGetBufferSize_8u)(p.plan, tile, Channels, &bufferSize);
        if (sized < 0 || bufferSize <= 0) bufferSize = 64;
        uint8_t* work = c.bytes("work", static_cast<size_t>(bufferSize), Access::write);
        // Sixteen bytes, enough for four border values of up to four bytes each. The nearest roads
        // draw it too but don't pass it on.
        uint8_t* borderValue = c.bytes("borderValue", 16, Access::read);
        c.arm();
        if constexpr (R == Road::nearest || R == Road::yuvNearest)
            return impl(t, c)(as<0, Fn>(src), ss, as<2, Fn>(dst), ds, at, tile, p.plan, work);
        else
            return impl(t, c)(as<0, Fn>(src), ss, as<2, Fn>(dst), ds, at, tile, border, as<7, Fn>(borderValue), p.plan,
                              work);
    };
}

template <class Fn, int Channels, bool Sixteen>
Run resizeNearest(const qx::DispatchTable<Fn>& t) {
    // Nearest takes no border argument, so there is no margin. Channels and Sixteen must match the
    // export by hand, since the layout is made from them and not from Fn.
    return planResize<Fn, Channels, Sixteen, Road::nearest>(t, 0);
}

Run yuvGetBufSize() {
    return [](Call& c) {
        const PlanChoice p = someYuvPlan(c);
        const RegionSize tile{c.dim("tw"), c.dim("th", true)};
        uint8_t* out = c.bytes("bufferSize", 4, Access::write);
        c.arm();
        // This driver serves a single export and has no Fn of its own, so the type for as comes
        // from decltype of the function's address.
        return impl(qx::tables::zebiResizeYUV422GetBufSize, c)(c.rng().chance(4) ? nullptr : p.plan, tile,
                                                               as<2, decltype(&zebiResizeYUV422GetBufSize)>(out));
    };
}

template <class Fn>
Run yuvInit(const qx::DispatchTable<Fn>& t, ResampleKind kind) {
    return [&t, kind](Call& c) {
        const RegionSize s{c.dim("sw"), c.dim("sh", true)}, d{c.dim("dw"), c.dim("dh", true)};
        int32_t size = 0, init = 0;
        // The size comes from the query for the same kind of plan, and the block is exactly that
        // large. Neither of the two builders this serves takes a scratch buffer.
        if (zebiResizeYUV422GetSize(s, d, kind, 0, &size, &init) < 0 || size <= 0) size = 64;
        uint8_t* plan = c.bytes("plan", static_cast<size_t>(size), Access::write);
        c.arm();
        return impl(t, c)(s, d, plan);
    };
}

// ---- affine geometry and the nearest warp ---------------------------------------------------

// The description of a double argument: its value, exactly.
void noteDouble(Call& c, const char* what, double v) {
    char text[64];
    // Seventeen significant digits are enough to read back the same double. snprintf cuts a text
    // that is too long instead of running past the array.
    snprintf(text, sizeof text, " %s=%.17g", what, v);
    c.noteText(text);
}

double anyDouble(Call& c, const char* what) {
    const int k = c.intIn(what, 0, 99);
    double v;
    // k splits the draws: 0 to 2 are NaN, 3 is plus and 4 minus infinity, 5 and 7 are 1e308, 6 is
    // -1e300. From 8 to 59 the value lies within 4 of zero in thousandths, and from 60 on within
    // 4000 in hundredths.
    if (k < 3) v = std::numeric_limits<double>::quiet_NaN();
    else if (k < 5) v = (k & 1) ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    else if (k < 8) v = (k & 1) ? 1e308 : -1e300;
    else if (k < 60) v = c.intIn(what, -4000, 4000) / 1000.0;
    else v = c.intIn(what, -400000, 400000) / 100.0;
    noteDouble(c, what, v);
    return v;
}

// A matrix: a rotation about a point, a translation, a scale, or anything.
void someMatrix(Call& c, double m[2][3]) {
    // Kinds 3 and 4 both end in the last branch, so a matrix of six unrelated values, NaN and
    // infinity included, is twice as likely as one of the other kinds.
    const int kind = c.intIn("matrix", 0, 4);
    if (kind == 0) {
        zebiGetRotateTransform(c.intIn("angle", -720, 720) + c.intIn("fraction", 0, 9) / 10.0, c.intIn("sx", -50, 250),
                               c.intIn("sy", -50, 80), m);
    } else if (kind == 1) {
        // Half of the offsets are divided by 4. That gives fractions such as 1 / 4 = 0.25 and 2 /
        // 4 = 0.5, the latter exactly between two pixels, where the rounding rule decides.
        m[0][0] = 1, m[0][1] = 0, m[0][2] = c.intIn("tx", -300, 300) / (c.rng().chance(50) ? 1.0 : 4.0);
        m[1][0] = 0, m[1][1] = 1, m[1][2] = c.intIn("ty", -60, 60) / (c.rng().chance(50) ? 1.0 : 4.0);
    } else if (kind == 2) {
        // Scales run from -3.0 to 3.0 in tenths. A negative one mirrors the image, and a 0 makes
        // the matrix singular, so that it has no inverse.
        m[0][0] = c.intIn("scale", -30, 30) / 10.0, m[0][1] = 0, m[0][2] = c.intIn("tx", -100, 100);
        m[1][0] = 0, m[1][1] = c.intIn("scale", -30, 30) / 10.0, m[1][2] = c.intIn("ty", -30, 30);
    } else {
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 3; ++k) m[r][k] = anyDouble(c, "m");
    }
    char text[200];
    // A double takes at most 24 characters in this format, six take 144, and the text around them
    // 20 more, so 200 is enough.
    snprintf(text, sizeof text, " coeffs={%.17g, %.17g, %.17g; %.17g, %.17g, %.17g}", m[0][0], m[0][1], m[0][2],
             m[1][0], m[1][1], m[1][2]);
    c.noteText(text);
}

// A double drawn evenly from [lo, hi), and its power of ten or two.
double between(Call& c, const char* what, double lo, double hi) {
    // The divisor is 2^32, so a 32-bit draw becomes a fraction from 0 to just below 1. With lo =
    // -2 and hi = 2, a draw of 2^31 gives 0.
    const double v = lo + (hi - lo) * (c.rng().next() / 4294967296.0);
    noteDouble(c, what, v);
    return v;
}
double sign(Call& c) { return c.rng().chance(50) ? 1.0 : -1.0; }

// A matrix whose rounding is hard on the warp: nearly dependent rows, a
// tiny coefficient beside large ones (a forward matrix of 1e15 and more),
// or a steep scale (near 2^20 source pixels a destination pixel) whose sums
// round by whole pixels over a tall or wide tile. Its offsets map the
// destination point (fx, fy) onto or near an edge of a w x h source, through
// the matrix as the destination-to-source map (direction 1) or the other
// way (direction 0).
void hardMatrix(Call& c, int32_t w, int32_t h, double fx, double fy, int32_t direction, double m[2][3]) {
    const int kind = c.intIn("hardMatrix", 0, 2);
    double a, b, d, e;
    if (kind == 0) {
        // The second row is t times the first plus eps times a vector at right angles to it, so
        // the determinant is eps * (a * a + b * b). With a = 1, b = 2, t = 3 and eps = 1e-8 the
        // rows are (1, 2) and (3 - 2e-8, 6 + 1e-8), and the determinant is 5e-8.
        a = sign(c) * pow(10.0, between(c, "a", -2, 2)), b = sign(c) * pow(10.0, between(c, "b", -2, 2));
        const double t = sign(c) * pow(10.0, between(c, "t", -2, 2)), eps = sign(c) * pow(10.0, between(c, "eps", -10, -6));
        d = t * a - eps * b, e = t * b + eps * a;
    } else if (kind == 1) {
        // With b = 0 the inverse has 1 / a in its corner, so an a of 1e-15 turns into 1e15. The
        // first entry of its second row is -d / (a * e), which is large as well.
        a = sign(c) * pow(10.0, between(c, "a", -15.5, -12.5)), b = 0;
        d = sign(c) * pow(10.0, between(c, "d", 0, 2)), e = sign(c) * pow(10.0, between(c, "e", -1, 1));
    } else {
        // One step to the right moves a quarter of a million source pixels or more, while the
        // small b adds up slowly from row to row: 0.01 over 3000 rows is 30 pixels. A sum of such
        // unequal terms loses the low digits of the small one.
        a = sign(c) * pow(2.0, between(c, "a", 18, 20.5)), b = sign(c) * between(c, "b", 0, 0.01);
        d = c.rng().chance(50) ? 0 : between(c, "d", -0.01, 0.01), e = sign(c);
    }
    // The source point: on the first or last column's centre or half a pixel
    // out, nudged, in any row or on the first or last row's centre.
    const double edges[4] = {0.0, w - 1.0, -0.5, w - 0.5};
    // For w = 10 the candidates are 0, 9, -0.5 and 9.5, moved to either side by 1e-12 to 0.1. A
    // nudge of this size decides whether the point still counts as inside, which is where two ways
    // of rounding would disagree.
    const double sx = edges[c.intIn("edge", 0, 3)] + sign(c) * pow(10.0, between(c, "nudge", -12, -1));
    const double sy = c.rng().chance(50) ? between(c, "sy", -1, h) : (c.rng().chance(50) ? 0.0 : h - 1.0);
    m[0][0] = a, m[0][1] = b, m[1][0] = d, m[1][1] = e;
    // The offsets are solved so that the chosen pair of points corresponds. In direction 1, with a
    // = 2, b = 0, fx = 10 and sx = 9.5, the offset is 9.5 - 20 = -10.5, and the matrix takes 10 to
    // 9.5. Direction 0 does the same with source and destination exchanged.
    if (direction == 1) {
        m[0][2] = sx - (a * fx + b * fy), m[1][2] = sy - (d * fx + e * fy);
    } else {
        m[0][2] = fx - (a * sx + b * sy), m[1][2] = fy - (d * sx + e * sy);
    }
    // Exchanging the rows moves the awkward coefficients from the horizontal to the vertical
    // coordinate. In direction 1 the focus then maps to (sy, sx) instead of (sx, sy), so the
    // vertical edges are tried with values made for the horizontal ones.
    if (c.rng().chance(50)) std::swap(m[0], m[1]);
    char text[200];
    snprintf(text, sizeof text, " coeffs={%.17g, %.17g, %.17g; %.17g, %.17g, %.17g}", m[0][0], m[0][1], m[0][2],
             m[1][0], m[1][1], m[1][2]);
    c.noteText(text);
}

// Unlike in planResize and sharpen, this value adds no margin to the source: warpNearest places
// the bare source image whatever the border says, so a read beyond it is caught for each of these
// values.
int32_t warpBorder(Call& c) {
    const int32_t b = c.rng().chance(85) ? c.rng().pick<int32_t>({1, 6, 7, 0x11, 0x26, 0x47, 0x81, 0xF6, 0xF0, 0xF1, 0x37})
                                         : c.anyInt("border");
    c.note("border", b);
    return b;
}

// The replacement is picked from a list that contains 1 and 5 as well, the two types the callers
// want, so a draw from it may still agree with the wanted one.
int32_t warpType(Call& c, int32_t wanted) {
    const int32_t t = c.rng().chance(80) ? wanted : c.rng().pick<int32_t>({1, 5, 7, 13, 0});
    c.note("sampleType", t);
    return t;
}

struct WarpPlanChoice {
    uint8_t* plan = nullptr;
    RegionSize src{0, 0}, dst{0, 0};
    // -1 marks a plan without such a pixel; warpNearest tests focus.x >= 0 before it uses the
    // point.
    PixelOffset focus{-1, -1};  // a destination pixel the matrix maps near the source's edge, if any
};

// A plan for a warp: built for the wanted sample type and channels most of
// the time, else for others, random bytes or a plan with its tag changed.
WarpPlanChoice someWarpPlan(Call& c, int32_t type, int32_t channels) {
    WarpPlanChoice p;
    p.src = RegionSize{c.intIn("srcW", -1, 250), c.intIn("srcH", -1, 50)};
    double m[2][3];
    int32_t direction;
    // About a quarter of the plans take a hard matrix. Their destination sizes start at 1 and not
    // at -1, because the focus has to be a pixel inside the destination.
    const bool hard = c.rng().chance(25);
    if (hard) {
        // A hard matrix, often in a destination up to the largest width.
        const bool far = c.rng().chance(50);
        // The upper width is 2^25 - 1. At such a distance from the origin the product of
        // coefficient and column is large, and so is its rounding error.
        p.dst = RegionSize{c.intIn("dstW", 1, far ? 33554431 : 3000), c.intIn("dstH", 1, 3000)};
        p.focus = PixelOffset{c.intIn("focusX", 0, p.dst.width - 1), c.intIn("focusY", 0, p.dst.height - 1)};
        direction = c.intIn("direction", 0, 1);
        // The source size may be 0 or -1, and the edges in hardMatrix need at least one pixel,
        // hence the 1. The plan itself is still asked for with the size as drawn.
        hardMatrix(c, std::max(p.src.width, 1), std::max(p.src.height, 1), p.focus.x, p.focus.y, direction, m);
    } else {
        p.dst = RegionSize{c.intIn("dstW", -1, 250), c.intIn("dstH", -1, 50)};
        someMatrix(c, m);
        direction = c.intIn("direction", 0, 1);
    }
    const int32_t t = warpType(c, type);
    // A plan for another number of channels is well formed but not meant for this warp, which has
    // to notice the difference itself.
    const int32_t ch = c.rng().chance(80) ? channels : c.intIn("planChannels", 0, 5);
    const int32_t border = warpBorder(c);
    const int32_t smooth = c.rng().chance(20) ? 1 : 0;
    int32_t size = 0, init = 0;
    // The query gets the same sizes, type, matrix, direction and border as the builder, so that
    // the block fits what the builder writes.
    const bool sized = zebiWarpAffineGetSize(p.src, p.dst, t, m, resampleNearest, direction, border, &size, &init) >= 0;
    if (!sized || size <= 0) size = 512;
    p.plan = c.bytes("plan", static_cast<size_t>(size), Access::read, false);
    // Values that don't fit a sample: up to 70000 where 16 bits end at 65535, a half, a negative
    // number and 1e9. They exercise the conversion of border values to the sample type.
    const double value[4] = {double(c.intIn("bv", -5, 70000)), 17.5, -3.0, 1e9};
    // A matrix the size query refuses is refused by Init too, which then
    // writes nothing past the plan's header: the fallback size holds it.
    const int built = c.intIn("planBuilder", 0, 9);
    if (built < 8) zebiWarpAffineNearestInit(p.src, p.dst, t, m, direction, ch, border, value, smooth, p.plan);
    if (built == 8 && size >= 4) p.plan[3] ^= static_cast<uint8_t>(0x80 | c.rng().next());
    return p;
}

Run rotateTransform() {
    return [](Call& c) {
        const double angle = anyDouble(c, "angle"), xs = anyDouble(c, "xShift"), ys = anyDouble(c, "yShift");
        // Six doubles in a row, passed as two rows of three. The 8 asks for the alignment of a
        // double.
        uint8_t* out = c.bytes("coeffs", 6 * sizeof(double), Access::write, true, 8);
        c.arm();
        return impl(qx::tables::zebiGetRotateTransform, c)(angle, xs, ys, reinterpret_cast<double(*)[3]>(out));
    };
}

Run rotateShift() {
    return [](Call& c) {
        const double xc = anyDouble(c, "xCenter"), yc = anyDouble(c, "yCenter"), angle = anyDouble(c, "angle");
        // Two separate buffers of one double each, so a result written past the first can't land
        // unnoticed in the second.
        uint8_t* xs = c.bytes("xShift", sizeof(double), Access::write, true, 8);
        uint8_t* ys = c.bytes("yShift", sizeof(double), Access::write, true, 8);
        c.arm();
        return impl(qx::tables::zebiGetRotateShift, c)(xc, yc, angle, reinterpret_cast<double*>(xs), reinterpret_cast<double*>(ys));
    };
}

// The box is written even when the result is -56.
Run affineBound() {
    return [](Call& c) {
        const RegionRect roi{c.anyInt("x"), c.anyInt("y"), c.rng().chance(10) ? c.anyInt("w") : c.dim("w"), c.dim("h", true)};
        uint8_t* box = c.bytes("bound", 4 * sizeof(double), Access::write, true, 8);
        // Lifts, for this one buffer, the rule that a negative result leaves the buffers
        // unchanged. The matrix below still falls under it.
        if (box != nullptr) c.allowWriteOnError(box);
        double* m = reinterpret_cast<double*>(c.bytes("coeffs", 6 * sizeof(double), Access::read, true, 8));
        // The matrix is filled once its buffer is known to exist; for a null one the export gets
        // the null pointer.
        if (m != nullptr) someMatrix(c, reinterpret_cast<double(*)[3]>(m));
        c.arm();
        return impl(qx::tables::zebiGetAffineBound, c)(roi, reinterpret_cast<double(*)[2]>(box),
                                                       reinterpret_cast<const double(*)[3]>(m));
    };
}

Run warpGetSize() {
    return [](Call& c) {
        // Now and then a width is an arbitrary integer, which tries the limits on size and the
        // arithmetic behind the reported plan size.
        const RegionSize src{c.rng().chance(5) ? c.anyInt("srcW") : c.dim("srcW"), c.dim("srcH", true)};
        const RegionSize dst{c.rng().chance(5) ? c.anyInt("dstW") : c.dim("dstW"), c.dim("dstH", true)};
        const int32_t type = warpType(c, 1);
        double* m = reinterpret_cast<double*>(c.bytes("coeffs", 6 * sizeof(double), Access::read, true, 8));
        if (m != nullptr) someMatrix(c, reinterpret_cast<double(*)[3]>(m));
        const int32_t interp = c.rng().chance(85) ? 1 : c.anyInt("interpolation");
        // someWarpPlan uses the directions 0 and 1; this range adds a value on either side of
        // them.
        const int32_t direction = c.intIn("direction", -1, 2), border = warpBorder(c);
        uint8_t* planSize = c.bytes("planSize", 4, Access::write);
        uint8_t* initSize = c.bytes("initSize", 4, Access::write);
        c.arm();
        return impl(qx::tables::zebiWarpAffineGetSize, c)(src, dst, type, reinterpret_cast<const double(*)[3]>(m), interp,
                                                          direction, border, reinterpret_cast<int32_t*>(planSize),
                                                          reinterpret_cast<int32_t*>(initSize));
    };
}

// Init clears the plan's header before its last checks: the plan may change
// on a refusal too.
Run warpInit() {
    return [](Call& c) {
        const RegionSize src{c.dim("srcW"), c.dim("srcH", true)}, dst{c.dim("dstW"), c.dim("dstH", true)};
        const int32_t type = warpType(c, c.rng().pick<int32_t>({1, 5}));
        double* m = reinterpret_cast<double*>(c.bytes("coeffs", 6 * sizeof(double), Access::read, true, 8));
        // Stands in when the drawn coefficient buffer is null. someMatrix and the size query then
        // have a matrix to work on, while the export under test still receives the null pointer.
        double fallback[2][3] = {{1, 0, 0}, {0, 1, 0}};
        someMatrix(c, m != nullptr ? reinterpret_cast<double(*)[3]>(m) : fallback);
        const int32_t direction = c.intIn("direction", -1, 2), channels = c.intIn("channels", -1, 5);
        const int32_t border = warpBorder(c);
        double* value = reinterpret_cast<double*>(c.bytes("borderValue", 4 * sizeof(double), Access::read, true, 8));
        if (value != nullptr)
            for (int k = 0; k < 4; ++k) value[k] = anyDouble(c, "bv");
        const int32_t smooth = c.intIn("smoothEdge", -1, 2);
        int32_t size = 0, init = 0;
        // Sized with the drawn arguments, among them directions and types that the query refuses.
        // In that case 512 bytes are given, as in someWarpPlan.
        if (zebiWarpAffineGetSize(src, dst, type, m != nullptr ? reinterpret_cast<const double(*)[3]>(m) : fallback,
                                  resampleNearest, direction, border, &size, &init) < 0 ||
            size <= 0)
            size = 512;
        uint8_t* plan = c.bytes("plan", static_cast<size_t>(size), Access::write);
        if (plan != nullptr) c.allowWriteOnError(plan);
        c.arm();
        return impl(qx::tables::zebiWarpAffineNearestInit, c)(src, dst, type, reinterpret_cast<const double(*)[3]>(m),
                                                              direction, channels, border, value, smooth, plan);
    };
}

Run warpBufferSize() {
    return [](Call& c) {
        const WarpPlanChoice p = someWarpPlan(c, c.rng().pick<int32_t>({1, 5}), c.rng().pick<int32_t>({1, 3, 4}));
        // A tile width between 2^20 and 2^30 now and then, large enough for a buffer size in bytes
        // to exceed 32 bits. No image is made from this tile, so the width costs no memory.
        const RegionSize tile{c.rng().chance(5) ? c.intIn("tw", 1 << 20, 1 << 30) : c.dim("tw"), c.dim("th", true)};
        uint8_t* out = c.bytes("bufferSize", 4, Access::write);
        c.arm();
        return impl(qx::tables::zebiWarpGetBufferSize, c)(c.rng().chance(4) ? nullptr : p.plan, tile,
                                                          reinterpret_cast<int32_t*>(out));
    };
}

// One tile through a warp plan: the source is the plan's whole source image.
template <class Fn, int Channels, bool Sixteen>
Run warpNearest(const qx::DispatchTable<Fn>& t) {
    return [&t](Call& c) {
        const int32_t e = Sixteen ? 2 : 1;
        const WarpPlanChoice p = someWarpPlan(c, Sixteen ? 5 : 1, Channels);
        const Layout l = L(Channels, e);
        // The source is exactly as large as the plan says, without a margin, and src stays on its
        // first pixel, whereas planResize moves it to the tile's own origin.
        const int32_t ss = c.step("srcStep", rowBytesOf(l, p.src.width), e, p.src.height);
        uint8_t* src = c.image("src", l, p.src.width, p.src.height, ss, Access::read);
        // Tall tiles now and then, and tiles around the pixel a hard matrix
        // maps near the source's edge.
        const bool tall = c.rng().chance(15);
        // A tall tile is 1 to 8 pixels wide and 100 to 1500 rows high. It lets the small error of
        // a row coordinate grow over many rows while the image stays small.
        const RegionSize tile{tall ? c.intIn("tw", 1, 8) : c.dim("tw"), tall ? c.intIn("th", 100, 1500) : c.dim("th", true)};
        PixelOffset at{c.intIn("dx", -2, std::max(p.dst.width, 1) + 2), c.intIn("dy", -2, std::max(p.dst.height, 1) + 2)};
        // The origin is set back from the focus by less than the tile's size, so the focus lies in
        // the tile: a focus of 100 and a distance of 4 give an origin of 96. If the origin is cut
        // at 0, the focus is still inside, because it was less than that distance from 0.
        if (p.focus.x >= 0 && tile.width > 0 && tile.height > 0 && c.rng().chance(80))
            at = PixelOffset{std::max(0, p.focus.x - c.intIn("before", 0, tile.width - 1)),
                             std::max(0, p.focus.y - c.intIn("above", 0, tile.height - 1))};
        const int32_t ds = c.step("dstStep", rowBytesOf(l, tile.width), e, tile.height);
        uint8_t* dst = c.image("dst", l, tile.width, tile.height, ds, Access::write);
        int32_t size = 0;
        // Asked with this plan and this tile, since the work buffer may depend on both. A refused
        // plan gets 64 bytes, and the warp is called all the same.
        if (zebiWarpGetBufferSize(p.plan, tile, &size) < 0 || size <= 0) size = 64;
        uint8_t* work = c.bytes("work", static_cast<size_t>(size), Access::write);
        c.arm();
        return impl(t, c)(as<0, Fn>(src), ss, as<2, Fn>(dst), ds, at, tile, p.plan, work);
    };
}

// ---- the sharpening filter ------------------------------------------------------------------

Run sharpenBufferSize() {
    return [](Call& c) {
        const RegionSize roi{c.rng().chance(5) ? c.intIn("w", 1 << 20, 1 << 30) : c.dim("w"), c.dim("h", true)};
        const int32_t mask = c.rng().chance(85) ? 33 : c.anyInt("mask");
        const int32_t types[] = {1, 7, 13, 5, 19, 0};
        // % 3 takes one of the first three types and % 6 one of the whole list, so most calls use
        // the first three and the others appear now and then. The destination type below mostly
        // repeats the source type.
        const int32_t st = c.rng().chance(85) ? types[c.rng().next() % 3] : types[c.rng().next() % 6];
        const int32_t dt = c.rng().chance(85) ? st : types[c.rng().next() % 6];
        const int32_t channels = c.rng().chance(85) ? c.rng().pick<int32_t>({1, 3, 4}) : c.anyInt("channels");
        c.note("mask", mask), c.note("srcType", st), c.note("dstType", dt), c.note("channels", channels);
        uint8_t* out = c.bytes("size", 4, Access::write);
        c.arm();
        return impl(qx::tables::zebiFilterSharpenBorderGetBufferSize, c)(
            roi, mask, st, dt, channels, as<5, decltype(&zebiFilterSharpenBorderGetBufferSize)>(out));
    };
}

// The source is the region and the one pixel beyond each side its border
// argument says is in memory.
template <class Fn>
Run sharpen(const qx::DispatchTable<Fn>& t, bool ac4) {
    return [&t, ac4](Call& c) {
        const Layout s = L(ac4 ? 4 : 1), d = ac4 ? AC4() : L(1);
        const int32_t w = c.dim("w"), h = c.dim("h", true);
        const int32_t mask = c.rng().chance(90) ? 33 : c.anyInt("mask");
        const int32_t border = c.rng().chance(85) ? c.rng().pick<int32_t>({0xF0, 1, 6, 0x11, 0x26, 0x41, 0x86, 0x31, 0xC6, 0xF1, 0xF6, 0x71})
                                                  : c.anyInt("border");
        c.note("mask", mask), c.note("border", border);
        // Here the high four bits decide alone, whatever the low ones are, so 0xF1 and 0xF6 open
        // the four sides just as 0xF0 does.
        const bool all = (border & 0xF0) == 0xF0;
        const int32_t top = all || (border & 0x10) ? 1 : 0, bottom = all || (border & 0x20) ? 1 : 0;
        const int32_t left = all || (border & 0x40) ? 1 : 0, right = all || (border & 0x80) ? 1 : 0;
        // A region 10 wide with border 0x41 has a readable column on its left only, so the buffer
        // is 11 wide. An empty or negative region gets no margin.
        const int32_t fw = w > 0 ? w + left + right : w, fh = h > 0 ? h + top + bottom : h;
        const int32_t ss = c.step("srcStep", rowBytesOf(s, fw), 1, fh);
        uint8_t* src = c.image("src", s, fw, fh, ss, Access::read);
        // The export expects a pointer to the region's first pixel, which lies one row down and
        // one pixel in when those sides have a margin.
        if (src != nullptr && w > 0 && h > 0) src += int64_t(top) * ss + left * s.pixelBytes();
        const int32_t ds = c.step("dstStep", rowBytesOf(d, w), 1, h);
        uint8_t* dst = c.image("dst", d, w, h, ds, Access::write);
        int32_t size = 0;
        // The query gets fixed, valid arguments instead of the drawn mask. A bad mask thus reaches
        // the filter together with a work buffer of the right size, and the filter has to refuse
        // it for the mask alone.
        if (zebiFilterSharpenBorderGetBufferSize(RegionSize{w, h}, 33, 1, 1, ac4 ? 4 : 1, &size) < 0 || size <= 0)
            size = 64;
        uint8_t* work = c.bytes("work", static_cast<size_t>(size), Access::write);
        // The type of the border value follows the export: a pointer gets a buffer of three bytes,
        // a plain number is drawn and narrowed. The two calls look alike, but value has a
        // different type in each.
        if constexpr (std::is_pointer_v<Arg<7, Fn>>) {
            uint8_t* value = c.bytes("value", 3, Access::read);
            c.arm();
            return impl(t, c)(as<0, Fn>(src), ss, as<2, Fn>(dst), ds, RegionSize{w, h}, mask, border, value, work);
        } else {
            const auto value = static_cast<Arg<7, Fn>>(c.anyInt("value"));
            c.arm();
            return impl(t, c)(as<0, Fn>(src), ss, as<2, Fn>(dst), ds, RegionSize{w, h}, mask, border, value, work);
        }
    };
}

// ---- mean ----------------------------------------------------------------------------------

// (src, step, size, double* mean)
template <class Fn>
Run mean(const qx::DispatchTable<Fn>& t, Layout l) {
    return [&t, l](Call& c) {
        const int32_t w = c.dim("w"), h = c.dim("h", true);
        const int32_t st = c.step("step", rowBytesOf(l, w), l.sampleBytes, h);
        uint8_t* src = c.image("src", l, w, h, st, Access::read);
        // The entries that use this driver have one channel, so a single double is the whole
        // output.
        uint8_t* out = c.bytes("mean", sizeof(double), Access::write, true, 8);
        c.arm();
        return impl(t, c)(as<0, Fn>(src), st, RegionSize{w, h}, as<3, Fn>(out));
    };
}

// ---- lookup tables -----------------------------------------------------------------------------

int32_t lutChannels(int32_t layout) { return layout == 1 ? 1 : layout == 4 ? 4 : 3; }

// The per-channel arrays of a lookup-table build: level counts, levels and
// values (levels sorted most of the time).
struct LutArrays {
    // The three outer arrays have four slots each, and lutArrays fills as many as the layout has
    // channels. Any of these pointers may be null, independently of the others.
    int32_t* counts = nullptr;
    int32_t** levels = nullptr;
    int32_t** values = nullptr;
};

LutArrays lutArrays(Call& c, int32_t layout, bool sixteen) {
    LutArrays a;
    // An unknown layout counts as three channels, so arrays exist even for a layout that the
    // library will refuse.
    const int32_t n = lutChannels(layout);
    a.counts = reinterpret_cast<int32_t*>(c.bytes("levelCounts", 4 * sizeof(int32_t), Access::read));
    a.levels = reinterpret_cast<int32_t**>(c.bytes("levels", 4 * sizeof(void*), Access::read));
    a.values = reinterpret_cast<int32_t**>(c.bytes("values", 4 * sizeof(void*), Access::read));
    const int32_t top = sixteen ? 65536 : 256;
    for (int32_t j = 0; j < n; ++j) {
        // Mostly 1 to 12 levels. The wider range brings in negative counts, zero, and more levels
        // than an 8-bit sample has values.
        const int32_t count = c.rng().chance(90) ? c.intIn("count", 1, 12) : c.intIn("count", -2, 300);
        if (a.counts != nullptr) a.counts[j] = count;
        // A negative count gives empty arrays, while the count that the export reads stays
        // negative. The arrays are sized from the drawn count even when the array of counts is
        // null.
        const size_t k = static_cast<size_t>(std::max(count, 0));
        int32_t* lv = reinterpret_cast<int32_t*>(c.bytes("levelsOfChannel", k * sizeof(int32_t), Access::read));
        int32_t* vv = reinterpret_cast<int32_t*>(c.bytes("valuesOfChannel", k * sizeof(int32_t), Access::read));
        const bool sorted = c.rng().chance(85);
        for (size_t i = 0; i < k; ++i) {
            // Sorted levels are spread evenly from -10 to about 10 beyond the sample range. For 8
            // bits and four levels, i * 276 / 4 - 10 gives -10, 59, 128 and 197. With more than
            // 276 levels the division repeats some of them, so equal neighbours occur too.
            if (lv != nullptr) lv[i] = sorted ? static_cast<int32_t>(int64_t(i) * (top + 20) / int64_t(k)) - 10 : c.anyInt("l");
            // The values reach a little below 0 and above the largest sample, so results that have
            // to be saturated turn up regularly.
            if (vv != nullptr) vv[i] = c.rng().chance(80) ? c.intIn("v", -10, top + 10) : c.anyInt("v");
        }
        if (a.levels != nullptr) a.levels[j] = lv;
        if (a.values != nullptr) a.values[j] = vv;
    }
    return a;
}

int32_t lutMode(Call& c) {
    const int32_t m = c.rng().chance(90) ? c.rng().pick<int32_t>({1, 2, 6}) : c.anyInt("mode");
    c.note("mode", m);
    return m;
}
int32_t lutLayout(Call& c) {
    const int32_t l = c.rng().chance(90) ? c.rng().pick<int32_t>({1, 3, 4, 9}) : c.anyInt("layout");
    c.note("layout", l);
    return l;
}

// The plan size for these arrays. When the size function refuses them, a
// build may still store its first words (and, in step mode, copies of the
// channels it has read) before it refuses too: the plan is then sized for
// the same channels with every count at least 2, or given a megabyte.
size_t lutPlanBytes(int32_t mode, int32_t sampleType, int32_t layout, const LutArrays& a) {
    int32_t size = 0;
    // The size for the arrays as drawn, when the library accepts them. counts may be null here,
    // and that is one of the cases that lead on to the second query.
    if (zebiLUT_GetSize(mode, sampleType, layout, RegionSize{1, 1}, a.counts, &size) >= 0 && size > 0)
        return static_cast<size_t>(size);
    int32_t counts[4] = {2, 2, 2, 2};
    // Counts below 2 are raised and the others kept: -2, 5 and 1 become 2, 5 and 2. lutChannels is
    // at most 4, so the index stays inside the local array.
    if (a.counts != nullptr)
        for (int32_t j = 0; j < lutChannels(layout); ++j) counts[j] = std::max(a.counts[j], 2);
    // An unknown mode or layout is replaced by one the query knows. For the layout that is 4, the
    // one with the most channels, so the block is not too small for fewer.
    const int32_t m = mode == 1 || mode == 2 || mode == 6 ? mode : 1;
    const int32_t l = layout == 1 || layout == 3 || layout == 4 || layout == 9 ? layout : 4;
    if (zebiLUT_GetSize(m, sampleType, l, RegionSize{1, 1}, counts, &size) >= 0 && size > 0)
        return static_cast<size_t>(size);
    return size_t(1) << 20;
}

Run lutGetSize() {
    return [](Call& c) {
        const int32_t mode = lutMode(c), layout = lutLayout(c);
        const int32_t type = c.rng().chance(85) ? c.rng().pick<int32_t>({1, 5, 7, 13}) : c.anyInt("sampleType");
        c.note("sampleType", type);
        // Every type but 1 gets levels and values in the 16-bit range.
        const LutArrays a = lutArrays(c, layout, type != 1);
        const RegionSize size{c.dim("w"), c.dim("h", true)};
        uint8_t* out = c.bytes("size", 4, Access::write);
        c.arm();
        return impl(qx::tables::zebiLUT_GetSize, c)(mode, type, layout, size, a.counts, as<5, decltype(&zebiLUT_GetSize)>(out));
    };
}

// A build writes into the plan before its last checks: the plan may change
// on a refusal too.
template <class Fn>
Run lutInit(const qx::DispatchTable<Fn>& t, bool sixteen) {
    return [&t, sixteen](Call& c) {
        const int32_t mode = lutMode(c), layout = lutLayout(c);
        const LutArrays a = lutArrays(c, layout, sixteen);
        const RegionSize size{c.dim("w"), c.dim("h", true)};
        // The arrays have to exist before this line, because the plan's size depends on their
        // counts.
        uint8_t* plan = c.bytes("plan", lutPlanBytes(mode, sixteen ? 5 : 1, layout, a), Access::write);
        if (plan != nullptr) c.allowWriteOnError(plan);
        c.arm();
        // Values come before levels. Both are int32_t** here, so the compiler would not object if
        // they were exchanged.
        return impl(t, c)(mode, layout, size, a.values, a.levels, a.counts, as<6, Fn>(plan));
    };
}

// A plan for a lookup: built by either builder with any layout, or random
// bytes, or a valid plan whose first word is then changed.
uint8_t* someLutPlan(Call& c, int32_t wantedLayout, bool wantedSixteen) {
    // Mostly the plan the lookup takes, else any.
    const bool matching = c.rng().chance(70);
    const int32_t mode = lutMode(c), layout = matching ? wantedLayout : lutLayout(c);
    // 8u, 16u, random bytes, 8u with its tag changed
    const int builder = matching ? (wantedSixteen ? 1 : 0) : c.intIn("planBuilder", 0, 3);
    // Levels and values follow the builder that is really used, not the depth the lookup wants.
    const LutArrays a = lutArrays(c, layout, builder == 1);
    uint8_t* plan = c.bytes("plan", lutPlanBytes(mode, builder == 1 ? 5 : 1, layout, a), Access::read, false);
    const RegionSize size{1, 1};
    // The builder's result is not looked at. Arrays it refuses leave a plan that is unfinished or
    // still random, and the lookup is called with that as well.
    if (builder == 1) zebiLUT_Init_16u(mode, layout, size, a.values, a.levels, a.counts, reinterpret_cast<LutPlan*>(plan));
    else if (builder != 2) zebiLUT_Init_8u(mode, layout, size, a.values, a.levels, a.counts, reinterpret_cast<LutPlan*>(plan));
    // Tags of different plans differ in their low bits: a changed high byte
    // names no plan at all.
    if (builder == 3) plan[3] ^= static_cast<uint8_t>(0x80 | c.rng().next());
    return plan;
}

template <class Fn>
Run lutLookup(const qx::DispatchTable<Fn>& t, Layout l, int32_t layoutCode) {
    return [&t, l, layoutCode](Call& c) {
        // l describes the pixels in memory and layoutCode the layout a plan is built for, and the
        // table has to give two that belong together, such as AC4() with 9. The depth of the plan
        // follows from the sample size.
        uint8_t* plan = someLutPlan(c, layoutCode, l.sampleBytes == 2);
        const int32_t w = c.dim("w"), h = c.dim("h", true);
        const int32_t st = c.step("step", rowBytesOf(l, w), l.sampleBytes, h);
        uint8_t* p = c.image("image", l, w, h, st, Access::readWrite);
        c.arm();
        // someLutPlan gives a block in each case, so the null plan is tried here.
        return impl(t, c)(as<0, Fn>(p), st, RegionSize{w, h}, c.rng().chance(3) ? nullptr : as<3, Fn>(plan));
    };
}

template <class V>
auto thresholdArg() {
    // An extra doesn't know the export's type, so V is named in the table: a sample type for one
    // threshold, or a pointer for one threshold a channel.
    return [](Call& c, auto call) { return call(constantArg<V>(c)); };
}

// ---- allocators -----------------------------------------------------------------------------

template <class Fn>
Run imageMalloc(const qx::DispatchTable<Fn>& t, int32_t pixelBytes) {
    return [&t, pixelBytes](Call& c) {
        const int32_t w = c.rng().chance(5) ? c.anyInt("w") : c.dim("w"), h = c.dim("h", true);
        // Asked for with false because the step is read below without a null test.
        uint8_t* step = c.bytes("step", 4, Access::write, false);
        c.arm();
        void* p = impl(t, c)(w, h, as<2, Fn>(step));
        if (p != nullptr) {
            int32_t s;
            memcpy(&s, step, 4);
            // Every row of the image must be writable.
            c.pauseWatch();
            // The writes use the step the allocator reported, so a step shorter than a row or a
            // block with too few rows shows up as a fault or a damaged heap. They are the test's
            // own work, not the export's, and therefore run between pauseWatch and resumeWatch.
            for (int32_t y = 0; y < h; ++y) memset(static_cast<uint8_t*>(p) + int64_t(y) * s, 0x5A, size_t(w) * pixelBytes);
            c.resumeWatch();
            // This is where zebiFree gets its testing, which is why it can stand in kNotFuzzed
            // without an entry.
            zebiFree(p);
        }
        return 0;  // the step is written either way (0 when the allocation is refused)
    };
}

Run bytesMalloc() {
    return [](Call& c) {
        const int32_t n = c.rng().chance(10) ? c.anyInt("length") : c.intIn("length", 0, 100000);
        c.arm();
        uint8_t* p = impl(qx::tables::zebsMalloc_8u, c)(n);
        if (p != nullptr) {
            c.pauseWatch();
            // A block may be returned for a length of 0 too; std::max keeps a negative length from
            // turning into a huge size_t.
            memset(p, 0x5A, static_cast<size_t>(std::max(n, 0)));
            c.resumeWatch();
            // Taken from the table at the same level as the allocation, so the two implementations
            // are tested as a pair.
            impl(qx::tables::zebsFree, c)(p);
        }
        return 0;
    };
}

// The three plain services (one implementation for every level).
Run cpuFeatures() {
    return [](Call& c) {
        uint8_t* mask = c.bytes("features", 8, Access::write, true, 8);
        // With the tag in place, the mask asks for identification and the registers become input;
        // otherwise the mask keeps the bytes it came with.
        if (mask != nullptr && c.rng().chance(30)) memcpy(mask, QXIP_IDENTIFICATION_TAG, 8);
        uint8_t* regs = c.bytes("regs", 16, Access::write);
        if (regs != nullptr) {
            // A leaf and sub-leaf for the identification request.
            const uint32_t leaf = c.rng().pick<uint32_t>({0u, 1u, 4u, 7u, 0x80000000u, 0x12345u});
            // Only the first word is set. The other three keep the bytes of the buffer, whatever
            // they are.
            memcpy(regs, &leaf, 4);
        }
        c.arm();
        // Called by name and not through a table, so each level runs the same code.
        return zebGetCpuFeatures(reinterpret_cast<FeatureMask*>(mask), reinterpret_cast<uint32_t*>(regs));
    };
}

Run plainMalloc() {
    return [](Call& c) {
        const int32_t n = c.rng().chance(10) ? c.anyInt("length") : c.intIn("length", 0, 100000);
        c.arm();
        void* p = zebMalloc(n);
        if (p != nullptr) {
            c.pauseWatch();
            memset(p, 0x5A, static_cast<size_t>(std::max(n, 0)));
            c.resumeWatch();
            zebFree(p);
        }
        // Done after each call, whether or not the allocation succeeded: releasing null has to be
        // harmless.
        zebFree(nullptr);
        return 0;
    };
}

// ---- the table ------------------------------------------------------------------------------------

#define T(name) qx::tables::name
// #name turns the export's name into the entry's text, which saves typing it twice. The
// preprocessor splits arguments at commas outside parentheses, so a run with several template
// arguments is wrapped in a pair of its own, as in the planResize entries.
#define E(name, run) Entry{#name, run}

// The position of an entry goes into the seeds of its calls. An entry added in the middle shifts
// the entries after it to other random arguments, so an old replay line no longer leads to the
// same call; one added at the end leaves the others as they were.
std::vector<Entry> table() {
    return {
        // Region copies and fills.
        E(zebiCopy_8u_C1R, srcDst(T(zebiCopy_8u_C1R), L(1), L(1))),
        E(zebiCopy_8u_C3R, srcDst(T(zebiCopy_8u_C3R), L(3), L(3))),
        E(zebiCopy_16u_C1R, srcDst(T(zebiCopy_16u_C1R), L(1, 2), L(1, 2))),
        E(zebiSet_8u_C1R, fill(T(zebiSet_8u_C1R), L(1))),
        E(zebiSet_8u_C4R, fill(T(zebiSet_8u_C4R), L(4))),
        E(zebiSet_8u_C3CR, fill(T(zebiSet_8u_C3CR), CR(3))),
        E(zebiSet_8u_C4CR, fill(T(zebiSet_8u_C4CR), CR(4))),
        E(zebiSet_16u_C3CR, fill(T(zebiSet_16u_C3CR), CR(3, 2))),
        E(zebiSet_16u_C1R, fill(T(zebiSet_16u_C1R), L(1, 2))),
        // Channel copies, split and merge, mirror, swap, conversions.
        E(zebiCopy_8u_C1C3R, srcDst(T(zebiCopy_8u_C1C3R), L(1), CR(3))),
        E(zebiCopy_8u_C1C4R, srcDst(T(zebiCopy_8u_C1C4R), L(1), CR(4))),
        E(zebiCopy_8u_C3C1R, srcDst(T(zebiCopy_8u_C3C1R), CR(3), L(1))),
        E(zebiCopy_8u_C4C1R, srcDst(T(zebiCopy_8u_C4C1R), CR(4), L(1))),
        E(zebiCopy_8u_C3CR, srcDst(T(zebiCopy_8u_C3CR), CR(3), CR(3))),
        E(zebiCopy_8u_AC4R, srcDst(T(zebiCopy_8u_AC4R), L(4), AC4())),
        E(zebiCopy_8u_AC4C3R, srcDst(T(zebiCopy_8u_AC4C3R), L(4), L(3))),
        E(zebiCopy_8u_C3AC4R, srcDst(T(zebiCopy_8u_C3AC4R), L(3), AC4())),
        E(zebiCopy_16u_C1C3R, srcDst(T(zebiCopy_16u_C1C3R), L(1, 2), CR(3, 2))),
        E(zebiCopy_16u_C1C4R, srcDst(T(zebiCopy_16u_C1C4R), L(1, 2), CR(4, 2))),
        E(zebiCopy_16u_C3C1R, srcDst(T(zebiCopy_16u_C3C1R), CR(3, 2), L(1, 2))),
        E(zebiCopy_16u_C4C1R, srcDst(T(zebiCopy_16u_C4C1R), CR(4, 2), L(1, 2))),
        E(zebiCopy_16u_C3CR, srcDst(T(zebiCopy_16u_C3CR), CR(3, 2), CR(3, 2))),
        E(zebiCopy_16s_C3P3R, packedToPlanes(T(zebiCopy_16s_C3P3R), L(3, 2), 3, 0, false)),
        E(zebiCopy_16u_C3P3R, packedToPlanes(T(zebiCopy_16u_C3P3R), L(3, 2), 3, 0, false)),
        E(zebiCopy_16s_P3C3R, planesToPacked(T(zebiCopy_16s_P3C3R), 3, 0, false, L(3, 2))),
        E(zebiCopy_16u_P3C3R, planesToPacked(T(zebiCopy_16u_P3C3R), 3, 0, false, L(3, 2))),
        E(zebiCopy_8u_C3P3R, packedToPlanes(T(zebiCopy_8u_C3P3R), L(3), 3, 0, false)),
        E(zebiCopy_8u_C4P4R, packedToPlanes(T(zebiCopy_8u_C4P4R), L(4), 4, 0, false)),
        E(zebiCopy_8u_P3C3R, planesToPacked(T(zebiCopy_8u_P3C3R), 3, 0, false, L(3))),
        E(zebiCopy_8u_P4C4R, planesToPacked(T(zebiCopy_8u_P4C4R), 4, 0, false, L(4))),
        E(zebiMirror_8u_C1IR, inPlaceWith(T(zebiMirror_8u_C1IR), L(1), flipArg)),
        E(zebiMirror_8u_C3IR, inPlaceWith(T(zebiMirror_8u_C3IR), L(3), flipArg)),
        E(zebiMirror_8u_AC4IR, inPlaceWith(T(zebiMirror_8u_AC4IR), L(4), flipArg)),
        E(zebiMirror_8u_C4IR, inPlaceWith(T(zebiMirror_8u_C4IR), L(4), flipArg)),
        E(zebiMirror_16u_C1IR, inPlaceWith(T(zebiMirror_16u_C1IR), L(1, 2), flipArg)),
        E(zebiMirror_16u_C3IR, inPlaceWith(T(zebiMirror_16u_C3IR), L(3, 2), flipArg)),
        E(zebiMirror_16u_C4IR, inPlaceWith(T(zebiMirror_16u_C4IR), L(4, 2), flipArg)),
        E(zebiSwapChannels_8u_C3R, srcDstWith(T(zebiSwapChannels_8u_C3R), L(3), L(3), orderArg<3>())),
        E(zebiSwapChannels_8u_C3IR, inPlaceWith(T(zebiSwapChannels_8u_C3IR), L(3), orderArg<3>())),
        E(zebiSwapChannels_8u_AC4R, srcDstWith(T(zebiSwapChannels_8u_AC4R), L(4), AC4(), orderArg<3>())),
        E(zebiSwapChannels_8u_C4IR, inPlaceWith(T(zebiSwapChannels_8u_C4IR), L(4), orderArg<4>())),
        E(zebiSwapChannels_16u_C3R, srcDstWith(T(zebiSwapChannels_16u_C3R), L(3, 2), L(3, 2), orderArg<3>())),
        E(zebiConvert_8u16u_C1R, srcDst(T(zebiConvert_8u16u_C1R), L(1), L(1, 2))),
        E(zebiConvert_16u8u_C1R, srcDst(T(zebiConvert_16u8u_C1R), L(1, 2), L(1))),
        E(zebiConvert_16u32s_C1R, srcDst(T(zebiConvert_16u32s_C1R), L(1, 2), L(1, 4))),
        // Color models.
        E(zebiRGBToYUV_8u_C3R, srcDst(T(zebiRGBToYUV_8u_C3R), L(3), L(3))),
        E(zebiRGBToYUV422_8u_C3C2R, srcDst(T(zebiRGBToYUV422_8u_C3C2R), L(3), L(2))),
        E(zebiRGBToYUV422_8u_C3P3R, packedToPlanes(T(zebiRGBToYUV422_8u_C3P3R), L(3), 3, 6, true)),
        E(zebiRGBToYUV422_8u_P3R, planesToPlanes(T(zebiRGBToYUV422_8u_P3R), 0, false, 6, true)),
        E(zebiYCbCr422_8u_C2P3R, packedToPlanes(T(zebiYCbCr422_8u_C2P3R), L(2), 3, 6, true)),
        E(zebiYCbCr422_8u_P3C2R, planesToPacked(T(zebiYCbCr422_8u_P3C2R), 3, 6, true, L(2))),
        E(zebiYUVToRGB_8u_C3R, srcDst(T(zebiYUVToRGB_8u_C3R), L(3), L(3))),
        E(zebiYUV422ToRGB_8u_C2C3R, srcDst(T(zebiYUV422ToRGB_8u_C2C3R), L(2), L(3))),
        E(zebiYUV422ToRGB_8u_P3C3R, planesToPacked(T(zebiYUV422ToRGB_8u_P3C3R), 3, 6, true, L(3))),
        E(zebiYUV422ToRGB_8u_P3AC4R, planesToPacked(T(zebiYUV422ToRGB_8u_P3AC4R), 3, 6, true, L(4))),
        E(zebiYUV422ToRGB_8u_P3R, planesToPlanes(T(zebiYUV422ToRGB_8u_P3R), 6, true, 0, false)),
        E(zebiRGBToGray_8u_C3C1R, srcDst(T(zebiRGBToGray_8u_C3C1R), L(3), L(1))),
        E(zebiRGBToGray_8u_AC4C1R, srcDst(T(zebiRGBToGray_8u_AC4C1R), L(4), L(1))),
        E(zebiRGBToGray_16u_C3C1R, srcDst(T(zebiRGBToGray_16u_C3C1R), L(3, 2), L(1, 2))),
        E(zebiGammaFwd_8u_C3IR, inPlace(T(zebiGammaFwd_8u_C3IR), L(3))),
        E(zebiGammaFwd_8u_AC4IR, inPlace(T(zebiGammaFwd_8u_AC4IR), AC4())),
        E(zebiGammaFwd_8u_IP3R, planesInPlaceWith(T(zebiGammaFwd_8u_IP3R), noExtra)),
        E(zebiGammaFwd_16u_C3IR, inPlace(T(zebiGammaFwd_16u_C3IR), L(3, 2))),
        E(zebiGammaInv_8u_C3IR, inPlace(T(zebiGammaInv_8u_C3IR), L(3))),
        E(zebiColorTwist32f_8u_C3IR, inPlaceWith(T(zebiColorTwist32f_8u_C3IR), L(3), twistArg)),
        E(zebiColorTwist32f_8u_AC4IR, inPlaceWith(T(zebiColorTwist32f_8u_AC4IR), AC4(), twistArg)),
        E(zebiColorTwist32f_8u_IP3R, planesInPlaceWith(T(zebiColorTwist32f_8u_IP3R), twistArg)),
        E(zebiColorTwist32f_16u_C3IR, inPlaceWith(T(zebiColorTwist32f_16u_C3IR), L(3, 2), twistArg)),
        E(zebiColorTwist32f_16u_C3R, srcDstWith(T(zebiColorTwist32f_16u_C3R), L(3, 2), L(3, 2), twistArg)),
        // Demosaicing.
        E(zebiDemosaicAHD_8u_C1C3R, demosaic(T(zebiDemosaicAHD_8u_C1C3R), 1, 8)),
        E(zebiDemosaicAHD_16u_C1C3R, demosaic(T(zebiDemosaicAHD_16u_C1C3R), 2, 6)),
        // Resize plans and the nearest resize.
        E(zebiResizeGetSize_8u, resizeGetSize(T(zebiResizeGetSize_8u))),
        E(zebiResizeGetSize_16u, resizeGetSize(T(zebiResizeGetSize_16u))),
        E(zebiResizeGetBufferSize_8u, (resizeGetBufferSize<decltype(&zebiResizeGetBufferSize_8u), false>(T(zebiResizeGetBufferSize_8u)))),
        E(zebiResizeGetBufferSize_16u, (resizeGetBufferSize<decltype(&zebiResizeGetBufferSize_16u), true>(T(zebiResizeGetBufferSize_16u)))),
        E(zebiResizeNearestInit_8u, resizeInit(T(zebiResizeNearestInit_8u), resampleNearest, false)),
        E(zebiResizeNearestInit_16u, resizeInit(T(zebiResizeNearestInit_16u), resampleNearest, true)),
        E(zebiResizeLinearInit_8u, resizeInit(T(zebiResizeLinearInit_8u), resampleLinear, false)),
        E(zebiResizeLinearInit_16u, resizeInit(T(zebiResizeLinearInit_16u), resampleLinear, true)),
        E(zebiResizeCubicInit_8u, resizeInit(T(zebiResizeCubicInit_8u), resampleCubic, false)),
        E(zebiResizeCubicInit_16u, resizeInit(T(zebiResizeCubicInit_16u), resampleCubic, true)),
        E(zebiResizeNearest_8u_C1R, (resizeNearest<decltype(&zebiResizeNearest_8u_C1R), 1, false>(T(zebiResizeNearest_8u_C1R)))),
        E(zebiResizeNearest_8u_C3R, (resizeNearest<decltype(&zebiResizeNearest_8u_C3R), 3, false>(T(zebiResizeNearest_8u_C3R)))),
        E(zebiResizeNearest_8u_C4R, (resizeNearest<decltype(&zebiResizeNearest_8u_C4R), 4, false>(T(zebiResizeNearest_8u_C4R)))),
        E(zebiResizeNearest_16u_C1R, (resizeNearest<decltype(&zebiResizeNearest_16u_C1R), 1, true>(T(zebiResizeNearest_16u_C1R)))),
        E(zebiResizeNearest_16u_C3R, (resizeNearest<decltype(&zebiResizeNearest_16u_C3R), 3, true>(T(zebiResizeNearest_16u_C3R)))),
        // Add, subtract, multiply with a scale factor; AND; shifts.
        E(zebiAddC_8u_C1IRSfs, constantInPlaceWith(T(zebiAddC_8u_C1IRSfs), L(1), scaleArg)),
        E(zebiAddC_8u_C3IRSfs, constantInPlaceWith(T(zebiAddC_8u_C3IRSfs), L(3), scaleArg)),
        E(zebiAddC_8u_C4IRSfs, constantInPlaceWith(T(zebiAddC_8u_C4IRSfs), L(4), scaleArg)),
        E(zebiAddC_8u_AC4IRSfs, constantInPlaceWith(T(zebiAddC_8u_AC4IRSfs), AC4(), scaleArg)),
        E(zebiSubC_8u_C1IRSfs, constantInPlaceWith(T(zebiSubC_8u_C1IRSfs), L(1), scaleArg)),
        E(zebiSubC_8u_C3IRSfs, constantInPlaceWith(T(zebiSubC_8u_C3IRSfs), L(3), scaleArg)),
        E(zebiSubC_8u_C4IRSfs, constantInPlaceWith(T(zebiSubC_8u_C4IRSfs), L(4), scaleArg)),
        E(zebiSubC_8u_AC4IRSfs, constantInPlaceWith(T(zebiSubC_8u_AC4IRSfs), AC4(), scaleArg)),
        E(zebiAddC_16u_C1IRSfs, constantInPlaceWith(T(zebiAddC_16u_C1IRSfs), L(1, 2), scaleArg)),
        E(zebiAddC_16u_C3IRSfs, constantInPlaceWith(T(zebiAddC_16u_C3IRSfs), L(3, 2), scaleArg)),
        E(zebiAddC_16u_C4IRSfs, constantInPlaceWith(T(zebiAddC_16u_C4IRSfs), L(4, 2), scaleArg)),
        E(zebiSubC_16u_C1IRSfs, constantInPlaceWith(T(zebiSubC_16u_C1IRSfs), L(1, 2), scaleArg)),
        E(zebiSubC_16u_C3IRSfs, constantInPlaceWith(T(zebiSubC_16u_C3IRSfs), L(3, 2), scaleArg)),
        E(zebiSubC_16u_C4IRSfs, constantInPlaceWith(T(zebiSubC_16u_C4IRSfs), L(4, 2), scaleArg)),
        E(zebiAdd_8u_C1IRSfs, srcIntoWith(T(zebiAdd_8u_C1IRSfs), L(1), scaleArg)),
        E(zebiSub_8u_C1IRSfs, srcIntoWith(T(zebiSub_8u_C1IRSfs), L(1), scaleArg)),
        E(zebiMulC_8u_C1IRSfs, constantInPlaceWith(T(zebiMulC_8u_C1IRSfs), L(1), scaleArg)),
        E(zebiMulC_8u_C3IRSfs, constantInPlaceWith(T(zebiMulC_8u_C3IRSfs), L(3), scaleArg)),
        E(zebiMulC_8u_C4IRSfs, constantInPlaceWith(T(zebiMulC_8u_C4IRSfs), L(4), scaleArg)),
        E(zebiMulC_8u_AC4IRSfs, constantInPlaceWith(T(zebiMulC_8u_AC4IRSfs), AC4(), scaleArg)),
        E(zebiMulC_16u_C1IRSfs, constantInPlaceWith(T(zebiMulC_16u_C1IRSfs), L(1, 2), scaleArg)),
        E(zebiMulC_16u_C3IRSfs, constantInPlaceWith(T(zebiMulC_16u_C3IRSfs), L(3, 2), scaleArg)),
        E(zebiMulC_16u_C4IRSfs, constantInPlaceWith(T(zebiMulC_16u_C4IRSfs), L(4, 2), scaleArg)),
        E(zebiAndC_16u_C1IR, constantInPlaceWith(T(zebiAndC_16u_C1IR), L(1, 2), noExtra)),
        E(zebiAndC_16u_C1R, srcConstantDst(T(zebiAndC_16u_C1R), L(1, 2))),
        E(zebiLShiftC_16u_C1IR, constantInPlaceWith(T(zebiLShiftC_16u_C1IR), L(1, 2), noExtra)),
        E(zebiLShiftC_16u_C1R, srcConstantDst(T(zebiLShiftC_16u_C1R), L(1, 2))),
        E(zebiLShiftC_16u_C3IR, constantInPlaceWith(T(zebiLShiftC_16u_C3IR), L(3, 2), noExtra)),
        E(zebiLShiftC_32s_C1IR, constantInPlaceWith(T(zebiLShiftC_32s_C1IR), L(1, 4), noExtra)),
        E(zebiRShiftC_16u_C1IR, constantInPlaceWith(T(zebiRShiftC_16u_C1IR), L(1, 2), noExtra)),
        E(zebiRShiftC_16u_C1R, srcConstantDst(T(zebiRShiftC_16u_C1R), L(1, 2))),
        E(zebiRShiftC_16u_C3IR, constantInPlaceWith(T(zebiRShiftC_16u_C3IR), L(3, 2), noExtra)),
        E(zebiRShiftC_8u_C1IR, constantInPlaceWith(T(zebiRShiftC_8u_C1IR), L(1), noExtra)),
        // Linear resize: one row or column beyond each edge flagged readable.
        E(zebiResizeLinear_8u_C1R, (planResize<decltype(&zebiResizeLinear_8u_C1R), 1, false, Road::filter>(T(zebiResizeLinear_8u_C1R), 1))),
        E(zebiResizeLinear_8u_C3R, (planResize<decltype(&zebiResizeLinear_8u_C3R), 3, false, Road::filter>(T(zebiResizeLinear_8u_C3R), 1))),
        E(zebiResizeLinear_8u_C4R, (planResize<decltype(&zebiResizeLinear_8u_C4R), 4, false, Road::filter>(T(zebiResizeLinear_8u_C4R), 1))),
        E(zebiResizeLinear_16u_C1R, (planResize<decltype(&zebiResizeLinear_16u_C1R), 1, true, Road::filter>(T(zebiResizeLinear_16u_C1R), 1))),
        E(zebiResizeLinear_16u_C3R, (planResize<decltype(&zebiResizeLinear_16u_C3R), 3, true, Road::filter>(T(zebiResizeLinear_16u_C3R), 1))),
        // Cubic resize: two rows or columns beyond each edge flagged readable.
        E(zebiResizeCubic_8u_C1R, (planResize<decltype(&zebiResizeCubic_8u_C1R), 1, false, Road::filter>(T(zebiResizeCubic_8u_C1R), 2))),
        E(zebiResizeCubic_8u_C3R, (planResize<decltype(&zebiResizeCubic_8u_C3R), 3, false, Road::filter>(T(zebiResizeCubic_8u_C3R), 2))),
        E(zebiResizeCubic_8u_C4R, (planResize<decltype(&zebiResizeCubic_8u_C4R), 4, false, Road::filter>(T(zebiResizeCubic_8u_C4R), 2))),
        E(zebiResizeCubic_16u_C1R, (planResize<decltype(&zebiResizeCubic_16u_C1R), 1, true, Road::filter>(T(zebiResizeCubic_16u_C1R), 2))),
        E(zebiResizeCubic_16u_C3R, (planResize<decltype(&zebiResizeCubic_16u_C3R), 3, true, Road::filter>(T(zebiResizeCubic_16u_C3R), 2))),
        // 4:2:2 resize.
        E(zebiResizeYUV422GetSize, resizeGetSize(T(zebiResizeYUV422GetSize))),
        E(zebiResizeYUV422GetBufSize, yuvGetBufSize()),
        E(zebiResizeYUV422NearestInit, yuvInit(T(zebiResizeYUV422NearestInit), resampleNearest)),
        E(zebiResizeYUV422LinearInit, yuvInit(T(zebiResizeYUV422LinearInit), resampleLinear)),
        E(zebiResizeYUV422Nearest_8u_C2R,
          (planResize<decltype(&zebiResizeYUV422Nearest_8u_C2R), 2, false, Road::yuvNearest>(T(zebiResizeYUV422Nearest_8u_C2R), 0))),
        E(zebiResizeYUV422Linear_8u_C2R,
          (planResize<decltype(&zebiResizeYUV422Linear_8u_C2R), 2, false, Road::yuvLinear>(T(zebiResizeYUV422Linear_8u_C2R), 1))),
        // Threshold and mean.
        E(zebiThreshold_GT_8u_C1IR, inPlaceWith(T(zebiThreshold_GT_8u_C1IR), L(1), thresholdArg<uint8_t>())),
        E(zebiThreshold_GT_16u_C1IR, inPlaceWith(T(zebiThreshold_GT_16u_C1IR), L(1, 2), thresholdArg<uint16_t>())),
        E(zebiThreshold_GT_16u_C3IR, inPlaceWith(T(zebiThreshold_GT_16u_C3IR), L(3, 2), thresholdArg<const uint16_t*>())),
        E(zebiMean_8u_C1R, mean(T(zebiMean_8u_C1R), L(1))),
        E(zebiMean_16u_C1R, mean(T(zebiMean_16u_C1R), L(1, 2))),
        // Lookup tables.
        E(zebiLUT_GetSize, lutGetSize()),
        E(zebiLUT_Init_8u, lutInit(T(zebiLUT_Init_8u), false)),
        E(zebiLUT_Init_16u, lutInit(T(zebiLUT_Init_16u), true)),
        E(zebiLUT_8u_C1IR, lutLookup(T(zebiLUT_8u_C1IR), L(1), 1)),
        E(zebiLUT_8u_C3IR, lutLookup(T(zebiLUT_8u_C3IR), L(3), 3)),
        E(zebiLUT_8u_AC4IR, lutLookup(T(zebiLUT_8u_AC4IR), AC4(), 9)),
        E(zebiLUT_16u_C1IR, lutLookup(T(zebiLUT_16u_C1IR), L(1, 2), 1)),
        E(zebiLUT_16u_C3IR, lutLookup(T(zebiLUT_16u_C3IR), L(3, 2), 3)),
        // Affine geometry, warp plans and the nearest warp.
        E(zebiGetRotateTransform, rotateTransform()),
        E(zebiGetRotateShift, rotateShift()),
        E(zebiGetAffineBound, affineBound()),
        E(zebiWarpAffineGetSize, warpGetSize()),
        E(zebiWarpAffineNearestInit, warpInit()),
        E(zebiWarpGetBufferSize, warpBufferSize()),
        E(zebiWarpAffineNearest_8u_C1R, (warpNearest<decltype(&zebiWarpAffineNearest_8u_C1R), 1, false>(T(zebiWarpAffineNearest_8u_C1R)))),
        E(zebiWarpAffineNearest_8u_C3R, (warpNearest<decltype(&zebiWarpAffineNearest_8u_C3R), 3, false>(T(zebiWarpAffineNearest_8u_C3R)))),
        E(zebiWarpAffineNearest_8u_C4R, (warpNearest<decltype(&zebiWarpAffineNearest_8u_C4R), 4, false>(T(zebiWarpAffineNearest_8u_C4R)))),
        E(zebiWarpAffineNearest_16u_C1R, (warpNearest<decltype(&zebiWarpAffineNearest_16u_C1R), 1, true>(T(zebiWarpAffineNearest_16u_C1R)))),
        E(zebiWarpAffineNearest_16u_C3R, (warpNearest<decltype(&zebiWarpAffineNearest_16u_C3R), 3, true>(T(zebiWarpAffineNearest_16u_C3R)))),
        // Sharpening.
        E(zebiFilterSharpenBorderGetBufferSize, sharpenBufferSize()),
        E(zebiFilterSharpenBorder_8u_C1R, sharpen(T(zebiFilterSharpenBorder_8u_C1R), false)),
        E(zebiFilterSharpenBorder_8u_AC4R, sharpen(T(zebiFilterSharpenBorder_8u_AC4R), true)),
        // Library services.
        E(zebiMalloc_8u_C1, imageMalloc(T(zebiMalloc_8u_C1), 1)),
        E(zebiMalloc_8u_C3, imageMalloc(T(zebiMalloc_8u_C3), 3)),
        E(zebiMalloc_8u_C4, imageMalloc(T(zebiMalloc_8u_C4), 4)),
        E(zebiMalloc_16u_C1, imageMalloc(T(zebiMalloc_16u_C1), 2)),
        E(zebiMalloc_16u_C3, imageMalloc(T(zebiMalloc_16u_C3), 6)),
        E(zebsMalloc_8u, bytesMalloc()),
        E(zebGetCpuFeatures, cpuFeatures()),
        E(zebMalloc, plainMalloc()),
    };
}

#undef T
#undef E

uint64_t baseSeed() {
    // Read as a decimal number. Text that isn't a number gives 0, as strtoull does, and not the
    // default.
    if (const char* v = getenv("QX_FUZZ_SEED")) return strtoull(v, nullptr, 10);
    return 20261228;
}

// Exports without an entry of their own: the releases, which the allocator
// entries call on what they allocated.
const char* const kNotFuzzed[] = {"zebiFree", "zebsFree", "zebFree"};

TEST(FuzzExports, EveryExportHasAnEntry) {
    const std::vector<Entry> entries = table();
    // Each line of the included list becomes one string, whichever of the two macros it uses. The
    // macros are defined just for the include and removed afterwards.
    const char* const all[] = {
#define QX_EXPORT(name, ...) #name,
#define QX_EXPORT_AS(name, ...) #name,
#include "qx_exports_all.inc"
#undef QX_EXPORT
#undef QX_EXPORT_AS
    };
    std::vector<const char*> names(std::begin(all), std::end(all));
    // These three are appended by hand, and zebFree is then excused by kNotFuzzed.
    for (const char* plain : {"zebGetCpuFeatures", "zebMalloc", "zebFree"}) names.push_back(plain);
    // A fixed count, so an export that is added or dropped makes the test fail until this number
    // is changed too. It guards against a list that silently became shorter, which the loop below
    // could not notice.
    EXPECT_EQ(173u, names.size());
    for (const char* name : names) {
        const bool listed = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return strcmp(e.name, name) == 0; });
        const bool excused = std::any_of(std::begin(kNotFuzzed), std::end(kNotFuzzed), [&](const char* n) { return strcmp(n, name) == 0; });
        EXPECT_TRUE(listed || excused) << name << " has no fuzz entry";
    }
}

// Whether the upper halves of the 256-bit registers hold anything (the
// processor's in-use bit for that state); -1 where the processor can't say.
// A function that returns with them dirty slows every SSE instruction the
// host runs afterwards.
int upperHalvesInUse() {
    unsigned a, b, c, d;
    // Without OSXSAVE the xgetbv instruction itself raises an invalid-opcode fault, so this test
    // has to come before it.
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 27))) return -1;  // OSXSAVE
    // The feature bit for the next test is in leaf 0xD, and a leaf beyond the processor's highest
    // one returns unrelated data.
    if (__get_cpuid_max(0, nullptr) < 0xD) return -1;
    __cpuid_count(0xD, 1, a, b, c, d);
    if (!(a & (1u << 2))) return -1;  // XGETBV with ECX = 1
    uint32_t lo, hi;
    // With ECX = 1 the instruction returns the state components that are both enabled and in use;
    // bit 2 stands for the upper halves of the YMM registers. volatile keeps the compiler from
    // reusing an earlier reading, since it can't see that the value changes.
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return (lo >> 2) & 1;
}

TEST(FuzzExports, RandomArgumentsKeepEveryPromise) {
    // The handler and the watchdog are in place before the first export runs, since a fault or a
    // hang in that very call has to be reported too.
    fuzz::installFaultHandler();
    fuzz::startWatchdog(fuzz::watchdogSeconds(10));
    const int calls = fuzz::callsPerExport(40);
    const char* only = getenv("QX_FUZZ_ONLY");
    const uint64_t seed0 = baseSeed();
    int64_t total = 0;
    std::vector<Entry> entries = table();
    for (size_t e = 0; e < entries.size(); ++e) {
        // Skipping by name and not by building a shorter table keeps e, and with it the seeds, the
        // same as in a full run. That is what makes a replay with QX_FUZZ_ONLY reach the same
        // calls.
        if (only != nullptr && strcmp(only, entries[e].name) != 0) continue;
        int accepted = 0, made = 0;
        for (int level : qxtest::levels()) {
            // Counted for one level at a time: after three failed checks the rest of that level is
            // skipped and the next level still runs.
            int failures = 0;
            for (int i = 0; i < calls && failures < 3; ++i) {
                // Entry, level and number of the call give the seed. For entry 2, level 1 and call
                // 5 it is seed0 + 2000006 + 100003 + 5. Within an entry, no two levels share a
                // seed as long as there are fewer than 100003 calls.
                const uint64_t seed = seed0 + uint64_t(e) * 1000003u + uint64_t(level) * 100003u + uint64_t(i);
                // A new Call for each round, so buffers, notes and permissions such as
                // allowWriteOnError end with the call they belong to.
                Call c(entries[e].name, seed, level);
                const int32_t r = entries[e].run(c);
                // Read directly after the export returns, because the checks and the test
                // framework below may use the vector registers themselves and change the answer.
                const int dirty = upperHalvesInUse();
                // Compared with 1, so the -1 of a processor that can't tell passes.
                EXPECT_NE(dirty, 1) << entries[e].name << " at level " << level
                                    << " returns with the upper halves of the vector registers in use";
                // A result of 0 or more counts as accepted. The allocator entries return 0 in each
                // case and so count as accepted throughout. The notice after the loops appears
                // below one accepted call in twenty: of 200 calls, 9 accepted ones bring it and 10
                // don't.
                accepted += r >= 0;
                ++made;
                std::string message;
                // Compares the buffers with what the result allows and fills in the message on a
                // failure. The replay line names seed0, not the seed of this call, because a
                // replay works its way to the call through the same loops.
                if (!c.check(r, &message)) {
                    ADD_FAILURE() << message << "\n  replay: QX_FUZZ_ONLY=" << entries[e].name
                                  << " QX_FUZZ_SEED=" << seed0;
                    ++failures;
                }
                ++total;
            }
        }
        // A table entry whose calls are all refused proves little: say so.
        if (made >= 40 && accepted * 20 < made)
            printf("[ fuzz    ] %s: only %d of %d calls accepted\n", entries[e].name, accepted, made);
    }
    printf("[ fuzz    ] %lld calls, %d per export and level\n", static_cast<long long>(total), calls);
}

}  // namespace
