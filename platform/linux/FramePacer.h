#pragma once
// Keeps a loop that shows one frame per pass to the display's pace. Where
// buffer swaps wait for the display's refresh (vsync), the swap itself paces
// the loop; where they do not (a virtual X server, remote X, drivers without
// vsync), a loop that draws as fast as it can keeps a core busy with frames
// nobody sees. After each frame shown, the pacer says how long the loop
// waits before its next pass.
//
// Without vsync the passes keep to a schedule of one per refresh period:
// a wait that overshoots a little does not slow the pace, and a loop that
// falls behind starts a new schedule instead of catching up with a burst of
// frames. With vsync the pacer only guards against swaps that return at
// once after all (some drivers skip the wait for a hidden window): passes
// start at least three quarters of a period apart, which never delays a
// frame that vsync paces.

#include <chrono>

namespace zavra::platform {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;
    // The rate assumed where the display does not tell its own.
    static constexpr double kDefaultRefreshRate = 60.0;

    // Refresh rate in Hz; 0 or less (unknown) is the default rate.
    void SetRefreshRate(double hertz);
    double RefreshRate() const { return refreshRate_; }
    // Whether buffer swaps wait for the display's refresh.
    void SetVsync(bool vsync) { vsync_ = vsync; }
    bool HasVsync() const { return vsync_; }

    // A frame was shown at `now`: how long to wait before the next pass.
    Clock::duration FrameShown(Clock::time_point now);

private:
    double refreshRate_ = kDefaultRefreshRate;
    bool vsync_ = false;
    // The earliest start of the next pass; none before the first frame.
    Clock::time_point due_{};
    bool started_ = false;
};

}  // namespace zavra::platform
