#pragma once
// The viewer's view onto the canvas: a centre, a rotation in degrees and the
// canvas size the view covers. Everything that moves the view (the camera
// controller, the transitions, the constraints, the canvas interaction, the
// navigation systems) works on cameras; everything that draws the canvas turns
// a camera and a viewport into a render view definition with the builders
// below.
//
// Coordinates: canvas points are doubles, x right, y down on screen.
// Normalised view coordinates are floats, (-1, -1) the top-left and (1, 1)
// the bottom-right corner of the view in unrotated screen axes. Viewport
// pixels are floats or integers, origin at the viewport's top left, y down.
//
// A camera is a plain value; nothing here logs or fails. A viewport without
// area converts every pixel to the view centre instead of dividing by zero.

#include <iosfwd>

#include "foundation/Rectangle.h"
#include "foundation/Transform2D.h"
#include "foundation/Vector2.h"
#include "render/scene/Matrix4.h"
#include "render/scene/ViewDef.h"
#include "render/scene/Viewport.h"

namespace zavra::viewer {

// An integer pixel rectangle {x, y, width, height}, origin at its top left.
using IntRect = render::Viewport;

// Any angle in degrees brought into [0, 360): value + floor(value / 360) x
// -360, the floor taken in single precision, the sum in double. Values
// already in range stay unchanged.
float NormalizeDegrees(float degrees);

struct Camera {
    double x = 0.0;
    double y = 0.0;
    float rotation = 0.0f;  // degrees; the setters keep it in [0, 360)
    double width = 1000.0;
    double height = 1000.0;

    Camera() = default;
    // Stores the values unchanged, the rotation too.
    Camera(const Vector2d& center, float rotationDegrees, double width_, double height_)
        : x(center.x), y(center.y), rotation(rotationDegrees), width(width_), height(height_) {}

    Vector2d GetCenter() const { return {x, y}; }
    Vector2d GetSize() const { return {width, height}; }
    void SetCenter(const Vector2d& center);
    void SetSize(double width_, double height_);
    void SetRotation(float degrees);
    void Translate(const Vector2d& vector);
    void Rotate(float degrees);
    // A factor above 1 zooms in: the size is divided by it.
    void Zoom(double factor);

    // The axis-aligned canvas rectangle holding the whole rotated view.
    Rectangle GetBounds() const;

    Vector2f WorldToNdc(const Vector2d& point) const;
    Vector2f WorldVectorToNdc(const Vector2d& vector) const;
    Vector2d NdcToWorld(const Vector2f& ndc) const;
    Vector2d NdcVectorToWorld(const Vector2f& ndc) const;
    static Vector2f NdcToViewport(const Vector2f& ndc, const IntRect& viewport);
    static Vector2f NdcVectorToViewport(const Vector2f& ndc, const IntRect& viewport);
    static Vector2f ViewportToNdc(const Vector2f& pixel, const IntRect& viewport);
    static Vector2f ViewportVectorToNdc(const Vector2f& pixel, const IntRect& viewport);
    Vector2f WorldToViewport(const Vector2d& point, const IntRect& viewport) const;
    Vector2f WorldVectorToViewport(const Vector2d& vector, const IntRect& viewport) const;
    Vector2d ViewportToWorld(const Vector2f& pixel, const IntRect& viewport) const;
    Vector2d ViewportVectorToWorld(const Vector2f& pixel, const IntRect& viewport) const;

    // Exact comparison of centre, size and rotation; a NaN makes cameras
    // unequal.
    bool operator==(const Camera& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height && rotation == o.rotation;
    }
    bool operator!=(const Camera& o) const { return !(*this == o); }
};

// "Camera(px=0, py=0, r=0, sx=1000, sy=1000)" for the default camera.
std::ostream& operator<<(std::ostream& out, const Camera& camera);

// R x T: T moves the eye (x, y, z) to the origin, R turns about z by the angle
// in degrees.
render::Matrix4 MakeViewMatrix(double x, double y, double z, double angleDegrees);

// The canvas as the camera shows it in the viewport; `scale` turns viewport
// points into pixels.
render::ViewDef MakeCanvasViewDef(const Camera& camera, const IntRect& viewport, const Vector2f& scale);
// A perspective view whose plane z = 0 is the canvas view; layers placed at
// z > 0 draw nearer the view centre the farther they lie, up to z = depth + 1.
render::ViewDef MakeBackgroundViewDef(const Camera& camera, const IntRect& viewport, const Vector2f& scale,
                                      double depth);
// One unit per viewport point, (0, 0) at the viewport centre, y down.
render::ViewDef MakeScreenViewDef(const IntRect& viewport, const Vector2f& scale);

// The largest centred sub-rectangle with the proportions a : b, in integer
// arithmetic; the viewport itself when a or b is not positive.
IntRect FitAspectRatio(const IntRect& viewport, int a, int b);
// The smallest size with the proportions a : b that holds `size`.
Vector2d ExpandToAspect(const Vector2d& size, const Vector2d& aspect);
// The unrotated camera showing the whole rectangle in the viewport.
Camera CameraForBounds(const Rectangle& bounds, const IntRect& viewport);
// The camera showing `rect` (in the transform's local coordinates) upright
// and whole: it turns against the transform's angle.
Camera CameraForRect(const Transform2D& transform, const Rectangle& rect, const IntRect& viewport);

// True for a camera with a finite centre and rotation and a positive finite
// size: the only cameras the controller and the transitions accept.
bool IsUsableCamera(const Camera& camera);

}  // namespace zavra::viewer
