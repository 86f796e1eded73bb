// Active time under a hand-moved clock: only gaps under a minute count, and
// a report goes out every 60 seconds whether or not anything happened.

#include "shell/ZVActivityMonitorApplication.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/shell/FakeClock.h"

namespace zavra::shell {
namespace zvactivity_monitor_application_test {

class ActivityMonitorTest : public ::testing::Test {
protected:
    ActivityMonitorTest() {
        token = center.AddObserver(kActiveTimeReportNotification, &monitor, [this](const platform::Notification& n) {
            reports.push_back(n.NumberValue(kActiveTimeKey));
            reportTimes.push_back(main.clock.Now() - 1000.0);
        });
    }

    // Events at the given seconds after start (in order), then the clock
    // runs to `until`.
    void EventsAt(const std::vector<double>& times, double until) {
        for (double t : times) {
            main.Advance(1000.0 + t - main.clock.Now(), 0.25);
            monitor.SendEvent();
        }
        main.Advance(1000.0 + until - main.clock.Now(), 0.25);
    }

    test::FakeMainLoop main;
    platform::NotificationCenter center;
    ZVActivityMonitorApplication monitor{main.loop, center};
    platform::NotificationCenter::Token token;
    std::vector<double> reports;
    std::vector<double> reportTimes;
};

TEST_F(ActivityMonitorTest, AddsGapsUnderAMinuteAndReportsEveryMinute) {
    // Events 10 seconds apart for 30 seconds, then nothing.
    EventsAt({5.0, 15.0, 25.0, 35.0}, 150.0);
    EXPECT_EQ(reportTimes, (std::vector<double>{60.0, 120.0}));
    EXPECT_EQ(reports, (std::vector<double>{30.0, 0.0}));
}

TEST_F(ActivityMonitorTest, PausesOfAMinuteOrMoreAddNothing) {
    const struct {
        std::vector<double> events;
        double active;
    } cases[] = {
        {{1.0, 59.0}, 58.0},
        {{0.0, 60.0}, 0.0},          // exactly a minute is a pause
        {{0.0, 59.999}, 59.999},
        {{0.0, 10.0, 80.0, 85.0}, 10.0 + 5.0},  // the long gap spans a report
    };
    for (const auto& c : cases) {
        test::FakeMainLoop loop;
        platform::NotificationCenter hub;
        ZVActivityMonitorApplication fresh(loop.loop, hub);
        double reported = 0.0;
        auto t = hub.AddObserver(kActiveTimeReportNotification, nullptr,
                                 [&](const platform::Notification& n) { reported += n.NumberValue(kActiveTimeKey); });
        for (double at : c.events) {
            loop.Advance(1000.0 + at - loop.clock.Now(), 0.25);
            fresh.SendEvent();
        }
        loop.Advance(1000.0 + 180.0 - loop.clock.Now(), 0.25);
        EXPECT_NEAR(reported, c.active, 1e-9) << c.events.size() << " events";
    }
}

TEST_F(ActivityMonitorTest, ReportsComeEvenWithoutEvents) {
    main.Advance(180.0);
    EXPECT_EQ(reports, (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(reportTimes, (std::vector<double>{60.0, 120.0, 180.0}));
}

}  // namespace zvactivity_monitor_application_test
}  // namespace zavra::shell
