/*
 * Moves points, boxes and lengths between world space and pixels. One group of functions uses just
 * the 2-D affine elements of a matrix, forwards or solved backwards, and maps boxes through their
 * corners. The other goes through clip space and a viewport, where pixel y runs down while device
 * y runs up, hence the sign changes. The last two functions fit rectangles to the display scale.
 */
#include "render/scene/Projection.h"

#include <cmath>

namespace zavra::render {
namespace {

Vector2<float> Affine(const Matrix4& m, const Vector2<float>& p) {
    const float m0 = static_cast<float>(m[0]), m1 = static_cast<float>(m[1]);
    const float m4 = static_cast<float>(m[4]), m5 = static_cast<float>(m[5]);
    const float m12 = static_cast<float>(m[12]), m13 = static_cast<float>(m[13]);
    return {m0 * p.x + m4 * p.y + m12, m1 * p.x + m5 * p.y + m13};
}

// Takes the translation off and solves the 2 x 2 part by its determinant. With scale 2 and
// translation (10, 20), the point (14, 26) leaves (4, 6), d is 4 and the result is (2, 3).
Vector2<float> InverseAffine(const Matrix4& m, const Vector2<float>& p) {
    const float m0 = static_cast<float>(m[0]), m1 = static_cast<float>(m[1]);
    const float m4 = static_cast<float>(m[4]), m5 = static_cast<float>(m[5]);
    const float m12 = static_cast<float>(m[12]), m13 = static_cast<float>(m[13]);
    const float d = m0 * m5 - m4 * m1;
    const float x = p.x - m12;
    const float y = p.y - m13;
    return {(m5 * x - m4 * y) / d, (-m1 * x + m0 * y) / d};
}

// The result is the upright box around the four mapped corners, so under a rotation it is larger
// than the shape: a unit square turned by 45 degrees gives sides of about 1.41.
template <typename Map>
BoundingBox<float> MapBounds(const BoundingBox<float>& box, Map map) {
    Vector2<float> corners[4];
    box.GetCorners(corners);
    BoundingBox<float> result;
    result.Invalidate();
    for (const auto& corner : corners) result.ExpandToInclude(map(corner));
    return result;
}

float Length(const Vector2<float>& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

}  // namespace

// Each result depends on its own input point alone and is complete before it is stored, so `in`
// and `out` may be the same array.
void TransformPoints2D(const Matrix4& matrix, int count, const Vector2<float>* in, Vector2<float>* out) {
    for (int i = 0; i < count; ++i) out[i] = Affine(matrix, in[i]);
}

void InverseTransformPoints2D(const Matrix4& matrix, int count, const Vector2<float>* in, Vector2<float>* out) {
    for (int i = 0; i < count; ++i) out[i] = InverseAffine(matrix, in[i]);
}

BoundingBox<float> TransformBounds(const Matrix4& matrix, const BoundingBox<float>& box) {
    return MapBounds(box, [&](const Vector2<float>& p) { return Affine(matrix, p); });
}

BoundingBox<float> InverseTransformBounds(const Matrix4& matrix, const BoundingBox<float>& box) {
    return MapBounds(box, [&](const Vector2<float>& p) { return InverseAffine(matrix, p); });
}

std::array<float, 4> Unproject(const Vector2<float>& pixel, const Matrix4& matrix, const Viewport& viewport) {
    Matrix4 inverse;
    // A w of 0 marks the failure, so test it before DivideByW, which would make NaNs of these
    // zeros.
    if (!matrix.Invert(inverse) || viewport.width == 0 || viewport.height == 0) return {0, 0, 0, 0};
    const double ndcX = (pixel.x - viewport.x) * 2.0 / viewport.width - 1.0;
    // The negative factor turns y upwards: in an 800 x 600 viewport at the origin, pixel (200,
    // 150) becomes (-0.5, 0.5).
    const double ndcY = (pixel.y - viewport.y) * -2.0 / viewport.height + 1.0;
    const Vector4d p = inverse.Transform({ndcX, ndcY, 0.0, 1.0});
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), static_cast<float>(p.w)};
}

std::array<float, 3> DivideByW(const std::array<float, 4>& p) { return {p[0] / p[3], p[1] / p[3], p[2] / p[3]}; }

Vector2<float> NDCToPixels(float x, float y, const Viewport& viewport) {
    return {static_cast<float>(viewport.x) + static_cast<float>(viewport.width) * (x + 1.0f) * 0.5f,
            static_cast<float>(viewport.y) + static_cast<float>(viewport.height) * (1.0f - y) * 0.5f};
}

Vector2<float> ProjectToPixels(double x, double y, double z, const Matrix4& matrix, const Viewport& viewport) {
    // The transform runs in doubles and is narrowed afterwards, which keeps large world
    // coordinates from losing digits before they cancel. A clip w of 0 gives a non-finite pixel.
    const Vector4d clip = matrix.Transform({x, y, z, 1.0});
    const float cx = static_cast<float>(clip.x), cy = static_cast<float>(clip.y), cw = static_cast<float>(clip.w);
    return NDCToPixels(cx / cw, cy / cw, viewport);
}

// Each edge is projected as a vector of its own and measured by its length, so a rotation does not
// shrink the result.
Vector2<float> ProjectLengthsToPixels(float ex, float ey, const Matrix4f& matrix, const Viewport& viewport) {
    return {Length(ProjectVectorToPixels(ex, 0.0f, matrix, viewport)),
            Length(ProjectVectorToPixels(0.0f, ey, matrix, viewport))};
}

// Fields are truncated towards zero one by one: at scale 1.5, x = 1 and width = 1 both stay 1.
Viewport ScaleRect(const Viewport& rect, float scaleX, float scaleY) {
    return {static_cast<int32_t>(static_cast<float>(rect.x) * scaleX),
            static_cast<int32_t>(static_cast<float>(rect.y) * scaleY),
            static_cast<int32_t>(static_cast<float>(rect.width) * scaleX),
            static_cast<int32_t>(static_cast<float>(rect.height) * scaleY)};
}

Viewport LetterboxRect(int w1, int h1, int pw, int ph, int w2, int h2) {
    // Integer divisions below would divide by zero for empty sizes.
    if (w1 <= 0 || h1 <= 0 || w2 <= 0 || h2 <= 0) return {};
    long long x = 0, y = 0, width = 0, height = 0;
    // Compares the aspect ratios by cross products, in 64 bits since large sizes would overflow an
    // int. Content of 1920 x 1080 in an 800 x 600 view gives 864000 against 1152000, so the width
    // is filled: height 450, y 75. A 1600 x 1200 drawable doubles that to (0, 150, 1600, 900).
    if (static_cast<long long>(h2) * w1 > static_cast<long long>(w2) * h1) {
        width = static_cast<long long>(w2) * h1 / h2;
        height = h1;
        x = (w1 - width) / 2;
    } else {
        height = static_cast<long long>(h2) * w1 / w2;
        width = w1;
        y = (h1 - height) / 2;
    }
    // The real display scale: fractional ones (1.25, 1.5) are common.
    const float sx = static_cast<float>(pw) / static_cast<float>(w1);
    const float sy = static_cast<float>(ph) / static_cast<float>(h1);
    return {static_cast<int32_t>(static_cast<float>(x) * sx), static_cast<int32_t>(static_cast<float>(y) * sy),
            static_cast<int32_t>(static_cast<float>(width) * sx),
            static_cast<int32_t>(static_cast<float>(height) * sy)};
}

}  // namespace zavra::render
