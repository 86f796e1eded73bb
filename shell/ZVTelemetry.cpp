/*
 * Turns the user's settings into a running telemetry service and supplies the fields shared by its
 * records. Control runs one way: Load reads the host text, TokenEndpoint turns it into a checked
 * address or nothing, and Start builds the client and logger only from such an address. Bad
 * settings therefore end in a null object, with no exception thrown here. CommonFields stands
 * apart from that path and depends only on the values and time passed in.
 */
#include "shell/ZVTelemetry.h"

#include <json/value.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

#include "foundation/Log.h"
#include "shell/JsonText.h"
#include "shell/ShellLog.h"

namespace zavra::shell {

namespace {

// Host names and ports: letters, digits, ".", "-", ":" (port), and the
// brackets of an IPv6 literal; nothing that could start a path or a query.
bool IsHostAndPort(const std::string& text) {
    // all_of is true for an empty range, so emptiness is tested separately. The unsigned char
    // parameter matters because isalnum is undefined for negative values, which bytes above 127
    // can be as plain char.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

}  // namespace

std::string ZVTelemetrySettings::DefaultPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // Only an absolute path counts: an unset, empty or relative value such as "conf" falls back to
    // the home folder.
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : "") + "/.config";
    }
    return base + "/zavra/settings.json";
}

ZVTelemetrySettings ZVTelemetrySettings::Load(const std::string& path) {
    ZVTelemetrySettings settings;
    std::ifstream file(path, std::ios::binary);
    if (!file) return settings;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Json::Value root;
    std::string error;
    // A missing file returned silently above; a file that is present but is not a JSON object is
    // logged, so a typing error can be noticed.
    if (!ParseJsonText(text, root, error) || !root.isObject()) {
        Log(kLogWarn, kLogTagShell, StringFormat("Ignoring the settings in '%s': %s", path, error));
        return settings;
    }
    // A missing key reads as null, so it leaves the host empty just as a number or other
    // non-string value does.
    if (root[kTelemetryHostKey].isString()) settings.tokenHost = root[kTelemetryHostKey].asString();
    return settings;
}

std::optional<std::string> ZVTelemetrySettings::TokenEndpoint() const {
    if (tokenHost.empty()) return std::nullopt;
    std::string origin = tokenHost;
    std::string host = origin;
    for (const char* scheme : {"https://", "http://"}) {
        if (origin.rfind(scheme, 0) == 0) host = origin.substr(std::char_traits<char>::length(scheme));
    }
    if (host == origin) origin = "https://" + host;
    if (!IsHostAndPort(host)) return std::nullopt;
    const std::string endpoint = origin + kTokenEndpointPath;
    if (!IsAllowedServiceUrl(endpoint)) return std::nullopt;
    return endpoint;
}

std::string StructuredLogDateString(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    // The remainder is the part within the second: 1700000000045 ms gives 45, which is padded to
    // ".045".
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    char result[40];
    std::snprintf(result, sizeof result, "%s.%03d", text, int(millis < 0 ? millis + 1000 : millis));
    return result;
}

LogRecord CommonFields(const ZVCommonFieldValues& values, std::chrono::system_clock::time_point now) {
    const auto& m = values.metadata;
    // Picks a metadata member by pointer, so absent metadata and an absent member both give null
    // and the key still appears in the record.
    auto field = [&](std::optional<std::string> ZVPortableZavraMetadata::*member) -> std::optional<std::string> {
        return m ? (*m).*member : std::nullopt;
    };
    return LogRecord{
        {"_category", "portable_zavra_structured"},
        {"platform", "linux"},
        {"client_datetime", StructuredLogDateString(now)},
        {"exporter", field(&ZVPortableZavraMetadata::exporter)},
        {"export_id", field(&ZVPortableZavraMetadata::exportID)},
        {"device_id", values.deviceId},
        {"session_id", values.sessionId},
        {"zavra_oid", field(&ZVPortableZavraMetadata::oid)},
        {"zavra_local_id", field(&ZVPortableZavraMetadata::localID)},
        {"os_version", values.osVersion},
        {"os_language", values.osLanguage},
        {"app_version", values.appVersion},
    };
}

std::unique_ptr<ZVTelemetry> ZVTelemetry::Start(const ZVTelemetrySettings& settings,
                                                const std::string& workingDirectory, RunLoop& loop) {
    const std::optional<std::string> endpoint = settings.TokenEndpoint();
    if (!endpoint) {
        // An empty host is the normal "off" state and stays quiet; only a host that was set but
        // refused earns a warning.
        if (!settings.tokenHost.empty()) {
            Log(kLogWarn, kLogTagShell,
                StringFormat("Telemetry stays off: '%s' is no https token host", settings.tokenHost));
        }
        return nullptr;
    }
    // The constructor is private, so make_unique could not call it.
    return std::unique_ptr<ZVTelemetry>(new ZVTelemetry(*endpoint, workingDirectory, loop));
}

// The logger keeps using the service, so service_ must stay declared before logger_: members are
// built in that order and destroyed in reverse, which ends the logger first.
ZVTelemetry::ZVTelemetry(const std::string& endpoint, const std::string& workingDirectory, RunLoop& loop)
    : service_(std::make_unique<ZVService>(endpoint, loop.GetClock())),
      logger_(std::make_unique<ZVStructuredLogger>(*service_, workingDirectory, kMaximumArchivedLogBytes,
                                                   kLogUploadInterval, loop)) {}

}  // namespace zavra::shell
