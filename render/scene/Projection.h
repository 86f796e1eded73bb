#pragma once
// Conversions between world space, normalised device coordinates and pixels,
// and the on-screen measures that drive level-of-detail choices. Results are
// single precision.

#include "foundation/BoundingBox.h"
#include "foundation/Vector2.h"
#include "render/scene/Matrix4.h"
#include "render/scene/Viewport.h"

#include <array>
#include <cmath>

namespace zavra::render {

// The 2-D affine part of the matrix (elements 0, 1, 4, 5, 12, 13) applied to
// `count` points; nothing for count <= 0.
void TransformPoints2D(const Matrix4& matrix, int count, const Vector2<float>* in, Vector2<float>* out);
// The inverse of the same map; a singular 2-D part gives non-finite points.
void InverseTransformPoints2D(const Matrix4& matrix, int count, const Vector2<float>* in, Vector2<float>* out);
BoundingBox<float> TransformBounds(const Matrix4& matrix, const BoundingBox<float>& box);
BoundingBox<float> InverseTransformBounds(const Matrix4& matrix, const BoundingBox<float>& box);

// The pixel point as a normalised device point at depth 0 times the inverse
// of the matrix, not divided by w; zeros when the matrix is singular.
std::array<float, 4> Unproject(const Vector2<float>& pixel, const Matrix4& matrix, const Viewport& viewport);
std::array<float, 3> DivideByW(const std::array<float, 4>& point);
Vector2<float> NDCToPixels(float x, float y, const Viewport& viewport);
Vector2<float> ProjectToPixels(double x, double y, double z, const Matrix4& matrix, const Viewport& viewport);

// The pixel offset of a world-space vector, without translation. Inline,
// with the area below: every canvas entity measures itself with them in
// every frame the camera moves.
inline Vector2<float> ProjectVectorToPixels(float vx, float vy, const Matrix4f& m, const Viewport& viewport) {
    const float ax = vx * m[0] + vy * m[4];
    const float ay = vx * m[1] + vy * m[5];
    const float aw = vx * m[3] + vy * m[7];
    const float w = aw + m[15];
    return {static_cast<float>(viewport.width) * (ax / w) * 0.5f,
            static_cast<float>(viewport.height) * (ay / w) * -0.5f};
}
// On-screen lengths of the two edges of an ex x ey box.
Vector2<float> ProjectLengthsToPixels(float ex, float ey, const Matrix4f& matrix, const Viewport& viewport);
// On-screen area of an ex x ey box in square pixels, whatever its orientation.
inline float ProjectedAreaToPixels(float ex, float ey, const Matrix4f& matrix, const Viewport& viewport) {
    const Vector2<float> a = ProjectVectorToPixels(ex, 0.0f, matrix, viewport);
    const Vector2<float> b = ProjectVectorToPixels(0.0f, ey, matrix, viewport);
    return std::fabs(a.x * b.y - a.y * b.x);
}

// Each field times its scale, truncated: a viewport in points to pixels.
Viewport ScaleRect(const Viewport& rect, float scaleX, float scaleY);
// The largest rectangle of the content's aspect ratio centred in a view of
// w1 x h1 points, in pixels of a pw x ph drawable (the display scale
// pw / w1 may be fractional; pixel fields are truncated). Zero sizes give an
// empty rectangle.
Viewport LetterboxRect(int w1, int h1, int pw, int ph, int w2, int h2);

}  // namespace zavra::render
