// The camera controller: 16 ms smoothing steps that close an eighth of the
// gap and stop at their thresholds, anchors that keep their place on screen,
// flights shown frame by frame with their callback run exactly once, and
// inputs (a collapsed viewport, a zero-size bound, speed 0) that must never
// put NaN or infinity into the camera or leave a flight running for ever.
#include "viewer/navigation/CameraController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/foundation/LogCapture.h"

namespace zavra::viewer {
namespace camera_controller_test {

// SetViewport reshapes the current camera, so the camera is set last and is the one the tests
// start from. Half a pixel in the tests below is therefore half a canvas unit.
CameraController SquareController() {
    CameraController controller;
    controller.SetViewport({0, 0, 1000, 1000});
    controller.SetCamera(Camera({0, 0}, 0.0f, 1000, 1000));  // one canvas unit per pixel
    return controller;
}

// The number of smoothing steps one update ran, read from a pan that never
// finishes: each step leaves 7/8 of the remaining distance.
int StepsOf(CameraController& controller, float dtMs) {
    // Measures x alone, so the caller needs a gap in x that is not zero and does not close during
    // the update; the logarithm below has no use otherwise.
    const double before = controller.GetPanTarget().x - controller.GetCamera().x;
    controller.Update(dtMs);
    const double after = controller.GetPanTarget().x - controller.GetCamera().x;
    // After n steps the ratio is (7/8)^n, so dividing the logarithms gives n back: two steps leave
    // 0.765625 and give 2, no step leaves 1 and gives 0.
    return static_cast<int>(std::lround(std::log(after / before) / std::log(7.0 / 8.0)));
}

TEST(CameraController, SmoothingRunsIn16MsStepsCarriedAcrossUpdates) {
    {
        CameraController controller = SquareController();
        // Far enough to outlast either block: after the 53 steps of the longer one about 8.4e8
        // units are left, so the pan cannot land.
        controller.PanTo({1e12, 0});
        std::vector<int> steps;
        for (int i = 0; i < 8; ++i) steps.push_back(StepsOf(controller, 8.0f));
        // The first step runs at once and the later ones fall due at multiples of 16 ms. After 8,
        // 16, 24 and 32 ms the totals are 1, 2, 2 and 3, hence 1, 1, 0, 1 per update.
        EXPECT_EQ(steps, (std::vector<int>{1, 1, 0, 1, 0, 1, 0, 1}));
    }
    {
        CameraController controller = SquareController();
        controller.PanTo({1e12, 0});
        std::vector<int> doubleSteps;
        EXPECT_EQ(StepsOf(controller, 16.67f), 2);
        for (int update = 2; update <= 50; ++update) {
            const int steps = StepsOf(controller, 16.67f);
            EXPECT_TRUE(steps == 1 || steps == 2) << update;
            if (steps == 2) doubleSteps.push_back(update);
        }
        // Each update brings 0.67 ms more than one step needs. The surplus fills another 16 ms at
        // 23.9 and 47.8 updates, so the 24th and 48th run two steps; a remainder dropped between
        // updates would lose them.
        EXPECT_EQ(doubleSteps, (std::vector<int>{24, 48}));
    }
}

TEST(CameraController, PanClosesAnEighthPerStepAndLandsExactlyUnderHalfAPixel) {
    CameraController controller = SquareController();
    controller.PanTo({1000, 0.25});
    // The first step moves 1000 / 8 = 125. The summed time then stays 8 ms off a step boundary, so
    // the 16 ms updates in the loop run one step each and counting updates counts steps.
    controller.Update(8.0f);
    EXPECT_DOUBLE_EQ(controller.GetCamera().x, 125.0);
    // The pan lands once the gap left is under half a pixel: 1000 (7/8)^n
    // first drops below 0.5 after n = 57 moves, and step 58 lands.
    int steps = 1;
    // GetPanTarget returns the camera's centre while no pan runs, so equality marks the end of the
    // pan.
    while (controller.GetPanTarget() != controller.GetCamera().GetCenter() || steps < 2) {
        controller.Update(16.0f);
        ++steps;
        ASSERT_LT(steps, 200);
    }
    EXPECT_EQ(steps, 58);
    EXPECT_EQ(controller.GetCamera().GetCenter(), Vector2d(1000, 0.25));
}

TEST(CameraController, ZoomKeepsItsAnchorOnScreenAndStopsAtTheTarget) {
    CameraController controller = SquareController();
    controller.SetCamera(Camera({100, -50}, 30.0f, 1000, 1000));
    const Vector2d anchor{300, 120};
    // The anchor is off the centre and the camera is turned, so the centre has to move along with
    // the size to hold the anchor on this pixel.
    const Vector2f pixel = controller.GetCamera().WorldToViewport(anchor, controller.GetViewport());
    controller.ZoomTo(anchor, {250, 250});
    EXPECT_EQ(controller.GetZoomTarget(), Vector2d(250, 250));
    double lastWidth = 1000;
    int steps = 0;
    while (controller.GetZoomTarget() == Vector2d(250, 250) && controller.GetCamera().width != 250) {
        controller.Update(16.0f);
        ++steps;
        ASSERT_LT(steps, 500);
        const Camera& c = controller.GetCamera();
        EXPECT_LE(c.width, lastWidth);
        lastWidth = c.width;
        const Vector2f now = c.WorldToViewport(anchor, controller.GetViewport());
        EXPECT_NEAR(now.x, pixel.x, 0.01) << steps;
        EXPECT_NEAR(now.y, pixel.y, 0.01) << steps;
    }
    // The zoom level 1000 / width is interpolated: the first step takes an
    // eighth of the gap between 1 and 4.
    CameraController fresh = SquareController();
    fresh.ZoomTo({0, 0}, {500, 500});
    fresh.Update(1.0f);
    // Here the level goes from 1 to 2, so one step gives 1.125 and a width of 888.9; interpolating
    // the width itself would give 937.5. An update of 1 ms is enough because the first step does
    // not wait.
    EXPECT_DOUBLE_EQ(fresh.GetCamera().width, 1000.0 / (1.0 + (2.0 - 1.0) / 8.0));
}

TEST(CameraController, RotationTakesTheShortWayAboutItsAnchor) {
    CameraController controller = SquareController();
    controller.SetCamera(Camera({0, 0}, 350.0f, 1000, 1000));
    const Vector2d anchor{200, 200};
    const Vector2f pixel = controller.GetCamera().WorldToViewport(anchor, controller.GetViewport());
    controller.RotateTo(anchor, 10.0f);
    controller.Update(1.0f);
    // The short way is +20 degrees and an eighth of it is 2.5. The long way, -340, would show
    // 307.5 here.
    EXPECT_FLOAT_EQ(controller.GetCamera().rotation, 352.5f);
    for (int i = 0; i < 200 && controller.GetRotationTarget() == 10.0f && controller.GetCamera().rotation != 10.0f;
         ++i) {
        controller.Update(16.0f);
        const float r = controller.GetCamera().rotation;
        EXPECT_TRUE(r >= 350.0f || r <= 10.0f) << r;
        const Vector2f now = controller.GetCamera().WorldToViewport(anchor, controller.GetViewport());
        EXPECT_NEAR(now.x, pixel.x, 0.01);
        EXPECT_NEAR(now.y, pixel.y, 0.01);
    }
    EXPECT_EQ(controller.GetCamera().rotation, 10.0f);
    // Without a running rotation the getter returns the camera's centre. The turn keeps that
    // centre about 283 units from (200, 200), so the two cannot agree while the anchor is still
    // set.
    EXPECT_EQ(controller.GetRotationAnchor(), controller.GetCamera().GetCenter());  // finished
}

TEST(CameraController, RepeatedZoomToIsIgnoredEvenAfterTheZoomStopped) {
    CameraController controller = SquareController();
    controller.ZoomTo({10, 10}, {400, 400});
    controller.Update(16.0f);
    controller.StopSmoothing();
    controller.ZoomTo({10, 10}, {400, 400});
    // Two steps left the width near 740. An accepted repeat would report 400 by 400 as the target,
    // so the camera's own size shows that no zoom runs.
    EXPECT_EQ(controller.GetZoomTarget(), controller.GetCamera().GetSize());
    controller.ZoomTo({10, 10}, {300, 300});
    EXPECT_EQ(controller.GetZoomTarget(), Vector2d(300, 300));
}

TEST(CameraController, FlightIsShownFrameByFrameAndItsCallbackRunsOnce) {
    CameraController controller = SquareController();
    const Camera end({4000, 0}, 0.0f, 1000, 1000);
    const auto reference = CreateEagleTransition(controller.GetCamera(), end, false, 1.0f);
    int finished = 0;
    controller.StartTransition(CreateEagleTransition(controller.GetCamera(), end, false, 1.0f), [&] { ++finished; });
    ASSERT_TRUE(controller.IsInTransition());
    EXPECT_EQ(controller.GetTransitionDuration(), reference->GetDuration());
    float t = 0.0f;
    while (controller.IsInTransition()) {
        controller.Update(16.0f);
        t += 16.0f;
        const Camera expected = reference->GetCamera(std::min(t, reference->GetDuration()));
        EXPECT_EQ(controller.GetCamera(), expected) << t;
        EXPECT_EQ(finished, controller.IsInTransition() ? 0 : 1);
        ASSERT_LT(t, 10000.0f);
    }
    EXPECT_EQ(controller.GetCamera(), end);
    controller.Update(16.0f);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(controller.GetTransitionDuration(), 0.0f);
}

TEST(CameraController, ReplacedFlightsAndFlightsStartedFromCallbacks) {
    CameraController controller = SquareController();
    std::vector<std::string> calls;
    const Camera a({3000, 0}, 0.0f, 1000, 1000);
    const Camera b({0, 3000}, 0.0f, 1000, 1000);
    controller.StartTransition(CreateEagleTransition(controller.GetCamera(), a, false, 1.0f),
                               [&] { calls.push_back("a"); });
    controller.Update(100.0f);
    // Replaced mid-flight: a's callback is discarded; b's callback starts c.
    controller.StartTransition(CreateEagleTransition(controller.GetCamera(), b, false, 1.0f), [&] {
        calls.push_back("b");
        // This runs inside Update while b is ending, so c must outlive the clean-up of b.
        // IsInTransition is then still true and the loop below goes on into c.
        controller.StartTransition(CreateEagleTransition(b, a, false, 1.0f), [&] { calls.push_back("c"); });
    });
    for (int i = 0; i < 1000 && controller.IsInTransition(); ++i) controller.Update(16.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(controller.GetCamera(), a);
}

TEST(CameraController, ZeroLengthFlightShowsItsCameraAndFinishesInTheFirstUpdate) {
    CameraController controller = SquareController();
    int finished = 0;
    controller.StartTransition(CreateEagleTransition(controller.GetCamera(), controller.GetCamera(), false, 1.0f),
                               [&] { ++finished; });
    // Equal cameras give a duration of 0, so an update of 0 ms must already end the flight,
    // without dividing time by duration.
    controller.Update(0.0f);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(controller.IsInTransition());
}

TEST(CameraController, TransitionsAndSmoothingExcludeEachOther) {
    CameraController controller = SquareController();
    controller.PanTo({500, 0});
    controller.StartTransition(CreateEagleTransition(controller.GetCamera(), Camera({0, 5000}, 0.0f, 1000, 1000),
                                                     false, 1.0f),
                               nullptr);
    EXPECT_EQ(controller.GetPanTarget(), controller.GetCamera().GetCenter());  // the pan stopped
    int finished = 0;
    controller.StartTransition(CreateEagleTransition(controller.GetCamera(), Camera({0, 5000}, 0.0f, 1000, 1000),
                                                     false, 1.0f),
                               [&] { ++finished; });
    controller.Update(16.0f);
    controller.PanTo({0, 0});
    EXPECT_FALSE(controller.IsInTransition());
    // 400 updates are 6.4 s, beyond the 5 s cap on a flight, so one that PanTo had only hidden
    // would have called back by now.
    for (int i = 0; i < 400; ++i) controller.Update(16.0f);
    EXPECT_EQ(finished, 0);
}

TEST(CameraController, ViewportGivesTheCameraItsProportions) {
    CameraController controller;
    controller.SetCamera(Camera({1, 2}, 0.0f, 800, 600));
    controller.SetViewport({0, 0, 1600, 900});
    EXPECT_EQ(controller.GetCamera().GetSize(), Vector2d(1600.0 / 900.0 * 600, 600));
    // The shorter side (600) is kept.
    controller.SetViewport({0, 0, 300, 600});
    // Now 600 becomes the width, since this viewport is higher than wide, and the height doubles
    // it to 1200.
    EXPECT_EQ(controller.GetCamera().GetSize(), Vector2d(600, 1200));
    EXPECT_EQ(controller.GetCamera().GetCenter(), Vector2d(1, 2));
    EXPECT_EQ(controller.ViewportToWorld({150, 300}), Vector2d(1, 2));
}

TEST(CameraController, CollapsedViewportsSizelessCamerasAndSpeedZeroStayFiniteAndEnd) {
    ::zavra::test::LogCapture log;
    CameraController controller = SquareController();
    // A height of 0 has no ratio to give the camera, so the old viewport stays and the pixel
    // conversion further down still divides by 1000.
    controller.SetViewport({0, 0, 1280, 0});
    EXPECT_TRUE(log.Contains("WARN|zavra_log:core|CameraController::SetViewport: viewport 1280x0 has no area; "
                             "keeping 1000x1000"));
    EXPECT_EQ(controller.GetViewport(), (IntRect{0, 0, 1000, 1000}));

    const Camera empty = CameraForBounds({0, 0, 0, 0}, {0, 0, 1280, 0});
    EXPECT_TRUE(IsUsableCamera(empty));
    controller.SetCamera(Camera({0, 0}, 0.0f, 0, 0));
    EXPECT_TRUE(log.Contains(
        "WARN|zavra_log:core|CameraController::SetCamera: the camera has no positive finite size; ignored"));
    controller.ZoomTo({1, 1}, {0, 0.0});
    controller.ZoomTo({0, 0}, {NAN, 10});
    EXPECT_TRUE(log.Contains("WARN|zavra_log:core|CameraController::ZoomTo: size 0x0 is not positive and finite; "
                             "ignored"))
        << ::testing::PrintToString(log.Lines());
    controller.PanTo(controller.ViewportToWorld({640, 0}));

    int finished = 0;
    controller.StartTransition(CreateEagleTransition(controller.GetCamera(), Camera({9000, 9000}, 0.0f, 10, 10),
                                                     false, 0.0f),
                               [&] { ++finished; });
    // A null flight must neither stop the running one nor call back, which is why the count below
    // is 1 and not 2.
    controller.StartTransition(nullptr, [&] { ++finished; });  // refused, the flight goes on
    // Speed 0 is flown as speed 1, so 6.4 s of updates reach the end. The camera is checked at
    // each frame because a bad value in mid-flight would not show at the end.
    for (int i = 0; i < 400; ++i) {
        controller.Update(16.0f);
        ASSERT_TRUE(IsUsableCamera(controller.GetCamera())) << controller.GetCamera();
    }
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(controller.GetCamera(), Camera({9000, 9000}, 0.0f, 10, 10));
}

}  // namespace camera_controller_test
}  // namespace zavra::viewer
