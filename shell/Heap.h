#pragma once
// The program's heap (main.cpp keeps freed blocks of up to 32 MB on it for the next ones).
#include <cstddef>

namespace tesmora::shell {

// Faults in the next `bytes` of the main thread's heap in one call, for a command certain to use
// them: a page faulted in on first touch costs a trap into the kernel each (dear on a virtual
// machine), a range faulted in at once costs one. Needs the heap kept as main.cpp keeps it (freed
// memory not given back). False when the kernel cannot do it (before Linux 5.14): nothing changed.
bool prefaultHeap(std::size_t bytes);

}  // namespace tesmora::shell
