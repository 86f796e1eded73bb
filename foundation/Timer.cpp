/*
 * Measures by subtracting wall-clock readings; a frame timer keeps its own Timer running and takes
 * each delta from the reading saved at the previous tick.
 */
#include "foundation/Timer.h"

#include <sys/time.h>

namespace zavra {

double GetTimeMs() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_usec) / 1000.0;
}

void Timer::Start() {
    stopped_ = false;
    running_ = true;
    startMs_ = GetTimeMs();
}

void Timer::Stop() {
    stopped_ = true;
    running_ = false;
    stopMs_ = GetTimeMs();
}

double Timer::GetElapsedMs() {
    if (!running_) {
        return 0.0;
    }
    stopMs_ = GetTimeMs();
    return stopMs_ - startMs_;
}

FrameTimer::FrameTimer() {
    timer.Start();
    last = timer.GetElapsedMs();
}

void FrameTimer::Tick() {
    const double t = timer.GetElapsedMs();
    delta = t - last;
    last = t;
}

void FrameTimer::SetTimes(double newTime, double newDelta) {
    time = newTime;
    delta = newDelta;
    // The next Tick measures from here: after newTime 500, a timer reading of 516 gives delta 16.
    last = newTime;
}

}  // namespace zavra
