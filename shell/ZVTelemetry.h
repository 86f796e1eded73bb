#pragma once
// Usage telemetry as start-up assembles it: the web-service client over the
// token endpoint and the structured logger in the package's "logging"
// folder (1 MiB of archives at most, an upload every 10 seconds), plus the
// fields every record carries.
//
// Telemetry is off unless the user's settings name a token host: there is
// no built-in host and no built-in key. The setting lives in the user's
// settings file ($XDG_CONFIG_HOME/zavra/settings.json, key
// "telemetry_token_host"): a host name with an optional port (https is
// implied) or an origin "https://host[:port]"; plain http is taken only for
// the loopback interface. Main thread.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "shell/RunLoop.h"
#include "shell/ZVPortableZavraMetadata.h"
#include "shell/ZVService.h"
#include "shell/ZVStructuredLogger.h"

namespace zavra::shell {

inline constexpr const char* kTelemetryHostKey = "telemetry_token_host";
inline constexpr uint64_t kMaximumArchivedLogBytes = 1048576;
inline constexpr double kLogUploadInterval = 10.0;

struct ZVTelemetrySettings {
    std::string tokenHost;

    // The settings file's path under $XDG_CONFIG_HOME (or ~/.config).
    static std::string DefaultPath();
    // Missing or unreadable files give empty settings (telemetry off).
    static ZVTelemetrySettings Load(const std::string& path);
    // The token endpoint; empty when no host is set or it is not usable.
    std::optional<std::string> TokenEndpoint() const;
};

// What every record says about the package, the device and the program.
struct ZVCommonFieldValues {
    std::optional<ZVPortableZavraMetadata> metadata;
    std::optional<std::string> deviceId;
    std::optional<std::string> sessionId;
    std::optional<std::string> osVersion;
    std::optional<std::string> osLanguage;
    std::optional<std::string> appVersion;
};

// "yyyy-MM-dd HH:mm:ss.SSS" in local time, without a zone.
std::string StructuredLogDateString(std::chrono::system_clock::time_point time);

// The twelve common fields ("_category" "portable_zavra_structured",
// "platform" "linux", "client_datetime" now, then the package, id and
// version fields, null where a value is absent).
LogRecord CommonFields(const ZVCommonFieldValues& values,
                       std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

class ZVTelemetry {
public:
    // Null when the settings name no usable token host.
    static std::unique_ptr<ZVTelemetry> Start(const ZVTelemetrySettings& settings,
                                              const std::string& workingDirectory, RunLoop& loop);

    ZVStructuredLogger& Logger() { return *logger_; }
    ZVService& Service() { return *service_; }

private:
    ZVTelemetry(const std::string& endpoint, const std::string& workingDirectory, RunLoop& loop);
    std::unique_ptr<ZVService> service_;
    std::unique_ptr<ZVStructuredLogger> logger_;
};

}  // namespace zavra::shell
