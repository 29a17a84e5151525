/*
 * Decides whether the wide kernels run: a processor check made once and cached, and a relaxed
 * atomic flag that tests can clear.
 */
#include "scanning/WideKernel.h"

#include <atomic>

namespace tesmora {

namespace {
std::atomic<bool> gAllowed{true};
}  // namespace

bool wideKernel() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported && gAllowed.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void allowWideKernel(bool allowed) {
    gAllowed.store(allowed, std::memory_order_relaxed);
}

}  // namespace tesmora
