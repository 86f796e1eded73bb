// Telemetry as start-up assembles it: off unless a token host is set, and
// records with the common fields end to end through a loopback service.

#include "shell/ZVTelemetry.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <regex>

#include "tests/foundation/TestFolder.h"
#include "tests/shell/FakeClock.h"
#include "tests/shell/TelemetryServer.h"

namespace zavra::shell {
namespace zvtelemetry_test {

using test::TestFolder;

// A bare host gets https in front, and the fixed path is added to the result. The setting may hold
// a scheme, host and port but nothing after them: with "evil.example#" the added path would turn
// into a fragment. Plain http passes for loopback alone.
TEST(TelemetrySettingsTest, OnlyAConfiguredUsableHostSwitchesTelemetryOn) {
    const struct {
        const char* host;
        std::optional<std::string> endpoint;
    } cases[] = {
        {"", std::nullopt},
        {"telemetry.example", "https://telemetry.example/api/token/log/json/"},
        {"telemetry.example:8443", "https://telemetry.example:8443/api/token/log/json/"},
        {"https://telemetry.example", "https://telemetry.example/api/token/log/json/"},
        {"http://telemetry.example", std::nullopt},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/api/token/log/json/"},
        {"telemetry.example/other/path?x=1", std::nullopt},
        {"evil.example#", std::nullopt},
    };
    for (const auto& c : cases) {
        ZVTelemetrySettings settings{c.host};
        EXPECT_EQ(settings.TokenEndpoint(), c.endpoint) << c.host;
    }
    test::FakeMainLoop main;
    TestFolder folder;
    // Default settings have no host, so Start returns null, as it does for a host it can't use.
    // Callers have to check for null before they log.
    EXPECT_EQ(ZVTelemetry::Start(ZVTelemetrySettings{}, folder / "logging", main.loop), nullptr);
    EXPECT_EQ(ZVTelemetry::Start(ZVTelemetrySettings{"http://telemetry.example"}, folder / "logging", main.loop),
              nullptr);
}

// A broken file and a missing one both give an empty host, which leaves telemetry off instead of
// stopping start-up.
TEST(TelemetrySettingsTest, TheHostComesFromTheUsersSettingsFile) {
    TestFolder folder;
    test::WriteBytes(folder / "settings.json", R"({"telemetry_token_host":"telemetry.example","other":1})");
    test::WriteBytes(folder / "broken.json", R"({"telemetry_token_host":)");
    EXPECT_EQ(ZVTelemetrySettings::Load(folder / "settings.json").tokenHost, "telemetry.example");
    EXPECT_EQ(ZVTelemetrySettings::Load(folder / "broken.json").tokenHost, "");
    EXPECT_EQ(ZVTelemetrySettings::Load(folder / "missing.json").tokenHost, "");
    ::setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
    // The path follows XDG_CONFIG_HOME, which the line above sets for the whole process and which
    // stays set after this test.
    EXPECT_EQ(ZVTelemetrySettings::DefaultPath(), folder / "zavra/settings.json");
}

TEST(CommonFieldsTest, EveryRecordSaysWhoAndWhereWithPlatformLinux) {
    ZVCommonFieldValues values;
    // The values go by position: the second is the export id, left out here to show how an absent
    // one is recorded.
    values.metadata = ZVPortableZavraMetadata{"desktop", std::nullopt, "L1", "O1", "Title", true, false};
    values.deviceId = "DEVICE";
    values.sessionId = "SESSION";
    values.appVersion = "1.0";
    const LogRecord record = CommonFields(values);
    // The exact count makes an added or dropped field fail here, so a change to the common fields
    // has to change this number too.
    EXPECT_EQ(record.size(), 12u);
    EXPECT_EQ(record.at("_category"), "portable_zavra_structured");
    EXPECT_EQ(record.at("platform"), "linux");
    EXPECT_EQ(record.at("exporter"), "desktop");
    EXPECT_EQ(record.at("export_id"), std::nullopt);  // absent in the metadata: null
    EXPECT_EQ(record.at("zavra_local_id"), "L1");
    EXPECT_EQ(record.at("zavra_oid"), "O1");
    EXPECT_EQ(record.at("device_id"), "DEVICE");
    EXPECT_EQ(record.at("session_id"), "SESSION");
    // Nothing set this value, yet the key must exist, since at() throws for a missing one. Unknown
    // values are recorded as null, not left out.
    EXPECT_EQ(record.at("os_version"), std::nullopt);
    EXPECT_EQ(record.at("app_version"), "1.0");
    EXPECT_TRUE(std::regex_match(*record.at("client_datetime"),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})")));
    // Without any metadata the keys that come from it are still there, as null.
    EXPECT_EQ(CommonFields(ZVCommonFieldValues{}).at("exporter"), std::nullopt);
}

TEST(CommonFieldsTest, DatesAreLocalTimeWithThreeFiguresOfMilliseconds) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // This moment is 22:13:20 UTC on 14 November 2023, and the zone was set to UTC above so that
    // local time is known. Seven milliseconds must be padded to "007"; unpadded, ".7" would read
    // as 700.
    const auto time = std::chrono::system_clock::from_time_t(1700000000) + std::chrono::milliseconds(7);
    EXPECT_EQ(StructuredLogDateString(time), "2023-11-14 22:13:20.007");
}

TEST(TelemetryTest, RecordsReachTheServiceWithTheirCommonFields) {
    test::TelemetryServer server;
    test::FakeMainLoop main;
    TestFolder folder;
    // The test server speaks plain http on the loopback interface.
    const std::string origin = server.TokenEndpoint().substr(0, server.TokenEndpoint().find("/api/"));
    auto telemetry = ZVTelemetry::Start(ZVTelemetrySettings{origin}, folder / "logging", main.loop);
    ASSERT_NE(telemetry, nullptr);
    ZVCommonFieldValues values;
    values.sessionId = "S";
    LogRecord record = CommonFields(values);
    // The action is the caller's own field, added to the common ones in the same flat record.
    record["_action"] = "next_step";
    telemetry->Logger().Log(record);
    // Logging alone sends nothing. The upload pass hangs on the main loop's timer, so the fake
    // clock has to move on, and the wait below covers the transfer itself, which takes real time.
    main.Advance(10.0);  // one upload interval
    ASSERT_TRUE(test::WaitFor([&] { return !server.Uploads().empty(); }));
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value body;
    const std::string text = server.Uploads()[0].body;
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &body, nullptr));
    // The upload is an array even for a single record.
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0]["platform"].asString(), "linux");
    EXPECT_EQ(body[0]["_action"].asString(), "next_step");
    // No device id was set in the values, and it arrives as a JSON null, not as an empty string.
    EXPECT_TRUE(body[0]["device_id"].isNull());
}

}  // namespace zvtelemetry_test
}  // namespace zavra::shell
