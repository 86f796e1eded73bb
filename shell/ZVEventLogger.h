#pragma once
// Turns what happens in the shell into usage records: it listens to the
// shell's notifications (buttons, keys, gestures, loading, autoplay, full
// screen, links, videos, active time) and hands one record per event, with
// the common fields, to the structured logger. It never calls back into the
// components that post.
//
// Callbacks run on the posting thread: the main thread for input and
// timers, the frame thread for navigation, the end of loading, links and
// videos. The path step and length are therefore atomics; building a record
// touches nothing else that changes, and the logger's Log only queues it.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/NotificationCenter.h"
#include "shell/ZVStructuredLogger.h"
#include "shell/ZVTelemetry.h"

namespace zavra::shell {

// The program's version text.
inline constexpr const char* kAppVersion = "1.0";

// The operating system's language ("en_US", from LC_ALL, LC_MESSAGES or
// LANG; empty when none is set or it is "C"/"POSIX") and its version
// ("PRETTY_NAME" of os-release, else the kernel's name and release).
std::string CurrentOsLanguage();
std::string CurrentOsVersion();

class ZVEventLogger {
public:
    // `values` carries the metadata and ids; the language and versions not
    // set there are read from the system. Registers every observer.
    ZVEventLogger(ZVStructuredLogger& logger, ZVCommonFieldValues values,
                  platform::NotificationCenter& center = platform::NotificationCenter::Default());
    // Removes every observer; no callback runs after this returns.
    ~ZVEventLogger();
    ZVEventLogger(const ZVEventLogger&) = delete;
    ZVEventLogger& operator=(const ZVEventLogger&) = delete;

    void LogNextStep(const char* trigger);
    void LogPreviousStep(const char* trigger);
    void LogLoadingStarted();
    void LogLoadingFinished();
    void LogAutoplay(double intervalSeconds);
    void LogSettingsButtonPressed();
    void LogEnteredFullScreen();
    void LogExitedFullScreen();
    void LogSeekbar();
    void LogRotation();
    void LogZoom(const char* trigger);
    void LogPan();
    void LogActiveTime(double seconds);
    void LogURLOpening();
    void LogVideoOpening();

    // A record with the common fields, its time now.
    LogRecord LineWithCommonFields() const;
    // Adds "total_step_number" and "current_step_number".
    void AddPathInfo(LogRecord& record) const;

private:
    void Observe(const char* name, platform::NotificationCenter::Callback callback);
    // One record: the common fields, the path fields when asked, the three
    // event fields and at most one more field.
    void LogAction(const char* action, const char* object, const char* trigger, bool withPath,
                   const char* extraKey = nullptr, const std::string& extraValue = {});
    void LogStepAction(const char* action, const char* trigger);
    void LogFullScreen(const char* action);

    ZVStructuredLogger& logger_;
    ZVCommonFieldValues values_;
    platform::NotificationCenter& center_;
    std::atomic<int64_t> currentPathStep_{0};
    std::atomic<int64_t> pathLength_{0};
    std::vector<platform::NotificationCenter::Token> observerTokens_;
};

}  // namespace zavra::shell
