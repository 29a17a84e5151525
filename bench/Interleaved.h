#pragma once
// Timing one piece of work against another in the same loop (interleaved), in the CPU time of
// the calling thread, so that other programs on a shared machine (which stretch wall time) do
// not tilt the ratio.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <string>

namespace bench {

// The calling thread's CPU time as a std::chrono clock.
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

// The summed times of the two sides of an interleaved pair.
struct PairTimes {
    ThreadCpuClock::duration ours{}, theirs{};

    // Sets the counters NAME_us of both sides (microseconds per iteration) and "ratio" (ours over
    // theirs).
    void report(benchmark::State& state, const std::string& oursName, const std::string& theirsName) const {
        const double n = static_cast<double>(state.iterations());
        const double oursUs = std::chrono::duration<double, std::micro>(ours).count() / n;
        const double theirsUs = std::chrono::duration<double, std::micro>(theirs).count() / n;
        state.counters[oursName + "_us"] = oursUs;
        state.counters[theirsName + "_us"] = theirsUs;
        state.counters["ratio"] = oursUs / theirsUs;
    }
};

}  // namespace bench
