// The kolvo navigation controller: which navigation commands become which
// state-machine events (seen through the actions the machine then calls and
// the state it reaches), the two completion notices, the published values,
// and the navigation state record taken and replayed.

#include "viewer/navigation/kolvo/NavigationController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/viewer/navigation/kolvo/RecordingActions.h"
#include "tests/viewer/navigation/kolvo/TopicFixtures.h"
#include "viewer/navigation/NavigationCommand.h"

namespace zavra::viewer::kolvo {
namespace {

using ControllerCalls = std::vector<std::string>;

// Each test builds its controller itself rather than in SetUp(), because some need to add
// observers before Start() and the command table needs a new one for every case.
class KolvoController : public test::TopicScene {
protected:
    void SetUp() override { LoadBook(); }
    // A started controller at rest on p2 at (2, 0), with the calls so far
    // forgotten.
    void AtRestOnP2() {
        controller_ = std::make_unique<NavigationController>(actions_, Path());
        controller_->Start();
        controller_->HandleCommand(NavigationCommand::GoToPath(PathPosition(2, 0)));
        // The go-to-path command only starts a flight to p2. Without this notice the machine would
        // still be in flight, and the commands under test would meet a different state.
        controller_->OnFlightEnded();
        actions_.Take();
    }
    // Returned as a std::string so that comparisons with literals compare the text.
    std::string State() const { return controller_->GetActiveStateName(); }

    test::RecordingActions actions_;
    // Declared after actions_ and so destroyed before it: the controller goes on calling the
    // actions for as long as it lives.
    std::unique_ptr<NavigationController> controller_;
};

TEST_F(KolvoController, CommandsBecomeTheEventsOfTheirType) {
    // Distinct values in every field, so a part taken from the wrong field
    // shows.
    const Vector2d pan(11, 12), zoomCenter(13, 14), zoomSize(150, 160), rotationCenter(17, 18);
    const float angle = 19.0f;
    NavigationCommand rotate = NavigationCommand::Rotate(rotationCenter, angle);
    rotate.pan_target = pan;  // fields of other types are not read
    rotate.zoom_size = zoomSize;
    NavigationCommand unknown;
    // A value outside the enumeration has to be ignored like the unsupported types: no calls, same
    // state, same position.
    unknown.type = static_cast<NavigationCommandType>(99);
    struct Case {
        const char* what;
        NavigationCommand command;
        const char* state;
        ControllerCalls calls;
        PathPosition position;
    };
    // All cases start from (2, 0). A step back lands on (1, 3), the last action of the step
    // before, not on (1, 0): the camera goes to a1 while the path flight names the topic p1. Moves
    // off the path leave the position at (2, 0). The calls are compared in order, so moving the
    // camera must pan, then rotate, then zoom, although the command takes the zoom before the
    // rotation.
    const Case cases[] = {
        {"step forward", NavigationCommand::Step(true), "OnPathInNormalFlight",
         {"TransitionToObject(p3, PageFade)", "StartPathFlight(p3, (3, 0), FlyToTopic)"}, {3, 0}},
        {"step back", NavigationCommand::Step(false), "OnPathInNormalFlight",
         {"TransitionToObject(a1, PageFade)", "StartPathFlight(p1, (1, 3), PageFade)"}, {1, 3}},
        // Flight type 0: a path flight.
        {"go to path", NavigationCommand::GoToPath(PathPosition(1, 1)), "OnPathInNormalFlight",
         {"TransitionToObject(p1, PageFade)", "StartPathFlight(p1, (1, 1), PageFade)"}, {1, 1}},
        {"go to a position the path lacks", NavigationCommand::GoToPath(PathPosition(1, 7)), "OnPathStopped", {},
         {2, 0}},
        {"fly to an object", NavigationCommand::FlyToObject(Object("a3")), "OffPathInFlight",
         {"TransitionToObject(a3, FlyToOverview)", "StartPathFlight(p3, (2, 0), FlyToTopic)"}, {2, 0}},
        {"fly to the overview", NavigationCommand::FlyToOverview(), "OffPathInFlight",
         {"TransitionToObject(none, FlyToOverview)", "StartPathFlight(none, (2, 0), FlyToOverview)"}, {2, 0}},
        {"pan", NavigationCommand::Pan(pan), "OffPathFreeNavigation", {"Pan(11, 12)"}, {2, 0}},
        {"zoom", NavigationCommand::Zoom(zoomCenter, zoomSize), "OffPathFreeNavigation", {"Zoom(13, 14, 150, 160)"},
         {2, 0}},
        {"rotate", rotate, "OffPathFreeNavigation", {"Rotate(17, 18, 19)"}, {2, 0}},
        {"move the camera", NavigationCommand::MoveCamera(pan, zoomCenter, zoomSize, rotationCenter, angle),
         "OffPathFreeNavigation", {"Pan(11, 12)", "Rotate(17, 18, 19)", "Zoom(13, 14, 150, 160)"}, {2, 0}},
        // Ignored.
        {"none", NavigationCommand(), "OnPathStopped", {}, {2, 0}},
        {"set camera", NavigationCommand::SetCamera(Camera()), "OnPathStopped", {}, {2, 0}},
        {"zoom in", NavigationCommand::ZoomIn(), "OnPathStopped", {}, {2, 0}},
        {"zoom out", NavigationCommand::ZoomOut(), "OnPathStopped", {}, {2, 0}},
        {"begin gesture", NavigationCommand::BeginGesture(), "OnPathStopped", {}, {2, 0}},
        {"end gesture", NavigationCommand::EndGesture(), "OnPathStopped", {}, {2, 0}},
        {"unknown type", unknown, "OnPathStopped", {}, {2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the controller, so the state and position one case leaves behind cannot reach
        // the next.
        AtRestOnP2();
        controller_->HandleCommand(c.command);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(actions_.Take(), c.calls);
        EXPECT_EQ(controller_->GetPathPosition(), c.position);
    }
}

TEST_F(KolvoController, CompletionNoticesEndTheFlightAndTheSlideshow) {
    AtRestOnP2();
    // Steps from (2, 0) to p3 at (3, 0). During the flight no object has the focus; p3 gets it
    // only once the flight end is reported.
    controller_->HandleCommand(NavigationCommand::Step(true));
    EXPECT_TRUE(controller_->IsInFlight());
    EXPECT_EQ(controller_->GetFocusObject(), nullptr);
    controller_->OnFlightEnded();
    EXPECT_FALSE(controller_->IsInFlight());
    EXPECT_EQ(controller_->GetFocusObject(), Object("p3"));
    EXPECT_EQ(State(), "OnPathStopped");

    // No flight end is reported between these steps: the first starts a flight from p3 to p2, and
    // the other two arrive while the machine is still moving, which brings it into slideshow mode.
    // They are not three separate moves, as the slideshow ends on p2, one topic back from p3.
    for (int i = 0; i < 3; ++i) controller_->HandleCommand(NavigationCommand::Step(false));
    EXPECT_EQ(State(), "OnPathSlideshowMode");
    controller_->OnSlideshowEnded();
    EXPECT_EQ(State(), "OnPathStopped");
    EXPECT_EQ(controller_->GetFocusObject(), Object("p2"));
}

TEST_F(KolvoController, PublishesThePathPositionAndTheFocusObject) {
    controller_ = std::make_unique<NavigationController>(actions_, Path());
    std::vector<PathPosition> positions;
    std::vector<std::string> focus;
    // Both observers are added before Start(), otherwise the focus on book that the start
    // publishes would be missed. Adding them reports nothing by itself, so the lists hold only
    // later changes.
    controller_->GetPathPositionObservable().AddObserver(
        MakeObserver<PathPosition>([&](const PathPosition& p) { positions.push_back(p); }));
    controller_->GetFocusObjectObservable().AddObserver(
        MakeObserver<ZObject*>([&](ZObject* o) { focus.push_back(test::IdOrNone(o)); }));
    controller_->Start();
    controller_->HandleCommand(NavigationCommand::Step(true));
    controller_->OnFlightEnded();
    controller_->HandleCommand(NavigationCommand::Pan(Vector2d(1, 1)));
    // One entry, because neither starting at (0, 0) nor panning changes the position. The focus
    // changes four times: book at the start, none at takeoff, p1 on landing and none again on the
    // pan.
    EXPECT_EQ(positions, (std::vector<PathPosition>{{1, 0}}));
    EXPECT_EQ(focus, (std::vector<std::string>{"book", "none", "p1", "none"}));
    // The pan clears the focus and leaves the path, but the current topic stays p1.
    EXPECT_EQ(controller_->GetCurrentTopic(), Object("p1"));
    EXPECT_FALSE(controller_->IsOnPath());
}

TEST_F(KolvoController, TheStateRecordTakesTheFlightTargetInFlightAndReplaysToRestOnIt) {
    const Camera camera(Vector2d(1, 2), 30.0f, 400, 300);
    controller_ = std::make_unique<NavigationController>(actions_, Path());
    controller_->Start();
    NavigationState atStart;
    atStart.onPath = true;
    atStart.currentTopic = atStart.focusObject = Object("book");
    atStart.camera = camera;
    EXPECT_EQ(controller_->GetState(camera), atStart);

    controller_->HandleCommand(NavigationCommand::GoToPath(PathPosition(3, 0)));
    // Taken before the flight to p3 ends. The focus object is null at this point, so the record
    // names the flight target as both topic and focus; a replay then has somewhere to land.
    const NavigationState inFlight = controller_->GetState(camera);
    NavigationState expected;
    expected.onPath = true;
    expected.inFlight = true;
    expected.currentTopic = expected.focusObject = Object("p3");
    expected.pathPosition = {3, 0};
    expected.camera = camera;
    EXPECT_EQ(inFlight, expected);
    EXPECT_EQ(controller_->GetFlightOrigin(), Object("book"));
    EXPECT_EQ(controller_->GetFlightTarget(), Object("p3"));

    // Into a fresh controller, as a saved state is read back.
    controller_ = std::make_unique<NavigationController>(actions_, Path());
    controller_->Start();
    // Drops anything recorded up to here, so that the next Take() holds the calls of the restore
    // alone.
    actions_.Take();
    controller_->RestoreState(inFlight);
    // The replay comes to rest with no OnFlightEnded(), though the record was taken in flight. The
    // path flight is Instant and comes before the camera transition, the reverse of the order for
    // ordinary commands. The record's camera is not applied, as the camera goes to p3 instead.
    EXPECT_EQ(actions_.Take(), (ControllerCalls{"StartPathFlight(p3, (3, 0), Instant)", "TransitionToObject(p3, Action)"}));
    EXPECT_EQ(State(), "OnPathStopped");
    NavigationState atRest = expected;
    // Being in flight is the one part of the record that does not survive the replay; topic, focus
    // and position come back as they were.
    atRest.inFlight = false;
    EXPECT_EQ(controller_->GetState(camera), atRest);

    // A record off the path with nothing focused puts its camera back.
    NavigationState off;
    off.camera = camera;
    controller_->RestoreState(off);
    // The same camera as in the record before, but now it is set directly, since there is no
    // object to move to. The position goes from (3, 0) to the record's (0, 0).
    EXPECT_EQ(actions_.Take(), (ControllerCalls{"StartPathFlight(none, (0, 0), Instant)",
                                                "SetCamera(Camera(px=1, py=2, r=30, sx=400, sy=300))"}));
    EXPECT_EQ(State(), "OffPathFreeNavigation");
}

}  // namespace
}  // namespace zavra::viewer::kolvo
