#include "shell/Heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace tesmora::shell {

bool prefaultHeap(std::size_t bytes) {
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0 || bytes < static_cast<std::size_t>(page)) return false;
    // A block at the top of the heap, faulted in and given back: the next blocks are carved from
    // the same pages.
    void* block = std::malloc(bytes);
    if (!block) return false;
    const auto mask = ~static_cast<std::uintptr_t>(page - 1);
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & mask;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & mask;
    const bool done = end > start && madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) == 0;
    std::free(block);
    return done;
}

}  // namespace tesmora::shell
