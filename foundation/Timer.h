#pragma once
// Wall-clock timing in milliseconds: a stopwatch and the per-update delta
// timer. The clock is the system's wall clock, not monotonic: a clock change
// shows up as a jump in every timer.

namespace zavra {

// Milliseconds since the epoch, from the wall clock.
double GetTimeMs();

class Timer {
public:
    // Restarts the measurement in any state.
    void Start();
    void Stop();
    // While running: the milliseconds since Start (also remembered as the
    // stop time). A new or stopped timer reads 0.
    double GetElapsedMs();

    bool IsRunning() const { return running_; }
    bool IsStopped() const { return stopped_; }

private:
    double startMs_ = 0.0;
    double stopMs_ = 0.0;
    bool stopped_ = false;
    bool running_ = false;
};

// The time between two updates. Its owner stores the elapsed time in `time`
// before every Tick; the frame timer only reads and restores it.
class FrameTimer {
public:
    FrameTimer();

    void Tick();
    void SetTimes(double time, double delta);

    Timer timer;        // started at construction, never stopped
    double time = 0.0;  // owner's elapsed milliseconds
    double delta = 0.0; // milliseconds between the last two ticks
    double last = 0.0;  // elapsed milliseconds at the last tick
};

}  // namespace zavra
