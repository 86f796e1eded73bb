#pragma once
// Threads that help the frame thread through one large piece of work at a
// time (the base levels of a scene's shapes): started on first need and then
// kept waiting for the process's life, so that a piece of work does not pay
// for creating and joining its threads each time (about a millisecond for
// seven threads on a virtual machine, a good part of a small scene's first
// frame).
//
// Run(count, work, own) hands `work` to `count` helpers, runs `own` on the
// calling thread, and returns once every helper that took the work has
// returned from it. One piece of work at a time: a second caller waits until
// the first one's run has ended. Where fewer threads can be started than
// asked for, or a helper has not taken the work by the time `own` returns
// (a busy system runs it too late to help), fewer helpers run `work` (none
// at worst); the work must be shared out so that the caller's own part
// finishes it whatever the number of helpers, as a claim-by-chunk loop does.
// A helper woken on the caller's processor, while others are allowed, moves
// off it for the work: the scheduler may leave the two sharing that
// processor for longer than the work takes while another sits idle. The
// idle helpers are stopped and joined at the exit of the process.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zavra::render {

class HelperThreads {
public:
    // The process's helpers.
    static HelperThreads& Shared();

    HelperThreads() = default;
    // Stops and joins the helpers.
    ~HelperThreads();
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;

    // Runs `work` on up to `count` helpers while `own` runs here, then waits
    // for the helpers that took it; the others no longer take it. An
    // exception from `own` is passed on once those helpers have returned;
    // `own` must then have told them to stop, as it does when it finishes.
    // Returns the number of helpers that ran the work.
    int Run(int count, const std::function<void()>& work, const std::function<void()>& own);

    // Helper threads started so far.
    int GetStarted();

private:
    void Loop();
    // Starts helpers until there are `count`, or no more can be started.
    void Grow(int count);

    // One run at a time.
    std::mutex runMutex_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    const std::function<void()>* work_ = nullptr;
    // The processor the caller of the current run was on when it began.
    int callerCpu_ = -1;
    // Helpers yet to take the current work, and helpers running it.
    int waiting_ = 0;
    int running_ = 0;
    bool quit_ = false;
};

}  // namespace zavra::render
