// The launch pass up to the main window, in this process and in child processes (fork)
// with the user's folders in a test folder: the package and its folders, the
// six folders for the engine, the metadata's fallbacks, one process per
// package, the shared device id, and usage records that reach a loopback
// service only when a token host is configured.

#include "shell/AppDelegate.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/FileAccess.h"
#include "shell/ZVActivityMonitorApplication.h"
#include "shell/ZVNotifications.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/TestFolder.h"
#include "tests/shell/FakeClock.h"
#include "tests/shell/StartupTestSupport.h"
#include "tests/shell/TelemetryServer.h"

namespace zavra::shell {
namespace app_delegate_test {

namespace fs = std::filesystem;
using test::TestFolder;

constexpr const char* kPackageConfig = R"({"viewer.navigation.path_step_speed":2.0})";
constexpr const char* kProgramConfig = "{}\n";
constexpr const char* kSpinner = "spinner picture";

// A program folder with its engine resources, and packages beside it.
struct Installation {
    explicit Installation(const TestFolder& folder)
        : root(folder.Path()), program(folder / "bin/zavra-viewer") {
        test::WriteBytes(folder / "bin/engine_resources/images/loading.png", kSpinner);
        test::WriteBytes(folder / "bin/engine_resources/zavra-viewer.json", kProgramConfig);
    }
    // A package folder "contents" in `name`, with a "zavra.json" text (none
    // when null) and the package's own viewer settings when asked.
    std::string Package(const std::string& name, const char* metadata, bool withConfig = false) const {
        const std::string contents = root + "/" + name + "/contents";
        fs::create_directories(contents);
        test::WriteBytes(contents + "/zavra.xml", "<zavra/>");
        if (metadata != nullptr) test::WriteBytes(contents + "/zavra.json", metadata);
        if (withConfig) test::WriteBytes(contents + "/zavra-viewer.json", kPackageConfig);
        return contents;
    }
    ZVLaunchOptions Options(const std::optional<std::string>& package) const { return {program, package}; }

    std::string root;
    std::string program;
};

std::string Metadata(const std::string& exportId) {
    return R"({"exporter":"tests","export_id":")" + exportId +
           R"(","local_id":"L-7","oid":"O-7","title":"Talk","has_voice_over":true})";
}

bool IsUpperCaseUuid(const std::string& text) {
    return IsUuidText(text) && std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

TEST(AppDelegateTest, LaunchMakesThePackagesFoldersAndTheSixEngineFolders) {
    TestFolder folder;
    test::Homes homes(folder);
    const Installation installation(folder);
    const std::string package = installation.Package("talk", Metadata("talk-1").c_str(), true);
    test::FakeMainLoop main;
    AppDelegate delegate(installation.Options(package), main.loop);
    ASSERT_TRUE(delegate.PrepareLaunch());

    const ZVLaunch& launch = delegate.Launch();
    EXPECT_EQ(launch.packageFolder, package);
    EXPECT_EQ(launch.packageId, "talk-1");
    ASSERT_TRUE(launch.metadata);
    EXPECT_EQ(launch.metadata->title, "Talk");
    EXPECT_EQ(launch.zavraXMLPath, package + "/zavra.xml");
    EXPECT_EQ(launch.configFile, "zavra-viewer.json");

    const ZVEngineFolders& paths = launch.paths;
    EXPECT_EQ(paths.appRoot, folder / "bin");
    EXPECT_EQ(paths.appData, folder / "home/.local/share/org.zavra.viewer/talk-1");
    EXPECT_EQ(paths.cache, folder / "home/.cache/org.zavra.viewer/talk-1");
    EXPECT_EQ(paths.resources, paths.cache + "/engine_resources");
    EXPECT_EQ(paths.documents, paths.temporary);
    for (const std::string& path :
         {paths.appRoot, paths.resources, paths.documents, paths.appData, paths.cache, paths.temporary}) {
        EXPECT_TRUE(fs::path(path).is_absolute()) << path;
        EXPECT_TRUE(fs::is_directory(path)) << path;
    }
    // The temporary folder: the package's own, inside a folder of this user
    // that nobody else may enter, never directly in the shared one.
    const fs::path temporary(paths.temporary);
    EXPECT_EQ(temporary.filename(), "talk-1");
    EXPECT_NE(temporary.parent_path(), fs::path(folder / "tmp"));
    EXPECT_EQ(test::ModeOf(temporary.parent_path().string()), 0700u);
    EXPECT_EQ(test::ModeOf(paths.temporary) & 077, 0u);
    // Handed on under the viewer bridge's six keys.
    const ZVPathTable table = paths.Table();
    const ZVPathTable expected = {
        {"kZVZavraViewerPathAppRoot", paths.appRoot},     {"kZVZavraViewerPathResources", paths.resources},
        {"kZVZavraViewerPathDocuments", paths.temporary}, {"kZVZavraViewerPathAppData", paths.appData},
        {"kZVZavraViewerPathCache", paths.cache},         {"kZVZavraViewerPathTemporary", paths.temporary},
    };
    EXPECT_EQ(table, expected);
    // The engine's resources: the program's, with the package's settings.
    EXPECT_EQ(test::ReadBytes(paths.resources + "/images/loading.png"), kSpinner);
    EXPECT_EQ(test::ReadBytes(paths.resources + "/zavra-viewer.json"), kPackageConfig);
    // The lock is in the package's data folder.
    EXPECT_TRUE(fs::exists(paths.appData + "/lock"));
}

TEST(AppDelegateTest, ThePackageIsGivenOrBesideTheProgramAndItsSettingsAreItsOwn) {
    TestFolder folder;
    test::Homes homes(folder);
    const Installation installation(folder);
    // Beside the program, without settings of its own: the program's apply.
    installation.Package("bin", Metadata("beside").c_str());
    test::FakeMainLoop main;
    {
        AppDelegate delegate(installation.Options(std::nullopt), main.loop);
        ASSERT_TRUE(delegate.PrepareLaunch());
        EXPECT_EQ(delegate.Launch().packageFolder, folder / "bin/contents");
        EXPECT_EQ(delegate.Launch().packageId, "beside");
        EXPECT_FALSE(delegate.Launch().freshPackageId);
        EXPECT_EQ(test::ReadBytes(delegate.Launch().paths.resources + "/zavra-viewer.json"), kProgramConfig);
    }
    // The folders of a package's own id outlive the start: the next start of
    // the package finds them.
    EXPECT_TRUE(fs::exists(folder / "home/.local/share/org.zavra.viewer/beside/lock"));
    EXPECT_TRUE(fs::is_directory(folder / "home/.cache/org.zavra.viewer/beside/engine_resources"));
    // The same package again after it dropped a file of its own: the
    // resources are made afresh, not left from the earlier start.
    test::WriteBytes(folder / "home/.cache/org.zavra.viewer/beside/engine_resources/stale.txt", "old");
    AppDelegate again(installation.Options(std::nullopt), main.loop);
    ASSERT_TRUE(again.PrepareLaunch());
    EXPECT_FALSE(fs::exists(again.Launch().paths.resources + "/stale.txt"));
    EXPECT_EQ(test::ReadBytes(again.Launch().paths.resources + "/images/loading.png"), kSpinner);
}

// Package settings that are no regular file of a configuration's size are
// not used: the program's apply, the start goes on at once (a FIFO without
// a writer holds nothing up), and one warning names the file and says what
// it is; a package without settings gets no warning.
TEST(AppDelegateTest, PackageSettingsThatAreNoFileAreRefusedByName) {
    TestFolder folder;
    test::Homes homes(folder);
    const Installation installation(folder);
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* why;  // null: no warning
    };
    const Case cases[] = {
        {"folder", [](const std::string& path) { fs::create_directories(path); }, "it is a folder"},
        {"fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "it is a FIFO"},
        {"device", [](const std::string& path) { fs::create_symlink("/dev/null", path); }, "it is a device"},
        {"linked-fifo",
         [](const std::string& path) {
             ASSERT_EQ(::mkfifo((path + ".fifo").c_str(), 0600), 0);
             fs::create_symlink(path + ".fifo", path);
         },
         "it is a FIFO"},
        {"outsize",
         [](const std::string& path) { test::WriteBytes(path, std::string(MaxFileBytes(FileRole::Configuration) + 1, ' ')); },
         "it is 4194305 bytes, more than the 4194304 allowed"},
        {"absent", [](const std::string&) {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string package = installation.Package(c.name, Metadata(c.name).c_str());
        const std::string config = package + "/zavra-viewer.json";
        c.make(config);
        test::FakeMainLoop main;
        test::LogCapture log;
        const auto started = std::chrono::steady_clock::now();
        AppDelegate delegate(installation.Options(package), main.loop);
        ASSERT_TRUE(delegate.PrepareLaunch());
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(test::ReadBytes(delegate.Launch().paths.resources + "/zavra-viewer.json"), kProgramConfig);
        std::vector<std::string> warnings;
        for (const std::string& line : test::LogCapture::Lines()) {
            if (line.find(kViewerConfigFileName) != std::string::npos) warnings.push_back(line);
        }
        if (c.why == nullptr) {
            EXPECT_EQ(warnings, std::vector<std::string>{});
        } else {
            EXPECT_EQ(warnings, std::vector<std::string>{"WARN|zavra_log:shell|The package's '" + config +
                                                         "' is not used: " + c.why});
        }
    }
}

TEST(AppDelegateTest, MetadataThatCannotServeIsLoggedAndAFreshIdIsUsedAndGoesAtTheEnd) {
    struct Case {
        const char* name;
        const char* metadata;  // null: no "zavra.json"
        const char* logged;    // words of the error in the log line; null: no line
        bool folderInItsPlace = false;
    };
    const Case cases[] = {
        // A file that cannot be read is named with the system's words.
        {"missing file", nullptr, "No such file or directory"},
        {"a folder in its place", nullptr, "it is a folder", true},
        {"broken JSON", R"({"export_id": )", ""},
        {"not an object", R"(["talk"])", "the top level is not an object"},
        {"export id climbing out", R"({"export_id":"../../outside"})", nullptr},
        {"no export id", R"({"title":"Talk"})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        test::Homes homes(folder);
        const Installation installation(folder);
        const std::string package = installation.Package("talk", c.metadata);
        if (c.folderInItsPlace) fs::create_directories(package + "/zavra.json");
        test::FakeMainLoop main;
        std::set<std::string> ids;
        for (int start = 0; start < 2; ++start) {
            test::LogCapture log;
            ZVPackageFolders made;
            {
                AppDelegate delegate(installation.Options(package), main.loop);
                ASSERT_TRUE(delegate.PrepareLaunch());
                const ZVLaunch& launch = delegate.Launch();
                EXPECT_TRUE(IsUpperCaseUuid(launch.packageId)) << launch.packageId;
                EXPECT_TRUE(launch.freshPackageId);
                ids.insert(launch.packageId);
                made = launch.folders;
                for (const std::string& path : {made.appData, made.cache, made.temporary}) {
                    EXPECT_TRUE(fs::is_directory(path)) << path;
                }
                EXPECT_EQ(fs::path(launch.paths.appData).parent_path(),
                          fs::path(folder / "home/.local/share/org.zavra.viewer"));
                const std::string prefix =
                    "ERROR|zavra_log:shell|Failed to load metadata from '" + package + "/zavra.json', error: '";
                bool found = false;
                for (const std::string& line : log.Lines()) {
                    if (line.rfind(prefix, 0) != 0) continue;
                    found = true;
                    const std::string error = line.substr(prefix.size(), line.size() - prefix.size() - 1);
                    if (c.logged != nullptr && std::string(c.logged).empty()) {
                        EXPECT_FALSE(error.empty() || error == "(null)") << line;  // the parser's words
                    } else if (c.logged != nullptr) {
                        EXPECT_NE(error.find(c.logged), std::string::npos) << error;
                    }
                }
                EXPECT_EQ(found, c.logged != nullptr);
            }
            // No later start can find the folders of a fresh id: they go
            // with the delegate, lock and all.
            for (const std::string& path : {made.appData, made.cache, made.temporary}) {
                EXPECT_FALSE(fs::exists(path)) << path;
            }
        }
        // A new id at every start: the two starts do not share folders.
        EXPECT_EQ(ids.size(), 2u);
        EXPECT_FALSE(fs::exists(folder / "outside"));
        EXPECT_TRUE(fs::is_empty(folder / "home/.local/share/org.zavra.viewer"));
        EXPECT_TRUE(fs::is_empty(folder / "home/.cache/org.zavra.viewer"));
    }
}

// Launches the package in a child process; the answer is "running" or
// "refused", and the child's standard error goes to `stderrFile`.
test::Child LaunchInChild(const Installation& installation, const std::string& package,
                          const std::string& stderrFile) {
    return test::StartChild([&installation, package, stderrFile] {
        const int fd = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        // Left for the process's end: the lock lives as long as the process.
        auto* main = new test::FakeMainLoop;
        auto* delegate = new AppDelegate(installation.Options(package), main->loop);
        return std::string(delegate->PrepareLaunch() ? "running " + delegate->Launch().deviceId.value_or("-")
                                                      : "refused");
    });
}

TEST(AppDelegateTest, ASecondStartOfTheSamePackageIsRefusedWhileAnotherPackageStarts) {
    TestFolder folder;
    test::Homes homes(folder);
    const Installation installation(folder);
    const std::string talk = installation.Package("talk", Metadata("talk-1").c_str());
    const std::string other = installation.Package("other", Metadata("other-1").c_str());

    test::Child first = LaunchInChild(installation, talk, folder / "first.err");
    test::Go(first);
    const std::string firstAnswer = test::Answer(first);
    ASSERT_EQ(firstAnswer.rfind("running ", 0), 0u) << firstAnswer;
    test::Child second = LaunchInChild(installation, talk, folder / "second.err");
    test::Child third = LaunchInChild(installation, other, folder / "third.err");
    test::Go(second);
    test::Go(third);
    EXPECT_EQ(test::Answer(second), "refused");
    // The other package runs, with the same device id.
    EXPECT_EQ(test::Answer(third), firstAnswer);
    test::Finish(second);
    test::Finish(third);
    test::Finish(first);
    EXPECT_NE(test::ReadBytes(folder / "second.err").find("Error: You already have this zavra opened!\n"),
              std::string::npos)
        << test::ReadBytes(folder / "second.err");
    EXPECT_EQ(test::ReadBytes(folder / "third.err").find("Error:"), std::string::npos);
    // The device id is the one on disk, in its canonical form.
    const std::string id = firstAnswer.substr(std::string("running ").size());
    EXPECT_TRUE(IsUpperCaseUuid(id)) << id;
    EXPECT_EQ(test::ReadBytes(folder / "home/.local/share/zavra/device_id"), id);

    // Once the first process has ended, the package starts again.
    test::Child later = LaunchInChild(installation, talk, folder / "later.err");
    test::Go(later);
    EXPECT_EQ(test::Answer(later), firstAnswer);
    test::Finish(later);
}

TEST(AppDelegateTest, ALockThatCannotBeUsedSaysSoInsteadOfAnotherCopyRunning) {
    TestFolder folder;
    test::Homes homes(folder);
    const Installation installation(folder);
    const std::string talk = installation.Package("talk", Metadata("talk-1").c_str());
    // The data home cannot hold folders (as on a read-only home): a file
    // stands where its parent should be.
    test::WriteBytes(folder / "blocked", "x");
    homes.Set("XDG_DATA_HOME", folder / "blocked/share");
    test::Child child = LaunchInChild(installation, talk, folder / "child.err");
    test::Go(child);
    EXPECT_EQ(test::Answer(child), "refused");
    test::Finish(child);
    const std::string error = test::ReadBytes(folder / "child.err");
    EXPECT_EQ(error.find("You already have this zavra opened!"), std::string::npos) << error;
    EXPECT_NE(error.find("Error: The presentation cannot start: its lock file '" + folder / "blocked/share/" +
                         "org.zavra.viewer/talk-1/lock' cannot be used"),
              std::string::npos)
        << error;
}

TEST(AppDelegateTest, ProcessesStartedTogetherShareOneDeviceId) {
    TestFolder folder;
    test::Homes homes(folder);
    const Installation installation(folder);
    std::vector<test::Child> children;
    for (int i = 0; i < 6; ++i) {
        const std::string package = installation.Package("p" + std::to_string(i), Metadata("p" + std::to_string(i)).c_str());
        children.push_back(LaunchInChild(installation, package, folder / ("p" + std::to_string(i) + ".err")));
    }
    for (const test::Child& child : children) test::Go(child);
    std::set<std::string> answers;
    for (test::Child& child : children) {
        answers.insert(test::Answer(child));
        test::Finish(child);
    }
    ASSERT_EQ(answers.size(), 1u);
    const std::string id = answers.begin()->substr(std::string("running ").size());
    EXPECT_TRUE(IsUpperCaseUuid(id)) << *answers.begin();
    EXPECT_EQ(test::ReadBytes(folder / "home/.local/share/zavra/device_id"), id);
}

// The upload body as JSON records.
Json::Value ParseBody(const std::string& text) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value body;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &body, nullptr)) << text;
    return body;
}

TEST(AppDelegateTest, UsageRecordsGoThroughTheLogToTheServiceOnlyWithATokenHost) {
    for (const bool configured : {true, false}) {
        SCOPED_TRACE(configured ? "token host configured" : "no token host");
        test::TelemetryServer server;
        TestFolder folder;
        test::Homes homes(folder);
        const Installation installation(folder);
        const std::string package = installation.Package("talk", Metadata("talk-1").c_str());
        if (configured) {
            const std::string endpoint = server.TokenEndpoint();
            test::WriteBytes(folder / "home/.config/zavra/settings.json",
                             R"({"telemetry_token_host":")" + endpoint.substr(0, endpoint.find("/api/")) + "\"}");
        }
        test::FakeMainLoop main;
        platform::NotificationCenter center;
        AppDelegate delegate(installation.Options(package), main.loop, center);
        ASSERT_TRUE(delegate.PrepareLaunch());
        EXPECT_EQ(delegate.eventLogger != nullptr, configured);

        // What the window, the keys and the activity monitor announce.
        center.Post(kZavraLoadingDidEndNotification, nullptr, {{kPathLengthKey, int64_t(12)}});
        center.Post(kDidNavigateToPathStepNotification, nullptr, {{kPathStepKey, int64_t(3)}});
        center.Post(kInteractionDidPressRightKeyNotification, nullptr);
        center.Post(kActiveTimeReportNotification, nullptr, {{kActiveTimeKey, 12.5}});
        main.Advance(10.0);  // one upload interval on the main loop's timer
        if (!configured) {
            main.Advance(20.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(server.tokenRequests.load(), 0);
            EXPECT_TRUE(server.Uploads().empty());
            EXPECT_FALSE(fs::exists(delegate.Launch().folders.logging));
            continue;
        }
        ASSERT_TRUE(test::WaitFor([&] { return !server.Uploads().empty(); }));
        delegate.StructuredLogger()->WaitUntilIdle();
        const Json::Value body = ParseBody(server.Uploads()[0].body);
        ASSERT_EQ(body.size(), 3u) << server.Uploads()[0].body;
        const ZVLaunch& launch = delegate.Launch();
        for (const Json::Value& record : body) {
            EXPECT_EQ(record["_category"].asString(), "portable_zavra_structured");
            EXPECT_EQ(record["platform"].asString(), "linux");
            EXPECT_EQ(record["export_id"].asString(), "talk-1");
            EXPECT_EQ(record["zavra_local_id"].asString(), "L-7");
            EXPECT_EQ(record["zavra_oid"].asString(), "O-7");
            EXPECT_EQ(record["exporter"].asString(), "tests");
            EXPECT_EQ(record["device_id"].asString(), *launch.deviceId);
            EXPECT_EQ(record["session_id"].asString(), launch.sessionId);
        }
        EXPECT_TRUE(IsUpperCaseUuid(launch.sessionId));
        EXPECT_EQ(body[0]["_action"].asString(), "load");
        EXPECT_EQ(body[0]["total_step_number"].asString(), "12");
        EXPECT_EQ(body[1]["_action"].asString(), "next_step");
        EXPECT_EQ(body[1]["trigger"].asString(), "keyboard");
        EXPECT_EQ(body[1]["current_step_number"].asString(), "3");
        EXPECT_EQ(body[2]["_action"].asString(), "active_time");
        EXPECT_EQ(body[2]["active_time"].asString(), "12.5");
        // Sent: the archives leave the package's logging folder once the
        // server's answer is handled, which may come after the server has
        // recorded the body.
        EXPECT_EQ(launch.folders.logging, launch.paths.appData + "/logging");
        const auto archiveLeft = [&] {
            for (const auto& entry : fs::directory_iterator(launch.folders.logging)) {
                if (entry.path().filename().string().rfind("log_archived_", 0) == 0) return true;
            }
            return false;
        };
        EXPECT_TRUE(test::WaitFor([&] {
            delegate.StructuredLogger()->WaitUntilIdle();
            return !archiveLeft();
        }));
    }
}

}  // namespace app_delegate_test
}  // namespace zavra::shell
