/*
 * Each timer's state is shared by the loop's list and the caller's handle, and its `valid` flag
 * tells the loop when the timer has ended. A pass collects the due timers, fires them, drops the
 * ended ones and then runs the posted calls. The mutex guards the posted calls alone; the timer
 * list has no lock and relies on staying on one thread.
 */
#include "shell/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zavra::shell {

struct TimerHandle::State {
    double period = 0.0;
    double due = 0.0;
    bool repeats = false;
    bool valid = true;
    std::function<void()> fire;
};

TimerHandle& TimerHandle::operator=(TimerHandle&& other) noexcept {
    if (this != &other) {
        // Stop the timer held so far; otherwise it would stay valid in the loop's list with no
        // handle left to stop it.
        Invalidate();
        state_ = std::move(other.state_);
    }
    return *this;
}

void TimerHandle::Invalidate() {
    if (state_) {
        state_->valid = false;
        // The loop may still hold the state until its next pass; the block
        // and what it captured go now.
        state_->fire = nullptr;
        state_.reset();
    }
}

bool TimerHandle::IsValid() const { return state_ && state_->valid; }

RunLoop::RunLoop(const Clock& clock) : clock_(clock) {}

TimerHandle RunLoop::ScheduleRepeating(double seconds, std::function<void()> fire) {
    return Schedule(seconds, true, std::move(fire));
}

TimerHandle RunLoop::ScheduleOnce(double seconds, std::function<void()> fire) {
    return Schedule(seconds, false, std::move(fire));
}

TimerHandle RunLoop::Schedule(double seconds, bool repeats, std::function<void()> fire) {
    auto state = std::make_shared<TimerHandle::State>();
    // A repeating timer of no period would fire on every pass.
    state->period = repeats ? std::max(seconds, 1e-3) : std::max(seconds, 0.0);
    state->due = clock_.Now() + state->period;
    state->repeats = repeats;
    state->fire = std::move(fire);
    timers_.push_back(state);
    return TimerHandle(std::move(state));
}

void RunLoop::Post(std::function<void()> call) {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(call));
}

void RunLoop::RunDue() {
    FireDueTimers();
    RunPosted();
}

void RunLoop::FireDueTimers() {
    const double now = clock_.Now();
    // Blocks may schedule timers and so grow `timers_`, hence the separate list; a timer they add
    // waits for a later pass.
    std::vector<std::shared_ptr<TimerHandle::State>> due;
    for (const auto& timer : timers_) {
        if (timer->valid && timer->due <= now) due.push_back(timer);
    }
    // Stable, so timers due at the same moment fire in the order they were scheduled.
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a->due < b->due; });
    for (const auto& timer : due) {
        // An earlier timer's block may have invalidated this one.
        if (!timer->valid) continue;
        if (timer->repeats) {
            // With period 1, due 10 and now 12.5, `missed` is 2 and the next due time is 13: still
            // on the timer's original grid, and later than now.
            const double missed = std::floor((now - timer->due) / timer->period);
            timer->due += (missed + 1.0) * timer->period;
        } else {
            // Ended before its block runs, so IsValid is already false inside the block and the
            // sweep below removes the state.
            timer->valid = false;
        }
        // The block may drop the last handle, which clears `fire`: call a copy.
        std::function<void()> fire = timer->fire;
        if (fire) fire();
    }
    std::erase_if(timers_, [](const auto& timer) { return !timer->valid; });
}

void RunLoop::RunPosted() {
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard lock(postedMutex_);
        // Taking the whole list lets the calls run unlocked, so a call may itself Post; that one
        // runs in the next pass.
        calls.swap(posted_);
    }
    for (auto& call : calls) call();
}

double RunLoop::SecondsUntilNextTimer() const {
    {
        std::lock_guard lock(postedMutex_);
        if (!posted_.empty()) return 0.0;
    }
    double earliest = -1.0;
    for (const auto& timer : timers_) {
        if (!timer->valid) continue;
        if (earliest < 0.0 || timer->due < earliest) earliest = timer->due;
    }
    if (earliest < 0.0) return -1.0;
    return std::max(earliest - clock_.Now(), 0.0);
}

}  // namespace zavra::shell
