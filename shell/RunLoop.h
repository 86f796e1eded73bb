#pragma once
// The main loop's timers and its inbox of calls from other threads. The main
// loop calls RunDue once per pass (after polling events); due timers fire
// there, in the order they fell due, followed by the calls posted since the
// last pass. Timers are created, fired and invalidated on the main thread
// only; Post may be called from any thread.
//
// A repeating timer fires once per period; when a pass comes late it fires
// once and the next firing is one period after the missed ones, never a
// burst of catch-up firings. A timer's owner keeps its TimerHandle: dropping
// or invalidating the handle stops the timer, so a timer never keeps its
// owner alive and never calls into a destroyed one.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "shell/Clock.h"

namespace zavra::shell {

class RunLoop;

class TimerHandle {
public:
    TimerHandle() = default;
    ~TimerHandle() { Invalidate(); }
    TimerHandle(TimerHandle&& other) noexcept = default;
    TimerHandle& operator=(TimerHandle&& other) noexcept;
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;

    // Stops the timer for good; the handle becomes empty.
    void Invalidate();
    bool IsValid() const;

    struct State;

private:
    friend class RunLoop;
    explicit TimerHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

class RunLoop {
public:
    explicit RunLoop(const Clock& clock = SteadyClock::Instance());
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Fires `fire` every `seconds` (> 0), first one period from now.
    TimerHandle ScheduleRepeating(double seconds, std::function<void()> fire);
    // Fires `fire` once, `seconds` from now.
    TimerHandle ScheduleOnce(double seconds, std::function<void()> fire);

    // Queues a call for the next RunDue; any thread.
    void Post(std::function<void()> call);

    // Fires the due timers, then runs the posted calls.
    void RunDue();

    // Seconds until the earliest timer is due (0 when one is due or a call is
    // waiting, a negative number when nothing is scheduled).
    double SecondsUntilNextTimer() const;

    const Clock& GetClock() const { return clock_; }

private:
    TimerHandle Schedule(double seconds, bool repeats, std::function<void()> fire);
    void FireDueTimers();
    void RunPosted();

    const Clock& clock_;
    std::vector<std::shared_ptr<TimerHandle::State>> timers_;

    mutable std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
};

}  // namespace zavra::shell
