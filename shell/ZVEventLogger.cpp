/*
 * Turns shell notifications into records and hands them to the structured logger. The constructor
 * fills in what it can read from the system and then registers the observers. Their callbacks go
 * through the Log methods to LogAction, which starts from the common fields, adds the path fields
 * where asked and then the event's own. Navigation and the end of loading also update the stored
 * step and path length, so the path fields show the state last reported. The destructor drops the
 * observers before the members they use go away.
 */
#include "shell/ZVEventLogger.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "shell/ZVActivityMonitorApplication.h"
#include "shell/ZVNotifications.h"

namespace zavra::shell {

namespace {

// The format must take exactly one double. Text longer than 63 characters is cut to fit the
// buffer.
std::string Formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Path fields are 32-bit signed decimals.
std::string StepText(int64_t value) { return std::to_string(static_cast<int32_t>(value)); }

// The value of KEY="value" (or KEY=value) in an os-release file.
std::string OsReleaseValue(const std::string& path, const std::string& key) {
    // A file that cannot be opened needs no check of its own: the first getline fails and the
    // result is empty, as for a missing key.
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // The search is pinned to position 0 and includes the equals sign, so only the whole key
        // matches: NAME finds neither PRETTY_NAME= nor NAME_X=.
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string value = line.substr(key.size() + 1);
        // Quotes go only as a matching pair. The size test keeps a lone quote character, which is
        // both front and back, from being taken for one. Backslash escapes inside the quotes stay
        // as they are.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return {};
}

}  // namespace

std::string CurrentOsLanguage() {
    // The first variable that is set and not empty decides, even when it names no language: with
    // LC_ALL=C and LANG=de_DE the result is empty, not de_DE.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::string language(value);
        // "en_US.UTF-8@euro" → "en_US"
        language = language.substr(0, language.find_first_of(".@"));
        // Compared after the suffix is cut, so C.UTF-8 counts as C too.
        if (language == "C" || language == "POSIX") return {};
        return language;
    }
    return {};
}

std::string CurrentOsVersion() {
    // The second path is also tried when the first file exists but gives no name, since a missing
    // file, a missing key and an empty value all come back as an empty string.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        const std::string name = OsReleaseValue(path, "PRETTY_NAME");
        if (!name.empty()) return name;
    }
    struct utsname system {};
    if (::uname(&system) == 0) return std::string(system.sysname) + " " + system.release;
    return {};
}

ZVEventLogger::ZVEventLogger(ZVStructuredLogger& logger, ZVCommonFieldValues values,
                             platform::NotificationCenter& center)
    : logger_(logger), values_(std::move(values)), center_(center) {
    // Values given by the caller win over the system's. When the system yields nothing either, the
    // field stays unset rather than becoming an empty string.
    if (!values_.osLanguage) {
        const std::string language = CurrentOsLanguage();
        if (!language.empty()) values_.osLanguage = language;
    }
    if (!values_.osVersion) {
        const std::string version = CurrentOsVersion();
        if (!version.empty()) values_.osVersion = version;
    }
    if (!values_.appVersion) values_.appVersion = kAppVersion;

    using platform::Notification;
    // Registration comes after the values are complete: a callback may run on another thread as
    // soon as its observer exists, and it reads values_ without a lock.
    Observe(kNextButtonDidPressNotification, [this](const Notification&) { LogNextStep("button"); });
    Observe(kInteractionDidPressRightKeyNotification, [this](const Notification&) { LogNextStep("keyboard"); });
    Observe(kPreviousButtonDidPressNotification, [this](const Notification&) { LogPreviousStep("button"); });
    Observe(kInteractionDidPressLeftKeyNotification, [this](const Notification&) { LogPreviousStep("keyboard"); });
    Observe(kZavraLoadingDidBeginNotification, [this](const Notification&) { LogLoadingStarted(); });
    Observe(kZavraLoadingDidEndNotification, [this](const Notification& n) {
        // Both numbers are stored before the record is made, so the "successful" record already
        // carries the new path's length and step 0, not those of the path shown before.
        pathLength_ = n.IntegerValue(kPathLengthKey);
        currentPathStep_ = 0;
        LogLoadingFinished();
    });
    Observe(kAutoplayDidChangeNotification,
            [this](const Notification& n) { LogAutoplay(n.NumberValue(kAutoplayIntervalKey)); });
    Observe(kSettingsButtonDidPressNotification, [this](const Notification&) { LogSettingsButtonPressed(); });
    Observe(kWindowDidEnterFullScreenNotification, [this](const Notification&) { LogEnteredFullScreen(); });
    Observe(kWindowDidExitFullScreenNotification, [this](const Notification&) { LogExitedFullScreen(); });
    Observe(kSeekbarDidChangeNotification, [this](const Notification&) { LogSeekbar(); });
    Observe(kInteractionDidRotateNotification, [this](const Notification&) { LogRotation(); });
    Observe(kInteractionDidDoubleClickNotification, [this](const Notification&) { LogZoom("double_tap"); });
    Observe(kInteractionDidMagnifyNotification, [this](const Notification&) { LogZoom("pinch"); });
    Observe(kInteractionDidScrollWheelNotification, [this](const Notification&) { LogZoom("scroll"); });
    Observe(kInteractionDidDragNotification, [this](const Notification&) { LogPan(); });
    Observe(kActiveTimeReportNotification,
            [this](const Notification& n) { LogActiveTime(n.NumberValue(kActiveTimeKey)); });
    Observe(kDidOpenURLNotification, [this](const Notification&) { LogURLOpening(); });
    Observe(kDidOpenVideoNotification, [this](const Notification&) { LogVideoOpening(); });
    // Writes no record of its own; it only keeps the step for later records. A next_step or
    // previous_step record is made when the button or key is reported, so it may still carry the
    // step being left.
    Observe(kDidNavigateToPathStepNotification,
            [this](const Notification& n) { currentPathStep_ = n.IntegerValue(kPathStepKey); });
}

// The callbacks capture this, so the observers have to be gone before any member is destroyed.
ZVEventLogger::~ZVEventLogger() {
    // Dropping a token waits for a delivery to it on another thread.
    observerTokens_.clear();
}

void ZVEventLogger::Observe(const char* name, platform::NotificationCenter::Callback callback) {
    // The token is kept because dropping it removes the observer. The vector has no lock; it grows
    // only during construction.
    observerTokens_.push_back(center_.AddObserver(name, nullptr, std::move(callback)));
}

LogRecord ZVEventLogger::LineWithCommonFields() const { return CommonFields(values_); }

void ZVEventLogger::AddPathInfo(LogRecord& record) const {
    // StepText keeps the low 32 bits of the 64-bit count, so 4294967301 would be written as 5.
    record["total_step_number"] = StepText(pathLength_.load());
    record["current_step_number"] = StepText(currentPathStep_.load());
}

void ZVEventLogger::LogAction(const char* action, const char* object, const char* trigger, bool withPath,
                              const char* extraKey, const std::string& extraValue) {
    LogRecord record = LineWithCommonFields();
    if (withPath) AddPathInfo(record);
    record["_action"] = action;
    record["object"] = object;
    record["trigger"] = trigger;
    // A null extraKey means no further field, and extraValue is then ignored.
    if (extraKey) record[extraKey] = extraValue;
    logger_.Log(record);
}

void ZVEventLogger::LogStepAction(const char* action, const char* trigger) {
    LogAction(action, "canvas", trigger, true);
}

void ZVEventLogger::LogNextStep(const char* trigger) { LogStepAction("next_step", trigger); }
void ZVEventLogger::LogPreviousStep(const char* trigger) { LogStepAction("previous_step", trigger); }
// Goes without the path fields, because until loading ends they still describe the previous path.
void ZVEventLogger::LogLoadingStarted() { LogAction("load", "portable_zavra", "machine", false, "status", "started"); }
void ZVEventLogger::LogLoadingFinished() {
    LogAction("load", "portable_zavra", "machine", true, "status", "successful");
}
void ZVEventLogger::LogAutoplay(double intervalSeconds) {
    // %g drops trailing zeros and keeps six significant digits: 3.0 is written as 3 and 2.5 as
    // 2.5.
    LogAction("modify", "auto_play", "button", false, "status", Formatted("%g", intervalSeconds));
}
void ZVEventLogger::LogSettingsButtonPressed() { LogAction("click", "settings", "button", false); }
void ZVEventLogger::LogFullScreen(const char* action) { LogAction(action, "full_screen", "button", false); }
void ZVEventLogger::LogEnteredFullScreen() { LogFullScreen("enter"); }
void ZVEventLogger::LogExitedFullScreen() { LogFullScreen("leave"); }
void ZVEventLogger::LogSeekbar() { LogAction("navigation", "seekbar", "click", false); }
void ZVEventLogger::LogRotation() { LogAction("rotate", "canvas", "touchpad", false); }
void ZVEventLogger::LogZoom(const char* trigger) { LogAction("zoom", "canvas", trigger, false); }
void ZVEventLogger::LogPan() { LogAction("pan", "canvas", "dragdrop", false); }
void ZVEventLogger::LogActiveTime(double seconds) {
    LogAction("active_time", "viewer", "machine", false, "active_time", Formatted("%g", seconds));
}
void ZVEventLogger::LogURLOpening() { LogAction("click_link", "link", "click", false); }
void ZVEventLogger::LogVideoOpening() { LogAction("click_video", "video", "click", false); }

}  // namespace zavra::shell
