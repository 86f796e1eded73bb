#include "shell/ZVActivityMonitorApplication.h"

namespace zavra::shell {

ZVActivityMonitorApplication::ZVActivityMonitorApplication(RunLoop& loop, platform::NotificationCenter& center)
    : clock_(loop.GetClock()), center_(center) {
    // The handle dies with the monitor, so the timer never calls a dead one.
    activeTimeReportTimer_ = loop.ScheduleRepeating(kReportInterval, [this] { ReportActiveTime(); });
}

void ZVActivityMonitorApplication::SendEvent() {
    const double now = clock_.Now();
    // The first event only starts the measurement.
    if (sawEvent_) {
        const double gap = now - lastEventTimestamp_;
        if (gap < kMaxActiveGap) activeTime_ += gap;
    }
    sawEvent_ = true;
    lastEventTimestamp_ = now;
}

void ZVActivityMonitorApplication::ReportActiveTime() {
    center_.Post(kActiveTimeReportNotification, this, {{kActiveTimeKey, activeTime_}});
    activeTime_ = 0.0;
}

}  // namespace zavra::shell
