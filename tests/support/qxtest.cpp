/*
 * Finds the implementation level the library picks on this processor, once and before the tests
 * start, and keeps it in a global that the level helpers read. main fills that global and
 * registers an environment that compares it with the level expected through an environment
 * variable. GuardedImage places a pixel region inside a buffer whose bytes are derived from their
 * own offsets, so that a stray write is found by recomputing the pattern, with no second copy of
 * the buffer.
 */
#include "qxtest.h"

#include <stdio.h>
#include <stdlib.h>

#include "core.h"
#include "testing.h"

namespace qxtest {

namespace {
// Stays -1 until main stores the level; until then levels() is empty and forEachLevel runs
// nothing.
int g_machineLevel = -1;
}

int machineLevel() { return g_machineLevel; }
namespace detail {
void setMachineLevel(int level) { g_machineLevel = level; }
}

bool emulated() { return getenv("QX_EXPECT_LEVEL") != nullptr; }

std::vector<int> levels() {
    std::vector<int> v;
    for (int l = 0; l <= g_machineLevel; ++l) v.push_back(l);
    return v;
}

void forEachLevel(const std::function<void(int)>& body) {
    for (int l : levels()) {
        SCOPED_TRACE("level " + std::to_string(l));
        body(l);
        // A failed ASSERT_ macro only returns from body, so the loop has to ask for the failure
        // itself before it goes on to the next level.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

GuardedImage::GuardedImage(int rowBytes, int height, int step, int misalign, size_t guard)
    : rowBytes_(rowBytes), height_(height), step_(step) {
    const size_t absStep = static_cast<size_t>(step < 0 ? -static_cast<ptrdiff_t>(step) : step);
    // The last row counts with rowBytes, not a full step: 3 rows of 10 bytes at step -13 span 13 *
    // 2 + 10 = 36 bytes.
    const size_t span = height > 0 ? absStep * static_cast<size_t>(height - 1) + static_cast<size_t>(rowBytes) : 0;
    // The extra 64 bytes pay for rounding the start up, which moves it by at most 63, so a full
    // guard remains behind the region.
    buffer_.resize(guard * 2 + span + 64 + static_cast<size_t>(misalign));
    for (size_t i = 0; i < buffer_.size(); ++i) buffer_[i] = sentinel(i);
    // Lowest row at a 64-byte boundary plus misalign.
    uintptr_t base = reinterpret_cast<uintptr_t>(buffer_.data()) + guard;
    base = (base + 63) & ~uintptr_t(63);
    base += static_cast<uintptr_t>(misalign);
    uint8_t* lowest = reinterpret_cast<uint8_t*>(base);
    // With a negative step row 0 is the highest in memory. At step -13 and height 3 it starts 26
    // bytes above the lowest row, and row(2) comes back to the lowest.
    origin_ = step >= 0 || height == 0 ? lowest : lowest + absStep * static_cast<size_t>(height - 1);
    originOffset_ = static_cast<size_t>(origin_ - buffer_.data());
}

bool GuardedImage::inRegion(size_t offset) const {
    const ptrdiff_t rel = static_cast<ptrdiff_t>(offset) - static_cast<ptrdiff_t>(originOffset_);
    for (int y = 0; y < height_; ++y) {
        const ptrdiff_t start = static_cast<ptrdiff_t>(y) * step_;
        if (rel >= start && rel < start + rowBytes_) return true;
    }
    return false;
}

void GuardedImage::randomize(Random& rng) {
    for (int y = 0; y < height_; ++y) rng.fill(row(y), static_cast<size_t>(rowBytes_));
}

void GuardedImage::fillRegion(uint8_t value) {
    for (int y = 0; y < height_; ++y) memset(row(y), value, static_cast<size_t>(rowBytes_));
}

std::vector<uint8_t> GuardedImage::pixels() const {
    std::vector<uint8_t> v;
    v.reserve(static_cast<size_t>(rowBytes_) * static_cast<size_t>(height_ > 0 ? height_ : 0));
    for (int y = 0; y < height_; ++y) v.insert(v.end(), row(y), row(y) + rowBytes_);
    return v;
}

std::string GuardedImage::firstDamage() const {
    // Mark the region's bytes, then scan everything else.
    std::vector<bool> region(buffer_.size(), false);
    // With step 0 the rows coincide and the same bytes are just marked again.
    for (int y = 0; y < height_; ++y) {
        const size_t start = static_cast<size_t>(static_cast<ptrdiff_t>(originOffset_) + static_cast<ptrdiff_t>(y) * step_);
        for (int x = 0; x < rowBytes_; ++x) region[start + static_cast<size_t>(x)] = true;
    }
    for (size_t i = 0; i < buffer_.size(); ++i) {
        if (!region[i] && buffer_[i] != sentinel(i)) {
            char msg[160];
            snprintf(msg, sizeof msg, "byte at offset %ld from row 0 changed (0x%02x, sentinel 0x%02x)",
                     static_cast<long>(static_cast<ptrdiff_t>(i) - static_cast<ptrdiff_t>(originOffset_)),
                     buffer_[i], sentinel(i));
            return msg;
        }
    }
    return "";
}

bool GuardedImage::intact() const { return firstDamage().empty(); }

}  // namespace qxtest

namespace {
// Reports the level this run uses and checks it against QX_EXPECT_LEVEL
// (set for the runs under an emulated processor model).
class LevelEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* expect = getenv("QX_EXPECT_LEVEL");
        if (expect != nullptr) {
            ASSERT_EQ(atoi(expect), qxtest::machineLevel()) << "the emulated processor model chose another level";
        }
        const char* quorl = getenv("QX_EXPECT_QUORL");
        if (quorl != nullptr) {
            ASSERT_EQ(1, qx::isGenuineQuorl());
        }
    }
};
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qx::testing::resetProcessState();
    qx::chooseProcessorLevel();
    // The level is read after the choice and before the second reset, and it must be stored before
    // RUN_ALL_TESTS, because LevelEnvironment and levels() depend on it.
    qxtest::detail::setMachineLevel(qx::testing::processorLevelNow());
    qx::testing::resetProcessState();
    printf("[ qxtest  ] levels run: 0..%d", qxtest::machineLevel());
    if (qxtest::machineLevel() < 4) printf("; levels %d..4 skipped (not supported here)", qxtest::machineLevel() + 1);
    printf("\n");
    ::testing::AddGlobalTestEnvironment(new LevelEnvironment);
    return RUN_ALL_TESTS();
}
