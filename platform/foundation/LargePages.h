#pragma once
// Heap memory faulted in ahead in large (2 MB) pages, for work about to take a known amount of
// fresh heap: on a virtual machine every 4 KB page touched for the first time costs a trap into
// the kernel, a large page faulted in ahead costs about as much as one of them.
#include <cstddef>
#include <memory>

namespace platform {

// The largest block the heap serves once the program has set it up (keepHeapForReuse): a larger
// one is mapped on its own, and given back when freed.
constexpr std::size_t kLargestHeapBlock = std::size_t{32} << 20;

// Sets the heap up for work that makes and drops blocks of a few hundred kilobytes to a few
// megabytes over and over (a decode's pictures, pass after pass): blocks of up to
// kLargestHeapBlock come from the heap and stay there when freed (up to 64 MB at its top), for
// the next ones to reuse, instead of being mapped afresh (and faulted in page by page) and
// unmapped each time. The program's main does it first.
void keepHeapForReuse();

// What keeps the faulted-in pages at the top of the heap while the work runs: the stretch of
// heap below the first whole large page, held (and never touched) so that the next blocks are
// carved from the large pages. Release it when the work is done.
using LargePageReserve = std::unique_ptr<void, void (*)(void*)>;

// Faults in at least `bytes` of heap (rounded to whole large pages) above its top, for blocks
// taken afterwards on this thread once the heap's free blocks are used up; but no more than one
// block of the heap holds, whole large pages within kLargestHeapBlock (a larger one would be
// mapped on its own and given back at once). A released reserve leaves its stretch as a free
// block, not faulted in, that later blocks take first: hold it as long as the heap may still
// grow. Needs the heap set up as keepHeapForReuse does. Where the kernel cannot do it (before
// Linux 5.14, large pages turned off) the pages are faulted in singly or not at all: nothing else
// changes. An empty reserve when nothing was faulted in.
LargePageReserve reserveHeapInLargePages(std::size_t bytes);

// Gives the heap's free memory back to the system: what it keeps at its top for the next blocks
// and the free pages between blocks. For work whose blocks are larger than kLargestHeapBlock:
// they are mapped afresh, and what the heap keeps would only come on top of them.
void releaseFreeHeap();

namespace detail {
// The same with the kernel's advice call (madvise) given: tests stand in for a kernel that
// refuses large pages or faulting in ahead.
using AdviseMemory = int (*)(void* start, std::size_t length, int advice);
LargePageReserve reserveHeapInLargePages(std::size_t bytes, AdviseMemory advise);
}  // namespace detail

}  // namespace platform
