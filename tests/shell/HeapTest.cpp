// The heap faulted in ahead: blocks taken afterwards find their pages there.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstring>
#include <memory>
#include <vector>

#include "shell/Heap.h"

using tesmora::shell::prefaultHeap;

namespace {

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

}  // namespace

TEST(Heap, BlocksTakenAfterAPrefaultTouchNoNewPage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator does not reuse freed blocks as the program's heap does";
#endif
    // The heap as the program keeps it (main.cpp).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    constexpr std::size_t kBlock = 96 << 10, kBlocks = 8;  // 768 KB: about 190 pages
    if (!prefaultHeap(1 << 20)) GTEST_SKIP() << "this kernel cannot fault pages in ahead";
    const long before = minorFaults();
    std::vector<std::unique_ptr<char[]>> blocks;
    for (std::size_t i = 0; i < kBlocks; ++i) {
        blocks.emplace_back(new char[kBlock]);
        std::memset(blocks.back().get(), int(i), kBlock);
    }
    EXPECT_LT(minorFaults() - before, 8);
    EXPECT_EQ(blocks.back()[kBlock - 1], char(kBlocks - 1));
}
