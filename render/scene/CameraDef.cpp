/*
 * Builds view and projection matrices from a camera record and maps the corners of the screen back
 * to the world. Matrices are column-major: elements 12 to 14 hold the translation.
 */
#include "render/scene/CameraDef.h"

#include <cmath>
#include <numbers>

namespace zavra::render {

CameraDef::CameraDef(const Camera2D& camera, const Viewport& viewport, float nearZ, float farZ)
    : x(camera.x), y(camera.y), rotation(camera.rotation) {
    // A viewport 800 pixels wide at zoom 2 shows 400 world units, so halfWidth is 200. The zoom
    // must not be 0.
    const double halfWidth = viewport.width * 0.5 / camera.zoom;
    const double halfHeight = viewport.height * 0.5 / camera.zoom;
    projection.SetOrtho(-halfWidth, halfWidth, halfHeight, -halfHeight, nearZ, farZ);
}

Matrix4 GetViewMatrix(const CameraDef& camera) {
    const double theta = camera.rotation * std::numbers::pi / 180.0;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    Matrix4 view;
    // Each line of the list is a column. At 90 degrees and scale 1, the point (1, 0) turns to (0,
    // 1).
    view.m = {camera.scaleX * c, camera.scaleY * s, 0.0, 0.0,  //
              -camera.scaleX * s, camera.scaleY * c, 0.0, 0.0,  //
              0.0, 0.0, camera.scaleZ, 0.0,  //
              0.0, 0.0, 0.0, 1.0};
    // Column 3 moves the camera position to the origin first.
    for (int row = 0; row < 3; ++row) {
        view[12 + row] = -(camera.x * view[row] + camera.y * view[4 + row] + camera.z * view[8 + row]);
    }
    return view;
}

Matrix4 GetViewProjection(const CameraDef& camera) { return camera.projection * GetViewMatrix(camera); }

Matrix4 GetInverseViewProjection(const CameraDef& camera) {
    Matrix4 inverse;
    GetViewProjection(camera).Invert(inverse);
    return inverse;
}

BoundingBox<float> ComputeVisibleBounds(const Matrix4& projection, const Matrix4& viewProjection, double depth) {
    BoundingBox<float> bounds;
    bounds.Invalidate();
    // Projects the view depth to normalised z, so that the corners are taken back from the right
    // plane.
    const double g = (projection[14] + projection[10] * depth) / (projection[15] + projection[11] * depth);
    Matrix4 inverse;
    if (!viewProjection.Invert(inverse)) return bounds;
    constexpr double kCorners[4][2] = {{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}};
    for (const auto& corner : kCorners) {
        // Dividing by w is needed for perspective projections.
        const Vector4d p = inverse.Transform({corner[0], corner[1], g, 1.0});
        bounds.ExpandToInclude({static_cast<float>(p.x / p.w), static_cast<float>(p.y / p.w)});
    }
    return bounds;
}

BoundingBox<float> ComputeVisibleBounds(const CameraDef& camera, double depth) {
    return ComputeVisibleBounds(camera.projection, GetViewProjection(camera), depth);
}

}  // namespace zavra::render
