/*
 * Composes, inverts and applies similarity transforms. Points are rotated, scaled and then moved;
 * vectors skip the move, and the inverse functions undo these steps in reverse order. The inverse
 * operations divide by scale, so it must not be zero.
 */
#include "foundation/Transform2D.h"

#include <cmath>

namespace zavra {

namespace {

Vector2<double> Rotate(const Vector2<double>& p, double a)
{
    const double c = std::cos(a);
    const double s = std::sin(a);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

} // namespace

Transform2D Transform2D::operator*(const Transform2D& b) const
{
    // b's origin is a point in this transform's space, so it is mapped like any other point, while
    // scales multiply and angles add.
    const Vector2<double> p = GetPosition() + Rotate(b.GetPosition(), angle) * scale;
    return Transform2D(p, scale * b.scale, angle + b.angle);
}

Transform2D Transform2D::Inverse() const
{
    // Solving q = position + scale * R(angle) * p for p gives this position. With position (2, 0),
    // scale 2 and angle 0, the inverse has position (-1, 0) and scale 0.5.
    return Transform2D(Rotate(-GetPosition(), -angle) / scale, 1.0 / scale, -angle);
}

Vector2<double> Transform2D::Apply(const Vector2<double>& p) const
{
    return GetPosition() + ApplyToVector(p);
}

Vector2<double> Transform2D::ApplyToVector(const Vector2<double>& v) const
{
    return Rotate(v, angle) * scale;
}

// The points share one sine and cosine: the same numbers Apply gives, point
// by point.
void Transform2D::ApplyToPoints(int count, const Vector2<double>* in, Vector2<double>* out) const
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const Vector2<double> position = GetPosition();
    for (int i = 0; i < count; ++i) {
        // The copy keeps p.x intact while out[i] is written, so in and out may be the same array.
        const Vector2<double> p = in[i];
        out[i] = position + Vector2<double>{p.x * c - p.y * s, p.x * s + p.y * c} * scale;
    }
}

Vector2<double> Transform2D::ApplyInverse(const Vector2<double>& p) const
{
    return ApplyInverseToVector(p - GetPosition());
}

Vector2<double> Transform2D::ApplyInverseToVector(const Vector2<double>& v) const
{
    return Rotate(v, -angle) / scale;
}

void Transform2D::ApplyInverseToPoints(int count, const Vector2<double>* in, Vector2<double>* out) const
{
    const double c = std::cos(-angle);
    const double s = std::sin(-angle);
    const Vector2<double> position = GetPosition();
    for (int i = 0; i < count; ++i) {
        const Vector2<double> v = in[i] - position;
        out[i] = Vector2<double>{v.x * c - v.y * s, v.x * s + v.y * c} / scale;
    }
}

std::array<double, 4> Transform2D::GetMatrix2() const
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // The first pair is the image of (1, 0), the second that of (0, 1).
    return {scale * c, scale * s, -scale * s, scale * c};
}

std::array<double, 4> Transform2D::GetInverseMatrix2() const
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // The inverse of a rotation is its transpose, so the sines swap signs and the scale divides.
    return {c / scale, -s / scale, s / scale, c / scale};
}

std::array<float, 16> Transform2D::ToMatrix4() const
{
    // The angle is narrowed before the trigonometry, as the GPU path expects.
    const float a = static_cast<float>(angle);
    const float s = static_cast<float>(scale);
    const float c = std::cos(a);
    const float n = std::sin(a);
    // Each row of this list is one column of the matrix; the translation is the last.
    return {s * c, s * n, 0.0f, 0.0f,
            -s * n, s * c, 0.0f, 0.0f,
            0.0f, 0.0f, 1.0f, 0.0f,
            static_cast<float>(x), static_cast<float>(y), 0.0f, 1.0f};
}

} // namespace zavra
