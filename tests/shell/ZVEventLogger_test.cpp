// Usage records from the shell's notifications, end to end: posted
// notifications, the structured logger's files and an upload to a loopback
// telemetry service, whose body is read back as JSON.

#include "shell/ZVEventLogger.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "shell/ZVActivityMonitorApplication.h"
#include "shell/ZVNotifications.h"
#include "tests/foundation/TestFolder.h"
#include "tests/shell/FakeClock.h"
#include "tests/shell/TelemetryServer.h"

namespace zavra::shell {
namespace zvevent_logger_test {

using platform::NotificationCenter;
using platform::NotificationInfo;
using test::TestFolder;

// One event logger over its own notification centre, logging through
// telemetry to a loopback service.
struct LoggedSession {
    // The order of the members matters: the event logger uses telemetry's logger and the centre,
    // and telemetry uses the loop, the folder and the server. Destruction in reverse order takes
    // each user down before what it uses.
    test::TelemetryServer server;
    test::FakeMainLoop main;
    TestFolder folder;
    NotificationCenter center;
    std::unique_ptr<ZVTelemetry> telemetry;
    std::unique_ptr<ZVEventLogger> events;

    explicit LoggedSession(ZVCommonFieldValues values) {
        // Keeps what stands before "/api/" in the token endpoint, the scheme, host and port.
        // Without that part find returns npos and substr would keep the whole string.
        const std::string origin = server.TokenEndpoint().substr(0, server.TokenEndpoint().find("/api/"));
        telemetry = ZVTelemetry::Start(ZVTelemetrySettings{origin}, folder / "logging", main.loop);
        events = std::make_unique<ZVEventLogger>(telemetry->Logger(), std::move(values), center);
    }

    // The sender is this session, an object the event logger knows nothing about, so the records
    // also show that it listens without regard to the sender.
    void Post(const char* name, NotificationInfo info = {}) { center.Post(name, this, std::move(info)); }

    // Every record uploaded so far, after one upload interval.
    Json::Value Records() {
        main.Advance(10.0);
        // The fake clock makes the upload due, but the request reaches the loopback server in real
        // time, so the test has to wait for it.
        EXPECT_TRUE(test::WaitFor([&] { return !server.Uploads().empty(); }));
        Json::Value all(Json::arrayValue);
        for (const auto& upload : server.Uploads()) {
            Json::CharReaderBuilder builder;
            const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
            Json::Value body;
            EXPECT_TRUE(reader->parse(upload.body.data(), upload.body.data() + upload.body.size(), &body, nullptr))
                << upload.body;
            // An upload's body is an array of records. They are joined in order of arrival, which
            // lets tests match them by index to what they posted.
            for (const Json::Value& record : body) all.append(record);
        }
        return all;
    }
};

// A full set of common fields, each with a value of its own, so that two swapped fields would show
// up in the records.
ZVCommonFieldValues Values() {
    ZVCommonFieldValues values;
    ZVPortableZavraMetadata metadata;
    metadata.exporter = "desktop";
    metadata.exportID = "EXP";
    metadata.localID = "L1";
    metadata.oid = "O1";
    values.metadata = metadata;
    values.deviceId = "DEVICE";
    values.sessionId = "SESSION";
    return values;
}

// What a record holds beyond the common fields; "" for a key that must be
// absent.
using Fields = std::map<std::string, std::string>;

// Checks just the keys named, so a record may hold others. asString turns numbers into text, which
// lets one table of strings cover both kinds of value, and a missing key reads as an empty string
// and fails the comparison.
void ExpectFields(const Json::Value& record, const Fields& fields) {
    for (const auto& [key, value] : fields) {
        if (value.empty()) {
            EXPECT_FALSE(record.isMember(key)) << key;
        } else {
            EXPECT_EQ(record[key].asString(), value) << key;
        }
    }
}

TEST(EventLoggerTest, EveryNotificationBecomesItsRecord) {
    LoggedSession session(Values());
    struct Case {
        const char* notification;
        NotificationInfo info;
        Fields fields;
    };
    // Names the empty value that marks a key as absent in the rows below.
    const std::string none;
    // The rows depend on their order, since the logger carries state between them. The end of
    // loading sets the length to 10 and the step to 0, and navigation sets the step to 3, which
    // the next-step rows after it expect. Before the end of loading no length may appear. An
    // autoplay interval may be a double, an integer or missing, giving 4, 0 and 0. An active time
    // of 59.99999 becomes 60 while 12.5 keeps its fraction, so times are rounded, but not to whole
    // seconds.
    const std::vector<Case> cases = {
        {kZavraLoadingDidBeginNotification, {}, {{"_action", "load"}, {"object", "portable_zavra"}, {"trigger", "machine"}, {"status", "started"}, {"total_step_number", none}}},
        {kZavraLoadingDidEndNotification, {{kPathLengthKey, int64_t{10}}}, {{"_action", "load"}, {"object", "portable_zavra"}, {"trigger", "machine"}, {"status", "successful"}, {"total_step_number", "10"}, {"current_step_number", "0"}}},
        {kNextButtonDidPressNotification, {}, {{"_action", "next_step"}, {"object", "canvas"}, {"trigger", "button"}, {"total_step_number", "10"}, {"current_step_number", "0"}}},
        // Navigation is heard but not logged; later records carry its step.
        {kDidNavigateToPathStepNotification, {{kPathStepKey, int64_t{3}}}, {}},
        {kNextButtonDidPressNotification, {}, {{"_action", "next_step"}, {"trigger", "button"}, {"current_step_number", "3"}}},
        {kInteractionDidPressRightKeyNotification, {}, {{"_action", "next_step"}, {"object", "canvas"}, {"trigger", "keyboard"}, {"current_step_number", "3"}}},
        {kPreviousButtonDidPressNotification, {}, {{"_action", "previous_step"}, {"object", "canvas"}, {"trigger", "button"}, {"total_step_number", "10"}}},
        {kInteractionDidPressLeftKeyNotification, {}, {{"_action", "previous_step"}, {"trigger", "keyboard"}}},
        {kAutoplayDidChangeNotification, {{kAutoplayIntervalKey, 4.0}}, {{"_action", "modify"}, {"object", "auto_play"}, {"trigger", "button"}, {"status", "4"}, {"current_step_number", none}}},
        {kAutoplayDidChangeNotification, {{kAutoplayIntervalKey, int64_t{0}}}, {{"_action", "modify"}, {"status", "0"}}},
        {kAutoplayDidChangeNotification, {}, {{"_action", "modify"}, {"status", "0"}}},
        {kSettingsButtonDidPressNotification, {}, {{"_action", "click"}, {"object", "settings"}, {"trigger", "button"}}},
        {kWindowDidEnterFullScreenNotification, {}, {{"_action", "enter"}, {"object", "full_screen"}, {"trigger", "button"}}},
        {kWindowDidExitFullScreenNotification, {}, {{"_action", "leave"}, {"object", "full_screen"}, {"trigger", "button"}}},
        {kSeekbarDidChangeNotification, {}, {{"_action", "navigation"}, {"object", "seekbar"}, {"trigger", "click"}}},
        {kInteractionDidRotateNotification, {}, {{"_action", "rotate"}, {"object", "canvas"}, {"trigger", "touchpad"}}},
        {kInteractionDidDoubleClickNotification, {}, {{"_action", "zoom"}, {"object", "canvas"}, {"trigger", "double_tap"}}},
        {kInteractionDidMagnifyNotification, {}, {{"_action", "zoom"}, {"trigger", "pinch"}}},
        {kInteractionDidScrollWheelNotification, {}, {{"_action", "zoom"}, {"trigger", "scroll"}}},
        {kInteractionDidDragNotification, {}, {{"_action", "pan"}, {"object", "canvas"}, {"trigger", "dragdrop"}}},
        {kActiveTimeReportNotification, {{kActiveTimeKey, 12.5}}, {{"_action", "active_time"}, {"object", "viewer"}, {"trigger", "machine"}, {"active_time", "12.5"}, {"status", none}}},
        {kActiveTimeReportNotification, {{kActiveTimeKey, 59.99999}}, {{"active_time", "60"}}},
        {kDidOpenURLNotification, {}, {{"_action", "click_link"}, {"object", "link"}, {"trigger", "click"}}},
        {kDidOpenVideoNotification, {}, {{"_action", "click_video"}, {"object", "video"}, {"trigger", "click"}}},
    };
    // The pointers stay valid because the table is const and never grows.
    std::vector<const Case*> logged;
    for (const Case& c : cases) {
        session.Post(c.notification, c.info);
        // A row without fields is posted for its effect on later records and expects no record of
        // its own.
        if (!c.fields.empty()) logged.push_back(&c);
    }
    const Json::Value records = session.Records();
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(records.size(), logged.size());
    // Above the size at which a server may refuse a body labelled a form.
    EXPECT_GT(session.server.Uploads()[0].body.size(), 8192u);
    // regex_match has to cover the whole string, so a "T" between date and time, a zone at the end
    // or missing milliseconds would fail.
    const std::regex date(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})");
    for (Json::ArrayIndex i = 0; i < records.size(); ++i) {
        // The index tells apart rows that share a notification, such as the ones for autoplay.
        SCOPED_TRACE(std::string(logged[i]->notification) + " #" + std::to_string(i));
        const Json::Value& record = records[i];
        ExpectFields(record, logged[i]->fields);
        // The common fields, in every record.
        ExpectFields(record, {{"_category", "portable_zavra_structured"}, {"platform", "linux"}, {"exporter", "desktop"},
                              {"export_id", "EXP"}, {"zavra_local_id", "L1"}, {"zavra_oid", "O1"},
                              {"device_id", "DEVICE"}, {"session_id", "SESSION"}, {"app_version", kAppVersion}});
        EXPECT_TRUE(std::regex_match(record["client_datetime"].asString(), date)) << record["client_datetime"].asString();
        // The values depend on the machine running the test, so here it is enough that the keys
        // exist.
        EXPECT_TRUE(record.isMember("os_version"));
        EXPECT_TRUE(record.isMember("os_language"));
    }
}

TEST(EventLoggerTest, AbsentValuesAreNullAndNothingRunsAfterTheLoggerIsGone) {
    ZVCommonFieldValues values;  // no metadata, no device id
    values.sessionId = "S";
    LoggedSession session(values);
    session.Post(kZavraLoadingDidEndNotification, {});  // no length: 0
    session.Post(kSeekbarDidChangeNotification);
    // Destroying the event logger ends its observing, while telemetry lives on and can still
    // upload the two records already logged.
    session.events.reset();
    session.Post(kSeekbarDidChangeNotification);  // no observer is left
    const Json::Value records = session.Records();
    // Three notifications were posted after the session began; the last, sent once the logger was
    // gone, must leave no record.
    ASSERT_EQ(records.size(), 2u);
    for (const Json::Value& record : records) {
        for (const char* key : {"exporter", "export_id", "zavra_local_id", "zavra_oid", "device_id"}) {
            EXPECT_TRUE(record[key].isNull()) << key;
        }
    }
    // The first record is the end of loading: a missing length is reported as 0 and does not drop
    // the field.
    ExpectFields(records[0], {{"status", "successful"}, {"total_step_number", "0"}, {"current_step_number", "0"}});
}

TEST(EventLoggerTest, SystemFieldsComeFromTheEnvironment) {
    struct Case {
        const char* lcAll;
        const char* lang;
        const char* expected;
    };
    const char* oldAll = std::getenv("LC_ALL");
    const char* oldMessages = std::getenv("LC_MESSAGES");
    const char* oldLang = std::getenv("LANG");
    // setenv and unsetenv may invalidate the pointers getenv returned, so the texts are copied
    // before anything changes. Afterwards the old pointers serve only to tell whether a variable
    // was set.
    const std::string savedAll = oldAll ? oldAll : "", savedMessages = oldMessages ? oldMessages : "",
                      savedLang = oldLang ? oldLang : "";
    ::unsetenv("LC_MESSAGES");
    // An LC_ALL with text wins over LANG, as fr_CA does over de_DE; an empty one falls through to
    // LANG. The encoding and modifier after the dot are cut off, and the plain C locale names no
    // language, so it gives an empty result. LC_MESSAGES is unset beforehand to keep the machine's
    // own setting out of these rows.
    for (const Case& c : {Case{"", "de_DE.UTF-8", "de_DE"}, Case{"fr_CA.ISO-8859-1@x", "de_DE", "fr_CA"},
                          Case{"", "C.UTF-8", ""}, Case{"", "", ""}}) {
        ::setenv("LC_ALL", c.lcAll, 1);
        ::setenv("LANG", c.lang, 1);
        EXPECT_EQ(CurrentOsLanguage(), c.expected) << c.lcAll << " " << c.lang;
    }
    // A variable that was unset is removed again and not set to an empty text, so that later tests
    // in this process find the environment as it was.
    auto restore = [](const char* name, const char* old, const std::string& saved) {
        if (old) ::setenv(name, saved.c_str(), 1);
        else ::unsetenv(name);
    };
    restore("LC_ALL", oldAll, savedAll);
    restore("LC_MESSAGES", oldMessages, savedMessages);
    restore("LANG", oldLang, savedLang);
    EXPECT_FALSE(CurrentOsVersion().empty());
}

}  // namespace zvevent_logger_test
}  // namespace zavra::shell
