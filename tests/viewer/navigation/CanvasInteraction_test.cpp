// Canvas input turned into navigation: clicks and double clicks pick the
// zoom target by the fifth-of-the-view rule on small scenes, drags pan by the
// pointer's movement in canvas units, the wheel zooms keeping the canvas
// point under the pointer in place, pinches and rotations pass their
// thresholds, videos play or are flown to, and the input that the platform
// sends in odd orders (a sideways scroll, a touch end without its begin, an
// empty scene) never zooms by surprise or sends the camera away.
//
// The canvas point under a pixel is worked out here from the camera's
// numbers (centre, turn, size) and the viewport, independently of the
// camera's own conversions.
#include "viewer/navigation/CanvasInteraction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/platform/Event.h"
#include "tests/viewer/navigation/NavigationFixtures.h"
#include "viewer/ZavraViewerConfig.h"
#include "viewer/navigation/CameraConstraints.h"
#include "viewer/navigation/CameraController.h"
#include "viewer/navigation/ClassicZoomTarget.h"
#include "viewer/navigation/ContainmentMap.h"
#include "viewer/navigation/NavigationSystemBase.h"
#include "viewer/navigation/PresentationPath.h"
#include "viewer/views/EntityView.h"

namespace zavra::viewer {
namespace canvas_interaction_test {

namespace E = platform::EventType;

constexpr double kPi = 3.141592653589793;

// A free-navigation system for the interaction to drive: every command is
// recorded as it arrives, passes the camera constraints and moves the real
// camera controller as the navigation systems do; clicks find their target
// by the classic rule.
class FreeNavigationSystem : public NavigationSystemBase {
public:
    FreeNavigationSystem(CameraController& controller, const PresentationPath& path)
        : NavigationSystemBase(controller, path), constraints(controller) {}

    // As text, FlyToObject with the target's id.
    std::vector<std::string> calls;
    std::vector<NavigationCommand> commands;
    CameraConstraints constraints;
    ZObject* focus = nullptr;

    void Init(Scene& scene) override {
        NavigationSystemBase::Init(scene);
        containment_ = BuildContainmentMap(scene);
    }
    PathPosition GetPathPosition() const override { return {0, 0}; }
    Observable<PathPosition>& GetPathPositionObservable() override { return position_; }
    void Update(float) override {}
    void ProcessCommand(const NavigationCommand& command) override {
        std::ostringstream text;
        if (command.type == NavigationCommandType::FlyToObject && command.target != nullptr) {
            text << "FlyToObject(" << command.target->GetId() << ")";
        } else {
            text << command;
        }
        calls.push_back(text.str());
        commands.push_back(command);
        const NavigationCommand c = constraints.Process(command);
        CameraController& controller = GetCameraController();
        switch (c.type) {
            case NavigationCommandType::Pan: controller.PanTo(c.pan_target); break;
            case NavigationCommandType::Zoom: controller.ZoomTo(c.zoom_center, c.zoom_size); break;
            case NavigationCommandType::Rotate: controller.RotateTo(c.rotation_center, c.rotation_angle); break;
            default: break;
        }
    }
    void UpdateConstraints() override {}
    ZObject* GetFocusObject() const override { return focus; }
    ZObject* GetZoomTargetAt(const Vector2d& point) override {
        return GetClassicZoomTarget(*GetScene(), containment_, GetCameraController().GetCamera(), focus, point);
    }
    void SavePresentationState(Json::Value&) const override {}
    void RestorePresentationState(const Json::Value&) override {}
    void PlayVideo(ZObject* video) override { calls.push_back("PlayVideo(" + video->GetId() + ")"); }
    void OnEntitiesChanged(const std::vector<SceneEntity*>&) override {}

private:
    ContainmentMap containment_;
    Observable<PathPosition> position_{PathPosition()};
};

platform::Event Mouse(uint64_t type, int x, int y, int clicks = 0, uint8_t button = 0) {
    platform::Event e;
    e.type = type;
    e.mouse.x = x;
    e.mouse.y = y;
    e.clicks = static_cast<uint8_t>(clicks);
    e.button = button;
    return e;
}
platform::Event Wheel(int x, int y, int wheelX, int wheelY) {
    platform::Event e = Mouse(E::MouseWheel, x, y);
    e.mouse.wheelX = wheelX;
    e.mouse.wheelY = wheelY;
    return e;
}
platform::Event Gesture(uint64_t type, float x, float y, float scale = 0, float rotation = 0) {
    platform::Event e;
    e.type = type;
    e.gestureX = x;
    e.gestureY = y;
    e.scale = scale;
    e.rotation = rotation;
    return e;
}

// The canvas point shown at the pixel, from the camera's numbers: the
// pixel's place in the viewport scaled to the camera's size, turned back by
// the camera's rotation, from the camera's centre.
Vector2d CanvasPointAt(const Camera& camera, const IntRect& viewport, double px, double py) {
    const double u = ((px - viewport.x) / viewport.width - 0.5) * camera.width;
    const double v = ((py - viewport.y) / viewport.height - 0.5) * camera.height;
    const double a = -camera.rotation * kPi / 180.0;
    return {camera.x + std::cos(a) * u - std::sin(a) * v, camera.y + std::sin(a) * u + std::cos(a) * v};
}

class Interaction : public test::NavigationScene {
protected:
    void SetUp() override {
        config_ = std::make_shared<ZavraViewerConfig>();
        ZavraViewerConfig::Register([config = config_] { return config; });
    }
    void TearDown() override { ZavraViewerConfig::Register([] { return std::shared_ptr<ZavraViewerConfig>(); }); }

    // Opens the objects, binds the system and makes the interaction, with
    // the camera and viewport given.
    void Start(const std::string& objects, const Camera& camera, const IntRect& viewport = {0, 0, 1000, 1000}) {
        Load(objects, "");
        controller_ = std::make_unique<CameraController>();
        controller_->SetViewport(viewport);
        controller_->SetCamera(camera);
        system_ = std::make_unique<FreeNavigationSystem>(*controller_, Path());
        system_->Init(Scene());
        interaction_ = std::make_unique<CanvasInteraction>(Scene(), *controller_, *system_);
    }
    void Settle() {
        for (int i = 0; i < 1000; ++i) controller_->Update(16.0f);
    }
    bool Send(const platform::Event& event) { return interaction_->HandleEvent(event); }
    void ViewAll() {
        for (ZObject* o : Scene().GetEntities()) views_.push_back(std::make_unique<EntityView>(*o));
    }

    std::shared_ptr<ZavraViewerConfig> config_;
    std::unique_ptr<CameraController> controller_;
    std::unique_ptr<FreeNavigationSystem> system_;
    std::unique_ptr<CanvasInteraction> interaction_;
    std::vector<std::unique_ptr<EntityView>> views_;
};

std::string Frame(const std::string& id, double x, double y, double size) {
    return test::doc::RectangleFrame(id, x, y, size, size);
}
// A hosted video: 320 x 240 about its place.
std::string Video(const std::string& id, double x, double y) {
    return test::doc::Kind("zVideo", id,
                           test::doc::Transform(x, y, 1, 0) + test::doc::Prop("videoType", test::doc::Str("youtube")));
}

// Double clicks (and single clicks when configured) fly to the object the
// classic rule picks at the click: a fifth of the view's area decides.
TEST_F(Interaction, ClicksFlyToTheObjectPickedByTheFifthOfTheViewRule) {
    // Frames F (300) in G (400) in H (880) around the origin, and E (300)
    // apart at (2000, 0).
    const std::string scene = test::doc::Objects(
        {Frame("H", 0, 0, 880), Frame("G", 0, 0, 400), Frame("F", 0, 0, 300), Frame("E", 2000, 0, 300)});
    struct Case {
        const char* name;
        double cameraSize;  // square, centred on the origin, 1000 x 1000 pixels
        int x, y, clicks;
        bool flyOnSingleTap;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        // One pixel is one canvas unit: the threshold is 200,000, so F
        // gives way to G (160,000), and H (774,400) does not take over.
        {"a double click inside F", 1000, 500, 500, 2, false, {"FlyToObject(G)"}},
        // At 2000 x 2000 the threshold is 800,000: H is below it and is
        // the largest container below it.
        {"a double click zoomed out", 2000, 500, 500, 2, false, {"FlyToObject(H)"}},
        // At 500 x 500 (threshold 50,000) all three compete: F, the smallest.
        {"a double click zoomed in", 500, 500, 500, 2, false, {"FlyToObject(F)"}},
        // Pixel (950, 500) is canvas (450, 0): beside every object.
        {"a double click on empty canvas", 1000, 950, 500, 2, false, {"FlyToObject(overview)"}},
        {"a single click runs the click action, which finds nothing here", 1000, 500, 500, 1, false, {}},
        {"a single click flies when configured", 1000, 500, 500, 1, true, {"FlyToObject(G)"}},
        {"a triple click is a click", 1000, 500, 500, 3, false, {}},
        {"no click count: nothing", 1000, 500, 500, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(scene, Camera({0, 0}, 0, c.cameraSize, c.cameraSize));
        config_->flyOnSingleTap = c.flyOnSingleTap;
        EXPECT_TRUE(Send(Mouse(E::MouseDown, c.x, c.y, c.clicks, 1)));
        EXPECT_TRUE(Send(Mouse(E::MouseUp, c.x, c.y, c.clicks, 1)));
        EXPECT_EQ(system_->calls, c.calls);
    }
    // Taps: a double tap flies; a single tap only when configured.
    Start(scene, Camera({0, 0}, 0, 1000, 1000));
    config_->flyOnSingleTap = false;
    EXPECT_TRUE(Send(Gesture(E::DoubleTap, 500.7f, 500.2f)));
    EXPECT_TRUE(Send(Gesture(E::SingleTap, 500.7f, 500.2f)));
    config_->flyOnSingleTap = true;
    EXPECT_TRUE(Send(Gesture(E::SingleTap, 2400.0f, 500.0f)) == false) << "outside the viewport";
    EXPECT_TRUE(Send(Gesture(E::SingleTap, 500.0f, 500.0f)));
    EXPECT_EQ(system_->calls, (std::vector<std::string>{"FlyToObject(G)", "FlyToObject(G)"}));
}

TEST_F(Interaction, AClickOnAVideoPlaysItWhenTheCameraRestsOnItElseFliesToIt) {
    const std::string scene = test::doc::Objects({Video("V", 0, 0), Video("W", 400, 0)});
    Start(scene, Camera({0, 0}, 0, 1000, 1000));
    system_->focus = Object("V");
    const auto click = [&](int x, int y) {
        Send(Mouse(E::MouseDown, x, y, 1, 1));
        return Send(Mouse(E::MouseUp, x, y, 1, 1));
    };
    EXPECT_TRUE(click(500, 500));  // V
    EXPECT_TRUE(click(900, 500));  // W
    Object("W")->alpha = 0.0f;     // a faded video is not clicked
    EXPECT_TRUE(click(900, 500));
    Object("W")->alpha = 1.0f;
    Object("W")->SetVisible(false);
    EXPECT_TRUE(click(900, 500));
    EXPECT_EQ(system_->calls, (std::vector<std::string>{"PlayVideo(V)", "FlyToObject(W)"}));
}

// A drag pans by the pointer's whole movement, converted to canvas units
// through the camera's size and turn; short drags send nothing.
TEST_F(Interaction, DragsPanByThePointersMovementInCanvasUnits) {
    struct Case {
        const char* name;
        Camera camera;
        IntRect viewport;
    };
    const Case cases[] = {
        {"one unit per pixel", Camera({0, 0}, 0, 800, 600), {0, 0, 800, 600}},
        {"zoomed out, viewport offset", Camera({250, -40}, 0, 3200, 2400), {100, 50, 800, 600}},
        {"turned by 30 degrees", Camera({-70, 20}, 30, 400, 300), {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start("", c.camera, c.viewport);
        const int x0 = c.viewport.x + 400, y0 = c.viewport.y + 300;
        EXPECT_TRUE(Send(Mouse(E::MouseDown, x0, y0, 1, 1)));
        // 15 pixels is the default threshold: not beyond it.
        EXPECT_TRUE(Send(Mouse(E::MouseMove, x0 + 9, y0 + 12, 0, 1)));
        EXPECT_TRUE(system_->calls.empty());
        const std::vector<std::pair<int, int>> moves = {{x0 + 30, y0 - 40}, {x0 + 130, y0 + 70}, {x0 - 200, y0 + 5}};
        for (const auto& [x, y] : moves) EXPECT_TRUE(Send(Mouse(E::MouseMove, x, y, 0, 1)));
        EXPECT_TRUE(Send(Mouse(E::MouseUp, moves.back().first, moves.back().second, 1, 1)));

        ASSERT_EQ(system_->commands.size(), 5u);
        EXPECT_EQ(system_->commands.front().type, NavigationCommandType::BeginGesture);
        EXPECT_EQ(system_->commands.back().type, NavigationCommandType::EndGesture);
        for (size_t i = 0; i < moves.size(); ++i) {
            const NavigationCommand& pan = system_->commands[i + 1];
            ASSERT_EQ(pan.type, NavigationCommandType::Pan);
            // The canvas point under the press comes under the pointer.
            const Vector2d pressed = CanvasPointAt(c.camera, c.viewport, x0, y0);
            const Vector2d now = CanvasPointAt(c.camera, c.viewport, moves[i].first, moves[i].second);
            const Vector2d expected = c.camera.GetCenter() - (now - pressed);
            EXPECT_NEAR(pan.pan_target.x, expected.x, 1e-3 * c.camera.width / c.viewport.width) << i;
            EXPECT_NEAR(pan.pan_target.y, expected.y, 1e-3 * c.camera.width / c.viewport.width) << i;
        }
    }
}

TEST_F(Interaction, ADragThatLeavesTheViewportResumesWithoutAJump) {
    Start("", Camera({0, 0}, 0, 1000, 1000));
    Send(Mouse(E::MouseDown, 500, 500, 1, 1));
    Send(Mouse(E::MouseMove, 600, 500, 0, 1));  // pans to (-100, 0)
    Settle();
    Send(Mouse(E::MouseMove, 1200, 500, 0, 1));  // outside: nothing sent
    Send(Mouse(E::MouseMove, 900, 500, 0, 1));   // back in, 300 pixels from where it left
    ASSERT_EQ(system_->commands.size(), 3u);
    ASSERT_EQ(system_->commands[1].type, NavigationCommandType::Pan);
    EXPECT_NEAR(system_->commands[1].pan_target.x, -100, 1e-3);
    // The drag goes on from the camera's place and the pointer's when it
    // was last outside: (-100, 0), and 300 pixels back to the left.
    ASSERT_EQ(system_->commands[2].type, NavigationCommandType::Pan);
    EXPECT_NEAR(system_->commands[2].pan_target.x, 200, 1e-3);
    EXPECT_NEAR(system_->commands[2].pan_target.y, 0, 1e-3);

    // A press outside makes later drags do nothing.
    Send(Mouse(E::MouseUp, 900, 500, 1, 1));
    system_->calls.clear();
    system_->commands.clear();
    EXPECT_FALSE(Send(Mouse(E::MouseDown, 1500, 500, 1, 1)));
    EXPECT_FALSE(Send(Mouse(E::MouseMove, 500, 500, 0, 1)));
    EXPECT_TRUE(system_->calls.empty());
    // A move with the primary button up is no drag.
    EXPECT_FALSE(Send(Mouse(E::MouseMove, 300, 500, 0, 0)));
}

// The wheel zooms by 5 % per event about the pointer: once the camera has
// come to rest, the canvas point under the pointer is the one that was there
// before.
TEST_F(Interaction, TheWheelZoomsKeepingTheCanvasPointUnderThePointer) {
    struct Case {
        const char* name;
        Camera camera;
        IntRect viewport;
        int x, y;
        std::vector<int> deltas;
        double sizeFactor;
    };
    const Case cases[] = {
        {"one notch in", Camera({0, 0}, 0, 800, 600), {0, 0, 800, 600}, 700, 100, {1}, 1 / 1.05},
        {"one notch out, any size of delta", Camera({0, 0}, 0, 800, 600), {0, 0, 800, 600}, 50, 550, {-7}, 1.05},
        {"three in, a turned camera and an offset viewport", Camera({120, -300}, 45, 1600, 1200),
         {30, 40, 800, 600}, 700, 500, {1, 2, 3}, std::pow(1.05, -3)},
        {"in and out again", Camera({5, 5}, 300, 80, 60), {0, 0, 800, 600}, 10, 590, {4, -1}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start("", c.camera, c.viewport);
        const Vector2d before = CanvasPointAt(c.camera, c.viewport, c.x, c.y);
        for (int delta : c.deltas) {
            EXPECT_TRUE(Send(Wheel(c.x, c.y, 0, delta)));
            for (int f = 0; f < 3; ++f) controller_->Update(16.0f);  // events arrive while zooming
        }
        Settle();
        const Camera& after = controller_->GetCamera();
        const Vector2d now = CanvasPointAt(after, c.viewport, c.x, c.y);
        const double pixel = after.width / c.viewport.width;
        EXPECT_NEAR(now.x, before.x, 0.05 * pixel);
        EXPECT_NEAR(now.y, before.y, 0.05 * pixel);
        EXPECT_NEAR(after.width, c.camera.width * c.sizeFactor, c.camera.width * 1e-9);
        EXPECT_NEAR(after.height, c.camera.height * c.sizeFactor, c.camera.height * 1e-9);
        EXPECT_EQ(after.rotation, c.camera.rotation);
    }
}

// Linux reports sideways scrolls (a touchpad swipe, a tilted wheel) as wheel
// events without vertical motion: they must not zoom.
TEST_F(Interaction, AWheelEventWithoutVerticalMotionDoesNotZoom) {
    Start("", Camera({0, 0}, 0, 800, 600), {0, 0, 800, 600});
    EXPECT_FALSE(Send(Wheel(400, 300, 3, 0)));
    EXPECT_FALSE(Send(Wheel(400, 300, -1, 0)));
    EXPECT_FALSE(Send(Wheel(400, 300, 0, 0)));
    EXPECT_FALSE(Send(Wheel(900, 300, 0, 1))) << "outside the viewport";
    EXPECT_FALSE(Send(Wheel(800, 300, 0, 1))) << "the viewport's right edge lies outside it";
    Settle();
    EXPECT_TRUE(system_->calls.empty());
    EXPECT_EQ(controller_->GetCamera(), Camera({0, 0}, 0, 800, 600));
}

TEST_F(Interaction, PinchesZoomAboutTheFingersOncePastTheThreshold) {
    Start("", Camera({0, 0}, 0, 1000, 1000));
    EXPECT_TRUE(Send(Gesture(E::PinchBegan, 250, 750)));
    EXPECT_TRUE(Send(Gesture(E::PinchChanged, 250, 750, 1.04f)));  // within the threshold
    EXPECT_TRUE(system_->calls.empty());
    EXPECT_TRUE(Send(Gesture(E::PinchChanged, 250, 750, 1.25f)));
    EXPECT_TRUE(Send(Gesture(E::PinchChanged, 250, 750, 0.5f)));
    EXPECT_TRUE(Send(Gesture(E::PinchEnded, 250, 750)));
    ASSERT_EQ(system_->commands.size(), 5u);
    EXPECT_EQ(system_->commands[0].type, NavigationCommandType::BeginGesture);
    EXPECT_EQ(system_->commands[1], NavigationCommand::Zoom({-250, 250}, {800, 800}));
    EXPECT_EQ(system_->commands[2].type, NavigationCommandType::BeginGesture);
    // The second step scales the size still to be reached, not the camera's.
    EXPECT_EQ(system_->commands[3], NavigationCommand::Zoom({-250, 250}, {1600, 1600}));
    EXPECT_EQ(system_->commands[4].type, NavigationCommandType::EndGesture);

    // A pinch that begins outside the viewport zooms nothing.
    system_->calls.clear();
    system_->commands.clear();
    EXPECT_TRUE(Send(Gesture(E::PinchBegan, 1250, 750)));
    EXPECT_TRUE(Send(Gesture(E::PinchChanged, 250, 750, 2.0f)));
    EXPECT_TRUE(Send(Gesture(E::PinchEnded, 250, 750)));
    EXPECT_TRUE(system_->calls.empty());
}

TEST_F(Interaction, RotationsTurnByTheWholeSumOncePastTheMinimumAngle) {
    Start("", Camera({0, 0}, 350, 1000, 1000));
    config_->rotateMinimumAngle = 5.0f;
    interaction_ = std::make_unique<CanvasInteraction>(Scene(), *controller_, *system_);  // reads the threshold
    const float degree = static_cast<float>(kPi / 180);
    EXPECT_TRUE(Send(Gesture(E::RotateBegan, 500, 500)));
    EXPECT_TRUE(Send(Gesture(E::RotateChanged, 500, 500, 0, 1 * degree)));
    EXPECT_TRUE(system_->calls.empty());
    EXPECT_TRUE(Send(Gesture(E::RotateChanged, 500, 500, 0, 5 * degree)));
    // Two fingers that also move pan nothing while the rotation runs.
    EXPECT_TRUE(Send(Gesture(E::PanBegan, 500, 500)));
    EXPECT_TRUE(Send(Gesture(E::PanChanged, 700, 500)));
    EXPECT_TRUE(Send(Gesture(E::RotateChanged, 500, 500, 0, 8 * degree)));
    EXPECT_FALSE(Send(Gesture(E::PanEnded, 700, 500)));
    EXPECT_TRUE(Send(Gesture(E::RotateEnded, 500, 500)));
    ASSERT_EQ(system_->commands.size(), 4u);
    EXPECT_EQ(system_->commands[0].type, NavigationCommandType::BeginGesture);
    ASSERT_EQ(system_->commands[1].type, NavigationCommandType::Rotate);
    EXPECT_NEAR(system_->commands[1].rotation_angle, 356.0f, 1e-3);  // 350 + 6
    EXPECT_NEAR(system_->commands[2].rotation_angle, 4.0f, 1e-3);    // 350 + 14, past 360
    EXPECT_EQ(system_->commands[3].type, NavigationCommandType::EndGesture);
    EXPECT_FALSE(Send(Gesture(E::RotateEnded, 500, 500))) << "no rotation runs";
}

TEST_F(Interaction, TouchesSendOneGesturePerBurstOfFingers) {
    Start("", Camera({0, 0}, 0, 1000, 1000));
    platform::Event begin, end;
    begin.type = E::TouchBegan;
    end.type = E::TouchEnded;
    // A touch end without its begin first: it must not spoil what follows.
    EXPECT_TRUE(Send(end));
    for (const platform::Event& e : {begin, begin, end, end, begin, end}) EXPECT_TRUE(Send(e));
    EXPECT_EQ(system_->calls,
              (std::vector<std::string>{"BeginGesture()", "EndGesture()", "BeginGesture()", "EndGesture()"}));
}

// An empty scene gives the constraints no limits: the first drag and the
// first zoom must still leave the camera at a finite place and size.
TEST_F(Interaction, AnEmptySceneNeverSendsTheCameraAway) {
    Start("", Camera({0, 0}, 0, 800, 600), {0, 0, 800, 600});
    const Rectangle padded = Scene().GetPaddedBounds();
    system_->constraints.SetPanSpringFactor(0.5);
    system_->constraints.SetZoomSpringFactors(1, 1);
    system_->constraints.SetSizeLimits({0, 0}, {padded.width, padded.height});
    Send(Mouse(E::MouseDown, 400, 300, 1, 1));
    Send(Mouse(E::MouseMove, 500, 350, 0, 1));
    Send(Mouse(E::MouseUp, 500, 350, 1, 1));
    Send(Wheel(100, 100, 0, -1));
    Settle();
    const Camera& camera = controller_->GetCamera();
    EXPECT_TRUE(IsUsableCamera(camera)) << camera;
    EXPECT_NEAR(camera.width, 800 * 1.05, 1e-6);
}

}  // namespace canvas_interaction_test
}  // namespace zavra::viewer
