// The viewer application on the real engine: its launch options, the arrow
// keys (a held one repeats at the application's own pace whatever the
// platform's repeat does) and Escape, the saved state "state.json" read
// back by a new application, the performance log read back by jsoncpp and
// by Python's strict JSON parser, and snapshots asked for from other
// threads, decoded by Pillow, in every situation that could leave the asker
// waiting.

#include "viewer/ViewerApp.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PythonOracle.h"
#include "ViewerWorld.h"
#include "foundation/FileSystem.h"
#include "foundation/JobSystem.h"
#include "foundation/MemoryStream.h"
#include "foundation/Timer.h"
#include "tests/platform/linux/HttpTestServer.h"
#include "viewer/navigation/Camera.h"

namespace zavra::viewer {
namespace viewer_app_test {

using namespace std::chrono_literals;
using test::ThreeSquares;
using test::TypedDocument;

// Returns the parsed file. A missing or malformed file is recorded as a test failure, but the
// caller carries on with whatever value was left. jsoncpp's default reader lets a repeated key
// through, which is why the performance log is also read by StrictRead.
Json::Value ReadJson(const std::string& file) {
    std::ifstream in(file);
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &errors)) << file << ": " << errors;
    return value;
}

// Twelve squares in a row, a step on each.
std::string LongPath() {
    using namespace test::doc;
    std::string objects;
    std::vector<std::string> steps;
    // The squares stand 300 apart and are 100 in size, so the path runs along x. Twelve steps
    // leave room to spare: the longest hold below makes four steps and ends on index 4, so the end
    // of the path never cuts a count short.
    for (int i = 0; i < 12; ++i) {
        const std::string id = "s" + std::to_string(i);
        objects += Square(id, 300.0 * i, 0, 100);
        steps.push_back(FlyTo(id, {}, ""));
    }
    return test::ClassicDocument(objects, PathSteps(steps));
}

// The thread that runs the test is also the frame thread: the application advances when the test
// calls Frame(), Frames() or a helper built on them. A call that blocks until a frame serves it
// must therefore come from another thread while this one keeps producing frames.
class ViewerAppTest : public test::ViewerWorld {
protected:
    // Gives up with false after its limit, so a document that never finishes loading fails the
    // ASSERT around the call rather than hanging the test.
    bool FramesUntilLoaded() {
        return FramesUntil([this] { return app->GetLoadingStatus().Get() == kLoadingLoaded; }, 500);
    }
    // Frames until the asker's answer is in, for at most `limit` of wall
    // time; whether it came.
    bool FramesUntilAnswered(std::future<bool>& answer, std::chrono::milliseconds limit = 20s) {
        // The answer is polled before the frame as well as after it. An answer that is already in
        // costs no extra frame, and one that this frame produced ends the wait at once.
        return zavra::test::WaitFor([&] {
            if (answer.wait_for(0ms) == std::future_status::ready) return true;
            Frame();
            return answer.wait_for(0ms) == std::future_status::ready;
        }, limit);
    }
    // SaveSnapshot blocks its caller until the request is answered, so it runs on a thread of its
    // own. The async policy matters: a deferred task would not start until get(), and wait_for
    // would never report it ready. The name is captured by value because the task outlives this
    // call.
    std::future<bool> AskForSnapshot(const std::string& name) {
        return std::async(std::launch::async, [this, name] { return app->SaveSnapshot(name); });
    }
};

// Each row pairs launch options with the two flags they must give. Another case, a digit or a
// trailing space all count as false, and so does an absent option. The third-last row also shows
// that the options are judged apart: "1" leaves following off while "true" beside it turns direct
// downloads on.
TEST_F(ViewerAppTest, LaunchOptionsAreOnlyTheExactTextTrue) {
    const struct {
        std::map<std::string, std::string> options;
        bool follow, directDownloads;
    } cases[] = {
        {{}, false, false},
        {{{"enable_follow", "true"}}, true, false},
        {{{"enable_follow", "True"}}, false, false},
        {{{"enable_follow", "1"}, {"disable_download_to_temp", "true"}}, false, true},
        {{{"enable_follow", "true "}, {"disable_download_to_temp", "TRUE"}}, false, false},
    };
    for (const auto& c : cases) {
        // The options are handed over when the engine starts, so every row needs a fresh start;
        // changing the map afterwards would test nothing.
        StopEngine();
        StartEngine(R"({"viewer.assets.disable_download": false})", c.options);
        EXPECT_EQ(app->GetInitParams().enable_follow, c.follow);
        EXPECT_EQ(app->GetInitParams().disable_download_to_temp, c.directDownloads);
    }
    EXPECT_STREQ(app->GetName(), "Zavra-Viewer");
    EXPECT_EQ(app->GetFlags(), 0xFFFFFFFFu);
}

// The expected frames are computed from the rule first and then compared with three platform
// behaviours: no repeat at all, one on every frame and one on every third. The same list must come
// out of all three.
TEST_F(ViewerAppTest, AHeldArrowStepsOnceThenRepeatsAfter400MsAndEvery300MsWhateverThePlatformRepeats) {
    Open(WritePackage("long", LongPath()));
    ASSERT_TRUE(FramesUntilLoaded());
    ASSERT_TRUE(Settle());

    // The rule, frame by frame at 16 ms: a step for the press, a repeat at
    // the first frame 400 ms after it, then at the first frame 300 ms after
    // each repeat. Each request runs two updates after it is made.
    const int held = 70;
    // The press is made at frame 0 and seen at 2. The first repeat falls on frame 25, since 25 *
    // 16 = 400, and is seen at 27. After that 18 frames give 288 ms, too few, and 19 give 304, so
    // the next repeats fall on 44 and 63 and are seen at 46 and 65. The one after would be at 82,
    // past the release at 70.
    std::vector<int> expected = {2};
    for (int frame = 0, last = 0, gap = 400; frame < held; ++frame) {
        if ((frame - last) * int(kFrameMs) >= gap) {
            expected.push_back(frame + 2);
            last = frame;
            gap = 300;
        }
    }
    // Pins the computed list to figures worked out by hand. If the frame length or the loop above
    // changes, this stops the test before a wrong expectation is compared with the application.
    ASSERT_EQ(expected, (std::vector<int>{2, 27, 46, 65}));

    for (const int platformRepeatEvery : {0, 1, 3}) {
        SCOPED_TRACE("platform repeat every " + std::to_string(platformRepeatEvery) + " frames");
        // The pass before left the path four steps on, so each pass goes back to the start and
        // settles there. The observer is added after that, or the way back would be counted as a
        // step.
        app->GetNavigator()->GoToPath(0, 0);
        Frames(3);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(Position(), (PathPosition{0, 0}));
        std::vector<int> steps;
        // Declared outside the loop because the observer reads it: a step is recorded under the
        // number of the frame that is running when the position changes.
        int frame = 0;
        app->GetNavigationSystem()->GetPathPositionObservable().AddObserver(
            MakeObserver<PathPosition>([&](const PathPosition&) { steps.push_back(frame); }));
        // Ten frames follow the release, so a request made in the last held frames still has time
        // to show up, and a step that should not be there would be caught.
        for (frame = 0; frame < held + 10; ++frame) {
            // Frame 0 is the real press and is sent in every pass. Testing for a value above zero
            // before the modulo keeps the pass without platform repeats from dividing by zero.
            if (frame == 0 || (platformRepeatEvery > 0 && frame < held && frame % platformRepeatEvery == 0)) {
                Key(platform::EventType::KeyDown, platform::KeyCode::Right);
            }
            if (frame == held) Key(platform::EventType::KeyUp, platform::KeyCode::Right);
            ASSERT_TRUE(Frame());
        }
        EXPECT_EQ(steps, expected);
        // The observer holds references to this pass's steps and frame, so it has to go before
        // they do. Left in place, it would also write to them during the next pass.
        app->GetNavigationSystem()->GetPathPositionObservable().ClearObservers();
    }
}

// A lost key-up must not leave the arrow held for ever. The application has to forget the key when
// it is suspended, since no later event would tell it that the key was released.
TEST_F(ViewerAppTest, AKeyHeldWhenTheApplicationIsSuspendedStopsRepeating) {
    Open(WritePackage("long", LongPath()));
    ASSERT_TRUE(FramesUntilLoaded());
    ASSERT_TRUE(Settle());
    int steps = 0;
    app->GetNavigationSystem()->GetPathPositionObservable().AddObserver(
        MakeObserver<PathPosition>([&](const PathPosition&) { ++steps; }));
    Key(platform::EventType::KeyDown, platform::KeyCode::Right);
    // Ten frames are 160 ms: enough for the press to become a step two updates later, and well
    // short of the first repeat at 400 ms. The one step counted here is therefore the press alone.
    Frames(10);
    ASSERT_EQ(steps, 1);
    // Its key-up is lost while the window is away.
    app->OnSuspend();
    app->OnResume();
    // Eighty frames are 1280 ms, long enough for several repeats if the key still counted as held.
    Frames(80);
    EXPECT_EQ(steps, 1);
}

TEST_F(ViewerAppTest, EscapeEndsTheRunAfterItsUpdateAndAnArrowOfTheSameFrameStillReachesTheNavigator) {
    Open(WritePackage("three", ThreeSquares()));
    ASSERT_TRUE(FramesUntilLoaded());
    ASSERT_TRUE(Settle());
    // Both keys go in before a single frame, the arrow first. Frame() returning false shows that
    // the run has ended, so the position can change only through the updates made by hand below.
    Key(platform::EventType::KeyDown, platform::KeyCode::Right);
    Key(platform::EventType::KeyDown, platform::KeyCode::Escape);
    EXPECT_FALSE(Frame());
    // The engine runs no more updates; two by hand run the queued step.
    app->Update({});
    app->Update({});
    EXPECT_EQ(Position(), (PathPosition{1, 0}));
}

// Goes the whole way round for two document types, whose saved states are laid out differently:
// one keeps its position under separate keys, the other under "presentation_state". Both must lead
// back to the same step and, within small tolerances, the same camera.
TEST_F(ViewerAppTest, TheSavedStateBringsANewApplicationBackToTheSameStepAndCamera) {
    for (const char* type : {"converted-from-core", "kolvo"}) {
        SCOPED_TRACE(type);
        StopEngine();
        StartEngine(R"({"viewer.assets.disable_download": false})");
        const std::string package = WritePackage(type, ThreeSquares(type));
        Open(package);
        ASSERT_TRUE(FramesUntilLoaded());
        ASSERT_TRUE(Settle());
        app->GetNavigator()->GoToPath(2, 0);
        Frames(3);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(Position(), (PathPosition{2, 0}));
        const Camera saved = app->GetViewer().GetPresentationContext().GetCameraController().GetCamera();
        // Shows that the camera really stands on the third square before it is saved. Otherwise a
        // restore that did nothing could match a camera that had never moved.
        ASSERT_NEAR(saved.x, 800.0, 1.0);

        // Removes any earlier state file, so that the one read next can only have been written by
        // this OnUnloadMemory.
        std::filesystem::remove(package + "/state.json");
        app->OnUnloadMemory();
        const Json::Value state = ReadJson(package + "/state.json");
        ASSERT_TRUE(state["app"].isObject()) << state.toStyledString();
        if (std::string(type) == "kolvo") {
            for (const char* key : {"on_path", "in_flight", "current_topic", "focus_object", "path", "camera"}) {
                EXPECT_TRUE(state["app"].isMember(key)) << key;
            }
        } else {
            EXPECT_TRUE(state["app"].isMember("presentation_state"));
        }
        EXPECT_TRUE(state["app"].isMember("sounds"));

        // A new run of the program.
        StopEngine();
        StartEngine(R"({"viewer.assets.disable_download": false})");
        Open(package);
        ASSERT_TRUE(FramesUntilLoaded());
        ASSERT_TRUE(Settle());
        // Opening the package does not bring the saved step back by itself: the new application
        // starts on the first one. This makes the later position the work of OnRestoreMemory.
        ASSERT_EQ(Position(), (PathPosition{0, 0}));
        app->OnRestoreMemory();
        Frames(3);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Position(), (PathPosition{2, 0}));
        const Camera restored = app->GetViewer().GetPresentationContext().GetCameraController().GetCamera();
        EXPECT_NEAR(restored.x, saved.x, 0.5);
        EXPECT_NEAR(restored.y, saved.y, 0.5);
        EXPECT_NEAR(restored.width, saved.width, 0.5);
        EXPECT_NEAR(restored.height, saved.height, 0.5);
        EXPECT_NEAR(restored.rotation, saved.rotation, 0.01);
    }
}

TEST_F(ViewerAppTest, WithoutADocumentTheStateIsNullAndABadStateFileChangesNothing) {
    const std::string empty = folder / "empty";
    std::filesystem::create_directories(empty);
    // The state file is written under the current root. With no document opened to set that root,
    // the test points it at an empty folder of its own.
    GetFileSystem().SetCurrentRoot(Path(PathRoot::None, empty));
    app->OnUnloadMemory();
    const Json::Value none = ReadJson(empty + "/state.json");
    // Without a document the file is still written and is still valid JSON: one member, "app",
    // holding null.
    EXPECT_EQ(none.getMemberNames(), std::vector<std::string>{"app"});
    EXPECT_TRUE(none["app"].isNull());

    const std::string package = WritePackage("three", ThreeSquares());
    Open(package);
    ASSERT_TRUE(FramesUntilLoaded());
    // Moves off the first step, so that a bad file which reset the position to the start would be
    // noticed.
    app->GetNavigator()->GoToPath(1, 0);
    Frames(3);
    ASSERT_TRUE(Settle());
    const struct {
        const char* name;
        const char* text;  // null: no file
        const char* warning;
    } cases[] = {
        {"no file", nullptr, "ViewerApp::OnRestoreMemory: could not load state.json"},
        {"not JSON", "{\"app\": ", "ViewerApp::OnRestoreMemory: could not parse state.json"},
        {"not an object", "[1, 2]", "ViewerApp::OnRestoreMemory: could not parse state.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(package + "/state.json");
        if (c.text != nullptr) zavra::test::WriteBytes(package + "/state.json", c.text);
        // A new capture for each case, so a warning logged by an earlier case cannot satisfy this
        // one. The second and third cases expect the same text.
        zavra::test::LogCapture log;
        app->OnRestoreMemory();
        EXPECT_TRUE(log.Contains(std::string("WARN|zavra_log:core|") + c.warning));
        Frames(3);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Position(), (PathPosition{1, 0}));
    }
    // A state file that cannot be written: its name is a folder.
    std::filesystem::remove(package + "/state.json");
    // The folder is given a child so that it is not empty: a plain remove could not clear it out
    // of the way to make room for the file.
    std::filesystem::create_directories(package + "/state.json/inside");
    zavra::test::LogCapture log;
    app->OnUnloadMemory();
    EXPECT_TRUE(log.Contains("WARN|zavra_log:core|ViewerApp::OnUnloadMemory: couldn't write state.json"));
}

// The log as a strict reader sees it: Python's JSON parser, which refuses
// NaN, the infinities and repeated keys.
Json::Value StrictRead(const std::string& file, const char* folderName) {
    Json::Value request;
    request["file"] = file;
    return test::RunPythonOracle("tests/viewer/perf_log_reader.py", folderName, request);
}

TEST_F(ViewerAppTest, ThePerformanceLogHoldsTheFiveEventsInOrderAndAFrameRecordPerRenderedFrame) {
    // Updates before any document record nothing.
    Frames(5);
    const std::string before = folder / "before.json";
    ASSERT_TRUE(app->WritePerformanceLogJSON(before));
    const Json::Value empty = ReadJson(before);
    EXPECT_EQ(empty["version"].asString(), "1");
    EXPECT_EQ(empty["oid"].asString(), "");
    // The two lists differ when nothing was recorded: "events" is null, while "frames" is an array
    // of size zero. A reader of the log has to cope with both.
    EXPECT_TRUE(empty["events"].isNull());
    EXPECT_TRUE(empty["frames"].isArray());
    EXPECT_EQ(empty["frames"].size(), 0u);

    // Taken from GetTimeMs before the opening and again after the last frame. Every event time
    // must fall between the two, which ties the log to that clock.
    const double wallBefore = GetTimeMs();
    Open(WritePackage("three", ThreeSquares()), "doc-42");
    int rendered = 0;
    ASSERT_TRUE(FramesUntil([&] {
        return app->GetLoadingStatus().Get() == kLoadingLoaded;
    }, 500));
    // Runs on after loading until at least twenty frames are recorded. The cap of 1000 turns a log
    // that has stopped growing into a failure at the size check below, not an endless loop.
    for (; rendered < 1000 && app->GetPerformanceLog().GetFrames().size() < 20; ++rendered) ASSERT_TRUE(Frame());
    const double wallAfter = GetTimeMs();
    // Read before the file is written and with no frame in between, so the file must hold exactly
    // this many records.
    const size_t frames = app->GetPerformanceLog().GetFrames().size();

    const std::string file = folder / "perf.json";
    ASSERT_TRUE(app->WritePerformanceLogJSON(file));
    const Json::Value log = ReadJson(file);
    EXPECT_EQ(log["version"].asString(), "1");
    EXPECT_EQ(log["oid"].asString(), "doc-42");
    ASSERT_TRUE(log["events"].isArray());
    std::vector<std::string> ids;
    double last = wallBefore;
    for (const Json::Value& event : log["events"]) {
        ids.push_back(event["id"].asString());
        EXPECT_GE(event["time"].asDouble(), last) << ids.back();
        EXPECT_LE(event["time"].asDouble(), wallAfter) << ids.back();
        last = event["time"].asDouble();
    }
    // In the order they happened: the opening first; "document_shown" at the
    // second update, which a document with nothing to load may reach after
    // its assets were loaded and processed in the first frame.
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids[0], "load_document");
    EXPECT_EQ(ids[1], "document_loaded");
    // The last three events, where "document_shown" may stand first, in the middle or last. It is
    // taken out so that the order of the other two can be checked alone, and its single occurrence
    // is counted separately.
    std::vector<std::string> later(ids.begin() + 2, ids.end());
    std::vector<std::string> loading;
    for (const std::string& id : later) {
        if (id != "document_shown") loading.push_back(id);
    }
    EXPECT_EQ(loading, (std::vector<std::string>{"assets_loaded", "assets_processed"}));
    EXPECT_EQ(std::count(later.begin(), later.end(), "document_shown"), 1);
    ASSERT_TRUE(log["frames"].isArray());
    EXPECT_EQ(log["frames"].size(), frames);
    ASSERT_GE(frames, 20u);
    const Json::Value& lastFrame = log["frames"][Json::ArrayIndex(frames - 1)];
    EXPECT_EQ(lastFrame["loading_status"].asInt(), kLoadingLoaded);
    EXPECT_EQ(lastFrame["viewport"]["width"].asInt(), kWidth);
    EXPECT_EQ(lastFrame["viewport"]["height"].asInt(), kHeight);
    EXPECT_EQ(lastFrame["path"]["step"].asInt(), 0);
    EXPECT_EQ(lastFrame["path"]["action"].asInt(), 0);
    // No frame has run since the last record was made, so the live camera must agree with it
    // almost exactly.
    const Camera camera = app->GetViewer().GetPresentationContext().GetCameraController().GetCamera();
    EXPECT_NEAR(lastFrame["camera"]["x"].asDouble(), camera.x, 1e-6);
    EXPECT_NEAR(lastFrame["camera"]["width"].asDouble(), camera.width, 1e-6);
    EXPECT_GT(lastFrame["frame_time"].asDouble(), 0.0);
    // The status in the records only moves forward.
    for (Json::ArrayIndex i = 1; i < frames; ++i) {
        EXPECT_GE(log["frames"][i]["loading_status"].asInt(), log["frames"][i - 1]["loading_status"].asInt()) << i;
    }

    const Json::Value strict = StrictRead(file, "viewer-app-perf-log");
    ASSERT_FALSE(strict.isMember("error")) << strict["error"].asString();
    EXPECT_EQ(strict["value"]["frames"].size(), frames);
    EXPECT_EQ(strict["value"]["events"].size(), 5u);

    // A file that cannot be written: its name is a folder.
    zavra::test::LogCapture capture;
    EXPECT_FALSE(app->WritePerformanceLogJSON(folder.Path()));
    EXPECT_TRUE(capture.Contains("WARN|zavra_log:core|ZavraViewer::WritePerformanceLogJSON: couldn't write " +
                                 folder.Path()));
}

// 3590 frames and then 60 make 3650, which is 50 more than the log keeps. The later ones must be
// dropped: a log that threw out its oldest records instead would lose the resting frames at the
// start.
TEST_F(ViewerAppTest, MoreThan3600RenderedFramesKeepTheFirst3600) {
    Open(WritePackage("three", ThreeSquares()));
    // Resting on the first square, then a flight to the third that starts
    // ten frames before the log is full and ends after.
    for (int i = 0; i < 3590; ++i) ASSERT_TRUE(Frame());
    app->GetNavigator()->GoToPath(2, 0);
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(Frame());
    ASSERT_TRUE(Settle());
    const std::string file = folder / "perf.json";
    ASSERT_TRUE(app->WritePerformanceLogJSON(file));
    const Json::Value log = ReadJson(file);
    ASSERT_EQ(log["frames"].size(), 3600u);
    EXPECT_NEAR(log["frames"][0]["camera"]["x"].asDouble(), 0.0, 1.0);
    // Index 3599 lies about ten frames into the flight from 0 to 800. Its camera must have left
    // the start but not yet be near the end, which places the cut inside the flight.
    const double lastKept = log["frames"][3599]["camera"]["x"].asDouble();
    EXPECT_GT(lastKept, 1.0) << "the flight had started";
    EXPECT_LT(lastKept, 790.0) << "the frames of its end are not kept";
    // The flight did finish, so its missing end in the log comes from the limit and not from a
    // camera that stopped halfway.
    EXPECT_NEAR(app->GetViewer().GetPresentationContext().GetCameraController().GetCamera().x, 800.0, 1.0);
}

TEST_F(ViewerAppTest, AfterARestartADocumentOpensAgainWithItsEventsOnceAndSnapshotsServed) {
    Open(WritePackage("three", ThreeSquares()));
    ASSERT_TRUE(FramesUntilLoaded());
    app->RequestRestart();
    Frames(2);
    // The restart shut the viewer down: no document.
    EXPECT_FALSE(app->GetViewer().IsDocumentOpen());
    Open(WritePackage("three", ThreeSquares()), "again");
    ASSERT_TRUE(FramesUntilLoaded());
    Frames(3);
    std::vector<int> codes;
    for (const PerformanceLog::Event& event : app->GetPerformanceLog().GetEvents()) codes.push_back(event.code);
    // Sorted because "document_shown" has no fixed place among the loading events. Codes 0 to 4
    // once each prove that the events of the first opening were cleared; had they stayed, the
    // codes would appear twice.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 3, 4}));
    std::future<bool> answer = AskForSnapshot(folder / "after-restart.png");
    ASSERT_TRUE(FramesUntilAnswered(answer));
    EXPECT_TRUE(answer.get());
}

TEST_F(ViewerAppTest, ASnapshotFromAnotherThreadWritesThePictureAndTheCameraStateBeforeItReturns) {
    Open(WritePackage("three", ThreeSquares()));
    ASSERT_TRUE(FramesUntilLoaded());
    // Goes to the second step so that the saved numbers cannot be mistaken for defaults: a step
    // index of 1 and an x of 400 both differ from the starting zeros.
    app->GetNavigator()->GoToPath(1, 0);
    Frames(3);
    ASSERT_TRUE(Settle());
    Frames(3);

    const std::string shot = folder / "shot.png";
    std::future<bool> answer = AskForSnapshot(shot);
    ASSERT_TRUE(FramesUntilAnswered(answer));
    ASSERT_TRUE(answer.get());
    // Both files were there when it returned.
    ASSERT_TRUE(std::filesystem::exists(shot));
    ASSERT_TRUE(std::filesystem::exists(shot + ".json"));
    Json::Value request;
    request["read"] = shot;
    const Json::Value picture = test::RunPythonOracle("tests/viewer/image_oracle.py", "viewer-app-shot", request);
    ASSERT_FALSE(picture.isMember("error")) << picture["error"].asString();
    EXPECT_EQ(picture["format"].asString(), "PNG");
    EXPECT_EQ(picture["width"].asInt(), kWidth);
    EXPECT_EQ(picture["height"].asInt(), kHeight);

    const Json::Value state = ReadJson(shot + ".json");
    const Camera camera = app->GetViewer().GetPresentationContext().GetCameraController().GetCamera();
    EXPECT_NEAR(state["pos_x"].asDouble(), camera.x, 1e-6);
    EXPECT_NEAR(state["pos_x"].asDouble(), 400.0, 1.0) << "the second square";
    EXPECT_NEAR(state["pos_y"].asDouble(), camera.y, 1e-6);
    EXPECT_NEAR(state["camera_width"].asDouble(), camera.width, 1e-6);
    EXPECT_NEAR(state["camera_height"].asDouble(), camera.height, 1e-6);
    EXPECT_NEAR(state["rotation"].asDouble(), camera.rotation, 1e-6);
    // The type is checked as well as the value because jsoncpp's asInt converts: a boolean true
    // would also read as 1.
    EXPECT_TRUE(state["step_index"].isInt());
    EXPECT_EQ(state["step_index"].asInt(), 1);
    EXPECT_EQ(state["action_index"].asInt(), 0);
    EXPECT_EQ(state["view_width"].asInt(), kWidth);
    EXPECT_EQ(state["view_height"].asInt(), kHeight);
    EXPECT_TRUE(state["every_asset_loaded"].isBool());

    // The screenshot alone.
    const std::string alone = folder / "alone.png";
    // RequestScreenshot blocks its caller in the same way, so it too is called from another
    // thread. It writes the picture without the camera state beside it.
    std::future<bool> screenshot =
        std::async(std::launch::async, [this, alone] { return app->RequestScreenshot(alone); });
    ASSERT_TRUE(FramesUntilAnswered(screenshot));
    EXPECT_TRUE(screenshot.get());
    EXPECT_TRUE(std::filesystem::exists(alone));
    EXPECT_FALSE(std::filesystem::exists(alone + ".json"));
}

// A background job that counts its runs.
struct CountingJob {
    using Input = std::atomic<int>*;
    using Result = int;
    // Runs on whichever thread the job system picks and adds to the test's own counter through the
    // pointer, which is why the counter is atomic. It has to outlive the job.
    static Result Execute(int32_t, Input runs) { return ++*runs; }
    // The input is a bare pointer, meaningful only inside this process, so the job reports no
    // bytes for it and declines to write it out.
    static int32_t GetInputSize(const Input&) { return 0; }
    static bool WriteInput(MemoryStream&, const Input&) { return false; }
    static Result ReadResult(const void*, int32_t) { return 0; }
};

// From the opening until the update after the document's first frame, the
// process's background jobs (the pictures' decoding among them) wait; then
// they run, and the document loads in full.
TEST_F(ViewerAppTest, BackgroundJobsWaitForAnOpenedDocumentsFirstFrameAndRunFromTheNextUpdate) {
    std::atomic<int> runs{0};
    // Sleeps for the full time before looking. That something does not happen can only be shown by
    // giving it a fair chance, here 300 ms for a job that does almost nothing.
    const auto probeRunsWithin = [&](std::chrono::milliseconds wait) {
        std::this_thread::sleep_for(wait);
        return runs.load() > 0;
    };
    Open(WritePackage("three", ThreeSquares()));
    ASSERT_NE(app->GetNavigationSystem(), nullptr);
    GetJobSystem().Submit(0, MakeJobHolder<CountingJob>(&runs, [](int32_t, int) {}), -1);
    EXPECT_FALSE(probeRunsWithin(300ms)) << "ran while the document was still without a frame";
    ASSERT_TRUE(Frame());
    EXPECT_FALSE(probeRunsWithin(300ms)) << "ran beside the first frame";
    // The second frame's update releases the jobs. The wait that follows asks for exactly one run,
    // made by a worker that may need a moment to start.
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(zavra::test::WaitFor([&] { return runs.load() == 1; }, 5s));
    EXPECT_TRUE(FramesUntilLoaded());
}

TEST_F(ViewerAppTest, ASnapshotAskedForBeforeADocumentWaitsForItsFirstFrame) {
    const std::string shot = folder / "early.png";
    std::future<bool> answer = AskForSnapshot(shot);
    // Ten frames with no document leave the request pending. This differs from a failed opening,
    // after which the answer is an immediate false.
    Frames(10);
    EXPECT_EQ(answer.wait_for(0ms), std::future_status::timeout) << "no document yet, one may come";
    Open(WritePackage("three", ThreeSquares()));
    ASSERT_TRUE(FramesUntilAnswered(answer));
    EXPECT_TRUE(answer.get());
    EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(ViewerAppTest, ASnapshotNeverLeavesItsAskerWaiting) {
    // After an opening that failed, with no document open: answered at once.
    {
        Open(folder / "nothing-here");
        std::future<bool> answer = AskForSnapshot(folder / "none.png");
        ASSERT_TRUE(FramesUntilAnswered(answer, 10s));
        EXPECT_FALSE(answer.get());
        EXPECT_FALSE(std::filesystem::exists(folder / "none.png"));
    }
    // While the engine stops: answered by the shutdown.
    {
        // A fresh application forgets the failed opening above; with that still in force the
        // request would be refused at once, and nothing would be pending for the shutdown to
        // answer.
        StopEngine();
        StartEngine(R"({"viewer.assets.disable_download": false})");
        std::future<bool> answer = AskForSnapshot(folder / "stopping.png");
        Frames(3);
        ASSERT_EQ(answer.wait_for(0ms), std::future_status::timeout);
        // Shuts down the engine directly because the application object is needed once more below.
        // That later call is made on this very thread, where no frames run any more, so waiting
        // would hang the test.
        GetEngine().Shutdown();
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
        EXPECT_FALSE(answer.get());
        // And any later one at once.
        EXPECT_FALSE(app->SaveSnapshot(folder / "later.png"));
        StopEngine();
    }
    // An application destroyed while asked: answered first.
    {
        auto lone = std::make_unique<ViewerApp>(std::map<std::string, std::string>{});
        // The task gets a plain pointer because the owner is reset while the call is still in
        // progress. The destructor must answer the asker before the object is gone.
        ViewerApp* asked = lone.get();
        std::future<bool> answer =
            std::async(std::launch::async, [asked, this] { return asked->SaveSnapshot(folder / "lone.png"); });
        // Destruction may start only once the request is registered. Without this wait the other
        // thread could make its call on an object that no longer exists.
        ASSERT_TRUE(zavra::test::WaitFor([&] { return asked->GetSnapshotService().HasRequest(); }, 10s));
        ASSERT_EQ(answer.wait_for(20ms), std::future_status::timeout);
        lone.reset();
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
        EXPECT_FALSE(answer.get());
    }
    // Two at once: both served, each its own frame.
    {
        StartEngine(R"({"viewer.assets.disable_download": false})");
        Open(WritePackage("three", ThreeSquares()));
        // The two threads race, so either request may be served first. The test relies on no
        // order, just on both answers being true and all four files being there.
        std::future<bool> first = AskForSnapshot(folder / "first.png");
        std::future<bool> second = AskForSnapshot(folder / "second.png");
        ASSERT_TRUE(FramesUntilAnswered(first));
        ASSERT_TRUE(FramesUntilAnswered(second));
        EXPECT_TRUE(first.get());
        EXPECT_TRUE(second.get());
        for (const char* name : {"first.png", "first.png.json", "second.png", "second.png.json"}) {
            EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
        }
    }
    // From the frame thread itself, which serves them: refused at once.
    {
        int refusals = 0;
        // The observer is called within a frame, on the thread that would have to serve the
        // request. Waiting there would block the very frame it waits for, so SaveSnapshot must
        // return false. One step forward gives one call and one refusal.
        app->GetNavigationSystem()->GetPathPositionObservable().AddObserver(MakeObserver<PathPosition>(
            [&](const PathPosition&) { refusals += app->SaveSnapshot(folder / "inside.png") ? 0 : 1; }));
        app->GetNavigator()->Next();
        Frames(3);
        EXPECT_EQ(refusals, 1);
        EXPECT_FALSE(std::filesystem::exists(folder / "inside.png"));
    }
}

}  // namespace viewer_app_test
}  // namespace zavra::viewer
