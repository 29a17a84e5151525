// Heap faulted in ahead in large pages: blocks taken afterwards find their pages there, and a
// kernel that refuses large pages or faulting in ahead changes nothing but speed.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/foundation/LargePages.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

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

// Kernels as the program may meet them.
int refusingLargePages(void* start, std::size_t length, int advice) {
    if (advice == MADV_HUGEPAGE) return errno = EINVAL, -1;
    return madvise(start, length, advice);
}

int refusingEverything(void*, std::size_t, int) {
    return errno = EINVAL, -1;
}

// The heap as the program keeps it (main.cpp).
void keepTheHeapAsTheProgramDoes() {
    platform::keepHeapForReuse();
}

constexpr std::size_t kBytes = 3 << 20;  // 768 pages of 4 KB

// In a process of its own (the test program run again for this test alone, so that its heap
// holds no free block left by another test, which blocks would take first): a reserve is taken,
// another thread may take and fill blocks of its own, then blocks are filled on this one. Exits
// 0 when they touched no new page and every byte is as written, 2 when the kernel cannot fault
// pages in ahead.
[[noreturn]] void fillWhileAReserveIsHeld(platform::detail::AdviseMemory advise, bool anotherThreadFirst) {
    keepTheHeapAsTheProgramDoes();
    const auto reserve = platform::detail::reserveHeapInLargePages(kBytes, advise);
    if (!reserve) std::_Exit(2);
    bool intact = true;
    if (anotherThreadFirst) {
        std::thread other([&] {
            std::vector<std::unique_ptr<char[]>> theirs;
            for (int i = 0; i < 16; ++i) {
                theirs.emplace_back(new char[128 << 10]);
                std::memset(theirs.back().get(), i, 128 << 10);
            }
            for (int i = 0; i < 16; ++i) intact = intact && theirs[i][(128 << 10) - 1] == char(i);
        });
        other.join();
    }
    std::vector<std::unique_ptr<char[]>> blocks;
    // Blocks of the ladder's kind (a picture of 480 × 360), then small ones.
    const long large = faultsToFill(blocks, 480 * 360, kBytes - (256 << 10));
    const long small = faultsToFill(blocks, 1000, 200 << 10);
    intact = intact && blocks.front()[0] == char(1) && blocks.back()[999] == char(blocks.size());
    std::fprintf(stderr, "new pages: %ld for the large blocks, %ld for the small ones; intact: %d\n", large, small,
                 intact);
    std::_Exit(large < 16 && small < 8 && intact ? 0 : 1);
}

// The process's resident memory now and at most so far, in bytes (/proc/self/status).
std::size_t residentBytes(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    std::size_t kib = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            kib = std::strtoull(line + length + 1, nullptr, 10);
    std::fclose(status);
    return kib << 10;
}

// In a process of its own: a reserve far larger than a block of the heap is asked for. Exits 0
// when the process never held more than one such block more and blocks taken afterwards touched
// no new page, 2 when the kernel cannot fault pages in ahead.
[[noreturn]] void reserveMoreThanABlock() {
    keepTheHeapAsTheProgramDoes();
    const std::size_t before = residentBytes("VmHWM");
    const auto reserve = reserveHeapInLargePages(std::size_t{256} << 20);
    if (!reserve) std::_Exit(2);
    const std::size_t grown = residentBytes("VmHWM") - before;
    std::vector<std::unique_ptr<char[]>> blocks;
    const long faults = faultsToFill(blocks, 480 * 360, std::size_t{16} << 20);
    std::fprintf(stderr, "the reserve grew the process by %zu bytes; new pages for the blocks: %ld\n", grown, faults);
    std::_Exit(grown <= platform::kLargestHeapBlock && faults < 64 ? 0 : 1);
}

// In a process of its own: blocks of the heap taken, written and freed stay on the heap, which
// keeps them for the next ones, until its free memory is given back. Exits 0 when it was.
[[noreturn]] void freeHeapGivenBack() {
    keepTheHeapAsTheProgramDoes();
    {
        std::vector<std::unique_ptr<char[]>> blocks;
        faultsToFill(blocks, 1 << 20, std::size_t{48} << 20);
    }
    const std::size_t kept = residentBytes("VmRSS");
    platform::releaseFreeHeap();
    const std::size_t after = residentBytes("VmRSS");
    std::fprintf(stderr, "resident: %zu bytes with the free heap kept, %zu after\n", kept, after);
    std::_Exit(kept > after + (std::size_t{32} << 20) ? 0 : 1);
}

bool filledWithoutNewPages(int status) {
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2);
}

}  // namespace

TEST(LargePages, BlocksTakenWhileTheReserveIsHeldTouchNoNewPage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator does not reuse freed blocks as the program's heap does";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* kernel;
        platform::detail::AdviseMemory advise;
        bool anotherThreadFirst;
    } kCases[] = {
        {"as it is", madvise, false},
        {"without large pages", refusingLargePages, false},
        {"as it is, another thread's blocks taken first", madvise, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kernel);
        EXPECT_EXIT(fillWhileAReserveIsHeld(c.advise, c.anotherThreadFirst), filledWithoutNewPages, "");
    }
}

TEST(LargePages, AReleasedReserveServesBlocksAgain) {
    keepTheHeapAsTheProgramDoes();
    auto reserve = reserveHeapInLargePages(kBytes);
    if (!reserve) GTEST_SKIP() << "this kernel cannot fault pages in ahead";
    reserve.reset();
    // More than it held: its stretch below the large pages, then the large pages themselves.
    std::vector<std::unique_ptr<char[]>> blocks;
    faultsToFill(blocks, 64 << 10, 8 << 20);
    EXPECT_EQ(blocks.front()[0], char(1));
    EXPECT_EQ(blocks.back()[(64 << 10) - 1], char(blocks.size()));
}

TEST(LargePages, AKernelThatCannotFaultInAheadHoldsNothing) {
    keepTheHeapAsTheProgramDoes();
    EXPECT_FALSE(platform::detail::reserveHeapInLargePages(kBytes, refusingEverything));
    // The block it tried is back on the heap: the heap serves as before.
    std::vector<std::unique_ptr<char[]>> blocks;
    faultsToFill(blocks, 480 * 360, kBytes);
    EXPECT_EQ(blocks.back()[480 * 360 - 1], char(blocks.size()));
}

TEST(LargePages, NothingAskedNothingHeld) {
    EXPECT_FALSE(reserveHeapInLargePages(0));
    EXPECT_FALSE(reserveHeapInLargePages(std::size_t{1} << 50));
}

// A reserve is a block of the heap: one asked for larger than the heap serves as a block would be
// mapped on its own, faulted in and given back at once, so it holds what one block holds.
TEST(LargePages, AReserveHoldsNoMoreThanOneBlockOfTheHeap) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator does not reuse freed blocks as the program's heap does";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(reserveMoreThanABlock(), filledWithoutNewPages, "");
}

TEST(LargePages, TheFreeHeapIsGivenBack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps freed blocks on its own";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(freeHeapGivenBack(), ::testing::ExitedWithCode(0), "");
}
