// The performance log: milestones at wall-clock times, frame samples up to
// the maximum in storage reserved up front, and its JSON file as Python's
// strict parser reads it.

#include "viewer/PerformanceLog.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "foundation/Path.h"
#include "platform/linux/LinuxPlatform.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/TestFolder.h"
#include "tests/viewer/PythonOracle.h"

namespace zavra::viewer {
namespace performance_log_test {

using zavra::test::LogCapture;
using zavra::test::TestFolder;

// Drives the log directly, then reads its JSON file back through a Python script so that the
// writer is not judged by its own library alone. Frames come from one numbered recipe, so a test
// can rebuild the frame it expects from its index. The in-memory tests check limits, clearing and
// event codes; the file tests go through a fixture that skips them where Python is missing. In
// both groups Start comes before the frames and events it is to hold, since it clears the log and
// sets the maximum.
double WallClockMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

// Gives frame n values that differ by n in the frame time, the camera's x and the path action. The
// fractions are halves and quarters, which binary floating point holds exactly, so the file test
// can compare them with plain equality after a trip through text.
PerformanceLog::Frame MakeFrame(int n) {
    PerformanceLog::Frame frame;
    frame.frameTime = 16.5f + static_cast<float>(n);
    frame.camera = Camera({1.5 + n, -2.25}, 30.5f, 1600.0, 900.0);
    frame.viewport = IntRect{56, 0, 888, 500};
    frame.position = PathPosition(3, n);
    frame.loadingStatus = 2;
    return frame;
}

// The file as a strict outside reader parses it; in a working folder of the
// running test's own, as CTest runs tests side by side.
Json::Value ReadWithPython(const std::string& file) {
    Json::Value request;
    request["file"] = file;
    // The folder carries the name of the running test, so this may only be called from inside a
    // test body.
    const std::string folder =
        std::string("perf_log_reader/") + testing::UnitTest::GetInstance()->current_test_info()->name();
    return test::RunPythonOracle("tests/viewer/perf_log_reader.py", folder, request);
}

TEST(PerformanceLogTest, KeepsFramesUpToTheMaximumInReservedStorageAndEventsWithoutLimit) {
    PerformanceLog log;
    log.Start("doc", PerformanceLog::kDefaultMaxFrames);
    // Taken before the first frame is added: the address is compared again after the loop, and a
    // vector that had to grow would have moved.
    const PerformanceLog::Frame* storage = log.GetFrames().data();
    ASSERT_NE(storage, nullptr);
    // Five frames more than fit, with an event beside each one: the frames stop at 3600 while the
    // events reach 3605.
    for (int n = 0; n < PerformanceLog::kDefaultMaxFrames + 5; ++n) {
        log.AddFrame(MakeFrame(n));
        log.AddEvent(PerformanceLog::kDocumentShown);
    }
    ASSERT_EQ(log.GetFrames().size(), 3600u);
    // No frame moved the storage: sampling allocated nothing.
    EXPECT_EQ(log.GetFrames().data(), storage);
    // The last frame kept is number 3599, so once the log is full it is the newcomers 3600 to 3604
    // that are dropped, not the oldest frames.
    EXPECT_EQ(log.GetFrames().back().position, PathPosition(3, 3599));
    EXPECT_EQ(log.GetEvents().size(), 3605u);

    const struct {
        const char* name;
        int maxFrames;
        int added;
        size_t kept;
    } cases[] = {
        {"no room", 0, 3, 0},
        {"a negative maximum keeps nothing", -7, 3, 0},
        {"exactly full", 2, 2, 2},
        {"one past full", 2, 3, 2},
    };
    // The same log is started again for each row. The first row still finds the 3605 events and
    // 3600 frames from above, which Start has to clear.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Start("again", c.maxFrames);
        EXPECT_TRUE(log.GetEvents().empty());
        EXPECT_EQ(log.GetDocumentId(), "again");
        for (int n = 0; n < c.added; ++n) log.AddFrame(MakeFrame(n));
        EXPECT_EQ(log.GetFrames().size(), c.kept);
    }
}

TEST(PerformanceLogTest, EventsCarryTheWallClockAndUnknownCodesAreRefused) {
    LogCapture capture;
    PerformanceLog log;
    log.Start("doc", 10);
    // The two clock readings bracket the valid events, so each event time must fall between them.
    const double before = WallClockMs();
    for (int code = 0; code <= 4; ++code) log.AddEvent(code);
    const double after = WallClockMs();
    // One code just past each end of the valid range 0 to 4. Each leaves a warning and no event,
    // which keeps the count at five.
    log.AddEvent(5);
    log.AddEvent(-1);
    ASSERT_EQ(log.GetEvents().size(), 5u);
    for (int code = 0; code <= 4; ++code) {
        const PerformanceLog::Event& event = log.GetEvents()[static_cast<size_t>(code)];
        EXPECT_EQ(event.code, code);
        // The system clock in milliseconds, to the microsecond.
        EXPECT_GE(event.time, before - 0.001);
        EXPECT_LE(event.time, after + 0.001);
    }
    EXPECT_TRUE(capture.Contains("WARN|zavra_log:core|PerformanceLog::AddEvent: unknown event code 5"));
    EXPECT_TRUE(capture.Contains("WARN|zavra_log:core|PerformanceLog::AddEvent: unknown event code -1"));
}

class PerformanceLogFileTest : public testing::Test {
protected:
    // Skipping here skips the whole test body, so without Python even the test of the unwritable
    // file, which never calls the reader, does not run.
    void SetUp() override {
        platform::RegisterLinuxPlatform();
        if (!test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    }
    TestFolder folder;
};

TEST_F(PerformanceLogFileTest, AFreshLogWritesVersionEmptyOidNullEventsAndNoFrames) {
    // Start is never called, so this is the state of a log that has seen no document.
    PerformanceLog log;
    const std::string file = folder / "perf.json";
    ASSERT_TRUE(log.WriteJSON(Path(file)));
    const Json::Value read = ReadWithPython(file);
    // The reader answers with either an "error" or a "value", so the error has to be ruled out
    // before the value is used.
    ASSERT_FALSE(read.isMember("error")) << read["error"];
    const Json::Value& value = read["value"];
    EXPECT_EQ(value["version"], "1");
    EXPECT_EQ(value["oid"], "");
    // No events are written as null, whereas no frames are written as an empty array. A consumer
    // of the file has to accept both forms.
    EXPECT_TRUE(value["events"].isNull());
    EXPECT_TRUE(value["frames"].isArray());
    EXPECT_EQ(value["frames"].size(), 0u);
    // Four members in all: nothing beyond those checked above.
    EXPECT_EQ(value.size(), 4u);
}

TEST_F(PerformanceLogFileTest, TheFileHoldsEveryEventAndFrameUnderItsNames) {
    LogCapture capture;
    PerformanceLog log;
    // Quotes, a backslash, control characters and non-ASCII text in the id
    // must come back unchanged from a strict reader.
    const std::string oid = "a\"b\\c\n\t\x01 \xc3\xa9\xe2\x82\xac";
    // Room for two frames while three are added below, so the file must hold frames 0 and 1 only.
    log.Start(oid, 2);
    // Listed in the same order as the names further down; the two lists are matched by index and
    // have to change together.
    const int codes[] = {PerformanceLog::kLoadDocument, PerformanceLog::kDocumentLoaded,
                         PerformanceLog::kDocumentShown, PerformanceLog::kAssetsLoaded,
                         PerformanceLog::kAssetsProcessed};
    for (int code : codes) log.AddEvent(code);
    for (int n = 0; n < 3; ++n) log.AddFrame(MakeFrame(n));

    const std::string file = folder / "perf.json";
    ASSERT_TRUE(log.WriteJSON(Path(file)));
    EXPECT_TRUE(capture.Contains("INFO|zavra_log:core|ZavraViewer: wrote performance log to " + file));

    const Json::Value read = ReadWithPython(file);
    ASSERT_FALSE(read.isMember("error")) << read["error"];
    const Json::Value& value = read["value"];
    EXPECT_EQ(value["version"], "1");
    EXPECT_EQ(value["oid"].asString(), oid);

    const char* names[] = {"load_document", "document_loaded", "document_shown", "assets_loaded",
                           "assets_processed"};
    ASSERT_EQ(value["events"].size(), 5u);
    for (Json::ArrayIndex n = 0; n < 5; ++n) {
        EXPECT_EQ(value["events"][n]["id"], names[n]);
        // The time has many digits and passes through text, so it is compared to within a few
        // units in the last place instead of exactly.
        EXPECT_DOUBLE_EQ(value["events"][n]["time"].asDouble(), log.GetEvents()[n].time);
    }

    ASSERT_EQ(value["frames"].size(), 2u);
    for (Json::ArrayIndex n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        const Json::Value& frame = value["frames"][n];
        const PerformanceLog::Frame expected = MakeFrame(static_cast<int>(n));
        EXPECT_EQ(frame["frame_time"].asDouble(), expected.frameTime);
        EXPECT_TRUE(frame["loading_status"].isInt());
        EXPECT_EQ(frame["loading_status"].asInt(), 2);
        EXPECT_EQ(frame["camera"]["x"].asDouble(), expected.camera.x);
        EXPECT_EQ(frame["camera"]["y"].asDouble(), -2.25);
        EXPECT_EQ(frame["camera"]["angle"].asDouble(), 30.5);
        EXPECT_EQ(frame["camera"]["width"].asDouble(), 1600.0);
        EXPECT_EQ(frame["camera"]["height"].asDouble(), 900.0);
        EXPECT_EQ(frame["viewport"]["width"], 888);
        EXPECT_EQ(frame["viewport"]["height"], 500);
        // Only the size is written: the viewport's offset of 56 and 0 does not appear in the file.
        EXPECT_EQ(frame["viewport"].size(), 2u);
        EXPECT_EQ(frame["path"]["step"], 3);
        EXPECT_EQ(frame["path"]["action"], static_cast<int>(n));
    }

    // The styled writer gives an object's members in the order of their keys.
    const Json::Value& order = read["order"];
    // Joins the keys found at a path, each followed by a space, so one string comparison checks
    // both the set of keys and their order.
    const auto keys = [&](const char* path) {
        std::string joined;
        for (const Json::Value& key : order[path]) joined += key.asString() + " ";
        return joined;
    };
    EXPECT_EQ(keys(""), "events frames oid version ");
    EXPECT_EQ(keys("/events[]"), "id time ");
    EXPECT_EQ(keys("/frames[]"), "camera frame_time loading_status path viewport ");
    EXPECT_EQ(keys("/frames[]/camera"), "angle height width x y ");
}

TEST_F(PerformanceLogFileTest, AFileThatCannotBeWrittenIsReportedWithItsResolvedPath) {
    // A regular file where the folder should be: the folder cannot be made.
    zavra::test::WriteBytes(folder / "blocker", "x");
    const std::string file = folder / "blocker/perf.json";
    LogCapture capture;
    PerformanceLog log;
    log.Start("doc", 1);
    EXPECT_FALSE(log.WriteJSON(Path(file)));
    EXPECT_TRUE(capture.Contains("WARN|zavra_log:core|ZavraViewer::WritePerformanceLogJSON: couldn't write " + file));
    EXPECT_FALSE(std::filesystem::exists(file));
    // The failed write must also leave the file that stood in its way unchanged.
    EXPECT_EQ(zavra::test::ReadBytes(folder / "blocker"), "x");
}

}  // namespace performance_log_test
}  // namespace zavra::viewer
