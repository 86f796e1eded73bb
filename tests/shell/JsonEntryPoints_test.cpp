// Every reader of JSON from outside the program, fed hostile text: nesting
// past the parser's bound, numbers past what the settings hold, bytes that are
// not UTF-8 and a 10 MB string, each in the members the reader reads. Text
// that is not JSON as the bounded parser reads it (too deep, not UTF-8) is
// refused the way each reader refuses a broken file or reply; valid JSON,
// however large its numbers or strings, is read without throwing, in bounded
// time, and what the reader keeps of it is sound.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>

#include "foundation/Config.h"
#include "foundation/FileAccess.h"
#include "foundation/HTTPRequest.h"
#include "foundation/JSONRequest.h"
#include "shell/ZVPortableZavraMetadata.h"
#include "shell/ZVService.h"
#include "shell/ZVStructuredLogger.h"
#include "shell/ZVTelemetry.h"
#include "tests/foundation/MessageCapture.h"
#include "tests/foundation/Sanitized.h"
#include "tests/foundation/TestFolder.h"
#include "viewer/SoundManager.h"
#include "viewer/ViewerApp.h"
#include "viewer/ZavraViewerConfig.h"
#include "viewer/assets/AssetUrls.h"

namespace zavra::shell {
namespace json_entry_points_test {

std::string WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

// An entry point: builds its text around the hostile value `v` (placed where
// the reader looks) and reads it; true when the reader took the text, false
// when it refused it, after checking what it kept. `refusal` is the message
// or the error a refusal gives. A reader of a package file refuses a file
// past its role's size before it parses anything: `largestFile` is that
// size (0 for text that is not read from a package file).
struct EntryPoint {
    const char* name;
    const char* refusal;
    std::function<bool(const std::string& v, const std::string& scratch, std::string& said)> read;
    int64_t largestFile = 0;
};

const std::vector<EntryPoint>& EntryPoints() {
    static const std::vector<EntryPoint> points = {
        {"saved state", "",
         [](const std::string& v, const std::string&, std::string&) {
             Json::Value root;
             if (!viewer::ViewerApp::ParseSavedState(R"({"app": {"sounds": )" + v + ", \"x\": " + v + "}}", root))
                 return false;
             viewer::SoundManager sounds;
             sounds.RestoreState(root["app"]);
             return true;
         }},
        {"package metadata", "",
         [](const std::string& v, const std::string& scratch, std::string& said) {
             const std::string path = WriteFile(scratch + "/zavra.json", R"({"export_id": )" + v + R"(, "title": )" +
                                                                              v + R"(, "has_voice_over": )" + v + "}");
             const auto metadata = LoadMetadataAtPath(path, said);
             EXPECT_TRUE(IsSafePackageId(PackageIdFor(metadata)));
             return metadata.has_value();
         },
         MaxFileBytes(FileRole::Metadata)},
        {"viewer configuration", "Config file parsing failed",
         [](const std::string& v, const std::string&, std::string&) {
             Json::Value config;
             const bool parsed = ParseConfig(config, R"({"viewer.camera.pan.spring_factor": )" + v +
                                                         R"(, "viewer.navigation.fly_to_speed": )" + v +
                                                         R"(, "viewer.gestures.drag.minimum_distance": )" + v +
                                                         R"(, "viewer.assets.disable_download": )" + v + "}");
             ZavraViewerConfig settings;
             settings.Load(config);
             const ZavraViewerConfig defaults;
             // Speeds divide durations: they stay positive and finite; a
             // value of another type leaves a setting's default.
             EXPECT_GT(settings.flyToSpeed, 0.0f);
             EXPECT_TRUE(std::isfinite(settings.flyToSpeed));
             EXPECT_EQ(settings.dragMinimumDistance, defaults.dragMinimumDistance);
             EXPECT_EQ(settings.disableDownload, defaults.disableDownload);
             return parsed;
         }},
        {"settings", "Ignoring the settings",
         [](const std::string& v, const std::string& scratch, std::string& said) {
             zavra::test::MessageCapture log;
             const std::string path = WriteFile(scratch + "/settings.json", R"({"telemetry_token_host": )" + v + "}");
             const auto settings = ZVTelemetrySettings::Load(path);
             settings.TokenEndpoint();
             // Only a string names a host.
             EXPECT_EQ(settings.tokenHost.empty(), v[0] != '"' || !log.messages().empty());
             if (log.messages().empty()) return true;
             said = log.messages().front().text;
             return false;
         }},
        {"token reply", "token reply is not JSON",
         [](const std::string& v, const std::string&, std::string& said) {
             const ZVServiceTokenReply reply =
                 ParseServiceToken(R"({"header": )" + v + R"(, "method": )" + v + R"(, "url": )" + v + "}", 0.0);
             EXPECT_FALSE(reply.token.has_value());
             said = reply.error.value_or("");
             return said.find("not JSON") == std::string::npos;
         }},
        {"video details reply", "JSONRequest parser failed",
         [](const std::string& v, const std::string&, std::string&) {
             int calls = 0;
             bool ok = false;
             const std::string body = R"([{"thumbnail_large": )" + v + "}]";
             JSONRequest request("http://127.0.0.1/", HTTPRequest::GET, [&](const Json::Value& value, bool parsed) {
                 ++calls;
                 ok = parsed;
                 if (parsed) viewer::ReadVideoThumbnailUrl(value);
             });
             request.callback(HTTPResponse(200, reinterpret_cast<const uint8_t*>(body.data()), body.size()));
             EXPECT_EQ(calls, 1);
             return ok;
         }},
        {"telemetry log", "",
         [](const std::string& v, const std::string&, std::string&) {
             const std::string record = R"({"event": "opened", "value": )" + v + "}";
             const std::string kept = SalvageRecords(R"({"event": "start"},)" + record);
             // The good record before it always stays.
             EXPECT_EQ(kept.rfind(R"({"event": "start"})", 0), 0u);
             return kept.find(R"("opened")") != std::string::npos;
         }},
    };
    return points;
}

TEST(JsonEntryPointsTest, HostileTextIsRefusedOrReadSoundly) {
    const std::string deep = std::string(1001, '[') + "1" + std::string(1001, ']');
    struct Case {
        const char* name;
        std::string value;
        bool taken;  // valid JSON: every reader takes it
    } cases[] = {
        {"1,001 levels of nesting", deep, false},
        // With the reader's own object around it, one level or more past it.
        {"64 levels of nesting", std::string(64, '[') + std::string(64, ']'), false},
        {"a real near double's largest", "1.7e308", true},
        {"a negative real near double's largest", "-1.7e308", true},
        {"an integer of 30 digits", "123456789012345678901234567890", true},
        {"an integer past 64 bits", "18446744073709551616", true},
        {"bytes that are not UTF-8", "\"\xFF\xFE\xC0\xAF\"", false},
        {"a 10 MB string", "\"" + std::string(10u << 20, 'x') + "\"", true},
    };
    zavra::test::TestFolder folder;
    for (const Case& c : cases) {
        for (const EntryPoint& point : EntryPoints()) {
            SCOPED_TRACE(std::string(c.name) + " into the " + point.name);
            zavra::test::MessageCapture log;
            std::string said;
            const auto start = std::chrono::steady_clock::now();
            // The metadata file holds the value three times.
            const bool tooLarge = point.largestFile != 0 && static_cast<int64_t>(3 * c.value.size()) > point.largestFile;
            bool taken = !c.taken;
            EXPECT_NO_THROW(taken = point.read(c.value, folder.Path(), said));
            EXPECT_EQ(taken, c.taken && !tooLarge);
            if (tooLarge) {
                EXPECT_NE(said.find("more than"), std::string::npos) << said;
            }
            // Reading 10 MB: work, which a sanitizer slows down.
            EXPECT_LT(std::chrono::steady_clock::now() - start,
                      std::chrono::duration<double>(5.0 * zavra::test::kSanitizerSlowdown));
            if (!taken && *point.refusal != '\0') {
                EXPECT_TRUE(log.ContainsText(point.refusal) || said.find(point.refusal) != std::string::npos)
                    << point.refusal;
            }
        }
    }
}

}  // namespace json_entry_points_test
}  // namespace zavra::shell
