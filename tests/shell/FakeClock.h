#pragma once
// A clock the test moves by hand, and a main loop on it.

#include <atomic>

#include "shell/Clock.h"
#include "shell/RunLoop.h"

namespace zavra::test {

// Read from any thread, as shell::Clock may be: the logger and the service
// read it on their queues while the test moves it on.
class FakeClock final : public shell::Clock {
public:
    double Now() const override { return now_.load(); }
    void Set(double seconds) { now_.store(seconds); }

private:
    std::atomic<double> now_{1000.0};
};

// A main loop whose time the test advances; each step runs what fell due.
struct FakeMainLoop {
    FakeClock clock;
    shell::RunLoop loop{clock};

    // Moves the clock forward in steps of at most `step` seconds, running the
    // loop after each, as a real main loop would.
    void Advance(double seconds, double step = 0.5) {
        const double end = clock.Now() + seconds;
        while (clock.Now() < end - 1e-9) {
            clock.Set(std::min(clock.Now() + step, end));
            loop.RunDue();
        }
    }
};

}  // namespace zavra::test
