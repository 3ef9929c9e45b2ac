// Helpers of the filter test programs: typed images with a frame and guard
// bytes, the virtual bordered image that the border modes describe, direct
// reference models of the masks, and rows placed against inaccessible pages.
#ifndef QX_TESTS_TEST_FILTER_SUPPORT_H
#define QX_TESTS_TEST_FILTER_SUPPORT_H

#include <math.h>
#include <stdint.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "filter/filter_api.h"
#include "qxtest.h"

namespace filtertest {

// Bytes with a known pattern around [begin, begin + size): the region a
// routine may write. guardsIntact() tells whether anything outside changed.
class Buffer {
public:
    explicit Buffer(size_t size, size_t misalign = 0, size_t guard = 64)
        : bytes_(size + 2 * guard + 64), size_(size) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(bytes_.data()) + guard;
        begin_ = ((base + 31) & ~uintptr_t(31)) + misalign - reinterpret_cast<uintptr_t>(bytes_.data());
        for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
        pristine_ = bytes_;
    }
    uint8_t* get() { return bytes_.data() + begin_; }
    size_t size() const { return size_; }
    bool untouched() const { return bytes_ == pristine_; }
    bool guardsIntact() const {
        for (size_t i = 0; i < bytes_.size(); ++i)
            if ((i < begin_ || i >= begin_ + size_) && bytes_[i] != pristine_[i]) return false;
        return true;
    }
    void markPristine() { pristine_ = bytes_; }

private:
    std::vector<uint8_t> bytes_, pristine_;
    size_t size_, begin_;
};

// An image of width x height pixels of ch samples of type T, with `frame`
// readable pixels on every side, rows `pad` bytes longer than needed (an
// odd pad gives odd steps for 8-bit images), row 0 first or last in memory.
template <class T>
class Image {
public:
    Image(int width, int height, int ch, int frame = 0, int pad = 0, bool upward = false, int misalign = 0)
        : w_(width), h_(height), ch_(ch), frame_(frame) {
        rowBytes_ = (width + 2 * frame) * ch * static_cast<int>(sizeof(T)) + pad;
        const int rows = height + 2 * frame;
        bytes_.assign(static_cast<size_t>(rowBytes_) * rows + 64 + 2 * 64, 0);
        ptrdiff_t first = 64 + misalign;
        if (upward) {
            step_ = -rowBytes_;
            origin_ = first + static_cast<ptrdiff_t>(rows - 1 - frame) * rowBytes_;
        } else {
            step_ = rowBytes_;
            origin_ = first + static_cast<ptrdiff_t>(frame) * rowBytes_;
        }
        origin_ += static_cast<ptrdiff_t>(frame) * ch * static_cast<int>(sizeof(T));
    }
    int width() const { return w_; }
    int height() const { return h_; }
    int channels() const { return ch_; }
    int frame() const { return frame_; }
    int step() const { return step_; }
    uint8_t* data() { return bytes_.data() + origin_; }  // pixel (0, 0)
    const uint8_t* data() const { return bytes_.data() + origin_; }
    // Sample c of pixel (x, y); x and y may reach into the frame.
    T get(int x, int y, int c) const {
        T v;
        memcpy(&v, address(x, y, c), sizeof(T));
        return v;
    }
    void set(int x, int y, int c, T v) { memcpy(const_cast<uint8_t*>(address(x, y, c)), &v, sizeof(T)); }
    const uint8_t* address(int x, int y, int c) const {
        return data() + static_cast<ptrdiff_t>(y) * step_ + (static_cast<ptrdiff_t>(x) * ch_ + c) * sizeof(T);
    }
    // Every byte of the buffer, frame and padding included.
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    int w_, h_, ch_, frame_, rowBytes_, step_;
    std::vector<uint8_t> bytes_;
    ptrdiff_t origin_;  // offset of pixel (0, 0), so that copies are independent
};

// Random samples over the whole buffer (frame and padding too).
template <class T>
void randomize(Image<T>& img, qxtest::Random& rng, int lo, int hi) {
    std::vector<uint8_t>& b = img.bytes();
    if (sizeof(T) == 1 && lo == 0 && hi == 255) {
        rng.fill(b.data(), b.size());
        return;
    }
    for (size_t i = 0; i + sizeof(T) <= b.size(); i += sizeof(T)) {
        const T v = static_cast<T>(rng.uniform(lo, hi));
        memcpy(&b[i], &v, sizeof(T));
    }
}

// The virtual bordered image of a region: the available rectangle is the
// region extended by r on each side whose in-memory flag is set; outside it,
// replicate clamps to it and constant gives the constant sample.
template <class T>
struct Virtual {
    const Image<T>* img;
    int r;
    int border;
    const T* constant;  // ch samples, used for the constant kind
    T at(int x, int y, int c) const {
        const int x0 = (border & 0x40) ? -r : 0, x1 = img->width() - 1 + ((border & 0x80) ? r : 0);
        const int y0 = (border & 0x10) ? -r : 0, y1 = img->height() - 1 + ((border & 0x20) ? r : 0);
        if ((border & 0xF0) == 0xF0) return img->get(x, y, c);
        if ((border & 0xF) == 1) {
            x = x < x0 ? x0 : (x > x1 ? x1 : x);
            y = y < y0 ? y0 : (y > y1 ? y1 : y);
            return img->get(x, y, c);
        }
        if (x < x0 || x > x1 || y < y0 || y > y1) return constant[c];
        return img->get(x, y, c);
    }
};

const int kLaplace5[5][5] = {{-1, -3, -4, -3, -1}, {-3, 0, 6, 0, -3}, {-4, 6, 20, 6, -4},
                             {-3, 0, 6, 0, -3}, {-1, -3, -4, -3, -1}};

// v / 8 rounded to the nearest integer, ties to even.
inline int64_t divide8Even(int64_t v) {
    int64_t q = v >= 0 ? v / 8 : -((-v + 7) / 8);  // floor
    const int64_t rem = v - 8 * q;
    if (rem > 4 || (rem == 4 && (q & 1) != 0)) ++q;
    return q;
}

// The mask weight at offset (dx, dy): kind 0 Laplacian-type, 1 sharpening;
// mask side 3 or 5.
inline int maskWeight(int kind, int k, int dx, int dy) {
    if (k == 5 && kind == 0) return kLaplace5[dy + 2][dx + 2];
    if (dx == 0 && dy == 0) return (k == 5) ? 24 : (kind == 1 ? 16 : 8);
    return -1;
}

// The exact weighted sum of a kernel's neighbourhood, before rounding,
// division and saturation.
template <class Get>
int64_t weightedSum(int kind, int k, Get get) {
    const int r = k / 2;
    int64_t sum = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) sum += maskWeight(kind, k, dx, dy) * static_cast<int64_t>(get(dx, dy));
    return sum;
}

// The integer result of a kernel: 8-bit results clamp to 0..255, 16-bit
// ones saturate; the 3x3 sharpening divides by 8 with ties to even.
inline int64_t integerResult(int kind, int k, bool eightBit, int64_t sum) {
    int64_t v = sum;
    if (k == 3 && kind == 1) {
        if (eightBit && v < 0) v = 0;
        v = divide8Even(v);
    }
    const int64_t lo = eightBit ? 0 : -32768, hi = eightBit ? 255 : 32767;
    return v < lo ? lo : (v > hi ? hi : v);
}

// The float result in double precision (a model of the mask, not of the
// kernel's order of operations).
template <class Get>
double floatResult(int kind, int k, Get get) {
    const int r = k / 2;
    double sum = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) sum += maskWeight(kind, k, dx, dy) * static_cast<double>(get(dx, dy));
    return (k == 3 && kind == 1) ? sum / 8 : sum;
}

// Rows that each end (or begin) at an inaccessible page: a read or write of
// one byte past the end (or before the start) of any row faults. Row y
// starts at row(y); the step is a whole number of pages.
class FencedRows {
public:
    FencedRows(size_t rowBytes, int rows, bool atEnd) : rowBytes_(rowBytes), rows_(rows), atEnd_(atEnd) {
        page_ = pageSize();
        span_ = (rowBytes + page_ - 1) / page_ * page_;
        stride_ = span_ + page_;
        total_ = stride_ * rows + page_;
#if defined(_WIN32)
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, total_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base_, page_, PAGE_NOACCESS, &old);
        for (int y = 0; y < rows; ++y) VirtualProtect(base_ + page_ + y * stride_ + span_, page_, PAGE_NOACCESS, &old);
#else
        base_ = static_cast<uint8_t*>(
            mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base_, page_, PROT_NONE);
        for (int y = 0; y < rows; ++y) mprotect(base_ + page_ + y * stride_ + span_, page_, PROT_NONE);
#endif
    }
    ~FencedRows() {
#if defined(_WIN32)
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, total_);
#endif
    }
    FencedRows(const FencedRows&) = delete;
    FencedRows& operator=(const FencedRows&) = delete;
    uint8_t* row(int y) {
        uint8_t* start = base_ + page_ + static_cast<size_t>(y) * stride_;
        return atEnd_ ? start + span_ - rowBytes_ : start;
    }
    int32_t step() const { return static_cast<int32_t>(stride_); }

private:
    static size_t pageSize() {
#if defined(_WIN32)
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        return si.dwPageSize;
#else
        return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
    }
    size_t rowBytes_, page_, span_, stride_, total_;
    int rows_;
    bool atEnd_;
    uint8_t* base_;
};

// The x87 tag word: 0xFFFF when every x87 register is empty (no MMX state
// left behind).
inline uint16_t x87TagWord() {
    uint8_t env[28];
    __asm__ __volatile__("fnstenv %0\n\tfldenv %0" : "=m"(env));
    uint16_t tag;
    memcpy(&tag, env + 8, 2);
    return tag;
}

}  // namespace filtertest

#endif
