#pragma once
// Heap memory faulted in ahead in large (2 MB) pages, for work about to take a known amount of
// fresh heap: on a virtual machine every 4 KB page touched for the first time costs a trap into
// the kernel, a large page faulted in ahead costs about as much as one of them.
#include <cstddef>
#include <memory>

namespace platform {

// What keeps the faulted-in pages at the top of the heap while the work runs: the stretch of
// heap below the first whole large page, held (and never touched) so that the next blocks are
// carved from the large pages. Release it when the work is done.
using LargePageReserve = std::unique_ptr<void, void (*)(void*)>;

// Faults in at least `bytes` of heap (rounded to whole large pages) above its top, for blocks
// taken afterwards on this thread. Needs freed memory kept on the heap and blocks of this size
// taken from it, as the program's main sets them up (mallopt). Where the kernel cannot do it
// (before Linux 5.14, large pages turned off) the pages are faulted in singly or not at all:
// nothing else changes. An empty reserve when nothing was faulted in.
LargePageReserve reserveHeapInLargePages(std::size_t bytes);

}  // namespace platform
