/*
 * Drives a JobSystem from the test thread and checks the order, results and fate of its jobs. A
 * submitted job waits in one of the queues, the worker started by Start executes it, and its
 * completion then waits until ProcessCompleted runs it on the calling thread. Time comes from a
 * fake clock, and gates keep the worker busy while a test arranges the queues. Traces, clock and
 * gates are shared between the two threads, so tests wait for a completed count or another visible
 * sign before they compare.
 */
#include "foundation/JobSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Log.h"
#include "tests/foundation/MessageCapture.h"
#include "foundation/MemoryStream.h"

namespace zavra {
namespace job_system_test {

// Time as the tests want it: it moves only when a test (or a job) moves it.
class FakeClock {
public:
    double Now() const { return now_.load(); }
    void Set(double ms) { now_.store(ms); }
    // Load and store are two separate steps, so only one thread at a time may advance the clock;
    // two at once could lose a step.
    void Advance(double ms) { now_.store(now_.load() + ms); }
    // The returned function keeps a pointer to this clock, so the clock must outlive the JobSystem
    // that uses it.
    JobSystem::Clock AsClock() {
        return [this] { return Now(); };
    }

private:
    // Atomic because the worker reads the time while the test thread may be setting it.
    std::atomic<double> now_{0.0};
};

// A door a job waits at until the test opens it.
class Gate {
public:
    // Announces its arrival before blocking, so a test can tell that the worker is held here. Once
    // opened the gate stays open, and a job arriving later passes straight through.
    void Wait() {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    // Marks the gate as reached without waiting at it.
    void Enter() {
        std::lock_guard lock(mutex_);
        entered_ = true;
        changed_.notify_all();
    }
    // The flag is remembered, so it does not matter whether the job arrives before or after this
    // call. On a timeout the ASSERT records a fatal failure but leaves only this helper; the
    // calling test carries on.
    void WaitUntilEntered() {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(5), [this] { return entered_; }));
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

// Thread-safe list of names, in the order they were added.
class Trace {
public:
    void Add(const std::string& name) {
        std::lock_guard lock(mutex_);
        names_.push_back(name);
    }
    // Returns a copy made under the lock, so the caller can compare it while the worker goes on
    // adding names.
    std::vector<std::string> Names() {
        std::lock_guard lock(mutex_);
        return names_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> names_;
};

// A job whose work is any function of its id; -1 reports failure.
struct FunctionJob {
    using Input = std::function<int(int32_t id)>;
    using Result = int;
    static Result Execute(int32_t id, Input input) { return input(id); }
    // The result handed to the completion when Execute throws.
    static Result Failure() { return -1; }
    // A function cannot cross as bytes.
    static int32_t GetInputSize(const Input&) { return 0; }
    static bool WriteInput(MemoryStream&, const Input&) { return false; }
    static Result ReadResult(const void*, int32_t) { return 0; }
};

// A job without its own failure result: a throw completes with false.
struct FlagJob {
    using Input = bool;
    using Result = bool;
    static Result Execute(int32_t, Input shouldThrow) {
        if (shouldThrow) {
            throw std::runtime_error("disk full");
        }
        return true;
    }
    static int32_t GetInputSize(const Input&) { return 1; }
    static bool WriteInput(MemoryStream&, const Input&) { return false; }
    static Result ReadResult(const void*, int32_t) { return false; }
};

// A job whose input and result can cross as bytes in the stream encoding.
struct ScaleJob {
    struct Input {
        int32_t factor = 0;
        std::string name;
    };
    using Result = int32_t;
    static Result Execute(int32_t, Input input) { return input.factor * static_cast<int32_t>(input.name.size()); }
    // Four bytes for the factor and four for the length in front of the name, then the characters:
    // "ok" makes 10. The name must not contain a zero byte, because WriteInput passes it as a C
    // string while this counts its full size.
    static int32_t GetInputSize(const Input& input) { return 8 + static_cast<int32_t>(input.name.size()); }
    static bool WriteInput(MemoryStream& stream, const Input& input) {
        return stream.WriteInt32(input.factor) == 4 && stream.WriteString(input.name.c_str()) > 0;
    }
    static Result ReadResult(const void* bytes, int32_t length) {
        MemoryStream stream(bytes, length);
        int32_t value = -1;
        // Fewer than four readable bytes give -1 in place of a partly read number.
        return stream.ReadInt32(value) == 4 ? value : -1;
    }
};

// Polls in real time, independent of the fake clock, and gives up after about five seconds. The
// condition runs on the calling thread while the worker is active, so whatever it reads must be
// atomic or locked.
bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The texts logged at ERROR since the capture began.
std::vector<std::string> LoggedErrors(const test::MessageCapture& capture) {
    std::vector<std::string> texts;
    for (const test::CapturedMessage& message : capture.messages()) {
        if (message.level == kLogError) {
            texts.push_back(message.text);
        }
    }
    return texts;
}

// Gives each test a JobSystem on a fake clock, two traces and a fresh message capture. The worker
// is not started here, so a test can fill the queues before it calls Start.
class JobSystemTest : public ::testing::Test {
protected:
    void SetUp() override { capture.emplace(); }
    void TearDown() override {
        // Must come first: Stop waits for a running job, and the jobs use the traces and the
        // clock. The traces are declared after the system and so are destroyed before it, which
        // makes leaving this to the destructor too late.
        jobs.Stop();
        capture.reset();
    }

    std::vector<std::string> Errors() const { return LoggedErrors(*capture); }

    // A job that records its name when it runs and when it completes.
    int32_t SubmitNamed(int32_t queue, const std::string& name, double runMs = 0.0) {
        return jobs.Submit(
            queue,
            MakeJobHolder<FunctionJob>(
                [this, name, runMs](int32_t) {
                    // The clock moves inside the job, so its running time is already counted when
                    // the worker notes that the job has finished.
                    executed.Add(name);
                    clock.Advance(runMs);
                    return 0;
                },
                [this, name](int32_t, int) { completed.Add(name); }),
            -1);
    }

    // A job that waits at the gate; it gives up early once cancelled when
    // `pollCancel` is set.
    int32_t SubmitGated(int32_t queue, Gate& gate, const std::string& name, bool pollCancel = false) {
        return jobs.Submit(
            queue,
            MakeJobHolder<FunctionJob>(
                [this, &gate, name, pollCancel](int32_t id) {
                    // IsDone stays false while the job runs and turns true when it is cancelled,
                    // by Cancel or by Stop. Without either, this loop does not end. The gate is
                    // only marked as reached, so nobody has to open it.
                    if (pollCancel) {
                        gate.Enter();
                        while (!jobs.IsDone(id)) {
                            std::this_thread::yield();
                        }
                        executed.Add(name + " stopped early");
                        return 0;
                    }
                    gate.Wait();
                    executed.Add(name);
                    return 0;
                },
                [this, name](int32_t, int) { completed.Add(name); }),
            -1);
    }

    // Counts jobs that have finished but whose completions have not run. Cancelled jobs are left
    // out and ProcessCompleted lowers the number, so call this before processing. It compares for
    // equality, so a count that has already gone past the target times out.
    bool WaitForCompleted(int32_t count) {
        return WaitUntil([&] { return jobs.GetCompletedCount() == count; });
    }

    // Optional so that emplace can drop the messages captured so far and begin again in the middle
    // of a test.
    std::optional<test::MessageCapture> capture;
    FakeClock clock;
    // Declared after the clock because the function it is given points into that clock.
    JobSystem jobs{clock.AsClock()};
    Trace executed;
    Trace completed;
};

// The worker's order must match a plain model of the queue rule: queue 2 when
// it waited 2000 ms since a job from it last finished, then queue 1 after
// 100 ms, otherwise the first non-empty queue. Each job moves the clock by
// its own running time, so the order is fully determined.
TEST_F(JobSystemTest, WorkerOrderMatchesReferenceModelOfQueueAgeing) {
    struct Spec {
        int queue;
        double runMs;
    };
    std::vector<Spec> specs;
    // A fixed seed and unsigned arithmetic, which wraps in a defined way, give the same job list
    // on every run.
    uint32_t seed = 12345;
    for (int i = 0; i < 60; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the queue is taken from
        // higher bits.
        const int queue = static_cast<int>((seed >> 8) % 3);
        const double runMs = static_cast<double>((seed >> 16) % 5) * 45.0;  // 0..180 ms
        specs.push_back({queue, runMs});
    }

    std::vector<std::string> expected;
    {
        std::deque<int> pending[3];
        for (int i = 0; i < static_cast<int>(specs.size()); ++i) {
            pending[specs[i].queue].push_back(i);
        }
        double now = 0.0;
        // Ageing is counted from time zero for a queue that has not been served, matching the fake
        // clock's start.
        double last[3] = {0.0, 0.0, 0.0};
        for (;;) {
            int chosen = -1;
            // Queue 2 is tested before queue 1, so it wins when both have aged. If queue 0 runs
            // jobs of 45 ms, queue 1 has waited 90 ms after two of them and is passed over; after
            // three it has waited 135 ms and goes next.
            if (!pending[2].empty() && now - last[2] >= 2000.0) {
                chosen = 2;
            } else if (!pending[1].empty() && now - last[1] >= 100.0) {
                chosen = 1;
            } else {
                // With nothing aged, the lowest queue that holds a job is served. Queues 1 and 2
                // therefore also run before their thresholds when the queues below them are empty.
                for (int q = 0; q < 3 && chosen < 0; ++q) {
                    if (!pending[q].empty()) {
                        chosen = q;
                    }
                }
            }
            if (chosen < 0) {
                break;
            }
            const int index = pending[chosen].front();
            pending[chosen].pop_front();
            expected.push_back(std::to_string(index));
            now += specs[index].runMs;
            // The wait is measured from the end of a queue's last job, not its start, so the
            // running time has to be added to now first.
            last[chosen] = now;
        }
    }

    // Everything is queued before Start. Otherwise the worker could choose while the list was half
    // filled, and the order would depend on thread timing.
    for (int i = 0; i < static_cast<int>(specs.size()); ++i) {
        SubmitNamed(specs[i].queue, std::to_string(i), specs[i].runMs);
    }
    jobs.Start();
    ASSERT_TRUE(WaitForCompleted(static_cast<int32_t>(specs.size())));
    EXPECT_EQ(executed.Names(), expected);
}

TEST_F(JobSystemTest, AgedQueueIsServedBeforeQueueZeroFromItsThreshold) {
    struct Case {
        int agedQueue;
        double waitedMs;
        std::vector<std::string> expected;
    };
    // The thresholds are inclusive: 2000 and 100 ms put the aged job first, while 1999 and 99 ms
    // do not.
    const Case cases[] = {
        {2, 2000.0, {"gate", "aged", "first"}},
        {2, 1999.0, {"gate", "first", "aged"}},
        {1, 100.0, {"gate", "aged", "first"}},
        {1, 99.0, {"gate", "first", "aged"}},
        {2, 5000.0, {"gate", "aged", "first"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("queue " + std::to_string(c.agedQueue) + " after " + std::to_string(c.waitedMs));
        FakeClock localClock;
        JobSystem local(localClock.AsClock());
        Trace order;
        Gate gate;
        auto named = [&order](const std::string& name) {
            return MakeJobHolder<FunctionJob>([&order, name](int32_t) { order.Add(name); return 0; },
                                              [](int32_t, int) {});
        };
        local.Start();
        // This job occupies the worker, so the next two submissions both lie in their queues when
        // it chooses again.
        local.Submit(0, MakeJobHolder<FunctionJob>([&](int32_t) { gate.Wait(); order.Add("gate"); return 0; },
                                                   [](int32_t, int) {}),
                     -1);
        gate.WaitUntilEntered();
        // Submitted first and to queue 0, so nothing but ageing can put the other job ahead of it.
        local.Submit(0, named("first"), -1);
        local.Submit(c.agedQueue, named("aged"), -1);
        // Set while the gate job is still running. The aged queue has not been served and counts
        // from 0, so the clock value is exactly its waiting time.
        localClock.Set(c.waitedMs);
        gate.Open();
        ASSERT_TRUE(WaitUntil([&] { return local.GetCompletedCount() == 3; }));
        EXPECT_EQ(order.Names(), c.expected);
        // Stops the worker before the trace and the gate go out of scope, since both are destroyed
        // before the system.
        local.Stop();
    }
}

TEST_F(JobSystemTest, CompletionsRunOnCallingThreadInFinishingOrderWithResults) {
    std::vector<std::pair<int32_t, int>> results;
    std::vector<std::thread::id> threads;
    std::vector<int32_t> ids;
    for (int i = 0; i < 4; ++i) {
        // The result carries both the id and the loop index, so a mix-up between jobs would show:
        // id 2 with index 1 gives 201.
        ids.push_back(jobs.Submit(0,
                                  MakeJobHolder<FunctionJob>([i](int32_t id) { return id * 100 + i; },
                                                             [&](int32_t id, int result) {
                                                                 results.emplace_back(id, result);
                                                                 // These vectors need no lock because completions run
                                                                 // on the test thread, which the comparison of thread
                                                                 // ids below confirms.
                                                                 threads.push_back(std::this_thread::get_id());
                                                             }),
                                  -1));
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(jobs.GetPendingCount(), 4);
    jobs.Start();
    ASSERT_TRUE(WaitForCompleted(4));
    EXPECT_EQ(jobs.GetPendingCount(), 0);
    EXPECT_FALSE(jobs.IsDone(ids[0]));  // finished work whose completion has not run yet
    EXPECT_EQ(jobs.ProcessCompleted(1e9), 4);
    const std::vector<std::pair<int32_t, int>> expected = {{1, 100}, {2, 201}, {3, 302}, {4, 403}};
    EXPECT_EQ(results, expected);
    for (const std::thread::id& thread : threads) {
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
    for (int32_t id : ids) {
        EXPECT_TRUE(jobs.IsDone(id));
    }
    EXPECT_EQ(jobs.GetCompletedCount(), 0);
}

TEST_F(JobSystemTest, CompletionBudgetStopsAfterTheCompletionThatSpendsIt) {
    struct Case {
        double budgetMs;
        double perCompletionMs;
        int waiting;
        int expectedRun;
    };
    // The budget is checked after a completion, not before it, and what has been spent is compared
    // with the limit. With 12.1 ms and 4 ms each, 12 is still below the limit, so a fourth
    // completion runs and ends it at 16.
    const Case cases[] = {
        {0.0, 1.0, 3, 1},    // a spent budget still runs one
        {-16.0, 0.0, 3, 1},  // so does a negative one
        {10.0, 4.0, 5, 3},   // 4, 8 are below 10; 12 is not
        {12.0, 4.0, 5, 3},   // reaching the budget exactly ends it
        {12.1, 4.0, 5, 4},
        {10.0, 0.5, 5, 5},   // the queue runs dry first
        {5.0, 1.0, 0, 0},    // nothing waiting
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("budget " + std::to_string(c.budgetMs));
        FakeClock localClock;
        JobSystem local(localClock.AsClock());
        int ran = 0;
        for (int i = 0; i < c.waiting; ++i) {
            local.Submit(1,
                         MakeJobHolder<FunctionJob>([](int32_t) { return 0; },
                                                    [&](int32_t, int) {
                                                        ++ran;
                                                        // The budget is measured on the fake clock, so a
                                                        // completion has to move it to appear to take time.
                                                        localClock.Advance(c.perCompletionMs);
                                                    }),
                         -1);
        }
        local.Start();
        ASSERT_TRUE(WaitUntil([&] { return local.GetCompletedCount() == c.waiting; }));
        EXPECT_EQ(local.ProcessCompleted(c.budgetMs), c.expectedRun);
        EXPECT_EQ(ran, c.expectedRun);
        EXPECT_EQ(local.GetCompletedCount(), c.waiting - c.expectedRun);
        local.Stop();
    }
}

TEST_F(JobSystemTest, CancelledWhileQueuedNeverExecutesNorCompletes) {
    const int32_t victim = SubmitNamed(0, "victim");
    const int32_t other = SubmitNamed(0, "other");
    // Cancelled before Start, so the worker cannot have taken the job yet.
    jobs.Cancel(victim);
    EXPECT_TRUE(jobs.IsDone(victim));
    EXPECT_FALSE(jobs.IsDone(other));
    jobs.Start();
    // The cancelled job adds nothing to the count, so one finished job is all there is to wait
    // for.
    ASSERT_TRUE(WaitForCompleted(1));
    EXPECT_EQ(jobs.ProcessCompleted(100.0), 1);
    EXPECT_EQ(executed.Names(), std::vector<std::string>{"other"});
    EXPECT_EQ(completed.Names(), std::vector<std::string>{"other"});
    EXPECT_TRUE(jobs.IsDone(victim));
}

TEST_F(JobSystemTest, CancelledWhileExecutingFinishesButSkipsItsCompletion) {
    Gate gate;
    jobs.Start();
    const int32_t victim = SubmitGated(0, gate, "victim");
    gate.WaitUntilEntered();
    jobs.Cancel(victim);
    EXPECT_TRUE(jobs.IsDone(victim));
    gate.Open();
    // With one worker and one queue, this job can finish only after the victim has. Waiting for it
    // shows that the victim is over and was not counted.
    SubmitNamed(0, "after");
    ASSERT_TRUE(WaitForCompleted(1));
    EXPECT_EQ(jobs.ProcessCompleted(100.0), 1);
    EXPECT_EQ(executed.Names(), (std::vector<std::string>{"victim", "after"}));
    EXPECT_EQ(completed.Names(), std::vector<std::string>{"after"});
}

TEST_F(JobSystemTest, RunningJobThatPollsIsDoneStopsEarlyOnCancel) {
    Gate started;
    jobs.Start();
    const int32_t victim = SubmitGated(0, started, "victim", /*pollCancel=*/true);
    started.WaitUntilEntered();
    jobs.Cancel(victim);
    // A cancelled job does not raise the completed count, so the trace is the sign that it has
    // ended.
    ASSERT_TRUE(WaitUntil([&] { return executed.Names().size() == 1; }));
    EXPECT_EQ(executed.Names(), std::vector<std::string>{"victim stopped early"});
    SubmitNamed(0, "after");
    ASSERT_TRUE(WaitForCompleted(1));
    EXPECT_EQ(jobs.ProcessCompleted(100.0), 1);
    EXPECT_EQ(completed.Names(), std::vector<std::string>{"after"});
}

TEST_F(JobSystemTest, CancelledAfterCompletingIsRemovedWithoutCounting) {
    jobs.Start();
    const int32_t first = SubmitNamed(0, "first");
    const int32_t second = SubmitNamed(0, "second");
    ASSERT_TRUE(WaitForCompleted(2));
    jobs.Cancel(first);
    EXPECT_TRUE(jobs.IsDone(first));
    // The skipped one neither counts nor uses up the one completion that a
    // spent budget still allows.
    EXPECT_EQ(jobs.ProcessCompleted(0.0), 1);
    EXPECT_EQ(completed.Names(), std::vector<std::string>{"second"});
    EXPECT_TRUE(jobs.IsDone(second));
    EXPECT_EQ(jobs.GetCompletedCount(), 0);
}

TEST_F(JobSystemTest, StopDiscardsQueuedRunningAndCompletedJobs) {
    Gate running;
    jobs.Start();
    const int32_t done = SubmitNamed(0, "done");
    ASSERT_TRUE(WaitForCompleted(1));
    // It must poll for the cancel: Stop waits for the running job, and one blocked at a closed
    // gate would keep it waiting.
    const int32_t busy = SubmitGated(0, running, "busy", /*pollCancel=*/true);
    running.WaitUntilEntered();
    // Queued while the worker is busy, so Stop meets jobs that have not begun as well as a running
    // one and a finished one.
    const int32_t waiting1 = SubmitNamed(1, "waiting1");
    const int32_t waiting2 = SubmitNamed(2, "waiting2");

    jobs.Stop();  // returns only because the running job notices the cancel

    for (int32_t id : {done, busy, waiting1, waiting2}) {
        EXPECT_TRUE(jobs.IsDone(id)) << id;
    }
    EXPECT_EQ(jobs.GetPendingCount(), 0);
    EXPECT_EQ(jobs.GetCompletedCount(), 0);
    EXPECT_EQ(jobs.ProcessCompleted(100.0), 0);
    EXPECT_TRUE(completed.Names().empty());
    EXPECT_EQ(executed.Names(), (std::vector<std::string>{"done", "busy stopped early"}));

    // Ids go on where they left off, and the system works again.
    jobs.Start();
    const int32_t later = SubmitNamed(0, "later");
    // Stop does not reset the numbering, so an id from before it cannot be mistaken for a new job.
    EXPECT_EQ(later, waiting2 + 1);
    ASSERT_TRUE(WaitForCompleted(1));
    EXPECT_EQ(jobs.ProcessCompleted(100.0), 1);
    EXPECT_EQ(completed.Names(), std::vector<std::string>{"later"});
}

// A hold keeps every queued job waiting, however long the worker looks
// again (longer than its idle wait here), until Resume or until the clock
// passes the hold's end; a clock short of that end keeps it.
TEST_F(JobSystemTest, HeldJobsWaitUntilResumeOrTheHoldsEnd) {
    enum class End { kResume, kClockPastEnd, kClockShortOfEnd, kLaterHoldEnded };
    struct Case {
        const char* name;
        End end;
        bool runs;
    };
    const Case cases[] = {
        {"resumed", End::kResume, true},
        {"clock past the end", End::kClockPastEnd, true},
        {"clock short of the end", End::kClockShortOfEnd, false},
        {"a later, shorter hold ended", End::kLaterHoldEnded, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock localClock;
        JobSystem local(localClock.AsClock());
        std::atomic<int> runs{0};
        local.Start();
        // Placed before the first submission, so no job can slip through ahead of the hold. With
        // the clock at 0, it ends at 1000.
        local.Hold(1000.0);
        for (int queue = 0; queue < JobSystem::kQueueCount; ++queue) {
            local.Submit(queue, MakeJobHolder<FunctionJob>([&runs](int32_t) { return ++runs; }, [](int32_t, int) {}),
                         -1);
        }
        // Longer than the idle wait, so the worker has time to wake by itself and look at the held
        // queues again.
        std::this_thread::sleep_for(std::chrono::milliseconds(JobSystem::kIdleWaitMs + 50));
        EXPECT_EQ(runs.load(), 0);
        EXPECT_EQ(local.GetPendingCount(), JobSystem::kQueueCount);
        switch (c.end) {
            case End::kResume: local.Resume(); break;
            // The end itself already releases the jobs: 1000 is enough, 999 is not. No call wakes
            // the worker here, so it finds out when its idle wait runs out.
            case End::kClockPastEnd: localClock.Set(1000.0); break;
            case End::kClockShortOfEnd: localClock.Set(999.0); break;
            case End::kLaterHoldEnded:
                // A new hold replaces the earlier one even when it ends sooner. The end moves from
                // 1000 to 10, so setting the clock to 10 releases the jobs.
                local.Hold(10.0);
                localClock.Set(10.0);
                break;
        }
        if (c.runs) {
            EXPECT_TRUE(WaitUntil([&] { return runs.load() == JobSystem::kQueueCount; }));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(JobSystem::kIdleWaitMs + 50));
            EXPECT_EQ(runs.load(), 0);
        }
        local.Stop();
    }
}

// Jobs submitted during a hold leave the worker waiting: it looks at the
// clock (once a look) only when its wait ends, not once a job, and takes
// every job the moment Resume comes, in the order submitted.
TEST_F(JobSystemTest, JobsSubmittedDuringAHoldDoNotWakeTheWorker) {
    std::atomic<int> clockReads{0};
    FakeClock localClock;
    JobSystem local([&] {
        // Each look by the worker reads the clock, so counting the reads shows how often it woke.
        // The counter is atomic because the test reads it from another thread.
        ++clockReads;
        return localClock.Now();
    });
    std::mutex orderLock;
    std::vector<int> order;
    local.Start();
    local.Hold(1000.0);
    // The worker meets the hold and waits (its idle wait at most).
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Taken after the pause, so the reads made by starting and by meeting the hold are left out.
    const int readsBefore = clockReads.load();
    const auto submitting = std::chrono::steady_clock::now();
    constexpr int kJobs = 40;
    for (int i = 0; i < kJobs; ++i) {
        local.Submit(0, MakeJobHolder<FunctionJob>(
                            [&, i](int32_t) {
                                std::lock_guard guard(orderLock);
                                order.push_back(i);
                                return 0;
                            },
                            [](int32_t, int) {}),
                     -1);
        // Time for a woken worker to look at the clock and wait again.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Only a wait running out (every kIdleWaitMs at most) makes the worker
    // look.
    const auto waitsRunOut = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - submitting).count() / JobSystem::kIdleWaitMs + 1;
    // The limit is worked out from the real time elapsed, as the short sleeps can overrun. The
    // extra one allows for a wait already under way when submitting began: between one and two
    // idle waits of elapsed time allow 2 reads. Waking once per job would give about 40.
    EXPECT_LE(clockReads.load() - readsBefore, waitsRunOut);
    EXPECT_EQ(local.GetPendingCount(), kJobs);
    local.Resume();
    // Both counts are needed: pending alone can reach zero while the last job is still running.
    EXPECT_TRUE(WaitUntil([&] { return local.GetPendingCount() == 0 && local.GetCompletedCount() == kJobs; }));
    std::vector<int> expected(kJobs);
    std::iota(expected.begin(), expected.end(), 0);
    // Held until the end of the test, also across Stop; by now all the jobs have finished and none
    // will ask for it.
    std::lock_guard guard(orderLock);
    EXPECT_EQ(order, expected);
    local.Stop();
}

// A job already running when the hold begins finishes and completes; the
// time held does not age the queues, so the jobs then go in the order they
// would have gone without the hold (queue 0 first, queue 1 having waited
// less than its 100 ms while the worker could serve it).
TEST_F(JobSystemTest, AHoldLetsTheRunningJobFinishAndDoesNotAgeTheQueues) {
    Gate gate;
    jobs.Start();
    SubmitGated(0, gate, "running");
    gate.WaitUntilEntered();
    SubmitNamed(1, "queue 1");
    SubmitNamed(0, "queue 0");
    // Begins while the first job is at its gate, so the two queued jobs are held but the running
    // one is not.
    jobs.Hold(5000.0);
    gate.Open();
    ASSERT_TRUE(WaitForCompleted(1));
    // The worker meets the hold before the clock moves.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(jobs.GetPendingCount(), 2);
    // Half a second passes on the clock while the hold still has time left. If it counted as
    // waiting, queue 1 would be past its 100 ms and run before queue 0.
    clock.Set(500.0);
    jobs.Resume();
    ASSERT_TRUE(WaitForCompleted(3));
    EXPECT_EQ(jobs.ProcessCompleted(100.0), 3);
    EXPECT_EQ(executed.Names(), (std::vector<std::string>{"running", "queue 0", "queue 1"}));
    EXPECT_EQ(completed.Names(), (std::vector<std::string>{"running", "queue 0", "queue 1"}));
}

TEST_F(JobSystemTest, JobsSubmittedWhileStoppedWaitForStart) {
    SubmitNamed(2, "early");
    jobs.Stop();  // no worker: nothing is discarded
    EXPECT_EQ(jobs.GetPendingCount(), 1);
    EXPECT_TRUE(executed.Names().empty());
    jobs.Start();
    ASSERT_TRUE(WaitForCompleted(1));
    EXPECT_EQ(executed.Names(), std::vector<std::string>{"early"});
}

TEST_F(JobSystemTest, ThrowingJobCompletesWithFailureAndWorkerKeepsRunning) {
    std::vector<int> functionResults;
    std::vector<bool> flagResults;
    jobs.Start();
    // The return type is written out because a body that only throws would be deduced as void.
    const int32_t thrower = jobs.Submit(
        0,
        MakeJobHolder<FunctionJob>([](int32_t) -> int { throw std::runtime_error("bad pixels"); },
                                   [&](int32_t, int result) { functionResults.push_back(result); }),
        -1);
    jobs.Submit(0, MakeJobHolder<FlagJob>(true, [&](int32_t, bool ok) { flagResults.push_back(ok); }), -1);
    jobs.Submit(0, MakeJobHolder<FlagJob>(false, [&](int32_t, bool ok) { flagResults.push_back(ok); }), -1);
    jobs.Submit(0, MakeJobHolder<FunctionJob>([](int32_t) { return 7; },
                                              [&](int32_t, int result) { functionResults.push_back(result); }),
                -1);
    // Jobs that threw count as completed too, so all four are waited for.
    ASSERT_TRUE(WaitForCompleted(4));
    EXPECT_EQ(jobs.ProcessCompleted(100.0), 4);
    EXPECT_EQ(functionResults, (std::vector<int>{-1, 7}));
    EXPECT_EQ(flagResults, (std::vector<bool>{false, true}));
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0], "JobSystem: job " + std::to_string(thrower) + " failed: bad pixels");
    // Ids are handed out one after another, so the second job that throws is the first one's id
    // plus one.
    EXPECT_EQ(Errors()[1], "JobSystem: job " + std::to_string(thrower + 1) + " failed: disk full");
}

TEST_F(JobSystemTest, CompletionThatThrowsStillReleasesItsJob) {
    jobs.Start();
    const int32_t id = jobs.Submit(0, MakeJobHolder<FlagJob>(false, nullptr), -1);  // empty completion
    SubmitNamed(0, "next");
    ASSERT_TRUE(WaitForCompleted(2));
    // The empty completion throws when called, and the exception passes through ProcessCompleted
    // to the caller. The job is released all the same, so the next call goes on with the job
    // behind it.
    EXPECT_THROW(jobs.ProcessCompleted(100.0), std::bad_function_call);
    EXPECT_TRUE(jobs.IsDone(id));
    EXPECT_EQ(jobs.ProcessCompleted(100.0), 1);
    EXPECT_EQ(completed.Names(), std::vector<std::string>{"next"});
}

TEST_F(JobSystemTest, HolderCarriesInputAndResultAsBytesOfTheJobType) {
    std::vector<int32_t> results;
    std::unique_ptr<detail::JobHolderBase> holder =
        MakeJobHolder<ScaleJob>({3, "ok"}, [&](int32_t, int32_t result) { results.push_back(result); });
    EXPECT_EQ(holder->GetInputSize(), 10);
    MemoryStream out(64, 64);
    ASSERT_TRUE(holder->WriteInput(out));
    ASSERT_EQ(out.Tell(), 10);
    // Integers are stored with the low byte first: factor 3, then length 2, then the two
    // characters without a terminating zero.
    const std::vector<uint8_t> expected = {3, 0, 0, 0, 2, 0, 0, 0, 'o', 'k'};
    EXPECT_EQ(std::vector<uint8_t>(out.GetData(), out.GetData() + 10), expected);

    const uint8_t resultBytes[] = {0x2A, 0x01, 0, 0};
    // Bytes handed in stand in for a run of the job: 2A 01 00 00 reads as 0x012A, which the first
    // Complete delivers. Execute then replaces that result with 3 times the name's length, so the
    // second Complete delivers 6.
    holder->SetResult(resultBytes, 4);
    holder->Complete();
    holder->Execute();
    holder->Complete();
    EXPECT_EQ(results, (std::vector<int32_t>{0x012A, 6}));
}

TEST_F(JobSystemTest, SecondStartIsRefusedAndTheWorkerGoesOn) {
    jobs.Start();
    // The second call must log an error and change nothing else; the job below shows that the
    // worker still serves the queue.
    jobs.Start();
    EXPECT_EQ(Errors(), std::vector<std::string>{"JobSystem::Start: already started"});
    SubmitNamed(0, "one");
    ASSERT_TRUE(WaitForCompleted(1));
    EXPECT_EQ(jobs.ProcessCompleted(10.0), 1);
    EXPECT_EQ(completed.Names(), std::vector<std::string>{"one"});
}

TEST_F(JobSystemTest, InvalidIdsAndSubmissionsAreHarmless) {
    // None of these ids has been handed out. They count as done, and cancelling them has no effect
    // on jobs submitted later.
    for (int32_t id : {0, -1, -100, 42}) {
        EXPECT_TRUE(jobs.IsDone(id)) << id;
        jobs.Cancel(id);
    }
    const int32_t live = SubmitNamed(0, "live");
    jobs.Cancel(0);
    EXPECT_FALSE(jobs.IsDone(live));

    struct Case {
        int32_t queue;
        bool withJob;
        std::string error;
    };
    const Case cases[] = {
        {3, true, "JobSystem::Submit: invalid queue 3"},
        {-1, true, "JobSystem::Submit: invalid queue -1"},
        {0, false, "JobSystem::Submit: no job given"},
    };
    for (const Case& c : cases) {
        // Starts a new capture so that each case sees its own error alone.
        capture.emplace();
        std::unique_ptr<detail::JobHolderBase> job;
        if (c.withJob) {
            job = MakeJobHolder<FlagJob>(false, [](int32_t, bool) {});
        }
        // Zero reports a refusal; it cannot be confused with a job, since ids start at 1.
        EXPECT_EQ(jobs.Submit(c.queue, std::move(job), -1), 0);
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
    }
    // Only the live job is still queued, so none of the refused submissions left anything behind.
    EXPECT_EQ(jobs.GetPendingCount(), 1);
    // A refused submission takes no id.
    EXPECT_EQ(SubmitNamed(0, "next"), live + 1);
}

}  // namespace job_system_test
}  // namespace zavra
