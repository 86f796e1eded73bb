// How zooms become flights between topics, on the topic tree of
// TopicDocument.h: the smart navigator against a controller whose
// navigation data each case sets, and the topic constraints over every
// command type. The expected commands follow from the tree by hand: the
// parent of a page's chapter, an inward or outward flight told apart by
// who is whose ancestor.
#include "viewer/navigation/kolvo/SmartNavigator.h"

#include <gtest/gtest.h>

#include <string>

#include "FakeNavigationController.h"
#include "TopicDocument.h"
#include "viewer/navigation/CameraController.h"
#include "viewer/navigation/NavigationSystemBase.h"
#include "viewer/navigation/kolvo/TopicConstraints.h"
#include "viewer/scene/ZObject.h"

namespace zavra::viewer {
namespace smart_navigator_test {

using namespace test;
using namespace test::topic;
using kolvo::SmartNavigator;
using kolvo::TopicConstraints;
using kolvo::test::FakeNavigationController;
using Type = NavigationCommandType;

// A navigation system that answers the zoom target a test gives it and
// computes its overview camera from the scene as every system does.
class StubSystem : public NavigationSystemBase {
public:
    using NavigationSystemBase::NavigationSystemBase;
    // Returned for whatever point is asked about, so a case chooses the object under the pointer
    // without working out where it lies. Null stands for nothing there.
    ZObject* zoomTarget = nullptr;
    // Collects the asked points in order and is never emptied by the stub, so a test that loops
    // over cases has to clear it between them.
    std::vector<Vector2d> zoomTargetAsked;

    ZObject* GetZoomTargetAt(const Vector2d& point) override {
        zoomTargetAsked.push_back(point);
        return zoomTarget;
    }
    // Apart from the zoom target, the overrides do nothing or answer an empty value. A flight in
    // these tests therefore can't stem from path, focus or video state kept here: flight and focus
    // are what the fake controller says they are.
    void Update(float) override {}
    void ProcessCommand(const NavigationCommand&) override {}
    PathPosition GetPathPosition() const override { return {}; }
    Observable<PathPosition>& GetPathPositionObservable() override { return position_; }
    void UpdateConstraints() override {}
    ZObject* GetFocusObject() const override { return nullptr; }
    void SavePresentationState(Json::Value&) const override {}
    void RestorePresentationState(const Json::Value&) override {}
    void PlayVideo(ZObject*) override {}
    void OnEntitiesChanged(const std::vector<SceneEntity*>&) override {}

private:
    // A member because GetPathPositionObservable hands out a reference, which has to outlive the
    // call.
    Observable<PathPosition> position_{PathPosition()};
};

// Puts a real camera and the topic tree behind the navigator, while the stub system and the fake
// controller supply the answers a case wants. Members are constructed in the order they are
// declared, so the camera and the path must stand before the system that takes them, and the
// system and the controller before the navigator.
class SmartNavigatorTest : public NavigationScene {
protected:
    // The scene is filled before Init hands it to the system. The 800 x 600 viewport gives the 4 :
    // 3 shape that the expected overview height is worked out for.
    void SetUp() override {
        Load(TopicTree(), "");
        camera_.SetViewport({0, 0, 800, 600});
        system_.Init(Scene());
    }
    // Turns an empty id into null, which the case tables use for "the overview" as a flight's end,
    // "no focus", or "nothing under the point", depending on the column.
    ZObject* Id(const std::string& id) { return id.empty() ? nullptr : Object(id); }
    // A zoom about (1, 2) to `factor` times the camera's height.
    NavigationCommand ZoomBy(double factor) const {
        // Starts from the size the camera is aiming at, so a factor above 1 is a zoom out even
        // during a zoom. With the camera at 400 x 300, factor 2 asks for 800 x 600 and factor 0.5
        // for 200 x 150; scaling both sides keeps the shape.
        const Vector2d size = camera_.GetZoomTarget();
        return NavigationCommand::Zoom({1, 2}, {size.x * factor, size.y * factor});
    }

    CameraController camera_;
    PresentationPath noPath_;
    StubSystem system_{camera_, noPath_};
    FakeNavigationController controller_;
    SmartNavigator navigator_{controller_, system_};
};

TEST_F(SmartNavigatorTest, ZoomsBecomeFlightsBetweenTopics) {
    enum Outcome { kPasses, kDropped, kFlies };
    struct Case {
        const char* name;
        bool inFlight;
        std::string origin, target, focus, zoomTarget;
        bool zoomOut;
        Outcome outcome;
        std::string flyTo;  // "" for the overview
    };
    // The overview camera of the tree in 800 x 600 is 2450 tall; the camera
    // here shows P1 (300 tall).
    const Case cases[] = {
        {"at rest on a page: out past its chapter", false, "", "", "P3", "", true, kFlies, "R"},
        {"at rest on a chapter: out to its parent", false, "", "", "C", "", true, kFlies, "R"},
        {"at rest on a root chapter: out to the overview", false, "", "", "R", "", true, kFlies, ""},
        {"at rest inside a page: out to the page", false, "", "", "g", "", true, kFlies, "P1"},
        {"at rest on an object outside chapters: out to the overview", false, "", "", "x", "", true, kFlies, ""},
        {"at rest, no focus, closer than the overview: out to it", false, "", "", "", "", true, kFlies, ""},
        {"at rest on a page: in to the page under the point", false, "", "", "P1", "P2", false, kFlies, "P2"},
        {"at rest on a page: in to a chapter", false, "", "", "R", "C", false, kFlies, "C"},
        {"at rest on a page: in to a container", false, "", "", "P1", "g", false, kFlies, "g"},
        {"at rest, nothing under the point: in passes", false, "", "", "P1", "", false, kPasses, ""},
        {"flying in from the overview: out turns back to it", true, "", "C", "", "", true, kFlies, ""},
        {"flying in from the overview: in is dropped", true, "", "C", "", "P3", false, kDropped, ""},
        {"flying in from a chapter: out turns back to it", true, "C", "P3", "", "", true, kFlies, "C"},
        {"flying in from a chapter: in is dropped", true, "C", "P3", "", "P3", false, kDropped, ""},
        {"flying out: out keeps the course", true, "P3", "R", "", "", true, kDropped, ""},
        {"flying out: in is judged as at rest", true, "P3", "R", "", "P2", false, kFlies, "P2"},
        {"flying out, nothing under the point: in passes", true, "P3", "R", "", "", false, kPasses, ""},
        {"flying out to the overview: in is judged as at rest", true, "C", "", "", "P1", false, kFlies, "P1"},
        {"flying sideways: out is dropped", true, "P1", "P2", "", "", true, kDropped, ""},
        {"flying sideways: in is dropped", true, "P1", "P2", "", "b", false, kDropped, ""},
        {"flying from the overview to the overview: out is dropped", true, "", "", "", "", true, kDropped, ""},
        {"flying from the overview to the overview: in passes", true, "", "", "", "g", false, kPasses, ""},
    };
    // All cases run on one fixture, so each sets the camera, the controller and the stub anew and
    // inherits nothing from the case before. Take the first one: the focus P3 is a page in chapter
    // C, whose parent is R, so doubling 300 to 600 must give a flight to R rather than to C.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera_.SetCamera(Camera({-250, -150}, 0.0f, 400, 300));
        controller_.inFlight = c.inFlight;
        controller_.flightOrigin = Id(c.origin);
        controller_.flightTarget = Id(c.target);
        controller_.focus = Id(c.focus);
        system_.zoomTarget = Id(c.zoomTarget);
        // Points asked for by an earlier zoom in would otherwise fail the check that a zoom out
        // asks nothing.
        system_.zoomTargetAsked.clear();
        const NavigationCommand zoom = ZoomBy(c.zoomOut ? 2.0 : 0.5);
        const NavigationCommand out = navigator_.Process(zoom);
        switch (c.outcome) {
            case kPasses:
                // The whole command is compared, so a zoom that passes must keep its centre and
                // size as well as its type.
                EXPECT_EQ(out, zoom);
                break;
            case kDropped:
                EXPECT_EQ(out.type, Type::None);
                break;
            case kFlies:
                // For an empty flyTo this is FlyToObject with null, the form in which the table
                // writes a flight to the overview.
                EXPECT_EQ(out, NavigationCommand::FlyToObject(Id(c.flyTo)));
                break;
        }
        // Only a zoom in judged at rest asks where the point lies, and at
        // the zoom's centre.
        if (!system_.zoomTargetAsked.empty()) {
            EXPECT_FALSE(c.zoomOut);
            // Comparing with a list of one point also means the navigator may ask no more than
            // once per zoom. The point (1, 2) is the centre that ZoomBy puts into every command.
            EXPECT_EQ(system_.zoomTargetAsked, std::vector<Vector2d>{Vector2d(1, 2)});
        }
    }
}

TEST_F(SmartNavigatorTest, AZoomToTheHeightAlreadyAimedAtIsDropped) {
    camera_.SetCamera(Camera({0, 0}, 0.0f, 400, 300));
    // A height of 300 against the camera's 300 is neither in nor out, so the result has to be the
    // same at rest and in flight.
    for (bool inFlight : {false, true}) {
        controller_.inFlight = inFlight;
        controller_.focus = Object("P1");
        // Another width, the same height: still nothing to do.
        EXPECT_EQ(navigator_.Process(NavigationCommand::Zoom({5, 5}, {900, 300})).type, Type::None);
    }
    // A zoom under way: its target height counts, not the camera's.
    camera_.ZoomTo({0, 0}, {800, 600});
    // No camera update has run since ZoomTo, so the view itself is still 300 tall. Measured
    // against that, 600 would count as a zoom out; measured against the 600 aimed at, it changes
    // nothing.
    EXPECT_EQ(navigator_.Process(NavigationCommand::Zoom({5, 5}, {800, 600})).type, Type::None);
    // 300 after the 600 aimed at is a zoom in; nothing under the point, so
    // it passes.
    const NavigationCommand in = NavigationCommand::Zoom({5, 5}, {400, 300});
    // Judged by the camera's own 300 this zoom would be dropped as no change, so passing shows
    // again that the target height is used. The controller is still in flight here, left so by the
    // loop's last round.
    EXPECT_EQ(navigator_.Process(in), in);
}

TEST_F(SmartNavigatorTest, WithoutFocusOnlyACameraCloserThanTheOverviewFliesOut) {
    // The bounds run from R's left edge at -500 and top edge at -400 to x's far corner at 2050,
    // 2050. A 4 : 3 view 2450 tall is about 3267 wide, more than the 2550 needed, so the height
    // decides.
    const double overviewHeight = 2450.0;  // the tree's 2550 x 2450 bounds in 4 : 3
    struct Case {
        double height;
        bool fliesOut;
    };
    // The limit is strict and applies to the camera before the zoom, not to the height asked for:
    // 2449 asks for 3673.5 and flies, while 2450 asks for 3675 and passes unchanged.
    for (const Case& c : {Case{overviewHeight - 1, true}, Case{overviewHeight, false}, Case{overviewHeight * 2, false}}) {
        SCOPED_TRACE(c.height);
        camera_.SetCamera(Camera({0, 0}, 0.0f, c.height * 4 / 3, c.height));
        const NavigationCommand zoom = ZoomBy(1.5);
        EXPECT_EQ(navigator_.Process(zoom), c.fliesOut ? NavigationCommand::FlyToOverview() : zoom);
    }
}

TEST_F(SmartNavigatorTest, OnlyZoomCommandsAreJudged) {
    // This focus and the zoom target set next would turn a Zoom command into a flight in either
    // direction, so commands that come back unchanged do so because of their type. That includes
    // ZoomIn and ZoomOut, which are types of their own.
    controller_.focus = Object("P3");
    system_.zoomTarget = Object("P2");
    for (const NavigationCommand& command :
         {NavigationCommand::Step(true), NavigationCommand::GoToPath({1, 0}), NavigationCommand::FlyToOverview(),
          NavigationCommand::ZoomIn(), NavigationCommand::ZoomOut(), NavigationCommand::Pan({3, 4}),
          NavigationCommand::Rotate({1, 1}, 10.0f), NavigationCommand::MoveCamera({1, 2}, {3, 4}, {5, 6}, {7, 8}, 9.0f),
          NavigationCommand::BeginGesture(), NavigationCommand::EndGesture()}) {
        SCOPED_TRACE(::testing::PrintToString(command.type));
        EXPECT_EQ(navigator_.Process(command), command);
    }
    // The other commands must not even cause a question about what lies under a point.
    EXPECT_TRUE(system_.zoomTargetAsked.empty());
    EXPECT_EQ(navigator_.GetName(), "SmartNavigator");
}

// A zoom in at rest flies into pages, chapters, containers and the media
// kinds; lines, arrows, strokes, shapes, zoom areas and placeholders pass
// the zoom on.
TEST(SmartNavigatorKinds, ZoomInFliesIntoTopicsAndMediaOnly) {
    struct Case {
        const char* element;
        bool flies;
    };
    const Case cases[] = {
        {"zGroup", true},       {"zBracketFrame", true}, {"zRectangleFrame", true}, {"zCircleFrame", true},
        {"zInvisibleFrame", true}, {"zSquare", true},    {"zCircle", true},         {"zTriangle", true},
        {"zSwfGraphics", true}, {"zImage", true},        {"zText", true},           {"zVideo", true},
        {"zPdf", true},         {"zLine", false},        {"zArrow", false},         {"zMarker", false},
        {"zPencil", false},     {"zShape", false},       {"zZoomArea", false},      {"zPlaceholder", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        std::string more;
        if (std::string(c.element) == "zVideo") more = xml::Prop("videoType", xml::Str("youtube"));
        if (std::string(c.element) == "zShape") more = xml::Prop("shapeType", "<xEnum type=\"shapeType\" value=\"oval\"/>");
        SessionDocument opened = OpenXml(xml::Document(xml::Kind(c.element, "o", more)));
        viewer::Scene scene;
        scene.Load(*opened.document);
        // Guards the index below. A failed ASSERT leaves the whole test, so the remaining kinds
        // would not be tried either.
        ASSERT_EQ(scene.GetEntities().size(), 1u);
        ZObject* object = scene.GetEntities()[0];
        // The kind is checked twice: by the static predicate here, then through Process with the
        // same object under the point, so that the two can't drift apart.
        EXPECT_EQ(SmartNavigator::IsZoomInTarget(*object), c.flies);

        CameraController camera;
        PresentationPath path;
        StubSystem system(camera, path);
        system.Init(scene);
        system.zoomTarget = object;
        FakeNavigationController controller;
        SmartNavigator navigator(controller, system);
        const NavigationCommand zoom = NavigationCommand::Zoom({0, 0}, {10, 10});  // closer than 1000 x 1000
        EXPECT_EQ(navigator.Process(zoom), c.flies ? NavigationCommand::FlyToObject(object) : zoom);
    }
}

TEST(TopicConstraints, FreeCameraMovesAreDroppedWhileATopicIsShown) {
    FakeNavigationController controller;
    TopicConstraints constraints(controller);
    EXPECT_EQ(constraints.GetName(), "TopicConstraints");
    // One command for each kind of outcome, including an empty one and SetCamera. SetCamera also
    // places the camera but is expected through even with a topic shown, unlike MoveCamera.
    const NavigationCommand commands[] = {
        NavigationCommand(), NavigationCommand::Step(true), NavigationCommand::GoToPath({1, 0}),
        NavigationCommand::SetCamera(Camera()), NavigationCommand::FlyToOverview(), NavigationCommand::ZoomIn(),
        NavigationCommand::ZoomOut(), NavigationCommand::BeginGesture(), NavigationCommand::EndGesture(),
        NavigationCommand::Pan({3, 4}), NavigationCommand::Zoom({1, 2}, {30, 40}),
        NavigationCommand::Rotate({1, 1}, 10.0f), NavigationCommand::MoveCamera({1, 2}, {3, 4}, {5, 6}, {7, 8}, 9.0f)};
    // Any object serves as the topic: only whether there is one counts.
    SessionDocument opened = OpenXml(xml::Document(doc::Square("t", 0, 0, 10)));
    viewer::Scene scene;
    scene.Load(*opened.document);
    // The cast gives both list elements the type ZObject*; a bare nullptr beside a pointer would
    // leave the loop's list type undeducible.
    for (ZObject* topic : {static_cast<ZObject*>(nullptr), scene.FindEntity("t")}) {
        controller.currentTopic = topic;
        for (const NavigationCommand& command : commands) {
            SCOPED_TRACE(::testing::PrintToString(command.type) + (topic ? " with a topic" : " without a topic"));
            const bool freeMove = command.type == Type::Pan || command.type == Type::Zoom ||
                                  command.type == Type::Rotate || command.type == Type::MoveCamera;
            // Without a topic everything comes back as it went in. With one, Pan({3, 4}) must
            // equal a plain None command, while Step(true) still returns whole.
            EXPECT_EQ(constraints.Process(command), topic != nullptr && freeMove ? NavigationCommand(Type::None) : command);
        }
    }
}

}  // namespace smart_navigator_test
}  // namespace zavra::viewer
