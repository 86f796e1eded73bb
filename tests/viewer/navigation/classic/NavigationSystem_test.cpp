// The classic navigation system driven by scripted command sequences over
// small documents: frames to fly to, squares that fade-in actions show. Each
// script row sends one command, then checks the path position and whether a
// flight started, lets the flight and the fades run out frame by frame, and
// checks where the camera rests and which objects are shown. Cameras are
// compared with the camera that frames the object in the viewport (the
// navigation base's own, tested on its own); sounds and media players are
// recording doubles.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "navigation/NavigationFixtures.h"
#include "navigation/classic/ClassicFixtures.h"
#include "tests/foundation/LogCapture.h"
#include "viewer/SoundManager.h"
#include "viewer/navigation/CameraController.h"
#include "viewer/navigation/CameraTransition.h"
#include "viewer/navigation/NavigationCommand.h"
#include "viewer/navigation/classic/NavigationSystem.h"
#include "render/scene/SceneLocal.h"
#include "text/FontRegistry.h"
#include "viewer/assets/AssetManager.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/VideoView.h"

namespace zavra::viewer {
namespace classic_navigation_system_test {

using namespace test::doc;
using Ids = std::set<std::string>;
using core::NavigationSystem;

// Sound channels that record what the system asks of them, in one list.
class RecordingSounds : public SoundManager {
public:
    // Both channels write to this one list, so a test can check the order of calls across them,
    // such as the music being lowered before the voice-over is loaded. The list keeps growing
    // until a test clears it, and opening another document does not empty it.
    std::vector<std::string> calls;
    // Both arrays are indexed by int(type): 0 is the background music and 1 the voice-over, as the
    // expected call lists show. Load does not set hasPlayer. A test that wants the music to be
    // available sets it by hand, which stands for a track that has finished loading.
    bool hasPlayer[2] = {false, false};
    bool playing[2] = {false, false};

    void Load(SoundType type, const std::string& track) override {
        calls.push_back("Load(" + std::to_string(int(type)) + ", " + track + ")");
    }
    void Play(SoundType type) override {
        calls.push_back("Play(" + std::to_string(int(type)) + ")");
        // Playing a channel that has no player leaves it silent, so IsPlaying stays false and the
        // system may ask for Play again at a later arrival.
        playing[int(type)] = hasPlayer[int(type)];
    }
    void SetVolume(SoundType type, float volume) override {
        // The stream prints 0.6f as "0.6" and 1.0f as "1", the forms the expected lists use;
        // std::to_string would give "0.600000".
        std::ostringstream text;
        text << "SetVolume(" << int(type) << ", " << volume << ")";
        calls.push_back(text.str());
    }
    void Stop(SoundType type) override {
        calls.push_back("Stop(" + std::to_string(int(type)) + ")");
        playing[int(type)] = false;
    }
    void Unload(SoundType type) override {
        calls.push_back("Unload(" + std::to_string(int(type)) + ")");
        // Unloading clears both flags, which keeps the rule that a channel without a player is not
        // playing.
        hasPlayer[int(type)] = playing[int(type)] = false;
    }
    bool HasPlayer(SoundType type) const override { return hasPlayer[int(type)]; }
    bool IsPlaying(SoundType type) const override { return playing[int(type)]; }
};

// The two speeds differ on purpose, so the duration of a flight tells a path step (1) from a
// fly-to (4). The overview zoom of 0.5 is the factor that the UpdateConstraints test applies by
// hand to get its expected camera.
ZavraViewerConfig Settings() {
    ZavraViewerConfig settings = test::FadeTestSettings();
    settings.pathStepSpeed = 1.0f;
    settings.flyToSpeed = 4.0f;
    settings.coreOverviewZoom = 0.5f;
    return settings;
}

// Frames A, B, C, D in a row, 2000 apart; squares P and Q inside A, R and S
// inside D, T alone between them. Step 0 shows P then Q, step 3 R then S.
const std::string kRow = Objects({RectangleFrame("A", 0, 0, 400, 300), Square("P", -100, 0, 50), Square("Q", 100, 0, 50),
                                  RectangleFrame("B", 2000, 0, 400, 300), RectangleFrame("C", 4000, 0, 400, 300),
                                  RectangleFrame("D", 6000, 0, 400, 300), Square("R", 5900, 0, 50),
                                  Square("S", 6100, 0, 50), Square("T", 3000, 800, 100)});
// The action index counts the actions already played, so the positions run {0,0}, {0,1}, {0,2},
// {1,0}, {2,0}, {3,0}, {3,1}, {3,2}. Steps 1 and 2 have no actions and therefore one position
// each. Many expected values below depend on this sequence.
const std::string kRowPath = PathSteps({FlyTo("A", {FadeIn("P"), FadeIn("Q")}, ""), FlyTo("B", {}, "voice-b"),
                                        FlyTo("C", {}, ""), FlyTo("D", {FadeIn("R"), FadeIn("S")}, "voice-d")});

// Holds one document with its views, controller and system, and drives them frame by frame without
// a real clock. The system is built on references to the controller and the sound double, so it is
// declared last and destroyed first; keep that order when adding members.
class ClassicNavigation : public test::NavigationScene {
protected:
    void Open(const std::string& objects, const std::string& path) {
        // The old system must go first: it listens to the scene that Load replaces, and its
        // destruction still reaches into the controller that is replaced further down. The views
        // refer to entities of the old scene, so they are dropped before the load too.
        system_.reset();
        views_.clear();
        Load(objects, path);
        views_ = test::AttachViews(Scene());
        controller_ = std::make_unique<CameraController>();
        // The viewport has the same 4:3 shape as the 400 by 300 frames. It must be set before any
        // camera is asked for, since framing an object depends on it.
        controller_->SetViewport({0, 0, 800, 600});
        system_ = std::make_unique<NavigationSystem>(*controller_, Path(), sounds_);
        system_->Init(Scene());
    }
    // Opens and enters the path as the viewer does once loading has finished.
    void OpenAndStart(const std::string& objects, const std::string& path) {
        Open(objects, path);
        // Entering the path starts a flight even though the camera is already placed on the first
        // target. Settling here lets tests begin at rest, with the focus set and the arrival's
        // sound calls already made.
        system_->UpdateConstraints();
        Settle();
    }

    // Frames of at most 16 ms, the controller first as in the viewer.
    void Run(float ms) {
        while (ms > 0.0f) {
            // The last frame is shortened so that exactly the requested time passes: Run(100)
            // makes six frames of 16 ms and one of 4 ms. Checks in the middle of a fade rely on
            // this.
            const float dt = std::min(ms, 16.0f);
            controller_->Update(dt);
            system_->Update(dt);
            ms -= dt;
        }
    }
    // Until the flight and every fade have ended (the in-flight value is
    // published by the frame's update).
    void Settle() {
        // The loop body runs before the first check because a fade started by a command shows in
        // the in-flight value only after an update. The limit of 2000 frames, 32 seconds of
        // simulated time, makes a flight that never ends fail the assertion below instead of
        // hanging the test.
        int frames = 0;
        do {
            Run(16.0f);
        } while (++frames < 2000 && (controller_->IsInTransition() || system_->GetInFlightObservable().Get()));
        ASSERT_FALSE(controller_->IsInTransition());
    }

    Ids Shown(const Ids& among) {
        Ids shown;
        for (const std::string& id : among) {
            // The comparison is exact, so an object that is still fading counts as not shown. This
            // is how the tests tell an object shown at once from one that has just begun to fade
            // in.
            if (Object(id)->alpha == 1.0f) shown.insert(id);
        }
        return shown;
    }
    Camera CameraOn(const std::string& id) { return system_->GetCameraForObject(id.empty() ? nullptr : Object(id)); }
    void ExpectCamera(const Camera& expected, const char* what) {
        const Camera& c = controller_->GetCamera();
        // Position and size are held to a tighter tolerance than the rotation. The text is added
        // to each check, since several cameras may be compared within one test.
        EXPECT_NEAR(c.x, expected.x, 1e-6) << what;
        EXPECT_NEAR(c.y, expected.y, 1e-6) << what;
        EXPECT_NEAR(c.width, expected.width, 1e-6) << what;
        EXPECT_NEAR(c.height, expected.height, 1e-6) << what;
        EXPECT_NEAR(c.rotation, expected.rotation, 1e-4) << what;
    }

    // One row of a script: the command, then what must hold right after it
    // and once everything has settled.
    struct Row {
        const char* command;
        PathPosition position;
        // Read from the controller right after the command, before any frame runs. A command that
        // only starts a fade therefore has false here, although the system's in-flight value
        // becomes true.
        bool flies;
        const char* restsOn;  // id; "" for the overview; null when it rests on nothing
        // The whole expected set, not just the changes made by this row. Members that are missing
        // from it must not be fully shown once the row has settled.
        Ids shown;            // among the fade members of the document
    };
    // Runs the rows on one system without resetting it, so each row starts from where the previous
    // one came to rest. Adding or removing a row changes what the later ones must expect.
    void Play(const std::vector<Row>& script, const Ids& members) {
        for (size_t i = 0; i < script.size(); ++i) {
            const Row& row = script[i];
            SCOPED_TRACE(std::to_string(i) + ": " + row.command);
            Send(row.command);
            EXPECT_EQ(system_->GetPathPosition(), row.position);
            EXPECT_EQ(controller_->IsInTransition(), row.flies);
            // Taken after the command but before the first frame, so it serves as the resting
            // camera for rows that start no flight.
            const Camera before = controller_->GetCamera();
            Settle();
            if (row.restsOn == nullptr) {
                EXPECT_EQ(system_->GetFocusObject(), nullptr);
            } else if (std::string(row.restsOn).empty()) {
                // The overview has no focus object, just like a free camera, so only the
                // comparison of the cameras tells the two apart.
                EXPECT_EQ(system_->GetFocusObject(), nullptr);
                ExpectCamera(system_->GetOverviewCamera(), "on the overview");
            } else {
                EXPECT_EQ(system_->GetFocusObject(), Object(row.restsOn));
                ExpectCamera(CameraOn(row.restsOn), row.restsOn);
            }
            // A pan is left out because it moves the camera over the following frames without
            // being a transition: its row has flies set to false, yet the camera does not stay.
            if (!row.flies && std::string(row.command) != "pan") ExpectCamera(before, "the camera stayed");
            EXPECT_EQ(Shown(members), row.shown);
        }
    }
    void Send(const std::string& command) {
        if (command == "next") system_->Next();
        else if (command == "previous") system_->Previous();
        else if (command == "overview") system_->GoToOverview();
        else if (command == "pan") system_->Pan({150.0, 40.0});
        else if (command.rfind("goto ", 0) == 0) system_->GoToPath({command[5] - '0', command[7] - '0'});
        else if (command.rfind("fly ", 0) == 0) system_->FlyToObject(Object(command.substr(4)));
        else FAIL() << "no such command " << command;
    }

    test::ConfigScope config_{Settings()};
    RecordingSounds sounds_;
    std::vector<std::unique_ptr<EntityView>> views_;
    std::unique_ptr<CameraController> controller_;
    std::unique_ptr<NavigationSystem> system_;
};

// Going back over a step boundary lands on the last position of the earlier step: from {1, 0} to
// {0, 2}, with both squares still shown. Only the following calls take Q and then P away. At
// either end of the path the command changes neither position nor camera.
TEST_F(ClassicNavigation, NextAndPreviousPlayTheActionsOfAStepOneByOneAndFlyBetweenSteps) {
    OpenAndStart(Objects({RectangleFrame("A", 0, 0, 400, 300), Square("P", -100, 0, 50), Square("Q", 100, 0, 50),
                          RectangleFrame("B", 2000, 0, 400, 300)}),
                 PathSteps({FlyTo("A", {FadeIn("P"), FadeIn("Q")}, ""), FlyTo("B", {}, "")}));
    EXPECT_EQ(system_->GetFocusObject(), Object("A"));
    EXPECT_TRUE(system_->IsOnPath());
    Play(
        {
            {"next", {0, 1}, false, "A", {"P"}},
            {"next", {0, 2}, false, "A", {"P", "Q"}},
            {"next", {1, 0}, true, "B", {"P", "Q"}},
            {"next", {1, 0}, false, "B", {"P", "Q"}},  // no wrap-around
            {"previous", {0, 2}, true, "A", {"P", "Q"}},  // back without fading anything
            {"previous", {0, 1}, false, "A", {"P"}},
            {"previous", {0, 0}, false, "A", {}},
            {"previous", {0, 0}, false, "A", {}},
        },
        {"P", "Q"});
}

TEST_F(ClassicNavigation, APreviousFadesTheUndoneActionOutOverTheFadeOutDuration) {
    OpenAndStart(kRow, kRowPath);
    system_->Next();
    Settle();
    ASSERT_EQ(Object("P")->alpha, 1.0f);
    system_->Previous();
    EXPECT_FALSE(controller_->IsInTransition());
    // The frame times add up to 100 ms (6 * 16 + 4), so a linear fade over 200 ms stands at 0.5.
    // The next 100 ms reach the end only up to rounding, and one more frame is needed for exactly
    // 0 and for the in-flight value to drop.
    Run(100.0f);  // half of the 200 ms fade-out
    EXPECT_FLOAT_EQ(Object("P")->alpha, 0.5f);
    EXPECT_TRUE(system_->GetInFlightObservable().Get()) << "a running fade counts as in flight";
    Run(100.0f);
    EXPECT_NEAR(Object("P")->alpha, 0.0f, 1e-6f) << "at the end, but for the rounding of the frame sums";
    Run(16.0f);
    EXPECT_EQ(Object("P")->alpha, 0.0f);
    EXPECT_EQ(Object("Q")->alpha, 0.0f) << "never shown";
    EXPECT_FALSE(system_->GetInFlightObservable().Get());
}

TEST_F(ClassicNavigation, TheLastActionOfTheLastStepIsReachedAndPlayed) {
    OpenAndStart(kRow, kRowPath);
    // Seven calls walk from {0, 0} through {0, 1}, {0, 2}, {1, 0}, {2, 0}, {3, 0} and {3, 1} to
    // {3, 2}. The eighth call, after the loop, must find nothing further.
    for (int i = 0; i < 7; ++i) {
        system_->Next();
        Settle();
    }
    EXPECT_EQ(system_->GetPathPosition(), PathPosition(3, 2));
    EXPECT_EQ(Shown({"P", "Q", "R", "S"}), (Ids{"P", "Q", "R", "S"}));
    system_->Next();
    EXPECT_EQ(system_->GetPathPosition(), PathPosition(3, 2));
}

// Both ways of leaving, the overview and a pan, keep the path position. The next command after
// either is used up by the flight back to the step's target, and the one after that advances: {0,
// 1} is repeated before {0, 2}, and {0, 2} before {1, 0}.
TEST_F(ClassicNavigation, LeavingThePathAndComingBackFliesToTheCursorWithoutAdvancing) {
    OpenAndStart(kRow, kRowPath);
    Play(
        {
            {"next", {0, 1}, false, "A", {"P"}},
            {"overview", {0, 1}, true, "", {"P"}},
            {"next", {0, 1}, true, "A", {"P"}},
            {"next", {0, 2}, false, "A", {"P", "Q"}},
            {"pan", {0, 2}, false, nullptr, {"P", "Q"}},
            {"next", {0, 2}, true, "A", {"P", "Q"}},
            {"next", {1, 0}, true, "B", {"P", "Q"}},
        },
        {"P", "Q", "R", "S"});
}

TEST_F(ClassicNavigation, TheOverviewLeavesThePathAndIsRecordedAsAFocusWithoutObject) {
    OpenAndStart(kRow, kRowPath);
    system_->GoToOverview();
    EXPECT_FALSE(system_->IsOnPath());
    EXPECT_EQ(system_->GetCameraState().type, NavigationSystem::kFocusObject);
    // An empty focus id in a focus-object state stands for the overview. Saved states depend on
    // this distinction, because a free camera would be restored by its coordinates instead.
    EXPECT_EQ(system_->GetCameraState().focusId, "");
    Settle();
    ExpectCamera(system_->GetOverviewCamera(), "overview");
}

TEST_F(ClassicNavigation, BackOnThePathAfterAPanShowsEveryFadeAtOnceAndAnimatesOnlyTheLast) {
    OpenAndStart(kRow, kRowPath);
    system_->GoToPath({3, 2});
    Settle();
    system_->Pan({6100.0, 50.0});
    Settle();
    // Hide everything behind the system's back, so the replay shows.
    for (const char* id : {"P", "Q", "R", "S"}) Object(id)->alpha = 0.0f;
    system_->Next();
    EXPECT_EQ(system_->GetPathPosition(), PathPosition(3, 2));
    EXPECT_TRUE(controller_->IsInTransition()) << "flies back to D";
    // P, Q and R are set to full alpha by the command itself, before any frame has run. S is held
    // back and gets a fade of its own, so the return shows the last action being played.
    EXPECT_EQ(Shown({"P", "Q", "R", "S"}), (Ids{"P", "Q", "R"}));
    EXPECT_EQ(Object("S")->alpha, 0.0f) << "the last action fades in";
    EXPECT_NE(system_->GetFadeGroups().GetFadeId(*Object("S")), 0);
    Settle();
    EXPECT_EQ(Shown({"P", "Q", "R", "S"}), (Ids{"P", "Q", "R", "S"}));
    EXPECT_EQ(system_->GetFocusObject(), Object("D"));
}

TEST_F(ClassicNavigation, GoToPathResetsTheFadesAndReplaysThemUpToThePosition) {
    struct Case {
        const char* name;
        PathPosition from;
        PathPosition to;
        PathPosition reached;
        bool flies;
        Ids shownAtOnce;
        Ids fading;  // fading in right after the jump
    };
    // The outcome depends on the direction of the jump. Moving forward animates the last action,
    // while moving backward, or to the same position, sets all alphas at once. A flight starts
    // only when the target differs from the one the camera rests on, so {3, 2} to {3, 1} stays on
    // D. Step 1 has no actions, which makes {1, 3} fall back to {0, 0}.
    const std::vector<Case> cases = {
        {"forward: the last action fades in", {1, 0}, {3, 2}, {3, 2}, true, {"P", "Q", "R"}, {"S"}},
        {"backward: everything at once", {1, 0}, {0, 1}, {0, 1}, true, {"P"}, {}},
        {"backward within the step the camera rests on", {3, 2}, {3, 1}, {3, 1}, false, {"P", "Q", "R"}, {}},
        {"to the position itself: backward, at once", {3, 2}, {3, 2}, {3, 2}, false, {"P", "Q", "R", "S"}, {}},
        {"an action index past the step gives the start", {3, 2}, {1, 3}, {0, 0}, true, {}, {}},
        {"a negative action index gives the start", {3, 2}, {2, -1}, {0, 0}, true, {}, {}},
    };
    const Ids members = {"P", "Q", "R", "S"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenAndStart(kRow, kRowPath);
        system_->GoToPath(c.from);
        Settle();
        system_->GoToPath(c.to);
        EXPECT_EQ(system_->GetPathPosition(), c.reached);
        EXPECT_EQ(controller_->IsInTransition(), c.flies);
        EXPECT_EQ(Shown(members), c.shownAtOnce);
        for (const std::string& id : members) {
            const bool fading = c.fading.count(id) != 0;
            // A fade id other than 0 means a fade is running for the object. Asking for it shows
            // that the objects at full alpha were not faded there, and that the one at 0 is on its
            // way rather than forgotten.
            EXPECT_EQ(system_->GetFadeGroups().GetFadeId(*Object(id)) != 0, fading) << id;
            if (fading) {
                EXPECT_EQ(Object(id)->alpha, 0.0f) << id;
            }
        }
        EXPECT_EQ(Object("T")->alpha, 1.0f) << "in no group";
        EXPECT_EQ(system_->GetCameraState().type, NavigationSystem::kOnPath);
        Settle();
        Ids all = c.shownAtOnce;
        all.insert(c.fading.begin(), c.fading.end());
        EXPECT_EQ(Shown(members), all);
    }
}

TEST_F(ClassicNavigation, GoToPathOutsideThePathIsLoggedAndChangesNothing) {
    OpenAndStart(kRow, kRowPath);
    // Starts from a position other than {0, 0}, so a fallback to the start of the path would be
    // noticed. The steps -1 and 4 lie just outside the valid range of 0 to 3.
    system_->GoToPath({0, 2});
    Settle();
    const Camera camera = controller_->GetCamera();
    for (int step : {-1, 4}) {
        SCOPED_TRACE(step);
        ::zavra::test::LogCapture log;
        system_->GoToPath({step, 0});
        EXPECT_TRUE(log.Contains("ERROR|zavra_log:core|NavigationSystem::StepOntoPath: path step " +
                                 std::to_string(step) + " is out of range"));
        EXPECT_EQ(system_->GetPathPosition(), PathPosition(0, 2));
        EXPECT_FALSE(controller_->IsInTransition());
        EXPECT_EQ(controller_->GetCamera(), camera);
        EXPECT_EQ(Shown({"P", "Q"}), (Ids{"P", "Q"}));
    }
}

TEST_F(ClassicNavigation, FlyingToAStepTargetEntersThePathAtThatStepAtTheFlyToSpeed) {
    OpenAndStart(kRow, kRowPath);
    system_->GoToPath({0, 2});
    Settle();
    // Must be read before the command, because the expected durations are computed for a flight
    // between the same two cameras.
    const Camera from = controller_->GetCamera();
    system_->FlyToObject(Object("C"));
    EXPECT_EQ(system_->GetPathPosition(), PathPosition(2, 0));
    // Entering at step 2 also brings the fades to that position: the actions of step 0 count as
    // played, those of step 3 do not.
    EXPECT_EQ(Shown({"P", "Q", "R", "S"}), (Ids{"P", "Q"}));
    const float atFlyToSpeed = CreateEagleTransition(from, CameraOn("C"), false, 4.0f)->GetDuration();
    const float atPathSpeed = CreateEagleTransition(from, CameraOn("C"), false, 1.0f)->GetDuration();
    // If both speeds gave the same duration, the check that follows could not tell which of them
    // was used.
    ASSERT_NE(atFlyToSpeed, atPathSpeed);
    EXPECT_FLOAT_EQ(controller_->GetTransitionDuration(), atFlyToSpeed);
    // The state is recorded as a focus on C even though the system is on the path, so a restored
    // state goes back to the object and not merely to the position.
    EXPECT_EQ(system_->GetCameraState().type, NavigationSystem::kFocusObject);
    EXPECT_EQ(system_->GetCameraState().focusId, "C");
    Settle();
    EXPECT_EQ(system_->GetFocusObject(), Object("C"));
    EXPECT_TRUE(system_->IsOnPath());
    // The next step flight goes at the path speed again.
    const Camera atC = controller_->GetCamera();
    system_->Next();
    EXPECT_FLOAT_EQ(controller_->GetTransitionDuration(),
                    CreateEagleTransition(atC, CameraOn("D"), false, 1.0f)->GetDuration());
}

TEST_F(ClassicNavigation, FlyingAgainToWhereTheCameraGoesOrRestsStartsNoFlight) {
    OpenAndStart(kRow, kRowPath);
    system_->FlyToObject(Object("T"));
    // A restarted flight would begin at the camera's place 200 ms later and be timed from there.
    // An unchanged duration, together with a camera that keeps moving, shows that the first flight
    // was left running.
    const float duration = controller_->GetTransitionDuration();
    Run(200.0f);
    const Camera midFlight = controller_->GetCamera();
    system_->FlyToObject(Object("T"));
    EXPECT_FLOAT_EQ(controller_->GetTransitionDuration(), duration) << "the running flight goes on";
    Run(16.0f);
    EXPECT_NE(controller_->GetCamera(), midFlight);
    Settle();
    EXPECT_EQ(system_->GetFocusObject(), Object("T"));
    EXPECT_EQ(system_->GetPathPosition(), PathPosition(0, 0)) << "T is no step's target";
    system_->FlyToObject(Object("T"));
    EXPECT_FALSE(controller_->IsInTransition());
}

TEST_F(ClassicNavigation, FreeMovesDuringAFlight) {
    struct Case {
        const char* name;
        NavigationCommand command;
        bool flightGoesOn;
        bool stillFlying;  // the system's flag, right after
    };
    const std::vector<Case> cases = {
        {"a pan is ignored", NavigationCommand::Pan({10.0, 10.0}), true, true},
        {"a zoom discards the flight", NavigationCommand::Zoom({0.0, 0.0}, {300.0, 225.0}), false, false},
        {"a rotation discards the flight", NavigationCommand::Rotate({0.0, 0.0}, 20.0f), false, false},
        // The controller drops the flight for a MoveCamera without its
        // completion; the flag must not stay set for good.
        {"a move discards the flight and clears the flag",
         NavigationCommand::MoveCamera({10.0, 10.0}, {0.0, 0.0}, {300.0, 225.0}, {0.0, 0.0}, 0.0f), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenAndStart(kRow, kRowPath);
        // The first two calls play the actions of step 0 and the third one starts the flight to B,
        // all without a frame in between. The 300 ms that follow bring the camera partway, so a
        // discarded flight can't be mistaken for a finished one.
        system_->Next();
        system_->Next();
        system_->Next();  // flying to B
        Run(300.0f);
        ASSERT_TRUE(system_->IsFlying());
        const Camera midFlight = controller_->GetCamera();
        system_->ProcessCommand(c.command);
        EXPECT_EQ(controller_->IsInTransition(), c.flightGoesOn);
        EXPECT_EQ(system_->IsFlying(), c.stillFlying);
        // The ignored pan still leaves a trace: the recorded state becomes a free camera at the
        // place the flight had reached, although the flight itself goes on to B and ends there on
        // the path.
        if (c.command.type == NavigationCommandType::Pan) {
            EXPECT_EQ(system_->GetCameraState().type, NavigationSystem::kFreeCamera);
            EXPECT_EQ(system_->GetCameraState().camera, midFlight);
        }
        Settle();
        EXPECT_EQ(system_->GetFocusObject(), c.flightGoesOn ? Object("B") : nullptr);
        EXPECT_EQ(system_->IsOnPath(), c.flightGoesOn);
        // A pan is heard again once nothing flies.
        system_->Pan({500.0, 60.0});
        EXPECT_EQ(controller_->GetPanTarget(), (Vector2d{500.0, 60.0}));
        Run(50.0f);
        // A pan moves the camera without counting as in flight, so a value of true here would mean
        // that the flag of the earlier flight had been left set.
        EXPECT_FALSE(system_->GetInFlightObservable().Get());
    }
}

TEST_F(ClassicNavigation, ArrivingAtAStepPlaysItsVoiceOverOverTheLoweredMusic) {
    OpenAndStart(kRow, kRowPath);
    // With a player present but not playing, the first arrival asks for Play(0). From then on the
    // double reports the music as playing, which is why the later lists have no Play(0).
    sounds_.hasPlayer[0] = true;  // the background music has arrived, silent
    sounds_.calls.clear();
    system_->Next();
    system_->Next();
    system_->Next();  // to B, which has a voice-over
    EXPECT_TRUE(sounds_.calls.empty()) << "nothing before the arrival";
    Settle();
    EXPECT_EQ(sounds_.calls, (std::vector<std::string>{"Play(0)", "SetVolume(0, 0.6)", "Load(1, voice-b)", "Play(1)"}));
    sounds_.calls.clear();
    system_->Next();  // to C, without one
    Settle();
    EXPECT_EQ(sounds_.calls, (std::vector<std::string>{"SetVolume(0, 1)", "Unload(1)"}));
    sounds_.calls.clear();
    // Off the path, the cursor's step still decides.
    system_->FlyToObject(Object("T"));
    Settle();
    EXPECT_EQ(sounds_.calls, (std::vector<std::string>{"SetVolume(0, 1)", "Unload(1)"}));
    sounds_.calls.clear();
    system_->GoToOverview();
    Settle();
    EXPECT_TRUE(sounds_.calls.empty()) << "the overview plays no step sound";
}

TEST_F(ClassicNavigation, UpdateConstraintsStartsOnTheFirstStepOrOnTheZoomedOverview) {
    OpenAndStart(kRow, kRowPath);
    EXPECT_EQ(system_->GetFocusObject(), Object("A"));
    EXPECT_EQ(system_->GetCameraState().type, NavigationSystem::kOnPath);
    ExpectCamera(CameraOn("A"), "on A");

    // Without a path the camera is placed directly, with no flight, and the state is that of a
    // free camera.
    Open(kRow, "");
    system_->UpdateConstraints();
    Camera zoomed = system_->GetOverviewCamera();
    zoomed.Zoom(0.5);
    ExpectCamera(zoomed, "the overview zoomed by the factor");
    EXPECT_FALSE(system_->IsOnPath());
    EXPECT_EQ(system_->GetCameraState().type, NavigationSystem::kFreeCamera);
    EXPECT_FALSE(controller_->IsInTransition());

    // A first step to the overview starts on the overview.
    Open(kRow, PathSteps({FlyToOverviewStep({}), FlyTo("A", {}, "")}));
    system_->UpdateConstraints();
    Settle();
    ExpectCamera(system_->GetOverviewCamera(), "on the overview");
    EXPECT_TRUE(system_->IsOnPath());
    system_->Next();
    Settle();
    EXPECT_EQ(system_->GetFocusObject(), Object("A"));
}

TEST_F(ClassicNavigation, TheFirstStepIsShownAtOnceAndStillFlownToForItsSounds) {
    Open(kRow, PathSteps({FlyTo("A", {}, "voice-a"), FlyTo("B", {}, "")}));
    system_->UpdateConstraints();
    ExpectCamera(CameraOn("A"), "placed at once");
    EXPECT_TRUE(controller_->IsInTransition()) << "a flight from A to A";
    // The focus and the sounds are set by the arrival, not by the placing of the camera. Skipping
    // the flight from A to A because nothing moves would leave the first step without focus and
    // voice-over.
    EXPECT_EQ(system_->GetFocusObject(), nullptr);
    EXPECT_TRUE(sounds_.calls.empty());
    Settle();
    ExpectCamera(CameraOn("A"), "still on A");
    EXPECT_EQ(system_->GetFocusObject(), Object("A"));
    EXPECT_EQ(sounds_.calls, (std::vector<std::string>{"SetVolume(0, 0.6)", "Load(1, voice-a)", "Play(1)"}));
}

// A scene without objects, or whose objects have no area, gives no limits;
// gestures there must still leave the camera somewhere finite.
TEST_F(ClassicNavigation, GesturesOverAnEmptyOrFlatSceneKeepTheCameraFinite) {
    for (const std::string& objects : {std::string(), Objects({Sized("zRectangleFrame", "L", 0, 0, 0, 0)})}) {
        SCOPED_TRACE(objects);
        Open(objects, "");
        system_->UpdateConstraints();
        Settle();
        system_->BeginGesture();
        system_->Pan({10.0, 20.0});
        system_->Zoom({10.0, 20.0}, {40.0, 30.0});
        system_->Rotate({10.0, 20.0}, 0.5f);
        system_->EndGesture();
        system_->ZoomOut();
        Run(500.0f);
        const Camera& camera = controller_->GetCamera();
        EXPECT_TRUE(std::isfinite(camera.x) && std::isfinite(camera.y)) << camera.x << ", " << camera.y;
        // Both conditions are needed: infinity would pass the test for being positive, and zero
        // the test for being finite.
        EXPECT_TRUE(std::isfinite(camera.width) && camera.width > 0.0) << camera.width;
        EXPECT_TRUE(std::isfinite(camera.height) && camera.height > 0.0) << camera.height;
    }
}

TEST_F(ClassicNavigation, ObjectsThatMoveAreRegroupedWhileTheSystemListens) {
    Open(Objects({RectangleFrame("A", 0, 0, 600, 600), Square("X", 2000, 0, 50)}),
         PathSteps({FlyTo("A", {FadeIn("A")}, "")}));
    // Sets the transform directly and marks the bounds as changed; the scene's update then passes
    // the change on to its listeners. At 100 the square lies within A, which reaches 300 to either
    // side of the origin, while at 2000 and 5000 it lies outside.
    auto move = [&](double x) {
        Object("X")->localToWorld = Transform2D(x, 0, 1, 0);
        Object("X")->boundsChanged = true;
        Scene().Update();
    };
    EXPECT_EQ(Object("X")->alpha, 1.0f);
    move(100.0);
    EXPECT_EQ(Object("X")->alpha, 0.0f) << "joined A's hidden group";
    system_->UpdateConstraints();
    Settle();
    system_->Next();
    Settle();
    EXPECT_EQ(Object("X")->alpha, 1.0f) << "shown with A";
    system_.reset();
    move(5000.0);  // heard by nobody now
    EXPECT_EQ(Object("X")->alpha, 1.0f);
}

TEST_F(ClassicNavigation, FreePansStayWithinTheScenesPaddedBoundsAndTheirSpring) {
    OpenAndStart(kRow, kRowPath);
    const Rectangle bounds = Scene().GetPaddedBounds();
    ASSERT_GT(bounds.width, 6000.0);
    // The pan box: the bounds grown about their centre by 1 + the spring
    // factor (0.5 by default).
    const double cx = bounds.x + bounds.width / 2, cy = bounds.y + bounds.height / 2;
    system_->BeginGesture();
    system_->Pan({1e6, -1e6});
    // The centre plus 1.5 times half the width lies a quarter of the width beyond the right edge.
    // The vertical limit works the same way on the other side, since the pan asks for a large
    // negative y.
    EXPECT_NEAR(controller_->GetPanTarget().x, cx + 1.5 * bounds.width / 2, 1e-6);
    EXPECT_NEAR(controller_->GetPanTarget().y, cy - 1.5 * bounds.height / 2, 1e-6);
    // The end of the gesture springs back into the bounds themselves.
    system_->EndGesture();
    EXPECT_NEAR(controller_->GetPanTarget().x, bounds.x + bounds.width, 1e-6);
    EXPECT_NEAR(controller_->GetPanTarget().y, bounds.y, 1e-6);
    EXPECT_FALSE(system_->IsOnPath());
}

TEST_F(ClassicNavigation, AClickOnTheObjectTheCameraRestsOnZoomsOneLevelOut) {
    Open(Objects({RectangleFrame("F", 0, 0, 3000, 2000), RectangleFrame("A", 0, 0, 400, 300), Square("P", -100, 0, 50)}),
         PathSteps({FlyTo("A", {}, ""), FlyTo("F", {}, "")}));
    // The point {100, 100} lies within A (200 by 150 to either side) and within F (1500 by 1000),
    // but not on P. Both frames are candidates, and which one is chosen depends on where the
    // camera rests. {9000, 9000} is outside both.
    EXPECT_EQ(system_->GetZoomTargetAt({100.0, 100.0}), Object("A")) << "resting nowhere, the click zooms to A";
    system_->UpdateConstraints();
    Settle();
    ASSERT_EQ(system_->GetFocusObject(), Object("A"));
    EXPECT_EQ(system_->GetZoomTargetAt({100.0, 100.0}), Object("F")) << "A holds P, so one level out";
    EXPECT_EQ(system_->GetZoomTargetAt({9000.0, 9000.0}), nullptr) << "empty canvas";
}

TEST_F(ClassicNavigation, CommandsBeforeInitReachNothing) {
    Load(kRow, kRowPath);
    CameraController controller;
    controller.SetViewport({0, 0, 800, 600});
    // Built without Init, so it has a path but no scene. The local controller is declared before
    // the system and therefore outlives it.
    NavigationSystem system(controller, Path(), sounds_);
    system.Next();
    system.GoToPath({2, 0});
    system.GoToOverview();
    EXPECT_EQ(system.GetPathPosition(), PathPosition(0, 0));
    EXPECT_FALSE(controller.IsInTransition());
    EXPECT_EQ(system.GetCameraState().type, NavigationSystem::kFreeCamera);
}

TEST_F(ClassicNavigation, DestroyedDuringAFlightLeavesNoCallbackBehind) {
    OpenAndStart(kRow, kRowPath);
    system_->GoToPath({2, 0});
    ASSERT_TRUE(controller_->IsInTransition());
    system_.reset();
    EXPECT_FALSE(controller_->IsInTransition());
    // Long enough to finish any flight. Had the flight been left in the controller, its completion
    // would now call into the destroyed system.
    controller_->Update(10000.0f);
}

// Saved at some moment, restored into a new system over a new controller:
// once everything has settled, the same camera, position, focus and fades.
TEST_F(ClassicNavigation, ARestoredStateReplaysToTheSameCameraAndFades) {
    struct Case {
        const char* name;
        std::vector<std::string> script;
        int type;
    };
    const std::vector<Case> cases = {
        {"on the path", {"goto 3 1"}, NavigationSystem::kOnPath},
        {"resting on an object off the path", {"next", "fly T"}, NavigationSystem::kFocusObject},
        {"on a step target reached by a fly-to", {"fly C"}, NavigationSystem::kFocusObject},
        {"on the overview", {"goto 0 2", "overview"}, NavigationSystem::kFocusObject},
        {"panned away", {"goto 3 2", "pan"}, NavigationSystem::kFreeCamera},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenAndStart(kRow, kRowPath);
        for (const std::string& command : c.script) {
            Send(command);
            Settle();
        }
        Json::Value state(Json::objectValue);
        system_->SavePresentationState(state);
        // The type is checked in the saved JSON as well as after the restore, so a wrong value
        // can't pass by being misread the same way twice.
        EXPECT_EQ(state["presentation_state"]["camera_state"]["type"].asInt(), c.type);
        const Camera camera = controller_->GetCamera();
        const PathPosition position = system_->GetPathPosition();
        // By id: the object goes with the scene when the document is opened
        // again.
        const std::string focus = system_->GetFocusObject() ? system_->GetFocusObject()->GetId() : "-";
        const Ids shown = Shown({"P", "Q", "R", "S"});

        // A new system, as after a restart, from the JSON text.
        const std::string text = Json::writeString(Json::StreamWriterBuilder(), state);
        // The new system first starts on A as usual, and the restore must then override that
        // start, including its position, focus and fades.
        Open(kRow, kRowPath);
        system_->UpdateConstraints();
        Settle();
        Json::Value read;
        std::string errors;
        std::istringstream in(text);
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &read, &errors)) << errors;
        system_->RestorePresentationState(read);
        Settle();
        ExpectCamera(camera, "camera");
        EXPECT_EQ(system_->GetPathPosition(), position);
        EXPECT_EQ(system_->GetFocusObject() ? system_->GetFocusObject()->GetId() : "-", focus);
        EXPECT_EQ(Shown({"P", "Q", "R", "S"}), shown);
        EXPECT_EQ(system_->GetCameraState().type, c.type);
    }
}

TEST_F(ClassicNavigation, BrokenSavedStatesAreReadAsFarAsTheyGoAndNeverMoveTheCameraToNowhere) {
    struct Case {
        const char* name;
        const char* json;
        PathPosition position;
        bool warned;
    };
    // Each part is read on its own: a camera of no size is not used, yet the path position beside
    // it still counts and gives {1, 0}. Values of the wrong type bring a warning and leave the
    // position at the start, whereas an unknown state type or missing data does not warn.
    const std::vector<Case> cases = {
        {"no saved state: the start of the path", "{}", {0, 0}, false},
        {"not an object", R"({"presentation_state": 7})", {0, 0}, true},
        {"a camera of no size", R"({"presentation_state": {"camera_state": {"camera": {"size": {"x": 0, "y": 0}},
            "type": 0}, "path": {"step": 1, "action": 0}}})", {1, 0}, false},
        {"texts where numbers belong", R"({"presentation_state": {"camera_state": {"camera": "far",
            "type": "2", "focus": {"object_id": 5}}, "path": {"step": "3", "action": 0}}})", {0, 0}, true},
        {"an unknown type reads as a free camera", R"({"presentation_state": {"camera_state": {"camera":
            {"position": {"x": 10, "y": 20}, "rotation": 0, "size": {"x": 800, "y": 600}}, "type": 9},
            "path": {"step": 3, "action": 1}}})", {3, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenAndStart(kRow, kRowPath);
        Json::Value state;
        std::istringstream in(c.json);
        std::string errors;
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &state, &errors)) << errors;
        ::zavra::test::LogCapture log;
        system_->RestorePresentationState(state);
        Settle();
        EXPECT_EQ(system_->GetPathPosition(), c.position);
        const Camera& camera = controller_->GetCamera();
        EXPECT_TRUE(std::isfinite(camera.x) && std::isfinite(camera.y) && camera.width > 0 && camera.height > 0);
        bool warned = false;
        for (const std::string& line : log.Lines()) {
            warned = warned || line.rfind("WARN|zavra_log:core|NavigationSystem::RestorePresentationState", 0) == 0;
        }
        EXPECT_EQ(warned, c.warned);
    }
}

TEST_F(ClassicNavigation, TheInFlightValueIsPublishedOnlyWhenItChanges) {
    OpenAndStart(kRow, kRowPath);
    std::vector<bool> heard;
    system_->GetInFlightObservable().AddObserver(MakeObserver<bool>([&](bool v) { heard.push_back(v); }));
    system_->Next();  // a fade
    Settle();
    system_->GoToPath({2, 0});  // a flight
    Settle();
    // Settling runs many frames in each state, yet each change is heard once. The list begins with
    // true, so adding an observer does not report the current value, which is false at that
    // moment.
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false}));
}


// A video V as the target of step 1, drawn by its own view, which knows the
// video's kind and location once it has been asked to load.
class ClassicVideo : public ClassicNavigation {
protected:
    // An empty onlineId leaves the property out altogether, which gives a video without a
    // location. V's step has a voice-over on purpose, so the tests can show that it is not played.
    void OpenWithVideo(const std::string& videoType, const std::string& onlineId) {
        const std::string id = onlineId.empty() ? "" : Prop("onlineAssetId", Str(onlineId));
        const std::string objects =
            Objects({RectangleFrame("A", 0, 0, 400, 300),
                     Kind("zVideo", "V", Transform(3000, 0, 1, 0) + Prop("videoType", Str(videoType)) + id)});
        Open(objects, PathSteps({FlyTo("A", {}, ""), FlyTo("V", {}, "voice-v"), FlyTo("A", {}, "")}));
        // The plain view the fixture gave V makes way for a video view.
        std::erase_if(views_, [&](const auto& view) { return &view->GetSceneEntity() == Object("V"); });
        views_.push_back(std::make_unique<VideoView>(renderScene_, dynamic_cast<ZVideo&>(*Object("V"))));
        // The order matters: the asset manager must be ready before the view loads, and the view
        // must have loaded before the path is entered, because the video's kind and location come
        // from it.
        assets_.Init(nullptr, fonts_);
        views_.back()->Load(assets_);
        system_->UpdateConstraints();
        Settle();
        // Both flags are set so that the system finds music to stop when the video starts. The
        // calls are cleared last, which removes those made by the arrival on A.
        sounds_.hasPlayer[0] = sounds_.playing[0] = true;  // the music plays
        sounds_.calls.clear();
    }
    // The system's player logs into the host, the video view asks the asset
    // manager: both go after the system and the views.
    void TearDown() override {
        // Members of this class are destroyed before those of its base, so without these two lines
        // the asset manager and the player host would be gone while the system and the views still
        // existed.
        system_.reset();
        views_.clear();
    }
    FontRegistry fonts_;
    AssetManager assets_;
    std::shared_ptr<render::Scene> renderScene_ = std::make_shared<render::SceneLocal>();
    test::PlayerHostScope host_;
};

TEST_F(ClassicVideo, AFlightEndingOnAVideoPlaysItInsteadOfTheStepSounds) {
    OpenWithVideo("youtube", "dQw4w9WgXcQ");
    system_->Next();
    Settle();
    EXPECT_EQ(system_->GetFocusObject(), Object("V"));
    EXPECT_EQ(sounds_.calls, (std::vector<std::string>{"Stop(0)", "Unload(1)"})) << "no voice-over over a video";
    EXPECT_EQ(host_->log, (std::vector<std::string>{"Create(0)", "Load(dQw4w9WgXcQ)", "Show", "Play"}));
    ASSERT_NE(system_->GetVideoPlayer(), nullptr);
}

TEST_F(ClassicVideo, AnyCommandStopsThePlayingVideoAndRestartsTheMusic) {
    // The list includes commands that move nothing, such as a default-built one and a fly-to
    // without object, because stopping the video must not depend on what the command does to the
    // camera.
    const std::vector<NavigationCommand> commands = {
        NavigationCommand(),
        NavigationCommand::Step(true),
        NavigationCommand::Step(false),
        NavigationCommand::GoToPath({0, 0}),
        NavigationCommand::SetCamera(Camera({0, 0}, 0, 800, 600)),
        NavigationCommand::FlyToObject(nullptr),
        NavigationCommand::ZoomIn(),
        NavigationCommand::ZoomOut(),
        NavigationCommand::BeginGesture(),
        NavigationCommand::EndGesture(),
        NavigationCommand::Pan({3000, 10}),
        NavigationCommand::Zoom({3000, 0}, {400, 300}),
        NavigationCommand::Rotate({3000, 0}, 30.0f),
        NavigationCommand::MoveCamera({3000, 10}, {3000, 0}, {400, 300}, {3000, 0}, 0.0f),
    };
    for (const NavigationCommand& command : commands) {
        std::ostringstream name;
        name << command;
        SCOPED_TRACE(name.str());
        // Each command gets a freshly opened document, since the one before has already stopped
        // its video.
        OpenWithVideo("vimeo", "76979871");
        system_->Next();
        Settle();
        ASSERT_NE(system_->GetVideoPlayer(), nullptr);
        host_->log.clear();
        sounds_.calls.clear();
        system_->ProcessCommand(command);
        EXPECT_EQ(system_->GetVideoPlayer(), nullptr);
        // Guards the range of three entries taken below. More may follow them, but stopping,
        // hiding and deleting must come first and in this order.
        ASSERT_GE(host_->log.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(host_->log.begin(), host_->log.begin() + 3),
                  (std::vector<std::string>{"Stop", "Hide", "Delete"}));
        ASSERT_FALSE(sounds_.calls.empty());
        EXPECT_EQ(sounds_.calls.front(), "Play(0)") << "the music that the video stopped plays again";
    }
}

TEST_F(ClassicVideo, AVideoThatCannotPlayIsLoggedOrLeftAlone) {
    {
        SCOPED_TRACE("no location: nothing happens");
        OpenWithVideo("youtube", "");
        system_->Next();
        Settle();
        EXPECT_TRUE(host_->log.empty());
        // Even the step's voice-over stays silent: a video as the target replaces the step sounds
        // also when it can't be played.
        EXPECT_TRUE(sounds_.calls.empty());
    }
    {
        SCOPED_TRACE("no player for the kind: the error, no player kept");
        OpenWithVideo("webcast", "clip.webcast");
        ::zavra::test::LogCapture log;
        system_->Next();
        Settle();
        // The host is asked for a player and gives none, so the log ends with the request: nothing
        // is loaded, shown or played.
        EXPECT_EQ(host_->log, (std::vector<std::string>{"Create(4)"}));
        EXPECT_EQ(system_->GetVideoPlayer(), nullptr);
        EXPECT_TRUE(log.Contains("ERROR|zavra_log:core|NavigationSystem::PlayVideo: couldn't create media player for "
                                 "clip.webcast"));
    }
}

}  // namespace classic_navigation_system_test
}  // namespace zavra::viewer
