#pragma once
// Measures how long the user actively uses the viewer and reports it once a
// minute for telemetry. The main loop hands it every event it dispatches
// (input, window and application events alike); the gaps between
// consecutive events that are shorter than one minute add up to the active
// time. Every 60 seconds, from creation on, it posts
// "ZVActiveTimeReportNotification" with "ZVActiveTimeKey" (the active seconds
// since the last report, a double, also when 0) and starts counting afresh.
// Main thread only; the timer runs on the main loop's RunLoop.

#include "platform/linux/NotificationCenter.h"
#include "shell/RunLoop.h"

namespace zavra::shell {

inline constexpr const char* kActiveTimeReportNotification = "ZVActiveTimeReportNotification";
inline constexpr const char* kActiveTimeKey = "ZVActiveTimeKey";

class ZVActivityMonitorApplication {
public:
    static constexpr double kReportInterval = 60.0;
    // Gaps of this length or longer are pauses, not activity.
    static constexpr double kMaxActiveGap = 60.0;

    ZVActivityMonitorApplication(RunLoop& loop,
                                 platform::NotificationCenter& center = platform::NotificationCenter::Default());
    ZVActivityMonitorApplication(const ZVActivityMonitorApplication&) = delete;
    ZVActivityMonitorApplication& operator=(const ZVActivityMonitorApplication&) = delete;

    // Called after the main loop has dispatched an event.
    void SendEvent();
    // Posts the report and starts counting afresh (the timer calls it).
    void ReportActiveTime();

    double ActiveTime() const { return activeTime_; }

private:
    const Clock& clock_;
    platform::NotificationCenter& center_;
    double lastEventTimestamp_ = 0.0;
    bool sawEvent_ = false;
    double activeTime_ = 0.0;
    TimerHandle activeTimeReportTimer_;
};

}  // namespace zavra::shell
