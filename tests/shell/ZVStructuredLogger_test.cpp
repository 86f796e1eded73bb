// The structured log against a loopback upload service: the file format,
// rolls, archive numbers and the size cap, the upload body, failures that
// back off, and damaged records that never reach the service. The upload
// bodies are checked with jsoncpp's parser, which knows nothing of ours.

#include "shell/ZVStructuredLogger.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/foundation/Sanitized.h"
#include "tests/foundation/TestFolder.h"
#include "tests/shell/FakeClock.h"
#include "tests/shell/StartupTestSupport.h"
#include "tests/shell/TelemetryServer.h"

namespace zavra::shell {
namespace zvstructured_logger_test {

namespace fs = std::filesystem;
using test::TestFolder;

Json::Value ParseJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string error;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &error)) << error << ": " << text;
    return root;
}

std::vector<std::string> Archives(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kLogArchivePrefix, 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A record of about `bytes` bytes once written.
std::string RecordOfSize(size_t bytes, const std::string& key = "k") {
    return "{\"" + key + "\":\"" + std::string(bytes - key.size() - 7, 'x') + "\"}";
}

class LoggerTest : public ::testing::Test {
protected:
    LoggerTest() : folder_(), directory(folder_ / "logging") {}

    std::unique_ptr<ZVStructuredLogger> MakeLogger(uint64_t cap = 1048576) {
        return std::make_unique<ZVStructuredLogger>(service, directory, cap, 10.0, main.loop);
    }
    // Runs one sending pass to its end.
    void Pass(ZVStructuredLogger& logger) {
        logger.SendLogs();
        logger.WaitUntilIdle();
        ASSERT_TRUE(UploadEnded(logger));
    }
    // Waits for the upload in flight, if any, to end: a test that moved its
    // clock on meanwhile would see the upload end at another time. An upload
    // over the loopback is work, which a sanitizer slows down.
    static bool UploadEnded(const ZVStructuredLogger& logger) {
        const auto limit = std::chrono::milliseconds(static_cast<int64_t>(10000 * test::kSanitizerSlowdown));
        return test::WaitFor([&] { return !logger.IsLogSendInProgress(); }, limit);
    }
    std::string Current() { return test::ReadBytes(directory + "/" + kLogCurrentName); }

    TestFolder folder_;
    std::string directory;
    test::TelemetryServer server;
    test::FakeMainLoop main;
    ZVService service{server.TokenEndpoint(), main.clock};
};

TEST_F(LoggerTest, RecordsAreCompactObjectsSeparatedByOneComma) {
    auto logger = MakeLogger();
    EXPECT_FALSE(fs::exists(directory));  // nothing touches the disk at creation
    logger->Log({{"_action", "next_step"}, {"status", std::nullopt}});
    logger->WaitUntilIdle();
    EXPECT_EQ(Current(), R"({"_action":"next_step","status":null})");
    logger->Log({{"text", "\"quoted\" \xC3\xBC\n"}});
    logger->WaitUntilIdle();
    EXPECT_EQ(Current(), R"({"_action":"next_step","status":null},{"text":"\"quoted\" ü\n"})");
    const Json::Value all = ParseJson("[" + Current() + "]");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]["text"].asString(), "\"quoted\" \xC3\xBC\n");
}

TEST_F(LoggerTest, APassRollsTheLogAndUploadsEveryArchiveAsOneArray) {
    fs::create_directories(directory);
    test::WriteBytes(directory + "/log_archived_00000000", R"({"n":"1"})");
    test::WriteBytes(directory + "/log_archived_00000001", R"({"n":"2"},{"n":"3"})");
    auto logger = MakeLogger();
    logger->Log({{"n", "4"}});
    Pass(*logger);
    const auto uploads = server.Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].body, R"([{"n":"1"},{"n":"2"},{"n":"3"},{"n":"4"}])");
    EXPECT_EQ(uploads[0].contentLength, std::to_string(uploads[0].body.size()));
    EXPECT_EQ(uploads[0].authorization, "Bearer t0ken");
    // Sent and answered 200: the archives and the upload file are gone.
    EXPECT_TRUE(Archives(directory).empty());
    EXPECT_FALSE(fs::exists(directory + "/upload"));
    // A pass with nothing new sends nothing.
    Pass(*logger);
    EXPECT_EQ(server.Uploads().size(), 1u);
}

TEST_F(LoggerTest, TheCapKeepsTheNewestArchivesAndFreedNumbersComeBack) {
    server.uploadStatus = 500;  // keep everything on the disk
    fs::create_directories(directory);
    test::WriteBytes(directory + "/log_archived_00000000", RecordOfSize(100000));
    test::WriteBytes(directory + "/log_archived_00000001", RecordOfSize(500000));
    // A current log of 600,000 bytes left by an earlier run, continued.
    test::WriteBytes(directory + "/log_current", RecordOfSize(599990));
    auto logger = MakeLogger();
    logger->Log({{"k", "v"}});  // ten bytes with its separator
    Pass(*logger);
    // Number 2 (600,000) stays; 1 makes 1,100,000 and goes, and 0 with it.
    EXPECT_EQ(Archives(directory), (std::vector<std::string>{"log_archived_00000002"}));
    EXPECT_EQ(fs::file_size(directory + "/log_archived_00000002"), 600000u);
    // The next roll takes the lowest free number.
    main.clock.Set(main.clock.Now() + 3600.0);
    logger->Log({{"k", "w"}});
    Pass(*logger);
    EXPECT_EQ(Archives(directory), (std::vector<std::string>{"log_archived_00000000", "log_archived_00000002"}));
}

// The records carry the device id: the folder and every log in it are the
// user's alone, also where an earlier run left them open to others.
TEST_F(LoggerTest, TheFolderAndTheLogsArePrivateToTheUser) {
    const mode_t saved = ::umask(022);
    server.uploadStatus = 500;  // the rolled log stays as an archive
    for (const bool earlierRun : {false, true}) {
        SCOPED_TRACE(earlierRun ? "over an earlier run's open files" : "from nothing");
        fs::remove_all(directory);
        if (earlierRun) {
            fs::create_directories(directory);
            ::chmod(directory.c_str(), 0755);
            test::WriteBytes(directory + "/log_current", R"({"n":"0"})");
            ::chmod((directory + "/log_current").c_str(), 0644);
        }
        auto logger = MakeLogger();
        logger->Log({{"device_id", "D"}});
        logger->WaitUntilIdle();
        EXPECT_EQ(test::ModeOf(directory), 0700u);
        EXPECT_EQ(test::ModeOf(directory + "/log_current"), 0600u);
        Pass(*logger);
        logger->Log({{"device_id", "D"}});
        logger->WaitUntilIdle();
        const std::vector<std::string> archives = Archives(directory);
        ASSERT_EQ(archives.size(), 1u);
        EXPECT_EQ(test::ModeOf(directory + "/" + archives[0]), 0600u);
        EXPECT_EQ(test::ModeOf(directory + "/log_current"), 0600u);
        for (const auto& entry : fs::directory_iterator(directory)) {
            EXPECT_EQ(test::ModeOf(entry.path().string()) & 077, 0u) << entry.path();
        }
    }
    ::umask(saved);
}

TEST_F(LoggerTest, FailedUploadsKeepTheArchivesAndBackOff) {
    server.uploadStatus = 500;
    auto logger = MakeLogger();
    logger->Log({{"n", "1"}});
    logger->WaitUntilIdle();
    // The timer drives the passes; record when uploads arrive.
    std::vector<double> attempts;
    size_t seen = 0;
    for (int second = 1; second <= 160; ++second) {
        main.Advance(1.0, 1.0);
        logger->WaitUntilIdle();
        ASSERT_TRUE(UploadEnded(*logger)) << "second " << second;
        if (server.Uploads().size() > seen) {
            seen = server.Uploads().size();
            attempts.push_back(second);
        }
    }
    // Every 10 s without back-off; here 10, then waits of 20, 40 and 80.
    EXPECT_EQ(attempts, (std::vector<double>{10, 30, 70, 150}));
    EXPECT_EQ(Archives(directory).size(), 1u);
    EXPECT_FALSE(fs::exists(directory + "/upload"));
    // Once the service answers again, the wait is the interval once more.
    server.uploadStatus = 200;
    main.Advance(160.0, 10.0);
    logger->WaitUntilIdle();
    ASSERT_TRUE(UploadEnded(*logger));
    EXPECT_TRUE(Archives(directory).empty());
    EXPECT_EQ(logger->CurrentBackoff(), 0.0);
}

TEST_F(LoggerTest, ARecordLoggedDuringAnUploadWaitsForTheNextOne) {
    server.holdUpload = true;
    auto logger = MakeLogger();
    logger->Log({{"n", "1"}});
    logger->SendLogs();
    logger->WaitUntilIdle();
    ASSERT_TRUE(test::WaitFor([&] { return fs::exists(directory + "/upload"); }));
    logger->Log({{"n", "2"}});
    logger->SendLogs();  // ignored: an upload is in flight
    logger->WaitUntilIdle();
    EXPECT_EQ(Current(), R"({"n":"2"})");
    server.http.Release();
    ASSERT_TRUE(UploadEnded(*logger));
    logger->WaitUntilIdle();
    EXPECT_TRUE(Archives(directory).empty());
    server.holdUpload = false;
    Pass(*logger);
    const auto uploads = server.Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[1].body, R"([{"n":"2"}])");
}

TEST_F(LoggerTest, DamagedRecordsNeverPoisonLaterUploads) {
    fs::create_directories(directory);
    // A run that crashed mid-record, and an archive damaged in the middle.
    test::WriteBytes(directory + "/log_current", R"({"n":"1"},{"n":"torn)");
    test::WriteBytes(directory + "/log_archived_00000000", R"({"n":"0"},{garbage},)" "\xFF" R"(,{"n":"0b"})");
    auto logger = MakeLogger();
    logger->Log({{"n", "2"}});
    logger->Log({{"bad", "\xC3"}});  // not UTF-8: refused, not written
    logger->Log({{"n", "3"}});
    Pass(*logger);
    const auto uploads = server.Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const Json::Value body = ParseJson(uploads[0].body);
    ASSERT_TRUE(body.isArray());
    std::vector<std::string> values;
    for (const auto& record : body) values.push_back(record["n"].asString());
    EXPECT_EQ(values, (std::vector<std::string>{"0", "0b", "1", "2", "3"}));
    // And the next upload is as good.
    logger->Log({{"n", "4"}});
    Pass(*logger);
    ASSERT_EQ(server.Uploads().size(), 2u);
    EXPECT_EQ(server.Uploads()[1].body, R"([{"n":"4"}])");
}

TEST(SalvageRecordsTest, KeepsEveryWholeRecordAndNothingElse) {
    const struct {
        const char* text;
        const char* kept;
    } cases[] = {
        {R"({"a":"1"},{"b":"2"})", R"({"a":"1"},{"b":"2"})"},
        {R"({"a":"1"},{"b":"2)", R"({"a":"1"})"},
        {R"({"a":"1"},)", R"({"a":"1"})"},
        {R"(,{"a":"}"},x{"b":null})", R"({"a":"}"},{"b":null})"},
        {R"({"a":"\"{"},{)", R"({"a":"\"{"})"},
        {"", ""},
        {"garbage", ""},
    };
    for (const auto& c : cases) {
        size_t dropped = 0;
        EXPECT_EQ(SalvageRecords(c.text, &dropped), c.kept) << c.text;
        EXPECT_EQ(dropped, std::string(c.text).size() - std::string(c.kept).size()) << c.text;
    }
}

// A stream that takes what the test allows per write.
class ScriptedStream final : public ZVOutputStream {
public:
    explicit ScriptedStream(std::vector<int64_t> accepts) : accepts_(std::move(accepts)) {}
    int64_t Write(const char* data, int64_t length) override {
        const int64_t take = next_ < accepts_.size() ? accepts_[next_++] : length;
        if (take < 0) return -1;
        const int64_t taken = std::min(take, length);
        written.append(data, size_t(taken));
        return taken;
    }
    std::string written;

private:
    std::vector<int64_t> accepts_;
    size_t next_ = 0;
};

TEST(WriteBytesTest, OffersTheRestAfterPartialWritesAndGivesUpOnAStuckStream) {
    const struct {
        std::vector<int64_t> accepts;
        bool ok;
        const char* written;
    } cases[] = {
        {{}, true, "abcdef"},
        {{2, 1, 3}, true, "abcdef"},
        {{0, 0, 6}, true, "abcdef"},
        {{3, -1}, false, "abc"},
        {std::vector<int64_t>(kMaximumIdleWrites, 0), false, ""},
    };
    for (const auto& c : cases) {
        ScriptedStream stream(c.accepts);
        EXPECT_EQ(WriteBytes(stream, "abcdef", 6), c.ok);
        EXPECT_EQ(stream.written, c.written);
    }
    ScriptedStream stream({-1});
    EXPECT_TRUE(WriteBytes(stream, "", 0));
}

}  // namespace zvstructured_logger_test
}  // namespace zavra::shell
