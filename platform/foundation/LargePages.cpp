#include "platform/foundation/LargePages.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace platform {

LargePageReserve reserveHeapInLargePages(std::size_t bytes) {
    return detail::reserveHeapInLargePages(bytes, madvise);
}

void keepHeapForReuse() {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestHeapBlock));
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void releaseFreeHeap() {
    malloc_trim(0);
}

LargePageReserve detail::reserveHeapInLargePages(std::size_t bytes, AdviseMemory advise) {
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    LargePageReserve none(nullptr, std::free);
    if (bytes == 0 || bytes > (std::size_t{1} << 40)) return none;
    // The block below, with its two large pages for alignment and its header, stays a block of
    // the heap.
    bytes = std::min<std::size_t>(bytes, kLargestHeapBlock - 3 * kLargePage);
    // A block holding whole large pages for `bytes` wherever it starts: those pages are faulted
    // in while it is ours; then it is cut back to the stretch below the first of them, and the
    // rest goes back to the heap, faulted in, for the next blocks.
    void* block = std::malloc(bytes + 2 * kLargePage);
    if (!block) return none;
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (first + bytes + kLargePage - 1) & ~(kLargePage - 1);
    void* start = reinterpret_cast<void*>(first);
    (void)advise(start, last - first, MADV_HUGEPAGE);  // refused where large pages are off
    if (advise(start, last - first, MADV_POPULATE_WRITE) != 0) {
        std::free(block);
        return none;
    }
    // Shrinking keeps the block where it is (at least a chunk's worth, so it is never freed).
    void* below = std::realloc(block, std::max<std::size_t>(first - begin, 64));
    return LargePageReserve(below ? below : block, std::free);
}

}  // namespace platform
