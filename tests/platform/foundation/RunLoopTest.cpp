#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/foundation/Date.h"

using namespace platform;

namespace {

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop().resetForTesting();
        loop().useVirtualClock(true);
    }
    void TearDown() override { loop().resetForTesting(); }
    static RunLoop& loop() { return RunLoop::main(); }
    static double wallNow() {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }
};

// The real clock, for what only it shows (handlers that take time, a worker that does not end).
class RunLoopRealClock : public ::testing::Test {
protected:
    void SetUp() override { loop.resetForTesting(); }
    void TearDown() override { loop.resetForTesting(); }
    RunLoop& loop = RunLoop::main();
};

}  // namespace

TEST_F(RunLoopTest, PostedBlocksRunInOrderAfterTheCurrentHandler) {
    std::string trace;
    loop().post([&] {
        trace += "a";
        loop().post([&] { trace += "c"; });
        trace += "b";
    });
    loop().post([&] { trace += "d"; });
    EXPECT_EQ(trace, "");  // nothing runs until the loop does
    loop().runUntilIdle();
    EXPECT_EQ(trace, "abdc");
}

TEST_F(RunLoopTest, VirtualClockRunsByDueTimeThenInsertion) {
    std::string trace;
    loop().after(2, [&] { trace += "2"; });
    loop().after(1, [&] { trace += "1a"; });
    loop().after(1, [&] { trace += "1b"; });
    loop().after(3, [&] { trace += "3"; });
    double start = loop().now();
    loop().advance(2.5);
    EXPECT_EQ(trace, "1a1b2");
    EXPECT_DOUBLE_EQ(loop().now(), start + 2.5);
    loop().advance(0.5);
    EXPECT_EQ(trace, "1a1b23");
}

TEST_F(RunLoopTest, TimersSetInsideAHandlerFallDueDuringTheSameAdvance) {
    std::string trace;
    double start = loop().now();
    double seenAt = 0;
    loop().after(1, [&] {
        trace += "a";
        loop().after(1, [&] {
            trace += "b";
            seenAt = loop().now();
        });
    });
    loop().advance(5);
    EXPECT_EQ(trace, "ab");
    EXPECT_DOUBLE_EQ(seenAt, start + 2);  // the clock reads the due time inside the handler
}

TEST_F(RunLoopTest, RepeatingTimerAndInvalidate) {
    int ticks = 0;
    TimerHandle h = loop().every(1, [&] { ++ticks; });
    loop().advance(3.5);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(h.isValid());
    h.invalidate();
    EXPECT_FALSE(h.isValid());
    loop().advance(5);
    EXPECT_EQ(ticks, 3);
}

TEST_F(RunLoopTest, RepeatingTimerCanStopItself) {
    int ticks = 0;
    TimerHandle h;
    h = loop().every(1, [&] {
        if (++ticks == 2) h.invalidate();
    });
    loop().advance(10);
    EXPECT_EQ(ticks, 2);
}

TEST_F(RunLoopTest, OneShotTimerIsInvalidAfterFiringAndCanBeCancelled) {
    bool fired = false, cancelled = false;
    TimerHandle a = loop().after(1, [&] { fired = true; });
    TimerHandle b = loop().after(1, [&] { cancelled = true; });
    b.invalidate();
    EXPECT_TRUE(a.isValid());
    loop().advance(1);
    EXPECT_TRUE(fired);
    EXPECT_FALSE(cancelled);
    EXPECT_FALSE(a.isValid());
    EXPECT_FALSE(TimerHandle().isValid());
}

TEST_F(RunLoopTest, WeakCaptureSkipsAGoneTarget) {
    struct Target {
        int calls = 0;
    };
    auto target = std::make_shared<Target>();
    std::weak_ptr<Target> weak = target;
    bool ran = false;
    loop().after(1, [weak, &ran] {
        ran = true;
        if (auto t = weak.lock()) ++t->calls;
    });
    target.reset();
    loop().advance(1);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(weak.expired());
}

TEST_F(RunLoopTest, NestedRunForRunsOtherWork) {
    std::string trace;
    loop().post([&] {
        trace += "outer(";
        loop().runFor(1);  // re-entrant: runs the timer and the block posted below
        trace += ")";
    });
    loop().post([&] { trace += "p"; });
    loop().after(0.5, [&] { trace += "t"; });
    loop().runUntilIdle();
    EXPECT_EQ(trace, "outer(pt)");
}

TEST_F(RunLoopTest, RunUntilStopsWhenTheConditionHoldsOrTimesOut) {
    bool done = false;
    loop().after(3, [&] { done = true; });
    double start = loop().now();
    EXPECT_TRUE(loop().runUntil([&] { return done; }, 10));
    EXPECT_DOUBLE_EQ(loop().now(), start + 3);
    EXPECT_FALSE(loop().runUntil([] { return false; }, 2));
    EXPECT_DOUBLE_EQ(loop().now(), start + 5);
}

TEST_F(RunLoopTest, WorkerRunsOnAnotherThreadAndPostsBack) {
    std::thread::id mainId = std::this_thread::get_id();
    std::thread::id workerId, resultId;
    std::atomic<bool> started{false};
    int result = 0;
    loop().worker().post([&] {
        workerId = std::this_thread::get_id();
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        RunLoop::main().post([&] {
            resultId = std::this_thread::get_id();
            result = 42;
        });
    });
    // The virtual clock waits for the busy worker instead of jumping to the deadline.
    EXPECT_TRUE(loop().runUntil([&] { return result == 42; }, 1));
    EXPECT_NE(workerId, mainId);
    EXPECT_EQ(resultId, mainId);
}

TEST_F(RunLoopTest, PostIsThreadSafe) {
    int count = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i) RunLoop::main().post([&] { ++count; });
        });
    for (auto& t : threads) t.join();
    loop().runUntilIdle();
    EXPECT_EQ(count, 1000);
}

TEST_F(RunLoopTest, NowSecondsFollowsTheVirtualClock) {
    loop().setVirtualTime(1000000000);
    EXPECT_DOUBLE_EQ(nowSeconds(), 1000000000);
    loop().advance(60);
    EXPECT_DOUBLE_EQ(nowSeconds(), 1000000060);
}

// A program that jumps over waits keeps its dates on the wall clock: timers still fire on the
// virtual clock, but a minute jumped over does not move the times it stores.
TEST_F(RunLoopTest, DatesStayOnTheWallClockWhenTheyDoNotFollowTheVirtualClock) {
    loop().useVirtualClock(true, false);
    EXPECT_TRUE(loop().usesVirtualClock());
    EXPECT_FALSE(loop().datesFollowVirtualClock());
    bool fired = false;
    loop().after(60, [&] { fired = true; });
    const double before = wallNow();
    loop().advance(120);
    EXPECT_TRUE(fired);
    EXPECT_GE(nowSeconds(), before);
    EXPECT_LT(nowSeconds(), wallNow() + 1);
    // Back to the tests' pinned clock after a reset.
    loop().resetForTesting();
    loop().useVirtualClock(true);
    loop().setVirtualTime(1000000000);
    EXPECT_DOUBLE_EQ(nowSeconds(), 1000000000);
}

TEST_F(RunLoopTest, AHandlerThatThrowsDoesNotStopTheLoop) {
    bool after = false;
    loop().post([] { throw std::runtime_error("boom"); });
    loop().post([&] { after = true; });
    loop().runUntilIdle();
    EXPECT_TRUE(after);
}

TEST_F(RunLoopRealClock, TimersAndRunFor) {
    std::string trace;
    loop.after(0.02, [&] { trace += "b"; });
    loop.post([&] { trace += "a"; });
    double start = loop.now();
    loop.runFor(0.06);
    EXPECT_EQ(trace, "ab");
    EXPECT_GE(loop.now() - start, 0.06);
    // A repeating timer slower than its interval skips ticks instead of holding the loop.
    int ticks = 0;
    TimerHandle slow = loop.every(0.001, [&] {
        ++ticks;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    loop.runFor(0.05);
    slow.invalidate();
    EXPECT_GT(ticks, 0);
    EXPECT_LE(ticks, 11);
    bool done = false;
    loop.worker().post([&] { RunLoop::main().post([&] { done = true; }); });
    EXPECT_TRUE(loop.runUntil([&] { return done; }, 5));
}

// Two retries slower than their interval (a save waiting for a lock another program holds, tried
// again every second) came due in turns while each other ran, and a run of the loop never ended:
// a run takes the timers due when it began, and a run with a time-out ends at it.
TEST_F(RunLoopRealClock, RetriesSlowerThanTheirIntervalDoNotHoldARun) {
    constexpr int kMostRuns = 200;  // an end for the retries, should the loop chase them
    int runs = 0;
    std::function<void()> retry = [&] {
        ++runs;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (runs < kMostRuns) loop.after(0.001, retry);
    };
    loop.after(0, retry);
    loop.after(0, retry);
    loop.runUntilIdle();
    EXPECT_LE(runs, 4);

    const int before = runs;
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0.02));
    EXPECT_LT(runs - before, kMostRuns / 4);
    // A block posted meanwhile still runs in the same run, and so does what it posts.
    bool chained = false;
    loop.post([&] { loop.post([&] { chained = true; }); });
    loop.runUntilIdle();
    EXPECT_TRUE(chained);
}

// What runs once an application has ended: the blocks it posted, and theirs, but no timer, not
// even one that is due.
TEST_F(RunLoopRealClock, OnlyPostedBlocksRunAfterTheEnd) {
    std::string trace;
    loop.after(0.001, [&] { trace += "t"; });
    loop.post([&] { trace += "a"; });
    loop.post([&] {
        trace += "b";
        loop.post([&] { trace += "c"; });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    loop.runPostedBlocks();
    EXPECT_EQ(trace, "abc");
    loop.runUntilIdle();
    EXPECT_EQ(trace, "abct");
}

// Work the worker queue still runs after the wait is abandoned: the work queued behind it is
// dropped, the next work gets a new queue, and the abandoned work ends on its own.
TEST_F(RunLoopRealClock, AWorkerThatDoesNotFinishInTimeIsAbandoned) {
    std::mutex gate;
    std::unique_lock closed(gate);
    std::atomic<bool> started{false}, queuedRan{false}, nextRan{false};
    loop.worker().post([&] {
        started = true;
        std::lock_guard wait(gate);
    });
    loop.worker().post([&] { queuedRan = true; });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    EXPECT_FALSE(loop.finishWorker(0.02));
    EXPECT_FALSE(loop.workerBusy());
    EXPECT_TRUE(RunLoop::abandonedWorkRunning());
    loop.worker().post([&] { nextRan = true; });
    EXPECT_TRUE(loop.finishWorker(5));
    EXPECT_TRUE(nextRan);

    closed.unlock();
    for (int i = 0; i < 5000 && RunLoop::abandonedWorkRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(RunLoop::abandonedWorkRunning());
    EXPECT_FALSE(queuedRan);
}
