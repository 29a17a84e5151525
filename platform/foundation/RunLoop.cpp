/*
 * Runs handlers on one loop and on a background worker thread. TimerHandle copies and the loop's
 * items share one atomic flag that cancels the item. WorkerQueue runs posted work in FIFO order on
 * its own thread, and its idle condition lets callers wait for it. RunLoop keeps items in a map
 * keyed by due time, then sequence number, so equal due times run in posting order. Every run
 * method goes through runOneReady, which takes one item out under the lock and runs it unlocked,
 * so handlers may post or run the loop again. In virtual mode virtualNow_ replaces the steady
 * clock, and only runs, advance and setVirtualTime move it.
 */
#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <limits>
#include <vector>

#include "platform/foundation/Log.h"

namespace platform {

struct TimerHandle::State {
    // Atomic because invalidate() may run on another thread while the loop reads the flag without
    // holding its mutex.
    std::atomic<bool> valid{true};
};

void TimerHandle::invalidate() {
    if (state_) state_->valid = false;
}

bool TimerHandle::isValid() const {
    return state_ && state_->valid;
}

namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void runGuarded(const std::function<void()>& fn) {
    // A throwing handler is logged and swallowed, so it neither unwinds through the loop nor ends
    // the worker thread.
    try {
        fn();
    } catch (const std::exception& e) {
        log(std::string("run loop: a handler failed: ") + e.what());
    } catch (...) {
        log("run loop: a handler failed");
    }
}

}  // namespace

// ---- WorkerQueue ----

WorkerQueue::WorkerQueue() : thread_([this] { loop(); }) {}

WorkerQueue::~WorkerQueue() {
    {
        std::lock_guard lock(mutex_);
        // Once stop_ is seen, loop() returns at its next wait, so work still queued when
        // destruction starts is dropped and not run.
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void WorkerQueue::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
    }
    cv_.notify_one();
}

bool WorkerQueue::busy() const {
    std::lock_guard lock(mutex_);
    return running_ || !queue_.empty();
}

void WorkerQueue::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    // Returns at once if already idle, because the predicate is checked before waiting.
    idleCv_.wait(lock, [this] { return !running_ && queue_.empty(); });
}

bool WorkerQueue::waitUntilIdle(double seconds) {
    std::unique_lock lock(mutex_);
    return idleCv_.wait_for(lock, std::chrono::duration<double>(seconds),
                            [this] { return !running_ && queue_.empty(); });
}

void WorkerQueue::abandon() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        // The dropped work is destroyed when this function returns, outside the lock.
        dropped.swap(queue_);
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.detach();
    // The dropped work's captures go here, on the caller's thread.
}

void WorkerQueue::loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        auto fn = std::move(queue_.front());
        queue_.pop_front();
        // running_ is set before unlocking, so busy() never sees an empty queue with nothing
        // running between the pop and the run.
        running_ = true;
        lock.unlock();
        runGuarded(fn);
        // The captures are destroyed before relocking, so a destructor that posts here does not
        // deadlock on the non-recursive mutex.
        fn = nullptr;
        lock.lock();
        running_ = false;
        if (queue_.empty()) idleCv_.notify_all();
    }
}

// ---- RunLoop ----

RunLoop::RunLoop() = default;
RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
    static RunLoop loop;
    return loop;
}

double RunLoop::nowLocked() const {
    // Caller must hold mutex_.
    return virtual_ ? virtualNow_ : steadySeconds();
}

double RunLoop::now() const {
    std::lock_guard lock(mutex_);
    return nowLocked();
}

void RunLoop::post(std::function<void()> fn) {
    schedule(0, 0, std::move(fn));
}

TimerHandle RunLoop::after(double seconds, std::function<void()> fn) {
    // A delay of 0 or less is marked as a posted block in schedule, so after(0, fn) behaves like
    // post(fn).
    return schedule(seconds < 0 ? 0 : seconds, 0, std::move(fn));
}

TimerHandle RunLoop::every(double seconds, std::function<void()> fn) {
    // A repeating timer needs a positive interval; a tiny one would spin the loop.
    double interval = seconds < 0.001 ? 0.001 : seconds;
    return schedule(interval, interval, std::move(fn));
}

TimerHandle RunLoop::schedule(double delay, double interval, std::function<void()> fn) {
    auto state = std::make_shared<TimerHandle::State>();
    {
        std::lock_guard lock(mutex_);
        // seq_ breaks ties between equal due times in posting order; only delay 0 with interval 0
        // counts as posted.
        items_.emplace(Key{nowLocked() + delay, seq_++},
                       Item{std::move(fn), state, interval, delay == 0 && interval == 0});
    }
    // Wakes runFor and runUntil, which then recompute their wake time.
    cv_.notify_all();
    return TimerHandle(state);
}

bool RunLoop::runOneReady(double upTo, bool postedBlocks) {
    std::unique_lock lock(mutex_);
    while (!items_.empty() && !items_.begin()->second.timer->valid) items_.erase(items_.begin());
    // The first item due by upTo, or (postedBlocks) the first block posted by now, past the
    // timers that came due after upTo.
    const double postedBy = postedBlocks ? nowLocked() : upTo;
    auto pick = items_.begin();
    for (; pick != items_.end(); ++pick) {
        const double due = pick->first.first;
        // Example: upTo 10, postedBlocks, now 12. A timer due at 11 is passed over (not posted), a
        // block due at 11.5 is picked, and anything due after 12 ends the search. Invalid items
        // past the front are skipped here.
        if (due > upTo && due > postedBy) {
            pick = items_.end();
            break;
        }
        if (pick->second.timer->valid && (due <= upTo || pick->second.posted)) break;
    }
    if (pick == items_.end()) return false;
    // The item leaves the map before it runs, and the lock is released, so its handler may
    // schedule or run the loop again.
    auto node = items_.extract(pick);
    double due = node.key().first;
    Item item = std::move(node.mapped());
    // The virtual clock only moves forward, to the due time of the item being run.
    if (virtual_ && due > virtualNow_) virtualNow_ = due;
    lock.unlock();

    if (item.interval <= 0) {
        // Marked invalid first, so isValid() is already false inside the one-shot's own handler.
        item.timer->valid = false;
        runGuarded(item.fn);
        return true;
    }
    runGuarded(item.fn);
    // A repeating timer invalidated by its own handler is not rescheduled.
    if (!item.timer->valid) return true;
    lock.lock();
    // Counted from the due time to avoid drift: interval 1, due 5, handler done at 7.5 gives 6,
    // which is late, so the real clock reschedules at 8.5; the virtual clock keeps 6.
    double next = due + item.interval;
    double current = nowLocked();
    // Late on the real clock (a slow handler): skip the missed ticks rather than burst.
    if (!virtual_ && next <= current) next = current + item.interval;
    items_.emplace(Key{next, seq_++}, std::move(item));
    return true;
}

void RunLoop::runUntilIdle(const std::function<bool()>& interrupted) {
    const double start = now();
    // start is fixed once, so timers coming due during this run wait for a later one.
    while (!(interrupted && interrupted()) && runOneReady(start, true)) {}
}

void RunLoop::runPostedBlocks() {
    // With upTo at minus infinity no timer is ever due; only posted blocks by now qualify.
    while (runOneReady(-std::numeric_limits<double>::infinity(), true)) {}
}

void RunLoop::advance(double seconds) {
    double target;
    {
        std::lock_guard lock(mutex_);
        if (!virtual_) return;
        // Negative seconds count as 0; on the real clock advance does nothing.
        target = virtualNow_ + (seconds > 0 ? seconds : 0);
    }
    while (runOneReady(target)) {}
    std::lock_guard lock(mutex_);
    // Lands exactly on the target even when the last item ran earlier.
    if (virtualNow_ < target) virtualNow_ = target;
}

void RunLoop::runFor(double seconds) {
    if (usesVirtualClock()) {
        advance(seconds);
        runUntilIdle();
        return;
    }
    double deadline = now() + seconds;
    while (true) {
        // Runs ready items until the deadline passes, then sleeps until the first item or the
        // deadline.
        while (runOneReady(now()) && now() < deadline) {}
        std::unique_lock lock(mutex_);
        double current = nowLocked();
        if (current >= deadline) return;
        double wake = deadline;
        if (!items_.empty() && items_.begin()->first.first < wake) wake = items_.begin()->first.first;
        if (wake > current) cv_.wait_for(lock, std::chrono::duration<double>(wake - current));
    }
}

bool RunLoop::runUntil(const std::function<bool()>& pred, double timeoutSeconds) {
    if (pred()) return true;
    double deadline = now() + timeoutSeconds;
    // Bounds the real time spent waiting for a busy worker on the virtual clock, at least 30
    // seconds.
    double realDeadline = steadySeconds() + (timeoutSeconds > 30 ? timeoutSeconds : 30);
    const bool realClock = !usesVirtualClock();
    while (true) {
        while (runOneReady(now())) {
            if (pred()) return true;
            // On the real clock items that keep coming due cannot hold the run past its deadline.
            if (realClock && now() >= deadline) break;
        }
        if (pred()) return true;
        bool workerBusy = worker_ && worker_->busy();
        std::unique_lock lock(mutex_);
        double current = nowLocked();
        if (virtual_) {
            if (workerBusy) {
                // Wait (real time) for the worker to post its results.
                if (steadySeconds() >= realDeadline) return false;
                cv_.wait_for(lock, std::chrono::milliseconds(5));
                continue;
            }
            if (current >= deadline) return false;
            double next = items_.empty() ? deadline : items_.begin()->first.first;
            // With nothing ready and the worker idle, the clock jumps to the next item (or the
            // deadline) and the next pass runs it.
            virtualNow_ = next < deadline ? next : deadline;
            continue;
        }
        if (current >= deadline) return false;
        double wake = deadline;
        if (!items_.empty() && items_.begin()->first.first < wake) wake = items_.begin()->first.first;
        if (wake > current) {
            // Wake at least every 50 ms so that conditions changed by other threads are seen.
            double wait = wake - current < 0.05 ? wake - current : 0.05;
            cv_.wait_for(lock, std::chrono::duration<double>(wait));
        }
    }
}

void RunLoop::useVirtualClock(bool on, bool datesFollow) {
    std::lock_guard lock(mutex_);
    datesFollow_ = datesFollow;
    if (on == virtual_) return;
    // Pending items keep their remaining delay on the new clock.
    double from = nowLocked();
    double to = on ? wallSeconds() : steadySeconds();
    std::map<Key, Item> moved;
    // Example: an item due at steady 105 with from 100 becomes due at wall time to + 5; sequence
    // numbers are kept.
    for (auto& [key, item] : items_) moved.emplace(Key{key.first - from + to, key.second}, std::move(item));
    items_ = std::move(moved);
    virtual_ = on;
    virtualNow_ = to;
}

bool RunLoop::usesVirtualClock() const {
    std::lock_guard lock(mutex_);
    return virtual_;
}

bool RunLoop::datesFollowVirtualClock() const {
    std::lock_guard lock(mutex_);
    return virtual_ && datesFollow_;
}

void RunLoop::setVirtualTime(double secondsSince1970) {
    std::lock_guard lock(mutex_);
    if (!virtual_) return;
    // All items shift by the same amount, keeping their remaining delays.
    double shift = secondsSince1970 - virtualNow_;
    std::map<Key, Item> moved;
    for (auto& [key, item] : items_) moved.emplace(Key{key.first + shift, key.second}, std::move(item));
    items_ = std::move(moved);
    virtualNow_ = secondsSince1970;
}

bool RunLoop::workerBusy() const {
    WorkerQueue* worker = nullptr;
    {
        std::lock_guard lock(mutex_);
        worker = worker_.get();
    }
    // busy() is asked outside this lock, so the two mutexes are never held together.
    return worker && worker->busy();
}

namespace {

// The worker queues abandoned while their work ran: never destroyed, for their threads use them
// to their end.
struct Abandoned {
    std::mutex mutex;
    std::vector<std::unique_ptr<WorkerQueue>> queues;
};

Abandoned& abandoned() {
    // Heap-allocated and never freed, so it outlives static destruction.
    static auto* list = new Abandoned;
    return *list;
}

}  // namespace

bool RunLoop::finishWorker(double seconds) {
    WorkerQueue* worker = nullptr;
    {
        std::lock_guard lock(mutex_);
        worker = worker_.get();
    }
    if (!worker || worker->waitUntilIdle(seconds)) return true;
    std::unique_ptr<WorkerQueue> gone;
    {
        std::lock_guard lock(mutex_);
        // Moving the queue out makes the next worker() call create a fresh one.
        gone = std::move(worker_);
    }
    gone->abandon();
    auto& list = abandoned();
    std::lock_guard lock(list.mutex);
    list.queues.push_back(std::move(gone));
    return false;
}

bool RunLoop::abandonedWorkRunning() {
    auto& list = abandoned();
    std::lock_guard lock(list.mutex);
    for (const auto& queue : list.queues)
        if (queue->busy()) return true;
    return false;
}

WorkerQueue& RunLoop::worker() {
    std::lock_guard lock(mutex_);
    // Created on first use; its thread starts only then.
    if (!worker_) worker_ = std::make_unique<WorkerQueue>();
    return *worker_;
}

void RunLoop::resetForTesting() {
    // Waits for the worker first, so what it posts arrives before the items are dropped.
    if (worker_) worker_->waitUntilIdle();
    std::map<Key, Item> dropped;
    {
        std::lock_guard lock(mutex_);
        // Handles that tests still hold then report invalid.
        for (auto& [key, item] : items_) item.timer->valid = false;
        dropped.swap(items_);
        virtual_ = false;
        datesFollow_ = true;
    }
    // Destroy the handlers outside the lock (their captures may post).
}

}  // namespace platform
