#pragma once
// The camera record from which a view is built: a projection, a position, a
// rotation about z in degrees and a per-axis scale.

#include "foundation/BoundingBox.h"
#include "render/scene/Matrix4.h"
#include "render/scene/Viewport.h"

namespace zavra::render {

// A two-dimensional camera: the world point at the viewport's centre, the
// zoom (pixels per world unit) and the rotation in degrees.
struct Camera2D {
    double x = 0.0;
    double y = 0.0;
    double zoom = 1.0;
    double rotation = 0.0;
};

struct CameraDef {
    Matrix4 projection;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double rotation = 0.0;  // degrees
    double scaleX = 1.0;
    double scaleY = 1.0;
    double scaleZ = 1.0;

    CameraDef() = default;
    // An orthographic camera over the viewport with y down: world units at the
    // camera's zoom, centred on the camera's point.
    CameraDef(const Camera2D& camera, const Viewport& viewport, float nearZ, float farZ);
};

// S * R(rotation) * T(-position): a world point p maps to S*R*(p - position).
Matrix4 GetViewMatrix(const CameraDef& camera);
Matrix4 GetViewProjection(const CameraDef& camera);
// The identity when the view-projection is singular.
Matrix4 GetInverseViewProjection(const CameraDef& camera);

// The world rectangle the viewport shows at view depth `depth` (for a rotated
// camera, the bounds of the rotated rectangle); the invalidated box when the
// view-projection cannot be inverted.
BoundingBox<float> ComputeVisibleBounds(const CameraDef& camera, double depth);
BoundingBox<float> ComputeVisibleBounds(const Matrix4& projection, const Matrix4& viewProjection, double depth);

}  // namespace zavra::render
