// The topic-based navigation system over a real scene and camera
// controller, with the real controller and state machine behind it: the
// whole fixture path stepped forwards and back with the camera and the shown
// objects checked at every position (cameras worked out from the document's
// placements, shown sets from the visibility rules by hand), the actions'
// camera moves and timers, the command chain, the click target, and the
// saved state read back into the same and into changed documents.
#include "viewer/navigation/kolvo/NavigationSystem.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <sstream>

#include "KolvoNavigation.h"
#include "tests/foundation/LogCapture.h"
#include "viewer/navigation/NavigationCommand.h"

namespace zavra::viewer::kolvo {
namespace navigation_system_test {

using namespace test;
using Type = NavigationCommandType;

Camera CameraOfR() { return FramingCamera(0, 0, 1000, 800); }
Camera CameraOfP1() { return FramingCamera(-250, -150, 400, 300); }
Camera CameraOfP2() { return FramingCamera(250, -150, 400, 300); }
Camera CameraOfP3() { return FramingCamera(0, 200, 300, 200); }

// Where each position of the fixture path leaves the camera and which
// objects it shows (the topic is the step's target; step 3 has none, and
// its zoom action moves the camera to P2).
struct Stop {
    PathPosition position;
    Camera camera;
    Ids shown;
};

std::vector<Stop> FixturePathStops() {
    const Ids overview = {"R", "rc", "x"};
    return {
        {{0, 0}, CameraOfR(), {"R", "P1", "P2", "C", "cc"}},
        {{1, 0}, CameraOfP1(), {"R", "C", "cc", "P1", "a"}},
        {{1, 1}, CameraOfP1(), {"R", "C", "cc", "P1", "a", "g"}},
        {{1, 2}, CameraOfP1(), {"R", "C", "cc", "P1", "a", "g", "g1"}},
        {{1, 3}, CameraOfP1(), {"R", "C", "cc", "P1", "g", "g1"}},
        {{2, 0}, CameraOfP3(), {"R", "C", "P3"}},
        {{2, 1}, CameraOfP3(), {"R", "C", "P3", "c"}},
        {{3, 0}, OverviewOfTheTree(), overview},
        {{3, 1}, CameraOfP2(), overview},
        {{3, 2}, CameraOfP2(), overview},
        {{3, 3}, CameraOfP2(), overview},
    };
}

std::string Describe(const PathPosition& position) {
    std::ostringstream text;
    text << position;
    return text.str();
}

TEST_F(KolvoNavigation, StartsAtTheFirstPositionAtOnce) {
    EXPECT_EQ(System().GetPathPosition(), PathPosition(0, 0));
    EXPECT_EQ(System().GetFocusObject(), Object("R"));
    EXPECT_FALSE(CameraControl().IsInTransition());
    ExpectCamera(CameraControl().GetCamera(), CameraOfR());
    EXPECT_EQ(System().GetFades().GetCount(), 0);
    EXPECT_EQ(Shown(), (Ids{"R", "P1", "P2", "C", "cc"}));
    std::vector<std::string> names;
    for (const auto& p : System().GetPreprocessors()) names.push_back(p->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"RotateFilter", "ZoomInOutPreprocessor", "SmartNavigator",
                                               "CameraConstraints", "TopicConstraints"}));
}

TEST_F(KolvoNavigation, WalksTheWholePathAndBack) {
    std::vector<PathPosition> published;
    System().GetPathPositionObservable().AddObserver(
        MakeObserver<PathPosition>([&published](const PathPosition& p) { published.push_back(p); }));
    std::vector<bool> inFlight;
    System().GetInFlightObservable().AddObserver(
        MakeObserver<bool>([&inFlight](const bool& f) { inFlight.push_back(f); }));
    const std::vector<Stop> stops = FixturePathStops();

    auto expectStop = [&](const Stop& stop) {
        SCOPED_TRACE(Describe(stop.position));
        EXPECT_EQ(System().GetPathPosition(), stop.position);
        ExpectCamera(CameraControl().GetCamera(), stop.camera);
        EXPECT_EQ(Shown(), stop.shown);
        EXPECT_TRUE(Controller().IsOnPath());
        EXPECT_FALSE(Controller().IsInFlight());
    };
    for (size_t i = 1; i < stops.size(); ++i) {
        System().Next();
        ASSERT_TRUE(Settle());
        expectStop(stops[i]);
    }
    // Nowhere further to go.
    System().Next();
    ASSERT_TRUE(Settle());
    expectStop(stops.back());
    for (size_t i = stops.size() - 1; i-- > 0;) {
        System().Previous();
        ASSERT_TRUE(Settle());
        expectStop(stops[i]);
    }
    System().Previous();
    ASSERT_TRUE(Settle());
    expectStop(stops.front());

    std::vector<PathPosition> walked;
    for (size_t i = 1; i < stops.size(); ++i) walked.push_back(stops[i].position);
    for (size_t i = stops.size() - 1; i-- > 0;) walked.push_back(stops[i].position);
    EXPECT_EQ(published, walked);
    // A move that flies or fades raises the flag and lowers it again. One
    // that keeps the camera and either fades nothing (the same objects
    // shown) or goes backwards within its topic (alphas set at once) is over
    // within its frame: (1, 3) to (1, 0), (2, 1) to (2, 0), and (3, 1) to
    // (3, 3) and back.
    size_t moving = 0;
    for (size_t i = 1; i < stops.size(); ++i) {
        const Stop& a = stops[i - 1];
        const Stop& b = stops[i];
        const bool sameCamera = a.camera == b.camera;
        const bool sameTopic = a.position.step == b.position.step;
        moving += sameCamera && a.shown == b.shown ? 0 : 1;                  // forwards
        moving += sameCamera && (sameTopic || a.shown == b.shown) ? 0 : 1;   // backwards
    }
    EXPECT_EQ(moving, 12u);
    ASSERT_EQ(inFlight.size(), 2 * moving);
    for (size_t i = 0; i < inFlight.size(); ++i) EXPECT_EQ(inFlight[i], i % 2 == 0) << i;
}

TEST_F(KolvoNavigation, FadesWaitAndRunForTheKindAtThePathStepSpeed) {
    Open(TopicTree(), FadePath(), 2.0f);
    ZObject* p2 = Object("P2");
    ASSERT_EQ(p2->alpha, 1.0f);
    // R to P1: another topic, not a sibling: FlyToTopic, 450 / 300 ms,
    // halved.
    System().Next();
    Frame(225.0f);
    EXPECT_EQ(p2->alpha, 1.0f);
    Frame(75.0f);
    EXPECT_NEAR(p2->alpha, 0.5f, 1e-6);
    Frame(75.0f);
    EXPECT_EQ(p2->alpha, 0.0f);
    ASSERT_TRUE(Settle());
    // Within the topic forwards: Action, no wait, 280 ms halved.
    ZObject* g = Object("g");
    ASSERT_EQ(g->alpha, 0.0f);
    System().Next();
    Frame(70.0f);
    EXPECT_NEAR(g->alpha, 0.5f, 1e-6);
    Frame(70.0f);
    EXPECT_EQ(g->alpha, 1.0f);
    ASSERT_TRUE(Settle());
    // Backwards within the topic: Instant, set at once.
    System().Previous();
    EXPECT_EQ(g->alpha, 0.0f);
}

TEST_F(KolvoNavigation, TransitionKindsMoveTheCameraAsTheirRowSays) {
    System().TransitionToObject(Object("P3"), EagleType::Action);
    EXPECT_FALSE(CameraControl().IsInTransition());
    ExpectCamera(CameraControl().GetCamera(), CameraOfP3());

    // A path flight from the same camera at the path speed and at three
    // times it.
    System().TransitionToObject(Object("x"), EagleType::PageFade);
    const float pageFade = CameraControl().GetTransitionDuration();
    System().SetCamera(CameraOfP3());
    System().TransitionToObject(Object("x"), EagleType::FlyToTopic);
    const float flyToTopic = CameraControl().GetTransitionDuration();
    EXPECT_GT(pageFade, 0.0f);
    EXPECT_NEAR(flyToTopic * 3.0f, pageFade, 1e-3f);
    for (int value : {4, 7}) {
        System().SetCamera(CameraOfP3());
        System().TransitionToObject(Object("x"), static_cast<EagleType>(value));
        EXPECT_EQ(CameraControl().GetTransitionDuration(), pageFade) << value;
    }
    // None flies to the overview.
    System().TransitionToObject(nullptr, EagleType::FlyToOverview);
    ASSERT_TRUE(Settle());
    ExpectCamera(CameraControl().GetCamera(), OverviewOfTheTree());
}

// An Action move while a path flight runs: the camera jumps, the flight's
// end is never reported, so the machine still waits in its flight; the next
// step still moves on.
TEST_F(KolvoNavigation, AnActionMoveDropsARunningFlightWithoutItsEnd) {
    System().Next();
    ASSERT_TRUE(Controller().IsInFlight());
    System().TransitionToObject(Object("P3"), EagleType::Action);
    ASSERT_TRUE(Settle());
    ExpectCamera(CameraControl().GetCamera(), CameraOfP3());
    EXPECT_TRUE(Controller().IsInFlight());
    EXPECT_EQ(System().GetFocusObject(), nullptr);
    System().Next();
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(Controller().IsInFlight());
    EXPECT_EQ(System().GetFocusObject(), Object("P1"));
    ExpectCamera(CameraControl().GetCamera(), CameraOfP1());
}

TEST_F(KolvoNavigation, SlideshowTimerRunsOutOnceAfter1200Ms) {
    // Three quick steps: a flight, a jet flight, then slideshow mode.
    System().Next();
    System().Next();
    System().Next();
    EXPECT_STREQ(Controller().GetActiveStateName(), "OnPathSlideshowMode");
    EXPECT_TRUE(System().IsSlideshowTimerRunning());
    System().Update(600.0f);
    EXPECT_STREQ(Controller().GetActiveStateName(), "OnPathSlideshowMode");
    System().Update(600.0f);
    EXPECT_STREQ(Controller().GetActiveStateName(), "OnPathStopped");
    EXPECT_FALSE(System().IsSlideshowTimerRunning());
    // A second start before the end starts the 1200 ms again.
    System().StartSlideshow();
    System().Update(1000.0f);
    System().StartSlideshow();
    System().Update(1000.0f);
    EXPECT_TRUE(System().IsSlideshowTimerRunning());
    System().Update(200.0f);
    EXPECT_FALSE(System().IsSlideshowTimerRunning());
}

TEST_F(KolvoNavigation, InFlightFollowsFadesAndFlights) {
    Frame();
    EXPECT_FALSE(System().GetInFlightObservable().Get());
    System().StartPathFlight(nullptr, {0, 0}, EagleType::PageFade);
    EXPECT_FALSE(System().GetInFlightObservable().Get());
    Frame();
    EXPECT_TRUE(System().GetInFlightObservable().Get());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Shown(), (Ids{"R", "rc", "x"}));
    System().TransitionToObject(Object("P1"), EagleType::PageFade);
    Frame();
    EXPECT_TRUE(System().GetInFlightObservable().Get());
}

TEST_F(KolvoNavigation, CommandsPassTheChainBeforeTheController) {
    // A topic is shown: rotations, pans, zooms and camera moves stay off.
    ASSERT_EQ(Controller().GetCurrentTopic(), Object("R"));
    const Camera before = CameraControl().GetCamera();
    System().Rotate({0, 0}, 30.0f);
    System().Pan({100, 100});
    System().ProcessCommand(NavigationCommand::MoveCamera({10, 10}, {0, 0}, {500, 400}, {0, 0}, 5.0f));
    Frame();
    EXPECT_TRUE(Controller().IsOnPath());
    EXPECT_EQ(System().GetFocusObject(), Object("R"));
    EXPECT_EQ(CameraControl().GetCamera(), before);

    // At the overview step no topic is shown: a camera move leaves the path,
    // a rotation still never arrives.
    System().GoToPath({3, 0});
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Controller().GetCurrentTopic(), nullptr);
    System().Rotate({0, 0}, 30.0f);
    EXPECT_TRUE(Controller().IsOnPath());
    System().ProcessCommand(NavigationCommand::MoveCamera({700, 800}, {700, 800}, {3000, 2250}, {0, 0}, 0.0f));
    EXPECT_FALSE(Controller().IsOnPath());
    EXPECT_EQ(System().GetFocusObject(), nullptr);
}

// Zooms on a topic-based document fly between topics: in from a page to a
// square on it (off the path, the page stays the topic), out again to the
// page (back on the path), out of the page to the overview (its chapter is
// a root), then in at a point on the canvas to the first page of the
// chapter drawn there, which is on the path again.
TEST_F(KolvoNavigation, ZoomsFlyBetweenTopics) {
    System().Next();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(System().GetFocusObject(), Object("P1"));

    // The camera's centre (-250, -150) lies on a's edge.
    System().ZoomIn();
    EXPECT_FALSE(Controller().IsOnPath());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(System().GetFocusObject(), Object("a"));
    EXPECT_EQ(Controller().GetCurrentTopic(), Object("P1"));
    ExpectCamera(CameraControl().GetCamera(), FramingCamera(-300, -150, 100, 100));
    EXPECT_EQ(Shown(), (Ids{"R", "C", "cc", "P1", "a"}));

    System().ZoomOut();
    EXPECT_TRUE(Controller().IsOnPath());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(System().GetPathPosition(), PathPosition(1, 0));
    EXPECT_EQ(System().GetFocusObject(), Object("P1"));
    ExpectCamera(CameraControl().GetCamera(), CameraOfP1());

    System().ZoomOut();
    EXPECT_FALSE(Controller().IsOnPath());
    ASSERT_TRUE(Settle());
    ExpectCamera(CameraControl().GetCamera(), OverviewOfTheTree());
    EXPECT_EQ(Controller().GetCurrentTopic(), nullptr);
    EXPECT_EQ(Shown(), (Ids{"R", "rc", "x"}));

    // At P2's place only R is drawn now: R is a chapter, so its first page.
    System().Zoom({250, -150}, {1000, 750});
    EXPECT_TRUE(Controller().IsOnPath());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(System().GetPathPosition(), PathPosition(1, 0));
    EXPECT_EQ(System().GetFocusObject(), Object("P1"));
    ExpectCamera(CameraControl().GetCamera(), CameraOfP1());
    EXPECT_EQ(Shown(), (Ids{"R", "C", "cc", "P1", "a"}));
}

TEST_F(KolvoNavigation, ClickTargetsAreChildrenOfTheShownObject) {
    ::zavra::test::LogCapture log;
    struct Case {
        const char* name;
        Vector2d point;
        const char* target;
    };
    // At rest on R (P1, P2, C and C's cover shown).
    const Case cases[] = {
        {"a chapter child: its first page", {-200, 300}, "P3"},
        {"the cover of a chapter child stands for the chapter", {200, 250}, "P3"},
        {"a page child: stays on R", {250, -150}, "R"},
        {"R itself (its parent is none, not R): stays on R", {400, 350}, "R"},
        {"a hidden object: stays on R", {2000, 2000}, "R"},
        {"nothing at all: stays on R", {-5000, 0}, "R"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(System().GetZoomTargetAt(c.point), Object(c.target));
    }
    EXPECT_TRUE(log.Contains("WARN|zavra_log:core|[RectangleFrame id:P2] is a page. It shouldn't be"));

    // A chapter's cover outside the chapter still stands for it.
    ZObject* cover = Object("cc");
    cover->localToWorld = Transform2D(400, 300, 1, 0);
    Scene().UpdateEntityInIndex(*cover);
    EXPECT_EQ(System().GetZoomTargetAt({400, 300}), Object("P3"));

    // An object without a view cannot be clicked.
    ZObject* c = Object("C");
    EntityView* view = c->view;
    c->view = nullptr;
    EXPECT_EQ(System().GetZoomTargetAt({-200, 300}), Object("R"));
    c->view = view;

    // During a flight the flight's target is the reference.
    System().Next();
    ASSERT_EQ(System().GetFocusObject(), nullptr);
    EXPECT_EQ(System().GetZoomTargetAt({-250, -250}), Object("P1"));
    EXPECT_EQ(System().GetZoomTargetAt({-5000, 0}), Object("P1"));

    // At rest on P1: g is P1's child but still hidden (its fade-in is to
    // come), so a click on it stays on P1.
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Object("g")->alpha, 0.0f);
    EXPECT_EQ(System().GetZoomTargetAt({-150, -150}), Object("P1"));
    System().Next();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(System().GetZoomTargetAt({-150, -150}), Object("g"));
}

TEST_F(KolvoNavigation, SavedStateReadsBackIntoAFreshSystem) {
    System().GoToPath({2, 1});
    ASSERT_TRUE(Settle());
    Json::Value state;
    System().SavePresentationState(state);
    EXPECT_EQ(state.getMemberNames(), (std::vector<std::string>{"camera", "current_topic", "focus_object",
                                                                "in_flight", "on_path", "path"}));
    EXPECT_EQ(state["on_path"], Json::Value(true));
    EXPECT_EQ(state["in_flight"], Json::Value(false));
    EXPECT_EQ(state["current_topic"], Json::Value("P3"));
    EXPECT_EQ(state["focus_object"], Json::Value("P3"));
    EXPECT_EQ(state["path"]["step"], Json::Value(2));
    EXPECT_EQ(state["path"]["action"], Json::Value(1));
    EXPECT_NEAR(state["camera"]["position"]["x"].asDouble(), 0.0, 1e-6);
    EXPECT_NEAR(state["camera"]["position"]["y"].asDouble(), 200.0, 1e-6);
    EXPECT_NEAR(state["camera"]["rotation"].asDouble(), 0.0, 1e-6);
    EXPECT_NEAR(state["camera"]["size"]["x"].asDouble(), 300.0, 1e-6);
    EXPECT_NEAR(state["camera"]["size"]["y"].asDouble(), 225.0, 1e-6);

    Open(TopicTree(), FadePath());
    System().RestorePresentationState(state);
    EXPECT_EQ(System().GetPathPosition(), PathPosition(2, 1));
    EXPECT_EQ(System().GetFocusObject(), Object("P3"));
    EXPECT_FALSE(CameraControl().IsInTransition());
    ExpectCamera(CameraControl().GetCamera(), CameraOfP3());
    EXPECT_EQ(Shown(), (Ids{"R", "C", "P3", "c"}));
    System().Next();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(System().GetPathPosition(), PathPosition(3, 0));
    ExpectCamera(CameraControl().GetCamera(), OverviewOfTheTree());
}

TEST_F(KolvoNavigation, AStateSavedOffThePathPutsBackItsCamera) {
    System().ProcessCommand(NavigationCommand::FlyToOverview());
    ASSERT_TRUE(Settle());
    System().Pan({100, 100});
    ASSERT_TRUE(Settle());
    ASSERT_FALSE(Controller().IsOnPath());
    Json::Value state;
    System().SavePresentationState(state);
    EXPECT_FALSE(state["on_path"].asBool());
    EXPECT_EQ(state["focus_object"].asString(), "");
    EXPECT_EQ(state["current_topic"].asString(), "");
    const Camera saved = CameraControl().GetCamera();

    Open(TopicTree(), FadePath());
    System().RestorePresentationState(state);
    EXPECT_FALSE(Controller().IsOnPath());
    EXPECT_EQ(System().GetFocusObject(), nullptr);
    ExpectCamera(CameraControl().GetCamera(), saved);
    EXPECT_EQ(Shown(), (Ids{"R", "rc", "x"}));
}

TEST_F(KolvoNavigation, AStateSavedDuringAFlightLandsOnItsTarget) {
    System().Next();
    Frame();
    Json::Value state;
    System().SavePresentationState(state);
    EXPECT_TRUE(state["in_flight"].asBool());
    EXPECT_EQ(state["focus_object"].asString(), "P1");
    EXPECT_EQ(state["current_topic"].asString(), "P1");

    Open(TopicTree(), FadePath());
    System().RestorePresentationState(state);
    EXPECT_FALSE(CameraControl().IsInTransition());
    ExpectCamera(CameraControl().GetCamera(), CameraOfP1());
    EXPECT_EQ(System().GetFocusObject(), Object("P1"));
    EXPECT_EQ(System().GetPathPosition(), PathPosition(1, 0));
}

// Saved while the camera shows square b inside page P2, at P2's step, and
// read back into a fresh system. On the path the camera rests on the topic
// of the cursor's position, and a zoom action of the step makes b that
// topic: such a record lands on the path again. Zooming in on b (the zoom-in
// button or the wheel) from P2 at rest is a flight to an object no position
// up to the cursor shows, which leaves the path: the record says so and
// lands off the path, with the camera on b, and the next step flies back to
// the cursor. A record on the path whose focus is not its position's topic
// is none that navigation saves; it too lands off the path.
TEST_F(KolvoNavigation, AStateZoomedIntoAnObjectOfThePageLandsWhereItWasSaved) {
    const std::string path = doc::PathSteps({doc::FlyTo("R", {}, ""), doc::FlyTo("P2", {doc::ZoomTo("b")}, ""),
                                             doc::FlyTo("P3", {}, "")});
    struct Case {
        const char* name;
        std::function<void()> reach;  // none: the record below as written
        const char* written;
        bool onPath;
        PathPosition position;
        PathPosition afterNext;
        Camera afterNextCamera;
    };
    const Case cases[] = {
        {"zoomed to b by the step's zoom action", [this] { System().GoToPath({1, 1}); }, nullptr, true, {1, 1},
         {2, 0}, CameraOfP3()},
        {"zoomed in on b from the page at rest",
         [this] {
             System().GoToPath({1, 0});
             ASSERT_TRUE(Settle());
             System().ZoomIn();
         },
         nullptr, false, {1, 0}, {1, 0}, CameraOfP2()},
        {"written on the path with b in focus at the page's position", nullptr,
         R"({"on_path": true, "in_flight": false, "current_topic": "P2", "focus_object": "b",
             "path": {"step": 1, "action": 0}})",
         false, {1, 0}, {1, 0}, CameraOfP2()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(TopicTree(), path);
        Json::Value state;
        if (c.reach) {
            c.reach();
            ASSERT_TRUE(Settle());
            ExpectCamera(CameraControl().GetCamera(), FramingCamera(250, -150, 100, 100));
            System().SavePresentationState(state);
            EXPECT_EQ(state["on_path"].asBool(), c.onPath);
            EXPECT_EQ(state["focus_object"].asString(), "b");
            EXPECT_EQ(state["current_topic"].asString(), "P2");
            EXPECT_EQ(state["path"]["step"].asInt(), c.position.step);
            EXPECT_EQ(state["path"]["action"].asInt(), c.position.action);
        } else {
            ASSERT_TRUE(Json::Reader().parse(c.written, state));
        }

        Open(TopicTree(), path);
        System().RestorePresentationState(state);
        EXPECT_EQ(Controller().IsOnPath(), c.onPath);
        EXPECT_EQ(System().GetPathPosition(), c.position);
        EXPECT_EQ(System().GetFocusObject(), Object("b"));
        EXPECT_FALSE(CameraControl().IsInTransition());
        ExpectCamera(CameraControl().GetCamera(), FramingCamera(250, -150, 100, 100));
        System().Next();
        ASSERT_TRUE(Settle());
        EXPECT_TRUE(Controller().IsOnPath());
        EXPECT_EQ(System().GetPathPosition(), c.afterNext);
        ExpectCamera(CameraControl().GetCamera(), c.afterNextCamera);
    }
}

// A saved state read into a document that has changed since (objects gone,
// a shorter path) or that is damaged. A state that still matches its path
// position lands there; one that does not (position refused, focus gone or
// elsewhere) lands off the path, and the next step flies back to the
// cursor. Either way the next steps move: never a dead "next".
TEST_F(KolvoNavigation, NextStaysAliveAfterARestoreIntoAChangedDocument) {
    const std::string shorterPath = doc::PathSteps({doc::FlyTo("R", {}, ""), doc::FlyTo("P1", {}, ""),
                                                    doc::FlyTo("P2", {}, "")});
    // The tree without P3 and c.
    const std::string smallerTree =
        Chapter("R", 0, 0, 1000, 800, {"P1", "P2", "C", "rc"}, {"rc"}) + Page("P1", -250, -150, 400, 300, {"a"}) +
        doc::Square("a", -300, -150, 100) + Page("P2", 250, -150, 400, 300, {}) +
        Chapter("C", 0, 200, 600, 300, {"cc"}, {"cc"}) + doc::Square("cc", 200, 250, 50) +
        doc::Square("rc", 0, 0, 50);
    struct Case {
        const char* name;
        std::string objects;
        std::string path;
        std::string state;
        PathPosition afterFirstNext;
        PathPosition afterSecondNext;
        bool restoreDuringAFlight = false;
        std::vector<std::string> unusable = {};  // the members warned of
    };
    const std::string savedAtP3 = R"({"on_path": true, "in_flight": false, "current_topic": "P3",
        "focus_object": "P3", "path": {"step": 2, "action": 1},
        "camera": {"position": {"x": 0, "y": 200}, "rotation": 0, "size": {"x": 300, "y": 225}}})";
    const Case cases[] = {
        {"the saved topic and position are gone", smallerTree, shorterPath, savedAtP3, {0, 0}, {1, 0}},
        {"saved during a flight to an object that is gone", smallerTree, shorterPath,
         R"({"on_path": true, "in_flight": true, "current_topic": "P3", "focus_object": "P3",
             "path": {"step": 0, "action": 0}})",
         {0, 0}, {1, 0}},
        {"restored while a flight runs", smallerTree, shorterPath,
         R"({"on_path": true, "in_flight": false, "current_topic": "R", "focus_object": "R",
             "path": {"step": 0, "action": 0}})",
         {1, 0}, {2, 0}, true},
        {"saved off the path", TopicTree(), FadePath(),
         R"({"on_path": false, "in_flight": false, "current_topic": "", "focus_object": "",
             "path": {"step": 1, "action": 2},
             "camera": {"position": {"x": 100, "y": 100}, "rotation": 0, "size": {"x": 800, "y": 600}}})",
         {1, 2}, {1, 3}},
        {"an unknown step and unknown ids", TopicTree(), FadePath(),
         R"({"on_path": true, "current_topic": "nope", "focus_object": "nope", "path": {"step": 99, "action": 0}})",
         {0, 0}, {1, 0}},
        {"values of the wrong kinds", TopicTree(), FadePath(),
         R"({"on_path": "yes", "in_flight": 1, "current_topic": 7, "focus_object": [], "path": {"step": "x"},
             "camera": 5})",
         {0, 0}, {1, 0}, false, {"on_path", "in_flight", "current_topic", "focus_object", "path", "camera"}},
        {"not an object at all", TopicTree(), FadePath(), "[1, 2]", {0, 0}, {1, 0}, false, {"state"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.objects, c.path);
        Json::Value state;
        ASSERT_TRUE(Json::Reader().parse(c.state, state));
        ::zavra::test::LogCapture log;
        if (c.restoreDuringAFlight) {
            System().Next();
            Frame();
            ASSERT_TRUE(CameraControl().IsInTransition());
        }
        System().RestorePresentationState(state);
        std::vector<std::string> warned;
        const std::string prefix = "WARN|zavra_log:core|NavigationSystem::RestorePresentationState: the saved \"";
        for (const std::string& line : log.Lines()) {
            if (line.rfind(prefix, 0) == 0) warned.push_back(line.substr(prefix.size(), line.find('"', prefix.size()) - prefix.size()));
        }
        EXPECT_EQ(warned, c.unusable);
        ASSERT_TRUE(Settle());
        System().Next();
        ASSERT_TRUE(Settle());
        EXPECT_TRUE(Controller().IsOnPath());
        EXPECT_EQ(System().GetPathPosition(), c.afterFirstNext);
        System().Next();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(System().GetPathPosition(), c.afterSecondNext);
        EXPECT_EQ(System().GetFocusObject(), Controller().GetFlightTarget());
        EXPECT_NE(System().GetFocusObject(), nullptr);
    }
}

TEST_F(KolvoNavigation, GoingToAnUnknownStepChangesNothing) {
    System().Next();
    ASSERT_TRUE(Settle());
    for (const PathPosition& p : {PathPosition(99, 0), PathPosition(-1, 0), PathPosition(1, 9), PathPosition(0, -1)}) {
        SCOPED_TRACE(Describe(p));
        System().GoToPath(p);
        EXPECT_FALSE(CameraControl().IsInTransition());
        EXPECT_EQ(System().GetPathPosition(), PathPosition(1, 0));
    }
    System().Next();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(System().GetPathPosition(), PathPosition(1, 1));
}

TEST_F(KolvoNavigation, InitAgainStartsOverWithANewController) {
    System().GoToPath({2, 0});
    ASSERT_TRUE(Settle());
    System().Init(Scene());
    EXPECT_EQ(System().GetPathPosition(), PathPosition(0, 0));
    ExpectCamera(CameraControl().GetCamera(), CameraOfR());
    System().Next();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(System().GetPathPosition(), PathPosition(1, 0));
    EXPECT_EQ(Shown(), (Ids{"R", "C", "cc", "P1", "a"}));
}

TEST(KolvoNavigationBeforeInit, EverythingWaitsForInit) {
    CameraController camera;
    PresentationPath path;
    NavigationSystem system(camera, path);
    Json::Value state;
    system.SavePresentationState(state);
    EXPECT_TRUE(state.isNull());
    system.RestorePresentationState(Json::Value(Json::objectValue));
    system.Next();
    system.ZoomIn();
    system.Update(16.0f);
    EXPECT_EQ(system.GetPathPosition(), PathPosition(0, 0));
    EXPECT_EQ(system.GetFocusObject(), nullptr);
    EXPECT_EQ(system.GetZoomTargetAt({0, 0}), nullptr);
    EXPECT_EQ(system.GetController(), nullptr);
}

}  // namespace navigation_system_test
}  // namespace zavra::viewer::kolvo
