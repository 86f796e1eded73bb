// What the navigation system base gives both systems: public calls become
// commands, the path queries, the published path position and in-flight
// flag (heard only when they change), the cameras for the overview and for
// objects (checked by projecting the framed bounds through the camera), and
// the JSON forms of a camera and a path position (written and read here as
// JSON texts by jsoncpp).
#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "NavigationFixtures.h"
#include "viewer/navigation/CameraController.h"
#include "viewer/navigation/EntityFades.h"
#include "viewer/navigation/NavigationCommand.h"
#include "viewer/navigation/NavigationSystemBase.h"
#include "viewer/navigation/PathCursor.h"

namespace zavra::viewer {
namespace navigation_system_base_test {

using namespace test::doc;

// A navigation system over the base that keeps the commands it receives as
// text, moves a path cursor on steps and jumps, flies to objects, fades the
// targets of the actions it passes, and is in flight while the camera flies
// or a fade runs.
class ProbeSystem : public NavigationSystemBase {
public:
    // The cursor and the base are given the same path, so the action counts the base reports and
    // the positions the cursor accepts describe the same steps.
    ProbeSystem(CameraController& controller, const PresentationPath& path)
        : NavigationSystemBase(controller, path), cursor_(path) {}

    // One entry per command, in order of arrival. Tests clear it themselves before the call they
    // want to observe.
    std::vector<std::string> commands;
    // What GetFocusObject answers. Tests set it directly, and null means that nothing has the
    // focus.
    ZObject* focus = nullptr;
    // Advanced only by Update. While its count is above zero the system reports itself in flight.
    EntityFades fades;

    // The text is stored before the command is acted on, so a refused step and a command that
    // falls to the default branch are recorded like the ones that have an effect.
    void ProcessCommand(const NavigationCommand& command) override {
        std::ostringstream text;
        text << command;
        commands.push_back(text.str());
        switch (command.type) {
            case NavigationCommandType::Step:
                // The cursor moves first, so PlayActionBefore gets the position after the move. A
                // step refused at either end of the path moves nothing and fades nothing.
                if (cursor_.Step(command.forward)) PlayActionBefore(cursor_.GetPosition(), command.forward);
                break;
            case NavigationCommandType::GoToPath:
                // The cursor checks the position itself. One outside the path leaves it where it
                // was and publishes nothing, which the "refused jump" case relies on.
                cursor_.SetPosition(command.path_position);
                break;
            case NavigationCommandType::FlyToObject: {
                const Camera& from = GetCameraController().GetCamera();
                // The flight starts from wherever the camera is now, even in the middle of another
                // flight. A null target needs no branch of its own, since GetCameraForObject
                // answers null with the overview camera.
                GetCameraController().StartTransition(
                    CreateEagleTransition(from, GetCameraForObject(command.target), false, 1.0f), {});
                break;
            }
            default:
                break;
        }
    }
    // The flag is worked out after the fades have advanced, so the frame that ends the last fade
    // can also publish the landing. Joining both causes in one value means that a fade overlapping
    // a flight gives one rise and one fall, not two of each.
    void Update(float dtMs) override {
        fades.Update(dtMs);
        SetInFlight(GetCameraController().IsInTransition() || fades.GetCount() > 0);
    }
    PathPosition GetPathPosition() const override { return cursor_.GetPosition(); }
    // This is the cursor's own observable, so observers hear a move as the cursor makes it,
    // without waiting for the next Update.
    Observable<PathPosition>& GetPathPositionObservable() override { return cursor_.GetObservers(); }
    ZObject* GetFocusObject() const override { return focus; }
    void UpdateConstraints() override {}
    ZObject* GetZoomTargetAt(const Vector2d&) override { return nullptr; }
    void SavePresentationState(Json::Value&) const override {}
    void RestorePresentationState(const Json::Value&) override {}
    void PlayVideo(ZObject*) override {}
    void OnEntitiesChanged(const std::vector<SceneEntity*>&) override {}

private:
    // A forward step onto action a > 0 plays action a - 1 (fades its
    // target in over 300 ms); a backward step undoes action a.
    void PlayActionBefore(const PathPosition& at, bool forward) {
        // Both directions find the same action: forward from (0, 0) to (0, 1) gives 1 - 1 = 0, and
        // backward from (0, 1) to (0, 0) gives 0. Crossing between steps plays nothing: forward
        // onto (1, 0) gives -1, and backward onto (0, 2) of a step with two actions gives 2, which
        // the range check below rejects.
        const int index = forward ? at.action - 1 : at.action;
        if (index < 0 || index >= GetActionCount(at.step)) return;
        const PresentationPathAction& action = GetPath().GetStep(at.step).GetAction(index);
        // Only the direction decides the fade: the type of the action is not looked at. Actions
        // without a target, such as a zoom to the overview, are skipped.
        if (action.GetTarget() != nullptr) fades.FadeTo(*action.GetTarget(), forward ? 1.0f : 0.0f, 300);
    }

    PathCursor cursor_;
};

class BaseFixture : public test::NavigationScene {
protected:
    // Call Load first, because the path and the scene come from it. After another Load the system
    // must be made again, so that its cursor and scene belong to the new document.
    void MakeSystem() {
        system = std::make_unique<ProbeSystem>(controller, Path());
        system->Init(Scene());
    }
    // One frame as the viewer runs it: the controller, then the system.
    void Frame(float dtMs) {
        // The controller goes first, so the transition state the system reads in its Update is
        // that of this frame and not of the one before.
        controller.Update(dtMs);
        system->Update(dtMs);
    }
    // Declared before the system, which refers to it, so it is destroyed after the system.
    CameraController controller;
    std::unique_ptr<ProbeSystem> system;
};

TEST_F(BaseFixture, PublicCallsBecomeCommandsInOrder) {
    Load(Objects({Square("a", 0, 0, 10)}), PathSteps({FlyTo("a", {}, ""), FlyToOverviewStep({})}));
    MakeSystem();
    ZObject* a = Object("a");
    struct Case {
        const char* name;
        std::function<void(INavigationSystem&)> call;
        std::vector<std::string> commands;
    };
    // Each zoom button call is wrapped in a gesture of its own, while Pan, Zoom and Rotate send a
    // bare command and leave the gesture to the caller. Flying to null and going to the overview
    // give the same command.
    const std::vector<Case> cases = {
        {"overview", [](INavigationSystem& s) { s.GoToOverview(); }, {"FlyToObject(overview)"}},
        {"next", [](INavigationSystem& s) { s.Next(); }, {"Step(next)"}},
        {"previous", [](INavigationSystem& s) { s.Previous(); }, {"Step(previous)"}},
        {"go to path", [](INavigationSystem& s) { s.GoToPath({1, 0}); }, {"GoToPath((1, 0))"}},
        {"zoom in", [](INavigationSystem& s) { s.ZoomIn(); }, {"BeginGesture()", "ZoomIn()", "EndGesture()"}},
        {"zoom out", [](INavigationSystem& s) { s.ZoomOut(); }, {"BeginGesture()", "ZoomOut()", "EndGesture()"}},
        {"fly to object", [a](INavigationSystem& s) { s.FlyToObject(a); }, {"FlyToObject([Square id:a])"}},
        {"fly to none", [](INavigationSystem& s) { s.FlyToObject(nullptr); }, {"FlyToObject(overview)"}},
        {"gestures", [](INavigationSystem& s) { s.BeginGesture(); s.EndGesture(); },
         {"BeginGesture()", "EndGesture()"}},
        {"pan", [](INavigationSystem& s) { s.Pan({3, -4}); }, {"Pan(3, -4)"}},
        {"zoom", [](INavigationSystem& s) { s.Zoom({1, 2}, {30, 40}); }, {"Zoom(sx=30, sy=40, cx=1, cy=2)"}},
        {"rotate", [](INavigationSystem& s) { s.Rotate({5, 6}, 12.5f); }, {"Rotate(angle=12.5, cx=5, cy=6)"}},
    };
    // One system serves all the cases, so the cursor and the camera carry over from case to case.
    // Only the command texts are compared, which do not depend on that state.
    for (const Case& c : cases) {
        system->commands.clear();
        c.call(*system);
        EXPECT_EQ(system->commands, c.commands) << c.name;
    }
}

TEST_F(BaseFixture, PathQueriesFollowThePathAndThePosition) {
    Load(Objects({Square("a", 0, 0, 10), Square("b", 40, 0, 10)}),
         PathSteps({FlyTo("a", {FadeIn("b"), FadeOut("b")}, ""), FlyToOverviewStep({}),
                    FlyTo("b", {ZoomToOverviewAction()}, "")}));
    MakeSystem();
    EXPECT_EQ(system->GetPathLength(), 3);
    EXPECT_EQ(system->GetActionCount(0), 2);
    EXPECT_EQ(system->GetActionCount(1), 0);
    EXPECT_EQ(system->GetActionCount(2), 1);
    EXPECT_EQ(system->GetActionCount(3), 0) << "past the last step";
    EXPECT_EQ(system->GetActionCount(-1), 0);
    // Action 1 is valid in a step with one action: positions run from 0, before any action, up to
    // the action count.
    system->GoToPath({2, 1});
    EXPECT_EQ(system->GetCurrentStep(), 2);
    EXPECT_EQ(system->GetCurrentActionIndex(), 1);

    // An empty path must answer 0 for every index, including 0, which would otherwise be its first
    // step.
    Load(Objects({}), PathSteps({}));
    MakeSystem();
    for (int step : {-1, 0, 1, 99}) EXPECT_EQ(system->GetActionCount(step), 0) << step;
    EXPECT_EQ(system->GetPathLength(), 0);
}

TEST_F(BaseFixture, ObservablesPublishOnlyChanges) {
    Load(Objects({Square("a", 0, 0, 10), Square("b", 500, 0, 10)}),
         PathSteps({FlyTo("a", {FadeIn("b")}, ""), FlyTo("b", {}, "")}));
    MakeSystem();
    controller.SetViewport({0, 0, 400, 300});
    std::vector<std::string> heard;
    system->GetPathPositionObservable().AddObserver(MakeObserver<PathPosition>([&](const PathPosition& p) {
        std::ostringstream text;
        text << "position" << p;
        heard.push_back(text.str());
    }));
    system->GetInFlightObservable().AddObserver(
        MakeObserver<bool>([&](const bool& f) { heard.push_back(f ? "flying" : "landed"); }));

    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> heard;
    };
    // The cases run in order and build on each other. The fade case leaves the cursor on (0, 1),
    // which is what lets Previous in a later case publish (0, 0).
    const std::vector<Case> cases = {
        {"idle frames", [&] { for (int i = 0; i < 5; ++i) Frame(16); }, {}},
        {"a jump to where the cursor is", [&] { system->GoToPath({0, 0}); }, {}},
        {"a refused jump", [&] { system->GoToPath({0, 5}); }, {}},
        {"a fade runs for 300 ms",
         [&] {
             // The position is published inside Next, while "flying" waits for the first frame's
             // Update. The 25 frames of 16 ms make 400 ms, enough to outlast the 300 ms fade and
             // hear the landing.
             system->Next();
             for (int i = 0; i < 25; ++i) Frame(16);
         },
         {"position(0, 1)", "flying", "landed"}},
        {"a flight", [&] {
             // The cursor does not move on a flight to an object, so no position is heard. The 400
             // frames give the flight 6400 ms to finish.
             system->FlyToObject(Object("b"));
             for (int i = 0; i < 400; ++i) Frame(16);
         },
         {"flying", "landed"}},
        {"a fade during a flight",
         [&] {
             // Both causes are started before the first frame, so the flag rises once. It falls
             // only when the fade and the flight are both over, whichever ends first.
             system->Previous();  // fades b out
             system->FlyToObject(Object("a"));
             for (int i = 0; i < 400; ++i) Frame(16);
         },
         {"position(0, 0)", "flying", "landed"}},
        {"next at the end", [&] {
             // Step 1 has no actions, so (1, 0) is the last position and Next is refused. The
             // frame after it finds neither a flight nor a fade, and the flag, already false, is
             // not published again.
             system->GoToPath({1, 0});
             system->Next();
             Frame(16);
         },
         {"position(1, 0)"}},
    };
    for (const Case& c : cases) {
        heard.clear();
        c.act();
        EXPECT_EQ(heard, c.heard) << c.name;
    }
    EXPECT_FALSE(system->GetInFlightObservable().Get());
}

// Whether the whole rectangle shows through the camera (inside normalised
// [-1, 1] on both axes, within rounding) and touches the view's edge on at
// least one axis (it is framed, not just inside).
void ExpectFramed(const Camera& camera, const Rectangle& r) {
    // The largest distance from the view's centre that a corner reaches on either axis. Corners at
    // most 0.8 across and 1.0 up pass as framed; with 0.8 and 0.5 they would be inside, but the
    // camera would be too far out.
    double most = 0.0;
    for (const Vector2d& corner : {Vector2d{r.x, r.y}, Vector2d{r.x + r.width, r.y},
                                   Vector2d{r.x, r.y + r.height}, Vector2d{r.x + r.width, r.y + r.height}}) {
        const Vector2f ndc = camera.WorldToNdc(corner);
        EXPECT_LE(std::fabs(ndc.x), 1.0001) << corner.x << "," << corner.y;
        EXPECT_LE(std::fabs(ndc.y), 1.0001) << corner.x << "," << corner.y;
        most = std::max({most, static_cast<double>(std::fabs(ndc.x)), static_cast<double>(std::fabs(ndc.y))});
    }
    EXPECT_NEAR(most, 1.0, 1e-4);
}

TEST_F(BaseFixture, OverviewAndObjectCamerasFrameTheirBoundsInTheViewport) {
    Load(Objects({Square("a", -100, 50, 40), RectangleFrame("f", 300, 0, 200, 100), ScaledSquare("flat", 0, 0, 10, 0)}),
         PathSteps({}));
    // Made by hand instead of through MakeSystem, because the overview is first asked for before
    // Init has given the system a scene. The answer then is a default camera.
    system = std::make_unique<ProbeSystem>(controller, Path());
    controller.SetViewport({0, 0, 800, 450});
    EXPECT_EQ(system->GetOverviewCamera(), Camera()) << "before Init";
    system->Init(Scene());

    const Camera overview = system->GetOverviewCamera();
    EXPECT_EQ(overview.rotation, 0.0f);
    EXPECT_NEAR(overview.width / overview.height, 800.0 / 450.0, 1e-9) << "the viewport's proportions";
    ExpectFramed(overview, Scene().GetOverviewBounds());
    EXPECT_EQ(system->GetCameraForObject(nullptr), overview);

    for (const char* id : {"a", "f"}) {
        SCOPED_TRACE(id);
        const Camera camera = system->GetCameraForObject(Object(id));
        // The camera keeps the viewport's proportions, about 1.78, whatever the shape of the
        // object. A box twice as wide as high therefore touches the left and right edges, and a
        // square the top and bottom, which is why ExpectFramed asks for contact on one axis only.
        EXPECT_NEAR(camera.width / camera.height, 800.0 / 450.0, 1e-9);
        ExpectFramed(camera, Object(id)->GetWorldBounds());
    }

    // An object of zero scale cannot be framed: the camera stays put.
    controller.SetCamera(Camera({7, 8}, 30.0f, 160, 90));
    // The camera set above has its own place, size and a rotation of 30, so this equality cannot
    // be met by the unrotated overview or a default camera.
    EXPECT_EQ(system->GetCameraForObject(Object("flat")), controller.GetCamera());
}

TEST_F(BaseFixture, AViewportChangePutsTheCameraOnTheFocusUnlessAFlightRuns) {
    Load(Objects({Square("a", 0, 0, 40), Square("b", 1000, 0, 40)}), PathSteps({}));
    MakeSystem();
    controller.SetViewport({0, 0, 400, 400});
    // Taken after SetViewport, which may itself adapt the camera to the new shape. What is tested
    // is that OnViewportChanged adds nothing to that.
    const Camera start = controller.GetCamera();
    system->OnViewportChanged();
    EXPECT_EQ(controller.GetCamera(), start) << "no focus object";

    system->focus = Object("a");
    controller.SetViewport({0, 0, 800, 400});
    system->OnViewportChanged();
    // With a focus and no flight, the camera is put on the object at once, framed for the new 800
    // by 400 viewport.
    EXPECT_EQ(controller.GetCamera(), system->GetCameraForObject(Object("a")));

    system->FlyToObject(Object("b"));
    // One frame puts the flight under way before the viewport changes.
    Frame(16);
    const Camera flying = controller.GetCamera();
    controller.SetViewport({0, 0, 400, 800});
    // The new viewport adapts the camera even during a flight, so the comparison below starts from
    // this camera and not from the one before the change. The focus is still on a, and jumping to
    // it would break off the flight to b.
    const Camera adapted = controller.GetCamera();
    system->OnViewportChanged();
    EXPECT_EQ(controller.GetCamera(), adapted) << "the flight keeps the camera";
    EXPECT_NE(flying, system->GetCameraForObject(Object("a")));
    EXPECT_TRUE(controller.IsInTransition());
}

// A text that does not parse fails the calling test with jsoncpp's message, but the test goes on
// with whatever value was read.
Json::Value Parse(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors;
    return value;
}

TEST(NavigationJson, CameraAndPositionFormsReadWhatTheyWriteAndAcceptMissingMembers) {
    // These numbers are all exact in binary, so the camera read back can be compared for equality
    // after its trip through text.
    const Camera camera({-12.5, 1e7}, 359.5f, 0.25, 4096);
    Json::Value written(Json::objectValue);
    WriteCameraJson(written, camera);
    const Json::Value reparsed = Parse(Json::writeString(Json::StreamWriterBuilder(), written));
    // The members are checked by name as well as by reading them back, because a writer and a
    // reader that shared a wrong name would still agree with each other. The height is stored as
    // the y of the size.
    EXPECT_EQ(reparsed["position"]["x"].asDouble(), -12.5);
    EXPECT_EQ(reparsed["size"]["y"].asDouble(), 4096.0);
    Camera read;
    EXPECT_TRUE(ReadCameraJson(reparsed, read));
    EXPECT_EQ(read, camera);

    struct Case {
        const char* text;
        bool ok;
        Camera camera;
    };
    // Rotations are brought into one turn: 370 reads as 10 and -90 as 270. A missing member reads
    // as 0 and is no error, while one of the wrong type also reads as 0 but makes the result
    // false. One bad member does not stop the others from being read.
    const std::vector<Case> cases = {
        {R"({"position":{"x":1,"y":2},"rotation":370,"size":{"x":30,"y":40}})", true, Camera({1, 2}, 10, 30, 40)},
        {R"({"position":{"x":1,"y":2},"rotation":-90,"size":{"x":30,"y":40}})", true, Camera({1, 2}, 270, 30, 40)},
        {R"({"size":{"x":30}})", true, Camera({0, 0}, 0, 30, 0)},
        {R"({})", true, Camera({0, 0}, 0, 0, 0)},
        {R"({"position":"here","rotation":"up","size":{"x":30,"y":40}})", false, Camera({0, 0}, 0, 30, 40)},
        {R"({"position":{"x":true},"rotation":[1],"size":null})", false, Camera({0, 0}, 0, 0, 0)},
        {R"([1, 2, 3])", false, Camera({0, 0}, 0, 0, 0)},
        // Places and sizes out of reach read as none.
        {R"({"position":{"x":5,"y":5},"size":{"x":1e-08,"y":1e308}})", false, Camera({5, 5}, 0, 1e-08, 0)},
        {R"({"position":{"x":1e300,"y":-2},"size":{"x":30,"y":40}})", false, Camera({0, -2}, 0, 30, 40)},
        {R"({"size":{"x":1e-300,"y":-1e13}})", false, Camera({0, 0}, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        // Starting from nines shows that every field is overwritten, even when the read fails. A
        // field left alone would still hold 9.
        Camera out({9, 9}, 9, 9, 9);
        EXPECT_EQ(ReadCameraJson(Parse(c.text), out), c.ok) << c.text;
        EXPECT_EQ(out, c.camera) << c.text;
    }

    Json::Value position(Json::objectValue);
    WritePathPositionJson(position, PathPosition(4, 2));
    // Comparing the written texts also rules out extra members and a number written in another
    // form, such as 4.0 for 4.
    EXPECT_EQ(Json::writeString(Json::StreamWriterBuilder(), position), Json::writeString(Json::StreamWriterBuilder(), Parse(R"({"step":4,"action":2})")));
    struct PositionCase {
        const char* text;
        bool ok;
        PathPosition position;
    };
    // The reader checks types and the range of an int, not the path: (-1, -1) reads well, and
    // refusing it is left to the cursor. The string "4" and the number 1e12 both read as 0 with a
    // false result, while the action beside them is kept.
    const std::vector<PositionCase> positions = {
        {R"({"step":4,"action":2})", true, {4, 2}},
        {R"({"step":-1,"action":-1})", true, {-1, -1}},
        {R"({"action":3})", true, {0, 3}},
        {R"({"step":"4","action":2})", false, {0, 2}},
        {R"({"step":1e12,"action":2})", false, {0, 2}},
        {R"j("(4, 2)")j", false, {0, 0}},
    };
    for (const PositionCase& c : positions) {
        PathPosition out(7, 7);
        EXPECT_EQ(ReadPathPositionJson(Parse(c.text), out), c.ok) << c.text;
        EXPECT_EQ(out, c.position) << c.text;
    }
}

}  // namespace navigation_system_base_test
}  // namespace zavra::viewer
