/*
 * Checks the time source, Timer and FrameTimer against real sleeps. Lower bounds follow from the
 * sleep length, while upper bounds depend on how soon the thread runs again, so they are kept
 * wide.
 */
#include "foundation/Timer.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <chrono>
#include <thread>

namespace zavra {
namespace timer_test {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(Timer, TimeSourceAgreesWithTheSystemClock) {
    const double ours = GetTimeMs();
    const double system = std::chrono::duration<double, std::milli>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(ours, system, 50.0);
}

TEST(Timer, NewAndStoppedTimersReadZero) {
    Timer timer;
    EXPECT_EQ(timer.GetElapsedMs(), 0.0);
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_FALSE(timer.IsStopped());
    timer.Stop();  // stopping a new timer is allowed
    EXPECT_TRUE(timer.IsStopped());
    EXPECT_EQ(timer.GetElapsedMs(), 0.0);
    timer.Start();
    SleepMs(5);
    timer.Stop();
    EXPECT_EQ(timer.GetElapsedMs(), 0.0);
}

TEST(Timer, RunningTimerMeasuresAndRestarts) {
    Timer timer;
    timer.Start();
    EXPECT_TRUE(timer.IsRunning());
    SleepMs(20);
    const double first = timer.GetElapsedMs();
    const double second = timer.GetElapsedMs();
    // The limit lies 1 ms under the sleep because sleep_for and the timer may read different
    // clocks.
    EXPECT_GE(first, 19.0);
    EXPECT_GE(second, first);
    timer.Start();
    // Had Start kept the old starting point, this reading could not be below the first one.
    EXPECT_LT(timer.GetElapsedMs(), first);
}

TEST(FrameTimer, TickMeasuresTheTimeBetweenTicks) {
    FrameTimer frame;
    EXPECT_EQ(frame.delta, 0.0);
    SleepMs(15);
    frame.Tick();
    EXPECT_GE(frame.delta, 14.0);
    frame.Tick();
    // Ticking again at once shows that delta counts from the previous tick; counted from
    // construction it would still be at least 14.
    EXPECT_LT(frame.delta, 10.0);
    EXPECT_GE(frame.delta, 0.0);
    frame.SetTimes(500.0, 16.0);
    EXPECT_EQ(frame.time, 500.0);
    EXPECT_EQ(frame.delta, 16.0);
    EXPECT_EQ(frame.last, 500.0);
}

}  // namespace timer_test
}  // namespace zavra
