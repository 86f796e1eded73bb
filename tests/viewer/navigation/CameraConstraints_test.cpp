// Camera constraints: the clamps of pans, zooms and rotations with their
// worked numbers; the spring-back when a gesture ends; random gestures on a
// small scene that must always come to rest inside the scene's padded bounds
// and the size limits, checked against a box worked out here from the
// squares' own numbers; and the limits an empty or flat scene leaves, which
// must never send the camera to an infinite or undefined place.
#include "viewer/navigation/CameraConstraints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/foundation/LogCapture.h"
#include "tests/viewer/navigation/NavigationFixtures.h"
#include "viewer/navigation/CameraController.h"

namespace zavra::viewer {
namespace camera_constraints_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string Text(const NavigationCommand& command) {
    std::ostringstream out;
    out << command;
    return out.str();
}

// A controller showing 1000 x 500 canvas units at (500, 250) in a 1000 x 500
// viewport.
CameraController WideController() {
    CameraController controller;
    controller.SetViewport({0, 0, 1000, 500});
    controller.SetCamera(Camera({500, 250}, 0.0f, 1000, 500));
    return controller;
}

TEST(CameraConstraints, PanBoxIsTheBoundsGrownByTheSpringFactor) {
    CameraController controller = WideController();
    // The constraints keep looking at this controller: later changes to its camera alter what
    // Process answers, as the rotation and spring-back tests show. The controller must therefore
    // exist first and outlive them.
    CameraConstraints constraints(controller);
    constraints.SetBounds({0, 0}, {1000, 500});
    // The factor is a share of the whole width and height, split between two sides: 0.2 of 1000 x
    // 500 is 200 x 100, so the sides move out by 100 and 50.
    constraints.SetPanSpringFactor(0.2);
    EXPECT_EQ(constraints.GetPanBox().min, Vector2d(-100, -50));
    EXPECT_EQ(constraints.GetPanBox().max, Vector2d(1100, 550));

    struct Case {
        Vector2d target;
        Vector2d expected;
    };
    // Each axis is clamped on its own: (-500, 900) becomes (-100, 550), the nearest point of the
    // box. A target between the bounds and the box keeps its place.
    const Case cases[] = {
        {{2000, 0}, {1100, 0}},       // beyond the right side
        {{-500, 900}, {-100, 550}},   // beyond two sides
        {{1050, -20}, {1050, -20}},   // in the spring zone
        {{300, 200}, {300, 200}},     // inside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(constraints.Process(NavigationCommand::Pan(c.target)), NavigationCommand::Pan(c.expected))
            << c.target.x << ", " << c.target.y;
    }
    // Setting the factor again recomputes the box from the bounds.
    constraints.SetPanSpringFactor(0.0);
    EXPECT_EQ(constraints.Process(NavigationCommand::Pan({2000, 0})), NavigationCommand::Pan({1000, 0}));
}

TEST(CameraConstraints, ZoomSizeIsClampedBetweenTheLimitsWidenedToItsAspectAndSprung) {
    CameraController controller = WideController();
    CameraConstraints constraints(controller);
    constraints.SetSizeLimits({100, 100}, {1000, 500});
    struct Case {
        const char* name;
        // The min factor divides the largest size and the max factor the smallest, because zoom
        // grows as the visible size shrinks. In the first row a max factor of 2 turns the 100 x
        // 200 floor into 50 x 100.
        double minSpring, maxSpring;
        Vector2d request;
        Vector2d expected;
    };
    // Fitting the limit to the request's aspect first keeps the proportions: 4000 x 1000 comes
    // back as 2000 x 500, still 4 : 1. Clamping each side alone would give 1000 x 500 and distort
    // the view.
    const Case cases[] = {
        // (100, 100) widened to 10 : 20 is (100, 200); halved by the spring.
        {"deeper than the smallest size", 1, 2, {10, 20}, {50, 100}},
        {"deeper, no spring", 1, 1, {10, 20}, {100, 200}},
        // (1000, 500) widened to 4 : 1 is (2000, 500), halved: (1000, 250).
        {"wider than the largest size", 2, 1, {4000, 1000}, {1000, 250}},
        {"wider, no spring", 1, 1, {4000, 1000}, {2000, 500}},
        {"within the limits", 1, 1, {400, 200}, {400, 200}},
    };
    for (const Case& c : cases) {
        constraints.SetZoomSpringFactors(c.minSpring, c.maxSpring);
        EXPECT_EQ(constraints.Process(NavigationCommand::Zoom({7, 8}, c.request)),
                  NavigationCommand::Zoom({7, 8}, c.expected))
            << c.name;
    }
}

TEST(CameraConstraints, RotationsNearUprightSnapToUpright) {
    CameraController controller = WideController();
    // The current angle is 20, which no request in the table repeats, because a request equal to
    // the current angle would skip the snap.
    controller.SetCamera(Camera({500, 250}, 20.0f, 1000, 500));
    CameraConstraints constraints(controller);
    constraints.SetRotationSnapThreshold(5.0f);
    struct Case {
        float angle;
        float expected;
    };
    // The distance to upright is measured round the circle: 357 is 3 away and 355.5 is 4.5 away,
    // so both snap, while 354 is 6 away and stays. The comparison is strict, so exactly 5 is not
    // snapped.
    const Case cases[] = {{357.0f, 0.0f}, {3.0f, 0.0f}, {355.5f, 0.0f}, {10.0f, 10.0f},
                          {354.0f, 354.0f}, {180.0f, 180.0f}, {5.0f, 5.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(constraints.Process(NavigationCommand::Rotate({1, 2}, c.angle)),
                  NavigationCommand::Rotate({1, 2}, c.expected))
            << c.angle;
    }
    // A rotation to the current angle passes unchanged, however close to 0.
    controller.SetCamera(Camera({500, 250}, 2.0f, 1000, 500));
    EXPECT_EQ(constraints.Process(NavigationCommand::Rotate({1, 2}, 2.0f)), NavigationCommand::Rotate({1, 2}, 2.0f));
}

TEST(CameraConstraints, OtherCommandsPassUnchangedAndTheNameIsFixed) {
    CameraController controller = WideController();
    CameraConstraints constraints(controller);
    // The limits are tiny so that the large values in SetCamera and MoveCamera would visibly
    // change if a clamp touched them.
    constraints.SetBounds({0, 0}, {10, 10});
    constraints.SetSizeLimits({1, 1}, {10, 10});
    EXPECT_EQ(constraints.GetName(), "CameraConstraints");
    const NavigationCommand commands[] = {
        NavigationCommand::Step(true),
        NavigationCommand::GoToPath({2, 1}),
        NavigationCommand::SetCamera(Camera({5000, 5000}, 0.0f, 1e6, 1e6)),
        NavigationCommand::FlyToOverview(),
        NavigationCommand::ZoomIn(),
        NavigationCommand::ZoomOut(),
        NavigationCommand::BeginGesture(),
        NavigationCommand::MoveCamera({1e5, 1e5}, {0, 0}, {1e6, 1e6}, {0, 0}, 3.0f),
    };
    for (const NavigationCommand& command : commands) {
        EXPECT_EQ(constraints.Process(command), command) << Text(command);
    }
}

// The hard limits of the spring-back: bounds (0, 0)-(1000, 500), sizes from
// 100 x 50 to 1000 x 500, in a 1000 x 500 viewport.
class SpringBack : public ::testing::Test {
protected:
    SpringBack() : controller_(WideController()), constraints_(controller_) {
        constraints_.SetBounds({0, 0}, {1000, 500});
        constraints_.SetSizeLimits({100, 50}, {1000, 500});
        // This pan box reaches from (-250, -125) to (1250, 625), and factors of 2 would halve the
        // size limits. Answers that land on the plain bounds and sizes therefore show that the end
        // of a gesture uses the hard limits, not the sprung ones.
        constraints_.SetPanSpringFactor(0.5);
        constraints_.SetZoomSpringFactors(2, 2);
    }
    NavigationCommand End() { return constraints_.Process(NavigationCommand::EndGesture()); }
    // Applies a command as the navigation systems do.
    void Apply(const NavigationCommand& command) {
        // Other types fall through without effect, so an EndGesture that passes unchanged leaves
        // the camera alone, and a spring-back has to arrive as one Pan or one Zoom.
        if (command.type == NavigationCommandType::Pan) controller_.PanTo(command.pan_target);
        if (command.type == NavigationCommandType::Zoom) controller_.ZoomTo(command.zoom_center, command.zoom_size);
    }
    void Settle() {
        for (int i = 0; i < 2000; ++i) controller_.Update(16.0f);
    }

    // Must stay declared before constraints_: members are built in this order, and the constraints
    // are constructed from the controller.
    CameraController controller_;
    CameraConstraints constraints_;
};

TEST_F(SpringBack, InsideEveryLimitTheEndOfAGesturePassesUnchanged) {
    controller_.SetCamera(Camera({900, 100}, 0.0f, 200, 100));
    EXPECT_EQ(End(), NavigationCommand::EndGesture());
    // The view is 200 x 100, so at (950, 450) it reaches x = 1050, past the bounds, and still
    // passes: the bounds hold the centre of the view, not its edges.
    controller_.PanTo({950, 450});  // a pan still running towards a place inside
    EXPECT_EQ(End(), NavigationCommand::EndGesture());
}

TEST_F(SpringBack, AnOvershootingZoomGoesBackToTheLimitAboutThePanTarget) {
    controller_.SetCamera(Camera({500, 250}, 0.0f, 400, 200));
    // No Update has run, so the camera is still 400 x 200 and within the limits; the answer has to
    // come from the size the zoom is heading for. With no pan running, the pan target is the
    // camera's own centre, hence (500, 250) and not the zoom's (600, 300).
    controller_.ZoomTo({600, 300}, {1600, 800});
    EXPECT_EQ(End(), NavigationCommand::Zoom({500, 250}, {1000, 500}));
    controller_.ZoomTo({600, 300}, {20, 10});
    EXPECT_EQ(End(), NavigationCommand::Zoom({500, 250}, {100, 50}));
}

TEST_F(SpringBack, APanBeyondTheBoundsGoesBackToTheNearestPlaceInside) {
    controller_.SetCamera(Camera({1200, -100}, 0.0f, 400, 200));
    // Both 1200 and -100 lie inside the sprung pan box, where a pan may go during the gesture; at
    // its end the plain bounds count.
    EXPECT_EQ(End(), NavigationCommand::Pan({1000, 0}));
    controller_.SetCamera(Camera({500, 250}, 0.0f, 400, 200));
    controller_.PanTo({-300, 300});
    EXPECT_EQ(End(), NavigationCommand::Pan({0, 300}));
}

// Moved and resized at once: the spring-back must land on both, although
// the controller runs only one of pan and zoom at a time.
TEST_F(SpringBack, MovedAndResizedTogetherLandsOnBothLimits) {
    struct Case {
        const char* name;
        Camera camera;
        Vector2d panTarget;   // NaN: no pan running
        Vector2d zoomTarget;  // NaN: no zoom running
        Vector2d centre, size;
    };
    // One command has to repair both centre and size, since Apply is called once per row. In the
    // first row, 1600 x 800 at (1300, 250) must end as 1000 x 500 at (1000, 250). Shrinking about
    // the camera's own centre would leave x at 1300, so the zoom needs a centre chosen to bring
    // the view back as well.
    const Case cases[] = {
        {"too large and beside the bounds", Camera({1300, 250}, 0, 1600, 800), {kNaN, kNaN}, {kNaN, kNaN},
         {1000, 250}, {1000, 500}},
        {"too small and above the bounds", Camera({300, -80}, 0, 40, 20), {kNaN, kNaN}, {kNaN, kNaN},
         {300, 0}, {100, 50}},
        {"a zoom beyond the limit with a centre beyond the bounds", Camera({-200, 250}, 0, 800, 400), {kNaN, kNaN},
         {1800, 900}, {0, 250}, {1000, 500}},
        {"a pan running beyond the bounds, the size too small", Camera({500, 250}, 0, 60, 30), {1400, 600},
         {kNaN, kNaN}, {1000, 500}, {100, 50}},
        {"a zoom beyond the limit, centre inside", Camera({500, 250}, 0, 800, 400), {kNaN, kNaN}, {2000, 1000},
         {500, 250}, {1000, 500}},
        {"rotated", Camera({1250, 600}, 30, 1500, 750), {kNaN, kNaN}, {kNaN, kNaN}, {1000, 500}, {1000, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller_.SetCamera(c.camera);
        if (!std::isnan(c.panTarget.x)) controller_.PanTo(c.panTarget);
        // The zoom is started but not advanced: End sees the camera at its old size and has to
        // limit the size the zoom is heading for.
        if (!std::isnan(c.zoomTarget.x)) controller_.ZoomTo({500, 250}, c.zoomTarget);
        const NavigationCommand end = End();
        Apply(end);
        Settle();
        const Camera& camera = controller_.GetCamera();
        // Half a pixel of the final view; the controller stops pans there.
        const double pixel = camera.width / 1000.0;
        // The tolerance follows the final zoom: 1 unit at a width of 1000, 0.1 at a width of 100.
        // The size is held tighter, to one part in 1e9.
        EXPECT_NEAR(camera.x, c.centre.x, pixel) << Text(end);
        EXPECT_NEAR(camera.y, c.centre.y, pixel) << Text(end);
        EXPECT_NEAR(camera.width, c.size.x, c.size.x * 1e-9) << Text(end);
        EXPECT_NEAR(camera.height, c.size.y, c.size.y * 1e-9) << Text(end);
    }
}

TEST_F(SpringBack, NoSpringBackDuringAFlight) {
    controller_.SetCamera(Camera({5000, 5000}, 0, 8000, 4000));
    controller_.StartTransition(CreateEagleTransition(controller_.GetCamera(), Camera({500, 250}, 0, 400, 200), false, 1.0f),
                                nullptr);
    controller_.Update(100.0f);
    // The camera began outside the bounds and the size limits, so it is the flight that holds back
    // a spring-back. Asserted, because a flight that had already ended would leave nothing to
    // check.
    ASSERT_TRUE(controller_.IsInTransition());
    EXPECT_EQ(End(), NavigationCommand::EndGesture());
}

// Random gestures of pans and zooms over a scene of three padded squares:
// whatever the moves, once the gesture ends and the camera comes to rest it
// is inside the padded bounds and the size limits.
struct PaddedSquare {
    // x and y are the centre, and padding multiplies the size: the third square, 50 wide with
    // padding 3, covers 150 units, x from -375 to -225.
    double x, y, size, padding;
};
constexpr PaddedSquare kSquares[] = {{0, 0, 100, 1.5}, {800, 300, 200, 1.0}, {-300, 500, 50, 3.0}};

// The padded bounds of kSquares worked out from their numbers alone.
CameraConstraints::Box ExpectedPaddedBox() {
    // Starts inside out so that the first square replaces all four sides. For kSquares the result
    // is (-375, -75) to (900, 575), which is 1275 x 650.
    CameraConstraints::Box box{{DBL_MAX, DBL_MAX}, {-DBL_MAX, -DBL_MAX}};
    for (const PaddedSquare& s : kSquares) {
        const double half = s.size * s.padding / 2;
        box.min = {std::min(box.min.x, s.x - half), std::min(box.min.y, s.y - half)};
        box.max = {std::max(box.max.x, s.x + half), std::max(box.max.y, s.y + half)};
    }
    return box;
}

class RandomGestures : public test::NavigationScene {
protected:
    void SetUp() override {
        std::string objects;
        int n = 0;
        for (const PaddedSquare& s : kSquares) objects += test::doc::Square("s" + std::to_string(n++), s.x, s.y, s.size);
        Load(objects, "");
        n = 0;
        // The names repeat the numbering of the loop above, so both loops must walk kSquares in
        // the same order.
        for (const PaddedSquare& s : kSquares) Object("s" + std::to_string(n++))->padding = s.padding;
        // The scene's cached bounds follow what its index is told; paddings
        // written by hand are taken in by a rebuild.
        Scene().RebuildIndex();
    }
};

TEST_F(RandomGestures, EveryGestureComesToRestInsideTheHardLimits) {
    const CameraConstraints::Box expected = ExpectedPaddedBox();
    // The limits as the classic navigation system sets them from the scene.
    const Rectangle padded = Scene().GetPaddedBounds();
    // Asserted, because the limits below are set from the scene's bounds while the checks use the
    // box worked out here. If the two differed, each later failure would point at the wrong place.
    ASSERT_NEAR(padded.x, expected.min.x, 1e-9);
    ASSERT_NEAR(padded.y + padded.height, expected.max.y, 1e-9);

    struct Limits {
        const char* name;
        Vector2d minimumSize;
        double panSpring, zoomMinSpring, zoomMaxSpring;
    };
    // A smallest size of 0 leaves zooming in without a floor in the first row. In the second, 20 x
    // 20 widened to 4 : 3 gives a floor of about 26.67 x 20.
    const Limits limits[] = {{"as the classic system sets them", {0, 0}, 0.5, 1, 1},
                             {"springy, with a smallest size", {20, 20}, 0.5, 1.5, 2}};
    for (const Limits& l : limits) {
        SCOPED_TRACE(l.name);
        CameraController controller;
        controller.SetViewport({0, 0, 800, 600});
        controller.SetCamera(Camera({0, 0}, 0, 1600, 1200));
        CameraConstraints constraints(controller);
        constraints.SetPanSpringFactor(l.panSpring);
        constraints.SetZoomSpringFactors(l.zoomMinSpring, l.zoomMaxSpring);
        constraints.SetSizeLimits(l.minimumSize, {padded.width, padded.height});
        constraints.SetBounds({padded.x, padded.y}, {padded.x + padded.width, padded.y + padded.height});

        // The fixed seed repeats the same gestures on each run of a build, so a gesture number in
        // a failure can be found again. The distributions may draw other values with another
        // standard library.
        std::mt19937 random(12345);
        std::uniform_real_distribution<double> place(-4000, 4000);
        // Drawn on a logarithmic scale, so each doubling of the width is equally likely. An even
        // draw up to 20000 would rarely give the small widths that reach the floor.
        std::uniform_real_distribution<double> logSize(std::log(1.0), std::log(20000.0));
        std::uniform_int_distribution<int> moves(1, 6), kind(0, 1), frames(0, 4);
        const auto apply = [&](const NavigationCommand& command) {
            const NavigationCommand c = constraints.Process(command);
            if (c.type == NavigationCommandType::Pan) controller.PanTo(c.pan_target);
            if (c.type == NavigationCommandType::Zoom) controller.ZoomTo(c.zoom_center, c.zoom_size);
            if (c.type == NavigationCommandType::MoveCamera) {
                controller.ZoomTo(c.zoom_center, c.zoom_size);
                controller.PanTo(c.pan_target);
                controller.RotateTo(c.rotation_center, c.rotation_angle);
            }
        };
        int springBacks = 0;
        for (int gesture = 0; gesture < 300; ++gesture) {
            const int count = moves(random);
            for (int m = 0; m < count; ++m) {
                if (kind(random) == 0) {
                    apply(NavigationCommand::Pan({place(random), place(random)}));
                } else {
                    const double width = std::exp(logSize(random));  // the viewport's 4 : 3 kept
                    apply(NavigationCommand::Zoom({place(random), place(random)}, {width, width * 0.75}));
                }
                // Between 0 and 4 frames pass, so a move can be replaced while it is still running
                // or before its first frame.
                for (int f = frames(random); f > 0; --f) controller.Update(16.0f);
            }
            // Asked here for the count and again by apply. No frame runs in between, so both
            // questions meet the same controller state.
            if (constraints.Process(NavigationCommand::EndGesture()) != NavigationCommand::EndGesture()) ++springBacks;
            apply(NavigationCommand::EndGesture());
            for (int f = 0; f < 600; ++f) controller.Update(16.0f);

            const Camera& camera = controller.GetCamera();
            const double pixel = camera.width / 800.0;
            ASSERT_TRUE(std::isfinite(camera.x) && std::isfinite(camera.y)) << gesture;
            EXPECT_GE(camera.x, expected.min.x - pixel) << gesture;
            EXPECT_LE(camera.x, expected.max.x + pixel) << gesture;
            EXPECT_GE(camera.y, expected.min.y - pixel) << gesture;
            EXPECT_LE(camera.y, expected.max.y + pixel) << gesture;
            // The limits widened to the camera's 4 : 3, worked out here: the
            // largest is the padded box's width or height, whichever binds.
            const Vector2d extent = expected.max - expected.min;
            // Here 1275 stands against 650 * 4 / 3 = 866.7, so the width binds and the largest
            // view is 1275 x 956.25. Its height may exceed 650, because the limit is widened to
            // the aspect.
            const double largestWidth = std::max(extent.x, extent.y * 4 / 3);
            const double smallestWidth = std::max(l.minimumSize.x, l.minimumSize.y * 4 / 3);
            EXPECT_LE(camera.width, largestWidth * 1.001) << gesture;
            EXPECT_GE(camera.width, smallestWidth * 0.999) << gesture;
            EXPECT_NEAR(camera.height, camera.width * 0.75, camera.width * 1e-6) << gesture;
        }
        // The moves did leave the limits: most gestures needed a spring-back.
        EXPECT_GT(springBacks, 150);
    }
}

// Limits that hold no usable value limit nothing; nothing becomes infinite
// or NaN.
TEST(CameraConstraints, UnsetOrEmptyLimitsNeverSendTheCameraAway) {
    struct Case {
        const char* name;
        bool setBounds;
        Vector2d boundsMin, boundsMax;
        Vector2d maximumSize;
    };
    // The first row has setBounds false, so its boxes are not passed on and the constraints keep
    // the limits they were built with.
    const Case cases[] = {
        {"never configured", false, {}, {}, {0, 0}},
        {"bounds without a largest size", true, {0, 0}, {1000, 500}, {0, 0}},
        {"a scene of zero size", true, {5, 5}, {5, 5}, {0, 0}},
        {"an infinite box", true, {-kInf, -kInf}, {kInf, kInf}, {kInf, kInf}},
        {"a NaN box", true, {kNaN, 0}, {1, kNaN}, {kNaN, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraController controller = WideController();
        CameraConstraints constraints(controller);
        constraints.SetPanSpringFactor(0.5);
        constraints.SetZoomSpringFactors(1, 1);
        if (c.setBounds) {
            constraints.SetBounds(c.boundsMin, c.boundsMax);
            constraints.SetSizeLimits({0, 0}, c.maximumSize);
        }
        const auto apply = [&](const NavigationCommand& command) {
            const NavigationCommand p = constraints.Process(command);
            if (p.type == NavigationCommandType::Pan) controller.PanTo(p.pan_target);
            if (p.type == NavigationCommandType::Zoom) controller.ZoomTo(p.zoom_center, p.zoom_size);
            return p;
        };
        const NavigationCommand pan = apply(NavigationCommand::Pan({300, 200}));
        ASSERT_EQ(pan.type, NavigationCommandType::Pan);
        EXPECT_TRUE(std::isfinite(pan.pan_target.x) && std::isfinite(pan.pan_target.y)) << Text(pan);
        const NavigationCommand zoom = apply(NavigationCommand::Zoom({300, 200}, {500, 250}));
        ASSERT_EQ(zoom.type, NavigationCommandType::Zoom);
        // A largest size of 0 x 0 or NaN taken literally would shrink the view to nothing or make
        // it undefined. The request has to come through unchanged in each row.
        EXPECT_EQ(zoom.zoom_size, Vector2d(500, 250)) << "a zoom must still work";
        for (int f = 0; f < 300; ++f) controller.Update(16.0f);
        apply(NavigationCommand::EndGesture());
        for (int f = 0; f < 300; ++f) controller.Update(16.0f);
        const Camera& camera = controller.GetCamera();
        EXPECT_TRUE(IsUsableCamera(camera)) << camera;
        // Being finite is not enough: a camera sent to about DBL_MAX by an unusable box would
        // still be finite. A million is far beyond the targets used here.
        EXPECT_LT(std::fabs(camera.x), 1e6) << camera;
        EXPECT_LT(std::fabs(camera.y), 1e6) << camera;
    }
}

TEST(CameraConstraints, RequestsAndFactorsThatAreNoNumbersAreRefused) {
    CameraController controller = WideController();
    CameraConstraints constraints(controller);
    constraints.SetBounds({0, 0}, {1000, 500});
    constraints.SetSizeLimits({10, 10}, {1000, 500});
    ::zavra::test::LogCapture log;
    constraints.SetZoomSpringFactors(0, kNaN);
    constraints.SetPanSpringFactor(-3);
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{
                  "WARN|zavra_log:core|CameraConstraints::SetZoomSpringFactors: min factor 0 is not positive and "
                  "finite; using 1",
                  "WARN|zavra_log:core|CameraConstraints::SetZoomSpringFactors: max factor nan is not positive and "
                  "finite; using 1",
                  "WARN|zavra_log:core|CameraConstraints::SetPanSpringFactor: -3 is no factor of 0 or more; using 0"}));
    // A factor of 0 in place of -3 leaves the pan box equal to the bounds. Used as given, -3 would
    // turn the box inside out, with x from 1500 to -500.
    EXPECT_EQ(constraints.GetPanBox().min, Vector2d(0, 0));
    // With both factors replaced by 1 the largest size stays 1000 x 500, and 5000 x 2500 has the
    // same 2 : 1 aspect, so it is clamped to exactly that.
    EXPECT_EQ(constraints.Process(NavigationCommand::Zoom({1, 1}, {5000, 2500})),
              NavigationCommand::Zoom({1, 1}, {1000, 500}));

    // These are refused, not clamped to the nearest valid value: a NaN has no place relative to
    // the box, and a size of zero or below has no usable aspect to widen the limits to. The answer
    // None carries no pan, zoom or rotation to apply.
    const NavigationCommand refused[] = {
        NavigationCommand::Pan({kNaN, 0}),
        NavigationCommand::Pan({0, kInf}),
        NavigationCommand::Zoom({0, 0}, {0, 0}),
        NavigationCommand::Zoom({0, 0}, {-5, 10}),
        NavigationCommand::Zoom({kNaN, 0}, {10, 10}),
        NavigationCommand::Rotate({0, 0}, std::numeric_limits<float>::quiet_NaN()),
    };
    for (const NavigationCommand& command : refused) {
        EXPECT_EQ(constraints.Process(command).type, NavigationCommandType::None) << Text(command);
    }
}

}  // namespace camera_constraints_test
}  // namespace zavra::viewer
