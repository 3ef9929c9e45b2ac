// An address range of gigabytes for tests of regions of 2 GiB and more that
// costs 3 MiB of memory: its first and last megabytes are private and its
// middle maps one shared megabyte over and over (so the middle reads back
// whatever was stored last at the same offset within a megabyte). Linux
// only; addresses beyond 2^31 - 1 bytes are formed as integers, as pointer
// arithmetic on a 32-bit target may not span them.
//
// A witnessed range also tells which pages of its first and last megabytes
// were stored to: those two are private views of a file, and a page becomes
// the view's own copy at its first store (even of the byte it already held),
// while a page that was only read or never touched keeps showing the file.
#ifndef QX_TESTS_SUPPORT_HUGE_REGION_H
#define QX_TESTS_SUPPORT_HUGE_REGION_H

#if !defined(_WIN32)
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

namespace qxtest {

class HugeRegion {
public:
    static constexpr size_t kChunk = 1 << 20;

    // bytes of address space; populate maps the shared megabyte's pages at
    // once; witnessed makes the first and last megabytes views of a file.
    HugeRegion(size_t bytes, bool populate, bool witnessed = false) {
        chunks_ = (bytes + kChunk - 1) / kChunk;
        void* r = mmap(nullptr, chunks_ * kChunk, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (r == MAP_FAILED) return;
        base_ = static_cast<uint8_t*>(r);
        shared_ = memfd_create("qx-huge-region", 0);
        if (shared_ < 0 || ftruncate(shared_, kChunk) != 0) return;
        if (witnessed) {
            witness_ = memfd_create("qx-huge-region-witness", 0);
            if (witness_ < 0 || ftruncate(witness_, 2 * kChunk) != 0) return;
        }
        const int sharedFlags = MAP_SHARED | MAP_FIXED | (populate ? MAP_POPULATE : 0);
        for (size_t c = 0; c < chunks_; ++c) {
            const bool own = c == 0 || c == chunks_ - 1;
            void* got;
            if (!own)
                got = mmap(at(c * kChunk), kChunk, PROT_READ | PROT_WRITE, sharedFlags, shared_, 0);
            else if (witnessed)
                got = mmap(at(c * kChunk), kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, witness_,
                           c == 0 ? 0 : kChunk);
            else
                got = mmap(at(c * kChunk), kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                           -1, 0);
            if (got == MAP_FAILED) return;
        }
        ok_ = true;
    }
    ~HugeRegion() {
        if (base_) munmap(base_, chunks_ * kChunk);
        if (shared_ >= 0) close(shared_);
        if (witness_ >= 0) close(witness_);
    }
    HugeRegion(const HugeRegion&) = delete;
    HugeRegion& operator=(const HugeRegion&) = delete;

    bool ok() const { return ok_; }
    uint8_t* data() const { return base_; }
    // Byte `offset` of the range (offsets beyond 2^31 - 1 included).
    uint8_t* at(size_t offset) const { return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(base_) + offset); }
    // Where the last (private) megabyte starts.
    size_t lastStart() const { return (chunks_ - 1) * kChunk; }
    // The three distinct megabytes: the first, the shared one, the last.
    uint8_t* megabyte(int i) const { return i == 0 ? base_ : i == 1 ? at(kChunk) : at(lastStart()); }

    // Witnessed ranges. The content of the first (0) or last (1) megabyte,
    // written through the file so that no page becomes the view's own.
    bool setWitnessed(int which, const uint8_t* bytes) const {
        return pwrite(witness_, bytes, kChunk, off_t(which) * off_t(kChunk)) == ssize_t(kChunk);
    }
    // Which pages of that megabyte were stored to since the view was made:
    // the file's bytes are replaced by their complement, and a page that
    // still shows the file has never been stored to. Ends the witness.
    std::vector<bool> storedPages(int which) const {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        std::vector<uint8_t> file(kChunk);
        std::vector<bool> stored(kChunk / page, true);
        if (pread(witness_, file.data(), kChunk, off_t(which) * off_t(kChunk)) != ssize_t(kChunk)) return stored;
        for (uint8_t& b : file) b = uint8_t(~b);
        if (!setWitnessed(which, file.data())) return stored;
        const uint8_t* view = megabyte(which == 0 ? 0 : 2);
        for (size_t p = 0; p < stored.size(); ++p) stored[p] = memcmp(view + p * page, &file[p * page], page) != 0;
        return stored;
    }

private:
    size_t chunks_ = 0;
    uint8_t* base_ = nullptr;
    int shared_ = -1;
    int witness_ = -1;
    bool ok_ = false;
};

}  // namespace qxtest
#endif

#endif
