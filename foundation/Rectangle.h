#pragma once

// The canvas rectangle: minimum corner and size. Width and height are never
// normalised, so a negative size is kept as given.

#include "foundation/BoundingBox.h"
#include "foundation/Vector2.h"

namespace zavra {

class Transform2D;

class Rectangle {
public:
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    constexpr Rectangle() = default;
    constexpr Rectangle(double x_, double y_, double width_, double height_)
        : x(x_), y(y_), width(width_), height(height_) {}
    constexpr Rectangle(const Vector2<double>& position, double width_, double height_)
        : x(position.x), y(position.y), width(width_), height(height_) {}
    explicit Rectangle(const BoundingBox<float>& box);
    // Axis-aligned bounds of a width x height box centred at the transform's
    // position, rotated by its angle and scaled by its scale.
    Rectangle(const Transform2D& transform, double width, double height);

    void ExpandToInclude(const Vector2<double>& point);
    void ExpandToInclude(const Rectangle& rect);
    void GetCorners(Vector2<double> out[4]) const;

    bool operator==(const Rectangle& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const Rectangle& o) const { return !(*this == o); }
};

} // namespace zavra
