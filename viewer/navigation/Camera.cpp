/*
 * Converts points and vectors between canvas, normalised view and viewport pixels, builds the
 * matrices for drawing the same view, and fits cameras to rectangles. A canvas point goes through
 * in a fixed order: subtract the centre, rotate, divide by half the size, then scale to the
 * viewport; the way back undoes these steps in reverse. The matrix builders use the same centre
 * and rotation but flip y in the projection, so pixel conversions and drawing agree only while
 * both rotate in the same direction. The functions share no state beyond the camera passed in or
 * called on.
 */
#include "viewer/navigation/Camera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <ostream>

#include "render/scene/Projection.h"

namespace zavra::viewer {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;
// The default camera's extent, used for bounds that have none.
constexpr double kDefaultExtent = 1000.0;
// The depth range of the flat views: z from -1e5 to 1e5 stays inside.
constexpr double kFlatDepthScale = 2e-5;
// The background perspective keeps the near plane's proportions for a
// reference screen of 768 points on its short side.
constexpr float kBackgroundReference = 768.0f;

// With y pointing down on screen, a positive angle turns clockwise: (1, 0) by 90 degrees gives (0,
// 1).
Vector2d RotateBy(const Vector2d& v, double radians) {
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}

double Radians(float degrees) { return static_cast<double>(degrees) * std::numbers::pi / 180.0; }

// A viewport without area has no pixels to convert: its one point is the
// middle, and divisions by its size would give infinities.
float PixelToNdc(float offset, int32_t extent) {
    if (extent <= 0) {
        return 0.0f;
    }
    return offset * 2.0f / static_cast<float>(extent);
}

// Starts the visible bounds inverted, min above max, so they hold nothing and growing them by min
// and max to a first point gives exactly that point.
render::ViewDef EmptyViewDef() {
    render::ViewDef view;
    view.visibleBounds.min = {FLT_MAX, FLT_MAX};
    view.visibleBounds.max = {-FLT_MAX, -FLT_MAX};
    return view;
}

// Writes only the diagonal scales; the remaining elements, w included, stay as Matrix4 creates
// them.
render::Matrix4 FlatProjection(double width, double height) {
    render::Matrix4 p;
    p[0] = 2.0 / width;
    p[5] = -2.0 / height;  // canvas y grows downwards on screen
    p[10] = kFlatDepthScale;
    return p;
}

// At least one point on each axis, so a collapsed window gives finite views.
Vector2d ViewportExtent(const IntRect& viewport) {
    return {static_cast<double>(std::max(viewport.width, 1)), static_cast<double>(std::max(viewport.height, 1))};
}

// Step 1 of fitting a rectangle: the size of the viewport's proportions that
// holds w x h. A rectangle without extent gets the default camera's.
Vector2d FittedSize(double w, double h, const IntRect& viewport) {
    if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0.0 || h > 0.0)) {
        w = kDefaultExtent;
        h = kDefaultExtent;
    }
    const Vector2d v = ViewportExtent(viewport);
    // Compares proportions by cross-multiplying, so a rectangle with one zero side needs no
    // division by it. In an 800x600 viewport, 400x100 gives 240000 > 80000 and becomes 400x300;
    // 0x300 takes the other branch and becomes 400x300 too.
    if (v.y * w > h * v.x) {
        return {w, v.y * w / v.x};
    }
    return {h * v.x / v.y, h};
}

}  // namespace

// Adds or removes whole turns: 450 has floor(1.25) = 1 and gives 90, -90 has floor(-0.25) = -1 and
// gives 270. NaN fails both comparisons and is returned as it is; an infinite angle turns into
// NaN, which IsUsableCamera rejects.
float NormalizeDegrees(float degrees) {
    if (degrees >= 360.0f || degrees < 0.0f) {
        const float turns = std::floor(degrees / 360.0f);
        return static_cast<float>(static_cast<double>(degrees) + static_cast<double>(turns) * -360.0);
    }
    return degrees;
}

void Camera::SetCenter(const Vector2d& center) {
    x = center.x;
    y = center.y;
}

void Camera::SetSize(double width_, double height_) {
    width = width_;
    height = height_;
}

void Camera::SetRotation(float degrees) { rotation = NormalizeDegrees(degrees); }

void Camera::Translate(const Vector2d& vector) {
    x += vector.x;
    y += vector.y;
}

void Camera::Rotate(float degrees) { SetRotation(rotation + degrees); }

// Keeps the centre and the proportions: factor 2 takes 1000x1000 to 500x500. The factor must not
// be zero, and a negative one would leave a size that IsUsableCamera rejects.
void Camera::Zoom(double factor) {
    width *= 1.0 / factor;
    height *= 1.0 / factor;
}

Rectangle Camera::GetBounds() const {
    // The angle is negated because this transform leads from the view to the canvas, as in
    // NdcVectorToWorld, while the camera's rotation turns the canvas into the view.
    return Rectangle(Transform2D(x, y, 1.0, -Radians(rotation)), width, height);
}

// The centre is subtracted in double before anything narrows to float, so points far from the
// canvas origin keep their precision.
Vector2f Camera::WorldToNdc(const Vector2d& point) const { return WorldVectorToNdc(point - GetCenter()); }

Vector2f Camera::WorldVectorToNdc(const Vector2d& vector) const {
    // Rotation must come before the division by the size, since width and height are measured
    // along the view's axes. With size 1000x500 and rotation 90, the vector (250, 0) becomes (0,
    // 250) and then (0, 1).
    const Vector2d r = RotateBy(vector, Radians(rotation));
    return {static_cast<float>(r.x * (2.0 / width)), static_cast<float>(r.y * (2.0 / height))};
}

Vector2d Camera::NdcToWorld(const Vector2f& ndc) const { return NdcVectorToWorld(ndc) + GetCenter(); }

Vector2d Camera::NdcVectorToWorld(const Vector2f& ndc) const {
    const Vector2d scaled{0.5 * width * static_cast<double>(ndc.x), 0.5 * height * static_cast<double>(ndc.y)};
    return RotateBy(scaled, -Radians(rotation));
}

Vector2f Camera::NdcToViewport(const Vector2f& ndc, const IntRect& viewport) {
    return {static_cast<float>(viewport.x) + static_cast<float>(viewport.width) * ((ndc.x + 1.0f) * 0.5f),
            static_cast<float>(viewport.y) + static_cast<float>(viewport.height) * ((ndc.y + 1.0f) * 0.5f)};
}

Vector2f Camera::NdcVectorToViewport(const Vector2f& ndc, const IntRect& viewport) {
    return {static_cast<float>(viewport.width) * (ndc.x * 0.5f), static_cast<float>(viewport.height) * (ndc.y * 0.5f)};
}

Vector2f Camera::ViewportToNdc(const Vector2f& pixel, const IntRect& viewport) {
    const Vector2f offset{pixel.x - static_cast<float>(viewport.x), pixel.y - static_cast<float>(viewport.y)};
    // The shift by 1 moves the origin from the top left to the middle. A side without pixels gets
    // no shift, because PixelToNdc already returned 0, the centre, and subtracting 1 would put it
    // on the edge. For x = 100 and width 800, pixel 300 gives 0.5 - 1 = -0.5.
    const Vector2f half{viewport.width > 0 ? 1.0f : 0.0f, viewport.height > 0 ? 1.0f : 0.0f};
    return {PixelToNdc(offset.x, viewport.width) - half.x, PixelToNdc(offset.y, viewport.height) - half.y};
}

Vector2f Camera::ViewportVectorToNdc(const Vector2f& pixel, const IntRect& viewport) {
    // A vector is a difference of two positions, so neither the viewport's origin nor the shift by
    // 1 applies.
    return {PixelToNdc(pixel.x, viewport.width), PixelToNdc(pixel.y, viewport.height)};
}

Vector2f Camera::WorldToViewport(const Vector2d& point, const IntRect& viewport) const {
    return NdcToViewport(WorldToNdc(point), viewport);
}

Vector2f Camera::WorldVectorToViewport(const Vector2d& vector, const IntRect& viewport) const {
    return NdcVectorToViewport(WorldVectorToNdc(vector), viewport);
}

Vector2d Camera::ViewportToWorld(const Vector2f& pixel, const IntRect& viewport) const {
    return NdcToWorld(ViewportToNdc(pixel, viewport));
}

Vector2d Camera::ViewportVectorToWorld(const Vector2f& pixel, const IntRect& viewport) const {
    return NdcVectorToWorld(ViewportVectorToNdc(pixel, viewport));
}

std::ostream& operator<<(std::ostream& out, const Camera& camera) {
    return out << "Camera(px=" << camera.x << ", py=" << camera.y << ", r=" << camera.rotation
               << ", sx=" << camera.width << ", sy=" << camera.height << ")";
}

render::Matrix4 MakeViewMatrix(double x, double y, double z, double angleDegrees) {
    const double phi = angleDegrees * kDegreesToRadians;
    render::Matrix4 r;
    r[0] = std::cos(phi);
    r[1] = std::sin(phi);
    r[4] = -std::sin(phi);
    r[5] = std::cos(phi);
    render::Matrix4 t;
    t[12] = -x;
    t[13] = -y;
    t[14] = -z;
    // Translation applies first, so the turn is about the eye and not about the canvas origin.
    // Elements 12 to 14 hold the translation, and the signs of the sines match RotateBy.
    return r * t;
}

render::ViewDef MakeCanvasViewDef(const Camera& camera, const IntRect& viewport, const Vector2f& scale) {
    render::ViewDef view = EmptyViewDef();
    view.view = MakeViewMatrix(camera.x, camera.y, 0.0, camera.rotation);
    view.projection = FlatProjection(camera.width, camera.height);
    view.viewport = render::ScaleRect(viewport, scale.x, scale.y);
    return view;
}

render::ViewDef MakeBackgroundViewDef(const Camera& camera, const IntRect& viewport, const Vector2f& scale,
                                      double depth) {
    const Vector2d v = ViewportExtent(viewport);
    const double k = static_cast<double>(kBackgroundReference / static_cast<float>(std::min(v.x, v.y)));
    // The near distance is chosen so that the near plane is camera.height tall: halfHeight below
    // reduces to camera.height / 2. For height 1000 in a 1024x768 viewport, k is 1, n about 1.302,
    // halfHeight 500 and halfWidth about 666.7. The width comes from the viewport's proportions,
    // not from camera.width, so the two views coincide when the camera has those proportions.
    const double n = camera.height / (v.y * k);
    const double f = depth + n + 1.0;
    const double halfWidth = v.x * 0.5 * n * k;
    const double halfHeight = v.y * 0.5 * n * k;

    render::ViewDef view = EmptyViewDef();
    // The eye stands n in front of the canvas, which puts z = 0 exactly on the near plane. A layer
    // at z is then n + z away and is drawn n / (n + z) times as large.
    view.view = MakeViewMatrix(camera.x, camera.y, -n, camera.rotation);
    render::Matrix4 p;
    // The perspective needs zeros elsewhere, above all in element 15: with element 11 at 1, w
    // becomes the distance from the eye, and dividing by it shrinks far layers.
    p.m.fill(0.0);
    p[0] = 2.0 * n / (2.0 * halfWidth);
    p[5] = 2.0 * n / (-2.0 * halfHeight);
    p[10] = (f + n) / (f - n);
    p[11] = 1.0;
    p[14] = -2.0 * f * n / (f - n);
    view.projection = p;
    view.viewport = render::ScaleRect(viewport, scale.x, scale.y);
    return view;
}

render::ViewDef MakeScreenViewDef(const IntRect& viewport, const Vector2f& scale) {
    const Vector2d v = ViewportExtent(viewport);
    render::ViewDef view = EmptyViewDef();
    // The view matrix is left as created, so no camera affects this view. ViewportExtent keeps
    // both divisors at 1 or more.
    view.projection = FlatProjection(v.x, v.y);
    view.viewport = render::ScaleRect(viewport, scale.x, scale.y);
    return view;
}

IntRect FitAspectRatio(const IntRect& viewport, int a, int b) {
    if (a <= 0 || b <= 0) {
        return viewport;
    }
    // 64-bit products keep the comparison exact where 32-bit ones could overflow.
    const long long vw = viewport.width;
    const long long vh = viewport.height;
    long long width = vw;
    long long height = vw * b / a;
    // The full width is tried first and replaced when its height would not fit. 4:3 in 1920x1080
    // compares 4320 < 5760, giving 1440x1080 at x offset 240; 16:9 in 1000x1000 keeps the width
    // and gives 1000x562 at y offset 219.
    if (vh * a < vw * b) {
        width = vh * a / b;  // pillarbox
        height = vh;
    }
    return IntRect{static_cast<int32_t>(viewport.x + (vw - width) / 2),
                   static_cast<int32_t>(viewport.y + (vh - height) / 2), static_cast<int32_t>(width),
                   static_cast<int32_t>(height)};
}

// Only one side grows: 100x100 at 16:9 becomes about 177.8x100. Both sides of the aspect must be
// positive, as either can be the divisor.
Vector2d ExpandToAspect(const Vector2d& size, const Vector2d& aspect) {
    if (aspect.y * size.x > aspect.x * size.y) {
        return {size.x, aspect.y * size.x / aspect.x};
    }
    return {aspect.x * size.y / aspect.y, size.y};
}

// Only the size falls back to the default extent; the centre still comes from the bounds, so
// bounds that are not finite can give a camera that IsUsableCamera rejects.
Camera CameraForBounds(const Rectangle& bounds, const IntRect& viewport) {
    const Vector2d size = FittedSize(bounds.width, bounds.height, viewport);
    return Camera({bounds.x + bounds.width / 2.0, bounds.y + bounds.height / 2.0}, 0.0f, size.x, size.y);
}

Camera CameraForRect(const Transform2D& transform, const Rectangle& rect, const IntRect& viewport) {
    const Vector2d localCenter{rect.x + rect.width / 2.0, rect.y + rect.height / 2.0};
    // The fit is done in local units and then scaled to canvas units; a uniform scale leaves the
    // viewport's proportions intact.
    const Vector2d size = FittedSize(rect.width, rect.height, viewport) * transform.scale;
    Camera camera(transform.Apply(localCenter), 0.0f, size.x, size.y);
    // Goes through SetRotation because the constructor stores angles unchanged: a transform turned
    // by 30 degrees asks for -30, which is stored as 330.
    camera.SetRotation(static_cast<float>(transform.angle * -kRadiansToDegrees));
    return camera;
}

// The size must be above zero because the canvas conversions and the projections divide by it.
bool IsUsableCamera(const Camera& camera) {
    return std::isfinite(camera.x) && std::isfinite(camera.y) && std::isfinite(camera.rotation) &&
           std::isfinite(camera.width) && std::isfinite(camera.height) && camera.width > 0.0 &&
           camera.height > 0.0;
}

}  // namespace zavra::viewer
