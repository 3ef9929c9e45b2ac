// A list of int32_t values kept in a caller's work buffer, which may start at
// any address: every entry is read and written as unaligned memory (a 4-byte
// copy, which compiles to one plain load or store on x86), so the list never
// makes a misaligned typed access. Level code only: it lives in the level's
// namespace.
#ifndef QX_RESIZE_INDEX_LIST_H
#define QX_RESIZE_INDEX_LIST_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "level.h"

QX_LEVEL_BEGIN

class IndexList {
public:
    IndexList() = default;
    explicit IndexList(uint8_t* bytes) : bytes_(bytes) {}

    int32_t operator[](ptrdiff_t i) const {
        int32_t v;
        memcpy(&v, bytes_ + 4 * i, 4);
        return v;
    }
    void set(ptrdiff_t i, int32_t v) const { memcpy(bytes_ + 4 * i, &v, 4); }
    IndexList operator+(ptrdiff_t n) const { return IndexList(bytes_ + 4 * n); }
    // The first entry's address, for vector loads of unaligned lanes.
    const uint8_t* bytes() const { return bytes_; }
    // The first byte after n entries.
    uint8_t* end(ptrdiff_t n) const { return bytes_ + 4 * n; }

private:
    uint8_t* bytes_ = nullptr;
};

QX_LEVEL_END

#endif
