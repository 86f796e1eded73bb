// The main loop's timers and posted calls under a hand-moved clock.

#include "shell/RunLoop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/shell/FakeClock.h"

namespace zavra::shell {
namespace run_loop_test {

// The handle is kept in a local, since a timer lives only as long as its handle. The first firing
// comes a full period after scheduling: from 1000 that is 1010.
TEST(RunLoopTest, ARepeatingTimerFiresOncePerPeriodAndNeverInABurst) {
    test::FakeMainLoop main;
    std::vector<double> firings;
    TimerHandle timer = main.loop.ScheduleRepeating(10.0, [&] { firings.push_back(main.clock.Now()); });
    main.Advance(30.0, 1.0);
    EXPECT_EQ(firings, (std::vector<double>{1010.0, 1020.0, 1030.0}));
    // A pass 35 seconds late fires once, and the next firing keeps the beat.
    main.clock.Set(1065.0);
    main.loop.RunDue();
    EXPECT_EQ(firings.size(), 4u);
    // The late pass stood in for 1040, 1050 and 1060. The next firing falls at 1070, counted from
    // the original beat, not at 1075, ten seconds after the late one.
    main.Advance(5.0, 1.0);
    EXPECT_EQ(firings.back(), 1070.0);
    EXPECT_EQ(firings.size(), 5u);
}

TEST(RunLoopTest, DroppedOrInvalidatedTimersStopAlsoFromInsideAnotherTimer) {
    test::FakeMainLoop main;
    int once = 0;
    int second = 0;
    TimerHandle secondTimer;
    // Both timers are due at second 1. This one was scheduled first and invalidates the other
    // while the loop is firing, so the other must not run even though it is already due.
    TimerHandle first = main.loop.ScheduleOnce(1.0, [&] {
        ++once;
        secondTimer.Invalidate();
    });
    secondTimer = main.loop.ScheduleRepeating(1.0, [&] { ++second; });
    {
        TimerHandle dropped = main.loop.ScheduleRepeating(0.5, [&] { ADD_FAILURE() << "a dropped timer fired"; });
    }
    main.Advance(5.0);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(first.IsValid());
    // A negative answer means that no timer is left to wait for.
    EXPECT_LT(main.loop.SecondsUntilNextTimer(), 0.0);
}

TEST(RunLoopTest, CallsPostedFromOtherThreadsRunOnTheLoopInOrder) {
    test::FakeMainLoop main;
    std::vector<int> order;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) main.loop.Post([&order, i] { order.push_back(i); });
    });
    poster.join();
    EXPECT_TRUE(order.empty());
    // Zero means that posted work is waiting, so the loop must not sleep.
    EXPECT_EQ(main.loop.SecondsUntilNextTimer(), 0.0);
    main.loop.RunDue();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

}  // namespace run_loop_test
}  // namespace zavra::shell
