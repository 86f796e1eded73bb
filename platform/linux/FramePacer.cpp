/*
 * Each shown frame moves one stored due time forward; the caller does the waiting.
 */
#include "platform/linux/FramePacer.h"

#include <algorithm>

namespace zavra::platform {

void FramePacer::SetRefreshRate(double hertz) { refreshRate_ = hertz > 0.0 ? hertz : kDefaultRefreshRate; }

FramePacer::Clock::duration FramePacer::FrameShown(Clock::time_point now) {
    const Clock::time_point start = started_ ? std::max(due_, now) : now;
    started_ = true;
    const double share = vsync_ ? 0.75 : 1.0;
    // At 60 Hz without vsync, due at 16.7 ms: shown at 10 waits 6.7, shown at 20 waits nothing.
    due_ = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(share / refreshRate_));
    return start - now;
}

}  // namespace zavra::platform
