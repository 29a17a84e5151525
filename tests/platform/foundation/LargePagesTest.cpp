// Heap faulted in ahead in large pages: blocks taken afterwards find their pages there.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/foundation/LargePages.h"

using platform::reserveHeapInLargePages;

namespace {

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Blocks of `size` bytes up to `total`, each written whole; the minor faults it took.
long faultsToFill(std::vector<std::unique_ptr<char[]>>& blocks, std::size_t size, std::size_t total) {
    const long before = minorFaults();
    for (std::size_t taken = 0; taken + size <= total; taken += size) {
        blocks.emplace_back(new char[size]);
        std::memset(blocks.back().get(), static_cast<int>(blocks.size()), size);
    }
    return minorFaults() - before;
}

}  // namespace

TEST(LargePages, BlocksTakenWhileTheReserveIsHeldTouchNoNewPage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator does not reuse freed blocks as the program's heap does";
#endif
    // The heap as the program keeps it (main.cpp).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    constexpr std::size_t kBytes = 3 << 20;  // 768 pages of 4 KB
    auto reserve = reserveHeapInLargePages(kBytes);
    if (!reserve) GTEST_SKIP() << "this kernel cannot fault pages in ahead";
    std::vector<std::unique_ptr<char[]>> blocks;
    // Blocks of the ladder's kind (a picture of 480 × 360), then small ones.
    EXPECT_LT(faultsToFill(blocks, 480 * 360, kBytes - (256 << 10)), 16);
    EXPECT_LT(faultsToFill(blocks, 1000, 200 << 10), 8);
    EXPECT_EQ(blocks.front()[0], char(1));
    EXPECT_EQ(blocks.back()[999], char(blocks.size()));
    // Released, its stretch of heap serves blocks again.
    reserve.reset();
    blocks.emplace_back(new char[64 << 10]);
    std::memset(blocks.back().get(), 7, 64 << 10);
}

TEST(LargePages, NothingAskedNothingHeld) {
    EXPECT_FALSE(reserveHeapInLargePages(0));
    EXPECT_FALSE(reserveHeapInLargePages(std::size_t{1} << 50));
}
