// The camera's conversions and view definitions. The renderer's own
// projection (render/scene/Projection.h, the code that places entities on screen)
// is the oracle for the view definitions: a canvas point must land on the
// pixel the camera's own conversion gives.
#include "viewer/navigation/Camera.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>

#include "render/scene/Projection.h"

namespace zavra::viewer {
namespace camera_test {

TEST(Camera, TextFormAndRotationNormalisation) {
    std::ostringstream text;
    text << Camera();
    EXPECT_EQ(text.str(), "Camera(px=0, py=0, r=0, sx=1000, sy=1000)");

    struct Case {
        float in;
        float stored;
    };
    // Stored rotations lie in [0, 360): -90 + 360 = 270, 725 - 720 = 5, and 360 itself becomes 0.
    const Case cases[] = {{-90.0f, 270.0f}, {360.0f, 0.0f}, {359.5f, 359.5f}, {725.0f, 5.0f}, {-720.0f, 0.0f}};
    for (const Case& c : cases) {
        Camera camera;
        camera.SetRotation(c.in);
        EXPECT_EQ(camera.rotation, c.stored) << c.in;
    }
    Camera turned;
    turned.SetRotation(350.0f);
    turned.Rotate(20.0f);
    EXPECT_EQ(turned.rotation, 10.0f);
    // The constructor keeps what it is given.
    EXPECT_EQ(Camera({0, 0}, 400.0f, 10, 10).rotation, 400.0f);
}

TEST(Camera, ZoomBoundsAndEquality) {
    Camera camera({10, 20}, 0.0f, 400, 200);
    camera.Zoom(2.0);
    EXPECT_EQ(camera.GetSize(), Vector2d(200, 100));
    camera.Zoom(0.5);
    EXPECT_EQ(camera.GetSize(), Vector2d(400, 200));

    const Rectangle flat = camera.GetBounds();
    EXPECT_DOUBLE_EQ(flat.width, 400);
    EXPECT_DOUBLE_EQ(flat.x, 10 - 200);
    // The bounds are the upright box around the turned view. At 90 degrees 400 by 200 becomes 200
    // by 400, so y lies half of 400 before the centre.
    camera.SetRotation(90.0f);
    const Rectangle turned = camera.GetBounds();
    EXPECT_NEAR(turned.width, 200, 1e-9);
    EXPECT_NEAR(turned.height, 400, 1e-9);
    EXPECT_NEAR(turned.y, 20 - 200, 1e-9);

    Camera nan = camera;
    nan.x = NAN;
    // Equality compares the numbers, so a camera with NaN differs even from itself; the next line
    // is the counterpart without NaN.
    EXPECT_NE(nan, nan);
    EXPECT_EQ(camera, camera);
}

TEST(Camera, ConversionsBetweenCanvasNdcAndPixels) {
    const IntRect viewport{10, 20, 800, 600};
    Camera camera({100, 50}, 0.0f, 400, 300);
    EXPECT_EQ(camera.WorldToNdc({100, 50}), Vector2f(0, 0));
    // 300 is half the width, 200, right of the centre, so x is 1. The next point is half a width
    // left and half a height above, giving (-1, -1), which is pixel (10, 20) at the viewport's
    // corner further down.
    EXPECT_EQ(camera.WorldToNdc({300, 50}), Vector2f(1, 0));
    EXPECT_EQ(camera.WorldToNdc({-100, -100}), Vector2f(-1, -1));
    const Vector2d centre = camera.ViewportToWorld({410, 320}, viewport);
    EXPECT_EQ(centre, Vector2d(100, 50));
    EXPECT_EQ(camera.WorldToViewport({-100, -100}, viewport), Vector2f(10, 20));

    // Rotated: every conversion is undone by its inverse.
    camera.SetRotation(30.0f);
    for (const Vector2d p : {Vector2d(0, 0), Vector2d(250, -40), Vector2d(-75.5, 310)}) {
        const Vector2d back = camera.ViewportToWorld(camera.WorldToViewport(p, viewport), viewport);
        EXPECT_NEAR(back.x, p.x, 1e-3);
        EXPECT_NEAR(back.y, p.y, 1e-3);
        const Vector2d v = camera.ViewportVectorToWorld(camera.WorldVectorToViewport(p, viewport), viewport);
        EXPECT_NEAR(v.x, p.x, 1e-3);
        EXPECT_NEAR(v.y, p.y, 1e-3);
    }
    // A quarter turn: the canvas's x axis points up the screen (y down).
    camera.SetRotation(90.0f);
    const Vector2f up = camera.WorldVectorToNdc({200, 0});
    EXPECT_NEAR(up.x, 0, 1e-6);
    // The vector is turned first and then scaled by the half height, 200 / 150 = 1.333. Scaling
    // before the turn would use the half width and give 1.
    EXPECT_NEAR(up.y, 200 * 2 / 300.0, 1e-6);
}

TEST(Camera, ViewportWithoutAreaConvertsToTheCentreInsteadOfInfinity) {
    const Camera camera({5, 7}, 0.0f, 100, 100);
    for (const IntRect viewport : {IntRect{0, 0, 640, 0}, IntRect{0, 0, 0, 0}}) {
        const Vector2d p = camera.ViewportToWorld({320, 240}, viewport);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        // y must be the exact centre in both cases. x has a width of 640 to divide by in the first
        // one, so it is only required to be finite.
        EXPECT_EQ(p.y, 7);
        const Vector2d v = camera.ViewportVectorToWorld({3, 4}, viewport);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    }
}

// Projects a canvas point through a view definition the way the renderer does.
Vector2f RenderedPixel(render::ViewDef view, const Vector2d& p, double z = 0.0) {
    // The view comes by value, so the caller's copy is untouched. Its viewProjection still holds
    // the default matrix until this call, and projecting without it would ignore the camera.
    view.UpdateMatrices();
    return render::ProjectToPixels(p.x, p.y, z, view.viewProjection, view.viewport);
}

TEST(Camera, CanvasViewDefPutsPointsWhereTheCameraSaysTheyAre) {
    const IntRect viewport{0, 0, 1024, 768};
    Camera camera({300, -120}, 0.0f, 2048, 1536);
    for (float rotation : {0.0f, 30.0f, 270.0f}) {
        camera.SetRotation(rotation);
        const render::ViewDef view = MakeCanvasViewDef(camera, viewport, {1.0f, 1.0f});
        EXPECT_EQ(view.visibleBounds.min.x, FLT_MAX);
        EXPECT_EQ(view.viewProjection, render::Matrix4());
        for (const Vector2d p : {Vector2d(300, -120), Vector2d(900, 200), Vector2d(-400, -700)}) {
            // Two canvas units make a pixel: unturned, (900, 200) lies (600, 320) from the centre,
            // so it lands 300 and 160 pixels from (512, 384), at (812, 544).
            const Vector2f expected = camera.WorldToViewport(p, viewport);
            const Vector2f got = RenderedPixel(view, p);
            EXPECT_NEAR(got.x, expected.x, 0.01) << rotation;
            EXPECT_NEAR(got.y, expected.y, 0.01) << rotation;
        }
    }
    // The pixel scale only scales the viewport.
    EXPECT_EQ(MakeCanvasViewDef(camera, {1, 2, 100, 50}, {2.0f, 1.5f}).viewport, (IntRect{2, 3, 200, 75}));
}

TEST(Camera, BackgroundViewDefMatchesTheCanvasOnItsPlaneAndPullsDeeperPointsInward) {
    const IntRect viewport{0, 0, 1280, 720};
    Camera camera({50, 80}, 15.0f, 1600, 900);
    const render::ViewDef canvas = MakeCanvasViewDef(camera, viewport, {1.0f, 1.0f});
    const render::ViewDef background = MakeBackgroundViewDef(camera, viewport, {1.0f, 1.0f}, 4.0);
    for (const Vector2d p : {Vector2d(50, 80), Vector2d(700, -150), Vector2d(-500, 400)}) {
        const Vector2f a = RenderedPixel(canvas, p);
        const Vector2f b = RenderedPixel(background, p);
        EXPECT_NEAR(a.x, b.x, 0.01);
        EXPECT_NEAR(a.y, b.y, 0.01);
        // Behind the canvas plane the point moves toward the view centre.
        const Vector2f deep = RenderedPixel(background, p, 2.0);
        // (640, 360) is the middle of the viewport. The first point is the view centre, which has
        // no distance left to lose, so the comparison allows equality and a small rounding margin.
        EXPECT_LE(std::hypot(deep.x - 640.0f, deep.y - 360.0f), std::hypot(b.x - 640.0f, b.y - 360.0f) + 1e-3f);
    }
    // A collapsed window still gives finite matrices.
    const render::ViewDef flat = MakeBackgroundViewDef(camera, {0, 0, 1280, 0}, {1.0f, 1.0f}, 4.0);
    for (double e : flat.projection.m) EXPECT_TRUE(std::isfinite(e));
    for (double e : MakeScreenViewDef({0, 0, 0, 0}, {1.0f, 1.0f}).projection.m) EXPECT_TRUE(std::isfinite(e));
}

TEST(Camera, ScreenViewDefMeasuresInViewportPointsFromTheCentre) {
    const IntRect viewport{0, 0, 800, 600};
    const render::ViewDef view = MakeScreenViewDef(viewport, {2.0f, 2.0f});
    EXPECT_EQ(view.view, render::Matrix4());
    EXPECT_EQ(view.viewport, (IntRect{0, 0, 1600, 1200}));
    // Half of 800 by 600 is (400, 300), so this is the top left corner. The scale of 2 leaves it
    // at pixel 0 and puts the centre at (800, 600).
    const Vector2f corner = RenderedPixel(view, {-400, -300});
    EXPECT_NEAR(corner.x, 0, 1e-3);
    EXPECT_NEAR(corner.y, 0, 1e-3);
    const Vector2f centre = RenderedPixel(view, {0, 0});
    EXPECT_NEAR(centre.x, 800, 1e-3);
    EXPECT_NEAR(centre.y, 600, 1e-3);
}

TEST(Camera, MakeViewMatrixTurnsThenTranslates) {
    const render::Matrix4 m = MakeViewMatrix(10, 20, 5, 90.0);
    // The point is (0, 1, 0) away from the position, and that offset is what gets turned. Turning
    // about the origin first and then subtracting would give (-31, -10).
    const render::Vector4d p = m.Transform({10, 21, 5, 1});
    // (0, 1) turned by +90 degrees is (-1, 0).
    EXPECT_NEAR(p.x, -1, 1e-12);
    EXPECT_NEAR(p.y, 0, 1e-12);
    EXPECT_NEAR(p.z, 0, 1e-12);
}

TEST(Camera, FittingRectanglesAndRatios) {
    // 500 * 4 / 3 = 666.7 is cut to 666, and the 334 left over are split into margins of 167.
    EXPECT_EQ(FitAspectRatio({0, 0, 1000, 500}, 4, 3), (IntRect{167, 0, 666, 500}));
    EXPECT_EQ(FitAspectRatio({10, 10, 1000, 1000}, 16, 9), (IntRect{10, 10 + 219, 1000, 562}));
    // A ratio with a zero part cannot be fitted, and the rectangle comes back unchanged.
    EXPECT_EQ(FitAspectRatio({0, 0, 1000, 500}, 0, 3), (IntRect{0, 0, 1000, 500}));
    // One side grows and the other stays: 100 * 16 / 9 = 177.8 wide, while 400 by 100 is already
    // wider than 16:9 and gets 225 in height.
    EXPECT_EQ(ExpandToAspect({100, 100}, {16, 9}), Vector2d(1600.0 / 9.0, 100));
    EXPECT_EQ(ExpandToAspect({400, 100}, {16, 9}), Vector2d(400, 225));

    const Camera bounds = CameraForBounds({0, 0, 200, 100}, {0, 0, 100, 100});
    EXPECT_EQ(bounds, Camera({100, 50}, 0.0f, 200, 200));

    // A rectangle turned by a quarter turn: the camera turns against it.
    const Camera rect = CameraForRect(Transform2D(500, 500, 2.0, M_PI / 2), {-50, -25, 100, 50}, {0, 0, 100, 100});
    EXPECT_NEAR(rect.x, 500, 1e-9);
    EXPECT_NEAR(rect.y, 500, 1e-9);
    // The quarter turn is +90 degrees, and its opposite, -90, is stored as 270.
    EXPECT_EQ(rect.rotation, 270.0f);
    // At scale 2 the rectangle measures 200 by 100, and the square viewport raises the height to
    // 200.
    EXPECT_EQ(rect.GetSize(), Vector2d(200, 200));
}

TEST(Camera, RectanglesWithoutExtentStillGiveUsableCameras) {
    struct Case {
        Rectangle bounds;
        IntRect viewport;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 800, 600}},     // an empty scene
        {{40, 40, 0, 0}, {0, 0, 800, 0}},     // and a collapsed window
        {{0, 0, 100, 0}, {0, 0, 800, 600}},   // a line has extent enough
    };
    for (const Case& c : cases) {
        const Camera camera = CameraForBounds(c.bounds, c.viewport);
        EXPECT_TRUE(IsUsableCamera(camera)) << camera;
        EXPECT_TRUE(IsUsableCamera(CameraForRect(Transform2D(), c.bounds, c.viewport))) << camera;
    }
    // Without extent the view falls back to 1000 by 1000, still centred on the bounds, instead of
    // a size of 0 that conversions would divide by.
    EXPECT_EQ(CameraForBounds({40, 40, 0, 0}, {0, 0, 100, 100}), Camera({40, 40}, 0.0f, 1000, 1000));
}

}  // namespace camera_test
}  // namespace zavra::viewer
