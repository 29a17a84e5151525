#pragma once
// The CPU time of the calling thread as a std::chrono clock. The benches that set one piece of
// work against another time both with it, so that other programs on a shared machine (which
// stretch wall time) do not tilt the ratio.
#include <time.h>

#include <chrono>

namespace bench {

struct ThreadCpuClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadCpuClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return time_point(duration(static_cast<rep>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec));
    }
};

}  // namespace bench
