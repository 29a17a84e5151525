#pragma once
// The main run loop: posted blocks, one-shot and repeating timers, re-entrant runs, a worker
// queue for background work, and a virtual clock for tests.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

// Cancels a timer. Copies share the timer; a default handle is not valid.
class TimerHandle {
public:
    TimerHandle() = default;
    void invalidate();
    // True while the timer may still fire (a fired one-shot timer is no longer valid).
    bool isValid() const;

private:
    friend class RunLoop;
    struct State;
    explicit TimerHandle(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

// One background thread running posted work in order.
class WorkerQueue {
public:
    WorkerQueue();
    ~WorkerQueue();
    WorkerQueue(const WorkerQueue&) = delete;
    WorkerQueue& operator=(const WorkerQueue&) = delete;
    void post(std::function<void()> fn);
    // True while work is queued or running.
    bool busy() const;
    // Blocks until the queue is empty and nothing runs.
    void waitUntilIdle();
    // The same for at most `seconds` (real time); whether the queue is idle.
    bool waitUntilIdle(double seconds);
    // Drops the work still queued and lets the thread go without joining it: the work it runs
    // goes on to its end, and then the thread ends. The queue must outlive that thread: an
    // abandoned queue is never destroyed.
    void abandon();

private:
    void loop();
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable idleCv_;
    std::deque<std::function<void()>> queue_;
    bool running_ = false;
    bool stop_ = false;
    std::thread thread_;
};

class RunLoop {
public:
    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    static RunLoop& main();

    // Runs fn on the loop after the current handler, in posting order. Thread-safe.
    void post(std::function<void()> fn);
    // Runs fn once after the delay / every interval seconds. Thread-safe.
    TimerHandle after(double seconds, std::function<void()> fn);
    TimerHandle every(double seconds, std::function<void()> fn);

    // Runs the loop for the given time (may be called from inside a handler). On the virtual
    // clock this advances the clock by that time.
    void runFor(double seconds);
    // Runs every block and timer that is ready now, without waiting or moving the clock: the
    // timers due when the call began, and every block posted until nothing is left. A timer that
    // comes due while a slow handler runs (a retry waiting for a lock longer than its interval)
    // waits for the next turn of the loop: two such timers would otherwise take turns for ever.
    // `interrupted`, when given, ends the run early (checked before each handler).
    void runUntilIdle(const std::function<bool()>& interrupted = nullptr);
    // Runs the blocks posted so far and those they post in turn, but no timer, not even one that
    // is due: what is left to run once the application has ended.
    void runPostedBlocks();
    // Runs until pred() is true (checked after each handler) or the time is up; returns pred().
    // On the virtual clock the clock jumps to the next timer, but not while the worker queue
    // is busy: then it waits (real time) for its results to be posted. On the real clock the
    // time is up also while timers keep coming due (handlers slower than their intervals).
    bool runUntil(const std::function<bool()>& pred, double timeoutSeconds);

    // Seconds on the loop's clock (monotonic; on the virtual clock, seconds since 1970).
    double now() const;
    // The virtual clock starts at the current wall-clock time. datesFollow: nowSeconds() (the
    // times stored and shown) follows the virtual clock, as tests that pin time want; without it
    // nowSeconds() stays on the wall clock and the virtual clock only drives timers (a program
    // that jumps over waits must not stamp its records ahead of real time).
    void useVirtualClock(bool on, bool datesFollow = true);
    bool usesVirtualClock() const;
    // Whether nowSeconds() reads this loop's virtual clock.
    bool datesFollowVirtualClock() const;
    void setVirtualTime(double secondsSince1970);
    // Moves the virtual clock forward, running everything that falls due in order of due time,
    // then insertion.
    void advance(double seconds);

    WorkerQueue& worker();
    // Whether the worker queue has work queued or running; false when nothing was ever posted to
    // it (the queue's thread is not started for the question).
    bool workerBusy() const;
    // Waits (real time) at most `seconds` for the worker queue's work to end; whether it did.
    // When it did not, the queue is abandoned (WorkerQueue::abandon): its queued work is dropped,
    // the work running goes on alone, what it posts here is of no one's concern, and the next
    // work posted gets a new queue.
    bool finishWorker(double seconds);
    // Whether work of an abandoned worker queue still runs. A process must not take down its
    // static objects (this loop, which the work posts to) under it: it ends without them.
    static bool abandonedWorkRunning();

    // Drops every pending block and timer and goes back to the real clock (tests).
    void resetForTesting();

private:
    struct Item {
        std::function<void()> fn;
        std::shared_ptr<TimerHandle::State> timer;  // null for a posted block
        double interval = 0;                        // > 0 for a repeating timer
        bool posted = false;                        // a block posted (a one-shot of no delay)
    };
    using Key = std::pair<double, uint64_t>;
    TimerHandle schedule(double delay, double interval, std::function<void()> fn);
    // Runs the first item due by upTo (any kind), or with postedBlocks also the first block
    // posted by now; false when there is none.
    bool runOneReady(double upTo, bool postedBlocks = false);
    double nowLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::map<Key, Item> items_;
    uint64_t seq_ = 0;
    bool virtual_ = false;
    bool datesFollow_ = true;
    double virtualNow_ = 0;
    std::unique_ptr<WorkerQueue> worker_;
};

}  // namespace platform
