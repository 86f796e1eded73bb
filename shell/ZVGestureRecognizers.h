#pragma once
// Two small timing recognisers that condense raw input into gestures:
//
// - ZVGesturizer reports the beginning and the end of a burst of events: a
//   run of pings with gaps shorter than the threshold; `begin` runs at its
//   first ping, `end` once, the threshold after its last.
// - ZVMultipleClickRecognizer reports a run of clicks: `recognized` runs
//   when the click count is reached with pauses shorter than the threshold
//   (at that click), or when the run lapses with exactly that count.
//
// Main thread only: the timers live on the main loop's RunLoop.

#include <cstdint>
#include <functional>

#include "shell/RunLoop.h"

namespace zavra::shell {

class ZVGesturizer {
public:
    ZVGesturizer(RunLoop& loop, std::function<void()> begin, std::function<void()> end, double threshold);

    // Reports one event.
    void Ping();
    bool InBurst() const { return endTimer_.IsValid(); }

private:
    void EndTimerDidFire();

    RunLoop& loop_;
    std::function<void()> beginBlock_;
    std::function<void()> endBlock_;
    double threshold_;
    TimerHandle endTimer_;
};

class ZVMultipleClickRecognizer {
public:
    ZVMultipleClickRecognizer(RunLoop& loop, int64_t clickCount, double threshold, std::function<void()> recognized);

    // Reports one click.
    void Click();
    uint64_t PendingClickCount() const { return pendingClickCount_; }

private:
    void ThresholdTimerDidFire();

    RunLoop& loop_;
    int64_t clickCount_;
    double threshold_;
    std::function<void()> recognizedBlock_;
    TimerHandle thresholdTimer_;
    uint64_t pendingClickCount_ = 0;
};

}  // namespace zavra::shell
