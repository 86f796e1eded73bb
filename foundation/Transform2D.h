#pragma once

// A similarity transform: p -> (x, y) + scale * R(angle) * p, angle in
// radians, R(a)(x, y) = (x cos a - y sin a, x sin a + y cos a).

#include "foundation/Vector2.h"

#include <array>

namespace zavra {

class Transform2D {
public:
    double x = 0.0;
    double y = 0.0;
    double scale = 1.0;
    double angle = 0.0;

    constexpr Transform2D() = default;
    constexpr Transform2D(double x_, double y_, double scale_, double angle_)
        : x(x_), y(y_), scale(scale_), angle(angle_) {}
    constexpr Transform2D(const Vector2<double>& position, double scale_, double angle_)
        : x(position.x), y(position.y), scale(scale_), angle(angle_) {}

    Vector2<double> GetPosition() const { return {x, y}; }

    // Applies b first, then this.
    Transform2D operator*(const Transform2D& b) const;
    Transform2D Inverse() const;

    Vector2<double> Apply(const Vector2<double>& p) const;
    Vector2<double> ApplyToVector(const Vector2<double>& v) const;
    void ApplyToPoints(int count, const Vector2<double>* in, Vector2<double>* out) const;
    Vector2<double> ApplyInverse(const Vector2<double>& p) const;
    Vector2<double> ApplyInverseToVector(const Vector2<double>& v) const;
    void ApplyInverseToPoints(int count, const Vector2<double>* in, Vector2<double>* out) const;

    // Column-major 2x2 linear part and its inverse.
    std::array<double, 4> GetMatrix2() const;
    std::array<double, 4> GetInverseMatrix2() const;
    // Column-major 4x4 single-precision matrix for the render back end.
    std::array<float, 16> ToMatrix4() const;

    bool operator==(const Transform2D& o) const
    {
        return x == o.x && y == o.y && scale == o.scale && angle == o.angle;
    }
    bool operator!=(const Transform2D& o) const { return !(*this == o); }
};

} // namespace zavra
